// 3D tools: ready-made operations over the engine core for the game code, the cutscenes and
// the script commands. Camera and object flights as key-frame animations with the one camera
// flight state the game screen, dialogs and cutscenes poll; scene objects found and animated
// by name; universe slot lookups; heights, boxes and placing a building on the floor; vertex
// colour overrides; the frame's d3t_Update. Main thread only.
#pragma once
#include <cstdint>
#include <span>

#include "engine3d/d3_types.h"
#include "units/d3_tools/d3t_objects.h"
#include "units/d3_tools/d3t_sunrays.h"

struct d3_ObjAnim;

constexpr int32_t D3T_MAX_ALONG_NAMES = 16; // names of one camera flight along objects
constexpr int32_t D3T_MAX_FLIGHT_KEYS = 64; // keys of a multi-point flight, the start key included
constexpr int32_t D3T_SHORTEST = 0x08;      // flight flag: every axis turns the short way

// The flight state, read directly by other subsystems. The running flag is set while a
// camera flight runs and refuses new ones; the target is the end pose of the last two-key
// camera flight.
extern int32_t d3t_CameraFlightRunning;
extern d3_ObjAnim* d3t_CameraFlight;
extern d3_Vec3 d3t_CameraFlightTargetPos;
extern d3_Vec3 d3t_CameraFlightTargetAngles;

// Every global of the unit back to its start state (tests, engine start).
void d3t_Reset();
// Installs the unit's d3_Hook entries; the programs call it at start.
void d3t_InstallHooks();
// Once a frame before the scene is drawn: a finished camera flight is freed, the sun rays run.
void d3t_Update();
// The current camera's flight freed at once and the flight state cleared.
void d3t_StopCameraFlight();

// ---- flights (time in key units, three ticks each) ----

// 1 started; 0 when the object is the current camera and a camera flight runs, or when the
// object cannot be animated.
int32_t d3t_FlyObject(d3_Object* obj, float x, float y, float z, float ax, float ay, float az, int32_t time,
                      int32_t flags);
int32_t d3t_FlyObjectTo(d3_Object* obj, const d3_Vec3* pos, const d3_Vec3* angles, int32_t time, int32_t flags);
// The current camera to the object's stored view (its pose fields), the short way.
int32_t d3t_FlyCameraToView(d3_Object* obj, int32_t time);
// The current camera through the stored views of the named objects (empty names skipped),
// the time shared between them; 0 while a flight runs, when a name is not found, when no
// object is named, or for more than 16 names.
int32_t d3t_FlyCameraAlong(int32_t time, std::span<const char* const> names);
// The object through the world positions of the list's objects, facing angles 0 from the
// first on; the animation, or none (no listed object, more than 63 entries, an object that
// cannot be animated).
d3_ObjAnim* d3t_FlyObjectAlong(d3_Object* obj, int32_t time, std::span<d3_Object* const> list);
