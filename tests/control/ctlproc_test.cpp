// SPDX-License-Identifier: MIT
// The control at work: property messages evaluate the input, every resize
// snaps to the picture, and painting puts the picture at each instance.
#include <cstring>

#include "ctltest.h"

namespace {

class CtlProc : public HostTest {
protected:
  HINSTANCE lib = 0;
  HCLIENT c = 0;
  HFORM form = 0;
  float (*expres)(const char *) = nullptr;

  void SetUp() override {
    c = design(&lib);
    form = host_form_new(c, "Form1", 200, 120);
    ASSERT_NE(form, 0) << host_error();
    expres = reinterpret_cast<float (*)(const char *)>(GetProcAddress16(lib, "EXPRES"));
    ASSERT_NE(expres, nullptr);
  }

  // The messages the control procedure got, and whether each went on to
  // default processing.
  struct seen {
    USHORT msg;
    LONG result;
    bool defproc;
  };
  static std::vector<seen> messages() {
    std::vector<seen> out;
    for (LONG i = 0, n = host_log_count(); i < n; ++i) {
      const hostmsg *m = host_log_at(i);
      if (m->kind == HOSTMSG_CTLPROC) {
        out.push_back({m->msg, m->result, false});
      } else if (m->kind == HOSTMSG_DEFPROC) {
        for (auto it = out.rbegin(); it != out.rend(); ++it)
          if (it->msg == m->msg) {
            it->defproc = true;
            break;
          }
      }
    }
    return out;
  }
  static int count(const std::vector<std::string> &trace, const char *call) {
    int n = 0;
    for (const std::string &t : trace) n += t.rfind(call, 0) == 0;
    return n;
  }
};

TEST_F(CtlProc, OutputsFollowTheInput) {
  struct {
    const char *text;
    const char *value, *valid, *length;
  } cases[] = {
      {"1+2", "3", "True", "3"},
      {"x = 2*pi, x/2", "3.1415927", "True", "13"},
      {"7/2", "3", "True", "3"},
      {"(1", "0", "False", "2"},            // not valid: 0, false, its length
      {"1 +* 2", "0", "False", "6"},
      {"", "0", "False", "0"},
      {"sqrt(2.25)", "1.5", "True", "10"},
  };
  HCTL h = add(form, "c1");
  for (auto &k : cases) {
    set(h, "StrInput", k.text);
    EXPECT_EQ(get(h, "NumValue"), k.value) << k.text;
    EXPECT_EQ(get(h, "IsNumExpr"), k.valid) << k.text;
    EXPECT_EQ(get(h, "StrLength"), k.length) << k.text;
    EXPECT_EQ(get(h, "StrInput"), k.text);
  }
}

// A fresh instance holds no string: it evaluates the empty text.
TEST_F(CtlProc, NoStringIsTheEmptyText) {
  HCTL h = add(form, "c1");
  EXPECT_EQ(get(h, "NumValue"), "0");
  EXPECT_EQ(get(h, "IsNumExpr"), "False");
  EXPECT_EQ(get(h, "StrLength"), "0");
}

// Each output read evaluates twice, each set message four times: a text
// that counts shows it.
TEST_F(CtlProc, EvaluationsPerMessage) {
  HCTL h = add(form, "c1");
  set(h, "StrInput", "k = k + 1");
  EXPECT_EQ(expres("k"), 4.0f) << "four evaluations for the set message";
  EXPECT_EQ(get(h, "NumValue"), "5") << "from the first evaluation of the read";
  EXPECT_EQ(expres("k"), 6.0f);
  EXPECT_EQ(get(h, "IsNumExpr"), "True");
  EXPECT_EQ(get(h, "StrLength"), "9");
  EXPECT_EQ(expres("k"), 10.0f);
  // The set message's record keeps its third and fourth evaluations.
  set(h, "StrInput", "k = k + 1");
  EXPECT_EQ(expres("k"), 14.0f);
}

// The validity comes from the second evaluation of a pair, which sees what
// the first wrote: here a value, then a division by zero.
TEST_F(CtlProc, TheValidityIsTheSecondEvaluations) {
  HCTL h = add(form, "c1");
  set(h, "StrInput", "t = 1 - t, 2 / t");
  EXPECT_EQ(get(h, "NumValue"), "2");
  EXPECT_EQ(get(h, "IsNumExpr"), "False");
  EXPECT_EQ(expres("t"), 0.0f);
  set(h, "StrInput", "rnd(32767)");  // draws 1 to 4; each read draws two more
  EXPECT_EQ(get(h, "NumValue"), "19169");
  EXPECT_EQ(expres("rnd(32767)"), 11478.0f) << "the seventh draw";
}

// Reading the input sends no message: nothing is evaluated or painted.
TEST_F(CtlProc, ReadingTheInputDoesNothing) {
  HCTL h = add(form, "c1");
  set(h, "StrInput", "q = q + 1");
  host_pump();
  float before = expres("q");
  host_log_enable(1);
  host_trace_enable(1);
  EXPECT_EQ(get(h, "StrInput"), "q = q + 1");
  EXPECT_EQ(host_log_count(), 0);
  EXPECT_EQ(host_trace_count(), 0);
  EXPECT_EQ(expres("q"), before);
}

// Setting an output stores it without a message; the next read of any
// output computes all three afresh.
TEST_F(CtlProc, SettingAnOutputIsOverwrittenByTheNextRead) {
  HCTL h = add(form, "c1");
  set(h, "StrInput", "6*7");
  host_log_enable(1);
  set(h, "NumValue", "99");
  set(h, "StrLength", "1000");
  EXPECT_EQ(host_log_count(), 0);
  EXPECT_EQ(get(h, "NumValue"), "42");
  EXPECT_EQ(get(h, "StrLength"), "3");
}

// The set message runs the same steps whichever property it names, and the
// get message likewise: wp is not looked at.
TEST_F(CtlProc, PropertyMessagesIgnoreTheirIndex) {
  HCTL h = add(form, "c1");
  set(h, "StrInput", "m = m + 1");
  float k0 = expres("m");
  for (USHORT wp : {0, 4, 5, 200}) host_ctl_send(h, VBM_GETPROPERTY, wp, 0);
  EXPECT_EQ(expres("m"), k0 + 8);
  host_ctl_send(h, VBM_SETPROPERTY, 7, 12345);
  EXPECT_EQ(expres("m"), k0 + 12);
}

TEST_F(CtlProc, DesignResizeSnapsBackMovingIsFree) {
  HCTL h = add(form, "c1", 10, 10, 80, 60);
  EXPECT_EQ(width(h), 28);
  EXPECT_EQ(height(h), 28);
  struct {
    INT x, y, cx, cy;
  } moves[] = {{10, 10, 100, 50}, {40, 30, 28, 28}, {0, 0, 1, 1}, {150, 90, 0, 0}, {-5, 70, 300, 300}};
  for (auto &m : moves) {
    ASSERT_TRUE(host_ctl_move(h, m.x, m.y, m.cx, m.cy));
    RECT r = rect(h);
    EXPECT_EQ(r.left, m.x);
    EXPECT_EQ(r.top, m.y);
    EXPECT_EQ(r.right - r.left, 28);
    EXPECT_EQ(r.bottom - r.top, 28);
  }
}

// Every WM_SIZE sizes the window, also one that asks for the size it has.
TEST_F(CtlProc, EveryWmSizeResizes) {
  HCTL h = add(form, "c1");
  host_trace_enable(1);
  host_ctl_send(h, WM_SIZE, 0, 0);
  EXPECT_EQ(count(host::trace(), "SetWindowPos("), 1);
  EXPECT_EQ(width(h), 28);
}

class RunTimeAlone : public HostTest {};

TEST_F(RunTimeAlone, InstancesAreInvisible) {
  HCLIENT r = runtime();
  HFORM f = host_form_new(r, "Form1", 100, 80);
  HCTL h = add(f, "c1", 10, 10, 50, 40);
  EXPECT_EQ(width(h), 0);
  EXPECT_EQ(height(h), 0);
  ASSERT_TRUE(host_ctl_move(h, 20, 20, 60, 60));
  EXPECT_EQ(width(h), 0);
  set(h, "StrInput", "2+2");
  EXPECT_EQ(get(h, "NumValue"), "4") << "it still computes";
  host_pump();
  for (INT y = 0; y < 80; ++y)
    for (INT x = 0; x < 100; ++x) ASSERT_EQ(host_form_pixel(f, x, y), 0xFFFFFFu) << x << "," << y;
}

// VBM_CREATED: answered with 0 and kept from default processing in run
// mode only.
TEST_F(CtlProc, CreatedInRunModeSkipsDefaultProcessing) {
  struct {
    USHORT mode;
    bool defproc;
  } modes[] = {{MODE_DESIGN, true}, {MODE_RUN, false}, {MODE_BREAK, true}};
  int n = 0;
  for (auto &m : modes) {
    ASSERT_TRUE(host_client_setmode(c, m.mode)) << host_error();
    host_log_clear();
    host_log_enable(1);
    add(form, ("c" + std::to_string(++n)).c_str());
    host_log_enable(0);
    bool found = false;
    for (const seen &s : messages())
      if (s.msg == VBM_CREATED) {
        found = true;
        EXPECT_EQ(s.defproc, m.defproc) << "mode " << m.mode;
        if (!m.defproc) {
          EXPECT_EQ(s.result, 0);
        }
      }
    EXPECT_TRUE(found) << "mode " << m.mode;
  }
  // A run-time program is always in run mode.
  HCLIENT r = runtime();
  HFORM f = host_form_new(r, "Form1", 100, 80);
  host_log_clear();
  host_log_enable(1);
  add(f, "r1");
  host_log_enable(0);
  for (const seen &s : messages())
    if (s.msg == VBM_CREATED) {
      EXPECT_FALSE(s.defproc);
    }
}

// The screen: the picture at each instance's place, copied to the client
// area inside the border, clipped at its right and bottom edges.
class Screen : public CtlProc {
protected:
  dib face;
  void SetUp() override {
    CtlProc::SetUp();
    DWORD size = 0;
    const BYTE *data = host_module_resource(lib, RT_BITMAP, 8000, &size);
    ASSERT_NE(data, nullptr);
    std::string why;
    ASSERT_TRUE(readdib(data, size, face, why)) << why;
  }
  // The picture's pixels inside the window's client area, and nothing of it
  // beyond.
  void showsface(HFORM f, HCTL h) {
    RECT w{}, client{};
    ASSERT_TRUE(host_window_rect(host_ctl_hwnd(h), &w, &client));
    int bx = 1, by = 1;  // the border's width
    EXPECT_EQ(client.right - client.left, 28 - 2 * bx);
    EXPECT_EQ(client.bottom - client.top, 28 - 2 * by);
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x)
        ASSERT_EQ(host_form_pixel(f, w.left + bx + x, w.top + by + y), stdpalette[face.at(x, y)])
            << host_ctl_name(h) << " at " << x << "," << y;
  }
};

