// NPC methods: using items. One prepare and one execute serve the eight using methods (27 to
// 34) from a small table: the item list, the way each item is used (directly, or through the
// perfume channel 35 or the potion channel 36) and how the target is found. A person without
// a usable item first buys one at the market (method 12). Runs in a person's turn on the
// machine that decides for it: draws come from the local stream, the purchase is a goods
// request and the use goes through the item-use table's one use, whose effects are requests.
#include "ai/am_items.h"

#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "ai/ai.h"
#include "ai/ai_tick.h"
#include "ai/aip.h"
#include "ai/am_methods.h"
#include "ai/am_plan.h"
#include "ai/amt_bauen.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_items.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "scripts/cmb.h"
#include "town/amt.h"
#include "town/town_services.h"

namespace {

// The kind decides how the need's words are read. An object need holds the id of a carried object
// in w[0]; a goods need holds a prototype in w[0], the amount in w[1] and the cash share, packed
// as a float, in w[4].
enum : uint8_t { kNeedNone = 0, kNeedObject = 1, kNeedGoods = 2 };
enum : uint8_t { kTargetNone = 0, kTargetObject = 1, kTargetBuilding = 4, kTargetPerson = 7 };
// Apart from kDirect, these values are also the method numbers that the channels' prepare
// functions return.
enum : uint8_t { kDirect = 0, kParfuem = 35, kTrank = 36 };
// The range of using methods a channel accepts starts at 28, because the list of method 27 holds
// only a direct item and so never goes through a channel.
enum : uint8_t { kMarkt = 12, kFirstUser = 28, kLastUser = 34 };

// This limits buying only: a person who already holds a usable item may use it however much he
// carries.
constexpr int kMaxCarried = 6;
// Sizes the wish list in prepare_use. kAnsehen fills it exactly, so a longer list needs a higher
// value here, or prepare_use refuses the method.
constexpr int kListMax = 9;
constexpr int kLawParfuem = 16, kLawTrank = 17;
constexpr uint8_t kHeWerbung = 65;
constexpr float kBuyShare = 0.05f; // the share of his cash a person spends on an item
constexpr float kWearNeeded = 6.0f;
constexpr uint32_t kWorkshopFilter = 0x90010;
constexpr uint32_t kRivalBuildings = 0x7c4390;
constexpr uint32_t kHomeBit = 0x10000;
constexpr uint32_t kSmokeFilters[3] = {0x344000, 0x400300, 0x744300};

struct Item {
  int16_t prototype;
  uint8_t channel;
};

constexpr Item kMilitary[] = {{353, kDirect}};
// The order matters, since setup_ansehen picks buying starts by index: 0 is item 341, 2 is 343, 4
// is 345 and 7 is 363.
constexpr Item kAnsehen[] = {{341, kDirect}, {349, kDirect}, {343, kDirect}, {351, kDirect}, {345, kDirect},
                             {357, kDirect}, {358, kDirect}, {363, kDirect}, {368, kParfuem}};
constexpr Item kAps[] = {{371, kTrank}, {347, kDirect}};
constexpr Item kBildung[] = {{360, kDirect}, {364, kDirect}};
constexpr Item kHeilung[] = {{382, kTrank}};
constexpr Item kLeben[] = {{373, kTrank}};
constexpr Item kKinder[] = {{354, kDirect}, {355, kDirect}, {356, kDirect}};
constexpr Item kWerbung[] = {{359, kDirect}};
constexpr Item kVerehrer[] = {{368, kParfuem}};
// Each prototype here needs a case in target_gemeinheit; one without a case gets no target and the
// use is refused.
constexpr Item kGemeinheit[] = {{361, kDirect}, {362, kDirect}, {375, kTrank}, {376, kTrank},
                                {381, kTrank},  {365, kTrank},  {379, kTrank}};
constexpr Item kSicherheit[] = {{380, kTrank}, {369, kParfuem}, {367, kParfuem}, {348, kParfuem}, {346, kDirect}};

// What a method's own part of the prepare settles: the list, the target of a use (unless the
// target depends on the item) and, for method 28, the start of the buying.
struct Plan {
  // Points into one of the constant lists above, which outlive the plan, so nothing has to be
  // copied or freed.
  const Item* items = nullptr;
  int n = 0;
  am_PlanTarget target{};
  int buy_start = -1; // -1: a draw
};

// The length is deduced from the array, so pointer and count cannot drift apart when a list
// changes.
template <int N>
void set_list(Plan* plan, const Item (&items)[N]) {
  plan->items = items;
  plan->n = N;
}

// Clears the words it is not given, w[3] among them. A block fresh from here therefore names no
// using method until prepare_use writes one. The id -1 means that there is no target.
am_PlanTarget block(uint8_t kind, int32_t w1, int32_t w2 = -1) {
  am_PlanTarget t{};
  t.kind = kind;
  t.w[0] = w1;
  t.w[1] = w2;
  return t;
}

// Folds the unset id, an unknown id, a character without a slot and kind 15 into one null result,
// so callers need a single check.
gm_Character* living(int32_t id) {
  gm_Character* c = id == -1 ? nullptr : gm_FindCharacter(id);
  return c && c->slot != GM_SLOT_NONE && c->kind != 15 ? c : nullptr;
}

// 27: a workshop whose workers' mean weapon wear, with a draw of 0 to 3, reaches six.
bool setup_military(gm_Character* p, Plan* plan) {
  int32_t id = -1;
  if (!amt_FindTargetGebaeude(p, 4, kWorkshopFilter, 0.0f, 100.0f, &id)) return false;
  const gm_GebaeudeInst* b = gm_FindGebaeude(id);
  if (!b) return false;
  int workers = 0, wear = 0;
  // Walks all character slots and keeps those whose workplace is this very building instance.
  for (int s = 0; s < GM_MAX_CHARACTERS; ++s) {
    const gm_Character* c = gm_CharacterAt(uint16_t(s));
    if (!c || gm_GetArbeitsplatz(c) != b) continue;
    ++workers;
    wear += cmb_GetVerschleiss(c);
  }
  // Without workers the mean below would divide by zero.
  if (workers == 0) return false;
  // With a mean of 4.5, draws of 2 and 3 pass (6.5 and 7.5) while 0 and 1 fail. A mean below 3 can
  // never pass, and one of 6 or more always does.
  if (float(wear) / float(workers) + float(ai_Rnd(4)) < kWearNeeded) return false;
  set_list(plan, kMilitary);
  plan->target = block(kTargetBuilding, id);
  return true;
}

// 28: the buying starts further into the list the higher the person's office.
bool setup_ansehen(gm_Character* p, Plan* plan) {
  set_list(plan, kAnsehen);
  plan->target = block(kTargetNone, -1);
  // Zero is a real start and not the "draw" marker, so a person without an office, or with one
  // whose type is not found, begins at the cheapest index to reach, the first entry. Levels 4 to 6
  // start at 2, higher ones at 4, and offices above 34 at 7 without a lookup.
  plan->buy_start = 0;
  amt_AmtTyp t{};
  if (p->amt > 34)
    plan->buy_start = 7;
  else if (p->amt != 0 && amt_GetAmtTyp(p->amt, &t))
    plan->buy_start = t.level > 6 ? 4 : t.level > 3 ? 2 : 0;
  return true;
}

// The two items take different routes: 371 goes through the potion channel, while 347 is used by
// method 29 itself.
bool setup_aps(gm_Character*, Plan* plan) {
  set_list(plan, kAps);
  plan->target = block(kTargetNone, -1);
  return true;
}

bool setup_bildung(gm_Character*, Plan* plan) {
  set_list(plan, kBildung);
  plan->target = block(kTargetNone, -1);
  return true;
}

// 31: a cure for an ailment; without one the elixir, and only one time in three.
bool setup_unversehrtheit(gm_Character* p, Plan* plan) {
  if (p->zustand != 0) {
    set_list(plan, kHeilung);
  } else {
    // The draw is made only for a person whose zustand is 0, so an ailing one is never turned away
    // by it.
    if (ai_Rnd(3) != 0) return false;
    set_list(plan, kLeben);
  }
  plan->target = block(kTargetNone, -1);
  return true;
}

// 32: a young child's talents; else, unmarried, the person courted or admirers.
bool setup_dynastie(gm_Character* p, Plan* plan) {
  // The first match in the order of the relative slots wins, and it is looked for before the
  // marriage test, so a married person can still get the children's list.
  for (int k = 3; k < 8; ++k)
    if (const gm_Character* c = living(p->verwandte[k]); c && c->age <= 39) {
      set_list(plan, kKinder);
      plan->target = block(kTargetPerson, c->id);
      return true;
    }
  if (p->verwandte[0] != -1) return false;
  // Looks for a running action of this type whose first data word is the person. The id stored at
  // 4 then becomes the target of item 359.
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kHeWerbung)); a; a = he_fn_Handlung())
    if (he_GetData32(a, 0) == p->id) {
      set_list(plan, kWerbung);
      plan->target = block(kTargetPerson, he_GetData32(a, 4));
      return true;
    }
  set_list(plan, kVerehrer);
  plan->target = block(kTargetNone, -1);
  return true;
}

