// The object tree: spawning by name, disposal of chains and subtrees, hiding, lookup,
// reparenting with the world pose kept, cloning, and the hooks disposal calls.
#include "tests/engine3d/d3_fixture.h"

namespace {

using Objects = D3Test;

// Direct children in list order, so a comparison checks both who is there and the order of the
// chain.
std::vector<d3_Object*> children(d3_Object* p) {
  std::vector<d3_Object*> out;
  for (d3_Object* c = p->child; c; c = c->next) out.push_back(c);
  return out;
}

// For types above mesh the first letter overrides the number asked for: s, r and p choose shadow
// light, lamp and directed light, while another letter or an empty name gives a plain light. Type
// 8 named "lamp" therefore ends as D3_TYPE_LIGHT. Dummies and meshes keep their type whatever the
// name.
TEST_F(Objects, SpawnTakesLightTypesFromTheFirstLetter) {
  struct Case {
    uint8_t type;
    const char* name;
    uint8_t want;
    bool shadows;
  } cases[] = {
      {5, "sun", D3_TYPE_SHADOWLIGHT, true}, {5, "rlamp", D3_TYPE_LAMP, false}, {7, "pdir", D3_TYPE_DIRECTED, false},
      {8, "lamp", D3_TYPE_LIGHT, false},     {6, "", D3_TYPE_LIGHT, false},     {2, "sdummy", D3_TYPE_DUMMY, false},
      {4, "rmesh", D3_TYPE_MESH, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d3_Object* o = SpawnObject(c.type, c.name);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, c.want);
    EXPECT_EQ(o->saved_type, c.want);
    EXPECT_EQ((o->flags_b & D3_B_SHADOWS) != 0, c.shadows);
    // Relies on the order of the type numbers: the light types lie above D3_TYPE_MESH.
    EXPECT_EQ(o->light_info != nullptr, c.want > D3_TYPE_MESH);
    EXPECT_EQ(o->universe, d3_CurrentUniversePtr);
    d3_DisposeObject(o);
  }
}

// The limit has to hold on all three ways a name is set here: spawning, renaming and cloning.
TEST_F(Objects, NamesAreCutTo63Characters) {
  std::string longer(100, 'n');
  d3_Object* o = make(D3_TYPE_DUMMY, longer.c_str());
  EXPECT_EQ(std::string(o->name), std::string(63, 'n'));
  d3_SetObjectName(o, longer.c_str());
  EXPECT_EQ(std::strlen(o->name), 63u);
  d3_Object* c = CloneObject(o); // the '_' falls off the end
  EXPECT_EQ(std::string(c->name), std::string(63, 'n'));
  d3_DisposeObject(c);
}

TEST_F(Objects, DisposingAFirstChildTakesItsLaterSiblingsAndClearsTheLink) {
  d3_Object* p = make(D3_TYPE_DUMMY, "p");
  d3_Object* a = make(D3_TYPE_DUMMY, "a", p);
  make(D3_TYPE_MESH, "a1", a);
  make(D3_TYPE_DUMMY, "b", p);
  make(D3_TYPE_DUMMY, "c", p);
  int32_t blocks = m_GetStats().cur_blocks;
  d3_DisposeObject(a);
  EXPECT_EQ(p->child, nullptr);
  // Four blocks are a, its child a1 and the later siblings b and c; the parent p stays.
  EXPECT_EQ(m_GetStats().cur_blocks, blocks - 4);
  EXPECT_EQ(d3_FindObject(nullptr, 511, "c", nullptr), nullptr);
}

// Here c goes along with b, and a must become the end of the chain, or its next would point at a
// freed record.
TEST_F(Objects, DisposingALaterChildEndsTheChainBeforeIt) {
  d3_Object* p = make(D3_TYPE_DUMMY, "p");
  d3_Object* a = make(D3_TYPE_DUMMY, "a", p);
  d3_Object* b = make(D3_TYPE_DUMMY, "b", p);
  make(D3_TYPE_DUMMY, "c", p);
  d3_DisposeObject(b);
  EXPECT_EQ(children(p), std::vector<d3_Object*>{a});
  EXPECT_EQ(a->next, nullptr);
}

// Unlike d3_DisposeObject, d3_KillObject takes the object out of its chain first, so the later
// sibling c survives and is joined to a in both directions.
TEST_F(Objects, KillingAMiddleChildTakesOnlyItsSubtree) {
  d3_Object* p = make(D3_TYPE_DUMMY, "p");
  d3_Object* a = make(D3_TYPE_DUMMY, "a", p);
  d3_Object* b = make(D3_TYPE_DUMMY, "b", p);
  make(D3_TYPE_DUMMY, "b1", b);
  d3_Object* c = make(D3_TYPE_DUMMY, "c", p);
  int32_t blocks = m_GetStats().cur_blocks;
  EXPECT_TRUE(d3_KillObject(b));
  EXPECT_EQ(children(p), (std::vector<d3_Object*>{a, c}));
  EXPECT_EQ(c->prev, a);
  // Two blocks: b and its child b1.
  EXPECT_EQ(m_GetStats().cur_blocks, blocks - 2);
  EXPECT_FALSE(d3_KillObject(nullptr));
}

// Roots are chained through the same next and prev as children, so removing one has to repair both
// neighbours.
TEST_F(Objects, KillingARootTakesItOutOfTheList) {
  d3_Object* a = make(D3_TYPE_DUMMY, "a");
  d3_Object* b = make(D3_TYPE_MESH, "b");
  d3_Object* c = make(D3_TYPE_DUMMY, "c");
  EXPECT_TRUE(d3_KillObject(b));
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EXPECT_EQ(d3_NextSibling(a), c);
  EXPECT_EQ(d3_NextSibling(c), nullptr);
}

// A node hidden before it is linked goes into the list by its hidden type; shown again or
// disposed it must still leave the list (the universe's walk would meet a freed record).
TEST_F(Objects, AHiddenNodeLinkedAsARootLeavesTheListAgain) {
  for (bool show : {false, true}) {
    SCOPED_TRACE(show ? "shown, then killed" : "killed hidden");
    d3_Object* a = make(D3_TYPE_DUMMY, "a");
    // SpawnObject leaves the node unlinked, so it can be hidden first and linked afterwards. That
    // order is the point of the test: when it is linked its type is already D3_TYPE_HIDDEN.
    d3_Object* n = SpawnObject(D3_TYPE_NODE, "n");
    ASSERT_TRUE(d3_ShowObject(n, false));
    d3_LinkObject(nullptr, n);
    d3_Object* c = make(D3_TYPE_DUMMY, "c");
    EXPECT_EQ(a->next, n);
    if (show) {
      // Showing changes the type back while the node is already in the list, so the kill below
      // meets a type other than the one it was linked with.
      ASSERT_TRUE(d3_ShowObject(n, true));
      EXPECT_EQ(n->type, D3_TYPE_NODE);
    }
    EXPECT_TRUE(d3_KillObject(n));
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    d3_KillObject(a);
    d3_KillObject(c);
  }
}

TEST_F(Objects, HidingAParentLeavesItsChildren) {
  d3_Object* p = make(D3_TYPE_DUMMY, "p");
  d3_Object* a = make(D3_TYPE_MESH, "a", p);
  d3_Object* l = make(D3_TYPE_LIGHT, "light", a);
  EXPECT_TRUE(d3_ShowObject(p, false));
  EXPECT_EQ(p->type, D3_TYPE_HIDDEN);
  EXPECT_EQ(p->saved_type, D3_TYPE_DUMMY);
  EXPECT_EQ(a->type, D3_TYPE_MESH);
  // p is hidden already. Hiding it a second time must not store D3_TYPE_HIDDEN as its saved type,
  // or showing the tree could not bring the dummy back.
  EXPECT_TRUE(d3_ShowObjectTree(p, false));
  for (d3_Object* o : {p, a, l}) EXPECT_EQ(o->type, D3_TYPE_HIDDEN) << o->name;
  EXPECT_EQ(a->saved_type, D3_TYPE_MESH);
  // The fake hooks go in only now, so the log holds just what showing the tree causes.
  install_fake();
  EXPECT_TRUE(d3_ShowObjectTree(p, true));
  EXPECT_EQ(p->type, D3_TYPE_DUMMY);
  EXPECT_EQ(l->type, D3_TYPE_LIGHT);
  EXPECT_EQ(hook_log().light_calcs, std::vector<int32_t>{0}); // the light was shown again
  EXPECT_FALSE(d3_ShowObject(nullptr, true));
  EXPECT_FALSE(d3_ShowObjectTree(nullptr, true));
}

// The mark is a leading '!' in the name. While the object is hidden it is found as "door" but not
// as "!door", and showing it removes the character from the stored name for good.
TEST_F(Objects, AHiddenMarkIsSkippedByLookupAndDroppedWhenShown) {
  d3_Object* d = make(D3_TYPE_DUMMY, "!door");
  d3_ShowObject(d, false);
  EXPECT_EQ(d3_FindObject(nullptr, 511, "door", nullptr), d);
  EXPECT_EQ(d3_FindObject(nullptr, 511, "!door", nullptr), nullptr);
  EXPECT_EQ(d3_FindObjectNoCase(nullptr, 511, "DOOR", nullptr), d);
  d3_ShowObject(d, true);
  EXPECT_STREQ(d->name, "door");
  d3_ShowObject(d, true); // shown objects keep their name
  EXPECT_STREQ(d->name, "door");
}

TEST_F(Objects, LookupBelowAStartOrByObject) {
  d3_Object* house = make(D3_TYPE_DUMMY, "house");
  d3_Object* dummy = make(D3_TYPE_DUMMY, "dummy_TRANSPORTER", house);
  d3_Object* other = make(D3_TYPE_DUMMY, "house2");
  d3_Object* far = make(D3_TYPE_DUMMY, "dummy_TRANSPORTER", other);
  // Two objects share this name, so the start decides which one is found.
  EXPECT_EQ(d3_FindObject(house, 0xFFFFFFFFu, "dummy_TRANSPORTER", nullptr), dummy);
  EXPECT_EQ(d3_FindObject(other, 511, "dummy_TRANSPORTER", nullptr), far);
  EXPECT_EQ(d3_FindObject(dummy, 511, "house2", nullptr), nullptr); // not the start's siblings
  // A lookup by pointer keeps to the start as well: far lies below house2, not below house.
  EXPECT_EQ(d3_FindObject(house, 511, nullptr, far), nullptr);
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, far), far);
  // With both a name and an object given, one object has to match both; "house" and far each
  // exist, but they are not the same.
  EXPECT_EQ(d3_FindObject(nullptr, 511, "house", far), nullptr);
  EXPECT_EQ(d3_FindObject(nullptr, D3_WALK_MESH, "house", nullptr), nullptr); // mask filters
  EXPECT_EQ(d3_FindObject(nullptr, 511, nullptr, nullptr), nullptr);
}

