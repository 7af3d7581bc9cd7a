// The character creation screens: player data, ancestry scene, talents, profession, figure.
#include "shell/menus/choose_player.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "gamestate/gm_beruf.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/txt.h"
#include "shell/ingame/sv_aids.h"
#include "shell/master.h"
#include "shell/menus/main_menu.h"
#include "shell/menus/menu_aids.h"
#include "shell/menus/menu_ops.h"
#include "shell/menus/new_game.h"
#include "shell/menus/new_player.h"
#include "shell/settings.h"
#include "shell/start.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr char DEFAULT_FIRST[] = "Vorname";
constexpr char DEFAULT_FAMILY[] = "Nachname";
constexpr int32_t BUTTON_GAP = 8;

// A form of 0 is one that failed to load. It gives null here without a lookup, so callers have one
// null test for both a missing form and a missing window.
const d2_Win* form_win(int32_t form, int32_t n) { return form > 0 ? d2_GetWin(d2_GetFormWin(form, n)) : nullptr; }

// The first input field among the window's objects from index first, -1 none.
int32_t find_field(int32_t form, int32_t n, int32_t first) {
  const d2_Win* w = form_win(form, n);
  // The result of io_Text is passed straight in as first, and a negative one ends here as no
  // field.
  if (!w || first < 0) return -1;
  // The search starts at first, so a field that stood in the window before the text was written is
  // not taken by mistake.
  for (int32_t i = first; i < w->object_count; ++i)
    if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->kind == D2_OBJ_INPUT) return o->index;
  return -1;
}

d2_InputIcon* field_of(int32_t handle) {
  const d2_Obj* o = d2_GetObj(handle);
  return o && o->kind == D2_OBJ_INPUT ? d2_GetInputIcon(o->kind_value) : nullptr;
}

// Two text buttons side by side at the bottom of window n.
void button_row(int32_t form, int32_t n, int32_t first_text, int32_t out[2]) {
  // Both handles are set before the early return, so a missing window or graphic leaves -1, which
  // build_player_screen reads as no button.
  out[0] = out[1] = -1;
  const d2_Win* w = form_win(form, n);
  int32_t graphic = d2_FindGfx("_BUTTON_RED");
  if (!w || graphic < 0) return;
  int32_t x = BUTTON_GAP * 2;
  for (int32_t i = 0; i < 2; ++i) {
    char label[D2_BUTTON_LABEL] = "";
    io_TextBuffer(label, sizeof label, first_text + i);
    // The button is first made at y 0 because its height is known only once it exists. It is then
    // moved to the bottom edge.
    out[i] = d2_AddTextButton(x, 0, graphic, label, w->index);
    const d2_Obj* o = d2_GetObj(out[i]);
    if (!o) continue;
    // With a window at y 100 of height 200 and a button of height 24, the button lands at 100 +
    // 200 - 24 - 8 = 268.
    d2_MoveObj(o->x, w->y + w->height - o->height - BUTTON_GAP, out[i]);
    x += o->width + BUTTON_GAP * 2;
  }
}

// A graphic of a window made a button whose click id is its graphic.
int32_t graphic_button(int32_t x, int32_t y, int32_t graphic, int32_t window) {
  // A window of -1 opens the object on its own, outside any window, as the figure screen does.
  // Such an object must be deleted by its handle because no form closes it.
  int32_t h = window >= 0 ? d2_AddObj(x, y, graphic, window) : d2_OpenObj(x, y, graphic);
  if (d2_Obj* o = d2_GetObj(h)) {
    o->button = 1;
    o->display_flags |= D2_DF_HIGHLIGHT | D2_DF_MOUSE;
  }
  return h;
}

// A value out of range becomes 0, not the nearest end: with a count of 8, both -1 and 9 give 0.
int32_t clamp_choice(int32_t v, int32_t count) { return v >= 0 && v < count ? v : 0; }

// Stores what main_NewPlayer holds at that moment. main_ChoosePlayer calls it after a cancel too,
// so names and choices already taken are kept for the next time.
void write_network() {
  ls_WriteNetworkString("Name", main_NewPlayer.vorname);
  ls_WriteNetworkString("Familienname", main_NewPlayer.familienname);
  // The coat is stored as its offset, so graphic 1345 is written as 3, and read_network adds the
  // base again.
  ls_WriteNetworkInt("Wappen", main_NewPlayer.wappen - MAIN_WAPPEN_FIRST);
  ls_WriteNetworkInt("Geschlecht", main_NewPlayer.geschlecht);
  ls_WriteNetworkInt("Glauben", main_NewPlayer.glauben);
}

