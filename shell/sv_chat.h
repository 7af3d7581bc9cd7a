// Chat console, quick chat, the advance-time screen and the view centre of the frame. The
// frame driver opens the console on Return in a network game, calls the quick chat on every
// call, opens the advance-time screen on End or a click on the clock and computes the view
// centre every frame. The chat lines arrive through the chat command's executor.
#pragma once
#include <cstdint>

enum : int32_t {
  SV_TXT_ADVANCE_TIME = 130,
  SV_TXT_CHAT_SEND = 6351,
  SV_TXT_CHAT_INPUT = 6352,
  SV_CHAT_RECIPIENTS = 8,
  SV_CHAT_TYPED = 96,          // characters the input takes
  SV_CHAT_LINE = 95,           // the command's text field without its terminator
  SV_QUICK_CHAT_TICKS = 570,   // a line shows this long (8 seconds)
  SV_CHAT_WORD = 0x657C7,
  SV_ADVANCE_SPEED = 750,
  SV_TUTORIAL_ADVANCE = 0x0008, // the tutorial's window bit
  SV_EVENT_ADVANCE = 11,
};
constexpr float SV_ADVANCE_FIGURE_SPEED = 4.9375f;
constexpr char SV_FORM_CHAT[] = "misc\\chatconsole";
constexpr char SV_FORM_QUICK_CHAT[] = "misc\\quickchat";
constexpr char SV_FORM_ADVANCE[] = "misc\\advancegame";

// The ticked recipient boxes, kept from one opening of the console to the next.
extern uint8_t sv_ChatRecipients[SV_CHAT_RECIPIENTS];

void sv_QuickChat();
void sv_ChatConsole();
// The chat line of a sender's colour code (1342 onward) and the typed text, cut to what the
// command carries: "$<n>FF <text>$A".
void sv_BuildChatLine(char* out, int32_t size, int32_t farbe, const char* text);
// The chat buffer's lines as a window shows them: each line's colour code and end code kept,
// the text between them made literal (no code of a typed or sent text expands).
constexpr int32_t SV_CHAT_SHOWN = 1024 + 8; // the chat buffer and the clear code
void sv_ChatDisplayText(const char* buffer, char* out, int32_t size);
void sv_AdvanceTime();
bool sv_AdvanceTimeOpen();
// A left click on the clock of the game screen's display this frame.
bool sv_AdvanceTimeClicked();
void sv_CalcViewCenter(int32_t word);
// The quick chat's form, -1 none; every value back to its start.
int32_t sv_QuickChatForm();
void sv_ResetChat();
