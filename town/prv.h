// The privilege dispatcher: what a privilege does for a person in an event. Least body
// until the privileges come: no privilege holds.
#pragma once
#include <cstdint>

struct gm_Character;
struct PrvEvent;

// Bit value 2 of the result: the person holds the privilege and it applies.
constexpr int32_t PRV_APPLIES = 2;

int32_t prv_Dispatch(int32_t privileg, gm_Character* person, PrvEvent* event);
