// SPDX-License-Identifier: MIT
// calvix-host: the stand-in Visual Basic host as a program. It loads the
// Calvix control library as the host does, opens a form (or an empty one),
// and runs commands from a script or standard input (hostcmd.h).
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "calvixedit.h"
#include "calvixver.h"
#include "hostcmd.h"
#ifdef CALVIX_HAVE_STUDIO
#include "http.h"
#endif

namespace {

const char usage[] =
    "usage: calvix-host [--design | --run | --both] [--lib PATH] [--strict]\n"
    "                   [--script FILE | --serve PORT [--token-file FILE]] [FORMFILE]\n"
    "  --design       run as the design environment (the default)\n"
    "  --run          run as a compiled program without the design environment\n"
    "  --both         both at once, sharing the one library; 'client' switches\n"
    "  --lib PATH     the control library (default: libcalvix.so beside calvix-host)\n"
    "  --strict       stop at the first bad command\n"
    "  --script FILE  read the commands from FILE (default: standard input)\n"
    "  --serve PORT   serve Calvix Studio, the design environment as a web page,\n"
    "                 on 127.0.0.1:PORT (0: a free port) until Ctrl-C; the first\n"
    "                 line of standard output is the page's address\n"
    "  --token-file FILE  keep the Studio's token in FILE (made, mode 0600, if\n"
    "                 missing), so a Studio started again takes the page back\n"
    "  --version      print the version\n"
    "  FORMFILE       open this form in each client (default: an empty Form1)\n"
    "Reads print one line each on standard output; a bad command prints\n"
    "FILE:LINE: reason on standard error. The exit status is 0 when every\n"
    "command worked, 1 otherwise, 2 for a bad invocation.\n"
    "At a terminal, lines are edited with libedit and Tab completes commands.\n"
    "The commands: type 'help'.\n";

[[noreturn]] void usageerror(const std::string &why) {
  std::cerr << "calvix-host: " << why << " (try --help)\n";
  std::exit(2);
}

struct options {
  bool design = true, run = false, strict = false;
  std::string lib, script, form;
  int port = -1;  // serving the Studio when not negative
  std::string tokenfile;
};

options parseoptions(int argc, char **argv) {
  enum { OPT_DESIGN = 1, OPT_RUN, OPT_BOTH, OPT_LIB, OPT_STRICT, OPT_SCRIPT, OPT_SERVE, OPT_TOKENFILE, OPT_VERSION, OPT_HELP };
  static const option longopts[] = {
      {"design", no_argument, nullptr, OPT_DESIGN}, {"run", no_argument, nullptr, OPT_RUN},
      {"both", no_argument, nullptr, OPT_BOTH},     {"lib", required_argument, nullptr, OPT_LIB},
      {"strict", no_argument, nullptr, OPT_STRICT}, {"script", required_argument, nullptr, OPT_SCRIPT},
      {"serve", required_argument, nullptr, OPT_SERVE}, {"version", no_argument, nullptr, OPT_VERSION},
      {"token-file", required_argument, nullptr, OPT_TOKENFILE}, {"help", no_argument, nullptr, OPT_HELP},
      {nullptr, 0, nullptr, 0},
  };
  options o;
  const char *clients = nullptr;  // the one of --design, --run, --both given
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":h", longopts, nullptr)) != -1;) {
    const char *given = argv[optind - 1];
    switch (c) {
      case OPT_DESIGN:
      case OPT_RUN:
      case OPT_BOTH: {
        const char *name = c == OPT_DESIGN ? "--design" : c == OPT_RUN ? "--run" : "--both";
        if (clients && std::strcmp(clients, name) != 0)
          usageerror(std::string(clients) + " and " + name + " exclude each other");
        clients = name;
        o.design = c != OPT_RUN;
        o.run = c != OPT_DESIGN;
        break;
      }
      case OPT_LIB: o.lib = optarg; break;
      case OPT_SCRIPT: o.script = optarg; break;
      case OPT_STRICT: o.strict = true; break;
      case OPT_TOKENFILE: o.tokenfile = optarg; break;
      case OPT_SERVE: {
        std::string_view p = optarg;
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), o.port);
        if (ec != std::errc() || end != p.data() + p.size() || o.port < 0 || o.port > 65535)
          usageerror("--serve takes a port from 0 to 65535");
        break;
      }
      case OPT_VERSION:
        std::cout << "calvix-host " CALVIX_VERSION "\n" << std::flush;
        std::exit(std::cout ? 0 : 1);
      case 'h':
      case OPT_HELP:
        std::cout << usage << std::flush;
        std::exit(std::cout ? 0 : 1);
      case ':': usageerror(std::string(given) + " needs a value");
      default:
        if (std::strchr(given, '=') && given[1] == '-')
          usageerror(std::string(given, std::strchr(given, '=')) + " takes no value");
        // Inside a cluster of short options (-xh) argv[optind - 1] is not
        // the one at fault; optopt names it.
        if (optopt > OPT_HELP) usageerror("unknown option -" + std::string(1, static_cast<char>(optopt)));
        usageerror("unknown option " + std::string(given));
    }
  }
  for (int i = optind; i < argc; ++i) {
    if (!o.form.empty()) usageerror("one form file only");
    o.form = argv[i];
  }
  return o;
}

