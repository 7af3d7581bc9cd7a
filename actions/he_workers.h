// A person's current action changed from code that runs on one machine only: the game screen,
// an action that lives on one machine, the deciding copy of a shared action. A shared action
// lists its workers alike on every machine, so a change that takes a person out of one or puts
// him into one goes by command 71, whose executor makes it on every machine; any other change
// is made here at once. Code that runs on every machine alike calls sv_ChangePlayerHE itself.
#pragma once
#include <cstdint>

struct HE;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

// As sv_ChangePlayerHE (building, walk target, person slot, new action; null none). By
// command the walk target goes along and the building is the target's, else the workplace.
void he_RequestChangePlayerHE(gm_GebaeudeInst* geb, gm_ObjektInst* target, uint16_t slot, HE* action);
