"""The switch's forwarding-statistics service from Python, on libtallix.

``Switch`` opens a switch (a running tallix-statsd by its run directory, or
the simulated switch embedded in the process); its methods get counters and
rates, clear them, set port rates, read VLANs and change ports. Every
failure raises ``Error`` or one of its subclasses; nothing is printed."""

from ._errors import BadInput, Closed, Error, Timeout, Unreachable, UnknownPort, UnknownVlan
from ._ports import Port, PortSelection
from ._records import AVERAGES, INTERFACE_COUNTERS, VLAN_COUNTERS, InterfaceRecord, Record, VlanRecord
from ._switch import Rate, Switch

__all__ = ["AVERAGES", "BadInput", "Closed", "Error", "INTERFACE_COUNTERS", "InterfaceRecord", "Port", "PortSelection",
           "Rate", "Record", "Switch", "Timeout", "UnknownPort", "UnknownVlan", "Unreachable", "VLAN_COUNTERS", "VlanRecord"]
__version__ = "1.0.0"
