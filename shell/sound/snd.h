// Game sound of every frame: rain and wind, nature, the delayed sound queue, the outdoor
// music and the water ambience. Least bodies until the game sound: nothing plays.
#pragma once

void snd_UpdateWeather();
void snd_UpdateNature();
void snd_UpdateQueue();
void snd_UpdateOutdoorMusic();
void snd_UpdateWater();
