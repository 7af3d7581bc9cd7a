// The movie decoder on clips made by the fixture writer, on hostile files, and the movie
// window's queue and keys.
#include "host/movie/movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "host/input.h"
#include "host/movie/movie_window.h"
#include "host/system.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/movie/movie_writer.h"
#include "tests/fixtures/snd_writer.h"

namespace {

// Drives the movie decoder through its handle calls and the movie window through its message
// queue. The fixture gives each decoder test a temporary directory and turns on the manual clock,
// so movie time moves by host_MovieAdvance. A test describes a clip, clip() writes it to disk, the
// decoder opens the path, and play() takes pictures and steps the clock until the completion
// event. The window test stands outside the fixture and relies on headless mode and a reset input
// state instead.
class MovieTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = ftree_MakeTemp("movie");
    ASSERT_FALSE(dir_.empty());
    host_MovieSetManualClock(1);
  }
  void TearDown() override {
    // The clock setting takes no movie handle, so it would outlast this test if it were not
    // switched back.
    host_MovieSetManualClock(0);
    ftree_Remove(dir_);
  }
  std::string clip(const char* name, const fxm_Clip& c) {
    const std::string path = dir_ + "/" + name;
    std::string error;
    // A failed write is reported but does not stop the test, since a fatal ASSERT cannot be used
    // in a function that returns a value. The path comes back regardless, and the caller's check
    // on the opened movie ends the test.
    EXPECT_EQ(fxm_WriteClip(path, c, &error), 1) << error;
    return path;
  }
  // Plays the movie to its end at 40 ms a step; the pictures taken.
  static int32_t play(host_Movie* m, int32_t* last_ms) {
    // Running a movie that already runs must also give 1: the first test calls host_MovieRun
    // itself before it calls play().
    EXPECT_EQ(host_MovieRun(m), 1);
    int32_t taken = 0;
    // The bound is 1000 steps of 40 ms, 40 s of movie time, so a movie that never completes fails
    // the test instead of hanging it.
    for (int32_t step = 0; step < 1000; ++step) {
      const uint32_t* px = nullptr;
      int32_t ms = 0;
      // The picture is taken before the event is read, so one that falls due in the same step as
      // the end is still counted. last_ms is written only when a picture arrives, so the caller
      // has to initialise it.
      if (host_MovieTakeFrame(m, &px, &ms)) {
        ++taken;
        *last_ms = ms;
      }
      int32_t code = 0;
      if (host_MovieGetEvent(m, &code)) {
        EXPECT_EQ(code, HOST_MOVIE_EC_COMPLETE);
        return taken;
      }
      // The clips' pictures stand 40 ms apart, so one step makes at most one new picture due and
      // none is skipped.
      host_MovieAdvance(m, 40);
    }
    ADD_FAILURE() << "no end";
    return taken;
  }
  std::string dir_;
};

TEST_F(MovieTest, ClipDecodesToItsFramesSizeAndColour) {
  fxm_Clip c;
  c.width = 96;
  c.height = 64;
  c.frames = 12;
  c.background = 0x2060C0;
  c.tone_hz = 440;
  host_Movie* m = host_MovieOpen(clip("a.mpg", c).c_str());
  ASSERT_NE(m, nullptr);
  int32_t w = 0, h = 0;
  host_MovieSize(m, &w, &h);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 64);
  ASSERT_EQ(host_MovieRun(m), 1);
  const uint32_t* px = nullptr;
  int32_t ms = -1;
  ASSERT_EQ(host_MovieTakeFrame(m, &px, &ms), 1);
  EXPECT_EQ(ms, 0);
  // The middle pixel, row 32 and column 48, at index 32 * 96 + 48 = 3120: rows follow each other
  // without padding. Alpha is in the top byte, then red, green and blue.
  const uint32_t p = px[32 * 96 + 48];
  EXPECT_EQ(p >> 24, 0xFFu);
  // The coding is lossy, so each colour channel may be off by up to 12 from the clip's background.
  EXPECT_NEAR(int(p >> 16 & 255), 0x20, 12);
  EXPECT_NEAR(int(p >> 8 & 255), 0x60, 12);
  EXPECT_NEAR(int(p & 255), 0xC0, 12);
  EXPECT_EQ(host_MovieTakeFrame(m, &px, &ms), 0); // nothing new before the clock moves
  int32_t last = 0;
  // One of the 12 pictures was already taken above, which leaves 11; the last of them starts at 11
  // * 40 = 440 ms.
  EXPECT_EQ(play(m, &last), 11);
  EXPECT_EQ(last, 11 * 40);
  EXPECT_EQ(host_MovieFramesDecoded(m), 12);
  // Completion comes when the last picture's own 40 ms have passed, at 480 ms, not when that
  // picture is first shown.
  EXPECT_EQ(host_MovieClockMs(m), 12 * 40);
  host_MovieClose(m);
}

