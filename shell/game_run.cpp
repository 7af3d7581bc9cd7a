// The game runner: set-up, the round loop, the clock procedure and the game's clean-up.
#include "shell/game_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_start.h"
#include "actions/he_types.h"
#include "ai/ai.h"
#include "ai/ai_persons.h"
#include "panels/ob_itemuse.h"
#include "panels/ob_karte.h"
#include "display/io_text.h"
#include "engine3d/characters/ch.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/savegame/ls_savegame.h"
#include "host/system.h"
#include "host/timer.h"
#include "locations/lc_init.h"
#include "platform/err.h"
#include "platform/path.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "platform/tb.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "render3d/d3snd.h"
#include "scripts/cut.h"
#include "town/amt.h"
#include "scripts/evt.h"
#include "shell/hotkeys.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_status.h"
#include "shell/ingame/sv_sync.h"
#include "shell/ingame/sv_weather.h"
#include "shell/ingame/sv_hud.h"
#include "shell/master.h"
#include "shell/menus/loading.h"
#include "shell/menus/new_player.h"
#include "shell/missions/main_auftrag.h"
#include "shell/round.h"
#include "shell/round_ops.h"
#include "shell/settings.h"
#include "shell/sound/snd_ambient.h"
#include "shell/start.h"
#include "town/ew.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/net/net.h"
#include "units/net/netserver.h"

uint8_t main_NextGame = 0;
uint8_t main_EndOfDay = 0;
uint8_t main_DayEnded = 0;

int32_t main_Runde = 0;
uint16_t main_LocalPlayer = MAIN_NO_PLAYER;
int32_t main_HumanIndex = 0;
uint8_t main_ScreenBlack = 0;
uint8_t main_Autosave = 1;
uint8_t main_BroadcastOpen = 0;
uint8_t main_ServerParams[MAIN_SERVER_PARAMS_SIZE];
uint16_t main_JoinPort = 0;
int32_t main_PreloadedCount = 0;

namespace {

constexpr int32_t WORD_SERVER_FAILED = 0x66087;
constexpr int32_t WORD_LOAD_FAILED = 0x46086;
constexpr int32_t NET_DIFFICULTY = 2;
constexpr uint8_t NET_SPEED = 2;
constexpr char NET_LOST_TEXT[] = "$3A network error occurs! Connection has been dropped...$2A%ia[Okay]";
constexpr char NET_ENDED_TEXT[] = "$3AA player has end up the game. Game will be closed...$2A%ia[Okay]";
constexpr char TEMPLATE_FAILED_TEXT[] = "$3AThe town %s could not be loaded.$2A%%ia[Okay]";
constexpr char AUTOSAVE_FAILED_TEXT[] = "The autosave could not be written.";
constexpr uint8_t CUT_COUNCIL = 1; // the council session's cutscene type
// The seven banks of a game.
constexpr const char* GAME_BANKS[] = {"natur\\regen.sbf",         "natur\\wind.sbf",
                                      "natur\\blitzunddonner.sbf", "objekte\\buecher.sbf",
                                      "objekte\\TuerenUndRaeume.sbf", "objekte\\Transporter.sbf",
                                      "Lebewesen\\schritte.sbf"};
constexpr int32_t GAME_BANK_COUNT = int32_t(sizeof GAME_BANKS / sizeof GAME_BANKS[0]);
tp_sb_bank* g_game_banks[GAME_BANK_COUNT] = {};

bool network() { return (main_GameMode & MAIN_MODE_NETWORK) != 0; }
bool connected() { return nt_Socket >= 0; }
bool master_role() { return (cm_NetGameFlags & CM_NET_MASTER) != 0; }

// The clock procedure's id on the time base: the hook the executors pause it by.
void pause_clock(int pause) { tb_PauseFunction(main_ClockProc, pause); }

// Sends system message 3 (set clock) with the date and waits for it.
void set_clock(const gm_Date& date) {
  uint8_t data[CM_SYSMSG_DATA] = {};
  std::memcpy(data, &date.round, 4);
  std::memcpy(data + 4, &date.hour, 2);
  std::memcpy(data + 6, &date.minute, 4);
  std::memcpy(data + 10, &date.second, 4);
  main_WaitRequest(cm_RequestSysMessage(3, data));
}

void set_clock_to_morning() {
  gm_Date d = gm_CurrentDate;
  gm_SetTimeOfDay(&d, MAIN_DAY_START_HOUR, 0, 0);
  set_clock(d);
}

// Steps main_LocalPlayer to the first slot of kind 6 from its value.
void step_local_player() {
  uint16_t s = main_LocalPlayer;
  while (s < MAIN_NO_PLAYER && !main_QuitGame &&
         !(gm_Characters[s].slot != GM_SLOT_NONE && gm_Characters[s].kind == 6))
    ++s;
  main_SetLocalPlayer(s);
}

int32_t count_humans_below(uint16_t slot) {
  int32_t n = 0;
  for (uint16_t s = 0; s < slot && s < MAIN_NO_PLAYER; ++s)
    if (gm_Characters[s].slot != GM_SLOT_NONE && gm_Characters[s].kind == 6) ++n;
  return n;
}

int32_t wait_marked() {
  int32_t state = cm_GetMarkedRequestsState();
  while (state == 0 && !main_QuitGame) {
    sv_PollCommands();
    state = cm_GetMarkedRequestsState();
  }
  return state;
}

// The money every human dynasty head of a new game starts with.
void give_start_money() {
  const int32_t amount = gm_Waehrung2Geld(main_StartMoney(), sv_CurrentStadt); // base money
  cm_MarkRequestsBegin();
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.active && (c.kind == 6 || c.kind == 7))
      cm_RequestTransferGeld(c.id, -1, sv_CurrentStadt, amount);
  cm_MarkRequestsEnd();
  wait_marked();
}

