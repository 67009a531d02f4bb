// SPDX-License-Identifier: MIT
#include "calvixcmd.h"

#include <algorithm>

#include "calvix.h"
#include "calvixfmt.h"
#include "exprfunc.h"

namespace {

// Not owned: nothing here frees it, so an engine given to calcuse must outlive the commands and
// completions that use it.
calvix_engine *eng = nullptr;

// Every built-in function's name, in the table's order.
std::vector<const char *> funcnames() {
  std::vector<const char *> v;
  // The table ends at the entry whose name is null; the pointers are the table's own, not copies.
  for (const func_t *f = functab; f->name; ++f) v.push_back(f->name);
  return v;
}

void help(std::string &out) {
  out +=
      "Type an expression to evaluate it; variables last until you quit.\n"
      "Operators, loosest first: , (sequence)  name = value  + -  * / %  ^ (left to right)\n"
      "  then prefix + -, then ( ) and calls. Integers are 32-bit; a literal above\n"
      "  180 and any number with . or e is a double.\n"
      "Functions:\n";
  for (const func_t *f = functab; f->name; ++f) {
    std::string use = f->use;
    // Pads to a help column at 16 but keeps at least two blanks: a use of 10 characters becomes 16
    // wide, one of 15 becomes 17.
    use.resize(std::max<size_t>(use.size() + 2, 16), ' ');
    out += "  " + use + f->help + "\n";
  }
  out +=
      "Commands:\n"
      "  :help           this text\n"
      "  :vars           the variables, their values and types\n"
      "  :reset          the variables and the random draws back as at the start\n"
      "  :quit           end the calculator (or Ctrl-D)\n";
}

// A slot of the process-wide engine: its name and value; false past the end.
bool slot(int i, std::string &name, val_t &val) {
  char buf[CALVIX_NAME_MAX + 1];
  calvix_result r;
  // A nonzero answer ends the loops in vars and calcnames, and leaves name and val untouched.
  if (calvix_slot(eng, i, buf, sizeof buf, &r) != 0) return false;
  name = buf;
  val.t = r.type == CALVIX_INT ? 'i' : 'd';
  if (r.type == CALVIX_INT) val.v.ival = r.ival;
  else val.v.dval = r.dval;
  return true;
}

void vars(std::string &out) {
  std::string name;
  val_t val;
  for (int i = 0; slot(i, name, val); ++i)
    out += name + " = " + fmtval(val, 0) + (val.t == 'i' ? "  (integer)" : "  (double)") + "\n";
}

}  // namespace

void calcuse(calvix_engine *e) { eng = e; }

bool iscalccmd(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  return i != std::string_view::npos && line[i] == ':';
}

bool calccmd(std::string_view line, std::string &out, bool &quit) {
  size_t b = line.find_first_not_of(" \t"), e = line.find_last_not_of(" \t");
  // Drops the blanks at both ends: "  :vars " has b = 2 and e = 6, so 5 characters stay. A blank
  // line keeps its text, since substr would throw at npos, and ends as an unknown command.
  std::string_view cmd = b == std::string_view::npos ? line : line.substr(b, e - b + 1);
  if (cmd == ":help" || cmd == ":h" || cmd == ":?") {
    help(out);
  } else if (cmd == ":vars" || cmd == ":v") {
    vars(out);
  } else if (cmd == ":reset") {
    calvix_reset(eng);
  } else if (cmd == ":quit" || cmd == ":q") {
    // Only ever set, never cleared: the caller must start it as false.
    quit = true;
  } else {
    out += "unknown command " + std::string(cmd) + " (:help lists them)\n";
    return false;
  }
  return true;
}

std::vector<std::string> calcnames(std::string_view prefix) {
  std::vector<std::string> v;
  for (const char *name : funcnames())
    if (std::string_view(name).starts_with(prefix)) v.emplace_back(name);
  std::string name;
  val_t val;
  for (int i = 0; slot(i, name, val); ++i)
    if (name.starts_with(prefix)) v.push_back(name);
  std::sort(v.begin(), v.end());
  // unique drops only neighbours that are equal, so the sort has to come first.
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}
