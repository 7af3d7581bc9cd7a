// The town definition reader: defaults, neighbours, lists cut to their groups, names of
// prototypes, refused town names; the integer lists; the town's info text.
#include <cstring>
#include <functional>
#include <string>

#include "gamestate/gm.h"
#include "locations/lc_init.h"
#include "host/system.h"
#include "tests/locations/lc_fixture.h"

namespace {

using lct::Town;

// One row of the table: the files are written first, then the home town is read once, and check
// looks at what the read left in the global gm_Staedte.
struct IniCase {
  const char* what;
  const char* home; // the home town's file, null: none
  // A row that lists fewer than four leaves the rest as null pairs, which the test skips.
  const char* neighbours[4][2]; // name and file text of the neighbours written
  const char* read;             // the name read
  std::function<void()> check;
};

// Each row of kIniCases runs as a test of its own with its own fixture object.
class StadtIni : public Town, public ::testing::WithParamInterface<IniCase> {};

TEST_P(StadtIni, FillsTheTownRecords) {
  const IniCase& c = GetParam();
  Open();
  // The file goes under the very name that is read, so a null home leaves the reader without a
  // file.
  if (c.home) WriteIni(c.read, c.home);
  for (const auto& n : c.neighbours)
    if (n[0]) WriteIni(n[0], n[1]);
  // The result is 1 for every row, the missing file included, so it does not tell whether a file
  // was found; only check does.
  EXPECT_EQ(init_ReadStadtIni(c.read, 0), 1);
  c.check();
}

const IniCase kIniCases[] = {
    {"a missing file gives the defaults", nullptr, {}, "Nirgendwo", [] {
       const gm_Stadt& s = gm_Staedte[0];
       EXPECT_STREQ(s.name, "Unknown");
       // The unary plus hands EXPECT_EQ a temporary value instead of a reference to the record's
       // field, and makes a byte print as a number.
       EXPECT_EQ(+s.historie_start, 1400);
       EXPECT_EQ(+s.historie_ende, 1400);
       EXPECT_EQ(+s.waehrung, lct::kGulden);
       EXPECT_EQ(+s.max_player, 4);
       EXPECT_EQ(+s.kurve_a[9].jahr, 1400);
       // An empty name marks a record that no town was read into.
       EXPECT_EQ(gm_Staedte[1].name[0], 0);
     }},
    {"four neighbours read three, blanks before a name skipped and after it kept",
     "[A - ALLGEMEIN]\r\nStadtname=Augsburg\r\nNachbarStadt=Bremen,  Koeln,Ulm ,Wien\r\nMaxPlayer=2\r\n",
     {{"Bremen", "[A - ALLGEMEIN]\nStadtname=Bremen\nMaxPlayer=7\n"},
      {"Koeln", "[A - ALLGEMEIN]\nStadtname=Koeln\n"},
      {"Ulm ", "[A - ALLGEMEIN]\nStadtname=UlmMitBlank\n"},
      {"Wien", "[A - ALLGEMEIN]\nStadtname=Wien\n"}},
     "Augsburg", [] {
       EXPECT_STREQ(gm_Staedte[0].name, "Augsburg");
       EXPECT_STREQ(gm_Staedte[1].name, "Bremen");
       EXPECT_STREQ(gm_Staedte[2].name, "Koeln");
       // The file named with the trailing blank holds a different Stadtname, so this text proves
       // that the blank was part of the name looked up.
       EXPECT_STREQ(gm_Staedte[3].name, "UlmMitBlank");
       // The neighbour's keys do not reach the home town's read after it.
       EXPECT_EQ(+gm_Staedte[0].max_player, 2);
       EXPECT_EQ(+gm_Staedte[1].max_player, 7);
     }},
    {"a law list longer than its group is cut, the next group keeps its place",
     "[f - gesetze]\nverfassungsgesetze=1,2,3,4,5,6,7,8,9,10,11,12,13,14\nFinanzgesetze=-5, +6\n", {}, "Gesetz", [] {
       const gm_Stadt& s = gm_Staedte[0];
       // Fourteen values are given for a group of twelve: words 0 to 11 take 1 to 12, while 13 and
       // 14 are dropped.
       EXPECT_EQ(+s.gesetze[11], 12);
       EXPECT_EQ(+s.gesetze[12], -5); // the finance group begins at word 12
       EXPECT_EQ(+s.gesetze[13], 6);
       EXPECT_EQ(+s.gesetze[14], 0);
     }},
    {"an Umland line with only a building sets the building, no number, no goods",
     "[E - UMLAND]\nUmland0=gb_MINE\nUmland1=gb_MINE, 3, ob_TALER, ob_NICHTS\n", {}, "Umland", [] {
       const gm_Stadt& s = gm_Staedte[0];
       EXPECT_EQ(+s.umland[0].gebaeude, lct::kMine);
       // The fields after the building are optional, and those left out read as 0.
       EXPECT_EQ(+s.umland[0].anzahl, 0);
       EXPECT_EQ(+s.umland[0].waren[0], 0);
       EXPECT_EQ(+s.umland[1].anzahl, 3);
       EXPECT_EQ(+s.umland[1].waren[0], lct::kTaler);
       // A name that matches no prototype gives 0, just like an absent one.
       EXPECT_EQ(+s.umland[1].waren[1], 0);
     }},
    {"a name shorter than three characters gives prototype 0",
     "[A - ALLGEMEIN]\nWaehrung=ob\n[KONTOR]\nImport=ob_TALER,x,ob_GOLDGULDEN\nExport=\"ob_TALER\"\n", {}, "Kurz",
     [] {
       const gm_Stadt& s = gm_Staedte[0];
       EXPECT_EQ(+s.waehrung, 0);
       EXPECT_EQ(+s.import_waren[0], lct::kTaler);
       // The short name still uses up its place, so the third name lands at index 2 and does not
       // move up.
       EXPECT_EQ(+s.import_waren[1], 0);
       EXPECT_EQ(+s.import_waren[2], lct::kGulden);
       // The quotes around the value are not part of the name.
       EXPECT_EQ(+s.export_waren[0], lct::kTaler);
     }},
    {"weather, privileges, curves and positions",
     "[A - ALLGEMEIN]\nKartenPosition=12,-34\nKartenOffset= 5, 6\nGlaube=1\nLand=3\nSprache=2\n"
     "[A - EINWOHNER]\nEinwohner_1=1410,2500\n[B - WETTER]\nRegenwahrscheinlichkeit=10,20,30,40\n"
     "Zufrierenwahrscheinlichkeit=7\n[C - PRIVILEGIEN]\nPrivilegien=1,0,1,0,0,0,0,0,0,0,300\n",
     {}, "Wetter", [] {
       const gm_Stadt& s = gm_Staedte[0];
       EXPECT_EQ(+s.karten_position[1], -34);
       EXPECT_EQ(+s.karten_offset[0], 5);
       EXPECT_EQ(+s.karten_offset[1], 6);
       EXPECT_EQ(+s.glaube, 1);
       EXPECT_EQ(+s.land, 3);
       // The number in the key Einwohner_1 picks point 1 of the curve; the value gives the year,
       // then the figure.
       EXPECT_EQ(+s.kurve_a[1].jahr, 1410);
       EXPECT_EQ(+s.kurve_a[1].wert, 2500);
       EXPECT_EQ(+s.regen[3], 40);
       EXPECT_EQ(+s.zufrieren, 7);
       EXPECT_EQ(+s.privilegien[2], 1);
       // The entry is one byte wide, so 300 wraps to 300 - 256 = 44.
       EXPECT_EQ(+s.privilegien[10], uint8_t(300));
     }},
    {"a neighbour name that could leave the cities folder is not read",
     "[A - ALLGEMEIN]\nStadtname=Heim\nNachbarStadt=../Heim,Bremen,a\\b,C:x\n",
     {{"Bremen", "[A - ALLGEMEIN]\nStadtname=Bremen\n"}}, "Heim", [] {
       // A refused name leaves its own record empty instead of closing the gap: Bremen, second in
       // the list, stays in record 2.
       EXPECT_EQ(gm_Staedte[1].name[0], 0);
       EXPECT_STREQ(gm_Staedte[2].name, "Bremen");
       EXPECT_EQ(gm_Staedte[3].name[0], 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, StadtIni, ::testing::ValuesIn(kIniCases));

TEST_F(Town, RefusedHomeTownKeepsTheDefaultsAndIsReported) {
  Open();
  WriteIni("x", "[A - ALLGEMEIN]\nStadtname=Falsch\n");
  host_ClearMessageBoxes();
  // The last part of the path names the file just written, so the name "Falsch" would show if the
  // path were followed.
  EXPECT_EQ(init_ReadStadtIni("../cities/x", 0), 1);
  EXPECT_STREQ(gm_Staedte[0].name, "Unknown");
  // A null name is handled like a refused one: the result is 1 and the defaults stand.
  EXPECT_EQ(init_ReadStadtIni(nullptr, 0), 1);
  EXPECT_STREQ(gm_Staedte[0].name, "Unknown");
}

// The count is the number of pieces between commas, limited to n. A piece without a number counts
// and gives 0, so "x,,5" yields three values and an empty text yields one.
TEST(ParseIntList, SignsBlanksAndLimit) {
  struct Case {
    const char* text;
    int32_t n;
    int32_t count;
    int32_t values[4];
  } cases[] = {
      {"1,2,3", 4, 3, {1, 2, 3, 0}},
      {" -7, +8,  9", 4, 3, {-7, 8, 9, 0}},
      {"1,2,3,4,5", 2, 2, {1, 2, 0, 0}},
      {"", 4, 1, {0, 0, 0, 0}},
      {"x,,5", 4, 3, {0, 0, 5, 0}},
  };
  for (const Case& c : cases) {
    // Zeroed so that the places beyond the count can be compared with the zeros in the table.
    int32_t out[4] = {};
    EXPECT_EQ(init_ParseIntList(c.text, out, c.n), c.count) << c.text;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.values[i]) << c.text << " " << i;
  }
  // A piece longer than 255 characters is cut, not read past the buffer.
  std::string longer(400, '1');
  int32_t v = 0;
  // Even cut to 255 digits the number exceeds 32 bits, so just the count is checked, not the
  // value.
  EXPECT_EQ(init_ParseIntList(longer.c_str(), &v, 1), 1);
}

TEST(StadtInfoText, WithoutTheLabelTheTownName) {
  char out[64];
  init_GetStadtInfoText("Augsburg", out, sizeof out);
  EXPECT_STREQ(out, "Augsburg");
  // Four bytes hold three characters and the terminator.
  init_GetStadtInfoText("Augsburg", out, 4);
  EXPECT_STREQ(out, "Aug");
}

} // namespace
