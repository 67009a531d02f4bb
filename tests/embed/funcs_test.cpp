// SPDX-License-Identifier: MIT
// Functions of the caller's own: calls of every count, the refusals of
// calvix_addfunc, a failing callback, and what a callback may not do.
#include <climits>
#include <cmath>
#include <string>

#include "countalloc.h"
#include "embedcase.h"

namespace {

// Registers small callbacks with private engines and checks what expressions calling them give. A
// callback reads its typed arguments, fills out and returns null, or returns a text that ends the
// evaluation as error 17. Per-function state travels through the context pointer, which must stay
// valid as long as the function can be called. Most tests start with addall and then compare
// one-line results, so the offsets in the expected errors count characters from the start of the
// text.
double num(const calvix_value &v) { return v.dval; }

// Reads only the doubles, which integer arguments carry as well, and answers with a double even
// for a whole result: hyp(3, 4) is sqrt(9 + 16), shown as "double 5".
const char *CALVIX_API hyp(void *, int, const calvix_value *a, calvix_value *out) {
  out->type = CALVIX_DOUBLE;
  out->dval = std::sqrt(num(a[0]) * num(a[0]) + num(a[1]) * num(a[1]));
  return nullptr;
}

// Integers while every argument is one, as the language's operators.
const char *CALVIX_API sum(void *, int n, const calvix_value *a, calvix_value *out) {
  // Starts true, so a call without arguments gives int 0.
  bool ints = true;
  double d = 0;
  int32_t i = 0;
  for (int k = 0; k < n; k++) {
    ints &= a[k].type == CALVIX_INT;
    // Both totals are kept because the type is known only after the last argument: for sum(1, 2.5)
    // d ends at 3.5 and is used, while i stops at 1 and is dropped.
    d += a[k].dval;
    if (a[k].type == CALVIX_INT) i += a[k].ival;
  }
  out->type = ints ? CALVIX_INT : CALVIX_DOUBLE;
  if (ints) out->ival = i;
  else out->dval = d;
  return nullptr;
}

const char *CALVIX_API seven(void *, int, const calvix_value *, calvix_value *out) {
  out->type = CALVIX_INT;
  out->ival = 7;
  return nullptr;
}

// Copies the whole value on success, type included, so checked(2) stays an int. The returned text
// becomes the message of the error.
const char *CALVIX_API checked(void *, int, const calvix_value *a, calvix_value *out) {
  if (a[0].dval < 0) return "x must not be negative";
  *out = a[0];
  return nullptr;
}

// Reports success but leaves out untouched; the engine is expected to notice this and fail the
// call with its own message.
const char *CALVIX_API novalue(void *, int, const calvix_value *, calvix_value *) { return nullptr; }

const char *CALVIX_API longmsg(void *, int, const calvix_value *, calvix_value *) {
  // Static, so the characters are still there when the engine reads them after the return. Of the
  // 300, the tests expect 127 to reach the result.
  static const std::string m(300, 'm');
  return m.c_str();
}

// Counts before answering, so the value is the number of calls so far on top of what ctx started
// with.
const char *CALVIX_API counter(void *ctx, int, const calvix_value *, calvix_value *out) {
  int *n = static_cast<int *>(ctx);
  out->type = CALVIX_INT;
  out->ival = ++*n;
  return nullptr;
}

// The arguments' types and values as a text, kept in ctx.
const char *CALVIX_API seen(void *ctx, int n, const calvix_value *a, calvix_value *out) {
  std::string &s = *static_cast<std::string *>(ctx);
  // Keeps the arguments of the latest call only.
  s.clear();
  char b[80];
  for (int k = 0; k < n; k++) {
    std::snprintf(b, sizeof b, "%s%s %d %g", k ? ", " : "", a[k].type == CALVIX_INT ? "int" : "double",
                  a[k].ival, a[k].dval);
    s += b;
  }
  out->type = CALVIX_INT;
  out->ival = n;
  return nullptr;
}

// A failed ASSERT here leaves only this helper, not the test that called it. One name, hyp, begins
// another, hypotenuse, so calls to both show that names are matched whole; all8 runs sum under a
// fixed count.
void addall(calvix_engine *e) {
  ASSERT_EQ(calvix_addfunc(e, "hyp", 2, hyp, nullptr), 0);
  ASSERT_EQ(calvix_addfunc(e, "sum", CALVIX_VARARGS, sum, nullptr), 0);
  ASSERT_EQ(calvix_addfunc(e, "seven", 0, seven, nullptr), 0);
  ASSERT_EQ(calvix_addfunc(e, "checked", 1, checked, nullptr), 0);
  ASSERT_EQ(calvix_addfunc(e, "novalue", 1, novalue, nullptr), 0);
  ASSERT_EQ(calvix_addfunc(e, "hypotenuse", 2, hyp, nullptr), 0);
  ASSERT_EQ(calvix_addfunc(e, "all8", 8, sum, nullptr), 0);
}

// Builds a call with n ones, 2n + 4 characters long. For n = 200 the comma before the last one is
// at offset 401, which is where the overflow is expected; 199 still fits.
std::string ones(int n) {
  std::string s = "sum(";
  for (int i = 0; i < n; i++) s += i ? ",1" : "1";
  return s + ")";
}

}  // namespace

