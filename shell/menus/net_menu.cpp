// The network menus: the choice of hosting, joining or a saved game, the player count, the
// two host paths, the search with its list, the typed address; the city-template writer and
// the text window. An announcement is a datagram anyone on the network may send: its names
// are taken only as plain names within their fields and printed as literal text.
#include "shell/menus/net_menu.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "gamestate/gm.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_init.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "server/server_api.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/master.h"
#include "shell/menus/ls_menus.h"
#include "shell/menus/main_menu.h"
#include "shell/menus/menu_aids.h"
#include "shell/menus/new_game.h"
#include "shell/settings.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

// Sets up network games through a chain of screens that share one pattern: load a form, loop on
// MASTER until it returns 0, then free the radio group and the form. A choice sets done and asks
// sv_CloseTopScreens to close, after which the loop just waits for MASTER to end it. The outcome
// travels in globals: the host, main_JoinPort, main_GameMode, main_LoadGameName and
// main_ServerParams. Hosting writes the parameter block with the fill functions, and
// main_BuildServerList reads the same layout from search replies. take_row then turns the chosen
// row into those globals.
constexpr int32_t kChoiceX = 24, kChoiceY = 8, kChoiceStep = 44, kChoiceWidth = 300;
constexpr int32_t kRowY = 8;
constexpr int32_t kTextX = 32, kTextY = 96, kTextW = 620, kTextH = 400, kTextFlags = 21;
constexpr char kFont = 'B';

void log_line(const char* text) { err_Log("net_menu", 0, text, ERR_CH_ERROR); }


const d2_Win* form_win(int32_t form, int32_t n) { return form > 0 ? d2_GetWin(d2_GetFormWin(form, n)) : nullptr; }

// Low byte first whatever the machine's own order, so 0x34, 0x12 reads as 0x1234. The put
// functions write the same order.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before the shift, since a top byte of 128 or more shifted by 24
// does not fit a signed int.
int32_t get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// A text of a fixed field, read within it and ended.
void field_text(const uint8_t* field, int32_t size, char* out) {
  // A field may be full with no terminator, so out needs size + 1 bytes: a 4-byte field holding
  // "ABCD" writes 5.
  const size_t n = strnlen(reinterpret_cast<const char*>(field), size_t(size));
  memcpy(out, field, n);
  out[n] = 0;
}

// A name into a fixed field of the block, cut to leave its terminator.
void put_text(uint8_t* field, int32_t size, const char* text) {
  // The whole field is zeroed first, so no stale bytes follow a short name in the block.
  memset(field, 0, size_t(size));
  if (text) memcpy(field, text, strnlen(text, size_t(size) - 1));
}

void show_menu_picture() {
  d2_ClearScreen();
  if (d2_FileObjs && MAIN_MENU_PICTURE < d2_FileObjCount && d2_FileObjs[MAIN_MENU_PICTURE].kind == D2_KIND_PICTURE)
    d2_ShowPicture(MAIN_MENU_PICTURE);
}

// The town the runner plays: the settings' current city and the start's copy of it.
void set_city(const char* city) {
  menu_CopyName(ls_Settings.stadt, int32_t(sizeof ls_Settings.stadt), city);
  menu_CopyName(ls_Start.stadt, int32_t(sizeof ls_Start.stadt), city);
}

void set_host(const char* address) { menu_CopyName(ls_Start.host, int32_t(sizeof ls_Start.host), address); }

bool cancelled() { return menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE; }

// ---- the choice of the network menu and the saved-game menu ----

using Step = int32_t (*)();
// The step returns nonzero when a game was set up. Mode 0 is for the saved-game menu, which keeps
// the mode main_NetworkMenu already set.
struct Choice {
  int32_t text;
  uint16_t mode;  // the game mode the step starts with; 0 keeps it
  Step step;
};

