"""Framique's icon in a running notification area: a host of its own (not the calculator) calls
AddSystemTrayIcon by identifier and the icon is embedded under the tray; RemoveSystemTrayIcon
takes it out again; a second remove changes nothing and reports nothing. Clicks on the embedded
icon reach the host's window as the shell's mouse messages, in the order a click gives them."""

import e2e
from e2e import check, require


# What a click of each kind on the icon sends the host's window: the shell's mouse messages
# (0x201 left down, 0x202 left up, 0x203 left double-click, 0x204/0x205 right, 0x207/0x208 middle).
CLICKS = [
    ("a left click", ["click", "1"], [0x201, 0x202]),
    ("a right click", ["click", "3"], [0x204, 0x205]),
    ("a middle click", ["click", "2"], [0x207, 0x208]),
    # The second click of a double-click: its press is the double-click.
    ("a double click", ["click", "--repeat", "2", "--delay", "80", "1"], [0x201, 0x202, 0x203, 0x202]),
]


def messages(prog):
    return [int(line.split()[-1], 16) for line in prog.output().splitlines()
            if line.startswith("mouse move ")]


def clicks(prog, icon):
    x, y, w, h = e2e.geometry(icon)
    cx, cy = x + w // 2, y + h // 2
    for what, args, expected in CLICKS:
        # The pointer comes to the icon for each click, as a hand's does, and leaves it after:
        # clicks apart, so that two do not make one double-click, and no tooltip left in the way.
        e2e.xdo("mousemove", "--sync", cx, cy + 3 * h)
        e2e.poll(lambda: False, 0.6)
        before = len(messages(prog))
        e2e.xdo(*(["mousemove", "--sync", cx, cy] + args))
        got = lambda: messages(prog)[before:]
        e2e.poll(lambda: len(got()) >= len(expected), 5.0)
        e2e.poll(lambda: False, 0.3)  # nothing more follows
        check(got() == expected, "%s on the icon sends %s to the host's window (got %s)"
              % (what, [hex(m) for m in expected], [hex(m) for m in got()]))


def body():
    before = len(e2e.tray_icon_windows())
    prog = e2e.start([e2e.binary("e2e_skin_host")])
    w = e2e.find_window("SkinHost", pid=prog.pid)
    require(w is not None, "the host window is mapped")
    require(e2e.poll(lambda: "skinned" in prog.output(), 5.0), "the host is skinned")
    app = e2e.find_app(prog.pid)
    require(app is not None, "the host is on the accessibility bus")
    box = e2e.find_accessible(app, name="command")
    require(box is not None, "the host's command box is found")
    cx, cy = e2e.extents(box)[:2]

    e2e.click(cx, cy)
    e2e.type_text("add")
    check(e2e.poll(lambda: "tray added" in prog.output(), 5.0),
          "the host called AddSystemTrayIcon")
    icons = e2e.poll(lambda: len(e2e.tray_icon_windows()) == before + 1, 5.0)
    check(icons, "one icon more is embedded in the notification area (%d before, %d now)"
          % (before, len(e2e.tray_icon_windows())))
    check("trayer" in e2e.tree_text().lower(), "the tray is in the window tree")
    if icons:
        clicks(prog, e2e.tray_icon_windows()[-1])

    e2e.key("ctrl+a")
    e2e.type_text("remove")
    check(e2e.poll(lambda: "tray removed" in prog.output(), 5.0),
          "the host called RemoveSystemTrayIcon")
    gone = e2e.poll(lambda: len(e2e.tray_icon_windows()) == before, 5.0)
    check(gone, "the icon has left the notification area")

    e2e.key("ctrl+a")
    e2e.type_text("remove")
    check(e2e.poll(lambda: prog.output().count("tray removed") == 2, 5.0),
          "a second remove returns without an error")
    check(prog.alive(), "and the host keeps running")
    check(len(e2e.tray_icon_windows()) == before, "and the tray is unchanged")


e2e.run_test(body)
