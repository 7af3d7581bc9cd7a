// Broken and hostile save files: cut at every section boundary and elsewhere, oversized
// counts, crafted slots, prototypes, ids and parents, a stream made by the gzip tool, and
// seeded mutations through the fuzz entry. Each load returns 0 without a sanitizer report,
// and a good load afterwards gives the original checksum.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "gamestate/gm.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/savegame/ls_savegame.h"
#include "platform/vfs.h"
#include "tests/gamestate/savegame/ls_fixture.h"
#include "tests/gamestate/savegame/ls_fuzz_one.h"
#include "tests/fixtures/sweep.h"

namespace {

constexpr const char* kSave = "Gamedata\\Saves\\Good.SAV";
constexpr size_t kWareBytes = 57; // a market good's record at this build's version

void put(std::vector<uint8_t>& b, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t get(const std::vector<uint8_t>& b, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
  return v;
}

class Hostile : public SaveGame {
protected:
  void SetUp() override {
    SaveGame::SetUp();
    fx_SaveFill(21);
    layout = Layout(LS_FLAG_SAVE);
    ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
    good = Plain(kSave);
    ASSERT_EQ(good.size(), layout.end);
    ASSERT_EQ(fx_SaveLoadBytes(good), 1);
    crc = gm_StateCrc();
    gm_StateCrcParts(parts);
  }
  // The bytes refused, and the running game (the good file's) as it was.
  void ExpectRefused(const std::vector<uint8_t>& bytes) {
    EXPECT_EQ(fx_SaveLoadBytes(bytes), 0);
    EXPECT_EQ(CrcDiff(parts), "");
  }
  ls_Layout layout;
  std::vector<uint8_t> good;
  uint32_t crc = 0;
  uint32_t parts[GM_CRC_TEILE] = {};
};

// The suite cuts at every boundary and one byte behind it, and at the first of the places
// elsewhere; the full sweep also one and two bytes before each boundary and at all 200. No
// game runs, so nothing is kept to be taken back (that has its own case below).
TEST_F(Hostile, AFileCutAtEverySectionBoundaryAndElsewhereIsRefused) {
  const bool full = fx_FullSweep();
  fx_SaveClear();
  std::set<size_t> cuts;
  for (size_t b : layout.boundaries())
    for (size_t d : {size_t(0), size_t(1), size_t(2)}) {
      if (b >= d && (full || d == 0)) cuts.insert(b - d);
      cuts.insert(b + 1);
    }
  for (size_t i = 0; i < (full ? 200u : 8u); ++i) cuts.insert((i * 7919 * 131) % good.size());
  for (size_t at : cuts) {
    if (at >= good.size()) continue;
    SCOPED_TRACE(at);
    EXPECT_EQ(fx_SaveLoadBytes(std::vector<uint8_t>(good.begin(), good.begin() + long(at))), 0);
  }
  ASSERT_EQ(fx_SaveLoadBytes(good), 1);
  EXPECT_EQ(gm_StateCrc(), crc);
}

struct Craft {
  const char* what;
  std::function<void(std::vector<uint8_t>&, const ls_Layout&)> apply;
};

size_t person_record(const ls_Layout& l, int k) {
  size_t size = (l.staedte - l.personen - 46) / 5;
  return l.personen + 46 + size * size_t(k);
}

const Craft kCrafts[] = {
    {"object count above the table", [](auto& b, auto& l) { put(b, l.objekte, 8193, 4); }},
    {"object count -1", [](auto& b, auto& l) { put(b, l.objekte, 0xffffffffu, 4); }},
    {"object count 0x7fffffff", [](auto& b, auto& l) { put(b, l.objekte, 0x7fffffffu, 4); }},
    {"building count above the table", [](auto& b, auto& l) { put(b, l.gebaeude, 257, 4); }},
    {"person count above the table", [](auto& b, auto& l) { put(b, l.personen + 2, 769, 4); }},
    {"building-site count above the ceiling", [](auto& b, auto& l) { put(b, l.dynastien - 4 - 3 * 96, 1025, 4); }},
    {"object prototype 0", [](auto& b, auto& l) { put(b, l.objekte + 4, 0, 2); }},
    {"object prototype 731", [](auto& b, auto& l) { put(b, l.objekte + 4, 731, 2); }},
    {"object prototype -1", [](auto& b, auto& l) { put(b, l.objekte + 4, 0xffff, 2); }},
    {"negative object id", [](auto& b, auto& l) { put(b, l.objekte + 4 + 2, 0xfffffffbu, 4); }},
    {"an object with a building's id",
     [](auto& b, auto& l) { put(b, l.objekte + 4 + 51 + 2, get(b, l.gebaeude + 4 + 1, 4), 4); }},
    {"two persons with one id", [](auto& b, auto& l) { put(b, person_record(l, 1) + 7, get(b, person_record(l, 0) + 7, 4), 4); }},
    {"objects that are each other's parent",
     [](auto& b, auto& l) { put(b, l.objekte + 4 + 6, get(b, l.objekte + 4 + 51 + 2, 4), 4); }},
    {"an object that is its own parent", [](auto& b, auto& l) { put(b, l.objekte + 4 + 6, get(b, l.objekte + 4 + 2, 4), 4); }},
    {"building prototype 72", [](auto& b, auto& l) { put(b, l.gebaeude + 4, 72, 1); }},
    {"building prototype 0", [](auto& b, auto& l) { put(b, l.gebaeude + 4, 0, 1); }},
    {"owner slot 5000", [](auto& b, auto& l) { put(b, l.gebaeude + 4 + 37, 5000, 2); }},
    {"operator slot 768", [](auto& b, auto& l) { put(b, l.gebaeude + 4 + 39, 768, 2); }},
    {"entrance room 731", [](auto& b, auto& l) { put(b, l.gebaeude + 4 + 41, 731, 2); }},
    {"person slot 768", [](auto& b, auto& l) { put(b, person_record(l, 0), 768, 2); }},
    {"one person slot twice", [](auto& b, auto& l) { put(b, person_record(l, 1), get(b, person_record(l, 0), 2), 2); }},
    {"current player in slot 900", [](auto& b, auto& l) { put(b, l.personen, 900, 2); }},
    {"current player in a free slot", [](auto& b, auto& l) { put(b, l.personen, 1, 2); }},
    {"town index 4", [](auto& b, auto& l) { put(b, l.globals + 22, 4, 1); }},
    {"no town's person", [](auto& b, auto& l) { put(b, l.globals + 23, 0xffffffffu, 4); }},
    {"an unknown town's person", [](auto& b, auto& l) { put(b, l.globals + 23, 0x7ffffff0u, 4); }},
    {"17 human dynasties", [](auto& b, auto& l) { put(b, l.globals + 31, 17, 4); }},
    {"the AI's next slot 768", [](auto& b, auto& l) { put(b, l.globals + 43, 768, 4); }},
    {"market good 731", [](auto& b, auto& l) { put(b, l.staedte + 16, 731, 2); }},
    {"market stall -2", [](auto& b, auto& l) { put(b, l.staedte + 16 + 2 + 32, 0xfffe, 2); }},
    {"town currency 800", [](auto& b, auto& l) { put(b, l.staedte + 5 * (16 + 62 * kWareBytes) + 49, 800, 2); }},
    {"census growth NaN", [](auto& b, auto& l) { put(b, l.status + 40, 0x7fc00000u, 4); }},
    {"census growth infinite", [](auto& b, auto& l) { put(b, l.status + 40, 0xff800000u, 4); }},
    {"census date round -1", [](auto& b, auto& l) { put(b, l.status + 44, 0xffffffffu, 4); }},
    {"census date round 801", [](auto& b, auto& l) { put(b, l.status + 44, 801, 4); }},
    {"census date hour 24", [](auto& b, auto& l) { put(b, l.status + 48, 24, 2); }},
    {"census date hour -1", [](auto& b, auto& l) { put(b, l.status + 48, 0xffff, 2); }},
    {"census date minute 60", [](auto& b, auto& l) { put(b, l.status + 50, 60, 4); }},
    {"census date second -5", [](auto& b, auto& l) { put(b, l.status + 54, 0xfffffffbu, 4); }},
    {"version above this build's", [](auto& b, auto&) { put(b, 0, LS_VERSION + 1, 4); }},
    {"version of the load list only", [](auto& b, auto&) { put(b, 0, 65573, 4); }},
};

TEST_F(Hostile, CraftedCountsSlotsPrototypesIdsAndParentsAreRefused) {
  // The places the cases patch hold what the fixture put there.
  ASSERT_EQ(get(good, layout.objekte, 4), 5u);
  ASSERT_EQ(get(good, layout.gebaeude, 4), 3u);
  ASSERT_EQ(get(good, layout.gebaeude + 4, 1), 30u);
  ASSERT_EQ(get(good, layout.dynastien - 4 - 3 * 96, 4), 3u);
  ASSERT_EQ(get(good, layout.personen, 2), uint32_t(FX_SAVE_PLAYER_SLOT));
  ASSERT_EQ(get(good, layout.personen + 2, 4), 5u);
  ASSERT_EQ(get(good, person_record(layout, 0), 2), uint32_t(FX_SAVE_STADT_SLOT));
  ASSERT_EQ(get(good, layout.globals + 22, 1), 0u);
  ASSERT_EQ(get(good, layout.globals + 31, 4), 3u);
  ASSERT_EQ(get(good, layout.globals + 43, 4), 123u);
  ASSERT_EQ(get(good, layout.staedte + 16, 2), 300u);
  ASSERT_EQ(get(good, layout.staedte + 16 + 2 + 32, 2), 146u);
  ASSERT_EQ(get(good, layout.staedte + 5 * (16 + 62 * kWareBytes) + 49, 2), 1u);
  ASSERT_EQ(get(good, layout.status + 44, 4), 23u); // the census's round and hour
  ASSERT_EQ(get(good, layout.status + 48, 2), 9u);
  for (const Craft& c : kCrafts) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.apply(bytes, layout);
    ASSERT_NE(bytes, good);
    ExpectRefused(bytes);
  }
}

TEST_F(Hostile, AStreamOfTheGzipToolLoadsAndACutOneIsRefused) {
  ASSERT_TRUE(fx_SaveWritePlain("plain.sav", good));
  ASSERT_TRUE(fx_SaveWritePlain("cut.sav", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))));
  std::string cmd = "cd '" + dir + "' && gzip -c plain.sav > tool.sav && gzip -c cut.sav > cuttool.sav && " +
                    "head -c 5000 tool.sav > short.sav";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1); // the tree learns the tool's files
  fx_SaveClear();
  ASSERT_EQ(ls_LoadGame("tool.sav", 5), 1);
  EXPECT_EQ(gm_StateCrc(), crc);
  EXPECT_EQ(ls_LoadGame("cuttool.sav", 5), 0);
  EXPECT_EQ(ls_LoadGame("short.sav", 5), 0);
  // The tool's stream through a memory file: loaded or refused, never more.
  std::vector<uint8_t> tool;
  ASSERT_TRUE(fx_SaveReadPlain("tool.sav", &tool) && !tool.empty());
  FILE* f = std::fopen((dir + "/tool.sav").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> raw(1 << 22);
  raw.resize(std::fread(raw.data(), 1, raw.size(), f));
  std::fclose(f);
  fx_SaveLoadBytes(raw);
  ASSERT_EQ(fx_SaveLoadBytes(good), 1);
  EXPECT_EQ(gm_StateCrc(), crc);
}

