// Roads to new buildings: the working grid, the searches from the site's front and the door,
// the front line and the painting into the floor.
#include "town/rd.h"

#include <cmath>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_town_scene.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"
#include "locations/lc_commands.h"
#include "platform/path.h"
#include "town/town_services.h"

namespace {

constexpr uint8_t kStrasse = 6;
constexpr uint8_t kWeg = D3SM_BLOCKED; // the "WEG" floor class
constexpr int32_t kKostenSatz = 3;
// World units: a dummy farther than this from the new building is not taken as its site.
constexpr float kNahe = 100.0f;
constexpr int32_t kKurz = 5; // a first path shorter than this is extended

struct Zelle {
  int32_t x, y;
};

// The grid cell of a world point (truncated); false outside.
bool to_grid(const d3sm_SuperMap* g, const d3_Vec3& w, Zelle* out) {
  if (!(g->cell_x != 0.0f) || !(g->cell_z != 0.0f)) return false;
  const float gx = (w.x - g->origin_x) / g->cell_x, gz = (w.z - g->origin_z) / g->cell_z;
  if (!(gx >= 0.0f && gx < float(g->n) && gz >= 0.0f && gz < float(g->n))) return false;
  out->x = int32_t(gx);
  out->y = int32_t(gz);
  return true;
}

d3sm_Cell& cell(d3sm_SuperMap* g, int32_t x, int32_t y) { return g->cells[size_t(y) * size_t(g->n) + size_t(x)]; }

// Adds cells to the collected path. Both arrays hold x, y byte pairs while laenge counts cells,
// hence the factor 2. Cells beyond RD_PFAD_ZELLEN are dropped silently.
void append(rd_WegArbeit* w, const uint8_t* cells, int32_t n) {
  for (int32_t i = 0; i < n && w->laenge < RD_PFAD_ZELLEN; ++i, ++w->laenge) {
    w->pfad[2 * w->laenge] = cells[2 * i];
    w->pfad[2 * w->laenge + 1] = cells[2 * i + 1];
  }
}

// The search from a cell to the nearest road cell into the buffer; its length, 0 when none.
int32_t search(rd_WegArbeit* w, Zelle from) {
  d3sm_SuperMap* g = w->grid;
  w->puffer.length = 0;
  // Larger than any squared distance inside the grid, which is at most 2*(n-1)*(n-1), so the first
  // road cell found is accepted.
  int64_t best = 2 * int64_t(g->n) * int64_t(g->n);
  Zelle ziel{-1, -1};
  for (int32_t y = 0; y < g->n; ++y)
    for (int32_t x = 0; x < g->n; ++x) {
      const uint8_t t = cell(g, x, y).terrain;
      if (t != kStrasse && t != kWeg) continue;
      const int64_t dx = x - from.x, dy = y - from.y, d = dx * dx + dy * dy;
      // Strictly less: among equally near cells the one with the lowest y, then the lowest x,
      // wins.
      if (d < best) {
        best = d;
        ziel = {x, y};
      }
    }
  if (ziel.x < 0) return 0;
  if (pf_FindPath(&w->puffer, g, from.x, from.y, ziel.x, ziel.y, kKostenSatz) == PF_NONE) return 0;
  return w->puffer.length > 0 ? w->puffer.length : 0;
}

struct DummySuche {
  const char* name;
  size_t len;
  d3_Vec3 at;
  d3_Object* found;
};

// Walk callback: returns 1 for an object that does not fit and 0 once found is set. The name has
// to begin with the wanted one, either directly or after one leading character, and the object has
// to lie within kNahe of the building.
int32_t find_dummy(d3_Object* o, void* user) {
  auto* s = static_cast<DummySuche*>(user);
  const bool named = std::strncmp(o->name, s->name, s->len) == 0 ||
                     (o->name[0] && std::strncmp(o->name + 1, s->name, s->len) == 0);
  if (!named) return 1;
  d3_Vec3 p{};
  d3_GetWorldPos(o, &o->pos, &p);
  if (!d3_IsNear(&p, &s->at, kNahe)) return 1;
  s->found = o;
  return 0;
}

// The site's box: by its own name, else the longest listed site name it begins with.
const stadt_Bauplatz* site_box(const d3_Object* site) {
  const char* name = site->name[0] == '!' ? site->name + 1 : site->name;
  if (const stadt_Bauplatz* b = rd_FindBauplatz(name)) return b;
  const stadt_Bauplatz* best = nullptr;
  size_t best_len = 0;
  for (int i = 0; i < stadt_BauplatzCount && i < TOWN_MAX_BAUPLAETZE; ++i) {
    // strnlen, as a name may fill its array without a terminator. An empty name has length 0 and
    // can never beat best_len. With "haus" and "haus_alt" listed, a site called "haus_alt2" gets
    // the box of "haus_alt".
    const size_t len = strnlen(stadt_Bauplaetze[i].name, sizeof stadt_Bauplaetze[i].name);
    if (len > best_len && path_CompareNoCaseN(name, stadt_Bauplaetze[i].name, len) == 0) {
      best = &stadt_Bauplaetze[i];
      best_len = len;
    }
  }
  return best;
}

// Takes grid coordinates with fractions. Points off the grid and NaN are ignored, so callers may
// sample a box that sticks out over the edge.
void block(d3sm_SuperMap* g, float x, float y) {
  if (!(x >= 0.0f && x < float(g->n) && y >= 0.0f && y < float(g->n))) return;
  cell(g, int32_t(x), int32_t(y)).terrain = D3SM_NO_GROUND;
}

// Floor and search grid can differ in cell size, so each path cell goes through the world position
// of its centre to a floor cell. The 3 by 3 block around that is painted, clipped at the border:
// floor cell 10, 20 fills columns 9 to 11 and rows 19 to 21, while 0, 0 fills only four cells.
void paint(d3_fl_Floor* f, const d3sm_SuperMap* g, const uint8_t* cells, int32_t n, int32_t layer) {
  if (!(f->axisX.x != 0.0f) || !(f->axisZ.z != 0.0f)) return;
  for (int32_t k = 0; k < n; ++k) {
    const float wx = g->origin_x + (float(cells[2 * k]) + 0.5f) * g->cell_x;
    const float wz = g->origin_z + (float(cells[2 * k + 1]) + 0.5f) * g->cell_z;
    const float fi = std::floor((wx - f->origin.x) / f->axisX.x), fl = std::floor((wz - f->origin.z) / f->axisZ.z);
    if (!(fi >= 0.0f && fi < float(f->size) && fl >= 0.0f && fl < float(f->size))) continue;
    for (int32_t j = -1; j <= 1; ++j)
      for (int32_t i = -1; i <= 1; ++i) {
        const int32_t x = int32_t(fi) + i, y = int32_t(fl) + j;
        if (x < 0 || y < 0 || x >= f->size || y >= f->size) continue;
        f->texinfo[size_t(y) * size_t(f->size) + size_t(x)] = uint8_t(layer);
      }
  }
}

} // namespace

