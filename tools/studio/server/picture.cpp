// SPDX-License-Identifier: MIT
#include "picture.h"

#include <functional>

namespace {

// Both readers below share this loop: each supplies a size and a callback for one pixel, called
// row by row from the top. A zero or negative size returns false with px untouched.
bool readpixels(int cx, int cy, const std::function<DWORD(int, int)> &pixel, studiopixels &px) {
  if (cx <= 0 || cy <= 0) return false;
  px.width = cx;
  px.height = cy;
  px.rgb.resize(static_cast<size_t>(cx) * static_cast<size_t>(cy) * 3);
  unsigned char *o = px.rgb.data();
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x, o += 3) {
      DWORD c = pixel(x, y);
      // Bits 16 to 23 go first, as red: 0x112233 is stored as 0x11, 0x22, 0x33, and a top byte is
      // dropped.
      o[0] = static_cast<unsigned char>(c >> 16), o[1] = static_cast<unsigned char>(c >> 8), o[2] = static_cast<unsigned char>(c);
    }
  return true;
}

}  // namespace

bool studioformpixels(HFORM form, studiopixels &px) {
  RECT r{};
  if (!host_window_rect(form, &r, nullptr)) return false;
  return readpixels(static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top),
                    [form](int x, int y) { return host_form_pixel(form, x, y); }, px);
}

bool studiobitmappixels(HBITMAP hbm, studiopixels &px) {
  BITMAP bm{};
  if (GetObject(hbm, sizeof bm, &bm) != sizeof bm) return false;
  return readpixels(bm.bmWidth, bm.bmHeight, [hbm](int x, int y) { return host_bitmap_pixel(hbm, x, y); }, px);
}

std::string studioppm(const studiopixels &px) {
  std::string out = "P6\n" + std::to_string(px.width) + " " + std::to_string(px.height) + "\n255\n";
  // The explicit length keeps zero bytes, which black pixels are made of.
  out.append(reinterpret_cast<const char *>(px.rgb.data()), px.rgb.size());
  return out;
}
