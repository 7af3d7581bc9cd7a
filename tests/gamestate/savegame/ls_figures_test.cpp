// The figures section on real figures: persons' and a cart's figures come back in their slots,
// at their places, bound to their records, with the queued actions of each in order; a save
// of the loaded game gives the same bytes. Entries that cannot run again go and their chain
// closes over them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actions/he.h"
#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_figures.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/savegame/ls_savegame.h"
#include "locations/lc.h"
#include "platform/vfs.h"
#include "tests/fixtures/bgf_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tests/gamestate/savegame/ls_fixture.h"

namespace {

constexpr const char* kSave = "Gamedata\\Saves\\Figures.SAV";
constexpr size_t kFigureRecord = 255, kQueueEntry = 242;
constexpr int32_t kPauseWord = 100; // a walk's pause tick in its block
constexpr int32_t kPlayer = 17, kWife = 300, kCart = 5, kLoose = 40; // figure slots

class FigureSave : public SaveGame {
protected:
  void SetUp() override {
    SaveGame::SetUp();
    bgfw_File model;
    model.materials = {bgfw_Material{}};
    model.meshes = {bgfw_Cube(2.0f)};
    for (const char* name : {"arbeiter_MANN", "holzfaeller_FRAU", "arbeiter_KARREN", "ob_KARREN_klein", "ob_item"})
      ASSERT_TRUE(ftree_WriteFile(dir + "/objects/" + name + ".bgf", bgfw_Make(model)));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    ch_InstallHooks();
    ASSERT_EQ(ch_Open(), 1);
  }
  void TearDown() override {
    ch_Close();
    d3_ResetHooks();
    d3_SetObjectPath("objects/");
    d3_FreeStockList();
    SaveGame::TearDown();
  }

  // A figure in a slot of the town with a mesh, placed and turned.
  static ch_Character* Make(int32_t slot, const char* model, d3_Vec3 at, float turn) {
    ch_Character* c = ch_CreateAtSlot(slot);
    EXPECT_NE(c, nullptr);
    if (!c || !ch_CreateMesh(c, model, &at)) return nullptr;
    d3_SetObjectPos(c->object, &at);
    c->object->flicker_b = 0.25f;
    const d3_Vec3 angles{0.0f, turn, 0.0f};
    d3_SetObjectAngles(c->object, &angles);
    return c;
  }
  static std::vector<int> Codes(const ch_Character* c) {
    std::vector<int> codes;
    for (const ch_Action* a = c ? c->queue : nullptr; a && codes.size() < 16; a = a->next) codes.push_back(a->code);
    return codes;
  }

