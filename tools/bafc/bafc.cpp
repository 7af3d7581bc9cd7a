// Writes a demo morph animation over a geometry file's points: five frames of a sway, each
// point moved sideways by its height times a swing, the last back in the rest pose; or, with
// --spread, a spreading over the ground: the points scaled in x and z about the model's middle
// from the model's size (the first frame is the rest pose) to ten times it, fast at first and
// slowing.
//
//   vobra_bafc [--spread] MODEL.bgf OUT.baf
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine3d/d3_bgf.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "tests/fixtures/baf_writer.h"

namespace {

constexpr int kSpreadFrames = 12;
constexpr float kSpreadTo = 10.0f;

void sway(const d3_StockObject* s, bafw_File* out) {
  const float swing[5] = {0, 0.04f, 0, -0.04f, 0};
  for (int k = 0; k < 5; ++k) {
    bafw_Frame frame;
    bafw_Mesh mesh;
    mesh.time = 10 * k;
    for (int32_t i = 0; i < s->point_count; ++i) {
      const d3_Vec3& p = s->points[i].pos;
      mesh.points.push_back({p.x + swing[k] * p.y, p.y, p.z});
    }
    frame.meshes.push_back(mesh);
    out->frames.push_back(frame);
  }
}

void spread(const d3_StockObject* s, bafw_File* out) {
  float lo_x = 0, hi_x = 0, lo_z = 0, hi_z = 0;
  for (int32_t i = 0; i < s->point_count; ++i) {
    const d3_Vec3& p = s->points[i].pos;
    lo_x = i ? std::min(lo_x, p.x) : p.x, hi_x = i ? std::max(hi_x, p.x) : p.x;
    lo_z = i ? std::min(lo_z, p.z) : p.z, hi_z = i ? std::max(hi_z, p.z) : p.z;
  }
  const float mid_x = 0.5f * (lo_x + hi_x), mid_z = 0.5f * (lo_z + hi_z);
  for (int k = 0; k < kSpreadFrames; ++k) {
    const float t = float(k) / float(kSpreadFrames - 1);
    const float scale = 1.0f + (kSpreadTo - 1.0f) * (1.0f - (1.0f - t) * (1.0f - t));
    bafw_Frame frame;
    bafw_Mesh mesh;
    mesh.time = 10 * k;
    for (int32_t i = 0; i < s->point_count; ++i) {
      const d3_Vec3& p = s->points[i].pos;
      mesh.points.push_back({mid_x + (p.x - mid_x) * scale, p.y, mid_z + (p.z - mid_z) * scale});
    }
    frame.meshes.push_back(mesh);
    out->frames.push_back(frame);
  }
}

} // namespace

int main(int argc, char** argv) {
  const bool spreading = argc == 4 && std::string(argv[1]) == "--spread";
  if (argc != 3 && !spreading) {
    fprintf(stderr, "usage: vobra_bafc [--spread] MODEL.bgf OUT.baf\n");
    return 2;
  }
  if (spreading) ++argv;
  const std::string file = argv[1];
  const size_t slash = file.rfind('/');
  const std::string root = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const std::string rel = slash == std::string::npos ? file : file.substr(slash + 1);
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, 0);
  m_init(8192);
  int rc = 1;
  d3_StockObject* s = vfs_init(root.c_str(), VFS_MODE_UPPER) ? LoadAGI(rel.c_str(), "model", nullptr, 0, 0) : nullptr;
  if (!s) {
    fprintf(stderr, "vobra_bafc: %s gives no geometry\n", file.c_str());
  } else {
    bafw_File out;
    if (spreading) spread(s, &out);
    else sway(s, &out);
    const std::string bytes = bafw_Make(out);
    FILE* f = fopen(argv[2], "wb");
    if (f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size()) rc = 0;
    if (f) fclose(f);
    if (rc) fprintf(stderr, "vobra_bafc: cannot write %s\n", argv[2]);
    d3_FreeStockRecord(s);
  }
  vfs_exit(0);
  m_shutdown();
  err_Stop();
  return rc;
}
