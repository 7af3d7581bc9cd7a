/*
 * Shows the player's figures on three pages in one window: his money with currencies and credits,
 * the buildings he runs, and the wages of the masters working for him. ob_ShowPlayerStats opens
 * the frame and all three page forms first, then shows one and hides the others on each pass of
 * its loop. The page functions leave their row handles in file-wide arrays, which that loop
 * searches for a clicked building or a changed wage. Figures are only read from the model; a new
 * wage goes out as delta packets. The list drawers take their target and row array from the
 * caller, so they do not depend on this window.
 */
#include "panels/ob_stats.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "actions/he.h"
#include "actions/handlers/he_kredit.h"
#include "ai/ai_meister.h"
#include "display/d2_archive.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_waehrung.h"
#include "panels/ob_frame.h"
#include "panels/ob_portrait.h"
#include "platform/inp.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_tooltip.h"
#include "town/town_services.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Kept between openings: the window starts on this page and stores the last one shown when it
// closes. Readers clamp it to 0 to 2.
int32_t ob_StatsSeite = OB_SEITE_GELD;
// Filled by ob_ShowGebListe and matched against the clicked object. The rows hold pointers into
// lpGebaeudeINST, not copies.
ob_GebZeile ob_GebZeilen[OB_STATS_ZEILEN];
int32_t ob_GebZeilenCount = 0;
// Each row keeps the input's last seen value beside the building, so the loop can tell a changed
// wage from an untouched one.
ob_MeisterZeile ob_MeisterZeilen[OB_STATS_ZEILEN];
int32_t ob_MeisterZeilenCount = 0;

