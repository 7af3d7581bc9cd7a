// The driver's network game: the game server of a hosting machine, the connection of every
// machine and the bounded waits of its round loop. Waiting is the only place a clock is read;
// the game state never sees it.
#pragma once
#include <cstdint>

constexpr int DRV_NET_WAIT_MS = 60000; // the longest wait for the other machines

// Starts the game server library found below dir for the number of players, listening on
// port (0: any free one). The port it listens on, or 0.
uint16_t drv_NetStartServer(const char* dir, int players, uint16_t port);
void drv_NetStopServer();

// Connects to the server (the host first of all: the server takes the first machine from
// loopback as the host's), then runs the layer's start-up echo and waits until the server
// reports every player ready. true when the game can start.
bool drv_NetConnect(const char* address, uint16_t port);
bool drv_NetJoin();

// Pumps the command layer until done(arg) holds, the connection is lost (and nothing is left
// to run) or the wait passes. done's last answer.
bool drv_NetPumpUntil(bool (*done)(void*), void* arg, int wait_ms);

// One pump: the send queue, the receiving and the executors. true when something moved.
bool drv_NetPumpOnce();
