// A real Prometheus scrapes two exporters, one on the statistics daemon and
// one with an embedded switch, every second: the series exist with their
// labels, rate() over the simulated traffic is positive, and a clear through
// the library is no counter reset (the counters are the SNMP view's) but
// moves the last-cleared gauge. Skipped when Debian's prometheus package is
// not installed and cannot be.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "child_process.h"
#include "eventually.h"
#include "exporter_port.h"
#include "statsd_process.h"
#include "tallix/tallix.h"
#include "tallix_platform/xport_socket.h"
#include "tls_files.h"

using namespace tallix::test;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

constexpr const char* kPrometheus = "/usr/bin/prometheus";
constexpr const char* kPromtool = "/usr/bin/promtool";

std::string tail(const std::string& text, size_t lines) {
  size_t at = text.size();
  while (lines-- > 0 && at > 0) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at);
}

// Installs the package when it is missing. False, with the reason, when
// that cannot be done here.
bool ensure_prometheus(std::string* why) {
  if (access(kPrometheus, X_OK) == 0 && access(kPromtool, X_OK) == 0) return true;
  std::vector<std::string> base;
  if (geteuid() != 0) base = {"/usr/bin/sudo", "-n"};
  base.insert(base.end(), {"/usr/bin/env", "DEBIAN_FRONTEND=noninteractive", "/usr/bin/apt-get"});
  auto apt = [&](std::vector<std::string> args, std::string* out) {
    std::vector<std::string> cmd = base;
    cmd.insert(cmd.end(), args.begin(), args.end());
    return run_command(cmd, 900s, out);
  };
  const std::vector<std::string> install = {
      "install", "-y", "-q", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=300", "prometheus"};
  std::string out;
  int rc = apt(install, &out);
  if (rc != 0) {  // the package lists may be missing or stale
    apt({"update", "-q", "-o", "DPkg::Lock::Timeout=300"}, nullptr);
    rc = apt(install, &out);
  }
  if (rc != 0) {
    *why = "Debian's prometheus package is not installed and `apt-get install prometheus` failed (exit " +
           std::to_string(rc) + "):" + tail(out, 5);
    return false;
  }
  if (access(kPrometheus, X_OK) != 0 || access(kPromtool, X_OK) != 0) {
    *why = std::string("`apt-get install prometheus` left no ") + kPrometheus + " or " + kPromtool;
    return false;
  }
  return true;
}

class PrometheusApi {
 public:
  explicit PrometheusApi(int port) : port_(port) {}

  bool ready() {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(1);
    c.set_read_timeout(2);
    auto res = c.Get("/-/ready");
    return res && res->status == 200;
  }

  // The instant vector of `promql`: each element's labels and value.
  std::vector<std::pair<json, double>> query(const std::string& promql) {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(2);
    c.set_read_timeout(5);
    auto res = c.Post("/api/v1/query", httplib::Params{{"query", promql}});
    std::vector<std::pair<json, double>> out;
    if (!res || res->status != 200) return out;
    json j = json::parse(res->body, nullptr, false);
    if (j.is_discarded() || j.value("status", "") != "success") return out;
    for (const auto& r : j["data"]["result"])
      out.emplace_back(r["metric"], std::stod(r["value"][1].get<std::string>()));
    return out;
  }

  // The value of a query that yields one element, or NaN.
  double scalar(const std::string& promql) {
    auto v = query(promql);
    return v.size() == 1 ? v[0].second : std::nan("");
  }

  bool eventually(const std::string& promql, const std::function<bool(double)>& ok,
                  std::chrono::seconds within) {
    return tallix::test::eventually([&] { return ok(scalar(promql)); }, within, 500ms);
  }

 private:
  int port_;
};

// The embedded exporter is scraped over HTTPS with basic authentication.
std::string config_for(int daemon_port, int embedded_port, const std::string& ca) {
  return "global:\n"
         "  scrape_interval: 1s\n"
         "  scrape_timeout: 1s\n"
         "scrape_configs:\n"
         "  - job_name: daemon\n"
         "    static_configs:\n"
         "      - targets: ['127.0.0.1:" +
         std::to_string(daemon_port) +
         "']\n"
         "  - job_name: embedded\n"
         "    scheme: https\n"
         "    basic_auth:\n"
         "      username: prometheus\n"
         "      password: s3cret\n"
         "    tls_config:\n"
         "      ca_file: " +
         ca +
         "\n"
         "    static_configs:\n"
         "      - targets: ['127.0.0.1:" +
         std::to_string(embedded_port) + "']\n";
}

// A dashboard expression with Grafana's variables filled in: the daemon's
// job, every switch, interface and VLAN, a rate window that holds several
// scrapes.
std::string with_variables(std::string expr) {
  const std::pair<std::string, std::string> vars[] = {{"$__rate_interval", "10s"},
                                                      {"$job", "daemon"},
                                                      {"$switch", ".*"},
                                                      {"$interface", ".*"},
                                                      {"$vlan", ".*"}};
  for (const auto& [name, value] : vars)
    for (size_t at = expr.find(name); at != std::string::npos; at = expr.find(name, at + value.size()))
      expr.replace(at, name.size(), value);
  return expr;
}

// Every PromQL expression of the dashboard: the panels' targets, and the
// series selectors of its label_values() variables.
std::vector<std::string> dashboard_expressions(const json& dashboard) {
  std::vector<std::string> out;
  for (const auto& panel : dashboard.at("panels"))
    for (const auto& target : panel.at("targets")) out.push_back(target.at("expr").get<std::string>());
  for (const auto& var : dashboard.at("templating").at("list")) {
    if (var.value("type", "") != "query") continue;
    std::string q = var.at("query").at("query").get<std::string>();
    const std::string open = "label_values(";
    size_t comma = q.rfind(',');
    if (q.rfind(open, 0) == 0 && comma != std::string::npos)
      out.push_back(q.substr(open.size(), comma - open.size()));
  }
  return out;
}

}  // namespace

