// The computer's use of privileges and office powers. One table of office powers and one of
// personal privileges (number, target preparation, event-record fields, name); the choice
// asks prv_Dispatch which of them the person holds, the execute hands the prepared use over.
#include "ai/aip.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "actions/handlers/he_justiz.h"
#include "ai/ai.h"
#include "ai/ai_tick.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "town/amt.h"
#include "town/gs.h"
#include "town/prv.h"
#include "town/town_services.h"

namespace {

// Kinds stored in a plan block to say what its words hold. The execute step checks them before
// reading ids, so the prepare step must set the right one.
enum : uint8_t { kPerson = 7, kBuilding = 4, kObject = 1 };
constexpr uint8_t kHeErpressung = 69, kHeWerbung = 65, kHeInformation = 116;
constexpr int kKlasseWirtshaus = 22, kProtEckeRaum = 288;
constexpr uint32_t kFilterBase = 0x3c0500;

// Zeroes every word, so nothing from an earlier plan is left for a fill function to read.
void clear(am_PlanBlock* b, uint8_t kind) {
  std::memset(b, 0, sizeof *b);
  b->kind = kind;
}

// Null for id -1, a freed slot or kind 15. Plans keep ids, and the execute steps look them up
// again here because the person may be gone by then.
gm_Character* living(int32_t id) {
  gm_Character* c = id == -1 ? nullptr : gm_FindCharacter(id);
  return c && c->slot != GM_SLOT_NONE && c->kind != 15 ? c : nullptr;
}

int32_t points(const gm_Character* p) { return int32_t(ai_ActionPoints(p)); }

// Favour has a direction: this is what a thinks of b, and swapping the arguments asks a different
// question.
float favour_of(const gm_Character* a, const gm_Character* b) { return eval_CalcGunst(a, b, 1); }

// One person of the turn's target list with the filter and the favour range, null for none.
gm_Character* pick(gm_Character* actor, int32_t filter, float low, float high) {
  uint16_t slot = GM_SLOT_NONE;
  if (!amt_PickTargetsFromList(actor, 1, &filter, low, high, &slot)) return nullptr;
  gm_Character* c = gm_CharacterAt(slot);
  // The actor himself is refused here, so callers need not test for it.
  return c && c != actor ? c : nullptr;
}

// Held with the describe event of the use (1 own, 2 through the victim).
bool holds(int number, gm_Character* p, int32_t use, gm_Character* victim) {
  // The describe event asks whether the power is held without using it; the real use goes through
  // use() below.
  PrvEvent e{};
  e.event = use == AIP_OPFER ? PRV_BESCHREIBEN_OPFER : PRV_BESCHREIBEN;
  e.victim = use == AIP_OPFER ? victim : nullptr;
  return (prv_Dispatch(number, p, &e) & PRV_GEHALTEN) != 0;
}

bool holds_office(const gm_Character* c, std::initializer_list<int> offices) {
  for (int o : offices)
    if (c->amt == o) return true;
  return false;
}

// The first offender the actor holds evidence against, from a random one of the list on, who
// exists and is a fit target with his number of crimes.
template <typename Fit>
gm_Character* offender(gm_Character* actor, Fit fit) {
  int32_t ids[GS_LISTE] = {}, counts[GS_LISTE] = {};
  const int n = gs_ListTaeter(ids, counts, actor);
  if (n <= 0) return nullptr;
  // The random start keeps the first listed offender from always being taken. With five entries
  // and start 3 the order is 3, 4, 0, 1, 2. The fit test runs per candidate and may draw numbers
  // itself.
  const int start = ai_Rnd(uint32_t(n));
  for (int k = 0; k < n && k < GS_LISTE; ++k) {
    const int i = (start + k) % n;
    gm_Character* c = living(ids[i]);
    if (c && c != actor && fit(c, counts[i])) return c;
  }
  return nullptr;
}

// Holders of these offices are passed over by both accusation choices; the blackmail choice does
// not apply this test.
bool accusable(const gm_Character* c) { return !holds_office(c, {13, 15, 21, 27}); }

// ---- the choice ----

struct Choice {
  // Working state of one choice, passed to a prepare function. The actor p always pays and is the
  // one whose favour counts, while holder() is whose office is used; the two differ when the power
  // comes through a blackmailed victim.
  int number;
  gm_Character* p;
  gm_Character* victim; // with the use event 4
  int32_t use;
  am_PlanNeed* need;
  am_PlanTarget* target;
  // The office holder whose power is used: the actor or his victim.
  gm_Character* holder() const { return use == AIP_OPFER ? victim : p; }
};

using PrepFn = bool (*)(Choice& c);
using FillFn = void (*)(const am_PlanNeed& need, const am_PlanTarget& target, PrvEvent& e);
// prepare and fill must agree on the plan words: w[1] is a second person for fill_both but a
// number of points for fill_points. Pairing the wrong two would pass an id as an amount.
struct Power {
  uint8_t number;
  PrepFn prepare; // null: no target
  FillFn fill;    // null: nothing beyond the use event and the victim
  const char* name;
};

void person_target(Choice& c, const gm_Character* first, int32_t second = 0) {
  clear(c.target, kPerson);
  c.target->w[0] = first->id;
  c.target->w[1] = second;
}

bool chance4() { return ai_Rnd(4) == 0; }
// Lets a person act in one round out of four, spread by id: id 6 qualifies when round % 4 is 2.
bool same_turn(const gm_Character* p) { return p->id % 4 == gm_CurrentDate.round % 4; }

// 18: a holder of the group who likes the actor little, or a higher one for a man of office.
bool prep_absetzung(Choice& c) {
  gm_Character* h = c.holder();
  // The actor's own application blocks his own power, but not one used through a victim.
  if (!h || h->amt == 0 || (c.use == AIP_EIGEN && ai_Bewerbung(c.p))) return false;
  amt_Slot slots[6] = {};
  const int n = amt_ListGruppe(amt_GetGruppe(h->amt), 6, slots);
  if (n <= 0) return false;
  // Counts the group's cases already under accusation. The holder being accused himself, or more
  // than two cases, rules out another.
  int pending = 0;
  for (int i = 0; i < n; ++i) {
    if (slots[i].status != AMT_ANKLAGE) continue;
    if (slots[i].inhaber == h->id) return false;
    ++pending;
  }
  if (pending > 2) return false;
  // Tries each group member once from a random start and takes the first who still lives, holds
  // his office undisputed and passes the test. The modulo folds the start into the list: with four
  // members, start 5 begins at index 1.
  auto find = [&](auto fit) -> gm_Character* {
    const int start = ai_Rnd(6);
    for (int k = 0; k < n; ++k) {
      const amt_Slot& s = slots[(start + k) % n];
      gm_Character* o = living(s.inhaber);
      if (o && o != h && s.status == AMT_BESETZT && fit(o)) return o;
    }
    return nullptr;
  };
  // Dislike of the actor comes first and needs no ambition. Note that favour is measured towards
  // the actor, not the holder.
  gm_Character* chosen = find([&](gm_Character* o) { return favour_of(o, c.p) < 33.0f; });
  const int level = amt_GetLevel(h->amt);
  // The second search wants a post above the holder's own. It is skipped at levels 3, 6 and 9 and
  // unless desire 7 is the main one; the limit is drawn once, from 40 to 71, for all candidates.
  if (!chosen && level != 3 && level != 6 && level != 9 && ai_MainDesire(c.p) == 7) {
    const float limit = float(ai_Rnd(32) + 40);
    chosen = find([&](gm_Character* o) { return amt_GetLevel(o->amt) > level && favour_of(o, c.p) < limit; });
  }
  // The first relative is spared; he is the same person whose being alive stops the actor from
  // courting.
  if (!chosen || chosen->id == c.p->verwandte[0]) return false;
  person_target(c, chosen);
  return true;
}

// 19, 20: the office's law, when its decision function wants another value within bounds.
bool prep_gesetz(Choice& c) {
  // Asks the describe event itself instead of calling holds(), because the answer also brings back
  // the number of the law in e.number.
  PrvEvent e{};
  e.event = c.use == AIP_OPFER ? PRV_BESCHREIBEN_OPFER : PRV_BESCHREIBEN;
  e.victim = c.victim;
  if (!(prv_Dispatch(c.number, c.p, &e) & PRV_GEHALTEN)) return false;
  const int n = e.number;
  int32_t law[TOWN_GESETZ_WORTE] = {};
  const gs_GesetzWahl wahl = gs_GetGesetzWahl(n);
  if (!wahl || !gs_GetGesetz(n, law)) return false;
  int32_t value = 0;
  if (!wahl(c.p, n, &value)) return false;
  // A change must differ from the present value and lie within the law's limits. With value 10 and
  // limits 5 to 20, 12 is accepted while 10 and 25 are not.
  if (value == law[TOWN_GESETZ_WERT] || value < law[1] || value > law[2]) return false;
  clear(c.target, AIP_TARGET_GESETZ);
  c.target->w[0] = n;
  c.target->w[1] = value;
  return true;
}

// 28: a person of the other sex, with 1 to 5 of the actor's points.
bool prep_becircen(Choice& c) {
  const int32_t ap = points(c.p);
  if (ap < 3) return false;
  // Takes both sex bits out of the general filter before adding the wanted one, so just the other
  // sex remains.
  const int32_t f = (aip_PersonFilter(c.p, 2) & ~int32_t(OB_CF_MANN | OB_CF_FRAU)) |
                    int32_t(c.p->sex == 0 ? OB_CF_FRAU : OB_CF_MANN);
  gm_Character* t = pick(c.p, f, 0.0f, float(ai_Rnd(64)));
  if (!t) return false;
  // The draw is below half the points and then bounded: 9 points give 0 to 3, with 0 raised to 1.
  // The amount travels in w[1], where fill_points reads it.
  int32_t spend = ai_Rnd(uint32_t(ap / 2));
  spend = spend < 1 ? 1 : spend > 5 ? 5 : spend;
  person_target(c, t, spend);
  return true;
}

bool prep_gegenspionage(Choice&) { return chance4(); }
// Eight points are needed, and even then the use waits for the person's round and a one in four
// chance.
bool prep_wunder(Choice& c) { return points(c.p) >= 8 && same_turn(c.p) && chance4(); }
bool prep_tausch(Choice& c) {
  // Round and hour must both match the id. Id 13 qualifies in rounds with remainder 1, at hours 5,
  // 13 and 21, and then once in four tries.
  return same_turn(c.p) && c.p->id % 8 == int32_t(gm_CurrentDate.hour) % 8 && chance4();
}
bool prep_bekehren(Choice& c) {
  // Members of group 7 go ahead in two of three cases and otherwise still get the common chance,
  // which makes 3/4 in all against 1/4 for others.
  if (gm_GetBerufGruppe(c.p->beruf) == 7 && ai_Rnd(3) != 0) return true;
  return chance4();
}

// 37: two persons to set against each other.
bool prep_hass(Choice& c) {
  // The picker takes one filter per wanted person, hence the same filter twice.
  const int32_t f[2] = {aip_PersonFilter(c.p, 2), aip_PersonFilter(c.p, 2)};
  uint16_t s[2] = {GM_SLOT_NONE, GM_SLOT_NONE};
  if (!amt_PickTargetsFromList(c.p, 2, f, 0.0f, float(ai_Rnd(64)), s)) return false;
  gm_Character* a = gm_CharacterAt(s[0]);
  gm_Character* b = gm_CharacterAt(s[1]);
  // Both slots must lead to different persons, since the use needs two sides.
  if (!a || !b || a == b) return false;
  person_target(c, a, b->id);
  return true;
}

bool prep_verhoer(Choice& c) {
  if (points(c.p) <= 2) return false;
  // The upper favour limit is drawn anew for each attempt, from 32 to 49.
  gm_Character* t = pick(c.p, aip_PersonFilter(c.p, 2), 0.0f, float(ai_Rnd(18) + 32));
  if (!t) return false;
  person_target(c, t);
  return true;
}

// 40: a worker of the rival's building or of one found at random.
bool prep_ausweisen(Choice& c) {
  int32_t id = -1;
  // A rival of this turn narrows the search to his buildings with no favour limit. Otherwise a
  // random building mask is used with a limit of 32 to 63. id stays -1 when nothing is found.
  if (ai_CurrentRival && ai_CurrentRival != c.p) amt_FindTargetGebaeude(ai_CurrentRival, 4, 0x744380, 0.0f, 100.0f, &id);
  else {
    static constexpr uint32_t kMasks[3] = {0x344000, 0x400300, 0x744300};
    const uint32_t mask = kMasks[ai_Rnd(3)];
    amt_FindTargetGebaeude(c.p, 6, mask, 0.0f, float(ai_Rnd(32) + 32), &id);
  }
  const gm_GebaeudeInst* b = id == -1 ? nullptr : gm_FindGebaeude(id);
  if (!b) return false;
  // Walks all person slots once from a random start and takes the first of kind 0 who works in
  // this very building. A building without such a worker ends the attempt.
  const int start = ai_Rnd(GM_MAX_CHARACTERS);
  for (int k = 0; k < GM_MAX_CHARACTERS; ++k) {
    gm_Character* w = &gm_Characters[(start + k) % GM_MAX_CHARACTERS];
    if (w->slot == GM_SLOT_NONE || w->kind != 0 || gm_GetArbeitsplatz(w) != b) continue;
    // The second word is a building id here, not a person; fill_both passes it on as the second
    // target.
    person_target(c, w, b->id);
    return true;
  }
  return false;
}

// 42: two persons who do not both like each other already.
bool prep_frieden(Choice& c) {
  const int32_t f[2] = {aip_PersonFilter(c.p, 2), aip_PersonFilter(c.p, 2)};
  uint16_t s[2] = {GM_SLOT_NONE, GM_SLOT_NONE};
  if (!amt_PickTargetsFromList(c.p, 2, f, 33.0f, float(ai_Rnd(24) + 77), s)) return false;
  gm_Character* a = gm_CharacterAt(s[0]);
  gm_Character* b = gm_CharacterAt(s[1]);
  if (!a || !b || a == b) return false;
  // Peace is pointless only when both sides are above 60; favours of 70 and 50 still qualify.
  if (favour_of(a, b) > 60.0f && favour_of(b, a) > 60.0f) return false;
  person_target(c, a, b->id);
  return true;
}

// 43: action points against the actor's own open crimes.
bool prep_abbitte(Choice& c) {
  const int32_t ap = points(c.p);
  const int open = gs_CountOffeneStraftaten(c.p->id);
  if (ap <= 1 || open <= 0) return false;
  clear(c.target, 0);
  // The amount goes into the need, not the target, and fill_amount reads it there. choose() has
  // already put the number and the use into w[0] and w[1], so the need must not be cleared here.
  // With 7 points and 5 open crimes the amount is 3.
  c.need->w[3] = ap / 2 < open ? ap / 2 : open;
  return true;
}

// 44 and 3: an offender with enough crimes who may be accused.
bool prep_inquisitor(Choice& c) {
  if (c.p->amt == 13) return false;
  // The threshold of 2 to 5 crimes is drawn once and holds for the whole list.
  const int least = ai_Rnd(4) + 2;
  gm_Character* t = offender(c.p, [&](gm_Character* o, int32_t n) { return n >= least && accusable(o); });
  if (!t) return false;
  person_target(c, t);
  return true;
}

void fill_first(const am_PlanNeed&, const am_PlanTarget& t, PrvEvent& e) { e.first_target = t.w[0]; }
void fill_both(const am_PlanNeed&, const am_PlanTarget& t, PrvEvent& e) {
  e.first_target = t.w[0];
  e.second_target = t.w[1];
}
void fill_gesetz(const am_PlanNeed&, const am_PlanTarget& t, PrvEvent& e) {
  e.number = t.w[0];
  e.value = t.w[1];
}
void fill_points(const am_PlanNeed&, const am_PlanTarget& t, PrvEvent& e) {
  e.first_target = t.w[0];
  e.number = t.w[1];
}
void fill_amount(const am_PlanNeed& n, const am_PlanTarget&, PrvEvent& e) { e.number = n.w[3]; }

// aip_ChoosePrivilege offers every row, so adding one makes it drawable at once. A row without
// prepare, such as 33, is ready as soon as the power is held.
constexpr Power kPowers[] = {
    {18, prep_absetzung, fill_first, "prva_ABSETZUNG_BEANTRAGEN"},
    {19, prep_gesetz, fill_gesetz, "prva_GESETZ"},
    {20, prep_gesetz, fill_gesetz, "prva_GESETZ"},
    {28, prep_becircen, fill_points, "prva_UNIQUE_BECIRCEN"},
    {29, prep_gegenspionage, nullptr, "prva_UNIQUE_GEGENSPIONAGE"},
    {33, nullptr, nullptr, "prva_UNIQUE_UNTERSCHLAGUNG"},
    {36, prep_tausch, nullptr, "prva_UNIQUE_SESSEL_VERTAUSCHEN"},
    {37, prep_hass, fill_both, "prva_UNIQUE_HASS_ERZEUGEN"},
    {39, prep_verhoer, fill_first, "prva_UNIQUE_VERHOER"},
    {40, prep_ausweisen, fill_both, "prva_UNIQUE_ARBEITER_AUSWEISEN"},
    {41, prep_bekehren, nullptr, "prva_UNIQUE_BEKEHREN"},
    {42, prep_frieden, fill_both, "prva_UNIQUE_FRIEDEN_STIFTEN"},
    {43, prep_abbitte, fill_amount, "prva_UNIQUE_ABBITTE_LEISTEN"},
    {44, prep_inquisitor, fill_first, "prva_UNIQUE_INQUISITOR_BESTELLEN"},
    {45, prep_wunder, nullptr, "prva_UNIQUE_WUNDER_WIRKEN"},
};

// 0: courting somebody unmarried who likes the actor, when nobody courts him yet.
bool prep_werbung(Choice& c) {
  if (!same_turn(c.p) || living(c.p->verwandte[0])) return false;
  // Checks both parties of each running courtship, so the actor is neither courting nor being
  // courted. he_fn_Handlung takes no argument and continues the current search, so start no other
  // search inside this loop.
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kHeWerbung)); a; a = he_fn_Handlung())
    if (he_GetData32(a, 0) == c.p->id || he_GetData32(a, 4) == c.p->id) return false;
  uint16_t slots[12] = {};
  const int32_t filter = c.p->sex == 0 ? 0x30140a : 0x301409;
  const int n = amt_ListTargetCharacters(c.p, 12, filter, 30.0f, 100.0f, slots);
  if (n <= 0) return false;
  // The draw is capped at the size of slots, whatever count the listing returns.
  gm_Character* t = gm_CharacterAt(slots[ai_Rnd(uint32_t(n < 12 ? n : 12))]);
  if (!t || t == c.p) return false;
  person_target(c, t);
  return true;
}

