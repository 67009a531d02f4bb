// SPDX-License-Identifier: MIT
// Window positions: SetWindowPos and WM_SIZE, and what a size change
// makes invalid.
#include "fixture.h"

namespace {

using winpos = gauge;

TEST_F(winpos, a_control_that_resets_its_size_gets_one_nested_wm_size) {
  ts->snap = 1;
  HCTL h = make(10, 10, 20, 16);
  host_log_enable(1);
  ASSERT_TRUE(host_ctl_move(h, 5, 6, 40, 40));
  auto got = delivered();
  // The second member is the nesting depth: the control's own resize arrives at depth 1, inside
  // the outer WM_SIZE, and brings no second WM_MOVE because the position stays.
  std::vector<std::pair<USHORT, int>> want = {{WM_MOVE, 0}, {WM_SIZE, 0}, {WM_SIZE, 1}};
  EXPECT_EQ(got, want);
  std::vector<LONG> sizes;
  for (LONG i = 0; i < host_log_count(); ++i)
    if (const hostmsg *m = host_log_at(i); m->kind == HOSTMSG_CTLPROC && m->msg == WM_SIZE) sizes.push_back(m->lp);
  // Height is in the high word and width in the low; a one-pixel border on each side makes 40x40
  // into 38x38, then 20x16 into 18 wide by 14 high.
  EXPECT_EQ(sizes, (std::vector<LONG>{38 << 16 | 38, 14 << 16 | 18})) << "WM_SIZE carries the client size";
  EXPECT_TRUE(same(wrect(h), RECT{5, 6, 25, 22}));
  // The same size again sends nothing; a move alone sends only WM_MOVE.
  host_log_clear();
  EXPECT_TRUE(SetWindowPos(host_ctl_hwnd(h), 0, 0, 0, 20, 16, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_TRUE(delivered().empty());
  EXPECT_TRUE(host_ctl_move(h, 30, 6, 20, 16));
  EXPECT_EQ(delivered(), (std::vector<std::pair<USHORT, int>>{{WM_MOVE, 0}}));
}

TEST_F(winpos, a_control_that_never_settles_is_cut_off) {
  HCTL h = make(0, 0, 10, 10);
  ts->grow = 1;
  EXPECT_TRUE(host_ctl_move(h, 0, 0, 12, 12));
  // The requested width of 12 gains one pixel per nested change, so the final edge counts them.
  EXPECT_EQ(wrect(h).right, 12 + 15) << "fifteen nested changes, then no more";
  EXPECT_EQ(host_warn_count(), 1) << warnlist();
  host_warn_clear();
}

TEST_F(winpos, resizing_a_redraw_window_invalidates_it_all) {
  HCTL h = make(10, 10, 20, 16);
  // Painting first empties the invalid region, so what is found later comes from the resize alone.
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
  // Read before the next pump, so the picture at the new client origin (40+1, 30+1) was carried
  // over, not repainted.
  EXPECT_EQ(px(41, 31), picture(0, 0));
  host_pump();
  EXPECT_EQ(px(11, 11), 0xFFFFFFu) << "the old place shows the form again";
  EXPECT_EQ(px(40, 30), 0x000000u);
}

}  // namespace
