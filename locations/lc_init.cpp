// The game start's small state: the injected set-up seed; and the network start, which runs
// on the role the game server gives this machine and on the save-game transfer: the master
// sends the game file through the command stream and every machine, the master's included,
// reads it from there. Every wait also ends when the connection is lost.
#include "locations/lc_init.h"

#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_savegame.h"
#include "gamestate/savegame/ls_transfer.h"
#include "locations/init_scene.h"
#include "platform/err.h"
#include "platform/path.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "town/ew.h"
#include "town/gs.h"
#include "town/zufall.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "units/net/net.h"

namespace {

constexpr uint8_t kSysPlayers = 6;   // system message: the number of players
constexpr uint8_t kSysSync = 14;     // system message: a sync point
constexpr uint8_t kSysMissions = 9;  // system message: the missions' mode and seed
constexpr int8_t kMissionUndecided = -2; // 254: the network menu has not decided yet
constexpr uint8_t kAllReady = 0x04;  // the server's flag: every player is in
constexpr int32_t kNetSpeed = 2;
constexpr int32_t kStartMoney = 2000, kStartMoneyMo = 10000; // in the town's currency
// The status line's texts: waiting for the players (their number), sending, receiving, the
// master's set-up, the local data.
constexpr int32_t kTxtWarten = 6341, kTxtSenden = 6337, kTxtEmpfangen = 6338, kTxtAufbau = 6339,
                  kTxtLokal = 6340;
uint32_t setup_seed = 0;

void show(int32_t text, int32_t value = 0) { gm_Hook.main_ShowWaitText(text, value); }

// The status line is cleared with the start's end, whatever way it ends.
struct StatusLine {
  ~StatusLine() { show(0); }
};

bool send_game(const char* name) { return ls_SendGame(name) == 1; }
bool receive_game() { return ls_ReceiveGame() == 1; }

bool ended() { return nt_ConnLost || nt_Socket < 0 || main_QuitGame; }

// Runs the command loop until cond holds; false when the connection or the game ended first.
template <typename Cond>
bool pump_until(Cond cond) {
  while (!cond()) {
    if (ended()) return cond();
    init_PumpOnce();
  }
  return true;
}

// Pumps the command loop until the server has told this machine its role; false when the
// connection went first.
bool await_role() { return pump_until([] { return cm_MasterAssigned != 0; }) && !nt_ConnLost; }

// A request made again, pumping between, until it can be queued; its slot, or -1 when the
// connection or the game ended first.
template <typename Make>
int32_t queue_request(Make make) {
  int32_t slot;
  while ((slot = make()) < 0) {
    if (ended()) return -1;
    init_PumpOnce();
  }
  return slot;
}

// A sync point: this machine's sync message, the execution pass ending right behind it, so
// that what follows runs at the same place of the stream on every machine.
bool sync_point() {
  const int32_t slot = queue_request([] { return cm_RequestSysMessage(kSysSync, nullptr); });
  if (slot < 0) return false;
  while (cm_GetRequestState(slot) == CM_STATE_PENDING && !ended()) init_PumpOnce(slot);
  return cm_GetRequestState(slot) == CM_STATE_DONE;
}

// The machine's player, requested until the request can be queued, and awaited; his id or -1.
int32_t create_player() {
  const init_NetPlayerChoice& p = init_NetPlayer;
  char vorname[16] = {}, nachname[16] = {};
  std::memcpy(vorname, p.vorname, sizeof vorname - 1);
  std::memcpy(nachname, p.nachname, sizeof nachname - 1);
  const int32_t slot = queue_request([&] {
    return cm_RequestCreatePlayer(-1, -1, p.alter, p.beruf, p.wappen, p.geschlecht, p.glauben, vorname, nachname);
  });
  // Its own person: the pass that made him may have made another machine's player after him.
  const gm_Character* head = init_AwaitPerson(slot); // a slot of -1 awaits nothing
  return head ? head->id : -1;
}

uint32_t system_millis() {
  return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count());
}

// The master sends "no missions" with its clock as the missions' seed; every machine waits
// while its mode is still undecided, and a level then gives its own player a mission of it:
// drawn from its own clock in the single modes, from the shared seed in the shared mode.
bool mission_step(bool master, int32_t player) {
  if (master) {
    main_AuftragModus = MAIN_AUFTRAG_NONE;
    uint8_t data[CM_SYSMSG_DATA] = {};
    data[0] = uint8_t(MAIN_AUFTRAG_NONE);
    const uint32_t seed = system_millis();
    std::memcpy(data + 4, &seed, sizeof seed);
    if (queue_request([&] { return cm_RequestSysMessage(kSysMissions, data); }) < 0) return false;
  }
  if (!pump_until([] { return main_AuftragModus != kMissionUndecided; })) return false;
  if (main_AuftragModus >= 0) {
    if (main_AuftragModus != MAIN_AUFTRAG_GEMEINSAM) main_AuftragSeed = system_millis();
    main_GiveAuftrag(player, main_AuftragModus);
  }
  return true;
}

} // namespace

