// Cutscenes: playing one instance on this machine, the decision points that give every
// machine the same answers, and the toolkit the types use. A silent run does the game logic
// (commands, shared draws, decisions) and nothing of the scene, sound, scripts or form.
#include <cstdio>
#include <cstring>
#include <vector>

#include "actions/he.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_lightset.h"
#include "engine3d/d3_scenevals.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_cutscene.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "scripts/evt.h"
#include "scripts/evt_lang.h"
#include "scripts/evt_room.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/net/net.h"

// Runs one cutscene instance from preparation to release and paces its frames, waits and answers
// through shared globals. cut_ExecCutscene saves the state it disturbs, decides whether the run is
// silent, calls the type's main and puts the saved state back. Inside main, cut_Decision resets
// cut_Infos, has the local player and the computer heads fill their entries, and counts the
// decision. The screen waits draw through raw_frame, so a closed screen or a lost connection ends
// them. With cut_Silent set, the toolkit's scripts, waits and fades return at once, and the game
// logic runs straight through.
int32_t cut_MasterFlags = CUT_MASTER_FLAGS;
int32_t cut_Form = -1;
int32_t cut_CurPerson = -1;
int32_t cut_CurIndex = -1;
// Moved on by cut_DecisionClock, which is opened for visible runs. Nothing here sets it back to 0,
// so a reader has to remember a start value and compare differences.
std::atomic<int32_t> cut_Seconds{0};
std::atomic<int32_t> cut_TimeUp{0};
std::atomic<int32_t> cut_Deadline{0};
// Seconds a human gets for one answer. A visible run sets it back to 10 at its end, so a type that
// changes it does so for that run alone.
int32_t cut_TimeLimit = 10;
int32_t cut_DecisionCount = 0;