int32_t run_choices(sv_ScreenId self, const char* screen, const Choice* choices, int32_t count) {
  const int32_t form = menu_LoadForm(NET_FORM_CHOOSE, screen);
  if (!form) return 0;
  d2_ScaleFormPos(form, 3);
  if (menu_SetWin(form, 1)) io_Text(NET_TXT_TITLE);
  // The array bounds count at 4.
  int32_t buttons[4] = {-1, -1, -1, -1};
  int32_t made = 0;
  if (const d2_Win* w = form_win(form, 0)) {
    for (int32_t i = 0; i < count; ++i) {
      char label[D2_BUTTON_LABEL] = "";
      io_TextBuffer(label, int32_t(sizeof label), choices[i].text);
      buttons[i] = d2_AddTextButton(kChoiceX, kChoiceY + kChoiceStep * i, MAIN_MENU_BUTTON_GFX, label, w->index);
      if (buttons[i] >= 0) {
        d2_SetObjWidth(buttons[i], kChoiceWidth);
        ++made;
      }
    }
  }
  // menu_MakeGroup does not filter its handles, so one missing button means no group at all: with
  // 2 of 3 made, the group is -1 and the buttons answer as plain objects.
  int32_t group = made == count ? menu_MakeGroup(buttons, count) : -1;
  if (group >= 0) d2_SetRadioSelection(group, 0);
  inp_LastKey = 0;
  int32_t result = 0;
  bool done = false;
  while (MASTER(self, NET_WORD)) {
    // Once a choice is made, nothing but MASTER runs, so a second click cannot start another step
    // while the screen closes.
    if (done) continue;
    if (group >= 0) d2_UpdateRadioGroup(group);
    if (cancelled()) {
      done = true;
      sv_CloseTopScreens(1);
      continue;
    }
    const int32_t item = menu_IndexOf(menu_ClickedObj(), buttons, count);
    if (item < 0) continue;
    d2_ClickId = -1;
    // Set before the step runs, because steps add to it: hosting a new game starts from NEW and
    // NETWORK and then ors in HOST.
    if (choices[item].mode) main_GameMode = choices[item].mode;
    d2_ShowForm(form, 0);
    if (choices[item].step()) {
      result = 1;
      done = true;
      sv_CloseTopScreens(1);
    } else {
      d2_ShowForm(form, 1);
      // An Escape that cancelled the step's own screen would otherwise cancel this menu too.
      inp_LastKey = 0;
    }
  }
  if (group >= 0) d2_ClearRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

int32_t join_new() { return main_SearchServers(NET_SEARCH_NEW); }
int32_t join_saved() { return main_SearchServers(NET_SEARCH_SAVED); }

// ---- the search's list ----

// The last search's rows and the open search's buttons (tests look at them).
main_ServerRow g_rows[NET_MAX_SERVERS];
int32_t g_row_count = 0;
int32_t g_buttons[3] = {-1, -1, -1};

// rows and toggles share one index, and their first count places are valid after show_rows.
struct Search {
  int32_t form = 0;
  int32_t list = -1;  // the list window
  int32_t group = -1;
  int32_t buttons[3] = {-1, -1, -1};
  int32_t toggles[NET_MAX_SERVERS] = {};
  main_ServerRow rows[NET_MAX_SERVERS] = {};
  int32_t count = 0;
};

void show_rows(Search& s) {
  // The group goes before the window is cleared and before the early return, so it never outlives
  // the toggles it refers to.
  if (s.group >= 0) d2_ClearRadioGroup(s.group);
  s.group = -1;
  if (s.list < 0) return;
  d2_ClearWin(s.list, 1);
  const int32_t saved = d2_CurrentWin;
  for (int32_t i = 0; i < s.count; ++i) {
    const main_ServerRow& r = s.rows[i];
    // A row without arms is still printed but has no toggle, so selected_row cannot return it and
    // it cannot be joined.
    s.toggles[i] = r.arms_gfx >= 0 ? d2_AddObj(NET_ARMS_X, NET_ROW_HEIGHT * i, r.arms_gfx, s.list) : -1;
    if (s.toggles[i] >= 0) {
      if (s.group < 0)
        s.group = d2_CreateRadioGroup(1, s.toggles[i]);
      else
        d2_AddToRadioGroup(s.group, s.toggles[i]);
    }
    const int32_t label = d2_AddSubWin(NET_LABEL_X, NET_ROW_HEIGHT * i + NET_LABEL_Y, NET_LABEL_W, NET_LABEL_H,
                                       D2_WF_TEXT, s.list);
    if (d2_Win* w = d2_GetWin(label)) {
      // The font is set before the text is printed into the row's window.
      if (d2_GfxFont >= 0) w->font = int16_t(d2_GfxFont + (kFont - 'A'));
      d2_CurrentWin = label;
      // String arguments print as they stand: no code of a sender's name runs.
      io_Text(NET_TXT_ROW, {io_Str(r.address), io_Str(r.name), io_Int(r.players)});
    }
  }
  d2_CurrentWin = saved;
}

// The row whose toggle is on, -1 none.
int32_t selected_row(const Search& s) {
  if (s.group < 0) return -1;
  // Unmade toggles are skipped, so d2_GetObjValue gets no negative handle.
  for (int32_t i = 0; i < s.count; ++i)
    if (s.toggles[i] >= 0 && d2_GetObjValue(s.toggles[i]) == 1) return i;
  return -1;
}

void search_once(Search& s, int32_t mode) {
  const int32_t box = sv_OpenWaitBox(NET_TXT_SEARCHING);
  nt_ServerEntry table[NET_MAX_SERVERS];
  // A search port of 0 in the start record means the standard broadcast port.
  const uint16_t port = ls_Start.search_port ? ls_Start.search_port : NT_BROADCAST_PORT;
  const int found = nt_SearchServers(port, NET_SEARCH_MS, table, NET_MAX_SERVERS);
  if (box > 0) d2_CloseForm(box);
  // A failed search counts as 0 entries, which empties the list instead of leaving the former rows
  // on show.
  s.count = main_BuildServerList(table, found > 0 ? found : 0, mode, s.rows);
  // All rows are copied, used or not; g_row_count tells how many are valid.
  memcpy(g_rows, s.rows, sizeof g_rows);
  g_row_count = s.count;
  show_rows(s);
}

// Connect: the row's address is the host, written to the settings; a saved game's town and
// file come with it.
void take_row(const main_ServerRow& r) {
  set_host(r.address);
  ls_WriteNetworkString("Host", r.address);
  // A listed game brings its own port, while a typed address sets 0.
  main_JoinPort = r.port;
  // The number of players the game awaits, which the joiner's start shows while it waits.
  main_ServerParams[SRV_PARAM_PLAYERS] = uint8_t(r.players);
  // main_BuildServerList fills save just for saved games, so for a new one the town and the file
  // name stay as they are.
  if (r.save[0]) {
    set_city(r.name);
    menu_CopyName(main_LoadGameName, int32_t(sizeof main_LoadGameName), r.save);
    main_GameMode |= MAIN_MODE_JOINED;
  }
}

bool plain(const char* name) { return init_IsPlainName(name); }

void upper(char* out, size_t size, const char* in) {
  size_t n = 0;
  // The test on n + 1 keeps room for the terminator. The cast is needed because toupper takes
  // values of an unsigned char, and letters beyond ASCII may be negative as char.
  for (; in[n] && n + 1 < size; ++n) out[n] = char(toupper(uint8_t(in[n])));
  out[n] = 0;
}

} // namespace

