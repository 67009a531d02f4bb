/*
 * Turns a form window or a bitmap into a PNG held in a string. Both entry points find the size and
 * give encode a function that reads one pixel. It gathers the pixels into rows of three bytes
 * each, then libpng writes them out through a callback that appends to a local string. The
 * caller's string is replaced only at the end, so a failure leaves it as it was.
 */
#include "studiopng.h"

#include <png.h>

#include <functional>
#include <vector>

namespace {

// The io pointer is the string that encode passed to png_set_write_fn.
void pngwrite(png_structp p, png_bytep data, png_size_t n) {
  static_cast<std::string *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data), n);
}

// Does nothing, but must be there: given a null one, libpng uses its default, which takes the io
// pointer for a FILE.
void pngflush(png_structp) {}

// An error inside libpng comes back here by its longjmp; every object made
// before the jump is plain data or freed by png_destroy_write_struct.
bool encode(int cx, int cy, const std::function<DWORD(int, int)> &pixel, std::string &png) {
  // Also keeps the casts to size_t and the row addresses below sound.
  if (cx <= 0 || cy <= 0) return false;
  std::vector<png_byte> rows(static_cast<size_t>(cx) * static_cast<size_t>(cy) * 3);
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      DWORD c = pixel(x, y);
      png_byte *o = &rows[(static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)) * 3];
      // Red is in bits 16 to 23, so 0xFF8000 is stored as 255, 128, 0.
      o[0] = static_cast<png_byte>(c >> 16), o[1] = static_cast<png_byte>(c >> 8), o[2] = static_cast<png_byte>(c);
    }
  std::vector<png_bytep> lines(static_cast<size_t>(cy));
  for (int y = 0; y < cy; ++y) lines[static_cast<size_t>(y)] = &rows[static_cast<size_t>(y) * static_cast<size_t>(cx) * 3];
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!p) return false;
  png_infop info = png_create_info_struct(p);
  std::string out;
  // A libpng error after this point returns here with a value other than 0, and the structs are
  // freed. A null info ends the test before setjmp.
  if (!info || setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(p, &out, pngwrite, pngflush);
  png_set_IHDR(p, info, static_cast<png_uint_32>(cx), static_cast<png_uint_32>(cy), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(p, info, lines.data());
  png_write_png(p, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&p, &info);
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
  // GetObject returns the bytes it filled in, so anything but the full size means bm cannot be
  // used.
  if (GetObject(hbm, sizeof bm, &bm) != sizeof bm) return false;
  return encode(bm.bmWidth, bm.bmHeight, [hbm](int x, int y) { return host_bitmap_pixel(hbm, x, y); }, png);
}
