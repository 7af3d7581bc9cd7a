// Market goods, the census and the dark corner. The differences of type 64 add up, so changes requested by
// several machines in one pass all take effect.
#include "gamestate/commands/cm_ex_town.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "actions/he_news.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_finite.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "gamestate/gm_gebaeude.h"
#include "actions/he_stammtisch.h"
#include "town/town_services.h"

static_assert(CM_STATISTIK_SIZE == TOWN_ZENSUS_BLOCK);
static_assert(CM_MARKT_RECORD + sizeof(gm_MarktWare) == CM_WIRE_MAX);

namespace {

// Record offsets of the fields type 64 changes; 44 lies in the unused bytes after the
// stock phase and is changed alike on every machine.
constexpr int kIntFields[] = {16, 20, 24};
constexpr int kFloatFields[] = {32, 36, 44, 56};
// Every float of a whole record (type 63): the demand factor, the four of type 64 and the
// building demands' weights.
constexpr int kRecordFloats[] = {8, 32, 36, 44, 56, 68, 76, 84, 92};

const uint8_t* record_at(const cm_Command* cmd, int offset) {
  return reinterpret_cast<const uint8_t*>(cmd) + offset;
}

} // namespace

int32_t cm_ExSetMarktWare(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  for (int off : kRecordFloats)
    if (!cm_FloatsFinite(cmd, CM_MARKT_RECORD + off, 1)) return 0;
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
  // All sums first: a difference that is not finite, or a sum that leaves its field's
  // range, refuses the whole command and changes nothing.
  uint8_t* rec = reinterpret_cast<uint8_t*>(w);
  int32_t ints[std::size(kIntFields)];
  float floats[std::size(kFloatFields)];
  int at = CM_MARKT_DIFFS;
  for (size_t i = 0; i < std::size(kIntFields); ++i, at += 4) {
    int32_t v;
    memcpy(&v, rec + kIntFields[i], 4);
    const int64_t sum = int64_t(v) + cm_Get32(cmd, at);
    if (sum < INT32_MIN || sum > INT32_MAX) return 0;
    ints[i] = int32_t(sum);
  }
  if (!cm_FloatsFinite(cmd, at, int(std::size(kFloatFields)))) return 0;
  for (size_t i = 0; i < std::size(kFloatFields); ++i, at += 4) {
    float v;
    memcpy(&v, rec + kFloatFields[i], 4);
    floats[i] = v + cm_GetFloat(cmd, at);
    if (!std::isfinite(floats[i])) return 0;
  }
  for (size_t i = 0; i < std::size(kIntFields); ++i) memcpy(rec + kIntFields[i], &ints[i], 4);
  for (size_t i = 0; i < std::size(kFloatFields); ++i) memcpy(rec + kFloatFields[i], &floats[i], 4);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExStadtStatistik(cm_Command* cmd, cm_RequestSlot* slot) {
  // A census no machine could have taken (a negative or non-finite figure, no game date)
  // changes nothing.
  if (cmd) stadt_ExZensus(record_at(cmd, CM_ZENSUS_BLOCK));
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
    if (op && op == gm_CurrentPlayer) main_NachrichtDunkleEcke(person, op, d.geb, d.value);
  }
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// ---- a garden's plants (44) ----
// The set flag reserves the cell's standing plant for the action whose serial the command
// carries (its link takes the serial, the felled model shows); without it the serial releases
// that reservation, and -1 plants or, with kind 0, clears the cell. The 3D groups change in the
// garden's interior scene.

namespace {

// The plant's reference (building slot x 64 + entry + 1).
uint32_t plant_ref(const gm_GebaeudeInst* geb, const init_Pflanze* map, const init_Pflanze* e) {
  return uint32_t(gm_GebaeudeSlot(geb) * INIT_PFLANZEN + (e - map) + 1);
}

} // namespace

int32_t cm_ExSetPflanze(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  if (slot) slot->kind = CM_RESULT_PFLANZE;
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_Get32(cmd, CM_PFLANZE_GARTEN));
  if (!geb || geb->prototype != GM_GARDEN) return 0;
  init_Pflanze* map = init_PflanzenMap(gm_GetPlantMap(geb));
  if (!map) return 0;
  const int32_t x = cm_Get8(cmd, CM_PFLANZE_X), y = cm_Get8(cmd, CM_PFLANZE_Y);
  const int32_t kind = int16_t(cm_Get16(cmd, CM_PFLANZE_KIND));
  const bool set = cm_Get8(cmd, CM_PFLANZE_SETZEN) != 0;
  const int32_t serial = cm_Get32(cmd, CM_PFLANZE_ID);
  const init_PflanzenTyp* typ = init_GetPflanzenTyp(kind);
  if (kind != 0 && !typ) return 0;
  init_Pflanze* here = init_FindPflanzeAt(map, x, y);
  if (set) {
    if (!here || here->link != -1) return 0; // only a standing plant that no action holds
  } else if (serial != -1) {
    if (here && here->link == serial) {
      const int32_t scene = init_EnterPflanzenScene(geb);
      init_KillPflanzenObjekt(here);
      init_SetPflanzenMap(here, 0);
      init_LeavePflanzenScene(scene);
      here->link = -1;
    }
    cm_SlotDone(slot, CM_RESULT_PFLANZE, here ? plant_ref(geb, map, here) : 0);
    return 0;
  }
  if (!set && typ && !init_CanPlacePflanze(map, x, y, typ->size)) return 0;
  const int32_t scene = init_EnterPflanzenScene(geb);
  init_Pflanze* e = init_SetPflanze(map, x, y, kind, set ? 1 : 0);
  init_LeavePflanzenScene(scene);
  if (!e) return 0;
  e->kept = geb->id;
  if (set) e->link = serial;
  cm_SlotDone(slot, CM_RESULT_PFLANZE, plant_ref(geb, map, e));
  return 0;
}

