// Sound output layer. Keeps the started flag, the 16 output slots with their sample and
// stream tables (zero entries free) and the handle capacity read from the library once.
// Main thread, except the stream calls the music player makes under its own lock.
#include "platform/sfx.h"

#include <cstring>

#include "platform/mem.h"
#include "platform/path.h"

namespace {

const char* const TAG = "sfx_OpenDigOutput";

bool started = false;
// The three arrays share one index: an output at outputs[s] has its sample handles in
// sample_tables[s] and its stream handles in stream_tables[s]. Whatever opens or closes a slot
// must set or clear all three together.
tp_sfx_output* outputs[SFX_MAX_OUTPUTS];
uint32_t* sample_tables[SFX_MAX_OUTPUTS];
uint32_t* stream_tables[SFX_MAX_OUTPUTS];
int32_t capacity = 0; // kept across start-ups
sfx_PostProc post_proc = host_WindowPostMessage;

// Compares addresses without reading through the pointer, so an output that has already been
// closed and freed gives -1 here. Callers run this check before they touch any field of the
// output.
int32_t slot_of(const tp_sfx_output* output) {
  if (!output) return -1;
  for (int32_t i = 0; i < SFX_MAX_OUTPUTS; ++i)
    if (outputs[i] == output) return i;
  return -1;
}

// Handle 0 is refused first because 0 marks a free entry; without that test it would match the
// first free place in the table.
int32_t index_in(const uint32_t* table, int32_t n, uint32_t handle) {
  if (!table || handle == 0) return -1;
  for (int32_t i = 0; i < n; ++i)
    if (table[i] == handle) return i;
  return -1;
}

// in_use counts samples and streams together, so they share one allowance. With a capacity of 16,
// 10 samples and 6 streams fill the output, and both kinds are then refused although each table
// still has zero entries.
int32_t free_in(const tp_sfx_output* output, const uint32_t* table) {
  if (!table || output->capacity <= 0 || output->in_use >= output->capacity) return -1;
  for (int32_t i = 0; i < output->capacity; ++i)
    if (table[i] == 0) return i;
  return -1;
}

// The handle's output slot when started and the handle stands in a table of that kind.
bool known_sample(uint32_t handle) { return started && sfx_OutputOfSample(handle) >= 0; }
// Samples and streams are looked up in separate tables, so a handle must stand in the stream
// tables to pass here. The per-handle stream calls below use this test to return -1 before the
// sound library sees an unknown handle.
bool known_stream(uint32_t handle) { return started && sfx_OutputOfStream(handle) >= 0; }

// Releases every handle of one kind on every output; -1 when any release failed.
int32_t release_all(uint32_t* const* tables, int32_t (*release)(uint32_t)) {
  if (!started) return -1;
  int32_t result = 0;
  for (int32_t s = 0; s < SFX_MAX_OUTPUTS; ++s) {
    // An output opened without tables has nothing to release. For the others, release zeroes the
    // entry just visited and moves no other, so the walk by index skips none, and a failure is
    // recorded while the walk goes on.
    if (!outputs[s] || !tables[s]) continue;
    for (int32_t i = 0; i < outputs[s]->capacity; ++i)
      if (tables[s][i] && release(tables[s][i]) != 0) result = -1;
  }
  return result;
}

void post(host_Window* window, uint32_t message, tp_sfx_output* output) {
  if (post_proc) post_proc(window, message, reinterpret_cast<uintptr_t>(output), 0);
}

} // namespace

// Passing null brings back the default window post, so this call cannot switch posting off.
void sfx_SetPostProc(sfx_PostProc proc) { post_proc = proc ? proc : host_WindowPostMessage; }

int32_t sfx_Startup() {
  if (started) return -1;
  if (!host_SndStartup()) return -1;
  for (int32_t i = 0; i < SFX_MAX_OUTPUTS; ++i) outputs[i] = nullptr, sample_tables[i] = stream_tables[i] = nullptr;
  started = true;
  return 0;
}

// The order matters: releasing streams and samples finds each handle through the tables, which
// closing the outputs frees. The started flag falls last because every one of these steps returns
// -1 once it is false.
int32_t sfx_Shutdown() {
  if (!started) return -1;
  sfx_CloseAllStreams();
  sfx_ReleaseAllSamples();
  sfx_CloseAllOutputs();
  host_SndShutdown();
  started = false;
  return 0;
}

