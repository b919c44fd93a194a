"""The X server goes away under a running calculator (the session ends, the server crashes): the
program must end by itself, with a non-zero exit status and a message that says what broke, never
hang or crash; and the next start must show the window as usual, not the prompt for a second copy.

Runs inside xsession.sh (for the registry and the session bus); the calculator runs on X servers
of this test's own, which it stops, once politely (SIGTERM) and once as a crash would (SIGKILL).

Usage: test_display_lost.py"""

import os
import signal
import subprocess

import e2e
from e2e import check, require
from ampelor import TITLE


def start_server():
    """A private X server on a free display; returns (process, display name)."""
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
         "-noreset", "+extension", "SHAPE"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    require(number.isdigit(), "a private X server starts (display %r)" % number)
    return proc, ":" + number


def use_display(name):
    """Points this test's own X connection, and the programs it starts, at display name."""
    os.environ["DISPLAY"] = name
    e2e._dpy = None


def calculator_shown(server_name, what):
    prog = e2e.start([e2e.binary("Ampelor")], name="ampelor-" + what)
    win = e2e.find_window(TITLE, pid=prog.pid, timeout=15.0)
    require(win is not None, "%s: the calculator window shows on %s" % (what, server_name))
    others = [e2e.window_name(w) for w in e2e.client_windows(pid=prog.pid)
              if e2e.is_viewable(w) and w.id != win.id]
    check(not others, "%s: and no other window of it (no second-copy prompt): %r" % (what, others))
    return prog


def lose_display(how):
    server, name = start_server()
    try:
        use_display(name)
        prog = calculator_shown(name, how)
        server.send_signal(signal.SIGTERM if how == "terminated" else signal.SIGKILL)
        server.wait(10)
        status = prog.wait(10.0)
        said = prog.output()
        check(status is not None, "%s server: the calculator ends by itself (no hang)" % how)
        check(status is not None and status > 0,
              "%s server: with a non-zero exit status, not a signal (got %r)" % (how, status))
        check("Sanitizer" not in said and "Segmentation" not in said,
              "%s server: no crash or sanitizer report" % how)
        check("X11 connection" in said or "X connection" in said,
              "%s server: the message says the connection to the X server broke (said: %r)"
              % (how, said.strip().splitlines()[-3:]))
    finally:
        e2e._dpy = None
        if server.poll() is None:
            server.kill()
            server.wait()


def body():
    for how in ("terminated", "killed"):
        lose_display(how)
    # The copy that lost its display left nothing behind that makes the next one a second copy.
    server, name = start_server()
    try:
        use_display(name)
        prog = calculator_shown(name, "started again")
        prog.stop()
    finally:
        e2e.stop_all()
        e2e._dpy = None
        server.kill()
        server.wait()


e2e.run_test(body)
