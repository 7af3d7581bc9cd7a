// Training, the secret meeting and the item effects against the real model and loop-back
// commands, with recording fakes for the figures and the particle entries.
#include <cstring>
#include <vector>

#include "actions/handlers/he_items.h"
#include "actions/handlers/he_sammeln.h"
#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_items.h"
#include "gamestate/gm_gebaeude.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/model_records.h"

namespace {

constexpr int kWerkraum = 133, kLager = 42, kGebWerk = 56, kGebHaus = 2;
constexpr int kGotoBuilding = 53, kStopScript = 77; // command types

// A stand-in item-use row: prototype, duration in minutes, group, strength, once bit, handler.
using Use = ob_ItemUse;
const Use kUses[] = {{375, 180, 0, 0.0f, 0, nullptr}, {376, 180, 0, 0.0f, 0, nullptr}, {377, 0, 0, 0.0f, 0, nullptr}};

// The particle entries: systems made, switched off, disposed, and what the fake reports.
struct Particles {
  int32_t made = 0, offs = 0, disposed = 0;
  bool create = true;     // whether creation gives a system
  int32_t state = 0;      // what the state entry reports
  const char* texture = nullptr;
  uint32_t colour = 0;
  d3_Vec3 source{};
};
Particles g_par;
int g_system_storage[4];
int32_t g_at = -1; // the building every figure stands in

class Items : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetObjekt(s, kWerkraum, 2, "Werkraum");
    fx_SetObjekt(s, kLager, 3, "Lager");
    gm_GebaeudeProt* w = fx_SetGebaeude(s, kGebWerk, 21, "Werk");
    for (int o : {kWerkraum, kLager}) fx_AddSlot(w, o, true);
    gm_GebaeudeProt* h = fx_SetGebaeude(s, kGebHaus, 1, "Haus");
    fx_AddSlot(h, kWerkraum, true);
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    werk = fx_Building(kGebWerk, player);
    ASSERT_NE(werk, nullptr);
    werkraum = gm_FindInTree(gm_FirstObjekt(werk), kWerkraum);
    player->active = 1;
    g_par = Particles{};
    g_at = werk->id;
    gm_Hook.ob_FindItemUse = [](int prototype) -> const ob_ItemUse* {
      for (const Use& u : kUses)
        if (u.prototype == prototype) return &u;
      return nullptr;
    };
    gm_Hook.sv_ChangePlayerHE = [](gm_GebaeudeInst*, gm_ObjektInst*, uint16_t slot, HE* action) {
      gm_Characters[slot].handlung = he_ToRef(action);
    };
    d3_Hook.d3t_CreateObjectEmitter = [](d3_Object*, const char* texture, int32_t, uint32_t colour,
                                         const d3_Vec3* source, int32_t, float, float, float, float,
                                         float) -> d3_ParticleSystem* {
      if (!g_par.create) return nullptr;
      ++g_par.made;
      g_par.texture = texture;
      g_par.colour = colour;
      g_par.source = *source;
      return reinterpret_cast<d3_ParticleSystem*>(g_system_storage);
    };
    d3_Hook.d3t_ObjectEmitterState = [](d3_ParticleSystem*, const d3_Object*, int32_t off) -> int32_t {
      if (off) ++g_par.offs;
      return g_par.state;
    };
    d3_Hook.d3_par_Dispose = [](d3_ParticleSystem*) { ++g_par.disposed; };
    d3_Hook.ch_GetLocation = [](const ch_Character*, int32_t* scene, int32_t* building, int32_t* room) {
      *scene = 0, *building = g_at, *room = -1;
    };
  }
  void TearDown() override {
    for (gm_Character& c : gm_Characters) gm_SetCharFigur(&c, nullptr);
    gm_SetGeb3DObjekt(werk, nullptr);
    he_ForgetEffects();
    d3_ResetHooks();
    World::TearDown();
  }
  HE* Request(uint8_t type, uint8_t flags, int32_t person_id, const std::vector<std::pair<int, int32_t>>& words,
              std::vector<std::pair<int, uint8_t>> bytes = {}) {
    HE_request r = he_NewRequest(type, person_id, flags);
    r.owner = type == 22 ? werk->id : -1;
    r.start_date = gm_CurrentDate;
    for (auto [at, v] : words) std::memcpy(r.data + at, &v, 4);
    for (auto [at, v] : bytes) r.data[at] = v;
    cm_RequestAllocHE(&r);
    Pump();
    std::vector<HE*> all = Of(type);
    return all.empty() ? nullptr : all.back();
  }
  void Step(int32_t seconds) {
    gm_AddTime(&gm_CurrentDate, 0, 0, seconds);
    he_RunScheduled();
    Pump();
  }
  gm_Character* Worker(uint16_t slot) {
    gm_Character* w = Mensch(slot, 0);
    w->active = 1;
    gm_SetArbeitsplatz(w, werk);
    return w;
  }

  gm_GebaeudeInst* werk = nullptr;
  gm_ObjektInst* werkraum = nullptr;
  d3_Object scene_object{};
  ch_Character figures[4]{};
};

