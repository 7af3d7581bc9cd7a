// The masters' investments: storage slots and capacity, the renovation and the upgrades of
// the workshop, the training of the guards' and thieves' people and their weapons. Runs on the
// machine that decides for the master; every effect is a requested action, mostly in a named
// group with its payment, and the budget is lowered here at once. The draws are this
// machine's own (ai_Rnd).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "actions/he_zustand.h"
#include "actions/handlers/he_gebwerk.h"
#include "actions/handlers/he_sammeln.h"
#include "ai/ai.h"
#include "ai/ai_meister.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "scripts/cmb.h"

namespace {

constexpr int32_t kSlotPreis = 8000;
// The budget tests are strict greater-than, so slots need a budget of at least 24000, three times
// kSlotPreis. kLagerBudget keeps the same ratio: 38400 is three times kLagerPreis. Change a price
// and its threshold together.
constexpr int32_t kSlotBudget = 23999;
constexpr int32_t kLagerPreis = 12800;
constexpr int32_t kLagerBudget = 38399;
constexpr int32_t kLagerStufen = 3;
constexpr int32_t kTxtSlot = 6089, kTxtSlots = 6090;
constexpr int32_t kIcon = 1412;
constexpr int32_t kRenoMinimum = 128;
constexpr int16_t kRaumSonder = 253; // the room whose objects come last
constexpr int16_t kTrainDiebe = 96, kTrainWache = 325;
constexpr uint8_t kWaffenKlasse = 12;
constexpr int32_t kWaffenPrioritaet = 129;
constexpr int32_t kLimitFrei = 1000000;
constexpr uint8_t kTalentA = 2, kTalentB = 3; // talents 130 and 131
constexpr int kTalentTief = 168, kTalentVoll = 252;

// Splits the renovation paths: ai_Renovieren serves houses whose owner passes this test, while
// ai_TagRenovieren skips those owners. Null counts as no head.
bool head(const gm_Character* c) { return c && (c->kind == 6 || c->kind == 7); }

// The filter shared by arming and training. The slot test stands first, so unused table entries
// drop out before gm_GetArbeitsplatz is called on them.
bool is_worker(const gm_Character& c, const gm_GebaeudeInst* geb) {
  return c.slot != GM_SLOT_NONE && c.active && c.kind != 10 && c.job != 0 && c.beruf == 0 &&
         gm_GetArbeitsplatz(&c) == geb;
}

// The owner set here is the key under which running actions are found again, so actions that must
// be recognised by house pass geb->id. Renovations pass -1 and are recognised by the building's
// HE_GEB_RENOVIERT status bit instead.
HE_request invest_request(uint8_t type, const gm_Character* person, int32_t owner) {
  HE_request r = he_NewRequest(type, person->id, HE_FLAG_RESTRICTED);
  r.owner = owner;
  return r;
}

// An action with a negative phase does not count as running; present() and ai_BuildSlots follow
// the same rule.
bool runs(const gm_GebaeudeInst* geb, uint8_t type) {
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
    if (a->phase >= 0) return true;
  return false;
}

// Without a person or a dynasty nothing is recorded and the caller simply goes on.
void add_total(gm_Character* person, int word, double amount) {
  gm_Dynastie* d = person ? gm_GetDynastie(person) : nullptr;
  if (d) d->worte[word] = ai_Trunc(double(d->worte[word]) + amount);
}

// The slot maxima of the store by kind, as the slot action builds them: a stall store has
// one maximum for both.
void slot_maxima(const gm_GebaeudeProt* p, const gm_ObjektInst* lager, int32_t out[2]) {
  const bool stall = lager->prototype == GM_GENERAL_STORE;
  out[0] = stall ? p->lager3 : p->lager1;
  out[1] = stall ? p->lager3 : p->lager2;
}

// ---- renovation and upgrade ----

void renovate(gm_Character* master, gm_GebaeudeInst* geb, gm_Character* owner) {
  // A running renovation of the house is not paid twice.
  if (!he_TypeBuilt(HE_GEB_RENOVIEREN) || (geb->status & HE_GEB_RENOVIERT)) return;
  const int32_t zustand = eval_GetGebZustand(geb);
  // The threshold is drawn from 75 to 94: a condition below 75 always goes on, 94 or better never
  // does, and 80 goes on when the draw is 6 or more.
  if (zustand >= 75 + ai_Rnd(20)) return;
  // The cost is 0.000025 of the building's value, but at least 128: a value of 4,000,000 gives 100
  // and is raised to 128, a value of 20,000,000 gives 500.
  const double cost = std::max(double(kRenoMinimum), 0.005 * 0.005 * double(eval_CalcGebWert(geb, 100)));
  const double budget = double(ai_GetBudget(master));
  // The cost must stay below three quarters of the budget, so a cost of 300 needs a budget above
  // 400.
  if (!(budget * 0.75 > cost)) return;
  cm_RequestGroupBegin("renovieren");
  cm_RequestTransferGeld(-1, owner->id, sv_CurrentStadt, ai_Trunc(cost));
  HE_request r = invest_request(HE_GEB_RENOVIEREN, owner, -1);
  gm_SetInt32(r.data, he_reno::BUILDING, geb->id);
  // The order covers the whole gap to 100: a condition of 70 asks for 30 points.
  gm_SetInt32(r.data, he_reno::POINTS, 100 - zustand);
  cm_RequestAllocHE(&r);
  cm_RequestGroupEnd("renovieren");
  add_total(owner, GM_DYN_RENOVIERUNG, cost);
  ai_SetBudget(master, ai_Trunc(budget - cost));
}

bool is_room(int16_t prototype) {
  const uint8_t k = gm_ObjKlasse(prototype);
  return k == 2 || k == 6;
}

// An object already in the workshop or on its way by a running upgrade.
bool present(gm_GebaeudeInst* geb, int16_t prototype) {
  if (gm_FindInTree(gm_FirstObjekt(geb), prototype)) return true;
  // Without this search, an object that is ordered but not yet standing would be chosen and paid
  // for again.
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_UPGRADE_DUMMY), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
    if (a->phase >= 0 && he_GetData16(a, he_upd::PROT) == prototype) return true;
  return false;
}

