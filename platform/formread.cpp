// SPDX-License-Identifier: MIT
// Reading the host's form files: a text file of nested blocks,
//
//   Begin Form Form1
//      Width = 320
//      Height = 200
//      Begin Calvix Calvix1
//         Left = 8
//         StrInput = "1+2"
//      End
//   End
//
// Loading checks the whole file before it builds anything, and takes back
// everything it built when a control refuses a value, so a bad file never
// leaves half a form behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ctl.h"
#include "diag.h"
#include "files.h"
#include "form.h"
#include "handles.h"
#include "message.h"
#include "names.h"
#include "prop.h"
#include "qword.h"

namespace standin {

namespace {

constexpr int defsize = 32;  // a control's width and height when the file gives none

struct pline {
  int line = 0;
  std::string key;
  const prop *p = nullptr;  // 0 for geometry
  value v;
};

struct pctl {
  int line = 0;
  std::string name;
  const model *m = nullptr;
  int x = 0, y = 0, cx = defsize, cy = defsize;
  std::vector<pline> props;
};

struct pform {
  int line = 0;
  std::string name;
  int cx = 320, cy = 240;
  std::vector<pctl> ctls;
};

// A value as written: quoted text or a bare word.
struct written {
  bool quoted = false;
  std::string text;
};

bool unquote(const std::string &s, size_t i, std::string &out, std::string &err) {
  // s[i] is the opening quote
  if (!qword::read(s, i, out, err)) return false;
  for (; i < s.size(); ++i)
    if (s[i] != ' ' && s[i] != '\t') return err = "text after the closing quote", false;
  return true;
}

std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Split at the blanks trim knows (space and tab), not at every byte that
// isspace() calls white: a line of a lone \v or \f is then one word, and
// is refused, rather than a line with no words at all.
std::vector<std::string> words(const std::string &s) {
  std::vector<std::string> w;
  for (size_t b = s.find_first_not_of(" \t"); b != std::string::npos;) {
    size_t e = s.find_first_of(" \t", b);
    w.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
    b = e == std::string::npos ? e : s.find_first_not_of(" \t", e);
  }
  return w;
}

// The lines are cut from the file's text one at a time as they are read,
// never all at once: a file of nothing but line feeds costs its own size.
struct reader {
  std::string file;
  std::string text;
  size_t pos = 0;  // where the next line starts; npos past the last
  int at = 0;      // 1-based number of the line last read; at the end, how many there are
  std::string err;
  int errline = 0;

