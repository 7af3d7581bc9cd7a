// Scheduled actions, the production module: its rows of the type registry, one sequence, and
// the handlers of mining (3), production (4), the deposit searches (8, 9), their find
// message (10) and the computer masters' cart trips (11). All of them live on one machine
// and change shared state only through commands; a trip writes its master's trade budget,
// which the machine that decides for him keeps.
// A type whose handlers are not built yet is created and freed at once on every machine,
// so its requesters keep working and nothing piles up in the table.
#include "actions/handlers/he_prod.h"
#include "actions/handlers/he_bauen.h"
#include "actions/handlers/he_gebwerk.h"
#include "actions/handlers/he_mission.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_gfxinfo.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "actions/he_workers.h"
#include "actions/he_zustand.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_zeit.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_types.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_markt.h"
#include "platform/err.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"

namespace {

constexpr int kWorkplaceSlots = 1;     // slot kind of a building's workplaces
constexpr int kHalvingObjekt = 376;    // with status bit 0x20: production at half speed
constexpr uint16_t kHalvingFlag = 0x20;
// The highest prototype he_GoodsProt accepts. Prototype 0 lies outside the range because a cart
// trip uses it for an empty order entry.
constexpr int32_t kMaxProt = GM_MAX_OBJ_PROT - 1;
constexpr uint8_t kKlasseDeposit = 23;
// Bounds of one run: the minute steps it catches up and the batches one step may finish; what
// a saved or hostile record asks beyond them waits for the next run or is dropped.
constexpr int32_t kMaxStepsPerRun = 24 * 60;
constexpr int32_t kMaxBatchesPerStep = 100;
constexpr int64_t kMaxCrew = 256;

// A float of the type data within [lo, hi]; one that is not a number gives the fallback.
float bounded(float v, float lo, float hi, float fallback) {
  // Both comparisons below are false for a NaN, so without this test it would pass through
  // unchanged and spoil the sums. An infinity is simply cut to the nearer bound.
  if (std::isnan(v)) return fallback;
  return v < lo ? lo : v > hi ? hi : v;
}

// Two worker counts weighted, within 0 and kMaxCrew.
int64_t weighted_crew(int64_t first, int64_t weight, int64_t second) {
  // Counted in 64 bits so that large counts of a damaged record are cut to the bounds and do not
  // wrap. With weight 2, counts of 2 and 3 give 7; a negative result becomes 0 and so reads as no
  // workers.
  int64_t c = first * weight + second;
  return c < 0 ? 0 : c > kMaxCrew ? kMaxCrew : c;
}

int32_t workers(const HE* a) { return int32_t(weighted_crew(a->param[HE_WORKERS_1], 1, a->param[HE_WORKERS_2])); }


gm_Character* person_of(const HE* a) { return gm_CharacterAt(a->character_slot); }
// Strictly before: a date equal to the clock does not count, so the catch-up loops stop as soon as
// next_run reaches the current time.
bool before_clock(const gm_Date& d) { return gm_CompareDate(&d, &gm_CurrentDate) < 0; }

// The first object of a prototype directly in the list of the holder with that id.
gm_ObjektInst* holder_find(int32_t holder_id, int prototype) {
  gm_ListHead head = gm_FindParentListe(holder_id);
  return head ? gm_FindInListe(gm_ListFirst(head), prototype) : nullptr;
}

// 0 means that the prototype cannot be made, which is what refuse_product and the run handlers
// test for.
uint32_t work_value(int32_t prototype) { return he_ProduktionZeit(prototype); }

int32_t batch_of(int32_t prototype) {
  // At least 1, so callers can multiply by it or compare stock with it without a case for missing
  // or zero type data.
  const gm_ObjektProt* p = gm_ObjProt(prototype);
  return p && p->ausstoss > 1 ? p->ausstoss : 1;
}

io_Arg name_of(int32_t prototype) { return io_Id(HE_TXT_WARENNAME + 2 * prototype); }

// The work room id of a building, -1 none.
int32_t work_room_id(gm_GebaeudeInst* geb) {
  gm_ObjektInst* room = geb ? gm_GetWerkstatt(geb) : nullptr;
  return room ? room->id : -1;
}

// Favour changes by the work setting, once per working hour: 2 - setting per participant.
void setting_favour(const HE* a, const gm_GebaeudeInst* geb, const gm_Character* from) {
  // Setting 2 is neutral and sends nothing. Setting 1 asks for +1 with each participant, setting 3
  // for -1. The caller keeps the hourly rhythm; this function has no clock of its own.
  int32_t s = geb->zustand14;
  if (s == 2 || !from) return;
  for (int32_t id : a->participant)
    if (id != -1) cm_RequestChangeGunst(from->id, id, 2 - s, 1);
}

// True means that the record has already been freed, so the caller must return at once and not
// touch it. The product is read at data offset 0, which both production and mining have to keep as
// its place.
bool refuse_product(HE* a, const char* who) {
  if (work_value(he_GetData16(a, 0))) return false;
  err_Messagef("%s: product %d cannot be made", who, int(he_GetData16(a, 0)));
  he_Free(a);
  return true;
}

// ---- type 3 ----

void abbau_unit_missing(HE* a, int32_t product, gm_GebaeudeInst* site) {
  // Ends a mining action whose deposit has no unit left, after telling its person. The record is
  // freed here, so he_RunAbbau must return right after the call without writing its remaining need
  // back.
  if (gm_Character* p = person_of(a))
    he_MessageBoxQuickjump(p->id, -1, HE_TXT_VORKOMMEN_LEER, 0, HE_ICON_PRODUKTION, site ? site->id : -1, -1,
                           nullptr, "_NACHRICHTEN_HS_07", {name_of(product), io_Geb(site)});
  // The workers go first: they are found by their reference to this record, which has to be valid
  // still.
  he_DetachWorkers(a);
  he_Free(a);
}

// ---- type 4 ----

const char* shortage_speech(uint8_t klasse) {
  switch (klasse) {
    case 7: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_01";
    case 8: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_03";
    case 11: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_05";
    case 12: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_07";
    case 13: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_09";
    case 14: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_11";
    case 18: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_13";
    case 20: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_15";
    case 21: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_17";
    case 22: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_19";
    default: return nullptr;
  }
}

struct StopReason {
  int32_t text = -1; // -1: none
  const char* speech = nullptr;
};

// The checks run in order of precedence: a full store is reported even when raw material is short
// as well. With no room, a product already lying in the store gives the "full" text, one not yet
// there the "no place" text. A text of -1 means that work may go on.
StopReason stop_reason(const gm_ObjektInst* store, int32_t product, const gm_GebaeudeInst* geb) {
  StopReason r;
  const gm_ObjektProt* p = gm_ObjProt(product);
  bool present = gm_FindInListe(gm_Children(store), product) != nullptr;
  bool room = eval_GetLagerFrei(store, product, 1) >= 1;
  if (present && !room) return {HE_TXT_LAGER_VOLL, "_NACHRICHTEN_HS_04"};
  if (!room) return {HE_TXT_KEIN_PLATZ, "_NACHRICHTEN_HS_05"};
  for (int i = 0; p && i < 4; ++i) {
    if (p->inputs[i] <= 0) continue;
    const gm_ObjektInst* in = gm_FindInListe(gm_Children(store), p->inputs[i]);
    // An input that is absent counts as short, just like one below its required quantity: with 3
    // required and 2 in stock the workshop stops.
    if (!in || eval_GetLagerBestand(store, in) < int32_t(p->mengen[i]))
      return {HE_TXT_ROHSTOFFMANGEL, shortage_speech(gm_GebKlasse(geb))};
  }
  return r;
}

// The speed of the workshop before favour, setting and health.
float workshop_speed(gm_GebaeudeInst* geb) {
  // The capacity value is a percentage on top of 1: a value of 20 gives 1.2.
  float m = 1.0f + float(eval_CalcKapazitaet(geb, kWorkplaceSlots, 1)) * 0.01f;
  gm_Character* head = eval_GetGebMeister(geb);
  // Without a master the owner's talent counts instead.
  if (!head) head = gm_CharacterAt(geb->besitzer);
  // A talent of 252 adds the full 0.25, one of 126 adds 0.125.
  if (head && (head->kind == 6 || head->kind == 7)) m += float(head->talente[1]) * (1.0f / 252.0f) * 0.25f;
  // The halving comes last and so cuts the bonuses too: 1.2 + 0.125 = 1.325 becomes 0.6625. It
  // needs both the status bit and the object in the building.
  if ((geb->status & kHalvingFlag) && gm_FindInTree(gm_FirstObjekt(geb), kHalvingObjekt)) m *= 0.5f;
  return m;
}

// The mean of current over top vitality of the participants that can still be found, each held
// within 0 and 1. Values of 0.5 and 1.0 give 0.75. With no one found the old value stays, so an
// empty list does not bring the work to a halt.
float average_health(const HE* a, float current) {
  float sum = 0.0f;
  int n = 0;
  for (int32_t id : a->participant) {
    const gm_Character* c = id == -1 ? nullptr : gm_FindCharacter(id);
    if (!c) continue;
    float top = c->vitalitaet[2];
    // A top value of 0 or less would make the division meaningless; such a person counts as
    // healthy.
    float h = top > 0.0f ? c->vitalitaet[3] / top : 1.0f;
    sum += h < 0.0f ? 0.0f : h > 1.0f ? 1.0f : h;
    ++n;
  }
  return n ? sum / float(n) : current;
}

// The master of the workshop runs it himself (his work block is active).
bool master_works(gm_GebaeudeInst* geb) {
  const gm_Character* m = eval_GetGebMeister(geb);
  return m && (m->arbeit_block1[0] & 1);
}

// Common end of production: the building's use request, the workers, then the record. The same use
// request is sent at the start, at a stop and on resuming, and it names the building only. The
// record is gone afterwards, so callers return at once.
void produktion_end(HE* a, gm_GebaeudeInst* geb) {
  if (geb) cm_RequestGebRauch(geb->id);
  he_DetachWorkers(a);
  he_Free(a);
}

// ---- types 8 and 9 ----

int32_t draw(int32_t n) { return n <= 0 ? 0 : int32_t(uint32_t(cm_LocalSeed()) % uint32_t(n)); }

void tell_find(gm_GebaeudeInst* site, int32_t material, int32_t amount) {
  gm_Character* owner = site ? gm_CharacterAt(site->besitzer) : nullptr;
  if (!owner) return;
  he_MessageBoxQuickjump(owner->id, -1, HE_TXT_GEFUNDEN, 0, HE_ICON_PRODUKTION, site->id, -1, nullptr,
                         "_NACHRICHTEN_HS_08", {name_of(material), io_Geb(site), io_Int(amount)});
}

// The prospect's find: the first deposit object of amount 1 is opened.
void prospect(HE* a, gm_GebaeudeInst* site) {
  int32_t holder = he_GetData32(a, he_such::DEPOSIT9);
  gm_ListHead head = gm_FindParentListe(holder);
  gm_ObjektInst* deposit = nullptr;
  for (gm_ObjektInst* o = head ? gm_ListFirst(head) : nullptr; o; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == kKlasseDeposit && o->amount == 1) {
      deposit = o;
      break;
    }
  if (!deposit) return;
  int16_t prot = deposit->prototype;
  // Source -1 means that the unit comes from no holder. The amount goes from 1 to 2 once the
  // command is carried out, so a later prospect passes this deposit over.
  cm_RequestSellObjekt(holder, -1, prot, 1, sv_CurrentStadt, 0);
  // The call returns the count and leaves the goods themselves in gm_ProduzierbarListe, which the
  // loop reads.
  int n = gm_ListProduzierbar(site);
  for (int i = 0; i < n && i < GM_MAX_OBJ_PROT; ++i) {
    int16_t good = gm_ProduzierbarListe[i];
    const gm_ObjektProt* gp = gm_ObjProt(good);
    if (!gp || gp->klasse == kKlasseDeposit) continue;
    bool inputs = true;
    for (int k = 0; k < 4 && inputs; ++k) {
      int16_t in = gp->inputs[k];
      // The deposit just opened passes without a look at its amount: its command may not have been
      // carried out yet, and the holder could still show 1. Other inputs need an amount of 2 or
      // more.
      if (in <= 0 || in == prot) continue;
      const gm_ObjektInst* o = holder_find(holder, in);
      inputs = o && o->amount >= 2;
    }
    if (inputs) cm_RequestSellObjekt(holder, -1, good, 3, sv_CurrentStadt, 0);
  }
  int32_t c = batch_of(prot);
  // One draw serves all workers. With a batch of 1 and 2 workers the yield is 30 to 59 times 2, so
  // 60 to 118.
  int32_t amount = (30 * c + draw(30 * c)) * workers(a);
  cm_RequestSellObjekt(he_GetData32(a, he_such::RECEIVER9), -1, prot, amount, sv_CurrentStadt, 0);
  tell_find(site, prot, amount);
}


// ---- type 11 ----

namespace w = he_watch;

// This is a byte offset into arbeit_block1, whose first byte holds the bit master_works reads. The
// value need not be aligned there, so it is copied with memcpy and not read through an int
// pointer.
constexpr int kBudget = 2; // the trade budget: a 32-bit value of the master's work block
// The limit applies to each axis by itself, so it describes a box around the stop and not a
// circle.
constexpr int32_t kCartNear = 1350;

int32_t budget_of(const gm_Character* m) {
  int32_t v;
  memcpy(&v, m->arbeit_block1 + kBudget, sizeof v);
  return v;
}
// Takes 64 bits so that callers can add a price times an amount without overflow; a result outside
// the 32-bit range is held at its limit.
void set_budget(gm_Character* m, int64_t v) {
  int32_t b = int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
  memcpy(m->arbeit_block1 + kBudget, &b, sizeof b);
}

gm_GebaeudeInst* first_building_of(int prototype) {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == prototype) return &lpGebaeudeINST[i];
  return nullptr;
}