namespace {

// Bounds the polling at 1048576 rounds, so a request that is never settled can't hang the game.
constexpr int kMaxPoll = 1 << 20;
constexpr int32_t kClockDivisor = 70;
constexpr int32_t kFadeTicks = 90;
// The D2_FADE_REMOVE bit also tells run_fade not to take the fade off itself.
constexpr uint32_t kFadeAway = D2_FADE_OUT | D2_FADE_REMOVE;
constexpr int32_t kTxtSync = 6335, kTxtWaiting = 6336;
constexpr int32_t kAnnounceIcon = 1412;
constexpr int32_t kPublicRoom = 253;
constexpr int32_t kPublicFigur = 5000;
constexpr uint8_t kSysCutType = 17;
// The frames of a fade: the current word without the room arrows, with drawing and the
// cutscene bit.
constexpr int32_t kFadeAdd = 0x80 | 0x10000, kFadeDrop = 0x8;
constexpr int32_t kBit3dClicks = 0x100;
constexpr float kCutsceneWalkSpeed = 0.6f;

// The frame-driver screen every cutscene loop runs under, pushed by its first frame.
void identity_fn() {}
bool g_pushed = false; // the screen is on the stack
bool g_closed = false; // it was closed: every wait ends

// Polls the command queue until the request is settled. A negative slot counts as failed at once;
// when the rounds run out, the state handed back is still CM_STATE_PENDING.
int32_t await(int32_t slot) {
  for (int i = 0; slot >= 0 && i < kMaxPoll && cm_GetRequestState(slot) == CM_STATE_PENDING; ++i)
    gm_Hook.sv_PollCommands();
  return slot < 0 ? CM_STATE_FAILED : cm_GetRequestState(slot);
}

// Draws one frame for whichever loop is waiting; false tells that loop to stop. Once g_closed is
// set, MASTER isn't called again from here until the two flags are reset.
bool raw_frame(int32_t word) {
  if (g_closed) return false;
  // A network game whose connection is lost waits for nobody: the run ends as when closed.
  if ((main_GameMode & MAIN_MODE_NETWORK) && nt_ConnLost) return false;
  bool on = gm_Hook.MASTER(sv_ScreenIdOf(identity_fn), word);
  // A refused frame counts as closing only after one has succeeded. Before that g_pushed is false,
  // g_closed stays false too, and the next call tries again.
  if (on) g_pushed = true;
  else g_closed = g_pushed;
  return on;
}

// Closes a screen only if this run pushed it and it is still open. A silent run that never drew a
// frame has none, and closing one anyway would take off a screen of the caller.
void close_screen() {
  if (g_pushed && !g_closed) {
    gm_Hook.sv_CloseTopScreens(1);
    gm_Hook.MASTER(sv_ScreenIdOf(identity_fn), cut_MasterFlags);
  }
  g_pushed = g_closed = false;
}

// The objects of the forms shown when a visible cutscene began, hidden while it plays.
struct HiddenObjs {
  // Entry k of both lists belongs together. The form is kept beside the slot because the slot may
  // hold another form's object by the time the cutscene ends.
  std::vector<int32_t> slots;
  std::vector<const d2_Form*> forms;
};

HiddenObjs hide_form_objects() {
  HiddenObjs h;
  if (!d2_Objs) return h;
  for (int32_t i = 0; i <= d2_ObjHigh && i < D2_MAX_OBJS; ++i) {
    d2_Obj& o = d2_Objs[i];
    // Objects that were hidden already are passed over, so the restore doesn't show something that
    // was hidden for another reason.
    if (!o.in_use || o.hidden || !o.form || !o.form->in_use || !o.form->shown) continue;
    o.hidden = 1;
    h.slots.push_back(i);
    h.forms.push_back(o.form);
  }
  return h;
}

// Shown again where the object still belongs to its form and that form is still shown.
void show_form_objects(const HiddenObjs& h) {
  if (!d2_Objs) return;
  for (size_t k = 0; k < h.slots.size(); ++k) {
    d2_Obj& o = d2_Objs[h.slots[k]];
    if (o.in_use && o.form == h.forms[k] && o.form->in_use && o.form->shown) o.hidden = 0;
  }
}

// Wide-screen: the 3D view a band that leaves 75 pixels black at the top and the bottom, and
// its whole rectangle again (with the depth range in force now).
constexpr float kBand = 75.0f;
void set_band(const d3_ViewParams& whole, bool band) {
  const d3_ViewParams& now = d3_View;
  // A view 600 pixels high at top 0 becomes 450 high from 75. At 150 or less nothing would be left
  // between the bars, so the view stays whole. Height and top come from the view saved before the
  // run; starting from the banded one would shrink it again.
  if (band && whole.height <= 2.0f * kBand) return;
  const float height = band ? whole.height - 2.0f * kBand : whole.height;
  const float top = band ? whole.top + kBand : whole.top;
  d3_SetViewWindow(whole.width, height, whole.left, top, now.near_z, now.far_z, whole.focal, whole.surface_width,
                   whole.surface_height);
}
// The 2D layer's view window (where it leaves the 3D view's pixels alone) as the same band.
void set_2d_band() {
  if (d2_ScreenHeight <= 2 * int32_t(kBand)) return;
  // Left, top, right and bottom: on a screen 600 high the rows from 75 to 525.
  d2_NoRestoreRect = {0, int32_t(kBand), d2_ScreenWidth, d2_ScreenHeight - int32_t(kBand)};
}

bool network() { return (main_GameMode & MAIN_MODE_NETWORK) != 0; }
// Null for a type number past the table. cut_Decision and cut_ExecCutscene return on it before
// they change anything.
const cut_TypInfo* typ_of(const cut_Cutscene* c) { return c->type < CUT_TYPEN ? &cut_Typ[c->type] : nullptr; }

// Fades over the screen until the fade is done or the screen closes.
void run_fade(uint32_t flags) {
  d2_FadeInfo* f = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", kFadeTicks, flags);
  if (!f) return;
  const int32_t word = (cut_MasterFlags & ~kFadeDrop) | kFadeAdd;
  while (!(f->flags & D2_FADE_DONE) && raw_frame(word)) {
  }
  // Without D2_FADE_REMOVE the fade still stands after the loop and has to be taken off here, also
  // when the screen closed before it was done.
  if (!(flags & D2_FADE_REMOVE)) d2_RemoveFade(f);
}

void text_of(int32_t id, char* out, int32_t size) {
  // Leaves a valid empty string should the text writer put nothing into the buffer.
  out[0] = 0;
  io_TextBuffer(out, size, io_TextRef(id), {});
}

// An answer sent to every machine and waited for.
void send_answer(const cut_Info& copy, int32_t person_id, int32_t cutscene_id) {
  // The request carries only the two ids, so the answer itself has to be laid down first as the
  // long payload. If that fails, nothing is sent.
  if (!cm_SetLongPayload(CUT_INFO_SIZE, &copy)) return;
  await(cm_RequestSendCutInfo(person_id, cutscene_id));
}

// The first slot with this person, or -1. As in the other loops, count is capped by CUT_TEILNEHMER
// so that a larger value can't read past the array.
int32_t slot_of(const cut_Cutscene* c, int32_t person_id) {
  for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i)
    if (c->teilnehmer[i] == person_id) return i;
  return -1;
}

