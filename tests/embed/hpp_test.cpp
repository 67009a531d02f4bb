// SPDX-License-Identifier: MIT
// calvix.hpp: the engine, values, errors, handles and functions from
// lambdas, an exception thrown in one among them, and programs.
#include "calvix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "countalloc.h"

namespace {

// The error a call throws, or none.
template <class F>
std::string thrown(F f) {
  // Only calvix::error becomes text, as number, offset+length and message; an exception of another
  // type escapes and fails the test.
  try {
    f();
  } catch (const calvix::error &x) {
    return "error " + std::to_string(x.number()) + " at " + std::to_string(x.offset()) + "+" +
           std::to_string(x.length()) + ": " + x.what();
  }
  return "nothing";
}

}  // namespace

TEST(Hpp, ValuesKeepTheirType) {
  calvix::engine e;
  // Two ints divide as ints and drop the fraction; one double operand makes the division a
  // double's.
  EXPECT_EQ(e.eval("7/2"), calvix::value(int32_t{3}));
  EXPECT_EQ(e.eval("7/2.0"), calvix::value(3.5));
  EXPECT_TRUE(e.eval("180").is_int());
  EXPECT_TRUE(e.eval("181").is_double());
  EXPECT_EQ(e.eval("181").as_double(), 181.0);
  // 2^30 * 2 is 2147483648, one past the largest int32_t, and wraps to the smallest. as_double
  // converts an int freely, while as_int below refuses a double instead of truncating it.
  EXPECT_EQ(e.eval("2^30*2").as_int(), INT32_MIN);
  EXPECT_EQ(e.eval("2^30*2").as_double(), -2147483648.0);
  // Equality compares the type too, so the EXPECT_EQ lines in these tests check int against double
  // as well as the number.
  EXPECT_NE(calvix::value(int32_t{2}), calvix::value(2.0));
  EXPECT_EQ(thrown([&] { (void)e.eval("2.5").as_int(); }), "error -1 at 0+0: the value is a double");
}

TEST(Hpp, ErrorsCarryNumberMessageAndSpan) {
  calvix::engine e;
  // Offset and length count characters of the text. A length of 0 marks the end of the text, as in
  // "1 +" at 3. A division by zero is reported at what follows the divisor, hence 3+0 for "1/0".
  struct {
    const char *text, *want;
  } cases[] = {
      {"1 +", "error 5 at 3+0: syntax error"},
      {"floor(2.5)", "error 1 at 0+5: unknown function name"},
      {"x = 3 y", "error 12 at 6+1: end of input expected"},
      {"1/0", "error 6 at 3+0: int division by zero"},
  };
  for (auto &c : cases) EXPECT_EQ(thrown([&] { e.eval(c.text); }), c.want) << c.text;
  // Caught through the standard base class, what() holds the message alone, without number or
  // span.
  try {
    e.eval("(1");
    FAIL();
  } catch (const std::exception &x) {
    EXPECT_STREQ(x.what(), "right parenthesis expected");
  }
  // Refusals by the interface have negative numbers and an empty span, since no text was
  // evaluated.
  EXPECT_EQ(thrown([&] { e.set("sin", int32_t{1}); }), "error -2 at 0+0: not a variable's name");
  EXPECT_EQ(thrown([&] { e.get("nope"); }), "error -3 at 0+0: no such variable");
}

TEST(Hpp, VariablesByNameAndHandle) {
  calvix::engine e;
  e.set("rate", 0.05);
  e.set("years", int32_t{10});
  EXPECT_NEAR(e.eval("(1 + rate) ^ years").as_double(), 1.628894627, 1e-9);
  EXPECT_EQ(e.get("years"), calvix::value(int32_t{10}));
  // One lookup serves the whole loop: each set is seen by the next evaluation, which gives 1, 2
  // and 5.
  calvix::handle x = e.lookup("x");
  for (int i = 0; i < 3; i++) {
    e.set(x, int32_t{i});
    EXPECT_EQ(e.eval("x * x + 1"), calvix::value(int32_t{i * i + 1}));
  }
  e.eval("x = 2.5");
  EXPECT_EQ(e.get(x), calvix::value(2.5));
  e.reset();
  EXPECT_EQ(thrown([&] { e.get(x); }), "error -7 at 0+0: not a handle of this engine since its reset");
  EXPECT_EQ(thrown([&] { e.set(x, 1.0); }), "error -7 at 0+0: not a handle of this engine since its reset");
  calvix::engine other;
  // The handle is fresh and good for e, so the refusal comes from using it on another engine.
  EXPECT_EQ(thrown([&] { other.get(e.lookup("x")); }), "error -7 at 0+0: not a handle of this engine since its reset");
}