// Asks for a transport of the cart and returns the request's slot, which the trip keeps in
// w::TRANSPORT and polls with request_done. The transport runs under the trip's own person, and
// he_RunWatchTransport relies on that when it looks for transports still under way.
int32_t request_transport(const HE* a, int32_t cart, int32_t from, int32_t to, const gm_Date& start) {
  const gm_Character* p = person_of(a);
  HE_request r;
  memset(&r, 0, sizeof r);
  r.type = HE_TRANSPORT;
  r.person_id = p ? p->id : -1;
  r.owner = -1;
  r.flags = HE_FLAG_DECIDING;
  r.start_date = start;
  // The cleared record holds 0 here, while an empty participant place is marked by -1.
  for (int32_t& id : r.participant) id = -1;
  auto put = [&r](int offset, int32_t v) { memcpy(r.data + offset, &v, sizeof v); };
  put(he_trans::CART, cart);
  put(he_trans::START, from);
  put(he_trans::GOAL, to);
  return cm_RequestAllocHE(&r);
}

// The store of a stop that trades a good: the market's stall for it, else the building's
// goods store.
gm_ObjektInst* stop_store(gm_GebaeudeInst* stop, int32_t good) {
  if (gm_IsMarkt(stop)) return gm_FindMarktstandLager(good);
  // May be null: there is no fallback to the general store here, and both unload and buy check for
  // it.
  return gm_FindInTree(gm_FirstObjekt(stop), GM_GOODS_STORE);
}