// The upgrade's object and its room: the first missing non-room object behind the leading
// section outside room 253's section, else the first missing one of room 253's section.
bool choose_upgrade(gm_GebaeudeInst* geb, const gm_GebaeudeProt* p, int16_t* object, int16_t* room) {
  // The slot list is flat: a room entry opens a section and the objects behind it belong to that
  // room. For object a, room R, object b, room 253, object c, room S, object d, the first pass
  // tests b and d, the second tests c, and a is never chosen.
  const int n = std::min<int>(p->slot_count, GM_PROT_SLOTS);
  for (int pass = 0; pass < 2; ++pass) {
    int16_t section = 0; // the room opening the current section, 0 the leading one
    for (int i = 0; i < n; ++i) {
      // The top bit is masked off so that the rest can be compared with prototype numbers. A zero
      // entry is skipped and does not end the list.
      const int16_t o = int16_t(p->slots[i] & 0x7fff);
      if (o == 0) continue;
      if (is_room(o)) {
        section = o;
        continue;
      }
      // The equality drops section 253 in the first pass and the other sections in the second; the
      // leading section is dropped in both.
      if (section == 0 || (pass == 0) == (section == kRaumSonder)) continue;
      if (present(geb, o)) continue;
      *object = o;
      *room = section;
      return true;
    }
  }
  return false;
}