// A participant slot that holds a person who exists.
bool holds(const cut_Cutscene* c, int i) { return c->teilnehmer[i] != -1 && gm_FindCharacter(c->teilnehmer[i]); }

// The slot's turn has come: the nearest earlier slot holding a participant has answered.
bool turn_come(const cut_Cutscene* c, int i) {
  // One step back is enough, since that slot had to wait for its own predecessor. With the slots
  // 7, -1, 9, slot 2 skips the empty slot 1 and waits for slot 0, which can answer at any time.
  for (int j = i - 1; j >= 0; --j)
    if (holds(c, j)) return cut_Infos[j].valid != 0;
  return true;
}

// With cut_Seconds at 40 and a limit of 10 the deadline is 50, and the clock raises cut_TimeUp
// when it reads 51. The flag is cleared here as well, or the new answer would start with the last
// one's expired time.
void start_deadline() {
  cut_Deadline = cut_Seconds.load() + cut_TimeLimit;
  cut_TimeUp = 0;
}

// One answer taken here: the copy filled by the callback, marked given and sent.
void answer(const cut_Cutscene* c, int i, const gm_Character* p, cut_DecideFn fn, const void* ctx, bool human) {
  cut_Info copy = cut_Infos[i];
  cut_CurIndex = i;
  cut_CurPerson = p->id;
  if (human) start_deadline();
  if (fn) fn(&copy, ctx);
  // Set after the callback and even without one, so a type that has no callback still gives an
  // answer.
  copy.valid = 1;
  copy.ready = cut_DecisionCount; // the decision it answers
  send_answer(copy, p->id, c->id);
  cut_ShowAnswers(c);
}

bool computer_answers(const gm_Character* p) { return p && !cut_IsHumanHead(p); }

// Outside a network nothing has to be sent: the callbacks write straight into cut_Infos, slot by
// slot, and the text is printed at once. A person of kind 6 gets the human callback with a
// deadline, the others the computer one. Participants who no longer exist are struck from their
// slot.
void decide_single(cut_Cutscene* c, const cut_TypInfo& typ, const void* ctx) {
  for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i) {
    cut_CurIndex = i;
    if (c->teilnehmer[i] == -1) continue;
    const gm_Character* p = gm_FindCharacter(c->teilnehmer[i]);
    if (!p) {
      c->teilnehmer[i] = -1;
      continue;
    }
    cut_CurPerson = p->id;
    if (p->kind == 6) {
      start_deadline();
      if (typ.human) typ.human(&cut_Infos[i], ctx);
    } else if (typ.computer) {
      typ.computer(&cut_Infos[i], ctx);
    }
    // A callback may have filled the whole field, so the last byte is made its end before
    // printing.
    cut_Infos[i].text[CUT_INFO_TEXT - 1] = 0;
    cut_Print(cut_Infos[i].text);
  }
}

// The master's machine answers for the computer heads first; then each machine answers for its own
// human, with no order among the humans. After that everyone waits for cut_AllAnswered. A refused
// frame breaks the wait off, so the caller can come back with answers missing.
void decide_master_first(cut_Cutscene* c, const cut_TypInfo& typ, const void* ctx) {
  const gm_Character* local = gm_CurrentPlayer;
  cut_CurPerson = local ? local->id : -1;
  if (cut_IsMasterHere(c))
    for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i) {
      const gm_Character* p = c->teilnehmer[i] == -1 ? nullptr : gm_FindCharacter(c->teilnehmer[i]);
      if (!computer_answers(p) || cut_Infos[i].valid) continue;
      answer(c, i, p, typ.computer, ctx, false);
      cut_Frame(CUT_WAIT_BIT);
    }
  const int mine = local ? slot_of(c, local->id) : -1;
  if (mine >= 0 && cut_IsHumanHead(local) && !cut_Infos[mine].valid) {
    answer(c, mine, local, typ.human, ctx, true);
    cut_Frame(CUT_WAIT_BIT);
  }
  char waiting[128];
  text_of(kTxtWaiting, waiting, int32_t(sizeof waiting));
  while (!cut_AllAnswered(c)) {
    cut_ShowAnswers(c);
    gm_Hook.sv_SetStatusLine(waiting);
    if (!cut_Frame(CUT_WAIT_BIT)) break;
  }
}

