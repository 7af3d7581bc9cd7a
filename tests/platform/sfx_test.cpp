/*
 * Tests the layer between the game and the sound library, on the fake back end but for one smoke
 * test. Control runs from startup over opening an output to samples and streams, whose handles
 * belong to that output and end with it. The layer checks a handle and the output's capacity
 * itself, so a refused call must not raise the library's call count. Device loss is handled by
 * messages: a failed attempt to get the device back posts one, and the receiver makes the next
 * attempt.
 */
#include "platform/sfx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/sound.h"
#include "host/system.h"
#include "platform/mem.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/snd_writer.h"

namespace {

struct Post {
  uint32_t message;
  uintptr_t wparam;
};
// At file scope because the post callback gets no pointer to the test; the fixture empties it
// before each test.
std::vector<Post> posts;

int record_post(host_Window*, uint32_t message, uintptr_t wparam, intptr_t) {
  posts.push_back({message, wparam});
  // Nonzero, as for a message that was posted.
  return 1;
}

struct Sfx : ::testing::Test {
  // The layer is not started here, so that a test can look at calls made before startup or set the
  // fake's preferences first.
  void SetUp() override {
    host_SetHeadless(true);
    m_init(4096);
    sfx_Reset();
    host_SndSelectBackend(HOST_SND_FAKE);
    host_SndFakeReset();
    posts.clear();
  }
  void TearDown() override {
    sfx_Reset();
    host_SndFakeReset();
    host_SndSelectBackend(HOST_SND_REAL);
  }
  static tp_sfx_output* open() {
    tp_sfx_output* o = nullptr;
    EXPECT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), 0);
    return o;
  }
};

TEST_F(Sfx, StartupOutputsAndFormat) {
  EXPECT_EQ(sfx_OpenDigOutput(nullptr, 2, 16, 44100), -1);
  // Not null and no real output, so that the check below can tell that a failed open clears the
  // pointer.
  tp_sfx_output* o = reinterpret_cast<tp_sfx_output*>(1);
  EXPECT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), -1); // not started
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(sfx_Shutdown(), -1);
  ASSERT_EQ(sfx_Startup(), 0);
  EXPECT_EQ(sfx_Startup(), -1);
  tp_sfx_output* outputs[SFX_MAX_OUTPUTS];
  for (tp_sfx_output*& out : outputs) ASSERT_EQ(sfx_OpenDigOutput(&out, 2, 16, 44100), 0);
  // 2 channels of 16 bits make 4 bytes a frame, and 44100 * 4 is 176400.
  EXPECT_EQ(outputs[0]->format.avg_bytes_per_sec, 176400u);
  EXPECT_EQ(outputs[0]->format.block_align, 4);
  EXPECT_EQ(outputs[0]->capacity, HOST_SND_DEFAULT_HANDLES);
  tp_sfx_output* extra = nullptr;
  EXPECT_EQ(sfx_OpenDigOutput(&extra, 2, 16, 44100), -1);
  EXPECT_EQ(sfx_CloseDigOutput(outputs[3]), 0);
  // The slot was emptied by the first close, so the same pointer is no longer an output.
  EXPECT_EQ(sfx_CloseDigOutput(outputs[3]), -1);
  EXPECT_EQ(sfx_CloseAllOutputs(), 0);
  EXPECT_EQ(host_SndDriverCount(), 0);
  EXPECT_EQ(sfx_Shutdown(), 0);
}

TEST_F(Sfx, FailedOpenLeavesTheSlotFree) {
  ASSERT_EQ(sfx_Startup(), 0);
  host_SndFakeFail(HOST_SND_FAIL_OPEN, 1);
  tp_sfx_output* o = reinterpret_cast<tp_sfx_output*>(1);
  EXPECT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), -1);
  EXPECT_EQ(o, nullptr);
  // The failed open must also give back the memory it took for the output.
  EXPECT_EQ(m_GetStats().cur_blocks, 0);
  tp_sfx_output* a = open();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(sfx_OpenDigOutput(&o, 3, 16, 44100), -1); // a format the library refuses
}

