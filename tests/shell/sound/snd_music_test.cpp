/*
 * Checks the choice and timing of the town's music against the fake clock. The tests step frames
 * and call snd_UpdateOutdoorMusic, then look at snd_CurrentTrack and at the rows of
 * snd_LocationTracks, which hold each location's track name, priority and current flag. Season,
 * building, music level and random seed are set by hand, so pauses, season changes, interruptions
 * and resumed tracks can be predicted. Event and cutscene music is tested through the flag and the
 * fade target it shares with the town music.
 */
#include <gtest/gtest.h>

#include <set>

#include "scripts/cut.h"
#include "shell/round_ops.h"
#include "tests/shell/sound/snd_fixture.h"

namespace {

using namespace sndt;

class Music : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    lc_TownScreenActive = 1;
  }
  static std::string Name() { return snd_CurrentTrack ? std::string(snd_CurrentTrack->name) : std::string(); }
  // Refers to the live row, so each call shows its present state. The lookup's result is used as
  // an index unchecked, which holds because the outdoor class has a row, as the table test
  // confirms.
  static tp_snd_location_track& Outdoor() { return snd_LocationTracks[snd_FindLocationTrack(SND_OUTDOOR_CLASS)]; }
  static void Step() {
    Frame();
    snd_UpdateOutdoorMusic();
  }
  // Steps until the predicate holds; false after ms.
  template <class F>
  static bool StepUntil(int32_t ms, F done) {
    // The step comes before the question, so a predicate that is already true still costs one
    // frame.
    for (int32_t t = 0; t < ms; t += 13) {
      Step();
      if (done()) return true;
    }
    return false;
  }
};

// Reads constant tables only and so runs without the World fixture. Names are compared with their
// letter case, which differs between rows for the same title.
TEST(MusicTables, RowsAndNamesAsWritten) {
  int rows = 0;
  while (snd_LocationMusic[rows].klasse) ++rows;
  EXPECT_EQ(rows, SND_LOCATION_MUSIC_ROWS);
  struct Row {
    int index, klasse, room, season;
    const char* first;
    int tracks;
  };
  // The last number counts the filled names from the front of a row. Row 18 has none, which is a
  // valid row without music.
  const Row expected[] = {
      {0, 7, 0, -1, "cd1\\LichtUndGnade.mp3", 4}, {6, 2, 22, -1, "cd1\\finsterePlaene.mp3", 1},
      {10, 16, 0, -1, "cd1\\FinsterePlaene.mp3", 4}, {12, 13, 0, GM_AUTUMN, "cd1\\Immerkalt.mp3", 1},
      {18, 28, 0, -1, "", 0}, {24, 18, 0, GM_WINTER, "cd1\\ImmerKalt.mp3", 4},
      {31, 5, 0, -1, "cd2\\DerFernhaendler.mp3", 3}, {37, 26, 0, -1, "cd1\\AufDemBall.mp3", 2},
  };
  for (const Row& r : expected) {
    const tp_snd_location_music& m = snd_LocationMusic[r.index];
    SCOPED_TRACE(r.index);
    EXPECT_EQ(m.klasse, r.klasse);
    EXPECT_EQ(m.room, r.room);
    EXPECT_EQ(m.season, r.season);
    EXPECT_STREQ(m.tracks[0], r.first);
    int n = 0;
    while (n < 4 && m.tracks[n][0]) ++n;
    EXPECT_EQ(n, r.tracks);
  }
  EXPECT_STREQ(snd_LocationMusic[10].tracks[1], "cd1\\flucht.mp3");
  EXPECT_STREQ(snd_LocationMusic[31].tracks[2], "cd1\\mauerundtor.mp3");
  // Location track rows by class.
  const std::pair<int, int> finds[] = {{7, 0},   {2, 1},   {8, 10},  {14, 10}, {6, 11}, {20, 12},
                                       {21, 12}, {26, 19}, {SND_OUTDOOR_CLASS, 20}, {3, -1}, {10, -1}};
  // Several classes may share a row, such as 8 and 14 on row 10. A class without a row gives -1,
  // which callers must not use as an index.
  for (auto [klasse, row] : finds) EXPECT_EQ(snd_FindLocationTrack(klasse), row) << klasse;
  EXPECT_EQ(snd_LocationTracks[0].priority, -20);
  // Outdoor choices by season and draw.
  const char* choices[4][3] = {
      {"cd1\\Burgfraeulein.mp3", "cd1\\ImFruehling.mp3", "cd1\\ImFruehling.mp3"},
      {"cd1\\Burgfraeulein.mp3", "cd1\\ZurSommerzeit.mp3", "cd1\\ZurSommerzeit.mp3"},
      {"cd1\\AufDenStrassen.mp3", "cd1\\ImHerbst.mp3", "cd1\\ImHerbst.mp3"},
      {"cd1\\AufDenStrassen.mp3", "cd1\\InkalterNovembernacht.mp3", "cd1\\ImmerKalt.mp3"},
  };
  // Draws 1 and 2 lead to the same track in all seasons but winter, which is the one with three
  // different tracks.
  for (uint8_t s = 0; s < 4; ++s)
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(snd_OutdoorChoice(s, i), choices[s][i]) << int(s) << i;
}

