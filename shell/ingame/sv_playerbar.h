// The player bar on the right edge while the player is inside one of his buildings: one slot
// per worker with his portrait (a toggle that selects him), name, and icons of what he does.
// Selected portraits ride at the mouse pointer so that a click on a task can assign them; the
// release button takes the selected workers off their actions. The location screens open
// and close it; the frame driver updates it every frame. The world reaches it through gm_Hook.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;

constexpr int SV_BAR_SLOTS = 32;
constexpr int32_t SV_BAR_STEP = 78; // pixels between two slots in the list window

enum : int32_t {
  SV_GFX_BAR_RAHMEN = 1397,
  SV_GFX_BAR_TALENT_A = 1400,
  SV_GFX_BAR_TALENT_B = 1401,
  SV_GFX_BAR_FREI = 1218, // the release button
  SV_GFX_WARE = 206,      // + goods prototype
  SV_GFX_WARE_LAST = 937,
};
constexpr char SV_FORM_PLAYERBAR[] = "Misc\\PlayerBar";
constexpr char SV_FORM_PLAYERBAR_1[] = "Misc\\PlayerBar_1";

struct sv_BarSlot {
  int32_t portrait, frame, icons[2], text, talent_win;
  uint16_t person; // 0xffff empty
  uint8_t flag;
  int32_t selected;
};
extern sv_BarSlot sv_BarSlots[SV_BAR_SLOTS];
extern int32_t sv_BarForm; // -1 closed
// A portrait's toggle is the person's highlight byte (sv_Highlight, sv_pick.h), which the
// pick, the drag box and the panels share.

// The icons of a person's current action (and of his weapon after them); their count.
int sv_GetActionIcons(const gm_Character* person, int32_t out[3]);

// Opens the bar for a building (filter 0 its two worker professions, 1 the profession groups
// 10 to 12, else every employee); nothing when one is open.
void sv_OpenPlayerBar(gm_GebaeudeInst* geb, int32_t filter);
void sv_ClosePlayerBar();
// One frame of the open bar (the frame driver and the location screens call it).
void sv_UpdatePlayerBar(gm_GebaeudeInst* building);
// The persons listed in slot order with their selected bytes; the count (at most max).
int32_t sv_PlayerBarWorkers(uint16_t* slots, uint8_t* selected, int32_t max);
void sv_SetPlayerBarSelected(uint16_t slot, int32_t on);

// Sets the gm_Hook entries of the bar.
void sv_InstallPlayerBarHooks();