  // The player with a walk between two animations and an item in the hand; his wife hidden,
  // its figure's model name as old files spell it; the cart's figure with its body; a figure
  // of nobody's with a queue of its own.
  void Build() {
    fx_SaveFill(3);
    gm_Character* player = gm_CharacterAt(FX_SAVE_PLAYER_SLOT);
    gm_Character* wife = gm_CharacterAt(4);
    gm_ObjektInst* cart = &lpObjekteINST[FX_SAVE_OBJ_SLOTS[4]];
    ASSERT_EQ(gm_ObjKlasse(cart->prototype), GM_OBJ_CART_KLASSE);
    ch_Character* p = Make(kPlayer, "arbeiter_MANN", {120.0f, 7.5f, -40.0f}, 1.5f);
    ch_Character* k = Make(kCart, "arbeiter_KARREN", {60.0f, 1.0f, 60.0f}, 3.0f);
    // The workshop's interior holds the wife and the figure of nobody's: the town's scene
    // keeps a place for every figure standing in it.
    gm_GebaeudeInst* werk = &lpGebaeudeINST[FX_SAVE_WERKSTATT_SLOT];
    d3_Hook.d3_SetUniverse(std::max(init_GetGebaeudeUniverse(werk), 0), true);
    ch_Character* w = Make(kWife, "holzfaeller_FRAU", {-8.0f, 2.0f, 33.0f}, -0.5f);
    ch_Character* loose = Make(kLoose, "arbeiter_MANN", {0.0f, 0.0f, 0.0f}, 0.0f);
    d3_Hook.d3_SetUniverse(0, true);
    ASSERT_TRUE(p && w && k && loose);
    gm_SetCharFigur(player, p);
    gm_SetCharFigur(wife, w);
    gm_SetObjektFigur(cart, k);
    const HE* he = he_FromRef(player->handlung);
    player->arbeit_block1[GM_WORK_HE_TYP] = he ? he_GetType(he) : 0;
    wife->arbeit_block1[GM_WORK_HE_TYP] = 0;
    ch_AttachItem(p, 2, "ob_item");
    std::memcpy(w->prefix, "hozfaeller", 11);
    ch_SetVisible(w, 0);
    ch_SetLocation(w, werk->id, -1);
    const d3_Vec3 zero{};
    ch_AttachTransport(k, d3_CreateObjectFromStock(nullptr, &zero, &zero, "ob_KARREN_klein"));

    const int32_t loops[] = {2}, cell[] = {3, 4, 0}, turn[] = {1};
    ASSERT_NE(ch_AddAction(p, '.', loops), nullptr);
    ASSERT_NE(ch_AddAction(p, 0), nullptr); // code 0 is stored as an empty entry
    ch_Action* walk = ch_AddAction(p, '-', cell);
    ASSERT_NE(walk, nullptr);
    ch_PutArea32(walk, kPauseWord, -1); // as a walk that has started holds it
    ASSERT_NE(ch_AddAction(p, '7', turn), nullptr);
    ASSERT_NE(ch_AddAction(w, '0'), nullptr);
    ASSERT_NE(ch_AddAction(loose, '0'), nullptr);
  }
};

TEST_F(FigureSave, FiguresComeBackInTheirSlotsAtTheirPlacesWithTheirQueues) {
  Build();
  // A prisoner keeps his counter through the load, whatever action he is part of.
  gm_CharacterAt(FX_SAVE_PLAYER_SLOT)->handlung_byte = 3;
  const int32_t cart_id = lpObjekteINST[FX_SAVE_OBJ_SLOTS[4]].id;
  const int32_t werkstatt = lpGebaeudeINST[FX_SAVE_WERKSTATT_SLOT].id;
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  std::vector<uint8_t> first = Plain(kSave);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);

  gm_Character* player = gm_CharacterAt(FX_SAVE_PLAYER_SLOT);
  EXPECT_EQ(+player->handlung_byte, 3);
  const HE* action = he_FromRef(player->handlung);
  EXPECT_EQ(+gm_HandlungTyp(player), action ? +he_GetType(action) : 0);
  ch_Character* p = ch_GetFigureAt(kPlayer);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(gm_GetCharFigur(player), p);
  EXPECT_EQ(ch_FindByName(("sp_" + std::to_string(player->id)).c_str()), p);
  EXPECT_EQ(p->object->user, 0x3000000u + FX_SAVE_PLAYER_SLOT);
  EXPECT_EQ(p->object->pos.x, 120.0f);
  EXPECT_EQ(p->object->pos.y, 7.5f);
  EXPECT_EQ(p->object->pos.z, -40.0f);
  EXPECT_EQ(p->object->flicker_b, 0.25f);
  EXPECT_EQ(p->object->angles.y, 1.5f);
  EXPECT_NE(p->right_hand, nullptr);
  EXPECT_STREQ(p->right_hand_name, "ob_item");
  EXPECT_EQ(Codes(p), (std::vector<int>{'.', '-', '7'}));
  for (const ch_Action* a = p->queue; a; a = a->next) EXPECT_EQ(a->phase, 0);
  const ch_Action* walk = p->queue->next;
  EXPECT_EQ(walk->Data[0], 3);
  EXPECT_EQ(walk->Data[1], 4);
  EXPECT_EQ(ch_GetArea32(walk, kPauseWord), -1);