// The cart stands at its stop: near the stop's scene object with an idle figure, or held by
// the stop (the market's carts are held by the road building).
bool cart_at_stop(gm_ObjektInst* cart, gm_GebaeudeInst* stop) {
  // Being held by the stop decides at once, without any figure. Otherwise the cart needs a scene
  // object and a figure with an empty queue; if either is lacking it counts as not there, and
  // he_RunWatchTransport ends the trip.
  if (cart->parent_id == stop->id) return true;
  gm_GebaeudeInst* road = first_building_of(HE_PROT_STRASSE);
  if (gm_IsMarkt(stop) && road && cart->parent_id == road->id) return true;
  ch_Character* fig = gm_GetObjektFigur(cart);
  d3_Object* obj = fig ? ch_GetObject(fig) : nullptr;
  d3_Object* at = gm_GetGeb3DObjekt(stop);
  if (!obj || !at || !ch_QueueEmpty(fig)) return false;
  d3_Vec3 p{}, q{};
  d3_GetWorldPos(obj, &obj->pos, &p);
  d3_GetWorldPos(at, &at->pos, &q);
  float d[3] = {p.x - q.x, p.y - q.y, p.z - q.z};
  // Offsets of 1300, 0 and 1300 still pass, though the straight distance is about 1838.
  for (float v : d)
    if (v > kCartNear || -v > kCartNear) return false;
  return true;
}

// A slot of -1 means that nothing is outstanding. An answered request is cleared to -1 whatever
// its outcome, so callers learn only that it is no longer pending, not that it succeeded.
bool request_done(HE* a, int32_t offset) {
  int32_t slot = he_GetData32(a, offset);
  if (slot == -1) return true;
  if (cm_GetRequestState(slot) == CM_STATE_PENDING) return false;
  he_SetData32(a, offset, -1);
  return true;
}

// The price is cut to whole units: a market price of 7 at factor 0.9 gives 6. Results below 1,
// from 2.0e9 upwards or not a number become 0. buy refuses a price of 0, while unload still clears
// the cart at it.
int32_t unit_price(int32_t good, double factor) {
  double p = double(eval_GetMarktPreis(good, sv_CurrentStadt)) * factor;
  return p >= 1.0 && p < 2.0e9 ? int32_t(p) : 0;
}

// Handles the unload entries meant for this stop among the first n. What fits goes into the stop's
// store at 0.9 of the market price, the rest leaves the cart to receiver -1 at 0.8. With 10 on the
// cart and room for 6, the store gets 6 and the other 4 go without a receiver.
void unload(HE* a, gm_ObjektInst* load, gm_GebaeudeInst* stop, gm_Character* master, int n) {
  for (int k = 0; k < n; ++k) {
    int32_t good = he_GetData16(a, w::UNLOAD + 2 * k);
    if (!good || he_GetData32(a, w::UNLOAD_AT + 4 * k) != stop->id) continue;
    if (he_GoodsProt(good) && load) {
      gm_ObjektInst* stock = gm_FindInListe(gm_Children(load), good);
      int32_t have = stock ? stock->amount : 0;
      gm_ObjektInst* store = stop_store(stop, good);
      int32_t room = store ? eval_GetLagerFrei(store, good, have) : 0;
      int32_t amount = have < room ? have : room;
      int32_t price = unit_price(good, 0.9);
      if (amount > 0) {
        he_SetData32(a, w::SALE, cm_RequestSellObjekt(store->id, load->id, int16_t(good), amount, sv_CurrentStadt, price));
        if (master) set_budget(master, int64_t(budget_of(master)) + int64_t(price) * amount);
      }
      if (have - amount > 0)
        he_SetData32(a, w::SALE,
                     cm_RequestSellObjekt(-1, load->id, int16_t(good), have - amount, sv_CurrentStadt, unit_price(good, 0.8)));
    }
    // The entry is cleared even if nothing could be sold, because next_stop would otherwise send
    // the trip back here for it.
    he_SetData16(a, w::UNLOAD + 2 * k, 0);
    he_SetData32(a, w::UNLOAD_AT + 4 * k, -1);
  }
}