TEST(Funcs, CallsOfEveryCount) {
  engine e;
  addall(e);
  // Results keep their type in the surrounding expression: seven() / 2 is integer division and
  // gives 3. Arguments are worked out from left to right, so in sum(x = 2, x * 3) the second sees
  // the new x and the total is 2 + 6.
  runcases(e, {
                  {"hyp(3, 4)", "double 5"},
                  {"hypotenuse(6, 8)", "double 10"},
                  {"sum()", "int 0"},
                  {"sum( )", "int 0"},
                  {"sum(1, 2, 3)", "int 6"},
                  {"sum(1, 2.5)", "double 3.5"},
                  {"sum((1, 2), 3)", "int 5"},  // a comma inside parentheses is the operator
                  {"sum(x = 2, x * 3)", "int 8"},
                  {"-sum(1, 2) * 2", "int -6"},
                  {"seven()", "int 7"},
                  {"seven() / 2", "int 3"},
                  {"2 * seven() + 1", "int 15"},
                  {"sum(sum(1, 2), hyp(3, 4))", "double 8"},
                  {"sqrt(sum(8, 8))", "double 4"},
                  {"all8(1, 2, 3, 4, 5, 6, 7, 8)", "int 36"},
                  {"checked(2)", "int 2"},
                  {ones(199), "int 199"},
              });
}

TEST(Funcs, CountsAndFormsRefusedAsABuiltInsAre) {
  engine e;
  addall(e);
  // A missing argument is reported at the closing parenthesis and a surplus one at the comma
  // before it: offset 5 in "hyp(3)", offset 8 in "hyp(3, 4, 5)". Where the text simply ends, the
  // span has length 0.
  runcases(e, {
                  {"hyp(3)", "error 4 at 5+1: right parenthesis after func name expected"},
                  {"hyp(3, 4, 5)", "error 4 at 8+1: right parenthesis after func name expected"},
                  {"hyp()", "error 5 at 4+1: syntax error"},
                  {"hyp 3", "error 3 at 4+1: left parenthesis after func name expected"},
                  {"hyp(1, 2", "error 4 at 8+0: right parenthesis after func name expected"},
                  {"hyp(1, )", "error 5 at 7+1: syntax error"},
                  {"seven(1)", "error 4 at 6+1: right parenthesis after func name expected"},
                  {"seven + 1", "error 3 at 6+1: left parenthesis after func name expected"},
                  {"sum = 3", "error 3 at 4+1: left parenthesis after func name expected"},
                  {"all8(1, 2, 3, 4, 5, 6, 7)", "error 4 at 24+1: right parenthesis after func name expected"},
                  {ones(200), "error 15 at 401+1: buffer overflow"},
              });
}

TEST(Funcs, AFailingCallbackStopsTheEvaluationAtTheName) {
  engine e;
  addall(e);
  ASSERT_EQ(calvix_addfunc(e, "longmsg", 0, longmsg, nullptr), 0);
  // The span covers the failing function's name alone, even inside another call: in "sum(1,
  // checked(-2))" it starts at 7, not at sum. The text built for longmsg is a temporary that lives
  // until runcases returns, which is long enough.
  runcases(e, {
                  {"checked(-1)", "error 17 at 0+7: x must not be negative"},
                  {"1 + checked(-1) + 2", "error 17 at 4+7: x must not be negative"},
                  {"sum(1, checked(-2))", "error 17 at 7+7: x must not be negative"},
                  {"novalue(1)", "error 17 at 0+7: the function gave no value"},
                  {"longmsg()", ("error 17 at 0+7: " + std::string(127, 'm')).c_str()},
              });
  // What ran before the failure stays done, as with the language's errors.
  runcases(e, {{"y = 4, checked(-y)", "error 17 at 7+7: x must not be negative"}, {"y", "int 4"}});
  // The code's general text; a result carries the callback's own words instead.
  EXPECT_STREQ(calvix_message(CALVIX_FUNCFAILED), "function failed");
}

