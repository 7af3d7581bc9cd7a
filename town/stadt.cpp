// The town model: districts, class sums, census, statistics and the disaster trigger.
#include "town/stadt.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/gs.h"
#include "town/town_commands.h"

// Keeps the town's district, census and disaster figures, and changes the shared ones by sending a
// command and applying it when it comes back. stadt_SendZensus computes a census with
// stadt_CalcZensus, smooths it and packs it into a block, which stadt_ExZensus checks and stores;
// stadt_UpdateEinwohner then lets the inhabitants grow from the stored rate. The disaster trigger
// goes the same way: stadt_RunKatastrophenTrigger works on a copy and sends it,
// stadt_ExKatastrophenTrigger writes it into stadt_State. stadt_InitStadt has to run first,
// because it sets the class weights and the trigger's "not set up" status. District lookups depend
// on the walk grid and fail while there is none.
stadt_KlassenZeile stadt_KlassenWert[STADT_KLASSEN] = {};
float stadt_ResidentialWert = 0.0f;
float stadt_IndustryWert = 0.0f;
float stadt_Einwohner = 0.0f;
float stadt_MoeglicheEinwohner = 0.0f;
float stadt_EinwohnerZuwachs = 0.0f;
gm_Date stadt_EinwohnerDatum = {};
gm_Date stadt_ZensusDatum = {};
// Per prototype 0 to 67: home places, inhabitant weight, census value, upgrade weight; the
// higher prototypes have none. Writable, so that a test may set its own.
uint16_t stadt_Kapazitaeten[GM_MAX_GEB_PROT][STADT_KAPAZITAET_WERTE] = {
    {0, 0, 0, 0},    {8, 50, 0, 0},    {12, 75, 0, 0},   {20, 125, 0, 0},  {0, 8, 0, 0},     {0, 12, 0, 0},
    {0, 15, 0, 0},   {0, 20, 0, 0},    {0, 10, 0, 3},    {0, 15, 0, 9},    {0, 25, 0, 16},   {0, 20, 6, 20},
    {0, 30, 9, 60},  {0, 45, 12, 110}, {0, 30, 0, 10},   {0, 45, 0, 30},   {0, 70, 0, 60},   {0, 10, 0, 10},
    {0, 20, 0, 30},  {0, 25, 0, 60},   {0, 30, 3, 15},   {0, 45, 6, 50},   {0, 80, 9, 120},  {0, 30, 3, 20},
    {0, 50, 5, 50},  {0, 75, 6, 100},  {0, 30, 0, 15},   {0, 50, 0, 35},   {0, 75, 0, 70},   {0, 0, 0, 0},
    {0, 30, 10, 30}, {0, 30, 10, 30},  {0, 30, 10, 30},  {0, 30, 3, 20},   {0, 50, 5, 50},   {0, 75, 6, 100},
    {0, 20, 0, 5},   {0, 40, 0, 10},   {0, 100, 0, 20},  {0, 30, 12, 30},  {0, 10, 0, 0},    {0, 30, 3, 20},
    {0, 50, 5, 50},  {0, 75, 6, 100},  {0, 30, 8, 20},   {0, 50, 10, 40},  {0, 75, 12, 80},  {0, 30, 3, 20},
    {0, 50, 5, 50},  {0, 75, 6, 100},  {0, 30, 3, 20},   {0, 50, 5, 50},   {0, 75, 6, 100},  {0, 30, 4, 25},
    {0, 50, 5, 40},  {0, 80, 6, 70},   {0, 20, 0, 5},    {0, 40, 0, 10},   {0, 80, 0, 20},   {0, 20, 0, 5},
    {0, 40, 0, 10},  {0, 80, 0, 20},   {0, 20, 0, 5},    {0, 40, 0, 10},   {0, 80, 0, 20},   {0, 20, 0, 5},
    {0, 40, 0, 10},  {0, 80, 0, 20},
};