// Orders at most one object per call. It does not test GM_FLAG_INVESTED but sets it, which holds
// back ai_BuildSlots and ai_ExtendLager for the round. When nothing is missing the mark stays
// unset and the round is left to them.
void upgrade(gm_Character* master, gm_GebaeudeInst* geb) {
  const gm_GebaeudeProt* p = gm_GebProt(geb->prototype);
  if (!p || !he_TypeBuilt(HE_UPGRADE_DUMMY)) return;
  int16_t object = 0, room_prot = 0;
  if (!choose_upgrade(geb, p, &object, &room_prot)) return;
  gm_ObjektInst* room = gm_FindInListe(gm_FirstObjekt(geb), room_prot);
  if (!room) {
    // A missing room, like a budget that is too small below, also uses up the round, so slots and
    // capacity do not spend the money while an upgrade is still wanted.
    ai_MarkRound(master, GM_FLAG_INVESTED);
    return;
  }
  const int32_t price = ai_Trunc(eval_ObjektPreis2Credits(object, 100));
  // A budget of exactly three times the price is refused: a price of 1000 needs at least 3001.
  if (3.0 * price >= double(ai_GetBudget(master))) {
    ai_MarkRound(master, GM_FLAG_INVESTED);
    return;
  }
  // The upgrade is charged to the character in betreiber, whereas renovation, slots and capacity
  // are charged to the one in besitzer.
  gm_Character* op = gm_CharacterAt(geb->betreiber);
  if (!op) return;
  cm_RequestGroupBegin("upgrade_meister_ai");
  cm_RequestTransferGeld(-1, op->id, sv_CurrentStadt, price);
  HE_request r = invest_request(HE_UPGRADE_DUMMY, op, geb->id);
  // The field is 16 bits wide, as present() reads it; a 32-bit write would spill into the bytes
  // behind it.
  std::memcpy(r.data + he_upd::PROT, &object, sizeof object);
  gm_SetInt32(r.data, he_upd::ROOM, room->id);
  cm_RequestAllocHE(&r);
  add_total(op, GM_DYN_AUSBAU, price);
  cm_RequestGroupEnd("upgrade_meister_ai");
  ai_SetBudget(master, int64_t(ai_GetBudget(master)) - price);
  ai_MarkRound(master, GM_FLAG_INVESTED);
}

// ---- weapons ----

int line_index(int line, int16_t item) {
  // A line ends at its first zero entry or after six items.
  for (int k = 0; k < 6 && ai_WaffenLinie[line][k]; ++k)
    if (ai_WaffenLinie[line][k] == item) return k;
  return -1;
}

int32_t find_entry(int16_t prototype) {
  for (int32_t i = 0; i < ai_RohstoffCount; ++i)
    if (ai_RohstoffListe[i].prototype == prototype) return i;
  return -1;
}

} // namespace

void ai_BuildSlots(gm_ObjektInst* lager, gm_Character* master, int32_t percent) {
  if (!lager || !master || ai_RoundMarked(master, GM_FLAG_INVESTED)) return;
  // The percentage is the chance of doing nothing: 0 always goes on, 100 never does, and 30 goes
  // on for draws from 30 to 99.
  if (ai_Rnd(100) < percent) return;
  gm_GebaeudeInst* geb = gm_GetArbeitsplatz(master);
  const gm_GebaeudeProt* p = geb ? gm_GebProt(geb->prototype) : nullptr;
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!p || !owner) return;
  // Slots already ordered are added to those that exist, otherwise repeated calls could order past
  // the maximum before the first order is finished. Negative order amounts count as zero.
  int32_t count[2] = {lager->class_data[0], lager->class_data[1]};
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_LAGERSLOTS_BAUEN), HE_KEY_OWNER, geb->id); a;
       a = he_fn_Handlung()) {
    if (a->phase < 0) continue;
    count[0] = ai_Trunc(double(count[0]) + std::max(he_GetData32(a, he_lag::ORDINARY), 0));
    count[1] = ai_Trunc(double(count[1]) + std::max(he_GetData32(a, he_lag::SECOND), 0));
  }
  int32_t most[2];
  slot_maxima(p, lager, most);
  // One order adds at most one slot of each kind. With maxima 6 and 4, a store of 5 and 3 and one
  // ordinary slot on order, the counts are 6 and 3, so just the second kind is ordered.
  const int32_t first = count[0] < most[0] ? 1 : 0, second = count[1] < most[1] ? 1 : 0;
  if (!first && !second) return;
  if (ai_GetBudget(master) <= kSlotBudget || !he_TypeBuilt(HE_LAGERSLOTS_BAUEN)) return;
  const int32_t kinds = first + second;
  cm_RequestGroupBegin("AI-Slots");
  HE_request r = invest_request(HE_LAGERSLOTS_BAUEN, owner, geb->id);
  gm_SetInt32(r.data, he_lag::STORE, lager->id);
  gm_SetInt32(r.data, he_lag::ORDINARY, first);
  gm_SetInt32(r.data, he_lag::SECOND, second);
  cm_RequestAllocHE(&r);
  cm_RequestTransferGeld(-1, owner->id, sv_CurrentStadt, kSlotPreis);
  if (kinds == 1)
    he_MessageBoxQuickjump(owner->id, -1, kTxtSlot, 0, kIcon, geb->id, -1, nullptr, nullptr,
                           {io_Int(master->slot), io_Geb(geb)});
  else
    he_MessageBoxQuickjump(owner->id, -1, kTxtSlots, 0, kIcon, geb->id, -1, nullptr, nullptr,
                           {io_Int(master->slot), io_Geb(geb), io_Int(kinds)});
  cm_RequestGroupEnd("AI-Slots");
  ai_SetBudget(master, int64_t(ai_GetBudget(master)) - int64_t(kSlotPreis) * kinds);
  ai_MarkRound(master, GM_FLAG_INVESTED);
}

