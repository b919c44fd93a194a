"""What the end-to-end checks see and do: X windows and their shape, real input through xdotool,
texts through the accessibility bus, screenshots. Runs inside xsession.sh, under Debian's python3.

Also a small command line for the session script itself: `e2e.py tray-owned`.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, display as xdisplay
from Xlib.ext import shape as xshape

BIN = os.environ.get("E2E_BIN", "")
WORK = os.environ.get("E2E_WORK") or tempfile.gettempdir()


def _patience():
    """How many times longer than usual a wait may last: E2E_PATIENCE, for builds (such as the
    sanitizer one) whose programs start and answer several times slower. A wait still ends as
    soon as what it waits for holds, so only a failing check takes the longer time."""
    text = os.environ.get("E2E_PATIENCE") or "1"
    try:
        value = float(text)
    except ValueError:
        value = 0.0
    if not value >= 1.0:
        sys.exit("E2E_PATIENCE must be a number of at least 1, not %r" % text)
    return value


PATIENCE = _patience()

_failures = []


class CheckFailed(AssertionError):
    pass


_t0 = time.monotonic()


def log(*args):
    if os.environ.get("E2E_TRACE"):
        args = ("%7.2f" % (time.monotonic() - _t0),) + args
    print(*args, flush=True)


def check(cond, what):
    """A check that must hold; the test goes on so that one run reports every failing check."""
    if cond:
        log("ok   " + what)
    else:
        log("FAIL " + what)
        _failures.append(what)
    return cond


def require(cond, what):
    """A check the rest of the test depends on: stops the test when it fails."""
    if not check(cond, what):
        raise CheckFailed(what)


def finish():
    """Exit status for CTest: non-zero when any check failed."""
    if _failures:
        log("%d check(s) failed:" % len(_failures))
        for f in _failures:
            log("  - " + f)
        sys.exit(1)
    sys.exit(0)


def run_test(body):
    """Runs a test body; whatever it raises becomes a failed check, never a hang or a traceback
    that hides the checks before it."""
    try:
        body()
    except CheckFailed:
        pass
    except Exception as e:  # noqa: BLE001 - a test reports every error as a failure
        import traceback
        traceback.print_exc()
        _failures.append("unexpected error: %r" % (e,))
    finally:
        stop_all()
    finish()


def poll(fn, timeout=5.0, interval=0.03):
    """Calls fn until it returns something true; returns that, or the last value at timeout
    (which E2E_PATIENCE stretches)."""
    deadline = time.monotonic() + timeout * PATIENCE
    while True:
        v = fn()
        if v or time.monotonic() >= deadline:
            return v
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------
# Programs under test

_children = []


class Program:
    def __init__(self, argv, env=None, name=None):
        self.name = name or os.path.basename(argv[0])
        self.out_path = os.path.join(WORK, "%s-%d.out" % (self.name, len(_children)))
        self.out = open(self.out_path, "wb")
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=self.out,
                                     stderr=subprocess.STDOUT, env=full_env)
        _children.append(self)

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def wait(self, timeout=5.0):
        """Exit status, or None when it is still running after timeout (stretched as in poll)."""
        try:
            return self.proc.wait(timeout=timeout * PATIENCE)
        except subprocess.TimeoutExpired:
            return None

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def output(self):
        self.out.flush()
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
            if self.wait(2.0) is None:
                self.proc.kill()
                self.proc.wait()


def start(argv, env=None, name=None):
    return Program(argv, env, name)


def stop_all():
    for p in reversed(_children):
        p.stop()


def binary(name):
    return os.path.join(BIN, name)


# ---------------------------------------------------------------------------------------------
# X windows

_dpy = None


def dpy():
    global _dpy
    if _dpy is None:
        _dpy = xdisplay.Display()
    return _dpy


def root():
    return dpy().screen().root


def screen_size():
    s = dpy().screen()
    return s.width_in_pixels, s.height_in_pixels


def _atom(name):
    return dpy().intern_atom(name)


def _text_property(w, net_name, icccm_atom):
    """A window's text property: the UTF-8 one that window managers read first (`net_name`), or
    else the older one; None when it has neither."""
    try:
        v = w.get_full_property(_atom(net_name), _atom("UTF8_STRING"))
        if v is not None:
            return v.value.decode("utf-8", "replace")
        v = w.get_full_property(icccm_atom, X.AnyPropertyType)
        if v is not None:
            val = v.value
            return val.decode("latin-1") if isinstance(val, bytes) else str(val)
    except Exception:  # noqa: BLE001 - a window may vanish while we look
        return None
    return None


def window_name(w):
    return _text_property(w, "_NET_WM_NAME", Xatom.WM_NAME)


def window_icon_name(w):
    """The name a taskbar or task switcher shows for the window minimised."""
    return _text_property(w, "_NET_WM_ICON_NAME", Xatom.WM_ICON_NAME)


def window_pid(w):
    try:
        v = w.get_full_property(_atom("_NET_WM_PID"), Xatom.CARDINAL)
        return int(v.value[0]) if v is not None else None
    except Exception:  # noqa: BLE001
        return None


def _walk(w):
    try:
        children = w.query_tree().children
    except Exception:  # noqa: BLE001
        return
    for c in children:
        yield c
        yield from _walk(c)


def client_windows(name=None, pid=None):
    """Top-level client windows (those with WM_STATE or a name), matched by name and/or pid."""
    out = []
    for w in _walk(root()):
        n = window_name(w)
        if n is None:
            continue
        if name is not None and n != name:
            continue
        if pid is not None and window_pid(w) != pid:
            continue
        out.append(w)
    return out


def is_viewable(w):
    try:
        return w.get_attributes().map_state == X.IsViewable
    except Exception:  # noqa: BLE001
        return False


def find_window(name, pid=None, timeout=10.0, viewable=True):
    def look():
        for w in client_windows(name, pid):
            if not viewable or is_viewable(w):
                return w
        return None
    return poll(look, timeout)


def geometry(w):
    """(x, y, width, height) of the window on the screen, in pixels."""
    g = w.get_geometry()
    t = w.translate_coords(root(), 0, 0)
    return (-t.x, -t.y, g.width, g.height)


def wait_geometry(w, pred, timeout=5.0):
    """Polls the geometry until pred holds (the window manager confirms moves asynchronously)."""
    last = [None]

    def look():
        last[0] = geometry(w)
        return pred(last[0])
    poll(look, timeout)
    return last[0]


def settled(w, pred=lambda g: True, timeout=5.0):
    """The window's geometry once pred holds and the window manager has stopped changing it."""
    g = wait_geometry(w, pred, timeout)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.3)
        now = geometry(w)
        if now == g:
            break
        g = now
    return g