namespace {

constexpr const char* kFormStats = "Panel\\player_stats";
constexpr const char* kFormGeld = "Panel\\geld_info_2";
constexpr const char* kFormGeb = "panel\\geb_liste_2";
constexpr const char* kFormMeister = "panel\\meister_liste_2";
constexpr const char* kFormDetail = "panel\\player_stats_geb_detail";

constexpr int32_t kWindowBit = 2048, kEvent = 19;
constexpr int32_t kGfxGebIcon = 1010; // + building prototype

enum : int32_t {
  kTxtZustand = 160,
  kTxtBeruf = 294, // + profession
  kTxtHeader = 175,
  kTxtVerdienst = 176, // the first accounting value of classes 4, 16 and 19
  kTxtZuVieleKredite = 5338,
  kTxtMeister1 = 5443,
  kTxtMeister2 = 5444,
  kTxtMeister3 = 5445,
  kTxtGeld1 = 6937,
  kTxtGeld2 = 6938,
  kTxtGeld3 = 6939,
  kTxtKredit = 6940,
  kTxtSeite = 9829, // + page
  kTxtTalent = 4810, // + talent
};

// The account lines of the figures sheet: the value's number and its text, in print order.
struct Zeile {
  int wert;
  int32_t text;
};
// Two entries are special in ob_ShowGebaeudeDetail: number 4 prints values 4 and 5 added together,
// and number 20 switches to the following text, 174, when it is negative.
constexpr Zeile kZeilen[] = {{0, 161},  {2, 162},  {6, 163},  {4, 164},  {8, 165}, {12, 166}, {15, 167},
                             {13, 168}, {14, 169}, {19, 170}, {18, 171}, {1, 172}, {20, 173}};

// Rows of the pages and the spin controls: spacing, arrows' place, the list window.
constexpr int32_t kKreditTextH = 44;
constexpr int32_t kLohnW = 120, kLohnH = 24;
// Each step is both the distance between rows and the step given to that list's spin control, so
// rows and scrolling stay in line.
constexpr int32_t kKreditStepGeld = 106, kKreditStepListe = 128, kGebStep = 64, kMeisterStep = 62;

gm_Character* player() { return gm_CurrentPlayer; }

// Passes a missing form on as window -1, so callers can test one number.
int32_t win(int32_t form, int32_t n) { return form >= 0 ? d2_GetFormWin(form, n) : -1; }

// The only test used here is to select the entry, so the font selected before is put back
// afterwards.
bool is_font(int32_t entry) {
  const int32_t current = d2_FontEntry;
  const bool font = d2_SetFont(entry) != nullptr;
  if (current >= 0) d2_SetFont(current);
  return font;
}

// The archive entry of a font letter, the small font for a letter the archive lacks, 0 none.
int32_t font_of(char letter) {
  if (d2_GfxFont < 0 || letter < 'A' || letter > 'Z') return 0;
  // Letters count from A: E is d2_GfxFont + 4. The fallback is the entry of B.
  const int32_t entry = d2_GfxFont + (letter - 'A');
  if (is_font(entry)) return entry;
  return is_font(d2_GfxFont + 1) ? d2_GfxFont + 1 : 0;
}

// Prints into a window made by code, keeping the current one.
int32_t print(int32_t window, io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  if (window < 0) return -1;
  // Text goes to d2_CurrentWin, a shared global; it is restored so that the caller's own printing
  // continues in its window.
  const int32_t before = d2_CurrentWin;
  d2_CurrentWin = window;
  const int32_t at = io_Text(text, args);
  d2_CurrentWin = before;
  return at;
}

// A page form, loaded, centred, its window 0 at its saved place.
int32_t open_page(const char* path) {
  // The panel is only a local helper here and just the form number survives. The caller therefore
  // closes a page with d2_CloseForm, not with ob_CloseForm.
  ob_Panel page;
  const int32_t form = ob_OpenForm(&page, path);
  if (form >= 0) sv_RestoreWindowPos(d2_GetFormWin(form, 0), 1);
  return form;
}

// A credit's graphic centred in the window at y and a text window of the graphic's width with
// the credit's line, 4 pixels lower or below the graphic (without its lender's building only
// the graphic).
ob_KreditZeile kredit_zeile(HE* kredit, int32_t window, int32_t y, bool below) {
  // The row is filled step by step and returned early when something is missing, so a caller may
  // get a row with a graphic but no text window.
  ob_KreditZeile z;
  z.kredit = kredit;
  const d2_Win* w = d2_GetWin(window);
  if (!w || !kredit) return z;
  int32_t gw = 0, gh = 0;
  ob_GfxSize(OB_GFX_KREDIT, &gw, &gh);
  // A graphic 120 wide in a window 200 wide starts at x 40.
  const int32_t x = (w->width - gw) / 2;
  const int32_t dy = below ? gh : 4;
  z.gfx = d2_AddObj(x, y, OB_GFX_KREDIT, window);
  const gm_GebaeudeInst* bank = gm_FindGebaeude(he_GetData32(kredit, he_kredit::GEB));
  if (!bank) return z;
  // Below the graphic the text has a fixed height; on it, it gets what the 4 pixel offset leaves,
  // at least 16: a graphic 60 high gives 56.
  z.text = d2_AddSubWin(x, y + dy, std::max(gw, 1), below ? kKreditTextH : std::max(gh - dy, 16), D2_WF_TEXT, window);
  if (d2_Win* t = d2_GetWin(z.text))
    if (const int32_t f = font_of('E')) t->font = int16_t(f);
  const gm_Date due = he_GetDataDate(kredit, he_kredit::DUE);
  print(z.text, kTxtKredit,
        {io_Geb(bank), io_Int(he_GetData32(kredit, he_kredit::PRINCIPAL)),
         io_Int(he_GetData32(kredit, he_kredit::RATE)), io_Dat(&due)});
  return z;
}

// The running credits of the person, at most 9.
int kredite(const gm_Character* person, HE** out) {
  if (!person) return 0;
  // The cap applies to the returned count, not to what eval_GetKredite writes, so out must have
  // room for EVAL_MAX_KREDITE entries as both callers provide.
  return std::min(eval_GetKredite(person->slot, nullptr, out), OB_STATS_KREDITE);
}

void money_credits(int32_t form, const gm_Character* me) {
  const int32_t list = win(form, 3);
  if (list < 0) return;
  // The list is emptied first, because the rows are added as new objects and windows from y 0
  // downwards.
  d2_ClearWin(list, 1);
  HE* found[EVAL_MAX_KREDITE] = {};
  const int n = kredite(me, found);
  // Since kredite stops at 9, this notice appears exactly when that cap is reached.
  if (n > 8) print(list, kTxtZuVieleKredite);
  for (int i = 0; i < n; ++i) kredit_zeile(found[i], list, kKreditStepGeld * i, true);
}

// The master of a building on the person's masters page (he runs it and its master is somebody
// else), null for any other building.
gm_Character* foreign_master(const gm_GebaeudeInst& g, const gm_Character* person) {
  // A building names its operator by character slot, not by id. An entry with prototype 0 is
  // passed over.
  if (!person || g.prototype == 0 || g.betreiber != person->slot) return nullptr;
  gm_Character* m = eval_GetGebMeister(&g);
  return m && m != person ? m : nullptr;
}

lc_WaehrungZeile g_waehrung[LC_WAEHRUNG_ZEILEN];

void text_of(char* out, int32_t size, int32_t id) { io_TextBuffer(out, size, io_TextRef(id)); }

// Delta packets address a field by its byte offset from the start of the object; the master's pay
// lies inside his work block, so both offsets are added.
int32_t pay_offset() { return int32_t(offsetof(gm_Character, arbeit_block1)) + AI_WORK_BUDGET; }
int32_t wage_offset() { return int32_t(offsetof(gm_GebaeudeInst, budget_wert)); }

} // namespace

