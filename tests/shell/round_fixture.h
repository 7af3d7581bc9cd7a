// A headless game on the demo data set: the program started as far as its engine (texts,
// the single-player command layer, the game tables), the stepped time base at 71 ticks a
// frame (the clock procedure runs once a frame), sleeps off, and an input policy that
// presses Return whenever a report screen waits for it. Each frame a test's observer sees
// the frame first; a game that runs away is ended by a quit request and fails.
#pragma once
#include <functional>
#include <string>

#include "actions/he.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "host/input.h"
#include "host/sound.h"
#include "host/system.h"
#include "host/timer.h"
#include "locations/lc_init.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_camera.h"
#include "shell/ingame/sv_view.h"
#include "shell/menus/loading.h"
#include "shell/menus/new_player.h"
#include "shell/round.h"
#include "shell/round_ops.h"
#include "tests/shell/shell_fixture.h"
#include "units/net/net.h"

namespace roundt {

constexpr int32_t kTicksPerFrame = 71;
constexpr int64_t kFrameLimit = 20000; // three days take about 3800 frames

inline std::function<void()> g_observer;
inline int64_t g_frames = 0;
inline int32_t g_return_presses = 0;
inline int32_t g_draw_frames = 0; // game screen frames still to draw
inline int32_t g_calm = 0;        // frames the camera has rested

class RoundGame : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    if (HasFatalFailure()) return;
    shell_InstallHooks();
    main_ResetRoundOps();
    main_ResetGameRun();
    host_SetSleepEnabled(false);
    ls_Start.sfx = sound ? 1 : 0;
    ls_Start.msx = 0;
    if (sound) host_SndSelectBackend(HOST_SND_FAKE);
    snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Vobra");
    snprintf(ls_Start.language, sizeof ls_Start.language, "%s", "english"); // the demo's texts
    ASSERT_EQ(main_OpenEngine(), 1) << main_FailedStep();
    ticks_per_frame = kTicksPerFrame;
    g_frames = 0;
    g_return_presses = 0;
    g_draw_frames = 0;
    g_calm = 0;
    // No scroll or grab of an earlier game of the process goes on in this one.
    sv_ReleaseMouse();
    sv_Cam.side_speed = sv_Cam.forward_speed = 0.0f;
    g_observer = nullptr;
    sv_SetFrameProc(frame);
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    init_SetSetupSeed(7); // every run of a test plays the same town
    rnd_LocalSeed(7);     // and makes the same local draws
    cm_SetSeedClock([] { return 7u; }); // and the game's start seeds its creations alike
    main_Difficulty = 1;
    main_ClearNewPlayer();
    main_NewPlayer.alter = 18;
    main_NewPlayer.beruf = 1;
    main_NewPlayer.wappen = 1343;
    snprintf(main_NewPlayer.vorname, sizeof main_NewPlayer.vorname, "%s", "Jakob");
    snprintf(main_NewPlayer.familienname, sizeof main_NewPlayer.familienname, "%s", "Fugger");
    main_NewPlayer.auftrag = MAIN_NO_MISSION;
  }
  void TearDown() override {
    g_observer = nullptr;
    host_SetSleepEnabled(true);
    main_ResetRoundOps();
    main_ResetGameRun();
    init_SetSetupSeed(0);
    cm_SetSeedClock(nullptr);
    // The autosave stays: games in other test processes replace it whole, never remove it.
    Shell::TearDown();
    if (sound) host_SndSelectBackend(HOST_SND_REAL);
  }
  static void frame() {
    tick();
    if (++g_frames > kFrameLimit) {
      if (g_frames == kFrameLimit + 1) ADD_FAILURE() << "the game did not end";
      main_QuitGame = 1;
      sv_CloseTopScreens(sv_MasterTop); // every screen, the round loop's too
      return;
    }
    if (g_observer) g_observer();
    // The game screen's frames are not drawn: nothing here looks at them, and it keeps the
    // three days quick under the sanitizers.
    if (g_draw_frames > 0) {
      --g_draw_frames; // a test that moved the camera has the view drawn again
      if (InGameScreen()) sv_NoDraw = 0;
    } else if (InGameScreen() && sv_NoDraw == 0) {
      sv_NoDraw = 1;
    }
    if (sv_MasterTop > 0 && main_IsReportScreen(sv_MasterStack[sv_MasterTop].identity)) {
      ++g_return_presses;
      host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, HOST_INPUT_DOWN);
      host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, 0);
    }
  }
  static sv_ScreenId Top() { return sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0; }
  static bool InGameScreen() { return sv_GameScreen != 0 && Top() == sv_GameScreen; }
  static const gm_Character* Player() { return gm_CurrentPlayer; }
  bool sound = false; // a derived fixture's constructor switches sound on (the fake device)
};

// The town camera at rest with the pointer in the middle of the view (the pointer at an edge
// scrolls it): false until it is; a test looks at the screen only then.
inline bool CameraSettled() {
  int32_t& calm = g_calm;
  if (sv_CameraBusy() || inp_Frame.x != 400 || inp_Frame.y != 300) {
    host_InputSetCursorPos(host_WindowMain(), 400, 300);
    calm = 0;
    return false;
  }
  return ++calm > 2;
}

// A left click at a screen point, as the mouse gives it.
inline void Click(int32_t x, int32_t y) {
  host_InputSetCursorPos(host_WindowMain(), x, y);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
}

// The player's first building with a 3D object other than his home: his workshop.
inline gm_GebaeudeInst* WorkshopOf(const gm_Character* player) {
  const gm_GebaeudeInst* home = gm_GetWohnsitz(player);
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->prototype && g != home && g->betreiber == player->slot && gm_GetGeb3DObjekt(g)) return g;
  }
  return nullptr;
}

} // namespace roundt
