// SPDX-License-Identifier: MIT
// The transfer of an instance's property values, driven by the property
// records' data types and flags, and what each property allows.
#include <charconv>
#include <cstring>

#include "ctl.h"
#include "diag.h"
#include "handles.h"
#include "hoststr.h"
#include "message.h"
#include "names.h"
#include "numtext.h"
#include "prop.h"
#include "winpos.h"

namespace standin {

// from_chars takes a minus sign but no plus, so a leading plus is stepped over here. The whole
// text must be used up: "12" and "+12" pass, while "12a", " 12" and a lone "+" fail.
static bool wholeint(const std::string &t, long &v) {
  const char *b = t.data(), *e = b + t.size();
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  return ec == std::errc() && p == e && b != e;
}

// Fills just the member of v that belongs to the type: text for DT_HSZ, s for DT_SHORT and
// DT_BOOL, r for DT_REAL. propset reads the same member back, so a value must be parsed with the
// type of the property it is meant for. On false, err holds the reason and v is not to be used.
bool parsevalue(int type, const std::string &t, value &v, std::string &err) {
  long n = 0;
  switch (type) {
    case DT_HSZ:
      if (t.find('\0') != std::string::npos) return err = "a text cannot hold a zero byte", false;
      // Longer, and the form that holds it might not fit a form file.
      if (t.size() > maxtextbytes) return err = "a text holds at most " + std::to_string(maxtextbytes) + " bytes", false;
      v.text = t;
      return true;
    case DT_SHORT:
      // The range is tested on the long, before the cast to 16 bits; otherwise 40000 would be
      // stored as -25536.
      if (!wholeint(t, n) || n < -32768 || n > 32767)
        return err = "'" + t + "' is not a whole number from -32768 to 32767", false;
      v.s = static_cast<int16_t>(n);
      return true;
    case DT_BOOL:
      // True is stored as -1, not 1. Whole numbers are accepted too, so what showvalue prints for
      // an odd boolean can be set again: 2 shows as "2" and parses back to 2.
      if (sameword(t, "True")) n = -1;
      else if (sameword(t, "False")) n = 0;
      else if (!wholeint(t, n) || n < -32768 || n > 32767)
        return err = "'" + t + "' is not True or False", false;
      v.s = static_cast<int16_t>(n);
      return true;
    case DT_REAL: {
      const char *b = t.data(), *e = b + t.size();
      if (b != e && *b == '+') ++b;
      auto [p, ec] = numread(b, e, v.r);
      if (ec != std::errc() || p != e || b == e) return err = "'" + t + "' is not a number a single-precision real holds", false;
      return true;
    }
    default:
      return err = "unknown data type", false;
  }
}

// Reads a value straight from the bytes of an instance's record. The copies through memcpy ask no
// alignment of the field, whose offset comes from the property record.
std::string showvalue(int type, const BYTE *field) {
  int16_t s;
  float r;
  HSZ h;
  switch (type) {
    case DT_HSZ:
      memcpy(&h, field, 4);
      // Handle 0 is a property without a text, an ordinary case that gives the empty string
      // without a warning.
      if (!h) return "";
      if (auto it = st().strings.find(h); it != st().strings.end()) return it->second;
      warn("property text %u is not a host string; read as empty", h);
      return "";
    case DT_SHORT:
      memcpy(&s, field, 2);
      return std::to_string(s);
    case DT_BOOL:
      memcpy(&s, field, 2);
      // Only the two proper values get names; any other survives as a number.
      return s == -1 ? "True" : s == 0 ? "False" : std::to_string(s);
    case DT_REAL: {
      memcpy(&r, field, 4);
      char buf[numtextmax];
      return std::string(buf, numshort(buf, r));  // the shortest text that reads back as r
    }
    default:
      return "";
  }
}

// The first match in the model's order wins. The result points into the model's own list, so it
// must not be kept beyond that list; null means there is no such property.
const prop *findprop(const control &c, const std::string &name) {
  for (const prop &p : c.mdl->props)
    if (sameword(p.name, name)) return &p;
  return nullptr;
}

// The trailing underscore is needed because typename is a C++ keyword.
static const char *typename_(int type) {
  switch (type) {
    case DT_HSZ: return "text";
    case DT_SHORT: return "integer";
    case DT_BOOL: return "boolean";
    case DT_REAL: return "real";
    default: return "unknown";
  }
}

// The name in the result points into p, the other strings are literals. The caller frees nothing,
// but p must outlive the description.
hostprop describe(const prop &p) {
  hostprop d{};
  d.name = p.name.c_str();
  d.datatype = p.type();
  d.type = typename_(p.type());
  d.std = p.std;
  d.why = "";
  if (p.std) {
    d.readable = d.settable = d.writable = d.saved = 1;
    return d;
  }
  d.readable = p.has(PF_fGetData);
  d.settable = p.has(PF_fSetData | PF_fSetMsg);
  // The form file writes what the record holds and reads it back by a set.
  d.saved = p.has(PF_fSaveData) && d.readable && d.settable;
  // A property the control is asked for on reading but not told of on setting counts as output.
  // With PF_fGetMsg and PF_fSetData alone it stays settable, so a form file may still restore it,
  // yet it is not reported as writable.
  bool output = p.has(PF_fGetMsg) && !p.has(PF_fSetMsg);
  d.writable = d.settable && !output;
  if (!d.settable)
    d.why = "the control offers no way to set it";
  else if (output)
    d.why = "the control works it out afresh whenever it is read";
  return d;
}

// Takes one of three ways: name and tag live in the control itself, position and size go through
// the window, and everything else goes into the instance's record, to the control as a message, or
// both. v must come from parsevalue with this property's type.
bool propset(control &c, const prop &p, const value &v) {
  HCTL hctl = c.h;
  if (p.std == STDPROP_NAME) {
    form *f = findform(c.form);
    if (!f || !nameok(*f, v.text, hctl)) return false;
    std::string name = v.text, now = namekey(name);
    // A new spelling with the same key leaves the form's map alone; freeing the old key then would
    // drop the entry still in use.
    if (now != c.key) {
      f->names[now] = hctl;
      namefreed(*f, c.key, hctl);
    }
    // Swapping strings allocates nothing, so name and key change together once the map is up to
    // date.
    c.name.swap(name);
    c.key.swap(now);
    return true;
  }
  if (p.std == STDPROP_TAG) {
    c.tag = v.text;
    return true;
  }
  if (p.std) {
    window *w = findwnd(c.hwnd);
    if (!w) return fail("%s has no window", c.name.c_str());
    if (p.std == STDPROP_LEFT || p.std == STDPROP_TOP) {
      // A set changes one coordinate, and the other is filled in from the window as it stands.
      // Setting Left to 10 on a window at (3, 7) moves it to (10, 7).
      int x = p.std == STDPROP_LEFT ? v.s : w->x, y = p.std == STDPROP_TOP ? v.s : w->y;
      return setpos(c.hwnd, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER) || fail("%s could not be moved", c.name.c_str());
    }
    // Left and Top have returned by now, so only sizes are tested; a negative position is allowed.
    if (v.s < 0) return fail("%s.%s: a size cannot be negative", c.name.c_str(), p.name.c_str());
    int cx = p.std == STDPROP_WIDTH ? v.s : w->cx, cy = p.std == STDPROP_HEIGHT ? v.s : w->cy;
    return setpos(c.hwnd, 0, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER) || fail("%s could not be sized", c.name.c_str());
  }
  int t = p.type();
  if (!p.has(PF_fSetData | PF_fSetMsg)) return fail("%s.%s is read-only", c.name.c_str(), p.name.c_str());
  BYTE *field = c.data() + p.pi->offsetData;
  int w = fieldsize(t);
  BYTE old[4] = {};
  HSZ made = 0;
  LONG lp = 0;
  BYTE now[4] = {};
  if (t == DT_HSZ) {
    // The new string belongs to this function until the record takes it over. On each way out
    // below it is either in the record or freed.
    made = strnew(v.text);
    lp = static_cast<LONG>(made);
    memcpy(now, &made, 4);
  } else if (t == DT_REAL) {
    // A real travels as its bit pattern, not converted to an integer: 1.0 is sent as 0x3F800000.
    memcpy(&lp, &v.r, 4);
    memcpy(now, &v.r, 4);
  } else {
    lp = v.s;
    memcpy(now, &v.s, 2);
  }
  bool data = p.has(PF_fSetData);
  // The new value is in the record before the control hears of it, so the
  // message already sees the new text.
  if (data) {
    memcpy(old, field, static_cast<size_t>(w));
    memcpy(field, now, static_cast<size_t>(w));
  }
  if (p.has(PF_fSetMsg)) {
    LONG r = deliver(c, VBM_SETPROPERTY, static_cast<USHORT>(p.index), lp);
    // Any answer but 0 is a refusal. The old bytes go back into the record, and a text's old
    // handle among them is still good because it is freed only after the control has agreed.
    if (r != 0) {
      if (data) memcpy(field, old, static_cast<size_t>(w));
      if (made) strfree(made);
      return fail("%s refused the value of %s (error %d)", c.name.c_str(), p.name.c_str(), static_cast<int>(r));
    }
  }
  if (t == DT_HSZ) {
    HSZ was;
    memcpy(&was, old, 4);
    // Comparing with made keeps the handle now in the record from being freed.
    if (data && was && was != made) strfree(was);
    // Handed over by message only: the control copies what it keeps.
    if (!data) strfree(made);
  }
  return true;
}

}  // namespace standin

