// SPDX-License-Identifier: MIT
#include "ctlmodel.h"

#include "ctlproc.h"
#include "ctlrec.h"

// The input alone asks for the set message; the three outputs alone ask
// for the get message, so that reading one of them recomputes all three.
#define PF_input (PF_fSetData | PF_fSetMsg | PF_fGetData | PF_fSaveData)
#define PF_output (PF_fSetData | PF_fGetData | PF_fGetMsg | PF_fSaveData)

const PROPINFO Property_StringIn = {"StrInput", DT_HSZ | PF_input, offsetof(tagCALVIX, hszStringIn), 0, 0, nullptr, 0};
const PROPINFO Property_Result = {"NumValue", DT_REAL | PF_output, offsetof(tagCALVIX, usReal), 0, 0, nullptr, 0};
const PROPINFO Property_BooleanValue = {"IsNumExpr", DT_BOOL | PF_output, offsetof(tagCALVIX, bBooleanValue), 0, 0, nullptr, 0};
const PROPINFO Property_IntegerValue = {"StrLength", DT_SHORT | PF_output, offsetof(tagCALVIX, usIntegerValue), 0, 0, nullptr, 0};

static_assert((DT_HSZ | PF_input) == 0x00012601);
static_assert((DT_REAL | PF_output) == 0x00016207);
static_assert((DT_BOOL | PF_output) == 0x00016204);
static_assert((DT_SHORT | PF_output) == 0x00016202);

const PPROPINFO Calvix_Properties[9] = {
    PPROPINFO_STD_NAME,     PPROPINFO_STD_TAG, PPROPINFO_STD_LEFT,     PPROPINFO_STD_TOP,
    &Property_StringIn,     &Property_Result,  &Property_BooleanValue, &Property_IntegerValue,
    nullptr,
};

// Two separate texts, as the host may keep the class name and the default
// control name apart.
static const char szDefCtlName[] = "Calvix";
static const char szClassName[] = "Calvix";

const MODEL modelCalvix = {
    VB_VERSION,
    MODEL_fInitMsg | MODEL_fLoadMsg,  // both notifications go to default processing
    CalvixCtlProc,
    CS_VREDRAW | CS_HREDRAW,
    WS_CHILD | WS_BORDER,
    sizeof(tagCALVIX),
    IDBMP_CALVIX,
    szDefCtlName,
    szClassName,
    nullptr,  // no parent class
    Calvix_Properties,
    nullptr,  // no events
    0,
    0,
    0,
    0,
};

static_assert((MODEL_fInitMsg | MODEL_fLoadMsg) == 0x00000030);
static_assert((CS_VREDRAW | CS_HREDRAW) == 0x0003);
static_assert((WS_CHILD | WS_BORDER) == 0x40800000L);
