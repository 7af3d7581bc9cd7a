// The harvest: the worker joins the action and reserves his plant, a script plays on him
// while the garden's interior is in view, and after a time that grows with the plant's stage
// the slot is cleared and the crop goes into the garden's store. He then moves on to the next
// ripe plant of the same kind beside it. Every id of the type data is looked up, never used
// as an index: the request may come from a peer.
#include "actions/handlers/he_ernten.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "actions/he.h"
#include "actions/he_workers.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "locations/lc.h"
#include "scripts/evt.h"

namespace {

constexpr uint8_t kErnten = 40;
constexpr int32_t kMaxStage = 31; // 2^30 units: the count stays an int32

struct Lage {
  gm_GebaeudeInst* farm = nullptr;
  init_Pflanze* plant = nullptr;
  gm_Character* worker = nullptr;
};

Lage lage_of(const HE* a) {
  Lage l;
  l.farm = gm_FindGebaeude(he_GetData32(a, HE_ERNTEN_GARTEN));
  init_Pflanze* map = l.farm ? init_PflanzenMap(gm_GetPlantMap(l.farm)) : nullptr;
  l.plant = map ? init_FindPflanzeById(map, he_GetData32(a, HE_ERNTEN_PFLANZE)) : nullptr;
  gm_Character* p = gm_FindCharacter(he_GetData32(a, HE_ERNTEN_ARBEITER));
  l.worker = p && p->slot != GM_SLOT_NONE ? p : nullptr;
  return l;
}

void release_worker(gm_GebaeudeInst* farm, gm_Character* worker) {
  if (worker) he_RequestChangePlayerHE(farm, nullptr, worker->slot, nullptr);
}

void later(HE* a, int32_t minutes, int32_t seconds) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, minutes, seconds);
}

// The garden's interior is the scene the player looks at.
bool in_view(gm_GebaeudeInst* farm) {
  if (!farm || sv_CurrentGebaeude != farm) return false;
  const int32_t scene = init_GetGebaeudeUniverse(farm);
  return scene > 0 && scene == d3_CurrentUniverse;
}

// Loads and runs the garden's harvest script of that step ("start" or "end") on the worker;
// the script's id, -1 when there is none.
int32_t play(gm_GebaeudeInst* farm, const init_Pflanze* plant, const gm_Character* worker, const char* step) {
  const gm_GebaeudeProt* prot = gm_GebProt(farm->prototype);
  const init_PflanzenTyp* typ = init_GetPflanzenTyp(plant->kind);
  if (!prot || !typ) return -1;
  char farm_name[GM_NAME_LEN + 1], kind_name[sizeof typ->name + 1], what[96], path[256];
  std::snprintf(farm_name, sizeof farm_name, "%.*s", int(GM_NAME_LEN), prot->name);
  std::snprintf(kind_name, sizeof kind_name, "%.*s", int(sizeof typ->name), typ->name);
  std::snprintf(what, sizeof what, "Ernten_%s_%s", step, kind_name);
  const int n = std::snprintf(path, sizeof path, "%slocations/%s/%s_%s.esc", evt_GetScriptPath(), farm_name, what,
                              farm_name);
  if (n <= 0 || size_t(n) >= sizeof path) return -1;
  evt_Script* s = evt_LoadScript(path);
  if (!s) return -1;
  char who[24];
  std::snprintf(who, sizeof who, "sp_%i", int(worker->id));
  const int32_t divisor = typ->stages_per_model ? typ->stages_per_model : 1;
  const intptr_t args[3] = {reinterpret_cast<intptr_t>(who), intptr_t(int32_t(plant->object)),
                            intptr_t(int32_t(plant->stage) / divisor)};
  const int32_t id = s->id;
  if (!evt_RunScriptArgs(s, 3, args) || evt_GetScriptById(id) != s) return -1;
  if (ch_Character* fig = gm_GetCharFigur(worker)) evt_SetOwner(s, fig);
  return id;
}

void stop_script(HE* a) {
  if (evt_Script* s = evt_GetScriptById(he_GetData32(a, HE_ERNTEN_SKRIPT))) evt_StopScript(s);
  he_SetData32(a, HE_ERNTEN_SKRIPT, -1);
}

// The first used slot beside the plant (both distances below the kind's size + 2) of the same
// kind and at least its stage; null none.
const init_Pflanze* next_plant(init_Pflanze* map, const init_Pflanze* plant) {
  const init_PflanzenTyp* typ = init_GetPflanzenTyp(plant->kind);
  const int32_t reach = (typ ? typ->size : 0) + 2;
  for (int e = 0; e < INIT_PFLANZEN; ++e) {
    const init_Pflanze& p = map[e];
    if (p.stage == INIT_PFLANZE_FREI || &p == plant || p.kind != plant->kind || p.stage < plant->stage) continue;
    if (std::abs(int32_t(p.x) - int32_t(plant->x)) < reach && std::abs(int32_t(p.y) - int32_t(plant->y)) < reach)
      return &p;
  }
  return nullptr;
}

