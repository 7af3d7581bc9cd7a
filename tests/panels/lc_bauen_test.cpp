// The placement mode and the build menu with recorders in place of the frame driver, the
// boxes, the status line, the tint, the mouse over the walk grid, the money checks and the
// request: group variants, the preview on and off a site, the question, cancelling, the menu's
// kinds and lists, and the request's bytes.
#include "panels/lc_bauen.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions/he_types.h"
#include "engine3d/d3.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "host/system.h"
#include "locations/lc_bauplatz.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "shell/master.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/model_records.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/fixtures/scene_writer.h"
#include "units/d2.v1/d2_input.h"

#include <gtest/gtest.h>

namespace {

// Runs the placement mode (lc_GebaeudeAusrichten) and the build menu (lc_GebBauen) as plain calls
// that return when their loop ends. The Building fixture fills lc_BauOp with recorders; master
// plays the frame driver and calls g_script once per frame, so a test decides by frame number what
// is clicked, pressed or pointed at. The recorders write to the g_ globals, which SetUp resets and
// the tests read after the call. Most menu tests put place in the ausrichten slot, so the menu is
// tried apart from the real placement. A test that runs a loop more than once must set g_frame
// back to 0 itself.
constexpr int kHuette = 1, kWohnsitz = 4, kRathaus = 36, kSchreinerei = 41;

struct Box {
  int32_t text;
  std::vector<io_Arg> args;
  std::string first; // the first argument when it is a string, copied while it lives
};

// Called with the number of the current frame, counted from 0. Tests often capture their locals by
// reference, so a script is only good while its test runs.
std::function<void(int frame)> g_script;
// After a loop ends this is the number of frames it ran: a click in frame 3 that closes the mode
// leaves 4 here.
int g_frame = 0;
std::vector<Box> g_boxes;
int32_t g_answer = 1;
std::vector<int32_t> g_status; // text ids, -2 for the blank
std::vector<std::string> g_tints;
bool g_mouse_valid = false;
d3_Vec3 g_mouse{};
bool g_money = true;
int g_money_checks = 0;
std::vector<HE_request> g_requests;
int g_placements = 0;
d3_Object* g_site = nullptr;
std::string g_path;
std::vector<std::string> g_preview_seen; // root names of the scene while the mode runs

// Returns false to end the loop that called it. A pending close request is used up first and
// counts no frame, so g_frame holds only frames whose script could act.
bool master(sv_ScreenId, int32_t) {
  if (sv_MasterCloseCount > 0) {
    sv_MasterCloseCount = 0;
    return false;
  }
  // Stops a loop that ignores its closing input, so the test fails instead of hanging.
  if (g_frame > 60) {
    ADD_FAILURE() << "the loop did not end";
    return false;
  }
  // Clicks and buttons last one frame only, so they are wiped before the script sets new ones.
  // inp_LastKey is not wiped here; a script that presses a key has to release it too.
  std::memset(&inp_Frame, 0, sizeof inp_Frame);
  d2_ClickId = -1;
  if (g_script) g_script(g_frame);
  ++g_frame;
  return true;
}
// Gives the same g_answer to each box, whether it asks something or only tells something. The
// first string argument is copied because the caller's text buffer need not outlive the call.
int32_t box(io_TextRef text, int32_t, std::span<const io_Arg> args) {
  g_boxes.push_back({text.id, std::vector<io_Arg>(args.begin(), args.end()),
                     !args.empty() && args[0].text.s ? std::string(args[0].text.s) : std::string()});
  return g_answer;
}
// A single blank becomes -2 and any other literal string -3, so an unexpected literal cannot be
// mistaken for a text id.
void status(io_TextRef text) { g_status.push_back(text.s ? (std::strcmp(text.s, " ") == 0 ? -2 : -3) : text.id); }
// Without a valid position the caller's vector stays untouched and the result is false.
bool mouse(d3_Vec3* out) {
  if (g_mouse_valid) *out = g_mouse;
  return g_mouse_valid;
}
// Writes entries such as "huette_A:64,192,64". The tests look for the colour part alone, because
// the name depends on the variant shown.
void tint(d3_Object* obj, uint8_t r, uint8_t g, uint8_t b) {
  g_tints.push_back(std::string(obj->name) + ":" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
}
// Shares its counter and its answer with geld_lager, so a test counts money checks whichever of
// the two is asked.
bool geld(gm_Character*, int32_t, int32_t) {
  ++g_money_checks;
  return g_money;
}
bool geld_lager(const gm_ObjektInst*, gm_ListHead, int32_t, int32_t) {
  ++g_money_checks;
  return g_money;
}
// Keeps a full copy, since the pointer may not outlive the call, and returns 0.
int32_t request(const HE_request* r) {
  g_requests.push_back(*r);
  return 0;
}
// Takes the place of the whole placement mode. Without a site it returns nullptr and an empty
// path, as the real one does when it is cancelled.
d3_Object* place(int, char* path) {
  ++g_placements;
  std::snprintf(path, LC_BAU_PFAD, "%s", g_site ? g_path.c_str() : "");
  // The right click stays in the shared input frame when the menu gets control back. The menu must
  // not take it for its own closing click.
  inp_Frame.right_released = 1; // the placement's own closing click
  return g_site;
}

// The -1 lets the walk go on to the next object, so one walk collects all the names.
int32_t roots_cb(d3_Object* obj, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(obj->name);
  return -1;
}
// Shows what stands in the scene right now. With only the fixture's two sites the list has two
// names, which is how tests see that the preview and the pennants were removed.
std::vector<std::string> roots() {
  std::vector<std::string> names;
  d3_WalkObjects(&d3_Universes[0], nullptr, D3_WALK_ALL, roots_cb, &names);
  return names;
}

class Building : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    host_ClearMessageBoxes();
    d3_StartCore();
    m_init(16384);
    d3_ResetHooks();
    gm_ResetHooks();
    sv_ResetMaster();
    lc_ResetBauOps();
    // The trailing entries stay null: by default no town map opens, no camera flies and can_build
    // is not asked. The tests that need those set them.
    lc_BauOp = {master, box, status, mouse, tint, geld, geld_lager, request, lc_GebaeudeAusrichten, nullptr, nullptr,
                nullptr};
    // The previous test's script may hold references to locals that are gone, so it is dropped
    // before a loop can run again.
    g_script = nullptr;
    g_frame = 0;
    g_boxes.clear();
    g_answer = 1;
    g_status.clear();
    g_tints.clear();
    g_mouse_valid = false;
    g_money = true;
    g_money_checks = 0;
    g_requests.clear();
    g_placements = 0;
    g_site = nullptr;
    g_preview_seen.clear();
    // The menu remembers its kind in this global between openings, so each test has to start from
    // the same one.
    lc_BauKategorie = 6;

    char tmpl[] = "/tmp/lc_bauen_XXXXXX";
    // mkdtemp writes the final name into the array it is given, so the template must be a writable
    // local and not a string literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    auto set = std::make_unique<fx_ProtoSet>();
    fx_ClearProtos(set.get());
    // The 777 comes back as the third argument of the build question, which is how that test knows
    // the value was read from this prototype.
    fx_SetGebaeude(set.get(), kHuette, 2, "Huette")->basis_wert = 777;
    fx_SetGebaeude(set.get(), kWohnsitz, 2, "Wohnsitz");
    fx_SetGebaeude(set.get(), kRathaus, 1, "Rathaus");
    // Of a different class than the two residences, so it exists without being in the list of kind
    // 6.
    fx_SetGebaeude(set.get(), kSchreinerei, 21, "Schreinerei");
    ASSERT_TRUE(fx_WriteProtos(set.get(), dir.c_str()));
    // gm_Open reads the prototypes just written, so the writing has to come first, and the people
    // are made only after the data is open.
    ASSERT_EQ(gm_Open(dir.c_str()), 0);
    gm_ClearCharacters();
    me = fx_Person(3, 6);
    gm_CurrentPlayer = me;
    stadt = fx_Person(9, 2);
    gm_StadtCharacter = stadt;

    // Group files: the plain name and A, B and D of the hut (no C), the pennant.
    for (const char* v : {"", "_A", "_B", "_D"}) Group(std::string("gebaeude/haus/gb_HUETTE") + v + ".ogr", std::string("huette") + v);
    Group("gebaeude/sonst/sp_BAU_WIMPEL.ogr", "wimpel");
    ASSERT_EQ(vfs_init((dir + "scene").c_str(), VFS_MODE_KEEPCASE), 1);

    // The sites lie 1000 apart on x, so a mouse position is near one of them at most. The second
    // one's yaw of 0.5 lets the request test tell a copied angle from a plain zero.
    site1 = Site("bk_WOHNSITZ_KL_1", 0, 0);
    site2 = Site("bk_WOHNSITZ_KL_2", 1000, 0.5f);
  }
  void TearDown() override {
    // The recorders are global state as well and must not stay installed for a later test.
    lc_ResetBauOps();
    gm_CurrentPlayer = nullptr;
    gm_StadtCharacter = nullptr;
    sv_ResetMaster();
    d3_StartCore();
    gm_Reset();
    vfs_exit(0);
    err_Stop();
    // The directory goes last, after the game data and the file system that used it are closed.
    std::filesystem::remove_all(dir);
  }
  // Writes a group file with a single named root. Each variant has its own root name, so the
  // scene's names tell which file the preview was loaded from.
  void Group(const std::string& path, const std::string& root) {
    scw_Group g;
    g.roots.resize(1);
    g.roots[0].name = root;
    g.roots[0].type = 2;
    ASSERT_TRUE(ftree_WriteFile(dir + "scene/" + path, scw_WriteGroup(g)));
  }
  // The site is linked as a root of the scene and therefore shows up in roots().
  static d3_Object* Site(const char* name, float x, float yaw) {
    d3_Object* o = SpawnObject(D3_TYPE_DUMMY, name);
    d3_LinkRoot(o);
    d3_SetObjectPos3f(o, x, 0, 0);
    d3_SetObjectAngles3f(o, 0, yaw, 0);
    return o;
  }
  std::string dir;
  gm_Character* me = nullptr;
  gm_Character* stadt = nullptr;
  d3_Object* site1 = nullptr;
  d3_Object* site2 = nullptr;
};

