// calvix-host: the stand-in Visual Basic host as a program. It loads the
// Calvix control library as the host does, opens a form (or an empty one),
// and runs commands from a script or standard input (hostcmd.h).
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "hostcmd.h"
#ifdef CALVIX_HAVE_STUDIO
#include "studio.h"
#endif

namespace {

const char usage[] =
    "usage: calvix-host [--design | --run | --both] [--lib PATH] [--strict]\n"
    "                   [--script FILE | --serve PORT] [FORMFILE]\n"
    "  --design       run as the design environment (the default)\n"
    "  --run          run as a compiled program without the design environment\n"
    "  --both         both at once, sharing the one library; 'client' switches\n"
    "  --lib PATH     the control library (default: libcalvix.so beside calvix-host)\n"
    "  --strict       stop at the first bad command\n"
    "  --script FILE  read the commands from FILE (default: standard input)\n"
    "  --serve PORT   serve Calvix Studio, the design environment as a web page,\n"
    "                 on 127.0.0.1:PORT (0: a free port) until Ctrl-C; the first\n"
    "                 line of standard output is the page's address\n"
    "  FORMFILE       open this form in each client (default: an empty Form1)\n"
    "Reads print one line each on standard output; a bad command prints\n"
    "FILE:LINE: reason on standard error. The exit status is 0 when every\n"
    "command worked, 1 otherwise, 2 for a bad invocation.\n"
    "The commands: type 'help'.\n";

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
  bool design = true, run = false, strict = false;
  std::string lib, script, form;
  int port = -1;  // serving the Studio when not negative
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char *opt) -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "calvix-host: " << opt << " needs a value\n" << usage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--design") {
      design = true, run = false;
    } else if (a == "--run") {
      design = false, run = true;
    } else if (a == "--both") {
      design = true, run = true;
    } else if (a == "--strict") {
      strict = true;
    } else if (a == "--lib") {
      lib = value("--lib");
    } else if (a == "--script") {
      script = value("--script");
    } else if (a == "--serve") {
      std::string p = value("--serve");
      auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
      if (ec != std::errc() || end != p.data() + p.size() || port < 0 || port > 65535) {
        std::cerr << "calvix-host: --serve takes a port from 0 to 65535\n" << usage;
        return 2;
      }
    } else if (a == "-h" || a == "--help") {
      std::cout << usage;
      return 0;
    } else if (a.size() > 1 && a[0] == '-') {
      std::cerr << "calvix-host: unknown option " << a << "\n" << usage;
      return 2;
    } else if (form.empty()) {
      form = a;
    } else {
      std::cerr << "calvix-host: one form file only\n" << usage;
      return 2;
    }
  }
  if (lib.empty()) lib = defaultlib(argv[0]);
  if (port >= 0 && !script.empty()) {
    std::cerr << "calvix-host: --serve and --script exclude each other\n" << usage;
    return 2;
  }

  std::ifstream file;
  std::istream *in = &std::cin;
  std::string source = "<stdin>";
  if (!script.empty() && script != "-") {
    file.open(script);
    if (!file) {
      std::cerr << "calvix-host: cannot read " << script << "\n";
      return 2;
    }
    in = &file;
    source = script;
  }
  bool prompt = in == &std::cin && isatty(0);

  hostsession s;
  std::string error;
  if (!hoststart(s, lib, design, run, form, error)) {
    std::cerr << "calvix-host: " << error << "\n";
    return 1;
  }

  int status = 0;
  if (port >= 0) {
#ifdef CALVIX_HAVE_STUDIO
    status = studioserve(s, port, studiowebdir(), error);
    if (status) std::cerr << "calvix-host: " << error << "\n";
#else
    std::cerr << "calvix-host: built without the Studio (--serve needs cpp-httplib)\n";
    status = 1;
#endif
  }
  std::string line;
  for (long n = 1; port < 0 && !s.done; ++n) {
    if (prompt) std::cerr << "> " << std::flush;
    if (!std::getline(*in, line)) break;
    std::string out;
    bool ok = hostexec(s, line, out, error);
    std::cout << out << std::flush;
    if (!ok) {
      std::cerr << source << ":" << n << ": " << error << "\n";
      status = 1;
      if (strict) break;
    }
  }
  hoststop(s);
  // What the platform saw the control do wrong is worth a word, though no
  // command failed.
  for (LONG i = 0, n = host_warn_count(); i < n; ++i) std::cerr << "calvix-host: platform warning: " << host_warn_at(i) << "\n";
  return status;
}