// 3: an offender with many crimes.
bool prep_anklage(Choice& c) {
  if (c.p->amt == 13) return false;
  // Needs 5 to 12 crimes, a higher bar than the 2 to 5 of prep_inquisitor.
  const int least = ai_Rnd(8) + 5;
  gm_Character* t = offender(c.p, [&](gm_Character* o, int32_t n) { return n >= least && accusable(o); });
  if (!t) return false;
  person_target(c, t);
  return true;
}

// 4: an office holder of level above 3 with more than three crimes, not yet blackmailed.
bool prep_erpressung(Choice& c) {
  // One blackmail at a time: aip_FindErpresst returns a single victim, and the flag keeps a
  // blackmailer from starting another.
  if (points(c.p) < 2 || (c.p->flags & PRV_BIT_ERPRESSER)) return false;
  int32_t ids[GS_LISTE] = {}, counts[GS_LISTE] = {};
  const int n = gs_ListTaeter(ids, counts, c.p);
  // Takes the first match in list order, with no random start as offender() has.
  for (int i = 0; i < n && i < GS_LISTE; ++i) {
    gm_Character* o = living(ids[i]);
    if (!o || o == c.p || counts[i] <= 3 || (o->flags & PRV_BIT_ERPRESST)) continue;
    // The range of the office number is tested before its level is asked for.
    if (o->amt == 0 || o->amt > AMT_TOWN_TYPES || amt_GetLevel(o->amt) <= 3) continue;
    person_target(c, o);
    return true;
  }
  return false;
}