using namespace standin;

static BOOL propsetcall(HCTL hctl, const char *name, const char *text) {
  control *c = findctl(hctl);
  if (!c) return fail("%u is not a control instance", hctl);
  // Both are tested before they turn into std::string, which cannot be built from a null pointer.
  if (!name || !text) return fail("no property or no value given");
  const prop *p = findprop(*c, name);
  if (!p) return fail("%s has no property %s", c->mdl->cls.c_str(), name);
  value v;
  std::string err;
  if (!parsevalue(p->type(), text, v, err)) return fail("%s.%s: %s", c->name.c_str(), p->name.c_str(), err.c_str());
  return propset(*c, *p, v) ? 1 : 0;
}

// The text returned lives in one buffer shared by all reads, so the caller must copy it before
// reading another property. A null result means failure; an empty text is a proper value.
static const char *propget(HCTL hctl, const char *name) {
  control *c = findctl(hctl);
  if (!c) return fail("%u is not a control instance", hctl), nullptr;
  if (!name) return fail("no property named"), nullptr;
  const prop *p = findprop(*c, name);
  if (!p) return fail("%s has no property %s", c->mdl->cls.c_str(), name), nullptr;
  std::string &out = st().propbuf;
  window *w = findwnd(c->hwnd);
  switch (p->std) {
    case STDPROP_NAME: out = c->name; return out.c_str();
    case STDPROP_TAG: out = c->tag; return out.c_str();
    // An instance without a window reads as 0 here, where propset reports a failure.
    case STDPROP_LEFT: out = std::to_string(w ? w->x : 0); return out.c_str();
    case STDPROP_TOP: out = std::to_string(w ? w->y : 0); return out.c_str();
    case STDPROP_WIDTH: out = std::to_string(w ? w->cx : 0); return out.c_str();
    case STDPROP_HEIGHT: out = std::to_string(w ? w->cy : 0); return out.c_str();
    default: break;
  }
  if (!p->has(PF_fGetData)) return fail("%s.%s cannot be read", c->name.c_str(), p->name.c_str()), nullptr;
  if (p->has(PF_fGetMsg)) {
    // The message comes first so that the control can bring its record up to date; the value is
    // then taken from the record, not from the answer, which only tells of errors.
    LONG r = deliver(*c, VBM_GETPROPERTY, static_cast<USHORT>(p->index), 0);
    // The control's code may have destroyed the instance meanwhile, so the old pointer is not used
    // again before the handle is looked up anew.
    c = findctl(hctl);
    if (!c) return fail("the instance went away while answering"), nullptr;
    if (r != 0)
      return fail("%s reported error %d reading %s", c->name.c_str(), static_cast<int>(r), p->name.c_str()), nullptr;
  }
  out = showvalue(p->type(), c->data() + p->pi->offsetData);
  return out.c_str();
}

STANDIN_API BOOL host_prop_set(HCTL hctl, const char *name, const char *text) {
  return guard(BOOL(0), [&] { return propsetcall(hctl, name, text); });
}

STANDIN_API const char *host_prop_get(HCTL hctl, const char *name) {
  return guard(static_cast<const char *>(nullptr), [&] { return propget(hctl, name); });
}

STANDIN_API INT host_prop_count(HCTL hctl) {
  control *c = findctl(hctl);
  if (!c) return fail("%u is not a control instance", hctl), 0;
  return static_cast<INT>(c->mdl->props.size());
}

STANDIN_API BOOL host_prop_info(HCTL hctl, INT i, hostprop *out) {
  control *c = findctl(hctl);
  if (!c) return fail("%u is not a control instance", hctl);
  if (!out) return fail("nowhere to put the description");
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (i < 0 || static_cast<size_t>(i) >= c->mdl->props.size()) return fail("%s has no property %d", c->name.c_str(), i);
  *out = describe(c->mdl->props[static_cast<size_t>(i)]);
  return 1;
}
