// SPDX-License-Identifier: MIT
// The calvix-host command reader on arbitrary bytes.
//
// Each input is a script: its lines run one by one in a fresh session with
// a design-environment and a run-time client, as "calvix-host --both"
// starts it. Lines whose command reads or writes files (open, save, shot)
// are skipped: a fuzzer must not write where its input says; the form-file
// reader has a fuzzer of its own. Checked on every line and input:
// - a command either works or fails with a one-line reason;
// - a command other than help, props and echo prints at most one line,
//   and what it prints ends with a line feed;
// - the control never misuses the platform (no warning is kept);
// - once the session has ended, every count of live objects (windows, DCs,
//   bitmaps, strings, forms, controls, clients, modules) is where it was.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "hostcheck.h"
#include "hostcmd.h"

namespace {

// The command word as the reader takes it: after blanks, up to the next
// blank, with a final carriage return gone. Null for a quoted one, which
// could spell any command.
bool command(std::string_view line, std::string &name) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  size_t b = line.find_first_not_of(" \t");
  if (b == line.npos) return name.clear(), true;
  if (line[b] == '"') return false;
  size_t e = line.find_first_of(" \t", b);
  name = std::string(line.substr(b, e == line.npos ? line.npos : e - b));
  for (char &c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  holdlibrary(CALVIX_LIBRARY);
  keepcounts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view script(reinterpret_cast<const char *>(data), size);
  hostsession s;
  std::string err;
  FUZZCHECK(hoststart(s, CALVIX_LIBRARY, true, true, "", err), "cannot start: %s", err.c_str());
  while (!script.empty() && !s.done) {
    std::string line(nextrec(script, '\n'));
    std::string name;
    if (!command(line, name) || name.find("open") != name.npos || name.find("save") != name.npos ||
        name.find("shot") != name.npos)
      continue;
    std::string out;
    err.clear();
    if (hostexec(s, line, out, err)) {
      if (name != "help" && name != "props" && name != "echo") {
        size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
        FUZZCHECK(lines <= 1, "\"%s\" printed %zu lines", line.c_str(), lines);
        FUZZCHECK(out.empty() || out.back() == '\n', "\"%s\" printed an unended line", line.c_str());
      }
    } else {
      FUZZCHECK(!err.empty() && err.find('\n') == err.npos, "\"%s\" failed with the reason \"%s\"", line.c_str(),
                err.c_str());
      FUZZCHECK(out.empty(), "\"%s\" failed but printed \"%s\"", line.c_str(), out.c_str());
    }
    checkwarnings();
  }
  hoststop(s);
  checkwarnings();
  checkcounts("after the session");
  return 0;
}
