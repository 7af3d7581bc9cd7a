// The sound settings applied: the sample, music and ambient outputs by the master volume, the
// speech level and the town music's frequency.
#include "platform/sb.h"
#include "shell/menus/ls_menus.h"
#include "shell/settings.h"
#include "shell/sound/snd.h"
#include "units/msx/msx.h"

void ls_ApplyVolumes() {
  constexpr float kByteToLevel = 0.007874016f; // 1/127
  const ls_SettingsRecord& s = ls_Settings;
  const float m = float(s.master_vol) * kByteToLevel;
  sb_SetMasterVolume(int32_t(float(s.sfx_vol) * m));
  msx_SetMasterVolume(int32_t(float(s.msx_vol) * m));
  msx_SetAmbientVolume(int32_t(float(s.sfx_vol) * m));
  snd_SpeechVolume = float(s.speech_vol) * kByteToLevel;
  snd_MusicLevel = float(s.msx_freq) * 0.25f;
}
