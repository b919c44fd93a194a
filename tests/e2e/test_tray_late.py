"""Framique's icon and a notification area that is not there yet when the host adds it, as after
a login where the host starts before the panel: once a tray comes up the icon is embedded in it,
a tray that goes away and comes back gets it again, and RemoveSystemTrayIcon still takes it out."""

import e2e
from e2e import check, require

# The same notification area the session script starts, started here when the test wants it.
TRAYER = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28",
          "--SetDockType", "true", "--transparent", "false"]


def command(prog, box, text, answer, count):
    cx, cy = e2e.extents(box)[:2]
    e2e.click(cx, cy)
    e2e.key("ctrl+a")
    e2e.type_text(text)
    require(e2e.poll(lambda: prog.output().count(answer) == count, 5.0), "the host answered " + text)


def body():
    require(not e2e.tray_owned(), "no notification area runs yet")
    prog = e2e.start([e2e.binary("e2e_skin_host")])
    require(e2e.find_window("SkinHost", pid=prog.pid) is not None, "the host window is mapped")
    require(e2e.poll(lambda: "skinned" in prog.output(), 5.0), "the host is skinned")
    app = e2e.find_app(prog.pid)
    require(app is not None, "the host is on the accessibility bus")
    box = e2e.find_accessible(app, name="command")
    require(box is not None, "the host's command box is found")
    command(prog, box, "add", "tray added", 1)

    tray = e2e.start(TRAYER, name="trayer")
    require(e2e.poll(e2e.tray_owned, 10.0), "a notification area comes up after the add")
    check(e2e.poll(lambda: len(e2e.tray_icon_windows()) == 1, 5.0),
          "the icon added before it is embedded in it (%d icons)" % len(e2e.tray_icon_windows()))

    tray.stop()
    require(e2e.poll(lambda: not e2e.tray_owned(), 5.0), "the notification area goes away")
    e2e.start(TRAYER, name="trayer-again")
    require(e2e.poll(e2e.tray_owned, 10.0), "and comes back")
    check(e2e.poll(lambda: len(e2e.tray_icon_windows()) == 1, 5.0),
          "the icon is embedded again (%d icons)" % len(e2e.tray_icon_windows()))

    command(prog, box, "remove", "tray removed", 1)
    check(e2e.poll(lambda: len(e2e.tray_icon_windows()) == 0, 5.0), "the remove takes the icon out")
    check(prog.alive(), "the host keeps running")


e2e.run_test(body)
