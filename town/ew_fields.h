// Town life as the record-field executors call it: the offices a sentenced person loses.
#pragma once
#include <cstdint>

struct gm_Character;

// A sentenced person loses the offices he holds (flag set), else only his pending
// applications and dismissal motions. Until the offices come nobody holds any: nothing.
void amt_ExAmtVerlust(gm_Character* person, int32_t flag);
