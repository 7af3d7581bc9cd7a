// The world's one way up: the operations of the shell, the panels and the game sound that
// the game model, the commands, the actions, the computer characters, town life, scripts
// and locations call.
//
// Rules of every hook table (gm_Hook here, io_Hook of the text engine, d3_Hook of the 3D
// engine):
// - A target links only the targets below it. Where code of a lower target must call an
//   operation of a higher one, it calls the entry of its own target's table, never the
//   operation itself, and includes no header of the higher target.
// - An entry is named exactly as the operation it reaches and says who owns it. Its default
//   is the least body: it does nothing, answers none, 0 or false, or what the caller lives
//   with while the owner is absent.
// - The owner defines the operation under its own name and sets its entries with one
//   install call. The install calls run in build order from shell_InstallHooks, which every
//   program and the headless driver call at start; gm_ResetHooks brings the defaults back.
//   Tests install what they link, or a recording fake.
#pragma once
#include <cstddef>
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct gm_Date;
struct d3_Object;
struct tp_vfs_file;
struct tp_sb_bank;
struct tp_sb_voice;
struct io_TextRef;
struct io_Arg;
struct HE;
struct PrvEvent;
struct ob_ItemUse;
struct ob_UseRecord;
struct init_Pflanze;

// The weather plan of the day, which the shell plans and the save game keeps: one value,
// then four hourly tables.
constexpr int SV_WEATHER_TABLES = 4;
constexpr int SV_WEATHER_HOURS = 24;
struct sv_WeatherPlan {
  int32_t value;
  int32_t hours[SV_WEATHER_TABLES][SV_WEATHER_HOURS];
};
extern sv_WeatherPlan sv_DayWeather;

// State of the shell that the world reads and writes on every machine. It lives down here
// so that the world needs nothing above it; the shell sets it.
extern uint8_t sv_CurrentStadt;               // the current town index, 0 to 3
extern uint16_t main_GameMode;                // the kind of the running game (bits below), 0 none
extern uint8_t main_Difficulty;               // 0 to 4 (the settings' five levels)
extern uint8_t main_QuitGame;                 // set: the running game ends
extern uint8_t main_InGame;                   // a game is in play (between its start and its exit)
extern gm_GebaeudeInst* sv_SelectedGebaeude;  // selected in the town view, null when none
// What the save game reads of the shell: the building the player has entered and the current
// object (null when none), the number of human players, the floor-detail setting, and the
// mode byte that is 2 while a load runs an action's handler.
struct gm_ObjektInst;
extern gm_GebaeudeInst* sv_CurrentGebaeude;
extern gm_ObjektInst* sv_CurrentObjekt;
extern uint8_t sv_HumanPlayers;
extern uint8_t sv_FloorDetail;
extern int32_t sv_BrightnessOption; // the brightness setting, 0 to 100
extern uint8_t sv_ActionRunMode;

// Bits of main_GameMode.
enum : uint16_t {
  MAIN_MODE_NEW = 0x01,
  MAIN_MODE_LOADED = 0x02,
  MAIN_MODE_NETWORK = 0x04,
  MAIN_MODE_DECIDES = 0x08, // this machine decides for everyone (single player)
  MAIN_MODE_HOST = 0x10,
  MAIN_MODE_JOINED = 0x40,
  MAIN_MODE_TUTORIAL = 0x80,
};

// A screen of the frame driver is known by the address of its loop function, kept as an
// unsigned integer; 0 is no screen.
using sv_ScreenId = uintptr_t;
template <typename F>
sv_ScreenId sv_ScreenIdOf(F* loop) {
  return reinterpret_cast<sv_ScreenId>(loop);
}

// Which persons or buildings a chooser allows: filled by the caller (the computer players,
// the location and privilege dialogs, the map callers), zeroed first; the panels' predicates
// read it. Its 40 bytes are what the computer players' tables hold.
struct ob_TargetFilter {
  uint8_t show_all;        // the building people list shows failing persons greyed
  uint32_t character_bits; // tests on the target person (OB_CF_*), 0 none
  uint32_t class_mask;     // building classes allowed (bit n class n); bits 30 and 31 special
  uint8_t owner_mode;      // 0 to 7: who must own the building
  uint8_t options;         // OB_FO_*
  uint16_t excluded[4];    // person slots, 0xffff empty
  int32_t favour_test;     // non-zero: the chooser's favour toward the target in [min, max]
  float favour_min;
  float favour_max;
  int32_t map_frame;       // the town map's frame graphic, 0 the map's default
};
static_assert(sizeof(ob_TargetFilter) == 40);
static_assert(offsetof(ob_TargetFilter, show_all) == 0 && offsetof(ob_TargetFilter, character_bits) == 4 &&
              offsetof(ob_TargetFilter, class_mask) == 8 && offsetof(ob_TargetFilter, owner_mode) == 12 &&
              offsetof(ob_TargetFilter, options) == 13 && offsetof(ob_TargetFilter, excluded) == 14 &&
              offsetof(ob_TargetFilter, favour_test) == 24 && offsetof(ob_TargetFilter, favour_min) == 28 &&
              offsetof(ob_TargetFilter, favour_max) == 32 && offsetof(ob_TargetFilter, map_frame) == 36);

