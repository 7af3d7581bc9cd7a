// Locations and buildings as the building and system commands call them: interiors,
// placing objects on the ground and the building sites a new building replaces.
#pragma once
#include <cstdint>

#include "engine3d/d3.h"

struct gm_GebaeudeInst;

constexpr int LC_BAUPLATZ_NAME = 64;
constexpr int LC_BAUPLATZ_OBJEKTE = 64;

// A building-site search: the site name and the position looked at; the search fills in
// the scene objects of the site that the new building replaces.
struct lc_BauplatzSuche {
  char name[LC_BAUPLATZ_NAME];
  d3_Vec3 pos;
  int32_t count;
  d3_Object* objekte[LC_BAUPLATZ_OBJEKTE];
};

// Sets up the interior of a building's room for the local player.
void init_SetupInterior(gm_GebaeudeInst* geb, int room_prototype);
// Sets the position and rests the object on the ground; when that leaves it lower than the
// position, the position again.
void lc_PlaceOnGround(d3_Object* obj, const d3_Vec3* pos);
// The building-site name prefix of a building prototype (LC_BAUPLATZ_NAME bytes): 1, or 0 and
// an empty name when the prototype goes on no site.
int lc_GetBauplatzName(int prototype, char* out);
// The site a standing building occupies: its name from "bk_" on, the searched position (the
// building's), and the site object with every object below it, parent before children (at
// most LC_BAUPLATZ_OBJEKTE). 0 without a 3D object, site kind or site near the building.
int lc_GetGebaeudeBauplatz(lc_BauplatzSuche* search, gm_GebaeudeInst* geb);

// The building sites of the town scene whose names (or names after the first character)
// begin with the prefix ("bk_" for null), at most max (up to 256) into out; a site some
// building's 3D object stands near (or near the site's parent or a "bk_" child) is left a
// null entry. The number of entries. The facing of an object: the signed angle about y, in
// radians, from (0, 0, 1) to the world direction of its (0, 0, 1). The decorations of the
// free sites shown as the details option says.
int lc_FindFreeBauplaetze(const char* name, d3_Object** out, int max);
float lc_GetObjektYaw(const d3_Object* obj);
void lc_ShowFreeBauplaetze();
