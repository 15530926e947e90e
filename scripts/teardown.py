"""Stopping everything a script started, however many times Ctrl-C comes.

The scripts that start daemons (scripts/fleet, scripts/soak) share this:

  - interrupt_on_signals() makes the first SIGINT, SIGTERM or SIGHUP a
    KeyboardInterrupt and every later one a note on stderr: a second
    Ctrl-C cannot cut the teardown short; ignore_from_now() once it is
    done;
  - starting() holds an interruption back while a child is started and put
    on the script's list, so none is left that nobody stops;
  - stop_processes() asks each child (its process group, when it leads one)
    to end, forces those still there after the grace, and returns what it
    could not stop, so that the script says "stopped" only when it is true.
"""

import contextlib
import os
import signal
import subprocess
import sys
import time

STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
_prog = os.path.basename(sys.argv[0]) if sys.argv and sys.argv[0] else "script"
_stopping = False
_said = False
_deferring = 0  # within starting(): an interruption waits
_pending = None  # the signal that came meanwhile


def _noted(signum, _frame):
    global _said
    if not _said:
        print(f"{_prog}: {signal.Signals(signum).name} while stopping: still stopping what it started "
              "(a forced stop follows a grace of seconds)", file=sys.stderr, flush=True)
    _said = True


def _first(signum, _frame):
    global _stopping, _pending
    if _stopping:
        _noted(signum, _frame)
        return
    if _deferring:
        _pending = signum
        return
    _stopping = True
    for sig in STOP_SIGNALS:
        signal.signal(sig, _noted)
    raise KeyboardInterrupt(signal.Signals(signum).name)


def interrupt_on_signals():
    """The first of SIGINT, SIGTERM, SIGHUP raises KeyboardInterrupt (its
    name the argument); later ones are only noted."""
    for sig in STOP_SIGNALS:
        signal.signal(sig, _first)


@contextlib.contextmanager
def signals_noted():
    """Within: the stop signals are noted, never raised (the teardown
    itself)."""
    global _stopping
    old = {sig: signal.getsignal(sig) for sig in STOP_SIGNALS}
    was = _stopping
    _stopping = True
    for sig in STOP_SIGNALS:
        signal.signal(sig, _noted)
    try:
        yield
    finally:
        _stopping = was
        for sig, handler in old.items():
            signal.signal(sig, handler)


def ignore_from_now():
    """The stop signals ignored from here to the end (the script has
    stopped everything and is leaving: the interpreter's exit would
    otherwise die of one)."""
    for sig in STOP_SIGNALS:
        signal.signal(sig, signal.SIG_IGN)


@contextlib.contextmanager
def starting():
    """Within: an interruption waits until the block is left, so a child
    started here is on the caller's list before it is raised. (The signals
    are not blocked: a child would inherit the mask.)"""
    global _deferring, _pending
    _deferring += 1
    try:
        yield
    finally:
        _deferring -= 1
        if _deferring == 0 and _pending is not None:
            signum, _pending = _pending, None
            _first(signum, None)


def _send(p, sig, group):
    try:
        if group:
            os.killpg(p.pid, sig)
        else:
            p.send_signal(sig)
    except (ProcessLookupError, PermissionError):
        pass


def _leads_group(p):
    try:
        return os.getpgid(p.pid) == p.pid
    except ProcessLookupError:
        return False


def _group_gone(pgid):
    try:
        os.killpg(pgid, 0)
    except ProcessLookupError:
        return True
    except PermissionError:
        return False
    return False


def stop_processes(procs, grace=5.0, first_signal=None):
    """Stops every (name, Popen) of `procs` with the stop signals noted:
    `first_signal(name)` (default SIGTERM) to each still running, to its
    whole process group when it leads one, then SIGKILL to whatever is left
    after `grace` seconds. Returns the names of those still there (an empty
    list: everything is stopped)."""
    with signals_noted():
        groups = {}
        for name, p in reversed(procs):
            if p.poll() is None:
                groups[id(p)] = _leads_group(p)
                _send(p, first_signal(name) if first_signal else signal.SIGTERM, groups[id(p)])
        deadline = time.monotonic() + grace
        for name, p in procs:
            try:
                p.wait(max(0.05, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                pass
        for name, p in procs:
            if p.poll() is None or (groups.get(id(p)) and not _group_gone(p.pid)):
                _send(p, signal.SIGKILL, groups.get(id(p), False))
        left = []
        for name, p in procs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                left.append(f"{name} (pid {p.pid})")
                continue
            if groups.get(id(p)):
                end = time.monotonic() + 2
                while not _group_gone(p.pid) and time.monotonic() < end:
                    time.sleep(0.02)
                if not _group_gone(p.pid):
                    left.append(f"{name}'s process group {p.pid}")
        return left
