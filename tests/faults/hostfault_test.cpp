// SPDX-License-Identifier: MIT
// Faults of the platform under the control: a picture that cannot be
// loaded, a memory DC that cannot be made, a host that refuses the model.
// Each is met as often as a long session would meet it; the control behaves
// as it must every time, and nothing builds up.
#include <string>

#include "hostfault.h"

namespace {

constexpr int times = 200;

std::string get(HCTL h, const char *prop) {
  const char *v = host_prop_get(h, prop);
  EXPECT_NE(v, nullptr) << prop << ": " << host_error();
  return v ? v : "";
}

}  // namespace

// Each failed start answers 0, registers nothing and leaves no picture, no
// module and no client state behind; the next good start loads the picture.
TEST_F(HostFault, PictureThatCannotBeLoaded) {
  counts start = live();
  HCLIENT c = host_client_new(0);
  counts base = live();
  host_fault(HOSTFAULT_LOADBITMAP, 1);
  for (int i = 0; i < times; i++) {
    ASSERT_EQ(host_client_loadctl(c, CALVIX_LIBRARY), 0);
    ASSERT_EQ(host_client_modelcount(c), 0);
    ASSERT_EQ(live(), base);
  }
  host_fault(HOSTFAULT_LOADBITMAP, 0);
  ASSERT_NE(host_client_loadctl(c, CALVIX_LIBRARY), 0) << host_error();
  EXPECT_EQ(host_count(HOSTCOUNT_BITMAPS), base.n[HOSTCOUNT_BITMAPS] + 1);
  HFORM f = host_form_new(c, "Form1", 100, 100);
  HCTL h = host_ctl_create(f, "Calvix", "c", 10, 10, 50, 50);
  RECT r{};
  host_window_rect(host_ctl_hwnd(h), &r, nullptr);
  EXPECT_EQ(r.right - r.left, 28);
  host_client_end(c);
  EXPECT_EQ(live(), start);
}

// The host's refusal is passed back every time, for both kinds of client,
// and a design client's picture goes with it.
TEST_F(HostFault, RegistrationRefused) {
  counts start = live();
  HCLIENT d = host_client_new(0), r = host_client_new(1);
  counts base = live();
  host_fault(HOSTFAULT_REGISTER, 1);
  for (int i = 0; i < times; i++) {
    ASSERT_EQ(host_client_loadctl(i % 2 ? r : d, CALVIX_LIBRARY), 0);
    ASSERT_EQ(live(), base) << "attempt " << i;
  }
  host_fault(HOSTFAULT_REGISTER, 0);
  EXPECT_NE(host_client_loadctl(d, CALVIX_LIBRARY), 0) << host_error();
  EXPECT_NE(host_client_loadctl(r, CALVIX_LIBRARY), 0) << host_error();
  host_client_end(r);
  host_client_end(d);
  EXPECT_EQ(live(), start);
}

// Without a memory DC nothing is drawn, but the paint is ended and every
// property read still evaluates: the answers are right and no DC is left.
TEST_F(HostFault, MemoryDcThatCannotBeMade) {
  HCLIENT c = client(0);
  HFORM f = host_form_new(c, "Form1", 100, 100);
  HCTL h = host_ctl_create(f, "Calvix", "c", 10, 10, 50, 50);
  ASSERT_TRUE(host_prop_set(h, "StrInput", "0"));  // the instance holds one string from here on
  host_pump();
  counts base = live();
  host_fault(HOSTFAULT_CREATEDC, 1);
  for (int i = 0; i < times; i++) {
    ASSERT_TRUE(host_prop_set(h, "StrInput", ("k = " + std::to_string(i) + ", k * 2").c_str()));
    ASSERT_EQ(get(h, "NumValue"), std::to_string(2 * i));
    ASSERT_EQ(get(h, "IsNumExpr"), "True");
    host_invalidate(host_ctl_hwnd(h), nullptr);
    host_pump();
    ASSERT_TRUE(host::invalid(host_ctl_hwnd(h)).empty()) << "the paint was ended";
    ASSERT_EQ(live(), base);
  }
  host_fault(HOSTFAULT_CREATEDC, 0);
  EXPECT_EQ(host_count(HOSTCOUNT_DCS), 0);
}
