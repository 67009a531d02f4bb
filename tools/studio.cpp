// SPDX-License-Identifier: MIT
#include "studio.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "studiohist.h"
#include "studiopng.h"
#include "studioprops.h"
#include "qword.h"
#include "studiovars.h"
#include "studiowhy.h"

using json = nlohmann::json;

namespace {

// What a request may carry and what a form may hold. A text of a mebibyte
// must pass, and JSON may spell each of its bytes in six.
constexpr size_t maxbody = 8u << 20;
constexpr size_t maxtext = 1u << 20;
constexpr int maxctls = 256;
constexpr int maxforms = 16;
constexpr int maxformside = 4096;  // what a form file may say

struct webfile {
  const char *name;
  const char *type;
};
// The page's files: the only ones ever read, and only at start.
const webfile webfiles[] = {
    {"index.html", "text/html; charset=utf-8"},
    {"studio.css", "text/css; charset=utf-8"},
    {"studio.js", "text/javascript; charset=utf-8"},
    {"help.html", "text/html; charset=utf-8"},
    {nullptr, nullptr},
};

struct studio {
  explicit studio(hostsession &h) : s(h) {}
  hostsession &s;
  int port = 0;
  std::string token;
  std::string tmpdir;  // private (0700): uploads and downloads pass through it
  std::map<std::string, std::pair<std::string, const char *>> files;  // path -> body, type
  std::string toolup, tooldown;                                      // the toolbox pictures as PNG
  std::mutex lock;       // the platform and the engine serve one caller at a time
  unsigned long stamp = 0;  // changes with every action, so the page knows to fetch
  std::string boot;         // this run's own mark: a page sees that the Studio started again
  studiohist hist;
  unsigned long step = 0;   // the request's undo step, 0 for one of its own
};

// A request the page should not have sent: answered 400 with the reason.
struct badreq {
  std::string why;
};

std::string dumpjson(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

void sendjson(httplib::Response &res, const json &j, int status = 200) {
  res.status = status;
  res.set_content(dumpjson(j), "application/json");
}

void senderror(httplib::Response &res, int status, const std::string &why) {
  sendjson(res, json{{"ok", false}, {"error", why}}, status);
}

// A text as one quoted word of the command language, which reads it back
// byte for byte.
std::string quote(const std::string &t) { return qword::quote(t, qword::hexonly); }

std::string randomtoken() {
  unsigned char b[16];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n <= 0) throw std::runtime_error("no random bytes for the token");
    got += static_cast<size_t>(n);
  }
  static const char hex[] = "0123456789abcdef";
  std::string t;
  for (unsigned char c : b) t += hex[c >> 4], t += hex[c & 15];
  return t;
}

