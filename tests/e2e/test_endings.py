"""Every way a window of ours is ended on a desktop, and what each leaves behind: the close image,
the window manager's close (the _NET_CLOSE_WINDOW request a task list or pager sends, answered
with WM_DELETE_WINDOW), Alt+F4, the same while minimised or while a title-bar or border drag is
held, and SIGTERM, SIGINT and SIGHUP. A close ends the program with status 0, a signal ends it
as that signal; either way no window and no process is left, the calculator's instance lock is
free (the next copy starts without the second-copy question), and the host's icon has left the
notification area.

Usage: test_endings.py ampelor|host"""

import os
import signal
import subprocess
import sys

import e2e
from e2e import check, require

CLOSE_X, MINIMISE_X, BUTTON_Y = 15, 44, 10
TARGETS = {"host": ("e2e_skin_host", "SkinHost"), "ampelor": ("Ampelor", "Ductavo")}
NAMES = {"host": "the host", "ampelor": "the calculator"}

# (name, what is done first, how it ends); a signal's name ends it by that signal.
CASES = [
    ("the close image", None, "image"),
    ("the window manager's close", None, "wm-close"),
    ("Alt+F4", None, "alt+F4"),
    ("the window manager's close while minimised", "minimise", "wm-close"),
    ("the window manager's close during a title-bar drag", "caption-drag", "wm-close"),
    ("Alt+F4 during a border drag", "border-drag", "alt+F4"),
    ("SIGTERM", None, "SIGTERM"),
    ("SIGINT", None, "SIGINT"),
    ("SIGHUP", None, "SIGHUP"),
    ("SIGTERM while minimised", "minimise", "SIGTERM"),
]


def instance_lock_held():
    """Whether any process holds a lock on the calculator's instance lock file."""
    folder = os.environ["XDG_RUNTIME_DIR"]
    inodes = [os.stat(os.path.join(folder, f)).st_ino for f in os.listdir(folder)
              if f.startswith("Ampelor.") and f.endswith(".instance.lock")]
    with open("/proc/locks") as f:
        table = f.read()
    return any((":%d " % i) in table for i in inodes)


def add_tray_icon(prog):
    app = e2e.find_app(prog.pid)
    require(app is not None, "the host is on the accessibility bus")
    box = e2e.find_accessible(app, name="command")
    require(box is not None, "the host's command box is found")
    e2e.click(*e2e.extents(box)[:2])
    e2e.type_text("add")
    require(e2e.poll(lambda: len(e2e.tray_icon_windows()) == 1, 5.0),
            "the host's icon is in the notification area")


def program_window_active(prog):
    """Whether the program's own top-level window says, over the accessibility bus, it is active."""
    pyatspi = e2e._pyatspi()
    app = e2e.find_app(prog.pid, timeout=0.5)
    if app is None:
        return False
    for i in range(app.childCount):
        try:
            if app.getChildAtIndex(i).getState().contains(pyatspi.STATE_ACTIVE):
                return True
        except Exception:  # noqa: BLE001
            continue
    return False


def one(target, name, before, end):
    binary, title = TARGETS[target]
    prog = e2e.start([e2e.binary(binary)], name="%s-%s" % (binary, end))
    w = e2e.find_window(title, pid=prog.pid)
    require(w is not None, "%s: the window is mapped" % name)
    if target == "host":
        add_tray_icon(prog)
    else:
        require(instance_lock_held(), "%s: the running calculator holds its instance lock" % name)
    x, y, W, H = e2e.geometry(w)
    held = False
    if before == "minimise":
        e2e.click(x + W - MINIMISE_X, y + BUTTON_Y)
        require(e2e.poll(lambda: not e2e.is_viewable(w), 5.0), "%s: the window is minimised" % name)
    elif before in ("caption-drag", "border-drag"):
        px, py = (x + W // 2, y + 20) if before == "caption-drag" else (x + W - 4, y + H // 2)
        e2e.xdo("mousemove", "--sync", px, py, "mousedown", 1)
        held = True
        e2e.xdo("mousemove", "--sync", px + 30, py + (20 if before == "caption-drag" else 0))
        moved = e2e.poll(lambda: e2e.geometry(w) != (x, y, W, H), 3.0)
        require(moved, "%s: the held drag has moved or sized the window" % name)
    if end == "image":
        e2e.click(x + W - CLOSE_X, y + BUTTON_Y)
    elif end == "wm-close":
        subprocess.run(["wmctrl", "-i", "-c", hex(w.id)], check=False, timeout=10)
    elif end == "alt+F4":
        if not held:
            e2e.xdo("windowactivate", "--sync", w.id)
            # As a person does: the key once the program itself shows its window as the active one
            # (on a busy machine the window manager's word comes well before the program's).
            require(e2e.poll(lambda: program_window_active(prog), 10.0),
                    "%s: the program's window is active" % name)
        e2e.key("alt+F4")
    else:
        prog.proc.send_signal(getattr(signal, end))
    status = prog.wait(5.0)
    if held:
        e2e.xdo("mouseup", 1)
    want = -getattr(signal, end) if end.startswith("SIG") else 0
    check(status == want, "%s ends %s with %s (got %r)"
          % (name, NAMES[target], "status 0" if want == 0 else end, status))
    check(e2e.poll(lambda: not e2e.client_windows(pid=prog.pid), 3.0),
          "%s: no window of it is left" % name)
    if target == "host":
        check(e2e.poll(lambda: not e2e.tray_icon_windows(), 5.0),
              "%s: the icon has left the notification area" % name)
    else:
        check(not instance_lock_held(), "%s: the instance lock is free" % name)
    if status is None:
        prog.stop()


def body():
    target = sys.argv[1]
    for name, before, end in CASES:
        one(target, name, before, end)
    if target == "ampelor":
        # Nothing any of them left makes the next copy a second one.
        prog = e2e.start([e2e.binary("Ampelor")], name="Ampelor-after")
        # (the question would come first, and the window only once it is answered Yes).
        check(e2e.find_window("Ductavo", pid=prog.pid) is not None,
              "after all of them, the next copy shows its window without asking")
        prog.stop()


e2e.run_test(body)
