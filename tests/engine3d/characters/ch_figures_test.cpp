// The figure table, meshes and names, the ground, visibility, carts and items.
#include <cmath>

#include "engine3d/d3_anim.h"
#include "engine3d/d3_universe.h"
#include "platform/mem.h"
#include "tests/engine3d/characters/ch_fixture.h"

namespace {

TEST_F(FigTest, AFullTableRefusesTheNextFigureAndReusesTheLowestFreedSlot) {
  std::vector<ch_Character*> all;
  for (int i = 0; i < CH_MAX_CHARACTERS; ++i) all.push_back(ch_Create());
  ASSERT_NE(all.back(), nullptr);
  // Counted with the table already full, so the refused ch_Create has to give back whatever it
  // allocated.
  const int32_t blocks = m_GetStats().cur_blocks;
  EXPECT_EQ(ch_Create(), nullptr);
  EXPECT_TRUE(messaged("ch_Create:Too many characters!"));
  EXPECT_EQ(m_GetStats().cur_blocks, blocks);
  // Slot 7 is freed before slot 3. Reuse by order of freeing, oldest first, would return 7, while
  // a search from the bottom returns 3.
  EXPECT_EQ(ch_Delete(all[7]), 1);
  EXPECT_EQ(ch_Delete(all[3]), 1);
  ch_Character* again = ch_Create();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->slot, 3);
}

// A figure put at a dummy stands where the dummy stands in the world, under its moved parent.
TEST_F(FigTest, PlacedAtAnObjectTheFigureStandsAtItsWorldPosition) {
  ch_Character* c = figure();
  ASSERT_NE(c, nullptr);
  d3_Object* house = SpawnObject(D3_TYPE_DUMMY, "haus");
  d3_LinkObject(nullptr, house);
  d3_SetObjectPos3f(house, 100.0f, 0.0f, 200.0f);
  d3_Object* door = SpawnObject(D3_TYPE_DUMMY, "dummy_TUER");
  d3_LinkObject(house, door);
  d3_SetObjectPos3f(door, 30.0f, 0.0f, -40.0f);
  // The door's own position is relative to the house. With no rotation set, the parent's offset
  // simply adds: 100 + 30 = 130 in x and 200 - 40 = 160 in z.
  ch_PlaceAtObject(c, door, 0);
  d3_Vec3 at{};
  ch_GetPosition(c, &at);
  EXPECT_NEAR(at.x, 130.0f, 0.01f);
  EXPECT_NEAR(at.z, 160.0f, 0.01f);
}

TEST_F(FigTest, CreateAtSlotRefusesATakenSlotAndOneOutsideTheTable) {
  ch_Character* c = ch_CreateAtSlot(5);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->slot, 5);
  const int32_t blocks = m_GetStats().cur_blocks;
  // Slot 5 is taken; the other three lie outside the table, on both sides. None of the refusals
  // may leave a block allocated.
  for (int32_t slot : {5, 512, -1, 100000}) EXPECT_EQ(ch_CreateAtSlot(slot), nullptr) << slot;
  EXPECT_EQ(m_GetStats().cur_blocks, blocks);
}

TEST_F(FigTest, DeletingAFigureFreesItsQueueMeshItemsAndCart) {
  // The baseline is taken before the figure exists, so it covers the figure, its mesh, the item,
  // the cart and both queued actions.
  const int32_t blocks = m_GetStats().cur_blocks;
  ch_Character* c = figure();
  ASSERT_NE(c, nullptr);
  ch_AttachItem(c, 2, "ob_item");
  const d3_Vec3 zero{0, 0, 0};
  ch_AttachTransport(c, d3_CreateObjectFromStock(nullptr, &zero, &zero, "ob_item"));
  ch_AddPlayAnim(c, "arbeiten/hammer", 2);
  ch_AddAction(c, ';', std::vector<int32_t>{5});
  EXPECT_EQ(ch_Delete(c), 1);
  // The first pool entry being on offer again shows that the figure's queued actions went back to
  // the pool.
  EXPECT_EQ(ch_GetFreeQueueEntry(), &ch_ActionPool[0]);
  // Loaded models and animations stay cached in the stocks after the figure is gone. They are
  // emptied first, or the block count would still include them.
  d3_FreeAnimStock();
  d3_FreeStockList();
  EXPECT_EQ(m_GetStats().cur_blocks, blocks);
  EXPECT_EQ(ch_Delete(nullptr), 0);
}

