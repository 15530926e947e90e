/*
 * Turns a YAML web config file into a WebConfig and builds the OpenSSL server context from it.
 * load_web_config() reads the file, parses it and hands each section to read_tls() or
 * read_users(), which throw a Refusal naming the file and line at the first mistake;
 * load_web_config() catches it and returns its text as the error. Settings that use TLS are then
 * tried out through make_tls_context(), so an unusable certificate, key or CA file fails the load
 * too.
 */
#include "web_config.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <yaml-cpp/yaml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace tallix::exporter {

namespace {

// Thrown by refuse() and caught in load_web_config(), so it does not leave this file. It is not a
// std::exception, so it needs a handler of its own.
struct Refusal {
  std::string text;
};

std::string where(const std::string& file, const YAML::Node& node) {
  const YAML::Mark m = node.Mark();
  return m.is_null() ? file : file + ":" + std::to_string(m.line + 1);
}

// Does not return, so callers go on without an else, knowing the check held.
[[noreturn]] void refuse(const std::string& file, const YAML::Node& node, const std::string& reason) {
  throw Refusal{where(file, node) + ": " + reason};
}

std::string scalar(const std::string& file, const YAML::Node& node, const std::string& key) {
  // A key with nothing after it is a YAML null, not a scalar, and is refused here. Numbers pass,
  // since a scalar is taken as its text.
  if (!node.IsScalar()) refuse(file, node, key + " wants a string");
  return node.Scalar();
}

// Resolves against the config file's directory, not the working directory: "tls/server.crt" named
// in "/etc/tallix/web.yml" becomes "/etc/tallix/tls/server.crt". A config path without a slash
// leaves `path` unchanged. An empty path stays empty, so read_tls() still sees it as not given.
std::string relative_to(const std::string& config_path, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  const size_t slash = config_path.rfind('/');
  return slash == std::string::npos ? path : config_path.substr(0, slash + 1) + path;
}

// The key of a mapping's entry, refused when the mapping gave it before:
// YAML leaves duplicates to the reader, and taking the last one silently
// would hide an operator's mistake.
std::string unique_key(const std::string& file, const YAML::Node& key, std::set<std::string>* seen,
                       const std::string& in) {
  if (!key.IsScalar()) refuse(file, key, "a key" + in + " is not a string");
  const std::string& k = key.Scalar();
  if (!seen->insert(k).second) refuse(file, key, "'" + k + "' is given twice" + in);
  return k;
}

// Reads a web config file: a regular file of at most kMaxWebConfigBytes.
// O_NONBLOCK: a FIFO does not hold the open waiting for a writer; it is
// refused as not a regular file right after.
bool read_file(const std::string& path, std::string* text, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Failures after the open set `ok` instead of returning, so the descriptor is closed on every
  // path.
  bool ok = true;
  if (::fstat(fd, &st) != 0) {
    *error = path + ": cannot be read: " + std::strerror(errno);
    ok = false;
  } else if (S_ISDIR(st.st_mode)) {
    *error = path + ": is a directory, not a web config file";
    ok = false;
  } else if (!S_ISREG(st.st_mode)) {
    *error = path + ": is not a regular file (a web config file is)";
    ok = false;
  } else if (st.st_size > static_cast<off_t>(kMaxWebConfigBytes)) {
    *error = path + ": is larger than " + std::to_string(kMaxWebConfigBytes / 1024) + " KiB";
    ok = false;
  }
  // The file may grow after fstat: at most the limit and one byte are read.
  while (ok && text->size() <= kMaxWebConfigBytes) {
    char chunk[4096];
    // Asks for at most what is left of the limit plus one byte. The loop condition keeps that at 1
    // or more, so a result of 0 can only mean the end of the file.
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, kMaxWebConfigBytes + 1 - text->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = path + ": cannot be read: " + std::strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      text->append(chunk, static_cast<size_t>(n));
    }
  }
  // The one extra byte tells a file that outgrew the limit from one that exactly fills it.
  if (ok && text->size() > kMaxWebConfigBytes) {
    *error = path + ": is larger than " + std::to_string(kMaxWebConfigBytes / 1024) + " KiB";
    ok = false;
  }
  ::close(fd);
  return ok;
}