// Fills main_NewPlayer before the screen is built, since the presets and radio selections come
// from it. The numbers are clamped because they are used as selection indexes and as a graphic
// offset.
void read_network() {
  char name[64];
  ls_ReadNetworkString("Name", DEFAULT_FIRST, name, sizeof name);
  menu_CopyName(main_NewPlayer.vorname, sizeof main_NewPlayer.vorname, name);
  ls_ReadNetworkString("Familienname", DEFAULT_FAMILY, name, sizeof name);
  menu_CopyName(main_NewPlayer.familienname, sizeof main_NewPlayer.familienname, name);
  main_NewPlayer.wappen = MAIN_WAPPEN_FIRST + clamp_choice(ls_ReadNetworkInt("Wappen", 0), MAIN_WAPPEN_COUNT);
  main_NewPlayer.geschlecht = uint8_t(clamp_choice(ls_ReadNetworkInt("Geschlecht", 0), 2));
  main_NewPlayer.glauben = uint8_t(clamp_choice(ls_ReadNetworkInt("Glauben", 0), 2));
}

// The handles of one run of the player data screen. A handle or group of -1 was not built, and the
// code using it has to allow for that.
struct PlayerScreen {
  int32_t form = 0;
  int32_t fields[2] = {-1, -1};
  int32_t sex[2] = {-1, -1}, religion[2] = {-1, -1};
  // Not initialised: only the first coat_count entries hold handles.
  int32_t coats[MAIN_WAPPEN_COUNT];
  int32_t coat_count = 0;
  int32_t groups[3] = {-1, -1, -1}; // sex, religion, coats
  int32_t back = -1;
};

// Fills windows 1 to 5, one for each step, and window 6 with the back button. A window that cannot
// be selected is skipped and its handles stay -1. The presets and selections come last because
// they need the finished objects.
void build_player_screen(PlayerScreen& p) {
  if (menu_SetWin(p.form, 1)) {
    int32_t info = -1;
    {
      char up[LS_NAME_SIZE], label[96];
      size_t n = 0;
      // The cast to uint8_t is needed because toupper is undefined for negative char values, which
      // letters outside ASCII can have. The loop stops one short of the buffer to leave room for
      // the closing 0.
      for (; ls_Settings.stadt[n] && n + 1 < sizeof up; ++n) up[n] = char(toupper(uint8_t(ls_Settings.stadt[n])));
      up[n] = 0;
      snprintf(label, sizeof label, "_STADTAUSWAHL_%s_INFO+0", up);
      info = menu_FindLabel(label);
    }
    // A city without an info label is shown by its plain name from the settings.
    io_Text(MAIN_TXT_PLAYER_CITY, {info >= 0 ? io_Id(info) : io_Str(ls_Settings.stadt)});
    p.fields[0] = find_field(p.form, 1, io_Text(MAIN_TXT_FIRST_NAME, {io_Id(MAIN_TXT_FIRST_FIELD)}));
  }
  if (menu_SetWin(p.form, 2))
    p.fields[1] = find_field(p.form, 2, io_Text(MAIN_TXT_FAMILY_NAME, {io_Id(MAIN_TXT_FAMILY_FIELD)}));
  if (menu_SetWin(p.form, 3)) {
    io_Text(MAIN_TXT_SEX);
    button_row(p.form, 3, MAIN_TXT_MALE, p.sex);
  }
  if (menu_SetWin(p.form, 4)) {
    io_Text(MAIN_TXT_RELIGION);
    // button_row takes two consecutive text numbers, here 5861 and 5862, so the button's index is
    // also the value stored in glauben.
    button_row(p.form, 4, MAIN_TXT_RELIGION_A, p.religion);
  }
  if (menu_SetWin(p.form, 5)) {
    io_Text(MAIN_TXT_WAPPEN);
    const d2_Win* w = form_win(p.form, 5);
    // At least one per row: a narrow window would give none.
    int32_t per_row = (w->width - 32) / MAIN_WAPPEN_CELL;
    if (per_row < 1) per_row = 1;
    for (int32_t i = 0; i < MAIN_WAPPEN_COUNT; ++i) {
      // Coats fill the rows from left to right. A window 230 wide gives (230 - 32) / 48 = 4 per
      // row, so coat 5 stands in column 1 of row 1, at x 128 and y 80.
      int32_t h = graphic_button(MAIN_WAPPEN_X + MAIN_WAPPEN_CELL * (i % per_row),
                                 MAIN_WAPPEN_Y + MAIN_WAPPEN_CELL * (i / per_row), MAIN_WAPPEN_FIRST + i, w->index);
      // Failed buttons leave no gap, so a position in coats need not be the coat's number. The
      // selection therefore goes through the object's id, here and in main_ChoosePlayer.
      if (h >= 0) p.coats[p.coat_count++] = h;
    }
  }
  if (menu_SetWin(p.form, 6)) {
    int32_t objects[1];
    if (menu_WinObjects(p.form, 6, io_Text(MAIN_TXT_BACK), objects, 1) == 1) p.back = objects[0];
  }
  const char* names[2] = {main_NewPlayer.vorname, main_NewPlayer.familienname};
  for (int32_t i = 0; i < 2; ++i) {
    d2_SetInputMax(p.fields[i], MAIN_NAME_CHARS);
    if (d2_InputIcon* f = field_of(p.fields[i])) d2_SetInputPreset(f, names[i]);
  }
  // A pair becomes a group only when both buttons exist. With one missing, the index in the group
  // would no longer equal the stored value 0 or 1.
  int32_t sex_count = (p.sex[0] >= 0) + (p.sex[1] >= 0);
  int32_t religion_count = (p.religion[0] >= 0) + (p.religion[1] >= 0);
  p.groups[0] = sex_count == 2 ? menu_MakeGroup(p.sex, 2) : -1;
  p.groups[1] = religion_count == 2 ? menu_MakeGroup(p.religion, 2) : -1;
  p.groups[2] = menu_MakeGroup(p.coats, p.coat_count);
  d2_SetRadioSelection(p.groups[0], main_NewPlayer.geschlecht);
  d2_SetRadioSelection(p.groups[1], main_NewPlayer.glauben);
  for (int32_t i = 0; i < p.coat_count; ++i)
    if (const d2_Obj* o = d2_GetObj(p.coats[i]); o && o->id == main_NewPlayer.wappen) d2_SetRadioSelection(p.groups[2], i);
}

