// SPDX-License-Identifier: MIT
#include "http.h"

#include "tokenfile.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "core.h"
#include "names.h"
#include "picpng.h"

namespace {

using clock_t_ = std::chrono::steady_clock;

// The limits of a connection. libmicrohttpd enforces the first four; the
// last is ours. Everything is on the loopback, so a client address is
// little protection: the per-address limit still leaves room for a second
// address, and every idle or slow connection ends on its own.
constexpr unsigned maxconns = 500;
constexpr unsigned maxconnsperip = 400;
// The memory of one connection: its request line and headers must fit in
// about half of it, so a client without the token is answered (431) after
// a few KiB, whatever it sends.
constexpr size_t connmemory = 32u << 10;
constexpr unsigned idleseconds = 5;  // a connection silent this long is closed
// From its first byte (or the end of the one before it on the same
// connection) to its last, a request may take this long, however it
// trickles; the time the core works on it does not count.
constexpr auto requesttime = std::chrono::seconds(10);
constexpr unsigned poolthreads = 4;

struct webfile {
  std::string body;
  const char *type;
};

struct conn {
  int fd;
  clock_t_::time_point deadline;
  bool busy = false;  // the core is answering it
  bool cut = false;
};

struct server {
  studiosess ss;
  int port = 0;
  std::string token;   // for scripts (X-Calvix-Token) and the printed address
  std::string cookie;  // the browser's, given for the one-time code
  std::string code;    // the one-time address's
  std::atomic<bool> codeused{false};
  std::string cookiename;
  std::string index;   // index.html, @TOKEN@ still in it
  std::map<std::string, webfile> files;

  std::mutex connlock;  // conns and each conn's fields
  std::set<conn *> conns;
};

// The state of one request across the calls libmicrohttpd makes for it.
// A body over the limit is dropped as it comes and answered 413 at its
// end, which the request's time bounds: a client that sends the whole body
// before it reads sees the answer, not a reset.
struct pending {
  studioreq rq;
  bool toobig = false;
};

std::string randomhex() {
  unsigned char b[16];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n <= 0) throw std::runtime_error("no random bytes for the token");
    got += static_cast<size_t>(n);
  }
  static const char hex[] = "0123456789abcdef";
  std::string t;
  for (unsigned char c : b) t += hex[c >> 4], t += hex[c & 15];
  return t;
}

// Compares in time independent of where the texts differ.
bool sametoken(const std::string &a, const std::string &b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

using standin::namekey;
using standin::sameword;

// A page of another site may send requests to 127.0.0.1, and a name of its
// own may resolve there: the Host header tells which name was asked for.
bool loopbackhost(const std::string &host, int port) {
  // Appended, not `":" + ...`: GCC 12 at -O3 reports that one as an
  // overlapping copy inside libstdc++ (its bug 105329).
  std::string p(1, ':');
  p += std::to_string(port);
  for (const char *name : {"127.0.0.1", "localhost"})
    if (sameword(host, name) || sameword(host, name + p)) return true;
  return false;
}

const char *typeof_(const std::string &name) {
  struct ext {
    const char *suffix, *type;
  };
  static const ext exts[] = {
      {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".svg", "image/svg+xml"},             {".png", "image/png"},              {nullptr, nullptr},
  };
  for (const ext *e = exts; e->suffix; ++e)
    if (name.size() > std::strlen(e->suffix) && name.ends_with(e->suffix)) return e->type;
  return nullptr;
}

bool readfile(const std::string &path, std::string &out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream b;
  b << f.rdbuf();
  out = b.str();
  return true;
}

// The page's files: every plain file of the folder of a type a page uses,
// read once at start; nothing is read because of a request.
bool loadweb(server &sv, const std::string &dir, std::string &error) {
  DIR *d = opendir(dir.c_str());
  if (!d) return error = "cannot read the page's folder " + dir, false;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name, path = dir + "/" + name;
    struct stat sb;
    const char *type = typeof_(name);
    if (!type || stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) continue;
    std::string body;
    if (!readfile(path, body)) {
      closedir(d);
      return error = "cannot read the page's file " + path, false;
    }
    if (name == "index.html") sv.index = body;
    else sv.files["/" + name] = webfile{std::move(body), type};
  }
  closedir(d);
  if (sv.index.empty()) return error = "the page's folder " + dir + " has no index.html", false;
  return true;
}

