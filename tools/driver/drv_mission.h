// The driver's mission (--mission TYPE): this machine's head gets a mission of that type in
// the single mode of its level and the supervisor the day start requests for him; a money
// goal gets what meets it. After each round the first success reported prints
// "mission T met round R pending ID" (the person system message 8 made pending). A town
// without a human head gets one by the player's creation command first; pump runs requests.
#pragma once
#include <cstdint>
#include <cstdio>

// Forgets the mission of an earlier run.
void drv_MissionForget();
// Whether the type has a row of the mission table.
bool drv_MissionValid(int32_t type);
// Gives the mission; false (with why filled) when the head or the mission could not be made.
bool drv_MissionStart(int32_t type, FILE* out, void (*pump)(), char* why, size_t why_size);
void drv_MissionPrint(FILE* out, int32_t round);