// Compares in time independent of where the texts differ.
bool sametoken(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

// Names compare as the host compares them: ASCII letters in either case,
// whatever the C locale says.
bool lowereq(const std::string &a, const std::string &b) {
  auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (low(a[i]) != low(b[i])) return false;
  return true;
}

// A page of another site may send requests to 127.0.0.1, and a name of its
// own may resolve there: the Host header tells which name was asked for.
bool loopbackhost(const std::string &host, int port) {
  std::string p = ":" + std::to_string(port);
  for (const char *name : {"127.0.0.1", "localhost"})
    if (lowereq(host, name) || lowereq(host, name + p)) return true;
  return false;
}

hostclient &currentclient(studio &st) {
  if (st.s.clients.empty()) throw badreq{"no client is running"};
  return st.s.clients[st.s.current];
}

// Runs one command line, then lets the pump paint what it made invalid, as a
// message loop does after each event.
bool run(studio &st, const std::string &line, std::string &out, std::string &error) {
  bool ok = hostexec(st.s, line, out, error);
  host_pump();
  ++st.stamp;
  return ok;
}

json result(bool ok, const std::string &out, const std::string &error) {
  json j{{"ok", ok}};
  if (ok) {
    j["out"] = out;
    // The value as the host printed it: what follows the last " = " (a quoted
    // text before it may hold " = " too).
    size_t eq = out.rfind(" = ");
    if (eq != std::string::npos) {
      std::string v = out.substr(eq + 3);
      while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
      j["value"] = v;
    }
  } else {
    j["error"] = error;
  }
  return j;
}

json state(studio &st) {
  json j;
  json clients = json::array();
  for (const hostclient &c : st.s.clients) {
    USHORT m = host_client_mode(c.client);
    clients.push_back({{"name", c.name}, {"mode", m == MODE_RUN ? "run" : m == MODE_BREAK ? "break" : "design"}});
  }
  j["clients"] = clients;
  j["stamp"] = st.stamp;
  j["boot"] = st.boot;
  j["history"] = {{"undo", st.hist.undo.size()}, {"redo", st.hist.redo.size()},
                  {"undolabel", st.hist.undo.empty() ? "" : st.hist.undo.back().label},
                  {"redolabel", st.hist.redo.empty() ? "" : st.hist.redo.back().label}};
  j["limits"] = {{"controls", maxctls}, {"forms", maxforms}, {"text", maxtext}, {"formside", maxformside}};
  if (st.s.clients.empty()) return j;
  const hostclient &c = st.s.clients[st.s.current];
  j["client"] = c.name;
  json forms = json::array();
  json dirty = json::array();
  for (HFORM f : c.forms) {
    forms.push_back(host_form_name(f));
    if (studiodirty(st.hist, f)) dirty.push_back(host_form_name(f));
  }
  j["forms"] = forms;
  j["dirty"] = dirty;
  j["form"] = nullptr;
  if (!c.form) return j;
  RECT fr{};
  host_window_rect(c.form, &fr, nullptr);
  json ctls = json::array();
  for (INT i = 0, n = host_form_ctlcount(c.form); i < n; ++i) {
    HCTL h = host_form_ctl(c.form, i);
    RECT r{};
    host_window_rect(host_ctl_hwnd(h), &r, nullptr);
    ctls.push_back({{"name", host_ctl_name(h)}, {"x", r.left}, {"y", r.top}, {"w", r.right - r.left}, {"h", r.bottom - r.top}});
  }
  j["form"] = {{"name", host_form_name(c.form)}, {"width", fr.right - fr.left}, {"height", fr.bottom - fr.top},
               {"version", studioversion(st.hist, c.form)}, {"controls", ctls}};
  return j;
}

HCTL findctl(studio &st, const std::string &name) {
  hostclient &c = currentclient(st);
  HCTL h = c.form ? host_form_find(c.form, name.c_str()) : 0;
  if (!h) throw badreq{"no control \"" + name + "\" on the current form"};
  return h;
}

json props(studio &st, const std::string &name) {
  HCTL h = findctl(st, name);
  RECT r{};
  host_window_rect(host_ctl_hwnd(h), &r, nullptr);
  json list = json::array();
  for (const studioprop &p : studioprops(h)) {
    json e{{"name", p.name}, {"type", p.type}, {"writable", p.writable}, {"evaluates", p.evaluates}};
    if (!p.readonly.empty()) e["readonly"] = p.readonly;
    if (p.name == "Width" || p.name == "Height") {
      e["value"] = std::to_string(p.name == "Width" ? r.right - r.left : r.bottom - r.top);
    } else if (const char *v = host_prop_get(h, p.name.c_str())) {
      e["value"] = v;
    } else {
      e["value"] = nullptr;
      e["error"] = host_error();
    }
    list.push_back(e);
  }
  // Reading an output makes the control evaluate and may paint.
  host_pump();
  return json{{"ok", true}, {"name", host_ctl_name(h)}, {"props", list}};
}

// The request's arguments: strings (numbers are taken as their text), no
// zero byte, none over the text limit.
std::vector<std::string> arguments(const json &body, size_t want) {
  const json *a = body.contains("args") ? &body["args"] : nullptr;
  if (!a || !a->is_array()) throw badreq{"the request needs \"args\", a list"};
  if (a->size() != want)
    throw badreq{"\"" + body["cmd"].get<std::string>() + "\" takes " + std::to_string(want) + " argument" + (want == 1 ? "" : "s") +
                 ", not " + std::to_string(a->size())};
  std::vector<std::string> v;
  for (const json &e : *a) {
    std::string t;
    if (e.is_string()) t = e.get<std::string>();
    else if (e.is_number_integer()) t = e.dump();  // its exact digits, however large
    else throw badreq{"every argument is a text or a whole number"};
    if (t.find('\0') != std::string::npos) throw badreq{"a text cannot hold the byte 0"};
    if (t.size() > maxtext) throw badreq{"a text can be at most " + std::to_string(maxtext) + " bytes, not " + std::to_string(t.size())};
    v.push_back(std::move(t));
  }
  return v;
}

int wholenumber(const std::string &t, const char *what, int lo, int hi) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(t.c_str(), &end, 10);
  if (t.empty() || *end || errno || v < lo || v > hi)
    throw badreq{std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)};
  return static_cast<int>(v);
}

