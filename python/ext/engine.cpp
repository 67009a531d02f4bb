// SPDX-License-Identifier: MIT
// calvix.Engine: an engine of its own (a variable table and a random
// generator no other engine sees), and the process-wide one under the same
// type. A long text is evaluated without the GIL, so threads on separate
// engines run in parallel; a lock of the engine's own keeps one call at a
// time on each.
#include <new>

#include "calvixpy.h"

// Wraps calvix engines as a Python type and guards each one with a mutex and an owner mark. An
// evaluation gets its text first, takes the engine with engenter, runs it through engrun, builds
// the value or the error while still holding it, then calls engleave. Reset and close go through
// the same pair. Closing sets h to null under the lock, and engenter checks h after locking, so a
// call that waited through a close gets ValueError. enginit makes the type first, then the shared
// engine from it.
PyTypeObject *engtype;
// Null until enginit sets it. The reference it holds is not given up, and sharedobj lends the
// pointer without adding one.
static engobj *shared;

engobj *sharedobj() { return shared; }

// A true result must be paired with engleave. On false the lock is not held and an exception is
// set, so the caller just cleans up and returns.
bool engenter(engobj *e) {
  unsigned long me = PyThread_get_thread_ident();
  if (!e->mtx.try_lock()) {
    // The holder may be this thread, inside a function the engine called:
    // waiting would wait for ourselves.
    if (e->owner.load(std::memory_order_relaxed) == me) {
      PyErr_SetString(PyExc_RuntimeError, "calvix: the engine is evaluating; a function it calls may not use it");
      return false;
    }
    // The holder may need the GIL to finish (a function of the caller's),
    // so the wait must not hold it.
    Py_BEGIN_ALLOW_THREADS
    e->mtx.lock();
    Py_END_ALLOW_THREADS
  }
  // Checked after the lock is held, not before: another thread may have closed the engine while
  // this one waited.
  if (!e->h) {
    e->mtx.unlock();
    PyErr_SetString(PyExc_ValueError, "calvix: the engine is closed");
    return false;
  }
  // Relaxed order is enough here, because a thread compares the mark with its own ident alone, and
  // the mutex orders everything else.
  e->owner.store(me, std::memory_order_relaxed);
  return true;
}

void engleave(engobj *e) {
  // The mark is cleared before the unlock. The other way round, the next holder could store its
  // ident first and have it wiped by this late 0, and its own nested call would then wait for
  // itself.
  e->owner.store(0, std::memory_order_relaxed);
  e->mtx.unlock();
}

PyObject *engeval(engobj *e, PyObject *text) {
  pytext t;
  // The text is fetched before the engine is taken, so a bad argument fails without waiting and
  // there is no lock to give back.
  if (!textget(text, &t)) return nullptr;
  if (!engenter(e)) {
    textfree(&t);
    return nullptr;
  }
  calvix_result r;
  // The limit counts bytes, not characters: 700 characters of three UTF-8 bytes each make 2100,
  // which reaches 2048 and runs without the GIL.
  int code = engrun(e, t.n >= GILBYTES, [&] { return calvix_evaln(e->h, t.s, static_cast<size_t>(t.n), &r); });
  // Still holding the engine: a failing function's message is the
  // engine's, and what it raised too, until the next evaluation.
  PyObject *v = code ? runerror(e, &r, text) : pyvalue(&r);
  engleave(e);
  // The text must stay alive until here, since the evaluation reads t.s directly.
  textfree(&t);
  return v;
}

static engobj *engalloc(PyTypeObject *type) {
  // tp_alloc returns zeroed memory and runs no C++ constructors. Zero serves as the start value of
  // the plain fields (null pointers, shared false), while the mutex and the atomic are constructed
  // in place below.
  auto *e = reinterpret_cast<engobj *>(type->tp_alloc(type, 0));
  if (!e) return nullptr;
  new (&e->mtx) std::mutex();
  new (&e->owner) std::atomic<unsigned long>(0);
  return e;
}

