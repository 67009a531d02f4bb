// SPDX-License-Identifier: MIT
// Form files: save and load round trip, malformed files rejected with file,
// line and reason and nothing left behind, saves that fail without damage,
// and the PNG of a painted form.
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"

namespace fs = std::filesystem;

namespace {

struct forms : gauge {
  fs::path dir;
  // mkdtemp writes the directory's final name over the X characters, so the template must be an
  // array and not a string literal.
  void SetUp() override {
    gauge::SetUp();
    char tmpl[] = "/tmp/standin-forms-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    fs::remove_all(dir);
    gauge::TearDown();
  }
  std::string file(const char *name) { return (dir / name).string(); }
  // Binary mode keeps line ends and zero bytes as they are, which the exact comparisons of saved
  // files depend on.
  static std::string slurp(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void spit(const std::string &p, const std::string &text) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the host opens it. The text goes out at its full length, embedded zero bytes included.
    std::ofstream(p, std::ios::binary) << text;
  }
  // One total of what a form can leave behind; equal totals before and after a failed load mean
  // that nothing was kept.
  LONG objects() {
    return host_count(HOSTCOUNT_FORMS) + host_count(HOSTCOUNT_CONTROLS) + host_count(HOSTCOUNT_WINDOWS) +
           host_count(HOSTCOUNT_STRINGS) + host_count(HOSTCOUNT_DCS);
  }
};

// Holds one of each kind the file format has to treat: quotes, a backslash, a line end, a tab,
// bytes above ASCII, and a space and ~ that stay as they are.
const char *awkward = "say \"hi\"\\\n\ttab \xE9t\xE9 ~";

TEST_F(forms, saved_properties_round_trip) {
  // The second control gets the name Gauge1 although it is the second one made, since First does
  // not use up a number.
  HCTL a = make(4, 5, 20, 16, "First"), b = make(40, 30, 25, 19);
  ASSERT_TRUE(host_prop_set(a, "Text", awkward));
  ASSERT_TRUE(host_prop_set(a, "Value", "0.1"));
  ASSERT_TRUE(host_prop_set(a, "Flag", "True"));
  ASSERT_TRUE(host_prop_set(a, "Limit", "42"));
  ASSERT_TRUE(host_prop_set(a, "Scale", "3.4028235e38"));
  ASSERT_TRUE(host_prop_set(a, "Tag", "tag \"quoted\""));
  ASSERT_TRUE(host_prop_set(a, "Secret", "not saved: it can't be read"));
  ASSERT_TRUE(host_prop_set(b, "Value", "-7.5"));
  // Logging starts after the sets, so the count below covers the save alone.
  host_log_enable(1);
  ASSERT_TRUE(host_form_save(form, file("f.frm").c_str())) << host_error();
  EXPECT_EQ(host_log_count(), 0) << "saving sends no message";
  std::string text = slurp(file("f.frm"));
  // Each level is indented by three spaces. Quotes and backslashes get a backslash, and the line
  // end, the tab and the byte E9 become \x0A, \x09 and \xE9.
  for (const char *line : {"Begin Form Form1\n", "   Width = 120\n", "   Begin Gauge First\n", "      Left = 4\n",
                           "      Text = \"say \\\"hi\\\"\\\\\\x0A\\x09tab \\xE9t\\xE9 ~\"\n", "      Flag = True\n",
                           "      Tag = \"tag \\\"quoted\\\"\"\n", "   Begin Gauge Gauge1\n", "      Height = 19\n",
                           "      Value = -7.5\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  EXPECT_EQ(text.find("Secret"), std::string::npos);
  EXPECT_EQ(text.find("Count"), std::string::npos) << "read-only: not saved";

  // The form has to go before the load, because a client refuses a second form of the same name.
  host_form_destroy(form);
  host_log_clear();
  HFORM f = host_form_load(design, file("f.frm").c_str());
  ASSERT_NE(f, 0) << host_error();
  EXPECT_EQ(count(VBM_LOADED), 2);
  EXPECT_EQ(count(VBM_INITIALIZE), 0) << "a loaded instance is not a new one";
  form = f;
  HCTL a2 = host_form_find(f, "First"), b2 = host_form_find(f, "Gauge1");
  ASSERT_NE(a2, 0u);
  ASSERT_NE(b2, 0u);
  EXPECT_EQ(host_form_ctl(f, 0), a2) << "controls keep their order";
  EXPECT_EQ(get(a2, "Text"), awkward);
  EXPECT_EQ(get(a2, "Value"), "0.1");
  EXPECT_EQ(get(a2, "Flag"), "True");
  EXPECT_EQ(get(a2, "Limit"), "42");
  EXPECT_EQ(get(a2, "Scale"), "3.4028235e+38");
  EXPECT_EQ(get(a2, "Tag"), "tag \"quoted\"");
  EXPECT_EQ(get(b2, "Value"), "-7.5");
  EXPECT_EQ(get(b2, "Text"), "");
  RECT r{};
  host_window_rect(host_ctl_hwnd(b2), &r, nullptr);
  EXPECT_EQ(r.left, 40);
  // The bottom edge is 49, the saved Top plus the saved Height, so position and size both came
  // back.
  EXPECT_EQ(r.bottom, 30 + 19);
  // And saving the loaded form gives the same file.
  ASSERT_TRUE(host_form_save(f, file("g.frm").c_str()));
  // The files match byte for byte, so the order of the properties and the way numbers are written
  // don't change on the way through a load.
  EXPECT_EQ(slurp(file("g.frm")), text);
}

const std::string head = "Begin Form F\n   Begin Gauge G1\n";

TEST_F(forms, malformed_files_name_the_line_and_leave_nothing) {
  struct {
    // A std::string and not a char pointer, because the last case contains a zero byte that would
    // cut the text short.
    std::string text;
    // The line the error must name. When an End is missing it is the last line of the file: head
    // and one property make 3.
    int line;
    const char *says;
  } cases[] = {
      {"", 1, "expected 'Begin Form NAME'"},
      {"\n' only a comment\n", 1, "expected 'Begin Form NAME'"},
      {"Begin Forms X\nEnd\n", 1, "expected 'Begin Form NAME'"},
      {"Begin Form 1F\nEnd\n", 1, "not a form name"},
      {"Begin Form F\n   Width = 0\nEnd\n", 2, "Width must be a whole number from 1 to 4096"},
      {"Begin Form F\n   Colour = 3\nEnd\n", 2, "a form has no property Colour"},
      {"Begin Form F\n   Width 30\nEnd\n", 2, "expected 'Name = value'"},
      {"Begin Form F\n   Begin Dial D1\n   End\nEnd\n", 2, "no control class Dial"},
      {"Begin Form F\n   Begin Gauge\n   End\nEnd\n", 2, "expected 'Begin CLASS NAME'"},
      {"Begin Form F\n   Begin Form G\n   End\nEnd\n", 2, "cannot hold another form"},
      {head + "      Text = \"abc\n   End\nEnd\n", 3, "closing quote is missing"},
      {head + "      Text = abc\n   End\nEnd\n", 3, "double quotes"},
      {head + "      Text = \"a\\qb\"\n   End\nEnd\n", 3, "unknown escape \\q"},
      {head + "      Text = \"a\\x00b\"\n   End\nEnd\n", 3, "zero byte"},
      {head + "      Text = \"a\\x4\"\n   End\nEnd\n", 3, "two hexadecimal digits"},
      {head + "      Text = \"a\" b\n   End\nEnd\n", 3, "after the closing quote"},
      {head + "      Flag = \"True\"\n   End\nEnd\n", 3, "without quotes"},
      {head + "      Limit = 70000\n   End\nEnd\n", 3, "Limit: '70000' is not a whole number"},
      {head + "      Value = 1.5.2\n   End\nEnd\n", 3, "not a number"},
      {head + "      Count = 1\n   End\nEnd\n", 3, "Count is read-only"},
      {head + "      Bogus = 1\n   End\nEnd\n", 3, "Gauge has no property Bogus"},
      {head + "      Name = X\n   End\nEnd\n", 3, "given on the Begin line"},
      {head + "      Left = 1\n      left = 2\n   End\nEnd\n", 4, "left is given twice"},
      {head + "      Width = -1\n   End\nEnd\n", 3, "Width must be a whole number from 0"},
      {head + "      Begin Gauge G2\n      End\n   End\nEnd\n", 3, "cannot hold other controls"},
      {head + "   End\n   Begin Gauge g1\n   End\nEnd\n", 4, "already has a control named G1"},
      {head + "   End\nEnd\nBegin Form H\n", 5, "text after the form's 'End'"},
      {head + "   End End\nEnd\n", 3, "text after 'End'"},
      {head + "      Text = \"x\"\n", 3, "the file ends inside G1: 'End' is missing"},
      {head + "   End\n", 3, "the file ends inside F"},
      {std::string("Begin Form F\n   Width = 3") + '\0' + "0\nEnd\n", 2, "zero byte"},
  };
  make();
  // A control with a text already exists, so the baseline is not zero and losing an existing
  // object would show as well as leaving a new one.
  ASSERT_TRUE(host_prop_set(host_form_ctl(form, 0), "Text", "keep"));
  LONG before = objects();
  for (auto &c : cases) {
    std::string p = file("bad.frm");
    spit(p, c.text);
    EXPECT_EQ(host_form_load(design, p.c_str()), 0) << c.text;
    std::string want = p + ":" + std::to_string(c.line) + ": ";
    std::string err = host_error();
    // Searching backwards from position 0 matches only at the start, so the message must begin
    // with the path and the line.
    EXPECT_EQ(err.rfind(want, 0), 0u) << err << "\nfor\n" << c.text;
    EXPECT_NE(err.find(c.says), std::string::npos) << err << "\nfor\n" << c.text;
    EXPECT_EQ(objects(), before) << c.text;
  }
  EXPECT_EQ(host_form_load(design, file("missing.frm").c_str()), 0);
  EXPECT_NE(std::string(host_error()).find("cannot read"), std::string::npos);
}

TEST_F(forms, a_control_that_refuses_a_value_takes_the_whole_form_back) {
  std::string p = file("refused.frm");
  spit(p, "Begin Form Other\n"
          "   Begin Gauge A\n      Text = \"fine\"\n      Limit = 10\n   End\n"
          "   Begin Gauge B\n      Text = \"fine too\"\n      Limit = 500\n   End\n"
          "End\n");
  LONG before = objects();
  EXPECT_EQ(host_form_load(design, p.c_str()), 0);
  EXPECT_EQ(std::string(host_error()).rfind(p + ":8: B refused the value of Limit", 0), 0u) << host_error();
  EXPECT_EQ(objects(), before);
  // A form of a name the client already has is refused before anything is built.
  spit(p, "Begin Form form1\nEnd\n");
  EXPECT_EQ(host_form_load(design, p.c_str()), 0);
  EXPECT_NE(std::string(host_error()).find(":1: the client already has a form named Form1"), std::string::npos);
  // A byte-order mark, comments, blank lines, CR LF line ends and any case
  // of the keywords are fine.
  spit(p, "\xEF\xBB\xBF' a form\r\nbegin form Other\r\n\r\n   BEGIN gauge A\r\n      text = \"x\"\r\n   end\r\nEND\r\n");
  // The refused load above used the name Other as well, so this success also shows that it did not
  // keep the name.
  HFORM f = host_form_load(design, p.c_str());
  ASSERT_NE(f, 0) << host_error();
  EXPECT_EQ(get(host_form_find(f, "a"), "Text"), "x");
}

TEST_F(forms, a_failed_save_leaves_the_old_file_whole) {
  make();
  std::string p = file("keep.frm");
  ASSERT_TRUE(host_form_save(form, p.c_str()));
  std::string old = slurp(p);
  host_prop_set(host_form_ctl(form, 0), "Text", "changed");
  // Both saves below must fail under this fault; it is taken off again before the save that has to
  // succeed.
  host_fault(HOSTFAULT_WRITE, 1);
  EXPECT_FALSE(host_form_save(form, p.c_str()));
  EXPECT_FALSE(host_form_savepng(form, file("keep.png").c_str()));
  host_fault(HOSTFAULT_WRITE, 0);
  EXPECT_NE(std::string(host_error()).find("cannot write"), std::string::npos);
  EXPECT_EQ(slurp(p), old);
  int files = 0;
  // Adds 1 for each entry; the second term is zero whatever the path and merely makes use of e.
  for (auto &e : fs::directory_iterator(dir)) files += 1 + 0 * static_cast<int>(e.path().empty());
  EXPECT_EQ(files, 1) << "no half-written files are left beside it";
  EXPECT_FALSE(host_form_save(form, file("no/such/dir/x.frm").c_str()));
  ASSERT_TRUE(host_form_save(form, p.c_str()));
  EXPECT_NE(slurp(p).find("changed"), std::string::npos);
}

TEST_F(forms, the_painted_form_as_png) {
  make(10, 10, 20, 16);
  // Lets the pending painting happen first, since the picture is taken from what has been painted.
  host_pump();
  std::string p = file("form.png");
  ASSERT_TRUE(host_form_savepng(form, p.c_str())) << host_error();
  png_image img;
  // libpng's simplified reader needs the structure zeroed and its version set before the first
  // call.
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, p.c_str())) << img.message;
  // The format has to be chosen before the buffer is made, because PNG_IMAGE_SIZE works from it:
  // three bytes for each pixel here.
  img.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buf(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) << img.message;
  ASSERT_EQ(img.width, 120u);
  ASSERT_EQ(img.height, 80u);
  auto at = [&](int x, int y) {
    // Rows follow each other without padding: pixel (10, 10) starts at (10 * 120 + 10) * 3 = 3630.
    const unsigned char *q = &buf[(static_cast<size_t>(y) * img.width + x) * 3];
    return static_cast<DWORD>(q[0] << 16 | q[1] << 8 | q[2]);
  };
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(at(x, y), px(x, y)) << x << "," << y;
  EXPECT_EQ(at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(at(10, 10), 0x000000u) << "frame";
  // The frame is one pixel wide, so the picture starts at (11, 11), and 7 pixels further on is
  // palette entry 7.
  EXPECT_EQ(at(11 + 7, 11), picture(7, 0)) << "light grey";
  EXPECT_EQ(at(11 + 12, 11), picture(12, 0)) << "blue";
}

}  // namespace
