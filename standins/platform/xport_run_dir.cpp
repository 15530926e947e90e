// Where the socket backend's sockets live, and who may be at the other end.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tallix_platform/xport_socket.h"

namespace tallix::platform {

// Stops at the first rule that fails and leaves errno set, since the environment's backend choice
// prints strerror(errno) after an empty directory; `why` may be null.
bool xport_check_run_dir(const std::string& path, std::string* why) {
  struct stat st;
  if (path.empty()) {
    if (why) *why = "no run directory";
    errno = EINVAL;
    return false;
  }
  // lstat judges a symbolic link itself, so a link to a good directory fails the S_ISDIR test
  // below.
  if (lstat(path.c_str(), &st) != 0) {
    if (why) *why = "cannot stat " + path;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (why) *why = path + " is not a directory";
    errno = ENOTDIR;
    return false;
  }
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    if (why) *why = path + " belongs to another user";
    errno = EACCES;
    return false;
  }
  // Reading by others is fine: 0755 passes, 0775 and a sticky 1777 do not.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    if (why) *why = path + " is writable by group or others";
    errno = EACCES;
    return false;
  }
  return true;
}

std::string xport_default_run_dir() {
  std::string dir;
  if (const char* env = std::getenv("TALLIX_RUN_DIR"); env != nullptr && env[0] != '\0') {
    dir = env;
  } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
    dir = std::string(xdg) + "/tallix";
  } else {
    dir = "/tmp/tallix-" + std::to_string(geteuid());
  }
  // Creates the last component only, so a missing parent yields an empty string. EEXIST may also
  // mean a file or link, which the check then refuses.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  if (!xport_check_run_dir(dir, nullptr)) return std::string();
  return dir;
}

// Node 26 gives "/node-0000001a.sock", always 19 characters.
std::string xport_socket_path(const std::string& run_dir, uint32_t node) {
  char name[32];
  std::snprintf(name, sizeof name, "/node-%08x.sock", node);
  return run_dir + name;
}

// Credentials that cannot be read count as a refusal.
bool xport_peer_allowed(int fd) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == geteuid() || cred.uid == 0;
}

}  // namespace tallix::platform
