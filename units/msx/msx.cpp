// Music player. Keeps the ten track records, the two outputs, the fade settings and the
// master fade, all under one re-entrant lock shared by the main thread and the worker.
#include "units/msx/msx.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/tb.h"

// Plays named streams on a music output and an ambient output, resuming a track from the position
// it last reached. Starting a music track while another plays prepares it paused, links it as the
// follower of the playing one and fades that one out; the follower is released when the fade or
// the stream ends. msx_Update drives all of this: it reads stream positions, steps the track fades
// and then the master fade. It must therefore be called regularly, by the worker or by the
// program, between msx_Init and msx_Exit.
std::atomic<float> msx_FadeTarget{-1.0f};

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Re-entrant because public calls nest: msx_Play holds it while msx_StartTrack and msx_BeginFade
// take it again.
std::recursive_mutex lock;
std::thread worker;
std::atomic<bool> stop{false};
tp_msx_track tracks[MSX_MAX_TRACKS];
// Returned by the play calls when no output is open, so callers get a non-null track. is_track
// rejects it, so later volume and stop calls ignore it.
tp_msx_track dummy;
tp_sfx_output* music = nullptr;
tp_sfx_output* ambient = nullptr;
char directory[MSX_NAME_SIZE];
int32_t fade_time = MSX_DEFAULT_FADE_MS;
int32_t master_volume = 127;
int32_t ambient_volume = 127;
// Factor from 0 to 1 applied to master_volume for the music output only; the ambient output is not
// scaled.
float modifier = 1.0f;
float fade_origin = 0.0f;
int32_t fade_duration = MSX_DEFAULT_MASTER_FADE_MS;
int32_t fade_started = 0;

int32_t now() { return int32_t(13u * tb_Ticks.load()); }

bool is_track(const tp_msx_track* t) { return t >= tracks && t < tracks + MSX_MAX_TRACKS; }

// Leaves position untouched, which is what lets a later start resume the track.
void close_stream(tp_msx_track* t) {
  if (t->stream) sfx_CloseStream(t->stream);
  t->stream = 0;
}

// Releases the track that msx_StartTrack left paused behind t. The link is cleared first, so a
// follower is started once at most; one that has lost its stream is dropped.
void start_follower(tp_msx_track* t) {
  tp_msx_track* f = t->follower;
  t->follower = nullptr;
  if (!f) return;
  f->queued = 0;
  if (!f->stream) return;
  sfx_PauseStream(f->stream, 0);
  f->playing = 1;
}

void apply_current(tp_msx_track* t) { sfx_SetStreamVolume(t->stream, t->current); }

void step_fade_in(tp_msx_track* t) {
  // The elapsed time below is unsigned, so a position before the fade's start would turn into a
  // huge value and end the fade at once.
  if (t->position < t->fade_start) t->position = t->fade_start;
  bool complete = t->volume <= 0; // nothing to fade to
  if (!complete) {
    uint64_t d = t->fade_volume != 0 ? uint64_t(uint32_t(fade_time)) * uint32_t(t->fade_volume) / uint32_t(t->volume)
                                     : uint64_t(uint32_t(fade_time));
    uint64_t e = uint32_t(t->position - t->fade_start);
    if (d == 0 || e >= d) {
      complete = true;
    } else {
      // From silence, with fade_time 1000 and volume 100, d is 1000, and 250 ms into the fade the
      // level is 250 * 100 / 1000 = 25. The 64-bit operands keep the product from overflowing.
      t->current = int32_t(e * uint32_t(t->volume) / d);
      complete = t->volume - t->current <= 1 || e > d;
    }
  }
  if (complete) {
    t->fade = MSX_FADE_NONE;
    t->current = t->volume;
  }
  apply_current(t);
}

void step_fade_out(tp_msx_track* t) {
  if (t->position < t->fade_start) t->position = t->fade_start;
  bool complete = t->volume <= 0;
  if (!complete) {
    uint64_t d = uint64_t(uint32_t(fade_time)) * uint32_t(t->fade_volume) / uint32_t(t->volume);
    uint64_t e = uint32_t(t->position - t->fade_start);
    if (d == 0 || e >= d) {
      complete = true;
    } else {
      // Fading from a full volume of 100 with fade_time 1000, 250 ms gives (1000 - 250) * 100 /
      // 1000 = 75. Levels of 2 or less count as silence and end the fade.
      int32_t v = int32_t((d - e) * uint32_t(t->volume) / d);
      if (v <= 2) complete = true;
      else t->current = v;
    }
  }
  if (!complete) {
    apply_current(t);
    return;
  }
  t->current = 0;
  t->fade = MSX_FADE_NONE;
  sfx_SetStreamVolume(t->stream, 0);
  // The stream is closed and playing cleared before the follower starts, so msx_GetPlayingTrack no
  // longer finds this track. Its position stays for a resume.
  close_stream(t);
  t->playing = 0;
  start_follower(t);
}

