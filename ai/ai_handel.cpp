// Computer-run masters' carts and trade. Works on the planner lists of the evaluation that
// calls it; every change goes out as a command or a requested action.
#include "ai/ai_handel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/handlers/he_prod.h"
#include "ai/ai.h"
#include "ai/ai_meister.h"
#include "ai/ai_tick.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "town/stadt.h"
#include "town/town_commands.h"

namespace {

// Plans what a master's carts carry and sends the trips out as action requests. The product and
// input lists are shared working state: selling rules or the long-distance calculation set to_sell
// and to_buy, and the cart loops then use these amounts up as they empty, load and place orders.
// Workshops go through trade, which deals with the town market and the inputs' suppliers; the
// long-distance trader goes through ai_CalcFernhaendler, which rebuilds both lists, sorts them and
// lets the better side lead. Flags in the master's work block keep the hourly parts from running
// twice in an hour.
constexpr uint8_t kReparatur = 16;
constexpr int32_t kNone = -1;
constexpr int kFreiLimit = 1000000;
constexpr uint8_t kWorkCartsAllowed = 0x04; // a dynasty head lets the master buy carts
constexpr uint8_t kFernhandelKlasse = 9;     // the long-distance trader's office
constexpr int32_t kReserveInput = 4;         // quarters of a store kept back from sale
constexpr float kNoMargin = -1000000.0f;
constexpr char kFernGruppe[] = "Fernh\xE4ndler"; // code page 1252, as it travels
constexpr int kFarmArt = 2;

// Works with a flag in the master's work block: even hours clear it, and the first call in an odd
// hour sets it and does the work.
bool odd_hour() { return gm_CurrentDate.hour % 2 == 1; }

// Goods that production needs as inputs are left out by the selling rules below.
bool excluded(const ai_Produkt& e) { return (e.flags & (AI_PF_CHOSEN_INPUT | AI_PF_NEEDED)) != 0; }

// Keeps a price below 1 from blowing up the quotient or dividing by 0.
double divisor(double v) { return v >= 1.0 ? v : 1.0; }

// Base price over the current town's market price; a price of 0 gives a huge ratio.
double price_ratio(int16_t good) {
  // A base price of 80 against a market price of 100 gives 0.8; below 1 the market pays more than
  // the base price. The huge ratio for a price of 0 fails that test, so the good is not marked for
  // its margin.
  const double market = double(eval_GetMarktPreis(good, sv_CurrentStadt));
  return double(eval_ObjektPreis2Credits(good, 100)) / (market > 0.0 ? market : 1e-30);
}

bool head_forbids(const gm_Character* owner, const gm_Character* master) {
  // Only owners of kind 6 or 7 can forbid the purchase, by leaving the flag unset; a missing owner
  // forbids nothing.
  return owner && (owner->kind == 6 || owner->kind == 7) && !(master->arbeit_block1[AI_WORK_FLAGS] & kWorkCartsAllowed);
}

void buy_cart(gm_GebaeudeInst* geb, gm_Character* owner, int prototype, int32_t price) {
  // The owner pays by the money transfer, so the request for the cart itself carries a price of 0.
  cm_RequestTransferGeld(kNone, owner->id, sv_CurrentStadt, price);
  cm_RequestSellObjekt(geb->id, kNone, int16_t(prototype), 1, sv_CurrentStadt, 0);
}

bool cart_on_trip(const gm_GebaeudeInst* geb, int32_t cart_id) {
  // Looks among the watch actions booked on this building, which is where request_watch puts them.
  // A negative phase does not count as running. he_fn_Handlung takes no argument and goes on with
  // the search begun here, so no other search should start inside the loop.
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_AI_WATCH_TRANSPORT), HE_KEY_OWNER, geb->id); a;
       a = he_fn_Handlung())
    if (a->phase >= 0 && he_GetData32(a, he_watch::CART) == cart_id) return true;
  return false;
}

// Whoever it runs for now: a transport whose person is gone runs on for the town.
bool cart_in_transport(int32_t cart_id) {
  // The search has the type as its single key, so the owner plays no part.
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_TRANSPORT)); a; a = he_fn_Handlung())
    if (a->phase >= 0 && he_GetData32(a, he_trans::CART) == cart_id) return true;
  return false;
}

// A cart that no trip uses and that stands in another building goes home.
void send_home_if_lost(const gm_GebaeudeInst* geb, const gm_Character* owner, const gm_ObjektInst* cart) {
  // Both checks are needed: a cart under way can stand in a foreign building as part of its trip,
  // and a second transport would pull it out.
  if (cart_on_trip(geb, cart->id) || cart_in_transport(cart->id)) return;
  const gm_GebaeudeInst* at = gm_FindObjektGebaeude(cart);
  // A cart that is in no building at the moment is left alone.
  if (!at || at == geb) return;
  HE_request r;
  std::memset(&r, 0, sizeof r);
  r.type = HE_TRANSPORT;
  r.person_id = owner->id;
  r.owner = kNone;
  r.flags = HE_FLAG_DECIDING;
  r.start_date = gm_CurrentDate;
  // The cleared request holds 0 here, while the mark for nobody is -1.
  for (int32_t& p : r.participant) p = kNone;
  gm_SetInt32(r.data, he_trans::CART, cart->id);
  gm_SetInt32(r.data, he_trans::START, at->id);
  gm_SetInt32(r.data, he_trans::GOAL, geb->id);
  cm_RequestAllocHE(&r);
}

// Gives the position in the list or -1; callers also use it as a plain test for whether the good
// is a product.
int32_t find_produkt(int16_t g) {
  for (int32_t i = 0; i < ai_ProduktCount; ++i)
    if (ai_ProduktListe[i].prototype == g) return i;
  return -1;
}

int32_t find_rohstoff(int16_t g) {
  for (int32_t i = 0; i < ai_RohstoffCount; ++i)
    if (ai_RohstoffListe[i].prototype == g) return i;
  return -1;
}