// Windows 1 to 5 shown up to the step, hidden after it; the names' steps take the keys.
void show_step(const PlayerScreen& p, int32_t step) {
  // Step i belongs to window i + 1: step 2 shows windows 1 to 3 and hides 4 and 5. Window 6 with
  // the back button is not touched.
  for (int32_t i = 0; i < MAIN_PLAYER_STEPS; ++i)
    if (const d2_Win* w = form_win(p.form, i + 1)) d2_ShowObj(w->placeholder, i <= step);
  // The step is tested first because fields has entries for steps 0 and 1 only.
  if (step < 2 && p.fields[step] >= 0)
    d2_SetInputFocus(p.fields[step]);
  else
    d2_DropInputFocus();
}

// Valid for steps 0 and 1 only, as step indexes fields. Without an input field the name stays as
// read_network left it.
void take_name(const PlayerScreen& p, int32_t step) {
  char* out = step == 0 ? main_NewPlayer.vorname : main_NewPlayer.familienname;
  const d2_InputIcon* f = field_of(p.fields[step]);
  if (!f) return;
  char name[MAIN_NAME_CHARS + 1];
  menu_CopyName(name, sizeof name, f->text);
  menu_CopyName(out, sizeof main_NewPlayer.vorname, name);
}

} // namespace

