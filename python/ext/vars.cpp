// SPDX-License-Identifier: MIT
// An engine's variables as a mapping. The C type answers reading,
// assigning, in, len and iteration; calvix.Vars joins it to
// collections.abc.MutableMapping, which adds keys, items, get, == and the
// rest, as a dict-like object in Python has them.
#include <cstring>

#include "calvixpy.h"

PyTypeObject *varstype;

struct varsobj {
  PyObject_HEAD
  engobj *e;
};

// A name as the library's zero-terminated bytes: 1 with *s set (and *own
// holding them when they were copied), 0 for a key that is no text at all,
// -1 for a text no variable can have (non-ASCII, a zero byte) or an error.
static int keyget(PyObject *key, const char **s, PyObject **own) {
  *own = nullptr;
  Py_ssize_t n;
  if (PyUnicode_Check(key)) {
    // The language's names are ASCII; other letters never name a variable.
    if (!PyUnicode_IS_ASCII(key)) return -1;
    *s = PyUnicode_AsUTF8AndSize(key, &n);
    if (!*s) return -1;
  } else if (PyBytes_Check(key)) {
    *s = PyBytes_AS_STRING(key);
    n = PyBytes_GET_SIZE(key);
  } else if (PyByteArray_Check(key) || PyMemoryView_Check(key)) {
    *own = PyBytes_FromObject(key);
    if (!*own) return -1;
    *s = PyBytes_AS_STRING(*own);
    n = PyBytes_GET_SIZE(*own);
  } else {
    return 0;
  }
  return std::memchr(*s, 0, static_cast<size_t>(n)) ? -1 : 1;
}

static PyObject *notname(PyObject *key) {
  PyErr_Format(PyExc_ValueError, "calvix: %R is not a name the language reads as a variable", key);
  return nullptr;
}

// The value of key, or null with nothing set when there is none.
static PyObject *lookup(varsobj *v, PyObject *key, bool *failed) {
  *failed = false;
  const char *s;
  PyObject *own;
  int k = keyget(key, &s, &own);
  if (k <= 0) {
    Py_XDECREF(own);
    // A mapping answers "absent" for a key of any other type, as a dict
    // does: get(5) is None, 5 in vars is False.
    PyErr_Clear();
    return nullptr;
  }
  if (!engenter(v->e)) {
    Py_XDECREF(own);
    *failed = true;
    return nullptr;
  }
  calvix_result r;
  int code = calvix_get(v->e->h, s, &r);
  engleave(v->e);
  Py_XDECREF(own);
  return code ? nullptr : pyvalue(&r);
}

static PyObject *varsget(varsobj *v, PyObject *key) {
  bool failed;
  PyObject *val = lookup(v, key, &failed);
  if (!val && !failed && !PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key);
  return val;
}

static int varscontains(varsobj *v, PyObject *key) {
  bool failed;
  PyObject *val = lookup(v, key, &failed);
  if (failed) return -1;
  if (!val) return PyErr_Occurred() ? -1 : 0;
  Py_DECREF(val);
  return 1;
}

static int varsset(varsobj *v, PyObject *key, PyObject *val) {
  if (!val) {
    PyErr_SetString(PyExc_TypeError, "calvix: a variable cannot be removed; reset() clears them all");
    return -1;
  }
  const char *s;
  PyObject *own;
  int k = keyget(key, &s, &own);
  if (k == 0) {
    PyErr_Format(PyExc_TypeError, "calvix: a variable's name must be str or bytes, not %.200s",
                 Py_TYPE(key)->tp_name);
    return -1;
  }
  if (k < 0) {
    Py_XDECREF(own);
    if (!PyErr_Occurred()) notname(key);
    return -1;
  }
  // True is an int to Python but no number to the language: refused as
  // Engine(names=True) is, rather than stored as 1.
  int32_t ival = 0;
  double dval = 0;
  bool isint = PyLong_Check(val) && !PyBool_Check(val);
  if (isint) {
    int over;
    long n = PyLong_AsLongAndOverflow(val, &over);
    if (over || n < INT32_MIN || n > INT32_MAX) {
      Py_XDECREF(own);
      PyErr_Format(PyExc_OverflowError, "calvix: %R does not fit in a 32-bit integer", val);
      return -1;
    }
    ival = static_cast<int32_t>(n);
  } else if (PyFloat_Check(val)) {
    dval = PyFloat_AS_DOUBLE(val);
  } else {
    Py_XDECREF(own);
    PyErr_Format(PyExc_TypeError, "calvix: a variable holds an int or a float, not %.200s", Py_TYPE(val)->tp_name);
    return -1;
  }
  if (!engenter(v->e)) {
    Py_XDECREF(own);
    return -1;
  }
  int code = isint ? calvix_setint(v->e->h, s, ival) : calvix_setdouble(v->e->h, s, dval);
  engleave(v->e);
  Py_XDECREF(own);
  if (code == CALVIX_ENAME) return notname(key), -1;
  if (code) return codeerror(v->e, code), -1;
  return 0;
}

