// History texts: the state the save game keeps (the switch, the two label positions in the
// text table, the flags and the four groups) and the opening of the town's history text file.
#pragma once
#include <cstdint>

constexpr int HST_FLAGS = 16;
constexpr int HST_GROUPS = 4;
constexpr int HST_GROUP_SLOTS = 8;
constexpr int32_t HST_TEXT_TABLE = 16384; // label positions lie below

struct hst_Group {
  int32_t value;
  int32_t slot_value[HST_GROUP_SLOTS];
  uint8_t slot_byte[HST_GROUP_SLOTS];
};

struct hst_State {
  uint8_t enabled;
  int32_t label[2]; // positions in the text table
  uint8_t flags[HST_FLAGS];
  hst_Group groups[HST_GROUPS];
};

extern hst_State hst_Historie;
// The table the history texts fill; emptied at engine start.
extern char hst_Texts[HST_TEXT_TABLE];
extern int32_t hst_LabelStart[2]; // where the two label ranges begin, set by hst_OpenHistorie

// Resets the group slots and opens the current town's history text file, which sets the
// label ranges (no file is read yet: both ranges begin at 0).
void hst_OpenHistorie();
