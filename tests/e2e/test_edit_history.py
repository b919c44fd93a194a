"""Undo and redo in the calculator's boxes with real keys, after a paste from another program
that the box cut at its line break (a spreadsheet's cell, two lines): Ctrl+Z takes the box back
to what was typed before the paste, a second Ctrl+Z takes back the typing (to what the box held
before it), and Ctrl+Shift+Z
brings each back again. After every step the boxes must read what the calculator's own session
replay says for the box's text."""

import time

import e2e
from ampelor import SETTLE, Window, parse_state, session
from e2e import check, require

# The box (by its command in the session replay), what is typed into it, what the clipboard
# holds and what the box takes of it.
CASES = [("current", "40", "10\n20", "10"),
         ("section", "16", "2.5\r\n", "2.5"),
         ("load", "5000", "\n", "")]


def expected(lines):
    """The four boxes after the session's lines, from the calculator's start."""
    return parse_state(session(lines)[-1])


def body():
    w = Window()
    lines = []   # what each step left in the box it was in, as the session replay's lines
    for key, typed, pasted, taken in CASES:
        owner = e2e.start([e2e.binary("fault_clipboard"), "--text", pasted], name="clipboard")
        require(e2e.poll(lambda: "ready" in owner.output(), 5.0),
                "another program holds %r on the clipboard" % pasted)
        before = w.text(key)
        w.type_into(key, typed)
        lines.append("%s %s" % (key, typed))
        e2e.key("ctrl+a")
        e2e.key("ctrl+v")
        steps = [("the paste of %r over %r" % (pasted, typed), taken),
                 ("Ctrl+Z", typed), ("Ctrl+Z again", before), ("Ctrl+Shift+Z", typed),
                 ("Ctrl+Shift+Z again", taken)]
        keys = [None, "ctrl+z", "ctrl+z", "ctrl+shift+z", "ctrl+shift+z"]
        for (what, text), k in zip(steps, keys):
            if k:
                e2e.key(k)
            lines.append("%s %s" % (key, text))
            want = expected(lines)
            time.sleep(SETTLE)
            ok = e2e.poll(lambda: w.texts() == want, 3.0)
            check(ok, "%s box, after %s: the boxes read %s (%s)" % (key, what, want, w.texts()))
        owner.stop()


e2e.run_test(body)