// A step counter from 0 to 5 drives the screen: each choice moves it on, going back lowers it, and
// 5 means finished. The result stays 0 unless step 5 is reached, so a cancel or a form that did
// not load both return 0.
int32_t main_ChoosePlayer(int32_t word, int32_t) {
  const sv_ScreenId self = sv_ScreenIdOf(main_ChoosePlayer);
  read_network();
  PlayerScreen p;
  p.form = menu_LoadForm(MAIN_FORM_PLAYER, "main_ChoosePlayer");
  int32_t result = 0;
  if (p.form) {
    d2_CenterForm(p.form);
    build_player_screen(p);
    int32_t step = 0;
    show_step(p, step);
    while (MASTER(self, word)) {
      // Steps 2, 3 and 4 use groups 0, 1 and 2. The name steps have no group.
      int32_t group = step >= 2 && step <= 4 ? p.groups[step - 2] : -1;
      // The group is updated before the step is handled, because a click on a coat ends the screen
      // in this same frame and the selection is read below.
      if (group >= 0) d2_UpdateRadioGroup(group);
      int32_t clicked = menu_ClickedObj();
      int32_t before = step;
      // The test for clicked >= 0 matters when the back button is missing: both values would then
      // be -1, and every frame without a click would count as going back.
      if (menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE || (clicked >= 0 && clicked == p.back)) {
        if (step == 0) {
          // This only asks for the close. The loop ends when the next MASTER call returns false,
          // so continue skips the rest of this frame's work.
          sv_CloseTopScreens(1);
          continue;
        }
        --step;
      } else if (step < 2) {
        if (inp_LastKey == MENU_KEY_RETURN) {
          take_name(p, step);
          ++step;
        }
      } else if (step == 2 || step == 3) {
        const int32_t* pair = step == 2 ? p.sex : p.religion;
        // The index of the clicked button is the stored value. Return does nothing in these two
        // steps; only a click on a button moves on.
        int32_t k = menu_IndexOf(clicked, pair, 2);
        if (k >= 0) {
          (step == 2 ? main_NewPlayer.geschlecht : main_NewPlayer.glauben) = uint8_t(k);
          ++step;
        }
      } else if (step == 4) {
        // Coat ids run from 1342 to 1349. Return accepts the coat that is already selected.
        bool coat = d2_ClickId >= MAIN_WAPPEN_FIRST && d2_ClickId < MAIN_WAPPEN_FIRST + MAIN_WAPPEN_COUNT;
        if (coat || inp_LastKey == MENU_KEY_RETURN) ++step;
      }
      if (step == MAIN_PLAYER_STEPS) {
        main_NewPlayer.alter = MAIN_PLAYER_AGE;
        // The selection is a position in the group, so the coat comes from the member's id. With
        // no group or no selection, the coat from read_network stays.
        int32_t k = p.groups[2] >= 0 ? d2_RadioGroups[p.groups[2]].selected : -1;
        if (const d2_Obj* o = k >= 0 ? d2_GetObj(d2_RadioGroups[p.groups[2]].members[k]) : nullptr)
          main_NewPlayer.wappen = o->id;
        // This screen knows no parents. main_ChooseTalente sets both looks later from the parents'
        // talent lines.
        main_NewPlayer.vater_aussehen = main_NewPlayer.mutter_aussehen = 0;
        result = 1;
        sv_CloseTopScreens(1);
        continue;
      }
      if (step != before) show_step(p, step);
    }
    d2_DropInputFocus();
    // The groups hold handles of objects in the form, so they are released before the form closes.
    for (int32_t g : p.groups)
      if (g >= 0) d2_ClearRadioGroup(g);
    d2_CloseForm(p.form);
  }
  write_network();
  return result;
}

// Shows one picture button per offered group and takes the first click on one. It returns 0 when
// the form is missing, no button could be made, or the screen is closed from elsewhere.
int32_t main_ChooseBeruf(int32_t word) {
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseBeruf);
  int32_t form = menu_LoadForm(MAIN_FORM_PROFESSION, "main_ChooseBeruf");
  if (!form) return 0;
  d2_CenterForm(form);
  int32_t objects[MAIN_GROUPS];
  int32_t count = 0;
  if (menu_SetWin(form, 0)) {
    io_Text(MAIN_TXT_PROFESSION);
    int32_t window = d2_GetFormWin(form, 0);
    for (int32_t i = 0; i < MAIN_GROUPS; ++i) {
      // Three columns: i = 4 is column 1 of row 1, at x 196 and y 180.
      int32_t x = 100 + 96 * (i % 3), y = 100 + 80 * (i / 3);
      int32_t h = graphic_button(x, y, MAIN_GFX_GROUP_BASE + MAIN_GROUP[i], window);
      const d2_Obj* o = d2_GetObj(h);
      if (!o) continue;
      objects[count++] = h;
      char label[D2_LABEL_SIZE] = "";
      io_TextBuffer(label, sizeof label, MAIN_TXT_GROUP_BASE + MAIN_GROUP[i]);
      d2_AddText(x, y + o->height + 2, label, window);
    }
  }
  int32_t group = menu_MakeGroup(objects, count);
  int32_t result = 0;
  // Without a single button nothing could be chosen, so the loop is not entered and the result is
  // 0.
  while (count > 0 && MASTER(self, word)) {
    if (group >= 0) d2_UpdateRadioGroup(group);
    for (int32_t i = 0; i < MAIN_GROUPS; ++i)
      if (d2_ClickId == MAIN_GFX_GROUP_BASE + MAIN_GROUP[i]) {
        // The group number is used, not the index i. The two differ, as the last entry, at i = 7,
        // is group 11 with click id 1360.
        main_NewPlayer.beruf = gm_GetBerufId(MAIN_GROUP[i], 1);
        char name[64] = "", line[128];
        io_TextBuffer(name, sizeof name, MAIN_TXT_GROUP_BASE + MAIN_GROUP[i]);
        std::snprintf(line, sizeof line, "profession group chosen: %i (%s), profession %i", int(MAIN_GROUP[i]), name,
                      int(main_NewPlayer.beruf));
        err_Log("main_ChooseBeruf", __LINE__, line, ERR_CH_ERROR);
        result = 1;
        // The click is used up here, so the screen that follows cannot take it a second time.
        d2_ClickId = -1;
        sv_CloseTopScreens(1);
        // Leaves only the search through the groups. The frame loop ends at its next MASTER call.
        break;
      }
  }
  if (group >= 0) d2_ClearRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