namespace {

constexpr int kProtTabelle = 68; // prototypes 0 to 67 have capacities
// Column numbers of stadt_Kapazitaeten, in the order of its rows. The last column is only tested
// for being above 0 in the census; its size plays no part there.
enum { kWohnplaetze, kEinwohnerwert, kZensuswert, kAusbauwert };
constexpr int64_t kMinWohnplaetze = 16; // twice a hut's places

// Indexed by building class. Rows 0 and 27 weigh nothing, so buildings of class 27 get a class sum
// but add nothing to stadt_IndustryWert.
constexpr uint16_t kGewicht[STADT_KLASSEN] = {0,  100, 10, 5,  25, 10, 10, 20, 20, 20, 30, 30, 30, 30,
                                              30, 15,  30, 5,  30, 20, 30, 30, 20, 10, 10, 10, 10, 0};

// The census's working figures of a district, not saved.
struct Arbeit {
  // For one crime of weight v, tatGewicht grows by v in its own district and by v/2 in each
  // neighbour, while tatStreuung grows by v in all of them. praesenz first counts workplaces and
  // homes and is later turned into a share of the people.
  float tatGewicht, tatStreuung, praesenz;
};
Arbeit g_arbeit[TOWN_BEZIRKE][TOWN_BEZIRKE];
// The five average talents, written by stadt_ExZensus and read through
// stadt_GetDurchschnittTalent.
uint8_t g_talente[5];

constexpr uint32_t kInit = cm_FourCC("init"), kEnbl = cm_FourCC("enbl"), kDsbl = cm_FourCC("dsbl"),
                   kSet = cm_FourCC("set ");
constexpr uint8_t kTypPest = 89, kTypBrand = 78, kTypSturm = 80;
constexpr int32_t kIcon = 1412;

// The town's walk grid (universe 0), null before it exists.
const d3sm_SuperMap* grid() {
  const d3sm_SuperMap* g = d3_Universes[0].walk_grid;
  // A grid with fewer than 8 cells a side counts as none. This keeps cell_side at 1 or more, so
  // the divisions by it cannot fail.
  return g && g->n >= TOWN_BEZIRKE ? g : nullptr;
}

// Rounded down: 100 cells give 12 a district, and stadt_GetBezirk puts the cells 96 to 99 left
// over at the end into district 7.
int32_t cell_side(const d3sm_SuperMap* g) { return g->n / TOWN_BEZIRKE; }

// The district of a building: its 3D object inside the grid.
bool bezirk_of(const gm_GebaeudeInst* geb, int32_t* x, int32_t* y) {
  d3_Object* obj = geb ? gm_GetGeb3DObjekt(geb) : nullptr;
  if (!obj) return false;
  d3_Vec3 at{};
  d3_GetWorldPos(obj, &obj->pos, &at);
  return stadt_GetBezirk(&at, x, y) != 0;
}

template <typename Fn>
void around(int32_t x, int32_t y, Fn fn) {
  // Visits the district itself as well as its neighbours and cuts off at the town's edge: nine
  // calls in the middle, four for the corner (0, 0).
  for (int32_t i = x - 1; i <= x + 1; ++i)
    for (int32_t j = y - 1; j <= y + 1; ++j)
      if (i >= 0 && i < TOWN_BEZIRKE && j >= 0 && j < TOWN_BEZIRKE) fn(i, j);
}

struct Gesetz {
  int32_t min, max, punkte, lebensdauer, wert;
};
Gesetz gesetz(int n) {
  int32_t w[TOWN_GESETZ_WORTE] = {};
  gs_GetGesetz(n, w);
  return {w[1], w[2], w[3], w[4], w[TOWN_GESETZ_WERT]};
}

// Buildings of these classes are left out of the census's crime figures, both as scenes of crimes
// and as places where people are present.
bool ausgenommen(uint8_t klasse) { return klasse == 11 || klasse == 12 || klasse == 13 || klasse == 16; }

gm_GebaeudeInst* geb_at(int i) {
  if (!lpGebaeudeINST || i < 0 || i >= GM_MAX_GEBAEUDE) return nullptr;
  gm_GebaeudeInst* g = &lpGebaeudeINST[i];
  // Prototype 0 marks an empty slot, so callers can loop over all slots and just skip null.
  return g->prototype ? g : nullptr;
}

float ratio(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
bool finite(float v) { return std::isfinite(v) != 0; }

// Books or takes back a law's points at a building. Only its own district's crime level moves, but
// the value of the whole 3 x 3 block does. Taking back cancels the booking exactly as long as the
// building's district and the law's points are the same. If the building has no district, nothing
// changes and ox and oy stay unwritten.
void change_krim(int32_t place, uint8_t law, int32_t sign, int32_t* ox, int32_t* oy) {
  int32_t x = 0, y = 0;
  if (!bezirk_of(gm_FindGebaeude(place), &x, &y)) return;
  const int32_t p = gesetz(law).punkte * sign;
  Bezirk[x][y].kriminalitaet = int16_t(Bezirk[x][y].kriminalitaet + p);
  around(x, y, [p](int32_t i, int32_t j) { Bezirk[i][j].wert = int16_t(Bezirk[i][j].wert + p); });
  if (ox) *ox = x;
  if (oy) *oy = y;
}

// A typed view of the trigger's bytes inside stadt_State, so a write through it changes the town's
// state at once. Code that only plans a change must copy it first, as stadt_RunKatastrophenTrigger
// does.
stadt_Trigger& trigger() {
  static_assert(sizeof stadt_State.katastrophe == sizeof(stadt_Trigger));
  return *reinterpret_cast<stadt_Trigger*>(stadt_State.katastrophe);
}

// Packs the nine fields with the code behind them at byte 36 and requests the command. The local
// trigger stays as it is until stadt_ExKatastrophenTrigger runs.
int32_t send_trigger(const stadt_Trigger& t, uint32_t code) {
  uint8_t rec[STADT_TRIGGER_RECORD];
  std::memcpy(rec, &t, sizeof t);
  std::memcpy(rec + STADT_TRIGGER_CODE, &code, 4);
  return cm_RequestSetTrigger(rec);
}

bool deciding() {
  return (main_GameMode & MAIN_MODE_DECIDES) != 0 || (cm_NetGameFlags & CM_NET_MASTER) != 0;
}

// A text of the report: expanded into the buffer.
void report_line(char* out, int32_t size, int32_t text, std::initializer_list<io_Arg> args) {
  out[0] = 0;
  io_TextBuffer(out, size, text, args);
}

} // namespace

void stadt_InitStadt() {
  std::memset(Bezirk, 0, sizeof Bezirk);
  std::memset(g_arbeit, 0, sizeof g_arbeit);
  std::memset(StadtZensus, 0, sizeof StadtZensus);
  std::memset(g_talente, 0, sizeof g_talente);
  std::memset(stadt_State.eintraege, 0, sizeof stadt_State.eintraege);
  std::memset(stadt_State.steuern, 0, sizeof stadt_State.steuern);
  for (int c = 0; c < STADT_KLASSEN; ++c) stadt_KlassenWert[c] = {kGewicht[c], 0.0f, 0.0f};
  stadt_ResidentialWert = stadt_IndustryWert = 0.0f;
  // An inhabitants' figure of 0 means that no census has been taken yet; stadt_SendZensus and
  // stadt_GetZensusEinwohner both test for it.
  stadt_Einwohner = stadt_MoeglicheEinwohner = stadt_EinwohnerZuwachs = 0.0f;
  stadt_EinwohnerDatum = stadt_ZensusDatum = {};
  // Status -1 makes the next stadt_KatastrophenStep send the set-up instead of running the
  // trigger.
  trigger() = stadt_Trigger{-1, 0, 0, 1.0f, 0.5f, 0.0f, 0.0f, 0, 0};
}

int stadt_GetBezirk(const d3_Vec3* position, int32_t* x, int32_t* y) {
  const d3sm_SuperMap* g = grid();
  int32_t gx = 0, gz = 0;
  float h = 0.0f;
  // On failure x and y are left untouched, so callers have to test the result before using them.
  if (!g || !position || !d3sm_3D2SuperMap(g, position, &gx, &gz, &h)) return 0;
  const int32_t c = cell_side(g);
  // A side that is no multiple of 8 keeps its last squares in the last district.
  int32_t bx = gx / c, by = gz / c;
  if (bx > TOWN_BEZIRKE - 1) bx = TOWN_BEZIRKE - 1;
  if (by > TOWN_BEZIRKE - 1) by = TOWN_BEZIRKE - 1;
  if (bx < 0 || by < 0) return 0;
  if (x) *x = bx;
  if (y) *y = by;
  return 1;
}

void stadt_CalcBezirkWerte() {
  // Summed in 64 bits, because many building values together can exceed 32 bits; only the mean is
  // narrowed again.
  int64_t sum[TOWN_BEZIRKE][TOWN_BEZIRKE] = {};
  for (auto& row : Bezirk)
    for (stadt_Bezirk& b : row) b.gebaeude = 0, b.mittelwert = 0;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = geb_at(i);
    int32_t x = 0, y = 0;
    if (!g || !bezirk_of(g, &x, &y)) continue;
    if (Bezirk[x][y].gebaeude < 255) ++Bezirk[x][y].gebaeude;
    sum[x][y] += eval_CalcGebWert(g, g->zustand);
  }
  // Districts without buildings keep the mean of 0 set above, which also avoids a division by
  // zero.
  for (int x = 0; x < TOWN_BEZIRKE; ++x)
    for (int y = 0; y < TOWN_BEZIRKE; ++y)
      if (Bezirk[x][y].gebaeude) Bezirk[x][y].mittelwert = int32_t(sum[x][y] / Bezirk[x][y].gebaeude);
}

