// A new game on the demo town, headless: the player walks into his residence's study, takes
// its spying spot, picks a rival, confirms the spying parchment with its click area and finds
// the spying action in the action list. And an item with an effect, used from his inventory
// in the running game, has its request carried out. The demo data holds the dialogs' forms.
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "actions/handlers/he_wache.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "locations/lc_contacts.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "panels/ob_frame.h"
#include "panels/ob_handel.h"
#include "panels/ob_intrige.h"
#include "panels/ob_itemuse.h"
#include "platform/txt.h"
#include "units/d2.v1/d2_form.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;
using namespace fprobe;

constexpr int kWait = 6;
constexpr int kCure = 382;

void keep(HE*) {}

struct Visit {
  int phase = 0;
  int wait = 0;
  bool spot = false, offer = false;
  int32_t rival = -1;
  int spies = 0;
  int32_t spy_victim = -2;
  uint32_t illness_after = 0xffffffffu;
  int32_t use = -9;
  int32_t bought = -9;
  int32_t price = -1, paid = -2;
} g_v;

gm_Character* g_rival = nullptr;

// The item bought at the market's stalls as the player buys there: at the stall's price, from
// the first stall holding it whose sale goes through (another stall when one keeps its last
// pieces back or the purse is short). The request's end state, -9 when no stall has it.
int32_t buy_at_a_stall(gm_Character* p, int prototype) {
  gm_GebaeudeInst* markt = gm_GetMarktGebaeude();
  int32_t state = -9;
  for (gm_ObjektInst* s = markt ? gm_FirstObjekt(markt) : nullptr; s && state != 1; s = gm_Next(s)) {
    gm_ObjektInst* store = gm_FindInListe(gm_Children(s), GM_GENERAL_STORE);
    gm_ObjektInst* o = store ? gm_FindInListe(gm_Children(store), prototype) : nullptr;
    if (!o || o->amount < 1) continue;
    const int32_t price = int32_t(ob_KaufPreis(markt, prototype, OB_HT_MARKTSTAND));
    if (!ob_CheckGeld(p, price, sv_CurrentStadt)) continue;
    const int32_t purse = eval_GetCharGeld(p);
    state = ob_WaitRequest(cm_RequestSellObjekt(p->id, o->parent_id, int16_t(prototype), 1, uint8_t(sv_CurrentStadt), price));
    g_v.price = price;
    g_v.paid = purse - eval_GetCharGeld(p);
  }
  return state;
}

bool waited() { return ++g_v.wait >= kWait; }

void leave() {
  if (in_game()) return quit();
  if (++g_v.wait % 8 == 0) right_click();
}

// Another dynasty's head, else another dynasty person, else any townsman.
gm_Character* a_rival(const gm_Character* me) {
  for (int pass = 0; pass < 3; ++pass)
    for (int s = 0; s < GM_MAX_CHARACTERS; ++s) {
      gm_Character* c = gm_CharacterAt(uint16_t(s));
      if (!c || c == me || c->kind >= 10) continue;
      if (pass == 0 && c->kind != 7 && c->kind != 6) continue;
      if (pass == 1 && c->kind != 5) continue;
      return c;
    }
  return nullptr;
}

