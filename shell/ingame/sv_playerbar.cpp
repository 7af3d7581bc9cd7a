/*
 * Fills a scrolling list with the workers of one building and keeps it in step with their actions
 * and with sv_Highlight, the selection bytes it shares with the pick code. Opening loads the form
 * and empties the slot table; from then on sv_UpdatePlayerBar does the work in a fixed order: free
 * stale slots, add workers not yet listed, take a portrait click into sv_Highlight, redraw from
 * sv_Highlight, and last act on the release button. A slot is in use when its person is not
 * GM_SLOT_NONE, and its index alone gives its place in the list. Closing the bar forgets the slots
 * and brings back the info panel that opening hid.
 */
#include "shell/ingame/sv_playerbar.h"

#include <cstdio>

#include "actions/he.h"
#include "actions/handlers/he_prod.h"
#include "actions/he_types.h"
#include "actions/he_workers.h"
#include "engine3d/d3_figure.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_infopanel.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_tooltip.h"
#include "shell/ingame/sv_workers.h"
#include "shell/settings.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

sv_BarSlot sv_BarSlots[SV_BAR_SLOTS];
int32_t sv_BarForm = -1;

namespace {

// kBarRight is the distance of the form's left edge from the right screen edge: on a screen 1024
// wide the bar starts at x 920.
constexpr int32_t kBarRight = 104, kBarY = 262;
constexpr int32_t kWinList = 1, kWinButtons = 2;
constexpr int32_t kReleaseX = 17, kReleaseY = 4;
constexpr int32_t kGoodsScale = -2;
// Building classes whose workers get the extra strip with two talent bars.
constexpr uint8_t kTalentKlassen[] = {4, 16, 19};

gm_GebaeudeInst* g_geb = nullptr;
// Taken over from the latest sv_OpenPlayerBar call, even when the bar is already open; it decides
// only who is added, so persons already listed stay.
int32_t g_filter = 0;
int32_t g_release = -1;

bool talent_class(uint8_t k) {
  for (uint8_t c : kTalentKlassen)
    if (c == k) return true;
  return false;
}

// A slot may be only partly filled (no talent strip, fewer than two icons), so each handle is
// tested before it is deleted. The talent strip's own objects are not recorded in the slot; only
// its window is closed. The reset at the end makes the slot free for the next person.
void clear_slot(sv_BarSlot& s) {
  for (int32_t* h : {&s.portrait, &s.frame, &s.icons[0], &s.icons[1], &s.text})
    if (*h >= 0) d2_DeleteObj(*h);
  if (s.talent_win >= 0) d2_CloseWin(s.talent_win);
  s = sv_BarSlot{-1, -1, {-1, -1}, -1, -1, GM_SLOT_NONE, 0, 0};
}

// Filter 0 compares the person's job with the prototype's two worker professions and lets nobody
// through without a prototype; filter 1 goes by the group of his beruf instead; any other value
// accepts everyone.
bool passes(const gm_Character& p, const gm_GebaeudeProt* prot, int32_t filter) {
  if (filter == 0)
    return prot && (p.job == prot->arbeiter[0] || p.job == prot->arbeiter[1]); // as the workers are counted
  if (filter == 1) {
    const uint8_t g = gm_GetBerufGruppe(p.beruf);
    return g >= 10 && g <= 12;
  }
  return true;
}

int32_t list_window() { return sv_BarForm >= 0 ? d2_GetFormWin(sv_BarForm, kWinList) : -1; }

// All positions follow from the slot index k: slot 2 has its frame at y 156 and its portrait at
// 173. Slots never move up, so a freed one leaves a gap until another worker takes it.
void add_person(sv_BarSlot& s, int k, const gm_Character& p, const gm_GebaeudeInst* geb, int32_t win) {
  s.person = p.slot;
  s.frame = d2_AddObj(6, SV_BAR_STEP * k, SV_GFX_BAR_RAHMEN, win);
  // Persons without a portrait of their own show the first one.
  s.portrait = d2_AddObj(8, SV_BAR_STEP * k + 17, p.portrait >= 0 ? p.portrait : GM_PORTRAIT_BASIS, win);
  if (d2_Obj* o = d2_GetObj(s.portrait)) o->toggle = 1;
  sv_SetObjLink(s.portrait, SV_LINK_PERSON, p.slot);
  // Left empty here; sv_UpdatePlayerBar writes the name on every call.
  s.text = d2_AddText(0, SV_BAR_STEP * k + 4, "", win);
  if (s.text >= 0) d2_SetObjWidth(s.text, 95);
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (prot && talent_class(prot->klasse)) {
    // The strip closes the slot exactly: 63 + 15 = 78, which is SV_BAR_STEP.
    s.talent_win = d2_AddSubWin(6, SV_BAR_STEP * k + 63, 80, 15, 0, win);
    if (s.talent_win >= 0) {
      d2_AddObj(4, 1, SV_GFX_BAR_TALENT_A, s.talent_win);
      sv_DrawTalentBar(16, 4, &p, 2, SV_GFX_TALENT_BASE, s.talent_win);
      d2_AddObj(40, 1, SV_GFX_BAR_TALENT_B, s.talent_win);
      sv_DrawTalentBar(52, 4, &p, 3, SV_GFX_TALENT_BASE, s.talent_win);
    }
  }
  s.flag = 0;
  // A person who was selected before he was listed appears with his portrait already switched on.
  d2_SetObjValue(s.portrait, int32_t(sv_Highlight[p.slot]));
}

} // namespace