// ---- the regulars' table (object 301) ----

namespace {

struct Stammtisch {
  uint32_t code;
  gm_Character* person = nullptr;
  gm_GebaeudeInst* geb = nullptr;
  gm_ObjektInst* tisch = nullptr;
};

Stammtisch read_tisch(const cm_Command* cmd) {
  Stammtisch t;
  t.code = uint32_t(cm_Get32(cmd, CM_TISCH_CODE));
  t.person = gm_FindCharacter(cm_Get32(cmd, CM_TISCH_PERSON));
  int32_t building = cm_Get32(cmd, CM_TISCH_GEBAEUDE);
  t.geb = building == CM_ID_NONE ? nullptr : gm_FindGebaeude(building);
  t.tisch = t.geb ? gm_FindInTree(gm_FirstObjekt(t.geb), GM_STAMMTISCH) : nullptr;
  return t;
}

// The member slot holding the id (-1 when none; -1 is never a member).
int member_index(const gm_ObjektInst* tisch, int32_t id) {
  if (!tisch || id == CM_ID_NONE) return -1;
  for (int i = 0; i < GM_STAMMTISCH_IDS; ++i)
    if (gm_GetInt32(tisch->class_data, GM_STAMMTISCH_ID + 4 * i) == id) return i;
  return -1;
}

int free_index(const gm_ObjektInst* tisch) {
  for (int i = 0; tisch && i < GM_STAMMTISCH_IDS; ++i)
    if (gm_GetInt32(tisch->class_data, GM_STAMMTISCH_ID + 4 * i) == CM_ID_NONE) return i;
  return -1;
}

// An active operator who is neither removed nor the town's own person keeps the table.
bool operator_allows_clear(const gm_GebaeudeInst* geb) {
  const gm_Character* op = geb ? gm_CharacterAt(geb->betreiber) : nullptr;
  return !(op && op->active && op->kind != 15 && op->kind != 10);
}

bool may_join(const Stammtisch& t) {
  return t.tisch && t.person && member_index(t.tisch, t.person->id) < 0 && free_index(t.tisch) >= 0;
}
bool may_leave(const Stammtisch& t) { return t.person && member_index(t.tisch, t.person->id) >= 0; }
bool may_clear(const Stammtisch& t) { return t.tisch && operator_allows_clear(t.geb); }

} // namespace

int32_t cm_ValidateStammtisch(cm_Command* cmd) {
  if (!cmd) return 1;
  Stammtisch t = read_tisch(cmd);
  if (t.code == cm_FourCC("join")) return may_join(t) ? 0 : 1;
  if (t.code == cm_FourCC("leav")) return may_leave(t) ? 0 : 1;
  if (t.code == cm_FourCC("cler")) return may_clear(t) ? 0 : 1;
  return 1;
}

int32_t cm_ExStammtisch(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  Stammtisch t = read_tisch(cmd);
  int target = -1;
  if (t.code == cm_FourCC("join")) {
    if (!may_join(t)) return 0;
    target = free_index(t.tisch);
  } else if (t.code == cm_FourCC("leav")) {
    if (!may_leave(t)) return 0;
    target = member_index(t.tisch, t.person->id);
  } else if (t.code == cm_FourCC("cler")) {
    if (!may_clear(t)) return 0;
  } else {
    return 0;
  }
  if (slot) {
    cm_SlotDone(slot, CM_RESULT_NONE, 0);
    he_StammtischAction(t.code, t.geb, t.tisch, t.person);
  }
  if (t.code == cm_FourCC("join")) {
    gm_SetInt32(t.tisch->class_data, GM_STAMMTISCH_ID + 4 * target, t.person->id);
  } else if (t.code == cm_FourCC("leav")) {
    gm_SetInt32(t.tisch->class_data, GM_STAMMTISCH_ID + 4 * target, CM_ID_NONE);
  } else {
    // Without a person the whole table is cleared (the tavern lost its landlord).
    for (int i = 0; i < GM_STAMMTISCH_IDS; ++i)
      if (!t.person || gm_GetInt32(t.tisch->class_data, GM_STAMMTISCH_ID + 4 * i) == t.person->id)
        gm_SetInt32(t.tisch->class_data, GM_STAMMTISCH_ID + 4 * i, CM_ID_NONE);
  }
  return 0;
}
