// NPC methods: craft corporations. A computer holder of a corporation chair moves a trade
// group's prices, stirs up a workshop's workers, takes the chair's level-3 action and looks
// after the corporation's house. Run in his turn on the machine that decides for him; the
// draws come from the local stream and the powers send their own commands.
#include "ai/am_zunft.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "actions/he.h"
#include "actions/he_types.h"
#include "ai/ai.h"
#include "ai/ai_tick.h"
#include "ai/am_plan.h"
#include "ai/amt_bauen.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "town/amt.h"

namespace {

// Implements four engine methods, 54 to 57, for a person who holds a corporation chair: shift a
// trade group's prices, stir up a workshop, use the level-3 power and care for the corporation's
// house. Each prepare tests its conditions, picks a subject and packs it into the plan blocks; the
// matching execute unpacks the same words, so the two must agree on the layout. The first three
// hand an amt_ZunftAktion to the town code, while the house method sends its own requests or
// passes the work to another method through am_PlanMethod. Many choices draw from ai_Rnd, so equal
// situations can lead to different plans.
enum : uint8_t { kNeedNone = 0, kNeedObject = 1, kNeedGoods = 2, kNeedBuilding = 4, kNeedPerson = 7,
                 kNeedPreis = 21, kNeedGruppe = 22 };
enum : uint8_t { kTargetObject = 1, kTargetBuilding = 4, kTargetPayment = 18 };

constexpr uint8_t kHeUpgraden = 30;
constexpr int kProtZunftKasse = 322;
constexpr int kTradeGroups = 7;
constexpr uint8_t kTradeClasses[kTradeGroups] = {7, 8, 14, 18, 20, 21, 22};
constexpr int kParentZunft = 57;
constexpr int32_t kSpendenSockel = 80000;
// 0x45 contains the ruin bit 0x04, so a test for kStatusGesperrt turns ruins away as well.
constexpr uint16_t kStatusRuine = 0x04, kStatusGesperrt = 0x45;

void clear(am_PlanBlock* b, uint8_t kind) {
  std::memset(b, 0, sizeof *b);
  b->kind = kind;
}

am_PlanBlock block(uint8_t kind, std::initializer_list<int32_t> words) {
  am_PlanBlock b{};
  b.kind = kind;
  int i = 0;
  for (int32_t w : words) b.w[i++] = w;
  return b;
}

// am_ChooseMethod passes 0 for both, so a prepare that asks for this can become a goal but not a
// sub-step planned under a parent id.
bool top_level(uint8_t parent, int32_t nested) { return parent == 0 && nested == 0; }

bool trade_class(uint8_t k) {
  return std::find(std::begin(kTradeClasses), std::end(kTradeClasses), k) != std::end(kTradeClasses);
}

// The house of the chair 30 to 33 (the first building of class 23 to 26), null for any other.
gm_GebaeudeInst* zunft_haus(const gm_Character* p) {
  const uint8_t office = ai_ZunftAmt(p);
  if (office < 30 || office > 33) return nullptr;
  return gm_FindFirstGebaeude(1, GM_GQ_KLASSE, int(23 + office - 30));
}

gm_ObjektInst* zunft_kasse(gm_GebaeudeInst* house) {
  return house ? gm_FindInTree(gm_FirstObjekt(house), kProtZunftKasse) : nullptr;
}

// The prototype one level above the building's, of the same class; 0 none.
int next_level(const gm_GebaeudeInst* b) {
  const gm_GebaeudeProt* bp = gm_GebProt(b->prototype);
  if (!bp) return 0;
  for (int i = 1; i < 256; ++i) {
    const gm_GebaeudeProt* q = gm_GebProt(i);
    if (q && q->klasse == bp->klasse && q->level == bp->level + 1) return i;
  }
  return 0;
}

bool works_there(const gm_GebaeudeInst* b) {
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && gm_GetArbeitsplatz(&c) == b) return true;
  return false;
}

float favour(const gm_Character* a, const gm_Character* b) { return eval_CalcGunst(a, b, 1); }

// The level of the office the person holds (or held last), 0 for none or a type out of range.
int office_level(const gm_Character* p) {
  const int type = p->amt ? p->amt : ai_HoechstesAmt(p);
  return type > 0 && type < AMT_TYPES ? amt_GetLevel(type) : 0;
}

// The holders of the group's seats when at least three are held; their count, else 0.
int held_offices(int group, gm_Character** holders) {
  if (group < 1 || group > 6) return 0;
  const int n = amt_ListGruppeBesetzt(group, 6, holders);
  return n >= 3 ? n : 0;
}

} // namespace

