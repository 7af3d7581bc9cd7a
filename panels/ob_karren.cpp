// The carts of the trade and transport panel: buying, repairing and selling carts and their
// option levels. Every money change travels with what it pays for in one named group.
#include <algorithm>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "display/io_names.h"
#include "display/d2_archive.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_frame.h"
#include "panels/ob_handel.h"
#include "platform/txt.h"
#include "shell/ingame/sv_boxes.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int32_t kFtAuftrag = 36; // the tutorial's transport order


constexpr int kKlasseMarkt = 10;
constexpr int kGebMarkthalle = 68; // where the carts at the town market stand
// Share of the carts' present price that a sale brings in.
constexpr float kVerkaufAnteil = 0.4f;
// Share of the full price per missing point, so a cart at 0 of 100 costs 80 percent of a new one
// to repair.
constexpr float kReparaturAnteil = 0.008f;
constexpr int32_t kMinutenProPunkt = 4;
constexpr int32_t kVollerZustand = 100;
constexpr int32_t kReparaturStartSekunden = 10;
constexpr uint8_t kHeFlagsNormal = 1;
// Repair type data: the cart, the points to add, the minutes per point, the notice.
constexpr int kRepKarren = 0, kRepPunkte = 4, kRepMinuten = 12, kRepNotiz = 44;

gm_Character* player() { return gm_CurrentPlayer; }

void put32(uint8_t* data, int at, int32_t v) { std::memcpy(data + at, &v, sizeof v); }

// Runs the group (whose requests set *last to their last slot) and waits for that member:
// a group is executed all or nothing, so its last member's state is the group's.
template <typename Requests>
int32_t group_and_wait(const char* name, Requests requests) {
  int32_t last = -1;
  // Gives -1 when the group could not be sent or when no request in it set a slot, as there is
  // nothing to wait for then.
  if (ob_SendGroup(name, [&] { requests(&last); }) < 0 || last < 0) return -1;
  return ob_WaitRequest(last);
}

// Adds to the dynasty's running total of investments; a player without a dynasty has none to add
// to.
void add_investition(int32_t amount) {
  if (gm_Dynastie* d = gm_GetDynastie(player())) d->worte[GM_DYN_INVESTITIONEN] += amount;
}

} // namespace

// Tells whether a cart of the player belongs to the building's list. It climbs from the cart
// through the objects that hold it until it meets a building, then applies the rule for the market
// or for other buildings.
bool ob_IsKarrenAmGebaeude(const gm_GebaeudeInst* geb, const gm_ObjektInst* cart) {
  const gm_Character* me = player();
  if (!geb || !cart || !me || cart->prototype == 0 || gm_ObjKlasse(cart->prototype) != GM_OBJ_CART_KLASSE) return false;
  if (cart->holder_id != me->id) return false;
  bool held = false;
  int32_t id = cart->parent_id;
  // The step limit ends the climb even if parents should refer to each other in a circle.
  for (int steps = 0; !held && id != -1 && steps < GM_MAX_PARENT_STEPS; ++steps) {
    gm_GebaeudeInst* g = nullptr;
    gm_ObjektInst* o = nullptr;
    const int kind = gm_FindById(&g, &o, nullptr, id);
    if (kind == 1) held = g == geb;
    // Only an object (kind 2) has a further parent to climb to; a building or an unknown id ends
    // the search.
    if (kind != 2 || !o) break;
    id = o->parent_id;
  }
  // At the market a cart has to stand there and not be under way. Elsewhere the building id kept
  // in the cart's own data is enough, so a cart on the road still shows at its home.
  if (gm_GebKlasse(geb) == kKlasseMarkt) return held && !(cart->flag & OB_KARREN_UNTERWEGS);
  return held || gm_GetInt32(cart->class_data, 0) == geb->id;
}

int ob_ListKarren(const gm_GebaeudeInst* geb, gm_ObjektInst** out) {
  // At the town market the carts stand in the town's market building.
  const bool market = geb && gm_GebKlasse(geb) == kKlasseMarkt;
  // The loop runs for the market only. Without a building of that prototype geb stays as it was.
  for (int i = 0; market && lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == kGebMarkthalle) {
      geb = &lpGebaeudeINST[i];
      break;
    }
  int n = 0;
  for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE && n < OB_KARREN_ZEILEN; ++i) {
    // The flag is tested here again because geb may have been swapped for the market building,
    // whose class need not be the market's. `out` needs room for OB_KARREN_ZEILEN carts.
    gm_ObjektInst* c = &lpObjekteINST[i];
    if (ob_IsKarrenAmGebaeude(geb, c) && !(market && (c->flag & OB_KARREN_UNTERWEGS))) out[n++] = c;
  }
  return n;
}

