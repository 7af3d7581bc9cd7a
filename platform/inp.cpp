// Keyboard and mouse input over the buffered devices of host/input. The frame driver calls
// inp_Update and then inp_ReadMouse once a frame; the window system reads inp_Frame, the last
// key and the key tables. Every change of a button state is queued and handed out one per
// frame, so that two clicks between frames reach two frames.
#include "platform/inp.h"

#include <cstdio>
#include <cstring>

#include "host/input.h"
#include "platform/err.h"
#include "platform/tb.h"

// Turns device records into one input record per frame. inp_ReadMouse folds mouse data into
// inp_Current, and click_logic makes clicks, double clicks and drags of it, queues the record when
// it differs from inp_Published and then publishes it. inp_Update hands the oldest queued change
// to inp_Frame and reads the keyboard; cursor position and wheel total skip the queue and come
// straight from inp_Published. Because inp_Update runs before inp_ReadMouse, a mouse change read
// in one frame reaches inp_Frame in the next at the earliest.
inp_State inp_Current;
inp_State inp_Published;
inp_State inp_Frame;
// The lowest slot in use is the oldest change. Filling starts at slot 1, so slot 0 stays empty.
inp_State inp_Queue[INP_QUEUE_SIZE];

int32_t inp_MinX = 0, inp_MaxX = 790, inp_MinY = 0, inp_MaxY = 599;
int32_t inp_Speed = 256;
int32_t inp_CursorFree = 1;
// Nonzero exchanges the press and release events of left and right in inp_ReadMouse; the held
// fields stay with the physical button.
int32_t inp_Swapped;
// While set, click_logic returns before publishing, so the position inp_Frame takes from
// inp_Published stands still too.
int32_t inp_Disabled;
int32_t inp_ClickTaken;

uint8_t inp_KeyDown[INP_KEYS];
// Set on release and cleared here by inp_Reset alone, so a reader that wants one event per release
// has to clear the entry itself.
uint8_t inp_KeyReleased[INP_KEYS];
int32_t inp_LastKey;
int32_t inp_CharTable[256];
char inp_ErrorText[INP_ERROR_TEXT_SIZE];

