// The frame every panel and location dialog runs on, so that a panel's own code holds only
// its form, texts, values and commands: the checks before it opens, the form loaded, centred
// and filled with texts whose click areas it keeps, a loop of MASTER frames while the world
// goes on, a per-frame answer (a button, cancel, close or nothing), closing through the close
// count, a named command group on OK and the waits for requests.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "shell/master.h"

struct PrvEvent;

// Flag words: panels and location dialogs run the game screen's word without the room arrows,
// the object handling, the 3D clicks and bit 11; some panels close the global keys as well.
constexpr int32_t OB_MF_BIT11 = 0x800;
constexpr int32_t OB_WORD_SCREEN = SV_WORD_GAME;
constexpr int32_t OB_WORD_PANEL = SV_WORD_GAME & ~(SV_MF_ROOM_ARROWS | SV_MF_OBJECTS | SV_MF_CLICKS | OB_MF_BIT11);
constexpr int32_t OB_WORD_PANEL_NO_KEYS = OB_WORD_PANEL & ~SV_MF_KEYS;
constexpr int32_t OB_WORD_VISIT_START = SV_MF_GAME | 0x2 | SV_MF_2D_INPUT | SV_MF_COMMANDS;
constexpr int32_t OB_WORD_LOADING = SV_MF_GAME | 0x2 | SV_MF_2D_INPUT | SV_MF_3D | SV_MF_2D_DRAW | SV_MF_LOCATION |
                                    SV_MF_SCRIPTS | SV_MF_COMMANDS | SV_MF_DAYLIGHT;
static_assert(OB_WORD_SCREEN == 0x67FFF && OB_WORD_PANEL == 0x677C7 && OB_WORD_PANEL_NO_KEYS == 0x657C7);
static_assert(OB_WORD_VISIT_START == 0x20007 && OB_WORD_LOADING == 0x603C7);

// Click codes of a frame.
enum : int32_t {
  OB_CLICK_NONE = -1,
  OB_CLICK_TEXT_BUTTON = 1210,
  OB_CLICK_CANCEL = 1155,
};
constexpr int32_t OB_KEY_ESC = 1;

// What a frame of a panel asks for.
enum ob_Answer : int32_t {
  OB_NOTHING = 0,
  OB_BUTTON = 1, // one of its buttons (its index in *which)
  OB_CANCEL = 2, // the cancel area: close without action
  OB_CLOSE = 3,  // a right click (or Esc where taken): close without action
};

// An open panel: its identity on the stack, its flag word and its form (-1 none).
struct ob_Panel {
  sv_ScreenId self = 0;
  int32_t word = OB_WORD_PANEL;
  int32_t form = -1;
  bool takes_esc = false;
};

// Checks in the frame's order; each failing one has shown its box (the tutorial gate shows
// none) and the panel does not open.
bool ob_CheckWindow(int32_t window_bit);
bool ob_CheckAP(const gm_Character* person, int32_t points);
bool ob_CheckGeld(gm_Character* person, int32_t amount, int32_t town);
bool ob_CheckGeldLager(const gm_ObjektInst* container, gm_ListHead list, int32_t amount, int32_t town);
bool ob_CheckMeisterAbwesend(const gm_GebaeudeInst* building); // true: the master is there
// False, after the message box of the text, when the person runs an action of that type (and
// with that owner id as target, -1 any); true when none runs.
bool ob_CheckNotRunning(const gm_Character* person, int32_t type, int32_t target, io_TextRef text,
                        std::initializer_list<io_Arg> args = {});
// The privilege holds for the person and applies (bit value 2 of the dispatcher).
bool ob_HasPrivileg(int32_t privileg, gm_Character* person, PrvEvent* event);

// Loads the form at 0, 0, centres it and selects the standard cursor (the view reset before
// for panels that cover the 3D view). A form that does not load is reported once per path on
// the log channel; the panel then fills nothing and its loop closes on a right click.
int32_t ob_OpenForm(ob_Panel* panel, const char* path, bool reset_view = false);
// Forgets the paths reported (the start of a game, tests).
void ob_ResetFrame();
// Appends a text to window n of the form; the index of its first click area, -1 when the
// form or the text gave none (nothing is written without a form).
int32_t ob_Text(const ob_Panel* panel, int32_t window, io_TextRef text, std::span<const io_Arg> args);
inline int32_t ob_Text(const ob_Panel* panel, int32_t window, io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  return ob_Text(panel, window, text, std::span<const io_Arg>(args.begin(), args.size()));
}
// The k-th click area of a text written at base in window n; -1 without form or base.
int32_t ob_Button(const ob_Panel* panel, int32_t window, int32_t base, int32_t k);

// One frame of the panel's loop: true while it is to go on (MASTER with its identity and word).
bool ob_Frame(const ob_Panel* panel);
// The answer of this frame: a click on one of the n buttons (1210 with the mouse over it), the
// cancel area (1155, or a click on the cancel handle), a right click, Esc where taken.
ob_Answer ob_Step(const ob_Panel* panel, const int32_t* buttons, int n, int32_t cancel, int* which);
// Asks the frame driver to close the panel: its next frame ends the loop.
void ob_Close();
// After the loop: the form closed; location dialogs put the camera back to the room's view.
void ob_CloseForm(ob_Panel* panel, bool location_dialog);

// Money shown to the player in the current town's currency and read back to base money.
int32_t ob_ShowGeld(int32_t base_amount);
int32_t ob_ReadGeld(int32_t shown_amount);

// Sends the requests that requests() makes as one named group: all of it is executed or, when
// one validator refuses, none. The group begin's result (-1 when the queue refused it).
template <typename Requests>
int32_t ob_SendGroup(const char* name, Requests requests) {
  const int32_t begin = cm_RequestGroupBegin(name);
  requests();
  cm_RequestGroupEnd(name);
  return begin;
}

// Waits for a request slot, polling the command stream: 1 done, 2 failed, -1 a bad slot.
int32_t ob_WaitRequest(int32_t slot);
// Waits for the marked range: 1 done, -1 one failed.
int32_t ob_WaitMarked();