// Leaves the target empty, because it depends on which item is chosen; prepare_use asks
// target_gemeinheit for it later.
bool setup_gemeinheit(gm_Character*, Plan* plan) {
  set_list(plan, kGemeinheit);
  return true;
}

bool setup_sicherheit(gm_Character*, Plan* plan) {
  set_list(plan, kSicherheit);
  plan->target = block(kTargetNone, -1);
  return true;
}

// 33: the target of the chosen item, from the turn's target list or the buildings.
bool target_gemeinheit(gm_Character* p, int16_t prototype, am_PlanTarget* t) {
  const int32_t filter = aip_PersonFilter(p, 2);
  const int32_t filters[2] = {filter, filter};
  // One array serves both the single and the double pick; the single pick uses the first slot
  // only.
  uint16_t slots[2] = {GM_SLOT_NONE, GM_SLOT_NONE};
  auto person = [](uint16_t slot) { return gm_CharacterAt(slot); };
  switch (prototype) {
    case 361:
    case 365: {
      // These items need two persons. If either is missing the whole use is refused, and both ids
      // travel in w[0] and w[1].
      if (!amt_PickTargetsFromList(p, 2, filters, 0.0f, float(ai_Rnd(64)), slots)) return false;
      const gm_Character* a = person(slots[0]);
      const gm_Character* b = person(slots[1]);
      if (!a || !b) return false;
      *t = block(kTargetPerson, a->id, b->id);
      return true;
    }
    case 362:
    case 379:
    case 381: {
      // One person is enough here, so the second id stays at the -1 that block fills in.
      if (!amt_PickTargetsFromList(p, 1, filters, 0.0f, float(ai_Rnd(64)), slots)) return false;
      const gm_Character* a = person(slots[0]);
      if (!a) return false;
      *t = block(kTargetPerson, a->id);
      return true;
    }
    case 375: {
      // The extra filter bit goes with a target that is turned from a person into his residence; a
      // person without a residence gives no target.
      const int32_t f = int32_t(uint32_t(filter) | kHomeBit);
      if (!amt_PickTargetsFromList(p, 1, &f, 0.0f, float(ai_Rnd(64)), slots)) return false;
      const gm_Character* a = person(slots[0]);
      const gm_GebaeudeInst* home = a ? gm_GetWohnsitz(a) : nullptr;
      if (!home) return false;
      *t = block(kTargetBuilding, home->id);
      return true;
    }
    case 376: {
      int32_t id = -1;
      // The current rival's buildings come first. The id stays -1 both when there is no rival and
      // when the search finds nothing, and only then is the wider search made from the person
      // himself, with one of three filters drawn at random.
      if (ai_CurrentRival) amt_FindTargetGebaeude(ai_CurrentRival, 4, kRivalBuildings, 0.0f, 100.0f, &id);
      if (id == -1) {
        const uint32_t f = kSmokeFilters[ai_Rnd(3)];
        amt_FindTargetGebaeude(p, 6, f, 0.0f, float(ai_Rnd(64)), &id);
      }
      if (id == -1) return false;
      *t = block(kTargetBuilding, id);
      return true;
    }
    default:
      return false;
  }
}