// The bytes of a file below the root as the disk holds them (a gzip stream).
std::vector<uint8_t> stored(const std::string& dir, const char* name) {
  std::string path = dir + "/" + name;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::vector<uint8_t> b(1 << 22);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  b.resize(std::fread(b.data(), 1, b.size(), f));
  std::fclose(f);
  return b;
}

// A refused load keeps the running game: a game set up apart from the file (not loaded, its
// tables with gaps) against the stored file cut at every 4 KiB and with bytes changed, and a
// loaded one against files refused while their sections are read. The suite takes every
// fourth cut and five changes; the full sweep every cut and 40 changes.
TEST_F(Hostile, ARefusedLoadLeavesEveryPartOfTheRunningGameAsItWas) {
  const bool full = fx_FullSweep();
  const std::vector<uint8_t> packed = stored(dir, kSave);
  ASSERT_GT(packed.size(), 8u * 4096u);
  ASSERT_EQ(packed[0], 0x1f);
  uint32_t want[GM_CRC_TEILE];
  auto expect_kept = [&](const std::vector<uint8_t>& bytes, bool transfer = false) {
    std::vector<uint8_t> copy = bytes;
    EXPECT_EQ(ls_LoadFile(vfs_MemOpen(copy.data(), uint32_t(copy.size()), nullptr), transfer), 0);
    EXPECT_EQ(CrcDiff(want), "");
  };
  fx_SaveFill(23);
  gm_StateCrcParts(want);
  int n = 0;
  for (size_t at = 4096; at < packed.size(); at += 4096, ++n) {
    if (!full && n % 4 != 0) continue;
    SCOPED_TRACE(at);
    expect_kept(std::vector<uint8_t>(packed.begin(), packed.begin() + long(at)));
  }
  uint32_t r = 99;
  auto next = [&r] { return r = r * 1103515245u + 12345u, r >> 8; };
  for (int k = 0; k < (full ? 40 : 5); ++k) {
    std::vector<uint8_t> bytes = packed;
    const size_t at = 10 + next() % (bytes.size() - 10); // past the gzip header
    for (uint32_t i = 0, len = 1 + next() % 16; i < len && at + i < bytes.size(); ++i) bytes[at + i] ^= uint8_t(1 + next() % 255);
    SCOPED_TRACE(at);
    expect_kept(bytes);
  }
  // Refused by a section's reader or the fix-ups, after the tables were cleared.
  ASSERT_EQ(fx_SaveLoadBytes(good), 1);
  gm_StateCrcParts(want);
  ASSERT_EQ(CrcDiff(parts), ""); // the good file's game
  std::vector<uint8_t> twice = good;
  put(twice, person_record(layout, 1) + 7, get(twice, person_record(layout, 0) + 7, 4), 4);
  expect_kept(twice);
  expect_kept(twice, true);
  std::vector<uint8_t> no_town = good;
  put(no_town, layout.globals + 23, 0x7ffffff0u, 4);
  expect_kept(no_town);
  for (size_t at : {layout.personen + 100, layout.scene + 50, layout.handlungen + 9, layout.figuren + 3, layout.end - 1}) {
    SCOPED_TRACE(at);
    expect_kept(std::vector<uint8_t>(good.begin(), good.begin() + long(at)));
  }
}

