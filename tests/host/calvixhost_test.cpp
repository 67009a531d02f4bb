// SPDX-License-Identifier: MIT
// calvix-host end to end: the program with the real libcalvix.so, driven by
// scripts on standard input, as a person or a script would drive it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Drives the host program as a separate process and compares its standard output, standard error
// and exit status with fixed texts. Each test gets an empty scratch folder, and run() writes the
// script there, starts the program through the shell with that folder as its working directory,
// and reads both output files back into a result. A test that calls run() twice starts two
// processes, which share nothing but the files in that folder. Expected outputs depend on the
// order of the script's commands, since evaluating a text can change the engine's variables.
struct result {
  // An exit status lies in 0 to 255, so -1 cannot be mistaken for one; run() also stores it when
  // the shell did not exit normally.
  int status = -1;
  std::string out, err;
};

// Reads the bytes unchanged, so that a PNG or a stray carriage return is compared as written. A
// file that cannot be opened gives an empty string and no error.
std::string readfile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes one shell word of s. Inside single quotes the shell takes every character literally except
// the quote itself, so each quote closes the quoting, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'.
std::string shellquote(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class Host : public ::testing::Test {
protected:
  // Absolute or relative as the scratch macro gives it. Files a test puts here before run() can be
  // named in args without a path.
  fs::path dir;
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name together keep the folders of different tests apart. Clearing the folder
    // first stops a file left by an earlier run of the same test from satisfying a check.
    dir = fs::path(CALVIX_HOST_SCRATCH) / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }

  // Runs calvix-host in the scratch folder with the script on its standard input.
  result run(const std::string &script, const std::string &args = "") {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes
    // in.txt before the shell opens it. A named stream would still hold the script in its buffer
    // when the program starts.
    std::ofstream(dir / "in.txt", std::ios::binary) << script;
    // args goes in unquoted on purpose: the shell splits it into words, so one string can carry
    // several options, and a file name with a space in it would need shellquote() from the caller.
    // The redirections belong to the host program alone and are opened after the cd, so their
    // names are relative to dir.
    std::string cmd = "cd " + shellquote(dir.string()) + " && " + shellquote(CALVIX_HOST) + " " + args +
                      " < in.txt > out.txt 2> err.txt";
    int rc = std::system(cmd.c_str());
    result r;
    // std::system returns a wait status, not an exit code, so it has to be unpacked. The shell
    // passes on the status of its last command, which is the host's when the cd succeeded.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    // The next run() overwrites these files, so their contents are copied into the result at once
    // and an earlier result stays valid.
    r.out = readfile(dir / "out.txt");
    r.err = readfile(dir / "err.txt");
    return r;
  }
};

TEST_F(Host, EachReadPrintsOneLine) {
  result r = run(
      "add c1 10 10\n"
      "set c1 StrInput x = 2*pi, x/2\n"
      "get c1 NumValue\n"
      "get c1 isnumexpr\n"
      "get c1 StrLength\n"
      "get c1 StrInput\n"
      "get c1 Name\n"
      "expres x\n"
      "chkexpr 1 +\n"
      "matstrlen \"  two  \"\n"
      "rect c1\n"
      "list\n"
      "mode\n"
      "echo done\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "c1.NumValue = 3.1415927\n"
            "c1.IsNumExpr = True\n"
            "c1.StrLength = 13\n"
            "c1.StrInput = \"x = 2*pi, x/2\"\n"
            "c1.Name = \"c1\"\n"
            "EXPRES \"x\" = 6.2831855\n"
            "CHKEXPR \"1 +\" = 0\n"
            "MATSTRLEN \"  two  \" = 7\n"
            "c1.rect = 10 10 28 28\n"
            "Form1: c1\n"
            "mode = design\n"
            "done\n");
}

