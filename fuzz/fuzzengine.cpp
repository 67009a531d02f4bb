// SPDX-License-Identifier: MIT
// The engine on arbitrary bytes, through the library's text driver.
//
// The input up to its first zero byte is the text, copied into a block of
// exactly its length with no terminator and evaluated by length, so
// AddressSanitizer stops any read past the end of a text. A byte after the
// first zero byte, when there is one, lowers the name heap to that many
// bytes, so that error 14 is reached too.
//
// Every input starts from the table as the process started it, and runs
// twice: on that table and on the one it left. Checked each time: the
// result is an integer, a double or an error numbered 1 to 15; the table
// holds at most ten names, each distinct, readable, at most 127 bytes and
// found at its slot by its name, with an integer or a double; every name that existed before the
// evaluation is still in its slot, unchanged; error 13 comes only with ten
// names, error 14 only with fewer. The result's span lies inside the text,
// and a value's is the text's end. An evaluation that changed the table or
// the generator says it wrote; one that says it wrote nothing gives the
// same result again, bit for bit, as callers that skip the repetition rely
// on. And the reference evaluator, from the same state, gives the same
// answer and leaves the same table (refcheck.h).
//
// Then the text runs on two private engines with functions of the caller's
// own (hyp, sum, z, bad), one with strict names, each reset first. Checked:
// errors 1 to 17, 16 only with strict names, 17 only with bad's message,
// spans inside the text; strict names never make a name that the other
// engine's run did not; and unless the strict run failed with 16 (or the
// other's table was full), both runs give the same result and span, bit
// for bit: strict names change only what a read of an unknown name does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calvix.h"
#include "exprvars.h"
#include "fuzzcheck.h"
#include "progcheck.h"
#include "refcheck.h"
#include "shared.h"

