// SPDX-License-Identifier: MIT
// calvix.Program: a text compiled once for an engine, run by calling it.
// prog(x=1.5, n=3) sets those variables by handle and runs: the keyword
// names are interned strings of the calling code, so each program keeps
// the handles it found beside the names, and finds them again by address.
#include <cstring>

#include "calvixpy.h"

PyTypeObject *progtype;

enum { PROGHANDLES = 8 };  // handles a program keeps; more are looked up each call

struct progobj {
  PyObject_HEAD
  vectorcallfunc call;
  engobj *e;
  calvix_program *p;  // null once freed (its engine closed)
  PyObject *text;     // as given
  Py_ssize_t n;       // its length in bytes
  int nh;
  struct {
    PyObject *name;
    calvix_var h;
  } hs[PROGHANDLES];
  progobj *prev, *next;  // the engine's programs (engobj.progs)
};

static void progdrop(progobj *p) {
  if (!p->p) return;
  calvix_progfree(p->p);
  p->p = nullptr;
  if (p->prev) p->prev->next = p->next;
  else if (p->e) p->e->progs = p->next;
  if (p->next) p->next->prev = p->prev;
  p->prev = p->next = nullptr;
}

void progsfree(engobj *e) {
  while (e->progs) progdrop(e->progs);
}

// A keyword's value as the engine takes it; false with TypeError or
// OverflowError set, as for a variable of the mapping.
static bool kwvalue(PyObject *name, PyObject *v, calvix_value *out) {
  if (PyFloat_Check(v)) {
    out->type = CALVIX_DOUBLE;
    out->dval = PyFloat_AS_DOUBLE(v);
    return true;
  }
  if (PyLong_Check(v) && !PyBool_Check(v)) {
    int over;
    long n = PyLong_AsLongAndOverflow(v, &over);
    if (!over && n >= INT32_MIN && n <= INT32_MAX) {
      out->type = CALVIX_INT;
      out->ival = static_cast<int32_t>(n);
      return true;
    }
    PyErr_Format(PyExc_OverflowError, "calvix: %U=%R does not fit in a 32-bit integer", name, v);
    return false;
  }
  PyErr_Format(PyExc_TypeError, "calvix: %U holds an int or a float, not %.200s", name, Py_TYPE(v)->tp_name);
  return false;
}

// Make or find the variable called name: its handle, or 0 with an error set.
static calvix_var lookup(progobj *p, PyObject *name) {
  const char *s = PyUnicode_IS_ASCII(name) ? PyUnicode_AsUTF8(name) : nullptr;
  calvix_var h = 0;
  int code = s ? calvix_lookup(p->e->h, s, &h) : CALVIX_ENAME;
  if (code == 0) return h;
  if (code == CALVIX_ENAME)
    PyErr_Format(PyExc_ValueError, "calvix: %R is not a name the language reads as a variable", name);
  else
    codeerror(p->e, code);
  return 0;
}

static int kwset(progobj *p, int slot, const calvix_value &v) {
  calvix_var h = p->hs[slot].h;
  return v.type == CALVIX_INT ? calvix_hsetint(p->e->h, h, v.ival) : calvix_hsetdouble(p->e->h, h, v.dval);
}

// Set one keyword's variable. A handle from before a reset no longer
// works: it is looked up again then.
static bool kwput(progobj *p, PyObject *name, const calvix_value &v) {
  int slot = -1;
  for (int i = 0; i < p->nh; i++)
    if (p->hs[i].name == name) slot = i;
  for (int i = 0; slot < 0 && i < p->nh; i++)
    if (PyUnicode_Compare(p->hs[i].name, name) == 0) slot = i;
  if (slot >= 0) {
    int code = kwset(p, slot, v);
    if (code != CALVIX_EHANDLE) return code == 0;
    if (!(p->hs[slot].h = lookup(p, name))) return false;
    return kwset(p, slot, v) == 0;
  }
  calvix_var h = lookup(p, name);
  if (!h) return false;
  if (p->nh < PROGHANDLES) {
    p->hs[p->nh].name = Py_NewRef(name);
    p->hs[p->nh].h = h;
    return kwset(p, p->nh++, v) == 0;
  }
  return (v.type == CALVIX_INT ? calvix_hsetint(p->e->h, h, v.ival) : calvix_hsetdouble(p->e->h, h, v.dval)) == 0;
}

