/*
 * Gives each model test a freshly reset game and a small prototype set of its own. SetUp only
 * fills the set in memory; a test may still change it until it calls Open, which writes it to a
 * temporary directory and loads it from there. The model lives in globals, so both SetUp and
 * TearDown reset it to keep tests apart.
 */
#include "tests/gamestate/gm_fixture.h"

#include "engine3d/d3.h"
#include "gamestate/gm_character.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"

#include <cstdlib>
#include <filesystem>

void GmModel::SetUp() {
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  host_ClearMessageBoxes();
  d3_StartCore(); // objects of the last test go while their blocks are still tracked
  m_init(4096);
  gm_Reset();
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char tmpl[] = "/tmp/gm_testXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = std::string(tmpl) + "/";
  set = std::make_unique<fx_ProtoSet>();
  fx_ClearProtos(set.get());
  fx_ProtoSet* s = set.get();
  fx_SetObjekt(s, 1, 9, "Gulden");
  fx_SetObjekt(s, 2, 2, "Stube");
  fx_SetObjekt(s, 3, 2, "Kammer");
  fx_SetObjekt(s, 42, 13, "Warenlager");
  fx_SetObjekt(s, 84, 2, "Werkstatt");
  fx_SetObjekt(s, 146, 2, "Marktstand");
  fx_SetObjekt(s, 253, 2, "Eingangshalle");
  fx_SetObjekt(s, 255, 13, "Produktionslager");
  fx_SetObjekt(s, 278, 13, "Lagerflaeche");
  for (int c = 308; c <= 310; ++c) fx_SetObjekt(s, c, 29, "Karren");
  fx_SetObjekt(s, 437, 13, "Holzstapel");
  fx_SetObjekt(s, 477, 30, "Zugtier");
  for (int g : {341, 342, 343, 468}) fx_SetObjekt(s, g, 1, "Ware")->produzent = 6;
  fx_SetObjekt(s, 500, 1, "Brett")->produzent = 9;
  fx_SetObjekt(s, 501, 1, "Stein")->produzent = 13;

  gm_GebaeudeProt* haus = fx_SetGebaeude(s, 1, 2, "HAUS");
  fx_AddSlot(haus, 2, true);
  fx_AddSlot(haus, 3, true);
  fx_AddSlot(haus, 253, true);
  // The three workshops are alike except that 43 has one more slot, for 343.
  for (int g = 41; g <= 43; ++g) {
    gm_GebaeudeProt* w = fx_SetGebaeude(s, g, 4, "Schmiede");
    fx_AddSlot(w, 84, true);
    fx_AddSlot(w, 42, true);
    fx_AddSlot(w, 341, false);
    if (g == 43) fx_AddSlot(w, 343, false);
    w->lager1 = 1;
    w->lager2 = 5;
  }
  gm_GebaeudeProt* markt = fx_SetGebaeude(s, 10, 10, "Markt");
  fx_AddSlot(markt, 146, true);
  fx_AddSlot(markt, 278, true);
  gm_GebaeudeProt* rathaus = fx_SetGebaeude(s, 12, 11, "Rathaus");
  fx_AddSlot(rathaus, 253, true);
  fx_SetGebaeude(s, 30, 7, "Garten");
}

void GmModel::TearDown() {
  gm_Reset();
  d3_StartCore();
  err_Stop();
  std::filesystem::remove_all(dir);
}

int GmModel::Open(long geb_bytes, long obj_bytes) {
  // A fatal ASSERT needs a function returning void, so a failed write is recorded here and gm_Open
  // still runs.
  EXPECT_TRUE(fx_WriteProtos(set.get(), dir.c_str(), geb_bytes, obj_bytes));
  return gm_Open(dir.c_str());
}

// The slot must lie within gm_Characters. The id counter is not moved, so a test that goes on to
// create buildings or objects sets gm_IdCounter past the ids it gave by hand.
gm_Character* GmModel::Person(uint16_t slot, int32_t id, uint8_t kind) {
  gm_Character& c = gm_Characters[slot];
  c.slot = slot;
  c.id = id;
  c.kind = kind;
  return &c;
}
