// Scheduled actions: the message action. Runs every frame from the event list, but only on
// the local player's own messages while his game screen runs (or restores a loaded game's
// messages). The speech voices stay in a table of this machine; the type data keeps their
// number.
#include "actions/he_message.h"

#include <cstring>

#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/inp.h"
#include "platform/sb.h"
#include "scripts/cut.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"

namespace {

// The two values of sv_ActionRunMode under which he_RunMessagebox works; under any other value it
// returns at once. kRestoring differs only in that show() plays no sample.
constexpr uint8_t kRunning = 1;
constexpr uint8_t kRestoring = 2;
constexpr int32_t kSpeechChannel = 0;
constexpr int32_t kVoices = 64;
constexpr int32_t kHours = 8;
constexpr int32_t kCutsceneHours = 24;
constexpr int32_t kMorning = 6;

// File-local, so a voice pointer never enters the action's data. Index + 1 is stored there so that
// 0 can mean no voice.
tp_sb_voice* voices[kVoices]; // data +64 holds index + 1
he_SoundProc sound_proc = nullptr;

struct FormRule {
  uint8_t flags; // all of them set
  const char* form;
  int32_t caption;
};
// Searched from the top, and the first rule whose flags are all set wins, so the order matters:
// were the plain quick-jump rule first, a box with both HE_BOX_QUICKJUMP and HE_BOX_BIG would
// never reach its big form. The last rule asks for no flags and so catches the rest.
constexpr FormRule kForms[] = {
    {HE_BOX_QUICKJUMP | HE_BOX_BIG, "misc\\EventMessagebox_QJ_BIG", HE_MSG_CAPTION_JUMP_RULE},
    {HE_BOX_QUICKJUMP, "misc\\EventMessagebox_QJ", HE_MSG_CAPTION_JUMP_RULE},
    {HE_BOX_BIG, "misc\\EventMessagebox_BIG", HE_MSG_CAPTION_BIG},
    {HE_BOX_HISTORY, "misc\\EventMsgbox_History", HE_MSG_CAPTION_BIG},
    {HE_BOX_CUTSCENE, "misc\\EventMessagebox_Cutscenes", -1},
    {HE_BOX_HELP, "misc\\EventMessagebox_Help", -1},
    {0, "misc\\EventMessagebox", HE_MSG_CAPTION_PLAIN},
};

uint8_t box(const HE* a) { return a->data[HE_MSG_FLAGS]; }

// The test against 0xffff keeps a player without a slot from matching an action that carries the
// same value.
bool local_players(const HE* a) {
  return gm_CurrentPlayer && gm_CurrentPlayer->slot != 0xffff && a->character_slot == gm_CurrentPlayer->slot;
}

void play(const char* name) {
  if (sound_proc) sound_proc(name);
  else if (sb_IsActive()) sb_PlaySample(nullptr, name, 1, 63, 127, 0, 0);
}

// The speech name behind the text, null when the block has none.
const char* speech_name(const HE* a) {
  // The block holds two zero-terminated strings, and text_length covers both. "Hi", 0, "voice", 0
  // has length 9: the first zero is at 2, the name starts at 3 and its own zero must lie within
  // the remaining 6 bytes. With length 3 the name would start at the end of the block, so there is
  // none.
  if (!a->text || a->text_length <= 0) return nullptr;
  const void* end = memchr(a->text, 0, size_t(a->text_length));
  if (!end) return nullptr;
  const char* s = static_cast<const char*>(end) + 1;
  if (s >= a->text + a->text_length || !memchr(s, 0, size_t(a->text + a->text_length - s))) return nullptr;
  return *s ? s : nullptr;
}

void stop_speech(HE* a) {
  // The number comes from the action's data, so its range is checked before it indexes the table.
  // Emptying the entry lets queue_speech use it again.
  int32_t n = he_GetData32(a, HE_MSG_SPEECH);
  if (n > 0 && n <= kVoices && voices[n - 1]) {
    sb_StopSample(voices[n - 1], 0);
    voices[n - 1] = nullptr;
  }
  he_SetData32(a, HE_MSG_SPEECH, 0);
}

void queue_speech(HE* a) {
  const char* name = speech_name(a);
  if (!name) return;
  tp_sb_voice* v = gm_Hook.snd_QueueSpeech(kSpeechChannel, nullptr, name, 0, HE_MSG_SPEECH_DELAY);
  if (!v) return;
  for (int32_t i = 0; i < kVoices; ++i) {
    if (voices[i]) continue;
    voices[i] = v;
    he_SetData32(a, HE_MSG_SPEECH, i + 1);
    return;
  }
}

// Ends the message: its speech, the pause of a help message, the click that answered it.
void cleanup(HE* a, bool answered) {
  if ((box(a) & HE_BOX_SPEECH) && he_GetData32(a, HE_MSG_SPEECH) != 0) stop_speech(a);
  if ((box(a) & HE_BOX_HELP) && !he_NetworkGame()) he_GamePaused = 0;
  // The click is used up here, so that input code running later in the same frame doesn't act on
  // it as well.
  if (answered && (inp_Frame.left_pressed || inp_Frame.left_held || inp_Frame.right_pressed || inp_Frame.right_held)) {
    inp_Frame.left_pressed = inp_Frame.left_held = inp_Frame.left_released = 0;
    inp_Frame.right_pressed = inp_Frame.right_held = inp_Frame.right_released = 0;
  }
  he_RemoveFromEventBar(a);
  he_Free(a);
}

bool jumps_in_person(const HE* a, const cut_Cutscene* cut) {
  return (box(a) & HE_BOX_QUICKJUMP) && he_GetData32(a, HE_MSG_TARGET) != -1 && cut_InPerson(cut);
}

void confirm_cutscene(const HE* a, cut_Cutscene* cut) {
  if (cut && !jumps_in_person(a, cut)) cut_SetConfirmed(cut);
}

// In a network game the removal goes out as a command request instead of changing only this
// machine's cutscene; otherwise it is done directly.
void leave_cutscene(const HE* a, cut_Cutscene* cut) {
  if (!cut || !gm_CurrentPlayer) return;
  if (he_NetworkGame()) cm_RequestCutsceneRemoveChr(he_GetData32(a, HE_MSG_CUTSCENE), gm_CurrentPlayer->id);
  else cut_RemoveTeilnehmer(cut_GetId(cut), gm_CurrentPlayer->id);
}

void print_into(int32_t form, int32_t window, io_TextRef text, std::initializer_list<io_Arg> args) {
  d2_Form* f = d2_GetForm(form);
  if (!f || f->window_count <= 0) return;
  // A form with fewer windows than asked for takes the text in window 0.
  d2_SetForm(form, window < f->window_count ? window : 0);
  io_Text(text, args);
}

void show(HE* a) {
  int32_t caption = -1;
  const char* form = he_MessageForm(box(a), &caption);
  he_AddToEventBar(a, 0, 0, form, he_GetData32(a, HE_MSG_ICON));
  // Whether the entry was made shows only in this lookup. Without one the message could be neither
  // seen nor answered, so the action ends.
  he_EventBarSlot* slot = he_EventBarSlotOf(a);
  if (!slot) {
    he_Free(a);
    return;
  }
  // he_MessageForm may have given the marker HE_MSG_CAPTION_JUMP_RULE; he_MessageCaption turns it
  // into a real text id. -1 leaves the form without a caption.
  caption = he_MessageCaption(a);
  if (caption >= 0) print_into(slot->form, 0, io_TextRef(caption), {});
  if (d2_GetForm(slot->form)) d2_CenterForm(slot->form);
  // The text of another machine's request: printed as a string, never expanded again.
  if (a->text && memchr(a->text, 0, size_t(a->text_length)))
    print_into(slot->form, 1, io_TextRef("%s"), {io_Str(a->text)});
  if (sv_ActionRunMode != kRestoring) play(HE_MSG_SAMPLE);
  if (box(a) & HE_BOX_OPEN) he_SelectEventBarEntry(slot);
  if (box(a) & HE_BOX_SPEECH) queue_speech(a);
  a->start_date = gm_CurrentDate;
  a->next_run = gm_CurrentDate;
  if (box(a) & HE_BOX_CUTSCENE) {
    // wait() ends a cutscene message by the cutscene's own start date and doesn't compare this
    // one.
    gm_AddTime(&a->next_run, kCutsceneHours, 0, 0);
  } else if (gm_AddTime(&a->next_run, kHours, 0, 0) < kMorning) {
    // Keeps a message from expiring in the night: shown at 20:00 it would end at 04:00, which is
    // before 6, so another 8 hours take it to 12:00.
    gm_AddTime(&a->next_run, kHours, 0, 0);
  }
  a->phase = 1;
}

// Expiry is tested before input, so a click in the frame in which the message runs out no longer
// counts.
void wait(HE* a) {
  if (box(a) & HE_BOX_CUTSCENE) {
    cut_Cutscene* cut = cut_FindCutscene(he_GetData32(a, HE_MSG_CUTSCENE));
    if (!cut) {
      // The next run finds this phase and does the cleanup.
      a->phase = HE_PHASE_ENDED;
      return;
    }
    const gm_Date* start = cut_GetStartDate(cut);
    if (start && gm_CompareDate(&gm_CurrentDate, start) > 0) {
      // Unanswered when the start date has passed: a cutscene already begun counts as confirmed,
      // while one not begun loses the player as a participant.
      if (cut_HasBegun(cut)) {
        confirm_cutscene(a, cut);
        cleanup(a, false);
      } else {
        leave_cutscene(a, cut);
        a->phase = HE_PHASE_ENDED;
      }
      return;
    }
  } else if (gm_CompareDate(&gm_CurrentDate, &a->next_run) > 0) {
    cleanup(a, false);
    return;
  }

  he_EventBarSlot* slot = he_EventBarSlotOf(a);
  if (!slot) return;
  bool close_asked = he_CloseSelectedRequest && he_EventBarSelected == slot;
  bool clicked = d2_ClickId != -1 && d2_GetForm(slot->form) && d2_ClickForm == slot->form;
  if (!clicked && !close_asked) return;
  // A close request outranks a click made in the same frame; that click is then left for others,
  // since cleanup gets answered as false.
  int32_t id = close_asked ? HE_CLICK_CLOSE : d2_ClickId;
  cut_Cutscene* cut = (box(a) & HE_BOX_CUTSCENE) ? cut_FindCutscene(he_GetData32(a, HE_MSG_CUTSCENE)) : nullptr;
  if (id == HE_CLICK_CONFIRM) {
    if (box(a) & HE_BOX_CUTSCENE) {
      confirm_cutscene(a, cut);
    } else if (box(a) & HE_BOX_QUICKJUMP) {
      gm_GebaeudeInst* target = gm_FindGebaeude(he_GetData32(a, HE_MSG_TARGET));
      if (!target) return; // the confirm waits for a building that exists
      char contact[HE_MSG_CONTACT_SIZE];
      he_MessageContact(a, contact);
      gm_Hook.sv_QuickJump(target, he_GetData32(a, HE_MSG_SECOND), contact);
    }
    cleanup(a, !close_asked);
  } else if (id == HE_CLICK_CLOSE) {
    if (cut) {
      if (cut_HasBegun(cut)) confirm_cutscene(a, cut);
      else leave_cutscene(a, cut);
    }
    if (close_asked) he_CloseSelectedRequest = 0;
    cleanup(a, !close_asked);
  }
}

} // namespace

