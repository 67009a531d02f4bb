// SPDX-License-Identifier: MIT
// What a host holds at most: forms per client, the pixels of a client's
// forms, controls per form, window handles. Each limit is reached, and one
// more is refused with the reason; what was made stays usable. Running out
// of handles for painting draws nothing and warns of nothing.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "hostfault.h"

namespace {

class HostLimits : public HostFault {};

std::string error() { return host_error(); }

}  // namespace

TEST_F(HostLimits, FormsAndPixelsOfAClient) {
  HCLIENT c = client(1);
  struct {
    int forms, cx, cy;  // made first, all accepted
    int nextcx, nextcy;  // then refused
    const char *says;
  } cases[] = {
      {256, 16, 16, 16, 16, "a client has at most 256 forms"},
      {4, 4096, 4096, 1, 1,
       "no room for a form of 1 x 1: a client's forms hold at most 67108864 pixels together, and its 4 forms hold "
       "67108864"},
      {3, 4096, 4096, 4096, 4097, "a form is 1 to 4096 pixels wide and high"},
  };
  for (const auto &k : cases) {
    std::vector<HFORM> made;
    for (int i = 0; i < k.forms; i++) {
      made.push_back(host_form_new(c, ("F" + std::to_string(i)).c_str(), k.cx, k.cy));
      ASSERT_NE(made.back(), 0u) << i << ": " << host_error();
    }
    EXPECT_EQ(host_form_new(c, "Next", k.nextcx, k.nextcy), 0u) << k.says;
    EXPECT_EQ(error(), k.says);
    // A form that goes makes room for another.
    host_form_destroy(made.back());
    made.back() = host_form_new(c, "Next", k.cx, k.cy);
    EXPECT_NE(made.back(), 0u) << host_error();
    ASSERT_NE(host_ctl_create(made.back(), "Calvix", "A", 0, 0, 28, 28), 0u) << host_error();
    for (HFORM f : made) host_form_destroy(f);
  }
  // The same names again, in any case: the old forms are gone.
  EXPECT_NE(host_form_new(c, "f0", 8, 8), 0u) << host_error();
  EXPECT_EQ(host_form_new(c, "F0", 8, 8), 0u);
  EXPECT_EQ(error(), "the client already has a form named f0");
}

// A form holds 32767 controls (the count host_form_ctlcount answers in 16
// bits); the next is refused, by creation and by a form file. Names are
// found in any case among all of them, and a default name takes the first
// free number however many are taken.
TEST_F(HostLimits, ControlsOfAForm) {
  HCLIENT c = client(1);
  HFORM f = host_form_new(c, "F", 64, 64);
  ASSERT_NE(f, 0u) << host_error();
  for (int i = 0; i < 32767; i++)
    ASSERT_NE(host_ctl_create(f, "Calvix", nullptr, 0, 0, 28, 28), 0u) << i << ": " << host_error();
  EXPECT_EQ(host_form_ctlcount(f), 32767);
  EXPECT_EQ(host_ctl_create(f, "Calvix", "Over", 0, 0, 28, 28), 0u);
  EXPECT_EQ(error(), "a form holds at most 32767 controls");
  EXPECT_EQ(host_form_find(f, "CALVIX32767"), host_form_ctl(f, 32766));
  EXPECT_EQ(host_form_find(f, "calvix1"), host_form_ctl(f, 0));
  EXPECT_EQ(host_form_find(f, "Calvix32768"), 0u);

  struct {
    const char *from, *to;  // renamed first, when from is given
    const char *gone;       // then destroyed
    const char *next;       // the name the next unnamed control gets (it stays)
  } cases[] = {
      {nullptr, nullptr, "Calvix500", "Calvix500"},
      {"Calvix7", "Seven", "Calvix600", "Calvix7"},
      {"calvix9", "CALVIX9", "Calvix8000", "Calvix600"},  // renamed in case only: still taken
      {"Calvix20", "Calvix20x", "Seven", "Calvix20"},
      {nullptr, nullptr, "Calvix32767", "Calvix8000"},
  };
  for (const auto &k : cases) {
    if (k.from) {
      ASSERT_TRUE(host_prop_set(host_form_find(f, k.from), "Name", k.to)) << k.from << ": " << host_error();
    }
    HCTL h = host_form_find(f, k.gone);
    ASSERT_NE(h, 0u) << k.gone;
    host_ctl_destroy(h);
    HCTL made = host_ctl_create(f, "Calvix", nullptr, 0, 0, 28, 28);
    ASSERT_NE(made, 0u) << host_error();
    EXPECT_EQ(std::string(host_ctl_name(made)), k.next) << k.gone;
  }
  EXPECT_FALSE(host_prop_set(host_form_find(f, "Calvix20x"), "Name", "calvix100"));
  EXPECT_EQ(error(), "the form already has a control named Calvix100");
}
// Window handles run out at one clear error where the window is made;
// every window made before still paints, as handles are kept back for the
// painting of them.
TEST_F(HostLimits, WindowHandlesRunOut) {
  HCLIENT c = client(0);
  std::vector<HFORM> forms;
  HCTL last = 0;
  std::string why;
  for (int k = 0; why.empty(); k++) {
    forms.push_back(host_form_new(c, ("F" + std::to_string(k)).c_str(), 64, 64));
    ASSERT_NE(forms.back(), 0u) << host_error();
    for (int i = 0; i < 32767; i++) {
      HCTL h = host_ctl_create(forms.back(), "Calvix", nullptr, 0, 0, 28, 28);
      if (!h) {
        why = error();
        break;
      }
      last = h;
    }
  }
  LONG windows = host_count(HOSTCOUNT_WINDOWS);
  EXPECT_GT(windows, 65000);
  EXPECT_EQ(why, "no window for Calvix" + std::to_string(host_form_ctlcount(forms.back()) + 1) +
                     ": out of window handles (" + std::to_string(windows) + " windows are open)");
  EXPECT_EQ(host_form_new(c, "More", 8, 8), 0u);
  EXPECT_EQ(error(), "out of window handles: " + std::to_string(windows) + " windows are open");
  ASSERT_TRUE(host_prop_set(last, "StrInput", "1+2")) << host_error();
  const char *v = host_prop_get(last, "NumValue");
  EXPECT_STREQ(v ? v : host_error(), "3");
  host_pump();
  EXPECT_EQ(host_form_pixel(forms.back(), 1, 1), 0x000000u) << "the frame";
  EXPECT_NE(host_form_pixel(forms.back(), 5, 5), 0xFFFFFFu) << "the picture";
  for (HFORM f : forms) host_form_destroy(f);
}

