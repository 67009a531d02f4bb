// SPDX-License-Identifier: MIT
#include "calvixcmd.h"

#include <algorithm>

#include "calvix.h"
#include "calvixfmt.h"
#include "exprfunc.h"

namespace {

// What :help says of each built-in function. The names come from the
// engine's own tables; this only adds the words.
struct funchelp {
  const char *name, *use, *what;
};
const funchelp funcs[] = {
    {"int", "int(x)", "x as an integer, truncated toward zero"},
    {"fix", "fix(x)", "the same as int"},
    {"double", "double(x)", "x as a double"},
    {"sin", "sin(x)", "sine, x in radians"},
    {"cos", "cos(x)", "cosine, x in radians"},
    {"tan", "tan(x)", "tangent, x in radians"},
    {"ctg", "ctg(x)", "cotangent, 1/tan(x)"},
    {"ln", "ln(x)", "natural logarithm"},
    {"lg", "lg(x)", "base-10 logarithm"},
    {"log10", "log10(x)", "the same as lg"},
    {"asin", "asin(x)", "inverse sine, in radians"},
    {"acos", "acos(x)", "inverse cosine, in radians"},
    {"atg", "atg(x)", "inverse tangent, in radians"},
    {"atn", "atn(x)", "the same as atg"},
    {"sqrt", "sqrt(x)", "square root (0.0 for x < 0)"},
    {"exp", "exp(x)", "e to the power x"},
    {"abs", "abs(x)", "absolute value, of the type of x"},
    {"sqrt3", "sqrt3(x)", "cube root (0.0 for x <= 0)"},
    {"rand", "rand(x)", "a pseudo-random double from 0 to x"},
    {"rnd", "rnd(x)", "the same as rand"},
    {"ucase", "ucase(s)", "the variable named s in upper case: ucase(ab) is AB"},
    {"lcase", "lcase(s)", "the variable named s in lower case: lcase(AB) is ab"},
    {"len", "len(s)", "the number of characters of s, an integer: len(abc) is 3"},
    {"cat", "cat(s, t)", "the variable named s followed by t: cat(x, 1) is x1"},
    {"ltrim", "ltrim(s, n)", "the variable named by the last n characters of s"},
    {"rtrim", "rtrim(s, n)", "the variable named by the first n characters of s"},
    {"string", "string(s, n)", "the variable named by n copies of the first character of s"},
    {nullptr, nullptr, nullptr},
};

// Every function name of the engine, in table order.
std::vector<const char *> funcnames() {
  std::vector<const char *> v;
  for (const func_t *f = ftab; f->name; ++f) v.push_back(f->name);
  for (const strfunc_t *f = strftab; f->name; ++f) v.push_back(f->name);
  for (const strIfunc_t *f = strIftab; f->name; ++f) v.push_back(f->name);
  for (const str2func_t *f = str2ftab; f->name; ++f) v.push_back(f->name);
  for (const str2Ifunc_t *f = str2Iftab; f->name; ++f) v.push_back(f->name);
  return v;
}

void help(std::string &out) {
  out +=
      "Type an expression to evaluate it; variables last until you quit.\n"
      "Operators, loosest first: , (sequence)  name = value  + -  * / %  ^ (left to right)\n"
      "  then prefix + -, then ( ) and calls. Integers are 32-bit; a literal above\n"
      "  180 and any number with . or e is a double.\n"
      "Functions:\n";
  for (const char *name : funcnames()) {
    const funchelp *h = funcs;
    while (h->name && std::string_view(h->name) != name) ++h;
    std::string use = h->name ? h->use : name;
    use.resize(std::max<size_t>(use.size() + 2, 16), ' ');
    out += "  " + use + (h->name ? h->what : "(no description)") + "\n";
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
  if (calvix_slot(nullptr, i, buf, sizeof buf, &r) != 0) return false;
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

bool iscalccmd(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  return i != std::string_view::npos && line[i] == ':';
}

bool calccmd(std::string_view line, std::string &out, bool &quit) {
  size_t b = line.find_first_not_of(" \t"), e = line.find_last_not_of(" \t");
  std::string_view cmd = b == std::string_view::npos ? line : line.substr(b, e - b + 1);
  if (cmd == ":help" || cmd == ":h" || cmd == ":?") {
    help(out);
  } else if (cmd == ":vars" || cmd == ":v") {
    vars(out);
  } else if (cmd == ":reset") {
    calvix_reset(nullptr);
  } else if (cmd == ":quit" || cmd == ":q") {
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
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}
