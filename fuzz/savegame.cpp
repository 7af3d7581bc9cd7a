// The save-game loader: bytes through a memory file (plain or gzip) into the model of the
// save-game fixture, then the tables cleared. Seeds: a full save, a city template and the
// template as its gzip stream, written by the fixture.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "gamestate/savegame/ls_savegame.h"
#include "tests/fixtures/savegame/save_state.h"
#include "tests/gamestate/savegame/ls_fuzz_one.h"

namespace {

void start() {
  static bool up = false;
  if (up) return;
  up = true;
  fz_StartServices();
  if (!fx_SaveOpen(fz_Dir())) abort();
}

std::vector<uint8_t> raw(const char* name) {
  std::vector<uint8_t> out;
  if (FILE* f = fopen((fz_Dir() + name).c_str(), "rb")) {
    uint8_t b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) out.insert(out.end(), b, b + n);
    fclose(f);
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  start();
  std::vector<std::vector<uint8_t>> seeds(3);
  fx_SaveFill(1);
  if (fx_SaveAt(LS_VERSION, "full.sav", LS_FLAG_SAVE)) fx_SaveReadPlain("full.sav", &seeds[0]);
  if (fx_SaveAt(LS_VERSION, "town.cty", LS_FLAG_TEMPLATE)) {
    fx_SaveReadPlain("town.cty", &seeds[1]);
    seeds[2] = raw("town.cty");
  }
  fx_SaveClear();
  fz_SeedCorpus(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start();
  return ls_FuzzOne(data, size);
}