TEST_F(FigTest, FindByNameIgnoresCaseAndTakesTheLowestSlot) {
  ch_Character* a = figure();
  ch_Character* b = figure();
  // The later figure is named first, so the match on a is decided by slot and not by the order of
  // naming.
  d3_SetObjectName(b->object, "Hans");
  d3_SetObjectName(a->object, "hans");
  EXPECT_EQ(ch_FindByName("HANS"), a);
  EXPECT_EQ(ch_FindByName("grete"), nullptr);
  EXPECT_EQ(ch_FindByObject(b->object), b);
}

TEST_F(FigTest, TheModelNameSplitsIntoPrefixAndModelWord) {
  struct Case {
    const char* name;
    const char* prefix;
    const char* model;
  };
  // Eighty letters are more than the model field holds. The expected text is derived from
  // CH_MODEL_SIZE, keeping one byte for the terminator.
  const std::string long_word(80, 'W');
  const std::string long_name = "pre_" + long_word + "_x";
  // Without an underscore both parts are empty. With two, the model word ends at the second and
  // the rest is dropped: arbeiter_MANN_alt gives arbeiter and MANN.
  const Case cases[] = {
      {"plain", "", ""},
      {"arbeiter_MANN", "arbeiter", "MANN"},
      {"arbeiter_MANN_alt", "arbeiter", "MANN"},
      {long_name.c_str(), "pre", nullptr}, // the word is cut to its field
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    char prefix[CH_PREFIX_SIZE], model[CH_MODEL_SIZE];
    ch_SplitName(k.name, prefix, sizeof prefix, model, sizeof model);
    EXPECT_STREQ(prefix, k.prefix);
    if (k.model)
      EXPECT_STREQ(model, k.model);
    else
      EXPECT_EQ(std::string(model), long_word.substr(0, CH_MODEL_SIZE - 1));
  }
}

TEST_F(FigTest, ANewFigureGetsItsSettingsAndKind) {
  struct Case {
    const char* model;
    uint8_t kind;
    uint8_t b_clear; // flag byte B bits that must be clear
  };
  const Case cases[] = {
      {"ch_TEST", CH_KIND_PERSON, D3_B_PERSISTENT},
      {"ch_PFERD", CH_KIND_ANIMAL | CH_KIND_HORSE, D3_B_PERSISTENT | D3_B_BLOBSHADOW},
      {"ch_RATTE", CH_KIND_ANIMAL, D3_B_PERSISTENT | D3_B_SHADOWS | D3_B_BLOBSHADOW},
  };
  // With this setting on, a person gets the blob shadow bit while the horse and the rat must still
  // lack it, so the kind makes the difference. It is a global, hence the reset to 0 further down.
  ch_GfxSettings = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.model);
    ch_Character* c = figure({0, 0, 0}, k.model);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, k.kind);
    EXPECT_EQ(c->object->flags_b & k.b_clear, 0);
    EXPECT_EQ(c->object->flags_c & 0x0C, 0x0C);
    EXPECT_EQ(c->object->flags_d & D3_D_QUADTREE, 0);
    EXPECT_EQ(c->object->detail_group, 2);
    // The top byte of the object's user word is checked alone; the lower 24 bits are left open.
    EXPECT_EQ(c->object->user >> 24, 3u);
    EXPECT_EQ(c->flags2 & CH_F2_IDLE_NOISES, CH_F2_IDLE_NOISES);
    EXPECT_EQ(c->script_id, -1);
    EXPECT_EQ(c->location_id, CH_ID_NONE);
    EXPECT_EQ(c->universe, d3_CurrentUniversePtr);
  }
  EXPECT_EQ(figure({0, 0, 0}, "ch_TEST")->object->flags_b & D3_B_BLOBSHADOW, D3_B_BLOBSHADOW);
  ch_GfxSettings = 0;
  // The standard walk is preloaded with the model's point count.
  tp_veranimstream* walk = d3_FindAnimStream("bewegung/gehen_TEST");
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->point_count, 8);
}

