// Courting (65): decided by the suitor's machine. Each morning at 8:00 the deciding copy asks
// whether the couple may still marry, counts a step and makes three gift offers that the
// courting dialog shows; at the steps needed the two are engaged, and at the next step the
// wedding cutscene is requested. Every draw comes from this machine's own stream; the other
// copies follow the changes.
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "actions/handlers/he_familie.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "scripts/cut.h"

namespace {

// The values are not in running order: the action goes from 0 (once a day) to 1, then 5, then 4,
// and ends there. Phase 4 has nothing left to do but wait for the start of the cutscene.
enum : int32_t { kCourting = 0, kEngagement = 1, kWeddingRequested = 4, kWedding = 5 };
// Answers of ob_MayWerbung besides 1 and 0. The first three end the courting without a word,
// kPromised ends it with a message, and kSuitorBound has no case of its own in daily(): it costs
// the day's step but keeps the courting alive.
enum : int32_t { kMayGone = -1024, kSuitorInactive = -1025, kCourtedInactive = -1026, kPromised = -1027,
                 kSuitorBound = -1028 };
constexpr int32_t kIcon = 1412;
constexpr int32_t kTxtAddress = 6379, kTxtRank = 6380, kTxtRankWhy = 6381, kTxtPromised = 6382,
                  kTxtPromisedWhy = 6383, kTxtClose = 6384, kTxtCourted = 6385, kTxtGuardian = 6386,
                  kTxtDay = 6387, kTxtDayLeft = 6388, kTxtWedding = 6449;
constexpr int32_t kDayValue = 93;
// The floor for each person's wealth in the gift prices, so the sum used there is never below
// 64000.
constexpr int32_t kMinWealth = 32000;
constexpr int kOfferRange = 17;
constexpr uint8_t kWeddingFlags = 178;
constexpr int32_t kMorning = 8;
constexpr size_t kPartner = offsetof(gm_Character, verwandte);
constexpr size_t kFamily = offsetof(gm_Character, dynastie);

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }

// 0 to n-1 in an order of this machine's stream: pairs of two different places swapped, as
// many as the shared generator's shuffle makes.
void local_shuffle(int32_t n, int32_t* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = i;
  // With a single place j could not differ from i, and the redraw below would not end.
  if (n < 2) return;
  // For the 17 gift offers this makes 4 + 8 = 12 swaps; for 5 places it makes 1 + 2 = 3.
  const int32_t swaps = n >= 8 ? ((n >> 2) & 63) + n / 2 : 1 + n / 2;
  for (int32_t k = 0; k < swaps; ++k) {
    const int32_t i = rnd_LocalGet(uint32_t(n));
    int32_t j = rnd_LocalGet(uint32_t(n));
    while (j == i) j = rnd_LocalGet(uint32_t(n));
    const int32_t t = out[i];
    out[i] = out[j];
    out[j] = t;
  }
}

// Null stands for an unknown id as well as for a person of kind 15, so callers have one test for
// both.
gm_Character* living(int32_t id) {
  gm_Character* p = gm_FindCharacter(id);
  return p && p->kind != 15 ? p : nullptr;
}

gm_Character* suitor_of(const HE* a) { return living(he_GetData32(a, HE_WERBUNG_SUITOR)); }
gm_Character* courted_of(const HE* a) { return living(he_GetData32(a, HE_WERBUNG_COURTED)); }


// The date is set before the phase is sent because the command carries both. Nothing is freed
// here: he_RunWerbung does that once it meets the ended phase.
void end(HE* a) {
  gm_AddTime(&a->next_run, 0, 2, 0);
  he_SendPhase(a, 255);
}

void log_step(const char* what, const HE* a) {
  char line[128];
  snprintf(line, sizeof line, "Werbung %s: suitor:%i courted:%i steps:%i/%i", what,
           int(he_GetData32(a, HE_WERBUNG_SUITOR)), int(he_GetData32(a, HE_WERBUNG_COURTED)),
           int(a->data[HE_WERBUNG_DONE]), int(a->data[HE_WERBUNG_NEEDED]));
  err_Log("he_RunWerbung", __LINE__, line, ERR_CH_MEISTER);
}

// Clamped because the result is kept in one data byte: 300 becomes 255, where a plain cast would
// leave 44, and a negative answer becomes 0.
uint8_t needed(const gm_Character* suitor, const gm_Character* courted) {
  const int32_t n = gm_Hook.ob_CalcWerbungDauer(suitor->id, courted->id);
  return uint8_t(n < 0 ? 0 : n > 255 ? 255 : n);
}

