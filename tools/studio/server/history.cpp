// SPDX-License-Identifier: MIT
#include "history.h"

#include "actions.h"
#include "session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace {

// Keeps the undo and redo stacks and puts their steps into effect on the host's forms. For most
// commands studiobefore takes the state before the action and studioafter records an op once the
// answer says ok; opening a form and formset do their own recording. studioundo takes a step off
// one stack, runs its ops through apply and puts the step on the other stack if all of them
// worked. Clients, forms and controls are looked up by name, because a form or control that is
// made again has a new handle. Version numbers from one counter tell whether a form has changed
// and whether it differs from what was saved.
constexpr size_t maxsteps = 500;  // the oldest go first

// The pointer is into s.clients, and studioundo works out the client's index from it, so it holds
// only while that vector keeps its storage.
hostclient *clientnamed(hostsession &s, const std::string &name) {
  for (hostclient &c : s.clients)
    if (c.name == name) return &c;
  return nullptr;
}

// Case does not matter in form names here, unlike in client names above. 0 means that no open form
// has the name.
HFORM formnamed(const hostclient &c, const std::string &name) {
  for (HFORM f : c.forms)
    if (strcasecmp(host_form_name(f), name.c_str()) == 0) return f;
  return 0;
}

// A private file for one form file, removed when done.
struct scratchfile {
  std::string path;
  // mkstemp replaces the X's in place and creates the file, so the name cannot clash with another.
  // Only the name is needed, so the descriptor is closed at once. On failure path stays empty,
  // which callers must test.
  explicit scratchfile(const std::string &dir) {
    std::string t = dir + "/histXXXXXX";
    int fd = mkstemp(t.data());
    if (fd >= 0) close(fd), path = t;
  }
  ~scratchfile() {
    if (!path.empty()) unlink(path.c_str());
  }
  // A copy would remove the same file a second time, or while the other object still uses it.
  scratchfile(const scratchfile &) = delete;
  scratchfile &operator=(const scratchfile &) = delete;
};

// Returns false so that a caller can set the reason and leave in one statement.
bool fail(std::string &error, const std::string &why) {
  error = why;
  return false;
}

// Checks for the name first, then creates the control at its old place and sets the properties in
// the order the snapshot took them. It stops at the first property refused, and the control made
// so far stays on the form.
bool makectl(HFORM f, const studioctlsnap &c, std::string &error) {
  if (host_form_find(f, c.name.c_str())) return fail(error, "form " + std::string(host_form_name(f)) + " has a " + c.name + " already");
  HCTL h = host_ctl_create(f, c.cls.c_str(), c.name.c_str(), c.x, c.y, c.w, c.h);
  if (!h) return fail(error, "cannot make " + c.name + " again: " + host_error());
  for (const auto &[p, v] : c.props)
    if (!host_prop_set(h, p.c_str(), v.c_str())) return fail(error, "cannot set " + c.name + "." + p + " again: " + host_error());
  return true;
}

// The name comes apart from the geometry because the op's after snapshot serves only as the
// target; apply finds the control by the name in op.ctl either way.
bool placectl(HFORM f, const std::string &name, const studioctlsnap &to, std::string &error) {
  HCTL h = host_form_find(f, name.c_str());
  if (!h) return fail(error, "no " + name + " on form " + host_form_name(f));
  if (!host_ctl_move(h, to.x, to.y, to.w, to.h)) return fail(error, "cannot move " + name + " back: " + host_error());
  return true;
}

// Writes the kept file text to a scratch file and has the client open it. The stream is closed
// before the open, so the host reads the whole text. The new form becomes the client's current
// one, which studioactformset relies on, and starts out as saved.
bool makeform(studiohist &hist, hostclient &c, const studioformsnap &snap, std::string &error) {
  scratchfile t(hist.tmpdir);
  if (t.path.empty()) return fail(error, "cannot make a scratch file");
  {
    std::ofstream o(t.path, std::ios::binary | std::ios::trunc);
    o << snap.file;
    if (!o.flush()) return fail(error, "cannot write the scratch file");
  }
  std::string why;
  HFORM f = hostopenform(c, t.path, why);
  if (!f) return fail(error, "cannot make form " + snap.name + " again: " + why);
  c.form = f;
  studiosaved(hist, f);
  return true;
}

