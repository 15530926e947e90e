// Peer: the kernel's own way to fetch many interfaces' counters in one
// request, an RTM_GETSTATS dump of IFLA_STATS_LINK_64 over rtnetlink, here
// of 1,000 interfaces in a network namespace the benchmark creates and
// deletes again.
#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "results.h"
#include "suite.h"

namespace tallix::bench {

namespace {

// Times one RTM_GETSTATS dump over a namespace filled with throwaway interfaces. The first
// benchmark call goes through dumper(), which builds the single StatsDump: start() creates the
// namespace, fills it from an ip batch file and opens a netlink socket inside it. Later calls
// reuse that object or its recorded failure. stop(), queued with at_end, closes the socket and
// deletes the namespace.
constexpr int kInterfaces = 1000;

// True only when the command exits with status 0; its output is discarded, so callers supply their
// own failure text.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class StatsDump {
 public:
  bool start(std::string* why) {
    if (geteuid() != 0) {
      *why = "needs root: creates a network namespace with 1000 interfaces";
      return false;
    }
    ns_ = "tallix-bench-" + std::to_string(getpid());
    if (!run("ip netns add " + ns_)) {
      *why = "ip netns add failed (no iproute2, or no network namespaces here)";
      // Cleared so that stop() does not try to delete a namespace that was never created.
      ns_.clear();
      return false;
    }
    // ns_ stays set if this step or open_socket() fails, so the stop() queued by dumper() still
    // removes a half-filled namespace.
    if (!make_interfaces(why)) return false;
    return open_socket(why);
  }

