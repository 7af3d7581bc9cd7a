// Shell services the game model calls: the town scene's quadtree, owner colours, the
// current town. The frame driver and screens that own them replace these bodies.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;

extern uint8_t sv_CurrentStadt; // the current town index, 0 to 3

void sv_UpdateGebaeudeQuadtree(gm_GebaeudeInst* geb);
void sv_ApplyOwnerColours(gm_GebaeudeInst* geb);
