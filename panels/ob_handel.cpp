/*
 * Runs the trade and transport panel, where goods are picked in storage cells, the inventory or
 * cart slots and dropped on another of these places. One frame loop works out the access and the
 * storage anew, redraws the cells and carts, and then turns clicks and drops into transfers.
 * Picking changes only the displayed amounts; a transfer is a batch of requests set between
 * cm_MarkRequestsBegin and cm_MarkRequestsEnd and then waited for. The cells are the shared
 * lc_MainSlots and lc_SideSlots, which have to be filled before a transfer reads them. Prices
 * depend on the mode, the building's class and a talent factor drawn by chance.
 */
#include "panels/ob_handel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_ex_goods.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "locations/lc_handel.h"
#include "locations/lc_screen.h"
#include "panels/ob_frame.h"
#include "panels/ob_inventar.h"
#include "panels/ob_lager.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/sb.h"
#include "locations/lc_location.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_status.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int kKlasseMarkt = 10;
constexpr int kKlasseLager = 5, kKlasseTransport = 17;
constexpr uint16_t kRechtProduktion = 0x200;
// At a market the player buys at 1.1 and sells at 0.9 times the market price, so a good priced 100
// costs about 110 and brings about 90.
constexpr float kMarktAufschlag = 1.1f, kNiedrig = 0.9f;
constexpr int32_t kZufallEins = 24576; // 0.75 of the local stream's 32768
constexpr int32_t kEventOpen = 35;
constexpr int32_t kFtInventar = 42, kFtInventarStaende = 41, kFtLager = 37, kFtLagerStaende = 39;
constexpr int32_t kFtKarren = 38, kFtKarrenStaende = 40;
constexpr int32_t kUmschaltenX = 609, kUmschaltenY = 210, kWegwerfenX = 609, kWegwerfenY = 260;
constexpr char kTextButtonGfx[] = "_BUTTON_RED"; // the text buttons' three-part bank
constexpr int32_t kStandButtonStep = 30, kStandButtonY = 12;
constexpr int32_t kStandFormRight = 104, kStandFormY = 262;

gm_Character* player() { return gm_CurrentPlayer; }

bool is_own(const gm_GebaeudeInst* geb) {
  const gm_Character* me = player();
  return me && geb && geb->betreiber == me->slot;
}

// The first object of the class anywhere below the object.
gm_ObjektInst* find_klasse(gm_ObjektInst* first, int klasse, int depth = 0) {
  // The depth limit ends the search in a branch nested deeper than an object tree is expected to
  // be. An object is tested before its children, and its children before its next sibling, so the
  // first match in that order wins.
  if (depth > GM_MAX_PARENT_STEPS) return nullptr;
  for (gm_ObjektInst* o = first; o; o = gm_Next(o)) {
    if (gm_ObjKlasse(o->prototype) == klasse) return o;
    if (gm_ObjektInst* c = find_klasse(gm_Children(o), klasse, depth + 1)) return c;
  }
  return nullptr;
}

// Looks one level deep only, unlike find_klasse, so a match nested inside another child is not
// returned.
gm_ObjektInst* find_direct_klasse(gm_ObjektInst* parent, int klasse) {
  for (gm_ObjektInst* o = parent ? gm_Children(parent) : nullptr; o; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == klasse) return o;
  return nullptr;
}

// The goods store takes precedence; the stand store is used only when the building has none. Null
// when it has neither.
gm_ObjektInst* general_storage(gm_GebaeudeInst* geb) {
  if (!geb) return nullptr;
  if (gm_ObjektInst* o = gm_FindInTree(gm_FirstObjekt(geb), EVAL_LAGER_WAREN)) return o;
  return gm_FindInTree(gm_FirstObjekt(geb), EVAL_LAGER_STAND);
}

// Selling and remote buying are settled in the town that lc_KontorStadt gives for the building,
// the other modes in the town on screen. The result goes into the requests and the money check, so
// both use the same town.
int current_town(const gm_GebaeudeInst* geb, int32_t mode) {
  return (mode & (OB_HT_VERKAUF | OB_HT_FERNEINKAUF)) ? lc_KontorStadt(geb) : sv_CurrentStadt;
}

// One unit of the town's currency in base money.
int32_t currency_unit(int town) { return gm_Waehrung2Geld(1, town); }

void status_text(io_TextRef text, std::initializer_list<io_Arg> args) {
  char line[512] = {};
  io_TextBuffer(line, sizeof line, text, std::span<const io_Arg>(args.begin(), args.size()));
  sv_SetStatusLine(line);
}

void play_rollen() {
  if (sb_IsActive()) sb_PlaySample(nullptr, CM_SALE_SAMPLE, 1, 63, 127, 0, 0);
}

// Only the storage mode is restricted; other modes pass without a report. The move's target and
// the stalls flag choose the action: into a person 42, or 41 at the stalls, into a store 37, or 39
// at the stalls. The event is reported only after permission, so a refused move does not count as
// done.
bool tutorial_allows(int32_t mode, bool into_person, gm_GebaeudeInst* geb, int ware) {
  if (!(mode & OB_HT_LAGER)) return true;
  const bool stalls = (mode & OB_HT_STAENDE) != 0;
  const int32_t action = into_person ? (stalls ? kFtInventarStaende : kFtInventar) : (stalls ? kFtLagerStaende : kFtLager);
  if (!gm_Hook.FTIsActionAllowed(action, geb, 0, ware)) return false;
  gm_Hook.FTReportEvent(action, geb, 0, ware);
  return true;
}

// Visibility is kept on the window's placeholder object, not on the window. A window without such
// an object counts as shown, a missing window as hidden.
bool shown(int32_t window) {
  const d2_Win* w = d2_GetWin(window);
  const d2_Obj* o = w ? d2_GetObj(w->placeholder) : nullptr;
  return w && (!o || !o->hidden);
}

// The right and lower edges are outside: a window at x 10 with width 50 takes 10 to 59. A hidden
// window takes no drops, which matters because the cart window and the inventory share one place.
bool inside(int32_t window, int32_t x, int32_t y) {
  const d2_Win* w = d2_GetWin(window);
  return w && shown(window) && x >= w->x && y >= w->y && x < w->x + w->width && y < w->y + w->height;
}

void show_window(int32_t window, bool on) {
  if (const d2_Win* w = d2_GetWin(window)) d2_ShowObj(w->placeholder, on ? 1 : 0);
}

// The header's frame by the building's class when the player is in a location.
int32_t header_frame(const gm_GebaeudeInst* geb) {
  // Outside a location the default frame is used whatever the building's class; a null building
  // gives class 0 and so the default as well.
  if (!lc_CurGebaeude && !lc_CurOeffentlich) return OB_GFX_KOPF;
  switch (geb ? gm_GebKlasse(geb) : 0) {
  case 2: case 7: return 1699;
  case 4: case 16: case 19: return 1691;
  case 6: return 1663;
  case 8: case 14: return 1659;
  case 11: case 12: case 13: return 1671;
  case 22: return 1667;
  default: return OB_GFX_KOPF;
  }
}