// The tone of a 20-frame clip (0.8 s) as a WAV image of 44100 Hz stereo; a silent clip none.
TEST_F(MovieTest, TheSoundBecomesAWavImage) {
  fxm_Clip c;
  c.frames = 20;
  c.tone_hz = 440;
  host_Movie* m = host_MovieOpen(clip("tone.mpg", c).c_str());
  ASSERT_NE(m, nullptr);
  const uint8_t* wav = nullptr;
  int32_t size = 0;
  // The sound is asked for without running the movie first.
  ASSERT_EQ(host_MovieSoundImage(m, &wav, &size), 1);
  ASSERT_GT(size, 44);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wav), 4), "RIFF");
  EXPECT_EQ(wav[22], 2);                                  // channels
  EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, 44100); // rate
  // Past the 44-byte header, a frame takes 4 bytes: two channels of 16 bits.
  const int32_t frames = (size - 44) / 4;
  // 0.8 s is 35280 frames; the tolerance is 4410 frames, a tenth of a second.
  EXPECT_NEAR(frames, 44100 * 8 / 10, 44100 / 10);
  int peak = 0;
  // Joins two little-endian bytes and casts to int16_t to get the sign back, then widens to int so
  // that the absolute value of -32768 fits.
  for (int32_t i = 44; i + 1 < size; i += 2) peak = std::max(peak, std::abs(int(int16_t(wav[i] | wav[i + 1] << 8))));
  EXPECT_GT(peak, 3000);
  host_MovieClose(m);
  c.tone_hz = 0;
  m = host_MovieOpen(clip("silent.mpg", c).c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(host_MovieSoundImage(m, &wav, &size), 0);
  host_MovieClose(m);
}

TEST_F(MovieTest, AClockJumpShowsOnlyTheNewestDuePicture) {
  fxm_Clip c;
  c.frames = 20;
  host_Movie* m = host_MovieOpen(clip("b.mpg", c).c_str());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(host_MovieRun(m), 1);
  // At 100 ms the pictures of 0, 40 and 80 ms are all due. Only the one of 80 is handed out, and
  // the next, at 120, is 20 ms away.
  host_MovieAdvance(m, 100);
  const uint32_t* px = nullptr;
  int32_t ms = 0;
  ASSERT_EQ(host_MovieTakeFrame(m, &px, &ms), 1);
  EXPECT_EQ(ms, 80);
  EXPECT_EQ(host_MovieMsToNextFrame(m), 20);
  host_MovieStop(m);
  host_MovieClose(m);
}

TEST_F(MovieTest, PostedEventsAreReadInOrderAndNotified) {
  fxm_Clip c;
  host_Movie* m = host_MovieOpen(clip("c.mpg", c).c_str());
  ASSERT_NE(m, nullptr);
  static int notified;
  // A static keeps its value when the test is repeated in one process, so it is set back before
  // use.
  notified = 0;
  host_MovieSetNotify(m, [](void* ctx) { ++*static_cast<int*>(ctx); }, &notified);
  host_MoviePostEvent(m, HOST_MOVIE_EC_PAUSED);
  host_MoviePostEvent(m, 3);
  EXPECT_EQ(notified, 2);
  int32_t code = 0;
  ASSERT_EQ(host_MovieGetEvent(m, &code), 1);
  EXPECT_EQ(code, HOST_MOVIE_EC_PAUSED);
  ASSERT_EQ(host_MovieGetEvent(m, &code), 1);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(host_MovieGetEvent(m, &code), 0);
  host_MovieClose(m); // never run: no worker to stop
}

