// How the town's buildings show who holds them and whether they work: pennants in the holder
// dynasty's colours at a building's flag points, the dynasty's carts in the same colours, and
// chimney smoke while someone produces inside within the season's working hours. The
// commands that change holders and actions, the save-game loader and the town view reach
// these through gm_Hook; they run alike on every machine and change no shared state.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;
struct gm_Character;

constexpr char SV_FAHNE_DUMMY[] = "dummy_FAHNE";
constexpr char SV_RAUCH_DUMMY[] = "dummy_RAUCH_0";
constexpr char SV_WIMPEL_STOCK[] = "sp_WIMPEL";
constexpr char SV_WIMPEL_GEOMETRY[] = "wimpel";
constexpr char SV_WIMPEL_ANIM[] = "sonstiges\\sp_WIMPEL.baf";
constexpr char SV_RAUCH_SCRIPT[] = "effekte\\Schornstein_dunkel.esc";
constexpr int32_t SV_MAX_WIMPEL = 32;

// The texture sets of a dynasty colour: the pennants' and the carts' (-1: carts keep theirs).
int32_t sv_WimpelColour(const gm_Character* person);
int32_t sv_KarrenColour(const gm_Character* person);
// The pennants below the building's object (at most max); their count.
int32_t sv_FindWimpel(gm_GebaeudeInst* geb, struct d3_Object** out, int32_t max);
// A worker of the building produces now (type 4, not paused); smoke may start at this hour.
bool sv_BuildingProduces(const gm_GebaeudeInst* geb);
bool sv_WorkingHour(int32_t season, int32_t hour);

void sv_ApplyOwnerColours(gm_GebaeudeInst* geb);
void sv_ApplyOwnerColoursAll(int32_t owner_id);
void sv_UpdateGebaeudeQuadtree(gm_GebaeudeInst* geb);
void sv_RefreshDynastyBuildings();
void sv_UpdateChimneySmoke(gm_GebaeudeInst* geb);

// Sets the five gm_Hook entries.
void sv_InstallAppearanceHooks();
