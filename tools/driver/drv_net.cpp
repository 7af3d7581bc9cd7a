/*
 * Carries a network game from server start to round loop, with each wait bounded by a deadline.
 * drv_NetConnect comes before drv_NetJoin, which needs the open socket; after that
 * drv_NetPumpUntil and drv_NetSync both loop over drv_NetPumpOnce and rest in drv_NetIdleWait when
 * nothing moved. A step that fails returns false or 0 and leaves its reason in one shared text.
 */
#include "tools/driver/drv_net.h"

#include <poll.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "units/net/net.h"
#include "units/net/netserver.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint8_t kReady = 0x04; // the server's flag: every player is in
constexpr uint8_t kTypeEcho = 3;
constexpr uint8_t kSysSync = 14; // the system message the server holds until all sent one

// Each failure overwrites the last and success does not clear it, so the text belongs to a step
// only when that step has just failed. Longer texts are cut to 255 characters.
char g_failure[256];

bool ready(void*) { return (cm_NetGameFlags & kReady) != 0; }

void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(g_failure, sizeof g_failure, format, args);
  va_end(args);
}

// The connection is gone: what the socket layer saw.
void fail_lost(const char* during) {
  const char* name = nt_ErrorName(nt_LostError);
  const char* text = nt_ErrorText(nt_LostError);
  switch (nt_LostCause) {
    case NT_LOST_CLOSED: fail("peer lost: the game server closed the connection %s", during); break;
    case NT_LOST_FRAMING: fail("data error: the game server sent a record that cannot be framed %s", during); break;
    case NT_LOST_LOCAL:
      fail("data error: this machine closed the connection %s (no free receive buffer)", during);
      break;
    case NT_LOST_ERROR:
      // An error number without a known name is printed as the bare number instead.
      if (name) fail("peer lost: %s (%s) %s", text, name, during);
      else fail("peer lost: socket error %u %s", unsigned(nt_LostError), during);
      break;
    default: fail("peer lost %s", during); break;
  }
}

} // namespace

const char* drv_NetFailure() { return g_failure; }

void drv_NetClearFailure() { g_failure[0] = 0; }

void drv_NetTellLost(const char* during) { fail_lost(during ? during : ""); }

uint16_t drv_NetStartServer(const char* dir, int players, uint16_t port) {
  // Checked before the count is narrowed to one byte for the parameter block.
  if (!dir || players < SRV_MIN_PLAYERS || players > SRV_MAX_PLAYERS) {
    fail("the game server cannot start a game for %d players", players);
    return 0;
  }
  uint8_t params[SRV_PARAMS_SIZE] = {};
  params[SRV_PARAM_MAGIC] = 1;
  params[SRV_PARAM_KIND] = uint8_t(SRV_KIND_NEW);
  params[SRV_PARAM_SIZE] = SRV_PARAMS_SIZE;
  memcpy(params + SRV_PARAM_NAME, "vobra", 6);
  params[SRV_PARAM_PLAYERS] = uint8_t(players);
  // The port is stored low byte first: 5000 is 0x1388, so 0x88 goes here and 0x13 into the next
  // byte.
  params[SRV_PARAM_PORT] = uint8_t(port);
  params[SRV_PARAM_PORT + 1] = uint8_t(port >> 8);
  // Announcements go to loopback only: the driver's games are found by their port.
  nt_ServerSettings settings = {"127.0.0.1", 0, 0};
  if (nt_StartServer("Server\\Server.dll", dir, SRV_ENTRY_DDRAW, params, &settings) != 1) {
    fail("the game server did not start (Server/Server.so below %s, port %u)", dir, unsigned(port));
    return 0;
  }
  return nt_ServerPort();
}

void drv_NetStopServer() { nt_StopServer(); }

bool drv_NetConnect(const char* address, uint16_t port) {
  if (!address || !port) {
    fail("refused: no server address");
    return false;
  }
  if (nt_Connect(address, port) >= 0) return true;
  const char* name = nt_ErrorName(nt_LostError);
  // 10061 and 10060 are the Winsock numbers for a refused and a timed-out connection; other errors
  // fall through to the general text.
  if (nt_LostError == 10061)
    fail("refused: no game server takes connections at %s:%u (%s)", address, unsigned(port), name);
  else if (nt_LostError == 10060)
    fail("time-out: %s:%u did not answer within %d ms", address, unsigned(port), NT_CONNECT_WAIT_MS);
  else
    fail("peer lost: cannot connect to %s:%u (%s)", address, unsigned(port), name ? name : "socket error");
  return false;
}

