// Message boxes, checks, the frame-rate meter and the view reset. The three box functions
// share one loop; what differs between them is in a small table of rules.
#include "shell/ingame/sv_boxes.h"

#include "gamestate/eval_geb.h"
#include "gamestate/gm_markt.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "scripts/cmb.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_view.h"
#include "shell/master.h"
#include "gamestate/gm_hooks.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Runs modal text boxes and hands back the answer chosen, guards actions by checking points, money
// or a building's master, and samples the frame rate. The four box functions only pick a form, a
// text window and a rule row; run_box does the rest and returns once MASTER reports their screen
// closed. The checks sit on top of sv_MessageBox, so a failing one blocks its caller until the
// player has dealt with the box. The frame meter is separate: its counters are atomics because a
// timer procedure empties what the frame loop fills, and sv_Init has to register that procedure
// before any sample appears.
std::atomic<int32_t> sv_FrameCount{0};
std::atomic<float> sv_FrameRate{0.0f};
std::atomic<uint32_t> sv_FrameRateRuns{0};

namespace {

constexpr uint32_t kNoFrameBits = 0x38; // no camera steps, object handling or 3D clicks
constexpr int32_t kClickAnswer = 1210, kClickCancel = 1155;
constexpr int32_t kKeyEscape = 1;

// CUTSCENE has the same rules as PLAIN. It is a kind of its own for its separate open flag, which
// lets a cutscene box appear over a plain one.
enum Kind { PLAIN, GREEN, CONFIRM, CUTSCENE, KINDS };

struct Rules {
  bool any_window; // clicks count on every window, not only the text window
  bool escape;     // Escape closes with 0
  bool yes_no;     // 1 for an answer instead of its number
  int32_t slider_lift; // the slider's top above the window's bottom
};

constexpr Rules kRules[KINDS] = {
    {false, true, false, 24}, // sv_MessageBox
    {true, true, false, 24},  // sv_MessageBoxGreen
    {true, false, true, 32},  // sv_MessageBoxConfirm
    {false, true, false, 24}, // cut_MessageBox
};

// One flag per kind, held from the loaded form to the end of the loop. A second box of the same
// kind is refused with 0, while boxes of different kinds may nest.
bool box_open[KINDS];

// The form chosen by the flag bits; perga: the text window's form is allowed.
const char* form_name(int32_t flags, bool perga) {
  if (flags & SV_MB_AUTOSIZE) return "misc\\Messagebox_Autosize";
  if (flags & SV_MB_BIG) return "misc\\Messagebox_BIG";
  if (flags & SV_MB_VERY_BIG) return "misc\\Messagebox_VERY_BIG";
  if (perga && (flags & SV_MB_NONE_PERGA)) return "misc\\Messagebox_NONE_PERGA";
  return "misc\\Messagebox";
}

// Id 0 counts as a text; only a null string together with a negative id means none.
bool given(io_TextRef t) { return t.s || t.id >= 0; }

// The window the last click happened on: the object the dispatch (or Return on the radio
// group) took as clicked.
const d2_Win* click_window() {
  const d2_Obj* o = d2_GetObj(d2_HoverObj);
  return o ? o->owner : nullptr;
}

// The answers: every object of the text window but sub-window placeholders, in creation
// order. -1 when there are none (or no group is free).
int32_t answer_group(int32_t window) {
  const d2_Win* w = d2_GetWin(window);
  if (!w) return -1;
  int32_t group = -1;
  for (int32_t i = 0; i < w->object_count; ++i) {
    const d2_Obj* o = d2_GetObj(w->objects[i]);
    if (!o || o->kind == D2_OBJ_WINDOW) continue;
    if (group < 0) {
      // The first answer founds the group and the later ones join it, so the position in the group
      // follows the creation order, which run_box turns into the result.
      group = d2_CreateRadioGroup(1, w->objects[i]);
      if (group < 0) return -1;
    } else {
      d2_AddToRadioGroup(group, w->objects[i]);
    }
  }
  if (group >= 0) d2_SetRadioSelection(group, 0);
  return group;
}

// Loads the form, fills in the text, gathers the answers and then loops on MASTER. Closing goes
// through sv_CloseTopScreens, which does not leave the loop itself: the rest of the pass still
// runs, and the loop ends when MASTER next returns false. The cleanup below the loop is therefore
// the single way out for every box that opened.
int32_t run_box(Kind kind, sv_ScreenId identity, const char* form_file, int32_t text_window, io_TextRef title,
                io_TextRef text, int32_t flags, std::span<const io_Arg> args) {
  if (box_open[kind]) return 0;
  const Rules& rules = kRules[kind];
  // Taken before the form is loaded, so loading time counts towards the 500 ticks.
  uint32_t opened = tb_Ticks.load();
  int32_t word = (flags & SV_MB_BOX_WORD) ? SV_WORD_BOX : int32_t(uint32_t(sv_MasterFlags) & ~kNoFrameBits);
  int32_t form = d2_LoadForm(0, 0, form_file);
  if (form < 0) {
    box_open[kind] = false;
    err_Log("sv_boxes", __LINE__, "message box: the form could not be loaded", ERR_CH_ERROR);
    return 0;
  }
  if (kind == GREEN) {
    // The green box returns to its stored window position instead of being centred, hence the
    // exception for GREEN at d2_CenterForm below.
    sv_RestoreWindowPos(d2_GetFormWin(form, 0), 1);
    if (given(title) && d2_SetForm(form, 1)) io_Text(title, {});
  }
  if (d2_SetForm(form, text_window)) io_Text(text, args);
  int32_t window = d2_GetFormWin(form, text_window);
  if (kind != GREEN) d2_CenterForm(form);
  box_open[kind] = true;

  // The text must be in place by now, as its codes create the answer objects. The slider must come
  // later: it goes into window 0, which can also be the text window, and would otherwise be
  // gathered as an answer.
  int32_t group = answer_group(window);
  d2_SetForm(form, 0);
  int32_t slider = -1;
  if (const d2_Win* w0 = d2_GetWin(d2_GetFormWin(form, 0)); w0 && (flags & SV_MB_SLIDER))
    slider = d2_AddSlider(28, w0->height - rules.slider_lift, w0->width - 64, 0, int32_t(SV_MB_CLOSE_TICKS),
                          SV_MB_SLIDER_GFX, SV_MB_SLIDER_FLAGS, w0->index);

  int32_t result = 0;
  const d2_Win* text_win = d2_GetWin(window);
  while (MASTER(identity, word)) {
    if (group >= 0) d2_UpdateRadioGroup(group);
    if (flags & SV_MB_TO_FRONT) d2_FormToFront(d2_GetForm(form));
    const d2_Win* on = click_window();
    // Under the plain rules a click on another window's button is ignored, even if it carries the
    // same click id.
    bool counts = rules.any_window || (on && on == text_win);
    if (d2_ClickId == kClickAnswer && counts) {
      // The selection counts from 0 and the result from 1: the third answer has selected 2 and
      // returns 3. Without a group, selected is -1 and the result 0, the same as a cancel.
      int32_t selected = group >= 0 ? d2_RadioGroups[group].selected : -1;
      result = rules.yes_no ? 1 : selected + 1;
      sv_CloseTopScreens(1);
    } else if ((d2_ClickId == kClickCancel && counts) || (rules.escape && inp_LastKey == kKeyEscape)) {
      result = 0;
      sv_CloseTopScreens(1);
    }
    if (inp_Frame.right_released) sv_CloseTopScreens(1); // the result stays
    // Unsigned subtraction keeps the elapsed time right even when the tick counter wraps.
    uint32_t elapsed = tb_Ticks.load() - opened;
    // The slider only displays the time and stops at 500; closing depends on SV_MB_AUTOCLOSE
    // alone, which acts from tick 501 on.
    if (slider >= 0) d2_SetObjValue(slider, 0, int32_t(SV_MB_CLOSE_TICKS), int32_t(elapsed > SV_MB_CLOSE_TICKS ? SV_MB_CLOSE_TICKS : elapsed), 0);
    if ((flags & SV_MB_AUTOCLOSE) && elapsed > SV_MB_CLOSE_TICKS) sv_CloseTopScreens(1);
  }
  box_open[kind] = false;
  if (group >= 0) d2_ClearRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

using BoxFn = int32_t (*)(io_TextRef, int32_t, std::span<const io_Arg>);
using GreenFn = int32_t (*)(io_TextRef, io_TextRef, int32_t, std::span<const io_Arg>);

} // namespace

int32_t sv_MessageBox(io_TextRef text, int32_t flags, std::span<const io_Arg> args) {
  // Window 1 is used only when form_name really picks the NONE_PERGA form. Flags 0x100 give window
  // 1, but 0x110 picks the BIG form and so needs window 0.
  int32_t window = (flags & (SV_MB_AUTOSIZE | SV_MB_BIG | SV_MB_VERY_BIG)) == 0 && (flags & SV_MB_NONE_PERGA) ? 1 : 0;
  // The cast selects the span overload, since the bare name also stands for the initializer_list
  // one.
  return run_box(PLAIN, sv_ScreenIdOf(static_cast<BoxFn>(&sv_MessageBox)), form_name(flags, true), window, io_TextRef(),
                 text, flags, args);
}

int32_t cut_MessageBox(io_TextRef text, int32_t flags, std::span<const io_Arg> args) {
  int32_t window = (flags & (SV_MB_AUTOSIZE | SV_MB_BIG | SV_MB_VERY_BIG)) == 0 && (flags & SV_MB_NONE_PERGA) ? 1 : 0;
  return run_box(CUTSCENE, sv_ScreenIdOf(static_cast<BoxFn>(&cut_MessageBox)), form_name(flags, true), window,
                 io_TextRef(), text, flags, args);
}

int32_t sv_MessageBoxGreen(io_TextRef title, io_TextRef body, int32_t flags, std::span<const io_Arg> args) {
  return run_box(GREEN, sv_ScreenIdOf(static_cast<GreenFn>(&sv_MessageBoxGreen)), "misc\\MessageBoxGreen", 2, title,
                 body, flags, args);
}

int32_t sv_MessageBoxConfirm(io_TextRef text, int32_t flags, std::span<const io_Arg> args) {
  // With perga false, SV_MB_NONE_PERGA falls through to the plain form, which fits the fixed text
  // window 0.
  return run_box(CONFIRM, sv_ScreenIdOf(static_cast<BoxFn>(&sv_MessageBoxConfirm)), form_name(flags, false), 0,
                 io_TextRef(), text, flags, args);
}

int32_t sv_OpenWaitBox(io_TextRef text, int32_t flags, std::span<const io_Arg> args) {
  const char* name = (flags & SV_MB_BIG) ? "misc\\Messagebox_BIG"
                     : (flags & SV_MB_VERY_BIG) ? "misc\\Messagebox_VERY_BIG"
                                                 : "misc\\Messagebox";
  int32_t form = d2_LoadForm(0, 0, name);
  if (form < 0) {
    err_Log("sv_boxes", __LINE__, "wait box: the form could not be loaded", ERR_CH_ERROR);
    return -1;
  }
  d2_CenterForm(form);
  if (d2_SetForm(form, 0)) io_Text(text, args);
  // A single frame makes the box visible before the caller goes on with its work. No open flag is
  // taken, so a wait box neither blocks nor is blocked by the other boxes.
  MASTER(0, sv_MasterFlags);
  return form;
}

bool sv_CheckAP(const gm_Character* person, int32_t n) {
  // A cost of 0 passes even without a person; any other cost fails for a null person and shows the
  // box.
  if (n == 0 || (person && person->aktion[1] >= n)) return true;
  sv_MessageBox(SV_TXT_NO_AP, 0, {io_Int(n)});
  return false;
}

bool sv_CheckGeld(gm_Character* person, int32_t amount, int32_t town) {
  if (amount == 0 || (person && gm_GetGeld(gm_CharListe(person), town) >= amount)) return true;
  sv_MessageBox(SV_TXT_NO_GELD, 0, {io_Int(town)});
  return false;
}

bool sv_CheckGeldLager(const gm_ObjektInst* container, gm_ListHead list, int32_t amount, int32_t town) {
  if (amount == 0 || gm_GetGeld(list, town) >= amount) return true;
  int32_t text = SV_TXT_NO_GELD;
  if (container && container->prototype == SV_PROT_ZUNFTKASSE) text = SV_TXT_NO_GELD_ZUNFT;
  if (container && container->prototype == SV_PROT_RATSKASSE) text = SV_TXT_NO_GELD_RAT;
  sv_MessageBox(text, SV_MB_AUTOCLOSE, {io_Int(town)});
  return false;
}

// The sense is the reverse of the other checks: true means stop. A building without a master
// returns false and shows nothing.
bool sv_CheckMeisterAbwesend(const gm_GebaeudeInst* building) {
  const gm_Character* meister = eval_GetGebMeister(building);
  if (!meister || !(meister->arbeit_flags & 1)) return false;
  sv_MessageBox(SV_TXT_MEISTER_WEG, SV_MB_NONE_PERGA, {io_Int(meister->slot)});
  return true;
}

void sv_ResetView() {
  d2_SetMouseCursor(0, 0);
  d2_ClearMouseItems();
  inp_ClearButtons();
  gm_Hook.sv_SetStatusLine("");
  d2_SetToolTip("");
  inp_CursorFree = 1;
  inp_MinX = 0;
  inp_MaxX = d2_ScreenWidth - 8;
  inp_MinY = 0;
  inp_MaxY = d2_ScreenHeight;
}

void sv_FrameRateProc() {
  // exchange reads and clears in one step, so a frame counted at the same moment falls into this
  // sample or the next and is not lost. The value is the plain count per period, not divided by a
  // time.
  sv_FrameRate.store(float(sv_FrameCount.exchange(0)));
  sv_FrameRateRuns.fetch_add(1);
}

void sv_Init() {
  sv_FrameCount.store(0);
  sv_FrameRate.store(0.0f);
  sv_FrameRateRuns.store(0);
  // Registered after the counters are cleared, so the first sample starts from zero.
  tb_OpenFunction(sv_FrameRateProc, SV_FRAME_RATE_DIVISOR);
  for (uint8_t& b : sv_ShownSelection) b = 0;
  for (cmb_Bombe& b : cmb_Bomben) b = {};
}

void sv_Exit() { tb_CloseFunction(sv_FrameRateProc); }

void sv_ResetBoxes() {
  for (bool& b : box_open) b = false;
  sv_FrameCount.store(0);
  sv_FrameRate.store(0.0f);
  sv_FrameRateRuns.store(0);
}