TEST_F(Music, OutdoorTrackStartsAndEarnsItsPriority) {
  Step();
  const std::set<std::string> spring = {"cd1\\Burgfraeulein.mp3", "cd1\\ImFruehling.mp3"};
  EXPECT_TRUE(spring.count(Name())) << Name();
  EXPECT_EQ(Outdoor().priority, 10);
  EXPECT_EQ(Outdoor().current, 1);
  EXPECT_TRUE(snd_CurrentTrack->playing);
}

TEST_F(Music, PauseFollowsTheMusicLevel) {
  for (float level : {0.5f, 1.0f}) {
    SCOPED_TRACE(level);
    snd_ResetMusic();
    snd_MusicLevel = level;
    // Either spring track may be drawn, so both are cut to 5 seconds to reach the pause soon.
    for (const char* t : {"cd1/Burgfraeulein.mp3", "cd1/ImFruehling.mp3"}) Track(t, 5000);
    Step();
    ASSERT_NE(snd_CurrentTrack, nullptr);
    ASSERT_TRUE(StepUntil(20000, [] { return snd_CurrentTrack == nullptr; }));
    const uint32_t ended = snd_Now();
    ASSERT_TRUE(StepUntil(200000, [] { return snd_CurrentTrack != nullptr; }));
    const int64_t pause = int64_t(snd_Now()) - ended;
    // The level sets the share of a 240 second pause that is dropped: 0.5 leaves 120000 ms and 1.0
    // leaves none.
    const int64_t expected = int64_t((1.0f - level) * 240000.0f);
    EXPECT_GT(pause, expected);
    // The update looks at the clock once per 13 ms frame, so the new track may come up to one
    // frame late, but not early.
    EXPECT_LE(pause, expected + 13);
    msx_Stop(snd_CurrentTrack, 0);
  }
}

TEST_F(Music, LevelZeroWaitsUntilItRises) {
  snd_MusicLevel = 0.0f;
  EXPECT_FALSE(StepUntil(3000, [] { return snd_CurrentTrack != nullptr; }));
  // After a finished track, 0.3 would mean a pause of 168000 ms. No track has ended yet in this
  // test, so the next step starts one at once.
  snd_MusicLevel = 0.3f;
  Step();
  EXPECT_NE(snd_CurrentTrack, nullptr);
}

TEST_F(Music, SpringToSummerKeepsTheTrackOtherChangesDrawAnew) {
  Step();
  tp_msx_track* spring = snd_CurrentTrack;
  ASSERT_NE(spring, nullptr);
  SetSeason(GM_SUMMER);
  Step();
  EXPECT_EQ(snd_CurrentTrack, spring);
  // Unlike the step into summer, this change fades the old track out. The replacement comes only
  // with the following step, so two steps are needed.
  SetSeason(GM_AUTUMN);
  Step();
  EXPECT_NE(snd_CurrentTrack, spring);
  EXPECT_EQ(spring->fade, MSX_FADE_OUT);
  Step(); // the long expired pause
  const std::set<std::string> autumn = {"cd1\\AufDenStrassen.mp3", "cd1\\ImHerbst.mp3"};
  EXPECT_TRUE(autumn.count(Name())) << Name();
  EXPECT_EQ(Outdoor().current, 1);
}

