// Field changes of persons as commands: the persons module asks every machine to apply a
// change by queueing one field-change command (type 22 delta, 23 value, 26 float addend,
// 43 object deletion). One entry per packet; the record offsets are those of gm_Character.
#pragma once
#include <cstdint>

// Queue a one-entry packet for the record with that id; the request slot or -1.
// Width 1, 2 or 4; the value is the new value (23) or the new minus the current value (22).
int32_t gm_SendValueField(int32_t record_id, int32_t offset, int32_t width, int32_t value);
int32_t gm_SendDeltaField(int32_t record_id, int32_t offset, int32_t width, int32_t delta);
int32_t gm_SendAddFloat(int32_t record_id, int32_t offset, float value);
int32_t gm_SendDeleteObjekt(int32_t holder_id, int32_t room_id, int32_t object_id);
