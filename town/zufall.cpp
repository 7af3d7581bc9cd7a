// The day's random events: the draw of a human player's day and the 69 event slots. A slot
// checks whether it applies to the person, makes its draws from this machine's stream (the
// action that runs it exists on this machine only), requests its changes as commands and tells
// the person by text 3881 + slot.
#include "town/zufall.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "actions/handlers/he_personal.h"
#include "actions/handlers/he_prod.h"
#include "actions/handlers/he_town.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "ai/amt_helpers.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_zustand.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/amt.h"
#include "town/ew_persons.h"

namespace {

// A handler that returns NA has requested no payment and sent no message to the person.
constexpr int NA = ZUFALL_NOT_APPLICABLE;
constexpr uint8_t kTypTransport = 15, kTypGeselle = 74;
// The holder of this office type is passed over by slots 1, 3 and 12.
constexpr int kOfficeSpared = 14;
constexpr int kKlasseTaverne = 22, kKlasseDiebe = 4, kKlasseWaffen = 9;
constexpr int32_t kTxtGeselle = 3927, kTxtKorporation = 595, kTxtTalent = 4810, kTxtSeason = 76;
constexpr int32_t kTxtBerufMan = 294, kTxtBerufWoman = 370, kTxtJobMan = 471, kTxtJobWoman = 498;
constexpr uint8_t kJobs = 27;
constexpr int kTalentMax = 252;

// State of the generator behind zufall_Step, which draws the number of events and their slots. The
// handlers draw their amounts through rnd instead, so running an event leaves this state alone.
uint32_t g_state = 0;

// A draw of this machine's stream, 0..k-1.
int32_t rnd(int32_t k) { return k > 0 ? rnd_LocalGet(uint32_t(k)) : 0; }
uint8_t town() { return sv_CurrentStadt; }

// The same line goes to the simulation log and, when the he_TownEventNote hook is set, to that
// hook. A null person is logged as -1.
void log_event(int slot, const gm_Character* p, const char* what, int32_t value) {
  char line[160];
  std::snprintf(line, sizeof line, "random event %d for %d: %s %d", slot, p ? int(p->id) : -1, what, int(value));
  err_Log("zufall", __LINE__, line, ERR_CH_SIM);
  if (he_TownEventNote) he_TownEventNote(line);
}

// The event's message to the person: a large box for a text over 256 characters, a quick
// jump to the building when one is given.
void tell(const gm_Character* p, int slot, std::initializer_list<io_Arg> args, const gm_GebaeudeInst* jump = nullptr) {
  // The text is rendered here only to measure it; the box gets the text reference and the
  // arguments again. The cut at 1024 bytes does no harm to the test, which only asks whether the
  // length passes 256.
  char buffer[1024] = {};
  io_TextBuffer(buffer, sizeof buffer, io_TextRef(ZUFALL_TXT + slot), args);
  const int32_t flags = std::strlen(buffer) > 256 ? HE_BOX_BIG : 0;
  if (jump)
    he_MessageBoxQuickjump(p->id, -1, io_TextRef(ZUFALL_TXT + slot), flags, ZUFALL_ICON, jump->id, -1, nullptr,
                           nullptr, std::span<const io_Arg>(args.begin(), args.size()));
  else
    he_MessageBox(p->id, -1, io_TextRef(ZUFALL_TXT + slot), flags, ZUFALL_ICON, nullptr,
                  std::span<const io_Arg>(args.begin(), args.size()));
}

// w x (rnd(k) + a) x f, truncated.
int32_t share(const gm_Character* p, int32_t k, double a, double f) {
  // With k 3, a 1 and f 0.01 the factor is 1, 2 or 3 percent, so a wealth of 5000 gives 50, 100 or
  // 150. A wealth of 80 at one percent is truncated to 0, and callers still request and report
  // that amount.
  const double w = double(eval_GetVermoegen(p));
  return int32_t(w * (double(rnd(k)) + a) * f);
}
// The first id of the transfer receives and the second pays; -1 stands for no person, so the money
// comes from nobody's purse. pay() swaps the two.
void win(gm_Character* p, int slot, int32_t amount) {
  cm_RequestTransferGeldUnchecked(p->id, -1, town(), amount);
  log_event(slot, p, "wins", amount);
}
void pay(gm_Character* p, int slot, int32_t amount) {
  cm_RequestTransferGeldUnchecked(-1, p->id, town(), amount);
  log_event(slot, p, "pays", amount);
}
// The money slots whose message has only the amount.
int wins(gm_Character* p, int slot, int32_t k, double a, double f) {
  const int32_t m = share(p, k, a, f);
  win(p, slot, m);
  tell(p, slot, {io_Int(m)});
  return ZUFALL_DONE;
}
int pays(gm_Character* p, int slot, int32_t k, double a, double f) {
  const int32_t m = share(p, k, a, f);
  pay(p, slot, m);
  tell(p, slot, {io_Int(m)});
  return ZUFALL_DONE;
}
void favour(gm_Character* p, const gm_Character* to, int slot, int32_t change) {
  cm_RequestChangeGunst(p->id, to->id, change, 1);
  log_event(slot, p, "favour", change);
}

bool holds(const gm_Character* p, int type) { return p->amt == type; }
bool town_office(const gm_Character* p) { return p->amt != 0 && amt_GetAmtOfCharacter(p, nullptr, nullptr); }
// Corporation offices are numbered above the town's office types, so one comparison tells them
// apart.
bool corporation_office(const gm_Character* p) { return p->amt_extra[2] >= AMT_TOWN_TYPES + 1; }
bool group7(const gm_Character* p) { return gm_GetBerufGruppe(p->beruf) == 7; }

// A worker's trade by his job (his employer's hands), anyone else's by his profession.
int32_t beruf_name(const gm_Character* c) {
  // The limit of 27 jobs keeps the text inside its own block: job 26 of a man gives 471 + 26 =
  // 497, and 498 already begins the women's jobs. A kind 0 person with a higher job falls through
  // to the profession name.
  if (c->kind == 0 && c->job < kJobs) return (c->sex == 0 ? kTxtJobMan : kTxtJobWoman) + c->job;
  return (c->sex == 0 ? kTxtBerufMan : kTxtBerufWoman) + c->beruf;
}

// The person's buildings of the two kinds (0 for any) that pass the test, at most n.
template <typename Test>
int own_buildings(const gm_Character* p, int kind_a, int kind_b, int n, gm_GebaeudeInst** out, Test test) {
  int found = 0;
  for (int i = 0; i < GM_MAX_GEBAEUDE && found < n; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!lpGebaeudeINST || g->prototype == 0 || g->besitzer != p->slot) continue;
    const int art = gm_GetGebaeudeArt(g->prototype);
    // With kind_a 0 the kind is not tested at all, whatever kind_b holds. Passing the same kind
    // twice narrows the search to that one kind.
    if (kind_a && art != kind_a && art != kind_b) continue;
    // Matches are taken in table order and the loop ends at n, so out needs room for n entries and
    // later buildings are not candidates for the draw.
    if (test(g)) out[found++] = g;
  }
  return found;
}
// The persons working in the building (of the kind, -1 any), at most n.
int workers(const gm_GebaeudeInst* g, int kind, int n, gm_Character** out) {
  int found = 0;
  for (gm_Character& c : gm_Characters) {
    if (found >= n) break;
    // The free-slot test comes first so that the workplace of an unused entry is not looked up.
    if (c.slot == GM_SLOT_NONE || gm_GetArbeitsplatz(&c) != g || (kind >= 0 && c.kind != kind)) continue;
    out[found++] = &c;
  }
  return found;
}
int count_workers(const gm_GebaeudeInst* g, int kind) {
  // The list has room for the whole person table, so the count is not capped as it is for callers
  // of workers() with a smaller n.
  gm_Character* all[GM_MAX_CHARACTERS];
  return workers(g, kind, GM_MAX_CHARACTERS, all);
}
// Draws one building evenly from the first n that pass the test, or gives null when there is none.
// The minimum with 16 keeps the search inside the local list whatever n a caller passes.
gm_GebaeudeInst* pick_building(const gm_Character* p, int a, int b, bool (*test)(const gm_GebaeudeInst*), int n = 8) {
  gm_GebaeudeInst* list[16];
  const int found = own_buildings(p, a, b, std::min(n, 16), list, test);
  return found ? list[rnd(found)] : nullptr;
}
bool any(const gm_GebaeudeInst*) { return true; }
bool staffed(const gm_GebaeudeInst* g) { return count_workers(g, -1) > 0; }
// More than two means at least three workers of whatever kind; slot 30 requires this before it
// strikes one of them down.
bool crowded(const gm_GebaeudeInst* g) { return count_workers(g, -1) > 2; }
gm_ObjektInst* store_of(const gm_GebaeudeInst* g) { return gm_FindInTree(gm_FirstObjekt(g), GM_GOODS_STORE); }
bool has_store(const gm_GebaeudeInst* g) { return store_of(g) != nullptr; }

