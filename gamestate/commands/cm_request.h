// Request builders of the command layer: each fills a command, queues it and returns its
// request slot (0 to 32767) or -1.
#pragma once
#include <cstdint>

struct HE;

int32_t cm_RequestGroupBegin(const char* name);
int32_t cm_RequestGroupEnd(const char* name);
int32_t cm_RequestTransferGeld(int32_t payee_id, int32_t payer_id, uint8_t town, int32_t amount);
int32_t cm_RequestTransferGeldUnchecked(int32_t payee_id, int32_t payer_id, uint8_t town, int32_t amount);
int32_t cm_RequestChangeGebOwner(int32_t building_id, int32_t owner_id, int32_t operator_id);
int32_t cm_RequestSetWohnsitz(int32_t person_id, int32_t building_id);
int32_t cm_RequestSetBits(int32_t record_id, int32_t offset, int32_t width, int32_t bits, int32_t mask);
int32_t cm_RequestSetHE(uint8_t state, HE* action);
