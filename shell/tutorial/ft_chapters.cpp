// The tutorial's builders: the main intro and outro; the five chapters add no step yet.
#include "platform/sb.h"
#include "shell/sound/snd_queue.h"
#include "shell/tutorial/ft.h"

namespace {

constexpr int kBanks = 6;
tp_sb_bank* g_banks[kBanks];

void load_bank(int index, const char* name) {
  if (!g_banks[index]) g_banks[index] = snd_LoadVoiceBank(name, 0); // a missing bank plays nothing
}

int32_t main_intro(FTStepList* list) {
  load_bank(0, "sprache/TUTORIAL_INTRO_OUTRO.sbf");
  FTStep* s = list->add(0, "INTR", FT_KIND_MAIN_INTRO);
  s->main_text = 7356;
  s->main_sample = "TUTORIAL_MAIN_INTRO";
  s->next_state = FT_SUCCESS;
  s->reminder_interval = -1;
  s->success_delay = 142;
  return 0;
}

int32_t no_steps(FTStepList*) { return 0; }

int32_t main_outro(FTStepList* list) {
  FTStep* s = list->add(7, "OUTR", FT_KIND_MAIN_OUTRO);
  s->main_text = 7359;
  s->main_sample = "TUTORIAL_MAIN_OUTRO";
  s->next_state = FT_SUCCESS;
  s->window_mask = ~uint32_t(0x8);
  s->reminder_interval = -1;
  return 0;
}

} // namespace

FTBuilder ft_Builders[FT_BUILDERS] = {main_intro, no_steps, no_steps, no_steps, no_steps, no_steps, main_outro};

void ft_UnloadBanks() {
  for (tp_sb_bank*& bank : g_banks) {
    if (bank) sb_KillSampleBank(bank);
    bank = nullptr;
  }
}
