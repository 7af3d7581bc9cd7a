// Stepping aside: a walking person looks at the figures near it on a coarse figure map (60-unit
// cells) and either slows down or plans a short detour around them. The others are written as
// obstacles into the walk grid only for the search and the grid is restored from a pristine
// copy of its terrain bytes in the same call, so nothing outside this file ever sees them.
// Only figure positions are read; no game state changes and nothing is drawn.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "engine3d/pf.h"
#include "platform/mem.h"

// Makes a walking figure react to the figures near it. ch_CollectNearFigures picks the candidates;
// ch_GetNewPath compares their footprints with the walker's own cells and then does nothing,
// lowers speed_factor or splices a detour into the walk's waypoint list. For the search
// ch_BlockCells stamps obstacles into the grid and widens g_dirty, and ch_RestoreCells puts that
// rectangle back from g_copy. ch_OpenAvoid has to allocate the map and both copies first. ch_map
// is shared, so ch_GetNewPath moves its origin to the walker's grid before it computes a map cell.
ch_FigureMap* ch_map = nullptr;

namespace {

constexpr float kMapCell = 60.0f;
// Tested on each axis by itself, so a figure 300 off in both x and z still counts although it is
// about 424 away.
constexpr float kNearBox = 300.0f;
// Limits how much of the list a detour replaces: with index 5 of 40 the target is waypoint 21, and
// waypoints 22 to 40 are kept.
constexpr int32_t kDetourAhead = 16;
// Counted in waypoints of two bytes each, hence the factor 2 in the buffer sizes and copies.
constexpr int32_t kPathCapacity = 512;
constexpr uint8_t kHoldSteps = 4;
constexpr uint8_t kWalkValue = 1, kStandValue = 13, kClearValue = 0;

// Copy A: universe 0's terrain; copy B: the current universe's (not 0). -1: nothing copied.
uint8_t* g_copy[2] = {nullptr, nullptr};
// Holds universe numbers, not flags: copy B serves whichever universe is current, so after a
// change from 3 to 5 it still reads 3 and ensure_copy copies again.
int32_t g_copied[2] = {-1, -1};
// The grid side at the time of the copy. It is the row stride of the copied bytes, so a grid of
// another side can't be restored from them.
int32_t g_copy_n[2] = {0, 0};
int32_t g_last_universe = -1; // the current universe at the frame update's last refresh
// Half-open ranges: x0 and y0 are inside, x1 and y1 are not. The empty rectangle starts at the far
// end, so the first min and max take over the first marked area.
struct Rect {
  int32_t x0, x1, y0, y1;
} g_dirty{D3SM_MAX_SIDE, 0, D3SM_MAX_SIDE, 0};

// One scratch buffer for the raw search result; the next search overwrites it, so the path is
// thinned into another buffer before it goes into a walk.
uint8_t g_detour[2 * kPathCapacity];

// Which copy belongs to the grid: 0 A, 1 B, -1 neither.
int32_t copy_of(const d3sm_SuperMap* g) {
  if (!g) return -1;
  if (g == d3_Universes[0].walk_grid) return 0;
  if (d3_CurrentUniverse != 0 && d3_CurrentUniversePtr && g == d3_CurrentUniversePtr->walk_grid) return 1;
  // A grid that belongs neither to universe 0 nor to the current one has no copy, and
  // ch_GetNewPath then plans nothing on it.
  return -1;
}

// The lower bound leaves at least one cell inside the border, which the clamps to 1..n-2 need; the
// upper bound keeps n * n bytes within a copy buffer.
bool grid_ok(const d3sm_SuperMap* g) { return g && g->cells && g->n >= 3 && g->n <= D3SM_MAX_SIDE; }

int32_t universe_of_copy(int32_t k) { return k == 0 ? 0 : d3_CurrentUniverse; }

// The copy of the grid, made now when the one kept is for another universe.
bool ensure_copy(const d3sm_SuperMap* g) {
  const int32_t k = copy_of(g);
  if (k < 0 || !g_copy[k]) return false;
  // Must run before the first cell is marked, or the marks would be copied as if they were
  // terrain.
  if (g_copied[k] != universe_of_copy(k) || g_copy_n[k] != g->n) ch_CopyTerrainMap(g);
  // Tested again because ch_CopyTerrainMap returns silently when it can't copy.
  return g_copied[k] == universe_of_copy(k);
}

// Looks at the head of the queue only; a walk waiting behind another action gives null.
ch_ActionSide* walk_side(const ch_Character* c) {
  const ch_Action* a = c ? c->queue : nullptr;
  return a && a->code == CH_ACTION_WALK ? ch_SideOf(a) : nullptr;
}

// Walking a planned list, not pausing.
bool walking(const ch_Character* c) {
  const ch_ActionSide* s = walk_side(c);
  // A pause value other than -1 makes a walker count as standing, which changes both the conflict
  // rules and the marks.
  return s && s->path && s->path_length > 0 && ch_GetArea32(c->queue, CH_WALK_PAUSE) == -1;
}

// The waypoint under way (1-based index clamped to the list), as a grid cell.
bool waypoint(const ch_Character* c, int32_t number, int32_t* x, int32_t* y) {
  const ch_ActionSide* s = walk_side(c);
  // Numbers start at 1, so number 3 reads bytes 4 and 5. Outside the list the result is false and
  // x and y stay as the caller set them.
  if (!s || !s->path || number < 1 || number > s->path_length) return false;
  *x = s->path[2 * (number - 1)];
  *y = s->path[2 * (number - 1) + 1];
  return true;
}

// The figure must have a queue. Index 0, which a fresh detour stores, reads as 1, and the inner
// max keeps the clamp range valid for a count of 0.
int32_t index_of(const ch_Character* c) {
  const int32_t count = ch_GetArea32(c->queue, CH_WALK_COUNT);
  return std::clamp(ch_GetArea32(c->queue, CH_WALK_INDEX), 1, std::max(count, 1));
}

d3_Vec3 cell_world(const d3sm_SuperMap* g, int32_t x, int32_t y) {
  d3_Vec3 p{0.0f, 0.0f, 0.0f};
  d3sm_SuperMap2_3D(g, x, y, &p);
  p.x += g->cell_x * 0.5f;
  p.z += g->cell_z * 0.5f;
  return p;
}

bool grid_cell(const d3sm_SuperMap* g, const d3_Vec3& p, int32_t* x, int32_t* y) {
  return d3sm_3D2SuperMap(g, &p, x, y, nullptr);
}

// The result depends on the origin and cell size ch_map has at this moment; only entries made with
// the same origin may be compared.
ch_MapEntry map_entry(const d3_Vec3& p, uint8_t kind) {
  return {ch_MapCellX(p.x), ch_MapCellY(p.z), kind};
}

// Falls back to the figure's own position without a cart, so the figure needs an object.
d3_Vec3 cart_pos(const ch_Character* c) { return c->cart && c->cart->object ? c->cart->object->pos : c->object->pos; }
bool has_cart(const ch_Character* c) { return c->cart && c->cart->object; }

bool partner_slows(const ch_Character* other, const ch_Character* me) {
  // Bit 2 is what ch_GetNewPath stored when the other figure slowed down for this one; the caller
  // then plans a detour instead of slowing down as well.
  for (const ch_AvoidPartner& p : other->avoid_partners)
    if (p.figure == me && (p.flags & 2)) return true;
  return false;
}

float flat(const d3_Vec3& a, const d3_Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Half a percent per unit, capped at full speed: 100 units give 0.5, and 200 or more give 1.
void slow_down(ch_Character* c, float distance) { c->speed_factor = std::min(distance * 0.01f * 0.5f, 1.0f); }

int32_t widen(int32_t v) { return std::clamp(v, 0, D3SM_MAX_SIDE); }

} // namespace

// Adding 0.5 rounds offsets from the origin upward to the nearest cell: with 60-unit cells an
// offset of 89 gives 1 and 90 gives 2.
int32_t ch_MapCellX(float x) { return ch_map ? int32_t((x - ch_map->origin[0]) / ch_map->cell + 0.5f) : 0; }
int32_t ch_MapCellY(float z) { return ch_map ? int32_t((z - ch_map->origin[2]) / ch_map->cell + 0.5f) : 0; }

int32_t ch_OpenAvoid() {
  // Allocates only what is absent, so the call may be repeated.
  if (!ch_map) ch_map = static_cast<ch_FigureMap*>(m_alloc_debug(sizeof(ch_FigureMap), "ch_map"));
  for (uint8_t*& copy : g_copy)
    if (!copy) copy = static_cast<uint8_t*>(m_alloc_debug(D3SM_MAX_SIDE * D3SM_MAX_SIDE, "ch:TerrainCopy"));
  // After a failure the blocks already obtained stay in their pointers, for ch_CloseAvoid to free
  // or a later call to complete.
  if (!ch_map || !g_copy[0] || !g_copy[1]) return 0;
  *ch_map = ch_FigureMap{{0.0f, 0.0f, 0.0f}, kMapCell};
  ch_ForgetTerrainCopies();
  return 1;
}

void ch_CloseAvoid() {
  m_free_debug(ch_map);
  ch_map = nullptr;
  for (uint8_t*& copy : g_copy) {
    m_free_debug(copy);
    copy = nullptr;
  }
  ch_ForgetTerrainCopies();
}

// Keeps the buffers and only drops their labels. Resetting g_last_universe makes the next refresh
// copy even when the universe has not changed.
void ch_ForgetTerrainCopies() {
  g_copied[0] = g_copied[1] = -1;
  g_copy_n[0] = g_copy_n[1] = 0;
  g_last_universe = -1;
  g_dirty = {D3SM_MAX_SIDE, 0, D3SM_MAX_SIDE, 0};
}

void ch_CopyTerrainMap(const d3sm_SuperMap* g) {
  const int32_t k = copy_of(g);
  if (k < 0 || !grid_ok(g) || !g_copy[k]) return;
  // Copied row by row with the grid's own stride, so one index serves both the copy and the cells.
  const int32_t nn = g->n * g->n;
  for (int32_t i = 0; i < nn; ++i) g_copy[k][i] = g->cells[i].terrain;
  g_copied[k] = universe_of_copy(k);
  g_copy_n[k] = g->n;
}

void ch_RefreshTerrainCopies() {
  if (d3_CurrentUniverse == g_last_universe) return;
  // Noted even if a grid turns out unusable below; ensure_copy makes up for it when the copy is
  // needed.
  g_last_universe = d3_CurrentUniverse;
  if (grid_ok(d3_Universes[0].walk_grid)) ch_CopyTerrainMap(d3_Universes[0].walk_grid);
  if (d3_CurrentUniverse != 0 && d3_CurrentUniversePtr && grid_ok(d3_CurrentUniversePtr->walk_grid))
    ch_CopyTerrainMap(d3_CurrentUniversePtr->walk_grid);
}

void ch_BlockCells(int32_t x, int32_t y, int32_t universe, uint8_t value, int32_t radius) {
  if (universe < 0 || universe >= D3_MAX_UNIVERSES || radius < 0) return;
  // Only these universes have a copy to restore from, so marks in another could not be taken back.
  if (universe != 0 && universe != d3_CurrentUniverse) return;
  d3sm_SuperMap* g = d3_Universes[universe].walk_grid;
  if (!grid_ok(g)) return;
  for (int32_t dy = -radius; dy <= radius; ++dy)
    for (int32_t dx = -radius; dx <= radius; ++dx) {
      const int32_t cx = x + dx, cy = y + dy;
      // Keeps a diamond, not a square: radius 1 covers 5 cells and radius 2 covers 13. The
      // outermost ring of the grid is left alone.
      if (std::abs(dx) + std::abs(dy) > radius || cx < 1 || cy < 1 || cx > g->n - 2 || cy > g->n - 2) continue;
      g->cells[cy * g->n + cx].terrain = value;
    }
  // Covers the whole box around the diamond, with the upper bound one past it: x 10 and radius 2
  // give 8 to 13. ch_RestoreCells trims it to the grid.
  g_dirty.x0 = std::min(g_dirty.x0, widen(x - radius));
  g_dirty.y0 = std::min(g_dirty.y0, widen(y - radius));
  g_dirty.x1 = std::max(g_dirty.x1, widen(x + radius + 1));
  g_dirty.y1 = std::max(g_dirty.y1, widen(y + radius + 1));
}

// g_dirty doesn't say which grid it belongs to, so marks on one grid must be restored before
// another is marked.
void ch_RestoreCells(d3sm_SuperMap* g) {
  const int32_t k = copy_of(g);
  if (k < 0 || !grid_ok(g) || !g_copy[k] || g_copy_n[k] != g->n) return;
  const int32_t x1 = std::min(g_dirty.x1, g->n), y1 = std::min(g_dirty.y1, g->n);
  for (int32_t y = std::max(g_dirty.y0, 0); y < y1; ++y)
    for (int32_t x = std::max(g_dirty.x0, 0); x < x1; ++x) g->cells[y * g->n + x].terrain = g_copy[k][y * g->n + x];
  g_dirty = {D3SM_MAX_SIDE, 0, D3SM_MAX_SIDE, 0};
}

// out needs room for CH_MAP_FOOTPRINT entries. They run cart, figure, waypoints, so that
// neighbours in the array are neighbours on the way and the corner step can compare them in pairs.
int32_t ch_MapFootprint(const ch_Character* c, ch_MapEntry* out) {
  if (!c || !c->object || !out) return 0;
  const d3sm_SuperMap* g = c->universe ? c->universe->walk_grid : nullptr;
  int32_t n = 0;
  if (has_cart(c)) out[n++] = map_entry(cart_pos(c), CH_MAP_CART);
  out[n++] = map_entry(c->object->pos, CH_MAP_POSITION);
  if (grid_ok(g) && walking(c)) {
    const int32_t index = index_of(c);
    // With a cart the following waypoint is reported too, as the figure and its cart take up more
    // of the way.
    for (int32_t k = 0; k < (has_cart(c) ? 2 : 1); ++k) {
      int32_t x = 0, y = 0;
      if (waypoint(c, index + k, &x, &y)) out[n++] = map_entry(cell_world(g, x, y), CH_MAP_PATH);
    }
  }
  // A diagonal step covers both cells it crosses.
  const int32_t straight = n;
  // straight is fixed beforehand so that added corners don't form pairs of their own.
  for (int32_t i = 0; i + 1 < straight && n + 2 <= CH_MAP_FOOTPRINT; ++i) {
    const ch_MapEntry& a = out[i];
    const ch_MapEntry& b = out[i + 1];
    if (std::abs(a.x - b.x) != 1 || std::abs(a.y - b.y) != 1) continue;
    const uint8_t kind = uint8_t(a.kind | CH_MAP_CORNER);
    // From (3,4) to (4,5) this adds (4,4) and (3,5). Both keep the kind bits of the first cell, so
    // the conflict rules treat them like it.
    out[n++] = {b.x, a.y, kind};
    out[n++] = {a.x, b.y, kind};
  }
  return n;
}

int32_t ch_CollectNearFigures(const ch_Character* c, ch_Character** out) {
  if (!c || !c->object || !out) return 0;
  int32_t n = 0;
  for (ch_Character* o : ch_Characters) {
    // Takes figures in table order, not by distance, and stops when out is full.
    if (n >= CH_AVOID_PARTNERS) break;
    if (!o || o == c || o->slot < 0 || !o->object || o->universe != c->universe || o->location_id != c->location_id)
      continue;
    if (o->object->type == D3_TYPE_HIDDEN) continue;
    const d3_Vec3 &a = o->object->pos, &b = c->object->pos;
    if (std::fabs(a.x - b.x) > kNearBox || std::fabs(a.y - b.y) > kNearBox || std::fabs(a.z - b.z) > kNearBox) continue;
    out[n++] = o;
  }
  return n;
}

// Returns the number of detour waypoints when the list was replaced, 0 when no detour was made or
// slowing down is enough, -1 when there is no walk or no way was found, and -2 when start and
// target are the same cell.
int32_t ch_GetNewPath(ch_Character* c, int32_t n, ch_Character* const* near) {
  if (!c || !c->object || !c->queue || c->queue->code != CH_ACTION_WALK || !ch_map) return -1;
  ch_Action* a = c->queue;
  ch_ActionSide* side = ch_SideOf(a);
  d3sm_SuperMap* g = ch_GetSuperMap(c);
  const int32_t u = ch_GetUniverse(c);
  if (!side || !side->path || side->path_length <= 0 || !grid_ok(g) || copy_of(g) < 0 || n <= 0 || !near) return 0;
  // Matches the size of avoid_partners, which is filled from near below.
  n = std::min(n, CH_AVOID_PARTNERS);

  // 1. The own cells on the figure map.
  const float cell = std::fabs(g->cell_x) > 0.0f ? std::fabs(g->cell_x) : 1.0f;
  // 50 units expressed in grid cells: 25-unit cells give 2. It is the base radius for the marks
  // and the free-cell searches.
  const int32_t w = std::min(int32_t(std::lround(50.0f / cell)), 10);
  ch_map->origin[0] = g->origin_x, ch_map->origin[1] = g->origin_y, ch_map->origin[2] = g->origin_z;
  ch_map->cell = kMapCell;
  const int32_t index = index_of(c), count = side->path_length;
  int32_t wx = 0, wy = 0;
  if (!waypoint(c, index, &wx, &wy)) return 0;
  const ch_MapEntry own_n = map_entry(cell_world(g, wx, wy), 0);
  const ch_MapEntry own_p = map_entry(c->object->pos, 0);
  const bool cart = has_cart(c);
  const ch_MapEntry own_c = cart ? map_entry(cart_pos(c), 0) : ch_MapEntry{INT32_MIN, INT32_MIN, 0};
  auto at = [](const ch_MapEntry& e, const ch_MapEntry& o) { return e.x == o.x && e.y == o.y; };

  // 2. The conflict rules, figure by figure, until a detour is asked for.
  int32_t r = 0;
  // r collects bits: 1 asks for a detour and ends the loop, while 2 and 4 mean slowing down and
  // let later figures still ask for a detour.
  for (int32_t i = 0; i < n && !(r & 1); ++i) {
    ch_Character* o = near[i];
    if (!o || !o->object) continue;
    ch_MapEntry fp[CH_MAP_FOOTPRINT];
    const int32_t m = ch_MapFootprint(o, fp);
    const bool o_walks = walking(o);
    for (int32_t k = 0; k < m; ++k) {
      const ch_MapEntry& e = fp[k];
      if ((e.kind & CH_MAP_PATH) && at(e, own_n)) {
        r = 1;
        break;
      }
      if (e.kind & CH_MAP_POSITION) {
        if (at(e, own_p)) {
          r = 5;
          break;
        }
        // The other is on the cell this one enters next: go around if it stands or already slows
        // for this one, otherwise slow down.
        if (at(e, own_n)) {
          if (!o_walks) {
            r = 5;
          } else if (partner_slows(o, c)) {
            r = 1;
          } else {
            slow_down(c, flat(c->object->pos, o->object->pos));
            r = 2;
          }
          break;
        }
        // A walker crossing this one's cart cell will move off by itself; only a standing figure
        // there forces a detour.
        if (o_walks) continue;
        if (cart && at(e, own_c)) {
          r = 1;
          break;
        }
        continue;
      }
      if (e.kind & CH_MAP_CART) {
        if (at(e, own_n)) {
          if (!o_walks) {
            r = 5;
            break;
          }
          if (partner_slows(o, c)) {
            r = 1;
          } else {
            slow_down(c, flat(c->object->pos, cart_pos(o)));
            r |= 4;
          }
          // Goes on with the footprint, so the figure's own position, which comes after its cart,
          // can still change r.
          continue;
        }
        if (cart && at(e, own_c)) {
          r = 1;
          break;
        }
      }
    }
  }
  // 3, 4. Who this one gives way to; slowing down needs nothing more.
  if (r == 0) return 0;
  // Cleared in full, so no pointer from an earlier and longer list is left behind the new entries.
  for (ch_AvoidPartner& p : c->avoid_partners) p = ch_AvoidPartner{};
  for (int32_t i = 0; i < n; ++i) c->avoid_partners[i] = {near[i], uint8_t(r)};
  if (!(r & 1)) return 0;

  // 5. The others as obstacles.
  c->speed_factor = std::max(c->speed_factor, 0.5f);
  // The copy is the only way back from the marks, so without it nothing is marked.
  if (!ensure_copy(g)) return 0;
  // Ways are marked first and positions second, because a later mark overwrites an earlier one
  // where they overlap.
  for (int32_t i = 0; i < n; ++i) {
    const ch_Character* o = near[i];
    if (!o || !o->object || !walking(o)) continue;
    const int32_t oc = ch_GetArea32(o->queue, CH_WALK_COUNT);
    // A cart trails behind, so marking starts two waypoints earlier: index 8 marks 6 and 7 with a
    // cart, 8 and 9 without.
    const int32_t from = std::max(ch_GetArea32(o->queue, CH_WALK_INDEX) - (has_cart(o) ? 2 : 0), 1);
    for (int32_t k = from; k < from + 2 && k <= oc; ++k) {
      int32_t x = 0, y = 0;
      // The last waypoint of a walk is marked like a standing figure, since the walker will stop
      // there.
      if (waypoint(o, k, &x, &y)) ch_BlockCells(x, y, u, k == oc ? kStandValue : kWalkValue, std::min(w, 3));
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const ch_Character* o = near[i];
    if (!o || !o->object) continue;
    int32_t x = 0, y = 0;
    const bool walks = walking(o);
    const ch_Action* head = o->queue;
    // False for an empty queue or a paused walk; only then is the figure's own cell marked with
    // kStandValue.
    const bool busy = head && (head->code != CH_ACTION_WALK || ch_GetArea32(head, CH_WALK_PAUSE) == -1);
    if (grid_cell(g, o->object->pos, &x, &y))
      ch_BlockCells(x, y, u, walks || busy ? kClearValue : kStandValue, walks ? w : std::min(w, 9));
    if (has_cart(o) && grid_cell(g, cart_pos(o), &x, &y)) ch_BlockCells(x, y, u, walks ? kClearValue : kStandValue, 2 * w);
  }

  // 6. The detour's target: up to 16 waypoints ahead, the rest of the list set aside.
  const int32_t target = std::max(std::min(index + kDetourAhead, count - 1), 1);
  int32_t tx = 0, ty = 0, sx = 0, sy = 0;
  waypoint(c, target, &tx, &ty);
  const uint8_t flags = a->area[CH_WALK_FLAGS];
  const bool exact = (flags & CH_WALK_EXACT_TARGET) != 0;
  const d3_Vec3 here = c->object->pos;
  const d3_Vec3 exact_pos{ch_GetAreaFloat(a, CH_WALK_EXACT), ch_GetAreaFloat(a, CH_WALK_EXACT + 4),
                          ch_GetAreaFloat(a, CH_WALK_EXACT + 8)};
  const int32_t limit = (u == 0 || d3_CurrentFloor) ? 5 * w : 2 * w;
  const uint32_t mode = uint32_t(flags) | CH_FREE_BEST;
  bool found = grid_cell(g, here, &sx, &sy);
  sx = std::clamp(sx, 1, g->n - 2);
  sy = std::clamp(sy, 1, g->n - 2);
  found = found && ch_FindFreeCell(g, &here, exact ? &exact_pos : &here, tx, ty, &tx, &ty, limit, mode);
  // The start is moved only when a standing figure's mark covers it.
  if (found && g->cells[sy * g->n + sx].terrain == kStandValue)
    found = ch_FindFreeCell(g, &here, exact ? &exact_pos : &here, sx, sy, &sx, &sy, limit, mode);

  // 7, 8. The search on the marked grid, the grid restored whatever came of it.
  pf_Path path{0, kPathCapacity, g_detour};
  if (found && (sx != tx || sy != ty)) found = pf_FindPath(&path, g, sx, sy, tx, ty, c->cost_set) != PF_NONE;
  // Comes before the result is looked at; a return between the first mark and this call would
  // leave the obstacles in the grid.
  ch_RestoreCells(g);
  if (!found) return -1;
  if (sx == tx && sy == ty) return -2;
  uint8_t thin[2 * kPathCapacity];
  int32_t detour = ch_ThinPath(path.cells, path.length, cell, thin, kPathCapacity);
  const int32_t rest = count - target;
  int32_t total = std::min(detour + rest, kPathCapacity);
  // The old list is freed only after the new one is filled, so a failed allocation leaves the walk
  // as it was.
  uint8_t* list = total > 0 ? static_cast<uint8_t*>(m_alloc_debug(uint32_t(2 * total), "ch:GetNewPath")) : nullptr;
  if (!list) return -1;
  std::memcpy(list, thin, size_t(2 * detour));
  // Appends the waypoints after the target: with target 21 of 40, 19 pairs are read from byte 42
  // on.
  std::memcpy(list + 2 * detour, side->path + 2 * target, size_t(2 * (total - detour)));
  // Drops the last waypoint when it equals the one before it, which would be a step of no length.
  if (total >= 2 && list[2 * total - 2] == list[2 * total - 4] && list[2 * total - 1] == list[2 * total - 3]) --total;
  m_free_debug(side->path);
  side->path = list;
  side->path_length = total;
  side->path_next = 0;
  ch_PutArea32(a, CH_WALK_COUNT, total);
  ch_PutArea32(a, CH_WALK_INDEX, 0);
  c->avoid_timer = kHoldSteps;
  // At least 1, so that a replaced list isn't mistaken for the 0 of an unchanged one.
  return std::max(detour, 1);
}
