// Market goods, the census and the dark corner. The differences of type 64 add up, so changes requested by
// several machines in one pass all take effect.
#include "gamestate/commands/cm_ex_town.h"

#include <cstring>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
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

// ---- the dark corner (object 300) ----

namespace {

struct DunkleEcke {
  uint32_t code;
  int32_t person, building, buyer, value;
  gm_GebaeudeInst* geb = nullptr;
  gm_ObjektInst* ecke = nullptr;
};

DunkleEcke read_ecke(const cm_Command* cmd) {
  DunkleEcke d;
  d.code = uint32_t(cm_Get32(cmd, CM_ECKE_CODE));
  d.person = cm_Get32(cmd, CM_ECKE_PERSON);
  d.building = cm_Get32(cmd, CM_ECKE_GEBAEUDE);
  d.buyer = cm_Get32(cmd, CM_ECKE_KAEUFER);
  d.value = cm_Get32(cmd, CM_ECKE_WERT);
  d.geb = d.building == CM_ID_NONE ? nullptr : gm_FindGebaeude(d.building);
  d.ecke = d.geb ? gm_FindInTree(gm_FirstObjekt(d.geb), GM_DUNKLE_ECKE) : nullptr;
  return d;
}

// The slot of the buyer among the corner's three ids, -1 when he is not listed (-1 never is).
int buyer_index(const gm_ObjektInst* ecke, int32_t buyer) {
  if (!ecke || buyer == CM_ID_NONE) return -1;
  for (int i = 0; i < GM_ECKE_IDS; ++i)
    if (gm_GetInt32(ecke->class_data, GM_ECKE_ID + 4 * i) == buyer) return i;
  return -1;
}

// More than one round since the last clearing.
bool may_clear(const gm_ObjektInst* ecke) {
  return ecke && int64_t(gm_CurrentDate.round) - gm_GetInt32(ecke->class_data, GM_ECKE_RUNDE) >= 2;
}

} // namespace

int32_t cm_ValidateDunkleEcke(cm_Command* cmd) {
  if (!cmd) return 1;
  DunkleEcke d = read_ecke(cmd);
  if (d.code == cm_FourCC("cler")) return may_clear(d.ecke) ? 0 : 1;
  if (d.code == cm_FourCC("buy ")) return buyer_index(d.ecke, d.buyer) >= 0 ? 0 : 1;
  return 1;
}

int32_t cm_ExDunkleEcke(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  DunkleEcke d = read_ecke(cmd);
  if (d.code == cm_FourCC("cler")) {
    if (!may_clear(d.ecke)) return 0;
    for (int i = 0; i < GM_ECKE_IDS; ++i) gm_SetInt32(d.ecke->class_data, GM_ECKE_ID + 4 * i, CM_ID_NONE);
    gm_SetInt32(d.ecke->class_data, GM_ECKE_RUNDE, gm_CurrentDate.round - 1);
  } else if (d.code == cm_FourCC("buy ")) {
    gm_Character* person = gm_FindCharacter(d.person);
    int i = buyer_index(d.ecke, d.buyer);
    if (!person || i < 0) return 0;
    gm_SetInt32(d.ecke->class_data, GM_ECKE_ID + 4 * i, CM_ID_NONE);
    gm_Character* op = gm_CharacterAt(d.geb->betreiber);
    if (op && op == gm_CurrentPlayer) gm_Hook.main_NachrichtDunkleEcke(person, op, d.geb, d.value);
  }
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}
