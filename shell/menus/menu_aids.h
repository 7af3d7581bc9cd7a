// Small aids every screen of the main menu and the new-game chain shares: loading a form
// with the failure logged, the objects a text created, the click of the frame, the keys.
#pragma once
#include <cstdint>

// Scan codes the menus react to.
enum : int32_t {
  MENU_KEY_ESCAPE = 1,
  MENU_KEY_RETURN = 28,
  MENU_KEY_KP_MINUS = 74,
  MENU_KEY_KP_PLUS = 78,
};

// Click ids of inline text buttons.
enum : int32_t {
  MENU_ID_OK = 1210,     // any text button
  MENU_ID_CANCEL = 1155, // a cancel button
};

// Loads the form; 0 when it cannot be loaded, with one log line naming the screen. Nothing
// is ever written through a failed form.
int32_t menu_LoadForm(const char* name, const char* screen);
// Makes window n of the form the output window; false when the form or window is missing.
bool menu_SetWin(int32_t form, int32_t n);
// Up to `max` objects of the form's window n from its object index `first` on (window
// placeholders passed over) into out; their count.
int32_t menu_WinObjects(int32_t form, int32_t n, int32_t first, int32_t* out, int32_t max);
// A radio group of the objects (-1 when none or no group is free).
int32_t menu_MakeGroup(const int32_t* objects, int32_t count);
// The object the frame's click (or Return on a radio group) took, -1 none.
int32_t menu_ClickedObj();
// The frame's right click.
bool menu_RightClick();
// The index of handle among objects, -1 none.
int32_t menu_IndexOf(int32_t handle, const int32_t* objects, int32_t count);
// The id of a text label, ignoring case, over every loaded text (the text files of a data set
// need not cover the ids from 0 on without gaps), -1 none.
int32_t menu_FindLabel(const char* label);
// Bounded copy that always ends the text (size > 0).
void menu_CopyName(char* out, int32_t size, const char* text);