TEST_F(Building, GroupVariantsStopAtTheFirstMissingLetter) {
  char paths[LC_BAU_VARIANTEN][LC_BAU_PFAD];
  // Plain, _A and _B are found and _C is missing, so the search ends with 3 and _D is not reached
  // although its file exists.
  ASSERT_EQ(lc_GebaeudeGruppen(kHuette, paths, LC_BAU_VARIANTEN), 3);
  EXPECT_STREQ(paths[0], "gebaeude/*gb_HUETTE.ogr");
  EXPECT_STREQ(paths[1], "gebaeude/*gb_HUETTE_A.ogr");
  EXPECT_STREQ(paths[2], "gebaeude/*gb_HUETTE_B.ogr");
  // None at all: the message, and the mode ends before it places anything.
  EXPECT_EQ(lc_GebaeudeGruppen(kWohnsitz, paths, LC_BAU_VARIANTEN), 0);
  // Filled beforehand, so the check below proves that the path is emptied and not just left alone.
  char path[LC_BAU_PFAD] = "old";
  EXPECT_EQ(lc_GebaeudeAusrichten(kWohnsitz, path), nullptr);
  EXPECT_STREQ(path, "");
  ASSERT_EQ(host_MessageBoxCount(), 1);
  EXPECT_NE(std::string(host_MessageBoxText(0)).find("Could not find any 3D-Object-Group"), std::string::npos);
  EXPECT_EQ(g_frame, 0);
}

