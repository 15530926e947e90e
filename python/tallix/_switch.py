"""Switch: one switch, its counters, rates, clears and port changes."""

from __future__ import annotations

import ctypes
import errno
import itertools
import struct
import threading
import time
from collections.abc import Iterable, Iterator
from typing import Any

from . import _records as rec
from ._errors import BadInput, Closed, Error, UnknownVlan, error_for
from ._lib import CliContext, IfidxPort, IfidxPortDescription, IfidxPortState, Libraries, XportMessage, error_text, libraries
from ._ports import Port, PortSelection, port_table, range_list, resolve, type_word

VLAN_BATCH = 200
VLAN_MIN, VLAN_MAX = 1, 4094
_REQ_GET_NEXT = 2
_VLAN_CLEAR_HEADER = 12  # a VLAN clear request: its header, then 32-byte entries, the VLAN id at byte 4
_PORT_ADMIN, _PORT_LINK = 1, 2
_handles = itertools.count(0x5100)
_handles_lock = threading.Lock()


def _new_handle() -> int:
    with _handles_lock:
        return next(_handles) & 0xFFFFFFFF


class Rate:
    """A port's (or VLAN's) rates between two samples: bit/s and packets/s,
    exact across a clear between them, as the shell computes them.

    ``bits_in_per_sec``, ``packets_in_per_sec``, ``bits_out_per_sec``,
    ``packets_out_per_sec`` (None when a clear came at a time not known:
    ``known`` is then false); ``restarted`` when the counters started again
    from zero between the samples; ``interval_ns``; ``record``, the later
    sample's record."""

    __slots__ = ("record", "interval_ns", "known", "restarted", "bits_in_per_sec", "packets_in_per_sec",
                 "bits_out_per_sec", "packets_out_per_sec")

    def __init__(self, before: rec.Record | None, after: rec.Record, interval_ns: int) -> None:
        self.record = after
        self.interval_ns = interval_ns
        b = after.traffic()  # type: ignore[attr-defined]
        a = before.traffic() if before is not None else (0, 0, 0, 0)  # type: ignore[attr-defined]
        new_stamp = before is None or (before.last_cleared_sec, before.last_cleared_nsec) != (
            after.last_cleared_sec, after.last_cleared_nsec)
        self.restarted = new_stamp or any(y < x for x, y in zip(a, b))
        self.known = True
        elapsed = interval_ns
        if self.restarted:
            # Counted since the clear: over the time since it, when that is
            # known and lies inside the interval.
            since = after.sampled_at_ns - (after.last_cleared_sec * 1_000_000_000 + after.last_cleared_nsec)
            if not new_stamp or after.sampled_at_ns <= 0 or after.last_cleared_sec <= 0 or since <= 0:
                self.known = False
            elif since < elapsed:
                elapsed = since
        per = [None, None, None, None] if not self.known else [
            _per_second(_delta(x, y, self.restarted) * (8 if i % 2 == 0 else 1), elapsed)
            for i, (x, y) in enumerate(zip(a, b))]
        self.bits_in_per_sec: int | None = per[0]
        self.packets_in_per_sec: int | None = per[1]
        self.bits_out_per_sec: int | None = per[2]
        self.packets_out_per_sec: int | None = per[3]

    @property
    def name(self) -> str:
        """The port's name ("" for a VLAN)."""
        return getattr(self.record, "name", "")

    @property
    def utilisation_in_pct(self) -> float | None:
        """Received bit/s as a percentage of the port's speed."""
        speed = getattr(self.record, "speed_bps", 0)
        return None if not speed or self.bits_in_per_sec is None else self.bits_in_per_sec * 100.0 / speed

    @property
    def utilisation_out_pct(self) -> float | None:
        """Sent bit/s as a percentage of the port's speed."""
        speed = getattr(self.record, "speed_bps", 0)
        return None if not speed or self.bits_out_per_sec is None else self.bits_out_per_sec * 100.0 / speed

    def rates_dict(self) -> dict[str, Any]:
        """The "rates" member of the shell's --json."""
        d: dict[str, Any] = {"bits_in_per_sec": self.bits_in_per_sec,
                             "packets_in_per_sec": self.packets_in_per_sec,
                             "bits_out_per_sec": self.bits_out_per_sec,
                             "packets_out_per_sec": self.packets_out_per_sec}
        if not self.known:
            d["restarted"] = True
            return d
        if getattr(self.record, "speed_bps", 0):
            d["utilisation_in_pct"] = self.utilisation_in_pct
            d["utilisation_out_pct"] = self.utilisation_out_pct
        d["restarted"] = self.restarted
        return d

    def to_dict(self) -> dict[str, Any]:
        """The record and its rates as the shell's --json writes a row."""
        d = self.record.to_dict()  # type: ignore[attr-defined]
        cleared = d.pop("last_cleared", None)
        d["rates"] = self.rates_dict()
        d["last_cleared"] = cleared
        return d

    def __repr__(self) -> str:
        return f"Rate({self.name or self.record.key_id!r}, in={self.bits_in_per_sec}, out={self.bits_out_per_sec})"


