#!/usr/bin/python3
"""What a screen reader is told at each step of a keyboard-only visit, read through a real
screen reader's interface (pyatspi on a private bus, as keyboard_journey.py does): the
name of the window that comes up, the name and role of the object that gets the keyboard
(as the focus event reaches a listener, and as the tree holds it after the step).

Start on a notes list of A, 購物清單 (not shown yet) and C; Ctrl+Tab to 購物清單 for the
first time; Shift+Tab to the tab row; Tab round the strip; the custom-time dialog from the
menu and Tab through its fields; the new-note dialog and its closing question.

Every step's findings are printed first (a before/after record), then checked.
Exit status 0: passed; 77: skipped (what is missing is said); anything else: failed.
Usage: screen_reader_names.py PROGRAM WEBVIEW_MODULE
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from keyboard_journey import Failed, Journey, wait_for, run  # noqa: E402

STRIP = "Quorvane 筆記"


class Listener(Journey):
    def up(self):
        super().up()
        self.focus_events = []
        self.pyatspi.Registry.registerEventListener(self.focused, "object:state-changed:focused")

    def focused(self, event):
        # Read as the event arrives, as a screen reader speaks it.
        if not event.detail1:
            return
        try:
            s = event.source
            role, name = s.getRoleName(), s.name
            text = None
            if role == "text":
                try:
                    text = s.queryText().getText(0, -1)
                except Exception:
                    text = None
            self.focus_events.append((role, name, text))
        except Exception:
            self.focus_events.append(("?", "?", None))

    def strip(self):
        app = self.app()
        if app is None:
            return None
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and w.name in (STRIP, "Form1"):
                return w
        return None

    def active_window(self):
        app = self.app()
        for i in range(app.childCount if app else 0):
            w = app.getChildAtIndex(i)
            try:
                if w is not None and w.getState().contains(self.pyatspi.STATE_ACTIVE):
                    return "%s (%s)" % (w.name, w.getRoleName())
            except Exception:
                pass
        return None

    def focus_now(self):
        """The focused node of the active window, most particular first."""
        app = self.app()
        S = self.pyatspi
        for i in range(app.childCount if app else 0):
            w = app.getChildAtIndex(i)
            try:
                if not w.getState().contains(S.STATE_ACTIVE):
                    continue
            except Exception:
                continue
            for role in ("text", "page tab", "push button", "radio button", "page tab list", "document web",
                         "filler", "panel"):
                for node in self.find(w, role):
                    if node.getState().contains(S.STATE_FOCUSED):
                        return (role, node.name)
        return None

    def settle(self):
        time.sleep(0.6)
        self.pump()


def names(j):
    record = []

    def note(step, **found):
        record.append((step, found))
        print("%-44s %s" % (step, "  ".join("%s=%r" % kv for kv in found.items())), flush=True)

    j.write("a.txt", "alpha\n")
    j.write("b.txt", "牛奶\n")
    j.write("c.txt", "gamma\n")
    j.write("quorvane.ini", "[A]\nComponent=1\nFileName=%s\n[購物清單]\nComponent=1\nFileName=%s\n"
            "[C]\nComponent=1\nFileName=%s\n" % (j.path("a.txt"), j.path("b.txt"), j.path("c.txt")))
    j.run_program()
    again = j.start(j.program, env=j.prog_env)
    again.wait(15)
    j.wait_window("Form1")
    j.settle()
    note("the strip opened", window=j.active_window(), focus=j.focus_now())

    # Ctrl+Tab to a note never shown before: what the focus event says as it comes.
    mark = len(j.focus_events)
    j.keys("ctrl+Tab")
    j.settle()
    heard = j.focus_events[mark:]
    note("Ctrl+Tab to 購物清單, first visit", heard=heard, focus=j.focus_now())
    first_visit = heard

    # Shift+Tab to the tab row: the row and the note in front.
    for _ in range(6):
        if j.focus_now() and j.focus_now()[0] in ("page tab", "page tab list"):
            break
        j.keys("shift+Tab")
    j.settle()
    rows = j.find(j.strip(), "page tab list")
    row_name = rows[0].name if rows else None
    note("Shift+Tab to the tab row", row=row_name, focus=j.focus_now())

    # Tab once round the strip: every stop by name.
    stops = []
    start = j.focus_now()
    for _ in range(10):
        j.keys("Tab")
        now = j.focus_now()
        stops.append(now)
        if now == start:
            break
    note("Tab round the strip", stops=stops)

    # The custom-time dialog from the tab row's menu: 時間提示1, 自訂.
    j.keys("shift+F10")
    time.sleep(0.5)
    j.keys("Down", "Right", "Down", "Down", "Down", "Down", "Return")
    j.wait_window("Form2")
    j.settle()
    form2 = [j.active_window(), j.focus_now()]
    for _ in range(5):
        j.keys("Tab")
        form2.append(j.focus_now())
    note("the custom-time dialog and Tab", window=form2[0], fields=form2[1:])
    j.keys("Escape")
    j.wait_window("Form1")

    # The new-note dialog from 新增, and the question its Escape asks.
    for _ in range(10):
        if j.focus_now() == ("push button", "新增"):
            break
        j.keys("Tab")
    j.keys("space")
    j.wait_window("Form3")
    j.settle()
    form3 = j.active_window()
    j.keys("Escape")
    j.wait_window("關閉新增視窗")
    j.settle()
    question = j.active_window()
    note("the new-note dialog, its question", window=form3, question=question)
    j.keys("Return")
    j.wait_window("Form1")

    # The checks, after the record.
    problems = []
    want_window = "%s (filler)" % STRIP  # a tool window is a filler to the bridge
    if record[0][1]["window"] != want_window:
        problems.append("the strip is announced as %r" % record[0][1]["window"])
    # The first thing heard is the note come to the front, by name, with its text.
    if not first_visit or first_visit[0] != ("text", "購物清單", "牛奶\n"):
        problems.append("the first visit's first focus event is not the note, named and filled: %r" % (first_visit,))
    if row_name != "購物清單":
        problems.append("the tab row is named %r, not after the note in front" % row_name)
    if [s for s in stops if s and s[0] == "text" and s[1] not in ("A", "購物清單", "C")]:
        problems.append("an unnamed or inert field is a stop of Tab: %r" % stops)
    if form2[0] != "自訂時間 (dialog)":
        problems.append("the custom-time dialog is announced as %r" % form2[0])
    fields = [f[1].strip() if f else None for f in form2[1:4]]
    if fields != ["時", "分", "秒"]:
        problems.append("the custom-time fields in Tab order are %r" % fields)
    if form3 != "新增筆記 (dialog)":
        problems.append("the new-note dialog is announced as %r" % form3)
    if not question or not question.startswith("關閉新增視窗 "):
        problems.append("the question is announced as %r, not by its title" % question)
    if problems:
        raise Failed("; ".join(problems))


def main():
    return run(__doc__, Listener, names, 240)


if __name__ == "__main__":
    sys.exit(main())