const char* he_MessageForm(uint8_t box_flags, int32_t* caption) {
  for (const FormRule& r : kForms) {
    if ((box_flags & r.flags) != r.flags) continue;
    if (caption) *caption = r.caption;
    return r.form;
  }
  return nullptr; // the last rule always fits
}

void he_MessageContact(const HE* action, char* out) {
  memset(out, 0, HE_MSG_CONTACT_SIZE);
  if (he_SlotOf(action) < 0) return;
  // Any machine may have sent it: bounded, with the last byte forced to zero.
  memcpy(out, action->data + HE_MSG_CONTACT, HE_MSG_CONTACT_SIZE);
  out[HE_MSG_CONTACT_SIZE - 1] = 0;
}

int32_t he_MessageCaption(const HE* action) {
  int32_t caption = -1;
  if (he_SlotOf(action) < 0) return -1;
  he_MessageForm(box(action), &caption);
  if (caption != HE_MSG_CAPTION_JUMP_RULE) return caption;
  const gm_GebaeudeInst* here = sv_CurrentGebaeude;
  char contact[HE_MSG_CONTACT_SIZE];
  he_MessageContact(action, contact);
  int32_t second = he_GetData32(action, HE_MSG_SECOND);
  // At the target means the same building, no contact named, and either no second id (-1) or the
  // current object having it.
  bool at = here && here->id == he_GetData32(action, HE_MSG_TARGET) && !contact[0] &&
            (second == -1 || (sv_CurrentObjekt && sv_CurrentObjekt->id == second));
  return at ? HE_MSG_CAPTION_AT_TARGET : HE_MSG_CAPTION_JUMP;
}

