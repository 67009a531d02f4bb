// SPDX-License-Identifier: MIT
// The world the message benchmarks run in: a client with the control loaded
// through the stand-in loader, a form, and one instance whose StrInput holds
// the text. Only where the build has the control and the stand-in host
// (CALVIX_LIBRARY names libcalvix.so).
#pragma once
#include "host.h"

enum { IDX_STRINPUT = 4, IDX_NUMVALUE = 5 };  // places in the model's property list

// fRuntime picks a program running on its own (no picture to paint) or the
// design environment (the 28 x 28 picture painted on every property
// message). ctl is 0 when the world could not be built; host_error() says why.
struct msgworld {
  HCLIENT client = 0;
  HCTL ctl = 0;
  msgworld(bool fRuntime, const char *text);
  ~msgworld();
  msgworld(const msgworld &) = delete;
  msgworld &operator=(const msgworld &) = delete;
};

// The wp a message carries: the property it names (NumValue for a get,
// StrInput for a set), 0 for any other message. The control never looks at
// lp, so none carries one.
USHORT msgwp(USHORT msg);
