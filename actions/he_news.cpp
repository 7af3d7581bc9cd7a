// News to players: the least bodies.
#include "actions/he_news.h"

void main_NachrichtPamphletZuviele(gm_Character*) {}
void main_NachrichtPamphletNeu(gm_Character*) {}
void main_NachrichtPamphlet(gm_Character*, gm_Character*) {}
void main_NachrichtAblass(gm_Character*, int32_t, int32_t) {}
void main_NachrichtBeichte(gm_Character*, int32_t, int32_t) {}
