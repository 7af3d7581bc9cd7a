// The prototype tables: the first byte picks the file the rest of the input replaces
// (0 A_Geb.dat, else A_Obj.dat); the other file is a valid one of the writers.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_util.h"
#include "gamestate/gm.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/proto_writer.h"

namespace {

fx_ProtoSet* standard() {
  static fx_ProtoSet set;
  fx_ClearProtos(&set);
  fx_SetObjekt(&set, 1, 1, "Holz");
  fx_SetObjekt(&set, 2, 2, "Stuhl");
  gm_GebaeudeProt* g = fx_SetGebaeude(&set, 1, 3, "Tischlerei");
  fx_AddSlot(g, 1, true);
  fx_AddSlot(g, 2, false);
  return &set;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::string dir = ftree_MakeTemp("vobra-fuzz-seed.");
  std::vector<std::vector<uint8_t>> seeds;
  if (fx_WriteProtos(standard(), dir.c_str())) {
    std::vector<uint8_t> geb = {0}, obj = {1};
    std::string g = ftree_ReadFile(dir + "/A_Geb.dat"), o = ftree_ReadFile(dir + "/A_Obj.dat");
    geb.insert(geb.end(), g.begin(), g.end());
    obj.insert(obj.end(), o.begin(), o.end());
    seeds = {geb, obj};
  }
  ftree_Remove(dir);
  fz_SeedCorpus(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  if (size < 1 || !fx_WriteProtos(standard(), fz_Dir().c_str())) return 0;
  if (fz_WriteFile(data[0] == 0 ? "A_Geb.dat" : "A_Obj.dat", data + 1, size - 1).empty()) return 0;
  gm_Open(fz_Dir().c_str());
  gm_Close();
  gm_Reset();
  return 0;
}