// Seeded mutations of the files the tests write, each followed by a clear and a good load.
TEST_F(Hostile, SeededMutationsThroughTheFuzzEntry) {
  fx_SaveFill(22);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, "t.cty", LS_FLAG_TEMPLATE), 1);
  std::vector<uint8_t> tmpl = Plain("t.cty");
  std::vector<uint8_t> packed;
  {
    FILE* f = std::fopen((dir + "/t.cty").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    packed.resize(1 << 22);
    packed.resize(std::fread(packed.data(), 1, packed.size(), f));
    std::fclose(f);
  }
  ls_Layout tl = Layout(LS_FLAG_TEMPLATE);
  const std::vector<uint8_t>* corpus[] = {&good, &tmpl, &packed};
  const size_t counts[] = {layout.objekte, layout.gebaeude, layout.personen + 2, tl.objekte, tl.gebaeude};
  uint32_t r = 12345;
  auto next = [&r] { return r = r * 1103515245u + 12345u, r >> 8; };
  // The suite loads the first mutation of each kind for each file; the full sweep all 160.
  const bool full = fx_FullSweep();
  std::set<std::pair<int, uint32_t>> loaded;
  for (int n = 0; n < 160; ++n) {
    const std::vector<uint8_t>& seed = *corpus[n % 3];
    std::vector<uint8_t> bytes = seed;
    const uint32_t kind = next() % 4;
    switch (kind) {
      case 0: // bit flips
        for (uint32_t k = 1 + next() % 8; k > 0; --k) bytes[next() % bytes.size()] ^= uint8_t(1u << (next() % 8));
        break;
      case 1: { // a count set to 0, -1 or 0x7fffffff
        if (&seed == &packed) break;
        size_t at = &seed == &good ? counts[next() % 3] : counts[3 + next() % 2];
        if (at + 4 > bytes.size()) break;
        const uint32_t values[] = {0, 0xffffffffu, 0x7fffffffu};
        put(bytes, at, values[next() % 3], 4);
        break;
      }
      case 2: bytes.resize(next() % bytes.size()); break; // a cut end
      default: // a run of random bytes
        for (uint32_t k = 0, at = next() % uint32_t(bytes.size()); k < 64 && at + k < bytes.size(); ++k)
          bytes[at + k] = uint8_t(next());
        break;
    }
    if (!loaded.insert({n % 3, kind}).second && !full) continue;
    SCOPED_TRACE(n);
    ls_FuzzOne(bytes.data(), bytes.size());
    ASSERT_EQ(fx_SaveLoadBytes(good), 1);
    EXPECT_EQ(gm_StateCrc(), crc);
  }
}

} // namespace