void stadt_AddKriminalitaet(int32_t place, uint8_t law, int32_t* x, int32_t* y) {
  change_krim(place, law, 1, x, y);
}
void stadt_SubKriminalitaet(int32_t place, uint8_t law) { change_krim(place, law, -1, nullptr, nullptr); }

int stadt_RandomPosInBezirk(int32_t x, int32_t y, d3_Vec3* out) {
  const d3sm_SuperMap* g = grid();
  if (!g || !out || x < 0 || y < 0 || x >= TOWN_BEZIRKE || y >= TOWN_BEZIRKE) return 0;
  const int32_t c = cell_side(g);
  // The column is drawn before the row. Leftover cells of an uneven grid are not drawn: with 100
  // cells, district 7 yields 84 to 95.
  const int32_t gx = x * c + int32_t(rnd_LocalGet(uint32_t(c))), gz = y * c + int32_t(rnd_LocalGet(uint32_t(c)));
  return d3sm_SuperMap2_3D(g, gx, gz, out) ? 1 : 0;
}

int32_t stadt_GetRandomGebaeude(const gm_Character* person) {
  if (!person) return -1;
  static constexpr uint8_t kKlassen[4][5] = {{1, 2, 5, 7, 10}, {6, 4, 19, 22, 9}, {15, 23, 25, 26, 24}, {8, 14, 18, 20, 21}};
  // Candidates for the final draw. Workplace and home go in first, and a building that is both
  // stands in the list twice and is twice as likely.
  int32_t found[16];
  int n = 0;
  for (gm_GebaeudeInst* g : {gm_GetArbeitsplatz(person), gm_GetWohnsitz(person)})
    if (g && gm_GetGeb3DObjekt(g)) found[n++] = g->id;
  // Each draw picks one class and takes up to three of its buildings, each with a chance of 3 in
  // 4. The limit of 32 draws ends the search in a town that has few of these classes, and a class
  // drawn again may enter the same building again.
  for (int draw = 0; draw < 32 && n < 16; ++draw) {
    const uint8_t k = kKlassen[rnd_LocalGet(4)][rnd_LocalGet(5)];
    int taken = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE && n < 16 && taken < 3; ++i) {
      gm_GebaeudeInst* g = geb_at(i);
      if (!g || gm_GebKlasse(g) != k) continue;
      if (rnd_LocalGet(4) < 3) found[n++] = g->id, ++taken;
    }
  }
  return n ? found[rnd_LocalGet(uint32_t(n))] : -1;
}

