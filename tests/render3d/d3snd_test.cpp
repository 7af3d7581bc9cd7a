// 3D sound emitters on the fake sound back end: volume and pan against the camera, voices
// given back and asked for again, finite sounds freed after their silence, one-shots.
#include <gtest/gtest.h>

#include <string>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "host/sound.h"
#include "host/timer.h"
#include "platform/sb.h"
#include "platform/sfx.h"
#include "render3d/d3snd.h"
#include "tests/engine3d/d3_fixture.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/snd_writer.h"

namespace {

const std::string kLongName(50, 'N'); // fills the bank's name field, no terminator

// Sets up one small bank, a table of eight emitters and a camera at the origin with zero angles.
// From there positive z lies ahead and positive x to the right, which the volume and pan numbers
// in the tests rely on.
struct Emitters : D3Test {
  std::string dir;
  void SetUp() override {
    D3Test::SetUp();
    host_TimerSetManual(true);
    sfx_Reset();
    sb_Reset();
    // The fake back end has to be chosen before sfx_Startup and sb_Init bring the sound libraries
    // up on it.
    host_SndSelectBackend(HOST_SND_FAKE);
    host_SndFakeReset();
    dir = ftree_MakeTemp("d3snd");
    // 2205 samples at 22050 a second last 100 ms, so a single play ends after about eight frames
    // of 13 ms.
    const std::string wav = fx_WavPcm(1, 8, 22050, 2205); // 100 ms
    ASSERT_TRUE(ftree_WriteFile(dir + "/t.sbf", fx_SbfBuild("T", {{"Loop_l", 1, 1, wav, {}},
                                                                   {"Ping_s", 1, 1, wav, {}},
                                                                   {kLongName, 1, 1, wav, {}}})));
    ASSERT_EQ(sfx_Startup(), 0);
    ASSERT_EQ(sb_Init(0, 8, 2, 16, 44100), 0);
    // The bank is loaded by its bare file name, so the path must be set first.
    sb_SetPath(dir.c_str());
    ASSERT_NE(sb_LoadSampleBank("t.sbf", 0), nullptr);
    ASSERT_EQ(d3snd_Init(8), 0);
    d3snd_InstallHooks(); // a disposed object frees its emitter
    d3_SetCamera(d3_MainCamera);
    d3_SetObjectPos3f(d3_MainCamera, 0.0f, 0.0f, 0.0f);
    d3_SetObjectAngles3f(d3_MainCamera, 0.0f, 0.0f, 0.0f);
  }
  // Emitters let go of their voices and objects while both still exist; only then are the table,
  // the sound libraries and the scene taken down. The real back end is selected again for whatever
  // runs next.
  void TearDown() override {
    d3snd_DetachAll();
    d3snd_Exit();
    sb_Reset();
    sfx_Reset();
    host_SndFakeReset();
    host_SndSelectBackend(HOST_SND_REAL);
    ftree_Remove(dir);
    D3Test::TearDown();
  }
  static d3_Object* at(float x, float z) {
    d3_Object* o = make(D3_TYPE_DUMMY, "src");
    d3_SetObjectPos3f(o, x, 0.0f, z);
    return o;
  }
  static tp_sb_voice* voice(const char* name = "Loop_l") { return sb_GetSampleHandle(nullptr, name); }
  // One frame: the sound clock moves 13 ms, the library and the emitters step.
  static void frame() {
    // The order matters: the clock moves, the library notices sounds that ran out, and then the
    // emitters look at their voices. A sound's end is therefore seen by the emitters in the same
    // frame.
    host_SndFakeAdvance(13);
    sb_Update();
    d3snd_Update();
  }
  static bool plays(const tp_sb_voice* v) { return v && sb_IsPlaying(v) != 0; }
};

// At half the range 127 becomes 79, not 63, so the falloff is no straight line down to zero. Very
// low results count as silence: a base of 5 is stopped even at distance 0, while 12 at 400 still
// plays at 8. Out of range an emitter gives its voice back unless it is held; then the voice stops
// but stays kept.
TEST_F(Emitters, VolumeFollowsTheDistanceOverTheRange) {
  struct Case {
    int32_t base;
    float distance;
    bool held;
    int32_t volume; // -1: stopped
    bool voice_kept;
  } cases[] = {
      {100, 0.0f, false, 100, true},  {127, 500.0f, false, 79, true}, {127, 1000.0f, false, -1, false},
      {127, 1500.0f, false, -1, false}, {127, 1000.0f, true, -1, true}, {5, 0.0f, false, -1, false},
      {8, 500.0f, false, -1, false}, {1, 0.0f, false, -1, false},     {12, 400.0f, false, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " at " << c.distance << (c.held ? " held" : ""));
    d3_Object* o = at(0.0f, 0.0f);
    tp_sb_voice* v = voice();
    d3snd_Emitter* e = d3snd_Attach(v, o, c.base, 1000.0f);
    ASSERT_NE(e, nullptr);
    d3snd_Play(e, 0, 0, 0);
    d3snd_SetHold(e, c.held);
    d3_SetObjectPos3f(o, 0.0f, 0.0f, c.distance);
    d3snd_Update();
    EXPECT_EQ(e->voice != nullptr, c.voice_kept);
    if (c.volume >= 0) {
      EXPECT_EQ(v->volume, c.volume);
      EXPECT_TRUE(plays(v));
    } else {
      EXPECT_FALSE(plays(v));
      EXPECT_EQ((v->flags & SB_FLAG_KEPT) != 0, c.held);
    }
    d3_DisposeObject(o);
    // The emitter is an entry of the table, not part of the object, so e can still be read after
    // the disposal.
    EXPECT_EQ(e->object, nullptr);
  }
}

// Pan runs from 0 at the left over 63 ahead to 126 at the right. The point at 45 degrees fits 63 +
// 63 * sin 45° = 107.5, cut to 107; a pan linear in the angle would give about 94.
TEST_F(Emitters, PanByTheAngleToTheView) {
  struct Case {
    float yaw, x, z;
    int32_t pan;
  } cases[] = {
      {0.0f, 0.0f, 500.0f, 63}, {0.0f, 500.0f, 0.0f, 126}, {0.0f, -500.0f, 0.0f, 0}, {0.0f, 300.0f, 300.0f, 107},
      {D3_PI / 2, -500.0f, 0.0f, 63}, // the camera's own view, not a fixed axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z << " yaw " << c.yaw);
    d3_SetObjectAngles3f(d3_MainCamera, 0.0f, c.yaw, 0.0f);
    d3_Object* o = at(c.x, c.z);
    tp_sb_voice* v = voice();
    d3snd_Emitter* e = d3snd_Attach(v, o, 127, 5000.0f);
    ASSERT_NE(e, nullptr);
    // The sound was never started: the update sets the pan of an attached voice regardless.
    d3snd_Update();
    EXPECT_EQ(v->pan, c.pan);
    d3_DisposeObject(o);
  }
}

TEST_F(Emitters, AFinishedFiniteSoundIsNotRestartedAndFreedAfterItsSilence) {
  d3_Object* o = at(0.0f, 100.0f);
  tp_sb_voice* v = voice("Ping_s");
  d3snd_Emitter* e = d3snd_Attach(v, o, 127, 1000.0f);
  ASSERT_NE(e, nullptr);
  // The 1 plays the sound once; the tests of endless sounds pass 0 here.
  d3snd_Play(e, 0, 1, 0);
  ASSERT_TRUE(plays(v));
  // The limit of 100 keeps a sound that never ends from hanging the test.
  int32_t frames = 0;
  while (plays(v) && frames < 100) frame(), ++frames;
  ASSERT_FALSE(plays(v));
  int32_t silent = 1; // the frame that saw it end
  // Nearer, still in range: the ended sound stays ended.
  d3_SetObjectPos3f(o, 0.0f, 0.0f, 300.0f);
  frame(), ++silent;
  EXPECT_EQ(e->voice, v);
  EXPECT_FALSE(plays(v));
  while (e->object && silent < 600) frame(), ++silent;
  // The count includes the frame that saw the end, so the emitter is freed one update after
  // D3SND_SILENT_FRAMES silent ones.
  EXPECT_EQ(silent, D3SND_SILENT_FRAMES + 1);
  EXPECT_FALSE(plays(v));
  EXPECT_EQ(e->object, nullptr);
  EXPECT_EQ(o->sound, nullptr);
  d3_DisposeObject(o);
}

TEST_F(Emitters, AnEndlessSoundInAnotherUniverseLosesItsVoiceAndGetsANewOneBack) {
  d3_Object* o = at(0.0f, 100.0f);
  tp_sb_voice* v = voice();
  d3snd_Emitter* e = d3snd_Attach(v, o, 127, 1000.0f);
  ASSERT_NE(e, nullptr);
  d3snd_Play(e, 0, 0, 0);
  d3_Universe* own = o->universe;
  // Any universe other than the camera's will do; the emitter keeps its object, so it can ask for
  // a voice by name once the object is back.
  o->universe = &d3_Universes[7];
  frame();
  EXPECT_EQ(e->voice, nullptr);
  EXPECT_FALSE(plays(v));
  EXPECT_EQ(v->flags & SB_FLAG_KEPT, 0);
  EXPECT_EQ(e->object, o);
  o->universe = own;
  frame();
  ASSERT_NE(e->voice, nullptr);
  EXPECT_TRUE(plays(e->voice));
  EXPECT_NE(e->voice->flags & SB_FLAG_KEPT, 0);
  d3_DisposeObject(o);
}

TEST_F(Emitters, OneEmitterPerObjectAndAFullTable) {
  d3_Object* o = at(0.0f, 100.0f);
  tp_sb_voice* v = voice();
  d3snd_Emitter* e = d3snd_Attach(v, o, 127, 1000.0f);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(o->sound, e);
  EXPECT_EQ(d3snd_Attach(voice(), o, 127, 1000.0f), nullptr);
  EXPECT_EQ(d3snd_Attach(nullptr, at(0.0f, 0.0f), 127, 1000.0f), nullptr);
  EXPECT_EQ(d3snd_Init(4), -1); // the table exists
  // Starts at 1 because entry 0 belongs to e. The entries only pretend to be taken and must be
  // emptied again before o is disposed of.
  for (int32_t i = 1; i < d3snd_EmitterCount(); ++i) d3snd_GetEmitter(i)->object = o; // all taken
  EXPECT_EQ(d3snd_Attach(voice(), at(0.0f, 0.0f), 127, 1000.0f), nullptr);
  for (int32_t i = 1; i < d3snd_EmitterCount(); ++i) d3snd_GetEmitter(i)->object = nullptr;
  // The disposal of the object frees its emitter through the hook.
  d3_DisposeObject(o);
  EXPECT_EQ(e->object, nullptr);
  EXPECT_EQ(e->voice, nullptr);
  EXPECT_EQ(v->flags & SB_FLAG_KEPT, 0);
}

TEST_F(Emitters, AFullFiftyCharacterNameIsAskedForAgain) {
  d3_Object* o = at(0.0f, 100.0f);
  tp_sb_voice* v = voice(kLongName.c_str());
  ASSERT_NE(v, nullptr);
  d3snd_Emitter* e = d3snd_Attach(v, o, 127, 1000.0f);
  ASSERT_NE(e, nullptr);
  // Read up to a terminator, so the emitter's copy needs room for one beyond the 50 characters.
  EXPECT_EQ(std::string(e->name), kLongName);
  d3snd_Play(e, 0, 0, 0);
  d3_SetObjectPos3f(o, 0.0f, 0.0f, 3000.0f);
  frame();
  ASSERT_EQ(e->voice, nullptr);
  d3_SetObjectPos3f(o, 0.0f, 0.0f, 100.0f);
  frame();
  ASSERT_NE(e->voice, nullptr);
  // The bank's field has no terminator here, so the length must be given.
  EXPECT_EQ(std::string(e->voice->entry->name, SB_NAME_SIZE), kLongName);
  d3_DisposeObject(o);
}

// At 470 the object is still within the range of 500, yet too faint to start. The pan of -1 in the
// unstarted cases is never compared.
TEST_F(Emitters, OneShotsStartOnlyWhenAudible) {
  struct Case {
    float x, z;
    int32_t started, volume, pan;
  } cases[] = {{0.0f, 10.0f, 1, 39, 63}, {260.0f, 0.0f, 1, 24, 126}, {0.0f, 600.0f, 0, 0, -1}, {0.0f, 470.0f, 0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    d3_Object* o = at(c.x, c.z);
    tp_sb_voice* v = voice("Ping_s");
    EXPECT_EQ(d3snd_PlayAt(v, o, 40, 500.0f), c.started);
    EXPECT_EQ(plays(v), c.started == 1);
    if (c.started) {
      EXPECT_EQ(v->volume, c.volume);
      EXPECT_EQ(v->pan, c.pan);
    }
    EXPECT_EQ(o->sound, nullptr); // no emitter of the table is used
    sb_StopSample(v, 0);
    d3_DisposeObject(o);
  }
  EXPECT_EQ(d3snd_PlayAt(nullptr, d3_MainCamera, 40, 500.0f), 0);
}

} // namespace