// The order in which the level-3 choices try the council groups.
void am_ZunftGruppenFolge(const gm_Character* p, int order[6]) {
  static constexpr int kStart[3][6] = {{1, 2, 3, 4, 5, 6}, {5, 6, 1, 2, 3, 4}, {6, 5, 4, 3, 2, 1}};
  const int level = office_level(p);
  // Levels 1 to 3 use the first row, 4 to 6 the second, 7 to 9 the third; no office or a higher
  // level falls back to the first. Level 5 gives (5 - 1) / 3 = 1 and so starts from 5, 6, 1, 2, 3,
  // 4.
  const int row = level > 0 && (level - 1) / 3 <= 2 ? (level - 1) / 3 : 0;
  std::copy(std::begin(kStart[row]), std::end(kStart[row]), order);
  // Swaps stay within each half, so the row still decides which three groups come first; only
  // their order is drawn.
  for (int i = 0; i < 6; ++i) {
    const int a = ai_Rnd(3), b = ai_Rnd(3);
    std::swap(order[a], order[b]);
    const int c = 3 + ai_Rnd(3), d = 3 + ai_Rnd(3);
    std::swap(order[c], order[d]);
  }
}

gm_Character* am_ZunftOpfer(gm_Character* p) {
  if (!p) return nullptr;
  if (p->amt != 0 && ai_Bewerbung(p) != 0 && ai_Bewerbung(p) < AMT_TYPES) {
    gm_Character* voters[5] = {};
    const int n = std::clamp(amt_ListWaehler(ai_Bewerbung(p), 5, voters), 0, 5);
    gm_Character* best = nullptr;
    float lowest = 0.0f;
    for (int i = 0; i < n; ++i) {
      if (!voters[i] || voters[i] == p) continue;
      const float f = favour(p, voters[i]);
      if (!best || f < lowest) {
        best = voters[i];
        lowest = f;
      }
    }
    // The limit grows with the number of voters listed: 76 for three, 92 for five. If even the
    // lowest value is above it, the choice goes on to the target list below.
    if (best && lowest <= 8.0f * float(n) + 52.0f) return best;
  }
  if (p->amt != 0) {
    // The office distance 2 counts only while no rival is chosen this turn.
    uint32_t bits = ai_CurrentRival ? 0u : ((2u << OB_CF_DISTANZ_SHIFT) & OB_CF_DISTANZ_MASK) | OB_CF_DISTANZ_TEST;
    const int32_t filter = int32_t(bits | (uint32_t(0x0c) << 8));
    uint16_t slot = GM_SLOT_NONE;
    if (!amt_PickTargetsFromList(p, 1, &filter, 0.0f, 25.0f, &slot)) return nullptr;
    return gm_CharacterAt(slot);
  }
  // Reached only without an office: the lowest favour value among holders of offices below level 2
  // wins, the first found on a tie.
  gm_Character* best = nullptr;
  float lowest = 0.0f;
  for (gm_Character& c : gm_Characters) {
    amt_Slot slot{};
    amt_AmtTyp type{};
    if (c.slot == GM_SLOT_NONE || &c == p || !amt_GetAmtOfCharacter(&c, &slot, &type) || type.level >= 2) continue;
    const float f = favour(p, &c);
    if (!best || f < lowest) {
      best = &c;
      lowest = f;
    }
  }
  return best;
}

int am_ZunftGruppeUneinig(gm_Character* p) {
  if (!p) return 0;
  int order[6];
  am_ZunftGruppenFolge(p, order);
  for (int i = 0; i < 5; ++i) {
    gm_Character* holders[6] = {};
    const int n = held_offices(order[i], holders);
    float sum = 0.0f;
    int count = 0;
    for (int k = 0; k < n; ++k)
      if (holders[k] && holders[k] != p) {
        sum += favour(p, holders[k]);
        ++count;
      }
    // The count leaves out the person himself and empty entries, and testing it first avoids a
    // division by zero when held_offices gave 0. Values of 50 and 70 average 60, so that group
    // counts as divided.
    if (count > 0 && sum / float(count) < 66.0f) return order[i];
  }
  return 0;
}

int am_ZunftGruppeEinig(gm_Character* p) {
  if (!p) return 0;
  int order[6];
  am_ZunftGruppenFolge(p, order);
  for (int i = 0; i < 5; ++i) {
    gm_Character* holders[6] = {};
    const int n = held_offices(order[i], holders);
    float sum = 0.0f;
    int pairs = 0;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        if (a == b || !holders[a] || !holders[b] || holders[a] == p || holders[b] == p) continue;
        // Both directions are added for each pair, so the average is a sum of two values: 20 each
        // way gives 40, which is over the limit of 33. The loops meet every pair twice, which
        // leaves the average unchanged.
        sum += favour(holders[a], holders[b]) + favour(holders[b], holders[a]);
        ++pairs;
      }
    if (pairs > 0 && sum / float(pairs) > 33.0f) return order[i];
  }
  return 0;
}