// With capacity back at 0, the next first output reads the handle preference from the library
// again; a plain shutdown and start-up would keep the old number.
void sfx_Reset() {
  sfx_Shutdown();
  capacity = 0;
  post_proc = host_WindowPostMessage;
}

int32_t sfx_HandleCapacity() { return capacity; }

int32_t sfx_OpenDigOutput(tp_sfx_output** out, int32_t channels, int32_t bits, int32_t rate) {
  if (out) *out = nullptr;
  if (!started || !out) return -1;
  int32_t slot = -1;
  for (int32_t i = 0; i < SFX_MAX_OUTPUTS && slot < 0; ++i)
    if (!outputs[i]) slot = i;
  if (slot < 0) return -1;
  tp_sfx_output* output = static_cast<tp_sfx_output*>(m_alloc_debug(sizeof(tp_sfx_output), TAG));
  if (!output) return -1;
  output->format.format_tag = 1;
  output->format.channels = uint16_t(channels);
  output->format.samples_per_sec = uint32_t(rate);
  // For 16 bits, 2 channels and a rate of 22050, a block is 16 / 8 * 2 = 4 bytes and a second
  // takes 22050 * 2 * 2 = 88200 bytes.
  output->format.avg_bytes_per_sec = uint32_t(rate) * uint32_t(bits / 8) * uint32_t(channels);
  output->format.block_align = uint16_t((bits / 8) * channels);
  output->format.bits_per_sample = uint16_t(bits);
  // The slot is taken before the driver opens, so the failure path has to empty it again, and the
  // count of open outputs further down already includes this one.
  outputs[slot] = output;
  if (host_SndWaveOutOpen(&output->driver, &output->format) != 0) {
    m_free_debug(output);
    outputs[slot] = nullptr;
    return -1;
  }
  int32_t open = 0;
  for (tp_sfx_output* o : outputs) open += o ? 1 : 0;
  // The preference is read only when this is the sole open output and no value is held yet. Later
  // outputs get the same table size.
  if (open == 1 && capacity == 0) capacity = host_SndGetPreference(HOST_SND_PREF_HANDLES);
  int32_t n = capacity > 0 ? capacity : 0;
  if (n > 0) {
    sample_tables[slot] = static_cast<uint32_t*>(m_alloc_debug(uint32_t(n) * 4, TAG));
    stream_tables[slot] = static_cast<uint32_t*>(m_alloc_debug(uint32_t(n) * 4, TAG));
    if (!sample_tables[slot] || !stream_tables[slot]) { // an output without tables holds no handle
      m_free_debug(sample_tables[slot]);
      m_free_debug(stream_tables[slot]);
      sample_tables[slot] = stream_tables[slot] = nullptr;
      // The open still succeeds with a capacity of 0: master volume, release and reacquire work on
      // such an output, while every sample or stream allocation on it returns -1.
      n = 0;
    }
  }
  output->in_use = 0;
  // Capacity must equal the length of both tables, since every search and release loop uses it as
  // its bound.
  output->capacity = n;
  *out = output;
  return 0;
}

// Handles still in the tables are not released here; once the tables are gone, no call recognises
// them any more. Release the output's samples and streams first, as sfx_Shutdown does.
int32_t sfx_CloseDigOutput(tp_sfx_output* output) {
  int32_t slot = started ? slot_of(output) : -1;
  if (slot < 0) return -1;
  host_SndWaveOutClose(output->driver);
  m_free_debug(sample_tables[slot]);
  m_free_debug(stream_tables[slot]);
  sample_tables[slot] = stream_tables[slot] = nullptr;
  m_free_debug(output);
  outputs[slot] = nullptr;
  return 0;
}

int32_t sfx_CloseAllOutputs() {
  if (!started) return -1;
  int32_t result = 0;
  for (tp_sfx_output*& o : outputs)
    if (o && sfx_CloseDigOutput(o) != 0) result = -1;
  return result;
}

// Both ends of 0 to 127 are accepted; 128 or -1 returns -1 and leaves the driver's volume as it
// was.
int32_t sfx_SetMasterVolume(tp_sfx_output* output, int32_t volume) {
  if (!started || slot_of(output) < 0 || volume < 0 || volume > 127) return -1;
  host_SndSetMasterVolume(output->driver, volume);
  return 0;
}

int32_t sfx_ReleaseDevice() {
  if (!started) return -1;
  int32_t result = 0;
  for (tp_sfx_output* o : outputs)
    if (o && sfx_ReleaseDigital(o) != 0) result = -1;
  return result;
}

