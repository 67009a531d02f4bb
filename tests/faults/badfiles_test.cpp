// SPDX-License-Identifier: MIT
// Bad form files holding Calvix controls: cut short, with unknown
// properties, over-long or binary text, values of the wrong type. Each is
// read or refused with "FILE:LINE: reason", and a refused file leaves
// nothing behind. A save that fails leaves the file on disk as it was.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hostfault.h"

namespace fs = std::filesystem;

namespace {

class BadFiles : public HostFiles {
protected:
  HCLIENT design = 0;
  void SetUp() override {
    HostFiles::SetUp();
    if (HasFatalFailure()) return;
    design = client(0);
  }

  // Loads text as a form file; on refusal checks the message's form and
  // that nothing was left. The form, or 0.
  HFORM load(const std::string &text, std::string *why = nullptr) {
    std::string p = path("in.frm");
    spit(p, text);
    counts before = live();
    HFORM f = host_form_load(design, p.c_str());
    if (!f) {
      std::string e = host_error();
      EXPECT_EQ(e.rfind(p + ":", 0), 0u) << "the message names the file: " << e;
      EXPECT_EQ(live(), before) << "a refused file left something behind";
      if (why) *why = e.substr(p.size() + 1);
    }
    return f;
  }
  static std::string get(HFORM f, const char *ctl, const char *prop) {
    const char *v = host_prop_get(host_form_find(f, ctl), prop);
    return v ? v : "(unreadable)";
  }
};

const std::string good =
    "Begin Form Form1\n"
    "   Width = 200\n"
    "   Height = 100\n"
    "   Begin Calvix A\n"
    "      Left = 8\n"
    "      Top = 8\n"
    "      Tag = \"first\"\n"
    "      StrInput = \"x = 2*pi, x/2\"\n"
    "      NumValue = 3.1415927\n"
    "      IsNumExpr = True\n"
    "      StrLength = 13\n"
    "   End\n"
    "   Begin Calvix B\n"
    "      StrInput = \"(1\"\n"
    "   End\n"
    "End\n";

}  // namespace

// The file cut at every byte: complete lines may still make a whole form
// only when the final End is there; every shorter file is refused cleanly.
TEST_F(BadFiles, CutShortAnywhere) {
  HFORM whole = load(good);
  ASSERT_NE(whole, 0u) << host_error();
  host_form_destroy(whole);
  for (size_t n = 0; n < good.size(); n++) {
    std::string why;
    HFORM f = load(good.substr(0, n), &why);
    bool complete = n >= good.size() - 1;  // all but the last line feed
    if (complete) {
      EXPECT_NE(f, 0u) << "cut at " << n << ": " << host_error();
    } else {
      EXPECT_EQ(f, 0u) << "cut at " << n << " was read";
      EXPECT_NE(why.find(':'), std::string::npos) << "cut at " << n << ": " << why;
    }
    if (f) host_form_destroy(f);
  }
}

TEST_F(BadFiles, RefusedWithTheLineAndTheReason) {
  struct {
    std::string body;  // the lines inside "Begin Calvix A" ... "End"
    int line;          // the line the message names
    const char *says;
  } cases[] = {
      {"      Colour = 5\n", 3, "has no property Colour"},
      {"      StrLength = \"12\"\n", 3, "not a text"},
      {"      StrInput = 12\n", 3, "is a text"},
      {"      NumValue = abc\n", 3, "NumValue"},
      {"      StrLength = 99999\n", 3, "StrLength"},
      {"      IsNumExpr = maybe\n", 3, "IsNumExpr"},
      {"      StrInput = \"abc\n", 3, "closing quote"},
      {"      StrInput = \"a\\x00b\"\n", 3, "zero"},
      {"      StrInput = \"a\" \"b\"\n", 3, "after the closing quote"},
      {"      StrInput = \"1\"\n      StrInput = \"2\"\n", 4, "twice"},
      {"      Left = 1e3\n", 3, "Left"},
      {"\v\n", 3, ""},   // not blank to the reader, yet no words: the word list is empty
      {"\f\n", 3, ""},
      {"      Begin Calvix Inner\n      End\n", 3, "cannot hold"},
  };
  for (const auto &c : cases) {
    std::string why;
    HFORM f = load("Begin Form F\n   Begin Calvix A\n" + c.body + "   End\nEnd\n", &why);
    EXPECT_EQ(f, 0u) << c.body;
    if (f) {
      host_form_destroy(f);
      continue;
    }
    EXPECT_EQ(why.rfind(std::to_string(c.line) + ": ", 0), 0u) << c.body << " -> " << why;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.body << " -> " << why;
  }
}

