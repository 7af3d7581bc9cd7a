// The quick jump: the request over the player's place, the jail and the screens open above
// the view, and its arrival clicking the named contact of the room once it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "host/system.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_quickjump.h"
#include "shell/master.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/fixtures/scene3d/scene_fixture.h"

namespace {

// Prototype numbers, not instance ids: the fixture defines the buildings and rooms under them,
// creates the buildings from them and finds the rooms by them. A request names its room by
// instance id instead, so raum->id and kTischlerei must not be mixed up.
constexpr int kWerk = 41, kRathaus = 12, kPrison = 60, kDen = 61;
constexpr int kTischlerei = 133, kHalle = 253, kKammer = 260;

// Builds a small world on disk, opens it, and gives the tests one private building with a room, a
// public one with two rooms, a prison and a den. The player's place is never walked to: tests set
// lc_CurGebaeude, lc_CurRaum and lc_CurOeffentlich by hand.
class Jump : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_StartCore();
    m_init(8192);
    sv_ResetPick();
    const scf_Object objects[] = {{"contact_LAGER", D3_TYPE_DUMMY, nullptr, {0, 0, 0}, 10.0f},
                                  {"contact_TRANSPORT", D3_TYPE_DUMMY, nullptr, {0, 0, 0}, 10.0f}};
    ASSERT_EQ(scf_Build(objects, 2), 2);
    fx_ClearProtos(&set);
    fx_SetObjekt(&set, kTischlerei, 2, "ob_TISCHLEREI");
    fx_SetObjekt(&set, kHalle, 6, "ob_EINGANGSHALLE");
    fx_SetObjekt(&set, kKammer, 6, "ob_KAMMER");
    fx_AddSlot(fx_SetGebaeude(&set, kWerk, 21, "Schreinerei"), kTischlerei, true);
    gm_GebaeudeProt* r = fx_SetGebaeude(&set, kRathaus, 11, "Rathaus");
    fx_AddSlot(r, kHalle, true);
    fx_AddSlot(r, kKammer, true);
    fx_SetGebaeude(&set, kPrison, 6, "Gefaengnis");
    fx_SetGebaeude(&set, kDen, 4, "Diebesversteck");
    dir = ftree_MakeTemp("sv_jump");
    // The prototypes must be on disk before gm_Open reads that directory, and the buildings can be
    // created only after it.
    ASSERT_TRUE(fx_WriteProtos(&set, (dir + "/").c_str()));
    ASSERT_EQ(gm_Open((dir + "/").c_str()), 0);
    werk = gm_CreateGebaeude(kWerk, 3);
    rathaus = gm_CreateGebaeude(kRathaus, GM_SLOT_NONE);
    prison = gm_CreateGebaeude(kPrison, GM_SLOT_NONE);
    den = gm_CreateGebaeude(kDen, GM_SLOT_NONE);
    ASSERT_TRUE(werk && rathaus && prison && den);
    // The rooms come into being with their buildings, from the slots added above, so they are
    // looked up in each building's object tree rather than created.
    raum = gm_FindInTree(gm_FirstObjekt(werk), kTischlerei);
    halle = gm_FindInTree(gm_FirstObjekt(rathaus), kHalle);
    kammer = gm_FindInTree(gm_FirstObjekt(rathaus), kKammer);
    ASSERT_TRUE(raum && halle && kammer);
    gm_Character& me = gm_Characters[3];
    me.slot = 3;
    me.id = 4711;
    me.active = 1;
    gm_CurrentPlayer = &me;
    loads.clear();
    lc_SceneOp.init_GetObjektUniverse = [](int) { return int32_t(-1); };
    // Records each load with a sign. A load of room 133 is noted as 133 only if that room is
    // current and no jump is pending at that moment, otherwise as -133. The comparison with
    // kTischlerei in the table test therefore checks the order of steps as well as the load.
    lc_SceneOp.init_LoadObjektScene = [](int prototype) {
      // The room stands as the one shown while its scene loads, and the jump rests.
      loads.push_back(lc_CurRaum && lc_CurRaum->prototype == prototype && !QuickJump.Pending ? prototype : -prototype);
      return int32_t(5);
    };
    sv_GameScreen = sv_ScreenIdOf(lc_GameScreen);
  }
  void TearDown() override {
    lc_ResetSceneOps();
    lc_ResetLocation();
    sv_ResetStack();
    sv_MasterBase = 0;
    sv_GameScreen = 0;
    gm_CurrentPlayer = nullptr;
    gm_Reset();
    sv_ResetPick();
    ftree_Remove(dir);
    d3_StartCore();
    err_Stop();
  }
  // The game screen at index 1, the view at the base, and screens above it up to the top.
  static void Stack(int32_t base, int32_t top) {
    // Stack(1, 3) puts the game screen at index 1 and made-up screens 1002 and 1003 at 2 and 3, so
    // two screens lie above the view. It needs sv_GameScreen, which SetUp fills in.
    sv_ResetStack();
    for (int32_t i = 1; i <= top; ++i) sv_MasterStack[i].identity = i == 1 ? sv_GameScreen : sv_ScreenId(1000 + i);
    sv_MasterTop = top;
    sv_MasterBase = base;
  }
  fx_ProtoSet set;
  std::string dir;
  gm_GebaeudeInst *werk = nullptr, *rathaus = nullptr, *prison = nullptr, *den = nullptr;
  gm_ObjektInst *raum = nullptr, *halle = nullptr, *kammer = nullptr;
  // Static because the scene stub captures nothing and so has no object to reach; SetUp empties
  // it, as it outlives each test.
  static inline std::vector<int> loads;
};

