// The new-game chain: New game, the city choice on the map table, the difficulty, the
// history and mission choice, the intro choice.
#include "shell/menus/new_game.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_savegame.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "shell/master.h"
#include "shell/menus/choose_player.h"
#include "shell/menus/main_menu.h"
#include "shell/menus/menu_aids.h"
#include "shell/menus/menu_ops.h"
#include "shell/menus/new_player.h"
#include "shell/missions/main_auftrag.h"
#include "shell/settings.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

// The difficulty the level buttons show.
uint8_t& difficulty() { return main_Difficulty; }

// Every message of this chain goes out on the error channel with code 0, skipped templates
// included.
void log_line(const char* text) { err_Log("new_game", 0, text, ERR_CH_ERROR); }

// Writes at most size - 1 characters and then the terminator, so size must be at least 1; a null
// input gives an empty string. The cast to uint8_t keeps characters above 127 from reaching
// toupper as negative values.
void upper(char* out, size_t size, const char* in) {
  size_t n = 0;
  for (; in && in[n] && n + 1 < size; ++n) out[n] = char(toupper(uint8_t(in[n])));
  out[n] = 0;
}

// The id of a town's label ("_STADTAUSWAHL_<TOWN>_<KIND>+0"), -1 none.
int32_t town_label(const char* town, const char* kind) {
  // The label holds the town in capitals: "Berlin" with kind "INFO" looks up
  // "_STADTAUSWAHL_BERLIN_INFO+0".
  char up[MAIN_TOWN_NAME + 1], label[96];
  upper(up, sizeof up, town);
  snprintf(label, sizeof label, "_STADTAUSWAHL_%s_%s+0", up, kind);
  return menu_FindLabel(label);
}

// Tries the path as given, then without its first component: "a/b" falls back to "b". The caller
// must build its file paths from *used, not from path, or files found through the fallback would
// not open.
tp_vfs_dir* find_dir(const char* path, const char** used) {
  *used = path;
  if (tp_vfs_dir* d = vfs_FindDir(path, vfs_Root)) return d;
  // The game path is often the data folder itself: its cities then lie right below it.
  const char* slash = strchr(path, '/');
  if (!slash) return nullptr;
  *used = slash + 1;
  return vfs_FindDir(slash + 1, vfs_Root);
}

bool ends_with_nocase(const char* name, const char* ext) {
  size_t n = strlen(name), e = strlen(ext);
  // A name that is nothing but the extension does not count. For "berlin.cty" and ".CTY" n is 10
  // and e is 4, so the comparison starts at index 6.
  if (n <= e) return false;
  for (size_t i = 0; i < e; ++i)
    if (toupper(uint8_t(name[n - e + i])) != toupper(uint8_t(ext[i]))) return false;
  return true;
}

// The city choice's 3D objects and forms.
struct City {
  // Only the first count entries are set, without gaps. The points and the pennant live until
  // close_city kills them; selection merely refers to one of the points.
  d3_Object* points[MAIN_MAX_TOWNS] = {};
  int32_t count = 0;
  d3_Object* pennant = nullptr;
  d3_Object* selection = nullptr;
  // 0 stands for a form that did not load; every use checks for it, so the screen still runs
  // without its forms.
  int32_t header = 0, form = 0;
};

void show_forms(const City& c, int32_t shown) {
  if (c.header) d2_ShowForm(c.header, shown);
  if (c.form) d2_ShowForm(c.form, shown);
}

// Compares addresses, so an object that merely has a matching name but was not created by
// open_points is not accepted as a town.
d3_Object* find_point(const City& c, const d3_Object* obj) {
  for (int32_t i = 0; i < c.count; ++i)
    if (c.points[i] == obj) return c.points[i];
  return nullptr;
}

