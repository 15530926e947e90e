#include "web_config.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <yaml-cpp/yaml.h>

#include <cstring>
#include <mutex>
#include <set>

namespace tallix::exporter {

namespace {

struct Refusal {
  std::string text;
};

std::string where(const std::string& file, const YAML::Node& node) {
  const YAML::Mark m = node.Mark();
  return m.is_null() ? file : file + ":" + std::to_string(m.line + 1);
}

[[noreturn]] void refuse(const std::string& file, const YAML::Node& node, const std::string& reason) {
  throw Refusal{where(file, node) + ": " + reason};
}

std::string scalar(const std::string& file, const YAML::Node& node, const std::string& key) {
  if (!node.IsScalar()) refuse(file, node, key + " wants a string");
  return node.Scalar();
}

std::string relative_to(const std::string& config_path, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  const size_t slash = config_path.rfind('/');
  return slash == std::string::npos ? path : config_path.substr(0, slash + 1) + path;
}

bool is_bcrypt(const std::string& hash) {
  // $2a$, $2b$ or $2y$, a two-digit cost, then 53 characters of salt and hash.
  return hash.size() == 60 && hash[0] == '$' && hash[1] == '2' &&
         (hash[2] == 'a' || hash[2] == 'b' || hash[2] == 'y') && hash[3] == '$' && hash[6] == '$';
}

void read_tls(const std::string& file, const YAML::Node& tls, WebConfig* c) {
  if (!tls.IsMap()) refuse(file, tls, "tls_server_config wants a mapping");
  for (const auto& kv : tls) {
    const std::string key = kv.first.as<std::string>();
    const YAML::Node& v = kv.second;
    if (key == "cert_file") {
      c->cert_file = relative_to(file, scalar(file, v, key));
    } else if (key == "key_file") {
      c->key_file = relative_to(file, scalar(file, v, key));
    } else if (key == "client_ca_file") {
      c->client_ca_file = relative_to(file, scalar(file, v, key));
    } else if (key == "client_auth_type") {
      const std::string t = scalar(file, v, key);
      if (t == "NoClientCert") {
        c->client_auth = WebConfig::ClientAuth::kNone;
      } else if (t == "VerifyClientCertIfGiven") {
        c->client_auth = WebConfig::ClientAuth::kVerifyIfGiven;
      } else if (t == "RequireAndVerifyClientCert") {
        c->client_auth = WebConfig::ClientAuth::kRequireAndVerify;
      } else {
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
  if (c->cert_file.empty() != c->key_file.empty())
    refuse(file, tls, "tls_server_config needs both cert_file and key_file");
  if (c->cert_file.empty()) refuse(file, tls, "tls_server_config without cert_file and key_file");
  if (!c->client_ca_file.empty() && c->client_auth == WebConfig::ClientAuth::kNone)
    refuse(file, tls, "client_ca_file without a client_auth_type that verifies client certificates");
  if (c->client_ca_file.empty() && c->client_auth != WebConfig::ClientAuth::kNone)
    refuse(file, tls, "client_auth_type verifies client certificates: it needs client_ca_file");
}

void read_users(const std::string& file, const YAML::Node& users, WebConfig* c) {
  if (!users.IsMap()) refuse(file, users, "basic_auth_users wants a mapping of user names to bcrypt hashes");
  for (const auto& kv : users) {
    const std::string user = kv.first.as<std::string>();
    if (user.empty() || user.find(':') != std::string::npos)
      refuse(file, kv.first, "a user name is not empty and has no ':'");
    const std::string hash = scalar(file, kv.second, "the hash of " + user);
    if (!is_bcrypt(hash))
      refuse(file, kv.second, "the password of " + user + " is not a bcrypt hash ($2y$...)");
    c->users[user] = hash;
  }
}

std::string openssl_reason() {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(e, text, sizeof text);
  return text;
}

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
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return true;
}

std::string sha256(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr) != 1) return "";
  return std::string(reinterpret_cast<const char*>(md), len);
}

}  // namespace

std::optional<WebConfig> load_web_config(const std::string& path, std::string* error) {
  WebConfig c;
  try {
    YAML::Node root = YAML::LoadFile(path);
    if (root.IsNull()) return c;  // an empty file: plain HTTP, no users
    if (!root.IsMap()) refuse(path, root, "the file wants a mapping (tls_server_config, basic_auth_users)");
    for (const auto& kv : root) {
      const std::string key = kv.first.as<std::string>();
      if (key == "tls_server_config") {
        read_tls(path, kv.second, &c);
      } else if (key == "basic_auth_users") {
        read_users(path, kv.second, &c);
      } else if (key == "http_server_config") {
        refuse(path, kv.first, "http_server_config is not taken by this exporter");
      } else {
        refuse(path, kv.first, "unknown key '" + key + "'");
      }
    }
  } catch (const Refusal& r) {
    *error = r.text;
    return std::nullopt;
  } catch (const YAML::BadFile&) {
    *error = path + ": cannot be read: " + std::strerror(errno);
    return std::nullopt;
  } catch (const YAML::Exception& e) {
    *error = path + (e.mark.is_null() ? "" : ":" + std::to_string(e.mark.line + 1)) + ": " + e.msg;
    return std::nullopt;
  }
  if (c.tls()) {
    std::string why;
    if (!make_tls_context(c, &why)) {
      *error = why;
      return std::nullopt;
    }
  }
  return c;
}

void SslCtxFree::operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }

