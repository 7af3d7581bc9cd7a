// The operations of modules not built yet that the frame driver, the window procedure and
// the program's start and shut-down call, in one table: each entry is named as the owner's
// operation (or, where the owner names none, a short name of ours) and defaults to its least
// body, which does nothing or answers none. Operations the shell owns have their least bodies
// in the shell's folders (shell/ingame, shell/menus, shell/missions, shell/sound and the
// shell's own modules); those of the world, the 3D engine, the figures and the panels are
// local to sv_ops.cpp. An owner's issue points the entry's default at its operation; tests
// put recorders in and sv_ResetOps brings the defaults back. Operations that exist are
// called by name, not through here.
#pragma once
#include <cstdint>

struct gm_Date;
struct gm_GebaeudeInst;

struct sv_Ops {
  // scripts: true when the cutscene of that id runs and is the death cutscene (type 8)
  bool (*cut_IsDeathCutscene)(int32_t id);
  // shell/ingame: the right-click and location step of the game screen
  void (*sv_RightClickStep)(int32_t word);
  // actions: the event bar's input step and its actions
  void (*he_UpdateEventBar)();
  void (*he_RunEventBar)();
  // scripts: the cutscene scheduler; non-zero when a cutscene is due or starting
  int32_t (*cut_Schedule)();
  // shell/ingame: a quick jump is pending
  bool (*sv_QuickJumpPending)();
  // shell: the advance-time screen is open
  bool (*sv_AdvanceTimeOpen)();
  // scripts: one step of every running event script
  void (*evt_RunScripts)();
  // shell/ingame: daylight from the game clock; the camera flight and the sun rays
  void (*sv_UpdateDayLight)(const gm_Date* date);
  void (*sv_UpdateGameCamera)();
  // engine: the quadtree's objects visible from the camera; the 3D frame of the current
  // universe into the back buffer
  void (*d3_StampQuadtree)();
  void (*d3_RenderFrame)();
  // locations: the open private building, else the open public building; a room or a public
  // building is shown; a town scene is loaded
  gm_GebaeudeInst* (*lc_OpenBuilding)();
  bool (*lc_RoomShown)();
  bool (*lc_TownScenePresent)();
  // shell/ingame: the persons of the view, their room scripts, the player bar
  void (*sv_CollectRoomCharacters)(gm_GebaeudeInst* building);
  void (*sv_UpdateRoomScripts)(gm_GebaeudeInst* building);
  void (*sv_UpdatePlayerBar)(gm_GebaeudeInst* building);
  // figures: pending display offsets, every figure, the offsets committed
  void (*ch_ApplyOffsets)();
  void (*ch_UpdateAll)();
  void (*ch_CommitOffsets)();
  // shell/ingame: the hourly weather step and the thunder of every frame
  void (*sv_UpdateWeatherHour)();
  void (*sv_UpdateWeatherFrame)();
  // shell/sound: rain and wind, nature, the sound queue, outdoor music, water ambience
  void (*snd_UpdateWeather)();
  void (*snd_UpdateNature)();
  void (*snd_UpdateQueue)();
  void (*snd_UpdateOutdoorMusic)();
  void (*snd_UpdateWater)();
  // 3D rendering: the 3D sound emitters
  void (*d3snd_Update)();
  // scripts: the running cutscene's rain, its timer, the combat overlay
  void (*cut_DrawRain)();
  void (*cut_DrawTimer)();
  void (*cmb_DrawOverlay)();
  // shell/ingame: the drag box
  bool (*sv_DragBoxActive)();
  void (*sv_UpdateDragBox)(int32_t second_mode);
  void (*sv_DrawDragBox)();
  // shell/ingame: the pointer over the 3D view
  void (*sv_HoverPick)(int32_t low_byte);
  bool (*sv_MouseCaptured)();
  bool (*sv_HoverAsksTooltip)();
  void (*sv_ClearHover)();
  void (*sv_HandleObjects)();
  void (*sv_ClickCommands)();
  void (*sv_UpdateTooltip)();
  // shell/ingame: the game panel and its display
  bool (*sv_GamePanelOpen)();
  void (*sv_UpdateHud)(int32_t mode, int32_t word);
  // shell: the view centre of the frame
  void (*sv_CalcViewCenter)(int32_t word);
  // actions: an event-bar message is open
  bool (*he_EventBarMessageOpen)();
  // shell/ingame: overlays of the game screen
  void (*sv_DrawSpeechBubbles)();
  void (*sv_DrawContactLabels)();
  void (*sv_DrawRoomLabels)();
  void (*sv_DrawCameraArrows)();
  bool (*sv_CameraBusy)(); // edge scroll or flight
  void (*sv_DrawTooltip)();
  // shell/menus: the in-game options and whether they are open; the pause
  void (*ls_IngameOptions)();
  bool (*ls_IngameOptionsOpen)();
  void (*ls_Pause)();
  // shell: chat and advance time
  void (*sv_QuickChat)();
  void (*sv_ChatConsole)();
  bool (*sv_AdvanceTimeClicked)();
  void (*sv_AdvanceTime)();
  // shell: game keys and the building hotkeys F1 to F11
  void (*main_GameKeys)();
  void (*main_FunctionKeys)();
  // d3d8: a screen shot of the running game (key 31)
  void (*main_SaveScreenshot)();
  // shell/ingame: the window button clicked this frame, 0 to 5, -1 none
  int32_t (*sv_WindowButtonClicked)();
  // panels: the six window buttons' panels (person id, argument, 0, flag word)
  void (*ob_OpenPrivilegien)(int32_t person, int32_t arg, int32_t flag, int32_t word);
  void (*ob_ShowVergleich)(int32_t person, int32_t arg, int32_t flag, int32_t word);
  void (*ob_OpenInventory)(int32_t person, int32_t arg, int32_t flag, int32_t word);
  void (*ob_ShowPlayerStats)(int32_t person, int32_t arg, int32_t flag, int32_t word);
  void (*ob_ShowStadtStatistik)(int32_t person, int32_t arg, int32_t flag, int32_t word);
  void (*ob_OpenStammbaum)(int32_t person, int32_t arg, int32_t flag, int32_t word);
  // shell/ingame: the end-of-day box (1 when an answer was clicked): sv_MessageBoxConfirm
  int32_t (*sv_MessageBoxConfirm)(int32_t text, int32_t flags);
  // shell/missions: a pending mission result and whether a mission window shows
  void (*main_ShowAuftragResult)(int32_t word);
  bool (*main_AuftragWindowOpen)();
  // shell/menus: the network save; shell: one synchronisation round with its status text
  void (*ls_NetworkSave)(const char* file, const char* description);
  void (*sv_NetworkSyncStatus)(int32_t word, const char* text);
  // 3D device: the current universe's textures back on the device
  void (*d3_RestoreTextures)(int32_t with_floor);

