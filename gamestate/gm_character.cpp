// Persons and dynasties. Until persons are created and removed here, clearing only marks
// every slot and dynasty free.
#include "gamestate/gm_character.h"

#include "gamestate/gm.h"

#include <cstring>

gm_Character* gm_StadtCharacter = nullptr;

void gm_ClearCharacters() {
  std::memset(gm_Characters, 0, sizeof(gm_Characters));
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
    gm_Characters[i].slot = GM_SLOT_NONE;
    gm_Characters[i].id = -1;
    for (int r = 0; r < 8; ++r) gm_Characters[i].verwandte[r] = -1;
  }
  std::memset(gm_Dynastien, 0, sizeof(gm_Dynastien));
  for (int i = 0; i < GM_MAX_DYNASTIEN; ++i) gm_Dynastien[i].in_use = 0xffff;
  gm_CharacterCount = 0;
  gm_DynastieCount = 0;
  gm_RunningNumber = 0;
  gm_StadtCharacter = nullptr;
}
