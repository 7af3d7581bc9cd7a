// Favour rules: the raw favour byte of one person towards another turned into an effective
// favour from 0 to 100 (standing, office, laws, gifts carried, conditions), its mean over a
// list, the favour-weighted chance, and the favour change towards every office holder. Also
// the evaluation's local random stream: draws whose results are acted on only through
// commands, kept apart from the shared stream every machine draws alike.
#pragma once
#include <cstdint>

struct gm_Character;

constexpr int EVAL_GUNST_SLOTART = 4;   // slot kind of the rooms that give standing
constexpr int EVAL_GESETZ_AMT = 2;      // the law that lowers the weight of offices
constexpr int EVAL_AMT_GRUPPE_RAT = 4;  // office group that stands in the town hall

// The raw byte of a towards b; 127 when a is b; 0 when either is missing.
int32_t eval_GetGunst(const gm_Character* a, const gm_Character* b);
// Effective favour of a towards b, 0 to 100 (laws: with the law rules); 100 when a is b.
float eval_CalcGunst(const gm_Character* a, const gm_Character* b, int32_t laws);
// The law rules' share of an office's weight: x 0.75 when the law's value is 2; added for
// the same religion, taken off otherwise.
float eval_GunstAmtAnteil(float gewicht, int32_t gesetz_wert, int same_religion);
// 0.01 x the mean effective favour (no laws) of a towards the listed ids that name persons;
// 0.5 when none does.
float eval_CalcGunstMittel(const gm_Character* a, int count, const int32_t* ids);
// 1 when favour x 0.01 x amount / divisor exceeds 0.15 + a local draw from 0 to 1; a divisor
// of 0 or less answers 0 without a draw.
int eval_CheckGunstChance(const gm_Character* a, const gm_Character* b, int32_t amount, int32_t divisor);
// Requests a favour change (mode 1) between the person and every office holder; the number
// of requests queued.
int eval_ChangeGunstAlle(const gm_Character* person, int32_t change);

// This machine's local stream (platform/rnd): 0 to 32767 per draw; the seed sets its start
// (1 after a reset).
int32_t eval_LocalRand();
void eval_SeedLocalRand(uint32_t seed);
void eval_ResetGunst();
