/*
 * Builds two panels that only show figures: the town's census with a chart of its history, and a
 * bar comparison of the dynasties' scores. The statistics panel reads the census, writes the
 * texts, then draws the chart and a legend of checkboxes; after a click its loop rebuilds the
 * curve mask from the boxes and redraws the chart. The comparison is laid out once and then just
 * waits for the right button. Drawing goes to d2_CurrentWin, so the chart and the legend save it,
 * set it again after each label and restore it at the end.
 */
#include "panels/ob_stadtstat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/io_text.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_frame.h"
#include "panels/ob_portrait.h"
#include "platform/inp.h"
#include "shell/ingame/sv_tooltip.h"
#include "town/stadt.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

uint16_t ob_StatistikMaske = 0;

namespace {

constexpr const char* kFormStatistik = "panel\\statistik_stadt";
constexpr const char* kFormVergleich6 = "panel\\pcompare4plus6";
constexpr const char* kFormVergleich8 = "panel\\pcompare8";

constexpr int32_t kWindowStatistik = 16, kEventStatistik = 12;
constexpr int32_t kWindowVergleich = 4, kEventVergleich = 10;
constexpr int32_t kGfxCheckbox = 1210;
constexpr int32_t kGfxWappen = 1342; // the first coat of arms

enum : int32_t {
  kTxtTitel = 6889,
  kTxtEinwohner = 6895,
  kTxtStimmung = 6896,
  kTxtStimmungStufe = 6897, // + rating, 6901 the top
  kTxtKriminalitaet = 6902,
  kTxtKriminalitaetStufe = 6903, // + rating, 6907 the top
  kTxtArbeitslos = 6908,
  kTxtObdachlos = 6909,
  kTxtLegende = 6912, // + curve
  kTxtVergleich = 6928,
};

// Must stay ascending, because ob_ChartSkala takes the first entry above the value.
constexpr int32_t kSkalen[] = {500, 1000, 2000, 4000, 8000, 10000, 15000, 20000};
constexpr int32_t kBalken[8] = {126, 132, 138, 144, 150, 156, 162, 168};

struct Farbe {
  int32_t r, g, b;
};
// Indexed by curve and shared by chart and legend, so a line and its colour sample always match.
constexpr Farbe kFarben[OB_CHART_KURVEN] = {{51, 51, 51}, {16, 238, 16}, {238, 16, 16}, {238, 238, 16}, {238, 16, 238}};
constexpr Farbe kAchse = {200, 180, 140}; // light on the paint box's dark ground

// The history words of each curve (0 the inhabitants as an integer, then the four fractions
// as float bits: second, third, fourth and tenth census field).
constexpr int kWort[OB_CHART_KURVEN] = {0, 4, 2, 1, 3};

// The history entry holds the float's bits in an integer word, so they are copied, not converted.
// A value that is no finite number becomes 0.
float history_float(int k, int word) {
  float v = 0.0f;
  std::memcpy(&v, &stadt_State.eintraege[k][word], sizeof v);
  return std::isfinite(v) ? v : 0.0f;
}

// The current value of curve c from the census.
float current(const stadt_Zensus& z, int c) {
  switch (c) {
  case 0: return z.einwohner;
  case 1: return z.stadtIndex;
  case 2: return z.kriminalitaet;
  case 3: return z.arbeitslosenQuote;
  default: return z.obdachlosenQuote;
  }
}

// A curve's value k (0 to 15 the history, 16 the current).
float value_of(const stadt_Zensus& z, int c, int k) {
  float v = 0.0f;
  // Point 16 lies behind the last history entry and must come from the census, never from the
  // array.
  if (k >= OB_CHART_PUNKTE)
    v = current(z, c);
  else if (c == 0)
    v = float(stadt_State.eintraege[k][0]);
  else
    v = history_float(k, kWort[c]);
  if (!std::isfinite(v)) v = 0.0f;
  // Curve 1 is left out because the town index runs from -1 to 1 and may dip below the base line.
  if (c >= 2 && v < 0.0f) v = 0.0f; // the second, third and fourth fields never below the base line
  return v;
}

void label(int32_t window, int32_t x, int32_t y, int32_t width, char font, const char* text, bool centred) {
  if (centred)
    ob_AddTextMitte(text, x, y, width, font, window);
  else
    ob_AddListRow(text, x, y, width, font, window);
}

// Puts the checkbox handles into boxes for the click loop. Without a window they keep the caller's
// -1.
void draw_legend(int32_t window, uint16_t mask, int32_t boxes[OB_CHART_KURVEN]) {
  const d2_Win* w = d2_GetWin(window);
  if (!w) return;
  const int32_t W = w->width;
  const int32_t before = d2_CurrentWin;
  for (int i = 0; i < OB_CHART_KURVEN; ++i) {
    boxes[i] = d2_AddObj(5, 5 + 30 * i, kGfxCheckbox, window);
    if (d2_Obj* o = d2_GetObj(boxes[i])) o->toggle = 1, o->button = 0;
    d2_SetObjValue(boxes[i], (mask >> i) & 1);
    char text[128] = {};
    io_TextBuffer(text, sizeof text, io_TextRef(kTxtLegende + i));
    label(window, 25, 5 + 30 * i, std::max(W - 40, 1), 'C', text, false);
    d2_CurrentWin = window;
    // Ten lines one below the other make the colour sample; for curve 1 they run from y 39 to 48.
    for (int32_t y = 30 * i + 9; y <= 30 * i + 18; ++y)
      d2_Line(W - 11, y, W - 1, y, kFarben[i].r, kFarben[i].g, kFarben[i].b);
  }
  d2_CurrentWin = before;
}

// A figure truncated into lo to hi; 0 for one that is no number.
int32_t bounded(float v, float lo, float hi) {
  // The check comes before the cast, since converting a NaN or an infinity to an integer is
  // undefined. The callers' upper bounds, at most 2e9, fit into 32 bits for the same reason.
  if (!std::isfinite(v)) return 0;
  return int32_t(std::clamp(v, lo, hi));
}

} // namespace