// Sends the field at this byte offset of gm_Character as a change instead of writing it here, so
// code right after the call may still read the old value. The width is in bytes and must fit the
// field: 4 for the partner word, 2 for the dynasty.
void set_value(const gm_Character* p, size_t offset, int width, int32_t value) {
  if (cm_BeginDeltaPacket(p, p->id) && cm_AddValue(width, 1, int(offset), value) == 0) cm_SendValuePacket();
}

void engaged_mark(const gm_Character* p, bool on) {
  cm_RequestSetBits(p->id, int32_t(GM_CHR_FLAGS), 4, on ? int32_t(HE_FLAG_VERLOBT) : 0, int32_t(HE_FLAG_VERLOBT));
}

// The guardian speaks for the courted person: his father, else his mother, when active and
// the courted person is no member of a computer dynasty.
const gm_Character* addressee(const gm_Character* courted, bool* guardian) {
  *guardian = false;
  if (courted->kind != 5)
    for (int r : {1, 2})
      if (const gm_Character* g = living(courted->verwandte[r]); g && g->active) {
        *guardian = true;
        return g;
      }
  return courted;
}

// Why the courting ends: the rank gap, or the courted person promised to somebody else; at
// the wedding, the couple no longer promised to each other (the parts in another order).
enum Reason : uint8_t { kRankReason, kPromisedReason, kUnpromised };
// Joins the message from separate texts, as their order and number depend on the reason and on who
// speaks. Suitors of a kind other than 6 get no message.
void tell_reason(const gm_Character* suitor, const gm_Character* courted, Reason why) {
  if (suitor->kind != 6) return;
  bool guardian = false;
  const gm_Character* to = addressee(courted, &guardian);
  const gm_Character* other = living(courted->verwandte[0]);
  const int32_t other_slot = other ? other->slot : -1;
  char text[1024] = {};
  char part[256];
  auto add = [&](int32_t id, std::initializer_list<io_Arg> args) {
    part[0] = 0;
    io_TextBuffer(part, int32_t(sizeof part), io_TextRef(id), args);
    // The limit leaves a byte for the terminator; text beyond the buffer is cut off.
    strncat(text, part, sizeof text - strlen(text) - 1);
  };
  // True for both promise reasons: kUnpromised uses the same texts as kPromisedReason, only with
  // kTxtPromised after the speaker's part.
  const bool promised = why != kRankReason;
  add(kTxtAddress, {io_Int(to->slot), io_Int(suitor->slot)});
  if (why != kUnpromised) add(promised ? kTxtPromised : kTxtRank, {});
  if (guardian) add(kTxtGuardian, {io_Int(courted->slot)});
  else add(kTxtCourted, {});
  if (why == kUnpromised) add(kTxtPromised, {});
  add(promised ? kTxtPromisedWhy : kTxtRankWhy, {io_Int(other_slot)});
  add(kTxtClose, {io_Int(to->slot)});
  he_MessageBox(suitor->id, -1, io_TextRef("%s"), 1, kIcon, nullptr, {io_Str(text)});
}

// One morning's run. The steps needed are worked out again with each step counted, so the goal can
// move while the courting lasts.
void daily(HE* a, gm_Character* suitor, gm_Character* courted) {
  switch (const int32_t r = gm_Hook.ob_MayWerbung(suitor->id, courted->id)) {
    case 1:
      a->data[HE_WERBUNG_NEEDED] = needed(suitor, courted);
      ++a->data[HE_WERBUNG_DONE];
      log_step("step", a);
      break;
    case 0:
    case kPromised:
      tell_reason(suitor, courted, r == kPromised ? kPromisedReason : kRankReason);
      return end(a);
    case kMayGone:
    case kSuitorInactive:
    case kCourtedInactive: return end(a);
    default: break; // bound elsewhere for now: no step today
  }
  // With 3 steps needed, the third counted morning brings the engagement two minutes later, and no
  // new offers are made that day.
  if (a->data[HE_WERBUNG_DONE] >= a->data[HE_WERBUNG_NEEDED]) {
    gm_AddTime(&a->next_run, 0, 2, 0);
    return he_SendPhase(a, kEngagement);
  }
  if (suitor->kind == 6) {
    // At least 1 here, since the engagement branch has already returned.
    const int32_t left = int32_t(a->data[HE_WERBUNG_NEEDED]) - int32_t(a->data[HE_WERBUNG_DONE]);
    char first[256] = {}, second[256] = {}, text[512];
    io_TextBuffer(first, int32_t(sizeof first), io_TextRef(kTxtDay), {});
    io_TextBuffer(second, int32_t(sizeof second), io_TextRef(kTxtDayLeft),
                  {io_Int(courted->slot), io_Int(kDayValue), io_Int(left), io_Int(kDayValue)});
    snprintf(text, sizeof text, "%s%s", first, second);
    he_MessageBox(suitor->id, -1, io_TextRef("%s"), 0, kIcon, nullptr, {io_Str(text)});
  }
  // A day on, then back to the hour 8 with minute and second kept: a run at 13:20 is followed by
  // one at 8:20 the next day, so a late run does not shift the later ones.
  gm_AddTime(&a->next_run, 24, 0, 0);
  gm_SetTimeOfDay(&a->next_run, kMorning, a->next_run.minute, a->next_run.second);
  // he_AllocWerbung leaves this 0 though it already fills in gifts and prices; it is first set by
  // a morning run.
  a->data[HE_WERBUNG_OFFER] = 1;
  he_WerbungOptions(a, suitor, courted);
  cm_RequestSetHE(kCourting, a);
}

