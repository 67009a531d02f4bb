// SPDX-License-Identifier: MIT
// The Studio's requests on arbitrary bytes: the core that answers the page
// (tools/studio/server/core.h), without HTTP, as the server runs it.
//
// Each input is a list of requests, one a record, records ended by the
// byte 0. A record's first byte picks the route (its value modulo 8:
// state, props, do, open, save, form.png, toolbox.png, or a route and
// method of the record's own, to reach the refusals); then its first line
// is the query, NAME=VALUE pairs joined by &, %XX decoded; the rest is the
// body (the JSON of an action, a form file to open). They run one after
// another in a fresh session with a design-environment and a run-time
// client, as "calvix-host --both --serve" starts it. Checked on every
// request and input:
// - the answer is 200, 400, 404 or 405, never 500: a JSON answer parses,
//   says "ok" (a state its clients and view), and a refusal gives a
//   reason; a picture is a PNG, a save a form file;
// - no client holds more than 16 forms or a form more than 256 controls,
//   and every client's current form is one of its forms;
// - the control never misuses the platform (no warning is kept);
// - once the session has ended, every count of live objects is where it was.
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core.h"
#include "hostcheck.h"
#include "picpng.h"

namespace {

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode(std::string_view t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    int h = 0, l = 0;
    if (t[i] == '%' && i + 2 < t.size() && (h = hexval(t[i + 1])) >= 0 && (l = hexval(t[i + 2])) >= 0) {
      out += static_cast<char>(h * 16 + l);
      i += 2;
    } else {
      out += t[i];
    }
  }
  return out;
}

void parsequery(std::string_view q, studioreq &rq) {
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q.remove_prefix(amp == q.npos ? q.size() : amp + 1);
    size_t eq = pair.find('=');
    rq.params.emplace_back(decode(pair.substr(0, eq)), eq == pair.npos ? "" : decode(pair.substr(eq + 1)));
  }
}

// A form picture costs its pixels: a fuzzer's input may make a form of the
// largest size, whose picture takes seconds. Those are not asked for.
bool largeform(studiosess &ss) {
  for (const hostclient &c : ss.s->clients)
    for (HFORM f : c.forms) {
      RECT r{};
      host_window_rect(f, &r, nullptr);
      if ((r.right - r.left) * (r.bottom - r.top) > 512 * 512) return true;
    }
  return false;
}

void checkanswer(const studioreq &rq, const studiores &r) {
  FUZZCHECK(r.status == 200 || r.status == 400 || r.status == 404 || r.status == 405, "%s %s: status %d: %s",
            rq.method.c_str(), rq.route.c_str(), r.status, r.body.substr(0, 200).c_str());
  if (r.type == "application/json") {
    nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
    if (r.status == 200 && rq.route == "/api/state") {
      FUZZCHECK(j.is_object() && j["clients"].is_array() && j["view"].is_object(), "not a state: %s", r.body.substr(0, 200).c_str());
      return;
    }
    FUZZCHECK(j.is_object() && j.contains("ok") && j["ok"].is_boolean(), "%s: not an answer: %s", rq.route.c_str(),
              r.body.substr(0, 200).c_str());
    if (r.status != 200 || !j["ok"].get<bool>())
      FUZZCHECK(!j["ok"].get<bool>() && j.contains("error") && j["error"].is_string() && !j["error"].get<std::string>().empty(),
                "%s: a refusal without a reason: %s", rq.route.c_str(), r.body.substr(0, 200).c_str());
    if (j.contains("view"))
      FUZZCHECK(j["view"].is_object() && j["view"]["client"].is_string(), "%s: a bad view: %s", rq.route.c_str(),
                r.body.substr(0, 200).c_str());
  } else if (r.type == "image/png") {
    FUZZCHECK(r.status == 200 && r.body.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0, "%s: not a PNG", rq.route.c_str());
  } else {
    FUZZCHECK(r.status == 200 && r.type == "application/octet-stream" && r.body.compare(0, 11, "Begin Form ") == 0 &&
                  !r.filename.empty(),
              "%s: not a form file (%s)", rq.route.c_str(), r.type.c_str());
  }
}

void checksession(studiosess &ss) {
  hostsession &s = *ss.s;
  FUZZCHECK(s.current < s.clients.size(), "current client %zu of %zu", s.current, s.clients.size());
  for (const hostclient &c : s.clients) {
    FUZZCHECK(c.forms.size() <= static_cast<size_t>(studiomaxforms), "the %s client has %zu forms", c.name.c_str(),
              c.forms.size());
    bool found = c.form == 0;
    for (HFORM f : c.forms) {
      found |= f == c.form;
      FUZZCHECK(host_form_ctlcount(f) <= studiomaxctls, "form %s has %d controls", host_form_name(f),
                static_cast<int>(host_form_ctlcount(f)));
    }
    FUZZCHECK(found, "the %s client's current form is none of its forms", c.name.c_str());
  }
  checkwarnings();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  holdlibrary(CALVIX_LIBRARY);
  keepcounts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view in(reinterpret_cast<const char *>(data), size);
  hostsession s;
  std::string err;
  FUZZCHECK(hoststart(s, CALVIX_LIBRARY, true, true, "", err), "cannot start: %s", err.c_str());
  {
    studiosess ss;
    ss.png = studiopng;
    FUZZCHECK(studioopen(ss, s, false, err), "cannot open the session: %s", err.c_str());
    static const char *const routes[][2] = {
        {"GET", "/api/state"}, {"GET", "/api/props"},    {"POST", "/api/do"},          {"POST", "/api/open"},
        {"GET", "/api/save"},  {"GET", "/api/form.png"}, {"GET", "/api/toolbox.png"},
    };
    while (!in.empty()) {
      std::string_view rec = nextrec(in, '\0');
      if (rec.empty()) continue;
      unsigned pick = static_cast<unsigned char>(rec[0]) % 8;
      rec.remove_prefix(1);
      size_t nl = rec.find('\n');
      std::string_view query = rec.substr(0, nl);
      studioreq rq;
      rq.body = std::string(nl == rec.npos ? std::string_view() : rec.substr(nl + 1));
      if (pick < 7) {
        rq.method = routes[pick][0];
        rq.route = routes[pick][1];
      } else {
        // The query is a method and a route of its own.
        size_t sp = query.find(' ');
        rq.method = std::string(query.substr(0, sp));
        query = sp == query.npos ? std::string_view() : query.substr(sp + 1);
        size_t q = query.find('?');
        rq.route = std::string(query.substr(0, q));
        query = q == query.npos ? std::string_view() : query.substr(q + 1);
      }
      parsequery(query, rq);
      if ((rq.route == "/api/form.png" || rq.route == "/api/form.ppm") && largeform(ss)) continue;
      studiores r = studioanswer(ss, rq);
      checkanswer(rq, r);
      checksession(ss);
    }
    studioclose(ss);
  }
  hoststop(s);
  checkwarnings();
  checkcounts("after the session");
  return 0;
}
