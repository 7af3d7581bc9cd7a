// One machine of a network game for the round loop's network test: the program started as far
// as its engine, headless, on the stepped time base at 71 ticks a frame, then main_RunGame on
// a new network game of the demo town, hosting or joining. The game state is global, so each
// machine is a process of its own. It prints, one line each and flushed:
//   "port N"                   host: connected to its own game server on port N
//   "round R checksum XXXXXXXX" after each round begin, at a sync point of all machines,
//   "round R parts XXXXXXXX ..." and the checksums of its parts
//   "player FIRST FAMILY"      at the first of them, every machine's player in slot order
//   "network save NAME"        a network save the stream asked this machine for
//   "saved NAME flags F checks C0 ... C7 srv S"  --real-save: the save written, as its header
//                              reads back, and whether its ".SRV" exists
//   "end text T"               a message box of the game's end, with its text
//   "game over rounds R"       main_RunGame returned after R round begins
//   "visit entered B R"        --busy: the player entered building B, room prototype R
//   "visit left"               --busy: out of it again, the floor detail changed
//   "busy round"               --busy: the round begin's own tile sizes and sound
//   round_net_peer (--host | --join PORT) --data DIR --gfx DIR --program-dir DIR [--rounds N]
//                  [--drop-after R] [--no-new-player] [--busy] [--day-mark FILE] [--real-save]
//                  [--single-first]
// --single-first: before the network game the machine plays a single new game of the demo town
// as a thief and leaves it in its second day; that player is the network game's too.
// --drop-after: the process dies at once (no clean-up, its socket closed by the system) after
// printing the checksum of round R. --no-new-player: the menus made no player, so the network
// start takes the names of the settings' network section. --busy: this machine plays with sound
// (on the stand-in sound device); at each round begin, right before the markets draw, and at
// each day's first frame in the town it changes its floor tiles' size and plays a worker's
// comment, and it enters a building, changes the floor detail in its room, leaves it and
// changes the floor detail of the town. --day-mark: the host makes FILE
// when it first waits at a sync after the game screen of round 1; a joining machine, right
// after the morning's last sync of round 1, waits for FILE before it sends anything more, so
// that the host's whole day comes in ahead of its own requests. Exit code 0; 2 for bad arguments,
// 3 when the engine does not open, 4 when a game runs away.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_hooks.h"
#include "host/ddraw.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_universe.h"
#include "host/input.h"
#include "host/sound.h"
#include "host/system.h"
#include "host/timer.h"
#include "host/window.h"
#include "platform/inp.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "render3d/d3_fl_tex.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_sync.h"
#include "shell/master.h"
#include "shell/menus/choose_player.h"
#include "shell/menus/ls_menus.h"
#include "shell/menus/new_player.h"
#include "shell/round.h"
#include "shell/round_ops.h"
#include "shell/settings.h"
#include "shell/sound/snd_queue.h"
#include "shell/start.h"
#include "shell/sv_ops.h"
#include "units/d2.v1/d2_win.h"
#include "units/net/net.h"
#include "units/net/netserver.h"
#include "tests/shell/shell_reset.h"