// The page's actions. Those that the command language has are passed to it
// as command lines, so the page and a script get one behaviour; the few it
// has not (a new instance under the next free name, a new form under the
// next free name, why a text fails) are here.
using actfn = json (*)(studio &st, const std::vector<std::string> &a);

json hostcmd(studio &st, const std::string &line) {
  std::string out, error;
  bool ok = run(st, line, out, error);
  return result(ok, out, error);
}

// A private file for one upload or download, removed when done.
struct scratch {
  std::string path;
  explicit scratch(const std::string &dir) {
    std::string t = dir + "/formXXXXXX";
    int fd = mkstemp(t.data());
    if (fd < 0) throw std::runtime_error("cannot make a scratch file");
    close(fd);
    path = t;
  }
  ~scratch() { unlink(path.c_str()); }
  scratch(const scratch &) = delete;
  scratch &operator=(const scratch &) = delete;
};

// What a design change was made on and how it is undone: recorded after
// the host did it, from what the host then has.
void record(studio &st, HFORM f, const std::string &label, studioop op) {
  op.form = host_form_name(f);
  studiorecord(st.hist, st.s, st.step, label, std::move(op));
  studiobump(st.hist, f);
}

studioctlsnap geometryof(HCTL h) {
  studioctlsnap g;
  g.name = host_ctl_name(h);
  RECT r{};
  host_window_rect(host_ctl_hwnd(h), &r, nullptr);
  g.x = r.left, g.y = r.top, g.w = r.right - r.left, g.h = r.bottom - r.top;
  return g;
}

json actplace(studio &st, const std::vector<std::string> &a) {
  hostclient &c = currentclient(st);
  if (!c.form) return result(false, "", "no form is open");
  int x = wholenumber(a[0], "left", -32768, 32767), y = wholenumber(a[1], "top", -32768, 32767);
  if (host_form_ctlcount(c.form) >= maxctls)
    return result(false, "", "a form holds at most " + std::to_string(maxctls) + " controls here");
  const MODEL *m = host_client_model(c.client, 0);
  if (!m) return result(false, "", "the library registered no control");
  // The host names it: the model's default name and the first free number.
  HCTL h = host_ctl_create(c.form, m->npszClassName, nullptr, x, y, 28, 28);
  std::string why = h ? "" : std::string("cannot place a control: ") + host_error();
  host_pump();
  ++st.stamp;
  json j = result(h != 0, "", why);
  if (h) {
    j["name"] = host_ctl_name(h);
    record(st, c.form, std::string("place ") + host_ctl_name(h), studioop{studioop::ctlmade, "", studiosnapctl(h), {}, "", "", "", "", {}});
  }
  return j;
}

json actremove(studio &st, const std::vector<std::string> &a) {
  HCTL h = findctl(st, a[0]);
  HFORM f = currentclient(st).form;
  studioctlsnap was = studiosnapctl(h);
  json j = hostcmd(st, "remove " + quote(a[0]));
  if (j["ok"] == true) record(st, f, "delete " + was.name, studioop{studioop::ctlgone, "", was, {}, "", "", "", "", {}});
  return j;
}

// A move or a size: undone to where the host had it before.
json actgeometry(studio &st, const std::string &name, const std::string &line, const char *what) {
  HCTL h = findctl(st, name);
  HFORM f = currentclient(st).form;
  studioctlsnap before = geometryof(h);
  json j = hostcmd(st, line);
  if (j["ok"] != true) return j;
  if (HCTL now = host_form_find(f, name.c_str())) {
    studioctlsnap after = geometryof(now);
    if (after.x != before.x || after.y != before.y || after.w != before.w || after.h != before.h)
      record(st, f, std::string(what) + " " + before.name, studioop{studioop::geometry, "", before, after, "", "", "", "", {}});
  }
  return j;
}

json actmove(studio &st, const std::vector<std::string> &a) {
  return actgeometry(st, a[0], "move " + quote(a[0]) + " " + std::to_string(wholenumber(a[1], "left", -32768, 32767)) + " " +
                                   std::to_string(wholenumber(a[2], "top", -32768, 32767)), "move");
}
json actsize(studio &st, const std::vector<std::string> &a) {
  return actgeometry(st, a[0], "size " + quote(a[0]) + " " + std::to_string(wholenumber(a[1], "width", 0, 32767)) + " " +
                                   std::to_string(wholenumber(a[2], "height", 0, 32767)), "size");
}