int32_t ob_ChartSkala(int32_t largest) {
  // The comparison is strict: 499 gives 500, but 500 already gives 1000. From 20000 on no step is
  // larger and the value itself is the scale.
  for (int32_t s : kSkalen)
    if (s > largest) return s;
  return largest;
}

int32_t ob_StimmungText(float index) {
  // Five steps over -1 to 1: index 0 gives 2.5, cut to 2, hence text 6899. Index 1 gives 5, which
  // has no text of its own and falls back to the top one, 6901.
  const int32_t r = std::max(0, bounded((index + 1.0f) * 2.5f, -1.0f, 100.0f));
  return r >= 5 ? kTxtStimmungStufe + 4 : kTxtStimmungStufe + r;
}

int32_t ob_KriminalitaetText(float fraction) {
  // Steps of a fifth: 0.5 gives 2.5, cut to 2, hence text 6905; 1.0 and more stay at 6907.
  const int32_t r = std::max(0, bounded(fraction * 5.0f, -1.0f, 100.0f));
  return r >= 5 ? kTxtKriminalitaetStufe + 4 : kTxtKriminalitaetStufe + r;
}

// Cuts instead of rounding, so 0.129 shows as 12.
int32_t ob_Prozent(float fraction) { return std::max(0, bounded(fraction * 100.0f, -1.0f, 1e9f)); }

const char* ob_VergleichForm(int count) { return count > 6 ? kFormVergleich8 : kFormVergleich6; }

// Up to four rows stand 80 apart (20, 100, 180, 260); more move together to 58 (2, 60, 118 and so
// on) to suit the fuller forms.
int32_t ob_VergleichZeileY(int count, int i) { return count <= 4 ? 20 + 80 * i : 2 + 58 * i; }

// The offset from the first coat of arms picks the bar: 1344 is offset 2 and gives 138. Graphics
// outside the eight take the nearest end of the table.
int32_t ob_VergleichBalken(int32_t wappen) { return kBalken[std::clamp(wappen - kGfxWappen, 0, 7)]; }

