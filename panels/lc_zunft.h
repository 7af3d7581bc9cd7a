// The craft hall's dialogs: the entry checks of the three corporation actions, level 1 (a
// product group's prices raised or lowered), level 2 (a building picked on the map and its
// workers stirred up for a fee), level 3 (an office holder deposed, or discord sown in a
// council) and the corporation's treasury with the master's deposit. The actions themselves
// are the office services' (town/zunft.cpp); the dialogs only gate, choose and call them.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;

constexpr const char* LC_FORM_ZUNFT_LEVEL1 = "LOCATIONS\\ZUNFTHAUS\\LEVEL1";
constexpr const char* LC_FORM_ZUNFT_LEVEL2 = "LOCATIONS\\ZUNFTHAUS\\LEVEL2";
constexpr const char* LC_FORM_ZUNFT_LEVEL3 = "LOCATIONS\\ZUNFTHAUS\\LEVEL3";
constexpr const char* LC_FORM_ZUNFTKASSE = "locations\\zunfthaus\\vobrankasse";

constexpr int LC_ZUNFT_GRUPPEN = 7;
constexpr int32_t LC_GFX_ZUNFT_GRUPPE = 1350; // + group - 1
constexpr int16_t LC_PROT_ZUNFTKASSE = 322;
constexpr int32_t LC_AUFWIEGELN_MIN = 160;
constexpr int32_t LC_EINZAHLUNG_MIN = 1600, LC_EINZAHLUNG_SPANNE = 32 * 10000;
constexpr uint32_t LC_AUFWIEGELN_KLASSEN = 0x7D4190;

enum : int32_t {
  LC_TXT_ZUNFT_BENUTZT = 4761,
  LC_TXT_ZUNFT1_KOPF = 4694,
  LC_TXT_ZUNFT1_GRUPPE = 4695, // office title, 3, group name
  LC_TXT_ZUNFT1_HOCH = 4696,
  LC_TXT_ZUNFT1_RUNTER = 4697,
  LC_TXT_ZUNFT1_ZU = 4698,
  LC_TXT_GEWERK = 4699, // + group
  LC_TXT_ZUNFT2_KOPF = 4722,
  LC_TXT_ZUNFT2_FRAGE = 4723, // office title, 5, cost, operator, building
  LC_TXT_RAT_GRUPPE = 4726,   // + council group
  LC_TXT_ZWIETRACHT_KOPF = 4733,
  LC_TXT_ZWIETRACHT_WAHL = 4735,
  LC_TXT_ZWIETRACHT_FRAGE = 4736,
  LC_TXT_ZWIETRACHT2_KOPF = 4743,
  LC_TXT_ZWIETRACHT2_WAHL = 4745,
  LC_TXT_ZWIETRACHT2_FRAGE = 4746,
  LC_TXT_ABSETZEN_KOPF = 4751,
  LC_TXT_ABSETZEN_WAHL = 4753,
  LC_TXT_ABSETZEN_FRAGE = 4754,
  LC_TXT_ZUNFTKASSE = 5673,
  LC_TXT_EINZAHLEN = 5674,
};

// The level's cost in action points (3, 5, 8) and its availability code for the person.
int32_t lc_ZunftKosten(int level);
int lc_ZunftCode(int level, const gm_Character* person);
// The entry rule for a code: -1 text 4761; another code but 1 the points check with the
// level's cost (text 116 when short); true only on 1.
bool lc_ZunftZugang(int level, int code, const gm_Character* person);
// The level-2 fee: 1 % of the wealth (truncated) when that exceeds 160, else 160.
int32_t lc_AufwiegelnKosten(int32_t wealth);
// The deposit field for the money the player holds (in the town's currency): from 1600 to
// that money, capped at 1600 + 320000 and never below 1600; it starts at 1600.
struct lc_EinzahlFeld {
  int32_t min, max, start;
};
lc_EinzahlFeld lc_ZunftkasseFeld(int32_t money_shown);
// Whether the person is the master of this corporation house (class 23 with office 30 ... 26
// with 33).
bool lc_IstZunftmeister(const gm_Character* person, const gm_GebaeudeInst* house);

void lc_ZunftLevel1(gm_GebaeudeInst* geb);
void lc_ZunftLevel2(gm_GebaeudeInst* geb);
void lc_ZunftLevel3(gm_GebaeudeInst* geb);
void lc_Zunftkasse(gm_GebaeudeInst* geb);
// The building dialog of level 2: 1 when it was shown.
int32_t lc_ZunftAufwiegeln(int32_t title, gm_GebaeudeInst* target);

void lc_InstallZunftHooks();
