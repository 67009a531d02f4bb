// SPDX-License-Identifier: MIT
// A C++ program on the calvix_ API: for each argument, its exact value and
// type, or its error and where it is. Its own names beside the library's
// (ftab, scan) must not meet the engine's inside libcalvix.a.
#include <calvix.h>

#include <cstdio>

int ftab = 7;
int scan(int x) { return x + ftab; }

int main(int argc, char **argv) {
  calvix_engine *e = nullptr;
  if (calvix_new(nullptr, &e) != 0) return 2;
  for (int i = 1; i < argc; i++) {
    calvix_result r;
    if (calvix_eval(e, argv[i], &r) != 0)
      std::printf("error %d: %s at offset %zu\n", r.error, r.message, r.offset);
    else if (r.type == CALVIX_INT)
      std::printf("int %d\n", r.ival);
    else
      std::printf("double %.17g\n", r.dval);
  }
  calvix_free(e);
  return scan(0) == 7 ? 0 : 3;
}
