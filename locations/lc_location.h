// Where the local player stands: the visited private or public building, the room whose
// screen runs, the room before it, the three location ids, the room's base view (every
// dialog and room switch returns the camera to it), the script the room's scene started and
// the music mood. The entry functions of lc_screen write it; every screen reads it.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"
#include "locations/lc.h"

struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr int LC_MOOD_LEN = 32;

extern gm_GebaeudeInst* lc_CurGebaeude;    // the private building visited, null none
extern gm_GebaeudeInst* lc_CurOeffentlich; // the public building visited, null none
inline gm_ObjektInst*& lc_CurRaum = lc_CurrentRaum; // the other name of the current room
extern gm_ObjektInst* lc_PrevRaum;         // the room whose screen ran last; null on entry
// Building id, room id and visited-object id; (0, -1, -1) outdoors.
extern int32_t lc_LocationIds[3];
extern d3_Vec3 lc_BaseViewPos, lc_BaseViewAngles;
extern int32_t lc_LocationScript; // -1 none
extern char lc_MusicMood[LC_MOOD_LEN];
extern int32_t lc_TownScreenActive; // 1 while the game screen runs

// Everything outdoors: no building, no room, ids (0, -1, -1), no script, the mood empty.
void lc_ResetLocation();
void lc_SetLocationIds(int32_t building, int32_t room, int32_t object);
// The base view from the main camera, and the main camera back to it (nothing without one).
void lc_RememberBaseView();
void lc_RestoreBaseView();
// The building whose visit runs (the private one first), null outdoors; a visit runs.
gm_GebaeudeInst* lc_OpenBuilding();
bool lc_RoomShown();
