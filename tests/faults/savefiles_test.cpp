// SPDX-License-Identifier: MIT
// Saving a form or its picture where something is already in the way: a
// save goes through symbolic links to the file they name, replaces only a
// regular file, keeps its mode, and leaves no temporary file, also for
// names as long as the system allows.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "hostfault.h"

namespace fs = std::filesystem;

namespace {

class SaveFiles : public HostFiles {
protected:
  HFORM form = 0;
  void SetUp() override {
    HostFiles::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directory(dir / "sub");
    form = host_form_new(client(0), "Form1", 60, 40);
    ASSERT_NE(form, 0u) << host_error();
    ASSERT_NE(host_ctl_create(form, "Calvix", "A", 4, 4, 28, 28), 0u) << host_error();
  }
  // Every name under dir in order, so that a temporary file left anywhere shows.
  std::string listing() const {
    std::set<std::string> names;
    for (auto &e : fs::recursive_directory_iterator(dir)) names.insert(e.path().lexically_relative(dir).string());
    std::string s;
    for (const std::string &n : names) s += n + " ";
    return s;
  }
};

struct saver {
  const char *what;
  std::function<BOOL(HFORM, const char *)> save;
  const char *starts;  // how the saved bytes begin
};
const saver savers[] = {
    {"form", host_form_save, "Begin Form Form1\n"},
    {"picture", host_form_savepng, "\x89PNG"},
};

// A socket bound at p, as a server leaves one; its descriptor.
int bindsocket(const std::string &p) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (fd < 0 || p.size() >= sizeof a.sun_path) return -1;
  std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
  return bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 ? fd : -1;
}

// Runs save, as nobody (in a child) when asnobody; its answer, and the
// platform's reason when it fails.
bool savein(bool asnobody, const std::function<BOOL()> &save, std::string &why) {
  if (!asnobody) {
    bool ok = save();
    why = ok ? "" : host_error();
    return ok;
  }
  int pipefd[2];
  if (pipe(pipefd) != 0) return why = "no pipe", false;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    bool ok = save();
    std::string e = ok ? "" : host_error();
    [[maybe_unused]] ssize_t n = write(pipefd[1], e.data(), e.size());
    _exit(ok ? 0 : 1);
  }
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) why.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) why = "could not become nobody";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Links are followed to the regular file they name, which is replaced in
// its own directory with its mode kept; a link that names nothing yet
// makes that file. The links stay links.
TEST_F(SaveFiles, ThroughSymbolicLinks) {
  struct {
    const char *link;    // the name saved to
    const char *points;  // what the link holds
    const char *lands;   // the file that gets the bytes
    bool before;         // that file is there before, with mode 0640
  } cases[] = {
      {"rel", "sub/real", "sub/real", true},
      {"sub/up", "../top", "top", true},
      {"abs", nullptr, "sub/absreal", true},  // an absolute link
      {"chain", "rel", "sub/real", true},
      {"dangling", "sub/new", "sub/new", false},
  };
  for (const saver &s : savers)
    for (const auto &c : cases) {
      fs::remove_all(dir);
      fs::create_directories(dir / "sub");
      std::string lands = path(c.lands);
      if (c.before) {
        spit(lands, "old");
        ASSERT_EQ(chmod(lands.c_str(), 0640), 0);
      }
      if (std::string(c.link) == "chain") fs::create_symlink("sub/real", dir / "rel");
      fs::create_symlink(c.points ? std::string(c.points) : lands, dir / c.link);
      std::string links = listing();
      ASSERT_TRUE(s.save(form, path(c.link).c_str())) << s.what << " " << c.link << ": " << host_error();
      EXPECT_EQ(slurp(lands).rfind(s.starts, 0), 0u) << s.what << " " << c.link;
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / c.link))) << s.what << " " << c.link;
      struct stat sb;
      ASSERT_EQ(stat(lands.c_str(), &sb), 0);
      if (c.before) {
        EXPECT_EQ(sb.st_mode & 07777, 0640u) << s.what << " " << c.link;
      }
      // Nothing new beside the links and files, but the file a dangling link names.
      std::string after = listing();
      EXPECT_EQ(after.size(), links.size() + (c.before ? 0 : std::string(c.lands).size() + 1))
          << s.what << " " << c.link << ": " << after;
      EXPECT_NE(after.find(std::string(c.lands) + " "), std::string::npos) << after;
    }
}

