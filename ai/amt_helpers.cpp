// Method helpers: target list, pickers, desire names, default evaluations, repair cost.
#include "ai/amt_helpers.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "ai/ai.h"
#include "ai/ai_tick.h"
#include "ai/am_methods.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "town/amt.h"
#include "town/ew_persons.h"
#include "town/gs.h"

// Filled for one actor by amt_BuildTargetList and read through the shared cursor by the list
// pickers, so it has to be rebuilt before picking for another actor. Entries from amt_TargetCount
// on do not count.
amt_TargetEntry amt_TargetList[AMT_TARGETS];
int32_t amt_TargetCount = 0;
amt_Cursor amt_TargetCursor = {0, 1};

// None shares a factor with 768 = 2^8 * 3, so adding one of them modulo 768 meets each slot
// exactly once before the walk repeats.
const int16_t amt_Strides768[16] = {1, 5, 7, 11, 13, 17, 19, 23, 745, 749, 751, 755, 757, 761, 763, 767};
const int16_t amt_Strides256[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};
const int16_t amt_ListSteps[11] = {1, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31}; // also the bounds

namespace {

constexpr const char* kDesireNames[AI_DESIRES] = {
    "APS",     "UNVERSEHRTHEIT", "WOHNUNG",           "GELD",       "BERUF",      "VERGNUEGEN",    "ANSEHEN",
    "AMT",     "BILDUNG",        "RECHTSCHAFFENHEIT", "GEMEINHEIT", "SICHERHEIT", "FORTPFLANZUNG", "TRAEGHEIT"};

bool office(const gm_Character* c, uint8_t* group, uint8_t* level) {
  amt_AmtTyp t{};
  if (!c || c->amt == 0 || !amt_GetAmtTyp(c->amt, &t)) return false;
  *group = t.gruppe;
  *level = t.level;
  return true;
}

int find_entry(const gm_Character* c) {
  for (int i = 0; i < amt_TargetCount; ++i)
    if (amt_TargetList[i].person == c) return i;
  return -1;
}

// Drops the person silently when the list is full and does not look for an earlier entry. merge
// does, so that a repeat gains bits instead of a second place.
void append(gm_Character* actor, gm_Character* c, uint8_t bits) {
  if (!c || c == actor || amt_TargetCount >= AMT_TARGETS) return;
  amt_TargetList[amt_TargetCount++] = {c, eval_CalcGunst(c, actor, 1), bits};
}

void merge(gm_Character* actor, gm_Character* c, uint8_t bits) {
  if (!c || c == actor) return;
  int i = find_entry(c);
  if (i >= 0) amt_TargetList[i].bits |= bits;
  else append(actor, c, bits);
}

// The holders of a group, optionally only those whose level lies within `within` of level
// (-1: any level; a negative `below`: any, else only levels below it).
void add_group(gm_Character* actor, int group, uint8_t bits, int level = -1, int within = 0, int below = -1) {
  gm_Character* list[6] = {};
  int n = amt_ListGruppeBesetzt(group, 6, list);
  for (int i = 0; i < n && i < 6; ++i) {
    uint8_t g, l;
    if (!office(list[i], &g, &l)) continue;
    if (level >= 0 && std::abs(int(l) - level) > within) continue;
    if (below >= 0 && l >= below) continue;
    append(actor, list[i], bits);
  }
}

bool in_range(float favour, float low, float high) {
  return !amt_FavourRangeActive(low, high) || (favour >= low && favour <= high);
}

// The target filter of a search: the character bits, the excluded slots (empty unless named)
// excluded as targets, the actor as the chooser.
struct Filter {
  ob_TargetFilter rec{};
  uint16_t chooser = GM_SLOT_NONE;
  Filter(const gm_Character* actor, int32_t word, const uint8_t* extra) {
    chooser = actor ? actor->slot : GM_SLOT_NONE;
    rec.options = OB_FO_EXCLUDE_PERSONS;
    rec.character_bits = uint32_t(word);
    // The record starts zeroed, and 0 would read as a slot number, so the places are set to none
    // first. The extra bytes, when given, must cover the whole array.
    for (uint16_t& s : rec.excluded) s = GM_SLOT_NONE;
    if (extra) std::memcpy(rec.excluded, extra, sizeof rec.excluded);
  }
  bool match(const gm_Character* c) const {
    return c && gm_Hook.ob_MatchCharacterFilter(chooser, c->slot, &rec, nullptr) != 0;
  }
  // The rival is taken without the office distance test.
  bool match_rival(const gm_Character* c) const {
    Filter f = *this;
    f.rec.character_bits &= ~OB_CF_DISTANZ_TEST;
    return f.match(c);
  }
  void name_persons(const uint16_t* slots, int k) {
    for (int i = 0; i < 4; ++i) rec.excluded[i] = i < k ? slots[i] : GM_SLOT_NONE;
  }
};

bool taken(const uint16_t* slots, int k, const gm_Character* c) {
  for (int i = 0; i < k; ++i)
    if (slots[i] == c->slot) return true;
  return false;
}

// A candidate of the random walks: a used person other than the actor and the town.
bool walk_candidate(const gm_Character* c, const gm_Character* actor) {
  return c->slot != GM_SLOT_NONE && c != actor && c != gm_StadtCharacter;
}

// Fills one place from the list (from_list) or from a random walk over the 768 slots.
bool fill_place(gm_Character* actor, const Filter& f, float low, float high, bool from_list, const uint16_t* slots,
                int k, uint16_t* out) {
  if (from_list) {
    // At most one step per entry. amt_NextTarget moves the shared cursor, so the next place goes
    // on where this one stopped. The bounds apply directly to the stored favour, while the walk
    // below computes favour afresh and lets an inactive range pass.
    for (int32_t i = 0; i < amt_TargetCount; ++i) {
      amt_TargetEntry e = amt_NextTarget();
      if (!e.person) return false;
      if (taken(slots, k, e.person)) continue;
      if (e.favour >= low && e.favour <= high && f.match(e.person)) {
        *out = e.person->slot;
        return true;
      }
    }
    return false;
  }
  int32_t at = ai_Rnd(GM_MAX_CHARACTERS);
  int32_t stride = amt_Strides768[ai_Rnd(16)];
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i, at = (at + stride) % GM_MAX_CHARACTERS) {
    gm_Character* c = &gm_Characters[at];
    if (!walk_candidate(c, actor) || taken(slots, k, c)) continue;
    if (in_range(eval_CalcGunst(c, actor, 1), low, high) && f.match(c)) {
      *out = c->slot;
      return true;
    }
  }
  return false;
}

