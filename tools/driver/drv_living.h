// The driver's measure of a living town: a line per round with the computer dynasties'
// members and how many dynasties they are, the births, the married women and those still engaged (which bars pregnancies),
// the buildings, the town's held offices, the sentences carried out and the cutscenes requested and readied by type since
// the start, alike on every machine and in a replay, after a line for each building built or pulled down in the round;
// and a line of what this machine holds and
// played itself: its live cutscene copies, those it played and those ended before playing.
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

// Forgets what was counted.
void drv_LivingStart();
// Before and after each executed command: the births and the cutscene commands counted.
void drv_LivingBefore(const cm_Command* cmd);
void drv_LivingAfter(const cm_Command* cmd);
// The round's lines: the shared one, and this machine's own.
void drv_LivingPrint(FILE* out, int32_t round);
void drv_LivingHerePrint(FILE* out, int32_t round);