void ai_ExtendLager(gm_ObjektInst* lager, gm_Character* master, int32_t percent) {
  if (!lager || !master || ai_RoundMarked(master, GM_FLAG_INVESTED)) return;
  if (ai_Rnd(100) < percent) return;
  gm_GebaeudeInst* geb = gm_GetArbeitsplatz(master);
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  // The amount of the store serves as its extension level, and nothing is ordered from level 3 on.
  // The level does not show an extension still under way, hence the separate test with runs().
  if (!owner || runs(geb, HE_LAGER_ERWEITERN) || lager->amount >= kLagerStufen) return;
  if (ai_GetBudget(master) <= kLagerBudget || !he_TypeBuilt(HE_LAGER_ERWEITERN)) return;
  // The escape \xe4 ends before the t because t is no hex digit; a following letter from a to f
  // would be read as part of it.
  cm_RequestGroupBegin("AI-kapazit\xe4t");
  HE_request r = invest_request(HE_LAGER_ERWEITERN, owner, geb->id);
  gm_SetInt32(r.data, he_lag::STORE, lager->id);
  gm_SetInt32(r.data, he_lag::ORDINARY, 1);
  cm_RequestAllocHE(&r);
  cm_RequestTransferGeld(-1, owner->id, sv_CurrentStadt, kLagerPreis);
  cm_RequestGroupEnd("AI-kapazit\xe4t");
  ai_SetBudget(master, int64_t(ai_GetBudget(master)) - kLagerPreis);
  ai_MarkRound(master, GM_FLAG_INVESTED);
}

void ai_Renovieren(gm_Character* master) {
  gm_GebaeudeInst* geb = master ? gm_GetArbeitsplatz(master) : nullptr;
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!owner) return;
  uint8_t& flags2 = master->arbeit_block1[AI_WORK_FLAGS2];
  const uint16_t hour = gm_CurrentDate.hour;
  // The flag limits the work to one attempt in each of the hours 7, 12 and 18. It is cleared by a
  // call in some other hour, so the function must also be called between them.
  if (hour != 7 && hour != 12 && hour != 18) {
    flags2 &= uint8_t(~AI_WORK2_RENOVATED_HOUR);
    return;
  }
  if (flags2 & AI_WORK2_RENOVATED_HOUR) return;
  // Set before the permission test, so a refused attempt uses up the hour as well.
  flags2 |= AI_WORK2_RENOVATED_HOUR;
  if (!head(owner) || !(master->arbeit_block1[AI_WORK_FLAGS] & AI_WORK_MAY_RENOVATE)) return;
  // Renovation comes first and lowers the budget, so the upgrade is measured against what is left.
  renovate(master, geb, owner);
  upgrade(master, geb);
}