  bool bad(int line, const std::string &what) {
    errline = line;
    err = what;
    return false;
  }
  // The next line that says something, trimmed; false at the end.
  bool next(std::string &out) {
    while (pos != std::string::npos) {
      size_t e = text.find('\n', pos);
      size_t len = (e == std::string::npos ? text.size() : e) - pos;
      // The newline that ends the last line does not start another.
      if (e == std::string::npos && len == 0 && at > 0) break;
      if (len > 0 && text[pos + len - 1] == '\r') --len;
      size_t b = pos;
      pos = e == std::string::npos ? e : e + 1;
      ++at;
      out = trim(text.substr(b, len));
      if (!out.empty() && out[0] != '\'') return true;  // ' starts a comment line
    }
    pos = std::string::npos;
    return false;
  }
};

bool isword(const std::string &a, const char *w) { return sameword(a, w); }

// "Key = value" into its parts; false with the reason.
bool assignment(const std::string &ln, std::string &key, written &val, std::string &err) {
  size_t eq = ln.find('=');
  if (eq == std::string::npos) return err = "expected 'Name = value', 'Begin' or 'End'", false;
  key = trim(ln.substr(0, eq));
  if (!isident(key)) return err = "'" + key + "' is not a property name", false;
  std::string rest = trim(ln.substr(eq + 1));
  if (rest.empty()) return err = "no value after '='", false;
  if (rest[0] == '"') {
    val.quoted = true;
    return unquote(rest, 0, val.text, err);
  }
  if (rest.find_first_of(" \t\"") != std::string::npos) return err = "a value with spaces must be in double quotes", false;
  val.text = rest;
  return true;
}

// A block's "Key = value" line; a key may stand once in a block.
bool keyline(reader &r, int line, const std::string &ln, std::vector<std::string> &seen, std::string &key,
             written &val) {
  std::string err;
  if (!assignment(ln, key, val, err)) return r.bad(line, err);
  for (const std::string &s : seen)
    if (sameword(s, key)) return r.bad(line, key + " is given twice");
  seen.push_back(key);
  return true;
}

bool geometry(const std::string &key, const written &w, int lo, int hi, int &out, std::string &err) {
  value v;
  if (w.quoted || !parsevalue(DT_SHORT, w.text, v, err) || v.s < lo || v.s > hi)
    return err = key + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi), false;
  out = v.s;
  return true;
}

bool readctl(reader &r, pctl &pc) {
  std::string ln;
  std::vector<std::string> seen;
  while (r.next(ln)) {
    int line = r.at;
    std::vector<std::string> w = words(ln);
    if (isword(w[0], "End")) {
      if (w.size() != 1) return r.bad(line, "text after 'End'");
      return true;
    }
    if (isword(w[0], "Begin")) return r.bad(line, "a control cannot hold other controls in this host");
    std::string key, err;
    written val;
    if (!keyline(r, line, ln, seen, key, val)) return false;
    if (isword(key, "Left") || isword(key, "Top") || isword(key, "Width") || isword(key, "Height")) {
      bool pos = isword(key, "Left") || isword(key, "Top");
      int &dst = isword(key, "Left") ? pc.x : isword(key, "Top") ? pc.y : isword(key, "Width") ? pc.cx : pc.cy;
      if (!geometry(key, val, pos ? -32768 : 0, 32767, dst, err)) return r.bad(line, err);
      continue;
    }
    if (isword(key, "Name")) return r.bad(line, "the name is given on the Begin line");
    const prop *p = nullptr;
    for (const prop &q : pc.m->props)
      if (sameword(q.name, key)) p = &q;
    if (!p) return r.bad(line, pc.m->cls + " has no property " + key);
    int t = p->type();
    if (!describe(*p).settable) return r.bad(line, p->name + " is read-only");
    if ((t == DT_HSZ) != val.quoted)
      return r.bad(line, t == DT_HSZ ? p->name + " is a text: its value goes in double quotes"
                                     : p->name + " is not a text: its value goes without quotes");
    pline pl;
    pl.line = line;
    pl.key = key;
    pl.p = p;
    if (!parsevalue(t, val.text, pl.v, err)) return r.bad(line, p->name + ": " + err);
    pc.props.push_back(pl);
  }
  return r.bad(r.at, "the file ends inside " + pc.name + ": 'End' is missing");
}

bool readform(reader &r, client &c, pform &pf) {
  std::string ln;
  if (!r.next(ln)) return r.bad(1, "the file is empty; expected 'Begin Form NAME'");
  std::vector<std::string> w = words(ln);
  if (w.size() != 3 || !isword(w[0], "Begin") || !isword(w[1], "Form"))
    return r.bad(r.at, "expected 'Begin Form NAME'");
  pf.line = r.at;
  pf.name = w[2];
  if (!isident(pf.name)) return r.bad(r.at, "'" + pf.name + "' is not a form name");
  if (auto it = c.formnames.find(namekey(pf.name)); it != c.formnames.end())
    if (form *f = findform(it->second)) return r.bad(r.at, "the client already has a form named " + f->name);
  std::vector<std::string> seen;
  std::unordered_map<std::string, size_t> named;  // namekey -> index in pf.ctls
  while (r.next(ln)) {
    int line = r.at;
    w = words(ln);
    if (isword(w[0], "End")) {
      if (w.size() != 1) return r.bad(line, "text after 'End'");
      if (r.next(ln)) return r.bad(r.at, "text after the form's 'End'");
      return true;
    }
    if (isword(w[0], "Begin")) {
      if (w.size() != 3) return r.bad(line, "expected 'Begin CLASS NAME'");
      if (isword(w[1], "Form")) return r.bad(line, "a form cannot hold another form");
      pctl pc;
      pc.line = line;
      pc.name = w[2];
      for (auto &m : c.models)
        if (sameword(m->cls, w[1])) pc.m = m.get();
      if (!pc.m) return r.bad(line, "no control class " + w[1] + " is registered for this client");
      if (!isident(pc.name)) return r.bad(line, "'" + pc.name + "' is not a control name");
      if (auto it = named.find(namekey(pc.name)); it != named.end())
        return r.bad(line, "the form already has a control named " + pf.ctls[it->second].name);
      if (pf.ctls.size() >= maxctls) return r.bad(line, "a form holds at most " + std::to_string(maxctls) + " controls");
      if (!readctl(r, pc)) return false;
      named.emplace(namekey(pc.name), pf.ctls.size());
      pf.ctls.push_back(std::move(pc));
      continue;
    }
    std::string key, err;
    written val;
    if (!keyline(r, line, ln, seen, key, val)) return false;
    if (isword(key, "Width") || isword(key, "Height")) {
      if (!geometry(key, val, 1, 4096, isword(key, "Width") ? pf.cx : pf.cy, err)) return r.bad(line, err);
      continue;
    }
    return r.bad(line, "a form has no property " + key);
  }
  return r.bad(r.at, "the file ends inside " + pf.name + ": 'End' is missing");
}

// The file's bytes, read with the system calls: a FIFO with no writer must
// not block the open (O_NONBLOCK), anything but a regular file is refused
// before a byte is read, and no more than the limit is read whatever the
// size says (a file in /proc says 0).
bool readfile(const std::string &path, std::string &text) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A socket cannot be opened at all (ENXIO, "No such device or
    // address"): say what it is instead.
    int err = errno;
    struct stat sb;
    if (stat(path.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode))
      return fail("%s: cannot read: %s, not a form file", path.c_str(), filekind(sb.st_mode));
    return fail("%s: cannot read: %s", path.c_str(), strerror(err));
  }
  struct closer {
    int fd;
    ~closer() { close(fd); }
  } closing{fd};
  struct stat sb;
  if (fstat(fd, &sb) != 0) return fail("%s: cannot read: %s", path.c_str(), strerror(errno));
  if (!S_ISREG(sb.st_mode)) return fail("%s: cannot read: %s, not a form file", path.c_str(), filekind(sb.st_mode));
  auto toolarge = [&] {
    return fail("%s: too large for a form file (at most %zu bytes)", path.c_str(), maxfilebytes);
  };
  if (sb.st_size < 0 || static_cast<unsigned long long>(sb.st_size) > maxfilebytes) return toolarge();
  text.resize(std::max<size_t>(static_cast<size_t>(sb.st_size) + 1, 4096));
  size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      if (got > maxfilebytes) return toolarge();
      text.resize(std::min(2 * got, maxfilebytes + 1));
    }
    ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("%s: cannot read: %s", path.c_str(), strerror(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > maxfilebytes) return toolarge();
  text.resize(got);
  return true;
}