// Text the engine sees as it is, whatever its bytes or length; it is saved
// escaped, so the file stays plain text, and reads back the same.
TEST_F(BadFiles, BinaryAndOverLongText) {
  std::string binary;
  for (int b = 1; b < 256; b++) binary += static_cast<char>(b);
  std::string escaped;
  for (unsigned char ch : binary) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", ch);
    escaped += buf;
  }
  std::string longtext = "0";
  while (longtext.size() < 70000) longtext += "+1";  // beyond 65535 bytes
  std::string file = "Begin Form F\n   Begin Calvix Bin\n      StrInput = \"" + escaped +
                     "\"\n   End\n   Begin Calvix Raw\n      StrInput = \"\xff\x80 1\"\n   End\n"
                     "   Begin Calvix Long\n      StrInput = \"" + longtext + "\"\n   End\nEnd\n";
  HFORM f = load(file);
  ASSERT_NE(f, 0u) << host_error();
  EXPECT_EQ(get(f, "Bin", "StrInput"), binary);
  EXPECT_EQ(get(f, "Bin", "StrLength"), "255");
  EXPECT_EQ(get(f, "Bin", "IsNumExpr"), "False");
  EXPECT_EQ(get(f, "Raw", "StrInput"), "\xff\x80 1");
  EXPECT_EQ(get(f, "Long", "StrInput"), longtext);
  EXPECT_EQ(get(f, "Long", "NumValue"), std::to_string((longtext.size() - 1) / 2));
  EXPECT_EQ(get(f, "Long", "StrLength"), std::to_string(static_cast<short>(longtext.size() & 0xFFFF)));

  std::string saved = path("saved.frm");
  ASSERT_TRUE(host_form_save(f, saved.c_str())) << host_error();
  std::string bytes = slurp(saved);
  for (unsigned char ch : bytes) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << "byte " << int(ch);
  host_form_destroy(f);
  f = host_form_load(design, saved.c_str());
  ASSERT_NE(f, 0u) << host_error();
  EXPECT_EQ(get(f, "Bin", "StrInput"), binary);
  EXPECT_EQ(get(f, "Long", "StrInput"), longtext);
}

// A save that fails midway (a full disk) leaves the old file byte for byte
// and no temporary file beside it; the next good save replaces it whole.
TEST_F(BadFiles, FailedSaveLeavesTheFileWhole) {
  HFORM f = load(good);
  ASSERT_NE(f, 0u) << host_error();
  std::string p = path("form.frm");
  ASSERT_TRUE(host_form_save(f, p.c_str()));
  std::string old = slurp(p);
  ASSERT_TRUE(host_prop_set(host_form_find(f, "A"), "StrInput", "changed + 1"));
  host_fault(HOSTFAULT_WRITE, 1);
  EXPECT_FALSE(host_form_save(f, p.c_str()));
  host_fault(HOSTFAULT_WRITE, 0);
  EXPECT_NE(std::string(host_error()).find(p), std::string::npos) << host_error();
  EXPECT_EQ(slurp(p), old);
  int files = 0;
  for ([[maybe_unused]] auto &e : fs::directory_iterator(dir)) files++;
  EXPECT_EQ(files, 2) << "only in.frm and form.frm";
  ASSERT_TRUE(host_form_save(f, p.c_str()));
  EXPECT_NE(slurp(p).find("changed + 1"), std::string::npos);
}

