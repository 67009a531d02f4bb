// SPDX-License-Identifier: MIT
#include "calvixedit.h"

#include <cstdio>
#include <iostream>

#ifdef CALVIX_HAVE_LIBEDIT
#include <fcntl.h>
#include <histedit.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "calvixhist.h"

static EditLine *el;
// The history is kept in wide characters, as libedit edits them: a line
// kept as bytes would be decoded again for every recall, and one byte
// that is no character made that line and every older one unreachable.
static HistoryW *hist;
static std::wstring lastkept;  // the newest line, which is not kept twice in a row
constexpr size_t histmost = 1000;
static std::string histpath;
static bool histfailed;  // a failed save has been reported
static const char *progname = "";
static const char *curprompt = "";
static bool cancelled;
static completefn completer;

static char *promptfn(EditLine *) { return const_cast<char *>(curprompt); }

// ^C: forget what was typed and start a fresh prompt, as a shell does.
static unsigned char cancelfn(EditLine *e, int) {
  const LineInfo *li = el_line(e);
  el_cursor(e, static_cast<int>(li->lastchar - li->cursor));
  el_deletestr(e, static_cast<int>(li->lastchar - li->buffer));
  cancelled = true;
  std::fputs("^C\n", stdout);
  return CC_NEWLINE;
}

static bool namechar(wchar_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Tab: complete the name before the cursor as far as the candidates agree;
// when they agree no further, list them.
static unsigned char completekey(EditLine *e, int) {
  const LineInfoW *li = el_wline(e);
  const wchar_t *b = li->cursor;
  while (b > li->buffer && namechar(b[-1])) --b;
  std::string prefix(b, li->cursor);  // ASCII only, by namechar
  if (!completer || prefix.empty() || (prefix[0] >= '0' && prefix[0] <= '9')) return CC_REFRESH_BEEP;
  std::vector<std::string> names = completer(prefix);
  if (names.empty()) return CC_REFRESH_BEEP;
  std::string common = names[0];
  for (const std::string &n : names) {
    size_t k = 0;
    while (k < common.size() && k < n.size() && common[k] == n[k]) ++k;
    common.resize(k);
  }
  if (common.size() > prefix.size()) {
    el_insertstr(e, common.c_str() + prefix.size());
    return CC_REFRESH;
  }
  if (names.size() == 1) return CC_REFRESH;
  std::string list = "\n";
  for (const std::string &n : names) list += n + "  ";
  list += "\n";
  std::fputs(list.c_str(), stdout);
  std::fflush(stdout);
  return CC_REDISPLAY;
}

// libedit decodes the terminal's bytes into wide characters and drops a
// byte that is no character of the encoding: "a\xffb" would reach the
// engine as "ab", another expression. Such a byte becomes a lone
// surrogate here (U+DC80 to U+DCFF, which no valid text decodes to) and
// the byte again when the line is read back (narrow).
static unsigned char pend[MB_LEN_MAX];
static int npend;

static int rawbyte(unsigned char &b) {
  if (npend > 0) {
    b = pend[0];
    std::memmove(pend, pend + 1, static_cast<size_t>(--npend));
    return 1;
  }
  for (;;) {
    ssize_t n = read(STDIN_FILENO, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? 1 : n == 0 ? 0 : -1;
  }
}

static int getcfn(EditLine *, wchar_t *wc) {
  unsigned char buf[MB_LEN_MAX];
  int n = 0;
  for (;;) {
    int r = rawbyte(buf[n]);
    if (r <= 0) {
      if (n == 0) return r;
      break;  // the input ended inside a character: its bytes as they are
    }
    ++n;
    std::mbstate_t st{};
    size_t k = std::mbrtowc(wc, reinterpret_cast<char *>(buf), static_cast<size_t>(n), &st);
    if (k == static_cast<size_t>(-2) && n < MB_LEN_MAX) continue;
    if (k != static_cast<size_t>(-1) && k != static_cast<size_t>(-2)) return 1;
    break;
  }
  // Not a character: the first byte stands for itself, the rest are read again.
  *wc = static_cast<wchar_t>(0xDC00 + buf[0]);
  for (int i = n - 1; i >= 1; --i) {
    std::memmove(pend + 1, pend, static_cast<size_t>(npend));
    pend[0] = buf[i];
    ++npend;
  }
  return 1;
}

// A line's bytes as getcfn gives them: a byte that is no character of the
// encoding becomes its lone surrogate.
static std::wstring widen(const std::string &s) {
  std::wstring w;
  std::mbstate_t st{};
  for (size_t i = 0; i < s.size();) {
    wchar_t wc;
    size_t k = std::mbrtowc(&wc, s.data() + i, s.size() - i, &st);
    if (k == static_cast<size_t>(-1) || k == static_cast<size_t>(-2) || k == 0) {
      w += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(s[i]));
      st = std::mbstate_t{};
      ++i;
      continue;
    }
    w += wc;
    i += k;
  }
  return w;
}

static std::string narrow(const wchar_t *w, int count) {
  std::string s;
  std::mbstate_t st{};
  char b[MB_LEN_MAX];
  for (int i = 0; i < count; ++i) {
    if (w[i] >= 0xDC80 && w[i] <= 0xDCFF) {
      s += static_cast<char>(w[i] - 0xDC00);
      continue;
    }
    size_t k = std::wcrtomb(b, w[i], &st);
    if (k != static_cast<size_t>(-1)) s.append(b, k);
  }
  return s;
}

// A history file is one libedit wrote, an empty file, or none yet; the
// history is kept only there. Anything else is someone's file, left alone.
static bool historyok(const std::string &path, std::string &why) {
  struct stat sb;
  if (stat(path.c_str(), &sb) != 0) {
    if (errno == ENOENT) return true;
    return why = std::strerror(errno), false;
  }
  if (!S_ISREG(sb.st_mode)) return why = "it is not a regular file", false;
  if (sb.st_size == 0) return true;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return why = std::strerror(errno), false;
  char head[sizeof histcookie - 1];
  ssize_t n = read(fd, head, sizeof head);
  close(fd);
  if (n != static_cast<ssize_t>(sizeof head) || std::memcmp(head, histcookie, sizeof head) != 0)
    return why = "it is not a history file", false;
  return true;
}

static void histwarn(const std::string &what) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", progname, what.c_str());
}

