"""scripts/fleet --measure: what N switches cost a monitoring system.

For each N: the fleet of scripts/fleet with every target scraped each
INTERVAL seconds, a warm-up of two intervals, then a window of WINDOW
seconds, and one line:

  N switches: S series, scrape p50 A s p99 B s, exporter CPU C ms a scrape,
  D bytes a scrape, Prometheus E samples/s, VictoriaMetrics F bytes a sample

- scrape durations: Prometheus' scrape_duration_seconds of every scrape of
  the window;
- exporter CPU: user + system time of every exporter over the window (from
  /proc), divided by the scrapes;
- bytes: Prometheus' scrape_body_size_bytes (its extra scrape metrics);
- samples/s: rate of prometheus_tsdb_head_samples_appended_total over the
  window (Prometheus scrapes itself too);
- disk bytes a sample: VictoriaMetrics' data directory (du, after a forced
  flush) over the rows it took in (vm_rows_inserted_total).

Then the per-interface cost beside Debian's prometheus-node-exporter: its
netdev collector over 1,000 dummy links in a network namespace (veth pairs
where the kernel has no dummy driver), and a
tallix-exporter (interfaces collector) over a daemon of 1,000 ports, each
scraped SCRAPES times in a row on loopback.

Environment: TALLIX_FLEET_INTERVAL (default 5), TALLIX_FLEET_WINDOW (60),
TALLIX_FLEET_SCRAPES (20).
"""

import json
import os
import re
import subprocess
import sys
import time
import urllib.request

NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def du_bytes(path):
    out = subprocess.run(["du", "-sb", path], capture_output=True, text=True).stdout.split()
    return int(out[0]) if out else 0


def vm_metric(port, name):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=10) as r:
        total = 0.0
        for line in r.read().decode().splitlines():
            if line.startswith(name + "{") or line.startswith(name + " "):
                total += float(line.rsplit(" ", 1)[1])
        return total


def measure_fleet(n, bin_dir, work, Fleet, quantile, interval, window):
    fleet = Fleet(n, bin_dir, work, quiet=True)
    fleet.scrape_interval = interval
    fleet.measuring = True
    try:
        fleet.start()
        fleet.check_all_up()
        time.sleep(2 * interval)
        cpu0 = sum(cpu_seconds(sw["exporter"].pid) for sw in fleet.switches)
        t0 = time.time()
        time.sleep(window)
        cpu1 = sum(cpu_seconds(sw["exporter"].pid) for sw in fleet.switches)
        t1 = time.time()
        w = int(t1 - t0)
        durations = fleet.scrape_durations(w)
        scrapes = len(durations)
        bodies = fleet.prom(f'avg_over_time(scrape_body_size_bytes{{job="tallix"}}[{w}s])')
        body = sum(float(r["value"][1]) for r in bodies) / max(1, len(bodies))
        rate = fleet.prom(f"rate(prometheus_tsdb_head_samples_appended_total[{w}s])")
        samples_per_s = float(rate[0]["value"][1]) if rate else float("nan")
        try:
            urllib.request.urlopen(f"http://127.0.0.1:{fleet.vm_port}/internal/force_flush", timeout=30).read()
        except OSError:
            pass
        time.sleep(1)
        rows = vm_metric(fleet.vm_port, "vm_rows_inserted_total")
        disk = du_bytes(os.path.join(work, "victoria-metrics"))
        series = fleet.series()
        return {
            "n": n, "series": series, "p50": quantile(durations, 0.5), "p99": quantile(durations, 0.99),
            "cpu_ms": 1000 * (cpu1 - cpu0) / max(1, scrapes), "body": body, "samples_per_s": samples_per_s,
            "disk_per_sample": disk / rows if rows else float("nan"), "rows": rows, "scrapes": scrapes,
        }
    finally:
        fleet.stop_all()


def scrape_loop(url, pid, scrapes, netns=None):
    """`scrapes` scrapes in a row: seconds each (client side), CPU seconds
    of `pid` in all, and the last body."""
    prefix = ["ip", "netns", "exec", netns] if netns else []
    times, body = [], b""
    cpu0 = cpu_seconds(pid)
    for _ in range(scrapes):
        t = time.time()
        body = subprocess.run(prefix + ["curl", "-sf", url], capture_output=True, timeout=60).stdout
        times.append(time.time() - t)
    return sorted(times), cpu_seconds(pid) - cpu0, body


