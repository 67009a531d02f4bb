// SPDX-License-Identifier: MIT
// What the control registers with the host and what the library exports.
#include <cstring>

#include "ctltest.h"

namespace {

// Compares the host's view of a loaded control with fixed expectations. The first two tests open a
// design client through the fixture and read the model and its property list by pointer from the
// host, leaving the client for the fixture's teardown to clear. The last one goes round the
// clients: it loads the module itself, looks up entry points and gives the handle back.
class Model : public HostTest {};

TEST_F(Model, TheRegisteredModel) {
  HINSTANCE lib = 0;
  HCLIENT c = design(&lib);
  ASSERT_EQ(host_client_modelcount(c), 1);
  const MODEL *m = host_client_model(c, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->usVersion, 0x0300);
  EXPECT_EQ(m->fl, 0x00000030u);
  // Ties the model to the export table: the procedure the host was given must be the one found
  // under the exported name in the same loaded module.
  EXPECT_EQ(reinterpret_cast<FARPROC>(m->pctlproc), GetProcAddress16(lib, "CALVIXCTLPROC"));
  EXPECT_EQ(m->fsClassStyle, 0x0003);
  EXPECT_EQ(m->flWndStyle, 0x40800000u);
  EXPECT_EQ(m->cbCtlExtra, 12);
  EXPECT_EQ(m->idBmpPalette, 8000);
  EXPECT_STREQ(m->npszDefCtlName, "Calvix");
  EXPECT_STREQ(m->npszClassName, "Calvix");
  // Compares addresses, not characters; the two lines above have already shown that the texts are
  // equal.
  EXPECT_NE(m->npszDefCtlName, m->npszClassName) << "two separate texts";
  EXPECT_EQ(m->npszParentClassName, nullptr);
  EXPECT_EQ(m->npeventlist, nullptr);
  EXPECT_EQ(m->nDefProp, 0);
  EXPECT_EQ(m->nDefEvent, 0);
  EXPECT_EQ(m->nValueProp, 0);
  EXPECT_EQ(m->usCtlVersion, 0);
}

TEST_F(Model, ThePropertyList) {
  HCLIENT c = design();
  const MODEL *m = host_client_model(c, 0);
  ASSERT_NE(m, nullptr);
  const PPROPINFO *list = m->npproplist;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], PPROPINFO_STD_NAME);
  EXPECT_EQ(list[1], PPROPINFO_STD_TAG);
  EXPECT_EQ(list[2], PPROPINFO_STD_LEFT);
  EXPECT_EQ(list[3], PPROPINFO_STD_TOP);
  struct {
    const char *name;
    DWORD fl;
    BYTE offset;
  } want[] = {
      {"StrInput", 0x00012601, 0},
      {"NumValue", 0x00016207, 4},
      {"IsNumExpr", 0x00016204, 8},
      {"StrLength", 0x00016202, 10},
  };
  for (int i = 0; i < 4; ++i) {
    // The standard entries fill places 0 to 3, so i = 3 reads list[7] and the closing null must
    // stand at list[8].
    const PROPINFO *p = list[4 + i];
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->npszName, want[i].name);
    EXPECT_EQ(p->fl, want[i].fl) << want[i].name;
    EXPECT_EQ(p->offsetData, want[i].offset) << want[i].name;
    EXPECT_EQ(p->infoData, 0) << want[i].name;
    EXPECT_EQ(p->dataDefault, 0) << want[i].name;
    EXPECT_EQ(p->npszEnumList, nullptr) << want[i].name;
    EXPECT_EQ(p->enumMax, 0) << want[i].name;
  }
  EXPECT_EQ(list[8], nullptr) << "the list ends after eight entries";
}

// The module's export table: every entry of the export list by name and by
// ordinal, the same address both ways.
TEST_F(Model, ExportsByNameAndOrdinal) {
  HINSTANCE lib = LoadLibrary16(ctllib());
  ASSERT_NE(lib, 0) << host_error();
  struct {
    const char *name;
    WORD ordinal;
  } exports[] = {
      {"WEP", 1}, {"CALVIXCTLPROC", 2}, {"VBINITCC", 3}, {"EXPRES", 5},
      {"VBTERMCC", 6}, {"MATSTRLEN", 7}, {"CHKEXPR", 8},
  };
  for (auto &e : exports) {
    FARPROC byname = GetProcAddress16(lib, e.name);
    // Needed beside the next check: if name and ordinal were both missing, two nulls would compare
    // equal.
    EXPECT_NE(byname, nullptr) << e.name;
    EXPECT_EQ(GetProcAddress16(lib, MAKEINTRESOURCE(e.ordinal)), byname) << e.name;
  }
  // Ordinal 4 is the gap between VBINITCC and EXPRES and must stay empty.
  EXPECT_EQ(GetProcAddress16(lib, MAKEINTRESOURCE(4)), nullptr);
  EXPECT_EQ(GetProcAddress16(lib, "LibMain"), nullptr) << "the start-up routine is not exported";
  auto wep = reinterpret_cast<INT (*)(INT)>(GetProcAddress16(lib, "WEP"));
  ASSERT_NE(wep, nullptr);
  EXPECT_EQ(wep(0), 1);
  EXPECT_EQ(wep(1), 1);
  FreeLibrary16(lib);
}

}  // namespace