TEST_F(Building, FarFromASiteTheMarkIsRedAndAClickAsksNothing) {
  g_script = [&](int f) {
    g_mouse_valid = true;
    g_mouse = {120, 0, 0}; // 120 from the first site, 880 from the second
    if (f == 0) g_preview_seen = roots();
    // At 120 from the nearest site this click must ask nothing. The mode runs on until the right
    // click one frame later, which makes four frames.
    if (f == 2) inp_Frame.left_released = 1;
    if (f == 3) inp_Frame.right_released = 1;
  };
  char path[LC_BAU_PFAD] = "old";
  EXPECT_EQ(lc_GebaeudeAusrichten(kHuette, path), nullptr);
  EXPECT_STREQ(path, "");
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(g_frame, 4);
  // It starts on the last site (green, blank line), then goes red with text 5124.
  ASSERT_EQ(g_status.size(), 2u);
  EXPECT_EQ(g_status[0], -2);
  // Four frames leave only two entries, so the line is written when the state changes and not once
  // per frame.
  EXPECT_EQ(g_status[1], LC_TXT_BAU_ZU_WEIT);
  ASSERT_GE(g_tints.size(), 2u);
  EXPECT_NE(g_tints.back().find(":192,64,64"), std::string::npos) << g_tints.back();
  // Two pennants and the preview stood in the scene; nothing of them is left.
  int pennants = 0;
  for (const std::string& n : g_preview_seen) pennants += n == "wimpel";
  EXPECT_EQ(pennants, 2);
  // Two sites, two pennants and one preview make five.
  EXPECT_EQ(g_preview_seen.size(), 5u);
  EXPECT_EQ(roots(), (std::vector<std::string>{"bk_WOHNSITZ_KL_1", "bk_WOHNSITZ_KL_2"}));
}

