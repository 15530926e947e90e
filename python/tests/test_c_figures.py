"""The figures the package restates from the C interface are the headers'
own: each Python name with TALLIX_ before it is a #define of
include/tallix/ with the same value."""

from __future__ import annotations

import re
from pathlib import Path

from tallix import _records as rec
from tallix import _switch as sw

INCLUDE = Path(__file__).resolve().parents[2] / "include" / "tallix"


def c_defines() -> dict[str, int]:
    found: dict[str, int] = {}
    for header in INCLUDE.glob("*.h"):
        for m in re.finditer(r"^#define (TALLIX_\w+) (0x[0-9A-Fa-f]+|\d+)u?\b", header.read_text(), re.M):
            found[m.group(1)] = int(m.group(2), 0)
    return found


def test_every_restated_figure_is_the_headers() -> None:
    defines = c_defines()
    restated = {
        "RECORD_LEN": rec.RECORD_LEN,
        "LIST_HEADER_LEN": rec.LIST_HEADER_LEN,
        "REPLY_HEADER_LEN": rec.REPLY_HEADER_LEN,
        "REPLY_RESULT_OFF": rec.REPLY_RESULT_OFF,
        "REPLY_WALK_STATUS_OFF": rec.REPLY_WALK_STATUS_OFF,
        "REPLY_NEXT_KEY_ID_OFF": rec.REPLY_NEXT_KEY_ID_OFF,
        "REPLY_COUNT_OFF": rec.REPLY_COUNT_OFF,
        "KEY_INTF": rec.KEY_INTF,
        "KEY_VLAN": rec.KEY_VLAN,
        "E_NOMEM": rec.E_NOMEM,
        "E_INVALID": rec.E_INVALID,
        "E_NO_MORE": rec.E_NO_MORE,
        "VLAN_BATCH": sw.VLAN_BATCH,
        "REQ_GET_NEXT": sw._REQ_GET_NEXT,
    }
    wrong = {name: (value, defines.get("TALLIX_" + name)) for name, value in restated.items()
             if defines.get("TALLIX_" + name) != value}
    assert not wrong, f"Python figure against the header's (None: no such #define): {wrong}"
