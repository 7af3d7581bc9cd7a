// The method table: registration, the .dfn reader with hostile files, the development INI
// built into a .dfn that loads to the same table, and the project's own INI.
#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ai/ai.h"
#include "ai/am_methods.h"
#include "ai/amt_helpers.h"
#include "host/system.h"
#include "platform/vfs.h"
#include "tests/ai/ai_fixture.h"
#include "tests/fixtures/dfn_writer.h"
#include "tests/fixtures/zip_writer.h"

namespace {

// Fixture for the table tests: a private temporary directory stands in for the game's file root.
// Load writes the bytes, mounts the root and reads them into the global am_Methods, which the
// tests then inspect. Since the table, the mounted root, the program directory and the mode flag
// are process-wide, TearDown puts the last three back before the next test.
class Methods : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    char tmpl[] = "/tmp/am_methods_XXXXXX";
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // string literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override {
    // The development tests clear this flag after their load, but a failing ASSERT returns before
    // that point, so it is cleared here as well.
    am_DevelopmentMode = false;
    host_SetProgramDir(nullptr);
    vfs_exit(0);
    // The directory goes after vfs_exit, so the file system is no longer mounted on it when its
    // files are deleted.
    std::filesystem::remove_all(root);
    Ai::TearDown();
  }
  // The file system's root holds the method file with these bytes (none: no file).
  int Load(const std::string* bytes) {
    // A pointer rather than a plain string lets a test tell an absent file (null) from a file of
    // zero bytes.
    if (bytes) {
      EXPECT_TRUE(fxd_WriteFile(root + "/ai/ai_data.dfn", *bytes));
    }
    EXPECT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
    return am_LoadMethods();
  }
  static std::string Gz(const std::string& s) {
    std::vector<uint8_t> z = zipw_Gzip(s);
    return std::string(z.begin(), z.end());
  }
  std::string root;
};

// Checks slots first to last against the pattern of the standard file, where the values follow
// from the index. For i = 16 that is short desire 16 % 14 = 2 with change 16 and long desire 17 %
// 14 = 3 with change -16. As the change differs in every record, a record read into the wrong slot
// shows up.
void expect_standard(int first, int last) {
  for (int i = first; i <= last; ++i) {
    const NpcMethod& m = am_Methods[i];
    EXPECT_EQ(m.id, i);
    EXPECT_STREQ(m.name, ("Method " + std::to_string(i)).c_str());
    EXPECT_EQ(m.shortEffects[0].desire, i % 14);
    EXPECT_EQ(m.shortEffects[0].change, float(i));
    EXPECT_EQ(m.longEffects[0].desire, (i + 1) % 14);
    EXPECT_EQ(m.longEffects[0].change, -float(i));
    // The comparison spans the whole array, so the effect slots not checked above must match in
    // the pending copy too.
    EXPECT_EQ(std::memcmp(m.pendingEffects, m.shortEffects, sizeof m.shortEffects), 0);
    EXPECT_NE(m.evaluate, nullptr);
  }
}

TEST_F(Methods, PlainAndGzipLoadAlike) {
  const std::string plain = fxd_StandardDfn();
  ASSERT_EQ(plain.size(), size_t(AM_DFN_SIZE));
  std::vector<std::string> forms = {plain, Gz(plain)};
  // The tool's own output is a third form, tried where gzip is installed; elsewhere the two
  // built-in forms suffice.
  if (zipw_HaveTool("gzip")) {
    std::vector<uint8_t> t = zipw_GzipTool("ai_data.dfn", plain);
    forms.emplace_back(t.begin(), t.end());
  }
  for (const std::string& f : forms) {
    ASSERT_EQ(Load(&f), 1);
    // Id 0 marks an empty slot, and slot 0 stays empty because method ids begin at 1.
    EXPECT_EQ(am_Methods[0].id, 0);
    expect_standard(1, 60);
    // Callbacks and masks come from registration.
    EXPECT_EQ(am_Methods[16].userMask, 0x003);
    EXPECT_EQ(am_Methods[23].userMask, 0x1c3);
    EXPECT_EQ(am_Methods[13].prepare, &am_PrepareNever);
    EXPECT_EQ(am_Methods[1].execute, &am_ExecuteDone);
    EXPECT_EQ(am_Methods[1].evaluate, &amt_EvalDefault);
  }
}

