// Program start and shut-down in the program's order. Keeps which parts are up, so that a
// failed start and the error handler's exit undo exactly what was done, once.
#include "shell/tutorial/ft.h"
#include "shell/start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "ai/ai.h"
#include "display/io_names.h"
#include "display/io_text.h"
#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_settings.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "panels/ob_hooks.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_persondata.h"
#include "host/ddraw.h"
#include "host/input_script.h"
#include "host/instance.h"
#include "host/system.h"
#include "host/timer.h"
#include "host/window.h"
#include "locations/init_scene.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "platform/sfx.h"
#include "platform/tb.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "render3d/d3_ts.h"
#include "shell/game_run.h"
#include "shell/hotkeys.h"
#include "shell/sv_chat.h"
#include "shell/menus/loading.h"
#include "shell/ingame/sv_scroll.h"
#include "shell/ingame/sv_buch.h"
#include "shell/ingame/sv_status.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_camera.h"
#include "shell/ingame/sv_hud.h"
#include "shell/ingame/sv_sync.h"
#include "shell/ingame/sv_quickjump.h"
#include "shell/ingame/sv_view.h"
#include "shell/ingame/sv_appearance.h"
#include "shell/ingame/sv_playerbar.h"
#include "shell/ingame/sv_workers.h"
#include "shell/master.h"
#include "shell/menus/main_menu.h"
#include "shell/missions/main_auftrag.h"
#include "shell/movie.h"
#include "shell/settings.h"
#include "shell/sound/snd.h"
#include "shell/sv_ops.h"
#include "shell/winproc.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "units/d3_tools/d3t.h"
#include "units/d3_tools/d3t_weather.h"
#include "units/dd_vesa/dd_vesa.h"
#include "units/msx/msx.h"
#include "units/net/net.h"

uint8_t main_QuitProgram = 0;
main_Rect main_GameView = {0, 0, 0, 0};

namespace {

constexpr int32_t SB_BUDGET = 10000000;
constexpr int32_t SB_VOICES = 48;
constexpr int32_t SOUND_CHANNELS = 2, SOUND_BITS = 16, SOUND_RATE = 44100;
constexpr int32_t D3SND_EMITTERS = 64, WATER_ENTRIES = 48;
constexpr uint32_t ANIM_BUDGET = 4194304;
constexpr int32_t BITS = 16;

// What is up, for the shut-down.
struct Up {
  bool saver_off, window, err, mem, tracker, movie, vfs, time;
  bool engine, input, d2, cursor;
  bool texts, commands, tables, sfx, sb, msx, scripts, ingame, figures;
  bool done; // the shut-down has run
};
Up up;

const char* g_program = "game";
const char* g_failed = "";
host_Window* g_window = nullptr;
int32_t g_ticks_per_frame = 0;

void fail(const char* step) { g_failed = step; }

// Headless runs: the script's frame and the manual time base, at the start of every frame.
void frame_proc() {
  if (host_ScriptActive()) host_ScriptStep(g_window);
  for (int32_t i = 0; i < g_ticks_per_frame; ++i) tb_TimerProc();
}

uint8_t err_flags() {
  const char* v = getenv("VOBRA_ERR_FLAGS");
  if (!v || !*v) return SHELL_ERR_FLAGS;
  char* end = nullptr;
  long f = strtol(v, &end, 0);
  return (*end || f < 0 || f > 255) ? SHELL_ERR_FLAGS : uint8_t(f);
}

void exit_proc() { main_Shutdown(); }
void crash_proc(int) {}

bool fullscreen(int32_t mode) { return mode >= LS_FULLSCREEN; }

// The loading screen: window 0 centred, window 1 centred across and 48 pixels above the
// bottom with text 115 and the version; drawn once.
int32_t open_loading_form() {
  int32_t form = d2_LoadForm(0, 0, MAIN_LOADING_FORM);
  if (form <= 0) return form;
  d2_CenterWin(d2_GetFormWin(form, 0), 3);
  int32_t w1 = d2_GetFormWin(form, 1);
  if (const d2_Win* w = d2_GetWin(w1)) {
    d2_CenterWin(w1, 1);
    d2_MoveObj(w->x, d2_ScreenHeight - MAIN_LOADING_MARGIN - w->height, w->placeholder);
    char version[64];
    main_GetVersionString(version, sizeof version);
    if (d2_SetForm(form, 1)) io_Text(MAIN_TXT_LOADING, {io_Str(version)});
  }
  d2_Redraw();
  return form;
}

// Fades in from black over the screen, one frame at a time, and removes the fade.
void fade_in() {
  d2_FadeInfo* fade = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", MAIN_FADE_TICKS, D2_FADE_IN);
  if (!fade) return;
  // A quit request while inactive would never let the fade finish.
  while (!(fade->flags & D2_FADE_DONE) && !main_QuitProgram) MASTER(0, SV_WORD_MENU);
  d2_RemoveFade(fade);
}

// The display's second opening after the options changed it.
// Every scene goes with the engine: the contacts that point into them go first, while their
// objects still live.
void dispose_scenes() {
  d3_Hook.d3_SetUniverse(0, false);
  sv_Op.d3_FreeEffectTables();
  sv_ResetStatusTexts();
  d3_Hook.d3_DisposeAllUniverses();
  sv_Op.main_CloseGraphics();
}

} // namespace

