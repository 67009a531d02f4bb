// SPDX-License-Identifier: MIT
// Engine.define: Python callables as functions of an engine. The engine
// calls them through one C function (pycall) with the record of each as
// its context. A call may come while the evaluation runs without the GIL:
// it takes the GIL back for the call, and gives it up again after.
#include <cmath>
#include <cstring>

#include "calvixpy.h"

struct fnrec {
  engobj *e;  // not a reference: the engine owns its records
  PyObject *fn, *name;
  int nargs;
  fnrec *next;
};

// What Python raised, taken out of the thread's error state.
static PyObject *takeraised() {
#if PY_VERSION_HEX >= 0x030C0000
  return PyErr_GetRaisedException();
#else
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (tb) PyException_SetTraceback(value, tb);
  Py_XDECREF(type);
  Py_XDECREF(tb);
  return value;
#endif
}

static void giveraised(PyObject *exc) {
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(exc);
#else
  PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(exc))), exc, PyException_GetTraceback(exc));
#endif
}

// A function's failure: the exception kept for the EvalError, and a line
// for the result's message ("ValueError: math domain error").
static const char *failed(fnrec *f) {
  engobj *e = f->e;
  PyObject *exc = takeraised();
  Py_XSETREF(e->raised, exc);
  PyObject *s = exc ? PyObject_Str(exc) : nullptr;
  const char *text = s ? PyUnicode_AsUTF8(s) : nullptr;
  if (!text) PyErr_Clear();
  const char *type = exc ? _PyType_Name(Py_TYPE(exc)) : "error";
  if (text && *text)
    PyOS_snprintf(e->fnmsg, sizeof e->fnmsg, "%s: %s", type, text);
  else
    PyOS_snprintf(e->fnmsg, sizeof e->fnmsg, "%s", type);
  Py_XDECREF(s);
  return e->fnmsg;
}

static const char *CALVIX_API pycall(void *ctx, int n, const calvix_value *args, calvix_value *out) {
  auto *f = static_cast<fnrec *>(ctx);
  engobj *e = f->e;
  PyThreadState *ts = e->ts;
  if (ts) PyEval_RestoreThread(ts);
  const char *msg = nullptr;
  PyObject *small[CALVIX_ARGS_MAX + 1];
  // Any number of arguments may be more than fit here.
  PyObject **argv = n <= CALVIX_ARGS_MAX ? small : static_cast<PyObject **>(PyMem_Malloc(sizeof(PyObject *) * n));
  int made = 0;
  if (!argv) PyErr_NoMemory();
  for (; argv && made < n; made++) {
    const calvix_value &a = args[made];
    argv[made] = a.type == CALVIX_INT ? PyLong_FromLong(a.ival) : PyFloat_FromDouble(a.dval);
    if (!argv[made]) break;
  }
  if (argv && made == n && !f->fn) PyErr_SetString(PyExc_RuntimeError, "calvix: the function was collected");
  PyObject *r = argv && made == n && f->fn ? PyObject_Vectorcall(f->fn, argv, static_cast<size_t>(n), nullptr)
                                           : nullptr;
  for (int i = 0; i < made; i++) Py_DECREF(argv[i]);
  if (argv != small) PyMem_Free(argv);
  if (r && PyFloat_Check(r)) {
    out->type = CALVIX_DOUBLE;
    out->dval = PyFloat_AS_DOUBLE(r);
  } else if (r && PyLong_Check(r) && !PyBool_Check(r)) {
    // The language's integers are 32-bit; a larger one comes back as a
    // double, as a large literal does.
    int over;
    long v = PyLong_AsLongAndOverflow(r, &over);
    if (!over && v >= INT32_MIN && v <= INT32_MAX) {
      out->type = CALVIX_INT;
      out->ival = static_cast<int32_t>(v);
    } else {
      double d = PyLong_AsDouble(r);
      if (d == -1.0 && PyErr_Occurred()) {
        msg = failed(f);
      } else {
        out->type = CALVIX_DOUBLE;
        out->dval = d;
      }
    }
  } else if (r) {
    PyErr_Format(PyExc_TypeError, "calvix: %U returned %.200s, not an int or a float", f->name,
                 Py_TYPE(r)->tp_name);
  }
  if (!r || (out->type != CALVIX_INT && out->type != CALVIX_DOUBLE && !msg)) msg = failed(f);
  Py_XDECREF(r);
  if (ts) e->ts = PyEval_SaveThread();
  return msg;
}

PyObject *runerror(engobj *e, const calvix_result *r, PyObject *text) {
  PyObject *raised = e->raised;
  e->raised = nullptr;
  if (raised && !PyObject_TypeCheck(raised, reinterpret_cast<PyTypeObject *>(PyExc_Exception))) {
    giveraised(raised);
    return nullptr;
  }
  if (r->error == CALVIX_EBUSY) {
    Py_XDECREF(raised);
    PyErr_SetString(PyExc_RuntimeError, "calvix: the engine is evaluating; a function it calls may not use it");
    return nullptr;
  }
  evalerror(e, r, text);
  if (raised && r->error == CALVIX_FUNCFAILED) {
    PyObject *err = takeraised();
    PyException_SetCause(err, raised);  // steals raised
    // The context too, so the traceback says "the direct cause" once.
    PyException_SetContext(err, Py_NewRef(raised));
    giveraised(err);
  } else {
    Py_XDECREF(raised);
  }
  return nullptr;
}

