// The combat screen of the local player: the form with the give-up button and the decision
// timer bar, the portrait row of his fighters, the cursor that tells what a click would do,
// selection by click and portrait, orders by click, grey highlights, health bars, the edge
// arrows, and the fighter and goods lists of the start and end screens. Nothing here changes
// the game: a selection is this machine's own and every order leaves as a command.
#include <cstdio>
#include <cstring>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "display/shp.h"
#include "display/shp_draw.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/clamp.h"
#include "platform/inp.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "town/ew_persons.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Draws and steers the local player's side of a fight. cmb_OeffneKampfschirm builds the form and
// the portrait row, and cmb_SchliesseKampfschirm takes both down. In between, a click passes
// through three steps in order: cmb_UpdateCursor stores the object under the mouse in cmb_Hover,
// cmb_KlickAuswahl turns it into a selection and keeps it in cmb_Geklickt, and cmb_MausSteuerung
// sends an order for the selected fighters. The selection itself is the selected mark in
// cmb_Seiten, which the portraits, cursor, grey tint and health bars all read. A negative handle
// stands for a window or object that is not open.
int32_t cmb_KampfForm = 0;
int32_t cmb_AufgabeKnopf = -1;
int32_t cmb_Zeitleiste = -1;
d3_Object* cmb_Hover = nullptr;
d3_Object* cmb_Geklickt = nullptr;
int32_t cmb_CursorNr = 0;
int32_t cmb_Lebensbalken[CMB_LEBENSBALKEN];
cmb_Portrait cmb_Portraits[CMB_PORTRAITS];

namespace {
d3_Object* pick(int32_t x, int32_t y);
// No health-bar window and no portrait entry is open at the program's start.
struct Empty {
  // Zero could be a real handle, and the closing loops act on handles of zero and up, so the
  // arrays must hold -1 before the first call reaches them.
  Empty() {
    for (int32_t& w : cmb_Lebensbalken) w = -1;
    for (cmb_Portrait& p : cmb_Portraits) p = {-1, -1, -1, -1, -1, -1, -1, nullptr};
  }
} g_empty;
} // namespace
// The pick goes through this pointer so that it can be exchanged. cmb_UpdateCursor accepts null
// here and then finds no object.
d3_Object* (*cmb_Pick)(int32_t x, int32_t y) = pick;

namespace {

constexpr int32_t kRightShift = 54;
constexpr int32_t kFont = 67, kListFont = 69;
constexpr int32_t kGfxKnopf = 174, kGfxLeiste = 114, kGfxBalken = 100, kGfxTalent = 1162, kGfxListTalent = 1174;
constexpr int32_t kGfxHintergrund = 1395, kGfxRahmen = 1226, kGfxEckeL = 1792, kGfxEckeR = 1793;
constexpr int32_t kGfxTot = 50, kGfxVerwundet = 46, kGfxPfeile = 1233;
constexpr int32_t kIconOffset = 206;
constexpr int32_t kTxtAufgeben = 3616, kTxtKeineZelle = 3615;
// This bit doubles as the record that a figure is tinted: grey() reads it, so no separate list of
// tinted figures is kept.
constexpr uint8_t kLightingFrozen = 0x02; // the object's vertex colours stay as set

bool out(const cmb_CombatChar* f) { return !f || f->active == 0; }

// Ownership goes through the fighter's leader and compares ids, not pointers. Without a leader or
// a current player, the fighter counts as foreign.
bool own(const cmb_CombatChar* f) {
  const gm_Character* l = cmb_Leader(f);
  return l && gm_CurrentPlayer && l->id == gm_CurrentPlayer->id;
}

bool shift() { return inp_KeyDown[kRightShift] != 0; }

bool no_2d_under_mouse() { return d2_MouseObj < 0; }

// The release counts as a click, not the press, and a release that ends a drag does not count.
// This keeps drawing a selection box from also giving an order.
bool left_click() { return inp_Frame.left_released != 0 && !inp_Frame.left_drag; }

// Gives the first index of the voice banks: 0 for the attacker's side, 1 for the rest, including a
// null leader.
int side_of(const gm_Character* leader) { return leader && leader == cmb_Angreifer ? 0 : 1; }

void status(int32_t text) {
  char line[256] = {};
  io_TextBuffer(line, sizeof line, io_TextRef(text), {});
  gm_Hook.sv_SetStatusLine(line);
}

bool grey(const d3_Object* o) { return o && (o->flags_c & kLightingFrozen); }

void text_in(int32_t handle, const char* s) {
  if (handle >= 0) d2_SetObjText(handle, s);
}

// A text object in the window at the point with its font and a fixed width.
int32_t text_at(int32_t x, int32_t y, const char* s, int32_t font, int32_t width, int32_t window) {
  const int32_t t = d2_AddText(x, y, s, window);
  if (t < 0) return t;
  d2_SetObjFont(t, font);
  d2_SetObjWidth(t, width);
  return t;
}

// The fraction is cut, not rounded: a health of 0.996 gives 99.
int32_t health_percent(const gm_Character* f) { return int32_t(ew_GetGesundheit(f) * 100.0f); }

void health_text(const cmb_CombatChar* f, char* out, int32_t size) {
  io_TextBuffer(out, size, io_TextRef("%1N1 %i%"), {io_Int(f->slot), io_Int(health_percent(f))});
}

int32_t current_window() { return d2_Objs ? d2_CurrentWin : -1; }

d3_Object* pick(int32_t x, int32_t y) { return d3_PickObject(x, y, 0x40, 1); }

} // namespace