int32_t main_ReopenDisplay() {
  main_EngineOpen = 0;
  d2_CursorHidden = 1;
  d2_CloseMouseCursor();
  up.cursor = false;
  ls_WriteGameIni();
  d2_Close();
  up.d2 = false;
  dispose_scenes();
  up.engine = false;
  inp_Close();
  up.input = false;
  sv_PumpMessages();
  if (!sv_Op.main_OpenGraphics(ls_Start.display_mode)) return 0;
  up.engine = up.engine || d3_IsOpen();
  main_DisplayOptionsChanged = 0;
  main_EngineOpen = 1;
  sv_PumpMessages();
  return 1;
}

void main_GetVersionString(char* buffer, size_t size) {
  if (buffer && size) snprintf(buffer, size, "%s", MAIN_VERSION);
}

void main_JoinCommandLine(int argc, char** argv, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  size_t n = 0;
  for (int i = 1; i < argc && argv[i]; ++i) {
    int w = snprintf(out + n, size - n, "%s%s", i > 1 ? " " : "", argv[i]);
    if (w < 0 || size_t(w) >= size - n) {
      out[size - 1] = 0;
      return;
    }
    n += size_t(w);
  }
}

const char* main_FailedStep() { return g_failed; }
void main_SetFailedStep(const char* step) { fail(step ? step : ""); }

namespace {
int32_t ls_GameSetting(int32_t which) {
  switch (which) {
    case GM_SETTING_NACHTWAECHTER: return ls_Settings.nachtwaechter;
    case GM_SETTING_HINTS: return ls_Settings.hints;
    case GM_SETTING_HELP_EVENTS: return ls_Settings.help_events;
    default: return 0;
  }
}
} // namespace

