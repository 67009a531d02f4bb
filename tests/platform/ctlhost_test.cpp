// SPDX-License-Identifier: MIT
// The host: instance creation, property transfer by the records' flags,
// the standard properties, host strings, modes, default processing.
#include <cstring>

#include "fixture.h"

namespace {

using host_ = gauge;

TEST_F(host_, creating_an_instance) {
  host_log_enable(1);
  HCTL h = make(10, 10, 30, 20);
  using v = std::vector<std::pair<USHORT, int>>;
  // All five messages are at depth 0, so none was sent while the control was still handling
  // another.
  EXPECT_EQ(delivered(), (v{{WM_CREATE, 0}, {WM_SIZE, 0}, {WM_MOVE, 0}, {VBM_CREATED, 0}, {VBM_INITIALIZE, 0}}));
  GAUGE zero{};
  // The comparison comes after the creation messages, so it also holds the control to writing
  // nothing into its record while it answers them.
  EXPECT_EQ(memcmp(rec(h), &zero, sizeof zero), 0) << "the record starts zeroed";
  EXPECT_STREQ(host_ctl_name(h), "Gauge1");
  EXPECT_STREQ(host_ctl_name(make()), "Gauge2");
  // Gauge1 already exists, and names are compared without regard to case. This refusal and the
  // three below each leave the form as it was, which is why it still counts two controls.
  EXPECT_EQ(host_ctl_create(form, "Gauge", "gauge1", 0, 0, 5, 5), 0u) << "names are unique, whatever the case";
  EXPECT_EQ(host_ctl_create(form, "Dial", nullptr, 0, 0, 5, 5), 0u);
  EXPECT_NE(std::string(host_error()).find("Dial"), std::string::npos);
  EXPECT_EQ(host_ctl_create(form, "Gauge", "9lives", 0, 0, 5, 5), 0u);
  EXPECT_EQ(host_ctl_create(9999, "Gauge", nullptr, 0, 0, 5, 5), 0u);
  EXPECT_EQ(host_form_ctlcount(form), 2);
  EXPECT_EQ(host_form_find(form, "GAUGE2"), host_form_ctl(form, 1));
  EXPECT_EQ(host_ctl_form(h), form);
  EXPECT_EQ(host_ctl_model(h)->cbCtlExtra, sizeof(GAUGE));
  EXPECT_EQ(host_count(HOSTCOUNT_CONTROLS), 2);
  EXPECT_EQ(host_count(HOSTCOUNT_WINDOWS), 3) << "two controls and the form";
}

TEST_F(host_, a_refused_creation_leaves_nothing) {
  // The flag sits in the state that the test library shares with the tests; it makes the control
  // itself turn the creation down, after the host has accepted the class and the name.
  ts->refusecreate = 1;
  EXPECT_EQ(host_ctl_create(form, "Gauge", nullptr, 0, 0, 5, 5), 0u);
  EXPECT_EQ(host_count(HOSTCOUNT_CONTROLS), 0);
  // The one window left is the form's own.
  EXPECT_EQ(host_count(HOSTCOUNT_WINDOWS), 1);
}

TEST_F(host_, a_control_found_just_before_it_goes_is_not_found_after) {
  // Each way a control's record is freed, right after the host found it.
  struct way {
    const char *what;
    // Lambdas without captures convert to plain function pointers, so the fixture and the handle
    // are passed in as arguments.
    void (*go)(gauge &, HCTL);
  } ways[] = {
      {"destroyed", [](gauge &, HCTL h) { host_ctl_destroy(h); }},
      {"its form destroyed", [](gauge &g, HCTL) { host_form_destroy(g.form); }},
      {"its library unloaded", [](gauge &g, HCTL) { host_client_unloadctl(g.design, g.mod); }},
  };
  // The library goes last: nothing after it makes a control.
  int n = 0;
  for (const way &w : ways) {
    SCOPED_TRACE(w.what);
    // The member form is replaced because make() builds on it. The first round destroys only its
    // control and leaves its form alive, so the rounds use the names Way1, Way2 and Way3.
    form = host_form_new(design, ("Way" + std::to_string(++n)).c_str(), 120, 80);
    ASSERT_NE(form, 0u) << host_error();
    HCTL h = make();
    // These two lookups are the point of the test: the host has just found this control, so
    // anything it remembers about the find must be dropped when the record is freed.
    ASSERT_NE(host_ctl_hwnd(h), 0);
    ASSERT_NE(rec(h), nullptr);
    w.go(*this, h);
    // A handle whose control is gone answers 0 or null through each lookup, never with data of the
    // freed record.
    EXPECT_EQ(host_ctl_hwnd(h), 0);
    EXPECT_EQ(host_ctl_name(h), nullptr);
    EXPECT_EQ(host_prop_get(h, "Text"), nullptr);
  }
}

TEST_F(host_, set_data_and_set_message_store_the_new_text_first) {
  HCTL h = make();
  host_log_enable(1);
  ASSERT_TRUE(host_prop_set(h, "Text", "1+2")) << host_error();
  EXPECT_STREQ(ts->textatset, "1+2") << "the record holds the new text when the message arrives";
  ASSERT_EQ(count(VBM_SETPROPERTY), 1);
  // Logging began after make(), so entry 0 is the set message and not one from the creation.
  const hostmsg *m = host_log_at(0);
  // Places count from 0 and include the standard entries: Name 0, Tag 1, Left 2, Top 3, Text 4.
  EXPECT_EQ(m->wp, 4) << "wp is the property's place in the list";
  EXPECT_EQ(static_cast<HSZ>(m->lp), rec(h)->hszText);
  EXPECT_STREQ(VBDerefHsz(rec(h)->hszText), "1+2");
  host_log_clear();
  EXPECT_EQ(get(h, "text"), "1+2");
  EXPECT_EQ(host_log_count(), 0) << "reading a plain data property sends nothing";
  // Replacing the text frees the old string; destroying frees the last.
  LONG strings = host_count(HOSTCOUNT_STRINGS);
  // The count stays the same because the empty text is a string object too: one is freed and one
  // is made.
  host_prop_set(h, "Text", "");
  EXPECT_EQ(host_count(HOSTCOUNT_STRINGS), strings);
  EXPECT_EQ(get(h, "Text"), "");
  host_ctl_destroy(h);
  EXPECT_EQ(host_count(HOSTCOUNT_STRINGS), 0);
}

// The steps run in order on one control and build on each other: Limit still reads 42 after 500 is
// refused because an earlier step stored 42. Moving, adding or removing a step can change what
// later ones expect, above all the count of set messages behind Count.
TEST_F(host_, every_flag_path) {
  HCTL h = make();
  struct step {
    const char *prop, *set;      // set: 0 to only read
    bool ok;                     // the set (or read) succeeds
    const char *read;            // what reads back afterwards; 0: reading fails
    // A value that can't be converted, such as 70000 for Limit, fails before the control is told,
    // so it expects 0; a value the control itself refuses, such as 500, expects 1.
    USHORT msgs;                 // VBM_SETPROPERTY messages the set sends
    const char *why;
  } steps[] = {
      {"Value", "1.25", true, "1.25", 0, "set data: stored without a message"},
      {"Value", "0.1", true, "0.1", 0, "a real reads back in its shortest form"},
      {"Flag", "True", true, "True", 0, "True is stored as -1"},
      {"Flag", "false", true, "False", 0, "keywords ignore case"},
      {"Flag", "5", true, "5", 0, "a number other than -1 and 0 survives as itself"},
      {"Limit", "42", true, "42", 1, "set message only: the control stores the value"},
      {"Limit", "500", false, "42", 1, "refused by the control: the old value stays"},
      {"Scale", "2.5", true, "2.5", 1, ""},
      {"Scale", "-1", false, "2.5", 1, "refused after the data was stored: put back"},
      {"Count", "3", false, "4", 0, "neither set flag: read-only; reading asks the control (four set messages so far)"},
      {"Secret", "abc", true, nullptr, 0, "set data without get data: write-only"},
      {"Label", "hello", true, nullptr, 1, "set message only, a text: handed over for the message"},
      {"Limit", "70000", false, "42", 0, "out of range for a short"},
      {"Limit", "4x", false, "42", 0, "not a number"},
      {"Flag", "yes", false, "5", 0, ""},
      {"Scale", "1e60", false, "2.5", 0, "beyond a single-precision real"},
      {"Nonesuch", "1", false, nullptr, 0, "no such property"},
  };
  for (const step &s : steps) {
    host_log_enable(1);
    // Clearing for each step makes the count below cover this one set alone.
    host_log_clear();
    EXPECT_EQ(host_prop_set(h, s.prop, s.set) != 0, s.ok) << s.prop << " = " << s.set << ": " << s.why << " / "
                                                           << host_error();
    EXPECT_EQ(count(VBM_SETPROPERTY), s.msgs) << s.prop << " = " << s.set;
    // The read happens whether or not the set succeeded, so a refused value also shows that the
    // old one survived.
    const char *r = host_prop_get(h, s.prop);
    if (s.read)
      EXPECT_STREQ(r ? r : host_error(), s.read) << s.prop << " = " << s.set << ": " << s.why;
    else
      EXPECT_EQ(r, nullptr) << s.prop << ": " << s.why;
  }
  EXPECT_STREQ(ts->label, "hello");
  // Secret can't be read through the host, so its stored text is checked in the record itself.
  EXPECT_STREQ(VBDerefHsz(rec(h)->hszSecret), "abc");
  EXPECT_EQ(rec(h)->bFlag, 5);
}

TEST_F(host_, get_message_comes_before_the_read) {
  HCTL h = make();
  host_prop_set(h, "Text", "a");
  host_prop_set(h, "Text", "b");
  host_log_enable(1);
  // Count follows the number of set messages the control received, and each of the two texts above
  // sent one.
  EXPECT_EQ(get(h, "Count"), "2") << "the control updated the field in answer to the message";
  ASSERT_EQ(count(VBM_GETPROPERTY), 1);
  // Count comes after Text 4, Value 5 and Flag 6 in the list.
  EXPECT_EQ(host_log_at(0)->wp, 7);
  // The control also hands the message on to default processing, which the log records as an entry
  // of its own kind.
  EXPECT_EQ(count(VBM_GETPROPERTY, HOSTMSG_DEFPROC), 1);
  host_log_clear();
  get(h, "Value");
  // Value asks the control at each read as Count does, while Flag, read just after, is taken
  // straight from the record.
  EXPECT_EQ(count(VBM_GETPROPERTY), 1);
  host_log_clear();
  get(h, "Flag");
  EXPECT_EQ(host_log_count(), 0);
}

TEST_F(host_, standard_properties) {
  HCTL a = make(10, 10), b = make(40, 10);
  EXPECT_EQ(get(a, "Name"), "Gauge1");
  EXPECT_TRUE(host_prop_set(a, "Name", "Speed"));
  // The lookup must follow the rename at once, and in any case of letters.
  EXPECT_EQ(host_form_find(form, "speed"), a);
  EXPECT_FALSE(host_prop_set(b, "Name", "SPEED")) << "taken";
  EXPECT_FALSE(host_prop_set(b, "Name", "two words"));
  EXPECT_EQ(get(b, "Name"), "Gauge2");
  EXPECT_EQ(get(a, "Tag"), "");
  EXPECT_TRUE(host_prop_set(a, "Tag", "any \"text\" at all"));
  EXPECT_EQ(get(a, "Tag"), "any \"text\" at all");
  host_log_enable(1);
  EXPECT_TRUE(host_prop_set(a, "Left", "33"));
  EXPECT_TRUE(host_prop_set(a, "Top", "-4"));
  EXPECT_EQ(get(a, "Left"), "33");
  EXPECT_EQ(get(a, "Top"), "-4");
  // Left and Top send one move each, and neither counts as a change of size.
  EXPECT_EQ(count(WM_MOVE), 2);
  EXPECT_EQ(count(WM_SIZE), 0);
  // The right edge is 53: the width of 20 from make() travels with the control when Left changes.
  EXPECT_EQ(wrect(a).right, 33 + 20);
  EXPECT_FALSE(host_prop_set(a, "Left", "left"));
}

TEST_F(host_, width_and_height_are_every_instances) {
  HCTL a = make(10, 10, 30, 20);
  EXPECT_EQ(get(a, "Width"), "30");
  EXPECT_EQ(get(a, "height"), "20");
  host_log_enable(1);
  EXPECT_TRUE(host_prop_set(a, "Width", "44"));
  // Zero is the smallest size accepted; -1 is refused further down and leaves the width at 44.
  EXPECT_TRUE(host_prop_set(a, "Height", "0"));
  EXPECT_EQ(count(WM_SIZE), 2);
  EXPECT_EQ(count(WM_MOVE), 0);
  RECT r = wrect(a);
  // Resizing keeps the top left corner in place, which agrees with the absence of any move
  // message.
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right - r.left, 44);
  EXPECT_EQ(r.bottom - r.top, 0);
  EXPECT_FALSE(host_prop_set(a, "Width", "-1"));
  EXPECT_FALSE(host_prop_set(a, "Height", "tall"));
  EXPECT_EQ(get(a, "Width"), "44");
}

