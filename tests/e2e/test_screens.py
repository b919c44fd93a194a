"""The skinned window on a desktop of two monitors side by side, the second smaller than the first
(xsession.sh --monitors), as the toolkit and the window manager see them through RandR: the
window comes up wholly on one monitor; dragged by its title bar from the first monitor to the
second it moves exactly as far as the pointer; maximised there it fills that monitor, not the
whole screen nor the first monitor, with its shape and its buttons fitted to it; restored it is
back where and as large as it was; and when the second monitor goes away right after a drag and
the window manager moves the window onto what is left, the next drag moves the window from where
it now is, as far as the pointer goes.

Usage: test_screens.py SCALE   (the toolkit's scale factor: 1, 1.5, 2, ...)"""

import math
import subprocess
import sys
import time

import e2e
from e2e import check, require

SCALE = float(sys.argv[1])


def px(v):
    """A length of the window at a scale of 1, in the screen's pixels at this scale."""
    return int(round(v * SCALE))


# Off a scale of 1 the toolkit's pixel is not the screen's: a distance may come out a screen pixel
# off, at a fractional scale on each of the two monitors.
SLACK = 0 if SCALE == 1 else 1 if SCALE == int(SCALE) else 2
# A drag there and back, each step rounded to the toolkit's pixels, may end a toolkit pixel off,
# which is SCALE screen pixels (seen at 2 on a busy machine: 2 px).
ROUND_TRIP_SLACK = max(SLACK, math.ceil(SCALE)) if SCALE != 1 else 0


def near(a, b, slack=SLACK):
    return abs(a - b) <= slack


def monitors():
    """The monitors RandR reports, in its order: (name, x, y, width, height)."""
    out = subprocess.run(["xrandr", "--listmonitors"], capture_output=True, text=True,
                         timeout=10).stdout
    found = []
    for line in out.splitlines()[1:]:
        parts = line.split()
        # " 0: +*M0 1280/338x1024/270+0+0  screen"
        geo = next(p for p in parts if "/" in p and "x" in p)
        size, x, y = geo.split("+")
        w, h = (int(s.split("/")[0]) for s in size.split("x"))
        found.append((parts[1].lstrip("+*"), int(x), int(y), w, h))
    return found


def centred_on(g, m):
    cx, cy = g[0] + g[2] // 2, g[1] + g[3] // 2
    return m[1] <= cx < m[1] + m[3] and m[2] <= cy < m[2] + m[4]


def inside(g, m):
    return m[1] <= g[0] and m[2] <= g[1] and g[0] + g[2] <= m[1] + m[3] \
        and g[1] + g[3] <= m[2] + m[4]


