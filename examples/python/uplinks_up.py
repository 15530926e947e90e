#!/usr/bin/python3
"""Fails when any uplink is down: for a cron job or the CI of a network
change. Exit status 0 when every named port is operationally up, 1 when one
is not (each listed on standard error), 2 when the switch cannot be read.

    uplinks_up.py [--run-dir DIR] e1/47-48,po1"""

import argparse
import sys

import tallix


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--run-dir", help="a running tallix-statsd's run directory")
    ap.add_argument("uplinks", help='the uplinks, as the shell takes them: "e1/47-48,po1"')
    args = ap.parse_args()
    try:
        with tallix.Switch(args.run_dir) as sw:
            wanted = {r.if_index for r in sw.counters(args.uplinks)}
            down = [p for p in sw.ports() if p.if_index in wanted and p.oper != "up"]
    except tallix.Error as e:
        print(f"uplinks_up: {e}", file=sys.stderr)
        return 2
    for p in down:
        why = "shut down" if p.admin == "down" else "link down" if p.link != "connected" else "down"
        print(f"uplinks_up: {p.name} is {why}", file=sys.stderr)
    if not down:
        print(f"all {len(wanted)} uplinks up")
    return 1 if down else 0


if __name__ == "__main__":
    sys.exit(main())