TEST_F(Music, EnteringAChurchInterruptsByPriorityAtMostEvery40s) {
  // These lengths outlast the 200 second search below, so a change of track there can only come
  // from an interruption.
  for (const char* t : {"cd1/Burgfraeulein.mp3", "cd1/ImFruehling.mp3"}) Track(t, 2000000);
  gm_GebaeudeInst* church = Building(7);
  int switches = 0;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    // Each seed starts from silence, with every player slot stopped before the module's own state
    // is reset.
    for (int32_t i = 0; i < MSX_MAX_TRACKS; ++i) msx_Stop(msx_Track(i), 0);
    snd_ResetMusic();
    sv_CurrentGebaeude = nullptr;
    rnd_LocalSeed(seed);
    Step();
    ASSERT_NE(snd_CurrentTrack, nullptr);
    const uint32_t started = snd_Now();
    sv_CurrentGebaeude = church;
    std::vector<uint32_t> decisions;
    bool switched = false;
    for (int32_t t = 0; t < 200000 && !switched; t += 13) {
      Frame();
      // Looks ahead at the draw the update would make, then puts the generator back to the saved
      // state. This lets the test compare the outcome with the number it was based on.
      const uint32_t state = rnd_LocalState();
      const int32_t draw = rnd_LocalGet(128);
      rnd_LocalSeed(state);
      // Read before the update, because a switch sets the outdoor row back to -20.
      const int16_t priority = Outdoor().priority;
      snd_UpdateOutdoorMusic();
      // An unchanged generator means the update made no draw, so this frame held no decision.
      if (rnd_LocalState() == state) continue;
      decisions.push_back(snd_Now());
      switched = snd_LocationTracks[0].current == 1;
      // The outdoor row's priority is the chance in 128 of being interrupted. With a priority of
      // 10, the draws 0 to 9 switch to the church music.
      EXPECT_EQ(switched, draw < priority) << "draw " << draw;
    }
    ASSERT_FALSE(decisions.empty());
    // The first decision comes after 40 seconds and later ones 25 seconds apart, each with up to
    // two frames of slack. A seed that never switches thus gets about seven decisions within the
    // 200 seconds.
    EXPECT_GT(decisions[0] - started, 40000u);
    EXPECT_LE(decisions[0] - started, 40013u + 13u);
    for (size_t i = 1; i < decisions.size(); ++i) {
      EXPECT_GT(decisions[i] - decisions[i - 1], 25000u);
      EXPECT_LE(decisions[i] - decisions[i - 1], 25013u + 13u);
    }
    // A seed may go through all its decisions without a switch. The check after the loop asks only
    // that at least one of the eight seeds switched.
    if (!switched) continue;
    ++switches;
    const std::set<std::string> church_tracks = {"cd1\\LichtUndGnade.mp3", "cd1\\Moenchsgesang.mp3",
                                                 "cd1\\Sakral.mp3", "cd2\\AmKuehlenGrabe.mp3"};
    EXPECT_TRUE(church_tracks.count(Name())) << Name();
    EXPECT_EQ(Outdoor().priority, -20);
    EXPECT_EQ(snd_LocationTracks[0].priority, 0);
  }
  EXPECT_GT(switches, 0);
}

