// Socket layer: the one TCP connection that carries the command stream to the game server,
// the broadcast socket of a hosting machine and the timed search for announced games.
// It moves command records as byte strings (type byte, 16-bit length, the rest) one at a
// time in each direction without blocking; the command layer polls it once per network step.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct cm_Command; // the command record of the command layer; read here as bytes only

constexpr int NT_RECORD_SIZE = 153;   // the receiving record buffer
constexpr int NT_WIRE_MAX = 145;      // the longest record on the wire
constexpr int NT_HEADER_SIZE = 3;     // type byte and 16-bit length
constexpr int NT_TYPES = 96;          // command types 0 to 95
constexpr uint16_t NT_DEFAULT_PORT = 7531;
constexpr uint16_t NT_BROADCAST_PORT = 12345;
constexpr int NT_CONNECT_WAIT_MS = 500;
constexpr int NT_DATAGRAM_MAX = 256;
constexpr int NT_ADDR_SIZE = 16;
constexpr int NT_STATS_TEXT_SIZE = 24576;

// Announcement datagram and parameter block of the game server.
constexpr int NT_ANNOUNCE_SHORT = 42; // kind 1
constexpr int NT_ANNOUNCE_LONG = 106; // kind 4
constexpr int NT_ANNOUNCE_NAME = 6;   // game name, 32 bytes
constexpr int NT_ANNOUNCE_SAVE = 42;  // kind 4: save name, 32 bytes
constexpr int NT_ANNOUNCE_TEXT = 32;
constexpr int32_t NT_ENTRY_NEW = 63;
constexpr int32_t NT_ENTRY_SAVED = 127;

// One found server, 128 bytes.
struct nt_ServerEntry {
  char address[NT_ADDR_SIZE]; // dotted IPv4 text, terminated
  uint8_t data[108];          // the first 42 or 106 bytes of the announcement, zero behind
  int32_t kind;               // NT_ENTRY_NEW or NT_ENTRY_SAVED
};
static_assert(sizeof(nt_ServerEntry) == 128);

extern int nt_Socket;               // -1 without a connection
extern int nt_ConnLost;             // 1 after a close by error, by the peer or nt_Disconnect
extern cm_Command* nt_SendCmd;      // record being sent, null when free
extern uint16_t nt_SendCount;       // its bytes already sent
extern cm_Command* nt_RecvCmd;      // record being received into, null when none is wanted
extern uint16_t nt_RecvCount;       // its bytes already received
extern int32_t nt_LastRequCount;    // running number of the last own command that came back
extern int32_t nt_LostCommands;     // own commands found missing from the stream

// Why the last connection ended, or could not be made.
enum : int {
  NT_LOST_NONE = 0,
  NT_LOST_CLOSED,  // the peer closed it
  NT_LOST_ERROR,   // a socket error; nt_LostError holds its code
  NT_LOST_FRAMING, // the peer sent a record the layer cannot frame
  NT_LOST_LOCAL,   // this program closed it (nt_Disconnect)
};
extern int nt_LostCause;
extern uint32_t nt_LostError; // Windows Sockets numbering (nt_ErrorCode)

// Traffic counters per type and in total.
struct nt_Traffic {
  uint32_t recv_packets, recv_bytes, send_packets, send_bytes;
};
extern nt_Traffic nt_TypeStats[NT_TYPES];
extern nt_Traffic nt_TotalStats;

// Closes everything and brings every global to its start state.
void nt_Reset();

// The command layer registers its count of the last queued sync message, which nt_Recv
// reads for its diagnostics; null (the start) reads as none.
void nt_SetSyncCountSource(const int32_t* last_sync_count);

int nt_Connect(const char* host, uint16_t port); // the socket, or -1
void nt_Disconnect();
int nt_Send(); // 1 when there is no connection, else 0
int nt_Recv(); // 1 when there is no connection, else 0; a whole record is in when nt_RecvCmd is null
// Blocks until the connection can move bytes (a record to read, or room for the one being
// sent), or ms passed; returns at once without a connection.
void nt_WaitIo(int ms);

// The player count claim. A machine started for a player count may say so right after
// connecting, before the command layer's start-up echo: a type-4 record of its own whose flag
// byte is the count. The game server reads it and never relays it; a game of another count
// answers with a system message of sub-type 7 (data word 0: the game's count, data word 1:
// the claimed one) and returns the echo with its marker inverted, so the machine's start
// fails. Sends the claim within the connect wait: 1 when it went out, else 0 (no connection,
// a record being sent, or the time passed).
int nt_SendPlayerClaim(int players);
// The game's player count when rec is the server's refusal of the claimed count, else 0.
int32_t nt_RefusedPlayers(const cm_Command* rec, int claimed);

// Broadcast socket. The target address is a setting ("255.255.255.255" until changed);
// it applies at the next nt_OpenBroadcast.
void nt_SetBroadcastAddress(const char* address);
void nt_OpenBroadcast(uint16_t port);
void nt_SendBroadcast(const void* data, int length);
void nt_CloseBroadcast();

// Listens on the UDP port for duration ms; fills at most capacity entries. Returns the count,
// -2 for a capacity below 1, -1 when the socket cannot be set up.
int nt_SearchServers(uint16_t port, uint32_t duration_ms, nt_ServerEntry* table, int capacity);

void nt_ResetStats();
const char* nt_StatsText();

// Error codes of the log texts (the Windows Sockets numbering).
uint32_t nt_ErrorCode(int posix_errno);
void nt_LogWSAError(uint32_t code);
// The name and text of a code ("WSAECONNRESET", "The connection was reset by the peer."),
// null for an unknown one.
const char* nt_ErrorName(uint32_t code);
const char* nt_ErrorText(uint32_t code);
