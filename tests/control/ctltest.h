// SPDX-License-Identifier: MIT
// What the control's tests share: the library under test loaded by the
// stand-in loader, a fixture that leaves a fresh platform behind, and a
// reader of the device-independent bitmaps the library carries.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"

// libcalvix.so as built; the tests never link it, they load it as a host does.
inline const char *ctllib() { return CALVIX_LIBRARY; }

// Every test ends with no warning from the platform (the control misused
// nothing) and nothing left alive once every client has gone.
class HostTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (const std::string &w : host::warnings()) ADD_FAILURE() << "platform warning: " << w;
    EXPECT_EQ(host_reset(), 0) << "objects left alive";
  }

  // A client with the control loaded: the design environment or a run-time
  // program.
  HCLIENT client(bool fRuntime, HINSTANCE *lib = nullptr) {
    HCLIENT c = host_client_new(fRuntime);
    EXPECT_NE(c, 0u) << host_error();
    HINSTANCE h = host_client_loadctl(c, ctllib());
    EXPECT_NE(h, 0) << host_error();
    if (lib) *lib = h;
    return c;
  }
  HCLIENT design(HINSTANCE *lib = nullptr) { return client(false, lib); }
  HCLIENT runtime(HINSTANCE *lib = nullptr) { return client(true, lib); }

  HCTL add(HFORM f, const char *name, INT x = 10, INT y = 10, INT cx = 50, INT cy = 40) {
    HCTL h = host_ctl_create(f, "Calvix", name, x, y, cx, cy);
    EXPECT_NE(h, 0u) << host_error();
    return h;
  }

  static RECT rect(HCTL h) {
    RECT r{};
    EXPECT_TRUE(host_window_rect(host_ctl_hwnd(h), &r, nullptr));
    return r;
  }
  static INT width(HCTL h) { RECT r = rect(h); return static_cast<INT>(r.right - r.left); }
  static INT height(HCTL h) { RECT r = rect(h); return static_cast<INT>(r.bottom - r.top); }

  static std::string get(HCTL h, const char *prop) {
    const char *v = host_prop_get(h, prop);
    EXPECT_NE(v, nullptr) << prop << ": " << host_error();
    return v ? v : "";
  }
  static void set(HCTL h, const char *prop, const char *value) {
    EXPECT_TRUE(host_prop_set(h, prop, value)) << prop << ": " << host_error();
  }
};

// The standard 16-colour palette, 0x00RRGGBB, in palette order.
constexpr uint32_t stdpalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
enum { BLACK = 0, LIGHTGREY = 7, DARKGREY = 8, BLUE = 12 };

// A 4-bit uncompressed DIB as the resource table holds it (a .bmp file after
// its 14-byte file header), its pixels as palette indices, top row first.
struct dib {
  int w = 0, h = 0;
  uint32_t palette[16] = {};
  std::vector<uint8_t> px;
  int at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
};

// Reads and checks the header; the reason in why when it is not such a DIB.
inline bool readdib(const BYTE *d, size_t size, dib &out, std::string &why) {
  auto u16 = [&](size_t o) { return static_cast<unsigned>(d[o] | d[o + 1] << 8); };
  auto u32 = [&](size_t o) { return static_cast<uint32_t>(u16(o) | u16(o + 2) << 16); };
  if (size < 40 + 64) return why = "shorter than its headers", false;
  if (u32(0) != 40) return why = "the info header is not 40 bytes", false;
  int32_t w = static_cast<int32_t>(u32(4)), h = static_cast<int32_t>(u32(8));
  if (w <= 0 || h <= 0) return why = "not a bottom-up picture with a size", false;
  if (u16(12) != 1 || u16(14) != 4) return why = "not one plane of 4 bits per pixel", false;
  if (u32(16) != 0) return why = "compressed", false;
  uint32_t used = u32(32);
  if (used != 0 && used != 16) return why = "not a 16-colour palette", false;
  size_t rowbytes = (static_cast<size_t>(w) * 4 + 31) / 32 * 4;
  if (size < 40 + 64 + rowbytes * static_cast<size_t>(h)) return why = "shorter than its pixels", false;
  out.w = w;
  out.h = h;
  for (int i = 0; i < 16; ++i) {
    size_t o = 40 + 4 * static_cast<size_t>(i);
    out.palette[i] = static_cast<uint32_t>(d[o + 2]) << 16 | static_cast<uint32_t>(d[o + 1]) << 8 | d[o];
  }
  out.px.assign(static_cast<size_t>(w * h), 0);
  for (int y = 0; y < h; ++y) {
    const BYTE *row = d + 40 + 64 + rowbytes * static_cast<size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x)
      out.px[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
  }
  return true;
}
