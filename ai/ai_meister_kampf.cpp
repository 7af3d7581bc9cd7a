// The masters of the guard houses, thieves' houses and robbers' camps, who send their idle
// people out on patrols, inspections, spying, break-ins, kidnappings, pickpocketing,
// protection rackets, ambushes and attacks on rival houses; and the bank's master, who sets
// its credit rate and keeps its reserves. They run on the machine that decides for the
// master; every effect is a requested action, a transfer or a field packet. The draws are
// this machine's own (ai_Rnd).
#include "ai/ai_meister.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "actions/handlers/he_wache.h"
#include "ai/ai.h"
#include "ai/ai_handel.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_goods.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_diebe.h"
#include "town/stadt.h"
#include "town/town_services.h"

// Drawn by index in put_spot. The longest name here has 24 characters, so each fits the 32-byte
// field with its terminator; a longer one than 31 would be cut there and no longer match its
// place.
const char* const ai_LauerSpots[AI_SPOTS] = {
    "sp_AUFLAUERLEGEN_NORDEN",  "sp_AUFLAUERLEGEN_OSTEN",   "sp_AUFLAUERLEGEN_SUEDEN",  "sp_AUFLAUERLEGEN_WESTEN",
    "sp_AUFLAUERLEGEN_STADT_1", "sp_AUFLAUERLEGEN_STADT_2", "sp_AUFLAUERLEGEN_STADT_3", "sp_AUFLAUERLEGEN_STADT_4",
};

static_assert(AI_WORK_TARGET + 4 <= int(sizeof(decltype(gm_Character::arbeit_block1))));

int32_t ai_GetZiel(const gm_Character* m) { return gm_GetInt32(m->arbeit_block1, AI_WORK_TARGET); }
void ai_SetZiel(gm_Character* m, int32_t id) { gm_SetInt32(m->arbeit_block1, AI_WORK_TARGET, id); }