// How the use's two ids come from the target block.
enum class Args : uint8_t { None, First, Both };

// One row holds all that sets a using method apart, so prepare_use and execute_use need no branch
// on the method number.
struct UseMethod {
  uint8_t id;
  // When true, the method may only begin a plan; asked on behalf of another method, it returns 0.
  bool refuse_with_parent;
  bool (*setup)(gm_Character* p, Plan* plan);
  bool (*target_of)(gm_Character* p, int16_t prototype, am_PlanTarget* t); // null: the plan's
  Args args;
  // For example, an effect of 10 at strength 1.5 gives +15 on success, and -7.5 on failure with a
  // scale of 0.5.
  float failed_scale; // the share of the effect a failed use reports, against the method
  // When true, all AM_EFFECTS short effects are reported, otherwise just the first.
  bool all_entries;
};

constexpr UseMethod kUseMethods[] = {
    {27, true, setup_military, nullptr, Args::First, 0.5f, false},
    {28, true, setup_ansehen, nullptr, Args::None, 0.5f, false},
    {29, false, setup_aps, nullptr, Args::None, 0.5f, false},
    {30, false, setup_bildung, nullptr, Args::None, 1.0f, false},
    {31, false, setup_unversehrtheit, nullptr, Args::None, 1.0f, false},
    {32, true, setup_dynastie, nullptr, Args::First, 0.5f, false},
    {33, true, setup_gemeinheit, target_gemeinheit, Args::Both, 0.5f, true},
    {34, true, setup_sicherheit, nullptr, Args::None, 0.5f, false},
};