// Looks at the buildings of all owners, not just the person's own; false when the building table
// is not there.
bool any_of_class(int klasse) {
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0 && gm_GebKlasse(&lpGebaeudeINST[i]) == klasse) return true;
  return false;
}

// ---- money ----

int s_win(gm_Character* p, int s) {
  // Indexed by the slot number itself, so the zero entry holds the place of slot 2, which has its
  // own handler. Slot 7 gives 2 to 6 percent of the wealth, slot 10 gives 1.25 or 2.5 percent, and
  // slot 11 gives 2/120 to 4/120 of it.
  static const struct { int32_t k; double a, f; } kWin[] = {
      {3, 1, 0.01}, {3, 2, 0.01}, {0, 0, 0}, {3, 1, 0.01}, {4, 1, 0.01}, {4, 2, 0.01}, {3, 1, 0.01},
      {5, 2, 0.01}, {3, 1, 0.01}, {3, 2, 0.01}, {2, 1, 0.0125}, {3, 2, 1.0 / 120.0}};
  if ((s == 1 || s == 3) && holds(p, kOfficeSpared)) return NA;
  if (s == 4 && group7(p)) return NA;
  if (s == 7 && !any_of_class(kKlasseTaverne)) return NA;
  if (s == 5) {
    // This number, 3 to 8, is only shown in the text and does not change the amount won.
    const int32_t n = rnd(6) + 3;
    const int32_t m = share(p, kWin[s].k, kWin[s].a, kWin[s].f);
    win(p, s, m);
    tell(p, s, {io_Int(n), io_Int(m)});
    return ZUFALL_DONE;
  }
  return wins(p, s, kWin[s].k, kWin[s].a, kWin[s].f);
}

