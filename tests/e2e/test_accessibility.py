"""The calculator as a screen reader meets it over the accessibility bus: every box is labelled by
the label beside it (and that label stands for it), a point on a box finds the box and not the
skin control that covers the whole window, and the read-only temperature box stays as it is when
a reader or an on-screen keyboard writes into it through the editable-text interface, with the
thermometer's bar where it was."""

import time

import e2e
from ampelor import CURRENT, LOAD, PF, SECTION, TEMP, Window
from e2e import check, require

# Each box, by the key the window helper knows it by, and the caption of the label beside it.
LABELS = {"section": "电线截面(mm2):", "current": "安全电流(A):", "load": "长期负荷(瓦):",
          "pf": "功率因数取："}
NAMES = {"section": SECTION, "current": CURRENT, "load": LOAD, "pf": PF, "temp": TEMP}
# A point inside the thermometer's bar at 40 °C and above it at 25 °C (window pixels at 96 dpi).
BAR_PROBE = (61, 160)


def related(node, kind):
    pyatspi = e2e._pyatspi()
    out = []
    for rel in node.getRelationSet():
        if rel.getRelationType() == getattr(pyatspi, kind):
            out += [rel.getTarget(i) for i in range(rel.getNTargets())]
    return out


def body():
    w = Window()
    app = w.app
    pyatspi = e2e._pyatspi()

    # The labels: the section box is the combo box itself (its editable text is inside it).
    combo = e2e.find_accessible(app, role="combo box")
    require(combo is not None, "the section box is a combo box")
    for key, caption in LABELS.items():
        box = combo if key == "section" else w.nodes[key]
        labels = [n.name for n in related(box, "RELATION_LABELLED_BY")]
        check(labels == [caption], "the box %r is labelled by %r (by %r)" % (NAMES[key], caption, labels))
        label = e2e.find_accessible(app, name=caption, role="label")
        require(label is not None, "the label %r is on the bus" % caption)
        targets = related(label, "RELATION_LABEL_FOR")
        check(len(targets) == 1 and targets[0] == box,
              "the label %r stands for that box (for %r)" % (caption, [t.name for t in targets]))
    check(related(w.nodes["temp"], "RELATION_LABELLED_BY") == [],
          "the temperature box, named by its frame, has no label of its own")

    # A point on a box finds that box: the skin control lies over the whole window, see-through.
    frame = w.win
    window = next(app.getChildAtIndex(i) for i in range(app.childCount)
                  if e2e._role(app.getChildAtIndex(i)) == "frame")
    component = window.queryComponent()
    for key, name in NAMES.items():
        x, y = w.centre(key)
        hit = component.getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
        # The section box is the combo box or the editable text inside it.
        wanted = [w.nodes[key]] + ([combo] if key == "section" else [])
        got = (e2e._role(hit), hit.name) if hit is not None else None
        check(hit is not None and any(hit == n for n in wanted),
              "the point at the middle of %r finds it (finds %r)" % (name, got))

    # The temperature box is read-only: a write through the editable-text interface is refused,
    # and the bar stays at 25 °C.
    gx, gy = e2e.geometry(frame)[:2]
    bar = lambda: e2e.pixel(gx + BAR_PROBE[0], gy + BAR_PROBE[1])
    before = bar()
    temp = w.nodes["temp"]
    editable = temp.queryEditableText()
    for what, write in (("its whole text replaced by 40", lambda: editable.setTextContents("40")),
                        ("a 1 put before its text", lambda: editable.insertText(0, "1", 1)),
                        ("its first character deleted", lambda: editable.deleteText(0, 1))):
        write()
        time.sleep(0.3)
        check(w.text("temp") == "25", "the temperature box, %s, still reads 25 (%r)" % (what, w.text("temp")))
        check(bar() == before, "the thermometer's bar has not moved (%r, was %r)" % (bar(), before))
    # Written from the program's own code, as every conversion writes it, it still follows.
    w.type_into("current", "100")
    check(e2e.poll(lambda: w.text("current") == "100" and w.text("temp") == "25", 3.0),
          "a conversion afterwards still works (%r)" % w.texts())


e2e.run_test(body)
