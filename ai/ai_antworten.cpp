// The computer's answers others ask for: church company, heir, university offers, feasts,
// charm and beating. Draws from this machine's stream; changes by commands.
#include "ai/ai_antworten.h"

#include <algorithm>
#include <cstddef>

#include "ai/ai.h"
#include "ai/ai_persons.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_packets.h"
#include "town/amt.h"
#include "town/prv.h"

namespace {

enum : uint8_t { kGeld = 3, kBeruf = 4, kAmt = 7, kGemeinheit = 10 };
constexpr int32_t kFilterGottesdienst = 0xc00;
constexpr uint32_t kNoHeir = 0x04; // in the spouse's flag word: he inherits nothing
constexpr int kSpouse = 0, kFather = 1, kMother = 2;

// Accepts null, while heir_kind does not, so alive has to be asked first where the person may be
// missing.
bool alive(const gm_Character* p) { return p && p->kind != 15 && p->active; }
bool heir_kind(const gm_Character* p) { return p->kind >= 2 && p->kind <= 9; }

// The links are four bytes each, so index 2 lies 8 bytes behind the start of the field; -1 means
// no relative.
void unlink(const gm_Character* p, int index) {
  gm_SendValueField(p->id, int32_t(offsetof(gm_Character, verwandte) + 4 * index), 4, -1);
}

// A missing person counts as level 0.
int level(const gm_Character* p) { return p ? gm_GetAmtLevel(p->slot, 0) : 0; }

// A holder of the person's council group with little favour from him, from a random start.
int32_t ratskollege(gm_Character* p) {
  amt_Slot slots[6];
  const int n = amt_ListGruppe(amt_GetGruppe(p->amt), 6, slots);
  gm_Character* holders[6];
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (gm_Character* h = gm_FindCharacter(slots[i].inhaber)) holders[count++] = h;
  if (count == 0) return -1;
  const int start = ai_Rnd(uint32_t(count));
  // Drawn once before the loop, 40 to 69, so that all holders are measured against the same bar.
  const float grenze = float(ai_Rnd(30) + 40);
  for (int i = 0; i < count; ++i) {
    // The walk wraps round: with four holders and start 3 the order is 3, 0, 1, 2. The first one
    // under the bar is taken, not the one with the least favour.
    gm_Character* h = holders[(start + i) % count];
    if (h != p && eval_CalcGunst(p, h, 1) < grenze) return h->id;
  }
  return -1;
}

} // namespace

int ai_WaehleGottesdienstPartner(gm_Character* p, gm_ObjektInst* service) {
  if (!p || !service) return 0;
  const uint8_t wunsch = ai_MainDesire(p);
  // At least two action points are needed, and a person without a main desire seeks no company.
  if (wunsch == AI_DESIRE_NONE || ai_ActionPoints(p) <= 1) return 0;
  // One time in three the person goes even if no partner is found. The draw is made in advance,
  // whether or not it is needed later.
  const bool allein = ai_Rnd(3) == 0;
  int32_t partner = -1;
  if (wunsch == kAmt && p->amt != 0) {
    partner = ratskollege(p);
  } else if (wunsch == kGemeinheit) {
    const int32_t filter = kFilterGottesdienst;
    uint16_t slot = GM_SLOT_NONE;
    if (amt_FindTargetCharacters(p, 1, &filter, 0.0f, float(ai_Rnd(30) + 40), &slot))
      if (const gm_Character* c = gm_CharacterAt(slot)) partner = c->id;
  }
  // The pair 255, 255 tells the service that there is no partner; real choices are 0 to 7.
  uint8_t wahl[2] = {255, 255};
  if (partner != -1) {
    wahl[0] = uint8_t(ai_Rnd(8));
    wahl[1] = uint8_t(ai_Rnd(8));
  } else if (!(wunsch == kGeld || wunsch == kBeruf || allein)) {
    return 0;
  }
  if (!cm_BeginDeltaPacket(service, service->id)) return 0;
  // The choice bytes are written by plain offset, so the build must stop if class_data ever moves
  // away from it.
  static_assert(offsetof(gm_ObjektInst, class_data) == AI_GOTTESDIENST_WAHL); // the service's fields
  if (cm_AddValue(4, 1, AI_GOTTESDIENST_PARTNER, partner) || cm_AddValue(1, 1, AI_GOTTESDIENST_FLAG, 1) ||
      cm_AddValue(1, 1, AI_GOTTESDIENST_WAHL, wahl[0]) || cm_AddValue(1, 1, AI_GOTTESDIENST_WAHL + 1, wahl[1]))
    return 0;
  cm_SendValuePacket();
  return 1;
}