TEST(Funcs, ArgumentsArriveTypedWithTheirDouble) {
  engine e;
  std::string s;
  ASSERT_EQ(calvix_addfunc(e, "seen", CALVIX_VARARGS, seen, &s), 0);
  // An int also fills the double, while a double leaves the integer at 0. The format shows six
  // digits, hence 2.14748e+09 for 2147483648.
  struct {
    const char *text, *args;
  } cases[] = {
      {"seen(1)", "int 1 1"},
      {"seen(2.5)", "double 0 2.5"},
      {"seen(-7, 181)", "int -7 -7, double 0 181"},
      {"seen(2^31)", "double 0 2.14748e+09"},
      {"seen(int(-2147483648.0))", "int -2147483648 -2.14748e+09"},
  };
  for (auto &c : cases) {
    // The result line is not needed; the callback has left what it saw in s.
    evalshow(e, c.text);
    EXPECT_EQ(s, c.args) << c.text;
  }
}

TEST(Funcs, TheContextComesBackToEveryCall) {
  engine e;
  int a = 0, b = 100;
  ASSERT_EQ(calvix_addfunc(e, "ca", 0, counter, &a), 0);
  ASSERT_EQ(calvix_addfunc(e, "cb", 0, counter, &b), 0);
  // The first call gives 1 and the second 2, so the sum is 1 + 2 * 10 = 21. The other function
  // counts on from 100, untouched by these calls.
  runcases(e, {{"ca() + ca() * 10", "int 21"}, {"cb()", "int 101"}});
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 101);
}

TEST(Funcs, AddingIsRefusedWithACode) {
  engine e;
  ASSERT_EQ(calvix_setint(e, "x", 1), 0);
  // With x above, makes the names that the rows expecting CALVIX_EUSED find taken.
  ASSERT_EQ(calvix_addfunc(e, "f", 1, checked, nullptr), 0);
  std::string n127(127, 'n'), n128(128, 'n');
  // The rows share one engine and run in order. The refused attempts at g must leave nothing
  // behind, or the last row could not add it. Names of 127 letters are taken, 128 are not.
  struct {
    calvix_engine *e;
    const char *name;
    int nargs;
    calvix_func fn;
    int want;
  } cases[] = {
      {e, nullptr, 1, checked, CALVIX_EARG},
      {e, "g", 1, nullptr, CALVIX_EARG},
      {e, "sin", 1, checked, CALVIX_ENAME},
      {e, "string", 1, checked, CALVIX_ENAME},
      {e, "", 1, checked, CALVIX_ENAME},
      {e, "1x", 1, checked, CALVIX_ENAME},
      {e, "a_b", 1, checked, CALVIX_ENAME},
      {e, n128.c_str(), 1, checked, CALVIX_ENAME},
      {e, "x", 1, checked, CALVIX_EUSED},
      {e, "pi", 1, checked, CALVIX_EUSED},
      {e, "f", 2, checked, CALVIX_EUSED},
      {e, "g", 9, checked, CALVIX_ESIZE},
      {e, "g", -2, checked, CALVIX_ESIZE},
      {nullptr, "g", 1, checked, CALVIX_ESHARED},
      {calvix_shared(), "g", 1, checked, CALVIX_ESHARED},
      {e, n127.c_str(), 1, checked, 0},
      {e, "g", CALVIX_ARGS_MAX, checked, 0},
  };
  for (auto &c : cases)
    EXPECT_EQ(calvix_addfunc(c.e, c.name, c.nargs, c.fn, nullptr), c.want) << (c.name ? c.name : "null");
  // A function's name is no variable's for the caller either.
  calvix_result r;
  EXPECT_EQ(calvix_setint(e, "f", 1), CALVIX_ENAME);
  EXPECT_EQ(calvix_get(e, "f", &r), CALVIX_ENOVAR);
  calvix_var h;
  EXPECT_EQ(calvix_lookup(e, "f", &h), CALVIX_ENAME);
  EXPECT_EQ(evalshow(e, n127 + "(5)"), "int 5");
  // The process-wide engine's language is EXPRES's: no function came to it.
  EXPECT_EQ(CHKEXPR("g(1)"), 0);
}

