// Computer-controlled characters: start-up, the favour settings they maintain and the local
// random stream of their decisions.
#pragma once
#include <cstdint>

// The scaling factor and the drift level that favour changes take when they are requested.
extern float ai_GunstFaktor;
extern float ai_GunstDrift;
// Both settings back to their start values (factor 1, drift 0).
void ai_ResetGunst();

// A game starts: what the masters and townspeople carried from an earlier game goes (the slice
// block to round 0, 06:00, the feud opponent, the tick's transport requests and work area, the
// plan stack, the target list and its cursor, the favour settings).
void ai_ResetGame();
// Start-up: ai_ResetGame, the law rows' decision functions installed, the method table loaded
// and the weapon lines filled. 1, or 0 when the method table could not be loaded (the weapon lines stay empty).
int ai_Init();
// The two weapon lines of the masters, each ended by 0.
extern int16_t ai_WaffenLinie[2][6];

// Draws of the decisions taken on one machine only: this machine's local stream (platform/rnd),
// so the shared generator stays where every machine has it. rnd_Get's range rules (0 without
// a draw for 0); ai_SeedRnd sets the local stream's start.
int32_t ai_Rnd(uint32_t n);
float ai_RndFloat(); // 0..1
void ai_SeedRnd(uint32_t seed);