TEST_F(Building, OnASiteTheQuestionCarriesCostNameAndValue) {
  gm_Staedte[sv_CurrentStadt].waehrung = 2; // a currency of 3 base money
  const int32_t cost = eval_GetBaukosten(me, kHuette);
  // Yes and no both end the mode after the click in frame 2, so both runs count three frames. They
  // differ only in the site and the path returned.
  for (int32_t answer : {1, 0}) {
    SCOPED_TRACE(answer);
    g_boxes.clear();
    g_frame = 0;
    g_answer = answer;
    std::string preview;
    g_script = [&](int f) {
      g_mouse_valid = true;
      // About 36 from the first site (the root of 30² + 20²), close enough to count as on it,
      // where 120 was too far.
      g_mouse = {30, 0, 20};
      // The test does not assume which variant is shown. It reads the root name here and works out
      // the expected path from it later.
      if (f == 0)
        for (const std::string& n : roots())
          if (n.rfind("huette", 0) == 0) preview = n;
      if (f == 2) inp_Frame.left_released = 1;
    };
    char path[LC_BAU_PFAD] = "old";
    d3_Object* site = lc_GebaeudeAusrichten(kHuette, path);
    EXPECT_EQ(g_frame, 3);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, LC_TXT_BAU_FRAGE);
    ASSERT_EQ(g_boxes[0].args.size(), 3u);
    // The cost as the menu shows it: in the town's currency, with its sign.
    char shown[EVAL_GELD_TEXT_MAX] = {};
    eval_Geld2Text(cost, sv_CurrentStadt, shown, sizeof shown);
    EXPECT_EQ(g_boxes[0].first, shown);
    std::string ungrouped = g_boxes[0].first;
    // The thousands dots are taken out so the text can be compared with a plain number.
    std::erase(ungrouped, '.');
    // Adding 1 before dividing by 3 rounds to the nearest unit: a cost of 100 gives 33, a cost of
    // 101 gives 34.
    EXPECT_EQ(ungrouped, std::to_string((cost + 1) / 3) + EVAL_GELD_ZEICHEN);
    // Name texts lie 14 ids apart; for prototype 1 this is 1078 + 14 = 1092.
    EXPECT_EQ(g_boxes[0].args[1].text.id, 1078 + 14 * kHuette);
    EXPECT_EQ(g_boxes[0].args[2].i, 777);
    EXPECT_NE(g_tints.back().find(":64,192,64"), std::string::npos) << g_tints.back();
    EXPECT_EQ(g_status.back(), -2);
    if (answer == 1) {
      EXPECT_EQ(site, site1);
      // The path is relative and names the group the preview showed.
      const std::string suffix = preview.substr(std::strlen("huette"));
      EXPECT_EQ(std::string(path), "gebaeude/*gb_HUETTE" + suffix + ".ogr");
    } else {
      EXPECT_EQ(site, nullptr);
      EXPECT_STREQ(path, "");
    }
    EXPECT_EQ(roots().size(), 2u);
  }
}