void thread_main() {
  using clock = std::chrono::steady_clock;
  clock::time_point last = clock::now();
  while (!stop.load()) {
    clock::time_point t = clock::now();
    // The loop wakes about every 23 ms but updates only once more than MSX_STEP_MS has passed
    // since the last update.
    if (t - last > std::chrono::milliseconds(MSX_STEP_MS)) {
      last = t;
      Guard guard(lock);
      msx_Update();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(23));
  }
}

// Overwrites stream handles without closing them, so it may run only while no stream is open;
// msx_Init calls it before opening the outputs.
void reset_state() {
  memset(tracks, 0, sizeof tracks);
  memset(&dummy, 0, sizeof dummy);
  directory[0] = 0;
  fade_time = MSX_DEFAULT_FADE_MS;
  master_volume = 127;
  ambient_volume = 127;
  modifier = 1.0f;
  fade_origin = 0.0f;
  fade_duration = MSX_DEFAULT_MASTER_FADE_MS;
  fade_started = 0;
  msx_FadeTarget = -1.0f;
}

// A known name returns its old record with position, volume and length intact. A new name gets a
// zeroed record, whose measured flag of 0 makes msx_StartTrack read the length. Null, empty or
// overlong names give null.
tp_msx_track* find_or_take(const char* name) {
  if (!name || !name[0] || strlen(name) >= MSX_NAME_SIZE) return nullptr;
  tp_msx_track* t = msx_FindTrack(name);
  if (t) return t;
  t = msx_GetFreeTrack();
  if (!t) return nullptr;
  memset(t, 0, sizeof *t);
  memcpy(t->name, name, strlen(name) + 1);
  return t;
}

} // namespace

// Opens both outputs or neither: if the second fails, the first is closed again. Returns -1 on
// failure or when already running.
int32_t msx_Init(int32_t channels, int32_t bits, int32_t rate, int32_t with_worker) {
  if (music) return -1;
  reset_state();
  if (sfx_OpenDigOutput(&music, channels, bits, rate) != 0) {
    music = nullptr;
    return -1;
  }
  if (sfx_OpenDigOutput(&ambient, channels, bits, rate) != 0) {
    sfx_CloseDigOutput(music);
    music = ambient = nullptr;
    return -1;
  }
  // msx_Exit leaves the flag set, so it must be cleared before the thread starts or a new worker
  // would quit at once.
  stop = false;
  if (with_worker) worker = std::thread(thread_main);
  return 0;
}

void msx_Exit() {
  stop = true;
  // The lock must not be held here: the worker takes it for each update, and joining while holding
  // it could deadlock.
  if (worker.joinable()) worker.join(); // before the streams and outputs go
  Guard guard(lock);
  if (!music) return;
  sfx_CloseAllStreams();
  sfx_CloseDigOutput(music);
  sfx_CloseDigOutput(ambient);
  music = ambient = nullptr;
  // The handles were already closed by sfx_CloseAllStreams, so they are only forgotten here.
  for (tp_msx_track& t : tracks) t.stream = 0, t.playing = 0, t.queued = 0, t.follower = nullptr;
}

int32_t msx_IsRunning() { return music ? 1 : 0; }

void msx_SetPath(const char* dir) {
  Guard guard(lock);
  if (!dir || strlen(dir) >= sizeof directory) return;
  memcpy(directory, dir, strlen(dir) + 1);
}

tp_msx_track* msx_FindTrack(const char* name) {
  if (!name) return nullptr;
  for (tp_msx_track& t : tracks)
    if (t.name[0] && strcmp(t.name, name) == 0) return &t;
  return nullptr;
}

// Prefers a record with no saved position; failing that, it gives up the first idle one and its
// resume point. A queued follower holds a stream and so is not taken.
tp_msx_track* msx_GetFreeTrack() {
  for (tp_msx_track& t : tracks)
    if (!t.playing && !t.stream && t.position == 0) return &t;
  for (tp_msx_track& t : tracks)
    if (!t.playing && !t.stream) return &t;
  return nullptr;
}

tp_msx_track* msx_GetPlayingTrack() {
  for (tp_msx_track& t : tracks)
    if (t.playing && !t.ambient) return &t;
  return nullptr;
}