void editopen(const char *prog, const std::string &histfile, completefn complete) {
  progname = prog;
  completer = complete;
  // libedit edits wide characters in the terminal's encoding. The engine
  // and the tool's number formats do not depend on the locale.
  std::setlocale(LC_CTYPE, "");
  // In the C locale no byte above 127 survives the trip through wide
  // characters: "a\xc3\xa9b" would come back as "ab", another expression.
  std::mbstate_t st{};
  wchar_t w;
  if (std::mbrtowc(&w, "\xc3\xa9", 2, &st) == static_cast<size_t>(-1)) std::setlocale(LC_CTYPE, "C.UTF-8");
  el = el_init(prog, stdin, stdout, stderr);
  hist = history_winit();
  HistEventW ev;
  history_w(hist, &ev, H_SETSIZE, static_cast<int>(histmost));
  history_w(hist, &ev, H_SETUNIQUE, 1);
  histpath = histfile;
  histfailed = false;
  lastkept.clear();
  std::string why;
  std::vector<std::string> lines;
  if (!histpath.empty() && (!historyok(histpath, why) || !histload(histpath, histmost, lines, why))) {
    histwarn("keeping no history: " + histpath + ": " + why);
    histpath.clear();
  }
  for (const std::string &l : lines) {
    if (l.find('\0') != std::string::npos) continue;  // no line of the editor's
    lastkept = widen(l);
    history_w(hist, &ev, H_ENTER, lastkept.c_str());
  }
  el_wset(el, EL_HIST, history_w, hist);
  el_set(el, EL_EDITOR, "emacs");
  el_set(el, EL_PROMPT, promptfn);
  el_set(el, EL_GETCFN, getcfn);
  // libedit keeps the terminal sane across Ctrl-Z and window changes.
  el_set(el, EL_SIGNAL, 1);
  // Ctrl-C is a key rather than SIGINT, which would end the calculator and
  // its variables; it drops the line. libedit takes the edit mode's
  // characters from the execute set (-x), and restores the terminal's own
  // at el_end.
  el_set(el, EL_SETTY, "-x", "intr=", nullptr);
  el_set(el, EL_ADDFN, "calvix-cancel", "drop the line", cancelfn);
  el_set(el, EL_BIND, "^C", "calvix-cancel", nullptr);
  el_set(el, EL_ADDFN, "calvix-complete", "complete a name", completekey);
  el_set(el, EL_BIND, "^I", "calvix-complete", nullptr);
  el_source(el, nullptr);  // the user's ~/.editrc, as every libedit program
}

bool editread(const char *prompt, std::string &line) {
  curprompt = prompt;
  cancelled = false;
  int count = 0;
  const wchar_t *s = el_wgets(el, &count);
  if (cancelled) {  // el_gets reports the emptied line as no line at all
    line.clear();
    return true;
  }
  if (!s || count <= 0) {
    std::fputc('\n', stdout);  // leave the shell's prompt on a line of its own
    return false;
  }
  line = narrow(s, count);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return true;
}

void editkeep(const std::string &line) {
  std::wstring w = widen(line);
  if (w == lastkept || line.find('\0') != std::string::npos) return;
  lastkept = w;
  HistEventW ev;
  history_w(hist, &ev, H_ENTER, w.c_str());
  if (histpath.empty()) return;
  // Each line tries again (the disk may have room by then); the failure
  // is told once.
  std::string why;
  if (!histappend(histpath, line, histmost, why) && !histfailed) {
    histfailed = true;
    histwarn("cannot save the history in " + histpath + ": " + why);
  }
}

void editclose() {
  if (el) el_end(el);
  if (hist) history_wend(hist);
  el = nullptr;
  hist = nullptr;
}

#else

// Without libedit: the terminal's own line editing, no history.
void editopen(const char *, const std::string &, completefn) {}

bool editread(const char *prompt, std::string &line) {
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  if (!std::getline(std::cin, line)) {
    std::fputc('\n', stdout);
    return false;
  }
  return true;
}

void editkeep(const std::string &) {}

void editclose() {}

#endif
