/*
 * Steps the rain, gust, insect, market and room sounds through snd_UpdateWeather and
 * snd_UpdateNature, then inspects the voices, tracks and emitters they leave behind. Tests set the
 * world through g, the season, the camera height and the current building, and advance time with
 * Frame or Run where a sound has to become due. A voice the module holds carries SB_FLAG_KEPT, so
 * many checks watch that flag as well as the pointer. The module's state is global; loops over
 * several cases therefore call snd_ResetAmbient and set snd_AmbientActive again before each one.
 */
#include <gtest/gtest.h>

#include "engine3d/d3sm.h"
#include "tests/shell/sound/snd_fixture.h"

namespace {

using namespace sndt;

// One rain strength and camera height with the layers expected after a single update from a fresh
// start.
struct RainCase {
  int32_t rain;
  float height;
  // StarkNah, StarkFern, MittelNah, MittelFern, LeichtNah, LeichtFern, Tropfen; -1 no voice
  int32_t volumes[SND_WEATHER_LAYERS];
  int32_t drip_loops;
  int32_t drip_repeat;
};

class Weather : public World {};

TEST_F(Weather, LayersFollowRainAndHeight) {
  // The rows sit on both sides of the band limits 148/149, 498/499 and 998/999. Within a band one
  // layer fades into the next: medium rain enters at 0 with rain 149 and reaches 88 at 498, while
  // light rain falls from 88 to 0. Height splits a layer between its near and far voice: 88 and 0
  // on the ground, 44 and 44 at 1300, 0 and 88 at 2600.
  const RainCase cases[] = {
      {0, 0, {-1, -1, -1, -1, -1, -1, -1}, 0, 0},
      {0, 2600, {-1, -1, -1, -1, -1, -1, -1}, 0, 0},
      {148, 0, {-1, -1, -1, -1, 88, 0, 88}, 0, 4000},
      {148, 1300, {-1, -1, -1, -1, 44, 44, 44}, 0, 4000},
      {148, 2600, {-1, -1, -1, -1, 0, 88, 0}, 0, 4000},
      {149, 0, {-1, -1, 0, 0, 88, 0, 88}, 1, 3000},
      {149, 1300, {-1, -1, 0, 0, 44, 44, 44}, 1, 3000},
      {498, 0, {-1, -1, 88, 0, 0, 0, 88}, 1, 3000},
      {498, 2600, {-1, -1, 0, 88, 0, 0, 0}, 1, 3000},
      {499, 0, {0, 0, 88, 0, -1, -1, 0}, 0, 2600},
      {499, 1300, {0, 0, 44, 44, -1, -1, 0}, 0, 2600},
      {998, 0, {88, 0, 0, 0, -1, -1, 88}, 0, 2600},
      {998, 1300, {44, 44, 0, 0, -1, -1, 44}, 0, 2600},
      {999, 0, {88, 0, -1, -1, -1, -1, 88}, 0, 1000},
      {999, 1300, {44, 44, -1, -1, -1, -1, 44}, 0, 1000},
      {999, 2600, {0, 88, -1, -1, -1, -1, 0}, 0, 1000},
  };
  for (const RainCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rain " << c.rain << " height " << c.height);
    // The update must start its voices afresh for each row, because a drip that is already running
    // gets other repeat values than a new one.
    snd_ResetAmbient();
    snd_AmbientActive = 1;
    g.rain = c.rain;
    Height(c.height);
    snd_UpdateWeather();
    for (int i = 0; i < SND_WEATHER_LAYERS; ++i) {
      tp_sb_voice* v = snd_WeatherVoices[i];
      if (c.volumes[i] < 0) {
        EXPECT_EQ(v, nullptr) << snd_WeatherEntries[i];
        continue;
      }
      ASSERT_NE(v, nullptr) << snd_WeatherEntries[i];
      EXPECT_EQ(v->volume, c.volumes[i]) << snd_WeatherEntries[i];
      EXPECT_TRUE(v->flags & SB_FLAG_KEPT) << snd_WeatherEntries[i];
    }
    // Without rain there is no drip, so the loop and repeat columns of those rows are not
    // compared.
    if (tp_sb_voice* drip = snd_WeatherVoices[SND_TROPFEN]) {
      EXPECT_EQ(drip->loop_count, c.drip_loops);
      EXPECT_EQ(drip->repeat, c.drip_repeat);
    }
  }
}

// The drip keeps its voice across the bands and only its repeat changes, while the rain layers are
// started and dropped. At rain 600 the running drip gets 2000, whereas a drip newly started in
// that band gets 2600.
TEST_F(Weather, RunningDripTakesTheBandsRepeatAndLayersSwitchBands) {
  g.rain = 300;
  snd_UpdateWeather();
  tp_sb_voice* drip = snd_WeatherVoices[SND_TROPFEN];
  ASSERT_NE(drip, nullptr);
  EXPECT_EQ(drip->repeat, 3000);
  g.rain = 600;
  snd_UpdateWeather();
  // The same pointer shows that the voice was carried over and not started again.
  EXPECT_EQ(snd_WeatherVoices[SND_TROPFEN], drip);
  EXPECT_EQ(drip->repeat, 2000);
  EXPECT_EQ(snd_WeatherVoices[SND_LEICHT_NAH], nullptr);
  EXPECT_NE(snd_WeatherVoices[SND_STARK_NAH], nullptr);
  g.rain = 50;
  snd_UpdateWeather();
  EXPECT_EQ(drip->repeat, 4000);
  EXPECT_EQ(snd_WeatherVoices[SND_STARK_NAH], nullptr);
  EXPECT_EQ(snd_WeatherVoices[SND_MITTEL_NAH], nullptr);
}

TEST_F(Weather, SeasonChangeMissingFloorOrLeftViewStopAllAndReleaseTheVoices) {
  // Way 0 changes the season, way 1 takes the floor away, way 2 leaves the view; each must have
  // the same effect.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    snd_ResetAmbient();
    snd_AmbientActive = 1;
    SetSeason(0);
    d3_TownFloor = reinterpret_cast<d3_fl_Floor*>(&floor_stand_in);
    g.rain = 700;
    snd_UpdateWeather();
    // The update clears the module's own pointers, so the voices are remembered here to see what
    // became of them.
    std::vector<tp_sb_voice*> held;
    for (tp_sb_voice* v : snd_WeatherVoices)
      if (v) held.push_back(v);
    // Rain 700 lies in the band from 499 to 998: near and far for heavy and medium rain, plus the
    // drip.
    ASSERT_EQ(held.size(), 5u);
    if (way == 0) SetSeason(1);
    if (way == 1) d3_TownFloor = nullptr;
    if (way == 2) snd_AmbientActive = 0;
    snd_UpdateWeather();
    for (tp_sb_voice* v : snd_WeatherVoices) EXPECT_EQ(v, nullptr);
    for (tp_sb_voice* v : held) {
      // Both are needed: a voice that is stopped but still marked as kept would remain reserved,
      // and one that is only released would play on.
      EXPECT_FALSE(v->flags & SB_FLAG_KEPT);
      EXPECT_EQ(sb_IsPlaying(v), 0);
    }
  }
  // The new season's layers start on the next step.
  snd_AmbientActive = 1;
  d3_TownFloor = reinterpret_cast<d3_fl_Floor*>(&floor_stand_in);
  snd_UpdateWeather();
  EXPECT_NE(snd_WeatherVoices[SND_MITTEL_NAH], nullptr);
}

