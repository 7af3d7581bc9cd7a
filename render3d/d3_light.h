// Lights and lighting: meshes lit per vertex in software on relight (ambient, point lights by
// distance and the angular fall-off table, directed lights per polygon or around the centre),
// the blend descriptors' glow and alpha, the lamps' per-vertex records and their flicker, the
// two relight budgets and the light calculation of a universe.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// Fills the fall-off table, stores the budgets (points per frame in view and out of view),
// clears the counters and the light generation.
void d3_InitLightFalloff(int32_t in_view, int32_t out_of_view);
void d3_ResetLightCounters();
// The body of d3_Hook.d3_RelightBudget.
int32_t d3_RelightBudget(uint32_t light_stamp, int32_t points, int32_t visible);
// Recomputes the mesh's vertex colours; false without a level or when never lit (flag C 0x02).
bool d3_RelightObject(d3_Object* obj);
// Lights the current frame of an animated mesh (packed normals of its morph frame, or null)
// without blend descriptors and lamp records.
void d3_RelightAnimated(d3_Object* obj, const uint8_t* packed_normals);
// Mode 0 the floor's light only; 1 relights spread through the budgets; 2 and above every mesh
// at once.
void d3_LightCalc(int32_t mode);
// The lamps' flicker of the frame.
void d3_UpdateLightObjects();
// The object's record dropped from the lamp (null object: every record of the lamp; null lamp:
// the object's records of every lamp).
void d3_RemoveObjectLight(d3_Object* lamp, d3_Object* obj);
void d3_ApplyPolyBlend(d3_Object* obj, d3_LOD* lod);
// The direction turned into the world and on into the camera's space (not for a screen-fixed
// object or without a camera).
void d3_LightDirToCamera(d3_Object* obj, d3_Object* camera, const d3_Vec3* dir, d3_Vec3* out);
// The object's rotation relative to the current camera (the world when screen-fixed).
void d3_GetObjectViewAngles(d3_Object* obj, d3_Vec3* out);

// The table entry for a cosine in [-1, 0); 0 outside.
float d3_LightFalloff(float cosine);
// The table's entry 0 to 1023 (clamped).
float d3_LightFalloffAt(int32_t index);
extern uint32_t d3_LightGeneration;
// The lamp's records: how many objects and how many vertices (for tests and diagnostics).
int32_t d3_LampRecordCount(const d3_Object* lamp, int32_t* vertices);

void d3_light_InstallHooks();
