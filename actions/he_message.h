// Scheduled actions: the message action (type 17), the run-time side of every message to a
// player. It lives only on the machine of the head it is for, enters the event bar, shows
// its form with caption and text, plays its arrival sample and speech, expires, and answers
// its confirm and close buttons.
#pragma once
#include <cstdint>

struct HE;

constexpr int32_t HE_MSG_CAPTION_AT_TARGET = 6063;
constexpr int32_t HE_MSG_CAPTION_JUMP = 6062;
constexpr int32_t HE_MSG_CAPTION_BIG = 6064;
constexpr int32_t HE_MSG_CAPTION_PLAIN = 125;
constexpr int32_t HE_MSG_CAPTION_JUMP_RULE = -2; // 6063 or 6062 by where the player stands
constexpr char HE_MSG_SAMPLE[] = "NeueMessage_s_01";
constexpr int32_t HE_MSG_SPEECH_DELAY = 2000;

// The form and caption of a message by its box flags (the first rule that fits); caption
// -1 none, HE_MSG_CAPTION_JUMP_RULE for the quick-jump rule.
const char* he_MessageForm(uint8_t box_flags, int32_t* caption);
// The caption the message gets where the player stands now (-1 none).
int32_t he_MessageCaption(const HE* action);
// The contact name of the type data, bounded and terminated (size at least 48).
void he_MessageContact(const HE* action, char* out);

void he_AllocMessagebox(HE* action);
void he_RunMessagebox(HE* action);

// Puts every message back into the bar once after a load: without the arrival sample and
// without replaying speech (box flag 0x10 is cleared first).
void he_RestoreMessages();

// The arrival sample goes through here: sb_PlaySample by default; tests put a recorder in.
using he_SoundProc = void (*)(const char* name);
void he_SetMessageSoundProc(he_SoundProc proc);
