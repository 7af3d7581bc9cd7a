// Buffered mouse and keyboard devices over SDL events. Each device keeps a ring of data that
// the window's pump fills and the input layer drains; the exclusive mouse runs in SDL's
// relative mode, the non-exclusive one follows the system cursor (its moves, not its warps).
// Keys travel as set-1 scan codes; characters come from fixed layout tables, so typing is the
// same on every machine.
#include "host/input.h"

#include <cstring>

#include "host/window.h"
#include "host/window_sdl.h"

// Turns SDL events and injected data into queues, one per device, that a caller empties with
// host_InputGetData. The caller creates the single input object, then a device, gives it a format,
// a level and a buffer size, and acquires it; these settings are refused while it is acquired.
// Data go to the first acquired device of the matching kind, while the key tap sees key data
// either way. The state is file-wide and has no locks, so the event pump and the reader belong on
// one thread. The last cursor position links acquiring, warping and motion events, as
// non-exclusive movement is measured from it.
struct host_Input {
  int created;
  uint32_t version;
};

// A slot of the fixed device table, free while used is 0. The queue begins at ring[head] and holds
// count data; buffer_size limits count, but indexes wrap at HOST_INPUT_MAX_BUFFER whatever
// buffer_size is. A zeroed slot is the start state: no format, no window, level 0 and a buffer
// size of 0.
struct host_InputDevice {
  int used;
  host_InputKind kind;
  int format_set;
  uint32_t level;
  host_Window* window;
  uint32_t buffer_size;
  int acquired;
  // Set when a datum is dropped; cleared once host_InputGetData has reported it, or by a new
  // acquisition.
  int overflow;
  uint32_t head;
  uint32_t count;
  host_InputDatum ring[HOST_INPUT_MAX_BUFFER];
};