// Searches by id, so the order of the rows is free. A number without a row gives null, which both
// callers treat as a refusal.
const UseMethod* use_method(uint8_t id) {
  for (const UseMethod& m : kUseMethods)
    if (m.id == id) return &m;
  return nullptr;
}

// An item the market may sell to a computer person: one with a row of the item-use table that
// is not a good the workshops make (those stay the trade's).
bool buyable(int prototype) { return gm_Hook.ob_FindItemUse(prototype) && !amt_IsProduktionsWare(prototype); }

// Returns the number of the step to carry out, or 0 for a refusal: the method itself for a direct
// use, or what am_PlanMethod returns for a purchase or a channel. The caller's need and target are
// written only when a step was found, so a refusal leaves them untouched.
uint8_t prepare_use(uint8_t method, uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                    am_PlanTarget* target) {
  const UseMethod* m = use_method(method);
  if (!m || !p || !need || !target || nested != 0) return 0;
  if (m->refuse_with_parent && parent != 0) return 0;
  // Nested steps are planned under the method that began the plan; if there is none, this method
  // is the parent.
  const uint8_t plan_parent = parent != 0 ? parent : method;
  Plan plan;
  // The length test must come before the loop below, which would otherwise write past the end of
  // the wish list.
  if (!m->setup(p, &plan) || plan.n <= 0 || plan.n > kListMax) return 0;
  amt_ItemWunsch list[kListMax] = {};
  for (int k = 0; k < plan.n; ++k) list[k].prototype = plan.items[k].prototype;
  amt_ItemZahlen counts{};
  // From here on each entry is read through two results: id is -1 when the person does not hold
  // the item, and state is -1 when the item is blocked for him.
  if (!amt_CheckItems(p, plan.n, list, &counts)) return 0;
  int blocked = 0;
  // A few blocked items do no harm, as they are skipped later; the method gives up only when the
  // whole list is blocked.
  for (int k = 0; k < plan.n; ++k) blocked += list[k].state == -1 ? 1 : 0;
  if (blocked == plan.n) return 0;
  if (counts.usable == 0) {
    if (counts.held >= kMaxCarried) return 0;
    // The remainder keeps a fixed start inside the list. Both loops wrap around, so with nine
    // entries and a start of 7 the order is 7, 8, 0, 1 and on to 6.
    const int start = plan.buy_start >= 0 ? plan.buy_start % plan.n : int(ai_Rnd(uint32_t(plan.n)));
    for (int i = 0; i < plan.n; ++i) {
      const amt_ItemWunsch& w = list[(start + i) % plan.n];
      // Only an item that is neither held nor marked in any way is worth buying.
      if (w.id != -1 || w.state != 0) continue;
      if (!buyable(w.prototype)) continue;
      am_PlanNeed n{};
      n.kind = kNeedGoods;
      n.w[0] = w.prototype;
      n.w[1] = 1;
      // The share travels as the bits of an integer word, and the market's prepare unpacks it with
      // am_WordFloat.
      n.w[4] = am_FloatWord(kBuyShare);
      am_PlanTarget t = block(kTargetPerson, p->id, 1);
      // The 2 is the stage that method 12 checks for. The first buyable item settles the matter:
      // if the market step fails for it, 0 is returned and no other item is tried.
      const uint8_t step = am_PlanMethod(plan_parent, p->slot, 2, &n, &t);
      if (step) {
        *need = n;
        *target = t;
      }
      return step;
    }
    return 0;
  }
  // Using starts at a random entry even for method 28, whose fixed start applies to buying alone.
  const int start = int(ai_Rnd(uint32_t(plan.n)));
  for (int i = 0; i < plan.n; ++i) {
    const int k = (start + i) % plan.n;
    if (list[k].id == -1 || list[k].state == -1) continue;
    am_PlanNeed n{};
    n.kind = kNeedObject;
    n.w[0] = list[k].id;
    n.w[1] = 1;
    am_PlanTarget t = plan.target;
    // A missing target ends the attempt at once; the search does not move on to another held item.
    if (m->target_of && !m->target_of(p, plan.items[k].prototype, &t)) return 0;
    // Must follow target_of, which replaces the whole block and would wipe this word. The channels
    // read it to learn whose effects to report, and refuse without it.
    t.w[3] = method;
    const uint8_t channel = plan.items[k].channel;
    uint8_t step = method;
    // The stage numbers 3 and 4 must match those tested in the prepare functions of the perfume
    // and the potion. A direct item skips both lines and keeps the method's own number.
    if (channel == kParfuem) step = am_PlanMethod(plan_parent, p->slot, 3, &n, &t);
    if (channel == kTrank) step = am_PlanMethod(plan_parent, p->slot, 4, &n, &t);
    if (step) {
      *need = n;
      *target = t;
    }
    return step;
  }
  return 0;
}