TEST_F(Jump, TheRequestOverThePlaceTheJailAndTheScreensAbove) {
  // The order of Target and Room matters: their values index the targets, ids and rooms arrays in
  // the loop below.
  enum Where { TOWN, IN_WERK_ROOM, IN_WERK, IN_RATHAUS };
  enum Target { WERK, RATHAUS, PRISON, MY_DEN, OTHER_DEN };
  enum Room { NO_ROOM, RAUM, KAMMER, BOGUS };
  struct Case {
    const char* what;
    bool pending_before, jailed;
    Target target;
    Room room;
    Where where;
    int32_t base, top;
    // expected
    bool pending;
    // For a request that is taken up this is top - base, the screens above the view: 5 - 3 gives
    // 2, 3 - 3 gives 0. The refused den leaves it at 0 although two screens are open.
    int32_t close;
    // Holds a room's prototype number, such as 133 or 253, not the instance id the request was
    // made with.
    int eingang;     // the target's room-to-enter afterwards (0: as before)
    Room target_room; // the room recorded
    bool loaded;
  } const cases[] = {
      {"a second request is ignored", true, false, RATHAUS, KAMMER, TOWN, 1, 1, true, 0, 0, NO_ROOM, false},
      {"jailed: another's den is ignored", false, true, OTHER_DEN, NO_ROOM, TOWN, 1, 3, false, 0, 0, NO_ROOM, false},
      {"jailed: his own den goes on", false, true, MY_DEN, NO_ROOM, TOWN, 1, 3, true, 2, 0, NO_ROOM, false},
      {"jailed: a prison goes on", false, true, PRISON, NO_ROOM, TOWN, 1, 2, true, 1, 0, NO_ROOM, false},
      {"the room shown with screens above: they close, it stays", false, false, WERK, RAUM, IN_WERK_ROOM, 3, 5, true, 2,
       0, RAUM, false},
      {"the room shown and nothing above: it ends", false, false, WERK, RAUM, IN_WERK_ROOM, 3, 3, false, 0, 0, RAUM,
       false},
      {"the public building shown: it ends", false, false, RATHAUS, KAMMER, IN_RATHAUS, 2, 2, false, 0, 0, KAMMER, false},
      {"a private room from the town: its scene, then the game screen", false, false, WERK, RAUM, TOWN, 1, 3, true, 2,
       kTischlerei, RAUM, true},
      {"no room of the public building: its hall", false, false, RATHAUS, BOGUS, TOWN, 1, 1, true, 0, kHalle, NO_ROOM,
       false},
      {"another building's room: no particular room", false, false, WERK, KAMMER, TOWN, 1, 2, true, 1, 0, NO_ROOM,
       false},
      {"no room and already inside: it ends", false, false, WERK, NO_ROOM, IN_WERK, 2, 2, false, 0, 0, NO_ROOM, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sv_ClearQuickJump();
    loads.clear();
    lc_ResetLocation();
    if (c.where == IN_WERK_ROOM || c.where == IN_WERK) lc_CurGebaeude = werk;
    if (c.where == IN_WERK_ROOM) lc_CurRaum = raum;
    if (c.where == IN_RATHAUS) lc_CurOeffentlich = rathaus;
    Stack(c.base, c.top);
    gm_CurrentPlayer->handlung_byte = c.jailed ? 1 : 0;
    // MY_DEN and OTHER_DEN aim at the same building; only the id stored at the start of its class
    // data tells them apart, 4711 for the player's own and 99 for another's.
    gm_SetInt32(den->klassen_daten, 0, c.target == MY_DEN ? gm_CurrentPlayer->id : 99);
    for (gm_GebaeudeInst* g : {werk, rathaus, prison, den}) g->eingang = 0;
    // Made after the stack and the place are set, so that this first request is itself accepted
    // and still pending when the second one comes.
    if (c.pending_before) sv_QuickJump(prison, -1, "");
    gm_GebaeudeInst* targets[] = {werk, rathaus, prison, den, den};
    gm_GebaeudeInst* geb = targets[c.target];
    // The ids follow the order of Room. kammer->id is a real room but of the Rathaus, so asking
    // for it in werk tests a room of the wrong building; 999999 stands for an id no room has.
    const int32_t ids[] = {-1, raum->id, kammer->id, 999999};
    sv_QuickJump(geb, ids[c.room], "contact_LAGER");
    EXPECT_EQ(sv_QuickJumpPending(), c.pending);
    EXPECT_EQ(sv_MasterCloseCount, c.close);
    EXPECT_EQ(int(geb->eingang), c.eingang);
    EXPECT_EQ(!loads.empty(), c.loaded);
    if (c.loaded) EXPECT_EQ(loads, std::vector<int>{kTischlerei});
    // The first target must survive the ignored request, and the room checks below don't apply to
    // it.
    if (c.pending_before) {
      EXPECT_EQ(QuickJump.TargetBuilding, prison);
      continue;
    }
    // The row itself says NO_ROOM here, since Room has no value for the hall; the fallback is
    // checked directly.
    if (c.room == BOGUS) {
      EXPECT_EQ(QuickJump.TargetRoom, halle);
    } else if (c.pending || c.target_room != NO_ROOM) {
      // A jump that ended at once still records its room, as when RAUM is already shown with
      // nothing above it, so the check isn't limited to pending jumps.
      gm_ObjektInst* rooms[] = {nullptr, raum, kammer, nullptr};
      if (c.target != OTHER_DEN) EXPECT_EQ(QuickJump.TargetRoom, rooms[c.target_room]);
    }
  }
}

// The contact's name is cut to 63 characters and always ended, wherever it came from.
TEST_F(Jump, TheContactNameIsCutAndEnded) {
  Stack(1, 1);
  const std::string longer(100, 'x');
  sv_QuickJump(werk, raum->id, longer.c_str());
  ASSERT_TRUE(sv_QuickJumpPending());
  EXPECT_EQ(std::string(QuickJump.ContactName), std::string(63, 'x'));
  // Without this the second request would be ignored as long as the first is pending, and the null
  // name would go untested.
  sv_ClearQuickJump();
  sv_QuickJump(werk, raum->id, nullptr);
  EXPECT_STREQ(QuickJump.ContactName, "");
}

// Inside the target room the object handling clicks the contact of that name and the jump
// ends; a name the scene does not hold ends it with no click; elsewhere it waits.
TEST_F(Jump, TheArrivalClicksTheNamedContactOrEndsWithoutOne) {
  Stack(1, 1);
  sv_QuickJump(werk, raum->id, "contact_LAGER");
  ASSERT_TRUE(sv_QuickJumpPending());
  sv_HandleObjects(); // outdoors: not there yet
  EXPECT_TRUE(sv_QuickJumpPending());
  EXPECT_EQ(sv_PickState.click.object, nullptr);
  // Arrival needs both the building and the room to match, so each is set on its own with a frame
  // between them.
  lc_CurGebaeude = werk;
  sv_HandleObjects(); // in the building, its room not shown yet
  EXPECT_TRUE(sv_QuickJumpPending());
  lc_CurRaum = raum;
  sv_HandleObjects();
  EXPECT_FALSE(sv_QuickJumpPending());
  EXPECT_EQ(sv_PickState.click.object, scf_Find("contact_LAGER"));
  sv_HandleObjects(); // one frame only
  EXPECT_EQ(sv_PickState.click.object, nullptr);

  // A selection set beforehand as a witness: a click would let it go, so finding it unchanged
  // shows that the missing contact caused none.
  sv_SelectedGebaeude = rathaus;
  // Back outdoors first, because a request for the room already shown, with no screens above, ends
  // at once and would never reach the arrival.
  lc_ResetLocation();
  sv_QuickJump(werk, raum->id, "contact_NOT_THERE");
  lc_CurGebaeude = werk;
  lc_CurRaum = raum;
  sv_HandleObjects();
  EXPECT_FALSE(sv_QuickJumpPending());
  EXPECT_EQ(sv_PickState.click.object, nullptr);
  EXPECT_EQ(sv_SelectedGebaeude, rathaus); // nothing was clicked, nothing let go
  // Cleared before TearDown resets the buildings, so that the global doesn't keep pointing at one
  // of them.
  sv_SelectedGebaeude = nullptr;
}

// The world reaches the jump through its hooks.
TEST_F(Jump, TheHooksAnswerThePendingJump) {
  gm_ResetHooks();
  sv_InstallQuickJumpHooks();
  Stack(1, 1);
  gm_Hook.sv_QuickJump(werk, raum->id, "");
  gm_GebaeudeInst* g = nullptr;
  gm_ObjektInst* r = nullptr;
  // The hook answers whether a jump is pending and hands back its building and room through the
  // two pointers.
  ASSERT_TRUE(gm_Hook.sv_GetQuickJump(&g, &r));
  EXPECT_EQ(g, werk);
  EXPECT_EQ(r, raum);
  gm_Hook.sv_ClearQuickJump();
  EXPECT_FALSE(gm_Hook.sv_GetQuickJump(&g, &r));
  // The hooks are global and this fixture's TearDown doesn't restore them, so the test does.
  gm_ResetHooks();
}

} // namespace