void replaceall(std::string &s, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

// Every answer goes out here, refusals included, with the same headers.
MHD_Result send(MHD_Connection *c, int status, const std::string &type, const std::string &body,
                const std::string &filename = "", const std::string &setcookie = "") {
  MHD_Response *r = MHD_create_response_from_buffer(body.size(), const_cast<char *>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (!r) return MHD_NO;
  MHD_add_response_header(r, "Content-Type", type.c_str());
  MHD_add_response_header(r, "Cache-Control", "no-store");
  MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(r, "Referrer-Policy", "no-referrer");
  MHD_add_response_header(r, "X-Frame-Options", "DENY");
  MHD_add_response_header(r, "Cross-Origin-Resource-Policy", "same-origin");
  MHD_add_response_header(r, "Content-Security-Policy", "default-src 'self'; img-src 'self' blob: data:; frame-ancestors 'none'");
  if (!filename.empty()) MHD_add_response_header(r, "Content-Disposition", ("attachment; filename=\"" + filename + "\"").c_str());
  if (!setcookie.empty()) MHD_add_response_header(r, "Set-Cookie", setcookie.c_str());
  MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(status), r);
  MHD_destroy_response(r);
  return ok;
}

const char refusedpage[] =
    "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Calvix Studio: another run</title></head>\n"
    "<body><h1>Calvix Studio</h1><p>This address does not carry the token of the Calvix Studio that runs now: it is "
    "from an earlier run, or it was never one. Open the address calvix-host --serve printed when it started (or run "
    "<code>./dev studio</code> again). To keep one address across runs, start it with <code>--token-file FILE</code>."
    "</p></body></html>\n";

MHD_Result senderror(MHD_Connection *c, int status, const std::string &why) {
  studiores r = studioerror(status, why);
  return send(c, r.status, r.type, r.body);
}

std::string header(MHD_Connection *c, const char *name, bool *present = nullptr) {
  const char *v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
  if (present) *present = v != nullptr;
  return v ? v : "";
}

MHD_Result counthost(void *cls, MHD_ValueKind, const char *key, const char *) {
  if (sameword(key, "Host")) ++*static_cast<int *>(cls);
  return MHD_YES;
}

MHD_Result collect(void *cls, MHD_ValueKind, const char *key, size_t keysize, const char *value, size_t valuesize) {
  static_cast<studioreq *>(cls)->params.emplace_back(std::string(key, keysize), value ? std::string(value, valuesize) : "");
  return MHD_YES;
}

conn *connof(MHD_Connection *c) {
  const MHD_ConnectionInfo *i = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return i ? static_cast<conn *>(i->socket_context) : nullptr;
}

void setbusy(server &sv, MHD_Connection *c, bool busy) {
  std::lock_guard<std::mutex> g(sv.connlock);
  if (conn *k = connof(c)) {
    k->busy = busy;
    k->deadline = clock_t_::now() + requesttime;
  }
}

enum class who { nobody, token, cookie };

// Who is asking, or why nobody may: the refusal's status and reason.
who credentials(server &sv, MHD_Connection *c, const std::string &method, int &status, std::string &why) {
  bool hastoken = false;
  std::string t = header(c, "X-Calvix-Token", &hastoken);
  if (hastoken) {
    if (sametoken(t, sv.token)) return who::token;
    return status = 403, why = "the request does not carry this run's token", who::nobody;
  }
  const char *ck = MHD_lookup_connection_value(c, MHD_COOKIE_KIND, sv.cookiename.c_str());
  if (ck && sametoken(ck, sv.cookie)) {
    // Cookies know no ports: a page on another port of this machine is of
    // the same site and would send this one. Only our own page's requests
    // carry our Origin, and a change must.
    if (method != "GET" && !sameword(header(c, "Origin"), "http://" + header(c, "Host")))
      return status = 403, why = "a change is made only from the Studio's own page", who::nobody;
    return who::cookie;
  }
  const char *q = MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "token");
  if (q && *q) {
    // An address is shown, logged and kept in a history: it may open the
    // page, never change anything.
    if (method != "GET") return status = 403, why = "the token goes in the X-Calvix-Token header, not the address", who::nobody;
    if (sametoken(q, sv.token)) return who::token;
  }
  return status = 403, why = "the request does not carry this run's token", who::nobody;
}

