// Plant maps on a bare 64-entry map: kinds, covering and placing, replanting, growth and the
// model files by stage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gamestate/gm_pflanze.h"

namespace {

// Each test gets its own map, but the id counter is global. It is set to 100 so that the first
// plant's id is known, and put back afterwards for other users.
class Plants : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(map, 0, sizeof map);
    // An entry is free by its stage, so the mark is set after the memory has been zeroed.
    for (init_Pflanze& e : map) e.stage = INIT_PFLANZE_FREI;
    saved = init_PflanzenId;
    init_PflanzenId = 100;
  }
  void TearDown() override { init_PflanzenId = saved; }
  // Gives an empty string when there is no model file, so a test can compare both outcomes
  // directly.
  std::string File(const init_Pflanze* e, int felled = 0) {
    char out[128];
    return init_PflanzenModelFile(e, felled, out, sizeof out) ? out : "";
  }
  init_Pflanze map[INIT_PFLANZEN];
  int32_t saved = 0;
};

TEST_F(Plants, TheThreeKinds) {
  struct Kind {
    int id;
    const char* name;
    int size, per_model, max;
  } kinds[] = {{439, "TANNE", 3, 1, 4}, {440, "BUCHE", 5, 1, 4}, {441, "EICHE", 5, 2, 8}};
  for (const Kind& k : kinds) {
    const init_PflanzenTyp* t = init_GetPflanzenTyp(k.id);
    ASSERT_NE(t, nullptr) << k.id;
    EXPECT_STREQ(t->name, k.name);
    EXPECT_EQ(t->size, k.size);
    EXPECT_EQ(t->stages_per_model, k.per_model);
    EXPECT_EQ(t->max_stage, k.max);
  }
  for (int none : {0, 438, 442, -1}) EXPECT_EQ(init_GetPflanzenTyp(none), nullptr) << none;
}

// Size 3 reaches one field to each side, so a fir at 10 covers 9 to 11. Another at 12 would need
// 11 to 13 and collides; at 13 it needs 12 to 14 and fits.
TEST_F(Plants, AFirCoversItsSquare) {
  init_Pflanze* fir = init_SetPflanze(map, 10, 10, 439, 0);
  ASSERT_NE(fir, nullptr);
  EXPECT_EQ(fir->id, 100);
  EXPECT_EQ(fir->stage, 1);
  EXPECT_EQ(fir->link, -1);
  EXPECT_EQ(init_FindPflanzeCovering(map, 11, 9), fir);
  EXPECT_EQ(init_FindPflanzeCovering(map, 12, 10), nullptr);
  EXPECT_EQ(init_CanPlacePflanze(map, 12, 10, 3), 0);
  EXPECT_EQ(init_CanPlacePflanze(map, 13, 10, 3), 1);
  EXPECT_EQ(init_CanPlacePflanze(map, 10, 10, 0), 0); // its centre
  EXPECT_EQ(init_FindPflanzeById(map, 100), fir);
  // This lookup compares centres only: the field is covered by the fir but is not its centre.
  EXPECT_EQ(init_FindPflanzeAt(map, 10, 11), nullptr);
}

// Replanting reuses the entry at that centre, so the counter moves once, from 100 to 101. Kind 0
// clears the entry, and the old pointer still shows the freed slot.
TEST_F(Plants, PlantingAtACentreKeepsTheIdAndRestarts) {
  init_Pflanze* fir = init_SetPflanze(map, 4, 4, 439, 0);
  fir->stage = 3;
  init_Pflanze* again = init_SetPflanze(map, 4, 4, 441, 0);
  EXPECT_EQ(again, fir);
  EXPECT_EQ(again->id, 100);
  EXPECT_EQ(again->kind, 441);
  EXPECT_EQ(again->stage, 1);
  EXPECT_EQ(again->size, 5);
  EXPECT_EQ(init_PflanzenId, 101);
  init_SetPflanze(map, 4, 4, 0, 0);
  EXPECT_EQ(fir->stage, INIT_PFLANZE_FREI);
  EXPECT_EQ(init_FindPflanzeAt(map, 4, 4), nullptr);
  EXPECT_EQ(fir->object, 0u);
}

TEST_F(Plants, AFullMapTakesNoMore) {
  // These firs overlap, one field apart, and are all accepted: init_SetPflanze does not check for
  // covered ground, so a caller has to ask init_CanPlacePflanze first.
  for (int i = 0; i < INIT_PFLANZEN; ++i) ASSERT_NE(init_SetPflanze(map, i, 0, 439, 0), nullptr);
  EXPECT_EQ(init_SetPflanze(map, 0, 5, 439, 0), nullptr);
  // The spot is far from every plant; the refusal comes from the lack of a free entry.
  EXPECT_EQ(init_CanPlacePflanze(map, 100, 100, 1), 0);
  EXPECT_EQ(init_SetPflanze(nullptr, 0, 0, 439, 0), nullptr);
}

TEST_F(Plants, AnOakGrowsToEightThroughItsModels) {
  init_Pflanze* oak = init_SetPflanze(map, 20, 20, 441, 0);
  // Indexed by stage, with entry 0 unused. The model is half the stage rounded down, but at least
  // 1: stage 1 gives 1, stage 5 gives 2.
  const int want_model[] = {0, 1, 1, 1, 2, 2, 3, 3, 4};
  for (int stage = 1; stage <= 8; ++stage) {
    ASSERT_EQ(oak->stage, stage);
    EXPECT_EQ(File(oak), "groups/vegetation/*pfl_EICHE_0" + std::to_string(want_model[stage]) + ".ogr") << stage;
    init_GrowPflanzen(map);
  }
  // The loop's last pass already tried to grow beyond stage 8; this is a second try at the limit.
  init_GrowPflanzen(map);
  EXPECT_EQ(oak->stage, 8);
}

TEST_F(Plants, TheBeechFileAndAKindWithoutARecord) {
  init_Pflanze* beech = init_SetPflanze(map, 2, 2, 440, 0);
  beech->stage = 3;
  EXPECT_EQ(File(beech), "groups/vegetation/*pfl_BUCHE_03.ogr");
  EXPECT_EQ(File(beech, 1), "groups/vegetation/*pfl_BUCHE_03_FALL.ogr");
  // A kind without a record still takes an entry, but has size 0 and no model.
  init_Pflanze* odd = init_SetPflanze(map, 30, 30, 7, 0);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->size, 0);
  EXPECT_EQ(File(odd), "");
  init_GrowPflanzen(map); // keeps its stage, loads nothing
  EXPECT_EQ(odd->stage, 1);
  EXPECT_EQ(beech->stage, 4);
}

} // namespace
