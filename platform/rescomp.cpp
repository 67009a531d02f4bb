// SPDX-License-Identifier: MIT
// rescomp: turns a control library's resource files into the C++ source of
// its resource table (module.h), checked at build time so that the loader
// never meets a picture it can't read.
//
//   rescomp OUT.cpp SYMBOL [ID=FILE.bmp]... [VERSION=FILE]
//
// Each ID=FILE.bmp becomes an RT_BITMAP resource with that number; the
// VERSION file ("Key = Value" lines, # comments) becomes the RT_VERSION
// resource. The table is defined as `const modres SYMBOL[]`.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dib.h"
#include "module.h"

namespace {

// One entry of the table to be written. The source path is kept for error messages and for the
// comment above its array.
struct resource {
  int type, id;
  std::string from;
  std::vector<uint8_t> bytes;
};

// An empty file is read successfully as no bytes; false means it could not be opened or reading
// broke down.
bool slurp(const std::string &path, std::vector<uint8_t> &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The carriage return counts as blank, so a file with CRLF line ends reads like one with plain
// ones.
std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Takes one to four parts and leaves the rest of out as it was, so the caller must have zeroed it:
// "1.2" gives 1, 2, 0, 0.
bool numbers(const std::string &v, WORD out[4]) {
  int n = 0;
  size_t i = 0;
  // The test is <= so that a trailing dot comes round once more as an empty part and is refused,
  // as in "1.".
  while (i <= v.size() && n < 4) {
    size_t j = v.find('.', i);
    std::string part = v.substr(i, j == std::string::npos ? std::string::npos : j - i);
    // At most five digits also keeps stoul from overflowing.
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long x = std::stoul(part);
    if (x > 65535) return false;
    out[n++] = static_cast<WORD>(x);
    if (j == std::string::npos) return true;
    i = j + 1;
  }
  return false;  // more than four parts
}

// Builds the resource as a modversion record followed by each key and value, both ended by a zero
// byte, then one empty key. Hence a key may not be empty and a value may not hold a zero byte. The
// pairs keep the order of the file.
bool version(const std::string &path, std::vector<uint8_t> &out, std::string &err) {
  std::vector<uint8_t> raw;
  if (!slurp(path, raw)) return err = "cannot read", false;
  std::istringstream in(std::string(raw.begin(), raw.end()));
  std::vector<std::pair<std::string, std::string>> pairs;
  int lineno = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineno;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    std::string key = trim(line.substr(0, eq == std::string::npos ? 0 : eq));
    if (eq == std::string::npos || key.empty() || key.find_first_of(" \t") != std::string::npos)
      return err = "line " + std::to_string(lineno) + ": expected 'Key = Value'", false;
    for (auto &[k, v] : pairs)
      if (k == key) return err = "line " + std::to_string(lineno) + ": " + key + " is given twice", false;
    std::string val = trim(line.substr(eq + 1));
    if (val.find('\0') != std::string::npos) return err = "line " + std::to_string(lineno) + ": zero byte", false;
    pairs.emplace_back(key, val);
  }
  modversion v{};
  v.signature = MODVERSION_SIG;
  bool file = false, product = false;
  // Keys are matched with their exact case. Others are not an error; they go out as text with the
  // rest, and so do the two version keys.
  for (auto &[k, val] : pairs) {
    if (k == "FileVersion") {
      if (!numbers(val, v.file)) return err = "FileVersion must be numbers a.b.c.d", false;
      file = true;
    } else if (k == "ProductVersion") {
      if (!numbers(val, v.product)) return err = "ProductVersion must be numbers a.b.c.d", false;
      product = true;
    }
  }
  if (!file) return err = "FileVersion is missing", false;
  if (!product) memcpy(v.product, v.file, sizeof v.file);
  out.resize(sizeof v);
  // The record is copied as it lies in memory, so whoever reads the resource must share this
  // layout and byte order of modversion.
  memcpy(out.data(), &v, sizeof v);
  for (auto &[k, val] : pairs) {
    out.insert(out.end(), k.begin(), k.end());
    out.push_back(0);
    out.insert(out.end(), val.begin(), val.end());
    out.push_back(0);
  }
  out.push_back(0);  // the empty key that ends the pairs
  return true;
}

// The symbol is pasted unquoted into the generated source, so anything beyond letters, digits and
// underscores would break that file.
bool isident(const std::string &s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

}  // namespace

// Exits with 2 when the command line is wrong, including an id given twice, and with 1 when a file
// cannot be read, converted or written. Nothing is written until every resource has been loaded.
int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: rescomp OUT.cpp SYMBOL [ID=FILE.bmp]... [VERSION=FILE]\n");
    return 2;
  }
  std::string outpath = argv[1], sym = argv[2];
  if (!isident(sym)) {
    fprintf(stderr, "rescomp: '%s' is not a C++ name\n", sym.c_str());
    return 2;
  }
  std::vector<resource> res;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    // The first equals sign splits the argument, so a path may contain others.
    size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == a.size()) {
      fprintf(stderr, "rescomp: '%s': expected ID=FILE or VERSION=FILE\n", a.c_str());
      return 2;
    }
    std::string key = a.substr(0, eq), path = a.substr(eq + 1), err;
    resource r;
    r.from = path;
    if (key == "VERSION") {
      r.type = RT_VERSION;
      r.id = MODVERSION_ID;
      if (!version(path, r.bytes, err)) {
        fprintf(stderr, "rescomp: %s: %s\n", path.c_str(), err.c_str());
        return 1;
      }
    } else {
      // The order matters: stoul throws on text that is no number or is far too large, so digits
      // and length are tested first. An empty key was refused above.
      if (key.find_first_not_of("0123456789") != std::string::npos || key.size() > 5 || std::stoul(key) == 0 ||
          std::stoul(key) > 65535) {
        fprintf(stderr, "rescomp: '%s': a resource id is a number from 1 to 65535\n", key.c_str());
        return 2;
      }
      r.type = RT_BITMAP;
      r.id = static_cast<int>(std::stoul(key));
      std::vector<uint8_t> file;
      if (!slurp(path, file)) {
        fprintf(stderr, "rescomp: %s: cannot read\n", path.c_str());
        return 1;
      }
      if (!standin::dibfromfile(file, r.bytes, err)) {
        fprintf(stderr, "rescomp: %s: %s\n", path.c_str(), err.c_str());
        return 1;
      }
    }
    // Numbers are compared, not spellings, so 7 and 007 clash. Two VERSION arguments clash as
    // well, since they share one fixed id.
    for (const resource &o : res)
      if (o.type == r.type && o.id == r.id) {
        fprintf(stderr, "rescomp: resource %d is given twice (%s, %s)\n", r.id, o.from.c_str(), path.c_str());
        return 2;
      }
    res.push_back(std::move(r));
  }

  std::ostringstream o;
  o << "// Generated by rescomp; edit the resource files instead.\n#include \"module.h\"\n\n";
  for (size_t i = 0; i < res.size(); ++i) {
    o << "// " << res[i].from << "\nstatic const BYTE res" << i << "[] = {";
    // The cast to int makes the stream print a number; a byte would come out as a character.
    for (size_t j = 0; j < res[i].bytes.size(); ++j) o << (j % 16 ? " " : "\n  ") << int(res[i].bytes[j]) << ",";
    o << "\n};\n";
  }
  // A const array at namespace scope is private to its source file unless declared extern first,
  // and other files could not link to it.
  o << "\nextern const modres " << sym << "[];\nconst modres " << sym << "[] = {\n";
  for (size_t i = 0; i < res.size(); ++i)
    o << "  {" << res[i].type << ", " << res[i].id << ", res" << i << ", sizeof res" << i << "},\n";
  // The row of zeros marks the end of the table and keeps the array from being empty when no
  // resource is given.
  o << "  {0, 0, nullptr, 0},\n};\n";

  // Written under another name first: a failed run leaves no half source
  // for the next build to compile.
  std::string tmp = outpath + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    f << o.str();
    // Flushing brings out a write error, such as a full disk, while the real output is still
    // untouched. The enclosing block then closes the file before it is renamed.
    if (!f.flush()) {
      fprintf(stderr, "rescomp: %s: cannot write\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), outpath.c_str()) != 0) {
    fprintf(stderr, "rescomp: %s: cannot write\n", outpath.c_str());
    return 1;
  }
  return 0;
}
