// One HTTP round trip on the main thread before any test runs.
//
// The HTTP client library keeps function-local statics (the regex that reads
// a status line, among them) whose one-time initialisation happens inside the
// prebuilt, uninstrumented library: ThreadSanitizer never sees its guard, so
// two test threads making their first requests at once are reported as a race
// on the regex's tables, although the second only reads what the first built.
// Building them once here, before any test thread starts, orders every later
// use after it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

namespace {

class HttpClientWarmup : public ::testing::Environment {
 public:
  void SetUp() override {
    httplib::Server server;
    server.Get("/",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // Bound and listening already: the request waits in the backlog until
    // the loop takes it.
    std::thread serving([&] { server.listen_after_bind(); });
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Get("/");
    server.stop();
    serving.join();
    ASSERT_TRUE(answer) << "the warm-up request got no answer";
    EXPECT_EQ(answer->status, 200);
  }
};

[[maybe_unused]] ::testing::Environment* const kWarmup =
    ::testing::AddGlobalTestEnvironment(new HttpClientWarmup);

}  // namespace
