// The defaults of the table: the shell's own least bodies by name, and the least bodies of
// the other owners' operations, which stay local here until their owners bring them.
#include "shell/sv_ops.h"

#include "actions/he_event.h"
#include "actions/he_tick.h"
#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_view.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_location.h"
#include "locations/lc_townscene.h"
#include "panels/ob_stadtstat.h"
#include "panels/ob_privilegien.h"
#include "panels/ob_stammbaum.h"
#include "panels/ob_stats.h"
#include "shell/game_run.h"
#include "shell/hotkeys.h"
#include "scripts/cmb.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_camera.h"
#include "shell/ingame/sv_bubbles.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_sync.h"
#include "shell/ingame/sv_tooltip.h"
#include "shell/ingame/sv_status.h"
#include "shell/ingame/sv_quickjump.h"
#include "shell/ingame/sv_roomscripts.h"
#include "shell/ingame/sv_view.h"
#include "panels/ob_inventar.h"
#include "shell/menus/ls_menus.h"
#include "shell/movie.h"
#include "shell/settings.h"
#include "shell/start.h"
#include "shell/missions/main_auftrag.h"
#include "shell/sound/snd.h"
#include "shell/sv_chat.h"
#include "render3d/d3snd.h"
#include "units/d3_tools/d3sndw.h"
#include "units/d3_tools/d3t_weather.h"
#include "units/dd_vesa/dd_vesa.h"
#include "engine3d/d3_events.h"
#include "scripts/hst.h"
#include "scripts/cut.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"

