// The build menu in a new game on the demo town, headless, with the pointer as a user moves
// it: the game screen's build button opens the menu on the residences, the kind button of the
// workshops switches the list, a click on the carpentry runs the placement with a pennant on
// every free craft site, and the preview, moved with the pointer over the first of them, rests on
// it; a left click there asks the question, and the yes requests the construction on that site.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3_groups.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "locations/lc_bauplatz.h"
#include "locations/lc_commands.h"
#include "locations/lc_screen.h"
#include "panels/lc_bauen.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"

namespace {

using roundt::RoundGame;

constexpr int kCarpentry = 41;
constexpr char kSites[] = "bk_HANDWERK"; // the craft sites a carpentry goes on
constexpr char kPreview[] = "gb_SCHREINEREI"; // the group's root; the town's own is "gb_Schreinerei"

// Pennants, and of them those that wave.
struct Pennants {
  int32_t shown = 0, waving = 0;
};

struct Build {
  int32_t phase = 0;
  bool no_site = false; // the new game left the player no free craft site
  std::string site;      // the first free one, which the user builds on
  int32_t free_sites = 0;
  int32_t wait = 0;
  int32_t first_kind = -1;
  int32_t workshops = -1;
  bool carpentry_listed = false;
  Pennants pennants;
  float preview_to_site = -1.0f;
  int32_t x = -1, y = -1;
  int32_t checks = 0;
  std::vector<int32_t> questions;
  std::string asked_cost; // as the question shows it
  int32_t money_before = -1, money_after = -1;
  int32_t carpentry_cost = -1, poorest_start = -1; // base money
  d3_Vec3 site_pos{};
  std::vector<HE_request> requests;
  bool await_payment = false; // the last step waits until the money has gone
  int32_t carpentries_before = -1, carpentries_after = -1;
};
Build* g_build = nullptr;

// The player's own money check: a new player can pay for a carpentry.
bool enough(gm_Character* person, int32_t amount, int32_t town) {
  if (g_build) ++g_build->checks;
  return sv_CheckGeld(person, amount, town);
}

// The player's answer to the question: yes.
int32_t yes(io_TextRef text, int32_t, std::span<const io_Arg> args) {
  if (g_build) {
    g_build->questions.push_back(text.id);
    if (!args.empty() && args[0].text.s) g_build->asked_cost = args[0].text.s;
  }
  return 1;
}

int32_t request(const HE_request* r) {
  if (g_build) g_build->requests.push_back(*r);
  return cm_RequestAllocHE(r);
}

// The centre of the shown 2D object with that click id; false when none.
bool centre_of(int32_t id, int32_t* x, int32_t* y) {
  for (int32_t i = 0; d2_Objs && i < D2_MAX_OBJS; ++i) {
    const d2_Obj& o = d2_Objs[i];
    if (!o.in_use || o.hidden || o.id != id) continue;
    *x = o.x + o.width / 2;
    *y = o.y + o.height / 2;
    return true;
  }
  return false;
}

void click(int32_t x, int32_t y) { roundt::Click(x, y); }

int32_t preview_cb(d3_Object* obj, void* user) {
  if (std::strncmp(obj->name, kPreview, sizeof kPreview - 1) != 0) return 1;
  *static_cast<d3_Object**>(user) = obj;
  return 0;
}

int32_t count_cb(d3_Object* obj, void* user) {
  if (std::strcmp(obj->name, "sp_BAU_WIMPEL") != 0) return 1;
  Pennants& p = *static_cast<Pennants*>(user);
  ++p.shown;
  for (int i = 0; obj->draw && i < 3; ++i) {
    const tp_veranimstream* stream = obj->draw->lods[0].slots[i].stream;
    if (stream && std::strcmp(stream->name, "sp_WIMPEL") == 0) ++p.waving;
  }
  return 1;
}

// The world point of the walk-grid cell under a screen point.
bool ground_at(float px, float py, d3_Vec3* out) {
  int32_t cx = 0, cz = 0;
  return d3sm_TownGrid && d3_Hook.d3sm_Screen2SuperMap(d3sm_TownGrid, px, py, &cx, &cz) &&
         d3sm_SuperMap2_3D(d3sm_TownGrid, cx, cz, out);
}

void placement_step(Build& s) {
  d3_Object* site = d3_FindObject(nullptr, D3_WALK_ALL, s.site.c_str(), nullptr);
  d3_Vec3 at{};
  if (site) lc_GetObjektPos(&at, site);
  s.site_pos = at;
  if (s.wait++ == 0) {
    // The user scrolls the view until the site lies in its middle.
    d3_WalkObjects(&d3_Universes[0], nullptr, D3_WALK_ALL, count_cb, &s.pennants);
    d3_Vec3 mid{};
    if (!site || !ground_at(400.0f, 300.0f, &mid)) return;
    d3_Vec3 cam = d3_MainCamera->pos;
    cam.x += at.x - mid.x, cam.z += at.z - mid.z;
    d3_SetObjectPos(d3_MainCamera, &cam);
  } else if (s.wait == 2) {
    // The pointer goes to the screen point whose cell lies nearest the site.
    float best = 1e30f;
    for (int32_t py = 0; py < 600; py += 4)
      for (int32_t px = 0; px < 800; px += 4) {
        d3_Vec3 w{};
        if (!ground_at(float(px), float(py), &w)) continue;
        const float d = (w.x - at.x) * (w.x - at.x) + (w.z - at.z) * (w.z - at.z);
        if (d < best) best = d, s.x = px, s.y = py;
      }
    if (s.x >= 0) host_InputSetCursorPos(host_WindowMain(), s.x, s.y);
  } else if (s.wait == 6) {
    // The preview has followed the pointer: where it rests; the user clicks there.
    d3_Object* preview = nullptr;
    d3_WalkObjects(&d3_Universes[0], nullptr, D3_WALK_ALL, preview_cb, &preview);
    for (d3_Object* o = preview; o && site; o = nullptr) {
      d3_Vec3 p{};
      lc_GetObjektPos(&p, o);
      const float dx = p.x - at.x, dz = p.z - at.z;
      s.preview_to_site = std::sqrt(dx * dx + dz * dz);
    }
    click(s.x, s.y);
  } else if (s.wait > 40) {
    sv_CloseTopScreens(sv_MasterTop - sv_MasterBase); // the click did not confirm
    s.phase = 4, s.wait = 0;
  }
}

int32_t carpentries() {
  int32_t n = 0;
  for (int32_t i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) n += lpGebaeudeINST[i].prototype == kCarpentry;
  return n;
}

// The user's steps through the build menu and the placement, one a frame.
struct BuildSteps : RoundGame {
  static void observer();
};

void BuildSteps::observer() {
  Build& s = *g_build;
  ticks_per_frame = roundt::kTicksPerFrame;
  int32_t x = 0, y = 0;
  const sv_ScreenId top = Top();
  if (s.phase == 0 && InGameScreen() && gm_CurrentPlayer) {
    if (++s.wait < 3 || !centre_of(LC_GFX_BAUEN, &x, &y)) return;
    // A dynasty whose trade has no workshop in the town is given a new one on a free site of
    // its kind at the start; the demo town keeps craft sites enough for the player.
    static d3_Object* sites[LC_BAUPLATZ_LISTE];
    const int n = lc_FindFreeBauplaetze(kSites, sites, LC_BAUPLATZ_LISTE);
    for (int i = 0; i < n; ++i)
      if (sites[i] && s.free_sites++ == 0) s.site = sites[i]->name;
    if (s.site.empty()) {
      s.no_site = true;
      s.phase = 5;
      main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
      return;
    }
    s.money_before = gm_GetGeld(gm_CharListe(gm_CurrentPlayer), sv_CurrentStadt);
    s.carpentries_before = carpentries();
    click(x, y);
    s.phase = 1, s.wait = 0;
  } else if (s.phase == 1 && top == sv_ScreenIdOf(lc_GebBauen)) {
    if (++s.wait < 3) return;
    s.first_kind = lc_BauShownKind;
    if (!centre_of(LC_GFX_BAU_ART + 1, &x, &y)) return;
    click(x, y);
    s.phase = 2, s.wait = 0;
  } else if (s.phase == 2 && lc_BauShownKind == 1) {
    if (++s.wait < 3 || !centre_of(LC_GFX_GEB_ICON + kCarpentry, &x, &y)) return;
    s.workshops = lc_BauShownCount;
    s.carpentry_listed = true;
    click(x, y);
    s.phase = 3, s.wait = 0;
  } else if (s.phase == 3 && top == sv_ScreenIdOf(lc_GebaeudeAusrichten)) {
    placement_step(s);
  } else if (s.phase == 3 && top == sv_ScreenIdOf(lc_GebBauen) && !s.questions.empty() &&
             s.questions.back() == LC_TXT_BAU_NOCH_NICHT) {
    // The menu again after a refused build: the user right-clicks it away.
    host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
    host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
    s.phase = 31;
  } else if (s.phase == 31 && InGameScreen()) {
    s.phase = 4, s.wait = 0;
  } else if (s.phase == 3 && InGameScreen()) {
    s.phase = 4, s.wait = 0; // the placement and the menu closed themselves
    s.carpentry_cost = eval_GetBaukosten(gm_CurrentPlayer, kCarpentry);
    s.poorest_start = gm_Waehrung2Geld(1250 - 250 * 3, sv_CurrentStadt); // difficulty 3
  } else if (s.phase == 4 && InGameScreen()) {
    if (++s.wait < 3) return;
    s.money_after = gm_GetGeld(gm_CharListe(gm_CurrentPlayer), sv_CurrentStadt);
    if (s.await_payment && (s.money_after == s.money_before || carpentries() == s.carpentries_before) && s.wait < 2000)
      return;
    s.carpentries_after = carpentries();
    s.phase = 5;
    main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
  }
}

// A new game of the demo town as a carpenter, the observer's steps through it; false when the
// carpentry is missing. The build operations and the contacts go back afterwards: the market's
// contact table still names objects of the game's town scene, which the engine has freed.
bool play_as_carpenter() {
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  const gm_GebaeudeProt* carpentry = gm_GebProt(kCarpentry);
  if (!carpentry) return false;
  main_NewPlayer.beruf = uint8_t(carpentry->berufe[0]);
  main_RunGame(0);
  g_build = nullptr;
  lc_ResetBauOps();
  sv_ResetPick();
  return true;
}

TEST_F(RoundGame, TheBuildButtonOpensTheMenuAndTheCarpentryIsPlacedOverAFreeSite) {
  Build b;
  g_build = &b;
  lc_BauOp.request = request;
  lc_BauOp.check_geld = enough;
  lc_BauOp.box = yes;
  lc_BauOp.choose_site = nullptr; // placed by the pointer alone: the town map stays closed
  lc_BauOp.can_build = [] { return true; }; // as though the construction could run
  roundt::g_observer = BuildSteps::observer;

  ASSERT_TRUE(play_as_carpenter());
  ASSERT_FALSE(b.no_site) << "the new game left no free craft site";
  EXPECT_EQ(b.first_kind, 6);
  // A carpenter: the three demo carpentries are his workshops.
  EXPECT_EQ(b.workshops, 3);
  EXPECT_TRUE(b.carpentry_listed);
  EXPECT_EQ(b.checks, 1);
  ASSERT_EQ(b.phase, 5) << "the building did not run to its end";
  // The carpenter runs a carpentry of the town; a rival may have built on one of the four sites.
  EXPECT_GE(b.free_sites, 3);
  EXPECT_EQ(b.pennants.shown, b.free_sites);
  EXPECT_EQ(b.pennants.waving, b.free_sites);
  EXPECT_GE(b.preview_to_site, 0.0f);
  EXPECT_LT(b.preview_to_site, 100.0f);
  EXPECT_EQ(b.questions, std::vector<int32_t>{LC_TXT_BAU_FRAGE});
  ASSERT_EQ(b.requests.size(), 1u);
  const HE_request& r = b.requests[0];
  EXPECT_EQ(r.type, LC_HE_GEBAEUDE_BAUEN);
  EXPECT_EQ(r.flags, 2);
  int32_t prototype = 0, cost = 0;
  std::memcpy(&prototype, r.data + 4, 4);
  std::memcpy(&cost, r.data + 8, 4);
  EXPECT_EQ(prototype, kCarpentry);
  char shown[EVAL_GELD_TEXT_MAX] = {};
  eval_Geld2Text(cost, sv_CurrentStadt, shown, sizeof shown);
  EXPECT_EQ(b.asked_cost, shown); // asked as the menu shows it, with the currency's sign
  // A new player at difficulty 1 to 3 can pay for a carpentry on his first day.
  EXPECT_GT(cost, 0);
  EXPECT_LE(cost, b.poorest_start);
  EXPECT_GT(b.carpentry_cost, 0);
  EXPECT_LE(b.carpentry_cost, b.poorest_start);
  d3_Vec3 pos{};
  std::memcpy(&pos, r.data + 40, sizeof pos);
  EXPECT_FLOAT_EQ(pos.x, b.site_pos.x);
  EXPECT_FLOAT_EQ(pos.z, b.site_pos.z);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data + 68)).rfind("gebaeude/*gb_SCHREINEREI", 0), 0u);
  EXPECT_EQ(d3_FindObject(nullptr, D3_WALK_ALL, "sp_BAU_WIMPEL", nullptr), nullptr);
}

// With the construction in place "Yes" on the question asks nothing more: the construction is
// requested, the player pays for it in the first game minutes and the building record stands.
TEST_F(RoundGame, ACarpentryOverAFreeSiteIsPaidAndItsBuildingRecordMade) {
  Build b;
  b.await_payment = true;
  g_build = &b;
  lc_BauOp.request = request;
  lc_BauOp.check_geld = enough;
  lc_BauOp.box = yes;
  lc_BauOp.choose_site = nullptr; // placed by the pointer alone: the town map stays closed
  roundt::g_observer = BuildSteps::observer;
  ASSERT_TRUE(play_as_carpenter());
  ASSERT_FALSE(b.no_site) << "the new game left no free craft site";
  ASSERT_EQ(b.phase, 5) << "the building did not run to its end";
  EXPECT_EQ(b.questions, (std::vector<int32_t>{LC_TXT_BAU_FRAGE}));
  ASSERT_EQ(b.requests.size(), 1u);
  EXPECT_GT(b.money_before, 0);
  EXPECT_EQ(b.money_after, b.money_before - b.carpentry_cost);
  EXPECT_EQ(b.carpentries_after, b.carpentries_before + 1);
}

} // namespace