// The need keeps an id and not a pointer, so the object is looked up again at the time of use, and
// null comes back if the person does not have it.
gm_ObjektInst* carried(const gm_Character* p, int32_t id) {
  for (gm_ObjektInst* o = gm_CharObjekte(p); o; o = gm_Next(o))
    if (o->id == id) return o;
  return nullptr;
}

// Uses the need's object with the two ids: the use's outcome and the item's strength, false
// when the object, its row or the use is missing.
bool use(gm_Character* p, const am_PlanNeed* need, int32_t a, int32_t b, int32_t* outcome, float* strength) {
  if (!p || !need || need->kind != kNeedObject) return false;
  gm_ObjektInst* o = carried(p, need->w[0]);
  const ob_ItemUse* entry = o ? gm_Hook.ob_FindItemUse(o->prototype) : nullptr;
  if (!entry) return false;
  ob_UseRecord r{};
  r.item = o;
  r.target = a;
  r.target2 = b;
  // Any result but 1 means that no use took place, and the outputs stay unset. That differs from a
  // use that took place and failed, which returns true with an outcome of -1.
  if (gm_Hook.ob_UseItem(p, &r) != 1) return false;
  *outcome = r.success;
  *strength = amt_ItemUseStrength(entry);
  return true;
}

bool execute_use(uint8_t method, gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  const UseMethod* m = use_method(method);
  if (!m || !target) return false;
  // Ids that the row's args do not ask for are passed on as -1, whatever the target block holds.
  int32_t a = -1, b = -1;
  if (m->args != Args::None) a = target->w[0];
  if (m->args == Args::Both) b = target->w[1];
  int32_t outcome = 0;
  float strength = 0.0f;
  if (!use(p, need, a, b, &outcome, &strength)) return false;
  NpcMethod& self = am_Methods[method];
  const int entries = m->all_entries ? AM_EFFECTS : 1;
  for (int k = 0; k < entries; ++k) {
    // The base value is read from shortEffects and the result goes to pendingEffects, so repeated
    // uses do not build on one another. An outcome other than 1 or -1 changes nothing here, yet
    // the step still counts as done.
    const float change = self.shortEffects[k].change;
    if (outcome == 1) self.pendingEffects[k].change = change * strength;
    if (outcome == -1) self.pendingEffects[k].change = -(change * strength * m->failed_scale);
  }
  return true;
}

