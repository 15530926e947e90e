/*
 * Checks an Authorization header in stages: quiet failure episodes are closed, the header is
 * decoded, its HMAC is looked up among the remembered outcomes, and only a miss runs bcrypt.
 * State::mu guards the maps and is held briefly, while State::bcrypt is held for a whole password
 * check; where both are held, bcrypt is taken first. log_ is called with neither held. Refusals
 * feed the failure counts, busy answers do not.
 */
#include "basic_auth.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tallix::exporter {

namespace {

using Clock = std::chrono::steady_clock;

// Appends the decoded bytes to *out. Padding is optional and leftover bits short of a byte are
// dropped. A character outside the alphabet gives false, with the bytes decoded so far left in
// *out.
bool decode_base64(std::string_view in, std::string* out) {
  auto value = [](char ch) -> int {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
  };
  while (!in.empty() && in.back() == '=') in.remove_suffix(1);
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : in) {
    int v = value(ch);
    if (v < 0) return false;
    // acc is not cleared between bytes; the mask below drops bits already written. For "QWI", Q
    // and W (16, 22) give 1046, and 1046 >> 4 is 65, 'A'; I (8) then gives 66952, and 66952 >> 2
    // masked is 98, 'b'.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return true;
}

// Wipes a string's bytes when it goes.
struct Wiped {
  std::string text;
  ~Wiped() { OPENSSL_cleanse(text.data(), text.size()); }
};

// The stored hash is also the setting for crypt_r, as it carries scheme, cost and salt; the right
// password reproduces it whole. The lengths are compared first because CRYPTO_memcmp reads
// hash.size() bytes from both sides.
bool bcrypt_matches(const char* password, const std::string& hash) {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof *data);
  const char* hashed = crypt_r(password, hash.c_str(), data.get());
  const bool ok = hashed != nullptr && std::strlen(hashed) == hash.size() &&
                  CRYPTO_memcmp(hashed, hash.data(), hash.size()) == 0;
  OPENSSL_cleanse(data.get(), sizeof *data);
  return ok;
}

// Reads the two digits after the "$2y$" prefix: "$2y$12$..." gives 1 * 10 + 2 = 12. A string too
// short to hold them counts as 4, bcrypt's lowest cost.
int bcrypt_cost(const std::string& hash) {
  return hash.size() > 6 ? (hash[4] - '0') * 10 + (hash[5] - '0') : 4;
}

// A bcrypt hash of a random password at `cost`: what an unknown user's
// password is checked against. Empty when the system cannot make one.
std::string dummy_hash(int cost) {
  unsigned char random[16];
  if (RAND_bytes(random, sizeof random) != 1) return "";
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$2y$", static_cast<unsigned long>(cost), reinterpret_cast<const char*>(random),
                       sizeof random, salt, sizeof salt) == nullptr)
    return "";
  // Hex digits, because a zero byte among raw random ones would end the C string early. Byte 0x3f
  // becomes "3f".
  Wiped password{std::string(32, '\0')};
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return "";
  for (size_t i = 0; i < sizeof bytes; ++i) {
    static constexpr char kHex[] = "0123456789abcdef";
    password.text[2 * i] = kHex[bytes[i] >> 4];
    password.text[2 * i + 1] = kHex[bytes[i] & 15];
  }
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* h = crypt_r(password.text.c_str(), salt, &data);
  // crypt_r reports failure as null or as a string that starts with '*', so only a result starting
  // with '$' is taken.
  std::string out = h != nullptr && h[0] == '$' ? h : "";
  OPENSSL_cleanse(&data, sizeof data);
  return out;
}

}  // namespace

struct BasicAuth::State {
  unsigned char key[32];  // of the outcomes' HMAC

  std::mutex mu;  // guards what follows
  struct Outcome {
    bool good;
    Clock::time_point until;
  };
  // Keyed by the raw HMAC bytes. An entry past its `until` may still be here; the lookup tests the
  // time.
  std::unordered_map<std::string, Outcome> outcomes;
  // `last` decides when the episode has gone quiet; `last` minus `first` is the duration logged.
  struct Failing {
    uint64_t count = 0;
    Clock::time_point first, last;
  };
  std::unordered_map<std::string, Failing> failing;

  std::mutex bcrypt;  // held by the one check that runs
};

BasicAuth::BasicAuth(std::map<std::string, std::string> users, Log log)
    : BasicAuth(std::move(users), Limits{}, std::move(log)) {}

BasicAuth::BasicAuth(std::map<std::string, std::string> users, Limits limits, Log log)
    : users_(std::move(users)), limits_(limits), log_(std::move(log)), state_(std::make_unique<State>()) {
  if (RAND_bytes(state_->key, sizeof state_->key) != 1) std::memset(state_->key, 0, sizeof state_->key);
  int cost = 4;
  for (const auto& [user, hash] : users_) cost = std::max(cost, bcrypt_cost(hash));
  // Made once, at the cost of one bcrypt run during construction.
  if (!users_.empty()) dummy_hash_ = dummy_hash(cost);
}

BasicAuth::~BasicAuth() {
  end_episodes(/*all=*/true);  // a stop ends every episode, each with its count
  OPENSSL_cleanse(state_->key, sizeof state_->key);
}

// Waiting rules out kBusy, so false means refused. The empty peer keeps these failures out of the
// counts.
bool BasicAuth::allows(std::string_view authorization) {
  return check(authorization, "", /*may_wait=*/true) == Verdict::kAllowed;
}

