// The effects of the items a person uses: one handler per item prototype, put into the item
// table's effect slots. The human player picks the target in a chooser (closing it gives 0);
// a computer person names it in the use record. Runs on the one machine whose player or
// computer person uses the item: its draws come from this machine's own stream and only its
// requests reach the others.
#pragma once
#include <cstdint>

#include "gamestate/gm_items.h"

struct gm_Character;

enum : int32_t {
  OB_TXT_ZIEL_RAUCH = 151, // the map's prompts and the choosers'
  OB_TXT_ZIEL_GEB = 152,
  OB_TXT_ZIEL_PERSON = 153,
  OB_TXT_ZIEL_KIND = 154,
  OB_TXT_ZIEL_ZWEITE = 155,
  OB_TXT_LIEBE = 3246, OB_TXT_STREIT_A = 3247, OB_TXT_STREIT_B = 3248, OB_TXT_GERUECHT = 3249,
  OB_TXT_GERUECHT_DRITTE = 3250, OB_TXT_ZANK = 3251, OB_TXT_VEREHRER = 3252, OB_TXT_PECH = 3253,
  OB_TXT_KRANK = 3254, OB_TXT_FLUCHT = 3255, OB_TXT_TRAENKE = 3259, OB_TXT_SCHWACH = 3261,
  OB_TXT_TALENT = 4810, // + talent
};
constexpr int32_t OB_ITEM_TALENT_MAX = 252;
constexpr int OB_ITEM_DRITTE = 3; // persons drawn by the rumour and the admirers

// The gain of a talent at value v for a draw h from 0 to 1 (0 at 252 and above).
int32_t ob_TalentGain(int32_t v, float h);
// Trains the talent (0..4) by one local draw: 1 when it was below 252.
int32_t ob_TrainTalent(gm_Character* person, int talent);
// The bits the cure clears from a condition word: the first illness group present, 0 none.
uint32_t ob_HeilMaske(uint32_t zustand);
// Half a worker state, rounded up.
uint8_t ob_HalbeArbeit(uint8_t state);
// Up to n living persons (kind below 10) drawn from a random slot forward by steps 1, 7 and 13,
// each slot visited at most once per draw; the test decides who passes, the persons in
// `avoid` (n_avoid of them) and those already drawn never. Their number.
using ob_DrawTest = bool (*)(const gm_Character* candidate, const gm_Character* user, int k);
int ob_DrawPersons(const gm_Character* user, const gm_Character* const* avoid, int n_avoid, ob_DrawTest test,
                   gm_Character** out, int n);

// The handler of an item prototype, null none.
ob_ItemHandler ob_ItemEffect(int prototype);
// Puts the handlers into the item table's slots.
void ob_InstallItemEffects();
