/*
 * Carries chat between the player and the shared buffer cm_ChatBuffer, runs the screen that lets
 * game time race ahead, and places the centre of the view. A typed line is wrapped by
 * sv_BuildChatLine and handed to cm_RequestChatText; what stands in the buffer passes through
 * sv_ChatDisplayText before the quick window or the console prints it. Opening the console sets
 * cm_ChatTime to 0, which also keeps the quick window shut. Both screens loop on MASTER, ask once
 * to be closed and then keep looping until MASTER returns 0.
 */
#include "shell/sv_chat.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/io_text.h"
#include "engine3d/characters/ch.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_hud.h"
#include "shell/ingame/sv_tooltip.h"
#include "shell/master.h"
#include "shell/menus/menu_aids.h"
#include "shell/settings.h"
#include "shell/start.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Ticks of the console's boxes from its last visit, 1 for ticked, indexed by box position and not
// by person.
uint8_t sv_ChatRecipients[SV_CHAT_RECIPIENTS];

namespace {

constexpr uint8_t kKeyReturn = 28, kKeyEscape = 1;
constexpr uint8_t kKindHead = 7;
constexpr int32_t kWordAdd = 0x00C0, kWordClear = 0x3C18; // bits 6, 7; bits 3, 4, 10 to 13
constexpr int32_t kButtonWidth = 180, kInputWidth = 420, kInputHeight = 24;
constexpr int32_t kBoxX = 4, kBoxY = 100, kBoxStep = 48;

// Form number of the quick chat window, -1 while it is closed.
int32_t g_quick = -1;
bool g_advancing = false;
uint32_t g_logged_time = 0; // the chat time of the last line the log was told of

// Replaces a window's content with the text. io_Text writes to the current window, so that is
// switched for the call and put back for the caller; a negative window is ignored.
void print(int32_t window, io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  if (window < 0) return;
  const int32_t current = d2_CurrentWin;
  d2_CurrentWin = window;
  d2_ClearWin(window, 0);
  io_Text(text, args);
  d2_CurrentWin = current;
}

bool console_on_top() {
  return sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_ScreenIdOf(sv_ChatConsole);
}

void close_quick() {
  if (g_quick >= 0) d2_CloseForm(g_quick);
  g_quick = -1;
}

} // namespace

// Wraps typed text as colour code, text and end code: farbe 1344 with "Hi" gives "$2FF Hi$A".
void sv_BuildChatLine(char* out, int32_t size, int32_t farbe, const char* text) {
  if (!out || size <= 0) return;
  // The colour digit of the sender's arms (1342 to 1349); anything else shows the first.
  int32_t colour = farbe - GM_FARBE_BASIS;
  if (colour < 0 || colour > GM_FARBE_LETZTE - GM_FARBE_BASIS) colour = 0;
  char head[16];
  const int32_t n = std::snprintf(head, sizeof head, "$%iFF ", int(colour));
  // The 2 is the end code "$A". With the five characters of the head, SV_CHAT_LINE - 7 remain for
  // the text, so a long text is cut and the end code still fits a buffer of SV_CHAT_LINE + 1.
  const int32_t room = SV_CHAT_LINE - n - 2;
  const int32_t typed = text ? int32_t(strnlen(text, size_t(SV_CHAT_TYPED))) : 0;
  std::snprintf(out, size_t(size), "%s%.*s$A", head, typed < room ? int(typed) : int(room), text ? text : "");
}

