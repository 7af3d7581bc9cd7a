// Building capacities, storage, ownership and accounts: who runs an object, who is master.
#pragma once
#include <cstdint>

struct gm_ObjektInst;
struct gm_GebaeudeInst;
struct gm_Character;

// The person slot that operates an object, 0xffff when none.
uint16_t eval_GetObjektBetreiber(const gm_ObjektInst* obj);
// The master of a building (the person whose workplace it is), or null.
gm_Character* eval_GetGebMeister(const gm_GebaeudeInst* geb);