namespace {

host_Input g_input;
host_InputDevice g_devices[HOST_INPUT_MAX_DEVICES];
// Shared by the devices, so mouse and keyboard data can be put back into their common order. It is
// raised before use, so the first datum after a reset gets 1.
uint32_t g_sequence;
host_KeyLayout g_layout;
int32_t g_fake_cursor_x, g_fake_cursor_y; // the headless window's system cursor
int32_t g_last_x, g_last_y;               // the followed cursor's last position
int g_relative;                           // SDL's relative mode is on for us

// Ties a character to the key and modifiers that type it. The German '@' is scan code 0x10 with
// AltGr (6), which host_InputKeyForChar returns as 0x610. ch is unsigned because codes such as
// 0xDF do not fit a signed char.
struct KeyChar {
  uint8_t ch;
  uint8_t scan;
  uint8_t shift; // 1 shift, 2 control, 4 alt; AltGr is 6
};

// Keys common to both layouts.
constexpr KeyChar kCommonKeys[] = {
    {8, 0x0E, 0}, {9, 0x0F, 0}, {13, 0x1C, 0}, {27, 0x01, 0}, {' ', 0x39, 0},
};

// German (QWERTZ) layout, code page 1252.
constexpr KeyChar kGermanKeys[] = {
    {'^', 0x29, 0}, {0xB0, 0x29, 1},
    {'1', 0x02, 0}, {'!', 0x02, 1},
    {'2', 0x03, 0}, {'"', 0x03, 1}, {0xB2, 0x03, 6},
    {'3', 0x04, 0}, {0xA7, 0x04, 1}, {0xB3, 0x04, 6},
    {'4', 0x05, 0}, {'$', 0x05, 1},
    {'5', 0x06, 0}, {'%', 0x06, 1},
    {'6', 0x07, 0}, {'&', 0x07, 1},
    {'7', 0x08, 0}, {'/', 0x08, 1}, {'{', 0x08, 6},
    {'8', 0x09, 0}, {'(', 0x09, 1}, {'[', 0x09, 6},
    {'9', 0x0A, 0}, {')', 0x0A, 1}, {']', 0x0A, 6},
    {'0', 0x0B, 0}, {'=', 0x0B, 1}, {'}', 0x0B, 6},
    {0xDF, 0x0C, 0}, {'?', 0x0C, 1}, {'\\', 0x0C, 6},
    {0xB4, 0x0D, 0}, {'`', 0x0D, 1},
    {'q', 0x10, 0}, {'Q', 0x10, 1}, {'@', 0x10, 6},
    {'w', 0x11, 0}, {'W', 0x11, 1},
    {'e', 0x12, 0}, {'E', 0x12, 1}, {0x80, 0x12, 6},
    {'r', 0x13, 0}, {'R', 0x13, 1},
    {'t', 0x14, 0}, {'T', 0x14, 1},
    {'z', 0x15, 0}, {'Z', 0x15, 1},
    {'u', 0x16, 0}, {'U', 0x16, 1},
    {'i', 0x17, 0}, {'I', 0x17, 1},
    {'o', 0x18, 0}, {'O', 0x18, 1},
    {'p', 0x19, 0}, {'P', 0x19, 1},
    {0xFC, 0x1A, 0}, {0xDC, 0x1A, 1},
    {'+', 0x1B, 0}, {'*', 0x1B, 1}, {'~', 0x1B, 6},
    {'a', 0x1E, 0}, {'A', 0x1E, 1},
    {'s', 0x1F, 0}, {'S', 0x1F, 1},
    {'d', 0x20, 0}, {'D', 0x20, 1},
    {'f', 0x21, 0}, {'F', 0x21, 1},
    {'g', 0x22, 0}, {'G', 0x22, 1},
    {'h', 0x23, 0}, {'H', 0x23, 1},
    {'j', 0x24, 0}, {'J', 0x24, 1},
    {'k', 0x25, 0}, {'K', 0x25, 1},
    {'l', 0x26, 0}, {'L', 0x26, 1},
    {0xF6, 0x27, 0}, {0xD6, 0x27, 1},
    {0xE4, 0x28, 0}, {0xC4, 0x28, 1},
    {'#', 0x2B, 0}, {'\'', 0x2B, 1},
    {'<', 0x56, 0}, {'>', 0x56, 1}, {'|', 0x56, 6},
    {'y', 0x2C, 0}, {'Y', 0x2C, 1},
    {'x', 0x2D, 0}, {'X', 0x2D, 1},
    {'c', 0x2E, 0}, {'C', 0x2E, 1},
    {'v', 0x2F, 0}, {'V', 0x2F, 1},
    {'b', 0x30, 0}, {'B', 0x30, 1},
    {'n', 0x31, 0}, {'N', 0x31, 1},
    {'m', 0x32, 0}, {'M', 0x32, 1}, {0xB5, 0x32, 6},
    {',', 0x33, 0}, {';', 0x33, 1},
    {'.', 0x34, 0}, {':', 0x34, 1},
    {'-', 0x35, 0}, {'_', 0x35, 1},
};

// US (QWERTY) layout.
constexpr KeyChar kUsKeys[] = {
    {'`', 0x29, 0}, {'~', 0x29, 1},
    {'1', 0x02, 0}, {'!', 0x02, 1},
    {'2', 0x03, 0}, {'@', 0x03, 1},
    {'3', 0x04, 0}, {'#', 0x04, 1},
    {'4', 0x05, 0}, {'$', 0x05, 1},
    {'5', 0x06, 0}, {'%', 0x06, 1},
    {'6', 0x07, 0}, {'^', 0x07, 1},
    {'7', 0x08, 0}, {'&', 0x08, 1},
    {'8', 0x09, 0}, {'*', 0x09, 1},
    {'9', 0x0A, 0}, {'(', 0x0A, 1},
    {'0', 0x0B, 0}, {')', 0x0B, 1},
    {'-', 0x0C, 0}, {'_', 0x0C, 1},
    {'=', 0x0D, 0}, {'+', 0x0D, 1},
    {'q', 0x10, 0}, {'Q', 0x10, 1},
    {'w', 0x11, 0}, {'W', 0x11, 1},
    {'e', 0x12, 0}, {'E', 0x12, 1},
    {'r', 0x13, 0}, {'R', 0x13, 1},
    {'t', 0x14, 0}, {'T', 0x14, 1},
    {'y', 0x15, 0}, {'Y', 0x15, 1},
    {'u', 0x16, 0}, {'U', 0x16, 1},
    {'i', 0x17, 0}, {'I', 0x17, 1},
    {'o', 0x18, 0}, {'O', 0x18, 1},
    {'p', 0x19, 0}, {'P', 0x19, 1},
    {'[', 0x1A, 0}, {'{', 0x1A, 1},
    {']', 0x1B, 0}, {'}', 0x1B, 1},
    {'a', 0x1E, 0}, {'A', 0x1E, 1},
    {'s', 0x1F, 0}, {'S', 0x1F, 1},
    {'d', 0x20, 0}, {'D', 0x20, 1},
    {'f', 0x21, 0}, {'F', 0x21, 1},
    {'g', 0x22, 0}, {'G', 0x22, 1},
    {'h', 0x23, 0}, {'H', 0x23, 1},
    {'j', 0x24, 0}, {'J', 0x24, 1},
    {'k', 0x25, 0}, {'K', 0x25, 1},
    {'l', 0x26, 0}, {'L', 0x26, 1},
    {';', 0x27, 0}, {':', 0x27, 1},
    {'\'', 0x28, 0}, {'"', 0x28, 1},
    {'\\', 0x2B, 0}, {'|', 0x2B, 1},
    {'z', 0x2C, 0}, {'Z', 0x2C, 1},
    {'x', 0x2D, 0}, {'X', 0x2D, 1},
    {'c', 0x2E, 0}, {'C', 0x2E, 1},
    {'v', 0x2F, 0}, {'V', 0x2F, 1},
    {'b', 0x30, 0}, {'B', 0x30, 1},
    {'n', 0x31, 0}, {'N', 0x31, 1},
    {'m', 0x32, 0}, {'M', 0x32, 1},
    {',', 0x33, 0}, {'<', 0x33, 1},
    {'.', 0x34, 0}, {'>', 0x34, 1},
    {'/', 0x35, 0}, {'?', 0x35, 1},
};

// sdl has 16 bits because SDL numbers its scancodes beyond 255. Left Ctrl is 0x1D and the extended
// right Ctrl 0x1D | 0x80 = 0x9D, so one byte tells the two apart.
struct ScanPair {
  uint16_t sdl;
  uint8_t scan;
};

// SDL scancodes (key positions) to set-1 scan codes; E0-prefixed keys carry 0x80.
constexpr ScanPair kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

// The range check comes before used is read, so a null pointer or one from outside the table is
// turned away without being dereferenced. A released device fails on used.
bool valid(const host_InputDevice* device) {
  return device && device >= g_devices && device < g_devices + HOST_INPUT_MAX_DEVICES && device->used;
}

host_InputKeyTap g_key_tap; // sees every key datum, acquired device or not

// The first match in table order wins: with two acquired devices of one kind, only the one in the
// lower slot receives data.
host_InputDevice* acquired_device(host_InputKind kind) {
  for (auto& d : g_devices)
    if (d.used && d.kind == kind && d.acquired) return &d;
  return nullptr;
}

// Appends behind the newest datum. With head 1023 and count 2 the index is 1025 % 1024 = 1. While
// buffer_size is 0, as in a new device, each datum is dropped and marked as overflow, so a size
// must be set before data can be kept.
void push(host_InputDevice* device, uint32_t ofs, int32_t data, uint32_t time) {
  if (device->count >= device->buffer_size) {
    device->overflow = 1; // the newest datum is lost, as the buffer's owner asked for no more
    return;
  }
  host_InputDatum& d = device->ring[(device->head + device->count) % HOST_INPUT_MAX_BUFFER];
  d.ofs = ofs;
  d.data = data;
  d.time = time;
  // A dropped datum has returned above and takes no number, so a loss leaves no gap in the
  // sequence; only the overflow flag tells of it.
  d.sequence = ++g_sequence;
  device->count++;
}

bool mouse_exclusive(const host_InputDevice* device) { return device->level & HOST_INPUT_EXCLUSIVE; }

// Calls SDL only when the mode changes and the window has an SDL window behind it. on must be 0 or
// 1, because it is compared directly with the remembered state.
void set_relative(host_Window* window, int on) {
  if (!host_WindowSdl(window) || g_relative == on) return;
  SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
  g_relative = on;
}

} // namespace

