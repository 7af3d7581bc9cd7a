// Scheduled actions: the two requests of a message for a dynasty head, which every
// subsystem tells its news through. The text comes as a text id or a string with the text
// engine's arguments and is expanded here into the request's text block.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

#include "display/io_text.h"

// Box flags of a message (type-data byte 68).
enum : uint8_t {
  HE_BOX_BIG = 0x01,
  HE_BOX_QUICKJUMP = 0x02,
  HE_BOX_CUTSCENE = 0x04,
  HE_BOX_OPEN = 0x08,
  HE_BOX_SPEECH = 0x10, // a speech name follows the text
  HE_BOX_HISTORY = 0x20,
  HE_BOX_HELP = 0x40,
};

// Type data of a message action (type 17).
constexpr int32_t HE_MSG_ICON = 0;      // graphics-archive entry of the bar icon
constexpr int32_t HE_MSG_TARGET = 4;    // quick-jump building id, -1 none
constexpr int32_t HE_MSG_SECOND = 8;    // quick-jump room or object id, -1 none
constexpr int32_t HE_MSG_CUTSCENE = 12; // cutscene id
constexpr int32_t HE_MSG_CONTACT = 16;  // contact name, 48 bytes with its zero
constexpr int32_t HE_MSG_CONTACT_SIZE = 48;
constexpr int32_t HE_MSG_SPEECH = 64;   // handle of the playing speech, 0 none
constexpr int32_t HE_MSG_FLAGS = 68;

// Requests a message action for a dynasty head (kind 6 or 7) and returns its request slot;
// -1 for anyone else, an unknown id, or a refused request. The text and the speech name
// are kept within what fits behind the request: the speech is dropped when it does not
// fit, the text is cut.
int32_t he_MessageBox(int32_t person_id, int32_t owner_id, io_TextRef text, int32_t box_flags, int32_t icon,
                      const char* speech, std::span<const io_Arg> args);
inline int32_t he_MessageBox(int32_t person_id, int32_t owner_id, io_TextRef text, int32_t box_flags, int32_t icon,
                             const char* speech = nullptr, std::initializer_list<io_Arg> args = {}) {
  return he_MessageBox(person_id, owner_id, text, box_flags, icon, speech,
                       std::span<const io_Arg>(args.begin(), args.size()));
}
// The same with the quick jump to a building (and a room or object, -1 none) and a contact
// name (null none; one of 48 bytes or more is refused with a message and left out). Any
// existing person may be addressed.
int32_t he_MessageBoxQuickjump(int32_t person_id, int32_t owner_id, io_TextRef text, int32_t box_flags, int32_t icon,
                               int32_t target, int32_t second, const char* contact, const char* speech,
                               std::span<const io_Arg> args);
inline int32_t he_MessageBoxQuickjump(int32_t person_id, int32_t owner_id, io_TextRef text, int32_t box_flags,
                                      int32_t icon, int32_t target, int32_t second, const char* contact = nullptr,
                                      const char* speech = nullptr, std::initializer_list<io_Arg> args = {}) {
  return he_MessageBoxQuickjump(person_id, owner_id, text, box_flags, icon, target, second, contact, speech,
                                std::span<const io_Arg>(args.begin(), args.size()));
}
