"""The skinned frame as a person uses it, on a real X server with a window manager: the window
dragged by its title bar by an exact distance; resized by its left, right and bottom borders (the
left keeping the right edge, none below the 2000-twip floor); maximised to the screen and restored
where the frame offers it; minimised and brought back; closed by the close image with status 0;
and the X window's shape the rounded rectangle at every size it took.

Usage: test_chrome.py host|ampelor [maximise]
With "maximise" the run checks maximising and restoring (and the close image after them) on a
fresh window instead of moving, resizing and minimising."""

import sys

import e2e
from e2e import check, require

# Chrome geometry in pixels at 15 twips per pixel: the title bar is 48 px tall, its right piece
# 96 px wide with the buttons 13 px square 4 px from its top; the side borders are 9 and 8 px
# wide inside the window, the bottom border 10 px tall.
CLOSE_X, RESTORE_X, MINIMISE_X, BUTTON_Y = 15, 30, 44, 10
FLOOR_PX = 2000 / 15  # the host never gets this small or smaller
STEP = 10             # pixels per pointer step in the floor drags

TARGETS = {
    "host": dict(argv=["e2e_skin_host"], title="SkinHost", caption="SkinHost", maximise=True),
    "ampelor": dict(argv=["Ampelor"], title="Ductavo", caption="Ampelor", maximise=False),
}


