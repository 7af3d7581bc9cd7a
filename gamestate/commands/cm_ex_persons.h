// Executors of the person, dynasty and building commands (types 10 to 14, 33, 56 to 59,
// 61, 66, 67, 72, 73, 76; their names are declared with the others in cm_executors.h).
// They create and remove persons and buildings, hand a head's place to his heir, tie
// persons to homes, workplaces and professions, change owners, raise buildings a level and
// keep the 3D town in step. Results of person kinds are the slot index + 1 (0 none),
// buildings the building handle, like every other handle of the model.
#pragma once
#include <cstdint>

struct cm_Command;
struct cm_RequestSlot;

constexpr int CM_GROUP_NAME_SIZE = 64;
constexpr int CM_GROUP_PATH_SIZE = 160;

// The 3D group of a building prototype: "gb_" and the prototype's name upper-cased; the
// file is looked for as "gebaeude/*NAME.ogr", then with "_A", "_B", "_C" behind the name,
// below the file system's root. 1 and the path found, 0 when none exists.
int cm_FindGebGroup(int prototype, char* name, char* path);
// The base name of a prototype's group files, "gb_" and its name upper-cased
// (CM_GROUP_NAME_SIZE bytes): 1, or 0 and an empty name for no prototype.
int cm_GebGroupName(int prototype, char* name);

// Seed fields of the creating types (11, 12, 61, 73). A requester of a network game fills
// the field with cm_LocalSeed when it queues the command; in a single-player game the
// executor writes it into this machine's own command (the one that holds its request slot)
// before it runs. Every other run of a command (another machine's, a replayed log) takes the
// seed the command carries, so each record draws alike wherever it runs.
int32_t cm_LocalSeed();
uint32_t cm_TakeSeed(cm_Command* cmd, int offset, const cm_RequestSlot* slot);
// cm_LocalSeed draws twice from this machine's local stream (platform/rnd). The stream starts
// again at every game: cm_Init seeds it from the machine's millisecond clock; the layer's
// resets leave it where it is. A caller that wants a fixed start (the headless driver, tests)
// seeds it after cm_Init.
void cm_SeedLocalStream(uint32_t seed);
void cm_SeedLocalStreamFromClock();
// The clock that cm_SeedLocalStreamFromClock reads (tests); null: the machine's clock.
void cm_SetSeedClock(uint32_t (*clock)());