// Ties the two together: each gets the other as partner and the engaged mark, and the courted
// person takes the suitor's dynasty. The phase is sent after these changes, and he_RunWerbung
// waits for that request before wedding() checks the partner words.
void engagement(HE* a, gm_Character* suitor, gm_Character* courted) {
  cm_RequestGroupBegin("werbung");
  set_value(courted, kPartner, 4, suitor->id);
  set_value(courted, kFamily, 2, suitor->dynastie);
  set_value(suitor, kPartner, 4, courted->id);
  engaged_mark(suitor, true);
  engaged_mark(courted, true);
  cm_RequestGroupEnd("werbung");
  log_step("engaged", a);
  gm_AddTime(&a->next_run, 0, 1, 0);
  he_SendPhase(a, kWedding);
}

// Goes on only if both partner words still name the other, since either may have changed after the
// engagement.
void wedding(HE* a, gm_Character* suitor, gm_Character* courted) {
  if (suitor->verwandte[0] != courted->id || courted->verwandte[0] != suitor->id) {
    tell_reason(suitor, courted, kUnpromised);
    // The one still promised to the other, or to nobody, is free again: his mark (which also
    // bars pregnancies) and his partner word would stay for life. One promised since to a
    // third keeps that engagement.
    for (auto [p, other] : {std::pair{suitor, courted}, std::pair{courted, suitor}}) {
      // Kept in a variable because the partner word may or may not have changed to -1 by the time
      // the mark is tested.
      const bool ours = p->verwandte[0] == other->id;
      if (ours) set_value(p, kPartner, 4, -1);
      if ((ours || p->verwandte[0] == -1) && (p->flags & HE_FLAG_VERLOBT)) engaged_mark(p, false);
    }
    return end(a);
  }
  // The request takes a difference, not a new value: from a favour of 40 it asks for +87 to reach
  // 127. Favour is held per direction, hence the second request.
  cm_RequestChangeGunst(suitor->id, courted->id, 127 - eval_GetGunst(suitor, courted), 1);
  cm_RequestChangeGunst(courted->id, suitor->id, 127 - eval_GetGunst(courted, suitor), 1);
  if (suitor->kind == 6)
    he_MessageBox(suitor->id, -1, io_TextRef(kTxtWedding), 0, kIcon, nullptr, {io_Int(courted->slot)});
  const cut_Cutscene r =
      cut_NewRequest(HE_WEDDING_CUT, {suitor->id, courted->id}, he_WeddingStart(gm_CurrentDate), kWeddingFlags);
  cm_RequestCutscene(&r);
  // The action sleeps until the cutscene starts; its next run, in kWeddingRequested, then ends it.
  a->next_run = r.start;
  a->data[HE_WERBUNG_WEDDING] = 1;
  log_step("wedding", a);
  he_SendPhase(a, kWeddingRequested);
}

} // namespace

// Two hours on, cut to the full hour, and kept within 7 to 22 o'clock: 14:35 gives 16:00, 21:10
// gives 23:00 and so 11:00 a day later, 4:50 gives 6:00 and so 11:00 the same day.
gm_Date he_WeddingStart(const gm_Date& now) {
  gm_Date d = now;
  gm_AddTime(&d, 2, 0, 0);
  gm_SetTimeOfDay(&d, d.hour, 0, 0);
  if (d.hour > 22) {
    gm_AddTime(&d, 24, 0, 0);
    gm_SetTimeOfDay(&d, 11, 0, 0);
  } else if (d.hour < 7) {
    gm_SetTimeOfDay(&d, 11, 0, 0);
  }
  return d;
}