int stadt_GetGebKapazitaet(int prototype, uint16_t out[STADT_KAPAZITAET_WERTE]) {
  // Prototypes from 68 on have no capacities: the result is 0 and out is not written.
  if (prototype < 0 || prototype >= kProtTabelle || !out) return 0;
  std::memcpy(out, stadt_Kapazitaeten[prototype], sizeof stadt_Kapazitaeten[prototype]);
  return 1;
}

// Sums the levels by class and weighs them into the two town values. The weights come from
// stadt_InitStadt; before it has run they are 0, and so are both values.
void stadt_SumKlassenWerte() {
  for (stadt_KlassenZeile& z : stadt_KlassenWert) z.summe = 0.0f;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = geb_at(i);
    const gm_GebaeudeProt* p = g ? gm_GebProt(g->prototype) : nullptr;
    if (!p) continue;
    const uint8_t c = gm_GebKlasse(g);
    if (c < 1 || c >= STADT_KLASSEN) continue;
    const float l = float(p->level);
    float v;
    // At level 3 a building of class 3 counts 4.5, one of the tripled classes 8 and any other 5.
    // Without an operator the last two fall to half, 4 and 2.5, while class 3 keeps its figure.
    if (c == 3) {
      v = l * 1.5f;
    } else {
      const bool triple = c == 7 || c == 15 || c == 19 || c >= 23;
      v = triple ? l * 3.0f - 1.0f : l * 2.0f - 1.0f;
      if (g->betreiber == GM_SLOT_NONE) v *= 0.5f;
    }
    stadt_KlassenWert[c].summe += v;
  }
  // Classes 1 and 2 make the residential value; all from 3 on go into the industry value below.
  stadt_ResidentialWert = float(stadt_KlassenWert[1].gewicht) * stadt_KlassenWert[1].summe +
                          float(stadt_KlassenWert[2].gewicht) * stadt_KlassenWert[2].summe;
  float industry = 0.0f;
  for (int c = 3; c < STADT_KLASSEN; ++c) industry += float(stadt_KlassenWert[c].gewicht) * stadt_KlassenWert[c].summe;
  stadt_IndustryWert = industry;
}

// Rates laws 8 to 14 by how low they stand between their minimum and maximum. The weights add up
// to 1, and law 14's 0.10 is added once more, so the best result is 1.1.
float stadt_CalcSteuerWert() {
  static constexpr float kW[7] = {0.30f, 0.25f, 0.12f, 0.10f, 0.05f, 0.08f, 0.10f};
  float sum = 0.0f, last = 0.0f;
  for (int i = 0; i < 7; ++i) {
    const Gesetz g = gesetz(8 + i);
    // A law with no range counts as standing at its minimum, which avoids dividing by zero. With a
    // range of 0 to 20 and a value of 5, r is 0.25 and law 8 contributes 0.30 x 0.75 = 0.225.
    const float r = g.max == g.min ? 0.0f : float(g.wert - g.min) / float(g.max - g.min);
    last = kW[i] * (1.0f - r);
    sum += last;
  }
  return sum + last; // law 14 counts twice
}

// The weighted sum of the raw values of laws 16 to 25. The weights add up to 1, so ten laws at
// value 1 give 1. The values array is optional and receives the single values.
float stadt_CalcStrafgesetzWert(int32_t values[10]) {
  static constexpr float kW[10] = {0.06f, 0.05f, 0.08f, 0.04f, 0.13f, 0.10f, 0.13f, 0.12f, 0.14f, 0.15f};
  float sum = 0.0f;
  for (int i = 0; i < 10; ++i) {
    const int32_t v = gesetz(16 + i).wert;
    if (values) values[i] = v;
    sum += kW[i] * float(v);
  }
  return sum;
}

