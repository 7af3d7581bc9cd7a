// The demo data set holds every bank, entry and track the game sound's tables name for the
// building classes of the demo town, and they play through SDL's dummy driver.
#include <gtest/gtest.h>

#include <set>

#include "tests/shell/sound/snd_fixture.h"

namespace {

const std::string kBase = VOBRA_GAMEDATA_BASE;

// Builds on the fixture's World, then swaps its model, sample paths, music path and language for
// the demo's. The inherited teardown still applies, so state changed here must be something
// World::TearDown resets.
class DemoData : public sndt::World {
 protected:
  void SetUp() override {
    World::SetUp();
    // A failed ASSERT inside World::SetUp only leaves that function, so the failure has to be
    // asked for here before going on with a half-built world.
    if (HasFatalFailure()) return;
    // The demo's own prototypes in place of the fixture's.
    gm_Reset();
    ASSERT_EQ(gm_Open((kBase + "data/").c_str()), 0);
    // Prototypes with class 0 are skipped, and the set keeps one copy of a class that several
    // prototypes share, so each class is checked once.
    for (int p = 1; p < 72; ++p)
      if (gm_GebaeudeProt* g = gm_GebProt(p); g && g->klasse) classes.insert(g->klasse);
    ASSERT_FALSE(classes.empty());
    // The base SetUp has already started the sample library on the fixture's own banks. It is
    // reset and started again so that later loads come from the demo's sfx directory.
    sb_Reset();
    ASSERT_EQ(sb_Init(0, 48, 2, 16, 44100), 0);
    sb_SetPath((kBase + "sfx/").c_str());
    msx_SetPath((kBase + "msx/").c_str());
    snprintf(ls_Start.language, sizeof ls_Start.language, "%s", "english");
  }
  std::set<uint8_t> classes;
};

// Table names use backslashes and their own letter case, so they go through path_Resolve first.
// Only a positive result fills in a path worth asking access() about.
bool TrackExists(const char* name) {
  char path[PATH_MAX_LEN];
  return path_Resolve((kBase + "msx/" + name).c_str(), path, sizeof path) > 0 && access(path, R_OK) == 0;
}

// Encodes a short silent buffer and takes an empty result to mean that no MP3 encoder is
// available, in which case the tests skip rather than fail.
bool NoMp3Writer() { return fx_Mp3FromSamples(std::vector<float>(1152, 0.0f), 1, 22050).empty(); }

TEST_F(DemoData, BanksEntriesAndTracksOfTheDemoTown) {
  if (NoMp3Writer()) GTEST_SKIP() << "this libsndfile cannot write MP3: the data set has no music";
  tp_sb_bank* system = sb_LoadSampleBank("system.sbf", 0);
  tp_sb_bank* rain = sb_LoadSampleBank("natur\\regen.sbf", 0);
  ASSERT_NE(system, nullptr);
  ASSERT_NE(rain, nullptr);
  for (const char* e : snd_WeatherEntries) EXPECT_NE(sb_FindEntry(rain, e), nullptr) << e;
  for (const char* e : snd_GustEntries) EXPECT_NE(sb_FindEntry(system, e), nullptr) << e;
  for (const char* e : {"Voegel_s", "Grillen_l", "Bellt_s", "Schnauben_s", "Wiehern_s", "Gackern_s",
                        "Athmo_Marktplatz_Mono_4Bit"})
    EXPECT_NE(sb_FindEntry(system, e), nullptr) << e;

  const char* speakers[] = {"_M1", "_M2", "_M3", "_W1", "_W2"};
  for (uint8_t k : classes) {
    SCOPED_TRACE(int(k));
    const snd_WorkerBanks b = snd_WorkerBanksOf(k);
    tp_sb_bank* command = snd_LoadVoiceBank(b.command, 0);
    tp_sb_bank* click = snd_LoadVoiceBank(b.click, 0);
    tp_sb_bank* noise = snd_LoadVoiceBank(SND_NOISE_BANK, 0);
    ASSERT_NE(command, nullptr);
    ASSERT_NE(click, nullptr);
    ASSERT_NE(noise, nullptr);
    // A class may have no greeting bank. Then greeting stays null and its variation sets are not
    // asked for, while the other three banks are required for every class.
    tp_sb_bank* greeting = b.greeting ? snd_LoadVoiceBank(b.greeting, 0) : nullptr;
    if (b.greeting) { ASSERT_NE(greeting, nullptr) << b.greeting; }
    for (const char* s : speakers) {
      for (const char* stem : {"SCHLECHTE_GUNST", "MITTLERE_GUNST", "GUTE_GUNST"})
        EXPECT_NE(sb_FindEntry(command, (std::string(stem) + s).c_str()), nullptr) << stem << s;
      EXPECT_NE(sb_FindEntry(click, (std::string("_ARBEITER_KOMMENTARE_KLICK") + s).c_str()), nullptr) << s;
      EXPECT_NE(sb_FindEntry(noise, (std::string("_ARBEITER_KOMMENTARE_KLICK") + s).c_str()), nullptr) << s;
      if (greeting) {
        // The greeting stems carry a leading underscore that the command bank's stems lack, so
        // speaker _M1 gives "_GUTE_GUNST_M1" here and "GUTE_GUNST_M1" there. Greetings must also
        // be variation sets, not just existing entries.
        for (const char* stem : {"_SCHLECHTE_GUNST", "_MITTLERE_GUNST", "_GUTE_GUNST"})
          EXPECT_TRUE(sb_IsVariationSet(greeting, (std::string(stem) + s).c_str())) << stem << s;
      }
    }
    for (tp_sb_bank* bank : {command, click, noise, greeting})
      if (bank) sb_KillSampleBank(bank);
    // Every track of the class's location rows.
    for (const tp_snd_location_music* m = snd_LocationMusic; m->klasse; ++m) {
      if (m->klasse != k) continue;
      for (const auto& t : m->tracks)
        if (t[0]) { EXPECT_TRUE(TrackExists(t)) << t; }
    }
  }
  // Covers the four seasons with the three draws each. Some draws name the same track, so a file
  // may be looked up more than once.
  for (uint8_t s = 0; s < 4; ++s)
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(TrackExists(snd_OutdoorChoice(s, i))) << int(s) << i;
  if (classes.count(7)) { EXPECT_TRUE(TrackExists("Athmos\\Athmo_Schreibstube.mp3")); }
  for (uint8_t k : {8, 14, 18, 20, 21})
    if (classes.count(k)) { EXPECT_TRUE(TrackExists("Athmos\\Athmo_Handwerk.mp3")) << int(k); }
  if (classes.count(22)) { EXPECT_TRUE(TrackExists("Athmos\\Athmo_Witshaus.mp3")); }
}

} // namespace

