"""Fixtures: the build tree's programs and a tallix-statsd a test starts."""

from __future__ import annotations

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from collections.abc import Iterator
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))

BIN_DIR = Path(os.environ.get("TALLIX_BIN_DIR", HERE.parents[1] / "build" / "default" / "bin"))
os.environ.setdefault("TALLIX_LIB_DIR", str(BIN_DIR.parent))


def eventually(check, timeout: float = 10.0, what: str = "the condition"):  # type: ignore[no-untyped-def]
    """Polls `check` until it returns something true, at most `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        got = check()
        if got:
            return got
        if time.monotonic() > end:
            raise AssertionError(f"{what} did not come within {timeout} s")
        time.sleep(0.02)


def _state(task: Path) -> str:
    try:
        return (task / "stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return "T"  # a thread that ended


class Daemon:
    """A tallix-statsd in a run directory of its own; killed with the test."""

    def __init__(self, run_dir: str, *args: str) -> None:
        self.run_dir = run_dir
        self.args = list(args)
        self.proc: subprocess.Popen[bytes] | None = None

    def start(self) -> Daemon:
        self.proc = subprocess.Popen([str(BIN_DIR / "tallix-statsd"), "--run-dir", self.run_dir, *self.args],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        eventually(lambda: self._answers() or self.proc.poll() is not None, what="tallix-statsd listening")
        assert self.proc.poll() is None, self.proc.stderr.read().decode() if self.proc.stderr else ""
        return self

    def _answers(self) -> bool:
        # The socket file comes at bind, before the daemon listens: a
        # connect that succeeds is the daemon ready.
        for path in Path(self.run_dir).glob("*.sock"):
            with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as s:
                try:
                    s.connect(str(path))
                    return True
                except OSError:
                    pass
        return False

    def signal(self, sig: int) -> None:
        assert self.proc is not None
        self.proc.send_signal(sig)
        if sig == signal.SIGSTOP:  # stopped once every thread of it is
            task = Path(f"/proc/{self.proc.pid}/task")
            eventually(lambda: all(_state(t) == "T" for t in task.iterdir()), what="the daemon stopping")


    def stop(self) -> None:
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGCONT)
            self.proc.kill()
            self.proc.wait(timeout=10)
        self.proc = None
        for s in Path(self.run_dir).glob("*.sock"):
            s.unlink(missing_ok=True)

    def shell(self, *commands: str) -> str:
        cmd = [str(BIN_DIR / "tallix"), "--connect", self.run_dir, "--json", "--no-pager"]
        if "--manual-clock" in self.args:
            cmd.append("--manual-clock")
        for c in commands:
            cmd += ["-c", c]
        return subprocess.run(cmd, check=True, capture_output=True, text=True, timeout=30).stdout


@pytest.fixture
def run_dir() -> Iterator[str]:
    d = tempfile.mkdtemp(prefix="tallix-py-")
    os.chmod(d, 0o700)
    yield d
    shutil.rmtree(d, ignore_errors=True)


@pytest.fixture
def daemon(run_dir: str) -> Iterator[Daemon]:
    d = Daemon(run_dir, "--manual-clock").start()
    yield d
    d.stop()


@pytest.fixture
def flat_daemon(run_dir: str) -> Iterator[Daemon]:
    d = Daemon(run_dir, "--flat-traffic").start()
    yield d
    d.stop()