// An applicant of kind 3 or 4 to an open office of the person's group pays him.
int s2(gm_Character* p, int s) {
  amt_Slot own;
  amt_AmtTyp type;
  // The person must hold an office whose group is 1 to 6, as the group selects the list of offices
  // searched next.
  if (!amt_GetAmtOfCharacter(p, &own, &type) || type.gruppe < 1 || type.gruppe > 6) return NA;
  amt_Slot list[AMT_SLOTS];
  const int n = amt_ListGruppe(type.gruppe, AMT_SLOTS, list);
  for (int i = 0; i < n; ++i) {
    if (list[i].status != AMT_OFFEN || list[i].bewerber <= 0) continue;
    for (gm_Character& c : gm_Characters) {
      // amt_extra[1] is matched against the type of the open office to find who applies for it.
      // The first match in table order pays and ends the event; if an office has no such
      // applicant, the next one in the list is tried.
      if (c.slot == GM_SLOT_NONE || (c.kind != 3 && c.kind != 4) || c.amt_extra[1] != list[i].typ) continue;
      // The bribe is measured by the applicant's wealth, not the receiver's: 2 to 5 percent of it.
      const int32_t m = share(&c, 4, 2, 0.01);
      cm_RequestTransferGeldUnchecked(p->id, c.id, town(), m);
      log_event(s, p, "bribed with", m);
      tell(p, s, {io_Int(c.slot), io_Int(p->slot), io_Id(AMT_TXT_NAME + list[i].typ), io_Int(m)});
      return ZUFALL_DONE;
    }
  }
  return NA;
}

int s_pay(gm_Character* p, int s) {
  // Holds slots 12 to 20 in order, hence the index s - 12. Slot 13 costs 2 to 4 percent of the
  // wealth, slot 16 costs 1 to 4 percent.
  static const struct { int32_t k; double a; } kPay[] = {{3, 1}, {3, 2}, {2, 1}, {4, 1}, {4, 1}, {3, 1}, {2, 1},
                                                        {2, 1}, {3, 1}};
  const auto& c = kPay[s - 12];
  if (s == 12 && holds(p, kOfficeSpared)) return NA;
  if (s == 15 && group7(p)) return NA;
  // Either kind of office is enough for slot 16; only a person with neither is passed over.
  if (s == 16 && !town_office(p) && !corporation_office(p)) return NA;
  if (s == 17) {
    // Starts at -1 because the return value of the search is not looked at: an id left negative
    // means no building, and the event does not apply.
    int32_t id = -1;
    amt_FindTargetGebaeude(p, 6, 0x400000, 0.0f, 100.0f, &id);
    gm_GebaeudeInst* g = id >= 0 ? gm_FindGebaeude(id) : nullptr;
    if (!g) return NA;
    const int32_t m = share(p, c.k, c.a, 0.01);
    pay(p, s, m);
    tell(p, s, {io_Geb(g), io_Int(m)});
    return ZUFALL_DONE;
  }
  if (s == 20) {
    // A figure of 2 to 16 for the text alone; the amount is drawn separately.
    const int32_t n = rnd(15) + 2;
    const int32_t m = share(p, c.k, c.a, 0.01);
    pay(p, s, m);
    tell(p, s, {io_Int(n), io_Int(m)});
    return ZUFALL_DONE;
  }
  return pays(p, s, c.k, c.a, 0.01);
}

// ---- favour ----

gm_Character* target(gm_Character* p, int32_t filter, float low, float high) {
  // Asks for a single person within the filter and the range low to high, and gives null when the
  // search finds nobody.
  uint16_t slot = GM_SLOT_NONE;
  if (!amt_FindTargetCharacters(p, 1, &filter, low, high, &slot)) return nullptr;
  return gm_CharacterAt(slot);
}

int s_favour(gm_Character* p, int s) {
  // Holds slots 21 to 28, so the index is s - 21; the two empty entries stand for slots 24 and 25,
  // which have their own handlers. A change is sign * (2 * rnd(k) + a): slot 21 adds 4, 6, 8 or
  // 10, and slot 27 takes away an even figure from 10 to 38.
  static const struct { int32_t filter; float low; int32_t k, a, sign; } kFav[] = {
      {0x1180c00, 0, 4, 4, 1}, {0x180c00, 33, 5, 6, 1}, {0x180c01, 33, 7, 6, 1}, {}, {},
      {0x180c00, 0, 5, 6, -1}, {0x180c00, 0, 15, 10, -1}, {0x180c00, 0, 8, 4, -1}};
  const auto& c = kFav[s - 21];
  gm_Character* t = target(p, c.filter, c.low, 100.0f);
  if (!t) return NA;
  favour(p, t, s, c.sign * (2 * rnd(c.k) + c.a));
  // The texts name the same person one, two or three times, and each mention needs its own
  // argument.
  const io_Arg who = io_Int(t->slot);
  if (s == 26) tell(p, s, {who, who, who});
  else if (s == 27) tell(p, s, {who});
  else tell(p, s, {who, who});
  return ZUFALL_DONE;
}