// Takes the keys first and checks how they fit together after the loop, since a mapping may give
// them in any order. The *_where fields keep the line each file was named on, for the errors
// make_tls_context() reports later.
void read_tls(const std::string& file, const YAML::Node& tls, WebConfig* c) {
  if (!tls.IsMap()) refuse(file, tls, "tls_server_config wants a mapping");
  std::set<std::string> seen;
  for (const auto& kv : tls) {
    const std::string key = unique_key(file, kv.first, &seen, " in tls_server_config");
    const YAML::Node& v = kv.second;
    if (key == "cert_file") {
      c->cert_file = relative_to(file, scalar(file, v, key));
      c->cert_where = where(file, v);
    } else if (key == "key_file") {
      c->key_file = relative_to(file, scalar(file, v, key));
      c->key_where = where(file, v);
    } else if (key == "client_ca_file") {
      c->client_ca_file = relative_to(file, scalar(file, v, key));
      c->client_ca_where = where(file, v);
    } else if (key == "client_auth_type") {
      const std::string t = scalar(file, v, key);
      if (t == "NoClientCert") {
        c->client_auth = WebConfig::ClientAuth::kNone;
      } else if (t == "VerifyClientCertIfGiven") {
        c->client_auth = WebConfig::ClientAuth::kVerifyIfGiven;
      } else if (t == "RequireAndVerifyClientCert") {
        c->client_auth = WebConfig::ClientAuth::kRequireAndVerify;
      } else {
        // Names are compared exactly, case included; any other spelling is refused rather than
        // falling back to a default.
        refuse(file, v,
               "client_auth_type '" + t +
                   "' is not one this exporter takes (NoClientCert, VerifyClientCertIfGiven, "
                   "RequireAndVerifyClientCert)");
      }
    } else if (key == "min_version") {
      const std::string t = scalar(file, v, key);
      if (t == "TLS12") {
        c->min_version = TLS1_2_VERSION;
      } else if (t == "TLS13") {
        c->min_version = TLS1_3_VERSION;
      } else {
        refuse(file, v, "min_version '" + t + "' is not TLS12 or TLS13");
      }
    } else {
      refuse(file, kv.first, "unknown key '" + key + "' in tls_server_config");
    }
  }
  // Differs when just one of the two was given. Past this check both are set or both are empty, so
  // the next one needs to look at cert_file only.
  if (c->cert_file.empty() != c->key_file.empty())
    refuse(file, tls, "tls_server_config needs both cert_file and key_file");
  if (c->cert_file.empty()) refuse(file, tls, "tls_server_config without cert_file and key_file");
  // Client CAs and a verifying client_auth_type need each other: CAs alone would never be
  // consulted, and verification alone would have nothing to verify against.
  if (!c->client_ca_file.empty() && c->client_auth == WebConfig::ClientAuth::kNone)
    refuse(file, tls, "client_ca_file without a client_auth_type that verifies client certificates");
  if (c->client_ca_file.empty() && c->client_auth != WebConfig::ClientAuth::kNone)
    refuse(file, tls, "client_auth_type verifies client certificates: it needs client_ca_file");
}

void read_users(const std::string& file, const YAML::Node& users, WebConfig* c) {
  if (!users.IsMap()) refuse(file, users, "basic_auth_users wants a mapping of user names to bcrypt hashes");
  std::set<std::string> seen;
  for (const auto& kv : users) {
    const std::string user = unique_key(file, kv.first, &seen, " in basic_auth_users");
    // Basic authentication sends "user:password" and splits it at the first colon, so a name
    // containing one could never match.
    if (user.empty() || user.find(':') != std::string::npos)
      refuse(file, kv.first, "a user name is not empty and has no ':'");
    const std::string hash = scalar(file, kv.second, "the hash of " + user);
    std::string why;
    // A malformed hash is refused at load, rather than turning up later as a login that cannot
    // succeed. The message names the user but does not repeat the hash.
    if (!check_bcrypt_hash(hash, &why))
      refuse(file, kv.second, "the password of " + user + " is not a bcrypt hash ($2y$...): " + why);
    c->users[user] = hash;
  }
}

std::string openssl_reason() {
  // Takes the oldest entry of the thread's error queue and drops the rest, so that leftovers do
  // not show up in a later, unrelated OpenSSL error.
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(e, text, sizeof text);
  return text;
}

// "web.yml:3: server.crt": where the file was named, then the file.
std::string named(const std::string& where_named, const std::string& file) {
  return where_named.empty() ? file : where_named + ": " + file;
}

}  // namespace

