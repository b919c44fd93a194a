"""The calculator as a person uses it: sections, currents and loads typed key by key, sections
chosen from the list, option buttons clicked, the power factor typed and left, and a section too
large for the list answered in its message box. After every step the boxes must read what the
worked examples say and, keystroke for keystroke, what the calculator's own session replay says
(the same behaviour bound to plain boxes)."""

import e2e
from ampelor import TITLE, Window, parse_state, session
from e2e import check

OPTIONS = {
    "铜": "material copper", "铝": "material aluminium",
    "塑料绝缘": "insulation plastic", "橡皮绝缘": "insulation rubber",
    "塑料穿管": "laying plastic", "铁管": "laying iron", "空气中": "laying air",
    "2根": "wires 2", "3根": "wires 3", "4根": "wires 4",
    "220V": "supply 220", "380V": "supply 380",
}

# (action, text, what the worked examples say the boxes then hold)
STEPS = [
    ("section", "10", {"TextA": "48", "TextW": "8976"}),
    ("section", "35", {"TextA": "98", "TextW": "18326"}),
    ("current", "100", {"Combo1": "36.1", "TextW": "18700"}),
    ("current", "300", {"TextA": "265", "Combo1": "150", "TextW": "49555"}),
    ("load", "3366", {"Combo1": "2.5", "TextA": "18"}),
    ("load", "60000", {"TextW": "49555", "Combo1": "150", "TextA": "265"}),
    ("load", "1000", {"Combo1": "0.7", "TextA": "5.3"}),
    ("pick", "150", {"TextA": "265", "TextW": "49555"}),
    ("pick", "10", {"TextA": "48", "TextW": "8976"}),
    ("option", "铜", None),
    ("section", "2.5", {"TextA": "24", "TextW": "4488"}),
    ("section", "1", {"TextA": "12.9", "TextW": "2412.3"}),
    ("current", "24", {"Combo1": "2.5"}),
    ("option", "铝", None),
    ("option", "铁管", None),
    ("section", "4", {"TextA": "31.3"}),
    ("section", "16", {"TextA": "74.9"}),
    ("section", "50", {"TextA": "133.4"}),
    ("current", "31.3", {"Combo1": "4.3"}),
    ("option", "塑料穿管", None),
    ("option", "3根", None),
    ("option", "空气中", None),
    ("section", "25", {"TextA": "114.8"}),
    ("option", "3根", None),
    ("section", "2.5", None),
    ("section", "25", {"TextA": "114.8"}),
    ("option", "塑料穿管", None),
    ("option", "橡皮绝缘", None),
    ("option", "4根", None),
    ("section", "2.5", {"TextA": "13.5", "TextW": "2524.5"}),
    ("current", "250", {"TextA": "198.2836", "Combo1": "150"}),
    ("option", "塑料绝缘", None),
    ("option", "2根", None),
    ("option", "铜", None),
    ("option", "380V", None),
    ("section", "6", {"TextA": "44.1", "TextW": "24671.1"}),
    ("option", "铝", None),
    ("load", "20000", {"Combo1": "6.5", "TextA": "35.8"}),
    ("option", "220V", None),
    ("pf", "1.2", {"Text1": "1"}),
    ("pf", "0.3", {"Text1": "0.5"}),
    ("pf", "abc", {"Text1": "0.5"}),
    ("pf", "1.5", {"Text1": "1"}),
    ("section", "2.5", {"TextA": "18", "TextW": "3960"}),
    ("section", "200", {"MsgBox": "不能选择太大电线"}),
]


def oracle_lines(steps):
    """The session that replays the steps keystroke by keystroke, and for each step the index of
    the output line that tells its final state."""
    lines, final = [], []
    produced = 0
    for action, text, _ in steps:
        if action in ("section", "current", "load"):
            prefixes = [text[:i] for i in range(1, len(text) + 1)] or [""]
            for p in prefixes:
                lines.append("%s %s" % (action, p))
            produced += len(prefixes)
            final.append(produced - 1)
        elif action == "pick":
            lines.append("pick " + text)
            produced += 1
            final.append(produced - 1)
        elif action == "pf":
            lines.append("pf " + text)
            produced += 1
            final.append(produced - 1)
        else:
            lines.append(OPTIONS[text])
            final.append(None)
    return lines, final


