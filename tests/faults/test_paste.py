"""A 1 MB text pasted into a box of the calculator: the window neither crashes nor hangs, reads
the pasted digits as the huge number they are, caps it as for any current above the largest
section, and goes on answering typing afterwards."""

import time

import e2e
from ampelor import Window
from e2e import check, require

MEGABYTE = 1 << 20


def paste_into(w, key):
    x, y = w.centre(key)
    e2e.click(x, y)
    e2e.key("ctrl+a")
    e2e.key("ctrl+v")


def body():
    owner = e2e.start([e2e.binary("fault_clipboard"), str(MEGABYTE), "9"], name="clipboard")
    require(e2e.poll(lambda: "ready" in owner.output(), 5.0), "the clipboard holds 1 MB of 9s")
    w = Window()
    t0 = time.monotonic()
    paste_into(w, "current")
    capped = e2e.poll(lambda: w.text("current") == "265", 20.0)
    took = time.monotonic() - t0
    check(capped, "the current box is capped to 265 (reads %r...)" % (w.text("current")[:20],))
    check(w.prog.alive(), "the window is still running after the paste (%.1f s)" % took)
    check(w.text("section") == "150" and w.text("load") == "49555",
          "the section is 150 and the load 49555 (%r, %r)" % (w.text("section"), w.text("load")))

    owner.stop()
    letters = e2e.start([e2e.binary("fault_clipboard"), str(MEGABYTE), "x"], name="clipboard2")
    require(e2e.poll(lambda: "ready" in letters.output(), 5.0), "the clipboard holds 1 MB of x")
    paste_into(w, "section")
    check(e2e.poll(lambda: w.text("current") == "0", 20.0),
          "a section of letters reads 0 and gives current 0 (%r)" % (w.text("current"),))
    check(w.prog.alive(), "the window is still running")

    w.type_into("section", "10")
    check(e2e.poll(lambda: w.text("current") == "48", 5.0),
          "typing afterwards works as before: section 10 gives 48 (%r)" % (w.text("current"),))


e2e.run_test(body)