TEST_F(Weather, NoCameraOrNoSceneIsSilent) {
  d3_CurrentCamera = nullptr;
  // The strongest rain, so the silence can only come from the missing camera.
  g.rain = 999;
  snd_UpdateWeather();
  snd_UpdateNature();
  for (tp_sb_voice* v : snd_WeatherVoices) EXPECT_EQ(v, nullptr);
}

// Counts the voices that play an entry.
int Playing(const char* name) {
  int n = 0;
  for (int32_t i = 0; i < sb_VoiceCount(); ++i) {
    tp_sb_voice* v = sb_Voice(i);
    // A voice may have no entry, so that is tested first. sb_IsPlaying reports a playing voice as
    // -1, not 1, and the comparison stops at the size of the name field.
    if (v->entry && sb_IsPlaying(v) == -1 && strncmp(v->entry->name, name, SB_NAME_SIZE) == 0) ++n;
  }
  return n;
}

TEST_F(Weather, GustWaitShortensByRainAndEntryFollowsIt) {
  // Autumn: probability 0.9, interval 12000. Rain 100 (a = 800) shortens the wait to 11200.
  SetSeason(2);
  snd_UpdateWeather(); // takes the season
  g.rain = 100;
  auto gusts = [] { return Playing("Boehe_Leicht_s") + Playing("Boehe_Mittel_s") + Playing("Boehe_Stark_s"); };
  int started = 0;
  // About 30000 time units in frames of 13, enough for a wait of 11200 to pass more than once.
  for (int frame = 0; frame < 30000 / 13; ++frame) {
    const uint32_t before = snd_Now();
    const int was = gusts();
    Frame();
    snd_UpdateWeather();
    // Only a rise in the number of playing gusts counts as a start.
    if (gusts() > was) {
      ++started;
      // The nth gust may not come before n waits of 11200. The 13 is the frame that passed after
      // the time was taken, and 800 is allowed as slack, so the first gust needs a time of at
      // least 10387.
      EXPECT_GE(int64_t(before) + 13 + 800, 11200 * started) << "no gust before the wait";
    }
  }
  EXPECT_GE(started, 1);
}

