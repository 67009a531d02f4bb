// SPDX-License-Identifier: MIT
#include "hostcmd.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "calvixnum.h"
#include "names.h"
#include "numtext.h"
#include "qword.h"

namespace {

// The control's class name, the one model calvix-host creates instances of.
constexpr const char *ctlclass = "Calvix";
// Used by the form command without W H and by hoststart for its first form. The help texts in cmds
// state these numbers and the control size below as plain text, so they must change together.
constexpr int defformcx = 320, defformcy = 240;
constexpr int defctlsize = 28;

// A bad command: its one-line reason.
struct bad {
  // Thrown by the parsing helpers and the commands, caught in hostexec. The host operations after
  // the namespace report through a bool or handle and an error string instead.
  std::string why;
};

// The line being read: words are taken off the front one at a time, so a
// command can take the rest of the line as its last argument.
struct words {
  // A view, not a copy: the line handed to hostexec must outlive this object.
  std::string_view rest;

  void skipblanks() {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  }
  // Skips blanks as a side effect, so when it answers false, rest begins with the next word. word
  // and hostexec look at rest.front() on the strength of that.
  bool atend() {
    skipblanks();
    return rest.empty();
  }

  // A quoted word; rest starts at its opening quote.
  std::string quoted() {
    std::string w, err;
    size_t at = 0;
    // at comes back as the number of bytes the quoted word took, which is what is then removed
    // from the front.
    if (!qword::read(rest, at, w, err)) throw bad{err};
    rest.remove_prefix(at);
    // Without this, "a b"c would be taken as two words although no blank separates them.
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t')
      throw bad{"a blank must follow a quoted word"};
    return w;
  }

  // The next word; what names it in messages.
  std::string word(const char *what) {
    if (atend()) throw bad{std::string("missing ") + what};
    if (rest.front() == '"') return quoted();
    // A quote counts only at the start of a word; in a"b c the word is a"b.
    size_t n = 0;
    while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t') ++n;
    std::string w(rest.substr(0, n));
    rest.remove_prefix(n);
    return w;
  }

  // The rest of the line as one argument: one quoted word, or the text as
  // typed without its trailing blanks (which no one sees).
  std::string text(const char *what) {
    // A text that begins with a quote must be quoted as a whole: anything but blanks after the
    // closing quote makes end() refuse the line.
    skipblanks();
    if (rest.empty()) throw bad{std::string("missing ") + what};
    if (rest.front() == '"') {
      std::string w = quoted();
      end();
      return w;
    }
    std::string_view t = rest;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    // Everything is used up, so a later end() or atend() finds the line finished.
    rest = {};
    return std::string(t);
  }

  INT number(const char *what) {
    std::string w = word(what);
    int v = 0;
    // from_chars takes no leading plus sign or blank, and the test of p refuses a number with
    // something after it, such as 12px. The range is checked on the int, before the cast, so 40000
    // is refused rather than wrapped to a negative INT.
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || p != w.data() + w.size() || v < -32768 || v > 32767)
      throw bad{std::string(what) + " must be a whole number from -32768 to 32767, not \"" + w + "\""};
    return static_cast<INT>(v);
  }

  // Commands with fixed arguments call this before they act, so a line with a word too many
  // changes nothing.
  void end() {
    if (!atend()) throw bad{"too many words"};
  }
};

// Takes the reason from host_error, so call it straight after the platform call that failed,
// before another call can put its own reason there. Without a reason, what stands alone.
std::string hosterror(const std::string &what) {
  const char *e = host_error();
  return e && *e ? what + ": " + e : what;
}

// A text as a quoted word that reads back as the same text.
std::string quote(std::string_view t) { return qword::quote(t, qword::named); }

// The reference points into s.clients and holds until that vector changes. s.current is used
// unchecked: hoststart, hoststop and cmdclient are what keep it a valid index while there are
// clients.
hostclient &current(hostsession &s) {
  if (s.clients.empty()) throw bad{"no client is running"};
  return s.clients[s.current];
}

// A client may be running without a form: closing its last one leaves form 0.
HFORM currentform(hostsession &s) {
  hostclient &c = current(s);
  if (!c.form) throw bad{"the " + c.name + " client has no form open"};
  return c.form;
}

