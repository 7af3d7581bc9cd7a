// The law choices of computer-controlled office holders: one decision function per law that
// reads the holder's desires, talents, profession, penalty points, the town's averages and
// treasury and the law's current value, and answers no change or the value it wants. They
// change nothing; the office powers request the change (gs_RequestGesetzAenderung clamps it).
// Their draws are the deciding machine's own (ai_Rnd).
#pragma once
#include <cstdint>

#include "town/gs.h"
#include "town/town_services.h"

struct gm_Character;

// A decision function: 1 and the wanted value in *value, or 0 for no change (and for a null
// person or output, or a law number that is not the function's own).
int ai_GesetzWahl0(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl1(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl2(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl3(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl4(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl5(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl6(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl7(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl8(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl9(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl10(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl11(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl12(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl13(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl14(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl15(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl16(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl17(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl18(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl19(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl20(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl21(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl22(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl23(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl24(gm_Character* person, int law, int32_t* value);
int ai_GesetzWahl25(gm_Character* person, int law, int32_t* value);

// The functions by law number, and the start-up call that hands them to the law rows.
extern const gs_GesetzWahl ai_GesetzWahlTabelle[TOWN_GESETZE];
void ai_InstallGesetzWahl();

// The standard yes/no decision with want score x and bounds lo, hi: below lo with the law
// allowing (0), forbid (1) when the forbid test holds; else above hi with the law forbidding,
// allow (0) when the allow test holds; else no change. The comparisons are on 32-bit floats.
int ai_GesetzJaNein(float x, float lo, float hi, int32_t current, bool forbid, bool allow, int32_t* value);

// The terms the functions read: the talent gap of talent k (the holder's against the town's
// average), righteousness R, meanness M and caution S ((rate - 2) x value of desires 9, 10,
// 11) and the treasury's money.
float ai_GesetzTalentLuecke(const gm_Character* person, int k);
float ai_GesetzR(const gm_Character* person);
float ai_GesetzM(const gm_Character* person);
float ai_GesetzS(const gm_Character* person);
int32_t ai_GesetzSchatz();