// The owners of the thieves' dens.
int s24(gm_Character* p, int s) {
  int32_t owners[16];
  int n = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && n < 16; ++i) {
    const gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype == 0 || gm_GebKlasse(&g) != kKlasseDiebe) continue;
    const gm_Character* o = gm_CharacterAt(g.besitzer);
    // An owner already listed is skipped, so somebody with two dens gains favour once. The list
    // ends at 16 different owners.
    if (!o || std::find(owners, owners + n, o->id) != owners + n) continue;
    owners[n++] = o->id;
  }
  if (n == 0) return NA;
  for (int i = 0; i < n; ++i) {
    // Each owner gets a draw of his own: 6, 8, 10 or 12.
    cm_RequestChangeGunst(p->id, owners[i], 2 * rnd(4) + 6, 1);
    log_event(s, p, "favour of a den's owner", owners[i]);
  }
  return pays(p, s, 4, 2, 0.01);
}

// The corporation's members.
int s25(gm_Character* p, int s) {
  const int office = p->amt_extra[2];
  // Only corporation offices 30 to 33 qualify. The message later takes its name text from the same
  // range, so office 32 gives 595 + 2 = 597.
  if (office < 30 || office > 33 || p->beruf == 0) return NA;
  const uint8_t group = gm_GetBerufGruppe(p->beruf);
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || &c == p || c.kind == 6 || c.kind == 7 || c.beruf == 0) continue;
    // The members are those whose profession belongs to the person's group, and each draws his own
    // gain of 1 to 8. The person himself, kinds 6 and 7 and people without a profession were left
    // out above.
    if (gm_GetBerufGruppe(c.beruf) == group) cm_RequestChangeGunst(p->id, c.id, rnd(8) + 1, 1);
  }
  const int32_t m = share(p, 4, 1, 0.01);
  pay(p, s, m);
  tell(p, s, {io_Id(kTxtKorporation + office - 30), io_Int(m)});
  return ZUFALL_DONE;
}

// ---- workers ----

int s_hurt(gm_Character* p, int s) {
  gm_GebaeudeInst* g = pick_building(p, 1, 2, s == 30 ? crowded : staffed);
  if (!g) return NA;
  gm_Character* list[6];
  // Only the first six workers found in the building can be the victim.
  const int n = workers(g, -1, 6, list);
  if (n == 0) return NA;
  gm_Character* w = list[rnd(n)];
  // Half the draws end here without harm or message. The answer is still ZUFALL_DONE, so the event
  // counts as run rather than as not applicable.
  if (rnd(2) == 0) return ZUFALL_DONE;
  if (s == 31) {
    // Slot 31 hits the owner himself, not the worker drawn above. A top vitality of 100 gives a
    // loss of 5 plus 0 to 24, so 5 to 29.
    const float top = ew_GetMaxVitalitaet(p);
    const int32_t loss = int32_t(top * 0.05f) + rnd(int32_t(top * 0.25f));
    ew_ChangeVitalitaet(p->slot, -float(loss));
    log_event(s, p, "loses vitality", loss);
    tell(p, s, {io_Geb(g)});
    return ZUFALL_DONE;
  }
  const float top = ew_GetMaxVitalitaet(w);
  // Slot 30 takes more than the worker's top vitality: 80.5 gives 81. Slot 29 takes a tenth plus a
  // draw below three tenths, so a top of 100 loses 10 to 39.
  const int32_t loss = s == 30 ? int32_t(top) + 1 : int32_t(top * 0.1f) + rnd(int32_t(top * 0.3f));
  ew_ChangeVitalitaet(w->slot, -float(loss));
  log_event(s, p, "worker loses vitality", loss);
  if (s == 30) tell(p, s, {io_Geb(g), io_Id(beruf_name(w)), io_Int(w->slot), io_Int(w->slot)});
  else tell(p, s, {io_Geb(g), io_Id(beruf_name(w)), io_Int(w->slot)});
  return ZUFALL_DONE;
}

// ---- action points ----

int s32(gm_Character* p, int s) {
  const int32_t a = rnd(3) + 2;
  // The loss of 2 to 4 points must be covered in full, so it cannot take the points below zero.
  if (p->aktion[GM_AKTION_PUNKTE] < a) return NA;
  eval_ChangeAP(p, -a);
  log_event(s, p, "action points", -a);
  tell(p, s, {io_Int(a)});
  return ZUFALL_DONE;
}
int s33(gm_Character* p, int s) {
  const int32_t a = rnd(3) + 3;
  eval_ChangeAP(p, a);
  log_event(s, p, "action points", a);
  // The converted currency unit is only shown in the text; no payment is requested, and the gain
  // is the 3 to 5 action points.
  tell(p, s, {io_Int(gm_Waehrung2Geld(1, town())), io_Int(a)});
  return ZUFALL_DONE;
}

// ---- transports ----

struct Trip {
  HE* action;
  gm_ObjektInst* cart;
  gm_GebaeudeInst* start;
  gm_GebaeudeInst* goal;
  gm_GebaeudeInst* other_town; // the end standing for another town, null none
};

