// The SDL2 audio device of the sound stand-in: one device, 44100 Hz, stereo, 16 bits, whose
// callback asks the mixer for every buffer. SDL converts if the hardware differs.
#include "host/sound_backend.h"

#include <SDL.h>

#include "host/sound.h"

namespace {

SDL_AudioDeviceID device = 0;
snd_MixProc mix_proc = nullptr;

void callback(void*, Uint8* stream, int len) {
  mix_proc(reinterpret_cast<int16_t*>(stream), len / 4);
}

} // namespace

bool snd_DeviceOpen(snd_MixProc proc) {
  if (device) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = HOST_SND_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = callback;
  mix_proc = proc;
  SDL_AudioSpec have{};
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void snd_DeviceClose() {
  if (!device) return;
  SDL_CloseAudioDevice(device); // waits for a running callback
  device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
