// The masters' evaluation on each clock tick and the production planner of their workshops:
// the product and input lists, the choice of a product, the input purchases and the staffing
// of production actions. Runs on the machine that decides for the master; the lists are one
// global table, so evaluations never nest.
#include "ai/ai_meister.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_workers.h"
#include "actions/handlers/he_personal.h"
#include "actions/handlers/he_prod.h"
#include "ai/ai.h"
#include "ai/ai_handel.h"
#include "ai/ai_persons.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/eval_zeit.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "locations/lc.h"

// The planner keeps its per-master state at byte offsets inside arbeit_block1. These asserts stop
// the build if the block moves away from offset 442, or if the two-byte product entry would run
// into the flags field behind it.
static_assert(offsetof(gm_Character, arbeit_block1) == 442);
static_assert(offsetof(gm_Character, arbeit_block1) + AI_WORK_PRODUCT + 2 <= offsetof(gm_Character, flags));

// Both tables are refilled by ai_BuildProduktListen and are valid up to their counts. They refer
// to each other by index: ai_Produkt::input holds positions in ai_RohstoffListe,
// ai_Rohstoff::product holds a position in ai_ProduktListe, and -1 means no link in both
// directions.
ai_Produkt ai_ProduktListe[AI_MAX_PRODUKTE];
int32_t ai_ProduktCount = 0;
ai_Rohstoff ai_RohstoffListe[AI_MAX_ROHSTOFFE];
int32_t ai_RohstoffCount = 0;

namespace {

constexpr int kCropKlasse = 23;
constexpr int kGatherKlasse = 37;
constexpr int kLimitFrei = 1000000;
constexpr int kSlotSammeln = 11; // the slot kind that sizes a gathering trip
constexpr int kWerkzeug = 55;    // tool object of searches and mining
constexpr int kFalle = 221;      // trap object of animal catching
constexpr int kFeld = 254;       // field or deposit object of farms and mines
constexpr uint8_t kGartenKlasse = 11;
// Shared by ai_CanProduce and ai_PlanRohstoffe. Both raise it before calling themselves and lower
// it afterwards, so it is back at 0 when the outermost call returns; an exit between the two steps
// would shorten later recursions.
int g_depth = 0; // nesting of the input recursions

bool gathered(int prototype) { return prototype >= 449 && prototype <= 454; }

// A batch size, production time or price that divides counts as at least 1.
double divisor(double v) { return v > 0.0 ? v : 1.0; }

// Falls back to 1 for an unknown prototype or one without a positive output, so callers can divide
// by the result.
int32_t batch(int prototype) {
  const gm_ObjektProt* p = gm_ObjProt(prototype);
  return p && p->ausstoss > 0 ? p->ausstoss : 1;
}

// The slot is the same 0 to 3 that indexes ai_Produkt::input, because the list builder keeps the
// prototype's slot order. An unknown prototype needs 0 of it.
int32_t amount_per_batch(int prototype, int slot) {
  const gm_ObjektProt* p = gm_ObjProt(prototype);
  return p ? int32_t(p->mengen[slot]) : 0;
}

// Accepts a null holder, so lookups can be nested: direct(direct(a, x), y) is null as soon as one
// level is missing.
gm_ObjektInst* direct(gm_ObjektInst* holder, int prototype) {
  return holder ? gm_FindInListe(gm_Children(holder), prototype) : nullptr;
}

int32_t find_rohstoff(int16_t prototype) {
  for (int32_t i = 0; i < ai_RohstoffCount; ++i)
    if (ai_RohstoffListe[i].prototype == prototype) return i;
  return -1;
}

int32_t find_produkt(int16_t prototype) {
  for (int32_t i = 0; i < ai_ProduktCount; ++i)
    if (ai_ProduktListe[i].prototype == prototype) return i;
  return -1;
}

// A good can stand in both lists, as something made here and as an input of something else, and
// then both entries get the amount. The sum is formed in double and goes through ai_Trunc, so it
// stops at the int32 limits instead of overflowing. Empty slots, with a good or amount of 0 or
// less, are ignored.
void add_pending(int16_t good, int32_t amount) {
  if (good <= 0 || amount <= 0) return;
  int32_t p = find_produkt(good);
  if (p >= 0) ai_ProduktListe[p].pending = ai_Trunc(double(ai_ProduktListe[p].pending) + amount);
  int32_t r = find_rohstoff(good);
  if (r >= 0) ai_RohstoffListe[r].pending = ai_Trunc(double(ai_RohstoffListe[r].pending) + amount);
}

// Goods on the workshop's carts travelling home, and the goods its carts go out to buy.
void collect_pending(const gm_GebaeudeInst* geb) {
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_AI_WATCH_TRANSPORT), HE_KEY_OWNER, geb->id); a;
       a = he_fn_Handlung()) {
    int16_t sell[3], buy[3];
    int32_t want[3];
    for (int i = 0; i < 3; ++i) {
      sell[i] = he_GetData16(a, he_watch::UNLOAD + 2 * i);
      buy[i] = he_GetData16(a, he_watch::BUY + 2 * i);
      want[i] = he_GetData32(a, he_watch::WANTED + 4 * i);
    }
    eval_LagerInfo load;
    std::memset(&load, 0, sizeof load);
    if (eval_GetLager477(gm_FindObjekt(he_GetData32(a, he_watch::CART)), &load)) {
      for (int r = 0; r < load.n && r < EVAL_LAGER_ZEILEN; ++r) {
        // Goods the cart is to unload elsewhere are leaving the workshop and must not count as
        // coming in. Whatever else is loaded counts as pending.
        int16_t g = load.ware[r];
        if (g != sell[0] && g != sell[1] && g != sell[2]) add_pending(g, load.bestand[r]);
      }
    }
    for (int i = 0; i < 3; ++i) add_pending(buy[i], want[i]);
  }
}

// The largest amount of an input another supplier may sell this master for the product.
int32_t purchasable(const gm_Character* master, const ai_Produkt& prod, const ai_Rohstoff& in,
                    const gm_WarenAnbieter& s, int32_t per_batch) {
  double price = divisor(double(s.preis));
  // Takes the larger of two wishes: filling half the input's free room, or inputs for half the
  // batches of room left for the product. With in.free 100, pending 10, stock 5, prod.free 40 and
  // 2 per batch these are 50 - 10 = 40 and 20 * 2 - 10 - 5 = 25, so 40 are wanted.
  double want = std::max(double(in.free) / 2.0 - in.pending,
                         double(std::max(prod.free / 2, 1)) * per_batch - in.pending - in.stock);
  // The wish is limited by the budget and by the room left after pending goods, less one.
  // Continuing the example, a budget of 300 at price 10 allows 30, which is below both 40 and 89.
  // The result can be negative when much is already on its way; callers compare it with the batch
  // amount before they use it.
  double cap = std::min(double(ai_GetBudget(master)) / price, std::min(double(in.free) - in.pending - 1.0, want));
  return std::min(s.menge, ai_Trunc(cap));
}

// Leaves out the workshop itself, buildings of kind 2, which ai_EvaluateMeister sends to
// ai_Pflanzen, and suppliers that hold less than one batch needs.
bool qualifies(const gm_GebaeudeInst* geb, const gm_WarenAnbieter& s, int32_t per_batch) {
  return s.geb && s.geb != geb && gm_GetGebaeudeArt(s.geb->prototype) != 2 && s.menge >= per_batch;
}

gm_GebaeudeInst* workshop_of(const gm_Character* master) { return gm_GetArbeitsplatz(master); }

// Workshops of classes 8 and 14 gather their herbs and animals themselves.
bool gathers(const gm_GebaeudeInst* geb) {
  const uint8_t k = gm_GebKlasse(geb);
  return k == 8 || k == 14;
}

