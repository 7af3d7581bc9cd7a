// Cutscenes: the cutscene id counter and the cutscene that is running now.
#pragma once
#include <cstdint>

extern int32_t cut_NextId; // the id the next cutscene takes (saved with the game)

// The id of the running cutscene, -1 when none runs.
int32_t cut_GetRunningId();

#include "gamestate/gm_date.h"

constexpr int CUT_MAX = 96;          // cutscene instances
constexpr int CUT_TEILNEHMER = 16;   // participants of one
constexpr int CUT_TAIL = 152;        // the record's bytes behind its random seed

// A cutscene instance with the fields the save game keeps (id -1: a free slot).
struct cut_Cutscene {
  int32_t id;
  uint8_t type;
  int32_t subject;     // the id the cutscene is about
  uint8_t flags;       // 0x80 a network cutscene
  uint8_t teilnehmer_count;
  int32_t teilnehmer[CUT_TEILNEHMER]; // person ids
  uint8_t after_teilnehmer;
  uint8_t tail[CUT_TAIL];
  gm_Date start;
  int32_t master;      // person id, -1 none
};

extern cut_Cutscene cut_Cutscenes[CUT_MAX];
// Every instance free.
void cut_ResetCutscenes();

// The save game's calls: the live cutscene of an id, the reference that names one (slot
// index + 1, 0 none) and back, its id.
cut_Cutscene* cut_FindCutscene(int32_t id);
uint32_t cut_GetRef(const cut_Cutscene* cutscene);
cut_Cutscene* cut_FromRef(uint32_t ref);
int32_t cut_GetId(const cut_Cutscene* cutscene);

// What a cutscene message asks of its cutscene (least bodies until cutscenes come): its
// start date (null none), whether it has begun and must be attended in person, setting its
// confirmation, and taking a person off its participants in a single-player game.
struct gm_Character;
const gm_Date* cut_GetStartDate(const cut_Cutscene* cutscene);
int cut_HasBegun(const cut_Cutscene* cutscene);
int cut_InPerson(const cut_Cutscene* cutscene);
void cut_SetConfirmed(cut_Cutscene* cutscene);
void cut_RemoveTeilnehmer(cut_Cutscene* cutscene, gm_Character* person);
