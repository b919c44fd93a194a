"""The calculator worked from the keyboard alone and followed by a screen reader: where the focus
starts, the Tab and Shift+Tab order (each option group one stop, at its chosen button), the option
groups chosen with the arrow keys, the section list opened and chosen from with keys, a section
typed while the list is open, the power factor typed and left with Tab, the too-large message
answered with keys, and what the accessibility tree says of each control. After every step the
boxes must read what the calculator's own session replay says for the same actions."""

import time

import e2e
from ampelor import CURRENT, LOAD, PF, SECTION, TEMP, TITLE, Window, parse_state, session
from e2e import check, require

TOO_LARGE = "不能选择太大电线"
# The group of each option button (and of the temperature box): the frame's caption, or the name
# the design gives a frame without one.
GROUPS = {"铜": "导线材料", "铝": "导线材料", "220V": "电源", "380V": "电源", "塑料绝缘": "绝缘材料",
          "橡皮绝缘": "绝缘材料", TEMP: "环境温度℃", "2根": "同管根数", "3根": "同管根数", "4根": "同管根数",
          "塑料穿管": "埋设方式", "铁管": "埋设方式", "空气中": "埋设方式"}
# One stop per option group, at the button chosen at start.
TAB_ORDER = [SECTION, CURRENT, LOAD, PF, "铝", "220V", "塑料绝缘", TEMP, "2根", "塑料穿管", SECTION]


def focus(app):
    """The control a screen reader is told has the focus: the name of a box or button, SECTION
    for the section box (a combo box, which the toolkit names by its text)."""
    pyatspi = e2e._pyatspi()
    found, in_list = [], []
    for n in e2e.walk_accessible(app):
        try:
            st = n.getState()
            role = n.getRoleName()
        except Exception:  # noqa: BLE001 - a node may go while we look
            continue
        # A closed list keeps its item's focus flag; only what shows counts.
        if not (st.contains(pyatspi.STATE_FOCUSED) and st.contains(pyatspi.STATE_SHOWING)):
            continue
        if role == "combo box":
            return SECTION
        if role in ("text", "radio button", "push button"):
            found.append(n.name)
        elif role in ("list", "list item"):
            # The items of the closed list still say they have the focus: the list counts only
            # while nothing else has it.
            in_list.append("the section list")
    return (found or in_list or [None])[0]


def wait_focus(app, want, timeout=3.0):
    return e2e.poll(lambda: focus(app) == want and want, timeout) or focus(app)


class Listener:
    """The accessibility events of one kind from now on, as (source name, detail text)."""

    def __init__(self, kind):
        self.kind = kind
        self.events = []
        self._cb = self._heard
        e2e._pyatspi().Registry.registerEventListener(self._cb, kind)

    def _heard(self, ev):
        try:
            self.events.append((ev.source.name, str(ev.any_data)))
        except Exception:  # noqa: BLE001 - the source may be gone
            pass

    def stop(self, settle=0.5):
        from gi.repository import GLib
        ctx = GLib.MainContext.default()
        deadline = time.monotonic() + settle
        while time.monotonic() < deadline:
            while ctx.iteration(False):
                pass
            time.sleep(0.02)
        e2e._pyatspi().Registry.deregisterEventListener(self._cb, self.kind)
        return self.events


class Replay:
    """The actions so far as a session of the calculator's own command, and what it says the
    boxes hold after the last of them."""

    def __init__(self):
        self.lines = []

    def add(self, *lines):
        self.lines.extend(lines)

    def state(self):
        return parse_state(session(self.lines)[-1])


def expect_boxes(w, replay, label):
    want = replay.state()
    wanted = {k: want[k] for k in ("Combo1", "TextA", "TextW", "TextTM")}
    got = e2e.poll(lambda: w.texts() == wanted and w.texts(), 5.0) or w.texts()
    check(got == wanted, "%s: the boxes read as the replay says: %r (window %r)" % (label, wanted, got))
    return want