def box_button_focused(box):
    """Whether a button of the message box has the keyboard focus."""
    pyatspi = e2e._pyatspi()
    for n in e2e.walk_accessible(box):
        try:
            if e2e._role(n) == "push button" and n.getState().contains(pyatspi.STATE_FOCUSED):
                return True
        except Exception:  # noqa: BLE001 - the box may go while we look
            return False
    return False


def body():
    lines, final = oracle_lines(STEPS)
    out = session(lines)
    w = Window()
    check(w.texts() == {"Combo1": "2.5", "TextA": "", "TextW": "", "TextTM": "25"},
          "at start the boxes hold 2.5, nothing, nothing and 25 (%r)" % (w.texts(),))
    check(w.text("pf") == "0.85", "the power factor starts at 0.85")
    check(w.checked("铝") and w.checked("220V") and w.checked("塑料绝缘") and w.checked("2根")
          and w.checked("塑料穿管"), "the default options are selected")

    for (action, text, want), idx in zip(STEPS, final):
        label = "%s %r" % (action, text)
        if action == "option":
            w.option(text)
            check(w.checked(text), "%s: the option is selected" % label)
            if text == "空气中":
                check(w.checked("2根"), "choosing in air also selects 2 wires")
            continue
        expected = parse_state(out[idx])
        if action == "pf":
            w.type_into("pf", text, leave=True)
            got = e2e.poll(lambda: w.text("pf") == expected["Text1"] and w.text("pf"), 8.0)
            check(got == want["Text1"] == expected["Text1"],
                  "%s: the power factor box reads %r (window %r, replay %r)"
                  % (label, want["Text1"], w.text("pf"), expected["Text1"]))
            continue
        if action == "pick":
            w.pick(text)
        else:
            w.type_into(action, text)
        if "MsgBox" in expected:
            box = w.alert()
            check(box is not None and expected["MsgBox"] in e2e.alert_text(box),
                  "%s: the message box says %r" % (label, expected["MsgBox"]))
            # Its title names the program.
            title = box.name if box is not None else None
            check(title == "Ampelor", "%s: the message box's title is 'Ampelor' (%r)" % (label, title))
            if box is not None:
                w.answer()
        else:
            check(not e2e.alerts(w.app), "%s: no message box" % label)
        wanted = {k: expected[k] for k in ("Combo1", "TextA", "TextW", "TextTM")}
        got = e2e.poll(lambda: w.texts() == wanted and w.texts(), 8.0) or w.texts()
        check(got == wanted, "%s: the boxes read as the replay says: %r (window %r)"
              % (label, wanted, got))
        for key, value in (want or {}).items():
            if key != "MsgBox":
                check(got.get(key) == value, "%s: %s reads %r" % (label, key, value))

    # The message box, answered by a click above and by keys here, gives the window back: it is
    # active again and the next key goes on editing the section where the message came up.
    for answer in ("click", "Return", "Escape"):
        if answer != "click":
            e2e.type_text("0")
            box = w.alert()
            check(box is not None, "section 200 typed again: the message box is shown")
            if box is None:
                break
            # A key reaches the box once it has the keyboard, as a person sees by its focused
            # button; one pressed before that goes to the blocked window and is lost.
            check(e2e.poll(lambda: box_button_focused(box), 5.0),
                  "section 200 typed again: the message box's button has the focus")
            e2e.key(answer)
            check(e2e.poll(lambda: not e2e.alerts(w.app), 3.0), "%s closes the message box" % answer)
        check(e2e.poll(lambda: e2e.active_window_name() == TITLE, 3.0),
              "answered by %s, the calculator window is active again (active: %r)"
              % (answer, e2e.active_window_name()))
        e2e.key("BackSpace")
        got = e2e.poll(lambda: w.text("section") == "20" and w.texts(), 3.0) or w.texts()
        check(got.get("Combo1") == "20" and got.get("TextA") == "74",
              "answered by %s, BackSpace edits the section box: 20 gives 74 (%r)" % (answer, got))


e2e.run_test(body)