namespace {

// Carried by the street patrol, countryside patrol, ambush and protection requests; the others
// built here carry kFlagsOwn.
constexpr uint8_t kFlagsDecide = HE_FLAG_DECIDING;
constexpr uint8_t kFlagsOwn = HE_FLAG_RESTRICTED;
constexpr int kKredit = 35;
constexpr int kGesetzZins = 13;
constexpr int16_t kKeller = 101;     // the thieves' cellar with the cell
// This and the two objects below decide what a house can do: without kKeller no kidnapping is
// requested, and without its training object a thieves' or guard house plans no training.
constexpr int16_t kDiebTraining = 96;
constexpr int16_t kSchiessscheibe = 52;
constexpr int16_t kLagerAllgemein = GM_GENERAL_STORE; // 278
constexpr int16_t kLagerWaren = GM_GOODS_STORE;       // 42
constexpr uint8_t kRaumKlasse = 2;

// Null counts as no head, so callers that must have an owner test for one separately.
bool head(const gm_Character* c) { return c && (c->kind == 6 || c->kind == 7); }
// Buildings with this bit are passed over in the target searches, except in the street patrol's.
bool flagged(const gm_GebaeudeInst& g) { return (g.status & 1) != 0; }

// Null for an empty slot and while the table does not exist, so the loops can run over all
// GM_MAX_GEBAEUDE indices without further tests.
gm_GebaeudeInst* used(int i) {
  gm_GebaeudeInst* g = lpGebaeudeINST ? &lpGebaeudeINST[i] : nullptr;
  return g && g->prototype ? g : nullptr;
}

bool is_person_of(const gm_Character& c, const gm_GebaeudeInst* geb) {
  return c.slot != GM_SLOT_NONE && c.active && c.kind != 10 && c.job != 0 && c.beruf == 0 &&
         gm_GetArbeitsplatz(&c) == geb;
}

// A building owned by another person than the house's owner and than any human head.
bool rival_owned(const gm_GebaeudeInst& g, const gm_Character* owner) {
  const gm_Character* o = gm_CharacterAt(g.besitzer);
  return o && o != owner && !head(o);
}

// Everything not set here is zero, including the data bytes. Zero is not the mark for nobody: a
// caller that leaves a person or room word of the data unused must write -1 itself, as the street
// patrol does for its empty guard places.
HE_request fight_request(uint8_t type, const gm_Character* owner, const gm_GebaeudeInst* geb, uint8_t flags) {
  HE_request r;
  std::memset(&r, 0, sizeof r);
  r.type = type;
  r.person_id = owner->id;
  r.owner = geb->id;
  r.flags = flags;
  r.start_date = gm_CurrentDate;
  for (int32_t& p : r.participant) p = -1;
  return r;
}

// Up to n idle people into the participant words; how many.
int put_workers(HE_request& r, const ai_Leute& l, int n) {
  // Takes people from the front of the list, so the same ones go first each time. The result can
  // be below n, and callers compare it with the smallest party their action needs before sending.
  int k = 0;
  for (; k < n && k < l.idle && k < HE_PARTICIPANTS; ++k) r.participant[k] = l.ids[k];
  return k;
}

// A spot name of the eight, copied into the 32 bytes with its terminator.
void put_spot(uint8_t* at) {
  const char* spot = ai_LauerSpots[ai_Rnd(AI_SPOTS)];
  // At most 31 bytes are copied and memcpy brings no terminator along, so the zero below is needed
  // and lands inside the field.
  const size_t n = strnlen(spot, ai_kampf::SPOT_SIZE - 1);
  std::memcpy(at, spot, n);
  at[n] = 0;
}

// The people of this machine's requests still on their way: until the action exists they are
// no more free than its people (a request may come back hours of game time later).
struct Unterwegs {
  // The command slot whose state tells whether the request is still pending.
  int32_t slot;
  // Game time of sending, which lets an entry expire even if its slot still reads as pending.
  gm_Date sent;
  std::vector<int32_t> ids;
};
// Filled by send, pruned by on_the_way and emptied by ai_ResetKampf.
std::vector<Unterwegs> g_unterwegs;

bool on_the_way(int32_t id) {
  // Pruning comes first, so people are released as soon as their request is no longer pending. The
  // age limit keeps an unanswered request from holding them for good: at 1440 minutes an entry
  // still counts, at 1441 it is dropped.
  std::erase_if(g_unterwegs, [](const Unterwegs& u) {
    return cm_GetRequestState(u.slot) != CM_STATE_PENDING || gm_DiffMinutes(&u.sent, &gm_CurrentDate) > 24 * 60;
  });
  for (const Unterwegs& u : g_unterwegs)
    if (std::find(u.ids.begin(), u.ids.end(), id) != u.ids.end()) return true;
  return false;
}

// Sends a request of a built type; 1 when sent. The people it names are remembered.
bool send(HE_request& r, std::initializer_list<int32_t> named_in_data = {}) {
  // False here or below means that nothing is on its way; callers clear the master's target only
  // on true, so a failed request leaves the target for a later try.
  if (!he_TypeBuilt(r.type)) return false;
  const int32_t slot = cm_RequestAllocHE(&r);
  if (slot < 0) return false;
  Unterwegs u{slot, gm_CurrentDate, {}};
  for (int32_t p : r.participant)
    if (p != -1) u.ids.push_back(p);
  // Some actions hold their workers in data words instead of participant words. The caller passes
  // the byte offsets of those words; if one is left out, that worker still counts as idle while
  // the request is pending.
  for (int32_t at : named_in_data)
    if (gm_GetInt32(r.data, at) != -1) u.ids.push_back(gm_GetInt32(r.data, at));
  // Spying can go out with nobody named, and such a request needs no entry.
  if (!u.ids.empty()) g_unterwegs.push_back(std::move(u));
  return true;
}

// A running action of the workshop of one of the types against the building.
bool runs_against(const gm_GebaeudeInst* geb, std::initializer_list<uint8_t> types, int32_t target) {
  // he_fn_Handlung takes no argument and continues the search begun by he_FindFirst, so do not
  // start another search inside the loop. The target is read at ai_kampf::TARGET, which limits the
  // types passed in to spying, break-in and attack.
  for (uint8_t t : types)
    for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(t), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
      if (a->phase >= 0 && he_GetData32(a, ai_kampf::TARGET) == target) return true;
  return false;
}

bool runs(const gm_GebaeudeInst* geb, uint8_t type) {
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
    if (a->phase >= 0) return true;
  return false;
}

gm_ObjektInst* find_record(gm_ObjektInst* first, int32_t target, int depth = 0) {
  // Depth first: an object is tested before its children, and its children before its next
  // sibling. Nesting stops after 16 levels. The record wanted is the information scroll whose
  // stored building id equals the target.
  for (gm_ObjektInst* o = first; o && depth < 16; o = gm_Next(o)) {
    if (o->prototype == LC_OBJ_INFORMATION && gm_GetInt32(o->class_data, LC_SCROLL_GEB) == target) return o;
    if (gm_ObjektInst* c = find_record(gm_Children(o), target, depth + 1)) return c;
  }
  return nullptr;
}

// The general store standing in a room.
gm_ObjektInst* store_in_room(gm_ObjektInst* first, int depth = 0) {
  for (gm_ObjektInst* o = first; o && depth < 16; o = gm_Next(o)) {
    // Only a store lying directly in an object of the room class counts; one found elsewhere in
    // the tree is ignored. The recursion below looks for rooms nested in other objects.
    if (gm_ObjKlasse(o->prototype) == kRaumKlasse)
      if (gm_ObjektInst* s = gm_FindInListe(gm_Children(o), kLagerAllgemein)) return s;
    if (gm_ObjektInst* s = store_in_room(gm_Children(o), depth + 1)) return s;
  }
  return nullptr;
}

// The target kept in the work block, cleared when its building is gone or now the owner's.
gm_GebaeudeInst* kept_target(gm_Character* master, const gm_Character* owner) {
  const int32_t id = ai_GetZiel(master);
  if (id == -1) return nullptr;
  gm_GebaeudeInst* g = gm_FindGebaeude(id);
  // Ownership can change while a target is kept, so it is checked at each use. Clearing the word
  // lets the caller choose a new target at once.
  if (!g || gm_CharacterAt(g->besitzer) == owner) {
    ai_SetZiel(master, -1);
    return nullptr;
  }
  return g;
}

// The best of the candidates by the owner's wealth times district factor x (8 - level) x half
// a draw of 100; the first candidate starts the comparison.
template <typename Ok>
gm_GebaeudeInst* choose_by_wealth(Ok ok) {
  gm_GebaeudeInst* best = nullptr;
  double best_value = 0.0;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = used(i);
    if (!g || !ok(*g)) continue;
    // Example: wealth 10000, district factor 0.5, level 2 and a draw of 60 give 0.5 x 6 x 0.5 x
    // 0.6 = 0.9, so a value of 9000. Each candidate gets its own draw, so a poorer house can win.
    const double score = double(ai_BezirkFaktor(g)) * double(8 - eval_GetGebLevel(g)) * 0.5 * ai_Rnd(100) * 0.01;
    const double value = double(eval_CalcHaendlerVermoegen(g, 1)) * score;
    // Accepting the first candidate whatever its value means that null is returned only when no
    // building passes ok, even if all values are 0.
    if (!best || value > best_value) {
      best = g;
      best_value = value;
    }
  }
  return best;
}

