// SPDX-License-Identifier: MIT
#include "picture.h"

#include <png.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// libpng's simplified writer, as the platform's own PNG files use it.
bool encode(int cx, int cy, const std::function<DWORD(int, int)> &pixel, std::string &png) {
  if (cx <= 0 || cy <= 0) return false;
  std::vector<png_byte> rgb(static_cast<size_t>(cx) * static_cast<size_t>(cy) * 3);
  png_byte *o = rgb.data();
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x, o += 3) {
      DWORD c = pixel(x, y);
      o[0] = static_cast<png_byte>(c >> 16), o[1] = static_cast<png_byte>(c >> 8), o[2] = static_cast<png_byte>(c);
    }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(cx);
  img.height = static_cast<png_uint_32>(cy);
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr)) return false;
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgb.data(), 0, nullptr)) return false;
  out.resize(size);
  png = std::move(out);
  return true;
}

}  // namespace

bool studioformpng(HFORM form, std::string &png) {
  RECT r{};
  if (!host_window_rect(form, &r, nullptr)) return false;
  return encode(static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top),
                [form](int x, int y) { return host_form_pixel(form, x, y); }, png);
}

bool studiobitmappng(HBITMAP hbm, std::string &png) {
  BITMAP bm{};
  if (GetObject(hbm, sizeof bm, &bm) != sizeof bm) return false;
  return encode(bm.bmWidth, bm.bmHeight, [hbm](int x, int y) { return host_bitmap_pixel(hbm, x, y); }, png);
}