// Every property the instance has, in the model's order and then the
// standard ones it leaves out, with its type and what may be done to it.
TEST_F(host_, every_property_is_described) {
  HCTL h = make();
  struct row {
    const char *name, *type;
    // A STDPROP_ number for a property the host provides, 0 for one the control defines itself.
    INT std;
    // settable and writable differ for Value alone: it accepts a set and is still not writable.
    // The properties that can't be read, Secret and Label, are not saved, and neither is the
    // read-only Count.
    BOOL readable, settable, writable, saved;
    bool why;  // a reason is given
  } want[] = {
      {"Name", "text", STDPROP_NAME, 1, 1, 1, 1, false},
      {"Tag", "text", STDPROP_TAG, 1, 1, 1, 1, false},
      {"Left", "integer", STDPROP_LEFT, 1, 1, 1, 1, false},
      {"Top", "integer", STDPROP_TOP, 1, 1, 1, 1, false},
      {"Text", "text", 0, 1, 1, 1, 1, false},
      {"Value", "real", 0, 1, 1, 0, 1, true},  // reworked at every read, told of no set
      {"Flag", "boolean", 0, 1, 1, 1, 1, false},
      {"Count", "integer", 0, 1, 0, 0, 0, true},
      {"Limit", "integer", 0, 1, 1, 1, 1, false},
      {"Secret", "text", 0, 0, 1, 1, 0, false},
      {"Scale", "real", 0, 1, 1, 1, 1, false},
      {"Label", "text", 0, 0, 1, 1, 0, false},
      {"Width", "integer", STDPROP_WIDTH, 1, 1, 1, 1, false},
      {"Height", "integer", STDPROP_HEIGHT, 1, 1, 1, 1, false},
  };
  // The count is asserted before the loop because the loop indexes want by the host's count; a
  // longer list would run past the table.
  ASSERT_EQ(host_prop_count(h), static_cast<INT>(std::size(want)));
  for (INT i = 0; i < host_prop_count(h); ++i) {
    const row &w = want[i];
    hostprop d{};
    ASSERT_TRUE(host_prop_info(h, i, &d)) << i;
    EXPECT_STREQ(d.name, w.name);
    EXPECT_STREQ(d.type, w.type) << w.name;
    EXPECT_EQ(d.std, w.std) << w.name;
    EXPECT_EQ(d.readable, w.readable) << w.name;
    EXPECT_EQ(d.settable, w.settable) << w.name;
    EXPECT_EQ(d.writable, w.writable) << w.name;
    EXPECT_EQ(d.saved, w.saved) << w.name;
    // The reason is an empty string and not null when there is none, so its first character tells
    // the two apart.
    EXPECT_EQ(*d.why != 0, w.why) << w.name << ": " << d.why;
    // Compares the description with a real read: the two sides are opposites exactly when a
    // readable property gives a value and an unreadable one gives null.
    EXPECT_NE(host_prop_get(h, w.name) != nullptr, !w.readable) << w.name << " reads as described";
  }
  hostprop d{};
  // Valid indexes run from 0 to the count less one, so the count itself is already out of range.
  EXPECT_FALSE(host_prop_info(h, host_prop_count(h), &d));
  EXPECT_FALSE(host_prop_info(h, -1, &d));
  EXPECT_FALSE(host_prop_info(0x7777, 0, &d));
  EXPECT_FALSE(host_prop_info(h, 0, nullptr));
  EXPECT_EQ(host_prop_count(0x7777), 0);
}