// Reads the current game state and writes only the result and the scratch table g_arbeit. The
// einwohner field stays 0 here; stadt_SendZensus fills it in.
int stadt_CalcZensus(stadt_Zensus* out) {
  if (!out) return 0;
  *out = {};
  std::memset(g_arbeit, 0, sizeof g_arbeit);
  // 1. Open crimes weigh on their district and spread into its neighbours.
  for (const gs_Straftat& s : Straftat) {
    if (s.status == 0 || s.st_id == -1) continue;
    gm_GebaeudeInst* g = gm_FindGebaeude(s.place);
    int32_t x = 0, y = 0;
    if (!g || ausgenommen(gm_GebKlasse(g)) || !bezirk_of(g, &x, &y)) continue;
    const Gesetz law = gesetz(s.law);
    // A crime with lifetime 5 under a law with lifetime 10 and 20 points weighs 0.5 x 20 = 10. Its
    // own district gets half of that here and the other half from the loop over the block, which
    // includes the centre.
    const float v = ratio(float(s.lifetime), float(law.lebensdauer)) * float(law.punkte);
    g_arbeit[x][y].tatGewicht += v * 0.5f;
    around(x, y, [v](int32_t i, int32_t j) {
      g_arbeit[i][j].tatStreuung += v;
      g_arbeit[i][j].tatGewicht += v * 0.5f;
    });
  }
  // 2. People, their workplaces and homes.
  int32_t P = 0, W = 0, H = 0;
  auto present = [](gm_GebaeudeInst* g) {
    int32_t x = 0, y = 0;
    if (!ausgenommen(gm_GebKlasse(g)) && bezirk_of(g, &x, &y)) g_arbeit[x][y].praesenz += 1.0f;
  };
  for (const gm_Character& c : gm_Characters) {
    // Only persons of kind 0 and 1 count as the town's people; everyone else is missing from the
    // head count as well as from work and homes.
    if (c.slot == GM_SLOT_NONE || c.kind > 1) continue;
    ++P;
    if (gm_GebaeudeInst* w = gm_GetArbeitsplatz(&c)) ++W, present(w);
    if (gm_GebaeudeInst* h = gm_GetWohnsitz(&c)) ++H, present(h);
  }
  // 3. Operated buildings.
  int64_t S0 = 0, S2 = 0, S4 = 0, L1 = 0, T1 = 0, L3 = 0, T3 = 0;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = geb_at(i);
    // Buildings without an operator offer no places and no levels, and prototypes outside the
    // capacity table are skipped before it is indexed.
    if (!g || g->prototype < 1 || g->prototype >= kProtTabelle || g->betreiber == GM_SLOT_NONE) continue;
    const uint16_t* k = stadt_Kapazitaeten[g->prototype];
    const gm_GebaeudeProt* p = gm_GebProt(g->prototype);
    S0 += k[kWohnplaetze];
    S2 += k[kEinwohnerwert];
    S4 += k[kZensuswert];
    // Two separate level ratios: one over buildings with an inhabitant weight, one over those with
    // an upgrade weight. A building with both counts in both.
    if (p && k[kEinwohnerwert] > 0) L1 += p->level, T1 += p->max_level;
    if (p && k[kAusbauwert] > 0) L3 += p->level, T3 += p->max_level;
  }
  // The lower bound keeps a tiny town from looking crowded and the divisor from being 0. Example
  // for the next step: 20 persons on 40 places, an inhabitant weight of 1000 and both level ratios
  // at 0.5 give 0.5 x 1000 x (0.25 + 0.5) = 375.
  if (S0 < kMinWohnplaetze) S0 = kMinWohnplaetze;
  // 4. and 5. A town without people or levels counts those ratios as 0.
  out->moeglicheEinwohner = ratio(float(P), float(S0)) * float(S2) *
                            (ratio(float(L1), float(T1)) * ratio(float(L3), float(T3)) + 0.5f);
  out->personen = P;
  out->wohnplaetze = int32_t(S0);
  out->zensussumme = int32_t(S4);
  out->steuerWert = stadt_CalcSteuerWert();
  // Each person adds at most one home and one workplace, so both quotas stay between 0 and 1; an
  // empty town counts as 0.
  out->obdachlosenQuote = P ? 1.0f - float(H) / float(P) : 0.0f;
  out->arbeitslosenQuote = P ? 1.0f - float(W) / float(P) : 0.0f;
  // 6. The districts' crime, by the people present.
  float D = 0.0f;
  for (auto& row : g_arbeit)
    for (Arbeit& a : row) {
      // The bound of 1 avoids dividing by zero in quiet districts and keeps small crimes small. A
      // single crime of weight 10 then yields 10/10 = 1 in its own district and 5/10 = 0.5 next
      // door.
      if (!(a.tatStreuung > 1.0f)) a.tatStreuung = 1.0f;
      // Divided by twice the head count because one person can be present at work and at home.
      // With 10 people, a district holding 4 workplaces and 2 homes of theirs gets 6/20 = 0.3.
      a.praesenz = P ? a.praesenz / (2.0f * float(P)) : 0.0f;
      D += a.tatGewicht / a.tatStreuung * a.praesenz;
    }
  // 7. The strictness of the criminal laws and laws 0 and 1.
  const float K = 0.7f * stadt_CalcStrafgesetzWert(nullptr) +
                  0.3f * (float(4 - gesetz(0).wert) * 0.25f * 0.75f + float(1 - gesetz(1).wert) * 0.25f);
  // Higher criminal laws and lower values of laws 0 and 1 raise K and so press the crime figure
  // down. With a criminal value of 0.5, law 0 at 2 and law 1 at 0, K is 0.35 + 0.1875 = 0.5375,
  // and a D of 0.2 becomes 0.0925.
  out->kriminalitaet = (1.0f - K) * D;
  // 8. The town index.
  const float s = out->steuerWert, a = out->arbeitslosenQuote, k = out->kriminalitaet, o = out->obdachlosenQuote;
  out->stadtIndex = (2.0f * s * (1.0f - a) * (1.0f - k) * (1.0f - o) + 0.25f * (s + (1.0f - a) + (1.0f - k) + (1.0f - o))) *
                    0.33333334f;
  return 1;
}

float stadt_GetZensus(stadt_Zensus* out) {
  if (!out) return 0.0f;
  std::memcpy(out, StadtZensus, sizeof *out);
  // The stored record holds the inhabitants as of the census, while stadt_UpdateEinwohner has
  // moved the live figure on since then.
  out->einwohner = stadt_Einwohner;
  return out->stadtIndex;
}