// The saves' folder below the game data's root, made when missing.
void make_saves_folder() {
  if (!vfs_Root) return;
  char path[PATH_MAX_LEN];
  if (path_Resolve((std::string(vfs_Root->name) + "Saves").c_str(), path, sizeof path) < 0) return;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
}

void autosave() {
  if (main_GameMode & (MAIN_MODE_LOADED | MAIN_MODE_JOINED | MAIN_MODE_TUTORIAL)) return;
  if (!main_Autosave || main_QuitGame) return;
  if (!network()) {
    main_RoundOp.ls_LoadStandardThumbnail(MAIN_STANDARD_THUMBNAIL);
    make_saves_folder();
    if (ls_SaveGame(MAIN_AUTOSAVE_FILE, MAIN_AUTOSAVE_NAME, LS_FLAG_SAVE) != 1) {
      err_Messagef("main_RunGame(): the autosave %s could not be written!", MAIN_AUTOSAVE_FILE);
      sv_SetStatusLine(AUTOSAVE_FAILED_TEXT);
    }
  } else if (main_GameMode & MAIN_MODE_HOST) {
    uint8_t data[CM_SYSMSG_DATA] = {};
    std::memcpy(data + 4, "AUTOSAVE", 8);
    main_WaitRequest(cm_RequestSysMessage(15, data));
  }
}

// Steps the clock in awaited 30-minute ticks while its hour is below 23.
void clock_to_day_end() {
  while (gm_CurrentDate.hour < MAIN_DAY_END_HOUR && !main_QuitGame) {
    gm_Date d = gm_CurrentDate;
    gm_AddTime(&d, 0, 30, 0);
    if (main_WaitRequest(cm_RequestClockTick(&d)) != CM_STATE_DONE) break;
  }
}

// The local player's day.
void local_day(bool first_round_loaded) {
  const uint16_t mode = main_GameMode;
  if (!(mode & (MAIN_MODE_NETWORK | MAIN_MODE_LOADED | MAIN_MODE_JOINED))) set_clock_to_morning();
  if (!first_round_loaded) {
    main_SpielerTag();
  } else {
    main_RoundOp.init_SetupTownView();
    main_RoundOp.sv_FadeInGameScreen();
    if (network()) {
      cm_RequestSysMessage(1, nullptr);
      sv_NetworkSync(SV_WORD_GAME);
    }
  }
  if (!(mode & MAIN_MODE_LOADED)) {
    cm_MarkRequestsBegin();
    if ((mode & MAIN_MODE_DECIDES) || (connected() && master_role())) {
      he_StartSimPersonal();
      he_StartMarktSupervisor();
    }
    he_StartNachtwaechter();
    cm_MarkRequestsEnd();
    wait_marked();
  }
  autosave();
  main_RoundOp.he_ShowEventBar(main_LocalPlayer);
  main_EndOfDay = main_DayEnded = 0;
  if (!main_QuitGame) {
    sv_ActionRunMode = 1; // the player's messages run while his game screen is up
    main_RoundOp.lc_GameScreen();
    sv_ActionRunMode = 0;
  }
  if (!main_QuitGame) {
    pause_clock(1);
    if (network() && !(main_GameMode & MAIN_MODE_DECIDES)) clock_to_day_end();
    main_RundenEnde();
  }
}

