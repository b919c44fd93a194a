"""A second copy started while the first runs asks "《Tesselo》已启动，是否要再次启动？" in a box
titled "Norvale"; answered No, it ends before showing its window, and only the first copy is
left running."""

import e2e
from ampelor import TITLE, Window
from e2e import check, require

PROMPT = "《Tesselo》已启动，是否要再次启动？"


def body():
    first = Window()
    second = e2e.start([e2e.binary("Ampelor")], name="Ampelor-second")
    prompt = e2e.find_window("Norvale", pid=second.pid, timeout=10.0)
    require(prompt is not None, "the second copy shows a box titled Norvale")
    app = e2e.find_app(second.pid)
    require(app is not None, "the second copy is on the accessibility bus")
    box = e2e.poll(lambda: (e2e.alerts(app) or [None])[0], 5.0)
    require(box is not None, "its box is a message box")
    check(PROMPT in e2e.alert_text(box), "it asks %r (shows %r)" % (PROMPT, e2e.alert_text(box)))
    buttons = [n for n in e2e.walk_accessible(box) if e2e._role(n) == "push button"]
    check(len(buttons) == 2, "it offers two buttons (%r)" % ([b.name for b in buttons],))
    no = [b for b in buttons if "No" in (b.name or "") or "否" in (b.name or "")]
    require(no, "one of them is No")
    x, y = e2e.extents(no[0])[:2]
    e2e.click(x, y)
    status = second.wait(5.0)
    check(status is not None, "answered No, the second copy ends")
    check(not e2e.client_windows(TITLE, pid=second.pid),
          "without ever showing its window")
    check(first.prog.alive(), "the first copy keeps running")
    check(len([w for w in e2e.client_windows(TITLE) if e2e.is_viewable(w)]) == 1,
          "one calculator window is left")


e2e.run_test(body)
