"""The window dragged by its title bar past the screen's top-left corner, under a window manager
that keeps it on the screen (metacity): it stops at the corner. Once the window manager has
answered, the thermometer still reads the temperature where the pointer is, and the next drag by
the title bar moves the window from where it is."""

import time

import e2e
from ampelor import Window
from e2e import check, require

ROW_40 = 138   # a drag to y = 138 px (2070 twips) gives floor(86.4286 - 46.575 + 0.5) = 40
ROW_19 = 200   # and to y = 200 px (3000 twips), floor(86.4286 - 67.5 + 0.5) = 19


def drag_bar(w, row):
    """Drags on the thermometer picture, left of the bar, to the row; returns the box's text."""
    x, y, _, _ = e2e.geometry(w.win)
    e2e.drag(x + 30, y + 300, x + 30, y + row, steps=6)
    time.sleep(0.2)
    return w.text("temp")


def body():
    w = Window()
    x0, y0, _, _ = e2e.geometry(w.win)
    require(x0 > 30 and y0 > 30, "the window starts away from the corner (at %d, %d)" % (x0, y0))
    e2e.drag(x0 + 200, y0 + 10, 200 - x0 // 2, 2, steps=12)   # past the corner by half its offset
    at = e2e.wait_geometry(w.win, lambda g: g[:2] == (0, 0), 5.0)
    require(at[:2] == (0, 0), "the window manager keeps the window at the corner (it is at %r)" % (at,))

    # The window manager says nothing more; the thermometer works where the window is.
    got = e2e.poll(lambda: drag_bar(w, ROW_40) == "40", 8.0, 0.3)
    check(got, "dragged to the 40-degree row at the corner, the box reads 40 (got %r)" % (w.text("temp"),))
    check(drag_bar(w, ROW_19) == "19", "and 19 at the 19-degree row (got %r)" % (w.text("temp"),))

    e2e.drag(200, 10, 300, 110, steps=10)
    moved = e2e.wait_geometry(w.win, lambda g: g[:2] == (100, 100), 5.0)
    check(moved[:2] == (100, 100), "a drag by the title bar of 100 px right and down puts the window "
          "at (100, 100) (it is at %r)" % (moved[:2],))


e2e.run_test(body)