init_NetPlayerChoice init_NetPlayer;

void init_ResetNetPlayer() {
  init_NetPlayer = {};
  init_NetPlayer.alter = 16;
  init_NetPlayer.geschlecht = 0;
  std::snprintf(init_NetPlayer.vorname, sizeof init_NetPlayer.vorname, "%s", INIT_NET_DEFAULT_NAME);
  std::snprintf(init_NetPlayer.nachname, sizeof init_NetPlayer.nachname, "%s", INIT_NET_DEFAULT_FAMILY);
}

void init_ResetGameState() {
  sv_DayWeather = {}; // no storm or rain of an earlier game falls on this one
  init_ResetFloorDetail(); // the floor's tiles laid out anew, with their local draws
  zufall_Reset();
  gs_ResetGesetze(); // a template holds no laws
  ew_ResetBuerger();
  cmb_Reset();
  cut_Init();
  cut_NextId = 0;
  he_NextSerial = 0;
}

void init_SetSetupSeed(uint32_t seed) { setup_seed = seed; }
uint32_t init_GetSetupSeed() { return setup_seed; }

int32_t init_ReceiveNetworkTemplate(const char* name) {
  const StatusLine status;
  show(kTxtWarten, init_NetPlayer.players);
  if (!await_role()) return 2;
  if (cm_NetGameFlags & CM_NET_MASTER) {
    show(kTxtSenden);
    if (!send_game(name && name[0] ? name : "gamedata\\network\\AUGSBURG.NET")) return 1;
  }
  show(kTxtEmpfangen);
  if (!receive_game()) return 2;
  // The receiving pass that brought the last block may have run on into what followed it,
  // and the template's load then cleared that again: nobody sends more until every machine
  // has loaded.
  return sync_point() ? 0 : 2;
}

int32_t init_SetupNetworkGame(const char* name) {
  const StatusLine status;
  if (const int32_t rc = init_ReceiveNetworkTemplate(name)) return rc;
  show(kTxtWarten, init_NetPlayer.players);
  const bool master = (cm_NetGameFlags & CM_NET_MASTER) != 0;
  if (master) {
    uint8_t data[CM_SYSMSG_DATA] = {};
    data[0] = uint8_t(init_NetPlayer.players);
    cm_RequestSysMessage(kSysPlayers, data);
  }
  const int32_t player = create_player();
  if (player < 0) return 2;
  if (!mission_step(master, player)) return 2;
  const int32_t money = init_NetPlayer.mo_money ? kStartMoneyMo : kStartMoney;
  init_Await(cm_RequestTransferGeld(player, -1, sv_CurrentStadt, gm_Waehrung2Geld(money, sv_CurrentStadt)));
  if (!pump_until([] { return (cm_NetGameFlags & kAllReady) != 0; })) return 2;
  // Every machine's player is in before the master counts the humans for the new game.
  if (!sync_point()) return 2;
  if (master) {
    show(kTxtAufbau);
    init_SetupNewGame(sv_CurrentStadt);
  }
  if (!sync_point()) return 2;
  show(kTxtLokal);
  init_LocalData();
  if (!sync_point()) return 2;
  if (master) {
    init_SetupMarkt(sv_CurrentStadt);
    init_StockStartItems(sv_CurrentStadt);
    for (int32_t t = 0; t < GM_MAX_STAEDTE; ++t) {
      if (!gm_Staedte[t].name[0]) continue;
      gm_FillMarkt(t);
      gm_RandomMarktSchwankung(t);
    }
    cm_SetGameSpeed(kNetSpeed);
    init_AwaitAll();
  }
  if (ended()) return 2;
  show(0);
  if (main_AuftragModus >= 0) gm_Hook.main_ShowAuftraege(player);
  return 0;
}

int32_t init_LoadNetworkGame(const char* name) {
  if (!init_IsPlainName(name)) {
    err_Messagef("Network game name refused: %s", name ? name : "(null)");
    return 1;
  }
  const StatusLine status;
  show(kTxtWarten, init_NetPlayer.players);
  if (!await_role()) return 1;
  char server[PATH_MAX_LEN], save[PATH_MAX_LEN];
  const char* dir = ls_DataDir("gamedata/network");
  snprintf(server, sizeof server, "%s/%s.SRV", dir, name);
  snprintf(save, sizeof save, "%s/%s.SAV", dir, name);
  if (cm_NetGameFlags & CM_NET_MASTER) {
    show(kTxtSenden);
    if (!send_game(server)) return 1;
  }
  if (ls_LoadGame(save, 5) != 1) return 1;
  show(kTxtLokal);
  init_LocalData();
  gm_Hook.sv_SetLoading(0);
  return 0;
}
