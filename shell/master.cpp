// The frame driver: one frame per call in 33 steps, in this order, each gated by the bits of
// the caller's word. Existing operations are called by name; those of modules not built yet
// through sv_Op.
#include "shell/master.h"

#include <cstdio>

#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "actions/he_event.h"
#include "engine3d/d3.h"
#include "host/input_script.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/sb.h"
#include "platform/tb.h"
#include "platform/txt.h"
#include "scripts/evt_commands.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_sync.h"
#include "shell/ingame/sv_status.h"
#include "shell/ingame/sv_view.h"
#include "shell/missions/main_auftrag.h"
#include "shell/settings.h"
#include "shell/start.h"
#include "shell/sv_ops.h"
#include "shell/winproc.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"
#include "units/d3_tools/d3t.h"
#include "units/dd_vesa/dd_vesa.h"
#include "units/msx/msx.h"
#include "units/net/net.h"

sv_MasterEntry sv_MasterStack[SV_MASTER_ENTRIES];
int32_t sv_MasterTop = 0;
int32_t sv_MasterBase = 0;
int32_t sv_MasterCloseCount = 0;
int32_t sv_MasterFlags = 0;
int32_t sv_NoDraw = 0;
int32_t sv_LastWeatherHour = -1;
sv_ScreenId sv_GameScreen = 0;

