// The tutorial's forms, speech and camera in the running game.
#include <cstring>

#include "actions/he.h"
#include "actions/he_event.h"
#include "display/io_text.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/sb.h"
#include "locations/lc_screen.h"
#include "shell/master.h"
#include "shell/menus/menu_aids.h"
#include "shell/round_ops.h"
#include "shell/tutorial/ft.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Table of functions through which the tutorial reaches the screen: its forms, speech, pointer,
// camera and status line. ft_DefaultView fills it with the functions below, and ft_InstallHooks
// does that first and then connects the tutorial's entry points to the game's hooks. The functions
// share the handles kept in g, where -1 stands for nothing open. The main window is the exception,
// as its form is looked up through the action's event bar slot each time.
FTView ft_View;

namespace {

constexpr int32_t kScaling = 3;
constexpr int32_t kButtonGfx = 174;
constexpr int32_t kSpeechChannel = -7;

// Handles of what is open now. Whoever closes a form must also reset the handles of the buttons on
// it, since the click tests rely on them.
struct Forms {
  int32_t ok = -1;
  int32_t reminder = -1;
  int32_t aux = -1;
  int32_t script = -1;
  int32_t next = -1;
  int32_t progress = -1;
  int32_t bar = -1;
  int32_t pointer = -1;
  tp_sb_voice* voice = nullptr;
} g;

// Gives -1 both without a slot and when the slot's form no longer exists, so callers need a single
// test.
int32_t main_form(HE* action) {
  he_EventBarSlot* s = he_EventBarSlotOf(action);
  return s && d2_GetForm(s->form) ? s->form : -1;
}

// The window is emptied even for text 0, which is how a line is blanked.
void text_into(int32_t form, int32_t n, int32_t text) {
  int32_t window = d2_GetFormWin(form, n);
  if (window < 0) return;
  d2_ClearWin(window, 0);
  if (!text) return;
  // The window's own text: its layout breaks the lines between the margins.
  const int32_t current = d2_CurrentWin;
  // io_Text writes to the current window, so that is switched for the call and put back for
  // whoever was drawing before.
  d2_CurrentWin = window;
  io_Text(text);
  d2_CurrentWin = current;
}

int32_t button_in(int32_t form, int32_t n) {
  int32_t window = d2_GetFormWin(form, n);
  if (window < 0) return -1;
  char label[128];
  io_TextBuffer(label, sizeof label, FT_TXT_OK);
  const int32_t button = d2_AddTextButton(0, 0, kButtonGfx, label, window);
  // Centred in its window, whatever the label's width.
  d2_SetAutoCentre(button, 1);
  d2_CenterObj(button);
  return button;
}

// The form stays hidden so that it doesn't appear before its text is in; the caller shows it.
int32_t load_hidden(const char* name) {
  int32_t form = d2_LoadForm(0, 0, name);
  if (!d2_GetForm(form)) return -1;
  d2_ScaleFormPos(form, kScaling);
  d2_ShowForm(form, 0);
  return form;
}

// Takes the handle by reference to reset it, so closing twice does no harm.
void close(int32_t& form) {
  if (d2_GetForm(form)) d2_CloseForm(form);
  form = -1;
}

int32_t open_main(HE* action) {
  if (he_AddToEventBar(action, 0, 0, "tutorial\\main", FT_MAIN_ICON) != 0 || main_form(action) < 0) {
    // An entry that was added but has no form is taken out again, so a failure leaves no slot
    // behind.
    he_RemoveFromEventBar(action);
    return -1;
  }
  int32_t form = main_form(action);
  d2_ScaleFormPos(form, kScaling);
  d2_CenterForm(form);
  g.ok = button_in(form, 3);
  return 0;
}

void close_main(HE* action) {
  he_RemoveFromEventBar(action);
  g.ok = -1;
}

bool has_window(HE* action) { return main_form(action) >= 0; }

bool window_open(HE* action) {
  he_EventBarSlot* s = he_EventBarSlotOf(action);
  return s && he_EventBarSelected == s;
}

void select(HE* action, bool open) {
  he_EventBarSlot* s = he_EventBarSlotOf(action);
  // Deselects only if this action's own entry is selected; another action's open window stays
  // open.
  if (open) he_SelectEventBarEntry(s);
  else if (s && he_EventBarSelected == s) he_SelectEventBarEntry(nullptr);
}

// Both guards are needed: a handle without an object and no clicked object would otherwise compare
// equal as null.
bool clicked(int32_t handle) { return handle >= 0 && d2_ClickObj && d2_ClickObj == d2_GetObj(handle); }

// The return key counts only when no object was clicked in the same pass.
bool ok_pressed() { return clicked(g.ok) || (!d2_ClickObj && inp_LastKey == MENU_KEY_RETURN); }

void show_text(int32_t line1, int32_t line2) {
  int32_t form = main_form(ft_State.action);
  if (form < 0) return;
  text_into(form, 1, line1);
  text_into(form, 2, line2);
}

void speak(const char* sample) {
  // A sample the banks lack plays nothing.
  g.voice = gm_Hook.snd_QueueSpeech(kSpeechChannel, nullptr, sample, -1, 0);
}

void stop_speech() {
  if (g.voice) sb_StopSample(g.voice, 0);
  g.voice = nullptr;
}

void forms(bool open) {
  // Old forms go first in either case, so opening again starts with fresh, hidden ones.
  close(g.reminder);
  close(g.aux);
  if (!open) return;
  g.reminder = load_hidden("tutorial\\inline_form");
  g.aux = load_hidden("tutorial\\aux_form");
}

// Text 0 hides the form but keeps it loaded for the next text.
void shown_text(int32_t form, int32_t text) {
  if (!d2_GetForm(form)) return;
  if (text) text_into(form, 1, text);
  d2_ShowForm(form, text ? 1 : 0);
  if (text) d2_FormToFront(d2_GetForm(form));
}

void reminder(int32_t text) { shown_text(g.reminder, text); }
void aux(int32_t text) { shown_text(g.aux, text); }

// Positions 0 to 3 pick a form by its place in names; any other value closes the open one. The
// same position again keeps the form and replaces only its text and button, while going from 0 to
// 1 closes the left form and loads the right one.
void script_form(int32_t position, int32_t text) {
  static const char* const names[] = {"tutorial\\left_form", "tutorial\\right_form", "tutorial\\top_form",
                                      "tutorial\\bottom_form"};
  static int32_t open_position = -1;
  if (position < 0 || position > 3) {
    close(g.script);
    g.next = -1;
    open_position = -1;
    return;
  }
  if (!d2_GetForm(g.script) || open_position != position) {
    close(g.script);
    g.script = load_hidden(names[position]);
    open_position = position;
    if (g.script < 0) return; // a missing form shows nothing; the step goes on
    d2_ShowForm(g.script, 1);
  }
  text_into(g.script, 1, text);
  int32_t window = d2_GetFormWin(g.script, 2);
  // The button is made anew on each call, so the former one is cleared away first and its disabled
  // state doesn't carry over.
  if (window >= 0) d2_ClearWin(window, 0);
  g.next = button_in(g.script, 2);
}

void next_enabled(bool enabled) {
  if (d2_Obj* o = d2_GetObj(g.next)) o->disabled = enabled ? 0 : 1;
}

bool next_clicked() { return clicked(g.next); }

// A negative value removes the bar; otherwise the form is loaded on first use and redrawn on each
// call.
void progress(int32_t value) {
  if (value < 0) {
    close(g.progress);
    g.bar = -1;
    return;
  }
  if (!d2_GetForm(g.progress)) {
    g.progress = load_hidden("tutorial\\progress");
    if (g.progress < 0) return;
    d2_ShowForm(g.progress, 1);
  }
  int32_t window = d2_GetFormWin(g.progress, 0);
  if (window < 0) return;
  d2_ClearWin(window, 0);
  // A plain bar of the remaining share: one mark per 40 units.
  char bar[16] = {};
  int32_t n = value / 40;
  // Rounded down and capped at ten marks: 130 gives 3, 39 gives none, and 400 or more gives 10.
  // The zeroed buffer of 16 keeps the text terminated.
  for (int32_t i = 0; i < n && i < 10; ++i) bar[i] = '|';
  g.bar = d2_AddText(0, 5, bar, window);
}

int32_t screen_depth() { return gm_Hook.sv_GetMasterTop(); }

// There are two ways to hide: shown false also forgets the object, so the next call adds a new
// one, while visible false keeps it and still moves it.
void pointer(bool shown, float x, float y, bool visible) {
  if (!shown) {
    if (g.pointer >= 0) d2_ShowObj(g.pointer, 0);
    g.pointer = -1;
    return;
  }
  if (g.pointer < 0) g.pointer = d2_AddObj(int32_t(x), int32_t(y), FT_POINTER_GRAPHIC, 0);
  if (g.pointer < 0) return;
  d2_MoveObj(int32_t(x), int32_t(y), g.pointer);
  d2_ShowObj(g.pointer, visible ? 1 : 0);
  if (visible) d2_ObjToFront(g.pointer);
}

bool camera_busy() {
  // Filled by the quick jump query but not used; only its answer counts.
  gm_GebaeudeInst* geb = nullptr;
  gm_ObjektInst* room = nullptr;
  return gm_Hook.sv_CameraFlying() || gm_Hook.sv_GetQuickJump(&geb, &room);
}

void restore_camera() { gm_Hook.sv_RestoreCamera(); }
// The screens above the view (the town, or the room a visit shows): the panels a step left
// open. The player stays where he is: the next step goes on in the same room.
void close_top_screens() {
  const sv_ScreenId visit = sv_ScreenIdOf(lc_EnterGebaeude), public_visit = sv_ScreenIdOf(lc_EnterOeffentlich);
  for (int32_t i = sv_MasterTop; i > 0; --i) {
    const sv_ScreenId id = sv_MasterStack[i].identity;
    // Highest stack index to keep. A visit keeps the screen directly above it too, the town only
    // itself. With the top at 5, a visit at 3 keeps up to 4 and closes one screen; the town at 2
    // closes three. The extra test on id stops an unset game screen from matching an empty
    // identity.
    const int32_t view = id == visit || id == public_visit ? i + 1 : id == sv_GameScreen && id ? i : -1;
    if (view < 0) continue;
    if (sv_MasterTop > view) gm_Hook.sv_CloseTopScreens(sv_MasterTop - view);
    // Ends at the first match from the top, so a visit lying above the town decides. If neither is
    // found, nothing is closed.
    return;
  }
}

void status_line(int32_t text) {
  // Text 0 leaves the line empty, which clears the status line.
  char line[512] = {};
  if (text) io_TextBuffer(line, sizeof line, text);
  gm_Hook.sv_SetStatusLine(line);
}

void log(const char* line) { err_Log(__FILE__, __LINE__, line, ERR_CH_ERROR); }

} // namespace

