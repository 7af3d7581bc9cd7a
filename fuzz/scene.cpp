// Scene and group files as save games carry them between machines: read into a cleared
// universe (a scene, then the same bytes as a group), and what loaded written out again.
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_scene.h"
#include "fuzz/fuzz_util.h"
#include "platform/vfs.h"
#include "tests/fixtures/scene_writer.h"

namespace {

// Builds small scenes and one group as seeds, then runs each input through the scene loader and
// the group loader, with the universe cleared before, between and after. A scene that loads is
// also saved into a memory file, which runs the writer on whatever the loader accepted.
std::vector<uint8_t> seed_scene(uint32_t version, bool floor) {
  scw_Scene s;
  s.version = version;
  scw_Object cam;
  cam.name = "MegaCam";
  cam.type = 3;
  scw_Object d;
  d.name = "dummy";
  d.type = 2;
  scw_Object m;
  m.name = "kiste";
  m.type = 4;
  m.hidden = true;
  m.events = {{"TEST", "kiste.esc"}};
  scw_Object l;
  l.name = "pSonne";
  l.type = 7;
  scw_FillLightSets(l);
  // The lists take copies, so every field of m and l, the light sets included, has to be set
  // before this line.
  d.children = {m, l};
  s.roots = {cam, d};
  s.events = {{"SCENE_ENTER", "enter.esc"}};
  if (floor) {
    s.has_floor = true;
    s.floor.n = 8;
    // A grid of 8 by 8 needs 64 entries in both arrays.
    s.floor.heights.assign(64, 64);
    s.floor.texinfo.assign(64, 0);
    // Index 2 * 8 + 2 = 18 is the one cell set to 1; the other 63 stay 0.
    s.floor.texinfo[2 * 8 + 2] = 1;
    s.floor.textures[0] = "demo_WIESE";
    s.floor.textures[1] = "demo_WASSER";
  }
  return fz_Bytes(scw_WriteScene(s));
}

std::vector<uint8_t> seed_group() {
  scw_Group g;
  scw_Object a;
  a.name = "dach";
  a.type = 2;
  a.children.resize(1);
  a.children[0].name = "ziegel";
  a.children[0].type = 4;
  // The same tree goes in twice, which gives the group two roots with equal names.
  g.roots = {a, a};
  return fz_Bytes(scw_WriteGroup(g));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fz_SeedCorpus(*argc, *argv,
                {seed_scene(SCW_VERSION, true), seed_scene(SCW_VERSION, false), seed_scene(0x3A6C00A5, false),
                 seed_scene(0x3A6C000F, true), seed_group()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  d3_ClearUniverse();
  if (tp_vfs_file* f = vfs_MemOpen(bytes.data(), uint32_t(bytes.size()), "rb")) {
    if (d3_LoadScene("fuzz", f, nullptr)) {
      // The writer gets a fixed 1 MiB buffer, which has to outlive w and so is declared outside
      // its scope.
      std::vector<uint8_t> out(1u << 20);
      if (tp_vfs_file* w = vfs_MemOpen(out.data(), uint32_t(out.size()), "wn")) {
        d3_SaveScene(nullptr, w);
        vfs_fclose(w);
      }
    }
    vfs_fclose(f);
  }
  d3_ClearUniverse();
  // The group loader starts from a fresh copy of the input, whatever happened to the buffer during
  // the scene load. The first handle is closed by now, so the vector may be refilled.
  bytes.assign(data, data + size);
  if (tp_vfs_file* f = vfs_MemOpen(bytes.data(), uint32_t(bytes.size()), "rb")) {
    d3_LoadGroup("fuzz", f, nullptr);
    vfs_fclose(f);
  }
  d3_ClearUniverse();
  return 0;
}