namespace {

constexpr uint8_t SCAN_ESCAPE = 1;
constexpr uint8_t SCAN_RETURN = 28;
constexpr uint8_t SCAN_SPACE = 0x39;
constexpr uint8_t SCAN_END = 0xCF;
constexpr int32_t WINDOW_BUTTONS = 6;

sv_FrameProc frame_proc = nullptr;
bool pause_held = false; // the clock procedure is paused for the game's pause flag

bool closing() { return sv_MasterCloseCount > 0; }
bool drawing() { return sv_NoDraw == 0; }
bool network() { return nt_Socket >= 0; }
bool game_running() { return main_InGame != 0; }
bool top_is(sv_ScreenId id) { return id && sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == id; }
// The game screen is the top: the town view, or a building's room screen, which stands at
// the base the building sets.
bool view_is_top() { return top_is(sv_GameScreen) || (sv_GameScreen && sv_MasterTop > 0 && sv_MasterTop == sv_MasterBase); }

// The work surface, locked; false (and left unlocked) when it has no pixels to give.
bool lock_work() {
  if (!d2_WorkSurface) return false;
  // game-d3d8's screen is the device's back buffer: drawn through quads, never locked.
  if (d2_WorkSurface->surface && !d2_WorkSurface->lockable) return true;
  gfx_LockSurface(d2_WorkSurface);
  if (d2_WorkSurface->pixels) return true;
  gfx_UnlockSurface(d2_WorkSurface);
  return false;
}

// Step 2.2: a local dynasty head who died while screens are open above the game screen, and
// whose death cutscene runs, closes them.
void death_rule(int32_t word) {
  const gm_Character* p = gm_CurrentPlayer;
  if (!p || (p->kind != 6 && p->kind != 7) || p->active || sv_MasterTop <= sv_MasterBase) return;
  if (word & SV_MF_CUTSCENE) return;
  if (!sv_Op.cut_IsDeathCutscene(cut_GetCharacterCutscene(p))) return;
  sv_MasterCloseCount = sv_MasterTop - sv_MasterBase;
  sv_SetStatusLine(txt_Texts[SV_TXT_PLAYER_DEAD]);
}

// Step 6: true when the caller goes on; a screen's first call pushes it.
bool stack_step(sv_ScreenId identity) {
  bool result;
  if (top_is(identity)) {
    result = true;
  } else if (closing()) {
    result = false; // nothing opens while screens close
  } else {
    bool found = false;
    for (const sv_MasterEntry& e : sv_MasterStack) found = found || e.identity == identity;
    if (found) {
      err_Message("MASTER(): Function already registrated!");
      result = false;
    } else if (sv_MasterTop >= SV_MASTER_ENTRIES - 1) {
      // The stack has no room for a 128th screen: refused like a screen already on it.
      err_Message("MASTER(): Too many screens!");
      result = false;
    } else {
      sv_MasterStack[++sv_MasterTop] = {identity, 0};
      result = true;
    }
  }
  if (result && closing()) {
    --sv_MasterCloseCount;
    sv_MasterStack[sv_MasterTop] = {};
    if (sv_MasterTop > 0) --sv_MasterTop;
    result = false;
  }
  return result;
}

void poll_commands() {
  cm_SendQueue();
  cm_ReceiveCommands();
  cm_ExecCommand(sv_SyncSlot); // a sync point's wait stops the pass behind its message
  cm_NextPollTick = tb_Ticks.load() + SV_POLL_TICKS;
}

bool poll_due() { return tb_Ticks.load() > cm_NextPollTick; }

// Step 25's cursor offset by its kind.
void cursor_offset(int32_t kind, int32_t* dx, int32_t* dy) {
  *dx = (kind == 3 || kind == 6 || kind == 8) ? -40 : 0;
  *dy = (kind == 1 || kind == 7 || kind == 8) ? -48 : 0;
}

void set_volumes(int32_t divisor) {
  const ls_SettingsRecord& s = ls_Settings;
  if (ls_Start.msx) msx_SetMasterVolume(int32_t(s.msx_vol) * s.master_vol / 127 / divisor);
  if (ls_Start.sfx) sb_SetMasterVolume(int32_t(s.sfx_vol) * s.master_vol / 127 / divisor);
}

// Step 26: the keys of this frame.
void keys(int32_t word) {
  const int32_t key = inp_LastKey;
  if (key == SCAN_ESCAPE && (word & SV_MF_KEYS)) {
    set_volumes(3);
    sv_Op.ls_IngameOptions();
    set_volumes(1);
  }
  sv_Op.sv_QuickChat();
  const bool game = game_running();
  const bool net = (main_GameMode & MAIN_MODE_NETWORK) != 0;
  // The console opens over the game screen only, never over a screen opened above it.
  if (key == SCAN_RETURN && (word & SV_MF_KEYS) && game && net && d2_FocusObj < 0 && view_is_top())
    sv_Op.sv_ChatConsole();
  if (game && (key == SCAN_END || sv_Op.sv_AdvanceTimeClicked()) && !(word & SV_MF_CUTSCENE) &&
      !sv_Op.sv_AdvanceTimeOpen() && !net)
    sv_Op.sv_AdvanceTime();
  if (game && key == SCAN_SPACE && !sv_Op.ls_IngameOptionsOpen() && !net && !(word & SV_MF_COMBAT)) sv_Op.ls_Pause();
  if (game && !(word & SV_MF_WAIT)) sv_Op.main_GameKeys();
  const bool view_on_top = view_is_top();
  if (sv_Op.sv_GamePanelOpen() && (word & SV_MF_KEYS) && !(word & SV_MF_NO_INPUT) && view_on_top) {
    if (game) sv_Op.main_FunctionKeys();
    int32_t button = sv_Op.sv_WindowButtonClicked();
    if (button >= 0 && button < WINDOW_BUTTONS) {
      const gm_Character* p = gm_CurrentPlayer;
      if (!p || !p->active) {
        sv_SetStatusLine(txt_Texts[SV_TXT_PLAYER_DEAD]);
      } else {
        using Panel = void (*)(int32_t, int32_t, int32_t, int32_t);
        const Panel panels[WINDOW_BUTTONS] = {sv_Op.ob_OpenPrivilegien,  sv_Op.ob_ShowVergleich,
                                              sv_Op.ob_OpenInventory,    sv_Op.ob_ShowPlayerStats,
                                              sv_Op.ob_ShowStadtStatistik, sv_Op.ob_OpenStammbaum};
        panels[button](p->id, 17, 0, SV_WORD_PANEL);
      }
    }
  }
}

// The game's pause flag (an open help message of a single-player game) stops the clock
// procedure while it is set; it runs on when the flag clears while the game screen is up,
// unless it was paused before.
void follow_pause_flag() {
  if (!game_running()) {
    pause_held = false; // the game's end removed the procedure
    return;
  }
  if (he_GamePaused && !pause_held && !he_NetworkGame()) {
    if (tb_IsFunctionPaused(gm_Hook.main_ClockProc) == 0) {
      tb_PauseFunction(gm_Hook.main_ClockProc, 1);
      pause_held = true;
    }
  } else if (!he_GamePaused && pause_held) {
    if (sv_GameScreen) tb_PauseFunction(gm_Hook.main_ClockProc, 0); // not once the day's screen left
    pause_held = false;
  }
}

// Steps 28 to 32: the day's end, the pending mission, network save and synchronisation.
void pending_work(int32_t word) {
  if (!(word & SV_MF_CUTSCENE) && !closing() && !sv_Op.sv_QuickJumpPending() && !main_DayEnded &&
      !(main_GameMode & MAIN_MODE_TUTORIAL)) {
    // A network game's clock moves through the stream: its day ends on every machine at the
    // tick that reaches 23:00.
    if (network() && game_running() && gm_CurrentDate.hour >= SV_DAY_END_HOUR) main_EndOfDay = 1;
    bool end = network() ? main_EndOfDay != 0 : (game_running() && gm_CurrentDate.hour >= SV_DAY_END_HOUR);
    if (end) {
      char line[64];
      snprintf(line, sizeof line, "day ends: round %d %02d:%02d", int(gm_CurrentDate.round), int(gm_CurrentDate.hour),
               int(gm_CurrentDate.minute));
      err_Log("MASTER", 0, line, ERR_CH_DBG);
      main_DayEnded = 1;
      tb_PauseFunction(gm_Hook.main_ClockProc, 1);
      sv_MasterFlags |= SV_MF_NO_INPUT;
      sv_Op.sv_MessageBoxConfirm(SV_TXT_DAY_END, SV_DAY_END_BOX_FLAGS);
      sv_CloseScreensTo(sv_ScreenIdOf(gm_Hook.main_RunGame));
    }
  }
  if (main_DayEnded && !closing() && top_is(sv_GameScreen)) sv_MasterCloseCount = 1;
  if (!(word & SV_MF_CUTSCENE) && main_AuftragPending >= 0 && !sv_Op.main_AuftragWindowOpen() && game_running()) {
    tb_PauseFunction(gm_Hook.main_ClockProc, 1);
    sv_Op.main_ShowAuftragResult(SV_MISSION_WORD);
    tb_PauseFunction(gm_Hook.main_ClockProc, 0);
  }
  // The flag word may have gained bit 20 above; bit 21 is read from the current word.
  if (cm_SaveRequestPending && cm_SaveRequestName[0] && !(sv_MasterFlags & SV_MF_NO_KEYS)) {
    char file[CM_SAVE_FILE_SIZE];
    char name[CM_SAVE_DESC_SIZE];
    snprintf(file, sizeof file, "%s", cm_SaveRequestFile);
    snprintf(name, sizeof name, "%s", cm_SaveRequestName);
    cm_ClearSaveRequest();
    sv_Op.ls_NetworkSave(file, name);
  }
  if (cm_PendingCutSyncs > 0 && !(sv_MasterFlags & SV_MF_NO_KEYS)) {
    --cm_PendingCutSyncs;
    sv_Op.sv_NetworkSyncStatus(word, txt_Texts[SV_TXT_SYNC_STATUS]);
  }
}

} // namespace

