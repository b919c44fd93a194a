"""Several copies of the calculator at once, each answered with a click on No: however many ask,
and in whatever order they are answered, each ends with status 0 without ever showing its
window, the first copy keeps running with the only calculator window, and that window is active
again at the end, so the next key reaches it (the window is kept off the taskbar, so the window
manager gives the focus back to nothing of its own accord).

Two ways to start them: one after the other, each once the one before has asked (the later
question comes up over the earlier one, and the earlier is answered first); and all at once, the
first copy among them, where exactly one of them shows its window and every other one asks (and
not every one asks, leaving no calculator at all). The questions are answered with a click on No,
in the order the copies were started, each brought to the front first."""

import e2e
from ampelor import TITLE
from e2e import check, require

PROMPT_TITLE = "Norvale"
COPIES = 4   # besides the first


def viewable_names(prog):
    return [e2e.window_name(w) for w in e2e.client_windows(pid=prog.pid) if e2e.is_viewable(w)]


def click_no(prog, what):
    """Brings the copy's question to the front, as a click on it in a task list would (the
    questions come up at one place, the latest on top), and clicks its No."""
    prompt = e2e.find_window(PROMPT_TITLE, pid=prog.pid)
    require(prompt is not None, "%s shows its question" % what)
    e2e.xdo("windowactivate", "--sync", prompt.id)
    require(e2e.poll(lambda: e2e.xdo("getactivewindow") == str(prompt.id), 3.0),
            "%s: its question comes to the front" % what)
    app = e2e.find_app(prog.pid)
    require(app is not None, "%s is on the accessibility bus" % what)
    box = e2e.poll(lambda: (e2e.alerts(app) or [None])[0], 8.0)
    require(box is not None, "%s asks in a message box" % what)
    no = [n for n in e2e.walk_accessible(box) if e2e._role(n) == "push button"
          and ("No" in (n.name or "") or "否" in (n.name or ""))]
    require(no, "%s offers No" % what)
    x, y = e2e.extents(no[0])[:2]
    e2e.click(x, y)


def one_after_the_other():
    first = e2e.start([e2e.binary("Ampelor")], name="Ampelor-first")
    require(e2e.find_window(TITLE, pid=first.pid) is not None, "the first copy shows its window")
    others = []
    for i in range(COPIES):
        p = e2e.start([e2e.binary("Ampelor")], name="Ampelor-copy%d" % i)
        require(e2e.find_window(PROMPT_TITLE, pid=p.pid) is not None,
                "copy %d started after it asks" % (i + 1))
        others.append(p)
    return first, others


def all_at_once():
    progs = [e2e.start([e2e.binary("Ampelor")], name="Ampelor-at-once%d" % i)
             for i in range(COPIES + 1)]
    shown = e2e.poll(lambda: all(viewable_names(p) for p in progs), 15.0)
    require(shown, "each copy started at once shows a window (%r)"
            % [viewable_names(p) for p in progs])
    windows = [p for p in progs if TITLE in viewable_names(p)]
    asking = [p for p in progs if PROMPT_TITLE in viewable_names(p)]
    require(len(windows) == 1 and len(asking) == COPIES,
            "exactly one copy shows the calculator and the other %d ask (%r)"
            % (COPIES, [viewable_names(p) for p in progs]))
    return windows[0], [p for p in progs if p is not windows[0]]


def case(name, start):
    first, others = start()
    # The questions in the order the copies were started (for those started one after the other,
    # the order they came up): the earliest is answered first.
    for i, p in enumerate(others):
        click_no(p, "%s: copy %d" % (name, i + 1))
        status = p.wait(5.0)
        check(status == 0, "%s: copy %d ends with status 0 when answered No (got %r)"
              % (name, i + 1, status))
        check(not e2e.client_windows(TITLE, pid=p.pid),
              "%s: copy %d never showed its window" % (name, i + 1))
    check(first.alive(), "%s: the first copy keeps running" % name)
    check(len([w for w in e2e.client_windows(TITLE) if e2e.is_viewable(w)]) == 1,
          "%s: one calculator window is left" % name)
    check(e2e.poll(lambda: e2e.active_window_name() == TITLE, 5.0),
          "%s: once every question is answered, the calculator window is active again "
          "(active: %r)" % (name, e2e.active_window_name()))
    first.stop()
    check(first.wait(5.0) is not None, "%s: the first copy ends" % name)
    e2e.stop_all()


def body():
    # Started all at once, more than once: each time exactly one of them shows its window.
    for round in range(1, 4):
        case("all at once, round %d" % round, all_at_once)
    case("one after the other", one_after_the_other)


e2e.run_test(body)
