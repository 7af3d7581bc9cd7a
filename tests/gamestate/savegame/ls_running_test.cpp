// The cutscene, history and weather sections of a full save: their widths, the defaults of
// older files, the id counter past the ids read, and crafted counts and positions refused.
#include <cstring>
#include <functional>

#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_running.h"
#include "gamestate/savegame/ls_savegame.h"
#include "platform/vfs.h"
#include "scripts/cut.h"
#include "scripts/hst.h"
#include "tests/gamestate/savegame/ls_fixture.h"

namespace {

constexpr const char* kSave = "Gamedata\\Saves\\Run.SAV";
constexpr size_t kCutRecord = 1206;
constexpr size_t kTeilnehmerCount = 10; // in a cutscene record

void put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST_F(SaveGame, TheRunningSectionsHaveTheirWidthsAndComeBackCompacted) {
  fx_SaveFill(1);
  ls_Layout l = Layout(LS_FLAG_SAVE);
  EXPECT_EQ(l.historie - l.cutscenes, 4 + 2 * kCutRecord);
  EXPECT_EQ(l.commands - l.historie, 1 + 8 + 16 + 4 * 68u); // each group keeps 68 bytes
  EXPECT_EQ(l.figuren - l.wetter, 4 + 24 * 16u);
  EXPECT_EQ(l.wetter - l.commands, 8192 * 153 + 8 + 32768 * 153 + 8 + 32768 * 10 + 20u);
  cut_Cutscene second = cut_Cutscenes[40];
  hst_State historie = hst_Historie;
  sv_WeatherPlan weather = sv_DayWeather;
  cut_NextId = 0; // below the ids read
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  fx_SaveFill(2);
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  EXPECT_EQ(cut_Cutscenes[2].id, -1);
  EXPECT_EQ(cut_Cutscenes[1].id, second.id);
  EXPECT_EQ(cut_Cutscenes[1].master, second.master);
  EXPECT_EQ(std::memcmp(cut_Cutscenes[1].daten, second.daten, CUT_DATEN_SIZE), 0);
  EXPECT_EQ(cut_FindCutscene(second.id), &cut_Cutscenes[1]);
  EXPECT_EQ(cut_NextId, second.id + 1);
  EXPECT_EQ(hst_Historie.label[1], historie.label[1]);
  EXPECT_EQ(hst_Historie.enabled, 0); // the fixture's town has no history file
  EXPECT_EQ(std::memcmp(hst_Historie.groups, historie.groups, sizeof historie.groups), 0);
  EXPECT_EQ(std::memcmp(&sv_DayWeather, &weather, sizeof weather), 0);
}

struct OlderCase {
  int32_t version;
  bool master_kept;
  bool start_kept;
};

TEST_F(SaveGame, OlderCutscenesStartAnHourApartAndHaveNoMaster) {
  for (OlderCase c : {OlderCase{65598, false, false}, OlderCase{65599, false, true}, OlderCase{65600, true, true}}) {
    SCOPED_TRACE(c.version);
    fx_SaveFill(4);
    gm_Date starts[2] = {cut_Cutscenes[4].start, cut_Cutscenes[40].start};
    int32_t master = cut_Cutscenes[4].master;
    ASSERT_EQ(fx_SaveAt(c.version, kSave, LS_FLAG_SAVE), 1);
    ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
    for (int k = 0; k < 2; ++k) {
      gm_Date want = starts[k];
      if (!c.start_kept) {
        want = gm_CurrentDate;
        gm_AddTime(&want, k + 1, 0, 0);
      }
      EXPECT_EQ(gm_CompareDate(&cut_Cutscenes[k].start, &want), 0) << k;
      EXPECT_EQ(cut_Cutscenes[k].master, c.master_kept ? master : -1);
    }
  }
}

struct Craft {
  const char* what;
  std::function<void(std::vector<uint8_t>&, const ls_Layout&)> apply;
};

TEST_F(SaveGame, CraftedCutsceneCountsAreRefusedAndHistoryPositionsTurnTheHistoryOff) {
  fx_SaveFill(6);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  std::vector<uint8_t> good = Plain(kSave);
  const Craft crafts[] = {
      {"97 cutscenes", [](auto& b, const ls_Layout& l) { put(b, l.cutscenes, 97); }},
      {"17 participants", [](auto& b, const ls_Layout& l) { b[l.cutscenes + 4 + kTeilnehmerCount] = 17; }},
  };
  ls_Layout l = Layout(LS_FLAG_SAVE);
  for (const Craft& c : crafts) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    c.apply(bad, l);
    EXPECT_EQ(fx_SaveLoadBytes(bad), 0);
  }
  ASSERT_EQ(fx_SaveLoadBytes(good), 1);
  EXPECT_NE(cut_Cutscenes[1].id, -1);
  // A history position outside the town's file loads the game with the history off.
  for (uint32_t at : {16384u, 0xffffffffu}) {
    std::vector<uint8_t> far = good;
    put(far, l.historie + 1, at);
    ASSERT_EQ(fx_SaveLoadBytes(far), 1) << at;
    EXPECT_EQ(hst_Historie.enabled, 0) << at;
  }
}