TEST(Funcs, FunctionsOutliveAReset) {
  engine e;
  addall(e);
  runcases(e, {{"x = sum(1, 2)", "int 3"}});
  ASSERT_EQ(calvix_reset(e), 0);
  // Gives 3 only if x went back to 0; an x kept from before the reset would make it 6.
  runcases(e, {{"sum(1, 2) + x", "int 3"}});
  // Four names present from the start and x; the seven functions are not counted.
  EXPECT_EQ(calvix_count(e), 5);
}

TEST(Funcs, CallsAllocateNothing) {
  engine e;
  addall(e);
  ASSERT_EQ(calvix_setdouble(e, "x", 3), 0);
  calvix_result r;
  // Taken after the engine, its functions and x are made, so that only the evaluations are
  // measured.
  long before = alloccount();
  for (int i = 0; i < 1000; i++) {
    calvix_eval(e, "hyp(x, 4) + sum(1, 2, 3) + seven()", &r);
    // The failing path is measured too, and being last it leaves the result checked at the end.
    calvix_eval(e, "checked(-1)", &r);
  }
  EXPECT_EQ(alloccount() - before, 0);
  EXPECT_EQ(show(r), "error 17 at 0+7: x must not be negative");
}

namespace {
// Everything a callback might try on its own engine, each refused.
struct reentry {
  calvix_engine *e;
  int eval, set, get, reset, add, lookup, slot;
};
// Keeps the code of each refused call in t for the test to compare afterwards, since a failed
// check is easier to read there. The final evaluation, on the process-wide engine, puts 2 in r,
// and that becomes the function's value: 1 + re() is 3.
const char *CALVIX_API reenter(void *ctx, int, const calvix_value *, calvix_value *out) {
  reentry &t = *static_cast<reentry *>(ctx);
  calvix_result r;
  char name[8];
  calvix_var h;
  t.eval = calvix_eval(t.e, "1", &r);
  t.set = calvix_setint(t.e, "q", 1);
  t.get = calvix_get(t.e, "pi", &r);
  t.reset = calvix_reset(t.e);
  t.add = calvix_addfunc(t.e, "z", 0, seven, nullptr);
  t.lookup = calvix_lookup(t.e, "pi", &h);
  t.slot = calvix_slot(t.e, 0, name, sizeof name, &r);
  // Returns no code; that it was refused shows in the evaluation finishing and in the engine still
  // answering afterwards.
  calvix_free(t.e);
  // Another engine is no trouble.
  if (calvix_eval(nullptr, "2", &r) != 0) return "the process-wide engine refused";
  out->type = CALVIX_INT;
  out->ival = r.ival;
  return nullptr;
}
}  // namespace

TEST(Funcs, ACallbackCannotReenterItsEngine) {
  engine e;
  // The codes start at 0, so a call that succeeded or was never made fails the comparison with
  // CALVIX_EBUSY.
  reentry t{e, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(calvix_addfunc(e, "re", 0, reenter, &t), 0);
  runcases(e, {{"1 + re()", "int 3"}});
  for (int code : {t.eval, t.set, t.get, t.reset, t.add, t.lookup, t.slot}) EXPECT_EQ(code, CALVIX_EBUSY);
  runcases(e, {{"q", "int 0"}});  // not made by the refused set; the engine is still there
}

TEST(Funcs, UnknownFunctionsPointAtTheirName) {
  engine e;
  // A name followed by a parenthesis is taken as a call, even with a space between, and the span
  // covers the name only. Case counts, so SIN is not sin. In the last text the error is at w,
  // offset 11, because ucase is known.
  runcases(e, {
                  {"floor(2.5)", "error 1 at 0+5: unknown function name"},
                  {"w (3)", "error 1 at 0+1: unknown function name"},
                  {"1 + -abc(1)", "error 1 at 5+3: unknown function name"},
                  {"SIN(1)", "error 1 at 0+3: unknown function name"},
                  {"sin(w(1))", "error 1 at 4+1: unknown function name"},
                  {"ucase(x) + w(1)", "error 1 at 11+1: unknown function name"},
              });
}
