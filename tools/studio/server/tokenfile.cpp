// SPDX-License-Identifier: MIT
#include "tokenfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Both the token and the cookie must have exactly this length; the read buffer below is sized from
// it too.
constexpr size_t toklen = 32;  // 128 bits in hex

// Lower-case digits only, so a token typed with A to F is refused, as is an empty or cut one.
bool ishex(const std::string &t) {
  if (t.size() != toklen) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

bool studiotokenfile(const std::string &path, std::string &token, std::string &cookie, const std::string &fresh1,
                     const std::string &fresh2, std::string &error) {
  // O_NOFOLLOW: a link put where the file should be is no way to read
  // another file, nor to write one.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // Only a missing file leads to making one. Any other failure, such as the one O_NOFOLLOW gives
  // for a link, goes on to the refusal below.
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL fails if something has appeared at the path since the first open, so an existing file
    // is never overwritten.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return error = "cannot make the token file " + path + ": " + std::strerror(errno), false;
    std::string body = fresh1 + "\n" + fresh2 + "\n";
    bool ok = write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    // close comes first in the test so that the descriptor is released even after a short write.
    ok = close(fd) == 0 && ok;
    // A half-written file must go, or the next start would find it and refuse it for not holding
    // two tokens.
    if (!ok) return unlink(path.c_str()), error = "cannot write the token file " + path, false;
    token = fresh1, cookie = fresh2;
    return true;
  }
  if (fd < 0) return error = "cannot read the token file " + path + ": " + std::strerror(errno), false;
  struct stat sb;
  // 67 bytes: 2 * 32 digits, two newlines and a last zero that the read, at most 66 bytes, leaves
  // alone.
  char buf[2 * toklen + 3] = {};
  ssize_t n = -1;
  // Asked of the open descriptor, not the path, so the file checked is the very one read.
  bool mine = fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_uid == geteuid();
  bool private_ = mine && (sb.st_mode & 077) == 0;
  if (private_) n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (!mine) return error = "the token file " + path + " is not a regular file of this user's", false;
  if (!private_) return error = "the token file " + path + " may be read or written by others (chmod 600 it)", false;
  // A failed read counts as empty text, which ishex then refuses.
  std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
  size_t nl = text.find('\n');
  // Without a newline b is empty and so refused; the newline after the second token may be
  // missing.
  std::string a = text.substr(0, nl), b = nl == std::string::npos ? "" : text.substr(nl + 1);
  if (!b.empty() && b.back() == '\n') b.pop_back();
  if (!ishex(a) || !ishex(b)) return error = "the token file " + path + " does not hold two tokens, one a line", false;
  token = a, cookie = b;
  return true;
}
