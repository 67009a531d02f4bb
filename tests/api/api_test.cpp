// SPDX-License-Identifier: MIT
// The calvix_ API as a client program sees it: libcalvix.so linked the
// ordinary way. Every TEST starts from the process-wide engine as it is at
// load (freshengine.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../freshengine.h"
#include "apiengine.h"
#include "calvix.h"
#include "countalloc.h"

namespace {

// Null is allowed for e and stands for the process-wide engine. The text goes in by pointer and
// length, and the returned code must equal r.error, so every test that evaluates through here
// checks that agreement as well.
calvix_result eval(calvix_engine *e, const std::string &text) {
  calvix_result r;
  int code = calvix_evaln(e, text.data(), text.size(), &r);
  EXPECT_EQ(code, r.error) << text;
  return r;
}

// A result as one line, so a table's expectation reads as it prints.
std::string show(const calvix_result &r) {
  // %.17g gives enough digits to tell any two doubles apart, so comparing the printed text
  // compares the exact value, and the type word keeps "int 5" from passing for "double 5". The
  // message is printed only in the last branch, since it is null for a value.
  char b[160];
  if (r.type == CALVIX_INT) std::snprintf(b, sizeof b, "int %d", r.ival);
  else if (r.type == CALVIX_DOUBLE) std::snprintf(b, sizeof b, "double %.17g", r.dval);
  else std::snprintf(b, sizeof b, "error %d at %zu+%zu: %s", r.error, r.offset, r.length, r.message);
  return b;
}

// The text is a std::string because some cases are built at run time, such as a name of 128
// letters.
struct evcase {
  std::string text;
  const char *want;
};

// The cases run in order on one engine, so a variable made or a random number drawn by one case is
// seen by the next.
void runcases(calvix_engine *e, std::initializer_list<evcase> cases) {
  for (const evcase &c : cases) EXPECT_EQ(show(eval(e, c.text)), c.want) << "text: " << c.text;
}

// Walks the slots from 0 until the first call that fails. The buffer has room for the longest name
// and its terminator; with a smaller one, CALVIX_ESIZE would end the walk early and look like the
// end of the table.
std::vector<std::string> names(calvix_engine *e) {
  std::vector<std::string> v;
  char n[CALVIX_NAME_MAX + 1];
  calvix_result r;
  for (int i = 0; calvix_slot(e, i, n, sizeof n, &r) == 0; i++) v.push_back(n);
  return v;
}

}  // namespace

// The type is part of what is tested: 1/3 divides as integers and gives 0, 180 stays an int, while
// the literal 16777217 is read as a double. Integer arithmetic wraps at 32 bits, so 2^30*2 comes
// out as -2147483648.
TEST(Api, ExactTypedValues) {
  engine e;
  runcases(e, {
                  {"1/3", "int 0"},
                  {"1/3.0", "double 0.33333333333333331"},
                  {"16777217", "double 16777217"},
                  {"180", "int 180"},
                  {"2^30*2", "int -2147483648"},
                  {"x = 2.5, x * 2", "double 5"},
                  {"pi", "double 3.1415926535897931"},
                  {"-0.0", "double -0"},
              });
  calvix_result r = eval(e, "1+2");
  EXPECT_EQ(r.message, nullptr);
  EXPECT_EQ(r.offset, 3u) << "a value stops at the text's end";
  EXPECT_EQ(r.length, 0u);
}

// Every error number, with the token where the evaluation stopped.
TEST(Api, EveryErrorAndItsSpan) {
  // The span is offset+length of the token at which the evaluation stopped, which need not be the
  // operand at fault. "1/0 + 5" reports 4+1, the plus sign read after the zero, while "0^2"
  // reports 2+1, the exponent itself. A length of 0 means the text had ended.
  engine e;
  std::string n128(128, 'n'), big = "a1=1,a2=2,a3=3,a4=4,a5=5,a6=6";
  runcases(e, {
                  {"w(3)", "error 1 at 0+1: unknown function name"},
                  {"(1", "error 2 at 2+0: right parenthesis expected"},
                  {"(1 2", "error 2 at 3+1: right parenthesis expected"},
                  {"sin 1", "error 3 at 4+1: left parenthesis after func name expected"},
                  {"sin(1", "error 4 at 5+0: right parenthesis after func name expected"},
                  {"1 + * 2", "error 5 at 4+1: syntax error"},
                  {"", "error 5 at 0+0: syntax error"},
                  {"1/0", "error 6 at 3+0: int division by zero"},
                  {"1/0 + 5", "error 6 at 4+1: int division by zero"},
                  {"1.0/0", "error 7 at 5+0: division by zero"},
                  {"5 % 0", "error 8 at 5+0: int modulo by zero"},
                  {"5.5 % 0", "error 9 at 7+0: modulo by zero"},
                  {"0^2", "error 10 at 2+1: power of non positive int number"},
                  {"(-2.0)^0.5", "error 11 at 7+3: power of non positive number"},
                  {"abc def", "error 12 at 4+3: end of input expected"},
                  {"1 2", "error 12 at 2+1: end of input expected"},
                  {"12345 678", "error 12 at 6+3: end of input expected"},
                  {n128, "error 15 at 0+128: buffer overflow"},
                  {"1 + " + n128, "error 15 at 4+128: buffer overflow"},
              });
  // Error 14 needs a name heap full before the table; tests/faults has it.
  engine f;
  // A second engine is used because a name such as abc, left behind by the cases above, would take
  // one of the six places that big needs beside the four constants. Its last assignment gives the
  // value, int 6. After that even reading the new name z fails, since reading a name needs a place
  // for it too.
  runcases(f, {{big, "int 6"}, {"z + 1", "error 13 at 0+1: too many variables"},
               {"a1 + zz", "error 13 at 5+2: too many variables"}});
}

