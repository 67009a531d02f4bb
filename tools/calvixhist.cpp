// SPDX-License-Identifier: MIT
#include "calvixhist.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>


namespace {

// The one-letter escapes, ended by a zero letter.
struct cesc {
  char esc, byte;
};
const cesc cescs[] = {{'\\', '\\'}, {'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'b', '\b'}, {'a', '\a'},
                      {'v', '\v'},   {'f', '\f'}, {'s', ' '},  {'E', '\033'}, {0, 0}};

int ctrl(unsigned char c) { return c == '?' ? 0x7f : c & 0x1f; }

// One line of the file, unescaped: octal (\040), \\, the control forms
// \^A and \^?, the meta forms \M-x and \M^x that libedit writes in the C
// locale, the C letters, \s for a blank and \$, which marks nothing.
std::string unvis(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c != '\\' || i + 1 == s.size()) {
      out += static_cast<char>(c);
      continue;
    }
    unsigned char n = static_cast<unsigned char>(s[++i]);
    bool more = i + 1 < s.size();
    if (n >= '0' && n <= '7') {
      int v = n - '0';
      for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k) v = v * 8 + (s[++i] - '0');
      out += static_cast<char>(v & 0xff);
    } else if (n == 'M' && i + 2 < s.size() && (s[i + 1] == '-' || s[i + 1] == '^')) {
      unsigned char x = static_cast<unsigned char>(s[i + 2]);
      out += static_cast<char>((s[i + 1] == '-' ? x : ctrl(x)) | 0x80);
      i += 2;
    } else if (n == '^' && more) {
      out += static_cast<char>(ctrl(static_cast<unsigned char>(s[++i])));
    } else if (n != '$') {
      const cesc *e = cescs;
      while (e->esc && e->esc != n) ++e;
      if (e->esc) {
        out += e->byte;
      } else {
        out += '\\';
        out += static_cast<char>(n);
      }
    }
  }
  return out;
}

// The length of the whole UTF-8 character at s[i] (2 to 4 bytes, never an
// overlong form, a surrogate or beyond U+10FFFF), or 0.
size_t utf8len(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  unsigned char d = static_cast<unsigned char>(s[i + 1]);
  if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F)) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

bool failwith(std::string &why, int err) { return why = std::strerror(err), false; }

bool readall(int fd, std::string &bytes, std::string &why) {
  bytes.clear();
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failwith(why, errno);
    if (n == 0) return true;
    bytes.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

bool writeall(int fd, std::string_view bytes, int &err) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return err = n < 0 ? errno : EIO, false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool lock(int fd, int how, std::string &why) {
  while (flock(fd, how) != 0)
    if (errno != EINTR) return failwith(why, errno);
  return true;
}

// The new file's name beside the target: the target's name, cut short so
// that it and six random characters fit the directory's longest name.
std::string tempname(const std::string &p) {
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : p.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  long most = pathconf(dir.c_str(), _PC_NAME_MAX);
  size_t room = most > 7 ? static_cast<size_t>(most) - 7 : NAME_MAX - 7;
  if (base.size() > room) base.resize(room);
  return (slash == std::string::npos ? std::string() : dir) + base + ".XXXXXX";
}

// The whole file anew, beside it and renamed over it once complete: a
// full disk leaves the old file whole. The file a symbolic link names is
// the one replaced, with its mode.
bool rewrite(const std::string &path, const std::string &bytes, mode_t mode, std::string &why) {
  char real[PATH_MAX];
  std::string target = realpath(path.c_str(), real) ? std::string(real) : path;
  std::string tmp = tempname(target);
  int fd = mkstemp(tmp.data());
  if (fd < 0) return failwith(why, errno);
  fchmod(fd, mode);
  int err = 0;
  bool ok = writeall(fd, bytes, err);
  if (ok && fsync(fd) != 0) ok = false, err = errno;
  if (close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && rename(tmp.c_str(), target.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    unlink(tmp.c_str());
    return failwith(why, err);
  }
  return true;
}

}  // namespace

std::vector<std::string> histread(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t at = bytes.find('\n');  // the first line is the cookie
  while (at != std::string_view::npos && at + 1 < bytes.size()) {
    size_t b = at + 1;
    at = bytes.find('\n', b);
    std::string_view l = bytes.substr(b, at == std::string_view::npos ? std::string_view::npos : at - b);
    if (std::string u = unvis(l); !u.empty()) lines.push_back(std::move(u));
  }
  return lines;
}

std::string histline(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c > ' ' && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
      ++i;
    } else if (size_t n = c >= 0x80 ? utf8len(line, i) : 0) {
      out.append(line.substr(i, n));
      i += n;
    } else {
      out += '\\';
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
      ++i;
    }
  }
  return out + '\n';
}

bool histload(const std::string &path, size_t most, std::vector<std::string> &lines, std::string &why) {
  lines.clear();
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? true : failwith(why, errno);
  std::string bytes;
  bool ok = lock(fd, LOCK_SH, why) && readall(fd, bytes, why);  // never half an append
  close(fd);
  if (!ok) return false;
  lines = histread(bytes);
  if (lines.size() > most) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(most));
  return true;
}

bool histappend(const std::string &path, std::string_view line, size_t most, std::string &why) {
  for (int tries = 0;; ++tries) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return failwith(why, errno);
    struct closer {
      int fd;
      ~closer() { close(fd); }
    } closing{fd};
    if (!lock(fd, LOCK_EX, why)) return false;
    // Another calculator may have written the file anew while this one
    // waited: the lock is then on a file that no longer has the name.
    struct stat held, named;
    if (fstat(fd, &held) != 0) return failwith(why, errno);
    if (stat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
      if (tries < 100) continue;
      return failwith(why, EAGAIN);
    }
    std::string bytes;
    if (!readall(fd, bytes, why)) return false;
    // A file cut short (or edited) may end inside a line: the new line
    // starts on a line of its own.
    std::string add = bytes.empty() ? std::string(histcookie) : bytes.back() != '\n' ? "\n" : "";
    add += histline(line);
    std::vector<std::string> lines = histread(bytes);
    if (lines.size() + 1 > most + most / 10) {
      std::string all = histcookie;
      for (size_t i = lines.size() + 1 - most; i < lines.size(); ++i) all += histline(lines[i]);
      all += histline(line);
      return rewrite(path, all, held.st_mode & 07777, why);
    }
    int err = 0;
    if (!writeall(fd, add, err)) {
      // Cut back what went in: the file stays as it was, not with half a line.
      [[maybe_unused]] int cut = ftruncate(fd, static_cast<off_t>(bytes.size()));
      return failwith(why, err);
    }
    return true;
  }
}