TEST(Prometheus, ScrapesTheExportersComputesRatesAndSeesNoResetOnAClear) {
  std::string why;
  if (!ensure_prometheus(&why)) GTEST_SKIP() << why;
  // Declared before the processes, so it goes after they have stopped.
  struct TempDir {
    std::string path = make_temp_dir("tallix-prometheus");
    ~TempDir() { remove_tree(path); }
  } temp;
  const std::string& dir = temp.path;
  ASSERT_FALSE(dir.empty());
  std::string run_dir = dir + "/run";
  ASSERT_EQ(mkdir(run_dir.c_str(), 0700), 0);

  tallix::test::StatsdProcess statsd(run_dir, /*manual_clock=*/false);
  ASSERT_TRUE(statsd.start()) << statsd.log();
  // The daemon's exporter serves the averages too; the embedded one has the
  // default collectors.
  ChildProcess on_daemon({TALLIX_EXPORTER_PATH, "--connect", run_dir, "--listen", "127.0.0.1:0",
                          "--collector.averages", "--openmetrics.created-samples"},
                         dir + "/exporter-daemon.log");
  // The embedded one serves HTTPS with basic authentication.
  TlsFiles tls;
  ASSERT_TRUE(make_tls_files(dir, &tls, &why)) << why;
  std::ofstream(dir + "/web.yml") << "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n"
                                  << "basic_auth_users:\n  prometheus: " << bcrypt_hash("s3cret") << "\n";
  ChildProcess embedded(
      {TALLIX_EXPORTER_PATH, "--embedded", "--listen", "127.0.0.1:0", "--web.config.file", dir + "/web.yml"},
      dir + "/exporter-embedded.log");
  int daemon_port = exporter_port(on_daemon);
  int embedded_port = exporter_port(embedded);
  ASSERT_GT(daemon_port, 0) << on_daemon.log();
  ASSERT_GT(embedded_port, 0) << embedded.log();

  // Both speak a text exposition that Prometheus' own checker accepts.
  for (int port : {daemon_port, embedded_port}) {
    const bool tls_port = port == embedded_port;
    httplib::Client c((tls_port ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port));
    if (tls_port) {
      c.set_ca_cert_path(tls.ca.c_str());
      c.set_basic_auth("prometheus", "s3cret");
    }
    c.set_read_timeout(10);
    std::string body;
    ASSERT_TRUE(eventually(
        [&] {
          auto res = c.Get("/metrics");
          body = res ? res->body : "";
          return body.find("\ntallix_scrape_success 1\n") != std::string::npos;
        },
        20s, 200ms))
        << tail(body, 5) << "\n"
        << statsd.log() << on_daemon.log();
    std::string lint;
    EXPECT_EQ(run_command({kPromtool, "check", "metrics"}, 60s, &lint, body), 0) << lint;
  }

  int prom_port = free_port();
  EXPECT_EQ(embedded.log().find("s3cret"), std::string::npos) << "a password in the log";
  std::ofstream(dir + "/prometheus.yml") << config_for(daemon_port, embedded_port, tls.ca);
  ChildProcess prometheus(
      {kPrometheus, "--config.file=" + dir + "/prometheus.yml", "--storage.tsdb.path=" + dir + "/data",
       "--web.listen-address=127.0.0.1:" + std::to_string(prom_port)},
      dir + "/prometheus.log");
  PrometheusApi api(prom_port);
  ASSERT_TRUE(eventually([&] { return api.ready(); }, 60s, 250ms)) << tail(prometheus.log(), 20);

  auto is_one = [](double v) { return v == 1; };
  auto positive = [](double v) { return v > 0; };
  for (const char* job : {"daemon", "embedded"}) {
    std::string j = std::string("{job=\"") + job + "\"}";
    EXPECT_TRUE(api.eventually("up" + j, is_one, 30s)) << job << tail(prometheus.log(), 10);
    EXPECT_TRUE(api.eventually("tallix_scrape_success" + j, is_one, 30s)) << job;
  }

  // The series, with their labels: all sixteen of one port, and VLANs.
  auto eth = api.query(R"(tallix_interface_bytes_total{job="embedded",interface="Ethernet1/1"})");
  std::set<std::string> kinds;
  for (const auto& [labels, value] : eth) {
    EXPECT_EQ(labels.value("if_index", ""), "0x1a010001");
    kinds.insert(labels.value("direction", "") + "/" + labels.value("kind", ""));
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"in/routed", "in/ipv4_unicast", "in/ipv4_multicast",
                                          "in/ipv6_unicast", "in/ipv6_multicast", "in/unicast",
                                          "in/multicast", "in/mpls_unicast", "out/routed", "out/ipv4_unicast",
                                          "out/ipv4_multicast", "out/ipv6_unicast", "out/ipv6_multicast",
                                          "out/unicast", "out/multicast", "out/mpls_unicast"}));
  EXPECT_EQ(api.scalar(R"(count(count by (vlan) (tallix_vlan_l2_bytes_total{job="embedded"})))"), 207);
  EXPECT_EQ(
      api.query(R"(tallix_vlan_l3_packets_total{job="daemon",vlan="4094",direction="out",kind="unicast"})")
          .size(),
      1u);
  EXPECT_EQ(
      api.query(
             R"(tallix_interface_sample_interval_seconds{job="daemon",interface="port-channel1",sampling_slot="2"})")
          .size(),
      1u);
  EXPECT_EQ(api.query(R"(tallix_interface_sample_interval_seconds{job="embedded"})").size(), 0u);
  // The port list: an info series per port, speeds for utilisation.
  EXPECT_EQ(
      api.scalar(R"(tallix_interface_info{job="daemon",interface="port-channel1",kind="port_channel"})"), 1);
  EXPECT_TRUE(api.eventually(R"(count(tallix_interface_speed_bytes{job="daemon"}))", positive, 30s));
  EXPECT_TRUE(api.eventually(
      R"(max(rate(tallix_interface_bytes_total{job="daemon",kind="routed"}[5s]) / on (interface) group_left tallix_interface_speed_bytes{job="daemon"}))",
      positive, 30s));

  // Rates over the simulated traffic.
  for (const char* job : {"daemon", "embedded"}) {
    std::string j = std::string("{job=\"") + job + "\"}";
    EXPECT_TRUE(api.eventually("sum(rate(tallix_interface_bytes_total" + j + "[5s]))", positive, 30s)) << job;
    EXPECT_TRUE(api.eventually("sum(rate(tallix_vlan_l2_packets_total" + j + "[5s]))", positive, 30s)) << job;
  }

  // A clear through the library, on the daemon's switch.
  const std::string series =
      R"(tallix_interface_bytes_total{job="daemon",interface="Ethernet1/1",direction="in",kind="routed"})";
  ASSERT_TRUE(api.eventually(series, positive, 30s));
  EXPECT_EQ(api.scalar("resets(" + series + "[1m])"), 0);
  ASSERT_TRUE(tallix::platform::xport_use_socket(run_dir));
  std::time_t cleared_at = std::time(nullptr);
  ASSERT_EQ(tallix_clear_all_intf_counters(1), 0u);
  tallix::platform::xport_use_inproc();
  // The clear's time shows as the gauge, so a scrape after the clear is
  // stored; the counters went on through it.
  auto around_clear = [&](double v) {
    return v >= static_cast<double>(cleared_at - 5) && v <= static_cast<double>(cleared_at + 5);
  };
  EXPECT_TRUE(api.eventually(
      R"(tallix_interface_last_cleared_timestamp_seconds{job="daemon",interface="Ethernet1/1"})",
      around_clear, 30s));
  EXPECT_EQ(api.scalar("resets(" + series + "[1m])"), 0) << tail(prometheus.log(), 10);
  EXPECT_EQ(api.scalar(R"(sum(resets(tallix_interface_bytes_total{job="daemon"}[1m])))"), 0);
  // The counters' creation time (the scraper asked for OpenMetrics) is the
  // service's start: before the clear, and the same for every series.
  EXPECT_TRUE(api.eventually(
      R"(max(tallix_interface_bytes_created{job="daemon"}) - min(tallix_interface_bytes_created{job="daemon"}))",
      [](double v) { return v == 0; }, 30s));
  EXPECT_LT(api.scalar(R"(max(tallix_interface_bytes_created{job="daemon"}))"),
            static_cast<double>(cleared_at));

  // The series Prometheus stores. With the default collectors and no
  // _created samples (the embedded exporter), a port has the figure
  // docs/exporter.md gives, a VLAN too; with them (the daemon's exporter),
  // every counter series of a port has its _created series beside it.
  const std::string port = R"(interface="Ethernet1/1")";
  EXPECT_EQ(api.scalar("count({job=\"embedded\"," + port + "})"), 42) << "series of a port";
  EXPECT_EQ(api.scalar(R"(count({job="embedded",vlan="10"}))"), 20) << "series of a VLAN";
  EXPECT_TRUE(std::isnan(api.scalar(R"(count({job="embedded",__name__=~".+_created"}))")));
  const double counters = api.scalar("count({job=\"daemon\",__name__=~\".+_total\"," + port + "})");
  EXPECT_GT(counters, 0);
  EXPECT_EQ(api.scalar("count({job=\"daemon\",__name__=~\".+_created\"," + port + "})"), counters);
  EXPECT_EQ(api.scalar(R"(count({job="embedded",__name__=~"process_.+"}))"), 6);
  EXPECT_EQ(api.scalar(R"(tallix_exporter_build_info{job="embedded"})"), 1);
  EXPECT_GT(api.scalar(R"(tallix_exporter_scrapes_total{job="embedded"})"), 0);
  std::printf(
      "series of Ethernet1/1: %g by default, %g of them counters; with the averages %g counters; "
      "of VLAN 10: %g; process_ series: %g\n",
      api.scalar("count({job=\"embedded\"," + port + "})"),
      api.scalar("count({job=\"embedded\",__name__=~\".+_total\"," + port + "})"), counters,
      api.scalar(R"(count({job="embedded",vlan="10"}))"),
      api.scalar(R"(count({job="embedded",__name__=~"process_.+"}))"));

  // Every expression of the shipped dashboard returns data (after a clear,
  // so the time-since-clear panel has some too).
  std::ifstream dashboard_file(TALLIX_DASHBOARD_PATH);
  ASSERT_TRUE(dashboard_file) << TALLIX_DASHBOARD_PATH;
  json dashboard = json::parse(dashboard_file, nullptr, false);
  ASSERT_FALSE(dashboard.is_discarded()) << TALLIX_DASHBOARD_PATH << " is not JSON";
  std::vector<std::string> exprs = dashboard_expressions(dashboard);
  EXPECT_GE(exprs.size(), 12u);
  for (const std::string& expr : exprs) {
    std::string promql = with_variables(expr);
    EXPECT_TRUE(eventually([&] { return !api.query(promql).empty(); }, 30s, 500ms)) << "no data: " << promql;
  }

  // Without its daemon the exporter still answers every scrape in time,
  // with tallix_scrape_success 0, and logs why.
  statsd.stop();
  EXPECT_TRUE(api.eventually(R"(tallix_scrape_success{job="daemon"})", [](double v) { return v == 0; }, 30s));
  EXPECT_EQ(api.scalar(R"(up{job="daemon"})"), 1);
  EXPECT_NE(on_daemon.log().find("scrape failed: "), std::string::npos) << on_daemon.log();

  EXPECT_EQ(prometheus.stop(20s), 0) << tail(prometheus.log(), 10);
  EXPECT_EQ(on_daemon.stop(), 0) << on_daemon.log();
  EXPECT_EQ(embedded.stop(), 0) << embedded.log();
}
