// Geometry files: the token stream, its conversion and the fast-load chunk, written by the
// first load and read by the second; a file that may not be written builds its chunk in memory.
#include <sys/stat.h>

#include <cstdint>

#include "engine3d/d3_bgf.h"
#include "fuzz/fuzz_util.h"
#include "platform/vfs.h"
#include "tests/fixtures/bgf_writer.h"

namespace {

bgfw_File seed_file(bool keep, int32_t materials) {
  bgfw_File f;
  f.write_flags = keep;
  f.flags = keep ? 2 : 0;
  for (int32_t i = 0; i < materials; ++i) {
    bgfw_Material m;
    m.tex = "t" + std::to_string(i);
    m.mode = uint8_t(i % 3);
    f.materials.push_back(m);
  }
  f.meshes = {bgfw_Cube(1.0f)};
  for (size_t k = 0; k < f.meshes[0].polys.size(); ++k) f.meshes[0].polys[k].material = int32_t(k) % materials;
  f.tags = {{"door", {1, 2, 3}, {0, 0, 0}}};
  return f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fz_SeedCorpus(*argc, *argv,
                {fz_Bytes(bgfw_Make(seed_file(false, 2))), fz_Bytes(bgfw_Make(seed_file(true, 1))),
                 fz_Bytes(bgfw_Make(seed_file(false, 3), bgfw_OtherChunk(0xFAB50004u, "old")))});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  const std::string rw = fz_WriteFile("in.bgf", data, size);
  const std::string ro = fz_WriteFile("ro.bgf", data, size);
  if (rw.empty() || ro.empty()) return 0;
  chmod(ro.c_str(), 0444);
  if (!vfs_init(fz_Dir().c_str(), VFS_MODE_UPPER)) return 0;
  for (const char* path : {"in.bgf", "in.bgf", "ro.bgf"}) d3_FreeStockRecord(LoadAGI(path, "fuzz", nullptr, 0, 0));
  vfs_exit(0);
  chmod(ro.c_str(), 0644);
  return 0;
}