// Sets the picked amount back to 0 but leaves the upper limit at the cell's maximum, so the player
// can pick again at once. Cells without an icon are skipped.
void reset_cells() {
  for (lc_WarenSlot* group : {lc_MainSlots, lc_SideSlots}) {
    const int n = group == lc_MainSlots ? LC_MAIN_SLOTS : LC_SIDE_SLOTS;
    for (int i = 0; i < n; ++i)
      if (group[i].icon >= 0) d2_SetObjValue(group[i].icon, 0, lc_SlotMaximum(group[i], true), 0);
  }
}

// Undoes a pick on screen only. No request is sent, since picked goods stay in their store until a
// transfer is requested. The cart slots are not covered here, so callers that may have picks there
// also call reset_slots().
void return_goods() {
  reset_cells();
  ob_ResetInventarPicks();
  d2_ClearMouseItems();
}

} // namespace

// Without ownership, the production right or an open building, the result is returned before any
// field is set. Once access is granted, own or foreign is true, which is why callers test
// z.foreign || z.own. An own building that is no market, in storage mode, is neither priced nor
// foreign, so goods move at price 0. Another's market in that mode is both priced and foreign.
ob_HandelZugang ob_GetHandelZugang(const gm_GebaeudeInst* geb, int32_t mode) {
  ob_HandelZugang z;
  if (!geb) return z;
  const gm_Character* me = player();
  const bool own = is_own(geb);
  const bool rights = me && (gm_GetGebRechte(me->slot, geb, nullptr, me) & kRechtProduktion) != 0;
  if (!own && !rights && !lc_IsGeoeffnet(geb, nullptr, nullptr)) return z;
  z.own = own;
  z.market = gm_GebKlasse(geb) == kKlasseMarkt;
  z.priced = (mode & OB_HT_VERKAUF) || (z.market && (mode & OB_HT_LAGER));
  z.foreign = (mode & OB_HT_FERNEINKAUF) || !own;
  return z;
}

// The stall's goods list is handed out in every mode, and is null without a stall. The sale and
// remote purchase modes look only for their own storage prototype and may return null. Otherwise
// the stall's storage is tried first, then a transport object directly below it, and last the
// building's general storage.
gm_ObjektInst* ob_FindHandelLager(gm_GebaeudeInst* geb, int32_t mode, gm_ObjektInst* stall, gm_ObjektInst** goods) {
  if (goods) *goods = stall ? gm_FindInTree(gm_Children(stall), OB_GOODS_LIST) : nullptr;
  if (mode & (OB_HT_VERKAUF | OB_HT_FERNEINKAUF)) {
    const int prot = (mode & OB_HT_VERKAUF) ? EVAL_LAGER_FREMD_A : EVAL_LAGER_FREMD_B;
    if (stall) return gm_FindInTree(gm_Children(stall), prot);
    return geb ? gm_FindInTree(gm_FirstObjekt(geb), prot) : nullptr;
  }
  if (stall) {
    if (gm_ObjektInst* o = find_klasse(gm_Children(stall), kKlasseLager)) return o;
    if (gm_ObjektInst* o = find_direct_klasse(stall, kKlasseTransport)) return o;
  }
  return general_storage(geb);
}

// A null list means there is no restriction, so a place without a stall accepts any good; an empty
// list accepts none.
bool ob_StandHandelt(const gm_ObjektInst* goods, int ware) {
  return !goods || gm_FindInListe(gm_Children(goods), ware) != nullptr;
}

// Selling and remote buying use the plain market price of the other town. In the other modes the
// current town's price is multiplied by 1.1 at a market or by the building's own factor elsewhere:
// price 100 and factor 1.5 give 150.
float ob_KaufPreis(const gm_GebaeudeInst* geb, int ware, int32_t mode) {
  if (mode & (OB_HT_VERKAUF | OB_HT_FERNEINKAUF)) return eval_GetMarktPreis(ware, lc_KontorStadt(geb));
  const float price = eval_GetMarktPreis(ware, sv_CurrentStadt);
  if (geb && gm_GebKlasse(geb) == kKlasseMarkt) return price * kMarktAufschlag;
  return price * (geb ? geb->faktor : 1.0f);
}

// Returns 0 where nothing is paid, so goods put into an unpriced store are requested at price 0.
// The market check comes first, so a market's own factor has no effect here.
float ob_VerkaufPreis(const gm_GebaeudeInst* geb, int ware, const ob_HandelZugang& z) {
  if (!z.priced) return 0.0f;
  const float price = eval_GetMarktPreis(ware, sv_CurrentStadt);
  return z.market ? price * kNiedrig : price * (geb ? geb->faktor : 1.0f);
}

// The talent counts only in the two trading modes and at a market; 1.0 means no advantage. Buyers
// divide the price by this factor, and ob_KarrenToLager multiplies by it.
float ob_HandelsFaktor(const gm_Character* me, const gm_GebaeudeInst* geb, int32_t mode) {
  const bool market = geb && gm_GebKlasse(geb) == kKlasseMarkt;
  if (!me || !((mode & (OB_HT_VERKAUF | OB_HT_FERNEINKAUF)) || market)) return 1.0f;
  return eval_GetTalentFaktor(me->slot);
}

// Draws below 24576 of 32768 give 1.0, so the talent factor applies in about one of four
// transfers. Callers draw once per transfer, not once per good.
float ob_ZufallsFaktor(float factor) { return eval_LocalRand() < kZufallEins ? 1.0f : factor; }

// The result is negative because it is shown as a change to the player's money. The sum is cut to
// a whole number only at the end: 3 pieces at 2.5 make 7.5 and give -7. The talent factor is left
// out, as it is drawn only when the goods are dropped.
int32_t ob_PendingKosten(const gm_GebaeudeInst* geb, int32_t mode, const ob_HandelZugang& z) {
  if (!z.foreign) return 0;
  double total = 0;
  for (const lc_WarenSlot* group : {lc_MainSlots, lc_SideSlots}) {
    const int n = group == lc_MainSlots ? LC_MAIN_SLOTS : LC_SIDE_SLOTS;
    for (int i = 0; i < n; ++i) {
      const lc_WarenSlot& c = group[i];
      const int32_t picked = c.ware != 0 && c.icon >= 0 ? int32_t(d2_GetObjValue(c.icon)) : 0;
      if (picked > 0) total += double(picked) * ob_KaufPreis(geb, c.ware, mode);
    }
  }
  return -int32_t(total);
}

namespace {
// The log names every move the panel requests: the good, the amount, the price of one.
void log_move(int ware, int32_t amount, int32_t price, bool bought) {
  char name[64] = {}, line[160];
  io_TextBuffer(name, sizeof name, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * ware, {});
  std::snprintf(line, sizeof line, "%s %i x %s (good %i) at %i each", bought ? "bought" : "taken", int(amount), name,
                ware, int(price));
  err_Log("ob_HandelTransport", __LINE__, line, ERR_CH_ERROR);
}

// A picked good nothing could take: a person carries only goods of his classes.
void log_refused(int ware, bool person) {
  char name[64] = {}, line[160];
  io_TextBuffer(name, sizeof name, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * ware, {});
  std::snprintf(line, sizeof line, "not taken: %s (good %i), %s", name, ware,
                person ? "the person does not carry it" : "no room in the store");
  err_Log("ob_HandelTransport", __LINE__, line, ERR_CH_ERROR);
}
} // namespace