TEST_F(Methods, AShortFileKeepsTheRecordsBeforeItAndClearedEffectsAfter) {
  std::string s = fxd_StandardDfn();
  // One byte less cuts into the last record, so 1 to 59 are complete and 60 is not. The load
  // reports 0 and still keeps the complete ones.
  s.resize(size_t(AM_DFN_SIZE - 1));
  EXPECT_EQ(Load(&s), 0);
  expect_standard(1, 59);
  const NpcMethod& last = am_Methods[60];
  EXPECT_EQ(last.id, 60);
  // The record's own name would have been "Method 60"; this one comes from registration.
  EXPECT_STREQ(last.name, "Buergermeister Kerker");
  EXPECT_EQ(last.shortEffects[0].desire, 0);
  EXPECT_EQ(last.shortEffects[0].change, 0.0f);
  EXPECT_EQ(last.pendingEffects[0].desire, 0);
}

TEST_F(Methods, AMissingFileGivesAnEmptyTable) {
  EXPECT_EQ(Load(nullptr), 0);
  // Registration alone must not leave methods behind: without effects from a file the slots are
  // emptied again.
  for (const NpcMethod& m : am_Methods) EXPECT_EQ(m.id, 0);
  // The failure has to reach the caller of ai_Init too, and not stop at the method table.
  EXPECT_EQ(ai_Init(), 0);
  EXPECT_EQ(ai_WaffenLinie[0][0], 0);
}

TEST_F(Methods, AnEmptyFileFails) {
  const std::string empty;
  EXPECT_EQ(Load(&empty), 0);
}

// Hostile records: each case changes one record of the standard file.
struct Bad {
  const char* what;
  // Serves both as the position in the record vector and as the slot handed to check, so it must
  // lie in 1 to 60.
  int index;
  // Lambdas without captures convert to plain function pointers, which lets the cases stand in a
  // constant table.
  void (*change)(fxd_Record* r);
  void (*check)(const NpcMethod& m);
};

const Bad kBad[] = {
    {"a record with id 0 empties its slot", 5, [](fxd_Record* r) { r->id = 0; },
     [](const NpcMethod& m) { EXPECT_EQ(m.id, 0); }},
    {"another name is the one used", 9, [](fxd_Record* r) { r->name = "Schmiergeld"; },
     [](const NpcMethod& m) {
       EXPECT_EQ(m.id, 9);
       EXPECT_STREQ(m.name, "Schmiergeld");
     }},
    {"a desire byte above 13 is none with change 0", 12,
     [](fxd_Record* r) {
       // 14 is the first value past the desires 0 to 13. The change of 7 must vanish with it, or
       // an effect without a desire would keep a weight.
       r->short_effects[1] = {14, 7.0f};
       r->long_effects[2] = {0xfe, -3.0f};
     },
     [](const NpcMethod& m) {
       EXPECT_EQ(m.shortEffects[1].desire, 0xff);
       EXPECT_EQ(m.shortEffects[1].change, 0.0f);
       // The pending effects are a copy of the short ones, so the mended value has to arrive there
       // as well.
       EXPECT_EQ(m.pendingEffects[1].desire, 0xff);
       EXPECT_EQ(m.longEffects[2].desire, 0xff);
       EXPECT_EQ(m.longEffects[2].change, 0.0f);
     }},
    {"an id other than its index empties the slot", 7, [](fxd_Record* r) { r->id = 9; },
     [](const NpcMethod& m) {
       EXPECT_EQ(m.id, 0);
       // A null callback shows that the whole slot was emptied, registration included, and not
       // just its id.
       EXPECT_EQ(m.prepare, nullptr);
     }},
    {"an id beyond the table empties the slot", 8, [](fxd_Record* r) { r->id = 200; },
     [](const NpcMethod& m) { EXPECT_EQ(m.id, 0); }},
    {"a name of 32 bytes is kept terminated", 10, [](fxd_Record* r) { r->name = std::string(32, 'X'); },
     [](const NpcMethod& m) { EXPECT_EQ(std::string(m.name), std::string(32, 'X')); }},
    {"a change that is no number counts as 0", 11,
     [](fxd_Record* r) { r->short_effects[0].change = std::numeric_limits<float>::quiet_NaN(); },
     [](const NpcMethod& m) { EXPECT_EQ(m.shortEffects[0].change, 0.0f); }},
};

class BadRecord : public Methods, public ::testing::WithParamInterface<Bad> {};

// Builds the standard records, spoils one and loads the result. The load must still succeed, the
// spoiled slot must hold the mended value, and the records behind it must be read from their
// proper places.
TEST_P(BadRecord, IsMendedAsItEnters) {
  const Bad& b = GetParam();
  std::vector<fxd_Record> r(FXD_RECORDS);
  // Record 0 keeps its defaults, since no method has that id.
  for (int i = 1; i < FXD_RECORDS; ++i) {
    r[size_t(i)].id = uint8_t(i);
    r[size_t(i)].name = "Method " + std::to_string(i);
    r[size_t(i)].short_effects[0] = {uint8_t(i % 14), float(i)};
    r[size_t(i)].long_effects[0] = {uint8_t((i + 1) % 14), -float(i)};
  }
  b.change(&r[size_t(b.index)]);
  const std::string bytes = fxd_Dfn(r);
  ASSERT_EQ(Load(&bytes), 1) << b.what;
  b.check(am_Methods[b.index]);
  // With index 12, for example, slots 13 to 60 are compared, so a reader that lost its position at
  // the bad record would fail here.
  expect_standard(b.index + 1, 60);
}

