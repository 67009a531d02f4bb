// SPDX-License-Identifier: MIT
// The calvix extension module's parts and what they share: the engine
// object and its lock, texts and values across the boundary, the errors.
// The module is a client of calvix.h only, linked with the library's code
// so that nothing needs libcalvix.so at run time.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <structmember.h>

#include <atomic>
#include <mutex>

#include "calvix.h"

// A text as the engine reads it: s..s+n, no zero byte among them and one
// after them. own holds the bytes when they had to be copied.
struct pytext {
  const char *s;
  Py_ssize_t n;
  PyObject *own;
};

// str (as UTF-8), bytes, bytearray or memoryview into t; false with
// TypeError or ValueError set. A bytearray or a memoryview is copied:
// another thread could change or resize it while the engine reads it
// without the GIL. Release with textfree.
bool textget(PyObject *o, pytext *t);
inline void textfree(pytext *t) { Py_XDECREF(t->own); }

// Texts this long or longer are evaluated without the GIL. Handing the GIL
// over costs a thread's wake-up (microseconds) each time another thread
// waits for it: for a short text that is more than the evaluation, and
// threads that release it around short evaluations go slower together
// than one alone (docs/performance.md has the figures). hashlib's rule is
// the same, at the same size.
enum { GILBYTES = 2048 };

// An engine object. h is null once the engine is closed; the process-wide
// engine has shared set and is never freed. One thread evaluates at a
// time: mtx is held for the length of a call, owner says by whom, so that
// a function of the caller's that uses its own engine again is refused
// instead of waiting for itself.
struct fnrec;
struct progobj;
struct engobj {
  PyObject_HEAD
  calvix_engine *h;
  bool shared, strict;
  int names;
  std::mutex mtx;
  std::atomic<unsigned long> owner;
  PyObject *vars;  // the mapping, made on first use
  // The caller's functions, which the engine's rows point at (so they live
  // as long as the engine); while an evaluation runs without the GIL, the
  // thread state a function takes it back with; the exception a function
  // raised, for the EvalError that ends the evaluation; its message.
  fnrec *fns;
  PyThreadState *ts;
  PyObject *raised;
  char fnmsg[128];
  PyObject *weakrefs;
  progobj *progs;  // its programs, freed before it (not references)
};

extern PyTypeObject *engtype, *varstype, *errtype, *progtype;

// Take the engine for one call (false with an exception set: closed, or in
// use by this very thread); engleave gives it back. Waiting for another
// thread is done without the GIL.
bool engenter(engobj *e);
void engleave(engobj *e);

// The engine's answer as a Python value: int or float.
PyObject *pyvalue(const calvix_result *r);

// Raise EvalError for a failed evaluation of text (null for a failure
// that has no text, such as a set that did not fit); always null. For a
// full table the error says how many names e holds and how to get more.
PyObject *evalerror(engobj *e, const calvix_result *r, PyObject *text);
PyObject *codeerror(engobj *e, int code);

// Evaluate text on e (the module's eval, Engine.eval).
PyObject *engeval(engobj *e, PyObject *text);

// Run step on e, without the GIL when slow is set: e->ts holds the thread
// state meanwhile, for the caller's functions.
template <class F>
inline int engrun(engobj *e, bool slow, F step) {
  if (!slow) return step();
  e->ts = PyEval_SaveThread();
  int code = step();
  PyEval_RestoreThread(e->ts);
  e->ts = nullptr;
  return code;
}

// The result of a failed run: EvalError, chained to what a function of the
// caller's raised; or that exception itself when it is no Exception
// (KeyboardInterrupt, SystemExit: those must go on as they are).
PyObject *runerror(engobj *e, const calvix_result *r, PyObject *text);

// Engine.define, and the functions' part of freeing and collecting.
PyObject *engdefine(engobj *e, PyObject *args, PyObject *kwds);
void fnsfree(engobj *e);
int fnstraverse(engobj *e, visitproc visit, void *arg);
void fnsclear(engobj *e);

// Engine.compile, and the programs' part of closing an engine.
PyObject *engcompile(engobj *e, PyObject *text);
void progsfree(engobj *e);

// Module parts: each makes its type and adds it to the module.
bool errinit(PyObject *m);
bool enginit(PyObject *m);
bool varsinit(PyObject *m);
bool proginit(PyObject *m);
PyObject *varsmake(engobj *e);
PyObject *engvarsof(engobj *e);  // e.vars, made on first use
engobj *sharedobj();