// 7: somebody the actor does not intimidate yet.
bool prep_furcht(Choice& c) {
  if (points(c.p) <= 1) return false;
  gm_Character* t = pick(c.p, aip_PersonFilter(c.p, 2), 0.0f, float(ai_Rnd(32) + 40));
  if (!t || !he_CheckFurcht(c.p, t)) return false;
  person_target(c, t);
  return true;
}

// 8: somebody outside an insult exchange whom the actor outwits.
bool prep_beleidigung(Choice& c) {
  if (points(c.p) < 3 || (c.p->flags & PRV_BIT_BELEIDIGUNG)) return false;
  gm_Character* t = pick(c.p, aip_PersonFilter(c.p, 2), 0.0f, float(ai_Rnd(32) + 18));
  if (!t || (t->flags & PRV_BIT_BELEIDIGUNG)) return false;
  // The talent comparison and a draw must reach 1 together: a comparison of 0.3 needs a draw of at
  // least 0.7.
  if (ai_RndFloat() + gm_CompareTalent(c.p, t, 3) < 1.0f) return false;
  person_target(c, t);
  return true;
}

constexpr Power kPrivileges[] = {
    {0, prep_werbung, fill_first, "prva_WERBUNG"},
    {3, prep_anklage, fill_first, "prva_ANKLAGE_ERHEBEN"},
    {4, prep_erpressung, fill_first, "prva_ERPRESSUNG"},
    {7, prep_furcht, fill_first, "prva_FURCHT_EINFLOESSEN"},
    {8, prep_beleidigung, fill_first, "prva_BELEIDIGUNG"},
};
// Numbers offered in a free choice. 4 and 8 are in the table but are prepared only when the need
// already names them.
constexpr uint8_t kDrawnPrivileges[] = {0, 3, 7};

