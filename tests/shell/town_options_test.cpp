// A new game on the demo town, headless: the player opens the options of his workshop, clicks
// sell, types a price and confirms, and the sale action comes back from the command stream
// with the workshop and the price in base money; in a second game he renames the workshop in
// the name field and finds the name in the building after closing. And the demo data holds the
// forms, texts and room icons of the building options and works.
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_gebwerk.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "display/d2_archive.h"
#include "display/io_text.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "panels/ob_bauwerk.h"
#include "panels/ob_gebaeude.h"
#include "platform/txt.h"
#include "shell/ingame/sv_infopanel.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_prop.h"

namespace {

using roundt::RoundGame;
using namespace fprobe;

constexpr int kWait = 6;
constexpr char kNewName[] = "Fuggerei";

struct Play {
  bool rename = false;
  int phase = 0;
  int wait = 0;
  gm_GebaeudeInst* workshop = nullptr;
  int32_t workshop_id = -1;
  int32_t typed = 0;
  bool sell = false, ok = false, field = false;
  int32_t sales = 0, building = -1, price = -1;
  std::string name;
} g_p;

bool waited() { return ++g_p.wait >= kWait; }
bool waited_for(int& wait) { return ++wait >= kWait; }

// The n-th input field of window w of an open form.
const d2_Obj* field_of(const char* form, int w) {
  for (const d2_Obj* o : objects_of(form, w))
    if (o->kind == D2_OBJ_INPUT) return o;
  return nullptr;
}

void watch() {
  Play& v = g_p;
  if (!gm_CurrentPlayer) return;
  switch (v.phase) {
  case 0: {
    if (!in_game() || !roundt::CameraSettled()) return;
    v.workshop = roundt::WorkshopOf(gm_CurrentPlayer);
    if (!v.workshop) {
      ADD_FAILURE() << "no workshop";
      return quit();
    }
    v.workshop_id = v.workshop->id;
    v.workshop->status = uint16_t(v.workshop->status & ~OB_GEB_BESCHAEFTIGT);
    v.typed = ob_GebaeudeWert(v.workshop) * 5 / 4; // within the range of a sale
    v.phase = 1, v.wait = 0;
    ob_GebaeudeOptionen(v.workshop); // its frames run in here
    for (int i = 0; i < 6; ++i) gm_Hook.sv_PollCommands();
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_GEB_VERKAUFEN)); a; a = he_fn_Handlung()) {
      if (he_GetData32(a, he_verk::BUILDING) != v.workshop->id) continue;
      ++v.sales;
      v.building = he_GetData32(a, he_verk::BUILDING);
      v.price = he_GetData32(a, he_verk::PRICE);
    }
    v.name.assign(v.workshop->name, strnlen(v.workshop->name, sizeof v.workshop->name));
    v.phase = 9;
    return quit();
  }
  case 1: { // the options panel
    if (top() != sv_ScreenIdOf(ob_GebaeudeOptionen) || !waited()) return;
    if (v.rename) {
      const d2_Obj* f = field_of(OB_FORM_GEB_OPTIONEN, 2);
      v.field = f != nullptr;
      if (f) d2_SetObjValue(f->index, kNewName);
      v.phase = 4, v.wait = 0;
      return right_click();
    }
    const d2_Obj* sell = area(OB_FORM_GEB_OPTIONEN, 1, "Sell the building");
    v.sell = sell != nullptr;
    click(sell);
    v.phase = 2, v.wait = 0;
    return;
  }
  case 2: { // the sale: the price typed, then OK
    if (top() != sv_ScreenIdOf(ob_GebaeudeVerkaufen) || !waited()) return;
    if (const d2_Obj* f = field_of(OB_FORM_GEB_VERKAUFEN, 2)) {
      d2_SetObjValue(f->index, int32_t(ob_GebaeudeWert(v.workshop) / 2), int32_t(ob_GebaeudeWert(v.workshop) * 3 / 2),
                     v.typed);
    }
    const d2_Obj* ok = area(OB_FORM_GEB_VERKAUFEN, 2, "OK");
    v.ok = ok != nullptr;
    click(ok);
    v.phase = 3, v.wait = 0;
    return;
  }
  case 3: // the notice of the sale, then the options again
    if (top() == sv_ScreenIdOf(ob_GebaeudeOptionen)) {
      if (!waited()) return;
      v.phase = 4;
      return right_click();
    }
    if (++v.wait % 8 == 0) right_click();
    return;
  default: return;
  }
}

