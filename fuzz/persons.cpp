// The person data file (names, desires, profession rows, avatars).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_util.h"
#include "gamestate/gm_persondata.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/person_writer.h"

// Loads each input as a person data file, then resets the person data so that nothing of one input
// is left for the next. The single seed makes the round trip through a temporary directory and
// must be read back before that directory is removed.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::string dir = ftree_MakeTemp("vobra-fuzz-seed.");
  std::vector<std::vector<uint8_t>> seeds;
  static fx_PersonData d;
  d.male = {"Hans", "Jakob"};
  d.female = {"Anna"};
  d.family = {"Fugger", "Welser"};
  fx_DefaultAvatare(&d);
  // A failed write leaves the seed list empty; the corpus call below still runs.
  if (fx_WritePersonData(&d, (dir + "/persons.dat").c_str())) seeds.push_back(fz_Bytes(ftree_ReadFile(dir + "/persons.dat")));
  ftree_Remove(dir);
  fz_SeedCorpus(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  std::string path = fz_WriteFile("persons.dat", data, size);
  if (path.empty()) return 0;
  gm_LoadPersonData(path.c_str());
  gm_ResetPersonData();
  return 0;
}