// With the town map there, the first frame opens it: backing out closes the mode, a picked
// site takes the preview there (the camera flies to it), and later maps open with key M only.
TEST_F(Building, TheMapOpensOnTheFirstFrame) {
  struct Case {
    const char* name;
    bool pick_first;
    int32_t want_frames, want_maps;
    bool want_site;
  } cases[] = {{"backed out of the first map", false, 1, 1, false}, {"a site picked", true, 4, 2, true}};
  // Static, because the functions put into lc_BauOp below capture nothing and can only reach such
  // variables.
  static std::vector<d3_Object*> picks;
  static std::vector<d3_Object*> flights;
  static int maps = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_frame = 0;
    g_boxes.clear();
    maps = 0;
    flights.clear();
    // One entry for each map opened: the second case picks the second site first, then backs out
    // of the next map.
    picks = {c.pick_first ? site2 : nullptr, nullptr};
    lc_BauOp.choose_site = [](int32_t title) -> d3_Object* {
      EXPECT_EQ(title, LC_TXT_BAU_KARTE);
      d3_Object* pick = maps < int(picks.size()) ? picks[maps++] : nullptr;
      // This click is still in the input frame when the mode goes on. It may end the mode after
      // the first map but not after a later one.
      if (!pick) inp_Frame.right_released = 1; // the right click that backs out of the map
      return pick;
    };
    lc_BauOp.fly_to = [](d3_Object* o) { flights.push_back(o); };
    g_script = [](int f) {
      // The key is set back to 0 in the other frames, because master does not clear it and each
      // frame would open a map.
      inp_LastKey = f == 1 ? LC_KEY_KARTE : 0; // a second map, backed out: the mode goes on
      // The mouse gives no position in this test, so the preview is still on the picked site when
      // the click asks the question there.
      if (f == 3) inp_Frame.left_released = 1;
    };
    char path[LC_BAU_PFAD] = "old";
    d3_Object* site = lc_GebaeudeAusrichten(kHuette, path);
    // The key is global and would otherwise carry over into the next case.
    inp_LastKey = 0;
    EXPECT_EQ(g_frame, c.want_frames);
    EXPECT_EQ(maps, c.want_maps);
    EXPECT_EQ(site, c.want_site ? site2 : nullptr);
    EXPECT_EQ(flights, c.want_site ? std::vector<d3_Object*>{site2} : std::vector<d3_Object*>{});
    EXPECT_EQ(g_boxes.size(), c.want_site ? 1u : 0u);
    EXPECT_EQ(roots().size(), 2u); // pennants and preview are gone
  }
}

TEST_F(Building, AResidenceThePlayerRunsAsksFirst) {
  gm_GebaeudeInst* hut = fx_Building(kHuette, me);
  // Only one question is answered here: a no returns before the first frame.
  ASSERT_NE(hut, nullptr);
  hut->betreiber = me->slot;
  g_answer = 0;
  char path[LC_BAU_PFAD] = "old";
  EXPECT_EQ(lc_GebaeudeAusrichten(kHuette, path), nullptr);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, LC_TXT_BAU_NOCHMAL);
  EXPECT_EQ(g_boxes[0].args[0].text.id, 1078 + 14 * kHuette);
  EXPECT_EQ(g_frame, 0);
  // Yes goes on to the placement, which a right click ends.
  g_answer = 1;
  g_script = [](int) { inp_Frame.right_released = 1; };
  EXPECT_EQ(lc_GebaeudeAusrichten(kHuette, path), nullptr);
  EXPECT_EQ(g_frame, 1);
}

// Both sites are covered by a building's 3D object, one left where it was spawned and one moved to
// 1000, so none is free and the mode ends before its first frame.
TEST_F(Building, WithoutAFreeSiteTheBoxSaysSo) {
  gm_GebaeudeInst* a = fx_Building(kHuette, stadt);
  gm_GebaeudeInst* b = fx_Building(kHuette, stadt);
  d3_Object* oa = SpawnObject(D3_TYPE_DUMMY, "gb_A");
  d3_Object* ob = SpawnObject(D3_TYPE_DUMMY, "gb_B");
  d3_LinkRoot(oa);
  d3_LinkRoot(ob);
  d3_SetObjectPos3f(ob, 1000, 0, 0);
  gm_SetGeb3DObjekt(a, oa);
  gm_SetGeb3DObjekt(b, ob);
  char path[LC_BAU_PFAD];
  EXPECT_EQ(lc_GebaeudeAusrichten(kHuette, path), nullptr);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, LC_TXT_BAU_KEIN_PLATZ);
  EXPECT_EQ(g_frame, 0);
  // The buildings let go of their objects before TearDown restarts the 3D core and resets the game
  // state.
  gm_SetGeb3DObjekt(a, nullptr);
  gm_SetGeb3DObjekt(b, nullptr);
}