void request_repair(const gm_GebaeudeInst* geb, const gm_Character* owner, const gm_ObjektInst* cart) {
  HE_request r;
  std::memset(&r, 0, sizeof r);
  r.type = kReparatur;
  r.person_id = owner->id;
  r.owner = geb->id;
  r.flags = HE_FLAG_RESTRICTED;
  r.start_date = gm_CurrentDate;
  gm_AddTime(&r.start_date, 0, 0, 10);
  for (int32_t& p : r.participant) p = kNone;
  gm_SetInt32(r.data, 0, cart->id);
  // The missing condition: a cart at 70 asks for 30.
  gm_SetInt32(r.data, 4, 100 - int32_t(cart->condition));
  gm_SetInt32(r.data, 12, 5);
  gm_SetInt32(r.data, 44, 0);
  cm_RequestAllocHE(&r);
}

// One cart's trip: up to three goods to sell and three to buy.
struct Trip {
  // Entry k of sell belongs to entry k of sell_at, and buy, buy_at and want go together in the
  // same way. The first nsell and nbuy entries are in use; the others keep -1 as their place.
  int16_t sell[3] = {};
  int32_t sell_at[3] = {kNone, kNone, kNone};
  int16_t buy[3] = {};
  int32_t buy_at[3] = {kNone, kNone, kNone};
  int32_t want[3] = {};
  int nsell = 0, nbuy = 0;
};

void sell_to_market(gm_Character* master, int32_t holder_id, int16_t good, int32_t amount) {
  // Lets callers pass whatever is left over, including nothing.
  if (amount <= 0) return;
  const float unit = eval_GetMarktPreis(good, sv_CurrentStadt);
  cm_RequestSellObjekt(kNone, holder_id, good, amount, sv_CurrentStadt, ai_Trunc(unit));
  ai_SetBudget(master, int64_t(ai_GetBudget(master)) + ai_Trunc(unit));
}

// Room for a needed input: the place already holding it, else an empty place, else a place
// whose good is not needed or less urgent, whose contents are sold first.
int32_t make_room(gm_Character* master, gm_ObjektInst* lager, const ai_Rohstoff& in, int32_t left,
                  int16_t* displaced, int* ndisplaced) {
  const int32_t cap = eval_GetLagerKapazitaet(lager);
  // A good keeps to the place it already has: with a capacity of 20 and 15 in store, 5 of 8 units
  // fit.
  if (gm_ObjektInst* held = gm_FindInListe(gm_Children(lager), in.prototype))
    return std::min(left, std::max(0, cap - eval_GetLagerBestand(lager, held)));
  const int32_t empty = eval_GetLagerFrei(lager, in.prototype, kFreiLimit);
  if (empty > 0) return std::min(left, empty);
  for (gm_ObjektInst* o = gm_Children(lager); o; o = gm_Next(o)) {
    const int16_t g = o->prototype;
    const int32_t r = find_rohstoff(g);
    // Goods that are not on the input list keep their place. The displaced list is needed because
    // clearing a place is only requested here: without it, a second input could be promised the
    // same place.
    if (r < 0 || std::find(displaced, displaced + *ndisplaced, g) != displaced + *ndisplaced) continue;
    const ai_Rohstoff& other = ai_RohstoffListe[r];
    // A lower priority number is the more urgent. Another chosen input gives way only if its
    // number is greater than that of the incoming good.
    if ((other.flags & AI_PF_CHOSEN_INPUT) && other.priority <= in.priority) continue;
    sell_to_market(master, lager->id, g, eval_GetLagerBestand(lager, o));
    cm_RequestRemoveLagerObjekt(lager->id, g);
    displaced[(*ndisplaced)++] = g;
    // The place is counted as wholly free, since its contents were just put up for sale. One place
    // is cleared per call, so the displaced list cannot outgrow the cart's lines.
    return std::min(left, cap);
  }
  return 0;
}

// Needed inputs go into the store as far as there is room; everything else is sold.
void unload(gm_Character* master, gm_ObjektInst* lager, gm_ObjektInst* load) {
  // The load is copied first, so that the walk over the cart's objects is over before requests
  // start to move them.
  int16_t goods[EVAL_LAGER_ZEILEN];
  int32_t amounts[EVAL_LAGER_ZEILEN];
  int n = 0;
  for (gm_ObjektInst* o = gm_Children(load); o && n < EVAL_LAGER_ZEILEN; o = gm_Next(o)) {
    const int32_t held = eval_GetLagerBestand(load, o);
    if (held <= 0) continue;
    goods[n] = o->prototype;
    amounts[n++] = held;
  }
  int16_t displaced[EVAL_LAGER_ZEILEN];
  int ndisplaced = 0;
  for (int k = 0; k < n; ++k) {
    int32_t left = amounts[k];
    const int32_t r = find_rohstoff(goods[k]);
    // Without a store, or for goods that are not chosen inputs, the whole amount goes to the
    // market.
    if (lager && r >= 0 && (ai_RohstoffListe[r].flags & AI_PF_CHOSEN_INPUT)) {
      const int32_t into = make_room(master, lager, ai_RohstoffListe[r], left, displaced, &ndisplaced);
      if (into > 0) {
        // A move within the firm, so the price is 0. Of 12 units with room for 5, 5 go into the
        // store and 7 are sold below.
        cm_RequestSellObjekt(lager->id, load->id, goods[k], into, sv_CurrentStadt, 0);
        left -= into;
      }
    }
    sell_to_market(master, load->id, goods[k], left);
  }
}

