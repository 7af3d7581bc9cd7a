// Games started one after the other in one process: each begins from a clean state, so a
// game of one seed ends alike whatever this process played before it.
#include <gtest/gtest.h>

#include "tools/driver/drv.h"

namespace {

TEST(DriverRestart, GamesOfOneSeedInOneProcessEndWithOneChecksum) {
  struct Case {
    const char* start;
    const char* new_game;
  };
  const Case cases[] = {{"a new game of Augsburg", "Augsburg"}, {"the city template", nullptr}};
  drv_StartServices();
  for (const Case& c : cases) {
    uint32_t first = 0;
    for (int game = 0; game < 3; ++game) {
      drv_Options o;
      o.data_dir = VOBRA_GAMEDATA_DIR;
      o.new_game = c.new_game;
      o.seed = 5;
      o.rounds = 2;
      drv_Result r{};
      ASSERT_EQ(drv_Run(&o, &r), DRV_OK) << c.start << ": " << r.why;
      if (game == 0) first = r.checksum;
      else EXPECT_EQ(r.checksum, first) << c.start << ", game " << game + 1;
    }
  }
  drv_StopServices();
}

} // namespace
