// The 3D sound in a headless game with sound on (the fake device): the market ambience's
// emitter follows the town camera, louder near the market than far from it; over the river
// the flowing water plays on a channel of its own, and far from it it falls silent.
#include <algorithm>

#include "engine3d/d3.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm_gebaeude.h"
#include "platform/sb.h"
#include "render3d/d3snd.h"
#include "shell/sound/snd_ambient.h"
#include "shell/sound/snd_scene.h"
#include "tests/shell/round_fixture.h"
#include "units/d3_tools/d3sndw.h"

namespace {

struct SoundGame : roundt::RoundGame {
  SoundGame() { sound = true; }
  void TearDown() override {
    snd_ResetScene();
    RoundGame::TearDown();
  }
};

struct Heard {
  int phase = 0, wait = 0;
  int32_t far = -1, near = -1;
  d3_Vec3 market{};
};
Heard* g_heard = nullptr;

// A new game of the demo town for a carpenter, with the data set's sample banks (the program's
// sound folder is the settings' default).
void PlayACarpentersGame() {
  sb_SetPath(VOBRA_GAMEDATA_BASE "sfx/");
  ASSERT_NE(sb_LoadSampleBank("system.sbf", 0), nullptr);
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  const gm_GebaeudeProt* carpentry = gm_GebProt(41);
  ASSERT_NE(carpentry, nullptr);
  main_NewPlayer.beruf = uint8_t(carpentry->berufe[0]);
  main_RunGame(0);
}

TEST_F(SoundGame, TheMarketIsLouderWithTheCameraNearIt) {
  // The square busy: five figures near the market give the ambience its base volume 100.
  snd_Scene.count_characters_near = [](int32_t, float, float, float, float) { return 5; };
  Heard h;
  g_heard = &h;
  roundt::g_observer = [] {
    Heard& s = *g_heard;
    d3snd_Emitter* m = snd_MarketEmitter;
    if (s.phase == 0) { // the town: the camera far south of the market
      if (!InGameScreen() || !m || !m->object || !d3_CurrentCamera) return;
      if (!roundt::CameraSettled()) return; // the pointer off the edges, where it scrolls
      d3_GetWorldPos(m->object, &m->object->pos, &s.market);
      d3_SetObjectPos3f(d3_CurrentCamera, s.market.x, s.market.y + 300.0f, s.market.z - 1800.0f);
      s.phase = 1, s.wait = 3;
      return;
    }
    if (s.phase > 2 || --s.wait > 0) return;
    (s.phase == 1 ? s.far : s.near) = m && m->voice ? m->voice->volume : 0;
    if (s.phase == 1) { // then close by
      d3_SetObjectPos3f(d3_CurrentCamera, s.market.x, s.market.y + 300.0f, s.market.z - 300.0f);
      s.phase = 2, s.wait = 3;
      return;
    }
    s.phase = 3;
    main_QuitGame = 1;
    sv_CloseTopScreens(sv_MasterTop);
  };
  PlayACarpentersGame();
  g_heard = nullptr;
  ASSERT_EQ(h.phase, 3) << "never in the town with the market's emitter";
  EXPECT_GT(h.far, 0);
  EXPECT_GT(h.near, h.far);
}

struct Water {
  int phase = 0, wait = 0;
  int32_t over = -1, away = -1; // the water channel's volume
  int32_t type = -1;
};
Water* g_water = nullptr;

int32_t channel_volume() {
  int32_t v = 0;
  for (const d3snd_Emitter* e : {&d3sndw_ChannelA, &d3sndw_ChannelB})
    if (e->voice && sb_IsPlaying(e->voice)) v = std::max(v, int32_t(e->voice->volume));
  return v;
}

TEST_F(SoundGame, TheRiverIsHeardOverItAndNotFarFromIt) {
  ls_Start.weather = 1; // the ambience's sounds on
  Water w;
  g_water = &w;
  roundt::g_observer = [] {
    Water& s = *g_water;
    if (s.phase == 0) {
      if (!InGameScreen() || !d3_CurrentCamera || !roundt::CameraSettled()) return;
      d3_SetObjectPos3f(d3_CurrentCamera, 1600.0f, 300.0f, 0.0f); // over the river, low
      s.phase = 1, s.wait = 5;
      return;
    }
    if (s.phase > 2 || --s.wait > 0) return;
    if (s.phase == 1) {
      s.over = channel_volume();
      if (d3sndw_RequestCount > 0) s.type = d3sndw_Requests[0].type;
      d3_SetObjectPos3f(d3_CurrentCamera, -2500.0f, 300.0f, 2500.0f); // the far corner of the town
      s.phase = 2, s.wait = 5;
      return;
    }
    s.away = channel_volume();
    s.phase = 3;
    main_QuitGame = 1;
    sv_CloseTopScreens(sv_MasterTop);
  };
  PlayACarpentersGame();
  g_water = nullptr;
  ASSERT_EQ(w.phase, 3) << "never in the town";
  EXPECT_EQ(w.type, 2) << "the river's flowing water";
  EXPECT_GT(w.over, 0);
  EXPECT_EQ(w.away, 0);
}

} // namespace
