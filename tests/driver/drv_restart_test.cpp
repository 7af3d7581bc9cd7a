// Games started one after the other in one process: each begins from a clean state, so a
// game of one seed ends alike whatever this process played before it, and the replay of its
// log in the same process ends where the game ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "tools/driver/drv.h"

namespace {

struct Case {
  const char* start;
  const char* new_game; // null: the city template
  bool market;
  int32_t rounds; // long enough for the first game to leave what the next must not see (a storm's plan)
};

TEST(DriverRestart, GamesOfOneSeedInOneProcessEachWithItsReplayEndWithOneChecksum) {
  const Case cases[] = {
      {"a new game of Augsburg", "Augsburg", false, 5},
      {"a new game of Augsburg with the market's supervisor", "Augsburg", true, 3},
      {"the city template", nullptr, false, 3},
  };
  const std::string log = "/tmp/drv_restart_" + std::to_string(getpid()) + ".log";
  drv_StartServices();
  for (const Case& c : cases) {
    uint32_t first = 0;
    for (int game = 0; game < 3; ++game) {
      SCOPED_TRACE(std::string(c.start) + ", game " + std::to_string(game + 1));
      drv_Options o;
      o.data_dir = VOBRA_GAMEDATA_DIR;
      o.new_game = c.new_game;
      o.market = c.market;
      o.seed = 5;
      o.rounds = c.rounds;
      o.log_path = log.c_str();
      drv_Result r{};
      ASSERT_EQ(drv_Run(&o, &r), DRV_OK) << r.why;
      if (game == 0) first = r.checksum;
      EXPECT_EQ(r.checksum, first);
      o.log_path = nullptr;
      o.replay_path = log.c_str();
      drv_Result replay{};
      ASSERT_EQ(drv_Run(&o, &replay), DRV_OK) << replay.why;
      EXPECT_EQ(replay.checksum, r.checksum) << "the replay";
      EXPECT_EQ(replay.logged_checksum, r.checksum);
      EXPECT_EQ(replay.diverged, 0);
    }
  }
  std::remove(log.c_str());
  drv_StopServices();
}

} // namespace
