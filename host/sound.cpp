// The sound library stand-in: tables of drivers, samples and streams, their play state and
// the software mixer. Both back ends share the state machine; positions are counted in
// frames at the mixer's rate. The real back end runs the mixer from the SDL audio callback
// and decodes PCM; the fake one runs it without output from host_SndFakeAdvance, with sample
// lengths from WAV headers or registered MP3 lengths and registered stream lengths.
#include "host/sound.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "host/sound_backend.h"

namespace {

// The kind fills the top four bits of a handle. As no kind is 0, no handle is 0 either, which
// leaves 0 free to mean a free slot or a failed call.
enum Kind : uint32_t { KIND_DRIVER = 1, KIND_SAMPLE = 2, KIND_STREAM = 3 };
constexpr uint32_t INDEX_MASK = 0xFFF;
constexpr int MIX_CHUNK = 512;
constexpr int MAX_REGISTERED = 64;

struct Driver {
  uint32_t handle; // 0: free
  int32_t volume;
  int32_t released;
};

// Samples and streams share this type and advance(). pos and length are in frames at the mixer's
// rate. In a sample, image serves as the sign that something is loaded and is reported by
// host_SndGetInfo; playing uses pcm.
struct Voice {
  uint32_t handle; // 0: free
  int32_t driver;  // index into drivers
  int32_t status;
  int32_t started; // streams: once started or unpaused
  int32_t paused;
  int32_t volume;
  int32_t pan;
  int32_t loop_count;
  int32_t loops_left;
  int64_t pos;
  int64_t length;
  const void* image;
  snd_Pcm pcm;        // real samples
  snd_Mp3Stream* mp3; // real streams
};

// An entry is found by path in the stream table and by key in the MP3 table; the other field plays
// no part in the search.
struct Registered {
  char path[HOST_SND_PATH_SIZE];
  int32_t key; // MP3 image size
  int32_t ms;
};

// Guards the tables and both mixing buffers, which the audio callback uses as well. The helpers in
// this namespace, device_mix apart, expect it to be held already; taking it again in them would
// lock up, as the mutex is not recursive.
std::mutex lock;
host_SndBackend backend = HOST_SND_REAL;
bool started = false;
uint32_t serial = 0;
Driver drivers[HOST_SND_MAX_DRIVERS];
Voice samples[HOST_SND_MAX_SAMPLES];
Voice streams[HOST_SND_MAX_STREAMS];
// The two counters are atomic because calls is raised before the lock is taken and both are read
// without it.
std::atomic<uint32_t> calls{0};
std::atomic<uint64_t> mixed{0};
uint32_t fake_now = 0;
int32_t fake_handles = HOST_SND_DEFAULT_HANDLES;
int32_t fake_fail[HOST_SND_FAIL_COUNT];
Registered mp3_lengths[MAX_REGISTERED];
Registered stream_lengths[MAX_REGISTERED];
int32_t mixbuf[MIX_CHUNK * 2];
int16_t decodebuf[MIX_CHUNK * 2];

// Kind in bits 28 to 31, a serial number in 12 to 27, index + 1 in 0 to 11. The first driver after
// program start gets 1 << 28 | 1 << 12 | 1 = 0x10001001. The serial makes a reused slot give a
// different handle until it wraps round after 65536 handles.
uint32_t make_handle(Kind kind, int index) {
  serial = (serial + 1) & 0xFFFF;
  return uint32_t(kind) << 28 | serial << 12 | uint32_t(index + 1);
}

Driver* driver_of(uint32_t handle) {
  if (handle >> 28 != KIND_DRIVER) return nullptr;
  // An index field of 0 wraps to the largest unsigned value and is caught by the range test.
  uint32_t i = (handle & INDEX_MASK) - 1;
  // Comparing the whole handle, serial included, turns away the handle of an earlier owner of the
  // slot.
  if (i >= uint32_t(HOST_SND_MAX_DRIVERS) || drivers[i].handle != handle) return nullptr;
  return &drivers[i];
}

Voice* voice_of(uint32_t handle, Kind kind) {
  if (handle >> 28 != kind) return nullptr;
  uint32_t i = (handle & INDEX_MASK) - 1;
  Voice* table = kind == KIND_SAMPLE ? samples : streams;
  uint32_t n = kind == KIND_SAMPLE ? HOST_SND_MAX_SAMPLES : HOST_SND_MAX_STREAMS;
  if (i >= n || table[i].handle != handle) return nullptr;
  return &table[i];
}

Voice* sample_of(uint32_t h) { return voice_of(h, KIND_SAMPLE); }
Voice* stream_of(uint32_t h) { return voice_of(h, KIND_STREAM); }

// Both conversions multiply in 64 bits before dividing, and both drop the fraction.
int64_t ms_to_frames(int64_t ms) { return ms * HOST_SND_RATE / 1000; }
int32_t frames_to_ms(int64_t frames) { return int32_t(frames * 1000 / HOST_SND_RATE); }

// Each true answer uses up one of the failures set by host_SndFakeFail. Callers ask after checking
// their arguments, so a call that would be refused anyway does not use one up.
bool fake_failing(host_SndFakeOp op) {
  if (backend != HOST_SND_FAKE || fake_fail[op] <= 0) return false;
  --fake_fail[op];
  return true;
}

// Clearing the whole voice also sets its handle to 0, which frees the slot and makes the old
// handle invalid.
void free_voice(Voice* v) {
  snd_PcmFree(&v->pcm);
  snd_Mp3Close(v->mp3);
  *v = Voice{};
}

// Unloads the sample and restores the defaults, but keeps handle and driver, so the caller's
// handle goes on working.
void reset_sample(Voice* v) {
  snd_PcmFree(&v->pcm);
  v->status = HOST_SND_DONE;
  v->volume = 127;
  v->pan = 63;
  v->loop_count = 1;
  v->loops_left = 1;
  v->pos = 0;
  v->length = 0;
  v->image = nullptr;
}

// A released driver hides the playing state without changing it. After host_SndDigitalReacquire
// the voice reports HOST_SND_PLAYING again and goes on from where it was.
int32_t reported(const Voice* v) {
  if (v->status == HOST_SND_PLAYING && drivers[v->driver].released) return HOST_SND_RELEASED;
  return v->status;
}

// Moves a playing voice on by frames, mixing into acc when there is output; loops wrap.
void advance(Voice* v, bool is_stream, int64_t frames, int32_t* acc) {
  const Driver& d = drivers[v->driver];
  // Both volumes run from 0 to 127, so two full ones give a gain of 1.
  float gain = float(v->volume) * float(d.volume) / (127.0f * 127.0f);
  // Pan 63 leaves both sides at full gain, and moving away weakens the far side only. Pan 95 gives
  // left 32 / 64 = 0.5 and right 1; pan 0 silences the right, 127 the left.
  float left = gain * (v->pan <= 63 ? 1.0f : float(127 - v->pan) / 64.0f);
  float right = gain * (v->pan >= 63 ? 1.0f : float(v->pan) / 63.0f);
  int64_t done = 0;
  while (done < frames && v->status == HOST_SND_PLAYING) {
    // The end is looked at before moving on. A voice that reaches its end with the last frame
    // asked for therefore still counts as playing until the next call.
    if (v->pos >= v->length) {
      // Loop count 0 repeats without end, and a count of 3 plays three times, loops_left going 3,
      // 2, 1. An empty voice must not repeat, as this loop would then never finish.
      bool again = v->length > 0 && (v->loop_count == 0 || v->loops_left > 1);
      if (!again) {
        v->status = HOST_SND_DONE;
        break;
      }
      if (v->loop_count != 0) --v->loops_left;
      v->pos = 0;
      // The decoder keeps its own place in the file and has to be moved together with pos.
      if (v->mp3) snd_Mp3Seek(v->mp3, 0);
      continue;
    }
    int64_t n = frames - done;
    if (n > v->length - v->pos) n = v->length - v->pos;
    // Without an accumulator only the positions move and nothing is decoded.
    if (acc) {
      const int16_t* src = nullptr;
      if (is_stream && v->mp3) {
        // decodebuf has room for MIX_CHUNK frames, and n is at most frames, which mix_chunk's
        // callers keep within that when there is output. A read of 0 frames adds nothing to done,
        // but the length is then cut to pos, so the next turn ends or rewinds the voice.
        int64_t got = snd_Mp3Read(v->mp3, decodebuf, n);
        if (got < n) v->length = v->pos + got; // the file ended before its estimate
        n = got;
        src = decodebuf;
      } else if (v->pcm.data) {
        // Decoded samples are interleaved stereo, two values to a frame.
        src = v->pcm.data + v->pos * 2;
      }
      if (src) {
        for (int64_t i = 0; i < n; ++i) {
          // The offset by done lets a loop that wraps in the middle of a chunk carry on right
          // behind its last frame.
          acc[(done + i) * 2] += int32_t(float(src[i * 2]) * left);
          acc[(done + i) * 2 + 1] += int32_t(float(src[i * 2 + 1]) * right);
        }
      }
    }
    v->pos += n;
    done += n;
  }
}

// frames <= MIX_CHUNK when out is given.
void mix_chunk(int16_t* out, int64_t frames) {
  int32_t* acc = out ? mixbuf : nullptr;
  if (acc) memset(mixbuf, 0, sizeof mixbuf);
  // Voices of a released driver are skipped, not silenced, so their positions stand still until it
  // is reacquired.
  for (Voice& v : samples)
    if (v.handle && v.status == HOST_SND_PLAYING && !drivers[v.driver].released) advance(&v, false, frames, acc);
  for (Voice& v : streams)
    if (v.handle && v.status == HOST_SND_PLAYING && !v.paused && !drivers[v.driver].released)
      advance(&v, true, frames, acc);
  if (out) {
    for (int64_t i = 0; i < frames * 2; ++i) {
      // Limited to 16 bits only after all voices are summed; limiting each one earlier would
      // change the sum of loud voices with opposite signs.
      int32_t s = mixbuf[i];
      out[i] = int16_t(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
    }
  }
}

void device_mix(int16_t* out, int32_t frames) {
  std::lock_guard<std::mutex> guard(lock);
  // Splits the device's request to fit the buffers: 1200 frames are mixed as 512, 512 and 176. The
  // lock is held throughout, so no other call changes a voice between the parts.
  while (frames > 0) {
    int32_t n = frames < MIX_CHUNK ? frames : MIX_CHUNK;
    mix_chunk(out, n);
    out += n * 2;
    frames -= n;
    mixed += uint64_t(n);
  }
}

// Voices refer to their driver by index, so they are freed first; otherwise they would pass to the
// next driver opened in this slot. The caller holds the lock.
void close_driver_locked(int index) {
  for (Voice& v : samples)
    if (v.handle && v.driver == index) free_voice(&v);
  for (Voice& v : streams)
    if (v.handle && v.driver == index) free_voice(&v);
  drivers[index] = Driver{};
}

int32_t registered(const Registered* table, const char* path, int32_t key) {
  for (int i = 0; i < MAX_REGISTERED; ++i) {
    const Registered& r = table[i];
    // With a path the search is by path, without one by key. The tests for an empty path and key 0
    // pass over unused entries.
    if (path ? (r.path[0] && strcmp(r.path, path) == 0) : (r.key == key && r.key != 0)) return r.ms;
  }
  return 0;
}

// Entries are filled from the front and cleared all at once by host_SndFakeReset, so there are no
// gaps. The first slot that is empty or has the same name is the right one, and registering again
// replaces the old length.
void register_length(Registered* table, const char* path, int32_t key, int32_t ms) {
  Registered* slot = nullptr;
  for (int i = 0; i < MAX_REGISTERED && !slot; ++i) {
    Registered& r = table[i];
    bool same = path ? strcmp(r.path, path) == 0 : r.key == key;
    bool empty = path ? r.path[0] == 0 : r.key == 0;
    if (same || empty) slot = &r;
  }
  // With all 64 slots taken by other entries the new length is dropped without notice.
  if (!slot) return;
  if (path) snprintf(slot->path, sizeof slot->path, "%s", path);
  slot->key = key;
  slot->ms = ms;
}

} // namespace

void host_SndSelectBackend(host_SndBackend b) {
  std::lock_guard<std::mutex> guard(lock);
  // The choice is fixed while the library runs, since streams and samples opened under one back
  // end hold different data than under the other.
  if (!started) backend = b;
}

host_SndBackend host_SndGetBackend() { return backend; }

int32_t host_SndStartup() {
  ++calls;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (started) return 0;
    for (Driver& d : drivers) d = Driver{};
    for (Voice& v : samples) v = Voice{};
    for (Voice& v : streams) v = Voice{};
    fake_now = 0;
    mixed = 0;
  }
  // Opened without the lock, because the callback takes it. A callback that arrives before started
  // is set finds the tables just cleared and mixes silence.
  if (backend == HOST_SND_REAL && !snd_DeviceOpen(device_mix)) return 0;
  std::lock_guard<std::mutex> guard(lock);
  started = true;
  return 1;
}

