#!/usr/bin/python3
"""Logs the rates of some ports as CSV, one row a port a sample, until
Ctrl-C (or --count samples).

    rate_logger.py [--run-dir DIR] [--ports e1/1-4,po1] [--interval S] [--count N] > rates.csv"""

import argparse
import csv
import sys

import tallix

COLUMNS = ["time", "name", "if_index", "bits_in_per_sec", "bits_out_per_sec", "packets_in_per_sec",
           "packets_out_per_sec", "restarted"]


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--run-dir", help="a running tallix-statsd's run directory")
    ap.add_argument("--ports", default=None, help='ports as the shell takes them, e.g. "e1/1-4,po1"')
    ap.add_argument("--interval", type=float, default=1.0)
    ap.add_argument("--count", type=int, default=0, help="samples to log (0: until Ctrl-C)")
    args = ap.parse_args()
    out = csv.writer(sys.stdout)
    out.writerow(COLUMNS)
    try:
        with tallix.Switch(args.run_dir) as sw:
            for n, sample in enumerate(sw.watch(args.interval, args.ports), start=1):
                for r in sample:
                    out.writerow([r.record.sampled_at.isoformat(), r.name, r.record.if_index, r.bits_in_per_sec,
                                  r.bits_out_per_sec, r.packets_in_per_sec, r.packets_out_per_sec,
                                  int(r.restarted)])
                sys.stdout.flush()
                if n == args.count:
                    break
    except KeyboardInterrupt:
        return 130
    except tallix.Error as e:
        print(f"rate_logger: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
