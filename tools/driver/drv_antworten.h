// The driver's view of the computer's answers (--ai-answers): in round 4, each computer
// person's wanted value of every law ("-" for no change), and one tavern dice game of this
// machine's head against a generated opponent: every move with the dice, the phase, the pot
// and the payments the head requested. A town without a human head gets one by the player's
// creation command first; pump runs the requests.
#pragma once
#include <cstdint>
#include <cstdio>

void drv_AntwortenPrint(FILE* out, int32_t round, void (*pump)());