// Gathered inputs: 449 to 451 are caught animals, 452 to 454 collected herbs; their goods are
// listed as products of the workshop too.
void mark_gathered() {
  // Has to run after the input list is filled and before the product links are set, because it may
  // append products that those links must find. The appended entries have no inputs, so their
  // material cost comes out as 0.
  for (int32_t r = 0; r < ai_RohstoffCount; ++r) {
    ai_Rohstoff& in = ai_RohstoffListe[r];
    if (!gathered(in.prototype)) continue;
    const uint16_t f = in.prototype <= 451 ? uint16_t(AI_PF_ANIMALS | AI_PF_NEEDED) : uint16_t(AI_PF_HERBS | AI_PF_NEEDED);
    in.flags |= f;
    int32_t i = find_produkt(in.prototype);
    // With a full product list the good stays an input only: i remains -1, and the flag is set on
    // the input entry alone.
    if (i < 0 && ai_ProduktCount < AI_MAX_PRODUKTE) {
      i = ai_ProduktCount++;
      ai_Produkt& e = ai_ProduktListe[i];
      std::memset(&e, 0, sizeof e);
      e.prototype = in.prototype;
      for (int32_t& l : e.input) l = -1;
      e.unit_cost = e.material_cost = e.labour_cost = e.market_price = e.profit_rate = AI_NOT_SET;
      e.priority = 33;
    }
    if (i >= 0) ai_ProduktListe[i].flags |= f;
  }
}

// Goods the workshop's gatherers are bringing in.
void collect_gathering(const gm_GebaeudeInst* geb) {
  const double capacity = double(eval_CalcKapazitaet(geb, kSlotSammeln, 1));
  // Estimated yield of one trip, rounded down: a capacity of 0 gives 7, 50 gives 11 and 100 gives
  // 15. The same estimate is used for herbs and animals.
  const int32_t each = ai_Trunc((capacity * 0.01 + 1.0) * 7.5);
  for (uint8_t type : {HE_KRAEUTER_SAMMELN, HE_GETIER_FANGEN}) {
    std::vector<int16_t> goods;
    for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
      if (a->phase >= 0) goods.push_back(he_GetData16(a, AI_GATHER_PRODUCT));
    for (int16_t g : goods) {
      int32_t r = find_rohstoff(g);
      if (r >= 0) ai_RohstoffListe[r].pending = ai_Trunc(double(ai_RohstoffListe[r].pending) + each);
    }
  }
}

uint16_t owner_slot(const gm_GebaeudeInst* geb) { return geb ? geb->besitzer : GM_SLOT_NONE; }

bool is_worker_of(const gm_Character& c, const gm_GebaeudeInst* geb) {
  return c.slot != GM_SLOT_NONE && c.active && c.kind != 10 && c.job != 0 && gm_GetArbeitsplatz(&c) == geb;
}

// A running type-4 action of the workshop for a product, or null.
HE* production_of(const gm_GebaeudeInst* geb, uint8_t type, int16_t prototype) {
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
    if (a->phase >= 0 && he_GetData16(a, 0) == prototype) return a;
  return nullptr;
}

// The market stall store for a good: the one holding it, else the store of the stall that
// trades it (its list 255 names the good), so a good sold out at the market still has one.
gm_ObjektInst* stall_store(int prototype) {
  if (gm_ObjektInst* s = gm_FindMarktstandLager(prototype)) return s;
  gm_GebaeudeInst* markt = gm_GetMarktGebaeude();
  for (gm_ObjektInst* st = markt ? gm_FirstObjekt(markt) : nullptr; st; st = gm_Next(st)) {
    // A stall without such a list makes the inner lookup null, and the stall is passed over.
    if (!direct(direct(st, GM_PRODUCTION_STORE), prototype)) continue;
    if (gm_ObjektInst* s = direct(st, GM_GENERAL_STORE)) return s;
  }
  return nullptr;
}

// Room for one more batch in the workshop's store and at the product's market stall.
bool room_for_batch(const ai_Produkt& e) {
  const int32_t b = batch(e.prototype);
  if (e.free < b) return false;
  gm_ObjektInst* stand = stall_store(e.prototype);
  // The stall must have room for what already lies in the workshop as well as for the new batch.
  // With 12 in stock and a batch of 4 it needs room for 16. A good without a stall store fails
  // here and is not started.
  return stand && eval_GetLagerFrei(stand, e.prototype, kLimitFrei) >= e.stock + b;
}

// Step 4 of the planner: the conditions a product must meet before it is started.
bool startable(gm_Character* master, int32_t i, int strict) {
  const ai_Produkt& e = ai_ProduktListe[i];
  const uint8_t k = gm_ObjKlasse(e.prototype);
  // Goods of these two classes are not piled up: from five pieces in the workshop's store on, no
  // further batch is chosen.
  if ((k == kCropKlasse || k == kGatherKlasse) && e.stock >= 5) return false;
  if (!room_for_batch(e)) return false;
  return ai_CanProduce(master, i, strict) != 0;
}

} // namespace

namespace {
// The marks this machine requested and whose command may not have run yet: its own reading
// only, never the shared flag word (a replay or another machine would not see the write).
struct PendingMark {
  // The bits count only while this equals the current round, so marks expire by themselves when
  // the round changes.
  int32_t round = -1;
  uint32_t bits = 0;
};
PendingMark g_pending_marks[GM_MAX_CHARACTERS];
} // namespace

// Records the mark twice: at once in the local note, so this machine's next evaluation sees it,
// and through a command that sets the shared flag. Without the note, a tick that comes before the
// command has run would repeat the action the mark is meant to limit.
void ai_MarkRound(gm_Character* master, uint32_t bit) {
  if (master->slot < GM_MAX_CHARACTERS) {
    PendingMark& m = g_pending_marks[master->slot];
    // A note from another round is replaced as a whole, so old bits cannot mix with the new one.
    if (m.round != gm_CurrentDate.round) m = {gm_CurrentDate.round, 0};
    m.bits |= bit;
  }
  cm_RequestSetBits(master->id, int32_t(GM_CHR_FLAGS), 4, int32_t(bit), 0);
}

// The shared flag decides first. The local note bridges the time until the command has run and
// holds for the current round.
bool ai_RoundMarked(const gm_Character* master, uint32_t bit) {
  if (master->flags & bit) return true;
  if (master->slot >= GM_MAX_CHARACTERS) return false;
  const PendingMark& m = g_pending_marks[master->slot];
  return m.round == gm_CurrentDate.round && (m.bits & bit) != 0;
}

// Notes are matched by slot and round number alone. Without this clearing, marks from one game
// would also hold in another game that reaches the same round.
void ai_ResetRoundMarks() {
  for (PendingMark& m : g_pending_marks) m = PendingMark{};
}

int32_t ai_GetBudget(const gm_Character* m) { return gm_GetInt32(m->arbeit_block1, AI_WORK_BUDGET); }

// Takes 64 bits so that a caller can subtract a cost from the budget without overflow; the result
// is then clamped to what the stored field can hold.
void ai_SetBudget(gm_Character* m, int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
  gm_SetInt32(m->arbeit_block1, AI_WORK_BUDGET, int32_t(v));
}

// Copied with memcpy because the value lies in a byte block with no promise of alignment. A value
// of 0 means that no product is chosen.
int16_t ai_GetProdukt(const gm_Character* m) {
  int16_t v;
  std::memcpy(&v, m->arbeit_block1 + AI_WORK_PRODUCT, sizeof v);
  return v;
}

void ai_SetProdukt(gm_Character* m, int16_t prototype) {
  std::memcpy(m->arbeit_block1 + AI_WORK_PRODUCT, &prototype, sizeof prototype);
}

// Converting a double outside the int32 range is undefined in C++, so such values are clamped
// first and NaN becomes 0. Inside the range the fraction is dropped toward zero: 2.9 gives 2 and
// -2.9 gives -2.
int32_t ai_Trunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