// ---- lookups ----

cmb_CombatChar* cmb_FighterOf(const d3_Object* o) {
  if (!o) return nullptr;
  for (int i = 0; i < CMB_COMBAT_CHARS; ++i)
    if (cmb_CombatChars[i].slot != GM_SLOT_NONE && cmb_Seiten[i].figure && ch_GetObject(cmb_Seiten[i].figure) == o)
      return &cmb_CombatChars[i];
  return nullptr;
}

// A result of -1 means that the weapon has no cursor of its own, and cmb_ZaehleAuswahl then keeps
// the cursor it already has.
int32_t cmb_WaffenCursor(uint16_t prototype) {
  switch (prototype) {
    case CMB_ARMBRUST: return 24;
    case CMB_BOMBE: return 25;
    case CMB_KNUEPPEL: return 26;
    case CMB_GIFTDOLCH: return 30;
    case CMB_STREITKOLBEN: return 31;
    case CMB_PISTOLE: return 33;
    case CMB_KAMPFSTAB: return 35;
    case CMB_TOPF: return 37;
    default: return -1; // the stiletto and bare hands keep the candidate
  }
}

// ---- the screen ----

void cmb_OeffneKampfschirm(cut_Info*) {
  // The handles are reset before the load, so that after a failed load the timer and button
  // functions find -1 and do nothing. The portraits are still made in that case.
  cmb_KampfForm = 0;
  cmb_AufgabeKnopf = cmb_Zeitleiste = -1;
  const int32_t form = d2_LoadForm(0, 0, "cutscenes\\combat");
  if (form >= 0) {
    cmb_KampfForm = form;
    d2_ScaleFormPos(form, 3);
    d2_SetForm(form, 0);
    const int32_t window = d2_GetFormWin(form, 0);
    char label[64] = {};
    io_TextBuffer(label, sizeof label, io_TextRef(kTxtAufgeben), {});
    cmb_AufgabeKnopf = d2_AddTextButton(16, 12, kGfxKnopf, label, window);
    if (cmb_AufgabeKnopf >= 0) d2_CenterObj(cmb_AufgabeKnopf);
    const d2_Win* w = d2_GetWin(window);
    // The bar is 400 wide and centred in its window: a width of 800 puts it at x = 200. Its upper
    // bound is cut_TimeLimit, the same bound cmb_UpdateZeitleiste sets later.
    cmb_Zeitleiste = d2_AddSlider(((w ? w->width : 800) - 400) / 2, 55, 400, 0, cut_TimeLimit, kGfxLeiste, 0x42, window);
  }
  if (cut_Form >= 0 && d2_GetForm(cut_Form) && d2_SetForm(cut_Form, 0) >= 0) io_Text(io_TextRef("$C"));
  // Closing comes first because cmb_ErzeugePortraits overwrites all entries with -1. Windows still
  // open from an earlier call would lose their handles there and could no longer be closed.
  cmb_SchliessePortraits();
  cmb_ErzeugePortraits();
}

