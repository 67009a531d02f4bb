// SPDX-License-Identifier: MIT
// A fresh platform per test, with the Calvix control loaded as a host loads
// it; every test ends with no platform warning and nothing left alive.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host.h"

// Every kind of live object the platform counts.
struct counts {
  LONG n[HOSTCOUNT_CONTROLS + 1];
  bool operator==(const counts &) const = default;
};

inline std::ostream &operator<<(std::ostream &o, const counts &c) {
  static const char *names[] = {"windows", "dcs", "bitmaps", "strings", "modules", "clients", "forms", "controls"};
  for (int i = 0; i <= HOSTCOUNT_CONTROLS; i++) o << names[i] << "=" << c.n[i] << " ";
  return o;
}

class HostFault : public ::testing::Test {
protected:
  void TearDown() override {
    for (const std::string &w : host::warnings()) ADD_FAILURE() << "platform warning: " << w;
    EXPECT_EQ(host_reset(), 0) << "objects left alive";
  }
  static HCLIENT client(BOOL fRuntime) {
    HCLIENT c = host_client_new(fRuntime);
    EXPECT_NE(c, 0u) << host_error();
    EXPECT_NE(host_client_loadctl(c, CALVIX_LIBRARY), 0) << host_error();
    return c;
  }
  static counts live() {
    counts c{};
    for (int i = 0; i <= HOSTCOUNT_CONTROLS; i++) c.n[i] = host_count(i);
    return c;
  }
};

// The same with a scratch folder of the test's own, gone afterwards.
class HostFiles : public HostFault {
protected:
  std::filesystem::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/calvix-hostfiles-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
    HostFault::TearDown();
  }
  std::string path(const std::string &name) const { return (dir / name).string(); }
  static std::string slurp(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void spit(const std::string &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }
};
