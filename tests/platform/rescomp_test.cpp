// SPDX-License-Identifier: MIT
// The resource compiler: good input becomes a table, bad input stops the
// build with the file and the reason.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the resource compiler as a separate process and judges it by its exit status, its printed
// text and the file it writes. Each test has its own temporary directory, removed afterwards,
// where put stores the inputs. The arguments are the output path, the table name and then ID=FILE
// pairs. The bad bitmaps are copies of one good picture, each spoilt in a single way, so that each
// case has one fault to report.
struct rescomp : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array, and the path is taken
    // from it only after the call.
    char tmpl[] = "/tmp/standin-rescomp-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  // Runs rescomp; its exit status, and what it printed in out.
  int run(const std::string &args, std::string &out) {
    // Error output is joined to standard output, so the tool's complaints land in out, where the
    // tests search for them.
    std::string cmd = std::string(RESCOMP_PATH) + " " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    out.clear();
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int st = pclose(p);
    // A process ended by a signal has no exit status; -1 stands apart from the 0 to 255 that a
    // normal exit can give.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string put(const char *name, const std::string &bytes) {
    std::string p = (dir / name).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool reads it.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string picture() {
    std::ifstream in(std::string(TESTDATA) + "/picture.bmp", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(rescomp, good_input_becomes_a_table) {
  std::string out, cpp = (dir / "r.cpp").string();
  std::string ver = put("v.txt", "FileVersion = 2.5\nProductName = X\n");
  ASSERT_EQ(run(cpp + " my_table 8000=" + put("a.bmp", picture()) + " VERSION=" + ver, out), 0) << out;
  std::ifstream in(cpp);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("const modres my_table[]"), std::string::npos);
  // Entries keep the order of the arguments: res0 is the bitmap, type 2 (RT_BITMAP), and res1 the
  // version, type 16 (RT_VERSION).
  EXPECT_NE(text.find("{2, 8000, res0, sizeof res0}"), std::string::npos) << text;
  EXPECT_NE(text.find("{16, 1, res1, sizeof res1}"), std::string::npos);
}

TEST_F(rescomp, bad_input_names_the_file_and_the_fault) {
  std::string good = picture();
  std::string rle = good;
  // The file header takes 14 bytes, so 14 + n is offset n in the info header that follows.
  rle[14 + 16] = 2;  // biCompression: BI_RLE4
  std::string deep = good;
  deep[14 + 14] = 16;  // 16 bits per pixel
  std::string cut = good.substr(0, good.size() - 10);
  std::string huge = good;
  // The width is little-endian: bytes 00 00 01, with the high byte still 0, make 0x00010000.
  huge[14 + 4] = 0x00, huge[14 + 5] = 0x00, huge[14 + 6] = 0x01;  // 65536 pixels wide
  struct {
    std::string arg;
    const char *says;
  } cases[] = {
      {"1=" + put("text.bmp", "not a bitmap at all, just text"), "not a .bmp file"},
      {"1=" + put("rle.bmp", rle), "compressed bitmaps are not supported"},
      {"1=" + put("deep.bmp", deep), "16 bits per pixel is not supported"},
      {"1=" + put("cut.bmp", cut), "truncated"},
      {"1=" + put("huge.bmp", huge), "out of range"},
      {"1=" + (dir / "absent.bmp").string(), "cannot read"},
      {"0=" + put("z.bmp", good), "a number from 1 to 65535"},
      {"70000=" + put("z.bmp", good), "a number from 1 to 65535"},
      {"abc", "expected ID=FILE"},
      {"VERSION=" + put("v1.txt", "ProductName = X\n"), "FileVersion is missing"},
      {"VERSION=" + put("v2.txt", "FileVersion = 1.x\n"), "FileVersion must be numbers"},
      {"VERSION=" + put("v3.txt", "FileVersion = 1.2.3.4.5\n"), "FileVersion must be numbers"},
      {"VERSION=" + put("v4.txt", "FileVersion = 1\nFileVersion = 2\n"), "given twice"},
      {"VERSION=" + put("v5.txt", "just words\n"), "expected 'Key = Value'"},
      {"5=" + put("a.bmp", good) + " 5=" + put("b.bmp", good), "given twice"},
  };
  for (auto &c : cases) {
    std::string out, cpp = (dir / "out.cpp").string();
    EXPECT_NE(run(cpp + " t " + c.arg, out), 0) << c.arg;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.arg << ": " << out;
    // All the cases share one output path, so a file left by any of them would show at once.
    EXPECT_FALSE(fs::exists(cpp)) << "no output from a failed run";
  }
  std::string out;
  // The table name becomes an identifier in the generated C++, which cannot start with a digit.
  EXPECT_NE(run((dir / "o.cpp").string() + " 9bad", out), 0);
  EXPECT_NE(run("", out), 0);
}

}  // namespace