static PyObject *progcall(progobj *p, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
  if (PyVectorcall_NARGS(nargsf)) {
    PyErr_SetString(PyExc_TypeError, "calvix: a program takes its variables as keywords: prog(x=1.5)");
    return nullptr;
  }
  Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  // Every value checked before any is set: a wrong one changes nothing.
  calvix_value small[8], *vals = nkw <= 8 ? small : static_cast<calvix_value *>(PyMem_Malloc(sizeof(calvix_value) * nkw));
  if (!vals) return PyErr_NoMemory();
  bool ok = true;
  for (Py_ssize_t i = 0; ok && i < nkw; i++) ok = kwvalue(PyTuple_GET_ITEM(kwnames, i), args[i], &vals[i]);
  engobj *e = p->e;
  if (ok) ok = engenter(e);
  if (!ok) {
    if (vals != small) PyMem_Free(vals);
    return nullptr;
  }
  for (Py_ssize_t i = 0; ok && i < nkw; i++) ok = kwput(p, PyTuple_GET_ITEM(kwnames, i), vals[i]);
  if (vals != small) PyMem_Free(vals);
  calvix_result r;
  PyObject *v = nullptr;
  if (ok) {
    int code = engrun(e, p->n >= GILBYTES, [&] { return calvix_run(p->p, &r); });
    // Made while the engine is held, as Engine.eval's (engeval).
    v = code ? runerror(e, &r, p->text) : pyvalue(&r);
  }
  engleave(e);
  return v;
}

PyObject *engcompile(engobj *e, PyObject *text) {
  pytext t;
  if (!textget(text, &t)) return nullptr;
  auto *p = reinterpret_cast<progobj *>(progtype->tp_alloc(progtype, 0));
  if (!p || !engenter(e)) {
    Py_XDECREF(p);
    textfree(&t);
    return nullptr;
  }
  int code = calvix_compile(e->h, t.s, static_cast<size_t>(t.n), &p->p);
  if (code == 0) {
    p->next = e->progs;
    if (e->progs) e->progs->prev = p;
    e->progs = p;
  }
  engleave(e);
  p->call = reinterpret_cast<vectorcallfunc>(progcall);
  p->e = reinterpret_cast<engobj *>(Py_NewRef(e));
  p->text = Py_NewRef(text);
  p->n = t.n;
  textfree(&t);
  if (code) {
    Py_DECREF(p);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject *>(p);
}

static int progtraverse(progobj *p, visitproc visit, void *arg) {
  Py_VISIT(Py_TYPE(p));
  Py_VISIT(p->e);
  Py_VISIT(p->text);
  return 0;
}

static int progclear(progobj *p) {
  // The program goes before the reference to its engine can.
  progdrop(p);
  for (int i = 0; i < p->nh; i++) Py_CLEAR(p->hs[i].name);
  p->nh = 0;
  Py_CLEAR(p->e);
  Py_CLEAR(p->text);
  return 0;
}

static void progdealloc(progobj *p) {
  PyTypeObject *type = Py_TYPE(p);
  PyObject_GC_UnTrack(p);
  progclear(p);
  type->tp_free(p);
  Py_DECREF(type);
}

static PyObject *progrepr(progobj *p) {
  PyObject *shown = p->text;
  Py_ssize_t len = PyObject_Length(shown);
  if (len < 0) return nullptr;
  // A long text is shown by its start.
  PyObject *cut = len > 60 ? PySequence_GetSlice(shown, 0, 57) : Py_NewRef(shown);
  if (!cut) return nullptr;
  PyObject *s = PyUnicode_FromFormat("<calvix.Program %R%s%s>", cut, len > 60 ? "..." : "",
                                     p->p ? "" : ", its engine closed");
  Py_DECREF(cut);
  return s;
}

static PyObject *progtext(progobj *p, void *) { return Py_NewRef(p->text); }
static PyObject *progengine(progobj *p, void *) { return Py_NewRef(p->e); }

static PyGetSetDef proggetset[] = {
    {"text", reinterpret_cast<getter>(progtext), nullptr, "The text, as given to compile.", nullptr},
    {"engine", reinterpret_cast<getter>(progengine), nullptr, "The engine it runs on.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyMemberDef progmembers[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(progobj, call), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

static PyType_Slot progslots[] = {
    {Py_tp_call, reinterpret_cast<void *>(PyVectorcall_Call)},
    {Py_tp_dealloc, reinterpret_cast<void *>(progdealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(progtraverse)},
    {Py_tp_clear, reinterpret_cast<void *>(progclear)},
    {Py_tp_repr, reinterpret_cast<void *>(progrepr)},
    {Py_tp_getset, proggetset},
    {Py_tp_members, progmembers},
    {Py_tp_doc, const_cast<char *>(
                    "A text compiled once for an engine (Engine.compile). prog() runs it:\n"
                    "the same value, error and effects as engine.eval(text) at that moment.\n"
                    "prog(x=1.5, n=3) sets those variables first (made when there are none,\n"
                    "as an assignment would make them).")},
    {0, nullptr}};

static PyType_Spec progspec = {"calvix.Program", sizeof(progobj), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL, progslots};

bool proginit(PyObject *m) {
  progtype = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&progspec));
  return progtype && PyModule_AddObjectRef(m, "Program", reinterpret_cast<PyObject *>(progtype)) == 0;
}