int32_t sfx_ReleaseDigital(tp_sfx_output* output) {
  if (!started || slot_of(output) < 0) return -1;
  return host_SndDigitalRelease(output->driver) ? 0 : -1;
}

// Each output that could not be reacquired gets its own message, carrying the output's address as
// the first parameter. That address is good only until the output is closed.
void sfx_ReacquireAll(host_Window* window, uint32_t message) {
  if (!started || message < SFX_FIRST_USER_MESSAGE) return;
  for (tp_sfx_output* o : outputs)
    if (o && !host_SndDigitalReacquire(o->driver)) post(window, message, o);
}

void sfx_ReacquireDevice(tp_sfx_output* output, host_Window* window, uint32_t message) {
  if (!started || message < SFX_FIRST_USER_MESSAGE || slot_of(output) < 0) return;
  if (!host_SndDigitalReacquire(output->driver)) post(window, message, output);
}

int32_t sfx_AllocSample(tp_sfx_output* output, uint32_t* handle) {
  int32_t slot = started ? slot_of(output) : -1;
  if (slot < 0 || !handle) return -1;
  // A free entry is found before the library is asked, so a full output never obtains a handle
  // that no table could hold.
  int32_t entry = free_in(output, sample_tables[slot]);
  if (entry < 0) return -1;
  // When the library gives no handle, the caller's variable becomes 0; the earlier refusals leave
  // it untouched.
  uint32_t h = host_SndAllocSample(output->driver);
  *handle = h;
  if (h == 0) return -1;
  sample_tables[slot][entry] = h;
  ++output->in_use;
  return 0;
}

// A second release of the same handle finds no table entry and returns -1, so in_use drops once
// for each allocation.
int32_t sfx_ReleaseSample(uint32_t handle) {
  int32_t slot = started ? sfx_OutputOfSample(handle) : -1;
  if (slot < 0) return -1;
  host_SndReleaseSample(handle);
  sample_tables[slot][sfx_SampleSlotOf(slot, handle)] = 0;
  --outputs[slot]->in_use;
  return 0;
}

int32_t sfx_ReleaseAllSamples() { return release_all(sample_tables, sfx_ReleaseSample); }

int32_t sfx_InitSample(uint32_t handle) {
  if (!known_sample(handle)) return -1;
  host_SndInitSample(handle);
  return 0;
}

int32_t sfx_SetNamedSampleFile(uint32_t handle, const char* suffix, const void* image, int32_t size) {
  if (!known_sample(handle)) return -1;
  return host_SndSetNamedSampleFile(handle, suffix, image, size, 0) ? 0 : -1;
}

int32_t sfx_StartSample(uint32_t handle) {
  if (!known_sample(handle)) return -1;
  host_SndStartSample(handle);
  return 0;
}

int32_t sfx_ResumeSample(uint32_t handle) {
  if (!known_sample(handle)) return -1;
  host_SndResumeSample(handle);
  return 0;
}

int32_t sfx_EndSample(uint32_t handle) {
  if (!known_sample(handle)) return -1;
  host_SndEndSample(handle);
  return 0;
}

int32_t sfx_SetSampleVolume(uint32_t handle, int32_t volume) {
  if (!known_sample(handle)) return -1;
  host_SndSetSampleVolume(handle, volume);
  return 0;
}

int32_t sfx_SetSamplePan(uint32_t handle, int32_t pan) {
  if (!known_sample(handle)) return -1;
  host_SndSetSamplePan(handle, pan);
  return 0;
}

int32_t sfx_SetSampleLoopCount(uint32_t handle, int32_t count) {
  if (!known_sample(handle)) return -1;
  host_SndSetSampleLoopCount(handle, count);
  return 0;
}

// Here -1 means not started or an unknown handle; any other path returns the library's own status
// unchanged.
int32_t sfx_SampleStatus(uint32_t handle) {
  if (!known_sample(handle)) return -1;
  return host_SndSampleStatus(handle);
}

