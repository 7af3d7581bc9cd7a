// The town's politicians in the streets (type 122) and the office candidates (type 134). Both
// run on the deciding copy only: its draws come from this machine's local stream, and every
// change it makes goes out as a command (figures, bits, persons, applications), the type
// data with the phase by command 29.
#include "actions/handlers/he_politik.h"

#include <cstdint>
#include <cstdio>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "ai/amt_helpers.h"
#include "engine3d/d3_figure.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/amt.h"

namespace {

// Ten records of 16 bytes take up the first 160 bytes of the type data.
constexpr int kSlots = 10;
constexpr int kSlotSize = 16;
// A politician slot's fields.
constexpr int kPerson = 0, kGeb = 4, kVisits = 8, kFlags = 9, kStride = 10, kCursor = 11, kHour = 12;
// F_USED counts a slot as taken, and F_LEAVING sends it to leave_step instead of walk_step.
// F_GESTURE keeps a politician from making two gestures in a row at one stop, and F_SITTING holds
// while he stays inside a building.
enum : uint8_t {
  F_USED = 0x01,
  F_LEAVING = 0x04,
  F_APPEARED = 0x08,
  F_GESTURE = 0x10,
  F_FILTER80 = 0x20,
  F_SITTING = 0x40,
};
// Lies outside the hours of a day, since 0 would be a real hour.
constexpr uint8_t kNoHour = 255;
constexpr uint32_t kOnDuty = 0x40000000u;
constexpr uint32_t kAtWork = 0x1000u;
constexpr int32_t kFilterCitizens = 0x102C20;
constexpr int32_t kFilterOthers = 0x20A0;
constexpr uint8_t kStrides[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};
constexpr uint8_t kWalkClasses[] = {5, 7, 8, 9, 14, 15, 18, 20, 21, 22, 23, 24, 25, 26};
constexpr uint8_t kTavern = 22;
constexpr int kTaverns = 32;
constexpr char kLabel[] = "Sim Politicians";

// Type 134's words.
constexpr int kTyp = 0, kLimit = 4, kReq1 = 8, kReq2 = 12;

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
// A byte of the type data (the offsets below all lie inside it).
uint8_t get8(const HE* a, int at) { return at >= 0 && at < HE_TYPE_DATA_SIZE ? a->data[at] : 0; }
// Slot 2's flags, for example, are at 2 * 16 + 9 = 41.
int off(int slot, int field) { return slot * kSlotSize + field; }
uint8_t flags_of(const HE* a, int s) { return get8(a, off(s, kFlags)); }
void set_flags(HE* a, int s, uint8_t f) { he_SetDataByte(a, off(s, kFlags), f); }

bool rains() { return (gm_Hook.d3t_WeatherEmitters() & 1) != 0; }
bool snows() { return (gm_Hook.d3t_WeatherEmitters() & 2) != 0; }

// A random building of the walk classes, any owner and favour, for a politician without a
// home; null when none.
constexpr uint32_t walk_class_mask() {
  // One bit for each class number, so a class in the list has to stay below 32.
  uint32_t mask = 0;
  for (uint8_t c : kWalkClasses) mask |= 1u << c;
  return mask;
}
gm_GebaeudeInst* any_walk_building(gm_Character* p) {
  int32_t id = -1;
  return amt_FindTargetGebaeude(p, 0, walk_class_mask(), 0.0f, 0.0f, &id) ? gm_FindGebaeude(id) : nullptr;
}

bool scene_object(const gm_GebaeudeInst* g) { return g && g->objekt3d != 0; }

// Only the bits in mask change: set equal to mask switches them on, set 0 switches them off.
void state_bits(const gm_Character* p, uint32_t set, uint32_t mask) {
  cm_RequestSetBits(p->id, int32_t(GM_CHR_FLAGS), 4, int32_t(set), int32_t(mask));
}

// Person -1 together with flags 0 is what leave_step takes for an empty slot, and choose_step
// needs the flags at 0 before it fills one. The loop clears visits, flags, stride and cursor,
// which lie next to each other at bytes 8 to 11.
void free_slot(HE* a, int s) {
  he_SetData32(a, off(s, kPerson), -1);
  he_SetData32(a, off(s, kGeb), -1);
  for (int k = kVisits; k <= kCursor; ++k) he_SetDataByte(a, off(s, k), 0);
  he_SetDataByte(a, off(s, kHour), kNoHour);
}

gm_Character* politician(const HE* a, int s) { return gm_FindCharacter(he_GetData32(a, off(s, kPerson))); }

void gesture(const gm_Character* p) {
  static const char* const kSeq[4][3] = {
      {"gestik/haende_reiben", nullptr, nullptr},
      {"gestik/herranwinken", "gestik/haende_reiben", nullptr},
      {"gestik/kinn_kratzen", "gestik/haende_reiben", nullptr},
      {"gestik/durch_haar_fahr", "gestik/herranwinken", "gestik/haende_reiben"},
  };
  // Draws one of four sequences and asks for its animations in order; the nulls only fill up the
  // shorter rows.
  for (const char* name : kSeq[rnd_LocalGet(4)])
    if (name) cm_RequestChrAnimation(p->id, name, 1);
}

// The next building of a stride walk from the cursor, null when none; the cursor moves.
gm_GebaeudeInst* stride_next(HE* a, int s) {
  if (!lpGebaeudeINST) return nullptr;
  const int stride = get8(a, off(s, kStride));
  int at = get8(a, off(s, kCursor));
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    // Wraps round the building table: from cursor 10 with stride 7 it tries 17, 24 and so on. The
    // loop makes at most one try per table entry, so it ends even when nothing fits, and the
    // cursor then keeps its old value.
    at = (at + stride) % GM_MAX_GEBAEUDE;
    gm_GebaeudeInst* g = &lpGebaeudeINST[at];
    if (g->prototype == 0 || !scene_object(g)) continue;
    const uint8_t k = gm_GebKlasse(g);
    for (uint8_t c : kWalkClasses)
      if (c == k) {
        he_SetDataByte(a, off(s, kCursor), uint8_t(at));
        return g;
      }
  }
  return nullptr;
}