def work_area():
    """The area a maximised window fills: the screen less what docks reserve."""
    try:
        v = root().get_full_property(_atom("_NET_WORKAREA"), Xatom.CARDINAL)
        if v is not None and len(v.value) >= 4:
            return tuple(int(a) for a in v.value[:4])
    except Exception:  # noqa: BLE001
        pass
    return (0, 0) + screen_size()


def net_wm_state(w):
    try:
        v = w.get_full_property(_atom("_NET_WM_STATE"), Xatom.ATOM)
    except Exception:  # noqa: BLE001
        return set()
    if v is None:
        return set()
    return {dpy().get_atom_name(a) for a in v.value}


def shape_rects(w):
    """The window's bounding shape as (x, y, w, h) rectangles; None when it is not shaped."""
    ext = w.shape_query_extents()
    if not ext.bounding_shaped:
        return None
    r = w.shape_get_rectangles(xshape.SK.Bounding)
    return [(a.x, a.y, a.width, a.height) for a in r.rectangles]


def spans(rects):
    """Row -> sorted, merged list of [x0, x1) spans covered by the rectangles."""
    rows = {}
    for (x, y, w, h) in rects:
        for yy in range(y, y + h):
            rows.setdefault(yy, []).append((x, x + w))
    out = {}
    for yy, segs in rows.items():
        segs.sort()
        merged = []
        for a, b in segs:
            if merged and a <= merged[-1][1]:
                merged[-1][1] = max(merged[-1][1], b)
            else:
                merged.append([a, b])
        out[yy] = [tuple(s) for s in merged]
    return out