void host_SndShutdown() {
  ++calls;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!started) return;
  }
  if (backend == HOST_SND_REAL) snd_DeviceClose(); // outside the lock: the callback takes it
  std::lock_guard<std::mutex> guard(lock);
  // Voices are freed after the device is closed, when the callback no longer needs their data.
  for (int i = 0; i < HOST_SND_MAX_DRIVERS; ++i) close_driver_locked(i);
  started = false;
}

int32_t host_SndIsStarted() {
  std::lock_guard<std::mutex> guard(lock);
  return started ? 1 : 0;
}

int32_t host_SndGetPreference(int32_t number) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  if (number != HOST_SND_PREF_HANDLES) return 0;
  return backend == HOST_SND_FAKE ? fake_handles : HOST_SND_DEFAULT_HANDLES;
}

int32_t host_SndWaveOutOpen(uint32_t* driver, const host_SndFormat* f) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  if (!started || !driver || !f) return 1;
  // The format is checked but not stored: mixing runs at HOST_SND_RATE whatever is asked for. Each
  // cause of failure has its own result: 1 not started or null argument, 2 format, 3 forced
  // failure, 4 no free slot.
  if (f->format_tag != 1 || f->channels < 1 || f->channels > 2 || (f->bits_per_sample != 8 && f->bits_per_sample != 16) ||
      f->samples_per_sec < 8000 || f->samples_per_sec > 96000)
    return 2;
  if (fake_failing(HOST_SND_FAIL_OPEN)) return 3;
  for (int i = 0; i < HOST_SND_MAX_DRIVERS; ++i) {
    if (drivers[i].handle) continue;
    drivers[i] = Driver{make_handle(KIND_DRIVER, i), 127, 0};
    *driver = drivers[i].handle;
    return 0;
  }
  return 4;
}

