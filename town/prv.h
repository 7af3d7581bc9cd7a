// Privileges: the 46 rights a person's title, office and family give, asked through one
// dispatcher. Holding is computed from the person's record at every ask; nothing is kept
// here. A use opens the privilege's dialog (panels, through gm_Hook) or, for a pure right,
// shows its message to a human dynasty head; every change it makes goes out as commands
// from the dialog.
#pragma once
#include <cstdint>

struct gm_Character;

constexpr int PRV_COUNT = 46;

// Result bits of prv_Dispatch and of a privilege's handler.
enum : uint8_t {
  PRV_NICHT = 0x01,      // not held (or not applicable)
  PRV_GEHALTEN = 0x02,   // held and usable
  PRV_UEBERHOLT = 0x04,  // a title right the person's title has passed
  PRV_ERPRESSUNG = 0x08, // with 0x01 blocked by blackmail, with 0x02 usable through the victim
  PRV_FEHLER = 0x40,     // bad number or no person
  PRV_NEU_ZEICHNEN = 0x80, // a use's result: the privileges window redraws
};
// The statuses the privileges window shows beside held (2) and not held (1).
constexpr uint8_t PRV_GESPERRT = PRV_NICHT | PRV_ERPRESSUNG;        // 9: held, the holder is blackmailed
constexpr uint8_t PRV_DURCH_OPFER = PRV_GEHALTEN | PRV_ERPRESSUNG;  // 10: the blackmailer uses the victim's
// What a dialog answers before its owner is built: no valid target, nothing sent.
constexpr uint8_t PRV_KEIN_DIALOG = 0x60;

// Events: describe an own privilege or the blackmail victim's; use one of them.
enum : uint8_t { PRV_BESCHREIBEN = 1, PRV_BESCHREIBEN_OPFER = 2, PRV_NUTZEN = 3, PRV_NUTZEN_OPFER = 4 };

// Bits of the person's flag word the privileges read (set by the dialogs and the blackmail
// action, never by the handlers).
constexpr uint32_t PRV_BIT_MEDICUS = 1u << 6;          // the healing was used
constexpr uint32_t PRV_BIT_AUSWEISUNG = 1u << 7;       // workers were expelled
constexpr uint32_t PRV_BIT_ERPRESSER = 1u << 8;        // blackmails somebody
constexpr uint32_t PRV_BIT_ERPRESST = 1u << 9;         // is being blackmailed
constexpr uint32_t PRV_BIT_BELEIDIGUNG = 1u << 10;     // in an insult exchange
constexpr uint32_t PRV_BIT_VERHOER = 1u << 15;         // the interrogation was used
constexpr uint32_t PRV_BIT_GESETZ1 = 1u << 19;         // the office's first law was changed
constexpr uint32_t PRV_BIT_GESETZ2 = 1u << 20;         // the second
constexpr uint32_t PRV_BIT_ABSETZUNG = 1u << 21;       // the dismissal motion was used
constexpr uint32_t PRV_BIT_UNTERSCHLAGUNG = 1u << 22;  // the embezzlement was used

// The frame word the privileges' messages and dialogs run the frame driver with.
constexpr int32_t PRV_PANEL_WORD = 0x657C7;

constexpr int PRV_TEXT_SIZE = 512;

// The record handed to a privilege's handler (cleared before use).
struct PrvEvent {
  uint8_t event;
  int32_t number; // the law of 19 and 20 (the handler writes it), or action points from a computer caller
  int32_t value;  // the proposed law value
  char description[PRV_TEXT_SIZE]; // events 1 and 2: the description line, for a human dynasty head only
  int32_t variant; // 19 and 20: the law's variant (1 or 2), set before the dialog
  int32_t first_target;
  int32_t second_target;
  gm_Character* victim; // events 2 and 4: the blackmailed person whose office is used
};

// PRV_FEHLER for a number outside 0..45, no person or no record; PRV_NICHT for a person of
// kind 10 or above; else the privilege's handler's answer.
uint8_t prv_Dispatch(int number, gm_Character* person, PrvEvent* event);

using prv_Handler = uint8_t (*)(gm_Character* person, PrvEvent* event);
extern const prv_Handler prv_Handlers[PRV_COUNT];

// Shows text in the privileges' message form of that size (0 small, 1 big, else very big)
// and waits for a click, the frame driver running with the word.
void prv_ShowMessage(const char* text, int32_t size, int32_t word);
// The message form of a size.
const char* prv_MessageForm(int32_t size);
// The form's loop as the shell runs it (installed into gm_Hook.prv_RunMessageForm).
void prv_RunMessageForm(const char* form, const char* text, int32_t word);