namespace {

constexpr int32_t kTicksPerFrame = 71;
constexpr int64_t kFrameLimit = 2000000;
constexpr uint8_t kKeyEscape = 1;
constexpr int kIdleMs = 2;

int32_t g_rounds = 3;
bool g_single = false; // the single game before the network one runs
int32_t g_single_rounds = 0;
int32_t g_single_frames = 0;
constexpr int32_t kSingleLeaveFrame = 300;
int32_t g_drop_after = -1;
int32_t g_round_begins = 0;
int64_t g_frames = 0;
bool g_port_told = false;
std::string g_end_text;
bool g_busy = false;
const char* g_day_mark = nullptr;
bool g_is_host = false;
bool g_seen_day = false;   // host: the game screen of round 1 was up
bool g_day_marked = false; // host: the mark is made; joiner: it was awaited

void say(const char* format, const char* text) {
  std::printf(format, text);
  std::fflush(stdout);
}

void press(uint8_t key) {
  host_InputInject(HOST_INPUT_KEYBOARD, key, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_KEYBOARD, key, 0);
}

sv_ScreenId top() { return sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0; }

bool message_box_up() {
  using BoxFn = int32_t (*)(io_TextRef, int32_t, std::span<const io_Arg>);
  return top() == sv_ScreenIdOf(static_cast<BoxFn>(&sv_MessageBox));
}

// The text of the message box on screen: the first window that shows one of the end texts.
void note_end_text() {
  static const char* const kEnds[] = {"Connection has been dropped", "has end up the game"};
  for (const d2_Win& w : d2_Wins)
    for (const char* end : kEnds)
      if (w.text && std::strstr(w.text, end) && g_end_text.empty()) {
        g_end_text = end;
        say("end text %s\n", end);
      }
}

void click(uint8_t button, int32_t x, int32_t y) {
  host_InputSetCursorPos(host_WindowMain(), x, y);
  host_InputInject(HOST_INPUT_MOUSE, button, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, button, 0);
}

// --busy, one step a frame: each day's first frame in the town changes the floor tiles' size and
// plays a worker's comment; the visit enters one building after the other until one lets it in
// (the visit's screen runs its own frames, which come back here), in the room's first frame it
// changes the floor detail, and a right click (or the day's end) takes it out again.
void visit_step(bool in_town) {
  static int phase = 0, next = 0, day = -1;
  if (in_town && gm_CurrentDate.round != day) { // each day's first frame in the town
    day = gm_CurrentDate.round;
    d3_fl_SetTextureSize(d3_fl_TileSize == 32 ? 16 : 32);
    for (int i = 0; i < 4; ++i) snd_PlayWorkerComment();
  }
  if (phase == 0 && in_town && lpGebaeudeINST) {
    for (int tried = 0; tried < GM_MAX_GEBAEUDE; ++tried) {
      gm_GebaeudeInst* g = &lpGebaeudeINST[next];
      next = (next + 1) % GM_MAX_GEBAEUDE;
      if (!g->prototype || !gm_FirstObjekt(g) || gm_IsOeffentlich(g) || gm_IsMarkt(g)) continue;
      phase = 1;
      lc_EnterGebaeude(g, g->eingang);
      if (phase == 1) phase = 0; // not let in, or out before the room ran: again a frame later
      return;
    }
  } else if (phase == 1 && lc_CurrentRaum && top() != sv_ScreenIdOf(lc_EnterGebaeude)) {
    // The room's first frame: a machine that runs behind may see its day end a frame later.
    const gm_GebaeudeInst* g = lc_OpenBuilding();
    std::printf("visit entered %d %d\n", g ? int(g->id) : -1, int(lc_CurrentRaum->prototype));
    std::fflush(stdout);
    sv_FloorDetail = uint8_t(sv_FloorDetail == 0 ? 2 : 0);
    init_ApplyFloorDetail(d3_CurrentFloor, 1);
    click(HOST_MOUSE_BUTTON1, 320, 240);
    phase = 2;
  } else if (phase == 2 && !lc_CurrentRaum) { // out by the click, or by the day's end
    sv_FloorDetail = uint8_t(sv_FloorDetail == 0 ? 2 : 0);
    init_ApplyFloorDetail(d3_TownFloor, 1);
    say("visit %s\n", "left");
    phase = 3;
  }
}

// --busy: right after the round begin's last meeting of the machines, before the markets draw,
// this machine alone changes its floor tiles' size (as a floor detail change does) and plays a
// worker's comment.
void (*g_age_events)() = nullptr;
void busy_round_step() {
  g_age_events();
  d3_fl_SetTextureSize(d3_fl_TileSize == 32 ? 16 : 32);
  for (int i = 0; i < 4; ++i) snd_PlayWorkerComment();
  say("busy %s\n", "round");
}

// Host (--day-mark): the mark, at the first sync wait after the game screen of round 1.
void mark_day() {
  if (!g_day_mark || !g_is_host || g_day_marked) return;
  if (sv_GameScreen != 0 && top() == sv_GameScreen && g_round_begins >= 1) g_seen_day = true;
  if (g_seen_day && (sv_MasterFlags & SV_MF_WAIT)) {
    if (FILE* f = std::fopen(g_day_mark, "w")) std::fclose(f);
    g_day_marked = true;
  }
}

// Joiner (--day-mark): the step of the day right behind the morning's last sync; in round 1
// it waits for the host's mark first.
void (*g_town_view)() = nullptr;
void town_view_after_sync() {
  if (g_day_mark && !g_is_host && !g_day_marked && g_round_begins == 1) {
    while (access(g_day_mark, F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
    g_day_marked = true;
  }
  g_town_view();
}

void frame() {
  mark_day();
  for (int32_t i = 0; i < kTicksPerFrame; ++i) tb_TimerProc();
  if (++g_frames > kFrameLimit) {
    std::fprintf(stderr, "round_net_peer: the game did not end\n");
    std::fflush(stdout);
    _exit(4);
  }
  // The game screen's frames are not drawn; a machine without the master role waits for the
  // clock's ticks on its socket instead of spinning, and so does every machine at a sync point.
  const bool in_town = sv_GameScreen != 0 && top() == sv_GameScreen;
  if (in_town) {
    if (sv_NoDraw == 0) sv_NoDraw = 1;
    if (!(cm_NetGameFlags & CM_NET_MASTER)) nt_WaitIo(kIdleMs);
  }
  if (sv_MasterFlags & SV_MF_WAIT) nt_WaitIo(kIdleMs); // a sync point's wait for the others
  if (sv_MasterTop > 0 && main_IsReportScreen(top())) press(MAIN_KEY_RETURN);
  if (message_box_up()) {
    note_end_text();
    press(kKeyEscape);
  }
  if (g_busy) visit_step(in_town);
  // --single-first: the single game is left in the middle of its second day, as the options do.
  if (g_single && in_town && g_single_rounds >= 2 && ++g_single_frames == kSingleLeaveFrame) {
    main_QuitGame = 1;
    sv_CloseScreensTo(sv_ScreenIdOf(gm_Hook.main_RunGame));
  }
}

// Host: the first step of the game's set-up after the connection (the town state's reset).
void (*g_reset_state)() = nullptr;
void tell_port() {
  if (!g_port_told && (main_GameMode & MAIN_MODE_HOST) && nt_Socket >= 0) {
    std::printf("port %u\n", unsigned(nt_ServerPort()));
    std::fflush(stdout);
    g_port_told = true;
  }
  g_reset_state();
}

void dump_state();

// The round begin's last step on every machine: a sync point, then the checksum.
void (*g_run_due)() = nullptr;
void round_checksum() {
  g_run_due();
  if (g_single) {
    if (++g_single_rounds >= 3) main_Runde = MAIN_MAX_ROUNDS - 1; // not left by then: the last round
    return;
  }
  sv_NetworkSync(SV_WORD_MENU);
  if (main_QuitGame) return;
  ++g_round_begins;
  if (g_round_begins == 1)
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && (c.kind == 6 || c.kind == 7))
        std::printf("player %.16s %.16s\n", c.vorname, c.nachname);
  std::printf("round %d checksum %08X\n", int(main_Runde), unsigned(gm_StateCrc()));
  dump_state();
  uint32_t parts[GM_CRC_TEILE];
  gm_StateCrcParts(parts);
  std::printf("round %d parts", int(main_Runde));
  for (uint32_t part : parts) std::printf(" %08X", unsigned(part));
  std::printf("\n");
  std::fflush(stdout);
  if (g_round_begins == g_drop_after) _exit(0);
  if (g_round_begins >= g_rounds) main_Runde = MAIN_MAX_ROUNDS - 1; // this round is the last
}

// Diagnostics: VOBRA_PEER_DUMP names a file that gets, at every checkpoint, the counters and
// one CRC per person, dynasty and object slot, to compare two machines' files line by line.
void dump_state() {
  const char* path = std::getenv("VOBRA_PEER_DUMP");
  if (!path) return;
  FILE* f = std::fopen(path, "a");
  if (!f) return;
  std::fprintf(f, "round %d ids %d %d %d %d %d last %d %d %d date %d %d %d %d\n", int(main_Runde), int(gm_IdCounter),
               int(gm_ObjektCount), int(gm_CharacterCount), int(gm_DynastieCount), int(gm_RunningNumber),
               int(cm_LastCharacterId), int(cm_LastGebaeudeId), int(cm_LastObjektId), int(gm_CurrentDate.round),
               int(gm_CurrentDate.hour), int(gm_CurrentDate.minute), int(gm_CurrentDate.second));
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE) continue;
    gm_Character copy = c;
    if (copy.kind == 6) copy.kind = 7;
    copy.handlung = 0;
    copy.ki_ziel = copy.ki_schritt = 0;
    std::memset(copy.ki_plan, 0, sizeof copy.ki_plan);
    copy.arbeit_block1[0] &= uint8_t(~0xa0u);
    std::memset(copy.arbeit_block1 + 1, 0, 7);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&copy);
    std::fprintf(f, "person %d id %d kind %d:", int(c.slot), int(c.id), int(c.kind));
    for (size_t i = 0; i < sizeof copy; ++i) std::fprintf(f, "%02x", b[i]);
    std::fprintf(f, "\n");
  }
  for (int i = 0; i < GM_MAX_DYNASTIEN; ++i) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&gm_Dynastien[i]);
    std::fprintf(f, "dynasty %d:", i);
    for (size_t k = 0; k < sizeof gm_Dynastien[i]; ++k) std::fprintf(f, "%02x", b[k]);
    std::fprintf(f, "\n");
  }
  for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i) {
    const gm_ObjektInst& o = lpObjekteINST[i];
    if (o.prototype == 0) continue;
    std::fprintf(f, "object %d id %d prot %d amount %d\n", i, int(o.id), int(o.prototype), int(o.amount));
  }
  std::fclose(f);
}

