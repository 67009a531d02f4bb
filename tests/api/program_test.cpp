// SPDX-License-Identifier: MIT
// Compiled programs: each case runs its texts both ways, compiled on one
// engine and evaluated on a twin in the same state, and wants the two to
// agree on everything (result, span, names in order, values) as well as
// the result written in the case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apiengine.h"
#include "calvix.h"
#include "countalloc.h"

namespace {

struct program {
  calvix_program *p = nullptr;
  program(calvix_engine *e, const std::string &text) { EXPECT_EQ(calvix_compile(e, text.data(), text.size(), &p), 0); }
  ~program() { calvix_progfree(p); }
  operator calvix_program *() const { return p; }
};

std::string show(const calvix_result &r) {
  char b[200];
  if (r.type == CALVIX_INT) std::snprintf(b, sizeof b, "int %d", r.ival);
  else if (r.type == CALVIX_DOUBLE) std::snprintf(b, sizeof b, "double %.17g", r.dval);
  else std::snprintf(b, sizeof b, "error %d at %zu+%zu", r.error, r.offset, r.length);
  return b;
}

// Every name and value in slot order, as one line.
std::string table(calvix_engine *e) {
  std::string s;
  char n[CALVIX_NAME_MAX + 1];
  calvix_result r;
  for (int i = 4; calvix_slot(e, i, n, sizeof n, &r) == 0; i++) s += std::string(n) + "=" + show(r) + " ";
  return s;
}

// Runs p on a and evaluates text on b: the two must agree; returns the
// run's result as show() prints it.
std::string both(calvix_program *p, calvix_engine *a, calvix_engine *b, const std::string &text) {
  calvix_result ra, rb;
  int ca = calvix_run(p, &ra);
  int cb = calvix_evaln(b, text.data(), text.size(), &rb);
  EXPECT_EQ(ca, cb) << text;
  EXPECT_EQ(show(ra), show(rb)) << text;
  EXPECT_EQ(ra.offset, rb.offset) << text;
  EXPECT_EQ(ra.length, rb.length) << text;
  EXPECT_EQ(table(a), table(b)) << text;
  return show(ra);
}

struct step {
  std::string text;
  const char *want;  // the result, as show() prints it
};

struct progcase {
  int names;                 // the engines' size, 0 for the default
  std::vector<step> steps;   // each compiled once, run twice
  const char *after;         // the created names and values at the end
};

// Each step's text compiled and run twice, both ways; the second run
// sees what the first did.
TEST(Programs, AgreeWithEvaluation) {
  const std::string deep = std::string(199, '(') + "1" + std::string(199, ')');
  const std::string deeper = std::string(200, '(') + "1" + std::string(200, ')');
  const std::string count64 = "cat(string(a, n), b)";
  // Spans far into a long text, past what 16 bits hold.
  const std::string far = std::string(70000, ' ') + "x = 2, y = x/0";
  std::vector<progcase> cases = {
      // Effects before a syntax error stay, the error comes where it is.
      {0, {{"x = 5, )", "error 5 at 7+1"}}, "x=int 5 "},
      {0, {{"1/0 + 5", "error 6 at 4+1"}, {"1/0", "error 6 at 3+0"}}, ""},
      {0, {{"x = x + 2, y = 4/x, 1/(x - 2)", "error 6 at 29+0"}}, "x=int 4 y=int 1 "},
      {0, {{"2x", "error 12 at 1+1"}}, "x=int 0 "},
      {0, {{"x y", "error 12 at 2+1"}}, "x=int 0 y=int 0 "},
      {0, {{"y/0 x", "error 6 at 4+1"}}, "y=int 0 x=int 0 "},
      {0, {{"a(", "error 1 at 0+1"}}, "a=int 0 "},
      // Names made in order until the table is full, then 13 at the name.
      {0, {{"a+b+c+d+f+g+h", "error 13 at 12+1"}}, "a=int 0 b=int 0 c=int 0 d=int 0 f=int 0 g=int 0 "},
      {6, {{"p = 1, q = 2, r", "error 13 at 14+1"}}, "p=int 1 q=int 2 "},
      {0, {{"ucase(aa) + ucase(bb) + ucase(cc) + ucase(dd)", "error 13 at 42+2"}},
       "aa=int 0 AA=int 0 bb=int 0 BB=int 0 cc=int 0 CC=int 0 "},
      // Assignments and reads in reading order.
      {0, {{"x = 1", "int 1"}, {"x + (x = 5)", "int 6"}, {"x = x + 1, x % 7", "int 6"}}, "x=int 7 "},
      {0, {{"2 * x = 3 + 4", "int 14"}, {"x = y = 2.5", "double 2.5"}}, "x=double 2.5 y=double 2.5 "},
      {0, {{"-x = 3", "int -3"}, {"--x", "int 3"}, {"1.5, 2", "double 2"}}, "x=int 3 "},
      // Constants folded keep their errors and types.
      {0, {{"2^3^2", "int 64"}, {"0^2", "error 10 at 2+1"}, {"200/3", "double 66.666666666666671"}}, ""},
      {0, {{"-2147483647 - 1", "double -2147483648"}, {"sin(0) + int(2.7)", "double 2"}}, ""},
      // The generator draws on every run.
      {0, {{"rnd(32767), rnd(32767)", "double 18467"}, {"rnd(32767)", "double 19169"}}, ""},
      // String calls: names from constants, and from counts the run knows.
      {0, {{"n = 2", "int 2"}, {"ltrim(abcdef, n)", "int 0"}, {"ef = 7, ltrim(abcdef, n)", "int 7"}},
       "n=int 2 abcdef=int 0 ef=int 7 "},
      {0, {{"n = 3, rtrim(abcdef, n) + len(cat(ab, cd))", "int 4"}}, "n=int 3 abcdef=int 0 abc=int 0 ab=int 0 cd=int 0 "},
      {0, {{"n = -1, string(abc, n)", "error 4 at 21+1"}}, "n=int -1 abc=int 0 "},
      {0, {{"n = 2.0, ltrim(abc, n)", "error 4 at 21+1"}}, "n=double 2 abc=int 0 "},
      {0, {{"n = 64, " + count64, "error 15 at 23+1"}}, "n=int 64 a=int 0 "},
      {0, {{"n = 1, cat(ltrim(xyz, n), ltrim(abc, n + 1))", "int 0"}}, "n=int 1 xyz=int 0 abc=int 0 zbc=int 0 "},
      {0, {{"cat(ucase(ab), ))", "int 0"}, {"ucase(pi)", "double 3.1415926535897931"}}, "ab=int 0 ABAB=int 0 "},
      {0, {{"n = 2, len(ltrim(abc, n)) + len(x)", "int 3"}}, "n=int 2 abc=int 0 x=int 0 "},
      {0, {{"ucase ab", "error 3 at 6+2"}, {"cat(ab cd)", "error 4 at 7+2"}}, "ab=int 0 cd=int 0 "},
      {0, {{far, "error 6 at 70014+0"}}, "x=int 2 y=int 0 "},
      // Nesting at the bound and one past it.
      {0, {{deep, "int 1"}, {deeper, "error 15 at 199+1"}}, ""},
      // The empty text, blanks, bytes no rule takes.
      {0, {{"", "error 5 at 0+0"}, {"  ", "error 5 at 2+0"}, {"1 \x01", "error 12 at 2+1"}, {"\xff", "error 5 at 0+1"}}, ""},
  };
  for (const progcase &c : cases) {
    engine a(c.names), b(c.names);
    std::string all;
    for (const step &s : c.steps) {
      program p(a, s.text);
      EXPECT_EQ(both(p, a, b, s.text), s.want) << "text: " << s.text;
      both(p, a, b, s.text);
      all += s.text + "; ";
    }
    EXPECT_EQ(table(a), c.after) << all;
  }
}

const char *CALVIX_API twice(void *, int, const calvix_value *args, calvix_value *out) {
  if (args[0].dval < 0) return "a negative argument";
  out->type = CALVIX_DOUBLE;
  out->dval = args[0].dval * 2;
  return nullptr;
}

// Each argument times its place, so that their order shows.
const char *CALVIX_API wsum(void *, int n, const calvix_value *args, calvix_value *out) {
  out->type = CALVIX_DOUBLE;
  for (int i = 0; i < n; i++) out->dval += args[i].dval * (i + 1);
  return nullptr;
}

// Strict names and functions of the caller's own, both ways; a function
// added after compiling changes what the program means, as it changes
// the text's meaning.
TEST(Programs, StrictNamesAndFunctions) {
  calvix_config o = CALVIX_CONFIG_INIT;
  o.strict = 1;
  calvix_engine *a, *b;
  ASSERT_EQ(calvix_create(&o, &a), 0);
  ASSERT_EQ(calvix_create(&o, &b), 0);
  for (calvix_engine *e : {a, b}) {
    ASSERT_EQ(calvix_addfunc(e, "twice", 1, twice, nullptr), 0);
    ASSERT_EQ(calvix_addfunc(e, "wsum", CALVIX_VARARGS, wsum, nullptr), 0);
  }
  for (const step &s : std::vector<step>{
           {"x + 1", "error 16 at 0+1"},
           {"y x", "error 16 at 0+1"},
           {"x = 2, x * 3", "int 6"},
           {"ucase(x) + 1", "error 16 at 0+8"},
           {"X = 1, ucase(x) + wsum(1, x, 0.5)", "double 7.5"},
           {"twice(x) + twice(-1)", "error 17 at 11+5"},
           {"wsum() + wsum(x)", "double 2"},
           {"twice(1, 2)", "error 4 at 7+1"},
           {"twice x", "error 3 at 6+1"},
           {"gg(2)", "error 1 at 0+2"},
       }) {
    program p(a, s.text);
    EXPECT_EQ(both(p, a, b, s.text), s.want) << "text: " << s.text;
  }
  calvix_result r;
  program q(a, "twice(-1)");
  calvix_run(q, &r);
  EXPECT_STREQ(r.message, "a negative argument");
  program g(a, "gg(2)");
  for (calvix_engine *e : {a, b}) ASSERT_EQ(calvix_addfunc(e, "gg", 1, twice, nullptr), 0);
  EXPECT_EQ(both(g, a, b, "gg(2)"), "double 4");
  calvix_free(a);
  calvix_free(b);
}

// A name the program reads as a variable became a function of the
// caller's: from then on its runs mean what the text means, even once a
// string call has made a variable of that name again (the scanner reads
// the name as the function).
TEST(Programs, ANameThatBecameAFunction) {
  engine a, b;
  const std::string text = "fx + 1";
  program p(a, text);
  EXPECT_EQ(both(p, a, b, text), "int 1");
  EXPECT_EQ(both(p, a, b, text), "int 1");
  calvix_reset(a);
  calvix_reset(b);
  for (calvix_engine *e : {static_cast<calvix_engine *>(a), static_cast<calvix_engine *>(b)})
    ASSERT_EQ(calvix_addfunc(e, "fx", 1, twice, nullptr), 0);
  program q(a, "lcase(fx)");
  EXPECT_EQ(both(q, a, b, "lcase(fx)"), "int 0");
  EXPECT_EQ(table(a), "fx=int 0 ");
  EXPECT_EQ(both(p, a, b, text), "error 3 at 3+1");
  EXPECT_EQ(both(p, a, b, text), "error 3 at 3+1");
}

// A program stays valid across resets and the caller's sets, and finds or
// makes its names again after a reset, in its own order.
TEST(Programs, AcrossResetAndSets) {
  engine a, b;
  const std::string text = "x*2 + y";
  program p(a, text);
  EXPECT_EQ(both(p, a, b, text), "int 0");
  ASSERT_EQ(calvix_setint(a, "x", 20), 0);
  ASSERT_EQ(calvix_setint(b, "x", 20), 0);
  EXPECT_EQ(both(p, a, b, text), "int 40");
  ASSERT_EQ(calvix_setdouble(a, "y", 0.5), 0);
  ASSERT_EQ(calvix_setdouble(b, "y", 0.5), 0);
  EXPECT_EQ(both(p, a, b, text), "double 40.5");
  calvix_reset(a);
  calvix_reset(b);
  ASSERT_EQ(calvix_setint(a, "y", 3), 0);
  ASSERT_EQ(calvix_setint(b, "y", 3), 0);
  EXPECT_EQ(both(p, a, b, text), "int 3");
  EXPECT_EQ(table(a), "y=int 3 x=int 0 ");
  // Filled by others between runs: the run fails where its name would be made.
  calvix_reset(a);
  calvix_reset(b);
  for (const char *n : {"a1", "a2", "a3", "a4", "a5", "a6"}) {
    ASSERT_EQ(calvix_setint(a, n, 1), 0);
    ASSERT_EQ(calvix_setint(b, n, 1), 0);
  }
  EXPECT_EQ(both(p, a, b, text), "error 13 at 0+1");
}

// Compiling changes nothing in the engine and keeps nothing of the text.
TEST(Programs, CompileTouchesNothing) {
  engine a, b;
  std::string text = "q = rnd(10), w + ucase(z)";
  calvix_program *p = nullptr;
  ASSERT_EQ(calvix_compile(a, text.data(), text.size(), &p), 0);
  EXPECT_EQ(calvix_count(a), 4);
  const std::string kept = text;
  text.assign(text.size(), '?');
  EXPECT_EQ(both(p, a, b, kept), "double 0");
  EXPECT_EQ(table(a), "q=double 0.012512588885158849 w=int 0 z=int 0 Z=int 0 ");
  calvix_progfree(p);
}

// A zero byte ends the text as it ends an evaluation's.
TEST(Programs, ZeroByteEndsTheText) {
  engine a, b;
  const std::string text("1 + 2\0 junk", 11);
  program p(a, text);
  EXPECT_EQ(both(p, a, b, text), "int 3");
}

TEST(Programs, Refusals) {
  engine a;
  calvix_program *p = reinterpret_cast<calvix_program *>(&a);
  EXPECT_EQ(calvix_compile(a, "1", 1, nullptr), CALVIX_EARG);
  EXPECT_EQ(calvix_compile(a, nullptr, 1, &p), CALVIX_EARG);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(calvix_compile(a, nullptr, 0, &p), 0);
  calvix_result r;
  EXPECT_EQ(calvix_run(p, nullptr), CALVIX_EARG);
  EXPECT_EQ(calvix_run(nullptr, &r), CALVIX_EARG);
  EXPECT_EQ(calvix_run(p, &r), 5);
  calvix_progfree(p);
  calvix_progfree(nullptr);
}

// The process-wide engine: the same one the exports evaluate in.
TEST(Programs, SharedEngine) {
  program p(nullptr, "k = k + 1");
  calvix_result r;
  EXPECT_EQ(calvix_run(p, &r), 0);
  EXPECT_EQ(calvix_run(p, &r), 0);
  EXPECT_EQ(show(r), "int 2");
  EXPECT_EQ(EXPRES("k"), 2.0f);
  program q(calvix_shared(), "k * 10");
  EXPECT_EQ(calvix_run(q, &r), 0);
  EXPECT_EQ(show(r), "int 20");
}

// Running allocates nothing, whatever the text does, failures included.
TEST(Programs, RunsWithoutAllocating) {
  engine a;
  for (const char *text : {"x*x + 2*x + 1", "ucase(ab) + ltrim(abcdef, n)", "x = x + 1, x % 7", "1/0 + 5", "a+b+c+d+f+g+h",
                           "(1"}) {
    program p(a, text);
    calvix_result r;
    calvix_run(p, &r);
    long before = alloccount();
    for (int i = 0; i < 100; i++) calvix_run(p, &r);
    EXPECT_EQ(alloccount() - before, 0) << text;
  }
}

}  // namespace
