// What the figure commands write into a walk: the synchronised mark with the followed
// figure's name, a follow walk's received points, an entry's texts; and the walk targets
// drawn around a point.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "engine3d/pf.h"
#include "platform/mem.h"
#include "platform/rnd.h"

void ch_SetSynchron(ch_Action* a, const char* second) {
  if (!a || a->code != CH_ACTION_WALK) return;
  a->area[CH_WALK_FLAGS] |= CH_WALK_SYNC;
  if (!second || !second[0]) return;
  snprintf(reinterpret_cast<char*>(a->area + CH_WALK_FOLLOW_NAME), CH_WALK_FOLLOW_NAME_SIZE, "%s", second);
  a->area[CH_WALK_FLAGS] |= CH_WALK_FOLLOW;
}

ch_Path* ch_ReceivedPath(ch_Action* a) {
  if (!a || a->code != CH_ACTION_FOLLOW) return nullptr;
  ch_ActionSide* s = ch_SideOf(a);
  if (!s) return nullptr;
  if (!s->received) {
    s->received = static_cast<ch_Path*>(m_alloc_debug(sizeof(ch_Path), "ch_t:waypoints"));
    if (!s->received) return nullptr;
    s->received->length = CH_PATH_POINTS;
  }
  return s->received;
}

ch_Path* ch_EditPath(ch_Character* c) {
  if (!c || !c->queue || c->queue->code != CH_ACTION_FOLLOW) return nullptr;
  ch_ActionSide* s = ch_SideOf(c->queue);
  return s ? s->received : nullptr;
}

void ch_SetActionText(ch_Action* a, const char* dummy, const char* label) {
  if (!a) return;
  // Only a move into a scene keeps an arrival dummy; the walks use these bytes otherwise.
  if (dummy && a->code == '3')
    snprintf(reinterpret_cast<char*>(a->area + CH_AREA_ANIM), CH_AREA_NAME_SIZE, "%s", dummy);
  if (label)
    if (ch_ActionSide* s = ch_SideOf(a)) snprintf(s->label, sizeof s->label, "%s", label);
}

const char* ch_GetActionLabel(const ch_Action* a) {
  const ch_ActionSide* s = ch_SideOf(a);
  return s ? s->label : "";
}

int32_t anm_FindWalkTargets(const d3_Vec3* point, int32_t n, d3_Vec3* out) {
  constexpr int32_t kFreeCellLimit = 600;
  if (!point || !out || n <= 0) return 0;
  d3sm_SuperMap* grid = ch_GetUniverseSuperMap(d3_CurrentUniversePtr);
  int32_t x = 0, y = 0;
  float h = 0.0f;
  if (!grid || !grid->cells || grid->n < 4 || !d3sm_3D2SuperMap(grid, point, &x, &y, &h)) return 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t tx = std::clamp(x + rnd_LocalGet(10) - 4, 2, grid->n - 2);
    const int32_t ty = std::clamp(y + rnd_LocalGet(10) - 4, 2, grid->n - 2);
    int32_t fx = x, fy = y;
    if (!ch_FindFreeCell(grid, nullptr, nullptr, tx, ty, &fx, &fy, kFreeCellLimit, 0)) {
      fx = x;
      fy = y;
    }
    d3sm_SuperMap2_3D(grid, fx, fy, &out[i]);
  }
  return n;
}