// Needs no fixture, as the rule is asked with nothing but a character. The cases sit on the edges:
// kind 7 opens for professions 52 and 57 but not for 51 and 58, kind 3 for offices 10 and 15 but
// not 11, and the other kinds listed need neither.
TEST(BuildMenuKinds, OfficesAndProfessionsEnableTheButtons) {
  struct Case {
    int kind;
    uint8_t amt, beruf;
    bool enabled;
  };
  const Case cases[] = {{3, 0, 0, false},  {3, 10, 0, true}, {3, 15, 0, true},  {3, 11, 0, false},
                        {7, 0, 51, false}, {7, 0, 52, true}, {7, 0, 57, true},  {7, 0, 58, false},
                        {1, 0, 0, true},   {4, 0, 0, true},  {6, 0, 0, true},   {8, 0, 0, true}};
  gm_Character c{};
  for (const Case& k : cases) {
    c.amt = k.amt;
    c.beruf = k.beruf;
    EXPECT_EQ(lc_BauArtErlaubt(k.kind, &c), k.enabled) << k.kind << " " << int(k.amt) << " " << int(k.beruf);
  }
}

TEST_F(Building, TheFirstOpeningShowsTheResidencesAndADisabledRememberedKindToo) {
  lc_BauOp.ausrichten = place;
  int shown = -1;
  g_script = [&](int f) {
    // Read in frame 1, when the menu has already been through one full frame.
    if (f == 1) shown = lc_BauShownKind;
    if (f == 1) inp_Frame.right_released = 1;
  };
  lc_GebBauen();
  EXPECT_EQ(shown, 6);
  // Only the two prototypes of class 2 belong to this kind; the other two of the fixture are left
  // out.
  ASSERT_EQ(lc_BauShownCount, 2);
  EXPECT_EQ(lc_BauShown[0].prototype, kHuette);
  EXPECT_EQ(lc_BauShown[0].state, 1);
  EXPECT_EQ(lc_BauShown[1].prototype, kWohnsitz);
  EXPECT_EQ(lc_BauShown[1].state, 2); // a title short: locked

  // Kind 3 remembered, no office: its list shows anyway, with the town's money flag.
  ASSERT_FALSE(lc_BauArtErlaubt(3, me));
  lc_BauKategorie = 3;
  g_frame = 0;
  int flag = -1;
  g_script = [&](int f) {
    if (f == 1) shown = lc_BauShownKind, flag = lc_StadtGeldBau;
    if (f == 1) inp_Frame.right_released = 1;
  };
  lc_GebBauen();
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(lc_StadtGeldBau, 0); // cleared when the menu closes
  // A click on a kind button switches the list.
  g_frame = 0;
  g_script = [&](int f) {
    // The click id is the button base plus the kind. The menu was last left on kind 3, so a 6 in
    // the next frame can only come from this click.
    if (f == 1) d2_ClickId = LC_GFX_BAU_ART + 6;
    if (f == 2) shown = lc_BauShownKind, inp_Frame.right_released = 1;
  };
  lc_GebBauen();
  EXPECT_EQ(shown, 6);
  EXPECT_EQ(lc_BauKategorie, 6);
}

