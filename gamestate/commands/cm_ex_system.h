// Executors of the system commands: network-game flags (4), the save-game transfer buffer
// (8, 9), the clock tick (30), the unwinding (31), the system messages (32) and the chat
// text (75); their names are declared with the others in cm_executors.h. Holds the state
// they keep for the frame driver, the network set-up and the save game.
#pragma once
#include <cstdint>
#include <mutex>

#include "gamestate/gm_date.h"

constexpr uint8_t CM_NET_MASTER = 0x08;
constexpr uint8_t CM_NET_NOT_MASTER = 0x10;
constexpr uint32_t CM_TRANSFER_MAX = 16u * 1024u * 1024u; // the largest transfer buffer
constexpr int CM_TRANSFER_BLOCK = 128;
constexpr int CM_NETSAVE_PAIRS = 8;
constexpr int CM_SAVE_DESC_SIZE = 96;   // 95 characters and a terminator
constexpr int CM_SAVE_FILE_SIZE = 32;
constexpr int CM_CHAT_SIZE = 1024;
constexpr int CM_CHAT_TEXT = 96;        // record offsets 48 to 143
constexpr int CM_CHAT_MAX_CODES = 5;    // more "$A" than this empties the buffer
constexpr int CM_GAME_SPEEDS = 5;
constexpr int CM_SAVE_QUICK = 1;
constexpr int CM_SAVE_AUTO = 0;

// Network game.
extern uint8_t cm_NetGameFlags;   // 0x08 master, 0x10 not; others from type 4
extern uint8_t cm_MasterAssigned; // 1 once sub-type 2 has come
extern uint8_t cm_NetGameOptions; // sub-type 6
extern int32_t cm_NetGameValue;   // sub-type 7, for the socket layer
// The network-save table of sub-type 16: player character id and header CRC, free at -1.
extern int32_t cm_NetSaveChecks[CM_NETSAVE_PAIRS][2];

// Cutscenes (the missions' mode, seed and pending result are in gamestate/gm_auftrag.h).
extern int32_t cm_PendingCutSyncs; // cutscene synchronisation rounds still to run

// The save request of sub-type 15 for the frame driver: kind (1 quick, 0 auto, otherwise a
// named network save), the file name made from the kind alone and the bounded description.
extern uint8_t cm_SaveRequestPending;
extern int32_t cm_SaveRequestKind;
extern char cm_SaveRequestFile[CM_SAVE_FILE_SIZE];
extern char cm_SaveRequestName[CM_SAVE_DESC_SIZE];
void cm_ClearSaveRequest();

// The clock: the date the next clock tick asks for, and the three update switches of the
// tick (actions, town, characters; on in every game, the developer screen switches them).
extern gm_Date cm_ClockTarget;
// The clock procedure moves the target on the time base's thread: every access takes this
// lock, and the main thread holds it only around a copy or a write, never across
// tb_PauseFunction or tb_CloseFunction (they wait for a running procedure).
extern std::mutex cm_ClockTargetLock;
gm_Date cm_GetClockTarget();
void cm_SetClockTarget(const gm_Date& date);
extern uint8_t cm_UpdateActions;
extern uint8_t cm_UpdateTown;
extern uint8_t cm_UpdateAI;

// Game speed (cm_GameSpeed lives with the builders): its tick divisor and status texts.
extern const uint32_t cm_SpeedDivisors[CM_GAME_SPEEDS];
extern const char* const cm_SpeedTexts[CM_GAME_SPEEDS];
extern uint32_t cm_TickDivisor;

// The save-game transfer buffer: size (a multiple of 128) and fill position.
extern uint8_t* cm_TransferBuffer;
extern uint32_t cm_TransferSize;
extern uint32_t cm_TransferFill;
void cm_FreeTransferBuffer();

// The chat of the in-game screen: its text (always terminated) and the tick it last grew.
extern char cm_ChatBuffer[CM_CHAT_SIZE];
extern uint32_t cm_ChatTime;

// Every value above to its start (the buffer freed); for the layer's start and reset.
void cm_ResetSys();