// Looks only on the current form of the current client; a control of that name on another form is
// not found.
HCTL findctl(hostsession &s, const std::string &name) {
  HFORM f = currentform(s);
  HCTL h = host_form_find(f, name.c_str());
  if (!h) throw bad{"no control \"" + name + "\" on form " + host_form_name(f)};
  return h;
}

// Throws on failure, where hostmovectl and hostsizectl make the same call but report through their
// error string.
RECT ctlrect(HCTL h) {
  RECT r{};
  if (!host_window_rect(host_ctl_hwnd(h), &r, nullptr)) throw bad{hosterror("cannot read the window's place")};
  return r;
}

// The instance's property of that name (any case), as the platform
// describes it; false when it has none.
bool findprop(HCTL h, const std::string &name, hostprop &out) {
  // out is overwritten by each property looked at, so after false it may describe some other
  // property; callers must test the answer before using it.
  for (INT i = 0, n = host_prop_count(h); i < n; ++i)
    if (host_prop_info(h, i, &out) && standin::sameword(out.name, name)) return true;
  return false;
}

const char *modename(USHORT m) {
  switch (m) {
  case MODE_DESIGN: return "design";
  case MODE_RUN: return "run";
  case MODE_BREAK: return "break";
  default: return "unknown";
  }
}

// A real as the platform gives it (its shortest text, as form files keep
// it) in the tools' own number form.
std::string showreal(const char *v) {
  // The whole text must be read as a number, otherwise it is shown unchanged. 1e5 becomes
  // 100000.0, while a number followed by other characters stays as the platform gave it.
  float f = 0;
  const char *e = v + std::strlen(v);
  auto [p, ec] = numread(v, e, f);
  return ec == std::errc() && p == e ? fmtfloat(f) : std::string(v);
}

// The library's exports, for a session that has loaded it.
hostsession &exports(hostsession &s) {
  // The three pointers are required together: hoststart fails if one is missing, and hoststop
  // clears them all.
  if (!s.expres || !s.chkexpr || !s.matstrlen) throw bad{"no control library is loaded"};
  return s;
}

using cmdfn = void (*)(hostsession &s, words &w, std::string &out);

// Only the index changes. The current form is kept in each client, so switching back finds the
// form that was current there.
void cmdclient(hostsession &s, words &w, std::string &) {
  std::string n = standin::namekey(w.word("client: design or run"));
  w.end();
  for (size_t i = 0; i < s.clients.size(); ++i)
    if (s.clients[i].name == n) {
      s.current = i;
      return;
    }
  throw bad{"no " + n + " client in this session (start calvix-host with --design, --run or --both)"};
}

void cmdform(hostsession &s, words &w, std::string &) {
  hostclient &c = current(s);
  std::string name = w.word("form name");
  // A name alone first looks for an existing form and falls through to making one at the default
  // size. With a size given no search is made, and a name already in use is left for the platform
  // to judge.
  if (w.atend()) {
    if (HFORM f = hostfindform(c, name)) {
      c.form = f;
      return;
    }
  }
  INT cx = defformcx, cy = defformcy;
  if (!w.atend()) {
    // Once a width is given the height is required, since number throws when the word is missing.
    cx = w.number("width");
    cy = w.number("height");
  }
  w.end();
  std::string why;
  HFORM f = hostnewform(c, name, cx, cy, why);
  if (!f) throw bad{why};
  // Assigned only after success, so a refused command leaves the previous form current.
  c.form = f;
}

void cmdopen(hostsession &s, words &w, std::string &) {
  hostclient &c = current(s);
  std::string path = w.word("form file");
  w.end();
  std::string why;
  HFORM f = hostopenform(c, path, why);
  if (!f) throw bad{why};
  c.form = f;
}

void cmdclose(hostsession &s, words &w, std::string &) {
  HFORM f = currentform(s);
  // The form is found before the line's end is checked, but nothing is destroyed until both have
  // passed.
  w.end();
  hostcloseform(current(s), f);
}

void cmdadd(hostsession &s, words &w, std::string &) {
  HFORM f = currentform(s);
  std::string name = w.word("control name");
  // Place and size are each taken as a pair: X Y may stand without W H, but three numbers fail
  // with a missing height.
  INT x = 0, y = 0, cx = defctlsize, cy = defctlsize;
  if (!w.atend()) {
    x = w.number("left");
    y = w.number("top");
    if (!w.atend()) {
      cx = w.number("width");
      cy = w.number("height");
    }
  }
  w.end();
  // Asked before creating, so that the message can name the form and the control.
  if (host_form_find(f, name.c_str())) throw bad{"form " + std::string(host_form_name(f)) + " has a control \"" + name + "\" already"};
  if (!host_ctl_create(f, ctlclass, name.c_str(), x, y, cx, cy)) throw bad{hosterror("cannot add " + name)};
}

