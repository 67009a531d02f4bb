// calvix: evaluate formulas, one result line per formula.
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

#include "calvixedit.h"
#include "calvixflt.h"
#include "calvixfmt.h"
#include "calvix.h"
#include "calvixver.h"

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
  "with line editing and history (~/.calvix_history, or $CALVIX_HISTORY;\n" \
  "set it empty for none); Ctrl-D quits.\n"
#define QUITKEY "Ctrl-D quits"
#endif

static const char usage[] =
    "usage: calvix [--float | --check] [--] [EXPR ...]\n"
    "\n"
    "Evaluates each EXPR in order in one process, so variables persist from\n"
    "one to the next. Without EXPR, reads standard input: each line (without\n"
    LINEEND
    INTERACT
    "\n"
    "Prints one line per expression:\n"
    "  an integer in plain decimal               -7\n"
    "  a double, shortest exact form             2.0  0.1  1e+20  -0.0  inf  nan\n"
    "  a failure, with the error's number        error 5: syntax error at column 3\n"
    "The column is where the token at which the evaluation stopped begins.\n"
    "\n"
    "Exit status: 0 when every expression succeeded, 1 when any failed,\n"
    "2 for a usage error. Arguments that begin with -- and a letter are options;\n"
    "put -- before an expression that begins so.\n"
    "\n"
    "Options:\n"
    "  --float   print what the library's EXPRES returns: the value as the\n"
    "            nearest float, 0.0 for a failure (whose error then goes to\n"
    "            standard error)\n"
    "  --check   print what CHKEXPR returns: -1 valid, 0 invalid\n"
    "  --version print the version\n"
    "  --help    show this text\n";

// What each result line shows: the engine's value, or the library's view.
enum outmode { OUT_VALUE, OUT_FLOAT, OUT_CHECK };
static outmode mode = OUT_VALUE;

// Evaluate one text and print its line; false when it failed. The column
// of a failure is where the token that stopped it begins, counted from 1.
static bool evalone(const char *text) {
  calvix_result r;
  calvix_eval(nullptr, text, &r);
  val_t val;
  val.t = r.type == CALVIX_INT ? 'i' : r.type == CALVIX_DOUBLE ? 'd' : 0;
  if (r.type == CALVIX_DOUBLE) val.v.dval = r.dval;
  else val.v.ival = r.type == CALVIX_INT ? r.ival : r.error;
  int col = val.t == 0 ? static_cast<int>(r.offset) + 1 : 0;
  std::string line;
  if (mode == OUT_VALUE) {
    line = fmtval(val, col);
  } else {
    // The library says only 0.0 or 0 for a failure; the reason goes to
    // standard error so that standard output stays the library's answer.
    line = mode == OUT_FLOAT ? fmtfloat(valfloat(val)) : std::to_string(valcheck(val));
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  if (mode != OUT_VALUE && val.t == 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "calvix: %s\n", fmtval(val, col).c_str());
  }
  return val.t != 0;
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

// The calculator at a terminal: one expression per line; blank lines are
// skipped rather than reported as syntax errors.
static int interactive() {
  std::printf("calvix %s: one expression per line; " QUITKEY ".\n", CALVIX_VERSION);
  std::fflush(stdout);
  editopen("calvix", histfile());
  std::string line;
  while (editread("calvix> ", line)) {
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    editkeep(line);
    evalone(line.c_str());
    std::fflush(stdout);
  }
  editclose();
  std::fflush(stdout);
  return 0;
}

int main(int argc, char **argv) {
  int first = 1;
  for (; first < argc; first++) {
    const char *a = argv[first];
    if (std::strcmp(a, "--") == 0) {
      first++;
      break;
    }
    if (!isoption(a)) break;
    if (std::strcmp(a, "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (std::strcmp(a, "--version") == 0) {
      std::printf("calvix %s\n", CALVIX_VERSION);
      return 0;
    }
    outmode m = std::strcmp(a, "--float") == 0 ? OUT_FLOAT : std::strcmp(a, "--check") == 0 ? OUT_CHECK : OUT_VALUE;
    if (m != OUT_VALUE) {
      if (mode != OUT_VALUE && mode != m) {
        std::fputs("calvix: --float and --check exclude each other\n", stderr);
        return 2;
      }
      mode = m;
      continue;
    }
    std::fprintf(stderr, "calvix: unknown option %s (try --help)\n", a);
    return 2;
  }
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
    while ((c = std::getchar()) != EOF) {
      any = true;
      if (c == '\n') {
#ifdef _WIN32
        if (!line.empty() && line.back() == '\r') line.pop_back();
#endif
        ok &= evalone(line.c_str());
        line.clear();
        any = false;
      } else {
        line += static_cast<char>(c);
      }
    }
    if (any) ok &= evalone(line.c_str());
  }
  std::fflush(stdout);
  return ok ? 0 : 1;
}