  ch_Character* w = ch_GetFigureAt(kWife);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(gm_GetCharFigur(gm_CharacterAt(4)), w);
  EXPECT_EQ(ch_GetBuildingId(w), werkstatt);
  EXPECT_TRUE(w->flags & CH_F_HIDDEN);
  EXPECT_EQ(w->object->type, D3_TYPE_HIDDEN);
  EXPECT_STREQ(w->prefix, "holzfaeller"); // the old spelling's mesh
  EXPECT_EQ(Codes(w), (std::vector<int>{'0'}));

  ch_Character* k = ch_GetFigureAt(kCart);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(gm_GetObjektFigur(gm_FindObjekt(cart_id)), k);
  EXPECT_NE(ch_GetTransport(k), nullptr);
  EXPECT_EQ(ch_GetFigureAt(kLoose), nullptr); // bound to nothing: neither it nor its queue
  int32_t used = 0;
  for (int32_t i = 0; i < CH_POOL_SIZE; ++i) used += ch_ActionPool[i].handler != nullptr;
  EXPECT_EQ(used, 4);

  std::memcpy(w->prefix, "hozfaeller", 11); // the spelling the first save wrote
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  EXPECT_EQ(ls_FirstDiff(Plain(kSave), first), "");
}

TEST_F(FigureSave, EntriesThatCannotRunAgainGoAndTheirChainClosesOverThem) {
  Build();
  gm_Character* player = gm_CharacterAt(FX_SAVE_PLAYER_SLOT);
  ch_Character* p = ch_GetFigureAt(kPlayer);
  const int32_t head = ch_PoolIndex(p->queue), walk = ch_PoolIndex(p->queue->next->next);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  ls_Layout l = Layout(LS_FLAG_SAVE);
  std::vector<uint8_t> good = Plain(kSave);
  const size_t pool = l.figuren + 8 + 3 * kFigureRecord;
  struct Case {
    const char* what;
    int32_t entry; // given an undeclared code
    std::vector<int> left;
  };
  for (const Case& c : {Case{"the head", head, {'-', '7'}}, Case{"the middle", walk, {'.', '7'}}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    b[pool + size_t(c.entry) * kQueueEntry] = 63;
    ASSERT_EQ(fx_SaveLoadBytes(b), 1);
    EXPECT_EQ(Codes(gm_GetCharFigur(gm_CharacterAt(FX_SAVE_PLAYER_SLOT))), c.left);
  }
  // The person's figure deleted before the save: no record, its entries written empty.
  ASSERT_EQ(fx_SaveLoadBytes(good), 1);
  player = gm_CharacterAt(FX_SAVE_PLAYER_SLOT);
  ASSERT_EQ(ch_Delete(gm_GetCharFigur(player)), 1);
  gm_SetCharFigur(player, nullptr);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  EXPECT_EQ(ch_GetFigureAt(kPlayer), nullptr);
  EXPECT_EQ(gm_GetCharFigur(gm_CharacterAt(FX_SAVE_PLAYER_SLOT)), nullptr);
  int32_t used = 0;
  for (int32_t i = 0; i < CH_POOL_SIZE; ++i) used += ch_ActionPool[i].handler != nullptr;
  EXPECT_EQ(used, 1); // the wife's
}

TEST_F(FigureSave, CraftedNamesAndPositionsInFigureRecordsDoNoHarm) {
  Build();
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  const size_t records = Layout(LS_FLAG_SAVE).figuren + 4;
  constexpr size_t kModel = 46, kVariant = 94, kPosition = 158, kHand = 191; // in a record
  std::vector<uint8_t> b = Plain(kSave);
  // The player's model name fills its field without an end and its variant climbs out of
  // the tree; the cart's hand names a file outside it; the wife stands nowhere.
  std::memset(&b[records + kModel], 'x', 48);
  std::memcpy(&b[records + kVariant], "..\\..\\x", 8);
  std::memcpy(&b[records + 2 * kFigureRecord + 4 + kHand], "../../../x", 11);
  const uint8_t nan[4] = {0x00, 0x00, 0xc0, 0x7f}, huge[4] = {0xff, 0xff, 0x7f, 0x7f}; // the wife far off
  std::memcpy(&b[records + kFigureRecord + kPosition], nan, 4);
  std::memcpy(&b[records + kFigureRecord + kPosition + 8], huge, 4);
  ASSERT_EQ(fx_SaveLoadBytes(b), 1);
  EXPECT_EQ(ch_GetFigureAt(kPlayer), nullptr); // its mesh is refused: neither it nor its queue
  EXPECT_EQ(gm_GetCharFigur(gm_CharacterAt(FX_SAVE_PLAYER_SLOT)), nullptr);
  ASSERT_NE(ch_GetFigureAt(kWife), nullptr);
  ASSERT_NE(ch_GetFigureAt(kCart), nullptr);
  EXPECT_EQ(ch_GetFigureAt(kCart)->right_hand, nullptr);
  int32_t used = 0;
  for (int32_t i = 0; i < CH_POOL_SIZE; ++i) used += ch_ActionPool[i].handler != nullptr;
  EXPECT_EQ(used, 1);
}

TEST_F(FigureSave, AMoveIntoAnotherSceneFindsItsSceneAgainFromTheBuilding) {
  Build();
  ch_Character* p = ch_GetFigureAt(kPlayer);
  const int32_t werk = lpGebaeudeINST[FX_SAVE_WERKSTATT_SLOT].id;
  const int32_t into[] = {9, werk, -1}, gone[] = {9, 987654, -1};
  ASSERT_NE(ch_AddAction(p, '3', into), nullptr);
  ASSERT_NE(ch_AddAction(p, '3', gone), nullptr); // a building no longer there
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  p = ch_GetFigureAt(kPlayer);
  ASSERT_EQ(Codes(p), (std::vector<int>{'.', '-', '7', '3'}));
  const ch_Action* move = p->queue->next->next->next;
  EXPECT_EQ(move->Data[0], std::max(init_GetGebaeudeUniverse(gm_FindGebaeude(werk)), 0));
  EXPECT_EQ(move->Data[1], werk);
}

} // namespace