BasicAuth::Verdict BasicAuth::check(std::string_view authorization, const std::string& peer) {
  return check(authorization, peer, /*may_wait=*/false);
}

// Tests the quiet time itself, since an episode that is over keeps its entry until end_episodes
// erases it.
bool BasicAuth::failing(const std::string& peer) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto it = state_->failing.find(peer);
  return it != state_->failing.end() && it->second.count >= kFailingAfter &&
         Clock::now() - it->second.last < limits_.quiet_ends_episode;
}

void BasicAuth::note_failure(const std::string& peer) {
  if (peer.empty()) return;
  // Filled under the lock but logged after it is released, so a slow log does not hold up other
  // checks; end_episodes does the same with its lines.
  std::string began;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    auto it = state_->failing.find(peer);
    if (it == state_->failing.end()) {
      if (state_->failing.size() >= limits_.max_failing_clients) return;  // counted once room is back
      it = state_->failing.emplace(peer, State::Failing{}).first;
      it->second.first = Clock::now();
      began =
          "authentication failing for " + peer + " (wrong or unknown credentials); said again when it stops";
    }
    ++it->second.count;
    it->second.last = Clock::now();
  }
  if (!began.empty() && log_) log_(began);
}

void BasicAuth::end_episodes(bool all) {
  const auto now = Clock::now();
  std::vector<std::string> ended;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    for (auto it = state_->failing.begin(); it != state_->failing.end();) {
      if (!all && now - it->second.last < limits_.quiet_ends_episode) {
        ++it;
        continue;
      }
      // Measured from first to last failure, without the quiet time after: failures at 0, 4 and 10
      // s are logged as 3 over 10 s.
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(it->second.last - it->second.first);
      ended.push_back("authentication failures from " + it->first + " stopped: " +
                      std::to_string(it->second.count) + " over " + std::to_string(secs.count()) + " s");
      it = state_->failing.erase(it);
    }
  }
  if (log_)
    for (const std::string& line : ended) log_(line);
}

BasicAuth::Verdict BasicAuth::check(std::string_view authorization, const std::string& peer, bool may_wait) {
  // Episodes that have gone quiet end here, each with one line.
  end_episodes(/*all=*/false);

  constexpr std::string_view kBasic = "Basic ";
  Wiped decoded;
  if (authorization.size() <= kBasic.size() || authorization.substr(0, kBasic.size()) != kBasic ||
      !decode_base64(authorization.substr(kBasic.size()), &decoded.text) ||
      decoded.text.find(':') == std::string::npos) {
    note_failure(peer);
    return Verdict::kRefused;
  }
  // The first colon ends the user name, so a password may hold colons: "u:a:b" is user u with
  // password "a:b".
  const size_t colon = decoded.text.find(':');
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  if (HMAC(EVP_sha256(), state_->key, sizeof state_->key,
           reinterpret_cast<const unsigned char*>(decoded.text.data()), decoded.text.size(), mac,
           &mac_len) == nullptr) {
    note_failure(peer);
    return Verdict::kRefused;
  }
  const std::string key(reinterpret_cast<const char*>(mac), mac_len);
  // Empty for an unknown or an expired outcome, so both lead to a new check.
  auto remembered = [&]() -> std::optional<bool> {
    std::lock_guard<std::mutex> lock(state_->mu);
    auto it = state_->outcomes.find(key);
    if (it == state_->outcomes.end()) return std::nullopt;
    if (it->second.until <= Clock::now()) {
      state_->outcomes.erase(it);
      return std::nullopt;
    }
    return it->second.good;
  };
  std::optional<bool> known = remembered();
  if (!known) {
    // Declared outside the branches so that it is held through the second lookup, the check and
    // the storing of the outcome.
    std::unique_lock<std::mutex> one(state_->bcrypt, std::defer_lock);
    if (may_wait) {
      one.lock();
    } else if (!one.try_lock()) {
      // Not noted as a failure: nothing is known about these credentials yet.
      return Verdict::kBusy;
    }
    known = remembered();  // checked while this one waited
    if (!known) {
      // Overwrites the colon, so it must come after the HMAC, which covers the text as it was
      // sent.
      decoded.text[colon] = '\0';
      auto user = users_.find(decoded.text.substr(0, colon));
      const std::string& hash = user != users_.end() ? user->second : dummy_hash_;
      // bcrypt stands first in the condition so that it runs for an unknown user too; the second
      // test refuses that user whatever the result.
      const bool good = bcrypt_matches(decoded.text.c_str() + colon + 1, hash) && user != users_.end();
      known = good;
      std::lock_guard<std::mutex> lock(state_->mu);
      auto& outcomes = state_->outcomes;
      // When full, expired and refused outcomes are dropped and current good ones stay. If those
      // alone fill the map, the new outcome is not stored, and the same credentials run bcrypt
      // again next time.
      if (outcomes.size() >= limits_.max_remembered) {
        const auto at = Clock::now();
        std::erase_if(outcomes, [&](const auto& kv) { return kv.second.until <= at || !kv.second.good; });
      }
      if (outcomes.size() < limits_.max_remembered)
        outcomes[key] =
            State::Outcome{good, Clock::now() + (good ? limits_.remember_good : limits_.remember_bad)};
    }
  }
  if (*known) return Verdict::kAllowed;
  // Remembered refusals arrive here too, so repeating one wrong password still counts towards
  // failing().
  note_failure(peer);
  return Verdict::kRefused;
}

}  // namespace tallix::exporter