int ob_KarrenKnoepfe(int32_t mode, bool own) { return mode == OB_HT_LAGER && own ? 4 : 1; }

// The condition is limited to 0 to 255 before pricing, so a value out of range cannot reach the
// price function.
int32_t ob_KarrenPreis(int prototype, int zustand) {
  return int32_t(eval_ObjektPreis2Credits(prototype, std::clamp(zustand, 0, 255)));
}

// Adds up the prices at the present condition and cuts the fraction once at the end: carts worth
// 1000 and 500 bring 600. Null entries are skipped.
int32_t ob_KarrenVerkaufswert(int count, gm_ObjektInst* const* carts) {
  double sum = 0;
  for (int i = 0; i < count; ++i)
    if (carts[i]) sum += double(ob_KarrenPreis(carts[i]->prototype, carts[i]->condition));
  return int32_t(sum * kVerkaufAnteil);
}

int32_t ob_StufenKosten(const gm_ObjektInst* cart, int level) {
  if (!cart || level <= 0) return 0;
  eval_LagerInfo info{};
  // Priced by the total value of the cart's load; when eval_GetLager477 reports nothing, a value
  // of 0 goes into the price.
  const int32_t wert = eval_GetLager477(cart, &info) ? info.gesamt_wert : 0;
  return eval_ClampKaufpreis(wert, level);
}

int32_t ob_KarrenStufe(gm_ObjektInst* cart) {
  if (!cart) return 0;
  // Steps to the next level and from the last back to 0. Subtracting 28 turns the offset within
  // the object, as the packet needs it, into an index of class_data.
  const int32_t next = (cart->class_data[OB_KARREN_STUFE_OFFSET - 28] + 1) % OB_KARREN_STUFEN;
  // Without a packet the level stays as it is, so the present one is returned.
  if (!cm_BeginDeltaPacket(cart, cart->id)) return cart->class_data[OB_KARREN_STUFE_OFFSET - 28];
  cm_AddValue(1, 1, OB_KARREN_STUFE_OFFSET, next);
  cm_SendValuePacket();
  return next;
}

// The cost adds up over the carts but the time follows the worst one, since each cart gets its own
// repair order with the same start. Carts at 70 and 90 with a full price of 1000 each cost 240 +
// 80 = 320 and take 30 * 4 = 120 minutes.
ob_Reparatur ob_CalcReparatur(int count, gm_ObjektInst* const* carts) {
  ob_Reparatur r;
  double kosten = 0;
  int32_t worst = 0;
  for (int i = 0; i < count; ++i) {
    if (!carts[i]) continue;
    // A condition above 100 counts as nothing missing, so it cannot lower the cost of the other
    // carts.
    const int32_t missing = std::max(0, kVollerZustand - int32_t(carts[i]->condition));
    kosten += double(missing) * ob_KarrenPreis(carts[i]->prototype, kVollerZustand) * kReparaturAnteil;
    worst = std::max(worst, missing);
  }
  r.kosten = int32_t(kosten);
  r.minuten = worst * kMinutenProPunkt;
  return r;
}

// Does not test whether the player can pay; ob_NeuerKarren does that before calling.
int32_t ob_KarrenKaufen(gm_GebaeudeInst* geb, int prototype, int town) {
  gm_Character* me = player();
  if (!geb || !me) return -1;
  const int32_t price = ob_KarrenPreis(prototype, kVollerZustand);
  // Payment and cart travel in one group, so neither can happen without the other.
  const int32_t state = group_and_wait("ob_NeuerKarren", [&](int32_t* last) {
    cm_RequestTransferGeld(-1, me->id, uint8_t(town), price);
    *last = cm_RequestSellObjekt(geb->id, -1, int16_t(prototype), 1, uint8_t(town), 0);
  });
  // The investment is booked only once the group is reported as done, so a failed purchase leaves
  // the total alone.
  if (state == CM_STATE_DONE) add_investition(price);
  return state;
}

int32_t ob_KarrenReparieren(gm_GebaeudeInst* geb, int count, gm_ObjektInst* const* carts, int town) {
  gm_Character* me = player();
  if (!geb || !me || count <= 0) return -1;
  const ob_Reparatur r = ob_CalcReparatur(count, carts);
  // Starts as the payment's slot and is overwritten by each repair order below, so the wait is for
  // the last one sent.
  return group_and_wait("ob_Reparatur", [&](int32_t* last) {
    *last = cm_RequestTransferGeld(-1, me->id, uint8_t(town), r.kosten);
    for (int i = 0; i < count; ++i) {
      if (!carts[i]) continue;
      HE_request q{};
      q.type = OB_HE_REPARATUR;
      q.person_id = me->id;
      // The building is the owner of the repair order, while the person is the player who pays.
      q.owner = geb->id;
      q.flags = kHeFlagsNormal;
      q.start_date = gm_CurrentDate;
      // The order begins ten game seconds after now.
      gm_AddTime(&q.start_date, 0, 0, kReparaturStartSekunden);
      for (int32_t& p : q.participant) p = -1;
      put32(q.data, kRepKarren, carts[i]->id);
      put32(q.data, kRepPunkte, kVollerZustand - int32_t(carts[i]->condition));
      put32(q.data, kRepMinuten, kMinutenProPunkt);
      put32(q.data, kRepNotiz, 1);
      *last = cm_RequestAllocHE(&q);
    }
  });
}

