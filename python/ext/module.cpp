// SPDX-License-Identifier: MIT
// The module: the three legacy answers (expres, chkexpr, matstrlen) and
// eval and vars on the process-wide engine, the one those three use.
#include "calvixpy.h"

// The # operator does not expand its argument, so CALVIX_STR expands it first and passes it on.
// Used directly on CALVIX_VERSION_MAJOR, this one would give the macro's name instead of its
// number.
#define CALVIX_STR_(x) #x
#define CALVIX_STR(x) CALVIX_STR_(x)

static PyObject *expres(PyObject *, PyObject *text) {
  pytext t;
  if (!textget(text, &t)) return nullptr;
  float f;
  // A short text is evaluated with the GIL held; from GILBYTES on, other Python threads may run
  // meanwhile.
  if (t.n < GILBYTES) {
    f = EXPRES(t.s);
  } else {
    // The macro opens a block, so f is declared before it. No Python API may be called until the
    // GIL is back.
    Py_BEGIN_ALLOW_THREADS
    f = EXPRES(t.s);
    Py_END_ALLOW_THREADS
  }
  textfree(&t);
  // Widening to double shows the single precision: a result of 0.1f arrives in Python as
  // 0.10000000149011612.
  return PyFloat_FromDouble(f);
}

static PyObject *chkexpr(PyObject *, PyObject *text) {
  pytext t;
  if (!textget(text, &t)) return nullptr;
  short ok;
  if (t.n < GILBYTES) {
    ok = CHKEXPR(t.s);
  } else {
    Py_BEGIN_ALLOW_THREADS
    ok = CHKEXPR(t.s);
    Py_END_ALLOW_THREADS
  }
  textfree(&t);
  return PyBool_FromLong(ok != 0);
}

static PyObject *matstrlen(PyObject *, PyObject *text) {
  pytext t;
  if (!textget(text, &t)) return nullptr;
  // Runs with the GIL held whatever the length, unlike the two functions above.
  unsigned short n = MATSTRLEN(t.s);
  textfree(&t);
  return PyLong_FromLong(n);
}

static PyObject *modeval(PyObject *, PyObject *text) { return engeval(sharedobj(), text); }

static PyMethodDef methods[] = {
    {"expres", expres, METH_O,
     "expres(text, /)\n--\n\nThe value of the expression as a float (single precision, like the\n"
     "library's result); 0.0 when it is no valid expression."},
    {"chkexpr", chkexpr, METH_O,
     "chkexpr(text, /)\n--\n\nTrue when the text is a valid numeric expression. The text is\n"
     "evaluated in full, with its assignments, just as by expres."},
    {"matstrlen", matstrlen, METH_O,
     "matstrlen(text, /)\n--\n\nThe length of the text in bytes (UTF-8 bytes for a str), modulo 65536."},
    {"eval", modeval, METH_O,
     "eval(text, /)\n--\n\nThe value of the text on the process-wide engine (the one expres uses),\n"
     "an int or a float; raises EvalError when it fails."},
    {nullptr, nullptr, 0, nullptr}};

// The size of -1 says the module keeps its state in C globals, such as errtype, and so does not
// support sub-interpreters.
static PyModuleDef moddef = {PyModuleDef_HEAD_INIT, "calvix._calvix",
                             "The compiled part of the calvix package: see help(calvix).", -1, methods,
                             nullptr, nullptr, nullptr, nullptr};

PyMODINIT_FUNC PyInit__calvix(void) {
  PyObject *m = PyModule_Create(&moddef);
  if (!m) return nullptr;
  // The first step that fails ends the chain, and its exception is what the import raises.
  if (!errinit(m) || !varsinit(m) || !enginit(m) || !proginit(m) ||
      PyModule_AddStringConstant(m, "__version__",
                                 CALVIX_STR(CALVIX_VERSION_MAJOR) "." CALVIX_STR(CALVIX_VERSION_MINOR) "." CALVIX_STR(
                                     CALVIX_VERSION_PATCH))) {
    Py_DECREF(m);
    return nullptr;
  }
  // Done after the init calls above, once they have all succeeded.
  PyObject *v = engvarsof(sharedobj());
  // The module takes its own reference, so v is released whether or not it was added.
  int rc = v ? PyModule_AddObjectRef(m, "vars", v) : -1;
  Py_XDECREF(v);
  // Setting m to null makes the import fail with the pending exception.
  if (rc) Py_CLEAR(m);
  return m;
}
