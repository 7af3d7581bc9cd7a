// d3tree --demo | d3tree [--root DIR] FILE
// FILE: loads a scene (.ed3) or an object group (.ogr) through the virtual file system rooted
// at DIR (the built data set by default) and prints its tree, the floor (side, slots, height
// range, water regions with their cells) and the light and fog sets.
// --demo: builds a small tree in universe 0 (the main camera, lights named 'p', 'r' and 's', a dummy
// with children, a hidden mesh with made-up draw data of three levels), switches to another
// universe and back, and prints every object: name, type and saved type, flag bytes, world
// position and angles, and from the camera its box code and level of detail.
#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_scene.h"
#include "platform/vfs.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/bio.h"
#include "platform/mem.h"

namespace {

// Makes or loads an object tree in the engine's current universe and lists it through one walk
// callback, which also runs level selection and clipping against the current camera. Both modes
// start the core, create the cameras, fill the tree, walk it, and start the core again to finish.
// Only then does main count the memory blocks still held, and a single one left turns the run into
// a failure. The tool thus checks the engine's cleanup as well as showing its data.
void exit_proc() {}

int usage() {
  fprintf(stderr, "usage: d3tree --demo | d3tree [--root DIR] FILE\n");
  return 2;
}

// A geometry of one point and one polygon inside the box -5..5 (no texture, no release).
d3_Point box_points[1 + 8];
d3_Poly box_poly;
// Shared by the levels of all the demo meshes. It lives in static storage, as its points and
// polygon do, so it adds nothing to the block count main checks.
d3_StockObject box_stock;

void make_stock() {
  box_points[0].pos = {0, 0, 0};
  // The eight corners follow the one real point. Bit 0 of i picks the side in x, bit 1 in y and
  // bit 2 in z: corner 5 is (5, -5, 5), corner 0 has all the low sides and corner 7 all the high
  // ones.
  for (int i = 0; i < 8; ++i)
    box_points[1 + i].pos = {(i & 1) ? 5.0f : -5.0f, (i & 2) ? 5.0f : -5.0f, (i & 4) ? 5.0f : -5.0f};
  std::snprintf(box_stock.name, sizeof box_stock.name, "demo_box");
  box_stock.points = box_points;
  box_stock.point_count = 1;
  box_stock.polys = &box_poly;
  box_stock.poly_count = 1;
  box_stock.box = d3_TransformBoxCorners;
  box_stock.transform = d3_TransformLOD;
}

// Three levels of detail on the stock geometry, the points and polygons of each made here.
void fabricate_levels(d3_Object* o) {
  AddObjectDrawData(o);
  // The draw data may be missing after the call above; the object then stays without levels, and
  // print_cb leaves out its box and level.
  if (!o->draw) return;
  for (int n = 0; n < 3; ++n) {
    d3_LOD& l = o->draw->lods[n];
    l.geometry = &box_stock;
    l.point_count = 1;
    l.poly_count = 1;
    // Room for the corners as well as the point, matching the layout of box_points, though
    // point_count says 1. These arrays come from the counted memory layer, unlike the stock
    // geometry, so they show up as blocks left if the object's cleanup misses them.
    l.points = static_cast<d3_DrawPoint*>(m_alloc_debug(sizeof(d3_DrawPoint) * (1 + 8), "d3tree:points"));
    l.polys = static_cast<d3_DrawPoly*>(m_alloc_debug(sizeof(d3_DrawPoly), "d3tree:polys"));
    if (l.points) l.points[0].src = &box_points[0];
    // All three corners of the polygon are the same point, the only one there is. Either
    // allocation may have failed, so both are checked.
    if (l.polys && l.points) l.polys[0].p[0] = l.polys[0].p[1] = l.polys[0].p[2] = &l.points[0];
  }
  o->draw->lod_count = 3;
  o->lod = &o->draw->lods[0];
}

// Position and angles are relative to the parent, and a null parent puts the object at the top of
// the tree. Returns null if the object cannot be made, before anything is linked.
d3_Object* add(uint8_t type, const char* name, d3_Object* parent, d3_Vec3 pos, d3_Vec3 angles) {
  d3_Object* o = SpawnObject(type, name);
  if (!o) return nullptr;
  d3_LinkObject(parent, o);
  d3_SetObjectPos(o, &pos);
  d3_SetObjectAngles(o, &angles);
  return o;
}

// Indents by two columns for each ancestor, counted up the parent links, so a child of "house"
// starts at column 2. The position and angles printed are the world ones worked out from the
// chain, not the values stored in the object.
int32_t print_cb(d3_Object* o, void*) {
  int depth = 0;
  for (const d3_Object* p = o->parent; p; p = p->parent) ++depth;
  d3_Vec3 pos, angles;
  d3_GetWorldPos(o, &o->pos, &pos);
  d3_GetWorldAngles(o, &angles);
  printf("%*s%-20s type %u saved %u  flags %02X %02X %02X %02X  world (%.2f, %.2f, %.2f)  angles (%.3f, %.3f, %.3f)",
         2 * depth, "", o->name, unsigned(o->type), unsigned(o->saved_type), unsigned(o->flags_a),
         unsigned(o->flags_b), unsigned(o->flags_c), unsigned(o->flags_d), double(pos.x), double(pos.y),
         double(pos.z), double(angles.x), double(angles.y), double(angles.z));
  // Listing changes the object: the chosen level is stored first, because the clip call below
  // works on o->lod. If no level is chosen, the clip uses the one the object already had and the
  // level prints as -1. Otherwise the number is the entry's distance from the start of lods, so
  // the second entry prints 1.
  if (o->draw && d3_CurrentCamera) {
    d3_LOD* lod = d3_SelectLOD(o);
    if (lod) o->lod = lod;
    uint8_t code = d3_ClipObject(o, o->lod, d3_CurrentCamera);
    printf("  box %02X  level %d", unsigned(code), lod ? int(lod - o->draw->lods) : -1);
  }
  printf("\n");
  return 1;
}

int demo() {
  make_stock();
  d3_StartCore();
  d3_CreateEditorCameras();
  d3_Object* cam = d3_MainCamera;
  // From z -1500 the house at z 500 is 2000 away in depth and the far tower at 7000 is 8500, so
  // level selection is tried at two quite different distances.
  d3_SetObjectPos3f(cam, 0, 200, -1500);
  d3_SetObjectAngles3f(cam, 0.1f, 0, 0);
  add(D3_TYPE_LIGHT, "psun_direction", nullptr, {0, 1000, 0}, {0.8f, 0.3f, 0});
  add(D3_TYPE_LIGHT, "rlamp_market", nullptr, {120, 40, 300}, {0, 0, 0});
  add(D3_TYPE_LIGHT, "sshadow_light", nullptr, {-400, 800, 200}, {1.0f, -0.5f, 0});
  d3_Object* house = add(D3_TYPE_DUMMY, "house", nullptr, {300, 0, 500}, {0, 1.2f, 0});
  add(D3_TYPE_DUMMY, "dummy_TRANSPORTER", house, {0, 0, 40}, {0, 0, 0});
  d3_Object* roof = add(D3_TYPE_MESH, "roof", house, {0, 60, 0}, {0, 0, 0.2f});
  fabricate_levels(roof);
  d3_Object* far = add(D3_TYPE_MESH, "far_tower", nullptr, {0, 0, 7000}, {0, 0, 0});
  fabricate_levels(far);
  d3_Object* hidden = add(D3_TYPE_MESH, "!hidden_cart", house, {-30, 0, 0}, {0, 0, 0});
  fabricate_levels(hidden);
  // Hidden only after it is linked and has its levels, so it differs from the visible meshes in
  // nothing but the hiding.
  d3_ShowObject(hidden, false);

  // Leaves universe 0 and comes back before the listing, so the tree printed below has been
  // through a switch. The camera is checked for null, as the other universe may have none.
  d3_Hook.d3_SetUniverse(12, false);
  printf("universe %d: camera %s\n", int(d3_CurrentUniverse), d3_CurrentCamera ? d3_CurrentCamera->name : "none");
  d3_Hook.d3_SetUniverse(0, false);
  printf("universe %d:\n", int(d3_CurrentUniverse));
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_ALL, print_cb, nullptr);
  // Done before returning, so that main's block count is taken after the core has started afresh.
  d3_StartCore();
  return 0;
}