// Writes at most two icons, the kind of work first and then the goods where the action names any.
// Without a person or an action it returns 0 and leaves out untouched.
int sv_GetActionIcons(const gm_Character* person, int32_t out[3]) {
  if (!person) return 0;
  const HE* a = he_FromRef(person->handlung);
  if (!a) return 0;
  // The goods number sits at a different offset in each action type's data, hence the parameter;
  // goods prototype 5 gives picture 206 + 5 = 211.
  auto goods = [&](int32_t offset) { return SV_GFX_WARE + he_GetData16(a, offset); };
  int n = 0;
  switch (a->type) {
  case HE_ABBAU: out[n++] = 1196; out[n++] = goods(0); break;
  case HE_PRODUKTION: {
    const gm_GebaeudeInst* work = gm_GetArbeitsplatz(person);
    const uint8_t k = work ? gm_GebKlasse(work) : 0;
    out[n++] = k == 7 ? 1203 : (k == 8 || k == 14) ? 1201 : 1194;
    out[n++] = goods(0);
    break;
  }
  case HE_VORKOMMEN_SUCHEN: out[n++] = 1195; out[n++] = goods(0); break;
  case HE_NEUE_VORKOMMEN_SUCHEN: out[n++] = 1195; break;
  case 20: case 21: out[n++] = 1195; out[n++] = goods(2); break;
  case 22: out[n++] = 1204; break;
  case 40: out[n++] = 1194; out[n++] = goods(16); break;
  case 60: out[n++] = 1199; break;
  case 63: case 73: out[n++] = 1205; break;
  case 64: out[n++] = 1198; break;
  case 67: case 97: case 100: case 101: out[n++] = 1202; break;
  case 72: case 117: out[n++] = 1197; break;
  case 98: out[n++] = 1209; break;
  case 108: out[n++] = 1200; break;
  default: break;
  }
  return n;
}

