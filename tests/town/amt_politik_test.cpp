// The town's politicians (type 122) and office candidates (type 134) in a small town: an open
// office gets one or two candidates who apply, rain and snow keep the streets at five
// politicians, and one who sat down at 14:10 gets up in hour 16.
#include <gtest/gtest.h>

#include <cstring>

#include "actions/handlers/he_politik.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "engine3d/d3_figure.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "town/amt.h"

namespace {

constexpr uint32_t kOnDuty = 0x40000000u;

uint8_t byte_of(const HE& a, int at) { return a.data[at]; }

class Politics : public cmx::Model {
 protected:
  void SetUp() override {
    cmx::Model::SetUp();
    amt_InitAemter();
    rnd_LocalSeed(5);
    // The person filter: the computer's citizens not on duty and without a figure.
    gm_Hook.ob_MatchCharacterFilter = [](uint16_t, uint16_t slot, const ob_TargetFilter*, const gm_GebaeudeInst*) {
      const gm_Character* c = gm_CharacterAt(slot);
      return c && c->kind == 3 && !(c->flags & kOnDuty) && !gm_GetCharFigur(c) ? 1 : 0;
    };
  }
  void TearDown() override {
    gm_ResetHooks();
    amt_InitAemter();
    cmx::Model::TearDown();
  }
  void Pump() {
    for (int i = 0; i < 8; ++i) cmt::pump();
  }
  HE Action(uint8_t type, uint16_t person) {
    HE a{};
    a.type = type;
    a.serial = 999999; // in no table: its changes by command find nothing
    a.character_slot = person;
    a.flags = HE_FLAG_DECIDING;
    a.pending_change = -1;
    a.event_slot = -1;
    return a;
  }
  int Used(const HE& a) {
    int n = 0;
    for (int s = 0; s < 10; ++s) n += (byte_of(a, 16 * s + 9) & 0x01) != 0;
    return n;
  }
};

TEST_F(Politics, AnOpenOfficeGetsOneOrTwoCandidatesWhoApply) {
  gm_StadtCharacter = Person(0, 10);
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    amt_InitAemter();
    for (int s = 0; s < AMT_TOWN_SLOTS; ++s)
      if (s != 12) {
        ASSERT_EQ(Run(amt_RequestSetInhaber(s, Person(uint16_t(100 + s)), 255)), CM_STATE_DONE);
      }
    ASSERT_EQ(Run(amt_OpenAmt(10)), CM_STATE_DONE);
    rnd_LocalSeed(seed);
    gm_CurrentDate = {0, 9, 0, 0};
    HE a = Action(134, 0);
    he_AllocType134(&a);
    EXPECT_EQ(int32_t(a.next_run.hour), 17);
    EXPECT_EQ(int32_t(a.next_run.round), 0);
    Pump();
    gm_CurrentDate = {0, 17, 0, 0};
    he_RunType134(&a); // the candidates are created
    EXPECT_EQ(he_GetData32(&a, 0), 10);
    Pump();
    he_RunType134(&a); // they apply
    Pump();
    const amt_Slot s = [] {
      amt_Slot x{};
      amt_GetSlot(12, &x);
      return x;
    }();
    EXPECT_TRUE(s.bewerber == 1 || s.bewerber == 2) << seed << " " << s.bewerber;
    int applied = 0;
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && c.amt_extra[1] == 10) {
        ++applied;
        EXPECT_EQ(c.kind, 3);
        EXPECT_EQ(c.amt_extra[0], 10);
        EXPECT_GE(c.titel, 2);
        EXPECT_LE(c.titel, 4);
      }
    EXPECT_EQ(applied, s.bewerber);
    for (gm_Character& c : gm_Characters)
      if (c.amt_extra[1] == 10) gm_RemoveCharacter(c.slot, 1);
  }
  // No open office: the action waits for the next day's 17:00.
  amt_InitAemter();
  HE b = Action(134, 0);
  gm_CurrentDate = {3, 18, 0, 0};
  he_AllocType134(&b);
  EXPECT_EQ(int32_t(b.next_run.round), 4);
  Pump();
  gm_CurrentDate = b.next_run;
  he_RunType134(&b);
  EXPECT_EQ(int32_t(b.next_run.round), 5);
  EXPECT_EQ(int32_t(b.next_run.hour), 17);
  gm_StadtCharacter = nullptr;
}