// World position and world rotation matrix of an object, or of one of its light-set entries.
struct Pose {
  d3_Vec3 pos;
  d3_Matrix rot;
};
Pose world_pose(d3_Object* o) {
  Pose p;
  d3_GetWorldPos(o, &o->pos, &p.pos);
  d3_Hook.d3_GetObjectMatrix(o, nullptr, true, &p.rot);
  return p;
}
// World pose of light set i, which must be below D3_LIGHT_SETS. The matrix hook reads the object's
// own angles, so the entry's angles are put there for the call and the old ones restored
// afterwards. The setter is used because it also marks cached matrices as out of date.
Pose entry_pose(d3_Object* o, int32_t i) {
  d3_LightSetEntry& e = o->light_info->sets[i];
  Pose p;
  d3_GetWorldPos(o, &e.pos, &p.pos);
  const d3_Vec3 keep = o->angles;
  d3_SetObjectAngles(o, &e.angles);
  d3_Hook.d3_GetObjectMatrix(o, nullptr, true, &p.rot);
  d3_SetObjectAngles(o, &keep);
  return p;
}
// Compares rotation matrices and not angles, because different angle triples can describe the same
// rotation.
void expect_pose(const Pose& a, const Pose& b) {
  expect_vec(a.pos, b.pos, 1e-3f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.rot.m[r][c], b.rot.m[r][c], 1e-4f);
}

