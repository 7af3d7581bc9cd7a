// Executors of goods, money and production: money transfers (15, 16), sales and hand-overs
// between holders (17), production in a store (18), moving, creating and deleting single
// objects (19, 20, 21, 43, 45, 74) and trade routes (94), with the validators of 15 and 17.
// Every executor checks all its preconditions first and only then changes the model, so a
// failed command creates or destroys nothing on any machine. The names are declared in
// cm_executors.h; this header adds the helpers the field executors share.
#pragma once
#include <cstdint>

#include "gamestate/commands/cm_executors.h"

struct gm_ObjektInst;
struct gm_Stadt;

// The status line of a sale out of the local player's store, and its sample.
constexpr int32_t CM_STATUS_LINE_SIZE = 128;
constexpr char CM_SALE_SAMPLE[] = "RollenKurz_s_01";

// Town indices carried in commands: 0 to 3 for towns, 0 to 4 for market blocks.
// The town record when the index names a town in use, else null.
const gm_Stadt* cm_CheckStadt(int32_t town);
// The currency prototype of a town in use (1 to 730), else 0.
int cm_GetStadtWaehrung(int32_t town);
// 1 for a goods prototype 1 to 730 of the open table.
int cm_CheckObjProt(int32_t prototype);
// 1 when at least n object slots are free.
int cm_HasFreeObjekte(int n);

// Every executor that removes an object goes through here. A removed cart's scheduled
// action is told by a type-29 request from inside the removal; the executor runs on every
// machine, so only the machine that requested the removal (it holds the slot) may queue it.
// Elsewhere the cart's action reference is dropped first; the cart is freed right after, so
// the models stay alike.
void cm_ReleaseCartAction(gm_ObjektInst* obj, const cm_RequestSlot* slot);
int cm_RemoveObjekt(gm_ObjektInst* obj, const cm_RequestSlot* slot);