void host_SndWaveOutClose(uint32_t driver) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Driver* d = driver_of(driver);
  if (d) close_driver_locked(int(d - drivers));
}

void host_SndSetMasterVolume(uint32_t driver, int32_t volume) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Driver* d = driver_of(driver);
  // A value out of range is ignored and the old one stays; it is not limited to the nearest bound.
  // The sample and stream setters do the same.
  if (d && volume >= 0 && volume <= 127) d->volume = volume;
}

int32_t host_SndDigitalRelease(uint32_t driver) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Driver* d = driver_of(driver);
  // Releasing twice gives 0 the second time, while reacquiring a driver that is not released
  // counts as success.
  if (!d || d->released || fake_failing(HOST_SND_FAIL_RELEASE)) return 0;
  d->released = 1;
  return 1;
}

int32_t host_SndDigitalReacquire(uint32_t driver) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Driver* d = driver_of(driver);
  if (!d) return 0;
  if (!d->released) return 1;
  if (fake_failing(HOST_SND_FAIL_REACQUIRE)) return 0;
  d->released = 0;
  return 1;
}

uint32_t host_SndAllocSample(uint32_t driver) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Driver* d = driver_of(driver);
  if (!d || fake_failing(HOST_SND_FAIL_ALLOC)) return 0;
  for (int i = 0; i < HOST_SND_MAX_SAMPLES; ++i) {
    Voice& v = samples[i];
    if (v.handle) continue;
    v = Voice{};
    v.handle = make_handle(KIND_SAMPLE, i);
    v.driver = int32_t(d - drivers);
    reset_sample(&v);
    return v.handle;
  }
  return 0;
}