// ---- figures and their queues ----

constexpr size_t kFigureRecord = 255;
constexpr size_t kQueueEntry = 242;
constexpr size_t kQueueSlot = 5, kQueuePrev = 234, kQueueNext = 238;

// A queue entry with a code for a figure slot, linked as given.
void entry(std::vector<uint8_t>& b, size_t pool, uint32_t i, uint32_t slot, int32_t prev, int32_t next) {
  size_t at = pool + i * kQueueEntry;
  b[at] = 'w';
  put(b, at + kQueueSlot, slot);
  put(b, at + kQueuePrev, uint32_t(prev));
  put(b, at + kQueueNext, uint32_t(next));
}

// One person figure record in the stored slot put in front of the carts' count.
void figure(std::vector<uint8_t>& b, size_t section, uint32_t count, const std::vector<uint32_t>& slots) {
  put(b, section, count);
  for (size_t k = 0; k < slots.size(); ++k) {
    std::vector<uint8_t> rec(kFigureRecord, 'x'); // texts without a terminator are read within their fields
    for (int i = 0; i < 4; ++i) rec[size_t(i)] = uint8_t(slots[k] >> (8 * i));
    b.insert(b.begin() + long(section + 4 + k * kFigureRecord), rec.begin(), rec.end());
  }
}

TEST_F(SaveGame, TheFiguresSectionKeepsItsQueueOfTheVersionAndRefusesBrokenChains) {
  fx_SaveFill(8);
  for (int32_t version : {65603, LS_VERSION}) {
    static uint8_t bytes[8 + 1280 * kQueueEntry];
    tp_vfs_file* f = vfs_MemOpen(bytes, sizeof bytes, "wn");
    ls_Version = version;
    EXPECT_EQ(ls_SaveCharacter(f), 1);
    ls_Version = LS_VERSION;
    EXPECT_EQ(size_t(vfs_fclose(f)), 8 + (version == 65603 ? 768u : 1280u) * kQueueEntry) << version;
  }
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  std::vector<uint8_t> good = Plain(kSave);
  size_t at = Layout(LS_FLAG_SAVE).figuren, pool = at + 8;
  auto chain = [&](std::vector<uint8_t>& b) { // figure 7: 3 -> 900 -> 1279; figure 8: 0
    entry(b, pool, 3, 7, -1, 900);
    entry(b, pool, 900, 7, 3, 1279);
    entry(b, pool, 1279, 7, 900, -1);
    entry(b, pool, 0, 8, -1, -1);
  };
  const Craft loads[] = {
      {"chains of two figures", [&](auto& b, const ls_Layout&) { chain(b); }},
      {"a figure whose 3D figure cannot be made", [&](auto& b, const ls_Layout&) { figure(b, at, 1, {511}); }},
  };
  for (const Craft& c : loads) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    c.apply(b, Layout(LS_FLAG_SAVE));
    EXPECT_EQ(fx_SaveLoadBytes(b), 1);
  }
  const Craft crafts[] = {
      {"513 person figures", [&](auto& b, const ls_Layout&) { put(b, at, 513); }},
      {"persons and carts above 512", [&](auto& b, const ls_Layout&) { figure(b, at, 1, {4}), put(b, at + 4 + 255, 512); }},
      {"a figure slot of 512", [&](auto& b, const ls_Layout&) { figure(b, at, 1, {512}); }},
      {"a figure slot used twice", [&](auto& b, const ls_Layout&) { figure(b, at, 2, {9, 9}); }},
      {"two heads of one figure", [&](auto& b, const ls_Layout&) { chain(b), entry(b, pool, 5, 7, -1, -1); }},
      {"a ring without a head",
       [&](auto& b, const ls_Layout&) { entry(b, pool, 10, 7, 11, 11), entry(b, pool, 11, 7, 10, 10); }},
      {"a link outside the pool", [&](auto& b, const ls_Layout&) { chain(b), put(b, pool + 1279 * 242 + kQueueNext, 1280); }},
      {"a link to an empty entry", [&](auto& b, const ls_Layout&) { chain(b), put(b, pool + 1279 * 242 + kQueueNext, 2); }},
      {"a next whose previous is another", [&](auto& b, const ls_Layout&) { chain(b), put(b, pool + 900 * 242 + kQueuePrev, 0); }},
      {"a link to another figure's entry",
       [&](auto& b, const ls_Layout&) { chain(b), put(b, pool + 1279 * 242 + kQueueSlot, 8); }},
      {"a figure slot outside the table", [&](auto& b, const ls_Layout&) { entry(b, pool, 0, 512, -1, -1); }},
  };
  for (const Craft& c : crafts) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    c.apply(bad, Layout(LS_FLAG_SAVE));
    EXPECT_EQ(fx_SaveLoadBytes(bad), 0);
  }
  ASSERT_EQ(fx_SaveLoadBytes(good), 1);
}

} // namespace
