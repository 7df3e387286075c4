#pragma once
// Keeps a screen reader from hearing one object take the keyboard while the pages change.
// A page whose view is its focus proxy counts as focused: when Qt's stack clears the focus
// of the page going away, it tells screen readers that this page has the keyboard, and
// the note going away is read out just before the one coming (which a reader may then
// take for nothing new). Only that one event is held back, and only meanwhile.
class QObject;

class QuietFocus {
public:
    explicit QuietFocus(QObject* object);
    ~QuietFocus();
    QuietFocus(const QuietFocus&) = delete;
    QuietFocus& operator=(const QuietFocus&) = delete;

private:
    bool mine_ = false;  // this one holds the event back (an inner one leaves it to the outer)
};
