// Scheduled actions of a family and its abilities: courting (65), offspring (93), vocational
// training (94), university (95), talent training (96) and its level notice (106), and the
// master's examination with its watcher (124), invitation (37), round (36) and certificate (38).
#pragma once
#include <cstdint>

#include "gamestate/gm_date.h"

struct HE;
struct gm_Character;

// Courting's type data.
enum : int32_t {
  HE_WERBUNG_SUITOR = 0,
  HE_WERBUNG_COURTED = 4,
  HE_WERBUNG_DONE = 12,   // steps done
  HE_WERBUNG_NEEDED = 13, // steps needed, 2 to 25
  HE_WERBUNG_OFFER = 14,  // 1: a new gift choice is offered (the courting dialog clears it)
  HE_WERBUNG_WEDDING = 15,
  HE_WERBUNG_GIFTS = 16,  // three gift numbers
  HE_WERBUNG_PRICES = 20, // three 32-bit prices
};
// The person's engagement mark in his flag word.
constexpr uint32_t HE_FLAG_VERLOBT = 0x40000;
constexpr uint8_t HE_WEDDING_CUT = 6, HE_BIRTH_CUT = 7;

void he_AllocWerbung(HE* action);
void he_RunWerbung(HE* action);
// The three gift offers and their prices.
void he_WerbungOptions(HE* action, const gm_Character* suitor, const gm_Character* courted);
// The wedding's start for a wedding asked for now: two hours on at the full hour, 11:00 of
// the next day after 22 o'clock, 11:00 of the same day before 7.
gm_Date he_WeddingStart(const gm_Date& now);

void he_AllocNachwuchs(HE* action);
void he_RunNachwuchs(HE* action);
void he_AllocBerufsausbildung(HE* action);
void he_RunBerufsausbildung(HE* action);
void he_AllocUni(HE* action);
void he_RunUni(HE* action);
void he_AllocTalentSpieler(HE* action);
void he_RunTalentSpieler(HE* action);
void he_AllocAmtVergabe(HE* action);
void he_RunAmtVergabe(HE* action);

void he_AllocType124(HE* action);
void he_RunType124(HE* action);
void he_AllocMeisterPruefungMsg(HE* action);
void he_RunMeisterPruefungMsg(HE* action);
void he_AllocMeisterPruefung(HE* action);
void he_RunMeisterPruefung(HE* action);
void he_AllocMeisterBestanden(HE* action);
void he_RunMeisterBestanden(HE* action);

// This machine's mark that a person's examination has been offered: set by the watcher,
// cleared by the certificate, never shared (a loaded game may offer it once more).
bool he_PruefungAngeboten(uint16_t slot);
void he_SetPruefungAngeboten(uint16_t slot, bool on);
void he_ResetPruefungAngeboten();
