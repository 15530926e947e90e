"""The 548-byte counter records and their shape as dicts and JSON: the
members, their order and their names are those of the shell's --json (a
test compares the two member by member)."""

from __future__ import annotations

import datetime as _dt
import json
import struct
from typing import Any

# The C interface's figures (include/tallix/records.h and constants.h by
# these names with TALLIX_ before them; a test holds them equal).
RECORD_LEN = 548
LIST_HEADER_LEN = 4
REPLY_HEADER_LEN = 53
REPLY_RESULT_OFF = 4
REPLY_WALK_STATUS_OFF = 12
REPLY_NEXT_KEY_ID_OFF = 20
REPLY_COUNT_OFF = 49
KEY_INTF = 2
KEY_VLAN = 1
E_NOMEM = 0x418D0002
E_INVALID = 0x418D0003
E_NO_MORE = 0x418D000C

# key_type, key_id, 24 bytes, result, 32 counter slots, 36 bytes of the
# service's own, last-cleared seconds (signed) and nanoseconds, valid bits,
# eight averages arrays of three, three sample rates.
_RECORD = struct.Struct(">II24xI32Q36xiIQ24Q3I")
assert _RECORD.size == RECORD_LEN

INTERFACE_COUNTERS: tuple[str, ...] = tuple(
    f"{fam}_{what}_{unit}_{d}"
    for d in ("in", "out")
    for fam, what in (("l3", "routed"), ("l3", "ipv4_ucast"), ("l3", "ipv4_mcast"), ("l3", "ipv6_ucast"),
                      ("l3", "ipv6_mcast"), ("l3", "ucast"), ("l3", "mcast"))
    for unit in ("bytes", "packets")) + (
    "mpls_ucast_bytes_in", "mpls_ucast_packets_in", "mpls_ucast_bytes_out", "mpls_ucast_packets_out")
"""The 32 counter slots of an interface record, in slot order."""

VLAN_COUNTERS: tuple[str, ...] = tuple(
    f"l2_{k}_{u}" for k in ("ucast", "mcast", "bcast", "unknown") for u in ("octets", "packets")) + tuple(
    f"l3_{k}_{u}_{d}" for k in ("routed", "mcast", "ucast") for d in ("in", "out") for u in ("octets", "packets"))
"""The counters of a VLAN record: slots 8 to 27, in slot order."""
VLAN_FIRST_SLOT = 8

AVERAGES: tuple[str, ...] = tuple(
    f"avg_{k}_{u}_{d}" for k in ("l3", "mpls") for d in ("in", "out") for u in ("bytes", "packets"))
"""The averages arrays of an interface record, in record order."""

# The traffic figures every face shows, as IF-MIB counts them: octets are
# routed + MPLS, packets unicast + multicast + MPLS (slots by number).
_IN_OCTETS, _OUT_OCTETS = (0, 28), (14, 30)
_IN_PKTS, _OUT_PKTS = (11, 29, 13), (25, 31, 27)
_M64 = (1 << 64) - 1


def _sum(slots: tuple[int, ...], values: tuple[int, ...]) -> int:
    return sum(values[3 + s] for s in slots) & _M64


