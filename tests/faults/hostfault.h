// A fresh platform per test, with the Calvix control loaded as a host loads
// it; every test ends with no platform warning and nothing left alive.
#pragma once
#include <gtest/gtest.h>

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

