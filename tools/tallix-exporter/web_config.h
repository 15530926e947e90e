// The exporter's --web.config.file, in the form Prometheus exporters share
// (YAML):
//
//   tls_server_config:
//     cert_file: server.crt        # PEM; with key_file, serve HTTPS only
//     key_file: server.key
//     client_auth_type: RequireAndVerifyClientCert   # or VerifyClientCertIfGiven, NoClientCert
//     client_ca_file: clients.crt  # the CAs a client certificate must chain to
//     min_version: TLS12           # or TLS13
//   basic_auth_users:
//     prometheus: $2y$10$...        # bcrypt hashes only
//
// Paths are relative to the file's directory. Anything else (an unknown
// key, a value of the wrong kind, a hash that is not bcrypt, a certificate
// that does not load) refuses the file with "FILE:LINE: reason".
#ifndef TALLIX_EXPORTER_WEB_CONFIG_H
#define TALLIX_EXPORTER_WEB_CONFIG_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

using SSL_CTX = struct ssl_ctx_st;  // as OpenSSL declares it

namespace tallix::exporter {

struct WebConfig {
  enum class ClientAuth { kNone, kVerifyIfGiven, kRequireAndVerify };
  std::string cert_file, key_file;  // both or neither; absolute once loaded
  std::string client_ca_file;
  ClientAuth client_auth = ClientAuth::kNone;
  int min_version = 0;  // an OpenSSL protocol version; 0: TLS 1.2
  std::map<std::string, std::string> users;  // user name -> bcrypt hash

  bool tls() const { return !cert_file.empty(); }
};

// Reads and checks `path`. Nothing, with "FILE[:LINE]: reason" in *error,
// when it cannot be used.
std::optional<WebConfig> load_web_config(const std::string& path, std::string* error);

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const;
};
using TlsContext = std::unique_ptr<SSL_CTX, SslCtxFree>;

// The server's TLS context of `config` (its certificate, key and client
// CAs loaded and checked). Nothing, with the file and OpenSSL's reason in
// *error, when one does not load.
TlsContext make_tls_context(const WebConfig& config, std::string* error);

// Checks HTTP basic credentials against the users' bcrypt hashes through
// the system's crypt library. A pair that passed is remembered (as a
// SHA-256 of the password) so that a scraper's every request does not cost
// a bcrypt round; passwords are never kept or logged.
class BasicAuth {
 public:
  explicit BasicAuth(std::map<std::string, std::string> users);
  ~BasicAuth();
  BasicAuth(const BasicAuth&) = delete;
  BasicAuth& operator=(const BasicAuth&) = delete;

  bool enabled() const { return !users_.empty(); }
  // The value of an Authorization header: true when it names a user with
  // the right password.
  bool allows(std::string_view authorization);

 private:
  struct Passed;
  std::map<std::string, std::string> users_;
  std::unique_ptr<Passed> passed_;
};

}  // namespace tallix::exporter

#endif