// The clock paused and run to 23:00; the date of the next round's morning.
gm_Date night() {
  pause_clock(1);
  clock_to_day_end();
  gm_Date d = gm_CurrentDate;
  gm_AddTime(&d, 24, 0, 0);
  gm_SetTimeOfDay(&d, MAIN_DAY_START_HOUR, 0, 0);
  return d;
}

// The next morning of a single-player game: the clock runs to 23:00, then to 06:00 of the
// next round.
void next_morning() {
  gm_Date d = night();
  cm_RequestClockTick(&d);
  pause_clock(0);
}

// The next morning of a network game, requested by the machine with the master role for
// every machine: the night's clock tick to 06:00 of the next round, then the clock and its
// target set together, so that the clock procedure of whichever machine keeps the clock
// starts from the morning.
void next_network_morning() {
  gm_Date d = night();
  if (main_WaitRequest(cm_RequestClockTick(&d)) == CM_STATE_DONE) set_clock(d);
}

} // namespace

void main_Council() {
  if (!main_RoundOp.amt_ProcessSitzungen()) {
    main_RoundOp.amt_UpdateStates();
    return;
  }
  sv_MasterFlags = SV_WORD_MENU;
  int32_t heads[CUT_TEILNEHMER];
  const int n = cut_CollectHeads(heads);
  // A town without a dynasty head to sit in (a game nobody plays) settles the business by
  // computed votes.
  if (n == 0) {
    amt_RatssitzungOhneSzene();
    main_RoundOp.amt_UpdateStates();
    return;
  }
  // The session plays at the next round begin with every dynasty head; the machine that
  // decides plays it silently when none of its players sits in it.
  const cut_Cutscene request =
      cut_NewRequest(CUT_COUNCIL, heads, n, gm_CurrentDate, CUT_FLAG_RUNDE | CUT_FLAG_MASTER);
  main_WaitRequest(cm_RequestCutscene(&request));
}