template <size_t N>
const Power* find(const Power (&table)[N], int32_t number) {
  for (const Power& p : table)
    if (p.number == number) return &p;
  return nullptr;
}

// The choice of steps 2 to 4 over the listed numbers, then the power's target.
template <size_t N>
int choose(const Power (&table)[N], const uint8_t* list, int count, gm_Character* p, am_PlanNeed* need,
           am_PlanTarget* target) {
  if (!p || !need || !target) return 0;
  gm_Character* victim = aip_FindErpresst(p);
  int number = -1;
  int32_t use = 0;
  // Kind 0 means a free choice. The powers held by the actor and those held through his victim are
  // collected apart, and one number may land in both lists.
  if (need->kind == 0) {
    uint8_t own[N] = {}, through[N] = {};
    int n_own = 0, n_through = 0;
    for (int i = 0; i < count; ++i) {
      if (holds(list[i], p, AIP_EIGEN, nullptr)) own[n_own++] = list[i];
      if (victim && holds(list[i], p, AIP_OPFER, victim)) through[n_through++] = list[i];
    }
    // When both lists have entries a coin decides between them, whatever their lengths: one own
    // power against five through the victim still gets half the chances.
    const bool by_victim = n_own && n_through ? ai_Rnd(2) != 0 : n_through != 0;
    if (!n_own && !n_through) return 0;
    use = by_victim ? AIP_OPFER : AIP_EIGEN;
    number = by_victim ? through[ai_Rnd(uint32_t(n_through))] : own[ai_Rnd(uint32_t(n_own))];
    if (!holds(number, p, use, victim)) return 0;
  } else if (need->kind == AIP_NEED_PRIVILEG) {
    // The need already names the number, so nothing is drawn; the actor's own right goes before
    // the victim's.
    number = need->w[0];
    if (holds(number, p, AIP_EIGEN, nullptr)) use = AIP_EIGEN;
    else if (victim && holds(number, p, AIP_OPFER, victim)) use = AIP_OPFER;
    else return 0;
  } else {
    return 0;
  }
  const Power* power = find(table, number);
  if (!power) return 0;
  // The number had to be copied out first, because this wipes w[0].
  clear(need, AIP_NEED_PRIVILEG);
  need->w[0] = number;
  need->w[1] = use;
  clear(target, 0);
  Choice c{number, p, use == AIP_OPFER ? victim : nullptr, use, need, target};
  // A failed prepare returns 0 with need and target already rewritten. The need now names this
  // number, so a caller who wants a fresh draw must set its kind back to 0.
  return !power->prepare || power->prepare(c) ? 1 : 0;
}