// The schedule's timing: once in every third hour from 07:00 (bit 5, cleared in the others).
bool this_hour(gm_Character* master) {
  uint8_t& work = master->arbeit_block1[AI_WORK_FLAGS];
  const int32_t hour = gm_CurrentDate.hour;
  // Adding the id spreads the masters over the hours: id 4 acts at 8, 11, 14, 17, 20 and 23. The
  // bit is cleared only by a call in one of the hours between, so this must be called in those
  // too.
  if (hour < 7 || (hour + master->id) % 3 != 0) {
    work &= uint8_t(~AI_WORK_HOUR_DONE);
    return false;
  }
  if (work & AI_WORK_HOUR_DONE) return false;
  work |= AI_WORK_HOUR_DONE;
  return true;
}

// Selects in prepare where the store is searched and which object training needs.
enum class Haus { Wache, Diebe, Raeuber };

// Steps 1 to 4 of the three fighting planners; the idle people when they act this time.
bool prepare(gm_Character* master, Haus haus, gm_GebaeudeInst** geb_out, gm_Character** owner_out, ai_Leute* l) {
  // The out parameters are written only when the result is true, apart from the counts in l, which
  // are filled before the last test.
  gm_GebaeudeInst* geb = gm_GetArbeitsplatz(master);
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!geb || !owner) return false;
  // The guard house uses its goods store, the other two the general store; the thieves' must stand
  // in a room.
  gm_ObjektInst* lager = haus == Haus::Wache    ? gm_FindInTree(gm_FirstObjekt(geb), kLagerWaren)
                         : haus == Haus::Diebe ? store_in_room(gm_FirstObjekt(geb))
                                               : gm_FindInTree(gm_FirstObjekt(geb), kLagerAllgemein);
  if (lager) {
    // The order matters: the list must exist before the needs are entered in it, and trading comes
    // last so that it works with those needs. Without a store this whole block is skipped, while
    // hiring and the investments below still run.
    ai_BuildWaffenListe(master, lager);
    ai_CalcWaffenBedarf(master, lager, geb->budget_wert);
    ai_Bewaffnen(master, lager);
    ai_MeisterCollectTrans(master);
    ai_MeisterTrade(master, lager);
  }
  ai_HireWorkers(master);
  ai_BuildSlots(lager, master, 10);
  ai_ExtendLager(lager, master, 10);
  ai_Renovieren(master);
  const bool training = haus == Haus::Raeuber ||
                        gm_FindInTree(gm_FirstObjekt(geb), haus == Haus::Wache ? kSchiessscheibe : kDiebTraining);
  // Only the choice of trainees depends on the training object; robbers need none. Starting is
  // tried in any case.
  if (training) ai_PlanTraining(master);
  ai_StartTraining(master);
  // Everything above runs on each call, what follows once per hour slot. The slot is used up even
  // if too few people turn out to be idle.
  if (!this_hour(master)) return false;
  *l = ai_CountLeute(geb);
  // Half is rounded down: of 5 present, 2 idle are enough. With 0 or 1 present the limit is 0, so
  // a planner can get here with nobody idle and must check the count before naming a worker.
  if (l->idle < l->present / 2) return false;
  *geb_out = geb;
  *owner_out = owner;
  return true;
}