namespace {

// Fills one table of function pointers through which the frame driver and the program's start and
// shut-down reach shell, engine, script and panel operations, and sets the live copy, sv_Op, from
// it. Where an operation's signature fits its entry, its address stands in the table directly;
// otherwise a small adapter drops, converts or supplies arguments. Entries without an operation
// point at bodies that do nothing or answer false. Callers go through sv_Op, whose entries can be
// replaced one by one, while the defaults stay constant so that sv_ResetOps can bring the whole
// table back.
void none() {}
// The death cutscene (type 8) is the one running.
bool death_cutscene(int32_t id) { return cut_Current && id != -1 && cut_Current->id == id && cut_Current->type == 8; }
// Passes both arguments and the answer through unchanged; the table needs a function with exactly
// these two parameters.
int32_t confirm(int32_t text, int32_t flags) { return sv_MessageBoxConfirm(text, flags); }
// Takes the detail and shadow levels and drops them, so a call through d3_SetDetail changes
// nothing by default.
void no_detail(int32_t, int32_t) {}
// The emitter table and the water ambience's direction tables.
void sound3d_open(int32_t emitters, int32_t water_entries) {
  // The emitters open before the water ambience and sound3d_close takes them down in reverse; keep
  // the two orders matched.
  d3snd_Init(emitters);
  // The count is narrowed to 16 bits, so it has to stay within 32767: 40000 would arrive as
  // -25536.
  d3sndw_Init(int16_t(water_entries));
}
void sound3d_close() {
  d3sndw_Exit();
  d3snd_Exit();
}
// None of the six paths is read or kept, so the default entry puts no demand on how long the
// strings live.
void no_folders(const char*, const char*, const char*, const char*, const char*, const char*) {}
// The room this machine's player looks at, for the figures' fades, hiding and footsteps:
// the open building and its room (a public building's main area without one), (-1, -1) in
// the town.
void show_location() {
  gm_GebaeudeInst* geb = lc_OpenBuilding();
  gm_ObjektInst* room = lc_CurrentRaum;
  // Runs only with a building open and no current room. The search starts at the building's first
  // object and may find nothing; the room then stays null and its id becomes CH_ID_NONE.
  if (geb && !room) room = gm_FindInListe(gm_FirstObjekt(geb), GM_ENTRANCE_HALL);
  // The unary plus turns the id into a plain promoted value before the conditional settles on a
  // common type with CH_ID_NONE.
  ch_ShownLocation = geb ? +geb->id : CH_ID_NONE;
  // The building is tested again because lc_CurrentRaum may be set without one: the room counts
  // only inside an open building. Building 12 without a room or entrance hall gives (12, -1).
  ch_ShownRoom = geb && room ? +room->id : CH_ID_NONE;
}

// The designated names must keep the order of the members in sv_Ops. An entry left out would be a
// null pointer, and callers that call through the table without a test would crash, so a new
// member needs at least a body such as none. The lambdas capture nothing, which is what lets them
// convert to plain function pointers.
constexpr sv_Ops defaults = {
    .cut_IsDeathCutscene = death_cutscene,
    .sv_RightClickStep = sv_RightClickStep,
    .he_UpdateEventBar = he_UpdateEventBar,
    .he_RunEventBar = he_RunEventBar,
    .cut_Schedule = cut_Schedule,
    .sv_QuickJumpPending = sv_QuickJumpPending,
    .sv_AdvanceTimeOpen = sv_AdvanceTimeOpen,
    .evt_RunScripts = evt_RunScripts,
    .sv_UpdateDayLight = sv_UpdateDayLight,
    .sv_UpdateGameCamera = sv_UpdateGameCamera,
    .d3_StampQuadtree = none,
    .d3_RenderFrame = d3_DrawFrame,
    .lc_OpenBuilding = lc_OpenBuilding,
    .lc_RoomShown = lc_RoomShown,
    .lc_TownScenePresent = lc_TownScenePresent,
    .sv_CollectRoomCharacters = sv_CollectRoomCharacters,
    .sv_UpdateRoomScripts = sv_UpdateRoomScripts,
    .sv_UpdatePlayerBar = sv_UpdatePlayerBar,
    .ch_ApplyOffsets = ch_ApplyOffsets,
    .ch_UpdateAll = [] {
      // The shown building and room are refreshed first, so that ch_Update works with this frame's
      // location and not the previous one.
      show_location();
      ch_Update();
    },
    .ch_CommitOffsets = ch_CommitOffsets,
    .sv_UpdateWeatherHour = sv_UpdateWeatherHour,
    .sv_UpdateWeatherFrame = sv_UpdateWeatherFrame,
    .snd_UpdateWeather = snd_UpdateWeather,
    .snd_UpdateNature = snd_UpdateNature,
    .snd_UpdateQueue = snd_UpdateQueue,
    .snd_UpdateOutdoorMusic = snd_UpdateOutdoorMusic,
    .snd_UpdateWater = snd_UpdateWater,
    .d3snd_Update = d3snd_Update,
    .cut_DrawRain = [] {
      // Without rain the pointer is null and nothing is drawn. The cast is unchecked: whoever sets
      // cut_Rain must let it point to a d3t_RainInfo.
      if (cut_Rain) d3t_DrawRain(static_cast<d3t_RainInfo*>(cut_Rain));
    },
    .cut_DrawTimer = none,
    .cmb_DrawOverlay =
        [] {
          // The edge arrows of the fight: the views the camera's edge steps reach.
          d3_Vec3 pos{}, angles{};
          // The order is part of the call: horizontal step -1, then +1, vertical step -1, then +1.
          // Position and angles only serve as targets for the lookups and are not used afterwards;
          // just the four answers count.
          const bool views[4] = {sv_StoredView(-1, 0, &pos, &angles), sv_StoredView(1, 0, &pos, &angles),
                                 sv_StoredView(0, -1, &pos, &angles), sv_StoredView(0, 1, &pos, &angles)};
          cmb_DrawOverlay(sv_Cam.step_h, sv_Cam.step_v, views);
        },
    .sv_DragBoxActive = sv_DragBoxActive,
    .sv_UpdateDragBox = sv_UpdateDragBox,
    .sv_DrawDragBox = sv_DrawDragBox,
    .sv_HoverPick = sv_HoverPick,
    .sv_MouseCaptured = sv_MouseCaptured,
    .sv_HoverAsksTooltip = sv_HoverAsksTooltip,
    .sv_ClearHover = sv_ClearHover,
    .sv_HandleObjects = sv_HandleObjects,
    .sv_ClickCommands = sv_ClickCommands,
    .sv_UpdateTooltip = sv_UpdateTooltip,
    .sv_GamePanelOpen = sv_GamePanelOpen,
    .sv_UpdateHud = sv_UpdateHud,
    .sv_CalcViewCenter = sv_CalcViewCenter,
    .he_EventBarMessageOpen = he_EventBarMessageOpen,
    .sv_DrawSpeechBubbles = sv_DrawSpeechBubbles,
    .sv_DrawContactLabels = sv_DrawContactLabels,
    .sv_DrawRoomLabels = sv_DrawRoomLabels,
    .sv_DrawCameraArrows = sv_DrawCameraArrows,
    .sv_CameraBusy = sv_CameraBusy,
    .sv_DrawTooltip = sv_DrawTooltip,
    .ls_IngameOptions = ls_IngameOptions,
    .ls_IngameOptionsOpen = ls_IngameOptionsOpen,
    .ls_Pause = ls_Pause,
    .sv_QuickChat = sv_QuickChat,
    .sv_ChatConsole = sv_ChatConsole,
    .sv_AdvanceTimeClicked = sv_AdvanceTimeClicked,
    .sv_AdvanceTime = sv_AdvanceTime,
    .main_GameKeys = main_GameKeys,
    .main_FunctionKeys = main_FunctionKeys,
    .main_SaveScreenshot = none,
    .sv_WindowButtonClicked = sv_WindowButtonClicked,
    .ob_OpenPrivilegien = [](int32_t, int32_t, int32_t, int32_t) { ob_OpenPrivilegien(); },
    .ob_ShowVergleich = [](int32_t, int32_t, int32_t, int32_t) { ob_ShowVergleich(); },
    .ob_OpenInventory = ob_OpenInventoryButton,
    .ob_ShowPlayerStats = [](int32_t, int32_t, int32_t, int32_t) { ob_ShowPlayerStats(); },
    .ob_ShowStadtStatistik = [](int32_t, int32_t, int32_t, int32_t) { ob_ShowStadtStatistik(); },
    .ob_OpenStammbaum = ob_OpenStammbaum,
    .sv_MessageBoxConfirm = confirm,
    .main_ShowAuftragResult = main_ShowAuftragResult,
    .main_AuftragWindowOpen = main_AuftragWindowOpen,
    .ls_NetworkSave = ls_NetworkSave,
    .sv_NetworkSyncStatus = sv_NetworkSyncStatus,
    .d3_RestoreTextures = [](int32_t with_floor) { d3_RestoreTextures(with_floor != 0); },
    .d3_SetDetail = no_detail,
    .d3_CreateEditorCameras = d3_CreateEditorCameras,
    .d3_SetFolders = no_folders,
    .d3_FreeEffectTables = d3t_FreeEffectTables,
    .d3_SetScriptReader = [] { d3e_HandlerFactory = evt_GetEventScriptHandler; },
    .ls_ApplyGfxSettings = ls_ApplyGfxSettings,
    .ls_ApplyVolumes = ls_ApplyVolumes,
    .hst_ResetAll = hst_ResetAll,
    .evt_Init = evt_Init,
    .ecmd_RegisterAll = ecmd_RegisterAll,
    .evt_Close = evt_Close,
    .cmb_SetDefaults = cmb_InitTaktik,
    .sv_ClearHistoryTable = sv_ClearHistoryTable,
    .sv_Init = sv_Init,
    .sv_Exit = sv_Exit,
    .init_ResetObjektScenes = none,
    .ch_Open = [] { ch_Open(); },
    .ch_Close = ch_Close,
    .d3_BuildSnowTextures = none,
    .d3snd_Open = sound3d_open,
    .d3snd_Close = sound3d_close,
    .main_PreloadSound = main_PreloadSound,
    .main_UnloadSound = main_UnloadSound,
    .main_OpenGraphics = main_OpenGraphics,
    .main_CloseGraphics = none,
    .dd_Flip = [] { dd_Flip(); },
    .dd_CheckDeviceLost = none,
    .main_PlayIntro = main_PlayIntro,
    .main_PlayOutro = main_PlayOutro,
    .movie_Exit = mov_ExitLibrary,
    .main_AdvancedGfxOptions = none,
    .ob_DragKarte = [](int32_t, int32_t, int32_t) { return false; },
    .ls_ApplyGfxRamp = none,
};

} // namespace

// Copied from a constant expression, so the table is filled before constructors of static objects
// in other modules run and could call through it.
sv_Ops sv_Op = defaults;

// Overwrites the whole table, so every replaced entry is lost at once, not only the last one.
void sv_ResetOps() { sv_Op = defaults; }
