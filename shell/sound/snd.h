// Game sound: rain and wind, nature and the room atmospheres, the delayed sound queue and
// speech, the location and outdoor music; and the water ambience (a least body until it comes).
#pragma once
#include <cstdint>

#include "shell/sound/snd_ambient.h"
#include "shell/sound/snd_music.h"
#include "shell/sound/snd_queue.h"

void snd_UpdateWater();
// Puts the game sound's operations into the world's hook table.
void snd_InstallHooks();