// Step 5: a house of another owner than a human head first tries an attack, 15 % of the time.
bool attack_trial(const gm_Character* owner, const ai_Leute& l) {
  // The first possible round falls with the difficulty: at 2 it is round 5. The draw is made only
  // when the other conditions hold.
  if (head(owner) || l.idle < 3 || gm_CurrentDate.round < 7 - int32_t(main_Difficulty)) return false;
  return ai_RndFloat() > 0.85f;
}

// The buildings of the worst cell: the one whose owner the master favours most (most) or
// least, with an owner and not flagged (!most).
gm_GebaeudeInst* in_worst_cell(const gm_Character* master, bool most) {
  int32_t wx = 0, wy = 0;
  if (!ai_WorstBezirk(&wx, &wy)) return nullptr;
  gm_GebaeudeInst* best = nullptr;
  int32_t best_gunst = 0;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = used(i);
    int32_t x = 0, y = 0;
    // Buildings without a cell are left out, as the position test fails for them.
    if (!g || !ai_GebInBezirk(g, &x, &y) || x != wx || y != wy) continue;
    const gm_Character* o = gm_CharacterAt(g->besitzer);
    if (most) {
      // A building without an owner is taken only while nothing else has been found, and owned
      // ones compete with it by favour.
      if (best && !o) continue;
    } else if (!o || flagged(*g)) {
      continue;
    }
    const int32_t gunst = eval_GetGunst(master, o);
    // Strict comparisons, so of equal favour the first in the table stays.
    if (!best || (most ? gunst > best_gunst : gunst < best_gunst)) {
      best = g;
      best_gunst = gunst;
    }
  }
  return best;
}

void countryside_patrol(const gm_Character* owner, gm_GebaeudeInst* geb, const ai_Leute& l) {
  HE_request r = fight_request(HE_UMLAND_PATROL, owner, geb, kFlagsDecide);
  put_spot(r.data + he_umland::SPOT);
  gm_ObjektInst* room = gm_GetDefaultRaum(geb);
  gm_SetInt32(r.data, he_umland::HOME, geb->id);
  // -1 tells the action that the house has no default room.
  gm_SetInt32(r.data, he_umland::HOME_ROOM, room ? room->id : -1);
  // Two to six people go; with a single idle one nothing is requested.
  if (put_workers(r, l, 6) >= 2) send(r);
}

void ambush(const gm_Character* owner, gm_GebaeudeInst* geb, const ai_Leute& l) {
  HE_request r = fight_request(HE_UEBERFALL, owner, geb, kFlagsDecide);
  put_spot(r.data + ai_kampf::SPOT);
  // Two to four people; a lone robber is not sent.
  if (put_workers(r, l, 4) >= 2) send(r);
}

void pickpockets(const gm_Character* owner, gm_GebaeudeInst* geb, const ai_Leute& l) {
  HE_request r = fight_request(HE_TASCHENDIEB, owner, geb, kFlagsOwn);
  gm_SetInt32(r.data, ai_kampf::THIEF_OWNER, owner->id);
  if (put_workers(r, l, 8) >= 1) send(r);
}

// A request against the target with up to 8 idle people (the spying even with none); 1 when sent.
bool against(uint8_t type, const gm_Character* owner, gm_GebaeudeInst* geb, const gm_GebaeudeInst* target,
             const ai_Leute& l) {
  HE_request r = fight_request(type, owner, geb, kFlagsOwn);
  gm_SetInt32(r.data, ai_kampf::TARGET, target->id);
  gm_SetInt32(r.data, ai_kampf::WORKSHOP, geb->id);
  // The result tells the caller whether it may forget its target.
  if (put_workers(r, l, 8) < 1 && type != HE_GEB_SPIONAGE) return false;
  return send(r);
}

} // namespace

