// The demo data set's weapons: the rows the computer masters buy and hand out are class 12 with
// a price, and each has a combat row.
#include <gtest/gtest.h>

#include <string>

#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "scripts/cmb.h"

namespace {

TEST(WeaponsData, TheWeaponRowsAreClass12WithAPriceAndACombatRow) {
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  m_init(8192);
  gm_Reset();
  gm_ResetHooks();
  ASSERT_EQ(gm_Open((std::string(VOBRA_GAMEDATA_BASE) + "data/").c_str()), 0);
  for (int w : {340, 342, 344, 350, 352, 366, 370, 372, 374}) {
    EXPECT_EQ(gm_ObjKlasse(w), 12) << w;
    EXPECT_GT(eval_ObjektPreis2Credits(w, 100), 0.0f) << w;
    EXPECT_NE(cmb_GetWaffe(int16_t(w)), nullptr) << w;
  }
  gm_Reset();
  err_Stop();
}

} // namespace