// A trainee at 250 gains at most 2 and ends at the next run; a second training of the same
// trainee is refused; a talent index from a peer outside 0 to 4 makes nothing.
TEST_F(Items, Training) {
  gm_CurrentDate = {1, 9, 0, 0};
  gm_Character* t = Worker(20);
  t->talente[3] = 250;
  HE* a = Request(22, HE_FLAG_RESTRICTED, player->id, {{HE_TRAIN_PERSON, +t->id}, {HE_TRAIN_ROOM, +werkraum->id}},
                  {{HE_TRAIN_TALENT, 3}});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(he_FromRef(t->handlung), a);
  const gm_Date end = he_GetDataDate(a, HE_TRAIN_END);
  EXPECT_EQ(+end.hour, 15);
  EXPECT_EQ(+end.minute, 30);
  EXPECT_EQ(Request(22, HE_FLAG_RESTRICTED, player->id, {{HE_TRAIN_PERSON, +t->id}, {HE_TRAIN_ROOM, -1}},
                    {{HE_TRAIN_TALENT, 2}}),
            a);
  EXPECT_EQ(Of(22).size(), 1u);
  EXPECT_EQ(Request(22, HE_FLAG_RESTRICTED, player->id, {{HE_TRAIN_PERSON, +Worker(21)->id}}, {{HE_TRAIN_TALENT, 9}}),
            a);
  for (int i = 0; i < 6 * 35 && t->talente[3] == 250; ++i) Step(10);
  EXPECT_EQ(+t->talente[3], 252);
  ASSERT_EQ(Of(22).size(), 1u);
  for (int i = 0; i < 6 * 31 && !Of(22).empty(); ++i) Step(10);
  EXPECT_TRUE(Of(22).empty());
  EXPECT_EQ(+t->talente[3], 252);
  EXPECT_EQ(+t->handlung, 0u);
}

// Training gains with the working minutes and ends after six and a half hours at most.
TEST_F(Items, TrainingEndsAtItsDate) {
  gm_CurrentDate = {1, 8, 0, 0};
  gm_Character* t = Worker(20);
  t->talente[2] = 0;
  ASSERT_NE(Request(22, HE_FLAG_RESTRICTED, player->id, {{HE_TRAIN_PERSON, +t->id}, {HE_TRAIN_ROOM, -1}},
                    {{HE_TRAIN_TALENT, 2}}),
            nullptr);
  int32_t last = 0, steps = 0;
  while (!Of(22).empty() && steps < 24 * 60) {
    Step(60);
    ++steps;
    EXPECT_GE(t->talente[2], last);
    last = t->talente[2];
  }
  EXPECT_TRUE(Of(22).empty());
  EXPECT_GT(t->talente[2], 0);
  EXPECT_LE(t->talente[2], 252);
  // Each run comes a step after its time and sets the next from the clock: the end is seen at
  // the first run past 14:30.
  EXPECT_GE(steps, 6 * 60 + 30);
  EXPECT_LE(steps, 6 * 60 + 30 + 31);
}