gm_Character* ai_WaehleNachfolger(gm_Character* dying) {
  if (!dying) return nullptr;
  // Room for five, so the child links may not start before index 3 of the eight.
  gm_Character* grown[5];
  int adults = 0, children = 0;
  for (int i = GM_VERWANDTE_KINDER; i < 8; ++i) {
    gm_Character* c = gm_FindCharacter(dying->verwandte[i]);
    if (!c) continue;
    // Counts every child still on record, also dead ones and those of 11 or younger, because their
    // links need clearing below; only living ones over 11 can inherit.
    ++children;
    if (alive(c) && c->age > 11) grown[adults++] = c;
  }
  // Drawn before the spouse is looked at, so the local stream moves on even when the spouse
  // inherits.
  gm_Character* child = adults ? grown[ai_Rnd(uint32_t(adults))] : nullptr;
  gm_Character* spouse = gm_FindCharacter(dying->verwandte[kSpouse]);
  if (dying->kind != 5) {
    if (alive(spouse) && heir_kind(spouse) && !(spouse->flags & kNoHeir)) return spouse;
    return child && heir_kind(child) ? child : nullptr;
  }
  if (child) return child;
  if (children) {
    // Only links that still point to the dying person are cleared; a spouse or child already
    // linked to someone else keeps that link.
    if (spouse && spouse->verwandte[kSpouse] == dying->id) unlink(spouse, kSpouse);
    for (int i = GM_VERWANDTE_KINDER; i < 8; ++i) {
      gm_Character* c = gm_FindCharacter(dying->verwandte[i]);
      if (!c) continue;
      if (c->verwandte[kFather] == dying->id) unlink(c, kFather);
      if (c->verwandte[kMother] == dying->id) unlink(c, kMother);
    }
  }
  return nullptr;
}

void ai_CalcStudium(const gm_Character* p, ai_StudienAngebot out[AI_STUDIEN_ANGEBOTE]) {
  struct Gruppe {
    uint8_t fach, varianten[3];
  };
  static constexpr Gruppe kStudien[AI_STUDIEN_ANGEBOTE] = {{4, {0, 3, 1}}, {3, {1, 2, 0}}, {2, {0, 4, 1}}};
  if (!out) return;
  // Debts count as no wealth. A wealth of 100000 gives a budget of 2500.
  const int32_t budget = int32_t(float(std::max(eval_GetVermoegen(p), 0)) * 0.025f);
  float d[AI_STUDIEN_ANGEBOTE], weiteste = 0.0f;
  const gm_Stadt& heim = gm_Staedte[0];
  for (int k = 0; k < AI_STUDIEN_ANGEBOTE; ++k) {
    const gm_Stadt& s = gm_Staedte[k + 1];
    d[k] = gm_CalcDistanz(heim.karten_position[0], heim.karten_position[1], s.karten_position[0],
                          s.karten_position[1]);
    // The greatest distance must be known before any price is set, hence the two loops. With
    // distances 10, 20 and 40 and a budget of 1000 the offers cost 250, 500 and 1000.
    weiteste = std::max(weiteste, d[k]);
  }
  for (int k = 0; k < AI_STUDIEN_ANGEBOTE; ++k) {
    out[k].fach = kStudien[k].fach;
    out[k].variante = kStudien[k].varianten[ai_Rnd(3)];
    // Towns all in one place cost nothing rather than a division by 0.
    out[k].kosten = weiteste > 0.0f ? int32_t(float(budget) * d[k] / weiteste) : 0;
  }
}

int ai_FestEinladungAnnehmen(const gm_Character* guest, const gm_Character* host) {
  if (!guest || !host || host->rivale == guest->id) return 0;
  // A roll of 0 to 75 against the favour plus 2.5 for each office level the host stands above the
  // guest. Favour 30 and two levels make 35, so a roll up to 35 accepts.
  return ai_RndFloat() * 75.0f <= eval_CalcGunst(guest, host, 1) + 2.5f * float(level(host) - level(guest)) ? 1 : 0;
}

