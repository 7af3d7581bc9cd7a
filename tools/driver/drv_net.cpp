#include "tools/driver/drv_net.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "units/net/net.h"
#include "units/net/netserver.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint8_t kReady = 0x04;  // the server's flag: every player is in
constexpr int kIdleSleepUs = 500; // an idle pump yields the processor this long

bool ready(void*) { return (cm_NetGameFlags & kReady) != 0; }

} // namespace

uint16_t drv_NetStartServer(const char* dir, int players, uint16_t port) {
  if (!dir || players < SRV_MIN_PLAYERS || players > SRV_MAX_PLAYERS) return 0;
  uint8_t params[SRV_PARAMS_SIZE] = {};
  params[SRV_PARAM_MAGIC] = 1;
  params[SRV_PARAM_KIND] = uint8_t(SRV_KIND_NEW);
  params[SRV_PARAM_SIZE] = SRV_PARAMS_SIZE;
  strncpy(reinterpret_cast<char*>(params + SRV_PARAM_NAME), "vobra", SRV_PARAM_TEXT - 1);
  params[SRV_PARAM_PLAYERS] = uint8_t(players);
  params[SRV_PARAM_PORT] = uint8_t(port);
  params[SRV_PARAM_PORT + 1] = uint8_t(port >> 8);
  // Announcements go to loopback only: the driver's games are found by their port.
  nt_ServerSettings settings = {"127.0.0.1", 0, 0};
  if (nt_StartServer("Server\\Server.dll", dir, SRV_ENTRY_DDRAW, params, &settings) != 1) return 0;
  return nt_ServerPort();
}

void drv_NetStopServer() { nt_StopServer(); }

bool drv_NetConnect(const char* address, uint16_t port) {
  return address && port && nt_Connect(address, port) >= 0;
}

bool drv_NetJoin() {
  if (nt_Socket < 0 || !cm_Init()) return false;
  return drv_NetPumpUntil(ready, nullptr, DRV_NET_WAIT_MS);
}

bool drv_NetPumpOnce() {
  int32_t before = cm_ReceivedCount() + cm_SendListCount();
  uint32_t sent = nt_TotalStats.send_packets, received = nt_TotalStats.recv_packets;
  cm_SendQueue();
  cm_ReceiveCommands();
  cm_ExecCommand();
  return before != 0 || cm_ReceivedCount() + cm_SendListCount() != 0 || sent != nt_TotalStats.send_packets ||
         received != nt_TotalStats.recv_packets;
}

bool drv_NetPumpUntil(bool (*done)(void*), void* arg, int wait_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  while (!done(arg)) {
    bool moved = drv_NetPumpOnce();
    if (nt_ConnLost && !moved) return done(arg);
    if (Clock::now() >= deadline) return done(arg);
    if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(kIdleSleepUs));
  }
  return true;
}