// Moves the picked goods of the cells into a person when receiver is set, otherwise into the store
// with target_id. Each cell is handled separately, so a good that does not fit or cannot be paid
// is skipped and the rest still go. The return value is 1 even when no cell led to a request; 0
// means that the target or the source was missing.
int32_t ob_TransportFromLager(int32_t target_id, gm_ObjektInst* source, gm_GebaeudeInst* geb, bool foreign,
                              gm_Character* receiver, float factor, int town, int32_t mode) {
  gm_ObjektInst* target = nullptr;
  if (!receiver) {
    target = gm_FindObjekt(target_id);
    if (!target) {
      err_Message("ob_TransportFromLager(): Could not find lager by id...");
      return 0;
    }
  }
  if (!source) return 0;
  // Written as a negated comparison so that zero, negative values and NaN all become 1.0 before
  // the factor is used as a divisor.
  if (!(factor > 0.0f)) factor = 1.0f;
  const bool rights = [&] {
    const gm_Character* me = player();
    return me && geb && (gm_GetGebRechte(me->slot, geb, nullptr, me) & kRechtProduktion) != 0;
  }();
  cm_MarkRequestsBegin();
  for (lc_WarenSlot* group : {lc_SideSlots, lc_MainSlots}) {
    const int n = group == lc_MainSlots ? LC_MAIN_SLOTS : LC_SIDE_SLOTS;
    for (int i = 0; i < n; ++i) {
      lc_WarenSlot& s = group[i];
      if (s.ware == 0 || s.icon < 0) continue;
      int32_t amount = int32_t(d2_GetObjValue(s.icon));
      if (amount <= 0) continue;
      // The wish is cut to what the person can still take or the store has room for. A result of 0
      // is logged and the cell is left as it was.
      amount = receiver ? eval_GetVerfuegbar(receiver, s.ware, amount) : eval_GetLagerFrei(target, s.ware, amount);
      if (amount <= 0) log_refused(s.ware, receiver != nullptr);
      // Without the right nothing comes out of a cell whose stock is within its keep-back.
      if (amount <= 0 || (rights ? s.bestand : s.bestand - s.reserve) < 0) continue;
      if (!tutorial_allows(mode, receiver != nullptr, geb, s.ware)) continue;
      float unit = 0.0f;
      if (foreign) {
        unit = ob_KaufPreis(geb, s.ware, mode);
        const double at_one = double(amount) * unit;
        // A saving smaller than one unit of the town's currency is dropped and the full price
        // charged. Ten pieces at 50 with factor 1.25 cost 400 instead of 500; if one unit is worth
        // more than that saving of 100, the price stays at 500.
        if (at_one - double(amount) * unit / factor < double(currency_unit(town))) factor = 1.0f;
        const int32_t total = int32_t(double(amount) * unit / factor);
        if (!ob_CheckGeld(player(), total, town)) continue;
      }
      // The request carries the price of one piece, cut to a whole number: 50 at factor 1.25 gives
      // 40. Unit is still 0 when the building is not foreign, so such moves are free.
      const int32_t price = int32_t(unit / factor);
      // The receiving id comes first and the giving id second, as in the other transfers below.
      cm_RequestSellObjekt(receiver ? receiver->id : target->id, source->id, int16_t(s.ware), amount, uint8_t(town),
                           price);
      log_move(s.ware, amount, price, foreign);
      if (unit > 0.0f && factor != 1.0f) {
        status_text(OB_TXT_ERSPARNIS, {io_Int(int32_t(double(amount) * unit * (factor - 1.0f)))});
        play_rollen();
      }
      // The cell is lowered by hand so that its limit fits the remaining stock before the next
      // fill reads the store again.
      s.bestand -= amount;
      d2_SetObjValue(s.icon, 0, std::max(0, s.bestand), 0);
    }
  }
  cm_MarkRequestsEnd();
  ob_WaitMarked();
  return 1;
}

// Returns the number of requests sent, 0 when nothing fitted. Goods that the stall does not trade
// are passed over without a message, unlike in ob_KarrenToLager.
int32_t ob_InventarToLager(gm_ObjektInst* lager, gm_GebaeudeInst* geb, const ob_HandelZugang& z,
                           const gm_ObjektInst* goods, int town) {
  gm_Character* me = player();
  if (!lager || !me) return 0;
  int32_t moves = 0;
  cm_MarkRequestsBegin();
  for (int n = 0; n < OB_INVENTAR_SLOTS; ++n) {
    int32_t picked = 0;
    const gm_ObjektInst* o = ob_InventarObjekt(n, &picked);
    if (!o || picked <= 0 || !ob_StandHandelt(goods, o->prototype)) continue;
    // Limits the amount to the free room, so a partly fitting pick is moved in part and the rest
    // stays with the person.
    const int32_t amount = eval_GetLagerFrei(lager, o->prototype, picked);
    if (amount <= 0) continue;
    const int32_t price = int32_t(ob_VerkaufPreis(geb, o->prototype, z));
    cm_RequestSellObjekt(lager->id, me->id, o->prototype, amount, uint8_t(town), price);
    ++moves;
  }
  cm_MarkRequestsEnd();
  if (moves) ob_WaitMarked();
  return moves;
}

// Returns the number of requests sent. The factor is drawn once before the loop, so the goods of
// one drop share the same luck.
int32_t ob_KarrenToLager(int n, const ob_KarrenPick* picks, gm_ObjektInst* lager, gm_GebaeudeInst* geb,
                         const ob_HandelZugang& z, const gm_ObjektInst* goods, int32_t mode, int town) {
  if (!lager) return 0;
  const float factor = ob_ZufallsFaktor(ob_HandelsFaktor(player(), geb, mode));
  int32_t moves = 0;
  cm_MarkRequestsBegin();
  for (int i = 0; i < n; ++i) {
    const ob_KarrenPick& k = picks[i];
    if (!k.load || k.ware <= 0 || k.amount <= 0) continue;
    if (!ob_StandHandelt(goods, k.ware)) {
      // The player is told about the untraded good, but the loop goes on with the remaining picks.
      sv_MessageBox(OB_TXT_NICHT_GEHANDELT, 0, {io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * k.ware)});
      continue;
    }
    const int32_t amount = eval_GetLagerFrei(lager, k.ware, k.amount);
    if (amount <= 0) continue;
    // The same ask-then-report step as in tutorial_allows, with the cart actions 38 and, at the
    // stalls, 40. It stands after the room check, so a good that does not fit is not reported.
    if (mode & OB_HT_LAGER) {
      const int32_t action = (mode & OB_HT_STAENDE) ? kFtKarrenStaende : kFtKarren;
      if (!gm_Hook.FTIsActionAllowed(action, geb, 0, k.ware)) continue;
      gm_Hook.FTReportEvent(action, geb, 0, k.ware);
    }
    float unit = 0.0f;
    if (z.priced)
      unit = (mode & (OB_HT_VERKAUF | OB_HT_FERNEINKAUF)) ? eval_GetMarktPreis(k.ware, lc_KontorStadt(geb))
                                                           : ob_VerkaufPreis(geb, k.ware, z);
    // Here the player sells, so the factor raises the price: 100 at factor 1.25 is requested at
    // 125. In an unpriced store unit stays 0 and the goods are handed over for nothing.
    cm_RequestSellObjekt(lager->id, k.load->id, k.ware, amount, uint8_t(town), int32_t(unit * factor));
    ++moves;
    if (unit > 0.0f && factor != 1.0f) {
      status_text(OB_TXT_ERSPARNIS_KARREN, {io_Int(int32_t(double(amount) * unit * (factor - 1.0f)))});
      play_rollen();
    }
  }
  cm_MarkRequestsEnd();
  if (moves) ob_WaitMarked();
  return moves;
}