def body():
    w = Window()
    app = w.app
    replay = Replay()
    pyatspi = e2e._pyatspi()

    # What a screen reader meets first: the window by its title, the focus in the section box.
    frame = e2e.poll(lambda: next((app.getChildAtIndex(i) for i in range(app.childCount)
                                   if app.getChildAtIndex(i).name == TITLE), None), 3.0)
    require(frame is not None, "the window is on the accessibility bus by its title %r" % TITLE)
    check(frame.getRoleName() == "frame",
          "the window is announced as a window (role %r)" % frame.getRoleName())
    check(e2e.poll(lambda: e2e.active_window_name() == TITLE, 3.0),
          "the window is active at start (active: %r)" % e2e.active_window_name())
    check(wait_focus(app, SECTION) == SECTION,
          "the focus starts in the section box (is on %r)" % focus(app))
    combo = e2e.find_accessible(app, role="combo box")
    labels = []
    for rel in combo.getRelationSet():
        if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [rel.getTarget(i).name for i in range(rel.getNTargets())]
    check(labels == ["电线截面(mm2):"],
          "the section box, named by its text %r, is labelled by its label (%r)" % (combo.name, labels))
    temp = w.nodes["temp"]
    check(temp.getState().contains(pyatspi.STATE_READ_ONLY), "the temperature box is read-only")
    # Each option button, and the temperature box, sits in a group named by its frame: a screen
    # reader says which group the focus entered ("埋设方式", then "塑料穿管"), and passes over a
    # filler of no kind without a word.
    for caption, group in GROUPS.items():
        node = w._option(caption) if caption != TEMP else temp
        parent = node.parent if node is not None else None
        got = (e2e._role(parent), parent.name) if parent is not None else None
        check(got == ("panel", group),
              "%r is in the group %r (in %r)" % (caption, group, got))

    # Tab through the whole window and back with Shift+Tab.
    for keyname, order in (("Tab", TAB_ORDER), ("shift+Tab", TAB_ORDER[::-1])):
        for was, want in zip(order, order[1:]):
            e2e.key(keyname)
            got = wait_focus(app, want)
            check(got == want, "%s from %r reaches %r (reached %r)" % (keyname, was, want, got))

    # The option groups with the arrow keys: the focus stays in the group and the choice follows it.
    e2e.key("shift+Tab")
    require(wait_focus(app, "塑料穿管") == "塑料穿管", "Shift+Tab from the section box reaches the laying group")
    for keyname, want, line in (("Right", "铁管", "laying iron"), ("Right", "空气中", "laying air"),
                                ("Right", "塑料穿管", "laying plastic"), ("Left", "空气中", "laying air")):
        e2e.key(keyname)
        replay.add(line)
        got = wait_focus(app, want)
        check(got == want and e2e.poll(lambda: w.checked(want), 2.0),
              "%s in the laying group focuses and chooses %r (focus on %r)" % (keyname, want, got))
    check(w.checked("2根") and not w.checked("塑料穿管"), "in air, chosen by key, also chose 2 wires")
    e2e.key("shift+Tab")
    check(wait_focus(app, "2根") == "2根", "Shift+Tab then enters the wires group at 2 wires")
    e2e.key("Up")
    replay.add("wires 4")
    check(wait_focus(app, "4根") == "4根" and e2e.poll(lambda: w.checked("4根"), 2.0),
          "Up on the first wires button goes round to 4 wires and chooses it")
    e2e.key("Tab")
    check(wait_focus(app, "空气中") == "空气中", "Tab enters the laying group at its new choice")

    # The section box from the keyboard: a typed section, the list opened and chosen from, the
    # list closed with Escape, and the next item with the Down key.
    e2e.key("Tab")
    require(wait_focus(app, SECTION) == SECTION, "Tab from the laying group reaches the section box")
    # What the program writes into the boxes reaches a screen reader as text changes.
    heard = Listener("object:text-changed:insert")
    e2e.key("ctrl+a")
    e2e.type_text("25")
    replay.add("section 2", "section 25")
    state = expect_boxes(w, replay, "section 25 typed")
    inserted = heard.stop()
    for name, key in ((CURRENT, "TextA"), (LOAD, "TextW")):
        check((name, state[key]) in inserted,
              "the reader is told that %r now holds %r (told %r)" % (name, state[key], inserted))
    e2e.key("alt+Down")
    check(e2e.poll(lambda: focus(app) not in (None, SECTION), 2.0),
          "Alt+Down opens the section list and gives it the focus (focus on %r)" % focus(app))
    e2e.key("Down", "Down", "Return")
    replay.add("pick 50")
    state = expect_boxes(w, replay, "Down, Down, Enter in the open list")
    check(state["Combo1"] == "50", "the list's choice is 50 (%r)" % state["Combo1"])
    check(wait_focus(app, SECTION) == SECTION, "after the choice the focus is back in the section box")
    e2e.key("alt+Down")
    e2e.poll(lambda: focus(app) != SECTION, 2.0)
    e2e.key("Down", "Escape")
    expect_boxes(w, replay, "Escape in the open list chooses nothing")
    check(wait_focus(app, SECTION) == SECTION, "after Escape the focus is back in the section box")
    e2e.key("Down")
    replay.add("pick 70")
    expect_boxes(w, replay, "Down on the closed section box")
    # Typed with the list open, a section goes into the box in place of its text, as a person sees
    # it typed; the list closes, and Enter then chooses no item of the list.
    e2e.key("alt+Down")
    require(e2e.poll(lambda: focus(app) not in (None, SECTION), 2.0), "Alt+Down opens the section list again")
    e2e.type_text("2.7")
    replay.add("section 2", "section 2.", "section 2.7")
    expect_boxes(w, replay, "2.7 typed with the list open")
    e2e.key("Return")
    expect_boxes(w, replay, "Enter after 2.7 typed with the list open")
    check(wait_focus(app, SECTION) == SECTION,
          "after typing with the list open the focus is in the section box (%r)" % focus(app))

    # The power factor, typed and left with Tab.
    for want in (CURRENT, LOAD, PF):
        e2e.key("Tab")
        got = wait_focus(app, want)
        require(got == want, "Tab from the section box on reaches %r (reached %r)" % (want, got))
    e2e.key("ctrl+a")
    e2e.type_text("1.2")
    e2e.key("Tab")
    replay.add("pf 1.2")
    check(e2e.poll(lambda: w.text("pf") == "1", 3.0), "the power factor 1.2 left by Tab reads 1 (%r)" % w.text("pf"))
    check(wait_focus(app, "铝") == "铝", "Tab from the power factor enters the conductor group at aluminium")

    # The too-large message, answered with keys: the focus is on its button, Tab keeps it there,
    # Return and Escape close it, and the focus is back in the section box for the next key.
    for want in (PF, LOAD, CURRENT, SECTION):
        e2e.key("shift+Tab")
        got = wait_focus(app, want)
        require(got == want, "Shift+Tab back to the section box reaches %r (reached %r)" % (want, got))
    e2e.key("ctrl+a")
    # The whole "70" selected is replaced by "200"; then a "0" more makes "2000".
    for answer, typed, shown in (("Return", "200", ("2", "20", "200")), ("Escape", "0", ("2000",))):
        e2e.type_text(typed)
        replay.add(*["section " + t for t in shown])
        box = w.alert()
        require(box is not None, "section %s: the message box is shown" % shown[-1])
        check(TOO_LARGE in e2e.alert_text(box), "the message box says %r" % TOO_LARGE)
        check(e2e.poll(lambda: focus(box) == "OK", 3.0), "its OK button has the focus (%r)" % focus(box))
        e2e.key("Tab")
        check(e2e.poll(lambda: focus(box) == "OK", 1.0) and e2e.alerts(app),
              "Tab keeps the focus on OK and the box open (%r)" % focus(box))
        e2e.key(answer)
        check(e2e.poll(lambda: not e2e.alerts(app), 3.0), "%s closes the message box" % answer)
        check(e2e.poll(lambda: e2e.active_window_name() == TITLE, 3.0),
              "after %s the calculator window is active again" % answer)
        check(wait_focus(app, SECTION) == SECTION,
              "after %s the focus is back in the section box (%r)" % (answer, focus(app)))
        expect_boxes(w, replay, "section %s answered by %s" % (shown[-1], answer))

    # Minimised, the window keeps its name, to a screen reader and as the icon name a task switcher
    # shows; Alt+Tab brings it back with the focus where it was.
    wid = e2e.xdo("getactivewindow")
    e2e.xdo("windowminimize", "--sync", wid)
    require(e2e.poll(lambda: not e2e.is_viewable(w.win), 3.0), "the window is minimised")
    names = lambda: [app.getChildAtIndex(i).name for i in range(app.childCount)
                     if e2e._role(app.getChildAtIndex(i)) == "frame"]
    check(e2e.poll(lambda: names() == [TITLE], 2.0),
          "minimised, the window is still called %r on the accessibility bus (%r)" % (TITLE, names()))
    icon_name = e2e.window_icon_name(w.win)
    check(icon_name == TITLE, "minimised, its icon name is %r (%r)" % (TITLE, icon_name))
    e2e.key("alt+Tab")
    check(e2e.poll(lambda: e2e.is_viewable(w.win) and e2e.active_window_name() == TITLE, 3.0),
          "Alt+Tab brings the minimised window back, active")
    check(wait_focus(app, SECTION) == SECTION,
          "restored, the focus is in the section box again (%r)" % focus(app))
    check(e2e.poll(lambda: names() == [TITLE], 2.0), "restored, it is called %r (%r)" % (TITLE, names()))

    # The second-copy prompt from the keyboard: Yes has the focus, Tab reaches No and Return
    # answers the button with the focus; Return on Yes starts the copy with the focus in its
    # section box.
    def prompt_of(prog):
        other = e2e.find_app(prog.pid)
        require(other is not None, "the second copy is on the accessibility bus")
        box = e2e.poll(lambda: (e2e.alerts(other) or [None])[0], 8.0)
        require(box is not None, "the second copy asks in a message box")
        return other, box

    def said(box, words):
        return e2e.poll(lambda: any(wd in (focus(box) or "") for wd in words), 3.0)

    second = e2e.start([e2e.binary("Ampelor")], name="Ampelor-second")
    _, box = prompt_of(second)
    check(said(box, ("Yes", "是")), "the prompt's Yes has the focus (%r)" % focus(box))
    e2e.key("Tab")
    check(said(box, ("No", "否")), "Tab moves the focus to No (%r)" % focus(box))
    e2e.key("Return")
    check(second.wait(5.0) is not None, "Return on No ends the second copy")
    check(w.prog.alive(), "the first copy keeps running")
    # The window that was active before the question is active again, with the focus where it
    # was: the window manager would leave the focus nowhere (the window is kept off the taskbar,
    # so neither its fallback nor Alt+Tab picks it), and the next key would reach nothing.
    check(e2e.poll(lambda: e2e.active_window_name() == TITLE and focus(app) == SECTION, 5.0),
          "after No the first copy's window is active again with the focus in its section box "
          "(active: %r, focus on %r)" % (e2e.active_window_name(), focus(app)))
    e2e.key("ctrl+a")
    e2e.type_text("6")
    replay.add("section 6")
    expect_boxes(w, replay, "a section typed after the second copy's No")

    third = e2e.start([e2e.binary("Ampelor")], name="Ampelor-third")
    other, box = prompt_of(third)
    check(said(box, ("Yes", "是")), "the prompt's Yes has the focus again (%r)" % focus(box))
    e2e.key("Return")
    check(e2e.find_window(TITLE, pid=third.pid, timeout=8.0) is not None, "Return on Yes starts the copy")
    check(e2e.poll(lambda: e2e.active_window_name() == TITLE and focus(other) == SECTION, 5.0),
          "its window is active with the focus in its section box (focus on %r)" % focus(other))


e2e.run_test(body)