def _delta(before: int, after: int, restarted: bool) -> int:
    return after if restarted or after < before else after - before


def _per_second(delta: int, elapsed_ns: int) -> int:
    if elapsed_ns <= 0:
        return 0
    return min(delta * 1_000_000_000 // elapsed_ns, (1 << 64) - 1)


class Switch:
    """One switch: a running tallix-statsd by its run directory, or the
    simulated switch embedded in this process.

    ``Switch(run_dir="/tmp/tallix-demo")`` opens the daemon of that run
    directory (``run_dir=""`` the default one: $TALLIX_RUN_DIR,
    $XDG_RUNTIME_DIR/tallix or /tmp/tallix-UID); ``Switch()`` or
    ``Switch(embedded=True, chassis=..., manual_clock=True, seed=1)`` the
    embedded one. ``manual_clock`` with a daemon says it was started with
    --manual-clock: rates() and watch() then move its clock by the interval
    instead of sleeping. ``wait`` (seconds) is the longest any one call
    waits for the switch (gets of up to 10 ports wait a fifth of it); it
    holds for the whole process.

    Use it in a ``with`` block, or call close(). A Switch may be used from
    several threads at once (the library's calls are safe to call
    concurrently); close it once the others are done with it."""

    def __init__(self, run_dir: str | None = None, *, embedded: bool | None = None, chassis: str | None = None,
                 manual_clock: bool = False, seed: int = 1, wait: float | None = None) -> None:
        if embedded is None:
            embedded = run_dir is None
        if embedded and run_dir is not None:
            raise BadInput(0, "run_dir is for a daemon; embedded=True opens the embedded switch")
        if not embedded and chassis is not None:
            raise BadInput(0, "chassis is for the embedded switch; a daemon has its own")
        if wait is not None and not (0 < wait <= 3600):
            raise BadInput(0, f"wait must be more than 0 and at most 3600 seconds, not {wait!r}")
        if not isinstance(seed, int) or not 0 <= seed < 1 << 64:
            raise BadInput(0, f"seed must be 0 to 2^64-1, not {seed!r}")
        self._libs: Libraries | None = None
        libs = libraries()
        self.embedded = embedded
        self.manual_clock = manual_clock
        self._handle = _new_handle()
        if wait is not None:
            libs.switch.tallix_switch_set_wait_unit(max(1, round(wait * 1e6 / 50)))
        sw = ctypes.c_void_p()
        why = ctypes.create_string_buffer(512)
        if embedded:
            rc = libs.switch.tallix_switch_open_embedded(chassis.encode() if chassis else None,
                                                         1 if manual_clock else 0, seed, ctypes.byref(sw), why,
                                                         len(why))
        else:
            rc = libs.switch.tallix_switch_open_daemon(run_dir.encode() if run_dir else None, self._handle,
                                                       ctypes.byref(sw), why, len(why))
        if rc != 0:
            raise error_for(rc, why.value.decode(errors="replace").strip() or error_text(rc))
        self._sw = sw
        self._libs = libs
        self.run_dir = run_dir
        self._table = port_table(libs)
        self._table_index = {int(p.if_index): i for i, p in enumerate(self._table)}
        self._port_of = {int(p.if_index): (p.name.decode(errors="replace"), int(p.speed_bps)) for p in self._table}
        self._all_ranges: ctypes.Array[ctypes.c_char] | None = None

    # ---- life -----------------------------------------------------------------
    def close(self) -> None:
        """Frees what the Switch holds; a second close does nothing."""
        libs, self._libs = self._libs, None
        if libs is not None:
            libs.switch.tallix_switch_close(self._sw)

    @property
    def closed(self) -> bool:
        """True once close() ran."""
        return self._libs is None

    def __enter__(self) -> Switch:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    def _lib(self) -> Libraries:
        libs = self._libs
        if libs is None:
            raise Closed(errno.EBADF, "the Switch is closed")
        return libs

    def _fail(self, code: int, what: str) -> Error:
        return error_for(code, f"{what}: {error_text(code)}")

    def _take_list(self, libs: Libraries, rc: int, out: ctypes.c_void_p, what: str) -> bytes:
        """The bytes of the CounterList a get handed out in `out`, freed here
        on every path; the call's failure when `rc` is not 0."""
        try:
            if rc != 0:
                raise self._fail(rc, what)
            return _list_bytes(out.value)
        finally:
            libs.tallix.tallix_lib_free(out)

    # ---- ports ------------------------------------------------------------------
    def ports(self) -> list[Port]:
        """The port table with every port's state now, in if_index order."""
        libs = self._lib()
        n = len(self._table)
        states = (IfidxPortState * max(n, 1))()
        count = ctypes.c_size_t()
        rc = libs.platform.ifidx_port_states(states, n, ctypes.sizeof(IfidxPortState), ctypes.byref(count))
        if rc != 0:
            raise self._fail(rc, "port states")
        state_of = {int(s.if_index): s for s in states[:min(count.value, n)]}
        texts = (IfidxPortDescription * max(n, 1))()
        rc = libs.platform.ifidx_port_descriptions(texts, n, ctypes.byref(count))
        if rc != 0:
            raise self._fail(rc, "port descriptions")
        text_of = {int(d.if_index): d.text.decode(errors="replace") for d in texts[:min(count.value, n)]}
        out = []
        for p in self._table:
            s = state_of.get(int(p.if_index))
            admin = "up" if s is None or s.admin_up else "down"
            link = "connected" if s is None or s.link_connected else "unplugged"
            oper = "up" if s is None or s.oper_up else "down"
            out.append(Port(p.name.decode(errors="replace"), int(p.if_index), type_word(p.type),
                            int(p.speed_bps), admin, link, oper, text_of.get(int(p.if_index)) or None))
        return out

    def _resolve(self, ports: PortSelection) -> list[IfidxPort]:
        return resolve(self._lib(), ports, self._table)

    # ---- counters -------------------------------------------------------------------
    def counters(self, ports: PortSelection = None, *, snmp_view: bool = False) -> list[rec.InterfaceRecord]:
        """The counters of `ports` (None: every port), one record a port in
        if_index order: since the last clear, or from the service's start
        with ``snmp_view=True``."""
        libs = self._lib()
        chosen = self._resolve(ports)
        return self._get(libs, chosen, 1 if snmp_view else 0)

    def _ranges(self, chosen: list[IfidxPort]) -> ctypes.Array[ctypes.c_char]:
        if chosen is self._table:
            if self._all_ranges is None:
                self._all_ranges = range_list(chosen, self._table_index)
            return self._all_ranges
        return range_list(chosen, self._table_index)

    def _get(self, libs: Libraries, chosen: list[IfidxPort], flag: int) -> list[rec.InterfaceRecord]:
        ranges = self._ranges(chosen)
        out = ctypes.c_void_p()
        rc = libs.tallix.tallix_get_intf_counters(self._handle, ranges, ctypes.byref(out), flag)
        sampled = time.time_ns()
        raw = self._take_list(libs, rc, out, "interface counters")
        port_of = self._port_of
        unknown = ("", 0)
        make, key = rec.InterfaceRecord, rec.key_id_at
        return [make(raw, at, sampled, *port_of.get(key(raw, at), unknown)) for at in rec.record_offsets(raw)]

    def rates(self, ports: PortSelection = None, interval: float = 1.0) -> list[Rate]:
        """Two samples `interval` seconds apart and each port's rates
        between them (a manual clock is moved by the interval instead)."""
        if not isinstance(interval, (int, float)) or not 0 < interval <= 3600:
            raise BadInput(0, f"interval must be more than 0 and at most 3600 seconds, not {interval!r}")
        libs = self._lib()
        chosen = self._resolve(ports)
        a, t0 = self._get(libs, chosen, 0), time.monotonic_ns()
        elapsed = self._pause(interval, t0)
        b = self._get(libs, chosen, 0)
        return _pair(a, b, elapsed if self.manual_clock else time.monotonic_ns() - t0)

    def _pause(self, interval: float, t0: int) -> int:
        ns = int(interval * 1e9)
        if self.manual_clock:
            rc = self._lib().switch.tallix_switch_advance(self._sw, self._handle, ns)
            if rc != 0:
                raise self._fail(rc, "moving the manual clock")
        else:
            left = t0 + ns - time.monotonic_ns()
            if left > 0:
                time.sleep(left / 1e9)
        return ns

    def watch(self, interval: float = 1.0, ports: PortSelection = None) -> Iterator[list[Rate]]:
        """Rates every `interval` seconds until the caller stops iterating."""
        if not isinstance(interval, (int, float)) or not 0 < interval <= 3600:
            raise BadInput(0, f"interval must be more than 0 and at most 3600 seconds, not {interval!r}")
        libs = self._lib()
        chosen = self._resolve(ports)
        a, t0 = self._get(libs, chosen, 0), time.monotonic_ns()
        while True:
            elapsed = self._pause(interval, t0)
            b, t1 = self._get(libs, chosen, 0), time.monotonic_ns()
            yield _pair(a, b, elapsed if self.manual_clock else t1 - t0)
            a, t0 = b, t1

    def advance(self, seconds: float) -> None:
        """Moves a manual clock (the embedded switch's, or a --manual-clock daemon's)."""
        rc = self._lib().switch.tallix_switch_advance(self._sw, self._handle, int(seconds * 1e9))
        if rc != 0:
            raise self._fail(rc, "moving the manual clock")

    # ---- clear and set rate ---------------------------------------------------------
    def clear(self, ports: PortSelection) -> int:
        """Clears the counters of `ports` (required: clear_all() clears every
        port); returns how many were cleared."""
        if ports is None:
            raise BadInput(0, "clear() takes the ports to clear; clear_all() clears every port")
        libs = self._lib()
        chosen = self._resolve(ports)
        rc = libs.tallix.tallix_clear_intf_counters(self._handle, range_list(chosen, self._table_index))
        if rc != 0:
            raise self._fail(rc, "clear")
        return len(chosen)

    def clear_all(self) -> None:
        """Clears the counters of every port."""
        rc = self._lib().tallix.tallix_clear_all_intf_counters(self._handle)
        if rc != 0:
            raise self._fail(rc, "clear all")

    def set_rate(self, ports: PortSelection, seconds: int) -> int:
        """Sets the sampling interval of `ports` to `seconds` (0: the
        service's default; at most 3600); returns how many ports."""
        if isinstance(seconds, bool) or not isinstance(seconds, int) or not 0 <= seconds <= 3600:
            raise BadInput(0, f"a port rate is 0 to 3600 seconds, not {seconds!r}")
        if ports is None:
            raise BadInput(0, "set_rate() takes the ports to set")
        libs = self._lib()
        chosen = self._resolve(ports)
        rc = libs.tallix.tallix_set_port_rate(self._handle, range_list(chosen, self._table_index), seconds)
        if rc != 0:
            raise self._fail(rc, "set port rate")
        return len(chosen)

    # ---- port changes ------------------------------------------------------------------
    def _set_ports(self, what: int, up: bool, ports: PortSelection, verb: str) -> None:
        if ports is None:
            raise BadInput(0, f"{verb} takes the ports to change")
        libs = self._lib()
        chosen = self._resolve(ports)
        ids = (ctypes.c_uint32 * len(chosen))(*[int(p.if_index) for p in chosen])
        why = ctypes.create_string_buffer(256)
        rc = libs.platform.ifidx_port_set(what, 1 if up else 0, ids, len(chosen), None, 0, None, why, len(why))
        if rc != 0:
            text = why.value.decode(errors="replace").strip() or error_text(rc)
            raise (BadInput(rc, f"{verb}: {text}") if rc == errno.EINVAL else self._fail(rc, verb))

    def shutdown(self, ports: PortSelection) -> None:
        """Shuts the ports down (admin down)."""
        self._set_ports(_PORT_ADMIN, False, ports, "shutdown")

    def no_shutdown(self, ports: PortSelection) -> None:
        """Enables the ports again (admin up)."""
        self._set_ports(_PORT_ADMIN, True, ports, "no shutdown")

    def set_link(self, ports: PortSelection, up: bool) -> None:
        """Unplugs (up=False) or plugs in (up=True) the ports' cables on the
        simulated switch; port-channels have no cable of their own."""
        self._set_ports(_PORT_LINK, up, ports, "set link")

    def describe(self, port: str | int, text: str | None) -> None:
        """Sets one port's description (None or "": removes it): at most 64
        printable ASCII characters, BadInput otherwise."""
        libs = self._lib()
        chosen = self._resolve(port)
        if len(chosen) != 1:
            raise BadInput(0, f"describe() takes one port, not {len(chosen)}")
        if text is not None and not isinstance(text, str):
            raise BadInput(0, f"a description is text, not {text!r}")
        try:
            raw = text.encode("ascii") if text else None
        except UnicodeEncodeError:
            raise BadInput(errno.EINVAL, "a description is printable ASCII") from None
        why = ctypes.create_string_buffer(256)
        rc = libs.platform.ifidx_port_describe(int(chosen[0].if_index), raw, why, len(why))
        if rc != 0:
            reason = why.value.decode(errors="replace").strip() or error_text(rc)
            raise (BadInput(rc, f"describe: {reason}") if rc == errno.EINVAL else self._fail(rc, "describe"))

    # ---- VLANs ---------------------------------------------------------------------------
    def vlans(self, ids: Iterable[int] | str | None = None) -> list[rec.VlanRecord]:
        """The VLANs `ids` (a list, or "10-12,20") in batches of 200 get
        requests, those found only; None walks the service's whole VLAN
        table, one get-next request a VLAN."""
        libs = self._lib()
        if ids is None:
            return self._walk(libs)
        wanted = _vlan_ids(ids)
        found: list[rec.VlanRecord] = []
        for at in range(0, len(wanted), VLAN_BATCH):
            batch = wanted[at:at + VLAN_BATCH]
            arr = (ctypes.c_uint32 * len(batch))(*batch)
            out = ctypes.c_void_p()
            rc = libs.tallix.tallix_get_vlan_counters(self._handle, arr, len(batch), ctypes.byref(out), 0)
            sampled = time.time_ns()
            raw = self._take_list(libs, rc, out, "VLAN counters")
            found.extend(r for r in (rec.VlanRecord(raw, at, sampled) for at in rec.record_offsets(raw))
                         if r.result == 0)
        return found

    def _walk(self, libs: Libraries) -> list[rec.VlanRecord]:
        found: list[rec.VlanRecord] = []
        key = 0
        for _ in range(VLAN_MAX + 1):
            sent = XportMessage()
            ident = (ctypes.c_uint32 * 1)(key)
            rc = libs.tallix.tallix_get_vlan_counters_req(self._handle, ident, 1, _REQ_GET_NEXT, 0,
                                                          ctypes.byref(sent))
            if rc != 0:
                raise self._fail(rc, "VLAN walk")
            reply = ctypes.c_void_p()
            rc = libs.tallix.tallix_get_vlan_counters_rsp(self._handle, ctypes.byref(reply), ctypes.byref(sent))
            sampled = time.time_ns()
            if rc == rec.E_INVALID:  # no record: the end of the table
                libs.tallix.tallix_lib_free(reply)
                return found
            if rc != 0:
                libs.tallix.tallix_lib_free(reply)
                raise self._fail(rc, "VLAN walk")
            try:
                head = ctypes.string_at(reply.value, rec.REPLY_HEADER_LEN)
                result, walk_status, next_key, count = (
                    _U32.unpack_from(head, off)[0]
                    for off in (rec.REPLY_RESULT_OFF, rec.REPLY_WALK_STATUS_OFF, rec.REPLY_NEXT_KEY_ID_OFF,
                                rec.REPLY_COUNT_OFF))
                body = ctypes.string_at(reply.value + rec.REPLY_HEADER_LEN - rec.LIST_HEADER_LEN,
                                        rec.LIST_HEADER_LEN + rec.RECORD_LEN) if count else b""
            finally:
                libs.tallix.tallix_lib_free(reply)
            if body:  # the 4 bytes before the record stand in for a list's count
                r = rec.VlanRecord(body, rec.LIST_HEADER_LEN, sampled)
                if r.result == 0:
                    found.append(r)
            if result == rec.E_NO_MORE or walk_status == rec.E_NO_MORE or not body or next_key <= key:
                return found
            key = next_key
        return found

    def clear_vlans(self, ids: Iterable[int] | str | None) -> int:
        """Clears the counters of the VLANs `ids` that the switch has (ids it
        lacks are passed over, as the shell does; UnknownVlan when it has none
        of them, and nothing is sent), or of every VLAN with ids=None in one
        request. Returns how many VLANs were cleared (None: the table's size)."""
        libs = self._lib()
        ctx = CliContext(xport_handle=self._handle)
        buf = ctypes.create_string_buffer(_VLAN_CLEAR_HEADER + 32 * (VLAN_BATCH + 1))
        if ids is None:
            present = len(self._walk(libs))
            rc = libs.tallix.clear_vlan_bulk(ctypes.byref(ctx), buf, 0, None, 1)
            if rc != 0:
                raise self._fail(rc, "clear every VLAN")
            return present
        found = [v.vlan_id for v in self.vlans(ids)]
        if not found:
            raise UnknownVlan(errno.ENOENT, f"none of the VLANs {ids!r} is in the switch's VLAN table")
        for at in range(0, len(found), VLAN_BATCH):
            batch = found[at:at + VLAN_BATCH]
            for k, v in enumerate(batch):
                struct.pack_into(">I", buf, _VLAN_CLEAR_HEADER + 32 * k + 4, v)
            rc = libs.tallix.clear_vlan_bulk(ctypes.byref(ctx), buf, len(batch), None, 0)
            if rc != 0:
                raise self._fail(rc, "clear VLANs")
        return len(found)

    def vlan_rates(self, ids: Iterable[int] | str, interval: float = 1.0) -> list[Rate]:
        """Rates of the VLANs `ids` between two samples `interval` seconds apart."""
        if not isinstance(interval, (int, float)) or not 0 < interval <= 3600:
            raise BadInput(0, f"interval must be more than 0 and at most 3600 seconds, not {interval!r}")
        a, t0 = self.vlans(ids), time.monotonic_ns()
        elapsed = self._pause(interval, t0)
        b = self.vlans(ids)
        return _pair(a, b, elapsed if self.manual_clock else time.monotonic_ns() - t0)  # type: ignore[arg-type]

    def __repr__(self) -> str:
        where = "embedded" if self.embedded else f"run_dir={self.run_dir!r}"
        return f"Switch({where}{', closed' if self.closed else ''})"


def _pair(a: list[Any], b: list[Any], elapsed_ns: int) -> list[Rate]:
    before = {r.key_id: r for r in a}
    return [Rate(before.get(r.key_id), r, elapsed_ns) for r in b]


_U32 = struct.Struct(">I")


def _list_bytes(address: int | None) -> bytes:
    """The bytes of a CounterList the library handed out: its count, then its records."""
    if not address:
        raise Error(rec.E_NOMEM, "the library handed out no list")
    count = _U32.unpack(ctypes.string_at(address, rec.LIST_HEADER_LEN))[0]
    return ctypes.string_at(address, rec.LIST_HEADER_LEN + count * rec.RECORD_LEN)


def _vlan_ids(ids: Iterable[int] | str) -> list[int]:
    """The VLAN ids of a list or of "10-12,20", in order, each once; BadInput otherwise."""
    out: list[int] = []
    items: Iterable[Any]
    if isinstance(ids, str):
        items = []
        for part in ids.split(","):
            lo, sep, hi = part.strip().partition("-")
            try:
                a, b = int(lo), int(hi) if sep else int(lo)
            except ValueError:
                raise BadInput(0, f"not a VLAN list: {ids!r}") from None
            if b < a:
                raise BadInput(0, f"a VLAN range that runs backwards: {part.strip()!r}")
            items.extend(range(a, b + 1))  # type: ignore[attr-defined]
    else:
        try:
            items = list(ids)
        except TypeError:
            raise BadInput(0, f"not a VLAN list: {ids!r}") from None
    seen: set[int] = set()
    for v in items:
        if isinstance(v, bool) or not isinstance(v, int) or not VLAN_MIN <= v <= VLAN_MAX:
            raise BadInput(0, f"a VLAN id is 1 to 4094, not {v!r}")
        if v not in seen:
            seen.add(v)
            out.append(v)
    if not out:
        raise BadInput(0, "an empty VLAN list")
    return out
