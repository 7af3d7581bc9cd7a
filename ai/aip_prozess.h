// The computer's answers in a trial and the trial's money amounts. The answers are taken on
// the machine that decides for the person and travel in the cutscene's answer command; the
// torture draws only the cutscene's shared generator, so every machine gets its outcome.
#pragma once
#include <cstdint>

struct gm_Character;
struct cut_ProzessKontext;

// The torture by instrument 0 to 6: the pain's base and spread, and a third value no answer
// reads.
struct ai_Folter {
  int32_t basis, spanne, wert;
};
extern const ai_Folter ai_FolterTabelle[7];

int32_t ai_ProzessKosten(const gm_Character* accuser, const gm_Character* accused);
int32_t ai_ProzessKostenHalb(const gm_Character* accuser, const gm_Character* accused);
// The plea (1 confess, 0 deny), the torture demand (1 demand), the instrument (0 to 6), the
// torturer's side (1 with the accused), a judge's vote (1 acquit, 0 guilty, -1 none), the
// punishment class (0 to 7) and the punishment (0 to 9, -1 none).
int32_t ai_ProzessAngeklagter(const cut_ProzessKontext* context);
int32_t ai_ProzessKlaegerMuenze(const cut_ProzessKontext* context);
int32_t ai_ProzessKlaegerWahl(const cut_ProzessKontext* context);
// The accused's coin of decision type 6 (0 or 1), a draw of the deciding machine.
int32_t ai_ProzessAngeklagterMuenze(const cut_ProzessKontext* context);
int32_t ai_ProzessFolterknecht(const cut_ProzessKontext* context);
int32_t ai_ProzessRichterStimme(const gm_Character* judge, const cut_ProzessKontext* context);
int32_t ai_ProzessStrafklasse(const cut_ProzessKontext* context);
int32_t ai_ProzessStrafe(const gm_Character* judge, const cut_ProzessKontext* context);
// The torture's rounds (2 to 6); the torture itself sets the confession and the pain, drawing
// only the cutscene's generator, in the same order on every machine.
int32_t ai_ProzessFolterRunden(const cut_ProzessKontext* context);
int32_t ai_ProzessFolter(cut_ProzessKontext* context);
