"""A program with a window started where no display can be opened (from a text console, over ssh
without X forwarding, with DISPLAY naming a server that has gone, or with another display
platform asked for that cannot start): it must end by itself with status 1 and a last line that
says which display could not be opened, never abort with a core dump or advise reinstalling.

Runs inside xsession.sh (for the private registry folders); each program is started with the
display taken away. Usage: test_no_display.py"""

import os
import subprocess

import e2e
from e2e import check, require

PROGRAMS = ["Ampelor", "e2e_skin_host"]


def free_display():
    """A display number that no X server of this machine uses."""
    for n in range(65000, 64000, -1):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return ":%d" % n
    require(False, "a display number no X server uses")


def body():
    gone = free_display()
    # name: (environment changes, extra arguments, words the last line must hold)
    cases = {
        "DISPLAY unset": ({"DISPLAY": None}, [], ["DISPLAY is not set"]),
        "DISPLAY names no server": ({"DISPLAY": gone}, [], ['"%s"' % gone, "DISPLAY"]),
        "-display names no server": ({"DISPLAY": None}, ["-display", gone], ['"%s"' % gone, "-display"]),
        "QT_QPA_PLATFORM unknown": ({"QT_QPA_PLATFORM": "nonesuch"}, [], ['"nonesuch"', "QT_QPA_PLATFORM"]),
        "-platform unknown": ({}, ["-platform", "nonesuch"], ['"nonesuch"', "-platform"]),
    }
    for program in PROGRAMS:
        for case, (changes, args, words) in cases.items():
            env = dict(os.environ)
            env.pop("QT_QPA_PLATFORM", None)
            for k, v in changes.items():
                if v is None:
                    env.pop(k, None)
                else:
                    env[k] = v
            what = "%s, %s" % (program, case)
            try:
                res = subprocess.run([e2e.binary(program)] + args, env=env, capture_output=True,
                                     text=True, timeout=60)
            except subprocess.TimeoutExpired:
                check(False, "%s: the program ends by itself (no hang)" % what)
                continue
            last = res.stderr.strip().splitlines()[-1] if res.stderr.strip() else ""
            check(res.returncode == 1, "%s: ends with status 1, not a signal (got %r)" % (what, res.returncode))
            check(last.startswith(program + ": ") and all(w in last for w in words),
                  "%s: the last line names the program and %s (said: %r)" % (what, " and ".join(words), last))
            check("Reinstalling" not in res.stderr and "Sanitizer" not in res.stderr,
                  "%s: no advice to reinstall, no crash report" % what)


e2e.run_test(body)
