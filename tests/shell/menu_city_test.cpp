// The city choice over templates written here and a map table of dummies: the template list
// with its unreadable and unsafe files skipped, the fifth town preselected, a click on a town
// point, the description of the demo town.
#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "display/io_layout.h"
#include "engine3d/d3.h"
#include "gamestate/savegame/ls_savegame.h"
#include "platform/vfs.h"
#include "shell/menus/new_game.h"
#include "tests/shell/menu_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_win.h"

namespace {

using namespace menu_test;

const sv_ScreenId kCity = sv_ScreenIdOf(main_ChooseStadt);

std::vector<std::string> g_stock, g_spots;
std::string g_tooltip_vobra, g_description;
d3_Object* g_pick = nullptr;

d3_Object* make_stock(d3_Object*, const d3_Vec3* pos, const d3_Vec3*, const char* name) {
  d3_Object* o = SpawnObject(D3_TYPE_DUMMY, name);
  if (!o) return nullptr;
  d3_SetObjectPos(o, pos);
  d3_LinkRoot(o);
  g_stock.push_back(name);
  return o;
}

class CityChoice : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    root = dir + "/root";
    MakeRoot();
    g_stock.clear();
    g_spots.clear();
    g_tooltip_vobra.clear();
    g_description.clear();
    g_pick = nullptr;
    main_MenuOp.d3_CreateObjectFromStock = make_stock;
    main_MenuOp.RegisterStatusText = [](d3_Object*, const char* name, const char* tip) {
      g_spots.push_back(name);
      if (std::string(name) == "stadt_Vobra") g_tooltip_vobra = tip;
    };
    main_MenuOp.d3_PickObject = [](int32_t) { return g_pick; };
  }
  void TearDown() override {
    vfs_init(ls_Start.gfx_path, VFS_MODE_UPPER);
    MenuTest::TearDown();
  }
  // A network template naming the town, written as the save game writes its header.
  void Template(const char* file, const char* town) {
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    snprintf(gm_Staedte[sv_CurrentStadt].name, sizeof gm_Staedte[0].name, "%s", town);
    std::string path = std::string("gamedata/network/") + file;
    tp_vfs_file* f = vfs_Tfopen(path.c_str(), "wb", vfs_Root);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ls_WriteHeader(f, LS_FLAG_TEMPLATE | LS_FLAG_NETWORK), 1);
    vfs_fclose(f);
  }
  // The towns of the map table, each a dummy at its own place.
  static void Dummies(std::initializer_list<const char*> towns) {
    d3_Hook.d3_SetUniverse(0, false);
    float x = 0;
    for (const char* town : towns) {
      std::string name = std::string("dummy_") + town;
      d3_Object* d = SpawnObject(D3_TYPE_DUMMY, name.c_str());
      ASSERT_NE(d, nullptr);
      d3_SetObjectPos3f(d, x += 100.0f, 0.0f, 0.0f);
      d3_LinkRoot(d);
    }
  }
  // The templates' tree, with a copy of the demo data's forms.
  void MakeRoot() {
    ftree_Remove(root);
    ASSERT_TRUE(ftree_MakeDirs(root + "/gamedata/network"));
    std::error_code error;
    std::filesystem::copy(VOBRA_GAMEDATA_BASE "forms", root + "/forms", std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
  }
  void Rescan() { ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1); }
  std::string root;
};

TEST_F(CityChoice, TheListSkipsUnreadableFilesAndUnsafeNames) {
  Template("a.NET", "Alpha");
  Template("b.NET", "../Up");
  Template("d.NET", "C:Drive");
  Template("e.NET", "Back\\Slash");
  Template("f.NET", "");
  Template("g.NET", "Abcdefghijklmnopqrstuvwxyz01234"); // the longest a header holds
  Template("h.NET", "Vobra");
  Template("i.TXT", "Other");
  ASSERT_TRUE(ftree_WriteFile(root + "/gamedata/network/c.NET", "written by a text editor\n"));
  ASSERT_TRUE(ftree_WriteFile(root + "/gamedata/network/j.NET", ""));
  Rescan();
  char names[MAIN_MAX_TOWNS][MAIN_TOWN_NAME + 1];
  int32_t n = main_ListStadtTemplates(MAIN_NET_DIR, MAIN_NET_EXT, names, MAIN_MAX_TOWNS);
  std::vector<std::string> got(names, names + n);
  std::vector<std::string> want = {"Alpha", "Abcdefghijklmnopqrstuvwxyz01234", "Vobra"};
  EXPECT_EQ(got, want);
  // A full table takes no more than it has room for.
  EXPECT_EQ(main_ListStadtTemplates(MAIN_NET_DIR, MAIN_NET_EXT, names, 2), 2);
  EXPECT_EQ(main_ListStadtTemplates("gamedata/nowhere", MAIN_NET_EXT, names, MAIN_MAX_TOWNS), 0);
}

