// Engine events: an object or a universe holds, per event code, the name of an event script
// and the handler the game's factory made for it; the game calls the handler when the event
// happens. Scene and group files carry the bindings in one section, written and read here.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"
#include "platform/vfs.h"

// Codes of the event name table; 1 to 6 can be registered.
enum : int32_t {
  D3E_NONE = 0,
  D3E_TEST = 1,
  D3E_ZOOM_IN_OBJECT = 2,
  D3E_ZOOM_OUT_OBJECT = 3,
  D3E_SCENE_ENTER = 4,
  D3E_SCENE_EXIT = 5,
  D3E_SCENE_SUPERVISOR = 6,
};
constexpr int32_t D3E_STRING = 256; // the reader's string buffers

// Returns the handler to store for a binding read from a file.
using d3e_Factory = d3e_Handler (*)(void* subject, int32_t code, const char* text);
// The game installs its factory at start; the default's handler does nothing and returns 1.
extern d3e_Factory d3e_HandlerFactory;
d3e_Handler d3e_DefaultFactory(void* subject, int32_t code, const char* text);

// The code of the first row named so (case ignored, ASCII), 0 when none; the name of the
// first row with the code, "NONE" when none.
int32_t d3e_EventCode(const char* name);
const char* d3e_EventName(int32_t code);

// 0 for a null subject, else 1. A handler registers (text cut to 127 characters), none
// unregisters; the table goes when its last entry does. Codes outside 1..6 change nothing.
int32_t RegisterEvent(d3_Object* obj, int32_t code, d3e_Handler handler, const char* text);
int32_t RegisterSceneEvent(d3_Universe* scene, int32_t code, d3e_Handler handler, const char* text);
void d3e_FreeTable(d3e_EventTable* table);

// The section: a count, then name and text per registered entry in code order. Writing gives
// false when a write failed; reading gives false (and a line on the engine's log) for a count
// outside 0..6 or a section cut off by the end of the file.
bool d3e_WriteEvents(tp_vfs_file* file, const d3e_EventTable* table);
bool d3e_ReadObjectEvents(tp_vfs_file* file, d3_Object* obj);
bool d3e_ReadSceneEvents(tp_vfs_file* file);