namespace {

// A person named by a running action of the house that has not taken him up yet: an action
// takes its people when it starts, so he is no more free than one already at it.
bool named(const gm_GebaeudeInst* geb, int32_t id) {
  // Goes through the participant words and then the data words of the types that keep their people
  // there. These types must match the offsets handed to send: a new action with workers in its
  // data needs an entry in both places, or its people are sent out twice.
  for (HE* a = he_FindFirst(1, HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung()) {
    if (a->phase < 0) continue;
    for (int32_t p : a->participant)
      if (p == id) return true;
    if (a->type == HE_STREIFE)
      for (int i = 0; i < he_streife::COUNT; ++i)
        if (he_GetData32(a, he_streife::GUARDS + 4 * i) == id) return true;
    if (a->type == HE_BETRIEBS_PRUEFUNG && he_GetData32(a, he_pruef::INSPECTOR) == id) return true;
    if (a->type == HE_SCHUTZGELD && he_GetData32(a, ai_kampf::PROT_WORKER) == id) return true;
  }
  return false;
}

} // namespace

void ai_ResetKampf() { g_unterwegs.clear(); }

ai_Leute ai_CountLeute(const gm_GebaeudeInst* geb) {
  ai_Leute l{};
  for (const gm_Character& c : gm_Characters) {
    if (!is_person_of(c, geb) || !ai_AtWorkshop(&c, geb)) continue;
    ++l.present;
    // The cheapest test comes first; the other two search the running actions and the pending
    // requests.
    if (c.handlung != 0 || named(geb, c.id) || on_the_way(c.id)) continue;
    if (l.idle < int32_t(sizeof l.ids / sizeof l.ids[0])) l.ids[l.idle] = c.id;
    ++l.idle;
  }
  // Counting goes on past the end of ids, so the clamp is what keeps idle usable as a bound for
  // it. With 40 free people idle becomes 32, while present stays 40.
  l.idle = std::min<int32_t>(l.idle, int32_t(sizeof l.ids / sizeof l.ids[0]));
  return l;
}

float ai_BezirkGefahr(int32_t x, int32_t y) {
  // Outside the grid there is no danger, which also keeps the array access in range.
  if (x < 0 || y < 0 || x >= TOWN_BEZIRKE || y >= TOWN_BEZIRKE) return 0.0f;
  // Crime 40 with a surroundings value of 16 gives 42.
  return float(Bezirk[x][y].kriminalitaet) + float(Bezirk[x][y].wert) * 0.125f;
}

bool ai_WorstBezirk(int32_t* wx, int32_t* wy) {
  bool found = false;
  float worst = 0.0f;
  for (int32_t x = 0; x < TOWN_BEZIRKE; ++x)
    for (int32_t y = 0; y < TOWN_BEZIRKE; ++y) {
      // Cells without buildings are skipped because in_worst_cell looks for a building there.
      if (Bezirk[x][y].gebaeude == 0) continue;
      const float d = ai_BezirkGefahr(x, y);
      // Testing found lets a cell with danger 0 win when there is nothing worse. wx and wy are
      // written only on success.
      if (!found || d > worst) {
        found = true;
        worst = d;
        *wx = x;
        *wy = y;
      }
    }
  return found;
}

bool ai_GebInBezirk(const gm_GebaeudeInst* geb, int32_t* x, int32_t* y) {
  d3_Object* obj = geb ? gm_GetGeb3DObjekt(geb) : nullptr;
  if (!obj) return false;
  d3_Vec3 at{};
  d3_GetWorldPos(obj, &obj->pos, &at);
  return stadt_GetBezirk(&at, x, y) != 0;
}

float ai_BezirkFaktor(const gm_GebaeudeInst* geb) {
  int32_t x = 0, y = 0;
  if (!ai_GebInBezirk(geb, &x, &y)) return 0.0f;
  float top = 0.0f;
  // The maximum runs over all cells, also those without buildings, unlike in ai_WorstBezirk.
  for (int32_t i = 0; i < TOWN_BEZIRKE; ++i)
    for (int32_t j = 0; j < TOWN_BEZIRKE; ++j) top = std::max(top, ai_BezirkGefahr(i, j));
  // Avoids dividing by zero; in a town without any danger every building with a cell then gets the
  // factor 1.
  if (top == 0.0f) top = 1.0f;
  // Danger 10 against a worst of 40 gives 0.75. In the worst cell the factor is 0, which brings
  // the value of such a target to 0 in the searches that multiply by it.
  return 1.0f - ai_BezirkGefahr(x, y) / top;
}

gm_GebaeudeInst* ai_CalcAngriff(gm_Character* master, int32_t idle) {
  gm_GebaeudeInst* geb = gm_GetArbeitsplatz(master);
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!geb || !owner) return nullptr;
  // The target outlives the call, so spying in one hour slot can lead to an attack on the same
  // house in a later one.
  gm_GebaeudeInst* target = kept_target(master, owner);
  if (!target) {
    // Beyond the common tests a target must be of building class 4, 16 or 19 and
    // he_CheckSchutzgeld must not return 0 for it.
    target = choose_by_wealth([&](const gm_GebaeudeInst& g) {
      const uint8_t k = gm_GebKlasse(&g);
      return !flagged(g) && rival_owned(g, owner) && (k == 4 || k == 16 || k == 19) && he_CheckSchutzgeld(&g) != 0;
    });
    if (!target) return nullptr;
    ai_SetZiel(master, target->id);
  }
  const ai_Leute l = ai_CountLeute(geb);
  // One running action of these three against the target holds back any further one.
  const bool busy = runs_against(geb, {HE_GEB_SPIONAGE, HE_EINBRUCH, HE_ANGRIFF}, target->id);
  gm_ObjektInst* record = find_record(gm_FirstObjekt(geb), target->id);
  // The bar is drawn anew between 50 and 99 on each call. Knowledge of 70 passes for draws of 0 to
  // 20, so 21 times in 50; below 50 it never passes, from 99 on it always does. After a failed
  // draw the house spies again.
  if (record && record->class_data[LC_SCROLL_PROZENT] >= 50 + ai_Rnd(50)) {
    // Null although the target is kept, so the caller turns to something else this time.
    if (idle < 3) return nullptr;
    if (!busy && against(HE_ANGRIFF, owner, geb, target, l)) ai_SetZiel(master, -1);
  } else if (!busy) {
    against(HE_GEB_SPIONAGE, owner, geb, target, l);
  }
  // Also returned when nothing was requested because an action is already running.
  return target;
}

