"""Finding and loading the C libraries, and the prototypes of what is called.

Looked for, in order: the directory in $TALLIX_LIB_DIR (a build tree, such as
build/default); the libdir pkg-config gives for the ``tallix`` package; the
system's library path. The platform library is loaded first and its names
made global, since libtallix.so leaves them for it to define."""

from __future__ import annotations

import ctypes
import os
import shutil
import subprocess
import threading
from dataclasses import dataclass

from ._errors import Error

_NAMES = ("libtallix_platform.so.1", "libtallix.so.1", "libtallix_switch.so.1")


class IfidxPort(ctypes.Structure):
    _fields_ = [("if_index", ctypes.c_uint32), ("type", ctypes.c_uint8), ("name", ctypes.c_char * 32),
                ("speed_bps", ctypes.c_uint64)]


class IfidxPortState(ctypes.Structure):
    _fields_ = [("if_index", ctypes.c_uint32), ("admin_up", ctypes.c_uint8), ("oper_up", ctypes.c_uint8),
                ("link_connected", ctypes.c_uint8), ("changed", ctypes.c_uint8),
                ("last_change_ns", ctypes.c_uint64), ("last_change_unix_ns", ctypes.c_int64),
                ("oper_changes", ctypes.c_uint64)]


class IfidxPortDescription(ctypes.Structure):
    _fields_ = [("if_index", ctypes.c_uint32), ("text", ctypes.c_char * 65)]


class CliContext(ctypes.Structure):
    """What a command handler is given; clear_vlan_bulk reads only the transport handle."""

    _fields_ = [("param_count", ctypes.c_uint8), ("xport_handle", ctypes.c_uint32), ("cmd_word", ctypes.c_uint32),
                ("params", ctypes.c_void_p), ("redundancy_role", ctypes.c_uint32), ("request", ctypes.c_void_p)]


class XportMessage(ctypes.Structure):
    _fields_ = [("opaque", ctypes.c_uint64 * 8)]


@dataclass(frozen=True)
class Libraries:
    """The three loaded libraries and where they came from."""

    platform: ctypes.CDLL
    tallix: ctypes.CDLL
    switch: ctypes.CDLL
    directory: str


def _candidates() -> list[tuple[str, str | None]]:
    """(where, directory) pairs in search order; directory "" is the system
    path, None a place that gave no directory (`where` says why)."""
    out: list[tuple[str, str | None]] = []
    env = os.environ.get("TALLIX_LIB_DIR", "")
    if env:
        out.append(("$TALLIX_LIB_DIR", env))
    if shutil.which("pkg-config"):
        try:
            got = subprocess.run(["pkg-config", "--variable=libdir", "tallix"], capture_output=True, text=True,
                                 timeout=10, check=False)
            if got.returncode == 0 and got.stdout.strip():
                out.append(("pkg-config tallix", os.path.normpath(got.stdout.strip())))
            else:
                out.append(("pkg-config tallix (no such package on PKG_CONFIG_PATH)", None))
        except (OSError, subprocess.SubprocessError) as e:
            out.append((f"pkg-config tallix ({e})", None))
    else:
        out.append(("pkg-config (not installed)", None))
    out.append(("the system's library path", ""))
    return out


def _load(directory: str) -> Libraries:
    loaded = [ctypes.CDLL(os.path.join(directory, n) if directory else n, mode=ctypes.RTLD_GLOBAL)
              for n in _NAMES]
    return Libraries(loaded[0], loaded[1], loaded[2], directory)


def _declare(libs: Libraries) -> None:
    u32, u64, sz, vp, cp = ctypes.c_uint32, ctypes.c_uint64, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_char_p
    pvp = ctypes.POINTER(ctypes.c_void_p)
    msg = ctypes.POINTER(XportMessage)
    t, p, s = libs.tallix, libs.platform, libs.switch
    protos = [
        (t.tallix_get_intf_counters, u32, [u32, vp, pvp, ctypes.c_uint8]),
        (t.tallix_clear_intf_counters, u32, [u32, vp]),
        (t.tallix_clear_all_intf_counters, u32, [u32]),
        (t.tallix_set_port_rate, u32, [u32, vp, u32]),
        (t.tallix_get_vlan_counters, u32, [u32, vp, u32, pvp, ctypes.c_uint8]),
        (t.tallix_get_vlan_counters_req, u32, [u32, vp, u32, u32, ctypes.c_uint8, msg]),
        (t.tallix_get_vlan_counters_rsp, u32, [u32, pvp, msg]),
        (t.tallix_lib_free, None, [vp]),
        (t.clear_vlan_bulk, u32, [ctypes.POINTER(CliContext), vp, u32, vp, u32]),
        (p.errcode_to_str, cp, [u32]),
        (p.ifidx_port_list, sz, [vp, sz]),
        (p.ifidx_port_by_name, u32, [cp, ctypes.POINTER(IfidxPort)]),
        (p.ifidx_port_states, u32, [vp, sz, sz, ctypes.POINTER(sz)]),
        (p.ifidx_port_set, u32, [u32, ctypes.c_int, vp, sz, vp, sz, ctypes.POINTER(sz), cp, sz]),
        (p.ifidx_port_learn, u32, []),
        (p.ifidx_port_descriptions, u32, [vp, sz, ctypes.POINTER(sz)]),
        (p.ifidx_port_describe, u32, [u32, cp, cp, sz]),
        (s.tallix_switch_open_embedded, ctypes.c_int, [cp, ctypes.c_int, u64, pvp, cp, sz]),
        (s.tallix_switch_open_daemon, ctypes.c_int, [cp, u32, pvp, cp, sz]),
        (s.tallix_switch_close, None, [vp]),
        (s.tallix_switch_advance, ctypes.c_int, [vp, u32, u64]),
        (s.tallix_switch_set_wait_unit, None, [u64]),
    ]
    for fn, res, args in protos:
        fn.restype = res
        fn.argtypes = args


_lock = threading.Lock()
_libs: Libraries | None = None


def libraries() -> Libraries:
    """The loaded libraries (loaded on first use); Error naming every place
    tried when none holds them."""
    global _libs
    with _lock:
        if _libs is not None:
            return _libs
        tried: list[str] = []
        for where, directory in _candidates():
            if directory is None:
                tried.append(where)
                continue
            try:
                libs = _load(directory)
            except OSError as e:
                tried.append(f"{where} ({directory or 'ld.so'}): {e}")
                continue
            _declare(libs)
            _libs = libs
            return libs
        raise Error(0, "cannot load libtallix: tried " + "; ".join(tried) +
                    ". Set TALLIX_LIB_DIR to a build tree (build/default) or install the libraries")


def error_text(code: int) -> str:
    """What a result code means, in the platform's words."""
    raw = libraries().platform.errcode_to_str(code)
    return raw.decode(errors="replace") if raw else f"error {code}"
