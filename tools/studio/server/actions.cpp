// SPDX-License-Identifier: MIT
#include "actions.h"

#include <charconv>
#include <cstdio>

#include "calvixnum.h"
#include "history.h"
#include "props.h"
#include "qword.h"
#include "vars.h"
#include "why.h"

using json = nlohmann::json;

namespace {

// A refusal by the host travels back as a returned answer, so studioact still pumps, stamps and
// adds the view to it. A malformed request throws studiobad instead.
json fail(const std::string &why) { return json{{"ok", false}, {"error", why}}; }
// why is read only when ok is false, so callers may hand over a string nothing was written to.
json done(bool ok, const std::string &why) { return ok ? json{{"ok", true}} : fail(why); }

// A read as the command language prints it, with the value on its own.
json said(const std::string &line, const std::string &value) {
  // said("pixel 3 4", "#00FF00") gives out as "pixel 3 4 = #00FF00" with a newline, and value as
  // "#00FF00".
  return json{{"ok", true}, {"out", line + " = " + value + "\n"}, {"value", value}};
}

// What the host refuses, as the answer {"ok": false}: no form, a control
// another page removed.
struct refusal {
  // Only studioact catches this type, and it turns why into the error of the answer. A studiobad
  // is not caught there and goes on to the caller.
  std::string why;
};

// Throws rather than returning 0, so callers use the handle without a test of their own.
HFORM needform(const studioview &v) {
  if (!v.form) throw refusal{"the " + v.client->name + " client has no form open"};
  return v.form;
}

// needform runs first, so by the time the message asks for the form's name there is a form to
// name.
HCTL findctl(const studioview &v, const std::string &name) {
  HCTL h = host_form_find(needform(v), name.c_str());
  if (!h) throw refusal{"no control \"" + name + "\" on form " + host_form_name(v.form)};
  return h;
}

// Placing, moving, sizing and removing are the design environment's: in
// run or break mode the form is the program's.
bool indesign(const studioview &v, std::string &why) {
  // Any mode that is neither design nor break is reported as run. why is written only when the
  // answer is false.
  USHORT m = host_client_mode(v.client->client);
  if (m == MODE_DESIGN) return true;
  why = "the " + v.client->name + " client is in " + (m == MODE_BREAK ? "break" : "run") +
        " mode: controls are placed, moved, sized and removed in design mode";
  return false;
}

using args = std::vector<std::string>;
using actfn = json (*)(studiosess &ss, studioview &v, const args &a);

json actplace(studiosess &, studioview &v, const args &a) {
  // Both numbers are checked before the form or the mode is looked at, so a malformed one throws
  // studiobad whatever the view holds.
  int x = studionumber(a[0], "left", -32768, 32767), y = studionumber(a[1], "top", -32768, 32767);
  HFORM f = needform(v);
  std::string why;
  if (!indesign(v, why)) return fail(why);
  // The count is taken before creating: a form already holding studiomaxctls controls takes no
  // further one.
  if (host_form_ctlcount(f) >= studiomaxctls)
    return fail("a form holds at most " + std::to_string(studiomaxctls) + " controls here");
  // The request names no model: the client's model at index 0 is the one placed, and a null there
  // means there is nothing to place.
  const MODEL *m = host_client_model(v.client->client, 0);
  if (!m) return fail("the library registered no control");
  // The host names it: the model's default name and the first free number.
  HCTL h = host_ctl_create(f, m->npszClassName, nullptr, x, y, 28, 28);
  if (!h) return fail(std::string("cannot place a control: ") + host_error());
  // The page did not choose the name, so the answer has to tell it which control to address in
  // later requests.
  return json{{"ok", true}, {"name", host_ctl_name(h)}};
}

json actremove(studiosess &, studioview &v, const args &a) {
  HCTL h = findctl(v, a[0]);
  std::string why;
  if (!indesign(v, why)) return fail(why);
  host_ctl_destroy(h);
  return done(true, "");
}

json actmove(studiosess &, studioview &v, const args &a) {
  int x = studionumber(a[1], "left", -32768, 32767), y = studionumber(a[2], "top", -32768, 32767);
  HCTL h = findctl(v, a[0]);
  std::string why;
  // The && keeps the move from being tried outside design mode, and why then still holds the
  // mode's reason, not one from hostmovectl.
  bool ok = indesign(v, why) && hostmovectl(h, static_cast<INT>(x), static_cast<INT>(y), why);
  return done(ok, why);
}

json actsize(studiosess &, studioview &v, const args &a) {
  // Sizes start at 0, while positions may be negative.
  int cx = studionumber(a[1], "width", 0, 32767), cy = studionumber(a[2], "height", 0, 32767);
  HCTL h = findctl(v, a[0]);
  std::string why;
  bool ok = indesign(v, why) && hostsizectl(h, static_cast<INT>(cx), static_cast<INT>(cy), why);
  return done(ok, why);
}

// Takes one of three ways: left and top need design mode and then go through hostsetprop, width
// and height need design mode and go through hostsizectl, and all other properties go straight to
// hostsetprop in any mode.
json actset(studiosess &, studioview &v, const args &a) {
  HCTL h = findctl(v, a[0]);
  std::vector<studioprop> list = studioprops(h);
  const studioprop *p = studiofind(list, a[1]);
  if (!p) return fail(std::string(host_ctl_name(h)) + " has no property " + a[1]);
  std::string why;
  if (p->std == STDPROP_LEFT || p->std == STDPROP_TOP || p->std == STDPROP_WIDTH || p->std == STDPROP_HEIGHT) {
    // The place is the design environment's too, whichever way it is asked.
    if (!indesign(v, why)) return fail(why);
  }
  // hostsizectl wants both sides, so the one not being set is read from the control's present
  // rectangle. With left 10, right 110, top 20 and bottom 50, setting the width to 200 passes cx
  // 200 and cy 50 - 20 = 30.
  if (p->std == STDPROP_WIDTH || p->std == STDPROP_HEIGHT) {
    RECT r{};
    host_window_rect(host_ctl_hwnd(h), &r, nullptr);
    int n = studionumber(a[2], p->name.c_str(), 0, 32767);
    int cx = p->std == STDPROP_WIDTH ? n : static_cast<int>(r.right - r.left);
    int cy = p->std == STDPROP_HEIGHT ? n : static_cast<int>(r.bottom - r.top);
    return done(hostsizectl(h, static_cast<INT>(cx), static_cast<INT>(cy), why), why);
  }
  // Passes the name from the property list, not the page's spelling of it.
  return done(hostsetprop(h, p->name, a[2], why), why);
}

json actmode(studiosess &, studioview &v, const args &a) {
  std::string why;
  return done(hostsetmode(*v.client, a[0], why), why);
}

json actclient(studiosess &ss, studioview &v, const args &a) {
  // The loop variable must be a reference: its address is kept in the view, and a copy would be
  // gone after the loop.
  for (hostclient &c : ss.s->clients)
    if (c.name == a[0]) {
      v.client = &c;
      // The form changes together with the client, or the view would pair one client with
      // another's form.
      v.form = c.form;
      return done(true, "");
    }
  return fail("no " + a[0] + " client in this session (start calvix-host with --design, --run or --both)");
}

json actform(studiosess &, studioview &v, const args &a) {
  // Searches the view's own client only; a form of another client needs "client" first.
  HFORM f = hostfindform(*v.client, a[0]);
  if (!f) return fail("no form " + a[0] + " is open");
  v.form = f;
  return done(true, "");
}

json actnew(studiosess &, studioview &v, const args &a) {
  hostclient &c = *v.client;
  int cx = studionumber(a[0], "the form's width", 1, studiomaxformside);
  int cy = studionumber(a[1], "the form's height", 1, studiomaxformside);
  if (c.forms.size() >= studiomaxforms) return fail("at most " + std::to_string(studiomaxforms) + " forms can be open");
  // Finds the lowest free number: with Form1 and Form3 open, n stops at 2. A failed creation
  // returns at once and does not try the next number.
  for (int n = 1;; ++n) {
    std::string name = "Form" + std::to_string(n);
    if (hostfindform(c, name)) continue;
    std::string why;
    HFORM f = hostnewform(c, name, static_cast<INT>(cx), static_cast<INT>(cy), why);
    if (!f) return fail(why);
    v.form = f;
    return done(true, "");
  }
}

json actclose(studiosess &, studioview &v, const args &) {
  HFORM f = needform(v);
  hostcloseform(*v.client, f);
  // The view must leave the closed form, whose handle is no longer to be used. It goes to the last
  // form in the client's list, or to 0, since back() may not be called on an empty list.
  v.form = v.client->forms.empty() ? 0 : v.client->forms.back();
  return done(true, "");
}

hostsession &exports(studiosess &ss) {
  hostsession &s = *ss.s;
  // All three exports are required, even though each caller uses one.
  if (!s.expres || !s.chkexpr || !s.matstrlen) throw studiobad{400, "no control library is loaded"};
  return s;
}

std::string quoted(const std::string &t) { return qword::quote(t, qword::named); }

// Evaluating: once each, by the library's exports, as the host's commands do.
json actexpres(studiosess &ss, studioview &, const args &a) {
  // The library gets a C string, which would end at a zero byte; arguments() has refused such
  // texts, so it sees the whole expression.
  return said("EXPRES " + quoted(a[0]), fmtfloat(exports(ss).expres(a[0].c_str())));
}
json actchkexpr(studiosess &ss, studioview &, const args &a) {
  return said("CHKEXPR " + quoted(a[0]), std::to_string(exports(ss).chkexpr(a[0].c_str())));
}
json actmatstrlen(studiosess &ss, studioview &, const args &a) {
  return said("MATSTRLEN " + quoted(a[0]), std::to_string(exports(ss).matstrlen(a[0].c_str())));
}

json actpixel(studiosess &, studioview &v, const args &a) {
  int x = studionumber(a[0], "x", -32768, 32767), y = studionumber(a[1], "y", -32768, 32767);
  HFORM f = needform(v);
  DWORD p = host_form_pixel(f, static_cast<INT>(x), static_cast<INT>(y));
  std::string at = std::to_string(x) + " " + std::to_string(y);
  // This test must come before the masking below: masked, 0xFFFFFFFF would read as the ordinary
  // colour #FFFFFF.
  if (p == 0xFFFFFFFFu) return fail("the point " + at + " is outside the form");
  char b[16];
  // Six digits at most after the mask, so "#", the digits and the ending zero take 8 of the 16
  // bytes. A value of 0xFF00 prints as #00FF00.
  std::snprintf(b, sizeof b, "#%06X", static_cast<unsigned>(p & 0xFFFFFF));
  return said("pixel " + at, b);
}

json acteval(studiosess &, studioview &v, const args &a) {
  studioevalres r;
  std::string error;
  // Two outcomes are kept apart: ok is false when the evaluation could not be carried out, while
  // an expression found invalid is still ok, with valid false and its number, message and column.
  if (!studioeval(v.client->lib, a[0], r, error)) return fail(error);
  json j{{"ok", true}, {"valid", r.valid}};
  if (r.valid) j["value"] = r.value;
  else j.update({{"number", r.number}, {"message", r.message}, {"column", r.column}});
  return j;
}

json actwhy(studiosess &, studioview &v, const args &a) {
  studiowhyres w;
  std::string error;
  if (!studiowhy(v.client->lib, a[0], w, error)) return fail(error);
  // Answers in the form acteval uses, but a valid expression brings no value.
  json j{{"ok", true}, {"valid", w.valid}};
  if (!w.valid) j.update({{"number", w.number}, {"message", w.message}, {"column", w.column}});
  return j;
}

json actvars(studiosess &, studioview &v, const args &) {
  std::vector<studiovar> vars;
  int max = 0;
  std::string error;
  if (!studiovars(v.client->lib, vars, max, error)) return fail(error);
  json list = json::array();
  for (const studiovar &e : vars) list.push_back({{"name", e.name}, {"type", e.type}, {"value", e.value}, {"constant", e.constant}});
  return json{{"ok", true}, {"vars", list}, {"max", max}};
}

json actreset(studiosess &, studioview &v, const args &) {
  std::string error;
  return done(studioreset(v.client->lib, error), error);
}

// Undo, redo and a form's own properties change forms outside design mode
// no more than placing does.
json actundo(studiosess &ss, studioview &v, const args &a) {
  // The mode is tested here, before the history's function is called, so a refusal outside design
  // mode leaves that function unrun.
  std::string why;
  return indesign(v, why) ? studioactundo(ss, v, a) : fail(why);
}
json actredo(studiosess &ss, studioview &v, const args &a) {
  std::string why;
  return indesign(v, why) ? studioactredo(ss, v, a) : fail(why);
}
json actformset(studiosess &ss, studioview &v, const args &a) {
  std::string why;
  return indesign(v, why) ? studioactformset(ss, v, a) : fail(why);
}

// One row of the table below, which studioact searches by name until the row whose name is null.
// That last row must stay, as it is what ends the search for an unknown command.
struct action {
  const char *name;
  // The exact count, enforced by arguments() before fn runs. The handlers index their arguments
  // without looking at the size, so a handler that reads a[2] needs 3 here.
  size_t nargs;
  actfn fn;
  bool moves = false;  // it changes the view: the session's current follows
  bool reads = false;  // it changes nothing: pages need not fetch again
};
// Everything a page may ask the host to do.
const action actions[] = {
    {"place", 2, actplace},
    {"remove", 1, actremove},
    {"move", 3, actmove},
    {"size", 3, actsize},
    {"set", 3, actset},
    {"mode", 1, actmode},
    {"client", 1, actclient, true},
    {"form", 1, actform, true},
    {"new", 2, actnew, true},
    {"close", 0, actclose, true},
    {"expres", 1, actexpres},
    {"chkexpr", 1, actchkexpr},
    {"matstrlen", 1, actmatstrlen},
    {"why", 1, actwhy, false, true},
    {"eval", 1, acteval},
    {"pixel", 2, actpixel, false, true},
    {"vars", 0, actvars, false, true},
    {"reset", 0, actreset},
    {"undo", 0, actundo, true},
    {"redo", 0, actredo, true},
    {"formset", 2, actformset, true},
    {nullptr, 0, nullptr},
};

// The request's arguments: texts (whole numbers are taken as their digits).
args arguments(const json &req, const std::string &cmd, size_t want) {
  auto a = req.find("args");
  if (a == req.end() || !a->is_array()) throw studiobad{400, "the request needs \"args\", a list"};
  // Too many arguments are refused as well as too few.
  if (a->size() != want)
    throw studiobad{400, "\"" + cmd + "\" takes " + std::to_string(want) + " argument" + (want == 1 ? "" : "s") + ", not " +
                             std::to_string(a->size())};
  args v;
  for (const json &e : *a) {
    std::string t;
    if (e.is_string()) t = e.get<std::string>();
    else if (e.is_number_integer()) t = e.dump();  // its exact digits, however large
    else throw studiobad{400, "every argument is a text or a whole number"};
    // Applies to numbers too, after they have become text: 12 arrives at the handler as "12",
    // while 12.0 is not an integer and is refused above.
    studiochecktext(t);
    v.push_back(std::move(t));
  }
  return v;
}

// The view's names in a request: absent, a text, or null for "no form".
const std::string *viewname(const json &req, const char *key, std::string &store) {
  // Returns null when the key is absent, otherwise the address of store, which the caller must
  // keep alive as long as the pointer. A null form becomes the empty text, so "no form" stays
  // distinct from "not said"; a null client is refused.
  auto e = req.find(key);
  if (e == req.end()) return nullptr;
  if (e->is_null() && std::string(key) == "form") return &(store = "");
  if (!e->is_string()) throw studiobad{400, std::string("\"") + key + "\" names a " + key + ": a text"};
  store = e->get<std::string>();
  studiochecktext(store);
  return &store;
}

}  // namespace

