// The computer's trial answers: least bodies that answer none until the computer's rules
// for trials are built (no money, deny, no torture, no vote, no punishment, two rounds).
#include "ai/aip_prozess.h"

int32_t ai_ProzessKosten(const gm_Character*, const gm_Character*) { return 0; }
int32_t ai_ProzessKostenHalb(const gm_Character*, const gm_Character*) { return 0; }
int32_t ai_ProzessAngeklagter(const cut_ProzessKontext*) { return 0; }
int32_t ai_ProzessKlaegerMuenze(const cut_ProzessKontext*) { return 0; }
int32_t ai_ProzessKlaegerWahl(const cut_ProzessKontext*) { return 0; }
int32_t ai_ProzessFolterknecht(const cut_ProzessKontext*) { return 0; }
int32_t ai_ProzessRichterStimme(const gm_Character*, const cut_ProzessKontext*) { return -1; }
int32_t ai_ProzessStrafklasse(const cut_ProzessKontext*) { return 0; }
int32_t ai_ProzessStrafe(const gm_Character*, const cut_ProzessKontext*) { return -1; }
int32_t ai_ProzessFolterRunden(const cut_ProzessKontext*) { return 2; }
int32_t ai_ProzessFolter(cut_ProzessKontext*) { return 0; }
