// A new game on the demo data: from the town view the carpenter's quick jump into his
// joinery's work room, to its storage contact, enters the room and opens the storage options
// as the contact's click does.
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "panels/ob_lager.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_quickjump.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr uint8_t kCarpentryGroup = 3;
constexpr int kTischlerei = 133;

struct Trip {
  gm_GebaeudeInst* workshop = nullptr;
  gm_ObjektInst* room = nullptr;
  bool asked = false, in_room = false, storage = false, done = false;
  int frames = 0;
};
Trip* g_trip = nullptr;

TEST_F(RoundGame, TheQuickJumpEntersTheWorkRoomAndClicksItsStorageContact) {
  Trip t;
  g_trip = &t;
  roundt::g_observer = [] {
    Trip& s = *g_trip;
    if (s.done || !gm_CurrentPlayer) return;
    if (!s.asked) {
      if (!InGameScreen() || !roundt::CameraSettled()) return;
      s.workshop = roundt::WorkshopOf(gm_CurrentPlayer);
      ASSERT_NE(s.workshop, nullptr);
      s.room = gm_FindInListe(gm_FirstObjekt(s.workshop), kTischlerei);
      ASSERT_NE(s.room, nullptr);
      sv_QuickJump(s.workshop, s.room->id, "contact_LAGER");
      s.asked = true;
      return;
    }
    if (lc_CurrentRaum == s.room) s.in_room = true;
    if (Top() == sv_ScreenIdOf(ob_Lageroptionen)) s.storage = true;
    if (s.storage || ++s.frames > 600) {
      s.done = true;
      main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(kCarpentryGroup, 1);
  sv_ResetPick(); // a game before may have left contacts into its freed scenes
  main_RunGame(0);
  g_trip = nullptr;
  sv_ResetPick(); // the contacts still point into the freed scenes
  ASSERT_TRUE(t.asked);
  EXPECT_TRUE(t.in_room);
  EXPECT_TRUE(t.storage);
  EXPECT_FALSE(sv_QuickJumpPending());
}

} // namespace