void shell_InstallHooks() {
  gm_InstallIoHooks();
  r3_InstallHooks();
  d3t_InstallHooks();
  ch_InstallHooks();
  // The shell's own entries of gm_Hook.
  gm_Hook.ls_ApplyGameSpeed = ls_ApplyGameSpeed;
  gm_Hook.main_RunGame = main_RunGame;
  gm_Hook.main_ShowAuftraege = main_ShowAuftraege;
  gm_Hook.sv_CloseScreensTo = sv_CloseScreensTo;
  gm_Hook.sv_SetStatusLine = sv_SetStatusLine;
  gm_Hook.main_ClockProc = main_ClockProc;
  gm_Hook.buch_Count = buch_Count;
  gm_Hook.buch_GetRandomOther = buch_GetRandomOther;
  gm_Hook.buch_GetRandomVariante = buch_GetRandomVariante;
  gm_Hook.buch_GetTextsatz = [](int book) { return buch_GetEntry(book) ? int(buch_GetEntry(book)->textsatz) : 0; };
  gm_Hook.main_SceneLoadProgress = main_LoadProgress;
  gm_Hook.main_ShowWaitText = main_ShowWaitText;
  gm_Hook.sv_SetLoading = sv_SetLoading;
  snd_InstallHooks();
  sv_InstallQuickJumpHooks();
  gm_Hook.main_SaveHotkeys = main_SaveHotkeys;
  gm_Hook.main_LoadHotkeys = main_LoadHotkeys;
  sv_InstallWeatherHooks();
  sv_InstallScrollHooks();
  gm_Hook.sv_UpdateGameCamera = sv_UpdateGameCamera;
  gm_Hook.ls_ShowGebInfo = [] { return int(ls_Settings.show_geb_info); };
  gm_Hook.ls_GameSetting = ls_GameSetting;
  gm_Hook.sv_MainViewOpen = [] {
    return sv_GameScreen && !sv_CurrentGebaeude && sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_GameScreen;
  };
  gm_Hook.sv_PumpMessages = sv_PumpMessages;
  gm_Hook.sv_PollCommands = sv_PollCommands;
  gm_Hook.sv_WaitForScript = sv_WaitForScript;
  gm_Hook.sv_NetworkSyncCut = sv_NetworkSyncCut;
  gm_Hook.cut_MessageBox = [](const io_TextRef& text, int32_t flags, const io_Arg* args, int32_t count) {
    return cut_MessageBox(text, flags, std::span<const io_Arg>(args, size_t(count > 0 ? count : 0)));
  };
  gm_Hook.sv_ShowGamePanels = sv_ShowGamePanels;
  gm_Hook.sv_EdgeCameraStep = sv_EdgeCameraStep;
  gm_Hook.sv_DrawIconBar = [](int32_t x, int32_t y, int32_t value, int32_t graphic, int32_t window) {
    sv_DrawIconBar(x, y, value, graphic, window);
  };
  ob_InstallHooks();
  sv_InstallWorkerHooks();
  sv_InstallPlayerBarHooks();
  sv_InstallAppearanceHooks(); // the owners' pennants and carts, the chimney smoke
  sv_InstallPickHooks(); // the town view's pointer, selection and contacts
  init_InstallSceneOps(); // the game screen's visits reach the interior scenes
  ft_InstallHooks();
}

const char* shell_GamePath() { return ls_Start.game_path; }

void main_ScreenSaverOff() {
  if (up.saver_off || !host_ScreenSaverIsEnabled()) return;
  host_ScreenSaverDisable();
  up.saver_off = true;
}

int32_t main_CreateWindow(int32_t display_mode) {
  char title[128];
  snprintf(title, sizeof title, "%s - %s", MAIN_CLASS_NAME, MAIN_VERSION);
  uint32_t flags = host_IsHeadless() ? uint32_t(HOST_WINDOW_HEADLESS) : 0u;
  // The Direct3D 8 build draws through an OpenGL context on the window.
  if (!host_IsHeadless() && rnd_GetVariant() == RND_D3D8) flags |= HOST_WINDOW_OPENGL;
  // Full screen is the display's desktop-sized window; the window itself starts plain.
  (void)display_mode;
  g_window = host_WindowOpen(title, ls_Start.display_width, ls_Start.display_height, flags);
  if (!g_window) {
    fail("cannot open the window");
    return 0;
  }
  up.window = true;
  main_InstallWindowProc(g_window);
  return 1;
}

int32_t main_StartServices() {
  err_Start(exit_proc, crash_proc, g_window, err_flags());
  up.err = true;
  m_init(SHELL_MEM_ENTRIES);
  up.mem = true;
  up.tracker = tr_startup(SHELL_TRACKER_ENTRIES) == 0;
  if (ls_Start.movies) up.movie = mov_Bind() != 0;
  // The file system's and the timer's results are not needed: the start goes on without.
  vfs_init(ls_Start.gfx_path, VFS_MODE_UPPER);
  up.vfs = true;
  up.time = tb_Open(SHELL_TICK_MS, 0) != 0;
  return 1;
}