void host_InputReset() {
  // Relative mode belongs to SDL as a whole and would outlive the devices, so it is left here,
  // while the slots still hold their windows; the memset wipes them.
  for (auto& d : g_devices)
    if (d.used && d.acquired && d.kind == HOST_INPUT_MOUSE) set_relative(d.window, 0);
  memset(g_devices, 0, sizeof g_devices);
  g_input = host_Input{};
  g_key_tap = nullptr;
  g_sequence = 0;
  g_layout = HOST_LAYOUT_GERMAN;
  g_fake_cursor_x = g_fake_cursor_y = 0;
  g_last_x = g_last_y = 0;
  g_relative = 0;
}

// Hands out the address of the one static object, so a second call fails until host_InputRelease.
// *out is cleared early, so a refused version leaves a null pointer. 0x0700 passes, 0x0200 is too
// old and 0x0900 too new.
uint32_t host_InputCreate(uint32_t version, host_Input** out) {
  if (!out) return HOST_INPUT_ERR_INVALIDPARAM;
  *out = nullptr;
  if (version < HOST_INPUT_VERSION) return HOST_INPUT_ERR_OLDVERSION;
  if (version > HOST_INPUT_VERSION8) return HOST_INPUT_ERR_BETAVERSION;
  if (g_input.created) return HOST_INPUT_ERR_OUTOFMEMORY; // one input object per program
  g_input.created = 1;
  g_input.version = version;
  *out = &g_input;
  return HOST_INPUT_OK;
}

