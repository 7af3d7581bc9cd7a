// Missions: the records of the missions this machine gave, the type table, the mission mode
// and the missions' own generator, the goal checks and the save section. Each machine keeps
// its own records; what is shared travels as system messages 8 to 10.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gamestate/gm_date.h"

struct gm_Character;
struct tp_vfs_file;

constexpr int MAIN_AUFTRAEGE = 128;
constexpr int MAIN_AUFTRAG_TYPEN = 48;       // row 0 for none, then 1 to 49 but 23 and 42
constexpr int8_t MAIN_AUFTRAG_NONE = -1;     // 255 as a byte: no missions
constexpr int8_t MAIN_AUFTRAG_GEMEINSAM = 5; // the shared mode: record 0 for every machine
constexpr uint8_t MAIN_AUFTRAG_KEIN_TYP = 255;
constexpr size_t MAIN_AUFTRAG_SAVE_SIZE = 1 + MAIN_AUFTRAEGE * 28; // 3585 bytes

#pragma pack(push, 1)
struct main_AuftragRec {
  uint8_t type; // 0 = free
  int32_t owner; // person id
  gm_Date timer; // start of the goal timer; all zero = not running
  int32_t spare;
  int32_t count;
  uint8_t done;
};
static_assert(sizeof(main_AuftragRec) == 28);
#pragma pack(pop)

struct main_AuftragTypRow {
  uint8_t type;
  int8_t level;
  int16_t text;   // title; description + 1, success text + 2
  uint8_t speech; // "_AUFTRAEGE_VERGABE_HS_%.2d"
  uint8_t erfolg; // "_AUFTRAEGE_ERFOLG_HS_%.2d"
  int32_t t;
  int32_t d;
  char goal;
};

extern main_AuftragRec main_Auftrag[MAIN_AUFTRAEGE];
extern const main_AuftragTypRow main_AuftragTyp[MAIN_AUFTRAG_TYPEN];
extern int8_t main_AuftragModus;    // negative none, 0 to 4 single missions, 5 shared
extern uint32_t main_AuftragSeed;   // the missions' generator
extern int32_t main_AuftragPending; // person id of the success waiting to be shown, -1 none

void main_ClearAuftraege();
main_AuftragRec* main_FindAuftrag(int32_t person_id);
bool main_HasAuftrag(int32_t person_id);
const main_AuftragTypRow* main_GetAuftragTyp(int type);
int32_t main_AuftragRnd(int32_t n);
uint8_t main_PickAuftragTyp(int level);
main_AuftragRec* main_AllocAuftrag(int32_t person_id, int type);
main_AuftragRec* main_GiveAuftrag(int32_t person_id, int level);
void main_SetSharedAuftrag(int32_t person_id, int type);
void main_AuftragRestart(const gm_Character* person);
int main_AuftragCountEvent(const gm_Character* person, int32_t event);
bool main_CheckAuftragErfuellt(main_AuftragRec* rec);

// The save section as bytes (out holds MAIN_AUFTRAG_SAVE_SIZE); reading takes nothing over
// unless all of it is there, and clears a record whose type or owner is unknown.
void main_AuftraegeToBytes(uint8_t* out);
int main_AuftraegeFromBytes(const uint8_t* in, size_t size);
int main_SaveAuftraege(tp_vfs_file* file);
int main_LoadAuftraege(tp_vfs_file* file);