static int defaultarity(PyObject *fn) {
  PyObject *mod = PyImport_ImportModule("calvix");
  PyObject *r = mod ? PyObject_CallMethod(mod, "_arity", "O", fn) : nullptr;
  Py_XDECREF(mod);
  if (!r) return INT32_MIN;
  long n = PyLong_AsLong(r);
  Py_DECREF(r);
  return n == -1 && PyErr_Occurred() ? INT32_MIN : static_cast<int>(n);
}

PyObject *engdefine(engobj *e, PyObject *args, PyObject *kwds) {
  static const char *kw[] = {"name", "fn", "nargs", nullptr};
  PyObject *name, *fn, *nargs = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwds, "UO|O:define", const_cast<char **>(kw), &name, &fn, &nargs))
    return nullptr;
  if (!PyCallable_Check(fn)) {
    PyErr_Format(PyExc_TypeError, "calvix: a function must be callable, not %.200s", Py_TYPE(fn)->tp_name);
    return nullptr;
  }
  int count;
  if (nargs == Py_None) {
    count = defaultarity(fn);
    if (count == INT32_MIN) return nullptr;
  } else if (!PyLong_Check(nargs) || PyBool_Check(nargs)) {
    PyErr_SetString(PyExc_TypeError, "calvix: nargs must be an int");
    return nullptr;
  } else {
    int over;
    long v = PyLong_AsLongAndOverflow(nargs, &over);
    count = over || v < CALVIX_VARARGS || v > CALVIX_ARGS_MAX ? CALVIX_ARGS_MAX + 1 : static_cast<int>(v);
  }
  if (count != CALVIX_VARARGS && (count < 0 || count > CALVIX_ARGS_MAX)) {
    PyErr_Format(PyExc_ValueError, "calvix: a function takes 0 to %d arguments, or any number (nargs=-1), not %d",
                 CALVIX_ARGS_MAX, count);
    return nullptr;
  }
  const char *s = PyUnicode_IS_ASCII(name) ? PyUnicode_AsUTF8(name) : nullptr;
  if (e->shared) {
    PyErr_SetString(PyExc_ValueError,
                    "calvix: the process-wide engine takes no functions; define them on an Engine of one's own");
    return nullptr;
  }
  if (!s || std::strlen(s) != static_cast<size_t>(PyUnicode_GET_LENGTH(name))) {
    PyErr_Clear();
    PyErr_Format(PyExc_ValueError, "calvix: %R is not a name the language reads as a function", name);
    return nullptr;
  }
  auto *f = static_cast<fnrec *>(PyMem_Calloc(1, sizeof(fnrec)));
  if (!f) return PyErr_NoMemory();
  if (!engenter(e)) {
    PyMem_Free(f);
    return nullptr;
  }
  int code = calvix_addfunc(e->h, s, count, pycall, f);
  if (code == 0) {
    f->e = e;
    f->fn = Py_NewRef(fn);
    f->name = Py_NewRef(name);
    f->nargs = count;
    f->next = e->fns;
    e->fns = f;
  }
  engleave(e);
  if (code == 0) Py_RETURN_NONE;
  PyMem_Free(f);
  if (code == CALVIX_ENAME)
    PyErr_Format(PyExc_ValueError, "calvix: %R is not a name the language reads as a function (a built-in's?)", name);
  else if (code == CALVIX_EUSED)
    PyErr_Format(PyExc_ValueError, "calvix: %R is already the name of a variable or a function", name);
  else if (code == CALVIX_ENOMEM)
    PyErr_NoMemory();
  else
    PyErr_Format(PyExc_ValueError, "calvix: %s", calvix_message(code));
  return nullptr;
}

// After calvix_free: nothing calls them any more.
void fnsfree(engobj *e) {
  while (fnrec *f = e->fns) {
    e->fns = f->next;
    Py_XDECREF(f->fn);
    Py_XDECREF(f->name);
    PyMem_Free(f);
  }
}

int fnstraverse(engobj *e, visitproc visit, void *arg) {
  for (fnrec *f = e->fns; f; f = f->next) Py_VISIT(f->fn);
  Py_VISIT(e->raised);
  return 0;
}

// A cycle through a function (a closure that holds its engine) is broken
// here: the engine is unreachable, so nothing evaluates on it again, and a
// call that came all the same would fail rather than crash.
void fnsclear(engobj *e) {
  for (fnrec *f = e->fns; f; f = f->next) Py_CLEAR(f->fn);
  Py_CLEAR(e->raised);
}
