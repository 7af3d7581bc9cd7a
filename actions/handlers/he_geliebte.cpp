// The lover (111), decided by the suitor's machine, and the illness sweep (112), which each
// machine runs for the persons it simulates, with every draw from its own stream.
#include "actions/handlers/he_leben.h"

#include <algorithm>

#include "actions/he.h"
#include "actions/he_apevent.h"
#include "actions/he_zustand.h"
#include "ai/ai_persons.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "platform/rnd.h"
#include "town/ew_persons.h"

namespace {

// The lover's type data.
constexpr int kSuitor = 0, kLover = 4, kDays = 8, kPoints = 12, kChanged = 16;
constexpr int32_t kTxtHis = 177, kTxtHers = 178;
// The sweep's type data.
constexpr int kCursor = 0, kStride = 4, kCount = 8;
constexpr int32_t kSlots = GM_MAX_CHARACTERS;
// A sweep steps through kSlots slots, 12 a run, so it spreads over several runs and, when these do
// not fit before 18 o'clock, over several days.
constexpr int kPerRun = 12;
constexpr int32_t kTxtIll = 4687, kTxtIllness = 4677;
constexpr int32_t kIconIll = 1413;
constexpr int kHealthSlots = 8;

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool follower(const HE* a) { return (a->flags & HE_FLAG_FOLLOWER) != 0; }

// Null for an unknown id and for a person of kind 15, so callers test one pointer for both cases.
gm_Character* living(int32_t id) {
  gm_Character* p = gm_FindCharacter(id);
  return p && p->kind != 15 ? p : nullptr;
}


// Counts from the old next_run, not from the current date; a caller that wants a delay from now
// sets next_run first.
void later(HE* a, int32_t hours, int32_t minutes) { gm_AddTime(&a->next_run, hours, minutes, 0); }

void mark(const gm_Character* lover, bool on) {
  cm_RequestSetBits(lover->id, int32_t(GM_CHR_FLAGS), 4, on ? int32_t(HE_FLAG_GELIEBTE) : 0, int32_t(HE_FLAG_GELIEBTE));
}

// The days of the affair as a count of 0 to kDaysCounted: the data comes from the deciding
// machine's command, and a longer affair loses the whole favour anyway.
constexpr int32_t kDaysCounted = 100;
int32_t days_of(const HE* a) { return std::clamp(he_GetData32(a, kDays), 0, kDaysCounted); }

// Five points a day plus the extra: three days with an extra of 10 cost 25 points.
void lose_favour(const HE* a, const gm_Character* suitor, const gm_Character* lover, int32_t extra) {
  cm_RequestChangeGunst(suitor->id, lover->id, -(5 * days_of(a) + extra), 1);
}

// The default step of he_RunGeliebte, 24 hours apart. With kPoints at 1, as he_AllocGeliebte sets
// it, each day registers -1 for the suitor's side and makes a later break five points dearer.
void daily_step(HE* a, const gm_Character* lover) {
  char text[HE_AP_TEXT];
  io_TextBuffer(text, int32_t(sizeof text), lover->sex == 1 ? kTxtHis : kTxtHers, {io_Int(lover->slot)});
  he_RegisterApEvent(a->character_slot, text, -he_GetData32(a, kPoints), 0);
  he_SetData32(a, kDays, days_of(a) + 1);
  later(a, 24, 0);
  he_SendPhase(a, 0);
}

// The next round at 10 o'clock, with the minutes given.
void next_day(HE* a, int32_t minute) {
  a->next_run.round += 1;
  gm_SetTimeOfDay(&a->next_run, 10, minute, 0);
}

} // namespace

void he_AllocGeliebte(HE* a) {
  if (!deciding(a)) return;
  a->next_run = gm_CurrentDate;
  later(a, 0, 1);
  const gm_Character* suitor = living(he_GetData32(a, kSuitor));
  const gm_Character* lover = living(he_GetData32(a, kLover));
  // Tested before any request goes out, so a refused affair gives no favour. The flag keeps a
  // person from being taken as lover twice.
  if (!suitor || !lover || lover == suitor || (lover->flags & HE_FLAG_GELIEBTE)) return he_SendPhase(a, 255);
  cm_RequestGroupBegin("Alloc_Geliebte");
  mark(lover, true);
  cm_RequestChangeGunst(suitor->id, lover->id, 50, 1);
  cm_RequestGroupEnd("Alloc_Geliebte AI");
  he_SetData32(a, kDays, 0);
  he_SetData32(a, kPoints, 1);
  he_SetData32(a, kChanged, -1);
  he_SendPhase(a, 2);
}