gm_GebaeudeInst* tavern_for(const gm_Character* p) {
  if (!lpGebaeudeINST) return nullptr;
  gm_GebaeudeInst* list[kTaverns];
  int32_t n = 0;
  // Looks at the table in order and stops at 32 taverns; those without an operator or a scene
  // object don't count. he_StaffChoose then picks among them.
  for (int i = 0; i < GM_MAX_GEBAEUDE && n < kTaverns; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->prototype != 0 && gm_GebKlasse(g) == kTavern && gm_CharacterAt(g->betreiber) && scene_object(g))
      list[n++] = g;
  }
  int32_t building = -1, room = -1;
  if (n == 0 || !he_StaffChoose(p, n, list, &building, &room)) return nullptr;
  return gm_FindGebaeude(building);
}

// One step of a walking politician.
void walk_step(HE* a, int s) {
  gm_Character* p = politician(a, s);
  if (!p) {
    free_slot(a, s);
    return;
  }
  const int w = (rains() ? 2 : 0) + (snows() ? 1 : 0);
  // Bad weather raises the draw and so shortens the walk: l is 2 to 7 when dry, 4 to 9 in rain, 3
  // to 8 in snow and 5 to 10 with both.
  const int l = rnd_LocalGet(6) + 2 + w;
  uint8_t f = flags_of(a, s);
  int visits = get8(a, off(s, kVisits));
  bool seated = false;
  // If the building he was heading for no longer exists, the door, sitting and leaving tests are
  // skipped and he gets a new target at once.
  if (gm_GebaeudeInst* geb = gm_FindGebaeude(he_GetData32(a, off(s, kGeb)))) {
    if (!he_AtDoor(p, geb)) return;
    const ch_Character* fig = gm_GetCharFigur(p);
    if (fig && fig->location_id != CH_ID_NONE && fig->room_id != CH_ID_NONE) {
      set_flags(a, s, f |= F_SITTING);
      const uint8_t hour = get8(a, off(s, kHour));
      // The first run that finds him inside notes the hour and clears the work bit. He stays until
      // the clock is more than one hour past it: noted at 12, he gets up at 14, when the bit is
      // set again and his script is stopped.
      if (hour == kNoHour) {
        he_SetDataByte(a, off(s, kHour), uint8_t(gm_CurrentDate.hour));
        state_bits(p, 0, kAtWork);
        return;
      }
      if (int(gm_CurrentDate.hour) <= hour + 1) return;
      set_flags(a, s, f = uint8_t(f & ~F_SITTING));
      state_bits(p, kAtWork, kAtWork);
      cm_RequestStopChrScript(p->id);
      he_SetDataByte(a, off(s, kHour), kNoHour);
      // Keeps him from making a gesture in the same run in which he gets up.
      seated = true;
    }
    // The more visits, the likelier he leaves, with l drawn anew each run. After 5 visits in dry
    // weather an l of 6 or 7 ends the walk, and after 9 any draw does. Only the flag is set here;
    // leave_step takes over from the next run.
    if (10 - visits < l) {
      set_flags(a, s, f | F_LEAVING);
      return;
    }
    // l is at least 2, so the divisor is at least 2. With 2 visits and l = 6 this is 4 % 4, and he
    // makes a gesture. It counts as a visit, and the flag makes him walk on next time.
    if (!(f & F_GESTURE) && (visits + 2) % (l / 2 + 1) == 0 && !seated) {
      he_SetDataByte(a, off(s, kVisits), uint8_t(visits + 1));
      gesture(p);
      set_flags(a, s, f | F_GESTURE);
      return;
    }
  }
  set_flags(a, s, f = uint8_t(f & ~F_GESTURE));
  cm_RequestChrStop(p->id);
  // About half the time he heads for a tavern; if none is found, the stride walk chooses the
  // building, and if that fails too he leaves.
  gm_GebaeudeInst* target = rnd_LocalGetFloat() > 0.5f ? tavern_for(p) : nullptr;
  if (!target) target = stride_next(a, s);
  if (!target) {
    set_flags(a, s, f | F_LEAVING);
    return;
  }
  he_SetData32(a, off(s, kGeb), target->id);
  he_SetDataByte(a, off(s, kVisits), uint8_t(visits + 1));
  const uint8_t k = gm_GebKlasse(target);
  char line[96];
  std::snprintf(line, sizeof line, "politician %d walks to building %d", int(p->id), int(target->id));
  err_Log("he_SimPoliticians", __LINE__, line, ERR_CH_ERROR);
  cm_RequestChrGotoBuilding(p->id, target->id, -1, nullptr, k == kTavern || k == 7 || k == 15 ? 0 : 1, kLabel);
}

