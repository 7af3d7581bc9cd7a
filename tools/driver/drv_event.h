// The driver's town events (--event TYPE[:ARG...]): one town event requested in round 1 for
// the persons the history text would name, the event bar's questions answered each hour, and
// a line for each effect the event's handlers request.
#pragma once
#include <cstdio>

// Checks the option's value: true for a type the switch knows and arguments it reads.
bool drv_EventValid(const char* option);
// Requests the event (single-player games only) and prints its effects from now on.
void drv_EventRequest(const char* option, FILE* out);
// Each driver hour: the open questions of the event get their answer, and changes of the
// persons' faith are printed.
void drv_EventHour(FILE* out);