TlsContext make_tls_context(const WebConfig& config, std::string* error) {
  TlsContext ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx) {
    *error = "TLS: " + openssl_reason();
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx.get(), config.min_version != 0 ? config.min_version : TLS1_2_VERSION);
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx.get(), config.cert_file.c_str()) != 1) {
    *error = config.cert_file + ": cannot load the certificate: " + openssl_reason();
    return nullptr;
  }
  if (SSL_CTX_use_PrivateKey_file(ctx.get(), config.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    *error = config.key_file + ": cannot load the private key: " + openssl_reason();
    return nullptr;
  }
  if (SSL_CTX_check_private_key(ctx.get()) != 1) {
    *error = config.key_file + ": the key does not match " + config.cert_file + ": " + openssl_reason();
    return nullptr;
  }
  if (config.client_auth != WebConfig::ClientAuth::kNone) {
    if (SSL_CTX_load_verify_locations(ctx.get(), config.client_ca_file.c_str(), nullptr) != 1) {
      *error = config.client_ca_file + ": cannot load the client CAs: " + openssl_reason();
      return nullptr;
    }
    int mode = SSL_VERIFY_PEER;
    if (config.client_auth == WebConfig::ClientAuth::kRequireAndVerify)
      mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    SSL_CTX_set_verify(ctx.get(), mode, nullptr);
  }
  return ctx;
}

struct BasicAuth::Passed {
  std::mutex mu;
  std::set<std::string> pairs;  // user, NUL, SHA-256 of the password
};

BasicAuth::BasicAuth(std::map<std::string, std::string> users)
    : users_(std::move(users)), passed_(std::make_unique<Passed>()) {}

BasicAuth::~BasicAuth() = default;

bool BasicAuth::allows(std::string_view authorization) {
  constexpr std::string_view kBasic = "Basic ";
  if (authorization.size() <= kBasic.size() || authorization.substr(0, kBasic.size()) != kBasic) return false;
  std::string decoded;
  if (!decode_base64(authorization.substr(kBasic.size()), &decoded)) return false;
  const size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  const std::string user = decoded.substr(0, colon);
  auto it = users_.find(user);
  if (it == users_.end()) {
    OPENSSL_cleanse(decoded.data(), decoded.size());
    return false;
  }
  std::string key = user + '\0' + sha256(std::string_view(decoded).substr(colon + 1));
  {
    std::lock_guard<std::mutex> lock(passed_->mu);
    if (passed_->pairs.contains(key)) {
      OPENSSL_cleanse(decoded.data(), decoded.size());
      return true;
    }
  }
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof *data);
  const char* hashed = crypt_r(decoded.c_str() + colon + 1, it->second.c_str(), data.get());
  OPENSSL_cleanse(decoded.data(), decoded.size());
  const bool ok = hashed != nullptr && std::strlen(hashed) == it->second.size() &&
                  CRYPTO_memcmp(hashed, it->second.data(), it->second.size()) == 0;
  OPENSSL_cleanse(data.get(), sizeof *data);
  if (ok) {
    std::lock_guard<std::mutex> lock(passed_->mu);
    passed_->pairs.insert(std::move(key));
  }
  return ok;
}

}  // namespace tallix::exporter
