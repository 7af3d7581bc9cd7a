/*
 * Turns an option such as "129:0:50:10" into requests for history events and then answers their
 * questions in the player's place. drv_EventRequest parses the option, refuses network games,
 * hooks the event notes and stores everyone's faith before it sends anything. That switches on
 * drv_EventHour, which until then returns at once; each call confirms open questions and reports
 * who changed faith since the call before.
 */
#include "tools/driver/drv_event.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "actions/handlers/he_town.h"
#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_tick.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "town/amt.h"
#include "units/d2.v1/d2_input.h"

namespace {

struct Request {
  int type = 0;
  int args[3] = {0, 0, 0};
  int count = 0;
};

FILE* g_out = nullptr;
bool g_on = false;
int g_faith[2] = {-1, -1};

bool parse(const char* text, Request* s) {
  if (!text || !*text) return false;
  char* end = nullptr;
  s->type = int(std::strtol(text, &end, 10));
  // Takes up to three numbers after the type. A fourth colon stays unread and fails the end test
  // below, and "82:" fails because strtol moves past no digit. *s may be half filled when the
  // result is false.
  while (end && *end == ':' && s->count < 3) {
    const char* at = end + 1;
    s->args[s->count++] = int(std::strtol(at, &end, 10));
    if (end == at) return false;
  }
  if (!end || *end) return false;
  switch (s->type) {
  case 81: case 82: case 83: case 84: case 85: case 87: case 88: case 127: case 128: return true;
  case 125: return s->count <= 1;
  case 129: return s->count == 3 && (s->args[0] == 0 || s->args[0] == 1) && s->args[1] >= 0 && s->args[1] <= 100 &&
                   s->args[2] > 0 && s->args[2] <= 100;
  default: return false;
  }
}

void note(const char* line) {
  if (g_out)
    fprintf(g_out, "day %d %02d:%02d event: %s\n", int(gm_CurrentDate.round), int(gm_CurrentDate.hour),
            int(gm_CurrentDate.minute), line);
}

// The new kind travels in a packet, so human() also knows this head by its address and doesn't
// depend on when the packet is carried out.
const gm_Character* g_made = nullptr; // the head the driver made a human player
bool human(const gm_Character& c) {
  return c.slot != GM_SLOT_NONE && c.active && (c.kind == 6 || c.kind == 7 || &c == g_made);
}
bool head(const gm_Character& c) {
  return c.slot != GM_SLOT_NONE && c.active && (c.kind == 5 || c.kind == 6 || c.kind == 7);
}

void request(uint8_t type, const gm_Character* p, uint8_t flags, int32_t hour, const int32_t* data, int words) {
  HE_request r = he_NewRequest(type, p->id, flags);
  r.owner = -1;
  // A negative hour keeps the start time that he_NewRequest set.
  if (hour >= 0) gm_SetTimeOfDay(&r.start_date, hour, 0, 0);
  if (data) std::memcpy(r.data, data, size_t(words) * 4);
  cm_RequestAllocHE(&r);
}

int faith_of(const gm_Character& c) { return reinterpret_cast<const uint8_t*>(&c)[GM_CHR_FAITH] ? 1 : 0; }

void count_faith(int out[2]) {
  out[0] = out[1] = 0;
  // Only kinds up to 4 are counted here, while drv_EventHour looks for converts among all kinds,
  // so its two figures need not add up.
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind <= 4) ++out[faith_of(c)];
}

// The faith of each slot's person at the last hour (id, faith).
int32_t g_ids[GM_MAX_CHARACTERS];
int g_faiths[GM_MAX_CHARACTERS];
void remember_faith() {
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
    const gm_Character& c = gm_Characters[i];
    g_ids[i] = c.slot == GM_SLOT_NONE ? -1 : c.id;
    g_faiths[i] = faith_of(c);
  }
}

// Without a human player (the driver's single game) the first computer head plays one.
const gm_Character* ensure_human(FILE* out) {
  // The whole table is searched before a head is changed, as a human may sit behind the first
  // computer head. Null means that a human exists, that no head was found or that the packet could
  // not be begun.
  gm_Character* first = nullptr;
  for (gm_Character& c : gm_Characters) {
    if (human(c)) return nullptr;
    if (!first && c.slot != GM_SLOT_NONE && c.active && c.kind == 5) first = &c;
  }
  if (!first || !cm_BeginDeltaPacket(first, first->id)) return nullptr;
  cm_AddValue(1, 1, int(offsetof(gm_Character, kind)), 6);
  cm_SendValuePacket();
  fprintf(out, "event: head %d plays as a human player\n", int(first->id));
  return first;
}

} // namespace

bool drv_EventValid(const char* option) {
  Request s;
  return parse(option, &s);
}

