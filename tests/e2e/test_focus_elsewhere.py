"""A box left by a click into another program's window and then a click into another box of the
calculator: under a window manager whose activation reaches the program after the click (fluxbox),
the toolkit tells neither box of the move. The box left must still be left: the power factor typed
into its box counts for the next load, and a current typed later into a box that was left so is
still converted. The boxes must read what the calculator's own session replay says."""

import time

import e2e
from ampelor import SETTLE, TITLE, Window, parse_state, session
from e2e import check, require


def body():
    w = Window()
    # Another program's window, away from the calculator's, to click into.
    other = e2e.start([e2e.binary("e2e_probe_window")], name="probe")
    ow = e2e.find_window("E2EProbe", pid=other.pid)
    require(ow is not None, "the other program's window is mapped")
    cx, cy, cw, ch = e2e.geometry(w.win)
    sw, sh = e2e.screen_size()
    ox = cx + cw + 20 if cx + cw + 340 <= sw else max(0, cx - 320)
    e2e.xdo("windowmove", "--sync", ow.id, ox, max(0, min(cy, sh - 200)))
    og = e2e.wait_geometry(ow, lambda g: g[0] == ox, 3.0) or e2e.geometry(ow)
    require(og[0] + og[2] <= cx or og[0] >= cx + cw,
            "the other window %r is beside the calculator %r" % (og, (cx, cy, cw, ch)))

    def elsewhere_and_back(into):
        """A click into the other window, then one into the calculator's box `into`."""
        e2e.click(og[0] + 100, og[1] + 54)
        require(e2e.poll(lambda: e2e.active_window_name() == "E2EProbe", 3.0),
                "the other window is active after a click into it (active: %r)" % e2e.active_window_name())
        x, y = w.centre(into)
        e2e.click(x, y)
        require(e2e.poll(lambda: e2e.active_window_name() == TITLE, 3.0),
                "the calculator is active again after a click into its %s box" % into)
        e2e.key("ctrl+a")

    def expect(lines, label):
        want = parse_state(session(lines)[-1])
        wanted = {k: want[k] for k in ("Combo1", "TextA", "TextW")}
        got = e2e.poll(lambda: {k: v for k, v in w.texts().items() if k != "TextTM"} == wanted
                       and w.texts(), 5.0) or w.texts()
        check({k: got[k] for k in wanted} == wanted,
              "%s: the boxes read as the replay says: %r (window %r)" % (label, wanted, got))

    def typed(box, text):
        e2e.type_text(text)
        time.sleep(SETTLE)
        return ["%s %s" % (box, text[:i]) for i in range(1, len(text) + 1)]

    # The power factor typed and left for the other window; back by a click into the load box.
    lines = []
    w.type_into("pf", "0.5")
    lines.append("pf 0.5")
    elsewhere_and_back("load")
    lines += typed("load", "1000")
    expect(lines, "a load typed after the power factor 0.5 was left for another window")
    check(e2e.poll(lambda: w.text("pf") == "0.5", 2.0), "the power factor reads 0.5 (%r)" % w.text("pf"))

    # Out of range, the power factor left so is read back as 1, as when it is left by Tab.
    w.type_into("pf", "1.2")
    lines.append("pf 1.2")
    elsewhere_and_back("load")
    lines += typed("load", "2000")
    check(e2e.poll(lambda: w.text("pf") == "1", 3.0),
          "the power factor 1.2 left for another window reads 1 (%r)" % w.text("pf"))
    expect(lines, "a load typed after the power factor 1.2 was left for another window")

    # A current typed, then the other window, and back into the load box; a load typed there
    # writes the current box. A current typed into that box afterwards is converted again.
    w.type_into("current", "30")
    lines += ["current 3", "current 30"]
    elsewhere_and_back("load")
    lines += typed("load", "500")
    expect(lines, "a load typed after the current box was left for another window")
    w.type_into("current", "60")
    lines += ["current 6", "current 60"]
    expect(lines, "a current typed into the box left for another window")


e2e.run_test(body)