// The last step of a leaving politician: 2 while he is still on his way.
int leave_step(HE* a, int s) {
  // An empty slot counts as finished, because the evening branch calls this for all ten.
  if (he_GetData32(a, off(s, kPerson)) == -1 && flags_of(a, s) == 0) return 0;
  gm_Character* p = politician(a, s);
  if (!p) {
    free_slot(a, s);
    return 0;
  }
  gm_GebaeudeInst* geb = gm_FindGebaeude(he_GetData32(a, off(s, kGeb)));
  // Until 22 o'clock he may finish his way to the building; from then on his figure is removed
  // wherever he is.
  if (geb && !he_AtDoor(p, geb) && gm_CurrentDate.hour < 22) return 2;
  if (gm_GetCharFigur(p)) {
    if (geb) cm_RequestChrStop(p->id);
    cm_RequestRemoveFigur(p->id);
  }
  free_slot(a, s);
  // p points to the person and not into the slot, so it can still be used after free_slot.
  state_bits(p, 0, kOnDuty);
  return 0;
}

// Brings a new politician into slot s: the figure's placing request, -1 when none came.
int32_t choose_step(HE* a, int s, int n) {
  // Weather takes up places: a newcomer comes only while n is below 10 when dry, below 6 in rain
  // and below 5 in rain with snow. Before 11 o'clock nobody appears.
  if (n + (rains() ? 4 : 0) + (snows() ? 1 : 0) >= 10 || flags_of(a, s) != 0 || gm_CurrentDate.hour < 11) return -1;
  gm_Character* actor = gm_CharacterAt(a->character_slot);
  if (!actor) actor = gm_CurrentPlayer;
  if (!actor) return -1;
  int32_t order[2] = {kFilterCitizens, kFilterOthers};
  // n / (n + 1) is 0.5 for one politician and 0.667 for two, so from two on the other filter is
  // tried first. The remaining one still serves when the first finds nobody.
  if (float(n) / float(n + 1) >= 0.66f) order[0] = kFilterOthers, order[1] = kFilterCitizens;
  uint16_t slot = GM_SLOT_NONE;
  int32_t used = 0;
  for (int32_t filter : order)
    if (amt_FindTargetCharacters(actor, 1, &filter, 0.0f, 100.0f, &slot)) {
      used = filter;
      break;
    }
  gm_Character* p = used ? gm_CharacterAt(slot) : nullptr;
  if (!p) return -1;
  gm_GebaeudeInst* geb = gm_GetWohnsitz(p);
  if (!geb) geb = any_walk_building(p);
  if (!geb) return -1;
  // The fuller the streets, the rarer a newcomer: with 3 about the draw must be above 0.3. It
  // comes before any change, so a refusal leaves person and slot as they were.
  if (!(rnd_LocalGetFloat() > float(n) * 0.1f)) return -1;
  // The stride walk starts from his own building's place in the table.
  int cursor = 0;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (&lpGebaeudeINST[i] == geb) cursor = i;
  state_bits(p, kOnDuty, kOnDuty);
  he_SetData32(a, off(s, kPerson), p->id);
  he_SetData32(a, off(s, kGeb), geb->id);
  he_SetDataByte(a, off(s, kVisits), 1);
  // Of the two filters only kFilterOthers has bit 0x80, so the last flag records which one found
  // him.
  set_flags(a, s, uint8_t(F_USED | F_APPEARED | ((used & 0x80) ? F_FILTER80 : 0)));
  he_SetDataByte(a, off(s, kStride), kStrides[rnd_LocalGet(16)]);
  he_SetDataByte(a, off(s, kCursor), uint8_t(cursor));
  he_SetDataByte(a, off(s, kHour), kNoHour);
  char line[96];
  std::snprintf(line, sizeof line, "politician %d appears at building %d", int(p->id), int(geb->id));
  err_Log("he_PoliticiansChoose", __LINE__, line, ERR_CH_ERROR);
  return cm_RequestPlaceFigur(p->id, geb->id, -1);
}

