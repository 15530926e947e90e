// Certificates, keys and bcrypt hashes for the exporter's TLS and basic
// authentication tests, made with the openssl program and the system's
// crypt library in a directory of the test's.
#ifndef TALLIX_TESTS_EXPORTER_TLS_FILES_H
#define TALLIX_TESTS_EXPORTER_TLS_FILES_H

#include <crypt.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"

namespace tallix::test {

struct TlsFiles {
  std::string ca, server_cert, server_key, client_cert, client_key;
};

// A CA, a server certificate for 127.0.0.1 and a client certificate, both
// signed by the CA, in `dir`. False (with the openssl output in *why) when
// openssl fails.
inline bool make_tls_files(const std::string& dir, TlsFiles* f, std::string* why) {
  using tallix::test::run_command;
  const std::string o = "/usr/bin/openssl";
  f->ca = dir + "/ca.crt";
  f->server_cert = dir + "/server.crt";
  f->server_key = dir + "/server.key";
  f->client_cert = dir + "/client.crt";
  f->client_key = dir + "/client.key";
  const std::vector<std::vector<std::string>> steps = {
      {o, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
       dir + "/ca.key", "-out", f->ca, "-days", "2", "-subj", "/CN=tallix test CA"},
      {o, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", f->server_key,
       "-out", dir + "/server.csr", "-subj", "/CN=127.0.0.1"},
      {o, "x509", "-req", "-in", dir + "/server.csr", "-CA", f->ca, "-CAkey", dir + "/ca.key",
       "-CAcreateserial", "-out", f->server_cert, "-days", "2", "-extfile", dir + "/san.ext"},
      {o, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", f->client_key,
       "-out", dir + "/client.csr", "-subj", "/CN=prometheus"},
      {o, "x509", "-req", "-in", dir + "/client.csr", "-CA", f->ca, "-CAkey", dir + "/ca.key",
       "-CAcreateserial", "-out", f->client_cert, "-days", "2"},
  };
  if (FILE* san = std::fopen((dir + "/san.ext").c_str(), "w")) {
    std::fputs("subjectAltName=IP:127.0.0.1,DNS:localhost\n", san);
    std::fclose(san);
  }
  for (const auto& argv : steps) {
    if (run_command(argv, std::chrono::seconds(30), why) != 0) return false;
  }
  return true;
}

// A bcrypt hash of `password` (by default at the cheapest cost), as an
// operator's htpasswd -B would make it.
inline std::string bcrypt_hash(const std::string& password, unsigned long cost = 4) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$2y$", cost, nullptr, 0, salt, sizeof salt) == nullptr) return "";
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* h = crypt_r(password.c_str(), salt, &data);
  return h != nullptr ? h : "";
}

// The value of an Authorization header for "user:password".
inline std::string basic(const std::string& user_password) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "Basic ";
  const std::string& in = user_password;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << 16;
    if (i + 1 < in.size()) n |= static_cast<uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8;
    if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace tallix::test

#endif
