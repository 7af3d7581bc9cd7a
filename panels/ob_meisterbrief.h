// The master's certificate: the owner's panel of a workshop's master. Without a master it
// offers to hire one (a hiring action searches); with one it switches the master's four work
// options and sets the budget he may spend.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct ob_Panel;

constexpr const char* OB_FORM_MEISTERBRIEF_1 = "berufe\\meisterbrief_1";
constexpr const char* OB_FORM_MEISTERBRIEF_2 = "berufe\\meisterbrief_2";
constexpr int32_t OB_MEISTER_OPTIONEN = 4;
constexpr int32_t OB_MEISTER_BUDGET_MIN = 1000, OB_MEISTER_BUDGET_MAX = 9000;

enum : int32_t {
  OB_TXT_MB_SUCHE_MELDUNG = 5448,
  OB_TXT_MB_NICHT_BERECHTIGT = 5447,
  OB_TXT_MB_TITEL = 5464,
  OB_TXT_MB_BERECHTIGT = 5466,
  OB_TXT_MB_EINSTELLEN = 5468,
  OB_TXT_MB_SUCHE = 5469,
  OB_TXT_MB_OPTION1 = 5470,
  OB_TXT_MB_OPTION1_AN = 5472, // + bit
  OB_TXT_MB_BUDGET = 5474,
  OB_TXT_MB_OPTION2 = 5475,
  OB_TXT_MB_OPTION2_AN = 5476, // + bit
  OB_TXT_MB_OPTION3 = 5478,
  OB_TXT_MB_OPTION3_AUS = 5479,
  OB_TXT_MB_OPTION3_AN = 5480,
  OB_TXT_MB_OPTION4 = 5481,
  OB_TXT_MB_OPTION4_AN = 5482, // + bit
  OB_TXT_MB_KEIN_MEISTER = 5485,
};
constexpr int32_t OB_GFX_MB_TOGGLE = 1210;

// The panel's modes, fixed when it opens.
enum ob_MeisterModus : int32_t {
  OB_MB_NICHTS = -1,        // not the player's building: nothing opens
  OB_MB_KEIN_MEISTER = 0,   // classes 5 and 9 take no master
  OB_MB_OPTIONEN = 1,       // a master works there
  OB_MB_EINSTELLEN_EIGEN = 2, // no master; the player is of the trade
  OB_MB_EINSTELLEN = 3,     // no master; the player is not
};

ob_MeisterModus ob_MeisterbriefModus(const gm_GebaeudeInst* geb, const gm_Character* player);
// Whether a master hire of the building waits for its search (type 7, first byte 0).
bool ob_MeisterSucheLaeuft(const gm_GebaeudeInst* geb);
// The work flags' byte of the master (bits 0 to 3 the options).
uint8_t ob_MeisterFlags(const gm_Character* master);
// How many work options the building's class offers: 1 for class 5, else 4.
int32_t ob_MeisterOptionen(const gm_GebaeudeInst* geb);
// Sets or clears an option bit: a field delta to the master's flags and to the building's copy.
void ob_SetMeisterOption(gm_GebaeudeInst* geb, gm_Character* master, int32_t bit, bool on);
// The budget on closing: the slider's value (the town's currency) as the building's master
// budget, and the difference added to the master's budget (0 when the slider stayed at start).
void ob_SendMeisterBudget(gm_GebaeudeInst* geb, gm_Character* master, int32_t start_shown, int32_t shown);

// Writes the option page: the toggles (handles out, -1 absent) and the budget slider.
void ob_ShowMeisterOptionen(const ob_Panel* panel, int32_t* slider, int32_t slider_value, int32_t* toggles,
                            const gm_GebaeudeInst* geb, uint16_t master_slot, uint8_t flags);

void ob_OpenMeisterbrief(gm_GebaeudeInst* geb);
