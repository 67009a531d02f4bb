// SPDX-License-Identifier: MIT
// Strict names: a read of a name the table lacks fails at the name and
// makes nothing; an assignment, the caller's set and lookup make names.
#include <string>
#include <vector>

#include "embedcase.h"

namespace {

// Slots 0 to 3 hold the constants, so the walk starts at 4 and stops at the first slot that
// calvix_slot refuses. Names come in slot order, which is the order they were made in.
std::vector<std::string> names(calvix_engine *e) {
  std::vector<std::string> v;
  char n[CALVIX_NAME_MAX + 1];
  calvix_result r;
  for (int i = 4; calvix_slot(e, i, n, sizeof n, &r) == 0; i++) v.push_back(n);
  return v;
}

struct strictcase {
  const char *text, *want;
  std::vector<std::string> made;  // the names the table holds after it, beyond the constants
};

void runstrict(calvix_engine *e, std::initializer_list<strictcase> cases) {
  for (const strictcase &c : cases) {
    // Each case starts from the constants alone, so made lists just what its own text added. The
    // reset leaves the strict option in force.
    calvix_reset(e);
    EXPECT_EQ(evalshow(e, c.text), c.want) << c.text;
    EXPECT_EQ(names(e), c.made) << c.text;
  }
}

}  // namespace

TEST(Strict, UnknownNamesFailAndMakeNothing) {
  calvix_config c = strictconfig();
  engine e(&c);
  // In "x y" the read of x fails before the stray y is seen. Names made before an error stay, as q
  // does. len takes abc as text and never reads it. ucase, cat and ltrim build a name and read
  // that, so a missing one is reported over the whole call; with n at 2, ltrim(abc, n) reads bc.
  runstrict(e, {
                   {"x", "error 16 at 0+1: unknown variable", {}},
                   {"1 + rate2", "error 16 at 4+5: unknown variable", {}},
                   {"-(x)", "error 16 at 2+1: unknown variable", {}},
                   {"sin(v)", "error 16 at 4+1: unknown variable", {}},
                   {"x y", "error 16 at 0+1: unknown variable", {}},
                   {"pi * 2", "double 6.2831853071795862", {}},
                   {"x = 2, x * 3", "int 6", {"x"}},
                   {"2 * k = 3", "int 6", {"k"}},
                   {"z = z + 1", "int 1", {"z"}},  // made by its assignment, then read
                   {"q = 1, r", "error 16 at 7+1: unknown variable", {"q"}},
                   {"a = b = 2, a + b", "int 4", {"a", "b"}},
                   {"w(3)", "error 1 at 0+1: unknown function name", {}},
                   {"len(abc)", "int 3", {}},
                   {"ucase(ab)", "error 16 at 0+9: unknown variable", {}},
                   {"AB = 5, ucase(ab)", "int 5", {"AB"}},
                   {"1 + cat(x, 1)", "error 16 at 4+9: unknown variable", {}},
                   {"ltrim(abc, n)", "error 16 at 11+1: unknown variable", {}},
                   {"n = 2, bc = 7, ltrim(abc, n)", "int 7", {"n", "bc"}},
               });
}

TEST(Strict, WithoutItNamesAreMadeByReading) {
  engine e;
  // ucase(ab) makes both its argument and the name it builds, and w stays in the table although
  // the call fails.
  runstrict(e, {
                   {"x", "int 0", {"x"}},
                   {"ucase(ab)", "int 0", {"ab", "AB"}},
                   {"w(3)", "error 1 at 0+1: unknown function name", {"w"}},
               });
}

TEST(Strict, TheCallersNamesAreKnown) {
  calvix_config c = strictconfig();
  engine e(&c);
  // Setting and looking up both make a name under the strict option, and a name only looked up
  // reads as int 0.
  ASSERT_EQ(calvix_setint(e, "s", 3), 0);
  calvix_var h;
  ASSERT_EQ(calvix_lookup(e, "h", &h), 0);
  runcases(e, {{"s * 2", "int 6"}, {"h", "int 0"}, {"t", "error 16 at 0+1: unknown variable"}});
  ASSERT_EQ(calvix_reset(e), 0);
  runcases(e, {{"s", "error 16 at 0+1: unknown variable"}});
}

TEST(Strict, AFullTableFailsOnlyAnAssignment) {
  calvix_config c = strictconfig(5);  // room for one name beside the constants
  engine e(&c);
  // These cases share one table, which a fills. Reading b gives 16, not 13, because a strict read
  // never tries to make the name; only the assignments meet the limit, and a keeps its value.
  runcases(e, {
                  {"a = 1", "int 1"},
                  {"b", "error 16 at 0+1: unknown variable"},
                  {"b = 1", "error 13 at 0+1: too many variables"},
                  {"1 + bb = 1", "error 13 at 4+2: too many variables"},
                  {"a", "int 1"},
              });
}
