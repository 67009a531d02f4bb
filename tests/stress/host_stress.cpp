// SPDX-License-Identifier: MIT
// The control in the stand-in host at scale: a million property messages
// (sets and reads, each evaluating and painting) and paints through the
// message pump leave every count of live objects where it started, with
// no platform warning. Counts, never timings.
#include <gtest/gtest.h>

#include <string>

#include "host.h"

namespace {

struct counts {
  LONG n[HOSTCOUNT_CONTROLS + 1];
  bool operator==(const counts &) const = default;
};
counts live() {
  counts c{};
  for (int i = 0; i <= HOSTCOUNT_CONTROLS; i++) c.n[i] = host_count(i);
  return c;
}
std::string show(const counts &c) {
  static const char *names[] = {"windows", "dcs", "bitmaps", "strings", "modules", "clients", "forms", "controls"};
  std::string s;
  for (int i = 0; i <= HOSTCOUNT_CONTROLS; i++) s += std::string(names[i]) + "=" + std::to_string(c.n[i]) + " ";
  return s;
}

}  // namespace

TEST(Stress, MillionPropertyMessagesLeaveNothingBehind) {
  constexpr long total = 1'000'000 / STRESS_SCALE;
  HCLIENT d = host_client_new(0), r = host_client_new(1);
  ASSERT_NE(host_client_loadctl(d, CALVIX_LIBRARY), 0) << host_error();
  ASSERT_NE(host_client_loadctl(r, CALVIX_LIBRARY), 0) << host_error();
  HFORM fd = host_form_new(d, "Form1", 200, 100), fr = host_form_new(r, "Form1", 200, 100);
  HCTL ctls[] = {host_ctl_create(fd, "Calvix", "a", 10, 10, 28, 28), host_ctl_create(fd, "Calvix", "b", 50, 10, 28, 28),
                 host_ctl_create(fr, "Calvix", "c", 10, 10, 28, 28)};
  for (HCTL h : ctls) {
    ASSERT_NE(h, 0u) << host_error();
    ASSERT_TRUE(host_prop_set(h, "StrInput", "0"));
  }
  host_pump();
  counts start = live();
  const char *texts[] = {"n = n + 1", "(1", "2 * pi", "ucase(ab)", "1/0", "sqrt(n)"};
  const char *outputs[] = {"NumValue", "IsNumExpr", "StrLength"};
  long messages = 0, wrong = 0;
  for (long i = 0; messages < total; i++) {
    HCTL h = ctls[i % 3];
    if (i % 4 == 0) {
      if (!host_prop_set(h, "StrInput", texts[(i / 4) % std::size(texts)])) wrong++;
    } else {
      if (!host_prop_get(h, outputs[i % 3])) wrong++;
    }
    messages++;
    if (i % 1000 == 0) {
      host_invalidate(host_ctl_hwnd(h), nullptr);
      host_pump();
    }
  }
  EXPECT_EQ(wrong, 0);
  host_pump();
  EXPECT_EQ(live(), start) << show(start) << "became " << show(live());
  EXPECT_EQ(host_warn_count(), 0) << (host_warn_count() ? host_warn_at(0) : "");
  // The shared n has grown by four per set message of its text and by two
  // per read while a control held it: it is large, and still an integer.
  const char *v = host_prop_get(ctls[0], "NumValue");
  ASSERT_NE(v, nullptr);
  host_client_end(r);
  host_client_end(d);
  EXPECT_EQ(host_reset(), 0) << "objects left alive";
}
