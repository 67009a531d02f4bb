// SPDX-License-Identifier: MIT
// The name heap running out (error 14) wherever a new name is needed: the
// table of names and values is exactly as it was before the failing name,
// what the text did before that name stays done, and the heap has lost no
// byte, so the next name fits once there is room again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calvix.h"
#include "evalcase.h"

namespace {

struct slot {
  std::string name;
  const char *ptr;
  int16_t t;
  double d;
  int32_t i;
  bool operator==(const slot &) const = default;
};

std::vector<slot> table() {
  std::vector<slot> v;
  for (int16_t k = 0; k < VARSLOTS; k++) {
    const char *n = varname(k);
    if (!n) break;
    val_t x = varget(k);
    v.push_back({n, n, x.t, x.t == 'd' ? x.v.dval : 0, x.t == 'i' ? x.v.ival : 0});
  }
  return v;
}

}  // namespace

// Every way a text can need a new name, with the heap full.
TEST(NameFault, TheTableIsExactlyAsItWas) {
  ASSERT_EQ(ev("aa = 1, bb = 2.5").t, 'd');
  size_t keep = varheap;
  varheap = 6;  // "aa" and "bb" took six bytes: nothing more fits
  const char *texts[] = {
      "cc",                  // a plain operand
      "cc = 5",              // the target of an assignment
      "aa + cc",             // behind an existing name
      "ucase(cc)",           // the argument of a string function
      "ucase(aa)",           // a string function's result (AA)
      "cat(a, a)",           // a two-argument result
      "ltrim(aa, 1)",        // a result made by trimming ("a")
      "len(cc)",             // a length needs its argument's name too
      "cc(1)",               // a name that is then called
  };
  for (const char *t : texts) {
    std::vector<slot> before = table();
    val_t r = ev(t);
    EXPECT_EQ(r.t, 0) << t;
    EXPECT_EQ(r.v.ival, 14) << t;
    EXPECT_EQ(table(), before) << t;
    EXPECT_EQ(CHKEXPR(t), 0) << t;
    EXPECT_EQ(EXPRES(t), 0.0f) << t;
    EXPECT_EQ(table(), before) << t;
  }
  varheap = keep;
  EXPECT_EQ(ev("cc = 3").t, 'i');
  EXPECT_EQ(table().size(), 7u);
  ASSERT_GE(slotof("cc"), 0);
  ASSERT_GE(slotof("bb"), 0);
  EXPECT_EQ(varname(slotof("cc")), varname(slotof("bb")) + 3) << "the failed attempts took no byte of the heap";
}

// What the text did before the failing name stays done, as with any error.
TEST(NameFault, EffectsBeforeTheNameStay) {
  ASSERT_EQ(ev("aa = 1").t, 'i');
  size_t keep = varheap;
  varheap = 3;
  val_t r = ev("aa = 7, bb");
  EXPECT_EQ(r.t, 0);
  EXPECT_EQ(r.v.ival, 14);
  EXPECT_EQ(ev("aa").v.ival, 7);
  EXPECT_EQ(varcount(), 5);
  varheap = keep;
}

// A heap that has room for part of a name gives none of it away: a name of
// 127 letters needs 128 bytes and gets them all or nothing.
TEST(NameFault, NoPartialNames) {
  std::string big(127, 'n');
  size_t keep = varheap;
  varheap = 127;
  EXPECT_EQ(ev(big.c_str()).v.ival, 14);
  EXPECT_EQ(varcount(), 4);
  varheap = 128;
  EXPECT_EQ(ev(big.c_str()).t, 'i');
  EXPECT_EQ(varcount(), 5);
  EXPECT_EQ(ev("x").v.ival, 14);
  varheap = keep;
}

// The error points at the name that did not fit.
TEST(NameFault, TheSpanIsTheName) {
  ASSERT_EQ(ev("aa = 1").t, 'i');
  size_t keep = varheap;
  varheap = 3;
  calvix_result r;
  EXPECT_EQ(calvix_eval(nullptr, "aa + bbb * 2", &r), 14);
  EXPECT_EQ(r.offset, 5u);
  EXPECT_EQ(r.length, 3u);
  EXPECT_STREQ(r.message, "memory overflow");
  varheap = keep;
}
