/*
 * Drives the music player through the fake sound back end, where stream time passes only when a
 * test advances it, so fades and track ends can be checked to the step. The fixture starts sound
 * and player without a worker thread; track creates a file and gives it a pretended length, and
 * run moves stream time, sound clock and player on together. The tests then compare the player's
 * own track records with what the back end reports. Only the worker test leaves the stepping to
 * the player's thread.
 */
#include "units/msx/msx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/sound.h"
#include "host/system.h"
#include "host/timer.h"
#include "platform/mem.h"
#include "platform/path.h"
#include "platform/sfx.h"
#include "platform/tb.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/snd_writer.h"

namespace {

// The order matters: the fake back end is selected before sfx_Startup, and the player is set up on
// top of the running sound layer. TearDown takes the player down first, then the sound layer.
struct Msx : ::testing::Test {
  std::string dir;
  void SetUp() override {
    host_SetHeadless(true);
    host_TimerSetManual(true);
    tb_Reset();
    m_init(4096);
    sfx_Reset();
    host_SndSelectBackend(HOST_SND_FAKE);
    host_SndFakeReset();
    dir = ftree_MakeTemp("msx");
    ASSERT_EQ(sfx_Startup(), 0);
    ASSERT_EQ(msx_Init(2, 16, 44100, 0), 0);
    msx_SetPath((dir + "/").c_str());
  }
  void TearDown() override {
    msx_Exit();
    sfx_Reset();
    host_SndFakeReset();
    host_SndSelectBackend(HOST_SND_REAL);
    tb_Reset();
    ftree_Remove(dir);
  }
  // A track file of the given length below the music directory ("cd1\a.mp3").
  void track(const std::string& name, int32_t ms) {
    // Names use backslashes as the game passes them, while the file is created under a path with
    // forward slashes.
    std::string file = name;
    for (char& c : file)
      if (c == '\\') c = '/';
    ASSERT_TRUE(ftree_WriteFile(dir + "/" + file, fx_Mp3Silence(2)));
    // The fake looks up lengths by resolved path, so the name goes through path_Resolve. The file
    // holds just a little silence; the length is whatever ms says.
    char resolved[PATH_MAX_LEN];
    ASSERT_GT(path_Resolve((dir + "/" + name).c_str(), resolved, sizeof resolved), 0);
    host_SndFakeSetStreamLength(resolved, ms);
  }
  // Stream time and the sound clock move on together; the player steps every 50 ms.
  static void run(int32_t ms) {
    // The clock outlives a call, so successive runs add up, and it restarts when a new fixture has
    // set tb_Ticks to 0. A tick is taken as 13 ms: the first 50 ms step runs four ticks, reaching
    // 52.
    static uint32_t clock = 0;
    if (tb_Ticks == 0) clock = 0;
    for (int32_t t = 0; t < ms; t += MSX_STEP_MS) {
      host_SndFakeAdvance(MSX_STEP_MS);
      clock += MSX_STEP_MS;
      while (13 * tb_Ticks < clock) tb_TimerProc();
      msx_Update();
    }
  }
  // The back end's view of the stream, as opposed to the values in the track record.
  static host_SndInfo info(const tp_msx_track* t) { return host_SndGetInfo(t->stream); }
};

// Without a running player both play calls return the same non-null record, so callers can go on
// using it. Fades are ignored and the modifier stays at 1.
TEST_F(Msx, NotRunningGivesTheDummy) {
  msx_Exit();
  tp_msx_track* t = msx_Play("x.mp3", 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(msx_PlayAmbient("y.mp3", 50), t);
  msx_Stop(t, 1);
  msx_FadeModifier(0.5f, 0);
  EXPECT_EQ(msx_Modifier(), 1.0f);
  msx_Update();
}

TEST_F(Msx, QueueFadeOutAndFadeBackIn) {
  track("cd1\\a.mp3", 60000);
  track("cd1\\b.mp3", 60000);
  tp_msx_track* a = msx_Play("cd1\\a.mp3", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->playing, 1);
  EXPECT_EQ(a->length, 60000);
  EXPECT_EQ(info(a).volume, 127);
  run(5000);
  // Music does not overlap: the second track waits as follower while the first fades out.
  tp_msx_track* b = msx_Play("cd1\\b.mp3", 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->queued, 1);
  EXPECT_EQ(b->playing, 0);
  EXPECT_EQ(a->follower, b);
  EXPECT_EQ(a->fade, MSX_FADE_OUT);
  run(5000);
  // A full fade takes about 10 seconds, so 5 seconds bring the volume from 127 to about 63.
  EXPECT_NEAR(a->current, 63, 3);
  // Played again while fading out: it turns round; the follower still waits.
  EXPECT_EQ(msx_Play("cd1\\a.mp3", 0), a);
  EXPECT_EQ(a->fade, MSX_FADE_IN);
  run(200);
  msx_Stop(a, 1);
  // Longer than a full fade, so the leader has certainly ended and released its stream before the
  // follower is checked.
  run(11000);
  EXPECT_EQ(a->playing, 0);
  EXPECT_EQ(a->stream, 0u);
  EXPECT_EQ(b->playing, 1);
  EXPECT_EQ(b->queued, 0);
  EXPECT_EQ(a->follower, nullptr);
  EXPECT_EQ(info(b).status, HOST_SND_PLAYING);
  // A paused stream does not advance the fade.
  msx_Stop(b, 1);
  sfx_PauseStream(b->stream, 1);
  int32_t at = b->current;
  run(3000);
  EXPECT_EQ(b->current, at);
}

TEST_F(Msx, ResumeOrRestart) {
  track("a.mp3", 30000);
  struct Case {
    int32_t stop_at;
    int32_t resume_at;
    uint8_t fade;
  };
  // Of 30 seconds, a track stopped at 18 resumes there with a fade in, while one stopped at 21 is
  // too far on and starts over at full volume.
  const Case cases[] = {{18000, 18000, MSX_FADE_IN}, {21000, 0, MSX_FADE_NONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_at);
    tp_msx_track* t = msx_Play("a.mp3", 0);
    sfx_SetStreamMsPosition(t->stream, c.stop_at);
    // One step lets the player read the new stream position into its record before the stop.
    run(50);
    msx_Stop(t, 0);
    EXPECT_EQ(t->stream, 0u);
    EXPECT_NEAR(t->position, c.stop_at + 50, 1);
    // Drops the extra 50 ms so that the resume position can be compared exactly.
    t->position = c.stop_at;
    ASSERT_EQ(msx_Play("a.mp3", 0), t);
    EXPECT_EQ(t->position, c.resume_at);
    EXPECT_EQ(t->fade, c.fade);
    EXPECT_EQ(info(t).position_ms, c.resume_at);
    EXPECT_EQ(info(t).volume, c.fade ? 0 : 127);
    run(5000);
    if (c.fade) {
      EXPECT_NEAR(t->current, 63, 3);
    }
    msx_Stop(t, 0);
    // The record outlives the stop, and a position left in it would make the next case resume.
    t->position = 0;
  }
}

// The length is read once per record: a track of 0 ms keeps its volume over a restart too.
TEST_F(Msx, RestartKeepsTheVolumeWhateverTheLength) {
  for (int32_t ms : {0, 5000}) {
    SCOPED_TRACE(ms);
    std::string name = "len" + std::to_string(ms) + ".mp3";
    track(name, ms);
    tp_msx_track* t = msx_Play(name.c_str(), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->length, ms);
    msx_SetVolume(t, 40);
    msx_Stop(t, 0);
    // Position 0 takes the restart path, where a length of 0 must not be mistaken for a new record
    // and reset the volume from 40.
    t->position = 0;
    ASSERT_EQ(msx_Play(name.c_str(), 0), t);
    EXPECT_EQ(t->volume, 40);
    EXPECT_EQ(info(t).volume, 40);
    msx_Stop(t, 0);
  }
}

TEST_F(Msx, AmbientLoopsAndResumesNearTheEnd) {
  track("Athmos\\wind.mp3", 5000);
  tp_msx_track* w = msx_PlayAmbient("Athmos\\wind.mp3", 80);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ambient, 1);
  EXPECT_EQ(info(w).volume, 80);
  EXPECT_EQ(host_SndGetInfo(msx_AmbientOutput()->driver).valid, 1);
  // Four times the length of the file: an atmosphere loops instead of ending.
  run(20000);
  EXPECT_EQ(w->playing, 1);
  EXPECT_EQ(w->fade, MSX_FADE_NONE);
  // Acts on the ambient output as a whole, not on the single track.
  msx_SetAmbientVolume(40);
  EXPECT_EQ(host_SndGetInfo(msx_AmbientOutput()->driver).volume, 40);
  sfx_SetStreamMsPosition(w->stream, 4000);
  run(50);
  msx_StopAmbient(w);
  EXPECT_EQ(w->playing, 0);
  EXPECT_EQ(msx_PlayAmbient("Athmos\\wind.mp3", 80), w);
  // Stopped at 4050 of 5000 ms, a music track would start over; an atmosphere resumes where it
  // was.
  EXPECT_EQ(info(w).position_ms, 4050);
  // A music track is never taken as waiting behind an atmosphere.
  track("m.mp3", 60000);
  tp_msx_track* m = msx_Play("m.mp3", 0);
  EXPECT_EQ(m->playing, 1);
  // A repeated call restarts the atmosphere.
  EXPECT_EQ(msx_PlayAmbient("Athmos\\wind.mp3", 80), w);
  run(100);
  EXPECT_EQ(w->playing, 1);
}

TEST_F(Msx, MasterFade) {
  track("a.mp3", 60000);
  msx_Play("a.mp3", 0);
  uint32_t driver = msx_MusicOutput()->driver;
  // Targets outside 0 to 1 are ignored. A negative msx_FadeTarget means that no fade is running.
  msx_FadeModifier(1.5f, 1000);
  msx_FadeModifier(-0.1f, 1000);
  EXPECT_LT(msx_FadeTarget.load(), 0.0f);
  msx_FadeModifier(0.4f, 2000);
  EXPECT_FLOAT_EQ(msx_FadeTarget.load(), 0.4f);
  // Half of the 2 seconds from 1.0 to 0.4 gives 0.7, and 127 * 0.7 is about 89. At the end 127 *
  // 0.4 = 50.8 is cut to 50.
  run(1000);
  EXPECT_NEAR(msx_Modifier(), 0.7f, 0.02f);
  EXPECT_NEAR(host_SndGetInfo(driver).volume, 89, 3);
  run(1050);
  EXPECT_FLOAT_EQ(msx_Modifier(), 0.4f);
  EXPECT_LT(msx_FadeTarget.load(), 0.0f);
  EXPECT_EQ(host_SndGetInfo(driver).volume, 50);
  // A duration of 0 applies the target at once, without waiting for a step.
  msx_FadeModifier(1.0f, 0);
  EXPECT_EQ(host_SndGetInfo(driver).volume, 127);
  msx_SetMasterVolume(100);
  EXPECT_EQ(host_SndGetInfo(driver).volume, 100);
}

TEST_F(Msx, FullTableAndFailedOpen) {
  EXPECT_EQ(msx_Play("missing.mp3", 0), nullptr);
  tp_msx_track* kept = msx_FindTrack("missing.mp3");
  ASSERT_NE(kept, nullptr); // the record keeps its name
  // Looping atmospheres never free their records, so they fill the table. All of them fit, which
  // means the idle record of the missing file is reused.
  for (int i = 0; i < MSX_MAX_TRACKS; ++i) {
    std::string name = "amb" + std::to_string(i) + ".mp3";
    track(name, 5000);
    ASSERT_NE(msx_PlayAmbient(name.c_str(), 127), nullptr);
  }
  track("new.mp3", 5000);
  EXPECT_EQ(msx_Play("new.mp3", 0), nullptr);
  EXPECT_EQ(msx_PlayAmbient("new.mp3", 127), nullptr);
}

TEST_F(Msx, ReleasedDeviceDoesNotEndATrack) {
  track("a.mp3", 2000);
  tp_msx_track* t = msx_Play("a.mp3", 0);
  run(500);
  ASSERT_EQ(sfx_ReleaseDevice(), 0);
  EXPECT_EQ(sfx_StreamStatus(t->stream), SFX_STATUS_RELEASED);
  // While the device is released the stream stands still, and the player must not take that for
  // the end of the track. After reacquiring, 500 + 1600 ms pass the length of 2000.
  run(5000);
  EXPECT_EQ(t->playing, 1);
  EXPECT_EQ(t->position, 500);
  sfx_ReacquireAll(nullptr, SFX_REACQUIRE_MESSAGE);
  run(1600);
  EXPECT_EQ(t->playing, 0);
  EXPECT_EQ(t->stream, 0u);
}

TEST_F(Msx, FadeOfASilentTrackEndsAtOnce) {
  track("a.mp3", 60000);
  track("b.mp3", 60000);
  tp_msx_track* a = msx_Play("a.mp3", 0);
  msx_SetVolume(a, 0);
  EXPECT_EQ(info(a).volume, 0);
  // From volume 0 there is nothing to fade, so one step ends the track and starts the follower.
  tp_msx_track* b = msx_Play("b.mp3", 0); // a fades out from volume 0
  run(50);
  EXPECT_EQ(a->playing, 0);
  EXPECT_EQ(b->playing, 1);
  msx_SetVolume(b, 0);
  msx_Stop(b, 0);
  // Early enough in the 60 seconds to resume with a fade in, which is the case wanted here.
  b->position = 20000;
  ASSERT_EQ(msx_Play("b.mp3", 0), b); // fades in towards 0
  run(50);
  EXPECT_EQ(b->fade, MSX_FADE_NONE);
}

// A leader has one follower at a time. Each new request replaces the waiting track, whose stream
// must be closed and its queued mark cleared, or thirty requests would use up streams and records.
TEST_F(Msx, ReplacedFollowerGivesItsStreamBack) {
  track("lead.mp3", 600000);
  for (int i = 0; i < 30; ++i) track("f" + std::to_string(i) + ".mp3", 60000);
  tp_msx_track* lead = msx_Play("lead.mp3", 0);
  tp_msx_track* previous = nullptr;
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    tp_msx_track* f = msx_Play(("f" + std::to_string(i) + ".mp3").c_str(), 0);
    ASSERT_NE(f, nullptr); // the records never run out
    EXPECT_EQ(lead->follower, f);
    if (previous) {
      EXPECT_EQ(previous->stream, 0u);
      EXPECT_EQ(previous->queued, 0);
    }
    previous = f;
    run(100);
  }
  // All 30 rounds take 3 seconds, less than the leader's fade, so the leader and the latest
  // follower are the two streams left.
  EXPECT_EQ(msx_MusicOutput()->in_use, 2);
  // Stopping the leader at once starts the waiting track.
  msx_Stop(lead, 0);
  EXPECT_EQ(previous->playing, 1);
  EXPECT_EQ(info(previous).status, HOST_SND_PLAYING);
  EXPECT_EQ(lead->follower, nullptr);
}

TEST_F(Msx, WorkerStepsAndExitJoinsIt) {
  msx_Exit();
  // The last argument starts the worker thread, so this test never calls msx_Update. The fixture's
  // player is shut down first, and the path is set again for the new one.
  ASSERT_EQ(msx_Init(2, 16, 44100, 1), 0);
  msx_SetPath((dir + "/").c_str());
  track("a.mp3", 500);
  tp_msx_track* t = msx_Play("a.mp3", 0);
  ASSERT_NE(t, nullptr);
  host_SndFakeAdvance(600);
  // Bounded wait for the worker's own 50 ms step.
  for (int i = 0; i < 400 && t->playing; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(t->playing, 0);
  msx_Exit();
  EXPECT_EQ(msx_IsRunning(), 0);
  EXPECT_EQ(host_SndDriverCount(), 0);
}

} // namespace
