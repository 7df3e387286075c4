#!/usr/bin/python3
"""A new user's first minutes, keyboard only, read back through a real screen reader's
interface: the real program under the test command's Xvfb, driven by xdotool keys, its
accessibility tree read with pyatspi on a private session bus (its own accessibility
bus, registry and runtime folder).

Start on a notes list of a text note, a web note and a text note; reach each note with
Ctrl+Tab and back with Ctrl+Shift+Tab, type into each text note, add a note and delete
one, set a reminder from the menu that Shift+F10 opens. After each step the tree must
match the screen (the tabs by name in order, the selected one, the note in front by
name, where the keyboard is), and adding and deleting a note must have been announced.

Exit status 0: passed; 77: skipped (what is missing is said); anything else: failed.
Usage: keyboard_journey.py PROGRAM WEBVIEW_MODULE
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(why):
    if os.environ.get("QUORVANE_NO_SKIPS"):
        print("missing: %s (QUORVANE_NO_SKIPS is set)" % why)
        sys.exit(1)
    print("skipped: %s" % why)
    sys.exit(SKIP)


class Failed(Exception):
    pass


def wait_for(cond, seconds=10.0, pump=None):
    end = time.time() + seconds
    while True:
        if pump:
            pump()
        value = cond()
        if value or time.time() > end:
            return value
        time.sleep(0.05)


class Journey:
    def __init__(self, program, module):
        self.display = os.environ.get("QUORVANE_TEST_DISPLAY")
        if not self.display:
            skip("an X server (run through scripts/test.sh)")
        for tool in ("dbus-daemon", "xdotool", "xmodmap"):
            if not shutil.which(tool):
                skip(tool)
        self.launcher_path = "/usr/libexec/at-spi-bus-launcher"
        if not os.path.exists(self.launcher_path):
            skip("at-spi2-core (at-spi-bus-launcher)")
        self.procs = []
        self.dir = tempfile.mkdtemp(prefix="quorvane-a11y-")
        self.program = os.path.join(self.dir, "quorvane")
        shutil.copy(program, self.program)
        shutil.copy(module, self.dir)
        self.runtime = self.folder("runtime")
        self.events = []
        self.mapped = {}  # characters put on spare keys, by key

    def folder(self, name):
        path = os.path.join(self.dir, name)
        os.mkdir(path, 0o700)
        return path

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(text)

    def read(self, name):
        try:
            with open(self.path(name), encoding="utf-8") as f:
                return f.read()
        except OSError:
            return "<missing>"

    def start(self, *args, env=None):
        p = subprocess.Popen(list(args), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(p)
        return p

    def up(self):
        # A session bus of our own, and on it the accessibility bus and its registry.
        bus = self.start("dbus-daemon", "--session", "--nofork", "--print-address=1")
        self.bus = bus.stdout.readline().strip()
        if not self.bus:
            raise Failed("the private session bus did not start")
        base = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus, XDG_RUNTIME_DIR=self.folder("a11y-runtime"))
        base.pop("DISPLAY", None)  # its address is not put on the shared test display
        base.pop("AT_SPI_BUS_ADDRESS", None)
        self.start(self.launcher_path, "--launch-immediately", env=base)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        os.environ.pop("DISPLAY", None)
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        try:
            import pyatspi  # after the bus is chosen: it connects on first use
            from gi.repository import GLib
        except ImportError as e:
            skip("python3-pyatspi (%s)" % e)
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.prog_env = dict(base, DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime,
                             QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        for v in ("QT_QPA_PLATFORM", "QUORVANE_X11_TESTS", "QT_SCALE_FACTOR"):
            self.prog_env.pop(v, None)
        if "ASAN_OPTIONS" in self.prog_env:
            self.prog_env["ASAN_OPTIONS"] += ":detect_leaks=0"
        pyatspi.Registry.registerEventListener(self.heard, "object:children-changed")
        pyatspi.Registry.registerEventListener(self.heard, "object:property-change:accessible-name")
        pyatspi.Registry.registerEventListener(self.heard, "object:state-changed:selected")

    def heard(self, event):
        try:
            self.events.append((event.type, event.source.getRoleName() if event.source else "", str(event.any_data)))
        except Exception:
            self.events.append((event.type, "", ""))

    def pump(self):
        while self.context.iteration(False):
            pass

    def down(self):
        try:
            self.unmap_keys()
        except Exception:
            pass
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(8)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(3)
        shutil.rmtree(self.dir, ignore_errors=True)

    # --- the program and its tree ---------------------------------------------------

    def run_program(self):
        self.main = self.start(self.program, env=self.prog_env)
        if not wait_for(lambda: self.app() is not None, 20, self.pump):
            raise Failed("the program did not appear on the accessibility bus")

    def app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == self.main.pid:
                    return a
            except Exception:
                pass
        return None

    def find(self, root, role, depth=0):
        """Every node of that role under root, in the tree's order."""
        out = []
        if root is None or depth > 12:
            return out
        try:
            if root.getRoleName() == role:
                out.append(root)
            for i in range(root.childCount):
                out += self.find(root.getChildAtIndex(i), role, depth + 1)
        except Exception:
            pass
        return out

    def strip(self):
        app = self.app()
        if app is None:
            return None
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and w.name == "Quorvane 筆記":  # its accessible name; the title is Form1
                return w
        return None

    def view(self):
        """What a screen reader hears of the strip: the tabs, the selected one, the
        note views by name, and the node that has the keyboard."""
        S = self.pyatspi
        strip = self.strip()
        lists = self.find(strip, "page tab list")
        if len(lists) != 1:
            return {"tabs": None}
        tabs, selected = [], None
        tab_list = lists[0]
        for i in range(tab_list.childCount):
            t = tab_list.getChildAtIndex(i)
            tabs.append(t.name)
            if t.getState().contains(S.STATE_SELECTED):
                selected = t.name
        focused = None
        # The most particular node that has the keyboard (a widget whose keyboard goes
        # on to a child is focused too).
        for role in ("text", "page tab", "push button", "document web", "page tab list", "frame", "filler",
                     "scroll pane", "panel", "unknown"):
            for node in self.find(strip, role):
                if focused is None and node.getState().contains(S.STATE_FOCUSED):
                    focused = (role, node.name)
        shown_views = []
        for role in ("text",):
            for node in self.find(strip, role):
                if node.getState().contains(S.STATE_SHOWING) and node.name:
                    shown_views.append(node.name)
        return {"tabs": tabs, "selected": selected, "focused": focused, "views": shown_views}

    def expect(self, step, tabs, selected, focused=None, seconds=10):
        """The tree comes to match the screen within a few seconds (the program takes
        the keys in, then the bridge tells)."""
        got = {}

        def matches():
            nonlocal got
            got = self.view()
            if got.get("tabs") != tabs or got.get("selected") != selected:
                return False
            return focused is None or got.get("focused") == focused

        ok = wait_for(matches, seconds, self.pump)
        print("%-58s tabs=%s selected=%s focus=%s" % (step, got.get("tabs"), got.get("selected"), got.get("focused")))
        if not ok:
            raise Failed("%s: the tree shows %s; expected tabs %s, %s selected, focus %s"
                         % (step, got, tabs, selected, focused))

    # --- keys -----------------------------------------------------------------------

    def xdo(self, *args):
        subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.display), check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)

    def keys(self, *names):
        for k in names:
            self.xdo("key", k)
            time.sleep(0.25)
            self.pump()

    def type(self, text):
        # xdotool maps a key for each character not on the keyboard (the CJK ones):
        # slower, and given more time before the next key.
        if not text.isascii():
            self.map_keys(text)
        self.xdo("type", "--delay", "30", text)
        time.sleep(0.25)
        self.pump()

    def map_keys(self, text):
        """Puts the characters that are not on the keyboard on spare keys first: a key
        that xdotool maps for a moment and back is often missed by the program."""
        env = dict(os.environ, DISPLAY=self.display)
        table = subprocess.run(["xmodmap", "-pke"], env=env, stdout=subprocess.PIPE, text=True, timeout=20).stdout
        spare = [int(l.split()[1]) for l in table.splitlines() if l.strip().endswith("=") and l.startswith("keycode")]
        wanted = [c for c in dict.fromkeys(text) if not c.isascii() and c not in self.mapped]
        for c, code in zip(wanted, [k for k in spare if k not in self.mapped.values()]):
            subprocess.run(["xmodmap", "-e", "keycode %d = U%04X" % (code, ord(c))], env=env, timeout=20)
            self.mapped[c] = code
        time.sleep(0.5)

    def unmap_keys(self):
        env = dict(os.environ, DISPLAY=self.display)
        for code in self.mapped.values():
            subprocess.run(["xmodmap", "-e", "keycode %d =" % code], env=env, timeout=20)
        self.mapped = {}

    def focused_window(self):
        r = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env=dict(os.environ, DISPLAY=self.display),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=20)
        return r.stdout.strip()

    def wait_window(self, title, seconds=10):
        if not wait_for(lambda: self.focused_window() == title, seconds, self.pump):
            raise Failed("the keyboard is on %r, not on %r" % (self.focused_window(), title))
        time.sleep(0.3)

    def dialog_text(self):
        app = self.app()
        out = []
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            for t in self.find(w, "text"):
                try:
                    out.append((w.name, t.name, t.queryText().getText(0, -1), t.getState().contains(self.pyatspi.STATE_FOCUSED)))
                except Exception:
                    pass
        return out

    def heard_since(self, mark, kind):
        return [e for e in self.events[mark:] if e[0].startswith(kind)]