// Returns the state of the group, or -1 when there is no player or nothing to sell.
int32_t ob_KarrenVerkaufen(int count, gm_ObjektInst* const* carts, int town) {
  gm_Character* me = player();
  if (!me || count <= 0) return -1;
  // Worked out before the requests, while the carts to be removed can still be read.
  const int32_t value = ob_KarrenVerkaufswert(count, carts);
  return group_and_wait("ob_VerkaufeKarren", [&](int32_t* last) {
    for (int i = 0; i < count; ++i)
      if (carts[i]) cm_RequestRemoveObjekt(carts[i]->id);
    *last = cm_RequestTransferGeld(me->id, -1, uint8_t(town), value);
  });
}

void ob_NeuerKarren(gm_GebaeudeInst* geb) {
  gm_Character* me = player();
  if (!geb || !me) return;
  // Three carts are the limit, so the panel does not open for a fourth.
  if (eval_CountKarren(geb, nullptr) > 2) {
    sv_MessageBox(OB_TXT_KARREN_MAX, 0, {io_Int(3)});
    return;
  }
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_NeuerKarren);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, OB_FORM_NEUER_KARREN);
  // A form that failed to open leaves win at -1, and the widgets below are then not made.
  const int32_t win = p.form >= 0 ? d2_GetFormWin(p.form, 1) : -1;
  int32_t choice[OB_KARREN_ARTEN] = {-1, -1, -1};
  int32_t buy = -1;
  for (int i = 0; i < OB_KARREN_ARTEN && win >= 0; ++i) {
    char name[128] = {};
    io_TextBuffer(name, sizeof name, OB_TXT_KARREN_NAME + 2 * i, {});
    choice[i] = d2_AddTextButton(0, 30 * i, d2_FindGfx("_BUTTON_RED"), name, win);
  }
  const int32_t group = win >= 0 ? d2_CreateRadioGroup(3, choice[0], choice[1], choice[2]) : -1;
  if (group >= 0) d2_SetRadioSelection(group, 0);
  int kind = 0;
  while (ob_Frame(&p)) {
    if (group >= 0) {
      d2_UpdateRadioGroup(group);
      // The selection indexes the prototype table, so it is held within its range even if nothing
      // is selected.
      kind = std::clamp(d2_RadioGroups[group].selected, 0, OB_KARREN_ARTEN - 1);
    }
    const int prototype = OB_KARREN_PROTOTYPEN[kind];
    const int32_t price = ob_KarrenPreis(prototype, kVollerZustand);
    char name[128] = {}, label[256] = {};
    io_TextBuffer(name, sizeof name, OB_TXT_KARREN_NAME + 2 * kind, {});
    io_TextBuffer(label, sizeof label, OB_TXT_KARREN_KNOPF, {io_Str(name), io_Int(ob_ShowGeld(price))});
    // The button is made in the first pass, when the first price is known. Later passes only
    // change its text, so the price follows the selected kind without a new button each frame.
    if (win >= 0 && buy < 0) buy = d2_AddTextButton(0, 100, d2_FindGfx("_BUTTON_RED"), label, win);
    else if (buy >= 0) d2_SetButtonText(buy, label);
    int which = -1;
    const ob_Answer a = ob_Step(&p, &buy, 1, -1, &which);
    if (a == OB_BUTTON) {
      // The arguments fill the text by position, and in language 1 the name comes before the
      // price.
      const bool name_first = io_GetLanguage() == 1;
      const int32_t yes = name_first ? sv_MessageBox(OB_TXT_KARREN_KAUFEN, OB_BOX_FRAGE,
                                                     {io_Str(name), io_Int(ob_ShowGeld(price))})
                                     : sv_MessageBox(OB_TXT_KARREN_KAUFEN, OB_BOX_FRAGE,
                                                     {io_Int(ob_ShowGeld(price)), io_Str(name)});
      // The money is tested after the player has said yes, and the panel closes whether or not the
      // purchase goes through.
      if (yes == 1 && ob_CheckGeld(me, price, sv_CurrentStadt)) ob_KarrenKaufen(geb, prototype, sv_CurrentStadt);
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  // The radio group is cleared while the form that holds its buttons is still open.
  if (group >= 0) d2_ClearRadioGroup(group);
  ob_CloseForm(&p, false);
}

void ob_VerkaufeKarren(int count, gm_ObjektInst* const* carts) {
  // The cut count is used from here on, so carts beyond the first 32 are neither priced nor sold.
  count = std::min(count, 32);
  if (count <= 0 || !player()) return;
  const int32_t value = ob_KarrenVerkaufswert(count, carts);
  // A single cart is asked about by the name of its own kind, several by the general cart name.
  const int32_t name = count == 1 && carts[0] ? IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * carts[0]->prototype
                                              : OB_TXT_KARREN_NAME;
  const bool name_first = io_GetLanguage() == 1;
  const int32_t yes =
      name_first ? sv_MessageBox(OB_TXT_KARREN_VERKAUFEN, OB_BOX_FRAGE, {io_Id(name), io_Int(count), io_Int(ob_ShowGeld(value))})
                 : sv_MessageBox(OB_TXT_KARREN_VERKAUFEN, OB_BOX_FRAGE, {io_Int(ob_ShowGeld(value)), io_Int(count), io_Id(name)});
  // ob_KarrenVerkaufen works out the value again, so the sum in the question is for display only.
  if (yes == 1) ob_KarrenVerkaufen(count, carts, sv_CurrentStadt);
}

namespace {

constexpr uint8_t kHeFlagsDeciding = 2;
constexpr int kGebKontor = 71; // a trading post takes large carts only
constexpr int32_t kTransportStartSekunden = 1;
// Transport type data: the cart, from and to, the option level.
constexpr int kTrKarren = 0, kTrVon = 4, kTrNach = 8, kTrStufe = 32;

// Looks through the transport orders for the one whose data names this cart. he_fn_Handlung takes
// no key: it carries on the search that he_FindFirst began, so no other search may start inside
// the loop.
HE* running_transport(const gm_ObjektInst* cart) {
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(OB_HE_TRANSPORT)); a; a = he_fn_Handlung())
    if (he_GetData32(a, kTrKarren) == cart->id) return a;
  return nullptr;
}

} // namespace

