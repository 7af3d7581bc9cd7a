// The coat-of-arms chooser of a network game's start: eight arms, those carried by other
// dynasties' persons disabled (human heads do not block), the choice sent as a value packet
// and announced by system message 13 once it clashes with nobody. No cancel.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"

constexpr char OB_FORM_WAPPEN[] = "misc\\choosewappen";
constexpr int OB_WAPPEN = 8;
constexpr int32_t OB_GFX_WAPPEN = 1342; // the first of the eight arms (the colour code too)
constexpr uint8_t OB_SYS_WAPPEN = 13;
enum : int32_t { OB_TXT_WAPPEN_OK = 127, OB_TXT_WAPPEN = 133 };

// Whether the arms (0 to 7) are carried by a used person slot other than the player's; and
// whether by one whose kind blocks a choice (any kind but 6 and 10).
bool ob_WappenGetragen(int32_t arms, const gm_Character* player);
bool ob_WappenBlockiert(int32_t arms, const gm_Character* player);
// The choice sent and waited for: 1 when it holds (system message 13 sent), 0 when it
// clashes and the chooser stays open, -1 nothing sent.
int32_t ob_WappenWaehlen(gm_Character* player, int32_t arms);
void ob_ChooseWappen();

void ob_InstallWappenHooks();
