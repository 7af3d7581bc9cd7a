// A day of the demo town in which a computer townsperson plans to bribe the player, as the
// bribe's evaluation plans it for a judge of his trial: after that person's turn the gift's
// message waits in the player's event bar.
#include <cstring>
#include <string>

#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "ai/ai_persons.h"
#include "ai/ai_tick.h"
#include "ai/am_methods.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr uint8_t kBestechung = 9;
constexpr int32_t kIconGift = 1420;

struct Bribe {
  am_EvaluateFn real = nullptr;
  int32_t briber = -1;
  bool planned = false;
  std::string text; // of the gift's message in the player's bar
} g_b;

// The bribe's evaluation of the townspeople of kind 3 until the message has come: a need of kind 7 naming the player, far above
// every other method, while the player is not his rival this turn.
bool plan_bribe(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                am_PlanTarget* target) {
  const gm_Character* player = gm_CurrentPlayer;
  if (!g_b.text.empty() || nested || !player || p->kind != 3 || ai_CurrentRival == player)
    return g_b.real(s, l, method, p, nested, need, target);
  g_b.briber = p->id;
  p->werte4[1] = (p->werte4[1] | 0x02) & ~0x400; // this round's permit, no bribe of his yet
  need->kind = 7;
  need->w[0] = player->id;
  need->w[1] = 1;
  *s = *l = 1.0e6f;
  g_b.planned = true;
  return true;
}

TEST_F(RoundGame, AComputerPersonsBribeReachesThePlayersEventBar) {
  g_b = Bribe{};
  roundt::g_observer = [] {
    if (!InGameScreen() || !gm_CurrentPlayer) return;
    main_Runde = MAIN_MAX_ROUNDS - 1; // one day
    if (!g_b.real) {
      g_b.real = am_Methods[kBestechung].evaluate;
      am_Methods[kBestechung].evaluate = plan_bribe;
    }
    for (HE* m = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_MESSAGEBOX)); m; m = he_fn_Handlung())
      if (m->event_slot >= 0 && m->character_id == gm_CurrentPlayer->id && he_GetData32(m, HE_MSG_ICON) == kIconGift &&
          m->text && g_b.text.empty())
        g_b.text.assign(m->text, size_t(m->text_length > 0 ? m->text_length : 0));
  };
  main_RunGame(0);
  if (g_b.real) am_Methods[kBestechung].evaluate = g_b.real;
  ASSERT_NE(g_b.briber, -1);
  EXPECT_TRUE(g_b.planned);
  EXPECT_NE(g_b.text.find("has sent you a gift of"), std::string::npos) << g_b.text;
}

} // namespace