// The devices go first, so that each is unacquired and relative mode is left; then the cleared
// object can be created again. The layout and the key tap stay as they are.
void host_InputRelease(host_Input* input) {
  if (input != &g_input || !g_input.created) return;
  for (auto& d : g_devices)
    if (d.used) host_InputReleaseDevice(&d);
  g_input = host_Input{};
}

// Takes the first free slot and zeroes it, so no setting of an earlier device remains. Several
// devices of one kind may exist; with all four slots in use the call fails with
// HOST_INPUT_ERR_OUTOFMEMORY.
uint32_t host_InputCreateDevice(host_Input* input, host_InputKind kind, host_InputDevice** out) {
  if (!out) return HOST_INPUT_ERR_INVALIDPARAM;
  *out = nullptr;
  if (input != &g_input || !g_input.created) return HOST_INPUT_ERR_NOTINITIALIZED;
  if (kind != HOST_INPUT_MOUSE && kind != HOST_INPUT_KEYBOARD) return HOST_INPUT_ERR_INVALIDPARAM;
  for (auto& d : g_devices) {
    if (d.used) continue;
    memset(&d, 0, sizeof d);
    d.used = 1;
    d.kind = kind;
    *out = &d;
    return HOST_INPUT_OK;
  }
  return HOST_INPUT_ERR_OUTOFMEMORY;
}

// Unacquiring must come before used is cleared: host_InputUnacquire rejects a free slot, and
// relative mode would stay on.
void host_InputReleaseDevice(host_InputDevice* device) {
  if (!valid(device)) return;
  host_InputUnacquire(device);
  device->used = 0;
}

uint32_t host_InputSetDataFormat(host_InputDevice* device, host_InputKind format) {
  if (!valid(device)) return HOST_INPUT_ERR_INVALIDPARAM;
  if (device->acquired) return HOST_INPUT_ERR_ACQUIRED;
  if (format != device->kind) return HOST_INPUT_ERR_INVALIDPARAM;
  // Nothing but the fact that a format was chosen is kept; host_InputAcquire refuses a device
  // without it.
  device->format_set = 1;
  return HOST_INPUT_OK;
}

