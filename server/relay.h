// The relay: listens for the machines of one network game, announces the game while places
// are free, and returns every record to every machine in one global order with the network
// ids filled; holds sync messages until every machine has sent one. Runs on its own thread;
// start and stop are called from the host's thread while that thread does not run.
#pragma once
#include <cstdint>

#include "server/server_api.h"

constexpr int SRV_QUEUE_RECORDS = 8192; // a machine's whole receive pool
constexpr uint32_t SRV_QUEUE_BYTES = SRV_QUEUE_RECORDS * 145;
constexpr int SRV_MAX_HELD = 4;         // sync messages one machine may have waiting
constexpr int SRV_SOCKET_BUFFER = 0x40000;

void srv_SetOptions(const srv_Options& options);
int srv_Start(const uint8_t* params); // 1 when it listens and its thread runs, else 0
void srv_Stop();
uint16_t srv_Port();
int srv_Running();