namespace {

constexpr int32_t kLimitOpen = 32000;
constexpr int64_t kNone = -1;
// Far below the type's maximum, so that adding a repeat delay or step cannot overflow.
constexpr int64_t kFarFuture = INT64_MAX / 4;

// Created by inp_Open and released by inp_Close; null while closed. An open that fails halfway
// keeps what it had made until the next inp_Close.
host_Input* g_input;
host_InputDevice* g_mouse;
host_InputDevice* g_keyboard;
host_Window* g_window;
uint32_t g_flags;

int32_t g_saved_limits[4] = {0, 790, 0, 599};

// Click timing; start counts are kNone while no press is timed.
int64_t g_last_click = kNone;
int64_t g_left_start = kNone, g_right_start = kNone, g_middle_start = kNone;
// Shared by the three buttons: the press whose timing started last sets it.
int32_t g_anchor_x, g_anchor_y;

int32_t g_repeat_key;
int64_t g_repeat_next = kFarFuture;

int64_t now() { return tb_Calls.load(); }

int16_t clamp16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Each axis is tested alone: 3 right and 3 down is still a click, 4 in one direction is a drag.
bool far_from_anchor(const inp_State& s) {
  int32_t dx = s.x - g_anchor_x, dy = s.y - g_anchor_y;
  return dx > INP_DRAG_DISTANCE || dx < -INP_DRAG_DISTANCE || dy > INP_DRAG_DISTANCE || dy < -INP_DRAG_DISTANCE;
}

// Held and drag fields are states, not events, so they survive from datum to datum.
void clear_events(inp_State& s) {
  s.left_released = s.left_pressed = s.left_dblclick = 0;
  s.right_released = s.right_pressed = 0;
  s.middle_released = s.middle_pressed = 0;
  s.wheel_down = s.wheel_up = 0;
}

// Position is left out, or plain movement would fill the queue. The pressed fields are left out
// too; a press shows through its held field.
bool changed(const inp_State& a, const inp_State& b) {
  return a.left_released != b.left_released || a.left_held != b.left_held || a.left_drag != b.left_drag ||
         a.left_dblclick != b.left_dblclick || a.right_released != b.right_released ||
         a.right_held != b.right_held || a.right_drag != b.right_drag ||
         a.middle_released != b.middle_released || a.middle_held != b.middle_held ||
         a.middle_drag != b.middle_drag || a.wheel_down != b.wheel_down || a.wheel_up != b.wheel_up;
}

// Appends after the highest slot in use (slot 1 for an empty queue). The slots in use always
// form one run; before it reaches the end it is moved down to slot 1, so that a newer change
// never lands below an older one. A full queue lets the newest change replace slot 31.
void queue_append(const inp_State& s) {
  int lo = -1, hi = -1;
  for (int i = 0; i < INP_QUEUE_SIZE; i++) {
    if (!inp_Queue[i].queued) continue;
    if (lo < 0) lo = i;
    hi = i;
  }
  // With slots 5 to 30 in use the run moves to 1 to 26 and the new change goes to 27. Copying
  // upward is sound because the target lies below the source; the loop after it frees 27 to 30,
  // which would otherwise be handed out twice.
  if (hi >= INP_QUEUE_SIZE - 2 && lo > 1) {
    int to = 1;
    for (int i = lo; i <= hi; i++) inp_Queue[to++] = inp_Queue[i];
    for (int i = to; i <= hi; i++) inp_Queue[i].queued = 0;
    hi = to - 1;
  }
  int slot = hi < 0 ? 1 : (hi >= INP_QUEUE_SIZE - 2 ? INP_QUEUE_SIZE - 1 : hi + 1);
  inp_Queue[slot] = s;
  inp_Queue[slot].queued = 1;
}

// A right or middle button. `fresh` is set only for the pass right after the datum that
// brought the event, so that an event is acted on once.
void button_logic(inp_State& s, int32_t& released, int32_t held, int32_t& drag, int64_t& start,
                  bool fresh, bool right, int64_t c) {
  // Once a drag has begun start is kNone again, so this restarts the timing, but the !drag test
  // below keeps that without effect.
  if (held && start == kNone) {
    start = c;
    g_anchor_x = s.x;
    g_anchor_y = s.y;
  }
  if (start != kNone && !drag && held && (c - start > INP_DRAG_TIME || far_from_anchor(s))) {
    drag = 1;
    start = kNone;
  }
  // With swapped buttons the release event belongs to the other button: the end of this
  // button's hold is then what ends its drag.
  bool ended = (fresh && released) || (inp_Swapped && !held);
  if (!ended) return;
  if (drag) {
    // The release that ends a drag is swallowed, so consumers see the drag field fall and no
    // click.
    released = 0;
    drag = 0;
    // The end of a right drag also drops the left button's hold; the next left press datum sets it
    // again.
    if (right) s.left_held = s.left_drag = 0;
  }
  start = kNone;
}

// Runs with fresh set after a wheel or button datum, and once without it at the end of
// inp_ReadMouse. That last pass lets a held button become a drag by time alone, and keeps a
// release still standing in inp_Current from counting twice.
void click_logic(bool fresh) {
  if (inp_Disabled) return;
  int64_t c = now();
  inp_State& s = inp_Current;
  bool left_released = fresh && s.left_released;

  // Tested before the release is handled, so that a long press whose release has just arrived
  // still ends as a drag: pressed at 100 and released at 116, 16 > 15 sets left_drag and the
  // release is dropped below.
  if (g_left_start != kNone && (c - g_left_start > INP_DRAG_TIME || far_from_anchor(s))) {
    s.left_drag = 1;
    g_left_start = kNone;
    g_last_click = kNone;
  }
  // The window system used the press, so its release is swallowed once, and it cannot serve as the
  // first half of a double click.
  if (left_released && inp_ClickTaken) {
    s.left_released = s.left_held = s.left_drag = 0;
    inp_ClickTaken = 0;
    g_left_start = kNone;
    g_last_click = kNone;
  } else {
    if (s.left_held && g_left_start == kNone) {
      g_left_start = c;
      g_anchor_x = s.x;
      g_anchor_y = s.y;
    }
    // Too old for a double click. A press under way loses its start count as well and is timed
    // anew from the next pass.
    if (g_last_click != kNone && c - g_last_click > INP_DOUBLE_TIME) {
      g_last_click = kNone;
      g_left_start = kNone;
    }
    bool done = false;
    if (left_released && g_last_click != kNone) {
      // After a click at 100, a release at 139 is a double click and replaces the plain release;
      // at exactly 140 it falls to the else branch and counts as a new first click.
      if (c - g_last_click < INP_DOUBLE_TIME) {
        s.left_dblclick = 1;
        s.left_released = 0;
        g_left_start = kNone;
        g_last_click = kNone;
        done = true;
      } else {
        g_last_click = kNone;
      }
    }
    if (!done && left_released) {
      g_left_start = kNone;
      if (s.left_drag) {
        s.left_released = 0;
        s.left_drag = 0;
        g_last_click = kNone;
      } else {
        // The first click is reported at once, without waiting for a second; a double click
        // therefore follows a normal click.
        g_last_click = c;
      }
    }
    // With swapped buttons left_released reports the other button, so the fall of left_held has to
    // end the left timing and drag.
    if (inp_Swapped && !s.left_held) {
      g_left_start = kNone;
      s.left_drag = 0;
    }
  }
  button_logic(s, s.right_released, s.right_held, s.right_drag, g_right_start, fresh, true, c);
  button_logic(s, s.middle_released, s.middle_held, s.middle_drag, g_middle_start, fresh, false, c);

  if (changed(s, inp_Published)) queue_append(s);
  // Published even without a queued change, because inp_Update takes the cursor position from
  // here.
  inp_Published = s;
}

void set_button(inp_State& s, uint32_t ofs, bool down) {
  int32_t *released, *held, *pressed;
  switch (ofs) {
  case HOST_MOUSE_BUTTON0: released = &s.left_released; held = &s.left_held; pressed = &s.left_pressed; break;
  case HOST_MOUSE_BUTTON1: released = &s.right_released; held = &s.right_held; pressed = &s.right_pressed; break;
  case HOST_MOUSE_BUTTON2: released = &s.middle_released; held = &s.middle_held; pressed = &s.middle_pressed; break;
  default: return;
  }
  if (down) {
    *held = 1;
    *released = 0;
    // A left press during a right drag counts as held but raises no press event.
    if (ofs != HOST_MOUSE_BUTTON0 || !inp_Frame.right_drag) *pressed = 1;
  } else {
    *released = 1;
    *held = 0;
  }
}

void open_error(const char* step, uint32_t code) {
  snprintf(inp_ErrorText, sizeof inp_ErrorText, "%s\n\nError = %08x", step, code);
  err_Log(__FILE__, __LINE__, inp_ErrorText, ERR_CH_ERROR);
}

void note_error(const char* text) {
  snprintf(inp_ErrorText, sizeof inp_ErrorText, "%s", text);
  err_Log(__FILE__, __LINE__, inp_ErrorText, ERR_CH_ERROR);
}

// Giving a device up reports 1 whatever the host returns; without a device the result is 0.
int acquire(host_InputDevice* device, int32_t flag) {
  if (!device) return 0;
  if (flag) return host_InputAcquire(device) == HOST_INPUT_OK ? 1 : 0;
  host_InputUnacquire(device);
  return 1;
}

} // namespace