// A new selection: the pennant flies there, the town becomes the current city and its
// description shows in window 1.
void select_town(City& c, d3_Object* point) {
  c.selection = point;
  if (c.pennant) main_MenuOp.d3_FlyObject(c.pennant, point, MAIN_FLIGHT_TICKS);
  // The town is whatever follows the prefix in the object's name, so point must be an object named
  // by main_ShowStadtPunkt. This name goes into ls_Settings.stadt, where the accepted city is
  // held.
  const char* town = point->name + strlen(MAIN_POINT_PREFIX);
  menu_CopyName(ls_Settings.stadt, sizeof ls_Settings.stadt, town);
  if (c.form) {
    // Cleared before the label is looked up, so a town without a description leaves an empty
    // window instead of the previous town's text.
    d2_ClearWin(d2_GetFormWin(c.form, 1), 0);
    int32_t label = town_label(town, "BESCHR");
    if (label >= 0 && menu_SetWin(c.form, 1)) {
      io_Text(label);
      io_Text("$A");
      io_Text(label + 1);
    }
  }
  // The selected point is hidden because the pennant takes its place; the point left behind
  // becomes visible again.
  for (int32_t i = 0; i < c.count; ++i) d3_ShowObject(c.points[i], c.points[i] != point);
}

// Without a town point to select (no map table scene), the town OK takes, the settings' one,
// is still named and described in window 1.
void describe_settings_town(const City& c) {
  if (!c.form || !ls_Settings.stadt[0] || !menu_SetWin(c.form, 1)) return;
  d2_ClearWin(d2_GetFormWin(c.form, 1), 0);
  const int32_t info = town_label(ls_Settings.stadt, "INFO");
  if (info >= 0)
    io_Text(info);
  else {
    // A name from the settings stays text: no format code of it runs.
    char name[2 * sizeof ls_Settings.stadt + 8];
    // Escaped because io_Text interprets format codes; the buffer has room for twice the length of
    // the settings field.
    io_EscapeLiteral(ls_Settings.stadt, name, int32_t(sizeof name));
    io_Text(io_TextRef(name));
  }
  const int32_t label = town_label(ls_Settings.stadt, "BESCHR");
  if (label >= 0) {
    io_Text("$A");
    io_Text(label);
    io_Text("$A");
    io_Text(label + 1);
  }
}

void open_points(City& c, int32_t network) {
  char names[MAIN_MAX_TOWNS][MAIN_TOWN_NAME + 1];
  int32_t n = network ? main_ListStadtTemplates(MAIN_NET_DIR, MAIN_NET_EXT, names, MAIN_MAX_TOWNS)
                      : main_ListStadtTemplates(MAIN_CITY_DIR, MAIN_CITY_EXT, names, MAIN_MAX_TOWNS);
  for (int32_t i = 0; i < n; ++i) {
    d3_Object* point = main_ShowStadtPunkt(names[i]);
    // A template whose town has no place in the scene is dropped here, so an index into c.points
    // need not match the one into names.
    if (!point) continue;
    char name[D3_NAME_SIZE], tip[256];
    snprintf(name, sizeof name, "%s%s", MAIN_POINT_PREFIX, names[i]);
    int32_t info = town_label(names[i], "INFO");
    if (info >= 0)
      io_TextBuffer(tip, sizeof tip, info);
    else
      menu_CopyName(tip, sizeof tip, names[i]);
    // The name is built exactly as main_ShowStadtPunkt builds the object's own name. The tip is
    // the town's INFO text, or the bare name where no such label exists.
    main_MenuOp.RegisterStatusText(point, name, tip);
    c.points[c.count++] = point;
  }
  // With too few points there is neither pennant nor selection, and main_ChooseStadt then falls
  // back to the town from the settings.
  if (c.count > MAIN_PRESELECTED) {
    d3_Object* first = c.points[MAIN_PRESELECTED];
    d3_Vec3 pos, angles = {};
    d3_GetWorldPos(first, &first->pos, &pos);
    c.pennant = main_MenuOp.d3_CreateObjectFromStock(nullptr, &pos, &angles, MAIN_STOCK_PENNANT);
    if (c.pennant) main_MenuOp.d3_PlayAnim(c.pennant, MAIN_ANIM_PENNANT);
    // Only the view is prepared here; the settings and the description follow when
    // main_ChooseStadt calls select_town for this first selection.
    d3_ShowObject(first, false);
    c.selection = first;
  }
}

