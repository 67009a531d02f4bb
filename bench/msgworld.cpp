// SPDX-License-Identifier: MIT
#include "msgworld.h"

msgworld::msgworld(bool fRuntime, const char *text) {
  client = host_client_new(fRuntime);
  if (!client || !host_client_loadctl(client, CALVIX_LIBRARY)) return;
  HFORM form = host_form_new(client, "Form1", 200, 100);
  if (form) ctl = host_ctl_create(form, "Calvix", "Calvix1", 10, 10, 28, 28);
  // A failed property set zeroes ctl, so callers have one value to test whichever step failed;
  // client keeps its handle, and the destructor ends it.
  if (ctl && !host_prop_set(ctl, "StrInput", text)) ctl = 0;
}

msgworld::~msgworld() {
  if (client) host_client_end(client);
}

USHORT msgwp(USHORT msg) {
  return msg == VBM_GETPROPERTY ? IDX_NUMVALUE : msg == VBM_SETPROPERTY ? IDX_STRINPUT : 0;
}