bool ai_AtWorkshop(const gm_Character* person, const gm_GebaeudeInst* workshop) {
  if (!person || !workshop) return false;
  // A figure tells where he stands; a person without one is at work during the season's
  // working day.
  if (const ch_Character* fig = gm_GetCharFigur(person)) return ch_GetBuildingId(fig) == workshop->id;
  // The doubled modulo keeps the index valid for a negative round as well. With four seasons,
  // round 6 gives 2 and round -1 gives 3.
  const eval_Arbeitstag& day = eval_Arbeitstage[((gm_CurrentDate.round % EVAL_JAHRESZEITEN) + EVAL_JAHRESZEITEN) %
                                                EVAL_JAHRESZEITEN];
  const int32_t now = int32_t(gm_CurrentDate.hour) * 60 + gm_CurrentDate.minute;
  // Compared in minutes since midnight, so 13:30 is 810. The start belongs to the working day and
  // the end does not.
  return now >= day.beginn && now < day.ende;
}

// Entry point of an evaluation. Nothing happens before 6:30, for masters another machine decides
// for, or without the active bit. The kind of building picks the planner first; the building's
// class is the fallback for the remaining kinds.
void ai_EvaluateMeister(gm_Character* p) {
  if (!p || p->slot == GM_SLOT_NONE) return;
  if (gm_CurrentDate.hour < 6 || (gm_CurrentDate.hour == 6 && gm_CurrentDate.minute < 30)) return;
  if (!ai_IsLocalMaster(p) || !(p->arbeit_block1[AI_WORK_FLAGS] & AI_WORK_ACTIVE)) return;
  gm_GebaeudeInst* geb = workshop_of(p);
  if (!geb) return;
  // A master who owns his workshop spends his own money, so the budget is set anew from it at this
  // point. For an employed master the stored budget stays as earlier purchases left it.
  if (geb->besitzer == p->slot) ai_SetBudget(p, eval_GetCharGeld(p));
  const uint8_t k = gm_GebKlasse(geb);
  switch (gm_GetGebaeudeArt(geb->prototype)) {
  case 1:
  case 4:
    if (k == 8 || k == 14) ai_StartProduktion2(p);
    else ai_StartProduktion(p);
    return;
  case 2:
    ai_Pflanzen(p);
    return;
  default:
    break;
  }
  switch (k) {
  case 19: ai_CalcMeisterWache(p); break;
  case 4: ai_CalcMeisterDiebe(p); break;
  case 16: ai_CalcMeisterRaeuber(p); break;
  case 5: ai_CalcBankmeister(p); break;
  case 9: ai_CalcFernhaendler(p); break;
  default: break;
  }
}

// Adds to the pending amounts without clearing them. ai_BuildProduktListen already counts these
// trips for the master's workshop, so a further call on the same lists would count them twice.
void ai_AddPendingTrips(const gm_GebaeudeInst* geb) { collect_pending(geb); }

// The order of the steps matters: products, then their inputs, then gathered goods, then links,
// stocks, pending goods, values and the sort. Values need the product links, and the sort needs
// the values. Indexes into ai_ProduktListe taken before this call are invalid afterwards.
void ai_BuildProduktListen(gm_Character* master, gm_ObjektInst* produktion, gm_ObjektInst* lager) {
  ai_ProduktCount = 0;
  ai_RohstoffCount = 0;
  for (gm_ObjektInst* o = produktion ? gm_Children(produktion) : nullptr; o && ai_ProduktCount < AI_MAX_PRODUKTE;
       o = gm_Next(o)) {
    // Entries with amount 1 stay out of the list. For crops, search_deposits reads that amount as
    // the sign that a new deposit is needed.
    if (o->amount <= 1 || !he_ProduktionZeit(o->prototype)) continue; // only what the workshop can make
    ai_Produkt& e = ai_ProduktListe[ai_ProduktCount++];
    std::memset(&e, 0, sizeof e);
    e.prototype = o->prototype;
    for (int32_t& l : e.input) l = -1;
    e.unit_cost = e.material_cost = e.labour_cost = e.market_price = e.profit_rate = AI_NOT_SET;
    // ai_PlanRohstoffe merges priorities with std::min, so a shared input ends up with the
    // smallest value among the planned products that need it.
    e.priority = 33;
  }
  for (int32_t i = 0; i < ai_ProduktCount; ++i) {
    const gm_ObjektProt* p = gm_ObjProt(ai_ProduktListe[i].prototype);
    if (!p) continue;
    for (int s = 0; s < 4; ++s) {
      int16_t in = p->inputs[s];
      // A 0 ends the prototype's input list, while a negative entry is skipped and later slots are
      // still read.
      if (in == 0) break;
      if (in < 0) continue;
      // An input used by several products gets a single entry, so its stock, price and pending
      // amount are shared between them.
      int32_t r = find_rohstoff(in);
      if (r < 0) {
        if (ai_RohstoffCount >= AI_MAX_ROHSTOFFE) continue;
        r = ai_RohstoffCount++;
        ai_Rohstoff& n = ai_RohstoffListe[r];
        std::memset(&n, 0, sizeof n);
        n.prototype = in;
        n.product = -1;
        n.supplier = -1;
        n.price = AI_NOT_SET;
        n.priority = 33;
      }
      // Stored under the prototype's own slot number, because amount_per_batch finds the needed
      // amount by that same number.
      ai_ProduktListe[i].input[s] = r;
    }
  }
  gm_GebaeudeInst* geb = workshop_of(master);
  if (geb && gathers(geb)) mark_gathered();
  for (int32_t r = 0; r < ai_RohstoffCount; ++r) ai_RohstoffListe[r].product = find_produkt(ai_RohstoffListe[r].prototype);
  std::vector<int16_t> empty;
  for (int32_t i = 0; i < ai_ProduktCount; ++i) {
    ai_Produkt& e = ai_ProduktListe[i];
    e.stock = eval_GetLagerBestand(lager, direct(lager, e.prototype));
    e.free = lager ? eval_GetLagerFrei(lager, e.prototype, kLimitFrei) : 0;
  }
  for (int32_t r = 0; r < ai_RohstoffCount; ++r) {
    ai_Rohstoff& n = ai_RohstoffListe[r];
    gm_ObjektInst* held = direct(lager, n.prototype);
    n.stock = eval_GetLagerBestand(lager, held);
    n.free = lager ? eval_GetLagerFrei(lager, n.prototype, kLimitFrei) : 0;
    // The empty entries are noted here and removed after the loop, so no removal touches the store
    // while stocks are still being read. Without a store nothing is held and the list stays empty,
    // which keeps the later use of lager->id valid.
    if (held && n.stock == 0) empty.push_back(n.prototype);
  }
  for (int16_t g : empty) cm_RequestRemoveLagerObjekt(lager->id, g);
  if (geb) {
    collect_pending(geb);
    collect_gathering(geb);
  }
  for (int32_t i = 0; i < ai_ProduktCount; ++i) ai_CalcProduktWert(i);
  ai_SortProdukte();
  // Links by index: the sort moved the products.
  for (int32_t r = 0; r < ai_RohstoffCount; ++r) {
    ai_Rohstoff& n = ai_RohstoffListe[r];
    n.product = find_produkt(n.prototype);
    if (n.product >= 0) {
      // Marked on both sides, so the product shows that another product uses it and the input
      // shows that it is made here.
      n.flags |= AI_PF_ALSO_INPUT;
      ai_ProduktListe[n.product].flags |= AI_PF_ALSO_INPUT;
    }
  }
}

