// Character figures: stand-in bodies until the engine comes; no figure is ever made.
#include "engine3d/ch.h"

// Answers the figure interface with fixed results and keeps no state, so calls may come in any
// order. Lookups give null, commands ignore their arguments, and queries describe an idle figure
// outdoors with no script. No body follows a figure pointer, so null is accepted as the figure.
ch_Character* ch_CreateWithMesh(const char*, const d3_Vec3*) { return nullptr; }
void ch_Delete(ch_Character*) {}
d3_Object* ch_GetObject(ch_Character*) { return nullptr; }
d3_Object* ch_GetTransport(ch_Character*) { return nullptr; }
int32_t ch_GetUniverse(const ch_Character*) { return 0; }
void ch_AddPlayAnim(ch_Character*, const char*, int32_t) {}
void ch_AttachTransport(ch_Character*, d3_Object*, int32_t) {}
void ch_SetVisible(ch_Character*, int32_t) {}
void ch_SetLocation(ch_Character*, int32_t, int32_t) {}
ch_Character* ch_GetFigureAt(int32_t) { return nullptr; }
bool ch_IsCart(const ch_Character*) { return false; }
// Writes the origin, so a caller that passes a vector does not read it unset.
void ch_GetPosition(const ch_Character*, d3_Vec3* out) {
  if (out) *out = {0.0f, 0.0f, 0.0f};
}
void ch_SetPosition(ch_Character*, const d3_Vec3*, int32_t) {}
void ch_SnapToGround(ch_Character*, int32_t) {}
d3_Object* ch_GetRndWaitDummy() { return nullptr; }
int32_t ch_GetBuildingId(const ch_Character*) { return -1; }
void ch_PreloadAnims(ch_Character*, int32_t, const char* const*) {}
void ch_ClearAnimPointers(d3_Universe*) {}

const char* ch_GetName(const ch_Character*) { return ""; }
// Both counters are zeroed where given, matching the null result: a loop from next to length then
// reads no points.
const uint8_t* ch_GetPath(const ch_Character*, int32_t* next, int32_t* length) {
  if (next) *next = 0;
  if (length) *length = 0;
  return nullptr;
}

void ch_AddAction(ch_Character*, int32_t, int32_t, int32_t, int32_t, const char*) {}
bool ch_QueueEmpty(const ch_Character*) { return true; }
int32_t ch_GetGebaeudeId(const ch_Character*) { return -1; }
const char* ch_GetScriptName(const ch_Character*) { return nullptr; }
void ch_StopScript(ch_Character*) {}