int32_t ob_StopTransport(gm_ObjektInst* cart) {
  HE* running = cart ? running_transport(cart) : nullptr;
  if (!running) return -1;
  // The request carries the record's dates: the new one is put in for the request only, so
  // the local record changes with the command, as on every other machine.
  const gm_Date kept = running->next_run;
  running->next_run = gm_CurrentDate;
  const int32_t request = cm_RequestSetHE(uint8_t(running->phase), running);
  running->next_run = kept;
  return request;
}

// Returns the cost of the order, or -1 when it was not given. The sending of the group is not
// waited for, so the cost does not prove that the order was carried out.
int32_t ob_StartTransport(uint16_t slot, gm_ObjektInst* cart, gm_GebaeudeInst* from, gm_GebaeudeInst* to) {
  const gm_Character* person = gm_CharacterAt(slot);
  if (!person || !cart || !from || !to || from == to) return -1;
  if (to->prototype == kGebKontor && cart->prototype != OB_KARREN_GROSS) {
    sv_MessageBox(OB_TXT_NUR_GROSS);
    return -1;
  }
  // A cart has one transport at a time, so a running one is told to end before the new order is
  // sent.
  ob_StopTransport(cart);
  // The tutorial asks and hears of the order by its destination, the cart as the value.
  if (!gm_Hook.FTIsActionAllowed(kFtAuftrag, to, 0, cart->id)) return -1;
  // The remainder keeps the stored byte within the known levels before it sets the price and goes
  // into the order.
  const int level = cart->class_data[OB_KARREN_STUFE_OFFSET - 28] % OB_KARREN_STUFEN;
  const int32_t cost = ob_StufenKosten(cart, level);
  HE_request q{};
  q.type = OB_HE_TRANSPORT;
  q.person_id = person->id;
  q.owner = -1;
  q.flags = kHeFlagsDeciding;
  q.start_date = gm_CurrentDate;
  // Starts one second after now, the moment at which ob_StopTransport lets the old order run.
  gm_AddTime(&q.start_date, 0, 0, kTransportStartSekunden);
  for (int32_t& p : q.participant) p = -1;
  put32(q.data, kTrKarren, cart->id);
  put32(q.data, kTrVon, from->id);
  put32(q.data, kTrNach, to->id);
  put32(q.data, kTrStufe, level);
  ob_SendGroup("ob_StartTransport", [&] {
    // Level 0 costs nothing and then sends no payment, so the group holds the order alone.
    if (cost > 0) cm_RequestTransferGeld(-1, person->id, sv_CurrentStadt, cost);
    cm_RequestAllocHE(&q);
  });
  gm_Hook.FTReportEvent(kFtAuftrag, to, 0, cart->id);
  return cost;
}