uint32_t host_InputSetCooperativeLevel(host_InputDevice* device, host_Window* window, uint32_t level) {
  if (!valid(device) || !window) return HOST_INPUT_ERR_INVALIDPARAM;
  if (device->acquired) return HOST_INPUT_ERR_ACQUIRED;
  // Each pair of bits is cut out and compared whole, so a pair with neither or both bits set is
  // refused. Levels 5, 6 and 10 pass; 3 fails for having both mode bits, and 9 is the exclusive
  // background case refused below.
  uint32_t mode = level & (HOST_INPUT_EXCLUSIVE | HOST_INPUT_NONEXCLUSIVE);
  uint32_t focus = level & (HOST_INPUT_FOREGROUND | HOST_INPUT_BACKGROUND);
  if (level & ~0x0Fu) return HOST_INPUT_ERR_INVALIDPARAM;
  if (mode != HOST_INPUT_EXCLUSIVE && mode != HOST_INPUT_NONEXCLUSIVE) return HOST_INPUT_ERR_INVALIDPARAM;
  if (focus != HOST_INPUT_FOREGROUND && focus != HOST_INPUT_BACKGROUND) return HOST_INPUT_ERR_INVALIDPARAM;
  // An exclusive device in the background would take the mouse from every other program.
  if (mode == HOST_INPUT_EXCLUSIVE && focus == HOST_INPUT_BACKGROUND) return HOST_INPUT_ERR_INVALIDPARAM;
  // Stored only after all checks, so a refused call leaves the former window and level in force.
  device->window = window;
  device->level = level;
  return HOST_INPUT_OK;
}

uint32_t host_InputSetEventNotification(host_InputDevice* device, void* event) {
  if (!valid(device) || event) return HOST_INPUT_ERR_INVALIDPARAM;
  return HOST_INPUT_OK;
}

// The ring has a fixed length, so this only moves the limit that push checks: 1024 is accepted,
// 1025 refused.
uint32_t host_InputSetBufferSize(host_InputDevice* device, uint32_t records) {
  if (!valid(device) || records > HOST_INPUT_MAX_BUFFER) return HOST_INPUT_ERR_INVALIDPARAM;
  if (device->acquired) return HOST_INPUT_ERR_ACQUIRED;
  device->buffer_size = records;
  return HOST_INPUT_OK;
}

// Needs a data format, but no cooperative level: without a window the focus check is skipped, and
// a mouse with level 0 counts as non-exclusive. Acquiring again returns success and keeps the
// queued data.
uint32_t host_InputAcquire(host_InputDevice* device) {
  if (!valid(device)) return HOST_INPUT_ERR_INVALIDPARAM;
  if (!device->format_set) return HOST_INPUT_ERR_INVALIDPARAM;
  if (device->acquired) return HOST_INPUT_OK;
  if (device->window && (device->level & HOST_INPUT_FOREGROUND) && !host_WindowIsActive(device->window))
    return HOST_INPUT_ERR_OTHER;
  device->acquired = 1;
  device->head = device->count = 0;
  device->overflow = 0;
  if (device->kind == HOST_INPUT_MOUSE) {
    if (mouse_exclusive(device)) set_relative(device->window, 1);
    // Movement is measured from where the cursor is now, so that what happened before the
    // acquisition does not show up as a jump. Starting at x = 100, an event at x = 103 gives a
    // delta of 3.
    host_InputGetCursorPos(device->window, &g_last_x, &g_last_y);
  }
  return HOST_INPUT_OK;
}

// Throws away unread data, and reads fail until the next acquisition. Releasing a device and
// losing the focus both come through here, so relative mode is left on those paths too. A device
// that is not acquired gives success.
uint32_t host_InputUnacquire(host_InputDevice* device) {
  if (!valid(device)) return HOST_INPUT_ERR_INVALIDPARAM;
  if (!device->acquired) return HOST_INPUT_OK;
  device->acquired = 0;
  device->head = device->count = 0;
  if (device->kind == HOST_INPUT_MOUSE && mouse_exclusive(device)) set_relative(device->window, 0);
  return HOST_INPUT_OK;
}

