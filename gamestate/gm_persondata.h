// Person game data: the name tables, the desire ranges per profession group, the talent rows
// of the professions and the 32 avatars. Read once from the data set's persons.dat (built by
// tools/personc from data/persons/); until then the tables are empty.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int GM_MAX_VORNAMEN_M = 191;
constexpr int GM_MAX_VORNAMEN_W = 112;
constexpr int GM_MAX_FAMILIENNAMEN = 149;
constexpr int GM_PERSON_NAME_LEN = 16;
constexpr int GM_WUNSCH_GRUPPEN = 14; // profession groups 0 to 13
constexpr int GM_WUENSCHE = 14;
constexpr int GM_BERUF_ROWS = 76;
constexpr int GM_BERUF_ROW_SIZE = 6;
constexpr int GM_AVATARE = 32;
constexpr uint32_t GM_PERSONDATA_MAGIC = 0x52455056u; // "VPER"
constexpr uint32_t GM_PERSONDATA_VERSION = 1;

#pragma pack(push, 1)
struct gm_Wunsch {
  float gewicht;
  float wert;   // the weight x 0.001
  float dritte; // 900 + rand() mod 10
};
static_assert(sizeof(gm_Wunsch) == 12);

struct gm_Avatar {
  char id[4];
  char vorname[16];
  char nachname[16];
  uint8_t talente[5];
  gm_Wunsch wuensche[GM_WUENSCHE];
  uint8_t beruf;
  uint8_t sex;
  uint8_t klasse;
  char modell[25];
  int32_t portrait;
  uint8_t in_use; // 0 free, 1 used, 255 while a save game is read
};
static_assert(sizeof(gm_Avatar) == 242);
static_assert(offsetof(gm_Avatar, beruf) == 209 && offsetof(gm_Avatar, portrait) == 237);

// A desire range: the minimum and maximum weight.
struct gm_WunschBereich {
  float min;
  float max;
};
#pragma pack(pop)

extern char gm_VornamenM[GM_MAX_VORNAMEN_M][GM_PERSON_NAME_LEN];
extern char gm_VornamenW[GM_MAX_VORNAMEN_W][GM_PERSON_NAME_LEN];
extern char gm_Familiennamen[GM_MAX_FAMILIENNAMEN][GM_PERSON_NAME_LEN];
extern int32_t gm_VornamenMCount, gm_VornamenWCount, gm_FamiliennamenCount;
extern gm_WunschBereich gm_WunschBereiche[GM_WUNSCH_GRUPPEN][GM_WUENSCHE];
extern uint8_t gm_BerufRows[GM_BERUF_ROWS][GM_BERUF_ROW_SIZE]; // as read; rows 1, 2, 7 are fixed
extern gm_Avatar gm_Avatare[GM_AVATARE];
extern int32_t gm_AvatarCount; // 32 once read, 0 before

// Reads persons.dat: magic and version; three counted name tables (each within its maximum,
// every name terminated within 16 bytes); 14 x 14 desire ranges; 76 profession rows; the
// count 32 and 32 avatars. 1 on success; 0 leaves every table empty.
int gm_LoadPersonData(const char* path);
// Empties every table.
void gm_ResetPersonData();