json actset(studio &st, const std::vector<std::string> &a) {
  HCTL h = findctl(st, a[0]);
  HFORM f = currentclient(st).form;
  std::vector<studioprop> list = studioprops(h);
  const studioprop *p = studiofind(list, a[1]);
  if (!p) return result(false, "", std::string(host_ctl_name(h)) + " has no property " + a[1]);
  if (!p->writable) return result(false, "", p->readonly);
  if (p->name == "Width" || p->name == "Height") {
    RECT r{};
    host_window_rect(host_ctl_hwnd(h), &r, nullptr);
    int v = wholenumber(a[2], p->name.c_str(), 0, 32767);
    int cx = p->name == "Width" ? v : static_cast<int>(r.right - r.left);
    int cy = p->name == "Height" ? v : static_cast<int>(r.bottom - r.top);
    return actgeometry(st, a[0], "size " + quote(a[0]) + " " + std::to_string(cx) + " " + std::to_string(cy), "size");
  }
  // A writable property reads without a message: taking it evaluates nothing.
  std::string name = host_ctl_name(h);
  const char *old = host_prop_get(h, p->name.c_str());
  std::string from = old ? old : "";
  json j = hostcmd(st, "set " + quote(a[0]) + " " + quote(p->name) + " " + quote(a[2]));
  if (j["ok"] != true) return j;
  bool rename = p->name == "Name";
  HCTL now = host_form_find(f, rename ? a[2].c_str() : name.c_str());
  const char *v = now ? host_prop_get(now, p->name.c_str()) : nullptr;
  std::string to = v ? v : a[2];
  if (to != from) record(st, f, "set " + name + "." + p->name, studioop{studioop::propset, "", {}, {}, name, p->name, from, to, {}});
  return j;
}

json actmode(studio &st, const std::vector<std::string> &a) { return hostcmd(st, "mode " + quote(a[0])); }
json actclient(studio &st, const std::vector<std::string> &a) { return hostcmd(st, "client " + quote(a[0])); }

json actform(studio &st, const std::vector<std::string> &a) {
  hostclient &c = currentclient(st);
  for (HFORM f : c.forms)
    if (lowereq(host_form_name(f), a[0])) return hostcmd(st, "form " + quote(a[0]));
  return result(false, "", "no form " + a[0] + " is open");
}

// A form made, opened or rebuilt: recorded with the file it can be made from again.
void recordform(studio &st, HFORM f, const std::string &label, studioop::kind k, studioformsnap snap) {
  studioop op{k, host_form_name(f), {}, {}, "", "", "", "", std::move(snap)};
  studiorecord(st.hist, st.s, st.step, label, std::move(op));
}

json actnew(studio &st, const std::vector<std::string> &a) {
  hostclient &c = currentclient(st);
  int cx = wholenumber(a[0], "the form's width", 1, maxformside), cy = wholenumber(a[1], "the form's height", 1, maxformside);
  if (c.forms.size() >= maxforms) return result(false, "", "at most " + std::to_string(maxforms) + " forms can be open");
  for (int n = 1;; ++n) {
    std::string name = "Form" + std::to_string(n);
    bool taken = false;
    for (HFORM f : c.forms) taken |= lowereq(host_form_name(f), name);
    if (taken) continue;
    json j = hostcmd(st, "form " + name + " " + std::to_string(cx) + " " + std::to_string(cy));
    studioformsnap snap;
    std::string error;
    if (j["ok"] == true && c.form && studiosnapform(st.hist, c.form, snap, error)) {
      studiosaved(st.hist, c.form);
      recordform(st, c.form, "new form " + name, studioop::formmade, std::move(snap));
    }
    return j;
  }
}

json actclose(studio &st, const std::vector<std::string> &) {
  hostclient &c = currentclient(st);
  studioformsnap snap;
  std::string error;
  bool kept = c.form && studiosnapform(st.hist, c.form, snap, error);
  std::string name = c.form ? host_form_name(c.form) : "";
  HFORM f = c.form;
  json j = hostcmd(st, "close");
  if (j["ok"] == true && kept) {
    st.hist.version.erase(f);
    st.hist.saved.erase(f);
    studioop op{studioop::formgone, name, {}, {}, "", "", "", "", std::move(snap)};
    studiorecord(st.hist, st.s, st.step, "close " + name, std::move(op));
  }
  return j;
}