// Works through the buffer line by line: the colour code at a line's start and its "$A" are copied
// as codes, while the text between them is escaped, so a "$" typed by a player is not taken for a
// code.
void sv_ChatDisplayText(const char* buffer, char* out, int32_t size) {
  if (!out || size <= 0) return;
  std::string text = "$C";
  const char* at = buffer ? buffer : "";
  while (*at) {
    // A line's colour code as the sender's line starts it; the rest up to its end code is
    // what somebody typed (or a peer sent), shown as it stands.
    if (at[0] == '$' && at[1] >= '0' && at[1] <= '9' && at[2] == 'F' && at[3] == 'F' && at[4] == ' ') {
      text.append(at, 5);
      at += 5;
    }
    const char* end = std::strstr(at, "$A");
    const std::string typed(at, end ? size_t(end - at) : strlen(at));
    // Room for every character to become two, plus the terminating zero.
    std::vector<char> literal(typed.size() * 2 + 1);
    io_EscapeLiteral(typed.c_str(), literal.data(), int32_t(literal.size()));
    text += literal.data();
    if (!end) break;
    text += "$A";
    at = end + 2;
  }
  std::snprintf(out, size_t(size), "%s", text.c_str());
}

// Meant to be called repeatedly: the form is loaded on the first call with a fresh line, refilled
// on later ones and closed once the line is too old. If loading fails, g_quick stays -1 and the
// next call tries again.
void sv_QuickChat() {
  const uint32_t now = tb_Ticks.load();
  // The unsigned difference stays right when the tick counter wraps round to 0.
  if (console_on_top() || cm_ChatTime == 0 || now - cm_ChatTime > uint32_t(SV_QUICK_CHAT_TICKS)) {
    close_quick();
    return;
  }
  if (g_quick < 0) {
    const int32_t f = d2_LoadForm(0, 0, SV_FORM_QUICK_CHAT);
    if (f <= 0) return;
    d2_ScaleFormPos(f, 3);
    g_quick = f;
  }
  // The buffer is read as a string below, so its last byte is forced to zero first.
  cm_ChatBuffer[CM_CHAT_SIZE - 1] = 0;
  static char shown[SV_CHAT_SHOWN];
  sv_ChatDisplayText(cm_ChatBuffer, shown, int32_t(sizeof shown));
  print(d2_GetFormWin(g_quick, 0), shown);
  if (cm_ChatTime != g_logged_time) { // a new line is shown: the log is told of it once
    g_logged_time = cm_ChatTime;
    char line[CM_CHAT_SIZE + 32];
    std::snprintf(line, sizeof line, "chat shown: %s", cm_ChatBuffer);
    err_Log("sv_QuickChat", 0, line, ERR_CH_DBG);
  }
}

