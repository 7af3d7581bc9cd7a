// Sound output layer: the only caller of the sound library (host/sound). Opens up to 16
// digital outputs, keeps per output a table of its sample handles and one of its stream
// handles, and passes every call on after checking that the library is started and the
// handle belongs to an open output. The sample banks open one output, the music player two.
// Every operation returns 0 on success and -1 on failure unless noted; nothing is logged.
#pragma once
#include <cstdint>

#include "host/sound.h"
#include "host/window.h"

constexpr int SFX_MAX_OUTPUTS = 16;
constexpr int32_t SFX_STATUS_PLAYING = HOST_SND_PLAYING;
constexpr int32_t SFX_STATUS_RELEASED = HOST_SND_RELEASED; // a stream playing while released
constexpr uint32_t SFX_REACQUIRE_MESSAGE = 2023;            // 1024 + 999, what the shell posts
constexpr uint32_t SFX_FIRST_USER_MESSAGE = 1024;

struct tp_sfx_output {
  uint32_t driver;       // the library's driver handle
  host_SndFormat format; // PCM format block
  int32_t in_use;        // sample plus stream handles allocated on this output
  int32_t capacity;      // length of each handle table
};
static_assert(sizeof(tp_sfx_output) == 28);

// Posting a window message; the reacquire retry goes through it (wparam is the output).
// host_WindowPostMessage by default; tests install a recorder.
using sfx_PostProc = int (*)(host_Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void sfx_SetPostProc(sfx_PostProc proc);

int32_t sfx_Startup();
int32_t sfx_Shutdown();
// Shuts down if started and forgets the handle capacity (tests).
void sfx_Reset();

int32_t sfx_OpenDigOutput(tp_sfx_output** output, int32_t channels, int32_t bits, int32_t rate);
int32_t sfx_CloseDigOutput(tp_sfx_output* output);
int32_t sfx_CloseAllOutputs();
int32_t sfx_SetMasterVolume(tp_sfx_output* output, int32_t volume);
int32_t sfx_ReleaseDevice();
int32_t sfx_ReleaseDigital(tp_sfx_output* output);
void sfx_ReacquireAll(host_Window* window, uint32_t message);
void sfx_ReacquireDevice(tp_sfx_output* output, host_Window* window, uint32_t message);
int32_t sfx_HandleCapacity();

// Samples.
int32_t sfx_AllocSample(tp_sfx_output* output, uint32_t* handle);
int32_t sfx_ReleaseSample(uint32_t handle);
int32_t sfx_ReleaseAllSamples();
int32_t sfx_InitSample(uint32_t handle);
int32_t sfx_SetNamedSampleFile(uint32_t handle, const char* suffix, const void* image, int32_t size);
int32_t sfx_StartSample(uint32_t handle);
int32_t sfx_ResumeSample(uint32_t handle);
int32_t sfx_EndSample(uint32_t handle);
int32_t sfx_SetSampleVolume(uint32_t handle, int32_t volume);
int32_t sfx_SetSamplePan(uint32_t handle, int32_t pan);
int32_t sfx_SetSampleLoopCount(uint32_t handle, int32_t count);
int32_t sfx_SampleStatus(uint32_t handle); // status, or -1

// Streams. The path is resolved with the path helper before the library opens it.
int32_t sfx_OpenStream(tp_sfx_output* output, const char* path, uint32_t* handle);
int32_t sfx_CloseStream(uint32_t handle);
int32_t sfx_CloseAllStreams();
int32_t sfx_StartStream(uint32_t handle);
int32_t sfx_PauseStream(uint32_t handle, int32_t flag);
int32_t sfx_SetStreamVolume(uint32_t handle, int32_t volume);
int32_t sfx_SetStreamLoopCount(uint32_t handle, int32_t count);
int32_t sfx_SetStreamMsPosition(uint32_t handle, int32_t ms);
int32_t sfx_StreamStatus(uint32_t handle); // status, or -1
int32_t sfx_StreamMsPosition(uint32_t handle, int32_t* ms);
int32_t sfx_StreamMsLength(uint32_t handle, int32_t* ms);

// Lookups: table index, or -1.
int32_t sfx_FreeSampleSlot(const tp_sfx_output* output);
int32_t sfx_FreeStreamSlot(const tp_sfx_output* output);
int32_t sfx_SampleSlotOf(int32_t output_slot, uint32_t handle);
int32_t sfx_StreamSlotOf(int32_t output_slot, uint32_t handle);
int32_t sfx_OutputOfSample(uint32_t handle); // output slot index, or -1
int32_t sfx_OutputOfStream(uint32_t handle);
