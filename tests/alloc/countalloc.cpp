// SPDX-License-Identifier: MIT
#include "countalloc.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

// Relaxed is enough: a test reads the counter on the thread that allocated.
static std::atomic<long> nalloc;

long alloccount() { return nalloc.load(std::memory_order_relaxed); }

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer owns malloc, and a second definition would take it away;
// its allocation hook sees every allocation instead, operator new included.
// Declared here: GCC ships no header for it (clang's allocator_interface.h).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));

static void onmalloc(const volatile void *, size_t) { nalloc.fetch_add(1, std::memory_order_relaxed); }
static void onfree(const volatile void *) {}
[[maybe_unused]] static const int hooked = __sanitizer_install_malloc_and_free_hooks(onmalloc, onfree);

#else
// glibc lets a program replace malloc; these forward to glibc's own
// allocator, so memory from either side may be freed by the other. All the
// entry points that hand out memory are replaced, or an allocation through
// one left out would go uncounted.
#include <malloc.h>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void *__libc_valloc(size_t);
void *__libc_pvalloc(size_t);
void __libc_free(void *);

static void count() { nalloc.fetch_add(1, std::memory_order_relaxed); }

void *malloc(size_t n) noexcept {
  count();
  return __libc_malloc(n);
}
void *calloc(size_t k, size_t n) noexcept {
  count();
  return __libc_calloc(k, n);
}
// A realloc may move the block: it counts as an allocation either way.
void *realloc(void *p, size_t n) noexcept {
  count();
  return __libc_realloc(p, n);
}
void *memalign(size_t a, size_t n) noexcept {
  count();
  return __libc_memalign(a, n);
}
void *aligned_alloc(size_t a, size_t n) noexcept {
  count();
  return __libc_memalign(a, n);
}
void *valloc(size_t n) noexcept {
  count();
  return __libc_valloc(n);
}
void *pvalloc(size_t n) noexcept {
  count();
  return __libc_pvalloc(n);
}
int posix_memalign(void **out, size_t a, size_t n) noexcept {
  if (a < sizeof(void *) || (a & (a - 1)) != 0) return EINVAL;
  count();
  void *p = __libc_memalign(a, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void free(void *p) noexcept { __libc_free(p); }
}
#endif
