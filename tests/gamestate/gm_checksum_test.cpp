#include "gamestate/gm_checksum.h"

#include <functional>

#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "tests/gamestate/gm_fixture.h"

namespace {

using Checksum = GmModel;

// What one machine writes into a building record for itself leaves the checksum alone; what
// every machine shares moves it.
TEST_F(Checksum, PerMachineBuildingFieldsStayOutSharedOnesCount) {
  ASSERT_EQ(Open(), 0);
  gm_GebaeudeInst* geb = gm_CreateGebaeude(41, GM_SLOT_NONE);
  ASSERT_NE(geb, nullptr);
  struct Case {
    const char* field;
    std::function<void(gm_GebaeudeInst*)> change;
    bool counts;
  };
  const Case cases[] = {
      {"eingang", [](gm_GebaeudeInst* g) { g->eingang = int16_t(g->eingang + 7); }, false},
      {"script_id", [](gm_GebaeudeInst* g) { g->script_id = 4711; }, false},
      {"objekt3d", [](gm_GebaeudeInst* g) { g->objekt3d = 99; }, false},
      {"konten", [](gm_GebaeudeInst* g) { g->konten[3] = 5; }, false},
      {"zustand", [](gm_GebaeudeInst* g) { g->zustand = uint8_t(g->zustand - 1); }, true},
      {"besitzer", [](gm_GebaeudeInst* g) { g->besitzer = 3; }, true},
      {"faktor", [](gm_GebaeudeInst* g) { g->faktor = 1.5f; }, true},
  };
  for (const Case& c : cases) {
    const gm_GebaeudeInst saved = *geb;
    const uint32_t before = gm_StateCrc();
    c.change(geb);
    EXPECT_EQ(gm_StateCrc() != before, c.counts) << c.field;
    *geb = saved;
    EXPECT_EQ(gm_StateCrc(), before) << c.field;
  }
}

// A workplace's selected bit is this machine's choice; its present bit, set by the tick on
// every machine, counts.
TEST_F(Checksum, AWorkplacesSelectedBitStaysOutItsPresentBitCounts) {
  ASSERT_EQ(Open(), 0);
  gm_GebaeudeInst* geb = gm_CreateGebaeude(41, GM_SLOT_NONE);
  ASSERT_NE(geb, nullptr);
  gm_ObjektInst* cart = gm_CreateObjekt(geb->id, 308, 1);
  ASSERT_NE(cart, nullptr);
  const uint32_t before = gm_StateCrc();
  cart->class_data[GM_WORKPLACE_FLAGS] |= uint8_t(GM_WORKPLACE_SELECTED);
  EXPECT_EQ(gm_StateCrc(), before);
  cart->class_data[GM_WORKPLACE_FLAGS] |= uint8_t(GM_WORKPLACE_PRESENT);
  EXPECT_NE(gm_StateCrc(), before);
}

// The dynasty words each machine adds to for itself stay out (the loot counter among them: a
// combat's run on each machine counts its own); the ransom total, booked alike on every
// machine, counts.
constexpr int kDynLoot = 2;

TEST_F(Checksum, PerMachineDynastyWordsStayOutTheRansomTotalCounts) {
  ASSERT_EQ(Open(), 0);
  gm_Dynastie& d = gm_Dynastien[0];
  const struct {
    int word;
    bool counts;
  } cases[] = {{GM_DYN_INVESTITIONEN, false}, {GM_DYN_BESTECHUNGEN, false}, {GM_DYN_DIEBE_EINNAHMEN, false},
               {GM_DYN_EINBRUCH_SUMME, false}, {kDynLoot, false},           {GM_DYN_LOESEGELD_SUMME, true}};
  for (const auto& c : cases) {
    const int32_t saved = d.worte[c.word];
    const uint32_t before = gm_StateCrc();
    d.worte[c.word] += 700;
    EXPECT_EQ(gm_StateCrc() != before, c.counts) << c.word;
    d.worte[c.word] = saved;
  }
}

} // namespace
