// SPDX-License-Identifier: MIT
// Device-independent bitmaps as a .bmp file holds them after its 14-byte
// file header: an information header, the colour table, the pixel rows.
// Shared by LoadBitmap and the resource compiler, so a picture the build
// accepts is one the loader can read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct dibimage {
  int w = 0, h = 0;
  int bpp = 0;                // bits per pixel of the source: 1, 4, 8, 24 or 32
  std::vector<uint32_t> px;   // w * h pixels 0x00RRGGBB, top row first
};

// Decodes an uncompressed DIB; false with the reason in err when the data is
// not one (truncated, compressed, too large, inconsistent sizes).
bool dibdecode(const uint8_t *data, size_t size, dibimage &out, std::string &err);

// The bytes of a .bmp file's DIB, header, colour table and rows back to back
// (the file header may place the rows elsewhere); false with err when the
// file is not a .bmp that dibdecode accepts.
bool dibfromfile(const std::vector<uint8_t> &file, std::vector<uint8_t> &dib, std::string &err);

}  // namespace standin