void host_SndReleaseSample(uint32_t sample) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  if (Voice* v = sample_of(sample)) free_voice(v);
}

void host_SndInitSample(uint32_t sample) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  if (Voice* v = sample_of(sample)) reset_sample(v);
}

int32_t host_SndSetNamedSampleFile(uint32_t sample, const char* suffix, const void* image, int32_t size, int32_t) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = sample_of(sample);
  if (!v || !suffix || !image || size <= 0) return 0;
  bool mp3 = strcasecmp(suffix, ".mp3") == 0;
  if (!mp3 && strcasecmp(suffix, ".wav") != 0) return 0;
  // Calls refused above leave the loaded sample as it was. From here on the old one is gone: if
  // decoding fails, image stays null and host_SndStartSample does nothing.
  snd_PcmFree(&v->pcm);
  v->status = HOST_SND_DONE;
  v->pos = 0;
  v->length = 0;
  v->image = nullptr;
  int64_t frames = 0;
  if (backend == HOST_SND_FAKE) {
    if (mp3) {
      if (!snd_LooksLikeMp3(image, size)) return 0;
      // The size of the image is the key to the registered length. Without an entry the length is
      // 0, and the sample is done at the first advance after its start.
      frames = ms_to_frames(registered(mp3_lengths, nullptr, size));
    } else if (!snd_WavFrames(image, size, &frames)) {
      return 0;
    }
  } else {
    bool ok = mp3 ? snd_DecodeMp3(image, size, &v->pcm) : snd_DecodeWav(image, size, &v->pcm);
    if (!ok) return 0;
    frames = v->pcm.frames;
  }
  v->length = frames;
  v->image = image;
  return 1;
}

