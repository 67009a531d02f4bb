// SPDX-License-Identifier: MIT
// Modules: one image, one module, one copy of its data; exports by name and
// ordinal; resources; the loader's error paths; client start and end.
#include <cstring>

#include "fixture.h"

namespace {

// Checks how the host loads, shares and unloads libraries, with the test control library as its
// main subject. The tests reach that library's own state through gaugestate and compare its
// counters with the host's module, bitmap and client counts as references and clients come and go.
// Loading runs the start-up routine once, each client that loads the control runs VBINITCC, and
// ending a client runs VBTERMCC. The state lies in the library's data, so it is read only while
// some reference is held.
int weps = 0;
// The counter lives in the test program and not in the library, so it can still be read once the
// library and its state are gone.
void onwep() { ++weps; }

using loader = platform;

TEST_F(loader, one_image_is_one_module_with_one_copy_of_its_data) {
  HINSTANCE a = LoadLibrary16(TESTCTL_PATH), b = LoadLibrary16(TESTCTL_PATH);
  // By the Windows 3.x convention, values below 32 are error codes, so a real handle is 32 or
  // more.
  ASSERT_GE(a, 32) << host_error();
  EXPECT_EQ(a, b);
  EXPECT_EQ(host_count(HOSTCOUNT_MODULES), 1);
  teststate *ts = gaugestate(a);
  EXPECT_EQ(ts->libmains, 1);
  EXPECT_EQ(ts->hmod, a);
  weps = 0;
  ts->onwep = onwep;
  FreeLibrary16(a);
  EXPECT_EQ(weps, 0) << "WEP runs with the last reference only";
  EXPECT_EQ(host_count(HOSTCOUNT_MODULES), 1);
  FreeLibrary16(b);
  EXPECT_EQ(weps, 1);
  EXPECT_EQ(host_count(HOSTCOUNT_MODULES), 0);
  // Loaded afresh, the library starts from its load-time data again.
  HINSTANCE c = LoadLibrary16(TESTCTL_PATH);
  ASSERT_NE(c, 0);
  // A count of 1 and not 2 shows that the data was reset and not carried over from the first load.
  EXPECT_EQ(gaugestate(c)->libmains, 1);
  EXPECT_EQ(gaugestate(c)->onwep, nullptr);
  FreeLibrary16(c);
}

TEST_F(loader, exports_by_name_and_by_ordinal) {
  HINSTANCE h = LoadLibrary16(TESTCTL_PATH);
  ASSERT_NE(h, 0);
  FARPROC init = GetProcAddress16(h, "VBINITCC");
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(GetProcAddress16(h, "vbinitcc"), init) << "export names are not case-sensitive";
  // Ordinal 3 belongs to VBINITCC in the library's export table, so both ways of asking must reach
  // the same address.
  EXPECT_EQ(GetProcAddress16(h, MAKEINTRESOURCE(3)), init);
  EXPECT_EQ(GetProcAddress16(h, MAKEINTRESOURCE(2)), GetProcAddress16(h, "TESTCTLPROC"));
  EXPECT_NE(GetProcAddress16(h, MAKEINTRESOURCE(1)), nullptr);
  struct {
    const char *name;
    const char *why;
  } none[] = {
      {MAKEINTRESOURCE(4), "no such ordinal"},
      {"NOSUCHENTRY", "no such name"},
      {"BeginPaint", "a symbol of a library it depends on is not its export"},
      {"describe", "a symbol of its own that is not exported"},
  };
  // Failures print the reason and not the name, because an ordinal entry holds a number in the
  // pointer's place and cannot be read as text.
  for (auto &c : none) {
    EXPECT_EQ(GetProcAddress16(h, c.name), nullptr) << c.why;
    EXPECT_STRNE(host_error(), "") << c.why;
  }
  EXPECT_EQ(GetProcAddress16(0, "VBINITCC"), nullptr);
  FreeLibrary16(h);
}

TEST_F(loader, load_errors_say_what_went_wrong) {
  struct {
    const char *path;
    const char *says;
  } cases[] = {
      {"/nonexistent/libnothing.so", "libnothing"},
      {TESTNOMOD_PATH, "describes no module"},
      {TESTFAILMAIN_PATH, "start-up routine failed"},
      {"", "no library"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(LoadLibrary16(c.path), 0) << c.path;
    EXPECT_NE(std::string(host_error()).find(c.says), std::string::npos) << c.path << ": " << host_error();
  }
  // The library whose start-up routine failed must not linger as a module either.
  EXPECT_EQ(host_count(HOSTCOUNT_MODULES), 0);
  FreeLibrary16(12345);
  EXPECT_EQ(host_warn_count(), 1) << "freeing a non-module is a misuse, not a crash";
  host_warn_clear();
}

TEST_F(loader, resources_and_version) {
  HINSTANCE h = LoadLibrary16(TESTCTL_PATH);
  ASSERT_NE(h, 0);
  DWORD size = 0;
  EXPECT_NE(host_module_resource(h, RT_BITMAP, GAUGE_PICTURE, &size), nullptr);
  // Twenty pixels of 4 bits take 10 bytes, padded to 12 for a row; with a 40-byte header and 16
  // palette entries of 4 bytes the total is 296.
  EXPECT_EQ(size, 40u + 16 * 4 + 12 * 16) << "header, palette and rows, without the file header";
  EXPECT_EQ(host_module_resource(h, RT_BITMAP, 999, &size), nullptr);
  // The earlier call left 296 in size, so this shows that a miss resets it.
  EXPECT_EQ(size, 0u);
  modversion v{};
  ASSERT_TRUE(host_module_version(h, &v)) << host_error();
  WORD want[4] = {1, 2, 3, 4};
  EXPECT_EQ(memcmp(v.file, want, sizeof want), 0);
  EXPECT_EQ(memcmp(v.product, want, sizeof want), 0) << "ProductVersion defaults to FileVersion";
  EXPECT_STREQ(host_module_verstr(h, "FileDescription"), "Gauge test control");
  EXPECT_STREQ(host_module_verstr(h, "productname"), "Stand-in platform tests");
  EXPECT_EQ(host_module_verstr(h, "Comments"), nullptr);
  EXPECT_STREQ(host_module_name(h), "TESTCTL");
  FreeLibrary16(h);
}

TEST_F(loader, two_clients_share_one_module) {
  // The argument reaches VBINITCC as fRuntime: 0 makes a design client, for which the picture is
  // loaded, and 1 a run-time program.
  HCLIENT design = host_client_new(0), prog = host_client_new(1);
  HINSTANCE a = host_client_loadctl(design, TESTCTL_PATH);
  HINSTANCE b = host_client_loadctl(prog, TESTCTL_PATH);
  ASSERT_NE(a, 0) << host_error();
  EXPECT_EQ(a, b);
  teststate *ts = gaugestate(a);
  EXPECT_EQ(ts->libmains, 1);
  EXPECT_EQ(ts->inits, 2);
  EXPECT_EQ(ts->users, 2);
  EXPECT_NE(ts->hbmp, 0) << "the design environment loaded the picture";
  EXPECT_EQ(host_count(HOSTCOUNT_BITMAPS), 1);
  EXPECT_EQ(host_client_modelcount(design), 1);
  EXPECT_EQ(host_client_modelcount(prog), 1);
  EXPECT_STREQ(host_client_model(prog, 0)->npszClassName, "Gauge");
  EXPECT_EQ(host_client_loadctl(design, TESTCTL_PATH), 0) << "a client loads a library once";

  weps = 0;
  ts->onwep = onwep;
  // This takes users from 2 to 1, so VBTERMCC keeps the picture although the client that caused it
  // to be loaded is gone.
  host_client_end(design);
  EXPECT_EQ(ts->terms, 1);
  EXPECT_NE(ts->hbmp, 0) << "still in use by the run-time program";
  EXPECT_EQ(host_count(HOSTCOUNT_MODULES), 1);
  host_client_end(prog);
  // From here on ts points into an unloaded library, so the remaining checks use weps and the
  // host's counts.
  EXPECT_EQ(weps, 1);
  EXPECT_EQ(host_count(HOSTCOUNT_MODULES), 0);
  EXPECT_EQ(host_count(HOSTCOUNT_BITMAPS), 0) << "the last VBTERMCC released the picture";
  EXPECT_EQ(host_count(HOSTCOUNT_CLIENTS), 0);
}

TEST_F(loader, a_refused_start_is_counted_out_again) {
  // Holding a reference keeps the library's data in view after the failure.
  HINSTANCE keep = LoadLibrary16(TESTCTL_PATH);
  teststate *ts = gaugestate(keep);
  struct {
    int fault;
    const char *what;
  } cases[] = {{HOSTFAULT_LOADBITMAP, "picture cannot be loaded"}, {HOSTFAULT_REGISTER, "host refuses the model"}};
  // The faults strike VBINITCC at different points. A failed LoadBitmap leaves hbmp at 0, while a
  // refused model comes after the picture is loaded, so VBTERMCC has to delete it. In both cases
  // inits and users have already been raised.
  for (auto &c : cases) {
    HCLIENT design = host_client_new(0);
    host_fault(c.fault, 1);
    EXPECT_EQ(host_client_loadctl(design, TESTCTL_PATH), 0) << c.what;
    EXPECT_NE(std::string(host_error()).find("VBINITCC answered 0"), std::string::npos) << host_error();
    host_fault(c.fault, 0);
    EXPECT_EQ(ts->inits, ts->terms) << c.what << ": VBTERMCC balanced the failed VBINITCC";
    EXPECT_EQ(ts->users, 0);
    EXPECT_EQ(host_client_modelcount(design), 0);
    EXPECT_EQ(host_count(HOSTCOUNT_BITMAPS), 0);
    // The next design client tries again and succeeds.
    EXPECT_NE(host_client_loadctl(design, TESTCTL_PATH), 0) << host_error();
    EXPECT_NE(ts->hbmp, 0);
    host_client_end(design);
  }
  FreeLibrary16(keep);
}

TEST_F(loader, vbinitcc_is_told_which_client_it_serves) {
  HINSTANCE keep = LoadLibrary16(TESTCTL_PATH);
  teststate *ts = gaugestate(keep);
  // The run-time client has to come first: after a design client the picture would already be
  // loaded, and the check for 0 would fail.
  HCLIENT prog = host_client_new(1);
  ASSERT_NE(host_client_loadctl(prog, TESTCTL_PATH), 0);
  EXPECT_EQ(ts->hbmp, 0) << "a run-time program never loads the picture";
  EXPECT_EQ(ts->bmw, 0);
  HCLIENT design = host_client_new(0);
  ASSERT_NE(host_client_loadctl(design, TESTCTL_PATH), 0);
  EXPECT_NE(ts->hbmp, 0);
  EXPECT_EQ(ts->bmw, 20);
  EXPECT_EQ(ts->bmh, 16);
  // The handle from keep serves here because the client's load gave the same module.
  EXPECT_TRUE(host_client_unloadctl(design, keep));
  EXPECT_FALSE(host_client_unloadctl(design, keep)) << "no longer loaded by that client";
  EXPECT_EQ(ts->users, 1);
  host_client_end(prog);
  // The last user has gone, so the picture is deleted, while keep still holds the library and
  // makes ts readable.
  EXPECT_EQ(ts->hbmp, 0);
  FreeLibrary16(keep);
}

}  // namespace