TEST_F(Politics, RainAndSnowKeepTheStreetsAtFive) {
  gm_Character* actor = Person(1, 6);
  actor->active = 100;
  gm_GebaeudeInst* home = Building(cmx::kGebHuette, nullptr);
  for (int i = 0; i < 4; ++i) Building(cmx::kGebSonder + 1, nullptr)->objekt3d = uint32_t(i + 1); // a town hall
  for (uint16_t i = 0; i < 16; ++i) {
    gm_Character* p = Person(uint16_t(10 + i), 3);
    p->active = 100;
    gm_SetWohnsitz(p, home);
  }
  struct Case {
    int32_t weather;
    int low, high; // the most seen at once lies between
  };
  const Case cases[] = {{3, 5, 5}, {0, 6, 10}};
  for (const Case& c : cases) {
    gm_Hook.d3t_WeatherEmitters = c.weather ? [] { return int32_t(3); } : [] { return int32_t(0); };
    for (gm_Character& p : gm_Characters) p.flags &= ~kOnDuty;
    HE a = Action(122, actor->slot);
    gm_CurrentDate = {0, 10, 0, 0};
    he_AllocSimPoliticians(&a);
    EXPECT_EQ(int32_t(a.next_run.hour), 11);
    gm_CurrentDate = {0, 12, 0, 0};
    int most = 0;
    for (int run = 0; run < 1500; ++run) {
      he_RunSimPoliticians(&a);
      Pump();
      a.pending_change = -1;
      const int n = Used(a);
      most = n > most ? n : most;
    }
    EXPECT_GE(most, c.low) << c.weather;
    EXPECT_LE(most, c.high) << c.weather;
  }
}

// A citizen without a home comes out at a building the building finder gives him: one of
// the walk classes, whoever owns it; with none found he stays in.
TEST_F(Politics, OneWithoutAHomeStartsAtABuildingOfTheWalkClasses) {
  gm_Character* actor = Person(1, 6);
  actor->active = 100;
  gm_GebaeudeInst* hall = Building(cmx::kGebSonder + 1, nullptr);
  hall->objekt3d = 1;
  for (uint16_t i = 0; i < 4; ++i) Person(uint16_t(10 + i), 3)->active = 100; // no home
  static uint32_t asked_mask = 0;
  static int asked_owner = -1;
  for (bool found : {false, true}) {
    SCOPED_TRACE(found);
    asked_mask = 0;
    gm_Hook.ob_MatchGebaeudeFilter = found ? [](const gm_Character*, const ob_TargetFilter* f, const gm_GebaeudeInst*) {
      asked_mask = f->class_mask;
      asked_owner = f->owner_mode;
      return 1;
    } : [](const gm_Character*, const ob_TargetFilter* f, const gm_GebaeudeInst*) {
      asked_mask = f->class_mask;
      return 0;
    };
    for (gm_Character& p : gm_Characters) p.flags &= ~kOnDuty;
    HE a = Action(122, actor->slot);
    gm_CurrentDate = {0, 10, 0, 0};
    he_AllocSimPoliticians(&a);
    gm_CurrentDate = {0, 12, 0, 0};
    for (int run = 0; run < 50; ++run) {
      he_RunSimPoliticians(&a);
      Pump();
      a.pending_change = -1;
    }
    EXPECT_EQ(Used(a) > 0, found);
    uint32_t walk = 0;
    for (int c : {5, 7, 8, 9, 14, 15, 18, 20, 21, 22, 23, 24, 25, 26}) walk |= 1u << c;
    EXPECT_EQ(asked_mask & ~OB_KM_AKTIV, walk);
    if (found) {
      EXPECT_EQ(asked_owner, 0);
      EXPECT_EQ(he_GetData32(&a, 4), int32_t{hall->id}); // a copy: the record is packed
    }
  }
}

TEST_F(Politics, OneWhoSatDownAtTenPastTwoGetsUpInHourSixteen) {
  gm_Character* p = Person(10, 3);
  p->active = 100;
  gm_GebaeudeInst* home = Building(cmx::kGebHuette, nullptr);
  ch_Character figure{};
  figure.location_id = home->id;
  figure.room_id = 77;
  gm_SetCharFigur(p, &figure);
  // His figure has come in at the door: the walk leaves him there.
  gm_Hook.sv_CharacterAtDoor = [](const gm_Character*, gm_GebaeudeInst*) { return true; };
  HE a = Action(122, HE_NO_CHARACTER);
  gm_CurrentDate = {0, 10, 0, 0};
  he_AllocSimPoliticians(&a);
  he_SetData32(&a, 0, p->id);
  he_SetData32(&a, 4, home->id);
  he_SetDataByte(&a, 8, 3);
  he_SetDataByte(&a, 9, 0x09);
  struct Step {
    uint16_t hour;
    int32_t minute;
    bool sitting;
    uint8_t noted;
  };
  const Step steps[] = {{14, 10, true, 14}, {14, 55, true, 14}, {15, 30, true, 14}, {15, 55, true, 14}, {16, 0, false, 255}};
  for (const Step& s : steps) {
    gm_CurrentDate = {0, s.hour, s.minute, 0};
    a.pending_change = -1;
    he_RunSimPoliticians(&a);
    EXPECT_EQ((byte_of(a, 9) & 0x40) != 0, s.sitting) << s.hour << ":" << s.minute;
    EXPECT_EQ(byte_of(a, 12), s.noted) << s.hour << ":" << s.minute;
  }
  gm_SetCharFigur(p, nullptr);
}

} // namespace
