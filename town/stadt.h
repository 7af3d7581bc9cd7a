// The town model: the 8 x 8 districts with their crime levels, the building classes' weighted
// sums, the census with its history and quarterly report, the inhabitants growing through the
// day, and the disaster trigger. Every figure changes inside commands 30, 65 and 86 or in
// round-begin steps every machine runs alike.
#pragma once
#include <cstdint>

#include "town/town_services.h"

struct d3_Vec3;
struct gm_Character;

// The census record (40 bytes; StadtZensus holds it as words).
struct stadt_Zensus {
  float steuerWert;
  float arbeitslosenQuote;
  float kriminalitaet;
  float obdachlosenQuote;
  int32_t personen;
  float moeglicheEinwohner;
  float einwohner;
  int32_t zensussumme;
  int32_t wohnplaetze;
  float stadtIndex;
};
static_assert(sizeof(stadt_Zensus) == 4 * TOWN_ZENSUS);

// The disaster trigger (stadt_State.katastrophe).
struct stadt_Trigger {
  int32_t status; // -1 not set up yet, 0 off, 1 on
  int32_t anzahl;
  int32_t runde;
  float basis;
  float zufall;
  float stand;
  float schwelle;
  int32_t ereignis; // running: 0 none, 1 plague, 2 great fire, 3 storm
  int32_t stufe;    // the previous disaster's kind
};
static_assert(sizeof(stadt_Trigger) == 36);
constexpr int32_t STADT_TRIGGER_RECORD = 40; // command 86: the nine fields, the code at 36
constexpr int32_t STADT_TRIGGER_CODE = 36;

// The building classes' weights and sums (rows 1 to 27).
constexpr int STADT_KLASSEN = 28;
struct stadt_KlassenZeile {
  uint16_t gewicht;
  float summe;
  float verhaeltnis;
};
extern stadt_KlassenZeile stadt_KlassenWert[STADT_KLASSEN];
extern float stadt_ResidentialWert;
extern float stadt_IndustryWert;

// Every table of the model and the tax history back to a new game's state.
void stadt_InitStadt();
// The district of a world position; 0 outside the town's walk grid.
int stadt_GetBezirk(const d3_Vec3* position, int32_t* x, int32_t* y);
void stadt_CalcBezirkWerte();
// A random position inside district (x, y); 0 outside. Both draws below are this machine's
// own (the computer's plans and the player's dialogs ask): their callers send the result.
int stadt_RandomPosInBezirk(int32_t x, int32_t y, d3_Vec3* out);
// A random building the person plausibly visits, -1 none.
int32_t stadt_GetRandomGebaeude(const gm_Character* person);
int stadt_CalcZensus(stadt_Zensus* out);
// The census record with the current inhabitants; its town index (0 without a record).
float stadt_GetZensus(stadt_Zensus* out);
void stadt_UpdateEinwohner();
void stadt_ShiftStatistik();
void stadt_QuartalsBericht();
float stadt_CalcSteuerWert();
float stadt_CalcStrafgesetzWert(int32_t values[10]);
float stadt_CalcAusbauGrad();
uint8_t stadt_GetDurchschnittTalent(int n);
void stadt_GetKatastrophenTrigger(stadt_Trigger* out);
int32_t stadt_SendKatastrophenInit(int32_t status, float basis, float zufall, float schwelle);
void stadt_RunKatastrophenTrigger();
// The next disaster (1 plague, 2 great fire, 3 storm) after the previous one's kind for a draw
// of 0 to 15: a storm first, then by the previous kind's table.
int32_t stadt_KatastrophenArt(int32_t stufe, int32_t draw);
// The round begin's trigger step of the deciding machine: set up, else run.
void stadt_KatastrophenStep(int32_t difficulty);