// What is not a form file is refused by what it is, before a byte of it is
// read: a directory, a FIFO nobody writes to (the open must not wait for
// one), a device that never ends. A file that says it is empty but is not
// readable fails with the system's reason; one over the limit by its size.
TEST_F(BadFiles, NotARegularFile) {
  std::string fifo = path("fifo"), sparse = path("sparse.frm"), sock = path("sock");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A socket cannot even be opened (ENXIO).
  int sfd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, sock.c_str(), sock.size() + 1);
  ASSERT_EQ(bind(sfd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  int fd = open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, (16 << 20) + 1), 0);
  close(fd);
  struct {
    std::string file;
    const char *says;
  } cases[] = {
      {dir.string(), "cannot read: a directory, not a form file"},
      {fifo, "cannot read: a FIFO, not a form file"},
      {"/dev/zero", "cannot read: a device, not a form file"},
      {"/dev/null", "cannot read: a device, not a form file"},
      {"/proc/self/mem", "cannot read: Input/output error"},
      {sparse, "too large for a form file (at most 16777216 bytes)"},
      {path("absent.frm"), "cannot read: No such file or directory"},
      {sock, "cannot read: a socket, not a form file"},
  };
  for (const auto &c : cases) {
    counts before = live();
    HFORM f = host_form_load(design, c.file.c_str());
    EXPECT_EQ(f, 0u) << c.file;
    EXPECT_EQ(std::string(host_error()), c.file + ": " + c.says);
    EXPECT_EQ(live(), before) << c.file;
    if (f) host_form_destroy(f);
  }
  close(sfd);
}

// The largest file is read, and costs its size in memory, not a record per
// line: 16 MiB of line feeds is an empty form file. Without the sanitizers
// (whose shadow memory no limit can tell apart) the reading runs in a
// child whose address space has room for the file a few times, no more.
TEST_F(BadFiles, LargestFileCostsItsSize) {
  std::string p = path("feeds.frm");
  spit(p, std::string(16 << 20, '\n'));
  std::string why;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  HFORM f = host_form_load(design, p.c_str());
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(std::string(host_error()), p + ":1: the file is empty; expected 'Begin Form NAME'");
#else
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long vm = 0;
    std::ifstream status("/proc/self/status");
    for (std::string ln; std::getline(status, ln);)
      if (ln.rfind("VmSize:", 0) == 0) vm = std::atol(ln.c_str() + 7) * 1024;
    rlimit lim{static_cast<rlim_t>(vm + (96 << 20)), static_cast<rlim_t>(vm + (96 << 20))};
    if (vm == 0 || setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
    HFORM f = host_form_load(design, p.c_str());
    std::string e = host_error();
    _exit(!f && e == p + ":1: the file is empty; expected 'Begin Form NAME'" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the reading failed otherwise, or ran out of memory";
#endif
}

// A text as long as a property holds saves, with every byte escaped, into a
// form file that opens again; one byte more is refused with the reason, by
// the property and by the file. A form that would not fit a form file is
// not saved, and the old file stays.
TEST_F(BadFiles, TextAndFileLimitsAgree) {
  const size_t most = 1 << 20;
  std::string full(most, '\xff'), over(most + 1, '1');
  HFORM f = load("Begin Form F\n   Begin Calvix A\n   End\nEnd\n");
  ASSERT_NE(f, 0u) << host_error();
  HCTL a = host_form_find(f, "A");
  EXPECT_FALSE(host_prop_set(a, "StrInput", over.c_str()));
  EXPECT_EQ(std::string(host_error()), "A.StrInput: a text holds at most 1048576 bytes");
  EXPECT_FALSE(host_prop_set(a, "Tag", over.c_str()));
  ASSERT_TRUE(host_prop_set(a, "StrInput", full.c_str())) << host_error();
  std::string p = path("full.frm");
  ASSERT_TRUE(host_form_save(f, p.c_str())) << host_error();
  host_form_destroy(f);
  f = host_form_load(design, p.c_str());
  ASSERT_NE(f, 0u) << host_error();
  EXPECT_EQ(get(f, "A", "StrInput"), full);

  std::string why;
  EXPECT_EQ(load("Begin Form G\n   Begin Calvix B\n      StrInput = \"" + over + "\"\n   End\nEnd\n", &why), 0u);
  EXPECT_EQ(why, "3: StrInput: a text holds at most 1048576 bytes");

  for (const char *name : {"B", "C", "D", "E"}) {
    HCTL h = host_ctl_create(f, "Calvix", name, 0, 0, 28, 28);
    ASSERT_NE(h, 0u) << host_error();
    ASSERT_TRUE(host_prop_set(h, "StrInput", full.c_str())) << host_error();
  }
  std::string old = slurp(p);
  EXPECT_FALSE(host_form_save(f, p.c_str()));
  std::string e = host_error();
  EXPECT_EQ(e.rfind(p + ": cannot save: the form takes ", 0), 0u) << e;
  EXPECT_NE(e.find("a form file holds at most 16777216"), std::string::npos) << e;
  EXPECT_TRUE(slurp(p) == old) << "the old file was changed";
}