void print_floor(const d3_fl_Floor* f) {
  // The limits start crossed, so the first heights pull both into place: 12 and 40 give 12..40.
  int lo = 255, hi = 0;
  const int32_t nn = f->size * f->size;
  for (int32_t k = 0; k < nn; ++k) {
    lo = f->heights[k] < lo ? f->heights[k] : lo;
    hi = f->heights[k] > hi ? f->heights[k] : hi;
  }
  printf("floor %s: N %d, cell %.1f, height scale %.2f, heights %d..%d, origin (%.1f, %.1f, %.1f)\n", f->name,
         int(f->size), double(f->axisX.x), double(f->axisY.y), lo, hi, double(f->origin.x), double(f->origin.y),
         double(f->origin.z));
  for (int32_t k = 0; k < D3_FL_SLOTS; ++k)
    if (f->textureNames[k][0]) printf("  slot %d %s%s\n", int(k), f->textureNames[k], k == f->waterSlot ? " (water)" : "");
  // Regions are noted per water polygon, and a cell has two, so the loop takes the first of each
  // pair: a count of 6 visits 0, 2 and 4 and adds 3 cells. Blocks without a region list are passed
  // over, and so are region numbers beyond the array.
  int32_t cells[D3_FL_MAX_REGIONS] = {};
  for (const d3_fl_Block& b : f->blocks)
    for (int32_t p = 0; b.waterPolyRegions && p < b.waterPolyCount; p += 2)
      if (b.waterPolyRegions[p] < D3_FL_MAX_REGIONS) ++cells[b.waterPolyRegions[p]];
  printf("  water regions %d\n", int(f->waterRegionCount));
  for (int32_t i = 0; f->waterRegions && i < f->waterRegionCount; ++i) {
    const d3_fl_WaterRegion& r = f->waterRegions[i];
    printf("  region %d: %d cells, texture %s, alpha %u, sound %u\n", int(i), int(cells[i]),
           r.texture ? r.texture->name : "none", unsigned(r.alpha), unsigned(r.sound));
  }
}