int32_t stadt_GetZensusEinwohner() {
  // The smoothed possible inhabitants; until the first census the town's record gives the figure.
  if (stadt_Einwohner == 0.0f) return gm_Maerkte[0].einwohner;
  return int32_t(stadt_MoeglicheEinwohner);
}

int32_t stadt_SendZensus() {
  stadt_Zensus z;
  stadt_CalcZensus(&z);
  // The first census takes the computed possible inhabitants in full and starts at 95 % of them.
  // Later ones go only half the way: from 1000 towards a computed 1200 gives 1100.
  if (stadt_Einwohner == 0.0f) {
    stadt_MoeglicheEinwohner = z.moeglicheEinwohner;
    stadt_Einwohner = 0.95f * stadt_MoeglicheEinwohner;
  } else {
    stadt_MoeglicheEinwohner += (z.moeglicheEinwohner - stadt_MoeglicheEinwohner) * 0.5f;
  }
  z.moeglicheEinwohner = stadt_MoeglicheEinwohner;
  z.einwohner = stadt_Einwohner;
  // Growth per minute towards the possible figure; the last factor is 1/1404. A gap of 100
  // inhabitants gives about 0.073 a minute, and a negative gap lets the town shrink.
  stadt_EinwohnerZuwachs = (stadt_MoeglicheEinwohner - stadt_Einwohner) * 1.03f * 0.0007122507122507123f;
  stadt_EinwohnerDatum = gm_CurrentDate;
  // The block holds the record first, then growth and date at fixed offsets. stadt_ValidZensus and
  // stadt_ExZensus read the same layout, so all three must change together.
  uint8_t block[TOWN_ZENSUS_BLOCK];
  std::memcpy(block, &z, sizeof z);
  std::memcpy(block + TOWN_ZENSUS_ZUWACHS, &stadt_EinwohnerZuwachs, 4);
  std::memcpy(block + TOWN_ZENSUS_DATUM, &stadt_EinwohnerDatum, sizeof stadt_EinwohnerDatum);
  char line[200];
  std::snprintf(line, sizeof line,
                "round %d census: persons %d, homes %d, possible %.1f, inhabitants %.1f, town index %.3f",
                int(gm_CurrentDate.round), int(z.personen), int(z.wohnplaetze), double(z.moeglicheEinwohner),
                double(z.einwohner), double(z.stadtIndex));
  err_Log("stadt", __LINE__, line, ERR_CH_SIM);
  return cm_RequestStadtStatistik(block);
}

// Checks what stadt_ExZensus takes into its running figures: both inhabitant counts must be finite
// and not negative, the growth finite and the date valid. Growth may be below 0. The fields are
// copied out because the block may not be aligned for them.
int stadt_ValidZensus(const void* block) {
  if (!block) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(block);
  stadt_Zensus z;
  float growth;
  gm_Date date;
  std::memcpy(&z, b, sizeof z);
  std::memcpy(&growth, b + TOWN_ZENSUS_ZUWACHS, 4);
  std::memcpy(&date, b + TOWN_ZENSUS_DATUM, sizeof date);
  for (float v : {z.einwohner, z.moeglicheEinwohner})
    if (!finite(v) || v < 0.0f) return 0;
  return finite(growth) && gm_IsGameDate(&date) ? 1 : 0;
}

void stadt_ExZensus(const void* block) {
  // A block that fails the check leaves every figure as it was.
  if (!stadt_ValidZensus(block)) return;
  const uint8_t* b = static_cast<const uint8_t*>(block);
  std::memcpy(StadtZensus, b, sizeof StadtZensus);
  std::memcpy(&stadt_EinwohnerZuwachs, b + TOWN_ZENSUS_ZUWACHS, sizeof stadt_EinwohnerZuwachs);
  std::memcpy(&stadt_EinwohnerDatum, b + TOWN_ZENSUS_DATUM, sizeof stadt_EinwohnerDatum);
  stadt_ZensusDatum = stadt_EinwohnerDatum;
  std::memcpy(&stadt_MoeglicheEinwohner, &StadtZensus[TOWN_ZENSUS_MOEGLICHE], sizeof(float));
  std::memcpy(&stadt_Einwohner, &StadtZensus[TOWN_ZENSUS_EINWOHNER], sizeof(float));
  int32_t sum[5] = {}, n = 0;
  for (const gm_Character& c : gm_Characters) {
    // Only active persons of a kind below 10 enter the talent averages, which are cut to whole
    // numbers: a sum of 17 over 5 persons gives 3.
    if (c.slot == GM_SLOT_NONE || c.kind >= 10 || !c.active) continue;
    for (int t = 0; t < 5; ++t) sum[t] += c.talente[t];
    ++n;
  }
  for (int t = 0; t < 5; ++t) g_talente[t] = n ? uint8_t(sum[t] / n) : 0;
  // The report averages the history rows, not the record just stored.
  stadt_QuartalsBericht();
}