// A cart's load goes to the person at price 0 whatever the mode. Each amount is cut to what the
// person can still take of that good.
int32_t ob_KarrenToInventar(int n, const ob_KarrenPick* picks, gm_Character* me, int town) {
  if (!me) return 0;
  int32_t moves = 0;
  cm_MarkRequestsBegin();
  for (int i = 0; i < n; ++i) {
    const ob_KarrenPick& k = picks[i];
    if (!k.load || k.ware <= 0 || k.amount <= 0) continue;
    const int32_t amount = eval_GetVerfuegbar(me, k.ware, k.amount);
    if (amount <= 0) continue;
    cm_RequestSellObjekt(me->id, k.load->id, k.ware, amount, uint8_t(town), 0);
    ++moves;
  }
  cm_MarkRequestsEnd();
  if (moves) ob_WaitMarked();
  return moves;
}

// Discards goods by requesting a transfer to id -1 instead of a receiver. Cell goods are included
// only when a store is given and the place is not priced; picks from carts are discarded in either
// case.
int32_t ob_Wegwerfen(gm_ObjektInst* lager, const ob_HandelZugang& z, int n, const ob_KarrenPick* picks, int town) {
  int32_t moves = 0;
  cm_MarkRequestsBegin();
  for (lc_WarenSlot* group : {lc_SideSlots, lc_MainSlots}) {
    const int count = group == lc_MainSlots ? LC_MAIN_SLOTS : LC_SIDE_SLOTS;
    for (int i = 0; lager && !z.priced && i < count; ++i) {
      const lc_WarenSlot& c = group[i];
      if (c.ware == 0 || c.icon < 0) continue;
      // The sign of the cell's value decides: a positive amount is discarded, a negative one sends
      // the removal request for the good itself, and 0 does nothing.
      const int32_t amount = int32_t(d2_GetObjValue(c.icon));
      if (amount > 0) cm_RequestSellObjekt(-1, lager->id, int16_t(c.ware), amount, uint8_t(town), 0), ++moves;
      else if (amount < 0) cm_RequestRemoveLagerObjekt(lager->id, int16_t(c.ware)), ++moves;
    }
  }
  for (int i = 0; i < n; ++i)
    if (picks[i].load && picks[i].ware > 0 && picks[i].amount > 0) {
      cm_RequestSellObjekt(-1, picks[i].load->id, picks[i].ware, picks[i].amount, uint8_t(town), 0);
      ++moves;
    }
  cm_MarkRequestsEnd();
  if (moves) ob_WaitMarked();
  return moves;
}

namespace {
// The log says once per opening what the panel shows where: each good's cell and its two
// prices, and the inventory window, for scripted visits.
bool log_layout(const gm_ObjektInst* stall) {
  // The handle at counts the characters written so far and is the offset of the next piece. Goods
  // are left out once fewer than 200 bytes remain, which keeps a long list within the buffer.
  char line[1024];
  int at = std::snprintf(line, sizeof line, "trade panel%s%i:", stall ? " of stall " : " ", stall ? stall->prototype : 0);
  if (const d2_Win* inv = d2_GetWin(ob_InventarWin))
    at += std::snprintf(line + at, sizeof line - size_t(at), " inventory at %i %i %i %i;", int(inv->x), int(inv->y),
                        int(inv->width), int(inv->height));
  for (const lc_WarenSlot& s : lc_MainSlots) {
    const d2_Obj* o = s.ware ? d2_GetObj(s.icon) : nullptr;
    if (!o || at > int(sizeof line) - 200) continue;
    char name[64] = {}, geb[32] = {}, low[32] = {};
    io_TextBuffer(name, sizeof name, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * s.ware, {});
    if (const d2_Obj* t = d2_GetObj(s.price_geb)) std::snprintf(geb, sizeof geb, "%i", int(t->y));
    if (const d2_Obj* t = d2_GetObj(s.price_low)) std::snprintf(low, sizeof low, "%i", int(t->y));
    at += std::snprintf(line + at, sizeof line - size_t(at), " %s (good %i, %i in stock) at %i %i, prices at y %s %s;",
                        name, s.ware, int(s.bestand), int(o->x + o->width / 2), int(o->y + o->height / 2), geb, low);
  }
  err_Log("ob_HandelTransport", __LINE__, line, ERR_CH_ERROR);
  return true;
}
} // namespace

// Each button names its own stall: the stalls' texts stand in prototype order.
int32_t ob_StandButtonText(int i) {
  // Two text ids are reserved per stall, so the prototype two places after the first gives
  // OB_TXT_STAENDE + 4. An index outside the table gives -1.
  if (i < 0 || i >= OB_STAENDE) return -1;
  return OB_TXT_STAENDE + 2 * (OB_STAND_PROTOTYPEN[i] - OB_STAND_ERSTER);
}