// Answers in slot order. Each pass draws a frame, lets the local human answer once his turn has
// come, and on the master's machine gives at most one computer answer. Since a turn depends on the
// valid flag of the slot before, the loop judges it anew on each pass.
void decide_turns(cut_Cutscene* c, const cut_TypInfo& typ, const void* ctx) {
  const gm_Character* local = gm_CurrentPlayer;
  const int mine = local && cut_IsHumanHead(local) ? slot_of(c, local->id) : -1;
  while (!cut_AllAnswered(c)) {
    cut_ShowAnswers(c);
    if (!cut_Frame(CUT_WAIT_BIT)) break;
    if (mine >= 0 && turn_come(c, mine) && !cut_Infos[mine].valid) {
      answer(c, mine, local, typ.human, ctx, true);
      cut_Frame(CUT_WAIT_BIT);
    }
    // The other machines give no computer answers and only wait for them to arrive.
    if (!cut_IsMasterHere(c)) continue;
    for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i) {
      const gm_Character* p = c->teilnehmer[i] == -1 ? nullptr : gm_FindCharacter(c->teilnehmer[i]);
      if (!computer_answers(p) || !turn_come(c, i) || cut_Infos[i].valid) continue;
      answer(c, i, p, typ.computer, ctx, false);
      // One computer answer per pass, so that it can be shown and drawn before a later slot takes
      // its turn.
      break;
    }
  }
  // The last answer may have come in after the loop's own showing, so it is shown again and given
  // a frame.
  cut_ShowAnswers(c);
  cut_Frame(CUT_WAIT_BIT);
}

} // namespace

bool cut_Frame(int32_t extra) { return raw_frame(cut_MasterFlags | extra); }
// Takes the complete word, where cut_Frame adds its bits to cut_MasterFlags.
bool cut_FrameWord(int32_t word) { return raw_frame(word); }
// Only forgets the screen state; a screen still on the stack isn't closed by this.
void cut_ResetFrames() { g_pushed = g_closed = false; }

// Works the flag out anew at each call, so a later deadline takes it back to 0. The second is
// compared before it is raised, and reaching the deadline exactly isn't late yet.
void cut_DecisionClock() {
  const int32_t s = cut_Seconds.load();
  cut_TimeUp = s > cut_Deadline.load() ? 1 : 0;
  cut_Seconds = s + 1;
}

// Empties every answer entry and ties it to its slot's person. shown starts at 1, so
// cut_ShowAnswers prints an entry only after something has set it to 0. Without a cutscene each
// player_id is -1, and such entries aren't waited for.
void cut_ResetAnswers(const cut_Cutscene* c) {
  for (int i = 0; i < CUT_INFOS; ++i) {
    cut_Info& info = cut_Infos[i];
    if (c && c->type == 3) {
      // A combat's fighter orders: each 44-byte entry's first word -1, its fifth byte 0.
      if (c->teilnehmer[i] != -1)
        for (int k = 0; k < 16; ++k) {
          const int32_t none = -1;
          // Copied bytewise because a position in the byte field need not be aligned for a word.
          // The last of the 16 entries starts at 44 * 15 = 660.
          memcpy(info.antwort + 44 * k, &none, 4);
          info.antwort[44 * k + 4] = 0;
        }
    }
    info.expected = 1;
    info.ready = 0;
    info.valid = 0;
    info.shown = 1;
    info.text[0] = 0;
    info.player_id = c ? c->teilnehmer[i] : -1;
  }
}

// 1 when no answer is outstanding. Empty slots and entries with expected at 0 hold nobody up, and
// a null cutscene counts as answered, so a loop on it ends.
int32_t cut_AllAnswered(const cut_Cutscene* c) {
  if (!c) return 1;
  for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i) {
    const cut_Info& info = cut_Infos[i];
    if (info.expected && !info.valid && info.player_id != -1) return 0;
  }
  return 1;
}

// Can be called on every frame, since shown keeps an answer from being printed twice.
void cut_ShowAnswers(const cut_Cutscene* c) {
  if (!c) return;
  for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i) {
    cut_Info& info = cut_Infos[i];
    if (info.shown || !info.valid) continue;
    info.text[CUT_INFO_TEXT - 1] = 0; // a peer's text ends inside its field
    cut_Print(info.text);
    info.shown = 1;
  }
}

