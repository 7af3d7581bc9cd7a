/*
 * Requests a batch of building works and follows each from its request to its end. Every request
 * goes through send(), which records its request slot in a table; resolving later turns finished
 * slots into action serials, and printing looks those serials up to tell running works from ended
 * ones. The head, building, cart and store are remembered as ids, not pointers, and looked up
 * afresh for each print. The start call empties the table and must precede the requests, or a
 * second batch would be added to the first.
 */
#include "tools/driver/drv_works.h"

#include <cstring>

#include "actions/handlers/he_gebwerk.h"
#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"

namespace {

constexpr int16_t kHobelbank = 390;    // an upgrade object (class 6) of the demo data
constexpr int16_t kWerkzeugwand = 391; // a room's fitting of the demo data
constexpr int16_t kKammer = 20;        // a room
constexpr uint8_t kKlasseRathaus = 15;

// A work's life: first only the request slot is known, then either the serial is filled in or
// freed is set, and after that the entry no longer changes.
struct Work {
  uint8_t type;
  int32_t request;
  int32_t serial; // -1 until known
  bool freed;     // freed at its creation
};
Work g_works[16];
int g_count = 0;
int32_t g_head = -1, g_workshop = -1, g_cart = -1, g_store = -1;

gm_GebaeudeInst* own_workshop(const gm_Character* p) {
  for (int i = 0; p && lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& b = lpGebaeudeINST[i];
    // A building counts only if it has both a workshop and a goods store among its objects, since
    // works are requested on both. A null person ends the loop at once and gives null.
    if (b.prototype && b.besitzer == p->slot && gm_GetWerkstatt(&b) && gm_FindInTree(gm_FirstObjekt(&b), GM_GOODS_STORE))
      return &b;
  }
  return nullptr;
}

// The machine's head: the player's, else (a game of computer masters only) the first master
// with a workshop of his own.
gm_Character* head() {
  if (gm_CurrentPlayer && gm_CurrentPlayer->kind == 6) return gm_CurrentPlayer;
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 6) return &c;
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 5 && own_workshop(&c)) return &c;
  return nullptr;
}

// The fallback may be a building that the person does not own; it is used only if he has no
// workshop that qualifies.
gm_GebaeudeInst* workshop_of(const gm_Character* p, int32_t fallback) {
  gm_GebaeudeInst* own = own_workshop(p);
  return own ? own : gm_FindGebaeude(fallback);
}

gm_ObjektInst* cart_of(const gm_GebaeudeInst* geb) {
  for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i) {
    gm_ObjektInst& o = lpObjekteINST[i];
    // A cart belongs to the building either by the building id at the start of its data or by
    // standing in it, so one that is away is found by the id.
    if (o.prototype && gm_ObjKlasse(o.prototype) == GM_OBJ_CART_KLASSE &&
        (gm_GetInt32(o.class_data, 0) == geb->id || gm_FindObjektGebaeude(&o) == geb))
      return &o;
  }
  return nullptr;
}

// Takes a plain function pointer, so the conditions passed in cannot capture locals; what they
// need must be a constant or a global such as g_head.
gm_GebaeudeInst* first_where(bool (*take)(const gm_GebaeudeInst&)) {
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype && take(lpGebaeudeINST[i])) return &lpGebaeudeINST[i];
  return nullptr;
}

// Writes four bytes at a byte offset that need not be aligned. Prototype fields of two bytes are
// copied separately where four would reach into what follows.
void put(HE_request& r, int at, int32_t v) { memcpy(r.data + at, &v, 4); }

void send(HE_request& r) {
  // A full table drops the work before it is requested, so no action is started that could not be
  // followed. The batch below makes at most 12 entries, which leaves 4 of the 16 free.
  if (g_count >= int(sizeof g_works / sizeof g_works[0])) return;
  g_works[g_count++] = Work{r.type, cm_RequestAllocHE(&r), -1, false};
}

HE_request request(uint8_t type, const gm_Character* p, int32_t owner, uint8_t flags = HE_FLAG_RESTRICTED) {
  HE_request r = he_NewRequest(type, p ? p->id : -1, flags);
  r.owner = owner;
  return r;
}

void print_building(FILE* out, int32_t round) {
  const gm_GebaeudeInst* geb = gm_FindGebaeude(g_workshop);
  // A building that no longer exists prints nothing. A missing store or cart does not stop the
  // line; its values are printed as -1.
  if (!out || !geb) return;
  const gm_ObjektInst* store = gm_FindObjekt(g_store);
  const gm_ObjektInst* cart = gm_FindObjekt(g_cart);
  fprintf(out, "round %d works head %d building %d prototype %d condition %d flags 0x%04x slots %d/%d extensions %d cart %d\n",
          int(round), int(g_head), int(geb->id), int(geb->prototype), int(geb->zustand), unsigned(geb->status),
          store ? int(store->class_data[0]) : -1, store ? int(store->class_data[1]) : -1, store ? int(store->amount) : -1,
          cart ? int(cart->condition) : -1);
}

} // namespace

void drv_WorksStart() {
  g_count = 0;
  g_head = g_workshop = g_cart = g_store = -1;
}

