"""The peer a Python user has today: IPRoute().get_links() of every link of
the network namespace it runs in (each with its stats64), one fresh process
a run; prints the median (ns) and the number of links."""

import statistics
import sys
import time

from pyroute2 import IPRoute


def main() -> None:
    calls = int(sys.argv[1])
    with IPRoute() as ip:
        links = ip.get_links()
        assert all(link.get_attr("IFLA_STATS64") is not None for link in links)
        for _ in range(5):
            ip.get_links()
        took = []
        for _ in range(calls):
            t0 = time.perf_counter_ns()
            ip.get_links()
            took.append(time.perf_counter_ns() - t0)
    print(int(statistics.median(took)), len(links))


if __name__ == "__main__":
    main()
