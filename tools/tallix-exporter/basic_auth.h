// HTTP basic authentication against the web config's bcrypt hashes, built
// so that a client guessing passwords costs the exporter little and learns
// nothing from the time an answer takes:
//   - the outcome of every check, good and bad, is remembered for a while,
//     keyed by a keyed hash (HMAC-SHA-256 with a key of this process) of
//     user and password; passwords are never kept or logged;
//   - one bcrypt check runs at a time: a request whose credentials are not
//     remembered while another is being checked is answered "busy" at once,
//     so a flood of guesses holds at most one worker and a scraper whose
//     credentials are remembered never waits behind it;
//   - an unknown user is checked against a hash of a random password at the
//     highest cost of the users', so it takes as long as a wrong password;
//   - failures are counted per client address, and the log says once when
//     a client begins failing and once, with the count, when it has stopped
//     (at the first request after the quiet time, or when the exporter
//     stops).
#ifndef TALLIX_EXPORTER_BASIC_AUTH_H
#define TALLIX_EXPORTER_BASIC_AUTH_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tallix::exporter {

class BasicAuth {
 public:
  enum class Verdict { kAllowed, kRefused, kBusy };
  struct Limits {
    std::chrono::milliseconds remember_good{300000};
    std::chrono::milliseconds remember_bad{60000};
    size_t max_remembered = 4096;  // outcomes; bad ones are dropped first
    std::chrono::milliseconds quiet_ends_episode{30000};  // a client's failures
    size_t max_failing_clients = 1024;
  };
  using Log = std::function<void(const std::string&)>;

  // `users`: user name -> bcrypt hash, each checked by check_bcrypt_hash.
  explicit BasicAuth(std::map<std::string, std::string> users, Log log = nullptr);
  BasicAuth(std::map<std::string, std::string> users, Limits limits, Log log);
  ~BasicAuth();
  BasicAuth(const BasicAuth&) = delete;
  BasicAuth& operator=(const BasicAuth&) = delete;

  bool enabled() const { return !users_.empty(); }
  // The value of an Authorization header from the client at `peer`:
  // allowed when it names a user with the right password, busy when it
  // could not be checked now (the client may try again), else refused.
  Verdict check(std::string_view authorization, const std::string& peer = "");
  // True while the client at `peer` keeps failing (an episode of at
  // least kFailingAfter failures that has not gone quiet).
  bool failing(const std::string& peer) const;
  static constexpr uint64_t kFailingAfter = 3;
  // As check(), waiting for the bcrypt check when another one runs.
  bool allows(std::string_view authorization);

 private:
  struct State;
  Verdict check(std::string_view authorization, const std::string& peer, bool may_wait);
  void note_failure(const std::string& peer);
  // Logs the end of every failing client's episode that has gone quiet, or
  // with `all` of every one.
  void end_episodes(bool all);

  std::map<std::string, std::string> users_;
  Limits limits_;
  Log log_;
  std::string dummy_hash_;
  std::unique_ptr<State> state_;
};

}  // namespace tallix::exporter

#endif
