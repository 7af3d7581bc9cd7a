// News to players of the town's events: each composes its text and requests a message
// action for the receiver. Least bodies until the news module comes: nothing is told.
#pragma once

#include <cstdint>

struct gm_Character;

// The pamphlet news: too many pamphlets in town (to the writer), a new pamphlet against the
// target (to him), and a pamphlet that failed on a protected target (to both).
void main_NachrichtPamphletZuviele(gm_Character* writer);
void main_NachrichtPamphletNeu(gm_Character* target);
void main_NachrichtPamphlet(gm_Character* target, gm_Character* writer);
// The indulgence and the confession news of a computer person (church id, amount or crimes).
void main_NachrichtAblass(gm_Character* person, int32_t church_id, int32_t amount);
void main_NachrichtBeichte(gm_Character* person, int32_t church_id, int32_t crimes);