// Both parents are turned about all three axes, and p1 has a pivot off its origin, so a conversion
// that left out one of these would move the object.
TEST_F(Objects, ReparentingKeepsTheWorldPose) {
  d3_Object* p1 = make(D3_TYPE_DUMMY, "p1");
  d3_SetObjectPos3f(p1, 10, 2, -4);
  d3_SetObjectAngles3f(p1, 0.2f, 0.9f, -0.1f);
  p1->pivot = {1, 0, 2};
  d3_Object* p2 = make(D3_TYPE_DUMMY, "p2");
  d3_SetObjectPos3f(p2, -30, 0, 8);
  d3_SetObjectAngles3f(p2, -0.4f, 2.1f, 0.3f);
  d3_Object* o = make(D3_TYPE_MESH, "o", p1);
  d3_SetObjectPos3f(o, 3, 1, 5);
  d3_SetObjectAngles3f(o, 0.1f, -0.5f, 0.2f);
  // The p at the start of the name makes this a directed light, so it has light sets to convert.
  d3_Object* lamp = make(D3_TYPE_LIGHT, "plight", p1);
  // Position and first angle change with i, so mixing up two sets would be noticed from the world
  // poses.
  for (int32_t i = 0; i < D3_LIGHT_SETS; ++i)
    lamp->light_info->sets[i] = {{float(i), 2, -float(i)}, {0.1f * float(i), 0.3f, 0}, {}, 1, 1, 1, 0.3f, 15};
  // The poses have to be taken before the first move, while the old parent still applies.
  Pose before = world_pose(o);
  Pose entries[D3_LIGHT_SETS];
  for (int32_t i = 0; i < D3_LIGHT_SETS; ++i) entries[i] = entry_pose(lamp, i);

  EXPECT_TRUE(d3_ReparentObject(o, p2));
  EXPECT_EQ(o->parent, p2);
  EXPECT_EQ(children(p1), std::vector<d3_Object*>{lamp});
  expect_pose(world_pose(o), before);
  // A null parent makes the object a root: its own position and angles must now equal the world
  // pose, and it has to be linked into the list.
  EXPECT_TRUE(d3_ReparentObject(o, nullptr)); // to a root
  EXPECT_EQ(o->flags_a & (D3_A_ROOT | D3_A_LINKED), D3_A_ROOT | D3_A_LINKED);
  expect_pose(world_pose(o), before);

  // For a light, the pose of each set has to be converted too, not just that of the object.
  EXPECT_TRUE(d3_ReparentObject(lamp, p2));
  for (int32_t i = 0; i < D3_LIGHT_SETS; ++i) {
    SCOPED_TRACE(i);
    expect_pose(entry_pose(lamp, i), entries[i]);
  }
}