int32_t ob_GetMeisterLohn(const gm_GebaeudeInst* geb) { return geb ? geb->budget_wert : 0; }

int32_t ob_GetMeisterPay(const gm_Character* master) {
  return master ? gm_GetInt32(master->arbeit_block1, AI_WORK_BUDGET) : 0;
}

// Two packets go out: the building's wage is set to the new amount, then the master's work budget
// is changed by the difference. A raise from 500 to 650 sets 650 on the building and adds 150 to
// the master. If the first cannot be built the result is -1 and the master is left alone.
int32_t ob_SetMeisterLohn(gm_GebaeudeInst* geb, gm_Character* master, int32_t wage) {
  if (!geb || !master) return -1;
  // The old wage has to be read before the first packet is sent, as the raise is measured from it.
  const int32_t old = ob_GetMeisterLohn(geb);
  if (!cm_BeginDeltaPacket(geb, geb->id) || cm_AddDelta(4, 1, wage_offset(), &wage) != 0) return -1;
  cm_SendDeltaPacket();
  // Two 32-bit wages can differ by more than 32 bits hold, so the difference is taken in 64 bits
  // and clamped.
  const int32_t raise = int32_t(std::clamp<int64_t>(int64_t(wage) - old, INT32_MIN, INT32_MAX));
  if (!cm_BeginDeltaPacket(master, master->id) || cm_AddValue(4, 1, pay_offset(), raise) != 0) return -1;
  return cm_SendDeltaPacket();
}

// Limits an offer to the range from the minimum to the minimum plus 10000 per step. With minimum
// 5000 and 3 steps, 50000 becomes 35000 and 100 becomes 5000. A minimum or step count of 0 or less
// returns 0 and leaves out untouched.
int32_t ob_ClampGebot(int32_t minimum, int32_t offer, int32_t steps, int32_t* out) {
  if (minimum <= 0 || steps <= 0) return 0;
  const int64_t top = int64_t(minimum) + int64_t(steps) * 10000;
  int64_t v = std::min<int64_t>(offer, top);
  v = std::max<int64_t>(v, minimum);
  if (out) *out = int32_t(std::min<int64_t>(v, INT32_MAX));
  return 1;
}

// Draws into the current window, so the caller must select it beforehand. The result counts every
// row drawn and can exceed max; callers must cap it before using it as an index limit for rows.
int32_t ob_DrawGebaeudeListe(const gm_Character* person, int32_t max, ob_GebZeile* rows) {
  max = std::clamp(max, 0, OB_STATS_ZEILEN);
  if (rows)
    for (int32_t i = 0; i < max; ++i) rows[i] = ob_GebZeile{};
  if (!person || !lpGebaeudeINST) return 0;
  const int32_t window = d2_CurrentWin;
  int32_t n = 0;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    // Skipped are empty entries, buildings of other operators, prototypes from OB_STATS_PROT_MAX
    // on and buildings with status bit 1 set.
    if (g.prototype == 0 || g.betreiber != person->slot || g.prototype >= OB_STATS_PROT_MAX || (g.status & 1)) continue;
    const int32_t icon = d2_AddObj(32, kGebStep * n, kGfxGebIcon + g.prototype, window);
    // Rows beyond max are still drawn, but as plain icons without button, link or entry in rows.
    if (n < max) {
      ob_MakeButton(icon, true);
      sv_SetObjLink(icon, SV_LINK_GEBAEUDE, i);
      if (rows) rows[n] = ob_GebZeile{icon, &g};
    }
    char line[256] = {};
    io_TextBuffer(line, sizeof line, "%G", {io_Geb(&g)});
    ob_AddListRow(line, 128, kGebStep * n, 400, 'A', window);
    io_TextBuffer(line, sizeof line, "%T", {io_Int(eval_CalcGebWert(&g, g.zustand))});
    ob_AddListRow(line, 128, kGebStep * n + 27, 400, 'A', window);
    ++n;
  }
  return n;
}