namespace {

// The end texts of a network game.
void network_end_texts() {
  if (!network()) return;
  const int32_t own = gm_CurrentPlayer ? gm_CurrentPlayer->id : -2;
  if (cm_PlayerId == -1)
    sv_MessageBox(NET_LOST_TEXT);
  else if (cm_PlayerId != own)
    sv_MessageBox(NET_ENDED_TEXT);
}

// The failures after the loading screen opened: the text, the game's clean-up, the screen.
void fail_game(int32_t word, io_TextRef text, bool quit) {
  sv_MasterFlags = word ? word : int32_t(SV_WORD_MENU); // the box is drawn and answers keys
  main_FailText = text.s ? MAIN_FAIL_TEMPLATE : text.id;
  sv_MessageBox(text);
  if (quit) main_QuitGame = 1;
  main_ExitGame();
  main_CloseLoadingScreen();
}

// A new single-player game: the template, the dynasty, the town's set-up. False when the
// template could not be loaded (reported, the game cleaned up, the loading screen closed).
bool set_up_new_game() {
  char path[LS_NAME_SIZE + 32];
  snprintf(path, sizeof path, "cities\\%s.CTY", ls_Start.stadt);
  if (ls_LoadGame(path, 2) != 1) {
    err_Messagef("main_RunGame(): the town template %s could not be loaded!", path);
    char name[2 * LS_NAME_SIZE + 8], text[3 * LS_NAME_SIZE + 64];
    io_EscapeLiteral(ls_Start.stadt, name, int32_t(sizeof name)); // a name from the settings stays text
    snprintf(text, sizeof text, TEMPLATE_FAILED_TEXT, name);
    fail_game(0, text, true);
    return false;
  }
  main_CreatePlayerDynasty();
  init_SetupNewGame(sv_CurrentStadt);
  init_LocalData();
  init_SetupMarkt(sv_CurrentStadt);
  init_StockStartItems(sv_CurrentStadt);
  main_SetLoadingProgress(0, 100);
  return true;
}

bool set_up_loaded_game() {
  main_Difficulty = ls_Settings.difficulty;
  gm_Hook.main_SceneLoadProgress = main_LoadProgress;
  const int ok = main_LoadGameName[0] ? ls_LoadGame(main_LoadGameName, 0) : 0;
  if (ok != 1) {
    fail_game(WORD_LOAD_FAILED, MAIN_TXT_LOAD_FAILED, true);
    return false;
  }
  // The file's own mode word came back with it: the game is a loaded one now.
  main_GameMode = uint16_t((main_GameMode & ~MAIN_MODE_NEW) | MAIN_MODE_LOADED);
  main_RoundOp.sv_SetDaylightTable(&gm_CurrentDate);
  char line[sizeof main_LoadGameName + 96];
  snprintf(line, sizeof line, "loaded %s: %.31s, round %d", main_LoadGameName,
           gm_Staedte[sv_CurrentStadt < GM_MAX_STAEDTE ? sv_CurrentStadt : 0].name, int(gm_CurrentDate.round));
  err_Log("main_RunGame", 0, line, ERR_CH_DBG);
  return true;
}

bool set_up_network_game() {
  main_Difficulty = NET_DIFFICULTY;
  if (!connected()) {
    fail_game(0, MAIN_TXT_NO_CONNECTION, false);
    return false;
  }
  // The character choice's player: the names of the settings' network section, or those of
  // the new player of the menus when they made one; the names chosen go back to the settings.
  init_ResetNetPlayer();
  ls_ReadNetworkString("Name", INIT_NET_DEFAULT_NAME, init_NetPlayer.vorname, int32_t(sizeof init_NetPlayer.vorname));
  ls_ReadNetworkString("Familienname", INIT_NET_DEFAULT_FAMILY, init_NetPlayer.nachname,
                       int32_t(sizeof init_NetPlayer.nachname));
  const main_NewPlayerRecord& np = main_NewPlayer;
  if (np.alter != 0) {
    init_NetPlayer.beruf = np.beruf;
    init_NetPlayer.glauben = np.glauben;
    init_NetPlayer.geschlecht = np.geschlecht;
    init_NetPlayer.alter = np.alter;
    init_NetPlayer.wappen = np.wappen;
    std::memset(init_NetPlayer.vorname, 0, sizeof init_NetPlayer.vorname);
    std::memset(init_NetPlayer.nachname, 0, sizeof init_NetPlayer.nachname);
    std::memcpy(init_NetPlayer.vorname, np.vorname, sizeof init_NetPlayer.vorname - 1);
    std::memcpy(init_NetPlayer.nachname, np.familienname, sizeof init_NetPlayer.nachname - 1);
  }
  ls_WriteNetworkString("Name", init_NetPlayer.vorname);
  ls_WriteNetworkString("Familienname", init_NetPlayer.nachname);
  init_NetPlayer.mo_money = ls_Start.command_line.mo_money ? 1 : 0;
  init_NetPlayer.players = main_ServerParams[SRV_PARAM_PLAYERS];
  char file[LS_NAME_SIZE + 32];
  snprintf(file, sizeof file, "network\\%s.NET", ls_Start.stadt);
  // A saved network game goes by its save's name, which the network menus keep.
  const int32_t rc = (main_GameMode & MAIN_MODE_JOINED) ? init_LoadNetworkGame(main_LoadGameName)
                                                        : init_SetupNetworkGame(file);
  if (rc != 0) {
    fail_game(0, MAIN_TXT_NO_CONNECTION, true);
    return false;
  }
  // Every machine's player is in now, in the same slots everywhere: the number of players and
  // this machine's place among them share the computer persons out between the machines.
  int32_t players = 0, own = 0;
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || (c.kind != 6 && c.kind != 7)) continue;
    // A loaded game's heads: every one counts as a player's (the save keeps no mark); a new
    // game's were marked with their machines as they were created.
    if ((main_GameMode & MAIN_MODE_JOINED) && cut_MachineOf(&c) == -1) cut_SetHumanHead(&c, true);
    if (c.kind == 6) own = players;
    ++players;
  }
  sv_HumanPlayers = uint8_t(players < 1 ? 1 : players > UINT8_MAX ? UINT8_MAX : players);
  ai_LocalPlayerIndex = own;
  // The first day's state is in on every machine: the town and the players it starts with.
  char line[96];
  const int32_t town = sv_CurrentStadt < GM_MAX_STAEDTE ? sv_CurrentStadt : 0;
  snprintf(line, sizeof line, "network game %.31s, %d players", gm_Staedte[town].name, int(sv_HumanPlayers));
  err_Log("main_RunGame", 0, line, ERR_CH_DBG);
  return true;
}