TEST(Hpp, StrictOption) {
  calvix::engine e({.strict = true});
  EXPECT_EQ(thrown([&] { e.eval("rte * 100"); }), "error 16 at 0+3: unknown variable");
  // The assignment makes rate, so the read after the comma succeeds; the last expression gives the
  // result, 0.05 * 100.
  EXPECT_EQ(e.eval("rate = 0.05, rate * 100"), calvix::value(5.0));
  // Only one name fits beside the constants: a takes the place and b, at offset 4, is the one that
  // fails.
  calvix::engine small({.names = 5});
  EXPECT_EQ(thrown([&] { small.eval("a + b"); }), "error 13 at 4+1: too many variables");
}

TEST(Hpp, FunctionsFromLambdas) {
  calvix::engine e;
  // The parameter list fixes the argument count and conversions. hyp(3, 4) receives its ints as
  // doubles, and hyp(1) fails at offset 5, the parenthesis standing where a second argument was
  // due.
  e.define("hyp", [](double a, double b) { return std::hypot(a, b); });
  // An int32_t parameter accepts only an int: half(7) gives 3, while half(2.5) is refused rather
  // than truncated.
  e.define("half", [](int32_t n) -> int32_t { return n / 2; });
  // A calvix::value parameter arrives with its type intact, so 1 and 1.0 give 1 and 2, and the
  // expression 1 * 10 + 2.
  e.define("typeof", [](calvix::value v) -> int32_t { return v.is_int() ? 1 : 2; });
  // A span accepts a varying number of arguments, none included; sum() then returns the starting
  // 0.0.
  e.define("sum", [](std::span<const calvix::value> v) {
    return std::accumulate(v.begin(), v.end(), 0.0, [](double a, const calvix::value &b) { return a + b.as_double(); });
  });
  // Captured by reference, so it must outlive every evaluation that calls tick. The two calls
  // return 1 and 2, which shows that each runs once.
  int calls = 0;
  e.define("tick", [&calls]() -> int32_t { return ++calls; });
  EXPECT_EQ(e.eval("hyp(3, 4)"), calvix::value(5.0));
  EXPECT_EQ(e.eval("half(7)"), calvix::value(int32_t{3}));
  EXPECT_EQ(e.eval("typeof(1) * 10 + typeof(1.0)"), calvix::value(int32_t{12}));
  EXPECT_EQ(e.eval("sum(1, 2, 3.5)"), calvix::value(6.5));
  EXPECT_EQ(e.eval("sum()"), calvix::value(0.0));
  EXPECT_EQ(e.eval("tick() + tick()"), calvix::value(int32_t{3}));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(thrown([&] { e.eval("half(2.5)"); }), "error 17 at 0+4: an integer argument expected");
  EXPECT_EQ(thrown([&] { e.eval("hyp(1)"); }), "error 4 at 5+1: right parenthesis after func name expected");
  // A name defined earlier and a built-in function's name are refused under different numbers.
  EXPECT_EQ(thrown([&] { e.define("hyp", [] { return 1.0; }); }), "error -6 at 0+0: the name is already in use");
  EXPECT_EQ(thrown([&] { e.define("cos", [] { return 1.0; }); }), "error -2 at 0+0: not a variable's name");
  // The engine moves with its functions.
  calvix::engine moved = std::move(e);
  EXPECT_EQ(moved.eval("hyp(6, 8)"), calvix::value(10.0));
}

TEST(Hpp, AnExceptionInALambdaFailsTheEvaluation) {
  calvix::engine e;
  // The exception's what() becomes the message of error 17, and the span covers the function's
  // name: checked starts at 4 and is 7 long.
  e.define("checked", [](double x) {
    if (x < 0) throw std::domain_error("x must not be negative");
    return std::sqrt(x);
  });
  // An int carries no message, so a fixed text stands in. The return type must be spelled out,
  // since a body that only throws would be deduced as void.
  e.define("oddly", []() -> double { throw 42; });
  // Even a calvix::error loses its own number: 99 is reported as 17, and only the message
  // survives.
  e.define("refuses", []() -> double { throw calvix::error(99, "my own error"); });
  EXPECT_EQ(e.eval("checked(16)"), calvix::value(4.0));
  EXPECT_EQ(thrown([&] { e.eval("1 + checked(-1)"); }), "error 17 at 4+7: x must not be negative");
  EXPECT_EQ(thrown([&] { e.eval("oddly()"); }), "error 17 at 0+5: exception in a function");
  EXPECT_EQ(thrown([&] { e.eval("refuses()"); }), "error 17 at 0+7: my own error");
  EXPECT_EQ(e.eval("checked(4)"), calvix::value(2.0)) << "the engine goes on as before";
}

TEST(Hpp, LambdaCallsAllocateNothing) {
  calvix::engine e;
  e.define("hyp", [](double a, double b) { return std::hypot(a, b); });
  e.define("sum", [](std::span<const calvix::value> v) {
    double s = 0;
    for (const calvix::value &x : v) s += x.as_double();
    return s;
  });
  calvix::handle x = e.lookup("x");
  double total = 0;
  // Read after the definitions and the lookup, so that only the loop is counted.
  long before = alloccount();
  for (int i = 0; i < 1000; i++) {
    e.set(x, double(i));
    calvix_result r;
    // The C call is used on the engine's raw pointer, which get() without arguments returns.
    calvix_eval(e.get(), "hyp(x, 0) + sum(x, 1, 2)", &r);
    total += calvix_double(&r);
  }
  EXPECT_EQ(alloccount() - before, 0);
  // Each round adds i from hyp and i + 3 from sum, so 2 * 499500 + 3000 in all.
  EXPECT_EQ(total, 2 * 999.0 * 1000.0 / 2 + 3000.0);
}