// The form's own properties: its name and its size. The platform keeps
// both from the form's making, so the form is made again from its file with
// the new first lines (what a form file says first: name, width, height),
// where it was among the tabs; its controls are set again from the file,
// as an open sets them.
json actformset(studio &st, const std::vector<std::string> &a) {
  hostclient &c = currentclient(st);
  if (!c.form) return result(false, "", "no form is open");
  HFORM f = c.form;
  RECT fr{};
  host_window_rect(f, &fr, nullptr);
  std::string name = host_form_name(f);
  int cx = fr.right - fr.left, cy = fr.bottom - fr.top;
  std::string prop = a[0];
  if (lowereq(prop, "Name")) {
    if (a[1].empty() || !(std::isalpha(static_cast<unsigned char>(a[1][0])))) return result(false, "", "\"" + a[1] + "\" is not a form name");
    for (HFORM g : c.forms)
      if (g != f && lowereq(host_form_name(g), a[1])) return result(false, "", "the client already has a form named " + a[1]);
    name = a[1];
  } else if (lowereq(prop, "Width")) {
    cx = wholenumber(a[1], "the form's width", 1, maxformside);
  } else if (lowereq(prop, "Height")) {
    cy = wholenumber(a[1], "the form's height", 1, maxformside);
  } else {
    return result(false, "", "a form has Name, Width and Height, not " + prop);
  }
  studioformsnap was, now;
  std::string error;
  if (!studiosnapform(st.hist, f, was, error)) return result(false, "", error);
  std::string head = "Begin Form " + name + "\n   Width = " + std::to_string(cx) + "\n   Height = " + std::to_string(cy) + "\n";
  size_t cut = 0;
  for (int line = 0; line < 3 && cut != std::string::npos; ++line) cut = was.file.find('\n', cut == 0 && line == 0 ? 0 : cut + 1);
  if (cut == std::string::npos) return result(false, "", "cannot read the form's own file");
  now.name = name;
  now.file = head + was.file.substr(cut + 1);
  size_t at = static_cast<size_t>(std::find(c.forms.begin(), c.forms.end(), f) - c.forms.begin());
  bool wasdirty = studiodirty(st.hist, f);
  std::string out;
  host_form_destroy(f);
  std::erase(c.forms, f);
  st.hist.version.erase(f);
  st.hist.saved.erase(f);
  scratch t(st.tmpdir);
  {
    std::ofstream o(t.path, std::ios::binary | std::ios::trunc);
    o << now.file;
  }
  HFORM g = host_form_load(c.client, t.path.c_str());
  if (!g) {
    // The old one comes back as it was.
    std::string why = host_error();
    std::ofstream o(t.path, std::ios::binary | std::ios::trunc);
    o << was.file;
    o.close();
    g = host_form_load(c.client, t.path.c_str());
    if (g) c.forms.insert(c.forms.begin() + static_cast<long>(std::min(at, c.forms.size())), g);
    c.form = g ? g : c.forms.empty() ? 0 : c.forms.back();
    host_pump();
    ++st.stamp;
    return result(false, "", "cannot make the form " + std::to_string(cx) + " x " + std::to_string(cy) + ": " + why);
  }
  c.forms.insert(c.forms.begin() + static_cast<long>(std::min(at, c.forms.size())), g);
  c.form = g;
  studioversion(st.hist, g);
  if (wasdirty) studiobump(st.hist, g);
  else studiosaved(st.hist, g);
  studiobump(st.hist, g);
  host_pump();
  ++st.stamp;
  std::string label = "set " + was.name + "." + prop;
  studiorecord(st.hist, st.s, st.step, label, studioop{studioop::formgone, was.name, {}, {}, "", "", "", "", was});
  studiorecord(st.hist, st.s, st.step ? st.step : ~0ul, label, studioop{studioop::formmade, name, {}, {}, "", "", "", "", now});
  return result(true, "", "");
}

json actundo(studio &st, bool redo) {
  std::vector<std::string> select;
  std::string label, error;
  bool ok = studioundo(st.hist, st.s, redo, select, label, error);
  ++st.stamp;
  json j = result(ok, "", error);
  j["label"] = label;
  j["select"] = select;
  return j;
}
json actundo_(studio &st, const std::vector<std::string> &) { return actundo(st, false); }
json actredo(studio &st, const std::vector<std::string> &) { return actundo(st, true); }

json actvars(studio &st, const std::vector<std::string> &) {
  std::vector<studiovar> vars;
  int max = 0;
  std::string error;
  if (!studiovars(st.s, vars, max, error)) return result(false, "", error);
  json list = json::array();
  for (const studiovar &v : vars) list.push_back({{"name", v.name}, {"type", v.type}, {"value", v.value}, {"constant", v.constant}});
  return json{{"ok", true}, {"vars", list}, {"max", max}};
}