// Anything but a regular file (or nothing) is left as it is, with the
// reason; no temporary file stays beside it.
TEST_F(SaveFiles, RefusesWhatIsNotARegularFile) {
  std::string fifo = path("fifo"), loop = path("loop"), sock = path("sock");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int sfd = bindsocket(sock);
  ASSERT_GE(sfd, 0);
  fs::create_symlink("loop", loop);
  struct {
    std::string target;
    const char *says;
    mode_t kind;
  } cases[] = {
      {fifo, "cannot write: a FIFO, not a regular file", S_IFIFO},
      {path("sub"), "cannot write: a directory, not a regular file", S_IFDIR},
      {"/dev/null", "cannot write: a device, not a regular file", S_IFCHR},
      {sock, "cannot write: a socket, not a regular file", S_IFSOCK},
      {loop, "cannot write: Too many levels of symbolic links", S_IFLNK},
  };
  for (const saver &s : savers)
    for (const auto &c : cases) {
      std::string before = listing();
      EXPECT_FALSE(s.save(form, c.target.c_str())) << s.what << " " << c.target;
      EXPECT_EQ(std::string(host_error()), c.target + ": " + c.says);
      struct stat sb;
      ASSERT_EQ(lstat(c.target.c_str(), &sb), 0);
      EXPECT_EQ(sb.st_mode & S_IFMT, c.kind) << c.target;
      EXPECT_EQ(listing(), before) << s.what << " " << c.target;
    }
  close(sfd);
}

// A save replaces the file under its name, which needs only the
// directory's permission: a file its user may not write is refused as
// writing it would be, and so is a file with other names (hard links),
// which would keep the old bytes. Root may write any file, so a read-only
// one is saved for root, its mode kept; the others run as nobody.
TEST_F(SaveFiles, ReadOnlyAndHardLinks) {
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);  // nobody may make files here
  struct {
    const char *name;
    mode_t mode;
    bool asroot;       // else as nobody when the test runs as root
    int links;         // names of the file, this one included
    const char *says;  // nullptr: saved
  } cases[] = {
      {"ro.frm", 0444, false, 1, "cannot write: Permission denied"},
      {"owneronly.frm", 0200, true, 1, nullptr},  // write-only for its owner: writable
      {"theirs.frm", 0644, false, 1, "cannot write: Permission denied"},  // another user's
      {"ro-root.frm", 0444, true, 1, nullptr},
      {"two.frm", 0644, true, 2, "cannot write: the file has 2 hard links, whose other names would keep the old form"},
      {"three.frm", 0600, true, 3, "cannot write: the file has 3 hard links, whose other names would keep the old form"},
  };
  bool root = geteuid() == 0;
  for (const saver &s : savers)
    for (const auto &c : cases) {
      if (c.asroot && !root && c.mode == 0444) continue;  // only root may write it
      std::string p = path(c.name);
      spit(p, "old");
      ASSERT_EQ(chmod(p.c_str(), c.mode), 0);
      // "theirs" belongs to root when the save runs as nobody; else it is
      // a file of the user's own, which only root can give away.
      bool asnobody = root && !c.asroot;
      if (!root && std::string(c.name) == "theirs.frm") continue;
      for (int k = 1; k < c.links; k++) fs::create_hard_link(p, p + ".also" + std::to_string(k));
      std::string before = listing();
      std::string why;
      bool saved = savein(asnobody, [&] { return s.save(form, p.c_str()); }, why);
      if (c.says) {
        EXPECT_FALSE(saved) << s.what << " " << c.name;
        EXPECT_EQ(why, p + ": " + c.says) << s.what;
        EXPECT_EQ(slurp(p), "old") << s.what << " " << c.name;
        for (int k = 1; k < c.links; k++) EXPECT_EQ(slurp(p + ".also" + std::to_string(k)), "old");
      } else {
        EXPECT_TRUE(saved) << s.what << " " << c.name << ": " << why;
        EXPECT_EQ(slurp(p).rfind(s.starts, 0), 0u) << s.what << " " << c.name;
      }
      struct stat sb;
      ASSERT_EQ(stat(p.c_str(), &sb), 0);
      EXPECT_EQ(sb.st_mode & 07777, c.mode) << s.what << " " << c.name;
      EXPECT_EQ(listing(), before) << s.what << " " << c.name;
      for (int k = 1; k < c.links; k++) fs::remove(p + ".also" + std::to_string(k));
      fs::remove(p);
    }
}

// A regular file keeps its mode, however unusual; the temporary name fits
// whatever the length of the file's name, up to the longest the system
// allows, and nothing but the file is left.
TEST_F(SaveFiles, ModeKeptAndLongNames) {
  struct {
    size_t length;
    mode_t mode;
  } cases[] = {{1, 0604}, {8, 0751}, {248, 0600}, {249, 0644}, {250, 0644}, {254, 0644}, {255, 0604}};
  for (const saver &s : savers)
    for (const auto &c : cases) {
      std::string name(c.length, 'n');
      std::string p = path(name);
      spit(p, "old");
      ASSERT_EQ(chmod(p.c_str(), c.mode), 0);
      EXPECT_TRUE(s.save(form, p.c_str())) << s.what << " " << c.length << ": " << host_error();
      EXPECT_EQ(slurp(p).rfind(s.starts, 0), 0u) << s.what << " " << c.length;
      struct stat sb;
      ASSERT_EQ(stat(p.c_str(), &sb), 0);
      EXPECT_EQ(sb.st_mode & 07777, c.mode) << s.what << " " << c.length;
      EXPECT_EQ(listing(), name + " sub ") << s.what << " " << c.length;
      fs::remove(p);
    }
}