bool still_pending(HE* a) {
  if (a->pending_change != -1 && cm_GetRequestState(a->pending_change) == CM_STATE_PENDING) return true;
  // Forgotten whether the request succeeded or failed, so a failure doesn't hold up the action.
  a->pending_change = -1;
  return false;
}

void at_time(gm_Date* d, int32_t hour) { gm_SetTimeOfDay(d, hour, 0, 0); }

void reset134(HE* a) {
  he_SetData32(a, kTyp, 0);
  he_SetData32(a, kLimit, AMT_TOWN_TYPES);
  he_SetData32(a, kReq1, -1);
  he_SetData32(a, kReq2, -1);
}

} // namespace

void he_AllocSimPoliticians(HE* a) {
  a->phase = 0;
  // Other copies only set the phase; the filled slots reach them through the request below.
  if (!deciding(a)) return;
  for (int s = 0; s < kSlots; ++s) free_slot(a, s);
  a->next_run = gm_CurrentDate;
  at_time(&a->next_run, 11);
  a->pending_change = cm_RequestSetHE(0, a);
}

void he_RunSimPoliticians(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    he_End(a);
    return;
  }
  if (!deciding(a) || still_pending(a)) return;
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, 5, 0);
  int32_t placed = -1;
  // Tests the time of the next run, not the current one: a run at 16:57 gives 17:02 and already
  // clears the streets.
  if (a->next_run.hour <= 16) {
    int n = 0;
    for (int s = 0; s < kSlots; ++s) {
      if (flags_of(a, s) & F_LEAVING) leave_step(a, s);
      else if (flags_of(a, s) & F_USED) walk_step(a, s);
      // Reads the flags again after the step, so someone just freed isn't counted, while one still
      // on his way out is.
      n += (flags_of(a, s) & F_USED) != 0;
    }
    // Stops at the first placing, so at most one politician appears per run. A refusal passes the
    // chance on to the next slot with a fresh draw.
    for (int s = 0; s < kSlots && placed < 0; ++s) placed = choose_step(a, s, n);
    if (placed >= 0) {
      a->next_run = gm_CurrentDate;
      gm_AddTime(&a->next_run, 0, 1, 0);
    }
  } else {
    bool walking = false;
    // The call stands left of the ||, otherwise the first one still walking would keep the later
    // slots from being handled.
    for (int s = 0; s < kSlots; ++s) walking = leave_step(a, s) == 2 || walking;
    // With the streets empty, the next run is set to hour 0 of the following round, keeping the
    // minute. Until then it goes on every five minutes.
    if (!walking) {
      const int32_t minute = a->next_run.minute;
      a->next_run = gm_CurrentDate;
      ++a->next_run.round;
      gm_SetTimeOfDay(&a->next_run, 0, minute, 0);
    }
  }
  const int32_t sent = cm_RequestSetHE(0, a);
  // A placing takes precedence, so the next run waits until the new figure's request is settled.
  a->pending_change = placed >= 0 ? placed : sent;
}