// The points are written only when the law is found and its value is not zero, so callers must set
// their own default first.
bool law_in_force(int n, int32_t* points) {
  int32_t law[TOWN_GESETZ_WORTE] = {};
  if (!gs_GetGesetz(n, law) || law[TOWN_GESETZ_WERT] == 0) return false;
  *points = law[3];
  return true;
}

// Besides checking the origin, this is the guard for the pointer and for the index into am_Methods
// in execute_channel.
bool user_asked(const am_PlanTarget* target) {
  return target && target->w[3] >= kFirstUser && target->w[3] <= kLastUser;
}

// Both scores are cleared before any test, so a refusal leaves zeros. With the law in force its
// points enter the rating through amt_EvalDefault3; otherwise the default rating applies.
bool eval_channel(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                  am_PlanTarget* target, int law) {
  *s = *l = 0.0f;
  if (!user_asked(target)) return false;
  int32_t points = 0;
  if (law_in_force(law, &points)) return amt_EvalDefault3(s, l, method, p, points);
  return amt_EvalDefault(s, l, method, p, nested, need, target);
}

// The channel takes over the using method's short effects, scaled by the item's strength;
// its own desire bytes stay.
bool execute_channel(uint8_t method, gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  // Has to come first, since the lines below read the target and use w[3] as an index.
  if (!user_asked(target)) return false;
  int32_t outcome = 0;
  float strength = 0.0f;
  // Both ids are passed without looking at the row's args. Methods without a target have -1 in
  // both words from block, so the result is the same.
  if (!use(p, need, target->w[0], target->w[1], &outcome, &strength)) return false;
  const NpcMethod& user = am_Methods[target->w[3]];
  NpcMethod& self = am_Methods[method];
  for (int k = 0; k < AM_EFFECTS; ++k) {
    // With a user's effect of 8 and a strength of 0.5, success reports +4 and failure -2. The half
    // is fixed here: failed_scale and all_entries of the user's row are not consulted.
    const float change = user.shortEffects[k].change;
    if (outcome == 1) self.pendingEffects[k].change = change * strength;
    if (outcome == -1) self.pendingEffects[k].change = -(change * strength * 0.5f);
  }
  return true;
}

} // namespace

// ---- 12: an item from the market ----

uint8_t am_PrepareObjektKaufenMarkt(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need,
                                    am_PlanTarget* target) {
  // Only stage 2 with a goods need is accepted, which is what prepare_use passes, so a purchase
  // never begins a plan by itself.
  if (!p || !need || !target || nested != 2 || need->kind != kNeedGoods) return 0;
  const int prototype = need->w[0];
  if (prototype <= 0 || !buyable(prototype)) return 0;
  gm_ObjektInst* lager = gm_FindMarktstandLager(prototype);
  // A market storage must exist and have the item in stock, or the person would plan a purchase
  // that cannot be filled.
  if (!lager || eval_FindLagerBestand(lager, prototype) <= 0) return 0;
  double money = double(eval_GetCharGeld(p));
  const float share = am_WordFloat(need->w[4]);
  // With cash of 1000 and a share of 0.05 about 50 may be spent, so a price of 60 refuses. A share
  // outside the open range from 0 to 1 leaves the full cash as the limit.
  if (share > 0.0f && share < 1.0f) money *= double(share);
  if (money < double(eval_GetMarktPreis(prototype, sv_CurrentStadt))) return 0;
  *target = block(kTargetObject, lager->id, 1);
  // By now the target names the storage in place of the buyer; the execute below insists on that
  // kind.
  return kMarkt;
}