namespace {

const char *text;
size_t textlen;

int16_t varcount() { return varcount(sharedeng()); }
const char *varname(int16_t v) { return varname(sharedeng(), v); }
val_t varget(int16_t v) { return varget(sharedeng(), v); }

void checktable() {
  int16_t n = varcount();
  FUZZCHECK(n >= 4 && n <= VARNAMES, "%d names", n);
  for (int16_t i = 0; i < n; i++) {
    const char *a = varname(i);
    FUZZCHECK(a != nullptr, "slot %d has no name", i);
    FUZZCHECK(std::strlen(a) <= 127, "slot %d has a name of %zu bytes", i, std::strlen(a));
    FUZZCHECK(varget(i).t == 'i' || varget(i).t == 'd', "slot %d has tag %d", i, varget(i).t);
    for (int16_t j = 0; j < i; j++) FUZZCHECK(std::strcmp(a, varname(j)) != 0, "\"%s\" twice", a);
    FUZZCHECK(varfind(sharedeng(), a) == i, "\"%s\" in slot %d found at %d", a, i, varfind(sharedeng(), a));
  }
}

// What an evaluation may leave for the next one to read.
struct kept {
  int16_t n;
  const char *names[VARSLOTS];
  char tags[VARSLOTS];
  uint64_t bits[VARSLOTS];
  size_t heapused;
  uint32_t rnd;
};

kept keep() {
  kept k{};
  eng_t *e = sharedeng();
  k.n = varcount();
  for (int16_t i = 0; i < k.n; i++) {
    val_t v = varget(i);
    k.names[i] = varname(i);
    k.tags[i] = v.t;
    std::memcpy(&k.bits[i], &v.v, sizeof k.bits[i]);
  }
  k.heapused = e->heapused;
  k.rnd = e->rnd;
  return k;
}

bool same(const kept &a, const kept &b) {
  if (a.n != b.n || a.heapused != b.heapused || a.rnd != b.rnd) return false;
  for (int16_t i = 0; i < a.n; i++)
    if (a.names[i] != b.names[i] || a.tags[i] != b.tags[i] || a.bits[i] != b.bits[i]) return false;
  return true;
}

bool same(const calvix_result &a, const calvix_result &b) {
  uint64_t x, y;
  std::memcpy(&x, &a.dval, sizeof x);
  std::memcpy(&y, &b.dval, sizeof y);
  return a.type == b.type && a.ival == b.ival && (a.type != CALVIX_DOUBLE || x == y) && a.error == b.error &&
         a.offset == b.offset && a.length == b.length;
}

calvix_result run() {
  kept k0 = keep();
  int16_t n0 = varcount();
  const char *before[VARSLOTS];
  std::string copies[VARSLOTS];
  for (int16_t i = 0; i < n0; i++) before[i] = varname(i), copies[i] = varname(i);

  refstate ref = refbefore(sharedeng());
  calvix_result res;
  calvix_evaln(nullptr, text, textlen, &res);
  refcheck(ref, sharedeng(), text, textlen, res);
  val_t r;
  r.t = res.type == CALVIX_INT ? 'i' : res.type == CALVIX_DOUBLE ? 'd' : 0;
  r.v.ival = res.type == CALVIX_INT ? res.ival : res.error;

  FUZZCHECK(res.type == CALVIX_INT || res.type == CALVIX_DOUBLE || res.type == CALVIX_ERROR, "result type %d",
            res.type);
  if (r.t == 0) FUZZCHECK(r.v.ival >= 1 && r.v.ival <= 15, "error number %d", r.v.ival);  // the language's own
  FUZZCHECK(res.offset <= textlen && res.length <= textlen - res.offset, "span %zu+%zu in a text of %zu bytes",
            res.offset, res.length, textlen);
  if (r.t != 0) FUZZCHECK(res.offset == textlen && res.length == 0, "a value that stopped at %zu", res.offset);
  checktable();
  for (int16_t i = 0; i < n0; i++)
    FUZZCHECK(varname(i) == before[i] && copies[i] == varname(i), "slot %d changed its name", i);
  if (r.t == 0 && r.v.ival == 13) FUZZCHECK(varcount() == VARNAMES, "error 13 with %d names", varcount());
  if (r.t == 0 && r.v.ival == 14) FUZZCHECK(varcount() < VARNAMES, "error 14 with %d names", varcount());
  FUZZCHECK(sharedeng()->wrote || same(k0, keep()), "the table or the generator changed, and no write was told");
  return res;
}

const char *CALVIX_API hyp(void *, int, const calvix_value *a, calvix_value *out) {
  out->type = CALVIX_DOUBLE;
  out->dval = a[0].dval * a[0].dval + a[1].dval * a[1].dval;
  return nullptr;
}
const char *CALVIX_API sum(void *, int n, const calvix_value *a, calvix_value *out) {
  out->type = CALVIX_INT;
  out->ival = 0;
  for (int i = 0; i < n; i++) out->ival += a[i].type == CALVIX_INT ? a[i].ival : 1;
  return nullptr;
}
const char *CALVIX_API z(void *, int, const calvix_value *, calvix_value *out) {
  out->type = CALVIX_INT;
  out->ival = 7;
  return nullptr;
}
const char *CALVIX_API bad(void *, int, const calvix_value *a, calvix_value *out) {
  if (a[0].dval < 0) return "negative";
  *out = a[0];
  return nullptr;
}

calvix_engine *withfuncs(int strict) {
  calvix_config c = CALVIX_CONFIG_INIT;
  c.strict = strict;
  calvix_engine *e = nullptr;
  FUZZCHECK(calvix_create(&c, &e) == 0, "no engine");
  FUZZCHECK(calvix_addfunc(e, "hyp", 2, hyp, nullptr) == 0 && calvix_addfunc(e, "sum", CALVIX_VARARGS, sum, nullptr) == 0 &&
                calvix_addfunc(e, "z", 0, z, nullptr) == 0 && calvix_addfunc(e, "bad", 1, bad, nullptr) == 0,
            "functions refused");
  return e;
}

std::vector<std::string> names(calvix_engine *e) {
  std::vector<std::string> v;
  char n[CALVIX_NAME_MAX + 1];
  calvix_result r;
  for (int i = 0; calvix_slot(e, i, n, sizeof n, &r) == 0; i++) v.push_back(n);
  return v;
}

// Whether every name of a is in b (not always in the same order: a
// string call's argument comes before an assignment after it in b).
bool within(const std::vector<std::string> &a, const std::vector<std::string> &b) {
  for (const std::string &n : a)
    if (std::find(b.begin(), b.end(), n) == b.end()) return false;
  return true;
}

void checkown(const calvix_result &r, bool strict) {
  FUZZCHECK(r.type == CALVIX_INT || r.type == CALVIX_DOUBLE || (r.error >= 1 && r.error <= 17), "error %d",
            r.error);
  FUZZCHECK(r.error != CALVIX_UNKNOWNVAR || strict, "error 16 without strict names");
  if (r.error == CALVIX_FUNCFAILED) FUZZCHECK(std::strcmp(r.message, "negative") == 0, "message %s", r.message);
  FUZZCHECK(r.offset <= textlen && r.length <= textlen - r.offset, "span %zu+%zu in a text of %zu bytes", r.offset,
            r.length, textlen);
}

void runown() {
  static calvix_engine *plain = withfuncs(0), *strict = withfuncs(1);
  calvix_reset(plain);
  calvix_reset(strict);
  calvix_result a, b;
  calvix_evaln(plain, text, textlen, &a);
  calvix_evaln(strict, text, textlen, &b);
  checkown(a, false);
  checkown(b, true);
  // Strict names make only what an assignment makes; the plain engine
  // makes those too, and every name it reads: a string call's argument
  // among them, which is why its table may be full, and its evaluation
  // over, where the strict one's goes on.
  if (a.error == 13 || a.error == 14) return;
  FUZZCHECK(within(names(strict), names(plain)), "strict names made a name the plain engine did not");
  if (b.error != CALVIX_UNKNOWNVAR) FUZZCHECK(same(a, b), "strict names changed a result that read no unknown name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
  textlen = nul ? static_cast<size_t>(nul - data) : size;
  std::unique_ptr<char[]> copy(new char[textlen ? textlen : 1]);
  std::memcpy(copy.get(), data, textlen);
  text = copy.get();
  eng_t *e = sharedeng();
  engreset(e);
  e->heapsize = nul && nul + 1 < data + size ? nul[1] : VARHEAP;
  calvix_result first = run();
  bool wrote = e->wrote;
  calvix_result again = run();
  if (!wrote) FUZZCHECK(same(first, again) && !e->wrote, "a text that wrote nothing gave another result again");
  e->heapsize = VARHEAP;
  runown();
  // The same bytes as a sequence of steps, each text compiled and run.
  progcheck::check(data, size);
  return 0;
}
