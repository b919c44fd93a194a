"""The harness proves itself: a key sent leaves the keyboard mapping alone; and on a tiny Qt
window of its own, finding the window, its place and shape, typing (Chinese included) and
reading the text back over AT-SPI, the notification area, a screenshot, and a clean exit by a
click."""

import os

import e2e
from e2e import check, require


def body():
    # The session's first key, like every later one, leaves the keyboard mapping as it is: the
    # window manager's shortcuts stay grabbed when a test presses one.
    changes = e2e.keyboard_mapping_changes(lambda: e2e.key("shift"))
    check(changes == 0, "a key sent changes no keyboard mapping (%d changes announced)" % changes)

    prog = e2e.start([e2e.binary("e2e_probe_window")])
    w = e2e.find_window("E2EProbe", pid=prog.pid)
    require(w is not None, "the probe window is mapped")
    g = e2e.wait_geometry(w, lambda g: g[2:] == (300, 200))
    check(g[2:] == (300, 200), "the probe window is 300x200 (got %r)" % (g,))

    rows = e2e.spans(e2e.poll(lambda: e2e.shape_rects(w), 3.0) or [])
    expected = {y: ([(10, 290)] if y < 10 else [(0, 300)]) for y in range(200)}
    check(rows == expected, "the X shape has the two notches the window asked for")

    app = e2e.find_app(prog.pid)
    require(app is not None, "the probe is on the accessibility bus")
    box = e2e.find_accessible(app, name="探针")
    require(box is not None, "the text box is found by its accessible name")
    cx, cy = e2e.extents(box)[:2]
    e2e.click(cx, cy)
    e2e.type_text("25 电线")
    got = e2e.poll(lambda: e2e.text_of(box) == "25 电线" and "25 电线", 5.0)
    check(got == "25 电线", "typed text reads back over AT-SPI (got %r)" % (e2e.text_of(box),))

    check(e2e.poll(lambda: "tray=1" in prog.output(), 5.0), "the notification area is available")
    icons = e2e.poll(e2e.tray_icon_windows, 5.0)
    check(bool(icons), "the tray icon is embedded under trayer")

    # The notch lets the root show through; the inside shows the window's own background.
    x, y = g[0], g[1]
    check(e2e.pixel(x + 2, y + 2) != e2e.pixel(x + 150, y + 5),
          "a notched corner shows what lies below the window")
    shot = os.path.join(e2e.WORK, "probe.png")
    e2e.screenshot(shot)
    check(os.path.exists(shot) and os.path.getsize(shot) > 1000, "a screenshot is taken")

    quit_btn = e2e.find_accessible(app, name="Quit", role="push button")
    require(quit_btn is not None, "the quit button is found")
    qx, qy = e2e.extents(quit_btn)[:2]
    e2e.click(qx, qy)
    check(prog.wait(5.0) == 0, "a click on Quit ends the program with status 0")


e2e.run_test(body)