TEST_F(Sfx, CapacityCountsSamplesAndStreamsTogether) {
  std::string dir = ftree_MakeTemp("sfx");
  ASSERT_TRUE(ftree_WriteFile(dir + "/m.mp3", fx_Mp3Silence(4)));
  // Set before startup, because the layer reads the capacity once and keeps it.
  host_SndFakeSetPreference(HOST_SND_PREF_HANDLES, 3);
  ASSERT_EQ(sfx_Startup(), 0);
  tp_sfx_output* o = open();
  ASSERT_EQ(o->capacity, 3);
  uint32_t h[3] = {};
  ASSERT_EQ(sfx_AllocSample(o, &h[0]), 0);
  ASSERT_EQ(sfx_AllocSample(o, &h[1]), 0);
  ASSERT_EQ(sfx_OpenStream(o, (dir + "/m.mp3").c_str(), &h[2]), 0);
  EXPECT_EQ(o->in_use, 3);
  uint32_t calls = host_SndCalls();
  // A marker value: a refused call must leave the caller's handle as it was.
  uint32_t untouched = 77;
  EXPECT_EQ(sfx_AllocSample(o, &untouched), -1);
  EXPECT_EQ(sfx_OpenStream(o, (dir + "/m.mp3").c_str(), &untouched), -1);
  EXPECT_EQ(untouched, 77u);
  EXPECT_EQ(host_SndCalls(), calls); // refused before the library
  EXPECT_EQ(sfx_ReleaseSample(h[0]), 0);
  EXPECT_EQ(sfx_ReleaseSample(h[0]), -1);
  // Here there is room, so the call reaches the library and fails there; the count below must not
  // keep a place for it.
  EXPECT_EQ(sfx_OpenStream(o, (dir + "/missing.mp3").c_str(), &untouched), -1);
  EXPECT_EQ(o->in_use, 2);
  // The capacity was read once; it stays for later outputs.
  host_SndFakeSetPreference(HOST_SND_PREF_HANDLES, 9);
  tp_sfx_output* second = open();
  EXPECT_EQ(second->capacity, 3);
  EXPECT_EQ(sfx_Shutdown(), 0);
  ftree_Remove(dir);
}

TEST_F(Sfx, WrappersRefuseForeignHandles) {
  ASSERT_EQ(sfx_Startup(), 0);
  tp_sfx_output* o = open();
  uint32_t sample = 0;
  ASSERT_EQ(sfx_AllocSample(o, &sample), 0);
  // Zero, an arbitrary number and the neighbour of a live handle, so a mere test for nonzero would
  // not be enough.
  const uint32_t foreign[] = {0, 12345, sample + 1};
  int32_t ms = 0;
  for (uint32_t h : foreign) {
    SCOPED_TRACE(h);
    uint32_t calls = host_SndCalls();
    EXPECT_EQ(sfx_InitSample(h), -1);
    EXPECT_EQ(sfx_SetNamedSampleFile(h, ".wav", "x", 1), -1);
    EXPECT_EQ(sfx_StartSample(h), -1);
    EXPECT_EQ(sfx_ResumeSample(h), -1);
    EXPECT_EQ(sfx_EndSample(h), -1);
    EXPECT_EQ(sfx_SetSampleVolume(h, 1), -1);
    EXPECT_EQ(sfx_SetSamplePan(h, 1), -1);
    EXPECT_EQ(sfx_SetSampleLoopCount(h, 1), -1);
    EXPECT_EQ(sfx_SampleStatus(h), -1);
    EXPECT_EQ(sfx_ReleaseSample(h), -1);
    EXPECT_EQ(sfx_CloseStream(h), -1);
    EXPECT_EQ(sfx_StartStream(h), -1);
    EXPECT_EQ(sfx_PauseStream(h, 1), -1);
    EXPECT_EQ(sfx_SetStreamVolume(h, 1), -1);
    EXPECT_EQ(sfx_SetStreamLoopCount(h, 1), -1);
    EXPECT_EQ(sfx_SetStreamMsPosition(h, 1), -1);
    EXPECT_EQ(sfx_StreamStatus(h), -1);
    EXPECT_EQ(sfx_StreamMsPosition(h, &ms), -1);
    EXPECT_EQ(sfx_StreamMsLength(h, &ms), -1);
    EXPECT_EQ(host_SndCalls(), calls);
  }
  // A sample handle is no stream handle.
  EXPECT_EQ(sfx_StreamStatus(sample), -1);
  // The live handle still answers, so the refusal above is about its kind; a sample that was never
  // started counts as done.
  EXPECT_EQ(sfx_SampleStatus(sample), HOST_SND_DONE);
  EXPECT_EQ(sfx_SetMasterVolume(o, 128), -1);
  EXPECT_EQ(sfx_SetMasterVolume(o, -1), -1);
  EXPECT_EQ(sfx_SetMasterVolume(o, 127), 0);
  // The address of a local variable is no output; it has to be turned down by comparing it, not by
  // reading through it.
  EXPECT_EQ(sfx_SetMasterVolume(reinterpret_cast<tp_sfx_output*>(&ms), 100), -1);
  // Closing the output gives its handles back in the library.
  EXPECT_EQ(sfx_CloseDigOutput(o), 0);
  // The sample was never released by the test, so the close has to do it.
  EXPECT_EQ(host_SndGetInfo(sample).valid, 0);
}