TEST_F(Music, ATrackStoppedEarlyKeepsItsNameAndResumes) {
  // At level 1 there is no pause, so the step after the one that notices the end can already start
  // the track again.
  snd_MusicLevel = 1.0f;
  Step();
  const std::string first = Name();
  Run(30000);
  msx_Stop(snd_CurrentTrack, 0);
  Step(); // ended: the row keeps the name
  EXPECT_EQ(snd_CurrentTrack, nullptr);
  EXPECT_STREQ(Outdoor().track, first.c_str());
  Step();
  EXPECT_EQ(Name(), first);
  // The track had played 30 seconds, so a position past 20000 right after the start shows that it
  // resumed and did not begin anew.
  EXPECT_GT(snd_CurrentTrack->position, 20000);
}

TEST_F(Music, EventMusicReplacesAndHandsBack) {
  Step();
  tp_msx_track* outdoor = snd_CurrentTrack;
  ASSERT_NE(outdoor, nullptr);
  // Without a name the event only lowers the running music to 0.4 and switches the ambient sounds
  // off. No new track starts.
  snd_PlayEventMusic(nullptr);
  EXPECT_EQ(snd_AmbientActive, 0);
  EXPECT_FLOAT_EQ(msx_FadeTarget.load(), 0.4f);
  snd_RestoreMusic();
  EXPECT_EQ(snd_AmbientActive, 1);
  EXPECT_FLOAT_EQ(msx_FadeTarget.load(), 1.0f);

  msx_FadeModifier(1.0f, 0);
  snd_PlayEventMusic("cd2\\AmKuehlenGrabe.mp3");
  EXPECT_EQ(snd_AmbientActive, 0);
  EXPECT_EQ(Name(), "cd2\\AmKuehlenGrabe.mp3");
  EXPECT_EQ(snd_EventTrack, snd_CurrentTrack);
  EXPECT_EQ(outdoor->fade, MSX_FADE_OUT);
  snd_PlayEventMusic(nullptr); // a second call of the same event keeps the saved flag
  EXPECT_FLOAT_EQ(msx_FadeTarget.load(), 0.4f);
  // Setting the level without a fade time leaves the target at -1, so the check after the restore
  // would notice a fade back to 1.0.
  msx_FadeModifier(0.4f, 0);
  snd_RestoreMusic();
  EXPECT_EQ(snd_AmbientActive, 1);
  EXPECT_FLOAT_EQ(msx_FadeTarget.load(), -1.0f) << "the event track is not faded back";
  snd_RestoreMusic(); // without an event: nothing changes
  EXPECT_EQ(snd_AmbientActive, 1);
}

// A cutscene's music goes through the installed hooks: the queue emptied, the event track in
// place of the town's, and handed back; a silent run leaves both alone. The player's day
// starts with the season music faded up.
TEST_F(Music, CutscenesAndTheDayStartReachTheMusic) {
  snd_InstallHooks();
  Step();
  ASSERT_NE(snd_CurrentTrack, nullptr);
  // A waiting line makes the queue's state visible: it has to survive the silent run and be gone
  // after the real one.
  ASSERT_NE(snd_QueueSpeech(SND_SPEAKER_WHOLE_NAME, nullptr, "Zeile_A", -1, 500), nullptr);
  const std::string town = Name();
  cut_Silent = 1;
  cut_PlayMusic("cd2\\AmKuehlenGrabe.mp3");
  EXPECT_NE(snd_QueueHead(), nullptr);
  EXPECT_EQ(Name(), town);
  cut_Silent = 0;
  cut_PlayMusic("cd2\\AmKuehlenGrabe.mp3");
  EXPECT_EQ(snd_QueueHead(), nullptr);
  EXPECT_EQ(Name(), "cd2\\AmKuehlenGrabe.mp3");
  EXPECT_EQ(snd_AmbientActive, 0);
  cut_StopMusic();
  EXPECT_EQ(snd_AmbientActive, 1);
  // The music is put at 0.4 first, so that the day start has something to fade up from.
  msx_FadeModifier(0.4f, 0);
  main_RoundOp.msx_FadeSeasonMusic(2000);
  EXPECT_FLOAT_EQ(msx_FadeTarget.load(), 1.0f);
  // Installed hooks are global and would outlive this test, so they are taken out again.
  gm_ResetHooks();
}

} // namespace