// The share of a seller's stock that is not for sale: the store's capacity times the quarters
// the stock object keeps back.
int64_t kept_back(const gm_ObjektInst* store, const gm_ObjektInst* stock) {
  // A capacity of 200 and a value of 1 in class_data[0] keep back 50. The product is formed in 64
  // bits before the division.
  return int64_t(eval_GetLagerKapazitaet(store)) * stock->class_data[0] / 4;
}

// The purchases at the stop; true when one waits for a retry.
bool buy(HE* a, gm_ObjektInst* load, gm_GebaeudeInst* stop, gm_Character* master, int n) {
  // The purse for this stop is the smaller of the master's money and his trade budget. Without a
  // master it is 0 and nothing is bought.
  int64_t money = master ? eval_GetCharGeld(master) : 0;
  if (master && budget_of(master) < money) money = budget_of(master);
  bool waits = false;
  for (int k = 0; k < n; ++k) {
    int32_t good = he_GetData16(a, w::BUY + 2 * k);
    if (!good || he_GetData32(a, w::BUY_AT + 4 * k) != stop->id) continue;
    int64_t amount = 0;
    gm_ObjektInst* store = he_GoodsProt(good) ? stop_store(stop, good) : nullptr;
    gm_ObjektInst* stock = store ? gm_FindInListe(gm_Children(store), good) : nullptr;
    // The market sells at 1.1 times the market price, another building at its own factor.
    int32_t unit = gm_IsMarkt(stop) ? unit_price(good, 1.1) : unit_price(good, double(stop->faktor));
    if (stock && load && unit >= 1) {
      // The amount is the smallest of what is for sale, what is wanted and what can be paid. With
      // 80 in stock, 50 kept back and 40 wanted, 30 are on offer; 100 money at 4 each pays for 25,
      // so 25 are bought.
      int64_t available = int64_t(stock->amount) - kept_back(store, stock);
      int64_t wanted = he_GetData32(a, w::WANTED + 4 * k);
      if (available > wanted) available = wanted;
      if (available < 0) available = 0;
      amount = money > 0 ? money / unit : 0;
      if (amount > available) amount = available;
    }
    if (amount > 0) {
      he_SetData32(a, w::SALE,
                   cm_RequestSellObjekt(load->id, store->id, int16_t(good), int32_t(amount), sv_CurrentStadt, unit));
      // Counted down here because the payment itself comes with the command; the next entry of
      // this loop must not spend the same money again.
      money -= amount * unit;
      if (master) set_budget(master, int64_t(budget_of(master)) - amount * unit);
    } else if (he_GetDataByte(a, w::RETRIES) > 0) {
      // The entry stays for another try. Any purchase, even a partial one, clears its entry, and
      // so does a failed one once no retries are left.
      waits = true;
      continue;
    }
    he_SetData16(a, w::BUY + 2 * k, 0);
    he_SetData32(a, w::BUY_AT + 4 * k, -1);
  }
  return waits;
}

// The trip goes on to its next stop; back home with nothing left to do it ends, and the
// master's trade takes the cart and its load from there.
void next_stop(HE* a, int32_t cart, int32_t stop) {
  // Open unload entries come before purchases, and the owner's building comes last. All three
  // entries of each kind are searched, since an entry names its own stop.
  int32_t next = -1;
  for (int k = 0; k < 3 && next == -1; ++k)
    if (he_GetData16(a, w::UNLOAD + 2 * k)) next = he_GetData32(a, w::UNLOAD_AT + 4 * k);
  for (int k = 0; k < 3 && next == -1; ++k)
    if (he_GetData16(a, w::BUY + 2 * k)) next = he_GetData32(a, w::BUY_AT + 4 * k);
  if (next == -1) next = a->owner;
  // Only a trip that already stands at home with no entry left ends here; one that has just
  // finished elsewhere still gets its way home.
  if (next == stop && stop == a->owner) {
    he_Free(a);
    return;
  }
  he_SetData32(a, w::STOP, next);
  // With LIMIT set no transport is requested; the way to the next stop is simply a fixed wait of 1
  // hour 30 minutes.
  if (he_GetDataByte(a, w::LIMIT)) {
    gm_AddTime(&a->next_run, 1, 30, 0);
  } else if (next == stop) {
    // There is more to do at the same stop, for instance a purchase after unloading, so the cart
    // stays and the trip runs again shortly.
    gm_AddTime(&a->next_run, 0, 5, 0);
  } else {
    he_SetData32(a, w::TRANSPORT, request_transport(a, cart, stop, next, gm_CurrentDate));
    gm_AddTime(&a->next_run, 0, 10, 0);
  }
}

// Each row gives a type number, its alloc handler and its run handler. Types 8 and 9 share both
// handlers and type 10 shares the alloc handler, so those functions branch on the record's type.
constexpr he_TypeRow kRows[] = {
    {3, he_AllocAbbau, he_RunAbbau}, // HE_ABBAU
    {4, he_AllocProduktion, he_RunProduktion}, // HE_PRODUKTION
    {5, he_AllocFreeAtOnce, he_Nothing}, // HE_PRODUKTION_FERTIG_MSG
    {8, he_AllocSuchen, he_RunSuchen}, // HE_VORKOMMEN_SUCHEN
    {9, he_AllocSuchen, he_RunSuchen}, // HE_NEUE_VORKOMMEN_SUCHEN
    {10, he_AllocSuchen, he_RunSuchenMsg}, // HE_NEUE_VORKOMMEN_SUCHEN_MSG
    {11, he_AllocWatchTransport, he_RunWatchTransport}, // HE_AI_WATCH_TRANSPORT
    {12, he_AllocObjektBauen, he_RunObjektBauen}, // HE_OBJEKT_BAUEN
    {13, he_AllocGebaeudeBauen, he_RunGebaeudeBauen}, // HE_GEBAEUDE_BAUEN
    {14, he_AllocMauerBauen, he_RunMauerBauen}, // HE_MAUER_BAUEN
    {HE_MISSION_SUPERVISOR, he_AllocMission, he_RunMission},
    {HE_MISSION_DONE_MSG, he_AllocFreeAtOnce, he_Nothing},
};

} // namespace

bool he_GoodsProt(int32_t prototype) { return prototype >= 1 && prototype <= kMaxProt; }