// Works out cost and profit per unit. Inputs of 2 at price 10 and 1 at price 5 for a batch of 5
// give material 25 / 5 = 5; with labour 3 the unit costs 8. At a market price of 20 and a
// production time of 4 the rate is (20 - 8) / 4 = 3.
void ai_CalcProduktWert(int32_t i) {
  ai_Produkt& e = ai_ProduktListe[i];
  // A unit cost already set means the entry is finished, so a repeated call changes nothing.
  if (e.unit_cost != AI_NOT_SET) return;
  const gm_ObjektProt* p = gm_ObjProt(e.prototype);
  double material = 0.0;
  for (int s = 0; s < 4; ++s) {
    if (e.input[s] < 0) continue;
    ai_Rohstoff& in = ai_RohstoffListe[e.input[s]];
    if (in.price == AI_NOT_SET) {
      float price = eval_GetMarktPreis(in.prototype, sv_CurrentStadt);
      // Inputs the workshop makes itself are valued at nine tenths of the market price, others at
      // the full price. The price is kept in the input entry, so later products that share it
      // reuse it.
      in.price = in.product >= 0 || find_produkt(in.prototype) >= 0 ? float(double(price) * 0.9) : price;
    }
    material += double(amount_per_batch(e.prototype, s)) * double(in.price);
  }
  e.material_cost = float(material / double(batch(e.prototype)));
  e.labour_cost = gm_CalcLohnkosten(e.prototype);
  e.unit_cost = float(double(e.material_cost) + double(e.labour_cost));
  e.market_price = eval_GetMarktPreis(e.prototype, sv_CurrentStadt);
  const double zeit = divisor(p ? double(p->zeit) : 0.0);
  e.profit_rate = float((double(e.market_price) - double(e.unit_cost)) / zeit);
}

// Sorts by profit rate, highest first. The links from products to inputs survive because the input
// list does not move, but ai_Rohstoff::product is stale afterwards and must be set again, as
// ai_BuildProduktListen does. Loops that take the first fitting product depend on this order.
void ai_SortProdukte() {
  for (int32_t i = 0; i < ai_ProduktCount; ++i)
    for (int32_t j = i + 1; j < ai_ProduktCount; ++j)
      if (ai_ProduktListe[j].profit_rate > ai_ProduktListe[i].profit_rate) {
        ai_Produkt t = ai_ProduktListe[i];
        ai_ProduktListe[i] = ai_ProduktListe[j];
        ai_ProduktListe[j] = t;
      }
}

// Checks the inputs one by one and returns 1 when none stands in the way. With strict set, a full
// batch of each input must lie in the store; otherwise it is enough that a missing input can be
// had by a pending delivery, gathering, own production or purchase. Room for the finished product
// is left to the callers.
int ai_CanProduce(gm_Character* master, int32_t i, int strict) {
  const gm_GebaeudeInst* geb = workshop_of(master);
  const ai_Produkt prod = ai_ProduktListe[i];
  for (int s = 0; s < 4; ++s) {
    if (prod.input[s] < 0) continue;
    const ai_Rohstoff in = ai_RohstoffListe[prod.input[s]];
    const int32_t per = amount_per_batch(prod.prototype, s);
    if (in.stock >= per) continue;
    // Without free room for the input, more of it could not be taken in, so the looser check gives
    // up here too.
    if (strict || in.free == 0) return 0;
    // A pending amount counts however small it is; it need not cover the batch.
    if (in.pending > 0 || gathered(in.prototype)) continue;
    // A product listed as its own input is not followed into itself but is looked for at suppliers
    // below.
    if (in.product >= 0 && in.product != i) {
      if (g_depth >= AI_MAX_PRODUKTE) return 0; // goods made of each other in a ring
      ++g_depth;
      const int ok = ai_CanProduce(master, in.product, strict);
      --g_depth;
      if (!ok) return 0;
      continue;
    }
    // This refills a global supplier list, so it has to be called for the input at hand directly
    // before the loop. The recursion above has ended by then and cannot overwrite the list while
    // it is read.
    gm_ListWarenAnbieter(in.prototype);
    bool ok = false;
    for (int32_t k = 0; k < gm_WarenAnbieterCount && !ok; ++k) {
      const gm_WarenAnbieter& sup = gm_WarenAnbieterListe[k];
      if (!qualifies(geb, sup, per)) continue;
      // A building of the same owner passes with a batch in stock, without a look at the budget.
      // From anyone else, the budget and the room must allow at least one batch.
      ok = sup.geb->besitzer == owner_slot(geb) || purchasable(master, prod, in, sup, per) >= per;
    }
    if (!ok) return 0;
  }
  return 1;
}

// Works out how a chosen product gets its inputs and writes the result into the lists: gather
// flags, further products to make, or a supplier and an amount. It aims at about four batches of
// each input and requests nothing itself.
void ai_PlanRohstoffe(gm_Character* master, int32_t i) {
  const gm_GebaeudeInst* geb = workshop_of(master);
  for (int s = 0; s < 4; ++s) {
    ai_Produkt& prod = ai_ProduktListe[i];
    if (prod.input[s] < 0) continue;
    ai_Rohstoff& in = ai_RohstoffListe[prod.input[s]];
    const int32_t per = amount_per_batch(prod.prototype, s);
    in.priority = std::min(in.priority, prod.priority);
    in.flags |= AI_PF_CHOSEN_INPUT;
    // Gathered goods first: the gathering workshops list them as products too.
    if (gathered(in.prototype)) {
      int32_t g = find_produkt(in.prototype);
      // Gathering is planned while four times the stock and pending amount is below the free room,
      // and the input covers less than four batches. A stock of 5 with 30 free passes the first
      // test, as 20 < 30; a stock of 8 does not, as 32 is more.
      if (g >= 0 && 4.0 * (double(ai_ProduktListe[g].stock) + ai_ProduktListe[g].pending) < ai_ProduktListe[g].free &&
          double(in.stock) + in.pending < 4.0 * per)
        in.flags |= AI_PF_GATHER;
      continue;
    }
    if (in.product >= 0 && in.product != i) {
      ai_Produkt& made = ai_ProduktListe[in.product];
      made.priority = std::min(made.priority, prod.priority);
      made.flags |= AI_PF_CHOSEN_INPUT;
      // The produce flag is set before the recursion, so goods made of each other are not planned
      // again when the ring closes. Where the flag cannot be set for lack of room, g_depth ends
      // the recursion.
      if (4.0 * (double(made.stock) + made.pending) < double(made.free) && !(made.flags & AI_PF_PRODUCE)) {
        // The inputs are planned below even if this test fails, so they can be brought in before
        // the store has room for the product.
        if (made.free > batch(made.prototype)) made.flags |= AI_PF_PRODUCE;
        if (g_depth < AI_MAX_PRODUKTE) {
          ++g_depth;
          ai_PlanRohstoffe(master, in.product);
          --g_depth;
        }
      }
      continue;
    }
    if (double(in.stock) + in.pending >= 4.0 * per) continue;
    gm_ListWarenAnbieter(in.prototype);
    // The loop runs through to the end, so of several fitting suppliers the last one in the list
    // stays entered.
    for (int32_t k = 0; k < gm_WarenAnbieterCount; ++k) {
      const gm_WarenAnbieter& sup = gm_WarenAnbieterListe[k];
      if (!qualifies(geb, sup, per)) continue;
      if (sup.geb->besitzer == owner_slot(geb)) {
        in.supplier = sup.geb->id;
        // From the owner's own building as much as fits may be fetched, with no limit set by price
        // or budget.
        in.to_buy = in.free;
      } else {
        int32_t n = purchasable(master, prod, in, sup, per);
        if (n >= per) {
          in.supplier = sup.geb->id;
          in.to_buy = n;
        }
      }
    }
  }
}

