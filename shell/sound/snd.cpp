// Least bodies of the game sound's frame steps.
#include "shell/sound/snd.h"

void snd_UpdateWeather() {}
void snd_UpdateNature() {}
void snd_UpdateQueue() {}
void snd_UpdateOutdoorMusic() {}
void snd_UpdateWater() {}
