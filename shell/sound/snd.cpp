// The game sound's hook entries, and the water ambience's least body.
#include "shell/sound/snd.h"

#include "gamestate/gm_hooks.h"

void snd_UpdateWater() {}

namespace {

void set_ambient_active(int32_t on) {
  snd_AmbientActive = on ? 1 : 0;
  if (on)
    snd_StartMarketAmbience();
  else
    snd_StopMarketAmbience();
}

} // namespace

void snd_InstallHooks() {
  gm_Hook.snd_QueueSpeech = snd_QueueSpeech;
  gm_Hook.snd_SetAmbientActive = set_ambient_active;
}
