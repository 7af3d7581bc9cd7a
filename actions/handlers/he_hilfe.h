// Help texts in the local player's event bar: the 26 hints (type 132) in a random order of
// this machine, one every 8 to 11 game hours, and the help events (type 131) read from the
// help-definition file of the player's profession group and shown at their dates. Both are
// this machine's own and draw from the local stream. Registered by the action module.
#pragma once
#include <cstdint>

struct HE;

enum : uint8_t { HE_HELP_EVENTS = 131, HE_HINTS = 132 };

constexpr int32_t HE_TXT_HINT_FIRST = 7286; // hint i is text 7286 + i
constexpr int32_t HE_ICON_HILFE = 1426;

// One entry of the help-event table; a label index of 0 ends it, -1 is an undefined label.
struct he_HelpEvent {
  int32_t round;
  int32_t hour; // its low 16 bits are used
  int32_t minute;
  int32_t label;
};
constexpr int HE_HELP_EVENTS_MAX = 128;
constexpr int HE_HELP_LINE = 255; // longer lines are read in pieces of this length
extern he_HelpEvent he_HelpEvents[HE_HELP_EVENTS_MAX];

// Clears the table and reads tutorial\<name>.ini below the game folder into it. A name that
// is no plain file name, or a file that cannot be opened, is reported with a message box and
// leaves the table empty (0); 1 when read.
int he_OpenHelpEvents(const char* name);
// The help-definition file of a profession group, null for a group without one.
const char* he_HelpFileOfGruppe(uint8_t gruppe);

void he_AllocHelpEvents(HE* action);
void he_RunHelpEvents(HE* action);
void he_AllocType132(HE* action);
void he_RunType132(HE* action);