// ---- 54: a trade group's prices ----

int am_ZunftPreisWahl(const am_ZunftGruppe groups[8], int* group, int* direction) {
  int total[kTradeGroups + 1] = {}, own[kTradeGroups + 1] = {};
  float rating[kTradeGroups + 1] = {}, price[kTradeGroups + 1] = {};
  int low = 0, high = 0;
  for (int g = 1; g <= kTradeGroups; ++g) {
    rating[g] = -1.0f;
    total[g] = std::min(groups[g].total, 15);
    own[g] = std::clamp(groups[g].own, 0, total[g]);
    price[g] = groups[g].preis;
    // A group without buildings or without a price situation takes no part.
    if (total[g] <= 0 || !groups[g].bewertet) continue;
    // A larger own share and a lower price both lower the rating. Ten levels with four own at
    // price 1.2 give 7/10 * 1.2 * 12/15 = 0.672; with none own it is 11/10 * 1.2 * 16/15 = 1.408.
    rating[g] = float(1 + total[g] - own[g]) / float(total[g]) * price[g] * float(16 - own[g]) / 15.0f;
    if (!low || rating[g] < rating[low]) low = g;
    if (!high || rating[g] > rating[high]) high = g;
  }
  if (!low || !high || low == high) return 0;
  // Twice the own levels plus one must stay below the total: of 10 levels, 4 own pass (9 < 10) and
  // 5 do not (11).
  const bool high_open = price[high] >= 1.0f && 2 * own[high] + 1 < total[high];
  int d;
  if (price[low] > 1.0f || own[low] == 0) {
    if (!high_open) return 0;
    d = -1;
  } else if (high_open) {
    // The draw minus one gives -1, 0, 1 or 2; 0 and 2 drop the action, so about half the tries end
    // here.
    d = ai_Rnd(4) - 1;
    if (d != -1 && d != 1) return 0;
  } else {
    d = 1;
  }
  *group = low;
  *direction = d;
  return 1;
}

uint8_t am_PrepareZunftPreismanipulation(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                                         am_PlanTarget*) {
  if (!p || !top_level(parent, nested) || amt_CanZunftAktion1(p) != 1) return 0;
  int total[kTradeGroups + 1] = {}, own[kTradeGroups + 1] = {}, best[kTradeGroups + 1] = {};
  int best_level[kTradeGroups + 1] = {};
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst& b = lpGebaeudeINST[i];
    if (b.prototype == 0 || b.betreiber == GM_SLOT_NONE) continue;
    const uint8_t k = gm_GebKlasse(&b);
    const gm_GebaeudeProt* bp = gm_GebProt(b.prototype);
    const int g = trade_class(k) ? gm_GetGebKlasseBeruf(k) : 0;
    if (!bp || g < 1 || g > kTradeGroups) continue;
    // Adds levels, not buildings, so one level-3 workshop weighs as much as three of level 1.
    total[g] += bp->level;
    if (b.betreiber == p->slot) own[g] += bp->level;
    if (!best[g] || bp->level > best_level[g]) {
      best[g] = b.prototype;
      best_level[g] = bp->level;
    }
  }
  am_ZunftGruppe groups[kTradeGroups + 1] = {};
  for (int g = 1; g <= kTradeGroups; ++g) {
    groups[g].total = total[g];
    groups[g].own = own[g];
    amt_PreisLage lage{};
    // The group's highest-level prototype stands for its prices; on equal levels the first
    // building found stays.
    lage.prototype = uint8_t(best[g]);
    if (total[g] <= 0 || !amt_GetWarenPreisLage(&lage)) continue;
    groups[g].preis = lage.mittel;
    groups[g].bewertet = true;
  }
  int low = 0, direction = 0;
  if (!am_ZunftPreisWahl(groups, &low, &direction)) return 0;
  clear(need, kNeedPreis);
  need->w[0] = low;
  need->w[3] = direction;
  return 54;
}

bool am_ExecuteZunftPreismanipulation(gm_Character* p, am_PlanNeed* need, am_PlanTarget*) {
  if (!p || !need || need->kind != kNeedPreis || need->w[0] < 1 || need->w[0] > kTradeGroups) return false;
  amt_ZunftAktion a{};
  a.kind = AMT_ZA_PREISE;
  a.subject = need->w[0];
  a.value = need->w[3];
  amt_ZunftPreise(p, &a);
  return true;
}

