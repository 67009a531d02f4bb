// SPDX-License-Identifier: MIT
// GDI: device bitmaps from the library's DIBs, GetObject, memory DCs and
// BitBlt with its clipping.
#include <cstring>

#include "fixture.h"

namespace {

// Exercises the host's bitmap and device-context calls on the two pictures in the test library,
// which SetUp loads first. The tests load a bitmap by resource number, read it back pixel by
// pixel, select it into memory DCs and copy between them, with picture and ramp giving the
// expected colours. Refusals are tested alongside successes, and a test that switches a fault on
// switches it off again.
struct gdi : platform {
  HINSTANCE mod = 0;
  void SetUp() override {
    mod = LoadLibrary16(TESTCTL_PATH);
    ASSERT_NE(mod, 0) << host_error();
  }
};

TEST_F(gdi, a_four_bit_dib_becomes_a_device_bitmap_with_its_palette) {
  HBITMAP b = LoadBitmap(mod, MAKEINTRESOURCE(GAUGE_PICTURE));
  ASSERT_NE(b, 0) << warnlist();
  BITMAP bm;
  // The fill makes a field that GetObject leaves unwritten show up, because 0xAA bytes match none
  // of the type, size, plane or bits values expected below.
  memset(&bm, 0xAA, sizeof bm);
  // Four 2-byte integers, two single bytes and a 4-byte pointer make 14.
  EXPECT_EQ(GetObject(b, sizeof bm, &bm), 14);
  EXPECT_EQ(bm.bmType, 0);
  EXPECT_EQ(bm.bmWidth, 20);
  EXPECT_EQ(bm.bmHeight, 16);
  EXPECT_EQ(bm.bmPlanes, 1);
  DWORD bits = bm.bmBits;  // a packed field: gtest would bind a misaligned reference
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(bm.bmWidthBytes % 2, 0) << "rows of a device bitmap are word-aligned";
  // Rows are stored bottom-up and two pixels share a byte, high nibble first.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(host_bitmap_pixel(b, x, y), picture(x, y)) << x << "," << y;
  // Columns run from 0 to 19, so 20 is the first one outside; the answer of all ones cannot be
  // mistaken for a 24-bit colour.
  EXPECT_EQ(host_bitmap_pixel(b, 20, 0), 0xFFFFFFFFu);
  EXPECT_EQ(host_count(HOSTCOUNT_BITMAPS), 1);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_EQ(host_count(HOSTCOUNT_BITMAPS), 0);
  EXPECT_FALSE(DeleteObject(b)) << "deleted once";
  host_warn_clear();
}

TEST_F(gdi, a_top_down_true_colour_dib_and_the_number_in_text_form) {
  // The text "#101" stands for resource number 101, GAUGE_RAMP. Its rows are stored top-down, so a
  // loader that flipped them as it does bottom-up ones would fail here on y.
  HBITMAP b = LoadBitmap(mod, "#101");
  ASSERT_NE(b, 0) << warnlist();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(host_bitmap_pixel(b, x, y), ramp(x, y)) << x << "," << y;
  DeleteObject(b);
}

TEST_F(gdi, load_bitmap_failures) {
  EXPECT_EQ(LoadBitmap(mod, MAKEINTRESOURCE(999)), 0) << "no such resource";
  EXPECT_EQ(LoadBitmap(0, MAKEINTRESOURCE(GAUGE_PICTURE)), 0) << "no such module";
  EXPECT_EQ(host_warn_count(), 2);
  host_warn_clear();
  host_fault(HOSTFAULT_LOADBITMAP, 1);
  EXPECT_EQ(LoadBitmap(mod, MAKEINTRESOURCE(GAUGE_PICTURE)), 0) << "fault switched on";
  // Loading again after the fault is off shows that the failed attempt left nothing behind that
  // blocks a later one.
  host_fault(HOSTFAULT_LOADBITMAP, 0);
  HBITMAP b = LoadBitmap(mod, MAKEINTRESOURCE(GAUGE_PICTURE));
  EXPECT_NE(b, 0);
  DeleteObject(b);
}

TEST_F(gdi, get_object_fills_no_more_than_asked) {
  HBITMAP b = LoadBitmap(mod, MAKEINTRESOURCE(GAUGE_PICTURE));
  unsigned char buf[16];
  memset(buf, 0xAA, sizeof buf);
  // Four bytes cover bmType and bmWidth. buf[2] is therefore the low byte of the width, and
  // buf[4], where bmHeight would start, must keep its fill.
  EXPECT_EQ(GetObject(b, 4, buf), 4);
  EXPECT_EQ(buf[2], 20) << "bmWidth starts at offset 2";
  EXPECT_EQ(buf[4], 0xAA);
  EXPECT_EQ(GetObject(b, 0, buf), 0);
  EXPECT_EQ(GetObject(b, 0, nullptr), 14) << "no buffer: the size it needs";
  EXPECT_EQ(GetObject(0, 14, buf), 0);
  host_warn_clear();
  DeleteObject(b);
}

TEST_F(gdi, memory_dcs_select_and_release_bitmaps) {
  HBITMAP b = LoadBitmap(mod, MAKEINTRESOURCE(GAUGE_PICTURE));
  HDC d1 = CreateCompatibleDC(0), d2 = CreateCompatibleDC(d1);
  ASSERT_NE(d1, 0);
  ASSERT_NE(d2, 0);
  EXPECT_EQ(host_count(HOSTCOUNT_DCS), 2);
  // The returned handle has to be kept: selecting it back into d1 is what frees b for d2.
  HGDIOBJ stock = SelectObject(d1, b);
  EXPECT_NE(stock, 0) << "a new memory DC hands back its default bitmap";
  EXPECT_EQ(SelectObject(d2, b), 0) << "a bitmap is in one DC at a time";
  EXPECT_FALSE(DeleteObject(b)) << "a selected bitmap stays";
  EXPECT_EQ(SelectObject(d1, stock), b);
  // Both DCs hand back the same default bitmap, so the rule of one DC at a time does not apply to
  // it.
  EXPECT_EQ(SelectObject(d2, b), stock);
  EXPECT_TRUE(DeleteDC(d2));
  EXPECT_TRUE(DeleteDC(d1));
  EXPECT_FALSE(DeleteDC(d1));
  EXPECT_EQ(host_count(HOSTCOUNT_DCS), 0);
  EXPECT_TRUE(DeleteObject(b)) << "deleting the DC let go of the bitmap";
  EXPECT_EQ(SelectObject(0, stock), 0);
  host_warn_clear();
  host_fault(HOSTFAULT_CREATEDC, 1);
  EXPECT_EQ(CreateCompatibleDC(0), 0);
  host_fault(HOSTFAULT_CREATEDC, 0);
}

TEST_F(gdi, bitblt_copies_only_inside_both_bitmaps) {
  HBITMAP dst = LoadBitmap(mod, MAKEINTRESOURCE(GAUGE_PICTURE)), src = LoadBitmap(mod, MAKEINTRESOURCE(GAUGE_RAMP));
  HDC dd = CreateCompatibleDC(0), sd = CreateCompatibleDC(0);
  HGDIOBJ o1 = SelectObject(dd, dst), o2 = SelectObject(sd, src);
  // 10 x 10 from the ramp's (12, 2) to (15, 10): the source ends after 8
  // columns, the destination after 5 columns and 6 rows.
  EXPECT_TRUE(BitBlt(dd, 15, 10, 10, 10, sd, 12, 2, SRCCOPY));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) {
      // Source and destination origins differ by (3, 8), so (15, 10) shows ramp(12, 2) and the
      // last copied pixel, (19, 15), shows ramp(16, 7).
      bool in = x >= 15 && y >= 10;
      ASSERT_EQ(host_bitmap_pixel(dst, x, y), in ? ramp(x - 3, y - 8) : picture(x, y)) << x << "," << y;
    }
  // Overlapping copy within one bitmap reads before it writes.
  EXPECT_TRUE(BitBlt(sd, 1, 0, 19, 16, sd, 0, 0, SRCCOPY));
  // A left-to-right copy in place would smear column 0 along the row and leave ramp(0, 3) here.
  EXPECT_EQ(host_bitmap_pixel(src, 19, 3), ramp(18, 3));
  EXPECT_EQ(host_bitmap_pixel(src, 1, 3), ramp(0, 3));
  EXPECT_TRUE(BitBlt(dd, 0, 0, 0, 5, sd, 0, 0, SRCCOPY)) << "an empty copy does nothing, successfully";
  // The target ends at -40 on both axes, so clipping leaves nothing, which still counts as
  // success.
  EXPECT_TRUE(BitBlt(dd, -50, -50, 10, 10, sd, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(dd, 0, 0, 5, 5, sd, 0, 0, 0x00EE0086)) << "only SRCCOPY";
  EXPECT_FALSE(BitBlt(dd, 0, 0, 5, 5, 0, 0, 0, SRCCOPY));
  host_warn_clear();
  // The bitmaps must leave their DCs before DeleteObject, which refuses one that is still
  // selected.
  SelectObject(dd, o1);
  SelectObject(sd, o2);
  DeleteDC(dd);
  DeleteDC(sd);
  DeleteObject(dst);
  DeleteObject(src);
}

}  // namespace