void he_AllocType134(HE* a) {
  a->phase = 0;
  if (!deciding(a)) return;
  a->next_run = gm_CurrentDate;
  // A start at 16:59 still runs today at 17, one at 17:00 only in the next round.
  if (a->next_run.hour > 16) ++a->next_run.round;
  at_time(&a->next_run, 17);
  reset134(a);
  a->pending_change = cm_RequestSetHE(0, a);
}

void he_RunType134(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    he_End(a);
    return;
  }
  if (!deciding(a) || still_pending(a)) return;
  int32_t phase = 0;
  if (a->phase == 0) {
    const int o = amt_FindOffenesAmt(he_GetData32(a, kLimit));
    // No open office: sleep until 17 o'clock a round later.
    if (o == 0) {
      ++a->next_run.round;
      at_time(&a->next_run, 17);
      reset134(a);
    } else {
      // Kept for phase 1, which needs the office once the persons have been created.
      he_SetData32(a, kTyp, o);
      he_SetData32(a, kReq1, amt_CreatePolitiker(o));
      // One candidate is always asked for, and a second in two draws out of three.
      he_SetData32(a, kReq2, rnd_LocalGet(3) != 0 ? amt_CreatePolitiker(o) : -1);
      a->next_run = gm_CurrentDate;
      phase = 1;
    }
  } else {
    bool open = false;
    for (int at : {kReq1, kReq2}) {
      const int32_t r = he_GetData32(a, at);
      if (r == -1) continue;
      const int32_t state = cm_GetRequestState(r);
      if (state == CM_STATE_DONE) {
        // Slot plus 1 again, with 0 for nobody. Either way the request is cleared, so a person is
        // set up only once.
        const uint32_t made = cm_GetRequestResult(r);
        if (gm_Character* p = made ? gm_CharacterAt(uint16_t(made - 1)) : nullptr)
          amt_InitPolitiker(p, he_GetData32(a, kTyp) & 0xff);
        he_SetData32(a, at, -1);
      } else if (state == CM_STATE_PENDING) {
        open = true;
      } else {
        // A failed request is dropped without a new try.
        he_SetData32(a, at, -1);
      }
    }
    a->next_run = gm_CurrentDate;
    // One pending request is enough to stay in phase 1. When both are settled, phase 0 looks for
    // the next open office five minutes later.
    if (open) {
      phase = 1;
    } else {
      gm_AddTime(&a->next_run, 0, 5, 0);
    }
  }
  he_SendPhase(a, uint8_t(phase));
}
