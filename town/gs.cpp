// Crimes and evidence: the crime rows, the evidence pairs and their lookups (the crime
// module itself is gs_straftat.cpp).
#include "town/gs.h"

#include "town/town_services.h"

int32_t st_id = 0;
gs_Straftat Straftat[GS_STRAFTATEN];
gs_Beweis Beweis[GS_BEWEISE];

void gs_ResetStraftaten() {
  st_id = 0;
  for (gs_Straftat& s : Straftat) {
    s = gs_Straftat{};
    s.st_id = s.opfer = s.taeter = -1;
  }
  for (gs_Beweis& b : Beweis) b = {-1, -1};
}

int32_t gs_FindFreeStraftat() {
  for (int32_t i = 0; i < GS_STRAFTATEN; ++i)
    if (Straftat[i].status == 0) return i;
  return -1;
}

int32_t gs_FindBeweisSlot(int32_t st_id_, int32_t holder_id) {
  int32_t free = -1;
  for (int32_t i = 0; i < GS_BEWEISE; ++i) {
    const gs_Beweis& b = Beweis[i];
    if (b.owner == holder_id && b.st_id == st_id_) return -2;
    if (free < 0 && b.owner == -1 && b.st_id == -1) free = i;
  }
  return free;
}

int gs_AddBeweis(int32_t st_id_, int32_t holder_id) {
  int32_t i = gs_FindBeweisSlot(st_id_, holder_id);
  if (i < 0) return 0;
  Beweis[i] = {holder_id, st_id_};
  return 1;
}

namespace {
// The tables start free, as after a reset.
const int g_reset = (gs_ResetStraftaten(), 0);
} // namespace