// A counting text shows how often each message evaluates: twice per read
// of an output, four times per set, never for a read of the input.
TEST_F(Host, EvaluationsShowInACounter) {
  // k counts from 0, so the four evaluations of set leave 4. The read then prints 5.0 but leaves
  // 6, which shows that the printed value comes from the first of its two evaluations. Reading
  // StrInput leaves k at 6. The expres k lines only look and do not count.
  result r = run(
      "add c1\n"
      "set c1 StrInput k = k + 1\n"
      "expres k\n"
      "get c1 NumValue\n"
      "expres k\n"
      "get c1 StrInput\n"
      "expres k\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "EXPRES \"k\" = 4.0\n"
            "c1.NumValue = 5.0\n"
            "EXPRES \"k\" = 6.0\n"
            "c1.StrInput = \"k = k + 1\"\n"
            "EXPRES \"k\" = 6.0\n");
}

// The unclosed parenthesis makes the text invalid, yet the control keeps it: the length is still
// that of all 6 characters.
TEST_F(Host, InvalidTextReadsAsZero) {
  result r = run("add c1\nset c1 StrInput (1 + 2\nget c1 NumValue\nget c1 IsNumExpr\nget c1 StrLength\n");
  EXPECT_EQ(r.out, "c1.NumValue = 0.0\nc1.IsNumExpr = False\nc1.StrLength = 6\n");
}

// Bad commands: one line each on standard error with the line number; the
// session goes on and the exit status tells.
TEST_F(Host, BadCommandsAreReportedAndTheSessionGoesOn) {
  result r = run(
      "add c1\n"
      "frobnicate\n"
      "get c2 NumValue\n"
      "get c1 Colour\n"
      "move c1 ten 10\n"
      "move c1 10 99999\n"
      "size c1 10\n"
      "set c1 StrInput \"open\n"
      "set c1 StrInput \"a\" b\n"
      "set c1 StrInput \"\\x00\"\n"
      "add c1\n"
      "mode fast\n"
      "client run\n"
      "rect c1 extra\n"
      "get c1 StrLength\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "c1.StrLength = 0\n");
  std::istringstream err(r.err);
  std::string line;
  int n = 0;
  const int lines[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  while (std::getline(err, line)) {
    // Stops before lines[n] would be read past its 13 entries when more messages arrive than
    // expected; too few are caught by the count after the loop.
    ASSERT_LT(n, 13) << line;
    EXPECT_EQ(line.rfind("<stdin>:" + std::to_string(lines[n]) + ": ", 0), 0u) << line;
    ++n;
  }
  EXPECT_EQ(n, 13) << r.err;
  EXPECT_NE(r.err.find("<stdin>:2: unknown command \"frobnicate\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("<stdin>:3: no control \"c2\""), std::string::npos) << r.err;
}

// The same kind of error that a plain session survives ends this one: "two" is never echoed, while
// the output from before the error is kept.
TEST_F(Host, StrictStopsAtTheFirstBadCommand) {
  result r = run("echo one\nbogus\necho two\n", "--strict");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "one\n");
  EXPECT_EQ(r.err, "<stdin>:2: unknown command \"bogus\" (help lists them)\n");
}

TEST_F(Host, ScriptFileNamesItsLines) {
  std::ofstream(dir / "s.txt") << "echo a\n\n# nothing\nnope\n";
  result r = run("", "--script s.txt");
  EXPECT_EQ(r.out, "a\n");
  EXPECT_EQ(r.err, "s.txt:4: unknown command \"nope\" (help lists them)\n");
}

// The doubled backslashes leave the escapes for the host to decode, not the compiler. Each escape
// stands for one byte, so the stored text is 13 bytes long, and the read writes it back with the
// same escapes.
TEST_F(Host, QuotedTextsRoundTrip) {
  result r = run("add c1\nset c1 StrInput \"  1 +\\t2 \\\"q\\\" \\xE9\"\nget c1 StrInput\nget c1 StrLength\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "c1.StrInput = \"  1 +\\t2 \\\"q\\\" \\xE9\"\nc1.StrLength = 13\n");
}

// The 100 by 60 asked for at creation and the later 90 by 90 both end as 28 by 28, whereas a move
// changes the position and leaves the size alone.
TEST_F(Host, DesignResizeSnapsBackMovingIsFree) {
  result r = run("add c1 10 10 100 60\nrect c1\nsize c1 90 90\nrect c1\nmove c1 40 30\nrect c1\n");
  EXPECT_EQ(r.out, "c1.rect = 10 10 28 28\nc1.rect = 10 10 28 28\nc1.rect = 40 30 28 28\n");
}

// With only a run client the instance has width and height 0 and nothing is drawn at its corner,
// which stays white, but its properties still evaluate.
TEST_F(Host, RunTimeOnlyInstancesTakeNoRoom) {
  result r = run("add c1 10 10 100 60\nrect c1\nset c1 StrInput 6*7\nget c1 NumValue\nmode\nshot s.png\npixel 10 10\n", "--run");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "c1.rect = 10 10 0 0\nc1.NumValue = 42.0\nmode = run\npixel 10 10 = #FFFFFF\n");
}