void close_city(City& c) {
  if (c.header) d2_CloseForm(c.header);
  if (c.form) d2_CloseForm(c.form);
  c.header = c.form = 0;
  if (c.pennant) d3_KillObject(c.pennant);
  for (int32_t i = 0; i < c.count; ++i) d3_KillObject(c.points[i]);
  // Resets the pointers and the count, since the objects they referred to are gone.
  c = City{};
}

// The windows centred on the screen along the axes of centre (1 across, 2 down).
int32_t load_city_form(const char* name, int32_t text_window, int32_t text, int32_t centre) {
  int32_t form = menu_LoadForm(name, "main_ChooseStadt");
  if (!form) return 0;
  d2_ScaleFormPos(form, 3);
  d2_CenterFormWins(form, centre);
  // The text is written after scaling and centring; a window that cannot be set leaves the form
  // loaded but without this text.
  if (menu_SetWin(form, text_window)) io_Text(text);
  return form;
}

} // namespace

// Accepts a name only if it is not empty and cannot change a path: no slash, backslash, colon or
// "..". "Berlin" passes, "a/b" does not. The names checked here come from file headers, not from
// the program itself.
bool main_StadtNameSafe(const char* name) {
  if (!name || !name[0]) return false;
  if (strpbrk(name, "/\\:")) return false;
  return strstr(name, "..") == nullptr;
}

// Lists the town stored in each template's header, not the file's name, in directory order and
// without removing duplicates. A missing directory, null names or a max below 1 gives 0.
int32_t main_ListStadtTemplates(const char* dir, const char* ext, char (*names)[MAIN_TOWN_NAME + 1], int32_t max) {
  const char* path = nullptr;
  tp_vfs_dir* d = find_dir(dir, &path);
  if (!d || !names || max <= 0) return 0;
  int32_t count = 0;
  char line[512];
  for (int32_t i = 0; i < d->file_count && count < max; ++i) {
    const char* file_name = d->files[i].name;
    if (!file_name || !ends_with_nocase(file_name, ext)) continue;
    char file_path[300];
    snprintf(file_path, sizeof file_path, "%s/%s", path, file_name);
    tp_vfs_file* f = vfs_Tfopen(file_path, "rb", vfs_Root);
    ls_Header header{};
    // A file that does not open is treated like one with an unreadable header: it is logged and
    // skipped, and the rest of the directory is still read.
    int read = f ? ls_ReadHeader(f, &header) : 0;
    if (f) vfs_fclose(f);
    if (!read) {
      snprintf(line, sizeof line, "main_ChooseStadt: the template %s cannot be read; skipped", file_path);
      log_line(line);
      continue;
    }
    char name[MAIN_TOWN_NAME + 1];
    // The header field may be filled to its last byte without a terminator, so the length is
    // bounded and the terminator added by hand. The field must not be longer than MAIN_TOWN_NAME.
    size_t n = strnlen(header.stadt, sizeof header.stadt);
    memcpy(name, header.stadt, n);
    name[n] = 0;
    if (!main_StadtNameSafe(name)) {
      snprintf(line, sizeof line, "main_ChooseStadt: the template %s names no usable town; skipped", file_path);
      log_line(line);
      continue;
    }
    // n + 1 bytes take the terminator along. count rises only here, so skipped files use up no
    // place in names.
    memcpy(names[count++], name, n + 1);
  }
  return count;
}

