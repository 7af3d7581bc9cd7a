// The water ambience over a floor written by the scene writer, on the fake sound back end:
// the camera over water and high above it, a river across the fan, the ring limits, the
// channels two streams take, the splash wait and hostile sound bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/d3_view.h"
#include "host/sound.h"
#include "host/timer.h"
#include "platform/sb.h"
#include "platform/sfx.h"
#include "platform/tb.h"
#include "tests/engine3d/d3_scene_fixture.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/snd_writer.h"
#include "units/d3_tools/d3sndw.h"

namespace {

constexpr int32_t kN = 64;
constexpr float kCell = 40.0f; // the floor spans x -1280..1240 and z 1280..-1240

// Water painted on the vertices col0..col1 × row0..row1 with one sound type.
struct Pool {
  int32_t col0, col1, row0, row1, type;
};

struct Water : SceneTest {
  std::string dir;
  void SetUp() override {
    SceneTest::SetUp();
    host_TimerSetManual(true);
    sfx_Reset();
    sb_Reset();
    host_SndSelectBackend(HOST_SND_FAKE);
    host_SndFakeReset();
    dir = ftree_MakeTemp("d3sndw");
    const std::string wav = fx_WavPcm(1, 8, 22050, 2205);
    std::vector<fx_SbfEntry> entries;
    for (const char* n : {"FliesstSchnell_l", "FliesstMittel_l", "FliesstLangsam_l", "Platsch_s"})
      entries.push_back({n, 1, 1, wav, {}});
    ASSERT_TRUE(ftree_WriteFile(dir + "/system.sbf", fx_SbfBuild("System", entries)));
    ASSERT_EQ(sfx_Startup(), 0);
    ASSERT_EQ(sb_Init(0, 8, 2, 16, 44100), 0);
    sb_SetPath(dir.c_str());
    ASSERT_NE(sb_LoadSampleBank("system.sbf", 0), nullptr);
    d3sndw_Reset();
    ASSERT_EQ(d3sndw_Init(48), 1);
    d3sndw_AmbienceOn = 1;
    tb_Ticks = 0;
  }
  void TearDown() override {
    d3sndw_Exit();
    d3sndw_Reset();
    sb_Reset();
    sfx_Reset();
    host_SndFakeReset();
    host_SndSelectBackend(HOST_SND_REAL);
    ftree_Remove(dir);
    SceneTest::TearDown();
  }

