// SPDX-License-Identifier: MIT
// The toolbox pictures as the library carries them and as the build writes
// them out: size, palette, frame, shading, and the name inside its box.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "ctltest.h"

namespace {

enum shading { NONE, RIGHTBOTTOM, TOPLEFT };

struct picture {
  WORD id;
  int w, h;
  shading shade;
  int ink;                 // the name's colour
  int left, right, top, bottom;  // the name's box, inclusive
};

const picture pictures[] = {
    {8000, 28, 28, RIGHTBOTTOM, BLUE, 1, 23, 9, 18},
    {8001, 28, 28, TOPLEFT, BLUE, 3, 25, 10, 19},
    {8003, 28, 28, NONE, BLACK, 2, 24, 9, 18},
    {8006, 28, 22, NONE, BLUE, 4, 26, 8, 17},
};

bool inbox(const picture &p, int x, int y) { return x >= p.left && x <= p.right && y >= p.top && y <= p.bottom; }

bool inshadow(const picture &p, int x, int y) {
  switch (p.shade) {
  case RIGHTBOTTOM: return x >= p.w - 3 || y >= p.h - 3;
  case TOPLEFT: return x <= 2 || y <= 2;
  default: return false;
  }
}

bool isframe(const picture &p, int x, int y) { return x == 0 || y == 0 || x == p.w - 1 || y == p.h - 1; }

// The name's pixels as a mask, cut to their bounding box.
struct mask {
  int x0 = 0, y0 = 0, w = 0, h = 0;
  std::vector<bool> on;
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[static_cast<size_t>(y * w + x)]; }
};

mask namemask(const dib &d, int ink) {
  int x0 = d.w, y0 = d.h, x1 = -1, y1 = -1;
  for (int y = 1; y < d.h - 1; ++y)
    for (int x = 1; x < d.w - 1; ++x)
      if (d.at(x, y) == ink) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  mask m;
  if (x1 < 0) return m;
  m.x0 = x0, m.y0 = y0, m.w = x1 - x0 + 1, m.h = y1 - y0 + 1;
  m.on.resize(static_cast<size_t>(m.w * m.h));
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) m.on[static_cast<size_t>(y * m.w + x)] = d.at(x0 + x, y0 + y) == ink;
  return m;
}

// The separate shapes of the name (pixels joined at an edge or a corner),
// as bounding boxes from left to right.
struct shape {
  int left, top, right, bottom;
};
std::vector<shape> shapes(const mask &m) {
  std::vector<int> seen(m.on.size(), 0);
  std::vector<shape> out;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      if (!m.at(x, y) || seen[static_cast<size_t>(y * m.w + x)]) continue;
      shape s{x, y, x, y};
      std::vector<std::pair<int, int>> todo{{x, y}};
      seen[static_cast<size_t>(y * m.w + x)] = 1;
      while (!todo.empty()) {
        auto [cx, cy] = todo.back();
        todo.pop_back();
        s.left = std::min(s.left, cx), s.right = std::max(s.right, cx);
        s.top = std::min(s.top, cy), s.bottom = std::max(s.bottom, cy);
        const int dx[] = {1, -1, 0, 0, 1, 1, -1, -1}, dy[] = {0, 0, 1, -1, 1, -1, 1, -1};
        for (int k = 0; k < 8; ++k) {
          int nx = cx + dx[k], ny = cy + dy[k];
          if (m.at(nx, ny) && !seen[static_cast<size_t>(ny * m.w + nx)]) {
            seen[static_cast<size_t>(ny * m.w + nx)] = 1;
            todo.push_back({nx, ny});
          }
        }
      }
      out.push_back(s);
    }
  std::sort(out.begin(), out.end(), [](const shape &a, const shape &b) { return a.left != b.left ? a.left < b.left : a.top < b.top; });
  return out;
}

