// Peer: a counters database, the way some switch operating systems keep
// their counters: a loopback redis-server (started and stopped here, no
// persistence) holding 1,000 hashes of 32 counters, read with pipelined
// HGETALL.
#include "results.h"
#include "suite.h"

#ifdef TALLIX_BENCH_HAVE_HIREDIS
#include <arpa/inet.h>
#include <fcntl.h>
#include <hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#endif

namespace tallix::bench {

#ifdef TALLIX_BENCH_HAVE_HIREDIS
namespace {

// Times reading 1,000 hashes from a private redis-server through one pipeline. The first benchmark
// call reaches database(), whose CounterDb picks a port, forks the server, connects with retries,
// fills the hashes and checks them by reading them back. The timed loop then calls read_all()
// alone. stop(), queued with at_end, drops the connection before it ends the server.
constexpr int kHashes = 1000;
constexpr int kFields = 32;

// Binding with port 0 lets the kernel choose a port, which getsockname then reads back. The socket
// is closed before returning so that the server can bind that port itself. Gives -1 when a step
// fails.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

class CounterDb {
 public:
  bool start(std::string* why) {
    const int port = free_port();
    if (port <= 0) {
      *why = "no free loopback port";
      return false;
    }
    // Built before the fork, so that the child has nothing left to allocate before its exec.
    const std::string port_text = std::to_string(port);
    pid_ = fork();
    if (pid_ < 0) {
      *why = "fork failed";
      return false;
    }
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // goes when the suite goes, however it ends
      int null = ::open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execlp("redis-server", "redis-server", "--port", port_text.c_str(), "--bind", "127.0.0.1", "--save", "",
             "--appendonly", "no", "--dir", "/tmp", "--daemonize", "no", "--loglevel", "warning",
             static_cast<char*>(nullptr));
      // Reached only when the exec failed. _exit leaves the parent's exit handlers and stdio
      // buffers, which the child inherited, untouched; the parent notices the exit in its waitpid.
      _exit(127);
    }
    // Up to 100 tries with 50 ms between them, so the server has about 5 seconds to start
    // listening.
    for (int i = 0; i < 100 && ctx_ == nullptr; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // The child has been reaped and its number may be reused, so stop() must not signal it.
        pid_ = -1;
        *why = "redis-server is not installed or did not start";
        return false;
      }
      redisContext* c = redisConnect("127.0.0.1", port);
      if (c != nullptr && c->err == 0) {
        ctx_ = c;
        break;
      }
      // hiredis returns a context even when connecting failed, with err set, and that one has to
      // be freed too.
      if (c != nullptr) redisFree(c);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ctx_ == nullptr) {
      *why = "redis-server did not answer on the loopback";
      return false;
    }
    return fill(why);
  }

  void stop() {
    if (ctx_ != nullptr) redisFree(ctx_);
    ctx_ = nullptr;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waits for the server to exit and reaps it, so no zombie is left behind.
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  // Reads every hash; returns how many complete hashes came back.
  int read_all() {
    // These calls only add to hiredis's output buffer; the first redisGetReply below sends it.
    // Replies come back in the order of the commands, one for each.
    for (int i = 0; i < kHashes; ++i) redisAppendCommand(ctx_, "HGETALL %s", keys_[i].c_str());
    int complete = 0;
    for (int i = 0; i < kHashes; ++i) {
      void* r = nullptr;
      if (redisGetReply(ctx_, &r) != REDIS_OK) return -1;
      auto* reply = static_cast<redisReply*>(r);
      // HGETALL answers with names and values in one flat array, so a full hash of 32 counters has
      // 64 elements.
      if (reply->type == REDIS_REPLY_ARRAY && reply->elements == 2 * kFields) ++complete;
      benchmark::DoNotOptimize(reply->element);
      freeReplyObject(reply);
    }
    return complete;
  }

 private:
  bool fill(std::string* why) {
    for (int i = 0; i < kHashes; ++i) keys_.push_back("counters:Ethernet1/" + std::to_string(i + 1));
    for (int i = 0; i < kHashes; ++i) {
      // One HSET carries a whole hash: the command, the key and 32 name and value pairs, 66
      // arguments.
      std::vector<std::string> args{"HSET", keys_[i]};
      for (int f = 0; f < kFields; ++f) {
        args.push_back("counter_" + std::to_string(f));
        // The values differ from field to field: hash 0, field 0 holds 1000000007, and hash 999,
        // field 31 holds 1000000007 * 1000 * 32 = 32000000224000, well within 64 bits.
        args.push_back(
            std::to_string(1'000'000'007ull * static_cast<uint64_t>(i + 1) * static_cast<uint64_t>(f + 1)));
      }
      // The pointers lead into the strings of args, so they are taken only once args has stopped
      // growing. hiredis formats the command into its own buffer, which lets args go at the end of
      // each round.
      std::vector<const char*> argv;
      std::vector<size_t> lens;
      for (auto& a : args) {
        argv.push_back(a.c_str());
        lens.push_back(a.size());
      }
      redisAppendCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data());
    }
    for (int i = 0; i < kHashes; ++i) {
      void* r = nullptr;
      if (redisGetReply(ctx_, &r) != REDIS_OK) {
        *why = "filling the database failed";
        return false;
      }
      freeReplyObject(r);
    }
    // A check that the data is complete before anything is timed; it looks at the reply type and
    // element count, not at the values.
    if (read_all() != kHashes) {
      *why = "the database did not give back 1000 hashes of 32 counters";
      return false;
    }
    return true;
  }

  pid_t pid_ = -1;
  redisContext* ctx_ = nullptr;
  std::vector<std::string> keys_;
};

// Starts the server once per process and remembers the outcome. stop() is queued even after a
// failed start, since the child may be running by then.
CounterDb* database(std::string* why) {
  static CounterDb* db = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto* candidate = new CounterDb();
    bool ok = candidate->start(&failure);
    at_end([candidate] { candidate->stop(); });
    if (ok) db = candidate;
  }
  *why = failure;
  return db;
}

}  // namespace
#endif

void register_peer_redis() {
  // Registered with or without hiredis, so that the results name this peer as skipped rather than
  // leave it out.
  add("peer/redis_hgetall/1000", [](benchmark::State& state) {
#ifdef TALLIX_BENCH_HAVE_HIREDIS
    std::string why;
    CounterDb* db = database(&why);
    if (db == nullptr) {
      state.SkipWithError(("counter database peer skipped: " + why).c_str());
      return;
    }
    for (auto _ : state) {
      if (db->read_all() != kHashes) {
        state.SkipWithError("pipelined HGETALL failed");
        break;
      }
    }
#else
    state.SkipWithError("counter database peer skipped: built without hiredis (libhiredis-dev)");
#endif
  });
}

}  // namespace tallix::bench
