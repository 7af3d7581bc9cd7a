// The in-game options behind Escape, the game, graphics and sound settings menus that they
// and the main menu open, and the main menu's credits. All of it is this machine's own: only
// leaving the game sends a command.
#include <cstdio>
#include <cstring>

#include "display/io_layout.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_hooks.h"
#include "platform/inp.h"
#include "platform/sb.h"
#include "platform/tb.h"
#include "platform/txt.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_hud.h"
#include "shell/ingame/sv_infopanel.h"
#include "shell/ingame/sv_sync.h"
#include "shell/master.h"
#include "shell/menus/ls_menus.h"
#include "shell/menus/main_menu.h"
#include "shell/menus/menu_aids.h"
#include "shell/round_ops.h"
#include "shell/settings.h"
#include "shell/sound/snd_ambient.h"
#include "shell/start.h"
#include "shell/sv_chat.h"
#include "shell/tutorial/ft.h"
#include "units/d2.v1/d2_calls.h"
#include "units/d2.v1/d2_draw.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "display/shp.h"
#include "units/dd_vesa/dd_vesa.h"
#include "units/msx/msx.h"
#include "units/net/net.h"

namespace {

// Runs the in-game options, the three settings menus and the credits, each as a blocking loop that
// calls MASTER once a frame until the screen is closed. The settings menus share one path: a table
// of rows is turned into sliders by open_settings, run_settings waits for accept or cancel, and
// only on accept do the slider values go into ls_Settings, to be saved and applied. The in-game
// options are bracketed by open_options and close_options, which must stay paired because they
// swap the screen contents and hold the clock, the market ambience and the tutorial. A choice that
// ends the game sets main_QuitGame and closes the screens down to the running game's own.
constexpr char kOptionsForm[] = "menu\\options";
constexpr char kGfxForm[] = "menu\\options_gfx";
constexpr char kSfxForm[] = "menu\\options_sfx";
constexpr char kGameForm[] = "menu\\options_game";

constexpr int32_t kButtonGfx = 174, kButtonWidth = 300, kButtonX = 32;
constexpr int32_t kOptionsPicture = 1764, kCreditsPicture = 1789, kMenuPicture = 1767;
constexpr int32_t kVersionX = 8, kVersionLift = 20;
constexpr char kVersionFont = 'C';
constexpr uint32_t kNumberSlider = 2178; // horizontal, caption on the left, a percentage
constexpr char kDragSample[] = "NeuesUpgrade_s";

enum : int32_t {
  TXT_GAME_TITLE = 6246,
  TXT_GFX_TITLE = 6247,
  TXT_SFX_TITLE = 6248,
  TXT_LOAD = 6249,
  TXT_SAVE = 6250,
  TXT_GAME = 6251,
  TXT_GFX = 6252,
  TXT_SFX = 6253,
  TXT_LEAVE = 6254,
  TXT_BACK = 6255,
  TXT_OFF = 6280,
  TXT_ON = 6281,
  TXT_ACCEPT = 6319,
  TXT_CANCEL = 6320,
  TXT_ASK_LEAVE = 6321,
  TXT_CREDITS = 7135,
};

// ---- the clock's holds ----

uint32_t g_holds = 0; // the pause and the options each hold the clock while they are open

// ---- the settings menus ----

// One field of the settings record, a byte or a word.
struct Field {
  // One of the two pointers is set, by B or W below. get and put test only byte, so a Field with
  // neither would go through a null word pointer.
  uint8_t ls_SettingsRecord::* byte = nullptr;
  int32_t ls_SettingsRecord::* word = nullptr;
  int32_t get(const ls_SettingsRecord& s) const { return byte ? int32_t(s.*byte) : s.*word; }
  void put(ls_SettingsRecord& s, int32_t v) const {
    // The cast keeps the low 8 bits; the rows that use a byte field have ranges that end at 127 or
    // lower.
    if (byte)
      s.*byte = uint8_t(v);
    else
      s.*word = v;
  }
};
constexpr Field B(uint8_t ls_SettingsRecord::* f) { return Field{f, nullptr}; }
constexpr Field W(int32_t ls_SettingsRecord::* f) { return Field{nullptr, f}; }

// The kind decides how dress() sets up the slider: NUMBER gets the percentage flags, SWITCH the
// off and on labels, and STEPS the row's own labels, if it has some.
enum Kind : uint8_t { STEPS, NUMBER, SWITCH };

// One slider of a settings menu: the object of window 1 it is, its key, range, caption and
// step labels (none: the slider's own value text).
struct Row {
  // A position among the objects of window 1, not a handle; slider_object() turns it into one when
  // the menu opens.
  int32_t object;
  Field field;
  Kind kind;
  int32_t lo, hi;
  int32_t caption;
  int32_t labels[5];
  int32_t label_count;
  // A hidden slider still exists and holds its value, so a hidden row can be read back on accept
  // like a visible one.
  bool hidden;
};

constexpr int32_t kGfxRows = 9, kSfxRows = 5, kGameRows = 11;

// The graphics rows; the display size's maximum and its hiding are set when the menu opens.
// The plain three-step rows are named low, medium, high.
const Row kGfx[kGfxRows] = {
    {0, B(&ls_SettingsRecord::cur_res), STEPS, 0, 1, 6260, {6272, 6273, 6274}, 3, false},
    {1, B(&ls_SettingsRecord::details), STEPS, 0, 2, 6261, {6269, 6270, 6271}, 3, false},
    {2, B(&ls_SettingsRecord::texture_scale), STEPS, 0, 2, 6262, {6269, 6270, 6271}, 3, false},
    {3, B(&ls_SettingsRecord::floor_lod), STEPS, 0, 2, 6263, {6269, 6270, 6271}, 3, false},
    {4, B(&ls_SettingsRecord::floor_mipmapping), STEPS, 0, 1, 6264, {TXT_OFF, TXT_ON}, 2, false},
    {5, B(&ls_SettingsRecord::lod_handling), STEPS, 0, 1, 6265, {6269, 6271}, 2, false},
    {6, B(&ls_SettingsRecord::shadow_detail), STEPS, 0, 2, 6266, {6269, 6270, 6271}, 3, false},
    {7, B(&ls_SettingsRecord::fog_plane), STEPS, 50, 100, 6267, {}, 0, false},
    {8, B(&ls_SettingsRecord::camera_limits), STEPS, 0, 2, 6268, {6269, 6270, 6271}, 3, false},
};
// Positions in kGfx, which must change with the order of its rows.
constexpr int32_t kGfxSize = 0, kGfxFog = 7;

const Row kSfx[kSfxRows] = {
    {0, B(&ls_SettingsRecord::master_vol), NUMBER, 0, 127, 6302, {}, 0, false},
    {1, B(&ls_SettingsRecord::sfx_vol), NUMBER, 0, 127, 6303, {}, 0, false},
    {2, B(&ls_SettingsRecord::msx_vol), NUMBER, 0, 127, 6304, {}, 0, false},
    {3, B(&ls_SettingsRecord::speech_vol), NUMBER, 0, 127, 6305, {}, 0, false},
    {4, B(&ls_SettingsRecord::msx_freq), STEPS, 0, 4, 6306, {6292, 6293, 6294, 6295, 6296}, 5, false},
};
// follow_volumes() relies on the order of kSfx: master first, then effects, music and speech.
constexpr int32_t kSfxLive = 4, kSfxEffects = 1; // the first four follow at once while held

const Row kGame[kGameRows] = {
    {0, W(&ls_SettingsRecord::speed), NUMBER, 0, 160, 6307, {}, 0, false},
    {1, W(&ls_SettingsRecord::mouse_speed), NUMBER, 0, 500, 6308, {}, 0, false},
    {2, W(&ls_SettingsRecord::scroll_speed), NUMBER, 0, 100, 6309, {}, 0, false},
    {3, B(&ls_SettingsRecord::camera_speed), NUMBER, 0, 100, 6310, {}, 0, false},
    {4, B(&ls_SettingsRecord::invert_mouse), SWITCH, 0, 1, 6311, {}, 0, true},
    {5, B(&ls_SettingsRecord::show_cursor_txt), SWITCH, 0, 1, 6312, {}, 0, false},
    {6, B(&ls_SettingsRecord::show_geb_info), SWITCH, 0, 1, 6313, {}, 0, false},
    {9, B(&ls_SettingsRecord::panel_mode), STEPS, 0, 4, 6314, {6275, 6276, 6277, 6278, 6279}, 5, false},
    {10, B(&ls_SettingsRecord::help_events), SWITCH, 0, 1, 6315, {}, 0, true},
    {11, B(&ls_SettingsRecord::hints), SWITCH, 0, 1, 6317, {}, 0, false},
    {12, B(&ls_SettingsRecord::panel_help), SWITCH, 0, 1, 6318, {}, 0, false},
};
// Positions in kGame, which differ from the object numbers after the gap in the table: panel_mode
// is row 7 but object 9.
constexpr int32_t kGameInvert = 4, kGamePanel = 7;

// An id out of range or a text that is not loaded gives an empty string, so callers can pass the
// result on without a null check.
const char* text_of(int32_t id) { return id >= 0 && id < TXT_MAX_TEXTS && txt_Texts[id] ? txt_Texts[id] : ""; }

// Null unless the handle leads to an object of the slider kind whose slot is in use; callers must
// test the result.
d2_Slider* slider_of(int32_t handle) {
  const d2_Obj* o = d2_GetObj(handle);
  return o && o->kind == D2_OBJ_SLIDER && d2_Sliders[o->index].in_use ? &d2_Sliders[o->index] : nullptr;
}

// The object of the form's window 1 at index n (window placeholders passed over), -1 none.
int32_t slider_object(int32_t form, int32_t n) {
  int32_t objects[D2_WIN_OBJS];
  const int32_t count = menu_WinObjects(form, 1, 0, objects, D2_WIN_OBJS);
  // The position must be in range and hold a slider; an object of another kind at that place also
  // gives -1.
  return n >= 0 && n < count && slider_of(objects[n]) ? objects[n] : -1;
}

void dress(int32_t h, const Row& r, int32_t value) {
  d2_Slider* s = slider_of(h);
  if (!s) return;
  if (r.kind == NUMBER) d2_SetSliderFlags(h, kNumberSlider);
  s->minimum = r.lo;
  s->maximum = r.hi;
  // A stored value outside the row's range is shown at the nearest end: a speed of 200 in the
  // range 0 to 160 becomes 160, and accept would then store 160.
  s->value = value < r.lo ? r.lo : value > r.hi ? r.hi : value;
  d2_SetSliderCaption(h, text_of(r.caption));
  if (r.kind == SWITCH)
    d2_SetSliderLabels(h, 2, text_of(TXT_OFF), text_of(TXT_ON));
  else if (r.label_count == 2)
    d2_SetSliderLabels(h, 2, text_of(r.labels[0]), text_of(r.labels[1]));
  else if (r.label_count == 3)
    d2_SetSliderLabels(h, 3, text_of(r.labels[0]), text_of(r.labels[1]), text_of(r.labels[2]));
  else if (r.label_count == 5)
    d2_SetSliderLabels(h, 5, text_of(r.labels[0]), text_of(r.labels[1]), text_of(r.labels[2]), text_of(r.labels[3]),
                       text_of(r.labels[4]));
  if (r.hidden) d2_ShowObj(h, 0);
}

struct SettingsMenu {
  int32_t form = 0;
  // One handle for each row, in the order of the table. The longest table has 11 rows; one with
  // more than 16 needs a larger array.
  int32_t handles[16];
  int32_t buttons[2] = {-1, -1};
};

// Opens the form with its title and the rows' sliders at the values given; false when the
// form does not load (the menu then ends as cancelled).
bool open_settings(SettingsMenu& m, const char* name, const char* screen, int32_t title, const Row* rows, int32_t n,
                   const int32_t* values, int32_t word) {
  sv_CalcViewCenter(word);
  m.form = menu_LoadForm(name, screen);
  if (!m.form) return false;
  d2_ScaleFormPos(m.form, 3);
  d2_CenterForm(m.form);
  if (menu_SetWin(m.form, 2)) io_Text(title);
  for (int32_t i = 0; i < n; ++i) {
    m.handles[i] = slider_object(m.form, rows[i].object);
    dress(m.handles[i], rows[i], values[i]);
  }
  // The objects of window 1 no row names stay out of sight.
  int32_t objects[D2_WIN_OBJS];
  const int32_t count = menu_WinObjects(m.form, 1, 0, objects, D2_WIN_OBJS);
  for (int32_t k = 0; k < count; ++k) {
    bool named = false;
    // k counts the objects in the same way as slider_object() does, so it can be compared with
    // Row::object. For kGame this hides objects 7 and 8 where the window has them.
    for (int32_t i = 0; i < n && !named; ++i) named = rows[i].object == k;
    if (!named) d2_ShowObj(objects[k], 0);
  }
  if (const d2_Win* w = d2_GetWin(d2_GetFormWin(m.form, 3)))
    sv_AddButtonRow(w->index, 8, m.buttons, 2, text_of(TXT_ACCEPT), text_of(TXT_CANCEL));
  return true;
}

int32_t value_of(const SettingsMenu& m, int32_t i) {
  const d2_Slider* s = slider_of(m.handles[i]);
  return s ? s->value : 0;
}

// The menu's frames until accept (true), cancel, a right click or Escape; `each` runs every
// frame with the menu (the sound menu's live volumes).
bool run_settings(SettingsMenu& m, sv_ScreenId self, int32_t word, void (*each)(const SettingsMenu&) = nullptr) {
  // A key pressed before the menu opened must not close it on its first frame.
  inp_LastKey = 0;
  bool accepted = false, done = false;
  while (MASTER(self, word)) {
    // Being done does not leave the loop. sv_CloseTopScreens asks for the screen to close, and the
    // frames run on without reading input until MASTER returns false. If MASTER ends the loop by
    // itself, accepted is still false and nothing is stored.
    if (done) continue;
    if (each) each(m);
    const int32_t clicked = menu_ClickedObj();
    // The test for >= 0 keeps a negative result from matching a button that was not made and is
    // still -1.
    if (clicked >= 0 && clicked == m.buttons[0]) {
      accepted = done = true;
    } else if ((clicked >= 0 && clicked == m.buttons[1]) || menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE) {
      done = true;
    }
    if (done) {
      // The click is used up here, so that the menu beneath does not take it as its own.
      d2_ClickId = -1;
      sv_CloseTopScreens(1);
    }
  }
  // The in-game options test the same key variable; an Escape left in it could close them along
  // with this menu.
  inp_LastKey = 0;
  return accepted;
}

void close_settings(SettingsMenu& m) {
  if (m.form) d2_CloseForm(m.form);
  m.form = 0;
}

// The caller's flags with the key bit taken out, used for every frame of a settings menu.
int32_t settings_word() { return int32_t(uint32_t(sv_MasterFlags) & ~uint32_t(SV_MF_KEYS)); }

// ---- the sound menu's live volumes ----

struct Live {
  bool held = false;    // the left button is held on one of the live sliders
  bool effects = false; // the effects slider moved during this hold
  // The values of the frame before. They are refreshed whether or not a slider is held, so the
  // first frame of a hold is compared with the state just before it.
  int32_t last[kSfxLive] = {};
};
Live g_live;

void follow_volumes(const SettingsMenu& m) {
  int32_t v[kSfxLive];
  for (int32_t i = 0; i < kSfxLive; ++i) v[i] = value_of(m, i);
  const bool on_live = d2_HoverObj >= 0 && (d2_HoverObj == m.handles[0] || d2_HoverObj == m.handles[1] ||
                                            d2_HoverObj == m.handles[2] || d2_HoverObj == m.handles[3]);
  // Once a hold has begun it lasts until the button is released, even if the pointer leaves the
  // slider during the drag.
  if (inp_Frame.left_held && (on_live || g_live.held)) {
    if (!g_live.held) {
      g_live.held = true;
      g_live.effects = false;
    }
    if (v[kSfxEffects] != g_live.last[kSfxEffects]) g_live.effects = true;
    // Both factors run from 0 to 127, and dividing by 127 keeps the product in that range: effects
    // 100 under master 64 gives 6400 / 127 = 50.
    sb_SetMasterVolume(v[1] * v[0] / 127);
    msx_SetMasterVolume(v[2] * v[0] / 127);
  } else if (g_live.held) {
    // The drag is over: a moved effects volume is heard once at its new level.
    if (g_live.effects && sb_IsActive()) sb_PlaySample(nullptr, kDragSample, 1, 63, 127, 0, 0);
    g_live.held = g_live.effects = false;
  }
  for (int32_t i = 0; i < kSfxLive; ++i) g_live.last[i] = v[i];
}

// ---- the in-game options ----

struct Options {
  int32_t form = 0;
  int32_t buttons[7];
  int32_t group = -1;
  int32_t version = -1;
  // Set when this screen took a hold on the clock, so that closing gives back only what opening
  // took.
  bool frozen = false;
  bool market = false; // the market ambience played when the options opened
  bool tutorial = false;
};
bool g_options_open = false;
// Points at a local variable of ls_IngameOptions, which clears it before it returns.
Options* g_open = nullptr; // the options open now (tests look at their buttons)
uint16_t g_thumbnail[LS_THUMB_W * LS_THUMB_H];

// These numbers index kOptionText, kOptionY and Options::buttons alike, so the order must be the
// same in all of them.
enum : int32_t { OPT_LOAD, OPT_SAVE, OPT_GAME, OPT_GFX, OPT_SFX, OPT_LEAVE, OPT_BACK };
constexpr int32_t kOptionText[7] = {TXT_LOAD, TXT_SAVE, TXT_GAME, TXT_GFX, TXT_SFX, TXT_LEAVE, TXT_BACK};
// The entries are 46 pixels apart; the last one stands 92 below its neighbour, which leaves one
// row free above it.
constexpr int32_t kOptionY[7] = {10, 56, 102, 148, 194, 240, 332};

// An open socket counts as a network game even when the mode bit is not set.
bool network_game() { return (main_GameMode & MAIN_MODE_NETWORK) != 0 || nt_Socket >= 0; }
bool tutorial_game() { return (main_GameMode & MAIN_MODE_TUTORIAL) != 0; }

bool g_info_hidden = false; // the info panel was hidden before the options hid it

// A fade of the whole screen run to its end with the word given.
d2_FadeInfo* run_fade(int32_t ticks, int32_t word) {
  // The finished fade is left in place for the caller to remove once the screen beneath has been
  // changed; it can be null. The loop watches main_QuitProgram and not main_QuitGame, so the fade
  // in fade_in() can still run after end_game().
  d2_FadeInfo* fade = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", ticks, D2_FADE_IN);
  while (fade && !(fade->flags & D2_FADE_DONE) && !main_QuitProgram) MASTER(0, word);
  return fade;
}

void fade_out(int32_t caller) {
  d2_FadeInfo* fade = run_fade(30, int32_t((uint32_t(caller) & ~uint32_t(SV_MF_KEYS)) | SV_MF_NO_INPUT));
  // Opens the clip window from the game view to the whole screen; fade_in() narrows it again.
  shp_SetClipWindow(0, 0, d2_ScreenWidth, d2_ScreenHeight);
  sv_MasterFlags = SV_WORD_MENU;
  sv_LockAllForms(1);
  d2_ClearScreen();
  d2_ShowPicture(kOptionsPicture);
  if (fade) d2_RemoveFade(fade);
  sv_ShowGamePanels(0);
  // Must be read before the next line hides the panel, or fade_in() could not tell a panel the
  // player had hidden from one hidden here.
  g_info_hidden = sv_InfoPanel.hidden != 0;
  sv_HideInfoPanel(1);
  // This fade removes itself when it ends, so its pointer is not kept.
  d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", 50, D2_FADE_OUT | D2_FADE_REMOVE);
}

void fade_in() {
  d2_FadeInfo* fade = run_fade(30, SV_WORD_MENU);
  // The clip window, panels and form locks are put back only for a game that goes on; an ending
  // game gets a cleared screen and a full redraw.
  if (main_QuitGame) {
    d2_ClearScreen();
    d2_AddRedrawRect(0, 0, d2_ScreenWidth, d2_ScreenHeight);
  } else {
    const main_Rect& v = main_GameView;
    if (v.right > v.left) shp_SetClipWindow(v.left, v.top, v.right, v.bottom);
    d2_ClearScreen();
    sv_ShowGamePanels(1);
    if (!g_info_hidden) sv_HideInfoPanel(0);
    main_RoundOp.sv_FadeInGameScreen();
    sv_LockAllForms(0);
  }
  if (fade) d2_RemoveFade(fade);
  d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", 50, D2_FADE_OUT | D2_FADE_REMOVE);
}

void make_option_buttons(Options& o) {
  // Set first, so that an early return or a button that cannot be made leaves -1 and not an
  // undefined handle.
  for (int32_t& b : o.buttons) b = -1;
  if (!menu_SetWin(o.form, 0)) return;
  const int32_t window = d2_GetFormWin(o.form, 0);
  int32_t made[7];
  int32_t count = 0;
  for (int32_t i = 0; i < 7; ++i) {
    const int32_t h = d2_AddTextButton(kButtonX, kOptionY[i], kButtonGfx, text_of(kOptionText[i]), window);
    if (h < 0) continue;
    d2_SetObjWidth(h, kButtonWidth);
    // o.buttons keeps its gaps so that the index stays the choice, while made is packed for the
    // radio group.
    o.buttons[i] = made[count++] = h;
  }
  o.group = menu_MakeGroup(made, count);
  const bool net = network_game(), tutorial = tutorial_game();
  // Loading is disabled in network and tutorial games. Saving is disabled in the tutorial and, in
  // a network game, on a machine without the host bit.
  if (o.buttons[OPT_LOAD] >= 0 && (net || tutorial)) d2_EnableObj(o.buttons[OPT_LOAD], 0);
  if (o.buttons[OPT_SAVE] >= 0 && ((net && !(main_GameMode & MAIN_MODE_HOST)) || tutorial))
    d2_EnableObj(o.buttons[OPT_SAVE], 0);
}

bool open_options(Options& o) {
  // The screen has to be grabbed before fade_out() replaces the game with the options picture.
  ls_GrabThumbnail();
  std::memcpy(g_thumbnail, ls_Thumbnail, sizeof g_thumbnail);
  fade_out(sv_MasterFlags);
  sv_CalcViewCenter(SV_WORD_MENU);
  o.form = menu_LoadForm(kOptionsForm, "ls_IngameOptions");
  // A form that does not load does not end the function. The remaining steps still run, the result
  // reports the failure, and close_options() undoes them in both cases.
  if (o.form) {
    d2_ScaleFormPos(o.form, 3);
    d2_CenterForm(o.form);
  }
  sv_ResetView();
  make_option_buttons(o);
  o.tutorial = tutorial_game();
  if (o.tutorial) FTUpdateOff();
  // Only a game without a network is frozen; a network game's clock runs on while the options are
  // open.
  if (!network_game()) {
    ls_HoldClock(true);
    o.frozen = true;
  }
  msx_SetAmbientVolume(0);
  // Noted before the ambience is stopped, because closing starts it again only if it was playing.
  o.market = snd_MarketEmitter != nullptr;
  snd_StopMarketAmbience();
  char version[64];
  main_GetVersionString(version, sizeof version);
  o.version = d2_OpenText(kVersionX, d2_ScreenHeight - kVersionLift, version);
  // The letter is an offset from the first font: 'C' - 'A' = 2, so the third one is used.
  if (o.version >= 0 && d2_GfxFont >= 0) d2_SetObjFont(o.version, d2_GfxFont + (kVersionFont - 'A'));
  return o.form != 0;
}

void close_options(Options& o) {
  if (o.version >= 0) d2_DeleteObj(o.version);
  if (o.group >= 0) d2_ClearRadioGroup(o.group);
  if (o.form) d2_CloseForm(o.form);
  o.form = 0;
  fade_in();
  // Released after fade_in(), so the clock stands still until the fade to black has finished.
  if (o.frozen) ls_HoldClock(false);
  ls_ApplyVolumes(); // the ambience's level from sfx_vol again
  if (o.market) snd_StartMarketAmbience();
  if (o.tutorial && !main_QuitGame) FTUpdateOn();
}

// Ends the running game for the round loop: every screen above it closes.
void end_game() {
  // The flag also tells ls_IngameOptions not to close a further screen, and fade_in() not to
  // restore the game's panels.
  main_QuitGame = 1;
  sv_CloseScreensTo(sv_ScreenIdOf(gm_Hook.main_RunGame));
}

// One choice of the options; true when they close.
bool choose(int32_t item) {
  switch (item) {
  case OPT_LOAD:
    // Leaving the load menu without a choice returns 0 and brings the options back; a chosen save
    // ends the running game so that the next one can start.
    if (ls_LoadMenu()) {
      main_NextGame = 1;
      end_game();
      return true;
    }
    return false;
  case OPT_SAVE:
    if (network_game())
      ls_NetworkSaveMenu(g_thumbnail);
    else
      ls_SaveMenu(g_thumbnail);
    return false;
  case OPT_GAME:
    ls_GameOptions();
    return false;
  case OPT_GFX:
    ls_GfxOptions(); // the display size is hidden during a game: it keeps running
    return false;
  case OPT_SFX:
    ls_SfxOptions();
    return false;
  case OPT_LEAVE: {
    if (!ls_AskYesNo(TXT_ASK_LEAVE, 1)) return false;
    const int32_t request = cm_RequestPlayerId();
    // Waits while the request is pending. A negative request was not made and skips the wait;
    // quitting the program or losing the connection ends it, as the answer might otherwise never
    // come.
    while (request >= 0 && cm_GetRequestState(request) == CM_STATE_PENDING && !main_QuitProgram && nt_ConnLost == 0)
      sv_PollCommands();
    end_game();
    return true;
  }
  case OPT_BACK:
    return true;
  default:
    return false;
  }
}

} // namespace

