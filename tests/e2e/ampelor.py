"""The calculator window as a person meets it: its boxes found by the names a screen reader
speaks, filled by clicks and typing, its option buttons clicked, its list opened and chosen from,
its message box read and answered. Shared by the calculator's end-to-end checks."""

import subprocess
import time

import e2e
from e2e import check, require

SECTION, CURRENT, LOAD, PF, TEMP = ("电线截面(mm2)", "安全电流(A)", "长期负荷(瓦)", "功率因数取",
                                   "环境温度℃")
BOXES = {"section": SECTION, "current": CURRENT, "load": LOAD, "pf": PF}
TITLE = "Ductavo"
SETTLE = 0.15  # seconds for the window to take one typed character before the next check


class Window:
    def __init__(self, extra_env=None):
        env = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
        env.update(extra_env or {})
        self.prog = e2e.start([e2e.binary("Ampelor")], env=env, name="Ampelor")
        self.win = e2e.find_window(TITLE, pid=self.prog.pid)
        require(self.win is not None, "the calculator window \"%s\" is mapped" % TITLE)
        self.app = e2e.find_app(self.prog.pid)
        require(self.app is not None, "the calculator is on the accessibility bus")
        self.nodes = {}
        self.options = {}
        for key, name in list(BOXES.items()) + [("temp", TEMP)]:
            node = self._text_node(name)
            require(node is not None, "the box \"%s\" is found by its accessible name" % name)
            self.nodes[key] = node

    def _text_node(self, name):
        """The node whose text a screen reader reads for the box with this name: the box itself,
        or the editable text inside a combo box."""
        node = e2e.find_accessible(self.app, name=name, timeout=1.0)
        if node is None and name == SECTION:
            # The toolkit names a combo box by its current text, whatever name it was given:
            # the section box is the window's one combo box.
            node = e2e.find_accessible(self.app, role="combo box")
        if node is None:
            return None
        for n in e2e.walk_accessible(node):
            try:
                if e2e._role(n) not in ("text", "entry", "editbar"):
                    continue
                n.queryText()
                return n
            except Exception:  # noqa: BLE001
                continue
        return None

    def text(self, key):
        return e2e.text_of(self.nodes[key])

    def texts(self):
        return {"Combo1": self.text("section"), "TextA": self.text("current"),
                "TextW": self.text("load"), "TextTM": self.text("temp")}

    def centre(self, key):
        return e2e.extents(self.nodes[key])[:2]

    def type_into(self, key, text, leave=False):
        """Clicks into the box, selects its whole text and types the new one, key by key, the way
        a person replaces what a box holds."""
        x, y = self.centre(key)
        e2e.click(x, y)
        e2e.key("ctrl+a")
        if text:
            e2e.type_text(text)
        else:
            e2e.key("BackSpace")
        if leave:
            e2e.key("Tab")
        time.sleep(SETTLE)

    def option(self, caption):
        node = self._option(caption)
        require(node is not None, "the option \"%s\" is found" % caption)
        _, cy, _, _, left, _ = e2e.extents(node)
        e2e.click(left + 6, cy)  # on its indicator: the rest of the widget takes no clicks
        time.sleep(SETTLE)
        return node

    def _option(self, caption):
        if caption not in self.options:
            for n in e2e.walk_accessible(self.app):
                if e2e._role(n) in ("radio button", "check box") and n.name == caption:
                    self.options[caption] = n
                    break
        return self.options.get(caption)

    def checked(self, caption):
        node = self._option(caption)
        return node is not None and node.getState().contains(e2e._pyatspi().STATE_CHECKED)

    def pick(self, item):
        """Opens the section box's list with its arrow and chooses the item with the mouse
        (the keyboard when the list would have to scroll)."""
        combo = e2e.find_accessible(self.app, role="combo box")
        require(combo is not None, "the section box is a combo box")
        _, cy, _, _, left, _ = e2e.extents(combo)
        width = e2e.extents(combo)[2]
        e2e.click(left + width - 6, cy)
        entry = e2e.poll(lambda: self._list_item(item), 3.0)
        require(entry is not None, "the list shows the item \"%s\"" % item)
        ix, iy, iw, ih, _, _ = e2e.extents(entry)
        if iw > 0 and ih > 0 and self._inside_popup(ix, iy):
            e2e.click(ix, iy)
        else:
            e2e.key("End" if item == "150" else "Home")
            e2e.key("Return")
        time.sleep(SETTLE)

    def _list_item(self, item):
        for n in e2e.walk_accessible(self.app):
            if e2e._role(n) == "list item" and n.name == item:
                return n
        return None

    def _inside_popup(self, x, y):
        for n in e2e.walk_accessible(self.app):
            if e2e._role(n) == "list":
                _, _, w, h, lx, ly = e2e.extents(n)
                if lx <= x < lx + w and ly <= y < ly + h:
                    return True
        return False

    def alert(self, timeout=8.0):
        return e2e.poll(lambda: (e2e.alerts(self.app) or [None])[0], timeout, 0.1)

    def answer(self, button_words=("OK",)):
        """Answers the message box by clicking the button whose name holds one of the words."""
        box = self.alert()
        require(box is not None, "a message box is shown")
        for n in e2e.walk_accessible(box):
            if e2e._role(n) == "push button" and any(w in (n.name or "") for w in button_words):
                x, y = e2e.extents(n)[:2]
                e2e.click(x, y)
                break
        else:
            e2e.key("Return")
        gone = e2e.poll(lambda: not e2e.alerts(self.app), 3.0)
        check(gone, "the message box closes when answered")


def session(lines):
    """What the calculator's own command says the boxes hold after each line of a session."""
    res = subprocess.run([e2e.binary("ampacity"), "--session"], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, timeout=30)
    require(res.returncode == 0, "ampacity --session ran (%s)" % res.stderr.strip())
    return res.stdout.splitlines()


def parse_state(line):
    out = {}
    for field in line.split("\t"):
        k, _, v = field.partition("=")
        out[k] = v
    return out
