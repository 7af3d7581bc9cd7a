// The state dump: it holds what the checksum hashes, names the first differing records of
// two dumps by part, key and field, and its reader refuses cut, oversized and foreign files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamestate/gm.h"
#include "gamestate/gm_checksum.h"
#include "tools/driver/drv_dump.h"

namespace {

// Two persons of the live tables, freed again when the test ends.
class Dump : public ::testing::Test {
 protected:
  void SetUp() override {
    for (gm_Character& c : gm_Characters) c.slot = GM_SLOT_NONE;
    for (uint16_t s : {kFirst, kSecond}) {
      gm_Character& c = gm_Characters[s];
      memset(&c, 0, sizeof c);
      c.slot = s;
      c.id = 1000 + s;
      c.kind = 3;
      c.age = 30;
      strcpy(c.vorname, "Hans");
    }
  }
  void TearDown() override {
    for (gm_Character& c : gm_Characters) c.slot = GM_SLOT_NONE;
  }
  static constexpr uint16_t kFirst = 5, kSecond = 9;
};

TEST_F(Dump, ItHoldsWhatTheChecksumHashes) {
  drv_Dump d = drv_DumpState(3, 2);
  EXPECT_EQ(d.round, 3);
  EXPECT_EQ(d.machine, 2);
  EXPECT_EQ(d.checksum, gm_StateCrc());
  int persons = 0;
  for (const drv_DumpRecord& r : d.records) {
    if (r.part != GM_CRC_PERSONEN) continue;
    ++persons;
    EXPECT_TRUE(r.key == kFirst || r.key == kSecond) << r.key;
    EXPECT_EQ(r.bytes.size(), sizeof(gm_Character));
  }
  EXPECT_EQ(persons, 2);
  // A field the checksum leaves out (the action reference) changes no record.
  gm_Characters[kFirst].handlung = 77;
  EXPECT_TRUE(drv_DumpCompare(d, drv_DumpState(3, 2), 10).empty());
}

TEST_F(Dump, TheComparisonNamesTheFirstDifferingRecords) {
  struct Case {
    const char* what;
    void (*change)();
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a person's age", [] { gm_Characters[kSecond].age = 31; }, {"persons 9 age: 30 | 31"}},
      {"a float in an array", [] { gm_Characters[kFirst].vitalitaet[2] = 0.5f; },
       {"persons 5 vitalitaet[2]: 0 | 0.5"}},
      {"a name", [] { strcpy(gm_Characters[kFirst].vorname, "Hanna"); },
       {"persons 5 vorname: \"Hans\" | \"Hanna\""}},
      {"two records, in part and slot order",
       [] {
         gm_Characters[kSecond].rivale = -4;
         gm_Characters[kFirst].verwandte[1] = 1020;
       },
       {"persons 5 verwandte[1]: 0 | 1020", "persons 9 rivale: 0 | -4"}},
      {"a record only one side holds", [] { gm_Characters[kSecond].slot = GM_SLOT_NONE; },
       {"persons 9 (record): present | (none)"}},
      {"a ware of a market", [] { gm_Maerkte[1].waren[3].preis = 12.5f; },
       {"markets -1 [1].waren[3].preis: 0 | 12.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    memset(gm_Maerkte, 0, sizeof gm_Maerkte);
    drv_Dump a = drv_DumpState(1, 1);
    c.change();
    drv_Dump b = drv_DumpState(1, 2);
    std::vector<drv_DumpDiff> diffs = drv_DumpCompare(a, b, 10);
    std::vector<std::string> lines;
    for (const drv_DumpDiff& d : diffs) lines.push_back(drv_DumpDiffText(d));
    EXPECT_EQ(lines, c.lines);
    EXPECT_NE(a.checksum, b.checksum);
    memset(gm_Maerkte, 0, sizeof gm_Maerkte);
  }
}

TEST_F(Dump, TheFileReadsBackAndABadOneIsRefused) {
  drv_Dump d = drv_DumpState(7, 3);
  std::vector<uint8_t> bytes = drv_DumpBytes(d);
  drv_Dump back;
  ASSERT_TRUE(drv_DumpParse(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.round, 7);
  EXPECT_EQ(back.machine, 3);
  EXPECT_EQ(back.checksum, d.checksum);
  EXPECT_TRUE(drv_DumpCompare(d, back, 10).empty());
  // Every cut is refused, so is a byte too many.
  for (size_t cut = 0; cut < bytes.size(); cut += bytes.size() / 97 + 1)
    EXPECT_FALSE(drv_DumpParse(bytes.data(), cut, &back)) << cut;
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(drv_DumpParse(longer.data(), longer.size(), &back));
  // Crafted header and record fields: magic, version, count, part, length.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  const size_t first = 24; // the first record: part, key, length
  const Case cases[] = {
      {"magic", 0, 0x12345678u},        {"version", 4, 2u},
      {"record count", 20, 0xffffffffu}, {"more records than there are", 20, uint32_t(d.records.size() + 1)},
      {"a length past the end", first + 5, 0x7fffffffu}, {"an oversized length", first + 5, DRV_DUMP_RECORD_MAX + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = bytes;
    memcpy(&bad[c.at], &c.value, 4);
    EXPECT_FALSE(drv_DumpParse(bad.data(), bad.size(), &back));
  }
  std::vector<uint8_t> bad = bytes;
  bad[first] = GM_CRC_TEILE; // a part that does not exist
  EXPECT_FALSE(drv_DumpParse(bad.data(), bad.size(), &back));
  EXPECT_FALSE(drv_DumpParse(nullptr, 0, &back));
}

} // namespace