// Both clients in one process share the library: the picture and the
// variables.
TEST_F(Host, BothClientsShareOneLibrary) {
  // Here b, made in the run client, is 28 by 28 and not 0 by 0 as with --run alone, because the
  // design client is present in the same process. b computes 5*3 from the v that a's text
  // assigned. The client command chooses which client the following lines act on.
  result r = run(
      "add a 10 10\nset a StrInput v = 5\nget a NumValue\n"
      "client run\nadd b 20 20 60 60\nrect b\nset b StrInput v*3\nget b NumValue\n"
      "client design\nexpres v\n",
      "--both");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a.NumValue = 5.0\nb.rect = 20 20 28 28\nb.NumValue = 15.0\nEXPRES \"v\" = 5.0\n");
}

// A design client can move among all three modes, but one started with --run cannot go back to
// design and reports that as an error.
TEST_F(Host, ModesOfTheDesignEnvironment) {
  result r = run("mode run\nmode\nmode break\nmode\nmode design\nmode\n");
  EXPECT_EQ(r.out, "mode = run\nmode = break\nmode = design\n");
  result p = run("mode design\n", "--run");
  EXPECT_EQ(p.status, 1);
  EXPECT_NE(p.err.find("<stdin>:1: cannot switch the run client to design"), std::string::npos) << p.err;
}

// The screenshot: the picture inside each instance's border.
TEST_F(Host, ScreenshotShowsThePicture) {
  result r = run("add c1 10 20\nshot s.png\npixel 11 21\npixel 13 31\npixel 36 30\npixel 36 46\npixel 9 20\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The window spans 10..37 x 20..47, its client area 11..36 x 21..46.
  // Client pixel (0,0) is the picture's black frame, (2,10) a stroke of the
  // C in blue; the last column and row shown are the picture's 25th, its
  // dark grey shadow, as the border clips the rest. Outside stays white.
  EXPECT_EQ(r.out,
            "pixel 11 21 = #000000\n"
            "pixel 13 31 = #0000FF\n"
            "pixel 36 30 = #808080\n"
            "pixel 36 46 = #808080\n"
            "pixel 9 20 = #FFFFFF\n");
  std::string png = readfile(dir / "s.png");
  // The sizes below are read from bytes 16 to 23, so a shorter file must end the test here and not
  // be indexed past its end.
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Reads four bytes, highest first, as PNG stores its numbers. Each goes through unsigned char,
  // since a plain char may be signed and would spread its sign bit over the higher bytes. The
  // bytes 00 00 01 40 give 320.
  auto be32 = [&](size_t o) {
    return static_cast<unsigned>(static_cast<unsigned char>(png[o])) << 24 | static_cast<unsigned char>(png[o + 1]) << 16 |
           static_cast<unsigned char>(png[o + 2]) << 8 | static_cast<unsigned char>(png[o + 3]);
  };
  // Width and height open the first chunk's data, after 8 bytes of signature, 4 of chunk length
  // and 4 of chunk type.
  EXPECT_EQ(be32(16), 320u);
  EXPECT_EQ(be32(20), 240u);
}

// The second run is a new process, so whatever it lists can only have come from calc.frm. The
// first run is asserted because the second means nothing without that file.
TEST_F(Host, SavedFormOpensAgain) {
  result r = run("form Calc 100 50\nadd a 5 5\nset a StrInput 1+2\nset a Tag first\nadd b 40 5\nset b StrInput \"q \\\"x\\\"\"\nsave calc.frm\n");
  ASSERT_EQ(r.status, 0) << r.err;
  result s = run("list\nget a StrInput\nget a Tag\nget a NumValue\nget b StrInput\nrect b\n", "calc.frm");
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, "Calc: a b\na.StrInput = \"1+2\"\na.Tag = \"first\"\na.NumValue = 3.0\nb.StrInput = \"q \\\"x\\\"\"\nb.rect = 40 5 28 28\n");
}

