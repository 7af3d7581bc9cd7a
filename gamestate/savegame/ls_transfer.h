// The save-game transfer: the host passes a file's stored bytes to every machine through the
// command stream (one command that allocates the transfer buffer, then one per 128-byte
// block), and every machine, the host's included, reads the template part from that buffer.
// Both loops keep the window and the stream alive through the world's hook table and end
// with 0 once the connection is lost.
#pragma once
#include <cstdint>

// The pause after every 32 accepted blocks goes through this; tests put a recorder here.
using ls_SleepProc = void (*)(uint32_t ms);
extern ls_SleepProc ls_TransferSleep;

constexpr uint32_t LS_TRANSFER_BURST = 32;
constexpr uint32_t LS_TRANSFER_PAUSE_MS = 15;

// Sends the file below the root as it lies on disk: announced as its length rounded down to
// a block plus one block, the bytes after its end zeros. 1 when every block was queued and
// the send list drained; 0 when it cannot be opened, is longer than the largest transfer,
// the buffer cannot be allocated, or the connection was lost.
int ls_SendGame(const char* name);
// Waits for a complete transfer and reads it: only a template (flags bit 1) of versions
// 65574 to 65608, without its scene when it is a network file. The persons and figures of
// an earlier game go first; the saving machine's own dynasty head becomes a member. 1 when
// the template was read and fixed up; 0 otherwise, also when the connection is lost or, with
// none, nothing is left to run that could fill the buffer. The transfer buffer is freed
// either way.
int ls_ReceiveGame();
