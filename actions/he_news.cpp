// News to players: the least bodies.
#include "actions/he_news.h"

void main_NachrichtPamphletZuviele(gm_Character*) {}
void main_NachrichtPamphletNeu(gm_Character*) {}
void main_NachrichtPamphlet(gm_Character*, gm_Character*) {}