json actreset(studio &st, const std::vector<std::string> &) {
  std::string error;
  if (!studioreset(st.s, error)) return result(false, "", error);
  ++st.stamp;
  return result(true, "", "");
}

// Evaluating: once each, by the library, as the host's commands do.
json actexpres(studio &st, const std::vector<std::string> &a) { return hostcmd(st, "expres " + quote(a[0])); }
json actchkexpr(studio &st, const std::vector<std::string> &a) { return hostcmd(st, "chkexpr " + quote(a[0])); }
json actmatstrlen(studio &st, const std::vector<std::string> &a) { return hostcmd(st, "matstrlen " + quote(a[0])); }

json actpixel(studio &st, const std::vector<std::string> &a) {
  return hostcmd(st, "pixel " + std::to_string(wholenumber(a[0], "x", -32768, 32767)) + " " +
                         std::to_string(wholenumber(a[1], "y", -32768, 32767)));
}

json acteval(studio &st, const std::vector<std::string> &a) {
  studioevalres v;
  std::string error;
  if (!studioeval(st.s, a[0], v, error)) return json{{"ok", false}, {"error", error}};
  json j{{"ok", true}, {"valid", v.valid}};
  if (v.valid) j["value"] = v.value;
  else j.update({{"number", v.number}, {"message", v.message}, {"column", v.column}});
  return j;
}

json actwhy(studio &st, const std::vector<std::string> &a) {
  studiowhyres w;
  std::string error;
  if (!studiowhy(st.s, a[0], w, error)) return json{{"ok", false}, {"error", error}};
  json j{{"ok", true}, {"valid", w.valid}};
  if (!w.valid) j.update({{"number", w.number}, {"message", w.message}, {"column", w.column}});
  return j;
}

struct action {
  const char *name;
  size_t nargs;
  actfn fn;
};
// Everything the page may ask the host to do.
const action actions[] = {
    {"place", 2, actplace},       {"remove", 1, actremove}, {"move", 3, actmove},         {"size", 3, actsize},
    {"set", 3, actset},           {"mode", 1, actmode},     {"client", 1, actclient},     {"form", 1, actform},
    {"new", 2, actnew},           {"close", 0, actclose},   {"expres", 1, actexpres},     {"chkexpr", 1, actchkexpr},
    {"matstrlen", 1, actmatstrlen}, {"why", 1, actwhy},     {"eval", 1, acteval},
    {"pixel", 2, actpixel},       {"undo", 0, actundo_},    {"redo", 0, actredo},         {"vars", 0, actvars},
    {"reset", 0, actreset},       {"formset", 2, actformset}, {nullptr, 0, nullptr},
};

// The changes to the current form: each names the version of the form it
// was made against, and one made against another is refused.
const char *const changes[] = {"place", "remove", "move", "size", "set", "close", "formset", nullptr};

bool changes_(const std::string &cmd) {
  for (const char *const *c = changes; *c; ++c)
    if (cmd == *c) return true;
  return false;
}

json act(studio &st, const std::string &body) {
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) throw badreq{"the request body is not JSON"};
  if (!j.is_object() || !j.contains("cmd") || !j["cmd"].is_string()) throw badreq{"the request needs \"cmd\", a text"};
  std::string name = j["cmd"].get<std::string>();
  st.step = 0;
  if (j.contains("step")) {
    if (!j["step"].is_number_unsigned()) throw badreq{"\"step\" is a whole number"};
    st.step = j["step"].get<unsigned long>();
  }
  for (const action *a = actions; a->name; ++a) {
    if (name != a->name) continue;
    std::vector<std::string> args = arguments(j, a->nargs);
    if (j.contains("version") && changes_(name)) {
      if (!j["version"].is_number_unsigned()) throw badreq{"\"version\" is a whole number"};
      const hostclient &c = currentclient(st);
      if (c.form && j["version"].get<unsigned long>() != studioversion(st.hist, c.form))
        return json{{"ok", false}, {"stale", true},
                    {"error", std::string("form ") + host_form_name(c.form) + " has changed since the page showed it: refused"}};
    }
    return a->fn(st, args);
  }
  throw badreq{"\"" + name + "\" is not something the page may ask"};
}

bool readfile(const std::string &path, std::string &out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream b;
  b << f.rdbuf();
  out = b.str();
  return true;
}