// An editor may have put a byte-order mark in front; it says nothing here.
// A zero byte is no part of a text file: the line that holds one is named.
bool readtext(reader &r) {
  if (!readfile(r.file, r.text)) return false;
  r.pos = r.text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  size_t z = r.text.find('\0', r.pos);
  if (z != std::string::npos) {
    size_t line = 1 + static_cast<size_t>(std::count(r.text.begin() + static_cast<ptrdiff_t>(r.pos),
                                                     r.text.begin() + static_cast<ptrdiff_t>(z), '\n'));
    return fail("%s:%zu: the line holds a zero byte; not a form file", r.file.c_str(), line);
  }
  return true;
}

}  // namespace

}  // namespace standin

using namespace standin;

static HFORM formload(HCLIENT hc, const char *path) {
  client *c = findclient(hc);
  if (!c) return fail("%u is not a client", hc), 0;
  if (!path) return fail("no file named"), 0;
  if (st().depth > 0) return fail("not while a control is handling a message"), 0;
  reader r;
  r.file = path;
  if (!readtext(r)) return 0;
  pform pf;
  if (!readform(r, *c, pf)) return fail("%s:%d: %s", path, r.errline, r.err.c_str()), 0;

  HFORM hf = host_form_new(hc, pf.name.c_str(), static_cast<INT>(pf.cx), static_cast<INT>(pf.cy));
  if (!hf) return fail("%s:%d: %s", path, pf.line, std::string(host_error()).c_str()), 0;
  auto undo = [&](int line) {
    std::string why = host_error();
    if (form *f = findform(hf)) formdestroy(*f);
    return fail("%s:%d: %s", path, line, why.c_str()), HFORM(0);
  };
  std::vector<HCTL> made;
  try {
    made.reserve(pf.ctls.size());
    for (const pctl &pc : pf.ctls) {
      form *f = findform(hf);
      HCTL h = f ? ctlcreate(*f, *pc.m, pc.name, pc.x, pc.y, pc.cx, pc.cy, false) : 0;
      if (!h) return undo(pc.line);
      made.push_back(h);
      for (const pline &pl : pc.props) {
        control *k = findctl(h);
        if (!k || !propset(*k, *pl.p, pl.v)) return undo(pl.line);
      }
    }
  } catch (...) {
    // Out of memory halfway: nothing of the form stays, as for any error.
    if (form *f = findform(hf)) formdestroy(*f);
    throw;
  }
  for (HCTL h : made)
    if (control *k = findctl(h); k && (k->mdl->m.fl & MODEL_fLoadMsg)) deliver(*k, VBM_LOADED, 0, 0);
  return hf;
}

STANDIN_API HFORM host_form_load(HCLIENT hc, const char *path) {
  return guard(HFORM(0), [&] { return formload(hc, path); });
}