// Modal screen: builds a box for each head, then runs until the player cancels or sends. A missing
// input field is tolerated and sends an empty text.
void sv_ChatConsole() {
  cm_ChatTime = 0;
  close_quick();
  const int32_t form = d2_LoadForm(0, 0, SV_FORM_CHAT);
  if (form <= 0) return;
  d2_ScaleFormPos(form, 3);
  const int32_t lines = d2_GetFormWin(form, 1), entry = d2_GetFormWin(form, 2);
  const int32_t heads = d2_GetFormWin(form, 3), send_win = d2_GetFormWin(form, 4);
  // The other heads' arms, each a box that keeps its tick.
  int32_t boxes[SV_CHAT_RECIPIENTS], ids[SV_CHAT_RECIPIENTS];
  int32_t count = 0;
  for (int32_t s = 0; s < GM_MAX_CHARACTERS && count < SV_CHAT_RECIPIENTS && heads >= 0; ++s) {
    const gm_Character* p = gm_CharacterAt(uint16_t(s));
    if (!p || p->kind != kKindHead) continue;
    // Boxes stand in one column, 48 apart: the third (count 2) is at y 196.
    const int32_t h = d2_AddObj(kBoxX, kBoxY + kBoxStep * count, p->farbe, heads);
    if (h < 0) break;
    if (d2_Obj* o = d2_GetObj(h)) o->toggle = 1, o->button = 0;
    d2_SetObjValue(h, int32_t(sv_ChatRecipients[count]));
    sv_SetObjLink(h, SV_LINK_PERSON, p->slot);
    boxes[count] = h, ids[count] = p->id;
    ++count;
  }
  {
    char line[64];
    std::snprintf(line, sizeof line, "chat console: %d recipients", int(count));
    err_Log("sv_ChatConsole", 0, line, ERR_CH_DBG);
  }
  char label[64] = "";
  io_TextBuffer(label, sizeof label, io_TextRef(SV_TXT_CHAT_SEND));
  const int32_t send = d2_AddTextButton(0, 0, 174, label, send_win >= 0 ? send_win : d2_GetFormWin(form, 0));
  d2_SetObjWidth(send, kButtonWidth);
  if (d2_GfxFont >= 0) d2_SetObjFont(send, d2_GfxFont + ('C' - 'A'));
  const int32_t input = entry >= 0 ? d2_AddInputIcon(0, 0, kInputWidth, kInputHeight, D2_FF_TEXT, entry) : -1;
  const d2_Obj* io = d2_GetObj(input);
  d2_InputIcon* field = io && io->kind == D2_OBJ_INPUT ? d2_GetInputIcon(io->kind_value) : nullptr;
  if (field) {
    d2_SetInputMax(input, SV_CHAT_TYPED);
    char preset[SV_CHAT_TYPED + 1] = "";
    io_TextBuffer(preset, sizeof preset, io_TextRef(SV_TXT_CHAT_INPUT));
    d2_SetInputPreset(field, preset);
  }
  // Forgets the key pressed before the console opened, which could otherwise close it or send at
  // once.
  inp_LastKey = 0;
  const sv_ScreenId self = sv_ScreenIdOf(sv_ChatConsole);
  bool done = false;
  while (MASTER(self, SV_CHAT_WORD)) {
    cm_ChatBuffer[CM_CHAT_SIZE - 1] = 0;
    static char shown[SV_CHAT_SHOWN];
    sv_ChatDisplayText(cm_ChatBuffer, shown, int32_t(sizeof shown));
    print(lines, shown);
    // Closing has been asked for, but MASTER may still run frames; without this a second key press
    // would close another screen too.
    if (done) continue;
    if (menu_RightClick() || inp_LastKey == kKeyEscape) {
      done = true;
      sv_CloseTopScreens(1);
      continue;
    }
    if (input >= 0 && d2_FocusObj != input) d2_SetInputFocus(input);
    if (menu_ClickedObj() == send || inp_LastKey == kKeyReturn) {
      int32_t to[SV_CHAT_RECIPIENTS];
      int32_t n = 0;
      // Ticked ids are packed to the front and -1 fills the rest: boxes 0 and 2 ticked give
      // ids[0], ids[2], -1 and so on.
      for (int32_t i = 0; i < SV_CHAT_RECIPIENTS; ++i) to[i] = -1;
      for (int32_t i = 0; i < count; ++i)
        if (d2_GetObjValue(boxes[i]) == 1) to[n++] = ids[i];
      // While the field still shows its preset, nothing has been typed, and the hint must not be
      // sent as text.
      const char* typed = field && !field->preset ? field->text : "";
      char line[SV_CHAT_LINE + 1];
      sv_BuildChatLine(line, sizeof line, gm_CurrentPlayer ? int32_t(gm_CurrentPlayer->farbe) : GM_FARBE_BASIS, typed);
      // Emptied only after the line is built, because typed points into the field's own text.
      if (field) d2_CopyInputText(field, "");
      cm_RequestChatText(to, line);
      d2_ClickId = -1;
      done = true;
      sv_CloseTopScreens(1);
    }
  }
  // Reached by cancelling as well as sending, so the ticks are kept either way. The boxes must be
  // read before their form closes.
  for (int32_t i = 0; i < count; ++i) sv_ChatRecipients[i] = uint8_t(d2_GetObjValue(boxes[i]) == 1);
  d2_DropInputFocus();
  d2_CloseForm(form);
  inp_LastKey = 0;
}