  void stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!ns_.empty()) run("ip netns del " + ns_);
    ns_.clear();
  }

  // One dump; returns how many interfaces' counters it copied out.
  int dump() {
    struct {
      nlmsghdr nh;
      if_stats_msg ifsm;
    } req{};
    req.nh.nlmsg_len = NLMSG_LENGTH(sizeof(if_stats_msg));
    req.nh.nlmsg_type = RTM_GETSTATS;
    req.nh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.nh.nlmsg_seq = ++seq_;
    req.ifsm.family = AF_UNSPEC;
    req.ifsm.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
    if (::send(fd_, &req, req.nh.nlmsg_len, 0) < 0) return -1;
    int count = 0;
    // The kernel spreads a dump over several datagrams, each holding several messages, so reading
    // goes on until NLMSG_DONE. That marker is the only way to a count; an error message, a failed
    // read or an empty one gives -1.
    for (;;) {
      ssize_t len = ::recv(fd_, buf_.data(), buf_.size(), 0);
      if (len < 0 && errno == EINTR) continue;
      if (len <= 0) return -1;
      for (auto* nh = reinterpret_cast<nlmsghdr*>(buf_.data()); NLMSG_OK(nh, static_cast<unsigned>(len));
           nh = NLMSG_NEXT(nh, len)) {
        if (nh->nlmsg_type == NLMSG_DONE) return count;
        if (nh->nlmsg_type == NLMSG_ERROR) return -1;
        if (nh->nlmsg_type != RTM_NEWSTATS) continue;
        auto* ifsm = static_cast<if_stats_msg*>(NLMSG_DATA(nh));
        // What is left of the message after its header and the fixed struct; RTA_NEXT lowers it as
        // the attributes are walked.
        int attrlen = static_cast<int>(nh->nlmsg_len) - NLMSG_LENGTH(sizeof *ifsm);
        for (auto* rta = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(ifsm) + NLMSG_ALIGN(sizeof *ifsm));
             RTA_OK(rta, attrlen); rta = RTA_NEXT(rta, attrlen)) {
          // The first bound keeps count inside stats_, the second keeps the copy inside the
          // attribute's payload.
          if (rta->rta_type == IFLA_STATS_LINK_64 && count < static_cast<int>(stats_.size()) &&
              RTA_PAYLOAD(rta) >= sizeof(rtnl_link_stats64)) {
            // Copied rather than read in place: netlink aligns attributes to 4 bytes, while the
            // struct holds 64-bit fields.
            std::memcpy(&stats_[count++], RTA_DATA(rta), sizeof(rtnl_link_stats64));
          }
        }
      }
    }
  }

 private:
  bool make_interfaces(std::string* why) {
    // Dummy interfaces where the kernel has them; otherwise the next
    // simplest kinds that carry the same 64-bit link counters.
    std::string kind;
    // Each kind is tried by creating one probe link and deleting it again, so the probe does not
    // add to the interfaces counted later. If neither works, kind stays empty and veth pairs are
    // used.
    for (const char* k : {"dummy", "ifb"}) {
      if (run("ip -n " + ns_ + " link add tbprobe type " + k)) {
        run("ip -n " + ns_ + " link del tbprobe");
        kind = k;
        break;
      }
    }
    char path[] = "/tmp/tallix-bench-links-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
      *why = "mkstemp failed";
      return false;
    }
    FILE* f = fdopen(fd, "w");
    if (!kind.empty()) {
      for (int i = 0; i < kInterfaces; ++i) std::fprintf(f, "link add tb%d type %s\n", i, kind.c_str());
    } else {
      // One veth line makes two interfaces, so 500 lines give tb0 to tb499 and tc0 to tc499, 1,000
      // in all.
      for (int i = 0; i < kInterfaces / 2; ++i)
        std::fprintf(f, "link add tb%d type veth peer name tc%d\n", i, i);
      kind = "veth (500 pairs)";
    }
    // Closing flushes the buffered lines; ip reads the file by its path, so this has to come
    // before the batch run.
    std::fclose(f);
    bool ok = run("ip -n " + ns_ + " -batch " + path);
    ::unlink(path);
    if (!ok) {
      *why = "could not create " + std::to_string(kInterfaces) + " interfaces in the namespace";
      return false;
    }
    note("netlink peer: " + std::to_string(kInterfaces) + " interfaces of kind " + kind +
         " (plus lo) in a namespace of their own");
    // 16 slots more than the interfaces made here, which leaves room for lo.
    stats_.resize(kInterfaces + 16);
    buf_.resize(1 << 20);
    return true;
  }

  bool open_socket(std::string* why) {
    int target = ::open(("/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
    // A handle on the current namespace, taken before the switch because it is the way back.
    int self = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (target < 0 || self < 0 || setns(target, CLONE_NEWNET) != 0) {
      *why = std::string("cannot enter the namespace: ") + std::strerror(errno);
      if (target >= 0) ::close(target);
      if (self >= 0) ::close(self);
      return false;
    }
    // A netlink socket stays with the network namespace it was created in, so dump() keeps reading
    // the benchmark's interfaces after the thread has gone back.
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    const bool back = setns(self, CLONE_NEWNET) == 0;
    ::close(target);
    ::close(self);
    // Going on would run every later benchmark of this thread in the wrong namespace, so the
    // process stops instead.
    if (!back) {
      std::fprintf(stderr, "tallix_bench: cannot return to the original network namespace\n");
      std::abort();
    }
    if (fd_ < 0) {
      *why = std::string("netlink socket: ") + std::strerror(errno);
      return false;
    }
    int rcv = 1 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      *why = std::string("netlink bind: ") + std::strerror(errno);
      return false;
    }
    // A trial dump, so that a kernel that does not answer RTM_GETSTATS is reported as a skip
    // before any timing. The test is a lower bound because lo may be counted as well.
    if (dump() < kInterfaces) {
      *why = "RTM_GETSTATS dump returned fewer than 1000 interfaces";
      return false;
    }
    return true;
  }

  std::string ns_;
  int fd_ = -1;
  uint32_t seq_ = 0;
  std::vector<uint8_t> buf_;
  std::vector<rtnl_link_stats64> stats_;
};

// Setup is tried once per process: tried is set before start(), so after a failure each later call
// returns null with the same stored reason instead of building the namespace again.
StatsDump* dumper(std::string* why) {
  static StatsDump* d = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto* candidate = new StatsDump();
    bool ok = candidate->start(&failure);
    at_end([candidate] { candidate->stop(); });  // deletes the namespace on every path
    if (ok) d = candidate;
  }
  *why = failure;
  return d;
}

}  // namespace

void register_peer_netlink() {
  add("peer/netlink_getstats/1000", [](benchmark::State& state) {
    std::string why;
    StatsDump* d = dumper(&why);
    if (d == nullptr) {
      state.SkipWithError(("netlink peer skipped: " + why).c_str());
      return;
    }
    for (auto _ : state) {
      if (d->dump() < kInterfaces) {
        state.SkipWithError("RTM_GETSTATS dump failed");
        break;
      }
    }
  });
}

}  // namespace tallix::bench