int32_t sfx_OpenStream(tp_sfx_output* output, const char* path, uint32_t* handle) {
  int32_t slot = started ? slot_of(output) : -1;
  if (slot < 0 || !path || !handle) return -1;
  int32_t entry = free_in(output, stream_tables[slot]);
  if (entry < 0) return -1;
  char resolved[PATH_MAX_LEN];
  // Resolving comes before the open, so a path that fails leaves no stream, table entry or count
  // to undo. Unlike sfx_AllocSample, this function writes the caller's handle only on success.
  if (path_Resolve(path, resolved, sizeof resolved) < 0) return -1;
  uint32_t h = host_SndOpenStream(output->driver, resolved, 0);
  if (h == 0) return -1;
  *handle = h;
  stream_tables[slot][entry] = h;
  ++output->in_use;
  return 0;
}

int32_t sfx_CloseStream(uint32_t handle) {
  int32_t slot = started ? sfx_OutputOfStream(handle) : -1;
  if (slot < 0) return -1;
  host_SndCloseStream(handle);
  stream_tables[slot][sfx_StreamSlotOf(slot, handle)] = 0;
  --outputs[slot]->in_use;
  return 0;
}

int32_t sfx_CloseAllStreams() { return release_all(stream_tables, sfx_CloseStream); }

int32_t sfx_StartStream(uint32_t handle) {
  if (!known_stream(handle)) return -1;
  host_SndStartStream(handle);
  return 0;
}

int32_t sfx_PauseStream(uint32_t handle, int32_t flag) {
  if (!known_stream(handle)) return -1;
  host_SndPauseStream(handle, flag);
  return 0;
}

int32_t sfx_SetStreamVolume(uint32_t handle, int32_t volume) {
  if (!known_stream(handle)) return -1;
  host_SndSetStreamVolume(handle, volume);
  return 0;
}

int32_t sfx_SetStreamLoopCount(uint32_t handle, int32_t count) {
  if (!known_stream(handle)) return -1;
  host_SndSetStreamLoopCount(handle, count);
  return 0;
}

int32_t sfx_SetStreamMsPosition(uint32_t handle, int32_t ms) {
  if (!known_stream(handle)) return -1;
  host_SndSetStreamMsPosition(handle, ms);
  return 0;
}

int32_t sfx_StreamStatus(uint32_t handle) {
  if (!known_stream(handle)) return -1;
  return host_SndStreamStatus(handle);
}

int32_t sfx_StreamMsPosition(uint32_t handle, int32_t* ms) {
  if (!known_stream(handle) || !ms) return -1;
  host_SndStreamMsPosition(handle, nullptr, ms);
  return 0;
}

// Uses the same library call as sfx_StreamMsPosition with the two pointers exchanged: the total
// length comes back through the second argument, the position through the third.
int32_t sfx_StreamMsLength(uint32_t handle, int32_t* ms) {
  if (!known_stream(handle) || !ms) return -1;
  host_SndStreamMsPosition(handle, ms, nullptr);
  return 0;
}

// Reports the entry the next sfx_AllocSample on this output would take, without reserving it. An
// unknown output, a full one and one without tables all give -1.
int32_t sfx_FreeSampleSlot(const tp_sfx_output* output) {
  int32_t slot = slot_of(output);
  return slot < 0 ? -1 : free_in(output, sample_tables[slot]);
}

int32_t sfx_FreeStreamSlot(const tp_sfx_output* output) {
  int32_t slot = slot_of(output);
  return slot < 0 ? -1 : free_in(output, stream_tables[slot]);
}

int32_t sfx_SampleSlotOf(int32_t output_slot, uint32_t handle) {
  if (output_slot < 0 || output_slot >= SFX_MAX_OUTPUTS || !outputs[output_slot]) return -1;
  return index_in(sample_tables[output_slot], outputs[output_slot]->capacity, handle);
}

int32_t sfx_StreamSlotOf(int32_t output_slot, uint32_t handle) {
  if (output_slot < 0 || output_slot >= SFX_MAX_OUTPUTS || !outputs[output_slot]) return -1;
  return index_in(stream_tables[output_slot], outputs[output_slot]->capacity, handle);
}

// Searches every open output's table from slot 0 up. Nearly all per-handle sample calls come
// through here, so their cost grows with the outputs and their capacity.
int32_t sfx_OutputOfSample(uint32_t handle) {
  for (int32_t s = 0; s < SFX_MAX_OUTPUTS; ++s)
    if (sfx_SampleSlotOf(s, handle) >= 0) return s;
  return -1;
}

int32_t sfx_OutputOfStream(uint32_t handle) {
  for (int32_t s = 0; s < SFX_MAX_OUTPUTS; ++s)
    if (sfx_StreamSlotOf(s, handle) >= 0) return s;
  return -1;
}