// ---- the blocks ----

void main_FillNewGameParams(uint8_t* block, const char* city, int32_t players, uint16_t port) {
  // Clears the save name and the player ids too, so a new game's block carries zeros there.
  memset(block, 0, SRV_PARAMS_SIZE);
  put16(block + SRV_PARAM_MAGIC, 1);
  put16(block + SRV_PARAM_KIND, SRV_KIND_NEW);
  put16(block + SRV_PARAM_SIZE, SRV_PARAMS_SIZE);
  put_text(block + SRV_PARAM_NAME, SRV_PARAM_TEXT, city);
  // Stored in one byte, so players must not exceed 255.
  block[SRV_PARAM_PLAYERS] = uint8_t(players);
  put16(block + SRV_PARAM_PORT, port);
}

void main_FillSavedGameParams(uint8_t* block, const ls_Header& header, const char* save, uint16_t port) {
  // The header's town may fill its field without a terminator. With one byte more here,
  // menu_CopyName reads no further than the field and still ends the text.
  char town[sizeof header.stadt + 1];
  menu_CopyName(town, int32_t(sizeof town), header.stadt);
  main_FillNewGameParams(block, town, header.spieler_anzahl, port);
  // The kind, save name and ids come after main_FillNewGameParams, which zeroes the block and
  // marks it as a new game.
  put16(block + SRV_PARAM_KIND, SRV_KIND_SAVED);
  put_text(block + SRV_PARAM_SAVE, SRV_PARAM_TEXT, save);
  // Four bytes for each id, so the one at index 2 starts 8 bytes into SRV_PARAM_IDS.
  // main_BuildServerList reads them back with get32.
  for (int32_t i = 0; i < LS_CHECKS; ++i) put32(block + SRV_PARAM_IDS + 4 * i, header.checks[i]);
}