// A neutral mean of 0.5 gives 0, a mean of 1 gives +0.125 and one of 0 gives -0.125. An unknown
// person is treated as neutral. The result is added to a speed factor, not multiplied with it.
float he_FavourFactor(const HE* action, int32_t person_slot) {
  const gm_Character* p = gm_CharacterAt(uint16_t(person_slot));
  float mean = p ? eval_CalcGunstMittel(p, HE_PARTICIPANTS, action->participant) : 0.5f;
  return (mean - 0.5f) * 0.25f;
}

void he_DetachWorkers(HE* action) {
  uint32_t ref = he_ToRef(action);
  // A reference of 0 would match every character whose handlung is 0, so it must not reach the
  // loop.
  if (!ref) return;
  for (int32_t i = 0; i < GM_MAX_CHARACTERS; ++i)
    if (gm_Characters[i].slot != GM_SLOT_NONE && gm_Characters[i].handlung == ref)
      he_RequestChangePlayerHE(nullptr, nullptr, uint16_t(i), nullptr);
}

// Every person whose current action is this one is attached to it again (after a load).
static void reattach(HE* a, gm_GebaeudeInst* geb) {
  uint32_t ref = he_ToRef(a);
  for (int32_t i = 0; i < GM_MAX_CHARACTERS; ++i)
    if (gm_Characters[i].slot != GM_SLOT_NONE && gm_Characters[i].handlung == ref)
      he_RequestChangePlayerHE(geb, nullptr, uint16_t(i), a);
}

void he_AllocAbbau(HE* a) {
  if (refuse_product(a, "he_AllocAbbau")) return;
  int32_t need = int32_t(work_value(he_GetData16(a, he_abbau::PRODUCT)));
  // NEED is the work still missing for the next batch and starts at a full batch's value. It is a
  // whole number here, with a float copy beside it, while production keeps NEED itself as a float.
  he_SetData32(a, he_abbau::NEED, need);
  he_SetDataFloat(a, he_abbau::NEED_F, float(need));
  // work_date marks how far work has been counted, next_run the end of the next step. Both start
  // together so that the first step covers just the time between them.
  a->next_run = a->work_date = a->start_date;
  gm_AddTime(&a->next_run, 0, 0, 1);
  he_SetDataFloat(a, he_abbau::FAVOUR, he_FavourFactor(a, a->character_slot));
  he_SetDataByte(a, he_abbau::MINUTES, 0);
  reattach(a, gm_FindGebaeude(he_GetData32(a, he_abbau::SITE)));
}

void he_RunAbbau(HE* a) {
  if (a->phase == HE_PHASE_GONE || a->phase == HE_PHASE_ENDED) {
    he_DetachWorkers(a);
    he_End(a);
    return;
  }
  if (a->phase == 0) a->phase = 1;
  gm_GebaeudeInst* site = gm_FindGebaeude(he_GetData32(a, he_abbau::SITE));
  // The first run without workers only moves to phase 2. If the next run still finds none, the
  // action ends; if workers are back, it returns to phase 1 and goes on with its need unchanged.
  if (a->phase == 1 && !workers(a)) {
    a->phase = 2;
    return;
  }
  if (a->phase == 2) {
    if (!workers(a)) {
      if (!site) {
        // With the site gone the record is only marked; the branch at the top of the next run then
        // releases the workers and ends it.
        a->phase = HE_PHASE_ENDED;
      } else {
        he_DetachWorkers(a);
        he_End(a);
      }
      return;
    }
    a->phase = 1;
  }
  if (a->phase != 1 || !site) return;
  float f = 1.0f + float(eval_CalcKapazitaet(site, kWorkplaceSlots, 1)) * 0.01f;
  uint8_t minutes = he_GetDataByte(a, he_abbau::MINUTES);
  // The minute count triggers the hourly work: favour changes are sent and the stored factor is
  // refreshed. The count restarts at 0, so any minutes beyond 60 are dropped.
  if (minutes >= 60) {
    setting_favour(a, site, person_of(a));
    he_SetDataFloat(a, he_abbau::FAVOUR, he_FavourFactor(a, a->character_slot));
    minutes = 0;
  }
  // This must come before the loop below, which moves work_date forward. The sum is held at 255
  // because it is stored in one byte.
  int32_t added = minutes + eval_CalcArbeitszeit(&a->work_date, &gm_CurrentDate);
  he_SetDataByte(a, he_abbau::MINUTES, uint8_t(added > 255 ? 255 : added < 0 ? 0 : added));
  // A capacity value of 20 and a favour factor of 0.05 give 1.25. The stored factor is bounded
  // because it may come from a saved record.
  float step = f + bounded(he_GetDataFloat(a, he_abbau::FAVOUR), -1.0f, 1.0f, 0.0f);
  int32_t product = he_GetData16(a, he_abbau::PRODUCT);
  int32_t value = int32_t(work_value(product));
  if (value <= 0) { // a product of the saved data that cannot be mined
    abbau_unit_missing(a, product, site);
    return;
  }
  int32_t deposit = he_GetData32(a, he_abbau::DEPOSIT), receiver = he_GetData32(a, he_abbau::RECEIVER);
  // Workers of the first kind count double in mining: 2 and 3 make a crew of 7.
  const int64_t crew = weighted_crew(a->param[HE_WORKERS_1], 2, a->param[HE_WORKERS_2]);
  // The lower bound equals the batches one step may finish, and it never falls below what an
  // int32_t can hold, so the conversion of the need stays defined.
  const double floor_need = std::max(-double(kMaxBatchesPerStep) * double(value), double(INT32_MIN));
  int32_t need = he_GetData32(a, he_abbau::NEED);
  // Catches up step by step to the clock. With a value of 60 and a need of 20, a work time of 15
  // by a crew of 2 at speed 1.0 does 30: the need falls to -10, one batch is delivered and 50
  // remain.
  for (int32_t steps = 0; steps < kMaxStepsPerRun && before_clock(a->next_run); ++steps) {
    double work = double(eval_CalcArbeitszeit(&a->work_date, &a->next_run)) * double(crew) * double(step);
    double left = double(need) - work;
    need = int32_t(left > double(INT32_MAX) ? double(INT32_MAX) : left < floor_need ? floor_need : left);
    for (int32_t batches = 0; need <= 0; ++batches) {
      if (batches >= kMaxBatchesPerStep) { // more than a step can finish: the rest is dropped
        need = value;
        break;
      }
      gm_ObjektInst* stock = holder_find(deposit, product);
      if (!stock) {
        abbau_unit_missing(a, product, site);
        return;
      }
      int32_t batch = batch_of(product);
      // The last batch may be smaller than usual: it takes what the deposit still holds.
      cm_RequestSellObjekt(receiver, deposit, int16_t(product), stock->amount < batch ? stock->amount : batch,
                           sv_CurrentStadt, 0);
      need += value;
    }
    a->work_date = a->next_run;
    gm_AddTime(&a->next_run, 0, 0, 5);
  }
  he_SetData32(a, he_abbau::NEED, need);
  he_SetDataFloat(a, he_abbau::NEED_F, float(need));
}

