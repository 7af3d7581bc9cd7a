/*
 * Tests the profession tables, the talents with their illness penalties, and the progress of
 * training. The table tests are pure lookups in both directions between id, group, grade and
 * building class. The others write straight into person slot 0 and set the global date, because
 * training progress is worked out from the slot's record and the current time.
 */
#include "gamestate/gm_beruf.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"

#include <gtest/gtest.h>

namespace {

struct BerufCase {
  uint8_t id, gruppe, grad, klasse;
};

TEST(GmBeruf, IdsGradesAndGroups) {
  // Within a graded group the ids run against the grades: group 11 has ids 1 to 6, where 1 is
  // grade 6 and 6 is grade 1. Ids outside the table give zeros.
  const BerufCase cases[] = {
      {0, 0, 0, 0},    {1, 11, 6, 4},   {6, 11, 1, 4},   {7, 9, 6, 5},    {12, 9, 1, 5},  {18, 7, 1, 7},
      {24, 6, 1, 8},   {30, 8, 1, 9},   {32, 13, 0, 0},  {39, 5, 1, 14},  {45, 12, 1, 16}, {51, 1, 1, 18},
      {57, 10, 1, 19}, {63, 2, 1, 20},  {69, 3, 1, 21},  {70, 4, 6, 22},  {75, 4, 1, 22},  {76, 0, 0, 0},
  };
  for (const BerufCase& c : cases) {
    SCOPED_TRACE(int(c.id));
    EXPECT_EQ(gm_GetBerufGruppe(c.id), c.gruppe);
    EXPECT_EQ(gm_GetBerufGrad(c.id), c.grad);
    EXPECT_EQ(gm_GetBerufGebKlasse(c.id), c.klasse);
    // A grade or class of 0 means there is none, so there is no way back to the id or group.
    if (c.grad) {
      EXPECT_EQ(gm_GetBerufId(c.gruppe, c.grad), c.id);
    }
    if (c.klasse) {
      EXPECT_EQ(gm_GetGebKlasseBeruf(c.klasse), c.gruppe);
    }
  }
  EXPECT_EQ(gm_GetBerufId(11, 1), 6);
  EXPECT_EQ(gm_GetBerufId(11, 6), 1);
  EXPECT_EQ(gm_GetBerufId(13, 1), 0);
  EXPECT_EQ(gm_GetBerufId(11, 7), 0);
  EXPECT_EQ(gm_GetBerufGruppeByTyp(1), 11);
  EXPECT_EQ(gm_GetBerufGruppeByTyp(10), 0);
  EXPECT_EQ(gm_GetBerufGruppeByTyp(26), 4);
  uint8_t row[6];
  gm_GetColorEntry(7, row);
  EXPECT_EQ(row[4], 189);
  EXPECT_EQ(row[5], 4);
  uint8_t job[5];
  gm_GetJobTalente(19, job);
  EXPECT_EQ(job[2], 126);
}

class GmTalent : public ::testing::Test {
protected:
  // The record is filled by hand, without creating a person; slot and id are enough here.
  void SetUp() override {
    gm_Reset();
    gm_ResetDate();
    p = &gm_Characters[0];
    p->slot = 0;
    p->id = 1;
  }
  void TearDown() override { gm_Reset(); }
  gm_Character* p;
};

TEST_F(GmTalent, PenaltiesOfIllnesses) {
  // 252 is a full talent and reads as 1.0, so 126 reads as 0.5.
  for (uint8_t& t : p->talente) t = 252;
  EXPECT_FLOAT_EQ(gm_GetTalent(p, 1), 1.0f);
  p->talente[1] = 126;
  EXPECT_FLOAT_EQ(gm_GetTalent(p, 1), 0.5f);
  // Illness 2 at strength 15 halves talents 0 and 4 and leaves talent 2 alone. Only indices 0 to 4
  // exist; -1 reports a bad index or no person.
  p->zustand = gm_SetKrankheit(0, 2, 15);
  EXPECT_EQ(gm_GetKrankheit(p->zustand, 2), 15u);
  EXPECT_NEAR(gm_GetTalent(p, 0), 0.5f, 1e-5f);
  EXPECT_NEAR(gm_GetTalent(p, 4), 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(gm_GetTalent(p, 2), 1.0f);
  EXPECT_FLOAT_EQ(gm_GetTalent(p, 5), -1.0f);
  EXPECT_FLOAT_EQ(gm_GetTalent(nullptr, 0), -1.0f);
  EXPECT_FLOAT_EQ(gm_CompareWerte(1.0f, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(gm_CompareWerte(0.0f, 1.0f), 0.0f);
}

TEST_F(GmTalent, FieldsOfTheConditionWord) {
  uint32_t z = 0;
  // Filling the nine fields and then reading them back shows that none overlaps its neighbour.
  for (int k = 1; k <= 9; ++k) z = gm_SetKrankheit(z, k, 1);
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(gm_GetKrankheit(z, k), 1u) << k;
  EXPECT_EQ(gm_GetKrankheit(gm_SetKrankheit(z, 4, 0), 4), 0u);
  p->zustand = 0;
  // Kind 1 is left clear, yet nothing can be added: it is not among the kinds that gm_AddKrankheit
  // chooses from. On failure the kind is still written, as 0.
  for (int k = 2; k <= 9; ++k) p->zustand = gm_SetKrankheit(p->zustand, k, 1);
  int kind = -1;
  EXPECT_EQ(gm_AddKrankheit(p, &kind, nullptr), 0); // every kind taken: nothing
  EXPECT_EQ(kind, 0);
}

TEST_F(GmTalent, TrainingOfGradeOne) {
  p->beruf = 51; // group 1, grade 1, trains on talent 1
  p->talente[1] = 252;
  gm_CurrentDate.hour = 0;
  p->ausbildung = 0;
  gm_Date out{};
  float progress = gm_CalcAusbildung(0, &out);
  // 44 hours: 1 round 20 hours; trained 0 rounds at 00:00.
  EXPECT_FLOAT_EQ(progress, 0.0f);
  EXPECT_EQ(out.round, 1);
  EXPECT_EQ(out.hour, 20);
  // One trained round and 20 hours are 24 + 20 = 44 hours, the whole course.
  p->ausbildung = 1;
  gm_CurrentDate.hour = 20;
  EXPECT_FLOAT_EQ(gm_CalcAusbildung(0, &out), 1.0f);
  p->beruf = 46; // grade 6: no further training
  EXPECT_FLOAT_EQ(gm_CalcAusbildung(0, &out), 0.0f);
}

TEST(GmBerufCheck, NoPersonMayWorkNowhere) { EXPECT_EQ(gm_CheckBerufGebaeude(1, 0xffff), 0); }

} // namespace