// Options of a target filter.
enum : uint8_t {
  OB_FO_EXCLUDE_OWNERS = 0x01, // the excluded slots also exclude the buildings they own
  OB_FO_EXCLUDE_PERSONS = 0x02, // the excluded slots are no targets
  OB_FO_STAY_OPEN = 0x04,       // the person chooser stays open after a pick without callback
};

// Character bits of a target filter: bits 0 to 17 are tests on the target person, 18 to 21
// kind groups of which it must be in one, 22 to 26 the office distance that bit 27 tests.
enum : uint32_t {
  OB_CF_MANN = 0x1,
  OB_CF_FRAU = 0x2,
  OB_CF_FAMILIE = 0x4,          // of the chooser's family
  OB_CF_FREMD = 0x8,            // not of the chooser's family
  OB_CF_BESCHAEFTIGT = 0x10,    // kind 0 with an occupation
  OB_CF_NICHT_IM_DIENST = 0x20, // privilege flag 0x40000000 clear
  OB_CF_ARBEITER = 0x40,        // kind 1
  OB_CF_STATUS = 0x80,          // the status word after the once-bits is set
  OB_CF_WICHTIG = 0x100,        // a dynasty member or an office holder
  OB_CF_JUNG = 0x200,
  OB_CF_ALT = 0x400,
  OB_CF_AMTSINHABER = 0x800,    // a town office or a Zunft office
  OB_CF_LEDIG = 0x1000,         // no spouse, or an inactive one
  OB_CF_OHNE_FIGUR = 0x2000,
  OB_CF_KEINE_DYNASTIE = 0x4000,
  OB_CF_DYNASTIE = 0x8000,
  OB_CF_WOHNSITZ = 0x10000,
  OB_CF_NICHT_GELIEBT = 0x20000, // privilege flag 0x800000 clear
  OB_CF_TESTS = 0x3FFFF,
  OB_CF_GRUPPE_KOPF = 0x40000,    // kind 6 or 7
  OB_CF_GRUPPE_FAMILIE = 0x80000, // kind 5
  OB_CF_GRUPPE_NPC = 0x100000,    // a computer townsperson of kinds 2 to 4
  OB_CF_GRUPPE_ART0 = 0x200000,   // kind 0
  OB_CF_GRUPPEN = 0x3C0000,
  OB_CF_DISTANZ_MASK = 0x7C00000,
  OB_CF_DISTANZ_TEST = 0x8000000,
};
constexpr int OB_CF_DISTANZ_SHIFT = 22;
// Class-mask bits: 31 only active buildings bound to a scene object (the map: only active
// ones), 30 the map leaves out the classes of OB_KM_KARTE_OHNE.
enum : uint32_t {
  OB_KM_AKTIV = 0x80000000u,
  OB_KM_KARTE_AUSWAHL = 0x40000000u,
  OB_KM_KARTE_OHNE = 0xF82806Fu,
  OB_KM_KLASSEN = 0x3FFFFFFFu,
  OB_KM_PERSONEN = 0x7FDFBB6u, // the classes of buildings whose people a dialog may choose from
};

// A chooser's pick callback (the person picked; the building of a building's people list,
// else null): non-zero when it took the person.
using ob_PickFn = int32_t (*)(gm_Character* person, gm_GebaeudeInst* geb);
// What the town map's chooser picked: the building (flag 1), or the scene object of an ambush
// spot (flag 4) or a building site (flag 8); both null when the map was closed. Its action
// callback gets the pick and the marker's building; its answer is the callback's own.
struct ob_KartenWahl {
  gm_GebaeudeInst* building = nullptr;
  d3_Object* object = nullptr;
};
using ob_KartenFn = int32_t (*)(const ob_KartenWahl& pick, gm_GebaeudeInst* building);

