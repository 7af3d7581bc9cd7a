// The world's hook table with its least bodies, and the shell state the world reads.
#include "gamestate/gm_hooks.h"

#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"

// Supplies the world code with a complete set of callable fallbacks for interface, sound, tutorial
// and camera work, along with the shell variables the world reads. The constant table of fallbacks
// is copied into the writable table gm_Hook, through which the world makes its calls, and
// gm_ResetHooks copies it again to drop whatever was installed over it. Most fallbacks do nothing
// and return a neutral answer, so a caller goes on as if no window opened and nobody chose
// anything. A few do real work: one clears the building selection, one moves the command queue on,
// and one decides which items a workplace permits.
uint8_t sv_CurrentStadt = 0;
uint16_t main_GameMode = 0;
uint8_t main_Difficulty = 1;
uint8_t main_QuitGame = 0;
uint8_t main_InGame = 0;
// Null stands for no selection. The default sv_ResetSelection hook clears this pointer alone;
// sv_CurrentGebaeude and sv_CurrentObjekt below keep their values through it.
gm_GebaeudeInst* sv_SelectedGebaeude = nullptr;
gm_GebaeudeInst* sv_CurrentGebaeude = nullptr;
gm_ObjektInst* sv_CurrentObjekt = nullptr;
uint8_t sv_HumanPlayers = 1;
uint8_t sv_FloorDetail = 0;
int32_t sv_BrightnessOption = 0;
uint8_t sv_ActionRunMode = 0;
// Starts zeroed. The default sv_PlanDayWeather hook writes nothing here, so under the defaults a
// plan has to come from elsewhere.
sv_WeatherPlan sv_DayWeather = {};