void host_SndStartSample(uint32_t sample) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = sample_of(sample);
  if (!v || !v->image) return;
  v->pos = 0;
  v->loops_left = v->loop_count;
  v->status = HOST_SND_PLAYING;
}

void host_SndResumeSample(uint32_t sample) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = sample_of(sample);
  if (!v || !v->image || v->status == HOST_SND_PLAYING) return;
  // Only a sample at its end begins again, with its full number of loops. One stopped elsewhere
  // would go on from its position.
  if (v->pos >= v->length) {
    v->pos = 0;
    v->loops_left = v->loop_count;
  }
  v->status = HOST_SND_PLAYING;
}

void host_SndEndSample(uint32_t sample) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  if (Voice* v = sample_of(sample)) {
    v->status = HOST_SND_DONE;
    // Put at the end, not at 0, so that host_SndResumeSample takes the sample as finished and
    // begins it anew.
    v->pos = v->length;
  }
}

void host_SndSetSampleVolume(uint32_t sample, int32_t volume) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = sample_of(sample);
  if (v && volume >= 0 && volume <= 127) v->volume = volume;
}

void host_SndSetSamplePan(uint32_t sample, int32_t pan) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = sample_of(sample);
  if (v && pan >= 0 && pan <= 127) v->pan = pan;
}

void host_SndSetSampleLoopCount(uint32_t sample, int32_t count) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = sample_of(sample);
  if (v && count >= 0) {
    v->loop_count = count;
    // Applies at once: a count set while the sample plays starts the counting of its loops afresh.
    v->loops_left = count;
  }
}

int32_t host_SndSampleStatus(uint32_t sample) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = sample_of(sample);
  return v ? reported(v) : HOST_SND_FREE;
}

