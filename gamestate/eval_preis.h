// Prices, values and money text: the price of a unit of goods at a condition (from the
// price words, which are filled once after the prototype file is read), market prices,
// building prototype values and costs, standing building values, the money text, fees, the
// loot of a break-in and the talent factor. Reads the game model and changes nothing in it,
// except that eval_FillPreise writes the price words.
#pragma once
#include <cstddef>
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;

constexpr char EVAL_GELD_ZEICHEN = 17;   // the currency sign of the game's fonts
constexpr size_t EVAL_GELD_TEXT_MAX = 16; // "-2.147.483.648", the sign and the end
constexpr int EVAL_KLASSE_DIENST = 23;   // goods priced by their labour alone
constexpr int EVAL_GESETZ_BAU = 6;       // the law that scales building costs
constexpr int EVAL_AMT_BAUMEISTER = 14;  // the office that builds cheaper

// Fills every price word that is 0, in prototype order, with the inputs priced at
// condition 100. Called right after the prototype file is read; words already set stay.
void eval_FillPreise();
// Price of one unit at a condition 0 to 255, always from the price word (a word still 0 is
// worked out the same way without being stored).
float eval_ObjektPreis2Credits(int prototype, int zustand);
float eval_GetMarktPreis(int prototype, int town);
int32_t eval_GetProtWert(int prototype);
int32_t eval_GetBaukosten(const gm_Character* person, int prototype);
// A building's value at a condition 0 to 100.
int32_t eval_CalcGebWert(const gm_GebaeudeInst* geb, int32_t zustand);
// Writes the money text of an amount of base money in the town's currency into out.
void eval_Geld2Text(int32_t amount, int town, char* out, size_t size);
float eval_GetTalentFaktor(uint16_t slot);
int32_t eval_ClampKaufpreis(int32_t amount, int kind);
// The pay of a workplace slot (profession slot or grade slot, -1 for none) for a person,
// weighted by the profession group of the building prototype's class.
float eval_CalcSlotWert(const gm_Character* person, int prototype, int beruf_slot, int grad_slot);
// out[0] the money, out[1] the goods value of a break-in; returns 0.
int eval_CalcBeute(const gm_GebaeudeInst* geb, int32_t out[2]);