// Puts a point where the scene has an object named "dummy_" plus the town in capitals, such as
// "dummy_BERLIN". Returns null if the name is refused, the scene lacks that object or the point
// cannot be created. The caller has to kill the point.
d3_Object* main_ShowStadtPunkt(const char* stadt) {
  if (!main_StadtNameSafe(stadt)) return nullptr;
  char up[MAIN_TOWN_NAME + 1], dummy[D3_NAME_SIZE];
  upper(up, sizeof up, stadt);
  snprintf(dummy, sizeof dummy, "dummy_%s", up);
  d3_Object* at = d3_FindObject(nullptr, D3_WALK_ALL, dummy, nullptr);
  if (!at) return nullptr;
  d3_Vec3 pos, angles = {};
  // The point is created without a parent, so it needs the placeholder's world position rather
  // than its local one.
  d3_GetWorldPos(at, &at->pos, &pos);
  d3_Object* point = main_MenuOp.d3_CreateObjectFromStock(nullptr, &pos, &angles, MAIN_STOCK_POINT);
  if (!point) return nullptr;
  char name[D3_NAME_SIZE];
  // Keeps the spelling of the template, unlike the capitals used for the search, because
  // select_town copies this part into the settings.
  snprintf(name, sizeof name, "%s%s", MAIN_POINT_PREFIX, stadt);
  d3_SetObjectName(point, name);
  main_MenuOp.d3_PlayAnim(point, MAIN_ANIM_POINT);
  return point;
}

// Game mode and player count are reset before the choices, which may change the mode. Only a
// cancelled chain brings the menu picture back.
int32_t main_NewGame() {
  main_GameMode = 0;
  d2_SetMouseCursor(0, 0);
  sv_HumanPlayers = 1;
  int32_t result = main_ChooseStadt(0, 0);
  if (!result) {
    d2_ClearScreen();
    // The picture is shown only if the archive is loaded, reaches that index and holds a picture
    // there.
    if (d2_FileObjs && MAIN_MENU_PICTURE < d2_FileObjCount && d2_FileObjs[MAIN_MENU_PICTURE].kind == D2_KIND_PICTURE)
      d2_ShowPicture(MAIN_MENU_PICTURE);
  }
  return result;
}