// Clears and draws everything anew, so it can be called after every change of the mask. Without a
// window or a census it leaves all as it was.
void ob_DrawStatistikChart(uint16_t mask, const stadt_Zensus* census, int32_t window) {
  const d2_Win* w = d2_GetWin(window);
  if (!w || !census) return;
  const stadt_Zensus& z = *census;
  const int32_t W = w->width, H = w->height;
  const int32_t before = d2_CurrentWin;
  d2_ClearWin(window, 0);
  d2_CurrentWin = window;
  d2_ClearPaintbox();
  auto line = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Farbe& f) {
    d2_Line(x0, y0, x1, y1, f.r, f.g, f.b);
  };
  // Axes, grid and percentages.
  line(45, 8, 45, H - 19, kAchse);
  line(45, H - 19, W - 59, H - 19, kAchse);
  // Ticks for 100, 75, 50 and 25 percent. With H 230 they stand at y 8, 58, 108 and 158; the base
  // line itself gets no figure.
  for (int i = 0; i < 4; ++i) {
    const int32_t y = int32_t(float(i) * 0.25f * float(H - 30) + 8.0f);
    line(40, y, 45, y, kAchse);
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", int(100 - 25 * i));
    label(window, 3, int32_t(float(i) * 0.25f * float(H - 30) + 5.0f), 35, 'D', text, false);
    d2_CurrentWin = window;
  }
  // The inhabitants' scale.
  int32_t largest = bounded(z.einwohner, 0.0f, 2e9f);
  // The history counts too, so an earlier peak above today's number still fits under the scale.
  for (int k = 0; k < OB_CHART_PUNKTE; ++k) largest = std::max(largest, stadt_State.eintraege[k][0]);
  const int32_t scale = std::max(ob_ChartSkala(largest), 1);
  // The curves.
  const int32_t s = (W - 106) / 16;
  for (int c = 0; c < OB_CHART_KURVEN; ++c) {
    if (!((mask >> c) & 1)) continue;
    // Value 1 lands at y 8, level with the 100% tick, and value 0 at H - 22, just above the axis.
    // The clamp keeps a wild figure from running far out of the window or overflowing the cast.
    auto y_of = [&](int k) {
      const float v = value_of(z, c, k);
      const float f = c == 0 ? v / float(scale) : v;
      return int32_t(float(H - 22) - float(H - 30) * std::clamp(f, -4.0f, 4.0f));
    };
    // Sixteen segments join seventeen points; the last one, from k 15, ends at the current census
    // value.
    for (int k = 0; k < OB_CHART_PUNKTE; ++k) line(45 + k * s, y_of(k), 45 + (k + 1) * s, y_of(k + 1), kFarben[c]);
  }
  // The inhabitants' own axis.
  if (mask & 1) {
    line(W - 60, 8, W - 60, H - 19, kAchse);
    char text[24];
    std::snprintf(text, sizeof text, "%d", int(scale));
    label(window, W - 57, 5, 55, 'D', text, false);
    std::snprintf(text, sizeof text, "%d", int(scale / 2));
    label(window, W - 57, 8 + (H - 30) / 2 - 3, 55, 'D', text, false);
    d2_CurrentWin = window;
  }
  // Year ticks, one round a step back from the current one.
  const int32_t t = (W - 105) / 16;
  // Starts with the current round at the right end and goes left, stopping at round 0 when the
  // game is younger than the chart is wide.
  for (int j = 0; j <= OB_CHART_PUNKTE && gm_CurrentDate.round - j >= 0; ++j) {
    const int32_t x = 45 + (OB_CHART_PUNKTE - j) * t;
    line(x, H - 19, x, H - 16, kAchse);
    gm_Date d{};
    d.round = gm_CurrentDate.round - j;
    gm_DisplayDate shown{};
    gm_Date2Display(&d, &shown);
    // Each round gets a tick, but the year is written only under a round whose displayed month is
    // 1.
    if (shown.month == 1) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", int(shown.year));
      label(window, x, H - 15, 40, 'D', text, true);
      d2_CurrentWin = window;
    }
  }
  d2_CurrentWin = before;
}