// The ranges are -31 to -16, -15 to -8, 8 to 15, 16 to 31 and 24 to 39, so a middling rating of 0
// already gains favour. The last range also serves any value outside -2 to 1.
int32_t ai_FestGunst(int32_t wertung) {
  switch (wertung) {
  case -2: return -(16 + ai_Rnd(16));
  case -1: return -(8 + ai_Rnd(8));
  case 0: return 8 + ai_Rnd(8);
  case 1: return 16 + ai_Rnd(16);
  default: return 24 + ai_Rnd(16);
  }
}

int32_t ai_CalcFest(ai_Fest* f, int send) {
  if (!f) return -1;
  gm_Character* host = gm_FindCharacter(f->gastgeber);
  if (!host) return -2;
  if (f->essen > 5) return -3;
  if (f->trinken > 5) return -4;
  if (f->anzahl == 0 || f->anzahl > AI_FEST_GAESTE) return -5;
  gm_Character* gaeste[AI_FEST_GAESTE];
  // All guests are looked up before anything is requested, so a missing one ends the call with no
  // favour changed.
  for (int i = 0; i < f->anzahl; ++i)
    if (!(gaeste[i] = gm_FindCharacter(f->gaeste[i]))) return -6;
  const int h = level(host);
  // Lower food and drink numbers rate higher. The divisions drop fractions: a host of level 6 adds
  // 6 - 2 - 1 = 3, so with food 3 and drink 3 the base is 7, and a guest of level 6 rates 1.
  const int base = 10 - f->essen - f->trinken + h - h / 3 - h / 4;
  for (int i = 0; i < f->anzahl; ++i) {
    f->wertung[i] = int8_t(std::clamp(base - level(gaeste[i]), -2, 2));
    // Drawn even without the send flag, so a mere calculation also advances the local stream, and
    // a later call with the flag draws other values.
    const int32_t change = ai_FestGunst(f->wertung[i]);
    if (send) cm_RequestChangeGunst(host->id, gaeste[i]->id, change, 1);
  }
  // Food 2 and drink 3 for four guests take 5 * 0.001 * 4, about 2000 from a wealth of 100000.
  // With both at 5 the feast is free and no transfer is requested.
  f->kosten = int32_t(float(10 - f->trinken - f->essen) * 0.001f * float(std::max(eval_GetVermoegen(host), 0)) *
                      float(f->anzahl));
  if (send && f->kosten > 0) cm_RequestTransferGeld(-1, host->id, sv_CurrentStadt, f->kosten);
  return 0;
}

int32_t ai_CalcBecircenGain(const gm_Character* actor, const gm_Character* target, int32_t points) {
  // Equal levels give 10 favour per point, and each level of difference adds or takes 1. Five
  // points from an actor two levels higher gain 5 * 36 / 3 = 60.
  return int32_t(float(points) * float(3 * level(actor) - 3 * level(target) + 30) * (1.0f / 3.0f));
}

int ai_CalcPruegelSieg(const gm_Character* attacker, gm_Character* victim, int32_t* code) {
  // The roll alone does not get past the 1.0 needed below, so the talent comparison must come out
  // positive, unless privilege 10 adds its 0.1.
  float x = ai_RndFloat() + gm_CompareTalent(attacker, victim, 3);
  // Asks the privilege's own handler with a describing event and reads the held bit from the
  // answer. A null victim holds none.
  auto held = [victim](int n) {
    PrvEvent e{};
    e.event = PRV_BESCHREIBEN;
    return victim && (prv_Dispatch(n, victim, &e) & PRV_GEHALTEN) != 0;
  };
  int32_t c = 47;
  // Privilege 13 is asked first and shuts out 10: a victim holding both gets only the 0.25 in his
  // favour.
  if (held(13)) {
    x -= 0.25f;
    c = 13;
  } else if (held(10)) {
    x += 0.1f;
    c = 10;
  }
  if (code) *code = c;
  return x > 1.0f ? 1 : 0;
}