void sv_OpenPlayerBar(gm_GebaeudeInst* geb, int32_t filter) {
  g_geb = geb;
  g_filter = filter;
  // An open bar keeps its form and slots; only the building and filter above were replaced.
  if (sv_BarForm >= 0) return;
  const char* path = ls_Settings.cur_res != 0 ? SV_FORM_PLAYERBAR_1 : SV_FORM_PLAYERBAR;
  sv_BarForm = d2_LoadForm(d2_ScreenWidth - kBarRight, kBarY, path);
  if (sv_BarForm < 0) {
    sv_BarForm = -1;
    return;
  }
  if (d2_Win* list = d2_GetWin(list_window())) list->scroll_step = uint8_t(SV_BAR_STEP);
  // The handles must be -1 before the first update, because clear_slot and the icon loop take any
  // value from 0 up as a live object.
  for (sv_BarSlot& s : sv_BarSlots) s = sv_BarSlot{-1, -1, {-1, -1}, -1, -1, GM_SLOT_NONE, 0, 0};
  sv_HideInfoPanel(1);
  g_release = d2_AddObj(kReleaseX, kReleaseY, SV_GFX_BAR_FREI, d2_GetFormWin(sv_BarForm, kWinButtons));
  if (d2_Obj* o = d2_GetObj(g_release)) o->button = 1;
}

// The slot handles are dropped without deleting each one, as the form holding the list window is
// closed first. sv_Highlight is not touched, so a selection outlives the bar.
void sv_ClosePlayerBar() {
  if (sv_BarForm >= 0) d2_CloseForm(sv_BarForm);
  sv_BarForm = -1;
  g_release = -1;
  g_geb = nullptr;
  for (sv_BarSlot& s : sv_BarSlots) s = sv_BarSlot{-1, -1, {-1, -1}, -1, -1, GM_SLOT_NONE, 0, 0};
  d2_ClearMouseItems();
  if (sv_InfoPanel.hidden) {
    sv_HideInfoPanel(0);
    sv_UpdateInfoPanel();
  }
}

