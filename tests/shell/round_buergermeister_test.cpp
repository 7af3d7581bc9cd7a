// A day of the demo town Augsburg in which the computer mayor finds the council hall run down to 30:
// his town hall method plans its repair paid from the town's treasury, and the hall's
// renovation gets under way.
#include <cstring>

#include "actions/he_persons.h"
#include "ai/ai_persons.h"
#include "ai/am_methods.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm_beruf.h"
#include "tests/shell/round_fixture.h"
#include "town/amt.h"

namespace {

using roundt::RoundGame;

constexpr uint8_t kRathaus = 49, kRenovieren = 28, kAmtBuergermeister = 15;

struct Mayor {
  am_EvaluateFn real = nullptr;
  am_PrepareFn real_prepare = nullptr;
  int32_t mayor = -1;
  int32_t hall = -1;
  int32_t treasury = -1;
  bool planned = false; // the repair step with the treasury as payer
  bool started = false; // the hall's renovation action
} g_m;

// The town hall method far above every other for the mayor while the repair is not planned.
bool prefer_hall(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                 am_PlanTarget* target) {
  const bool ok = g_m.real(s, l, method, p, nested, need, target);
  if (p->id != g_m.mayor || nested || g_m.planned) return ok;
  *s = *l = 1.0e6f;
  return true;
}

// The mayor's town hall prepare: planned once it answers the repair (method 15) of the hall
// paid by the treasury object.
uint8_t watch_hall(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  const uint8_t step = g_m.real_prepare(parent, p, nested, need, target);
  if (p->id == g_m.mayor && step == 15 && need->kind == 4 && need->w[0] == g_m.hall && target->kind == 1 &&
      target->w[0] == g_m.treasury)
    g_m.planned = true;
  return step;
}

TEST_F(RoundGame, TheComputerMayorRepairsTheCouncilHallFromTheTreasury) {
  g_m = Mayor{};
  roundt::g_observer = [] {
    if (!InGameScreen() || !gm_CurrentPlayer) return;
    main_Runde = MAIN_MAX_ROUNDS - 1; // one day
    if (!g_m.real) {
      gm_Character* mayor = amt_GetInhaberByTyp(kAmtBuergermeister);
      gm_GebaeudeInst* hall = eval_FindSonderGeb(1);
      gm_ObjektInst* treasury = gm_FindSonderGebObjekt(1);
      if (!mayor || !hall || !treasury) return;
      g_m.mayor = mayor->id;
      g_m.hall = hall->id;
      g_m.treasury = treasury->id;
      hall->zustand = 30;
      g_m.real = am_Methods[kRathaus].evaluate;
      g_m.real_prepare = am_Methods[kRathaus].prepare;
      am_Methods[kRathaus].evaluate = prefer_hall;
      am_Methods[kRathaus].prepare = watch_hall;
    }
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kRenovieren)); a; a = he_fn_Handlung())
      if (he_GetData32(a, 0) == g_m.hall) g_m.started = true;
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  if (g_m.real) {
    am_Methods[kRathaus].evaluate = g_m.real;
    am_Methods[kRathaus].prepare = g_m.real_prepare;
  }
  ASSERT_NE(g_m.mayor, -1) << "no mayor, council hall or treasury in the demo town";
  EXPECT_TRUE(g_m.planned);
  EXPECT_TRUE(g_m.started);
}

} // namespace
