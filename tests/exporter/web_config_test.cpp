// --web.config.file: what the file takes and how it refuses the rest (the
// file, the line, the reason), basic credentials against bcrypt hashes, and
// HTTPS with and without client certificates on the exporter's HTTP face.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>

#include <fstream>

#include "child_process.h"
#include "http_server.h"
#include "raw_http.h"
#include "tls_files.h"
#include "web_config.h"

using namespace tallix::exporter;
using namespace tallix::test;
using tallix::exporter::test::RawConnection;

namespace {

// The tests write small YAML files into a temporary directory, pass them to load_web_config() and
// check either the returned config or the wording of the error. Credentials are then tried
// directly against BasicAuth, and last over real TLS connections to a MetricsServer started from a
// loaded config. SetUp() makes the certificates and one bcrypt hash, and the cases derive their
// good and damaged inputs from these. The HTTPS fixture inherits all of this and adds start(),
// which has to come before get() because get() asks the running server for its port.
class WebConfigTest : public ::testing::Test {
 protected:
  // A missing temporary directory is a failure, while openssl being unable to make certificates
  // only skips. In both cases googletest leaves out the test body but still runs TearDown().
  void SetUp() override {
    dir_ = tallix::test::make_temp_dir("web-config");
    ASSERT_FALSE(dir_.empty());
    std::string why;
    if (!make_tls_files(dir_, &tls_, &why)) GTEST_SKIP() << "openssl could not make certificates: " << why;
    hash_ = bcrypt_hash("s3cret");
    // bcrypt_hash() returns an empty string when the crypt library cannot make the hash, so this
    // stops the test here. Later code cuts the hash at fixed offsets: characters 0 to 3 are the
    // prefix, 4 and 5 the cost, and the rest begins with the next '$'.
    ASSERT_EQ(hash_.substr(0, 4), "$2y$");
  }
  void TearDown() override { tallix::test::remove_tree(dir_); }

  // The stream is a temporary, so it is flushed and closed at the end of its statement and the
  // file is complete before its path is returned. Writing the same name again replaces the
  // content.
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  std::string tls_section(const std::string& more = "") {
    return "tls_server_config:\n  cert_file: " + tls_.server_cert + "\n  key_file: " + tls_.server_key +
           "\n" + more;
  }

  // The good hash with its cost changed to `cost` (two characters).
  std::string with_cost(const std::string& cost) const { return hash_.substr(0, 4) + cost + hash_.substr(6); }