void network_save(const char* file, const char*) { say("network save %s\n", file); }

// --real-save: the machine writes the network save the stream asks for.
void real_network_save(const char* file, const char* description) {
  say("network save %s\n", file);
  ls_NetworkSave(file, description);
  char sav[160], srv[160];
  if (!ls_SavePath(true, file, ".SAV", sav, int32_t(sizeof sav)) || !ls_SavePath(true, file, ".SRV", srv, int32_t(sizeof srv)))
    return;
  ls_Header h{};
  tp_vfs_file* f = vfs_Tfopen(sav, "rb", vfs_Root);
  const int read = f ? ls_ReadHeader(f, &h) : 0;
  if (f) vfs_fclose(f);
  if (!read) return;
  tp_vfs_file* s = vfs_Tfopen(srv, "rb", vfs_Root);
  if (s) vfs_fclose(s);
  std::string checks;
  for (int32_t c : h.checks) checks += " " + std::to_string(c);
  std::printf("saved %s flags %d checks%s srv %d\n", file, int(h.flags), checks.c_str(), s ? 1 : 0);
  std::fflush(stdout);
}

int usage() {
  std::fprintf(stderr,
               "usage: round_net_peer (--host | --join PORT) --data DIR --gfx DIR --program-dir DIR [--rounds N] "
               "[--drop-after R] [--no-new-player] [--busy] [--day-mark FILE] [--real-save] [--single-first]\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  bool host = false, menu_player = true, real_save = false, single_first = false;
  long port = 0;
  const char *data = nullptr, *gfx = nullptr, *program_dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--host")) {
      host = true;
      continue;
    }
    if (!std::strcmp(a, "--no-new-player")) {
      menu_player = false;
      continue;
    }
    if (!std::strcmp(a, "--busy")) {
      g_busy = true;
      continue;
    }
    if (!std::strcmp(a, "--real-save")) {
      real_save = true;
      continue;
    }
    if (!std::strcmp(a, "--single-first")) {
      single_first = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (!std::strcmp(a, "--join")) port = std::strtol(v, nullptr, 10);
    else if (!std::strcmp(a, "--data")) data = v;
    else if (!std::strcmp(a, "--gfx")) gfx = v;
    else if (!std::strcmp(a, "--program-dir")) program_dir = v;
    else if (!std::strcmp(a, "--rounds")) g_rounds = int32_t(std::strtol(v, nullptr, 10));
    else if (!std::strcmp(a, "--drop-after")) g_drop_after = int32_t(std::strtol(v, nullptr, 10));
    else if (!std::strcmp(a, "--day-mark")) g_day_mark = v;
    else return usage();
  }
  if (!data || !gfx || !program_dir || (host == (port > 0)) || port < 0 || port > 65535 || g_rounds < 1)
    return usage();
  g_is_host = host;

  shellt_ResetProgram(program_dir, data, gfx);
  if (g_busy) host_SndSelectBackend(HOST_SND_FAKE);
  setenv("VOBRA_ERR_FLAGS", "2", 1); // messages become recorded boxes
  sv_SetFrameProc(frame);
  if (main_CreateWindow(LS_WINDOWED) != 1 || main_StartServices() != 1 || main_OpenGraphics(LS_WINDOWED) != 1) {
    std::fprintf(stderr, "round_net_peer: %s\n", main_FailedStep());
    return 3;
  }
  shell_InstallHooks();
  main_ResetRoundOps();
  main_ResetGameRun();
  host_SetSleepEnabled(false);
  ls_Start.sfx = ls_Start.msx = g_busy ? 1 : 0;
  std::snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Vobra");
  std::snprintf(ls_Start.language, sizeof ls_Start.language, "%s", "english");
  if (main_OpenEngine() != 1) {
    std::fprintf(stderr, "round_net_peer: %s\n", main_FailedStep());
    return 3;
  }
  g_reset_state = main_RoundOp.stadt_ResetState;
  main_RoundOp.stadt_ResetState = tell_port;
  g_run_due = main_RoundOp.hst_RunDue;
  main_RoundOp.hst_RunDue = round_checksum;
  g_town_view = main_RoundOp.init_SetupTownView;
  main_RoundOp.init_SetupTownView = town_view_after_sync;
  sv_Op.ls_NetworkSave = real_save ? real_network_save : network_save;
  if (g_busy) {
    g_age_events = main_RoundOp.he_AgeAPEvents;
    main_RoundOp.he_AgeAPEvents = busy_round_step;
  }

  if (single_first) {
    main_GameMode = uint16_t(MAIN_MODE_NEW | MAIN_MODE_DECIDES);
    main_ClearNewPlayer();
    main_NewPlayer.alter = 18;
    main_NewPlayer.beruf = gm_GetBerufId(MAIN_GROUP[MAIN_GROUPS - 1], 1); // the thieves
    main_NewPlayer.wappen = 1345;
    std::snprintf(main_NewPlayer.vorname, sizeof main_NewPlayer.vorname, "%s", "Veit");
    std::snprintf(main_NewPlayer.familienname, sizeof main_NewPlayer.familienname, "%s", "Dieb");
    main_NewPlayer.auftrag = MAIN_NO_MISSION;
    g_single = true;
    main_RunGame(0);
    g_single = false;
    std::printf("single game over rounds %d\n", int(g_single_rounds));
    std::fflush(stdout);
  }
  main_GameMode = uint16_t(MAIN_MODE_NEW | MAIN_MODE_NETWORK | (host ? MAIN_MODE_HOST : 0));
  if (!single_first) {
    main_ClearNewPlayer();
    if (menu_player) main_NewPlayer.alter = 18;
    main_NewPlayer.beruf = uint8_t(host ? 1 : 7);
    main_NewPlayer.wappen = host ? 1343 : 1344;
    std::snprintf(main_NewPlayer.vorname, sizeof main_NewPlayer.vorname, "%s", host ? "Jakob" : "Anton");
    std::snprintf(main_NewPlayer.familienname, sizeof main_NewPlayer.familienname, "%s", host ? "Fugger" : "Welser");
    main_NewPlayer.auftrag = MAIN_NO_MISSION;
  }
  if (host) {
    std::snprintf(ls_Start.server, sizeof ls_Start.server, "%s", "Server\\Server.dll");
    uint8_t* p = main_ServerParams;
    p[SRV_PARAM_MAGIC] = 1;
    p[SRV_PARAM_KIND] = uint8_t(SRV_KIND_NEW);
    p[SRV_PARAM_SIZE] = SRV_PARAMS_SIZE;
    std::memcpy(p + SRV_PARAM_NAME, "vobra", 6);
    p[SRV_PARAM_PLAYERS] = 2;
    // Port 0: the server takes a free one, which the host connects to and tells.
  } else {
    std::snprintf(ls_Start.host, sizeof ls_Start.host, "%s", "127.0.0.1");
    ls_Start.port = int32_t(port);
  }
  main_RunGame(0);
  std::printf("game over rounds %d\n", int(g_round_begins));
  std::fflush(stdout);
  main_Shutdown();
  return 0;
}
