// Town-life services: stand-in bodies until the census and the laws come.
#include "town/town_services.h"

#include "gamestate/gm.h"

#include <cstring>

int32_t stadt_GetZensusEinwohner() { return gm_Maerkte[0].einwohner; }

int gs_GetGesetz(int n, int32_t out[TOWN_GESETZ_WORTE]) {
  if (!out || n < 0 || n >= TOWN_GESETZE) return 0;
  std::memset(out, 0, sizeof(int32_t) * TOWN_GESETZ_WORTE);
  return 1;
}
