// A new game on the demo data: a title conferred on the player, as the town's promotion
// requests it, comes into his event bar with its deed's form, and the title is his; the day's
// accident and tavern simulations are this machine's own.
#include <cstring>

#include "actions/he_event.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_beruf.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"

namespace {

using roundt::RoundGame;

constexpr uint8_t kCarpentryGroup = 3, kTitel = 105, kUnfall = 102, kWirtshaus = 104;
constexpr uint8_t kRang = 4;

struct Seen {
  bool requested = false;
  int32_t windows = -1; // of the title's form in the bar
  uint8_t titel = 0;
  bool day_actions = false; // the accident and tavern simulations exist, restricted here
};
Seen g_seen;

void watch() {
  gm_Character* p = gm_CurrentPlayer;
  if (!p || !sv_GameScreen || sv_MasterTop <= 0 || sv_MasterStack[sv_MasterTop].identity != sv_GameScreen) return;
  if (!g_seen.requested) {
    g_seen.requested = true;
    main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game, whatever is seen
    HE_request r = he_NewRequest(kTitel, p->id, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
    r.data[0] = kRang;
    std::memcpy(r.data + 4, &p->id, 4);
    cm_RequestAllocHE(&r);
    return;
  }
  HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kTitel));
  const he_EventBarSlot* slot = a ? he_EventBarSlotOf(a) : nullptr;
  if (slot && d2_GetForm(slot->form)) g_seen.windows = d2_GetForm(slot->form)->window_count;
  g_seen.titel = p->titel;
  const HE* u = he_FindFirst(2, HE_KEY_TYPE, int32_t(kUnfall), HE_KEY_PERSON, int32_t(p->slot));
  const HE* w = he_FindFirst(2, HE_KEY_TYPE, int32_t(kWirtshaus), HE_KEY_PERSON, int32_t(p->slot));
  g_seen.day_actions = u && w && (u->flags & HE_FLAG_RESTRICTED) && (w->flags & HE_FLAG_RESTRICTED);
  if (g_seen.windows >= 0 && g_seen.titel == kRang && g_seen.day_actions) {
    main_QuitGame = 1;
    sv_CloseTopScreens(sv_MasterTop);
  }
}

TEST_F(RoundGame, AConferredTitleShowsItsDeedInTheEventBarAndIsWrittenIntoThePlayer) {
  g_seen = Seen{};
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(kCarpentryGroup, 1);
  sv_ResetPick();
  main_RunGame(0);
  sv_ResetPick();
  EXPECT_TRUE(g_seen.requested);
  EXPECT_EQ(g_seen.windows, 3); // the deed, its text and the seal line
  EXPECT_EQ(+g_seen.titel, kRang);
  EXPECT_TRUE(g_seen.day_actions);
}

} // namespace