int32_t ob_DrawKreditListe(const gm_Character* person, int32_t max, ob_KreditZeile* rows, int32_t form,
                           int32_t window) {
  HE* found[EVAL_MAX_KREDITE] = {};
  // The smaller of the caller's max and the person's credits counts; a negative max draws nothing.
  const int n = std::min(kredite(person, found), std::clamp(max, 0, OB_STATS_KREDITE));
  const int32_t w = win(form, window);
  for (int i = 0; i < n; ++i) {
    const ob_KreditZeile z = kredit_zeile(found[i], w, kKreditStepListe * i, false);
    if (rows) rows[i] = z;
  }
  return n;
}

void ob_DrawGesetzTalent(const ob_GesetzTalent* d) {
  if (!d || d->form < 0) return;
  int32_t law[TOWN_GESETZ_WORTE] = {};
  // Word 3 of the law is the number of icons, drawn 16 pixels apart from x 5 and at most 64. None
  // appear when the lookup fails or either word is 0.
  if (gs_GetGesetz(d->gesetz, law) && law[3] != 0 && law[TOWN_GESETZ_WERT] != 0) {
    const int32_t w = win(d->form, d->gesetz_win);
    for (int32_t i = 0; i < std::min(law[3], 64); ++i) d2_AddObj(5 + 16 * i, 5, OB_GFX_GESETZ, w);
  }
  // Talents run from 0 to 4; any other number leaves out name and bar, while the law's icons above
  // are already drawn.
  if (d->talent < 0 || d->talent > 4 || !player()) return;
  ob_Panel p;
  p.form = d->form;
  ob_Text(&p, d->name_win, "$C$Z%s", {io_Id(kTxtTalent + d->talent)});
  sv_DrawTalentBar(0, 0, player(), d->talent, OB_GFX_TALENT, win(d->form, d->bar_win));
}

int32_t ob_ShowGeldInfo() {
  const int32_t form = open_page(kFormGeld);
  if (form < 0) return -1;
  ob_Panel p;
  p.form = form;
  ob_Text(&p, 2, kTxtGeld1);
  ob_Text(&p, 4, kTxtGeld2);
  ob_Text(&p, 5, kTxtGeld3);
  // Handles from an earlier opening belong to a closed form, so all rows are reset before the list
  // is built again.
  for (lc_WaehrungZeile& z : g_waehrung) {
    z.icon = z.text = z.text2 = -1;
    z.prototype = z.stadt = z.eingabe = z.bestand = 0;
  }
  gm_Character* me = player();
  if (me) lc_BuildWaehrungList(gm_CharListe(me), g_waehrung, form, 1, 0);
  money_credits(form, me);
  sv_AddSpinControl(533, 363, win(form, 0), win(form, 3), kKreditStepGeld, nullptr, nullptr, nullptr);
  return form;
}

int32_t ob_ShowGebListe() {
  const int32_t form = open_page(kFormGeb);
  if (form < 0) return -1;
  ob_Panel p;
  p.form = form;
  ob_Text(&p, 1, kTxtHeader);
  // Selecting window 2 makes it the current window that ob_DrawGebaeudeListe draws into. Its count
  // is capped because it may exceed the array.
  if (d2_SetForm(form, 2))
    ob_GebZeilenCount = std::min(ob_DrawGebaeudeListe(player(), OB_STATS_ZEILEN, ob_GebZeilen), OB_STATS_ZEILEN);
  sv_AddSpinControl(518, 359, win(form, 0), win(form, 2), kGebStep, nullptr, nullptr, nullptr);
  return form;
}