def round_rect_oracle(w, h):
    """Rectangles of CreateRoundRectRgn(0, 0, w, h, 15, 15), as the platform rasterises it."""
    res = subprocess.run([binary("e2e_region_rects"), str(w), str(h)], capture_output=True,
                         text=True, timeout=10)
    if res.returncode != 0:
        raise CheckFailed("region oracle failed: " + res.stderr.strip())
    rects = []
    for line in res.stdout.split("\n"):
        if line.strip():
            l, t, r, b = map(int, line.split())
            rects.append((l, t, r - l, b - t))
    return rects


def shape_matches_round_rect(w, label):
    g = geometry(w)
    rects = poll(lambda: shape_rects(w), 3.0)
    if not check(rects is not None, "%s: the window at %dx%d is shaped" % (label, g[2], g[3])):
        return False
    expected = spans(round_rect_oracle(g[2], g[3]))
    got = spans(rects)
    if got != expected:
        rows = sorted(set(got) | set(expected))
        diff = [(r, got.get(r), expected.get(r)) for r in rows if got.get(r) != expected.get(r)]
        log("     %d shape rows differ; first (row, shown, expected): %r" % (len(diff), diff[:4]))
    return check(got == expected,
                 "%s: the shape is the rounded rectangle of %dx%d" % (label, g[2], g[3]))


def pixel(x, y):
    img = root().get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
    data = img.data
    return (data[2], data[1], data[0])


def screenshot(path):
    subprocess.run(["/usr/bin/import", "-window", "root", path], check=False, timeout=20)


def tray_owned():
    sel = _atom("_NET_SYSTEM_TRAY_S%d" % dpy().get_default_screen())
    owner = dpy().get_selection_owner(sel)
    return owner != X.NONE and owner != 0


def tray_icon_windows():
    """The windows embedded in the notification area (XEmbed clients under trayer)."""
    out = []
    for top in _walk(root()):
        cls = None
        try:
            cls = top.get_wm_class()
        except Exception:  # noqa: BLE001
            pass
        if cls and "trayer" in [c.lower() for c in cls]:
            for c in _walk(top):
                if _has_xembed(c):
                    out.append(c)
    return out


def _has_xembed(w):
    try:
        return w.get_full_property(_atom("_XEMBED_INFO"), X.AnyPropertyType) is not None
    except Exception:  # noqa: BLE001
        return False


def tree_text():
    return subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                          timeout=10).stdout


# ---------------------------------------------------------------------------------------------
# Input: xdotool only

def xdo(*args):
    res = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True,
                         timeout=30)
    return res.stdout.strip()


def _move_args(x, y):
    """xdotool's --sync waits for the pointer to arrive, and waits long when it is already
    there: move with it only when the pointer has somewhere to go."""
    p = root().query_pointer()
    if (p.root_x, p.root_y) == (x, y):
        return []
    return ["mousemove", "--sync", x, y]


def click(x, y, button=1):
    xdo(*(_move_args(x, y) + ["click", button]))


def drag(x0, y0, x1, y1, steps=8, button=1, pause=0.02):
    """Presses at (x0, y0), moves in steps to (x1, y1) and releases there: exact travel. With
    pause=0 the steps follow each other as fast as a quick hand gives them, faster than a window
    manager confirms each move."""
    sw, sh = screen_size()
    if not (0 <= x0 < sw and 0 <= x1 < sw and 0 <= y0 < sh and 0 <= y1 < sh):
        # The pointer cannot leave the screen: xdotool would wait for it for ever.
        raise CheckFailed("a drag from (%d, %d) to (%d, %d) leaves the screen" % (x0, y0, x1, y1))
    args = _move_args(x0, y0) + ["mousedown", button]
    for i in range(1, steps + 1):
        args += ["mousemove", "--sync", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps]
        if pause:
            args += ["sleep", pause]
    args += ["mouseup", button]
    xdo(*args)


_spare_keys = {}   # character outside the keyboard map -> the spare keycode bound to it


