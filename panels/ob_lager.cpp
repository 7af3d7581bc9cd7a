/*
 * Shows one storage with its places, level and pending work, and turns the player's order into a
 * payment followed by a scheduled action. The panel loop rereads the storage state at the start of
 * a pass, so finished work and new orders appear without a cached copy. An order goes through the
 * chooser or a confirmation box and a money check, then to a purchase function that waits for the
 * payment before it touches an action record. Work under construction is counted in the type 18
 * and 19 action records, while the storage object holds what is already built; the limits come
 * from the building's prototype.
 */
#include "panels/ob_lager.h"

#include <algorithm>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_handel.h"
#include "panels/ob_frame.h"
#include "platform/inp.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int kRaumKlasse = 2;
constexpr uint8_t kHeFlagsNormal = 1;
constexpr int32_t kEvent = 29;
constexpr int32_t kIconLager = 1655, kTitleLager = 1708;
enum : int32_t {
  kTxtTitel = 246,
  kTxtHaupt = 250,
  kTxtPreis = 251,
  kTxtImBau = 252,
  kTxtKeinBau = 253,
  kTxtNeben = 254,
  kTxtStufe = 255,
  kTxtStand = 256,
  kTxtStandPreis = 257,
  kTxtStandBau = 258,
  kTxtStandKeinBau = 259,
  // Level 1 gives 260 and level 3 gives 262. 259 itself is the stall's text for nothing under
  // construction and 263 is the chooser's question, so the names fit levels 1 to 3.
  kTxtStufenName = 259, // + level
  kTxtFrage = 263,
  kTxtHauptWahl = 264,
  kTxtNebenWahl = 265,
  kTxtStandWahl = 266,
  kTxtAbbruch = 267,
  kTxtHauptVoll = 268,
  kTxtNebenVoll = 269,
  kTxtAllesVoll = 270,
  kTxtAusbauFrage = 271,
};
constexpr int32_t kWinSlots = 1, kWinTexte = 2, kWinTitel = 3, kWinKnoepfe = 4;
const char kKnoepfe[] = "%ia[New place] %ia[Upgrade]";

gm_Character* player() { return gm_CurrentPlayer; }
bool tutorial_game() { return (main_GameMode & MAIN_MODE_TUTORIAL) != 0; }

// Writes the current player's dynasty record directly, without a command; a player without a
// dynasty adds nothing.
void add_investition(int32_t amount) {
  if (gm_Dynastie* d = gm_GetDynastie(player())) d->worte[GM_DYN_INVESTITIONEN] += amount;
}

// Pays the amount to nobody and polls until the payment is settled; its state.
int32_t pay_and_wait(int32_t amount) {
  gm_Character* me = player();
  if (!me) return -1;
  // A negative slot means there is no request to wait for. The -1 returned then is, for the
  // purchase functions, just another state that is not 1, so they stop.
  const int32_t slot = cm_RequestTransferGeld(-1, me->id, sv_CurrentStadt, amount);
  return slot < 0 ? -1 : ob_WaitRequest(slot);
}

// Builds the action record and asks for it by command. The record's owner field takes the
// building's id, not a person's, because ob_GetLagerStand finds these actions by that key.
void request_action(gm_GebaeudeInst* geb, gm_ObjektInst* lager, int32_t type, int32_t haupt, int32_t neben) {
  const gm_Character* owner = gm_CharacterAt(geb->besitzer);
  HE_request q{};
  q.type = uint8_t(type);
  q.person_id = owner ? owner->id : -1;
  q.owner = geb->id;
  q.flags = kHeFlagsNormal;
  q.start_date = gm_CurrentDate;
  // The zero initialisation would leave 0 in the participants; -1 is the value used here for no
  // person.
  for (int32_t& p : q.participant) p = -1;
  // The type data is addressed by byte offset, so the values are copied in as bytes: the storage
  // id at 0, the main places or level count at 4, the side places at 8.
  auto put = [&](int at, int32_t v) { std::memcpy(q.data + at, &v, sizeof v); };
  put(OB_LAGER_DATA_ZIEL, lager->id);
  put(OB_LAGER_DATA_HAUPT, haupt);
  if (type == OB_HE_LAGERSLOTS) put(OB_LAGER_DATA_NEBEN, neben);
  cm_RequestAllocHE(&q);
}

} // namespace