// ---- the clock's holds ----

void ls_HoldClock(bool hold) {
  if (hold) {
    ++g_holds;
    // tb_Frozen is shared with other reasons to stop the clock, while g_holds counts only the
    // holds taken here. With the options open and the window inactive they stand at 2 and 1, and a
    // release leaves 1 and 0. A release without a hold is ignored.
    tb_Frozen.fetch_add(1);
  } else if (g_holds > 0) {
    --g_holds;
    if (tb_Frozen.load() > 0) tb_Frozen.fetch_sub(1);
  }
}

uint32_t ls_ClockHolds() { return g_holds; }

// ---- the in-game options ----

void ls_IngameOptions() {
  if (g_options_open || !main_InGame) return; // Escape opens them on a running game only
  const sv_ScreenId self = sv_ScreenIdOf(ls_IngameOptions);
  // Set before open_options(), whose fade already runs frames; a second call made during them
  // returns at the check above.
  g_options_open = true;
  inp_LastKey = 0; // the Escape that opened them
  Options o;
  g_open = &o;
  if (open_options(o)) {
    bool done = false;
    while (MASTER(self, SV_WORD_MENU)) {
      if (done) continue;
      if (o.group >= 0) d2_UpdateRadioGroup(o.group);
      const int32_t item = menu_IndexOf(menu_ClickedObj(), o.buttons, 7);
      if (item >= 0) {
        d2_ClickId = -1;
        // The options are hidden while the chosen menu runs and shown again only if the choice did
        // not end them.
        d2_ShowForm(o.form, 0);
        done = choose(item);
        if (!done) d2_ShowForm(o.form, 1);
      } else if (menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE) {
        done = true;
      }
      if (done && !main_QuitGame) sv_CloseTopScreens(1); // a game that ends closed them all
    }
  } // a form that does not load (logged once) closes them at once
  inp_LastKey = 0;
  close_options(o);
  g_open = nullptr;
  g_options_open = false;
}