void ob_ShowStadtStatistik() {
  if (!ob_CheckWindow(kWindowStatistik)) return;
  gm_Hook.FTReportEvent(kEventStatistik, nullptr, 0, 0);
  // With no curve chosen the chart would open empty, so the inhabitants are switched on.
  if (ob_StatistikMaske == 0) ob_StatistikMaske = 1;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ShowStadtStatistik);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, kFormStatistik);
  const gm_Stadt& town = gm_Staedte[std::min<int>(sv_CurrentStadt, GM_MAX_STAEDTE - 1)];
  char name[GM_NAME_LEN + 1] = {};
  // The buffer is zeroed and one byte longer than the field, so a name that fills the field is
  // still terminated.
  std::memcpy(name, town.anzeige_name, strnlen(town.anzeige_name, GM_NAME_LEN));
  ob_Text(&p, 1, kTxtTitel, {io_Str(name), io_Dat(&gm_CurrentDate)});
  stadt_Zensus z{};
  stadt_GetZensus(&z);
  ob_Text(&p, 2, kTxtEinwohner, {io_Int(bounded(z.einwohner, 0.0f, 2e9f))});
  ob_Text(&p, 2, kTxtStimmung, {io_Id(ob_StimmungText(z.stadtIndex))});
  ob_Text(&p, 2, kTxtKriminalitaet, {io_Id(ob_KriminalitaetText(z.kriminalitaet))});
  ob_Text(&p, 2, kTxtArbeitslos, {io_Int(ob_Prozent(z.arbeitslosenQuote))});
  ob_Text(&p, 2, kTxtObdachlos, {io_Int(ob_Prozent(z.obdachlosenQuote))});
  const int32_t chart = p.form >= 0 ? d2_GetFormWin(p.form, 3) : -1;
  ob_DrawStatistikChart(ob_StatistikMaske, &z, chart);
  int32_t boxes[OB_CHART_KURVEN] = {-1, -1, -1, -1, -1};
  if (p.form >= 0) draw_legend(d2_GetFormWin(p.form, 4), ob_StatistikMaske, boxes);
  while (ob_Frame(&p)) {
    if (inp_RightUp) {
      ob_Close();
      continue;
    }
    // Without a click nothing can have changed in the boxes, so the chart is left standing.
    if (d2_ClickId == OB_CLICK_NONE) continue;
    // The mask is built from all boxes, whichever was clicked. With every box off it is 0 and just
    // the axes remain.
    uint16_t mask = 0;
    for (int i = 0; i < OB_CHART_KURVEN; ++i)
      if (d2_GetObjValue(boxes[i]) > 0) mask = uint16_t(mask | (1u << i));
    ob_StatistikMaske = mask;
    // Read again so that the chart's last point is up to date; the texts above keep the figures
    // from the opening.
    stadt_GetZensus(&z);
    ob_DrawStatistikChart(mask, &z, chart);
  }
  ob_CloseForm(&p, false);
  gm_Hook.FTReportEvent(kEventStatistik, nullptr, 1, 0);
}

void ob_ShowVergleich() {
  gm_ScoreRecord rec[GM_MAX_SCORES] = {};
  int n = 0;
  gm_CalcPlayerScores(&n, rec);
  // The count is used as an index into rec and must not pass its end.
  n = std::clamp(n, 0, GM_MAX_SCORES);
  // The scores come before the window check because their number picks the form; with none, no
  // panel opens and no event is reported.
  if (n == 0 || !ob_CheckWindow(kWindowVergleich)) return;
  gm_Hook.FTReportEvent(kEventVergleich, nullptr, 0, 0);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ShowVergleich);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, ob_VergleichForm(n));
  ob_Text(&p, 1, kTxtVergleich);
  const int32_t list = p.form >= 0 ? d2_GetFormWin(p.form, 2) : -1;
  for (int i = 0; list >= 0 && i < n; ++i) {
    const gm_Character* c = gm_CharacterAt(rec[i].slot);
    // The row position goes by i, so a skipped person leaves a gap.
    if (!c) continue;
    const int32_t y = ob_VergleichZeileY(n, i);
    const int32_t arms = d2_AddObj(56, y, c->farbe, list);
    sv_SetObjLink(arms, SV_LINK_PERSON, c->slot);
    char text[128] = {};
    io_TextBuffer(text, sizeof text, "%1N3", {io_Int(c->slot)});
    ob_AddTextMitte(text, 72, y + 34, 160, 'E', list);
    const int32_t bar =
        d2_AddSlider(110, y + (n <= 4 ? 27 : 7), 300, 0, 100, ob_VergleichBalken(c->farbe), D2_SF_HORIZONTAL, list);
    const float score = rec[i].summe;
    // The sum is a fraction: 0.63 fills the bar to 63, and 1 or more to 100. The points printed
    // beside it are not clipped.
    d2_SetObjValue(bar, 0, 100, std::clamp(bounded(score * 100.0f, 0.0f, 100.0f), 0, 100), 0);
    if (d2_GfxFont >= 0) d2_SetObjFont(bar, d2_GfxFont + 1);
    std::snprintf(text, sizeof text, "%d", int(rec[i].punkte));
    ob_AddListRow(text, 300, y, 200, 'D', list);
  }
  while (ob_Frame(&p))
    if (inp_RightUp) ob_Close();
  ob_CloseForm(&p, false);
  gm_Hook.FTReportEvent(kEventVergleich, nullptr, 1, 0);
}