TEST_F(FigTest, AModelThatDoesNotLoadLeavesNoFigure) {
  const int32_t blocks = m_GetStats().cur_blocks;
  EXPECT_EQ(figure({0, 0, 0}, "ch_NONE"), nullptr);
  EXPECT_TRUE(messaged("ch_CreateMesh(): Could not load 3D-Character: ch_NONE"));
  // The slot is taken before the mesh loads, so a failed load has to clear it again as well as
  // free the memory.
  EXPECT_EQ(ch_GetFigureAt(0), nullptr);
  EXPECT_EQ(m_GetStats().cur_blocks, blocks);
}

TEST_F(FigTest, NamesThatLeaveTheirFolderAreRefused) {
  for (const char* bad : {"../objects/ch_TEST", "/ch_TEST", "c:ch_TEST", "character/../../x", "\\ch_TEST"})
    EXPECT_FALSE(ch_NameSafe(bad)) << bad;
  // Two dots inside a longer component, as in a..b/c, do not climb a folder. Only a component that
  // is exactly two dots does.
  for (const char* good : {"bewegung/gehen", "ch_TEST", "a..b/c"}) EXPECT_TRUE(ch_NameSafe(good)) << good;
  ch_Character* c = figure();
  // Both ways of starting an animation have to apply the name check themselves and answer a bad
  // name with null.
  EXPECT_EQ(ch_AttachAni(c, "../TEST/bewegung/gehen", 0), nullptr);
  EXPECT_EQ(ch_QueueNextAnim(c, "bewegung/../../x", 1), nullptr);
}

TEST_F(FigTest, SnapToGroundLiftsInTheTownAndKeepsBlockedCells) {
  // Cell 1,1 is blocked and holds the point 15,-15; the point 25,-25 lies on open ground. Grid
  // rows run towards negative z.
  d3sm_SuperMap* g = grid(0, {{1, 1}});
  const d3_Vec3 walkable{25, 40, -25}, blocked{15, 40, -15};
  int32_t x = 0, z = 0;
  float ground = 0, ground_blocked = 0;
  ASSERT_TRUE(d3sm_3D2SuperMap(g, &walkable, &x, &z, &ground));
  ASSERT_TRUE(d3sm_3D2SuperMap(g, &blocked, &x, &z, &ground_blocked));
  ch_Character* c = figure(walkable);
  EXPECT_NEAR(c->object->pos.y, ground + 3.0f, 1e-4f); // 3 above the ground in the town
  d3_SetObjectPos(c->object, &blocked);
  // With 0 as second argument a blocked cell leaves the height at 40. With 1 the figure is put on
  // the ground there too, yet the return value still reports no ground.
  EXPECT_EQ(ch_SnapToGround(c, 0), D3SM_NO_GROUND);
  EXPECT_NEAR(c->object->pos.y, 40.0f, 1e-4f);
  EXPECT_EQ(ch_SnapToGround(c, 1), D3SM_NO_GROUND);
  EXPECT_NEAR(c->object->pos.y, ground_blocked + 3.0f, 1e-4f);
  // In a room the figure stands on the ground.
  ASSERT_EQ(ch_MoveCharacter2Universe(c, &d3_Universes[1]), 1);
  grid(1);
  d3_SetObjectPos(c->object, &blocked);
  ch_SnapToGround(c, 1);
  EXPECT_NEAR(c->object->pos.y, ground_blocked, 1e-4f);
}