  std::string dir_, hash_;
  TlsFiles tls_;
};

TEST_F(WebConfigTest, AGoodFileGivesTlsUsersAndPathsBesideIt) {
  std::string error;
  std::string path = write("web.yml",
                           "# comment\n"
                           "tls_server_config:\n"
                           "  cert_file: server.crt\n"  // relative to the file
                           "  key_file: server.key\n"
                           "  client_auth_type: RequireAndVerifyClientCert\n"
                           "  client_ca_file: ca.crt\n"
                           "  min_version: TLS13\n"
                           "basic_auth_users:\n"
                           "  prometheus: " +
                               hash_ + "\n");
  // The file names its certificate as plain server.crt, yet the config must hold the full path
  // under dir_. This shows that relative names are resolved against the config file's directory,
  // not the working directory.
  auto c = load_web_config(path, &error);
  ASSERT_TRUE(c) << error;
  EXPECT_TRUE(c->tls());
  EXPECT_EQ(c->cert_file, tls_.server_cert);
  EXPECT_EQ(c->client_auth, WebConfig::ClientAuth::kRequireAndVerify);
  EXPECT_EQ(c->users.at("prometheus"), hash_);
  // An empty file: plain HTTP, nobody asked for credentials.
  c = load_web_config(write("empty.yml", ""), &error);
  // An empty file must still yield a config, since an empty optional is how a refusal is reported.
  ASSERT_TRUE(c) << error;
  EXPECT_FALSE(c->tls());
  EXPECT_TRUE(c->users.empty());
}

TEST_F(WebConfigTest, ABadFileIsRefusedWithItsLineAndReason) {
  struct Case {
    const char* name;
    std::string text;
    // With a leading ':' the text starts at the line number, and the error must then also begin
    // with the file's path. Without it, the text may stand anywhere in the error.
    std::string says;  // after the file's path
  };
  const Case cases[] = {
      {"unknown_top", "tls_server_config:\n  cert_file: a\n  key_file: b\nbasic_auth:\n  x: y\n",
       ":4: unknown key 'basic_auth'"},
      {"unknown_tls", tls_section("  keyfile: x\n"), ":4: unknown key 'keyfile' in tls_server_config"},
      {"cert_only", "tls_server_config:\n  cert_file: " + tls_.server_cert + "\n",
       ":2: tls_server_config needs both"},
      {"not_bcrypt", "basic_auth_users:\n  alice: plaintext\n",
       ":2: the password of alice is not a bcrypt hash"},
      {"users_list", "basic_auth_users:\n  - alice\n", ":2: basic_auth_users wants a mapping"},
      {"ca_without_policy", tls_section("  client_ca_file: " + tls_.ca + "\n"), "client_ca_file without"},
      {"policy_without_ca", tls_section("  client_auth_type: RequireAndVerifyClientCert\n"),
       "it needs client_ca_file"},
      {"bad_policy", tls_section("  client_auth_type: Sometimes\n"), ":4: client_auth_type 'Sometimes'"},
      {"bad_version", tls_section("  min_version: TLS10\n"), ":4: min_version 'TLS10'"},
      {"yaml_syntax", "tls_server_config:\n  cert_file: [a\n", ":3: "},
      {"missing_cert", "tls_server_config:\n  cert_file: nothere.crt\n  key_file: " + tls_.server_key + "\n",
       ":2: " + dir_ + "/nothere.crt: cannot load the certificate"},
      {"missing_key", "tls_server_config:\n  cert_file: " + tls_.server_cert + "\n  key_file: no.key\n",
       ":3: " + dir_ + "/no.key: cannot load the private key"},
      {"key_mismatch",
       "tls_server_config:\n  cert_file: " + tls_.server_cert + "\n  key_file: " + tls_.client_key + "\n",
       ":3: " + tls_.client_key + ": cannot load the private key"},
      {"missing_ca",
       tls_section("  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: no-ca.crt\n"),
       ":5: " + dir_ + "/no-ca.crt: cannot load the client CAs"},
      // Hashes that only look like bcrypt's, each refused at start.
      {"cost_letters", "basic_auth_users:\n  alice: " + with_cost("xx") + "\n", ":2: the password of alice"},
      {"cost_99", "basic_auth_users:\n  alice: " + with_cost("99") + "\n", "its cost 99 is not 4 to 31"},
      {"cost_03", "basic_auth_users:\n  alice: " + with_cost("03") + "\n", "its cost 3 is not 4 to 31"},
      {"cost_32", "basic_auth_users:\n  alice: " + with_cost("32") + "\n", "its cost 32 is not 4 to 31"},
      {"prefix_2x", "basic_auth_users:\n  alice: $2x" + hash_.substr(3) + "\n", "does not begin with $2a$"},
      {"outside_alphabet", "basic_auth_users:\n  alice: " + hash_.substr(0, 59) + "!\n",
       "outside bcrypt's alphabet"},
      {"too_short", "basic_auth_users:\n  alice: " + hash_.substr(0, 59) + "\n", "52 characters"},
      {"too_long", "basic_auth_users:\n  alice: " + hash_ + "a\n", "54 characters"},
      // Every key once, at every level.
      {"user_twice",
       "basic_auth_users:\n  alice: " + hash_ + "\n  bob: " + hash_ + "\n  alice: " + hash_ + "\n",
       ":4: 'alice' is given twice in basic_auth_users"},
      {"section_twice",
       "basic_auth_users:\n  alice: " + hash_ + "\nbasic_auth_users:\n  bob: " + hash_ + "\n",
       ":3: 'basic_auth_users' is given twice"},
      {"tls_key_twice", tls_section("  cert_file: " + tls_.server_cert + "\n"),
       ":4: 'cert_file' is given twice in tls_server_config"},
      {"too_big", "# " + std::string(kMaxWebConfigBytes, 'x') + "\n", "is larger than 64 KiB"},
  };
  for (const Case& c : cases) {
    std::string path = write(std::string(c.name) + ".yml", c.text);
    std::string error;
    EXPECT_FALSE(load_web_config(path, &error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    if (c.says[0] == ':') {
      // rfind() with position 0 can match only at the very start, so this is a prefix test.
      EXPECT_EQ(error.rfind(path, 0), 0u) << c.name << ": " << error;
    }
  }
  // What is not a regular file is refused at once by its kind: a FIFO
  // without a writer does not hold the start, a directory does not abort it.
  ASSERT_EQ(::mkfifo((dir_ + "/fifo.yml").c_str(), 0600), 0);
  // /dev/zero never ends, so a loader that read before checking the kind of file would not finish
  // by reaching its end.
  const std::pair<std::string, std::string> not_files[] = {
      {dir_ + "/none.yml", "none.yml: cannot be read"},
      {dir_ + "/fifo.yml", "fifo.yml: is not a regular file"},
      {dir_, ": is a directory"},
      {"/dev/zero", "/dev/zero: is not a regular file"},
  };
  for (const auto& [path, says] : not_files) {
    std::string error;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(load_web_config(path, &error)) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << path;
    EXPECT_NE(error.find(says), std::string::npos) << error;
  }
}

TEST_F(WebConfigTest, BasicCredentialsPassOnlyWithTheRightPassword) {
  BasicAuth auth({{"prometheus", hash_}});
  EXPECT_TRUE(auth.allows(basic("prometheus:s3cret")));
  EXPECT_TRUE(auth.allows(basic("prometheus:s3cret")));  // the remembered pair
  // These come after a pair has been accepted, so a remembered success must not let a near miss
  // through: a trailing space in the password, a capital in the user name, a user without a colon,
  // or text that is not base64.
  for (const std::string& header :
       {basic("prometheus:wrong"), basic("prometheus:s3cret "), basic("Prometheus:s3cret"),
        basic("nobody:s3cret"), basic("prometheus"), std::string(""), std::string("Basic"),
        std::string("Basic !!!"), std::string("Bearer s3cret")})
    EXPECT_FALSE(auth.allows(header)) << header;
}

class HttpsTest : public WebConfigTest {
 protected:
  void start(const std::string& config) {
    std::string error;
    web_ = load_web_config(write("web.yml", config), &error);
    ASSERT_TRUE(web_) << error;
    // The handler ignores its arguments and returns one fixed line, which the tests look for to
    // tell whether a request reached the metrics. Port 0 lets the system pick a free port.
    server_ = std::make_unique<MetricsServer>(
        [](Format, uint32_t) {
          return std::make_shared<const Exposition>(std::string("tallix_scrape_success 1\n"));
        },
        ServerLimits{}, kAllCollectors, &*web_);
    ASSERT_TRUE(server_->start("127.0.0.1", 0));
  }
  // GET /metrics over TLS; status -1 when no answer came.
  std::pair<int, std::string> get(const std::string& authorization, bool client_cert = false) {
    std::unique_ptr<httplib::SSLClient> c =
        client_cert ? std::make_unique<httplib::SSLClient>("127.0.0.1", server_->port(), tls_.client_cert,
                                                           tls_.client_key)
                    : std::make_unique<httplib::SSLClient>("127.0.0.1", server_->port());
    c->set_ca_cert_path(tls_.ca.c_str());
    c->enable_server_certificate_verification(true);
    c->set_connection_timeout(5);
    c->set_read_timeout(5);
    httplib::Headers h;
    // An empty string sends no Authorization header at all, rather than an empty one.
    if (!authorization.empty()) h.emplace("Authorization", authorization);
    auto res = c->Get("/metrics", h);
    return res ? std::make_pair(res->status, res->body) : std::make_pair(-1, std::string());
  }
  // The server is given a pointer to the config inside web_. Members are destroyed in reverse
  // order, so web_ has to stay declared before server_ to outlive it.
  std::optional<WebConfig> web_;
  std::unique_ptr<MetricsServer> server_;
};

TEST_F(HttpsTest, CredentialsOverTlsAndPlainHttpRefusedCleanly) {
  start(tls_section() + "basic_auth_users:\n  prometheus: " + hash_ + "\n");
  struct Case {
    std::string authorization;
    int status;
  };
  for (const Case& c : {Case{basic("prometheus:s3cret"), 200}, Case{basic("prometheus:wrong"), 401},
                        Case{"", 401}, Case{basic("other:s3cret"), 401}}) {
    auto [status, body] = get(c.authorization);
    EXPECT_EQ(status, c.status) << c.authorization;
    // Compares two truths: the metrics must be in the body exactly when 200 is expected, so a 401
    // that carried them would fail too.
    EXPECT_EQ(body.find("tallix_scrape_success") != std::string::npos, c.status == 200) << body;
  }
  // A plain HTTP client: one plain-text answer saying so, then the connection closes.
  RawConnection plain(server_->port());
  ASSERT_TRUE(plain.ok());
  ASSERT_TRUE(plain.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"));
  // read_all() returns at the peer's close or after the two seconds, without telling which; the
  // closed_within() check below settles that the connection was closed.
  std::string answer = plain.read_all(std::chrono::milliseconds(2000));
  EXPECT_EQ(answer.rfind("HTTP/1.0 400 Bad Request\r\n", 0), 0u) << answer;
  EXPECT_NE(answer.find("speaks HTTPS"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("tallix_scrape_success"), std::string::npos);
  EXPECT_TRUE(plain.closed_within(std::chrono::seconds(5)));
  // And the server still answers TLS clients.
  EXPECT_EQ(get(basic("prometheus:s3cret")).first, 200);
}

TEST_F(HttpsTest, MutualTlsWantsAClientCertificateOfTheCa) {
  start(tls_section("  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: " + tls_.ca + "\n"));
  // The config names no users, so the client certificate alone decides and no credentials are
  // sent.
  EXPECT_EQ(get("", /*client_cert=*/true).first, 200);
  EXPECT_EQ(get("", /*client_cert=*/false).first, -1);  // the handshake fails
}

}  // namespace