// Outside bytes: whatever the file holds, the open fails or the stream ends, cleanly.
TEST_F(MovieTest, HostileFilesFailOrEnd) {
  fxm_Clip c;
  c.frames = 15;
  c.tone_hz = 300;
  const std::string good = ftree_ReadFile(clip("good.mpg", c));
  ASSERT_GT(good.size(), 4096u);
  // A fixed seed gives the same noise in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string noise(20000, 0);
  for (char& ch : noise) ch = char(rng());
  std::string flipped = good;
  // The first 200 bytes stay whole; from there every 97th byte changes, since XOR with a nonzero
  // value never leaves a byte as it was.
  for (size_t i = 200; i < flipped.size(); i += 97) flipped[i] = char(flipped[i] ^ 0x5A);
  struct Case {
    const char* name;
    std::string bytes;
    // False demands that the open fails; true accepts either outcome, and a movie that does open
    // must then play to its end.
    bool may_open;
  } cases[] = {
      {"empty", "", false},
      {"text", "[General]\r\nGfxPath=x\r\nthis is a text file, no movie at all\r\n", false},
      {"noise", noise, false},
      {"bmp", std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00", 18) + std::string(64, '\x10'), false},
      {"wav", fx_WavPcm(2, 16, 22050, 4000, 3000), false},
      {"mp3 of LAME", fx_Mp3FromSamples(fx_ToneSamples(2, 44100, 8000), 2, 44100), false},
      {"cut 16", good.substr(0, 16), false},
      {"cut 300", good.substr(0, 300), true},
      {"cut half", good.substr(0, good.size() / 2), true},
      {"cut end", good.substr(0, good.size() - 7), true},
      {"flipped", flipped, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string path = dir_ + "/hostile.mpg";
    ASSERT_TRUE(ftree_WriteFile(path, k.bytes));
    host_Movie* m = host_MovieOpen(path.c_str());
    if (!k.may_open) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    if (!m) continue;
    int32_t w = 0, h = 0;
    host_MovieSize(m, &w, &h);
    EXPECT_GT(w, 0);
    EXPECT_LE(w, HOST_MOVIE_MAX_SIZE);
    int32_t last = 0;
    host_MovieSoundImage(m, nullptr, nullptr); // the sound's decoder on the same bytes
    // play() also demands the completion event here, so damage may cost pictures but must neither
    // add any nor keep the stream from ending.
    EXPECT_LE(play(m, &last), c.frames);
    EXPECT_EQ(host_MovieStreamEnded(m), 1);
    host_MovieClose(m);
  }
  EXPECT_EQ(host_MovieOpen((dir_ + "/missing.mpg").c_str()), nullptr);
}

TEST(MovieWindowTest, QueueKeysAndDestroy) {
  host_SetHeadless(true);
  host_InputReset();
  const uint32_t w = host_MovieWindowOpen(1);
  ASSERT_NE(w, 0u);
  int32_t cw = 0, ch = 0;
  host_MovieWindowClientSize(w, &cw, &ch);
  EXPECT_EQ(cw, HOST_MOVIE_SCREEN_W);
  EXPECT_EQ(ch, HOST_MOVIE_SCREEN_H);
  EXPECT_EQ(host_MovieWindowPost(w, 0x9021, 666, 0), 1);
  // The posted message went in first and must come out first: posted messages and keys share one
  // queue.
  host_InputInject(HOST_INPUT_KEYBOARD, 57, HOST_INPUT_DOWN); // Space, through the key tap
  host_InputInject(HOST_INPUT_KEYBOARD, 57, 0);
  host_MovieMsg msg{};
  ASSERT_EQ(host_MovieWindowGet(w, &msg), 1);
  EXPECT_EQ(msg.message, 0x9021u);
  EXPECT_EQ(msg.wparam, 666u);
  ASSERT_EQ(host_MovieWindowGet(w, &msg), 1);
  EXPECT_EQ(msg.message, HOST_WM_KEYDOWN);
  EXPECT_EQ(msg.wparam, 32u);
  // The key's release was injected too, yet the queue is empty after the key-down message, so a
  // release queues nothing.
  EXPECT_EQ(host_MovieWindowPeek(w), 0);
  const uint32_t px[4] = {0xFF112233, 0xFF112233, 0xFF112233, 0xFF112233};
  host_MovieWindowPresent(w, px, 2, 2, 0, 10, 800, 580);
  int32_t rect[4] = {};
  EXPECT_EQ(host_MovieWindowPresented(w, rect), 1);
  EXPECT_EQ(rect[1], 10);
  // The centre colour is reported without the alpha byte of the presented pixels.
  EXPECT_EQ(host_MovieWindowLastCentre(), 0x112233u);
  // The queue was emptied above, so exactly this many posts fill it and the next one is refused.
  for (int i = 0; i < HOST_MOVIE_MAX_MESSAGES; ++i) host_MovieWindowPost(w, 1, 0, 0);
  EXPECT_EQ(host_MovieWindowPost(w, 1, 0, 0), 0); // a full queue refuses
  host_MovieWindowDestroy(w);
  EXPECT_EQ(host_MovieWindowExists(w), 0);
  EXPECT_EQ(host_MovieWindowPost(w, 1, 0, 0), 0);
  host_SetHeadless(false);
}

} // namespace