namespace {

// The scene's meshes lose the building mark (bit 2 of flag byte C) with the load; the
// other grid mark and what is not a mesh keep theirs.
TEST_F(FigureSave, TheSceneLoadTakesTheBuildingMarkOffItsMeshes) {
  Build();
  const d3_Vec3 zero{};
  d3_Object* tree = d3_CreateObjectFromStock(nullptr, &zero, &zero, "ob_item");
  ASSERT_NE(tree, nullptr);
  d3_SetObjectName(tree, "baum_1");
  tree->flags_c = uint8_t(tree->flags_c | 0x0C);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  d3_Hook.d3_SetUniverse(0, true);
  d3_Object* back = d3_FindObject(nullptr, D3_WALK_ALL, "baum_1", nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->flags_c & 0x0C, 0x08);
  d3_KillObject(back); // before the stock it shows goes
}

// A child who grows up (command 62) gets the new group's model name and animation set, and
// the save carries them; its new body comes back as the figure's only.
TEST_F(FigureSave, ANewObjectGroupGivesTheFigureItsNamesAndTheSaveKeepsThem) {
  Build();
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  d3_Hook.d3_SetUniverse(0, true);
  const gm_Character* player = gm_CharacterAt(FX_SAVE_PLAYER_SLOT);
  cm_Command c;
  cm_ClearCommand(&c, 62);
  cm_Put32(&c, CM_FIG_PERSON, player->id);
  cm_PutText(&c, CM_FIG_GRUPPE, "holzfaeller_FRAU", CM_FIG_GRUPPE_LEN);
  cm_ExSetObjektGruppe(&c, nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const ch_Character* p = ch_GetFigureAt(kPlayer);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->prefix, "holzfaeller");
    EXPECT_STREQ(p->model, "FRAU");
    EXPECT_STREQ(p->name, "holzfaeller_FRAU");
    // The new body is the figure's alone: the town's scene does not write it as its own.
    EXPECT_EQ(d3_FindObject(nullptr, D3_WALK_ALL, p->object->name, nullptr), p->object);
    ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
    ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  }
}

} // namespace
