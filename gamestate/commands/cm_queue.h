// Command queues and transport: numbers and queues requests in the send ring, hands them to
// the socket layer (or loops them back in a single-player game), lists what comes back in
// arrival order and carries long payloads as chains of type-7 parts. Owns the fixed pools
// of command records. The frame driver pumps it; cm_ExecCommand consumes the received list.
#pragma once
#include <cstdint>

#include "gamestate/commands/cm_command.h"
#include "platform/vfs.h"

constexpr int CM_SEND_RING = 32768;
constexpr int CM_RECEIVE_BUFFERS = 8192;
constexpr int CM_LONG_PAYLOAD_MAX = 1022; // data bytes of one long payload
constexpr int CM_LONG_PAYLOAD_SIZE = 1024;
constexpr int CM_PART_BYTES = 128;
constexpr int CM_LONG_PARTS_MAX = 8;
constexpr uint32_t CM_ECHO_MARKER = cm_FourCC("vobr");
constexpr uint32_t CM_ECHO_TICKS = 357;
constexpr uint32_t CM_TICK_MS = 14;
// Ring entries a group reserves when its begin is queued: members, their parts and the end.
constexpr int32_t CM_GROUP_ROOM = 1024;
// The byte of a group end that tells every machine a member of the group was refused.
constexpr int CM_GROUP_BROKEN_OFFSET = 144;

extern cm_Command cm_SendRing[CM_SEND_RING];
extern cm_Command cm_ReceiveBuffers[CM_RECEIVE_BUFFERS];
extern cm_Command cm_ReceiveRecord; // the socket layer reads into it
extern int32_t cm_RequestCount;     // running request number, the first request gets 1
extern int32_t cm_LastSyncCount;    // Count of the last queued sync message (sub-type 14)
extern int32_t cm_PlayerId;         // announced player id, -1 after cm_Init
extern uint32_t cm_NextPollTick;    // the frame driver pumps when tb_Ticks has passed it
extern uint8_t cm_LongPayload[CM_LONG_PAYLOAD_SIZE]; // the joined payload of the running command
extern uint32_t cm_LongPayloadLength;
extern int32_t cm_DroppedChains; // commands dropped with a broken chain since the reset

// Start-up: registers the executors and validators and resets. Call once before cm_Init.
void cm_Start();
// Resets pools, lists and slots, sends the start-up echo and waits for it (single-player:
// it loops back at once). 1 when the echo came back with its marker; else the connection is
// closed and 0 comes back.
int cm_Init();
void cm_Reset(); // game exit: the reset without the echo
void cm_Close(); // shut-down: the same

// Numbers and queues a copy of the record; the request slot (0 to 32767) or -1 when refused.
// Type 5 opens a group: it reserves CM_GROUP_ROOM ring entries and is refused when they are
// not free; requests up to its type 6 are then refused too. Members may use the reserved
// entries but one (kept for the end); a member refused while the group is open (beyond the
// room, or for any other reason) makes the group end carry CM_GROUP_BROKEN_OFFSET, and
// every machine rejects the group. A group end that still finds no room is kept and
// retried by the pumps (its slot is returned and reads pending); other requests are refused
// until it is queued. Nested begins and ends fold into the open group (refused, -1); an end
// without a group of ours is refused.
int32_t cm_AddRequest(const cm_Command* cmd);
// Stages a long payload for the next cm_AddRequest: 1, or 0 when one is staged already or
// the length exceeds 1022.
int cm_SetLongPayload(uint32_t length, const void* data);
int cm_GroupOpen(); // 1 while a group of this machine is open (or its end waits for room)

// Free receive buffers the receiving keeps: below them it leaves the records in the socket
// until commands have run, unless the last execution pass waits for more records.
constexpr int32_t CM_RECEIVE_RESERVE = 1024;
// Pumps: 1 when a command found no free receive buffer, else 0.
int cm_SendQueue();
int cm_ReceiveCommands();
// Pumps until a command of the type is in the received list (the first is returned) or the
// ticks have passed on the monotonic clock; null then.
cm_Command* cm_WaitForCommand(uint8_t type, uint32_t ticks);

// Appends a copy to the received list with its wire length recomputed: 0, or 1 when no
// buffer is free (a connection is then closed).
int cm_AddToReceived(const cm_Command* cmd);
// The received list in arrival order.
cm_Command* cm_FirstReceived();
cm_Command* cm_NextReceived(const cm_Command* cmd);
// Takes a received command off the list and returns its buffer to the free list; its bytes
// stay intact until the buffer is taken again.
void cm_FreeReceived(cm_Command* cmd);
int32_t cm_ReceivedCount();
int32_t cm_FreeCount();
int32_t cm_SendListCount();

// Long payloads on arrival.
enum : int { CM_CHAIN_BROKEN = -1, CM_CHAIN_MISSING = 0, CM_CHAIN_COMPLETE = 1 };
// Complete: all parts are in the list (or there are none). Missing: a part may still come.
// Broken: longer than 1022 bytes or 8 parts, a part out of order, or the sender's next record
// is not the part (a sync it queued before the command excepted): decided by the stream
// alone, so alike on every machine.
int cm_IsCommandComplete(const cm_Command* cmd);
// Joins the parts into cm_LongPayload and turns them into type 0; the length, 0 without parts.
uint32_t cm_JoinLongPayload(cm_Command* cmd);
// Turns the command and every part found into type 0 and frees their buffers; its own
// requester's slot reads 2. The same on every machine.
void cm_DropBrokenChain(cm_Command* cmd);
// The joined payload when it holds at least need bytes, else null: executors that read fixed
// sizes from it ask here first.
const uint8_t* cm_LongPayloadData(uint32_t need);

// The save game's command section: the receive buffers, the received and free list heads,
// the send ring and the send list head, the request counter, the request slots, the marked
// batch and the newest ids, each record as its 153 bytes with the links as pool indices
// (-1 none). Saved only while no group of this machine is open (0 then). The reader takes
// the send ring and request slots of the version (32,768 from 65596, 8,192 before; the rest
// reset), refuses out-of-range types, states, kinds, heads and links, a list that comes back
// to itself or a buffer on both lists, and rebuilds the tails, counts and on-list flags; the
// group state starts closed. 1, or 0 with the lists back to their start.
int cm_SaveCommands(tp_vfs_file* file);
int cm_LoadCommands(tp_vfs_file* file, int32_t version);
