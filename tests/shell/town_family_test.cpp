// A new game on the demo data: the player courts an unmarried townsperson of the other sex,
// and the mornings' steps lead to the engagement; his training, complete, brings the
// invitation to the master's examination into his event bar.
#include <cstring>

#include "actions/handlers/he_familie.h"
#include "actions/he_event.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_hooks.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr uint8_t kCarpentryGroup = 3;

struct Seen {
  int32_t candidate = -1;
  int32_t steps = 0;     // the most steps the courting counted
  bool engaged = false;  // both name each other and carry the mark
  bool invited = false;  // the invitation entered the event bar
  bool started = false;
};
Seen g_seen;

// The first unmarried adult townsperson of the other sex, in slot order.
const gm_Character* candidate_for(const gm_Character* player) {
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.active && (c.kind == 3 || c.kind == 4) && c.sex != player->sex &&
        c.age >= 18 && c.verwandte[0] == -1)
      return &c;
  return nullptr;
}

void begin(gm_Character* player) {
  // His training is as good as done.
  player->ausbildung = 3;
  for (int t = 0; t < GM_TALENTE; ++t) player->talente[t] = 200;
  const gm_Character* c = candidate_for(player);
  if (!c) return;
  g_seen.candidate = c->id;
  HE_request r = he_NewRequest(65, player->id, HE_FLAG_DECIDING);
  r.owner = player->id;
  const int32_t ids[2] = {player->id, c->id};
  std::memcpy(r.data + HE_WERBUNG_SUITOR, &ids[0], 4);
  std::memcpy(r.data + HE_WERBUNG_COURTED, &ids[1], 4);
  cm_RequestAllocHE(&r);
}

void watch() {
  gm_Character* p = gm_CurrentPlayer;
  if (!p || !sv_GameScreen || sv_MasterTop <= 0 || sv_MasterStack[sv_MasterTop].identity != sv_GameScreen) return;
  if (!g_seen.started) {
    g_seen.started = true;
    begin(p);
    return;
  }
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(65)); a; a = he_fn_Handlung())
    if (a->data[HE_WERBUNG_DONE] > g_seen.steps) g_seen.steps = a->data[HE_WERBUNG_DONE];
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(37)); a; a = he_fn_Handlung())
    if (he_EventBarSlotOf(a)) g_seen.invited = true;
  const gm_Character* c = gm_FindCharacter(g_seen.candidate);
  if (c && p->verwandte[0] == c->id && c->verwandte[0] == p->id && (p->flags & HE_FLAG_VERLOBT) &&
      (c->flags & HE_FLAG_VERLOBT))
    g_seen.engaged = true;
  if (g_seen.engaged && g_seen.invited) {
    main_QuitGame = 1; // before the wedding's cutscene
    sv_CloseTopScreens(sv_MasterTop);
  }
}

TEST_F(RoundGame, ThePlayersCourtingLeadsToTheEngagementAndHisTrainingToTheInvitation) {
  g_seen = Seen{};
  // The courting dialogs' rules: the couple may marry, and one morning is enough.
  gm_Hook.ob_MayWerbung = [](int32_t, int32_t) { return int32_t(1); };
  gm_Hook.ob_CalcWerbungDauer = [](int32_t, int32_t) { return int32_t(1); };
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(kCarpentryGroup, 1);
  sv_ResetPick();
  main_RunGame(0);
  sv_ResetPick();
  ASSERT_NE(g_seen.candidate, -1) << "the town has nobody to court";
  EXPECT_GE(g_seen.steps, 1);
  EXPECT_TRUE(g_seen.engaged);
  EXPECT_TRUE(g_seen.invited);
}

} // namespace