// Every light set carries its own fog sets, so the fog lines are printed under the set they belong
// to.
void print_sets() {
  for (int32_t n = 0; n < D3_LIGHT_SETS; ++n) {
    const d3_LightSet& s = d3_LightSets[n];
    printf("light set %d: ambient (%.0f, %.0f, %.0f) point light (%.0f, %.0f, %.0f)\n", int(n), double(s.ambient.x),
           double(s.ambient.y), double(s.ambient.z), double(s.point_light.x), double(s.point_light.y),
           double(s.point_light.z));
    for (int32_t k = 0; k < D3_FOG_SETS; ++k)
      printf("  fog %d: %06X %.0f..%.0f\n", int(k), unsigned(s.fog[k].colour), double(s.fog[k].start),
             double(s.fog[k].end));
  }
}

// The file system is mounted before the core starts, and a root that cannot be mounted returns at
// once with nothing else to undo. A failed load does not return early: it still goes through the
// closing steps.
int show(const char* root, const char* file) {
  if (!vfs_init(root, VFS_MODE_KEEPCASE)) {
    fprintf(stderr, "d3tree: no data set at %s\n", root);
    return 1;
  }
  d3_StartCore();
  d3_CreateEditorCameras();
  const size_t len = std::strlen(file);
  // The length test keeps the pointer inside the string for short names. It asks for more than 4,
  // so a file called just ".ogr" is taken as a scene, like any name with another ending.
  const bool group = len > 4 && bio_NameCompare(file + len - 4, ".ogr") == 0;
  int status = 0;
  if (group) {
    if (!d3_LoadGroup(file, nullptr, nullptr)) status = 1;
  } else if (!d3_LoadScene(file, nullptr, nullptr, file)) {
    status = 1;
  }
  if (status) {
    fprintf(stderr, "d3tree: cannot load %s\n", file);
  } else {
    printf("%s %s: camera %s, walk-grid side %d\n", group ? "group" : "scene", file,
           d3_CurrentCamera ? d3_CurrentCamera->name : "none", int(d3_CurrentUniversePtr->walk_grid_side));
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_ALL, print_cb, nullptr);
    if (d3_CurrentFloor) print_floor(d3_CurrentFloor);
    if (!group) print_sets();
  }
  // Runs after a failed load too, so whatever had been built by then is not left to main's block
  // count.
  d3_StartCore();
  vfs_exit(0);
  return status;
}

} // namespace

int main(int argc, char** argv) {
  const char* root = VOBRA_GAMEDATA_DEFAULT;
  const char* file = nullptr;
  bool run_demo = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--demo") == 0)
      run_demo = true;
    else if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc)
      root = argv[++i];
    else if (!file && argv[i][0] != '-')
      file = argv[i];
    else
      return usage();
  }
  // Equal means both or neither were given; exactly one of --demo and a file name is accepted.
  if (run_demo == (file != nullptr)) return usage();
  host_SetHeadless(true);
  err_Start(exit_proc, nullptr, nullptr, 0);
  m_init(4096);
  int status = run_demo ? demo() : show(root, file);
  // Has to stand after the demo or show has finished and before m_shutdown ends the memory layer
  // that keeps the count.
  if (m_GetStats().cur_blocks != 0) {
    fprintf(stderr, "d3tree: %d blocks left\n", int(m_GetStats().cur_blocks));
    status = 1;
  }
  m_shutdown();
  err_Stop();
  return status;
}