TEST_F(host_, host_strings_and_records_never_crash_a_control) {
  EXPECT_STREQ(VBDerefHsz(0), "") << "no string reads as empty text";
  EXPECT_EQ(host_warn_count(), 0);
  EXPECT_STREQ(VBDerefHsz(0x7777), "");
  // A handle that names no control still yields memory a control can read, starting with a zero
  // byte, instead of a null pointer it might follow.
  EXPECT_NE(VBDerefControl(0x7777), nullptr);
  EXPECT_EQ(static_cast<char *>(VBDerefControl(0x7777))[0], 0);
  EXPECT_EQ(VBDefControlProc(0x7777, 0, WM_PAINT, 0, 0), 0);
  // One warning for each use of the unknown handle: one string lookup, two record lookups and one
  // call of default processing. Handle 0 above gave none.
  EXPECT_EQ(host_warn_count(), 4) << warnlist();
  host_warn_clear();
  // An empty text set reads back as empty, not as "no string".
  HCTL h = make();
  EXPECT_EQ(rec(h)->hszText, 0u);
  EXPECT_EQ(get(h, "Text"), "");
}

TEST_F(host_, modes_as_the_client_switches) {
  host_log_enable(1);
  make();
  // The control notes the mode it sees while it is being created, so this checks what the host
  // tells it at that moment.
  EXPECT_EQ(ts->createdmode, MODE_DESIGN);
  EXPECT_EQ(count(VBM_CREATED, HOSTMSG_DEFPROC), 1);
  struct {
    USHORT mode;
    bool ok;
    // The mode expected after the attempt; a refused switch leaves the previous one, as when break
    // is asked for straight from design.
    USHORT now;
  } steps[] = {{MODE_BREAK, false, MODE_DESIGN}, {MODE_RUN, true, MODE_RUN},     {MODE_BREAK, true, MODE_BREAK},
               {MODE_RUN, true, MODE_RUN},       {MODE_DESIGN, true, MODE_DESIGN}, {7, false, MODE_DESIGN}};
  for (auto &s : steps) {
    EXPECT_EQ(host_client_setmode(design, s.mode) != 0, s.ok) << s.mode;
    EXPECT_EQ(host_client_mode(design), s.now);
  }
  host_client_setmode(design, MODE_RUN);
  host_log_clear();
  make();
  EXPECT_EQ(ts->createdmode, MODE_RUN);
  EXPECT_EQ(count(VBM_CREATED, HOSTMSG_DEFPROC), 0) << "the control stops at once in run mode";
  // Break can't be entered from design, only by way of run, so the client is put in run before the
  // switch.
  host_client_setmode(design, MODE_RUN);
  host_client_setmode(design, MODE_BREAK);
  host_log_clear();
  make();
  EXPECT_EQ(ts->createdmode, MODE_BREAK);
  EXPECT_EQ(count(VBM_CREATED, HOSTMSG_DEFPROC), 1);

  // Each client's instances see that client's mode.
  HCLIENT prog = host_client_new(1);
  // The second client loads the library for itself, yet ts, fetched through the first client, also
  // shows what its instances do.
  ASSERT_NE(host_client_loadctl(prog, TESTCTL_PATH), 0);
  EXPECT_EQ(host_client_mode(prog), MODE_RUN);
  EXPECT_FALSE(host_client_setmode(prog, MODE_DESIGN));
  HFORM pf = host_form_new(prog, "Form1", 50, 50);
  ASSERT_NE(host_ctl_create(pf, "Gauge", nullptr, 0, 0, 5, 5), 0u);
  // The design client is still in break here, so a mode shared between clients would show up as
  // MODE_BREAK.
  EXPECT_EQ(ts->createdmode, MODE_RUN);
  host_client_setmode(design, MODE_DESIGN);
  make();
  EXPECT_EQ(ts->createdmode, MODE_DESIGN);
  EXPECT_EQ(VBGetMode(), MODE_DESIGN) << "outside any client";
  host_warn_clear();
}

