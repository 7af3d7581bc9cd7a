// Speech bubbles of clicked persons: a left click on a person in the street (or in a building
// of class 15, or in the room of prototype 288 of a class-22 building) makes him say something
// on what he does, on the town, or the current rumour. Keeps 64 bubbles, frees them after 300
// ticks or when their figure goes, and draws them over the figures. A click happens on one
// machine only: every draw here is from the local stream and nothing shared changes.
#pragma once
#include <cstdint>

struct ch_Character;
struct gm_Character;

constexpr int SV_BUBBLES = 64;
constexpr int32_t SV_BUBBLE_TEXT = 256;
constexpr uint32_t SV_BUBBLE_TICKS = 300;
constexpr int32_t SV_BUBBLE_W = 160, SV_BUBBLE_H = 96;
constexpr int32_t SV_BUBBLE_RISE = 64; // above the top of the figure's screen rectangle
constexpr uint32_t SV_BUBBLE_TEXT_FLAGS = 40;
constexpr char SV_BUBBLE_FONT = 'C';
constexpr uint8_t SV_FIGURE_SPEAKS = 0x01; // the figure's flag bit that lets it speak

// Texts: the topics' bases (3659 + 15 x topic, topic 5 the rumour) and the scheduled actions'
// sayings.
constexpr int32_t SV_TXT_TOPIC = 3659;
constexpr int32_t SV_TOPIC_STEP = 15;
constexpr uint8_t SV_HE_EVENT_COMMENTS = 82;

struct sv_SpeechBubble {
  int32_t value;  // text id, used when text is empty
  uint32_t stamp; // tick the bubble started
  ch_Character* figure; // null: free
  char text[SV_BUBBLE_TEXT];
};
extern sv_SpeechBubble sv_Bubbles[SV_BUBBLES];

// Every slot free (module start).
void sv_ResetSpeechBubbles();
// A bubble for the figure with the text id or a composed text (null none); nothing for no
// figure, one outside the current scene slot or one that has a bubble; a full table takes
// the highest slot stamped before this tick, else nothing. A longer text is cut to 255 bytes.
void sv_AddSpeechBubble(ch_Character* figure, int32_t text_id, const char* text);
// The click step of a frame (after the click commands): the clicked person's saying.
void sv_SpeechClickStep();
// The saying a person says now: its text id, or -1 with the composed saying in text (empty
// when there is none). For the bare figure person is null.
int32_t sv_ChooseSaying(const gm_Character* person, char* text, int32_t size);
// Expiry and drawing, once a frame on the game screen.
void sv_DrawSpeechBubbles();
