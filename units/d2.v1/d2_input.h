// Hit testing and click dispatch: once a frame d2_HandleInput finds the object under the
// mouse, flips toggles, updates radio groups, plays the click sounds and publishes the
// result in the globals below, which every screen polls in its own loop (no callbacks).
// Hot rectangles give the same service for plain screen areas. The frame driver calls it.
#pragma once
#include <cstdint>

struct d2_Obj;

constexpr int32_t D2_MAX_HOTRECTS = 64;  // numbered 1 ... 64
constexpr int32_t D2_HOTRECT_TESTED = 32; // slots below this are hit-tested
constexpr int32_t D2_TOOLTIP_SIZE = 128;
constexpr int32_t D2_ID_CANCEL_BUTTON = 1155; // text button with display flag 0x10
constexpr int32_t D2_ID_TEXT_BUTTON = 1210;   // any other text button

struct d2_HotRectRec {
  int16_t x, y, width, height;
  int32_t id;
  int32_t in_use;
};

// Published each frame, -1 none.
extern int32_t d2_ClickId;
extern int32_t d2_ClickForm;
extern d2_Obj* d2_ClickObj;
extern int32_t d2_HoverObj;
inline int32_t& d2_MouseObj = d2_HoverObj; // the other name of the object under the mouse
extern int32_t d2_HoverId;
extern int32_t d2_HoverWin;
extern int32_t d2_HoverWinItem;
extern int32_t d2_WheelWin;
extern int32_t d2_HotRectHover, d2_HotRectClick;
extern int32_t d2_TopHover;
extern int32_t d2_HelpId; // the id whose hover help is asked for (right drag), -1 none
extern char d2_ToolTip[D2_TOOLTIP_SIZE];
extern d2_HotRectRec d2_HotRect[D2_MAX_HOTRECTS + 1]; // slot 0 stays empty
extern int32_t d2_HotRectCount;                      // rectangles in use
// Texture-form picking: the texture point under the mouse and the texture's name.
extern int32_t d2_PickX, d2_PickY;
extern char d2_PickName[64];

// Click sounds go through here: sb_PlaySample by default; tests put a recorder in.
using d2_SoundProc = void (*)(const char* name);
void d2_SetSoundProc(d2_SoundProc proc); // null: the sample banks again

// Brings the published globals, the hot rectangles and the hover state to their start.
void d2_ResetDispatch();

// The id under a point (text buttons 1155 or 1210), -1 none.
int32_t d2_ObjClickId(const d2_Obj* obj);
int32_t d2_HitTest(int32_t x, int32_t y);
int32_t d2_WindowAt(int32_t x, int32_t y);
void d2_HandleInput();
int32_t d2_AddHotRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t id);
void d2_RemoveHotRect(int32_t n);
void d2_ResetInput();
void d2_SetToolTip(const char* text);
