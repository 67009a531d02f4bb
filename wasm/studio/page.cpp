// SPDX-License-Identifier: MIT
// Calvix Studio inside a page: the session the server would hold, held by
// this module in the page instead, and the one entry the page's script
// calls for every request it would have sent over HTTP (studioanswer).
//
// A request is given in parts, so that no byte needs escaping: pgreq starts
// it, pgparam adds a decoded parameter (bytes and lengths: a value may hold
// the byte 0, which the core refuses with its reason), pgsend gives the
// body and answers; pgtype, pgbody, pglen and pgname read the answer,
// which stays until the next request.
//
// The session is calvix-host's, started as calvix-host starts it: the
// control is linked in (the loader finds it by name), the private folder
// is made in the module's own memory file system, and no janitor is forked
// (there is no process to outlive).
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core.h"

namespace {

hostsession sess;
studiosess studio;
bool started = false;
studioreq rq;
studiores res;

}  // namespace

extern "C" {

// Starts the session: the design environment's client, and with both the
// compiled program's too, each with the form file text (len bytes; none
// when text is null: an empty Form1), shown in errors as name. 0 when
// started; otherwise -1, the reason in pgbody.
EMSCRIPTEN_KEEPALIVE int pgstart(const char *name, const char *text, size_t len, int both) {
  if (started) return res.body = "the Studio is already started", -1;
  std::string path;
  if (text) {
    char tmpl[] = "/tmp/startXXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return res.body = "cannot make a scratch file", -1;
    std::FILE *f = fdopen(fd, "wb");
    bool ok = f && std::fwrite(text, 1, len, f) == len;
    if (f) ok = std::fclose(f) == 0 && ok;
    path = tmpl;
    if (!ok) return std::remove(path.c_str()), res.body = "cannot write the scratch file", -1;
  }
  std::string error;
  bool ok = hoststart(sess, "libcalvix.so", true, both != 0, path, error);
  if (!path.empty()) {
    std::remove(path.c_str());
    for (size_t at = 0; (at = error.find(path, at)) != std::string::npos; at += std::strlen(name)) error.replace(at, path.size(), name);
  }
  if (!ok) return res.body = error, -1;
  if (!studioopen(studio, sess, false, error)) {
    hoststop(sess);
    return res.body = error, -1;
  }
  started = true;
  return 0;
}

EMSCRIPTEN_KEEPALIVE void pgreq(const char *method, const char *route) {
  rq = studioreq{};
  rq.method = method;
  rq.route = route;
}

EMSCRIPTEN_KEEPALIVE void pgparam(const char *k, size_t klen, const char *v, size_t vlen) {
  rq.params.emplace_back(std::string(k, klen), std::string(v, vlen));
}

// The answer's status: 200, or what the server would have answered.
EMSCRIPTEN_KEEPALIVE int pgsend(const char *body, size_t len) {
  if (!started) {
    res = studioerror(503, "the Studio is not started");
    return res.status;
  }
  rq.body.assign(body ? body : "", body ? len : 0);
  res = studioanswer(studio, rq);
  rq = studioreq{};
  return res.status;
}

EMSCRIPTEN_KEEPALIVE const char *pgtype() { return res.type.c_str(); }
EMSCRIPTEN_KEEPALIVE const char *pgbody() { return res.body.data(); }
EMSCRIPTEN_KEEPALIVE size_t pglen() { return res.body.size(); }
EMSCRIPTEN_KEEPALIVE const char *pgname() { return res.filename.c_str(); }

}  // extern "C"