TEST_F(Host, FormsOfOneClient) {
  result r = run("form Two 80 40\nadd x\nform Form1\nadd y\nlist\nform Two\nlist\nclose\nlist\nclose\nlist\nadd z\n");
  EXPECT_EQ(r.out, "Form1: y\nTwo: x\nForm1: y\n");
  EXPECT_NE(r.err.find("<stdin>:11: the design client has no form open"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("<stdin>:12: the design client has no form open"), std::string::npos) << r.err;
}

TEST_F(Host, StartingFailures) {
  std::ofstream(dir / "bad.frm") << "Begin Form F\n   Begin Calvix c\n      NoSuch = 1\n   End\nEnd\n";
  result r = run("", "bad.frm");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot open bad.frm"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bad.frm:3"), std::string::npos) << r.err;
  result l = run("", "--lib /nonexistent/libcalvix.so");
  EXPECT_EQ(l.status, 1);
  EXPECT_NE(l.err.find("cannot load /nonexistent/libcalvix.so"), std::string::npos) << l.err;
  result o = run("", "--frob");
  EXPECT_EQ(o.status, 2);
}

// What a form file stores, get and set reach; what the control works out
// itself is refused with the reason, under --strict too.
TEST_F(Host, EveryStoredPropertyAndReadOnlyOnes) {
  // After Name is set, the control answers to its new name only, so the reads use "first". Left
  // shows the later 40 and Top the 6 from add; the sizes are 0 because this is a run client.
  result r = run(
      "add c1 5 6\n"
      "set c1 Tag a tag\n"
      "set c1 Left 40\n"
      "set c1 Name first\n"
      "get first Tag\n"
      "get first Left\n"
      "get first Top\n"
      "get first Width\n"
      "get first height\n"
      "get first name\n",
      "--run");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "first.Tag = \"a tag\"\n"
            "first.Left = 40\n"
            "first.Top = 6\n"
            "first.Width = 0\n"
            "first.Height = 0\n"
            "first.Name = \"first\"\n");
  // The property is set with the spelling given here, strlength in small letters, so the checks
  // below match the message before and after the property's name but not the name itself.
  struct {
    const char *prop;
  } outputs[] = {{"NumValue"}, {"IsNumExpr"}, {"strlength"}};
  for (auto &o : outputs) {
    result k = run("add c1\nset c1 StrInput 6*7\nset c1 " + std::string(o.prop) + " 3\necho not reached\n", "--strict");
    EXPECT_EQ(k.status, 1) << o.prop;
    EXPECT_EQ(k.out, "") << o.prop;
    EXPECT_NE(k.err.find("<stdin>:3: c1."), std::string::npos) << k.err;
    EXPECT_NE(k.err.find(" is read-only: the control works it out afresh"), std::string::npos) << k.err;
  }
}

// Entries without a closing newline check just the beginning of their line. The count of 10 lines
// catches a property that is added or dropped without being named here.
TEST_F(Host, PropsListsTypesAndAccess) {
  result r = run("add c1\nprops c1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const char *want[] = {
      "c1.Name             text     read-write  saved\n",
      "c1.StrInput         text     read-write  saved\n",
      "c1.NumValue         real     read-only   saved  (the control works it out afresh whenever it is read)\n",
      "c1.IsNumExpr        boolean  read-only   saved",
      "c1.StrLength        integer  read-only   saved",
      "c1.Width            integer  read-write  saved\n",
      "c1.Height           integer  read-write  saved\n",
  };
  for (const char *w : want) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10) << r.out;
  // A new process has no c1, so each of these three lines fails, and one message per line is
  // expected.
  result bad = run("props\nprops nobody\nprops c1 extra\n");
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 3) << bad.err;
}

