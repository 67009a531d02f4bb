// SPDX-License-Identifier: MIT
// EvalError: a ValueError with the language's error number, its message,
// the bytes of the token where the evaluation stopped and the text. Its
// fields are plain attributes, so it pickles and copies as any exception.
#include "calvixpy.h"

// Created by errinit and null until then, so errinit must have succeeded before evalerror or
// codeerror can build an exception. This pointer keeps its own reference, apart from the one the
// module holds.
PyTypeObject *errtype;

static int errinit_(PyObject *self, PyObject *args, PyObject *kwds) {
  static const char *kw[] = {"number", "message", "offset", "length", "text", nullptr};
  PyObject *number, *message, *offset = nullptr, *length = nullptr, *text = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwds, "OO|OOO:EvalError", const_cast<char **>(kw), &number, &message,
                                   &offset, &length, &text))
    return -1;
  // One zero object stands in for both omitted numbers. offset and length may borrow it, so it is
  // released only after the last attribute is set.
  PyObject *zero = PyLong_FromLong(0);
  if (!zero) return -1;
  if (!offset) offset = zero;
  if (!length) length = zero;
  // ValueError's own init receives all five values, defaults filled in, so args has five items
  // even when the caller gave two. Pickling and copying rebuild the exception from args, and
  // errrepr looks for exactly that size. hint is not among them and travels in the instance dict.
  PyObject *all = PyTuple_Pack(5, number, message, offset, length, text);
  int rc = all ? reinterpret_cast<PyTypeObject *>(PyExc_ValueError)->tp_init(self, all, nullptr) : -1;
  Py_XDECREF(all);
  PyObject *vals[] = {number, message, offset, length, text, Py_None};
  static const char *names[] = {"number", "message", "offset", "length", "text", "hint"};
  // An rc of -1 from the tuple or the base init skips the loop, and the first attribute that
  // cannot be set ends it. hint starts as None here; the function hint replaces it later where
  // there is advice to give.
  for (int i = 0; rc == 0 && i < 6; i++) rc = PyObject_SetAttrString(self, names[i], vals[i]);
  Py_DECREF(zero);
  return rc;
}

static PyObject *errstr(PyObject *self) {
  // Each attribute is read only if the one before it was found, so a deleted one leaves its
  // AttributeError pending and the result null. With number 3, message "bad" and offset 4 the
  // string is "error 3: bad at offset 4", or "error 3: bad" when text is None.
  PyObject *number = PyObject_GetAttrString(self, "number");
  PyObject *message = number ? PyObject_GetAttrString(self, "message") : nullptr;
  PyObject *offset = message ? PyObject_GetAttrString(self, "offset") : nullptr;
  PyObject *text = offset ? PyObject_GetAttrString(self, "text") : nullptr;
  PyObject *hint = text ? PyObject_GetAttrString(self, "hint") : nullptr;
  PyObject *s = nullptr;
  if (hint) {
    // Only a failure of a text has a place in it.
    s = text == Py_None ? PyUnicode_FromFormat("error %S: %S", number, message)
                        : PyUnicode_FromFormat("error %S: %S at offset %S", number, message, offset);
    // The new string is built while the old s is still alive, and only then is the old one
    // released. If the formatting fails, s becomes null and the error is passed on.
    if (s && hint != Py_None) Py_SETREF(s, PyUnicode_FromFormat("%U; %S", s, hint));
  }
  Py_XDECREF(number);
  Py_XDECREF(message);
  Py_XDECREF(offset);
  Py_XDECREF(text);
  Py_XDECREF(hint);
  return s;
}

static PyObject *errrepr(PyObject *self) {
  PyObject *args = PyObject_GetAttrString(self, "args");
  if (!args) return nullptr;
  PyObject *s = nullptr;
  // Python code can assign args anew, so type and size are checked before the unchecked
  // PyTuple_GET_ITEM reads. Any other shape is printed as it is. Since this reads args, a later
  // change to an attribute such as offset does not show.
  if (PyTuple_Check(args) && PyTuple_GET_SIZE(args) == 5)
    s = PyUnicode_FromFormat("%s(%R, %R, offset=%R, length=%R, text=%R)", _PyType_Name(Py_TYPE(self)),
                             PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1), PyTuple_GET_ITEM(args, 2),
                             PyTuple_GET_ITEM(args, 3), PyTuple_GET_ITEM(args, 4));
  else
    s = PyUnicode_FromFormat("%s%R", _PyType_Name(Py_TYPE(self)), args);
  Py_DECREF(args);
  return s;
}