void cmb_SchliesseKampfschirm() {
  if (cmb_KampfForm > 0 && d2_GetForm(cmb_KampfForm)) d2_CloseForm(cmb_KampfForm);
  cmb_KampfForm = 0;
  cmb_AufgabeKnopf = cmb_Zeitleiste = -1;
  // Lifts the selection together with the grey tint and the health-bar windows, which do not
  // belong to the form and would otherwise outlast it.
  cmb_AuswahlAufheben();
  cmb_SchliessePortraits();
  cmb_Hover = cmb_Geklickt = nullptr;
  cmb_CursorNr = 0;
  d2_CursorShape = 0;
}

void cmb_UpdateZeitleiste() {
  if (cmb_Zeitleiste < 0) return;
  // The remaining time is held between 0 and the limit. With a deadline of 90 and a clock of 70
  // the bar shows 20; at a clock of 95 it shows 0 instead of -5.
  int32_t left = cut_Deadline.load() - cut_Seconds.load();
  if (left < 0) left = 0;
  if (left > cut_TimeLimit) left = cut_TimeLimit;
  d2_SetObjValue(cmb_Zeitleiste, 0, cut_TimeLimit, left, 0);
}

// The handle test must stay: without it a button that was never made, at -1, could match a mouse
// object that is negative because nothing lies under the mouse.
bool cmb_AufgabeGeklickt() { return cmb_AufgabeKnopf >= 0 && d2_ClickId != -1 && d2_MouseObj == cmb_AufgabeKnopf; }

// ---- portraits ----

void cmb_ErzeugePortraits() {
  for (cmb_Portrait& p : cmb_Portraits) p = {-1, -1, -1, -1, -1, -1, -1, nullptr};
  int n = 0;
  for (int i = 0; i < cmb_AktivCount && i < CMB_COMBAT_CHARS - 1 && n < CMB_PORTRAITS; ++i) {
    cmb_CombatChar* f = cmb_Aktive[i];
    if (!f || !own(f)) continue;
    cmb_Portrait& p = cmb_Portraits[n];
    p.fighter = f;
    // The count n grows only for own fighters, so the row has no gaps where foreign ones stand in
    // cmb_Aktive. The third own fighter, n = 2, gets his window at x = 256 and his background at
    // 280.
    p.background = d2_OpenObj(128 * n + 24, 15, kGfxHintergrund);
    p.window = d2_OpenWin(128 * n, 0, 128, 75, 0x110);
    if (p.window < 0) {
      // The background was opened before the window and is not part of it, so it has to be deleted
      // by hand. The entry goes back to empty and the row ends here.
      if (p.background >= 0) d2_DeleteObj(p.background);
      p = {-1, -1, -1, -1, -1, -1, -1, nullptr};
      break;
    }
    if (d2_Win* w = d2_GetWin(p.window)) {
      w->font = kFont;
      w->margins[2] = 0;
    }
    const cmb_Waffe* W = cmb_GetCharacterWaffe(f);
    // An unarmed fighter gets neither icon nor ammunition text. Both handles stay -1, and
    // cmb_UpdatePortraits tests them before use.
    if (W->prototype != 0) {
      p.weaponIcon = d2_AddObj(84, 15, W->prototype + kIconOffset, p.window);
      if (p.weaponIcon >= 0) d2_SetObjScale(p.weaponIcon, -2);
      p.ammoText = text_at(84, 38, "", kFont, 24, p.window);
    }
    p.portrait = d2_AddObj(40, 17, f->portrait, p.window);
    // As a toggle the portrait keeps an on or off value, which cmb_UpdatePortraits reads as the
    // selection after a click.
    if (d2_Obj* o = d2_GetObj(p.portrait)) o->toggle = 1;
    p.healthText = text_at(0, 0, "", kFont, 128, p.window);
    gm_Hook.sv_DrawIconBar(36, 65, gm_GetTalentInt(f, 3), kGfxTalent, p.window);
    ++n;
  }
  cmb_UpdatePortraits();
}