void he_AllocProduktion(HE* a) {
  if (refuse_product(a, "he_AllocProduktion")) return;
  float need = float(work_value(he_GetData16(a, he_prod::PRODUCT)));
  he_SetDataFloat(a, he_prod::NEED, need);
  he_SetDataFloat(a, he_prod::NEED_F, need);
  a->next_run = a->work_date = a->start_date;
  gm_AddTime(&a->next_run, 0, 0, 1);
  he_SetDataFloat(a, he_prod::FAVOUR, he_FavourFactor(a, a->character_slot));
  he_SetDataByte(a, he_prod::MINUTES, 0);
  // -1 means no production command outstanding. HEALTH starts at full and is first measured when
  // an hour of work has been counted.
  he_SetData32(a, he_prod::PENDING, -1);
  he_SetData32(a, he_prod::STOPPED, 0);
  he_SetDataFloat(a, he_prod::HEALTH, 1.0f);
  reattach(a, gm_FindGebaeude(he_GetData32(a, he_prod::WORKSHOP)));
}

void he_RunProduktion(HE* a) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(he_GetData32(a, he_prod::WORKSHOP));
  if (a->character_slot == HE_NO_CHARACTER) {
    he_DetachWorkers(a);
    he_Free(a);
    return;
  }
  if (a->phase == HE_PHASE_GONE || a->phase == HE_PHASE_ENDED) {
    produktion_end(a, geb);
    return;
  }
  if (a->phase == 0) {
    a->phase = 1;
    if (geb) cm_RequestGebRauch(geb->id); // the chimney smokes while it works
  }
  if (a->phase == 1 && !workers(a)) {
    a->phase = 2;
    return;
  }
  if (a->phase == 2) {
    if (!workers(a)) {
      if (!geb) a->phase = HE_PHASE_ENDED;
      else produktion_end(a, geb);
      return;
    }
    a->phase = 1;
  }
  if (a->phase != 1) return;
  int32_t pending = he_GetData32(a, he_prod::PENDING);
  if (pending != -1) {
    // Only one production command is under way at a time. The store checks below have to see the
    // stock as the last batch left it.
    if (cm_GetRequestState(pending) == CM_STATE_PENDING) return;
    he_SetData32(a, he_prod::PENDING, -1);
  }
  if (!geb) {
    a->phase = HE_PHASE_ENDED;
    return;
  }
  float m = workshop_speed(geb);
  uint8_t minutes = he_GetDataByte(a, he_prod::MINUTES);
  if (minutes >= 60) {
    setting_favour(a, geb, gm_CharacterAt(geb->besitzer));
    he_SetDataFloat(a, he_prod::HEALTH, average_health(a, he_GetDataFloat(a, he_prod::HEALTH)));
    gm_Hook.sv_CountHEWorkers(a);
    // From the first full hour on, favour is measured against the building's owner instead of the
    // action's own character.
    he_SetDataFloat(a, he_prod::FAVOUR, he_FavourFactor(a, geb->besitzer));
    minutes = 0;
  }
  int32_t added = minutes + eval_CalcArbeitszeit(&a->work_date, &gm_CurrentDate);
  he_SetDataByte(a, he_prod::MINUTES, uint8_t(added > 255 ? 255 : added < 0 ? 0 : added));
  // The work setting acts both ways: each step above 2 adds 0.1 speed here and costs favour in
  // setting_favour. With a speed of 1.2, favour 0.05, setting 3 and health 0.8 the factor is 1.35
  // times 0.8, so 1.08.
  float F = (m + bounded(he_GetDataFloat(a, he_prod::FAVOUR), -1.0f, 1.0f, 0.0f) + 0.1f * float(geb->zustand14 - 2)) *
            bounded(he_GetDataFloat(a, he_prod::HEALTH), 0.0f, 1.0f, 1.0f);

  gm_ObjektInst* store = gm_FindObjekt(he_GetData32(a, he_prod::STORE));
  if (!store || (store->prototype != GM_GOODS_STORE && store->prototype != GM_GENERAL_STORE)) {
    he_DetachWorkers(a);
    he_End(a);
    return;
  }
  int32_t product = he_GetData16(a, he_prod::PRODUCT);
  StopReason r = stop_reason(store, product, geb);
  bool stopped = he_GetData32(a, he_prod::STOPPED) != 0;
  if (r.text != -1) {
    // The message and the use request go out once per stop. Later runs with the reason still
    // present only look again after another wait.
    if (!stopped) {
      gm_Character* owner = gm_CharacterAt(geb->besitzer);
      // An owner whose master runs the shop himself gets no message. The action's serial is passed
      // as the message's owner so that resuming can find and remove it.
      if (!master_works(geb) && owner && (owner->kind == 6 || owner->kind == 7))
        he_MessageBoxQuickjump(owner->id, a->serial, r.text, 0, HE_ICON_PRODUKTION, geb->id, work_room_id(geb), nullptr,
                               r.speech, {io_Geb(geb), name_of(product)});
      cm_RequestGebRauch(geb->id);
      he_SetData32(a, he_prod::STOPPED, 1);
    }
    he_SetData32(a, he_prod::PENDING, -1);
    gm_AddTime(&a->next_run, 0, 5, 0);
    // Moving work_date along keeps the idle time from being counted as work when production
    // resumes.
    a->work_date = a->next_run;
    return;
  }
  if (stopped) {
    // The shortage is over, so its messages are removed; they are found by the serial they were
    // created with.
    for (HE* msg = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_MESSAGEBOX), HE_KEY_OWNER, a->serial); msg;
         msg = he_fn_Handlung())
      he_Free(msg);
    he_SetData32(a, he_prod::STOPPED, 0);
    if (a->icon >= 0) he_FreeGfxInfo(a->icon);
    cm_RequestGebRauch(geb->id);
    a->work_date = a->next_run;
  }
  float value = float(work_value(product));
  if (!(value >= 1.0f)) { // a product of the saved data that cannot be made
    produktion_end(a, geb);
    return;
  }
  // The first kind of worker counts 1.3 here, not double as in mining: 2 and 3 make 5.6.
  float crew = 1.3f * float(std::clamp<int64_t>(a->param[HE_WORKERS_1], 0, kMaxCrew)) +
               float(std::clamp<int64_t>(a->param[HE_WORKERS_2], 0, kMaxCrew));
  const float floor_need = -float(kMaxBatchesPerStep) * value;
  float need = he_GetDataFloat(a, he_prod::NEED);
  // A saved need that is infinite or not a number would never settle in the loop, so the batch
  // starts afresh.
  if (!std::isfinite(need)) need = value;
  for (int32_t steps = 0; steps < kMaxStepsPerRun && before_clock(a->next_run); ++steps) {
    need = bounded(need - float(eval_CalcArbeitszeit(&a->work_date, &a->next_run)) * crew * F, floor_need,
                   std::numeric_limits<float>::max(), value);
    int32_t n = 0;
    // All batches of a step go out in one command. With a value of 30, a need of 10 and 50 work
    // done, the need falls to -40; two additions bring it to 20 and n is 2.
    while (need <= 0.0f && n < kMaxBatchesPerStep) {
      need += value;
      ++n;
    }
    if (need <= 0.0f) need = value; // what float rounding leaves of the bound
    if (n > 0) he_SetData32(a, he_prod::PENDING, cm_RequestProduktion(store->id, int16_t(product), n));
    a->work_date = a->next_run;
    gm_AddTime(&a->next_run, 0, 1, 0);
    if (n > 0) break; // the next step waits for the command
  }
  he_SetDataFloat(a, he_prod::NEED, need);
  he_SetDataFloat(a, he_prod::NEED_F, need);
}