void inp_Reset() {
  inp_Close();
  inp_Current = inp_Published = inp_Frame = inp_State{};
  memset(inp_Queue, 0, sizeof inp_Queue);
  inp_MinX = 0;
  inp_MaxX = 790;
  inp_MinY = 0;
  inp_MaxY = 599;
  // Saved limits are reset as well, so that inp_LimitMouse(1) without an earlier 0 yields the
  // defaults.
  g_saved_limits[0] = inp_MinX;
  g_saved_limits[1] = inp_MaxX;
  g_saved_limits[2] = inp_MinY;
  g_saved_limits[3] = inp_MaxY;
  inp_Speed = 256;
  inp_CursorFree = 1;
  inp_Swapped = 0;
  inp_Disabled = 0;
  inp_ClickTaken = 0;
  memset(inp_KeyDown, 0, sizeof inp_KeyDown);
  memset(inp_KeyReleased, 0, sizeof inp_KeyReleased);
  inp_LastKey = 0;
  // No key built by inp_ScanToChar is negative, so the table matches nothing until inp_Open fills
  // it.
  for (int32_t& e : inp_CharTable) e = -1;
  inp_ErrorText[0] = 0;
  g_flags = 0;
  g_last_click = kNone;
  g_left_start = g_right_start = g_middle_start = kNone;
  g_anchor_x = g_anchor_y = 0;
  g_repeat_key = 0;
  g_repeat_next = kFarFuture;
}