int32_t main_OpenGraphics(int32_t display_mode) {
  ls_ReadGameIni();
  host_DDSetBackend(host_WindowIsHeadless(g_window) ? HOST_DD_BACKEND_MEMORY : HOST_DD_BACKEND_SDL);
  if (!dd_CheckModes(display_mode, BITS, g_window, 0)) {
    fail("cannot open the display: no display modes");
    return 0;
  }
  int32_t width = LS_DISPLAY_SIZE[ls_Settings.cur_res].width;
  int32_t height = LS_DISPLAY_SIZE[ls_Settings.cur_res].height;
  if (!dd_PickResolution(&width, &height)) {
    fail("cannot open the display: none of 800 x 600, 1024 x 768, 1152 x 864");
    return 0;
  }
  for (int32_t i = 0; i < LS_DISPLAY_SIZES; ++i)
    if (LS_DISPLAY_SIZE[i].width == width && LS_DISPLAY_SIZE[i].height == height) ls_Settings.cur_res = uint8_t(i);
  ls_Start.display_width = width;
  ls_Start.display_height = height;
  main_GameView = {0, 0, width - MAIN_GAME_VIEW_PANEL, height};
  if (!fullscreen(display_mode)) host_WindowSetSize(g_window, width, height);
  sv_PumpMessages();

  d3_Settings s = d3_GameSettings(width, height, BITS, uint8_t(display_mode));
  sv_Op.d3_SetDetail(2, 1);
  if (!d3_Open(&s, g_window, nullptr)) {
    fail("cannot open the engine");
    return 0;
  }
  up.engine = true;
  d3t_InitSnowTexture();
  sv_Op.d3_CreateEditorCameras();
  host_WindowShowCursor(g_window, 0);

  bool full = fullscreen(display_mode);
  up.input = inp_Open(g_window, nullptr, full ? MAIN_INPUT_FULLSCREEN : MAIN_INPUT_WINDOWED) != 0;
  if (full) inp_SetMouseSpeed(MAIN_MOUSE_SPEED_FULLSCREEN);
  gm_Hook.ls_ApplyGameSpeed();
  sv_Op.d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/", "forms\\");
  sv_Op.ls_ApplyGfxSettings();

  if (!d2_Open(dd_DD, width, height, ls_Start.game_path)) {
    fail("cannot open the 2D layer (gfx/vobra.gfx of the game path)");
    return 0;
  }
  up.d2 = true;
  inp_MinX = 0;
  inp_MaxX = width - MAIN_CURSOR_MARGIN;
  inp_MinY = 0;
  inp_MaxY = height;
  up.cursor = d2_OpenMouseCursor() != 0;
  sv_PumpMessages();
  return 1;
}