main_TalentState main_TalentsStart(int32_t father_line, int32_t mother_line) {
  main_TalentState s{};
  for (int32_t line : {father_line, mother_line})
    if (line >= 0 && line < 5) s.value[line] += MAIN_PARENT_TALENT;
  // The inherited share is also the lower limit, so only points added on the talent screen can be
  // taken back.
  for (int32_t i = 0; i < 5; ++i) s.minimum[i] = s.value[i];
  s.free = MAIN_FREE_TALENT;
  return s;
}

// Testing against the limit is enough, without looking at the step size: 63 and 126 are multiples
// of 21, so a value above its minimum is at least one full step above it.
bool main_TalentCanMinus(const main_TalentState& s, int32_t t) { return t >= 0 && t < 5 && s.value[t] > s.minimum[t]; }
// The free points also move in steps of 21 from 126, so any amount above 0 pays for a full step.
bool main_TalentCanPlus(const main_TalentState& s, int32_t t) {
  return t >= 0 && t < 5 && s.free > 0 && s.value[t] < MAIN_TALENT_MAX;
}
// Points only move between the talent and the free pool, so their sum stays constant. The check is
// repeated here, which makes a call for a talent at its minimum harmless.
void main_TalentMinus(main_TalentState& s, int32_t t) {
  if (!main_TalentCanMinus(s, t)) return;
  s.value[t] -= MAIN_TALENT_STEP;
  s.free += MAIN_TALENT_STEP;
}
// With the value at 105 and 21 points free, one call gives 126 and 0. After that no talent can
// rise until another is lowered.
void main_TalentPlus(main_TalentState& s, int32_t t) {
  if (!main_TalentCanPlus(s, t)) return;
  s.value[t] += MAIN_TALENT_STEP;
  s.free -= MAIN_TALENT_STEP;
}
bool main_TalentCanConfirm(const main_TalentState& s) { return s.free == 0; }

namespace {

// These handles last only until the next draw_talents, which replaces them all.
struct TalentScreen {
  int32_t form = 0;
  int32_t minus[5], plus[5];
  int32_t ok = -1;
};

// Rebuilds the whole talent window from the state after each change. Handles from before the call
// are no longer valid, so a caller must look up the clicked row first.
void draw_talents(TalentScreen& t, const main_TalentState& s) {
  int32_t window = d2_GetFormWin(t.form, 1);
  const d2_Win* w = d2_GetWin(window);
  // All handles are reset before the early returns, so none from the earlier drawing is left
  // behind.
  for (int32_t i = 0; i < 5; ++i) t.minus[i] = t.plus[i] = -1;
  t.ok = -1;
  if (!w) return;
  d2_ClearWin(window, 0);
  if (!menu_SetWin(t.form, 1)) return;
  for (int32_t i = 0; i < 5; ++i) {
    int32_t y = 28 + 37 * i;
    io_Text("%s:$N", {io_Id(MAIN_TXT_TALENT_NAME + i)});
    main_MenuOp.sv_DrawIconBar(210, y, MAIN_GFX_TALENT_BAR, s.value[i], window);
    t.minus[i] = graphic_button(w->width - 44, y, MAIN_GFX_MINUS, window);
    t.plus[i] = graphic_button(w->width - 24, y, MAIN_GFX_PLUS, window);
    // The buttons are enabled by the same tests that main_TalentMinus and main_TalentPlus apply,
    // so display and rules agree.
    d2_EnableObj(t.minus[i], main_TalentCanMinus(s, i));
    d2_EnableObj(t.plus[i], main_TalentCanPlus(s, i));
  }
  io_Text(MAIN_TXT_TALENT_FREE);
  main_MenuOp.sv_DrawIconBar(210, 236, MAIN_GFX_TALENT_BAR, s.free, window);
  int32_t objects[1];
  if (menu_WinObjects(t.form, 1, io_Text(MAIN_TXT_TALENT_OK), objects, 1) == 1) t.ok = objects[0];
  d2_EnableObj(t.ok, main_TalentCanConfirm(s));
}

} // namespace