int inp_Open(host_Window* window, void* instance, uint32_t flags) {
  (void)instance; // no program instance on Linux
  // Must come before the assignments below, since it clears g_window. It also releases what an
  // earlier failed open left behind.
  inp_Close();
  inp_ErrorText[0] = 0;
  g_window = window;
  g_flags = flags;

  uint32_t r = host_InputCreate(HOST_INPUT_VERSION, &g_input);
  if (r != HOST_INPUT_OK) {
    switch (r) {
    case HOST_INPUT_ERR_BETAVERSION: note_error("DirectInputCreate-BetadiVersion"); break;
    case HOST_INPUT_ERR_INVALIDPARAM: note_error("DirectInputCreate-Invalidparam"); break;
    case HOST_INPUT_ERR_OLDVERSION: note_error("DirectInputCreate-OldVersion"); break;
    default: note_error("DirectInputCreate-OutOfMemory"); break;
    }
    g_input = nullptr;
    return 0;
  }

  // Mouse.
  if ((r = host_InputCreateDevice(g_input, HOST_INPUT_MOUSE, &g_mouse)) != HOST_INPUT_OK) {
    open_error("CreateDevice(SysMouse)", r);
    return 0;
  }
  if ((r = host_InputSetDataFormat(g_mouse, HOST_INPUT_MOUSE)) != HOST_INPUT_OK) {
    open_error("SetDataFormat(SysMouse, dfDIMouse)", r);
    return 0;
  }
  uint32_t level = (flags & INP_FLAG_BACKGROUND) ? (HOST_INPUT_NONEXCLUSIVE | HOST_INPUT_BACKGROUND)
                                                 : (HOST_INPUT_EXCLUSIVE | HOST_INPUT_FOREGROUND);
  // A refusal here is logged and the open goes on, so inp_ErrorText may hold text although 1 is
  // returned. For the keyboard the same step is fatal.
  r = host_InputSetCooperativeLevel(g_mouse, window, level);
  if (r == HOST_INPUT_ERR_INVALIDPARAM) note_error("SetCooperativeLevel(SysMouse):InvalidParam");
  else if (r == HOST_INPUT_ERR_NOTINITIALIZED) note_error("SetCooperativeLevel(SysMouse):DIERR_NOTINITIALIZED ");
  else if (r != HOST_INPUT_OK) note_error("SetCooperativeLevel(SysMouse):Unknown-error");
  if ((r = host_InputSetEventNotification(g_mouse, nullptr)) != HOST_INPUT_OK) {
    open_error("SetEventNotification(SysMouse)", r);
    return 0;
  }
  if ((r = host_InputSetBufferSize(g_mouse, INP_BUFFER_RECORDS)) != HOST_INPUT_OK) {
    open_error("Set buffer size(SysMouse)", r);
    return 0;
  }
  host_InputAcquire(g_mouse); // may fail while the window is inactive; its activation retries
  // All three records start at the same place, or the first inp_Update would make the cursor jump.
  inp_Current.x = inp_Published.x = inp_Frame.x = 200;
  inp_Current.y = inp_Published.y = inp_Frame.y = 200;
  inp_Current.wheel = inp_Published.wheel = inp_Frame.wheel = 0;

  // Keyboard.
  if ((r = host_InputCreateDevice(g_input, HOST_INPUT_KEYBOARD, &g_keyboard)) != HOST_INPUT_OK) {
    open_error("CreateDevice(GUID_SysKeyboard)", r);
    return 0;
  }
  if ((r = host_InputSetDataFormat(g_keyboard, HOST_INPUT_KEYBOARD)) != HOST_INPUT_OK) {
    open_error("SetDataFormat(&c_dfDIKeyboard)", r);
    return 0;
  }
  r = host_InputSetCooperativeLevel(g_keyboard, window, HOST_INPUT_NONEXCLUSIVE | HOST_INPUT_BACKGROUND);
  if (r != HOST_INPUT_OK) {
    open_error("SetCooperativeLevel(&c_dfDIKeyboard)", r);
    return 0;
  }
  if ((r = host_InputSetBufferSize(g_keyboard, INP_BUFFER_RECORDS)) != HOST_INPUT_OK) {
    open_error("Set buffer size(SysKeyboard)", r);
    return 0;
  }
  host_InputAcquire(g_keyboard);

  // The character table; AltGr (control + alt) counts as alt alone.
  for (int ch = 0; ch < 256; ch++) {
    int32_t key = host_InputKeyForChar(static_cast<uint8_t>(ch));
    if (key < 0) {
      inp_CharTable[ch] = -1;
      continue;
    }
    int32_t shift = (key >> 8) & 0xFF;
    // The state bits are 1 shift, 2 control, 4 alt. A key of 0x0610 is stored as 0x0410, and state
    // 7 becomes 5, so such characters are found by asking for alt without control.
    if ((shift & 6) == 6) shift = (shift & ~6) | 4;
    inp_CharTable[ch] = (shift << 8) | (key & 0xFF);
  }
  return 1;
}

