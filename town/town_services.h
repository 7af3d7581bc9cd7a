// Town-life services the game model calls: the census and the laws. The town modules that
// own them replace these bodies.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gamestate/gm_date.h"
#include "town/amt.h"

struct gm_Character;

constexpr int TOWN_GESETZE = 26;
constexpr int TOWN_GESETZ_WORTE = 9;
constexpr int TOWN_GESETZ_WERT = 6; // the word that holds a law's current value

// The census's smoothed inhabitant figure of the current town. Until the census comes it is
// the inhabitant figure of market block 0, which every machine computes from the town record.
int32_t stadt_GetZensusEinwohner();
// Copies law n (0 to 25) into out: id and kind (bytes) in word 0, min, max, penalty points,
// crime lifetime, test mode, the current value, office and variant (bytes) in word 7, 0 in
// word 8. 0 and nothing copied for a number outside 0 to 25.
int gs_GetGesetz(int n, int32_t out[TOWN_GESETZ_WORTE]);

struct tp_vfs_file;

// The save game's calls and records (kept in town_save.cpp); the offices section is in
// town/amt.h.

// The town-state values the save game stores.
constexpr int TOWN_ZENSUS = 10;
constexpr int TOWN_BEZIRKE = 8; // districts a side
struct stadt_Status {
  int32_t zensus_wert; // the census block's 32-bit value
  int32_t wert1;       // the town-state block
  int16_t wert2;
  int32_t wert3;
  int32_t wert4;
  int32_t tuning[2];
  int32_t katastrophe[9]; // the catastrophe trigger state
  int32_t eintraege[16][5];
  int32_t steuern[5][17]; // tax history: per tax kind, 17 rounds
};
struct stadt_Bezirk {
  int16_t wert;
  int16_t kriminalitaet;
  uint8_t gebaeude; // building count
  int32_t mittelwert; // mean building value
  float einwohner;    // inhabitant figure, not saved
};
extern int32_t StadtZensus[TOWN_ZENSUS];

// The census block of command 65: the 40-byte census record, the inhabitants' growth per
// game minute (float) at 40 and the date of the census at 44.
constexpr int TOWN_ZENSUS_BLOCK = 58;
constexpr int TOWN_ZENSUS_ZUWACHS = 40;
constexpr int TOWN_ZENSUS_DATUM = 44;
constexpr int TOWN_ZENSUS_MOEGLICHE = 5; // census words: possible and actual inhabitants (floats)
constexpr int TOWN_ZENSUS_EINWOHNER = 6;
static_assert(TOWN_ZENSUS_DATUM + sizeof(gm_Date) == TOWN_ZENSUS_BLOCK);
static_assert(TOWN_ZENSUS_ZUWACHS == TOWN_ZENSUS * 4);
// The inhabitant figures the census sets (0 inhabitants: no census taken yet).
extern float stadt_Einwohner;
extern float stadt_MoeglicheEinwohner;
extern float stadt_EinwohnerZuwachs;
extern gm_Date stadt_EinwohnerDatum;
extern gm_Date stadt_ZensusDatum; // the date of the last census, saved with the growth
// Stores a census block (TOWN_ZENSUS_BLOCK bytes) on every machine: the executor of 65.
void stadt_ExZensus(const void* block);
// 1 for a census block some machine could have sent: finite, non-negative inhabitant
// figures, a finite growth and a game date.
int stadt_ValidZensus(const void* block);
extern stadt_Status stadt_State;
extern stadt_Bezirk Bezirk[TOWN_BEZIRKE][TOWN_BEZIRKE];

// Building-site boxes: a name and the lower and upper corner of the box, each three floats
// and four further bytes. The list holds at most TOWN_MAX_BAUPLAETZE boxes.
constexpr int TOWN_MAX_BAUPLAETZE = 1024;
#pragma pack(push, 1)
struct stadt_Bauplatz {
  char name[64];
  float unten[3];
  uint8_t unten_extra[4];
  float oben[3];
  uint8_t oben_extra[4];
};
#pragma pack(pop)
static_assert(sizeof(stadt_Bauplatz) == 96);
static_assert(offsetof(stadt_Bauplatz, oben) == 80);
extern stadt_Bauplatz stadt_Bauplaetze[TOWN_MAX_BAUPLAETZE];
extern int32_t stadt_BauplatzCount;

// The building-site list (rd_BKListe of the road code) is stadt_Bauplaetze: the entry of a
// site type (name compared without case), null when none; a new entry, null when the list
// is full or the name empty.
stadt_Bauplatz* rd_FindBauplatz(const char* name);
stadt_Bauplatz* rd_AddBauplatz(const char* name, const float unten[3], const float oben[3]);

// Census, crimes and ages as the town set-up calls them (the offices are in town/amt.h). The
// census requested (-1: none).
int32_t stadt_SendZensus();
// Requests the person's new age (a value packet); the vitality it implies is left to the
// vitality rules. The request slot, -1 when nothing was sent.
int32_t ew_SetAlter(gm_Character* person, int32_t age);

// The town's command bodies; the offices' are in town/amt.h. The crime level of the district of a
// location (building id) raised for a crime kind, drawing from the seeded generator; the
// out values are the district. The disaster trigger's code applied (40-byte record, the
// four-letter code first): 0 on failure.
void stadt_AddKriminalitaet(int32_t location_id, uint8_t kind, int32_t* district_x, int32_t* district_y);
// A crime ended: its district loses what the crime raised.
void stadt_SubKriminalitaet(int32_t location_id, uint8_t kind);
int32_t stadt_ExKatastrophenTrigger(const uint8_t* record);