// Writes to the cutscene's form when there is a visible one, and logs the line in silent runs too.
// An empty text still goes to the form but not to the log. The text is passed as an argument of
// %s, so a percent sign in it isn't read as a format.
void cut_Print(const char* text) {
  if (!text) return;
  if (cut_Form >= 0 && !cut_Silent && d2_GetForm(cut_Form) && d2_SetForm(cut_Form, 0))
    io_Text(io_TextRef("%s$A"), {io_Str(text)});
  if (!text[0]) return;
  // The prefix takes at most 60 characters, 27 fixed ones and three numbers of up to eleven, so
  // the 96 extra bytes hold it beside a full text.
  char line[CUT_INFO_TEXT + 96];
  snprintf(line, sizeof line, "cutscene %d type %d decision %d: %s", cut_Current ? cut_Current->id : -1,
           cut_Current ? int(cut_Current->type) : -1, cut_DecisionCount, text);
  err_Log("cut", uint32_t(__LINE__), line, ERR_CH_CUTSCENE);
}

void cut_Decision(cut_Cutscene* c, const void* ctx) {
  if (!c) return;
  const cut_TypInfo* typ = typ_of(c);
  if (!typ) return;
  // The callbacks may draw random numbers, and in a network they run on different machines for
  // different people. Putting the seed back at the end leaves all machines at the same place in
  // the sequence.
  const uint32_t seed = cut_getrandseed();
  cut_ResetAnswers(c);
  if (network()) {
    // Nobody answers for a person who no longer exists.
    for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i)
      if (c->teilnehmer[i] != -1 && !gm_FindCharacter(c->teilnehmer[i])) cut_Infos[i].expected = 0;
    // Comes after the reset, which would otherwise wipe an answer already taken in for this
    // decision.
    cm_OpenCutDecision(c, cut_DecisionCount);
    // Only the master's machine sends this, so the message goes out once. The first 4 bytes are
    // the instance's id, the remaining 120 the text.
    if (cut_IsMasterHere(c) && !cut_Silent) {
      uint8_t data[124] = {};
      memcpy(data, &c->id, 4);
      snprintf(reinterpret_cast<char*>(data + 4), sizeof data - 4, "cut_type:%i", int(c->type));
      cm_RequestSysMessage(kSysCutType, data);
    }
    if (!cut_Silent) {
      char text[124];
      text_of(kTxtSync, text, int32_t(sizeof text));
      gm_Hook.sv_NetworkSyncCut(text);
    }
  }
  gm_Hook.sv_SetStatusLine("");
  if (!network()) decide_single(c, *typ, ctx);
  else if (typ->masterOnly) decide_master_first(c, *typ, ctx);
  else decide_turns(c, *typ, ctx);
  cm_CloseCutDecision();
  // Counted also when the wait was broken off, so the numbering doesn't depend on how a decision
  // ended.
  ++cut_DecisionCount;
  cut_randseed(seed);
}