ob_LagerStand ob_GetLagerStand(gm_GebaeudeInst* geb, gm_ObjektInst* lager) {
  ob_LagerStand s;
  if (!geb || !lager) return s;
  const gm_GebaeudeProt* p = gm_GebProt(geb->prototype);
  s.stall = lager->prototype == EVAL_LAGER_STAND;
  s.haupt = lager->class_data[0];
  s.neben = lager->class_data[1];
  s.stufe = lager->amount;
  // A stall takes its single limit from lager3, other storages take lager1 for main and lager2 for
  // side places. Without a prototype the limits stay 0, and no place can be ordered.
  s.haupt_max = p ? (s.stall ? p->lager3 : p->lager1) : 0;
  s.neben_max = p && !s.stall ? p->lager2 : 0;
  // The first record with a positive count is kept for each kind; counts of later records are not
  // added. One record may serve both: with 2 main and 1 side place pending, both pointers name it.
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, OB_HE_LAGERSLOTS, HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung()) {
    const int32_t h = he_GetData32(a, OB_LAGER_DATA_HAUPT), n = he_GetData32(a, OB_LAGER_DATA_NEBEN);
    if (h > 0 && !s.haupt_action) s.haupt_action = a, s.haupt_bau = h;
    if (n > 0 && !s.neben_action) s.neben_action = a, s.neben_bau = n;
  }
  if (HE* a = he_FindFirst(2, HE_KEY_TYPE, OB_HE_LAGER_AUSBAU, HE_KEY_OWNER, geb->id)) {
    s.stufe_action = a;
    s.stufe_bau = he_GetData32(a, OB_LAGER_DATA_HAUPT);
  }
  return s;
}

// Pending places count against the limit: with 3 built, 1 pending and a limit of 4, the test 4 < 4
// fails. A stall refuses side places outright.
bool ob_PlatzMoeglich(const ob_LagerStand& s, int32_t kind) {
  if (s.stall) return kind == OB_PLATZ_HAUPT && s.haupt + s.haupt_bau < s.haupt_max;
  if (kind == OB_PLATZ_HAUPT) return s.haupt + s.haupt_bau < s.haupt_max;
  if (kind == OB_PLATZ_NEBEN) return s.neben + s.neben_bau < s.neben_max;
  return false;
}

// Level 2 may still be raised, level 3 may not. A pending upgrade blocks the next one, so the
// panel offers one at a time.
bool ob_AusbauMoeglich(const ob_LagerStand& s) { return s.stufe <= OB_LAGER_MAX_STUFE && !s.stufe_action; }

gm_ObjektInst* ob_FindOptionenLager(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  if (!geb) return nullptr;
  gm_ObjektInst* in = room;
  // A room handed in skips this search; otherwise the first object of the room class ends it.
  for (gm_ObjektInst* o = gm_FirstObjekt(geb); o && !in; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == kRaumKlasse) in = o;
  gm_ObjektInst* scope = in ? gm_Children(in) : gm_FirstObjekt(geb);
  if (gm_ObjektInst* l = gm_FindInTree(scope, EVAL_LAGER_WAREN)) return l;
  if (gm_ObjektInst* l = gm_FindInTree(scope, EVAL_LAGER_STAND)) return l;
  // The last resort leaves the room but looks for the general storage alone, so a stall storage
  // elsewhere in the building is not returned.
  return gm_FindInTree(gm_FirstObjekt(geb), EVAL_LAGER_WAREN);
}

int32_t ob_KaufePlatz(gm_GebaeudeInst* geb, gm_ObjektInst* lager, int32_t kind) {
  // An unknown kind is refused here, before money moves.
  if (!geb || !lager || (kind != OB_PLATZ_HAUPT && kind != OB_PLATZ_NEBEN)) return -1;
  const int32_t state = pay_and_wait(OB_PREIS_PLATZ);
  if (state != 1) return state;
  add_investition(OB_PREIS_PLATZ);
  // Type 18 exists on this machine only, so the record raised here is its one copy.
  const ob_LagerStand s = ob_GetLagerStand(geb, lager);
  // The state was read after the payment wait, so this pointer shows the actions as they are now,
  // not as they were when the player clicked.
  HE* running = kind == OB_PLATZ_HAUPT ? s.haupt_action : s.neben_action;
  const int32_t at = kind == OB_PLATZ_HAUPT ? OB_LAGER_DATA_HAUPT : OB_LAGER_DATA_NEBEN;
  // A pending count of 2 becomes 3 in the same record; with none running, a new action starts at 1
  // for the chosen kind and 0 for the other.
  if (running)
    he_SetData32(running, at, he_GetData32(running, at) + 1);
  else
    request_action(geb, lager, OB_HE_LAGERSLOTS, kind == OB_PLATZ_HAUPT ? 1 : 0, kind == OB_PLATZ_NEBEN ? 1 : 0);
  return state;
}

