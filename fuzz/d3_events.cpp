// The engine-event section of scene and group files: read into an object and into the current
// universe, then written out again.
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_events.h"
#include "fuzz/fuzz_util.h"
#include "platform/vfs.h"

namespace {

// Builds event sections as a little-endian count followed by zero-terminated string pairs, and
// runs inputs through the reader and writer. The same bytes are read first into a fresh object,
// then into the current universe. The object's table is written to memory, and both owners are
// cleaned up before the next input.
std::string le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string z(const char* s) { return std::string(s) + std::string(1, '\0'); }

void read_with(const std::vector<uint8_t>& bytes, bool scene, d3_Object* obj) {
  // Each read gets its own copy, so both start from the same bytes.
  std::vector<uint8_t> copy = bytes;
  tp_vfs_file* f = vfs_MemOpen(copy.data(), uint32_t(copy.size()), "rb");
  if (!f) return;
  if (scene)
    d3e_ReadSceneEvents(f);
  else
    d3e_ReadObjectEvents(f, obj);
  vfs_fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fz_SeedCorpus(*argc, *argv,
                {fz_Bytes(le32(2) + z("ZOOM_IN_OBJECT") + z("zoom.esc") + z("SCENE_ENTER") + z("enter.esc")),
                 fz_Bytes(le32(0))});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  d3_Object* obj = SpawnObject(D3_TYPE_MESH, "target");
  read_with(bytes, false, obj);
  read_with(bytes, true, nullptr);
  std::vector<uint8_t> out(4096);
  if (tp_vfs_file* f = vfs_MemOpen(out.data(), uint32_t(out.size()), "wn")) {
    d3e_WriteEvents(f, obj ? obj->events : nullptr);
    vfs_fclose(f);
  }
  d3_DisposeObject(obj);
  // The universe outlives this input, so its table is freed and the pointer cleared; otherwise
  // events would carry over into the next run.
  d3e_FreeTable(d3_CurrentUniversePtr->events);
  d3_CurrentUniversePtr->events = nullptr;
  return 0;
}
