// WAV and MP3 images through the sound stand-in's decoders, and an MP3 file as a stream.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_util.h"
#include "host/sound_backend.h"
#include "tests/fixtures/snd_writer.h"

// Hands each input to the WAV and MP3 decoders in memory, then writes it to a file and reads that
// as an MP3 stream. A decoded image belongs to the caller, so each successful decode is followed
// by a free.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fz_SeedCorpus(*argc, *argv,
                {fz_Bytes(fx_WavPcm(1, 16, 22050, 64, 1000)), fz_Bytes(fx_WavPcm(2, 8, 44100, 32)),
                 fz_Bytes(fx_WavImaAdpcm(1, 22050, 100)), fz_Bytes(fx_Mp3Silence(3))});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  if (size > (1u << 20)) return 0;
  int32_t n = int32_t(size);
  int64_t frames = 0;
  snd_WavFrames(data, n, &frames);
  snd_Pcm pcm{};
  if (snd_DecodeWav(data, n, &pcm)) snd_PcmFree(&pcm);
  // Clears what the WAV decode left behind, so that the MP3 decode starts from an empty image.
  pcm = {};
  if (snd_LooksLikeMp3(data, n) && snd_DecodeMp3(data, n, &pcm)) snd_PcmFree(&pcm);
  std::string path = fz_WriteFile("in.mp3", data, size);
  if (!path.empty())
    if (snd_Mp3Stream* s = snd_Mp3Open(path.c_str(), &frames)) {
      // Room for 2048 samples, two for each of the 1024 asked for.
      int16_t out[2 * 1024];
      for (int i = 0; i < 64 && snd_Mp3Read(s, out, 1024) > 0; ++i) {
      }
      snd_Mp3Seek(s, 10);
      snd_Mp3Close(s);
    }
  return 0;
}