// Devices are given up and released before the input object they came from. Nulled pointers make a
// second call do nothing; records and key tables keep their contents.
void inp_Close() {
  g_window = nullptr;
  if (g_keyboard) host_InputUnacquire(g_keyboard);
  if (g_mouse) host_InputUnacquire(g_mouse);
  if (g_keyboard) host_InputReleaseDevice(g_keyboard);
  if (g_mouse) host_InputReleaseDevice(g_mouse);
  g_keyboard = g_mouse = nullptr;
  if (g_input) host_InputRelease(g_input);
  g_input = nullptr;
}

void inp_ReadMouse() {
  inp_State& s = inp_Current;
  s.dx = s.dy = s.dwheel = 0;
  if (!g_mouse) return;
  for (;;) {
    host_InputDatum d;
    // One datum per call, so that each button change gets its own click_logic pass and several
    // clicks in one read stay apart.
    uint32_t n = 1;
    uint32_t r = host_InputGetData(g_mouse, &d, &n);
    if ((r != HOST_INPUT_OK && r != HOST_INPUT_BUFFER_OVERFLOW) || n == 0) break;
    clear_events(s);
    // The 64-bit product cannot overflow before the division. At speed 384 a movement of 3 gives
    // 1152 / 256 = 4, and -3 gives -4; the remainder is dropped.
    int64_t scaled = static_cast<int64_t>(d.data) * inp_Speed;
    if (d.ofs == HOST_MOUSE_X || d.ofs == HOST_MOUSE_Y) {
      int32_t amount = static_cast<int32_t>(scaled / 256);
      int16_t& pos = d.ofs == HOST_MOUSE_X ? s.x : s.y;
      // The limits are applied after the loop, so the drag test inside it sees the unlimited
      // position. dx and dy hold the last datum of their axis, not a sum.
      pos = clamp16(pos + amount);
      (d.ofs == HOST_MOUSE_X ? s.dx : s.dy) = clamp16(amount);
    } else if (d.ofs == HOST_MOUSE_WHEEL) {
      // Truncated toward zero as the axes are, so that one notch up and one down are alike;
      // a slow speed still moves every notch by one step in its direction.
      int32_t amount = static_cast<int32_t>(scaled / 256);
      if (amount == 0 && d.data != 0) amount = d.data > 0 ? 1 : -1;
      if (amount > 0) s.wheel_up = 1;
      if (amount < 0) s.wheel_down = 1;
      s.dwheel = clamp16(amount);
      s.wheel = static_cast<int16_t>(s.wheel + amount); // the total wraps as a 16-bit count
      click_logic(true);
    } else if (d.ofs >= HOST_MOUSE_BUTTON0 && d.ofs <= HOST_MOUSE_BUTTON2) {
      // The datum is still taken from the buffer, so that it is not acted on after input is
      // enabled again.
      if (inp_Disabled) continue;
      set_button(s, d.ofs, (d.data & HOST_INPUT_DOWN) != 0);
      // A left press under swapping ends as left_held = 1 and right_pressed = 1.
      if (inp_Swapped) {
        int32_t t = s.left_released;
        s.left_released = s.right_released;
        s.right_released = t;
        t = s.left_pressed;
        s.left_pressed = s.right_pressed;
        s.right_pressed = t;
      }
      click_logic(true);
    }
  }
  s.x = clamp16(clamp(s.x, inp_MinX, inp_MaxX));
  s.y = clamp16(clamp(s.y, inp_MinY, inp_MaxY));
  if ((g_flags & INP_FLAG_SYSCURSOR) && g_window) {
    int32_t sx, sy;
    host_InputGetCursorPos(g_window, &sx, &sy);
    if (inp_CursorFree) {
      s.x = clamp16(clamp(sx, inp_MinX, inp_MaxX));
      s.y = clamp16(clamp(sy, inp_MinY, inp_MaxY));
    } else {
      // While the cursor is held, its distance from the frame's position is the movement: frame
      // 200 and system cursor 207 add 7 to x, then the cursor is put back to 200 for the next
      // measurement.
      s.x = clamp16(s.x + (sx - inp_Frame.x));
      s.y = clamp16(s.y + (sy - inp_Frame.y));
      host_InputSetCursorPos(g_window, inp_Frame.x, inp_Frame.y);
    }
  }
  click_logic(false);
}