// ---- the list ----

bool main_ReadNetworkHeader(const char* save, ls_Header* header) {
  char path[160];
  if (!header || !vfs_Root || !ls_SavePath(true, save, LS_SAVE_EXT, path, int32_t(sizeof path))) return false;
  tp_vfs_file* f = vfs_Tfopen(path, "rb", vfs_Root);
  if (!f) return false;
  // ls_Version is global, so it is put back after the header is read; looking into a save for the
  // list must not change it for other code.
  const int32_t version = ls_Version;
  const int read = ls_ReadHeader(f, header);
  ls_Version = version;
  vfs_fclose(f);
  return read == 1;
}

int32_t main_BuildServerList(const nt_ServerEntry* entries, int32_t count, int32_t mode, main_ServerRow* rows,
                             main_NetHeaderReader read_header) {
  // Rows are packed at the front and entry keeps the source index: if entries 0 and 2 pass, rows 0
  // and 1 hold entry 0 and 2. The rows array must have room for count rows, capped at
  // NET_MAX_SERVERS.
  if (!entries || !rows || count <= 0) return 0;
  if (count > NET_MAX_SERVERS) count = NET_MAX_SERVERS;
  int32_t listed = 0;
  char line[160];
  for (int32_t i = 0; i < count; ++i) {
    const nt_ServerEntry& e = entries[i];
    const bool saved = e.kind == NT_ENTRY_SAVED;
    if (e.kind != NT_ENTRY_NEW && !saved) continue;
    // Skips an entry whose kind does not fit the mode: a saved game in a search for new ones, or a
    // new game in a search for saved ones.
    if ((mode == NET_SEARCH_SAVED) != saved) continue;
    main_ServerRow r{};
    r.entry = i;
    // Reads at most NT_ADDR_SIZE - 1 bytes and then ends the text.
    field_text(reinterpret_cast<const uint8_t*>(e.address), NT_ADDR_SIZE - 1, r.address);
    field_text(e.data + SRV_PARAM_NAME, SRV_PARAM_TEXT, r.name);
    if (saved) field_text(e.data + SRV_PARAM_SAVE, SRV_PARAM_TEXT, r.save);
    // Checked before the names are used, since the town becomes part of a graphic's name below and
    // take_row later passes on both town and save. The log line gives the address and not the
    // refused name.
    if (!plain(r.name) || (saved && !plain(r.save))) {
      snprintf(line, sizeof line, "server search: the game of %s names no plain %s; not listed", r.address,
               saved && plain(r.name) ? "save" : "town");
      log_line(line);
      continue;
    }
    r.players = e.data[SRV_PARAM_PLAYERS];
    r.port = get16(e.data + SRV_PARAM_PORT);
    if (saved) {
      // Only a save this machine holds, with the very players of the announcement.
      ls_Header h{};
      // Without a reader no saved game can be matched, so none is listed.
      if (!read_header || !read_header(r.save, &h)) continue;
      const int32_t n = h.spieler_anzahl;
      // A larger count would take the comparison below past the end of h.checks.
      if (n > LS_CHECKS) {
        snprintf(line, sizeof line, "server search: the save %s counts %d players; not offered", r.save, int(n));
        log_line(line);
        continue;
      }
      bool same = true;
      // Compared place by place, so the same players in another order do not match.
      for (int32_t k = 0; k < n && same; ++k) same = get32(e.data + SRV_PARAM_IDS + 4 * k) == h.checks[k];
      if (!same) continue;
    }
    char up[NT_ANNOUNCE_TEXT + 1];
    upper(up, sizeof up, r.name);
    snprintf(r.arms, sizeof r.arms, NET_ARMS, up);
    // Tries the town's own arms, then the general ones. If neither is found the row stays listed
    // with a negative graphic, which show_rows prints without a toggle.
    r.arms_gfx = d2_FileObjs ? d2_FindGfx(r.arms) : -1;
    if (r.arms_gfx < 0) {
      snprintf(r.arms, sizeof r.arms, "%s", NET_ARMS_FALLBACK);
      r.arms_gfx = d2_FileObjs ? d2_FindGfx(r.arms) : -1;
    }
    rows[listed++] = r;
  }
  return listed;
}

