"""The package against a daemon and the embedded switch."""

from __future__ import annotations

import datetime as dt
import json
import signal
import threading
import time

import pytest

import tallix
from conftest import Daemon, eventually


def test_every_field_of_every_port_agrees_with_the_shell(daemon: Daemon) -> None:
    shell = json.loads(daemon.shell("show interface counters"))["interfaces"]
    # The shell moved the daemon's manual clock between its samples; it
    # stands still now, so this get reads what its second sample read.
    with tallix.Switch(daemon.run_dir, manual_clock=True) as sw:
        records = sw.counters()
        rates = sw.rates(interval=shell_interval(daemon))
    assert [r.name for r in records] == [row["name"] for row in shell]
    for rec, row in zip(records, shell):
        want = {k: v for k, v in row.items() if k != "rates"}
        assert list(rec.to_dict()) == list(want), rec.name
        assert rec.to_dict() == want, rec.name
        assert json.loads(rec.to_json()) == want
    # The traffic of a manual clock is flat: the next interval of the same
    # length gives the shell's rates, but for the service's rounding.
    for rate, row in zip(rates, shell):
        assert list(rate.to_dict()) == list(row)
        got = rate.rates_dict()
        assert got == pytest.approx(row["rates"], rel=1e-4), rate.name


def shell_interval(daemon: Daemon) -> float:
    return json.loads(daemon.shell("show interface e1/1 counters"))["interval_ns"] / 1e9


def test_vlans_agree_with_the_shell_in_bulk_and_walk(daemon: Daemon) -> None:
    shell = json.loads(daemon.shell("show vlan counters brief 10-12,4094"))["vlans"]
    with tallix.Switch(daemon.run_dir, manual_clock=True) as sw:
        walked = sw.vlans()
        bulk = sw.vlans("10-12,4094")
        assert [v.vlan_id for v in sw.vlans([12, 10, 10, 11])] == [12, 10, 11]
    assert [v.vlan_id for v in bulk] == [10, 11, 12, 4094]
    for v, row in zip(bulk, shell):
        assert v.to_dict() == {k: x for k, x in row.items() if k != "rates"}
    ids = [v.vlan_id for v in walked]
    assert ids == sorted(ids) and {1, 10, 20, 100, 199, 4000, 4094} <= set(ids) and len(ids) == 207
    assert walked[ids.index(10)].to_dict() == bulk[0].to_dict()


def test_rates_are_exact_across_a_clear(flat_daemon: Daemon) -> None:
    with tallix.Switch(flat_daemon.run_dir) as sw:
        steady = sw.rates("e1/1,po1", interval=0.4)
        timer = threading.Timer(0.2, sw.clear, args=("e1/1",))
        timer.start()
        across = sw.rates("e1/1,po1", interval=0.6)
        timer.join()
    assert [r.restarted for r in steady] == [False, False]
    e1, po1 = across
    assert e1.restarted and e1.known and not po1.restarted
    assert e1.record.last_cleared is not None and e1.record.last_cleared.tzinfo is dt.timezone.utc
    # Flat traffic: counted since the clear over the time since it is the steady rate.
    for got, want in ((e1, steady[0]), (po1, steady[1])):
        for field in ("bits_in_per_sec", "packets_in_per_sec", "bits_out_per_sec", "packets_out_per_sec"):
            assert getattr(got, field) == pytest.approx(getattr(want, field), rel=0.05), (got.name, field)


def test_clear_set_rate_and_port_changes_on_the_embedded_switch() -> None:
    with tallix.Switch(manual_clock=True) as sw:
        sw.advance(5)
        assert sw.clear_vlans("10-11,12,3000") == 3
        ten, eleven, thirteen = sw.vlans([10, 11, 13])
        assert ten.last_cleared is not None and eleven.l2_ucast_octets == 0 and thirteen.last_cleared is None
        with pytest.raises(tallix.UnknownVlan, match="none of the VLANs"):
            sw.clear_vlans([2, 3000])
        assert sw.clear_vlans(None) == 207
        assert all(v.last_cleared is not None for v in sw.vlans())
        assert sw.clear(["Ethernet1/1", 0x1A010002]) == 2
        a, b, c = sw.counters("e1/1-3")
        assert a.last_cleared is not None and b.last_cleared is not None and c.last_cleared is None
        assert a.bytes_in == 0 and c.bytes_in > 0
        sw.clear_all()
        assert all(r.last_cleared is not None for r in sw.counters())
        assert sw.set_rate("e1/4", 60) == 1
        assert sw.counters("e1/4")[0].sample_rate == (60, 120, 600)
        sw.shutdown("e1/5")
        sw.set_link("e1/6", False)
        state = {p.name: p for p in sw.ports()}
        assert (state["Ethernet1/5"].admin, state["Ethernet1/5"].oper) == ("down", "down")
        assert (state["Ethernet1/6"].link, state["Ethernet1/6"].oper) == ("unplugged", "down")
        sw.describe("e1/5", "uplink to core-1")
        assert {p.name: p.description for p in sw.ports()}["Ethernet1/5"] == "uplink to core-1"
        with pytest.raises(tallix.BadInput, match="at most 64"):
            sw.describe("e1/5", "x" * 65)
        with pytest.raises(tallix.BadInput, match="printable ASCII"):
            sw.describe("e1/5", "caf\u00e9")
        sw.describe("e1/5", None)
        assert all(p.description is None for p in sw.ports())
        sw.no_shutdown("e1/5")
        sw.set_link("e1/6", True)
        assert all(p.oper == "up" for p in sw.ports())
        samples = []
        for s in sw.watch(0.5, "e1/7"):
            samples.append(s)
            if len(samples) == 3:
                break
        assert [s[0].interval_ns for s in samples] == [500_000_000] * 3