  // Loads the floor with the pools; every region found gets its pool's type.
  void floor(const std::vector<Pool>& pools, int32_t stored_sound = 0) {
    scw_Scene s;
    s.has_floor = true;
    s.floor = scw_MakeFloor(kN, true);
    s.floor.cell = kCell;
    s.floor.origin = {-kN * kCell / 2, 0.0f, kN * kCell / 2};
    s.floor.heights.assign(size_t(kN * kN), 64);
    for (const Pool& p : pools)
      for (int32_t r = p.row0; r <= p.row1; ++r)
        for (int32_t c = p.col0; c <= p.col1; ++c) s.floor.texinfo[size_t(r * kN + c)] = 2;
    s.floor.has_water = true;
    s.floor.water.assign(size_t(kN * kN), 0);
    scw_Region region;
    region.sound = stored_sound;
    s.floor.regions.assign(pools.size(), region);
    ASSERT_EQ(load(scw_WriteScene(s)), 1);
    d3_fl_Floor* f = d3_CurrentFloor;
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->waterRegionCount, pools.size());
    if (stored_sound == 0)
      for (const Pool& p : pools) {
        const int32_t k = d3_fl_GetWaterRegion(f, (p.col0 + p.col1) / 2, (p.row0 + p.row1) / 2);
        ASSERT_GE(k, 0);
        f->waterRegions[k].sound = uint8_t(p.type);
      }
    if (!d3_CurrentCamera) {
      d3_CreateEditorCameras();
      d3_SetCamera(d3_MainCamera);
    }
    ASSERT_NE(d3_CurrentCamera, nullptr);
    look(0.0f, 0.0f, 0.0f);
  }
  static void look(float x, float y, float z) {
    d3_SetObjectPos3f(d3_CurrentCamera, x, y, z);
    d3_SetObjectAngles3f(d3_CurrentCamera, 0.0f, 0.0f, 0.0f); // looking along +z
  }
  // The first z ahead of x = 0 from z0 on that lies in water.
  static float shore(float z0) {
    for (float z = z0; z < 1280.0f; z += 1.0f) {
      const d3_Vec3 q = {0.0f, 0.0f, z};
      int32_t c = 0, r = 0;
      float h = 0.0f;
      if (d3_fl_GetHeight(d3_CurrentFloor, &q, false, &c, &r, &h) && d3_fl_GetWaterRegion(d3_CurrentFloor, c, r) >= 0)
        return z;
    }
    return 0.0f;
  }
  static std::vector<std::vector<int32_t>> requests() {
    std::vector<std::vector<int32_t>> out;
    for (int32_t i = 0; i < d3sndw_RequestCount; ++i)
      out.push_back({d3sndw_Requests[i].type, d3sndw_Requests[i].volume, d3sndw_Requests[i].pan});
    return out;
  }
  static bool plays(const d3snd_Emitter& c) { return c.voice && sb_IsPlaying(c.voice) != 0; }
  static int32_t splashes() {
    int32_t n = 0;
    for (int32_t i = 0; i < sb_VoiceCount(); ++i) {
      tp_sb_voice* v = sb_Voice(i);
      if (v->entry && std::string(v->entry->name) == "Platsch_s" && sb_IsPlaying(v)) n++, sb_StopSample(v, 0);
    }
    return n;
  }
};

using Req = std::vector<std::vector<int32_t>>;