// ---- the menus ----

int32_t main_NetworkMenu() {
  // Set each time the menu opens, so a mission mode chosen earlier does not carry over into a
  // network game.
  main_AuftragModus = NET_NO_MISSION;
  static const Choice kChoices[] = {
      {NET_TXT_HOST_NEW, MAIN_MODE_NEW | MAIN_MODE_NETWORK, main_HostNewNetworkGame},
      {NET_TXT_JOIN, MAIN_MODE_NEW | MAIN_MODE_NETWORK, join_new},
      {NET_TXT_SAVED, MAIN_MODE_NETWORK, main_SavedNetworkMenu},
  };
  return run_choices(sv_ScreenIdOf(main_NetworkMenu), "main_NetworkMenu", kChoices, 3);
}

int32_t main_SavedNetworkMenu() {
  static const Choice kChoices[] = {
      {NET_TXT_HOST_SAVED, 0, main_HostSavedNetworkGame},
      {NET_TXT_JOIN_SAVED, 0, join_saved},
  };
  return run_choices(sv_ScreenIdOf(main_SavedNetworkMenu), "main_SavedNetworkMenu", kChoices, 2);
}

int32_t main_PlayerCountStart() {
  const int32_t n = sv_HumanPlayers;
  // With no count set yet, a value of 0 gives NET_MIN_PLAYERS.
  return n < NET_MIN_PLAYERS ? NET_MIN_PLAYERS : n > NET_MAX_PLAYERS ? NET_MAX_PLAYERS : n;
}