void ai_CalcMeisterWache(gm_Character* master) {
  gm_GebaeudeInst* geb = nullptr;
  gm_Character* owner = nullptr;
  ai_Leute l{};
  if (!master || !prepare(master, Haus::Wache, &geb, &owner, &l)) return;
  int32_t c;
  if (head(owner)) {
    c = ai_Rnd(3);
    // With a target kept, half of the other draws turn into a street patrol: its chance rises from
    // 1/3 to 2/3, and the other two fall to 1/6 each.
    if (c != 0 && ai_GetZiel(master) != -1 && ai_Rnd(2) != 0) c = 0;
  } else if (attack_trial(owner, l)) {
    c = ai_CalcAngriff(master, l.idle) ? 4 : 0;
  } else {
    c = ai_Rnd(3);
  }
  if (c == 0) {
    // Without a cell to patrol, control goes on to the countryside patrol at the end.
    if (gm_GebaeudeInst* t = in_worst_cell(master, true)) {
      HE_request r = fight_request(HE_STREIFE, owner, geb, kFlagsDecide);
      gm_SetInt32(r.data, he_streife::TARGET, t->id);
      gm_SetInt32(r.data, he_streife::START, geb->id);
      // 2 to 5.
      r.data[he_streife::DURATION] = uint8_t(2 + ai_Rnd(4));
      int n = 0;
      for (int i = 0; i < he_streife::COUNT; ++i) {
        const bool w = i < l.idle;
        gm_SetInt32(r.data, he_streife::GUARDS + 4 * i, w ? l.ids[i] : -1);
        n += w;
      }
      // All guard offsets are named, so that on_the_way knows these people before the action
      // exists. With nobody idle nothing is sent, and there is no other outing in its place.
      if (n >= 1)
        send(r, {he_streife::GUARDS, he_streife::GUARDS + 4, he_streife::GUARDS + 8, he_streife::GUARDS + 12});
      return;
    }
  } else if (c == 1) {
    // The inspection goes to the owner in the worst cell whom the master favours least.
    if (gm_GebaeudeInst* t = in_worst_cell(master, false)) {
      if (l.idle < 1) return;
      HE_request r = fight_request(HE_BETRIEBS_PRUEFUNG, owner, geb, kFlagsOwn);
      gm_ObjektInst* room = gm_GetDefaultRaum(geb);
      gm_SetInt32(r.data, he_pruef::INSPECTOR, l.ids[0]);
      gm_SetInt32(r.data, he_pruef::TARGET, t->id);
      gm_SetInt32(r.data, he_pruef::BACK, geb->id);
      gm_SetInt32(r.data, he_pruef::BACK_ROOM, room ? room->id : -1);
      send(r, {he_pruef::INSPECTOR});
      return;
    }
  }
  countryside_patrol(owner, geb, l);
}