def _bind_spare_key(ch):
    """Binds a character outside the keyboard map to a spare key of its own, once, for good.
    xdotool would bind one for the key press and undo it right after; a client reads the new map
    only when it comes to the mapping change, and under load the binding is undone by then: the key
    then types nothing, or what the key meant before."""
    if ch in _spare_keys:
        return
    d = dpy()
    first = d.display.info.min_keycode
    mapping = d.get_keyboard_mapping(first, d.display.info.max_keycode - first + 1)
    for i, syms in enumerate(mapping):
        code = first + i
        if any(syms):
            continue
        keysym = 0x01000000 | ord(ch)   # the X keysym of a Unicode character
        d.change_keyboard_mapping(code, [tuple([keysym] * len(syms))])
        d.sync()
        _spare_keys[ch] = code
        return
    raise RuntimeError("no spare key left to bind %r to" % ch)


def type_text(text):
    for ch in set(text):
        if ord(ch) >= 128:
            _bind_spare_key(ch)
    xdo("type", "--delay", "15", text)


def key(*names):
    xdo("key", *names)


def keyboard_mapping_changes(action):
    """How many keyboard mapping changes the X server announces to its clients while action runs.
    A window manager answers each by grabbing its shortcut keys (Alt+F4, Alt+Tab) anew."""
    d = xdisplay.Display()
    try:
        d.sync()
        while d.pending_events():
            d.next_event()
        action()
        d.sync()   # the server has carried out what action sent: its announcements are in
        changes = 0
        while d.pending_events():
            if d.next_event().type == X.MappingNotify:
                changes += 1
        return changes
    finally:
        d.close()


def active_window_name():
    wid = xdo("getactivewindow")
    if not wid:
        return None
    return xdo("getwindowname", wid)


# ---------------------------------------------------------------------------------------------
# Accessibility: what a screen reader reads

def _pyatspi():
    import pyatspi  # only in Debian's python3
    return pyatspi


def find_app(pid, timeout=10.0):
    pyatspi = _pyatspi()

    def look():
        desk = pyatspi.Registry.getDesktop(0)
        for i in range(desk.childCount):
            try:
                app = desk.getChildAtIndex(i)
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # noqa: BLE001
                continue
        return None
    return poll(look, timeout, 0.1)


def walk_accessible(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        n = node.childCount
    except Exception:  # noqa: BLE001
        return
    for i in range(n):
        try:
            c = node.getChildAtIndex(i)
        except Exception:  # noqa: BLE001
            continue
        yield from walk_accessible(c, depth + 1)


def find_accessible(app, name=None, role=None, timeout=5.0):
    def look():
        for n in walk_accessible(app):
            try:
                if name is not None and n.name != name:
                    continue
                if role is not None and n.getRoleName() != role:
                    continue
                return n
            except Exception:  # noqa: BLE001
                continue
        return None
    return poll(look, timeout, 0.1)


def text_of(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def extents(node):
    """Centre of a widget on the screen, in pixels."""
    pyatspi = _pyatspi()
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x + e.width // 2, e.y + e.height // 2, e.width, e.height, e.x, e.y)


def alerts(app):
    """Message boxes of the program: they are windows of their own, children of the program."""
    out = []
    try:
        for i in range(app.childCount):
            c = app.getChildAtIndex(i)
            if _role(c) == "alert":
                out.append(c)
    except Exception:  # noqa: BLE001
        pass
    return out


def _role(n):
    try:
        return n.getRoleName()
    except Exception:  # noqa: BLE001
        return None


def alert_text(node):
    """Every text the alert shows (its labels' names and texts)."""
    parts = []
    for n in walk_accessible(node):
        try:
            if n.name:
                parts.append(n.name)
            if _role(n) in ("label", "text", "static"):
                try:
                    parts.append(text_of(n))
                except Exception:  # noqa: BLE001
                    pass
        except Exception:  # noqa: BLE001
            continue
    return "\n".join(parts)


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "tray-owned":
        sys.exit(0 if tray_owned() else 1)
    print("usage: e2e.py tray-owned", file=sys.stderr)
    sys.exit(2)


if __name__ == "__main__":
    main()