class Nature : public World {};

TEST_F(Nature, WinterNeverStartsLocustsAndStopsARunningOne) {
  SetSeason(1);
  Height(0);
  // Summer: the locust loop starts on the first due step.
  for (int i = 0; i < 20000 / 13 && !hpLocustsPerm; ++i) {
    Frame();
    snd_UpdateNature();
  }
  ASSERT_NE(hpLocustsPerm, nullptr);
  // The module's pointer is cleared when the loop stops, so the voice is kept here for the check
  // of its flag.
  tp_sb_voice* perm = hpLocustsPerm;
  EXPECT_TRUE(perm->flags & SB_FLAG_KEPT);
  SetSeason(3);
  Frame();
  snd_UpdateNature();
  EXPECT_EQ(hpLocustsPerm, nullptr);
  EXPECT_FALSE(perm->flags & SB_FLAG_KEPT);
  // Each pass advances 91, which is seven frames of 13, hence the step of 7. This covers a long
  // winter with few updates.
  for (int i = 0; i < 600000 / 13; i += 7) {
    Run(91);
    snd_UpdateNature();
    EXPECT_EQ(hpLocusts, nullptr);
    EXPECT_EQ(hpLocustsPerm, nullptr);
  }
}

TEST_F(Nature, LeavingTheViewStopsLocustsAndDelaysEverySound) {
  SetSeason(1);
  for (int i = 0; i < 20000 / 13 && !hpLocustsPerm; ++i) {
    Frame();
    snd_UpdateNature();
  }
  ASSERT_NE(hpLocustsPerm, nullptr);
  // Moves the clock on, so that the times compared below can only be equal to now if leaving the
  // view has set them.
  Run(5000);
  snd_AmbientActive = 0;
  snd_UpdateNature();
  EXPECT_EQ(hpLocusts, nullptr);
  EXPECT_EQ(hpLocustsPerm, nullptr);
  // Each summer sound counts as just played, so its waiting time starts over and the sounds do not
  // all burst out on return to the view.
  for (const tp_snd_nature_sound& row : snd_NatureTable[GM_SUMMER]) EXPECT_EQ(row.last, snd_Now());
}

