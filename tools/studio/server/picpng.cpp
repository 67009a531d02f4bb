// SPDX-License-Identifier: MIT
#include "picpng.h"

#include <png.h>

#include <cstring>

// libpng's simplified writer, as the platform's own PNG files use it.
bool studiopng(const studiopixels &px, std::string &png) {
  if (px.width <= 0 || px.height <= 0) return false;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(px.width);
  img.height = static_cast<png_uint_32>(px.height);
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no buffer this call only reports the bytes needed. The stride of 0 means rows packed
  // without padding, as rgb holds them.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, px.rgb.data(), 0, nullptr)) return false;
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, px.rgb.data(), 0, nullptr)) return false;
  out.resize(size);
  // png is assigned only here, so a failure in either pass leaves the caller's string as it was.
  png = std::move(out);
  return true;
}