// Places are filled in order, and one that finds nobody fails the whole pick. Slots filled before
// that stay written, so the caller must go by the result and not by the slots.
int pick(gm_Character* actor, int n, const int32_t* filters, const uint8_t* filter_bytes, float low, float high,
         uint16_t* slots, bool from_list) {
  if (!actor || n < 1 || n > AMT_PICK_MAX) return 0;
  for (int k = 0; k < n; ++k) slots[k] = GM_SLOT_NONE;
  int k = 0;
  uint16_t named[4] = {actor->slot, GM_SLOT_NONE, GM_SLOT_NONE, GM_SLOT_NONE};
  auto filter_for = [&](int place) {
    Filter f(actor, filters[place], filter_bytes);
    if (!filter_bytes) {
      // Without bytes from the caller the filter excludes the actor for place 0 and the person
      // just picked for each later place; earlier picks are kept out by taken.
      named[0] = place == 0 ? actor->slot : slots[place - 1];
      f.name_persons(named, 1);
    }
    return f;
  };
  // The rival takes the first place when its filter accepts that person; neither the favour range
  // nor the target list is consulted.
  if (ai_CurrentRival && ai_CurrentRival != actor && filter_for(0).match_rival(ai_CurrentRival))
    slots[k++] = ai_CurrentRival->slot;
  for (; k < n; ++k)
    if (!fill_place(actor, filter_for(k), low, high, from_list, slots, k, &slots[k])) return 0;
  return 1;
}

} // namespace

