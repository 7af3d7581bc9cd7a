// Command execution: runs the received stream in arrival order, the same on every machine;
// holds groups until their end has come and accepts or rejects them whole; writes the
// outcome of this machine's requests into their slots; turns a lost connection into failed
// requests and one unwinding of the game. Requesters poll slots, single or as a marked range.
#pragma once
#include <cstdint>

#include "gamestate/commands/cm_command.h"

extern int32_t cm_MarkedBegin; // running numbers watched as one batch: begin inclusive,
extern int32_t cm_MarkedEnd;   // end exclusive (saved with the game)
extern int32_t cm_UnwindCount; // how often a lost connection unwound the game (diagnostics)
// 1 when the last pass stopped in front of a command that waits for more records (a part
// not yet received, a group's end not yet come): the receiving then takes one record a call
// beyond its reserve of free buffers.
extern uint8_t cm_ExecWaiting;

// One pass over the received list; returns 0. With stop_after set (a request slot of this
// machine, 0 to 32767), the pass ends right behind the command of that slot: what came after
// it waits for the next pass. A sync point waits so, and every machine then leaves it at the
// same place of the stream.
int cm_ExecCommand(int32_t stop_after = -1);
// Validates the members between the begin and the first group end behind it and retypes
// the group: 1 and 2 for accepted and rejected. Returns 1.
int cm_ValidateGroup(cm_Command* begin);

// Mark the next running number as the range's begin or end; return it.
int32_t cm_MarkRequestsBegin();
int32_t cm_MarkRequestsEnd();
// 1 when every request of the range is done (or it is empty), 0 while one is pending, -1
// when none is pending and one finished without success.
int cm_GetMarkedRequestsState();
// The same for any range of running numbers, begin inclusive, end exclusive.
int cm_GetRequestRangeState(int32_t begin, int32_t end);

// Brings the marks and the counter to their start (part of the layer's reset).
void cm_ResetExec();
