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
// Sets the position and drops the object onto the ground.
void lc_PlaceOnGround(d3_Object* obj, const d3_Vec3* pos);
// The building-site name of a class (LC_BAUPLATZ_NAME bytes); 0 when none.
int lc_GetBauplatzName(int klasse, char* out);
// Finds the building site near the position; 0 when none.
int lc_GetGebaeudeBauplatz(lc_BauplatzSuche* search, gm_GebaeudeInst* geb);

// The free building sites of a site name: their scene objects (at most max) into out; the
// number found (0 until the site search comes). The yaw of an object in degrees (0 until then).
// The free sites shown in the town scene (nothing until then).
int lc_FindFreeBauplaetze(const char* name, d3_Object** out, int max);
float lc_GetObjektYaw(const d3_Object* obj);
void lc_ShowFreeBauplaetze();
