// SPDX-License-Identifier: MIT
// A form's screen surface as a PNG file, with libpng. A build without it
// (WebAssembly) refuses, and the edge makes the picture from the pixels
// (host_form_pixel; a canvas in a page).
#ifdef STANDIN_PNG
#include <png.h>
#endif

#include <cstring>
#include <vector>

#include "diag.h"
#include "files.h"
#include "handles.h"

using namespace standin;

static BOOL savepng(HFORM hf, const char *path) {
  window *w = findform(hf) ? findwnd(hf) : nullptr;
  if (!w) return fail("%u is not a form", hf);
  if (!path) return fail("no file named");
#ifndef STANDIN_PNG
  return fail("%s: this build writes no PNG files (it has no libpng); the pixels are there to read", path);
#else
  std::vector<uint8_t> rgb(static_cast<size_t>(w->cx) * w->cy * 3);
  for (size_t i = 0; i < w->surface.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(w->surface[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(w->surface[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(w->surface[i]);
  }
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w->cx);
  img.height = static_cast<png_uint_32>(w->cy);
  img.format = PNG_FORMAT_RGB;
  // Encoded in memory first, so the file itself goes through writeatomic.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr))
    return fail("%s: cannot encode PNG: %s", path, img.message);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&img, bytes.data(), &size, 0, rgb.data(), 0, nullptr))
    return fail("%s: cannot encode PNG: %s", path, img.message);
  bytes.resize(size);
  return writeatomic(path, bytes) ? 1 : 0;
#endif
}

STANDIN_API BOOL host_form_savepng(HFORM hf, const char *path) {
  return guard(BOOL(0), [&] { return savepng(hf, path); });
}