// A zero byte inside the length ends the text, as the terminator does.
TEST(Api, LengthForm) {
  engine e;
  calvix_result r;
  // sizeof counts the literal's own terminator, so sizeof t - 1 is 11: three characters, the zero
  // byte and the seven letters after it.
  const char t[] = "1+2\0garbage";
  EXPECT_EQ(calvix_evaln(e, t, sizeof t - 1, &r), 0);
  EXPECT_EQ(show(r), "int 3");
  EXPECT_EQ(r.offset, 3u);
  EXPECT_EQ(calvix_evaln(e, "1+2+3", 3, &r), 0);
  EXPECT_EQ(show(r), "int 3") << "the length ends the text without a terminator";
  // All four bytes are passed, but the closing parenthesis lies behind the zero byte and is not
  // reached: error 2 at offset 2.
  EXPECT_EQ(calvix_evaln(e, "(1\0)", 4, &r), 2);
  EXPECT_EQ(r.offset, 2u);
  // A null pointer is accepted only with length 0, as the empty text, which is syntax error 5.
  // With length 1 it is an argument error instead.
  EXPECT_EQ(calvix_evaln(e, nullptr, 0, &r), 5);
  EXPECT_EQ(calvix_evaln(e, nullptr, 1, &r), CALVIX_EARG);
  EXPECT_EQ(calvix_evaln(e, "1", 1, nullptr), CALVIX_EARG);
  EXPECT_EQ(calvix_eval(e, nullptr, &r), 5) << "a null text is the empty text";
  EXPECT_EQ(calvix_eval(e, "1", nullptr), CALVIX_EARG);
}

TEST(Api, SetAndGet) {
  engine e;
  calvix_result r;
  // Set through the API the number stays an int, so n + 1 is int 16777218, although the same
  // digits written in a text are read as a double.
  EXPECT_EQ(calvix_setint(e, "n", 16777217), 0);
  EXPECT_EQ(calvix_setdouble(e, "x", 0.1), 0);
  EXPECT_EQ(show(eval(e, "n + 1")), "int 16777218");
  EXPECT_EQ(show(eval(e, "x * 3")), "double 0.30000000000000004");
  ASSERT_EQ(calvix_get(e, "x", &r), 0);
  EXPECT_EQ(show(r), "double 0.10000000000000001");
  EXPECT_EQ(r.offset, 0u);
  // Setting replaces the type along with the value: x held a double and now holds an int. It keeps
  // its slot, as the list of names below shows.
  EXPECT_EQ(calvix_setint(e, "x", 7), 0) << "an existing name is set again";
  ASSERT_EQ(calvix_get(e, "x", &r), 0);
  EXPECT_EQ(show(r), "int 7");
  EXPECT_EQ(calvix_setint(e, "pi", 3), 0) << "the constants are variables";
  EXPECT_EQ(show(eval(e, "pi")), "int 3");
  EXPECT_EQ(calvix_get(e, "nope", &r), CALVIX_ENOVAR);
  EXPECT_EQ(names(e), (std::vector<std::string>{"pi", "PI", "Pi", "e", "n", "x"})) << "get creates nothing";
  // This makes a variable named 12, which no text could read as a name. calvix_get finds it all
  // the same, while calvix_setint refuses that name, as the next test shows.
  eval(e, "ucase(12)");
  EXPECT_EQ(calvix_get(e, "12", &r), 0) << "names made by string functions are found";
  EXPECT_EQ(calvix_get(e, nullptr, &r), CALVIX_EARG);
  EXPECT_EQ(calvix_get(e, "x", nullptr), CALVIX_EARG);
}