// Modal screen that raises the game and figure speeds until a key or mouse button is pressed. The
// tutorial can refuse it before anything changes; otherwise it is told of the start (0) and the
// end (1).
void sv_AdvanceTime() {
  if (!gm_Hook.FTIsWindowAllowed(SV_TUTORIAL_ADVANCE)) return;
  gm_Hook.FTReportEvent(SV_EVENT_ADVANCE, nullptr, 0, 0);
  // Flags 0x0418 become 0x00C0: the added bits are set and the cleared ones dropped, while others
  // pass through.
  const int32_t word = (sv_MasterFlags | kWordAdd) & ~kWordClear;
  g_advancing = true;
  // The setting itself is overwritten while time advances, so the player's value is held here and
  // must be put back after the loop.
  const int32_t speed = ls_Settings.speed;
  ls_Settings.speed = SV_ADVANCE_SPEED;
  ls_FigureSpeed = SV_ADVANCE_FIGURE_SPEED;
  ch_WalkSpeed = ls_FigureSpeed;
  const int32_t form = d2_LoadForm(0, 0, SV_FORM_ADVANCE);
  if (form > 0) {
    d2_CenterForm(form);
    const int32_t current = d2_CurrentWin;
    d2_CurrentWin = d2_GetFormWin(form, 0);
    io_Text(io_TextRef(SV_TXT_ADVANCE_TIME));
    d2_CurrentWin = current;
  }
  inp_LastKey = 0;
  const sv_ScreenId self = sv_ScreenIdOf(sv_AdvanceTime);
  bool done = false;
  while (MASTER(self, word)) {
    if (done) continue;
    if (inp_LastKey || inp_Frame.left_pressed || inp_Frame.right_pressed) {
      done = true;
      sv_CloseTopScreens(1);
    }
  }
  ls_Settings.speed = speed;
  // Derives the figure speed from the restored setting: 0 gives 0.25, 40 gives 0.5 and 120 gives
  // 1.0.
  ls_FigureSpeed = float(speed) * 0.00625f + 0.25f;
  ch_WalkSpeed = ls_FigureSpeed;
  g_advancing = false;
  if (form > 0) d2_CloseForm(form);
  gm_Hook.FTReportEvent(SV_EVENT_ADVANCE, nullptr, 1, 0);
}

bool sv_AdvanceTimeOpen() { return g_advancing; }

bool sv_AdvanceTimeClicked() {
  return sv_Hud.clock_rect > 0 && inp_Frame.left_pressed && d2_HotRectClick == sv_Hud.clock_rect;
}

// Puts the projection centre in the middle of the 3D view: a view of 694 by 600 gives 347, 300,
// and with SV_MF_LOCATION at scale 1 it moves to 341, 310.
void sv_CalcViewCenter(int32_t word) {
  const main_Rect& v = main_GameView;
  // Without a 3D view laid out yet (before the engine opens) the screen's middle stands.
  if (!(word & SV_MF_3D) || v.right <= v.left || v.bottom <= v.top) {
    d2_ScreenCentreX = d2_ScreenWidth / 2;
    d2_ScreenCentreY = d2_ScreenHeight / 2;
    return;
  }
  int32_t x = v.left + (v.right - v.left) / 2, y = v.top + (v.bottom - v.top) / 2;
  if (word & SV_MF_LOCATION) {
    x += int32_t(-6.0f * d2_ScreenScale);
    y += int32_t(10.0f * d2_ScreenScale);
  }
  d2_ScreenCentreX = x;
  d2_ScreenCentreY = y;
}

int32_t sv_QuickChatForm() { return g_quick; }

// Forgets the quick window's form without closing it, so it suits a fresh start, as in
// main_ResetStart, and not a running game.
void sv_ResetChat() {
  g_quick = -1;
  g_logged_time = 0;
  g_advancing = false;
  std::memset(sv_ChatRecipients, 0, sizeof sv_ChatRecipients);
}
