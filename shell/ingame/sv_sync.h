// Network sync points and the command poll. A sync point sends a system message of
// sub-type 14 and runs frames with no input to the game until that message has come back
// and been executed (or has failed): then everything ordered before it has run here too.
// The execution pass stops right behind this machine's own sync message, so that the state
// changes the caller makes after the wait happen at the same place of the command stream on
// every machine. The round loop, the round begin, the network set-up and the cutscenes' decision
// points wait here; code that waits for one of its own requests polls with sv_PollCommands.
#pragma once
#include <cstdint>

constexpr uint8_t SV_SYS_SYNC = 14;
constexpr uint32_t SV_SYNC_BOX_MS = 1500; // the wait box shows after this long
constexpr int32_t SV_TXT_SYNC_STATUS = 6335;
constexpr char SV_SYNC_LABEL[] = "sv_NetworkSync";
// The word of a cutscene decision, until the cutscene player keeps its own: the boxes' and
// cutscenes' word with bits 16 and 21.
constexpr int32_t SV_WORD_CUT_SYNC = 0x717C6 | 0x210000;

// The request slot of the sync message being waited for, -1 none; the command poll of the
// frame driver and sv_PollCommands stop their execution pass right behind it.
extern int32_t sv_SyncSlot;

// A sync point with a wait box (shown after 1500 ms on the millisecond clock).
void sv_NetworkSync(int32_t word);
// A sync point that shows the text in the status line while it waits.
void sv_NetworkSyncStatus(int32_t word, const char* text);
// A cutscene's decision point; the request's final state (1 done, 2 failed, -1 not sent).
int32_t sv_NetworkSyncCut(const char* text);
// Sends the queued commands, receives the stream and executes it, once.
void sv_PollCommands();