int32_t rd_GetWegLayer(const d3_fl_Floor* f) {
  if (!f) return RD_LAYER_DEFAULT;
  for (int32_t i = 0; i < D3_FL_SLOTS; ++i)
    if (std::strncmp(f->textureNames[i], "EINFACHER_WEG", D3_NAME_SIZE) == 0) return i;
  return RD_LAYER_DEFAULT;
}

// When the floor lacks the path texture, this counts the cells of RD_LAYER_DEFAULT.
int32_t rd_CountWegCells(const d3_fl_Floor* f) {
  if (!f || !f->texinfo || f->size <= 0) return 0;
  const uint8_t layer = uint8_t(rd_GetWegLayer(f));
  int32_t n = 0;
  for (size_t k = 0; k < size_t(f->size) * size_t(f->size); ++k) n += f->texinfo[k] == layer;
  return n;
}

// Closes the grid cells under a site. The four base corners are turned into grid coordinates and
// the quad between them is sampled, so a rotated site is covered too.
void rd_AllBauplatzToSupermap(rd_WegArbeit* w, d3_Object* site) {
  if (!w || !w->grid || !w->grid->cells || !site) return;
  const stadt_Bauplatz* b = site_box(site);
  if (!b) return;
  const float lo[3] = {b->unten[0], b->unten[1], b->unten[2]}, hi[3] = {b->oben[0], b->oben[1], b->oben[2]};
  const d3_Vec3 corner[4] = {
      {lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], lo[1], hi[2]}, {lo[0], lo[1], hi[2]}};
  d3sm_SuperMap* g = w->grid;
  float px[4], py[4];
  for (int k = 0; k < 4; ++k) {
    d3_Vec3 world{};
    d3_ObjectPointToWorld(site, &corner[k], &world);
    px[k] = (world.x - g->origin_x) / g->cell_x;
    py[k] = (world.z - g->origin_z) / g->cell_z;
    // This also catches a cell size of zero, whose division gives infinity or NaN.
    if (!std::isfinite(px[k]) || !std::isfinite(py[k])) return;
  }
  const float a = std::hypot(px[1] - px[0], py[1] - py[0]), c = std::hypot(px[2] - px[3], py[2] - py[3]);
  const float longer = a > c ? a : c;
  // A box far larger than the grid is sampled only as finely as the grid needs.
  const float cap = 4.0f * float(g->n);
  // About two samples per cell, so that no cell in between is skipped: a side of 4.3 cells gives 2
  // * int(5.2) = 10 steps of 0.43. A tiny side gives 0, which the next line raises to 1 to keep
  // the division by nr valid.
  const int32_t rows = 2 * int32_t((longer < cap ? longer : cap) + 0.9f);
  const int32_t nr = rows < 1 ? 1 : rows;
  for (int32_t r = 0; r <= nr; ++r) {
    const float t = float(r) / float(nr);
    const float ax = px[0] + (px[1] - px[0]) * t, ay = py[0] + (py[1] - py[0]) * t;
    const float bx = px[3] + (px[2] - px[3]) * t, by = py[3] + (py[2] - py[3]) * t;
    const float len = std::hypot(bx - ax, by - ay);
    const int32_t steps = 2 * int32_t((len < cap ? len : cap) + 0.9f);
    const int32_t ns = steps < 1 ? 1 : steps;
    for (int32_t s = 0; s <= ns; ++s) {
      const float u = float(s) / float(ns);
      block(g, ax + (bx - ax) * u, ay + (by - ay) * u);
    }
  }
}