void round_loop() {
  const sv_ScreenId self = sv_ScreenIdOf(main_RunGame);
  bool first = true;
  while (!main_QuitGame && MASTER(self, SV_WORD_ROUND) && main_Runde < MAIN_MAX_ROUNDS) {
    main_HumanIndex = 0;
    const bool resumed = first && (main_GameMode & (MAIN_MODE_LOADED | MAIN_MODE_JOINED));
    if (resumed) {
      main_HumanIndex = count_humans_below(main_LocalPlayer);
    } else {
      main_SetLocalPlayer(0);
      main_RundenBeginn();
    }
    step_local_player();
    if (main_LocalIsHuman()) {
      local_day(resumed);
      if (!main_QuitGame && !main_NextGame)
        main_GameMode = uint16_t(main_GameMode & ~(MAIN_MODE_LOADED | MAIN_MODE_JOINED));
      ++main_HumanIndex;
    } else if (!main_QuitGame) {
      main_GameMode = uint16_t(main_GameMode & ~(MAIN_MODE_LOADED | MAIN_MODE_JOINED));
    }
    first = false;
    if (main_QuitGame) {
      ++main_Runde;
      continue;
    }
    // A machine ends its day when it sees the clock at 23:00, once a frame. The night's clock
    // ticks go out only when every machine has ended its day: one that runs behind would else
    // execute the evening and the next morning in one pass, never see 23:00 and keep its day
    // for ever, while the others wait for it at the round's sync.
    if (network()) sv_NetworkSync(SV_WORD_MENU);
    if (!connected())
      next_morning();
    else if (master_role())
      next_network_morning();
    if (master_role() || !connected()) main_Council();
    if (network()) sv_NetworkSync(SV_WORD_MENU);
    main_RundenBeginnScreen();
    ++main_Runde;
  }
}

} // namespace

bool main_StartServer() {
  const char* entry = rnd_GetVariant() == RND_D3D8 ? SRV_ENTRY_D3D8 : SRV_ENTRY_DDRAW;
  // The game is announced where the settings say, and the broadcast socket goes there too.
  nt_ServerSettings settings{};
  settings.broadcast = ls_Start.broadcast;
  settings.announce_port = ls_Start.search_port;
  if (!nt_StartServer(ls_Start.server, host_ProgramDir(), entry, main_ServerParams, &settings)) {
    sv_MasterFlags = WORD_SERVER_FAILED;
    main_FailText = MAIN_TXT_NO_SERVER;
    sv_MessageBox(MAIN_TXT_NO_SERVER);
    main_NextGame = 0;
    main_QuitGame = 1;
    return false;
  }
  host_Sleep(MAIN_SERVER_WAIT_MS);
  nt_SetBroadcastAddress(ls_Start.broadcast);
  nt_OpenBroadcast(ls_Start.search_port ? ls_Start.search_port : NT_BROADCAST_PORT);
  main_BroadcastOpen = 1;
  return true;
}

tp_sb_bank* main_PreloadedBanks[MAIN_PRELOAD_BANKS];
char main_LoadGameName[128];
int32_t main_FailText = 0;

namespace {

tp_sb_bank* load_sample(const char* name) { return sb_LoadSampleBank(name, 0); }
tp_sb_bank* load_speech(const char* name) {
  char path[300];
  snprintf(path, sizeof path, "sprache_%s\\%s", ls_Start.language, name);
  return sb_LoadSampleBank(path, 0);
}
void release_bank(tp_sb_bank* bank) {
  if (bank) sb_KillSampleBank(bank);
}
constexpr main_BankLoaders default_loaders = {load_sample, load_speech, release_bank};

} // namespace

main_BankLoaders main_BankLoader = default_loaders;

void main_ResetBankLoaders() { main_BankLoader = default_loaders; }

void main_SetLocalPlayer(uint16_t slot) {
  main_LocalPlayer = slot < MAIN_NO_PLAYER ? slot : MAIN_NO_PLAYER;
  gm_CurrentPlayer = main_LocalPlayer < MAIN_NO_PLAYER ? gm_CharacterAt(main_LocalPlayer) : nullptr;
}

bool main_LocalIsHuman() {
  const gm_Character* p = main_LocalPlayer < MAIN_NO_PLAYER ? gm_CharacterAt(main_LocalPlayer) : nullptr;
  return p && (p->kind == 6 || p->kind == 7);
}

int32_t main_WaitRequest(int32_t slot) {
  if (slot < 0) return CM_STATE_FAILED;
  int32_t state = cm_GetRequestState(slot);
  while (state == CM_STATE_PENDING && !main_QuitGame) {
    sv_PollCommands();
    state = cm_GetRequestState(slot);
  }
  return state;
}

int32_t main_StartMoney() {
  if (ls_Start.command_line.mo_money) return MAIN_START_MONEY_MO;
  return 1250 - 250 * int32_t(main_Difficulty);
}

void main_ClockProc() {
  std::lock_guard<std::mutex> lock(cm_ClockTargetLock);
  const bool tutorial = (main_GameMode & MAIN_MODE_TUTORIAL) != 0;
  if (!tutorial && (cm_ClockTarget.hour >= MAIN_DAY_END_HOUR || gm_CurrentDate.hour >= MAIN_DAY_END_HOUR)) return;
  const int32_t step = ls_ClockStep();
  gm_AddTime(&cm_ClockTarget, step / 3600, step / 60 % 60, step % 60);
}