bool ls_IngameOptionsOpen() { return g_options_open; }

int32_t ls_OptionsButton(int32_t n) { return g_open && n >= 0 && n < 7 ? g_open->buttons[n] : -1; }

// ---- the settings menus ----

void ls_GfxOptions() {
  const sv_ScreenId self = sv_ScreenIdOf(ls_GfxOptions);
  const int32_t word = settings_word();
  Row rows[kGfxRows];
  // A copy, because the range and visibility of the display size depend on the current state while
  // the table is constant.
  std::memcpy(rows, kGfx, sizeof rows);
  // The row already carries three labels, so the third size needs only the higher maximum.
  rows[kGfxSize].hi = dd_Mode1152 ? 2 : 1;
  rows[kGfxSize].hidden = main_InGame != 0;
  int32_t values[kGfxRows];
  for (int32_t i = 0; i < kGfxRows; ++i) values[i] = rows[i].field.get(ls_Settings);
  // The slider runs against the stored value: a stored 30 is shown as 70, and accept writes 100 -
  // 70 = 30 back. The row's range of 50 to 100 therefore stands for stored values from 50 down to
  // 0.
  values[kGfxFog] = 100 - values[kGfxFog];
  SettingsMenu m;
  if (!open_settings(m, kGfxForm, "ls_GfxOptions", TXT_GFX_TITLE, rows, kGfxRows, values, word)) return;
  if (run_settings(m, self, word)) {
    const int32_t size_before = ls_Settings.cur_res;
    for (int32_t i = 0; i < kGfxRows; ++i) {
      const int32_t v = value_of(m, i);
      // The display size is left out here and handled on its own below, after the other settings
      // have been saved and applied.
      if (i == kGfxSize) continue;
      rows[i].field.put(ls_Settings, i == kGfxFog ? 100 - v : v);
    }
    ls_WriteGameIni();
    ls_ApplyGfxSettings();
    const int32_t size = value_of(m, kGfxSize);
    // The row is hidden during a game, so the size can change only outside one. A new size is
    // saved by a second write, and the flags then announce the display change.
    if (!rows[kGfxSize].hidden && size != size_before) {
      ls_Settings.cur_res = uint8_t(size);
      ls_WriteGameIni();
      main_NextGame = 0;
      main_QuitGame = 1;
      main_DisplayOptionsChanged = 1;
      ls_ReadGameIni();
    }
  }
  close_settings(m);
}