void ft_DefaultView() {
  // Filled by position, so the order here must follow the order of FTView's fields.
  ft_View = FTView{open_main, close_main, has_window, window_open, select, ok_pressed, show_text, speak,
                   stop_speech, forms, reminder, aux, script_form, next_enabled, next_clicked, progress,
                   screen_depth, pointer, camera_busy, restore_camera, close_top_screens, status_line,
                   ft_UnloadBanks, log};
}

void ft_InstallHooks() {
  // The view is filled before the hooks are set, so no hook can run into an empty table.
  ft_DefaultView();
  gm_Hook.FTIsActionAllowed = FTIsActionAllowed;
  gm_Hook.FTIsContactAllowed = FTIsContactAllowed;
  gm_Hook.FTIsWindowAllowed = FTIsWindowAllowed;
  gm_Hook.FTIsInputFree = FTIsInputFree;
  gm_Hook.FTIsOff = FTIsOff;
  gm_Hook.FTReportEvent = FTReportEvent;
  gm_Hook.FTSetEventHE = FTSetEventHE;
  gm_Hook.FTOpenMainWindow = FTOpenMainWindow;
  gm_Hook.FTUpdate = FTUpdate;
  gm_Hook.FTCloseMainWindow = FTCloseMainWindow;
  gm_Hook.FTClearEventHE = FTClearEventHE;
  main_RoundOp.FTStart = [] { FTStart(); };
  main_RoundOp.FTStop = FTStop;
}