// Carries the selection both ways: a clicked portrait sets the fighter's mark, then each portrait
// shown takes its value from the mark. Selections made in the scene thus appear in the row as
// well.
void cmb_UpdatePortraits() {
  // This has to come before the loop below. That loop writes the marks back into the portraits and
  // would wipe out the value the click has just changed.
  if (d2_ClickId != -1)
    for (cmb_Portrait& p : cmb_Portraits)
      if (p.window >= 0 && p.portrait >= 0 && p.portrait == d2_MouseObj && p.fighter)
        cmb_SeiteOf(p.fighter)->selected = d2_GetObjValue(p.portrait) != 0 ? 1 : 0;
  // The list of mouse items is rebuilt from nothing on each call, so a fighter who lost his
  // selection drops out without being looked for.
  d2_ClearMouseItems();
  for (cmb_Portrait& p : cmb_Portraits) {
    if (p.window < 0 || !p.fighter) continue;
    cmb_CombatChar* f = p.fighter;
    const d3_Object* o = ch_GetObject(cmb_Figur(f));
    if (!o || o->type == D3_TYPE_HIDDEN) {
      if (d2_Obj* w = d2_GetObj(p.window)) w->hidden = 1;
      d2_ShowObj(p.background, 0);
      continue;
    }
    const bool selected = cmb_SeiteOf(f)->selected != 0;
    if (selected) d2_AddMouseItem(f->portrait, 1);
    d2_SetObjValue(p.portrait, selected ? 1 : 0);
    char line[96];
    health_text(f, line, sizeof line);
    text_in(p.healthText, line);
    const cmb_Waffe* w = cmb_GetErsteWaffe(f);
    if (w->prototype == 0) continue;
    const d2_Obj* icon = d2_GetObj(p.weaponIcon);
    // The icon is made anew only when its graphic no longer fits the weapon in hand, or when there
    // is none yet. While the weapon stays the same, the object is kept.
    if (!icon || icon->ref_entry != int32_t(w->prototype) + kIconOffset) {
      if (p.weaponIcon >= 0) d2_DeleteObj(p.weaponIcon);
      p.weaponIcon = d2_AddObj(84, 15, w->prototype + kIconOffset, p.window);
      if (p.weaponIcon >= 0) d2_SetObjScale(p.weaponIcon, -2);
    }
    if (p.ammoText >= 0) {
      // Only weapons of kinds 1 and 2 show a load. For others the text is emptied, so that no
      // number remains after a change of weapon. A missing weapon object also leaves it empty.
      if (w->kind == 1 || w->kind == 2) {
        const gm_ObjektInst* wo = cmb_GetWaffenObjekt(f);
        char n[16] = {};
        if (wo) std::snprintf(n, sizeof n, "%i", int(cmb_GetLadung(wo)));
        text_in(p.ammoText, n);
      } else {
        text_in(p.ammoText, "");
      }
    }
  }
}

// The window handle decides whether an entry counts as open, so a second call does nothing. The
// background is deleted apart because it was opened outside the window.
void cmb_SchliessePortraits() {
  for (cmb_Portrait& p : cmb_Portraits) {
    if (p.window < 0) continue;
    d2_CloseWin(p.window);
    p.window = -1;
    if (p.background >= 0) d2_DeleteObj(p.background);
    p.background = -1;
  }
}

// ---- cursor, selection, orders ----

int32_t cmb_ZaehleAuswahl(int32_t* candidate) {
  int32_t count = 0, c = 35;
  if (!shift())
    for (int i = 0; i < cmb_AktivCount && i < CMB_COMBAT_CHARS - 1; ++i) {
      const cmb_CombatChar* f = cmb_Aktive[i];
      if (!f || !cmb_SeiteOf(f)->selected || !own(f)) continue;
      ++count;
      if (const int32_t w = cmb_WaffenCursor(cmb_GetCharacterWaffe(f)->prototype); w >= 0) c = w;
    }
  if (count > 1) c = 35;
  if (candidate) *candidate = c;
  return count;
}

