// The helpers the duel, family, bankruptcy, auction and salon cutscenes share.
#include "scripts/cut_typen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "actions/he_zustand.h"
#include "engine3d/d3_lightset.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/sb.h"
#include "scripts/cmb.h"
#include "scripts/evt.h"
#include "town/ew_figur.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {
constexpr int32_t kBoxIcon = 1412;
// Upper bound on the polls in cut_StopScript, 65536 of them, so a script that does not go away
// cannot hold the cutscene for good.
constexpr int kMaxWait = 1 << 16;
} // namespace

int32_t cut_LichtsetByHour(int32_t hour) {
  // Hour 13 has passed 8, 10 and 12 and gives 3; an hour before 8 gives 0, and 20 or later gives
  // 6.
  int32_t n = 0;
  for (int32_t t : {8, 10, 12, 15, 18, 20})
    if (hour >= t) ++n;
  return n;
}

gm_Character* cut_Person(int32_t id) { return id == -1 ? nullptr : gm_FindCharacter(id); }
bool cut_IsHead(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

void cut_Say(int32_t text, std::initializer_list<io_Arg> args) {
  char line[512];
  // Terminated up front, so the line is a valid empty string even when the text call writes
  // nothing into it.
  line[0] = 0;
  io_TextBuffer(line, int32_t(sizeof line), io_TextRef(text), std::span<const io_Arg>(args.begin(), args.size()));
  cut_Print(line);
}

io_Arg cut_Name(int32_t person_id) {
  const gm_Character* p = person_id == -1 ? nullptr : gm_FindCharacter(person_id);
  // A person who exists but holds no slot also becomes -1, because the argument carries the slot
  // and not the id.
  return io_Int(p && p->slot != GM_SLOT_NONE ? int32_t(p->slot) : -1);
}

void cut_Note(const char* format, ...) {
  char line[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  // The prefix gets 64 bytes on top of the note; both prints are bounded, so an overlong note is
  // cut.
  char full[320];
  snprintf(full, sizeof full, "cutscene %d type %d: %s", cut_Current ? cut_Current->id : -1,
           cut_Current ? int(cut_Current->type) : -1, line);
  err_Log("cut", uint32_t(__LINE__), full, ERR_CH_CUTSCENE);
}

void cut_HeadBox(const gm_Character* p, int32_t text, std::initializer_list<io_Arg> args, const char* speech) {
  if (!cut_IsHead(p)) return;
  he_MessageBox(p->id, -1, io_TextRef(text), 1, kBoxIcon, speech, std::span<const io_Arg>(args.begin(), args.size()));
}

void cut_AnnounceArgs(const gm_Character* p, const cut_Cutscene* c, int32_t text, std::initializer_list<io_Arg> args,
                      int32_t second) {
  if (!p || !c) return;
  char line[CM_HE_TEXT_MAX / 2];
  line[0] = 0;
  io_TextBuffer(line, int32_t(sizeof line), io_TextRef(text), std::span<const io_Arg>(args.begin(), args.size()));
  cut_AnnounceText(p, c, line, second);
}

void cut_AnnounceArgs(const gm_Character* p, const cut_Cutscene* c, int32_t text, std::initializer_list<io_Arg> args,
                      const char* second) {
  if (!p || !c) return;
  char line[CM_HE_TEXT_MAX / 2];
  line[0] = 0;
  io_TextBuffer(line, int32_t(sizeof line), io_TextRef(text), std::span<const io_Arg>(args.begin(), args.size()));
  cut_AnnounceTexts(p, c, line, second);
}

tp_sb_bank* cut_VoiceBank(const char* name) {
  if (cut_Silent || !name) return nullptr;
  return gm_Hook.snd_LoadVoiceBank(name);
}

void cut_FreeVoiceBank(tp_sb_bank* bank) {
  if (!bank) return;
  // Queued lines were handed this bank's pointer by cut_Speech, so the queue has to be emptied
  // before the bank is destroyed.
  gm_Hook.snd_ClearQueue();
  sb_KillSampleBank(bank);
}

void cut_Speech(tp_sb_bank* bank, const char* name, int32_t variant, int32_t delay) {
  if (!cut_Silent && bank) gm_Hook.snd_QueueSpeech(0, bank, name, variant, delay);
}

void cut_Sample(const char* bank, const char* name) {
  if (cut_Silent) return;
  if (!bank) { // the system bank
    if (name && sb_IsActive()) sb_PlaySample(nullptr, name, 1, 63, 127, 0, 0);
    return;
  }
  // A bank is loaded on its first use and not released here, so later samples from it find the
  // handle at once.
  tp_sb_bank* b = sb_GetSampleBankHandle(bank);
  if (!b) b = sb_LoadSampleBank(bank, 0);
  if (b && name) sb_PlaySample(b, name, 1, 63, 127, 0, 0);
}

void cut_SetLight(int32_t light, int32_t fog) {
  if (cut_Silent || !d3_CurrentUniversePtr) return;
  d3_SetLightSet(light, 1.0f, 1.0f, 1);
  d3_SetFogSet(fog, fog, 1.0f);
}

const char* cut_ModelOf(const gm_Character* p, const char* fallback) {
  const ew_Figur* f = p ? ew_GetFigur(p) : nullptr;
  // A figure with an empty model name counts as having none, so the caller gets the fallback
  // instead of an empty string.
  return f && f->model[0] ? f->model : fallback;
}

int32_t cut_RunScriptArgs(const char* file, const char* args) {
  if (cut_Silent || !file) return 0;
  evt_Script* s = evt_LoadScriptFile(file);
  if (!s) return 0;
  // Read before the start, so the returned id does not depend on what the run does to the script
  // record.
  const int32_t id = s->id;
  return evt_RunScriptArgLine(s, args ? args : "") ? id : 0;
}

void cut_StopScript(int32_t id) {
  if (cut_Silent || id == 0) return;
  if (evt_Script* s = evt_GetScriptById(id)) evt_StopScript(s);
  // Stopping may take effect only while commands are polled. The script is looked up by id each
  // time, since the pointer from before may no longer be valid.
  for (int i = 0; i < kMaxWait && evt_GetScriptById(id); ++i) gm_Hook.sv_PollCommands();
}

namespace {
constexpr int32_t kBarWidth = 300, kBarY = 8;
constexpr int32_t kClickTextButton = 1210;
constexpr int32_t kNumberX = 40, kNumberY = 96, kNumberWidth = 120, kNumberHeight = 20;
} // namespace

int32_t cut_AskInline(const char* form_name, int32_t text, std::initializer_list<io_Arg> args, int32_t answers,
                      int32_t fallback, int32_t ticks, cut_NumberField* number, int32_t note) {
  // Set before the early returns, so the caller has a usable number even when no question is
  // shown.
  if (number) number->value = number->minimum;
  if (cut_Silent || !form_name) return fallback;
  const int32_t form = d2_LoadForm(0, 0, form_name);
  if (form < 0) return fallback;
  d2_ScaleFormPos(form, 1);
  // Index of the text's first inline object. While it is -1 no click can be matched, and the
  // question ends only by time or when cut_Frame stops.
  int32_t base = -1;
  if (d2_SetForm(form, 0) >= 0) {
    base = io_Text(io_TextRef(text), std::span<const io_Arg>(args.begin(), args.size()));
    if (note > 0) io_Text(io_TextRef(note), {});
  }
  const int32_t window = d2_GetFormWin(form, 0);
  const d2_Win* w = d2_GetWin(window);
  // The bar is centred: a window 500 wide puts it at (500 - 300) / 2 = 100, and without a window
  // the position is 0.
  const int32_t bar = d2_AddSlider(((w ? w->width : kBarWidth) - kBarWidth) / 2, kBarY, kBarWidth, 100, 100,
                                   d2_GfxSliderInput, D2_SF_HORIZONTAL, window);
  // A last argument of 1 starts the countdown; the calls in the loop pass 0 and take a result of 0
  // as run out.
  if (bar >= 0) cut_TimerBar(bar, ticks, 1);
  const int32_t field =
      number && window >= 0
          ? d2_AddInputIcon(kNumberX, kNumberY, kNumberWidth, kNumberHeight, D2_FF_NUMBER, window)
          : -1;
  if (field >= 0) {
    d2_SetObjValue(field, number->minimum, number->maximum, number->minimum);
    d2_SetInputFocus(field);
  }
  int32_t answer = fallback;
  while (cut_Frame(0)) {
    cmb_UpdateDamageTexts(); // the numbers of the last shots move on while the player chooses
    // Time is checked before the click, so a click in the frame where time runs out no longer
    // counts and the fallback stands.
    if (cut_TimeUp || (bar >= 0 && cut_TimerBar(bar, ticks, 0) == 0)) break;
    if (base < 0 || d2_ClickId != kClickTextButton || d2_MouseObj < 0) continue;
    int32_t hit = -1;
    // The answers are consecutive form objects from base on: with base 5, a click on object 7
    // gives answer 2.
    for (int32_t i = 0; i < answers; ++i)
      if (d2_GetFormObj(form, 0, base + i) == d2_MouseObj) hit = i;
    if (hit >= 0) {
      answer = hit;
      break;
    }
  }
  if (field >= 0) {
    // Read before the form closes, whichever way the loop ended. The value is clamped while still
    // pointer-sized, so narrowing to 32 bits cannot change it.
    const intptr_t v = d2_GetObjValue(field);
    number->value = v < number->minimum ? number->minimum : v > number->maximum ? number->maximum : int32_t(v);
    d2_DropInputFocus();
  }
  d2_CloseForm(form);
  return answer;
}