int32_t main_OpenEngine() {
  d2_CursorHidden = 1;
  char path[LS_PATH_SIZE + 64];
  io_SetLanguage(ls_Start.language);
  snprintf(path, sizeof path, "%s%s.def", ls_Start.game_path, "vobra_loc_text");
  up.texts = true;
  if (!txt_LoadTextFiles(path)) err_Message("main_OpenEngine(): could not open txt-engine!");
  sv_Op.hst_ResetAll();
  int32_t loading = open_loading_form();

  nt_Connect(nullptr, 0);
  cm_Start();
  cm_Init();
  up.commands = true;
  sv_Op.sv_ClearHistoryTable();

  // The game tables: a missing or short prototype file stops the start.
  snprintf(path, sizeof path, "%sdata\\", ls_Start.game_path);
  int tables = gm_Open(path);
  up.tables = true;
  if (tables != 0) {
    err_Messagef("main_OpenEngine(): could not open the game tables (%d)!", tables);
    fail("cannot open the game tables in the game path's data folder");
    if (loading > 0) d2_CloseForm(loading);
    return 0;
  }
  snprintf(path, sizeof path, "%sdata\\persons.dat", ls_Start.game_path);
  gm_LoadPersonData(path);

  if (ls_Start.sfx) {
    up.sfx = sfx_Startup() == 0;
    if (sb_Init(SB_BUDGET, SB_VOICES, SOUND_CHANNELS, SOUND_BITS, SOUND_RATE) == 0) {
      up.sb = true;
    } else {
      ls_Start.sfx = ls_Start.msx = 0; // until the program ends
    }
    sv_Op.d3snd_Open(D3SND_EMITTERS, WATER_ENTRIES);
    sb_SetPath(ls_Start.sfx_dir);
    if (up.sb) sb_LoadSampleBank("system.sbf", 0);
    snprintf(path, sizeof path, "%s/include_sfx.ini", host_ProgramDir());
    sv_Op.main_PreloadSound(path);
  }
  if (ls_Start.msx) {
    up.msx = msx_Init(SOUND_CHANNELS, SOUND_BITS, SOUND_RATE) == 0;
    msx_SetPath(ls_Start.msx_dir);
  }
  sv_Op.ls_ApplyVolumes();
  sv_Op.sv_Init();
  up.ingame = true;
  sv_Op.init_ResetObjektScenes();
  sv_Op.ch_Open();
  up.figures = true;
  sv_Op.d3_BuildSnowTextures();
  ai_Init(); // the start goes on without the method table
  sv_Op.cmb_SetDefaults();

  if (loading > 0) d2_CloseForm(loading);
  fade_in();
  main_EngineOpen = 1;
  sv_Op.evt_Init();
  sv_Op.ecmd_RegisterAll();
  up.scripts = true;
  sv_Op.d3_SetScriptReader();
  d3_SetAnimBudget(ANIM_BUDGET);
  gm_Hook.ls_ApplyGameSpeed();
  sv_PumpMessages();
  return 1;
}

int32_t main_StateLoop() {
  for (;;) {
    if (ls_Start.command_line.ip_given) {
      main_GameMode = MAIN_MODE_NEW | MAIN_MODE_NETWORK;
    } else {
      main_Menue();
      if (main_DisplayOptionsChanged && !main_ReopenDisplay()) return 0;
    }
    main_NextGame = 1;
    if (main_GameMode != 0 && !main_QuitProgram)
      while (main_NextGame && !main_QuitProgram) main_RunGame(0);
    if (ls_Start.command_line.ip_given) main_QuitProgram = 1;
    sv_ResetStack();
    if (main_QuitProgram) return 1;
  }
}

void main_CloseEngine() {
  if (up.texts || up.tables) ls_WriteGameIni();
  sv_Op.main_UnloadSound();
  if (up.scripts) sv_Op.evt_Close();
  if (up.ingame) sv_Op.sv_Exit();
  if (up.sb) {
    snd_ClearQueue(); // the queue and the ambience refer to voices that sb_Exit frees
    snd_ResetAmbient();
    sb_Exit();
    sv_Op.d3snd_Close();
  }
  if (up.msx) msx_Exit();
  if (up.sfx) sfx_Shutdown();
  if (up.texts) txt_CloseAll();
  if (up.tables) gm_Close();
  if (up.figures) sv_Op.ch_Close();
  if (up.commands) cm_Close();
  up.scripts = up.ingame = up.sb = up.msx = up.sfx = up.texts = up.tables = up.figures = up.commands = false;
}

void main_DestroyWindow() {
  if (up.window) host_WindowClose(g_window);
  up.window = false;
  g_window = nullptr;
}

void main_Shutdown() {
  // Also the error handler's exit: once, whatever happens during it.
  if (up.done) return;
  up.done = true;
  sv_Op.movie_Exit(); // the movie library's exit, or the d3d8 program's open movies
  main_CloseEngine();
  main_EngineOpen = 0;
  d2_CursorHidden = 1;
  if (up.cursor) d2_CloseMouseCursor();
  if (up.d2 || up.engine) ls_WriteGameIni();
  if (up.d2) d2_Close();
  if (up.engine) dispose_scenes();
  if (up.input) inp_Close();
  if (up.time) tb_Close();
  if (up.vfs) vfs_exit(1);
  if (up.tracker) tr_shutdown();
  if (up.mem) m_shutdown();
  if (up.err) err_Stop();
  up.cursor = up.d2 = up.engine = up.input = up.time = up.vfs = up.tracker = up.mem = up.err = false;
  mov_Unbind(); // the library of the switch, or the one the outro loaded
  up.movie = false;
  main_DestroyWindow();
  if (up.saver_off) host_ScreenSaverEnable();
  up.saver_off = false;
}