namespace {

// Returns 0 and leaves the char buffer unwritten, so a caller that reads the text afterwards must
// have set it up first.
int32_t no_collection(gm_Character*, int32_t, int32_t, int32_t, char*, int32_t) { return 0; }

// Shared by many unrelated hooks that take a building and return nothing, from the quadtree update
// to the bank and church windows. Behaviour added here would appear in all of them; give a hook
// its own body instead.
void no_geb(gm_GebaeudeInst*) {}
void no_owner(int32_t) {}
void no_game(int32_t) {}
void no_close(sv_ScreenId) {}
// One of the few defaults with an effect: the selection is world state, so it has to be dropped
// even when no interface is installed.
void reset_selection() { sv_SelectedGebaeude = nullptr; }
void no_weather(const gm_Date*, int32_t) {}
void no_status(const char*) {}
void no_speed() {}
void clock_proc() {}
void no_object(d3_Object*) {}
void no_change_he(gm_GebaeudeInst*, gm_ObjektInst*, uint16_t, HE*) {}
void no_count_workers(HE*) {}
// With no scene to look at, a cart is never reported at the door, so code that waits for a true
// answer needs another way to finish.
bool no_cart_at_door(gm_ObjektInst*, gm_GebaeudeInst*) { return false; }
void no_items() {}
void no_sound() {}
// A null voice means nothing was queued. Callers have to accept null before they use the result.
tp_sb_voice* no_speech(int32_t, tp_sb_bank*, const char*, int32_t, int32_t) { return nullptr; }
void no_jump(gm_GebaeudeInst*, int32_t, const char*) {}
int show_geb_info() { return 1; }
int no_active_item(const gm_Character*, int) { return 0; }
// Serves both main_SaveHotkeys and main_LoadHotkeys. Neither direction touches the file, so the
// position stays where it was and a save written with this default is read back in step by the
// same default. Replacing only one of the two would break that match.
int no_section(tp_vfs_file*) { return 1; }
void no_progress(int32_t, int32_t, int32_t) {}
void no_wait_text(int32_t, int32_t) {}
// Returns at once instead of blocking, so a script wait costs no time under the defaults.
void no_script_wait(int32_t) {}
void no_light_set() {}
void no_daylight(const gm_Date*) {}
void no_zoom(float) {}
int sound_off() { return 0; }
// As a multiplier, 1.0 leaves a volume or rate unchanged, where 0 would wipe it out.
float ambient_factor() { return 1.0f; }
void no_refresh() {}
// Answers 0 for every candidate, so a search that filters through this hook ends up with an empty
// result.
int no_match(uint16_t, uint16_t, const ob_TargetFilter*, const gm_GebaeudeInst*) { return 0; }
int no_geb_match(const gm_Character*, const ob_TargetFilter*, const gm_GebaeudeInst*) { return 0; }
// Returns null without ever calling the pick function, so anything the caller does inside that
// callback does not happen.
gm_Character* nobody_chosen(const ob_TargetFilter*, int32_t, ob_PickFn) { return nullptr; }
const ob_ItemUse* no_item_use(int) { return nullptr; }
int32_t no_messages() { return 1; }
// Tells whether the master's workplace permits an item. A null master or one without a workplace
// gets 0 before the item is looked at, so even unrestricted items need a workplace. After that the
// building class decides: item 370 gives 1 in class 4 and 0 in class 19, while item 371 has no
// case and gives 1 in any class.
int item_erlaubt(const gm_Character* master, int item) {
  const gm_GebaeudeInst* geb = master ? gm_GetArbeitsplatz(master) : nullptr;
  if (!geb) return 0;
  const uint8_t k = gm_GebKlasse(geb);
  switch (item) {
  case 370:
  case 372: return k == 4;
  case 344:
  case 352: return k == 19;
  case 366:
  case 374: return k == 16;
  default: return 1;
  }
}
// Runs a single pass and does not loop, so a caller waiting for a command's result must call the
// hook repeatedly. The queue is sent before receiving and executing, which gives commands queued
// just before the call a chance to be carried out in the same pass.
void one_command_pass() {
  cm_SendQueue();
  cm_ReceiveCommands();
  cm_ExecCommand();
}
bool no_master(sv_ScreenId, int32_t) { return false; }
// Stands in for sv_GetMasterTop, sv_GetMasterBase and sv_HoverState. Its partner sv_SetMasterBase
// stores nothing, so the base still reads 0 after it has been set.
int32_t no_top() { return 0; }
void no_int(int32_t) {}
int32_t no_box(const io_TextRef&, const io_TextRef&, int32_t, const io_Arg*, int32_t) { return 0; }
// False means there is no jump to follow, and both output pointers stay unwritten. Callers may
// read them only after a true result or after setting them themselves.
bool no_quick_jump(gm_GebaeudeInst**, gm_ObjektInst**) { return false; }
void nothing() {}
// Reports the camera as not flying, the objects as not busy and the main view as closed, so loops
// that wait for a flight or an animation to end do not hang.
bool no_flag() { return false; }
d3_Object* no_scene_object() { return nullptr; }
gm_ObjektInst* no_room() { return nullptr; }
gm_GebaeudeInst* no_building() { return nullptr; }
d3_Object* no_contact(const char*, int32_t, int32_t) { return nullptr; }
// The permission hooks answer 1, the opposite of the usual neutral 0, because a 0 here would block
// the player's actions, contacts and windows when no tutorial is running.
int32_t allowed_action(int32_t, const void*, int32_t, int32_t) { return 1; }
int32_t allowed_bit(int32_t) { return 1; }
// Also used for FTIsOff, where 1 says the tutorial is off. That agrees with its use for
// FTIsInputFree: without a tutorial the input is free.
int32_t allowed() { return 1; }
void no_event(int32_t, const void*, int32_t, int32_t) {}
// Opening and updating the tutorial window both return -4, and the FTSetEventHE entry in the table
// returns the same value. Keep the three alike.
int32_t no_tutorial() { return -4; }
// Returns a value-initialised choice and never calls the map callback.
ob_KartenWahl nothing_chosen(int32_t, const ob_TargetFilter*, const io_TextRef&, ob_KartenFn) { return {}; }
void no_talent(gm_GebaeudeInst*, gm_ObjektInst*, int32_t) {}
int32_t no_trade_panel(gm_GebaeudeInst*, int32_t) { return 0; }
int32_t no_storage_options(gm_GebaeudeInst*, gm_ObjektInst*) { return 0; }
// Has the same parameter as no_geb but returns a number. Hook signatures must match exactly, which
// is why both exist.
int32_t no_job(gm_GebaeudeInst*) { return 0; }
int32_t no_purchase(gm_GebaeudeInst*) { return 0; }
void no_book(gm_GebaeudeInst*, const char*) {}
// Every ob_Prv hook in the table points here. The event record is left as the caller filled it,
// and the answer lies entirely in the returned byte.
uint8_t no_prv_dialog(gm_Character*, PrvEvent*) { return 0x60; } // no valid target, nothing sent

// Designated initialisers must follow the order in which gm_Hooks declares its members. A hook
// added there without an entry here would normally be null, and calling it would crash, so give
// each new hook a fallback. The lambdas capture nothing and therefore convert to plain function
// pointers. Not every number is 0: sv_NetworkSyncCut and sv_OpenScroll return -1.
// sv_GetCameraWords fills in nothing, so the caller's array keeps its old contents.
constexpr gm_Hooks defaults = {
    .sv_UpdateGebaeudeQuadtree = no_geb,
    .sv_ApplyOwnerColours = no_geb,
    .sv_ApplyOwnerColoursAll = no_owner,
    .main_RunGame = no_game,
    .sv_CloseScreensTo = no_close,
    .sv_ResetSelection = reset_selection,
    .sv_UpdateChimneySmoke = no_geb,
    .sv_PlanDayWeather = no_weather,
    .sv_SetStatusLine = no_status,
    .ls_ApplyGameSpeed = no_speed,
    .main_ClockProc = clock_proc,
    .sv_RemoveFromQuadtree = no_object,
    .sv_ApplyLights = no_object,
    .sv_ChangePlayerHE = no_change_he,
    .sv_CountHEWorkers = no_count_workers,
    .sv_TransporterAtDoor = no_cart_at_door,
    .sv_OpenPlayerBar = [](gm_GebaeudeInst*, int32_t) {},
    .sv_ClosePlayerBar = [] {},
    .sv_PlayerBarWorkers = [](uint16_t*, uint8_t*, int32_t) { return int32_t(0); },
    .sv_SetPlayerBarSelected = [](uint16_t, int32_t) {},
    .sv_AddPanelHeader = [](int32_t, int32_t, int32_t) {},
    .sv_CheckMeisterAbwesend = [](const gm_GebaeudeInst*) { return false; },
    .snd_QueueSpeech = no_speech,
    .sv_QuickJump = no_jump,
    .MASTER = no_master,
    .sv_GetMasterTop = no_top,
    .sv_GetMasterBase = no_top,
    .sv_SetMasterBase = no_int,
    .sv_CloseTopScreens = no_int,
    .sv_MessageBoxGreen = no_box,
    .sv_GetQuickJump = no_quick_jump,
    .sv_ClearQuickJump = nothing,
    .sv_FlyToGebaeude = no_geb,
    .sv_SetViewToGebaeude = no_geb,
    .sv_CameraFlying = no_flag,
    .sv_UpdateGameCamera = nothing,
    .sv_RestoreCamera = nothing,
    .sv_ClickedObject = no_scene_object,
    .sv_ClickedRaum = no_room,
    .sv_RequestedRaum = no_room,
    .sv_GebaeudeUnderMouse = no_building,
    .sv_HoverState = no_top,
    .sv_ObjectsBusy = no_flag,
    .RegisterStatusText = no_contact,
    .sv_ResetStatusTexts = nothing,
    .sv_ResetCharacterFlags = nothing,
    .sv_ResetView = nothing,
    .sv_SetLoading = no_int,
    .FTIsActionAllowed = allowed_action,
    .FTIsContactAllowed = allowed_bit,
    .FTIsWindowAllowed = allowed_bit,
    .FTIsInputFree = allowed,
    .FTIsOff = allowed,
    .FTReportEvent = no_event,
    .FTSetEventHE = [](HE*) { return int32_t(-4); },
    .FTOpenMainWindow = no_tutorial,
    .FTUpdate = no_tutorial,
    .FTCloseMainWindow = nothing,
    .FTClearEventHE = nothing,
    .ob_ChooseWappen = nothing,
    .ob_ChooseGebaeudeOnMap = nothing_chosen,
    .lc_GebBauen = nothing,
    .ob_ShowTalent = no_talent,
    .ob_ShowBeweise = no_geb,
    .ob_HandelTransport = no_trade_panel,
    .ob_OpenPamphletBrett = no_geb,
    .ob_OpenBarde = no_geb,
    .snd_SetAmbientActive = no_int,
    .ls_ShowGebInfo = show_geb_info,
    .ob_ItemsAblauf = no_items,
    .ob_HasActiveItem = no_active_item,
    .main_SaveHotkeys = no_section,
    .main_LoadHotkeys = no_section,
    .main_SceneLoadProgress = no_progress,
    .main_ShowWaitText = no_wait_text,
    .sv_WaitForScript = no_script_wait,
    .sv_ApplyLightSet = no_light_set,
    .sv_UpdateDayLight = no_daylight,
    .sv_SetCameraZoom = no_zoom,
    .snd_SoundOn = sound_off,
    .snd_AmbientFactor = ambient_factor,
    .sv_RefreshDynastyBuildings = no_refresh,
    .ob_MatchCharacterFilter = no_match,
    .ob_MatchGebaeudeFilter = no_geb_match,
    .ob_MatchKartenFilter = no_geb_match,
    .ob_ChoosePerson = nobody_chosen,
    .ob_FindItemUse = no_item_use,
    .sv_PumpMessages = no_messages,
    .sv_PollCommands = one_command_pass,
    .snd_PlayEventMusic = [](const char*) {},
    .snd_RestoreMusic = no_sound,
    .snd_FadeMusic = [](float, int32_t) {},
    .snd_ClearQueue = [] { return int32_t(0); },
    .snd_PlayLocationTrack = no_sound,
    .snd_LoadWorkerComments = [](int32_t) -> tp_sb_bank* { return nullptr; },
    .snd_UnloadWorkerComments = no_sound,
    .snd_PlayWorkerClick = no_int,
    .snd_PlayFirstWorkerClick = no_sound,
    .snd_PlayWorkerComment = no_sound,
    .snd_PlayGunstComment = [](void*) {},
    .ob_Lageroptionen = no_storage_options,
    .ob_OpenTransportLager = no_purchase,
    .ob_OpenPersonalbuch = no_book,
    .ob_OpenMeisterbrief = no_geb,
    .d3t_WeatherEmitters = [] { return int32_t(0); },
    .d3t_RainParticles = [] { return int32_t(0); },
    .ob_Pfaenden = no_collection,
    .ls_GameSetting = [](int32_t) { return int32_t(0); },
    .sv_MainViewOpen = no_flag,
    .buch_Count = [] { return 0; },
    .buch_GetRandomOther = [](int) { return 0; },
    .buch_GetRandomVariante = [](int) { return 0; },
    .buch_GetTextsatz = [](int) { return 0; },
    .sv_NetworkSyncCut = [](const char*) { return int32_t(-1); },
    .cut_MessageBox = [](const io_TextRef&, int32_t, const io_Arg*, int32_t) { return int32_t(0); },
    .sv_GetCameraWords = [](int32_t*) {},
    .sv_SetCameraWords = [](const int32_t*) {},
    .sv_ShowGamePanels = [](int32_t) {},
    .snd_LoadVoiceBank = [](const char*) -> tp_sb_bank* { return nullptr; },
    .snd_PlayVoice = [](tp_sb_bank*, const char*, int32_t) -> tp_sb_voice* { return nullptr; },
    .ob_PrvWerbung = no_prv_dialog,
    .ob_PrvMedicus = no_prv_dialog,
    .ob_PrvBeweise = no_prv_dialog,
    .ob_PrvErpressung = no_prv_dialog,
    .ob_PrvBerufwechsel = no_prv_dialog,
    .ob_PrvFurcht = no_prv_dialog,
    .ob_PrvBeleidigung = no_prv_dialog,
    .ob_PrvScheidung = no_prv_dialog,
    .ob_PrvAbsetzen = no_prv_dialog,
    .ob_PrvGesetz = no_prv_dialog,
    .ob_PrvBecircen = no_prv_dialog,
    .ob_PrvGegenspionage = no_prv_dialog,
    .ob_PrvUnterschlagung = no_prv_dialog,
    .ob_PrvSesselTausch = no_prv_dialog,
    .ob_PrvHassErzeugen = no_prv_dialog,
    .ob_PrvVerhoer = no_prv_dialog,
    .ob_PrvArbeiterAusweisen = no_prv_dialog,
    .ob_PrvBekehren = no_prv_dialog,
    .ob_PrvFriedenStiften = no_prv_dialog,
    .ob_PrvAbbitte = no_prv_dialog,
    .ob_PrvBeweise2 = no_prv_dialog,
    .ob_PrvWunder = no_prv_dialog,
    .prv_RunMessageForm = [](const char*, const char*, int32_t) {},
    .stadt_ShowStatistik = [] {},
    .stadt_ShowSteuern = [] {},
    .sv_MessageBox = [](const io_TextRef&, int32_t, const io_Arg*, int32_t) { return int32_t(0); },
    .ob_MayWerbung = [](int32_t, int32_t) { return int32_t(0); },
    .ob_CalcWerbungDauer = [](int32_t, int32_t) { return int32_t(0); },
    .ob_StudiumTalent = [](gm_Character*, int32_t) {},
    .ob_PortraitCard = [](int32_t, int32_t, int32_t, int32_t, int32_t) { return int32_t(0); },
    .sv_OpenScroll = [] { return int32_t(-1); },
    .sv_AnimateScroll = [] {},
    .sv_CloseScroll = [] {},
    .main_ShowAuftraege = [](int32_t) {},
    .sv_CharacterAtDoor = [](const gm_Character*, gm_GebaeudeInst*) { return false; },
    .lc_GebaeudeVerkauf = no_geb,
    .lc_Buergerrecht = no_geb,
    .lc_AmtsBewerbung = no_geb,
    .lc_Stadtkasse = no_geb,
    .lc_ZunftLevel1 = no_geb,
    .lc_ZunftLevel2 = no_geb,
    .lc_ZunftLevel3 = no_geb,
    .lc_Zunftkasse = no_geb,
    .lc_GeliebteListe = no_geb,
    .lc_Meisterpruefung = no_geb,
    .ob_OpenTagesordnung = [] {},
    .ob_OpenAmtsinformationen = [] {},
    .ob_OpenGesetzbuch = [](int32_t) {},
    .ob_OpenFest = [](gm_GebaeudeInst*, gm_ObjektInst*) {},
    .ob_OpenSabotage = [](const ob_KartenWahl&, gm_GebaeudeInst*) { return int32_t(0); },
    .ob_OpenVerpruegeln = [](gm_Character*, gm_GebaeudeInst*) { return int32_t(0); },
    .ob_OpenSpionage = [](gm_Character*, gm_GebaeudeInst*) { return int32_t(0); },
    .ob_OpenBestechung = no_geb,
    .ob_OpenDrohbriefWahl = no_geb,
    .ob_OpenPamphletWahl = no_geb,
    .ob_Anschwaerzen = no_geb,
    .lc_OpenUeberfall = no_job,
    .lc_OpenAngriff = no_job,
    .lc_OpenSchutzgeld = no_job,
    .lc_OpenGebSpionage = no_job,
    .lc_OpenRaubzug = no_job,
    .lc_Einbruch = no_job,
    .lc_Ausspionieren = no_job,
    .lc_Angriff = no_job,
    .lc_Taschendiebstahl = no_job,
    .lc_Informationen = no_job,
    .lc_Entfuehren = no_job,
    .lc_Loesegeld = no_job,
    .lc_Streife = no_job,
    .lc_Wachplan = no_job,
    .lc_Betriebspruefung = no_job,
    .lc_Razzia = no_job,
    .lc_Kerkerplan = no_job,
    .lc_KerkerBestechen = no_job,
    .ob_OpenTraining = no_job,
    .ob_OpenGelage = no_job,
    .ob_DiebesvobraEquipment = no_job,
    .sv_EdgeCameraStep = [] {},
    .lc_SammelnPanel = [](gm_GebaeudeInst*, gm_ObjektInst*) { return int32_t(0); },
    .lc_FangenPanel = [](gm_GebaeudeInst*, gm_ObjektInst*) { return int32_t(0); },
    .lc_Stadtinfo = [](gm_GebaeudeInst*, int32_t) { return int32_t(0); },
    .lc_Weinkeller = [](gm_GebaeudeInst*, gm_ObjektInst*) { return int32_t(0); },
    .ob_OpenStammbaum = [](int32_t, int32_t, int32_t, int32_t) {},
    .ob_OpenSoeldnerbuch = no_book,
    .ob_HasActiveItemAt = [](const gm_GebaeudeInst*, int) { return 0; },
    .ob_UseItem = [](gm_Character*, ob_UseRecord*) { return int32_t(0); },
    .lc_Wuerfelspiel = no_geb,
    .lc_OpenStammtisch = [](gm_GebaeudeInst*, gm_ObjektInst*) {},
    .lc_OpenDunkleEcke = [](gm_GebaeudeInst*, gm_ObjektInst*) {},
    .lc_Spenden = no_geb,
    .lc_Ablass = no_geb,
    .lc_Top5 = no_geb,
    .lc_Taufe = no_geb,
    .lc_Beichte = no_geb,
    .lc_Predigt = no_geb,
    .lc_KreditAufnehmen = no_geb,
    .lc_KreditGeber = no_geb,
    .lc_GeldWechsel = no_geb,
    .lc_WechselVerwalten = no_geb,
    .lc_VermoegensUebersicht = no_geb,
    .lc_OpenTechTree = [](gm_GebaeudeInst*, int32_t) { return int32_t(0); },
    .sv_BeginDragBox = [] {},
    .sv_EndDragBox = [] {},
    .sv_DragBoxOpen = [] { return false; },
    .sv_DrawIconBar = [](int32_t, int32_t, int32_t, int32_t, int32_t) {},
    .ob_HandleBepflanzung = [](gm_GebaeudeInst*) { return int32_t(0); },
    .ob_HandlePflanzenKlick = [](gm_GebaeudeInst*, init_Pflanze*) {},
    .ob_ResetAusruestListe = [] {},
    .ob_DrawAusruestListe = [](int32_t, int32_t) { return int32_t(0); },
    .ob_ItemErlaubt = item_erlaubt,
};

} // namespace

// The live, writable copy; members can be replaced one at a time while the constant table stays
// intact. Since the source is a compile-time constant, this is filled before any run-time
// initialiser in the program starts, so such code can already call or replace hooks.
gm_Hooks gm_Hook = defaults;

// Overwrites the whole table, so every installed hook is lost and has to be installed again
// afterwards. The shell variables at the top keep their values, and a function pointer copied out
// of the table earlier still leads to the old body.
void gm_ResetHooks() { gm_Hook = defaults; }