void main_InitGame() {
  he_Init();
  init_ResetGameState(); // nothing an earlier game of the process left plays into this one
  ai_ResetGame(); // nothing of an earlier game's masters and townspeople carries over
  ob_ResetItemsAblauf(); // the items' count-down starts alike on every machine
  main_Runde = 1;
  main_QuitGame = 0;
  main_NextGame = 0;
  if (network()) cm_SetGameSpeed(NET_SPEED);
  tb_OpenFunction(main_ClockProc, MAIN_CLOCK_DIVISOR);
  pause_clock(1);
  main_RoundOp.he_AgeAPEvents();
  main_RoundOp.st_ResetCrimes();
  main_RoundOp.stadt_ResetState();
  if (ls_Start.sfx)
    for (int32_t i = 0; i < GAME_BANK_COUNT; ++i) g_game_banks[i] = sb_LoadSampleBank(GAME_BANKS[i], i == GAME_BANK_COUNT - 1);
  ch_FootstepBank = g_game_banks[GAME_BANK_COUNT - 1]; // the footsteps' bank
  anm_MaxAnimals = anm_MaxForDetail(ls_Settings.details);
  anm_Init();
  main_RoundOp.he_OpenEventBar();
  sv_ResetStatusLine();
  main_ResetHotkeys();
  gm_Hook.sv_ResetSelection();
  sv_CurrentGebaeude = nullptr;
  sv_CurrentObjekt = nullptr;
  main_ScreenBlack = 0;
  main_SetLocalPlayer(MAIN_NO_PLAYER);
  main_InGame = 1;
}

void sv_WaitForScript(int32_t script_id) {
  for (;;) {
    const evt_Script* sc = evt_GetScriptById(script_id);
    if (!sc || !(sc->flags & EVT_F_RUNNING) || !MASTER(0, sv_MasterFlags | SV_MF_SCRIPTS)) return;
  }
}

void main_ExitGame() {
  sv_ResetStatusLine();
  sv_ResetStatusTexts(); // while the contacts' objects still stand
  evt_KillAllScripts();
  d2_CursorHidden = 1;
  tb_CloseFunction(main_ClockProc);
  ch_FootstepBank = nullptr;
  anm_Free();
  snd_StopMarketAmbience();
  d3snd_DetachAll(); // before the banks their voices play from go
  sv_ResetWeather();
  ob_FreeStadtKarte(); // the town map's picture is its game's
  if (ls_Start.sfx)
    for (tp_sb_bank*& bank : g_game_banks) {
      if (bank) sb_KillSampleBank(bank);
      bank = nullptr;
    }
  main_RoundOp.hst_Close();
  main_RoundOp.main_ClearAuftraege();
  main_ReleaseAuftragSpeech();
  he_FreeAll();
  he_ResetTable();
  main_RoundOp.he_CloseEventBar();
  main_SetLocalPlayer(MAIN_NO_PLAYER);
  gm_ClearCharacters();
  gm_ClearGebaeude();
  gm_ClearObjekte();
  // The figures no record holds go with the game too: the menu clears the universes they stand in.
  d3_Hook.ch_DeleteAll();
  cm_Reset();
  nt_Disconnect();
  nt_StopServer();
  if (main_BroadcastOpen) nt_CloseBroadcast();
  main_BroadcastOpen = 0;
  if (network()) { // the next game shares nothing out until it knows its players
    sv_HumanPlayers = 1;
    ai_LocalPlayerIndex = 0;
  }
  gm_Hook.sv_ResetSelection();
  main_InGame = 0;
}