namespace {

// Entry i of button belongs to entry i of OB_STAND_PROTOTYPEN; a handle of -1 means the button or
// the form could not be made.
struct StandButtons {
  int32_t form = -1;
  int32_t button[OB_STAENDE] = {-1, -1, -1, -1, -1, -1};
};

// Places the form a fixed distance from the right screen edge. Button i stands at y 12 + 30 * i,
// so the first three are at 12, 42 and 72. The button of the shown stall gets value 1 to mark it.
StandButtons open_stand_form(const gm_ObjektInst* stall) {
  StandButtons b;
  b.form = d2_LoadForm(d2_ScreenWidth - kStandFormRight, kStandFormY, OB_FORM_STAENDE);
  if (b.form < 0) {
    b.form = -1;
    return b;
  }
  const int32_t win = d2_GetFormWin(b.form, OB_HT_WIN_STAENDE);
  const d2_Win* w = d2_GetWin(win);
  for (int i = 0; i < OB_STAENDE && w; ++i) {
    char label[128] = {};
    io_TextBuffer(label, sizeof label, ob_StandButtonText(i), {});
    b.button[i] = d2_AddTextButton(0, kStandButtonY + i * kStandButtonStep, d2_FindGfx(kTextButtonGfx), label, win);
    if (b.button[i] < 0) continue;
    d2_SetObjWidth(b.button[i], w->width);
    if (stall && stall->prototype == OB_STAND_PROTOTYPEN[i]) d2_SetObjValue(b.button[i], 1);
  }
  return b;
}

// The stall of the clicked button other than the one shown; null none.
gm_ObjektInst* stand_clicked(const StandButtons& b, gm_GebaeudeInst* markt, const gm_ObjektInst* stall) {
  // The check for a negative mouse object is needed because buttons that could not be made also
  // hold -1 and would otherwise match.
  if (d2_ClickId != OB_CLICK_TEXT_BUTTON || d2_MouseObj < 0) return nullptr;
  for (int i = 0; i < OB_STAENDE; ++i) {
    if (b.button[i] != d2_MouseObj) continue;
    if (stall && stall->prototype == OB_STAND_PROTOTYPEN[i]) return nullptr;
    return markt ? gm_FindInTree(gm_FirstObjekt(markt), OB_STAND_PROTOTYPEN[i]) : nullptr;
  }
  return nullptr;
}

// The mode is tested before the stall, so a sale or remote purchase keeps its own heading. Only
// the plain case depends on whether the player owns the building.
void write_title(const ob_Panel& p, gm_GebaeudeInst* geb, int32_t mode, const ob_HandelZugang& z,
                 const gm_ObjektInst* stall) {
  if (mode & OB_HT_VERKAUF) {
    ob_Text(&p, OB_HT_WIN_TITLE, OB_TXT_VERKAUF, {io_Str(gm_Staedte[lc_KontorStadt(geb)].name)});
  } else if (mode & OB_HT_FERNEINKAUF) {
    ob_Text(&p, OB_HT_WIN_TITLE, OB_TXT_FERNEINKAUF);
  } else if (stall) {
    ob_Text(&p, OB_HT_WIN_TITLE, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * stall->prototype);
  } else {
    ob_Text(&p, OB_HT_WIN_TITLE, z.own ? OB_TXT_EIGEN : OB_TXT_FREMD);
  }
}

constexpr int kKarrenRows = OB_KARREN_ZEILEN;
// A row: the icon, the name and the condition gauge on the first line, the load's slots and the
// option level on the second; lines 22 pixels plus the font's height apart.
constexpr int32_t kLineStep = 22 + 12;
// A line is 34 pixels and a row therefore 68: row 2 starts at y 136 and its load line at 170. The
// spin control is given the same step, so scrolling moves by whole rows.
constexpr int32_t kRowStep = 2 * kLineStep;
constexpr int32_t kNameX = 52, kNameWidth = 120, kGaugeX = 176, kGaugeLength = 64;
constexpr uint32_t kGaugeFlags = D2_SF_HORIZONTAL | D2_SF_GAUGE;
constexpr int32_t kLevelButtonX = 172;
constexpr int32_t kCountWidth = 48;
const char kKarrenKnoepfe[] = "%ia[Send] %ia[Repair] %ia[New cart] %ia[Sell carts]";
const char kSendenKnopf[] = "%ia[Send]";
// The order has to match the button texts in kKarrenKnoepfe, because the position in that text
// becomes the index into the buttons array. The last entry is the count.
enum { kKnopfSenden, kKnopfReparieren, kKnopfNeu, kKnopfVerkaufen, kKnoepfe };

constexpr int kKarrenSlots = 3;
// The slots stand at x 52, 92 and 132, and the next step, 172, is where the level button begins.
constexpr int32_t kSlotX = 52, kSlotStep = 40;
constexpr uint32_t kSlotFlags = D2_FF_NUMBER | D2_FF_PIECES;

// The row keeps the cart's id rather than a pointer, so a cart that has disappeared is noticed at
// the next lookup. The handles are -1 until the objects are made.
struct KarrenRow {
  int32_t cart = -1; // its id, -1 free
  bool selected = false;
  int32_t icon = -1, name = -1, gauge = -1, level = -1;
  int32_t slots[kKarrenSlots] = {-1, -1, -1}; // the load's goods, an amount each to pick
  int16_t waren[kKarrenSlots] = {};
};

// Keeps the on-screen rows in step with the carts at the building. Rows hold their place while
// their cart is present, so objects, picks and selection survive from frame to frame; update() has
// to run before picks are read.
struct Karren {
  KarrenRow rows[kKarrenRows];
  int32_t window = -1;
  int32_t buttons[kKnoepfe] = {-1, -1, -1, -1};
  int32_t count_text = -1; // the spin control's value: the number of rows

  // Deletes the row's screen objects before resetting it, since the reset overwrites the only
  // handles to them. The row then has cart -1 and can be reused.
  void clear_row(KarrenRow& r) {
    for (int32_t* h : {&r.icon, &r.name, &r.gauge, &r.level, &r.slots[0], &r.slots[1], &r.slots[2]})
      if (*h >= 0) d2_DeleteObj(*h);
    r = KarrenRow{};
  }

  // The load's first three goods as slots whose amount the player sets (0 to the stock).
  void update_slots(KarrenRow& r, int32_t y, gm_ObjektInst* load) {
    gm_ObjektInst* goods[kKarrenSlots] = {};
    int n = 0;
    for (gm_ObjektInst* o = load ? gm_Children(load) : nullptr; o && n < kKarrenSlots; o = gm_Next(o))
      if (o->prototype > 0 && o->amount > 0) goods[n++] = o;
    for (int j = 0; j < kKarrenSlots; ++j) {
      const int16_t ware = j < n ? goods[j]->prototype : 0;
      // When another good moves into this place, the old slot is deleted so that its icon and
      // picked amount are not carried over to the new good.
      if (r.waren[j] != ware && r.slots[j] >= 0) {
        d2_DeleteObj(r.slots[j]);
        r.slots[j] = -1;
      }
      r.waren[j] = ware;
      if (!ware) continue;
      if (r.slots[j] < 0)
        r.slots[j] = d2_AddInputIconGfx(kSlotX + kSlotStep * j, y, LC_GFX_WARE + ware, kSlotFlags, window);
      const int32_t stock = eval_FindLagerBestand(load, ware);
      // The pick is held between 0 and the present stock: with 8 picked and only 5 left, 5 remain
      // picked.
      const int32_t picked = std::min(std::max(0, int32_t(d2_GetObjValue(r.slots[j]))), stock);
      d2_SetObjValue(r.slots[j], 0, stock, picked);
      if (picked > 0) d2_AddMouseItem(LC_GFX_WARE + ware, picked);
    }
  }

  bool picked() {
    for (KarrenRow& r : rows)
      for (int32_t h : r.slots)
        if (r.cart != -1 && h >= 0 && d2_GetObjValue(h) > 0) return true;
    return false;
  }

  void reset_slots() {
    // Sets the limit to 0 as well; the next update() restores it from the load's stock with
    // nothing picked.
    for (KarrenRow& r : rows)
      for (int32_t h : r.slots)
        if (h >= 0) d2_SetObjValue(h, 0, 0, 0);
  }