int32_t ob_KaufeAusbau(gm_GebaeudeInst* geb, gm_ObjektInst* lager) {
  if (!geb || !lager) return -1;
  // Same order as for a place: payment, investment total, then the action. The level count uses
  // the offset that holds main places in type 18.
  const int32_t state = pay_and_wait(OB_PREIS_AUSBAU);
  if (state != 1) return state;
  add_investition(OB_PREIS_AUSBAU);
  const ob_LagerStand s = ob_GetLagerStand(geb, lager);
  if (s.stufe_action)
    he_SetData32(s.stufe_action, OB_LAGER_DATA_HAUPT, he_GetData32(s.stufe_action, OB_LAGER_DATA_HAUPT) + 1);
  else
    request_action(geb, lager, OB_HE_LAGER_AUSBAU, 1, 0);
  return state;
}

int32_t ob_NeuerLagerSlot(gm_ObjektInst* lager, gm_GebaeudeInst* geb, int32_t haupt, int32_t neben) {
  ob_LagerStand s = ob_GetLagerStand(geb, lager);
  // The caller passes totals with pending places included, so the built ones are taken off again:
  // 4 passed with 3 built leaves 1 pending. This replaces the counts just read from the actions.
  s.haupt_bau = haupt - s.haupt;
  s.neben_bau = neben - s.neben;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_NeuerLagerSlot);
  ob_OpenForm(&p, OB_FORM_NEUER_SLOT);
  ob_Text(&p, 1, kTxtFrage);
  // Each offered choice is the text's click area; a kind at its limit gets its full text.
  int32_t buttons[2] = {-1, -1};
  // Runs parallel to the buttons, so the index of the pressed button picks the kind. A choice that
  // is not offered keeps handle -1.
  const int32_t kinds[2] = {OB_PLATZ_HAUPT, OB_PLATZ_NEBEN};
  if (s.stall) {
    if (ob_PlatzMoeglich(s, OB_PLATZ_HAUPT))
      buttons[0] = ob_Button(&p, 1, ob_Text(&p, 1, kTxtStandWahl, {io_Int(ob_ShowGeld(OB_PREIS_PLATZ))}), 0);
    else
      ob_Text(&p, 1, kTxtNebenVoll);
  } else {
    if (ob_PlatzMoeglich(s, OB_PLATZ_HAUPT))
      buttons[0] = ob_Button(&p, 1, ob_Text(&p, 1, kTxtHauptWahl, {io_Int(ob_ShowGeld(OB_PREIS_PLATZ))}), 0);
    else
      ob_Text(&p, 1, kTxtHauptVoll);
    if (ob_PlatzMoeglich(s, OB_PLATZ_NEBEN))
      buttons[1] = ob_Button(&p, 1, ob_Text(&p, 1, kTxtNebenWahl, {io_Int(ob_ShowGeld(OB_PREIS_PLATZ))}), 0);
    else
      ob_Text(&p, 1, kTxtNebenVoll);
  }
  ob_Text(&p, 1, kTxtAbbruch, {io_Int(OB_CLICK_CANCEL)});
  // Stays at none unless a button is pressed, so closing or cancelling orders nothing. Paying is
  // left to the caller.
  int32_t answer = OB_PLATZ_KEINER;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    if (a == OB_BUTTON) answer = kinds[which];
    if (a != OB_NOTHING) ob_Close();
  }
  ob_CloseForm(&p, false);
  return answer;
}

