// Buffered mouse and keyboard devices in the manner the input layer expects of DirectInput:
// created from an input object, given a data format, a cooperative level and a buffer size,
// acquired, and read one datum at a time. The window's pump fills the buffers from SDL events;
// tests inject data straight into them (host_InputInject) and, for the headless window, move
// the system cursor by hand.
#pragma once
#include <cstdint>

struct host_Window;
struct host_Input;
struct host_InputDevice;

// Result codes (printed with "%08x"); 0 is success.
enum : uint32_t {
  HOST_INPUT_OK = 0,
  HOST_INPUT_BUFFER_OVERFLOW = 0x00000001,   // success, but data were lost since the last read
  HOST_INPUT_ERR_OLDVERSION = 0x8007047e,
  HOST_INPUT_ERR_BETAVERSION = 0x80070481,
  HOST_INPUT_ERR_INVALIDPARAM = 0x80070057,
  HOST_INPUT_ERR_OUTOFMEMORY = 0x8007000e,
  HOST_INPUT_ERR_NOTINITIALIZED = 0x80070015,
  HOST_INPUT_ERR_NOTACQUIRED = 0x8007000c,
  HOST_INPUT_ERR_ACQUIRED = 0x800700aa,       // the setting cannot change while acquired
  HOST_INPUT_ERR_OTHER = 0x80004005,
};

enum host_InputKind : uint8_t {
  HOST_INPUT_MOUSE = 0,
  HOST_INPUT_KEYBOARD = 1,
};

// Cooperative level bits: one of the first two and one of the last two.
enum : uint32_t {
  HOST_INPUT_EXCLUSIVE = 0x01,    // mouse: SDL's relative mode, the system cursor is hidden
  HOST_INPUT_NONEXCLUSIVE = 0x02, // mouse: follows the system cursor
  HOST_INPUT_FOREGROUND = 0x04,   // the acquisition is lost when the window loses the focus
  HOST_INPUT_BACKGROUND = 0x08,
};

// Mouse datum offsets; keyboard data use the scan code as offset.
enum : uint32_t {
  HOST_MOUSE_X = 0,
  HOST_MOUSE_Y = 4,
  HOST_MOUSE_WHEEL = 8,
  HOST_MOUSE_BUTTON0 = 12, // left
  HOST_MOUSE_BUTTON1 = 13, // right
  HOST_MOUSE_BUTTON2 = 14, // middle
  HOST_MOUSE_BUTTON3 = 15,
};

// Button and key data: this bit set means down.
constexpr int32_t HOST_INPUT_DOWN = 0x80;
// Wheel delta of one notch. The camera zooms by a tenth per unit and scrolls windows by one
// step per event, so one notch is one unit.
constexpr int32_t HOST_INPUT_WHEEL_NOTCH = 1;
constexpr uint32_t HOST_INPUT_VERSION = 0x0300;
constexpr uint32_t HOST_INPUT_VERSION8 = 0x0800;
constexpr uint32_t HOST_INPUT_MAX_BUFFER = 1024;
constexpr int HOST_INPUT_MAX_DEVICES = 4;

struct host_InputDatum {
  uint32_t ofs;      // axis, button or scan code
  int32_t data;      // axis delta, or HOST_INPUT_DOWN for down
  uint32_t time;     // milliseconds (SDL's event time; 0 for injected data)
  uint32_t sequence; // rising across all devices
};

// Keyboard layouts for the character table.
enum host_KeyLayout : uint8_t {
  HOST_LAYOUT_GERMAN = 0,
  HOST_LAYOUT_US = 1,
};

// Brings every device and setting back to its start state (no input object, German layout).
void host_InputReset();

// The input object. Versions 0x0300 to 0x0800 are known.
uint32_t host_InputCreate(uint32_t version, host_Input** out);
void host_InputRelease(host_Input* input);

uint32_t host_InputCreateDevice(host_Input* input, host_InputKind kind, host_InputDevice** out);
void host_InputReleaseDevice(host_InputDevice* device);
// The standard format of the device's kind; another kind is an invalid parameter.
uint32_t host_InputSetDataFormat(host_InputDevice* device, host_InputKind format);
uint32_t host_InputSetCooperativeLevel(host_InputDevice* device, host_Window* window, uint32_t level);
// Only "none" (nullptr) is supported.
uint32_t host_InputSetEventNotification(host_InputDevice* device, void* event);
uint32_t host_InputSetBufferSize(host_InputDevice* device, uint32_t records);
uint32_t host_InputAcquire(host_InputDevice* device);
uint32_t host_InputUnacquire(host_InputDevice* device);
int host_InputIsAcquired(const host_InputDevice* device);
// Takes up to *count data from the buffer in arrival order; *count becomes the number taken.
uint32_t host_InputGetData(host_InputDevice* device, host_InputDatum* out, uint32_t* count);

// The system cursor in window coordinates; the headless window keeps its own.
void host_InputGetCursorPos(host_Window* window, int32_t* x, int32_t* y);
void host_InputSetCursorPos(host_Window* window, int32_t x, int32_t y);

// The layout setting and "the system's key" for a character: (shift state << 8) | scan code
// with shift 1, control 2, alt 4 (AltGr gives control + alt, 6), or -1 when no key gives it.
void host_InputSetLayout(host_KeyLayout layout);
host_KeyLayout host_InputLayout();
int32_t host_InputKeyForChar(uint8_t ch);

// SDL scancode to scan code (set 1, extended keys from 0x80); 0 for a key without one.
uint8_t host_InputScanCode(int sdl_scancode);

// The fake device: appends a datum to the buffer of the acquired device of that kind, as an
// event would (nothing when there is none or it is not acquired; a full buffer drops it).
void host_InputInject(host_InputKind kind, uint32_t ofs, int32_t data);

// A listener of every key datum (scan code, HOST_INPUT_DOWN or 0), from SDL or injected,
// whether a keyboard is acquired or not: the movie window takes its keys this way while no
// input device is open. nullptr removes it.
using host_InputKeyTap = void (*)(uint32_t scan, int32_t data);
void host_InputSetKeyTap(host_InputKeyTap tap);