TEST_F(Nature, ANewChorusReleasesTheOldVoice) {
  SetSeason(1);
  std::vector<tp_sb_voice*> choruses;
  for (int i = 0; i < 300000 / 13 && choruses.size() < 3; ++i) {
    Frame();
    tp_sb_voice* before = hpLocusts;
    // Forcing the count down spares the test from waiting until the chorus has nearly played out.
    if (before) before->loop_count = 2; // fewer than 3 loops: a new chorus may take its place
    snd_UpdateNature();
    if (hpLocusts != before) {
      if (before) {
        // The old voice is released but not stopped: it finishes by itself and can then be used
        // again, while the module follows the new one.
        EXPECT_FALSE(before->flags & SB_FLAG_KEPT);
        EXPECT_FALSE(before->flags & SB_FLAG_STOPPED) << "the old chorus plays out";
      }
      choruses.push_back(hpLocusts);
    }
  }
  EXPECT_EQ(choruses.size(), 3u);
  // Counting over the whole voice pool finds a voice that stayed marked although no pointer leads
  // to it any more.
  int kept = 0;
  for (int32_t i = 0; i < sb_VoiceCount(); ++i) kept += (sb_Voice(i)->flags & SB_FLAG_KEPT) ? 1 : 0;
  EXPECT_EQ(kept, 2) << "only the chorus and the loop are held";
}

// At namespace scope because the lambda below has no captures and can reach only variables like
// this one.
inline float g_ground = 0.0f;

// The locust loop's volume follows the camera's height above the ground, not its world y.
TEST_F(Nature, LoudnessFollowsTheHeightAboveTheGround) {
  snd_Scene.mean_ground_height = [](float, float) { return g_ground; };
  SetSeason(1);
  struct Case {
    float ground, y;
    int32_t volume; // trunc((2000 - h) x 0.0005 x 0.7 x 127) / 2
  };
  // At y 1800 over ground 1500 the height is 300: 1700 x 0.0005 x 0.7 x 127 = 75.6, cut to 75 and
  // halved to 37, the same as y 300 over ground 0. Ground -400 with y 0 makes the height 400 and
  // gives 71 / 2 = 35. A height of 2100 is past the limit of 2000 and gives 0 rather than a
  // negative volume.
  for (const Case& c : {Case{0, 300, 37}, Case{1500, 1800, 37}, Case{-400, 0, 35}, Case{1500, 3600, 0}}) {
    snd_ResetAmbient();
    snd_AmbientActive = 1;
    g_ground = c.ground;
    Height(c.y);
    for (int i = 0; i < 20000 / 13 && !hpLocustsPerm; ++i) {
      Frame();
      snd_UpdateNature();
    }
    ASSERT_NE(hpLocustsPerm, nullptr) << c.ground << " " << c.y;
    EXPECT_EQ(hpLocustsPerm->volume, c.volume) << c.ground << " " << c.y;
  }
}

// By default the ground is the mean of the town's walk grid around the camera.
TEST_F(Nature, TheGroundIsTheWalkGrids) {
  // Drops scene functions set earlier, so that the ground height is read from the walk grid built
  // below.
  snd_ResetScene();
  InstallScene();
  d3sm_SuperMap* grid = d3sm_Create(nullptr, 8, D3SM_WALK_GRID);
  ASSERT_NE(grid, nullptr);
  grid->origin_x = grid->origin_y = grid->origin_z = 0;
  grid->cell_x = 10;
  // The grid runs towards negative z, so the camera at x 40 and z -40 is four cells in on both
  // axes, in the middle of the 8 x 8 grid.
  grid->cell_z = -10;
  grid->height_scale = 10;
  // A stored height of 150 times the scale of 10 is a ground of 1500, which puts the camera at
  // 1800 exactly 300 above it.
  for (int32_t i = 0; i < 64; ++i) grid->heights[i] = 150;
  d3_Universes[0].walk_grid = grid;
  SetSeason(1);
  camera->pos = {40, 1800, -40};
  for (int i = 0; i < 20000 / 13 && !hpLocustsPerm; ++i) {
    Frame();
    snd_UpdateNature();
  }
  // Detached before it is freed, so that the universe keeps no pointer to released memory. Both
  // happen ahead of the assertion, which would leave the test early on failure.
  d3_Universes[0].walk_grid = nullptr;
  d3sm_Free(grid);
  ASSERT_NE(hpLocustsPerm, nullptr);
  EXPECT_EQ(hpLocustsPerm->volume, 37) << "300 above the ground";
}