static PyType_Slot errslots[] = {
    {Py_tp_init, reinterpret_cast<void *>(errinit_)},
    {Py_tp_str, reinterpret_cast<void *>(errstr)},
    {Py_tp_repr, reinterpret_cast<void *>(errrepr)},
    {Py_tp_doc, const_cast<char *>(
                    "EvalError(number, message, offset=0, length=0, text=None)\n--\n\n"
                    "A text that did not evaluate, or a variable that did not fit.\n\n"
                    "number is the language's error (1 to 15; 16 for a name read that\n"
                    "nobody assigned, on a strict engine; 17 for a function of one's own\n"
                    "that failed, the exception it raised the cause), message its text,\n"
                    "offset and length the bytes (0-based, of the UTF-8 text for a str) of\n"
                    "the token at which the evaluation stopped, text the text as given;\n"
                    "hint, when not None, says what to do about it. A ValueError, so code\n"
                    "that catches ValueError for bad input catches it too.")},
    {0, nullptr}};

// Size, garbage collection and the instance dict come from ValueError.
static PyType_Spec errspec = {"calvix.EvalError", 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, errslots};

// PyModule_AddObjectRef takes a reference of its own, so errtype stays valid even if the name is
// deleted from the module. On false a Python exception is set.
bool errinit(PyObject *m) {
  errtype = reinterpret_cast<PyTypeObject *>(PyType_FromSpecWithBases(&errspec, PyExc_ValueError));
  return errtype && PyModule_AddObjectRef(m, "EvalError", reinterpret_cast<PyObject *>(errtype)) == 0;
}

// Takes over the reference to err. A null err means that building it failed and that exception is
// already set, so it is left standing. The result is null either way, which lets callers return it
// directly.
static PyObject *raise(PyObject *err) {
  if (err) {
    PyErr_SetObject(reinterpret_cast<PyObject *>(errtype), err);
    Py_DECREF(err);
  }
  return nullptr;
}

// The way out of a full table, which the language's message does not say;
// what strict names mean.
static bool hint(engobj *e, PyObject *err, int code) {
  // For other codes hint stays None, as errinit_ set it, and that counts as success.
  if (code != 13 && code != CALVIX_UNKNOWNVAR) return true;
  PyObject *s =
      code == CALVIX_UNKNOWNVAR
          ? PyUnicode_FromString("the engine has strict names: assign a name (in a text, through vars, or as "
                                 "a program's keyword) before reading it")
          :
      e->shared ? PyUnicode_FromFormat("the process-wide engine holds %d names, pi, PI, Pi and e among them: "
                                       "a calvix.Engine(names=N) of one's own holds up to %d",
                                       e->names, CALVIX_NAMES_MAX)
                : PyUnicode_FromFormat("the engine holds %d names, pi, PI, Pi and e among them: "
                                       "Engine(names=N) holds up to %d, and reset() clears all but those four",
                                       e->names, CALVIX_NAMES_MAX);
  // A string that could not be made counts as a failure too, with its exception still set for the
  // caller.
  int rc = s ? PyObject_SetAttrString(err, "hint", s) : -1;
  Py_XDECREF(s);
  return rc == 0;
}

// Returns null with an exception set: the EvalError, or whatever stopped it from being built. The
// "n" format reads a Py_ssize_t from the variable arguments, so the casts must stay. A null text
// becomes None, which makes errstr leave the offset out.
PyObject *evalerror(engobj *e, const calvix_result *r, PyObject *text) {
  PyObject *err = PyObject_CallFunction(reinterpret_cast<PyObject *>(errtype), "isnnO", r->error, r->message,
                                        static_cast<Py_ssize_t>(r->offset), static_cast<Py_ssize_t>(r->length),
                                        text ? text : Py_None);
  if (err && !hint(e, err, r->error)) Py_CLEAR(err);
  return raise(err);
}

// For failures that come with a bare code and no result, such as a variable lookup. offset, length
// and text take the defaults of errinit_: 0, 0 and None.
PyObject *codeerror(engobj *e, int code) {
  PyObject *err = PyObject_CallFunction(reinterpret_cast<PyObject *>(errtype), "is", code, calvix_message(code));
  if (err && !hint(e, err, code)) Py_CLEAR(err);
  return raise(err);
}
