// Basic authentication under attack: outcomes remembered, one bcrypt check
// at a time so that guesses never hold every worker, an unknown user as
// slow to refuse as a wrong password, and the log's word on who is failing.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "basic_auth.h"
#include "http_server.h"
#include "time_scale.h"
#include "tls_files.h"

using namespace tallix::exporter;
using namespace tallix::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// bcrypt's cost 8 takes some milliseconds a check: enough to tell a check
// from none, cheap enough for a suite.
constexpr unsigned long kCost = 8;

TEST(BasicAuthTest, VerdictsForWellAndBadlyFormedCredentials) {
  BasicAuth auth({{"prometheus", bcrypt_hash("s3cret")}});
  EXPECT_TRUE(auth.allows(basic("prometheus:s3cret")));
  EXPECT_TRUE(auth.allows(basic("prometheus:s3cret")));  // the remembered pair
  EXPECT_EQ(auth.check(basic("prometheus:s3cret"), "10.0.0.1"), BasicAuth::Verdict::kAllowed);
  for (const std::string& header :
       {basic("prometheus:wrong"), basic("prometheus:s3cret "), basic("Prometheus:s3cret"),
        basic("nobody:s3cret"), basic("prometheus"), std::string(""), std::string("Basic"),
        std::string("Basic !!!"), std::string("Bearer s3cret")}) {
    EXPECT_FALSE(auth.allows(header)) << header;
    EXPECT_FALSE(auth.allows(header)) << header << " (remembered)";
  }
}

// The median time of checking each of `headers` once.
std::chrono::microseconds median(std::vector<Clock::duration> took) {
  std::sort(took.begin(), took.end());
  return std::chrono::duration_cast<std::chrono::microseconds>(took[took.size() / 2]);
}

Clock::duration time_check(BasicAuth& auth, const std::string& header) {
  const auto t0 = Clock::now();
  EXPECT_NE(auth.check(header), BasicAuth::Verdict::kAllowed) << header;
  return Clock::now() - t0;
}

TEST(BasicAuthTest, AnUnknownUserTakesAsLongAsAWrongPassword) {
  BasicAuth auth({{"prometheus", bcrypt_hash("s3cret", kCost)}});
  // Taken in turns, so that what else the machine does weighs on both alike.
  std::vector<Clock::duration> wrong, unknown, again;
  for (int i = 0; i < 15; ++i) {
    wrong.push_back(time_check(auth, basic("prometheus:guess" + std::to_string(i))));
    unknown.push_back(time_check(auth, basic("nobody" + std::to_string(i) + ":guess")));
  }
  for (int i = 0; i < 15; ++i)
    again.push_back(time_check(auth, basic("prometheus:guess" + std::to_string(i))));
  const auto known_user = median(wrong), unknown_user = median(unknown);
  EXPECT_LT(known_user, 2 * unknown_user) << known_user.count() << " us vs " << unknown_user.count() << " us";
  EXPECT_LT(unknown_user, 2 * known_user) << known_user.count() << " us vs " << unknown_user.count() << " us";
  // A guess asked again is answered from memory, without a check.
  EXPECT_LT(median(again) * 10, known_user) << median(again).count() << " us";
}

TEST(BasicAuthTest, GuessesNeverHoldARememberedScraper) {
  BasicAuth auth({{"prometheus", bcrypt_hash("s3cret", kCost)}});
  ASSERT_TRUE(auth.allows(basic("prometheus:s3cret")));
  std::atomic<bool> stop{false};
  std::atomic<int> checked{0}, busy{0};
  std::vector<std::thread> guessers;
  for (int t = 0; t < 4; ++t)
    guessers.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        auto v =
            auth.check(basic("prometheus:guess-" + std::to_string(t) + "-" + std::to_string(i)), "10.0.0.9");
        (v == BasicAuth::Verdict::kBusy ? busy : checked)++;
      }
    });
  std::vector<Clock::duration> took;
  for (int i = 0; i < 200; ++i) {
    const auto t0 = Clock::now();
    EXPECT_EQ(auth.check(basic("prometheus:s3cret"), "10.0.0.2"), BasicAuth::Verdict::kAllowed);
    took.push_back(Clock::now() - t0);
    std::this_thread::sleep_for(1ms);
  }
  std::sort(took.begin(), took.end());
  stop = true;
  for (auto& t : guessers) t.join();
  // The scraper did not wait for bcrypt checks (each takes milliseconds;
  // behind them nearly every one of its checks would), and the guesses were
  // told to come again rather than queued.
  EXPECT_LT(took[took.size() * 9 / 10], scaled(std::chrono::duration_cast<Clock::duration>(3ms)));
  EXPECT_GT(busy.load(), checked.load());
}