void cmdremove(hostsession &s, words &w, std::string &) {
  HCTL h = findctl(s, w.word("control name"));
  w.end();
  host_ctl_destroy(h);
}

// A refusal of the operations below, thrown as a bad command.
void check(bool ok, const std::string &why) {
  // why is bound by reference, so a call written as the first argument may fill it: whichever
  // argument is evaluated first, the text is read here only after the operation has returned.
  if (!ok) throw bad{why};
}

void cmdmove(hostsession &s, words &w, std::string &) {
  HCTL h = findctl(s, w.word("control name"));
  // The declarators of one declaration are evaluated from left to right, so left is taken off the
  // line before top. As two arguments of one call their order would not be fixed.
  INT x = w.number("left"), y = w.number("top");
  w.end();
  std::string why;
  check(hostmovectl(h, x, y, why), why);
}

void cmdsize(hostsession &s, words &w, std::string &) {
  HCTL h = findctl(s, w.word("control name"));
  INT cx = w.number("width"), cy = w.number("height");
  w.end();
  std::string why;
  check(hostsizectl(h, cx, cy, why), why);
}

void cmdset(hostsession &s, words &w, std::string &) {
  HCTL h = findctl(s, w.word("control name"));
  std::string prop = w.word("property name");
  // The value takes the rest of the line, so blanks inside it need no quotes, and no call to end()
  // is needed.
  std::string value = w.text("value");
  std::string why;
  check(hostsetprop(h, prop, value, why), why);
}

void cmdget(hostsession &s, words &w, std::string &out) {
  HCTL h = findctl(s, w.word("control name"));
  std::string prop = w.word("property name");
  w.end();
  const char *v = host_prop_get(h, prop.c_str());
  if (!v) throw bad{hosterror("cannot read " + prop)};
  // Shown under the name as the control spells it; texts quoted.
  hostprop pi;
  // An unknown description is no failure here, since the value has already been read: it is then
  // shown as given, under the name as typed.
  bool known = findprop(h, prop, pi);
  std::string value = known && pi.datatype == DT_HSZ ? quote(v) : known && pi.datatype == DT_REAL ? showreal(v) : v;
  out += std::string(host_ctl_name(h)) + "." + (known ? pi.name : prop) + " = " + value + "\n";
}

void cmdprops(hostsession &s, words &w, std::string &out) {
  HCTL h = findctl(s, w.word("control name"));
  w.end();
  std::string ctl = host_ctl_name(h);
  for (INT i = 0, n = host_prop_count(h); i < n; ++i) {
    hostprop p;
    if (!host_prop_info(h, i, &p)) throw bad{hosterror("cannot describe the properties")};
    std::string name = ctl + "." + p.name, type = p.type;
    // At least 20 characters wide, and at least two blanks after the name: one of 14 characters is
    // padded to 20, one of 19 to 21. The type column is fixed at 9, so a longer type name would be
    // cut.
    name.resize(std::max<size_t>(name.size() + 2, 20), ' ');
    type.resize(9, ' ');
    std::string access = p.writable ? (p.readable ? "read-write" : "write-only") : p.readable ? "read-only" : "none";
    access.resize(12, ' ');
    // The five blanks are as wide as the word saved, so the reasons in parentheses line up whether
    // or not a property is saved.
    std::string line = name + type + access + (p.saved ? "saved" : "     ");
    if (*p.why) line += std::string("  (") + p.why + ")";
    out += line + "\n";
  }
}

void cmdrect(hostsession &s, words &w, std::string &out) {
  HCTL h = findctl(s, w.word("control name"));
  w.end();
  RECT r = ctlrect(h);
  // The window's edges are turned into width and height, the same four numbers in the same order
  // as add takes them.
  out += std::string(host_ctl_name(h)) + ".rect = " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + "\n";
}

void cmdlist(hostsession &s, words &w, std::string &out) {
  HFORM f = currentform(s);
  w.end();
  std::string line = std::string(host_form_name(f)) + ":";
  for (INT i = 0, n = host_form_ctlcount(f); i < n; ++i) line += std::string(" ") + host_ctl_name(host_form_ctl(f, i));
  out += line + "\n";
}