// Plays an instance from start to end and can be called from inside another one: the outer run's
// globals are kept in locals and put back at the end. A null instance or an unknown type returns
// before anything is touched.
void cut_ExecCutscene(cut_Cutscene* c) {
  if (!c) return;
  const cut_TypInfo* typ = typ_of(c);
  if (!typ) return;
  // 1. What the run disturbs.
  const int32_t universe = d3_CurrentUniverse;
  const int32_t room = evt_CurrentRoom;
  const d2_Box view_2d = d2_NoRestoreRect;
  const int32_t silent_before = cut_Silent, flags_before = cut_MasterFlags, form_before = cut_Form;
  cut_Cutscene* const current_before = cut_Current;
  const bool pushed_before = g_pushed, closed_before = g_closed;
  // An instance numbers its own decisions; one started inside another gives the outer its
  // count back, so its next decision keeps the number every machine gives it.
  const int32_t decisions_before = cut_DecisionCount;
  // This run pushes and closes a screen of its own; the outer run's two flags wait in the locals.
  g_pushed = g_closed = false;
  cmb_ClearDamageTexts();
  cut_DecisionCount = 0;
  c->flags |= CUT_FLAG_GESTARTET;
  cut_MasterFlags = (c->flags & CUT_FLAG_KLICKS) ? CUT_MASTER_FLAGS_NO_CLICKS : CUT_MASTER_FLAGS;
  cut_Silent = 0;
  // 2. Silent where this machine only carries the game logic.
  if (c->flags & CUT_FLAG_MASTER) {
    // In this mode one participant of kind 6 is enough to make the run visible. In a network only
    // a machine whose player takes part shows it. Without CUT_FLAG_MASTER the run is visible
    // everywhere.
    if (main_GameMode & MAIN_MODE_DECIDES) {
      bool human = false;
      for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i) {
        const gm_Character* p = c->teilnehmer[i] == -1 ? nullptr : gm_FindCharacter(c->teilnehmer[i]);
        human = human || (p && p->kind == 6);
      }
      cut_Silent = human ? 0 : 1;
    } else if (network()) {
      cut_Silent = cut_IsTeilnehmer(gm_CurrentPlayer, c) ? 0 : 1;
    }
  }
  // 3. The visible preparation.
  const bool visible = !cut_Silent;
  const bool single = (main_GameMode & MAIN_MODE_DECIDES) != 0;
  const bool wide = (c->flags & CUT_FLAG_BREIT) != 0;
  int32_t camera[6] = {};
  int clock_was_paused = 0;
  HiddenObjs hidden;
  // A copy by value: set_band changes d3_View, and the restore needs the whole rectangle from
  // before.
  const d3_ViewParams view = d3_View;
  float walk_speed = 1.0f;
  int32_t low_poly = 0;
  const float fog_factor = d3_FogDistanceFactor;
  const int32_t outdoor = d3_Scene.outdoor;
  if (visible) {
    gm_Hook.sv_ClearQuickJump(); // the cutscene shown ends a pending quick jump
    run_fade(0);
    gm_Hook.sv_GetCameraWords(camera);
    if (single) {
      // The earlier state is remembered because a clock already paused has to stay paused after
      // the cutscene.
      clock_was_paused = tb_IsFunctionPaused(gm_Hook.main_ClockProc);
      tb_PauseFunction(gm_Hook.main_ClockProc, 1);
      d3_Hook.ch_PauseAll(1);
    }
    tb_OpenFunction(cut_DecisionClock, kClockDivisor);
    walk_speed = d3_Hook.ch_SwapWalkSpeed(kCutsceneWalkSpeed);
    low_poly = d3_Hook.ch_SwapLowPolyMode(0);
    d3_FogDistanceFactor = 1.0f;
    d3_Scene.outdoor = 0;
    gm_Hook.sv_ResetCharacterFlags();
    gm_Hook.sv_ResetView();
    gm_Hook.sv_SetStatusLine("");
    // Taken before the cutscene's own form is loaded, so that form's objects aren't among the
    // hidden ones.
    hidden = hide_form_objects();
    if (wide) {
      cut_MasterFlags &= ~kBit3dClicks;
      set_band(view, true);
      set_2d_band();
      gm_Hook.sv_ShowGamePanels(0);
    }
  }
  // 4. The run.
  if (!current_before) cut_ResetAnswers(c);
  // Type 2 has its own form even in wide-screen; only the other types choose by the flag.
  const char* form_name = c->type == 2 ? "cutscenes\\prozess_main"
                          : wide        ? "cutscenes\\announcement_cinemascope"
                                        : "cutscenes\\announcement";
  const int32_t form = d2_LoadForm(0, 0, form_name);
  c->form = form;
  cut_Form = form;
  // A silent run loads the form too but keeps it hidden. After a failed load cut_Form is -1, and
  // cut_Print only logs.
  if (form >= 0) {
    d2_ScaleFormPos(form, 3);
    if (cut_Silent) d2_ShowForm(form, 0);
  }
  // The seed comes from the instance, so every machine that plays it starts the same sequence of
  // draws, visible or silent.
  cut_randseed(uint32_t(c->seed));
  cut_Current = c;
  typ->main(c);
  if (form >= 0) d2_CloseForm(form);
  c->form = -1;
  cut_Form = form_before;
  // 5. The visible restore.
  if (visible) {
    d3_Hook.ch_SwapLowPolyMode(low_poly);
    if (single) {
      if (!clock_was_paused) tb_PauseFunction(gm_Hook.main_ClockProc, 0);
      d3_Hook.ch_PauseAll(0);
    }
    cut_TimeLimit = 10;
    tb_CloseFunction(cut_DecisionClock);
    show_form_objects(hidden);
    if (wide) {
      set_band(view, false);
      d2_NoRestoreRect = view_2d;
      // Panels kept hidden after the run (0x40) are hidden again: the objects shown above
      // may hold some of theirs.
      gm_Hook.sv_ShowGamePanels((c->flags & CUT_FLAG_KLICKS) ? 0 : 1);
    }
    // The universe comes back first, as the steps after it read the current sky, floor and
    // universe pointer.
    if (d3_CurrentUniverse != universe) d3_Hook.d3_SetUniverse(universe, true);
    if (d3_CurrentSky) d3_Hook.d3_sky_Setup(d3_CurrentSky, 1);
    gm_Hook.sv_SetCameraWords(camera);
    // The factor the settings gave (outdoors), or the interior's own, then the fog of set 0.
    d3_FogDistanceFactor = fog_factor;
    d3_SetFogSet(0, 0, 1.0f);
    d3_Scene.outdoor = outdoor;
    d3_Hook.ch_SwapWalkSpeed(walk_speed);
    if (d3_CurrentFloor) init_ApplyFloorDetail(d3_CurrentFloor, sv_FloorDetail == 2 ? 1 : 0);
    if (d3_EngineOpen && d3_CurrentUniversePtr) d3_RestoreTextures(true);
  }
  // 6. The release: the master's machine unbinds everyone through the end command.
  cut_ResetAnswers(c);
  // Only the master asks for the end, and only while the id still leads to this very instance; one
  // that isn't registered under it is left alone.
  if (cut_IsMasterHere(c)) {
    for (cut_Info& info : cut_Infos) info.expected = info.ready = info.valid = 0;
    if (cut_FindCutscene(c->id) == c) cm_RequestEndCutscene(c->id);
  }
  // An inner run leaves the rain to the outermost one.
  if (!current_before) cut_FreeRain();
  // Has to come before close_screen, because the fade draws its frames on that screen. If it was
  // closed already, the loop ends on its first frame.
  if (visible && !(wide && (c->flags & CUT_FLAG_KLICKS))) run_fade(kFadeAway);
  // Works on this run's flags, so it has to run before the outer run's values return.
  close_screen();
  g_pushed = pushed_before;
  g_closed = closed_before;
  evt_CurrentRoom = room;
  cut_Current = current_before;
  cut_Silent = silent_before;
  cut_MasterFlags = flags_before;
  cut_DecisionCount = decisions_before;
}

