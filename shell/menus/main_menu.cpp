// The main menu: its entry (black screen, menu scenes, picture, form, music, fade), its frames
// (the radio group's keys, the entries' actions, Escape) and its exit (scenes freed, the
// track faded out).
#include "shell/menus/main_menu.h"

#include <cstdio>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "gamestate/gm_hooks.h"
#include "host/timer.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "platform/txt.h"
#include "scripts/evt.h"
#include "shell/master.h"
#include "shell/menus/menu_aids.h"
#include "shell/menus/menu_ops.h"
#include "shell/menus/new_game.h"
#include "shell/menus/new_player.h"
#include "shell/settings.h"
#include "shell/start.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "units/msx/msx.h"

// Runs the start screen as one loop. main_Menue calls enter once, then on each pass updates the
// radio group, turns the clicked object into an entry index, lets run_entry act on it and hands
// over to MASTER. A local Menu carries the handles and the redraw request between these steps,
// while results go out through globals such as main_GameMode and main_QuitProgram. Closing is a
// request to sv_CloseTopScreens: the loop itself ends just when MASTER returns 0, and then leave
// frees what enter made.
uint8_t main_DisplayOptionsChanged = 0;
tp_msx_track* main_MenuTrack = nullptr;

namespace {

constexpr int32_t VERSION_X = 8;
constexpr int32_t VERSION_LIFT = 20;   // the version's line above the bottom of the screen
constexpr char VERSION_FONT = 'C';     // two after "_FONT"
constexpr uint32_t FADE_AWAY = D2_FADE_OUT | D2_FADE_REMOVE;
constexpr int32_t EXIT_WAIT_MS = 1000;

// The exit's wait after the track faded out; a stepped time base never waits on the wall clock.
void menu_sleep(int32_t ms) {
  if (host_TimerIsManual()) return;
  host_Sleep(uint32_t(ms));
}

bool has_picture(int32_t entry) {
  // The array is tested before it is indexed, and entry 0 is refused along with those at or past
  // the count.
  return d2_FileObjs && entry > 0 && entry < d2_FileObjCount && d2_FileObjs[entry].kind == D2_KIND_PICTURE;
}

void show_background() {
  // Cleared first, so a data set without the picture still gives an empty screen.
  d2_ClearScreen();
  if (has_picture(MAIN_MENU_PICTURE)) d2_ShowPicture(MAIN_MENU_PICTURE);
}

void load_scene(int32_t universe, const char* name) {
  // The universe is selected first because clearing and loading take no universe argument. A
  // failed load is reported and the menu goes on without that scene.
  d3_Hook.d3_SetUniverse(universe, false);
  d3_ClearUniverse();
  if (!d3_LoadScene(name, nullptr, nullptr)) err_Message(MAIN_MENU_SCENE_FAILED);
}

void clear_universe(int32_t universe) {
  d3_Hook.d3_SetUniverse(universe, false);
  d3_ClearUniverse();
}

// The screen black before anything is loaded: a fade of no duration, run until it is done.
d2_FadeInfo* black_screen() {
  // Without D2_FADE_REMOVE in its flags the fade is left for enter to remove, which keeps the
  // screen covered while the scenes load. The loop also stops on main_QuitProgram, so a quit
  // request cannot hang here.
  d2_FadeInfo* fade = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", 0, D2_FADE_IN);
  while (fade && !(fade->flags & D2_FADE_DONE) && !main_QuitProgram) MASTER(0, SV_WORD_MENU);
  return fade;
}

void play_menu_track() {
  if (!ls_Start.msx) return;
  // The draw must lie in 0 to 2, the indices of the three tracks. The pointer may stay null, so
  // the credits entry and leave test it before use.
  main_MenuTrack = msx_Play(MAIN_MENU_TRACKS[rnd_LocalGet(3)], 1);
}

// A form of 0 means none, whereas objects and groups use -1. The buttons array has no initial
// value and relies on make_buttons to fill it.
struct Menu {
  int32_t form = 0;
  int32_t buttons[MAIN_MENU_ITEMS];
  int32_t group = -1;
  int32_t version = -1;
  bool redraw = false;
};

void make_buttons(Menu& m) {
  // Filled before the early returns, because main_Menue searches this array even when no form was
  // loaded.
  for (int32_t& b : m.buttons) b = -1;
  if (!m.form) return;
  d2_ScaleFormPos(m.form, 3);
  if (!menu_SetWin(m.form, 0)) return;
  int32_t window = d2_GetFormWin(m.form, 0);
  int32_t made[MAIN_MENU_ITEMS];
  int32_t count = 0;
  for (int32_t i = 0; i < MAIN_MENU_ITEMS; ++i) {
    char label[D2_BUTTON_LABEL] = "";
    io_TextBuffer(label, sizeof label, MAIN_MENU_ENTRY[i].label);
    int32_t h = d2_AddTextButton(MAIN_MENU_BUTTON_X, MAIN_MENU_ENTRY[i].y, MAIN_MENU_BUTTON_GFX, label, window);
    // The failed entry keeps -1 in buttons, which stays indexed by entry, while made is packed
    // without gaps for the group. If entry 2 fails, entry 3 is in buttons[3] but in made[2].
    if (h < 0) continue;
    d2_SetObjWidth(h, MAIN_MENU_BUTTON_WIDTH);
    m.buttons[i] = h;
    made[count++] = h;
  }
  m.group = menu_MakeGroup(made, count);
}

// The town a new game sets up: the set-up loads the start record's, the menus choose it.
void set_current_city(const char* town) { menu_CopyName(ls_Start.stadt, sizeof ls_Start.stadt, town); }

// One entry's action; true when the menu closes.
bool run_entry(Menu& m, int32_t item) {
  switch (item) {
  case MAIN_ITEM_NEW:
    // A cancelled new game returns before the town or the mode is touched.
    if (!main_NewGame()) return false;
    set_current_city(ls_Settings.stadt); // the city choice's
    main_GameMode |= MAIN_MODE_NEW;
    return true;
  case MAIN_ITEM_LOAD:
    return main_MenuOp.ls_LoadMenu() != 0;
  case MAIN_ITEM_TUTORIAL:
    if (!main_MenuOp.main_ChooseTutorialChapters()) return false;
    main_MenuOp.main_SetTutorialPlayer(0);
    sv_HumanPlayers = 1;
    set_current_city(MAIN_TUTORIAL_CITY); // the settings keep the player's own town
    // Assigned whole, unlike the new game's |=, so no bit from an earlier choice survives into the
    // tutorial.
    main_GameMode = MAIN_MODE_TUTORIAL | MAIN_MODE_DECIDES | MAIN_MODE_NEW;
    return true;
  case MAIN_ITEM_NETWORK:
    if (main_MenuOp.main_NetworkMenu()) return true;
    main_GameMode = 0; // the network menu may have set bits
    return false;
  case MAIN_ITEM_GAME_OPTIONS:
    main_MenuOp.ls_GameOptions();
    m.redraw = true;
    return false;
  case MAIN_ITEM_GFX_OPTIONS:
    main_MenuOp.ls_GfxOptions();
    m.redraw = true;
    // Closes the menu just when the display changed; otherwise the pending redraw brings the
    // picture back.
    return main_DisplayOptionsChanged != 0;
  case MAIN_ITEM_SFX_OPTIONS:
    main_MenuOp.ls_SfxOptions();
    m.redraw = true;
    return false;
  case MAIN_ITEM_CREDITS:
    if (ls_Start.msx) {
      msx_SetFadeTime(1000);
      // The returned track is not kept: main_MenuTrack still points to the menu's own track, which
      // is how it can be restarted after the credits.
      msx_Play(MAIN_CREDITS_TRACK, 1);
    }
    main_MenuOp.ls_Credits();
    m.redraw = true;
    if (ls_Start.msx) {
      msx_SetFadeTime(1000);
      if (main_MenuTrack) msx_StartTrack(main_MenuTrack, 1);
    }
    return false;
  case MAIN_ITEM_QUIT:
    // Quit sets both flags, whereas Escape in main_Menue sets main_QuitProgram alone.
    main_QuitGame = 1;
    main_QuitProgram = 1;
    return true;
  default:
    return false;
  }
}

void enter(Menu& m) {
  sv_PumpMessages();
  inp_Update();
  inp_LastKey = 0;
  d2_FadeInfo* black = black_screen();
  d2_CursorHidden = 1; // the freeze switch while loading
  load_scene(0, MAIN_MENU_SCENE_CITY);
  sv_PumpMessages();
  load_scene(1, MAIN_MENU_SCENE_PLAYER);
  // Cleared on each entry, since run_entry adds bits with |= and would otherwise build on those of
  // the last game.
  main_GameMode = 0;
  sv_MasterBase = sv_MasterTop + 1;
  main_ClearNewPlayer();
  d2_CursorHidden = 0;
  m.redraw = false;
  show_background();
  m.form = menu_LoadForm(MAIN_MENU_FORM, "main_Menue");
  make_buttons(m);
  play_menu_track();
  // The cover goes and the fade that reveals the menu is added with no MASTER call between them,
  // so no frame shows the menu uncovered.
  if (black) d2_RemoveFade(black);
  d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", MAIN_MENU_FADE_TICKS, FADE_AWAY);
  // Drops keys pressed while loading; a leftover Escape would end the program on the first pass.
  inp_LastKey = 0;
  msx_SetFadeTime(2000);
  char version[64];
  main_GetVersionString(version, sizeof version);
  m.version = d2_OpenText(VERSION_X, d2_ScreenHeight - VERSION_LIFT, version);
  if (m.version >= 0 && d2_GfxFont >= 0) d2_SetObjFont(m.version, d2_GfxFont + (VERSION_FONT - 'A'));
}

void leave(Menu& m) {
  if (m.version >= 0) d2_DeleteObj(m.version);
  if (m.group >= 0) d2_ClearRadioGroup(m.group);
  if (m.form) d2_CloseForm(m.form);
  d2_ClearScreen();
  clear_universe(0);
  clear_universe(1);
  msx_SetFadeTime(1000);
  if (main_MenuTrack) {
    // The track needs frames to fade, so MASTER keeps running until it stops playing. The
    // msx_IsRunning test ends the wait if the music system itself has stopped. The pointer is
    // cleared afterwards because the loop reads through it.
    msx_Stop(main_MenuTrack, 1);
    d2_CursorHidden = 1;
    while (main_MenuTrack->playing && msx_IsRunning()) MASTER(0, sv_MasterFlags);
    menu_sleep(EXIT_WAIT_MS);
    main_MenuTrack = nullptr;
  }
  msx_SetFadeTime(5000);
}

} // namespace

void main_Menue() {
  const sv_ScreenId self = sv_ScreenIdOf(main_Menue);
  evt_ClearRoomId();
  Menu m;
  enter(m);
  for (;;) {
    if (m.group >= 0) d2_UpdateRadioGroup(m.group);
    if (m.redraw) {
      show_background();
      m.redraw = false;
    }
    int32_t item = menu_IndexOf(menu_ClickedObj(), m.buttons, MAIN_MENU_ITEMS);
    if (item >= 0) {
      // The click is used up before the entry runs, because sub-menus read the same d2_ClickId and
      // would take it as their own.
      d2_ClickId = -1;
      // Hidden while the entry's screen is open, and shown again if the menu stays.
      if (m.form) d2_ShowForm(m.form, 0);
      if (run_entry(m, item)) {
        sv_CloseTopScreens(1);
      } else if (m.form) {
        d2_ShowForm(m.form, 1);
      }
    }
    if (inp_LastKey == MENU_KEY_ESCAPE) {
      main_QuitProgram = 1;
      sv_CloseTopScreens(1);
    }
    if (!MASTER(self, SV_WORD_MENU)) break;
  }
  leave(m);
}