// Returns 1 once a city is accepted and, for a local game, difficulty and history too; 0 when
// cancelled. The chosen town is left in ls_Settings.stadt. A network game ends with the city, as
// the later choices are skipped.
int32_t main_ChooseStadt(int32_t, int32_t network) {
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseStadt);
  // Must come before open_points, which registers the tips of the new points.
  main_MenuOp.sv_ResetStatusTexts();
  d3_Hook.d3_SetUniverse(0, false);
  // The town choice's 3D scene takes the screen the menu picture held.
  d2_HidePicture(MAIN_MENU_PICTURE);
  City c;
  // Needs the universe set above, because the points are placed by searching the scene for the
  // towns' placeholders.
  open_points(c, network);
  main_MenuOp.evt_RunCameraScript(MAIN_SCRIPT_CITY);
  // The prompt keeps its line at the top, the panel stands in the middle below it.
  c.header = load_city_form(MAIN_FORM_CITY_HEADER, 0, MAIN_TXT_CITY_TITLE, 1);
  c.form = load_city_form(MAIN_FORM_CITY, 2, MAIN_TXT_OK, 3);
  // Text 125 is also the plain message boxes' caption: where it brings no button, the OK
  // button comes from the talent screen's text, in place of the caption.
  if (const d2_Win* w = c.form ? d2_GetWin(d2_GetFormWin(c.form, 2)) : nullptr; w && w->object_count == 0) {
    d2_ClearWin(w->index, 0);
    if (menu_SetWin(c.form, 2)) io_Text(MAIN_TXT_CITY_OK);
  }
  int32_t result = 0;
  // Kept apart from c.selection so that select_town runs only when the selection changes, not on
  // each pass of the loop.
  d3_Object* shown = c.selection; // the selection the description shows
  if (shown)
    select_town(c, shown);
  else
    describe_settings_town(c);
  while (MASTER(self, MAIN_WORD_CITY)) {
    d3_Object* under = main_MenuOp.d3_PickObject(MAIN_PICK_MASK);
    if (menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE) {
      // Closing the top screen makes the next MASTER call end the loop; result stays 0, which
      // means cancelled.
      sv_CloseTopScreens(1);
      continue;
    }
    // d2_ClickId is -1 while no form object was clicked, so a press on a button does not also
    // select a town behind it.
    if (inp_Frame.left_pressed && under && d2_ClickId == -1 &&
        strncmp(under->name, MAIN_POINT_PREFIX, strlen(MAIN_POINT_PREFIX)) == 0) {
      if (d3_Object* p = find_point(c, under)) c.selection = p;
    }
    // Handled before OK, so a town picked in the same pass is already in the settings when it is
    // accepted.
    if (c.selection && c.selection != shown) {
      shown = c.selection;
      select_town(c, shown);
    }
    if (d2_ClickId == MENU_ID_OK || inp_LastKey == MENU_KEY_RETURN) {
      // Click and key are consumed before the nested screens open, since those test the same
      // globals and would otherwise take this Return as their own answer.
      d2_ClickId = -1;
      inp_LastKey = 0;
      show_forms(c, 0);
      if (network) {
        result = 1;
        sv_CloseTopScreens(1);
      } else if (main_ChooseSchwierigkeit() && main_ChooseHistorie()) {
        result = 1;
        sv_CloseTopScreens(1);
      } else {
        // A cancel in the difficulty or history choice leads back here with the town selection
        // intact.
        show_forms(c, 1);
      }
    }
  }
  close_city(c);
  return result;
}

// Returns 1 when a level is accepted, 0 on cancel or when the form does not load. The level
// changes only on acceptance.
int32_t main_ChooseSchwierigkeit() {
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseSchwierigkeit);
  // A stored value beyond the last level is ignored; the current difficulty then stays and
  // replaces it in the settings at the end.
  if (ls_Settings.difficulty < MAIN_DIFFICULTY_LEVELS) difficulty() = ls_Settings.difficulty;
  int32_t form = menu_LoadForm(MAIN_FORM_INTRO, "main_ChooseSchwierigkeit");
  int32_t result = 0;
  if (form) {
    d2_CenterForm(form);
    int32_t objects[MAIN_DIFFICULTY_LEVELS + 1];
    int32_t count = 0;
    if (menu_SetWin(form, 0)) {
      int32_t first = io_Text(MAIN_TXT_DIFFICULTY);
      count = menu_WinObjects(form, 0, first, objects, MAIN_DIFFICULTY_LEVELS + 1);
    }
    int32_t group = menu_MakeGroup(objects, count);
    if (difficulty() < count) d2_SetRadioSelection(group, difficulty());
    // Up to one object more than there are levels may have been collected; the limit keeps that
    // extra one from being taken for a level.
    int32_t levels = count < MAIN_DIFFICULTY_LEVELS ? count : MAIN_DIFFICULTY_LEVELS;
    while (MASTER(self, MAIN_WORD_CREATION)) {
      if (group >= 0) d2_UpdateRadioGroup(group);
      if (menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE) {
        sv_CloseTopScreens(1);
      } else if (d2_ClickId == MENU_ID_CANCEL) {
        sv_CloseTopScreens(1);
      } else if (d2_ClickId == MENU_ID_OK || inp_LastKey == MENU_KEY_RETURN) {
        int32_t level = menu_IndexOf(menu_ClickedObj(), objects, levels);
        // If the clicked object is not a level, the index is negative and the difficulty shown
        // before is accepted unchanged.
        if (level >= 0) difficulty() = uint8_t(level);
        result = 1;
        sv_CloseTopScreens(1);
      }
    }
    if (group >= 0) d2_ClearRadioGroup(group);
    d2_CloseForm(form);
  }
  ls_Settings.difficulty = difficulty();
  return result;
}

