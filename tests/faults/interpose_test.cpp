// SPDX-License-Identifier: MIT
// A host program with functions of its own called EXPRES, CHKEXPR and
// MATSTRLEN, linked so that its symbols are global (-rdynamic, as an
// LD_PRELOAD would make them): the control must still evaluate with the
// engine of its own library, not with whatever the process defines.
#include <gtest/gtest.h>

#include <string>

#include "host.h"

extern "C" __attribute__((visibility("default"))) float EXPRES(const char *) { return 42.0f; }
extern "C" __attribute__((visibility("default"))) short CHKEXPR(const char *) { return 0; }
extern "C" __attribute__((visibility("default"))) unsigned short MATSTRLEN(const char *) { return 99; }

// host_prop_get's text lasts until the next call.
static std::string get(HCTL h, const char *prop) {
  const char *v = host_prop_get(h, prop);
  return v ? v : "(none)";
}

TEST(Interpose, TheControlUsesItsOwnEngine) {
  ASSERT_EQ(EXPRES("1+2"), 42.0f) << "the program's own EXPRES";
  HCLIENT c = host_client_new(1);
  ASSERT_NE(host_client_loadctl(c, CALVIX_LIBRARY), 0) << host_error();
  HFORM f = host_form_new(c, "Form1", 100, 100);
  HCTL h = host_ctl_create(f, "Calvix", "c", 10, 10, 50, 50);
  ASSERT_NE(h, 0u) << host_error();
  struct {
    const char *text, *value, *valid, *length;
  } cases[] = {{"1+2", "3", "True", "3"}, {"(1", "0", "False", "2"}, {"x = 2.5, x * 2", "5", "True", "14"}};
  for (auto &k : cases) {
    ASSERT_TRUE(host_prop_set(h, "StrInput", k.text)) << host_error();
    EXPECT_EQ(get(h, "NumValue"), k.value) << k.text;
    EXPECT_EQ(get(h, "IsNumExpr"), k.valid) << k.text;
    EXPECT_EQ(get(h, "StrLength"), k.length) << k.text;
  }
  host_client_end(c);
}