// Fills up on inputs that are cheap right now, whether or not a chosen product needs them. Only
// inputs with less than a quarter of the store's capacity in stock and nothing pending are
// considered.
void ai_BuyCheapRohstoffe(gm_Character*, gm_ObjektInst* lager) {
  if (!lager) return;
  gm_GebaeudeInst* markt = gm_GetMarktGebaeude();
  const int32_t cap = eval_GetLagerKapazitaet(lager);
  for (int32_t r = 0; r < ai_RohstoffCount; ++r) {
    ai_Rohstoff& in = ai_RohstoffListe[r];
    if ((in.flags & (AI_PF_HERBS | AI_PF_ANIMALS)) || in.pending != 0) continue;
    if (double(in.stock) >= double(cap) / 4.0) continue;
    const double base = divisor(double(eval_ObjektPreis2Credits(in.prototype, 100)));
    const double ratio = double(eval_GetMarktPreis(in.prototype, sv_CurrentStadt)) / base;
    // Written as a negated comparison so that a ratio that is not a number is skipped too.
    if (!(ratio < 0.8)) continue;
    // From here on an earlier plan for this input is replaced. The cheaper the good, the larger
    // the share of the free room: at half the base price with 40 free, 20 are to be bought. The
    // supplier stays 0 unless the market can spare the good.
    in.supplier = 0;
    in.to_buy = std::min(ai_Trunc(double(in.free) * (1.0 - ratio)), in.free);
    gm_ObjektInst* stand = gm_FindMarktstandLager(in.prototype);
    gm_ObjektInst* ware = direct(stand, in.prototype);
    if (markt && ware) {
      // Part of the stall's stock is left untouched, scaled by a value stored with the good. With
      // a capacity of 200 and a stored value of 1 the reserve is 50, so the stall needs at least
      // 55 in stock. The 64-bit product cannot overflow.
      const int64_t keep = int64_t(eval_GetLagerKapazitaet(stand)) * gm_GetInt32(ware->class_data, 0) / 4;
      if (int64_t(eval_GetLagerBestand(stand, ware)) - keep >= 5) in.supplier = markt->id;
    }
  }
}

// Depends on the produce flags, so it has to run after the product choice; otherwise the store
// entry of a product about to be made would be dropped as well.
void ai_ClearEmptyLager(gm_ObjektInst* lager) {
  if (!lager) return;
  for (int32_t i = 0; i < ai_ProduktCount; ++i) {
    const ai_Produkt& e = ai_ProduktListe[i];
    if (e.stock == 0 && !(e.flags & AI_PF_PRODUCE) && direct(lager, e.prototype))
      cm_RequestRemoveLagerObjekt(lager->id, e.prototype);
  }
}

void ai_WithdrawWorkers(gm_Character* master, uint8_t type) {
  gm_GebaeudeInst* geb = workshop_of(master);
  if (!geb) return;
  // Deposit searches are justified by the gather flag and the other types by the produce flag, so
  // both flags must be final before this is called.
  const uint16_t flag = type == HE_VORKOMMEN_SUCHEN ? AI_PF_GATHER : AI_PF_PRODUCE;
  HE* stale[HE_MAX];
  int n = 0;
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, geb->id); a && n < HE_MAX; a = he_fn_Handlung()) {
    int32_t i = find_produkt(he_GetData16(a, 0));
    // An action whose product is not in the list is left alone. The outdated actions are collected
    // before any worker is moved, so the changes cannot disturb the running search.
    if (i >= 0 && !(ai_ProduktListe[i].flags & flag)) stale[n++] = a;
  }
  for (int k = 0; k < n; ++k)
    for (gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && he_FromRef(c.handlung) == stale[k])
        he_RequestChangePlayerHE(geb, nullptr, c.slot, nullptr);
}

// Gives the head count at which the current job should stop taking workers, counted over the jobs
// so far. With 8 idle workers and 3 jobs the first target is 0 + 2 + 2 = 4, the remainder going to
// the first job; if that is filled, the next targets are 6 and 8.
int32_t ai_JobTarget(const ai_Arbeitsauftrag& job) {
  if (job.jobs <= 0) return job.assigned;
  int32_t target = job.assigned + job.idle / job.jobs;
  if (job.done == 0 && job.jobs > 1) target += job.idle % job.jobs;
  return target;
}

namespace {

// The request runs in the name of the workshop's owner, not the master. Participants are preset to
// -1 for an empty place, since a cleared 0 could be read as an id.
HE_request work_request(uint8_t type, const gm_Character* owner, const gm_GebaeudeInst* geb) {
  HE_request r;
  std::memset(&r, 0, sizeof r);
  r.type = type;
  r.person_id = owner->id;
  r.owner = geb->id;
  r.flags = HE_FLAG_RESTRICTED;
  r.start_date = gm_CurrentDate;
  for (int32_t& p : r.participant) p = -1;
  return r;
}

// Requires that no action is attached, so workers freed by collect_idle count here only once their
// release has taken effect.
bool idle_worker(const gm_Character& c, const gm_GebaeudeInst* geb) {
  return is_worker_of(c, geb) && c.handlung == 0 && c.beruf == 0;
}

// Herbs (20) and animals (21): one new trip with the idle workers listed.
void request_gathering(ai_Arbeitsauftrag* job, gm_GebaeudeInst* geb, const gm_Character* owner, int16_t good,
                       int32_t target) {
  HE_request r = work_request(job->type, owner, geb);
  int n = 0;
  for (gm_Character& c : gm_Characters) {
    // The trip ends up with as many workers as the target still allows, at most HE_PARTICIPANTS.
    if (n >= HE_PARTICIPANTS || job->assigned + n >= target) break;
    if (idle_worker(c, geb) && ai_AtWorkshop(&c, geb)) r.participant[n++] = c.id;
  }
  if (n == 0 || good <= 0) return;
  r.data[0] = uint8_t(n);
  std::memcpy(r.data + AI_GATHER_PRODUCT, &good, sizeof good);
  gm_ObjektInst* room = gm_GetWerkstatt(geb);
  if (job->type == HE_KRAEUTER_SAMMELN) {
    gm_SetInt32(r.data, AI_GATHER_ROOM, room ? room->id : -1);
  } else {
    gm_ObjektInst* trap = gm_FindInTree(gm_FirstObjekt(geb), kFalle);
    // Uses the building's trap if there is one, else the workshop room, else -1.
    gm_SetInt32(r.data, AI_GATHER_TRAP, trap ? trap->id : room ? room->id : -1);
  }
  cm_RequestAllocHE(&r);
  job->assigned += n;
}

// Harvests of a garden's ripe plants: one fewer for every running harvest of this crop, then
// the idle workers present in slot order, each sent to the first ripe plant no action holds.
void request_harvests(ai_Arbeitsauftrag* job, gm_GebaeudeInst* geb, const gm_Character* owner, int16_t good,
                      int32_t target) {
  init_Pflanze* map = init_PflanzenMap(gm_GetPlantMap(geb));
  if (!map) return;
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_ERNTEN), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung()) {
    if (a->phase < 0) continue;
    // A plant that no longer exists is not counted, so its harvest does not lower the target.
    const init_Pflanze* plant = init_FindPflanzeById(map, he_GetData32(a, AI_HARVEST_PLANT));
    if (plant && plant->kind == good) --target;
  }
  for (gm_Character& c : gm_Characters) {
    if (job->assigned >= target) break;
    if (!idle_worker(c, geb) || !ai_AtWorkshop(&c, geb)) continue;
    const init_Pflanze* ripe = nullptr;
    // A free entry's stage (0xff) is no ripeness.
    for (int e = 0; e < INIT_PFLANZEN && !ripe; ++e)
      if (map[e].stage != INIT_PFLANZE_FREI && map[e].stage > 1 && map[e].link == -1) ripe = &map[e];
    // Without a ripe, unclaimed plant there is nothing for the remaining workers either, so the
    // whole search ends.
    if (!ripe) return;
    HE_request r = work_request(HE_ERNTEN, owner, geb);
    r.param[0] = 1;
    gm_SetInt32(r.data, AI_HARVEST_GARDEN, geb->id);
    gm_SetInt32(r.data, AI_HARVEST_WORKER, c.id);
    gm_SetInt32(r.data, AI_HARVEST_PLANT, ripe->id);
    cm_RequestAllocHE(&r);
    ++job->assigned;
  }
}

} // namespace

