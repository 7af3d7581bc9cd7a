// towncheck on the demo town file and on copies broken one way each: the good one passes,
// every broken one fails with its fault named. The prototype tables are checked on copies of
// the built ones with one byte of a record changed.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gamestate/gm.h"
#include "tests/fixtures/file_tree.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* what;
  const char* from; // text replaced in the demo file ("" appends `to`)
  const char* to;
  const char* fault; // the line towncheck prints, "" when it passes
};

const Case kCases[] = {
    {"the demo town passes", "", "", ""},
    {"an unknown currency name", "Waehrung=ob_Gulden", "Waehrung=ob_Kreuzer", "resolves to prototype 0"},
    {"a currency not of class 9", "Waehrung=ob_Gulden", "Waehrung=ob_STADTKASSE", "not of class 9"},
    {"a law list longer than its group", "Verfassungsgesetze=1,0,1,0", "Verfassungsgesetze=1,2,3,4,5,6,7,8,9,10,11,12,13",
     "longer than its group"},
    {"a neighbour without its file", "MaxPlayer=2", "MaxPlayer=2\nNachbarStadt=Bremen", "neighbour without its file"},
    {"MaxPlayer above 8", "MaxPlayer=2", "MaxPlayer=9", "MaxPlayer outside"},
    {"curve years not rising", "Einwohner_3=1460,3200", "Einwohner_3=1430,3200", "not rising"},
    {"an Umland building that is no prototype", "", "\n[E - UMLAND]\nUmland0=gb_Nirgends, 2\n", "prototype 0"},
    {"a town name with no value", "Stadtname=Augsburg", "Stadtname=", "no town name"},
};

// Runs the check on a town file and a data folder; the exit status and what it printed.
int run_check(const std::string& root, const std::string& data, std::string* said) {
  std::string out = root + "/out.txt";
  std::string cmd = std::string("'") + VOBRA_TOWNCHECK + "' '" + root + "/' '" + data + "' > '" + out + "' 2>&1";
  int rc = std::system(cmd.c_str());
  *said = ftree_ReadFile(out);
  return rc;
}

// The check on a tree, which it then removes: it passes, or it fails naming the fault.
void check_tree(const std::string& root, const char* fault) {
  std::string said;
  const int rc = run_check(root, VOBRA_GAMEDATA_DIR, &said);
  ftree_Remove(root);
  if (!fault[0]) {
    EXPECT_EQ(rc, 0) << said;
  } else {
    EXPECT_NE(rc, 0) << said;
    EXPECT_NE(said.find(fault), std::string::npos) << said;
  }
}

class TownCheck : public ::testing::TestWithParam<Case> {};

TEST_P(TownCheck, FaultsAreFound) {
  const Case& c = GetParam();
  std::string text = ftree_ReadFile(VOBRA_TOWN_SOURCE);
  ASSERT_FALSE(text.empty());
  if (c.from[0]) {
    size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
  } else {
    text += c.to;
  }
  std::string root = ftree_MakeTemp("towncheck");
  ASSERT_TRUE(ftree_WriteFile(root + "/gamedata/cities/Augsburg.ini", text));
  check_tree(root, c.fault);
}

INSTANTIATE_TEST_SUITE_P(Copies, TownCheck, ::testing::ValuesIn(kCases));

// The demo town set up from its built scene file: its floor's pictures must be in the tree.
struct FloorCase {
  const char* what;
  bool pictures; // the built textures copied into the tree
  const char* fault;
};

const FloorCase kFloorCases[] = {
    {"the floor's pictures are there", true, ""},
    {"the floor's pictures are missing", false, "a floor texture without its picture"},
};

class FloorCheck : public ::testing::TestWithParam<FloorCase> {};