  void level_label(KarrenRow& r, int32_t y, const gm_ObjektInst* cart) {
    // The modulo keeps the level below OB_KARREN_STUFEN, so it selects one of the level texts. The
    // button shows the cost that belongs to this level.
    const int level = cart->class_data[OB_KARREN_STUFE_OFFSET - 28] % OB_KARREN_STUFEN;
    char label[128] = {};
    io_TextBuffer(label, sizeof label, OB_TXT_STUFE + level, {io_Int(ob_ShowGeld(ob_StufenKosten(cart, level)))});
    if (r.level < 0) r.level = d2_AddTextButton(kLevelButtonX, y, d2_FindGfx(kTextButtonGfx), label, window);
    else d2_SetButtonText(r.level, label);
  }

  // The cart's name, "under repair" while it is repaired, and its condition.
  void name_and_gauge(KarrenRow& r, int32_t y, const gm_ObjektInst* cart) {
    char name[128] = {};
    io_TextBuffer(name, sizeof name, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * cart->prototype, {});
    if (cart->flag & OB_KARREN_REPARATUR) {
      char repair[64] = {};
      io_TextBuffer(repair, sizeof repair, OB_TXT_IN_REPARATUR, {});
      // The repair note is appended behind the name with the remaining buffer size as limit, so a
      // long name cuts the note short instead of overrunning.
      const size_t len = strlen(name);
      snprintf(name + len, sizeof name - len, " (%s)", repair);
    }
    if (r.name < 0) {
      r.name = d2_AddText(kNameX, y, name, window);
      if (r.name >= 0) d2_SetObjWidth(r.name, kNameWidth);
    } else {
      d2_SetObjText(r.name, name);
    }
    if (r.gauge < 0) r.gauge = d2_AddSlider(kGaugeX, y + 4, kGaugeLength, 0, 100, d2_GfxSliderInput, kGaugeFlags, window);
    // The condition is capped at 100, the end of the gauge.
    if (r.gauge >= 0) d2_SetObjValue(r.gauge, 0, 100, std::min<int32_t>(cart->condition, 100), 0);
  }

  // The rows follow the player's carts at the building: gone ones are cleared, new ones take
  // a free row; the spin control's field shows their number.
  void update(gm_GebaeudeInst* geb) {
    if (window < 0) return;
    gm_ObjektInst* carts[OB_KARREN_ZEILEN] = {};
    const int n = ob_ListKarren(geb, carts);
    // Rows of vanished carts are freed first, so a new cart can take such a row in the same call.
    for (KarrenRow& r : rows) {
      bool found = false;
      for (int i = 0; i < n; ++i) found = found || carts[i]->id == r.cart;
      if (r.cart != -1 && !found) clear_row(r);
    }
    for (int i = 0; i < n; ++i) {
      KarrenRow* row = nullptr;
      // An existing row is searched for before a free one; taking a free row at once could show
      // the same cart twice. With no row left the remaining carts are not shown.
      for (KarrenRow& r : rows)
        if (r.cart == carts[i]->id) row = &r;
      for (KarrenRow& r : rows)
        if (!row && r.cart == -1) row = &r;
      if (!row) break;
      const int32_t y = int32_t(row - rows) * kRowStep;
      if (row->cart == -1) {
        row->cart = carts[i]->id;
        row->icon = d2_AddObj(0, y, OB_GFX_KARREN + carts[i]->prototype, window);
      }
      // A cart on its way loses its selection, so the send, repair and sell buttons no longer act
      // on it.
      if (carts[i]->flag & OB_KARREN_UNTERWEGS) row->selected = false;
      name_and_gauge(*row, y, carts[i]);
      level_label(*row, y + kLineStep, carts[i]);
      update_slots(*row, y + kLineStep, gm_FindInListe(gm_Children(carts[i]), EVAL_LAGER_KARREN));
      if (d2_Obj* icon = d2_GetObj(row->icon)) icon->highlighted = row->selected ? 1 : 0;
    }
    if (count_text >= 0) {
      char count[16];
      snprintf(count, sizeof count, "%d", n);
      d2_SetObjText(count_text, count);
      d2_SetObjWidth(count_text, kCountWidth); // centred in the field
    }
  }

  KarrenRow* row_of_icon(int32_t handle) {
    for (KarrenRow& r : rows)
      if (r.cart != -1 && r.icon >= 0 && r.icon == handle) return &r;
    return nullptr;
  }
  KarrenRow* row_of_level(int32_t handle) {
    for (KarrenRow& r : rows)
      if (r.cart != -1 && r.level >= 0 && r.level == handle) return &r;
    return nullptr;
  }
  // The array must have room for kKarrenRows entries. Ids that no longer lead to an object are
  // left out, so the result may be smaller than the number of marked rows.
  int selected(gm_ObjektInst** out) {
    int n = 0;
    for (KarrenRow& r : rows)
      if (r.cart != -1 && r.selected)
        if (gm_ObjektInst* c = gm_FindObjekt(r.cart)) out[n++] = c;
    return n;
  }
};

bool tutorial_game() { return (main_GameMode & MAIN_MODE_TUTORIAL) != 0; }

// A cart's goods lie in a storage object among its children, not in the cart itself, so transfers
// need this object's id. Null for a null cart or one without storage.
gm_ObjektInst* cart_storage(gm_ObjektInst* cart) {
  return cart ? gm_FindInListe(gm_Children(cart), EVAL_LAGER_KARREN) : nullptr;
}

// Does nothing without a selection or in the tutorial. The cost and the finishing time are worked
// out before the question, and the money is checked only after the player agrees.
void repair(gm_GebaeudeInst* geb, int n, gm_ObjektInst* const* carts) {
  if (n <= 0 || tutorial_game()) return;
  const ob_Reparatur r = ob_CalcReparatur(n, carts);
  gm_Date end = gm_CurrentDate;
  gm_AddTime(&end, 0, r.minuten, 0);
  gm_DisplayDate shown{};
  gm_Date2Display(&end, &shown);
  const int32_t yes = sv_MessageBox(OB_TXT_REPARATUR, OB_BOX_FRAGE,
                                    {io_Int(ob_ShowGeld(r.kosten)), io_Int(n), io_Int(shown.day), io_Int(shown.month),
                                     io_Int(end.hour), io_Int(end.minute)});
  if (yes == 1 && ob_CheckGeld(player(), r.kosten, sv_CurrentStadt))
    ob_KarrenReparieren(geb, n, carts, sv_CurrentStadt);
}

// The amounts picked in the carts' slots.
int collect_picks(Karren& k, ob_KarrenPick* out) {
  int n = 0;
  for (KarrenRow& r : k.rows) {
    gm_ObjektInst* load = r.cart != -1 ? cart_storage(gm_FindObjekt(r.cart)) : nullptr;
    for (int j = 0; load && j < kKarrenSlots && n < OB_MAX_PICKS; ++j) {
      const int32_t picked = r.slots[j] >= 0 ? int32_t(d2_GetObjValue(r.slots[j])) : 0;
      if (r.waren[j] && picked > 0) out[n++] = {load, r.waren[j], picked};
    }
  }
  return n;
}

} // namespace