// The names tested here are those the set-up gives its objects. Flee flags share one exact name,
// while conquer flags and goods carry a number at the end and are matched by their beginning.
// Without a selection the result is the plain cursor 0.
int32_t cmb_CursorFuer(const d3_Object* o) {
  if (!o) return 0;
  int32_t candidate = 35;
  if (cmb_ZaehleAuswahl(&candidate) < 1) return 0;
  if (std::strcmp(o->name, "sp_ESCAPE") == 0) return 28;
  if (std::strncmp(o->name, "sp_CONQUER", 10) == 0) return 27;
  if (std::strncmp(o->name, "WARE", 4) == 0) return 14;
  if (const cmb_CombatChar* f = cmb_FighterOf(o)) return own(f) ? 0 : candidate;
  return 0;
}

void cmb_UpdateCursor() {
  // The hover is cleared first, so a mouse at the screen's edge or over a 2D object leaves null
  // and not the object of the last call. The clicks that follow depend on this.
  cmb_Hover = nullptr;
  cmb_CursorNr = 0;
  const int32_t x = inp_Frame.x, y = inp_Frame.y;
  if (x > 0 && x < d2_ScreenWidth && y > 0 && y < d2_ScreenHeight && no_2d_under_mouse())
    cmb_Hover = cmb_Pick ? cmb_Pick(x, y) : nullptr;
  cmb_CursorNr = cmb_CursorFuer(cmb_Hover);
  d2_CursorShape = cmb_CursorNr;
}

// Works on cmb_Hover, so cmb_UpdateCursor must have run for the same mouse position. cmb_Geklickt
// is cleared on each call and therefore holds a target for one click only.
void cmb_KlickAuswahl() {
  cmb_Geklickt = nullptr;
  if (!left_click() || !no_2d_under_mouse()) return;
  cmb_CombatChar* f = cmb_FighterOf(cmb_Hover);
  if (f && own(f) && !shift()) {
    // A plain click on an own fighter replaces the whole selection with him. He also becomes
    // cmb_Geklickt, but cmb_MausBefehl refuses a target of the same leader without shift, so the
    // click gives no order and he stays selected.
    cmb_AuswahlAufheben();
    cmb_SeiteOf(f)->selected = 1;
    if (!cut_Silent)
      gm_Hook.snd_QueueSpeech(f->slot, cmb_VoiceBank(side_of(cmb_Leader(f)), 0), "_ARBEITER_KOMMENTARE_KLICK", -1, 0);
  }
  cmb_Geklickt = cmb_Hover;
}

// Turns the click into one order for F, chosen by what cmb_Geklickt is; with no object the click
// means the ground. True means an order was given, and cmb_MausSteuerung then takes F out of the
// selection.
bool cmb_MausBefehl(cut_Info* info, cmb_CombatChar* F) {
  if (!left_click() || !info || !F) return false;
  if (d3_Object* o = cmb_Geklickt) {
    if (cmb_CombatChar* T = cmb_FighterOf(o)) {
      // Fighters of the same leader can be attacked only with the shift key held. False leaves the
      // selection as it is.
      if (cmb_Leader(T) == cmb_Leader(F) && !shift()) return false;
      return cmb_BefehlAngriff(info, F, T) != -1;
    }
    // Flee, conquer and goods orders return true whatever the called function does. An attack
    // instead counts as given only when its result is not -1.
    if (std::strcmp(o->name, "sp_ESCAPE") == 0) return cmb_BefehlFlucht(info, F, o), true;
    if (std::strncmp(o->name, "sp_CONQUER", 10) == 0) return cmb_BefehlErobern(info, F, o), true;
    if (std::strncmp(o->name, "WARE", 4) == 0) return cmb_BefehlWare(info, F, o), true;
    return false;
  }
  int32_t cx = 0, cy = 0;
  // Needs the walk grid. Without one, or with a point that meets no cell, the player gets a status
  // line and the fighter stays selected.
  if (!cmb_Raster || !d3_Hook.d3sm_Screen2SuperMap(cmb_Raster, float(inp_Frame.x + 26), float(inp_Frame.y + 26), &cx, &cy)) {
    status(kTxtKeineZelle);
    return false;
  }
  cmb_Kaempfer* live = cmb_GetKaempfer(info, F->id);
  if (!live) return false;
  // Cleared in the live record before it is copied, so the request carries the cleared value too.
  // The order itself is written only into the copy and reaches the game through the command.
  live->underway = 0;
  cmb_Kaempfer r = *live;
  r.fighter = F->id;
  r.order = CMB_ORDER_WALK;
  // A walk order has no target person, so the record's fields are used differently: target holds
  // the cell's x and cellX holds its y.
  r.target = cx;
  r.cellX = cy;
  cm_RequestSetKaempfer(info->player_id, &r);
  return true;
}