// Returns 1 when the road was painted, else 0. The floor is not touched before all three searches
// have succeeded, but the grid is altered even on failure: sites are closed and the front line may
// be marked as road.
int rd_LayWegAuf(d3_fl_Floor* floor, d3sm_SuperMap* grid, d3_Object* obj, int prototype) {
  if (!floor || !floor->texinfo || floor->size <= 0 || !grid || !grid->cells || grid->n <= 0 || !obj) return 0;
  // Pairs of bytes: a grid wider than 256 cells cannot be written into a path.
  if (grid->n > 256) return 0;
  d3_TownScene town;
  static rd_WegArbeit w; // 4 KB of buffers; main thread only
  // The static work record still holds the last call's path, so it is cleared first; the buffer
  // description is set after that, since clearing wipes it.
  w = rd_WegArbeit{};
  w.floor = floor;
  w.grid = grid;
  w.layer = rd_GetWegLayer(floor);
  w.puffer = {0, RD_PFAD_ZELLEN, w.puffer_zellen};

  d3_Object* sites[256];
  const int n = lc_FindFreeBauplaetze(nullptr, sites, 256);
  // Sites are closed before any search, so road cells inside them are no longer targets either.
  for (int i = 0; i < n && i < 256; ++i)
    if (sites[i]) rd_AllBauplatzToSupermap(&w, sites[i]);

  char name[LC_BAUPLATZ_NAME] = {};
  if (!lc_GetBauplatzName(prototype, name) || !name[0]) return 0;
  name[LC_BAUPLATZ_NAME - 1] = 0;
  DummySuche such{name, std::strlen(name), {}, nullptr};
  d3_GetWorldPos(obj, &obj->pos, &such.at);
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_HIDDEN | D3_WALK_DUMMY, find_dummy, &such);
  if (!such.found) return 0;
  const stadt_Bauplatz* box = site_box(such.found);
  if (!box) return 0;

  // The two ends of the front, in the site's own coordinates, each one floor cell inside the box
  // along its low z side.
  const float cw = floor->axisX.x, cd = floor->axisZ.z;
  const d3_Vec3 local[2] = {{box->unten[0] + cw, box->unten[1], box->unten[2] + cd},
                            {box->oben[0] - cw, box->unten[1], box->unten[2] + cd}};
  Zelle start[2];
  for (int k = 0; k < 2; ++k) {
    d3_Vec3 world{};
    d3_ObjectPointToWorld(such.found, &local[k], &world);
    if (!to_grid(grid, world, &start[k])) return 0;
  }
  const int32_t first = search(&w, start[0]);
  if (first == 0) return 0;
  append(&w, w.puffer_zellen, first);
  // The second search writes the same buffer: the first stays in the collected path.
  const int32_t second = search(&w, start[1]);
  if (second == 0) return 0;
  // From kKurz cells on only the shorter path is kept, the first on a tie; a first path below that
  // keeps both. Lengths 12 and 8 leave the second, 8 and 12 the first, 3 and 9 both with 12 cells
  // together.
  if (first > second && first >= kKurz) w.laenge = 0;
  if (first < kKurz || first > second) append(&w, w.puffer_zellen, second);

  // The front line, cell by cell along its longer axis.
  const int32_t dx = start[1].x - start[0].x, dy = start[1].y - start[0].y;
  // Zero when both ends fall into the same cell; the loop then adds that one cell and the division
  // is skipped. With dx 6 and dy 2 there are 6 steps, and step 3 lies at +3, +1.
  const int32_t steps = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
  for (int32_t s = 0; s <= steps; ++s) {
    const int32_t x = steps ? start[0].x + int32_t(std::lround(float(dx) * float(s) / float(steps))) : start[0].x;
    const int32_t y = steps ? start[0].y + int32_t(std::lround(float(dy) * float(s) / float(steps))) : start[0].y;
    const uint8_t c[2] = {uint8_t(x), uint8_t(y)};
    append(&w, c, 1);
    // Marked as road so that the door's search can end at the front line. This has to follow the
    // two front searches, which would otherwise find their own start cell as the nearest road.
    cell(grid, x, y).terrain = kStrasse;
  }

  d3_Object* tuer = d3_FindObject(obj, D3_WALK_ALL, "dummy_TUER", nullptr);
  d3_Object* door = tuer ? tuer : obj;
  d3_Vec3 at{};
  d3_GetWorldPos(door, &door->pos, &at);
  int32_t tx = 0, ty = 0;
  if (!d3sm_3D2SuperMap(grid, &at, &tx, &ty, nullptr)) return 0;
  // Reuses the search buffer; the front paths are already copied into w.pfad, so both can be
  // painted below.
  const int32_t door_len = search(&w, {tx, ty});
  if (door_len == 0) return 0;

  paint(floor, grid, w.pfad, w.laenge, w.layer);
  paint(floor, grid, w.puffer_zellen, door_len, w.layer);
  if (!(floor->flags & 0x02)) PrepareFloor(floor);
  return 1;
}

// Works on a grid of its own, freed whether or not the road was laid, so the closed sites and the
// marked front never reach d3sm_TownGrid.
int rd_LayWeg(d3_Object* obj, int prototype) {
  if (!obj) return 0;
  d3_TownScene town;
  d3_fl_Floor* floor = d3_TownFloor;
  if (!floor) return 0;
  const int32_t side = d3sm_TownGrid ? d3sm_TownGrid->n : 256;
  d3sm_SuperMap* grid = d3sm_Create(floor, side, D3SM_WALK_GRID);
  if (!grid) return 0;
  const int laid = rd_LayWegAuf(floor, grid, obj, prototype);
  d3sm_Free(grid);
  return laid;
}
