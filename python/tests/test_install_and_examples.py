"""The package installed as pip installs it, and the examples against a daemon."""

from __future__ import annotations

import csv
import io
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from conftest import Daemon

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples" / "python"


def run(args: list[str], **env: str) -> subprocess.CompletedProcess[str]:
    return subprocess.run(args, capture_output=True, text=True, timeout=60, env={**os.environ, **env})


def test_pip_installs_offline_and_the_library_lookup_says_what_it_tried() -> None:
    with tempfile.TemporaryDirectory() as target:
        got = run([sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps",
                   "--quiet", "--target", target, str(ROOT / "python")], PIP_ROOT_USER_ACTION="ignore")
        assert got.returncode == 0, got.stderr
        assert (Path(target) / "tallix" / "py.typed").exists()
        probe = "import tallix; sw = tallix.Switch(); print(len(sw.ports())); sw.close()"
        ok = run([sys.executable, "-c", probe], PYTHONPATH=target)
        assert ok.returncode == 0 and int(ok.stdout) > 0, ok.stderr
        missing = run([sys.executable, "-c", probe], PYTHONPATH=target, TALLIX_LIB_DIR="/nonexistent",
                      PKG_CONFIG_PATH="/nonexistent", PKG_CONFIG_LIBDIR="/nonexistent")
    assert missing.returncode != 0
    assert "cannot load libtallix: tried $TALLIX_LIB_DIR (/nonexistent)" in missing.stderr
    assert "pkg-config tallix (no such package" in missing.stderr
    assert "the system's library path" in missing.stderr


def example(name: str, *args: str) -> subprocess.CompletedProcess[str]:
    return run([sys.executable, str(EXAMPLES / name), *args], PYTHONPATH=str(ROOT / "python"))


def test_examples_against_a_daemon(flat_daemon: Daemon) -> None:
    d = flat_daemon.run_dir
    busiest = example("busiest_ports.py", "--run-dir", d, "--top", "3", "--interval", "0.2")
    assert busiest.returncode == 0, busiest.stderr
    assert len(busiest.stdout.splitlines()) == 4

    logged = example("rate_logger.py", "--run-dir", d, "--ports", "e1/1-2", "--interval", "0.2", "--count", "2")
    assert logged.returncode == 0, logged.stderr
    rows = list(csv.DictReader(io.StringIO(logged.stdout)))
    assert [r["name"] for r in rows] == ["Ethernet1/1", "Ethernet1/2"] * 2
    assert all(int(r["bits_in_per_sec"]) > 0 for r in rows)

    up = example("uplinks_up.py", "--run-dir", d, "e1/47-48,po1")
    assert (up.returncode, up.stdout.strip()) == (0, "all 3 uplinks up")
    flat_daemon_shell = Daemon(d)
    flat_daemon_shell.shell("shutdown interface e1/48", "set interface e1/47 link down")
    down = example("uplinks_up.py", "--run-dir", d, "e1/47-48,po1")
    assert down.returncode == 1
    assert "Ethernet1/47 is link down" in down.stderr and "Ethernet1/48 is shut down" in down.stderr
    gone = example("uplinks_up.py", "--run-dir", d + "/none", "e1/1")
    assert gone.returncode == 2 and "no tallix-statsd runs at " + d + "/none" in gone.stderr


def test_the_reference_in_the_docs_is_the_docstrings() -> None:
    got = run([sys.executable, str(ROOT / "scripts" / "python-api-doc")])
    page = (ROOT / "docs" / "python.md").read_text()
    assert got.returncode == 0, got.stderr
    assert got.stdout in page, "docs/python.md is stale: run scripts/python-api-doc --update"