  // The start and the shut-down.
  // engine: level of detail and shadow level before the engine opens; its cameras; its folders
  // (textures, animations, stock objects, groups, scripts, forms prefix); effect tables freed
  void (*d3_SetDetail)(int32_t lod_mode, int32_t shadow_level);
  void (*d3_CreateEditorCameras)();
  void (*d3_SetFolders)(const char* textures, const char* animations, const char* objects, const char* groups,
                        const char* scripts, const char* forms);
  void (*d3_FreeEffectTables)();
  // engine: the object reader's script callback
  void (*d3_SetScriptReader)();
  // settings: the speed and graphics settings applied; shell/menus: the volumes
  void (*ls_ApplyGfxSettings)();
  void (*ls_ApplyVolumes)();
  // scripts: history-text groups reset; the script module and its command groups; combat
  void (*hst_ResetAll)();
  void (*evt_Init)();
  void (*ecmd_RegisterAll)(); // basic, objects, characters, sound
  void (*evt_Close)();
  void (*cmb_SetDefaults)();
  // shell/ingame: the history texts' table cleared; the in-game services started and stopped
  void (*sv_ClearHistoryTable)();
  void (*sv_Init)();
  void (*sv_Exit)();
  // locations: every prototype's interior scene slot to not loaded
  void (*init_ResetObjektScenes)();
  // figures: the character module
  void (*ch_Open)();
  void (*ch_Close)();
  // 3D rendering: snow textures; the 3D sound emitters and the water-ambience table
  void (*d3_BuildSnowTextures)();
  void (*d3snd_Open)(int32_t emitters, int32_t water_entries);
  void (*d3snd_Close)();
  // shell: the sample banks of the include file, loaded at start and released at the end
  int32_t (*main_PreloadSound)(const char* include_file);
  void (*main_UnloadSound)();
  // The display: the graphics start-up (window mode) and its close after the engine's
  // shut-down (the DirectDraw display closes inside it: nothing); the frame presented; on
  // activation, a lost device found and restored (nothing for DirectDraw).
  int32_t (*main_OpenGraphics)(int32_t display_mode);
  void (*main_CloseGraphics)();
  void (*dd_Flip)();
  void (*dd_CheckDeviceLost)();

  // Movies, gamma and the town map's drag (the d3d8 program's player and additions): the intro
  // at the start (when the movie switch is set) and the outro; the movie player's shut-down;
  // the advanced graphics panel of the graphics options; one frame of the town-map chooser's
  // drag of its map window (map picture width and height; true when the scroll changed); the
  // gamma ramp from the settings, at the end of ls_ApplyGfxSettings.
  void (*main_PlayIntro)();
  void (*main_PlayOutro)();
  void (*movie_Exit)();
  void (*main_AdvancedGfxOptions)();
  bool (*ob_DragKarte)(int32_t window, int32_t map_width, int32_t map_height);
  void (*ls_ApplyGfxRamp)();
};

extern sv_Ops sv_Op;

// Every entry back to its least body.
void sv_ResetOps();
