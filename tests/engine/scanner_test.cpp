// SPDX-License-Identifier: MIT
#include <vector>

#include "evalcase.h"
#include "exprscan.h"

// The scanner runs outside an evaluation here, with no recovery point: the
// texts must raise no error.
static eng_t *scanon(const char *text) {
  eng_t *e = sharedeng();
  scaninit(e, text, text + std::strlen(text));
  return e;
}

// The tokens of a text, each with its scanbuf text for literals and names.
static std::vector<std::string> toks(const char *text) {
  eng_t *e = scanon(text);
  std::vector<std::string> out;
  for (;;) {
    int16_t t = scan(e);
    if (t == 0) break;
    std::string s(1, static_cast<char>(t));
    if (t == 'i' || t == 'd' || t == 'v' || t == 'f' || t == 'F' || t == 'I' || t == 'G' || t == 'K')
      s += std::string(":") + scanbuf(e);
    out.push_back(s);
  }
  return out;
}

using V = std::vector<std::string>;

TEST(Scanner, LiteralSyntax) {
  struct {
    const char *text;
    V want;
  } cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"abc1", {"v:abc1"}},
      {"1abc", {"i:1", "v:abc"}},
      {"a_b", {"v:a", "_", "v:b"}},
      {"1e+5", {"d:1e", "+", "i:5"}},
      {"2e", {"d:2e"}},
      {"1e-", {"d:1e-"}},
      {"1e-5", {"d:1e-5"}},
      {"1.2.3", {"d:1.2", "d:.3"}},
      {"1e5e3", {"d:1e5", "v:e3"}},
      {"1e5.3", {"d:1e5", "d:.3"}},
      {".", {"d:."}},
      {".5", {"d:.5"}},
      {"5.", {"d:5."}},
      {"0123", {"i:0123"}},
      {"2E3", {"d:2E3"}},
      {"\r", {"\r"}},
      {"\v\f", {"\v", "\f"}},
      {"sin cos", {"f:sin", "f:cos"}},
      {"ucase len cat ltrim", {"F:ucase", "I:len", "G:cat", "K:ltrim"}},
      {"Sin", {"v:Sin"}},
  };
  for (auto &c : cases) EXPECT_EQ(toks(c.text), c.want) << c.text;
}

// A function's name is told from the names around it whole, near the end
// of the text as well as far from it; each case starts from the table at
// load, as it creates variables.
TEST(Scanner, FunctionNamesAgainstTheirNeighbours) {
  struct {
    const char *text;
    V want;
  } cases[] = {
      {"sinx si sqrt3", {"v:sinx", "v:si", "f:sqrt3"}},
      {"sqrt3x log1 log10", {"v:sqrt3x", "v:log1", "f:log10"}},
      {"string1 strin string", {"v:string1", "v:strin", "K:string"}},
      {"abs", {"f:abs"}},
      {"x+atn", {"v:x", "+", "f:atn"}},
      {"atn+x", {"f:atn", "+", "v:x"}},
      {"sin(1)+rnd", {"f:sin", "(", "i:1", ")", "+", "f:rnd"}},
  };
  for (auto &c : cases) {
    engreset(sharedeng());
    EXPECT_EQ(toks(c.text), c.want) << c.text;
  }
  engreset(sharedeng());
}

TEST(Scanner, HighBytesAreTokens) {
  EXPECT_EQ(toks("\xff"), V{std::string(1, '\xff')});
  EXPECT_EQ(toks("\x80 1"), (V{std::string(1, '\x80'), "i:1"}));
}

TEST(Scanner, NameIndexAndBufferAfterSingleTokens) {
  eng_t *e = scanon("rnd + (");
  EXPECT_EQ(scan(e), 'f');
  EXPECT_EQ(scantok(e), 19);
  EXPECT_EQ(scan(e), '+');
  EXPECT_EQ(scantok(e), '+');
  EXPECT_STREQ(scanbuf(e), "rnd");  // single-character tokens leave the text alone
  EXPECT_EQ(scan(e), '(');
  EXPECT_STREQ(scanbuf(e), "rnd");
  EXPECT_EQ(scan(e), 0);
  EXPECT_EQ(scantok(e), 0);
}
