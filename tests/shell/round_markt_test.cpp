// The market supervisor and the hints in a day of the demo town: both live on this machine
// alone, the supervisor's commands move the market during the day, and a hint enters the
// player's event bar in the morning.
#include <vector>

#include "actions/handlers/he_hilfe.h"
#include "actions/he_persons.h"
#include "actions/he_start.h"
#include "actions/he_zustand.h"
#include "shell/settings.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

struct MarketDay {
  bool restricted_supervisor = false, restricted_hints = false;
  std::vector<float> morning; // demand and price of every traded good at 07:00
  bool moved = false;         // some of them differed at noon
  int32_t hints = 0;          // hint messages in the event bar
};
MarketDay* g_day = nullptr;

std::vector<float> market_now() {
  std::vector<float> v;
  for (const gm_MarktWare& w : gm_Maerkte[sv_CurrentStadt].waren)
    if (w.ware && w.vorraetig) v.insert(v.end(), {w.normal, w.preis});
  return v;
}

TEST_F(RoundGame, TheMarketMovesDuringTheDayAndAHintReachesTheEventBar) {
  MarketDay day;
  g_day = &day;
  ls_Settings.hints = 1;
  roundt::g_observer = [] {
    MarketDay& d = *g_day;
    if (!InGameScreen() || !gm_CurrentPlayer) return;
    main_Runde = MAIN_MAX_ROUNDS - 1; // one day
    if (HE* s = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_MARKT_SUPERVISOR)))
      d.restricted_supervisor = (s->flags & HE_FLAG_RESTRICTED) != 0;
    if (HE* h = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_HINTS)))
      d.restricted_hints = (h->flags & HE_FLAG_RESTRICTED) != 0 && h->character_id == gm_CurrentPlayer->id;
    if (gm_CurrentDate.hour == 7 && d.morning.empty()) d.morning = market_now();
    if (gm_CurrentDate.hour == 12 && !d.morning.empty()) d.moved = d.moved || market_now() != d.morning;
    int32_t n = 0;
    for (HE* m = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_MESSAGEBOX)); m; m = he_fn_Handlung())
      n += m->event_slot >= 0 && he_GetData32(m, HE_MSG_ICON) == HE_ICON_HILFE;
    if (n > d.hints) d.hints = n;
  };
  main_RunGame(0);
  g_day = nullptr;
  EXPECT_TRUE(day.restricted_supervisor);
  EXPECT_TRUE(day.restricted_hints);
  EXPECT_FALSE(day.morning.empty());
  EXPECT_TRUE(day.moved);
  EXPECT_GE(day.hints, 1);
}

} // namespace
