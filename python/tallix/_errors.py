"""The exceptions of the package: one base class carrying the result code."""

from __future__ import annotations

import errno

# The interface-index service's code for a name or if_index it does not know.
IFIDX_NOT_FOUND = 0x40A00001


class Error(Exception):
    """A call of the library or the platform failed.

    ``code`` is the result the call returned (a library code such as
    0x418D0001, a code of the interface-index service, or an ``errno`` value
    of the transport); ``text`` what it means."""

    def __init__(self, code: int, text: str) -> None:
        super().__init__(f"{text} (0x{code:x})" if code > 0xFFFF else f"{text} (errno {code})" if code else text)
        self.code = code
        self.text = text


class Timeout(Error, TimeoutError):
    """The switch did not answer within the wait (a stopped or overloaded daemon)."""


class Unreachable(Error, ConnectionError):
    """No switch answers where it was looked for, or it went away during a call."""


class UnknownPort(Error, LookupError):
    """A port name or if_index the switch does not have."""


class UnknownVlan(Error, LookupError):
    """None of the VLANs asked for is in the switch's VLAN table."""


class BadInput(Error, ValueError):
    """An argument that cannot be right, found before anything was sent."""


class Closed(Error, ValueError):
    """The Switch was closed; open a new one."""


_UNREACHABLE = {errno.ECONNREFUSED, errno.ECONNRESET, errno.ENOENT, errno.EPIPE, errno.ENOTDIR,
                errno.EACCES, errno.EAGAIN}


def error_for(code: int, text: str) -> Error:
    """The exception of the class a caller acts on for result `code`."""
    if code == errno.ETIMEDOUT:
        return Timeout(code, text)
    if code in _UNREACHABLE:
        return Unreachable(code, text)
    if code == IFIDX_NOT_FOUND:
        return UnknownPort(code, text)
    return Error(code, text)