// The map entries go with the form: if the same handle value came up again, the new form would
// otherwise take over the old one's versions.
void dropform(studiohist &hist, hostclient &c, HFORM f) {
  hostcloseform(c, f);
  hist.version.erase(f);
  hist.saved.erase(f);
}

// One op, forward (as it was done) or back.
bool apply(studiohist &hist, hostclient &c, const studioop &op, bool forward, std::string &error) {
  // Undoing a removal is a making, and undoing a making is a removal. For ctlgone going back,
  // false == false gives true, so the control is made; for ctlmade going back, true == false gives
  // false, so it is removed. The value has no meaning for geometry and propset.
  bool making = (op.what == studioop::ctlmade || op.what == studioop::formmade) == forward;
  // Handled before the lookup below, since a form about to be made is not there to be found.
  if (op.what == studioop::formmade || op.what == studioop::formgone) {
    if (making) return makeform(hist, c, op.snap, error);
    HFORM f = formnamed(c, op.snap.name);
    if (!f) return fail(error, "no form " + op.snap.name + " is open");
    dropform(hist, c, f);
    return true;
  }
  HFORM f = formnamed(c, op.form);
  if (!f) return fail(error, "no form " + op.form + " is open");
  c.form = f;
  // An undo is a change like any other and gets a fresh version, so a request made against the
  // form as it was before no longer matches. It comes before the op, so an op that fails has
  // raised the version too.
  studiobump(hist, f);
  switch (op.what) {
  case studioop::ctlmade:
  case studioop::ctlgone:
    if (making) return makectl(f, op.ctl, error);
    if (HCTL h = host_form_find(f, op.ctl.name.c_str())) {
      host_ctl_destroy(h);
      return true;
    }
    return fail(error, "no " + op.ctl.name + " on form " + op.form);
  case studioop::geometry:
    return placectl(f, op.ctl.name, forward ? op.after : op.ctl, error);
  case studioop::propset: {
    bool rename = strcasecmp(op.prop.c_str(), "Name") == 0;
    // A rename has to be looked up under the name the control has now. With name A and to B, going
    // forward finds A and sets B; going back finds B and sets A. For other properties the name is
    // the same both ways.
    std::string at = forward ? op.name : rename ? op.to : op.name;
    HCTL h = host_form_find(f, at.c_str());
    if (!h) return fail(error, "no " + at + " on form " + op.form);
    const std::string &v = forward ? op.to : op.from;
    if (!host_prop_set(h, op.prop.c_str(), v.c_str())) return fail(error, "cannot set " + at + "." + op.prop + ": " + host_error());
    return true;
  }
  default: return true;
  }
}

}  // namespace

// A form seen for the first time takes the next number as its version and, if it has no saved
// entry, as its saved one too: with next at 1 both become 1 and next becomes 2.
unsigned long studioversion(studiohist &h, HFORM f) {
  auto it = h.version.find(f);
  if (it != h.version.end()) return it->second;
  unsigned long v = h.next++;
  h.version[f] = v;
  h.saved.try_emplace(f, v);
  return v;
}

// The first call makes sure the form has a saved version to differ from. A form not seen before
// gets 1 as version and saved, then 2 as version, and so counts as dirty.
void studiobump(studiohist &h, HFORM f) {
  studioversion(h, f);
  h.version[f] = h.next++;
}

void studiosaved(studiohist &h, HFORM f) { h.saved[f] = studioversion(h, f); }

bool studiodirty(studiohist &h, HFORM f) { return studioversion(h, f) != h.saved[f]; }

studioctlsnap studiosnapctl(HCTL c) {
  studioctlsnap s;
  const MODEL *m = host_ctl_model(c);
  // Without a model or a class name the class is left empty; makectl hands this string to the host
  // to create the control again.
  s.cls = m && m->npszClassName ? m->npszClassName : "";
  s.name = host_ctl_name(c);
  RECT r{};
  host_window_rect(host_ctl_hwnd(c), &r, nullptr);
  s.x = r.left, s.y = r.top, s.w = r.right - r.left, s.h = r.bottom - r.top;
  hostprop d;
  // The list ends early if the host gives no information for an index. The properties keep the
  // host's order, in which makectl sets them again.
  for (INT i = 0, n = host_prop_count(c); i < n && host_prop_info(c, i, &d); ++i) {
    // The name and the geometry are the snapshot's own; an output is
    // worked out afresh, never set.
    if (!d.writable || d.std == STDPROP_NAME || d.std == STDPROP_LEFT || d.std == STDPROP_TOP || d.std == STDPROP_WIDTH ||
        d.std == STDPROP_HEIGHT)
      continue;
    // A property that gives no value is left out, so making the control again leaves it as the
    // host creates it.
    if (const char *v = host_prop_get(c, d.name)) s.props.emplace_back(d.name, v);
  }
  return s;
}