TEST_F(host_, messages_and_default_processing) {
  HCTL h = make();
  host_log_enable(1);
  EXPECT_EQ(host_ctl_send(h, 0x0400, 1, 2), 0);
  // One send gives two entries: the control procedure at depth 0, and the default processing it
  // calls from inside, at depth 1.
  ASSERT_EQ(host_log_count(), 2);
  EXPECT_EQ(host_log_at(0)->kind, HOSTMSG_CTLPROC);
  EXPECT_EQ(host_log_at(1)->kind, HOSTMSG_DEFPROC);
  EXPECT_EQ(host_log_at(1)->depth, 1);
  EXPECT_EQ(host_log_at(1)->lp, 2);
  // Property 8 is Limit, one place after Count, and 500 is a value this control refuses; its
  // return value reaches the sender unchanged.
  EXPECT_EQ(host_ctl_send(h, VBM_SETPROPERTY, 8, 500), 380) << "the control's own answer comes back";
  // A hook sees each message before it runs; an instance can't be
  // destroyed while it handles one.
  struct ctx {
    HCTL h;
    int calls = 0;
    // Starts as true so that the check at the end fails if the hook never ran.
    bool destroyed = true;
  } c{h};
  host_log_hook(
      [](const hostmsg *m, void *p) {
        auto *c = static_cast<ctx *>(p);
        // The hook is also called for the nested default processing, which would make the number
        // of calls two.
        if (m->kind != HOSTMSG_CTLPROC) return;
        ++c->calls;
        host_ctl_destroy(c->h);
        c->destroyed = host_ctl_hwnd(c->h) == 0;
      },
      &c);
  host_ctl_send(h, 0x0400, 0, 0);
  // The hook holds a pointer to the local c, so it has to be removed before the test returns.
  host_log_hook(nullptr, nullptr);
  EXPECT_EQ(c.calls, 1);
  EXPECT_FALSE(c.destroyed);
  // The request was refused and not put off: the control still has its window after the message
  // has ended.
  EXPECT_NE(host_ctl_hwnd(h), 0);
}