// Opens the panel, runs it until closed and returns 0. The mode bits choose the storage, the town
// and the prices; the stalls bit adds the row of stall buttons. A null building returns before
// anything is opened or reported.
int32_t ob_HandelTransport(gm_GebaeudeInst* geb, int32_t mode) {
  if (!geb) return 0;
  gm_Character* me = player();
  gm_Hook.FTReportEvent(kEventOpen, geb, 0, 0);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_HandelTransport);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, OB_FORM_HANDEL);
  // The shown stall comes from lc_CurrentRaum, which the end of this function sets; that is how a
  // chosen stall reaches the next opening.
  gm_ObjektInst* stall = (mode & OB_HT_STAENDE) ? lc_CurrentRaum : nullptr;
  StandButtons stands;
  if (mode & OB_HT_STAENDE) stands = open_stand_form(stall);
  write_title(p, geb, mode, ob_GetHandelZugang(geb, mode), stall);
  const int32_t frame_win = p.form >= 0 ? d2_GetFormWin(p.form, OB_HT_WIN_FRAME) : -1;
  const bool in_location = lc_CurGebaeude || lc_CurOeffentlich;
  int32_t umschalten = -1, wegwerfen = -1;
  if (frame_win >= 0) {
    sv_AddPanelHeader(frame_win, header_frame(geb),
                      in_location && is_own(geb) ? OB_GFX_TITEL_EIGEN : OB_GFX_TITEL_FREMD);
    umschalten = d2_AddObj(kUmschaltenX, kUmschaltenY, OB_GFX_UMSCHALTEN, frame_win);
    wegwerfen = d2_AddObj(kWegwerfenX, kWegwerfenY, OB_GFX_WEGWERFEN, frame_win);
    for (int32_t h : {umschalten, wegwerfen})
      if (d2_Obj* o = d2_GetObj(h)) o->button = 1;
  }
  const int32_t lager_win = p.form >= 0 ? d2_GetFormWin(p.form, OB_HT_WIN_LAGER) : -1;
  if (frame_win >= 0 && me) ob_OpenInventarFenster(frame_win, OB_INVENTAR_X, OB_INVENTAR_Y, me->slot, OB_TXT_INVENTAR);
  // The cells are shared global state, so what an earlier panel left in them is cleared before the
  // first fill.
  lc_ResetHandelSlots();
  lc_ResetKeepBack();
  Karren karren;
  if (p.form >= 0) {
    karren.window = d2_GetFormWin(p.form, OB_HT_WIN_KARREN);
    show_window(karren.window, false); // the switch shows it in the inventory's place
    const int knoepfe = ob_KarrenKnoepfe(mode, is_own(geb));
    const int32_t base = ob_Text(&p, OB_HT_WIN_BUTTONS, knoepfe == kKnoepfe ? kKarrenKnoepfe : kSendenKnopf);
    // Buttons beyond the number given for this mode keep handle -1, and the click code below asks
    // for a mouse object of at least 0, so they cannot be hit.
    for (int k = 0; k < knoepfe; ++k) karren.buttons[k] = ob_Button(&p, OB_HT_WIN_BUTTONS, base, k);
    if (frame_win >= 0)
      sv_AddSpinControl(OB_KARREN_SPIN_X, OB_KARREN_SPIN_Y, frame_win, karren.window, kRowStep, nullptr, nullptr,
                        &karren.count_text);
  }
  gm_ObjektInst* chosen = nullptr;
  bool closing_choice = false;
  bool layout_logged = false;

  while (ob_Frame(&p)) {
    // Worked out anew in each frame, as the rights, the owner and the storage can change while the
    // panel is open and transfers are being carried out.
    const ob_HandelZugang z = ob_GetHandelZugang(geb, mode);
    gm_ObjektInst* goods = nullptr;
    gm_ObjektInst* lager = ob_FindHandelLager(geb, mode, stall, &goods);
    const int town = current_town(geb, mode);
    bool from_cells = false;
    if (p.form >= 0 && lager) {
      const int klasse = gm_ObjKlasse(lager->prototype);
      // The fill function depends on the storage: a market stall with a goods list, a transport or
      // outside store, or an ordinary one. Filling comes before drawing, and its result tells
      // whether goods are picked in the cells.
      if (z.market && goods) {
        from_cells = lc_FillMarktSlots(lager, goods) != 0;
        lc_DrawMarktSlots(p.form, OB_HT_WIN_LAGER, LC_INPUT_AMOUNTS, geb);
      } else if (klasse == kKlasseTransport || lager->prototype == EVAL_LAGER_FREMD_A ||
                 lager->prototype == EVAL_LAGER_FREMD_B) {
        from_cells = lc_FillTransportSlots(geb, lager) != 0;
        lc_DrawTransportSlots(p.form, OB_HT_WIN_LAGER, LC_INPUT_AMOUNTS, geb, lager);
      } else {
        from_cells = lc_FillHandelSlots(geb, lager) != 0;
        lc_DrawHandelSlots(p.form, OB_HT_WIN_LAGER, LC_INPUT_AMOUNTS, geb);
      }
    }
    const bool from_inventar = ob_UpdateInventarFenster();
    if (!layout_logged && p.form >= 0 && lager) layout_logged = log_layout(stall);
    // With nothing picked the preview is set back to 0, so an old amount does not stay on display.
    sv_GeldVorschau = from_cells ? ob_PendingKosten(geb, mode, z) : 0;

    if (mode & OB_HT_STAENDE) {
      if (gm_ObjektInst* next = stand_clicked(stands, geb, stall)) {
        // Only the choice is noted here. The continue skips the rest of the frame, and the code
        // after the loop stores the stall.
        chosen = next;
        closing_choice = true;
        ob_Close();
        continue;
      }
    }

    karren.update(geb);
    // Read after update(), which has already cut the picks down to the present stock.
    const bool from_carts = karren.picked();
    // The switch: the inventory window or the cart window.
    if (d2_ClickId != OB_CLICK_NONE && umschalten >= 0 && d2_MouseObj == umschalten && karren.window >= 0) {
      const bool carts = !shown(karren.window);
      show_window(karren.window, carts);
      show_window(ob_InventarWin, !carts);
    }
    // Discard: what is picked in the cells (unless priced) and in the carts' slots.
    if (d2_ClickId != OB_CLICK_NONE && wegwerfen >= 0 && d2_MouseObj == wegwerfen && (from_cells || from_carts)) {
      ob_KarrenPick picks[OB_MAX_PICKS];
      const int n = collect_picks(karren, picks);
      // Goods are discarded only after the player confirms, but the picks are put back with either
      // answer.
      if (sv_MessageBox(OB_TXT_WEGWERFEN, OB_BOX_FRAGE) == 1) ob_Wegwerfen(lager, z, n, picks, town);
      return_goods();
      karren.reset_slots();
    }
    // Goods picked in the carts' slots: a click on the storage window or the inventory.
    if (from_carts && d2_ClickId != OB_CLICK_NONE) {
      const int32_t mx = inp_Frame.x, my = inp_Frame.y;
      ob_KarrenPick picks[OB_MAX_PICKS];
      const int n = collect_picks(karren, picks);
      // The picks are reset even when access is refused, so goods cannot stay attached to the
      // mouse after the click.
      if (inside(lager_win, mx, my) && lager) {
        if (z.priced || z.own) ob_KarrenToLager(n, picks, lager, geb, z, goods, mode, town);
        karren.reset_slots();
        return_goods();
      } else if (inside(ob_InventarWin, mx, my)) {
        if (z.priced || z.own) ob_KarrenToInventar(n, picks, me, town);
        karren.reset_slots();
        return_goods();
      }
    }
    // A click on a cart: goods picked go into its load, else the cart is selected.
    if (KarrenRow* row = d2_ClickId != OB_CLICK_NONE ? karren.row_of_icon(d2_MouseObj) : nullptr) {
      // Looked up by id at the click, and the storage may be null. Picked cell goods come before
      // inventory goods, and only when neither can be loaded is the cart selected or deselected.
      gm_ObjektInst* cart = gm_FindObjekt(row->cart);
      gm_ObjektInst* load = cart_storage(cart);
      if (from_cells && load) {
        if (z.foreign || z.own)
          ob_TransportFromLager(load->id, lager, geb, z.foreign, nullptr,
                                ob_ZufallsFaktor(ob_HandelsFaktor(me, geb, mode)), town, mode);
        else
          status_text(OB_TXT_NICHT_ERLAUBT, {io_Geb(geb)});
        return_goods();
      } else if (from_inventar && load) {
        // The null goods list lets the cart take any good, as the stall's restriction applies only
        // to the stall's own store.
        ob_InventarToLager(load, geb, z, nullptr, town);
        return_goods();
      } else if (cart && !(cart->flag & 0x01)) {
        row->selected = !row->selected;
      }
    } else if (KarrenRow* lrow = d2_ClickId == OB_CLICK_TEXT_BUTTON ? karren.row_of_level(d2_MouseObj) : nullptr) {
      ob_KarrenStufe(gm_FindObjekt(lrow->cart));
    } else if (d2_ClickId == OB_CLICK_TEXT_BUTTON && d2_MouseObj >= 0) {
      gm_ObjektInst* sel[kKarrenRows] = {};
      const int n = karren.selected(sel);
      if (d2_MouseObj == karren.buttons[kKnopfNeu] && !tutorial_game()) ob_NeuerKarren(geb);
      if (d2_MouseObj == karren.buttons[kKnopfReparieren]) repair(geb, n, sel);
      if (d2_MouseObj == karren.buttons[kKnopfVerkaufen] && !tutorial_game()) ob_VerkaufeKarren(n, sel);
      if (d2_MouseObj == karren.buttons[kKnopfSenden] && n > 0) {
        ob_TargetFilter filter{};
        gm_GebaeudeInst* to = gm_Hook.ob_ChooseGebaeudeOnMap(17, &filter, io_TextRef(), nullptr).building;
        int32_t kosten = 0;
        // Choosing no building or the present one sends nothing. Carts with flag bit 0 set are
        // passed over, and a negative result counts as 0, so costs of 30, -1 and 20 are shown as
        // 50.
        for (int i = 0; to && to != geb && i < n; ++i)
          if (!(sel[i]->flag & 0x01)) kosten += std::max(0, ob_StartTransport(me->slot, sel[i], geb, to));
        if (kosten > 0) status_text(OB_TXT_KOSTEN, {io_Int(ob_ShowGeld(kosten))});
      }
    }

    const int32_t mx = inp_Frame.x, my = inp_Frame.y;
    // A click soon after the pick comes as a double click: it drops the goods all the same.
    const bool dropped = inp_Frame.left_released || inp_Frame.left_dblclick;
    if (dropped && (from_cells || from_inventar)) {
      if (from_cells && inside(ob_InventarWin, mx, my)) {
        // Fails only when access to the building was refused, since granted access sets one of the
        // two. The goods then go back with a message in the status line.
        if (z.foreign || z.own) {
          const float factor = ob_ZufallsFaktor(ob_HandelsFaktor(me, geb, mode));
          ob_TransportFromLager(me->id, lager, geb, z.foreign, me, factor, town, mode);
        } else {
          status_text(OB_TXT_NICHT_ERLAUBT, {io_Geb(geb)});
        }
        return_goods();
      } else if (from_inventar && inside(lager_win, mx, my)) {
        if (z.priced || z.own)
          ob_InventarToLager(lager, geb, z, goods, town);
        else
          sv_MessageBox(OB_TXT_NUR_EIGEN, OB_BOX_FLAGS_NUR_EIGEN);
        return_goods();
      }
    }
    // The first right click only puts picked goods back, and the click is cleared so that it does
    // not act a second time. A further one closes the panel, provided the tutorial hook leaves the
    // input free.
    if (inp_RightUp) {
      if (from_cells || from_inventar || karren.picked() || d2_CountMouseItems() > 0) {
        return_goods();
        karren.reset_slots();
        inp_RightUp = 0;
      } else if (gm_Hook.FTIsInputFree()) {
        ob_Close();
      }
    }
  }

  // The preview and the mouse items are shared with the rest of the screen and would outlive the
  // panel if they were not cleared here.
  sv_GeldVorschau = 0;
  d2_ClearMouseItems();
  ob_CloseInventarFenster();
  if (stands.form >= 0) d2_CloseForm(stands.form);
  ob_CloseForm(&p, !closing_choice);
  // A chosen stall is left for the next opening; closing without a choice clears the current room.
  // Other modes leave it untouched.
  if (mode & OB_HT_STAENDE) lc_CurrentRaum = closing_choice ? chosen : nullptr;
  // The same event as on opening, with 1 in place of 0, tells the listener that the panel has
  // closed.
  gm_Hook.FTReportEvent(kEventOpen, geb, 1, 0);
  return 0;
}

// These wrappers fix the mode, so they can be used where a function taking only a building is
// expected.
int32_t ob_OpenTransportLager(gm_GebaeudeInst* geb) { return ob_HandelTransport(geb, OB_HT_LAGER); }
int32_t ob_OpenTransportVerkauf(gm_GebaeudeInst* geb) { return ob_HandelTransport(geb, OB_HT_VERKAUF); }
int32_t ob_OpenTransportFerneinkauf(gm_GebaeudeInst* geb) { return ob_HandelTransport(geb, OB_HT_FERNEINKAUF); }

// Has to run before other code reaches the panel through gm_Hook. The sale and remote purchase
// wrappers are not entered here, though both modes can be passed to ob_HandelTransport.
void ob_InstallHandelHooks() {
  gm_Hook.ob_HandelTransport = ob_HandelTransport;
  gm_Hook.ob_OpenTransportLager = ob_OpenTransportLager;
  gm_Hook.ob_Lageroptionen = ob_Lageroptionen;
}
