"""scripts/fleet --shards K: the fleet scraped by K vmagents, not one Prometheus.

K Debian vmagents share the fleet's targets through their scrape sharding
(-promscrape.cluster.membersCount K, memberNum 0..K-1, replicationFactor R:
every switch is scraped by R of them) and remote-write to one
VictoriaMetrics, which keeps one sample of the R (-dedup.minScrapeInterval
of one scrape interval). Checks:

  - every switch is scraped by exactly R shards, and each shard's targets;
  - one query across all shards names every switch, up and scraped;
  - a shard killed: with R >= 2 every switch's series go on without a gap
    longer than two intervals (its replica); with R = 1 its switches' series
    stop, and the gap until the shard is back is measured.

With --measure, before the kill, a window of WINDOW seconds gives each
shard's targets, series, CPU (user + system over the window, from /proc) and
resident memory, and VictoriaMetrics' samples/s, CPU, memory and disk bytes
a sample (du after a forced flush over the rows it took in).

Environment: TALLIX_FLEET_INTERVAL (scrape interval, default 2; 15 with
--measure), TALLIX_FLEET_WINDOW (60).
"""

import json
import os
import time
import urllib.request

VMAGENT = "/usr/bin/vmagent"


def rss_bytes(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def get_json(url):
    with urllib.request.urlopen(url, timeout=20) as r:
        return json.load(r)


class Shards:
    def __init__(self, fleet, k, r, interval, h):
        self.fleet, self.k, self.r, self.interval, self.h = fleet, k, r, interval, h
        self.agents = []  # dicts: num, port, proc

    def start(self):
        f, h = self.fleet, self.h
        f.start_switches()
        # A query over the whole fleet touches every series: no cap on them.
        f.start_victoria(f"-dedup.minScrapeInterval={self.interval}s", "-search.maxUniqueTimeseries=100000000")
        h.wait_for(lambda: h.http_ok(f"http://127.0.0.1:{f.vm_port}/health"), 30, "victoria-metrics answers",
                   f.log_tail("victoria-metrics.log"))
        config = os.path.join(f.work, "vmagent.yml")
        with open(config, "w") as out:
            out.write(f"""global:
  scrape_interval: {self.interval}s
  scrape_timeout: {self.interval}s
scrape_configs:
  - job_name: tallix
    file_sd_configs:
      - files: ['{f.work}/targets.json']
""")
        for num in range(self.k):
            self.start_agent(num, config)
        for a in self.agents:
            h.wait_for(lambda: h.http_ok(f"http://127.0.0.1:{a['port']}/health"), 30, f"vmagent {a['num']} answers",
                       f.log_tail(f"vmagent-{a['num']}.log"))

    def start_agent(self, num, config):
        f = self.fleet
        port = self.h.free_port()
        proc = f.spawn(f"vmagent {num}",
                       [VMAGENT, f"-promscrape.config={config}", f"-httpListenAddr=127.0.0.1:{port}",
                        f"-remoteWrite.url=http://127.0.0.1:{f.vm_port}/api/v1/write",
                        f"-remoteWrite.tmpDataPath={f.work}/vmagent-{num}", "-remoteWrite.flushInterval=1s",
                        f"-promscrape.cluster.membersCount={self.k}", f"-promscrape.cluster.memberNum={num}",
                        f"-promscrape.cluster.replicationFactor={self.r}", "-loggerLevel=ERROR",
                        "-promscrape.fileSDCheckInterval=1s"],
                       os.path.join(f.work, f"vmagent-{num}.log"))
        agent = {"num": num, "port": port, "proc": proc}
        self.agents = [a for a in self.agents if a["num"] != num] + [agent]
        self.agents.sort(key=lambda a: a["num"])

    def targets(self, a):
        """The switches shard `a` scrapes, with their health."""
        got = get_json(f"http://127.0.0.1:{a['port']}/api/v1/targets?state=active")
        return {t["labels"].get("switch"): t.get("health") for t in got["data"]["activeTargets"]}

    # -- checks ---------------------------------------------------------
    def check_spread(self):
        """Every switch scraped by exactly R shards, every one up."""
        names = {sw["name"] for sw in self.fleet.switches}

        def spread():
            self.owned = [self.targets(a) for a in self.agents]
            count = {}
            for owned in self.owned:
                for name, health in owned.items():
                    if health == "up":
                        count[name] = count.get(name, 0) + 1
            return all(count.get(n) == self.r for n in names) and set(count) == names

        self.h.wait_for(spread, 60, f"every switch scraped and up on exactly {self.r} of {self.k} shards",
                        lambda: json.dumps([len(o) for o in self.owned]))

    def check_query_across_shards(self):
        f = self.fleet
        names = {sw["name"] for sw in f.switches}
        f.check_all_up()
        got = {x["metric"].get("switch") for x in
               f.vm('sum by (switch) (tallix_interface_bytes_total{kind="routed"})')}
        if got != names:
            raise self.h.Failure(f"bytes by switch across shards: {len(got)} switches, the fleet has {len(names)}")

    def staleness(self, switches):
        """Seconds since the newest sample of `up`, the worst of `switches`."""
        sel = "|".join(sorted(switches))
        got = self.fleet.vm(f'max(time() - timestamp(up{{job="tallix",switch=~"{sel}"}}))')
        return float(got[0]["value"][1]) if got else float("inf")

    def check_shard_killed(self):
        f, h = self.fleet, self.h
        victim = self.agents[0]
        theirs = set(self.targets(victim))
        f.stop_proc(victim["proc"])
        killed = time.time()
        if self.r >= 2:
            # Every one of its switches is still scraped by a replica:
            # watch their newest sample for four intervals.
            worst = 0.0
            while time.time() < killed + 4 * self.interval + 2:
                worst = max(worst, self.staleness(theirs))
                time.sleep(0.5)
            # Newest sample: up to one interval old, plus remote-write's
            # flush and the query's own lag.
            if worst > 2 * self.interval + 2:
                raise h.Failure(f"shard 0 killed: its {len(theirs)} switches' series stopped "
                                f"({worst:.1f} s since the newest sample) although R = {self.r}")
            self.gap = f"none: newest sample at most {worst:.1f} s old through the replicas"
        else:
            time.sleep(3 * self.interval)
            stale = self.staleness(theirs)
            if stale < 2 * self.interval:
                raise h.Failure("shard 0 killed with R = 1: its switches' series did not stop")
            restarted = time.time()
            self.start_agent(0, os.path.join(f.work, "vmagent.yml"))
            h.wait_for(lambda: self.staleness(theirs) < self.interval + 2, 60,
                       "shard 0 restarted: its switches' series back")
            back = time.time()
            self.gap = (f"the whole outage: no other shard takes its switches; back {back - restarted:.1f} s "
                        f"after its restart ({back - killed:.1f} s down in all)")
        self.victim_switches = len(theirs)

    # -- figures --------------------------------------------------------
    def measure(self, window, cpu_seconds, du_bytes, vm_metric):
        f = self.fleet
        time.sleep(2 * self.interval)
        pids = [a["proc"].pid for a in self.agents]
        vm_pid = next(p.pid for name, p in f.procs if name == "victoria-metrics")
        exporters = [sw["exporter"].pid for sw in f.switches]
        rows0 = vm_metric(f.vm_port, "vm_rows_inserted_total")
        c0 = [cpu_seconds(p) for p in pids]
        v0, e0, t0 = cpu_seconds(vm_pid), sum(cpu_seconds(p) for p in exporters), time.time()
        time.sleep(window)
        c1 = [cpu_seconds(p) for p in pids]
        v1, e1, t1 = cpu_seconds(vm_pid), sum(cpu_seconds(p) for p in exporters), time.time()
        rows1 = vm_metric(f.vm_port, "vm_rows_inserted_total")
        w = t1 - t0
        series = {x["metric"].get("switch"): float(x["value"][1])
                  for x in f.vm('max by (switch) (scrape_samples_scraped{job="tallix"})')}
        lines = []
        for a, before, after in zip(self.agents, c0, c1):
            owned = self.targets(a)
            lines.append(f"  shard {a['num']}: {len(owned)} switches, "
                         f"{sum(series.get(n, 0) for n in owned):.0f} series, CPU {100 * (after - before) / w:.1f}% "
                         f"of a core, {rss_bytes(a['proc'].pid) / 2**20:.0f} MiB resident")
        try:
            urllib.request.urlopen(f"http://127.0.0.1:{f.vm_port}/internal/force_flush", timeout=30).read()
        except OSError:
            pass
        time.sleep(1)
        rows = vm_metric(f.vm_port, "vm_rows_inserted_total")
        disk = du_bytes(os.path.join(f.work, "victoria-metrics"))
        lines.append(f"  victoria-metrics: {(rows1 - rows0) / w:.0f} samples/s in (replicas included), "
                     f"CPU {100 * (v1 - v0) / w:.1f}% of a core, {rss_bytes(vm_pid) / 2**20:.0f} MiB resident, "
                     f"{disk / rows:.2f} bytes a sample on disk ({rows:.0f} samples)")
        stored = f.vm('count({job="tallix"})')
        lines.append(f"  exporters: CPU {100 * (e1 - e0) / w:.1f}% of a core in all, "
                     f"{sum(series.values()):.0f} samples a scrape of each switch in all, "
                     f"{float(stored[0]['value'][1]) if stored else 0:.0f} series stored")
        return lines


def run(args, bin_dir, work, Fleet, h):
    import fleet_measure  # scripts/fleet_measure.py

    measuring = args.measure
    interval = int(os.environ.get("TALLIX_FLEET_INTERVAL", "15" if measuring else "2"))
    window = int(os.environ.get("TALLIX_FLEET_WINDOW", "60"))
    started = time.time()
    fleet = Fleet(args.n, bin_dir, work, quiet=measuring)
    shards = Shards(fleet, args.shards, args.replicas, interval, h)
    try:
        shards.start()
        fleet.say(f"fleet: {args.n} switches, {args.shards} vmagents (R = {args.replicas}), "
                  f"victoria-metrics on 127.0.0.1:{fleet.vm_port}")
        shards.check_spread()
        fleet.say("  ok: spread")
        shards.check_query_across_shards()
        fleet.say("  ok: query across shards")
        figures = []
        if measuring:
            figures = shards.measure(window, fleet_measure.cpu_seconds, fleet_measure.du_bytes,
                                     fleet_measure.vm_metric)
        shards.check_shard_killed()
        fleet.say("  ok: shard killed")
        print(f"fleet: {args.n} switches on {args.shards} shards (R = {args.replicas}, every {interval} s), "
              f"shard 0 killed ({shards.victim_switches} switches): gap {shards.gap}; checks ok in "
              f"{time.time() - started:.0f} s", flush=True)
        for line in figures:
            print(line, flush=True)
        return 0
    finally:
        fleet.stop_all()
