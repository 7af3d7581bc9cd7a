// The demo game of one seed played twice in one process, the second after the first's exit:
// each round's first frame on the game screen comes at the same frame with the same state
// checksum and the same local stream (whose draws the deciding copies' choices take), since
// nothing but the seeds and the stepped time base feeds the game.
#include <cstdio>
#include <string>
#include <vector>

#include "gamestate/gm_checksum.h"
#include "platform/rnd.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

struct Seen {
  int32_t round;
  int64_t frame;
  uint32_t local;
  uint32_t parts[GM_CRC_TEILE];
};

std::vector<Seen>* g_seen = nullptr;

std::string Describe(const Seen& s) {
  std::string out = "round " + std::to_string(s.round) + " frame " + std::to_string(s.frame);
  char part[24];
  std::snprintf(part, sizeof part, " local %08X", unsigned(s.local));
  out += part;
  for (uint32_t p : s.parts) {
    std::snprintf(part, sizeof part, " %08X", unsigned(p));
    out += part;
  }
  return out;
}

class SeededGame : public RoundGame {
 protected:
  std::vector<Seen> Play(size_t rounds) {
    static size_t g_rounds = 0;
    std::vector<Seen> seen;
    g_seen = &seen;
    g_rounds = rounds;
    roundt::g_observer = [] {
      if (!InGameScreen()) return;
      const int32_t round = gm_CurrentDate.round;
      if (!g_seen->empty() && g_seen->back().round == round) return;
      Seen s{round, roundt::g_frames, rnd_LocalState(), {}};
      gm_StateCrcParts(s.parts);
      g_seen->push_back(s);
      if (g_seen->size() == g_rounds) main_Runde = MAIN_MAX_ROUNDS - 1; // this round is the last
    };
    main_RunGame(0);
    g_seen = nullptr;
    return seen;
  }
};

TEST_F(SeededGame, TwoGamesOfOneSeedInOneProcessPlayTheSameRounds) {
  const std::vector<Seen> first = Play(3);
  ASSERT_EQ(first.size(), 3u);
  TearDown();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<Seen> second = Play(3);
  ASSERT_EQ(second.size(), 3u);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(Describe(second[i]), Describe(first[i]));
}

} // namespace