def per_interface(bin_dir, work, quantile, scrapes):
    links = 1000
    rows = []
    # node_exporter's netdev collector over 1,000 dummy links of a namespace.
    if os.access(NODE_EXPORTER, os.X_OK) and os.geteuid() == 0:
        ns = f"tallix-measure-{os.getpid()}"
        if subprocess.run(["ip", "netns", "add", ns], capture_output=True).returncode == 0:
            try:
                # Dummy links where the kernel has them, else veth pairs
                # (this machine's kernel has no dummy driver): 1,000 either way.
                batch = "".join(f"link add d{i} type dummy\n" for i in range(links))
                if subprocess.run(["ip", "-n", ns, "-batch", "-"], input=batch, text=True,
                                  capture_output=True).returncode != 0:
                    subprocess.run(["ip", "netns", "del", ns], capture_output=True)
                    subprocess.run(["ip", "netns", "add", ns], check=True)
                    batch = "".join(f"link add v{i} type veth peer name w{i}\n" for i in range(links // 2))
                    subprocess.run(["ip", "-n", ns, "-batch", "-"], input=batch, text=True, check=True)
                subprocess.run(["ip", "-n", ns, "link", "set", "lo", "up"], check=True)
                log = open(os.path.join(work, "node-exporter.log"), "wb")
                p = subprocess.Popen(["ip", "netns", "exec", ns, NODE_EXPORTER, "--collector.disable-defaults",
                                      "--collector.netdev", "--web.listen-address=127.0.0.1:19100"],
                                     stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
                try:
                    time.sleep(1.5)
                    times, cpu, body = scrape_loop("http://127.0.0.1:19100/metrics", p.pid, scrapes, ns)
                    series = sum(1 for l in body.decode().splitlines() if l.startswith("node_network_"))
                    rows.append(("node_exporter netdev", links + 1, times, cpu, len(body), series))
                finally:
                    p.terminate()
                    p.wait()
            finally:
                subprocess.run(["ip", "netns", "del", ns], capture_output=True)
    # tallix-exporter, interfaces collector, over a daemon of 1,000 ports.
    run = os.path.join(work, "measure-run")
    os.makedirs(run, mode=0o700, exist_ok=True)
    chassis = os.path.join(work, "measure-chassis")
    with open(chassis, "w") as f:
        f.write("ethernet 1 1-500 100G\nethernet 2 1-500 100G\nvlan 1\n")
    statsd = subprocess.Popen([f"{bin_dir}/tallix-statsd", "--run-dir", run, "--chassis", chassis],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    log_path = os.path.join(work, "measure-exporter.log")
    exporter = subprocess.Popen([f"{bin_dir}/tallix-exporter", "--connect", run, "--listen", "127.0.0.1:0",
                                 "--collector.disable-defaults", "--collector.interfaces"],
                                stdout=open(log_path, "wb"), stderr=subprocess.STDOUT, start_new_session=True)
    try:
        port = None
        for _ in range(100):
            m = re.search(r"listening on http://127\.0\.0\.1:(\d+)/metrics", open(log_path).read())
            if m:
                port = int(m.group(1))
                break
            time.sleep(0.1)
        url = f"http://127.0.0.1:{port}/metrics"
        subprocess.run(["curl", "-sf", url], capture_output=True)  # the chassis, fetched once
        times, cpu, body = scrape_loop(url, exporter.pid, scrapes)
        series = sum(1 for l in body.decode().splitlines() if l.startswith("tallix_interface_"))
        rows.append(("tallix-exporter interfaces", links, times, cpu, len(body), series))
    finally:
        for p in (exporter, statsd):
            p.terminate()
            p.wait()
    for name, n, times, cpu, size, series in rows:
        print(f"{name}: {n} interfaces, scrape p50 {quantile(times, 0.5):.4f} s p99 {quantile(times, 0.99):.4f} s, "
              f"CPU {1e6 * cpu / scrapes / n:.1f} us an interface a scrape, {size / n:.0f} bytes and "
              f"{series / n:.1f} series an interface", flush=True)


def run(ns, bin_dir, work, Fleet):
    from importlib import import_module

    quantile = import_module("__main__").quantile
    interval = int(os.environ.get("TALLIX_FLEET_INTERVAL", "5"))
    window = int(os.environ.get("TALLIX_FLEET_WINDOW", "60"))
    scrapes = int(os.environ.get("TALLIX_FLEET_SCRAPES", "20"))
    print(f"fleet --measure: scrape interval {interval} s, window {window} s", flush=True)
    for n in ns:
        sub = os.path.join(work, f"n{n}")
        os.makedirs(sub)
        r = measure_fleet(n, bin_dir, sub, Fleet, quantile, interval, window)
        print(f"{r['n']} switches: {r['series']} series, scrape p50 {r['p50']:.4f} s p99 {r['p99']:.4f} s "
              f"({r['scrapes']} scrapes), exporter CPU {r['cpu_ms']:.2f} ms a scrape, {r['body']:.0f} bytes a "
              f"scrape, Prometheus {r['samples_per_s']:.0f} samples/s, VictoriaMetrics "
              f"{r['disk_per_sample']:.2f} bytes a sample ({r['rows']:.0f} samples)", flush=True)
        subprocess.run(["rm", "-rf", sub])
    per_interface(bin_dir, work, quantile, scrapes)
    return 0
