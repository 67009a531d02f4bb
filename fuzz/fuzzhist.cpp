// SPDX-License-Identifier: MIT
// The calculator's history file: the bytes of a file, as another program,
// an older calculator or a crash may have left it. The reader never fails;
// every line it gives is kept by the writer so that it reads back the
// same, as plain text; a line appended to the file (written anew when it
// has grown too long) reads back after the lines that were there.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "calvixhist.h"
#include "fuzzcheck.h"

namespace {

// The longest the appending test keeps; small, so that long files are
// written anew as often as appended to.
constexpr size_t most = 8;

// One file in a folder of its own, both gone when the run ends.
std::string scratchdir;
void cleanup() {
  unlink((scratchdir + "/history").c_str());
  rmdir(scratchdir.c_str());
}
std::string scratch() {
  if (scratchdir.empty()) {
    // In memory where there is room: each file written anew is synced.
    char shm[] = "/dev/shm/calvix-fuzzhist-XXXXXX", tmp[] = "/tmp/calvix-fuzzhist-XXXXXX";
    char *dir = mkdtemp(shm);
    if (!dir) dir = mkdtemp(tmp);
    FUZZCHECK(dir != nullptr, "no scratch folder");
    scratchdir = dir;
    std::atexit(cleanup);
  }
  return scratchdir + "/history";
}

bool wholechar(const std::string &s, size_t &i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return false;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
  i += n;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines = histread(bytes);
  std::string all = histcookie;
  for (const std::string &l : lines) {
    FUZZCHECK(!l.empty(), "an empty line");
    std::string w = histline(l);
    FUZZCHECK(w.size() >= 2 && w.back() == '\n', "a line written without its end");
    // Plain text: no blank, no control byte, no byte outside a character.
    for (size_t i = 0; i + 1 < w.size();) {
      unsigned char c = static_cast<unsigned char>(w[i]);
      if (c >= 0x80) {
        FUZZCHECK(wholechar(w, i), "byte %zu of a written line is no character", i);
        continue;
      }
      FUZZCHECK(c > ' ' && c < 0x7f, "byte %zu of a written line is %d", i, c);
      ++i;
    }
    std::vector<std::string> back = histread(histcookie + w);
    FUZZCHECK(back.size() == 1 && back[0] == l, "a line does not read back");
    all += w;
  }
  FUZZCHECK(histread(all) == lines, "the file written anew does not read back");

  // Appending: to the file as it is, then reading it back.
  std::string path = scratch(), why;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  FUZZCHECK(fd >= 0, "cannot make %s", path.c_str());
  FUZZCHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "cannot write %s",
            path.c_str());
  close(fd);
  const std::string line = "x = 1, y\xff";
  FUZZCHECK(histappend(path, line, most, why), "cannot append: %s", why.c_str());
  std::vector<std::string> want = lines, got;
  want.push_back(line);
  // Written anew with the last most once past them by a tenth (none here).
  if (want.size() > most + most / 10) want.erase(want.begin(), want.end() - static_cast<std::ptrdiff_t>(most));
  FUZZCHECK(histload(path, 1000, got, why), "cannot load: %s", why.c_str());
  // A file whose first line was no cookie has it now, the first line lost
  // as it is lost to every reader; a last line without its end keeps it.
  FUZZCHECK(got == want, "%zu lines after appending to %zu, %zu expected", got.size(), lines.size(), want.size());
  std::vector<std::string> kept;
  FUZZCHECK(histload(path, 2, kept, why) && kept.size() == std::min<size_t>(2, want.size()) &&
                std::equal(kept.begin(), kept.end(), want.end() - static_cast<std::ptrdiff_t>(kept.size())),
            "loading the last two");
  return 0;
}
