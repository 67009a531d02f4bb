#include "calvixedit.h"

#include <cstdio>
#include <iostream>

#ifdef CALVIX_HAVE_LIBEDIT
#include <histedit.h>

#include <clocale>
#include <cwchar>

static EditLine *el;
static History *hist;
static std::string histpath;
static const char *curprompt = "";
static bool cancelled;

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

void editopen(const char *prog, const std::string &histfile) {
  // libedit edits wide characters in the terminal's encoding. The engine
  // and the tool's number formats do not depend on the locale.
  std::setlocale(LC_CTYPE, "");
  // In the C locale no byte above 127 survives the trip through wide
  // characters: "a\xc3\xa9b" would come back as "ab", another expression.
  std::mbstate_t st{};
  wchar_t w;
  if (std::mbrtowc(&w, "\xc3\xa9", 2, &st) == static_cast<size_t>(-1)) std::setlocale(LC_CTYPE, "C.UTF-8");
  el = el_init(prog, stdin, stdout, stderr);
  hist = history_init();
  HistEvent ev;
  history(hist, &ev, H_SETSIZE, 1000);
  history(hist, &ev, H_SETUNIQUE, 1);
  histpath = histfile;
  if (!histpath.empty()) history(hist, &ev, H_LOAD, histpath.c_str());  // none yet is fine
  el_set(el, EL_HIST, history, hist);
  el_set(el, EL_EDITOR, "emacs");
  el_set(el, EL_PROMPT, promptfn);
  // libedit keeps the terminal sane across Ctrl-Z and window changes.
  el_set(el, EL_SIGNAL, 1);
  // Ctrl-C is a key rather than SIGINT, which would end the calculator and
  // its variables; it drops the line. libedit takes the edit mode's
  // characters from the execute set (-x), and restores the terminal's own
  // at el_end.
  el_set(el, EL_SETTY, "-x", "intr=", nullptr);
  el_set(el, EL_ADDFN, "calvix-cancel", "drop the line", cancelfn);
  el_set(el, EL_BIND, "^C", "calvix-cancel", nullptr);
  el_source(el, nullptr);  // the user's ~/.editrc, as every libedit program
}

bool editread(const char *prompt, std::string &line) {
  curprompt = prompt;
  cancelled = false;
  int count = 0;
  const char *s = el_gets(el, &count);
  if (cancelled) {  // el_gets reports the emptied line as no line at all
    line.clear();
    return true;
  }
  if (!s || count <= 0) {
    std::fputc('\n', stdout);  // leave the shell's prompt on a line of its own
    return false;
  }
  line.assign(s, static_cast<size_t>(count));
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return true;
}

void editkeep(const std::string &line) {
  HistEvent ev;
  history(hist, &ev, H_ENTER, line.c_str());
  if (!histpath.empty()) history(hist, &ev, H_SAVE, histpath.c_str());
}

void editclose() {
  if (el) el_end(el);
  if (hist) history_end(hist);
  el = nullptr;
  hist = nullptr;
}

#else

// Without libedit: the terminal's own line editing, no history.
void editopen(const char *, const std::string &) {}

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
