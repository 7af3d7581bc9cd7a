// The loading screen.
#include "shell/menus/loading.h"

#include <cstring>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/tb.h"
#include "shell/master.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "units/net/net.h"

// Shows a loading form over a full-screen picture while a game is set up, and removes it again
// behind a fade to black. Opening loads one of two forms by game mode and puts a gauge slider into
// window 1. The progress calls then set that slider, write texts into window 2 and redraw at once,
// without waiting for a frame of the main loop. main_LoadingForm is the shared switch: while it is
// -1, the progress and text calls return without effect.
int32_t main_LoadingForm = -1;
int32_t main_LoadingBar = -1;
int32_t main_LoadingLast = -1;

namespace {

constexpr int32_t BOTTOM_MARGIN = 48;
constexpr int32_t CLOSE_FADE_TICKS = 30;
constexpr int32_t WORD_CLOSE_OFFLINE = 0x24086;

int32_t g_percent = -1;
int32_t g_draws = 0;
bool g_picture = false;

// Checks the table and the index range before the entry is read; entry 0 is refused as well.
bool has_picture(int32_t entry) {
  return d2_FileObjs && entry > 0 && entry < d2_FileObjCount && d2_FileObjs[entry].kind == D2_KIND_PICTURE;
}

} // namespace

void main_LoadingTick() {}

void main_OpenLoadingScreen() {
  if (main_LoadingForm >= 0) return;
  d2_CursorHidden = 1;
  d2_ClearScreen();
  // Remembered so that closing hides the picture only if it was shown here.
  g_picture = has_picture(MAIN_LOADING_PICTURE);
  if (g_picture) d2_ShowPicture(MAIN_LOADING_PICTURE);
  d2_NoRestoreRect = {-1, -1, -1, -1};
  const char* name = (main_GameMode & MAIN_MODE_NETWORK) ? MAIN_LOADING_NET_FORM : MAIN_LOADING_GAME_FORM;
  int32_t form = d2_LoadForm(0, 0, name);
  // A result of 0 or less becomes -1, because the rest of the code tests for >= 0.
  main_LoadingForm = form > 0 ? form : -1;
  main_LoadingLast = -1;
  g_percent = 0;
  g_draws = 0;
  if (main_LoadingForm >= 0) {
    int32_t w0 = d2_GetFormWin(form, 0);
    if (const d2_Win* w = d2_GetWin(w0)) {
      // Puts window 0 the margin above the lower edge: a 100 pixel window on a 768 pixel screen
      // starts at 768 - 100 - 48 = 620.
      d2_MoveObj(0, d2_ScreenHeight - w->height - BOTTOM_MARGIN, w->placeholder);
      d2_CenterWin(w0, 1);
    }
    if (d2_SetForm(form, 1))
      main_LoadingBar = d2_AddSlider(0, 0, MAIN_LOADING_BAR, 0, MAIN_LOADING_BAR, d2_GfxSliderInput,
                                     D2_SF_HORIZONTAL | D2_SF_GAUGE | D2_SF_NO_KNOB, d2_GetFormWin(form, 1));
    d2_Redraw();
  }
  tb_OpenFunction(main_LoadingTick, MAIN_LOADING_TICK_DIVISOR);
}

void main_SetLoadingProgress(int32_t, int32_t percent, int32_t text) {
  if (main_LoadingForm < 0) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  g_percent = percent;
  ++g_draws;
  if (!d2_SetForm(main_LoadingForm, 0) || !d2_SetForm(main_LoadingForm, 1)) return;
  if (main_LoadingBar >= 0 && main_LoadingBar < 512 && d2_Sliders[main_LoadingBar].in_use) {
    d2_Slider& s = d2_Sliders[main_LoadingBar];
    s.minimum = 0;
    s.maximum = MAIN_LOADING_BAR;
    // Scales percent to the bar's range, rounding down: 45 gives 45 * 582 / 100 = 261.
    s.value = percent * MAIN_LOADING_BAR / 100;
  }
  // A text replaces the content of window 2; 0 leaves the text already there.
  if (text > 0) {
    d2_ClearWin(d2_GetFormWin(main_LoadingForm, 2), 0);
    if (d2_SetForm(main_LoadingForm, 2)) io_Text(text);
  }
  d2_Redraw();
}

void main_LoadProgress(int32_t phase, int32_t done, int32_t total) {
  if (main_LoadingForm < 0) return;
  // The share of 35 points, multiplied in 64 bits so that a large count cannot overflow: 3 of 8
  // gives 210 / 16 = 13, so phase 0 shows 23 and phase 1 shows 58.
  int64_t span = total > 0 ? int64_t(done) * 70 / (2 * int64_t(total)) : 35;
  if (span < 0) span = 0;
  if (span > 35) span = 35;
  if (phase == 0) {
    main_SetLoadingProgress(0, int32_t(10 + span));
  } else if (phase == 1) {
    int32_t v = int32_t(45 + span);
    // Repeats of a phase 1 value cost no redraw; opening resets the memory to -1, so the first
    // value is drawn.
    if (v == main_LoadingLast) return;
    main_LoadingLast = v;
    main_SetLoadingProgress(0, v);
  }
}

void main_ShowWaitText(int32_t text, int32_t value) {
  if (main_LoadingForm < 0) return;
  d2_ClearWin(d2_GetFormWin(main_LoadingForm, 2), 0);
  if (text > 0 && d2_SetForm(main_LoadingForm, 2)) {
    io_Text(text, {io_Int(value)});
    // The line the waiting player reads, for scripted runs.
    char line[160] = "loading screen status: ";
    const size_t head = std::strlen(line);
    // The text is written behind the prefix, and its size limit is what the prefix leaves of the
    // 160 bytes.
    io_TextBuffer(line + head, int32_t(sizeof line - head), text, {io_Int(value)});
    err_Log("main_ShowWaitText", 0, line, ERR_CH_DBG);
  }
  d2_Redraw();
}

void main_CloseLoadingScreen() {
  // Comes before the form check because opening registers the procedure even when no form loads.
  tb_CloseFunction(main_LoadingTick);
  if (main_LoadingForm < 0) return;
  d2_FadeInfo* fade = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", CLOSE_FADE_TICKS, D2_FADE_IN);
  const int32_t word = nt_Socket >= 0 ? int32_t(SV_WORD_MENU) : WORD_CLOSE_OFFLINE;
  while (fade && !(fade->flags & D2_FADE_DONE) && !main_QuitGame) MASTER(0, word);
  d2_CloseForm(main_LoadingForm);
  main_LoadingForm = main_LoadingBar = -1;
  g_percent = -1;
  if (g_picture) d2_HidePicture(MAIN_LOADING_PICTURE);
  g_picture = false;
  d2_ClearScreen();
  d2_CursorHidden = 0;
  // Removed last, so the fade is still in place while the form and the picture go.
  if (fade) d2_RemoveFade(fade);
}

int32_t main_LoadingPercent() { return main_LoadingForm >= 0 ? g_percent : -1; }
int32_t main_LoadingDraws() { return g_draws; }
