#pragma once
// Whether the user is typing into a note just now. What comes up by itself (a question
// about a file, a notice, a reminder) does not take the keyboard from a memo that keys
// went into within the last second: it waits for a pause.
#include <QObject>

#include <functional>

class QPlainTextEdit;

namespace typing {

// Keys that came this close together are one stretch of typing.
constexpr int kPauseMs = 1000;

// Starts watching the keys and clicks of the whole program (once; later calls do nothing).
void watch();

// The memo that has the keyboard and took a key less than kPauseMs ago; null when the
// user is not typing into one (or clicked, or pressed a key elsewhere, since).
QPlainTextEdit* memoBeingTyped();

// Milliseconds since the last key into a memo; large when none came.
qint64 sinceLastKey();

// Milliseconds since the last key pressed anywhere in the program; large when none came.
qint64 sinceAnyKey();

// Runs fn once no key has been pressed for quietMs (at once when none was). Dropped if
// context is gone.
void whenKeysRestFor(int quietMs, QObject* context, std::function<void()> fn);

// Milliseconds since the last key or click anywhere in the program; large when none came.
qint64 sinceLastInput();

// Runs fn once the user is not typing into a memo (at once when they are not now).
// Dropped if context is gone.
void afterPause(QObject* context, std::function<void()> fn);

// Runs fn once no key and no click has come for quietMs (at once when none came for that
// long). Dropped if context is gone.
void whenIdleFor(int quietMs, QObject* context, std::function<void()> fn);

}  // namespace typing