// Checks that need nothing but the headers, made before a byte of a body
// is read: the Host, the origin, the credentials, the body's encoding.
// Sends the refusal and returns false, or returns true.
bool admit(server &sv, MHD_Connection *c, const std::string &method, const std::string &url, who &w) {
  int hosts = 0;
  MHD_get_connection_values(c, MHD_HEADER_KIND, counthost, &hosts);
  if (hosts != 1) return senderror(c, 400, "a request names its host once"), false;
  if (!loopbackhost(header(c, "Host"), sv.port))
    return senderror(c, 403, "this server answers only requests for 127.0.0.1 or localhost"), false;
  bool hasorigin = false;
  std::string origin = header(c, "Origin", &hasorigin);
  if (hasorigin && !sameword(origin, "http://" + header(c, "Host")))
    return senderror(c, 403, "a request from another origin is refused"), false;
  // Browsers say where a request comes from; only the page itself, or the
  // user typing an address, may ask. The one-time address comes from
  // elsewhere by design (a file the browser was given).
  bool hassite = false;
  std::string site = header(c, "Sec-Fetch-Site", &hassite);
  bool launch = url == "/launch" && method == "GET" && header(c, "Sec-Fetch-Mode") == "navigate";
  if (hassite && site != "same-origin" && site != "none" && !launch)
    return senderror(c, 403, "a request from another site is refused"), false;
  if (url == "/launch") return true;
  int status = 403;
  std::string why;
  w = credentials(sv, c, method, status, why);
  // A person who reloads a page of an earlier run reads the refusal: a
  // page that says what to do, not JSON.
  if (w == who::nobody && method == "GET" && header(c, "Sec-Fetch-Mode") == "navigate")
    return send(c, status, "text/html; charset=utf-8", refusedpage), false;
  if (w == who::nobody) return senderror(c, status, why), false;
  bool hasenc = false;
  std::string enc = namekey(header(c, "Content-Encoding", &hasenc));
  if (hasenc && enc != "identity")
    return senderror(c, 415, "a request body is sent as it is, not compressed (" + enc + ")"), false;
  return true;
}

// The one-time address: its code, once, for a cookie the page's requests
// then carry. The answer's own page moves on to the Studio from this
// origin, so the cookie (SameSite=Strict) goes with it.
MHD_Result launch(server &sv, MHD_Connection *c) {
  const char *code = MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "code");
  if (!code || !sametoken(code, sv.code) || sv.codeused.exchange(true))
    return senderror(c, 403, "this address works once; start the Studio again, or open the address it printed first");
  std::string cookie = sv.cookiename + "=" + sv.cookie + "; Path=/; HttpOnly; SameSite=Strict";
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0; url=/\">"
      "<title>Calvix Studio</title></head><body><p><a href=\"/\">Calvix Studio</a></p></body></html>\n";
  return send(c, 200, "text/html; charset=utf-8", page, "", cookie);
}

MHD_Result onrequest(void *cls, MHD_Connection *c, const char *url, const char *method, const char *, const char *data,
                     size_t *size, void **state) {
  server &sv = *static_cast<server *>(cls);
  auto *p = static_cast<pending *>(*state);
  if (!p) {
    std::string m = method, u = url;
    if (m == "HEAD") m = "GET";
    if (m != "GET" && m != "POST") return senderror(c, 405, "the Studio answers GET and POST only");
    who w = who::nobody;
    if (!admit(sv, c, m, u, w)) return MHD_YES;
    if (u == "/launch") return launch(sv, c);
    if (u == "/") {
      std::string page = sv.index;
      // The page sends the token with its requests; a page opened with
      // the cookie has the cookie and needs no token it could leak.
      replaceall(page, "@TOKEN@", w == who::token ? sv.token : "");
      return send(c, 200, "text/html; charset=utf-8", page);
    }
    if (auto f = sv.files.find(u); f != sv.files.end()) {
      // One answer, the whole file: no ranges, so no multiplied body.
      return m == "GET" ? send(c, 200, f->second.type, f->second.body) : senderror(c, 405, u + " is asked with GET");
    }
    if (!u.starts_with("/api/")) return senderror(c, 404, "no such page");
    p = new pending;
    p->rq.method = m;
    p->rq.route = u;
    MHD_get_connection_values_n(c, MHD_GET_ARGUMENT_KIND, collect, &p->rq);
    *state = p;
    return MHD_YES;
  }
  if (*size) {
    // Counted as it arrives, after any chunked framing is taken off.
    size_t n = *size;
    *size = 0;
    if (!p->toobig && p->rq.body.size() + n <= studiomaxbody) p->rq.body.append(data, n);
    else p->toobig = true, p->rq.body = std::string();
    return MHD_YES;
  }
  if (p->toobig) return senderror(c, 413, "a request can carry at most " + std::to_string(studiomaxbody >> 20) + " MiB");
  setbusy(sv, c, true);
  studiores r = studioanswer(sv.ss, p->rq);
  setbusy(sv, c, false);
  return send(c, r.status, r.type, r.body, r.filename);
}

// A request is over: the next on the connection has its own time.
void ondone(void *cls, MHD_Connection *c, void **state, MHD_RequestTerminationCode) {
  delete static_cast<pending *>(*state);
  *state = nullptr;
  setbusy(*static_cast<server *>(cls), c, false);
}