// Goods of a store that are neither products nor inputs go first.
void load_strays(gm_ObjektInst* from, gm_ObjektInst* load, int32_t market_id, Trip* t) {
  for (gm_ObjektInst* o = from ? gm_Children(from) : nullptr; o && t->nsell < 3; o = gm_Next(o)) {
    // A good on either list is handled by the planned sales or kept for production; what is left
    // over here has no use in this workshop.
    if (find_produkt(o->prototype) >= 0 || find_rohstoff(o->prototype) >= 0) continue;
    const int32_t held = eval_GetLagerBestand(from, o);
    const int32_t n = std::min(held, eval_GetLagerFrei(load, o->prototype, kFreiLimit));
    if (n <= 0) continue;
    cm_RequestSellObjekt(load->id, from->id, o->prototype, n, sv_CurrentStadt, 0);
    // The place is given up only when the cart took everything; a partly loaded good still needs
    // it.
    if (n == held) cm_RequestRemoveLagerObjekt(from->id, o->prototype);
    t->sell[t->nsell] = o->prototype;
    t->sell_at[t->nsell++] = market_id;
  }
}

// The store's strays, then the stall storage's, then the products to sell.
void load_sales(gm_ObjektInst* lager, gm_ObjektInst* stand, gm_ObjektInst* load, int32_t market_id, Trip* t) {
  // Without a market building there is nowhere to unload, so nothing is loaded.
  if (!lager || market_id == kNone) return;
  load_strays(lager, load, market_id, t);
  // The stall storage may be the store itself, and its goods must not be loaded twice. A missing
  // one is skipped inside load_strays.
  if (stand != lager) load_strays(stand, load, market_id, t);
  for (int32_t i = 0; i < ai_ProduktCount && t->nsell < 3; ++i) {
    ai_Produkt& e = ai_ProduktListe[i];
    if (e.to_sell <= 0) continue;
    // The plan, the stock and the room in the cart all limit the load.
    const int32_t n = std::min({e.to_sell, e.stock, eval_GetLagerFrei(load, e.prototype, kFreiLimit)});
    if (n <= 0) continue;
    cm_RequestSellObjekt(load->id, lager->id, e.prototype, n, sv_CurrentStadt, 0);
    // The list is lowered at once so that the next cart takes the rest: of 30 planned units with
    // room for 20, the second cart sees 10.
    e.to_sell -= n;
    e.stock -= n;
    t->sell[t->nsell] = e.prototype;
    t->sell_at[t->nsell++] = market_id;
  }
}

void order_inputs(gm_ObjektInst* load, int32_t market_id, Trip* t) {
  for (int32_t r = 0; r < ai_RohstoffCount && t->nbuy < 3; ++r) {
    ai_Rohstoff& in = ai_RohstoffListe[r];
    // A negative supplier means that no source is known; 0 stands for the town market and is
    // replaced by its building id on the next line.
    if (in.to_buy <= 0 || in.supplier < 0) continue;
    const int32_t at = in.supplier == 0 ? market_id : in.supplier;
    if (at == kNone) continue;
    const int32_t n = std::min(in.to_buy, eval_GetLagerFrei(load, in.prototype, kFreiLimit));
    if (n <= 0) continue;
    t->buy[t->nbuy] = in.prototype;
    t->buy_at[t->nbuy] = at;
    t->want[t->nbuy++] = n;
    // Cleared even if the cart had room for less, so no other cart orders the same good from this
    // plan.
    in.to_buy = 0;
  }
}

void request_watch(const gm_GebaeudeInst* geb, const gm_Character* owner, const gm_Character* master,
                   const gm_ObjektInst* cart, const Trip& t, uint8_t limit) {
  // Needs at least one sale or purchase in the trip, since the first stop is read from them. The
  // building goes in as the action's owner, which is how cart_on_trip finds the trip later.
  HE_request r;
  std::memset(&r, 0, sizeof r);
  r.type = HE_AI_WATCH_TRANSPORT;
  r.person_id = owner->id;
  r.owner = geb->id;
  r.flags = HE_FLAG_RESTRICTED;
  r.start_date = gm_CurrentDate;
  for (int32_t& p : r.participant) p = kNone;
  gm_SetInt32(r.data, he_watch::CART, cart->id);
  // Goods on board are delivered first; a cart that carries nothing to sell drives straight to its
  // first supplier.
  gm_SetInt32(r.data, he_watch::STOP, t.nsell ? t.sell_at[0] : t.buy_at[0]);
  gm_SetInt32(r.data, he_watch::MASTER, master->id);
  for (int k = 0; k < 3; ++k) {
    // Places and amounts take 4 bytes each, goods take 2, hence the two strides.
    gm_SetInt32(r.data, he_watch::UNLOAD_AT + 4 * k, t.sell_at[k]);
    gm_SetInt32(r.data, he_watch::BUY_AT + 4 * k, t.buy_at[k]);
    std::memcpy(r.data + he_watch::UNLOAD + 2 * k, &t.sell[k], 2);
    std::memcpy(r.data + he_watch::BUY + 2 * k, &t.buy[k], 2);
    gm_SetInt32(r.data, he_watch::WANTED + 4 * k, t.want[k]);
  }
  r.data[he_watch::LIMIT] = limit;
  cm_RequestAllocHE(&r);
  ++ai_AiTransportRequests;
}

// The reserve field of a good's store object: the quarters of the capacity kept back from sale.
void set_reserve(gm_ObjektInst* lager, int16_t good, int32_t quarters) {
  gm_ObjektInst* o = lager ? gm_FindInListe(gm_Children(lager), good) : nullptr;
  // An unchanged value sends nothing, which matters because the reserves are gone through on every
  // call of a workshop's trade.
  if (!o || gm_GetInt32(o->class_data, 0) == quarters) return;
  // The packet must be opened on the object before a value is added, and it is sent only if both
  // steps succeed.
  if (cm_BeginDeltaPacket(o, o->id) &&
      cm_AddValue(4, 1, int(offsetof(gm_ObjektInst, class_data)), quarters) == 0)
    cm_SendValuePacket();
}