bool am_ExecuteObjektKaufenMarkt(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || need->kind != kNeedGoods || target->kind != kTargetObject) return false;
  // The price is taken afresh when the step runs, so it can differ from the one the prepare
  // compared with the cash.
  const int32_t price = int32_t(eval_GetMarktPreis(need->w[0], sv_CurrentStadt));
  // The purchase is only requested here; a result of 0 or more counts as a step done.
  return cm_RequestSellObjekt(p->id, target->w[0], int16_t(need->w[0]), need->w[1], sv_CurrentStadt, price) >= 0;
}

// ---- 27 to 34: using an item ----

uint8_t am_PrepareUseObjectMilitary(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
    am_PlanTarget* target) {
  // The number must be the id of a row in kUseMethods, and the same one must stand in the execute
  // below. The wrappers that follow keep the same rule.
  return prepare_use(27, parent, p, nested, need, target);
}
bool am_ExecuteUseObjectMilitary(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return execute_use(27, p, need, target);
}

uint8_t am_PrepareUseObjectAnsehen(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
    am_PlanTarget* target) {
  return prepare_use(28, parent, p, nested, need, target);
}
bool am_ExecuteUseObjectAnsehen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return execute_use(28, p, need, target);
}

uint8_t am_PrepareUseObjectAPS(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
    am_PlanTarget* target) {
  return prepare_use(29, parent, p, nested, need, target);
}
bool am_ExecuteUseObjectAPS(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return execute_use(29, p, need, target);
}

uint8_t am_PrepareUseObjectBildung(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
    am_PlanTarget* target) {
  return prepare_use(30, parent, p, nested, need, target);
}
bool am_ExecuteUseObjectBildung(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return execute_use(30, p, need, target);
}

uint8_t am_PrepareUseObjectUnversehrtheit(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
    am_PlanTarget* target) {
  // Both lists this method can choose hold potion items only, so a use is always planned through
  // channel 36.
  return prepare_use(31, parent, p, nested, need, target);
}
bool am_ExecuteUseObjectUnversehrtheit(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return execute_use(31, p, need, target);
}

uint8_t am_PrepareUseObjectDynastie(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
    am_PlanTarget* target) {
  // The children's items and 359 are used directly by this method, while 368 goes through the
  // perfume channel.
  return prepare_use(32, parent, p, nested, need, target);
}
bool am_ExecuteUseObjectDynastie(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return execute_use(32, p, need, target);
}

uint8_t am_PrepareUseObjectGemeinheit(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
    am_PlanTarget* target) {
  return prepare_use(33, parent, p, nested, need, target);
}
bool am_ExecuteUseObjectGemeinheit(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  // The only method that passes on two ids and reports all its effects, matching its row in the
  // table.
  return execute_use(33, p, need, target);
}

uint8_t am_PrepareUseObjectSicherheit(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
    am_PlanTarget* target) {
  return prepare_use(34, parent, p, nested, need, target);
}
bool am_ExecuteUseObjectSicherheit(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return execute_use(34, p, need, target);
}

// ---- 35 and 36: the perfume and the potion ----

bool am_EvalUseParfuem(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                       am_PlanTarget* target) {
  return eval_channel(s, l, method, p, nested, need, target, kLawParfuem);
}

uint8_t am_PrepareUseParfuem(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget*) {
  // Valid only as stage 3 of a using method's plan. The target parameter has no name because the
  // block passes through unchanged, with the user's number still in w[3].
  return p && need && need->kind == kNeedObject && nested == 3 ? kParfuem : 0;
}

bool am_ExecuteUseParfuem(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return execute_channel(kParfuem, p, need, target);
}

bool am_EvalUseTrank(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                     am_PlanTarget* target) {
  return eval_channel(s, l, method, p, nested, need, target, kLawTrank);
}

uint8_t am_PrepareUseTrank(uint8_t, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget*) {
  // The same test as for the perfume, but with stage 4, so neither channel can be planned in place
  // of the other.
  return p && need && need->kind == kNeedObject && nested == 4 ? kTrank : 0;
}

bool am_ExecuteUseTrank(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  return execute_channel(kTrank, p, need, target);
}