void cmdmode(hostsession &s, words &w, std::string &out) {
  hostclient &c = current(s);
  // Alone, the command only reads the mode; with a word, hostsetmode checks it and makes the
  // switch.
  if (w.atend()) {
    out += std::string("mode = ") + modename(host_client_mode(c.client)) + "\n";
    return;
  }
  std::string m = w.word("mode");
  w.end();
  std::string why;
  check(hostsetmode(c, m, why), why);
}

void cmdpump(hostsession &, words &w, std::string &) {
  w.end();
  host_pump();
}

void cmdsave(hostsession &s, words &w, std::string &) {
  HFORM f = currentform(s);
  std::string path = w.word("file name");
  w.end();
  if (!host_form_save(f, path.c_str())) throw bad{hosterror("cannot save " + path)};
}

void cmdshot(hostsession &s, words &w, std::string &) {
  HFORM f = currentform(s);
  std::string path = w.word("file name");
  w.end();
  // A screenshot shows what a person would see: everything painted.
  host_pump();
  if (!host_form_savepng(f, path.c_str())) throw bad{hosterror("cannot write " + path)};
}

void cmdpixel(hostsession &s, words &w, std::string &out) {
  HFORM f = currentform(s);
  INT x = w.number("x"), y = w.number("y");
  w.end();
  DWORD p = host_form_pixel(f, x, y);
  // Tested before the mask below, which would turn this answer into #FFFFFF, a white pixel.
  // Otherwise only the low 24 bits are shown, as six hexadecimal digits.
  if (p == 0xFFFFFFFFu) throw bad{"the point " + std::to_string(x) + " " + std::to_string(y) + " is outside the form"};
  char b[16];
  std::snprintf(b, sizeof b, "#%06X", static_cast<unsigned>(p & 0xFFFFFF));
  out += "pixel " + std::to_string(x) + " " + std::to_string(y) + " = " + b + "\n";
}

void cmdexpres(hostsession &s, words &w, std::string &out) {
  std::string t = w.text("text");
  // The result is a float, so fmtfloat gives the shortest digits for that type; widened to double,
  // the same value could show many more.
  out += "EXPRES " + quote(t) + " = " + fmtfloat(exports(s).expres(t.c_str())) + "\n";
}

void cmdchkexpr(hostsession &s, words &w, std::string &out) {
  std::string t = w.text("text");
  out += "CHKEXPR " + quote(t) + " = " + std::to_string(exports(s).chkexpr(t.c_str())) + "\n";
}

void cmdmatstrlen(hostsession &s, words &w, std::string &out) {
  std::string t = w.text("text");
  out += "MATSTRLEN " + quote(t) + " = " + std::to_string(exports(s).matstrlen(t.c_str())) + "\n";
}

void cmdecho(hostsession &, words &w, std::string &out) {
  w.skipblanks();
  // text throws when nothing is left, so a bare echo is caught first and prints an empty line.
  out += (w.atend() ? std::string() : w.text("text")) + "\n";
}

void cmdcounts(hostsession &, words &w, std::string &out) {
  w.end();
  out += "counts windows=" + std::to_string(host_count(HOSTCOUNT_WINDOWS)) +
         " dcs=" + std::to_string(host_count(HOSTCOUNT_DCS)) +
         " bitmaps=" + std::to_string(host_count(HOSTCOUNT_BITMAPS)) +
         " strings=" + std::to_string(host_count(HOSTCOUNT_STRINGS)) +
         " controls=" + std::to_string(host_count(HOSTCOUNT_CONTROLS)) + "\n";
}

void cmdquit(hostsession &s, words &w, std::string &) {
  w.end();
  // Only sets the flag. The clients go on running until hoststop is called, so whoever feeds lines
  // to hostexec must look at done.
  s.done = true;
}

// Declared ahead because the table below names it and its body in turn walks the table.
void cmdhelp(hostsession &, words &, std::string &);

