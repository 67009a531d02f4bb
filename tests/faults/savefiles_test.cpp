// SPDX-License-Identifier: MIT
// Saving a form or its picture where something is already in the way: a
// save goes through symbolic links to the file they name, replaces only a
// regular file, keeps its mode, and leaves no temporary file, also for
// names as long as the system allows.
#include <sys/stat.h>
#include <unistd.h>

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
  std::string fifo = path("fifo"), loop = path("loop");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("loop", loop);
  struct {
    std::string target;
    const char *says;
    mode_t kind;
  } cases[] = {
      {fifo, "cannot write: a FIFO, not a regular file", S_IFIFO},
      {path("sub"), "cannot write: a directory, not a regular file", S_IFDIR},
      {"/dev/null", "cannot write: a device, not a regular file", S_IFCHR},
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
}

// A regular file keeps its mode, however unusual; the temporary name fits
// whatever the length of the file's name, up to the longest the system
// allows, and nothing but the file is left.
TEST_F(SaveFiles, ModeKeptAndLongNames) {
  struct {
    size_t length;
    mode_t mode;
  } cases[] = {{1, 0604}, {8, 0751}, {248, 0600}, {249, 0644}, {250, 0644}, {254, 0644}, {255, 0444}};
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