void ai_TagRenovieren() {
  if (!lpGebaeudeINST || !he_TypeBuilt(HE_GEB_RENOVIEREN)) return;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || head(&c) || c.kind == 15) continue;
    // Of its buildings not under renovation, the one in the worst condition.
    gm_GebaeudeInst* worst = nullptr;
    // The strict comparison keeps the first building found among equals. Buildings under
    // renovation are passed over, so the next worst gets its turn.
    for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_OWNER, int(c.slot)); g; g = gm_FindNextGebaeude())
      if (!(g->status & HE_GEB_RENOVIERT) && (!worst || eval_GetGebZustand(g) < eval_GetGebZustand(worst))) worst = g;
    if (!worst) continue;
    const int32_t zustand = eval_GetGebZustand(worst);
    // Renovated when the condition is below a draw of 0 to 89: from 89 up it never is, and no
    // draw is taken.
    if (zustand >= 89 || zustand >= ai_Rnd(90)) continue;
    const double cost = std::max(double(kRenoMinimum), 0.005 * 0.005 * double(eval_CalcGebWert(worst, 100)));
    // Measured against the character's own money instead of a master's budget, and equality is
    // enough: 400 pays for a cost of 300.
    if (!(double(eval_GetCharGeld(&c)) * 0.75 >= cost)) continue;
    cm_RequestGroupBegin("renovieren");
    cm_RequestTransferGeld(-1, c.id, sv_CurrentStadt, ai_Trunc(cost));
    HE_request r = invest_request(HE_GEB_RENOVIEREN, &c, -1);
    gm_SetInt32(r.data, he_reno::BUILDING, worst->id);
    gm_SetInt32(r.data, he_reno::POINTS, 100 - zustand);
    cm_RequestAllocHE(&r);
    cm_RequestGroupEnd("renovieren");
  }
}

// Returns the item one step above the worker's best weapon, or 0 when there is none. The first
// line outranks the second: with its third item in hand the fourth follows, whatever is carried
// from the other line. A weapon from neither line gives 0.
int16_t ai_NextWaffe(const gm_Character* worker) {
  int best[2] = {-1, -1};
  bool armed = false;
  for (gm_ObjektInst* o = gm_CharObjekte(worker); o; o = gm_Next(o)) {
    if (gm_ObjKlasse(o->prototype) != kWaffenKlasse) continue;
    armed = true;
    for (int line = 0; line < 2; ++line) best[line] = std::max(best[line], line_index(line, o->prototype));
  }
  if (!armed) return ai_WaffenLinie[0][0];
  for (int line = 0; line < 2; ++line)
    if (best[line] >= 0) return best[line] + 1 < 6 ? ai_WaffenLinie[line][best[line] + 1] : 0;
  return 0;
}

// Overwrites the shared product and raw material lists with the weapons of both lines, so earlier
// planning results in them are lost. It must run before ai_CalcWaffenBedarf and ai_Bewaffnen,
// which look their items up there.
void ai_BuildWaffenListe(gm_Character* master, gm_ObjektInst* lager) {
  ai_ProduktCount = 0;
  ai_RohstoffCount = 0;
  for (int line = 0; line < 2; ++line)
    for (int k = 0; k < 6 && ai_WaffenLinie[line][k] && ai_RohstoffCount < AI_MAX_ROHSTOFFE; ++k) {
      const int16_t item = ai_WaffenLinie[line][k];
      ai_Rohstoff& e = ai_RohstoffListe[ai_RohstoffCount++];
      // Clearing also resets the flags, pending and to_buy, which is why the pending trips are
      // added after the loop.
      std::memset(&e, 0, sizeof e);
      e.prototype = item;
      e.product = -1;
      e.supplier = -1;
      e.price = eval_GetMarktPreis(item, sv_CurrentStadt);
      e.stock = lager ? eval_FindLagerBestand(lager, item) : 0;
      e.free = lager ? eval_GetLagerFrei(lager, item, kLimitFrei) : 0;
      e.priority = kWaffenPrioritaet;
    }
  if (const gm_GebaeudeInst* geb = master ? gm_GetArbeitsplatz(master) : nullptr) ai_AddPendingTrips(geb);
}