void ai_CalcMeisterDiebe(gm_Character* master) {
  gm_GebaeudeInst* geb = nullptr;
  gm_Character* owner = nullptr;
  ai_Leute l{};
  if (!master || !prepare(master, Haus::Diebe, &geb, &owner, &l)) return;
  int32_t r;
  if (head(owner)) {
    r = ai_Rnd(2);
    // With a target kept, the break-in's chance rises from 1/2 to 3/4.
    if (r == 1 && ai_GetZiel(master) != -1 && ai_Rnd(2) == 1) r = 0;
  } else if (attack_trial(owner, l)) {
    if (ai_CalcAngriff(master, l.idle)) return;
    // Neither branch below takes 2, so the house goes pickpocketing.
    r = 2;
  } else {
    r = ai_Rnd(2);
  }
  if (r == 0) { // break-in
    gm_GebaeudeInst* target = kept_target(master, owner);
    if (!target) {
      target = choose_by_wealth([&](const gm_GebaeudeInst& g) {
        return !flagged(g) && rival_owned(g, owner) && !gm_IsOeffentlich(&g) && he_CheckSchutzgeld(&g) != 0;
      });
      // Stored before any request, so spying now and the break-in later concern the same house.
      ai_SetZiel(master, target ? target->id : -1);
    }
    if (!target) return;
    gm_ObjektInst* record = find_record(gm_FirstObjekt(geb), target->id);
    const int32_t wissen = record ? record->class_data[LC_SCROLL_PROZENT] : 0;
    // Above 94 the knowledge is enough in any case. Otherwise the bar is twice the scroll's
    // capacity value plus 0 to 19: for 30 it lies between 60 and 79, so 59 never passes and 79
    // always does.
    const bool ready = record && (wissen > 94 || wissen >= ai_Rnd(20) + 2 * record->class_data[LC_SCROLL_KAPAZITAET]);
    // Waits for the running action and sends nobody out for anything else this time.
    if (runs_against(geb, {HE_GEB_SPIONAGE, HE_EINBRUCH}, target->id)) return;
    if (ready) {
      if (against(HE_EINBRUCH, owner, geb, target, l)) ai_SetZiel(master, -1);
    } else {
      against(HE_GEB_SPIONAGE, owner, geb, target, l);
    }
    return;
  }
  if (r == 1) { // kidnapping
    gm_GebaeudeInst* best = nullptr;
    double best_value = 0.0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
      gm_GebaeudeInst* g = used(i);
      if (!g || flagged(*g)) continue;
      const int art = gm_GetGebaeudeArt(g->prototype);
      const gm_Character* o = gm_CharacterAt(g->besitzer);
      // Building kinds 0, 3 and 5 are left out, as are owners of a kind above 7. Dynasty heads are
      // not excluded here, unlike in rival_owned.
      if (art == 0 || art == 3 || art == 5 || !o || o == owner || o->kind > 7) continue;
      const gm_GebaeudeInst* work = gm_GetArbeitsplatz(o);
      // The house's owner does not have his own employees carried off.
      if (work && gm_CharacterAt(work->besitzer) == owner) continue;
      // Counts the owner's cash, not his wealth as the break-in does, and ignores the building's
      // level.
      const double value = double(eval_GetCharGeld(o)) * double(ai_BezirkFaktor(g)) * ai_Rnd(100) * 0.01;
      if (!best || value > best_value) {
        best = g;
        best_value = value;
      }
    }
    // The cell is free when the captive word names nobody.
    const bool cell_free = !gm_FindCharacter(gm_GetInt32(geb->klassen_daten, GM_KD_GEFANGENER));
    // If the victim, the free cell or the cellar is missing, the house goes pickpocketing instead.
    if (best && cell_free && gm_FindInListe(gm_FirstObjekt(geb), kKeller)) {
      if (runs(geb, HE_ENTFUEHREN)) return;
      HE_request q = fight_request(HE_ENTFUEHREN, owner, geb, kFlagsOwn);
      // Cannot be null, as the search passed over buildings without an owner.
      const gm_Character* victim = gm_CharacterAt(best->besitzer);
      gm_SetInt32(q.data, ai_kampf::VICTIM, victim->id);
      gm_SetInt32(q.data, ai_kampf::VICTIM_GEB, best->id);
      gm_SetInt32(q.data, ai_kampf::VICTIM_HOME, geb->id);
      const int32_t first = 1 + ai_Rnd(3);
      // Two separate draws: if fewer are idle than the first asks for, all idle ones go, else the
      // second decides. With 2 idle, a first draw of 1 and a second of 3, put_workers still names
      // only 2.
      const int32_t n = l.idle < first ? l.idle : 1 + ai_Rnd(3);
      if (put_workers(q, l, n) >= 1 && send(q)) ai_SetZiel(master, -1);
      return;
    }
  }
  pickpockets(owner, geb, l);
}

void ai_CalcMeisterRaeuber(gm_Character* master) {
  gm_GebaeudeInst* geb = nullptr;
  gm_Character* owner = nullptr;
  ai_Leute l{};
  if (!master || !prepare(master, Haus::Raeuber, &geb, &owner, &l)) return;
  int32_t d;
  if (head(owner)) {
    d = ai_Rnd(2);
    if (d == 1 && ai_GetZiel(master) != -1) ai_Rnd(2); // either way the camp lies in ambush
  } else if (attack_trial(owner, l)) {
    ai_CalcAngriff(master, l.idle);
    d = 3;
  } else {
    // Only 0 means protection, so one time in four here and one in two for a dynasty head; every
    // other value ends in the ambush.
    d = ai_Rnd(4);
  }
  if (d == 0) { // protection
    gm_GebaeudeInst* best = nullptr;
    double best_value = 0.0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
      gm_GebaeudeInst* g = used(i);
      if (!g || flagged(*g) || !rival_owned(*g, owner) || gm_IsOeffentlich(g)) continue;
      const double value =
          double(eval_GetCharGeld(gm_CharacterAt(g->besitzer))) * double(ai_BezirkFaktor(g)) * ai_Rnd(100) * 0.01;
      if (!best || value > best_value) {
        best = g;
        best_value = value;
      }
    }
    if (!best) return;
    // Stored before the worker is checked, so the house stays the master's target when no request
    // goes out.
    ai_SetZiel(master, best->id);
    if (l.idle < 1) return;
    HE_request r = fight_request(HE_SCHUTZGELD, owner, geb, kFlagsDecide);
    gm_ObjektInst* room = gm_GetDefaultRaum(geb);
    gm_SetInt32(r.data, ai_kampf::PROT_WORKER, l.ids[0]);
    gm_SetInt32(r.data, ai_kampf::PROT_TARGET, best->id);
    gm_SetInt32(r.data, ai_kampf::PROT_HOME, geb->id);
    gm_SetInt32(r.data, ai_kampf::PROT_ROOM, room ? room->id : -1);
    if (send(r, {ai_kampf::PROT_WORKER})) ai_SetZiel(master, -1);
    return;
  }
  ambush(owner, geb, l);
}