TEST_F(FigTest, MovingToAnotherUniverseTakesTheCartAndSetsTheShadowBit) {
  ch_GfxSettings = 1;
  ch_Character* c = figure();
  const d3_Vec3 zero{0, 0, 0};
  d3_Object* cart = d3_CreateObjectFromStock(nullptr, &zero, &zero, "ob_item");
  ch_AttachTransport(c, cart);
  EXPECT_NE(c->object->flags_b & D3_B_BLOBSHADOW, 0);
  // The figure, its object and its cart must change universe together. The blob shadow bit is
  // cleared on leaving universe 0 and set again on the way back, as long as ch_GfxSettings allows
  // it.
  ASSERT_EQ(ch_MoveCharacter2Universe(c, &d3_Universes[2]), 1);
  EXPECT_EQ(c->universe, &d3_Universes[2]);
  EXPECT_EQ(c->object->universe, &d3_Universes[2]);
  EXPECT_EQ(cart->universe, &d3_Universes[2]);
  EXPECT_EQ(c->object->flags_b & D3_B_BLOBSHADOW, 0);
  ASSERT_EQ(ch_MoveCharacter2Universe(c, &d3_Universes[0]), 1);
  EXPECT_NE(c->object->flags_b & D3_B_BLOBSHADOW, 0);
  EXPECT_EQ(ch_MoveCharacter2Universe(nullptr, &d3_Universes[0]), 0);
  EXPECT_EQ(ch_MoveCharacter2Universe(c, nullptr), 0);
  ch_GfxSettings = 0;
}

TEST_F(FigTest, SetVisibleHidesTheTreeAndCartAndRefusesANullFigure) {
  ch_Character* c = figure();
  ch_AttachItem(c, 2, "ob_item");
  const d3_Vec3 zero{0, 0, 0};
  d3_Object* cart = d3_CreateObjectFromStock(nullptr, &zero, &zero, "ob_item");
  ch_AttachTransport(c, cart);
  // Hiding works by changing the object type, so it has to reach the held item and the separate
  // cart object as well. CH_F_HIDDEN records the state on the figure.
  ch_SetVisible(c, 0);
  EXPECT_EQ(c->object->type, D3_TYPE_HIDDEN);
  EXPECT_EQ(c->right_hand->type, D3_TYPE_HIDDEN);
  EXPECT_EQ(cart->type, D3_TYPE_HIDDEN);
  EXPECT_EQ(c->flags & CH_F_HIDDEN, CH_F_HIDDEN);
  ch_SetVisible(c, 1);
  EXPECT_EQ(c->object->type, D3_TYPE_MESH);
  EXPECT_EQ(c->flags & CH_F_HIDDEN, 0);
  // Earlier messages are dropped so that the check below can only match the one from the null
  // call.
  host_ClearMessageBoxes();
  ch_SetVisible(nullptr, 0);
  EXPECT_TRUE(messaged("ch_SetVisible(): invalid character"));
}

TEST_F(FigTest, CameraPresetsLookAtTheFigureAndSitLower) {
  ch_Character* c = figure({100, 0, 100});
  d3_Object* cam = d3_CurrentCamera;
  ASSERT_NE(cam, nullptr);
  ch_SetCameraPreset(c, 0);
  // Relative to the figure at 100,0,100 this is 3 to the side, 63 up and 36 in front; the yaw of
  // half a circle turns the camera back towards it.
  expect_vec(cam->pos, {97, 63, 136});
  EXPECT_NEAR(cam->angles.y, D3_PI, 1e-5f);
  // For a seated figure preset 3 puts the camera 50 above the figure's origin, with no sideways
  // offset.
  c->flags |= CH_F_SEATED;
  ch_SetCameraPreset(c, 3);
  expect_vec(cam->pos, {100, 50, 100});
  const d3_Vec3 before = cam->pos;
  // Preset 4 must leave the camera where preset 3 put it.
  ch_SetCameraPreset(c, 4);
  expect_vec(cam->pos, before);
}