// Sets to_buy and supplier for the weapons the workers need next, within the money limit. The
// flags are added to and not cleared here, so a freshly built list is required.
void ai_CalcWaffenBedarf(gm_Character* master, gm_ObjektInst*, int32_t limit) {
  const gm_GebaeudeInst* geb = master ? gm_GetArbeitsplatz(master) : nullptr;
  if (!geb) return;
  int32_t wanted[AI_MAX_ROHSTOFFE] = {};
  // Workers away from the workshop count too, unlike in ai_Bewaffnen, which serves just those
  // present.
  for (const gm_Character& c : gm_Characters) {
    if (!is_worker(c, geb)) continue;
    const int32_t i = find_entry(ai_NextWaffe(&c));
    if (i < 0) continue;
    ++wanted[i];
    ai_RohstoffListe[i].flags |= AI_PF_CHOSEN_INPUT;
  }
  for (int32_t i = 0; i < ai_RohstoffCount; ++i) {
    ai_Rohstoff& e = ai_RohstoffListe[i];
    if (!(e.flags & AI_PF_CHOSEN_INPUT)) continue;
    // Five workers wanting an item, with two in stock and one on its way, leave two to buy.
    int32_t need = std::max(0, ai_Trunc(double(wanted[i]) - e.stock - e.pending));
    if (need > 0) {
      int32_t supplier = -1;
      // The search does not stop at the first hit, so the last provider with goods that is not
      // this workshop wins. Without one, nothing is bought.
      gm_ListWarenAnbieter(e.prototype);
      for (int32_t k = 0; k < gm_WarenAnbieterCount; ++k) {
        const gm_WarenAnbieter& s = gm_WarenAnbieterListe[k];
        if (s.geb && s.geb != geb && s.objekt && s.menge > 0) supplier = s.geb->id;
      }
      if (supplier < 0) need = 0;
      e.supplier = supplier;
    }
    e.to_buy = need;
  }
  // The limit is spent in list order, so earlier items come first. With a limit of 1000 and a
  // price of 300, four wanted pieces shrink to three; the 100 left buys nothing of a next item at
  // 150.
  double spent = 0.0;
  for (int32_t i = 0; i < ai_RohstoffCount; ++i) {
    ai_Rohstoff& e = ai_RohstoffListe[i];
    if (!(e.flags & AI_PF_CHOSEN_INPUT)) continue;
    while (e.to_buy > 0 && spent + double(e.to_buy) * double(e.price) > double(limit)) --e.to_buy;
    spent += double(ai_Trunc(double(e.to_buy) * double(e.price)));
  }
}

// Hands a worker at most one weapon per call, so arming climbs the line step by step. Whether an
// item is allowed is asked for the master, not for the worker.
void ai_Bewaffnen(gm_Character* master, gm_ObjektInst* lager) {
  const gm_GebaeudeInst* geb = master ? gm_GetArbeitsplatz(master) : nullptr;
  if (!geb || !lager) return;
  for (const gm_Character& c : gm_Characters) {
    if (!is_worker(c, geb) || !ai_AtWorkshop(&c, geb)) continue;
    const int16_t item = ai_NextWaffe(&c);
    const int32_t i = find_entry(item);
    if (i < 0 || ai_RohstoffListe[i].stock <= 0 || !cmb_GetWaffe(item) || !gm_Hook.ob_ItemErlaubt(master, item))
      continue;
    cm_RequestSellObjekt(c.id, lager->id, item, 1, sv_CurrentStadt, 0);
    // The sale is just a request, so the listed stock is lowered here; otherwise one remaining
    // piece would be promised to several workers.
    --ai_RohstoffListe[i].stock;
  }
}