TEST(Api, NamesTheLanguageCannotRead) {
  engine e;
  std::string n127(127, 'a'), n128(128, 'a');
  // The limits on both sides: 127 letters are accepted and 128 refused, and sin is refused as a
  // function's name while Sin is not, because case counts. The empty name is CALVIX_ENAME, whereas
  // a null one is CALVIX_EARG.
  struct {
    std::string name;
    int code;
  } cases[] = {
      {"", CALVIX_ENAME},     {"1x", CALVIX_ENAME},    {"12", CALVIX_ENAME},  {".5", CALVIX_ENAME},
      {"sin", CALVIX_ENAME},  {"rnd", CALVIX_ENAME},   {"ucase", CALVIX_ENAME}, {"len", CALVIX_ENAME},
      {"cat", CALVIX_ENAME},  {"ltrim", CALVIX_ENAME}, {"string", CALVIX_ENAME}, {"a b", CALVIX_ENAME},
      {"a_b", CALVIX_ENAME},  {"x ", CALVIX_ENAME},    {"\xe9t\xe9", CALVIX_ENAME}, {"a+b", CALVIX_ENAME},
      {n128, CALVIX_ENAME},   {n127, 0},               {"Sin", 0},             {"x1", 0},
  };
  for (auto &c : cases) {
    EXPECT_EQ(calvix_setint(e, c.name.c_str(), 1), c.code) << c.name;
    EXPECT_EQ(calvix_setdouble(e, c.name.c_str(), 1.5), c.code) << c.name;
  }
  // Four constants and the three accepted names: the one of 127 letters, Sin and x1. Setting each
  // a second time, as a double, adds no slot.
  EXPECT_EQ(calvix_count(e), 7) << "no refused name was made";
  EXPECT_EQ(calvix_setint(e, nullptr, 1), CALVIX_EARG);
}

// A full table refuses a new name with the language's 13, whole: nothing
// half made, the names there still settable.
TEST(Api, FullTable) {
  engine e;
  // The letter e is left out on purpose: it is one of the constants, so setting it would only
  // overwrite it, leave a slot free and let h succeed below.
  for (const char *n : {"a", "b", "c", "d", "f", "g"}) EXPECT_EQ(calvix_setint(e, n, 1), 0) << n;
  EXPECT_EQ(calvix_setint(e, "h", 1), 13);
  EXPECT_EQ(calvix_setdouble(e, "h", 1), 13);
  EXPECT_EQ(calvix_count(e), 10);
  EXPECT_EQ(calvix_setint(e, "g", 5), 0);
  EXPECT_EQ(show(eval(e, "g")), "int 5");
  calvix_result r;
  EXPECT_EQ(calvix_get(e, "h", &r), CALVIX_ENOVAR);
}

TEST(Api, SlotsInOrder) {
  engine e;
  // b is made before a, so the slots prove to follow the order of creation and not the alphabet.
  eval(e, "b = 1, a = 2.5");
  calvix_result r;
  char n[CALVIX_NAME_MAX + 1];
  struct {
    int slot;
    const char *name;
    const char *value;
  } cases[] = {{0, "pi", "double 3.1415926535897931"}, {3, "e", "double 2.7182818284590451"},
               {4, "b", "int 1"}, {5, "a", "double 2.5"}};
  for (auto &c : cases) {
    ASSERT_EQ(calvix_slot(e, c.slot, n, sizeof n, &r), 0) << c.slot;
    EXPECT_STREQ(n, c.name);
    EXPECT_EQ(show(r), c.value);
  }
  EXPECT_EQ(calvix_count(e), 6);
  // Six variables fill slots 0 to 5, so 6 is the first unused one; the others lie below the range
  // or at and beyond the ten places of the table.
  for (int bad : {-1, 6, 10, 11, 1 << 20}) EXPECT_EQ(calvix_slot(e, bad, n, sizeof n, &r), CALVIX_ENOVAR) << bad;
  EXPECT_EQ(calvix_slot(e, 0, n, 2, &r), CALVIX_ESIZE) << "\"pi\" needs 3 bytes";
  EXPECT_EQ(calvix_slot(e, 0, n, 3, &r), 0);
  EXPECT_EQ(calvix_slot(e, 0, nullptr, 3, &r), CALVIX_EARG);
  EXPECT_EQ(calvix_slot(e, 0, n, 3, nullptr), CALVIX_EARG);
}