// Needs the parents' lines in main_Abstammung, which main_ChooseEltern fills. The points are spent
// on a local state and reach main_NewPlayer only on confirmation, so a cancel leaves the stored
// talents alone and a new call starts again from the minima.
int32_t main_ChooseTalente() {
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseTalente);
  for (int32_t i = 6; i < MAIN_ABSTAMMUNG_SIZE; ++i) main_Abstammung[i] = 0;
  int32_t father = main_Abstammung[MAIN_SLOT_FATHER], mother = main_Abstammung[MAIN_SLOT_MOTHER];
  main_TalentState s = main_TalentsStart(father, mother);
  // Entries 6 to 10 record the inherited talents, not the values reached on the screen.
  for (int32_t i = 0; i < 5; ++i) main_Abstammung[6 + i] = s.minimum[i];
  TalentScreen t;
  t.form = menu_LoadForm(MAIN_FORM_TALENT, "main_ChooseTalente");
  if (!t.form) return 0;
  d2_CenterForm(t.form);
  sv_RestoreWindowPos(d2_GetFormWin(t.form, 0), 0);
  if (menu_SetWin(t.form, 0)) io_Text(MAIN_TXT_TALENT_TITLE);
  draw_talents(t, s);
  int32_t result = 0;
  while (MASTER(self, MAIN_WORD_CREATION)) {
    if (menu_RightClick() || d2_ClickId == MENU_ID_CANCEL) {
      sv_CloseTopScreens(1);
    } else if ((d2_ClickId == MENU_ID_OK || inp_LastKey == MENU_KEY_RETURN) && main_TalentCanConfirm(s)) {
      // The values are at most 126, so they fit into uint8_t.
      for (int32_t i = 0; i < 5; ++i) main_NewPlayer.talente[i] = uint8_t(s.value[i]);
      main_NewPlayer.vater_aussehen = father >= 0 && father < 5 ? MAIN_FATHER_LOOKS[father] : 0;
      main_NewPlayer.mutter_aussehen = mother >= 0 && mother < 5 ? MAIN_MOTHER_LOOKS[mother] : 0;
      result = 1;
      sv_CloseTopScreens(1);
    } else if (d2_ClickId == MAIN_GFX_MINUS || d2_ClickId == MAIN_GFX_PLUS) {
      // All five rows share the same two graphics, so the click id tells only plus or minus. The
      // row is found through the handle of the clicked object.
      int32_t clicked = menu_ClickedObj();
      int32_t k = menu_IndexOf(clicked, t.minus, 5);
      if (k >= 0) main_TalentMinus(s, k);
      k = menu_IndexOf(clicked, t.plus, 5);
      if (k >= 0) main_TalentPlus(s, k);
      // The click is cleared before the redraw, so one click moves one step.
      d2_ClickId = -1;
      draw_talents(t, s);
    }
  }
  d2_CloseForm(t.form);
  return result;
}

// Every sex other than 0 gets the female list. The lists differ in length, 8 and 7, so an index
// must be kept within the count returned here.
const main_FigureModel* main_FigureModels(int32_t sex, int32_t* count) {
  if (count) *count = sex == 0 ? MAIN_MALE_MODELS : MAIN_FEMALE_MODELS;
  return sex == 0 ? MAIN_MALE_MODEL : MAIN_FEMALE_MODEL;
}

int32_t main_FigureStep(int32_t index, int32_t delta, int32_t count) {
  // Guards the remainder below against a division by zero.
  if (count <= 0) return 0;
  // The remainder keeps the sign of the dividend: from 0 back by 1 in a list of 8 gives -1, which
  // becomes 7. Forward from 7 gives 8 % 8 = 0.
  int32_t i = (index + delta) % count;
  return i < 0 ? i + count : i;
}