void ls_SfxOptions() {
  const sv_ScreenId self = sv_ScreenIdOf(ls_SfxOptions);
  const int32_t word = settings_word();
  int32_t values[kSfxRows];
  for (int32_t i = 0; i < kSfxRows; ++i) values[i] = kSfx[i].field.get(ls_Settings);
  SettingsMenu m;
  if (!open_settings(m, kSfxForm, "ls_SfxOptions", TXT_SFX_TITLE, kSfx, kSfxRows, values, word)) return;
  // Seeded with the opening values, so that a button already held on the first frame does not
  // count as a moved effects slider.
  g_live = Live{};
  for (int32_t i = 0; i < kSfxLive; ++i) g_live.last[i] = values[i];
  if (run_settings(m, self, word, follow_volumes)) {
    for (int32_t i = 0; i < kSfxRows; ++i) kSfx[i].field.put(ls_Settings, value_of(m, i));
    ls_WriteGameIni();
    ls_ApplyVolumes();
  }
  g_live = Live{};
  close_settings(m);
}

void ls_GameOptions() {
  const sv_ScreenId self = sv_ScreenIdOf(ls_GameOptions);
  const int32_t word = settings_word();
  int32_t values[kGameRows];
  for (int32_t i = 0; i < kGameRows; ++i) values[i] = kGame[i].field.get(ls_Settings);
  SettingsMenu m;
  if (!open_settings(m, kGameForm, "ls_GameOptions", TXT_GAME_TITLE, kGame, kGameRows, values, word)) return;
  if (run_settings(m, self, word)) {
    const int32_t panel_before = ls_Settings.panel_mode;
    // The invert row is written as 0 whatever its hidden slider holds.
    for (int32_t i = 0; i < kGameRows; ++i) kGame[i].field.put(ls_Settings, i == kGameInvert ? 0 : value_of(m, i));
    // A new panel mode needs the game screen closed and built again. fade_out() then runs a second
    // time to put the options picture, the form locks and the hidden panels back in place.
    if (main_InGame && ls_Settings.panel_mode != panel_before) {
      d2_ShowForm(m.form, 0);
      sv_CloseGameScreen();
      sv_SetupGameScreen(sv_FrameGraphic());
      fade_out(word);
    }
    ls_WriteGameIni();
    ls_ApplyGameSpeed();
  }
  close_settings(m);
}

