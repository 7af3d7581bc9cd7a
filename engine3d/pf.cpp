// Grid path search: each side keeps an open list sorted by f, linked through the cells; the
// sides alternate one expansion each until they meet, and the parent links are then turned so
// that they lead from the start across the meeting to the goal. The stamp is 32 bits wide, so
// cells of an old search never count in a new one.
#include "engine3d/pf.h"

#include <cmath>

namespace {

// Finds a route between two cells of a walk grid, and separately a standable cell near a given
// one. pf_FindPath checks its arguments, loads grid, cost row and index geometry into g, and lets
// search alternate expand for the two sides; backtrack then reverses the start half, and the
// buffer is filled by following parent from the start. The helpers work on g and on the cells
// themselves, so g must be set before they run and the path read out before another search reuses
// the cells. ch_FindFreeCell uses neither g nor the node fields.
enum : uint8_t {
  OPEN = 1,
  CLOSED = 2,
  START_SIDE = 4,
  GOAL_SIDE = 8,
};

// A cell index is x + (y << shift), which needs a power-of-two side: with n = 64, shift is 6, mask
// is 63 and cell (3, 2) is 131. The counter must survive between searches, as it tells old node
// state from new.
struct Search {
  d3sm_Cell* cells = nullptr;
  int32_t n = 0, shift = 0;
  uint32_t mask = 0;
  uint32_t counter = 0;
  uint32_t meet = PF_NONE;
  const float* costs = nullptr;
  int32_t expanded = 0;
} g;

// Terrain beyond the table counts as impassable instead of reading past the cost row.
float cost_of(const d3sm_Cell& c) { return c.terrain < D3SM_TERRAIN_CLASSES ? g.costs[c.terrain] : -1.0f; }

void stamp_node(uint32_t k, uint8_t side) {
  d3sm_Cell& c = g.cells[k];
  c.stamp = g.counter;
  c.g = c.h = c.f = 0.0f;
  c.side = side;
  c.next = c.prev = c.parent = PF_NONE;
}

void unlink(uint32_t k, uint32_t& head) {
  d3sm_Cell& c = g.cells[k];
  if (c.prev != PF_NONE)
    g.cells[c.prev].next = c.next;
  else if (head == k)
    head = c.next;
  if (c.next != PF_NONE) g.cells[c.next].prev = c.prev;
  c.next = c.prev = PF_NONE;
}

// Before the first cell with a greater f; after the cells of equal f.
void insert_sorted(uint32_t k, uint32_t& head) {
  d3sm_Cell& c = g.cells[k];
  uint32_t before = PF_NONE, at = head;
  // Lowest f stays at the head: into 3, 5, 5, 8 a new 5 goes just before the 8.
  while (at != PF_NONE && !(g.cells[at].f > c.f)) {
    before = at;
    at = g.cells[at].next;
  }
  c.prev = before;
  c.next = at;
  if (before != PF_NONE)
    g.cells[before].next = k;
  else
    head = k;
  if (at != PF_NONE) g.cells[at].prev = k;
}

// Expands the head a of one side: the new head, a itself when the sides met, or none.
uint32_t expand(uint32_t a, uint32_t target, uint8_t own, uint8_t other, uint32_t& head) {
  ++g.expanded;
  d3sm_Cell& ca = g.cells[a];
  // The head leaves the list before its neighbours are looked at, so that unlink and insert_sorted
  // work on the remaining cells only.
  head = ca.next;
  if (head != PF_NONE) g.cells[head].prev = PF_NONE;
  ca.next = ca.prev = PF_NONE;
  ca.side = uint8_t((ca.side & ~OPEN) | CLOSED);
  const int32_t ax = int32_t(a & g.mask), ay = int32_t(a >> g.shift);
  const int32_t tx = int32_t(target & g.mask), ty = int32_t(target >> g.shift);
  for (const pf_Step& s : pf_Neighbours) {
    const int32_t nx = ax + s.dx, ny = ay + s.dy;
    if (nx < 0 || ny < 0 || nx >= g.n || ny >= g.n) continue;
    const uint32_t k = uint32_t(nx + (ny << g.shift));
    d3sm_Cell& c = g.cells[k];
    const bool current = c.stamp == g.counter;
    // The sides have met. Marking both cells with both flags is what lets search tell a returned a
    // from an ordinary new head, which carries one flag.
    if (current && (c.side & other)) {
      c.side |= own;
      ca.side |= other;
      g.meet = k;
      return a;
    }
    const float cost = cost_of(c);
    if (cost < 0.0f) continue;
    // A step is charged at the cost of the cell it enters: from g = 10 a diagonal step onto cost
    // 30 gives 10 + 42.43 = 52.43.
    const float tg = ca.g + s.length * cost;
    if (current && !(c.g > tg)) continue;
    float h;
    // h depends only on cell and target, so it is reused. The cell must leave the list before its
    // f changes, as it goes back in at a new place.
    if (current && (c.side & OPEN)) {
      h = c.h;
      unlink(k, head);
    } else {
      // Three columns and two rows away give h = 35. Terrain can cost as little as 0.5, so h may
      // exceed the real cost and the route found need not be the cheapest.
      h = float(std::abs(tx - nx) + std::abs(ty - ny)) * PF_HEURISTIC;
    }
    c.f = tg + h;
    c.g = tg;
    c.h = h;
    c.parent = a;
    // A closed cell takes the better g and parent but does not return to the open list, so it is
    // not expanded again.
    if (!(current && (c.side & CLOSED))) {
      // A cell of an older search starts with fresh flags.
      c.side = current ? uint8_t((c.side & ~other) | OPEN | own) : uint8_t(OPEN | own);
      c.stamp = g.counter;
      insert_sorted(k, head);
    }
    if (k == target) return head;
  }
  return head;
}

// Turns the parent chain from e back to its end so that it leads forward; e ends without one.
void backtrack(uint32_t e) {
  // With E's parent A and A's parent S, the result is S to A to E, and E ends with no parent. The
  // guard stops after as many steps as the grid has cells.
  uint32_t child = PF_NONE, at = e;
  const int32_t cells = g.n * g.n;
  for (int32_t guard = 0; at != PF_NONE && guard < cells; ++guard) {
    const uint32_t up = g.cells[at].parent;
    g.cells[at].parent = child;
    child = at;
    at = up;
  }
}

bool both_sides(uint32_t k) { return (g.cells[k].side & (START_SIDE | GOAL_SIDE)) == (START_SIDE | GOAL_SIDE); }

bool search(uint32_t s, uint32_t t) {
  ++g.counter;
  g.expanded = 0;
  stamp_node(s, OPEN | START_SIDE);
  // Start and goal in one cell give a path of one cell, even on impassable terrain, because costs
  // are checked later.
  if (s == t) return true;
  stamp_node(t, OPEN | GOAL_SIDE);
  // Both ends are checked here because expand tests for a meeting before it tests the cost.
  if (cost_of(g.cells[s]) < 0.0f || cost_of(g.cells[t]) < 0.0f) return false;
  uint32_t head_s = s, head_t = t;
  uint32_t a = s, b = t;
  for (;;) {
    a = expand(a, t, START_SIDE, GOAL_SIDE, head_s);
    if (a == PF_NONE) return false;
    if (both_sides(a)) {
      // The meeting cell belongs to the goal side, so its parents already lead to the goal; only
      // the chain from a back to the start is turned.
      backtrack(a);
      g.cells[a].parent = g.meet;
      return true;
    }
    b = expand(b, s, GOAL_SIDE, START_SIDE, head_t);
    if (b == PF_NONE) return false;
    if (both_sides(b)) {
      // Here the meeting cell belongs to the start side. backtrack clears its parent, so the link
      // to b must be set afterwards.
      backtrack(g.meet);
      g.cells[g.meet].parent = b;
      return true;
    }
  }
}

// This goes by terrain alone, so a cell accepted here can still be impassable in a cost set, such
// as terrain 10 in set 0.
bool walkable(const d3sm_Cell& c) { return c.terrain != D3SM_NO_GROUND && c.terrain != D3SM_BORDER; }

float distance(const d3_Vec3& a, const d3_Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

int32_t pf_LastExpanded() { return g.expanded; }

uint32_t pf_FindPath(pf_Path* path, d3sm_SuperMap* grid, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
                     int32_t cost_set) {
  if (path) path->length = 0;
  g.expanded = 0;
  // A side of at most 256 also keeps each coordinate within the single byte that the path buffer
  // gives it.
  if (!grid || !grid->cells || grid->n < D3SM_MIN_SIDE || grid->n > D3SM_MAX_SIDE) return PF_NONE;
  const int32_t n = grid->n;
  if (sx < 0 || sy < 0 || gx < 0 || gy < 0 || sx >= n || sy >= n || gx >= n || gy >= n) return PF_NONE;
  if (cost_set < 0 || cost_set >= PF_COST_SETS) return PF_NONE;
  g.cells = grid->cells;
  g.n = n;
  g.mask = uint32_t(n - 1);
  g.shift = 0;
  while ((1 << g.shift) < n) ++g.shift;
  g.costs = pf_CostSets[cost_set];
  g.meet = PF_NONE;
  const uint32_t s = uint32_t(sx + (sy << g.shift)), t = uint32_t(gx + (gy << g.shift));
  if (!search(s, t)) return PF_NONE;
  if (path && path->cells) {
    uint32_t at = s;
    while (at != PF_NONE && path->length < path->capacity) {
      path->cells[path->length * 2] = uint8_t(at & g.mask);
      path->cells[path->length * 2 + 1] = uint8_t(at >> g.shift);
      ++path->length;
      at = g.cells[at].parent;
    }
  }
  return s;
}

bool ch_FindFreeCell(const d3sm_SuperMap* grid, const d3_Vec3* from, const d3_Vec3* target, int32_t x, int32_t y,
                     int32_t* out_x, int32_t* out_y, int32_t limit, uint32_t mode) {
  if (!grid || !grid->cells || !out_x || !out_y) return false;
  *out_x = *out_y = -1;
  const int64_t n = grid->n;
  const bool exact = (mode & CH_FREE_EXACT) != 0, best_mode = (mode & (CH_FREE_BEST | CH_FREE_EXACT)) != 0;
  if (exact && x >= 0 && y >= 0 && x < n && y < n && walkable(grid->cells[int64_t(y) * n + x])) {
    *out_x = x;
    *out_y = y;
    return true;
  }
  d3_Vec3 ref = {0.0f, 0.0f, 0.0f};
  if (exact && target)
    ref = *target;
  else
    d3sm_SuperMap2_3D(grid, x, y, &ref);
  // Without a from point both distances are equal, and the score is twice the distance to the
  // reference point.
  const d3_Vec3 start = from ? *from : ref;
  float best = 1e11f;
  int64_t bx = -1, by = -1;
  for (int64_t r = 0; r < n && r < limit; ++r) {
    const int64_t j0 = y - r > 1 ? y - r : 1, j1 = y + r < n - 1 ? y + r : n - 1;
    for (int64_t j = j0; j <= j1; ++j) {
      // Each radius scans the whole diamond, not just its rim: at r = 2 the row next to the centre
      // row spans x - 1 to x + 1.
      const int64_t h = r - (y > j ? y - j : j - y);
      const int64_t i0 = x - h > 0 ? x - h : 0, i1 = x + h < n - 1 ? x + h : n - 1;
      for (int64_t i = i0; i <= i1; ++i) {
        if (!walkable(grid->cells[j * n + i])) continue;
        if (!best_mode) {
          *out_x = int32_t(i);
          *out_y = int32_t(j);
          return true;
        }
        d3_Vec3 w;
        d3sm_SuperMap2_3D(grid, int32_t(i), int32_t(j), &w);
        const float score = distance(w, start) + distance(w, ref);
        // The strict comparison keeps the first of equal scores, so inner cells seen again at a
        // larger radius change nothing.
        if (score < best) {
          best = score;
          bx = i;
          by = j;
        }
      }
    }
  }
  if (bx >= 0) {
    *out_x = int32_t(bx);
    *out_y = int32_t(by);
    return true;
  }
  *out_x = x;
  *out_y = y;
  return false;
}
