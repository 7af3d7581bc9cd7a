// Scheduled actions: the action-point events (changes of a person's grant of action points
// for a while, with the text that explains them) and the building events of a saved game.
// The round start and the local player's day sum and list the action-point events; the
// round begin ages both tables; the save game carries them. The action-point table is
// filled only by the copy that runs the registering handler (grants reach the other
// machines as commands); the building events are aged alike everywhere.
#pragma once
#include <cstdint>

#include "gamestate/gm_date.h"

constexpr int32_t HE_AP_EVENTS = 256;
constexpr int32_t HE_AP_TEXT = 64;
constexpr int32_t HE_GEB_EVENTS = 256;
constexpr int32_t HE_GEB_EVENT_TEXT = 128;
constexpr int8_t HE_AP_AGE = 2;

struct he_ApEvent {
  int8_t age;           // rounds left
  int32_t person;       // person slot
  int32_t round_change; // at the next round start
  int32_t day_change;   // at the start of the person's next day
  char text[HE_AP_TEXT];
};

struct he_GebEvent {
  int32_t key; // 0 free
  uint8_t age;
  int32_t active;
  int32_t building;
  int32_t value;
  gm_Date date;
  char text[HE_GEB_EVENT_TEXT];
};

extern he_ApEvent he_ApEvents[HE_AP_EVENTS];
extern he_GebEvent he_GebEvents[HE_GEB_EVENTS];

// Both tables empty.
void he_ClearApEvents();
// Records an event in the first free row with age 2 (the text cut to 63 characters);
// null with a message when all rows are in use.
he_ApEvent* he_RegisterApEvent(int32_t person_slot, const char* text, int32_t round_change, int32_t day_change);
bool he_ApEventFree(const he_ApEvent* e);
// Sums of the person's round and day changes.
int32_t he_SumRoundEntriesA(int32_t person_slot);
int32_t he_SumRoundEntriesB(int32_t person_slot);
// Once per round start: every age falls by one; rows at 0 or below are freed.
void he_AgeRoundEntries();
// Once per round start and at a game's set-up: a building event whose age reaches 0 is
// freed.
void he_AgeBuildingEvents();
// The building events for the model's round account: the table and its row count.
const he_GebEvent* he_GetGebEvents(int32_t* count);