// Handles the drag box first, then orders by click, then the grey tint. The tint comes after the
// orders so that fighters deselected by their order lose it in the same call.
void cmb_MausSteuerung(cut_Info* info) {
  if (!inp_Frame.left_drag && gm_Hook.sv_DragBoxOpen()) gm_Hook.sv_EndDragBox();
  if (inp_Frame.left_drag && !inp_Frame.right_held) {
    if (!gm_Hook.sv_DragBoxOpen() && no_2d_under_mouse()) {
      // A new box begins with an empty selection. A drag that starts over a 2D object opens no box
      // and leaves the selection alone.
      cmb_AuswahlAufheben();
      gm_Hook.sv_BeginDragBox();
    }
  } else if (left_click()) {
    for (int i = 0; i < cmb_AktivCount && i < CMB_COMBAT_CHARS; ++i) {
      cmb_CombatChar* f = cmb_Aktive[i];
      // Selection alone is not enough for an order: the fighter must also be the player's own,
      // have a figure and still be active.
      if (!f || !cmb_SeiteOf(f)->selected || !own(f) || !cmb_Figur(f) || out(f)) continue;
      if (!cmb_MausBefehl(info, f)) continue;
      const gm_Character* me = gm_CurrentPlayer;
      if (!cut_Silent) gm_Hook.snd_PlayVoice(cmb_VoiceBank(side_of(me == cmb_Angreifer ? cmb_Angreifer : nullptr), 2),
                                             "_K_C2C_BEFEHL_ERHALTEN", -1);
      // A fighter with an order leaves the selection, so the next click does not redirect him by
      // accident. Those whose order was refused stay selected.
      cmb_SeiteOf(f)->selected = 0;
    }
  }
  for (int i = 0; i < cmb_AktivCount && i < CMB_COMBAT_CHARS; ++i) {
    cmb_CombatChar* f = cmb_Aktive[i];
    ch_Character* fig = cmb_Figur(f);
    d3_Object* o = ch_GetObject(fig);
    if (!o || (fig->flags & 0x40)) continue;
    const bool sel = cmb_SeiteOf(f)->selected != 0;
    // The call is made only when tint and mark disagree, not on each pass. grey() tells the
    // present state from the object's flag.
    if (sel && !grey(o)) d3_Hook.d3t_SetObjectGrey(o, 1);
    else if (!sel && grey(o)) d3_Hook.d3t_SetObjectGrey(o, 0);
  }
  if (inp_RightUp) cmb_AuswahlAufheben();
}

// Goes through the whole table and not only cmb_Aktive, so fighters who have dropped out of the
// active list lose their mark and tint as well.
void cmb_AuswahlAufheben() {
  for (int i = 0; i < CMB_COMBAT_CHARS; ++i) {
    cmb_Seiten[i].selected = 0;
    if (d3_Object* o = ch_GetObject(cmb_Seiten[i].figure); grey(o)) d3_Hook.d3t_SetObjectColor(o, 0, 0, 0);
  }
  d2_ClearMouseItems();
  for (int32_t& w : cmb_Lebensbalken)
    if (w >= 0) d2_CloseWin(w), w = -1;
}

// ---- health bars ----

void cmb_UpdateLebensbalken(cut_Info* info) {
  for (int32_t& w : cmb_Lebensbalken)
    if (w >= 0) d2_CloseWin(w), w = -1;
  for (int i = 0; i < CMB_COMBAT_CHARS; ++i)
    if (cmb_CombatChars[i].slot != GM_SLOT_NONE && cmb_Seiten[i].selected) cmb_ZeigeLebensbalken(info, &cmb_CombatChars[i]);
}

