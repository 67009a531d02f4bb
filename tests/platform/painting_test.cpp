// SPDX-License-Identifier: MIT
// Painting: clipped to the client area, to the invalid part and by the
// siblings on top; the message pump; a paint without a memory DC.
#include "fixture.h"

namespace {

using painting = gauge;

TEST_F(painting, painting_is_clipped_to_the_client_area_inside_the_frame) {
  // The picture is as large as the window, so the frame takes its share
  // and the copy stops at the client area's right and bottom edges.
  HCTL h = make(10, 10, 20, 16);
  EXPECT_EQ(host_pump(), 1);
  for (int y = 9; y <= 27; ++y)
    for (int x = 9; x <= 31; ++x) {
      DWORD want;
      if (x < 10 || x > 29 || y < 10 || y > 25)
        want = 0xFFFFFF;  // the form around it
      else if (x == 10 || x == 29 || y == 10 || y == 25)
        want = 0x000000;  // the frame
      else
        want = picture(x - 11, y - 11);
      ASSERT_EQ(px(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(host_pump(), 0) << "nothing is invalid any more";
  (void)h;
}

TEST_F(painting, painting_is_clipped_to_the_invalid_part) {
  HCTL h = make(10, 10, 20, 16);
  host_pump();
  HBITMAP other = LoadBitmap(mod, MAKEINTRESOURCE(GAUGE_RAMP));
  ts->paintbmp = other;
  RECT part{2, 3, 6, 7};
  host_invalidate(host_ctl_hwnd(h), &part);
  host_trace_enable(1);
  EXPECT_EQ(host_pump(), 1);
  auto tr = host::trace();
  bool told = false;
  for (auto &l : tr) told |= l.find("rcPaint (2, 3, 6, 7)") != std::string::npos;
  EXPECT_TRUE(told) << "BeginPaint reports the invalid part";
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 18; ++x) {
      bool in = x >= 2 && x < 6 && y >= 3 && y < 7;
      ASSERT_EQ(px(11 + x, 11 + y), in ? ramp(x, y) : picture(x, y)) << x << "," << y;
    }
  // Painting outside WM_PAINT while nothing is invalid draws nothing.
  ts->paintonset = 1;
  ASSERT_TRUE(host_prop_set(h, "Text", "x"));
  EXPECT_EQ(px(11, 11), picture(0, 0));
  ts->paintbmp = 0;
  DeleteObject(other);
}

TEST_F(painting, siblings_on_top_are_not_painted_over) {
  HCTL low = make(10, 10, 20, 16), high = make(20, 14, 20, 16);
  host_pump();
  EXPECT_EQ(px(25, 20), picture(25 - 21, 20 - 15)) << "the later window is on top";
  HBITMAP other = LoadBitmap(mod, MAKEINTRESOURCE(GAUGE_RAMP));
  ts->paintbmp = other;
  host_invalidate(host_ctl_hwnd(low), nullptr);
  host_pump();
  EXPECT_EQ(px(12, 12), ramp(1, 1));
  EXPECT_EQ(px(25, 20), picture(25 - 21, 20 - 15)) << "the lower window is clipped by the upper";
  // Moving the upper one away exposes the lower one, which paints the rest.
  host_ctl_move(high, 60, 40, 20, 16);
  host_pump();
  EXPECT_EQ(px(25, 20), ramp(25 - 11, 20 - 11));
  EXPECT_EQ(px(20, 14), ramp(20 - 11, 14 - 11)) << "the upper one's frame went with it";
  ts->paintbmp = 0;
  DeleteObject(other);
}

TEST_F(painting, a_window_that_never_validates_does_not_hang_the_pump) {
  HCTL h = make();
  ts->nopaint = 1;
  EXPECT_EQ(host_pump(), 16);
  EXPECT_EQ(host_invalid(host_ctl_hwnd(h), nullptr, 0), 0) << "validated by the host in the end";
  EXPECT_EQ(host_warn_count(), 1);
  host_warn_clear();
}

TEST_F(painting, no_memory_dc_draws_nothing_and_still_ends_the_paint) {
  make(10, 10, 20, 16);
  host_fault(HOSTFAULT_CREATEDC, 1);
  host_trace_enable(1);
  EXPECT_EQ(host_pump(), 1);
  EXPECT_EQ(host_count(HOSTCOUNT_DCS), 0);
  EXPECT_EQ(px(11, 11), 0xFFFFFFu) << "erased, not painted";
  EXPECT_EQ(px(10, 10), 0x000000u) << "the frame is the host's";
  bool ended = false;
  for (auto &l : host::trace()) ended |= l.rfind("EndPaint", 0) == 0;
  EXPECT_TRUE(ended);
}

}  // namespace
