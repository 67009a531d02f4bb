// SPDX-License-Identifier: MIT
// Counts of allocations (exact, never timings): evaluating allocates
// nothing, whether the text is valid or fails, and neither does a property
// message, the stand-in host's painting included, once the host has made
// its device contexts' records. The engine is reached as a host reaches it:
// libcalvix.so loaded by the stand-in loader, its three exports looked up
// by name. Every TEST starts from the variable table as it is at load
// (the fixture resets it).
#include <gtest/gtest.h>

#include <string>

#include "countalloc.h"
#include "host.h"

typedef float (*expresfn)(const char *);
typedef short (*chkexprfn)(const char *);
typedef unsigned short (*strlenfn)(const char *);
typedef int (*resetfn)(void *);

struct exports {
  HINSTANCE mod = 0;
  expresfn expres = nullptr;
  chkexprfn chkexpr = nullptr;
  strlenfn strlen = nullptr;
  resetfn reset = nullptr;  // calvix_reset
};

// Loaded once for the process and never freed, so the library stays put
// whatever the clients of a test load and unload.
static const exports &calvix() {
  static const exports e = [] {
    exports x;
    HINSTANCE h = LoadLibrary16(CALVIX_LIBRARY);
    if (!h) return x;
    x.mod = h;
    x.expres = reinterpret_cast<expresfn>(GetProcAddress16(h, "EXPRES"));
    x.chkexpr = reinterpret_cast<chkexprfn>(GetProcAddress16(h, "CHKEXPR"));
    x.strlen = reinterpret_cast<strlenfn>(GetProcAddress16(h, "MATSTRLEN"));
    x.reset = reinterpret_cast<resetfn>(GetProcAddress16(h, "calvix_reset"));
    return x;
  }();
  return e;
}

// What a property message asks of the engine for one text: the three
// calls, in the control's order. Returns the allocations they made.
static long evalallocs(const char *text, bool *valid = nullptr) {
  const exports &e = calvix();
  long before = alloccount();
  e.expres(text);
  short ok = e.chkexpr(text);
  e.strlen(text);
  long n = alloccount() - before;
  if (valid) *valid = ok != 0;
  return n;
}

// Every test starts from the process-wide engine as it is at load.
class Alloc : public ::testing::Test {
 protected:
  void SetUp() override {
    const exports &e = calvix();
    ASSERT_TRUE(e.expres && e.chkexpr && e.strlen && e.reset) << host_error();
    e.reset(nullptr);
  }
};

static std::string chain(int terms) {
  std::string s;
  for (int i = 0; i < terms; i++) s += "1.25*2+";
  return s + "1";
}

TEST_F(Alloc, TextsWhoseNamesExist) {
  // The six variables the texts below use, created first: with the four
  // constants that fills the table.
  ASSERT_TRUE(calvix().chkexpr("x = 2, y = 3.5, ab = 1, AB = 2, x1 = 4, abc = 5"));
  const std::string f5 = chain(50), longest = chain(2000);
  const char *const texts[] = {
      "1+2",
      "(1+2)*(3+4)-5/6",
      "2*3.14159*sin(0.5)+sqrt(16)/4",
      "((((1.5+2.5)*3.5)-4.5)/5.5)^2+exp(0.1)-cos(0.2)*tan(0.3)",
      f5.c_str(),
      "-(-(-(-(-(-3)))))*2^10",
      longest.c_str(),
      "x*y + pi - e + PI*Pi",
      "x = x + 1, y = y/2, x^y",
      "int(y) + fix(-y) + double(x) + abs(-x) + sqrt3(27) + ctg(1)",
      "asin(0.5) + acos(0.5) + atg(1) + atn(1) + ln(e) + lg(100) + log10(1000)",
      "rnd(10) + rand(1)",
      "1e308*10, 1e-320, 123456789012345678901234567890, 4.9e-324",
      "len(abc) + ucase(ab) + lcase(AB) + cat(x, 1) + rtrim(abc, 2) + ltrim(abc, 3) + string(x, 1)",
      "len(cat(ab, x1)) + ucase(lcase(AB))",
      "\t 1 +\n 2 ",
      "",
  };
  for (const char *t : texts) {
    bool valid = false;
    EXPECT_EQ(evalallocs(t, &valid), 0) << t;
    EXPECT_TRUE(valid || !*t) << t;
  }
}

