// SPDX-License-Identifier: MIT
// mkpic: turns the pixel-art text of the toolbox pictures into .bmp files,
// 4 bits per pixel, uncompressed, with the standard 16-colour palette.
//   mkpic PICTURES.txt OUTDIR [ID...]
// writes OUTDIR/ID.bmp for every picture; the IDs given are those the build
// expects, and the text must draw exactly those. A fault in the text stops
// the build with "FILE:LINE: what is wrong".
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The standard palette in its order; each colour's letter in the text.
struct colour {
  char letter;
  uint8_t r, g, b;
};
constexpr colour palette[16] = {
    {'K', 0x00, 0x00, 0x00}, {'r', 0x80, 0x00, 0x00}, {'g', 0x00, 0x80, 0x00}, {'o', 0x80, 0x80, 0x00},
    {'b', 0x00, 0x00, 0x80}, {'p', 0x80, 0x00, 0x80}, {'t', 0x00, 0x80, 0x80}, {'.', 0xC0, 0xC0, 0xC0},
    {'d', 0x80, 0x80, 0x80}, {'R', 0xFF, 0x00, 0x00}, {'G', 0x00, 0xFF, 0x00}, {'Y', 0xFF, 0xFF, 0x00},
    {'B', 0x00, 0x00, 0xFF}, {'M', 0xFF, 0x00, 0xFF}, {'C', 0x00, 0xFF, 0xFF}, {'W', 0xFF, 0xFF, 0xFF},
};

int colourindex(char c) {
  for (int i = 0; i < 16; ++i)
    if (palette[i].letter == c) return i;
  return -1;
}

struct picture {
  unsigned id = 0;
  int width = 0, height = 0;
  int line = 0;                     // where it starts, for messages
  std::vector<std::vector<uint8_t>> rows;  // palette indices, top row first
};

struct failure {
  std::string what;
};

void put16(std::string &s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string &s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A .bmp file: 14-byte file header, 40-byte info header, 16 palette
// entries, then the rows bottom-up, two pixels a byte (the left one in the
// high nibble), each row padded to a multiple of four bytes.
std::string bmpfile(const picture &p) {
  const uint32_t rowbytes = (static_cast<uint32_t>(p.width) * 4 + 31) / 32 * 4;
  const uint32_t image = rowbytes * static_cast<uint32_t>(p.height);
  const uint32_t offbits = 14 + 40 + 16 * 4;
  std::string s;
  s += "BM";
  put32(s, offbits + image);
  put32(s, 0);
  put32(s, offbits);
  put32(s, 40);
  put32(s, static_cast<uint32_t>(p.width));
  put32(s, static_cast<uint32_t>(p.height));  // positive: bottom-up rows
  put16(s, 1);                                // planes
  put16(s, 4);                                // bits per pixel
  put32(s, 0);                                // BI_RGB, no compression
  put32(s, image);
  put32(s, 0);
  put32(s, 0);
  put32(s, 16);  // colours used
  put32(s, 0);   // all of them important
  for (const colour &c : palette) {
    s += static_cast<char>(c.b);
    s += static_cast<char>(c.g);
    s += static_cast<char>(c.r);
    s += '\0';
  }
  for (int y = p.height - 1; y >= 0; --y) {
    std::string row(rowbytes, '\0');
    for (int x = 0; x < p.width; ++x) {
      uint8_t v = p.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
      row[static_cast<size_t>(x / 2)] |= static_cast<char>(x % 2 ? v : v << 4);
    }
    s += row;
  }
  return s;
}

std::vector<picture> readpictures(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw failure{path + ": cannot open"};
  std::vector<picture> pics;
  std::map<unsigned, int> seen;  // id -> line
  std::string text;
  int n = 0;
  auto fail = [&](const std::string &what) { throw failure{path + ":" + std::to_string(n) + ": " + what}; };
  auto finish = [&] {
    if (!pics.empty() && static_cast<int>(pics.back().rows.size()) != pics.back().height)
      throw failure{path + ":" + std::to_string(pics.back().line) + ": picture " + std::to_string(pics.back().id) +
                    " has " + std::to_string(pics.back().rows.size()) + " rows, not " +
                    std::to_string(pics.back().height)};
  };
  while (std::getline(in, text)) {
    ++n;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    if (text.rfind("picture", 0) == 0) {
      finish();
      picture p;
      p.line = n;
      std::istringstream words(text.substr(7));
      std::string size, rest;
      long id = -1;
      if (!(words >> id >> size) || (words >> rest)) fail("expected \"picture ID WIDTHxHEIGHT\"");
      int w = 0, h = 0;
      char x = 0, extra = 0;
      std::istringstream dims(size);
      if (!(dims >> w >> x >> h) || x != 'x' || (dims >> extra)) fail("bad size \"" + size + "\"");
      if (id < 1 || id > 0xFFFF) fail("the identifier must be 1 to 65535");
      if (w < 1 || w > 256 || h < 1 || h > 256) fail("the size must be 1 to 256 pixels each way");
      if (seen.count(static_cast<unsigned>(id)))
        fail("picture " + std::to_string(id) + " already drawn at line " + std::to_string(seen[static_cast<unsigned>(id)]));
      seen[static_cast<unsigned>(id)] = n;
      p.id = static_cast<unsigned>(id);
      p.width = w;
      p.height = h;
      pics.push_back(p);
      continue;
    }
    if (pics.empty()) fail("a row before the first \"picture\" line");
    picture &p = pics.back();
    if (static_cast<int>(p.rows.size()) == p.height) fail("more rows than the picture's height " + std::to_string(p.height));
    if (static_cast<int>(text.size()) != p.width)
      fail("a row of " + std::to_string(text.size()) + " pixels in a picture " + std::to_string(p.width) + " wide");
    std::vector<uint8_t> row;
    for (size_t i = 0; i < text.size(); ++i) {
      int c = colourindex(text[i]);
      if (c < 0) fail(std::string("no colour is called '") + text[i] + "' (column " + std::to_string(i) + ")");
      row.push_back(static_cast<uint8_t>(c));
    }
    p.rows.push_back(std::move(row));
  }
  finish();
  if (pics.empty()) throw failure{path + ": no picture"};
  return pics;
}

// Written beside the target and renamed, so that an interrupted build
// leaves no half picture that a later one would take for done.
void writefile(const std::string &path, const std::string &bytes) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw failure{tmp + ": cannot write"};
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw failure{path + ": cannot write"};
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: mkpic PICTURES.txt OUTDIR [ID...]\n";
    return 2;
  }
  try {
    std::vector<picture> pics = readpictures(argv[1]);
    if (argc > 3) {
      std::map<std::string, bool> want;
      for (int i = 3; i < argc; ++i) want[argv[i]] = false;
      for (const picture &p : pics) {
        auto it = want.find(std::to_string(p.id));
        if (it == want.end()) throw failure{std::string(argv[1]) + ":" + std::to_string(p.line) + ": picture " + std::to_string(p.id) + " is not one the build expects"};
        it->second = true;
      }
      for (const auto &[id, drawn] : want)
        if (!drawn) throw failure{std::string(argv[1]) + ": picture " + id + " is missing"};
    }
    for (const picture &p : pics)
      writefile(std::string(argv[2]) + "/" + std::to_string(p.id) + ".bmp", bmpfile(p));
  } catch (const failure &f) {
    std::cerr << f.what << "\n";
    return 1;
  }
  return 0;
}