void replaceall(std::string &s, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

// The upload's name, only ever shown: its last part, printable, short.
std::string shownname(const std::string &name) {
  std::string n = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  std::string out;
  for (unsigned char c : n)
    if (c >= 0x20 && c != 0x7F && out.size() < 100) out += static_cast<char>(c);
  return out.empty() ? "upload.frm" : out;
}

json openform(studio &st, const httplib::Request &req) {
  hostclient &c = currentclient(st);
  std::string name = shownname(req.get_param_value("name"));
  if (c.forms.size() >= maxforms) return result(false, "", "at most " + std::to_string(maxforms) + " forms can be open");
  scratch f(st.tmpdir);
  {
    std::ofstream o(f.path, std::ios::binary | std::ios::trunc);
    o.write(req.body.data(), static_cast<std::streamsize>(req.body.size()));
    if (!o.flush()) throw std::runtime_error("cannot write the scratch file");
  }
  std::string out, error;
  bool ok = run(st, "open " + quote(f.path), out, error);
  replaceall(error, f.path, name);
  if (ok && host_form_ctlcount(c.form) > maxctls) {
    int n = host_form_ctlcount(c.form);
    run(st, "close", out, error);
    return result(false, "", name + " has " + std::to_string(n) + " controls; a form holds at most " + std::to_string(maxctls) + " here");
  }
  if (ok) {
    studiosaved(st.hist, c.form);
    studioformsnap snap;
    st.step = 0;
    if (studiosnapform(st.hist, c.form, snap, error)) recordform(st, c.form, "open " + name, studioop::formmade, std::move(snap));
  }
  return result(ok, out, error);
}

void saveform(studio &st, httplib::Response &res) {
  hostclient &c = currentclient(st);
  if (!c.form) throw badreq{"no form is open"};
  scratch f(st.tmpdir);
  std::string out, error, body;
  if (!hostexec(st.s, "save " + quote(f.path), out, error) || !readfile(f.path, body)) {
    replaceall(error, f.path, "the download");
    return senderror(res, 500, error.empty() ? "cannot read the saved form" : error);
  }
  studiosaved(st.hist, c.form);
  ++st.stamp;
  res.set_header("Content-Disposition", std::string("attachment; filename=\"") + host_form_name(c.form) + ".frm\"");
  res.set_content(body, "application/octet-stream");
}

void formpng(studio &st, const httplib::Request &req, httplib::Response &res) {
  hostclient &c = currentclient(st);
  if (!c.form) throw badreq{"no form is open"};
  host_pump();
  std::string png;
  if (!studioformpng(c.form, png)) return senderror(res, 500, "cannot make the form's picture");
  if (req.has_param("download"))
    res.set_header("Content-Disposition", std::string("attachment; filename=\"") + host_form_name(c.form) + ".png\"");
  res.set_content(png, "image/png");
}

// The toolbox pictures come from the loaded library's own resources, decoded
// by the platform as the host shows them.
void loadtoolbox(studio &st) {
  for (const hostclient &c : st.s.clients) {
    const MODEL *m = host_client_model(c.client, 0);
    if (!m) continue;
    for (int k = 0; k < 2; ++k) {
      HBITMAP b = LoadBitmap(c.lib, MAKEINTRESOURCE(m->idBmpPalette + k));
      if (!b) continue;
      studiobitmappng(b, k == 0 ? st.toolup : st.tooldown);
      DeleteObject(b);
    }
    return;
  }
}

bool loadweb(studio &st, const std::string &dir, std::string &error) {
  for (const webfile *w = webfiles; w->name; ++w) {
    std::string body;
    if (!readfile(dir + "/" + w->name, body)) return error = "cannot read the page's file " + dir + "/" + w->name, false;
    if (std::string(w->name) == "index.html") replaceall(body, "@TOKEN@", st.token);
    st.files[std::string("/") + (std::string(w->name) == "index.html" ? "" : w->name)] = {body, w->type};
  }
  return true;
}

void routes(httplib::Server &svr, studio &st) {
  // Nothing runs for a request that lacks the token or names another host.
  svr.set_pre_routing_handler([&st](const httplib::Request &req, httplib::Response &res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Security-Policy", "default-src 'self'; img-src 'self' blob: data:; frame-ancestors 'none'");
    if (!loopbackhost(req.get_header_value("Host"), st.port)) {
      senderror(res, 403, "this server answers only requests for 127.0.0.1 or localhost");
      return httplib::Server::HandlerResponse::Handled;
    }
    std::string t = req.has_header("X-Calvix-Token") ? req.get_header_value("X-Calvix-Token") : req.get_param_value("token");
    if (!sametoken(t, st.token)) {
      senderror(res, 403, "the request does not carry this run's token");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto guarded = [&st](auto fn) {
    return [&st, fn](const httplib::Request &req, httplib::Response &res) {
      std::lock_guard<std::mutex> g(st.lock);
      try {
        fn(req, res);
      } catch (const badreq &b) {
        senderror(res, 400, b.why);
      } catch (const std::exception &e) {
        senderror(res, 500, e.what());
      }
    };
  };
  for (const auto &[path, file] : st.files) {
    svr.Get(path, [&f = file](const httplib::Request &, httplib::Response &res) { res.set_content(f.first, f.second); });
  }
  svr.Get("/api/state", guarded([&st](const httplib::Request &, httplib::Response &res) { sendjson(res, state(st)); }));
  svr.Get("/api/props", guarded([&st](const httplib::Request &req, httplib::Response &res) {
            if (!req.has_param("ctl")) throw badreq{"which control? (ctl=NAME)"};
            sendjson(res, props(st, req.get_param_value("ctl")));
          }));
  svr.Post("/api/do", guarded([&st](const httplib::Request &req, httplib::Response &res) { sendjson(res, act(st, req.body)); }));
  svr.Post("/api/open", guarded([&st](const httplib::Request &req, httplib::Response &res) { sendjson(res, openform(st, req)); }));
  svr.Get("/api/save", guarded([&st](const httplib::Request &, httplib::Response &res) { saveform(st, res); }));
  svr.Get("/api/form.png", guarded([&st](const httplib::Request &req, httplib::Response &res) { formpng(st, req, res); }));
  svr.Get("/api/toolbox.png", guarded([&st](const httplib::Request &req, httplib::Response &res) {
            const std::string &png = req.get_param_value("pic") == "down" ? st.tooldown : st.toolup;
            if (png.empty()) return senderror(res, 404, "the library has no toolbox picture");
            res.set_content(png, "image/png");
          }));
  svr.set_error_handler([](const httplib::Request &, httplib::Response &res) {
    if (!res.body.empty()) return;
    if (res.status == 413)
      senderror(res, 413, "a request can carry at most " + std::to_string(maxbody >> 20) + " MiB, a URL-encoded form 8 KiB");
    else if (res.status == 404) senderror(res, 404, "no such page");
    else if (res.status == 400) senderror(res, 400, "a malformed request");
  });
}

}  // namespace

std::string studiowebdir() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  return dir + "/" CALVIX_STUDIO_WEBDIR;
}

int studioserve(hostsession &s, int port, const std::string &webdir, std::string &error) {
  studio st(s);
  try {
    st.token = randomtoken();
  } catch (const std::exception &e) {
    return error = e.what(), 1;
  }
  if (!loadweb(st, webdir, error)) return 1;
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/calvix-studio-XXXXXX";
  if (!mkdtemp(dir.data())) return error = "cannot make a private scratch folder in " + dir, 1;
  st.tmpdir = dir;
  st.hist.tmpdir = dir;
  st.boot = randomtoken();
  loadtoolbox(st);

  // The signals are taken by one thread that stops the server; every other
  // thread, the server's own pool included, inherits them blocked.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

  httplib::Server svr;
  svr.set_payload_max_length(maxbody);
  // The headers and the body go out in two writes; without this the second
  // waits for the browser's delayed acknowledgement, 40 ms a request.
  svr.set_tcp_nodelay(true);
  // An idle connection holds one of the server's threads, and stopping waits
  // for each to time out.
  svr.set_keep_alive_timeout(1);
  routes(svr, st);
  int status = 0;
  st.port = port == 0 ? svr.bind_to_any_port("127.0.0.1") : (svr.bind_to_port("127.0.0.1", port) ? port : -1);
  if (st.port <= 0) {
    error = "cannot listen on 127.0.0.1 port " + std::to_string(port);
    status = 1;
  } else {
    std::printf("http://127.0.0.1:%d/?token=%s\n", st.port, st.token.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "calvix-host: the Studio is served until Ctrl-C\n");
    std::atomic<bool> signalled{false}, done{false};
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&sigs, &sig);
      signalled = true;
      // stop() does nothing until the server runs: keep asking.
      while (!done) {
        svr.stop();
        usleep(10000);
      }
    });
    // The server ends its accept loop at any failed accept, such as a
    // browser's connection given up before it was taken: take the port again.
    while (!svr.listen_after_bind() && !signalled) {
      if (!svr.bind_to_port("127.0.0.1", st.port)) {
        error = "lost port " + std::to_string(st.port) + " and cannot take it again";
        status = 1;
        break;
      }
    }
    done = true;
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  }
  rmdir(st.tmpdir.c_str());
  return status;
}