int ai_PlanTraining(gm_Character* master) {
  const gm_GebaeudeInst* geb = master ? gm_GetArbeitsplatz(master) : nullptr;
  if (!geb || ai_RoundMarked(master, GM_FLAG_TRAINED)) return 0;
  // Marked before the decision, so a refusal also settles the matter for this round.
  ai_MarkRound(master, GM_FLAG_TRAINED);
  gm_Character* first = nullptr;
  bool low = false;
  for (gm_Character& c : gm_Characters) {
    if (!is_worker(c, geb) || c.handlung != 0 || ai_RoundMarked(&c, GM_FLAG_TRAINED)) continue;
    if (!first) first = &c;
    // One idle worker with either talent below 168 is enough to make the whole group count as low.
    if (c.talente[kTalentA] < kTalentTief || c.talente[kTalentB] < kTalentTief) low = true;
  }
  if (!first) return 0;
  bool choose;
  // Draws from 32 to 127 say yes, 96 of 128 or three in four.
  if (low) choose = ai_Rnd(128) >= 32;
  else choose = (first->talente[kTalentA] >= kTalentVoll && first->talente[kTalentB] >= kTalentVoll) || ai_Rnd(128) <= 96;
  if (!choose) return 0;
  // This sets a wish on the workers; ai_StartTraining turns it into actions later, as places
  // become free.
  for (gm_Character& c : gm_Characters)
    if (is_worker(c, geb) && c.handlung == 0 && !ai_RoundMarked(&c, GM_FLAG_TRAINED))
      c.arbeit_block1[AI_WORK_FLAGS] |= AI_WORK_TRAIN;
  return 1;
}

void ai_StartTraining(gm_Character* master) {
  gm_GebaeudeInst* geb = master ? gm_GetArbeitsplatz(master) : nullptr;
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!owner || !he_TypeBuilt(HE_SPIELER_TRAINIEREN)) return;
  auto training = [](const gm_Character& c) {
    const HE* a = he_FromRef(c.handlung);
    return a && a->type == HE_SPIELER_TRAINIEREN;
  };
  // At most two people train at a time, and those already training take up places first.
  int32_t n = 2;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && gm_GetArbeitsplatz(&c) == geb && c.job != 0 && training(c)) --n;
  if (n <= 0) return;
  // The training object depends on the building class; for other classes, or when the object is
  // not found, the request carries -1.
  const uint8_t k = gm_GebKlasse(geb);
  const int16_t prot = k == 4 ? kTrainDiebe : k == 19 ? kTrainWache : 0;
  gm_ObjektInst* object = prot ? gm_FindInTree(gm_FirstObjekt(geb), prot) : nullptr;
  for (gm_Character& c : gm_Characters) {
    if (n <= 0) break;
    uint8_t& work = c.arbeit_block1[AI_WORK_FLAGS];
    if (!is_worker(c, geb) || !(work & AI_WORK_TRAIN)) continue;
    if (training(c)) {
      work &= uint8_t(~AI_WORK_TRAIN);
      continue;
    }
    // The wish stays set for a worker who is busy or away, so a later call can still start the
    // training.
    if (c.handlung != 0 || !ai_AtWorkshop(&c, geb)) continue;
    HE_request r = invest_request(HE_SPIELER_TRAINIEREN, owner, geb->id);
    // The weaker talent is trained: with 150 and 140 the second is taken, and a tie goes to the
    // first.
    r.data[HE_TRAIN_TALENT] = c.talente[kTalentB] < c.talente[kTalentA] ? kTalentB : kTalentA;
    gm_SetInt32(r.data, HE_TRAIN_PERSON, c.id);
    gm_SetInt32(r.data, HE_TRAIN_ROOM, object ? object->id : -1);
    cm_RequestAllocHE(&r);
    // Sent: the choice is used up, so the request on its way is not sent again.
    work &= uint8_t(~AI_WORK_TRAIN);
    ai_MarkRound(&c, GM_FLAG_TRAINED);
    --n;
  }
}
