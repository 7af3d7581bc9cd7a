// The market supervisor (type 59): the town's economy between the players' trades. Once a
// game hour from 06:00 to 20:00 it lets the town consume from the market stalls, supplies
// them, moves each good's demand and price, and does the same for the outposts of the towns
// the current town trades with. It lives on the one machine that requested it and draws
// from the local stream; everything it changes leaves as commands, so every machine adds the
// same differences. Registered by the action module.
#pragma once
#include <cstdint>

struct HE;

void he_AllocMarktSupervisor(HE* action);
void he_RunMarktSupervisor(HE* action);

// The town person is kept at least this rich in the current town's currency.
constexpr int32_t HE_MARKT_STADTGELD = 5120000;
// Record offset of a good's consumption carry (a float the change command carries).
constexpr int HE_MARKT_CARRY = 44;