// The host writes the form to a scratch file and the text is read back from there. out is filled
// only after the host's save worked, so a failure leaves it as it was.
bool studiosnapform(studiohist &h, HFORM f, studioformsnap &out, std::string &error) {
  scratchfile t(h.tmpdir);
  if (t.path.empty()) return fail(error, "cannot make a scratch file");
  if (!host_form_save(f, t.path.c_str())) return fail(error, std::string("cannot keep the form for undo: ") + host_error());
  std::ifstream in(t.path, std::ios::binary);
  std::ostringstream b;
  b << in.rdbuf();
  out.name = host_form_name(f);
  out.file = b.str();
  return true;
}

void studiorecord(studiohist &h, const hostsession &s, unsigned long id, const std::string &label, studioop op) {
  std::string client = s.current < s.clients.size() ? s.clients[s.current].name : "";
  // Cleared for each op recorded, even one that joins an existing step: the redo steps start from
  // a state that this change has replaced.
  h.redo.clear();
  // Only the newest step can be joined, and only by a request with the same id for the same
  // client. Two ops with id 7 in a row make one step under the first one's label; ops with id 0
  // each get their own.
  if (id && !h.undo.empty() && h.undo.back().id == id && h.undo.back().client == client) {
    h.undo.back().ops.push_back(std::move(op));
    return;
  }
  // Makes room before adding: with 500 steps the oldest goes and the new one makes 500 again.
  if (h.undo.size() >= maxsteps) h.undo.erase(h.undo.begin());
  h.undo.push_back(studiostep{label, client, id, {}});
  h.undo.back().ops.push_back(std::move(op));
}

bool studioundo(studiohist &h, hostsession &s, bool redo, std::vector<std::string> &select, std::string &label,
                std::string &error) {
  std::vector<studiostep> &from = redo ? h.redo : h.undo;
  std::vector<studiostep> &to = redo ? h.undo : h.redo;
  if (from.empty()) return fail(error, redo ? "nothing to redo" : "nothing to undo");
  // The step leaves its stack before anything is tried, so one that fails is on neither stack and
  // cannot block the steps below it.
  studiostep step = std::move(from.back());
  from.pop_back();
  label = step.label;
  hostclient *c = clientnamed(s, step.client);
  if (!c) return fail(error, "the " + step.client + " client is gone");
  // Set before the ops run, so that undoing can follow to this client even when one of them fails.
  s.current = static_cast<size_t>(c - s.clients.data());
  bool ok = true;
  if (redo) {
    for (const studioop &op : step.ops)
      if (!(ok = apply(h, *c, op, true, error))) break;
  } else {
    // Undo runs backwards, because later ops build on earlier ones. If a step placed a control and
    // then moved it, the move must be undone while the control is still there.
    for (auto it = step.ops.rbegin(); it != step.ops.rend(); ++it)
      if (!(ok = apply(h, *c, *it, false, error))) break;
  }
  host_pump();
  if (!ok) return false;
  for (const studioop &op : step.ops) {
    // After a rename the control answers to the new name if the step was redone and to the old one
    // if it was undone.
    std::string n = op.what == studioop::propset && strcasecmp(op.prop.c_str(), "Name") == 0 ? (redo ? op.to : op.name)
                                                                                          : op.ctl.name;
    // Only names found on the client's current form are passed on, each once, so the page is not
    // told to select a control that the step took away.
    if (!n.empty() && c->form && host_form_find(c->form, n.c_str()) && std::find(select.begin(), select.end(), n) == select.end())
      select.push_back(n);
  }
  to.push_back(std::move(step));
  return true;
}

