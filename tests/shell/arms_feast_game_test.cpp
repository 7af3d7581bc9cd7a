// A game on the demo town, headless, turned into a network game at its start: a computer
// dynasty carries the player's arms, so the town screen's start opens the arms chooser; arms
// that a computer dynasty takes meanwhile keep it open, free ones close it with the player's
// arms changed and system message 13 executed. And the demo data holds every form, text and
// graphic of the feast, banquet, planting bar, training, equipment and arms panels.
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc_screen.h"
#include "panels/ob_fest.h"
#include "panels/ob_pflanzen.h"
#include "panels/ob_training.h"
#include "panels/ob_wappen.h"
#include "platform/txt.h"
#include "shell/game_run.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"

namespace {

using roundt::RoundGame;
using namespace fprobe;

constexpr int kWait = 6;

struct Visit {
  int phase = 0;
  int wait = 0;
  gm_Character* rival = nullptr;
  int32_t first = -1, second = -1;
  int32_t farbe_after_clash = -1, farbe_after = -1;
  bool open_after_clash = false;
  int coloured = 0, coloured_at_clash = -1;
  int32_t coloured_owner = -2;
  bool opened = false;
} g_v;

void (*g_apply)(int32_t) = nullptr;
void apply_colours(int32_t owner) {
  ++g_v.coloured;
  g_v.coloured_owner = owner;
  if (g_apply) g_apply(owner);
}

bool waited() { return ++g_v.wait >= kWait; }

// The first arms no used person slot carries.
int32_t free_arms() {
  for (int32_t i = 0; i < OB_WAPPEN; ++i)
    if (!ob_WappenGetragen(i, gm_CurrentPlayer) && OB_GFX_WAPPEN + i != gm_CurrentPlayer->farbe) return i;
  return -1;
}

void pick(int32_t arms) {
  const std::vector<const d2_Obj*> b = with_entry(OB_FORM_WAPPEN, 2, OB_GFX_WAPPEN + arms);
  click(b.empty() ? nullptr : b[0]);
}

void watch() {
  Visit& v = g_v;
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  switch (v.phase) {
  case 0: {
    if (!in_game() || !roundt::CameraSettled()) return;
    for (gm_Character& c : gm_Characters)
      if (!v.rival && c.slot != GM_SLOT_NONE && &c != me && (c.kind == 5 || c.kind == 7)) v.rival = &c;
    if (!v.rival) {
      ADD_FAILURE() << "no computer dynasty";
      return quit();
    }
    v.rival->farbe = me->farbe;
    g_apply = gm_Hook.sv_ApplyOwnerColoursAll;
    gm_Hook.sv_ApplyOwnerColoursAll = apply_colours;
    main_GameMode = uint16_t(main_GameMode | MAIN_MODE_NETWORK);
    v.phase = 1, v.wait = 0;
    // The town screen's start: the chooser's frames run in here.
    if ((main_GameMode & MAIN_MODE_NETWORK) && lc_SharesWappen(me)) gm_Hook.ob_ChooseWappen();
    main_GameMode = uint16_t(main_GameMode & ~MAIN_MODE_NETWORK);
    gm_Hook.sv_ApplyOwnerColoursAll = g_apply;
    v.farbe_after = me->farbe;
    v.phase = 9;
    return quit();
  }
  case 1: // arms no one carries picked
    if (top() != sv_ScreenIdOf(ob_ChooseWappen) || !waited()) return;
    v.opened = true;
    v.first = free_arms();
    pick(v.first);
    v.phase = 2, v.wait = 0;
    return;
  case 2: // meanwhile a computer dynasty takes them; OK
    if (!waited()) return;
    v.rival->farbe = OB_GFX_WAPPEN + v.first;
    click(area(OB_FORM_WAPPEN, 3, "Take these arms"));
    v.phase = 3, v.wait = 0;
    return;
  case 3: // still open: other free arms and OK
    if (!waited()) return;
    v.open_after_clash = top() == sv_ScreenIdOf(ob_ChooseWappen);
    v.farbe_after_clash = me->farbe;
    v.coloured_at_clash = v.coloured;
    if (!v.open_after_clash) return;
    v.second = free_arms();
    pick(v.second);
    v.phase = 4, v.wait = 0;
    return;
  case 4:
    if (!waited()) return;
    click(area(OB_FORM_WAPPEN, 3, "Take these arms"));
    v.phase = 5, v.wait = 0;
    return;
  case 5: // the chooser closes by itself; a stray one is closed and fails below
    if (top() == sv_ScreenIdOf(ob_ChooseWappen) && ++v.wait > 40) sv_CloseTopScreens(1);
    return;
  default: return;
  }
}

TEST_F(RoundGame, TheArmsChooserStaysOpenOnAComputerDynastysArmsAndClosesOnFreeOnes) {
  g_v = {};
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_TRUE(g_v.opened) << "the town screen's start opened no chooser";
  ASSERT_GE(g_v.first, 0);
  EXPECT_TRUE(g_v.open_after_clash);
  EXPECT_EQ(g_v.farbe_after_clash, OB_GFX_WAPPEN + g_v.first) << "the value packet was executed";
  EXPECT_EQ(g_v.coloured_at_clash, 0) << "no message on a clash";
  ASSERT_GE(g_v.second, 0);
  EXPECT_EQ(g_v.farbe_after, OB_GFX_WAPPEN + g_v.second);
  EXPECT_EQ(g_v.coloured, 1);
}

using PanelData = Shell;

TEST_F(PanelData, HoldsTheFormsTextsAndGraphicsOfTheFeastPlantingTrainingAndArmsPanels) {
  for (const char* form : {OB_FORM_FEST, OB_FORM_FEST2, OB_FORM_GELAGE, OB_FORM_PLANTBAR, OB_FORM_TRAINING,
                           OB_FORM_AUSRUESTUNG, OB_FORM_WAPPEN}) {
    const int32_t f = d2_LoadForm(0, 0, form);
    EXPECT_GE(f, 0) << form;
    if (f >= 0) d2_CloseForm(f);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {127, 133, 140, 141, 1691, 4798, 4799, 4800, 4812, 4813, 5560, 5561, 5610, 5612,
                              5613, 5614, 5615};
  for (int32_t id = 4988; id <= 4992; ++id) ids.push_back(id);
  for (int32_t id = 4997; id <= 5015; ++id) ids.push_back(id);
  for (int32_t id = 5715; id <= 5719; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  std::vector<int32_t> entries = {1720, 1742, 1743, 1744, 1219, 1180, 206 + 439, 206 + 440, 206 + 441};
  for (int32_t e = OB_GFX_WAPPEN; e < OB_GFX_WAPPEN + OB_WAPPEN; ++e) entries.push_back(e);
  for (int32_t entry : entries) {
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
  }
}

} // namespace
