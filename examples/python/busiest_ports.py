#!/usr/bin/python3
"""The busiest ports of a switch: rates over one interval, the top N by
received plus sent bit/s.

    busiest_ports.py [--run-dir DIR] [--top N] [--interval SECONDS]

Without --run-dir it reads the embedded simulated switch."""

import argparse
import sys

import tallix


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--run-dir", help="a running tallix-statsd's run directory")
    ap.add_argument("--top", type=int, default=5)
    ap.add_argument("--interval", type=float, default=1.0)
    args = ap.parse_args()
    try:
        with tallix.Switch(args.run_dir) as sw:
            rates = sw.rates(interval=args.interval)
    except tallix.Error as e:
        print(f"busiest_ports: {e}", file=sys.stderr)
        return 1
    known = [r for r in rates if r.known]
    known.sort(key=lambda r: r.bits_in_per_sec + r.bits_out_per_sec, reverse=True)
    print(f"{'Interface':<16} {'In bit/s':>14} {'Out bit/s':>14} {'In use':>7} {'Out use':>7}")
    for r in known[:args.top]:
        print(f"{r.name:<16} {r.bits_in_per_sec:>14,} {r.bits_out_per_sec:>14,} "
              f"{r.utilisation_in_pct:>6.1f}% {r.utilisation_out_pct:>6.1f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
