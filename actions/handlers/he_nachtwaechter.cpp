// The night watchman (type 115): the bells and the watchman's calls at the start and the
// end of the working day and at half past ten at night. Pure sound for the local player: the
// action lives on this machine only and every draw comes from the local stream.
#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/eval_zeit.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"

namespace {

constexpr int kSpeaker = 0;        // type data: the watchman's voice, -5 to -1
constexpr int32_t kBellVoice = -7;
constexpr int32_t kShort = 250, kLong = 1000;

int season() { return ((gm_CurrentDate.round % 4) + 4) % 4; }
int32_t start_hour() { return eval_Arbeitstage[season()].beginn / 60; }
int32_t end_hour() { return eval_Arbeitstage[season()].ende / 60; }

void say(int32_t voice, const char* name, int32_t delay) { gm_Hook.snd_QueueSpeech(voice, nullptr, name, -1, delay); }
bool calls_wanted() { return gm_Hook.ls_GameSetting(GM_SETTING_NACHTWAECHTER) != 0 && gm_Hook.sv_MainViewOpen(); }
bool draw_passes() { return rnd_LocalGet(10) > 7; }

struct Call {
  const char* name;
  int32_t delay;
};

Call morning_call(int32_t hour) {
  switch (hour) {
    case 7: return {"_NACHTWAECHTER_MORGENS_ZEIT_7", kShort};
    case 8: return {season() == 2 ? "_NACHTWAECHTER_MORGENS_ZEIT_HERBST" : "_NACHTWAECHTER_MORGENS_ZEIT_8", kShort};
    case 9: return {"_NACHTWAECHTER_MORGENS_ZEIT_9", kLong};
    default: return {nullptr, 0};
  }
}

Call evening_call(int32_t hour) {
  switch (hour) {
    case 19: return {"_NACHTWAECHTER_ABENDS_ZEIT_7", kShort};
    case 20: return {season() == 2 ? "_NACHTWAECHTER_ABENDS_ZEIT_8_HERBST" : "_NACHTWAECHTER_ABENDS_ZEIT_8", kShort};
    case 21: return {"_NACHTWAECHTER_ABENDS_ZEIT_9", kShort};
    default: return {nullptr, 0};
  }
}

void wait_a_second(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, 0, 1);
}

// The bells, and with luck the opening call, the time and a saying.
void announce(const HE* a, Call time, const char* saying) {
  if (gm_Hook.sv_MainViewOpen()) say(kBellVoice, "_NACHTWAECHTER_GLOCKEN_SFX_SHORT", kShort);
  if (!calls_wanted() || !draw_passes()) return;
  const int32_t voice = he_GetData32(a, kSpeaker);
  say(voice, "_NACHTWAECHTER_ANKUENDIGUNGEN", kShort);
  if (time.name) say(voice, time.name, time.delay);
  if (draw_passes()) say(voice, saying, kLong);
}

} // namespace

void he_AllocNachtwaechter(HE* a) {
  a->start_date = a->next_run = gm_CurrentDate;
  he_SetData32(a, kSpeaker, rnd_LocalGet(5) - 5);
  gm_SetTimeOfDay(&a->next_run, start_hour(), 0, 0);
}

void he_RunNachtwaechter(HE* a) {
  if (gm_CurrentDate.round != a->start_date.round) {
    he_End(a);
    return;
  }
  const int32_t hour = gm_CurrentDate.hour;
  switch (a->phase) {
    case 0:
      if (hour != start_hour()) return wait_a_second(a);
      announce(a, morning_call(hour), "_NACHTWAECHTER_MORGENS_SPRUECHE");
      a->next_run = gm_CurrentDate;
      gm_SetTimeOfDay(&a->next_run, end_hour(), 0, 0);
      a->phase = 1;
      return;
    case 1:
      if (hour != end_hour()) return wait_a_second(a);
      announce(a, evening_call(hour), "_NACHTWAECHTER_ABENDS_SPRUECHE");
      a->next_run = gm_CurrentDate;
      gm_SetTimeOfDay(&a->next_run, 22, 30, 0);
      a->phase = 2;
      return;
    case 2:
      if (hour < 22 || gm_CurrentDate.minute < 30 || gm_CurrentDate.minute > 49) return wait_a_second(a);
      if (gm_Hook.sv_MainViewOpen()) {
        say(kBellVoice, "_NACHTWAECHTER_GLOCKEN_SFX_SHORT", kShort);
        if (calls_wanted() && draw_passes()) say(he_GetData32(a, kSpeaker), "_NACHTWAECHTER_NACHTS_ENDE", kShort);
      }
      he_End(a);
      return;
    default: he_End(a); return;
  }
}