// Hands one job its workers. It either starts a trip or harvests, adds idle workers to an action
// already running for the product, or requests a new action.
void ai_AssignWork(ai_Arbeitsauftrag* job) {
  gm_Character* master = job->master;
  gm_GebaeudeInst* geb = workshop_of(master);
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!geb || !owner || job->product < 0 || job->product >= ai_ProduktCount) return;
  // Must be read before done goes up, because ai_JobTarget gives out the remainder only while done
  // is 0. A job that finds no worker still counts as done.
  const int32_t target = ai_JobTarget(*job);
  const int16_t good = ai_ProduktListe[job->product].prototype;
  ++job->done;
  if (job->type == HE_KRAEUTER_SAMMELN || job->type == HE_GETIER_FANGEN) {
    request_gathering(job, geb, owner, good, target);
    return;
  }
  if (job->type == HE_ERNTEN) {
    request_harvests(job, geb, owner, good, target);
    return;
  }
  if (job->type != HE_PRODUKTION && job->type != HE_ABBAU && job->type != HE_VORKOMMEN_SUCHEN) return;
  if (HE* a = production_of(geb, job->type, good)) {
    gm_ObjektInst* tool = job->type == HE_PRODUKTION ? nullptr : gm_FindInTree(gm_FirstObjekt(geb), kWerkzeug);
    for (gm_Character& c : gm_Characters) {
      if (job->assigned >= target) break;
      if (!idle_worker(c, geb)) continue;
      he_RequestChangePlayerHE(geb, tool, c.slot, a);
      // Counted only if the worker is attached to the action now; a refused or delayed change
      // leaves the place open for the next worker.
      if (he_FromRef(c.handlung) == a) ++job->assigned;
    }
    return;
  }
  // The new action is requested without workers. A later evaluation finds it through production_of
  // and sends them to it.
  HE_request r = work_request(job->type, owner, geb);
  std::memcpy(r.data, &good, sizeof good); // every layout has its product first
  const int32_t feld = job->feld ? job->feld->id : -1;
  const int32_t lager = job->lager ? job->lager->id : -1;
  switch (job->type) {
  case HE_PRODUKTION:
    gm_SetInt32(r.data, 4, -1);
    gm_SetInt32(r.data, he_prod::WORKSHOP, geb->id);
    gm_SetInt32(r.data, he_prod::STORE, lager);
    break;
  case HE_VORKOMMEN_SUCHEN:
    gm_SetInt32(r.data, he_such::SITE8, geb->id);
    gm_SetInt32(r.data, he_such::RECEIVER8, feld);
    break;
  default: // mining
    gm_SetInt32(r.data, he_abbau::SITE, geb->id);
    gm_SetInt32(r.data, he_abbau::DEPOSIT, feld);
    gm_SetInt32(r.data, he_abbau::RECEIVER, lager);
    break;
  }
  cm_RequestAllocHE(&r);
}

namespace {

// Idle workers of the workshop, detached from what they did; workers on an action of a kept
// type stay at it. Step 6 of the planners.
int32_t collect_idle(gm_GebaeudeInst* geb, std::initializer_list<uint8_t> kept) {
  int32_t idle = 0;
  for (gm_Character& c : gm_Characters) {
    if (!is_worker_of(c, geb) || c.beruf != 0 || !ai_AtWorkshop(&c, geb)) continue;
    HE* a = he_FromRef(c.handlung);
    if (a && std::find(kept.begin(), kept.end(), a->type) != kept.end() && a->owner == geb->id) continue;
    if (a && (a->type == HE_PRODUKTION || a->type == HE_ABBAU) && a->owner == geb->id) {
      int32_t i = find_produkt(he_GetData16(a, 0));
      if (i >= 0 && (ai_ProduktListe[i].flags & AI_PF_PRODUCE)) continue; // at work on a planned product
    }
    if (a) he_RequestChangePlayerHE(geb, nullptr, c.slot, nullptr);
    ++idle;
  }
  return idle;
}

// A product with both flags counts as two jobs. Gardens pass false because their crops carry the
// gather flag without a search being started for it.
int32_t count_jobs(bool with_gathering) {
  int32_t jobs = 0;
  for (int32_t i = 0; i < ai_ProduktCount; ++i) {
    if (ai_ProduktListe[i].flags & AI_PF_PRODUCE) ++jobs;
    if (with_gathering && (ai_ProduktListe[i].flags & AI_PF_GATHER)) ++jobs;
  }
  return jobs;
}

// Looks at stock alone; goods still on their way do not help a batch that is to start now.
bool short_of_inputs(int32_t i) {
  const ai_Produkt& e = ai_ProduktListe[i];
  for (int s = 0; s < 4; ++s)
    if (e.input[s] >= 0 && ai_RohstoffListe[e.input[s]].stock < amount_per_batch(e.prototype, s)) return true;
  return false;
}

// Steps 3 and 4: keep the current product or choose one (gatherers never choose a gathered good).
void choose_product(gm_Character* master, bool gatherers) {
  uint8_t& flags2 = master->arbeit_block1[AI_WORK_FLAGS2];
  const uint16_t hour = gm_CurrentDate.hour;
  // The current product is dropped once in hour 8 and once in hour 13. The bit keeps later ticks
  // of the same hour from doing it again, and the first tick outside these hours clears it, so 13
  // works again after 8.
  if ((hour == 8 || hour == 13) && !(flags2 & AI_WORK2_REPLANNED)) {
    ai_SetProdukt(master, 0);
    flags2 |= AI_WORK2_REPLANNED;
  } else {
    if (hour != 8 && hour != 13) flags2 &= uint8_t(~AI_WORK2_REPLANNED);
    int32_t i = ai_GetProdukt(master) ? find_produkt(ai_GetProdukt(master)) : -1;
    // The old product is kept only if a batch fits and its inputs are already in the store;
    // otherwise a new choice follows below.
    if (i >= 0 && ai_ProduktListe[i].free >= batch(ai_ProduktListe[i].prototype) && ai_CanProduce(master, i, 1)) {
      ai_ProduktListe[i].flags |= AI_PF_PRODUCE;
      ai_PlanRohstoffe(master, i);
      return;
    }
  }
  int32_t order[AI_MAX_PRODUKTE];
  for (int32_t i = 0; i < ai_ProduktCount; ++i) order[i] = i;
  // Shuffles the order, so the choice among startable products is random and not led by profit. It
  // relies on ai_Rnd(n) giving 0 to n - 1.
  for (int32_t i = ai_ProduktCount - 1; i > 0; --i) {
    int32_t j = ai_Rnd(uint32_t(i + 1));
    std::swap(order[i], order[j]);
  }
  int32_t chosen = -1;
  // The first round accepts only products whose inputs are in the store. The second, looser one
  // runs when the first found none.
  for (int strict = 1; strict >= 0 && chosen < 0; --strict)
    for (int32_t k = 0; k < ai_ProduktCount && chosen < 0; ++k) {
      if (gatherers && (ai_ProduktListe[order[k]].flags & (AI_PF_HERBS | AI_PF_ANIMALS))) continue;
      if (startable(master, order[k], strict)) chosen = order[k];
    }
  if (chosen >= 0) {
    ai_ProduktListe[chosen].flags |= AI_PF_PRODUCE;
    ai_PlanRohstoffe(master, chosen);
    // Stored as a prototype and not as an index, because the lists are rebuilt and sorted at the
    // next evaluation.
    ai_SetProdukt(master, ai_ProduktListe[chosen].prototype);
  } else {
    ai_SetProdukt(master, 0);
  }
}

// Production workshops; with gatherers the herb and animal trips of classes 8 and 14.
void plan_production(gm_Character* master, bool gatherers) {
  gm_GebaeudeInst* geb = workshop_of(master);
  if (!geb) return;
  gm_ObjektInst* produktion = gm_FindInTree(gm_FirstObjekt(geb), GM_PRODUCTION_STORE);
  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(geb), GM_GOODS_STORE);
  ai_BuildProduktListen(master, produktion, lager);
  ai_HireWorkers(master);
  ai_BuildSlots(lager, master, 75);
  ai_ExtendLager(lager, master, 25);
  ai_Renovieren(master);
  choose_product(master, gatherers);
  ai_ClearEmptyLager(lager);
  ai_BuyCheapRohstoffe(master, lager);
  ai_WithdrawWorkers(master, HE_PRODUKTION);
  if (gatherers) {
    for (int32_t i = 0; i < ai_ProduktCount; ++i) {
      ai_Produkt& e = ai_ProduktListe[i];
      // A product without its inputs gives up its production job for now, which leaves the workers
      // to the gathering trips. Its inputs were already planned by ai_PlanRohstoffe, so those
      // plans remain.
      if ((e.flags & AI_PF_PRODUCE) && (short_of_inputs(i) || (e.flags & (AI_PF_HERBS | AI_PF_ANIMALS))))
        e.flags &= uint16_t(~AI_PF_PRODUCE);
    }
    for (int32_t r = 0; r < ai_RohstoffCount; ++r) {
      const ai_Rohstoff& in = ai_RohstoffListe[r];
      // The job loop below walks the products, so the gather flag is carried over from the input
      // to its product entry.
      if ((in.flags & (AI_PF_HERBS | AI_PF_ANIMALS)) && (in.flags & AI_PF_GATHER) && in.product >= 0)
        ai_ProduktListe[in.product].flags |= AI_PF_GATHER;
    }
  }
  const int32_t idle = gatherers ? collect_idle(geb, {HE_KRAEUTER_SAMMELN, HE_GETIER_FANGEN}) : collect_idle(geb, {});
  // Capped at the number of idle workers, so that the share idle / jobs is at least one per job.
  const int32_t jobs = std::min(count_jobs(true), idle);
  if (idle && jobs) {
    ai_Arbeitsauftrag job{HE_PRODUKTION, master, -1, lager, nullptr, jobs, idle, 0, 0};
    // The list is sorted by profit, so when there are fewer workers than jobs the less profitable
    // ones go without.
    for (int32_t i = 0; i < ai_ProduktCount && job.done < jobs; ++i) {
      const uint16_t f = ai_ProduktListe[i].flags;
      job.product = i;
      if (gatherers && (f & AI_PF_GATHER) && (f & (AI_PF_HERBS | AI_PF_ANIMALS))) {
        job.type = (f & AI_PF_HERBS) ? HE_KRAEUTER_SAMMELN : HE_GETIER_FANGEN;
        ai_AssignWork(&job);
      }
      // Checked again because a gathering trip for the same entry may just have used up the last
      // job.
      if ((f & AI_PF_PRODUCE) && job.done < jobs) {
        job.type = HE_PRODUKTION;
        ai_AssignWork(&job);
      }
    }
  }
  ai_MeisterCollectTrans(master);
  ai_MeisterTrade(master, lager);
}

} // namespace

