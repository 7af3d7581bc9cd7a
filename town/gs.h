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
// The crime module's command bodies (least bodies until crimes come: they change nothing and
// answer 0): a crime aged (two values; 0 done, 1 to 3 failure codes), crimes assigned to a
// trial (four values; the number changed).
int32_t gs_ExStraftatAltern(int32_t value1, int32_t value2);
int32_t gs_ExProzessZuordnung(int32_t value1, int32_t value2, int32_t value3, int32_t value4);
// Tests an act against a law (law, the act's value, offender, victim id or -1, place id or
// -1): the crime row recorded, or -1. Least body until crimes come: nothing is recorded.
int32_t gs_CheckStraftat(int law, int32_t value, const gm_Character* offender, int32_t victim_id, int32_t place_id);

// Laws (gs_gesetz.cpp; gs_GetGesetz is in town_services.h). The current value of law n, 0
// outside 0 to 25.
int32_t gs_GesetzWert(int n);
// The first law of the person's town office with that variant (1 or 2): 1, or 0 for none.
int gs_GetGesetzOfAmt(const gm_Character* person, int variant, int32_t out[9]);
// Requests command 70 for law n with the value clamped to the law's bounds, from the person
// (null: nobody): the request slot, or -1 for a law outside 0 to 25 or a free person slot.
int32_t gs_RequestGesetzAenderung(const gm_Character* person, int n, int32_t value);
// Command 70's body on every machine (requester id, law number, value: 9 bytes): stores the
// value and tells the local player of a change another person made (1); 0 and nothing
// changed for a law above 25, a value outside its bounds, or a requester who is not -1 and
// not a person in use.
int32_t gs_ExGesetzAenderung(const uint8_t* record);
// The law's display line (its format with its name and its value or value text): 1, or 0 for
// a law above 25.
constexpr int GS_GESETZ_TEXT = 256;
int gs_GetGesetzText(char* out, int32_t size, int n);
// Every law back to its value at program start (a new game keeps the values; tests use it).
void gs_ResetGesetze();

// Titles by wealth (gs_titel.cpp): the wealth a rank needs to be passed, by rank 0 to 6.
constexpr int GS_TITEL_RAENGE = 7;
extern const int32_t gs_TitelSchwelle[GS_TITEL_RAENGE];
// The person's flag bit: he may take rank 2 at the town hall.
constexpr uint32_t GS_FLAG_RATHAUS_TITEL = 0x4000;
// One person checked and one step up requested (deciding machine): a head gets the title
// award, anyone else the field; the other heads are told (at most one per human player).
// Rank 1 waits for the town hall: the flag bit and, for a head, the notice.
void gs_UpdateTitel(uint16_t slot);
void gs_UpdateAlleTitel(); // slots 0 to 767 in order
