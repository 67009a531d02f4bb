// SPDX-License-Identifier: MIT
#include "core.h"

#include <malloc.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "actions.h"
#include "names.h"
#include "picture.h"
#include "props.h"

using json = nlohmann::json;

namespace {

// Turns one request into one answer for the Studio's page. studioanswer holds the session's lock
// while route checks the parameters, the path and the method, then hands over to the handler for
// that path. Handlers that work on a form first resolve the page's view, then read or change the
// host's forms through it. A handler refuses either by throwing studiobad or by returning an error
// answer, and both reach the page as JSON. Opening and saving also raise the session's stamp and
// keep the history up to date.
std::string dumpjson(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Names and values come from forms and uploads and may not be valid UTF-8. The replace handler in
// dumpjson puts U+FFFD for bad bytes, where the library's default would throw in the middle of an
// answer.
studiores answerjson(const json &j) { return studiores{200, "application/json", dumpjson(j), ""}; }

// The parameters by name; each may come once. One that names something
// holds no byte 0: a C string would end there, and another name be found.
struct params {
  std::map<std::string, std::string> m;
  explicit params(const studioreq &rq) {
    // emplace leaves an existing entry alone and says so, which is how a repeat is caught: a=1&a=1
    // is refused even though both values agree.
    for (const auto &[k, v] : rq.params)
      if (!m.emplace(k, v).second) throw studiobad{400, "the parameter " + k + " is given twice"};
  }
  // Null means the parameter was not given; one given with no value is a pointer to an empty
  // string. The pointer is into the map, so it lasts as long as this object.
  const std::string *raw(const std::string &k) const {
    auto i = m.find(k);
    return i == m.end() ? nullptr : &i->second;
  }
  // For a value that goes on to the host or picks something. The upload's name in openform uses
  // raw instead, since shownname drops a byte 0 itself.
  const std::string *get(const std::string &k) const {
    const std::string *v = raw(k);
    if (v && v->find('\0') != std::string::npos) throw studiobad{400, "the parameter " + k + " cannot hold the byte 0"};
    return v;
  }
};

// State and the form's picture ask leniently; reading properties, opening and saving ask strictly.
studioview view(studiosess &ss, const params &p, bool lenient) {
  return studioresolve(ss, p.get("client"), p.get("form"), lenient);
}

const char *modename(USHORT m) { return m == MODE_RUN ? "run" : m == MODE_BREAK ? "break" : "design"; }

json state(studiosess &ss, const studioview &v) {
  json j;
  json clients = json::array();
  for (const hostclient &c : ss.s->clients) clients.push_back({{"name", c.name}, {"mode", modename(host_client_mode(c.client))}});
  j["clients"] = clients;
  j["stamp"] = ss.stamp;
  j["limits"] = {{"controls", studiomaxctls}, {"forms", studiomaxforms}, {"text", studiomaxtext}, {"formside", studiomaxformside}};
  j["client"] = v.client->name;
  json forms = json::array();
  json dirty = json::array();
  for (HFORM f : v.client->forms) {
    forms.push_back(host_form_name(f));
    // Asking whether a form is dirty gives a form not seen before its first version, so even this
    // read writes to ss.hist and needs the session's lock.
    if (studiodirty(ss.hist, f)) dirty.push_back(host_form_name(f));
  }
  j["forms"] = forms;
  j["dirty"] = dirty;
  j["boot"] = ss.boot;
  const studiohist &h = ss.hist;
  // The labels are those of the steps that undo and redo would take next. back() on an empty
  // vector is undefined, hence the test before each.
  j["history"] = {{"undo", h.undo.size()}, {"redo", h.redo.size()}, {"undolabel", h.undo.empty() ? "" : h.undo.back().label},
                  {"redolabel", h.redo.empty() ? "" : h.redo.back().label}};
  // Set before the early return below, so the page finds the key, as null, when the view has no
  // form.
  j["form"] = nullptr;
  j["view"] = studioviewjson(v);
  if (!v.form) return j;
  RECT fr{};
  host_window_rect(v.form, &fr, nullptr);
  json ctls = json::array();
  for (INT i = 0, n = host_form_ctlcount(v.form); i < n; ++i) {
    HCTL h = host_form_ctl(v.form, i);
    RECT r{};
    host_window_rect(host_ctl_hwnd(h), &r, nullptr);
    ctls.push_back({{"name", host_ctl_name(h)}, {"x", r.left}, {"y", r.top}, {"w", r.right - r.left}, {"h", r.bottom - r.top}});
  }
  // The version goes out with the controls it belongs to, read under the same lock, so the page
  // can name the state it saw when it asks for a change.
  j["form"] = {{"name", host_form_name(v.form)}, {"width", fr.right - fr.left}, {"height", fr.bottom - fr.top},
               {"version", studioversion(ss.hist, v.form)}, {"controls", ctls}};
  return j;
}

json props(const studioview &v, const std::string &name) {
  if (!v.form) throw studiobad{400, "the " + v.client->name + " client has no form open"};
  HCTL h = host_form_find(v.form, name.c_str());
  if (!h) throw studiobad{400, "no control \"" + name + "\" on form " + host_form_name(v.form)};
  RECT r{};
  host_window_rect(host_ctl_hwnd(h), &r, nullptr);
  json list = json::array();
  for (const studioprop &p : studioprops(h)) {
    json e{{"name", p.name}, {"type", p.type}, {"writable", p.writable}, {"evaluates", p.evaluates}};
    if (!p.readonly.empty()) e["readonly"] = p.readonly;
    // Taken from the window's rectangle, as state does for w and h, so both answers give the same
    // size: left 10 and right 90 make a Width of 80.
    if (p.std == STDPROP_WIDTH || p.std == STDPROP_HEIGHT) {
      e["value"] = std::to_string(p.std == STDPROP_WIDTH ? r.right - r.left : r.bottom - r.top);
    } else if (const char *val = host_prop_get(h, p.name.c_str())) {
      e["value"] = val;
    } else {
      // One property that cannot be read does not fail the request: it is listed with a null value
      // and the host's reason, and the loop goes on.
      e["value"] = nullptr;
      e["error"] = host_error();
    }
    list.push_back(e);
  }
  // Reading an output makes the control evaluate and may paint.
  host_pump();
  return json{{"ok", true}, {"name", host_ctl_name(h)}, {"props", list}};
}

// False means the file could not be opened, and out is then untouched. An empty file gives true
// and an empty string.
bool readfile(const std::string &path, std::string &out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream b;
  b << f.rdbuf();
  out = b.str();
  return true;
}

void replaceall(std::string &s, const std::string &from, const std::string &to) {
  // The search goes on after the text just put in, so a replacement that contains the searched
  // text is not replaced again. from must not be empty: it would match everywhere and the loop
  // would not end.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

// The upload's name, only ever shown: its last part, printable, short.
std::string shownname(const std::string &name) {
  // Both kinds of slash count, whatever system the page runs on: C:\forms\a.frm becomes a.frm. A
  // name that ends in a slash leaves nothing and ends up as upload.frm.
  size_t slash = name.find_last_of("/\\");
  std::string n = name.substr(slash == std::string::npos ? 0 : slash + 1);
  std::string out;
  // As unsigned char, bytes from 0x80 up pass the test for control characters; as signed ones they
  // would be negative and be dropped. The limit counts bytes, not characters.
  for (unsigned char c : n)
    if (c >= 0x20 && c != 0x7F && out.size() < 100) out += static_cast<char>(c);  // the byte 0 too
  return out.empty() ? "upload.frm" : out;
}

// How many controls a form file would make: its lines whose first word is
// Begin (the form's own included), as the reader splits words, at blanks
// and tabs, and compares them, in any case. Counted before anything is
// built, so a file of thirty thousand controls costs no more than its text.
size_t countbegins(const std::string &text) {
  size_t n = 0;
  for (size_t at = 0; at < text.size();) {
    // A last line without a line break ends at the end of the text; at then steps past the size
    // and the loop stops.
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t w = at;
    while (w < end && (text[w] == ' ' || text[w] == '\t')) ++w;
    // The carriage return ends a word too, so a line of just Begin counts the same with either
    // kind of line ending.
    size_t e = w;
    while (e < end && text[e] != ' ' && text[e] != '\t' && text[e] != '\r') ++e;
    // Adds 1 for a match and 0 otherwise. Only the first word is looked at: "Begin Form A", "
    // begin X b" and "Width = 5" count as 2.
    n += standin::sameword(std::string_view(text).substr(w, e - w), "Begin");
    at = end + 1;
  }
  return n;
}

json openform(studiosess &ss, const params &p, const std::string &body) {
  studioview v = view(ss, p, false);
  std::string name = shownname(p.raw("name") ? *p.raw("name") : "");
  hostclient &c = *v.client;
  json j;
  // Both limits answer ok false instead of throwing, so a refused open still goes through the
  // stamp and the view at the end.
  if (c.forms.size() >= studiomaxforms) {
    j = json{{"ok", false}, {"error", "at most " + std::to_string(studiomaxforms) + " forms can be open"}};
  } else if (size_t n = countbegins(body); n > static_cast<size_t>(studiomaxctls) + 1) {
    j = json{{"ok", false},
             {"error", name + " has " + std::to_string(n - 1) + " controls; a form holds at most " + std::to_string(studiomaxctls) + " here"}};
  } else {
    // The host opens forms by path, so the upload passes through a file. The inner block closes
    // the stream before the host reads it, and the flush brings a write error to light first.
    studioscratch f(ss.tmpdir);
    {
      std::ofstream o(f.path, std::ios::binary | std::ios::trunc);
      o.write(body.data(), static_cast<std::streamsize>(body.size()));
      if (!o.flush()) throw std::runtime_error("cannot write the scratch file");
    }
    std::string error;
    HFORM form = hostopenform(c, f.path, error);
    // The host's message may quote the scratch path, which means nothing to the user; the upload's
    // name takes its place.
    replaceall(error, f.path, name);
    // The view must hold the new form before studioopened runs, as that takes its snapshot from
    // v.form.
    if (form) v.form = form, studioopened(ss, v);
    j = form ? json{{"ok", true}} : json{{"ok", false}, {"error", error}};
    host_pump();
  }
  ++ss.stamp;
  if (v.own) j["view"] = studioviewjson(v);
  studiokeep(ss, v);
  return j;
}

studiores saveform(studiosess &ss, const params &p) {
  studioview v = view(ss, p, false);
  if (!v.form) throw studiobad{400, "no form is open"};
  studioscratch f(ss.tmpdir);
  std::string body;
  if (!host_form_save(v.form, f.path.c_str())) {
    std::string error = std::string("cannot save: ") + host_error();
    replaceall(error, f.path, "the download");
    return studioerror(500, error);
  }
  if (!readfile(f.path, body)) return studioerror(500, "cannot read the saved form");
  // Marked as saved only once the bytes are in hand, so a failed write or read leaves the form's
  // dirty state as it was.
  studiosaved(ss.hist, v.form);
  ++ss.stamp;
  return studiores{200, "application/octet-stream", std::move(body), std::string(host_form_name(v.form)) + ".frm"};
}

// The view's form as the page sees it: a PNG where the server has libpng,
// the raw pixels for a page that draws them.
studiores formpicture(studiosess &ss, const params &p, bool png) {
  studioview v = view(ss, p, true);
  if (!v.form) throw studiobad{400, "no form is open"};
  host_pump();
  studiopixels px;
  std::string body;
  // The order matters: the pixels are filled in before the encoder reads them, and the encoder is
  // called only for a PNG, where route has checked that there is one.
  if (!studioformpixels(v.form, px) || (png && !ss.png(px, body))) return studioerror(500, "cannot make the form's picture");
  if (!png) body = studioppm(px);
  // It is the presence of download that counts, not its value. Without it the name stays empty and
  // the picture is not offered as a file.
  std::string name = p.get("download") ? std::string(host_form_name(v.form)) + (png ? ".png" : ".ppm") : "";
  return studiores{200, png ? "image/png" : "image/x-portable-pixmap", std::move(body), std::move(name)};
}

studiores toolbox(studiosess &ss, const params &p, bool png) {
  const std::string *pic = p.get("pic");
  // Without pic, or with anything but "down", the answer is the up picture.
  const studiopixels &px = pic && *pic == "down" ? ss.tooldown : ss.toolup;
  if (px.rgb.empty()) return studioerror(404, "the library has no toolbox picture");
  std::string body;
  if (png && !ss.png(px, body)) return studioerror(500, "cannot make the toolbox picture");
  return studiores{200, png ? "image/png" : "image/x-portable-pixmap", png ? std::move(body) : studioppm(px), ""};
}

studiores route(studiosess &ss, const studioreq &rq) {
  params p(rq);
  struct routeinfo {
    const char *path;
    const char *method;
  };
  static const routeinfo routes[] = {
      {"/api/state", "GET"}, {"/api/props", "GET"},    {"/api/do", "POST"},           {"/api/open", "POST"},
      {"/api/save", "GET"},  {"/api/form.png", "GET"}, {"/api/toolbox.png", "GET"}, {"/api/form.ppm", "GET"},
      {"/api/toolbox.ppm", "GET"}, {nullptr, nullptr},
  };
  // The null entry ends the search, so r->path is null just when the route is unknown.
  const routeinfo *r = routes;
  while (r->path && rq.route != r->path) ++r;
  bool png = rq.route.ends_with(".png");
  // Tested before the method, so an unknown path is a 404 however it is asked. Without an encoder
  // the .png paths answer the same way, although the table has them.
  if (!r->path || (png && !ss.png)) return studioerror(404, "no such page");
  if (rq.method != r->method) return studioerror(405, rq.route + " is asked with " + r->method);
  std::string path = rq.route;
  if (path == "/api/state") return answerjson(state(ss, view(ss, p, true)));
  if (path == "/api/props") {
    if (!p.get("ctl")) throw studiobad{400, "which control? (ctl=NAME)"};
    json j = props(view(ss, p, false), *p.get("ctl"));
    return answerjson(j);
  }
  if (path == "/api/do") {
    // With exceptions turned off, bad JSON comes back as a discarded value, which becomes a 400
    // here instead of a 500 from the general handler.
    json j = json::parse(rq.body, nullptr, false);
    if (j.is_discarded()) throw studiobad{400, "the request body is not JSON"};
    return answerjson(studioact(ss, j));
  }
  if (path == "/api/open") {
    json j = openform(ss, p, rq.body);
    // A large file leaves the thread's heap large: give it back (glibc's
    // arenas keep it otherwise).
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    return answerjson(j);
  }
  if (path == "/api/save") return saveform(ss, p);
  if (path == "/api/form.png" || path == "/api/form.ppm") return formpicture(ss, p, png);
  // Only the two toolbox paths are left here. A path added to the table needs its own branch
  // above, or it would answer with the toolbox.
  return toolbox(ss, p, png);
}

}  // namespace

studiores studioerror(int status, const std::string &why) {
  return studiores{status, "application/json", dumpjson(json{{"ok", false}, {"error", why}}), ""};
}

studiores studioanswer(studiosess &ss, const studioreq &rq) {
  // Taken outside the try and held until the answer is built, error answers included, so handlers
  // can use the session and the host without locks of their own.
  std::lock_guard<std::mutex> g(ss.lock);
  try {
    return route(ss, rq);
  } catch (const studiobad &b) {
    return studioerror(b.status, b.why);
  } catch (const std::bad_alloc &) {
    return studioerror(500, "out of memory");
  } catch (const std::exception &e) {
    return studioerror(500, e.what());
  }
}
