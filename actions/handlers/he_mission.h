// Scheduled actions: the mission supervisor (type 76), which watches the mission of the
// player it was made for and reports a met goal by system message 8, and type 77, which
// leaves no action.
#pragma once
#include <cstdint>

struct HE;

constexpr uint8_t HE_MISSION_SUPERVISOR = 76;
constexpr uint8_t HE_MISSION_DONE_MSG = 77;
constexpr int32_t HE_MISSION_MSG_SLOT = 0; // data +0: request slot of message 8, -1 none

void he_AllocMission(HE* action);
void he_RunMission(HE* action);
// Requests the supervisor for a player on this machine only (the record it watches is
// this machine's); the request slot.
int32_t he_RequestMission(int32_t person_id);