uint32_t host_SndOpenStream(uint32_t driver, const char* path, int32_t) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Driver* d = driver_of(driver);
  if (!d || !path) return 0;
  int index = -1;
  for (int i = 0; i < HOST_SND_MAX_STREAMS && index < 0; ++i)
    if (!streams[i].handle) index = i;
  if (index < 0) return 0;
  int64_t frames = 0;
  snd_Mp3Stream* mp3 = nullptr;
  if (backend == HOST_SND_FAKE) {
    // Opened just to learn whether the file can be read; the length comes from the registered
    // table.
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    fclose(f);
    frames = ms_to_frames(registered(stream_lengths, path, 0));
  } else {
    mp3 = snd_Mp3Open(path, &frames);
    if (!mp3) return 0;
  }
  Voice& v = streams[index];
  v = Voice{};
  v.handle = make_handle(KIND_STREAM, index);
  v.driver = int32_t(d - drivers);
  // A new stream is stopped, not done, which is what lets host_SndPauseStream with flag 0 set it
  // going.
  v.status = HOST_SND_STOPPED;
  v.volume = 127;
  v.pan = 63;
  v.loop_count = 1;
  v.loops_left = 1;
  v.length = frames;
  v.mp3 = mp3;
  return v.handle;
}

void host_SndCloseStream(uint32_t stream) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  if (Voice* v = stream_of(stream)) free_voice(v);
}

void host_SndStartStream(uint32_t stream) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = stream_of(stream);
  if (!v) return;
  v->pos = 0;
  if (v->mp3) snd_Mp3Seek(v->mp3, 0);
  v->loops_left = v->loop_count;
  v->started = 1;
  // Starting also lifts a pause, since mix_chunk passes over paused streams whatever their status.
  v->paused = 0;
  v->status = HOST_SND_PLAYING;
}

void host_SndPauseStream(uint32_t stream, int32_t flag) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = stream_of(stream);
  if (!v) return;
  if (flag) {
    v->paused = 1;
    // A finished stream keeps HOST_SND_DONE. Lifting the pause later then does not restart it,
    // because only HOST_SND_STOPPED turns into playing below.
    if (v->status == HOST_SND_PLAYING) v->status = HOST_SND_STOPPED;
    return;
  }
  v->paused = 0;
  // Lifting a pause on a stream that was not started yet begins it where it stands, so a position
  // set beforehand is kept; host_SndStartStream would go back to 0.
  if (!v->started) {
    v->started = 1;
    v->loops_left = v->loop_count;
  }
  if (v->status == HOST_SND_STOPPED) v->status = HOST_SND_PLAYING;
}

void host_SndSetStreamVolume(uint32_t stream, int32_t volume) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = stream_of(stream);
  if (v && volume >= 0 && volume <= 127) v->volume = volume;
}

void host_SndSetStreamLoopCount(uint32_t stream, int32_t count) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = stream_of(stream);
  if (v && count >= 0) {
    v->loop_count = count;
    v->loops_left = count;
  }
}

void host_SndSetStreamMsPosition(uint32_t stream, int32_t ms) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = stream_of(stream);
  if (!v) return;
  // Negative times count as 0, and the next line holds times past the end at the end.
  int64_t frame = ms_to_frames(ms < 0 ? 0 : ms);
  if (frame > v->length) frame = v->length;
  v->pos = frame;
  if (v->mp3) snd_Mp3Seek(v->mp3, frame);
  // Moving a finished stream brings it back to life: playing again if it was running, stopped
  // while it is paused. Set to the very end, it finishes or loops at the next advance.
  if (v->status == HOST_SND_DONE) v->status = v->paused || !v->started ? HOST_SND_STOPPED : HOST_SND_PLAYING;
}

int32_t host_SndStreamStatus(uint32_t stream) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = stream_of(stream);
  return v ? reported(v) : HOST_SND_FREE;
}

