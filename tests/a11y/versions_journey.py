#!/usr/bin/python3
"""A note typed over and brought back from its earlier versions with the keyboard alone,
read back through a real screen reader's interface (the same set-up as
keyboard_journey.py: the real program under the test command's Xvfb, xdotool keys,
pyatspi on a private session bus).

Select all in a note and type over it; after the autosave, Ctrl+Shift+H opens 「版本記錄」:
the tree must name the dialog, the list of versions (the keyboard on it, the old text's
first line in its item), the version's text and 「還原這個版本」; Tab reaches the button,
Space restores, the keyboard is back in the note, and Ctrl+Z takes the restore back.

Exit status 0: passed; 77: skipped (what is missing is said); anything else: failed.
Usage: versions_journey.py PROGRAM WEBVIEW_MODULE
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from keyboard_journey import Failed, Journey, wait_for, run  # noqa: E402


def window(j, title):
    app = j.app()
    for i in range(app.childCount if app else 0):
        w = app.getChildAtIndex(i)
        if w is not None and w.name == title:
            return w
    return None


def named(j, root, role, name):
    return [n for n in j.find(root, role) if n.name == name]


def journey(j):
    j.prog_env["XDG_STATE_HOME"] = j.folder("state")
    j.write("a.txt", "the old text\nsecond line\n")
    j.write("quorvane.ini", "[A]\nComponent=1\nFileName=%s\n" % j.path("a.txt"))
    j.run_program()
    j.expect("started", ["A"], "A")
    again = j.start(j.program, env=j.prog_env)
    again.wait(15)
    j.wait_window("Form1")
    j.expect("opened by a second start: the keys go to A", ["A"], "A", ("text", "A"))

    j.keys("ctrl+a")
    j.type("new words")
    if not wait_for(lambda: j.read("a.txt") == "new words", 10):
        raise Failed("the typing did not reach the note: %r" % j.read("a.txt"))

    S = j.pyatspi
    j.keys("ctrl+shift+h")
    j.wait_window("版本記錄：A")
    got = {}

    def dialog_read():
        d = window(j, "版本記錄：A")
        if d is None:
            return False
        lists = [n for role in ("list", "list box") for n in named(j, d, role, "較早的版本")]
        texts = named(j, d, "text", "這個版本的內容")
        buttons = named(j, d, "push button", "還原這個版本")
        if not lists or not texts or not buttons:
            got["dialog"] = [(n.getRoleName(), n.name) for role in ("list", "list box", "text", "push button")
                             for n in j.find(d, role)]
            return False
        items = [lists[0].getChildAtIndex(i).name for i in range(lists[0].childCount)]
        got["items"] = items
        got["list focused"] = lists[0].getState().contains(S.STATE_FOCUSED) or any(
            lists[0].getChildAtIndex(i).getState().contains(S.STATE_FOCUSED) for i in range(lists[0].childCount))
        got["text"] = texts[0].queryText().getText(0, -1)
        return len(items) == 1 and "the old text" in items[0] and got["list focused"] and \
            got["text"] == "the old text\nsecond line\n"

    if not wait_for(dialog_read, 10, j.pump):
        raise Failed("the versions dialog reads as %s" % got)
    print("%-58s items=%s" % ("版本記錄 read by the screen reader", got["items"]))

    j.keys("Tab", "Tab")
    d = window(j, "版本記錄：A")
    if not wait_for(lambda: [b for b in named(j, d, "push button", "還原這個版本")
                             if b.getState().contains(S.STATE_FOCUSED)], 10, j.pump):
        raise Failed("Tab, Tab from the list does not reach 還原這個版本")
    print("%-58s %s" % ("Tab, Tab from the list", "push button '還原這個版本'"))
    j.keys("space")
    j.wait_window("Form1")
    j.expect("restored: the keys go to A again", ["A"], "A", ("text", "A"))
    if not wait_for(lambda: j.read("a.txt") == "the old text\nsecond line\n", 10):
        raise Failed("the restore did not reach the note: %r" % j.read("a.txt"))
    j.keys("ctrl+z")
    if not wait_for(lambda: j.read("a.txt") == "new words", 10):
        raise Failed("Ctrl+Z did not take the restore back: %r" % j.read("a.txt"))
    print("%-58s a.txt=%r" % ("Ctrl+Z after the restore", j.read("a.txt")))


def main():
    return run(__doc__, Journey, journey, 120)


if __name__ == "__main__":
    sys.exit(main())
