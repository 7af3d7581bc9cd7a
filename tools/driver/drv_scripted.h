// What the driver's scripted tests (guards, thieves, gatherings) ask of the game alike: this
// machine's head, a computer master's workshop, and the state and result of a request.
#pragma once
#include <cstdint>
#include <cstdio>

#include "actions/he.h"

struct gm_Character;
struct gm_GebaeudeInst;

// This machine's head (kind 6): the current player, else the first one; null in a game
// without one.
gm_Character* drv_OwnHead();
// The first workshop a computer master runs, its class one of the trades'; null when none.
gm_GebaeudeInst* drv_ComputerWorkshop();
// A request still on its way.
bool drv_Pending(int32_t slot);
// The id of the building or person a done request made; -1 while not done or when none.
int32_t drv_ResultId(int32_t slot, bool building);

// The message the executed request command carries to the head when its icon is one of the
// two: "round R <label> text to P (icon I): <text>".
void drv_PrintHeadText(FILE* out, int round, const char* label, int32_t head, int32_t icon_a, int32_t icon_b);

// The restricted actions change their phases on this machine alone, with no command: each
// change of an action of the test's types seen since the last call is printed as "round R
// <label> local type T serial S phase P".
struct drv_LocalPhases {
  int32_t serial[HE_MAX], phase[HE_MAX]; // by action slot, what was printed last
};
void drv_ResetLocalPhases(drv_LocalPhases* seen);
void drv_PrintLocalPhases(FILE* out, int round, const char* label, bool (*ours)(uint8_t type), drv_LocalPhases* seen);