TEST_F(Screen, PictureAtEachInstance) {
  HCTL a = add(form, "a", 10, 10);
  HCTL b = add(form, "b", 60, 30);
  HCTL d = add(form, "d", 171, 91);  // at the form's corner: 1 pixel to spare
  host_pump();
  showsface(form, a);
  showsface(form, b);
  showsface(form, d);
  // Around the instances the form stays white.
  for (auto [x, y] : {std::pair{9, 9}, {38, 10}, {10, 38}, {59, 30}, {88, 58}, {100, 100}})
    EXPECT_EQ(host_form_pixel(form, x, y), 0xFFFFFFu) << x << "," << y;
}

// A property message paints what is invalid and leaves the window painted.
TEST_F(Screen, PropertyReadPaintsWhatIsInvalid) {
  HCTL a = add(form, "a", 10, 10);
  EXPECT_FALSE(host::invalid(host_ctl_hwnd(a)).empty()) << "a new window is invalid";
  set(a, "StrInput", "1");
  EXPECT_TRUE(host::invalid(host_ctl_hwnd(a)).empty());
  EXPECT_EQ(host_pump(), 0);
  showsface(form, a);
}

TEST_F(Screen, RunTimeBesideDesignShowsThePicture) {
  HCLIENT r = runtime();
  HFORM f = host_form_new(r, "Form1", 100, 80);
  HCTL h = add(f, "r1", 20, 20, 60, 60);
  EXPECT_EQ(width(h), 28);
  host_pump();
  showsface(f, h);
}