// The order counts: voters and applicants are merged into the office entries, favour is adjusted
// once the list is complete, and the cursor is drawn last because it depends on the final count.
void amt_BuildTargetList(gm_Character* actor) {
  std::memset(amt_TargetList, 0, sizeof amt_TargetList);
  amt_TargetCount = 0;
  amt_TargetCursor = {0, 1};
  if (!actor) return;
  uint8_t g = 0, l = 0;
  if (office(actor, &g, &l)) {
    add_group(actor, g, AMT_REL_OWN);
    // Row g holds the groups next to group g, with 0 for none: group 2 takes 1 and 3, group 4
    // takes 5.
    static constexpr int kNeighbours[6][2] = {{0, 0}, {2, 3}, {1, 3}, {1, 2}, {5, 0}, {4, 0}};
    if (g >= 1 && g <= 5)
      for (int n : kNeighbours[g])
        if (n) add_group(actor, n, AMT_REL_NEIGHBOUR);
    // The last argument allows one level of difference: for level 3, holders of level 2 to 4 are
    // added.
    if (l == 3)
      for (int h : {4, 5}) add_group(actor, h, AMT_REL_HIGHER, l, 1);
    if (l == 6 && (g == 4 || g == 5)) add_group(actor, 6, AMT_REL_HIGHER, l, 1);
    if (l == 4 && (g == 4 || g == 5))
      for (int h : {1, 2, 3}) add_group(actor, h, AMT_REL_LOWER, l, 1);
    if (l == 7 && g == 6)
      for (int h : {4, 5}) add_group(actor, h, AMT_REL_LOWER, l, 1);
  } else {
    for (int h : {1, 2, 3}) add_group(actor, h, AMT_REL_HIGHER, -1, 0, 3);
  }
  const uint8_t t = ai_Bewerbung(actor);
  if (t) {
    gm_Character* voters[6] = {};
    int n = amt_ListWaehler(t, 6, voters);
    for (int i = 0; i < n && i < 6; ++i) merge(actor, voters[i], AMT_REL_VOTER);
  }
  if (t || actor->kind == 5) {
    for (gm_Character& c : gm_Characters) {
      if (c.slot == GM_SLOT_NONE || &c == actor) continue;
      uint8_t bits = 0;
      if (actor->kind == 5 && c.kind >= 5 && c.kind <= 7) bits = AMT_REL_NEIGHBOUR;
      if (ai_Bewerbung(&c) == t) bits |= AMT_REL_APPLICANT;
      if (bits) merge(actor, &c, bits);
    }
  }
  for (int i = 0; i < amt_TargetCount; ++i) {
    const gm_Character* c = amt_TargetList[i].person;
    // Runs after the last merge, so each entry gets the addition once: 20 at difficulty 0, 10 at
    // 2, nothing at 4.
    if (c->kind == 6 || c->kind == 7) amt_TargetList[i].favour += float(20 - 5 * int(main_Difficulty));
  }
  if (amt_TargetCount < 4) return;
  int k = 0;
  // k ends as the index of the largest step below the count: 10 entries give index 3, so the
  // stride is drawn from 1, 3, 5 and 7.
  for (int i = 1; i < 11; ++i)
    if (amt_ListSteps[i] < amt_TargetCount) k = i;
  amt_TargetCursor.current = ai_Rnd(uint32_t(amt_TargetCount));
  // Entry k is usable when the list is longer than its bound, so k itself is drawn too.
  int32_t stride = amt_ListSteps[ai_Rnd(uint32_t(k + 1))];
  // A stride that divides the count returns to its start early: with 9 entries, stride 3 would
  // show 3 of them, so it becomes 2 or 4.
  if (stride > 1 && amt_TargetCount % stride == 0) stride += ai_Rnd(2) ? -1 : 1;
  amt_TargetCursor.stride = stride;
}

amt_TargetEntry amt_NextTarget() {
  // Entry 0 of an empty list was zeroed by amt_BuildTargetList, so its null person tells the
  // caller to stop.
  if (amt_TargetCount <= 0) return amt_TargetList[0];
  int32_t at = amt_TargetCursor.current;
  if (at < 0 || at >= amt_TargetCount) at = 0;
  amt_TargetEntry e = amt_TargetList[at];
  amt_TargetCursor.current = (at + amt_TargetCursor.stride) % amt_TargetCount;
  return e;
}

// Bounds of 0 to 100 or wider, and bounds with low not below high, mean no restriction; 30 to 100
// is active.
bool amt_FavourRangeActive(float low, float high) { return low < high && (low > 0.0f || high < 100.0f); }

int amt_PickTargetsFromList(gm_Character* actor, int n, const int32_t* filters, float low, float high,
                            uint16_t* slots) {
  return pick(actor, n, filters, nullptr, low, high, slots, true);
}
int amt_PickTargetFromList(gm_Character* actor, int32_t filter, const uint8_t* bytes, float low, float high,
                           uint16_t* slot) {
  return pick(actor, 1, &filter, bytes, low, high, slot, true);
}
int amt_FindTargetCharacters(gm_Character* actor, int n, const int32_t* filters, float low, float high,
                             uint16_t* slots) {
  return pick(actor, n, filters, nullptr, low, high, slots, false);
}
int amt_FindTargetCharacter(gm_Character* actor, int32_t filter, const uint8_t* bytes, float low, float high,
                            uint16_t* slot) {
  return pick(actor, 1, &filter, bytes, low, high, slot, false);
}