void main_CreatePlayerDynasty() {
  main_RoundOp.main_ClearAuftraege();
  const main_NewPlayerRecord& np = main_NewPlayer;
  if (np.alter == 0) return;
  char vorname[16] = {}, nachname[16] = {};
  std::memcpy(vorname, np.vorname, sizeof vorname - 1);
  std::memcpy(nachname, np.familienname, sizeof nachname - 1);
  if (main_WaitRequest(cm_RequestCreatePlayer(-1, -1, np.alter, np.beruf, np.wappen, np.geschlecht, np.glauben,
                                               vorname, nachname)) != CM_STATE_DONE)
    return;
  gm_Character* player = gm_FindCharacter(cm_LastCharacterId);
  if (!player) return;
  const int32_t player_id = player->id;
  int32_t parents[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    const uint8_t sex = uint8_t(i); // the father, then the mother
    if (main_WaitRequest(cm_RequestCreateChr(5, -1, -1, uint16_t(np.alter + 24 + 2 * i), -1, 0, 0, sex)) ==
        CM_STATE_DONE)
      parents[i] = cm_LastCharacterId;
  }
  cm_MarkRequestsBegin();
  for (int32_t parent : parents) {
    gm_Character* p = gm_FindCharacter(parent);
    gm_Character* me = gm_FindCharacter(player_id);
    if (!p || !me) continue;
    std::memcpy(p->nachname, me->nachname, sizeof p->nachname);
    p->dynastie = me->dynastie;
    const int32_t now = gm_GunstMatrix[me->slot][p->slot];
    if (now < 127) cm_RequestChangeGunst(player_id, parent, 127 - now, 0);
  }
  cm_MarkRequestsEnd();
  wait_marked();
  gm_Character* father = gm_FindCharacter(parents[0]);
  gm_Character* mother = gm_FindCharacter(parents[1]);
  if (father && mother) {
    father->verwandte[0] = mother->id;
    mother->verwandte[0] = father->id;
  }
  if (gm_Character* me = gm_FindCharacter(player_id)) {
    me->verwandte[1] = parents[0];
    me->verwandte[2] = parents[1];
    // The choice is a mission type: 0 and 255 give none.
    if (np.auftrag != 0 && np.auftrag != MAIN_NO_MISSION) main_AllocAuftrag(player_id, np.auftrag);
  }
}

void main_RunGame(int32_t new_start) {
  sv_MasterFlags = SV_WORD_ROUND;
  main_FailText = 0;
  if ((main_GameMode & MAIN_MODE_NEW) && new_start == 0) main_RoundOp.amt_ResetAemter();
  if (network()) {
    main_RoundOp.hst_SetEnabled(0);
    if ((main_GameMode & MAIN_MODE_HOST) && !main_StartServer()) return;
    // The host connects to the port its own server took (the configured one, or a free one
    // when the parameter block asked for any).
    // A join through the search goes to the port the game announced.
    uint16_t port = main_JoinPort ? main_JoinPort : uint16_t(ls_Start.port);
    if ((main_GameMode & MAIN_MODE_HOST) && nt_ServerPort()) port = nt_ServerPort();
    nt_Connect((main_GameMode & MAIN_MODE_HOST) ? "127.0.0.1" : ls_Start.host, port);
  } else {
    nt_Connect(nullptr, 0);
  }
  cm_Init();
  d2_CursorHidden = 1;
  main_OpenLoadingScreen();
  main_SetLoadingProgress(0, 5, network() ? MAIN_TXT_LOADING_NET : MAIN_TXT_LOADING_GAME);
  sv_PumpMessages();
  main_SetLoadingProgress(0, 5, MAIN_TXT_PREPARING);
  main_InitGame();
  main_SetLoadingProgress(0, 10);

  const uint16_t mode = main_GameMode;
  bool ok;
  if (mode & MAIN_MODE_NETWORK)
    ok = set_up_network_game();
  else if (mode & MAIN_MODE_NEW)
    ok = set_up_new_game();
  else
    ok = set_up_loaded_game();
  gm_Hook.main_SceneLoadProgress = main_LoadProgress;
  if (!ok) return;

  main_RoundOp.init_SetupStadtScene();
  if ((mode & MAIN_MODE_NEW) && !(mode & MAIN_MODE_NETWORK)) {
    set_clock_to_morning();
    give_start_money();
  }
  if (mode & MAIN_MODE_NEW) {
    if (!network()) main_RoundOp.hst_SetEnabled(ls_Settings.historie);
    main_RoundOp.hst_Open();
    sv_PumpMessages();
    main_RoundOp.ob_LoadStadtplan();
    sv_PumpMessages();
    main_CloseLoadingScreen();
    d2_CursorHidden = 0;
    gm_Hook.sv_ResetSelection();
    main_RoundOp.sv_ResetPanels();
    if (!(mode & MAIN_MODE_JOINED)) {
      main_RoundOp.init_WalkSetup();
      main_RoundOp.init_RebuildQuadtree();
    }
    gm_Hook.ls_ApplyGameSpeed();
  } else {
    main_RoundOp.ob_LoadStadtplan(); // the loaded game's town
    main_CloseLoadingScreen();
    d2_CursorHidden = 0;
    gm_Hook.sv_PlanDayWeather(&gm_CurrentDate, 0);
    // A game saved inside a building goes on inside it.
    if ((mode & MAIN_MODE_LOADED) && ls_CurrentHeader.objekt_id != -1) {
      if (gm_GebaeudeInst* geb = gm_FindGebaeude(ls_CurrentHeader.gebaeude_id)) {
        sv_NoDraw = 2;
        gm_Hook.sv_QuickJump(geb, ls_CurrentHeader.objekt_id, nullptr);
      }
    }
  }
  main_SetLocalPlayer(gm_CurrentPlayer ? gm_CurrentPlayer->slot : 0);
  step_local_player();
  // The keys' defaults name the local player's home and workshops: set once he is known.
  if ((mode & MAIN_MODE_NEW) && !(mode & MAIN_MODE_JOINED)) main_RoundOp.main_DefaultHotkeys();
  // A new game's long-running actions of the town, requested once by the deciding machine
  // now that the local player's person is known.
  if ((mode & MAIN_MODE_NEW) && !(mode & MAIN_MODE_JOINED) && ((mode & MAIN_MODE_DECIDES) || master_role())) {
    he_StartEinwanderung();
    he_StartBarde();
    he_StartSimPoliticians();
    he_StartGottesdienste();
    he_StartStammtische();
  }
  // The dynasties' families stand at their homes from the first day of a new or loaded game.
  if (!(mode & MAIN_MODE_JOINED) && ((mode & MAIN_MODE_DECIDES) || master_role())) ew_PlaceFamilienFiguren();
  if (mode & MAIN_MODE_TUTORIAL) {
    main_RoundOp.FTStart();
    HE_request r = {};
    r.type = 135;
    r.person_id = gm_CurrentPlayer ? gm_CurrentPlayer->id : -1;
    r.owner = -1;
    r.flags = HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR;
    r.start_date = gm_CurrentDate;
    for (int32_t& p : r.participant) p = -1;
    cm_RequestAllocHE(&r);
  }

  // The game screen's frame, and the bar of interior loads during play, until the game ends.
  sv_SetupGameScreen(sv_FrameGraphic());
  gm_Hook.main_SceneLoadProgress = sv_SceneLoadProgress;
  round_loop();
  gm_Hook.main_SceneLoadProgress = main_LoadProgress;
  sv_CloseGameScreen();

  network_end_texts();
  if (mode & MAIN_MODE_TUTORIAL) main_RoundOp.FTStop();
  main_ExitGame();
}