TEST(Api, ResetIsTheStateAtLoad) {
  engine e;
  // 41 and 18467 are the first two draws of a fresh generator. Seeing the same pair again after
  // the reset shows that the generator starts over along with the variables.
  runcases(e, {{"rnd(32767)", "double 41"}, {"rnd(32767)", "double 18467"}});
  // Overwrites a constant and adds six names, which fills the table. The six different names set
  // after the reset fit only if these are really gone.
  eval(e, "pi = 3, a = 1, b = 2, c = 3, d = 4, f = 5, g = 6");
  EXPECT_EQ(calvix_reset(e), 0);
  EXPECT_EQ(names(e), (std::vector<std::string>{"pi", "PI", "Pi", "e"}));
  runcases(e, {{"pi", "double 3.1415926535897931"}, {"rnd(32767)", "double 41"}, {"rnd(32767)", "double 18467"}});
  eval(e, "h1 = 1, h2 = 2, h3 = 3, h4 = 4, h5 = 5, h6 = 6");
  EXPECT_EQ(calvix_count(e), 10) << "the heap was emptied too";
}

TEST(Api, NameCapacity) {
  // 3 is refused because the four constants alone need four places, yet 0 is accepted.
  struct {
    int names;
    int code;
  } cases[] = {{0, 0}, {4, 0}, {10, 0}, {11, 0}, {CALVIX_NAMES_MAX, 0}, {3, CALVIX_ESIZE}, {-1, CALVIX_ESIZE},
               {CALVIX_NAMES_MAX + 1, CALVIX_ESIZE}, {1 << 30, CALVIX_ESIZE}};
  for (auto &c : cases) {
    calvix_options o{c.names};
    // Starts as a non-null dummy so that the check below can tell whether calvix_new stores null
    // when it refuses a count. The dummy is never dereferenced here.
    calvix_engine *e = reinterpret_cast<calvix_engine *>(1);
    EXPECT_EQ(calvix_new(&o, &e), c.code) << c.names;
    EXPECT_EQ(e == nullptr, c.code != 0) << c.names;
    calvix_free(e);
  }
  EXPECT_EQ(calvix_new(nullptr, nullptr), CALVIX_EARG);

  // Each engine holds exactly its count of names, the four constants among
  // them, even when every name is as long as a name may be.
  for (int n : {4, 10, 11, 300}) {
    engine e(n);
    int made = 0;
    // The loop has no bound of its own: the first refusal ends it. With n = 4 that is the very
    // first name, so made stays 0; with n = 300 it reaches 296.
    for (int i = 0;; i++) {
      std::string name = "v" + std::to_string(i);
      // Padding to the full length makes the names use as much room as they can. They stay
      // distinct, since the digits end where the first x begins.
      name += std::string(CALVIX_NAME_MAX - name.size(), 'x');
      int code = calvix_setint(e, name.c_str(), i);
      if (code) {
        EXPECT_EQ(code, 13) << n;
        break;
      }
      made++;
    }
    EXPECT_EQ(made, n - 4) << n;
    EXPECT_EQ(calvix_count(e), n);
  }
  engine dflt;
  calvix_engine *e = nullptr;
  ASSERT_EQ(calvix_new(nullptr, &e), 0);
  eval(e, "a=1,b=2,c=3,d=4,f=5,g=6");
  EXPECT_EQ(show(eval(e, "h")), "error 13 at 0+1: too many variables") << "null options: the language's ten";
  calvix_free(e);
}

