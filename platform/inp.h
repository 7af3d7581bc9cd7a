// Keyboard and mouse input: buffered device data turned into records the game polls once a
// frame (no callbacks). Button changes are queued so that fast clicks reach the consumers one
// frame each; clicks, double clicks, drags and key repeat are timed on tb_Calls.
#pragma once
#include <cstddef>
#include <cstdint>

struct host_Window;

// The input record. Event fields last one datum in inp_Current and one frame in inp_Frame.
struct inp_State {
  int16_t x;
  int16_t y;
  int16_t wheel;       // total
  int16_t dx;          // movements of the last step
  int16_t dy;
  int16_t dwheel;
  int32_t left_released;
  int32_t left_held;
  int32_t left_drag;
  int32_t left_pressed;
  int32_t left_dblclick;
  int32_t right_released;
  int32_t right_held;
  int32_t right_drag;
  int32_t right_pressed;
  int32_t middle_released;
  int32_t middle_held;
  int32_t middle_drag;
  int32_t middle_pressed;
  int32_t wheel_down;
  int32_t wheel_up;
  int32_t queued;
};
static_assert(sizeof(inp_State) == 76);
static_assert(offsetof(inp_State, left_released) == 12);
static_assert(offsetof(inp_State, queued) == 72);

constexpr int INP_QUEUE_SIZE = 32;
constexpr int INP_KEYS = 256;
constexpr int INP_BUFFER_RECORDS = 128;
constexpr int INP_ERROR_TEXT_SIZE = 256;

// Open flags.
enum : uint32_t {
  INP_FLAG_BACKGROUND = 0x02,   // non-exclusive, background mouse
  INP_FLAG_SYSCURSOR = 0x04,    // the cursor follows the system cursor
};

// Timing on tb_Calls.
constexpr int64_t INP_DRAG_TIME = 15;     // a press held longer is a drag
constexpr int32_t INP_DRAG_DISTANCE = 3;  // a press moved further is a drag
constexpr int64_t INP_DOUBLE_TIME = 40;   // a second release sooner is a double click
constexpr int64_t INP_REPEAT_DELAY = 9;   // first repeat after more than 9 + 5 events
constexpr int64_t INP_REPEAT_STEP = 5;    // the following ones after more than 5 each

extern inp_State inp_Current;
extern inp_State inp_Published;
extern inp_State inp_Frame;
// A right click of this frame: a release that ends no drag (held over 15 ticks or moved).
inline int32_t& inp_RightUp = inp_Frame.right_released;
extern inp_State inp_Queue[INP_QUEUE_SIZE];

extern int32_t inp_MinX, inp_MaxX, inp_MinY, inp_MaxY;
extern int32_t inp_Speed;      // the given speed + 256; movement is scaled by inp_Speed / 256
extern int32_t inp_CursorFree; // 0 holds the cursor while the mouse moves
extern int32_t inp_Swapped;
extern int32_t inp_Disabled;   // button and key events are ignored (movies)
extern int32_t inp_ClickTaken; // the window system used the left click

extern uint8_t inp_KeyDown[INP_KEYS];
extern uint8_t inp_KeyReleased[INP_KEYS];
extern int32_t inp_LastKey;    // the frame's last key (scan code), 0 when none
// For each character code its key as (shift state << 8) | scan code, -1 when no key gives it.
extern int32_t inp_CharTable[256];
// The text of the last failed inp_Open step ("" when none); it is also logged, never shown.
extern char inp_ErrorText[INP_ERROR_TEXT_SIZE];

// Brings every global back to its start state; closes the devices first.
void inp_Reset();

int inp_Open(host_Window* window, void* instance, uint32_t flags); // 1 ok, 0 failure
void inp_Close();
void inp_ReadMouse();
void inp_ReadKeyboard();
void inp_Update();
void inp_SetCursorPos(int32_t x, int32_t y);
void inp_SetMouseSpeed(int32_t value);
void inp_LimitMouse(int32_t flag); // 0 opens the limits (saving them), 1 restores them
void inp_ClearButtons();
void inp_ClearClicks();
void inp_ClearButtonsMask(uint32_t mask);
int inp_AcquireMouse(int32_t flag);
int inp_AcquireKeyboard(int32_t flag);
int32_t inp_ScanToChar(int32_t shift, int32_t control, int32_t alt, int32_t scan);