// ---- the toolkit ----

int32_t cut_RunScript(const char* file) {
  if (cut_Silent || !file) return 0;
  evt_Script* s = evt_LoadScriptFile(file);
  if (!s) return 0;
  // Read before the start, so that s isn't touched once evt_RunScript has had it.
  const int32_t id = s->id;
  return evt_RunScript(s) ? id : 0;
}

void cut_WaitScript(int32_t id) {
  if (cut_Silent || id == 0) return;
  while (evt_GetScriptById(id) && cut_Frame(CUT_WAIT_BIT)) cut_ShowAnswers(cut_Current);
}

// A click gives the callback's result, or 1 without a callback. The script's end, a silent run and
// a closed screen give 0. A callback that returns 0 therefore ends the wait but looks like no
// click to the caller.
int32_t cut_WaitScriptOrClick(int32_t id, int32_t (*callback)(void*), void* data) {
  if (cut_Silent || id == 0) return 0;
  while (evt_GetScriptById(id) && cut_Frame(CUT_WAIT_BIT)) {
    cut_ShowAnswers(cut_Current);
    if (inp_Frame.left_released) return callback ? callback(data) : 1;
  }
  return 0;
}

// Counts changes of cut_Seconds, so a wait begun just before a change ends almost one step early.
void cut_WaitSeconds(int32_t n) {
  if (cut_Silent) return;
  const int32_t from = cut_Seconds.load();
  while (cut_Seconds.load() - from < n && cut_Frame(0)) {
    cut_ShowAnswers(cut_Current);
    cmb_UpdateDamageTexts();
  }
}

void cut_WaitTime(int32_t ms) {
  if (cut_Silent) return;
  // One tick is taken as 14 ms: 1000 ms become 71 ticks, and anything below 14 ms draws no frame.
  // The unsigned difference stays right when the tick counter wraps.
  const uint32_t from = tb_Ticks.load(), ticks = uint32_t(ms > 0 ? ms / 14 : 0);
  while (tb_Ticks.load() - from < ticks && cut_Frame(0)) cut_ShowAnswers(cut_Current);
}