TEST_F(host_, the_host_checks_a_model_before_relying_on_it) {
  // Registration runs for the current client; a hook during a message is
  // one place where there is one.
  static const PROPINFO outside = {"Far", DT_SHORT | PF_fSetData | PF_fGetData, 200, 0, 0, nullptr, 0};
  static const PROPINFO badtype = {"Odd", 9 | PF_fSetData, 0, 0, 0, nullptr, 0};
  // Width is a name the host keeps for its own standard property, so a control can't define one
  // under it.
  static const PROPINFO hostname = {"Width", DT_SHORT | PF_fSetData, 0, 0, 0, nullptr, 0};
  static const PROPINFO ok = {"Fine", DT_SHORT | PF_fSetData | PF_fGetData, 0, 0, 0, nullptr, 0};
  static const PPROPINFO l1[] = {&outside, nullptr}, l2[] = {&badtype, nullptr}, l3[] = {&hostname, nullptr},
                         l4[] = {&ok, &ok, nullptr}, l5[] = {PPROPINFO_STD(-99), &ok, nullptr};
  // Builds a model that is acceptable by itself, so each refused case differs from it in one
  // respect only: the list, the version or the class name.
  auto mk = [](const char *cls, const PPROPINFO *list, USHORT version = VB_VERSION) {
    MODEL m{};
    m.usVersion = version;
    m.pctlproc = VBDefControlProc;
    m.flWndStyle = WS_CHILD;
    m.cbCtlExtra = 4;
    m.npszClassName = cls;
    m.npproplist = list;
    return m;
  };
  struct {
    MODEL m;
    bool ok;
  } cases[] = {
      {mk("A", l1), false}, {mk("B", l2), false},          {mk("C", l3), false},         {mk("D", l4), false},
      {mk("E", l5), true},  {mk("F", nullptr, 0x0200), false}, {mk("has space", nullptr), false},
      {mk("Gauge", nullptr), true},  // the same library again while instances exist: the first record stays
  };
  HCTL h = make();
  struct ctx {
    // A pointer to the whole array keeps its length, which the loop in the hook needs.
    decltype(cases) *cs;
    HINSTANCE mod;
    std::vector<int> got;
  } c{&cases, mod, {}};
  host_log_hook(
      [](const hostmsg *m, void *p) {
        auto *c = static_cast<ctx *>(p);
        // Without this the nested default processing would register each model a second time and
        // got would hold 16 results, not 8.
        if (m->kind != HOSTMSG_CTLPROC) return;
        for (auto &k : *c->cs) c->got.push_back(VBRegisterModel(c->mod, &k.m));
      },
      &c);
  host_ctl_send(h, 0x0400, 0, 0);
  host_log_hook(nullptr, nullptr);
  ASSERT_EQ(c.got.size(), std::size(cases));
  for (size_t i = 0; i < c.got.size(); ++i) EXPECT_EQ(c.got[i] != 0, cases[i].ok) << cases[i].m.npszClassName;
  // Gauge from SetUp and E make two; registering Gauge again adds none.
  EXPECT_EQ(host_client_modelcount(design), 2);
  // The second Gauge asked for a record of 4 bytes. Taking it over would leave the living instance
  // with a size that does not match its record.
  EXPECT_EQ(host_ctl_model(h)->cbCtlExtra, sizeof(GAUGE));
  host_warn_clear();
  // This is case E, accepted a moment ago inside the hook, so the lack of a current client is the
  // one reason left to refuse it.
  EXPECT_FALSE(VBRegisterModel(mod, &cases[4].m)) << "outside any client";
  host_warn_clear();
}

TEST_F(host_, unloading_a_library_takes_its_instances_along) {
  make();
  make();
  HFORM other = host_form_new(design, "Form2", 50, 50);
  // An instance on another form shows that unloading reaches each form of the client and not just
  // the first.
  host_ctl_create(other, "Gauge", nullptr, 0, 0, 5, 5);
  EXPECT_EQ(host_count(HOSTCOUNT_CONTROLS), 3);
  EXPECT_TRUE(host_client_unloadctl(design, mod));
  EXPECT_EQ(host_count(HOSTCOUNT_CONTROLS), 0);
  EXPECT_EQ(host_count(HOSTCOUNT_FORMS), 2) << "the forms stay";
  EXPECT_EQ(host_client_modelcount(design), 0);
  EXPECT_EQ(host_count(HOSTCOUNT_MODULES), 0);
}

}  // namespace
