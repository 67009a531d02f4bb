// SPDX-License-Identifier: MIT
#include "studiohist.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace {

constexpr size_t maxsteps = 500;  // the oldest go first

// The pointer goes into s.clients itself, so it holds only while that vector is not resized.
hostclient *clientnamed(hostsession &s, const std::string &name) {
  for (hostclient &c : s.clients)
    if (c.name == name) return &c;
  return nullptr;
}

// Form names are compared without regard to case; 0 when none matches.
HFORM formnamed(const hostclient &c, const std::string &name) {
  for (HFORM f : c.forms)
    if (strcasecmp(host_form_name(f), name.c_str()) == 0) return f;
  return 0;
}

// A private file for one form file, removed when done.
struct scratchfile {
  // Empty when the file could not be made: callers must test it before use.
  std::string path;
  explicit scratchfile(const std::string &dir) {
    std::string t = dir + "/histXXXXXX";
    int fd = mkstemp(t.data());
    // Only the name is kept, for the platform opens the file by path; mkstemp has made the file,
    // so no other can take the name.
    if (fd >= 0) close(fd), path = t;
  }
  ~scratchfile() {
    if (!path.empty()) unlink(path.c_str());
  }
  scratchfile(const scratchfile &) = delete;
  scratchfile &operator=(const scratchfile &) = delete;
};

bool fail(std::string &error, const std::string &why) {
  error = why;
  return false;
}

// Builds a control from its snapshot: first class, name and geometry, then the properties in the
// order they were read. A name already taken is refused before anything is made; a property
// refused later leaves the new control standing.
bool makectl(HFORM f, const studioctlsnap &c, std::string &error) {
  if (host_form_find(f, c.name.c_str())) return fail(error, "form " + std::string(host_form_name(f)) + " has a " + c.name + " already");
  HCTL h = host_ctl_create(f, c.cls.c_str(), c.name.c_str(), c.x, c.y, c.w, c.h);
  if (!h) return fail(error, "cannot make " + c.name + " again: " + host_error());
  for (const auto &[p, v] : c.props)
    if (!host_prop_set(h, p.c_str(), v.c_str())) return fail(error, "cannot set " + c.name + "." + p + " again: " + host_error());
  return true;
}

// Serves undo and redo alike: the caller picks which snapshot's geometry to pass as to.
bool placectl(HFORM f, const std::string &name, const studioctlsnap &to, std::string &error) {
  HCTL h = host_form_find(f, name.c_str());
  if (!h) return fail(error, "no " + name + " on form " + host_form_name(f));
  if (!host_ctl_move(h, to.x, to.y, to.w, to.h)) return fail(error, "cannot move " + name + " back: " + host_error());
  return true;
}

bool makeform(studiohist &hist, hostclient &c, const studioformsnap &snap, std::string &error) {
  scratchfile t(hist.tmpdir);
  if (t.path.empty()) return fail(error, "cannot make a scratch file");
  {
    // The block ends the stream's life, and so closes the file, before the platform loads it by
    // name.
    std::ofstream o(t.path, std::ios::binary | std::ios::trunc);
    o << snap.file;
    if (!o.flush()) return fail(error, "cannot write the scratch file");
  }
  HFORM f = host_form_load(c.client, t.path.c_str());
  if (!f) return fail(error, "cannot make form " + snap.name + " again: " + host_error());
  // The form comes back under a new handle, which is why ops name their form by name and not by
  // HFORM.
  c.forms.push_back(f);
  c.form = f;
  // The new handle gets its first version here, marked as saved, so the form starts out clean.
  studiosaved(hist, f);
  return true;
}

// Both version entries go with the form, so that a later form given the same handle value starts
// as one not yet seen. If it was the client's current form, the last one left in the list takes
// its place, or 0 when none is.
void dropform(studiohist &hist, hostclient &c, HFORM f) {
  host_form_destroy(f);
  std::erase(c.forms, f);
  hist.version.erase(f);
  hist.saved.erase(f);
  if (c.form == f) c.form = c.forms.empty() ? 0 : c.forms.back();
}