TEST_F(Sfx, ReacquireRetriesOncePerFailedAttempt) {
  sfx_SetPostProc(record_post);
  ASSERT_EQ(sfx_Startup(), 0);
  tp_sfx_output* a = open();
  tp_sfx_output* b = open();
  EXPECT_EQ(sfx_ReleaseDevice(), 0);
  EXPECT_EQ(host_SndGetInfo(a->driver).driver_released, 1);
  sfx_ReacquireAll(nullptr, 1023); // below the user messages: nothing
  EXPECT_TRUE(posts.empty());
  EXPECT_EQ(host_SndGetInfo(a->driver).driver_released, 1);
  host_SndFakeFail(HOST_SND_FAIL_REACQUIRE, 3); // a fails, b fails, then a fails once more
  sfx_ReacquireAll(nullptr, SFX_REACQUIRE_MESSAGE);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].message, SFX_REACQUIRE_MESSAGE);
  EXPECT_EQ(posts[0].wparam, reinterpret_cast<uintptr_t>(a));
  EXPECT_EQ(posts[1].wparam, reinterpret_cast<uintptr_t>(b));
  // The window procedure answers each posted message with one attempt.
  size_t handled = 0;
  // The limit of 10 ends the loop should each attempt post a new message.
  while (handled < posts.size() && handled < 10) {
    // Copied, because the call below can append to posts and so move its elements.
    Post p = posts[handled++];
    // The first message uses up the last of the three failures and posts again for a, the second
    // brings b back and the third brings a back.
    sfx_ReacquireDevice(reinterpret_cast<tp_sfx_output*>(p.wparam), nullptr, p.message);
  }
  EXPECT_EQ(posts.size(), 3u); // one more for a, then both are back
  EXPECT_EQ(handled, 3u);
  EXPECT_EQ(host_SndGetInfo(a->driver).driver_released, 0);
  EXPECT_EQ(host_SndGetInfo(b->driver).driver_released, 0);
  sfx_ReacquireDevice(reinterpret_cast<tp_sfx_output*>(&handled), nullptr, SFX_REACQUIRE_MESSAGE);
  EXPECT_EQ(posts.size(), 3u);
}

TEST_F(Sfx, StreamTimeStopsWhilePausedOrReleasedAndWraps) {
  std::string dir = ftree_MakeTemp("sfx");
  ASSERT_TRUE(ftree_WriteFile(dir + "/Music/Loop.mp3", fx_Mp3Silence(4)));
  host_SndFakeSetStreamLength((dir + "/Music/Loop.mp3").c_str(), 1000);
  ASSERT_EQ(sfx_Startup(), 0);
  tp_sfx_output* o = open();
  uint32_t s = 0;
  // The path helper maps the backslash and finds the folder whatever its case.
  ASSERT_EQ(sfx_OpenStream(o, (dir + "/music\\LOOP.mp3").c_str(), &s), 0);
  // No valid length or position, so an output that was not written shows.
  int32_t ms = -1;
  EXPECT_EQ(sfx_StreamMsLength(s, &ms), 0);
  EXPECT_EQ(ms, 1000);
  EXPECT_EQ(sfx_StreamStatus(s), HOST_SND_STOPPED);
  // 0 loops for ever, which lets the position wrap later on.
  sfx_SetStreamLoopCount(s, 0);
  sfx_PauseStream(s, 0); // sets a stream going that was never started
  host_SndFakeAdvance(300);
  sfx_StreamMsPosition(s, &ms);
  EXPECT_EQ(ms, 300);
  sfx_PauseStream(s, 1);
  host_SndFakeAdvance(500);
  sfx_StreamMsPosition(s, &ms);
  EXPECT_EQ(ms, 300);
  sfx_PauseStream(s, 0);
  EXPECT_EQ(sfx_ReleaseDigital(o), 0);
  EXPECT_EQ(sfx_StreamStatus(s), SFX_STATUS_RELEASED);
  host_SndFakeAdvance(500);
  sfx_StreamMsPosition(s, &ms);
  EXPECT_EQ(ms, 300);
  sfx_ReacquireAll(nullptr, SFX_REACQUIRE_MESSAGE);
  host_SndFakeAdvance(900); // wraps past the end
  sfx_StreamMsPosition(s, &ms);
  // 300 ms from before, plus 900, is 1200, which wraps at 1000 to 200; the times spent paused and
  // released add nothing.
  EXPECT_EQ(ms, 200);
  EXPECT_EQ(sfx_StreamStatus(s), SFX_STATUS_PLAYING);
  // With a count of 1 the stream no longer wraps: 200 + 900 passes the end at 1000, and it is
  // done.
  sfx_SetStreamLoopCount(s, 1);
  host_SndFakeAdvance(900);
  EXPECT_EQ(sfx_StreamStatus(s), HOST_SND_DONE);
  ftree_Remove(dir);
}