// Reads print one line; the rest print nothing. Kept in the order help shows.
struct cmd {
  // Compared with what namekey makes of the typed word, so it must be spelt here just as namekey
  // would give it.
  const char *name;
  const char *args;
  const char *what;
  cmdfn fn;
  const char *more = nullptr;  // what help CMD adds to the command's line
};
// The entry with a null name ends the table. cmdhelp, hostexec and hostcmdnames all walk until
// they meet it, so new commands go before it.
const cmd cmds[] = {
    {"client", "design|run", "make that client current", cmdclient,
     "Only a session started with --both has two clients; each has its own forms."},
    {"form", "NAME [W H]", "make form NAME current, making it W x H (320 x 240) if new", cmdform,
     "A form name is a letter, then letters, digits or _. Without W H an existing\nform of that name becomes current."},
    {"open", "FILE", "read a form file; it becomes the current form", cmdopen,
     "The form file's controls are created with their stored properties; see\ndocs/platform.md for the format."},
    {"close", "", "destroy the current form; the one opened last becomes current", cmdclose},
    {"save", "FILE", "write the current form to a form file", cmdsave,
     "The file is written beside FILE and renamed over it, so a failed save\nleaves the old file whole."},
    {"add", "NAME [X Y [W H]]", "put a new Calvix control on the form", cmdadd,
     "X Y default to 0 0, W H to 28 28. The control is a Calvix instance."},
    {"remove", "NAME", "destroy a control", cmdremove},
    {"move", "NAME X Y", "move a control (as the user drags it)", cmdmove},
    {"size", "NAME W H", "size a control (as the user drags its edge)", cmdsize},
    {"set", "NAME PROP VALUE", "set a property; VALUE is the rest of the line", cmdset,
     "VALUE is the rest of the line, or one quoted word (\"a b\", with \\\" \\\\ \\n \\r \\t \\xHH).\nA read-only property (see props) is refused with the reason."},
    {"get", "NAME PROP", "read a property: NAME.PROP = VALUE", cmdget,
     "Texts are shown quoted, reals in their shortest form. Reading an output\nevaluates StrInput afresh."},
    {"props", "NAME", "list a control's properties, their types and access, one a line", cmdprops,
     "Each line: NAME.PROP, its type (text, integer, boolean, real) and whether it\ncan be read and written; saved ones go into form files."},
    {"rect", "NAME", "read a control's place: NAME.rect = X Y W H", cmdrect},
    {"list", "", "read the form's controls: FORM: NAME ...", cmdlist},
    {"mode", "[design|run|break]", "switch the client's mode; alone, read it: mode = MODE", cmdmode,
     "The design environment goes from design to run, from run to break or design,\nfrom break to run or design; a compiled program stays in run."},
    {"pump", "", "let the message pump paint what is invalid", cmdpump},
    {"shot", "FILE", "paint, then write the current form as a PNG file", cmdshot,
     "Everything invalid is painted first, so the picture is what a person sees."},
    {"pixel", "X Y", "read a pixel of the form: pixel X Y = #RRGGBB", cmdpixel},
    {"expres", "TEXT", "call the exported EXPRES: EXPRES \"TEXT\" = VALUE", cmdexpres,
     "TEXT is the rest of the line, or one quoted word."},
    {"chkexpr", "TEXT", "call the exported CHKEXPR: CHKEXPR \"TEXT\" = -1|0", cmdchkexpr},
    {"matstrlen", "TEXT", "call the exported MATSTRLEN: MATSTRLEN \"TEXT\" = N", cmdmatstrlen},
    {"counts", "", "read the platform's live objects: counts windows=N ...", cmdcounts},
    {"echo", "TEXT", "print TEXT", cmdecho},
    {"help", "[CMD]", "list the commands, or explain one", cmdhelp},
    {"quit", "", "end the session", cmdquit},
    {nullptr, nullptr, nullptr, nullptr},
};

std::string helpline(const cmd &c) {
  std::string head = std::string(c.name) + " " + c.args;
  // The descriptions begin at column 26 counted from 0. A head of 26 characters or more pushes its
  // own description right and keeps one blank.
  head.resize(std::max<size_t>(head.size() + 1, 26), ' ');
  return head + c.what + "\n";
}

void cmdhelp(hostsession &, words &w, std::string &out) {
  if (w.atend()) {
    for (const cmd *c = cmds; c->name; ++c) out += helpline(*c);
    return;
  }
  std::string name = standin::namekey(w.word("command"));
  w.end();
  for (const cmd *c = cmds; c->name; ++c)
    if (name == c->name) {
      out += helpline(*c);
      if (c->more) out += std::string(c->more) + "\n";
      return;
    }
  throw bad{"no command \"" + name + "\" (help lists them)"};
}

}  // namespace