// ---- the credits ----

int32_t ls_CreditsFrames(float frame_rate) { return frame_rate >= 80.0f ? 4 : frame_rate > 30.0f ? 2 : 1; }

void ls_Credits() {
  const sv_ScreenId self = sv_ScreenIdOf(ls_Credits);
  const int32_t word = sv_MasterFlags;
  d2_FadeInfo* fade = run_fade(60, word);
  d2_ClearScreen();
  d2_ShowPicture(kCreditsPicture);
  const int32_t window = d2_OpenWin(100, 0, 600, d2_ScreenHeight, D2_WF_TEXT);
  d2_Win* w = d2_GetWin(window);
  if (fade) d2_RemoveFade(fade);
  // Without a window the text is skipped, and the function goes straight to the closing fade.
  if (w) {
    d2_ScaleWinPos(window, 1);
    // io_Text writes into the current window, so the caller's is saved and put back.
    const int32_t current = d2_CurrentWin;
    d2_CurrentWin = window;
    io_Text(TXT_CREDITS);
    d2_CurrentWin = current;
    // The text's height laid out from the top, then its start below the window.
    w->content_bottom = 0;
    const int32_t saved = d2_LayoutOnly;
    d2_LayoutOnly = 1;
    // A measuring pass: with d2_LayoutOnly set it needs no surface and leaves the text's height in
    // content_bottom. The flag is restored right after it, so that later drawing is not affected.
    d2_DrawWinText(nullptr, window);
    d2_LayoutOnly = saved;
    const int32_t height = w->content_bottom;
    w->scroll_y = w->applied_scroll_y = -w->height;
    inp_LastKey = 0;
    int32_t frame = 0;
    bool done = false;
    while (MASTER(self, word)) {
      if (done) continue;
      // The rate is read anew each frame, which keeps the speed similar: 60 frames a second at 2
      // frames a pixel give 30 pixels a second, and 100 at 4 give 25.
      if (++frame >= ls_CreditsFrames(sv_FrameRate.load())) {
        frame = 0;
        ++w->scroll_y;
      }
      // Ends once the text has left by the top. With a window 600 high and a text of 2000, the
      // scroll runs from -600 to 2001. Any key ends it too, not just Escape.
      done = w->scroll_y > height || menu_RightClick() || inp_LastKey != 0;
      if (done) sv_CloseTopScreens(1);
    }
    inp_LastKey = 0;
  }
  fade = run_fade(60, word);
  // Closed while the fade is still in place; the menu picture is put up before the fade is
  // removed.
  if (window >= 0) d2_CloseWin(window);
  d2_ClearScreen();
  d2_ShowPicture(kMenuPicture);
  if (fade) d2_RemoveFade(fade);
}
