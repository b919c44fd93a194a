"""The thermometer as a person uses it: the red bar dragged with the left button to 40 degrees
shows "40" in the temperature box and a taller bar on the screen; the next conversion writes "25"
back and the bar returns to the 25-degree mark, with the same results as before the drag. A drag
with the right button changes nothing."""

import time

import e2e
from ampelor import Window
from e2e import check

RED = (192, 0, 0)
BAR_X = 61            # a column inside the bar (810..1035 twips = 54..69 px)
TOP_25 = 182          # 5400 - 2668.22 twips = 182.1 px
TOP_40 = 138          # a drag to y = 138 px (2070 twips) gives floor(86.4286 - 46.575 + 0.5) = 40


def bar_top(x0, y0):
    """The highest row of the bar's red in its column, read from the screen."""
    for yy in range(100, 362):
        if e2e.pixel(x0 + BAR_X, y0 + yy) == RED and e2e.pixel(x0 + BAR_X, y0 + yy + 2) == RED:
            return yy
    return None


def body():
    w = Window()
    x0, y0, _, _ = e2e.geometry(w.win)
    w.type_into("section", "16")
    # The section box reads "16" once both keys are in, and its conversion has then written the
    # other boxes: before that they may hold the results for "1".
    before = e2e.poll(lambda: w.text("section") == "16" and w.text("current") and w.texts(), 6.0)
    e2e.require(before, "the section box reads 16 and the current box is written (%r)" % (w.texts(),))
    top = e2e.poll(lambda: bar_top(x0, y0) if abs((bar_top(x0, y0) or 0) - TOP_25) <= 1
                   else None, 6.0)
    check(top is not None, "at 25 degrees the bar's top is at %d px (found %r)"
          % (TOP_25, bar_top(x0, y0)))

    # Press on the thermometer picture, left of the bar, and drag up to the 40-degree place.
    e2e.drag(x0 + 30, y0 + 300, x0 + 30, y0 + TOP_40, steps=8)
    check(e2e.poll(lambda: w.text("temp") == "40", 6.0),
          "dragged to 40 degrees, the box reads 40 (got %r)" % (w.text("temp"),))
    top = e2e.poll(lambda: abs((bar_top(x0, y0) or 0) - TOP_40) <= 1, 6.0)
    check(top, "the bar's top follows the pointer to %d px (found %r)"
          % (TOP_40, bar_top(x0, y0)))

    # The right button drags nothing.
    e2e.drag(x0 + 30, y0 + 300, x0 + 30, y0 + 250, steps=4, button=3)
    time.sleep(0.3)
    check(w.text("temp") == "40", "a right-button drag leaves the box at 40")
    check(abs((bar_top(x0, y0) or 0) - TOP_40) <= 1, "and the bar where it was")

    w.type_into("section", "16")
    w.type_into("current", before["TextA"])
    check(e2e.poll(lambda: w.text("temp") == "25", 6.0),
          "the next conversion writes 25 back (got %r)" % (w.text("temp"),))
    top = e2e.poll(lambda: abs((bar_top(x0, y0) or 0) - TOP_25) <= 1, 6.0)
    check(top, "and the bar returns to the 25-degree mark (found %r)" % (bar_top(x0, y0),))
    after = w.texts()
    check(after == before, "the results are those before the drag (%r, before %r)"
          % (after, before))
    e2e.screenshot(e2e.WORK + "/thermometer.png")


e2e.run_test(body)
