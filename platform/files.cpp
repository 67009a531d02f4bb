// SPDX-License-Identifier: MIT
// Writing files so that a failure never damages what was there: the bytes
// go to a new file beside the target, which replaces the target only once
// it is complete and on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "diag.h"
#include "files.h"

namespace standin {

const char *filekind(unsigned mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Where the bytes go: through symbolic links to the file they name, which
// must be a regular file or not be there yet. Renaming over a link, a FIFO
// or a device node would put a plain file where it was.
static bool target(const std::string &path, std::string &out, struct stat &sb, bool &exists) {
  std::string p = path;
  for (int links = 0;; ++links) {
    if (lstat(p.c_str(), &sb) != 0) {
      if (errno != ENOENT) return fail("%s: cannot write: %s", path.c_str(), strerror(errno));
      exists = false;
      out = p;
      return true;
    }
    if (!S_ISLNK(sb.st_mode)) break;
    if (links == 40) return fail("%s: cannot write: %s", path.c_str(), strerror(ELOOP));
    std::string to(PATH_MAX, '\0');
    ssize_t n = readlink(p.c_str(), to.data(), to.size());
    if (n < 0) return fail("%s: cannot write: %s", path.c_str(), strerror(errno));
    if (static_cast<size_t>(n) == to.size()) return fail("%s: cannot write: %s", path.c_str(), strerror(ENAMETOOLONG));
    to.resize(static_cast<size_t>(n));
    // A relative link is read from the directory the link is in.
    size_t slash = p.rfind('/');
    p = to[0] == '/' || slash == std::string::npos ? to : p.substr(0, slash + 1) + to;
  }
  if (!S_ISREG(sb.st_mode))
    return fail("%s: cannot write: %s, not a regular file", path.c_str(), filekind(sb.st_mode));
  // Renaming over a file needs only the directory's permission: a file the
  // user may not write would be replaced all the same, so it is refused as
  // open(2) would refuse it.
  if (faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0)
    return fail("%s: cannot write: %s", path.c_str(), strerror(errno));
  // The new file would take this name only: the file's other names (hard
  // links) would keep the old bytes, two files where there was one.
  if (sb.st_nlink > 1)
    return fail("%s: cannot write: the file has %ju hard links, whose other names would keep the old form",
                path.c_str(), static_cast<uintmax_t>(sb.st_nlink));
  exists = true;
  out = p;
  return true;
}

// The new file's name beside the target: the target's name and six random
// characters, the name cut short so that the whole fits the directory's
// longest name.
static std::string tempname(const std::string &p) {
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : p.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  long most = pathconf(dir.c_str(), _PC_NAME_MAX);
  size_t room = most > 7 ? static_cast<size_t>(most) - 7 : NAME_MAX - 7;
  if (base.size() > room) base.resize(room);
  return (slash == std::string::npos ? std::string() : dir) + base + ".XXXXXX";
}

bool writeatomic(const std::string &path, const std::string &bytes) {
  if (path.empty()) return fail("no file named");
  std::string dest;
  struct stat sb;
  bool exists = false;
  if (!target(path, dest, sb, exists)) return false;
  std::string tmp = tempname(dest);
  int fd = mkstemp(tmp.data());
  if (fd < 0) return fail("%s: cannot write beside it: %s", path.c_str(), strerror(errno));
  // Gone again on every way out but the rename.
  struct remover {
    const std::string &name;
    bool keep = false;
    ~remover() {
      if (!keep) unlink(name.c_str());
    }
  } removing{tmp};
  // Keep the mode of the file being replaced, and its owner where the
  // system lets us (root, or its owner keeping its group); a new file gets
  // the usual mode.
  mode_t mode;
  if (exists) {
    [[maybe_unused]] int owned = fchown(fd, sb.st_uid, sb.st_gid);
    mode = sb.st_mode & 07777;
  } else {
    mode_t um = umask(0);
    umask(um);
    mode = 0666 & ~um;
  }
  fchmod(fd, mode);
  size_t want = bytes.size(), done = 0;
  // The fault stops the write halfway, like a full disk would.
  if (faulty(HOSTFAULT_WRITE)) want /= 2;
  bool ok = true;
  while (done < want) {
    ssize_t n = write(fd, bytes.data() + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  int err = ok ? 0 : errno;
  if (ok && faulty(HOSTFAULT_WRITE)) ok = false, err = ENOSPC;
  if (ok && fsync(fd) != 0) ok = false, err = errno;
  if (close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && rename(tmp.c_str(), dest.c_str()) != 0) ok = false, err = errno;
  if (!ok) return fail("%s: cannot write: %s", path.c_str(), strerror(err ? err : EIO));
  removing.keep = true;
  return true;
}

}  // namespace standin