// Turns a stored mode back into its option's index, the reverse of MAIN_HISTORY_MODE[option]; an
// unknown mode gives the first option.
int32_t main_HistoryOption(int32_t mode) {
  for (int32_t i = 0; i < MAIN_HISTORY_OPTIONS; ++i)
    if (MAIN_HISTORY_MODE[i] == mode) return i;
  return 0;
}

// Runs history, mission, player and intro choice, then parents or profession, in one loop where a
// step back becomes a flag for the next pass. Success adds MAIN_MODE_DECIDES to main_GameMode; a
// cancel or a missing form sets the mode to 0.
int32_t main_ChooseHistorie() {
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseHistorie);
  int32_t form = menu_LoadForm(MAIN_FORM_HISTORY, "main_ChooseHistorie");
  int32_t result = 0;
  if (form) {
    d2_CenterForm(form);
    int32_t options[MAIN_HISTORY_OPTIONS];
    int32_t count = 0;
    if (menu_SetWin(form, 0)) {
      int32_t first = io_Text(MAIN_TXT_HISTORY, {io_Id(MAIN_TXT_HISTORY_A), io_Id(MAIN_TXT_HISTORY_B),
                                                 io_Id(MAIN_TXT_HISTORY_A), io_Id(MAIN_TXT_HISTORY_B),
                                                 io_Id(MAIN_TXT_HISTORY_NONE)});
      count = menu_WinObjects(form, 0, first, options, MAIN_HISTORY_OPTIONS);
    }
    int32_t group = menu_MakeGroup(options, count);
    d2_SetRadioSelection(group, main_HistoryOption(ls_Settings.historie));
    // player_pending reopens the player choice with the mission already made; repeat_pending
    // starts again at the mission choice. Either one lets the next pass go on without a new click.
    bool player_pending = false, repeat_pending = false;
    while (MASTER(self, MAIN_WORD_CHAIN)) {
      if (group >= 0) d2_UpdateRadioGroup(group);
      if (menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE || d2_ClickId == MENU_ID_CANCEL) {
        sv_CloseTopScreens(1);
        continue;
      }
      // Cancel is tested above this, so Escape still leaves the screen while a step is pending.
      if (!(d2_ClickId == MENU_ID_OK || inp_LastKey == MENU_KEY_RETURN || player_pending || repeat_pending)) continue;
      d2_ClickId = -1;
      inp_LastKey = 0;
      repeat_pending = false;
      // The stored mission is used when only the player choice is repeated; otherwise the mission
      // choice below replaces it.
      int32_t mission = main_NewPlayer.auftrag;
      if (!player_pending) {
        // The highlighted option decides, on a click and on Return alike.
        int32_t option = group >= 0 ? d2_RadioGroups[group].selected : -1;
        if (option >= 0 && option < MAIN_HISTORY_OPTIONS) {
          ls_Settings.historie = MAIN_HISTORY_MODE[option];
          d2_SetRadioSelection(group, option);
        }
        mission = main_MenuOp.main_ChooseAuftragLevel();
      }
      d2_ShowForm(form, 0);
      // With player_pending set, the mission was accepted in an earlier pass, so the stored value
      // is not tested as a fresh cancel.
      if (mission == MAIN_AUFTRAG_CANCELLED && !player_pending) {
        d2_ShowForm(form, 1);
        continue;
      }
      main_NewPlayer.auftrag = mission;
      if (!player_pending) main_MenuOp.evt_RunCameraScript(MAIN_SCRIPT_PERSONAL);
      player_pending = false;
      // Cancelling the player choice moves the camera back to the city view. The next pass finds
      // repeat_pending set and player_pending clear, so it asks for the mission again.
      if (!main_ChoosePlayer(MAIN_WORD_CHAIN, 0)) {
        main_MenuOp.evt_RunCameraScript(MAIN_SCRIPT_CITY);
        repeat_pending = true;
        d2_ShowForm(form, 1);
        continue;
      }
      // 1 leads to the parents, 0 to the profession, and -1 back to the player choice.
      int32_t intro = main_ChooseIntro();
      if (intro == 1) {
        d2_CursorHidden = 1;
        if (main_ChooseEltern()) {
          result = 1;
          sv_CloseTopScreens(1);
        } else {
          // A cancelled parents screen needs the cursor and the universe restored before the
          // player choice can reopen. On success the cursor stays hidden when this function
          // returns.
          d2_CursorHidden = 0;
          player_pending = true;
          d3_Hook.d3_SetUniverse(0, false);
          d2_ShowForm(form, 1);
        }
      } else if (intro == 0) {
        // The profession screen has no way out but a choice; without its form it has none.
        if (!main_ChooseBeruf(MAIN_WORD_CHAIN)) {
          player_pending = true;
          d2_ShowForm(form, 1);
          continue;
        }
        // The quick way takes the talents from the chosen profession's entry and a fixed figure.
        // The row starts as zeros, and talente must not exceed its 6 bytes.
        uint8_t row[6] = {};
        gm_GetColorEntry(main_NewPlayer.beruf, row);
        memcpy(main_NewPlayer.talente, row, sizeof main_NewPlayer.talente);
        main_NewPlayer.figur_id = MAIN_QUICK_FIGURE_ID;
        result = 1;
        sv_CloseTopScreens(1);
      } else {
        player_pending = true;
        d2_ShowForm(form, 1);
      }
    }
    if (group >= 0) d2_ClearRadioGroup(group);
    d2_CloseForm(form);
  }
  if (result)
    main_GameMode |= MAIN_MODE_DECIDES;
  else
    main_GameMode = 0;
  return result;
}

