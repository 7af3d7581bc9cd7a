/*
 * Supplies a town's scene, from its scene file when the virtual file system has one, else from a
 * fixed table of named meshes. The loader is also the hook handed to init_SetStadtSceneLoader, and
 * it takes itself out of that hook while the file is read. The table serves a single town, so
 * another town without a file gets 0.
 */
#include "tools/towncheck/town_scene.h"

#include <cstdio>

#include "engine3d/d3.h"
#include "locations/lc_init.h"
#include "platform/path.h"
#include "platform/vfs.h"

namespace {

struct Item {
  const char* name;
  float x, y, z;
  const char* child; // a decoration below it, or null
};

// Where the town scene file puts them: 100 units a metre, the buildings on the ground at y = 8.
constexpr float kGround = 8.0f;
// At 100 units a metre, x 600 and z 900 put gb_Rathaus 6 m and 9 m from the origin. The floor
// itself lies at y = 0, below kGround.
constexpr Item kScene[] = {
    {"floor", 0, 0, 0, nullptr},
    {"gb_Marktplatz", -390, kGround, 200, "ub_MARKTSTAND_1"},
    {"gb_Rathaus", 600, kGround, 900, nullptr},
    {"gb_Ratssaal", 400, kGround, 200, nullptr},
    {"gb_Zunftpalast_Parfuem", 200, kGround, -1550, nullptr},
    {"gb_Wohnsitz_A", -1400, kGround, 100, nullptr},
    {"gb_Wohnsitz_B", -1400, kGround, -500, nullptr},
    {"gb_Wohnsitz_C", -1000, kGround, 1700, nullptr},
    {"gb_Patrizierhaus_A", -400, kGround, 1000, nullptr},
    {"gb_Patrizierhaus_B", 0, kGround, 1000, nullptr},
    {"gb_Patrizierhaus_C", 200, kGround, 1400, nullptr},
    {"gb_Schreinerei", 600, kGround, -200, nullptr},
    {"gb_Tischlerei", 1000, kGround, -200, nullptr},
    {"gb_Kunstschreinerei", 1400, kGround, -200, nullptr},
    {"gb_Gasthof", 1000, kGround, -1500, "dummy_TUER"},
    {"gb_Brunnen", -1000, kGround, -150, nullptr},
    {"gb_Kapelle", -1900, kGround, 1000, nullptr},
    {"gb_Garten", -2100, kGround, 300, nullptr},
    {"bk_HANDWERK_01", 1000, kGround, 800, "vg_BAUM_A"},
    {"bk_HANDWERK_02", 1150, kGround, 450, nullptr},
    {"bk_HANDWERK_03", 1000, kGround, 1200, nullptr},
    {"bk_HANDWERK_04", 1000, kGround, -650, nullptr},
    {"bk_WIRTSHAUS_GR_01", 600, kGround, 1450, nullptr},
    {"bk_KIRCHE_KL_01", -300, kGround, 1450, nullptr},
    {"bk_WOHNSITZ_KL_01", 100, kGround, -550, "vg_HECKE"},
};

} // namespace

int32_t tc_BuildDemoScene(const char* stadt) {
  // The comparison ignores case, so "augsburg" matches too.
  if (!stadt || path_CompareNoCase(stadt, "Augsburg") != 0) return 0;
  for (const Item& it : kScene) {
    d3_Object* o = SpawnObject(D3_TYPE_MESH, it.name);
    if (!o) return 0;
    d3_LinkRoot(o);
    d3_SetObjectPos3f(o, it.x, it.y, it.z);
    if (it.child) {
      d3_Object* c = SpawnObject(D3_TYPE_MESH, it.child);
      if (!c) return 0;
      // The child gets no position of its own here; it is only hung below its building.
      d3_LinkObject(o, c);
    }
  }
  return 1;
}

int32_t tc_LoadTownScene(const char* stadt) {
  if (!init_IsPlainName(stadt)) return 0;
  char name[PATH_MAX_LEN];
  snprintf(name, sizeof name, "scenes\\stadt_%s.ed3", stadt);
  // Opened only to learn whether the file exists, and closed again at once. Without a vfs_Root the
  // file counts as absent.
  tp_vfs_file* f = vfs_Root ? vfs_Tfopen(name, "rb", vfs_Root) : nullptr;
  if (f) {
    vfs_fclose(f);
    // With the hook empty, init_LoadStadtScene cannot come back into this function through it. The
    // hook is set again whatever the result, and a failed load is returned as it is, without
    // turning to the demo scene.
    init_SetStadtSceneLoader(nullptr);
    int32_t r = init_LoadStadtScene(stadt);
    init_SetStadtSceneLoader(tc_LoadTownScene);
    return r;
  }
  return tc_BuildDemoScene(stadt);
}
