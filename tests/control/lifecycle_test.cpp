// SPDX-License-Identifier: MIT
// The library's clients: the design-time picture is loaded by the first
// design client, shared by all, and released with the last client of any
// kind. The picture's presence shows in the platform's bitmap count and in
// the size every instance is forced to.
#include "ctltest.h"

namespace {

class Lifecycle : public HostTest {
protected:
  static LONG bitmaps() { return host_count(HOSTCOUNT_BITMAPS); }

  // The size an instance of the client takes after a resize.
  std::pair<int, int> instancesize(HCLIENT c) {
    HFORM f = host_form_new(c, ("F" + std::to_string(++forms)).c_str(), 200, 100);
    EXPECT_NE(f, 0) << host_error();
    HCTL h = add(f, nullptr);
    EXPECT_TRUE(host_ctl_move(h, 5, 5, 60, 50));
    std::pair<int, int> size{width(h), height(h)};
    host_form_destroy(f);
    return size;
  }
  int forms = 0;
};

const std::pair<int, int> picture{28, 28}, nothing{0, 0};

TEST_F(Lifecycle, TwoDesignClientsLoadThePictureOnce) {
  HCLIENT a = design();
  EXPECT_EQ(bitmaps(), 1);
  HCLIENT b = design();
  EXPECT_EQ(bitmaps(), 1) << "the second design client loads nothing";
  EXPECT_EQ(instancesize(a), picture);
  EXPECT_EQ(instancesize(b), picture);
  host_client_end(a);
  EXPECT_EQ(bitmaps(), 1) << "released before the last client left";
  EXPECT_EQ(instancesize(b), picture);
  host_client_end(b);
  EXPECT_EQ(bitmaps(), 0);
}

TEST_F(Lifecycle, RunTimeClientAloneLoadsNothingYetRegisters) {
  HCLIENT r = runtime();
  EXPECT_EQ(bitmaps(), 0);
  EXPECT_EQ(host_client_modelcount(r), 1);
  EXPECT_EQ(instancesize(r), nothing);
  host_client_end(r);
  EXPECT_EQ(bitmaps(), 0);
}

TEST_F(Lifecycle, RunTimeClientBesideADesignClientUsesThePicture) {
  HCLIENT d = design();
  HCLIENT r = runtime();
  EXPECT_EQ(bitmaps(), 1);
  EXPECT_EQ(instancesize(r), picture);
  host_client_end(d);
  EXPECT_EQ(bitmaps(), 1) << "the run-time client still counts";
  EXPECT_EQ(instancesize(r), picture);
  host_client_end(r);
  EXPECT_EQ(bitmaps(), 0) << "the last client to leave releases it, of whatever kind";
}

TEST_F(Lifecycle, ADesignClientAfterTheLastLoadsAgain) {
  HCLIENT a = design();
  host_client_end(a);
  EXPECT_EQ(bitmaps(), 0);
  HCLIENT r = runtime();
  EXPECT_EQ(instancesize(r), nothing) << "no picture left behind for a run-time client";
  HCLIENT b = design();
  EXPECT_EQ(bitmaps(), 1);
  EXPECT_EQ(instancesize(b), picture);
  EXPECT_EQ(instancesize(r), picture);
  host_client_end(r);
  host_client_end(b);
  EXPECT_EQ(bitmaps(), 0);
}

// The library's entry points called directly, as a host would, to see the
// client count that the host itself keeps balanced.
class DirectCalls : public Lifecycle {
protected:
  HINSTANCE lib = 0;
  VBINITCCPROC vbinitcc = nullptr;
  VBTERMCCPROC vbtermcc = nullptr;
  void SetUp() override {
    lib = LoadLibrary16(ctllib());
    ASSERT_NE(lib, 0) << host_error();
    vbinitcc = reinterpret_cast<VBINITCCPROC>(GetProcAddress16(lib, "VBINITCC"));
    vbtermcc = reinterpret_cast<VBTERMCCPROC>(GetProcAddress16(lib, "VBTERMCC"));
    ASSERT_TRUE(vbinitcc && vbtermcc);
  }
  void TearDown() override {
    FreeLibrary16(lib);
    Lifecycle::TearDown();
  }
};

// A picture that cannot be loaded: VBINITCC answers 0 and registers
// nothing, and the count stays raised until its VBTERMCC.
TEST_F(DirectCalls, FailedLoadKeepsTheCountRaised) {
  host_fault(HOSTFAULT_LOADBITMAP, 1);
  EXPECT_EQ(vbinitcc(VB_VERSION, 0), 0);
  host_fault(HOSTFAULT_LOADBITMAP, 0);
  EXPECT_EQ(bitmaps(), 0);

  HCLIENT d = design();  // tries again, and loads it
  EXPECT_EQ(bitmaps(), 1);
  host_client_end(d);
  EXPECT_EQ(bitmaps(), 1) << "the failed client still counts";
  vbtermcc();
  EXPECT_EQ(bitmaps(), 0);
}

// Through the host: it answers a failed VBINITCC with VBTERMCC at once, so
// the picture is tried again by the next design client.
TEST_F(Lifecycle, FailedLoadFailsTheClient) {
  host_fault(HOSTFAULT_LOADBITMAP, 1);
  HCLIENT c = host_client_new(0);
  EXPECT_EQ(host_client_loadctl(c, ctllib()), 0);
  EXPECT_EQ(host_client_modelcount(c), 0);
  host_fault(HOSTFAULT_LOADBITMAP, 0);
  EXPECT_NE(host_client_loadctl(c, ctllib()), 0) << host_error();
  EXPECT_EQ(bitmaps(), 1);
  EXPECT_EQ(host_client_modelcount(c), 1);
}

// The host's refusal is passed back: the client fails, and once its
// VBTERMCC has come the picture is gone again.
TEST_F(Lifecycle, RefusedRegistrationIsPassedBack) {
  host_fault(HOSTFAULT_REGISTER, 1);
  HCLIENT c = host_client_new(0);
  EXPECT_EQ(host_client_loadctl(c, ctllib()), 0);
  host_fault(HOSTFAULT_REGISTER, 0);
  EXPECT_EQ(bitmaps(), 0);
  HCLIENT r = host_client_new(1);
  host_fault(HOSTFAULT_REGISTER, 1);
  EXPECT_EQ(host_client_loadctl(r, ctllib()), 0) << "refused for a run-time client too";
  host_fault(HOSTFAULT_REGISTER, 0);
}

// A VBTERMCC with no client left must not wrap the count to 65535: the
// picture of every later client would then stay loaded for good.
TEST_F(DirectCalls, StrayTermCallChangesNothing) {
  vbtermcc();
  HCLIENT d = design();
  EXPECT_EQ(bitmaps(), 1);
  host_client_end(d);
  EXPECT_EQ(bitmaps(), 0);
}

}  // namespace
