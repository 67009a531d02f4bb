// SPDX-License-Identifier: MIT
// calvix: evaluate formulas, one result line per formula.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

#include "calvixcmd.h"
#include "calvixedit.h"
#include "calvixfmt.h"
#include "calvix.h"
#include "calvixnum.h"
#include "calvixver.h"
#include "exprtst.h"  // valfloat, valcheck: what EXPRES and CHKEXPR answer for a value

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define LINEEND                                                              \
  "its line end, LF or CR LF; any other carriage return stays part of it)\n" \
  "is one expression.\n"
#define INTERACT                                                   \
  "When standard input is a console, that is an interactive calculator;\n" \
  "Ctrl-Z and Enter quits.\n"
#define QUITKEY "Ctrl-Z and Enter quits"
#else
#define LINEEND "its line feed; a carriage return stays part of it) is one expression.\n"
#define INTERACT                                                          \
  "When standard input is a terminal, that is an interactive calculator\n"       \
  "with line editing, Tab completion and history (~/.calvix_history, or\n" \
  "$CALVIX_HISTORY; set it empty for none); :help lists its commands,\n"   \
  "Ctrl-D quits.\n"
#define QUITKEY "Ctrl-D quits"
#endif

static const char usage[] =
    "usage: calvix [--float | --check] [--strict] [--] [EXPR ...]\n"
    "\n"
    "Evaluates each EXPR in order in one process, so variables persist from\n"
    "one to the next. Without EXPR, reads standard input: each line (without\n"
    LINEEND
    INTERACT
    "\n"
    "Prints one line per expression:\n"
    "  an integer in plain decimal               -7\n"
    "  a double, shortest exact form             2.0  0.1  200000.0  1e+20  -0.0  inf  nan\n"
    "  a failure, with the error's number        error 5: syntax error at column 3\n"
    "The column is where the token at which the evaluation stopped begins.\n"
    "A line of standard input holding a zero byte is not evaluated:\n"
    "  error: the line holds a zero byte at column C\n"
    "\n"
    "Exit status: 0 when every expression succeeded, 1 when any failed or\n"
    "the output could not be written, 2 for a usage error. Arguments that\n"
    "begin with -- and a letter are options; put -- before an expression\n"
    "that begins so.\n"
    "\n"
    "Options:\n"
    "  --float   print what the library's EXPRES returns: the value as the\n"
    "            nearest float, 0.0 for a failure (whose error then goes to\n"
    "            standard error)\n"
    "  --check   print what CHKEXPR returns: -1 valid, 0 invalid\n"
    "  --strict  reading a name that was never assigned is error 16,\n"
    "            unknown variable, and makes no name\n"
    "  --version print the version\n"
    "  --help    show this text\n";

static const char prompt[] = "calvix> ";

// What each result line shows: the engine's value, or the library's view.
enum outmode { OUT_VALUE, OUT_FLOAT, OUT_CHECK };
static outmode mode = OUT_VALUE;

// The engine: the process-wide one, or with --strict one of the tool's own
// that has strict names, the same in every other way.
static calvix_engine *eng = nullptr;

// Standard output that cannot take what is written (a full disk, a closed
// descriptor) ends the run: a script must not take a missing result for
// success.
[[noreturn]] static void outfailed(int err) {
  std::fprintf(stderr, "calvix: cannot write the output: %s\n", std::strerror(err ? err : EIO));
  std::exit(1);
}

static void put(const std::string &s) {
  errno = 0;
  if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size() || std::ferror(stdout)) outfailed(errno);
}

static void flushout() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) outfailed(errno);
}

struct result {
  val_t val;
  int col;  // of a failure: where the token that stopped it begins, from 1; 0 for a value
};

// Evaluate one text on the process-wide engine; this is where a failure's
// column is worked out.
static result evaltext(const char *text) {
  calvix_result r;
  calvix_eval(eng, text, &r);
  result out{};
  out.val.t = r.type == CALVIX_INT ? 'i' : r.type == CALVIX_DOUBLE ? 'd' : 0;
  if (r.type == CALVIX_DOUBLE) out.val.v.dval = r.dval;
  else out.val.v.ival = r.type == CALVIX_INT ? r.ival : r.error;
  out.col = out.val.t == 0 ? static_cast<int>(r.offset) + 1 : 0;
  return out;
}

// Print a result's line as the mode wants it: true when it is a value.
// failure is the failure's own line; the library views say only 0.0 or 0
// for one, and the reason goes to standard error so that standard output
// stays the library's answer.
static bool show(val_t val, const std::string &failure) {
  std::string line;
  if (mode == OUT_VALUE) line = val.t ? fmtval(val, 0) : failure;
  else line = mode == OUT_FLOAT ? fmtfloat(valfloat(val)) : std::to_string(valcheck(val));
  put(line + '\n');
  if (mode != OUT_VALUE && val.t == 0) {
    flushout();
    std::fprintf(stderr, "calvix: %s\n", failure.c_str());
  }
  return val.t != 0;
}

// Evaluate one text and print its line; false when it failed.
static bool evalone(const char *text) {
  result r = evaltext(text);
  return show(r.val, fmtval(r.val, r.col));
}

