// The building hotkeys and the game keys. F1 to F10 and F11 each hold a building and,
// optionally, a room of it: the key jumps there, Shift with the key stores the place shown,
// F12 opens the panel of the eleven keys. The table is this machine's own and goes into the
// save game. The game keys are the quick save and the game speed on the numpad. The frame
// driver calls main_FunctionKeys and main_GameKeys; the game run resets and fills the table.
#pragma once
#include <cstdint>

struct tp_vfs_file;

constexpr int32_t MAIN_HOTKEYS = 11;
constexpr int32_t MAIN_HOTKEY_RECORD = 9;                                   // scan code, two ids
constexpr int32_t MAIN_HOTKEY_SAVE_SIZE = 4 + MAIN_HOTKEYS * MAIN_HOTKEY_RECORD; // 103

struct main_Hotkey {
  uint8_t scan;    // F1 to F10, F11
  int32_t geb_id;  // -1 empty
  int32_t room_id; // -1 the building's default room
};
extern main_Hotkey main_Hotkeys[MAIN_HOTKEYS];

enum : uint8_t {
  MAIN_SCAN_Q = 0x10,
  MAIN_SCAN_SHIFT = 0x2A,
  MAIN_SCAN_SCREENSHOT = 31,
  MAIN_SCAN_F1 = 0x3B,
  MAIN_SCAN_MINUS = 0x4A,
  MAIN_SCAN_PLUS = 0x4E,
  MAIN_SCAN_F11 = 0x57,
  MAIN_SCAN_F12 = 0x58,
  MAIN_SCAN_ESCAPE = 1,
};

enum : int32_t {
  MAIN_TXT_SPEED_HOST = 134,
  MAIN_TXT_HOTKEYS_TITLE = 7221,
  MAIN_TXT_HOTKEY_DELETE = 7222,
  MAIN_TXT_HOTKEY_ASSIGN = 7223,
  MAIN_TXT_KEY_NAME = 7224, // + slot
  MAIN_TXT_OBJ_NAME = 2151, // + 2 x room prototype
  MAIN_GFX_KEY = 1749,      // + slot
  MAIN_GFX_GEB = 1010,      // + building class
  MAIN_GFX_ROOM = 206,      // + room prototype
  MAIN_HOTKEY_ROW = 56,
  MAIN_HOTKEY_SPIN_X = 532,
  MAIN_HOTKEY_SPIN_Y = 360,
  MAIN_SPEED_STEP = 40,
};
constexpr char MAIN_FORM_HOTKEYS[] = "special\\geb_hotkeys";

// Every slot empty, the scan codes F1 to F10 and F11.
void main_ResetHotkeys();
// A new game's keys: the market, the first town hall, the player's home, then the buildings
// he runs (not his residences), each with its work room or default room.
void main_DefaultHotkeys();
// Empties the slots whose building or room is gone or which the player may no longer enter.
void main_ValidateHotkeys();
// The jump of this frame's F-key (Shift not held).
void main_JumpHotkey();
// Stores the place shown (the open building and room, outdoors the market) in the slot and
// says so in the status line.
void main_AssignHotkey(int32_t slot);
// The F12 panel: the eleven keys with their places, delete and assign.
void main_HotkeyPanel();
// The save-game section: the count 11, then per slot the scan code and the two ids, little-
// endian. A count outside 0 to 11 or a cut section fails (0) and leaves the table reset.
int main_SaveHotkeys(tp_vfs_file* file);
int main_LoadHotkeys(tp_vfs_file* file);
void main_HotkeysToBytes(uint8_t (&out)[MAIN_HOTKEY_SAVE_SIZE]);

// Called by the frame driver: the F-keys while the game screen is the top, the game keys in a
// running game.
void main_FunctionKeys();
void main_GameKeys();
