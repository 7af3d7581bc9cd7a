// The trade office of a trading post with its map table, on which 3D points of the other
// towns open the town information of their trading posts; the wine cellar of a residence
// with its cabinet; and the collecting place, whose pond opens the catching panel.
#pragma once
#include <cstdint>

struct d3_Object;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr const char* LC_STOCK_STADTPUNKT = "sp_STADTPUNKT_K";
constexpr const char* LC_ANIM_STADTPUNKT = "sonstiges\\STADTPUNKT_ANM_K.baf";
constexpr const char* LC_STADTPUNKT_PREFIX = "stadt_";
constexpr uint32_t LC_MASK_DUMMY = 320, LC_MASK_STADTPUNKT = 96;
constexpr int LC_STADTPUNKTE = 3; // the town records 1 to 3
constexpr int32_t LC_WORD_KARTENTISCH = 0x677D7;
constexpr uint16_t LC_RECHT_HANDELSRAUM = 0x02;

struct d3_Vec3;
// Makes the point's object from the stock (d3_CreateObjectFromStock; tests put their own).
extern d3_Object* (*lc_StadtpunktStock)(d3_Object* parent, const d3_Vec3* pos, const d3_Vec3* angles,
                                        const char* stock_name);
// The town's point on the map table at the scene's dummy "dummy_" + the upper-cased name,
// named "stadt_" + name and animated; null when the scene has no such dummy.
d3_Object* lc_CreateStadtpunkt(const char* town_name);
// The points of the towns 1 to 3 into points[1..3] (null where the scene has no dummy): the
// number made.
int lc_CreateStadtpunkte(d3_Object* points[LC_STADTPUNKTE + 1]);
// The first trading post (prototype 71) whose town byte is the town, null none.
gm_GebaeudeInst* lc_FindKontor(int town);

int32_t lc_ScreenHandelsraum(gm_GebaeudeInst* geb, gm_ObjektInst* room);
void lc_Kartentisch();
int32_t lc_ScreenWeinkeller(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenSammelstelle(gm_GebaeudeInst* geb, gm_ObjektInst* room);
