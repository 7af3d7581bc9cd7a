// The game start's small state: the injected set-up seed; and the network start, which runs
// on the role the game server gives this machine and on the save-game transfer: the master
// sends the game file through the command stream and every machine, the master's included,
// reads it from there. Every wait also ends when the connection is lost.
#include "locations/lc_init.h"

#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_savegame.h"
#include "gamestate/savegame/ls_transfer.h"
#include "platform/err.h"
#include "platform/path.h"

#include <cstdio>
#include "units/net/net.h"

namespace {

constexpr int kMaxPumps = 1 << 20;
uint32_t setup_seed = 0;

bool send_game(const char* name) { return ls_SendGame(name) == 1; }
bool receive_game() { return ls_ReceiveGame() == 1; }

// Pumps the command loop until the server has told this machine its role; false when the
// connection went first.
bool await_role() {
  for (int i = 0; i < kMaxPumps && !cm_MasterAssigned; ++i) {
    if (nt_ConnLost) return false;
    init_AwaitAll();
    if (!cm_MasterAssigned && cm_SendListCount() == 0 && cm_ReceivedCount() == 0 && nt_Socket < 0) return false;
  }
  return cm_MasterAssigned && !nt_ConnLost;
}

} // namespace

void init_SetSetupSeed(uint32_t seed) { setup_seed = seed; }
uint32_t init_GetSetupSeed() { return setup_seed; }

int32_t init_SetupNetworkGame(const char* name) {
  if (!await_role()) return 2;
  if (cm_NetGameFlags & CM_NET_MASTER) {
    if (!send_game(name && name[0] ? name : "gamedata\\network\\AUGSBURG.NET")) return 1;
  }
  if (!receive_game()) return 2;
  return 0;
}

int32_t init_LoadNetworkGame(const char* name) {
  if (!init_IsPlainName(name)) {
    err_Messagef("Network game name refused: %s", name ? name : "(null)");
    return 1;
  }
  if (!await_role()) return 1;
  char server[PATH_MAX_LEN], save[PATH_MAX_LEN];
  snprintf(server, sizeof server, "gamedata/network/%s.SRV", name);
  snprintf(save, sizeof save, "gamedata/network/%s.SAV", name);
  if ((cm_NetGameFlags & CM_NET_MASTER) && !send_game(server)) return 1;
  if (ls_LoadGame(save, 5) != 1) return 1;
  init_LocalData();
  return 0;
}