// ---- 55: stirring up a workshop ----

uint8_t am_PrepareZunftAufruhr(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget*) {
  if (!p || !top_level(parent, nested) || amt_CanZunftAktion2(p) != 1) return 0;
  const int32_t cost = int32_t(std::max(160.0, double(eval_GetVermoegen(p)) * 0.01));
  // The cost is one percent of the value from eval_GetVermoegen, at least 160, and 22 percent of
  // the cash must cover it: a value of 50000 costs 500 and needs about 2273 in cash.
  if (int32_t(double(eval_GetCharGeld(p)) * 0.22) < cost) return 0;
  int32_t id = -1;
  if (!amt_FindTargetGebaeude(p, 6, 0x7d4190u, 0.0f, float(ai_Rnd(32)) + 32.0f, &id)) return 0;
  const gm_GebaeudeInst* b = gm_FindGebaeude(id);
  if (!b || !works_there(b)) return 0;
  clear(need, kNeedBuilding);
  need->w[0] = id;
  need->w[3] = cost;
  return 55;
}

bool am_ExecuteZunftAufruhr(gm_Character* p, am_PlanNeed* need, am_PlanTarget*) {
  if (!p || !need || need->kind != kNeedBuilding) return false;
  amt_ZunftAktion a{};
  a.kind = AMT_ZA_AUFWIEGELN;
  a.subject = need->w[0];
  a.value = need->w[3];
  amt_ZunftAufwiegeln(p, &a);
  return true;
}

// ---- 56: the level-3 actions ----

uint8_t am_PrepareZunftLevel3(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need, am_PlanTarget*) {
  if (!p || !top_level(parent, nested) || amt_CanZunftAktion3(p) != 1) return 0;
  const uint8_t office = ai_ZunftAmt(p);
  if (office == 30) {
    gm_Character* victim = am_ZunftOpfer(p);
    if (!victim) return 0;
    clear(need, kNeedPerson);
    // Word 0 holds the subject and word 3 the action kind, which execute copies over unchanged;
    // the two methods above use word 3 for the value instead.
    need->w[0] = victim->id;
    need->w[3] = AMT_ZA_PERSON;
    return 56;
  }
  int group = 0;
  if (office == 31 || office == 33) group = am_ZunftGruppeEinig(p);
  else if (office == 32) group = am_ZunftGruppeUneinig(p);
  else return 0;
  if (group == 0) return 0;
  clear(need, kNeedGruppe);
  need->w[0] = group;
  need->w[3] = AMT_ZA_GRUPPE;
  return 56;
}

bool am_ExecuteZunftLevel3(gm_Character* p, am_PlanNeed* need, am_PlanTarget*) {
  if (!p || !need || (need->kind != kNeedPerson && need->kind != kNeedGruppe)) return false;
  amt_ZunftAktion a{};
  a.kind = uint8_t(need->w[3]);
  a.subject = need->w[0];
  a.value = 0;
  amt_ZunftAktionStufe3(p, &a);
  return true;
}

// ---- 57: the corporation's house ----

bool am_EvalUpgradeZunft(float* s, float* l, uint8_t method, gm_Character* p, int32_t nested, am_PlanNeed* need,
                         am_PlanTarget* target) {
  *s = *l = -100.0f;
  gm_GebaeudeInst* house = p ? zunft_haus(p) : nullptr;
  if (!house) return false;
  *s = *l = 0.0f;
  // The threshold is drawn between 50 and 65. A condition of 58 gets the default score for draws 0
  // to 8, and three times the amt_EvalDefault2 score for 9 to 15.
  if (int32_t(house->zustand) >= ai_Rnd(16) + 50) {
    amt_EvalDefault(s, l, method, p, nested, need, target);
    return true;
  }
  amt_EvalDefault2(s, l, method, p, nested, need, target);
  *s *= 3.0f;
  *l *= 3.0f;
  return true;
}

