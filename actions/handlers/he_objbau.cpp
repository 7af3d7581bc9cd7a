// The object and wall works of the production module: an upgrade object put into a building
// (12) and the watch over the town's wall and gate scene objects (14). Both step their next
// run on one game minute at a time and count the steps against a limit: a type-12 object
// stands finished (its scene object bound) once the counter passes the limit; type 14 moves
// through its three phases, the deciding copy changing the phase by command.
#include <algorithm>

#include "actions/handlers/he_gebwerk.h"
#include "actions/he.h"
#include "engine3d/d3.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "locations/init_bind.h"
#include "locations/lc.h"

namespace {

constexpr uint32_t kWallMask = 0x100;
// A run catches up at most a day of minute steps; the rest waits for the next run.
constexpr int32_t kMaxStepsPerRun = 24 * 60;
constexpr int32_t kMaxSteps = 1 << 30; // a counter read from a saved record stops there

constexpr const char* kWallNames[] = {
    "gb_TOR_GROSS_A_FLUEGELLINKS", "gb_TOR_GROSS_A_FLUEGELRECHTS", "gb_TOR_GROSS_A_LINKS", "gb_TOR_GROSS_A_RECHTS",
    "gb_TOR_GROSS_A",              "gb_TOR_KLEIN_A_FLUEGELLINKS", "gb_TOR_KLEIN_A_FLUEGELRECHTS", "gb_TOR_KLEIN_A_LINKS",
    "gb_TOR_KLEIN_A_RECHTS",       "gb_TOR_KLEIN_A",              "gb_TURM_GROSS_A",             "gb_TURM_GROSS_B",
    "gb_TURM_GROSS_C",             "gb_TURM_KLIEN_A",             "gb_TURM_KLIEN_B",             "gb_MAUER_GROSS_A",
    "gb_MAUER_GROSS_B",            "gb_MAUER_KLEIN_A",            "gb_MAUER_KLEIN_B",
};

void one_minute_on(HE* a) { gm_AddTime(&a->next_run, 0, 1, 0); }

bool has_wall() {
  for (const char* n : kWallNames)
    if (d3_FindObject(nullptr, kWallMask, n, nullptr)) return true;
  return false;
}


} // namespace

// ---- type 12: an object put into a building ----

void he_AllocObjektBauen(HE* a) {
  a->next_run = a->work_date = a->start_date;
  one_minute_on(a);
  he_SetData32(a, he_objb::KEPT, 0);
  he_SetData32(a, he_objb::LIMIT, 0);
  he_SetData32(a, he_objb::STEPS, 0);
  he_SetData32(a, he_objb::REQUEST, -1);
}

void he_RunObjektBauen(HE* a) {
  if (a->phase < 0) return he_End(a);
  if (a->phase == 0) {
    const int32_t prot = he_GetData32(a, he_objb::PROT) & 0xffff;
    if (!gm_FindGebaeude(he_GetData32(a, he_objb::BUILDING)) || !gm_ObjProt(prot) || prot == 0) return he_End(a);
    he_SetData32(a, he_objb::REQUEST,
                 cm_RequestSellObjekt(he_GetData32(a, he_objb::BUILDING), -1, int16_t(prot), 1, sv_CurrentStadt, 0));
    a->phase = 1;
    return;
  }
  if (a->phase == 1) {
    const int32_t request = he_GetData32(a, he_objb::REQUEST);
    const int32_t state = cm_GetRequestState(request);
    if (state == CM_STATE_PENDING) return;
    gm_ObjektInst* o = state == CM_STATE_DONE ? gm_ObjektFromHandle(cm_GetRequestResult(request)) : nullptr;
    if (!o) return he_End(a);
    he_SetData32(a, he_objb::OBJECT, o->id);
    he_SetData32(a, he_objb::LIMIT, HE_STEP_LIMIT);
    he_SetData32(a, he_objb::STEPS, 0);
    one_minute_on(a);
    a->phase = 2;
    return;
  }
  if (a->phase != 2) return;
  for (int32_t i = 0; i < kMaxStepsPerRun && gm_CompareDate(&a->next_run, &gm_CurrentDate) < 0; ++i) {
    one_minute_on(a);
    gm_ObjektInst* o = gm_FindObjekt(he_GetData32(a, he_objb::OBJECT));
    if (!o) return he_End(a);
    const int32_t steps = std::clamp(he_GetData32(a, he_objb::STEPS), 0, kMaxSteps) + 1;
    he_SetData32(a, he_objb::STEPS, steps);
    if (steps > he_GetData32(a, he_objb::LIMIT)) {
      init_BindSceneObject(init_GetObjekt3D(o), o, INIT_BIND_OBJEKT);
      he_LogWorkEnd(a);
      return he_End(a);
    }
  }
}

// ---- type 14: the wall and gate watch ----

void he_AllocMauerBauen(HE* a) {
  a->next_run = a->work_date = a->start_date;
  one_minute_on(a);
  he_SetData32(a, he_mauer::LIMIT, 0);
  he_SetData32(a, he_mauer::STEPS, 0);
  he_SetData32(a, he_mauer::WALL, 0);
}

void he_RunMauerBauen(HE* a) {
  // An ended copy (its end by command, or the person check) ends at once, as its others do.
  if (a->phase < 0) {
    a->pending_change = -1;
    return he_End(a);
  }
  if (a->pending_change >= 0 && cm_GetRequestState(a->pending_change) == CM_STATE_PENDING) return;
  switch (a->phase) {
    case 0:
      if (he_GetData32(a, he_mauer::WALL) == 0 && !has_wall()) return he_End(a);
      he_SetData32(a, he_mauer::LIMIT, HE_STEP_LIMIT);
      he_SetData32(a, he_mauer::STEPS, 0);
      one_minute_on(a);
      he_SendPhase(a, 1);
      return;
    case 1:
      for (int32_t i = 0; i < kMaxStepsPerRun && gm_CompareDate(&a->next_run, &gm_CurrentDate) < 0; ++i) {
        one_minute_on(a);
        const int32_t steps = std::clamp(he_GetData32(a, he_mauer::STEPS), 0, kMaxSteps) + 1;
        he_SetData32(a, he_mauer::STEPS, steps);
        if (steps > he_GetData32(a, he_mauer::LIMIT)) {
          he_SetData32(a, he_mauer::WALL, 0);
          he_SendPhase(a, 2);
          return;
        }
      }
      return;
    case 2:
      he_SetData32(a, he_mauer::WALL, 0);
      he_SendPhase(a, 0);
      return;
    default:
      return;
  }
}
