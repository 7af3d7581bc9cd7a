/*
 * Gives panels and location dialogs one shared life cycle on top of the form, input and command
 * units. A caller runs its opening checks, loads a form into its ob_Panel, writes texts whose
 * returned base handle leads to the button handles, and then alternates ob_Frame and ob_Step until
 * the frame driver ends the loop. Closing takes two steps: ob_Close asks for the end, and
 * ob_CloseForm releases the form after the loop. A failed load leaves form at -1, which the text
 * and button calls accept.
 */
#include "panels/ob_frame.h"

#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_contacts.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_sync.h"
#include "town/prv.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"

// Panels pass the OB_ words to MASTER while locations use the LC_ ones; a flag changed in one
// header alone stops the build here.
static_assert(OB_WORD_SCREEN == LC_WORD_SCREEN && OB_WORD_PANEL == LC_WORD_DIALOG &&
              OB_WORD_PANEL_NO_KEYS == LC_WORD_DIALOG_NO_KEYS && OB_WORD_VISIT_START == LC_WORD_VISIT_START &&
              OB_WORD_LOADING == LC_WORD_LOADING);

namespace {

constexpr int kReportedPaths = 32;
constexpr int kPathLen = 96;
char g_reported[kReportedPaths][kPathLen];
int g_reported_count = 0;

// Reports the path the first time its form fails to load.
void report_form(const char* path) {
  // Stored paths are cut to 95 characters, so the comparison stops there too; longer paths with
  // the same first 95 count as one.
  for (int i = 0; i < g_reported_count; ++i)
    if (std::strncmp(g_reported[i], path, kPathLen - 1) == 0) return;
  // Once 32 paths are stored, a further one is still logged, but on each failure because it is not
  // remembered.
  if (g_reported_count < kReportedPaths) {
    std::snprintf(g_reported[g_reported_count], kPathLen, "%s", path);
    ++g_reported_count;
  }
  char line[160];
  std::snprintf(line, sizeof line, "panel: the form %.100s could not be loaded", path);
  err_Log("ob_frame", __LINE__, line, ERR_CH_ERROR);
}

} // namespace

bool ob_CheckWindow(int32_t window_bit) { return gm_Hook.FTIsWindowAllowed(window_bit) != 0; }

bool ob_CheckAP(const gm_Character* person, int32_t points) { return sv_CheckAP(person, points); }

bool ob_CheckGeld(gm_Character* person, int32_t amount, int32_t town) { return sv_CheckGeld(person, amount, town); }

bool ob_CheckGeldLager(const gm_ObjektInst* container, gm_ListHead list, int32_t amount, int32_t town) {
  return sv_CheckGeldLager(container, list, amount, town);
}

// Inverts the sv_ result so that true means "go on", as with the other checks.
bool ob_CheckMeisterAbwesend(const gm_GebaeudeInst* building) { return !sv_CheckMeisterAbwesend(building); }

bool ob_CheckNotRunning(const gm_Character* person, int32_t type, int32_t target, io_TextRef text,
                        std::initializer_list<io_Arg> args) {
  if (!person) return true;
  const int32_t slot = person->slot;
  // The leading number counts the key/value pairs that follow, so it must change together with
  // them.
  const HE* running = target == -1 ? he_FindFirst(2, HE_KEY_TYPE, type, HE_KEY_PERSON, slot)
                                   : he_FindFirst(3, HE_KEY_TYPE, type, HE_KEY_PERSON, slot, HE_KEY_OWNER, target);
  if (!running) return true;
  // The text is rendered here first and then passed to the box as a plain "%s" argument.
  char line[1024] = {};
  io_TextBuffer(line, sizeof line, text, std::span<const io_Arg>(args.begin(), args.size()));
  sv_MessageBox("%s", 0, {io_Str(line)});
  return false;
}

bool ob_HasPrivileg(int32_t privileg, gm_Character* person, PrvEvent* event) {
  return (prv_Dispatch(privileg, person, event) & PRV_GEHALTEN) != 0;
}

int32_t ob_OpenForm(ob_Panel* panel, const char* path, bool reset_view) {
  if (reset_view) sv_ResetView();
  panel->form = path ? d2_LoadForm(0, 0, path) : -1;
  // Every negative load result becomes exactly -1. A null path takes this way too and is reported
  // as an empty one.
  if (panel->form < 0) {
    panel->form = -1;
    report_form(path ? path : "");
    return -1;
  }
  d2_CenterForm(panel->form);
  d2_SetMouseCursor(0, 0);
  return panel->form;
}

// Resetting the count is enough, since entries at or beyond it are not read.
void ob_ResetFrame() { g_reported_count = 0; }

int32_t ob_Text(const ob_Panel* panel, int32_t window, io_TextRef text, std::span<const io_Arg> args) {
  if (panel->form < 0) return -1;
  // Selects the window that the following io_Text writes to, so the two calls must stay together.
  if (d2_SetForm(panel->form, window) < 0) return -1;
  return io_Text(text, args);
}

int32_t ob_Button(const ob_Panel* panel, int32_t window, int32_t base, int32_t k) {
  if (panel->form < 0 || base < 0 || k < 0) return -1;
  // Click areas of one text are numbered consecutively: with base 5, k = 2 looks up object 7.
  return d2_GetFormObj(panel->form, window, base + k);
}

bool ob_Frame(const ob_Panel* panel) { return MASTER(panel->self, panel->word); }

ob_Answer ob_Step(const ob_Panel* panel, const int32_t* buttons, int n, int32_t cancel, int* which) {
  if (which) *which = -1;
  const int32_t click = d2_ClickId;
  // Cancel is tested first and so wins over a button or right click in the same frame. A text
  // click that hits none of the handles falls through to the right click and Esc tests.
  if (click == OB_CLICK_CANCEL) return OB_CANCEL;
  if (click == OB_CLICK_TEXT_BUTTON && d2_MouseObj >= 0) {
    if (cancel >= 0 && d2_MouseObj == cancel) return OB_CANCEL;
    for (int i = 0; i < n; ++i)
      if (buttons[i] >= 0 && buttons[i] == d2_MouseObj) {
        if (which) *which = i;
        return OB_BUTTON;
      }
  }
  if (inp_RightUp) return OB_CLOSE;
  if (panel->takes_esc && inp_LastKey == OB_KEY_ESC) return OB_CLOSE;
  return OB_NOTHING;
}

void ob_Close() { sv_CloseTopScreens(1); }

void ob_CloseForm(ob_Panel* panel, bool location_dialog) {
  if (panel->form >= 0) d2_CloseForm(panel->form);
  // Clearing the handle keeps a second call from closing the form again.
  panel->form = -1;
  if (location_dialog) lc_DialogClosed();
}

int32_t ob_ShowGeld(int32_t base_amount) { return gm_Geld2Waehrung(base_amount, sv_CurrentStadt); }
int32_t ob_ReadGeld(int32_t shown_amount) { return gm_Waehrung2Geld(shown_amount, sv_CurrentStadt); }

int32_t ob_WaitRequest(int32_t slot) {
  for (;;) {
    // There is no timeout: the loop depends on sv_PollCommands moving the request out of state 0.
    const int32_t state = cm_GetRequestState(slot);
    if (state != 0) return state;
    sv_PollCommands();
  }
}

int32_t ob_WaitMarked() {
  for (;;) {
    const int state = cm_GetMarkedRequestsState();
    if (state != 0) return state;
    sv_PollCommands();
  }
}
