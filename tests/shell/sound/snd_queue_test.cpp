/*
 * Tests the speech queue, the choice of a sample by speaker and variation, and the banks that
 * worker comments are taken from. The Queue fixture writes small banks, and the tests load them
 * through the sound code and step the frames by hand, because a queued line moves on in
 * snd_UpdateQueue once the clock has advanced. What was spoken is read back from the voice table:
 * a voice plays when sb_IsPlaying gives -1, and its entry name tells which line was chosen.
 * Selection, seller and workplace sit in the shared g, so a test sets what it needs before the
 * call.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/shell/sound/snd_fixture.h"

namespace {

using namespace sndt;

class Queue : public World {
 protected:
  // The entry names are the test data: several expectations hold because a name is in one bank and
  // missing from another, so adding or moving an entry can change which line is found.
  void WriteData() override {
    World::WriteData();
    const std::string speech = "sprache_german/";
    Bank(speech + "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf",
         {Sample("MITTLERE_GUNST_M1"), Sample("SCHLECHTE_GUNST_M2"), Sample("SCHLECHTE_GUNST_W1"),
          Sample("MITTLERE_GUNST_M2"), Sample("GUTE_GUNST_M2")});
    Bank(speech + "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", {Sample("_ARBEITER_KOMMENTARE_KLICK_M2")});
    Bank(speech + "ARBEITER_KOMMENTARE_BEFEHL_DIEBE.sbf", {Sample("MITTLERE_GUNST_M1")});
    Bank(speech + "ARBEITER_KOMMENTARE_KLICK_DIEBE.sbf", {Sample("_ARBEITER_KOMMENTARE_KLICK_M2")});
    // The click entry has the same name as in the KLICK banks, so a click can come from either.
    // _SCHLECHTE_GUNST_M202 serves the greeting at a building without a greeting bank.
    Bank(speech + "ARBEITER_KOMMENTARE_KLICK_GERAEUSCHE.sbf",
         {Sample("_ARBEITER_KOMMENTARE_KLICK_M2"), Sample("_SCHLECHTE_GUNST_M202")});
    // The two digits after the speaker suffix are the variation: _M2 with variation 0, 1 or 2
    // gives _M200, _M201 or _M202.
    Bank(speech + "BEGRUESSUNG_KIRCHE.sbf", {Sample("_SCHLECHTE_GUNST_M200"), Sample("_SCHLECHTE_GUNST_M201"),
                                             Sample("_SCHLECHTE_GUNST_M202")});
    // Gruss and Gruss02 stand side by side to show whether a number was appended to a whole name.
    // The Varset entry keeps its variations as members instead of numbered names.
    Bank("speech.sbf", {Sample("_SCHLECHTE_GUNST_M203"), Sample("Gruss"), Sample("Gruss02"), Sample("_GUTE_GUNST_M201"), Varset("_GUTE_GUNST_M1", 3)});
  }
  static std::string EntryOf(const tp_sb_voice* v) {
    // strnlen bounds the read in case a name fills all SB_NAME_SIZE bytes and has no terminator.
    // No voice or no entry gives an empty string.
    return v && v->entry ? std::string(v->entry->name, strnlen(v->entry->name, SB_NAME_SIZE)) : std::string();
  }
  static tp_sb_voice* Queued(const char* name, int32_t delay) {
    return snd_QueueSpeech(SND_SPEAKER_WHOLE_NAME, nullptr, name, -1, delay);
  }
  // Frames until the voice plays; the sound clock then, or 0 after ms.
  static uint32_t UntilPlaying(const tp_sb_voice* v, int32_t ms) {
    // Time is counted 13 a frame, so a limit of 2000 allows 154 frames (t from 0 to 1989). The
    // frame comes first so that the queue update sees the advanced clock.
    for (int32_t t = 0; t < ms; t += 13) {
      Frame();
      snd_UpdateQueue();
      if (sb_IsPlaying(v) == -1) return snd_Now();
    }
    return 0;
  }
  // Steps like UntilPlaying; 0 again means that the time ran out, which is why callers compare the
  // result with 0.
  static uint32_t UntilEmpty(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 13) {
      Frame();
      snd_UpdateQueue();
      if (!snd_QueueHead()) return snd_Now();
    }
    return 0;
  }
  // The slot doubles as the speaker code in the sound calls; sex 1 leads to a _W suffix, 0 to an
  // _M one.
  gm_Character* Speaker(uint16_t slot, int32_t id, uint8_t sex) {
    gm_Character* c = Person(slot, id);
    c->sex = sex;
    return c;
  }
};

TEST_F(Queue, LinesFollowEachOtherAfterTheirDelays) {
  // Gruss lies in this bank. Without it the snd_PlayVoice probes below would find no sample and
  // tell nothing about the queue.
  ASSERT_NE(sb_LoadSampleBank("speech.sbf", 0), nullptr);
  tp_sb_voice* a = Queued("Zeile_A", 500);
  tp_sb_voice* b = Queued("Zeile_B", 1000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // A waiting voice carries the kept flag and loses it when its node leaves the queue, as checked
  // for A further down.
  EXPECT_TRUE(b->flags & SB_FLAG_KEPT);
  EXPECT_NE(snd_PlayVoice(SND_SPEAKER_WHOLE_NAME, nullptr, "Gruss", -1), nullptr) << "head not started";
  const uint32_t a_start = UntilPlaying(a, 2000);
  // The bounds are values of the clock itself, so A has to be queued at the clock's start. One
  // step of 13 past 500 makes 513 the latest start.
  EXPECT_GT(a_start, 500u);
  EXPECT_LE(a_start, 513u);
  EXPECT_EQ(snd_PlayVoice(SND_SPEAKER_WHOLE_NAME, nullptr, "Gruss", -1), nullptr) << "a queued line plays";
  EXPECT_EQ(sb_IsPlaying(b), 0);
  // Notes when B becomes the head. B's delay of 1000 runs from that moment and not from the
  // queueing, so the difference is tested below.
  uint32_t a_gone = 0;
  for (int32_t t = 0; t < 2000 && !a_gone; t += 13) {
    Frame();
    snd_UpdateQueue();
    if (snd_QueueHead() && snd_QueueHead()->voice == b) a_gone = snd_Now();
  }
  ASSERT_NE(a_gone, 0u);
  EXPECT_FALSE(a->flags & SB_FLAG_KEPT);
  const uint32_t b_start = UntilPlaying(b, 3000);
  EXPECT_GT(b_start - a_gone, 1000u);
  EXPECT_LE(b_start - a_gone, 1013u);
  EXPECT_NE(UntilEmpty(3000), 0u);
  EXPECT_NE(snd_PlayVoice(SND_SPEAKER_WHOLE_NAME, nullptr, "Gruss", -1), nullptr);
}

TEST_F(Queue, FanfareDucksTheMusicUntilTheClickNode) {
  for (bool track : {false, true}) {
    SCOPED_TRACE(track);
    msx_FadeModifier(1.0f, 0);
    snd_CurrentTrack = track ? msx_Play("cd1\\Sakral.mp3", 0) : nullptr;
    tp_sb_voice* fanfare = Queued("Fanfare_Sieg", 0);
    // The click node is a marker here: when its turn comes, it ends the ducking and leaves without
    // being played.
    tp_sb_voice* click = Queued("MausclickLinks", 0);
    ASSERT_NE(UntilPlaying(fanfare, 1000), 0u);
    EXPECT_EQ(snd_FanfareDucked, 1);
    EXPECT_FLOAT_EQ(msx_FadeTarget.load(), track ? 0.0f : -1.0f);
    // Puts the music at the ducked level at once, so that the way back to 1.0 starts from there.
    msx_FadeModifier(0.0f, 0);
    ASSERT_NE(UntilEmpty(2000), 0u);
    EXPECT_EQ(snd_FanfareDucked, 0);
    EXPECT_EQ(sb_IsPlaying(click), 0) << "dropped unplayed";
    EXPECT_FALSE(click->flags & SB_FLAG_KEPT);
    EXPECT_FLOAT_EQ(msx_FadeTarget.load(), track ? 1.0f : -1.0f);
    if (snd_CurrentTrack) msx_Stop(snd_CurrentTrack, 0);
    snd_CurrentTrack = nullptr;
  }
  // Clearing the queue hands the music back too.
  msx_FadeModifier(1.0f, 0);
  snd_CurrentTrack = msx_Play("cd1\\Sakral.mp3", 0);
  tp_sb_voice* fanfare = Queued("Fanfare_Sieg", 0);
  // The delay of 5000 keeps this line waiting when the queue is cleared, which shows that the
  // voice of an unplayed node is released too.
  tp_sb_voice* line = Queued("Zeile_A", 5000);
  ASSERT_NE(UntilPlaying(fanfare, 1000), 0u);
  snd_ClearQueue();
  EXPECT_EQ(snd_QueueHead(), nullptr);
  EXPECT_EQ(snd_FanfareDucked, 0);
  EXPECT_FLOAT_EQ(msx_FadeTarget.load(), 1.0f);
  EXPECT_FALSE(line->flags & SB_FLAG_KEPT);
  EXPECT_EQ(sb_IsPlaying(fanfare), -1) << "a playing voice goes on";
}

TEST_F(Queue, SpeakerSuffixesAndEntryNames) {
  Speaker(10, 40, 1);
  Speaker(11, 41, 1);
  Speaker(12, 7, 0);
  // Codes from 0 up are character slots, negative ones fixed speakers. Among the slots, id 40
  // gives the number 1, ids 41 and 7 give 2; slot 13 got no person here and has no suffix.
  const std::pair<int32_t, const char*> suffixes[] = {
      {10, "_W1"}, {11, "_W2"}, {12, "_M2"}, {-1, "_W2"}, {-2, "_W1"}, {-3, "_M3"},
      {-4, "_M2"}, {-5, "_M1"}, {-6, "_HS"}, {-8, ""},    {-9, ""},    {13, ""},
  };
  for (auto [code, suffix] : suffixes) EXPECT_STREQ(snd_SpeakerSuffix(code), suffix) << code;
  tp_sb_bank* bank = sb_LoadSampleBank("speech.sbf", 0);
  ASSERT_NE(bank, nullptr);
  // A whole name is taken as it stands: variation 2 does not turn Gruss into Gruss02.
  EXPECT_EQ(EntryOf(snd_FindVoiceSample(SND_SPEAKER_WHOLE_NAME, bank, "Gruss", 2)), "Gruss");
  // Slot 12 gives _M2 and variation 1 gives 01, so the stem becomes _GUTE_GUNST_M201.
  EXPECT_EQ(EntryOf(snd_FindVoiceSample(12, bank, "_GUTE_GUNST", 1)), "_GUTE_GUNST_M201");
  // The bank has no _GUTE_GUNST_M102; the set _GUTE_GUNST_M1 is found instead, and the variation
  // becomes its member number.
  tp_sb_voice* member = snd_FindVoiceSample(SND_SPEAKER_M1, bank, "_GUTE_GUNST", 2);
  EXPECT_EQ(EntryOf(member), "_GUTE_GUNST_M1");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->member, 2);
  const std::string long_stem(60, 'X');
  EXPECT_EQ(snd_FindVoiceSample(SND_SPEAKER_WHOLE_NAME, bank, long_stem.c_str(), -1), nullptr);
  // With the effects off, finding, playing and queueing all refuse, although Gruss was found in
  // this bank above.
  ls_Start.sfx = 0;
  EXPECT_EQ(snd_FindVoiceSample(SND_SPEAKER_WHOLE_NAME, bank, "Gruss", -1), nullptr);
  EXPECT_EQ(snd_PlayVoice(SND_SPEAKER_WHOLE_NAME, bank, "Gruss", -1), nullptr);
  EXPECT_EQ(snd_QueueSpeech(SND_SPEAKER_WHOLE_NAME, bank, "Gruss", -1, 0), nullptr);
  sb_KillSampleBank(bank);
}

TEST(WorkerBanks, ByBuildingClass) {
  struct Row {
    uint8_t klasse;
    const char *command, *click, *greeting;
  };
  const char* hb = "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf";
  const char* hk = "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf";
  // Classes 4, 16 and 19 have command and click banks of their own, the other rows share the
  // HANDWERK pair. Class 2 has neither its own pair nor a greeting.
  const Row rows[] = {
      {4, "ARBEITER_KOMMENTARE_BEFEHL_DIEBE.sbf", "ARBEITER_KOMMENTARE_KLICK_DIEBE.sbf", nullptr},
      {16, "ARBEITER_KOMMENTARE_BEFEHL_RAEUBER.sbf", "ARBEITER_KOMMENTARE_KLICK_RAEUBER.sbf", nullptr},
      {19, "ARBEITER_KOMMENTARE_BEFEHL_SOELDNER.sbf", "ARBEITER_KOMMENTARE_KLICK_SOELDNER.sbf", nullptr},
      {5, hb, hk, "BEGRUESSUNG_GELDLEIHE.sbf"},
      {7, hb, hk, "BEGRUESSUNG_KIRCHE.sbf"},
      {8, hb, hk, "BEGRUESSUNG_KRAEUTERLADEN_PARFUEMERIE.sbf"},
      {14, hb, hk, "BEGRUESSUNG_KRAEUTERLADEN_PARFUEMERIE.sbf"},
      {9, hb, hk, "BEGRUESSUNG_LAGERHAUS.sbf"},
      {11, hb, hk, "BEGRUESSUNG_WALDSTUECK_STEINBRUCH_MINE.sbf"},
      {13, hb, hk, "BEGRUESSUNG_WALDSTUECK_STEINBRUCH_MINE.sbf"},
      {18, hb, hk, "BEGRUESSUNG_SCHMIEDE_STEIMETZ_TISCHLER.sbf"},
      {21, hb, hk, "BEGRUESSUNG_SCHMIEDE_STEIMETZ_TISCHLER.sbf"},
      {22, hb, hk, "BEGRUESSUNG_WIRTSHAUS.sbf"},
      {2, hb, hk, nullptr},
  };
  for (const Row& r : rows) {
    const snd_WorkerBanks b = snd_WorkerBanksOf(r.klasse);
    EXPECT_STREQ(b.command, r.command) << int(r.klasse);
    EXPECT_STREQ(b.click, r.click) << int(r.klasse);
    // EXPECT_STREQ accepts null: two nulls are equal and null differs from any string, so a
    // nullptr row checks that no greeting bank is named.
    EXPECT_STREQ(b.greeting, r.greeting) << int(r.klasse);
  }
}

TEST_F(Queue, WorkerBanksLoadOnceAndGreetingsFallBackToAllBanks) {
  gm_GebaeudeInst* church = Building(7);
  gm_GebaeudeInst* prison = Building(4);
  snd_LoadWorkerComments(church->id);
  ASSERT_NE(snd_GreetingBank, nullptr);
  ASSERT_NE(snd_CommandBank, nullptr);
  snd_PlayWorkerComment(); // may load nothing more: the order bank is there
  snd_LoadWorkerComments(church->id); // entering again balances the first load
  // A count of 1 after two loads shows that the second released what the first had taken; with 2,
  // a single unload would leave the banks loaded.
  EXPECT_EQ(snd_GreetingBank->refs, 1);
  EXPECT_EQ(snd_CommandBank->refs, 1);
  EXPECT_EQ(snd_NoiseBank->refs, 1);

  // A seller of the church greets by favour (none: bad) with the drawn variation.
  gm_Character* seller = Speaker(12, 7, 0);
  g.seller = seller;
  g.workplace = church;
  // Draws the variation ahead and then sets the generator back, so that the greeting draws the
  // same number. This holds while the variation is the first local draw in snd_PlayGunstComment.
  // With v = 2 the expected entry is _SCHLECHTE_GUNST_M202.
  const uint32_t state = rnd_LocalState();
  const int32_t v = rnd_LocalGet(3);
  rnd_LocalSeed(state);
  snd_PlayGunstComment(nullptr);
  bool found = false;
  for (int32_t i = 0; i < sb_VoiceCount(); ++i) {
    tp_sb_voice* voice = sb_Voice(i);
    if (sb_IsPlaying(voice) == -1 && EntryOf(voice) == "_SCHLECHTE_GUNST_M20" + std::to_string(v)) found = true;
  }
  EXPECT_TRUE(found) << v;

  // A thieves' den has no greeting bank: the name is looked up in every loaded bank.
  snd_LoadWorkerComments(prison->id);
  EXPECT_EQ(snd_GreetingBank, nullptr);
  EXPECT_EQ(sb_GetSampleBankHandle("sprache_german\\BEGRUESSUNG_KIRCHE.sbf"), nullptr) << "the church's banks went";
  // Of the banks loaded now, the noise bank alone has a matching name, and just for variation 2.
  // Other draws stay silent, hence the repeats.
  for (int i = 0; i < 12; ++i) snd_PlayGunstComment(nullptr);
  found = false;
  for (int32_t i = 0; i < sb_VoiceCount(); ++i)
    if (sb_IsPlaying(sb_Voice(i)) == -1 && EntryOf(sb_Voice(i)) == "_SCHLECHTE_GUNST_M202") found = true;
  EXPECT_TRUE(found);
  snd_UnloadWorkerComments();
  EXPECT_EQ(snd_CommandBank, nullptr);
  EXPECT_EQ(snd_NoiseBank, nullptr);
}

TEST_F(Queue, AnEmptyStoreGreetsWithTheFourthVariation) {
  ASSERT_NE(sb_LoadSampleBank("speech.sbf", 0), nullptr);
  gm_GebaeudeInst* smithy = Building(5); // a goods store, empty
  ASSERT_NE(smithy, nullptr);
  g.seller = Speaker(12, 7, 0);
  g.workplace = smithy;
  snd_PlayGunstComment(nullptr);
  bool found = false;
  // Variations count from 0, so the fourth is 03.
  for (int32_t i = 0; i < sb_VoiceCount(); ++i)
    if (sb_IsPlaying(sb_Voice(i)) == -1 && EntryOf(sb_Voice(i)) == "_SCHLECHTE_GUNST_M203") found = true;
  EXPECT_TRUE(found);
  g.seller = nullptr; // without a seller nothing plays
  // Silences the greeting just heard, which could otherwise still be playing and fail the check
  // below.
  for (int32_t k = 0; k < sb_VoiceCount(); ++k) sb_StopSample(sb_Voice(k), 0);
  snd_PlayGunstComment(nullptr);
  for (int32_t i = 0; i < sb_VoiceCount(); ++i) EXPECT_NE(sb_IsPlaying(sb_Voice(i)), -1);
}

// The purchase script hands back the master's record: the locations find the seller and his
// workplace in it; anything else greets nobody.
TEST_F(Queue, ThePurchaseScriptsContextIsTheSellersRecord) {
  snd_ResetScene();
  ASSERT_NE(sb_LoadSampleBank("speech.sbf", 0), nullptr);
  gm_GebaeudeInst* smithy = Building(5); // a goods store, empty
  gm_Character* seller = Speaker(12, 7, 0);
  // This test leaves g.seller and g.workplace alone, so the workplace has to be reached through
  // the handle in the record.
  seller->arbeitsplatz = gm_GebaeudeHandle(smithy);
  // Looks at the voices and stops them in the same pass, so that one greeting cannot count for the
  // next context.
  auto greeted = [] {
    bool found = false;
    for (int32_t i = 0; i < sb_VoiceCount(); ++i) {
      if (sb_IsPlaying(sb_Voice(i)) == -1 && EntryOf(sb_Voice(i)) == "_SCHLECHTE_GUNST_M203") found = true;
      sb_StopSample(sb_Voice(i), 0);
    }
    return found;
  };
  int outside = 0;
  // An address 4 bytes into the seller's record, one outside the character table, a slot without a
  // speaker, and null. The first shows that an address inside the table is not enough: it has to
  // be the start of a record.
  for (void* context : {static_cast<void*>(reinterpret_cast<char*>(seller) + 4), static_cast<void*>(&outside),
                        static_cast<void*>(&gm_Characters[13]), static_cast<void*>(nullptr)}) {
    snd_PlayGunstComment(context);
    EXPECT_FALSE(greeted()) << context;
  }
  snd_PlayGunstComment(seller);
  EXPECT_TRUE(greeted());
}

TEST_F(Queue, OrderCommentBySelection) {
  gm_GebaeudeInst* shop = Building(5);
  snd_LoadWorkerComments(shop->id);
  auto spoken = [] {
    std::string out;
    for (int32_t i = 0; i < sb_VoiceCount(); ++i)
      if (sb_IsPlaying(sb_Voice(i)) == -1) out += EntryOf(sb_Voice(i)) + " ";
    return out;
  };
  // Nobody selected: the fixed first man speaks the middle line; half of the orders get none.
  int said = 0;
  // The answer is a matter of chance, so 20 orders must bring some lines but fewer than 20. The
  // voices are stopped after each order, or one line would be counted twice.
  for (int i = 0; i < 20; ++i) {
    snd_PlayWorkerComment();
    if (spoken().find("MITTLERE_GUNST_M1") != std::string::npos) ++said;
    sb_StopSample(nullptr, 0);
    for (int32_t k = 0; k < sb_VoiceCount(); ++k) sb_StopSample(sb_Voice(k), 0);
  }
  EXPECT_GT(said, 0);
  EXPECT_LT(said, 20);
  // A man and a woman with no favour: the man speaks the bad line, a woman alone hers.
  g.selected = {Speaker(12, 7, 0), Speaker(10, 40, 1)};
  bool man = false;
  // With half of the orders silent, 20 silent ones in a row have a chance of about one in a
  // million.
  for (int i = 0; i < 20 && !man; ++i) {
    snd_PlayWorkerComment();
    man = spoken().find("SCHLECHTE_GUNST_M2") != std::string::npos;
  }
  EXPECT_TRUE(man);
  for (int32_t k = 0; k < sb_VoiceCount(); ++k) sb_StopSample(sb_Voice(k), 0);
  g.selected = {Speaker(10, 40, 1)};
  bool woman = false;
  for (int i = 0; i < 20 && !woman; ++i) {
    snd_PlayWorkerComment();
    woman = spoken().find("SCHLECHTE_GUNST_W1") != std::string::npos;
  }
  EXPECT_TRUE(woman);
}

TEST_F(Queue, OrderCommentLevelFromTheFavourAverage) {
  gm_GebaeudeInst* shop = Building(5);
  snd_LoadWorkerComments(shop->id);
  gm_Character* man = Speaker(12, 7, 0);
  gm_Character* woman = Speaker(10, 40, 1);
  gm_CurrentPlayer = man; // favour 100 towards himself, 0 towards her
  // The level follows the mean favour: 100 for the man alone gives the good line, (100 + 0) / 2 =
  // 50 for both gives the middle one.
  const std::pair<std::vector<gm_Character*>, const char*> cases[] = {
      {{man}, "GUTE_GUNST_M2"},
      {{man, woman}, "MITTLERE_GUNST_M2"},
  };
  for (const auto& [selection, line] : cases) {
    SCOPED_TRACE(line);
    g.selected = selection;
    bool said = false;
    for (int i = 0; i < 20 && !said; ++i) {
      snd_PlayWorkerComment();
      for (int32_t k = 0; k < sb_VoiceCount(); ++k) {
        tp_sb_voice* v = sb_Voice(k);
        if (sb_IsPlaying(v) == -1) {
          EXPECT_EQ(EntryOf(v), line);
          said = true;
        }
        sb_StopSample(v, 0);
      }
    }
    EXPECT_TRUE(said);
  }
  // The pointer is global and would otherwise carry over into later tests.
  gm_CurrentPlayer = nullptr;
}

TEST_F(Queue, WorkerClickPicksTheClickOrTheNoiseBank) {
  gm_GebaeudeInst* shop = Building(5);
  Speaker(12, 7, 0);
  snd_PlayWorkerClick(12); // no banks: nothing
  snd_LoadWorkerComments(shop->id);
  g.first_selected = 12;
  // The click and the noise bank hold an entry of the same name, so the entry's bank has to tell
  // them apart. Comparing whole sets also rules out a third bank.
  std::set<tp_sb_bank*> used;
  for (int i = 0; i < 12; ++i) {
    snd_PlayFirstWorkerClick();
    for (int32_t k = 0; k < sb_VoiceCount(); ++k) {
      tp_sb_voice* v = sb_Voice(k);
      if (sb_IsPlaying(v) == -1) used.insert(sb_GetBankOfEntry(v->entry));
      sb_StopSample(v, 0);
    }
  }
  EXPECT_EQ(used, (std::set<tp_sb_bank*>{snd_ClickBank, snd_NoiseBank}));
}

} // namespace

namespace {

TEST_F(Queue, InstalledHooksReachTheGameSound) {
  // The hook table is global: it is reset before the install and again at the end, so that later
  // tests do not reach the sound code through it.
  gm_ResetHooks();
  snd_InstallHooks();
  gm_GebaeudeInst* church = sndt::World::Building(7);
  EXPECT_NE(gm_Hook.snd_LoadWorkerComments(church->id), nullptr);
  EXPECT_NE(snd_GreetingBank, nullptr);
  gm_Hook.snd_UnloadWorkerComments();
  EXPECT_EQ(snd_GreetingBank, nullptr);
  g_market = market.get();
  gm_Hook.snd_SetAmbientActive(0);
  EXPECT_EQ(snd_AmbientActive, 0);
  gm_Hook.snd_SetAmbientActive(1);
  EXPECT_EQ(snd_AmbientActive, 1);
  EXPECT_NE(snd_MarketEmitter, nullptr) << "the town view starts the market loop";
  gm_Hook.snd_SetAmbientActive(0);
  EXPECT_EQ(snd_MarketEmitter, nullptr);
  EXPECT_EQ(gm_Hook.snd_SoundOn(), 1);
  // The hook follows the switch at the time of the call; no second install is needed.
  ls_Start.sfx = 0;
  EXPECT_EQ(gm_Hook.snd_SoundOn(), 0) << "sound effects off";
  gm_ResetHooks();
}

} // namespace