bool drv_NetJoin(int players) {
  if (nt_Socket < 0) {
    fail("peer lost: no connection to join with");
    return false;
  }
  if (!nt_SendPlayerClaim(players)) {
    fail_lost("while it claimed the player count");
    return false;
  }
  if (!cm_Init()) {
    // The layer keeps what came before it gave up: the server's answer tells why.
    for (cm_Command* c = cm_FirstReceived(); c; c = cm_NextReceived(c)) {
      if (int32_t game = nt_RefusedPlayers(c, players)) {
        fail("refused: the game is for %d players, this machine was started for %d", int(game), players);
        return false;
      }
    }
    // A second pass, so that a refused player count is reported ahead of a returned echo,
    // whichever of the two stands first in the list.
    for (cm_Command* c = cm_FirstReceived(); c; c = cm_NextReceived(c)) {
      if (c->type == kTypeEcho) {
        fail("refused: the server returned the start-up echo with another marker");
        return false;
      }
    }
    // During the start-up echo a local close is told as a time-out, not with the receive buffer
    // text that fail_lost has for this cause.
    if (nt_LostCause == NT_LOST_LOCAL)
      fail("time-out: the start-up echo did not come back within %u ms", unsigned(CM_ECHO_TICKS * CM_TICK_MS));
    else
      fail_lost("before the start-up echo came back");
    return false;
  }
  return drv_NetPumpUntil(ready, nullptr, DRV_NET_WAIT_MS, "every player to join");
}

bool drv_NetPumpOnce(int32_t stop_after) {
  int32_t received = cm_ReceivedCount(), queued = cm_SendListCount();
  uint32_t sent = nt_TotalStats.send_packets, got = nt_TotalStats.recv_packets;
  cm_SendQueue();
  cm_ReceiveCommands();
  cm_ExecCommand(stop_after);
  // The list counts alone can miss work: if one command comes in and one runs, the received count
  // may be 3 before and after, but recv_packets has gone from 10 to 11.
  return received != cm_ReceivedCount() || queued != cm_SendListCount() || sent != nt_TotalStats.send_packets ||
         got != nt_TotalStats.recv_packets;
}

void drv_NetIdleWait() {
  if (nt_Socket < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(DRV_NET_IDLE_MS));
    return;
  }
  // Writability is asked for only while something waits to be sent; a socket with room to write
  // would otherwise end the poll at once and make the idle loop spin.
  pollfd p = {nt_Socket, short(POLLIN | (nt_SendCmd ? POLLOUT : 0)), 0};
  poll(&p, 1, DRV_NET_IDLE_MS);
}

bool drv_NetPumpUntil(bool (*done)(void*), void* arg, int wait_ms, const char* what) {
  auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  char during[160];
  snprintf(during, sizeof during, "while waiting for %s", what ? what : "the other machines");
  while (!done(arg)) {
    bool moved = drv_NetPumpOnce();
    // A lost connection ends the wait only after a pump that moved nothing, so commands received
    // before the loss still get run.
    if (nt_ConnLost && !moved) {
      if (done(arg)) return true;
      fail_lost(during);
      return false;
    }
    // Tested after the pump, so even a wait of 0 ms pumps once; done is asked again because that
    // pump may have fulfilled it.
    if (Clock::now() >= deadline) {
      if (done(arg)) return true;
      // Whole seconds, rounded down: 60000 ms prints 60, 1500 ms prints 1.
      fail("time-out: %d s passed %s", wait_ms / 1000, during);
      return false;
    }
    if (!moved) drv_NetIdleWait();
  }
  return true;
}

bool drv_NetSync(int wait_ms) {
  int32_t slot = cm_RequestSysMessage(kSysSync, nullptr);
  if (slot < 0) {
    if (nt_ConnLost) fail_lost("before the sync message went out");
    else fail("refused: the sync message could not be queued");
    return false;
  }
  const char* during = "while waiting for the other machines' sync messages";
  auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  while (cm_GetRequestState(slot) == CM_STATE_PENDING) {
    bool moved = drv_NetPumpOnce(slot);
    // Asked again before the loss and the deadline, so a sync message that ran in this very pump
    // is not reported as a failure.
    if (cm_GetRequestState(slot) != CM_STATE_PENDING) break;
    if (nt_ConnLost && !moved) {
      fail_lost(during);
      return false;
    }
    if (Clock::now() >= deadline) {
      fail("time-out: %d s passed %s", wait_ms / 1000, during);
      return false;
    }
    if (!moved) drv_NetIdleWait();
  }
  // The loop also ends when the request leaves the pending state without being done, so only the
  // done state counts as success.
  if (cm_GetRequestState(slot) == CM_STATE_DONE) return true;
  if (nt_ConnLost) fail_lost(during);
  else fail("refused: the sync message failed");
  return false;
}