// The real back end through SDL's dummy audio driver: WAV (PCM, IMA ADPCM) and MP3 decode,
// and the mixer moves a sample to its end.
TEST_F(Sfx, SmokeRealBackEndOnTheDummyDriver) {
  // Set before the real back end is chosen and started, since SDL picks its audio driver when
  // audio is initialised.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  host_SndSelectBackend(HOST_SND_REAL);
  ASSERT_EQ(sfx_Startup(), 0);
  tp_sfx_output* o = open();
  uint32_t h = 0;
  ASSERT_EQ(sfx_AllocSample(o, &h), 0);
  const std::string adpcm = fx_WavImaAdpcm(1, 22050, 4000);
  EXPECT_EQ(sfx_SetNamedSampleFile(h, ".wav", adpcm.data(), int32_t(adpcm.size())), 0);
  // 4000 frames at 22050 Hz last 181.4 ms.
  EXPECT_NEAR(host_SndGetInfo(h).length_ms, 181, 2);
  const std::string mp3 = fx_Mp3Silence(20);
  EXPECT_EQ(sfx_SetNamedSampleFile(h, ".mp3", mp3.data(), int32_t(mp3.size())), 0);
  EXPECT_GT(host_SndGetInfo(h).length_ms, 0);
  EXPECT_EQ(sfx_SetNamedSampleFile(h, ".wav", "RIFF....junk", 12), -1);
  const std::string tone = fx_WavPcm(1, 8, 11025, 1102, 8000);
  ASSERT_EQ(sfx_SetNamedSampleFile(h, ".wav", tone.data(), int32_t(tone.size())), 0);
  EXPECT_NEAR(host_SndGetInfo(h).length_ms, 100, 1);
  sfx_StartSample(h);
  // The device's own thread plays it; wait for the end, bounded.
  for (int i = 0; i < 1000 && sfx_SampleStatus(h) == SFX_STATUS_PLAYING; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait gives up after 1000 rounds of 10 ms, so a stuck mixer makes this check fail instead
  // of hanging the test.
  EXPECT_EQ(sfx_SampleStatus(h), HOST_SND_DONE);
  EXPECT_GT(host_SndMixedFrames(), 0u);
  std::string dir = ftree_MakeTemp("sfx");
  ASSERT_TRUE(ftree_WriteFile(dir + "/s.mp3", fx_Mp3Silence(40)));
  uint32_t s = 0;
  ASSERT_EQ(sfx_OpenStream(o, (dir + "/s.mp3").c_str(), &s), 0);
  int32_t ms = 0;
  sfx_StreamMsLength(s, &ms);
  EXPECT_NEAR(ms, fx_Mp3Ms(40), 60);
  sfx_StartStream(s);
  EXPECT_EQ(sfx_StreamStatus(s), SFX_STATUS_PLAYING);
  // The stream is still open and has just been started, so the shutdown has to end it while the
  // device's thread may be using it.
  EXPECT_EQ(sfx_Shutdown(), 0);
  ftree_Remove(dir);
}

} // namespace
