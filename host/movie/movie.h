// The movie decoder over FFmpeg (libavformat, libavcodec, libswscale): an MPEG program
// stream opened from a resolved path, decoded on a worker thread of its own into 32-bit
// pictures (0xAARRGGBB, alpha 255) at their presentation times, against a movie clock that
// runs in real time or, headless, only as the caller advances it (so a headless run is
// repeatable). The worker reports the end of the stream as an event and calls the movie's
// notify procedure; everything else is called from one thread, the player's.
//
// Movie files are outside bytes: only the MPEG program and elementary stream demuxers and
// the MPEG video and audio decoders are allowed, and every size the container gives is
// checked, so a cut, empty, foreign or garbage file fails the open or ends the stream early.
#pragma once
#include <cstdint>

struct host_Movie;

constexpr int32_t HOST_MOVIE_MAX_SIZE = 4096;   // widest and highest picture accepted
constexpr int32_t HOST_MOVIE_QUEUE = 4;         // pictures decoded ahead of the clock
constexpr int32_t HOST_MOVIE_MAX_EVENTS = 16;   // events waiting for host_MovieGetEvent
constexpr int32_t HOST_MOVIE_MAX_MS = 3600000;  // longer movies are refused

// Event codes, as the player reads them.
enum : int32_t {
  HOST_MOVIE_EC_COMPLETE = 1, // the clock has passed the last picture
  HOST_MOVIE_EC_PAUSED = 14,  // the movie was paused
};

// The clock of every movie opened after the call: real time (the default) or manual.
void host_MovieSetManualClock(int manual);
int host_MovieManualClock();

// nullptr when the file cannot be read, is no MPEG stream, has no decodable video or has a
// size out of range. The movie stands still until host_MovieRun.
host_Movie* host_MovieOpen(const char* path);
// Stops the worker and frees the movie; nullptr is allowed.
void host_MovieClose(host_Movie* movie);

// The picture size in pixels.
void host_MovieSize(const host_Movie* movie, int32_t* width, int32_t* height);
// Starts (or goes on with) decoding and the clock. 1 ok, 0 when the worker cannot start.
int host_MovieRun(host_Movie* movie);
// Stops the clock and the decoding where they are (no event).
void host_MovieStop(host_Movie* movie);
// The movie clock in milliseconds since the run began.
int32_t host_MovieClockMs(const host_Movie* movie);
// Manual clock: moves it on by ms and waits until the worker has decoded every picture due
// by then and posted the end when it came. Nothing for a real clock.
void host_MovieAdvance(host_Movie* movie, int32_t ms);
// Milliseconds until the next picture is due (0 when one is due now), or -1 when none waits.
int32_t host_MovieMsToNextFrame(const host_Movie* movie);

// The newest picture due at the clock: 1 when it is another one than at the last call, with
// its pixels (width x height, rows top down, valid until the next call or the close) and its
// time; 0 when nothing new is due.
int host_MovieTakeFrame(host_Movie* movie, const uint32_t** pixels, int32_t* time_ms);
// Pictures the worker has decoded so far.
int32_t host_MovieFramesDecoded(const host_Movie* movie);
// 1 once the end of the stream was read (or a broken packet ended it).
int host_MovieStreamEnded(const host_Movie* movie);

// Called after every event posted (on the worker thread, or the poster's), with the movie's
// lock held: it must not call the movie; posting a window message is what it is for.
using host_MovieNotifyProc = void (*)(void* context);
void host_MovieSetNotify(host_Movie* movie, host_MovieNotifyProc proc, void* context);
// Takes the oldest waiting event: 1 with its code, 0 when none waits.
int host_MovieGetEvent(host_Movie* movie, int32_t* code);
// Posts an event as the decoder would (the pause event of a paused movie, tests).
void host_MoviePostEvent(host_Movie* movie, int32_t code);

// The movie's sound: its first audio stream decoded whole, resampled to 44100 Hz stereo
// 16-bit and cut at HOST_MOVIE_MAX_SOUND_MS, as a WAV image for a sample voice of host/sound.
// 1 with the image (it lives until the close), 0 when the movie has no sound to decode.
constexpr int32_t HOST_MOVIE_MAX_SOUND_MS = 600000;
int host_MovieSoundImage(host_Movie* movie, const uint8_t** image, int32_t* size);