TEST_F(Screen, PaintingWithoutAMemoryDcDrawsNothingAndEndsThePaint) {
  host_fault(HOSTFAULT_CREATEDC, 1);
  HCTL a = add(form, "a", 10, 10);
  host_pump();
  EXPECT_TRUE(host::invalid(host_ctl_hwnd(a)).empty()) << "the paint was ended";
  EXPECT_EQ(host_count(HOSTCOUNT_DCS), 0);
  host_fault(HOSTFAULT_CREATEDC, 0);
  // The name's pixels are not there: nothing was copied.
  int blue = 0;
  for (int y = 11; y < 37; ++y)
    for (int x = 11; x < 37; ++x) blue += host_form_pixel(form, x, y) == 0x0000FFu;
  EXPECT_EQ(blue, 0);
  host_invalidate(host_ctl_hwnd(a), nullptr);
  host_pump();
  showsface(form, a);
}

// Each paint makes and deletes one memory DC; nothing builds up.
TEST_F(Screen, PaintLeavesNothingBehind) {
  HCTL a = add(form, "a", 10, 10);
  host_pump();
  LONG dcs = host_count(HOSTCOUNT_DCS), bitmaps = host_count(HOSTCOUNT_BITMAPS);
  host_trace_enable(1);
  for (int i = 0; i < 50; ++i) {
    host_invalidate(host_ctl_hwnd(a), nullptr);
    host_pump();
    get(a, "NumValue");
  }
  std::vector<std::string> t = host::trace();
  EXPECT_EQ(count(t, "CreateCompatibleDC("), count(t, "DeleteDC("));
  EXPECT_EQ(count(t, "BeginPaint("), count(t, "EndPaint("));
  EXPECT_EQ(host_count(HOSTCOUNT_DCS), dcs);
  EXPECT_EQ(host_count(HOSTCOUNT_BITMAPS), bitmaps);
}

// One engine for every instance, every client and the exports.
TEST_F(CtlProc, VariablesAreShared) {
  HCTL a = add(form, "a");
  HCTL b = add(form, "b", 50, 10);
  set(a, "StrInput", "w = 7");
  EXPECT_EQ(get(a, "NumValue"), "7");
  set(b, "StrInput", "w*2");
  EXPECT_EQ(get(b, "NumValue"), "14");
  HCLIENT r = runtime();
  HFORM f = host_form_new(r, "Form1", 100, 80);
  HCTL h = add(f, "r1");
  set(h, "StrInput", "w + 1");
  EXPECT_EQ(get(h, "NumValue"), "8");
  EXPECT_EQ(expres("w"), 7.0f);
  EXPECT_EQ(expres("w = 10"), 10.0f);
  EXPECT_EQ(get(b, "NumValue"), "20");
}

}  // namespace
