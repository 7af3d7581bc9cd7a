// Privileges: the 46 rights a person's title, office and family give, asked through one
// dispatcher (the handlers come with town life; until then nobody holds a privilege).
#pragma once
#include <cstdint>

struct gm_Character;

constexpr int PRV_COUNT = 46;

// Result bits of prv_Dispatch.
enum : uint8_t {
  PRV_NICHT = 0x01,      // not held (or not applicable)
  PRV_GEHALTEN = 0x02,   // held and usable
  PRV_NOCH_NICHT = 0x04, // not yet available
  PRV_FEHLER = 0x40,     // bad number or no person
};

// Events: describe an own privilege or the blackmail victim's; use one of them.
enum : uint8_t { PRV_BESCHREIBEN = 1, PRV_BESCHREIBEN_OPFER = 2, PRV_NUTZEN = 3, PRV_NUTZEN_OPFER = 4 };

// The record handed to a privilege's handler (cleared before use).
struct PrvEvent {
  uint8_t event;
  int32_t number; // law number or action points, filled by a computer caller
  int32_t value;  // the proposed law value
  char description[512];
  int32_t first_target;
  int32_t second_target;
  gm_Character* victim;
};

// PRV_FEHLER for a number outside 0..45 or no person, PRV_NICHT for a person of kind 10 or
// above, else the handler's answer (PRV_NICHT until the handlers exist).
uint8_t prv_Dispatch(int number, gm_Character* person, PrvEvent* event);