void cmb_ZeigeLebensbalken(cut_Info*, cmb_CombatChar* f) {
  d3_Object* o = ch_GetObject(cmb_Figur(f));
  int32_t r[4] = {};
  // Without a figure or a screen rectangle there is nothing to place the bar at, and no entry is
  // taken.
  if (!o || !d3_GetObjectScreenRect(o, r)) return;
  int32_t* slot = nullptr;
  for (int32_t& w : cmb_Lebensbalken)
    if (w < 0) {
      slot = &w;
      break;
    }
  // With every entry in use, further selected fighters simply get no bar.
  if (!slot) return;
  // The window is 16 wider than the figure on either side, but at least 110. A figure 40 wide
  // would give 72 and gets 110; one 100 wide gets 132.
  const int32_t width = r[2] - r[0] + 32 > 110 ? r[2] - r[0] + 32 : 110;
  const int32_t window = d2_OpenWin(r[0] - 16, r[1] - 16, width, r[3] - r[1] + 32, 0x10);
  if (window < 0) return;
  *slot = window;
  d2_AddObj(0, 0, kGfxEckeL, window);
  d2_AddObj(width - 24, 0, kGfxEckeR, window);
  if (d2_Win* w = d2_GetWin(window)) w->font = kFont;
  gm_Hook.sv_DrawIconBar(4, 4, gm_GetTalentInt(f, 3), kGfxTalent, window);
  const int32_t bar = d2_AddSlider(0, 14, 64, 0, 100, kGfxBalken, 0x442, window);
  if (bar >= 0) d2_SetObjValue(bar, 0, 100, health_percent(f), 0);
}

// ---- the edge arrows ----

void cmb_PfeilZustaende(int32_t H, int32_t V, const bool views[4], int32_t states[4]) {
  // views: left, right, top edge, bottom edge; states: lower, left, right, upper.
  states[1] = H == 0 ? (views[0] ? 1 : 0) : H == 1 ? (views[0] ? 2 : 1) : 0;
  // State 0 hides an arrow, 1 and 2 choose its picture. With H = 0 the arrow shows 1 if its view
  // flag is set. With H = -1 the right arrow shows 2 if the flag is set and 1 if not. With H = 1
  // it is hidden, and the left arrow takes that part.
  states[2] = H == 0 ? (views[1] ? 1 : 0) : H == -1 ? (views[1] ? 2 : 1) : 0;
  states[0] = V == 0 ? (views[2] ? 1 : 0) : V == -1 ? (views[2] ? 2 : 1) : 0;
  states[3] = V == 0 ? (views[3] ? 1 : 0) : V == 1 ? (views[3] ? 2 : 1) : 0;
}

void cmb_DrawOverlay(int32_t H, int32_t V, const bool views[4]) {
  const shp_Bank* bank = static_cast<const shp_Bank*>(d2_GetGfx(kGfxPfeile));
  if (!bank || !d2_WorkSurface) return;
  int32_t s[4];
  cmb_PfeilZustaende(H, V, views, s);
  const int32_t SW = d2_ScreenWidth, SH = d2_ScreenHeight;
  // Only the heights follow the scale, which is measured against a width of 800. There the lower
  // arrow stands at y = 495 and the upper at 75; at a width of 1600 they stand at 1020 and 150.
  const float scale = float(SW) / 800.0f;
  shp_SetClipWindow(0, 0, SW - 1, SH - 1);
  struct Arrow {
    // The picture for state 2 comes before the one for state 1 in this struct, and the rows below
    // rely on that order.
    int32_t x, y, frame2, frame1, state;
  } const arrows[4] = {
      {SW / 2 - 20, int32_t(525.0f * scale - 30.0f), 0, 1, s[0]},
      {8, SH / 2 + 20, 2, 3, s[1]},
      {SW - 40, SH / 2 + 20, 4, 5, s[2]},
      {SW / 2 - 20, int32_t(75.0f * scale), 6, 7, s[3]},
  };
  for (const Arrow& a : arrows)
    if (a.state) shp_ShowShapeFromBank(a.x, a.y, d2_WorkSurface, bank, uint8_t(a.state == 2 ? a.frame2 : a.frame1));
}

// ---- the lists of the start and end screens ----

void cmb_WarenPlatz(int32_t n, int32_t x, int32_t y, int32_t* px, int32_t* py) {
  *px = x + 120 * (n % 5);
  *py = y + 96 * (n / 5);
}

