// Shell services the game model calls: the town scene's quadtree, owner colours, the
// current town. The frame driver and screens that own them replace these bodies.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;

extern uint8_t sv_CurrentStadt; // the current town index, 0 to 3
extern uint8_t sv_GameMode;     // the game-mode byte of the game settings

void sv_UpdateGebaeudeQuadtree(gm_GebaeudeInst* geb);
void sv_ApplyOwnerColours(gm_GebaeudeInst* geb);

// The round loop of one game and its leave-game flag, which ends the game when set; the
// screens above a loop function close down to and including it. The command layer leaves
// the game through these when the connection is lost.
using sv_LoopFunction = void (*)();
extern uint8_t main_LeaveGame;
void main_RunGame();
void sv_CloseScreensTo(sv_LoopFunction loop);