void he_AllocMessagebox(HE* action) {
  action->phase = 0;
  he_SetData32(action, HE_MSG_SPEECH, 0);
  // The slot is checked against the table size before it is used as an index. Only a used slot of
  // kind 6 may hold a message; otherwise the action is freed at creation.
  const gm_Character* p = action->character_slot < GM_MAX_CHARACTERS ? &gm_Characters[action->character_slot] : nullptr;
  if (!p || p->slot == 0xffff || p->kind != 6) he_Free(action);
}

void he_RunMessagebox(HE* action) {
  if (he_SlotOf(action) < 0 || !local_players(action)) return;
  if (sv_ActionRunMode != kRunning && sv_ActionRunMode != kRestoring) return;
  switch (action->phase) {
    case HE_PHASE_GONE:
    case HE_PHASE_ENDED: cleanup(action, false); break;
    case 0: show(action); break;
    case 1: wait(action); break;
    default: break;
  }
}

// Shows each message again by running it from phase 0, then puts back its phase and dates, which
// show() overwrites.
void he_RestoreMessages() {
  uint8_t mode = sv_ActionRunMode;
  for (int32_t i = 0; i < HE_MAX; ++i) {
    HE* a = &he_Table[i];
    if (a->type != HE_MESSAGEBOX) continue;
    // Besides keeping the speech from being queued again, this stops cleanup from using a saved
    // voice number, which means nothing in this session's table.
    a->data[HE_MSG_FLAGS] = uint8_t(a->data[HE_MSG_FLAGS] & ~HE_BOX_SPEECH);
    int32_t phase = a->phase;
    // Not shown before the save, so the ordinary run will show it, with its sample.
    if (phase == 0) continue;
    // Its dates stay those of the saved game, so it expires when it would have.
    gm_Date start = a->start_date, expiry = a->next_run;
    a->phase = 0;
    sv_ActionRunMode = kRestoring;
    he_RunMessagebox(a);
    // show() frees the action when it gets no event bar slot; a freed entry must not be written
    // to.
    if (he_SlotOf(a) < 0 || a->type != HE_MESSAGEBOX) continue;
    a->phase = phase;
    a->start_date = start;
    a->next_run = expiry;
  }
  sv_ActionRunMode = mode;
}

void he_SetMessageSoundProc(he_SoundProc proc) { sound_proc = proc; }