namespace {

TEST_F(DemoData, SeasonTrackAndMarketPlayThroughTheDummyDriver) {
  if (NoMp3Writer()) GTEST_SKIP() << "this libsndfile cannot write MP3: the data set has no music";
  // The fixture left the libraries running on the fake back end. They are shut down from the music
  // player down to the output layer before the back end changes, then started again in the
  // opposite order.
  msx_Exit();
  sb_Reset();
  sfx_Reset();
  host_SndSelectBackend(HOST_SND_REAL);
  ASSERT_EQ(sfx_Startup(), 0);
  ASSERT_EQ(sb_Init(0, 48, 2, 16, 44100), 0);
  sb_SetPath((kBase + "sfx/").c_str());
  ASSERT_EQ(msx_Init(2, 16, 44100, 0), 0);
  msx_SetPath((kBase + "msx/").c_str());
  ASSERT_NE(sb_LoadSampleBank("system.sbf", 0), nullptr);
  SetSeason(GM_WINTER);
  snd_PlayOutdoorTrack();
  ASSERT_NE(snd_CurrentTrack, nullptr);
  EXPECT_TRUE(snd_CurrentTrack->playing) << snd_CurrentTrack->name;
  EXPECT_GT(snd_CurrentTrack->length, 0);
  tp_sb_voice* market = sb_PlaySample(nullptr, "Athmo_Marktplatz_Mono_4Bit", 0, 63, 127, 0, 0);
  ASSERT_NE(market, nullptr);
  EXPECT_EQ(sb_IsPlaying(market), -1);
  // The track is stopped and the pointer cleared together, so the teardown does not find a current
  // track that has already ended.
  msx_Stop(snd_CurrentTrack, 0);
  snd_CurrentTrack = nullptr;
}

} // namespace