int main_WinMain(const char* program, rnd_Variant variant, const char* command_line, void (*install)()) {
  main_ResetStart();
  g_program = program ? program : "game";
  shell_InstallHooks();
  if (install) install(); // the program's own bodies over the shell's
  rnd_SelectVariant(variant);
  // This machine's own stream: anything that differs per machine will do for its seed.
  rnd_LocalSeed(uint32_t(std::random_device{}()));
  ls_ReadStartSettings(command_line, variant == RND_D3D8 ? LS_SERVER_D3D8 : LS_SERVER_DDRAW);

  const char* ticks = getenv("VOBRA_TICKS_PER_FRAME");
  if (ticks && *ticks) {
    char* end = nullptr;
    long n = strtol(ticks, &end, 10);
    if (*end || n < 1 || n > SHELL_MAX_TICKS_PER_FRAME) {
      fprintf(stderr, "%s: VOBRA_TICKS_PER_FRAME must be 1 to %d\n", g_program, int(SHELL_MAX_TICKS_PER_FRAME));
      return MAIN_EXIT_FAILED;
    }
    g_ticks_per_frame = int32_t(n);
  }
  const char* script = getenv("VOBRA_INPUT_SCRIPT");
  if (script && *script && !host_ScriptOpen(script)) {
    fprintf(stderr, "%s: %s: %s\n", g_program, script, host_ScriptError());
    return MAIN_EXIT_FAILED;
  }

  // A program runs on the real timer, whatever the environment of its caller says, unless it
  // steps the time base itself.
  host_TimerSetManual(g_ticks_per_frame > 0);

  // A second copy ends at once, without a window and with the screen saver untouched.
  int other = host_CheckSingleInstance(HOST_INSTANCE_NAME);
  if (other != 0) {
    char lock[1024] = "";
    host_InstanceLockPath(HOST_INSTANCE_NAME, lock, sizeof lock);
    if (other == 1)
      fprintf(stderr, "%s: already running\n", g_program);
    else
      fprintf(stderr, "%s: cannot make the lock file %s\n", g_program, lock);
    host_ScriptClose();
    return MAIN_EXIT_FAILED;
  }

  host_WindowSetClassName(MAIN_CLASS_NAME);
  main_ScreenSaverOff();
  bool ok = main_CreateWindow(ls_Start.display_mode) && main_StartServices();
  if (ok) {
    sv_SetFrameProc(frame_proc);
    // The ddraw program's intro needs its bound library; the d3d8 program's the switch alone.
    if (ls_Start.movies) sv_Op.main_PlayIntro();
    ok = sv_Op.main_OpenGraphics(ls_Start.display_mode);
    up.engine = up.engine || d3_IsOpen(); // also when the program's own start-up opened it
    ok = ok && main_OpenEngine() && main_StateLoop();
  }
  main_Shutdown();
  sv_SetFrameProc(nullptr);
  host_ScriptClose();
  if (!ok) {
    fprintf(stderr, "%s: %s\n", g_program, main_FailedStep());
    return MAIN_EXIT_FAILED;
  }
  return MAIN_EXIT_OK;
}

void main_ResetStart() {
  up = Up{};
  g_failed = "";
  g_window = nullptr;
  g_ticks_per_frame = 0;
  main_QuitProgram = 0;
  main_GameMode = 0;
  main_QuitGame = 0;
  main_NextGame = 0;
  main_DisplayOptionsChanged = 0;
  main_ResetWindowProc();
  sv_ResetMaster();
  sv_ResetStatusLine();
  sv_ResetChat();
}
