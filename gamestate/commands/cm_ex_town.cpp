// Market goods and the census. The differences of type 64 add up, so changes requested by
// several machines in one pass all take effect.
#include "gamestate/commands/cm_ex_town.h"

#include <cstring>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_markt.h"
#include "town/town_services.h"

static_assert(CM_STATISTIK_SIZE == TOWN_ZENSUS_BLOCK);
static_assert(CM_MARKT_RECORD + sizeof(gm_MarktWare) == CM_WIRE_MAX);

namespace {

// Record offsets of the fields type 64 changes; 44 lies in the unused bytes after the
// stock phase and is changed alike on every machine.
constexpr int kIntFields[] = {16, 20, 24};
constexpr int kFloatFields[] = {32, 36, 44, 56};

const uint8_t* record_at(const cm_Command* cmd, int offset) {
  return reinterpret_cast<const uint8_t*>(cmd) + offset;
}

} // namespace

int32_t cm_ExSetMarktWare(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  gm_MarktWare carried;
  memcpy(&carried, record_at(cmd, CM_MARKT_RECORD), sizeof carried);
  gm_MarktWare* w = gm_GetMarktWare(cm_Get8(cmd, CM_MARKT_TOWN), carried.ware);
  if (!w) return 0;
  *w = carried;
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExChangeMarktWare(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  gm_MarktWare* w = gm_GetMarktWare(cm_Get8(cmd, CM_MARKT_TOWN), int16_t(cm_Get16(cmd, CM_MARKT_WARE)));
  if (!w) return 0;
  uint8_t* rec = reinterpret_cast<uint8_t*>(w);
  int at = CM_MARKT_DIFFS;
  for (int off : kIntFields) {
    uint32_t v;
    memcpy(&v, rec + off, 4);
    v += uint32_t(cm_Get32(cmd, at));
    memcpy(rec + off, &v, 4);
    at += 4;
  }
  for (int off : kFloatFields) {
    float v;
    memcpy(&v, rec + off, 4);
    v += cm_GetFloat(cmd, at);
    memcpy(rec + off, &v, 4);
    at += 4;
  }
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExStadtStatistik(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  stadt_ExZensus(record_at(cmd, CM_ZENSUS_BLOCK));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}