// Needed inputs are kept back from sale; a farm sells its other products freely.
void keep_reserves(const gm_GebaeudeInst* geb, gm_ObjektInst* lager) {
  if (!lager) return;
  // Four quarters keep back the whole capacity, so a needed input is not sold from the store.
  for (int32_t r = 0; r < ai_RohstoffCount; ++r)
    if (ai_RohstoffListe[r].flags & (AI_PF_CHOSEN_INPUT | AI_PF_NEEDED))
      set_reserve(lager, ai_RohstoffListe[r].prototype, kReserveInput);
  const uint8_t k = geb ? gm_GebKlasse(geb) : 0;
  // Building classes 11 to 13 go on to have the reserve of their free products set to 0. Without a
  // building the class is 0 and the work ends here.
  if (k < 11 || k > 13) return;
  for (int32_t i = 0; i < ai_ProduktCount; ++i)
    if (!excluded(ai_ProduktListe[i])) set_reserve(lager, ai_ProduktListe[i].prototype, 0);
}

} // namespace

int32_t ai_TransportAllowance() {
  // 0.6 percent of the possible inhabitants, held between 5 and 16: 1000 give 6, 500 give 3 and
  // are raised to 5, 3000 give 18 and are cut to 16.
  return std::clamp(ai_Trunc(double(stadt_MoeglicheEinwohner) * 0.006), 5, 16);
}

// Reaching the allowance is still within the limit; only a count above it sets the byte.
uint8_t ai_TransportLimitByte() { return ai_CountAiTransports() > ai_TransportAllowance() ? 1 : 0; }

void ai_MeisterCollectTrans(gm_Character* master) {
  // A reference into the master's work block, so that the mark outlasts this call.
  uint8_t& flags = master->arbeit_block1[AI_WORK_FLAGS];
  if (!odd_hour()) {
    flags &= uint8_t(~AI_WORK_CARTS_HOUR);
    return;
  }
  if (flags & AI_WORK_CARTS_HOUR) return;
  // Set before the checks below, so an attempt that ends early also uses up the hour.
  flags |= AI_WORK_CARTS_HOUR;
  gm_GebaeudeInst* geb = gm_GetArbeitsplatz(master);
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!owner) return;
  gm_ObjektInst* carts[EVAL_MAX_KARREN];
  const int n = eval_CountKarren(geb, carts);
  int wagons = 0;
  for (int c = 0; c < n; ++c) {
    if (carts[c]->prototype == AI_CART_WAGON) ++wagons;
    send_home_if_lost(geb, owner, carts[c]);
  }
  const bool trader = gm_GebKlasse(geb) == kFernhandelKlasse;
  if (trader) {
    // Also true when there are no carts at all. This first cart is bought without a look at the
    // budget or the round's mark.
    if (n == wagons) { // no cart for the town's own market yet
      buy_cart(geb, owner, AI_CART_FIRST, ai_Trunc(eval_ObjektPreis2Credits(AI_CART_FIRST, 100)));
      return;
    }
  } else {
    // Stands after the loop, so stray carts are sent home even when the master may not buy.
    if (head_forbids(owner, master)) return;
    if (n == 0) {
      buy_cart(geb, owner, AI_CART_FIRST, ai_Trunc(eval_ObjektPreis2Credits(AI_CART_FIRST, 100)));
      return;
    }
  }
  // Further carts are tied to one investment a round and to fewer carts than the building's level.
  if (ai_RoundMarked(master, GM_FLAG_INVESTED) || n >= eval_GetGebLevel(geb)) return;
  // Only a draw below 2 goes on, so an extra cart stays a rare event.
  if (ai_Rnd(750) >= 2) return;
  int chance_cart = AI_CART_MORE;
  // A trader without a wagon gets one first; after that a draw chooses between the two kinds.
  if (trader) chance_cart = wagons ? (ai_Rnd(2) ? AI_CART_WAGON : AI_CART_MORE) : AI_CART_WAGON;
  const int32_t price = ai_Trunc(eval_ObjektPreis2Credits(chance_cart, 100));
  // The price must be under half the budget: a cart for 400 needs more than 800.
  if (2.0 * double(price) < double(ai_GetBudget(master))) {
    buy_cart(geb, owner, chance_cart, price);
    ai_SetBudget(master, int64_t(ai_GetBudget(master)) - price);
    ai_MarkRound(master, GM_FLAG_INVESTED);
  }
}

void ai_SellForMargin(gm_Character*) {
  for (int32_t i = 0; i < ai_ProduktCount; ++i) {
    ai_Produkt& e = ai_ProduktListe[i];
    // Of a good in production, the last 3 pieces stay in store.
    if (excluded(e) || ((e.flags & AI_PF_PRODUCE) && e.stock <= 3)) continue;
    const double r = price_ratio(e.prototype);
    // The random limit starts at 0.25. A ratio of 0.8 passes from a draw of 0.44 upward, so better
    // prices sell more often. The draw is made only for ratios below 1, because the first test
    // ends the expression otherwise.
    if (r < 1.0 && r <= 1.25 * double(ai_RndFloat()) + 0.25) e.to_sell = e.stock;
  }
}

void ai_SellForMarginAllgemein(gm_ObjektInst* lager) {
  const int32_t cap = eval_GetLagerKapazitaet(lager);
  for (int32_t i = 0; i < ai_ProduktCount; ++i) {
    ai_Produkt& e = ai_ProduktListe[i];
    // A good in production is held until it fills more than a third of the capacity; the 64-bit
    // product avoids an overflow.
    if (excluded(e) || ((e.flags & AI_PF_PRODUCE) && 3 * int64_t(e.stock) <= cap)) continue;
    const double r = price_ratio(e.prototype);
    // No fixed share is added here, so this rule sells less readily than ai_SellForMargin: a ratio
    // of 0.8 needs a draw of 0.64.
    if (r < 1.0 && 1.25 * double(ai_RndFloat()) >= r) e.to_sell = e.stock;
  }
}