int32_t main_PreloadSound(const char* include_file) {
  main_UnloadSound();
  FILE* f = include_file ? path_fopen(include_file, "rb") : nullptr;
  if (!f) {
    host_MessageBox("Error", "main_PreloadSound(): Could not open sound-definition!", HOST_MB_WARNING);
    return 0;
  }
  char line[257];
  int32_t result = 1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strstr(line, "//")) continue;
    if (!std::strstr(line, "#include")) continue;
    const char* open = std::strchr(line, '"');
    if (!open) continue;
    const char* close = std::strchr(open + 1, '"');
    if (!close) {
      result = 0;
      break;
    }
    if (main_PreloadedCount >= MAIN_PRELOAD_BANKS) {
      result = 0;
      break;
    }
    char name[257];
    const size_t n = size_t(close - open - 1);
    std::memcpy(name, open + 1, n);
    name[n] = 0;
    const bool speech = strncasecmp(name, "sprache\\", 8) == 0;
    main_PreloadedBanks[main_PreloadedCount++] = speech ? main_BankLoader.speech(name + 8) : main_BankLoader.sample(name);
  }
  std::fclose(f);
  return result;
}

void main_UnloadSound() {
  for (int32_t i = 0; i < main_PreloadedCount; ++i) main_BankLoader.release(main_PreloadedBanks[i]);
  main_PreloadedCount = 0;
}

void main_ResetGameRun() {
  main_NextGame = main_InGame = main_EndOfDay = main_DayEnded = 0;
  main_Runde = 0;
  main_SetLocalPlayer(MAIN_NO_PLAYER);
  main_HumanIndex = 0;
  main_ScreenBlack = 0;
  main_Autosave = 1;
  main_BroadcastOpen = 0;
  std::memset(main_ServerParams, 0, sizeof main_ServerParams);
  main_JoinPort = 0;
  std::memset(main_LoadGameName, 0, sizeof main_LoadGameName);
  main_FailText = 0;
}

int32_t main_RequestRoundAction(uint8_t type, int32_t person_id) {
  HE_request r = {};
  r.type = type;
  r.person_id = person_id;
  r.owner = person_id;
  // The day's actions (accidents, the illness sweep, the tavern guests, the examination's
  // watcher) and the hints are each machine's own: a shared copy would run once per machine.
  if (type == 102 || type == 104 || type == 112 || type == 124 || type == 132) {
    r.flags = HE_FLAG_RESTRICTED;
    r.owner = -1;
  }
  r.start_date = gm_CurrentDate;
  for (int32_t& p : r.participant) p = -1;
  return cm_RequestAllocHE(&r);
}
