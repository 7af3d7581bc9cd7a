// Least bodies of the game sound's frame steps.
#include "shell/sound/snd.h"

void snd_UpdateWeather() {}
void snd_UpdateNature() {}
void snd_UpdateQueue() {}
void snd_UpdateOutdoorMusic() {}
void snd_UpdateWater() {}
tp_sb_voice* snd_QueueSpeech(int32_t, tp_sb_bank*, const char*, int32_t, int32_t) { return nullptr; }
