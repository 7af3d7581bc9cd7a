// Texture sets (.TXS) and object animation files (.oam) of the object directory: the same
// bytes read as both, the animation then played for a few steps.
#include <cstdint>

#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_stock.h"
#include "fuzz/fuzz_util.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "tests/fixtures/bgf_writer.h"

// Writes each input under two names, so that one run covers both the texture set loader and the
// object animation loader. An animation that loads is attached to a camera object, marked as
// playing and stepped. The object is disposed of whether or not the load succeeded.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  d3_AnimKey keys[3] = {};
  for (int i = 0; i < 3; ++i) keys[i].duration = 10 * i, keys[i].pos[0] = float(i);
  const std::string rec(reinterpret_cast<const char*>(keys), sizeof keys);
  // The last seed keeps 176 bytes of rec, which is 2 * 88, to agree with the 2 and the 88 passed
  // beside it.
  fz_SeedCorpus(*argc, *argv,
                {fz_Bytes(bgfw_Txs(2, 2, {"a", "b", "", "d"})), fz_Bytes(bgfw_Oam(3, 0x020402, 3, 88, rec)),
                 fz_Bytes(bgfw_Oam(3, 0x0201, 2, 88, rec.substr(0, 176)))});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  if (fz_WriteFile("in.TXS", data, size).empty() || fz_WriteFile("in.oam", data, size).empty() ||
      !vfs_init(fz_Dir().c_str(), VFS_MODE_UPPER))
    return 0;
  d3_SetObjectPath(""); // the folder itself
  // Starts as null, so the free below has a defined pointer even if the load leaves it alone.
  char (*names)[D3_NAME_SIZE] = nullptr;
  int32_t rows = 0, columns = 0;
  LoadtextureSet("in", &names, &rows, &columns);
  m_free_debug(names);
  d3_Object* cam = SpawnObject(D3_TYPE_CAMERA, "cam");
  if (d3_LoadObjectAnim("in", cam, true) && cam->anim) {
    cam->anim->flags.set2(D3_AF_PLAYING, true);
    // t runs 1, 8, 15 up to 57, which asks for ticks 13, 104, 195 up to 741 past anim_tick.
    for (uint32_t t = 1; t < 64; t += 7) d3_AnimateObject(cam, cam->anim_tick + t * 13);
  }
  d3_DisposeObject(cam);
  vfs_exit(0);
  return 0;
}