TEST_F(CityChoice, TheFifthTownIsPreselectedAndAClickSelectsAnother) {
  struct Case {
    const char* name;
    std::vector<const char*> towns;
    bool click_vobra;
    const char* city; // the current city afterwards
    size_t pennants;
    const char* settings = "Keep"; // the settings' town before
    const char* described = "Keep"; // without a selection
  } cases[] = {
      {"five towns: the fifth", {"Alpha", "Beta", "Gamma", "Delta", "Vobra"}, false, "Vobra", 1},
      {"four towns: none", {"Alpha", "Beta", "Gamma", "Vobra"}, false, "Keep", 0},
      {"a click on the demo town", {"Alpha", "Vobra"}, true, "Vobra", 0},
      // A settings' town with format codes is shown as it stands, its codes unrun.
      {"four towns, codes in the settings' town", {"Alpha", "Beta", "Gamma", "Vobra"}, false, "%s$C%ia[x]", 0,
       "%s$C%ia[x]", "%s$C%ia[x]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeRoot();
    char file[] = "a.NET";
    for (const char* town : c.towns) {
      Template(file, town);
      ++file[0];
    }
    Rescan();
    d3_Hook.d3_SetUniverse(0, false);
    d3_ClearUniverse();
    std::vector<std::string> upper;
    for (const char* town : c.towns) {
      std::string u = town;
      for (char& ch : u) ch = char(toupper(uint8_t(ch)));
      upper.push_back(u);
    }
    for (const std::string& u : upper) Dummies({u.c_str()});
    g_stock.clear();
    g_spots.clear();
    g_description.clear();
    g_steps.clear();
    g_next = 0;
    snprintf(ls_Settings.stadt, sizeof ls_Settings.stadt, "%s", c.settings);
    if (c.click_vobra) {
      Probe(kCity, [] { g_pick = d3_FindObject(nullptr, D3_WALK_ALL, "stadt_Vobra", nullptr); });
      Left(kCity);
    }
    Probe(kCity, [] {
      for (int32_t slot = 1; slot < D2_MAX_FORMS; ++slot)
        if (const d2_Form* f = d2_GetForm(slot); f && strcmp(f->name, MAIN_FORM_CITY) == 0)
          if (const d2_Win* w = d2_GetWin(f->windows[1]); w && w->text) g_description = w->text;
    });
    Key(kCity, kReturn);
    EXPECT_EQ(main_ChooseStadt(0, 1), 1);
    ExpectAllPlayed();
    EXPECT_STREQ(ls_Settings.stadt, c.city);
    EXPECT_EQ(g_spots.size(), c.towns.size());
    EXPECT_EQ(std::count(g_stock.begin(), g_stock.end(), std::string(MAIN_STOCK_PENNANT)), long(c.pennants));
    EXPECT_EQ(g_tooltip_vobra, "Vobra, a small market town");
    if (std::string(c.city) == "Vobra") {
      EXPECT_NE(g_description.find("river crossing"), std::string::npos) << g_description;
    } else {
      // No point selected: the town OK keeps is still named (these have no texts); its format
      // codes stand as text, in the stand-ins the window keeps for % and $.
      std::string shown = c.described;
      for (char& ch : shown) ch = ch == '%' ? char(IO_CHAR_PERCENT) : ch == '$' ? char(IO_CHAR_DOLLAR) : ch;
      EXPECT_EQ(g_description, shown);
    }
    // The points and the pennant went with the screen; the dummies stay.
    EXPECT_EQ(d3_FindObject(nullptr, D3_WALK_ALL, "stadt_Vobra", nullptr), nullptr);
    EXPECT_NE(d3_FindObject(nullptr, D3_WALK_ALL, "dummy_VOBRA", nullptr), nullptr);
    g_pick = nullptr;
  }
}

} // namespace