// A find message needs a valid good and gets no dates here. Type 8 needs a valid material from its
// requester; type 9 needs none, since prospect chooses the deposit itself.
void he_AllocSuchen(HE* a) {
  if (a->type == HE_NEUE_VORKOMMEN_SUCHEN_MSG) {
    int32_t found = he_GetData32(a, he_such::FOUND);
    if (!he_GoodsProt(found)) he_Free(a);
    return;
  }
  if (a->type == HE_VORKOMMEN_SUCHEN && !he_GoodsProt(he_GetData16(a, he_such::MATERIAL))) {
    err_Message("he_AllocSuchen: no such material");
    he_Free(a);
    return;
  }
  a->next_run = a->work_date = a->start_date;
  // The draw sets how long the search takes: 4 hours to 4 hours 59 minutes for type 8, 7 hours 30
  // to 7 hours 59 minutes for type 9. he_RunSuchen then settles the whole search in a single run.
  if (a->type == HE_VORKOMMEN_SUCHEN) gm_AddTime(&a->next_run, 4, draw(60), 0);
  else gm_AddTime(&a->next_run, 7, 30 + draw(30), 0);
}

void he_RunSuchen(HE* a) {
  if (a->phase == HE_PHASE_GONE || a->phase == HE_PHASE_ENDED) {
    he_DetachWorkers(a);
    he_End(a);
    return;
  }
  if (a->phase == 0) a->phase = 1;
  // Unlike mining and production there is no second chance: if nobody is at work when the search
  // is due, it ends without a find.
  if (!workers(a)) {
    he_DetachWorkers(a);
    he_End(a);
    return;
  }
  bool nine = a->type == HE_NEUE_VORKOMMEN_SUCHEN;
  gm_GebaeudeInst* site = gm_FindGebaeude(he_GetData32(a, nine ? he_such::SITE9 : he_such::SITE8));
  if (!site) {
    a->phase = HE_PHASE_ENDED;
    return;
  }
  if (nine) {
    prospect(a, site);
  } else {
    int32_t material = he_GetData16(a, he_such::MATERIAL);
    int32_t c = batch_of(material);
    // One draw for all workers again: a batch of 2 and 3 workers give 80 to 159 times 3, so 240 to
    // 477.
    int32_t amount = (40 * c + draw(40 * c)) * workers(a);
    cm_RequestSellObjekt(he_GetData32(a, he_such::RECEIVER8), -1, int16_t(material), amount, sv_CurrentStadt, 0);
    tell_find(site, material, amount);
  }
  he_DetachWorkers(a);
  he_End(a);
}

void he_RunSuchenMsg(HE* a) {
  if (a->phase == HE_PHASE_GONE || a->phase == HE_PHASE_ENDED) {
    he_Free(a);
    return;
  }
  // The first run builds the entry in the event bar and its text; later runs only wait for the
  // confirming click.
  if (a->phase == 0) {
    he_AddToEventBar(a, 0, 0, "Misc\\EventMessagebox", HE_ICON_PRODUKTION);
    he_EventBarSlot* slot = he_EventBarSlotOf(a);
    d2_Form* f = slot ? d2_GetForm(slot->form) : nullptr;
    if (f && f->window_count > 0) {
      d2_SetForm(slot->form, 0);
      io_Text(io_TextRef("HE_NEUE_VORKOMMEN_SUCHEN_MSG: Ich bin ein Bug !!! %s gefunden!!"),
              {name_of(he_GetData32(a, he_such::FOUND))});
    }
    a->phase = 1;
    return;
  }
  he_EventBarSlot* slot = he_EventBarSlotOf(a);
  // The click id alone is not enough, because another form may have received the click; it must
  // belong to this message's own form.
  if (slot && d2_ClickId == HE_CLICK_CONFIRM && d2_GetForm(slot->form) && d2_ClickForm == slot->form) {
    he_RemoveFromEventBar(a);
    he_Free(a);
  }
}