// Three different gifts, drawn from the 17 that start at the suitor's office level less one. The
// draws use this machine's own stream, so both callers here get this far on the deciding copy
// only.
void he_WerbungOptions(HE* a, const gm_Character* suitor, const gm_Character* courted) {
  if (!a || !suitor || !courted) return;
  const int32_t r = gm_GetAmtLevel(suitor->slot, 0) - 1;
  const int32_t va = eval_GetVermoegen(suitor), vb = eval_GetVermoegen(courted);
  // Added as doubles, as two large 32-bit fortunes could overflow.
  const double sum = double(va > kMinWealth ? va : kMinWealth) + double(vb > kMinWealth ? vb : kMinWealth);
  int32_t p[kOfferRange];
  local_shuffle(kOfferRange, p);
  for (int i = 0; i < 3; ++i) {
    const int32_t offer = r + p[i];
    a->data[HE_WERBUNG_GIFTS + i] = uint8_t(offer);
    // The factor is 1/640: offer 4 for a couple at the wealth floor costs 5 * 64000 / 640 = 500.
    const double price = double(offer + 1) * sum * 0.0015625;
    // Capped first, because converting a double beyond the int32 range is undefined.
    he_SetData32(a, HE_WERBUNG_PRICES + 4 * i, price > 2147483647.0 ? INT32_MAX : int32_t(price));
  }
}

// Every copy sets the phase; the rest is the deciding copy's work. The courting ends at once if a
// person is gone, both have the same sex (which also rules out one person in both roles), or the
// suitor is himself being courted in another action.
void he_AllocWerbung(HE* a) {
  a->phase = kCourting;
  if (!deciding(a)) return;
  gm_Character* suitor = suitor_of(a);
  gm_Character* courted = courted_of(a);
  // Set before the checks, since end() adds its two minutes to this date.
  a->next_run = gm_CurrentDate;
  if (!suitor || !courted || suitor->sex == courted->sex) return end(a);
  for (const gm_Character* p : {suitor, courted})
    if (p->verwandte[0] != -1) set_value(p, kPartner, 4, -1);
  for (HE* b = he_FindFirst(1, HE_KEY_TYPE, int32_t(65)); b; b = he_fn_Handlung())
    if (b != a && he_GetData32(b, HE_WERBUNG_COURTED) == suitor->id) return end(a);
  gm_AddTime(&a->next_run, 24, 0, 0);
  gm_SetTimeOfDay(&a->next_run, kMorning, 0, a->next_run.second);
  a->data[HE_WERBUNG_DONE] = 0;
  a->data[HE_WERBUNG_NEEDED] = needed(suitor, courted);
  a->data[HE_WERBUNG_OFFER] = 0;
  he_WerbungOptions(a, suitor, courted);
  a->data[HE_WERBUNG_WEDDING] = 0;
  a->pending_change = -1;
  // The phase is kCourting already; sending it brings the first morning's date to the other
  // copies.
  he_SendPhase(a, kCourting);
  log_step("begins", a);
}

void he_RunWerbung(HE* a) {
  gm_Character* suitor = suitor_of(a);
  gm_Character* courted = courted_of(a);
  // Stands before the deciding test because every copy has to pass through he_End.
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    // If one of the two is gone, the survivor's engaged mark is lifted; with both alive the marks
    // stay as they are.
    if (deciding(a) && (!suitor || !courted))
      for (const gm_Character* p : {suitor, courted})
        if (p && (p->flags & HE_FLAG_VERLOBT)) engaged_mark(p, false);
    he_End(a);
    return;
  }
  if (!deciding(a)) return;
  if (!suitor || !courted || suitor->sex == courted->sex) return end(a);
  // Until the last phase request is settled the old phase still stands here, and running it again
  // would repeat the step.
  if (cm_GetRequestState(a->pending_change) == CM_STATE_PENDING) return;
  a->pending_change = -1;
  switch (a->phase) {
    case kCourting: return daily(a, suitor, courted);
    case kEngagement: return engagement(a, suitor, courted);
    case kWedding: return wedding(a, suitor, courted);
    case kWeddingRequested: return end(a);
    default: return;
  }
}
