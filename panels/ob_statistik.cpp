// The town model's statistics windows: what the census and the class sums hold, redrawn
// every two game minutes, and the tax history. Developer aids; nothing here changes state.
#include "panels/ob_statistik.h"

#include <cstdio>

#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_frame.h"
#include "town/stadt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr const char* kFormStatistik = "misc\\statistics";
constexpr const char* kFormSteuern = "misc\\statistics_taxes";
constexpr int32_t kTxtTitel = 2095, kTxtKlassen = 2096; // 27 class labels from here
constexpr int kKlassen = 27;

// A form that did not open has a negative number; the window then becomes -1 and nothing is
// cleared.
void clear(const ob_Panel& p, int32_t window) {
  const int32_t w = p.form >= 0 ? d2_GetFormWin(p.form, window) : -1;
  if (w >= 0) d2_ClearWin(w, 0);
}

// The number is formatted by snprintf first and handed on as a finished string, so format takes
// printf codes only. Panel codes such as $A belong in tail, which is printed as a text of its own.
// A line over 127 characters is cut.
void line(const ob_Panel& p, int32_t window, const char* format, double v, const char* tail) {
  char text[128];
  std::snprintf(text, sizeof text, format, v);
  ob_Text(&p, window, "%s", {io_Str(text)});
  ob_Text(&p, window, tail);
}

void draw(const ob_Panel& p) {
  clear(p, 0);
  ob_Text(&p, 0, kTxtTitel);
  ob_Text(&p, 0, "$A");
  line(p, 0, "M\xf6gliche Einwohnerzahl: %3.1f", double(stadt_MoeglicheEinwohner), " // ");
  line(p, 0, "Tats\xe4" "chliche Einwohnerzahl: %3.1f", double(stadt_Einwohner), " // ");
  // An industry value of 0 gives a ratio of 0 instead of a division; 300 residential against 150
  // industry prints 2.000.
  const double ratio = stadt_IndustryWert == 0.0f ? 0.0 : double(stadt_ResidentialWert) / double(stadt_IndustryWert);
  line(p, 0, "Geb Ratio: %3.3f", ratio, "$A");
  line(p, 0, "Residential: %3.3f", double(stadt_ResidentialWert), "");
  line(p, 0, " // Industry: %3.3f", double(stadt_IndustryWert), "");
  clear(p, 2);
  clear(p, 3);
  // Classes count from 1, so class c stands beside label kTxtKlassen + c - 1 in window 1.
  for (int c = 1; c <= kKlassen; ++c) {
    line(p, 2, "%3.3f", double(stadt_KlassenWert[c].summe), "$A");
    line(p, 3, "%3.3f", double(stadt_KlassenWert[c].verhaeltnis), "$A");
  }
}

} // namespace

void stadt_ShowStatistik() {
  ob_Panel p;
  p.self = sv_ScreenIdOf(stadt_ShowStatistik);
  ob_OpenForm(&p, kFormStatistik);
  // The labels are printed once, since draw clears only windows 0, 2 and 3.
  for (int i = 0; i < kKlassen; ++i) {
    ob_Text(&p, 1, kTxtKlassen + i);
    ob_Text(&p, 1, "$A");
  }
  gm_Date drawn = gm_CurrentDate;
  draw(p);
  while (ob_Frame(&p)) {
    // The difference must exceed 2, so a gap of exactly two minutes does not redraw yet.
    if (gm_DiffMinutes(&drawn, &gm_CurrentDate) > 2) {
      drawn = gm_CurrentDate;
      draw(p);
    }
    if (ob_Step(&p, nullptr, 0, -1, nullptr) != OB_NOTHING) ob_Close();
  }
  ob_CloseForm(&p, false);
}

void stadt_ShowSteuern() {
  ob_Panel p;
  p.self = sv_ScreenIdOf(stadt_ShowSteuern);
  ob_OpenForm(&p, kFormSteuern);
  // The oldest round comes first: in round 20 the rows run from round 4 to round 20, with index 16
  // holding the current one.
  for (int i = 0; i < 17; ++i)
    ob_Text(&p, 0, "Runde %i:   %T$N", {io_Int(gm_CurrentDate.round - 16 + i), io_Int(stadt_State.steuern[0][i])});
  while (ob_Frame(&p))
    if (ob_Step(&p, nullptr, 0, -1, nullptr) != OB_NOTHING) ob_Close();
  ob_CloseForm(&p, false);
}

void ob_InstallStatistikHooks() {
  gm_Hook.stadt_ShowStatistik = stadt_ShowStatistik;
  gm_Hook.stadt_ShowSteuern = stadt_ShowSteuern;
}