void inp_Update() {
  // With the cursor held, inp_Frame keeps its position, which inp_ReadMouse uses as the point to
  // return to.
  if (inp_CursorFree) {
    inp_Frame.x = inp_Published.x;
    inp_Frame.y = inp_Published.y;
    inp_Frame.wheel = inp_Published.wheel;
  }
  inp_Frame.left_released = inp_Frame.left_pressed = inp_Frame.left_dblclick = 0;
  inp_Frame.right_released = inp_Frame.right_pressed = 0;
  inp_Frame.middle_released = inp_Frame.middle_pressed = 0;
  // The double click, the wheel's events and the movements last one frame too; left standing
  // they would repeat every frame until the next change came.
  inp_Frame.wheel_down = inp_Frame.wheel_up = 0;
  inp_Frame.dx = inp_Frame.dy = inp_Frame.dwheel = 0;
  for (inp_State& slot : inp_Queue) {
    if (!slot.queued) continue;
    inp_Frame.dx = slot.dx;
    inp_Frame.dy = slot.dy;
    inp_Frame.dwheel = slot.dwheel;
    // Copies the 60 bytes from left_released up to queued, so it depends on the field order of
    // inp_State. Position and wheel total lie before that range and are not taken from the slot.
    memcpy(&inp_Frame.left_released, &slot.left_released,
           offsetof(inp_State, queued) - offsetof(inp_State, left_released));
    slot.queued = 0;
    // A press and its release read in one step: the window system takes the press after the
    // release was queued, and the release it means to swallow is this one, not the next click's.
    if (inp_Frame.left_released && inp_ClickTaken) {
      inp_Frame.left_released = inp_Frame.left_held = inp_Frame.left_drag = 0;
      inp_ClickTaken = 0;
      // Otherwise the swallowed release would make the next click a double click.
      g_last_click = kNone;
    }
    break;
  }
  inp_ReadKeyboard();
}

void inp_ReadKeyboard() {
  inp_LastKey = 0;
  bool went_down = false;
  int64_t c = now();
  if (g_keyboard) {
    for (;;) {
      host_InputDatum d;
      uint32_t n = 1;
      uint32_t r = host_InputGetData(g_keyboard, &d, &n);
      if ((r != HOST_INPUT_OK && r != HOST_INPUT_BUFFER_OVERFLOW) || n == 0) break;
      if (inp_Disabled) continue;
      // The cast keeps the index within the 256 entries of the key tables.
      uint8_t scan = static_cast<uint8_t>(d.ofs);
      if (d.data & HOST_INPUT_DOWN) {
        // When several keys go down in one frame, the last one wins and takes over the repeat.
        inp_LastKey = scan;
        inp_KeyDown[scan] = 1;
        went_down = true;
      } else {
        inp_KeyDown[scan] = 0;
        inp_KeyReleased[scan] = 1;
      }
    }
  }
  if (went_down) {
    g_repeat_key = inp_LastKey;
    g_repeat_next = c + INP_REPEAT_DELAY;
  } else if (g_repeat_key && inp_KeyDown[g_repeat_key]) {
    // Pressed at 100, the key has its next count at 109 and repeats from 115 on (114 < 115); that
    // sets 115, so the following repeat comes from 121 on.
    if (g_repeat_next + INP_REPEAT_STEP < c) {
      inp_LastKey = g_repeat_key;
      // Set to the current count rather than advanced by a step, so a slow frame gives one repeat
      // and no burst to catch up.
      g_repeat_next = c;
    }
  } else {
    // Releasing the repeating key ends the repeat, even while an older key is still down.
    g_repeat_key = 0;
    g_repeat_next = kFarFuture;
  }
}