def maximise_and_restore(prog, w):
    x, y, W, H = e2e.geometry(w)
    e2e.click(x + W - RESTORE_X, y + BUTTON_Y)
    area = e2e.work_area()
    m = e2e.wait_geometry(w, lambda m: m == area)
    check(m == area, "the maximise image maximises the window to the screen %r (got %r)"
          % (area, m))
    state = e2e.net_wm_state(w)
    check({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= state,
          "the window manager holds the window maximised (%s)" % sorted(state))
    e2e.shape_matches_round_rect(w, "maximised")
    e2e.drag(m[0] + m[2] // 2, m[1] + 40, m[0] + m[2] // 2 + 50, m[1] + 90, steps=5)
    check(e2e.geometry(w) == m, "a maximised window does not move by its title bar")
    e2e.click(m[0] + m[2] - RESTORE_X, m[1] + BUTTON_Y)
    r = e2e.wait_geometry(w, lambda r: r[2:] == (W, H))
    check(r[2:] == (W, H), "the restore image gives back the size %dx%d (got %dx%d)"
          % (W, H, r[2], r[3]))
    check(not ({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
               & e2e.net_wm_state(w)), "restored, the window is no longer maximised")
    e2e.shape_matches_round_rect(w, "restored")
    x, y, W, H = e2e.geometry(w)


    e2e.click(x + W - CLOSE_X, y + BUTTON_Y)
    status = prog.wait(5.0)
    check(status == 0, "the close image ends the program with status 0 (got %r)" % (status,))


def body():
    target = TARGETS[sys.argv[1]]
    prog = e2e.start([e2e.binary(target["argv"][0])] + target["argv"][1:])
    w = e2e.find_window(target["title"], pid=prog.pid)
    require(w is not None, "the window \"%s\" is mapped" % target["title"])
    g = e2e.wait_geometry(w, lambda g: g[2:] == (446, 434))
    check(g[2:] == (446, 434), "the window starts 446x434 px (got %dx%d)" % g[2:])
    e2e.shape_matches_round_rect(w, "at start")
    app = e2e.find_app(prog.pid)
    check(app is not None and e2e.find_accessible(app, name=target["caption"], role="label")
          is not None, "the title bar reads \"%s\"" % target["caption"])
    if sys.argv[2:] == ["maximise"]:
        maximise_and_restore(prog, w)
        return

    def moved(dx, dy, before):
        return lambda g: (g[0], g[1]) == (before[0] + dx, before[1] + dy)

    # Title bar: any point of the centre piece below the caption text.
    x, y, W, H = e2e.geometry(w)
    e2e.drag(x + W // 2, y + 40, x + W // 2 + 120, y + 40 + 60, steps=6)
    g = e2e.wait_geometry(w, moved(120, 60, (x, y)))
    check((g[0] - x, g[1] - y) == (120, 60),
          "a title-bar drag of (120, 60) moves the window by exactly that (moved %d, %d)"
          % (g[0] - x, g[1] - y))
    check(g[2:] == (W, H), "moving keeps the size")
    # Back up and to the left, by another exact distance, to leave room for the resizes.
    x, y = g[0], g[1]
    e2e.drag(x + W // 2, y + 40, 60 + W // 2, 50 + 40, steps=10)
    g = e2e.wait_geometry(w, moved(60 - x, 50 - y, (x, y)))
    check((g[0], g[1]) == (60, 50), "a title-bar drag of (%d, %d) moves the window to (60, 50)"
          " (at %d, %d)" % (60 - x, 50 - y, g[0], g[1]))
    # Quick drags: the pointer's steps come faster than the window manager confirms each move.
    x, y = g[0], g[1]
    e2e.drag(x + W // 2, y + 40, x + W // 2 + 150, y + 40 + 90, steps=30, pause=0)
    g = e2e.wait_geometry(w, moved(150, 90, (x, y)))
    check((g[0] - x, g[1] - y) == (150, 90),
          "a quick title-bar drag of (150, 90) moves the window by exactly that (moved %d, %d)"
          % (g[0] - x, g[1] - y))
    e2e.drag(x + 150 + 4, y + 90 + 200, x + 100 + 4, y + 90 + 200, steps=25, pause=0)
    g = e2e.wait_geometry(w, lambda g: g == (x + 100, y + 90, W + 50, H))
    check(g == (x + 100, y + 90, W + 50, H), "a quick drag of the left border 50 px outwards"
          " widens the window by that, its right edge staying (%r from %r)"
          % (g, (x + 150, y + 90, W, H)))
    e2e.drag(x + 150 + W - 4, y + 90 + 200, x + 100 + W - 4, y + 90 + 200, steps=25, pause=0)
    g = e2e.wait_geometry(w, lambda g: g == (x + 100, y + 90, W, H))
    check(g == (x + 100, y + 90, W, H), "a quick drag of the right border 50 px inwards gives the"
          " width back, its left edge staying (%r)" % (g,))
    e2e.drag(x + 100 + W // 2, y + 90 + 40, x + W // 2, y + 40, steps=30, pause=0)
    g = e2e.wait_geometry(w, moved(-100, -90, (x + 100, y + 90)))
    check((g[0], g[1]) == (x, y), "a quick title-bar drag back to (%d, %d) (at %d, %d)"
          % (x, y, g[0], g[1]))

    def resize(label, press, travel, expect):
        x, y, W, H = e2e.geometry(w)
        px, py = press(W, H)
        e2e.drag(x + px, y + py, x + px + travel[0], y + py + travel[1], steps=max(
            1, max(abs(travel[0]), abs(travel[1])) // STEP))
        want = expect(x, y, W, H)
        g = e2e.wait_geometry(w, lambda g: want(g))
        check(want(g), "%s: from %r to %r" % (label, (x, y, W, H), g))
        e2e.shape_matches_round_rect(w, label)
        return g

    # Half way down the side borders, which start below the 48 px title bar.
    right = lambda W, H: (W - 4, 48 + (H - 48) // 2)
    left = lambda W, H: (4, 48 + (H - 48) // 2)
    bottom = lambda W, H: (200, H - 5)
    resize("the right border 60 px outwards widens the window, its left edge staying", right,
           (60, 0), lambda x, y, W, H: lambda g: g == (x, y, W + 60, H))
    resize("the left border 40 px inwards narrows the window, its right edge staying", left,
           (40, 0), lambda x, y, W, H: lambda g: g == (x + 40, y, W - 40, H))
    resize("the bottom border 50 px down makes the window taller", bottom, (0, 50),
           lambda x, y, W, H: lambda g: g == (x, y, W, H + 50))
    g = resize("the bottom border dragged far up stops above the floor", bottom, (0, -500),
               lambda x, y, W, H: lambda g: (g[0], g[1], g[2]) == (x, y, W)
               and FLOOR_PX < g[3] <= FLOOR_PX + STEP + 1)
    check(g[3] > FLOOR_PX, "the height stays above 2000 twips (%d px)" % g[3])
    g = resize("the left border dragged far right stops above the floor, the right edge staying",
               left, (600, 0),
               lambda x, y, W, H: lambda g: g[0] + g[2] == x + W and g[1:2] == (y,)
               and g[3] == H and FLOOR_PX < g[2] <= FLOOR_PX + STEP + 1)
    check(g[2] > FLOOR_PX, "the width stays above 2000 twips (%d px)" % g[2])
    resize("the right border 300 px outwards again", right, (300, 0),
           lambda x, y, W, H: lambda g: g == (x, y, W + 300, H))
    g = resize("the bottom border 250 px down again", bottom, (0, 250),
               lambda x, y, W, H: lambda g: g == (x, y, W, H + 250))
    g = resize("the right border dragged far left stops above the floor, the left edge staying",
               right, (-400, 0),
               lambda x, y, W, H: lambda g: (g[0], g[1], g[3]) == (x, y, H)
               and FLOOR_PX < g[2] <= FLOOR_PX + STEP + 1)
    check(g[2] > FLOOR_PX, "the width stays above 2000 twips (%d px)" % g[2])
    g = resize("the right border 300 px outwards once more", right, (300, 0),
               lambda x, y, W, H: lambda g: g == (x, y, W + 300, H))

    x, y, W, H = g
    e2e.click(x + W - MINIMISE_X, y + BUTTON_Y)
    hidden = e2e.poll(lambda: not e2e.is_viewable(w), 5.0)
    check(hidden, "the minimise image hides the window")
    check("_NET_WM_STATE_HIDDEN" in e2e.net_wm_state(w),
          "the window manager holds it minimised")
    e2e.xdo("windowactivate", w.id)
    back = e2e.poll(lambda: e2e.is_viewable(w), 5.0)
    check(back, "activated again, the window is back on the screen")
    g = e2e.wait_geometry(w, lambda g: g == (x, y, W, H))
    check(g == (x, y, W, H), "where and as large as it was (%r, was %r)" % (g, (x, y, W, H)))
    e2e.shape_matches_round_rect(w, "brought back")

    e2e.click(x + W - CLOSE_X, y + BUTTON_Y)
    status = prog.wait(5.0)
    check(status == 0, "the close image ends the program with status 0 (got %r)" % (status,))


e2e.run_test(body)
