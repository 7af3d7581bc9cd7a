// The new game's player as the new-game chain and the character creation leave it for the
// game set-up, and the ancestry the creation fills. The main menu clears both on entry; the
// round loop creates the player's person from main_NewPlayer. Neither leaves memory.
#pragma once
#include <cstdint>

struct main_NewPlayerRecord {
  uint8_t vater_aussehen;   // father's looks, from his talent line; 0 after the quick creation
  uint8_t mutter_aussehen;  // mother's looks
  uint8_t alter;            // 18 for a created player; 0 means no player
  uint8_t beruf;            // profession id
  int32_t wappen;           // coat of arms, archive graphic 1342..1349
  uint8_t geschlecht;       // 0 male, 1 female
  uint8_t glauben;          // 0 or 1
  char vorname[32];
  char familienname[32];
  int32_t auftrag;          // mission type, 0 or 255 for none
  uint8_t talente[5];       // negotiation, craftsmanship, stealth, combat, rhetoric
  char figur_modell[51];    // body model; empty after the quick creation
  int32_t figur_id;         // 1462 + the model's number; 1549 after the quick creation
};
static_assert(sizeof(main_NewPlayerRecord) == 140);

constexpr int32_t MAIN_ABSTAMMUNG_SIZE = 12;
constexpr int32_t MAIN_QUICK_FIGURE_ID = 1549;
constexpr int32_t MAIN_NO_MISSION = 255;

extern main_NewPlayerRecord main_NewPlayer;
// Talent lines of the grandparents and parents (0..5, -1 not chosen), the five talent minima
// (6..10), and a twelfth value cleared with the talents.
extern int32_t main_Abstammung[MAIN_ABSTAMMUNG_SIZE];

void main_ClearNewPlayer();
