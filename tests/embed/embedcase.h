// SPDX-License-Identifier: MIT
// What the embedder tests share: a private engine for the length of a
// test, a result as one line, and tables of texts with the line each
// must give.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "calvix.h"

// A private engine made with config c (null: the defaults).
struct engine {
  calvix_engine *e = nullptr;
  explicit engine(const calvix_config *c = nullptr) { EXPECT_EQ(calvix_create(c, &e), 0); }
  ~engine() { calvix_free(e); }
  engine(const engine &) = delete;
  engine &operator=(const engine &) = delete;
  operator calvix_engine *() const { return e; }
};

inline calvix_config strictconfig(int names = 0) {
  calvix_config c = CALVIX_CONFIG_INIT;
  c.names = names;
  c.strict = 1;
  return c;
}

inline std::string show(const calvix_result &r) {
  char b[200];
  if (r.type == CALVIX_INT) std::snprintf(b, sizeof b, "int %d", r.ival);
  else if (r.type == CALVIX_DOUBLE) std::snprintf(b, sizeof b, "double %.17g", r.dval);
  else std::snprintf(b, sizeof b, "error %d at %zu+%zu: %s", r.error, r.offset, r.length, r.message);
  return b;
}

inline std::string evalshow(calvix_engine *e, const std::string &text) {
  calvix_result r;
  int code = calvix_evaln(e, text.data(), text.size(), &r);
  EXPECT_EQ(code, r.error) << text;
  return show(r);
}

struct evcase {
  std::string text;
  const char *want;
};

inline void runcases(calvix_engine *e, std::initializer_list<evcase> cases) {
  for (const evcase &c : cases) EXPECT_EQ(evalshow(e, c.text), c.want) << "text: " << c.text;
}