void stadt_UpdateEinwohner() {
  const int32_t m = gm_DiffMinutes(&stadt_EinwohnerDatum, &gm_CurrentDate);
  if (m == 0) {
    stadt_EinwohnerDatum = gm_CurrentDate;
    return;
  }
  // Growth runs from 7:00 to 20:59. Outside these hours the date is deliberately left alone, so
  // the minutes passed are made up by the first call within them.
  if (stadt_MoeglicheEinwohner == 0.0f || gm_CurrentDate.hour < 7 || gm_CurrentDate.hour > 20) return;
  stadt_Einwohner += float(m) * stadt_EinwohnerZuwachs;
  // The inhabitants do not fall below a quarter of the possible figure, however long a negative
  // growth lasts.
  if (stadt_Einwohner < 0.25f * stadt_MoeglicheEinwohner) stadt_Einwohner = 0.25f * stadt_MoeglicheEinwohner;
  stadt_EinwohnerDatum = gm_CurrentDate;
}

void stadt_ShiftStatistik() {
  auto& h = stadt_State.eintraege;
  // Row 0 holds the oldest entry and drops out; row 15 becomes free for the newest.
  std::memmove(h[0], h[1], sizeof h - sizeof h[0]);
  stadt_Zensus z;
  std::memcpy(&z, StadtZensus, sizeof z);
  // Inhabitants as an integer first, then the four fractions as float bits.
  h[15][0] = int32_t(stadt_Einwohner);
  // stadt_QuartalsBericht reads these four back by position, so their order has to match there.
  const float f[4] = {z.arbeitslosenQuote, z.kriminalitaet, z.obdachlosenQuote, z.stadtIndex};
  std::memcpy(&h[15][1], f, sizeof f);
}

void stadt_QuartalsBericht() {
  const int32_t round = gm_CurrentDate.round;
  // Reports come in round 8 and every fourth round after it, when four rows of history make up the
  // period. The census command reaches every machine, so only the deciding one may go on to send
  // messages.
  if (round < 8 || round % 4 != 0 || !deciding()) return;
  float O = 0, A = 0, C = 0, I = 0;
  for (int r = 12; r < 16; ++r) {
    float f[4];
    std::memcpy(f, &stadt_State.eintraege[r][1], sizeof f);
    A += f[0], C += f[1], O += f[2], I += f[3];
  }
  O *= 0.25f, A *= 0.25f, C *= 0.25f, I *= 0.25f;
  const float T = stadt_CalcSteuerWert();
  char overall[1024] = {}, worst[512] = {};
  // An index from 0.45 to 0.55 counts as ordinary and gets no overall report.
  if (I > 0.55f || I < 0.45f) {
    // The four part sentences are expanded first because they are inserted into the head text as
    // arguments.
    char parts[4][256];
    report_line(parts[0], 256, O > 0.15f ? 6178 : 6174, {});
    report_line(parts[1], 256, A > 0.15f ? 6179 : 6175, {});
    report_line(parts[2], 256, T < 0.0f ? 6180 : 6176, {});
    report_line(parts[3], 256, C > 0.15f ? 6181 : 6177, {});
    const bool good = I > 0.55f;
    char head[768] = {}, tail[256] = {};
    report_line(head, sizeof head, good ? 6170 : 6172,
                {io_Str(parts[0]), io_Str(parts[1]), io_Str(parts[2]), io_Str(parts[3])});
    report_line(tail, sizeof tail, good ? 6171 : 6173, {});
    std::snprintf(overall, sizeof overall, "%s%s", head, tail);
  }
  // The worst figure (first of equals) above 0.2 gets a report of its own.
  const float fig[4] = {O, A, -T, C};
  int worst_i = 0;
  for (int i = 1; i < 4; ++i)
    if (fig[i] > fig[worst_i]) worst_i = i;
  if (fig[worst_i] > 0.2f) {
    static constexpr int32_t kBase[4] = {6146, 6152, 6158, 6164};
    const float v = fig[worst_i];
    // Each figure has three pairs of texts, by severity. Unemployment of 0.35 takes 6152 + 2, so
    // texts 6154 and 6155 are joined.
    const int32_t t = kBase[worst_i] + (v < 0.3f ? 0 : v < 0.5f ? 2 : 4);
    char a[256] = {}, b[256] = {};
    report_line(a, sizeof a, t, {});
    report_line(b, sizeof b, t + 1, {});
    std::snprintf(worst, sizeof worst, "%s%s", a, b);
  }
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.kind != 6) continue;
    if (overall[0]) he_MessageBox(c.id, -1, overall, 1, kIcon);
    if (worst[0]) he_MessageBox(c.id, -1, worst, 0, kIcon);
  }
}

float stadt_CalcAusbauGrad() {
  int64_t l = 0, t = 0;
  // Goes through building slots 1 to 27 only and divides the summed levels by the summed maxima,
  // so buildings with more levels weigh more: 2 of 4 and 1 of 6 give 3/10.
  for (int i = 1; i <= 27; ++i) {
    gm_GebaeudeInst* g = geb_at(i);
    const gm_GebaeudeProt* p = g ? gm_GebProt(g->prototype) : nullptr;
    if (!p) continue;
    l += p->level;
    t += p->max_level;
  }
  return t == 0 ? 0.0f : float(l) / float(t);
}

// 126 is the answer for a talent number outside 0 to 4.
uint8_t stadt_GetDurchschnittTalent(int n) { return n >= 0 && n < 5 ? g_talente[n] : 126; }

