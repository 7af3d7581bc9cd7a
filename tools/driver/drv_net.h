// The driver's network game: the game server of a hosting machine, the connection of every
// machine and the bounded waits of its round loop. Waiting is the only place a clock is read;
// the game state never sees it.
#pragma once
#include <cstdint>

constexpr int DRV_NET_WAIT_MS = 60000; // the longest wait for the other machines
constexpr int DRV_NET_IDLE_MS = 20;    // an idle pump waits on the socket at most this long

// Starts the game server library found below dir for the number of players, listening on
// port (0: any free one). The port it listens on, or 0.
uint16_t drv_NetStartServer(const char* dir, int players, uint16_t port);
void drv_NetStopServer();

// Connects to the server (the host first of all: the server takes the first machine from
// loopback as the host's), then claims the player count, runs the layer's start-up echo and
// waits until the server reports every player ready. true when the game can start.
bool drv_NetConnect(const char* address, uint16_t port);
bool drv_NetJoin(int players);

// Pumps the command layer until done(arg) holds, the connection is lost (and nothing is left
// to run) or the wait passes; a pump that moved nothing waits on the socket. `what` names
// the wait in the failure text. done's last answer.
bool drv_NetPumpUntil(bool (*done)(void*), void* arg, int wait_ms, const char* what);

// Sends a sync message and pumps until it has come back and run, each execution pass ending
// right behind it, so that what the caller does next happens at the same place of the stream
// on every machine. true when it ran; false (with the failure text) when it was refused or
// failed, the connection was lost or the wait passed.
bool drv_NetSync(int wait_ms);

// One pump: the send queue, the receiving and the executors (the pass ending behind the
// request slot stop_after, -1 none). true when something moved: a record went out or came
// in, or the lists changed (a command ran).
bool drv_NetPumpOnce(int32_t stop_after = -1);
// Blocks until the socket can move bytes, or DRV_NET_IDLE_MS passed.
void drv_NetIdleWait();

// What the last failing step of this module met, one line: "refused: ...", "time-out: ...",
// "peer lost: ..." or "data error: ...". "" before any failure.
const char* drv_NetFailure();
void drv_NetClearFailure();
// Takes the lost connection's cause as the failure; `during` ends the line.
void drv_NetTellLost(const char* during);
