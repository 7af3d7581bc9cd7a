// Current action and workers: the one switch that moves a person from his scheduled action
// to another (or to none), the worker lists and counts of the actions, and the two door tests
// of persons and carts. The world reaches them through gm_Hook (sv_InstallWorkerHooks).
#pragma once
#include <cstdint>

struct HE;
struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

// Working hours by season: start inclusive, end exclusive.
extern const float sv_WorkStart[4];
extern const float sv_WorkEnd[4];

// Moves the person of the slot to the new action (null: none). Building null: his workplace;
// target null: no walk. Nothing when the slot is 768 or more or he already has that action.
void sv_ChangePlayerHE(gm_GebaeudeInst* geb, gm_ObjektInst* target, uint16_t slot, HE* action);
// Recounts the two worker counts (param 0 and 1) from the worker list.
void sv_CountHEWorkers(HE* action);
// Puts the person's id into the first free place (nothing when there or full); clears it.
void sv_AddHEWorker(uint16_t slot, HE* action);
void sv_RemoveHEWorker(uint16_t slot, HE* action);
// The person's figure, or the cart's, stands at the building's door or is inside it.
bool sv_CharacterAtDoor(const gm_Character* person, gm_GebaeudeInst* geb);
bool sv_TransporterAtDoor(gm_ObjektInst* cart, gm_GebaeudeInst* geb);

// Sets the gm_Hook entries of this module.
void sv_InstallWorkerHooks();
