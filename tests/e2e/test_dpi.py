"""The skinned window on a screen of another density than 96 dpi: Xft.dpi set on the X server
before the program starts (as `xrdb -merge` with "Xft.dpi: 144" does), or a scale factor given to
the toolkit (QT_SCALE_FACTOR). The toolkit then scales the whole window by the density over 96; a
person expects the window to behave exactly as at 96 dpi, only larger: whole at its scaled size
and shaped to it, moved by the title bar and sized by the borders as far as the pointer goes
(the left border keeping the right edge where it is, step after step), held above the size floor,
maximised, restored, minimised and closed. The calculator's thermometer maps the pointer to the
same temperatures, and a typed section gives the same numbers.

Usage: test_dpi.py xft DPI|scale FACTOR host|ampelor"""

import sys
import time

import e2e
from e2e import check, require
from Xlib import Xatom

MODE, VALUE, TARGET = sys.argv[1], float(sys.argv[2]), sys.argv[3]
SCALE = VALUE / 96.0 if MODE == "xft" else VALUE
TITLES = {"host": "SkinHost", "ampelor": "Ductavo"}
PROGRAMS = {"host": "e2e_skin_host", "ampelor": "Ampelor"}


def px(v):
    """A length of the window at 96 dpi, in the screen's pixels at this density."""
    return int(round(v * SCALE))


def set_density():
    env = {}
    if MODE == "xft":
        # What xrdb -merge leaves on the root window; the toolkit reads it as it starts.
        e2e.root().change_property(Xatom.RESOURCE_MANAGER, Xatom.STRING, 8,
                                   ("Xft.dpi:\t%d\n" % int(VALUE)).encode())
        e2e.dpy().sync()
    else:
        env["QT_SCALE_FACTOR"] = sys.argv[2]
    return env