uint8_t am_PrepareUpgradeZunft(uint8_t parent, gm_Character* p, int32_t nested, am_PlanNeed* need,
                               am_PlanTarget* target) {
  if (!p || !top_level(parent, nested) || need->kind != kNeedNone) return 0;
  gm_GebaeudeInst* house = zunft_haus(p);
  gm_ObjektInst* kasse = zunft_kasse(house);
  if (!kasse) return 0;
  const int32_t m = gm_GetGeldSumme(gm_ObjListe(kasse));
  int32_t price = 0;
  double share = 0.25;
  bool donation = false;
  // A condition of 20 asks for 50 points, 50 for 30 and 70 for 10.
  const int32_t points = house->zustand <= 32 ? 50 : house->zustand > 65 ? 10 : 30;
  // A fresh draw, independent of the one in am_EvalUpgradeZunft, so the two may judge the same
  // condition differently.
  if (int32_t(house->zustand) < ai_Rnd(16) + 50 && !(house->status & kStatusRuine)) {
    // Copies go in because am_PlanMethod overwrites its blocks even when it finds nothing. A step
    // found is another method's id, while am_ChooseMethod keeps this method as the goal.
    am_PlanNeed wn = block(kNeedBuilding, {house->id, 1, 0, points});
    am_PlanTarget wt = block(kTargetObject, {kasse->id, m, 0, 1});
    if (const uint8_t step = am_PlanMethod(15, p->slot, 0, &wn, &wt)) {
      *need = wn;
      *target = wt;
      return step;
    }
    const int32_t cost = amt_CalcReparaturKosten(house, points);
    if (cost > m) {
      price = cost;
      donation = true;
    }
  }
  int extension = 0;
  int32_t room = -1;
  if (!donation && amt_FindNextAusbau(&extension, &room, house)) {
    price = int32_t(eval_GetMarktPreis(extension, sv_CurrentStadt));
    // The treasury buys what its money pays for; else the head is asked for it.
    if (m > price) {
      am_PlanNeed wn = block(kNeedGoods, {extension, 1, kasse->id, kParentZunft});
      am_PlanTarget wt = room == -1 ? block(kTargetBuilding, {house->id, 1, 0, m}) : block(kTargetObject, {room, 1, 0, m});
      const uint8_t step = am_PlanMethod(kParentZunft, p->slot, 1, &wn, &wt);
      if (step) {
        *need = wn;
        *target = wt;
      }
      // Returned even when 0: a purchase that cannot be planned ends the attempt without trying a
      // gift or an upgrade.
      return step;
    }
    donation = true;
  }
  if (!donation) {
    const gm_GebaeudeProt* bp = gm_GebProt(house->prototype);
    const int next = bp && bp->level < bp->max_level ? next_level(house) : 0;
    if ((house->status & kStatusGesperrt) || !next || !he_TypeBuilt(kHeUpgraden)) return 0;
    // Asks for 40 percent of the next level's value while execute books 30 percent: a value of
    // 10000 needs more than 4000 in the treasury and takes 3000.
    price = int32_t(double(eval_GetProtWert(next)) * 0.4);
    if (price < m) {
      *need = block(kNeedBuilding, {next, 1, house->id});
      *target = block(kTargetObject, {kasse->id, 1});
      return 57;
    }
    share = 0.5;
  }
  const int32_t cash = eval_GetCharGeld(p);
  if (cash < kSpendenSockel) return 0;
  const int32_t gift = price + 32;
  // The gift covers the whole price plus 32, not just the gap. Only cash above 80000 counts: a
  // gift of 5032 needs 20128 above it at a share of 0.25, or 10064 at the 0.5 used for an upgrade.
  if (double(cash - kSpendenSockel) * share < double(gift)) return 0;
  *need = block(kNeedObject, {kasse->id, 0, 0, 1});
  *target = block(kTargetPayment, {0, gift});
  return 57;
}

bool am_ExecuteUpgradeZunft(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (!p || !need || !target) return false;
  // The block kinds tell the two plans apart: an object need with a payment is the gift, a
  // building need with an object target the upgrade.
  if (need->kind == kNeedObject && target->kind == kTargetPayment && target->w[1] != 0) {
    if (!gm_FindObjekt(need->w[0])) return false;
    cm_RequestTransferGeld(need->w[0], p->id, sv_CurrentStadt, target->w[1]);
    return true;
  }
  if (need->kind != kNeedBuilding || target->kind != kTargetObject) return false;
  gm_GebaeudeInst* house = gm_FindGebaeude(need->w[2]);
  gm_ObjektInst* kasse = gm_FindObjekt(target->w[0]);
  if (!house || !kasse) return false;
  const char* group = "upgr_ai_zunfthaus";
  // The upgrade request and its payment share one named group, so begin and end must enclose both
  // with the same name.
  cm_RequestGroupBegin(group);
  HE_request r = he_NewRequest(kHeUpgraden, p->id, 1);
  r.owner = house->id;
  std::memcpy(r.data, &house->id, 4);
  cm_RequestAllocHE(&r);
  cm_RequestTransferGeld(-1, kasse->id, sv_CurrentStadt, int32_t(double(eval_GetProtWert(need->w[0])) * 0.3));
  cm_RequestGroupEnd(group);
  return true;
}