// A leading newline in a searched text ties it to the start of a line, so a mention in the middle
// of a sentence does not count. Command names, like property names, are found in either case.
TEST_F(Host, HelpExplainsOneCommand) {
  result r = run("help set\nhelp PROPS\nhelp nope\nhelp set get\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("set NAME PROP VALUE", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("read-only property"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nprops NAME"), std::string::npos) << r.out;
  EXPECT_EQ(r.err,
            "<stdin>:3: no command \"nope\" (help lists them)\n"
            "<stdin>:4: too many words\n");
  result all = run("help\n");
  for (const char *c : {"\nprops NAME", "\nhelp [CMD]", "\nquit"}) EXPECT_NE(all.out.find(c), std::string::npos) << c;
}

// Options as getopt_long reads them, and what is wrong with a bad one.
TEST_F(Host, Options) {
  // Status 2 covers a bad command line and a script that cannot be read; a form file that cannot
  // be read gives 1. Giving the same mode twice is accepted, and only two different ones exclude
  // each other. An abbreviation must fit one option alone: --scr does, while --s would fit both
  // --script and --strict.
  std::ofstream(dir / "s.txt") << "expres 1+1\n";
  struct {
    const char *args;
    int status;
    const char *out, *err;  // err: what standard error contains
  } cases[] = {
      {"--script s.txt", 0, "EXPRES \"1+1\" = 2.0\n", ""},
      {"--script=s.txt", 0, "EXPRES \"1+1\" = 2.0\n", ""},
      {"--scr s.txt --run", 0, "EXPRES \"1+1\" = 2.0\n", ""},  // a unique abbreviation
      {"--design --design --script s.txt", 0, "EXPRES \"1+1\" = 2.0\n", ""},
      {"--design --run", 2, "", "calvix-host: --design and --run exclude each other"},
      {"--both --run", 2, "", "calvix-host: --both and --run exclude each other"},
      {"--script", 2, "", "calvix-host: --script needs a value"},
      {"--strict=yes", 2, "", "calvix-host: --strict takes no value"},
      {"--frob", 2, "", "calvix-host: unknown option --frob"},
      {"a.frm b.frm", 2, "", "calvix-host: one form file only"},
      {"--script .", 2, "", "calvix-host: cannot read .: Is a directory"},
      {"--script nonesuch.txt", 2, "", "calvix-host: cannot read nonesuch.txt: No such file or directory"},
      {"nonesuch.frm", 1, "", "nonesuch.frm: cannot read: No such file or directory"},
  };
  for (auto &c : cases) {
    result r = run("", c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
  // run() always supplies in.txt as standard input, so this case builds its own command. The shell
  // can open a directory for reading, and the failure comes only when the host reads from it.
  int rc = std::system(("cd " + shellquote(dir.string()) + " && " + shellquote(CALVIX_HOST) +
                        " < . > out.txt 2> err.txt").c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << rc;
  EXPECT_EQ(readfile(dir / "err.txt"), "calvix-host: cannot read standard input: Is a directory\n");
  result v = run("", "--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("calvix-host ", 0), 0u) << v.out;
  EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 1) << v.out;
}

// The examples run as their comments say, with no error and no warning.
TEST_F(Host, Examples) {
  // The program runs inside the examples folder so that the relative names in args resolve, while
  // its output is redirected to the scratch folder. The output must equal the expected file byte
  // for byte, so a change to an example needs its expected file changed too.
  const fs::path ex = CALVIX_EXAMPLES;
  struct {
    const char *args, *expected;
  } cases[] = {
      {"loan.frm --script loan.txt", "loan.expected"},
      {"--both --script clients.txt", "clients.expected"},
  };
  for (auto &c : cases) {
    std::string cmd = "cd " + shellquote(ex.string()) + " && " + shellquote(CALVIX_HOST) + " " + c.args + " > " +
                      shellquote((dir / "out.txt").string()) + " 2> " + shellquote((dir / "err.txt").string());
    int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << c.args;
    EXPECT_EQ(readfile(dir / "err.txt"), "") << c.args;
    EXPECT_EQ(readfile(dir / "out.txt"), readfile(fs::path(CALVIX_HOST_TESTDATA) / c.expected)) << c.args;
  }
}

}  // namespace