// Two engines and the process-wide one: separate variables and generators,
// and no state of one evaluation that another could see.
TEST(Api, EnginesShareNothing) {
  engine a, b;
  // Both engines draw 41 first, and a goes on to 18467 after b has drawn, so neither moves the
  // other's generator.
  runcases(a, {{"x = 1", "int 1"}, {"rnd(32767)", "double 41"}});
  runcases(b, {{"x", "int 0"}, {"x = 2.5", "double 2.5"}, {"rnd(32767)", "double 41"}});
  runcases(a, {{"x", "int 1"}, {"rnd(32767)", "double 18467"}});
  runcases(nullptr, {{"x", "int 0"}, {"rnd(32767)", "double 41"}});
  EXPECT_EQ(EXPRES("rnd(32767)"), 18467.0f) << "a null handle is the process-wide engine";
  EXPECT_EQ(calvix_setint(nullptr, "k", 5), 0);
  EXPECT_EQ(EXPRES("k"), 5.0f);
  EXPECT_EQ(calvix_setint(calvix_shared(), "k", 6), 0);
  // CHKEXPR evaluates the text as well as judging it: -1 says it is valid, and k goes from 6 to 7.
  EXPECT_EQ(CHKEXPR("k = k + 1"), -1);
  calvix_result r;
  ASSERT_EQ(calvix_get(nullptr, "k", &r), 0);
  EXPECT_EQ(show(r), "int 7");
  ASSERT_EQ(calvix_get(a, "k", &r), CALVIX_ENOVAR);

  // The same texts on a fresh engine, alone and with another engine's
  // evaluations between each two of them, give the same results: nothing
  // (scanner buffer, string buffer, lookahead) leaks from one to the other.
  const char *texts[] = {"ucase(ab)", "cat(xy, ltrim(abcdef, 3))", "rnd(100)", "len(cat(a, bb))", "(1", "abc def",
                         "q = q + 1", "string(z, 5)", "rtrim(hello, 2)", "1e400", "sqrt(2) * e"};
  engine alone, mixed, other;
  for (const char *t : texts) {
    calvix_result want = eval(alone, t);
    // This text uses the string functions and the generator, and its closing "1 2" keeps it from
    // ending as a value, so the other engine is left just after a failure each time.
    eval(other, "cat(pqrs, tuvw), rnd(7), string(k, 60), ucase(zz), 1 2");
    calvix_result got = eval(mixed, t);
    EXPECT_EQ(show(got), show(want)) << t;
  }
  EXPECT_EQ(names(mixed), names(alone));
}

TEST(Api, EvaluatingAllocatesNothing) {
  engine e;
  // Built before the counting starts, as the string itself allocates: 2000 times 7 characters and
  // a final 1, 14001 in all.
  std::string longest;
  for (int i = 0; i < 2000; i++) longest += "1.25*2+";
  longest += "1";
  const char *texts[] = {"1+2", "(1", "x = 2.5, x * 2", "cat(ab, cd)", "sin(1) + rnd(5)", longest.c_str(),
                         "a1=1,a2=2,a3=3,a4=4,a5=5,a6=6", "zz", "1/0"};
  calvix_result r;
  for (calvix_engine *h : {static_cast<calvix_engine *>(e), static_cast<calvix_engine *>(nullptr)}) {
    long before = alloccount();
    // Calls calvix_eval directly, because the eval helper takes a std::string, and building one
    // may allocate and spoil the count.
    for (const char *t : texts) calvix_eval(h, t, &r);
    calvix_setint(h, "a1", 3);
    calvix_get(h, "a1", &r);
    calvix_reset(h);
    EXPECT_EQ(alloccount() - before, 0);
  }
}

TEST(Api, FreeLeavesTheSharedEngineAlone) {
  calvix_free(nullptr);
  calvix_free(calvix_shared());
  // The variable set by one call must still be there for the next, which shows that the shared
  // engine works on after both calls to free it.
  EXPECT_EQ(EXPRES("n = 4"), 4.0f);
  EXPECT_EQ(EXPRES("n"), 4.0f);
}

TEST(Api, VersionAndMessages) {
  EXPECT_EQ(calvix_version(), CALVIX_VERSION_NUMBER);
  // Two decimal digits each for minor and patch: 1.2.3 would be 10203.
  EXPECT_EQ(calvix_version(), CALVIX_VERSION_MAJOR * 10000 + CALVIX_VERSION_MINOR * 100 + CALVIX_VERSION_PATCH);
  // Code 0 has no message but a null pointer, so a caller must check before printing it. Codes
  // without a text of their own, here 18 and -10, still give a string.
  struct {
    int code;
    const char *text;
  } cases[] = {{0, nullptr},
               {1, "unknown function name"},
               {13, "too many variables"},
               {15, "buffer overflow"},
               {CALVIX_UNKNOWNVAR, "unknown variable"},
               {CALVIX_FUNCFAILED, "function failed"},
               {18, "unknown error"},
               {CALVIX_EARG, "a required pointer is null"},
               {CALVIX_ENAME, "not a variable's name"},
               {CALVIX_ENOVAR, "no such variable"},
               {CALVIX_ESIZE, "a count or size out of range"},
               {CALVIX_ENOMEM, "out of memory"},
               {CALVIX_EUSED, "the name is already in use"},
               {CALVIX_EHANDLE, "not a handle of this engine since its reset"},
               {CALVIX_EBUSY, "the engine is running a function of its own"},
               {CALVIX_ESHARED, "not for the process-wide engine"},
               {-10, "unknown error"}};
  for (auto &c : cases) {
    const char *m = calvix_message(c.code);
    if (!c.text) EXPECT_EQ(m, nullptr);
    else EXPECT_STREQ(m, c.text) << c.code;
  }
}
