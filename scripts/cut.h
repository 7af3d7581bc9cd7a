// Cutscenes: the cutscene id counter, the instance table, the players' information blocks,
// the cutscene that is running now and the persons' cutscene fields.
#pragma once
#include <cstdint>

extern int32_t cut_NextId; // the id the next cutscene takes (saved with the game)

// The id of the running cutscene, -1 when none runs.
int32_t cut_GetRunningId();

// Set while a cutscene runs on this machine without being shown (nothing sounds then).
extern int32_t cut_Silent;
// The delayed sound queue emptied and the track played as event music in place of the
// current one; the music given back.
void cut_PlayMusic(const char* track);
void cut_StopMusic();

// The live cutscene of an id (one with participants), the reference that names one (slot
// index + 1, 0 none) and back, its id.
struct cut_Cutscene;
cut_Cutscene* cut_FindCutscene(int32_t id);
uint32_t cut_GetRef(const cut_Cutscene* cutscene);
cut_Cutscene* cut_FromRef(uint32_t ref);
int32_t cut_GetId(const cut_Cutscene* cutscene);

// What a cutscene message asks of its cutscene (least bodies until cutscenes come): its
// start date (null none), whether it has begun and must be attended in person, and setting
// its confirmation.
struct gm_Date;
struct gm_Character;
const gm_Date* cut_GetStartDate(const cut_Cutscene* cutscene);
int cut_HasBegun(const cut_Cutscene* cutscene);
int cut_InPerson(const cut_Cutscene* cutscene);
void cut_SetConfirmed(cut_Cutscene* cutscene);

// The cutscene instances. An instance travels whole as the long payload of the cutscene
// command, so its layout is fixed; run, ready, form and the started flag are this machine's
// own. A slot is free while its id is -1; a search finds only instances with participants.
#include <cstddef>

#include "gamestate/gm_date.h"

constexpr int CUT_INSTANZEN = 96;
constexpr int CUT_TEILNEHMER = 16;
constexpr int CUT_INSTANZ_SIZE = 276;
constexpr int CUT_DATEN_SIZE = 152;
enum : uint8_t {
  CUT_FLAG_GESTARTET = 0x04, // set where this machine plays it
  CUT_FLAG_NETZ = 0x80,      // a cutscene of a network game
};
#pragma pack(push, 1)
struct cut_Cutscene {
  int32_t id;   // -1 free
  int32_t run;  // this machine is to execute it
  uint8_t type; // 0 to 11
  uint8_t reserved1[3];
  int32_t master;  // person id of the master
  int32_t reserved2;
  int32_t subject; // what it is about, -1 none
  gm_Date start;
  uint8_t flags;
  uint8_t reserved3;
  int32_t ready; // the master's handshake succeeded here
  int32_t form;  // the text form while it runs here
  uint8_t count; // participant slots in use
  uint8_t extra;
  uint8_t reserved4[2];
  int32_t teilnehmer[CUT_TEILNEHMER]; // person ids, -1 a removed one
  uint8_t reserved5[4];
  int32_t seed; // of the cutscene generator, from the command
  uint8_t daten[CUT_DATEN_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(cut_Cutscene) == CUT_INSTANZ_SIZE);
static_assert(offsetof(cut_Cutscene, master) == 12 && offsetof(cut_Cutscene, flags) == 38);
static_assert(offsetof(cut_Cutscene, count) == 48 && offsetof(cut_Cutscene, teilnehmer) == 52);
static_assert(offsetof(cut_Cutscene, seed) == 120 && offsetof(cut_Cutscene, daten) == 124);
extern cut_Cutscene cut_Cutscenes[CUT_INSTANZEN];

// The players' information blocks: one per participant slot of the running cutscene, the
// same bytes as the long payload of the information command.
constexpr int CUT_INFOS = 16;
constexpr int CUT_INFO_SIZE = 860;
constexpr int CUT_INFO_TEXT = 128;
constexpr int CUT_INFO_ANTWORT = 712;
#pragma pack(push, 1)
struct cut_Info {
  int32_t expected;
  int32_t ready;
  int32_t valid;
  int32_t shown;     // 0: a received answer waits to be shown
  int32_t player_id; // -1 none
  char text[CUT_INFO_TEXT];
  uint8_t antwort[CUT_INFO_ANTWORT]; // by type; a combat's 16 fighter records first
};
#pragma pack(pop)
static_assert(sizeof(cut_Info) == CUT_INFO_SIZE);
static_assert(offsetof(cut_Info, antwort) == 148);
extern cut_Info cut_Infos[CUT_INFOS];

// The instance this machine plays now, null when none.
extern cut_Cutscene* cut_Current;

// Every instance free, no cutscene running, the blocks without players.
void cut_Init();
// The first free instance takes the 276-byte request and the id cut_NextId (not counted up);
// null when all are in use.
cut_Cutscene* cut_AllocCutscene(const uint8_t* request);
// The instance cleared and freed; null when none has the id.
cut_Cutscene* cut_FreeCutscene(int32_t id);
// A participant appended (1), or 0 when the instance is missing, he takes part already or
// all 16 slots are used; taken off (his first slot becomes -1, 1), or 0 when it is missing.
int cut_AddTeilnehmer(int32_t id, int32_t person_id);
int cut_RemoveTeilnehmer(int32_t id, int32_t person_id);
// The person takes part: his id in one of the first count slots and the person exists.
bool cut_IsTeilnehmer(const gm_Character* person, const cut_Cutscene* cutscene);
// A person's cutscene field: the id of the cutscene he is bound to (-1 none) is read with
// cut_GetCharacterCutscene; setting it (-1 unbinds).
void cut_SetCharacterCutscene(const gm_Character* person, int32_t id);
