// SPDX-License-Identifier: MIT
#include "session.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "picture.h"

namespace {

// Every file in the folder, then the folder. Only the Studio writes there,
// and only plain files.
void removefolder(const char *dir) {
  if (DIR *d = opendir(dir)) {
    while (dirent *e = readdir(d)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      std::string p = std::string(dir) + "/" + e->d_name;
      unlink(p.c_str());
    }
    closedir(d);
  }
  rmdir(dir);
}

// The janitor: a child that waits for the pipe's other end to close, which
// the kernel does however this process ends, then removes the folder. It
// ignores the signals a terminal or a test sends the whole group (Ctrl-C is
// the Studio's to handle) and holds nothing of the parent's open.
bool startjanitor(studiosess &ss, std::string &error) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return error = std::string("cannot make a pipe: ") + std::strerror(errno), false;
  pid_t pid = fork();
  if (pid < 0) {
    close(p[0]), close(p[1]);
    return error = std::string("cannot fork: ") + std::strerror(errno), false;
  }
  if (pid == 0) {
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) dup2(null, 0), dup2(null, 1), dup2(null, 2);
    if (p[0] != 3) dup2(p[0], 3);
#ifdef __linux__
    close_range(4, ~0u, 0);
#else
    for (long fd = 4, n = sysconf(_SC_OPEN_MAX); fd < n; ++fd) close(static_cast<int>(fd));
#endif
    char c;
    while (read(3, &c, 1) < 0 && errno == EINTR) {
    }
    removefolder(ss.tmpdir.c_str());
    _exit(0);
  }
  close(p[0]);
  ss.janitor = p[1];
  ss.janitorpid = pid;
  return true;
}

// The toolbox pictures come from the loaded library's own resources, decoded
// by the platform as the host shows them.
void loadtoolbox(studiosess &ss) {
  for (const hostclient &c : ss.s->clients) {
    const MODEL *m = host_client_model(c.client, 0);
    if (!m) continue;
    for (int k = 0; k < 2; ++k) {
      HBITMAP b = LoadBitmap(c.lib, MAKEINTRESOURCE(m->idBmpPalette + k));
      if (!b) continue;
      studiobitmappixels(b, k == 0 ? ss.toolup : ss.tooldown);
      DeleteObject(b);
    }
    return;
  }
}

}  // namespace

bool studioopen(studiosess &ss, hostsession &s, bool janitor, std::string &error) {
  ss.s = &s;
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/calvix-studio-XXXXXX";
  if (!mkdtemp(dir.data())) return error = "cannot make a private scratch folder in " + dir, false;
  ss.tmpdir = dir;
  ss.hist.tmpdir = dir;
  // Not secret: it only tells a page that this is another run.
  unsigned char b[8] = {};
  if (getentropy(b, sizeof b) != 0) b[0] = static_cast<unsigned char>(getpid());
  static const char hex[] = "0123456789abcdef";
  for (unsigned char c : b) ss.boot += hex[c >> 4], ss.boot += hex[c & 15];
  if (janitor && !startjanitor(ss, error)) {
    rmdir(dir.c_str());
    return false;
  }
  loadtoolbox(ss);
  return true;
}

void studioclose(studiosess &ss) {
  if (!ss.tmpdir.empty()) removefolder(ss.tmpdir.c_str());
  if (ss.janitor >= 0) close(ss.janitor);
  if (ss.janitorpid > 0)
    while (waitpid(ss.janitorpid, nullptr, 0) < 0 && errno == EINTR) {
    }
  ss.janitor = -1;
  ss.janitorpid = -1;
}

studioview studioresolve(studiosess &ss, const std::string *client, const std::string *form, bool lenient) {
  hostsession &s = *ss.s;
  if (s.clients.empty()) throw studiobad{400, "no client is running"};
  studioview v;
  v.own = client || form;
  v.client = &s.clients[s.current];
  if (client) {
    v.client = nullptr;
    for (hostclient &c : s.clients)
      if (c.name == *client) v.client = &c;
    if (!v.client) throw studiobad{400, "no " + *client + " client in this session"};
  }
  v.form = v.client->form;
  if (form) {
    v.form = form->empty() ? 0 : hostfindform(*v.client, *form);
    if (!form->empty() && !v.form) {
      if (!lenient) throw studiobad{400, "no form " + *form + " is open (closed on another page?)"};
      v.form = v.client->form;
    }
  }
  return v;
}

void studiokeep(studiosess &ss, const studioview &v) {
  hostsession &s = *ss.s;
  for (size_t i = 0; i < s.clients.size(); ++i)
    if (&s.clients[i] == v.client) s.current = i;
  v.client->form = v.form;
}

studioscratch::studioscratch(const std::string &dir) {
  std::string t = dir + "/formXXXXXX";
  int fd = mkstemp(t.data());
  if (fd < 0) throw std::runtime_error("cannot make a scratch file");
  close(fd);
  path = t;
}

studioscratch::~studioscratch() { unlink(path.c_str()); }
