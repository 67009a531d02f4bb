// SPDX-License-Identifier: MIT
#include "formulas.h"

#include <charconv>
#include <cmath>
#include <cstring>

// Literals are maximal runs of digits and points: none of these texts has
// an exponent, a name with digits or a number glued to a name.
static std::vector<literal> literals(const std::string &s) {
  std::vector<literal> v;
  for (size_t i = 0; i < s.size();) {
    size_t j = i;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) j++;
    if (j > i) {
      v.push_back({i, j - i});
      i = j;
    } else {
      i++;
    }
  }
  return v;
}

static formula mk(const char *name, std::string text, fkind kind, double (*math)(const double *)) {
  formula f{name, std::move(text), kind, {}, math};
  f.lits = literals(f.text);
  return f;
}

// The calls follow the engine's: sin and sqrt as written; x^y on doubles
// is pow; on integers pow too (it decides whether the result fits) before
// the exact integer power.
static double f3math(const double *v) { return std::sin(v[2]) + std::sqrt(v[3]); }
static double f4math(const double *v) {
  double base = (((v[0] + v[1]) * v[2]) - v[3]) / v[4];
  return std::pow(base, v[5]) + std::exp(v[6]) + std::cos(v[7]) + std::tan(v[8]);
}
static double f6math(const double *v) { return std::pow(v[1], v[2]); }

static std::string repeat(const char *s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

const std::vector<formula> &formulas() {
  static const std::vector<formula> all = {
      mk("f1", "1+2", FORMULA, nullptr),
      mk("f2", "(1+2)*(3+4)-5/6", FORMULA, nullptr),
      mk("f3", "2*3.14159*sin(0.5)+sqrt(16)/4", FORMULA, f3math),
      mk("f4", "((((1.5+2.5)*3.5)-4.5)/5.5)^2+exp(0.1)-cos(0.2)*tan(0.3)", FORMULA, f4math),
      mk("f5", repeat("1.25*2+", 50) + "1", FORMULA, nullptr),
      mk("f6", "-(-(-(-(-(-3)))))*2^10", FORMULA, f6math),
      mk("ref", "(1+2)", REFERENCE, nullptr),
      mk("bad1", "(1+2", INVALID, nullptr),
      mk("bad2", "1+*2", INVALID, nullptr),
  };
  return all;
}

formula assigning() { return mk("f3x", "x = " + formulas()[2].text, FORMULA, f3math); }

formula chain(int terms) { return mk("chain", repeat("1.25*2+", terms) + "1", FORMULA, nullptr); }

double floorpass(const formula &f, double *v) {
  const char *s = f.text.c_str();
  for (size_t i = 0; i < f.lits.size(); i++) {
    const char *b = s + f.lits[i].off;
    std::from_chars(b, b + f.lits[i].len, v[i], std::chars_format::general);
  }
  double r = f.math ? f.math(v) : 0.0;
  return r + static_cast<double>(std::strlen(s));
}