// Shows one body model at a time in the 3D scene and swaps it when the index changes. The model is
// stored in main_NewPlayer as soon as it is shown, so confirming only closes the screen, and a
// cancel leaves the last shown model there.
int32_t main_ChooseFigur() {
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseFigur);
  d3_Object* dummy = d3_FindObject(nullptr, D3_WALK_ALL, MAIN_DUMMY_PLAYER, nullptr);
  d3_Vec3 pos = {};
  // Without the dummy the position stays at the origin and the screen still runs.
  if (dummy) d3_GetWorldPos(dummy, &dummy->pos, &pos);
  float s = d2_ScreenScale;
  // The positions are scaled by hand because these buttons belong to no window. At a scale of 1.5
  // the right arrow stands at x 720.
  int32_t right = graphic_button(int32_t(480 * s), int32_t(370 * s), MAIN_GFX_RIGHT, -1);
  int32_t left = graphic_button(int32_t(330 * s), int32_t(370 * s), MAIN_GFX_LEFT, -1);
  int32_t ok = graphic_button(int32_t(400 * s), int32_t(415 * s), MAIN_GFX_FIGURE_OK, -1);
  int32_t count = 0;
  const main_FigureModel* models = main_FigureModels(main_NewPlayer.geschlecht, &count);
  // No index equals -1, so the first pass that gets this far builds model 0.
  int32_t index = 0, shown = -1, result = 0;
  ch_Character* figure = nullptr;
  while (MASTER(self, MAIN_WORD_CREATION)) {
    if (menu_RightClick()) {
      sv_CloseTopScreens(1);
      continue;
    }
    if (inp_LastKey == MENU_KEY_KP_PLUS || d2_ClickId == MAIN_GFX_RIGHT) index = main_FigureStep(index, 1, count);
    if (inp_LastKey == MENU_KEY_KP_MINUS || d2_ClickId == MAIN_GFX_LEFT) index = main_FigureStep(index, -1, count);
    if (inp_LastKey == MENU_KEY_RETURN || d2_ClickId == MAIN_GFX_FIGURE_OK) {
      result = 1;
      sv_CloseTopScreens(1);
      continue;
    }
    // Everything below runs only when another model was selected.
    if (index == shown) continue;
    shown = index;
    main_MenuOp.evt_StartEffect(MAIN_EFFECT_FIGURE, &pos, pos.y + 20.0f, 40.0f, 90.0f);
    if (figure) {
      main_MenuOp.ch_PlayAction(figure, MAIN_FIGURE_ACTION, 0);
      // Draws frames outside the screen stack until the old figure has finished its leaving
      // action. It also stops when MASTER returns false, so a close does not hang here.
      while (main_MenuOp.ch_IsBusy(figure) && MASTER(0, MAIN_WORD_CREATION)) {
      }
      ch_Delete(figure);
    }
    menu_CopyName(main_NewPlayer.figur_modell, sizeof main_NewPlayer.figur_modell, models[index].name);
    // The patrizier_MANN2 with number 87 gives id 1462 + 87 = 1549.
    main_NewPlayer.figur_id = MAIN_FIGURE_BASE + models[index].number;
    figure = ch_CreateWithMesh(models[index].name, &pos);
    if (figure) {
      // The new figure starts invisible and is brought in by its appearing action.
      ch_SetVisible(figure, 0);
      main_MenuOp.ch_PlayAction(figure, MAIN_FIGURE_ACTION, 1);
    }
  }
  if (figure) ch_Delete(figure);
  // No form owns the three buttons, so they are deleted one by one.
  for (int32_t h : {right, left, ok})
    if (h >= 0) d2_DeleteObj(h);
  return result;
}

namespace {

// Kept at the same index as its entry in MAIN_CANDIDATE. A null figure means the candidate could
// not be placed, and the loops skip it.
struct Candidate {
  ch_Character* figure = nullptr;
  int32_t slot = -1; // the slot it stands in, -1 not assigned
};

} // namespace