// Checks only the form of the hash; `why` is written only when the result is false.
bool check_bcrypt_hash(std::string_view hash, std::string* why) {
  // $2a$, $2b$ or $2y$, a two-digit cost of 4 to 31, '$', then 22
  // characters of salt and 31 of hash in bcrypt's own base-64 alphabet.
  constexpr std::string_view kAlphabet = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // The length test comes first: it is what makes the reads of hash[2] to hash[6] below stay in
  // range.
  if (hash.size() < 7 || hash.substr(0, 2) != "$2" || (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') ||
      hash[3] != '$') {
    *why = "it does not begin with $2a$, $2b$ or $2y$";
    return false;
  }
  const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  if (!digit(hash[4]) || !digit(hash[5]) || hash[6] != '$') {
    *why = "its cost is not two digits";
    return false;
  }
  // "12" gives 1 * 10 + 2 = 12. Bcrypt's work doubles with each step of the cost.
  const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
  if (cost < 4 || cost > 31) {
    *why = "its cost " + std::to_string(cost) + " is not 4 to 31";
    return false;
  }
  const std::string_view rest = hash.substr(7);
  // 22 + 31 = 53, which with the 7 characters before them makes a hash of 60.
  if (rest.size() != 53) {
    *why = "it has " + std::to_string(rest.size()) + " characters of salt and hash, not 53";
    return false;
  }
  if (rest.find_first_not_of(kAlphabet) != std::string_view::npos) {
    *why = "its salt and hash have characters outside bcrypt's alphabet";
    return false;
  }
  return true;
}

// Returns nothing, with the reason in *error, on any failure; a partly filled config is not handed
// out.
std::optional<WebConfig> load_web_config(const std::string& path, std::string* error) {
  WebConfig c;
  std::string text;
  if (!read_file(path, &text, error)) return std::nullopt;
  // The handlers go from specific to general: YAML::Exception is itself a std::exception, and
  // caught as one it would lose the line number.
  try {
    YAML::Node root = YAML::Load(text);
    if (root.IsNull()) return c;  // an empty file: plain HTTP, no users
    if (!root.IsMap()) refuse(path, root, "the file wants a mapping (tls_server_config, basic_auth_users)");
    std::set<std::string> seen;
    for (const auto& kv : root) {
      const std::string key = unique_key(path, kv.first, &seen, "");
      if (key == "tls_server_config") {
        read_tls(path, kv.second, &c);
      } else if (key == "basic_auth_users") {
        read_users(path, kv.second, &c);
      } else if (key == "http_server_config") {
        // Named apart from the unknown keys so that the operator learns the section is
        // unsupported, not misspelled.
        refuse(path, kv.first, "http_server_config is not taken by this exporter");
      } else {
        refuse(path, kv.first, "unknown key '" + key + "'");
      }
    }
  } catch (const Refusal& r) {
    *error = r.text;
    return std::nullopt;
  } catch (const YAML::Exception& e) {
    *error = path + (e.mark.is_null() ? "" : ":" + std::to_string(e.mark.line + 1)) + ": " + e.msg;
    return std::nullopt;
  } catch (const std::exception& e) {  // yaml-cpp's allocations
    *error = path + ": " + e.what();
    return std::nullopt;
  }
  if (c.tls()) {
    std::string why;
    // This context is discarded; it is built only to find errors in the files the config names.
    if (!make_tls_context(c, &why)) {
      *error = why;
      return std::nullopt;
    }
  }
  return c;
}

// Drops one reference. Sessions made from the context hold their own, so it lives until the last
// of them is freed.
void SslCtxFree::operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }

// `ctx` owns the context from the start, so each early return frees it. Errors about a file begin
// with the place in the config that named it, when that is known.
TlsContext make_tls_context(const WebConfig& config, std::string* error) {
  TlsContext ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx) {
    *error = "TLS: " + openssl_reason();
    return nullptr;
  }
  // A min_version of 0 means none was set, and TLS 1.2 is then the floor.
  SSL_CTX_set_min_proto_version(ctx.get(), config.min_version != 0 ? config.min_version : TLS1_2_VERSION);
  // Partial writes let SSL_write return once some of the data is sent, which
  // BudgetedSocketStream::write() passes on as a short count. The second mode lets a retried write
  // come from a different address, as long as the contents are the same.
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // The chain file is PEM with the server's own certificate first, followed by any intermediates.
  if (SSL_CTX_use_certificate_chain_file(ctx.get(), config.cert_file.c_str()) != 1) {
    *error =
        named(config.cert_where, config.cert_file) + ": cannot load the certificate: " + openssl_reason();
    return nullptr;
  }
  if (SSL_CTX_use_PrivateKey_file(ctx.get(), config.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    *error = named(config.key_where, config.key_file) + ": cannot load the private key: " + openssl_reason();
    return nullptr;
  }
  if (SSL_CTX_check_private_key(ctx.get()) != 1) {
    *error = named(config.key_where, config.key_file) + ": the key does not match " + config.cert_file +
             ": " + openssl_reason();
    return nullptr;
  }
  if (config.client_auth != WebConfig::ClientAuth::kNone) {
    if (SSL_CTX_load_verify_locations(ctx.get(), config.client_ca_file.c_str(), nullptr) != 1) {
      *error = named(config.client_ca_where, config.client_ca_file) +
               ": cannot load the client CAs: " + openssl_reason();
      return nullptr;
    }
    // SSL_VERIFY_PEER alone asks for a certificate and rejects a bad one, but lets a client
    // without one connect; the added flag ends the handshake for that client too. With kNone no
    // certificate is requested.
    int mode = SSL_VERIFY_PEER;
    if (config.client_auth == WebConfig::ClientAuth::kRequireAndVerify)
      mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    SSL_CTX_set_verify(ctx.get(), mode, nullptr);
  }
  return ctx;
}

}  // namespace tallix::exporter
