// The game sound's hook entries, and the water ambience's frame.
#include "shell/sound/snd.h"

#include "gamestate/gm_hooks.h"
#include "platform/sb.h"
#include "shell/settings.h"
#include "units/d3_tools/d3sndw.h"

void snd_UpdateWater() {
  d3sndw_AmbienceOn = snd_AmbientActive; // the music's pause switches the flag too
  d3sndw_Update();
}

namespace {

void set_ambient_active(int32_t on) {
  snd_AmbientActive = on ? 1 : 0;
  d3sndw_AmbienceOn = snd_AmbientActive;
  if (on)
    snd_StartMarketAmbience();
  else
    snd_StopMarketAmbience();
}

// Sound effects on: switched on in the settings and the sample library started.
int sound_on() { return ls_Start.sfx && sb_IsActive() ? 1 : 0; }

// A speech bank of the language's folder, its samples loaded as they play.
tp_sb_bank* load_voice_bank(const char* name) { return snd_LoadVoiceBank(name, 0); }

} // namespace

void snd_InstallHooks() {
  gm_Hook.snd_QueueSpeech = snd_QueueSpeech;
  gm_Hook.snd_LoadVoiceBank = load_voice_bank;
  gm_Hook.snd_SetAmbientActive = set_ambient_active;
  gm_Hook.snd_SoundOn = sound_on;
  gm_Hook.snd_PlayEventMusic = snd_PlayEventMusic;
  gm_Hook.snd_RestoreMusic = snd_RestoreMusic;
  gm_Hook.snd_FadeMusic = snd_FadeMusic;
  gm_Hook.snd_ClearQueue = snd_ClearQueue;
  gm_Hook.snd_PlayLocationTrack = snd_PlayLocationTrack;
  gm_Hook.snd_LoadWorkerComments = snd_LoadWorkerComments;
  gm_Hook.snd_UnloadWorkerComments = snd_UnloadWorkerComments;
  gm_Hook.snd_PlayWorkerClick = snd_PlayWorkerClick;
  gm_Hook.snd_PlayFirstWorkerClick = snd_PlayFirstWorkerClick;
  gm_Hook.snd_PlayWorkerComment = snd_PlayWorkerComment;
  gm_Hook.snd_PlayGunstComment = snd_PlayGunstComment;
}