def shape_fits(w, label):
    """The window's X shape covers the window, and no more than a pixel beyond it at a fractional
    scale, with its corners cut."""
    x, y, W, H = e2e.geometry(w)
    rects = e2e.poll(lambda: e2e.shape_rects(w), 3.0)
    if not check(rects is not None, "%s: the window is shaped" % label):
        return
    rows = e2e.spans(rects)
    middle = rows.get(H // 2) or [(0, 0)]
    check(len(middle) == 1 and middle[0][0] == 0 and W <= middle[0][1] <= W + SLACK,
          "%s: the shape is as wide as the window's %d px (%r)" % (label, W, middle))
    check(H <= len(rows) <= H + SLACK, "%s: and as tall as its %d px (%d rows)"
          % (label, H, len(rows)))
    top = rows.get(0) or [(0, 0)]
    check(top[0][0] > 0, "%s: its corners are cut (top row %r)" % (label, top))


def title_drag(w, dx, dy, steps, label):
    """Drags the title bar (below the caption, in its middle piece) by (dx, dy); checks the window
    moved as far and kept its size; returns its new geometry."""
    x, y, W, H = e2e.settled(w)
    sx, sy = x + W // 2, y + px(40)
    e2e.drag(sx, sy, sx + dx, sy + dy, steps=steps, pause=0)
    g = e2e.settled(w, lambda g: near(g[0] - x, dx) and near(g[1] - y, dy))
    check(near(g[0] - x, dx) and near(g[1] - y, dy) and g[2:] == (W, H),
          "%s: a title-bar drag of (%d, %d) moves the window as far, at its size (from %r to %r)"
          % (label, dx, dy, (x, y, W, H), g))
    return g


def body():
    mons = monitors()
    require(len(mons) == 2, "RandR reports two monitors (%r)" % (mons,))
    first, second = mons
    env = {"QT_SCALE_FACTOR": sys.argv[1]}
    prog = e2e.start([e2e.binary("e2e_skin_host")], env=env)
    w = e2e.find_window("SkinHost", pid=prog.pid)
    require(w is not None, "the window \"SkinHost\" is mapped")
    g = e2e.settled(w, lambda g: near(g[2], 446 * SCALE))
    check(near(g[2], 446 * SCALE) and near(g[3], 434 * SCALE),
          "the window comes up %.0fx%.0f px (got %dx%d)" % (446 * SCALE, 434 * SCALE, g[2], g[3]))
    check(any(inside(g, m) for m in mons), "it comes up wholly on one monitor (%r on %r)"
          % (g, mons))
    shape_fits(w, "at start")
    W, H = g[2], g[3]

    # Onto the second monitor and back, by the title bar, quickly and in single pixels: its left
    # edge 60 px into the second monitor, and back where it came from.
    for steps in (40, 0, 40):
        x, y = g[0], g[1]
        dx, dy = second[1] + 60 - x, second[2] + 40 - y
        g = title_drag(w, dx, dy, steps or abs(dx), "to the second monitor")
        check(centred_on(g, second), "the window is now on the second monitor (%r)" % (g,))
        g = title_drag(w, -dx, -dy, steps or abs(dx), "back to the first monitor")
        check(centred_on(g, first), "the window is back on the first monitor (%r)" % (g,))
    x, y = g[0], g[1]
    g = title_drag(w, second[1] + 60 - x, second[2] + 40 - y, 40, "to the second monitor")
    require(centred_on(g, second), "the window is on the second monitor (%r)" % (g,))
    on_second = g

    # Maximised on the second monitor: that monitor's rectangle (no dock reserves any of it).
    e2e.click(g[0] + g[2] - px(30), g[1] + px(10))
    area = tuple(second[1:])
    m = e2e.settled(w, lambda m: m == area)
    check(m == area, "the maximise image maximises the window to the second monitor %r (got %r)"
          % (area, m))
    shape_fits(w, "maximised on the second monitor")
    e2e.click(m[0] + m[2] - px(30), m[1] + px(10))
    r = e2e.settled(w, lambda r: near(r[2], W) and near(r[3], H))
    check(near(r[0], on_second[0]) and near(r[1], on_second[1]) and near(r[2], W)
          and near(r[3], H), "the restore image gives it back where and as large as it was (%r,"
          " was %r)" % (r, on_second))
    shape_fits(w, "restored on the second monitor")

    # Across the seam and back, first in single pixels, so that every position on the way is one
    # the window was asked for, then quickly; and the second monitor goes away at once.
    x, y = r[0], r[1]
    dx = first[1] + first[3] - W // 2 - x
    sx, sy = x + W // 2, y + px(40)
    e2e.drag(sx, sy, sx + dx, sy, steps=abs(dx), pause=0)
    e2e.drag(sx + dx, sy, sx, sy, steps=max(1, abs(dx) // 20), pause=0)
    g = e2e.settled(w, lambda g: near(g[0], x, ROUND_TRIP_SLACK))
    check(near(g[0], x, ROUND_TRIP_SLACK) and near(g[1], y, ROUND_TRIP_SLACK),
          "dragged across the seam and back, the window is where"
          " it was on the second monitor (%r, was %r)" % (g, r))
    subprocess.run(["xrandr", "--delmonitor", second[0]], capture_output=True, timeout=10)
    require(len(monitors()) == 1, "the second monitor is gone (%r)" % (monitors(),))
    # The window manager moves the window as it sees fit, or leaves it; whatever it does, a drag
    # starts from where the window is.
    time.sleep(1.0)
    g = e2e.settled(w)
    e2e.log("     the window manager left the window at %r" % (g,))
    title_drag(w, -300, 20, 30, "with the second monitor gone")
    g = e2e.settled(w)

    x, y, W, H = g
    e2e.click(x + W - px(15), y + px(10))
    status = prog.wait(5.0)
    check(status == 0, "the close image ends the program with status 0 (got %r)" % (status,))


e2e.run_test(body)
