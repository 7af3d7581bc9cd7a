// The new game's player record and the ancestry, owned by the new-game chain.
#include "shell/menus/new_player.h"

#include <cstring>

main_NewPlayerRecord main_NewPlayer{};
int32_t main_Abstammung[MAIN_ABSTAMMUNG_SIZE]{};

void main_ClearNewPlayer() {
  std::memset(&main_NewPlayer, 0, sizeof main_NewPlayer);
  for (int32_t i = 0; i < MAIN_ABSTAMMUNG_SIZE; ++i) main_Abstammung[i] = i < 6 ? -1 : 0;
}