// Returns how many were found, perhaps fewer than n, and leaves the slots beyond that as they
// were. Unlike the pickers it gives the rival no first place.
int amt_ListTargetCharacters(gm_Character* actor, int n, int32_t filter, float low, float high, uint16_t* slots) {
  if (!actor || n <= 0 || !slots) return 0;
  Filter f(actor, filter, nullptr);
  const int own = gm_GetAmtLevel(actor->slot, 0);
  int found = 0;
  int32_t at = ai_Rnd(GM_MAX_CHARACTERS);
  int32_t stride = amt_Strides768[ai_Rnd(16)];
  for (int i = 0; i < GM_MAX_CHARACTERS && found < n; ++i, at = (at + stride) % GM_MAX_CHARACTERS) {
    gm_Character* c = &gm_Characters[at];
    if (!walk_candidate(c, actor)) continue;
    if (c->kind == 5 || c->kind == 7 || c->kind == 8 || c->kind == 9) continue;
    // Office levels must lie less than 5 apart: from level 1 a person of level 5 passes and one of
    // level 6 does not.
    if (!f.match(c) || std::abs(gm_GetAmtLevel(c->slot, 0) - own) >= 5) continue;
    if (!in_range(eval_CalcGunst(c, actor, 1), low, high)) continue;
    slots[found++] = c->slot;
  }
  return found;
}

uint8_t amt_GetDesireByName(const char* text) {
  if (!text) return AI_DESIRE_NONE;
  for (int i = 0; i < AI_DESIRES; ++i) {
    const char* a = text;
    const char* b = kDesireNames[i];
    while (*a && *b) {
      char x = (*a >= 'a' && *a <= 'z') ? char(*a - 32) : *a;
      if (x != *b) break;
      ++a;
      ++b;
    }
    // Both strings must end together, so geld gives 3 while gel and geldes do not match. The index
    // is the desire's number, which ties the order of the name table to it.
    if (!*a && !*b) return uint8_t(i);
  }
  return AI_DESIRE_NONE;
}

namespace {

struct Divisors {
  bool usable;
  float main_div;
  float other_div;
};

// A class match makes the method usable and gives the smaller divisors, hence larger scores.
// Without it the method is usable only if one of its effects raises the main desire, and the
// divisors stay at 50 and 100 even then.
Divisors usable_for(const NpcMethod& m, const gm_Character* p, uint8_t main) {
  Divisors d{};
  if ((m.userMask & 0xff & ai_AiClass(p)) != 0) d = {true, 40.0f, 50.0f};
  else d = {false, 50.0f, 100.0f};
  auto serves = [main](const am_DesireEffect* e) {
    for (int k = 0; k < AM_EFFECTS; ++k)
      if (e[k].desire == main && e[k].change > 0.0f) return true;
    return false;
  };
  if (!d.usable && main != AI_DESIRE_NONE) d.usable = serves(m.shortEffects) || serves(m.longEffects);
  return d;
}

const NpcMethod* method_of(uint8_t id) { return id < AM_METHODS ? &am_Methods[id] : nullptr; }

} // namespace

bool amt_EvalDefault(float* s, float* l, uint8_t method, gm_Character* p, int32_t, am_PlanNeed*, am_PlanTarget*) {
  const NpcMethod* m = method_of(method);
  if (!m || !p) return false;
  const uint8_t main = ai_MainDesire(p);
  Divisors d = usable_for(*m, p, main);
  // A change of 8 at a desire value of 50 adds 10 for the main desire of a matching class (divisor
  // 40) and 8 for another desire (divisor 50). The scores are written even when the method is not
  // usable.
  auto score = [&](const am_DesireEffect* e) {
    float sum = 0.0f;
    for (int k = 0; k < AM_EFFECTS; ++k) {
      if (e[k].desire >= AI_DESIRES) continue;
      sum += e[k].change * ai_DesireValue(p, e[k].desire) / (e[k].desire == main ? d.main_div : d.other_div);
    }
    return sum;
  };
  if (s) *s = score(m->shortEffects);
  if (l) *l = score(m->longEffects);
  return d.usable;
}