// Returns 1 for OK or Return, 0 for the cancel button, and -1 for Escape, a right click or a
// missing form. The cancel button is thus a real answer here, not a step back.
int32_t main_ChooseIntro() {
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseIntro);
  int32_t form = menu_LoadForm(MAIN_FORM_INTRO, "main_ChooseIntro");
  if (!form) return -1;
  d2_CenterForm(form);
  int32_t buttons[2];
  int32_t count = 0;
  if (menu_SetWin(form, 0)) {
    int32_t first = io_Text(MAIN_TXT_INTRO);
    int32_t mission = main_NewPlayer.auftrag;
    // The extra mission text appears only when a mission was chosen; 0 and the cancelled value
    // both leave it out.
    if (mission != 0 && mission != MAIN_AUFTRAG_CANCELLED) io_Text(MAIN_TXT_INTRO_MISSION);
    int32_t at = io_Text(MAIN_TXT_INTRO_CHOICE);
    // The buttons are collected from the choice text onwards; if that text returned no object,
    // from the first text instead.
    count = menu_WinObjects(form, 0, at >= 0 ? at : first, buttons, 2);
  }
  int32_t group = menu_MakeGroup(buttons, count);
  d2_SetRadioSelection(group, 0);
  int32_t result = -1;
  while (MASTER(self, MAIN_WORD_CREATION)) {
    if (group >= 0) d2_UpdateRadioGroup(group);
    if (menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE) {
      result = -1;
      sv_CloseTopScreens(1);
    } else if (d2_ClickId == MENU_ID_CANCEL) {
      result = 0;
      sv_CloseTopScreens(1);
    } else if (d2_ClickId == MENU_ID_OK || inp_LastKey == MENU_KEY_RETURN) {
      result = 1;
      sv_CloseTopScreens(1);
    }
  }
  if (group >= 0) d2_ClearRadioGroup(group);
  d2_CloseForm(form);
  return result;
}
