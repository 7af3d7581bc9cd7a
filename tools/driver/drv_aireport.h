// The driver's report of the computer persons' methods (--ai-report): after every round, each
// method carried out (an execute that succeeded and so sent its step's desire report, command
// 24) with its id, name and count, the goals it served, and the commands its executes requested by type
// (0 and 1 are the parts of long payloads and the group marks as they run). The requests are
// told apart by this machine's running request number around each execute.
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

// Forgets the last run and wraps the method table's executes (after the table is loaded).
void drv_AiReportStart();
// Every executed command (from the driver's command hook).
void drv_AiReportCommand(const cm_Command* cmd);
// "round R ai method ID NAME count N goals G:N ... commands T:N ..." per method (commands
// "none" when it requested none); then the round's counts go.
void drv_AiReportPrint(FILE* out, int32_t round);