void ai_StartProduktion(gm_Character* master) { plan_production(master, false); }

void ai_StartProduktion2(gm_Character* master) { plan_production(master, true); }

namespace {

bool is_crop(int16_t prototype) { return gm_ObjKlasse(prototype) == kCropKlasse; }

int32_t on_field(gm_ObjektInst* feld, int16_t prototype) {
  return feld ? eval_GetLagerBestand(feld, direct(feld, prototype)) : 0;
}

// Step 3: a new deposit search once a round, for the first crop the workshop has run out of.
void search_deposits(gm_Character* master, gm_GebaeudeInst* geb, const gm_Character* owner,
                     gm_ObjektInst* produktion, gm_ObjektInst* feld) {
  if (ai_RoundMarked(master, GM_FLAG_DEPOSIT_SEARCH) || gm_GebKlasse(geb) == kGartenKlasse || !produktion) return;
  // Walks the workshop's own list and not ai_ProduktListe, since goods with amount 1 are left out
  // there.
  for (gm_ObjektInst* o = gm_Children(produktion); o; o = gm_Next(o)) {
    if (!is_crop(o->prototype) || o->amount != 1) continue;
    HE_request r = work_request(HE_NEUE_VORKOMMEN_SUCHEN, owner, geb);
    gm_SetInt32(r.data, he_such::SITE9, geb->id);
    gm_SetInt32(r.data, he_such::DEPOSIT9, produktion->id);
    gm_SetInt32(r.data, he_such::RECEIVER9, feld ? feld->id : -1);
    cm_RequestAllocHE(&r);
    // Marked together with the request, so the next tick of this round does not ask for another
    // search.
    ai_MarkRound(master, GM_FLAG_DEPOSIT_SEARCH);
    return;
  }
}

} // namespace

void ai_Pflanzen(gm_Character* master) {
  gm_GebaeudeInst* geb = workshop_of(master);
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!geb || !owner) return;
  gm_ObjektInst* produktion = gm_FindInTree(gm_FirstObjekt(geb), GM_PRODUCTION_STORE);
  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(geb), GM_GOODS_STORE);
  gm_ObjektInst* feld = gm_FindInTree(gm_FirstObjekt(geb), kFeld);
  ai_BuildProduktListen(master, produktion, lager);
  // Goods that serve as inputs of another product here are marked, so the passes below do not
  // choose them as end products. They are made when ai_PlanRohstoffe asks for them.
  for (int32_t r = 0; r < ai_RohstoffCount; ++r)
    if (ai_RohstoffListe[r].product >= 0) {
      ai_RohstoffListe[r].flags |= AI_PF_NEEDED;
      ai_ProduktListe[ai_RohstoffListe[r].product].flags |= AI_PF_NEEDED;
    }
  ai_HireWorkers(master);
  ai_BuildSlots(lager, master, 10);
  ai_ExtendLager(lager, master, 25);
  ai_Renovieren(master);
  search_deposits(master, geb, owner, produktion, feld);
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_NEUE_VORKOMMEN_SUCHEN), HE_KEY_OWNER, geb->id); a;
       a = he_fn_Handlung()) {
    if (a->phase < 0) continue;
    // The master himself joins the running search for a new deposit; the check avoids sending him
    // again while he is already on it.
    if (he_FromRef(master->handlung) != a) he_RequestChangePlayerHE(geb, nullptr, master->slot, a);
    break;
  }

  const bool garden = gm_GebKlasse(geb) == kGartenKlasse;
  bool producing = false;
  // Takes the most profitable product that can start now: a crop needs a full batch on the field,
  // anything else needs its inputs in the store.
  for (int32_t i = 0; i < ai_ProduktCount && !producing; ++i) { // pass 1
    ai_Produkt& e = ai_ProduktListe[i];
    if ((e.flags & AI_PF_NEEDED) || !room_for_batch(e)) continue;
    const bool ok = is_crop(e.prototype) ? on_field(feld, e.prototype) >= batch(e.prototype) : ai_CanProduce(master, i, 1) != 0;
    if (!ok) continue;
    e.flags |= AI_PF_PRODUCE;
    ai_PlanRohstoffe(master, i);
    producing = true;
  }
  // Runs only when nothing can start at once. The first product with room decides, and the loop
  // ends even if that product cannot be planned. A crop gets a search, another product has its
  // inputs planned but is not flagged itself.
  for (int32_t i = 0; i < ai_ProduktCount && !producing; ++i) { // pass 2
    ai_Produkt& e = ai_ProduktListe[i];
    if ((e.flags & AI_PF_NEEDED) || !room_for_batch(e)) continue;
    if (is_crop(e.prototype)) e.flags |= AI_PF_GATHER;
    else if (ai_CanProduce(master, i, 0)) ai_PlanRohstoffe(master, i);
    break;
  }
  // ai_PlanRohstoffe may have flagged inputs that cannot be made yet. Outside gardens, a crop with
  // less than a batch on the field turns from production to search; a product short of inputs is
  // dropped until they arrive.
  for (int32_t i = 0; i < ai_ProduktCount; ++i) { // correction
    ai_Produkt& e = ai_ProduktListe[i];
    if (!(e.flags & AI_PF_PRODUCE)) continue;
    if (is_crop(e.prototype)) {
      if (garden) {
        e.flags |= AI_PF_GATHER;
      } else if (on_field(feld, e.prototype) < batch(e.prototype)) {
        e.flags = uint16_t((e.flags & ~AI_PF_PRODUCE) | AI_PF_GATHER);
      }
    } else if (short_of_inputs(i)) {
      e.flags &= uint16_t(~AI_PF_PRODUCE);
    }
  }

  for (uint8_t type : {HE_PRODUKTION, HE_VORKOMMEN_SUCHEN, HE_ABBAU}) ai_WithdrawWorkers(master, type);
  const int32_t idle = collect_idle(geb, {HE_ERNTEN});
  const int32_t jobs = std::min(count_jobs(!garden), idle);
  uint8_t& work = master->arbeit_block1[AI_WORK_FLAGS];
  // Planting happens once in an odd hour and the bit is cleared in even ones: a garden planted at
  // 9 is free again at 10 and can be planted at 11, provided there are idle workers and jobs.
  if (garden && gm_CurrentDate.hour % 2 == 0) work &= uint8_t(~AI_WORK_HOUR_DONE);
  if (idle && jobs) {
    if (garden && gm_CurrentDate.hour % 2 == 1 && !(work & AI_WORK_HOUR_DONE)) {
      work |= AI_WORK_HOUR_DONE;
      const int32_t scene = init_GetGebaeudeUniverse(geb);
      // A scene outside the table gives a null floor, and ai_PlantGarden then plants nothing.
      ai_PlantGarden(geb, scene >= 0 && scene < D3_MAX_UNIVERSES ? d3_Universes[scene].floor : nullptr);
    }
    // One order serves both loops, so the searches come first and also get the remainder, and
    // production continues with the workers left over.
    ai_Arbeitsauftrag job{HE_VORKOMMEN_SUCHEN, master, -1, lager, feld, jobs, idle, 0, 0};
    for (int32_t i = 0; i < ai_ProduktCount && !garden; ++i) {
      if (!(ai_ProduktListe[i].flags & AI_PF_GATHER)) continue;
      job.type = HE_VORKOMMEN_SUCHEN;
      job.product = i;
      ai_AssignWork(&job);
    }
    for (int32_t i = 0; i < ai_ProduktCount; ++i) {
      if (!(ai_ProduktListe[i].flags & AI_PF_PRODUCE)) continue;
      const bool crop = is_crop(ai_ProduktListe[i].prototype);
      job.type = !crop ? uint8_t(HE_PRODUKTION) : garden ? uint8_t(HE_ERNTEN) : uint8_t(HE_ABBAU);
      job.product = i;
      ai_AssignWork(&job);
    }
  }
  ai_ClearEmptyLager(lager);
  ai_MeisterCollectTrans(master);
  ai_MeisterTrade(master, lager);
}