class Pictures : public HostTest {
protected:
  HINSTANCE lib = 0;
  void SetUp() override {
    lib = LoadLibrary16(ctllib());
    ASSERT_NE(lib, 0) << host_error();
  }
  void TearDown() override {
    FreeLibrary16(lib);
    HostTest::TearDown();
  }
  dib load(const picture &p) {
    DWORD size = 0;
    const BYTE *data = host_module_resource(lib, RT_BITMAP, p.id, &size);
    dib d;
    std::string why;
    EXPECT_NE(data, nullptr) << "no bitmap " << p.id;
    if (data) {
      EXPECT_TRUE(readdib(data, size, d, why)) << p.id << ": " << why;
    }
    return d;
  }
};

TEST_F(Pictures, SizeAndStandardPalette) {
  for (const picture &p : pictures) {
    dib d = load(p);
    EXPECT_EQ(d.w, p.w) << p.id;
    EXPECT_EQ(d.h, p.h) << p.id;
    EXPECT_TRUE(std::equal(std::begin(stdpalette), std::end(stdpalette), d.palette)) << p.id;
  }
}

TEST_F(Pictures, FrameFaceAndShading) {
  for (const picture &p : pictures) {
    dib d = load(p);
    ASSERT_EQ(d.w, p.w);
    for (int y = 0; y < d.h; ++y)
      for (int x = 0; x < d.w; ++x) {
        int c = d.at(x, y);
        if (isframe(p, x, y))
          EXPECT_EQ(c, BLACK) << p.id << " frame at " << x << "," << y;
        else if (inshadow(p, x, y))
          EXPECT_EQ(c, DARKGREY) << p.id << " shadow at " << x << "," << y;
        else if (inbox(p, x, y))
          EXPECT_TRUE(c == LIGHTGREY || c == p.ink) << p.id << " name box at " << x << "," << y << ": colour " << c;
        else
          EXPECT_EQ(c, LIGHTGREY) << p.id << " face at " << x << "," << y;
      }
  }
}

// The name: in bold letters, the capital eight pixels high, filling most of
// its box, and the same letters in every picture.
TEST_F(Pictures, TheNameInItsBox) {
  mask first;
  for (const picture &p : pictures) {
    SCOPED_TRACE(p.id);
    dib d = load(p);
    ASSERT_EQ(d.w, p.w);
    mask m = namemask(d, p.ink);
    ASSERT_GT(m.w, 0) << "no name drawn";
    EXPECT_GE(m.x0, p.left);
    EXPECT_LE(m.x0 + m.w - 1, p.right);
    EXPECT_GE(m.y0, p.top);
    EXPECT_LE(m.y0 + m.h - 1, p.bottom);
    EXPECT_GE(m.w, (p.right - p.left + 1) * 3 / 4) << "the name spans most of its box";
    EXPECT_EQ(m.h, 8) << "capitals eight pixels high";

    // "Ca" (the a tucked into the C's opening, meeting it at one corner),
    // l, v, the i's dot and stem, x: six shapes. The C and the l are full
    // height; the small letters stand on the same baseline.
    std::vector<shape> s = shapes(m);
    ASSERT_EQ(s.size(), 6u);
    auto tall = [](const shape &x) { return x.bottom - x.top + 1; };
    EXPECT_EQ(tall(s[0]), 8) << "C";
    EXPECT_EQ(tall(s[1]), 8) << "l";
    EXPECT_EQ(s[1].right - s[1].left + 1, 2) << "l is two pixels wide";
    for (int i : {2, 5}) EXPECT_EQ(s[static_cast<size_t>(i)].bottom, 7) << "letter " << i << " on the baseline";
    EXPECT_LT(tall(s[2]), 8);
    EXPECT_LT(tall(s[5]), 8);
    // The i: the dot above the stem, both two pixels wide.
    const shape &dot = s[3].top < s[4].top ? s[3] : s[4];
    const shape &stem = s[3].top < s[4].top ? s[4] : s[3];
    EXPECT_EQ(dot.left, stem.left);
    EXPECT_EQ(dot.right - dot.left + 1, 2);
    EXPECT_EQ(stem.right - stem.left + 1, 2);
    EXPECT_EQ(stem.bottom, 7);
    EXPECT_LT(dot.bottom + 1, stem.top) << "a gap between the dot and the stem";

    // Bold: every upright stroke (four pixels or more in a column) runs
    // beside another for four rows or more, on one side only: strokes two
    // pixels wide.
    for (int x = 0; x < m.w; ++x)
      for (int y = 0; y < m.h;) {
        if (!m.at(x, y)) {
          ++y;
          continue;
        }
        int y1 = y;
        while (m.at(x, y1)) ++y1;
        if (y1 - y >= 4) {
          auto beside = [&](int cx) {
            int n = 0;
            for (int k = y; k < y1; ++k) n += m.at(cx, k);
            return n >= 4;
          };
          EXPECT_NE(beside(x - 1), beside(x + 1)) << "the stroke at column " << x << ", rows " << y << "-" << y1 - 1;
        }
        y = y1;
      }

    if (first.w == 0)
      first = m;
    else
      EXPECT_TRUE(m.w == first.w && m.h == first.h && m.on == first.on) << "not the same letters as picture 8000";
  }
}

