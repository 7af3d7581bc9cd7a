/*
 * Pins the random generator to exact draws and exact state, so that a change in the number or
 * order of draws shows up. There is a shared stream and a local one, each with its own seed and
 * state, and a variant that decides which sequence a seed gives. The shuffle tests replay the
 * generator by hand, note the state it ends in and compare that with the state after the real
 * shuffle. Tests that name no variant count on RND_DDRAW, which the fixture puts back after each
 * test.
 */
#include "platform/rnd.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct RndVariant : ::testing::Test {
  void TearDown() override { rnd_SelectVariant(RND_DDRAW); }
};

TEST_F(RndVariant, FirstDrawsAfterSeedOne) {
  struct Case {
    rnd_Variant variant;
    std::array<int32_t, 3> draws;
  };
  const Case cases[] = {
      {RND_DDRAW, {16838, 5758, 10113}},
      {RND_D3D8, {41, 18467, 6334}},
  };
  for (const Case& c : cases) {
    rnd_SelectVariant(c.variant);
    rnd_Seed(1);
    for (int32_t want : c.draws) EXPECT_EQ(rnd_Rand(), want);
  }
}

TEST_F(RndVariant, TheLocalStreamDrawsAloneAndLeavesTheSharedStateAsItWas) {
  // The first draw after seed 1 is the shared generator's, as in the table above.
  const struct {
    rnd_Variant variant;
    int32_t first;
  } cases[] = {{RND_DDRAW, 16838}, {RND_D3D8, 41}};
  for (const auto& c : cases) {
    rnd_SelectVariant(c.variant);
    // The two seeds differ, so a local call that touched the shared state would move it away from
    // 77.
    rnd_Seed(77);
    rnd_LocalSeed(1);
    EXPECT_EQ(rnd_LocalRand(), c.first);
    for (int i = 0; i < 100; ++i) {
      EXPECT_LT(rnd_LocalGet(7), 7);
      const float f = rnd_LocalGetFloat();
      EXPECT_GE(f, 0.0f);
      EXPECT_LE(f, 1.0f);
      (void)rnd_LocalWord();
    }
    EXPECT_EQ(rnd_GetState(), 77u);
    const uint32_t local = rnd_LocalState();
    EXPECT_EQ(rnd_LocalGet(0), 0);
    EXPECT_EQ(rnd_LocalState(), local);
  }
}

TEST_F(RndVariant, GetZeroDrawsNothingAndOneDrawsOnce) {
  rnd_Seed(1);
  EXPECT_EQ(rnd_Get(0), 0);
  EXPECT_EQ(rnd_GetState(), 1u);
  EXPECT_EQ(rnd_Get(1), 0);
  // The result for n = 1 can only be 0, so the changed state is the one sign that a draw was made.
  EXPECT_NE(rnd_GetState(), 1u);
  // n is taken as 16 bits: 65536 + 10 is 10.
  rnd_Seed(1);
  // The first draw, 16838, gives 8 here; without the cut to 16 bits it would be 16838 % 65546, the
  // draw itself.
  EXPECT_EQ(rnd_Get(65536 + 10), 16838 % 10);
}

TEST_F(RndVariant, FloatsLieInUnitRange) {
  rnd_Seed(7);
  for (int i = 0; i < 1000; ++i) {
    float f = rnd_GetFloat();
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 1.0f);
  }
  rnd_Seed(1);
  float f = 16838.0f * (1.0f / 32767.0f);
  // One draw is squared, about 0.514 * 0.514 = 0.264; a product of two separate draws would not
  // match.
  EXPECT_FLOAT_EQ(rnd_GetFloatSquare(), f * f);
}

// Counts the draws a shuffle makes by replaying the generator: every swap costs two draws,
// and a pair with i == j costs two more without counting.
int expected_draws(uint32_t seed, uint32_t n, int swaps) {
  rnd_Seed(seed);
  int draws = 0, done = 0;
  // n must be at least 2: with n = 1 both indices are 0, no swap counts and the loop never ends.
  while (done < swaps) {
    int i = rnd_Rand() % n, j = rnd_Rand() % n;
    draws += 2;
    if (i != j) ++done;
  }
  return draws;
}

TEST_F(RndVariant, ShufflesMakeTheirNumberOfSwaps) {
  struct Case {
    uint32_t n;
    int swaps;
  };
  // The swaps are three quarters of n rounded down, as 10 gives 7 and 5 gives 3, except that n = 2
  // gives 2 and not 1.
  const Case cases[] = {{10, 7}, {5, 3}, {2, 2}, {40, 30}};
  for (const Case& c : cases) {
    int draws = expected_draws(99, c.n, c.swaps);
    rnd_Seed(99);
    uint32_t after = 0;
    for (int k = 0; k < draws; ++k) rnd_Rand();
    after = rnd_GetState();

    std::array<uint8_t, 64> bytes{};
    rnd_Seed(99);
    rnd_ShuffleBytes(c.n, bytes.data());
    EXPECT_EQ(rnd_GetState(), after) << "n=" << c.n;
    std::array<int, 64> seen{};
    // The array went in as zeros, so the shuffle itself fills in 0 to n - 1; each value must turn
    // up once.
    for (uint32_t k = 0; k < c.n; ++k) seen[bytes[k]]++;
    for (uint32_t k = 0; k < c.n; ++k) EXPECT_EQ(seen[k], 1);

    std::array<int32_t, 64> ints{};
    rnd_Seed(99);
    rnd_ShuffleInts(c.n, ints.data());
    EXPECT_EQ(rnd_GetState(), after);
    // The same seed has to give the same order whatever the element type.
    for (uint32_t k = 0; k < c.n; ++k) EXPECT_EQ(ints[k], bytes[k]);
  }
}

TEST_F(RndVariant, TheLocalShuffleSwapsAsTheSharedOneOnTheLocalStreamAlone) {
  for (uint32_t n : {1u, 2u, 7u, 16u}) {
    std::array<int32_t, 16> shared{}, local{};
    rnd_Seed(41);
    rnd_ShuffleInts(n, shared.data());
    const uint32_t after = rnd_GetState();
    rnd_Seed(5);
    rnd_LocalSeed(41);
    rnd_LocalShuffleInts(n, local.data());
    EXPECT_EQ(rnd_GetState(), 5u) << n;
    EXPECT_EQ(rnd_LocalState(), after) << n;
    EXPECT_EQ(shared, local) << n;
  }
}

TEST_F(RndVariant, ShuffleOfOneOnlyWritesZero) {
  uint8_t b[2] = {9, 9};
  rnd_Seed(5);
  rnd_ShuffleBytes(1, b);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 9);
  EXPECT_EQ(rnd_GetState(), 5u);
}

TEST_F(RndVariant, Shuffle16KeepsTheCallersValues) {
  // Unlike the shuffles above, this one must not fill in its own numbers, so the values start at
  // 1000 to tell the two apart. 300 entries also need indices beyond one byte.
  std::array<int32_t, 300> ints;
  for (int k = 0; k < 300; ++k) ints[k] = 1000 + k;
  int draws = expected_draws(3, 300, 225);
  rnd_Seed(3);
  for (int k = 0; k < draws; ++k) rnd_Rand();
  uint32_t after = rnd_GetState();
  rnd_Seed(3);
  rnd_ShuffleInts16(300, ints.data());
  EXPECT_EQ(rnd_GetState(), after);
  std::array<int, 300> seen{};
  for (int32_t v : ints) seen[v - 1000]++;
  for (int s : seen) EXPECT_EQ(s, 1);
}

} // namespace