// Requests up to four plants of one randomly picked crop on free places of the plantable layer and
// returns how many it asked for.
int32_t ai_PlantGarden(gm_GebaeudeInst* garden, const d3_fl_Floor* floor) {
  if (!garden || !floor || !floor->texinfo || floor->size <= 0) return 0;
  const int32_t layer = init_PlantableLayer(floor);
  if (layer < 0 || ai_ProduktCount <= 0) return 0;
  int32_t pick = -1;
  // Bounded, so a list without crops still ends: three products allow 12 draws. The last pick is
  // therefore checked once more after the loop.
  for (int32_t d = 0; d < 4 * ai_ProduktCount; ++d) {
    pick = ai_Rnd(uint32_t(ai_ProduktCount));
    if (is_crop(ai_ProduktListe[pick].prototype)) break;
  }
  if (pick < 0 || !is_crop(ai_ProduktListe[pick].prototype)) return 0;
  const init_PflanzenTyp* typ = init_GetPflanzenTyp(ai_ProduktListe[pick].prototype);
  init_Pflanze* map = init_PflanzenMap(gm_GetPlantMap(garden));
  if (!typ || !map) return 0;
  // Plant places are bytes: a larger floor is scanned as far as they reach.
  const int32_t side = std::min(floor->size, 256);
  int32_t planted = 0;
  for (int32_t row = 0; row < side && planted < 4; ++row)
    for (int32_t col = 0; col < side && planted < 4; ++col) {
      // The row step is the floor's real size and not the limited side; otherwise a floor larger
      // than 256 would be read at the wrong places.
      if (floor->texinfo[size_t(row) * size_t(floor->size) + size_t(col)] != layer) continue;
      if (!init_CanPlacePflanze(map, col, row, typ->size)) continue;
      cm_RequestSetPflanze(garden->id, uint8_t(col), uint8_t(row), typ->id, 0, -1);
      ++planted;
    }
  return planted;
}

namespace {

// The prototype's two worker-count bytes: the most workers the workshop takes.
int32_t max_workers(const gm_GebaeudeProt* prot) { return int32_t(prot->arbeiter[2]) + prot->arbeiter[3]; }

// Places of the workshop's running hiring orders still to fill, and whether one runs.
int32_t hiring_places(const gm_GebaeudeInst* geb, bool* running) {
  int32_t n = 0;
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_ARBEITER_EINSTELLEN), HE_KEY_OWNER, geb->id); a;
       a = he_fn_Handlung()) {
    if (a->phase < 0) continue;
    *running = true;
    for (int32_t i = 0; i < he_hire::COUNTER_N; ++i)
      if (he_GetData32(a, he_hire::COUNTERS + 4 * i) > 0) ++n;
  }
  return n;
}

} // namespace

// Tries to hire one worker in hours 7, 12 and 18. The bit is set before the other tests, so a
// refused attempt also uses up the hour; any other hour clears it.
void ai_HireWorkers(gm_Character* master) {
  gm_GebaeudeInst* geb = master ? workshop_of(master) : nullptr;
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!prot || !owner) return;
  uint8_t& work = master->arbeit_block1[AI_WORK_FLAGS];
  const uint16_t hour = gm_CurrentDate.hour;
  if (hour != 7 && hour != 12 && hour != 18) {
    work &= uint8_t(~AI_WORK_HIRED_HOUR);
    return;
  }
  if (work & AI_WORK_HIRED_HOUR) return;
  work |= AI_WORK_HIRED_HOUR;
  // For owners of these two kinds the master needs explicit permission to hire.
  if ((owner->kind == 6 || owner->kind == 7) && !(work & AI_WORK_MAY_HIRE)) return;
  int32_t i = 0;
  for (gm_Character& c : gm_Characters) {
    if (!is_worker_of(c, geb)) continue;
    if (c.job == prot->arbeiter[0] && c.ausbildung > 3) gm_UpdateCharStand(&c);
    ++i;
  }
  bool running = false;
  // Places still open in running orders count like workers, so that repeated orders do not pass
  // the building's maximum.
  i += hiring_places(geb, &running);
  if (i >= max_workers(prot)) return;
  const int32_t cost = ai_Trunc(eval_CalcSlotWert(owner, geb->prototype, -1, 1));
  // With no worker and no open place these tests are skipped, so the first hiring does not depend
  // on the budget, the investment mark or chance.
  if (i > 0) {
    if (ai_RoundMarked(master, GM_FLAG_INVESTED) || cost > ai_GetBudget(master)) return;
    // A larger staff makes a refusal less likely: one worker refuses below 34 of 72, ten below 16,
    // and from eighteen on chance no longer refuses.
    if (ai_Rnd(72) < 36 - 2 * i || running) return;
  }
  HE_request r = work_request(HE_ARBEITER_EINSTELLEN, owner, geb);
  r.data[he_hire::GROUP] = prot->arbeiter[0];
  r.data[1] = 1;
  gm_SetInt32(r.data, he_hire::COUNTERS, 1);
  gm_SetInt32(r.data, he_hire::ROOM, -1);
  cm_RequestAllocHE(&r);
  // Charged when the order is requested. The 64-bit sum matters because a first hiring may cost
  // more than the budget holds and push it below zero.
  ai_SetBudget(master, int64_t(ai_GetBudget(master)) - cost);
}
