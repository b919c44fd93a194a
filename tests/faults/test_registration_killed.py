"""A registration killed at random points, many times over: the registry file must stay readable
and whole after every kill (the state before the registration or the state after it, never a
torn file), no lock may be left behind, and a registration run to its end afterwards must still
give exactly the registered state. The same for unregistration.

Runs without a display: regsvr is a command-line program. Usage: test_registration_killed.py
ROUNDS (E2E_BIN and E2E_LIB say where regsvr and the library are)."""

import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

BIN = os.environ["E2E_BIN"]
LIB = os.path.join(os.environ["E2E_LIB"], "libFramique.so")
failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)
    return cond


def regsvr(env, *args, timeout=30):
    return subprocess.run([os.path.join(BIN, "regsvr")] + list(args) + [LIB], env=env,
                          capture_output=True, text=True, timeout=timeout)


def snapshot(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def readable(data):
    if data is None:
        return True
    try:
        json.loads(data.decode("utf-8"))
        return True
    except (UnicodeDecodeError, ValueError):
        return False


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    rng = random.Random(int(os.environ.get("E2E_SEED", "20261218")))
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_CONFIG_HOME=home)
        path = os.path.join(home, "ampelor", "registry.json")
        # The two whole states, written by runs that finished.
        t0 = time.monotonic()
        check(regsvr(env).returncode == 0, "a registration to its end succeeds")
        took = time.monotonic() - t0
        registered = snapshot(path)
        check(regsvr(env, "-u").returncode == 0, "an unregistration to its end succeeds")
        unregistered = snapshot(path)
        check(registered is not None and readable(registered), "the registered file reads")
        states = {registered, unregistered}
        print("one registration takes %.0f ms; killing within that, %d rounds"
              % (took * 1000, rounds), flush=True)

        torn = partial = killed = 0
        for i in range(rounds):
            unregister = i % 2 == 1
            before = snapshot(path)
            p = subprocess.Popen([os.path.join(BIN, "regsvr")] + (["-u"] if unregister else [])
                                 + [LIB], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, took * 1.2))
            if p.poll() is None:
                p.send_signal(signal.SIGKILL)
                killed += 1
            p.wait()
            after = snapshot(path)
            if not readable(after):
                torn += 1
                check(False, "round %d: the registry file reads after the kill" % i)
            elif after not in states and after != before:
                partial += 1
            # The next run, to its end, must neither hang on a stale lock nor fail.
            done = regsvr(env, *(["-u"] if unregister else []), timeout=20)
            if done.returncode != 0 or snapshot(path) != (unregistered if unregister
                                                          else registered):
                check(False, "round %d: a %s to its end after the kill gives the whole state (%s)"
                      % (i, "unregistration" if unregister else "registration",
                         done.stderr.strip()))
                break
        check(torn == 0, "the registry file read after every one of %d kills" % killed)
        check(partial == 0, "every kill left the state before or after, never a part (%d parts)"
              % partial)
        leftovers = [f for f in os.listdir(os.path.dirname(path))
                     if f not in ("registry.json", "registry.json.lock")]
        check(not leftovers, "no temporary files are left behind (%r)" % leftovers)
    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)


main()