TEST_F(Objects, ReparentingRefusesDescendantsAndKeepsTheSameParent) {
  d3_Object* p = make(D3_TYPE_DUMMY, "p");
  d3_Object* a = make(D3_TYPE_DUMMY, "a", p);
  d3_Object* a1 = make(D3_TYPE_DUMMY, "a1", a);
  d3_Object* b = make(D3_TYPE_DUMMY, "b", p);
  d3_SetObjectPos3f(a, 1, 2, 3);
  // Putting a below its own child would close a ring that no longer hangs from p; a itself as the
  // parent is refused for the same reason.
  EXPECT_FALSE(d3_ReparentObject(a, a1));
  EXPECT_FALSE(d3_ReparentObject(a, a));
  EXPECT_FALSE(d3_ReparentObject(nullptr, p));
  EXPECT_TRUE(d3_ReparentObject(a, p));
  EXPECT_EQ(children(p), (std::vector<d3_Object*>{a, b})); // unchanged, not moved to the end
  expect_vec(a->pos, {1, 2, 3}, 0.0f);
}

// The type of a hidden lamp reads D3_TYPE_HIDDEN, so the clone's light info has to follow the
// saved type. If it did not, showing the clone would give a lamp without light data.
TEST_F(Objects, CloningAHiddenLampGivesItLightInfo) {
  d3_Object* lamp = make(D3_TYPE_LIGHT, "rlamp");
  // A value of its own in one set shows that the contents are copied, not just the block
  // allocated.
  lamp->light_info->sets[3].intensity = 42;
  lamp->flags_b |= D3_B_NEVERCULL;
  d3_ShowObject(lamp, false);
  d3_Object* c = CloneObject(lamp);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->light_info, nullptr);
  EXPECT_STREQ(c->name, "rlamp_");
  EXPECT_EQ(c->type, D3_TYPE_HIDDEN);
  EXPECT_EQ(c->saved_type, D3_TYPE_LAMP);
  EXPECT_EQ(c->light_info->sets[3].intensity, 42);
  // Not everything is carried over: the clone loses this flag and the root and linked bits, and
  // gets its own serial.
  EXPECT_EQ(c->flags_b & D3_B_NEVERCULL, 0);
  EXPECT_EQ(c->flags_a & (D3_A_ROOT | D3_A_LINKED), 0);
  EXPECT_NE(c->serial, lamp->serial);
  d3_ShowObject(c, true);
  EXPECT_EQ(c->type, D3_TYPE_LAMP);
  d3_LinkObject(nullptr, c);
  EXPECT_EQ(CloneObject(nullptr), nullptr);
}

