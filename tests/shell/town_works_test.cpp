// A new game on the demo data: the carpenter orders a storage place for his workshop from its
// storage options and has his cart repaired at the trade panel, as their buttons do; two game
// hours on the store has its new place and the cart has gained its first points.
#include "actions/handlers/he_gebwerk.h"
#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_ex_goods.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_handel.h"
#include "panels/ob_lager.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr uint8_t kCarpentryGroup = 3;
constexpr int kSmallCart = 308;

struct Works {
  gm_GebaeudeInst* workshop = nullptr;
  gm_ObjektInst* store = nullptr;
  gm_ObjektInst* cart = nullptr;
  gm_Date ordered{};
  int32_t slots_before = -1, slots_after = -1, cart_before = -1, cart_after = -1;
  int32_t paid_slot = 0, paid_repair = 0;
  bool slot_work = false, repair_work = false;
  bool done = false;
};
Works* g_works = nullptr;

bool runs(uint8_t type, int32_t owner) {
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, owner); a; a = he_fn_Handlung())
    if (a->phase >= 0) return true;
  return false;
}

TEST_F(RoundGame, TheCarpenterOrdersAStoragePlaceAndACartRepairAndBothAreUnderWayTwoHoursLater) {
  Works w;
  g_works = &w;
  roundt::g_observer = [] {
    Works& s = *g_works;
    if (s.done || !InGameScreen() || !gm_CurrentPlayer) return;
    if (!s.workshop) {
      s.workshop = roundt::WorkshopOf(gm_CurrentPlayer);
      ASSERT_NE(s.workshop, nullptr);
      s.store = ob_FindOptionenLager(s.workshop, nullptr);
      ASSERT_NE(s.store, nullptr);
      // A worn cart of the workshop, as one back from the road.
      gm_ObjektInst* carts[8] = {};
      if (ob_ListKarren(s.workshop, carts) == 0) {
        carts[0] = gm_CreateObjekt(s.workshop->id, kSmallCart, 1);
        ASSERT_NE(carts[0], nullptr);
        gm_SetInt32(carts[0]->class_data, 0, s.workshop->id);
      }
      s.cart = carts[0];
      s.cart->condition = 60;
      // A store of one place, as a workshop bought bare, and the money for a second one.
      s.store->class_data[0] = 1;
      gm_AddObjekt(gm_CurrentPlayer->id, cm_GetStadtWaehrung(sv_CurrentStadt), OB_PREIS_PLATZ);
      s.slots_before = s.store->class_data[0];
      s.cart_before = s.cart->condition;
      ASSERT_TRUE(ob_PlatzMoeglich(ob_GetLagerStand(s.workshop, s.store), OB_PLATZ_HAUPT));
      s.ordered = gm_CurrentDate;
      s.paid_slot = ob_KaufePlatz(s.workshop, s.store, OB_PLATZ_HAUPT);
      s.paid_repair = ob_KarrenReparieren(s.workshop, 1, carts, sv_CurrentStadt);
      s.slot_work = runs(HE_LAGERSLOTS_BAUEN, s.workshop->id);
      s.repair_work = runs(HE_REPARATUR, s.workshop->id);
      return;
    }
    if (gm_DiffMinutes(&s.ordered, &gm_CurrentDate) < 2 * 60 + 20) return;
    s.slots_after = s.store->class_data[0];
    s.cart_after = s.cart->condition;
    s.done = true;
    main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(kCarpentryGroup, 1);
  sv_ResetPick(); // a game before may have left contacts into its freed scenes
  main_RunGame(0);
  g_works = nullptr;
  sv_ResetPick(); // the contacts still point into the freed scenes
  ASSERT_TRUE(w.done);
  EXPECT_EQ(w.paid_slot, CM_STATE_DONE);
  EXPECT_EQ(w.paid_repair, CM_STATE_DONE);
  EXPECT_TRUE(w.slot_work);
  EXPECT_TRUE(w.repair_work);
  EXPECT_EQ(w.slots_after, w.slots_before + 1);
  EXPECT_GT(w.cart_after, w.cart_before);
}

} // namespace
