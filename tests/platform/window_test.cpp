// SPDX-License-Identifier: MIT
// Windows: the border's frame, SetWindowPos and WM_SIZE, invalid regions,
// painting clipped to them and to the client area, the message pump.
#include "fixture.h"

namespace {

using window = gauge;

bool same(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(window, a_bordered_window_has_a_one_pixel_frame) {
  HCTL h = make(10, 10, 28, 28);
  EXPECT_TRUE(same(crect(h), RECT{0, 0, 26, 26}));
  EXPECT_TRUE(same(wrect(h), RECT{10, 10, 38, 38}));
  EXPECT_EQ(host_window_style(host_ctl_hwnd(h)), static_cast<DWORD>(WS_CHILD | WS_BORDER | WS_VISIBLE));
  HCTL tiny = make(50, 10, 1, 1);
  EXPECT_TRUE(same(crect(tiny), RECT{0, 0, 0, 0})) << "a frame alone leaves no client area";
}

TEST_F(window, a_control_that_resets_its_size_gets_one_nested_wm_size) {
  ts->snap = 1;
  HCTL h = make(10, 10, 20, 16);
  host_log_enable(1);
  ASSERT_TRUE(host_ctl_move(h, 5, 6, 40, 40));
  auto got = delivered();
  std::vector<std::pair<USHORT, int>> want = {{WM_MOVE, 0}, {WM_SIZE, 0}, {WM_SIZE, 1}};
  EXPECT_EQ(got, want);
  std::vector<LONG> sizes;
  for (LONG i = 0; i < host_log_count(); ++i)
    if (const hostmsg *m = host_log_at(i); m->kind == HOSTMSG_CTLPROC && m->msg == WM_SIZE) sizes.push_back(m->lp);
  EXPECT_EQ(sizes, (std::vector<LONG>{38 << 16 | 38, 14 << 16 | 18})) << "WM_SIZE carries the client size";
  EXPECT_TRUE(same(wrect(h), RECT{5, 6, 25, 22}));
  // The same size again sends nothing; a move alone sends only WM_MOVE.
  host_log_clear();
  EXPECT_TRUE(SetWindowPos(host_ctl_hwnd(h), 0, 0, 0, 20, 16, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_TRUE(delivered().empty());
  EXPECT_TRUE(host_ctl_move(h, 30, 6, 20, 16));
  EXPECT_EQ(delivered(), (std::vector<std::pair<USHORT, int>>{{WM_MOVE, 0}}));
}

TEST_F(window, a_control_that_never_settles_is_cut_off) {
  HCTL h = make(0, 0, 10, 10);
  ts->grow = 1;
  EXPECT_TRUE(host_ctl_move(h, 0, 0, 12, 12));
  EXPECT_EQ(wrect(h).right, 12 + 15) << "fifteen nested changes, then no more";
  EXPECT_EQ(host_warn_count(), 1) << warnlist();
  host_warn_clear();
}

TEST_F(window, resizing_a_redraw_window_invalidates_it_all) {
  HCTL h = make(10, 10, 20, 16);
  host_pump();
  HWND w = host_ctl_hwnd(h);
  EXPECT_EQ(host_invalid(w, nullptr, 0), 0);
  host_ctl_move(h, 10, 10, 30, 20);
  auto inv = host::invalid(w);
  ASSERT_EQ(inv.size(), 1u);
  EXPECT_TRUE(same(inv[0], RECT{0, 0, 28, 18}));
  host_pump();
  // A move alone keeps the pixels and invalidates nothing that shows.
  host_ctl_move(h, 40, 30, 30, 20);
  EXPECT_EQ(host_invalid(w, nullptr, 0), 0);
  EXPECT_EQ(px(41, 31), picture(0, 0));
  host_pump();
  EXPECT_EQ(px(11, 11), 0xFFFFFFu) << "the old place shows the form again";
  EXPECT_EQ(px(40, 30), 0x000000u);
}

TEST_F(window, painting_is_clipped_to_the_client_area_inside_the_frame) {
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

TEST_F(window, painting_is_clipped_to_the_invalid_part) {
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

TEST_F(window, siblings_on_top_are_not_painted_over) {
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

TEST_F(window, a_window_that_never_validates_does_not_hang_the_pump) {
  HCTL h = make();
  ts->nopaint = 1;
  EXPECT_EQ(host_pump(), 16);
  EXPECT_EQ(host_invalid(host_ctl_hwnd(h), nullptr, 0), 0) << "validated by the host in the end";
  EXPECT_EQ(host_warn_count(), 1);
  host_warn_clear();
}

TEST_F(window, no_memory_dc_draws_nothing_and_still_ends_the_paint) {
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

TEST_F(window, misuse_is_a_warning_not_a_crash) {
  PAINTSTRUCT ps;
  EXPECT_EQ(BeginPaint(9999, &ps), 0);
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
