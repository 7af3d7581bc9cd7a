// The sound library stand-in: digital drivers, sample handles and stream handles, called only
// by the sound output layer (platform/sfx). Handles are 32-bit ids, never 0 and never
// pointers. Two back ends: the real one mixes every driver into one SDL2 audio device
// (44100 Hz, stereo, 16 bits), decoding WAV images with libsndfile and MP3 with libmpg123 at
// their own rates and resampling them with libsamplerate; the fake one plays nothing and
// moves play positions on a virtual millisecond clock that the test advances. Every call is
// safe from any thread (one lock inside).
#pragma once
#include <cstdint>

enum host_SndBackend : uint8_t {
  HOST_SND_REAL = 0,
  HOST_SND_FAKE = 1,
};

// Status of samples and streams.
enum : int32_t {
  HOST_SND_FREE = 1,     // not a handle in use
  HOST_SND_DONE = 2,     // set up or played to its end
  HOST_SND_PLAYING = 4,
  HOST_SND_STOPPED = 8,  // paused, or opened and not started yet
  HOST_SND_RELEASED = 16 // playing while its driver is released
};

constexpr int32_t HOST_SND_PREF_HANDLES = 1; // the handle capacity preference
constexpr int32_t HOST_SND_DEFAULT_HANDLES = 64;
constexpr int HOST_SND_MAX_DRIVERS = 16;
constexpr int HOST_SND_MAX_SAMPLES = 256;
constexpr int HOST_SND_MAX_STREAMS = 64;
constexpr int HOST_SND_PATH_SIZE = 1024;
constexpr int32_t HOST_SND_RATE = 44100; // the mixer's rate; every source is converted to it

// PCM format block of a driver, as the caller fills it.
#pragma pack(push, 1)
struct host_SndFormat {
  uint16_t format_tag; // 1 = PCM
  uint16_t channels;
  uint32_t samples_per_sec;
  uint32_t avg_bytes_per_sec;
  uint16_t block_align;
  uint16_t bits_per_sample;
};
#pragma pack(pop)
static_assert(sizeof(host_SndFormat) == 16);

// Chosen before start-up; the default is the real back end.
void host_SndSelectBackend(host_SndBackend backend);
host_SndBackend host_SndGetBackend();

// 1 ok; 0 when started already or (real) the audio device cannot be opened.
int32_t host_SndStartup();
// Closes every driver with its handles and the device.
void host_SndShutdown();
int32_t host_SndIsStarted();
// Preference 1 is the handle capacity of a driver; unknown numbers give 0.
int32_t host_SndGetPreference(int32_t number);

// Drivers. Open: 0 ok (driver written), non-zero failure (bad format, table full).
int32_t host_SndWaveOutOpen(uint32_t* driver, const host_SndFormat* format);
// Also releases every sample and stream of the driver.
void host_SndWaveOutClose(uint32_t driver);
void host_SndSetMasterVolume(uint32_t driver, int32_t volume); // 0..127
// Release and reacquire of the device: 1 ok, 0 failure. A released driver's samples and
// streams stand still and report HOST_SND_RELEASED while they would play.
int32_t host_SndDigitalRelease(uint32_t driver);
int32_t host_SndDigitalReacquire(uint32_t driver);

// Samples: 0 for failure.
uint32_t host_SndAllocSample(uint32_t driver);
void host_SndReleaseSample(uint32_t sample);
// Back to the state after allocation: no image, volume 127, pan 63, loop count 1.
void host_SndInitSample(uint32_t sample);
// suffix ".wav" or ".mp3"; the image stays the caller's and must live while it plays.
// 1 ok, 0 when the image cannot be read.
int32_t host_SndSetNamedSampleFile(uint32_t sample, const char* suffix, const void* image, int32_t size,
                                   int32_t flags);
void host_SndStartSample(uint32_t sample);
void host_SndResumeSample(uint32_t sample);
void host_SndEndSample(uint32_t sample);
void host_SndSetSampleVolume(uint32_t sample, int32_t volume); // 0..127
void host_SndSetSamplePan(uint32_t sample, int32_t pan);       // 0..127, 63 the centre
void host_SndSetSampleLoopCount(uint32_t sample, int32_t count); // 0 endless
int32_t host_SndSampleStatus(uint32_t sample);

// Streams: an MP3 file opened by its (already resolved) path; 0 for failure.
uint32_t host_SndOpenStream(uint32_t driver, const char* path, int32_t flags);
void host_SndCloseStream(uint32_t stream);
void host_SndStartStream(uint32_t stream);          // from the beginning
void host_SndPauseStream(uint32_t stream, int32_t flag); // 0 also starts a stream not yet started
void host_SndSetStreamVolume(uint32_t stream, int32_t volume);
void host_SndSetStreamLoopCount(uint32_t stream, int32_t count);
void host_SndSetStreamMsPosition(uint32_t stream, int32_t ms);
int32_t host_SndStreamStatus(uint32_t stream);
// Either pointer may be null.
void host_SndStreamMsPosition(uint32_t stream, int32_t* total_ms, int32_t* current_ms);

// What a handle holds, for tests and tools.
struct host_SndInfo {
  int32_t valid;
  int32_t status;
  int32_t volume;
  int32_t pan;
  int32_t loop_count;
  int32_t position_ms;
  int32_t length_ms;
  int32_t paused;
  int32_t driver_volume;   // master volume of its driver
  int32_t driver_released;
  const void* image;       // samples: the image set
};
host_SndInfo host_SndGetInfo(uint32_t handle);
int32_t host_SndDriverCount();
// Calls of the library's operations above (every one counts, even a refused one).
uint32_t host_SndCalls();
// Frames the real mixer has written to the device since start-up.
uint64_t host_SndMixedFrames();

// Fake back end. The clock starts at 0 at each start-up.
void host_SndFakeAdvance(uint32_t ms);
uint32_t host_SndFakeNow();
void host_SndFakeSetPreference(int32_t number, int32_t value); // kept across start-ups
// MP3 images have no length of their own here: registered by image size (0 when not).
void host_SndFakeSetMp3Length(int32_t image_size, int32_t ms);
// Stream lengths by the path given to host_SndOpenStream (0 when not registered).
void host_SndFakeSetStreamLength(const char* path, int32_t ms);
enum host_SndFakeOp : uint8_t {
  HOST_SND_FAIL_OPEN = 0,      // host_SndWaveOutOpen
  HOST_SND_FAIL_REACQUIRE = 1, // host_SndDigitalReacquire
  HOST_SND_FAIL_RELEASE = 2,   // host_SndDigitalRelease
  HOST_SND_FAIL_ALLOC = 3,     // host_SndAllocSample
  HOST_SND_FAIL_COUNT
};
// The next count calls of the operation fail.
void host_SndFakeFail(host_SndFakeOp op, int32_t count);
// Forgets registrations, failures and preferences (tests).
void host_SndFakeReset();