TEST(BasicAuthTest, AFailingClientIsLoggedOncePerEpisodeWithItsCount) {
  std::mutex mu;
  std::vector<std::string> lines;
  BasicAuth::Limits limits;
  limits.quiet_ends_episode = 300ms;
  auto owned =
      std::make_unique<BasicAuth>(std::map<std::string, std::string>{{"prometheus", bcrypt_hash("s3cret")}},
                                  limits, [&](const std::string& line) {
                                    std::lock_guard<std::mutex> lock(mu);
                                    lines.push_back(line);
                                  });
  BasicAuth& auth = *owned;
  for (int i = 0; i < 50; ++i) (void)auth.allows(basic("prometheus:guess"));  // no client named: not counted
  for (int i = 0; i < 50; ++i) (void)auth.check(basic("prometheus:guess"), "10.0.0.9");
  (void)auth.check(basic("prometheus:s3cret"), "10.0.0.2");  // a good client is not logged
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("authentication failing for 10.0.0.9"), std::string::npos) << lines[0];
  // The failing client is the one served last meanwhile.
  EXPECT_TRUE(auth.failing("10.0.0.9"));
  EXPECT_FALSE(auth.failing("10.0.0.2"));
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(auth.failing("10.0.0.9"));  // quiet: served as any other again
  (void)auth.check(basic("prometheus:s3cret"), "10.0.0.2");  // any request ends a quiet episode
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("from 10.0.0.9 stopped: 50 over"), std::string::npos) << lines[1];
  // The next failure begins a new episode, which the end of the exporter ends.
  (void)auth.check(basic("prometheus:guess"), "10.0.0.9");
  EXPECT_EQ(lines.size(), 3u);
  owned.reset();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[3].find("from 10.0.0.9 stopped: 1 over"), std::string::npos) << lines[3];
}

// Scaled for a two-core machine: 8 clients with fresh wrong passwords, as
// fast as they are answered, against a scraper with the right one.
TEST(BasicAuthTest, AWrongPasswordFloodFailsNoScrape) {
  WebConfig web;
  web.users["prometheus"] = bcrypt_hash("s3cret", kCost);
  MetricsServer server(
      [](Format, uint32_t) {
        return std::make_shared<const Exposition>(std::string("tallix_scrape_success 1\n"));
      },
      ServerLimits{}, kAllCollectors, &web);
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  auto get = [&](const std::string& user_password) {
    httplib::Client c("127.0.0.1", server.port());
    c.set_connection_timeout(5);
    c.set_read_timeout(5);
    auto res = c.Get("/metrics", httplib::Headers{{"Authorization", basic(user_password)}});
    return res ? res->status : -1;
  };
  ASSERT_EQ(get("prometheus:s3cret"), 200);
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};
  std::vector<std::thread> flood;
  for (int t = 0; t < 8; ++t)
    flood.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        const int status = get("prometheus:guess-" + std::to_string(t) + "-" + std::to_string(i));
        if (status == 401 || status == 503) ++refused;
      }
    });
  int failed = 0;
  for (int i = 0; i < 20; ++i) {
    if (get("prometheus:s3cret") != 200) ++failed;
    std::this_thread::sleep_for(20ms);
  }
  stop = true;
  for (auto& t : flood) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_GT(refused.load(), 20);
}

}  // namespace