// Lists the raided goods and returns their worth at the town's market price. Filter 1 takes what
// the player's own slot holds, 2 takes the rest, other values take all. Without a window nothing
// is drawn, but the sum is still made.
int32_t cmb_ZeigeWaren(int32_t x, int32_t y, int32_t filter) {
  cmb_Daten* d = cmb_DatenOf(cmb_Cutscene ? cmb_Cutscene : cut_Current);
  if (!d) return 0;
  const int32_t window = current_window();
  const int32_t me = gm_CurrentPlayer ? int32_t(gm_CurrentPlayer->slot) : -1;
  int32_t n = 0, total = 0;
  for (int32_t cart_id : d->carts) {
    if (cart_id == -1) continue;
    gm_ObjektInst* cart = gm_FindObjekt(cart_id);
    gm_ObjektInst* cargo = cart ? gm_FindInListe(gm_Children(cart), 477) : nullptr;
    for (gm_ObjektInst* g = cargo ? gm_Children(cargo) : nullptr; g; g = gm_Next(g)) {
      const int32_t holder = cmb_GetHalterById(g->id);
      if ((filter == 1 && holder != me) || (filter == 2 && holder == me)) continue;
      int32_t px, py;
      // The place advances only for goods that pass the filter, so the grid has no holes. With n =
      // 7 the good stands in column 2 of row 1, at x + 240 and y + 96.
      cmb_WarenPlatz(n++, x, y, &px, &py);
      if (window >= 0) {
        d2_AddObj(px, py, kGfxRahmen, window);
        d2_AddObj(px, py, g->prototype + kIconOffset, window);
      }
      const float price = eval_GetMarktPreis(g->prototype, sv_CurrentStadt);
      char line[48];
      std::snprintf(line, sizeof line, "%i Stk.", int(g->amount));
      if (window >= 0) text_at(px - 16, py - 15, line, kListFont, 80, window);
      io_TextBuffer(line, sizeof line, io_TextRef("%T"), {io_Int(clamp32(int64_t(g->amount) * trunc32(price)))});
      if (window >= 0) text_at(px - 16, py + 52, line, kListFont, 80, window);
      // The sum is cut to a whole number after each good. Two goods of 3 pieces at 2.5 give 7
      // first, then 14 from 14.5.
      total = trunc32(float(total) + price * float(g->amount));
    }
  }
  return total;
}

void cmb_ZeigeKaempfer(const int32_t* ids, int32_t x, int32_t y) {
  if (!ids) return;
  const int32_t window = current_window();
  const d2_Win* w = d2_GetWin(window);
  int32_t count = 0;
  for (int i = 0; i < CMB_KAEMPFER; ++i)
    if (ids[i] != -1) ++count;
  // The extra one in the divisor leaves room at both ends and keeps an empty list from dividing by
  // zero. Three fighters in a window 800 wide stand 188 apart.
  const int32_t step = ((w ? w->width : 800) - 48) / (count + 1);
  for (int i = 0; i < CMB_KAEMPFER; ++i) {
    if (ids[i] == -1) continue;
    const cmb_CombatChar* f = cmb_FindCombatChar(ids[i]);
    if (!f) continue;
    const int32_t px = x + step * (i % 6 + 1), py = y + 100 * (i / 6);
    d2_AddObj(px - 16, py, kGfxHintergrund, window);
    d2_AddObj(px - 4, py, f->portrait, window);
    gm_Hook.sv_DrawIconBar(px, py + 60, gm_GetTalentInt(f, 3), kGfxListTalent, window);
    char line[96];
    health_text(f, line, sizeof line);
    text_at(px - 36, py - 17, line, kListFont, 120, window);
    const cmb_Waffe* W = cmb_GetCharacterWaffe(f);
    if (W->prototype != 0) {
      const int32_t icon = d2_AddObj(px + 40, py + 15, W->prototype + kIconOffset, window);
      if (icon >= 0) d2_SetObjScale(icon, -2);
    }
    if (f->active == 0) {
      // A fallen fighter is dead when his modifier is exactly 20 below his negated vitality, with
      // the fraction cut: a vitality of 87.6 gives -107. Other inactive fighters get the picture
      // for the wounded.
      const bool dead = cmb_GetModifier(f) == int32_t(-cmb_GrownVitalitaet(f)) - 20;
      d2_AddObj(px, py + 6, dead ? kGfxTot : kGfxVerwundet, window);
    }
  }
}
