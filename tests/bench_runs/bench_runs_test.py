"""scripts/bench-runs on two runs' JSON: verdicts counted from the ratios
(on the median and in every process), goals with no bound reported only,
system calls judged only where they have a goal, and --write-docs touching
nothing of the page outside its markers."""
import json
import os
import types

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def load():
    path = os.path.join(ROOT, "scripts", "bench-runs")
    # The script has no .py suffix: run its source as a module of its own.
    module = types.ModuleType("bench_runs")
    module.__file__ = path
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    return module


def goal(what, ratios, at_most, syscalls=None, syscall_goal=False, faults=0.0, faults_below_5=False):
    return {"what": what, "ours": "ours/" + what, "against": "floor", "at_most": at_most,
            "faults_below_5": faults_below_5, "syscall_goal": syscall_goal, "ratios": ratios,
            "ours_ns": [1000.0] * len(ratios), "against_ns": [1000.0] * len(ratios), "faults": faults,
            "client_cpu_us": 1.0, "daemon_cpu_us": 1.0, "syscalls": syscalls, "brk": 0.0 if syscalls else None}


def run(k, goals):
    return {"finished": "2027-01-05T0%d:00:00Z" % k, "cores": 15, "cpu": "test CPU", "load_average": "1 2 3",
            "operations": [{"what": "intf get 1, socket", "against": "raw rtt", "peer": False,
                            "ours_ns": 1100.0 * k, "against_ns": 1000.0 * k, "at_most": 1.1}],
            "goals": goals, "service_records": [{"records": 1000, "ns": [40.0, 60.0]}]}


@pytest.fixture
def runs_dir(tmp_path):
    runs = [
        run(1, [goal("near", [0.9, 1.2, 0.95], 1.0), goal("reported", [3.0], 0, syscalls=6.0),
                goal("calls", [0.5], 1.0, syscalls=4.0, syscall_goal=True),
                goal("faulty", [0.5], 1.0, faults=22.0, faults_below_5=True)]),
        run(2, [goal("near", [0.8, 0.9, 0.85], 1.0), goal("reported", [3.5], 0, syscalls=7.0),
                goal("calls", [0.5], 1.0, syscalls=5.0, syscall_goal=True),
                goal("faulty", [0.5], 1.0, faults=1.0, faults_below_5=True)]),
    ]
    for k, r in enumerate(runs, 1):
        (tmp_path / ("run%02d.json" % k)).write_text(json.dumps(r))
    return tmp_path


def row(lines, start):
    found = [l for l in lines if l.startswith("| " + start)]
    assert len(found) == 1, (start, found)
    return [c.strip() for c in found[0].strip().strip("|").split("|")]


def test_verdicts_come_from_the_ratios_of_every_run(runs_dir):
    m = load()
    runs = [json.loads((runs_dir / n).read_text()) for n in ("run01.json", "run02.json")]
    lines = m.render(runs)
    near = row(lines, "near (at most 1x)")
    assert near[1:] == ["0.95x, 0.85x", "0.85x-0.95x", "0.80x-1.20x", "1.00 us-1.00 us; 1.00 us-1.00 us",
                        "2 of 2", "1 of 2"]
    assert row(lines, "reported")[5:] == ["reported", "reported"]
    assert row(lines, "system calls / brk / faults a call: ours/reported")[5:] == ["reported", "reported"]
    assert row(lines, "system calls / brk / faults a call: ours/calls")[1:4] == ["4.0, 5.0", "4.0-5.0", "4.0-5.0"]
    assert row(lines, "system calls / brk / faults a call: ours/calls")[5:] == ["1 of 2", "1 of 2"]
    assert row(lines, "faulty (at most 1x, faults below 5)")[5:] == ["1 of 2", "1 of 2"]
    assert row(lines, "service records, 1000")[1:] == ["50.0 ns, 50.0 ns", "50.0 ns-50.0 ns", "40.0 ns-60.0 ns",
                                                      "", "2 of 2", "0 of 2"]
    op = row(lines, "intf get 1, socket")
    assert op[2:4] == ["1.10x, 1.10x", "1.10x-1.10x"] and op[-1] == "2 of 2"
    assert "load average (1, 5, 15 min) at each run's goals: 1 2 3; 1 2 3" in lines[0]


def test_write_docs_replaces_only_what_lies_between_the_markers(runs_dir, tmp_path, monkeypatch):
    m = load()
    page = tmp_path / "benchmarks.md"
    before, after = "# Benchmarks\n\nkept above\n\n", "\n\n## Kept below\n\ntext\n"
    page.write_text(before + m.BEGIN + "\nold table\n" + m.END + after)
    monkeypatch.setattr(m, "DOCS", str(page))
    assert m.main(["--from", str(runs_dir), "--write-docs"]) == 0
    text = page.read_text()
    assert text.startswith(before + m.BEGIN) and text.endswith(m.END + after)
    assert "old table" not in text and "| near (at most 1x) |" in text
    # written again from the same runs: the same page
    assert m.main(["--from", str(runs_dir), "--write-docs"]) == 0
    assert page.read_text() == text
    page.write_text("no markers\n")
    with pytest.raises(SystemExit):
        m.main(["--from", str(runs_dir), "--write-docs"])