// New names go into the engine's own fixed name heap, not the process's.
TEST_F(Alloc, NewNames) {
  const std::string longest(127, 'n');
  const char *const texts[] = {"a = 1", "bb + 1", "ucase(cc)", "cat(dd, 2)", longest.c_str()};
  for (const char *t : texts) EXPECT_EQ(evalallocs(t), 0) << t;
}

// Every kind of failure, each abandoned by the engine's one non-local exit,
// including those the first calls of a process make.
TEST_F(Alloc, FailedEvaluations) {
  const std::string longname(128, 'q'), longnum(128, '1');
  const char *const texts[] = {
      "(1+2",            // 2 right parenthesis expected
      "1+*2",            // 5 syntax error
      "x(1)",            // 1 unknown function name
      "sin 1",           // 3 left parenthesis after func name expected
      "sin(1",           // 4 right parenthesis after func name expected
      "1/0",             // 6 int division by zero
      "1.0/0",           // 7 division by zero
      "1%0",             // 8 int modulo by zero
      "1.5%0",           // 9 modulo by zero
      "0^2",             // 10 power of non positive int number
      "-1.5^2",          // 11 power of non positive number
      "1 2",             // 12 end of input expected
      longname.c_str(),  // 15 buffer overflow
      longnum.c_str(),   // 15
      "cat(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, b)",  // 15, the saved first argument
      "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
      "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
      "1",               // 15 nesting
      "",                // 5
      "1\r\n",           // 12
  };
  for (const char *t : texts) {
    bool valid = true;
    EXPECT_EQ(evalallocs(t, &valid), 0) << t;
    EXPECT_FALSE(valid) << t;
  }
}

// Error 13 needs a full table: six names of its own, then a seventh.
TEST_F(Alloc, FullVariableTable) {
  ASSERT_TRUE(calvix().chkexpr("a1 = 1, a2 = 2, a3 = 3, a4 = 4, a5 = 5, a6 = 6"));
  bool valid = true;
  EXPECT_EQ(evalallocs("a7 = 7", &valid), 0);
  EXPECT_FALSE(valid);
}

// One instance of the control in a client of the stand-in host, its input
// set to text; the client ends with the test.
class Message : public Alloc {
 protected:
  HCLIENT client = 0;
  HCTL ctl = 0;
  void open(bool fRuntime, const char *text) {
    client = host_client_new(fRuntime);
    ASSERT_NE(client, 0u) << host_error();
    ASSERT_NE(host_client_loadctl(client, CALVIX_LIBRARY), 0) << host_error();
    HFORM form = host_form_new(client, "Form1", 200, 100);
    ASSERT_NE(form, 0u) << host_error();
    ctl = host_ctl_create(form, "Calvix", "Calvix1", 10, 10, 28, 28);
    ASSERT_NE(ctl, 0u) << host_error();
    ASSERT_TRUE(host_prop_set(ctl, "StrInput", text)) << host_error();
    host_pump();
  }
  void TearDown() override {
    if (client) host_client_end(client);
  }
  long sendallocs(USHORT msg, USHORT wp) {
    long before = alloccount();
    host_ctl_send(ctl, msg, wp, 0);
    return alloccount() - before;
  }
  void warm();
};

enum { IDX_STRINPUT = 4, IDX_NUMVALUE = 5 };  // places in the model's property list
enum { IDBMP_CALVIX = 8000 };                  // the control's picture

// The first messages make what the host keeps for good (the records of the
// paint and memory DCs); from then on a message allocates nothing at all.
static const USHORT messages[][2] = {
    {WM_PAINT, 0}, {VBM_GETPROPERTY, IDX_NUMVALUE}, {VBM_SETPROPERTY, IDX_STRINPUT}};

void Message::warm() {
  for (auto [msg, wp] : messages) {
    host_invalidate(host_ctl_hwnd(ctl), nullptr);
    host_ctl_send(ctl, msg, wp, 0);
  }
}

// A compiled program's instance loads no picture, so its window is 0 x 0
// and its painting clips to nothing.
TEST_F(Message, CompiledProgramGetAndSet) {
  open(true, "2*3.14159*sin(0.5)+sqrt(16)/4");
  warm();
  for (int round = 0; round < 3; round++)
    for (auto [msg, wp] : messages) EXPECT_EQ(sendallocs(msg, wp), 0) << "message " << msg;
}

