// The regulars' table's decision on the requesting machine: "join", "leav" or "cler" of a
// person at the table of a building. Least body until the tavern actions come.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct gm_Character;

void he_StammtischAction(uint32_t code, gm_GebaeudeInst* building, gm_ObjektInst* table, gm_Character* person);