// One of the person's running transports of his own carts (at most 8 considered); with
// `away` one that goes to or comes from another town.
bool pick_trip(const gm_Character* p, bool away, Trip* out) {
  Trip list[8];
  // seen counts the person's transports before the test for another town, n those kept after it.
  // As n cannot exceed seen, the bound of 8 on seen also protects the list.
  int n = 0, seen = 0;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kTypTransport)); a && seen < 8; a = he_fn_Handlung()) {
    gm_ObjektInst* cart = gm_FindObjekt(he_GetData32(a, he_trans::CART));
    if (!cart || cart->holder_id != p->id) continue;
    gm_GebaeudeInst* start = gm_FindGebaeude(he_GetData32(a, he_trans::START));
    gm_GebaeudeInst* goal = gm_FindGebaeude(he_GetData32(a, he_trans::GOAL));
    // Both ends must still exist and at least one must be a public building.
    if (!start || !goal || !(gm_IsOeffentlich(start) || gm_IsOeffentlich(goal))) continue;
    ++seen;
    // The start is looked at first, so if both ends are town links the start names the other town.
    gm_GebaeudeInst* other = start->prototype == HE_PROT_STADTLINK ? start
                             : goal->prototype == HE_PROT_STADTLINK ? goal : nullptr;
    if (away && !other) continue;
    list[n++] = {a, cart, start, goal, other};
  }
  if (n == 0) return false;
  *out = list[rnd(n)];
  return true;
}

void town_name(char* out, size_t size, int index) {
  // The precision limits the read to the size of the name field, so the name needs no terminating
  // zero. The remainder keeps a non-negative index inside the town table.
  std::snprintf(out, size, "%.*s", int(sizeof gm_Staedte[0].name), gm_Staedte[index % GM_MAX_STAEDTE].name);
}

int s_trip(gm_Character* p, int s) {
  Trip t;
  // Slots 38 and 39 accept any trip of the person's carts. The others need an end in another town,
  // because their texts name it; without one, there would stay empty.
  if (!pick_trip(p, s != 38 && s != 39, &t)) return NA;
  char here[64], there[64];
  town_name(here, sizeof here, 0);
  if (t.other_town) std::snprintf(there, sizeof there, "%.*s", int(sizeof t.other_town->name), t.other_town->name);
  else there[0] = 0;
  switch (s) {
  case 34: {
    // Leaves 60 to 94 percent of the condition: a cart at 80 with a draw of 15 ends at 80 * 75 /
    // 100 = 60.
    const int32_t value = int32_t(t.cart->condition) * (rnd(35) + 60) / 100;
    cm_BeginDeltaPacket(t.cart, t.cart->id);
    cm_AddValue(1, 1, int(offsetof(gm_ObjektInst, condition)), value);
    cm_SendValuePacket();
    log_event(s, p, "cart condition", value);
    tell(p, s, {io_Str(there), io_Str(here)});
    break;
  }
  case 35: {
    // Adds up the loss for the message before the cart's deletion is requested; no money moves. A
    // cart worth 200 with 5 pieces at 10 and one object worth 30 of amount 0 comes to 200 + 50 +
    // 30 = 280, since an amount below 1 counts as 1.
    int32_t value = int32_t(eval_ObjektPreis2Credits(t.cart->prototype, t.cart->condition));
    for (gm_ObjektInst* o = gm_Children(t.cart); o; o = gm_Next(o))
      value += int32_t(eval_ObjektPreis2Credits(o->prototype, o->condition)) * std::max(o->amount, 1);
    cm_RequestDeleteObjekt(t.cart->holder_id, -1, t.cart->id);
    // The transport's action is set as well, since its cart is being deleted under it.
    cm_RequestSetHE(255, t.action);
    log_event(s, p, "cart lost, value", value);
    tell(p, s, {io_Str(there), io_Str(here), io_Int(value)});
    break;
  }
  case 37: {
    const int32_t m = share(p, 2, 1, 0.01);
    pay(p, s, m);
    tell(p, s, {io_Str(there), io_Int(m)});
    break;
  }
  case 38:
  case 39:
    tell(p, s, {io_Geb(t.start), io_Geb(t.goal), io_Int(rnd(3) + 2)});
    log_event(s, p, "cart news", 0);
    break;
  case 41: {
    // A copy is moved on by one round for the text; the game's date stays as it is.
    gm_Date next = gm_CurrentDate;
    next.round += 1;
    tell(p, s, {io_Str(there), io_Str(here), io_Dat(&next)});
    log_event(s, p, "cart news", 0);
    break;
  }
  case 42:
    tell(p, s, {io_Str(there), io_Str(here), io_Int(rnd(3) + 2)});
    log_event(s, p, "cart news", 0);
    break;
  // Slot 36 arrives here: a message with both town names and no change to the game.
  default:
    tell(p, s, {io_Str(there), io_Str(here)});
    log_event(s, p, "cart news", 0);
  }
  return ZUFALL_DONE;
}

// ---- staff ----

bool three_hands(const gm_GebaeudeInst* g) { return count_workers(g, 0) > 2; }
bool two_hands(const gm_GebaeudeInst* g) { return count_workers(g, 0) > 1; }