// The camera is held in three places: the main pointer, the current pointer and the record of its
// universe.
TEST_F(Objects, DisposingTheMainCameraLeavesNoReferenceAcrossSwitches) {
  d3_Object* cam = d3_MainCamera;
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(d3_CurrentCamera, cam);
  EXPECT_TRUE(d3_KillObject(cam));
  EXPECT_EQ(d3_MainCamera, nullptr);
  EXPECT_EQ(d3_CurrentCamera, nullptr);
  // Going to another universe and back shows that no camera pointer saved for universe 0 returns
  // with the switch.
  EXPECT_TRUE(d3_Hook.d3_SetUniverse(5, false));
  EXPECT_TRUE(d3_Hook.d3_SetUniverse(0, false));
  EXPECT_EQ(d3_CurrentCamera, nullptr);
  EXPECT_EQ(d3_Universes[0].camera, nullptr);
}

TEST_F(Objects, DisposingALampTellsTheLightingOfEveryListHolder) {
  d3_Object* cam = d3_MainCamera;
  d3_Object* light = make(D3_TYPE_LIGHT, "light");
  d3_Object* lamp = make(D3_TYPE_LIGHT, "rlamp");
  d3_Object* hidden = make(D3_TYPE_MESH, "hidden");
  d3_ShowObject(hidden, false);
  // Hangs below a hidden mesh, so the walk must not stop at hidden objects.
  d3_Object* other = make(D3_TYPE_LIGHT, "rother", hidden);
  make(D3_TYPE_MESH, "mesh");
  install_fake();
  d3_KillObject(lamp);
  using P = std::pair<d3_Object*, d3_Object*>;
  // Each pair is the holder and the light taken from it. The lamp comes first with null, for its
  // own list; then follow the camera, the lights and the hidden mesh in tree order. The visible
  // mesh is not in the list.
  EXPECT_EQ(hook_log().removed_lights, (std::vector<P>{{lamp, nullptr}, {cam, lamp}, {light, lamp}, {hidden, lamp},
                                                       {other, lamp}}));
}

TEST_F(Objects, DisposingAnObjectOfAnotherUniverseSwitchesThereAndBack) {
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(4, false));
  d3_Object* far = make(D3_TYPE_DUMMY, "far");
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(0, false));
  install_fake(true);
  d3_DisposeObject(far);
  // Disposal works in the object's own universe: it goes to 4, where far lives, and then back to
  // 0, the one that was current.
  EXPECT_EQ(hook_log().switches, (std::vector<std::pair<int32_t, bool>>{{4, true}, {0, true}}));
  EXPECT_EQ(d3_CurrentUniverse, 0);
  EXPECT_EQ(d3_Universes[4].first, d3_Universes[4].camera); // only its camera is left
  EXPECT_EQ(d3_Universes[4].last, d3_Universes[4].camera);
}

TEST_F(Objects, SettersFlagTheSubtreeAndTheCameraFlagsTheUniverse) {
  d3_Object* p = make(D3_TYPE_DUMMY, "p");
  d3_Object* a = make(D3_TYPE_MESH, "a", p);
  d3_Object* b = make(D3_TYPE_MESH, "b");
  // Puts an object into the state of having been worked out: not dirty, both caches valid. A flag
  // that differs later was changed by a setter. The cast brings the inverted mask, an int after ~,
  // back to the byte the field holds.
  auto clean = [](d3_Object* o) {
    o->flags_a &= uint8_t(~D3_A_DIRTY);
    o->flags_c |= D3_C_WORLDVALID;
    o->flags_d |= D3_D_CAMVALID;
  };
  for (d3_Object* o : {p, a, b, d3_MainCamera}) clean(o);
  d3_SetObjectPos3f(p, 1, 0, 0);
  EXPECT_TRUE(a->flags_a & D3_A_DIRTY);
  // Moving the parent p changes where its child a is in the world, while b hangs elsewhere and has
  // to stay untouched.
  EXPECT_FALSE(a->flags_c & D3_C_WORLDVALID);
  EXPECT_FALSE(b->flags_a & D3_A_DIRTY);
  // Cleaned again because moving p has just flagged it; otherwise the camera check on a could pass
  // through the earlier move.
  clean(a);
  d3_SetObjectAngles3f(d3_MainCamera, 0, 1, 0); // the current camera moves: everything
  EXPECT_TRUE(b->flags_a & D3_A_DIRTY);
  EXPECT_FALSE(b->flags_c & D3_C_WORLDVALID);
  EXPECT_FALSE(a->flags_d & D3_D_CAMVALID);
}

} // namespace