template <size_t N>
int use(const Power (&table)[N], gm_Character* p, const am_PlanNeed* need, const am_PlanTarget* target) {
  if (!p || !need || !target || need->kind != AIP_NEED_PRIVILEG) return 0;
  const Power* power = find(table, need->w[0]);
  if (!power || (need->w[1] != AIP_EIGEN && need->w[1] != AIP_OPFER)) return 0;
  PrvEvent e{};
  // The use value stored in the plan is itself the event sent to the privilege, which is why other
  // values were refused above.
  e.event = uint8_t(need->w[1]);
  if (need->w[1] == AIP_OPFER) {
    // The victim is looked up again, since the blackmail may have ended between planning and use;
    // without him the power is gone.
    e.victim = aip_FindErpresst(p);
    if (!e.victim) return 0;
  }
  if (power->fill) power->fill(*need, *target, e);
  // Either bit of 0x60 in the answer counts as failure.
  return (prv_Dispatch(power->number, p, &e) & 0x60) ? 0 : 1;
}

// The target person of a plan, when he still exists.
gm_Character* target_person(const am_PlanTarget* t) { return t && t->kind == kPerson ? living(t->w[0]) : nullptr; }

// The corner room of a building with the corner in it, null when none.
gm_ObjektInst* corner_room(const gm_GebaeudeInst* b, gm_ObjektInst** corner = nullptr) {
  // Searches the room first and then the corner among its children, so a room without a corner
  // does not count. The corner is written even when null.
  gm_ObjektInst* room = b ? gm_FindInTree(gm_FirstObjekt(b), kProtEckeRaum) : nullptr;
  gm_ObjektInst* c = room ? gm_FindInTree(gm_Children(room), GM_DUNKLE_ECKE) : nullptr;
  if (corner) *corner = c;
  return c ? room : nullptr;
}