void he_AllocWatchTransport(HE* a) {
  // A trip is planned and carried out by one machine only.
  if (a->flags & (HE_FLAG_DECIDING | HE_FLAG_FOLLOWER)) {
    he_Free(a);
    return;
  }
  int32_t cart_id = he_GetData32(a, w::CART);
  // A cart can serve only one trip of an owner. If another record already has this cart, the new
  // one gives way and the running trip is left alone.
  for (HE* b = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_AI_WATCH_TRANSPORT), HE_KEY_OWNER, a->owner); b;
       b = he_fn_Handlung())
    if (b != a && he_GetData32(b, w::CART) == cart_id) {
      he_Free(a);
      return;
    }
  // 0 is an empty entry and allowed. A single invalid good, here or among the purchases, drops the
  // whole trip before any transport is requested.
  for (int k = 0; k < 3; ++k)
    if (int32_t g = he_GetData16(a, w::UNLOAD + 2 * k); g && !he_GoodsProt(g)) return he_Free(a);
  for (int k = 0; k < 3; ++k)
    if (int32_t g = he_GetData16(a, w::BUY + 2 * k); g && !he_GoodsProt(g)) return he_Free(a);
  a->work_date = a->next_run = a->start_date;
  gm_AddTime(&a->next_run, 0, 1, 0);
  he_SetData32(a, w::SALE, -1);
  he_SetData32(a, w::TRANSPORT, -1);
  if (!gm_FindObjekt(cart_id)) {
    he_Free(a);
    return;
  }
  // With LIMIT the first leg is a wait that adds to the minute above, 1 hour 31 minutes in all;
  // otherwise the cart is sent from the owner's building to the first stop.
  if (he_GetDataByte(a, w::LIMIT))
    gm_AddTime(&a->next_run, 1, 30, 0);
  else
    he_SetData32(a, w::TRANSPORT, request_transport(a, cart_id, a->owner, he_GetData32(a, w::STOP), a->start_date));
  // Waiting for goods makes sense only with a master to pay for them, so without one a failed
  // purchase is dropped at once. This count is for the whole trip and is not refilled at later
  // stops.
  he_SetDataByte(a, w::RETRIES, gm_FindCharacter(he_GetData32(a, w::MASTER)) ? 4 : 0);
}

void he_RunWatchTransport(HE* a) {
  // A trip does not end with its character: it is handed to gm_StadtCharacter and carries on.
  if (a->phase == HE_PHASE_GONE) {
    a->phase = 0;
    if (gm_StadtCharacter) he_SetCharacter(a, gm_StadtCharacter->slot);
  }
  // Both are asked before the test so that each answered slot is cleared, even while the other is
  // still pending. Load, stock and money are only read once the last sale has been settled.
  bool sale = request_done(a, w::SALE), transport = request_done(a, w::TRANSPORT);
  if (!sale || !transport) {
    gm_AddTime(&a->next_run, 0, 1, 0);
    return;
  }
  gm_ObjektInst* cart = gm_FindObjekt(he_GetData32(a, w::CART));
  gm_GebaeudeInst* stop = gm_FindGebaeude(he_GetData32(a, w::STOP));
  if (!cart || !stop) {
    he_End(a);
    return;
  }
  // A transport of the cart still runs: the cart is on its way.
  for (HE* t = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_TRANSPORT), HE_KEY_PERSON, int32_t(a->character_slot)); t;
       t = he_fn_Handlung())
    if (he_GetData32(t, he_trans::CART) == cart->id) {
      gm_AddTime(&a->next_run, 0, 5, 0);
      return;
    }
  // A trip with LIMIT has no transport that could bring the cart to the stop, so its position is
  // not checked.
  if (!he_GetDataByte(a, w::LIMIT) && !cart_at_stop(cart, stop)) {
    he_End(a);
    return;
  }
  gm_ObjektInst* load = gm_FindInListe(gm_Children(cart), EVAL_LAGER_KARREN);
  int n = load ? load->class_data[0] : 0;
  // The trip record has three entries of each kind, so a cart with more kinds uses only three.
  if (n > 3) n = 3;
  // A cart of fewer kinds than the trip ordered drops the rest here: unhandled, they would
  // hold the trip at this stop for ever.
  for (int k = n > 0 ? n : 0; k < 3; ++k) {
    if (he_GetData32(a, w::UNLOAD_AT + 4 * k) == stop->id) {
      he_SetData16(a, w::UNLOAD + 2 * k, 0);
      he_SetData32(a, w::UNLOAD_AT + 4 * k, -1);
    }
    if (he_GetData32(a, w::BUY_AT + 4 * k) == stop->id) {
      he_SetData16(a, w::BUY + 2 * k, 0);
      he_SetData32(a, w::BUY_AT + 4 * k, -1);
    }
  }
  // A load object without separate kinds, or none at all: whatever lies in it goes to the stop's
  // store at price 0, with the general store as fallback.
  if (n <= 0) {
    gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(stop), GM_GOODS_STORE);
    if (!store) store = gm_FindInTree(gm_FirstObjekt(stop), GM_GENERAL_STORE);
    for (gm_ObjektInst* o = load ? gm_Children(load) : nullptr; o && store; o = gm_Next(o))
      if (o->amount > 0) cm_RequestSellObjekt(store->id, load->id, o->prototype, o->amount, sv_CurrentStadt, 0);
    if (stop->id == a->owner) { // home: nothing more to follow
      he_End(a);
      return;
    }
    gm_AddTime(&a->next_run, 0, 5, 0);
    return;
  }
  gm_Character* master = gm_FindCharacter(he_GetData32(a, w::MASTER));
  bool unloads = false;
  for (int k = 0; k < n; ++k) unloads |= he_GetData16(a, w::UNLOAD + 2 * k) != 0;
  bool waits = false;
  // Purchases wait until no unload entry is left among the first n, even one for another stop.
  // Unloading and buying at one stop therefore take two runs.
  if (unloads) unload(a, load, stop, master, n);
  else waits = buy(a, load, stop, master, n);
  uint8_t retries = he_GetDataByte(a, w::RETRIES);
  if (waits && retries > 0) {
    // From 20 hours on there is one last try shortly after, with no retries left, so open
    // purchases are then dropped. Earlier in the day the trip waits half an hour per retry: 4
    // retries make about two hours.
    if (gm_CurrentDate.hour >= 20) {
      gm_AddTime(&a->next_run, 0, 5, 0);
      he_SetDataByte(a, w::RETRIES, 0);
    } else {
      gm_AddTime(&a->next_run, 0, 30, 0);
      he_SetDataByte(a, w::RETRIES, uint8_t(retries - 1));
    }
    return;
  }
  // This may free the record, so nothing may use it afterwards.
  next_stop(a, cart->id, stop->id);
}

int he_ProdRegister() {
  return he_RegisterRows(kRows);
}

int he_ProdExit() { return 0; }
void he_ProdCharacterRemoved(uint16_t) {}

uint32_t he_ProduktionZeit(int32_t prototype) {
  if (!he_GoodsProt(prototype)) return 0;
  const gm_ObjektProt* p = gm_ObjProt(prototype);
  // A time above the int32_t range counts as unmakeable, because mining converts the value to a
  // signed number and would otherwise see a negative one.
  if (!p || p->zeit == 0 || p->zeit > uint32_t(INT32_MAX)) return 0;
  return p->zeit;
}