tp_msx_track* msx_Play(const char* name, int32_t loop) {
  if (!music) return &dummy;
  Guard guard(lock);
  tp_msx_track* t = find_or_take(name);
  if (!t) return nullptr;
  // Set before the start, because msx_StartTrack uses it to choose the output and whether to wait
  // for a playing track.
  t->ambient = 0;
  return msx_StartTrack(t, loop) == 0 ? t : nullptr;
}

// Returns 0 when started, queued, already playing or without outputs, and -1 on failure. A track
// that is already playing keeps its loop setting; if it was fading out, it is turned back to a
// fade-in.
int32_t msx_StartTrack(tp_msx_track* t, int32_t loop) {
  if (!music || !ambient) return 0;
  Guard guard(lock);
  if (!is_track(t)) return -1;
  if (t->playing) {
    if (t->fade == MSX_FADE_OUT) msx_BeginFade(t, MSX_FADE_IN);
    return 0;
  }
  if (!t->stream) {
    char path[MSX_NAME_SIZE];
    size_t dir_len = strlen(directory), name_len = strnlen(t->name, MSX_NAME_SIZE);
    // The directory and name are joined with no separator, so the directory must bring its own.
    // Equality is refused too, leaving room for the terminator.
    if (dir_len + name_len >= sizeof path) return -1;
    memcpy(path, directory, dir_len);
    memcpy(path + dir_len, t->name, name_len);
    path[dir_len + name_len] = 0;
    if (sfx_OpenStream(t->ambient ? ambient : music, path, &t->stream) != 0) {
      t->stream = 0;
      return -1;
    }
  }
  // Runs once per record and sets the volume to 127, so a volume chosen before the first start is
  // lost; msx_PlayAmbient sets its volume afterwards for this reason.
  if (!t->measured) {
    t->measured = 1;
    sfx_StreamMsLength(t->stream, &t->length);
    t->volume = 127;
  }
  // Music resumes only if at least MSX_RESUME_MIN_MS remains, so a track that ran to its end
  // starts from the beginning. Ambient tracks resume from any non-zero position.
  if (t->position != 0 && (t->ambient || t->length - t->position >= MSX_RESUME_MIN_MS)) {
    sfx_PauseStream(t->stream, 1);
    sfx_SetStreamVolume(t->stream, 0);
    sfx_SetStreamMsPosition(t->stream, t->position);
    if (!t->ambient) {
      t->current = 0;
      t->fade_volume = 0;
      t->fade = MSX_FADE_IN;
      t->fade_start = t->position;
    }
  } else {
    t->position = 0;
    t->current = t->volume;
    t->fade = MSX_FADE_NONE;
    // Started silent, then paused and rewound, so nothing is heard before the track is released
    // below or by start_follower.
    sfx_SetStreamVolume(t->stream, 0);
    sfx_StartStream(t->stream);
    sfx_PauseStream(t->stream, 1);
    sfx_SetStreamMsPosition(t->stream, 0);
    sfx_SetStreamVolume(t->stream, t->volume);
    t->fade_start = 0;
  }
  sfx_SetStreamLoopCount(t->stream, loop ? 0 : 1);
  // Only music waits for a playing track; ambient tracks start at once.
  tp_msx_track* leader = t->ambient ? nullptr : msx_GetPlayingTrack();
  if (!leader) {
    t->queued = 0;
    sfx_PauseStream(t->stream, 0);
    t->playing = 1;
    return 0;
  }
  // A follower that is replaced gives its stream back; its position stays for a resume.
  if (leader->follower && leader->follower != t) {
    leader->follower->queued = 0;
    close_stream(leader->follower);
  }
  leader->follower = t;
  t->queued = 1;
  // The new track stays paused with playing at 0 until this fade completes in msx_Update or the
  // leader is stopped.
  msx_BeginFade(leader, MSX_FADE_OUT);
  return 0;
}

void msx_BeginFade(tp_msx_track* t, uint8_t kind) {
  Guard guard(lock);
  if (!is_track(t) || !t->playing || (kind != MSX_FADE_IN && kind != MSX_FADE_OUT)) return;
  // Fades are timed by stream position, not by the clock, so a fresh position is needed as the
  // starting point.
  sfx_StreamMsPosition(t->stream, &t->position);
  t->fade = kind;
  t->fade_start = t->position;
  t->fade_volume = t->current;
}

void msx_Stop(tp_msx_track* t, int32_t fade) {
  Guard guard(lock);
  if (!is_track(t) || !t->playing) return;
  if (fade) {
    msx_BeginFade(t, MSX_FADE_OUT);
    return;
  }
  sfx_PauseStream(t->stream, 1);
  close_stream(t);
  t->playing = 0;
  t->fade = MSX_FADE_NONE;
  start_follower(t); // the waiting track starts as after a fade-out
}