INSTANTIATE_TEST_SUITE_P(Table, BadRecord, ::testing::ValuesIn(kBad));

TEST_F(Methods, RegistrationRefusesIdsOutsideTheTable) {
  NpcMethod m{};
  // The refused ids are the empty mark 0, the first one past the table and the largest a byte can
  // hold; 60 below is the last valid one.
  for (int id : {0, 61, 255}) {
    m.id = uint8_t(id);
    EXPECT_EQ(am_RegisterMethod(&m, false), 0);
  }
  m.id = 60;
  EXPECT_EQ(am_RegisterMethod(&m, false), 1);
  EXPECT_EQ(am_Methods[60].id, 60);
}

// ---- the development mode ----

const char* kIni =
    "; the method effects\r\n"
    "[Wohnsitz kaufen]\r\n"
    "ShortDesire1=wohnung\r\n"
    "ShortChange1=120.5\r\n"
    "LongDesire2=sicherheit\r\n"
    "LongChange2=-4\r\n"
    "[Bildung (Beruf)]\r\n"
    "ShortDesire1=BILDUNG\r\n"
    "ShortChange1=30\r\n"
    "ShortDesire2=Hunger\r\n"
    "ShortChange2=99\r\n"
    "ShortChange3=77\r\n"
    "[Wohnsitz upgraden (Credits)]\r\n"
    "LongDesire4=Geld\r\n"
    "LongChange4=2.25\r\n";

// Runs the whole development path: the INI is read from the program directory, the binary file is
// written under the mounted root, and a second load with the mode off must give the same table.
TEST_F(Methods, TheDevelopmentIniBuildsAFileThatLoadsToTheSameTable) {
  ASSERT_TRUE(fxd_WriteFile(root + "/prog/q7_ai_method.ini", kIni));
  host_SetProgramDir((root + "/prog").c_str());
  // The output root starts out empty, so the first load can take its effects from nowhere but the
  // INI.
  std::filesystem::create_directories(root + "/out");
  ASSERT_EQ(vfs_init((root + "/out").c_str(), VFS_MODE_KEEPCASE), 1);
  am_DevelopmentMode = true;
  ASSERT_EQ(am_LoadMethods(), 1);
  am_DevelopmentMode = false;

  const NpcMethod& w = am_Methods[16];
  // Keys count from 1 and array slots from 0: ShortDesire1 fills shortEffects[0], LongDesire2
  // fills longEffects[1].
  EXPECT_EQ(w.shortEffects[0].desire, 2);
  EXPECT_EQ(w.shortEffects[0].change, 120.5f);
  EXPECT_EQ(w.longEffects[1].desire, 11); // "sicherheit"
  EXPECT_EQ(w.longEffects[1].change, -4.0f);
  EXPECT_EQ(w.shortEffects[1].desire, 0xff);
  const NpcMethod& b = am_Methods[5];
  // The INI spells this desire in capitals and the others in lower or mixed case; the lookup has
  // to accept each spelling.
  EXPECT_EQ(b.shortEffects[0].desire, 8);
  EXPECT_EQ(b.shortEffects[1].desire, 0xff); // an unknown desire
  EXPECT_EQ(b.shortEffects[1].change, 0.0f);
  EXPECT_EQ(b.shortEffects[2].desire, 0xff); // a change without a desire
  EXPECT_EQ(b.shortEffects[2].change, 0.0f);
  EXPECT_EQ(am_Methods[18].longEffects[3].desire, 3);
  EXPECT_EQ(am_Methods[18].longEffects[3].change, 2.25f);
  EXPECT_EQ(am_Methods[1].shortEffects[0].desire, 0xff); // no section: no effects
  EXPECT_EQ(std::memcmp(w.pendingEffects, w.shortEffects, sizeof w.shortEffects), 0);

  // The second load overwrites the global table, so the first result is copied away for the
  // comparison.
  NpcMethod built[AM_METHODS];
  std::memcpy(built, am_Methods, sizeof built);
  // The file is gzip.
  std::ifstream f(root + "/out/ai/ai_data.dfn", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 2u);
  // 0x1f 0x8b are the two bytes that open every gzip stream.
  EXPECT_EQ(uint8_t(bytes[0]), 0x1f);
  EXPECT_EQ(uint8_t(bytes[1]), 0x8b);

  ASSERT_EQ(vfs_init((root + "/out").c_str(), VFS_MODE_KEEPCASE), 1);
  ASSERT_EQ(am_LoadMethods(), 1);
  for (int i = 0; i < AM_METHODS; ++i) {
    EXPECT_EQ(am_Methods[i].id, built[i].id);
    EXPECT_STREQ(am_Methods[i].name, built[i].name);
    for (int k = 0; k < AM_EFFECTS; ++k) {
      // The changes are compared exactly: 120.5 and 2.25 have exact float forms and must come back
      // from the file unrounded.
      EXPECT_EQ(am_Methods[i].shortEffects[k].desire, built[i].shortEffects[k].desire);
      EXPECT_EQ(am_Methods[i].shortEffects[k].change, built[i].shortEffects[k].change);
      EXPECT_EQ(am_Methods[i].longEffects[k].desire, built[i].longEffects[k].desire);
      EXPECT_EQ(am_Methods[i].longEffects[k].change, built[i].longEffects[k].change);
    }
  }
}