int32_t ob_ShowMeisterListe() {
  // Rows and count are cleared before the form is opened, so a failed opening leaves no old
  // handles for the loop to find.
  for (ob_MeisterZeile& z : ob_MeisterZeilen) z = ob_MeisterZeile{};
  ob_MeisterZeilenCount = 0;
  const int32_t form = open_page(kFormMeister);
  if (form < 0) return -1;
  ob_Panel p;
  p.form = form;
  ob_Text(&p, 1, kTxtMeister1);
  ob_Text(&p, 3, kTxtMeister2);
  ob_Text(&p, 4, kTxtMeister3);
  const int32_t list = win(form, 2);
  sv_AddSpinControl(518, 359, win(form, 0), list, kMeisterStep, nullptr, nullptr, nullptr);
  const gm_Character* me = player();
  int32_t n = 0;
  for (int i = 0; i < GM_MAX_GEBAEUDE && lpGebaeudeINST && n < OB_STATS_ZEILEN; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    const gm_Character* m = foreign_master(g, me);
    if (!m) continue;
    ob_MeisterZeile& z = ob_MeisterZeilen[n];
    z.geb = &g;
    const int32_t y = kMeisterStep * n;
    z.icon = d2_AddObj(0, y, kGfxGebIcon + g.prototype, list);
    char line[256] = {};
    io_TextBuffer(line, sizeof line, "%s~ %s",
                  {io_Id(IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * g.prototype), io_Str(g.name)});
    ob_AddListRow(line, 64, y + 8, 160, 'C', list);
    io_TextBuffer(line, sizeof line, "%T", {io_Int(ob_GetMeisterPay(m))});
    z.text = ob_AddListRow(line, 384, y + 20, 160, 'C', list);
    z.input = d2_AddInputIcon(234, y + 20, kLohnW, kLohnH, D2_FF_NUMBER, list);
    // The input works in displayed money: ob_ShowGeld converts the wage here and ob_ReadGeld
    // converts it back when the player changes it.
    d2_SetObjValue(z.input, int32_t(OB_LOHN_MIN), int32_t(OB_LOHN_MAX), ob_ShowGeld(ob_GetMeisterLohn(&g)));
    // Read back from the input instead of reusing the number passed in, so that the loop's first
    // comparison finds no change and sends nothing.
    z.wert = int32_t(d2_GetObjValue(z.input));
    ++n;
  }
  ob_MeisterZeilenCount = n;
  // Without a single foreign master the page is dropped; the -1 makes ob_ShowPlayerStats disable
  // its button.
  if (n == 0) {
    d2_CloseForm(form);
    return -1;
  }
  return form;
}

void ob_ShowGebaeudeDetail(gm_GebaeudeInst* geb) {
  if (!geb) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ShowGebaeudeDetail);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, kFormDetail);
  ob_Text(&p, 2, "$[%1G$]", {io_Geb(geb)});
  ob_Text(&p, 1, kTxtZustand, {io_Int(geb->zustand)});
  eval_GebBilanz b{};
  const gm_Character* me = player();
  // Without a current player the balance is worked out for GM_SLOT_NONE.
  eval_CalcGebBilanz(geb, me ? me->slot : GM_SLOT_NONE, &b);
  const int32_t* v = b.wort;
  const uint8_t klasse = gm_GebKlasse(geb);
  const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
  for (const Zeile& z : kZeilen) {
    const int32_t value = z.wert == 4 ? v[4] + v[5] : v[z.wert];
    // Lines with a value of 0 are left out, so the sheet's length varies by building.
    if (value == 0) continue;
    switch (z.wert) {
    case 6: ob_Text(&p, 1, z.text, {io_Int(value), io_Id(kTxtBeruf + (prot ? prot->berufe[0] : 0))}); break;
    case 18:
      ob_Text(&p, 1, klasse == 4 || klasse == 16 || klasse == 19 ? kTxtVerdienst : z.text, {io_Int(value)});
      break;
    // Zero was skipped above, so the other branch is a negative result. It prints value 18 added
    // back: -300 with a value 18 of 100 shows -200.
    case 20:
      if (value > 0)
        ob_Text(&p, 1, z.text, {io_Int(value)});
      else
        ob_Text(&p, 1, z.text + 1, {io_Int(value + v[18])});
      break;
    default: ob_Text(&p, 1, z.text, {io_Int(value)});
    }
  }
  while (ob_Frame(&p))
    if (inp_RightUp) ob_Close();
  ob_CloseForm(&p, false);
}

