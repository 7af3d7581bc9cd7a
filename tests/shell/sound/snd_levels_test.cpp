/*
 * Writes sets of volumes into the global settings, applies them, and reads the result back from a
 * spoken line, a music track and a room atmosphere on the fake back end. The line's own volume
 * shows the speech setting, while the drivers' volumes show the effects and music settings scaled
 * by the master.
 */
#include <gtest/gtest.h>

#include "shell/menus/ls_menus.h"
#include "tests/shell/sound/snd_fixture.h"

namespace {

using namespace sndt;

class Levels : public World {};

// The sound settings reach the outputs (by the master volume), the speech level and the
// town music's frequency.
TEST_F(Levels, SettingsSetOutputsSpeechAndMusicFrequency) {
  const ls_SettingsRecord saved = ls_Settings;
  struct Case {
    uint8_t master, sfx, msx, speech, freq;
    int32_t samples, music, line;
    float level;
  };
  // The outputs are scaled by master / 127, so a master of 63 turns 127 into 63. The frequency
  // becomes a level in quarters: 2 gives 0.5.
  for (const Case& c : {Case{127, 100, 64, 127, 2, 100, 64, 127, 0.5f}, Case{63, 127, 127, 0, 4, 63, 63, 0, 1.0f},
                        Case{127, 127, 127, 63, 0, 127, 127, 63, 0.0f}}) {
    ls_Settings.master_vol = c.master;
    ls_Settings.sfx_vol = c.sfx;
    ls_Settings.msx_vol = c.msx;
    ls_Settings.speech_vol = c.speech;
    ls_Settings.msx_freq = c.freq;
    ls_ApplyVolumes();
    EXPECT_FLOAT_EQ(snd_MusicLevel, c.level) << int(c.freq);
    tp_sb_voice* line = snd_PlayVoice(SND_SPEAKER_WHOLE_NAME, nullptr, "Zeile_A", -1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->volume, c.line) << int(c.speech);
    EXPECT_EQ(host_SndGetInfo(line->handle).driver_volume, c.samples);
    sb_StopSample(line, 0);
    tp_msx_track* track = msx_Play("cd1\\ImHerbst.mp3", 0);
    tp_msx_track* room = msx_PlayAmbient("Athmos\\Athmo_Handwerk.mp3", 64);
    ASSERT_NE(track, nullptr);
    ASSERT_NE(room, nullptr);
    // Ten frames give the player time to pass the volumes on to its streams.
    Run(130);
    EXPECT_EQ(host_SndGetInfo(track->stream).driver_volume, c.music);
    EXPECT_EQ(host_SndGetInfo(room->stream).driver_volume, c.samples) << "the room atmospheres follow the effects";
    msx_Stop(track, 0);
    msx_StopAmbient(room);
    Run(130);
  }
  ls_Settings = saved;
}

} // namespace