// Opens the script: a file, a pipe or a terminal, never a directory (which
// opens, then reads as nothing).
bool openscript(const std::string &path, std::ifstream &file, std::string &why) {
  struct stat sb;
  if (stat(path.c_str(), &sb) != 0) return why = std::strerror(errno), false;
  if (S_ISDIR(sb.st_mode)) return why = std::strerror(EISDIR), false;
  errno = 0;
  file.open(path, std::ios::binary);
  if (!file) return why = std::strerror(errno ? errno : EIO), false;
  return true;
}

// The library beside the program: bin/calvix-host finds lib/libcalvix.so
// in the build tree, and the installed library by the install's own path
// from bin to lib (lib/x86_64-linux-gnu, say). The loader's search is last:
// it is the platform library's, which knows neither.
std::string defaultlib(const char *argv0) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir;
  if (n > 0) {
    self[n] = 0;
    dir = self;
  } else {
    dir = argv0;
  }
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  for (const char *rel : {"/../lib/libcalvix.so", "/" CALVIX_HOST_LIBDIR "/libcalvix.so", "/libcalvix.so"}) {
    std::string p = dir + rel;
    if (access(p.c_str(), R_OK) == 0) return p;
  }
  return "libcalvix.so";  // the loader's own search
}

}  // namespace

int main(int argc, char **argv) {
  options o = parseoptions(argc, argv);
  if (o.lib.empty()) o.lib = defaultlib(argv[0]);
  if (o.port >= 0 && !o.script.empty()) usageerror("--serve and --script exclude each other");
  if (!o.tokenfile.empty() && o.port < 0) usageerror("--token-file goes with --serve");

  std::ifstream file;
  std::istream *in = &std::cin;
  std::string source = "<stdin>";
  if (!o.script.empty() && o.script != "-") {
    std::string why;
    if (!openscript(o.script, file, why)) {
      std::cerr << "calvix-host: cannot read " << o.script << ": " << why << "\n";
      return 2;
    }
    in = &file;
    source = o.script;
  } else if (struct stat sb; o.port < 0 && fstat(0, &sb) == 0 && S_ISDIR(sb.st_mode)) {
    std::cerr << "calvix-host: cannot read standard input: " << std::strerror(EISDIR) << "\n";
    return 2;
  }
  // Lines are edited only when both ends are the terminal: libedit echoes
  // and prompts on standard output, which must hold nothing but results.
  // Typed into a terminal with the output elsewhere, the prompt goes to
  // standard error.
  bool typed = o.port < 0 && in == &std::cin && isatty(0);
  bool terminal = typed && isatty(1);

  hostsession s;
  std::string error;
  if (!hoststart(s, o.lib, o.design, o.run, o.form, error)) {
    std::cerr << "calvix-host: " << error << "\n";
    return 1;
  }

  if (terminal) editopen("calvix-host", "", hostcmdnames);
  int status = 0;
  if (o.port >= 0) {
#ifdef CALVIX_HAVE_STUDIO
    status = studioserve(s, o.port, studiowebdir(), o.tokenfile, error);
    if (status) std::cerr << "calvix-host: " << error << "\n";
#else
    std::cerr << "calvix-host: built without the Studio (--serve needs libmicrohttpd)\n";
    status = 1;
#endif
  }
  std::string line;
  for (long n = 1; o.port < 0 && !s.done; ++n) {
    if (typed && !terminal) std::cerr << "> " << std::flush;
    if (terminal ? !editread("> ", line) : !std::getline(*in, line)) break;
    if (terminal && line.find_first_not_of(" \t") != std::string::npos) editkeep(line);
    std::string out;
    bool ok = hostexec(s, line, out, error);
    std::cout << out << std::flush;
    if (!ok) {
      std::cerr << source << ":" << n << ": " << error << "\n";
      status = 1;
      if (o.strict) break;
    }
  }
  if (terminal) editclose();
  if (in->bad()) {
    std::cerr << "calvix-host: cannot read " << (source == "<stdin>" ? "standard input" : source) << "\n";
    status = 1;
  }
  hoststop(s);
  // What the platform saw the control do wrong is worth a word, though no
  // command failed.
  for (LONG i = 0, n = host_warn_count(); i < n; ++i) std::cerr << "calvix-host: platform warning: " << host_warn_at(i) << "\n";
  return status;
}