// The operations, each a refusal or the platform's call.

bool hostsetprop(HCTL h, const std::string &prop, const std::string &value, std::string &error) {
  // A read-only property is refused here with the reason from its description. A name that
  // findprop does not know goes on to host_prop_set, whose failure then supplies the reason.
  hostprop pi;
  if (findprop(h, prop, pi) && !pi.writable)
    return error = std::string(host_ctl_name(h)) + "." + pi.name + " is read-only: " + pi.why, false;
  if (!host_prop_set(h, prop.c_str(), value.c_str())) return error = hosterror("cannot set " + prop), false;
  return true;
}

// The platform's call sets place and size together, so the present size is read first and passed
// back. A window from 10 to 38 across keeps its width of 28.
bool hostmovectl(HCTL h, INT x, INT y, std::string &error) {
  RECT r{};
  if (!host_window_rect(host_ctl_hwnd(h), &r, nullptr)) return error = hosterror("cannot read the window's place"), false;
  if (!host_ctl_move(h, x, y, static_cast<INT>(r.right - r.left), static_cast<INT>(r.bottom - r.top)))
    return error = hosterror("cannot move the control"), false;
  return true;
}

bool hostsizectl(HCTL h, INT cx, INT cy, std::string &error) {
  // Zero is allowed for a control, whereas hostnewform demands a positive size for a form.
  if (cx < 0 || cy < 0) return error = "a size cannot be negative", false;
  RECT r{};
  if (!host_window_rect(host_ctl_hwnd(h), &r, nullptr)) return error = hosterror("cannot read the window's place"), false;
  if (!host_ctl_move(h, r.left, r.top, cx, cy)) return error = hosterror("cannot size the control"), false;
  return true;
}

bool hostsetmode(hostclient &c, const std::string &mode, std::string &error) {
  std::string m = standin::namekey(mode);
  // 0 stands for a word that is no mode, which relies on none of the three MODE values being 0.
  USHORT to = m == "design" ? MODE_DESIGN : m == "run" ? MODE_RUN : m == "break" ? MODE_BREAK : 0;
  if (!to) return error = "the mode is design, run or break, not \"" + m + "\"", false;
  if (!host_client_setmode(c.client, to)) return error = hosterror("cannot switch the " + c.name + " client to " + m), false;
  return true;
}

HFORM hostnewform(hostclient &c, const std::string &name, INT cx, INT cy, std::string &error) {
  if (cx <= 0 || cy <= 0) return error = "a form needs a positive width and height", 0;
  HFORM f = host_form_new(c.client, name.c_str(), cx, cy);
  if (!f) return error = hosterror("cannot make form " + name), 0;
  // Added at the end, which keeps forms in the order they were opened; hostcloseform depends on
  // that. c.form is left alone here and in hostopenform, and the caller decides whether the new
  // form becomes current.
  c.forms.push_back(f);
  return f;
}

HFORM hostopenform(hostclient &c, const std::string &path, std::string &error) {
  HFORM f = host_form_load(c.client, path.c_str());
  if (!f) return error = hosterror("cannot open " + path), 0;
  c.forms.push_back(f);
  return f;
}

void hostcloseform(hostclient &c, HFORM f) {
  host_form_destroy(f);
  // Compares handle values only, so it may run after the form itself has been destroyed.
  std::erase(c.forms, f);
  // Closing a form that is not current changes nothing else. With A, B and C opened in that order
  // and A current, closing A makes C current, not B.
  if (c.form == f) c.form = c.forms.empty() ? 0 : c.forms.back();
}

HFORM hostfindform(const hostclient &c, const std::string &name) {
  for (HFORM f : c.forms)
    if (standin::sameword(host_form_name(f), name)) return f;
  return 0;
}