void ai_SellForCash(int32_t budget, int32_t money) {
  // Both the master's budget and the owner's money must be high enough to skip the sale; the lower
  // of the two then sets the starting sum.
  if (budget >= 3200 && money >= 8000) return;
  double a = double(std::min(budget, money));
  // One walk over the list: a list of worthless goods ends.
  for (int32_t i = 0; i < ai_ProduktCount && a < 32000.0; ++i) {
    ai_Produkt& e = ai_ProduktListe[i];
    if (excluded(e)) continue;
    const double price = double(e.market_price);
    // The number of pieces that would bring 32000: a price of 100 gives 320. The divisor protects
    // against a price cut to 0, and at least one piece is wanted.
    const int32_t k = std::max(ai_Trunc(32000.0 / divisor(double(ai_Trunc(price)))), 1);
    // The larger mark wins, so a sale already planned for margin is not reduced; the stock limits
    // the new one.
    e.to_sell = std::max(e.to_sell, std::min(k, e.stock));
    a += double(k) * price;
  }
}

void ai_SellOverfull(gm_ObjektInst* lager) {
  if (!lager) return;
  const int32_t cap = eval_GetLagerKapazitaet(lager);
  for (int32_t i = 0; i < ai_ProduktCount; ++i) {
    ai_Produkt& e = ai_ProduktListe[i];
    if (excluded(e) || double(e.stock) <= 0.75 * double(cap)) continue;
    // A quarter of the stock, but at least 5 where there are that many. With a capacity of 100, a
    // stock of 80 marks 20; with a capacity of 20, a stock of 16 marks 5.
    e.to_sell = std::max(e.to_sell, std::min(e.stock, std::max(e.stock / 4, 5)));
  }
}

namespace {

// The trade of a workshop; a general store (a stall storage) keeps no reserves and has no
// second store to empty.
void trade(gm_Character* master, gm_ObjektInst* lager, bool general) {
  // The flag covers just the marking of goods for sale. The carts below are looked at on every
  // call and use the amounts then on the lists.
  uint8_t& flags2 = master->arbeit_block1[AI_WORK_FLAGS2];
  if (!odd_hour()) {
    flags2 &= uint8_t(~AI_WORK2_SOLD_HOUR);
  } else if (!(flags2 & AI_WORK2_SOLD_HOUR)) {
    flags2 |= AI_WORK2_SOLD_HOUR;
    if (general)
      ai_SellForMarginAllgemein(lager);
    else
      ai_SellForMargin(master);
    gm_GebaeudeInst* geb = gm_GetArbeitsplatz(master);
    const gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
    // A missing owner counts as having no money, which lets the cash rule run.
    ai_SellForCash(ai_GetBudget(master), owner ? eval_GetCharGeld(owner) : 0);
    // Runs last and raises to_sell only where the earlier rules marked less.
    ai_SellOverfull(lager);
  }
  gm_GebaeudeInst* geb = gm_GetArbeitsplatz(master);
  if (!general) keep_reserves(geb, lager);
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!owner) return;
  const gm_GebaeudeInst* markt = gm_GetMarktGebaeude();
  const int32_t market_id = markt ? markt->id : kNone;
  gm_ObjektInst* carts[EVAL_MAX_KARREN];
  const int n = eval_CountKarren(geb, carts);
  // Null for a general store, whose own storage is already passed as lager.
  gm_ObjektInst* stand = general || !geb ? nullptr : gm_FindInTree(gm_FirstObjekt(geb), EVAL_LAGER_STAND);
  for (int c = 0; c < n; ++c) {
    gm_ObjektInst* cart = carts[c];
    if (int32_t(cart->condition) < AI_CART_REPAIR_BELOW) {
      request_repair(geb, owner, cart);
      // A worn cart asks for repair and takes no new trip in this round of the loop.
      continue;
    }
    // A cart under way still carries its trip's goods and must not be emptied here.
    if (cart_on_trip(geb, cart->id)) continue;
    const uint8_t limit = ai_TransportLimitByte();
    gm_ObjektInst* load = gm_FindInListe(gm_Children(cart), EVAL_LAGER_KARREN);
    if (!load) continue;
    // Comes before loading: what the cart brought home has to go first to make room for the new
    // sales.
    unload(master, lager, load);
    Trip t;
    load_sales(lager, stand, load, market_id, &t);
    order_inputs(load, market_id, &t);
    // A trip without goods or orders is not requested, and the cart stays where it is.
    if (t.nsell || t.nbuy) request_watch(geb, owner, master, cart, t, limit);
  }
}

} // namespace

void ai_MeisterTrade(gm_Character* master, gm_ObjektInst* lager) {
  // The kind of storage decides which rules apply, so callers need not know whether the master
  // keeps a stall.
  if (lager && lager->prototype == EVAL_LAGER_STAND)
    ai_MeisterTradeAllgemein(master, lager);
  else
    trade(master, lager, false);
}

void ai_MeisterTradeAllgemein(gm_Character* master, gm_ObjektInst* lager) { trade(master, lager, true); }

// ---- the long-distance trader ----

int32_t ai_FernKarren[AI_MAX_FERN_KARREN];
// Holds the idle carts of the trader being worked on, rebuilt by ai_CalcFernhaendler. The list
// stores ids, so trade_abroad looks each cart up again and skips one that is gone.
int32_t ai_FernKarrenCount = 0;