int s43(gm_Character* p, int s) {
  gm_GebaeudeInst* g = pick_building(p, 1, 1, three_hands, 16);
  if (!g) return NA;
  gm_Character* list[GM_MAX_CHARACTERS];
  const int n = workers(g, 0, GM_MAX_CHARACTERS, list);
  gm_Character* w = list[rnd(n)];
  // The lower the favour, the likelier the notice. At favour 20 the draws 21 to 49 pass, 29 of 50;
  // from 49 upward no draw is high enough.
  if (!(eval_CalcGunst(p, w, 1) < float(rnd(50)))) return NA;
  HE_request r = he_NewRequest(HE_ENTLASSEN, p->id, HE_FLAG_RESTRICTED);
  r.owner = g->id;
  // The building travels as the owner of the request and the worker's id in its data, copied as
  // bytes at the offset of the staff actions.
  std::memcpy(r.data + HE_STAFF_PERSON, &w->id, 4);
  cm_RequestAllocHE(&r);
  log_event(s, p, "worker gives notice", w->id);
  tell(p, s, {io_Id(beruf_name(w)), io_Int(w->slot), io_Geb(g)});
  return ZUFALL_DONE;
}

int s44(gm_Character* p, int s) {
  gm_GebaeudeInst* g = pick_building(p, 1, 2, two_hands, 16);
  if (!g) return NA;
  gm_Character* list[2];
  // The test two_hands has made sure of two kind 0 workers, so both entries are filled. The
  // quarrel is a message only.
  workers(g, 0, 2, list);
  tell(p, s, {io_Id(beruf_name(list[0])), io_Int(list[0]->slot), io_Int(list[1]->slot), io_Id(beruf_name(list[1]))});
  log_event(s, p, "workers quarrel", 0);
  return ZUFALL_DONE;
}

int s46(gm_Character* p, int s) {
  gm_GebaeudeInst* g = pick_building(p, 1, 2, any, 16);
  if (!g) return NA;
  const gm_GebaeudeProt* prot = gm_GebProt(g->prototype);
  gm_Character* list[GM_MAX_CHARACTERS];
  const int n = workers(g, 0, GM_MAX_CHARACTERS, list);
  // The workshop needs at least two kind 0 workers and a place still free under the prototype's
  // arbeiter[0].
  if (n < 2 || !prot || n >= int(prot->arbeiter[0])) return NA;
  // One threshold of 25 to 44 is drawn for the whole staff, and a single worker whose favour is
  // below it stops the event.
  const float least = float(rnd(20) + 25);
  for (int i = 0; i < n; ++i)
    if (eval_CalcGunst(p, list[i], 1) < least) return NA;
  // The action is addressed to the current player where there is one, while the first data value
  // still names the person whose event this is.
  const gm_Character* local = gm_CurrentPlayer ? gm_CurrentPlayer : p;
  HE_request r = he_NewRequest(kTypGeselle, local->id, HE_FLAG_RESTRICTED);
  r.owner = g->id;
  const gm_ObjektInst* room = gm_GetWerkstatt(g);
  // Four 32-bit values in fixed order: person, building, workshop or -1, and the text number. The
  // handler calls no tell() of its own.
  const int32_t data[4] = {p->id, g->id, room ? room->id : -1, kTxtGeselle};
  std::memcpy(r.data, data, sizeof data);
  cm_RequestAllocHE(&r);
  log_event(s, p, "a journeyman offers himself at", g->id);
  return ZUFALL_DONE;
}

int s_skill(gm_Character* p, int s) {
  gm_GebaeudeInst* list[16];
  const int n = own_buildings(p, 1, 1, 16, list, any);
  for (int i = 0; i < n; ++i) {
    gm_Character* w[1];
    // The first building with a kind 1 worker decides. If his talent is already at the limit, the
    // event ends there and no other building is tried.
    if (!workers(list[i], 1, 1, w)) continue;
    const int t = w[0]->talente[1];
    if (s == 47 ? t >= kTalentMax : t <= 0) return NA;
    // The draw of 5 to 14 is cut at the limits: a talent of 245 with a draw of 10 gains 7 and
    // stops at 252, and a talent of 3 loses only 3.
    const int32_t change = s == 47 ? std::min(kTalentMax - t, rnd(10) + 5) : -std::min(t, rnd(10) + 5);
    cm_RequestChangeTalent(w[0]->id, 1, change);
    log_event(s, p, "worker's talent", change);
    if (s == 47) tell(p, s, {io_Id(kTxtTalent + 1), io_Int(w[0]->slot), io_Geb(list[i])});
    else tell(p, s, {io_Int(w[0]->slot), io_Geb(list[i]), io_Int(w[0]->slot), io_Id(kTxtTalent + 1)});
    return ZUFALL_DONE;
  }
  return NA;
}

// A present for the building from a person of the town.
int s49(gm_Character* p, int s) {
  gm_GebaeudeInst* g = pick_building(p, 1, 2, any, 16);
  if (!g) return NA;
  // Two coin flips choose which half of the person table is searched and from which end, so that
  // the cap of 16 candidates does not favour the same people each time.
  const int half = rnd(2), up = rnd(2);
  gm_Character* found[16];
  int n = 0;
  for (int i = 0; i < GM_MAX_CHARACTERS / 2 && n < 16; ++i) {
    const int at = half * (GM_MAX_CHARACTERS / 2) + (up ? i : GM_MAX_CHARACTERS / 2 - 1 - i);
    gm_Character& c = gm_Characters[at];
    if (c.slot == GM_SLOT_NONE || c.kind == 6 || c.kind == 7 || c.kind >= 10 || &c == p) continue;
    found[n++] = &c;
  }
  if (n == 0) return NA;
  // The giver appears only in the message; the good, 308 or 309, is requested with -1 in place of
  // a seller.
  const gm_Character* giver = found[rnd(n)];
  const int16_t good = int16_t(308 + rnd(2));
  cm_RequestSellObjekt(g->id, -1, good, 1, town(), 0);
  log_event(s, p, "a present of good", good);
  tell(p, s, {io_Int(giver->slot)}, g);
  return ZUFALL_DONE;
}