// Starts the design client before the run client, whichever are asked for, and gives each its own
// loaded library and first form. The exports are looked up once the clients stand. On failure
// everything started so far is ended, leaving the session without clients.
bool hoststart(hostsession &s, const std::string &libpath, bool design, bool run, const std::string &formfile,
               std::string &error) {
  auto fail = [&](const std::string &what) {
    // The reason is taken before hoststop, whose platform calls could replace it.
    error = hosterror(what);
    hoststop(s);
    return false;
  };
  for (int k = 0; k < 2; ++k) {
    if (!(k == 0 ? design : run)) continue;
    hostclient c;
    c.name = k == 0 ? "design" : "run";
    c.client = host_client_new(k == 0 ? 0 : 1);
    if (!c.client) return fail("cannot start the " + c.name + " client");
    // Stored before the library and form are loaded, so that a failure in either lets hoststop
    // find this client and end it. The reference below is taken after the push and used only
    // within this round, because the next push may move the elements.
    s.clients.push_back(c);
    hostclient &cc = s.clients.back();
    cc.lib = host_client_loadctl(cc.client, libpath.c_str());
    if (!cc.lib) return fail("cannot load " + libpath + " for the " + cc.name + " client");
    // With both clients and a form file, each client loads the file for itself and holds its own
    // form.
    cc.form = formfile.empty() ? host_form_new(cc.client, "Form1", defformcx, defformcy)
                               : host_form_load(cc.client, formfile.c_str());
    if (!cc.form) return fail(formfile.empty() ? "cannot make a form" : "cannot open " + formfile);
    cc.forms.push_back(cc.form);
  }
  if (s.clients.empty()) return fail("no client asked for");
  // Both clients load the same path, and the exports are taken from the first one's instance,
  // whichever client is current later.
  HINSTANCE lib = s.clients.front().lib;
  s.expres = reinterpret_cast<float (*)(const char *)>(GetProcAddress16(lib, "EXPRES"));
  s.chkexpr = reinterpret_cast<short (*)(const char *)>(GetProcAddress16(lib, "CHKEXPR"));
  s.matstrlen = reinterpret_cast<unsigned short (*)(const char *)>(GetProcAddress16(lib, "MATSTRLEN"));
  if (!s.expres || !s.chkexpr || !s.matstrlen) return fail(libpath + " does not export EXPRES, CHKEXPR and MATSTRLEN");
  s.current = 0;
  return true;
}

bool hostexec(hostsession &s, const std::string &line, std::string &out, std::string &error) {
  // Names, values and paths go to the platform as C strings, which would end at a zero byte and
  // act on a shortened argument.
  if (line.find('\0') != std::string::npos) {
    error = "a command line cannot hold the byte 0";
    return false;
  }
  words w{line};
  // The line may still carry the carriage return of a CR LF ending; left on, it would become part
  // of the last word. Only one is removed.
  if (!w.rest.empty() && w.rest.back() == '\r') w.rest.remove_suffix(1);
  // Blank lines and comments succeed and print nothing. The # must be the first character after
  // any blanks; further on it is ordinary text.
  if (w.atend() || w.rest.front() == '#') return true;
  try {
    std::string name = standin::namekey(w.word("command"));
    for (const cmd *c = cmds; c->name; ++c)
      if (name == c->name) {
        // Output is gathered apart and added only when the command returns, so one that throws
        // halfway, as props can, leaves nothing in out.
        std::string said;
        c->fn(s, w, said);
        out += said;
        return true;
      }
    throw bad{"unknown command \"" + name + "\" (help lists them)"};
  } catch (const bad &b) {
    // One line, whatever a reason passed on from the platform holds.
    error = b.why;
    for (char &c : error)
      if (c == '\n' || c == '\r') c = ' ';
    return false;
  }
}

std::vector<std::string> hostcmdnames(std::string_view prefix) {
  std::vector<std::string> v;
  // The prefix is compared exactly as given, without namekey. An empty one matches all commands,
  // and the result is sorted by name rather than in help's order.
  for (const cmd *c = cmds; c->name; ++c)
    if (std::string_view(c->name).starts_with(prefix)) v.emplace_back(c->name);
  std::sort(v.begin(), v.end());
  return v;
}

// Also serves a session that only partly started, and calling it again does nothing more, since no
// clients are left. Forms are not closed one by one; their handles are dropped along with the
// client records.
void hoststop(hostsession &s) {
  // Last started first, as a host shuts its programs down.
  for (size_t i = s.clients.size(); i-- > 0;) host_client_end(s.clients[i].client);
  s.clients.clear();
  s.current = 0;
  // The pointers lead into a library loaded for a client that has now ended. Null makes exports
  // refuse the call instead of jumping there.
  s.expres = nullptr;
  s.chkexpr = nullptr;
  s.matstrlen = nullptr;
}
