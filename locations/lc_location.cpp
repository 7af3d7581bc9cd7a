/*
 * Defines the shared record of where the player stands and the small functions that clear it, set
 * its ids and move the main camera to and from the remembered base view. lc_ResetLocation puts all
 * of it back to the outdoor state.
 */
#include "locations/lc_location.h"
#include "locations/lc_townscene.h"

#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_universe.h"

gm_GebaeudeInst* lc_CurGebaeude = nullptr;
gm_GebaeudeInst* lc_CurOeffentlich = nullptr;
gm_ObjektInst* lc_PrevRaum = nullptr;
int32_t lc_LocationIds[3] = {0, -1, -1};
d3_Vec3 lc_BaseViewPos = {};
d3_Vec3 lc_BaseViewAngles = {};
int32_t lc_LocationScript = -1;
char lc_MusicMood[LC_MOOD_LEN] = {};
int32_t lc_TownScreenActive = 0;

void lc_ResetLocation() {
  lc_CurGebaeude = nullptr;
  lc_CurOeffentlich = nullptr;
  lc_CurrentRaum = nullptr;
  lc_PrevRaum = nullptr;
  lc_SetLocationIds(0, -1, -1);
  lc_BaseViewPos = {};
  lc_BaseViewAngles = {};
  lc_LocationScript = -1;
  // Ending the string at its first character is enough to empty it; the later bytes keep their old
  // content.
  lc_MusicMood[0] = 0;
  lc_TownScreenActive = 0;
}

void lc_SetLocationIds(int32_t building, int32_t room, int32_t object) {
  lc_LocationIds[0] = building;
  lc_LocationIds[1] = room;
  lc_LocationIds[2] = object;
}

void lc_RememberBaseView() {
  // Without a camera the view remembered earlier stays as it is.
  if (!d3_MainCamera) return;
  lc_BaseViewPos = d3_MainCamera->pos;
  lc_BaseViewAngles = d3_MainCamera->angles;
}

void lc_RestoreBaseView() {
  if (!d3_MainCamera) return;
  d3_SetObjectPos(d3_MainCamera, &lc_BaseViewPos);
  d3_SetObjectAngles(d3_MainCamera, &lc_BaseViewAngles);
}

gm_GebaeudeInst* lc_OpenBuilding() { return lc_CurGebaeude ? lc_CurGebaeude : lc_CurOeffentlich; }

bool lc_RoomShown() { return lc_OpenBuilding() != nullptr; }

bool lc_TownScenePresent() { return d3_TownFloor != nullptr; }