void studiochecktext(const std::string &t) {
  if (t.find('\0') != std::string::npos) throw studiobad{400, "a text cannot hold the byte 0"};
  // The limit counts bytes, not characters, so text outside ASCII reaches it sooner.
  if (t.size() > studiomaxtext)
    throw studiobad{400, "a text can be at most " + std::to_string(studiomaxtext) + " bytes, not " + std::to_string(t.size())};
}

int studionumber(const std::string &t, const char *what, int lo, int hi) {
  long v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be used up: "12px" parses as 12 but stops at the p and is refused.
  // from_chars takes neither a leading blank nor a plus, and reports a number too large for long
  // through ec. The bounds are ints, so the cast below loses nothing.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v < lo || v > hi)
    throw studiobad{400, std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)};
  return static_cast<int>(v);
}

json studioviewjson(const studioview &v) {
  return json{{"client", v.client->name}, {"form", v.form ? json(host_form_name(v.form)) : json(nullptr)}};
}

json studioact(studiosess &ss, const json &req) {
  // Everything about the request's shape is checked from here down to the version, before the
  // action runs, so a request refused there has carried out nothing.
  if (!req.is_object() || !req.contains("cmd") || !req["cmd"].is_string()) throw studiobad{400, "the request needs \"cmd\", a text"};
  std::string cmd = req["cmd"].get<std::string>();
  const action *a = actions;
  while (a->name && cmd != a->name) ++a;
  if (!a->name) throw studiobad{400, "\"" + cmd + "\" is not something the page may ask"};
  args v = arguments(req, cmd, a->nargs);
  // cs and fs hold the texts that cn and fn point to, so they must outlive the call to
  // studioresolve.
  std::string cs, fs;
  const std::string *cn = viewname(req, "client", cs), *fn = viewname(req, "form", fs);
  studioview view = studioresolve(ss, cn, fn, false);
  // Cleared first, so a request without a step does not inherit the one from the request before.
  ss.step = 0;
  if (auto s = req.find("step"); s != req.end()) {
    if (!s->is_number_unsigned()) throw studiobad{400, "\"step\" is a whole number"};
    ss.step = s->get<unsigned long>();
  }
  // A change names the version of the form it was made against: one made
  // against a form that changed since (in another page) is refused, so no
  // page undoes another's change unseen.
  if (auto ver = req.find("version"); ver != req.end() && studiochanges(cmd)) {
    if (!ver->is_number_unsigned()) throw studiobad{400, "\"version\" is a whole number"};
    // A page that sends version 7 while the form stands at 8 gets the stale answer. A view with no
    // form has no version to compare, and a request without "version" is not held to this.
    if (view.form && ver->get<unsigned long>() != studioversion(ss.hist, view.form)) {
      json j{{"ok", false}, {"stale", true},
             {"error", std::string("form ") + host_form_name(view.form) + " has changed since this page showed it: nothing done"}};
      // This answer leaves early, without pumping or raising the stamp, so the view has to be
      // added here as well.
      if (view.own) j["view"] = studioviewjson(view);
      return j;
    }
  }
  json j;
  try {
    // Taken before the action, as the state it starts from is gone afterwards. A refusal thrown by
    // the action skips studioafter, but one returned as {"ok": false} still reaches it through j.
    studiopre pre = studiobefore(ss, view, cmd, v);
    j = a->fn(ss, view, v);
    studioafter(ss, view, pre, v, j);
  } catch (const refusal &r) {
    j = fail(r.why);
  }
  // Run as a message loop would after the event, so the next picture shows
  // what the control painted.
  host_pump();
  // Depends on the command, not its outcome: a refused "move" raises the stamp too, while "pixel"
  // never does.
  if (!a->reads) ++ss.stamp;
  // A page's view is its own, but the one it picked last is what a request
  // that names none (a script) means, as if typed at calvix-host.
  if (view.own) j["view"] = studioviewjson(view);
  // The version the next change to the view's form is made against.
  if (view.form) j["version"] = studioversion(ss.hist, view.form);
  // A "move" from a page with its own view leaves the session's current view alone; a "form" from
  // the same page replaces it. This comes after the action because the handlers change view in
  // place.
  if (!view.own || a->moves) studiokeep(ss, view);
  return j;
}