// Type 23 waits for its date; phase 3 moves it a minute on, phase 9 ends it.
TEST_F(Items, SecretMeeting) {
  gm_CurrentDate = {1, 9, 0, 0};
  HE_request r = he_NewRequest(23, player->id, HE_FLAG_RESTRICTED);
  const gm_Date when = {2, 14, 0, 0};
  std::memcpy(r.data + HE_MEETING_DATE, &when, sizeof when);
  cm_RequestAllocHE(&r);
  Pump();
  ASSERT_EQ(Of(23).size(), 1u);
  HE* a = Of(23)[0];
  EXPECT_EQ(gm_CompareDate(&a->next_run, &when), 0);
  a->phase = 3;
  he_RunHandler(a);
  EXPECT_EQ(+a->next_run.minute, 1);
  a->phase = 9;
  he_RunHandler(a);
  EXPECT_TRUE(Of(23).empty());
}

// Two uses of item 379 lower talents 3 and 2 by 1/6 + 1/12 for a day, then they return.
TEST_F(Items, TalentsLoweredForADay) {
  gm_CurrentDate = {1, 9, 0, 0};
  gm_Character* v = Mensch(30, 3);
  v->talente[2] = v->talente[3] = 252;
  for (int k = 0; k < 2; ++k) Request(130, HE_FLAG_DECIDING, v->id, {}, {{0, 3}, {1, 2}});
  ASSERT_EQ(Of(130).size(), 2u);
  const float lowered = 1.0f - (1.0f / 6.0f + 1.0f / 12.0f);
  EXPECT_NEAR(gm_GetTalent(v, 3), lowered, 1e-5);
  EXPECT_NEAR(gm_GetTalent(v, 2), lowered, 1e-5);
  EXPECT_NEAR(gm_GetTalent(v, 0), 0.0f, 1e-5);
  gm_CurrentDate = {2, 9, 0, 0};
  he_RunScheduled();
  Pump();
  EXPECT_EQ(Of(130).size(), 2u); // not later than its date yet
  Step(1); // the end phase sent
  Step(1);
  EXPECT_TRUE(Of(130).empty());
  EXPECT_NEAR(gm_GetTalent(v, 3), 1.0f, 1e-5);
}

// Type 119: every run, each worker inside the building who wins the draw loses his action and
// his script and walks home; one outside or losing the draw stays. The order ends after the
// item's duration.
TEST_F(Items, WorkersRunHome) {
  gm_CurrentDate = {1, 9, 0, 0};
  gm_GebaeudeInst* haus = fx_Building(kGebHaus, stadt);
  gm_GebaeudeInst* hut = fx_Building(kGebHaus, stadt);
  ASSERT_TRUE(haus && hut);
  gm_RemoveObjekt(gm_FirstObjekt(hut)); // a home without a work room
  std::vector<gm_Character*> w;
  for (uint16_t s = 0; s < 4; ++s) {
    w.push_back(Worker(uint16_t(20 + s)));
    gm_SetWohnsitz(w.back(), s == 3 ? hut : haus);
    gm_SetCharFigur(w.back(), &figures[s]);
  }
  gm_SetWohnsitz(w[2], nullptr); // no home: never sent
  g_at = -1;                     // everybody outside at first
  HE* a = Request(119, HE_FLAG_RESTRICTED, player->id, {{HE_RUN_HOME_GEB, +werk->id}});
  ASSERT_NE(a, nullptr);
  int32_t walks = 0, stops = 0;
  auto count = [&]() {
    cm_SendQueue();
    cm_ReceiveCommands();
    for (cm_Command* c = cm_FirstReceived(); c; c = cm_NextReceived(c)) {
      if (c->type == kGotoBuilding) ++walks;
      if (c->type == kStopScript) ++stops;
    }
    cm_ExecCommand();
  };
  Step(1);
  count();
  EXPECT_EQ(walks + stops, 0);
  g_at = werk->id;
  for (int i = 0; i < 6 * 60 * 4 && !Of(119).empty(); ++i) {
    gm_AddTime(&gm_CurrentDate, 0, 0, 10);
    he_RunScheduled();
    count();
  }
  EXPECT_TRUE(Of(119).empty());
  // 7 runs (at 9:00, then every 30 minutes to 12:00 and past it) of 3 candidates, each a coin.
  EXPECT_GT(stops, 0);
  EXPECT_LT(stops, 7 * 3);
  EXPECT_LT(walks, stops); // the worker of the hut stops but walks nowhere
}