@pytest.mark.parametrize("ports, exc, message", [
    ("e9/9", tallix.UnknownPort, "no port named 'e9/9'"),
    (0x1A0100FF, tallix.UnknownPort, "no port with if_index 0x1a0100ff"),
    ("e1/1-e9", tallix.UnknownPort, "no port named"),
    ("e1/4-1", tallix.BadInput, "runs backwards"),
    ("", tallix.BadInput, "an empty item"),
    ([], tallix.BadInput, "an empty port list"),
    ([1.5], tallix.BadInput, "not a port name or if_index"),
    (True, tallix.BadInput, "not a port list"),
], ids=["unknown-name", "unknown-if-index", "range-end-unknown", "backwards", "empty-text", "empty-list",
        "float", "bool"])
def test_bad_ports(ports: object, exc: type, message: str) -> None:
    with tallix.Switch(manual_clock=True) as sw:
        with pytest.raises(exc, match=message) as got:
            sw.counters(ports)  # type: ignore[arg-type]
    assert isinstance(got.value, tallix.Error)
    assert isinstance(got.value, LookupError if exc is tallix.UnknownPort else ValueError)


@pytest.mark.parametrize("call, message", [
    (lambda sw: sw.set_rate("e1/1", 3601), "0 to 3600"),
    (lambda sw: sw.rates("e1/1", interval=0), "interval"),
    (lambda sw: sw.vlans([0]), "1 to 4094"),
    (lambda sw: sw.vlans("10-x"), "not a VLAN list"),
    (lambda sw: sw.clear(None), "clear_all"),
    (lambda sw: sw.set_link("po1", False), "no link of its own"),
], ids=["rate-too-big", "interval-zero", "vlan-zero", "vlan-text", "clear-none", "link-of-port-channel"])
def test_bad_values(call, message: str) -> None:  # type: ignore[no-untyped-def]
    with tallix.Switch(manual_clock=True) as sw:
        with pytest.raises(tallix.BadInput, match=message):
            call(sw)


def test_a_closed_switch_refuses_every_call() -> None:
    sw = tallix.Switch(manual_clock=True)
    sw.close()
    sw.close()
    for call in (sw.ports, sw.counters, sw.clear_all, lambda: sw.vlans([1])):
        with pytest.raises(tallix.Closed, match="closed"):
            call()
    with tallix.Switch() as again:  # the embedded switch was given back
        assert again.counters("e1/1")


def test_one_switch_a_process() -> None:
    with tallix.Switch():
        with pytest.raises(tallix.Error, match="already has a switch open") as got:
            tallix.Switch()
    assert got.value.code == 16  # EBUSY


def test_no_daemon(run_dir: str) -> None:
    with pytest.raises(tallix.Unreachable, match="no tallix-statsd answers|cannot use") as got:
        tallix.Switch(run_dir)
    assert isinstance(got.value, ConnectionError)
    with pytest.raises(tallix.Unreachable, match="no tallix-statsd runs at .*/missing .*start one with: tallix-statsd --run-dir"):
        tallix.Switch(run_dir + "/missing")


def test_a_stopped_daemon_fails_within_its_wait(daemon: Daemon) -> None:
    with tallix.Switch(daemon.run_dir, wait=0.5) as sw:
        sw.counters()
        daemon.signal(signal.SIGSTOP)
        try:
            start = time.monotonic()
            with pytest.raises(tallix.Timeout) as got:
                sw.counters()
            took = time.monotonic() - start
        finally:
            daemon.signal(signal.SIGCONT)
        assert isinstance(got.value, TimeoutError) and got.value.code == 110
        assert 0.4 < took < 0.5 + 1.0
        eventually(lambda: sw.counters("e1/1"), what="answers after SIGCONT")
        daemon.signal(signal.SIGSTOP)
        try:
            with pytest.raises(tallix.Timeout, match="no tallix-statsd answers in .*: Connection timed out"):
                tallix.Switch(daemon.run_dir)
        finally:
            daemon.signal(signal.SIGCONT)
    import tallix._lib as lib
    lib.libraries().switch.tallix_switch_set_wait_unit(0)


def test_a_daemon_killed_and_restarted(daemon: Daemon) -> None:
    with tallix.Switch(daemon.run_dir, manual_clock=True) as sw:
        assert sw.counters("e1/1")
        daemon.stop()
        with pytest.raises(tallix.Unreachable) as got:
            sw.counters("e1/1")
        assert "interface counters:" in str(got.value)
        daemon.start()
        assert sw.counters("e1/1")[0].name == "Ethernet1/1"


def test_two_threads_with_a_switch_each(daemon: Daemon) -> None:
    failures: list[BaseException] = []

    def work() -> None:
        try:
            with tallix.Switch(daemon.run_dir) as sw:
                for _ in range(200):
                    assert len(sw.counters("e1/1-8")) == 8
        except BaseException as e:  # noqa: BLE001 - handed to the main thread
            failures.append(e)

    threads = [threading.Thread(target=work) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    assert not failures


def rss_kib() -> int:
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def test_every_list_is_freed() -> None:
    with tallix.Switch(manual_clock=True) as sw:
        for _ in range(10_000):
            sw.counters("e1/1")
        before = rss_kib()
        for _ in range(100_000):
            sw.counters("e1/1")
        grown = rss_kib() - before
    # A list of one record a call not freed would be 55 MB over the loop.
    assert grown < 2048, f"RSS grew {grown} KiB over 100,000 gets"