namespace {

// A price of 0 is taken as 1 where the budget is divided by it.
double positive(double v) { return v > 0.0 ? v : 1.0; }

int post_town(const gm_GebaeudeInst* g) {
  // A trading post keeps its town in the first word of its class data. Any other building, or
  // none, counts as the current town.
  return g && g->prototype == GM_SUPERVISOR_GEB ? gm_GetInt32(g->klassen_daten, 0) : int(sv_CurrentStadt);
}

// An entry for a good; an existing one stays when its margin is greater.
template <class Entry>
Entry* candidate(Entry* list, int32_t* count, int max, int32_t at, float margin) {
  // On an equal margin the newer offer replaces the old one. The returned entry still holds old
  // contents, so the callers clear it before they fill it.
  if (at >= 0) return list[at].margin > margin ? nullptr : &list[at];
  if (*count >= max) return nullptr;
  // The count grows here, so the caller must fill the entry it gets.
  return &list[(*count)++];
}

void put_purchase(gm_ObjektInst* lager, int16_t good, float price, float margin, int32_t source, int32_t available) {
  // The list holds one entry per good, with the source of the best margin seen so far.
  ai_Rohstoff* e = candidate(ai_RohstoffListe, &ai_RohstoffCount, AI_MAX_ROHSTOFFE, find_rohstoff(good), margin);
  if (!e) return;
  std::memset(e, 0, sizeof *e);
  e->prototype = good;
  e->product = -1;
  e->supplier = source;
  e->price = price;
  e->margin = margin;
  e->available = available;
  e->priority = 33;
  e->stock = eval_FindLagerBestand(lager, good);
  e->free = lager ? eval_GetLagerFrei(lager, good, kFreiLimit) : 0;
}

void put_sale(gm_ObjektInst* lager, int16_t good, float price, float margin, int32_t dest, int32_t dest_free) {
  ai_Produkt* e = candidate(ai_ProduktListe, &ai_ProduktCount, AI_MAX_PRODUKTE, find_produkt(good), margin);
  if (!e) return;
  std::memset(e, 0, sizeof *e);
  e->prototype = good;
  // Index 0 is a real entry, so unused inputs must be -1 and not the 0 left by the clearing.
  for (int32_t& l : e->input) l = -1;
  e->market_price = price;
  e->margin = margin;
  e->dest = dest;
  e->dest_free = dest_free;
  e->priority = 33;
  e->stock = eval_FindLagerBestand(lager, good);
  e->free = lager ? eval_GetLagerFrei(lager, good, kFreiLimit) : 0;
}

double worth(int32_t amount, float margin) { return double(amount) * double(margin); }

// Every later entry strictly greater than the one at position i is exchanged with it.
template <class Entry, class Amount>
void exchange_sort(Entry* list, int32_t count, Amount amount) {
  // Leaves the greatest amount x margin at the front, where the callers look for the best trade: 4
  // pieces at a margin of 10 come before 10 pieces at 3.
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      if (worth(amount(list[j]), list[j].margin) > worth(amount(list[i]), list[i].margin)) std::swap(list[i], list[j]);
}

// Empties a cart to the market.
void empty_cart(gm_Character* master, gm_ObjektInst* load) {
  // Copied before selling for the same reason as in unload; sell_to_market passes over empty
  // lines.
  int16_t goods[EVAL_LAGER_ZEILEN];
  int32_t amounts[EVAL_LAGER_ZEILEN];
  int n = 0;
  for (gm_ObjektInst* o = gm_Children(load); o && n < EVAL_LAGER_ZEILEN; o = gm_Next(o)) {
    goods[n] = o->prototype;
    amounts[n++] = eval_GetLagerBestand(load, o);
  }
  for (int k = 0; k < n; ++k) sell_to_market(master, load->id, goods[k], amounts[k]);
}

// Orders at a source: its purchase candidates in list order while their margin is positive.
void order_at(int32_t source, gm_ObjektInst* load, Trip* t, double* cost) {
  // A farm counts as the current town, so its cost falls under the home currency, which exchange
  // skips.
  const int town = post_town(gm_FindGebaeude(source));
  for (int32_t r = 0; r < ai_RohstoffCount && t->nbuy < 3; ++r) {
    ai_Rohstoff& in = ai_RohstoffListe[r];
    // Entries without a gain are not worth cart room, and the sort has put the best trades in
    // front.
    if (in.margin <= 0.0f) break;
    if (in.supplier != source || in.to_buy <= 0) continue;
    const int32_t n = std::min(in.to_buy, eval_GetLagerFrei(load, in.prototype, kFreiLimit));
    if (n <= 0) continue;
    t->buy[t->nbuy] = in.prototype;
    t->buy_at[t->nbuy] = source;
    t->want[t->nbuy++] = n;
    // One cart orders the good for this plan, even if it could not take the full amount.
    in.to_buy = 0;
    // Adds up what the purchases cost in the currency of the source's town; exchange reads it
    // afterwards.
    if (town >= 0 && town < GM_MAX_STAEDTE) cost[town] += double(n) * double(in.price);
  }
}

// Loads for a destination: its sale candidates in list order while their margin is positive.
void load_for(int32_t dest, gm_ObjektInst* lager, gm_ObjektInst* load, Trip* t) {
  for (int32_t i = 0; i < ai_ProduktCount && t->nsell < 3; ++i) {
    ai_Produkt& e = ai_ProduktListe[i];
    if (e.margin <= 0.0f) break;
    if (e.dest != dest || e.to_sell <= 0 || !lager) continue;
    const int32_t n = std::min(e.to_sell, eval_GetLagerFrei(load, e.prototype, kFreiLimit));
    if (n <= 0) continue;
    cm_RequestSellObjekt(load->id, lager->id, e.prototype, n, sv_CurrentStadt, 0);
    // What did not fit stays marked, so a later cart can take it to the same destination.
    e.to_sell -= n;
    t->sell[t->nsell] = e.prototype;
    t->sell_at[t->nsell++] = dest;
  }
}

// Buys the currencies a trip needs at 3 in the hundred and changes surplus back.
void exchange(const gm_Character* owner, const double* cost) {
  for (int town = 1; town <= 3 && town < GM_MAX_STAEDTE; ++town) {
    // Home money needs no exchange.
    if (town == int(sv_CurrentStadt)) continue;
    const int64_t need = ai_Trunc(cost[town]);
    // An eighth is added as a margin. For a need of 800 with 500 in hand, 900 are bought and 927
    // paid in home money. Holdings from the need up to twice the need are left as they are.
    const int64_t t = 9 * need / 8;
    const int64_t held = eval_GetCharWaehrung(owner, town);
    if (held < need) {
      // The two transfers are bracketed as one group because they are the two sides of one
      // exchange.
      cm_RequestGroupBegin(kFernGruppe);
      cm_RequestTransferGeld(owner->id, kNone, uint8_t(town), ai_Trunc(double(t)));
      cm_RequestTransferGeld(kNone, owner->id, sv_CurrentStadt, ai_Trunc(double(t) * 1.03));
      cm_RequestGroupEnd(kFernGruppe);
    } else if (held > 2 * need) {
      // The fee is paid in that currency: no more is changed back than he can pay for.
      int64_t back = held - t;
      // Matters when nearly all is changed back: 1000 held with no need would cost 1030, so the
      // amount drops to 970, which costs 999.
      if (int64_t(ai_Trunc(double(back) * 1.03)) > held) back = ai_Trunc(double(held) / 1.03);
      while (back > 0 && int64_t(ai_Trunc(double(back) * 1.03)) > held) --back;
      if (back <= 0) continue;
      cm_RequestGroupBegin(kFernGruppe);
      cm_RequestTransferGeld(owner->id, kNone, sv_CurrentStadt, ai_Trunc(double(back)));
      cm_RequestTransferGeld(kNone, owner->id, uint8_t(town), ai_Trunc(double(back) * 1.03));
      cm_RequestGroupEnd(kFernGruppe);
    }
  }
}

// Says which list leads the trip and so sets its destination; the other list fills in what suits
// that place.
enum class Abroad { kBuy, kSell };

// One trip abroad per idle cart: buying at the best source (selling there what fits) or
// selling at the best destination (buying there what fits).
void trade_abroad(gm_Character* master, gm_ObjektInst* lager, Abroad how) {
  gm_GebaeudeInst* geb = gm_GetArbeitsplatz(master);
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!owner) return;
  // Selling abroad needs a good sale first; buying checks its best candidate for every cart.
  if (how == Abroad::kSell &&
      (ai_ProduktCount == 0 || ai_ProduktListe[0].margin <= 0.0f || ai_ProduktListe[0].to_sell == 0))
    return;
  for (int32_t c = 0; c < ai_FernKarrenCount && c < AI_MAX_FERN_KARREN; ++c) {
    // The stored id may no longer name a cart.
    gm_ObjektInst* cart = gm_FindObjekt(ai_FernKarren[c]);
    if (!cart) continue;
    if (int32_t(cart->condition) < AI_CART_REPAIR_BELOW) {
      request_repair(geb, owner, cart);
      continue;
    }
    const uint8_t limit = ai_TransportLimitByte();
    gm_ObjektInst* load = gm_FindInListe(gm_Children(cart), EVAL_LAGER_KARREN);
    if (!load) continue;
    // Requested before new goods are loaded, so leftovers do not take up room.
    empty_cart(master, load);
    Trip t;
    // Starts at zero for every cart, so an earlier cart's purchases are not exchanged twice.
    double cost[GM_MAX_STAEDTE] = {};
    if (how == Abroad::kBuy) {
      // order_at clears to_buy, so once the best candidate has been ordered the remaining carts
      // are emptied but sent on no buying trip.
      if (ai_RohstoffCount == 0 || ai_RohstoffListe[0].margin <= 0.0f || ai_RohstoffListe[0].to_buy == 0) continue;
      const int32_t post = ai_RohstoffListe[0].supplier;
      // The order comes first because it works out the cost, and exchange then gets the currency
      // for it.
      order_at(post, load, &t, cost);
      exchange(owner, cost);
      load_for(post, lager, load, &t);
    } else {
      const int32_t post = ai_ProduktListe[0].dest;
      // Sales load first here, and purchases at the same post follow with the lines left for
      // buying.
      load_for(post, lager, load, &t);
      order_at(post, load, &t, cost);
      exchange(owner, cost);
    }
    if (t.nsell || t.nbuy) request_watch(geb, owner, master, cart, t, limit);
  }
}

} // namespace