bool tavern_of_level(const gm_GebaeudeInst* b) {
  // The prototype is tested before class and level are asked for; a tavern of level 1 is left out.
  return b && b->prototype && gm_GebKlasse(b) == kKlasseWirtshaus && eval_GetGebLevel(b) > 1;
}

} // namespace

gm_Character* aip_FindErpresst(const gm_Character* p) {
  // The flag spares most callers the walk through the events.
  if (!p || !(p->flags & PRV_BIT_ERPRESSER)) return nullptr;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kHeErpressung)); a; a = he_fn_Handlung())
    if (he_GetData32(a, he_druck::BLACKMAILER69) == p->id) {
      // The first event of this blackmailer decides: if its victim is gone, the result is null and
      // no further event is tried.
      gm_Character* v = living(he_GetData32(a, he_druck::VICTIM69));
      return v != p ? v : nullptr;
    }
  return nullptr;
}

int32_t aip_PersonFilter(const gm_Character*, int32_t n) {
  // The office distance counts only while no rival is chosen this turn.
  uint32_t bits = 0;
  // With a rival chosen, n has no effect and the base filter alone is returned.
  if (!ai_CurrentRival) bits = ((uint32_t(n) << OB_CF_DISTANZ_SHIFT) & OB_CF_DISTANZ_MASK) | OB_CF_DISTANZ_TEST;
  return int32_t(bits | kFilterBase);
}

int aip_ChoosePrivilege(uint8_t, gm_Character* p, int32_t, am_PlanNeed* need, am_PlanTarget* target) {
  uint8_t list[std::size(kPowers)];
  for (size_t i = 0; i < std::size(kPowers); ++i) list[i] = kPowers[i].number;
  return choose(kPowers, list, int(std::size(kPowers)), p, need, target);
}

int aip_ExecUseAmt(gm_Character* p, const am_PlanNeed* need, const am_PlanTarget* target) {
  return use(kPowers, p, need, target);
}

int aip_PrepPrivAction(uint8_t, gm_Character* p, int32_t, am_PlanNeed* need, am_PlanTarget* target) {
  // Unlike the office powers, a short list is offered here, while the whole table stays available
  // for a named number.
  return choose(kPrivileges, kDrawnPrivileges, int(std::size(kDrawnPrivileges)), p, need, target);
}

int aip_ExecPrivAction(gm_Character* p, const am_PlanNeed* need, const am_PlanTarget* target) {
  return use(kPrivileges, p, need, target);
}

// ---- pamphlet, threat, denunciation ----

