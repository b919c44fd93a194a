"""Framique's icon in a running notification area: a host of its own (not the calculator) calls
AddSystemTrayIcon by identifier and the icon is embedded under the tray; RemoveSystemTrayIcon
takes it out again; a second remove changes nothing and reports nothing."""

import e2e
from e2e import check, require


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