int32_t sv_PumpMessages() {
  host_Window* w = host_WindowMain();
  if (w && !host_WindowPump(w)) {
    main_QuitProgram = 1;
    return 0;
  }
  // A scripted run's wait may end here, and its shots take the screen the wait shows.
  if (host_ScriptActive()) host_ScriptBetweenFrames();
  return 1;
}

bool MASTER(sv_ScreenId identity, int32_t word) {
  // 1. The word, the window messages, the input step.
  sv_MasterFlags = word;
  if (frame_proc) frame_proc();
  host_Window* window = host_WindowMain();
  if (window && !host_WindowPump(window)) {
    // A quit request (the close button, a logout, SIGINT or SIGTERM) ends every loop: the
    // game and the program, and every screen in as many calls as there are screens.
    main_QuitProgram = 1;
    main_QuitGame = 1;
    sv_MasterCloseCount = sv_MasterTop;
  }
  inp_Update();

  // 2. A screen's first frame: the click that opened it does not act in it.
  if (identity) {
    if (!top_is(identity)) inp_ClearButtons();
    death_rule(word);
  }

  // 3. Inactive: nothing runs, no time passes, the screen keeps its picture; but a quit
  // request closes the screens from any state, so the frames go on once one has come.
  if (main_AppInactive && !main_QuitProgram && !main_QuitGame) return true;

  // 4. The window system's input.
  if (word & SV_MF_2D_INPUT) {
    d2_HandleInput();
    if (main_AppInactive) sv_NoDraw = 1;
  }
  // 5.
  if (!closing() && (word & SV_MF_LOCATION) && !(word & SV_MF_NO_INPUT)) sv_Op.sv_RightClickStep(word);

  // 6. The stack.
  bool result = identity ? stack_step(identity) : true;

  // 7. The game step.
  if ((word & SV_MF_GAME) && !main_QuitGame) {
    if (word & SV_MF_LOCATION) sv_Op.he_UpdateEventBar();
    sv_Op.he_RunEventBar();
    follow_pause_flag();
    // The clock follows the clock procedure at the poll cadence: a single-player game's, and
    // in a network game the one of the machine with the master role, for every machine.
    if ((!network() || (cm_NetGameFlags & CM_NET_MASTER)) && poll_due() && game_running()) {
      const gm_Date target = cm_GetClockTarget(); // a whole date, never half of one
      cm_RequestClockTick(&target);
    }
    if (!(word & SV_MF_CUTSCENE) && game_running() && !sv_Op.sv_QuickJumpPending())
      if (sv_Op.cut_Schedule() && sv_Op.sv_AdvanceTimeOpen()) sv_MasterCloseCount = 1;
  }
  // 8. The command stream.
  if ((word & SV_MF_COMMANDS) && poll_due()) poll_commands();
  // 9. Closing frames and quick jumps draw nothing.
  if (!result || sv_Op.sv_QuickJumpPending()) ++sv_NoDraw;
  // 10.
  if (word & SV_MF_SCRIPTS) sv_Op.evt_RunScripts();
  // 11.
  if (drawing() && (word & SV_MF_2D_DRAW)) d2_RestoreRedrawRects();
  // 12. The 3D frame.
  if (drawing() && (word & SV_MF_3D)) {
    if ((word & SV_MF_DAYLIGHT) && !(word & SV_MF_CUTSCENE)) sv_Op.sv_UpdateDayLight(&gm_CurrentDate);
    if (d3_CurrentUniverse == 0) sv_Op.d3_StampQuadtree();
    sv_Op.sv_UpdateGameCamera();
    d3t_Update();
    sv_Op.d3_RenderFrame();
  }
  // 13. The persons of the view.
  gm_GebaeudeInst* building = sv_Op.lc_OpenBuilding();
  if (!(word & SV_MF_COMBAT) && game_running()) sv_Op.sv_CollectRoomCharacters(building);
  if (building && !(word & SV_MF_CUTSCENE)) {
    sv_Op.sv_UpdateRoomScripts(building);
    sv_Op.sv_UpdatePlayerBar(building);
    sv_PlayerBarGebaeude = building->id;
  } else {
    sv_PlayerBarGebaeude = -1;
  }
  // 14. Figures.
  sv_Op.ch_ApplyOffsets();
  sv_Op.ch_UpdateAll();
  sv_Op.ch_CommitOffsets();
  // 15.
  if ((word & SV_MF_WEATHER) && gm_CurrentDate.hour != sv_LastWeatherHour) {
    sv_LastWeatherHour = gm_CurrentDate.hour;
    sv_Op.sv_UpdateWeatherHour();
  }
  // 16. Sound.
  if (ls_Start.weather) sv_Op.snd_UpdateWeather();
  if (ls_Start.sfx) {
    sv_Op.snd_UpdateNature();
    sv_Op.snd_UpdateQueue();
  }
  if (ls_Start.msx && (word & SV_MF_DAYLIGHT)) sv_Op.snd_UpdateOutdoorMusic();
  // 17. to 19.
  if (drawing() && sv_Op.lc_TownScenePresent() && (word & SV_MF_WEATHER) && (word & SV_MF_3D))
    sv_Op.sv_UpdateWeatherFrame();
  if (drawing() && (word & SV_MF_CUTSCENE)) sv_Op.cut_DrawRain();
  if (drawing() && sv_Op.sv_DragBoxActive()) {
    sv_Op.sv_UpdateDragBox((word & SV_MF_COMBAT) ? 1 : 0);
    sv_Op.sv_DrawDragBox();
  }
  // 20.
  if (ls_Start.sfx) sv_Op.d3snd_Update();
  if (ls_Start.weather) sv_Op.snd_UpdateWater();
  if (ls_Start.sfx) sb_Update();
  // 21. The pointer over the 3D view.
  if (!closing() && !(word & SV_MF_NO_INPUT)) {
    sv_Op.sv_HoverPick(word & 0xFF);
    const bool captured = sv_Op.sv_MouseCaptured();
    if (!(word & SV_MF_OBJECTS) && !captured) {
      if (!sv_Op.sv_HoverAsksTooltip()) d2_SetToolTip("");
      sv_Op.sv_ClearHover();
      if (!(word & SV_MF_COMBAT)) d2_CursorShape = 0;
    }
    if (!captured) {
      if (word & SV_MF_OBJECTS) sv_Op.sv_HandleObjects();
      if (word & SV_MF_CLICKS) sv_Op.sv_ClickCommands();
    }
  }
  // 22.
  if (word & SV_MF_TOOLTIPS) sv_Op.sv_UpdateTooltip();
  // 23. The 2D objects and the fades.
  if (drawing() && (word & SV_MF_2D_DRAW) && lock_work()) {
    if (sv_Op.sv_GamePanelOpen() && (word & SV_MF_LOCATION)) sv_Op.sv_UpdateHud(2, word);
    d2_DrawAll();
    gfx_UnlockSurface(d2_WorkSurface);
    d2_DrawFades(d2_WorkSurface);
  } else if (sv_Op.sv_QuickJumpPending()) {
    d2_RemoveFades();
  }
  // 24.
  inp_ReadMouse();
  sv_Op.sv_CalcViewCenter(word);
  // 25. Overlays, the status line, the cursor; the frame is presented even when the work
  // surface could not be locked.
  if (drawing() && (word & SV_MF_2D_DRAW)) {
    if (lock_work()) {
      sv_Op.cut_DrawTimer();
      const bool bar_message = sv_Op.he_EventBarMessageOpen();
      // The freeze switch (d2_CursorHidden) keeps the labels away too.
      if ((word & SV_MF_OVERLAYS) && view_is_top() && !bar_message && !d2_CursorHidden) {
        sv_Op.sv_DrawSpeechBubbles();
        if (inp_KeyDown[0x1D])
          sv_Op.sv_DrawContactLabels();
        else if (inp_KeyDown[0x38])
          sv_Op.sv_DrawRoomLabels();
      }
      if (word & SV_MF_COMBAT_OVERLAY)
        sv_Op.cmb_DrawOverlay();
      else if (sv_Op.lc_RoomShown())
        sv_Op.sv_DrawCameraArrows();
      if ((word & SV_MF_OVERLAYS) && !sv_Op.sv_MouseCaptured() && !sv_Op.sv_CameraBusy() &&
          !sv_Op.sv_DragBoxActive() && !d2_CursorHidden && !bar_message)
        sv_Op.sv_DrawTooltip();
      sv_DrawStatusLine(word);
      int32_t dx, dy;
      cursor_offset(d2_CursorShape, &dx, &dy);
      d2_DrawMouseCursor(dx, dy);
      gfx_UnlockSurface(d2_WorkSurface);
    }
    sv_Op.dd_Flip();
  }
  // 26. to 32.
  keys(word);
  sv_FrameCount.fetch_add(1);
  pending_work(word);
  // 33.
  if (sv_NoDraw > 0) --sv_NoDraw;
  return result;
}

void sv_CloseScreensTo(sv_ScreenId identity) {
  if (!identity) return;
  for (int32_t i = 1; i <= sv_MasterTop; ++i)
    if (sv_MasterStack[i].identity == identity) {
      sv_MasterCloseCount = sv_MasterTop - i;
      return;
    }
}

void sv_CloseTopScreens(int32_t n) { sv_MasterCloseCount = n > 0 ? n : 0; }

void sv_SetFrameProc(sv_FrameProc proc) { frame_proc = proc; }

void sv_ResetStack() {
  for (sv_MasterEntry& e : sv_MasterStack) e = {};
  sv_MasterTop = 0;
  sv_MasterCloseCount = 0;
}

void sv_ResetMaster() {
  for (sv_MasterEntry& e : sv_MasterStack) e = {};
  sv_MasterTop = sv_MasterBase = sv_MasterCloseCount = 0;
  sv_MasterFlags = 0;
  sv_NoDraw = 0;
  sv_LastWeatherHour = -1;
  sv_GameScreen = 0;
  frame_proc = nullptr;
  pause_held = false;
}