// A share of every kind of goods in the store is lost.
int s_store(gm_Character* p, int s) {
  gm_GebaeudeInst* g = pick_building(p, 1, 2, has_store, 16);
  if (!g) return NA;
  gm_ObjektInst* store = store_of(g);
  // Slot 50 loses 13 to 25 percent, slot 51 loses 5 to 19 and slot 52 loses 5 to 24. The one
  // figure applies to every kind of goods taken.
  const int32_t percent = s == 50 ? rnd(13) + 13 : s == 51 ? rnd(15) + 5 : rnd(20) + 5;
  int kinds = 0;
  for (gm_ObjektInst* o = gm_Children(store); o && kinds < 12; o = gm_Next(o)) {
    const int32_t stock = eval_GetLagerBestand(store, o);
    // A last single piece is left alone and does not count toward the 12 kinds.
    if (stock <= 1) continue;
    ++kinds;
    // At least one piece goes: 3 in stock at 5 percent is 0.15, raised to 1, while 10 at 13
    // percent is 1.3, cut to 1. With at most 25 percent lost and a stock of 2 or more, something
    // remains of each kind.
    const int32_t lost = std::max(1, int32_t(double(stock) * percent * 0.01));
    cm_RequestSellObjekt(-1, store->id, o->prototype, lost, town(), 0);
    log_event(s, p, "store loses", lost);
  }
  // The text of slot 52 takes the percentage before the building, the other two the reverse. Slot
  // 50 is sent without the jump to the building.
  if (s == 52) tell(p, s, {io_Int(percent), io_Geb(g)}, g);
  else tell(p, s, {io_Geb(g), io_Int(percent)}, s == 51 ? g : nullptr);
  return ZUFALL_DONE;
}

// ---- talents and the person's own things ----

int s56(gm_Character* p, int s) {
  // Talent 2 protects from the loss: at 64 a quarter of the draws end the event here.
  if (rnd(256) < p->talente[2]) return NA;
  gm_ObjektInst* list[6];
  int n = 0;
  // Objects of class 9 are passed over, and the draw is among the first six others.
  for (gm_ObjektInst* o = gm_CharObjekte(p); o && n < 6; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) != kKlasseWaffen) list[n++] = o;
  if (n == 0) return NA;
  const gm_ObjektInst* o = list[rnd(n)];
  cm_RequestSellObjekt(-1, p->id, o->prototype, 1, town(), 0);
  log_event(s, p, "loses good", o->prototype);
  tell(p, s, {io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * o->prototype)});
  return ZUFALL_DONE;
}

int s57(gm_Character* p, int s) {
  // The reverse of slot 56: here a high talent 2 helps. At 63 the draws 0 to 63 pass, a quarter of
  // them.
  if (p->talente[2] < rnd(256)) return NA;
  return wins(p, s, 3, 1, 0.01);
}

int s_talent(gm_Character* p, int s) {
  const int i = rnd(5);
  const int t = p->talente[i];
  // One of the first five talents is drawn, and if it is already at its limit no other is tried.
  if (s == 58 ? t >= kTalentMax : t <= 0) return NA;
  // Slot 58 adds 8 to 24 and slot 59 takes 6 to 17, both cut at the limits: 240 with a draw of 20
  // gains 12.
  const int32_t change = s == 58 ? std::min(kTalentMax - t, rnd(17) + 8) : -std::min(t, rnd(12) + 6);
  cm_RequestChangeTalent(p->id, i, change);
  log_event(s, p, "talent", change);
  tell(p, s, {io_Id(kTxtTalent + i)});
  return ZUFALL_DONE;
}

int s60(gm_Character* p, int s) {
  // A zustand of 0 rules the event out, here as in slot 61.
  if (p->zustand == 0) return NA;
  return pays(p, s, 4, 1, 0.01);
}
int s61(gm_Character* p, int s) {
  if (p->zustand == 0) return NA;
  gm_DisplayDate d;
  gm_Date2Display(&gm_CurrentDate, &d);
  tell(p, s, {io_Id(kTxtSeason + gm_GetDisplaySeason(&d))});
  log_event(s, p, "message", 0);
  return ZUFALL_DONE;
}

