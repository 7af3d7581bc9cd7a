// The headless driver's replay log, which hands every logged record straight to its
// executor: so this target also runs the executors on records no validator has seen, as a
// peer can send them. The seed is the log of a short scripted game.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_util.h"
#include "host/timer.h"
#include "tests/fixtures/file_tree.h"
#include "tools/driver/drv.h"

namespace {

void start() {
  static bool up = false;
  if (up) return;
  up = true;
  setenv("VOBRA_TEST", "1", 1);
  host_TimerSetManual(true);
  drv_StartServices();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  start();
  std::string log = fz_Dir() + "seed.log";
  drv_Options o;
  o.data_dir = VOBRA_GAMEDATA_DIR;
  o.rounds = 1;
  o.log_path = log.c_str();
  drv_Result r{};
  std::vector<std::vector<uint8_t>> seeds;
  if (drv_Run(&o, &r) == DRV_OK) seeds.push_back(fz_Bytes(ftree_ReadFile(log)));
  fz_SeedCorpus(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start();
  std::string path = fz_WriteFile("in.log", data, size);
  if (path.empty()) return 0;
  drv_Options o;
  o.data_dir = VOBRA_GAMEDATA_DIR;
  o.replay_path = path.c_str();
  drv_Result r{};
  drv_Run(&o, &r);
  return 0;
}