tp_msx_track* msx_PlayAmbient(const char* name, int32_t volume) {
  if (!ambient) return &dummy;
  Guard guard(lock);
  tp_msx_track* t = find_or_take(name);
  if (!t) return nullptr;
  t->ambient = 1;
  if (t->stream) {
    close_stream(t);
    t->playing = 0; // a repeated call restarts the atmosphere
  }
  if (msx_StartTrack(t, 1) != 0) return nullptr;
  msx_SetVolume(t, volume);
  return t;
}

// Stops without a fade because msx_Update does not step fades for ambient tracks, so one would
// never finish.
void msx_StopAmbient(tp_msx_track* t) {
  Guard guard(lock);
  if (is_track(t) && t->ambient) msx_Stop(t, 0);
}

void msx_SetVolume(tp_msx_track* t, int32_t volume) {
  Guard guard(lock);
  if (!is_track(t) || volume < 0 || volume > 127) return;
  t->volume = volume;
  // During a fade only the goal changes; the next fade step works out the level from the new
  // volume.
  if (t->playing && t->fade == MSX_FADE_NONE) {
    t->current = volume;
    apply_current(t);
  }
}

void msx_SetMasterVolume(int32_t volume) {
  Guard guard(lock);
  if (modifier < 0.0f) modifier = 0.0f;
  if (modifier > 1.0f) modifier = 1.0f;
  if (music) sfx_SetMasterVolume(music, int32_t(float(volume) * modifier));
  // Keeps the unscaled value so that each master fade step can apply a new factor: 100 at a factor
  // of 0.5 sends 50 to the output but stores 100.
  master_volume = volume;
}

int32_t msx_SetAmbientVolume(int32_t volume) {
  Guard guard(lock);
  if (ambient) sfx_SetMasterVolume(ambient, volume);
  ambient_volume = volume;
  return 0;
}

void msx_SetFadeTime(int32_t ms) {
  Guard guard(lock);
  // Running fades read this at each step, so a change affects them too; 0 completes them at the
  // next step.
  fade_time = ms;
}

void msx_FadeModifier(float target, int32_t ms) {
  // Written as a negated range test so that NaN is rejected as well.
  if (!music || !(target >= 0.0f && target <= 1.0f)) return;
  Guard guard(lock);
  if (ms == 0) {
    modifier = target;
    msx_FadeTarget = -1.0f; // a fade that was running ends here
    msx_SetMasterVolume(master_volume);
    return;
  }
  // Starting from the present factor lets a new fade take over from an unfinished one without a
  // jump.
  fade_origin = modifier;
  fade_duration = ms;
  fade_started = now();
  msx_FadeTarget = target;
}

void msx_Update() {
  Guard guard(lock);
  if (!music) return;
  for (tp_msx_track& track : tracks) {
    tp_msx_track* t = &track;
    if (!t->playing) continue;
    // Without a stream there is nothing left to fade, so the waiting follower is released straight
    // away.
    if (!t->stream) {
      t->playing = 0;
      start_follower(t);
      continue;
    }
    // Read before the ambient check, so ambient tracks keep a resume position too.
    sfx_StreamMsPosition(t->stream, &t->position);
    if (t->ambient) continue;
    int32_t status = sfx_StreamStatus(t->stream);
    if (status != SFX_STATUS_PLAYING && status != SFX_STATUS_RELEASED) {
      t->playing = 0;
      t->fade = MSX_FADE_NONE;
      close_stream(t);
      start_follower(t);
      continue;
    }
    if (t->fade == MSX_FADE_IN) step_fade_in(t);
    else if (t->fade == MSX_FADE_OUT) step_fade_out(t);
  }
  float target = msx_FadeTarget.load();
  if (target >= 0.0f) {
    uint32_t e = uint32_t(now() - fade_started);
    if (int64_t(e) < fade_duration) {
      // From 1.0 to 0.0 over 1000 ms, 250 ms gives 1 + (0 - 1) * 0.25 = 0.75. The final step
      // assigns the target itself, and -1 then marks that no fade is running.
      modifier = fade_origin + (target - fade_origin) * float(e) / float(fade_duration);
    } else {
      modifier = target;
      msx_FadeTarget = -1.0f;
    }
    msx_SetMasterVolume(master_volume);
  }
}

tp_msx_track* msx_Track(int32_t index) { return index >= 0 && index < MSX_MAX_TRACKS ? &tracks[index] : nullptr; }
float msx_Modifier() {
  Guard guard(lock);
  return modifier;
}
tp_sfx_output* msx_MusicOutput() { return music; }
tp_sfx_output* msx_AmbientOutput() { return ambient; }