void drv_EventRequest(const char* option, FILE* out) {
  Request s;
  if (!parse(option, &s)) return;
  g_out = out ? out : stdout;
  if (main_GameMode & MAIN_MODE_NETWORK) {
    fprintf(g_out, "event %s: history events are off in network games\n", option);
    return;
  }
  gm_Character* town = gm_StadtCharacter;
  if (!town) return;
  g_on = true;
  he_TownEventNote = note;
  // Has to precede the requests: event 129 works out its number of persons from these counts, and
  // the first hour compares with the remembered faiths.
  count_faith(g_faith);
  remember_faith();
  if (s.type == 84 || s.type == 85 || s.type == 127) g_made = ensure_human(g_out);
  const uint8_t type = uint8_t(s.type);
  int people = 0;
  switch (s.type) {
  case 81: {
    // Built without request() because the data are single bytes, not 32-bit words.
    HE_request r = he_NewRequest(type, town->id, HE_FLAG_DECIDING | HE_FLAG_ROUND);
    r.data[0] = uint8_t(s.count > 0 ? s.args[0] : 3);
    r.data[1] = 'A';
    cm_RequestAllocHE(&r);
    people = 1;
    break;
  }
  case 82: {
    const int32_t d[1] = {s.count > 0 ? s.args[0] : 0};
    request(type, town, HE_FLAG_DECIDING | HE_FLAG_ROUND, -1, d, 1);
    people = 1;
    break;
  }
  case 83:
    request(type, town, HE_FLAG_RESTRICTED, 12, nullptr, 0);
    people = 1;
    break;
  case 84:
  case 85:
    for (const gm_Character& c : gm_Characters)
      if (human(c) && people < 8) {
        request(type, &c, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR, type == 84 ? 12 : 10, nullptr, 0);
        ++people;
      }
    break;
  case 87:
  case 88:
    for (const gm_Character& c : gm_Characters)
      if (head(c)) {
        // The slot spreads the heads over four hours: slot 6 gets hour 12 for type 87 and hour 15
        // for type 88.
        request(type, &c, HE_FLAG_RESTRICTED, (type == 87 ? 10 : 13) + c.slot % 4, nullptr, 0);
        ++people;
      }
    break;
  case 125: {
    const int32_t d[1] = {s.count > 0 && s.args[0] ? 1 : 0};
    request(type, town, HE_FLAG_RESTRICTED, 8, d, 1);
    people = 1;
    break;
  }
  case 127:
    for (const gm_Character& c : gm_Characters)
      if (human(c)) {
        const int32_t d[1] = {c.id};
        request(type, &c, HE_FLAG_RESTRICTED, 8, d, 1);
        ++people;
      }
    break;
  case 128: {
    for (int i = AMT_TOWN_SLOTS; i < AMT_SLOTS; ++i) {
      amt_Slot slot;
      if (amt_GetSlot(i, &slot) && slot.typ >= 30 && slot.typ <= 33 && slot.inhaber != -1) {
        amt_RequestAmtChange(i, nullptr, nullptr, AMT_GESCHLOSSEN, 255);
        fprintf(g_out, "event 128: corporation chair %d of %d closed\n", int(slot.typ), int(slot.inhaber));
      }
    }
    const int32_t d[1] = {4};
    request(type, town, HE_FLAG_DECIDING, 8, d, 1);
    people = 1;
    break;
  }
  case 129: {
    const int from = s.args[0];
    // Multiplied before the division and rounded down: 50 percent of 33 persons is 1650 / 100, so
    // 16.
    const int32_t persons = g_faith[from] * s.args[1] / 100;
    HE_request r = he_NewRequest(type, town->id, HE_FLAG_DECIDING);
    r.owner = -1;
    std::memcpy(r.data, &persons, 4);
    std::memcpy(r.data + 4, &s.args[2], 4);
    r.data[8] = uint8_t(from);
    cm_RequestAllocHE(&r);
    people = 1;
    fprintf(g_out, "event 129: %d of %d persons of faith %d to convert in %d days\n", int(persons), g_faith[from],
            from, s.args[2]);
    break;
  }
  default:
    break;
  }
  fprintf(g_out, "event %s requested for %d person(s)\n", option, people);
}

void drv_EventHour(FILE* out) {
  if (!g_on) return;
  // Each question is answered yes once its form is shown.
  for (int pass = 0; pass < 2; ++pass) {
    d2_ClickId = -1;
    d2_ClickForm = -1;
    for (int i = 0; i < HE_BAR_SLOTS; ++i) {
      const he_EventBarSlot& s = he_EventBar[i];
      if (s.action && s.action->phase == 1 && s.form >= 0) {
        d2_ClickId = HE_CLICK_CONFIRM;
        d2_ClickForm = s.form;
        note("the question is answered yes");
        break;
      }
    }
    he_RunEventBar();
  }
  d2_ClickId = -1;
  d2_ClickForm = -1;
  int converted = 0;
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
    const gm_Character& c = gm_Characters[i];
    // The id must match too, or a slot taken over by another person since the last call would
    // count as a conversion.
    if (c.slot != GM_SLOT_NONE && c.id == g_ids[i] && faith_of(c) != g_faiths[i]) ++converted;
  }
  if (converted) {
    count_faith(g_faith);
    fprintf(out ? out : stdout, "day %d %02d:00 faith: %d persons converted; %d of faith 0, %d of faith 1\n",
            int(gm_CurrentDate.round), int(gm_CurrentDate.hour), converted, g_faith[0], g_faith[1]);
  }
  remember_faith();
}