TEST_F(Nature, MarketVolumeFollowsTheCrowd) {
  // With no market building the start must be harmless and leave no emitter, so that it can simply
  // be called again later.
  snd_StartMarketAmbience();
  EXPECT_EQ(snd_MarketEmitter, nullptr) << "no market building";
  g_market = market.get();
  snd_StartMarketAmbience();
  ASSERT_NE(snd_MarketEmitter, nullptr);
  EXPECT_EQ(g.hold, 1);
  // Each person nearby adds 20: 3 give 60 and 6 give 120. Seven would give 140, so the volume
  // stops at 127 from there on.
  for (auto [n, volume] : {std::pair{0, 0}, {3, 60}, {6, 120}, {7, 127}, {40, 127}}) {
    g.near = n;
    snd_UpdateNature();
    EXPECT_EQ(g.emitter_volume, volume) << n;
  }
  snd_StopMarketAmbience();
  EXPECT_EQ(snd_MarketEmitter, nullptr);
  // The hold taken at the start must be given back, and the emitter stopped and detached exactly
  // once.
  EXPECT_EQ(g.hold, 0);
  EXPECT_EQ(g.stopped, 1);
  EXPECT_EQ(g.detached, 1);
}

TEST_F(Nature, RoomAtmospheres) {
  gm_GebaeudeInst* tavern = Building(22);
  gm_GebaeudeInst* church = Building(7);
  gm_GebaeudeInst* herbs = Building(8);
  gm_ObjektInst tap{}, office{};
  tap.prototype = 288;
  office.prototype = 247;
  // Yields an empty name when no track plays, so the comparison fails cleanly instead of reading
  // through a null pointer.
  auto track = [] { return snd_InteriorTrack ? std::string(snd_InteriorTrack->name) : std::string(); };

  sv_CurrentGebaeude = tavern;
  lc_CurrentRaum = &tap;
  g.visible = 3;
  snd_UpdateNature();
  EXPECT_EQ(track(), "Athmos\\Athmo_Witshaus.mp3");
  ASSERT_NE(snd_InteriorTrack, nullptr);
  // The tavern track begins quietly at 5 and takes the level that belongs to g.visible only on the
  // next update, 27 for 3.
  EXPECT_EQ(snd_InteriorTrack->volume, 5);
  snd_UpdateNature();
  EXPECT_EQ(snd_InteriorTrack->volume, 27);
  g.visible = 9;
  snd_UpdateNature();
  EXPECT_EQ(snd_InteriorTrack->volume, 64);
  lc_CurrentRaum = &office; // another room of the tavern
  snd_UpdateNature();
  EXPECT_EQ(snd_InteriorTrack, nullptr);

  sv_CurrentGebaeude = church;
  g.visible = 4;
  snd_UpdateNature();
  EXPECT_EQ(track(), "Athmos\\Athmo_Schreibstube.mp3");
  // The writing room starts directly at 24, without the quiet first step of the tavern.
  EXPECT_EQ(snd_InteriorTrack->volume, 24);
  sv_CurrentGebaeude = nullptr;
  snd_UpdateNature();
  EXPECT_EQ(snd_InteriorTrack, nullptr);

  sv_CurrentGebaeude = herbs;
  // For this building wert23 decides: -1 means silence and 5 starts the workshop track, in both
  // directions while the building stays open.
  herbs->wert23 = -1;
  snd_UpdateNature();
  EXPECT_EQ(snd_InteriorTrack, nullptr);
  herbs->wert23 = 5;
  snd_UpdateNature();
  EXPECT_EQ(track(), "Athmos\\Athmo_Handwerk.mp3");
  EXPECT_EQ(snd_InteriorTrack->volume, 24);
  herbs->wert23 = -1;
  snd_UpdateNature();
  EXPECT_EQ(snd_InteriorTrack, nullptr);
  herbs->wert23 = 5;
  snd_UpdateNature();
  // A track is playing again at this point, so the check shows that leaving the view stops it even
  // though building and wert23 still call for it.
  snd_AmbientActive = 0;
  snd_UpdateNature();
  EXPECT_EQ(snd_InteriorTrack, nullptr);
}

} // namespace