def shape_fits(w, label):
    """The X window's shape is a rounded rectangle of the window's own size on the screen: every
    row one span, the corners cut a little, the rest of the window whole."""
    g = e2e.geometry(w)
    rects = e2e.poll(lambda: e2e.shape_rects(w), 3.0)
    if not check(rects is not None, "%s: the window at %dx%d is shaped" % (label, g[2], g[3])):
        return
    rows = e2e.spans(rects)
    W, H = g[2], g[3]
    corner = px(8) + 1
    bad = []
    for y in range(H):
        s = rows.get(y)
        if not s or len(s) != 1:
            bad.append((y, s))
            continue
        a, b = s[0]
        near = y < corner or y >= H - corner
        cut_left, cut_right = a, W - min(b, W)
        if b < W - (corner if near else 0) or cut_left > (corner if near else 0) \
                or cut_right > (corner if near else 0):
            bad.append((y, s))
    if bad:
        e2e.log("     rows off the window's %dx%d (row, spans): %r" % (W, H, bad[:4]))
    check(not bad, "%s: the shape covers the window's %dx%d with rounded corners" % (label, W, H))
    ends = [rows.get(0), rows.get(H - 1)]
    check(all(e and e[0][0] > 0 and e[0][1] < W for e in ends),
          "%s: its corners are cut (top and bottom rows %r)" % (label, ends))
    middle = rows.get(H // 2) or [(0, 0)]
    check(middle[0][0] == 0 and W <= middle[0][1] <= W + 1,
          "%s: the shape is as wide as the window (%r of %d)" % (label, middle, W))


def host_checks(prog, w):
    def near(a, b, slack=1):
        return abs(a - b) <= slack

    x, y, W, H = e2e.settled(w)
    check(near(W, 446 * SCALE) and near(H, 434 * SCALE),
          "the window comes up %.0fx%.0f px, its 446x434 scaled by %g (got %dx%d)"
          % (446 * SCALE, 434 * SCALE, SCALE, W, H))
    shape_fits(w, "at start")

    # The title bar: the pointer's travel in single pixels.
    e2e.drag(x + W // 2, y + px(40), x + W // 2 + 45, y + px(40) + 30, steps=45)
    g = e2e.settled(w, lambda g: near(g[0] - x, 45) and near(g[1] - y, 30))
    check(near(g[0] - x, 45) and near(g[1] - y, 30),
          "a title-bar drag of (45, 30) in single pixels moves the window as far (moved %d, %d)"
          % (g[0] - x, g[1] - y))
    check(g[2:] == (W, H), "moving keeps the size (%dx%d, was %dx%d)" % (g[2], g[3], W, H))
    # And back, quicker than the window manager confirms each step.
    x, y = g[0], g[1]
    e2e.drag(x + W // 2, y + px(40), x + W // 2 - 45, y + px(40) - 30, steps=45, pause=0)
    g = e2e.settled(w, lambda g: near(g[0] - x, -45) and near(g[1] - y, -30))
    check(near(g[0] - x, -45) and near(g[1] - y, -30) and g[2:] == (W, H),
          "a quick title-bar drag of (-45, -30) moves the window as far (moved %d, %d)"
          % (g[0] - x, g[1] - y))

    def side_y(g):
        return g[1] + px(48) + (g[3] - px(48)) // 2

    # The left border, slowly and then quickly: the right edge stays where it is throughout.
    for steps, pause in ((40, 0.02), (40, 0)):
        x, y, W, H = e2e.settled(w)
        e2e.drag(x + 3, side_y((x, y, W, H)), x + 3 + 40, side_y((x, y, W, H)), steps=steps,
                 pause=pause)
        g = e2e.settled(w, lambda g: near(g[0] - x, 40) and near(g[0] + g[2], x + W))
        check(near(g[0] - x, 40) and near(g[0] + g[2], x + W),
              "the left border dragged 40 px inwards in %s steps narrows the window by that, its"
              " right edge staying at %d (left edge moved %d, right edge now %d)"
              % ("slow" if pause else "quick", x + W, g[0] - x, g[0] + g[2]))
        check(g[1:2] == (y,) and g[3] == H, "and keeps its top and height")
    x, y, W, H = e2e.settled(w)
    e2e.drag(x + 3, side_y((x, y, W, H)), x + 3 - 40, side_y((x, y, W, H)), steps=40)
    g = e2e.settled(w, lambda g: near(g[0], x - 40) and near(g[0] + g[2], x + W))
    check(near(g[0], x - 40) and near(g[0] + g[2], x + W),
          "the left border dragged 40 px outwards widens the window by that, its right edge"
          " staying (%r from %r)" % (g, (x, y, W, H)))

    x, y, W, H = e2e.settled(w)
    e2e.drag(x + W - 3, side_y((x, y, W, H)), x + W - 3 + 40, side_y((x, y, W, H)), steps=40)
    g = e2e.settled(w, lambda g: g[:2] == (x, y) and near(g[2], W + 40))
    check(g[:2] == (x, y) and near(g[2], W + 40) and g[3] == H,
          "the right border dragged 40 px outwards widens the window by that (%r from %r)"
          % (g, (x, y, W, H)))
    x, y, W, H = g
    e2e.drag(x + W // 2, y + H - 4, x + W // 2, y + H - 4 + 40, steps=40)
    g = e2e.settled(w, lambda g: g[:3] == (x, y, W) and near(g[3], H + 40))
    check(g[:3] == (x, y, W) and near(g[3], H + 40),
          "the bottom border dragged 40 px down makes the window that much taller (%r from %r)"
          % (g, (x, y, W, H)))
    shape_fits(w, "resized")

    # The floor: 2000 twips, 133 1/3 px at 96 dpi. The window's pixels are whole pixels of the
    # toolkit (1.5 of the screen's at 144 dpi): just above the floor may show as the floor itself.
    floor = 2000 / 15 * SCALE
    x, y, W, H = e2e.settled(w)
    top = y + px(60)
    e2e.drag(x + W // 2, y + H - 4, x + W // 2, top, steps=max(1, (y + H - 4 - top) // 10))
    g = e2e.settled(w, lambda g: g[3] <= floor + 12)
    check(g[:3] == (x, y, W) and floor - 1 < g[3] <= floor + 12,
          "the bottom border dragged far up stops at the floor of %.1f px (height %d)"
          % (floor, g[3]))
    shape_fits(w, "at the floor")
    x, y, W, H = g
    e2e.drag(x + W // 2, y + H - 4, x + W // 2, y + H - 4 + px(300), steps=30)
    g = e2e.settled(w, lambda g: g[3] > H + px(250))
    check(g[3] > H + px(250), "and down again it grows (height %d)" % g[3])

    x, y, W, H = e2e.settled(w)
    e2e.click(x + W - px(30), y + px(10))
    area = e2e.work_area()
    m = e2e.settled(w, lambda m: m == area)
    check(m == area, "the maximise image maximises the window to the screen %r (got %r)"
          % (area, m))
    shape_fits(w, "maximised")
    e2e.click(m[0] + m[2] - px(30), m[1] + px(10))
    r = e2e.settled(w, lambda r: near(r[2], W) and near(r[3], H))
    check(near(r[2], W) and near(r[3], H), "the restore image gives back the size %dx%d (got"
          " %dx%d)" % (W, H, r[2], r[3]))
    shape_fits(w, "restored")

    x, y, W, H = e2e.settled(w)
    e2e.click(x + W - px(44), y + px(10))
    check(e2e.poll(lambda: not e2e.is_viewable(w), 5.0), "the minimise image hides the window")
    e2e.xdo("windowactivate", w.id)
    check(e2e.poll(lambda: e2e.is_viewable(w), 5.0), "activated again, the window is back")
    g = e2e.settled(w, lambda g: g == (x, y, W, H))
    check(g == (x, y, W, H), "where and as large as it was (%r, was %r)" % (g, (x, y, W, H)))

    e2e.click(x + W - px(15), y + px(10))
    status = prog.wait(5.0)
    check(status == 0, "the close image ends the program with status 0 (got %r)" % (status,))


RED = (192, 0, 0)


def ampelor_checks():
    from ampelor import Window, parse_state, session
    win = Window(extra_env=set_density())
    x0, y0, W, H = e2e.geometry(win.win)
    check(abs(W - 446 * SCALE) <= 1 and abs(H - 434 * SCALE) <= 1,
          "the calculator comes up %.0fx%.0f px (got %dx%d)" % (446 * SCALE, 434 * SCALE, W, H))
    shape_fits(win.win, "the calculator at start")
    want = parse_state(session(["section 16"])[-1])
    win.type_into("section", "16")
    check(e2e.poll(lambda: win.texts() == want, 6.0),
          "section 16 gives the numbers it gives at 96 dpi (%r, want %r)" % (win.texts(), want))
    bar_x = x0 + px(61)

    def bar_top():
        for yy in range(px(100), px(362)):
            if e2e.pixel(bar_x, y0 + yy) == RED and e2e.pixel(bar_x, y0 + yy + px(2)) == RED:
                return yy
        return None
    top = e2e.poll(lambda: (lambda t: t if t is not None and abs(t - 182 * SCALE) <= 2
                            else None)(bar_top()), 6.0)
    check(top is not None, "at 25 degrees the bar's top is at %.0f px (found %r)"
          % (182 * SCALE, bar_top()))
    # 138 px at 96 dpi is 2070 twips: 40 degrees.
    e2e.drag(x0 + px(30), y0 + px(300), x0 + px(30), y0 + px(138), steps=8)
    check(e2e.poll(lambda: win.text("temp") == "40", 6.0),
          "dragged to the 40-degree place, the box reads 40 (got %r)" % (win.text("temp"),))
    top = e2e.poll(lambda: (lambda t: t if t is not None and abs(t - 138 * SCALE) <= 2
                            else None)(bar_top()), 6.0)
    check(top is not None, "and the bar's top follows the pointer to %.0f px (found %r)"
          % (138 * SCALE, bar_top()))


def body():
    if TARGET == "ampelor":
        ampelor_checks()
        return
    prog = e2e.start([e2e.binary(PROGRAMS[TARGET])], env=set_density())
    w = e2e.find_window(TITLES[TARGET], pid=prog.pid)
    require(w is not None, "the window \"%s\" is mapped" % TITLES[TARGET])
    e2e.wait_geometry(w, lambda g: abs(g[2] - 446 * SCALE) <= 1)
    time.sleep(0.3)
    host_checks(prog, w)


e2e.run_test(body)
