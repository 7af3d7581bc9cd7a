// A person's current action changed from code of one machine: through an action every machine
// keeps it goes by command 71 and nothing changes here before the command runs; between
// actions of this machine alone it changes at once. Dying and the killing take the person out
// of his work on every copy at the same place, whether this machine shows his figure or not.
#include <vector>

#include "actions/handlers/he_leben.h"
#include "actions/he.h"
#include "actions/he_types.h"
#include "actions/he_workers.h"
#include "engine3d/characters/ch.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "shell/ingame/sv_workers.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/model_records.h"

namespace {

constexpr int kWerk = 41;
constexpr uint8_t kType = 134, kDie = 113, kKill = 114;

class Workers : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetGebaeude(s, kWerk, 21, "Werk");
    fx_SetObjekt(s, 2, 2, "Stube");
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    sv_InstallWorkerHooks();
    kept = he_Types[kType];
    he_Register(kType, hew::keep, hew::keep);
    HE_request first = he_NewRequest(kType, -1, HE_FLAG_RESTRICTED);
    he_Create(&first); // serial 0 names no action in command 71
    real() = cm_ExecTable[71];
    cm_ExecTable[71] = record;
    sent().clear();
  }
  void TearDown() override {
    cm_ExecTable[71] = real();
    he_Types[kType] = kept;
    for (gm_Character& c : gm_Characters) gm_SetCharFigur(&c, nullptr);
    World::TearDown();
  }
  HE* Action(uint8_t flags) {
    HE_request r = he_NewRequest(kType, player->id, flags);
    HE* a = he_Create(&r);
    EXPECT_NE(a, nullptr);
    return a;
  }
  static bool listed(const HE* a, int32_t id) {
    if (!a) return false;
    for (int32_t p : a->participant)
      if (p == id) return true;
    return false;
  }
  // The commands 71 run: (person, serial, target).
  static std::vector<std::vector<int32_t>>& sent() {
    static std::vector<std::vector<int32_t>> list;
    return list;
  }
  static cm_ExecProc& real() {
    static cm_ExecProc p = nullptr;
    return p;
  }
  static int32_t record(cm_Command* cmd, cm_RequestSlot* slot) {
    sent().push_back({cm_Get32(cmd, 16), cm_Get32(cmd, 20), cm_Get32(cmd, 24)});
    return real()(cmd, slot);
  }
  he_TypeEntry kept{};
  ch_Character figure{};
};

TEST_F(Workers, AChangeThroughASharedActionGoesByCommandAndAnyOtherAtOnce) {
  enum Kind { kNone, kOwn, kShared };
  struct Case {
    Kind from, to;
    bool by_command;
  } const kCases[] = {{kNone, kOwn, false},  {kOwn, kNone, false},  {kOwn, kOwn, false},
                      {kNone, kShared, true}, {kShared, kNone, true}, {kShared, kOwn, true},
                      {kOwn, kShared, true},  {kShared, kShared, true}};
  gm_GebaeudeInst* werk = fx_Building(kWerk, player);
  gm_ObjektInst* room = gm_CreateObjekt(werk->id, 2, 1);
  ASSERT_NE(room, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.from) * 10 + int(c.to));
    gm_Character* w = Mensch(20, 0);
    w->active = 1;
    gm_SetArbeitsplatz(w, werk);
    auto make = [&](Kind k) {
      return k == kNone ? nullptr : Action(k == kOwn ? HE_FLAG_RESTRICTED : HE_FLAG_DECIDING);
    };
    HE* from = make(c.from);
    HE* to = make(c.to);
    if (from) gm_Hook.sv_ChangePlayerHE(nullptr, nullptr, w->slot, from);
    sent().clear();
    he_RequestChangePlayerHE(werk, room, w->slot, to);
    if (c.by_command) {
      EXPECT_EQ(he_FromRef(w->handlung), from) << "nothing changes here before the command";
      EXPECT_EQ(listed(from, w->id), from != nullptr);
    }
    Pump();
    if (c.by_command) {
      ASSERT_EQ(sent().size(), 1u);
      EXPECT_EQ(sent()[0], (std::vector<int32_t>{w->id, to ? to->serial : 0, room->id}));
    } else {
      EXPECT_TRUE(sent().empty());
    }
    EXPECT_EQ(he_FromRef(w->handlung), to);
    EXPECT_FALSE(listed(from, w->id));
    EXPECT_EQ(listed(to, w->id), to != nullptr);
    he_Free(from);
    he_Free(to);
    w->handlung = 0;
  }
}

// The first run of either action, with and without a figure of the person on this machine.
TEST_F(Workers, DyingAndTheKillingTakeThePersonOutOfHisWorkAtTheirFirstRun) {
  gm_GebaeudeInst* werk = fx_Building(kWerk, player);
  for (uint8_t type : {kDie, kKill})
    for (bool shown : {false, true}) {
      SCOPED_TRACE(int(type) * 10 + shown);
      gm_Character* w = Mensch(20, 0);
      w->active = 1;
      gm_SetArbeitsplatz(w, werk);
      HE* shared = Action(HE_FLAG_DECIDING); // a patrol, say
      ASSERT_NE(shared, nullptr);
      gm_Hook.sv_ChangePlayerHE(nullptr, nullptr, w->slot, shared);
      ASSERT_TRUE(listed(shared, w->id));
      figure = ch_Character{};
      gm_SetCharFigur(w, shown ? &figure : nullptr);
      HE_request r = he_NewRequest(type, w->id, HE_FLAG_DECIDING);
      HE* a = he_Create(&r);
      ASSERT_NE(a, nullptr);
      gm_CurrentDate = a->next_run;
      gm_AddTime(&gm_CurrentDate, 0, 1, 0);
      he_RunHandler(a);
      EXPECT_FALSE(listed(shared, w->id));
      EXPECT_EQ(+w->handlung, 0u);
      EXPECT_EQ(+w->arbeitsplatz, 0u);
      if (type == kDie) {
        EXPECT_EQ(+w->active, 0);
      }
      gm_SetCharFigur(w, nullptr);
      he_Free(a);
      he_Free(shared);
      Pump();
    }
}

} // namespace