void ai_CalcFernhandel(gm_Character* master, gm_ObjektInst* lager, bool has_wagon) {
  // Both lists are rebuilt from nothing; entries of an earlier evaluation must not compete with
  // the new margins.
  ai_ProduktCount = 0;
  ai_RohstoffCount = 0;
  if (!lpGebaeudeINST) return;
  // Posts abroad are considered only if the trader owns a wagon; the farms below are open to him
  // without one.
  for (int i = 0; has_wagon && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype != GM_SUPERVISOR_GEB) continue;
    const int town = post_town(&g);
    gm_ObjektInst* post = gm_FindInTree(gm_FirstObjekt(&g), GM_FREMD_LAGER_A);
    if (!post || town < 0 || town >= GM_MAX_STAEDTE) continue;
    for (gm_ObjektInst* o = gm_Children(post); o; o = gm_Next(o)) {
      const int16_t good = o->prototype;
      // A good that the post's town does not trade has no usable price there.
      if (!gm_GetMarktWare(town, good)) continue;
      const float price = eval_GetMarktPreis(good, town);
      const float base = eval_ObjektPreis2Credits(good, 100);
      // The two margins mirror each other: a base price of 100 and a price of 80 make 20 for
      // buying and -20 for selling. Both are entered, and the best offer for each good remains.
      put_purchase(lager, good, price, base - price, g.id, eval_GetLagerBestand(post, o));
      put_sale(lager, good, price, price - base, g.id, eval_GetLagerFrei(post, good, kFreiLimit));
    }
  }
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype == 0 || gm_GetGebaeudeArt(g.prototype) != kFarmArt) continue;
    gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(&g), EVAL_LAGER_WAREN);
    for (gm_ObjektInst* o = store ? gm_Children(store) : nullptr; o; o = gm_Next(o)) {
      const int16_t good = o->prototype;
      if (!gm_GetMarktWare(sv_CurrentStadt, good)) continue;
      // The farm's own factor scales the town price before the margin is taken.
      const float price = eval_GetMarktPreis(good, sv_CurrentStadt) * g.faktor;
      put_purchase(lager, good, price, eval_ObjektPreis2Credits(good, 100) - price, g.id,
                   eval_GetLagerBestand(store, o));
    }
  }
  // A purchase nobody abroad takes goes to the town's own stall, else it is not worth it.
  const gm_GebaeudeInst* markt = gm_GetMarktGebaeude();
  for (int32_t r = 0; r < ai_RohstoffCount; ++r) {
    ai_Rohstoff& in = ai_RohstoffListe[r];
    if (find_produkt(in.prototype) >= 0) continue;
    gm_ObjektInst* stall = markt ? gm_FindMarktstandLager(in.prototype) : nullptr;
    if (stall && ai_ProduktCount < AI_MAX_PRODUKTE) {
      const float price = eval_GetMarktPreis(in.prototype, sv_CurrentStadt);
      put_sale(lager, in.prototype, price, price - eval_ObjektPreis2Credits(in.prototype, 100), markt->id,
               eval_GetLagerFrei(stall, in.prototype, kFreiLimit));
    } else {
      // Pushes the margin far below 0, so the entry is not bought although it stays on the list.
      in.margin = kNoMargin;
    }
  }
  // Placed after the candidates exist and before the amounts are worked out from their free room.
  if (gm_GebaeudeInst* geb = gm_GetArbeitsplatz(master)) ai_AddPendingTrips(geb);
  const double budget = double(ai_GetBudget(master));
  for (int32_t r = 0; r < ai_RohstoffCount; ++r) {
    ai_Rohstoff& in = ai_RohstoffListe[r];
    const int32_t p = find_produkt(in.prototype);
    // Buying more than the destination can take would leave goods lying in the trader's store.
    const int32_t room = p >= 0 ? std::min(in.free, ai_ProduktListe[p].dest_free) : in.free;
    // At most a quarter of the budget goes into one good: 4000 at a price of 50 allow 20 pieces.
    in.to_buy = std::min(room, ai_Trunc(budget / 4.0 / positive(double(in.price))));
  }
  for (int32_t i = 0; i < ai_ProduktCount; ++i)
    ai_ProduktListe[i].to_sell = std::min(ai_ProduktListe[i].stock, ai_ProduktListe[i].dest_free);
  // Sorting has to come last, since it weighs the amounts just computed.
  exchange_sort(ai_RohstoffListe, ai_RohstoffCount, [](const ai_Rohstoff& e) { return e.to_buy; });
  exchange_sort(ai_ProduktListe, ai_ProduktCount, [](const ai_Produkt& e) { return e.to_sell; });
}