// ---- the project's own effects file ----

TEST_F(Methods, TheProjectIniNamesRegisteredMethodsAndDesiresAndBuildsAFileThatLoads) {
  // Read in binary mode from the source tree, so the line ends arrive as they are stored and the
  // copy written below is identical.
  std::ifstream in(std::string(VOBRA_SOURCE_DIR) + "/data/ai/q7_ai_method.ini", std::ios::binary);
  ASSERT_TRUE(in) << "data/ai/q7_ai_method.ini";
  std::stringstream text;
  text << in.rdbuf();
  // Registering without loading gives the method names that the section headings are checked
  // against.
  ASSERT_EQ(am_RegisterAllMethods(false), 1);
  std::set<std::string> names;
  for (int i = 1; i < AM_METHODS; ++i) names.insert(am_Methods[i].name);
  std::set<std::string> sections;
  std::string line;
  std::istringstream lines(text.str());
  while (std::getline(lines, line)) {
    // getline removes the line feed but leaves the carriage return, which would otherwise hide the
    // closing bracket and spoil the desire names.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      ASSERT_EQ(line.back(), ']') << line;
      std::string s = line.substr(1, line.size() - 2);
      EXPECT_TRUE(names.count(s)) << "no method named " << s;
      // insert reports false in second when the name was there already, which catches a repeated
      // section.
      EXPECT_TRUE(sections.insert(s).second) << "twice: " << s;
      continue;
    }
    size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << line;
    if (line.find("Desire") != std::string::npos) {
      EXPECT_LT(amt_GetDesireByName(line.substr(eq + 1).c_str()), 14) << line;
    }
  }
  // Sixty different headings, each a registered name, mean that no method is left without a
  // section.
  EXPECT_EQ(sections.size(), 60u);

  ASSERT_TRUE(fxd_WriteFile(root + "/prog/q7_ai_method.ini", text.str()));
  host_SetProgramDir((root + "/prog").c_str());
  std::filesystem::create_directories(root + "/out");
  ASSERT_EQ(vfs_init((root + "/out").c_str(), VFS_MODE_KEEPCASE), 1);
  am_DevelopmentMode = true;
  ASSERT_EQ(am_LoadMethods(), 1);
  am_DevelopmentMode = false;
  // Mounting the root again makes the last load read the file just built, so the checks below
  // judge what came through it.
  ASSERT_EQ(vfs_init((root + "/out").c_str(), VFS_MODE_KEEPCASE), 1);
  ASSERT_EQ(am_LoadMethods(), 1);
  // Every method serves something; the named examples serve what their names say.
  for (int i = 1; i < AM_METHODS; ++i) {
    bool serves = false;
    // The bound of 14 skips the 0xff slots, and the change must be positive: lowering a desire
    // does not count as serving it.
    for (const am_DesireEffect& e : am_Methods[i].shortEffects) serves = serves || (e.desire < 14 && e.change > 0);
    for (const am_DesireEffect& e : am_Methods[i].longEffects) serves = serves || (e.desire < 14 && e.change > 0);
    EXPECT_TRUE(serves) << am_Methods[i].name;
  }
  // Stricter than the loop above: the named examples must serve their desire through a short
  // effect, and a long one is not enough.
  auto serves = [](int id, uint8_t desire) {
    for (const am_DesireEffect& e : am_Methods[id].shortEffects)
      if (e.desire == desire && e.change > 0) return true;
    return false;
  };
  EXPECT_TRUE(serves(16, 2)) << "Wohnsitz kaufen: WOHNUNG";
  EXPECT_TRUE(serves(51, 3)) << "Kredit Nehmen: GELD";
  EXPECT_TRUE(serves(1, 1)) << "DummyUnversehrtheit";
  EXPECT_TRUE(serves(8, 12)) << "DummyFortpflanzung";
}

} // namespace