int host_InputIsAcquired(const host_InputDevice* device) { return valid(device) && device->acquired; }

// Copies from the oldest datum on until out is full or the queue is empty: with 5 queued and
// *count 3, three are taken and two remain. out may be null when *count is 0; such a call takes
// nothing but still reports and clears an overflow.
uint32_t host_InputGetData(host_InputDevice* device, host_InputDatum* out, uint32_t* count) {
  if (!valid(device) || !count || (*count && !out)) return HOST_INPUT_ERR_INVALIDPARAM;
  if (!device->acquired) {
    *count = 0;
    return HOST_INPUT_ERR_NOTACQUIRED;
  }
  uint32_t n = 0;
  while (n < *count && device->count) {
    out[n++] = device->ring[device->head];
    device->head = (device->head + 1) % HOST_INPUT_MAX_BUFFER;
    device->count--;
  }
  *count = n;
  // Reported once, together with the data just taken. *count is already set, so a caller must use
  // the data with this result as well.
  if (device->overflow) {
    device->overflow = 0;
    return HOST_INPUT_BUFFER_OVERFLOW;
  }
  return HOST_INPUT_OK;
}

// The headless position is the default, and SDL's replaces it when the window has an SDL window.
// Either pointer may be null when only one coordinate is wanted.
void host_InputGetCursorPos(host_Window* window, int32_t* x, int32_t* y) {
  int px = g_fake_cursor_x, py = g_fake_cursor_y;
  if (host_WindowSdl(window)) SDL_GetMouseState(&px, &py);
  if (x) *x = px;
  if (y) *y = py;
}

void host_InputSetCursorPos(host_Window* window, int32_t x, int32_t y) {
  g_fake_cursor_x = x;
  g_fake_cursor_y = y;
  // A warp is no movement of the mouse: the next motion is measured from here.
  g_last_x = x;
  g_last_y = y;
  // SDL answers a warp with a motion event. The last position already holds the target, so that
  // event gives a delta of 0 and queues nothing for a non-exclusive mouse.
  if (SDL_Window* sdl = host_WindowSdl(window)) SDL_WarpMouseInWindow(sdl, x, y);
}

void host_InputSetLayout(host_KeyLayout layout) {
  // Any value other than HOST_LAYOUT_US selects the German layout, so g_layout holds one of the
  // two known values.
  g_layout = layout == HOST_LAYOUT_US ? HOST_LAYOUT_US : HOST_LAYOUT_GERMAN;
}

host_KeyLayout host_InputLayout() { return g_layout; }

// Searches the common keys first, then the table of the current layout, so the answer changes with
// host_InputSetLayout. '?' gives 0x10C on the German layout and 0x135 on the US one.
int32_t host_InputKeyForChar(uint8_t ch) {
  for (const KeyChar& k : kCommonKeys)
    if (k.ch == ch) return (k.shift << 8) | k.scan;
  if (g_layout == HOST_LAYOUT_US) {
    for (const KeyChar& k : kUsKeys)
      if (k.ch == ch) return (k.shift << 8) | k.scan;
  } else {
    for (const KeyChar& k : kGermanKeys)
      if (k.ch == ch) return (k.shift << 8) | k.scan;
  }
  return -1;
}

// 0 can stand for "no code" because no entry of the table uses it.
uint8_t host_InputScanCode(int sdl_scancode) {
  for (const ScanPair& p : kScanCodes)
    if (p.sdl == sdl_scancode) return p.scan;
  return 0;
}

// Follows the order of a real key event, the tap first and then the queue. An injected mouse delta
// goes only into the queue and leaves the cursor position variables alone.
void host_InputInject(host_InputKind kind, uint32_t ofs, int32_t data) {
  if (kind == HOST_INPUT_KEYBOARD && g_key_tap) g_key_tap(ofs, data);
  if (host_InputDevice* device = acquired_device(kind)) push(device, ofs, data, 0);
}

