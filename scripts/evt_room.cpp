/*
 * Holds the shared room id's only definition, starting without a room.
 */
#include "scripts/evt_room.h"

int32_t evt_CurrentRoom = -1;
