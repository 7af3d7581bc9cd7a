// The privileges window: the list of the player's own privileges, or of his blackmail
// victim's, each with a button that uses it through the dispatcher. The statuses are asked
// again every 500 ticks, when the victim is looked up again too.
#pragma once
#include <cstdint>

#include "town/prv.h"

struct gm_Character;

constexpr char OB_FORM_PRIVILEGIEN[] = "panel\\privilegien";
constexpr uint32_t OB_PRV_POLL_TICKS = 500;
constexpr int OB_PRV_ZEILEN = 9; // lines shown without scrolling
constexpr int32_t OB_PRV_WINDOW_BIT = 2;
constexpr int32_t OB_FT_PRIVILEGIEN = 8;
enum : int32_t {
  OB_TXT_PRV_OPFER_ZEIGEN = 6363, // mode 10: back to the own list (the victim)
  OB_TXT_PRV_OPFER = 6364,        // mode 2: the victim's privileges (the victim)
  OB_TXT_PRV_EIGENE = 6365,
  OB_TXT_PRV_DURCH_OPFER = 6366,
  OB_TXT_PRV_BESCHAEFTIGT = 142, // the game's text table (136 is the mercenary book)
};

// The window's state while it is open; kept after closing for a look.
struct ob_PrvFenster {
  uint8_t mode = PRV_GEHALTEN; // 2 own, 10 the victim's
  gm_Character* victim = nullptr;
  uint8_t status[PRV_COUNT] = {};
  int32_t buttons[PRV_COUNT] = {}; // the click object of a line, -1 none
  bool greyed[PRV_COUNT] = {};
  int32_t switch_button = -1;
  int lines = 0;
  bool scrolls = false;
  bool redraw = true;
  uint32_t next_poll = 0;
  PrvEvent event{};
};
extern ob_PrvFenster ob_Privilegien;

// The dispatcher the window asks (prv_Dispatch; tests put a recorder in).
extern uint8_t (*ob_PrvDispatch)(int number, gm_Character* person, PrvEvent* event);

// The subject of the player's running blackmail, or null.
gm_Character* ob_PrvFindOpfer(const gm_Character* player);
// The state of a freshly opened window: mode 2, event 1, every status 1, redraw pending.
void ob_PrvReset(ob_PrvFenster* w);
// One poll: the victim looked up again when there may be one (a changed victim returns the
// window to the own list), then every status asked with the mode's event; true when the
// window is to be drawn again.
bool ob_PrvPoll(ob_PrvFenster* w, gm_Character* player);
// The lines of the mode, privileges in order: a status equal to the mode, or 9 (greyed, no
// button) in mode 2. Mode 10 without a victim falls back to mode 2. Their count.
int ob_PrvZeilen(ob_PrvFenster* w, gm_Character* player, int numbers[PRV_COUNT], bool greyed[PRV_COUNT]);
// A privilege used with event 3 (mode 2) or 4 (mode 10); a result with bit 0x80 stores the
// new status (result & 0xA). The event returns to describing. The dispatcher's result.
uint8_t ob_PrvNutzen(ob_PrvFenster* w, gm_Character* player, int number);

// The window (the game screen's first window button).
void ob_OpenPrivilegien();