void ai_CalcBankmeister(gm_Character* master) {
  gm_GebaeudeInst* bank = master ? gm_GetArbeitsplatz(master) : nullptr;
  gm_Character* owner = bank ? gm_CharacterAt(bank->besitzer) : nullptr;
  if (!bank || !owner || ai_RoundMarked(master, GM_FLAG_INVESTED)) return;
  int32_t law[TOWN_GESETZ_WORTE] = {};
  // Leaves without setting the round mark, so the bank tries again at the next call.
  if (!gs_GetGesetz(kGesetzZins, law)) return;
  const int32_t R = law[TOWN_GESETZ_WERT];
  const int32_t r = gm_GetInt32(bank->klassen_daten, GM_KD_BANK_ZINS);
  int32_t n = 0;
  // Counts this bank's running credits; their first data word is compared with the bank's id.
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, kKredit); a; a = he_fn_Handlung())
    if (a->phase >= 0 && he_GetData32(a, 0) == bank->id) ++n;
  int32_t neu = r;
  // More than 3 away from the law's value the rate moves back by one step a round: 10 against a
  // law of 5 becomes 9. Only within that range does demand count.
  if (std::abs(int64_t(r) - R) > 3) {
    neu = r < R ? r + 1 : r - 1;
  } else if (n == 0 && r > R - 2) {
    // Nobody borrows, so the rate falls by 1 to 3, but not below R - 2 or 4. With r and R at 6 and
    // a draw of 2, 3 is raised to 4.
    neu = std::max({r - 1 - ai_Rnd(3), R - 2, int32_t(4)});
  } else if (n > 3 && r < R) {
    // Demand is high, so the rate climbs by 1 to 3: from 5 with a law of 6 to between 6 and 8.
    neu = std::min(r + 1 + ai_Rnd(3), R + 3);
  }
  // The rate is not written here but sent as a field packet, its offset counted from the start of
  // the building record.
  if (neu != r && cm_BeginDeltaPacket(bank, bank->id)) {
    cm_AddDelta(4, 1, int(offsetof(gm_GebaeudeInst, klassen_daten)) + GM_KD_BANK_ZINS, &neu);
    cm_SendDeltaPacket();
  }
  // Without a budget the reserves would give away more than the bank holds.
  const int64_t B = ai_GetBudget(master);
  if (B > 0) {
    const uint8_t here = uint8_t(sv_CurrentStadt);
    gm_ListHead kasse = gm_GebListe(bank);
    int64_t sum = 0;
    for (uint8_t t = 1; t <= 3; ++t) {
      if (!cm_GetStadtWaehrung(t)) continue;
      const int64_t g = gm_GetGeld(kasse, t);
      // Each reserve may float between 15 and 30 percent of the budget; outside that it is brought
      // to 25 or 20 percent. With a budget of 100000 and 10000 held, 15000 are added. The gap
      // between limit and goal avoids an exchange every round.
      if (g < 3 * B / 20) {
        const int64_t a = 5 * B / 20 - g;
        cm_RequestGroupBegin("Bankmeister");
        // The first id receives and the second pays; -1 stands for no party. The owner pays 3
        // percent more in the local currency than the bank receives in the other.
        cm_RequestTransferGeld(bank->id, -1, t, ai_Trunc(double(a)));
        cm_RequestTransferGeld(-1, owner->id, here, ai_Trunc(double(a) * 1.03));
        cm_RequestGroupEnd("Bankmeister");
        // Net amount the owner has put into the reserves; the local top-up below is reduced by it.
        sum += a;
      } else if (g > 6 * B / 20) {
        const int64_t a = g - 4 * B / 20;
        cm_RequestGroupBegin("Bankmeister");
        // The reverse exchange: the owner receives the local currency and the bank gives up 3
        // percent more of the other.
        cm_RequestTransferGeld(owner->id, -1, here, ai_Trunc(double(a)));
        cm_RequestTransferGeld(-1, bank->id, t, ai_Trunc(double(a) * 1.03));
        cm_RequestGroupEnd("Bankmeister");
        sum -= a;
      }
    }
    const int64_t g = gm_GetGeld(kasse, here);
    // The owner adds 80 percent of what the budget leaves after the reserves: with a budget of
    // 100000 and 15000 spent on them, 68000.
    if (double(g) < 1.5 * double(B) && B - sum > 0) {
      cm_RequestTransferGeld(bank->id, owner->id, here, ai_Trunc(double(B - sum) * 0.8));
    } else if (!head(owner) && g > 2 * B) {
      cm_RequestTransferGeld(owner->id, bank->id, here, ai_Trunc(double(g) - 2.25 * double(B)));
    }
  }
  // Set even when nothing was changed, so rate and reserves are looked at once a round.
  ai_MarkRound(master, GM_FLAG_INVESTED);
}