struct gm_Hooks {
  // shell: the town scene's quadtree and a building's owner colours
  void (*sv_UpdateGebaeudeQuadtree)(gm_GebaeudeInst* geb);
  void (*sv_ApplyOwnerColours)(gm_GebaeudeInst* geb);
  // shell: every building of the owner (person id) gets his dynasty's colours
  void (*sv_ApplyOwnerColoursAll)(int32_t owner_id);
  // shell: the game runner, whose address is the round loop's screen identity; closing every
  // screen above an identity on the frame driver's stack
  void (*main_RunGame)(int32_t new_start);
  void (*sv_CloseScreensTo)(sv_ScreenId identity);
  // shell: the selection in the town view (default: clears sv_SelectedGebaeude)
  void (*sv_ResetSelection)();
  void (*sv_UpdateChimneySmoke)(gm_GebaeudeInst* geb);
  void (*sv_PlanDayWeather)(const gm_Date* date, int32_t flag);
  void (*sv_SetStatusLine)(const char* text);
  void (*ls_ApplyGameSpeed)();
  // shell: the time-base procedure that advances the game clock between clock ticks
  void (*main_ClockProc)();
  // shell: takes a building's 3D object out of the scene quadtree; gives a new one the lights
  void (*sv_RemoveFromQuadtree)(d3_Object* obj);
  void (*sv_ApplyLights)(d3_Object* obj);
  // shell: switches a person's current scheduled action (building, walk target, person slot,
  // new action); (null, null, slot, null) detaches him from it. The recount of an action's
  // two worker counts; a cart at a building's door (default: none of them does anything)
  void (*sv_ChangePlayerHE)(gm_GebaeudeInst* geb, gm_ObjektInst* target, uint16_t slot, HE* action);
  void (*sv_CountHEWorkers)(HE* action);
  bool (*sv_TransporterAtDoor)(gm_ObjektInst* cart, gm_GebaeudeInst* geb);
  // shell: the player bar opened for a building (filter 0 its workers) and closed; the persons
  // it lists (slots and their selected bytes, at most max; the count) and a person's selected
  // byte set; a panel's header pieces (window, frame graphic, icon or 0) (defaults: no bar)
  void (*sv_OpenPlayerBar)(gm_GebaeudeInst* geb, int32_t filter);
  void (*sv_ClosePlayerBar)();
  int32_t (*sv_PlayerBarWorkers)(uint16_t* slots, uint8_t* selected, int32_t max);
  void (*sv_SetPlayerBarSelected)(uint16_t slot, int32_t on);
  void (*sv_AddPanelHeader)(int32_t window, int32_t frame, int32_t icon);
  // shell: true (after its box) when the building's master is away (default: never)
  bool (*sv_CheckMeisterAbwesend)(const gm_GebaeudeInst* geb);
  // shell/sound: queues a speech sample (channel, bank, name, variation, delay in ms); the
  // voice, null when none (default)
  tp_sb_voice* (*snd_QueueSpeech)(int32_t channel, tp_sb_bank* bank, const char* name, int32_t variation,
                                  int32_t delay);
  // shell: the game screen jumps to a building (its room or object id, -1 none; a contact)
  void (*sv_QuickJump)(gm_GebaeudeInst* geb, int32_t room_id, const char* contact);
  // The game screen, the location screens and their dialogs (locations) call these.
  // shell: the frame driver (default false, so that a screen loop ends at once), its top
  // index, its base index and the close count of the top screens
  bool (*MASTER)(sv_ScreenId identity, int32_t word);
  int32_t (*sv_GetMasterTop)();
  int32_t (*sv_GetMasterBase)();
  void (*sv_SetMasterBase)(int32_t base);
  void (*sv_CloseTopScreens)(int32_t n);
  // shell: the green message box (title, body, flags; the body's arguments); 0
  int32_t (*sv_MessageBoxGreen)(const io_TextRef& title, const io_TextRef& body, int32_t flags, const io_Arg* args,
                                int32_t count);
  // shell: the pending quick jump (its building and room object; false when none) and its
  // clearing (flag, building and room)
  bool (*sv_GetQuickJump)(gm_GebaeudeInst** geb, gm_ObjektInst** room);
  void (*sv_ClearQuickJump)();
  // shell: the camera's flight to and placement at a building's view; a flight runs; the
  // game screen's per-frame camera handling; a dialog's camera restore (stops a flight)
  void (*sv_FlyToGebaeude)(gm_GebaeudeInst* geb);
  void (*sv_SetViewToGebaeude)(gm_GebaeudeInst* geb);
  bool (*sv_CameraFlying)();
  void (*sv_UpdateGameCamera)();
  void (*sv_RestoreCamera)();
  // shell: the object handling of the game screen: the scene object clicked this frame, the
  // clicked and the requested room object of a public building, the building under the
  // mouse, the hover state (11 enter) and the busy flag (defaults: none, 0, false)
  d3_Object* (*sv_ClickedObject)();
  gm_ObjektInst* (*sv_ClickedRaum)();
  gm_ObjektInst* (*sv_RequestedRaum)();
  gm_GebaeudeInst* (*sv_GebaeudeUnderMouse)();
  int32_t (*sv_HoverState)();
  bool (*sv_ObjectsBusy)();
  // shell: the contact table (the object or null, default null) and its reset; every
  // person's selection byte and the highlighted object cleared; the view reset; the
  // loading picture's flag
  d3_Object* (*RegisterStatusText)(const char* name, int32_t text, int32_t hover);
  void (*sv_ResetStatusTexts)();
  void (*sv_ResetCharacterFlags)();
  void (*sv_ResetView)();
  void (*sv_SetLoading)(int32_t on);
  // shell/tutorial: the gates (default 1, as with the tutorial off) and the event report
  int32_t (*FTIsActionAllowed)(int32_t action, const void* object, int32_t phase, int32_t value);
  int32_t (*FTIsContactAllowed)(int32_t group);
  int32_t (*FTIsWindowAllowed)(int32_t bit);
  int32_t (*FTIsInputFree)();
  int32_t (*FTIsOff)();
  void (*FTReportEvent)(int32_t event, const void* object, int32_t phase, int32_t value);
  // shell/tutorial: the tutorial action's calls (defaults -4: no tutorial runs)
  int32_t (*FTSetEventHE)(HE* action);
  int32_t (*FTOpenMainWindow)();
  int32_t (*FTUpdate)();
  void (*FTCloseMainWindow)();
  void (*FTClearEventHE)();
  // panels: the coat-of-arms choice; the town-map chooser (flags 1 building, 4 ambush spot,
  // 8 building site, 0x10 the front piece; the filter or null, the text for its line (id -1
  // none), the action callback or null; the pick, default none)
  void (*ob_ChooseWappen)();
  ob_KartenWahl (*ob_ChooseGebaeudeOnMap)(int32_t flags, const ob_TargetFilter* filter, const io_TextRef& text,
                                          ob_KartenFn callback);
  // panels: the build menu of the game screen (default: nothing opens)
  void (*lc_GebBauen)();
  // panels: the talent window of a room (talent 0 to 4); the evidence overview
  void (*ob_ShowTalent)(gm_GebaeudeInst* geb, gm_ObjektInst* room, int32_t talent);
  void (*ob_ShowBeweise)(gm_GebaeudeInst* geb);
  // panels: the trade and transport panel (building, mode; 0), the market place's pamphlet
  // board and bard (defaults: nothing opens)
  int32_t (*ob_HandelTransport)(gm_GebaeudeInst* geb, int32_t mode);
  void (*ob_OpenPamphletBrett)(gm_GebaeudeInst* geb);
  void (*ob_OpenBarde)(gm_GebaeudeInst* geb);
  // shell/sound: the outdoor ambience on or off
  void (*snd_SetAmbientActive)(int32_t on);
  // shell: the setting show_geb_info (the 3D state icons); default 1, the setting's own
  int (*ls_ShowGebInfo)();
  // panels: expires the timed effects of items
  void (*ob_ItemsAblauf)();
  // panels: 1 when the person carries an active item of that object prototype, else 0
  int (*ob_HasActiveItem)(const gm_Character* person, int prototype);
  // shell: the hotkeys section of the save game (1 or 0; default: nothing written or read, 1)
  int (*main_SaveHotkeys)(tp_vfs_file* file);
  int (*main_LoadHotkeys)(tp_vfs_file* file);
  // shell: the loading screen's progress while a scene is read (stage, items done, all)
  void (*main_SceneLoadProgress)(int32_t stage, int32_t done, int32_t all);
  // shell: the network start's status line on the loading screen, a text with its one number;
  // text 0 clears it (default: nothing shown)
  void (*main_ShowWaitText)(int32_t text, int32_t value);
  // shell, for the interior scenes: frames until a script has ended; the day or night light
  // set; the daylight of a date; the town camera's zoom
  void (*sv_WaitForScript)(int32_t script_id);
  void (*sv_ApplyLightSet)();
  void (*sv_UpdateDayLight)(const gm_Date* date);
  void (*sv_SetCameraZoom)(float factor);
  // sound options: sound on (default off) and the ambient volume factor (default 1)
  int (*snd_SoundOn)();
  float (*snd_AmbientFactor)();
  // shell: quadtree update and owner colours of every building a dynasty member owns
  void (*sv_RefreshDynastyBuildings)();
  // panels: the target filters: a person chosen by a chooser (slots; 1 match), a building for
  // a character, the same for the town map (defaults: no match); the person chooser (filter,
  // title text or 0, pick callback or null; the person picked, default none); the item-use
  // entry of an object prototype (default none)
  int (*ob_MatchCharacterFilter)(uint16_t chooser, uint16_t target, const ob_TargetFilter* filter,
                                 const gm_GebaeudeInst* geb);
  int (*ob_MatchGebaeudeFilter)(const gm_Character* character, const ob_TargetFilter* filter,
                                const gm_GebaeudeInst* geb);
  int (*ob_MatchKartenFilter)(const gm_Character* character, const ob_TargetFilter* filter,
                              const gm_GebaeudeInst* geb);
  gm_Character* (*ob_ChoosePerson)(const ob_TargetFilter* filter, int32_t title, ob_PickFn callback);
  const ob_ItemUse* (*ob_FindItemUse)(int prototype);
  // shell: the window messages and one pass of the command stream, for the loops that wait
  // on the stream (default: no messages; cm_SendQueue, cm_ReceiveCommands, cm_ExecCommand)
  int32_t (*sv_PumpMessages)();
  void (*sv_PollCommands)();
  // shell/sound (default: nothing): event music of a scene (a track name, or null to lower the
  // music) and its hand-back; the music modifier faded (level, ms); the sound queue emptied;
  // the location's music; the worker comments of a building entered (id) and left, a click on
  // a worker (person slot) or on the first selected one, an order, and the seller's greeting
  // of a purchase dialog (its context)
  void (*snd_PlayEventMusic)(const char* name);
  void (*snd_RestoreMusic)();
  void (*snd_FadeMusic)(float level, int32_t ms);
  int32_t (*snd_ClearQueue)();
  void (*snd_PlayLocationTrack)();
  tp_sb_bank* (*snd_LoadWorkerComments)(int32_t building_id);
  void (*snd_UnloadWorkerComments)();
  void (*snd_PlayWorkerClick)(int32_t slot);
  void (*snd_PlayFirstWorkerClick)();
  void (*snd_PlayWorkerComment)();
  void (*snd_PlayGunstComment)(void* context);
  // panels: a workshop's storage options (building, room), the purchase from its storage, the
  // personnel book (building, its scene object) and the master's certificate (defaults: nothing
  // opens, 0)
  int32_t (*ob_Lageroptionen)(gm_GebaeudeInst* geb, gm_ObjektInst* room);
  int32_t (*ob_OpenTransportLager)(gm_GebaeudeInst* geb);
  void (*ob_OpenPersonalbuch)(gm_GebaeudeInst* geb, const char* object);
  void (*ob_OpenMeisterbrief)(gm_GebaeudeInst* geb);
  // shell: the weather of the current hour by the day's plan, bit 0 rain, bit 1 snow (the same
  // on every machine; default none)
  int32_t (*d3t_WeatherEmitters)();
  // shell: the rain the day's plan gives the current hour, the count the rain emitter fades to
  // (the same on every machine; default 0, no rain)
  int32_t (*d3t_RainParticles)();
  // panels: a debt collected from the debtor's cash, then his stores' goods, for the creditor
  // (debtor, creditor id, amount, currency town, a text buffer of that size the report is
  // appended to, null none): the amount collected (default 0)
  int32_t (*ob_Pfaenden)(gm_Character* debtor, int32_t creditor_id, int32_t amount, int32_t town, char* report,
                         int32_t report_size);
  // shell: the byte of a game setting (GM_SETTING_*; default 0); true while the game screen
  // shows the town, no building's inside and no screen above it (default false)
  int32_t (*ls_GameSetting)(int32_t which);
  bool (*sv_MainViewOpen)();
  // shell: the bard's books: their number, another book than n and a text variant of a book,
  // drawn on this machine (default: no books, 0)
  int (*buch_Count)();
  int (*buch_GetRandomOther)(int n);
  int (*buch_GetRandomVariante)(int book);
  // the text set of a book (default 0)
  int (*buch_GetTextsatz)(int book);
  // The cutscenes' calls into the shell: a decision point's sync with its status text (the
  // request's final state, default -1 not sent); the cutscenes' own modal box (text, flags,
  // arguments; the answer, default 0); the game screen's six camera words kept and put back;
  // the game panels shown or hidden; shell/sound: a speech bank loaded (default none) and a
  // voice of it played (bank, name, variant; default none)
  int32_t (*sv_NetworkSyncCut)(const char* text);
  int32_t (*cut_MessageBox)(const io_TextRef& text, int32_t flags, const io_Arg* args, int32_t count);
  void (*sv_GetCameraWords)(int32_t* words);
  void (*sv_SetCameraWords)(const int32_t* words);
  void (*sv_ShowGamePanels)(int32_t show);
  tp_sb_bank* (*snd_LoadVoiceBank)(const char* name);
  tp_sb_voice* (*snd_PlayVoice)(tp_sb_bank* bank, const char* name, int32_t variant);
  // panels: the privilege dialogs, each (user, event record) -> status byte (default 0x60: no
  // valid target, nothing sent); the privileges' message form (form, text, frame word; the
  // panels install town's loop, default: nothing shown)
  uint8_t (*ob_PrvWerbung)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvMedicus)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvBeweise)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvErpressung)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvBerufwechsel)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvFurcht)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvBeleidigung)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvScheidung)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvAbsetzen)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvGesetz)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvBecircen)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvGegenspionage)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvUnterschlagung)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvSesselTausch)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvHassErzeugen)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvVerhoer)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvArbeiterAusweisen)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvBekehren)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvFriedenStiften)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvAbbitte)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvBeweise2)(gm_Character* user, PrvEvent* event);
  uint8_t (*ob_PrvWunder)(gm_Character* user, PrvEvent* event);
  void (*prv_RunMessageForm)(const char* form, const char* text, int32_t word);
  // panels: the town model's two statistics windows (default: nothing opens)
  void (*stadt_ShowStatistik)();
  void (*stadt_ShowSteuern)();
  // shell: the local modal message box (text, flags, its arguments); 0
  int32_t (*sv_MessageBox)(const io_TextRef& text, int32_t flags, const io_Arg* args, int32_t count);
  // panels: whether a courting may go on (suitor id, courted id: 1, 0 for the rank gap, or
  // -1024 to -1028) and the steps it needs (2 to 25); one study step of a talent (person,
  // talent index) by command (defaults 0, 0 and nothing)
  int32_t (*ob_MayWerbung)(int32_t suitor_id, int32_t courted_id);
  int32_t (*ob_CalcWerbungDauer)(int32_t suitor_id, int32_t courted_id);
  void (*ob_StudiumTalent)(gm_Character* person, int32_t talent);
  // panels: a person's portrait card in a window at (x, y), lit or not, drawn again at the
  // same place when it is there; 1 when drawn (default: none)
  int32_t (*ob_PortraitCard)(int32_t window, int32_t person_id, int32_t x, int32_t y, int32_t lit);
  // shell: the parchment scroll the history texts show on (its form, -1 when it does not
  // open: the default), its rolls' frame once a frame while it shows and its closing
  // (defaults nothing)
  int32_t (*sv_OpenScroll)();
  void (*sv_AnimateScroll)();
  void (*sv_CloseScroll)();
  // shell/missions: every mission the person owns presented, in record order (the network
  // game's set-up; default nothing shown)
  void (*main_ShowAuftraege)(int32_t person_id);
  // shell: whether a person's figure stands at a building's door (default: false)
  bool (*sv_CharacterAtDoor)(const gm_Character* person, gm_GebaeudeInst* geb);
  // panels: the dialogs of the town hall (the sale list, citizenship, the office list, the
  // strongbox), of the craft hall (the three corporation actions, the treasury) and of the
  // residence (the lovers' list, the master examination); each takes the building shown
  // (defaults: nothing opens)
  void (*lc_GebaeudeVerkauf)(gm_GebaeudeInst* geb);
  void (*lc_Buergerrecht)(gm_GebaeudeInst* geb);
  void (*lc_AmtsBewerbung)(gm_GebaeudeInst* geb);
  void (*lc_Stadtkasse)(gm_GebaeudeInst* geb);
  void (*lc_ZunftLevel1)(gm_GebaeudeInst* geb);
  void (*lc_ZunftLevel2)(gm_GebaeudeInst* geb);
  void (*lc_ZunftLevel3)(gm_GebaeudeInst* geb);
  void (*lc_Zunftkasse)(gm_GebaeudeInst* geb);
  void (*lc_GeliebteListe)(gm_GebaeudeInst* geb);
  void (*lc_Meisterpruefung)(gm_GebaeudeInst* geb);
  // panels: the council's agenda, the office information, a law book (273 to 275), a feast
  // (building, room) and the intrigues of the residence rooms: the sabotage of a building
  // picked on the map, the beating and the spying of a person picked, the bribe, the threat
  // letter, the pamphlet and the denunciation (defaults: nothing opens, no pick taken)
  void (*ob_OpenTagesordnung)();
  void (*ob_OpenAmtsinformationen)();
  void (*ob_OpenGesetzbuch)(int32_t book);
  void (*ob_OpenFest)(gm_GebaeudeInst* geb, gm_ObjektInst* room);
  int32_t (*ob_OpenSabotage)(const ob_KartenWahl& pick, gm_GebaeudeInst* building);
  int32_t (*ob_OpenVerpruegeln)(gm_Character* person, gm_GebaeudeInst* geb);
  int32_t (*ob_OpenSpionage)(gm_Character* person, gm_GebaeudeInst* geb);
  void (*ob_OpenBestechung)(gm_GebaeudeInst* geb);
  void (*ob_OpenDrohbriefWahl)(gm_GebaeudeInst* geb);
  void (*ob_OpenPamphletWahl)(gm_GebaeudeInst* geb);
  void (*ob_Anschwaerzen)(gm_GebaeudeInst* geb);
  // panels: the job dialogs of the robbers' camp, the thieves' den, the town guard and the
  // dungeon, each opened on the building it runs in; the training, feast and thieves'
  // equipment panels of those buildings (defaults: nothing opens, 0)
  int32_t (*lc_OpenUeberfall)(gm_GebaeudeInst* geb);
  int32_t (*lc_OpenAngriff)(gm_GebaeudeInst* geb);
  int32_t (*lc_OpenSchutzgeld)(gm_GebaeudeInst* geb);
  int32_t (*lc_OpenGebSpionage)(gm_GebaeudeInst* geb);
  int32_t (*lc_OpenRaubzug)(gm_GebaeudeInst* geb);
  int32_t (*lc_Einbruch)(gm_GebaeudeInst* geb);
  int32_t (*lc_Ausspionieren)(gm_GebaeudeInst* geb);
  int32_t (*lc_Angriff)(gm_GebaeudeInst* geb);
  int32_t (*lc_Taschendiebstahl)(gm_GebaeudeInst* geb);
  int32_t (*lc_Informationen)(gm_GebaeudeInst* geb);
  int32_t (*lc_Entfuehren)(gm_GebaeudeInst* geb);
  int32_t (*lc_Loesegeld)(gm_GebaeudeInst* geb);
  int32_t (*lc_Streife)(gm_GebaeudeInst* geb);
  int32_t (*lc_Wachplan)(gm_GebaeudeInst* geb);
  int32_t (*lc_Betriebspruefung)(gm_GebaeudeInst* geb);
  int32_t (*lc_Razzia)(gm_GebaeudeInst* geb);
  int32_t (*lc_Kerkerplan)(gm_GebaeudeInst* geb);
  int32_t (*lc_KerkerBestechen)(gm_GebaeudeInst* geb);
  int32_t (*ob_OpenTraining)(gm_GebaeudeInst* geb);
  int32_t (*ob_OpenGelage)(gm_GebaeudeInst* geb);
  int32_t (*ob_DiebesvobraEquipment)(gm_GebaeudeInst* geb);
  // shell: one step of the game camera at the screen edges (the fight's frame; default nothing)
  void (*sv_EdgeCameraStep)();
  // panels: the collecting panels of herbs and of animals (building, room object), the town
  // information of a trading post (building, a value it ignores) and the wine cabinet of a
  // residence's cellar (building, the cabinet); each 0 (defaults: nothing opens)
  int32_t (*lc_SammelnPanel)(gm_GebaeudeInst* geb, gm_ObjektInst* room);
  int32_t (*lc_FangenPanel)(gm_GebaeudeInst* geb, gm_ObjektInst* room);
  int32_t (*lc_Stadtinfo)(gm_GebaeudeInst* geb, int32_t unused);
  int32_t (*lc_Weinkeller)(gm_GebaeudeInst* geb, gm_ObjektInst* room);
  // panels: the family tree (person id, flags, title text or 0, flag word): the death
  // cutscene's heir choice (default: nothing opens)
  void (*ob_OpenStammbaum)(int32_t person_id, int32_t flags, int32_t title, int32_t word);
  // panels: the weapon stand's mercenary book (building, 3D book object name; default nothing)
  void (*ob_OpenSoeldnerbuch)(gm_GebaeudeInst* geb, const char* object);
  // Using items. panels: 1 when the first object of that prototype in the whole object table
  // is active and bound to the building (default 0); one use of an item by a person with its
  // record (the results of the item use, default 0: nothing happened)
  int (*ob_HasActiveItemAt)(const gm_GebaeudeInst* geb, int prototype);
  int32_t (*ob_UseItem)(gm_Character* person, ob_UseRecord* record);
  // panels: the tavern's dice game, regulars' table and dark corner, and the church's
  // donation, indulgence, top five, conversion, confession and sermon (defaults: nothing opens)
  void (*lc_Wuerfelspiel)(gm_GebaeudeInst* geb);
  void (*lc_OpenStammtisch)(gm_GebaeudeInst* geb, gm_ObjektInst* room);
  void (*lc_OpenDunkleEcke)(gm_GebaeudeInst* geb, gm_ObjektInst* room);
  void (*lc_Spenden)(gm_GebaeudeInst* geb);
  void (*lc_Ablass)(gm_GebaeudeInst* geb);
  void (*lc_Top5)(gm_GebaeudeInst* geb);
  void (*lc_Taufe)(gm_GebaeudeInst* geb);
  void (*lc_Beichte)(gm_GebaeudeInst* geb);
  void (*lc_Predigt)(gm_GebaeudeInst* geb);
  // panels: the money lender's dialogs, each on the house shown: the visitor's credits and
  // exchange, the lender's debtors and exchange, the wealth overview (defaults: nothing opens)
  void (*lc_KreditAufnehmen)(gm_GebaeudeInst* geb);
  void (*lc_KreditGeber)(gm_GebaeudeInst* geb);
  void (*lc_GeldWechsel)(gm_GebaeudeInst* geb);
  void (*lc_WechselVerwalten)(gm_GebaeudeInst* geb);
  void (*lc_VermoegensUebersicht)(gm_GebaeudeInst* geb);
  // The building options: the tech tree window of a building at a room prototype (its closing
  // step's result; default 0, nothing opens)
  int32_t (*lc_OpenTechTree)(gm_GebaeudeInst* geb, int32_t room_prototype);
  // The fights the player commands. shell: the drag box over the 3D view opened, closed and
  // whether one is open (defaults: none opens); a bar of icons of the graphic for a value at
  // a position of the window (default nothing drawn)
  void (*sv_BeginDragBox)();
  void (*sv_EndDragBox)();
  bool (*sv_DragBoxOpen)();
  void (*sv_DrawIconBar)(int32_t x, int32_t y, int32_t value, int32_t graphic, int32_t window);
  // Feasts, planting, training and equipment. panels: the planting bar of a garden (-1 its
  // form missing, 0 no sapling stock) and the garden's per-frame plant clicks (building, its
  // plant map); the thieves' equipment list cleared, and drawn on a form's window (1 when an
  // item amount is picked). Defaults: nothing opens, 0.
  int32_t (*ob_HandleBepflanzung)(gm_GebaeudeInst* geb);
  void (*ob_HandlePflanzenKlick)(gm_GebaeudeInst* geb, init_Pflanze* map);
  void (*ob_ResetAusruestListe)();
  int32_t (*ob_DrawAusruestListe)(int32_t form, int32_t window);
  // computer masters: 1 when the master's workshop may use the class-12 item, 0 without master
  // or workshop; the default is the rule itself: 370 and 372 only in thieves' houses (class 4),
  // 344 and 352 only in guard houses (19), 366 and 374 only in robbers' camps (16), the others
  // everywhere
  int (*ob_ItemErlaubt)(const gm_Character* master, int item);
};

// The game settings the world reads through gm_Hook.ls_GameSetting.
enum : int32_t { GM_SETTING_NACHTWAECHTER = 0, GM_SETTING_HINTS = 1, GM_SETTING_HELP_EVENTS = 2 };

extern gm_Hooks gm_Hook;

// Every entry back to its default.
void gm_ResetHooks();

// The world's install call for the text engine's table (display/io_hooks.h).
void gm_InstallIoHooks();