TEST_P(FloorCheck, AFloorWithoutItsPicturesFails) {
  const FloorCase& c = GetParam();
  namespace fs = std::filesystem;
  const fs::path built = fs::path(VOBRA_GAMEDATA_DIR).parent_path().parent_path();
  std::string root = ftree_MakeTemp("towncheck");
  ASSERT_TRUE(ftree_WriteFile(root + "/gamedata/cities/Augsburg.ini", ftree_ReadFile(VOBRA_TOWN_SOURCE)));
  const std::string scene = ftree_ReadFile((built / "scenes" / "stadt_Augsburg.ed3").string());
  ASSERT_FALSE(scene.empty());
  ASSERT_TRUE(ftree_WriteFile(root + "/gamedata/scenes/stadt_Augsburg.ed3", scene));
  if (c.pictures) {
    std::error_code ec;
    fs::copy(built / "textures", root + "/gamedata/textures", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  check_tree(root, c.fault);
}

INSTANTIATE_TEST_SUITE_P(Scenes, FloorCheck, ::testing::ValuesIn(kFloorCases));

// The buildings' object groups in the tree: the residence and every new player's first workshop
// must have one to be built as.
struct GroupCase {
  const char* what;
  const char* left_out; // a built group file not copied, "" for none
  const char* fault;
};

const GroupCase kGroupCases[] = {
    {"all groups there", "", ""},
    {"the residence's group missing", "gb_WOHNSITZ.ogr", "has no object group: 4 Wohnsitz"},
    {"the carpentry's groups missing", "gb_SCHREINEREI", "has no object group: 41 Schreinerei"},
};

class GroupCheck : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupCheck, ABuildingANewPlayerMayBuildHasItsGroup) {
  const GroupCase& c = GetParam();
  namespace fs = std::filesystem;
  const fs::path built = fs::path(VOBRA_GAMEDATA_DIR).parent_path().parent_path() / "gebaeude";
  std::string root = ftree_MakeTemp("towncheck");
  ASSERT_TRUE(ftree_WriteFile(root + "/gamedata/cities/Augsburg.ini", ftree_ReadFile(VOBRA_TOWN_SOURCE)));
  int copied = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(built, ec)) {
    const std::string name = e.path().filename().string();
    if (c.left_out[0] && name.rfind(c.left_out, 0) == 0) continue;
    ASSERT_TRUE(ftree_WriteFile(root + "/gamedata/gebaeude/" + name, ftree_ReadFile(e.path().string())));
    ++copied;
  }
  ASSERT_GT(copied, 0);
  std::string said;
  int rc = run_check(root, VOBRA_GAMEDATA_DIR, &said);
  ftree_Remove(root);
  if (!c.fault[0]) {
    EXPECT_EQ(rc, 0) << said;
  } else {
    EXPECT_NE(rc, 0) << said;
    EXPECT_NE(said.find(c.fault), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, GroupCheck, ::testing::ValuesIn(kGroupCases));

// One change to a built building or object prototype record.
struct ProtCase {
  const char* what;
  bool building; // A_Geb.dat, else A_Obj.dat
  int prototype;
  size_t offset; // within the record
  int value;     // the byte written there
  const char* fault;
};

constexpr size_t kKlasse = offsetof(gm_GebaeudeProt, klasse);
constexpr size_t kBeruf0 = offsetof(gm_GebaeudeProt, berufe);
constexpr size_t kInput0 = offsetof(gm_ObjektProt, inputs);

const ProtCase kProtCases[] = {
    {"a garden of the churches' class", true, 30, kKlasse, 7, "30 Garten has class 7, the gardens are class 11"},
    {"a residence where the lodgings belong", true, 1, kKlasse, 2, "1 Huette has class 2, the workers' lodgings are class 1"},
    {"a town store of the wells' class", true, 68, kKlasse, 3, "68 Stadtlager has class 3 outside its prototypes"},
    {"a town hall off its prototypes", true, 40, kKlasse, 15, "40 Rathaus has class 15 outside its prototypes"},
    {"a church off its prototypes", true, 41, kKlasse, 7, "41 Schreinerei has class 7 outside its prototypes"},
    {"the smiths without a workshop", true, 50, kBeruf0 + 0, 0, "no workshop for a profession group of the new game: group 1"},
    {"a product made of a good the market lacks", false, 347, kInput0, 84, "input the market does not trade"},
    {"a product without inputs", false, 353, kInput0, 0, "a product without inputs"},
    {"a line's own material made from nothing", false, 469, kInput0, 0, ""},
};

class PrototypeCheck : public ::testing::TestWithParam<ProtCase> {};

TEST_P(PrototypeCheck, NumbersUsedAgainstTheirMeaningFail) {
  const ProtCase& c = GetParam();
  std::string root = ftree_MakeTemp("towncheck");
  ASSERT_TRUE(ftree_WriteFile(root + "/gamedata/cities/Augsburg.ini", ftree_ReadFile(VOBRA_TOWN_SOURCE)));
  std::string geb = ftree_ReadFile(std::string(VOBRA_GAMEDATA_DIR) + "A_Geb.dat");
  std::string obj = ftree_ReadFile(std::string(VOBRA_GAMEDATA_DIR) + "A_Obj.dat");
  std::string& file = c.building ? geb : obj;
  size_t at = size_t(c.prototype) * (c.building ? sizeof(gm_GebaeudeProt) : sizeof(gm_ObjektProt)) + c.offset;
  ASSERT_LT(at + 1, file.size());
  file[at] = char(c.value);
  if (!c.building && c.offset == kInput0) file[at + 1] = 0; // the input's high byte
  if (c.building && c.offset == kBeruf0)
    for (size_t i = 0; i < 6; ++i) file[at + i] = 0; // none of the six professions
  std::string data = root + "/data/";
  ASSERT_TRUE(ftree_WriteFile(data + "A_Geb.dat", geb));
  ASSERT_TRUE(ftree_WriteFile(data + "A_Obj.dat", obj));
  std::string said;
  int rc = run_check(root, data, &said);
  ftree_Remove(root);
  if (!c.fault[0]) {
    EXPECT_EQ(rc, 0) << said;
    return;
  }
  EXPECT_NE(rc, 0) << said;
  EXPECT_NE(said.find(c.fault), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Records, PrototypeCheck, ::testing::ValuesIn(kProtCases));

} // namespace
