// 3D sound emitters: a fixed table binding sample voices to scene objects. Each frame an
// emitter's volume follows the distance to the camera (the mean of a linear and a quadratic
// fall-off over its range) and its pan the angle to the camera's view; a voice out of range,
// in another universe or silent for 500 frames is given back unless held, and asked for again
// by its entry name when audible. One-shots are placed once at an object. Sound is local to
// this machine: nothing here touches the game model or draws from a generator. Main thread.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"
#include "platform/sb.h"

// World units to the scale of the ranges (range and distance alike, so only the ratio counts).
constexpr float D3SND_SCALE = 0.0254000508001016f;
constexpr int32_t D3SND_SILENT_FRAMES = 500; // a voice not playing this long is given back
constexpr int32_t D3SND_AUDIBLE = 5;         // volumes up to this are silence

struct d3snd_Emitter {
  char name[SB_NAME_SIZE + 1]; // entry name of the voice; the last byte always 0
  tp_sb_voice* voice;          // null while out of range or silent for long
  d3_Object* object;           // null: the emitter is free
  int32_t silent;              // frames the voice has not played
  int32_t volume;              // base volume 0..127
  int32_t loops;               // 0 endless
  float range;                 // scaled
  int32_t repeat;              // repeat interval in ms, 0 none
  int32_t hold;                // keep the voice paused instead of giving it back
};

// The table: count emitters (0 keeps the count, 10 before any call); -1 when it exists already,
// for a negative count or when the allocation fails.
int32_t d3snd_Init(int32_t count);
// Frees the table; objects still bound lose their back link (the voices are not touched: the
// sample library may be gone).
void d3snd_Exit();
int32_t d3snd_EmitterCount(); // 0 without a table
d3snd_Emitter* d3snd_GetEmitter(int32_t index);
d3snd_Emitter* d3snd_GetFreeEmitter();

d3snd_Emitter* d3snd_Attach(tp_sb_voice* voice, d3_Object* obj, int32_t volume, float range);
void d3snd_Play(d3snd_Emitter* e, int32_t fade_in, int32_t loops, int32_t repeat);
void d3snd_Stop(d3snd_Emitter* e, int32_t fade);
void d3snd_SetHold(d3snd_Emitter* e, int32_t hold);
void d3snd_SetVolume(d3snd_Emitter* e, int32_t volume);
void d3snd_Detach(d3snd_Emitter* e);
void d3snd_Release(d3snd_Emitter* e);
void d3snd_DetachAll();
void d3snd_Update();
// A one-shot placed once at the object; 1 when started.
int32_t d3snd_PlayAt(tp_sb_voice* voice, d3_Object* obj, int32_t volume, float range);

// The two per-emitter steps of the update.
void d3snd_CalcPan(d3snd_Emitter* e);
void d3snd_CalcVolume(d3snd_Emitter* e);
// The camera's viewing direction in world space; (0, 0, 1) without a camera.
d3_Vec3 d3snd_ViewDirection();

// The emitter entries of d3_Hook (r3_InstallHooks calls it).
void d3snd_InstallHooks();