void play(bool rename) {
  g_p = {};
  g_p.rename = rename;
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
}

TEST_F(RoundGame, ThePlayerOffersHisWorkshopForSaleFromItsOptions) {
  play(false);
  EXPECT_TRUE(g_p.sell) << "no sell button";
  EXPECT_TRUE(g_p.ok) << "the sale panel has no OK";
  EXPECT_EQ(g_p.phase, 9);
  EXPECT_EQ(g_p.sales, 1);
  EXPECT_GT(g_p.workshop_id, 0);
  EXPECT_EQ(g_p.building, g_p.workshop_id);
  EXPECT_EQ(g_p.price, gm_Waehrung2Geld(g_p.typed, sv_CurrentStadt));
}

TEST_F(RoundGame, ThePlayerRenamesHisWorkshopInItsOptions) {
  play(true);
  EXPECT_TRUE(g_p.field) << "no name field";
  EXPECT_EQ(g_p.phase, 9);
  EXPECT_EQ(g_p.name, kNewName);
}


// The info panel's options button: the workshop selected, a click on the button opens its
// options, a right click closes them.
struct Button {
  int phase = 0, wait = 0;
  bool opened = false;
} g_b;

TEST_F(RoundGame, TheInfoPanelsOptionsButtonOpensTheWorkshopsOptions) {
  g_b = {};
  roundt::g_observer = [] {
    Button& b = g_b;
    if (!gm_CurrentPlayer) return;
    switch (b.phase) {
    case 0:
      if (!in_game() || !roundt::CameraSettled()) return;
      sv_SelectedGebaeude = roundt::WorkshopOf(gm_CurrentPlayer);
      b.phase = 1, b.wait = 0;
      return;
    case 1: {
      if (!waited_for(b.wait)) return;
      const d2_Obj* o = sv_InfoPanel.options >= 0 ? d2_GetObj(sv_InfoPanel.options) : nullptr;
      if (!o) {
        ADD_FAILURE() << "no options button";
        return quit();
      }
      click(o);
      b.phase = 2, b.wait = 0;
      return;
    }
    case 2:
      if (top() == sv_ScreenIdOf(ob_GebaeudeOptionen)) {
        b.opened = true;
        b.phase = 3;
        return right_click();
      }
      if (++b.wait > 60) return quit();
      return;
    case 3:
      if (in_game()) return quit();
      return;
    default: return;
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_TRUE(g_b.opened);
}

using OptionsData = Shell;

TEST_F(OptionsData, HoldsTheFormsTextsAndRoomIconsOfTheBuildingOptions) {
  for (const char* form : {OB_FORM_GEB_OPTIONEN, OB_FORM_GEB_VERKAUFEN, OB_FORM_GEB_BRAND, OB_FORM_GEB_RENOVIEREN,
                           OB_FORM_GEB_RAEUME, OB_FORM_AUSWIRKUNGEN}) {
    const int32_t f = d2_LoadForm(0, 0, form);
    EXPECT_GE(f, 0) << form;
    if (f >= 0) {
      EXPECT_GE(d2_GetForm(f)->window_count, 3) << form;
      d2_CloseForm(f);
    }
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {5041, 5043, 5045, 5081, 5082, 5083, 5085, 5087, 5102, 5110, 5111, 5112, 5130, 5131, 5370};
  for (int32_t id = 5047; id <= 5056; ++id) ids.push_back(id);
  for (int32_t id : {5058, 5059, 5080, 5104, 5105, 5106, 5107, 5108}) ids.push_back(id);
  for (int32_t id = 5060; id <= 5079; ++id) ids.push_back(id);
  for (int32_t id = 5089; id <= 5101; ++id) ids.push_back(id);
  for (int32_t kind : OB_KAPAZITAET_ARTEN) {
    ids.push_back(OB_TXT_KAPAZITAET + 2 * kind);
    ids.push_back(OB_TXT_KAPAZITAET + 2 * kind + 1);
  }
  for (int32_t room : {133, 134}) ids.push_back(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * room);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  for (int32_t entry : {OB_GFX_RAUM + 133, OB_GFX_RAUM + 134, int32_t(OB_GFX_INFO), 1155}) {
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
  }
}

} // namespace
