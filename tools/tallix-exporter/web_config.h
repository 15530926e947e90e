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

#include <cstddef>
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
  // Where each file was named ("web.yml:3"), for the errors of loading it.
  std::string cert_where, key_where, client_ca_where;
  ClientAuth client_auth = ClientAuth::kNone;
  int min_version = 0;  // an OpenSSL protocol version; 0: TLS 1.2
  std::map<std::string, std::string> users;  // user name -> bcrypt hash

  bool tls() const { return !cert_file.empty(); }
};

// A web config file is a regular file of at most this many bytes.
inline constexpr size_t kMaxWebConfigBytes = 64 * 1024;

// True when `hash` has bcrypt's form ($2a$, $2b$ or $2y$, a cost of 4 to 31,
// 53 characters of its alphabet); else false with the reason in *why.
bool check_bcrypt_hash(std::string_view hash, std::string* why);

// Reads and checks `path`: a regular file (a FIFO, a directory or a device
// is refused at once), every key once in each mapping. Nothing, with "FILE[:LINE]: reason" in *error,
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

}  // namespace tallix::exporter

#endif
