// Scheduled actions: the action-point events and the building events.
#include "actions/he_apevent.h"

#include <cstdio>
#include <cstring>

#include "actions/he_event.h"
#include "platform/err.h"

// Keeps two fixed tables in which an empty row is all zeros, so freeing a row is a memset. Rows
// enter the first table by registration, are summed per person and leave by ageing; the second is
// here just cleared, aged and handed out.
he_ApEvent he_ApEvents[HE_AP_EVENTS];
he_GebEvent he_GebEvents[HE_GEB_EVENTS];

void he_ClearApEvents() {
  memset(he_ApEvents, 0, sizeof he_ApEvents);
  memset(he_GebEvents, 0, sizeof he_GebEvents);
}

// A text alone keeps a row in use, so an explanation without any change of points holds its place
// until it ages out.
bool he_ApEventFree(const he_ApEvent* e) { return !e->round_change && !e->day_change && !e->text[0]; }

he_ApEvent* he_RegisterApEvent(int32_t person_slot, const char* text, int32_t round_change, int32_t day_change) {
  for (he_ApEvent& e : he_ApEvents) {
    if (!he_ApEventFree(&e)) continue;
    e.age = HE_AP_AGE;
    e.person = person_slot;
    e.round_change = round_change;
    e.day_change = day_change;
    snprintf(e.text, sizeof e.text, "%s", text ? text : "");
    return &e;
  }
  err_Message("he_RegisterApEvent(): Too many ApEvents...");
  return nullptr;
}

int32_t he_SumRoundEntriesA(int32_t person_slot) {
  int32_t sum = 0;
  for (const he_ApEvent& e : he_ApEvents)
    if (e.round_change && e.person == person_slot) sum += e.round_change;
  return sum;
}

int32_t he_SumRoundEntriesB(int32_t person_slot) {
  int32_t sum = 0;
  for (const he_ApEvent& e : he_ApEvents)
    if (e.day_change && e.person == person_slot) sum += e.day_change;
  return sum;
}

void he_AgeRoundEntries() {
  for (he_ApEvent& e : he_ApEvents) {
    // A new row goes from 2 to 1, then to 0, so it outlasts one call; an empty row reaches -1 and
    // is zeroed again.
    e.age = int8_t(e.age - 1);
    if (e.age <= 0) memset(&e, 0, sizeof e);
  }
}

void he_AgeBuildingEvents() {
  for (he_GebEvent& e : he_GebEvents) {
    e.age = uint8_t(e.age - 1);
    if (e.age == 0) memset(&e, 0, sizeof e);
  }
}

const he_GebEvent* he_GetGebEvents(int32_t* count) {
  if (count) *count = HE_GEB_EVENTS;
  return he_GebEvents;
}