void drv_WorksRequest(int32_t fallback_workshop, FILE* out) {
  gm_Character* p = head();
  gm_GebaeudeInst* geb = workshop_of(p, fallback_workshop);
  // Without a head or a building nothing is sent and the table stays empty, which the printing
  // reports as no works.
  if (!p || !geb) return;
  // Set before any request, because the search for another master's building further down reads
  // g_head.
  g_head = p->id;
  g_workshop = geb->id;
  gm_ObjektInst* room = gm_GetWerkstatt(geb);
  gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(geb), GM_GOODS_STORE);
  gm_ObjektInst* cart = cart_of(geb);
  g_store = store ? store->id : -1;
  g_cart = cart ? cart->id : -1;
  // Printed ahead of the requests, so that round 0 shows the state the later lines can be compared
  // with.
  print_building(out, 0);

  HE_request r = request(HE_UPGRADE_DUMMY, p, geb->id);
  memcpy(r.data + he_upd::PROT, &kWerkzeugwand, 2);
  put(r, he_upd::ROOM, room ? room->id : -1);
  send(r);
  r = request(HE_OBJEKT_BAUEN, p, geb->id);
  put(r, he_objb::BUILDING, geb->id);
  put(r, he_objb::PERSON, p->id);
  put(r, he_objb::PROT, kHobelbank);
  send(r);
  // This work has neither person nor building, so both are passed as none, and it carries the
  // deciding flag in place of the default restricted one.
  r = request(HE_MAUER_BAUEN, nullptr, -1, HE_FLAG_DECIDING);
  send(r);
  if (cart) {
    r = request(HE_REPARATUR, p, geb->id);
    put(r, he_rep::OBJECT, cart->id);
    put(r, he_rep::POINTS, 10);
    put(r, he_rep::PER_POINT, 4);
    put(r, he_rep::NOTICE, 1);
    send(r);
  }
  if (store) {
    r = request(HE_LAGERSLOTS_BAUEN, p, geb->id);
    put(r, he_lag::STORE, store->id);
    put(r, he_lag::ORDINARY, 1);
    send(r);
    r = request(HE_LAGER_ERWEITERN, p, geb->id);
    put(r, he_lag::STORE, store->id);
    put(r, he_lag::ORDINARY, 1);
    send(r);
  }
  // Offered at four times what finds a buyer at even odds: it stays for sale.
  r = request(HE_GEB_VERKAUFEN, p, geb->id, HE_FLAG_DECIDING);
  put(r, he_verk::BUILDING, geb->id);
  // With a building value of 1000 the price is 4 * (1000 + 256) = 5024.
  put(r, he_verk::PRICE, 4 * (eval_CalcGebWert(geb, geb->zustand) + 256));
  send(r);
  r = request(HE_GEB_RENOVIEREN, p, -1);
  put(r, he_reno::BUILDING, geb->id);
  put(r, he_reno::POINTS, 10);
  send(r);
  r = request(HE_GEB_UPGRADEN, p, -1);
  put(r, he_gakt::BUILDING, geb->id);
  send(r);
  r = request(HE_GEB_RAUM_UPGRADEN, p, -1);
  put(r, he_gakt::BUILDING, geb->id);
  memcpy(r.data + he_gakt::ROOM_PROT, &kKammer, 2);
  send(r);
  // The town hall is found by class and is not the head's building; without one the demolition is
  // left out.
  if (gm_GebaeudeInst* rathaus = first_where([](const gm_GebaeudeInst& b) { return gm_GebKlasse(&b) == kKlasseRathaus; })) {
    r = request(HE_GEB_ABREISSEN, p, -1);
    put(r, he_gakt::BUILDING, rathaus->id);
    send(r);
  }
  // The head's offer for a computer master's building: its owner decides.
  if (gm_GebaeudeInst* other = first_where([](const gm_GebaeudeInst& b) {
        const gm_Character* o = gm_CharacterAt(b.besitzer);
        // The head is excluded by id because he may himself be of kind 5 in a game of computer
        // masters, and would then be offered his own building.
        return o && o->id != g_head && (o->kind == 3 || o->kind == 5) &&
               gm_GetWerkstatt(const_cast<gm_GebaeudeInst*>(&b));
      })) {
    // The roles are turned round here: the action's person is the building's owner, who has to
    // answer, and the head appears only as the buyer in the data.
    r = request(HE_GEB_KAUFANGEBOT, gm_CharacterAt(other->besitzer), other->id, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
    put(r, he_gakt::BUILDING, other->id);
    put(r, he_gakt::PRICE, 100);
    put(r, he_gakt::BUYER, p->id);
    send(r);
  }
}

void drv_WorksResolve() {
  for (int i = 0; i < g_count; ++i) {
    Work& w = g_works[i];
    // Works already settled are skipped, so this can be called any number of times; pending ones
    // are tried again at the next call.
    if (w.serial >= 0 || w.freed || cm_GetRequestState(w.request) != CM_STATE_DONE) continue;
    const cm_RequestSlot& s = cm_RequestSlots[w.request];
    // A request that is done but gives no action is marked as freed, which keeps it apart from one
    // that has not been carried out yet.
    HE* a = s.kind == CM_RESULT_HE ? he_FromRef(cm_GetRequestResult(w.request)) : nullptr;
    if (a) w.serial = a->serial;
    else w.freed = true;
  }
}

void drv_WorksPrint(FILE* out, int32_t round) {
  if (!out) return;
  // Resolved first, so that a work created since the last call appears with its serial in this
  // round.
  drv_WorksResolve();
  for (int i = 0; i < g_count; ++i) {
    const Work& w = g_works[i];
    const HE* a = w.serial >= 0 ? he_FindSerial(w.serial) : nullptr;
    // The order matters: a freed work also has serial -1 and would otherwise read as not created.
    // A known serial that is no longer found means the action has ended.
    const char* state = w.freed ? "freed at once" : w.serial < 0 ? "not created" : a ? "running" : "ended";
    fprintf(out, "round %d work %s serial %d %s", int(round), he_GetTypeName(w.type), int(w.serial), state);
    if (a) fprintf(out, " phase %d", int(a->phase));
    fprintf(out, "\n");
  }
  if (!g_count) fprintf(out, "round %d works none: no head with a workshop\n", int(round));
  print_building(out, round);
}