void host_InputSetKeyTap(host_InputKeyTap tap) { g_key_tap = tap; }

// Returns 1 for the mouse and key events it knows, even when nothing was queued because no device
// is acquired or the key has no code; 0 tells the caller that the event is of another type.
int host_InputHandleSdlEvent(const SDL_Event* e) {
  switch (e->type) {
  case SDL_MOUSEMOTION: {
    host_InputDevice* mouse = acquired_device(HOST_INPUT_MOUSE);
    // SDL's own relative values serve the exclusive mouse, since in relative mode the cursor's
    // position need not follow the movement.
    int32_t dx = e->motion.xrel, dy = e->motion.yrel;
    if (mouse && !mouse_exclusive(mouse)) {
      // Measured from absolute positions so that our own warps do not count as movement.
      dx = e->motion.x - g_last_x;
      dy = e->motion.y - g_last_y;
    }
    // Kept up to date with or without an acquired mouse, so the next delta covers only the step
    // since this event.
    g_last_x = e->motion.x;
    g_last_y = e->motion.y;
    // Each axis is a datum of its own: a diagonal move queues two with the same time, and an axis
    // that did not move queues none.
    if (mouse && dx) push(mouse, HOST_MOUSE_X, dx, e->motion.timestamp);
    if (mouse && dy) push(mouse, HOST_MOUSE_Y, dy, e->motion.timestamp);
    return 1;
  }
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    uint32_t ofs;
    // Buttons outside these four are taken as handled but queue nothing.
    switch (e->button.button) {
    case SDL_BUTTON_LEFT: ofs = HOST_MOUSE_BUTTON0; break;
    case SDL_BUTTON_RIGHT: ofs = HOST_MOUSE_BUTTON1; break;
    case SDL_BUTTON_MIDDLE: ofs = HOST_MOUSE_BUTTON2; break;
    case SDL_BUTTON_X1: ofs = HOST_MOUSE_BUTTON3; break;
    default: return 1;
    }
    if (host_InputDevice* mouse = acquired_device(HOST_INPUT_MOUSE))
      push(mouse, ofs, e->type == SDL_MOUSEBUTTONDOWN ? HOST_INPUT_DOWN : 0, e->button.timestamp);
    return 1;
  }
  case SDL_MOUSEWHEEL: {
    int32_t notches = e->wheel.y;
    // For a flipped wheel SDL gives the opposite sign, so -2 becomes 2 and a direction means the
    // same under either setting.
    if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    host_InputDevice* mouse = acquired_device(HOST_INPUT_MOUSE);
    if (mouse && notches) push(mouse, HOST_MOUSE_WHEEL, notches * HOST_INPUT_WHEEL_NOTCH, e->wheel.timestamp);
    return 1;
  }
  case SDL_KEYDOWN:
  case SDL_KEYUP: {
    if (e->key.repeat) return 1; // the input layer makes its own repeat
    uint8_t scan = host_InputScanCode(e->key.keysym.scancode);
    host_InputDevice* keyboard = acquired_device(HOST_INPUT_KEYBOARD);
    // A key without a scan code reaches neither the tap nor the queue. The tap does not depend on
    // keyboard being found.
    if (scan && g_key_tap) g_key_tap(scan, e->type == SDL_KEYDOWN ? HOST_INPUT_DOWN : 0);
    if (keyboard && scan)
      push(keyboard, scan, e->type == SDL_KEYDOWN ? HOST_INPUT_DOWN : 0, e->key.timestamp);
    return 1;
  }
  default: return 0;
  }
}

// Gaining the focus does nothing, so the reader must call host_InputAcquire again after a loss.
// Background devices and those of other windows keep their acquisition and their data.
void host_InputFocusChanged(host_Window* window, int active) {
  if (active) return;
  for (auto& d : g_devices)
    if (d.used && d.acquired && d.window == window && (d.level & HOST_INPUT_FOREGROUND))
      host_InputUnacquire(&d);
}
