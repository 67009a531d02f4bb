#include "studiowhy.h"

#include "expreval.h"
#include "exprvars.h"

namespace {

const unsigned char *src;

int16_t whyget() { return *src++; }

}  // namespace

studiowhyres studiowhy(const std::string &text) {
  // Every answer from the same start: a text that creates variables must not
  // fill the table for the next one.
  varreset();
  const unsigned char *start = reinterpret_cast<const unsigned char *>(text.c_str());
  src = start;
  val_t v = expreval(whyget);
  studiowhyres r;
  if (v.t != 0) {
    r.valid = true;
    return r;
  }
  r.number = v.v.ival;
  r.message = exprerrmsg(static_cast<int16_t>(v.v.ival));
  // src has passed the last character the scanner fetched, the terminator
  // included when it got that far.
  size_t col = static_cast<size_t>(src - start);
  if (col > text.size() + 1) col = text.size() + 1;
  r.column = col < 1 ? 1 : col;
  return r;
}