void watch() {
  Visit& v = g_v;
  gm_Character* p = gm_CurrentPlayer;
  if (!p) return;
  switch (v.phase) {
  case 0: {
    if (!in_game() || !roundt::CameraSettled()) return;
    // The spy is kept as requested: the test reads the action's fields.
    he_Register(HE_SPIONAGE, keep, keep);
    g_rival = a_rival(p);
    gm_GebaeudeInst* home = gm_GetWohnsitz(p);
    if (!home || !g_rival) {
      ADD_FAILURE() << "no residence or no rival";
      return quit();
    }
    v.rival = g_rival->id;
    // The person chooser is its own window: here it picks the rival at once.
    gm_Hook.ob_ChoosePerson = [](const ob_TargetFilter*, int32_t, ob_PickFn cb) {
      if (cb) cb(g_rival, nullptr);
      return g_rival;
    };
    v.phase = 1, v.wait = 0;
    lc_EnterGebaeude(home, 19);
    return quit();
  }
  case 1:
    if (top() != sv_ScreenIdOf(lc_ScreenArbeitszimmer) || !waited()) return;
    v.spot = gm_Hook.RegisterStatusText("contact_SPIONAGE", 0, 0) != nullptr;
    v.phase = 2, v.wait = 0;
    lc_OpenSpionagePerson(lc_CurGebaeude);
    for (int i = 0; i < 4; ++i) gm_Hook.sv_PollCommands();
    for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_SPIONAGE), HE_KEY_PERSON, int32_t(p->slot)); a;
         a = he_fn_Handlung()) {
      ++v.spies;
      v.spy_victim = he_GetData32(a, he_spion::VICTIM);
    }
    // The healing draught bought from the market's stall and used: its cure request clears
    // the first illness.
    p->zustand = 0x10 | 0x100;
    v.bought = buy_at_a_stall(p, kCure);
    if (gm_ObjektInst* item = gm_FindInListe(gm_ListFirst(gm_CharListe(p)), kCure)) {
      ob_UseRecord r;
      r.item = item;
      gm_Hook.sv_MessageBox = [](const io_TextRef&, int32_t, const io_Arg*, int32_t) { return int32_t(0); };
      v.use = gm_Hook.ob_UseItem(p, &r);
      for (int i = 0; i < 4; ++i) gm_Hook.sv_PollCommands();
    }
    v.illness_after = p->zustand;
    v.phase = 3, v.wait = 0;
    return;
  case 2: {
    if (top() != sv_ScreenIdOf(ob_RunIntrigeDialog) || !waited()) return;
    const d2_Obj* ok = area(OB_FORM_SPIONAGE, 2, "Hire the spy");
    v.offer = ok != nullptr;
    click(ok);
    v.phase = 4;
    return;
  }
  case 3: return leave();
  default: return;
  }
}

TEST_F(RoundGame, ThePlayerSendsASpyFromHisStudyAndUsesAnItem) {
  g_v = {};
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_TRUE(g_v.spot) << "the study has no spying spot";
  EXPECT_TRUE(g_v.offer) << "the spying parchment has no click area to confirm";
  EXPECT_EQ(g_v.spies, 1);
  EXPECT_EQ(g_v.spy_victim, g_v.rival);
  EXPECT_EQ(g_v.bought, 1) << "no market stall sells a healing draught the player can pay";
  EXPECT_GT(g_v.price, 0);
  EXPECT_EQ(g_v.paid, g_v.price);
  EXPECT_EQ(g_v.use, 1);
  EXPECT_EQ(g_v.illness_after, 0x100u);
}

using IntrigeData = Shell;

TEST_F(IntrigeData, HoldsTheFormsAndTextsOfTheIntrigueDialogsAndTheItems) {
  for (const char* form : {OB_FORM_PERGAMENT, OB_FORM_SPIONAGE}) {
    const int32_t f = d2_LoadForm(0, 0, form);
    EXPECT_GE(f, 0) << form;
    if (f >= 0) d2_CloseForm(f);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {4900, 4960, 4961, 4962, 4964, 4965, 4966, 4969, 4972, 4974, 4975,
                              4986, 3245, 3253, 3254, 3255, 3259, 3261, 4810, 4814, 2879, 2897, 2915};
  for (int32_t id = 151; id <= 155; ++id) ids.push_back(id);
  for (int32_t id = 3246; id <= 3252; ++id) ids.push_back(id);
  for (int32_t id = 4877; id <= 4895; ++id) ids.push_back(id);
  for (int32_t id = 4978; id <= 4982; ++id) ids.push_back(id);
  for (int32_t id = 5404; id <= 5407; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

} // namespace