void host_SndStreamMsPosition(uint32_t stream, int32_t* total_ms, int32_t* current_ms) {
  ++calls;
  std::lock_guard<std::mutex> guard(lock);
  Voice* v = stream_of(stream);
  // An unknown handle leaves the caller's variables untouched.
  if (!v) return;
  if (total_ms) *total_ms = frames_to_ms(v->length);
  if (current_ms) *current_ms = frames_to_ms(v->pos);
}

host_SndInfo host_SndGetInfo(uint32_t handle) {
  std::lock_guard<std::mutex> guard(lock);
  host_SndInfo info{};
  if (Driver* d = driver_of(handle)) {
    info.valid = 1;
    info.volume = info.driver_volume = d->volume;
    info.driver_released = d->released;
    return info;
  }
  Voice* v = sample_of(handle);
  // The kind bits let a handle match in one table at most, so the order of the lookups does not
  // matter.
  if (!v) v = stream_of(handle);
  if (!v) return info;
  info.valid = 1;
  info.status = reported(v);
  info.volume = v->volume;
  info.pan = v->pan;
  info.loop_count = v->loop_count;
  info.position_ms = frames_to_ms(v->pos);
  info.length_ms = frames_to_ms(v->length);
  info.paused = v->paused;
  info.driver_volume = drivers[v->driver].volume;
  info.driver_released = drivers[v->driver].released;
  info.image = v->image;
  return info;
}

int32_t host_SndDriverCount() {
  std::lock_guard<std::mutex> guard(lock);
  int32_t n = 0;
  for (const Driver& d : drivers) n += d.handle ? 1 : 0;
  return n;
}

uint32_t host_SndCalls() { return calls.load(); }
uint64_t host_SndMixedFrames() { return mixed.load(); }

void host_SndFakeAdvance(uint32_t ms) {
  std::lock_guard<std::mutex> guard(lock);
  if (!started || backend != HOST_SND_FAKE) return;
  int64_t before = ms_to_frames(fake_now);
  fake_now += ms;
  // The difference of two converted totals, so fractions are not lost step by step. At 44100
  // frames a second, for example, ten steps of 1 ms from 0 give 441 frames, where ten separate
  // conversions would give 440.
  int64_t frames = ms_to_frames(fake_now) - before;
  // Without output no buffer is used, so frames may exceed MIX_CHUNK. host_SndMixedFrames does not
  // count these frames.
  if (frames > 0) mix_chunk(nullptr, frames);
}

uint32_t host_SndFakeNow() {
  std::lock_guard<std::mutex> guard(lock);
  return fake_now;
}

void host_SndFakeSetPreference(int32_t number, int32_t value) {
  std::lock_guard<std::mutex> guard(lock);
  if (number == HOST_SND_PREF_HANDLES) fake_handles = value;
}

void host_SndFakeSetMp3Length(int32_t image_size, int32_t ms) {
  std::lock_guard<std::mutex> guard(lock);
  if (image_size > 0) register_length(mp3_lengths, nullptr, image_size, ms);
}

void host_SndFakeSetStreamLength(const char* path, int32_t ms) {
  std::lock_guard<std::mutex> guard(lock);
  // A longer path would be cut when stored and could then no longer match the one given to
  // host_SndOpenStream.
  if (path && path[0] && strlen(path) < HOST_SND_PATH_SIZE) register_length(stream_lengths, path, 0, ms);
}

void host_SndFakeFail(host_SndFakeOp op, int32_t count) {
  std::lock_guard<std::mutex> guard(lock);
  if (op < HOST_SND_FAIL_COUNT) fake_fail[op] = count;
}

void host_SndFakeReset() {
  // Resets the fake settings alone; open drivers and voices, and the fake clock, stay as they are
  // until the next startup.
  std::lock_guard<std::mutex> guard(lock);
  fake_handles = HOST_SND_DEFAULT_HANDLES;
  memset(fake_fail, 0, sizeof fake_fail);
  memset(mp3_lengths, 0, sizeof mp3_lengths);
  memset(stream_lengths, 0, sizeof stream_lengths);
}
