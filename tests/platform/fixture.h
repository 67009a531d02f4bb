// SPDX-License-Identifier: MIT
// What the platform tests share: the test control loaded into a design
// environment with one form, and a fresh platform after every test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "testctl.h"

// Finds the function by its number, 9, and not by a name, so the library must keep exporting it
// there. Gives null if it is absent, which SetUp checks.
inline teststate *gaugestate(HINSTANCE mod) {
  auto f = reinterpret_cast<TESTCTLSTATEPROC>(GetProcAddress16(mod, MAKEINTRESOURCE(9)));
  return f ? f() : nullptr;
}

// Each warning starts on a new line, so the result can be appended straight to a failure message.
inline std::string warnlist() {
  std::string s;
  for (const std::string &w : host::warnings()) s += "\n  " + w;
  return s;
}

// The standard 16-colour palette, as the pictures use it.
constexpr DWORD vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                           0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
inline bool same(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Colours run along the diagonals: picture(7, 0) is entry 7, 0xC0C0C0. The coordinates must not be
// negative.
inline DWORD picture(int x, int y) { return vga[(x + y) % 16]; }
// Stays within its bytes for x up to 21 and y up to 15; at y = 16 the green value is 256 and
// spills into red.
inline DWORD ramp(int x, int y) { return static_cast<DWORD>(12 * x) << 16 | static_cast<DWORD>(16 * y) << 8 | 200; }

struct platform : ::testing::Test {
  void TearDown() override {
    std::string w = warnlist();
    EXPECT_EQ(host_reset(), 0) << "objects left behind" << w;
  }
};

struct gauge : platform {
  HCLIENT design = 0;
  HINSTANCE mod = 0;
  teststate *ts = nullptr;
  HFORM form = 0;

  // Each step needs the one before it: the client loads the library, and the library provides the
  // class that make() uses.
  void SetUp() override {
    design = host_client_new(0);
    mod = host_client_loadctl(design, TESTCTL_PATH);
    ASSERT_NE(mod, 0) << host_error();
    ts = gaugestate(mod);
    ASSERT_NE(ts, nullptr);
    form = host_form_new(design, "Form1", 120, 80);
    ASSERT_NE(form, 0) << host_error();
  }

  HCTL make(int x = 10, int y = 10, int cx = 20, int cy = 16, const char *name = nullptr) {
    HCTL h = host_ctl_create(form, "Gauge", name, static_cast<INT>(x), static_cast<INT>(y), static_cast<INT>(cx),
                             static_cast<INT>(cy));
    // EXPECT, because ASSERT can't be used in a function that returns a value.
    EXPECT_NE(h, 0u) << host_error();
    return h;
  }
  GAUGE *rec(HCTL h) { return static_cast<GAUGE *>(VBDerefControl(h)); }
  // A failed read becomes a text with the host's error, so a comparison fails with the reason
  // instead of building a string from null.
  std::string get(HCTL h, const char *name) {
    const char *v = host_prop_get(h, name);
    return v ? v : std::string("<error: ") + host_error() + ">";
  }
  RECT wrect(HCTL h) {
    RECT r{};
    host_window_rect(host_ctl_hwnd(h), &r, nullptr);
    return r;
  }
  RECT crect(HCTL h) {
    RECT r{};
    host_window_rect(host_ctl_hwnd(h), nullptr, &r);
    return r;
  }
  DWORD px(int x, int y) { return host_form_pixel(form, static_cast<INT>(x), static_cast<INT>(y)); }
  // The messages of the log, as "NAME@depth" for the ones the control procedure got.
  static std::vector<std::pair<USHORT, int>> delivered() {
    std::vector<std::pair<USHORT, int>> v;
    for (LONG i = 0; i < host_log_count(); ++i)
      if (const hostmsg *m = host_log_at(i); m->kind == HOSTMSG_CTLPROC) v.emplace_back(m->msg, m->depth);
    return v;
  }
  // Counts since the log was last cleared; calls of default processing count only when asked for
  // by kind.
  static int count(USHORT msg, WORD kind = HOSTMSG_CTLPROC) {
    int n = 0;
    for (LONG i = 0; i < host_log_count(); ++i)
      if (const hostmsg *m = host_log_at(i); m->kind == kind && m->msg == msg) ++n;
    return n;
  }
};