int32_t cut_WaitTimeOrClick(int32_t ms, int32_t (*callback)(void*), void* data) {
  if (cut_Silent) return 0;
  const uint32_t from = tb_Ticks.load(), ticks = uint32_t(ms > 0 ? ms / 14 : 0);
  while (tb_Ticks.load() - from < ticks && cut_Frame(0)) {
    cut_ShowAnswers(cut_Current);
    if (inp_Frame.left_released) return callback ? callback(data) : 1;
  }
  return 0;
}

void cut_FadeOut() {
  if (!cut_Silent) run_fade(0);
}

int32_t cut_Announce(const gm_Character* person, const cut_Cutscene* c, int32_t text, int32_t second) {
  char first[CM_HE_TEXT_MAX / 2] = {};
  io_TextBuffer(first, CM_HE_TEXT_MAX / 2, io_TextRef(text), {});
  return cut_AnnounceText(person, c, first, second);
}

// A negative second id means there is no second text.
int32_t cut_AnnounceText(const gm_Character* person, const cut_Cutscene* c, const char* text, int32_t second) {
  if (second < 0) return cut_AnnounceTexts(person, c, text, nullptr);
  char line[CM_HE_TEXT_MAX / 2] = {};
  io_TextBuffer(line, int32_t(sizeof line), io_TextRef(second), {});
  return cut_AnnounceTexts(person, c, text, line);
}

// Builds the message box request for one person and returns the allocation's result, or -1 when
// the person, the cutscene or the first text is missing. The other two announce functions end
// here.
int32_t cut_AnnounceTexts(const gm_Character* person, const cut_Cutscene* c, const char* text, const char* second) {
  if (!person || !c || !text) return -1;
  HE_request r;
  memset(&r, 0, sizeof r);
  r.type = HE_MESSAGEBOX;
  r.person_id = person->id;
  r.owner = -1;
  r.flags = HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR;
  for (int32_t& p : r.participant) p = -1;
  // The subject may name no existing building. Target and room are then -1, and the box offers no
  // quick jump.
  const gm_GebaeudeInst* geb = c->subject == -1 ? nullptr : gm_FindGebaeude(c->subject);
  const int32_t target = geb ? c->subject : -1;
  const int32_t jump_room = !geb ? -1 : geb->figur == kPublicFigur ? kPublicRoom : -1;
  uint8_t kind = HE_BOX_CUTSCENE | HE_BOX_OPEN;
  if (geb && (c->flags & CUT_FLAG_SPRUNG)) kind |= HE_BOX_QUICKJUMP;
  const int32_t words[4] = {kAnnounceIcon, target, jump_room, c->id};
  memcpy(r.data, words, sizeof words);
  // The texts lie one behind the other, each with its ending zero: "Ja" and "Nein" take 3 + 5 = 8
  // bytes. The first is cut to half the block, so the second has at least the other half.
  char block[CM_HE_TEXT_MAX] = {};
  snprintf(block, CM_HE_TEXT_MAX / 2, "%s", text);
  size_t length = strnlen(block, CM_HE_TEXT_MAX / 2 - 1) + 1;
  if (second) {
    snprintf(block + length, CM_HE_TEXT_MAX - length, "%s", second);
    length += strnlen(block + length, CM_HE_TEXT_MAX - length - 1) + 1;
    kind |= HE_BOX_SECOND_TEXT;
  }
  // Written last, because a second text adds a bit to it.
  r.data[HE_MSG_FLAGS] = kind;
  return cm_RequestAllocHEText(&r, uint32_t(length), block);
}

namespace {
// One start and one duration serve every bar, so starting another bar also restarts the time of
// the first.
uint32_t g_bar_start = 0;
int32_t g_bar_duration = 1;
} // namespace

// A call with start set fills the bar; later calls return the percentage left. With a duration of
// 200 ticks, 50 elapsed give 75. After the end it stays at 0, and the minimum duration of 1
// prevents a division by zero.
int32_t cut_TimerBar(int32_t object, int32_t duration, int32_t start) {
  if (start) {
    g_bar_start = tb_Ticks.load();
    g_bar_duration = duration > 0 ? duration : 1;
    d2_EnableObj(object, 0);
    d2_SetObjValue(object, 0, 100, 100, 0);
    return 100;
  }
  const double elapsed = double(tb_Ticks.load() - g_bar_start);
  int32_t percent = int32_t((1.0 - elapsed / g_bar_duration) * 100.0 + 0.5);
  if (percent < 0) percent = 0;
  d2_SetObjValue(object, 0, 100, percent, 0);
  return percent;
}