// Scores the main desire alone; a person without one gets 0 for both terms.
bool amt_EvalDefault2(float* s, float* l, uint8_t method, gm_Character* p, int32_t, am_PlanNeed*, am_PlanTarget*) {
  const NpcMethod* m = method_of(method);
  if (!m || !p) return false;
  const uint8_t main = ai_MainDesire(p);
  Divisors d = usable_for(*m, p, main);
  const float div = (m->userMask & 0xff & ai_AiClass(p)) != 0 ? 40.0f : 50.0f;
  auto score = [&](const am_DesireEffect* e) {
    float sum = 0.0f;
    for (int k = 0; k < AM_EFFECTS; ++k)
      if (e[k].desire == main && main != AI_DESIRE_NONE) sum += e[k].change * ai_DesireValue(p, main) / div;
    return sum;
  };
  if (s) *s = score(m->shortEffects);
  if (l) *l = score(m->longEffects);
  return d.usable;
}

namespace {
// The person whose choice is under way and that person's points, summed once instead of for each
// method. If the points change meanwhile, the old sum stays in use until amt_BeginChoice runs
// again.
const gm_Character* g_choice = nullptr;
int32_t g_choice_points = 0;
} // namespace

void amt_BeginChoice(const gm_Character* p) {
  g_choice = p;
  g_choice_points = p ? gs_SumStrafpunkte(p) : 0;
}

bool amt_EvalDefault3(float* s, float* l, uint8_t method, gm_Character* p, int32_t law_points) {
  const NpcMethod* m = method_of(method);
  if (!m || !p) return false;
  const uint8_t main = ai_MainDesire(p);
  Divisors d = usable_for(*m, p, main);
  const int32_t points = p == g_choice ? g_choice_points : gs_SumStrafpunkte(p);
  // With 3 points, law_points 2 and a rate of 4 the risk is (3 + 2) * (4 - 2) = 10. A negative
  // law_points counts as 1, and a rate below 2 makes the risk negative, which shrinks the divisor
  // instead.
  const float risk = float(points + (law_points < 0 ? 1 : law_points)) *
                     (ai_GetDesire(p, AI_SICHERHEIT).rate - 2.0f);
  auto score = [&](const am_DesireEffect* e) {
    float sum = 0.0f;
    for (int k = 0; k < AM_EFFECTS; ++k) {
      if (e[k].desire >= AI_DESIRES) continue;
      float base = e[k].desire == main ? d.main_div : d.other_div;
      // The risk weakens gains alone: at risk 10 a gain is divided by 50 instead of 40, while a
      // loss keeps its full weight.
      float div = e[k].change <= 0.0f ? base : base + risk;
      sum += e[k].change * ai_DesireValue(p, e[k].desire) / div;
    }
    return sum;
  };
  if (s) *s = score(m->shortEffects);
  if (l) *l = score(m->longEffects);
  return d.usable;
}

int32_t amt_CalcReparaturKosten(const gm_GebaeudeInst* geb, int32_t points) {
  if (!geb) return 0;
  // A value of 10000 gives a base of 50, so 30 points cost 100 and 50 points cost 200. The
  // fraction is cut before the multiplication, and points other than 10, 30 and 50 cost 0.
  int32_t base = int32_t(double(eval_CalcGebWert(geb, 100)) * 0.005);
  switch (points) {
  case 10: return base;
  case 30: return 2 * base;
  case 50: return 4 * base;
  default: return 0;
  }
}

int amt_FindTargetGebaeude(gm_Character* actor, int32_t owner_mode, uint32_t class_mask, float low, float high,
                           int32_t* id) {
  if (id) *id = -1;
  if (!actor || !id || !lpGebaeudeINST) return 0;
  ob_TargetFilter f;
  std::memset(&f, 0, sizeof f);
  f.owner_mode = uint8_t(owner_mode);
  f.class_mask = class_mask | OB_KM_AKTIV;
  int32_t at = ai_Rnd(GM_MAX_GEBAEUDE);
  const int32_t stride = amt_Strides256[ai_Rnd(16)];
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i, at = (at + stride) % GM_MAX_GEBAEUDE) {
    const gm_GebaeudeInst& b = lpGebaeudeINST[at];
    if (b.prototype == 0 || !gm_Hook.ob_MatchGebaeudeFilter(actor, &f, &b)) continue;
    // The owner matters only under an active range; a building without one is then passed over,
    // while otherwise the filter alone decides.
    if (amt_FavourRangeActive(low, high)) {
      const gm_Character* owner = gm_CharacterAt(b.besitzer);
      if (!owner || !in_range(eval_CalcGunst(owner, actor, 1), low, high)) continue;
    }
    *id = b.id;
    return 1;
  }
  return 0;
}