TEST_F(Water, TheCameraOverWaterAndHighAboveIt) {
  struct Case {
    float y;
    Req want;
  } cases[] = {{0.0f, {{1, 70, 63}}}, {1000.0f, {{1, 35, 63}}}, {2000.0f, {{1, 0, 63}}}, {5000.0f, {{1, 0, 63}}}};
  floor({{2, 58, 2, 58, 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    look(0.0f, c.y, 0.0f);
    d3sndw_Update();
    EXPECT_EQ(requests(), c.want);
    EXPECT_TRUE(plays(d3sndw_ChannelA));
    EXPECT_EQ(std::string(d3sndw_ChannelA.name), "FliesstSchnell_l");
    EXPECT_EQ(d3sndw_ChannelA.voice->volume, c.want[0][1]);
    EXPECT_FALSE(plays(d3sndw_ChannelB));
  }
}

TEST_F(Water, ARiverAcrossTheFanIsOneRequestStraightAhead) {
  floor({{2, 58, 18, 20, 2}}); // a band across the whole floor ahead
  const float z = shore(0.0f);
  ASSERT_GT(z, 0.0f);
  const int32_t ring = int32_t(z / D3SNDW_RING) + 1;
  d3sndw_Update();
  const int32_t volume = int32_t(70.0f - 70.0f * float(ring * ring) / (25.0f * 25.0f));
  EXPECT_EQ(requests(), (Req{{2, volume, 63}}));
  EXPECT_TRUE(plays(d3sndw_ChannelA));
  // Turned away it still comes from ahead of the river: behind the camera gives the same mean.
  d3_SetObjectAngles3f(d3_CurrentCamera, 0.0f, D3_PI / 2, 0.0f);
  d3sndw_Update();
  ASSERT_EQ(d3sndw_RequestCount, 1);
  EXPECT_NE(d3sndw_Requests[0].pan, 63);
}

TEST_F(Water, TheRingLimitsOfSlowAndFastWater) {
  struct Case {
    int32_t type, ring;
    Req want;
  } cases[] = {
      {3, 20, {{3, int32_t(70.0f - 70.0f * 400.0f / 400.0f), 63}}},
      {3, 21, {}},
      {1, 29, {{1, int32_t(70.0f - 70.0f * 841.0f / 900.0f), 63}}},
      {1, 30, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " ring " << c.ring);
    floor({{2, 58, 2, 6, c.type}});
    const float z = shore(-1000.0f);
    look(0.0f, 0.0f, z - D3SNDW_RING * float(c.ring) + 5.0f);
    d3sndw_Reset();
    d3sndw_AmbienceOn = 1;
    d3sndw_Update();
    EXPECT_EQ(requests(), c.want);
    EXPECT_EQ(plays(d3sndw_ChannelA), !c.want.empty());
    sb_StopSample(d3sndw_ChannelA.voice, 0);
  }
}

TEST_F(Water, TwoStreamsTakeOneChannelOrTwo) {
  struct Case {
    const char* what;
    std::vector<Pool> pools;
    int32_t count;
    bool b_plays;
  } cases[] = {
      {"close pans, one type", {{30, 34, 26, 27, 1}, {36, 39, 16, 17, 1}}, 1, false},
      // Far apart pans: two channels, of one sample or of two.
      {"right and left, one type", {{41, 43, 30, 34, 1}, {22, 24, 30, 34, 1}}, 2, true},
      {"right and left, two types", {{41, 43, 30, 34, 1}, {22, 24, 30, 34, 2}}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    floor(c.pools);
    d3sndw_Reset();
    d3sndw_AmbienceOn = 1;
    d3sndw_Update();
    EXPECT_EQ(d3sndw_RequestCount, c.count);
    EXPECT_TRUE(plays(d3sndw_ChannelA));
    EXPECT_EQ(plays(d3sndw_ChannelB), c.b_plays);
    // The water gone from the fan: both channels stop and keep their voices.
    look(-1200.0f, 0.0f, -1200.0f);
    d3sndw_Update();
    EXPECT_EQ(d3sndw_RequestCount, 0);
    EXPECT_FALSE(plays(d3sndw_ChannelA));
    EXPECT_NE(d3sndw_ChannelA.voice, nullptr);
    // The ambience switched off gives both voices back.
    d3sndw_AmbienceOn = 0;
    d3sndw_Update();
    EXPECT_EQ(d3sndw_ChannelA.voice, nullptr);
    EXPECT_EQ(d3sndw_ChannelB.voice, nullptr);
  }
}

TEST_F(Water, SplashesWaitTheirWindow) {
  floor({{30, 34, 26, 28, 4}});
  struct Step {
    uint32_t ticks;
    int32_t splashes;
  } steps[] = {
      {1000, 0},  // 13000 units since the start
      {4700, 1},  // 61100
      {5000, 0},  // 3900 since that splash
      {9400, 1},  // 61100 since that splash
      {30000, 0}, // long past the window: only the clock is taken
      {34700, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.ticks);
    tb_Ticks = s.ticks;
    d3sndw_Update();
    EXPECT_EQ(d3sndw_RequestCount, 0); // splashes are no channel's
    EXPECT_EQ(splashes(), s.splashes);
  }
}

TEST_F(Water, SoundBytesOutsideTheTableAreSilentWater) {
  for (int32_t sound : {6, 127, -1, 200}) {
    SCOPED_TRACE(sound);
    floor({{2, 58, 2, 58, 0}}, sound);
    EXPECT_EQ(d3sndw_TypeOf(d3_CurrentFloor->waterRegions[0].sound), 0);
    d3sndw_Update();
    EXPECT_EQ(d3sndw_RequestCount, 0);
    EXPECT_FALSE(plays(d3sndw_ChannelA));
  }
  for (int32_t sound : {1, 5}) EXPECT_EQ(d3sndw_TypeOf(uint8_t(sound)), sound);
}

TEST_F(Water, TablesNeedMoreThanFourDirections) {
  d3sndw_Exit();
  EXPECT_EQ(d3sndw_Init(4), 0);
  EXPECT_EQ(d3sndw_Init(-3), 0);
  d3sndw_Update(); // no tables: nothing to do
  EXPECT_EQ(d3sndw_RequestCount, 0);
  EXPECT_EQ(d3sndw_Init(5), 1);
}

} // namespace
