// SPDX-License-Identifier: MIT
// The form-file reader on arbitrary bytes.
//
// One design-environment client and one run-time client have the Calvix
// control loaded for the whole run. Each input is written to a file and
// read as a form by each client in turn. Checked on every input:
// - a file that is refused leaves a message "FILE:LINE: reason" (or
//   "FILE: reason") and nothing behind: no form, window, string, DC or
//   bitmap more than before;
// - a file that is read is saved again; that saved file reads back, and
//   saving it once more gives the same bytes: what a save writes is a form
//   file, and a round trip loses nothing;
// - once the forms are gone, every count of live objects is where it was;
// - the control never misuses the platform (no warning is kept).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "hostcheck.h"

namespace {

HCLIENT clients[2];
std::string dir, input, saved, again;

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void spill(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  FUZZCHECK(f != nullptr, "cannot write %s", path.c_str());
  if (size) FUZZCHECK(std::fwrite(data, 1, size, f) == size, "short write to %s", path.c_str());
  std::fclose(f);
}

void cleanup() {
  for (const std::string &p : {input, saved, again}) unlink(p.c_str());
  rmdir(dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // A save syncs its file to disk; in memory that costs nothing, so the
  // files go to /dev/shm unless TMPDIR says otherwise.
  const char *tmp = std::getenv("TMPDIR");
  if (!tmp || !*tmp) tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tpl = std::string(tmp) + "/calvix-fuzzform-XXXXXX";
  FUZZCHECK(mkdtemp(tpl.data()) != nullptr, "cannot make a folder from %s", tpl.c_str());
  dir = tpl;
  input = dir + "/input.frm";
  saved = dir + "/saved.frm";
  again = dir + "/again.frm";
  std::atexit(cleanup);
  for (int k = 0; k < 2; k++) {
    clients[k] = host_client_new(k);
    FUZZCHECK(clients[k] != 0, "client: %s", host_error());
    FUZZCHECK(host_client_loadctl(clients[k], CALVIX_LIBRARY) != 0, "%s: %s", CALVIX_LIBRARY, host_error());
  }
  keepcounts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  spill(input, data, size);
  for (HCLIENT c : clients) {
    HFORM f = host_form_load(c, input.c_str());
    if (!f) {
      const char *e = host_error();
      FUZZCHECK(e && std::strncmp(e, input.c_str(), input.size()) == 0 && e[input.size()] == ':',
                "a refused file gave the message \"%s\"", e ? e : "(none)");
      checkcounts("after a refused file");
      continue;
    }
    FUZZCHECK(host_form_save(f, saved.c_str()), "cannot save a form just read: %s", host_error());
    host_form_destroy(f);
    checkcounts("after a form read and destroyed");
    f = host_form_load(c, saved.c_str());
    FUZZCHECK(f != 0, "a saved form does not read back: %s\n%s", host_error(), slurp(saved).c_str());
    FUZZCHECK(host_form_save(f, again.c_str()), "cannot save a form read back: %s", host_error());
    host_form_destroy(f);
    std::string a = slurp(saved), b = slurp(again);
    FUZZCHECK(a == b, "a round trip changed the form:\n%s\n----\n%s", a.c_str(), b.c_str());
    checkcounts("after the round trip");
  }
  checkwarnings();
  return 0;
}