static Py_ssize_t varslen(varsobj *v) {
  if (!engenter(v->e)) return -1;
  int n = calvix_count(v->e->h);
  engleave(v->e);
  return n;
}

// The names and values in slot order, as a list of pairs (names only when
// values is false), taken in one call so that they are one moment's.
static PyObject *slots(varsobj *v, bool values) {
  PyObject *list = PyList_New(0);
  if (!list || !engenter(v->e)) {
    Py_XDECREF(list);
    return nullptr;
  }
  char name[CALVIX_NAME_MAX + 1];
  calvix_result r;
  bool ok = true;
  for (int i = 0; ok && calvix_slot(v->e->h, i, name, sizeof name, &r) == 0; i++) {
    // Names that string functions made may hold any byte but zero.
    PyObject *k = PyUnicode_DecodeLatin1(name, static_cast<Py_ssize_t>(std::strlen(name)), nullptr);
    PyObject *item = k && values ? Py_BuildValue("(NN)", k, pyvalue(&r)) : k;
    ok = item && PyList_Append(list, item) == 0;
    Py_XDECREF(item);
  }
  engleave(v->e);
  if (!ok) Py_CLEAR(list);
  return list;
}

static PyObject *varsiter(varsobj *v) {
  PyObject *names = slots(v, false);
  if (!names) return nullptr;
  PyObject *it = PyObject_GetIter(names);
  Py_DECREF(names);
  return it;
}

static PyObject *varsrepr(varsobj *v) {
  PyObject *pairs = slots(v, true);
  if (!pairs) return nullptr;
  PyObject *d = PyDict_New();
  bool ok = d != nullptr;
  for (Py_ssize_t i = 0; ok && i < PyList_GET_SIZE(pairs); i++) {
    PyObject *p = PyList_GET_ITEM(pairs, i);
    ok = PyDict_SetItem(d, PyTuple_GET_ITEM(p, 0), PyTuple_GET_ITEM(p, 1)) == 0;
  }
  Py_DECREF(pairs);
  PyObject *s = ok ? PyObject_Repr(d) : nullptr;
  Py_XDECREF(d);
  return s;
}

static int varstraverse(varsobj *v, visitproc visit, void *arg) {
  Py_VISIT(Py_TYPE(v));
  Py_VISIT(v->e);
  return 0;
}

static int varsclear(varsobj *v) {
  Py_CLEAR(v->e);
  return 0;
}

static void varsdealloc(varsobj *v) {
  PyTypeObject *type = Py_TYPE(v);
  PyObject_GC_UnTrack(v);
  varsclear(v);
  type->tp_free(v);
  Py_DECREF(type);
}

static PyType_Slot varsslots[] = {
    {Py_mp_subscript, reinterpret_cast<void *>(varsget)},
    {Py_mp_ass_subscript, reinterpret_cast<void *>(varsset)},
    {Py_mp_length, reinterpret_cast<void *>(varslen)},
    {Py_sq_contains, reinterpret_cast<void *>(varscontains)},
    {Py_tp_iter, reinterpret_cast<void *>(varsiter)},
    {Py_tp_repr, reinterpret_cast<void *>(varsrepr)},
    {Py_tp_dealloc, reinterpret_cast<void *>(varsdealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(varstraverse)},
    {Py_tp_clear, reinterpret_cast<void *>(varsclear)},
    {0, nullptr}};

static PyType_Spec varsspec = {"calvix._VarsBase", sizeof(varsobj), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, varsslots};

PyObject *varsmake(engobj *e) {
  auto *v = reinterpret_cast<varsobj *>(varstype->tp_alloc(varstype, 0));
  if (v) v->e = reinterpret_cast<engobj *>(Py_NewRef(e));
  return reinterpret_cast<PyObject *>(v);
}

bool varsinit(PyObject *m) {
  PyObject *base = PyType_FromSpec(&varsspec);
  PyObject *abc = base ? PyImport_ImportModule("collections.abc") : nullptr;
  PyObject *mm = abc ? PyObject_GetAttrString(abc, "MutableMapping") : nullptr;
  // The class is made by the ABC's metaclass, as a class statement would:
  // class Vars(_VarsBase, MutableMapping): __slots__ = ().
  PyObject *cls = mm ? PyObject_CallFunction(
                           reinterpret_cast<PyObject *>(Py_TYPE(mm)), "s(OO){s:(),s:s,s:s}", "Vars", base, mm,
                           "__slots__", "__module__", "calvix", "__doc__",
                           "The variables of an engine as a mapping: names in the order they were\n"
                           "made, the constants pi, PI, Pi and e first. A value is an int (32-bit)\n"
                           "or a float; a name the language refuses raises ValueError, a full table\n"
                           "EvalError 13. Variables cannot be removed one by one: reset() clears\n"
                           "them all.")
                     : nullptr;
  Py_XDECREF(base);
  Py_XDECREF(abc);
  Py_XDECREF(mm);
  if (!cls) return false;
  varstype = reinterpret_cast<PyTypeObject *>(cls);
  return PyModule_AddObjectRef(m, "Vars", cls) == 0;
}