def journey(j):
    j.write("a.txt", "alpha\n")
    j.write("b.html", "<html><body><h1>網頁筆記</h1><p>page</p></body></html>")
    j.write("c.txt", "gamma\n")
    j.write("quorvane.ini", "[A]\nComponent=1\nFileName=%s\n[B]\nComponent=0\nFileName=%s\n[C]\nComponent=1\nFileName=%s\n"
            % (j.path("a.txt"), j.path("b.html"), j.path("c.txt")))
    j.run_program()
    j.expect("started", ["A", "B", "C"], "A")

    # Opened from the desktop's launcher (a second start): the strip comes up and has
    # the keyboard; the tab row takes it with Tab, as for any window.
    again = j.start(j.program, env=j.prog_env)
    again.wait(15)
    j.wait_window("Form1")
    j.expect("opened by a second start: the keys go to A", ["A", "B", "C"], "A", ("text", "A"))
    j.keys("ctrl+End")
    j.type("typed in A")

    # Ctrl+Tab onto the web note (its view replaces the strip's X window) and on.
    j.keys("ctrl+Tab")
    j.wait_window("Form1", 20)
    j.expect("Ctrl+Tab to the web note", ["A", "B", "C"], "B", seconds=20)
    S = j.pyatspi
    if not wait_for(lambda: [n for n in j.find(j.strip(), "filler")
                             if n.name == "B" and n.getState().contains(S.STATE_SHOWING)], 10, j.pump):
        raise Failed("the web note's page is not named after its note")
    print("%-58s %s" % ("the page in front is named", "filler 'B'"))
    time.sleep(1)
    j.keys("ctrl+Tab")
    j.expect("Ctrl+Tab from inside the page to C", ["A", "B", "C"], "C", ("text", "C"))
    j.keys("ctrl+End")
    j.type("typed in C")
    j.keys("ctrl+shift+Tab")
    j.expect("Ctrl+Shift+Tab back to the web note", ["A", "B", "C"], "B")
    j.keys("ctrl+shift+Tab")
    j.expect("Ctrl+Shift+Tab back to A", ["A", "B", "C"], "A", ("text", "A"))
    if not wait_for(lambda: j.read("a.txt") == "alpha\ntyped in A" and j.read("c.txt") == "gamma\ntyped in C", 10):
        raise Failed("the typing did not reach the notes: %r %r" % (j.read("a.txt"), j.read("c.txt")))
    print("%-58s a.txt=%r c.txt=%r" % ("the typing is in the files", j.read("a.txt"), j.read("c.txt")))

    # 新增 by the keys: Shift+Tab from the memo until it has the keyboard.
    for _ in range(8):
        if j.view().get("focused") == ("push button", "新增"):
            break
        j.keys("shift+Tab")
    j.expect("Shift+Tab to 新增", ["A", "B", "C"], "A", ("push button", "新增"))
    mark = len(j.events)
    j.keys("space")
    j.wait_window("Form3")
    j.type("日記")
    j.keys("Tab", "space")  # 確定: the save dialog
    j.wait_window("儲存檔案")
    j.type(j.path("diary"))
    j.keys("Return")
    j.wait_window("Form1")
    j.expect("added 日記", ["A", "B", "C", "日記"], "日記", ("text", "日記"))
    if not j.heard_since(mark, "object:children-changed:add"):
        raise Failed("the new tab was not announced; heard last: %s" % j.events[mark:][-4:])
    j.type("first line")
    if not wait_for(lambda: j.read("diary.txt") == "first line", 10):
        raise Failed("the typing did not reach the new note: %r" % j.read("diary.txt"))

    # 刪除 on B: Ctrl+Shift+Tab twice to the web note, then to 刪除 with Tab.
    j.keys("ctrl+shift+Tab", "ctrl+shift+Tab")
    j.expect("Ctrl+Shift+Tab to B", ["A", "B", "C", "日記"], "B")
    for _ in range(10):
        if j.view().get("focused") == ("push button", "刪除"):
            break
        j.keys("Tab")
    j.expect("Tab to 刪除", ["A", "B", "C", "日記"], "B", ("push button", "刪除"))
    mark = len(j.events)
    j.keys("space")
    j.wait_window("刪除note")
    j.keys("Return")
    j.wait_window("Form1")
    j.expect("deleted B", ["A", "C", "日記"], "C", ("text", "C"))
    if not j.heard_since(mark, "object:children-changed:remove"):
        raise Failed("the removed tab was not announced; heard last: %s" % j.events[mark:][-4:])
    # Typing on goes into C, and no second note goes.
    j.type(" more")
    j.keys("Return")
    j.expect("typing on after the delete", ["A", "C", "日記"], "C", ("text", "C"))
    if "[B]" in j.read("quorvane.ini") or "[A]" not in j.read("quorvane.ini"):
        raise Failed("the notes list is now: %r" % j.read("quorvane.ini"))

    # A reminder from the menu: Shift+F10 on the tab row opens it; 時間提示1, 十五分鐘.
    for _ in range(8):
        if j.view().get("focused") == ("page tab", "C"):
            break
        j.keys("shift+Tab")
    j.expect("Shift+Tab to the tab row", ["A", "C", "日記"], "C", ("page tab", "C"))
    j.keys("shift+F10")
    time.sleep(0.5)
    j.keys("Down", "Right", "Return")
    def reminder_on_c():
        lines = j.read("quorvane.reminders").splitlines()
        return bool(lines) and lines[0] == "quorvane-reminders 1" and [l for l in lines if l.endswith(" 900000 C")]

    if not wait_for(reminder_on_c, 10):
        raise Failed("no reminder was set: %r" % j.read("quorvane.reminders"))
    print("%-58s %r" % ("a reminder on C from the menu", j.read("quorvane.reminders").splitlines()[-1]))
    j.expect("after the menu", ["A", "C", "日記"], "C")


def run(doc, make, steps, seconds):
    """Runs a journey on the program and module named on the command line: the exit
    status of a test (0 passed, 1 failed; 2 used wrongly, with the script's doc)."""
    if len(sys.argv) != 3:
        print(doc)
        return 2
    j = make(sys.argv[1], sys.argv[2])
    signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(Failed("took longer than %d seconds" % seconds)))
    signal.alarm(seconds)
    try:
        j.up()
        steps(j)
    except Failed as e:
        print("FAILED: %s" % e)
        return 1
    finally:
        j.down()
    print("passed")
    return 0


def main():
    return run(__doc__, Journey, journey, 240)


if __name__ == "__main__":
    sys.exit(main())
