// Cutscenes: the cutscene id counter and the cutscene that is running now.
#pragma once
#include <cstdint>

extern int32_t cut_NextId; // the id the next cutscene takes (saved with the game)

// The id of the running cutscene, -1 when none runs.
int32_t cut_GetRunningId();

// The save game's calls (stand-in bodies in cut_save.cpp until cutscenes come): the live
// cutscene of an id, the reference that names one (slot index + 1, 0 none) and back, its id.
struct cut_Cutscene;
cut_Cutscene* cut_FindCutscene(int32_t id);
uint32_t cut_GetRef(const cut_Cutscene* cutscene);
cut_Cutscene* cut_FromRef(uint32_t ref);
int32_t cut_GetId(const cut_Cutscene* cutscene);

// What a cutscene message asks of its cutscene (least bodies until cutscenes come): its
// start date (null none), whether it has begun and must be attended in person, setting its
// confirmation, and taking a person off its participants in a single-player game.
struct gm_Date;
struct gm_Character;
const gm_Date* cut_GetStartDate(const cut_Cutscene* cutscene);
int cut_HasBegun(const cut_Cutscene* cutscene);
int cut_InPerson(const cut_Cutscene* cutscene);
void cut_SetConfirmed(cut_Cutscene* cutscene);
void cut_RemoveTeilnehmer(cut_Cutscene* cutscene, gm_Character* person);
