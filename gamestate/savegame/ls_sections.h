// The save game's sections of the game model: objects; buildings with their plant maps and
// the building-site boxes; dynasties; person slots; markets and towns; the two favour
// matrices; the town state. Each has one writer and one reader over the open file (1, or 0
// when a write falls short or the file is short or refused). The readers check every count,
// slot, prototype and person slot they take from the file before they use it. Called by the
// save-game file in its order of sections; tests call them through it.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"
#include "platform/vfs.h"

constexpr int32_t LS_PERSON_FIGHTERS = 8;

// What the readers keep for the fix-ups: the references the file holds as ids and serials.
struct ls_LoadRefs {
  int32_t objekte;  // object records read, into slots 0 to n - 1
  int32_t gebaeude; // building records read
  int32_t stadt_id; // the town's person (globals)
  uint16_t current_player; // slot of the current player's character, 0xffff none
  int32_t richter[2];      // the two judges' ids
  int32_t kaempfer[LS_PERSON_FIGHTERS];
  int32_t arbeitsplatz[GM_MAX_CHARACTERS]; // building ids, -1 none
  int32_t wohnsitz[GM_MAX_CHARACTERS];
  int32_t handlung[GM_MAX_CHARACTERS]; // serial of the current action, -1 none
};
extern ls_LoadRefs ls_Refs;
// Every reference none, no record read.
void ls_ResetRefs();

int ls_SaveObjekte(tp_vfs_file* file);
int ls_LoadObjekte(tp_vfs_file* file);
int ls_SaveGebaeude(tp_vfs_file* file);
int ls_LoadGebaeude(tp_vfs_file* file);
int ls_SaveDynastien(tp_vfs_file* file);
int ls_LoadDynastien(tp_vfs_file* file);
int ls_SaveCharacterSlots(tp_vfs_file* file);
int ls_LoadCharacterSlots(tp_vfs_file* file);
int ls_SaveStaedte(tp_vfs_file* file);
int ls_LoadStaedte(tp_vfs_file* file);
int ls_SaveGunst(tp_vfs_file* file);
int ls_LoadGunst(tp_vfs_file* file);
int ls_SaveStadtStatus(tp_vfs_file* file);
int ls_LoadStadtStatus(tp_vfs_file* file);

// The label whose text names the first town in the town choice: "_STADTAUSWAHL_<NAME>_INFO+0"
// with the name upper-cased in ASCII only; the length, or -1 when it does not fit.
int ls_StadtLabel(const char* name, char* out, int size);