// The monochrome picture uses black and light grey only.
TEST_F(Pictures, MonochromeIsBlackAndGrey) {
  dib d = load(pictures[2]);
  for (uint8_t c : d.px) EXPECT_TRUE(c == BLACK || c == LIGHTGREY) << "colour " << int(c);
}

// The library carries the four pictures and its version, nothing else.
TEST_F(Pictures, NoOtherResources) {
  for (WORD id = 7990; id < 8020; ++id) {
    bool listed = std::any_of(std::begin(pictures), std::end(pictures), [&](const picture &p) { return p.id == id; });
    EXPECT_EQ(host_module_resource(lib, RT_BITMAP, id, nullptr) != nullptr, listed) << id;
  }
}

// The build writes each picture as ID.bmp: a file header and the very bytes
// of the resource.
TEST_F(Pictures, BitmapFilesMatchTheResources) {
  for (const picture &p : pictures) {
    std::string path = std::string(CALVIX_PICTURE_DIR) + "/" + std::to_string(p.id) + ".bmp";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DWORD size = 0;
    const BYTE *data = host_module_resource(lib, RT_BITMAP, p.id, &size);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(file.size(), size + 14u) << path;
    EXPECT_EQ(file.substr(0, 2), "BM");
    auto u32 = [&](size_t o) {
      return static_cast<uint32_t>(static_cast<uint8_t>(file[o]) | static_cast<uint8_t>(file[o + 1]) << 8 |
                                   static_cast<uint8_t>(file[o + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(file[o + 3])) << 24);
    };
    EXPECT_EQ(u32(2), file.size()) << "file size field";
    EXPECT_EQ(u32(10), 14u + 40 + 64) << "pixel offset field";
    EXPECT_TRUE(std::equal(file.begin() + 14, file.end(), reinterpret_cast<const char *>(data))) << path;
  }
}

TEST_F(Pictures, VersionIsTheProjectVersion) {
  modversion v{};
  ASSERT_TRUE(host_module_version(lib, &v)) << host_error();
  EXPECT_EQ(v.signature, MODVERSION_SIG);
  const WORD want[4] = {CALVIX_VERSION_MAJOR, CALVIX_VERSION_MINOR, CALVIX_VERSION_PATCH, 0};
  EXPECT_TRUE(std::equal(want, want + 4, v.file));
  EXPECT_TRUE(std::equal(want, want + 4, v.product));
  const char *text = host_module_verstr(lib, "ProductVersion");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, CALVIX_VERSION);
  EXPECT_STREQ(host_module_name(lib), "CALVIX");
}

}  // namespace
