// Scheduled actions as the condition changes call them: the news box of a dynasty head.
#pragma once
#include <cstdint>

// Requests a message-box action for a dynasty head (kinds 6 and 7) and returns its request
// slot; -1 for any other person or an unknown id. The flag goes into the action's flags, a
// non-empty news label travels behind the text. Until the actions come: -1, nothing queued.
int32_t he_MessageBox(int32_t person_id, int32_t other_id, const char* text, int32_t flag, int32_t icon,
                      const char* label);