// With no handle left for a DC a paint draws nothing, the window counts as
// painted, and the control's EndPaint finds nothing to trip on: no warning.
// Once handles are free the next paint draws.
TEST_F(HostLimits, NoHandleForPainting) {
  HCLIENT c = client(0);
  HFORM f = host_form_new(c, "F", 64, 64);
  HCTL h = host_ctl_create(f, "Calvix", "A", 0, 0, 28, 28);
  ASSERT_NE(h, 0u) << host_error();
  host_pump();
  std::vector<HDC> hog;
  for (HDC d; (d = CreateCompatibleDC(0)) != 0;) hog.push_back(d);
  ASSERT_GT(hog.size(), 60000u);
  host_invalidate(host_ctl_hwnd(h), nullptr);
  host_trace_enable(1);
  EXPECT_TRUE(host_prop_set(h, "StrInput", "2*3")) << host_error();
  const char *v = host_prop_get(h, "NumValue");
  EXPECT_STREQ(v ? v : host_error(), "6");
  EXPECT_EQ(host_pump(), 0) << "the window counts as painted";
  std::vector<std::string> t = host::trace();
  host_trace_enable(0);
  EXPECT_NE(std::find(t.begin(), t.end(), "BeginPaint(" + std::to_string(host_ctl_hwnd(h)) + ") = 0, out of handles"),
            t.end());
  for (HDC d : hog) DeleteDC(d);
  host_invalidate(host_ctl_hwnd(h), nullptr);
  EXPECT_EQ(host_pump(), 1);
  EXPECT_EQ(host_form_pixel(f, 0, 0), 0x000000u);
  EXPECT_NE(host_form_pixel(f, 5, 5), 0xFFFFFFu);
}

// Among more windows than a form looks at one by one, every paint still
// shows exactly the stacking: at each pixel the topmost window there, its
// frame or its picture, and the form's white where there is none. Forty
// overlapping controls are moved, removed and added at random (a fixed
// seed), and the whole surface is compared after every step.
TEST_F(HostLimits, ManyWindowsPaintAsStacked) {
  HCLIENT c = client(0);
  HFORM ref = host_form_new(c, "Ref", 40, 40), f = host_form_new(c, "F", 200, 150);
  ASSERT_NE(host_ctl_create(ref, "Calvix", "R", 0, 0, 28, 28), 0u) << host_error();
  host_pump();
  std::mt19937 rnd(15);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
  std::vector<HCTL> made;  // creation order, so bottom first
  int next = 0;
  auto add = [&] {
    made.push_back(host_ctl_create(f, "Calvix", ("C" + std::to_string(next++)).c_str(), pick(-20, 190),
                                   pick(-20, 140), 28, 28));
    ASSERT_NE(made.back(), 0u) << host_error();
  };
  for (int i = 0; i < 40; i++) add();
  for (int step = 0; step < 120; step++) {
    if (step % 10 == 9) {
      size_t k = static_cast<size_t>(pick(0, static_cast<int>(made.size()) - 1));
      host_ctl_destroy(made[k]);
      made.erase(made.begin() + static_cast<ptrdiff_t>(k));
      add();
    } else {
      HCTL h = made[static_cast<size_t>(pick(0, static_cast<int>(made.size()) - 1))];
      ASSERT_TRUE(host_ctl_move(h, pick(-20, 190), pick(-20, 140), 28, 28)) << host_error();
    }
    host_pump();
    std::vector<RECT> top;  // the windows' places, topmost first
    for (auto k = made.rbegin(); k != made.rend(); ++k) {
      top.emplace_back();
      host_window_rect(host_ctl_hwnd(*k), &top.back(), nullptr);
    }
    int wrong = 0;
    for (int y = 0; y < 150; y++)
      for (int x = 0; x < 200; x++) {
        DWORD want = 0xFFFFFF;
        for (const RECT &r : top) {
          if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
          bool frame = x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
          want = frame ? 0x000000 : host_form_pixel(ref, x - r.left, y - r.top);
          break;
        }
        if (host_form_pixel(f, x, y) != want && wrong++ < 3)
          ADD_FAILURE() << "step " << step << ": pixel " << x << ", " << y << " is " << std::hex
                        << host_form_pixel(f, x, y) << ", not " << want;
      }
    ASSERT_EQ(wrong, 0) << "step " << step;
  }
}