void sv_UpdatePlayerBar(gm_GebaeudeInst* geb) {
  if (sv_BarForm < 0 || !geb) return;
  const int32_t win = list_window();
  // Emptied on each call because the redraw below adds the selected portraits again; otherwise
  // they would pile up at the pointer.
  d2_ClearMouseItems();
  // Stale slots: the person lost his figure or is no longer active.
  for (sv_BarSlot& s : sv_BarSlots) {
    if (s.person == GM_SLOT_NONE) continue;
    const gm_Character* p = gm_CharacterAt(s.person);
    if (!p || !gm_GetCharFigur(p) || p->active == 0) clear_slot(s);
  }
  const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
  for (int32_t i = 0; i < GM_MAX_CHARACTERS; ++i) {
    const gm_Character& p = gm_Characters[i];
    // The building's operator (betreiber) is not listed among his own workers.
    if (p.slot == GM_SLOT_NONE || p.active == 0 || p.slot == geb->betreiber) continue;
    if (gm_GetArbeitsplatz(&p) != geb || !gm_GetCharFigur(&p) || !passes(p, prot, g_filter)) continue;
    bool listed = false;
    for (const sv_BarSlot& s : sv_BarSlots) listed = listed || s.person == p.slot;
    if (listed) continue;
    int k = 0;
    while (k < SV_BAR_SLOTS && sv_BarSlots[k].person != GM_SLOT_NONE) ++k;
    // With all slots taken the remaining workers wait; a later call adds them once a slot has been
    // freed.
    if (k == SV_BAR_SLOTS) break;
    add_person(sv_BarSlots[k], k, p, geb, win);
  }
  // Clicks on portraits set the person's selected byte.
  if (d2_ClickId != -1 && d2_MouseObj >= 0)
    for (const sv_BarSlot& s : sv_BarSlots)
      if (s.person != GM_SLOT_NONE && s.portrait == d2_MouseObj) {
        // The portrait's toggle value is copied into sv_Highlight before the redraw, which would
        // otherwise overwrite the click with the old state.
        const int32_t on = int32_t(d2_GetObjValue(s.portrait)) != 0;
        sv_Highlight[s.person] = uint8_t(on);
        if (on) gm_Hook.snd_PlayWorkerClick(s.person);
      }
  for (int k = 0; k < SV_BAR_SLOTS; ++k) {
    sv_BarSlot& s = sv_BarSlots[k];
    if (s.person == GM_SLOT_NONE) continue;
    const gm_Character* p = gm_CharacterAt(s.person);
    const ch_Character* fig = p ? gm_GetCharFigur(p) : nullptr;
    // A worker whose figure is outside this building stays listed, but his portrait is disabled.
    d2_EnableObj(s.portrait, fig && ch_GetBuildingId(fig) == geb->id ? 1 : 0);
    const bool on = sv_Highlight[s.person] != 0;
    if (on && p) d2_AddMouseItem(p->portrait >= 0 ? p->portrait : GM_PORTRAIT_BASIS, 0);
    // Written back from sv_Highlight so that a selection made elsewhere, such as by the drag box,
    // shows here too.
    d2_SetObjValue(s.portrait, on ? 1 : 0);
    // The icons are rebuilt on every call, since the action may have changed since the last one.
    for (int32_t& h : s.icons)
      if (h >= 0) d2_DeleteObj(h), h = -1;
    if (p) {
      char line[64];
      std::snprintf(line, sizeof line, "%s", p->vorname);
      d2_SetObjText(s.text, line);
    }
    int32_t icons[3] = {};
    const int n = sv_GetActionIcons(p, icons);
    for (int j = 0; j < n && j < 2; ++j) {
      // Goods pictures lie in 206 to 937 and are drawn scaled; the action pictures start at 1194
      // and keep their size.
      const bool goods = icons[j] >= SV_GFX_WARE && icons[j] <= SV_GFX_WARE_LAST;
      s.icons[j] = goods ? d2_AddObjScaled(56, SV_BAR_STEP * k + 16 + 24 * j, icons[j], win, kGoodsScale)
                         : d2_AddObj(56, SV_BAR_STEP * k + 16 + 24 * j, icons[j], win);
    }
    // Recorded for the release button below, which must run after this loop to see the current
    // selection.
    s.selected = on ? 1 : 0;
    if (d2_Obj* o = d2_GetObj(s.portrait)) o->highlighted = s.selected;
  }
  // The release button takes the selected workers off their actions.
  if (g_release >= 0 && d2_ClickId != -1 && d2_MouseObj == g_release) {
    for (const sv_BarSlot& s : sv_BarSlots)
      if (s.person != GM_SLOT_NONE && s.selected) he_RequestChangePlayerHE(geb, nullptr, s.person, nullptr);
    // Clears every person's byte, including those selected outside this bar.
    for (uint8_t& b : sv_Highlight) b = 0;
    gm_Hook.sv_ResetCharacterFlags();
  }
}

// Either array may be null, so a caller can ask for just the count. The selected bytes come
// straight from sv_Highlight, not from the slots.
int32_t sv_PlayerBarWorkers(uint16_t* slots, uint8_t* selected, int32_t max) {
  int32_t n = 0;
  for (const sv_BarSlot& s : sv_BarSlots) {
    if (s.person == GM_SLOT_NONE || n >= max) continue;
    if (slots) slots[n] = s.person;
    if (selected) selected[n] = sv_Highlight[s.person];
    ++n;
  }
  return n;
}

// Slots outside the table, GM_SLOT_NONE among them, are ignored. The portrait follows at the next
// update.
void sv_SetPlayerBarSelected(uint16_t slot, int32_t on) {
  if (slot < SV_PERSON_SLOTS) sv_Highlight[slot] = on ? 1 : 0;
}

void sv_InstallPlayerBarHooks() {
  gm_Hook.sv_OpenPlayerBar = sv_OpenPlayerBar;
  gm_Hook.sv_ClosePlayerBar = sv_ClosePlayerBar;
  gm_Hook.sv_PlayerBarWorkers = sv_PlayerBarWorkers;
  gm_Hook.sv_SetPlayerBarSelected = sv_SetPlayerBarSelected;
  gm_Hook.sv_AddPanelHeader = sv_AddPanelHeader;
  gm_Hook.sv_CheckMeisterAbwesend = sv_CheckMeisterAbwesend;
}