int aip_PrepPamphlet(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || points(p) < 1) return 0;
  gm_Character* t = pick(p, int32_t(kFilterBase), 0.0f, float(ai_Rnd(64)));
  if (!t) return 0;
  int32_t running = 0;
  if (!he_CheckPamphlet(p, t, &running)) return 0;
  // More pamphlets already running make another less likely: none never stops him, two stop him
  // half the time, and four or more always do.
  if (running > 3 || ai_RndFloat() < float(running) * 0.25f) return 0;
  clear(target, kPerson);
  target->w[0] = t->id;
  return 1;
}

int aip_ExecPamphlet(gm_Character* p, const am_PlanNeed*, const am_PlanTarget* target) {
  gm_Character* t = target_person(target);
  if (!p || !t) return 0;
  const char* group = "aip_ExecPamphlet";
  // Begin and end must use the same name and enclose every request of the action.
  cm_RequestGroupBegin(group);
  const int32_t slot = he_RequestPamphlet(p->id, t->id);
  cm_RequestGroupEnd(group);
  return slot >= 0 ? 1 : 0;
}

int aip_PrepDrohen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || points(p) <= 1) return 0;
  int32_t crimes = 0;
  // The favour limit of 20 to 80 and the crime limit are drawn anew for each offender, so one may
  // fail where the next passes with the same figures.
  gm_Character* t = offender(p, [&](gm_Character* o, int32_t n) {
    if (!he_CheckDrohen(p, o)) return false;
    if (!(favour_of(o, p) < float(ai_Rnd(61) + 20))) return false;
    // Passes those with few crimes: one crime always gets through, five or more never do.
    if (!(n < ai_Rnd(4) + 2)) return false;
    crimes = n;
    return true;
  });
  if (!t) return 0;
  clear(target, kPerson);
  target->w[0] = t->id;
  target->w[1] = t->slot;
  // Stores a number from 1 to the count of the offender who was accepted last.
  need->w[1] = 1 + ai_Rnd(uint32_t(crimes));
  need->w[3] = ai_Rnd(3);
  return 1;
}

int aip_ExecDrohen(gm_Character* p, const am_PlanNeed*, const am_PlanTarget* target) {
  gm_Character* t = target_person(target);
  if (!p || !t) return 0;
  const char* group = "aip_ExecDrohen";
  cm_RequestGroupBegin(group);
  // The threat is requested only if talent and draw reach 1, but the two points are spent and 1 is
  // returned either way.
  if (ai_RndFloat() + gm_CompareTalent(p, t, 4) >= 1.0f) he_RequestDrohen(p->id, t->id);
  cm_RequestChangeAP(p->id, -2);
  cm_RequestGroupEnd(group);
  return 1;
}

int aip_PrepAnschwaerzen(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || points(p) <= 2) return 0;
  const int32_t f = aip_PersonFilter(p, 2);
  // The first person comes from the low end of the actor's favour, at most 48, and the second from
  // 50 up, so the two ranges do not overlap.
  gm_Character* first = pick(p, f, 0.0f, float(ai_Rnd(16) + 33));
  if (!first) return 0;
  gm_Character* second = pick(p, f, 50.0f, 100.0f);
  if (!second || second == first) return 0;
  // The talent test belongs to planning here, whereas a threat is tested when carried out; a
  // denunciation that was planned no longer fails on talent.
  if (gm_CompareTalent(p, first, 4) + ai_RndFloat() < 1.0f) return 0;
  clear(target, kPerson);
  target->w[0] = first->id;
  target->w[1] = second->id;
  return 1;
}

int aip_ExecAnschwaerzen(gm_Character* p, const am_PlanNeed*, const am_PlanTarget* target) {
  gm_Character* first = target_person(target);
  // target_person covers the first word alone, so the second person needs his own check.
  gm_Character* second = target ? living(target->w[1]) : nullptr;
  if (!p || !first || !second) return 0;
  const char* group = "aip_ExecAnschwaerzen";
  cm_RequestGroupBegin(group);
  he_RequestAnschwaerzen(p->id, first->id, second->id, false);
  // The three points match the condition of more than two in the prepare step.
  cm_RequestChangeAP(p->id, -3);
  cm_RequestGroupEnd(group);
  return 1;
}

// ---- the dark corner ----

int aip_FindDunkleEcke(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || !he_TypeBuilt(kHeInformation) || !lpGebaeudeINST) return 0;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst* b = &lpGebaeudeINST[i];
    // Ownership is compared by slot, not by id.
    if (!tavern_of_level(b) || b->besitzer != p->slot) continue;
    gm_ObjektInst* room = corner_room(b);
    if (!room) continue;
    // A tavern that already has such an event running is passed over, so each gets one at a time.
    if (he_FindFirst(2, HE_KEY_TYPE, int32_t(kHeInformation), HE_KEY_OWNER, b->id)) continue;
    clear(need, kBuilding);
    need->w[0] = b->id;
    clear(target, kObject);
    target->w[0] = room->id;
    return 1;
  }
  return 0;
}