int s_illness(gm_Character* p, int s) {
  using Service = int (*)(gm_Character*, gm_Zufall);
  // Slots 62 to 65 in order. The service makes the change itself, drawing from the local stream,
  // and a result of 0 means the event does not apply.
  static const Service kServices[] = {gm_AddKrankheitA, gm_AddKrankheitB, gm_HealKrankheitA, gm_HealKrankheitB};
  if (!kServices[s - 62](p, rnd_LocalRand)) return NA;
  // Slot 62 also costs money, 1 to 5 currency units converted for the town, and its text shows the
  // sum. The other three texts take no argument.
  if (s == 62) {
    const int32_t m = gm_Waehrung2Geld(rnd(5) + 1, town());
    pay(p, s, m);
    tell(p, s, {io_Int(m)});
    return ZUFALL_DONE;
  }
  log_event(s, p, s < 64 ? "falls ill" : "is healed", 0);
  tell(p, s, {});
  return ZUFALL_DONE;
}

int s_message(gm_Character* p, int s) {
  log_event(s, p, "message", 0);
  tell(p, s, {});
  return ZUFALL_DONE;
}
int s_never(gm_Character*, int) { return NA; }
// Slot 45 counts as run although nothing happens, unlike s_never, which reports that the event
// does not apply.
int s_nothing(gm_Character*, int) { return ZUFALL_DONE; }

} // namespace

// The position in the table is the slot number. Shared handlers compute their own table index from
// it (s - 12, s - 21, s - 62) and the message is ZUFALL_TXT + slot, so moving an entry changes
// both its figures and its text.
const zufall_Handler zufall_Events[ZUFALL_SLOTS] = {
    s_win,     s_win,     s2,        s_win,     s_win,     s_win,     s_win,     s_win,     s_win,     s_win,
    s_win,     s_win,     s_pay,     s_pay,     s_pay,     s_pay,     s_pay,     s_pay,     s_pay,     s_pay,
    s_pay,     s_favour,  s_favour,  s_favour,  s24,       s25,       s_favour,  s_favour,  s_favour,  s_hurt,
    s_hurt,    s_hurt,    s32,       s33,       s_trip,    s_trip,    s_trip,    s_trip,    s_trip,    s_trip,
    s_never,   s_trip,    s_trip,    s43,       s44,       s_nothing, s46,       s_skill,   s_skill,   s49,
    s_store,   s_store,   s_store,   s_never,   s_never,   s_never,   s56,       s57,       s_talent,  s_talent,
    s60,       s61,       s_illness, s_illness, s_illness, s_illness, s_message, s_message, s_message,
};

zufall_Record zufall_ReadRecord(const uint8_t* data) {
  zufall_Record r{-1, 0xffff};
  if (!data) return r;
  // Layout of the action's data: four bytes person id, then two bytes slot, as
  // zufall_TriggerEvents writes them. Without data the slot stays 0xffff, which zufall_RunEvent
  // refuses as out of range.
  std::memcpy(&r.person_id, data, 4);
  std::memcpy(&r.slot, data + 4, 2);
  return r;
}

uint32_t zufall_GetState() { return g_state; }
// Setting a state read earlier makes zufall_Step repeat the same sequence.
void zufall_SetState(uint32_t state) { g_state = state; }
void zufall_Reset() { g_state = 0; }

int32_t zufall_Step(int32_t n) {
  // The state moves on even when n is 0 or less. The result comes from the upper 16 bits, so from
  // state 0 the first step gives state 12345, whose upper half is 0, and the draw is 0 for any n.
  g_state = g_state * 1103515245u + 12345u;
  if (n <= 0) return 0;
  return int32_t(((g_state >> 16) % 32767u) % uint32_t(n));
}

int zufall_TriggerEvents(int n, int32_t person_id) {
  // Gives 0 to n events. The count must be drawn before the next line replaces the state, since it
  // comes from the state the caller left.
  const int32_t count = zufall_Step(n + 1);
  g_state = rnd_LocalWord(); // this machine's own seed: the slots travel in the commands
  for (int32_t i = 0; i < count; ++i) {
    // Slots are drawn independently, so one may come twice. Whether it suits the person is only
    // checked when the action runs.
    const uint16_t slot = uint16_t(zufall_Step(ZUFALL_SLOTS));
    HE_request r = he_NewRequest(ZUFALL_HE_TYPE, person_id, HE_FLAG_RESTRICTED);
    r.owner = -1;
    std::memcpy(r.data, &person_id, 4);
    std::memcpy(r.data + 4, &slot, 2);
    cm_RequestAllocHE(&r);
    char line[96];
    std::snprintf(line, sizeof line, "random event %d drawn for %d", int(slot), int(person_id));
    err_Log("zufall", __LINE__, line, ERR_CH_SIM);
  }
  return count;
}

void zufall_DrawDayEvents(uint16_t slot) {
  const gm_Character* p = gm_CharacterAt(slot);
  // At most three events a day, and none on a draw of 0.
  if (p) zufall_TriggerEvents(3, p->id);
}

int zufall_RunEvent(const uint8_t* data) {
  if (!data) return -1;
  // Before the first allowed round the action ends with 0 and its record is not even read.
  if (gm_CurrentDate.round < ZUFALL_FIRST_ROUND) return 0;
  const zufall_Record r = zufall_ReadRecord(data);
  // Guards the table access below against a slot outside the table.
  if (r.slot >= ZUFALL_SLOTS) return -2;
  gm_Character* p = gm_FindCharacter(r.person_id);
  // The person may have gone between the request and the run, so he is looked up again by id here.
  if (!p || p->slot == GM_SLOT_NONE) return ZUFALL_GONE;
  return zufall_Events[r.slot](p, r.slot);
}