void request_next(const HE* a, const gm_GebaeudeInst* farm, const gm_Character* worker, const init_Pflanze* next) {
  gm_Character* person = gm_CharacterAt(a->character_slot);
  HE_request r = he_NewRequest(kErnten, person ? person->id : -1, HE_FLAG_RESTRICTED);
  r.owner = farm->id;
  r.param[0] = 1;
  r.param[1] = 0;
  gm_SetInt32(r.data, HE_ERNTEN_GARTEN, farm->id);
  gm_SetInt32(r.data, HE_ERNTEN_ARBEITER, worker->id);
  gm_SetInt32(r.data, HE_ERNTEN_PFLANZE, next->id);
  cm_RequestAllocHE(&r);
}

void harvest(HE* a, const Lage& l) {
  init_Pflanze* map = init_PflanzenMap(gm_GetPlantMap(l.farm));
  const init_Pflanze plant = *l.plant;
  cm_RequestSetPflanze(l.farm->id, plant.x, plant.y, 0, 0, -1);
  const int32_t amount = he_ErnteMenge(plant.stage);
  gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(l.farm), HE_PROT_LAGER);
  if (store && amount > 0) cm_RequestSellObjekt(store->id, -1, plant.kind, amount, sv_CurrentStadt, 0);
  // The worker leaves first: his new harvest is refused while he still counts as harvesting.
  release_worker(l.farm, l.worker);
  if (const init_Pflanze* next = next_plant(map, l.plant)) request_next(a, l.farm, l.worker, next);
  he_Free(a);
}

} // namespace

int32_t he_ErnteMenge(int32_t stage) {
  if (stage < 1) return 0;
  if (stage > kMaxStage) stage = kMaxStage;
  return int32_t(1u << (stage - 1));
}

void he_AllocErnten(HE* a) {
  later(a, 0, 1);
  a->phase = 0;
  const Lage l = lage_of(a);
  if (!l.farm) return he_Free(a);
  if (l.worker && gm_HandlungTyp(l.worker) == kErnten) return he_Free(a);
  if (!l.plant || l.plant->link != -1 || !l.worker) {
    release_worker(l.farm, l.worker);
    return he_Free(a);
  }
  he_RequestChangePlayerHE(l.farm, gm_FindInTree(gm_FirstObjekt(l.farm), HE_PROT_ARBEITSPLATZ), l.worker->slot, a);
  he_SetData32(a, HE_ERNTEN_ANFRAGE,
               cm_RequestSetPflanze(l.farm->id, l.plant->x, l.plant->y, l.plant->kind, 1, a->serial));
  he_SetData32(a, HE_ERNTEN_SKRIPT, -1);
  he_SetData32(a, HE_ERNTEN_ART, l.plant->kind);
}

void he_RunErnten(HE* a) {
  const Lage l = lage_of(a);
  if (!l.farm || !l.plant || !l.worker || (l.plant->link != -1 && l.plant->link != a->serial)) {
    release_worker(l.farm, l.worker);
    return he_End(a);
  }
  switch (a->phase) {
    case 0: {
      const int32_t request = he_GetData32(a, HE_ERNTEN_ANFRAGE);
      if (request != -1 && cm_GetRequestState(request) == CM_STATE_PENDING) return;
      if (in_view(l.farm))
        he_SetData32(a, HE_ERNTEN_SKRIPT, play(l.farm, l.plant, l.worker, "start"));
      else
        he_SetData32(a, HE_ERNTEN_ANFRAGE, -1);
      later(a, 0, 1);
      a->phase = 1;
      return;
    }
    case 1: {
      he_SetData32(a, HE_ERNTEN_ANFRAGE, -1);
      const gm_ObjektProt* crop = gm_ObjProt(l.plant->kind);
      const int64_t minutes = crop ? int64_t(double(l.plant->stage) * double(crop->zeit) * 0.25) : 0;
      later(a, int32_t(minutes > INT32_MAX / 60 ? INT32_MAX / 60 : minutes), 0);
      a->phase = 2;
      return;
    }
    case 2:
      stop_script(a);
      if (in_view(l.farm)) he_SetData32(a, HE_ERNTEN_SKRIPT, play(l.farm, l.plant, l.worker, "end"));
      later(a, 10, 0);
      a->phase = 3;
      return;
    case 3:
      return harvest(a, l);
    default:
      cm_RequestSetPflanze(l.farm->id, l.plant->x, l.plant->y, l.plant->kind, 0, a->serial);
      return he_End(a);
  }
}