// A line of standard input with a zero byte: the engine would read only
// up to it, which is not the line that was written.
static bool zeroline(const std::string &line) {
  val_t none{};
  return show(none, "error: the line holds a zero byte at column " + std::to_string(line.find('\0') + 1));
}

static bool isoption(const char *a) {
  return a[0] == '-' && a[1] == '-' && ((a[2] >= 'a' && a[2] <= 'z') || (a[2] >= 'A' && a[2] <= 'Z'));
}

// The history file: $CALVIX_HISTORY (empty for none), else ~/.calvix_history.
static std::string histfile() {
  if (const char *h = std::getenv("CALVIX_HISTORY")) return h;
  if (const char *home = std::getenv("HOME"); home && *home) return std::string(home) + "/.calvix_history";
  return "";
}

// A caret under the column a failure names, below the line as typed after
// the prompt. The terminal shows a character, not a byte, per column.
static std::string caret(const std::string &line, int col) {
  size_t width = sizeof prompt - 1;
  for (size_t i = 0; i + 1 < static_cast<size_t>(col) && i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) width += line[i] == '\t' ? 2 : 1;
  return std::string(width, ' ') + "^\n";
}

// The calculator at a terminal: one expression per line; blank lines are
// skipped rather than reported as syntax errors; lines starting with ':'
// are the calculator's own commands.
static int interactive() {
  put(std::string("calvix ") + CALVIX_VERSION + ": one expression per line; :help explains; " QUITKEY ".\n");
  flushout();
  editopen("calvix", histfile(), calcnames);
  std::string line;
  while (editread(prompt, line)) {
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    editkeep(line);
    if (iscalccmd(line)) {
      std::string out;
      bool quit = false;
      calccmd(line, out, quit);
      put(out);
      flushout();
      if (quit) break;
      continue;
    }
    result r = evaltext(line.c_str());
    if (r.val.t == 0) put(caret(line, r.col));
    show(r.val, fmtval(r.val, r.col));
    flushout();
  }
  editclose();
  flushout();
  return 0;
}

// The options: getopt_long over the arguments up to the first that is no
// option by the rule above, so that an expression such as -2^2 or --3 is
// never taken for one.
static int options(int argc, char **argv) {
  int n = 1;
  while (n < argc && isoption(argv[n])) ++n;
  if (n < argc && std::strcmp(argv[n], "--") == 0) ++n;
  static const option longopts[] = {
      {"float", no_argument, nullptr, 'f'},
      {"check", no_argument, nullptr, 'c'},
      {"strict", no_argument, nullptr, 's'},
      {"version", no_argument, nullptr, 'V'},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  optind = 1;
  for (int c; (c = getopt_long(n, argv, "+", longopts, nullptr)) != -1;) {
    switch (c) {
      case 'h':
        put(usage);
        flushout();
        std::exit(0);
      case 'V':
        put(std::string("calvix ") + CALVIX_VERSION + "\n");
        flushout();
        std::exit(0);
      case 's':
        if (!eng) {
          calvix_config c = CALVIX_CONFIG_INIT;
          c.strict = 1;
          if (calvix_create(&c, &eng) != 0) {
            std::fputs("calvix: no memory for an engine\n", stderr);
            std::exit(1);
          }
          calcuse(eng);
        }
        break;
      case 'f':
      case 'c': {
        outmode m = c == 'f' ? OUT_FLOAT : OUT_CHECK;
        if (mode != OUT_VALUE && mode != m) {
          std::fputs("calvix: --float and --check exclude each other\n", stderr);
          std::exit(2);
        }
        mode = m;
        break;
      }
      default: {
        const char *a = argv[optind - 1];
        if (std::strchr(a, '='))
          std::fprintf(stderr, "calvix: option %.*s takes no value\n", static_cast<int>(std::strchr(a, '=') - a), a);
        else
          std::fprintf(stderr, "calvix: unknown option %s (try --help)\n", a);
        std::exit(2);
      }
    }
  }
  return optind;
}

int main(int argc, char **argv) {
  int first = options(argc, argv);
  if (first == argc && isatty(0)) return interactive();
  bool ok = true;
  if (first < argc) {
    for (int i = first; i < argc; i++) ok &= evalone(argv[i]);
  } else {
#ifdef _WIN32
    // Text mode would end the input at a Ctrl-Z byte and drop the rest
    // unseen; read bytes, and take CR LF (console, echo, Windows files) as
    // one line end.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::string line;
    int c;
    bool any = false;
    auto one = [&] { ok &= line.find('\0') == std::string::npos ? evalone(line.c_str()) : zeroline(line); };
    while ((c = std::getchar()) != EOF) {
      any = true;
      if (c == '\n') {
#ifdef _WIN32
        if (!line.empty() && line.back() == '\r') line.pop_back();
#endif
        one();
        line.clear();
        any = false;
      } else {
        line += static_cast<char>(c);
      }
    }
    if (std::ferror(stdin)) {
      int err = errno;
      flushout();
      std::fprintf(stderr, "calvix: cannot read standard input: %s\n", std::strerror(err ? err : EIO));
      return 1;
    }
    if (any) one();
  }
  flushout();
  return ok ? 0 : 1;
}