def cleared_time(sec: int, nsec: int) -> _dt.datetime | None:
    """The last-cleared time, or None (never cleared, or a time not valid)."""
    if (sec == 0 and nsec == 0) or sec < 0 or nsec > 999_999_999:
        return None
    return _dt.datetime.fromtimestamp(sec, _dt.timezone.utc) + _dt.timedelta(microseconds=nsec // 1000)


def cleared_text(sec: int, nsec: int) -> str | None:
    """The last-cleared time as the shell's JSON writes it ("...T...Z" with nanoseconds)."""
    if cleared_time(sec, nsec) is None:
        return None
    t = _dt.datetime.fromtimestamp(sec, _dt.timezone.utc)
    return t.strftime("%Y-%m-%dT%H:%M:%S") + f".{nsec:09d}Z"


class Record:
    """One record of a counter query: the counters by their names (also as
    attributes: ``r.l3_routed_bytes_in``), the traffic figures, when it was
    last cleared and when it was sampled."""

    __slots__ = ("_raw", "_off", "_v", "sampled_at_ns")

    def __init__(self, raw: bytes, offset: int, sampled_at_ns: int) -> None:
        # The record's bytes stay as they came; its fields (_v) are unpacked
        # on first use, so a caller who reads a few pays for a few.
        self._raw = raw
        self._off = offset
        self.sampled_at_ns = sampled_at_ns

    def _fields(self, name: str) -> tuple[int, ...]:
        if name != "_v":
            raise AttributeError(name)
        v: tuple[int, ...] = _RECORD.unpack_from(self._raw, self._off)
        self._v = v
        return v

    def __getattr__(self, name: str) -> tuple[int, ...]:
        return self._fields(name)

    @property
    def key_type(self) -> int:
        """2 for an interface record, 1 for a VLAN record."""
        return self._v[0]

    @property
    def key_id(self) -> int:
        """The if_index, or the VLAN id."""
        return self._v[1]

    @property
    def result(self) -> int:
        """0 when the service found the port or VLAN."""
        return self._v[2]

    @property
    def last_cleared_sec(self) -> int:
        """The last-cleared time's seconds as the record carries them (0: never)."""
        return self._v[35]

    @property
    def last_cleared_nsec(self) -> int:
        """The last-cleared time's nanoseconds."""
        return self._v[36]

    @property
    def valid_bits(self) -> int:
        """The service's mask of what the record carries."""
        return self._v[37]

    @property
    def sample_rate(self) -> tuple[int, int, int]:
        """The intervals of the three sampling slots, in seconds."""
        v = self._v
        return (v[62], v[63], v[64])

    @property
    def last_cleared(self) -> _dt.datetime | None:
        """When the counters were last cleared (UTC), or None."""
        return cleared_time(self._v[35], self._v[36])

    @property
    def sampled_at(self) -> _dt.datetime:
        """When the sample was taken (UTC)."""
        return _dt.datetime.fromtimestamp(self.sampled_at_ns / 1e9, _dt.timezone.utc)

    def slot(self, n: int) -> int:
        """Counter slot n, 0 to 31."""
        if not 0 <= n < 32:
            raise IndexError(f"counter slots are 0 to 31, not {n}")
        return self._v[3 + n]


def record_offsets(raw: bytes) -> range:
    """Where each record of a CounterList's bytes (its count, then records) starts."""
    return range(LIST_HEADER_LEN, len(raw) - RECORD_LEN + 1, RECORD_LEN)


_KEY_ID = struct.Struct(">I")


def key_id_at(raw: bytes, offset: int) -> int:
    """The key_id of the record at `offset`, without unpacking the rest."""
    return _KEY_ID.unpack_from(raw, offset + 4)[0]


class InterfaceRecord(Record):
    """The counters of one port."""

    __slots__ = ("name", "speed_bps")

    def __init__(self, raw: bytes, offset: int, sampled_at_ns: int, name: str, speed_bps: int) -> None:
        self._raw = raw
        self._off = offset
        self.sampled_at_ns = sampled_at_ns
        self.name = name
        self.speed_bps = speed_bps

    @property
    def if_index(self) -> int:
        """The port's if_index."""
        return self._v[1]

    def __getattr__(self, name: str) -> Any:
        at = _INTF_SLOT.get(name)
        return self._fields(name) if at is None else self._v[at]

    @property
    def counters(self) -> dict[str, int]:
        """Every counter by its name, in slot order."""
        return dict(zip(INTERFACE_COUNTERS, self._v[3:35]))

    @property
    def averages(self) -> dict[str, tuple[int, int, int]]:
        """The eight averages arrays (one value per sampling slot)."""
        a = self._v
        return {n: (a[38 + 3 * i], a[39 + 3 * i], a[40 + 3 * i]) for i, n in enumerate(AVERAGES)}

    @property
    def bytes_in(self) -> int:
        """Octets received as IF-MIB counts them (routed + MPLS)."""
        return _sum(_IN_OCTETS, self._v)

    @property
    def packets_in(self) -> int:
        """Packets received (unicast + multicast + MPLS)."""
        return _sum(_IN_PKTS, self._v)

    @property
    def bytes_out(self) -> int:
        """Octets sent (routed + MPLS)."""
        return _sum(_OUT_OCTETS, self._v)

    @property
    def packets_out(self) -> int:
        """Packets sent (unicast + multicast + MPLS)."""
        return _sum(_OUT_PKTS, self._v)

    def traffic(self) -> tuple[int, int, int, int]:
        """(bytes_in, packets_in, bytes_out, packets_out)."""
        s = self._v
        return (_sum(_IN_OCTETS, s), _sum(_IN_PKTS, s), _sum(_OUT_OCTETS, s), _sum(_OUT_PKTS, s))

    def to_dict(self) -> dict[str, Any]:
        """The record as the shell's --json writes an interface."""
        d: dict[str, Any] = {"name": self.name, "speed_bps": self.speed_bps, "key_type": self.key_type,
                             "key_id": self.key_id, "result": self.result}
        d.update(zip(INTERFACE_COUNTERS, self._v[3:35]))
        d["last_cleared_sec"] = self.last_cleared_sec
        d["last_cleared_nsec"] = self.last_cleared_nsec
        d["valid_bits"] = self.valid_bits
        a = self._v
        for i, n in enumerate(AVERAGES):
            d[n] = [a[38 + 3 * i], a[39 + 3 * i], a[40 + 3 * i]]
        d["sample_rate"] = list(self.sample_rate)
        t = self.traffic()
        d["traffic"] = {"bytes_in": t[0], "packets_in": t[1], "bytes_out": t[2], "packets_out": t[3]}
        d["last_cleared"] = cleared_text(self.last_cleared_sec, self.last_cleared_nsec)
        return d

    def to_json(self, indent: int | None = None) -> str:
        """to_dict() as JSON."""
        return json.dumps(self.to_dict(), indent=indent)

    def __repr__(self) -> str:
        return f"InterfaceRecord({self.name!r}, bytes_in={self.bytes_in}, bytes_out={self.bytes_out})"


# Where each counter lies in a record's unpacked fields (slot n at 3 + n).
_INTF_SLOT = {n: 3 + i for i, n in enumerate(INTERFACE_COUNTERS)}
_VLAN_SLOT = {n: 3 + i + VLAN_FIRST_SLOT for i, n in enumerate(VLAN_COUNTERS)}


class VlanRecord(Record):
    """The counters of one VLAN."""

    __slots__ = ()

    @property
    def vlan_id(self) -> int:
        """The VLAN id."""
        return self.key_id

    def __getattr__(self, name: str) -> Any:
        at = _VLAN_SLOT.get(name)
        return self._fields(name) if at is None else self._v[at]

    @property
    def counters(self) -> dict[str, int]:
        """Every counter by its name."""
        v = self._v
        return {n: v[s] for n, s in _VLAN_SLOT.items()}

    def traffic(self) -> tuple[int, int, int, int]:
        """(L2 octets, L2 packets, L3 routed octets out, L3 routed packets out)."""
        s = self._v[3:]
        return ((s[8] + s[10] + s[12] + s[14]) & _M64, (s[9] + s[11] + s[13] + s[15]) & _M64, s[18], s[19])

    def to_dict(self) -> dict[str, Any]:
        """The record as the shell's --json writes a VLAN."""
        d: dict[str, Any] = {"key_type": self.key_type, "key_id": self.key_id, "result": self.result,
                             "vlan_id": self.key_id}
        d.update(self.counters)
        d["last_cleared_sec"] = self.last_cleared_sec
        d["last_cleared_nsec"] = self.last_cleared_nsec
        d["valid_bits"] = self.valid_bits
        t = self.traffic()
        d["traffic"] = {"l2_octets": t[0], "l2_packets": t[1], "l3_out_octets": t[2], "l3_out_packets": t[3]}
        d["last_cleared"] = cleared_text(self.last_cleared_sec, self.last_cleared_nsec)
        return d

    def to_json(self, indent: int | None = None) -> str:
        """to_dict() as JSON."""
        return json.dumps(self.to_dict(), indent=indent)

    def __repr__(self) -> str:
        return f"VlanRecord({self.vlan_id})"
