// Laws, crimes and evidence.
#pragma once
#include <cstdint>

extern int32_t st_id; // the id the next crime takes (saved with the game)

struct tp_vfs_file;

// The save game's calls (stand-in bodies in town_save.cpp until laws and crimes come): the
// laws section written and read (1 or 0); the id of the crime a row reference names (slot
// index + 1) or -1, and the reference of the live crime with an id or 0.
int gs_fio_SaveGesetze(tp_vfs_file* file);
int gs_fio_LoadGesetze(tp_vfs_file* file);
int32_t gs_GetStraftatId(uint32_t ref);
uint32_t gs_FindStraftatRef(int32_t id);
// The penalty points of the person's open crimes (stand-in: 0 until crimes are built).
struct gm_Character;
int32_t gs_SumStrafpunkte(const gm_Character* person);

// The crime rows and the evidence pairs. A crime row travels whole in the crime command, so
// its layout is fixed; a row is free for a new crime while its status is 0 and in use while
// its id is not -1. A free evidence pair holds -1, -1; a pair exists at most once.
#include <cstddef>

#include "gamestate/gm_date.h"

constexpr int GS_STRAFTATEN = 512;
constexpr int GS_BEWEISE = 2048;
#pragma pack(push, 1)
struct gs_Straftat {
  int32_t st_id;    // -1 free
  gm_Date date;     // when the act happened
  int32_t opfer;    // victim's person id, -1 none
  int32_t taeter;   // offender's person id
  int16_t lifetime; // round begins left
  uint8_t law;      // law number 0 to 25
  int32_t value;    // the act's value as tested
  int32_t place;    // building or object id, -1 none
  int32_t status;   // 0 free, 1 open, else the serial of the trial action
  int32_t seed;     // drawn by the requester
};
struct gs_Beweis {
  int32_t owner; // holder's person id
  int32_t st_id; // the crime it proves
};
#pragma pack(pop)
static_assert(sizeof(gs_Straftat) == 45);
static_assert(offsetof(gs_Straftat, opfer) == 18 && offsetof(gs_Straftat, taeter) == 22);
static_assert(offsetof(gs_Straftat, law) == 28 && offsetof(gs_Straftat, place) == 33);
static_assert(offsetof(gs_Straftat, status) == 37 && offsetof(gs_Straftat, seed) == 41);
static_assert(sizeof(gs_Beweis) == 8);
extern gs_Straftat Straftat[GS_STRAFTATEN];
extern gs_Beweis Beweis[GS_BEWEISE];

// The first row with status 0, or -1.
int32_t gs_FindFreeStraftat();
// -2 when the pair exists, else the first free pair's index, else -1 (table full).
int32_t gs_FindBeweisSlot(int32_t st_id, int32_t holder_id);
// Stores the pair where gs_FindBeweisSlot says: 1, or 0 when it exists or the table is full.
int gs_AddBeweis(int32_t st_id, int32_t holder_id);
// The crime module's command bodies (least bodies until crimes and laws come: they change
// nothing and answer 0): a crime aged (two values; 0 done, 1 to 3 failure codes), crimes
// assigned to a trial (four values; the number changed), a law's value set (the 9-byte
// record; non-zero on success).
int32_t gs_ExStraftatAltern(int32_t value1, int32_t value2);
int32_t gs_ExProzessZuordnung(int32_t value1, int32_t value2, int32_t value3, int32_t value4);
int32_t gs_ExGesetzAenderung(const uint8_t* record);
