// Game sound of every frame: rain and wind, nature, the delayed sound queue, the outdoor
// music and the water ambience. Least bodies until the game sound: nothing plays.
#pragma once
#include <cstdint>

void snd_UpdateWeather();
void snd_UpdateNature();
void snd_UpdateQueue();
void snd_UpdateOutdoorMusic();
void snd_UpdateWater();

struct tp_sb_bank;
struct tp_sb_voice;
// Queues a speech sample to start after the delay (ms) on a channel: the voice, null while
// nothing plays (least body).
tp_sb_voice* snd_QueueSpeech(int32_t channel, tp_sb_bank* bank, const char* name, int32_t variation, int32_t delay);