// The two closing phases come before the deciding test, so every copy can end itself; all later
// steps belong to the deciding copy.
void he_RunGeliebte(HE* a) {
  const gm_Character* lover = living(he_GetData32(a, kLover));
  const gm_Character* suitor = living(he_GetData32(a, kSuitor));
  if (a->phase == HE_PHASE_GONE) {
    // Followers send nothing here, or the favour would be taken more than once. After two days the
    // loss is 5 * 2 + 40 = 50.
    if (!follower(a) && lover) {
      mark(lover, false);
      if (suitor) lose_favour(a, suitor, lover, 40);
    }
    he_End(a);
    return;
  }
  if (a->phase == HE_PHASE_ENDED) {
    he_End(a);
    return;
  }
  if (!deciding(a)) return;
  if (!lover) {
    later(a, 0, 2);
    return he_SendPhase(a, 255);
  }
  // Phase 2 holds the affair until the start change is settled. Only a change that is done leads
  // to phase 0 and the daily steps; any other outcome closes the affair.
  if (a->phase == 2) {
    const int32_t state = cm_GetRequestState(a->pending_change);
    if (state == CM_STATE_PENDING) return;
    later(a, 0, 2);
    if (state != CM_STATE_DONE) return he_SendPhase(a, 255);
    a->phase = 0;
    return;
  }
  // Only the mark is taken back here: the suitor may be null, and lose_favour needs his id.
  if (!suitor || !suitor->active) {
    mark(lover, false);
    later(a, 0, 2);
    return he_SendPhase(a, 255);
  }
  switch (a->phase) {
    case 1:
      mark(lover, false);
      lose_favour(a, suitor, lover, 10);
      later(a, 0, 2);
      return he_SendPhase(a, 255);
    case 3:
      // Drops the rest of the 24-hour wait, so the next daily step is due at once.
      a->next_run = gm_CurrentDate;
      return he_SendPhase(a, 0);
    default: return daily_step(a, lover);
  }
}

bool he_SimKrankheitCanHappen(const gm_Character* p) {
  if (!p || p->slot == GM_SLOT_NONE || !p->active || p->kind >= 10) return false;
  // A worker is his employer's machine's, whatever his id says: one machine tests each person.
  return p->kind <= 1 ? ai_IsLocalWorker(p) != 0 : ai_IsLocalCharacter(p) != 0;
}

// Capacity lowers the chance: 5 units take off 1.25 points in a home of class 2 and 2 points in
// others. The result can fall below zero, and then no draw hits.
float he_IllnessChance(float base, const gm_GebaeudeInst* home) {
  if (!home) return base;
  const float per = gm_GebKlasse(home) == 2 ? 0.0125f : 0.02f;
  return base - float(eval_CalcKapazitaet(home, kHealthSlots, 1)) * per * 20.0f;
}

void he_AllocSimKrankheiten(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_SetTimeOfDay(&a->next_run, 10, 0, 0);
  he_SetData32(a, kCursor, 0);
  // A stride of 0 tells the first run to draw its own stride and starting slot.
  he_SetData32(a, kStride, 0);
  he_SetData32(a, kCount, 0);
}

// Walks the person table in strides, wrapping at kSlots, and keeps its place in the type data
// between runs. A walk meets each slot once only if the stride shares no factor with kSlots: with
// 8 slots, stride 3 from 5 gives 5, 0, 3, 6, 1, 4, 7, 2.
void RunSimKrankheiten(HE* a) {
  if (a->phase < 0) {
    he_Free(a);
    return;
  }
  if (a->phase != 0) return;
  int32_t cursor = he_CheckedIndex(he_GetData32(a, kCursor), kSlots);
  int32_t stride = he_GetData32(a, kStride);
  int32_t count = he_GetData32(a, kCount);
  if (stride <= 0 || stride >= kSlots || cursor < 0) {
    stride = HE_ILLNESS_STRIDES[rnd_LocalGet(16)];
    cursor = rnd_LocalGet(uint32_t(kSlots));
    count = 0;
  }
  for (int i = 0; i < kPerRun; ++i) {
    gm_Character* p = &gm_Characters[cursor];
    if (he_SimKrankheitCanHappen(p)) {
      const float chance = rnd_LocalGetFloat() * 100.0f;
      // A draw of 0.5 gives a base of 20.
      const float base = 25.0f - rnd_LocalGetFloat() * 20.0f * 0.5f;
      int kind = 0;
      float left = 0.0f;
      // The illness is added only after the draw hits, and the call fills kind and left for the
      // branches below.
      if (chance < he_IllnessChance(base, gm_GetWohnsitz(p)) && gm_AddKrankheit(p, &kind, &left, rnd_LocalRand)) {
        gm_GebaeudeInst* work = gm_GetArbeitsplatz(p);
        gm_Character* op = work ? gm_CharacterAt(work->betreiber) : nullptr;
        if (op)
          he_IllnessHurt(a, p, op, work, kind, left);
        else if (ew_GetVitalitaet(p) > left && (p->kind == 6 || p->kind == 7))
          he_MessageBox(p->id, -1, kTxtIll, 0, kIconIll, "", {io_Id(kTxtIllness + kind)});
      }
    }
    cursor = (cursor + stride) % kSlots;
    // Counts steps, so empty slots and persons simulated elsewhere count too.
    ++count;
  }
  if (count < kSlots) {
    later(a, 0, 30);
    // A run at 17:30 would be followed by one at 18:00, which moves to 10:00 of the next round
    // instead.
    if (a->next_run.hour >= 18) next_day(a, 0);
  } else {
    // Zeroing the stride makes the next run draw a new walk. The minute is kept: a sweep that ends
    // at 14:30 starts again at 10:30.
    cursor = stride = count = 0;
    next_day(a, a->next_run.minute);
  }
  he_SetData32(a, kCursor, cursor);
  he_SetData32(a, kStride, stride);
  he_SetData32(a, kCount, count);
}