void onconnection(void *cls, MHD_Connection *c, void **ctx, MHD_ConnectionNotificationCode code) {
  server &sv = *static_cast<server *>(cls);
  std::lock_guard<std::mutex> g(sv.connlock);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo *i = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    auto *k = new conn{i ? i->connect_fd : -1, clock_t_::now() + requesttime};
    sv.conns.insert(k);
    *ctx = k;
  } else if (auto *k = static_cast<conn *>(*ctx)) {
    // Told before the socket is closed, under the lock the watchdog holds
    // while it cuts: it never cuts a number the system gave to another.
    sv.conns.erase(k);
    delete k;
    *ctx = nullptr;
  }
}

void quiet(void *, const char *, va_list) {}

// A request that takes too long, however it trickles, loses its
// connection: the library's own timeout only bounds the gap between bytes.
void watchdog(server &sv, std::atomic<bool> &stop, std::mutex &m, std::condition_variable &cv) {
  std::unique_lock<std::mutex> wait(m);
  while (!stop) {
    cv.wait_for(wait, std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> g(sv.connlock);
    auto now = clock_t_::now();
    for (conn *k : sv.conns)
      if (!k->busy && !k->cut && k->fd >= 0 && now > k->deadline) {
        shutdown(k->fd, SHUT_RDWR);
        k->cut = true;
      }
  }
}

// The listening socket, made here so that a port in use is refused with
// the system's reason: no SO_REUSEPORT, so a second Studio cannot share it.
int listenon(int port, int &bound, std::string &error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return error = std::string("cannot make a socket: ") + std::strerror(errno), -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);  // past a closed run's TIME_WAIT only
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
    error = "cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
  bound = ntohs(a.sin_port);
  return fd;
}

}  // namespace

std::string studiowebdir() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  return dir + "/" CALVIX_STUDIO_WEBDIR;
}

int studioserve(hostsession &s, int port, const std::string &webdir, const std::string &tokenfile, std::string &error) {
  server sv;
  try {
    sv.token = randomhex();
    sv.cookie = randomhex();
    sv.code = randomhex();
  } catch (const std::exception &e) {
    return error = e.what(), 1;
  }
  if (!tokenfile.empty() && !studiotokenfile(tokenfile, sv.token, sv.cookie, sv.token, sv.cookie, error)) return 1;
  if (!loadweb(sv, webdir, error)) return 1;
  int fd = listenon(port, sv.port, error);
  if (fd < 0) return 1;
  sv.cookiename = "calvix-studio-" + std::to_string(sv.port);
  // Each of the pool's threads would keep a heap of its own that a large
  // request leaves large.
  mallopt(M_ARENA_MAX, 2);

  // The signals are taken by this thread, which then stops the server;
  // every other thread inherits them blocked. The janitor is forked first,
  // while this is the only thread.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  sv.ss.png = studiopng;
  if (!studioopen(sv.ss, s, true, error)) {
    close(fd);
    return 1;
  }

  MHD_Daemon *d = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, onrequest, &sv,
      MHD_OPTION_LISTEN_SOCKET, fd,
      MHD_OPTION_THREAD_POOL_SIZE, poolthreads,
      MHD_OPTION_CONNECTION_LIMIT, maxconns,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, maxconnsperip,
      MHD_OPTION_CONNECTION_TIMEOUT, idleseconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, connmemory,
      MHD_OPTION_NOTIFY_COMPLETED, ondone, &sv,
      MHD_OPTION_NOTIFY_CONNECTION, onconnection, &sv,
      MHD_OPTION_EXTERNAL_LOGGER, quiet, nullptr,
      MHD_OPTION_END);
  if (!d) {
    error = "cannot start the HTTP server on 127.0.0.1 port " + std::to_string(sv.port);
    studioclose(sv.ss);
    return 1;
  }
  std::atomic<bool> stop{false};
  std::mutex m;
  std::condition_variable cv;
  std::thread dog(watchdog, std::ref(sv), std::ref(stop), std::ref(m), std::ref(cv));

  std::printf("http://127.0.0.1:%d/?token=%s\n", sv.port, sv.token.c_str());
  std::printf("http://127.0.0.1:%d/launch?code=%s\n", sv.port, sv.code.c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "calvix-host: the Studio is served until Ctrl-C\n");
  int sig = 0;
  while (sigwait(&sigs, &sig) != 0) {
  }
  // Every connection is closed at once, whatever its client is doing; the
  // listening socket goes with the server.
  MHD_stop_daemon(d);
  {
    std::lock_guard<std::mutex> g(m);
    stop = true;
  }
  cv.notify_all();
  dog.join();
  studioclose(sv.ss);
  return 0;
}
