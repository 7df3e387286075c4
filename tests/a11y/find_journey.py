#!/usr/bin/python3
"""Finding a note with the keyboard alone, read back through a real screen reader's
interface: the real program under the test command's Xvfb, started with --find by a
second start, driven by xdotool keys, its accessibility tree read with pyatspi on a
private session bus (as keyboard_journey.py does).

The find field must have the keyboard and its name; the number of notes found must be
told (the field's description, changed as each key is typed, and the event that says
so); each row must be named by its note and the line around the match; Enter must bring
the note to the front with the keyboard in its memo.

Exit status 0: passed; 77: skipped (what is missing is said); anything else: failed.
Usage: find_journey.py PROGRAM WEBVIEW_MODULE
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from keyboard_journey import Failed, Journey, wait_for, run  # noqa: E402


def field(j):
    for node in j.find(j.strip(), "text"):
        if node.name == "尋找筆記":
            return node
    return None


def journey(j):
    names = ["購物清單", "Kangaroo facts", "待辦", "旅行"]
    texts = ["milk\nbread\n", "they hop\n", "call the bank\nbook the kangaroo show\n", "passport\n"]
    reg = ""
    for i, (n, t) in enumerate(zip(names, texts)):
        j.write("n%d.txt" % i, t)
        reg += "[%s]\nComponent=1\nFileName=%s\n" % (n, j.path("n%d.txt" % i))
    j.write("quorvane.ini", reg)
    j.run_program()
    j.expect("started", names, "購物清單")
    j.events.clear()
    j.pyatspi.Registry.registerEventListener(j.heard, "object:property-change:accessible-description")

    # A second start with --find: the field has the keyboard, by its name.
    again = j.start(j.program, "--find", env=j.prog_env)
    again.wait(15)
    j.wait_window("Form1")
    S = j.pyatspi
    if not wait_for(lambda: field(j) is not None and field(j).getState().contains(S.STATE_FOCUSED), 10, j.pump):
        raise Failed("the find field does not have the keyboard: %s" % (j.view().get("focused"),))
    print("%-58s %s" % ("--find: the keyboard is in", "text '尋找筆記'"))

    # Each key: the number found is said.
    mark = len(j.events)
    j.type("kangaroo")
    if not wait_for(lambda: field(j).description == "找到 2 則筆記", 10, j.pump):
        raise Failed("the field's description is %r" % field(j).description)
    told = [e for e in j.heard_since(mark, "object:property-change:accessible-description") if e[1] == "text"]
    if not told:
        raise Failed("the number of notes found was not announced: %s" % j.events[mark:])
    print("%-58s %s, %r" % ("typed 'kangaroo': told", told[-1], field(j).description))

    # The rows by their notes, the name first, then the line around the match.
    rows = []
    for lst in j.find(j.strip(), "list"):
        if lst.name == "找到的筆記":
            rows = [lst.getChildAtIndex(i).name for i in range(lst.childCount)]
    expected = ["Kangaroo facts：they hop", "待辦：book the kangaroo show"]
    if rows[:2] != expected:
        raise Failed("the rows are named %r, not %r" % (rows, expected))
    print("%-58s %r" % ("the rows", rows))

    # Down, Enter: 待辦 in front, the keyboard in its memo.
    j.keys("Down", "Return")
    j.expect("Enter on the second row", names, "待辦", ("text", "待辦"))
    return True


def main():
    return run(__doc__, Journey, journey, 120)


if __name__ == "__main__":
    sys.exit(main())