// In the design environment every message paints the picture where the
// window is invalid: once valid, nothing (the region arithmetic still runs),
// and invalidated before each message, the whole picture.
TEST_F(Message, DesignEnvironmentGetAndSet) {
  open(false, "x = 3, 2*3.14159*sin(x)+sqrt(16)/4");
  HWND hwnd = host_ctl_hwnd(ctl);
  warm();
  for (bool repaint : {false, true})
    for (int round = 0; round < 3; round++)
      for (auto [msg, wp] : messages) {
        if (repaint) host_invalidate(hwnd, nullptr);
        EXPECT_EQ(sendallocs(msg, wp), 0) << "message " << msg << (repaint ? ", window invalid" : "");
        EXPECT_EQ(host_invalid(hwnd, nullptr, 0), 0) << "the message painted the window";
      }
}

// A failing text takes the same way out of every evaluation of the message.
TEST_F(Message, FailingText) {
  for (bool fRuntime : {true, false}) {
    open(fRuntime, "(1+2");
    warm();
    for (auto [msg, wp] : messages)
      EXPECT_EQ(sendallocs(msg, wp), 0) << "message " << msg << (fRuntime ? ", compiled" : ", design");
    host_client_end(client);
    client = 0;
  }
}

// Beyond the boxes a region keeps inside itself the rest go to the heap,
// and painting there works all the same: 40 separate pixels invalid, each
// its own box, all painted by one WM_PAINT.
TEST_F(Message, InvalidRegionOfManyBoxes) {
  open(false, "1");
  HWND hwnd = host_ctl_hwnd(ctl);
  constexpr int n = 40;
  RECT want[n], got[n + 1];
  for (int i = 0; i < n; i++) {
    INT x = static_cast<INT>(2 * (i % 8)), y = static_cast<INT>(2 * (i / 8));
    want[i] = RECT{x, y, static_cast<INT>(x + 1), static_cast<INT>(y + 1)};
    host_invalidate(hwnd, &want[i]);
  }
  ASSERT_EQ(host_invalid(hwnd, got, n + 1), n);
  for (int i = 0; i < n; i++)
    EXPECT_TRUE(got[i].left == want[i].left && got[i].top == want[i].top && got[i].right == want[i].right &&
                got[i].bottom == want[i].bottom)
        << "box " << i;
  host_ctl_send(ctl, WM_PAINT, 0, 0);
  EXPECT_EQ(host_invalid(hwnd, nullptr, 0), 0);
}

// DC records are pooled: more DCs alive at once than ever before make new
// records, as many again only reuse them, whatever order they go in, and a
// reused record keeps nothing of its last DC.
TEST_F(Message, DeviceContextRecords) {
  open(false, "1");
  HBITMAP pic = LoadBitmap(calvix().mod, MAKEINTRESOURCE(IDBMP_CALVIX));
  ASSERT_NE(pic, 0u) << host_error();
  const LONG base = host_count(HOSTCOUNT_DCS);
  constexpr int n = 40;
  HDC dcs[n];
  for (int round = 0; round < 3; round++) {
    long before = alloccount();
    for (HDC &d : dcs) ASSERT_NE(d = CreateCompatibleDC(0), 0u);
    EXPECT_EQ(host_count(HOSTCOUNT_DCS), base + n);
    ASSERT_NE(SelectObject(dcs[n - 1], pic), 0u);
    for (int i = 0; i < n; i += 2) EXPECT_TRUE(DeleteDC(dcs[i]));
    for (int i = 1; i < n; i += 2) EXPECT_TRUE(DeleteDC(dcs[i]));
    EXPECT_EQ(host_count(HOSTCOUNT_DCS), base);
    long made = alloccount() - before;
    if (round > 0) {
      EXPECT_EQ(made, 0) << "round " << round;
    }
  }
  // The record freed last is the next handed out: a paint DC's, here, for
  // a memory DC, which must take a bitmap as any memory DC does.
  HWND hwnd = host_ctl_hwnd(ctl);
  PAINTSTRUCT ps;
  ASSERT_NE(BeginPaint(hwnd, &ps), 0u);
  EndPaint(hwnd, &ps);
  HDC d = CreateCompatibleDC(0);
  ASSERT_NE(d, 0u);
  HGDIOBJ old = SelectObject(d, pic);
  EXPECT_NE(old, 0u) << "a memory DC, not the paint DC whose record it took";
  EXPECT_NE(old, pic) << "a new DC starts with the stock bitmap";
  SelectObject(d, old);
  EXPECT_TRUE(DeleteDC(d));
  EXPECT_FALSE(DeleteDC(dcs[0])) << "a deleted DC's handle names nothing";
  host_warn_clear();
  EXPECT_TRUE(DeleteObject(pic)) << "no DC holds the picture";
}
