// Executors of the person, dynasty and building commands (types 10 to 14, 33, 56 to 59,
// 61, 66, 67, 72, 73, 76; their names are declared with the others in cm_executors.h).
// They create and remove persons and buildings, hand a head's place to his heir, tie
// persons to homes, workplaces and professions, change owners, raise buildings a level and
// keep the 3D town in step. Results of person kinds are the slot index + 1 (0 none),
// buildings the building handle, like every other handle of the model.
#pragma once
#include <cstdint>

struct cm_Command;
struct gm_GebaeudeInst;

constexpr int CM_GROUP_NAME_SIZE = 64;
constexpr int CM_GROUP_PATH_SIZE = 160;

// The 8-bit resident count of a dwelling house (class 1): the building's 8-bit field that
// follows its first 32-bit figure.
uint8_t cm_GetBewohner(const gm_GebaeudeInst* geb);
void cm_SetBewohner(gm_GebaeudeInst* geb, uint8_t count);

// The 3D group of a building prototype: "gb_" and the prototype's name upper-cased; the
// file is looked for as "gebaeude/*NAME.ogr", then with "_A", "_B", "_C" behind the name,
// below the file system's root. 1 and the path found, 0 when none exists.
int cm_FindGebGroup(int prototype, char* name, char* path);

// Seed fields of the creating types (11, 12, 61, 73). In a single-player game the executor
// writes a local random value; in a network game it takes the field as carried. A
// requester of a network game fills it with cm_LocalSeed.
int32_t cm_LocalSeed();
uint32_t cm_TakeSeed(cm_Command* cmd, int offset);
// The local stream of cm_LocalSeed back to its start.
void cm_ResetPersons();