void stadt_GetKatastrophenTrigger(stadt_Trigger* out) {
  if (out) *out = trigger();
}

int32_t stadt_SendKatastrophenInit(int32_t status, float basis, float zufall, float schwelle) {
  // Pressure, running event and previous kind all start at 0, so the first disaster after a set-up
  // is a storm.
  const stadt_Trigger t{status, 0, gm_CurrentDate.round, basis, zufall, 0.0f, schwelle, 0, 0};
  return send_trigger(t, kInit);
}

void stadt_RunKatastrophenTrigger() {
  stadt_Trigger t = trigger();
  if (t.status != 1) return;
  static constexpr uint8_t kTyp[4] = {0, kTypPest, kTypBrand, kTypSturm};
  if (t.ereignis >= 1 && t.ereignis <= 3) {
    // While an entry of the running disaster's kind still exists, the trigger waits and builds up
    // no pressure.
    if (he_FindFirst(1, HE_KEY_TYPE, int32_t(kTyp[t.ereignis]))) return;
  }
  // The disaster has ended: event and pressure are cleared, and this call does nothing more, so a
  // new one can start no earlier than the next step.
  if (t.ereignis > 0) {
    t.ereignis = 0;
    t.stand = 0.0f;
    send_trigger(t, kSet);
    return;
  }
  // The draws are the deciding machine's own; the outcome travels in the commands.
  t.stand += rnd_LocalGetFloat() * t.zufall + t.basis;
  // The pressure must exceed the threshold, not just reach it. With basis 1, zufall 0.5, a
  // threshold of 5 and draws of 0.5, each step adds 1.25: the fourth reaches exactly 5 and waits,
  // the fifth starts a disaster.
  if (!(t.stand > t.schwelle)) {
    send_trigger(t, kSet);
    return;
  }
  ++t.anzahl;
  t.runde = gm_CurrentDate.round;
  if (t.stufe >= 4) t.stufe = 0;
  // Without a previous kind no number is drawn, since the answer is a storm anyway.
  const int32_t e = stadt_KatastrophenArt(t.stufe, t.stufe >= 1 && t.stufe <= 3 ? int32_t(rnd_LocalGet(16)) : 0);
  t.ereignis = e;
  HE_request r = he_NewRequest(kTyp[e], gm_StadtCharacter ? gm_StadtCharacter->id : -1, e == 2 ? 1 : 2);
  // A plague gets 0, 3 or 6 here, the other kinds -1.
  const int32_t first = e == 1 ? int32_t(rnd_LocalGet(3)) * 3 : -1;
  std::memcpy(r.data, &first, 4);
  if (e != 1) {
    const int32_t v = 1000;
    std::memcpy(r.data + 68, &v, 4);
  }
  if (e != 3) r.start_date.minute = 0;
  // Starts at 23 o'clock, and plagues before 7, are put off by seven hours. A plague at 5:40 is
  // set to 5:00, and with draws of 2 hours and a half hour it begins at 14:30.
  const bool late = r.start_date.hour == 23 || (e == 1 && r.start_date.hour < 7);
  const int32_t hours = int32_t(rnd_LocalGet(4)) + (late ? 7 : 0);
  gm_AddTime(&r.start_date, hours, int32_t(rnd_LocalGet(2)) * 30, 0);
  // The entry is requested before the trigger that names it, because a run that sees an event but
  // finds no entry takes the disaster as over.
  cm_RequestAllocHE(&r);
  char line[128];
  std::snprintf(line, sizeof line, "round %d: disaster %d starts (pressure %.2f)", int(gm_CurrentDate.round), int(e),
                double(t.stand));
  err_Log("stadt", __LINE__, line, ERR_CH_SIM);
  t.stufe = t.ereignis;
  send_trigger(t, kSet);
}

int32_t stadt_KatastrophenArt(int32_t stufe, int32_t draw) {
  // Table values are one below the kind. The same disaster follows itself in 2 of 16 draws, each
  // of the others in 7: after a plague, draw 9 holds 2 and means a storm.
  static constexpr uint8_t kTabelle[3][16] = {{0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2},
                                               {0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2},
                                               {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2}};
  if (stufe < 1 || stufe > 3 || draw < 0 || draw > 15) return 3;
  return kTabelle[stufe - 1][draw] + 1;
}

void stadt_KatastrophenStep(int32_t difficulty) {
  // Difficulty 2 sets the threshold to 5. A trigger switched off has status 0, so it is not set up
  // again and the run returns at once.
  if (trigger().status == -1)
    stadt_SendKatastrophenInit(1, 1.0f, 0.5f, 2.5f * float(difficulty));
  else
    stadt_RunKatastrophenTrigger();
}

int32_t stadt_ExKatastrophenTrigger(const uint8_t* record) {
  if (!record) return 0;
  uint32_t code;
  std::memcpy(&code, record + STADT_TRIGGER_CODE, 4);
  // Switching on or off touches only the status and keeps pressure and history, while the other
  // two codes replace the whole trigger. An unknown code changes nothing and returns 0.
  if (code == kDsbl) {
    trigger().status = 0;
  } else if (code == kEnbl) {
    trigger().status = 1;
  } else if (code == kInit || code == kSet) {
    std::memcpy(&trigger(), record, sizeof(stadt_Trigger));
  } else {
    return 0;
  }
  return 1;
}
