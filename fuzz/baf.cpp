// Binary animation files (.baf): the bytes read as a stream, which then plays in a slot of a
// four-point mesh for a few steps and is blended.
#include <cstdint>

#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_baf.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_morph.h"
#include "fuzz/fuzz_util.h"
#include "platform/vfs.h"
#include "tests/fixtures/baf_writer.h"

namespace {

// Loads the input as an animation stream and plays it on a mesh built by hand. The seeds have
// three frames, with their four points in one mesh or split over two, and one seed also declares
// faces. Each input is loaded twice, without and with accumulation; a stream that loads is added
// to the stock, attached by name, stepped, set to extreme frames and freed again.
bafw_File seed(int32_t meshes) {
  bafw_File f;
  for (int k = 0; k < 3; ++k) {
    bafw_Frame fr;
    for (int m = 0; m < meshes; ++m) {
      bafw_Mesh mesh;
      mesh.time = 10 * k;
      for (int i = 0; i < 4 / meshes; ++i) mesh.points.push_back({float(i), float(k), 0});
      fr.meshes.push_back(mesh);
    }
    fr.root_pos = {float(k), 0, 0};
    fr.tags = {{"hand", {1, 2, 3}, {0, 0.5f, 0}}};
    f.frames.push_back(fr);
  }
  f.tag_count = 1;
  if (meshes > 1) f.meshes = meshes, f.fixed_points = 4;
  f.loop_first = 1;
  return f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  bafw_File faces = seed(1);
  faces.faces_present = 1;
  faces.frames[0].meshes[0].faces = 2;
  fz_SeedCorpus(*argc, *argv, {fz_Bytes(bafw_Make(seed(1))), fz_Bytes(bafw_Make(seed(2))), fz_Bytes(bafw_Make(faces))});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  if (fz_WriteFile("in.baf", data, size).empty() || !vfs_init(fz_Dir().c_str(), VFS_MODE_UPPER)) return 0;
  for (bool accumulate : {false, true}) {
    tp_veranimstream* s = d3_LoadBinaryAnimStream("in.baf", "in", accumulate);
    if (!s) continue;
    d3_AddAnimStream(s);
    static d3_Point points[12];
    // Two triangles over points 0 to 3 form a quad, matching the counts set below.
    static d3_Poly polys[2] = {{{}, {0, 1, 2}, -1, -1, {}}, {{}, {0, 2, 3}, -1, -1, {}}};
    d3_StockObject geometry{};
    geometry.points = points;
    geometry.point_count = 4;
    geometry.polys = polys;
    geometry.poly_count = 2;
    d3_Object* o = SpawnObject(D3_TYPE_MESH, "m");
    AddObjectDrawData(o);
    d3_LOD* lod = &o->draw->lods[0];
    lod->geometry = &geometry;
    lod->point_count = 4;
    lod->poly_count = 2;
    d3_AllocObjectPolys(lod);
    for (int i = 0; i < 4; ++i) lod->points[i].src = &points[i];
    o->lod = lod;
    // The accumulate flag picks the entry: 0 for the plain pass, 1 for the accumulating one.
    const uint32_t flags[2] = {0x00020000u | 0x4000u, 0x00020000u | 0x0501u | 0x8000u};
    if (d3_AttachAnimStream(lod, "in", flags[accumulate])) {
      d3_Matrix id;
      d3_MatrixIdentity(&id);
      for (uint32_t t = 1; t < 40; t += 3) {
        // The step grows with t, from 7 ticks to 259, so both short and long advances are tried.
        d3_AnimateObject(o, o->anim_tick + t * 7);
        d3_TransformLOD(o, lod, &id);
      }
      // The values 100 and -5 lie outside the three frames of a seed.
      d3_SetAnimFrame(o, 0, 100);
      d3_SetAnimFrame(o, 0, -5);
    }
    // The object goes first, while the local geometry its LOD points to still exists. The stock is
    // then emptied because the second pass loads under the same name.
    d3_DisposeObject(o);
    d3_FreeAnimStock();
  }
  vfs_exit(0);
  return 0;
}
