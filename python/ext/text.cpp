// SPDX-License-Identifier: MIT
// Texts across the boundary: what the engine reads is bytes, without a
// zero byte (it would end the text there, and what follows would be
// dropped without a word).
#include <cstring>

#include "calvixpy.h"

bool textget(PyObject *o, pytext *t) {
  t->own = nullptr;
  if (PyUnicode_Check(o)) {
    // The UTF-8 form is cached in the str (for an ASCII str it is the str
    // itself): no copy, and it lives as long as the caller's reference.
    t->s = PyUnicode_AsUTF8AndSize(o, &t->n);
    if (!t->s) return false;
  } else if (PyBytes_Check(o)) {
    t->s = PyBytes_AS_STRING(o);
    t->n = PyBytes_GET_SIZE(o);
  } else if (PyByteArray_Check(o) || PyMemoryView_Check(o)) {
    t->own = PyBytes_FromObject(o);
    if (!t->own) return false;
    t->s = PyBytes_AS_STRING(t->own);
    t->n = PyBytes_GET_SIZE(t->own);
  } else {
    PyErr_Format(PyExc_TypeError, "calvix: text must be str or bytes, not %.200s", Py_TYPE(o)->tp_name);
    return false;
  }
  if (std::memchr(t->s, 0, static_cast<size_t>(t->n))) {
    textfree(t);
    PyErr_SetString(PyExc_ValueError, "calvix: text contains a zero byte");
    return false;
  }
  return true;
}

PyObject *pyvalue(const calvix_result *r) {
  return r->type == CALVIX_INT ? PyLong_FromLong(r->ival) : PyFloat_FromDouble(r->dval);
}
