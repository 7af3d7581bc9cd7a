// Inside the sound stand-in only: decoders (libsndfile, libmpg123, each at its file's own
// rate, resampled by libsamplerate) and the SDL2 device. All PCM here is 16-bit stereo at
// HOST_SND_RATE.
#pragma once
#include <cstdint>

// A decoded image: frames * 2 interleaved values, allocated with malloc.
struct snd_Pcm {
  int16_t* data;
  int64_t frames;
};
void snd_PcmFree(snd_Pcm* pcm);

// Whole-image decoders; false when the image cannot be read.
bool snd_DecodeWav(const void* image, int32_t size, snd_Pcm* out);
bool snd_DecodeMp3(const void* image, int32_t size, snd_Pcm* out);

// Length of a WAV image from its header alone, in frames at HOST_SND_RATE (the fake back
// end); false for an image that is no PCM or IMA ADPCM WAV file, or whose rate the real back
// end refuses.
bool snd_WavFrames(const void* image, int32_t size, int64_t* frames);
// True when the image starts like an MP3 file (an ID3 tag or a frame sync).
bool snd_LooksLikeMp3(const void* image, int32_t size);

// A file stream decoded as it plays.
struct snd_Mp3Stream;
snd_Mp3Stream* snd_Mp3Open(const char* path, int64_t* frames);
// Up to frames frames into out; fewer at the end of the file.
int64_t snd_Mp3Read(snd_Mp3Stream* stream, int16_t* out, int64_t frames);
bool snd_Mp3Seek(snd_Mp3Stream* stream, int64_t frame);
// The file's own rate, at which the stream is decoded before it is resampled.
int32_t snd_Mp3Rate(const snd_Mp3Stream* stream);
void snd_Mp3Close(snd_Mp3Stream* stream);

// The one audio device; the callback asks for frames frames (out is never null there).
using snd_MixProc = void (*)(int16_t* out, int32_t frames);
bool snd_DeviceOpen(snd_MixProc proc);
void snd_DeviceClose();