namespace {

// Fills in only the name and the rectangle. That is enough for a move or a size, and it spares
// reading every property.
studioctlsnap geometryof(HCTL h) {
  studioctlsnap g;
  g.name = host_ctl_name(h);
  RECT r{};
  host_window_rect(host_ctl_hwnd(h), &r, nullptr);
  g.x = r.left, g.y = r.top, g.w = r.right - r.left, g.h = r.bottom - r.top;
  return g;
}

bool samename(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// Width and Height of a control are a size; the rest of set is a property.
bool isgeometry(const std::string &prop) {
  // Left and Top count as well. A set of any of the four is recorded by comparing rectangles, not
  // by the text of the value.
  for (const char *p : {"Left", "Top", "Width", "Height"})
    if (samename(prop, p)) return true;
  return false;
}

// The op gets the form's name as it is now, since apply finds the form by name later. ss.step is
// what joins several requests into one step.
void recordop(studiosess &ss, HFORM f, const std::string &label, studioop op) {
  op.form = host_form_name(f);
  studiorecord(ss.hist, *ss.s, ss.step, label, std::move(op));
  studiobump(ss.hist, f);
}

// Ends with a null, which is what stops the loop in studiochanges. "new" is not here: studiobefore
// tests for it on its own, as it needs no form to begin with.
const char *const changecmds[] = {"place", "remove", "move", "size", "set", "close", "formset", nullptr};

}  // namespace

bool studiochanges(const std::string &cmd) {
  for (const char *const *c = changecmds; *c; ++c)
    if (cmd == *c) return true;
  return false;
}

// Must run before the action, as it reads what the action will change. When change stays false,
// studioafter records nothing.
studiopre studiobefore(studiosess &ss, const studioview &v, const std::string &cmd, const std::vector<std::string> &args) {
  studiopre pre;
  pre.cmd = cmd;
  pre.form = v.form;
  // A new form is recorded with what it is made of after; formset records itself.
  if (cmd == "new") return pre.change = true, pre;
  if (!v.form || !studiochanges(cmd) || cmd == "formset") return pre;
  pre.change = true;
  // The form is gone once the action has run, so its file must be taken now. If that fails the
  // close goes ahead, but is not recorded.
  if (cmd == "close") {
    std::string error;
    pre.change = studiosnapform(ss.hist, v.form, pre.snap, error);
    return pre;
  }
  // There is nothing to keep yet: the control does not exist, and its name is known only from the
  // answer.
  if (cmd == "place") return pre;
  // remove, move, size and set all name their control first, so args must hold at least that, and
  // for set the property and the value after it.
  HCTL h = host_form_find(v.form, args[0].c_str());
  if (!h) return pre.change = false, pre;
  // A removed control has to be made again from nothing and needs all its writable properties. The
  // other commands leave it in place, so its name and rectangle will do.
  if (cmd == "remove") pre.ctl = studiosnapctl(h);
  else pre.ctl = geometryof(h);
  if (cmd == "set" && !isgeometry(args[1])) {
    // A writable property reads without a message: taking it evaluates nothing.
    pre.prop = args[1];
    const char *old = host_prop_get(h, args[1].c_str());
    pre.from = old ? old : "";
  }
  return pre;
}

void studioafter(studiosess &ss, const studioview &v, const studiopre &pre, const std::vector<std::string> &args,
                 const nlohmann::json &answer) {
  // An action that failed, or whose answer has no ok, leaves no step behind.
  if (!pre.change || answer.value("ok", false) != true) return;
  const std::string &cmd = pre.cmd;
  if (cmd == "new") {
    studioformsnap snap;
    std::string error;
    // Uses studiorecord directly, as recordop would also raise the version, and a form just made
    // counts as saved.
    if (v.form && studiosnapform(ss.hist, v.form, snap, error)) {
      studiosaved(ss.hist, v.form);
      studiorecord(ss.hist, *ss.s, ss.step, "new form " + snap.name, studioop{studioop::formmade, snap.name, {}, {}, "", "", "", "", snap});
    }
    return;
  }
  if (cmd == "close") {
    // The form is closed by now, so its handle serves only as a key to the map and must not be
    // passed to the host.
    ss.hist.version.erase(pre.form);
    ss.hist.saved.erase(pre.form);
    studiorecord(ss.hist, *ss.s, ss.step, "close " + pre.snap.name, studioop{studioop::formgone, pre.snap.name, {}, {}, "", "", "", "", pre.snap});
    return;
  }
  HFORM f = pre.form;
  if (cmd == "place") {
    HCTL h = host_form_find(f, answer.value("name", std::string()).c_str());
    // The snapshot is taken after the placing, so a redo makes the control with the name, place
    // and properties the host really gave it.
    if (h) recordop(ss, f, std::string("place ") + host_ctl_name(h), studioop{studioop::ctlmade, "", studiosnapctl(h), {}, "", "", "", "", {}});
    return;
  }
  if (cmd == "remove") {
    recordop(ss, f, "delete " + pre.ctl.name, studioop{studioop::ctlgone, "", pre.ctl, {}, "", "", "", "", {}});
    return;
  }
  if (!pre.prop.empty()) {
    bool rename = samename(pre.prop, "Name");
    // After a rename the control is found only under its new name, the third argument.
    HCTL h = host_form_find(f, rename ? args[2].c_str() : pre.ctl.name.c_str());
    // The value is read back because the host may keep it in another form than it was sent; a redo
    // then sets what the host had. If it cannot be read, the text sent is used.
    const char *now = h ? host_prop_get(h, pre.prop.c_str()) : nullptr;
    std::string to = now ? now : args[2];
    // A set that changed nothing makes no step, so undo does not seem to do nothing. The redo
    // steps are kept too, since studiorecord is not reached.
    if (to != pre.from)
      recordop(ss, f, "set " + pre.ctl.name + "." + pre.prop,
               studioop{studioop::propset, "", {}, {}, pre.ctl.name, pre.prop, pre.from, to, {}});
    return;
  }
  // A move or a size: undone to where the host had it before.
  if (HCTL h = host_form_find(f, pre.ctl.name.c_str())) {
    studioctlsnap after = geometryof(h);
    const studioctlsnap &b = pre.ctl;
    // A move that ends where it began is not recorded either. One changed side is enough to record
    // the whole rectangle.
    if (after.x != b.x || after.y != b.y || after.w != b.w || after.h != b.h)
      recordop(ss, f, (cmd == "move" ? "move " : "size ") + b.name, studioop{studioop::geometry, "", b, after, "", "", "", "", {}});
  }
}

// Id 0 keeps the opening a step of its own. The form's file text is kept in the step, so a redo
// needs neither the upload nor its scratch file, both of which may be gone.
void studioopened(studiosess &ss, const studioview &v) {
  if (!v.form) return;
  studiosaved(ss.hist, v.form);
  studioformsnap snap;
  std::string error;
  if (studiosnapform(ss.hist, v.form, snap, error))
    studiorecord(ss.hist, *ss.s, 0, "open " + snap.name, studioop{studioop::formmade, snap.name, {}, {}, "", "", "", "", snap});
}

namespace {

nlohmann::json undoing(studiosess &ss, studioview &v, bool redo) {
  std::vector<std::string> select;
  std::string label, error;
  bool ok = studioundo(ss.hist, *ss.s, redo, select, label, error);
  // The page follows to the form the step was on.
  if (ss.s->current < ss.s->clients.size()) {
    // The step may have belonged to another client, or have closed or remade the form the view
    // held, so both pointers are taken afresh.
    v.client = &ss.s->clients[ss.s->current];
    v.form = v.client->form;
  }
  nlohmann::json j{{"ok", ok}, {"label", label}, {"select", select}};
  if (!ok) j["error"] = error;
  return j;
}

}  // namespace

nlohmann::json studioactundo(studiosess &ss, studioview &v, const std::vector<std::string> &) { return undoing(ss, v, false); }
nlohmann::json studioactredo(studiosess &ss, studioview &v, const std::vector<std::string> &) { return undoing(ss, v, true); }

// The form's own properties: its name and its size. The platform keeps
// both from the form's making, so the form is made again from its file with
// new first lines (a form file says the name, the width and the height
// first, in that order), at its place among the tabs; its controls are set
// again from the file, as an open sets them.
nlohmann::json studioactformset(studiosess &ss, studioview &v, const std::vector<std::string> &a) {
  using json = nlohmann::json;
  // All the checks below come before the form is dropped, so a request refused by them leaves the
  // form open and untouched.
  auto refuse = [](const std::string &why) { return json{{"ok", false}, {"error", why}}; };
  if (!v.form) return refuse("no form is open");
  hostclient &c = *v.client;
  HFORM f = v.form;
  RECT fr{};
  host_window_rect(f, &fr, nullptr);
  std::string name = host_form_name(f);
  int cx = fr.right - fr.left, cy = fr.bottom - fr.top;
  const std::string &prop = a[0];
  if (samename(prop, "Name")) {
    // The name becomes the file's first line: only a name, never a line break.
    auto letter = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
    // The length is tested first, so a[1][0] is read only when there is a first character. Form_2
    // passes, 2Form does not.
    bool ident = !a[1].empty() && a[1].size() <= 64 && letter(a[1][0]);
    for (char ch : a[1]) ident = ident && (letter(ch) || (ch >= '0' && ch <= '9') || ch == '_');
    if (!ident) return refuse("\"" + a[1] + "\" is not a form name: a letter, then letters, digits or _");
    HFORM g = hostfindform(c, a[1]);
    // Finding the form itself is no clash, so it may be given the name it already has.
    if (g && g != f) return refuse("the client already has a form named " + a[1]);
    name = a[1];
  } else if (samename(prop, "Width")) {
    cx = studionumber(a[1], "the form's width", 1, studiomaxformside);
  } else if (samename(prop, "Height")) {
    cy = studionumber(a[1], "the form's height", 1, studiomaxformside);
  } else {
    return refuse("a form has Name, Width and Height, not " + prop);
  }
  studioformsnap was, now;
  std::string error;
  if (!studiosnapform(ss.hist, f, was, error)) return refuse(error);
  // Finds the line break that ends the third line, each search starting after the last one found.
  // For "Begin Form A", "   Width = 9" and "   Height = 9" cut becomes 12, 25 and then 39, and the
  // rest of the file starts at 40.
  size_t cut = 0;
  for (int line = 0; line < 3; ++line) {
    cut = was.file.find('\n', line ? cut + 1 : 0);
    if (cut == std::string::npos) return refuse("cannot read the form's own file");
  }
  now.name = name;
  now.file = "Begin Form " + name + "\n   Width = " + std::to_string(cx) + "\n   Height = " + std::to_string(cy) + "\n" +
             was.file.substr(cut + 1);
  // The place among the tabs and the dirty state must be read before dropform, which closes the
  // form and erases its versions.
  size_t at = static_cast<size_t>(std::find(c.forms.begin(), c.forms.end(), f) - c.forms.begin());
  bool wasdirty = studiodirty(ss.hist, f);
  dropform(ss.hist, c, f);
  std::string why;
  bool made = makeform(ss.hist, c, now, why);
  // Refused (a name that is none, a size too big): the old one comes back.
  if (!made && !makeform(ss.hist, c, was, error)) why += "; and the form could not be made again: " + error;
  HFORM g = c.form;
  std::erase(c.forms, g);
  // The remade form goes back to its old place, wherever the opening put it. With A, B, C and B
  // remade, taking B out leaves A, C, and putting it in at 1 gives A, B, C. The min keeps the
  // place within the list.
  c.forms.insert(c.forms.begin() + static_cast<std::ptrdiff_t>(std::min(at, c.forms.size())), g);
  // The old handle is closed, so the view must hold the new one before anything else uses it.
  v.form = g;
  if (!made) return refuse(why);
  if (wasdirty) studiobump(ss.hist, g);
  // makeform marked the new form as saved, but its new name or size is in no file the user has;
  // the new version makes it dirty.
  studiobump(ss.hist, g);
  std::string label = "set " + was.name + "." + prop;
  // Both ops are one step, whether or not the page named one.
  unsigned long id = ss.step ? ss.step : ~0ul - ss.hist.next;
  // The order of the two ops matters. Redo drops the old form and then makes the new one; undo
  // runs them in reverse, dropping the new form before the old one is made again.
  studiorecord(ss.hist, *ss.s, id, label, studioop{studioop::formgone, was.name, {}, {}, "", "", "", "", was});
  studiorecord(ss.hist, *ss.s, id, label, studioop{studioop::formmade, name, {}, {}, "", "", "", "", now});
  return json{{"ok", true}};
}
