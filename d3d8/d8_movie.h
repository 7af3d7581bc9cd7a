// The movie player of game-d3d8 over the decoder of host/movie: movies opened by file name
// into their own window (a full-screen popup or an overlapped window) or a given one, each
// known by an id from 666, played in a loop that pumps the movie window until the movie ends,
// the window goes or Space or Escape is pressed. The decoder's worker reaches the player only
// through the notification message it posts into the movie window's queue. The intro and the
// outro of the program play through here.
#pragma once
#include <cstdint>

struct host_Movie;

namespace d8 {

constexpr int32_t MOVIE_FIRST_ID = 666;
constexpr int32_t MOVIE_MAX_OPEN = 8;
constexpr int32_t MOVIE_NAME_SIZE = 260;
constexpr uint32_t MOVIE_NOTIFY = 0x9021; // wparam: the movie id

// Flags of movie_Open.
enum : uint32_t {
  MOVIE_CENTRE = 0x01,     // with a size given: centred in the client area
  MOVIE_FIT = 0x02,        // the whole client area
  MOVIE_ASPECT = 0x04,     // height from the width and the video's aspect
  MOVIE_NOTIFY_ME = 0x08,  // the decoder posts the notification to the window
  MOVIE_POPUP = 0x80,      // an own window: full-screen popup (else overlapped)
  MOVIE_OWN_WINDOW = 0x100 // set by movie_Open when it made the window
};
constexpr uint32_t MOVIE_INTRO_FLAGS = MOVIE_POPUP | MOVIE_NOTIFY_ME | MOVIE_FIT; // 0x8A

// Event codes read by movie_GetEvent.
enum : int32_t {
  MOVIE_EC_COMPLETE = 1,
  MOVIE_EC_PAUSED = 14,
};

struct movie_Record {
  bool in_use;
  int32_t id;
  uint32_t flags;
  char file[MOVIE_NAME_SIZE];
  uint32_t window;        // a host/movie window id
  host_Movie* graph;
  int32_t rect[4];        // the video rectangle in the client area: x, y, width, height
  uint32_t sound_driver;  // the sound's driver and sample of host/sound while it plays, 0 none
  uint32_t sound_sample;
};
extern movie_Record movie_Records[MOVIE_MAX_OPEN];

// Ids from 666; a movie clock that the input script drives when headless. 1.
int32_t movie_Init();
// Closes every open movie (and the windows it made).
void movie_Exit();
// The movie id, or 0 on any failure (then nothing is left open, no window either). window 0
// makes an own window; instance is not used.
int32_t movie_Open(const char* file, uint32_t window, void* instance, int32_t x, int32_t y, int32_t width,
                   int32_t height, uint32_t flags);
// Runs the movie: with its own window until the window is gone (1), else at once (1 when it
// runs); 0 when no open movie has the id.
int32_t movie_Play(int32_t id);
// Reads the movie's events until none is left or one is code 1 or 14; the last code read, 0
// when there was none.
int32_t movie_GetEvent(int32_t id);
// 0 when no open movie has the id.
int32_t movie_Close(int32_t id);
void movie_WndProc(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The open movie of that id, or null.
movie_Record* movie_Find(int32_t id);

// The program's intro (kavune, tolmo, intro) and outro movies from the [General] MoviePath.
// A movie's sound plays while the sound output runs (the intro starts it for itself, before
// the program's sound is up); headless runs are silent.
void main_PlayIntro();
void main_PlayOutro();

// The whole player back to its start (tests).
void movie_Reset();

} // namespace d8