static PyObject *engnew(PyTypeObject *type, PyObject *args, PyObject *kwds) {
  static const char *kw[] = {"names", "strict", nullptr};
  PyObject *names = nullptr, *strict = Py_False;
  // strict comes after the $ and so can be given by keyword alone. names is taken as a plain
  // object so that the checks below can choose the error.
  if (!PyArg_ParseTupleAndKeywords(args, kwds, "|O$O:Engine", const_cast<char **>(kw), &names, &strict))
    return nullptr;
  int isstrict = PyObject_IsTrue(strict);
  if (isstrict < 0) return nullptr;
  long n = CALVIX_NAMES_DEFAULT;
  if (names) {
    // True is an int to Python, but no count of names.
    if (!PyLong_Check(names) || PyBool_Check(names)) {
      PyErr_SetString(PyExc_TypeError, "calvix: names must be an int");
      return nullptr;
    }
    int over;
    n = PyLong_AsLongAndOverflow(names, &over);
    if (n == -1 && PyErr_Occurred()) return nullptr;
    // An int too big for a long, such as 10**30, gives n == -1 with over set and no exception, so
    // it gets past the line above and is refused here as out of range.
    if (over || n < CALVIX_NAMES_MIN || n > CALVIX_NAMES_MAX) {
      PyErr_Format(PyExc_ValueError, "calvix: an engine holds %d to %d names, not %R", CALVIX_NAMES_MIN,
                   CALVIX_NAMES_MAX, names);
      return nullptr;
    }
  }
  engobj *e = engalloc(type);
  if (!e) return nullptr;
  e->names = static_cast<int>(n);
  e->strict = isstrict;
  calvix_config c = CALVIX_CONFIG_INIT;
  c.names = e->names;
  c.strict = isstrict;
  if (calvix_create(&c, &e->h)) {
    // Dropping the sole reference runs engdealloc, which skips calvix_free when h is null.
    Py_DECREF(e);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject *>(e);
}

static int engtraverse(engobj *e, visitproc visit, void *arg) {
  // An instance of a heap type owns a reference to its type, so the collector has to be shown it.
  // engdealloc drops that reference.
  Py_VISIT(Py_TYPE(e));
  Py_VISIT(e->vars);
  return fnstraverse(e, visit, arg);
}

static int engclear(engobj *e) {
  Py_CLEAR(e->vars);
  fnsclear(e);
  return 0;
}

static void engdealloc(engobj *e) {
  PyTypeObject *type = Py_TYPE(e);
  // Untracked first, so that a collection started by the releases below does not traverse a
  // half-dismantled object.
  PyObject_GC_UnTrack(e);
  if (e->weakrefs) PyObject_ClearWeakRefs(reinterpret_cast<PyObject *>(e));
  engclear(e);
  // Nobody can be evaluating: a call holds a reference.
  progsfree(e);
  if (e->h && !e->shared) calvix_free(e->h);
  // The function records go after the engine, because its rows point at them.
  fnsfree(e);
  // Matches the placement new in engalloc; tp_free releases raw memory and runs no destructors.
  e->mtx.~mutex();
  type->tp_free(e);
  Py_DECREF(type);
}

static PyObject *engevalm(engobj *e, PyObject *text) { return engeval(e, text); }

static PyObject *engreset(engobj *e, PyObject *) {
  // The lock is needed even with the GIL held, since another thread may be evaluating a long text
  // on this engine without it.
  if (!engenter(e)) return nullptr;
  calvix_reset(e->h);
  engleave(e);
  Py_RETURN_NONE;
}

static PyObject *engclose(engobj *e, PyObject *) {
  // A closed engine is answered here, before engenter would raise ValueError for it; this is what
  // makes a second close harmless.
  if (e->shared || !e->h) Py_RETURN_NONE;
  if (!engenter(e)) return nullptr;
  // Same order as in engdealloc: programs, engine, then function records.
  progsfree(e);
  calvix_free(e->h);
  e->h = nullptr;
  fnsfree(e);
  engleave(e);
  Py_RETURN_NONE;
}

static PyObject *engenterctx(PyObject *e, PyObject *) { return Py_NewRef(e); }

static PyObject *engexit(engobj *e, PyObject *const *, Py_ssize_t) {
  // Leaving the with block from inside a function the engine is calling fails with RuntimeError,
  // as close does there.
  if (!engclose(e, nullptr)) return nullptr;
  // False tells Python not to swallow an exception raised in the with block.
  Py_RETURN_FALSE;
}

static PyObject *engrepr(engobj *e) {
  const char *what = e->shared ? "calvix.Engine, the process-wide one" : "calvix.Engine";
  if (!e->h) return PyUnicode_FromFormat("<%s: closed>", what);
  // A repr must neither wait nor fail: a busy engine is shown as such.
  if (!e->mtx.try_lock()) return PyUnicode_FromFormat("<%s: %d names, evaluating>", what, e->names);
  int count = calvix_count(e->h);
  e->mtx.unlock();
  return PyUnicode_FromFormat("<%s: %d of %d names%s>", what, count, e->names, e->strict ? ", strict" : "");
}

PyObject *engvarsof(engobj *e) {
  // If varsmake fails, vars stays null, the null is passed on with its exception, and the next
  // access tries again.
  if (!e->vars) e->vars = varsmake(e);
  return Py_XNewRef(e->vars);
}

static PyObject *engvars(engobj *e, void *) { return engvarsof(e); }

static PyObject *engnames(engobj *e, void *) { return PyLong_FromLong(e->names); }
static PyObject *engclosed(engobj *e, void *) { return PyBool_FromLong(!e->h); }
static PyObject *engstrict(engobj *e, void *) { return PyBool_FromLong(e->strict); }

// The flags must match the real signatures: define takes keywords and __exit__ an argument array,
// hence their casts through void (*)().
static PyMethodDef engmethods[] = {
    {"eval", reinterpret_cast<PyCFunction>(engevalm), METH_O,
     "eval($self, text, /)\n--\n\nThe value of the text, an int or a float exactly as the engine computed\n"
     "it, with all its effects (assignments, names made, random draws);\nraises EvalError when it fails."},
    {"reset", reinterpret_cast<PyCFunction>(engreset), METH_NOARGS,
     "reset($self, /)\n--\n\nBack to the state at load: the constants with their values, no other\n"
     "names, the random sequence from its start."},
    {"close", reinterpret_cast<PyCFunction>(engclose), METH_NOARGS,
     "close($self, /)\n--\n\nFree the engine now rather than when it is collected; later calls raise\n"
     "ValueError. Closing twice is harmless; the process-wide engine is never\nclosed."},
    {"define", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(engdefine)), METH_VARARGS | METH_KEYWORDS,
     "define($self, /, name, fn, nargs=None)\n--\n\nAdd a function of one's own: name(...) in a text calls fn with the\n"
     "arguments as ints and floats, and takes what it returns (an int or a\n"
     "float). nargs is how many arguments it takes, 0 to 8, or -1 for any\n"
     "number; by default the parameters fn requires (-1 when it takes *args).\n"
     "An exception in fn fails the evaluation with EvalError 17, its cause\n"
     "the exception."},
    {"compile", reinterpret_cast<PyCFunction>(engcompile), METH_O,
     "compile($self, text, /)\n--\n\nThe text compiled once for this engine, a Program: prog() runs it,\n"
     "prog(x=1.5, n=3) sets those variables and runs it. Running gives what\n"
     "eval(text) would give at that moment, faster. Every text compiles: one\n"
     "that is no valid expression fails when run, as eval fails."},
    {"__enter__", engenterctx, METH_NOARGS, nullptr},
    {"__exit__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(engexit)), METH_FASTCALL, nullptr},
    {nullptr, nullptr, 0, nullptr}};

static PyGetSetDef enggetset[] = {
    {"vars", reinterpret_cast<getter>(engvars), nullptr,
     "The variables as a mapping from names to values, in the order they were\nmade, the constants pi, PI, Pi "
     "and e first.",
     nullptr},
    {"names", reinterpret_cast<getter>(engnames), nullptr, "How many names the table holds, the constants among them.",
     nullptr},
    {"closed", reinterpret_cast<getter>(engclosed), nullptr, "True once close() has freed the engine.", nullptr},
    {"strict", reinterpret_cast<getter>(engstrict), nullptr,
     "True when reading a name nobody assigned is error 16 (unknown variable).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// PyType_FromSpec learns from this entry where the weak reference list lies; without it, instances
// could not be weakly referenced.
static PyMemberDef engmembers[] = {
    {"__weaklistoffset__", T_PYSSIZET, offsetof(engobj, weakrefs), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

static PyType_Slot engslots[] = {
    {Py_tp_members, engmembers},
    {Py_tp_new, reinterpret_cast<void *>(engnew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(engdealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(engtraverse)},
    {Py_tp_clear, reinterpret_cast<void *>(engclear)},
    {Py_tp_repr, reinterpret_cast<void *>(engrepr)},
    {Py_tp_methods, engmethods},
    {Py_tp_getset, enggetset},
    {Py_tp_doc, const_cast<char *>(
                    "Engine(names=10, *, strict=False)\n--\n\n"
                    "An engine of its own: variables and a random generator that no other\n"
                    "engine sees. names is how many names its table holds, the four\n"
                    "constants among them (4 to 4096; the language's 10 by default). With\n"
                    "strict, reading a name that no text and no caller assigned is error 16\n"
                    "(unknown variable) instead of a new variable worth 0.\n\n"
                    "One thread at a time evaluates on an engine: a call waits for the one\n"
                    "before it, so threads may share an engine safely; threads on engines\n"
                    "of their own run in parallel (evaluating a text of 2048 bytes or more\n"
                    "releases the GIL).")},
    {0, nullptr}};

// BASETYPE allows Python subclasses, which is why engnew allocates from the type it is passed
// rather than from engtype.
static PyType_Spec engspec = {"calvix.Engine", sizeof(engobj), 0,
                              Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, engslots};

bool enginit(PyObject *m) {
  engtype = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&engspec));
  // PyModule_AddObjectRef takes a reference of its own, so engtype keeps the one from
  // PyType_FromSpec.
  if (!engtype || PyModule_AddObjectRef(m, "Engine", reinterpret_cast<PyObject *>(engtype))) return false;
  // The process-wide engine, the one expres uses: never freed, so the
  // module keeps it for good.
  shared = engalloc(engtype);
  if (!shared) return false;
  // This flag makes engclose do nothing and engdealloc leave the handle alone.
  shared->shared = true;
  shared->names = CALVIX_NAMES_DEFAULT;
  shared->h = calvix_shared();
  return PyModule_AddObjectRef(m, "_shared", reinterpret_cast<PyObject *>(shared)) == 0;
}