TEST_F(FigTest, TheCartStaysBehindAndFacesTheFigure) {
  ch_Character* c = figure();
  const d3_Vec3 zero{0, 0, 0};
  d3_Object* cart = d3_CreateObjectFromStock(nullptr, &zero, &zero, "ob_item");
  ch_AttachTransport(c, cart);
  // Attaching alone already places the cart, 70 units behind a figure that faces along positive z.
  expect_vec(cart->pos, {0, 0, -70});
  ch_UpdateTransport(c); // the first update remembers where the figure is
  const d3_Vec3 held = cart->pos;
  ch_UpdateTransport(c);
  expect_vec(cart->pos, held); // standing still leaves the cart
  // Each step is about 5.8 units, some 117 in total and at an angle to the starting line, so the
  // cart has to both turn and follow before the distance of 70 is checked.
  for (int i = 1; i <= 20; ++i) {
    const d3_Vec3 to{float(3 * i), 0, float(5 * i)};
    d3_SetObjectPos(c->object, &to);
    ch_UpdateTransport(c);
  }
  const d3_Vec3 d{c->object->pos.x - cart->pos.x, 0, c->object->pos.z - cart->pos.z};
  EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), 70.0f, 0.5f);
  // Its forward axis points at the figure.
  const d3_Vec3 ahead{0, 0, 1};
  d3_Vec3 tip;
  d3_ObjectPointToWorld(cart, &ahead, &tip);
  // The cart's forward axis has length 1, and d divided by len is the unit direction to the
  // figure. Their dot product is the cosine of the angle between them, so 1 means the cart faces
  // the figure.
  const float fx = tip.x - cart->pos.x, fz = tip.z - cart->pos.z, len = std::sqrt(d.x * d.x + d.z * d.z);
  EXPECT_NEAR(fx * d.x / len + fz * d.z / len, 1.0f, 0.01f);
}

TEST_F(FigTest, ACartThatLandsOnTheFigureKeepsItsPlace) {
  ch_Character* c = figure();
  const d3_Vec3 zero{0, 0, 0};
  d3_Object* cart = d3_CreateObjectFromStock(nullptr, &zero, &zero, "ob_item");
  ch_AttachTransport(c, cart);
  const d3_Vec3 onto{0, 0, -35}; // 35 back: advanced 35 along its facing, the cart is there
  d3_SetObjectPos(c->object, &onto);
  ch_UpdateTransport(c);
  expect_vec(cart->pos, {0, 0, -70});
  // With cart and figure on one spot the direction between them has zero length, and dividing by
  // it would give NaN. The position check alone would not notice a ruined angle.
  EXPECT_FALSE(std::isnan(cart->angles.y));
}

TEST_F(FigTest, AnOverlongModelNameIsCutToTheNameField) {
  const std::string word(40, 'W');
  const std::string name = "ch_" + word;
  put("objects/character/" + name + ".bgf", bgfw_Make(fig_Model()));
  vfs_exit(0); // the tree is read again with the new file
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_KEEPCASE), 1);
  // The name has 43 characters. Loading needs the full name to find the file, so only the copy
  // kept in the figure is cut; the model word is taken from the uncut name and keeps all 40
  // letters.
  ch_Character* c = figure({0, 0, 0}, name.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::string(c->name), name.substr(0, CH_NAME_SIZE - 1));
  EXPECT_EQ(std::string(c->model), word);
  // Room for 32 characters and the terminator, which is where the short name is cut.
  char short_name[33];
  ch_GetShortName(c, short_name);
  EXPECT_EQ(std::string(short_name), name.substr(0, 32));
}

TEST_F(FigTest, AttachItemWithoutANameRemovesOnlyThatHand) {
  ch_Character* c = figure();
  // Hand 1 is the left and hand 2 the right. Both are filled so that clearing one can be seen to
  // spare the other.
  ch_AttachItem(c, 1, "ob_item");
  ch_AttachItem(c, 2, "ob_item");
  ASSERT_NE(c->left_hand, nullptr);
  ASSERT_NE(c->right_hand, nullptr);
  EXPECT_STREQ(c->right_hand_name, "ob_item");
  EXPECT_STREQ(c->right_hand->draw->tag, "d3_RightHand");
  // A null name only removes: the object pointer becomes null and the stored item name is emptied
  // with it.
  ch_AttachItem(c, 2, nullptr);
  EXPECT_EQ(c->right_hand, nullptr);
  EXPECT_NE(c->left_hand, nullptr);
  EXPECT_STREQ(c->right_hand_name, "");
  // Hand number 4 must be ignored and not end up in the head slot.
  ch_AttachItem(c, 4, "ob_item"); // no such hand
  EXPECT_EQ(c->head_item, nullptr);
}

} // namespace