// Type 118: smoke for 375 on the building's scene object; recreated while shown when the
// system went, switched off at the end, freed once finished; no system, or no row, ends it.
TEST_F(Items, ParticleEffect) {
  gm_CurrentDate = {1, 9, 0, 0};
  gm_SetGeb3DObjekt(werk, &scene_object);
  HE* a = Request(118, HE_FLAG_DECIDING | HE_FLAG_EVENTBAR, player->id, {{HE_EFFECT_GEB, +werk->id}},
                  {{HE_EFFECT_ITEM, 375 & 0xFF}, {HE_EFFECT_ITEM + 1, 375 >> 8}});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(+he_GetDataDate(a, HE_EFFECT_END).hour, 12);
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 1);
  EXPECT_EQ(g_par.made, 1);
  EXPECT_STREQ(g_par.texture, "Rauch");
  EXPECT_EQ(g_par.colour, 10551140u);
  EXPECT_FLOAT_EQ(g_par.source.y, 200.0f);
  EXPECT_EQ(he_GetData32(a, HE_EFFECT_SYSTEM), 0); // the pointer stays out of the record
  EXPECT_NE(he_EffectSystem(a), nullptr);
  g_par.state = -1; // the system went (the scene was rebuilt): made again
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 0);
  g_par.state = 0;
  he_RunHandler(a);
  EXPECT_EQ(g_par.made, 2);
  gm_CurrentDate = {1, 12, 0, 1};
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 2);
  EXPECT_EQ(g_par.offs, 1);
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 2);
  g_par.state = 1; // finished
  he_RunHandler(a);
  he_RunHandler(a);
  EXPECT_TRUE(Of(118).empty());
  EXPECT_EQ(g_par.disposed, 1);

  // No system made (no particle engine): ends at its first run. No row: never lives.
  g_par = Particles{};
  g_par.create = false;
  gm_CurrentDate = {1, 13, 0, 0};
  a = Request(118, HE_FLAG_DECIDING | HE_FLAG_EVENTBAR, player->id, {{HE_EFFECT_GEB, +werk->id}},
              {{HE_EFFECT_ITEM, 376 & 0xFF}, {HE_EFFECT_ITEM + 1, 376 >> 8}});
  ASSERT_NE(a, nullptr);
  he_RunHandler(a);
  he_RunHandler(a);
  EXPECT_TRUE(Of(118).empty());
  EXPECT_EQ(g_par.disposed, 0);
  for (int item : {377, 9999, 0}) {
    SCOPED_TRACE(item);
    Request(118, HE_FLAG_DECIDING | HE_FLAG_EVENTBAR, player->id, {{HE_EFFECT_GEB, +werk->id}},
            {{HE_EFFECT_ITEM, uint8_t(item & 0xFF)}, {HE_EFFECT_ITEM + 1, uint8_t(item >> 8)}});
    EXPECT_TRUE(Of(118).empty());
  }
  // Without the building's scene object nothing lives either.
  gm_SetGeb3DObjekt(werk, nullptr);
  Request(118, HE_FLAG_DECIDING | HE_FLAG_EVENTBAR, player->id, {{HE_EFFECT_GEB, +werk->id}},
          {{HE_EFFECT_ITEM, 375 & 0xFF}, {HE_EFFECT_ITEM + 1, 375 >> 8}});
  EXPECT_TRUE(Of(118).empty());
}

// The effect is this machine's own: it stays out of the shared action checksum.
TEST_F(Items, EffectOutsideTheChecksum) {
  gm_CurrentDate = {1, 9, 0, 0};
  gm_SetGeb3DObjekt(werk, &scene_object);
  const uint32_t before = he_StateCrc();
  ASSERT_NE(Request(118, HE_FLAG_DECIDING | HE_FLAG_EVENTBAR, player->id, {{HE_EFFECT_GEB, +werk->id}},
                    {{HE_EFFECT_ITEM, 375 & 0xFF}, {HE_EFFECT_ITEM + 1, 375 >> 8}}),
            nullptr);
  EXPECT_EQ(he_StateCrc(), before);
}

} // namespace
