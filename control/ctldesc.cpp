// SPDX-License-Identifier: MIT
// How the library describes itself to the loader: its name, start-up and
// exit routines, export table and resources. The export table is made from
// lib/exports.txt and the resources from pictures.txt and the version, by
// the build.
#include "calvix.h"
#include "ctlinit.h"
#include "ctlproc.h"
#include "module.h"

static const modexport ctlexports[] = {
#include "ctlexports.inc"
    {nullptr, 0, nullptr},
};

extern const modres calvix_resources[];

static const moddesc ctldesc = {"CALVIX", LibMain, WEP, ctlexports, calvix_resources};

// Run when the image is mapped: it only hands the descriptor over, so that a
// plain client of the three evaluation functions starts no host.
__attribute__((constructor)) static void ctldescribe(void) { moddescribe(&ctldesc); }