TEST_F(Building, ClicksThatBuildNothing) {
  lc_BauOp.ausrichten = place;
  // A valid site is ready, so a placement started by mistake would go through and show up as a
  // request.
  g_site = site2;
  g_path = "gebaeude/*gb_HUETTE.ogr";
  struct Case {
    const char* what;
    int32_t click;
    bool money;
    int checks, placements;
  };
  // The first three clicks must be turned away before the money is asked for (0 checks). The last
  // one reaches the check, fails it and must not start a placement.
  const Case cases[] = {
      {"a locked building", LC_GFX_GEB_ICON + kWohnsitz, true, 0, 0},
      {"one past the last prototype", LC_GFX_GEB_ICON + 72, true, 0, 0},
      {"a building of another kind", LC_GFX_GEB_ICON + kSchreinerei, true, 0, 0},
      {"not enough money", LC_GFX_GEB_ICON + kHuette, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_frame = 0;
    g_money_checks = 0;
    g_placements = 0;
    g_money = c.money;
    g_script = [&](int f) {
      if (f == 1) d2_ClickId = c.click;
      if (f == 3) inp_Frame.right_released = 1;
    };
    lc_GebBauen();
    EXPECT_EQ(g_money_checks, c.checks);
    EXPECT_EQ(g_placements, c.placements);
    EXPECT_EQ(g_frame, 4); // the menu stayed open until the right click
    EXPECT_TRUE(g_requests.empty());
  }
}

// The click in frame 1 starts place, which leaves its right click behind. If the menu took that as
// its own, it would end after 2 frames and not after 5.
TEST_F(Building, CancellingThePlacementReturnsToTheMenu) {
  lc_BauOp.ausrichten = place;
  g_site = nullptr; // the placement backs out, with its right click in the frame
  g_script = [&](int f) {
    if (f == 1) d2_ClickId = LC_GFX_GEB_ICON + kHuette;
    if (f == 4) inp_Frame.right_released = 1;
  };
  lc_GebBauen();
  EXPECT_EQ(g_placements, 1);
  EXPECT_EQ(g_frame, 5);
  EXPECT_TRUE(g_requests.empty());
}

// Joins four bytes, lowest first, at a byte offset. The test thereby checks the layout of the
// request and not just its named members.
uint32_t u32(const HE_request& r, int offset) {
  const auto* b = reinterpret_cast<const uint8_t*>(&r) + offset;
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
// Copies the bits into a float; converting the integer would change the value.
float f32(const HE_request& r, int offset) {
  const uint32_t v = u32(r, offset);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

TEST_F(Building, TheConstructionRequestsBytes) {
  lc_BauOp.ausrichten = place;
  g_site = site2;
  // Values other than zero, so a start date left out of the request shows in the comparison.
  gm_CurrentDate.round = 12;
  gm_CurrentDate.hour = 9;
  struct Case {
    int kind, prototype;
    uint8_t amt;
    std::string path;
    bool requested;
  };
  // The path limit from both sides: 63 characters are requested, 64 bring a message box and no
  // request.
  const std::string long63(63, 'x'), long64(64, 'x');
  const Case cases[] = {
      {6, kHuette, 0, "gebaeude/*gb_HUETTE_A.ogr", true},
      {3, kRathaus, 15, "gebaeude/*gb_RATHAUS.ogr", true},
      {6, kHuette, 0, long63, true},
      {6, kHuette, 0, long64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    g_requests.clear();
    host_ClearMessageBoxes();
    g_frame = 0;
    g_path = c.path;
    // The second case needs office 15, which opens kind 3; the others run without an office.
    me->amt = c.amt;
    lc_BauKategorie = uint8_t(c.kind);
    g_script = [&](int f) {
      if (f == 1) d2_ClickId = LC_GFX_GEB_ICON + c.prototype;
      if (f == 5) inp_Frame.right_released = 1;
    };
    lc_GebBauen();
    if (!c.requested) {
      EXPECT_TRUE(g_requests.empty());
      EXPECT_EQ(host_MessageBoxCount(), 1);
      EXPECT_EQ(g_frame, 6); // the menu shows again
      continue;
    }
    // One frame before the click and the one with it. The right click scripted for frame 5 is
    // never reached.
    EXPECT_EQ(g_frame, 2); // closed after the request
    ASSERT_EQ(g_requests.size(), 1u);
    const HE_request& r = g_requests[0];
    HE_request want;
    std::memset(&want, 0, sizeof want);
    want.start_date = gm_CurrentDate;
    const uint8_t* wb = reinterpret_cast<const uint8_t*>(&want);
    const uint8_t* rb = reinterpret_cast<const uint8_t*>(&r);
    const int32_t cost = eval_GetBaukosten(me, c.prototype);
    // For kind 3 the town pays, although the player stays the one who asks.
    const int32_t payer = c.kind == 3 ? stadt->id : me->id;
    struct Field {
      int offset;
      uint32_t value;
    };
    // Pairs of byte offset and expected value, each read as four bytes, so the upper bytes of a
    // small number must be 0 too.
    const Field fields[] = {{4, 13}, {8, uint32_t(me->id)}, {12, uint32_t(me->id)}, {88, uint32_t(payer)},
                            {92, uint32_t(c.prototype)}, {96, uint32_t(cost)}};
    for (const Field& fl : fields) EXPECT_EQ(u32(r, fl.offset), fl.value) << fl.offset;
    EXPECT_EQ(rb[54], 2);
    EXPECT_EQ(std::memcmp(rb + 40, wb + 40, sizeof(gm_Date)), 0);
    // The second site's position, followed at 144 by its angles; only x and the yaw are not 0.
    EXPECT_FLOAT_EQ(f32(r, 128), 1000.0f);
    EXPECT_FLOAT_EQ(f32(r, 132), 0.0f);
    EXPECT_FLOAT_EQ(f32(r, 136), 0.0f);
    EXPECT_FLOAT_EQ(f32(r, 144), 0.0f);
    EXPECT_NEAR(f32(r, 148), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(f32(r, 152), 0.0f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rb + 156)), c.path);
    // Every other byte is 0.
    for (int i = 0; i < int(sizeof r); ++i) {
      // The path range ends before its closing zero, so the loop also checks that zero: with 63
      // characters, byte 219 must be 0.
      const bool named = i == 4 || (i >= 8 && i < 16) || (i >= 40 && i < 40 + int(sizeof(gm_Date))) || i == 54 ||
                         (i >= 88 && i < 100) || (i >= 128 && i < 140) || (i >= 144 && i < 156) ||
                         (i >= 156 && i < 156 + int(c.path.size()));
      if (!named) {
        EXPECT_EQ(rb[i], 0) << i;
      }
    }
  }
}

// While the construction's action only frees itself again, a placed building is refused with
// its box and nothing is requested (so nothing paid); with a running action it is requested.
TEST_F(Building, ABuildNobodyCanPutUpIsRefusedWithABoxAndRequestsNothing) {
  // The real check is wanted among the recorders. The ops are reset to get at the default
  // can_build, then the recorders are put back and that one entry is added.
  const lc_BauOps test_ops = lc_BauOp;
  lc_ResetBauOps();
  const auto runs = lc_BauOp.can_build;
  lc_BauOp = test_ops;
  ASSERT_NE(runs, nullptr);
  lc_BauOp.can_build = runs;
  lc_BauOp.ausrichten = place;
  g_site = site2;
  g_path = "gebaeude/*gb_HUETTE.ogr";
  // The type table is global and is restored at the end of the test. The code in between uses only
  // EXPECT, because a failing ASSERT would return early and leave the changed entry in place.
  const he_TypeEntry saved = he_Types[LC_HE_GEBAEUDE_BAUEN];
  struct Case {
    const char* what;
    he_TypeEntry handlers;
    bool requested;
  };
  const Case cases[] = {
      {"an action that frees itself", {he_FreeAtOnce, he_FreeAtOnce}, false},
      {"an action that runs", {he_Nothing, he_Nothing}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    he_Types[LC_HE_GEBAEUDE_BAUEN] = c.handlers;
    g_frame = 0;
    g_boxes.clear();
    g_requests.clear();
    lc_BauKategorie = 6;
    g_script = [&](int f) {
      if (f == 1) d2_ClickId = LC_GFX_GEB_ICON + kHuette;
      if (f == 3) inp_Frame.right_released = 1;
    };
    lc_GebBauen();
    bool refused_box = false;
    // The boxes are searched for this one text, so other boxes would not disturb the result.
    for (const Box& b : g_boxes) refused_box |= b.text == LC_TXT_BAU_NOCH_NICHT;
    EXPECT_EQ(refused_box, !c.requested);
    EXPECT_EQ(g_requests.size(), c.requested ? 1u : 0u);
    EXPECT_EQ(g_frame, c.requested ? 2 : 4); // refused, the menu stays until the right click
  }
  he_Types[LC_HE_GEBAEUDE_BAUEN] = saved;
}

} // namespace