int aip_ExecDunkleEcke(gm_Character* p, const am_PlanNeed* need, const am_PlanTarget* target) {
  if (!p || !need || !target || !he_TypeBuilt(kHeInformation)) return 0;
  const gm_GebaeudeInst* b = gm_FindGebaeude(need->w[0]);
  if (!b || !corner_room(b)) return 0;
  HE_request r = he_NewRequest(kHeInformation, p->id, 2);
  // The building is entered as owner so that the search in aip_FindDunkleEcke finds this event and
  // skips the building. Both ids are also copied into the data, at bytes 0 and 4.
  r.owner = b->id;
  std::memcpy(r.data, &need->w[0], 4);
  std::memcpy(r.data + 4, &target->w[0], 4);
  cm_RequestAllocHE(&r);
  cm_RequestChangeAP(p->id, -1);
  return 1;
}

int aip_PrepDunkleEcke(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target || !lpGebaeudeINST) return 0;
  const int hour = int(gm_CurrentDate.hour);
  // Leaves hours 21 to 23 and gives each person one of them: id 7 has remainder 1 and goes at 22.
  if (hour <= 20 || p->id % 3 != hour % 3) return 0;
  gm_GebaeudeInst* found[GM_MAX_GEBAEUDE];
  int n = 0;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* b = &lpGebaeudeINST[i];
    // Here the operator counts, not the owner; a tavern without one, or run by the actor himself,
    // is no place to buy.
    const gm_Character* op = tavern_of_level(b) ? gm_CharacterAt(b->betreiber) : nullptr;
    if (op && op != p && corner_room(b)) found[n++] = b;
  }
  if (n == 0) return 0;
  gm_GebaeudeInst* b = found[ai_Rnd(uint32_t(n))];
  gm_ObjektInst* corner = nullptr;
  // The corner is not null here, because the list took in just those buildings where this search
  // succeeded.
  corner_room(b, &corner);
  const gm_Character* op = gm_CharacterAt(b->betreiber);
  const float money = float(eval_GetCharGeld(p));
  const int start = ai_Rnd(GM_ECKE_IDS);
  for (int k = 0; k < GM_ECKE_IDS; ++k) {
    // The corner keeps its offers as 32-bit ids in a row, with -1 for an empty place. The walk
    // visits each place once from a random start.
    const int32_t st = gm_GetInt32(corner->class_data, GM_ECKE_ID + 4 * ((start + k) % GM_ECKE_IDS));
    int32_t price = 0, law = 0;
    uint16_t slot = GM_SLOT_NONE;
    if (st == -1 || gs_CalcBestechung(st, op, &price, &slot, &law) != 1) continue;
    // At most a twentieth of his money: with 10000 he pays up to 500.
    if (float(price) > money * 0.05f) continue;
    const gm_Character* o = gm_CharacterAt(slot);
    const int level = o && o->amt ? amt_GetLevel(o->amt) : 0;
    // Higher offices make the evidence more tempting. Level 6 passes for draws 0 to 6, 7 in 12,
    // while somebody without office passes 1 in 12.
    if (level < ai_Rnd(12)) continue;
    clear(need, AIP_NEED_ECKE);
    need->w[0] = st;
    need->w[1] = price;
    clear(target, kBuilding);
    target->w[0] = b->id;
    return 1;
  }
  return 0;
}

int aip_BuyDunkleEcke(gm_Character* p, const am_PlanNeed* need, const am_PlanTarget* target) {
  if (!p || !need || !target || need->kind != AIP_NEED_ECKE || target->kind != kBuilding) return 0;
  const gm_GebaeudeInst* b = gm_FindGebaeude(target->w[0]);
  gm_ObjektInst* corner = nullptr;
  if (!b || !corner_room(b, &corner)) return 0;
  const int32_t st = need->w[0], price = need->w[1];
  bool offered = false;
  for (int i = 0; st != -1 && i < GM_ECKE_IDS; ++i)
    offered = offered || gm_GetInt32(corner->class_data, GM_ECKE_ID + 4 * i) == st;
  if (!offered) return 0;
  const gm_Character* op = gm_CharacterAt(b->betreiber);
  // The order of these words is the record's layout: tag, buyer, building, offer, price. The price
  // is the one fixed at planning and is not worked out again.
  const int32_t rec[5] = {int32_t(cm_FourCC("buy ")), p->id, b->id, st, price};
  const char* group = "buy dunkle ecke";
  cm_RequestGroupBegin(group);
  // Three requests make up one purchase: the corner's record, the evidence for the buyer and the
  // money for the operator. They share a group; without an operator the money goes to -1, nobody.
  cm_RequestDunkleEcke(rec);
  cm_RequestAddBeweis(p->id, st);
  cm_RequestTransferGeldUnchecked(op ? op->id : -1, p->id, 0, price);
  cm_RequestGroupEnd(group);
  return 1;
}
