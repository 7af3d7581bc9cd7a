/*
 * Drives the sample bank player on a fake sound back end and a hand-moved clock, so that fades,
 * repeats and ends fall at known times. Bank files are built in a temporary folder, loaded as
 * tables of entries, and bound to voices that play through handles of the sfx layer. Entry data
 * can be loaded with the bank or later on demand, and a byte budget decides when idle data is
 * dropped. The sfx layer has to be started before sb_Init, and sb_Init and the path have to be set
 * before a real bank loads. Time passes only through the fixture's run helper.
 */
#include "platform/sb.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/sound.h"
#include "host/system.h"
#include "host/timer.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/sfx.h"
#include "platform/tb.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/snd_writer.h"

namespace {

// 1000 ms at 22050 Hz, and a 500 ms one.
const std::string wav_long = fx_WavPcm(1, 16, 22050, 22050);
// Half as long as the other one in time and, at 8 bits, about a quarter of its bytes, which the
// budget test relies on.
const std::string wav_short = fx_WavPcm(1, 8, 22050, 11025);
const std::string mp3 = fx_Mp3Silence(8);
const std::string full_name(50, 'N'); // fills the field, no terminator

// The tests reach these by position as well as by name: 0 is Ping, 1 is Pong, 2 the 50-character
// name and 3 the variation set, whose member 0 is the short sound and member 1 the long one.
std::vector<fx_SbfEntry> standard_entries() {
  return {
      {"Ping", 1, 1, wav_long, {}},
      {"Pong", 1, 2, mp3, {}},
      {full_name, 1, 1, wav_short, {}},
      {"Var", 2, 0, "", {{1, wav_short}, {1, wav_long}}},
  };
}

struct Sb : ::testing::Test {
  std::string dir;
  void SetUp() override {
    host_SetHeadless(true);
    host_TimerSetManual(true);
    tb_Reset();
    m_init(4096);
    sfx_Reset();
    sb_Reset();
    // The fake back end is chosen before sfx_Startup below, so no test opens a real device.
    host_SndSelectBackend(HOST_SND_FAKE);
    host_SndFakeReset();
    // The fake is given a length for an MP3 image of this byte size, so Pong lasts 800 ms whatever
    // its frames say.
    host_SndFakeSetMp3Length(int32_t(mp3.size()), 800);
    dir = ftree_MakeTemp("sb");
    ASSERT_TRUE(ftree_WriteFile(dir + "/sfx/system.sbf", fx_SbfBuild("System", standard_entries())));
    ASSERT_EQ(sfx_Startup(), 0);
  }
  void TearDown() override {
    // Taken down from the top: the banks and voices go first, while the sfx layer and the fake
    // they use are still there.
    sb_Reset();
    sfx_Reset();
    host_SndFakeReset();
    host_SndSelectBackend(HOST_SND_REAL);
    tb_Reset();
    ftree_Remove(dir);
  }
  void init(int32_t budget = 0, int32_t voices = 8) {
    ASSERT_EQ(sb_Init(budget, voices, 2, 16, 44100), 0);
    sb_SetPath((dir + "/sfx").c_str());
  }
  // Sound clock and library clock move together, 13 ms a tick, one frame a tick.
  static void run(int32_t ms) {
    // Whole ticks only, so the time is rounded up: run(100) makes 8 ticks and moves the clocks by
    // 104 ms.
    for (int32_t t = 0; t < ms; t += 13) {
      // Both clocks move before the update, which then sees the timer and the sound position at
      // the same moment.
      tb_TimerProc();
      host_SndFakeAdvance(13);
      sb_Update();
    }
  }
  // Asks the host for the volume, which follows a fade; the field in the voice holds the level
  // that was asked for.
  static int32_t volume(const tp_sb_voice* v) { return host_SndGetInfo(v->handle).volume; }
};

TEST_F(Sb, DummiesWhileNotStarted) {
  EXPECT_EQ(sb_IsActive(), 0);
  tp_sb_voice* v = sb_PlaySample(nullptr, "Ping", 1, 63, 127, 0, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_NE(v->entry, nullptr);
  EXPECT_EQ(sb_IsPlaying(v), 1);
  tp_sb_bank* bank = sb_LoadSampleBank("system.sbf", 0);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(sb_KillSampleBank(bank), 1);
  EXPECT_NE(sb_FindEntry(nullptr, "x"), nullptr);
  EXPECT_EQ(sb_IsVariationSet(nullptr, "x"), 1);
  sb_StopSample(v, 0);
  sb_Update();
  EXPECT_EQ(m_GetStats().cur_blocks, 0);
}

TEST_F(Sb, BanksAreSharedAndFoundByPathAndName) {
  init();
  // Holds a "ping" of its own, so that a search over all banks has two candidates and must pick by
  // load order.
  ASSERT_TRUE(ftree_WriteFile(dir + "/sfx/data.sbf", fx_SbfBuild("Data", {{"ping", 1, 1, wav_short, {}}})));
  ASSERT_TRUE(ftree_WriteFile(dir + "/sfx/a.sbf", fx_SbfBuild("A", {})));
  tp_sb_bank* data = sb_LoadSampleBank("data.sbf", 0);
  tp_sb_bank* system = sb_LoadSampleBank("system.sbf", 0);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(sb_LoadSampleBank("system.sbf", 0), system);
  EXPECT_EQ(system->refs, 2);
  tp_sb_bank* a = sb_LoadSampleBank("a.sbf", 0); // an ending of data.sbf, not its name
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, data);
  EXPECT_EQ(sb_FindBank("sfx\\data.sbf"), data); // an ending after a separator
  EXPECT_EQ(sb_FindBank((dir + "/sfx\\data.sbf").c_str()), data);
  // This is an ending of data.sbf too, but it does not start after a separator and so does not
  // count.
  EXPECT_EQ(sb_FindBank("ta.sbf"), nullptr);
  EXPECT_EQ(sb_FindBank("DATA.sbf"), nullptr);
  // Bank names ignore letter case, unlike the file paths in the line above.
  EXPECT_EQ(sb_GetSampleBankHandle("SYSTEM"), system);
  EXPECT_EQ(sb_GetLastBank(), a);
  // Entries: the bank loaded first wins, letter case does not count, full fields compare whole.
  EXPECT_EQ(sb_FindEntry(nullptr, "PING"), &data->entries[0]);
  EXPECT_EQ(sb_FindEntry(system, "PING"), &system->entries[0]);
  EXPECT_EQ(sb_FindEntry(system, full_name.c_str()), &system->entries[2]);
  // One character too many and one too few: a name that fills all 50 bytes has no terminator, so
  // the compare has to look at the length as well.
  EXPECT_EQ(sb_FindEntry(system, (full_name + "N").c_str()), nullptr);
  EXPECT_EQ(sb_FindEntry(system, full_name.substr(0, 49).c_str()), nullptr);
  EXPECT_EQ(sb_GetBankOfEntry(&system->entries[3]), system);
  EXPECT_EQ(sb_IsVariationSet(nullptr, "var"), 1);
  EXPECT_EQ(sb_IsVariationSet(nullptr, "Ping"), 0);
  // Three headers and 1 + 4 + 0 entries. The second load of system.sbf adds nothing, and no sample
  // data is in memory yet.
  EXPECT_EQ(sb_BytesInUse(), 3 * SB_HEADER_SIZE + SB_ENTRY_SIZE * 5);
  // Kills balance loads; a bank that is not loaded any more is refused.
  EXPECT_EQ(sb_KillSampleBank(system), 0);
  EXPECT_EQ(sb_FindBank("system.sbf"), system);
  EXPECT_EQ(sb_KillSampleBank(system), 0);
  EXPECT_EQ(sb_FindBank("system.sbf"), nullptr);
  EXPECT_EQ(sb_KillSampleBank(system), -1);
  EXPECT_EQ(sb_KillSampleBank(nullptr), -1);
  sb_KillAllSampleBanks();
  EXPECT_EQ(sb_KillSampleBank(data), -1);
  EXPECT_EQ(sb_BytesInUse(), 0);
}

TEST_F(Sb, MalformedBanksAreRefused) {
  init();
  const std::string good = fx_SbfBuild("Bad", standard_entries());
  const int32_t var_at = fx_SbfDataOffset(good, 3);
  // One field of a good bank to overwrite: where it lies, the new value, and whether it is a
  // single byte or 32 bits in little-endian order.
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    bool byte;
  };
  // The positions follow the file layout. An entry starts with its 4-byte offset and the 50-byte
  // name, which puts the kind at 54. Sample data has its format at 0 and its size at 4; a set has
  // its member count at 0 and its first member at 12.
  const Case cases[] = {
      {"negative count", FX_SBF_COUNT_AT, -1, false},
      {"table beyond the file", FX_SBF_COUNT_AT, 1000000, false},
      {"offset beyond the file", size_t(fx_SbfEntryAt(1)), int32_t(good.size()) - 4, false},
      {"negative offset", size_t(fx_SbfEntryAt(1)), -8, false},
      {"unknown kind", size_t(fx_SbfEntryAt(0) + 54), 3, true},
      {"unknown format", size_t(fx_SbfDataOffset(good, 0)), 7, true},
      {"image beyond the file", size_t(fx_SbfDataOffset(good, 1) + 4), int32_t(good.size()), false},
      {"negative image size", size_t(fx_SbfDataOffset(good, 1) + 4), -1, false},
      {"set without members", size_t(var_at), 0, false},
      {"member table beyond the rest", size_t(var_at), 100000, false},
      {"member sizes do not add up", size_t(var_at + 12 + 4), 10, false},
      {"unknown member format", size_t(var_at + 12), 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bank = good;
    if (c.byte) bank[c.at] = char(c.value);
    else fx_PutLe32(bank, c.at, c.value);
    ASSERT_TRUE(ftree_WriteFile(dir + "/sfx/bad.sbf", bank));
    // The 1 loads the entries together with the table, so damage in the sample data is met here as
    // well. Nothing of a half-loaded bank may stay in the account.
    EXPECT_EQ(sb_LoadSampleBank("bad.sbf", 1), nullptr);
    EXPECT_EQ(sb_BytesInUse(), 0);
  }
  ASSERT_TRUE(ftree_WriteFile(dir + "/sfx/short.sbf", good.substr(0, 300)));
  EXPECT_EQ(sb_LoadSampleBank("short.sbf", 0), nullptr);
  EXPECT_EQ(sb_LoadSampleBank("missing.sbf", 0), nullptr);
  // Directory + name beyond 255 characters fails; the stored path is always whole.
  std::string deep = std::string(256 - dir.size() - 5, 'd');
  // With "/sfx/" the full path has 256 characters here and 255 in the next file, one on each side
  // of the limit.
  ASSERT_TRUE(ftree_WriteFile(dir + "/sfx/" + deep, good));
  ASSERT_TRUE(ftree_WriteFile(dir + "/sfx/" + deep.substr(1), good));
  EXPECT_EQ(sb_LoadSampleBank(deep.c_str(), 0), nullptr);
  EXPECT_NE(sb_LoadSampleBank(deep.substr(1).c_str(), 0), nullptr);
  EXPECT_EQ(m_GetStats().cur_blocks > 0, true);
}

TEST_F(Sb, PlayFadeAndStop) {
  init();
  ASSERT_NE(sb_LoadSampleBank("system.sbf", 0), nullptr);
  tp_sb_voice* v = sb_PlaySample(nullptr, "Ping", 1, 20, 100, 1, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(sb_IsPlaying(v), -1);
  EXPECT_EQ(host_SndGetInfo(v->handle).pan, 20);
  EXPECT_EQ(volume(v), 0);
  // Ping lasts 1 s and the fade about 3 s, so it is made to loop for ever or it would end in the
  // middle of the fade.
  sb_SetLoopCount(v, 0);
  run(1500);
  // run(1500) moves 1508 ms, about half of the fade, hence 50 of 100 with some room.
  EXPECT_NEAR(volume(v), 50, 2);
  run(1600);
  EXPECT_EQ(volume(v), 100);
  EXPECT_EQ(v->flags & SB_FLAG_FADE_IN, 0);
  // A stop with a fade leaves the voice playing until the volume has run down, so the stopped flag
  // is looked at only after that.
  sb_StopSample(v, 1);
  run(1500);
  EXPECT_NEAR(volume(v), 50, 2);
  EXPECT_EQ(sb_IsPlaying(v), -1);
  run(1600);
  EXPECT_EQ(sb_IsPlaying(v), 0);
  EXPECT_NE(v->flags & SB_FLAG_STOPPED, 0);
  // Volume and pan: out of range and unchanged values are ignored.
  sb_SetVolume(v, 128);
  EXPECT_EQ(v->volume, 100);
  sb_SetPan(v, 90);
  EXPECT_EQ(host_SndGetInfo(v->handle).pan, 90);
  // An MP3 entry plays for its length.
  tp_sb_voice* p = sb_PlaySample(nullptr, "Pong", 1, 63, 127, 0, 0);
  run(700);
  EXPECT_EQ(sb_IsPlaying(p), -1);
  run(200);
  EXPECT_EQ(sb_IsPlaying(p), 0);
}

TEST_F(Sb, RepeatsAndLoops) {
  init();
  ASSERT_NE(sb_LoadSampleBank("system.sbf", 0), nullptr);
  struct Case {
    int32_t loops;
    int32_t stop_after_ms; // 0: never
    int32_t plays;
  };
  // Ping lasts 1 s and the pause of 2 s counts from its end, so a play starts about every 3 s: six
  // within 18 s. In the last case the second play ends near 4 s and the stop comes before the
  // third is due.
  const Case cases[] = {{3, 0, 3}, {1, 0, 1}, {0, 0, 6}, {0, 5000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loops);
    tp_sb_voice* v = sb_PlaySample(nullptr, "Ping", c.loops, 63, 127, 0, 2000);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(host_SndGetInfo(v->handle).loop_count, 1); // repeats are ours, each play once
    int32_t plays = 1, was = sb_IsPlaying(v), elapsed = 0;
    while (elapsed < 18000) {
      run(13);
      elapsed += 13;
      int32_t now = sb_IsPlaying(v);
      // Counts the changes from silent to playing; the first play is already running, so plays
      // starts at 1.
      if (now && !was) ++plays;
      was = now;
      // elapsed grows in steps of 13 and never equals 5000, so the time is rounded down to 4992.
      if (c.stop_after_ms && elapsed == c.stop_after_ms / 13 * 13) sb_StopSample(v, 0);
    }
    EXPECT_EQ(plays, c.plays);
    sb_StopSample(v, 0);
  }
  // A Miles loop count without repeat loops inside the library.
  tp_sb_voice* v = sb_PlaySample(nullptr, "Ping", 2, 63, 127, 0, 0);
  // Two plays of 1 s: still going at 1508 ms and over by 2119 ms.
  run(1500);
  EXPECT_EQ(sb_IsPlaying(v), -1);
  run(600);
  EXPECT_EQ(sb_IsPlaying(v), 0);
}

TEST_F(Sb, VariationSets) {
  init();
  tp_sb_bank* bank = sb_LoadSampleBank("system.sbf", 0);
  rnd_Seed(1);
  tp_sb_voice* v = sb_GetVariationHandle(bank, "Var", 1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(sb_IsPlaying(v), 0);
  ASSERT_EQ(sb_StartVoice(v, 0, 0), 0);
  const tp_sb_varset* set = static_cast<const tp_sb_varset*>(bank->entries[3].data);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 2);
  // The fixed index counts from 0: 1 is the second member, and 2 is refused below because the set
  // has two.
  EXPECT_EQ(host_SndGetInfo(v->handle).image, set->members[1].image);
  EXPECT_EQ(memcmp(set->members[1].image, wav_long.data(), wav_long.size()), 0);
  EXPECT_EQ(sb_GetVariationHandle(bank, "Var", 2), nullptr);
  EXPECT_EQ(sb_GetVariationHandle(bank, "Ping", 0), nullptr);
  // Unfixed: a draw of the local stream % count picks the member; the shared one stays.
  rnd_Seed(777);
  // 16838 % 2 is 0, which picks the short member.
  rnd_LocalSeed(1); // first draw 16838: member 0
  tp_sb_voice* r = sb_PlaySample(bank, "Var", 1, 63, 127, 0, 0);
  EXPECT_EQ(host_SndGetInfo(r->handle).image, set->members[0].image);
  EXPECT_EQ(rnd_GetState(), 777u);
  EXPECT_NE(rnd_LocalState(), 1u);
}

TEST_F(Sb, VoicesAreTakenOldestFirstAndKeptOnesNever) {
  init(0, 3);
  ASSERT_NE(sb_LoadSampleBank("system.sbf", 0), nullptr);
  tp_sb_voice* a = sb_PlaySample(nullptr, "Ping", 1, 63, 127, 0, 0);
  run(26);
  tp_sb_voice* b = sb_PlaySample(nullptr, "Ping", 1, 63, 127, 0, 0);
  run(26);
  tp_sb_voice* c = sb_GetSampleHandle(nullptr, "Ping"); // bound, not started
  ASSERT_NE(c, nullptr);
  // A voice that is bound but not playing could be handed out again, so it takes the keep mark to
  // leave none free.
  sb_KeepVoice(c, 1);
  EXPECT_EQ(sb_AllocVoice(), nullptr); // two play, one is kept
  EXPECT_EQ(sb_GetSampleHandle(nullptr, "Nothing"), nullptr);
  run(1100);
  EXPECT_EQ(sb_AllocVoice(), a); // both finished: the older start
  sb_KeepVoice(c, 0);
  EXPECT_NE(b, nullptr);
}

TEST_F(Sb, BudgetEvictsTheOldestIdleEntry) {
  // Room for the table and about one long sample.
  const int32_t table = SB_HEADER_SIZE + 4 * SB_ENTRY_SIZE;
  // The table and the long sample fit with about 100 bytes to spare; the short sample has more
  // than 11000 bytes and does not fit beside them.
  init(table + int32_t(wav_long.size()) + 12 + 100);
  tp_sb_bank* bank = sb_LoadSampleBank("system.sbf", 0);
  tp_sb_entry* ping = &bank->entries[0];
  tp_sb_entry* small = &bank->entries[2];
  tp_sb_voice* v = sb_PlaySample(bank, "Ping", 1, 63, 127, 0, 0);
  ASSERT_NE(ping->data, nullptr);
  run(100);
  // Playing: the oldest cannot go, the new one loads beyond the budget.
  tp_sb_voice* w = sb_PlaySample(bank, full_name.c_str(), 1, 63, 127, 0, 0);
  EXPECT_NE(ping->data, nullptr);
  EXPECT_NE(small->data, nullptr);
  EXPECT_GT(sb_BytesInUse(), sb_Budget());
  run(1000);
  sb_KeepVoice(v, 1);
  sb_StopSample(w, 0);
  // Killing the bank drops its data and its table, so the second half starts from an empty
  // account, and the entry pointers must be fetched again.
  sb_KillSampleBank(bank);
  bank = sb_LoadSampleBank("system.sbf", 0);
  ping = &bank->entries[0];
  v = sb_PlaySample(bank, "Ping", 1, 63, 127, 0, 0);
  sb_KeepVoice(v, 1);
  run(1100); // finished, but kept
  sb_PlaySample(bank, full_name.c_str(), 1, 63, 127, 0, 0);
  EXPECT_NE(ping->data, nullptr);
  sb_KeepVoice(v, 0);
  // Long enough for the 500 ms sample to end too, so that neither sample is held by a playing
  // voice.
  run(700);
  // Idle now: the next load unloads it and its voice loses the entry.
  sb_PlaySample(bank, "Pong", 1, 63, 127, 0, 0);
  run(13);
  tp_sb_voice* x = sb_PlaySample(bank, "Var", 1, 63, 127, 0, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(ping->data, nullptr);
  EXPECT_EQ(v->entry, nullptr);
  EXPECT_EQ(sb_StartVoice(v, 0, 0), -1);
  sb_ResumeSample(v);
  EXPECT_EQ(sb_IsPlaying(v), 0);
  // The two images of the set alone are larger than the room left beside the table, so the budget
  // is passed even with everything else unloaded.
  EXPECT_LE(sb_BytesInUse(), sb_Budget() + int32_t(wav_long.size()) * 2);
}

// A bank with a small sample and, at the end of a sparse file, a sample of the given size.
std::string sparse_bank(const std::string& dir, int32_t size) {
  std::string bank = fx_SbfBuild("Big", {{"Small", 1, 1, wav_short, {}}, {"Huge", 1, 1, "RIFF", {}}});
  int32_t at = fx_SbfDataOffset(bank, 1);
  fx_PutLe32(bank, size_t(at) + 4, size);
  std::string path = dir + "/sfx/big.sbf";
  // Stretches the file so that the claimed size is really there; otherwise the load would be
  // refused for an image beyond the file. The sum is made in off_t because size can be close to
  // INT32_MAX.
  if (!ftree_WriteFile(path, bank) || truncate(path.c_str(), off_t(at) + SB_DATA_HEADER_SIZE + size) != 0) return "";
  return path;
}

// Sizes in 64 bits: what the allocator or the account cannot hold is refused, and nothing
// loaded is unloaded for it.
TEST_F(Sb, EntriesTooLargeForTheBlockAreRefused) {
  const int32_t sizes[] = {INT32_MAX, INT32_MAX - SB_DATA_HEADER_SIZE, INT32_MAX - 100, int32_t(SB_MAX_BLOCK) - 17};
  for (int32_t size : sizes) {
    SCOPED_TRACE(size);
    init();
    ASSERT_FALSE(sparse_bank(dir, size).empty());
    tp_sb_bank* bank = sb_LoadSampleBank("big.sbf", 0);
    ASSERT_NE(bank, nullptr);
    tp_sb_entry* small = &bank->entries[0];
    tp_sb_entry* huge = &bank->entries[1];
    // Loaded first, so that the checks after the refusal can tell whether room was made at its
    // expense.
    ASSERT_EQ(sb_LoadEntry(bank, small), 0);
    int32_t before = sb_BytesInUse();
    EXPECT_EQ(sb_LoadEntry(bank, huge), -1);
    EXPECT_EQ(huge->data, nullptr);
    EXPECT_NE(small->data, nullptr);
    EXPECT_EQ(sb_BytesInUse(), before);
    sb_Exit();
  }
  // A variation set of many empty members: its records alone pass 2 GiB.
  const int32_t members = 178956970, rest = 2147483640;
  // 178956970 * 12 is 2147483640, the value of rest. Both numbers fit in 32 bits but the block
  // size does not, so it has to be worked out in 64.
  int64_t set = sb_EntryBlockSize(SB_KIND_VARSET, members, rest);
  EXPECT_EQ(set, int64_t(sizeof(tp_sb_varset)) + int64_t(members) * int64_t(sizeof(tp_sb_sample)) + rest + 1);
  EXPECT_GT(set, SB_MAX_BLOCK);
  EXPECT_LE(sb_EntryBlockSize(SB_KIND_SAMPLE, 0, int32_t(SB_MAX_BLOCK) - int32_t(sizeof(tp_sb_sample)) - 1), SB_MAX_BLOCK);
}

// A table of more entries than a block holds is refused before any block is asked for.
TEST_F(Sb, TableTooLargeForTheBlockIsRefused) {
  init();
  std::string bank = fx_SbfBuild("Wide", {{"Small", 1, 1, wav_short, {}}});
  const int32_t count = 60000000; // its records pass 4 GiB
  fx_PutLe32(bank, FX_SBF_COUNT_AT, count);
  std::string path = dir + "/sfx/wide.sbf";
  ASSERT_TRUE(ftree_WriteFile(path, bank));
  // The file is made as long as its count claims, so the refusal has to come from the size of the
  // block and not from a table beyond the file.
  ASSERT_EQ(truncate(path.c_str(), off_t(SB_HEADER_SIZE) + off_t(SB_ENTRY_SIZE) * count), 0);
  int32_t calls = m_FindGroup("_main_:")->calls;
  int32_t before = sb_BytesInUse();
  EXPECT_EQ(sb_LoadSampleBank("wide.sbf", 0), nullptr);
  // An unchanged call count means that the allocator was not even asked.
  EXPECT_EQ(m_FindGroup("_main_:")->calls, calls);
  EXPECT_EQ(sb_BytesInUse(), before);
}

TEST_F(Sb, BudgetBelowOneEntry) {
  init(100); // less than the table alone
  tp_sb_bank* bank = sb_LoadSampleBank("system.sbf", 0);
  ASSERT_NE(bank, nullptr);
  tp_sb_voice* v = sb_PlaySample(bank, "Ping", 1, 63, 127, 0, 0);
  EXPECT_EQ(sb_IsPlaying(v), -1);
  run(1100);
  // The set's load reports -1 although its data stays: the first start does not play.
  tp_sb_voice* s = sb_PlaySample(bank, "Var", 1, 63, 127, 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(sb_IsPlaying(s), 0);
  EXPECT_NE(bank->entries[3].data, nullptr);
  // The data is in memory by now, so the second start has nothing to load and succeeds.
  EXPECT_EQ(sb_StartVoice(s, 0, 0), 0);
  EXPECT_EQ(sb_IsPlaying(s), -1);
}

TEST_F(Sb, KillStopsVoicesOfTheBank) {
  init();
  tp_sb_bank* bank = sb_LoadSampleBank("system.sbf", 1);
  for (int i = 0; i < bank->count; ++i) EXPECT_NE(bank->entries[i].data, nullptr);
  tp_sb_voice* v = sb_PlaySample(bank, "Ping", 0, 63, 127, 0, 0);
  // Bound but never started; the kill must clear the entry here too, or the voice would point into
  // a freed table.
  tp_sb_voice* bound = sb_GetSampleHandle(bank, "Pong");
  EXPECT_EQ(sb_KillSampleBank(bank), 0);
  EXPECT_EQ(v->entry, nullptr);
  EXPECT_EQ(bound->entry, nullptr);
  EXPECT_EQ(sb_IsPlaying(v), 0);
  EXPECT_EQ(host_SndSampleStatus(v->handle), HOST_SND_DONE);
  EXPECT_EQ(sb_BytesInUse(), 0);
  sb_Exit();
  EXPECT_EQ(m_GetStats().cur_blocks, 0);
}

} // namespace