void ai_MeisterTradeFernEinkauf(gm_Character* master, gm_ObjektInst* lager) {
  trade_abroad(master, lager, Abroad::kBuy);
}

void ai_MeisterFernhaendlerEntladen(gm_Character* master, gm_ObjektInst* lager) {
  trade_abroad(master, lager, Abroad::kSell);
}

double ai_FernWeight(int32_t budget_value, int32_t level) {
  // Levels outside 1 to 3 count as the nearest of them.
  const double scale = level <= 1 ? 64000.0 : level == 2 ? 128000.0 : 256000.0;
  // The share given to buying. At level 2 a value of 64000 gives 0.5; a value of 0 gives 0.25.
  // There is no upper bound: at level 1 a value of 96000 already gives 1.0.
  return 0.5 * (double(budget_value) / scale) + 0.25;
}

void ai_CalcFernhaendler(gm_Character* master) {
  gm_GebaeudeInst* geb = gm_GetArbeitsplatz(master);
  if (!geb) return;
  uint8_t& flags = master->arbeit_block1[AI_WORK_FLAGS];
  // Adding the id spreads the traders over the hours: one with id 7 works at hours 2, 5, 8 and so
  // on, and the hours between clear his flag.
  if ((int64_t(gm_CurrentDate.hour) + master->id) % 3 != 0) {
    flags &= uint8_t(~AI_WORK_HOUR_DONE);
    return;
  }
  if (flags & AI_WORK_HOUR_DONE) return;
  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(geb), EVAL_LAGER_STAND);
  // Leaves before the flag is set, so the next call in the same hour tries again.
  if (!lager) return;
  ai_BuildSlots(lager, master, 20);
  ai_ExtendLager(lager, master, 50);
  gm_ObjektInst* carts[EVAL_MAX_KARREN];
  const int n = eval_CountKarren(geb, carts);
  bool has_wagon = false;
  ai_FernKarrenCount = 0;
  for (int c = 0; c < n; ++c) {
    // Noted before the carts are filtered, so a wagon that is away also opens the trade abroad.
    if (carts[c]->prototype == AI_CART_WAGON) has_wagon = true;
    // Only carts standing in the trader's own building can be loaded from his store.
    if (ai_FernKarrenCount >= AI_MAX_FERN_KARREN || gm_FindObjektGebaeude(carts[c]) != geb) continue;
    if (!cart_on_trip(geb, carts[c]->id)) ai_FernKarren[ai_FernKarrenCount++] = carts[c]->id;
  }
  // With no idle cart the hour stays unmarked, so a cart that comes back within it can still be
  // used; until then the trader looks after his carts.
  if (ai_FernKarrenCount == 0) {
    ai_MeisterCollectTrans(master);
    return;
  }
  flags |= AI_WORK_HOUR_DONE;
  ai_CalcFernhandel(master, lager, has_wagon);
  const double d = ai_FernWeight(geb->budget_wert, eval_GetGebLevel(geb));
  const bool buys = ai_RohstoffCount > 0, sells = ai_ProduktCount > 0;
  if (buys && sells) {
    const double buy = worth(ai_RohstoffListe[0].to_buy, ai_RohstoffListe[0].margin);
    const double sell = worth(ai_ProduktListe[0].to_sell, ai_ProduktListe[0].margin);
    // With a weight of 0.25, a purchase worth 400 counts 100 and a sale worth 100 counts 75, so
    // buying leads. On a tie selling leads.
    if (d * buy > (1.0 - d) * sell)
      ai_MeisterTradeFernEinkauf(master, lager);
    else
      ai_MeisterFernhaendlerEntladen(master, lager);
  } else if (buys) {
    ai_MeisterTradeFernEinkauf(master, lager);
  } else if (sells) {
    ai_MeisterFernhaendlerEntladen(master, lager);
  }
}
