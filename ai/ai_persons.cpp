// Computer-controlled characters: the person fields they keep and the locality tests.
#include "ai/ai_persons.h"

#include <cstddef>
#include <cstring>

#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"

// Compared with a person's id modulo the player count, so a value outside 0 to count minus 1
// matches nobody. With one player the remainder is always 0, which the defaults match.
int32_t ai_LocalPlayerIndex = 0;
int32_t ai_DayPlayerIndex = 0;

namespace {

int32_t players() { return sv_HumanPlayers; }
bool connected() { return (main_GameMode & MAIN_MODE_NETWORK) != 0; }
// The remainder takes the sign of the dividend, so n is added and the remainder taken again: id -1
// with n 4 gives -1, then 3. A zero n would divide by zero; the callers rule it out first.
int32_t id_mod(int32_t id, int32_t n) { return ((id % n) + n) % n; }

const uint8_t* at(const gm_Character* p, size_t offset) { return reinterpret_cast<const uint8_t*>(p) + offset; }

// The work block: flag byte (bit 0 active), second flag byte, budget, product, and the
// 32-bit value the reset sets to -1.
constexpr int kWorkValue = 12;

} // namespace

uint8_t ai_MainDesire(const gm_Character* p) {
  return p->ki_wunsch >= 0 && p->ki_wunsch < AI_DESIRES ? uint8_t(p->ki_wunsch) : AI_DESIRE_NONE;
}
uint8_t ai_GoalMethod(const gm_Character* p) { return p->ki_ziel >= 0 && p->ki_ziel <= 60 ? uint8_t(p->ki_ziel) : 0; }
uint8_t ai_StepMethod(const gm_Character* p) {
  return p->ki_schritt >= 0 && p->ki_schritt <= 60 ? uint8_t(p->ki_schritt) : 0;
}

// Either pointer may be null and its block is then skipped. The copy goes bytewise because the
// packed 21-byte blocks need not lie on an aligned address.
void ai_GetPlan(const gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  if (need) std::memcpy(need, at(p, GM_CHR_PLAN_NEED), sizeof *need);
  if (target) std::memcpy(target, at(p, GM_CHR_PLAN_TARGET), sizeof *target);
}

void ai_PutPlan(gm_Character* p, const am_PlanNeed* need, const am_PlanTarget* target) {
  uint8_t* base = reinterpret_cast<uint8_t*>(p);
  if (need) std::memcpy(base + GM_CHR_PLAN_NEED, need, sizeof *need);
  if (target) std::memcpy(base + GM_CHR_PLAN_TARGET, target, sizeof *target);
}

// Copies the bits and converts nothing: the word 1065353216 comes back as 1.0f, not as a large
// number.
float am_WordFloat(int32_t word) {
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}
int32_t am_FloatWord(float value) {
  int32_t w;
  std::memcpy(&w, &value, 4);
  return w;
}

// The signed cast matters: a stored byte 0xff reads as -1, while the feud accessors below return
// theirs unsigned.
int8_t ai_RivalBasis(const gm_Character* p) { return int8_t(p->fehde[GM_FEHDE_BASIS]); }
uint8_t ai_FeudLevel(const gm_Character* p) { return p->fehde[GM_FEHDE_LEVEL]; }
uint8_t ai_FeudLimit(const gm_Character* p) { return p->fehde[GM_FEHDE_LIMIT]; }
uint8_t ai_FeudClass(const gm_Character* p) { return p->fehde[GM_FEHDE_KLASSE]; }
uint8_t ai_AiClass(const gm_Character* p) { return p->fehde[GM_FEHDE_AI_KLASSE]; }
void ai_SetAiClass(gm_Character* p, uint8_t v) { p->fehde[GM_FEHDE_AI_KLASSE] = v; }

float ai_MoneyFactor(const gm_Character* p) {
  float f;
  std::memcpy(&f, at(p, GM_CHR_MONEY_FACTOR), 4);
  return f;
}
int32_t ai_RoundPermits(const gm_Character* p) {
  int32_t v;
  std::memcpy(&v, at(p, GM_CHR_ROUND_PERMITS), 4);
  return v;
}
int32_t ai_VitalityModifier(const gm_Character* p) {
  int32_t v;
  std::memcpy(&v, at(p, GM_CHR_VITALITY_MOD), 4);
  return v;
}
uint8_t ai_ActionPoints(const gm_Character* p) { return uint8_t(p->aktion[1]); }
uint8_t ai_Kerker(const gm_Character* p) { return p->handlung_byte; }
uint8_t ai_ZunftAmt(const gm_Character* p) { return p->amt_extra[2]; }
uint8_t ai_Bewerbung(const gm_Character* p) { return p->amt_extra[1]; }
uint8_t ai_HoechstesAmt(const gm_Character* p) { return p->amt_extra[0]; }

// The order of the tests counts. Without a connection even kind 7 is decided here; in a network
// game the kinds 6 and 7 are settled before the modulo share. With 3 players, id 7 belongs to
// index 1.
int ai_DecidesFor(const gm_Character* p) {
  if (!p) return 0;
  if (!connected()) return 1;
  if (p->kind == 6) return 1;
  if (p->kind == 7) return 0;
  int32_t n = players();
  return n > 0 && id_mod(p->id, n) == ai_LocalPlayerIndex ? 1 : 0;
}

int ai_IsNpc(const gm_Character* p) { return p && p->kind >= 2 && p->kind <= 5 ? 1 : 0; }

int ai_IsLocalNpc(const gm_Character* p) {
  if (!ai_IsNpc(p)) return 0;
  int32_t n = players();
  // With no human players every computer person is local; this also keeps the zero away from
  // id_mod.
  if (n == 0) return 1;
  // Unlike ai_DecidesFor, a single machine does not take all persons here, only the share of the
  // player whose day runs.
  int32_t who = connected() ? ai_LocalPlayerIndex : ai_DayPlayerIndex;
  return id_mod(p->id, n) == who ? 1 : 0;
}

int ai_IsLocalCharacter(const gm_Character* p) { return ai_DecidesFor(p); }

int ai_IsLocalWorker(const gm_Character* p) {
  if (!p || p->kind > 1) return 0;
  const gm_GebaeudeInst* w = gm_GetArbeitsplatz(p);
  const gm_Character* owner = w ? gm_CharacterAt(w->besitzer) : nullptr;
  // A worker follows the owner of his workplace, so both are decided on one machine; without a
  // workplace or owner his own id counts.
  return ai_DecidesFor(owner ? owner : p);
}

int ai_IsLocalMaster(const gm_Character* p) {
  if (!p || (p->kind != 1 && p->kind != 2) || p->beruf == 0) return 0;
  const gm_GebaeudeInst* w = gm_GetArbeitsplatz(p);
  const gm_Character* owner = w ? gm_CharacterAt(w->besitzer) : nullptr;
  // There is no fallback to the master's own id here. Kind 7 is refused before ai_DecidesFor,
  // which would accept it when there is no connection.
  if (!owner || owner->kind == 7) return 0;
  return ai_DecidesFor(owner);
}

void ai_ResetWorkSchedule(gm_Character* p) {
  if (!p || (p->kind != 1 && p->kind != 2) || p->beruf == 0) return;
  // The clearing must come first, since it would wipe the -1 and the active bit set below.
  // ai_RepairCarts passes over a master whose active bit is missing.
  std::memset(p->arbeit_block1, 0, sizeof p->arbeit_block1);
  int32_t none = -1;
  std::memcpy(p->arbeit_block1 + kWorkValue, &none, 4);
  p->arbeit_block1[0] |= 1;
}