// One op, forward (as it was done) or back.
bool apply(studiohist &hist, hostclient &c, const studioop &op, bool forward, std::string &error) {
  // Making forward and removing backward are the same work. For ctlmade, forward gives true and
  // back false; for ctlgone, forward gives false and back true. Geometry and propset do not use
  // the result.
  bool making = (op.what == studioop::ctlmade || op.what == studioop::formmade) == forward;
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
  // Undo takes a new version as well, never the old one back, so a form undone to its saved state
  // still counts as unsaved. The bump comes before the work, so an op that fails half-way also
  // changes the version.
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
    // For geometry, ctl holds the place before the change and after the one it led to.
    return placectl(f, op.ctl.name, forward ? op.after : op.ctl, error);
  case studioop::propset: {
    bool rename = strcasecmp(op.prop.c_str(), "Name") == 0;
    // Undoing a rename must look for the control under its new name. With Name set from A to B,
    // undo finds B and sets A, while redo finds A and sets B. For other properties the name is the
    // same both ways.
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

// A form seen for the first time is taken as saved at the version it gets. With next at 1 it has
// version 1 and saved 1; a bump makes the version 2, and studiodirty is then true.
unsigned long studioversion(studiohist &h, HFORM f) {
  auto it = h.version.find(f);
  if (it != h.version.end()) return it->second;
  unsigned long v = h.next++;
  h.version[f] = v;
  h.saved.try_emplace(f, v);
  return v;
}

// For a form not yet seen, this first call records the state before the change as the saved one.
void studiobump(studiohist &h, HFORM f) {
  studioversion(h, f);
  h.version[f] = h.next++;
}

void studiosaved(studiohist &h, HFORM f) { h.saved[f] = studioversion(h, f); }

bool studiodirty(studiohist &h, HFORM f) { return studioversion(h, f) != h.saved[f]; }

// The control must still exist, so a snapshot for a removal has to be taken before the control is
// destroyed.
studioctlsnap studiosnapctl(HCTL c) {
  studioctlsnap s;
  const MODEL *m = host_ctl_model(c);
  s.cls = m && m->npszClassName ? m->npszClassName : "";
  s.name = host_ctl_name(c);
  RECT r{};
  host_window_rect(host_ctl_hwnd(c), &r, nullptr);
  // The platform gives edges, while the snapshot keeps a size: left 10 and right 90 make a width
  // of 80.
  s.x = r.left, s.y = r.top, s.w = r.right - r.left, s.h = r.bottom - r.top;
  hostprop d;
  for (INT i = 0, n = host_prop_count(c); i < n && host_prop_info(c, i, &d); ++i) {
    // The name and the geometry are the snapshot's own; an output is
    // worked out afresh, never set.
    if (!d.writable || d.std == STDPROP_NAME || d.std == STDPROP_LEFT || d.std == STDPROP_TOP || d.std == STDPROP_WIDTH ||
        d.std == STDPROP_HEIGHT)
      continue;
    // A property that gives no value is left out, and makectl then leaves it as the new control
    // has it.
    if (const char *v = host_prop_get(c, d.name)) s.props.emplace_back(d.name, v);
  }
  return s;
}

// Goes through a scratch file because the platform writes forms by path. The bytes are kept as
// they are, in binary, for makeform to write out again unchanged.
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

// The op is filed under the session's current client, so that must be the one changed when this is
// called. Two ops with id 7 in a row become one step under the first one's label; with id 0 each
// op is a step of its own.
void studiorecord(studiohist &h, const hostsession &s, unsigned long id, const std::string &label, studioop op) {
  std::string client = s.current < s.clients.size() ? s.clients[s.current].name : "";
  // The undone steps were meant for the forms as they stood before this change.
  h.redo.clear();
  if (id && !h.undo.empty() && h.undo.back().id == id && h.undo.back().client == client) {
    h.undo.back().ops.push_back(std::move(op));
    return;
  }
  // Dropping one at 500 before adding one keeps the list at 500.
  if (h.undo.size() >= maxsteps) h.undo.erase(h.undo.begin());
  h.undo.push_back(studiostep{label, client, id, {}});
  h.undo.back().ops.push_back(std::move(op));
}

bool studioundo(studiohist &h, hostsession &s, bool redo, std::vector<std::string> &select, std::string &label,
                std::string &error) {
  std::vector<studiostep> &from = redo ? h.redo : h.undo;
  std::vector<studiostep> &to = redo ? h.undo : h.redo;
  if (from.empty()) return fail(error, redo ? "nothing to redo" : "nothing to undo");
  // The step leaves its list before it is tried, so one that fails, or whose client is gone, is
  // not offered again.
  studiostep step = std::move(from.back());
  from.pop_back();
  label = step.label;
  hostclient *c = clientnamed(s, step.client);
  if (!c) return fail(error, "the " + step.client + " client is gone");
  // The client stepped back or forward becomes the current one, even if another was.
  s.current = static_cast<size_t>(c - s.clients.data());
  bool ok = true;
  if (redo) {
    for (const studioop &op : step.ops)
      if (!(ok = apply(h, *c, op, true, error))) break;
  } else {
    // Backward, the last op goes first: if a step placed a control and then set a property, the
    // property must be put back while the control still exists.
    for (auto it = step.ops.rbegin(); it != step.ops.rend(); ++it)
      if (!(ok = apply(h, *c, *it, false, error))) break;
  }
  host_pump();
  if (!ok) return false;
  // A renamed control is looked for under the name it has now: the new one after redo, the old one
  // after undo.
  for (const studioop &op : step.ops) {
    std::string n = op.what == studioop::propset && strcasecmp(op.prop.c_str(), "Name") == 0 ? (redo ? op.to : op.name)
                                                                                          : op.ctl.name;
    // Only controls on the form now current are selected, each once; names the caller already had
    // in select stay.
    if (!n.empty() && c->form && host_form_find(c->form, n.c_str()) && std::find(select.begin(), select.end(), n) == select.end())
      select.push_back(n);
  }
  to.push_back(std::move(step));
  return true;
}