int32_t main_ChoosePlayerCount() {
  const sv_ScreenId self = sv_ScreenIdOf(main_ChoosePlayerCount);
  const int32_t form = menu_LoadForm(NET_FORM_COUNT, "main_ChoosePlayerCount");
  if (!form) return 0;
  int32_t input = -1;
  // Just the window's first object is considered, and it is kept only if it is an input field.
  // Without one the screen still works, and OK takes the starting count.
  if (menu_WinObjects(form, 0, 0, &input, 1) == 1) {
    const d2_Obj* o = d2_GetObj(input);
    if (!o || o->kind != D2_OBJ_INPUT) input = -1;
  }
  if (input >= 0) {
    if (d2_InputIcon* f = d2_GetInputIcon(d2_GetObj(input)->kind_value)) f->flags = D2_FF_NUMBER;
    d2_SetObjValue(input, NET_MIN_PLAYERS, NET_MAX_PLAYERS, main_PlayerCountStart());
  }
  if (menu_SetWin(form, 1)) io_Text(NET_TXT_COUNT);
  int32_t buttons[4];
  int32_t count = 0;
  if (menu_SetWin(form, 2)) {
    const int32_t first = io_Text("%s$A%s", {io_Id(NET_TXT_OK), io_Id(NET_TXT_BACK)});
    // The value io_Text returned serves as the first index, so objects already in the window are
    // not taken for buttons.
    count = menu_WinObjects(form, 2, first, buttons, 4);
  }
  const int32_t group = menu_MakeGroup(buttons, count);
  if (group >= 0) d2_SetRadioSelection(group, 0);
  inp_LastKey = 0;
  int32_t result = 0;
  bool done = false;
  while (MASTER(self, NET_WORD)) {
    if (done) continue;
    if (group >= 0) d2_UpdateRadioGroup(group);
    if (cancelled() || d2_ClickId == MENU_ID_CANCEL) {
      done = true;
    } else if (d2_ClickId == MENU_ID_OK) {
      const intptr_t v = input >= 0 ? d2_GetObjValue(input) : main_PlayerCountStart();
      // Clamped again because the field's value is typed. This also keeps it within the byte it is
      // stored in.
      sv_HumanPlayers = uint8_t(v < NET_MIN_PLAYERS ? NET_MIN_PLAYERS : v > NET_MAX_PLAYERS ? NET_MAX_PLAYERS : v);
      result = 1;
      done = true;
    }
    if (done) {
      // Used up here so the screen underneath does not see the same click.
      d2_ClickId = -1;
      sv_CloseTopScreens(1);
    }
  }
  inp_LastKey = 0;
  if (group >= 0) d2_ClearRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

int32_t main_HostNewNetworkGame() {
  // The town is asked for only after a count was accepted. Cancelling either one puts the menu
  // picture back for the menu that called.
  if (!main_ChoosePlayerCount() || !main_ChooseStadt(0, 1)) {
    show_menu_picture();
    return 0;
  }
  set_city(ls_Settings.stadt);
  // The same path main_WriteCityTemplate uses for a network template, with the town cut to 63
  // characters.
  snprintf(main_LoadGameName, sizeof main_LoadGameName, "network\\%.63s.NET", ls_Start.stadt);
  set_host(NET_HOST_SELF);
  main_GameMode |= MAIN_MODE_HOST;
  main_JoinPort = 0;
  // Comes after set_city, because the block takes its town from the start record.
  main_FillNewGameParams(main_ServerParams, ls_Start.stadt, sv_HumanPlayers, uint16_t(ls_Start.port));
  // The game's 3D view: the whole screen.
  if (d3_View.far_z > 0.0f)
    d3_SetViewWindow(float(d2_ScreenWidth), float(d2_ScreenHeight), 0.0f, 0.0f, d3_View.near_z, d3_View.far_z,
                     d3_View.focal, d2_ScreenWidth, d2_ScreenHeight);
  return 1;
}

int32_t main_HostSavedNetworkGame() {
  char save[LS_SLOT_NAME];
  if (!ls_NetworkLoadMenu(save, int32_t(sizeof save))) return 0;
  ls_Header header{};
  // The save is read and its town checked before this function changes a global, so a refused save
  // leaves the settings, the mode and the host alone.
  if (!main_ReadNetworkHeader(save, &header)) return 0;
  char town[sizeof header.stadt + 1];
  menu_CopyName(town, int32_t(sizeof town), header.stadt);
  if (!init_IsPlainName(town)) {
    log_line("main_HostSavedNetworkGame: the save names no plain town");
    return 0;
  }
  set_city(town);
  menu_CopyName(main_LoadGameName, int32_t(sizeof main_LoadGameName), save);
  set_host(NET_HOST_SELF);
  main_GameMode |= MAIN_MODE_HOST | MAIN_MODE_JOINED;
  main_JoinPort = 0;
  // The save decides the number of players, so the count screen is not shown.
  sv_HumanPlayers = header.spieler_anzahl;
  main_FillSavedGameParams(main_ServerParams, header, save, uint16_t(ls_Start.port));
  return 1;
}

int32_t main_SearchServers(int32_t mode) {
  const sv_ScreenId self = sv_ScreenIdOf(main_SearchServers);
  Search s;
  s.form = menu_LoadForm(NET_FORM_SEARCH, "main_SearchServers");
  if (!s.form) return 0;
  d2_ScaleFormPos(s.form, 3);
  if (menu_SetWin(s.form, 1)) io_Text(NET_TXT_TITLE);
  if (const d2_Win* w = form_win(s.form, 2)) s.list = w->index;
  if (const d2_Win* w = form_win(s.form, 3)) {
    char labels[3][SV_ROW_LABEL + 1];
    const int32_t ids[3] = {NET_TXT_CONNECT, NET_TXT_SEARCH_AGAIN, NET_TXT_ENTER_ADDRESS};
    for (int32_t i = 0; i < 3; ++i) {
      labels[i][0] = 0;
      io_TextBuffer(labels[i], int32_t(sizeof labels[i]), ids[i]);
    }
    sv_AddButtonRow(w->index, kRowY, s.buttons, 3, labels[0], labels[1], labels[2]);
  }
  memcpy(g_buttons, s.buttons, sizeof g_buttons);
  inp_LastKey = 0;
  // Starts the first search without a click, but after one MASTER call with the form in place.
  bool search = true;
  uint32_t searched = 0;
  int32_t result = 0;
  bool done = false;
  while (MASTER(self, NET_WORD)) {
    if (done) continue;
    // The interval runs from the end of the last search, as searched is read after search_once
    // returns.
    if (search || tb_Ticks.load() - searched >= NET_SEARCH_TICKS) {
      search_once(s, mode);
      searched = tb_Ticks.load();
      search = false;
      // Drops a key pressed during the search, so it does not act on the new list.
      inp_LastKey = 0;
      continue;
    }
    if (s.group >= 0) d2_UpdateRadioGroup(s.group);
    const int32_t row = selected_row(s);
    // Connecting needs a selected row. The click below tests row again, as the list may hold none.
    if (s.buttons[0] >= 0) d2_EnableObj(s.buttons[0], row >= 0 ? 1 : 0);
    if (cancelled()) {
      done = true;
      sv_CloseTopScreens(1);
      continue;
    }
    const int32_t button = menu_IndexOf(menu_ClickedObj(), s.buttons, 3);
    if (button < 0) continue;
    d2_ClickId = -1;
    if (button == 0 && row >= 0) {
      take_row(s.rows[row]);
      result = 1;
    } else if (button == 1) {
      // Only a request: the search runs on the next pass, after MASTER.
      search = true;
    } else if (button == 2) {
      // Hidden while the address is typed. It comes back on cancel and stays hidden on success,
      // since this screen then closes too.
      d2_ShowForm(s.form, 0);
      if (main_EnterAddress())
        result = 1;
      else
        d2_ShowForm(s.form, 1);
    }
    if (result) {
      done = true;
      sv_CloseTopScreens(1);
    }
  }
  if (s.group >= 0) d2_ClearRadioGroup(s.group);
  d2_CloseForm(s.form);
  // The button handles end with the form, but the found rows stay readable.
  for (int32_t& b : g_buttons) b = -1;
  return result;
}

int32_t main_EnterAddress() {
  const sv_ScreenId self = sv_ScreenIdOf(main_EnterAddress);
  const int32_t form = menu_LoadForm(NET_FORM_ADDRESS, "main_EnterAddress");
  if (!form) return 0;
  d2_ScaleFormPos(form, 3);
  int32_t input = -1;
  d2_InputIcon* field = nullptr;
  if (menu_WinObjects(form, 0, 0, &input, 1) == 1) {
    const d2_Obj* o = d2_GetObj(input);
    if (o && o->kind == D2_OBJ_INPUT) field = d2_GetInputIcon(o->kind_value);
  }
  if (field) {
    char host[LS_HOST_SIZE];
    // Offers the host last written to the settings, or NET_HOST_SELF when there is none.
    ls_ReadNetworkString("Host", NET_HOST_SELF, host, int32_t(sizeof host));
    field->flags = D2_FF_TEXT;
    d2_SetInputMax(input, D2_INPUT_TEXT_LEN);
    d2_CopyInputText(field, host);
    d2_SetInputFocus(input);
  }
  if (menu_SetWin(form, 2)) io_Text(NET_TXT_ADDRESS);
  int32_t accept[2];
  int32_t accepts = 0;
  // Without an accept button the count is 0, and Return is then the way to confirm.
  if (menu_SetWin(form, 1)) accepts = menu_WinObjects(form, 1, io_Text(NET_TXT_ACCEPT), accept, 2);
  inp_LastKey = 0;
  int32_t result = 0;
  bool done = false;
  while (MASTER(self, NET_WORD)) {
    if (done) continue;
    if (inp_LastKey == MENU_KEY_ESCAPE || menu_RightClick()) {
      done = true;
    } else if (inp_LastKey == MENU_KEY_RETURN || menu_IndexOf(menu_ClickedObj(), accept, accepts) >= 0) {
      d2_ClickId = -1;
      // The typed address, trimmed; an empty line takes nothing.
      char address[LS_HOST_SIZE] = "";
      if (field) {
        const char* t = field->text;
        while (*t == ' ') ++t;
        // Leading spaces are skipped before the copy and trailing ones cut after it, so " host "
        // gives "host" and a line of spaces gives an empty text.
        menu_CopyName(address, int32_t(sizeof address), t);
        for (size_t n = strlen(address); n > 0 && address[n - 1] == ' '; --n) address[n - 1] = 0;
      }
      // An empty address leaves the screen open and the former host in place.
      if (address[0]) {
        set_host(address);
        ls_WriteNetworkString("Host", address);
        main_JoinPort = 0;
        result = 1;
        done = true;
      }
    }
    // Cleared on each pass, so one Return is handled once and the closing key does not reach the
    // search screen.
    inp_LastKey = 0;
    if (done) sv_CloseTopScreens(1);
  }
  // Focus is released while the field still exists, before its form is closed.
  d2_DropInputFocus();
  d2_CloseForm(form);
  return result;
}

// ---- the city template and the text window ----

int32_t main_WriteCityTemplate(const char* city, int32_t network) {
  // The town becomes part of a file path below, so a name that is not plain is refused before any
  // scene or data is touched.
  if (!init_IsPlainName(city)) {
    log_line("main_WriteCityTemplate: not a plain town name");
    return 0;
  }
  // Universe 0 holds the menu's city scene, so it is emptied for the town and loaded again at the
  // end.
  d3_Hook.d3_SetUniverse(0, false);
  d3_ClearUniverse();
  int32_t written = 0;
  char line[160];
  if (init_SetupStadt(city) == 0) {
    // A fixed date and hour make the template independent of the current game time.
    gm_CurrentDate = {};
    gm_SetTimeOfDay(&gm_CurrentDate, MAIN_DAY_START_HOUR, 0, 0);
    char path[128];
    // For a town "X" this gives network\X.NET when network is nonzero, and cities\X.CTY otherwise.
    snprintf(path, sizeof path, network ? "network\\%s.NET" : "cities\\%s.CTY", city);
    written = ls_SaveGame(path, "city", LS_FLAG_TEMPLATE) == 1 ? 1 : 0;
    snprintf(line, sizeof line, written ? "the town template %s is written" : "the town template %s could not be written",
             path);
  } else {
    snprintf(line, sizeof line, "main_WriteCityTemplate: the town %s could not be set up", city);
  }
  err_Log("net_menu", 0, line, written ? ERR_CH_DBG : ERR_CH_ERROR);
  // Runs after a failure as well, so a partly set-up town leaves no characters, buildings or
  // objects behind.
  gm_ClearCharacters();
  gm_ClearGebaeude();
  gm_ClearObjekte();
  d3_Hook.d3_SetUniverse(0, false);
  d3_ClearUniverse();
  if (!d3_LoadScene(MAIN_MENU_SCENE_CITY, nullptr, nullptr)) err_Message(MAIN_MENU_SCENE_FAILED);
  return written;
}

void main_ShowTextWindow() {
  const sv_ScreenId self = sv_ScreenIdOf(main_ShowTextWindow);
  const int32_t window = d2_OpenWin(kTextX, kTextY, kTextW, kTextH, kTextFlags);
  if (!d2_GetWin(window)) return;
  const int32_t saved = d2_CurrentWin;
  d2_CurrentWin = window;
  io_Text(NET_TXT_INFO);
  // The output window is restored before the loop, so text printed later does not land in this
  // one.
  d2_CurrentWin = saved;
  inp_LastKey = 0;
  bool done = false;
  while (MASTER(self, NET_WORD)) {
    // The done test keeps a second Escape from asking for another close while this one is pending.
    if (!done && inp_LastKey == MENU_KEY_ESCAPE) {
      done = true;
      sv_CloseTopScreens(1);
    }
  }
  inp_LastKey = 0;
  d2_CloseWin(window);
}

const main_ServerRow* main_SearchRows(int32_t* count) {
  // The rows live in a shared array that the next search overwrites, and just the first count of
  // them are valid.
  if (count) *count = g_row_count;
  return g_rows;
}

int32_t main_SearchButton(int32_t n) { return n >= 0 && n < 3 ? g_buttons[n] : -1; }
