// SPDX-License-Identifier: MIT
// Memory running out inside the platform: operator new fails at the n-th
// allocation of a call, for every n until the call needs no more. The call
// fails with "out of memory" (no exception reaches the caller), leaves
// nothing behind, and the platform works on afterwards.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "hostfault.h"

namespace {
long failin = -1;  // allocations until one fails; -1 never
}

// The replacements hand out and take back malloc's blocks; GCC sees free
// called in an operator delete and takes it for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(size_t n) {
  if (failin >= 0 && failin-- == 0) throw std::bad_alloc();
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t n) { return operator new(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

namespace fs = std::filesystem;

namespace {

class NoMemory : public HostFault {
protected:
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/calvix-nomem-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    failin = -1;
    fs::remove_all(dir);
    HostFault::TearDown();
  }
  // Runs call with the n-th allocation failing, n = 0, 1, ... until it
  // works; every failure must say why (a form file's name and line may come
// first) and leave the counts as they were.
  template <class F>
  int untilitworks(const char *what, F call) {
    for (int n = 0; n < 100000; n++) {
      counts before = live();
      failin = n;
      bool ok = call();
      bool hit = failin < 0;
      failin = -1;
      if (ok) return n;
      EXPECT_TRUE(hit) << what << " failed without running out: " << host_error();
      std::string e = host_error();
      EXPECT_TRUE(e.size() >= 13 && e.compare(e.size() - 13, 13, "out of memory") == 0) << what << " at " << n << ": " << e;
      EXPECT_EQ(live(), before) << what << " at allocation " << n;
      if (::testing::Test::HasFailure()) return -1;
    }
    return -1;
  }
};

}  // namespace

TEST_F(NoMemory, LoadingSavingAndSetting) {
  HCLIENT design = client(0);
  std::string in = (dir / "in.frm").string(), out = (dir / "out.frm").string();
  std::ofstream(in) << "Begin Form F\n   Begin Calvix A\n      StrInput = \"x = 2*pi\"\n   End\n"
                       "   Begin Calvix B\n      Tag = \"a tag of some length, on the heap\"\n   End\nEnd\n";
  HFORM f = 0;
  EXPECT_GT(untilitworks("loading", [&] { return (f = host_form_load(design, in.c_str())) != 0; }), 0);
  ASSERT_NE(f, 0u);
  EXPECT_GT(untilitworks("saving", [&] { return host_form_save(f, out.c_str()) != 0; }), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary file left";
  HCTL a = host_form_find(f, "A");
  std::string text(100, '1');
  EXPECT_GT(untilitworks("setting", [&] { return host_prop_set(a, "StrInput", text.c_str()) != 0; }), 0);
  EXPECT_GT(untilitworks("making", [&] { return host_ctl_create(f, "Calvix", "C", 0, 0, 28, 28) != 0; }), 0);
  EXPECT_GE(untilitworks("painting", [&] { return host_pump() >= 0; }), 0);
  const char *v = host_prop_get(a, "StrInput");
  EXPECT_EQ(std::string(v ? v : host_error()), text);
  EXPECT_GE(untilitworks("renaming", [&] { return host_prop_set(a, "Name", "ANameLongerThanAnInlineText") != 0; }), 0);
  EXPECT_EQ(host_form_find(f, "anamelongerthananinlinetext"), a);
  EXPECT_EQ(host_form_find(f, "A"), 0u);
  EXPECT_GE(untilitworks("moving", [&] { return host_ctl_move(host_form_find(f, "C"), 20, 8, 28, 28) != 0; }), 0);
  EXPECT_GE(untilitworks("destroying", [&] {
              host_ctl_destroy(host_form_find(f, "C"));
              return host_form_find(f, "C") == 0;
            }),
            0);
  EXPECT_GE(untilitworks("closing", [&] {
              host_form_destroy(f);
              return host_count(HOSTCOUNT_FORMS) == 0;
            }),
            0);
  EXPECT_EQ(host_count(HOSTCOUNT_CONTROLS), 0);
}

// A DC whose record cannot be made gives its handle back: afterwards as
// many DCs can be made as there are handles free. The forms hold handles
// while every handle left goes to a DC, so that once they are gone each new
// DC needs a record the pool has never made.
TEST_F(NoMemory, DCWithoutARecord) {
  HCLIENT c = client(1);
  std::vector<HFORM> forms;
  for (int i = 0; i < 8; i++) forms.push_back(host_form_new(c, ("F" + std::to_string(i)).c_str(), 1, 1));
  std::vector<HDC> hog;
  for (HDC d; (d = CreateCompatibleDC(0)) != 0;) hog.push_back(d);
  ASSERT_GT(hog.size(), 60000u);
  for (HFORM f : forms) host_form_destroy(f);
  for (size_t i = 0; i < forms.size(); i++) {
    failin = 0;
    EXPECT_EQ(CreateCompatibleDC(0), 0u);
    failin = -1;
    EXPECT_STREQ(host_error(), "out of memory");
  }
  size_t more = 0;
  for (HDC d; (d = CreateCompatibleDC(0)) != 0; more++) hog.push_back(d);
  EXPECT_EQ(more, forms.size());
  for (HDC d : hog) DeleteDC(d);
}

// A library whose load runs out of memory is closed again: once the load
// that works is freed, the image is gone from the process.
TEST_F(NoMemory, LoadingALibrary) {
  HINSTANCE h = 0;
  EXPECT_GT(untilitworks("loading a library", [&] { return (h = LoadLibrary16(CALVIX_LIBRARY)) != 0; }), 0);
  ASSERT_NE(h, 0u);
  FreeLibrary16(h);
  void *still = dlopen(CALVIX_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(still, nullptr) << "the library stayed loaded";
  if (still) dlclose(still);
}
