// Laws, crimes and evidence.
#pragma once
#include <cstdint>

extern int32_t st_id; // the id the next crime takes (saved with the game)

struct tp_vfs_file;

// The save game's calls: the laws section written and read (1 or 0, gs_gesetz.cpp); the id
// of the crime a row reference names (row index + 1) or -1, and the reference of the row
// in use with an id or 0 (gs_straftat.cpp).
int gs_fio_SaveGesetze(tp_vfs_file* file);
int gs_fio_LoadGesetze(tp_vfs_file* file);
int32_t gs_GetStraftatId(uint32_t ref);
uint32_t gs_FindStraftatRef(int32_t id);
struct gm_Character;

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
// Every crime row and evidence pair cleared; the crime ids start again.
void gs_ResetStraftaten();

// The crime module (gs_straftat.cpp). Only commands 34 to 37 and 60 write the rows, on every
// machine in stream order; the rest reads them or requests those commands.
constexpr int GS_LISTE = 32;     // the lists' length
constexpr int GS_STRAFEN = 10;   // punishment types 0 to 9
constexpr int GS_KOEPFE = 8;   // heads told of an early closing
// Tests an act against a law (law, the act's value, offender, victim id or -1, place id or
// -1) on the machine that carries the act out: the request slot of command 34, or -1 when
// the act is no crime or went unnoticed (a local draw against the concealment).
int32_t gs_CheckStraftat(int law, int32_t value, const gm_Character* offender, int32_t victim_id, int32_t place_id);
// The chance, 0 to 0.75, that the offender's act goes unnoticed: his best thieves' den.
float gs_CalcVertuschung(const gm_Character* offender);
// Command 35's body (crime id, flag): 0 closed; 1 nothing to close, 2 still running, 3 no
// such crime. A set flag closes an attached or open crime without the expiry news.
int32_t gs_ExStraftatAltern(int32_t st_id, int32_t flag);
// Command 60's body (accuser id, offender id, trial serial, flag): with the flag set the
// offender's open crimes the accuser holds evidence of take the serial; with it clear the
// serial's crimes are open again. The number changed; 0 for a serial below 2 or, with the
// flag set, an unknown accuser or offender.
int32_t gs_ExProzessZuordnung(int32_t accuser_id, int32_t offender_id, int32_t value, int32_t flag);
// The rows of the crimes in use with that status, in row order, at most 32: their number.
int gs_ListStraftatenByStatus(int32_t status, int32_t out[GS_LISTE]);
// Sorts copied records by law, ascending (an exchange sort: one law's crimes keep no order).
void gs_SortStraftaten(int count, gs_Straftat* records);
// The crime's sentence for the court (count: crimes of its law in the trial) into out (size
// bytes, never more): 1, or 0 and nothing written for a law above 25.
int gs_DescribeStraftat(char* out, int32_t size, const gs_Straftat* crime, int count);
// Closes the listed crimes that still exist after a trial (command 35, flag 1) and tells
// the heads who held evidence: the number closed.
int gs_CloseStraftaten(int32_t offender_id, int count, const int32_t* ids);
// The indulgence: the person's open crimes closed in row order, at most n: the number.
int gs_Ablass(int32_t person_id, int n);
// 0 when the punishment may be given; -1 no person, -3 a type above 9, -4 type 5 without a
// town office or type 7 without a title.
int gs_CheckStrafe(const gm_Character* person, int type);
// Carries the punishment out by requests (on the one machine that sends the trial's commands).
void gs_StrafeAusfuehren(const gm_Character* person, int type);
// The punishment's sentence into out (size bytes, never more): 1, or 0 for a type above 9.
int gs_GetStrafeText(const gm_Character* person, int type, char* out, int32_t size);
// The fine of the money punishments: 3 % of the person's wealth, truncated.
int32_t gs_Geldstrafe(const gm_Character* person);
// The offender's open crimes; the penalty points summed over them (ai/amt_helpers.cpp).
int gs_CountOffeneStraftaten(int32_t offender_id);
int32_t gs_SumStrafpunkte(const gm_Character* person);
// The offenders the player holds evidence against: of open crimes with their number (most
// first, ties in gathering order), or of open and attached crimes with the open number and
// the total (by the total). At most 32; their number.
int gs_ListTaeter(int32_t ids[GS_LISTE], int32_t counts[GS_LISTE], const gm_Character* player);
int gs_ListTaeterEx(int32_t ids[GS_LISTE], int32_t open[GS_LISTE], int32_t total[GS_LISTE], const gm_Character* player);
// The offender's crimes the player holds evidence of, in evidence order, at most 32: rows or
// crime ids; their number (0 for an unknown offender). The count stops at 33.
int gs_ListBeweisStraftaten(int32_t offender_id, int32_t rows[GS_LISTE], const gm_Character* player);
int gs_ListBeweisStIds(int32_t offender_id, int32_t ids[GS_LISTE], const gm_Character* player);
int gs_CountBeweise(int32_t offender_id, const gm_Character* player);
// A tavern's price of information about a crime: 1 with the price, the offender's slot and
// the law; 0 for an unknown crime, a law without penalty points or a vanished offender.
int gs_CalcBestechung(int32_t st_id, const gm_Character* tavern_owner, int32_t* price, uint16_t* offender_slot,
                      int32_t* law);
// The round begin's ageing requests (command 35), on the machine that decides for everyone.
void gs_SendStraftatenAlterung();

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
// The decision function of a computer-controlled holder of the law's office (the row's
// aiHandler, installed by the computer characters at start, not saved): 1 and the wanted
// value, or 0 for no change. Null outside 0 to 25 or before start-up.
using gs_GesetzWahl = int (*)(gm_Character* person, int n, int32_t* value);
void gs_SetGesetzWahl(int n, gs_GesetzWahl fn);
gs_GesetzWahl gs_GetGesetzWahl(int n);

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