int32_t ob_ShowPlayerStats() {
  // A refusal ends the call before the event is reported or any form is opened.
  if (!ob_CheckWindow(kWindowBit)) return 0;
  gm_Hook.FTReportEvent(kEvent, nullptr, 0, 0);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ShowPlayerStats);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, kFormStats);
  sv_RestoreWindowPos(win(p.form, 0), 1);
  int32_t buttons[3] = {-1, -1, -1};
  char texts[3][SV_ROW_LABEL + 1] = {};
  for (int i = 0; i < 3; ++i) text_of(texts[i], sizeof texts[i], kTxtSeite + i);
  int32_t group = -1;
  if (win(p.form, 3) >= 0) {
    sv_AddButtonRow(win(p.form, 3), 0, buttons, 3, texts[0], texts[1], texts[2]);
    group = d2_CreateRadioGroup(3, buttons[0], buttons[1], buttons[2]);
    if (group >= 0) {
      d2_RadioGroups[group].flags |= 1;
      d2_SetRadioSelection(group, std::clamp(ob_StatsSeite, 0, 2));
    }
  }
  // The braces run the three calls from left to right, so the order matches the page numbers. All
  // pages stay open until the end; a page that failed holds -1.
  const int32_t pages[3] = {ob_ShowGeldInfo(), ob_ShowGebListe(), ob_ShowMeisterListe()};
  if (pages[OB_SEITE_MEISTER] < 0) d2_EnableObj(buttons[OB_SEITE_MEISTER], 0);
  int32_t seite = std::clamp(ob_StatsSeite, 0, 2);
  // A remembered page may be missing this time, for example the masters page after the last master
  // left; the money page then takes its place.
  if (pages[seite] < 0 && pages[OB_SEITE_GELD] >= 0) seite = OB_SEITE_GELD;
  if (group >= 0) d2_SetRadioSelection(group, seite);
  const int32_t list = win(pages[OB_SEITE_MEISTER], 2), heads = win(pages[OB_SEITE_MEISTER], 3);
  int32_t scrolled = 0;
  gm_Character* me = player();
  while (ob_Frame(&p)) {
    if (inp_RightUp) {
      // The rest of the pass is skipped, and leaving the loop is left to ob_Frame.
      ob_Close();
      continue;
    }
    // The radio group leads; with no group or no selection the current page stays.
    if (group >= 0 && d2_RadioGroups[group].selected >= 0) seite = d2_RadioGroups[group].selected;
    for (int i = 0; i < 3; ++i)
      if (pages[i] >= 0) d2_ShowForm(pages[i], i == seite ? 1 : 0);
    // Rebuilt on every pass, also while another page is shown, reusing the rows in g_waehrung.
    if (pages[OB_SEITE_GELD] >= 0 && me) lc_BuildWaehrungList(gm_CharListe(me), g_waehrung, pages[OB_SEITE_GELD], 1, 0);
    if (seite == OB_SEITE_GEBAEUDE && d2_ClickId == OB_CLICK_TEXT_BUTTON && d2_MouseObj >= 0) {
      for (int32_t i = 0; i < ob_GebZeilenCount; ++i) {
        const ob_GebZeile& z = ob_GebZeilen[i];
        if (z.icon < 0 || z.icon != d2_MouseObj || !z.geb) continue;
        // The detail window runs its own loop inside this one, so both forms are disabled until it
        // returns and then enabled in reverse order.
        d2_EnableForm(p.form, 0);
        d2_EnableForm(pages[OB_SEITE_GEBAEUDE], 0);
        ob_ShowGebaeudeDetail(z.geb);
        d2_EnableForm(pages[OB_SEITE_GEBAEUDE], 1);
        d2_EnableForm(p.form, 1);
        break;
      }
    }
    if (pages[OB_SEITE_MEISTER] >= 0) {
      // The headings' window follows the rows' scrolling.
      if (const d2_Win* w = d2_GetWin(list); w && w->scroll_y != scrolled) {
        // Only the difference since the last pass is scrolled: rows moving from 62 to 124 move the
        // headings by 62.
        d2_ScrollWin(0, w->scroll_y - scrolled, heads);
        scrolled = w->scroll_y;
      }
      for (int32_t i = 0; i < ob_MeisterZeilenCount; ++i) {
        ob_MeisterZeile& z = ob_MeisterZeilen[i];
        // Inputs are polled on every pass, whichever page is shown, and a packet is sent only when
        // the value differs from the stored one.
        const int32_t value = int32_t(d2_GetObjValue(z.input));
        if (value == z.wert || !z.geb) continue;
        z.wert = value;
        // The master is looked up again, since he may have changed while the window was open; if
        // the post is now empty or held by the player, nothing is sent.
        if (gm_Character* m = eval_GetGebMeister(z.geb); m && m != me) ob_SetMeisterLohn(z.geb, m, ob_ReadGeld(value));
      }
    }
  }
  ob_StatsSeite = seite;
  // The radio group and the page forms were created apart from the panel, so they are released one
  // by one before the frame itself closes.
  if (group >= 0) d2_ClearRadioGroup(group);
  for (int32_t f : pages)
    if (f >= 0) d2_CloseForm(f);
  ob_CloseForm(&p, false);
  gm_Hook.FTReportEvent(kEvent, nullptr, 1, 0);
  return 0;
}