int32_t ob_Lageroptionen(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_ObjektInst* lager = ob_FindOptionenLager(geb, room);
  if (!lager) return 0;
  if (!ob_CheckMeisterAbwesend(geb)) return 0;
  // Reported with 0 here and with 1 after the form closes; the two early returns above report
  // neither.
  gm_Hook.FTReportEvent(kEvent, geb, 0, 0);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_Lageroptionen);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, OB_FORM_LAGEROPTIONEN);
  if (p.form >= 0) sv_AddPanelHeader(d2_GetFormWin(p.form, 0), kIconLager, kTitleLager);
  ob_Text(&p, kWinTitel, kTxtTitel);
  // One text carries both buttons; they are told apart by their index within it, 0 for the place
  // and 1 for the upgrade.
  const int32_t base = ob_Text(&p, kWinKnoepfe, kKnoepfe);
  int32_t buttons[2] = {ob_Button(&p, kWinKnoepfe, base, 0), ob_Button(&p, kWinKnoepfe, base, 1)};
  if (tutorial_game()) d2_EnableObj(buttons[1], 0);
  lc_ResetHandelSlots();
  lc_ResetKeepBack();
  const int32_t texts = p.form >= 0 ? d2_GetFormWin(p.form, kWinTexte) : -1;
  while (ob_Frame(&p)) {
    const ob_LagerStand s = ob_GetLagerStand(geb, lager);
    if (texts >= 0) {
      // The texts are written anew on each pass, so the old lines must go first or they would pile
      // up.
      d2_ClearWin(texts, 0);
      const int32_t preis = ob_ShowGeld(OB_PREIS_PLATZ);
      if (s.stall) {
        ob_Text(&p, kWinTexte, kTxtStand, {io_Int(s.haupt), io_Int(s.haupt_max)});
        ob_Text(&p, kWinTexte, kTxtStandPreis, {io_Int(preis)});
        if (s.haupt_bau > 0) ob_Text(&p, kWinTexte, kTxtStandBau, {io_Int(s.haupt_bau)});
        else ob_Text(&p, kWinTexte, kTxtStandKeinBau);
      } else {
        ob_Text(&p, kWinTexte, kTxtHaupt, {io_Int(s.haupt), io_Int(s.haupt_max)});
        ob_Text(&p, kWinTexte, kTxtPreis, {io_Int(preis)});
        if (s.haupt_bau > 0) ob_Text(&p, kWinTexte, kTxtImBau, {io_Int(s.haupt_bau)});
        else ob_Text(&p, kWinTexte, kTxtKeinBau);
        ob_Text(&p, kWinTexte, kTxtNeben, {io_Int(s.neben), io_Int(s.neben_max)});
        ob_Text(&p, kWinTexte, kTxtPreis, {io_Int(preis)});
        if (s.neben_bau > 0) ob_Text(&p, kWinTexte, kTxtImBau, {io_Int(s.neben_bau)});
        else ob_Text(&p, kWinTexte, kTxtKeinBau);
      }
      ob_Text(&p, kWinTexte, kTxtStufe, {io_Id(kTxtStufenName + s.stufe), io_Int(ob_ShowGeld(OB_PREIS_AUSBAU))});
    }
    const bool platz = ob_PlatzMoeglich(s, OB_PLATZ_HAUPT) || ob_PlatzMoeglich(s, OB_PLATZ_NEBEN);
    d2_EnableObj(buttons[0], platz ? 1 : 0);
    // The tutorial must be tested here again, because this call would otherwise enable the button
    // that was switched off before the loop.
    d2_EnableObj(buttons[1], ob_AusbauMoeglich(s) && !tutorial_game() ? 1 : 0);
    if (p.form >= 0) {
      // Fill and draw must be of the same family: transport cells for a stall, trade cells for
      // other storages.
      if (s.stall) {
        lc_FillTransportSlots(geb, lager);
        lc_DrawTransportSlots(p.form, kWinSlots, LC_INPUT_NONE, geb, lager);
      } else {
        lc_FillHandelSlots(geb, lager);
        lc_DrawHandelSlots(p.form, kWinSlots, LC_INPUT_NONE, geb);
      }
    }
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    if (a == OB_BUTTON && which == 0) {
      // Passes built plus pending places, the totals from which the chooser works out the pending
      // ones again.
      const int32_t kind = ob_NeuerLagerSlot(lager, geb, s.haupt + s.haupt_bau, s.neben + s.neben_bau);
      if (kind != OB_PLATZ_KEINER && ob_CheckGeld(player(), OB_PREIS_PLATZ, sv_CurrentStadt))
        ob_KaufePlatz(geb, lager, kind);
    } else if (a == OB_BUTTON && which == 1 && ob_AusbauMoeglich(s)) {
      // Money is checked first, so the question appears only when the check has passed; any answer
      // but 1 buys nothing.
      if (ob_CheckGeld(player(), OB_PREIS_AUSBAU, sv_CurrentStadt) &&
          sv_MessageBox(kTxtAusbauFrage, 257, {io_Int(ob_ShowGeld(OB_PREIS_AUSBAU))}) == 1)
        ob_KaufeAusbau(geb, lager);
    } else if (a == OB_CLOSE && gm_Hook.FTIsInputFree()) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
  gm_Hook.FTReportEvent(kEvent, geb, 1, 0);
  return 0;
}