// Runs the full creation inside one screen: father, then mother, are picked in the 3D scene, and
// the talent, profession and figure screens follow as nested loops. A cancel in the talents ends
// everything with 0, while a cancel in the figure screen leads back to the talents with the
// parents kept.
int32_t main_ChooseEltern() {
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseEltern);
  // Unchosen slots need -1 because 0 is a valid talent line.
  for (int32_t i = 0; i < MAIN_ABSTAMMUNG_SIZE; ++i) main_Abstammung[i] = i < MAIN_SLOTS ? -1 : 0;
  main_MenuOp.sv_ResetStatusTexts();
  d3_Hook.d3_SetUniverse(1, false);
  d2_HidePicture(MAIN_MENU_PICTURE); // the ancestry hall is seen whole
  Candidate cand[MAIN_CANDIDATES];
  bool sexes[2] = {false, false};
  for (int32_t i = 0; i < MAIN_CANDIDATES; ++i) {
    const main_Candidate& c = MAIN_CANDIDATE[i];
    d3_Object* dummy = d3_FindObject(nullptr, D3_WALK_ALL, c.dummy, nullptr);
    if (!dummy) continue;
    d3_Vec3 pos;
    d3_GetWorldPos(dummy, &dummy->pos, &pos);
    cand[i].figure = ch_CreateWithMesh(c.model, &pos);
    if (!cand[i].figure) continue;
    main_MenuOp.ch_PlaceCandidate(cand[i].figure, dummy, MAIN_CANDIDATE_SPEED);
    char tip[256] = "";
    io_TextBuffer(tip, sizeof tip, c.tooltip);
    main_MenuOp.RegisterStatusText(ch_GetObject(cand[i].figure), c.model, tip);
    // Set only after the figure exists, so the check below counts parents that really stand in the
    // scene.
    sexes[c.sex] = true;
  }
  d2_CursorHidden = 0;
  // Shared by the early return and the normal end, so the figures and their status texts are
  // removed on both ways out.
  auto cleanup = [&]() {
    for (Candidate& c : cand)
      if (c.figure) ch_Delete(c.figure);
    main_MenuOp.sv_ResetStatusTexts();
  };
  // Without a male and a female candidate the parents cannot be chosen.
  if (!sexes[0] || !sexes[1]) {
    err_Log("main_ChooseEltern", __LINE__, "the ancestry scene has no candidate parents", ERR_CH_ERROR);
    cleanup();
    return 0;
  }
  int32_t header = menu_LoadForm(MAIN_FORM_CITY_HEADER, "main_ChooseEltern");
  if (header) d2_ScaleFormPos(header, 1);
  int32_t result = 0;
  bool refresh = true, talents = false;
  while (MASTER(self, MAIN_WORD_CREATION)) {
    // The slot to fill is worked out afresh each frame from main_Abstammung: the father first,
    // then the mother, and -1 once both are set.
    int32_t slot = main_Abstammung[MAIN_SLOT_FATHER] < 0   ? MAIN_SLOT_FATHER
                   : main_Abstammung[MAIN_SLOT_MOTHER] < 0 ? MAIN_SLOT_MOTHER
                                                           : -1;
    // The header text and the camera flight start once per request, not every frame.
    if (refresh && slot >= 0) {
      refresh = false;
      if (header) {
        d2_ClearWin(d2_GetFormWin(header, 0), 0);
        if (menu_SetWin(header, 0)) io_Text(MAIN_TXT_PARENT_SLOT, {io_Id(MAIN_TXT_SLOT_NAME + slot)});
      }
      main_MenuOp.d3_FlyCamera(slot, MAIN_CAMERA_TICKS);
    }
    if (menu_RightClick()) {
      sv_CloseTopScreens(1);
      continue;
    }
    // A click id of -1 means that no 2D object took the click, so it is meant for the scene.
    if (slot >= 0 && inp_Frame.left_pressed && d2_ClickId == -1) {
      d3_Object* under = main_MenuOp.d3_PickObject(MAIN_PICK_MASK);
      for (int32_t i = 0; under && i < MAIN_CANDIDATES; ++i) {
        if (!cand[i].figure || ch_GetObject(cand[i].figure) != under) continue;
        // Set before the choice is checked, so a refused candidate also brings the header and the
        // camera back to the open slot.
        refresh = true;
        // Both sides must agree: the father's slot needs sex 0, the mother's slot any other.
        bool fits = (slot == MAIN_SLOT_FATHER) == (MAIN_CANDIDATE[i].sex == 0);
        if (cand[i].slot >= 0 || !fits) break;
        // The talent line is stored, not the candidate's index, because the talents and looks are
        // derived from the line.
        main_Abstammung[slot] = MAIN_CANDIDATE[i].line;
        cand[i].slot = slot;
        main_MenuOp.ch_WalkTo(cand[i].figure, d3_FindObject(nullptr, D3_WALK_ALL, MAIN_SLOT_DUMMY[slot], nullptr));
        break;
      }
      continue;
    }
    if (slot >= 0) continue;
    if (!talents) {
      // The camera flies home only once, even when the talents are opened again after a cancelled
      // figure.
      talents = true;
      if (header) {
        d2_ClearWin(d2_GetFormWin(header, 0), 0);
        d2_ShowForm(header, 0);
      }
      main_MenuOp.d3_FlyCamera(MAIN_CAMERA_HOME, MAIN_CAMERA_TICKS);
    }
    if (!main_ChooseTalente()) {
      sv_CloseTopScreens(1);
      continue;
    }
    // The figure screen opens only after a profession was chosen. If either returns 0, the loop
    // goes on and reaches the talents again.
    if (main_ChooseBeruf(MAIN_WORD_CHAIN) && main_ChooseFigur()) {
      result = 1;
      sv_CloseTopScreens(1);
      continue;
    }
    if (header) d2_ShowForm(header, 1); // the talents again on the next frame
  }
  if (result) {
    const main_NewPlayerRecord& p = main_NewPlayer;
    char line[192];
    std::snprintf(line, sizeof line, "full creation: father line %i, mother line %i, talents %i %i %i %i %i, figure %s",
                  int(main_Abstammung[MAIN_SLOT_FATHER]), int(main_Abstammung[MAIN_SLOT_MOTHER]), int(p.talente[0]),
                  int(p.talente[1]), int(p.talente[2]), int(p.talente[3]), int(p.talente[4]), p.figur_modell);
    err_Log("main_ChooseEltern", __LINE__, line, ERR_CH_ERROR);
    // The wait for the fade runs on frames outside the stack, as this screen is already closed.
    // The quit flag is tested as well, so that ending the program does not wait for the fade.
    d2_FadeInfo* fade = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", MAIN_BLACK_TICKS, D2_FADE_IN);
    while (fade && !(fade->flags & D2_FADE_DONE) && !main_QuitProgram) MASTER(0, MAIN_WORD_CREATION);
    if (fade) d2_RemoveFade(fade);
  }
  // The figures are deleted after the fade, so they do not vanish while the scene can still be
  // seen.
  cleanup();
  if (header) d2_CloseForm(header);
  return result;
}