void inp_SetCursorPos(int32_t x, int32_t y) {
  int16_t cx = clamp16(x), cy = clamp16(y);
  // All three records move together, so that neither the next inp_Update nor the next movement
  // starts from the old place. The limits are not applied here; the next inp_ReadMouse does that.
  inp_Published.x = inp_Current.x = inp_Frame.x = cx;
  inp_Published.y = inp_Current.y = inp_Frame.y = cy;
  // While the mouse follows the system cursor, that cursor must move too, or the next read
  // would take the old position back.
  if (g_window && (!inp_CursorFree || (g_flags & INP_FLAG_SYSCURSOR))) host_InputSetCursorPos(g_window, cx, cy);
}

// 0 keeps the device's own scale and 128 gives one and a half times it. At -256 axis data no
// longer moves the position, while a wheel notch still counts as one step.
void inp_SetMouseSpeed(int32_t value) { inp_Speed = value + 256; }

void inp_LimitMouse(int32_t flag) {
  if (flag == 0) {
    // Calls with 0 and 1 have to alternate: a second 0 would save the opened limits over the real
    // ones. Other values change nothing.
    g_saved_limits[0] = inp_MinX;
    g_saved_limits[1] = inp_MaxX;
    g_saved_limits[2] = inp_MinY;
    g_saved_limits[3] = inp_MaxY;
    inp_MinX = inp_MinY = -kLimitOpen;
    inp_MaxX = inp_MaxY = kLimitOpen;
  } else if (flag == 1) {
    inp_MinX = g_saved_limits[0];
    inp_MaxX = g_saved_limits[1];
    inp_MinY = g_saved_limits[2];
    inp_MaxY = g_saved_limits[3];
  }
}

void inp_ClearButtons() {
  // inp_Current and inp_Published are cleared alike, so the next pass finds no difference to
  // queue. Changes queued before the call are still handed out, and left_released is kept.
  for (inp_State* s : {&inp_Current, &inp_Published, &inp_Frame}) {
    s->left_held = s->left_drag = s->left_pressed = 0;
    s->right_released = s->right_held = s->right_drag = s->right_pressed = 0;
  }
}

void inp_ClearClicks() {
  for (inp_State* s : {&inp_Current, &inp_Published, &inp_Frame})
    s->right_released = s->right_held = s->right_drag = s->right_pressed = 0;
}

void inp_ClearButtonsMask(uint32_t mask) {
  // Bits 0 to 2 are left pressed, released and held, bits 3 to 5 the same for right. Swapping
  // exchanges the two groups, so 0x01 becomes 0x08.
  if (inp_Swapped) mask = (mask & ~0x3Fu) | ((mask & 0x07) << 3) | ((mask >> 3) & 0x07);
  // inp_Current is not cleared, so a button still down differs from inp_Published in the next pass
  // and is queued as held again.
  for (inp_State* s : {&inp_Frame, &inp_Published}) {
    if (mask & 0x01) s->left_pressed = 0;
    if (mask & 0x02) s->left_released = 0;
    if (mask & 0x04) s->left_held = 0;
    if (mask & 0x08) s->right_pressed = 0;
    if (mask & 0x10) s->right_released = 0;
    if (mask & 0x20) s->right_held = 0;
  }
}

int inp_AcquireMouse(int32_t flag) { return acquire(g_mouse, flag); }
int inp_AcquireKeyboard(int32_t flag) { return acquire(g_keyboard, flag); }

int32_t inp_ScanToChar(int32_t shift, int32_t control, int32_t alt, int32_t scan) {
  // The numeric pad is answered first, so its keys give digits and signs whatever the shift state
  // or the character table says.
  switch (scan) {
  case 71: return '7';
  case 72: return '8';
  case 73: return '9';
  case 74: return '-';
  case 75: return '4';
  case 76: return '5';
  case 77: return '6';
  case 78: return '+';
  case 79: return '1';
  case 80: return '2';
  case 81: return '3';
  case 82: return '0';
  default: break;
  }
  int32_t key = (((shift ? 1 : 0) | (control ? 2 : 0) | (alt ? 4 : 0)) << 8) | (scan & 0xFF);
  // When several characters share a key, the lowest code is returned; 0 stands for no match.
  for (int ch = 0; ch < 256; ch++)
    if (inp_CharTable[ch] == key) return ch;
  return 0;
}
