// SPDX-License-Identifier: MIT
// Windows: the border's frame, and misuse of windows and their paints.
#include "fixture.h"

namespace {

using window = gauge;

// Checks that a border takes one pixel from each side of a window, and that window and paint calls
// given a wrong handle, or the wrong kind of window or DC, are refused and leave warnings. The
// second test counts those warnings and then clears them.
TEST_F(window, a_bordered_window_has_a_one_pixel_frame) {
  HCTL h = make(10, 10, 28, 28);
  EXPECT_TRUE(same(crect(h), RECT{0, 0, 26, 26}));
  EXPECT_TRUE(same(wrect(h), RECT{10, 10, 38, 38}));
  EXPECT_EQ(host_window_style(host_ctl_hwnd(h)), static_cast<DWORD>(WS_CHILD | WS_BORDER | WS_VISIBLE));
  HCTL tiny = make(50, 10, 1, 1);
  // One pixel less two for the frame would give -1, so the size stops at 0.
  EXPECT_TRUE(same(crect(tiny), RECT{0, 0, 0, 0})) << "a frame alone leaves no client area";
}


TEST_F(window, misuse_is_a_warning_not_a_crash) {
  PAINTSTRUCT ps;
  EXPECT_EQ(BeginPaint(9999, &ps), 0);
  // ps starts uninitialised, so this shows that a failed BeginPaint still clears hdc.
  EXPECT_EQ(ps.hdc, 0);
  EndPaint(9999, &ps);
  EXPECT_FALSE(SetWindowPos(9999, 0, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_FALSE(SetWindowPos(form, 0, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER)) << "a form is not a child";
  HCTL h = make();
  HDC dc = BeginPaint(host_ctl_hwnd(h), &ps);
  EXPECT_FALSE(DeleteDC(dc)) << "a paint DC ends with EndPaint";
  EXPECT_EQ(SelectObject(dc, 0), 0);
  EndPaint(host_ctl_hwnd(h), &ps);
  EXPECT_EQ(host_count(HOSTCOUNT_DCS), 0);
  EXPECT_GE(host_warn_count(), 5);
  host_warn_clear();
}

}  // namespace
