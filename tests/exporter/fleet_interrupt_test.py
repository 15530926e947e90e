"""scripts/fleet interrupted by a burst of Ctrl-Cs: it stops everything it
started (nothing of its work directory runs afterwards), ends with status
130 and says so only then.

Usage: fleet_interrupt_test.py SCRIPTS_FLEET BUILD_DIR
Exits 0 when it holds, 1 when not, 77 when prometheus or victoria-metrics
is missing."""

import os
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def running_under(path):
    """pids (other than ours) whose command line names `path`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if path in cmdline:
            found.append(f"{entry}: {cmdline[:160]}")
    return found


def interrupt(fleet, build_dir, when):
    """One run interrupted `when` ("starting": before the fleet is up;
    "up": once it is): a failure message, or None."""
    tmp = tempfile.mkdtemp(prefix="tallix-fleet-int.")
    out_path = os.path.join(tmp, "out")
    env = dict(os.environ, TMPDIR=tmp)
    with open(out_path, "wb") as out:
        p = subprocess.Popen([sys.executable, fleet, "1", "--build-dir", build_dir], stdout=out,
                             stderr=subprocess.STDOUT, env=env, start_new_session=True)
    try:
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline and p.poll() is None:
            text = open(out_path, errors="replace").read()
            if (when == "up" and "switches started" in text) or (when == "starting" and running_under(tmp)):
                break
            time.sleep(0.02)
        else:
            return f"{when}: the fleet never got there: {open(out_path, errors='replace').read()}"
        # The first Ctrl-C, then one every 10 ms until it has ended: most
        # arrive while it stops what it started.
        p.send_signal(signal.SIGINT)
        signals = 1
        while p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
            if p.poll() is None:
                p.send_signal(signal.SIGINT)
                signals += 1
        if p.poll() is None:
            return f"{when}: still running 90 s after the first Ctrl-C"
        text = open(out_path, errors="replace").read()
        time.sleep(0.2)  # what a forced stop reaps
        left = running_under(tmp)
        if left:
            return f"{when}: {len(left)} processes left after {signals} Ctrl-Cs:\n  " + "\n  ".join(left) + \
                   f"\nits output:\n{text}"
        if p.returncode != 130 or "everything it started is stopped" not in text:
            return f"{when}: status {p.returncode} after {signals} Ctrl-Cs, its output:\n{text}"
        print(f"{when}: stopped after {signals} Ctrl-Cs, nothing left", flush=True)
        return None
    finally:
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
        for pid in running_under(tmp):
            try:
                os.kill(int(pid.split(":")[0]), signal.SIGKILL)
            except OSError:
                pass
        subprocess.run(["rm", "-rf", tmp])


def main():
    fleet, build_dir = sys.argv[1], sys.argv[2]
    if not all(os.access(p, os.X_OK) for p in ("/usr/bin/prometheus", "/usr/bin/victoria-metrics")):
        print("prometheus or victoria-metrics is not installed", file=sys.stderr)
        return SKIP
    failures = [f for f in (interrupt(fleet, build_dir, w) for w in ("starting", "up")) if f]
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
