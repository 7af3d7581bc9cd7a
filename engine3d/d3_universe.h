// The 64 universes (scene slots) and the working variables of the current one, with the
// switch, the clears, the default camera and the move of a root between universes; the two
// root-list sentinels; the engine-wide state flags. Every object operation acts on the current
// universe; callers that look into another switch quickly and come back in the same call chain.
// The table, the sentinels and the working variables are static records, valid before the
// engine opens: d3_StartCore brings all of it back to its start state.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

constexpr int32_t D3_MAX_UNIVERSES = 64;

extern d3_Universe d3_Universes[D3_MAX_UNIVERSES];
extern int32_t d3_CurrentUniverse;          // index
extern d3_Universe* d3_CurrentUniversePtr;  // its record
// The root list of the current universe runs from d3_RootHead.next to d3_RootEnd.prev; every
// universe's first root points back at the head and its last root on to the end.
extern d3_Object d3_RootHead, d3_RootEnd;

// Working variables of the current universe.
extern d3_ParticleSystem* d3_FirstParticle;
extern d3_ParticleSystem* d3_LastParticle;
extern d3_Object* d3_MainCamera;
extern d3_Object* d3_CurrentCamera; // the camera drawn from
extern d3_fl_Floor* d3_CurrentFloor;
extern d3_Sky* d3_CurrentSky;
extern d3_Vec3 d3_Ambient;
extern d3_Vec3 d3_PointLight;
extern float d3_AmbientBrightness; // 0.3 R + 0.59 G + 0.11 B of the ambient colour
extern uint32_t d3_FogColour;      // the universe's fog, kept in every mode
extern float d3_FogStart, d3_FogEnd;
extern bool d3_FogOn;
extern d3_FogSet d3_FogSets[D3_FOG_SETS];
extern d3_LightSet d3_LightSets[D3_LIGHT_SETS];
extern uint8_t d3_DeflateState;
extern d3sm_SuperMap* d3_HeightGrid; // heights only, for the shadows of universes without floor

// Engine state.
extern bool d3_EngineOpen;
extern bool d3_Hardware;      // hardware rendering
extern bool d3_DevicePresent; // a Direct3D device exists
extern bool d3_FogRender;     // the fog render setting, on by default
extern int32_t d3_InFrame;    // frames never nest
extern uint32_t d3_FrameNumber;
extern bool d3_ForceRelight;
extern uint8_t d3_UniverseSwitched; // cleared and set again by every full switch
extern int32_t d3s_HeightGridSide;  // side of the height grid of universes without floor
extern d3_Object* d3_ShadowCollector; // "shadow_fake", made when the engine opens
extern uint32_t d3_SerialCounter;     // the last serial given to an object

// engine3d's body of d3_Hook.d3_SetUniverse: false for n outside 0..63.
bool d3_SetUniverseEngine(int32_t n, bool quick);
void d3_ClearUniverse();
bool d3_ClearUniverseN(int32_t n);
// True when it initialised the record, false when the record was in use.
bool d3_CreateDefaultCamera(d3_Universe* universe);
bool d3_MoveObjectToUniverse(d3_Object* obj, d3_Universe* from, d3_Universe* to);

// Deletes every figure (while its object lives), disposes what every universe holds and brings every global of the engine core to its start
// state: sentinels linked to each other, universe 0 current, all records cleared, the
// clipper's scratch points, the view window from the settings' defaults.
void d3_StartCore();

// The working variables of the current universe saved into a record (list ends, particle
// systems, floor, sky, deflate state, colours, light and fog sets, camera with its pose), and
// loaded from one (the camera's pose is the caller's to apply).
void d3_SaveUniverseState(d3_Universe* universe);
void d3_LoadUniverseState(const d3_Universe* universe);

// The current record gets the live list ends, or the live ends the record's.
void d3_SyncUniverseOut();
void d3_SyncUniverseIn();
// No roots (also true for a never-used record).
bool d3_UniverseEmpty(const d3_Universe* u);
// The record's index, or -1 when it is not one of the table.
int32_t d3_UniverseIndex(const d3_Universe* u);