TEST(Hpp, ProgramsRunAsTheirTextEvaluates) {
  // twin evaluates each text as often as e runs its program, so the variables of both stay in step
  // and the later runs can be compared.
  calvix::engine e, twin;
  struct {
    const char *text, *want;  // the first run's value or error
  } cases[] = {
      {"x = x + 1, x % 7", "int 1"},
      {"7/2.0", "double 3.5"},
      {"z = 5, 1/0 + z", "error 6 at 11+1: int division by zero"},
      {"x = (1", "error 2 at 6+0: right parenthesis expected"},
      {"floor(2.5)", "error 1 at 0+5: unknown function name"},
  };
  // to_string writes six decimals, and the cut to three characters turns 3.500000 into 3.5.
  auto show = [](auto f) -> std::string {
    try {
      calvix::value v = f();
      return v.is_int() ? "int " + std::to_string(v.as_int()) : "double " + std::to_string(v.as_double()).substr(0, 3);
    } catch (const calvix::error &x) {
      return "error " + std::to_string(x.number()) + " at " + std::to_string(x.offset()) + "+" +
             std::to_string(x.length()) + ": " + x.what();
    }
  };
  for (auto &c : cases) {
    // Built outside show, so a throw here would end the test: even the text with a syntax error
    // must compile, and its error must come from run().
    calvix::program p(e, c.text);
    EXPECT_EQ(show([&] { return p.run(); }), c.want) << c.text;
    (void)show([&] { return twin.eval(c.text); });
    // Repeated runs must keep their effects: x goes on from 1, so the first case gives 2, 3 and 4
    // on both engines.
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(show([&] { return p.run(); }), show([&] { return twin.eval(c.text); })) << c.text;
  }
  EXPECT_EQ(e.get("z"), calvix::value(int32_t{5})) << "effects before the error stay";
}

TEST(Hpp, ProgramsOwnTheirCompiledText) {
  calvix::engine e;
  e.define("hyp", [](double a, double b) { return std::hypot(a, b); });
  e.define("checked", [](double x) {
    if (x < 0) throw std::domain_error("x must not be negative");
    return std::sqrt(x);
  });
  calvix::handle x = e.lookup("x");
  std::string text = "hyp(x, 4) + checked(x - 3)";
  calvix::program p(e, text);
  text.assign(text.size(), '?');  // the program keeps its own copy
  // With x at 3 the parts are 5 and the root of 0; at 2, checked receives -1 and throws, with a
  // span that still points into the original text.
  e.set(x, 3);
  EXPECT_EQ(p.run(), calvix::value(5.0));
  e.set(x, 2);
  EXPECT_EQ(thrown([&] { p.run(); }), "error 17 at 12+7: x must not be negative");

  // Moved, the program runs in its new place; the old one refuses.
  calvix::program q = std::move(p);
  e.set(x, 4);
  EXPECT_EQ(q.run(), calvix::value(std::hypot(4.0, 4.0) + 1.0));
  EXPECT_EQ(thrown([&] { p.run(); }), "error -1 at 0+0: a required pointer is null");
  // Assigning into the emptied program makes it runnable again.
  p = std::move(q);
  EXPECT_EQ(p.run(), calvix::value(std::hypot(4.0, 4.0) + 1.0));

  // Across a reset the program stays good and x is made again, as 0.
  e.reset();
  // x is 0 now, so checked receives -3.
  EXPECT_EQ(thrown([&] { p.run(); }), "error 17 at 12+7: x must not be negative");
  EXPECT_EQ(e.get("x"), calvix::value(int32_t{0}));
  // The reset ended the old handle, so x needs a new one before it can be set; the program needs
  // no such renewal.
  calvix::handle x2 = e.lookup("x");
  e.set(x2, 3.0);
  EXPECT_EQ(p.run(), calvix::value(5.0));
}

TEST(Hpp, ProgramRunsAllocateNothing) {
  calvix::engine e;
  calvix::program p(e, "y = x*x + 2*x + 1");
  calvix::handle x = e.lookup("x");
  double total = 0;
  long before = alloccount();
  for (int i = 0; i < 1000; i++) {
    e.set(x, double(i));
    total += p.run().as_double();
  }
  EXPECT_EQ(alloccount() - before, 0);
  // The assignment's value is (x + 1) squared, so the rounds add the squares of 1 to 1000.
  EXPECT_EQ(total, 1000.0 * 1001.0 * 2001.0 / 6);
}
