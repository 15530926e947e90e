"""Ports as the shell takes them: "e1/1-4,po1", a list of names or if_indexes."""

from __future__ import annotations

import ctypes
import re
import struct
from collections.abc import Iterable
from dataclasses import dataclass
from typing import Union

from ._errors import IFIDX_NOT_FOUND, BadInput, UnknownPort
from ._lib import IfidxPort, Libraries

PortSelection = Union[str, int, Iterable[Union[str, int]], None]
"""What a call takes for ports: None (every port), "e1/1-4,po1", an
if_index, or a list of names and if_indexes."""

_TYPES = {0x1A: "ethernet", 0x22: "port-channel"}
_RANGE = re.compile(r"^(.*?)(\d+)-(\d+)$")


@dataclass(frozen=True)
class Port:
    """One port of the switch's port table, with its state when it was read."""

    name: str
    if_index: int
    type: str
    speed_bps: int
    admin: str = "up"
    """"up", or "down" when shut down"""
    link: str = "connected"
    """"connected", or "unplugged" when the cable is out"""
    oper: str = "up"
    """"up" or "down": whether it passes traffic"""
    description: str | None = None
    """the port's description where the switch has one"""

    def to_dict(self) -> dict[str, object]:
        """The port as a dict."""
        return {"name": self.name, "if_index": self.if_index, "type": self.type, "speed_bps": self.speed_bps,
                "admin": self.admin, "link": self.link, "oper": self.oper, "description": self.description}


def port_table(libs: Libraries) -> list[IfidxPort]:
    """Every port the platform knows, in if_index order."""
    p = libs.platform
    n = p.ifidx_port_list(None, 0)
    while True:
        arr = (IfidxPort * max(n, 1))()
        got = p.ifidx_port_list(arr, n)
        if got <= n:
            return list(arr[:got])
        n = got


def type_word(t: int) -> str:
    return _TYPES.get(t, "other")


def _by_name(libs: Libraries, name: str) -> int:
    port = IfidxPort()
    rc = libs.platform.ifidx_port_by_name(name.encode(), ctypes.byref(port))
    if rc == IFIDX_NOT_FOUND:
        raise UnknownPort(rc, f"no port named {name!r}")
    if rc != 0:
        raise UnknownPort(rc, f"cannot look up {name!r}")
    return int(port.if_index)


def resolve(libs: Libraries, wanted: PortSelection, table: list[IfidxPort]) -> list[IfidxPort]:
    """The ports `wanted` names, in if_index order, each once. BadInput for a
    list that cannot name ports, UnknownPort for a name or if_index the
    switch does not have."""
    if wanted is None:
        return table
    items: list[str | int]
    if isinstance(wanted, str):
        items = [s.strip() for s in wanted.split(",")]
    elif isinstance(wanted, bool):
        raise BadInput(0, f"not a port list: {wanted!r}")
    elif isinstance(wanted, int):
        items = [wanted]
    else:
        try:
            items = list(wanted)
        except TypeError:
            raise BadInput(0, f"not a port list: {wanted!r}") from None
    if not items:
        raise BadInput(0, "an empty port list")
    index_of = {int(p.if_index): i for i, p in enumerate(table)}
    chosen: set[int] = set()
    for item in items:
        if isinstance(item, bool) or not isinstance(item, (str, int)):
            raise BadInput(0, f"not a port name or if_index: {item!r}")
        if isinstance(item, int):
            if item not in index_of:
                raise UnknownPort(IFIDX_NOT_FOUND, f"no port with if_index 0x{item:x}")
            chosen.add(index_of[item])
            continue
        if not item:
            raise BadInput(0, "an empty item in the port list")
        m = _RANGE.match(item)
        if m is None:
            chosen.add(index_of[_by_name(libs, item)])
            continue
        first, last = _by_name(libs, m.group(1) + m.group(2)), _by_name(libs, m.group(1) + m.group(3))
        if last < first:
            raise BadInput(0, f"a range that runs backwards: {item!r}")
        chosen.update(range(index_of[first], index_of[last] + 1))
    return [table[i] for i in sorted(chosen)]


def range_list(ports: list[IfidxPort], table_index: dict[int, int]) -> ctypes.Array[ctypes.c_char]:
    """The IfIndexRangeList of `ports`: one range a run of neighbours in the table."""
    runs: list[tuple[int, int]] = []
    last_pos = -2
    for p in ports:
        pos = table_index[int(p.if_index)]
        if runs and pos == last_pos + 1:
            runs[-1] = (runs[-1][0], int(p.if_index))
        else:
            runs.append((int(p.if_index), int(p.if_index)))
        last_pos = pos
    if len(runs) > 0xFFFF:
        raise BadInput(0, "too many separate ranges of ports")
    buf = ctypes.create_string_buffer(4 + 8 * len(runs))
    struct.pack_into("=H", buf, 0, len(runs))
    for i, (a, b) in enumerate(runs):
        struct.pack_into("=II", buf, 4 + 8 * i, a, b)
    return buf
