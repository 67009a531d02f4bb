// SPDX-License-Identifier: MIT
#include "dib.h"

namespace standin {

namespace {

constexpr int maxside = 8192;

uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t rd16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct layout {
  uint32_t hdrsize;
  int w, h;
  bool topdown;
  int bpp;
  uint32_t colours;   // entries in the colour table
  size_t stride;      // bytes per row, rows padded to 4 bytes
  size_t bits;        // offset of the rows from the start of the DIB
};

bool parse(const uint8_t *d, size_t size, layout &l, std::string &err) {
  if (size < 40) return err = "truncated header", false;
  l.hdrsize = rd32(d);
  if (l.hdrsize < 40 || l.hdrsize > size)
    return err = "unsupported header size " + std::to_string(l.hdrsize), false;
  int32_t w = static_cast<int32_t>(rd32(d + 4)), h = static_cast<int32_t>(rd32(d + 8));
  uint16_t planes = rd16(d + 12);
  l.bpp = rd16(d + 14);
  uint32_t compression = rd32(d + 16), used = rd32(d + 32);
  if (planes != 1) return err = "planes must be 1", false;
  if (l.bpp != 1 && l.bpp != 4 && l.bpp != 8 && l.bpp != 24 && l.bpp != 32)
    return err = std::to_string(l.bpp) + " bits per pixel is not supported", false;
  // Only BI_RGB: a run-length or bit-field bitmap is not a plain device
  // bitmap source and would need another decoder.
  if (compression != 0) return err = "compressed bitmaps are not supported", false;
  l.topdown = h < 0;
  int64_t ah = h < 0 ? -static_cast<int64_t>(h) : h;
  if (w <= 0 || ah <= 0 || w > maxside || ah > maxside)
    return err = "size " + std::to_string(w) + " x " + std::to_string(ah) + " out of range", false;
  l.w = w;
  l.h = static_cast<int>(ah);
  if (l.bpp <= 8) {
    uint32_t full = 1u << l.bpp;
    l.colours = used == 0 ? full : used;
    if (l.colours > full) return err = "colour table larger than the pixel depth allows", false;
  } else {
    l.colours = 0;  // a colour table here would only be a hint for palette devices
  }
  l.stride = (static_cast<size_t>(l.w) * l.bpp + 31) / 32 * 4;
  l.bits = l.hdrsize + static_cast<size_t>(l.colours) * 4;
  return true;
}

}  // namespace

bool dibdecode(const uint8_t *d, size_t size, dibimage &out, std::string &err) {
  layout l;
  if (!d || !parse(d, size, l, err)) return false;
  if (l.bits > size || (size - l.bits) / l.stride < static_cast<size_t>(l.h))
    return err = "pixel data truncated", false;
  const uint8_t *pal = d + l.hdrsize;
  out.w = l.w;
  out.h = l.h;
  out.bpp = l.bpp;
  out.px.assign(static_cast<size_t>(l.w) * l.h, 0);
  for (int y = 0; y < l.h; ++y) {
    // Rows are stored bottom-up unless the height is negative.
    const uint8_t *row = d + l.bits + static_cast<size_t>(l.topdown ? y : l.h - 1 - y) * l.stride;
    uint32_t *dst = &out.px[static_cast<size_t>(y) * l.w];
    for (int x = 0; x < l.w; ++x) {
      uint32_t c;
      if (l.bpp <= 8) {
        unsigned bit = static_cast<unsigned>(x) * l.bpp;
        unsigned v = row[bit / 8] >> (8 - l.bpp - bit % 8) & ((1u << l.bpp) - 1);
        // An index past a short colour table reads as black rather than
        // as bytes beyond it.
        c = v < l.colours ? (pal[v * 4 + 2] << 16 | pal[v * 4 + 1] << 8 | pal[v * 4]) : 0;
      } else {
        const uint8_t *p = row + static_cast<size_t>(x) * (l.bpp / 8);
        c = p[2] << 16 | p[1] << 8 | p[0];
      }
      dst[x] = c;
    }
  }
  return true;
}

bool dibfromfile(const std::vector<uint8_t> &file, std::vector<uint8_t> &dib, std::string &err) {
  if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') return err = "not a .bmp file", false;
  const uint8_t *d = file.data() + 14;
  size_t size = file.size() - 14;
  layout l;
  if (!parse(d, size, l, err)) return false;
  uint32_t off = rd32(file.data() + 10);
  if (off < 14 + l.bits || off > file.size()) return err = "pixel data offset out of range", false;
  size_t rows = l.stride * static_cast<size_t>(l.h);
  if (file.size() - off < rows) return err = "pixel data truncated", false;
  dib.assign(d, d + l.bits);
  dib.insert(dib.end(), file.begin() + off, file.begin() + off + static_cast<ptrdiff_t>(rows));
  dibimage check;
  return dibdecode(dib.data(), dib.size(), check, err);
}

}  // namespace standin
