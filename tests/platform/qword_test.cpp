// SPDX-License-Identifier: MIT
// Quoted words: what form files and calvix-host write reads back the same,
// in either writer's spelling, and a bad word names its fault.
#include <gtest/gtest.h>

#include "qword.h"

namespace {

// Checks that quoted words survive writing and reading in both spellings, and that a malformed
// word is refused with its reason. The first table pairs each text with its hexadecimal-only and
// its named-escape form, and both go through the same reader. The second pairs bad words with the
// exact error text.
TEST(qword, each_style_writes_its_own_and_reads_both) {
  struct {
    std::string text;
    const char *hexonly, *named;
  } cases[] = {
      {"", "\"\"", "\"\""},
      {"1+2", "\"1+2\"", "\"1+2\""},
      {"a \"q\" \\", "\"a \\\"q\\\" \\\\\"", "\"a \\\"q\\\" \\\\\""},
      {"a\nb\rc\td", "\"a\\x0Ab\\x0Dc\\x09d\"", "\"a\\nb\\rc\\td\""},
      {"\x01\x1F\x7F\x80\xE9\xFF", "\"\\x01\\x1F\\x7F\\x80\\xE9\\xFF\"", "\"\\x01\\x1F\\x7F\\x80\\xE9\\xFF\""},
  };
  for (auto &c : cases) {
    EXPECT_EQ(qword::quote(c.text, qword::hexonly), c.hexonly);
    EXPECT_EQ(qword::quote(c.text, qword::named), c.named);
    for (std::string q : {std::string(c.hexonly), std::string(c.named)}) {
      std::string out, err;
      size_t at = 0;
      // The added text must stay unread: for the empty word the position ends at 2, just after its
      // two quotes, so a caller can carry on from there.
      ASSERT_TRUE(qword::read(q + " rest", at, out, err)) << q << ": " << err;
      EXPECT_EQ(out, c.text) << q;
      EXPECT_EQ(at, q.size()) << q << ": just past the closing quote";
    }
  }
}

TEST(qword, bad_words_say_why) {
  struct {
    const char *word, *why;
  } cases[] = {
      {"\"open", "the closing quote is missing"},
      {"\"ends in \\", "the closing quote is missing"},
      {"\"\\q\"", "unknown escape \\q"},
      {"\"\\x4\"", "\\x needs two hexadecimal digits"},
      {"\"\\xG0\"", "\\x needs two hexadecimal digits"},
      {"\"\\x", "\\x needs two hexadecimal digits"},
      {"\"\\x00\"", "a text cannot hold a zero byte"},
  };
  for (auto &c : cases) {
    std::string out, err;
    size_t at = 0;
    EXPECT_FALSE(qword::read(c.word, at, out, err)) << c.word;
    EXPECT_EQ(err, c.why) << c.word;
  }
}

}  // namespace
