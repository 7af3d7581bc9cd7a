// Object quadtree: the split rules (a small tree stays a root, a row splits in two, a split
// that separates nothing is dropped), culling behind the camera and across the view, removal,
// rebuild, and a listed object disposed.
#include <algorithm>

#include "engine3d/d3qt.h"
#include "tests/engine3d/d3_fixture.h"

namespace {

struct Quadtree : D3Test {
  void SetUp() override {
    D3Test::SetUp();
    d3_Object* cam = d3_CurrentCamera;
    const d3_Vec3 zero = {0, 0, 0};
    d3_SetObjectPos(cam, &zero);
    d3_SetObjectAngles(cam, &zero);
    d3_CalcFrustum();
  }
  void TearDown() override {
    d3qt_FreeNode(tree);
    tree = nullptr;
    D3Test::TearDown();
  }
  // A listed mesh whose world box is lo..hi.
  d3_Object* obj(d3_Vec3 lo, d3_Vec3 hi) {
    d3_Object* o = mesh("m", box({0, 0, 0}, {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}), lo);
    o->flags_d |= D3_D_QUADTREE;
    objs.push_back(o);
    return o;
  }
  static int children(const d3qt_Node* n) {
    return int(std::count_if(std::begin(n->children), std::end(n->children), [](auto* c) { return c != nullptr; }));
  }
  static bool lists(const d3qt_Node* n, const d3_Object* o) {
    for (const d3qt_Entry* e = n->first; e; e = e->next)
      if (e->obj == o) return true;
    return false;
  }
  d3qt_Node* build() { return tree = d3qt_Create(nullptr, D3_WALK_MESH, 8, 7); }
  d3qt_Node* tree = nullptr;
  std::vector<d3_Object*> objs;
};

TEST_F(Quadtree, NothingEligibleGivesNone) {
  d3_Object* o = obj({0, 0, 0}, {1, 1, 1});
  o->flags_d = 0;
  EXPECT_EQ(build(), nullptr);
}

TEST_F(Quadtree, EightObjectsStayInTheRoot) {
  for (int i = 0; i < 8; ++i) obj({float(i * 10), 0, 0}, {float(i * 10 + 5), 5, 5});
  ASSERT_NE(build(), nullptr);
  EXPECT_EQ(tree->count, 8);
  EXPECT_EQ(children(tree), 0);
  expect_vec(tree->box_min, {0, 0, 0});
  expect_vec(tree->box_max, {75, 5, 5});
  for (d3_Object* o : objs) EXPECT_EQ(o->draw->cull_stamp, -1);
}

TEST_F(Quadtree, ARowAlongXSitsInTwoQuadrantsEach) {
  for (int i = 0; i < 10; ++i) obj({float(i * 10), 0, 100}, {float(i * 10 + 5), 5, 105});
  obj({200, 0, 100}, {205, 5, 105});
  ASSERT_NE(build(), nullptr);
  ASSERT_EQ(children(tree), 4);
  for (d3_Object* o : objs) {
    int in = 0;
    for (const d3qt_Node* c : tree->children) in += c && lists(c, o);
    EXPECT_EQ(in, 2);
  }
}

TEST_F(Quadtree, ASplitThatSeparatesNothingIsDropped) {
  for (int i = 0; i < 9; ++i) obj({0, 0, 0}, {50, 5, 50});
  ASSERT_NE(build(), nullptr);
  EXPECT_EQ(tree->count, 9);
  EXPECT_EQ(children(tree), 0);
}

TEST_F(Quadtree, CullingBehindAndAcrossTheView) {
  // Six boxes behind the camera, five ahead of it.
  for (int i = 0; i < 6; ++i) obj({float(i * 20 - 60), -5, -400}, {float(i * 20 - 50), 5, -300});
  for (int i = 0; i < 5; ++i) obj({float(i * 20 - 60), -5, 300}, {float(i * 20 - 50), 5, 400});
  ASSERT_NE(build(), nullptr);
  ASSERT_GT(children(tree), 0);
  d3qt_MarkVisible(tree, d3_CurrentCamera, 5);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(objs[size_t(i)]->draw->cull_stamp, i < 6 ? 5 : -1) << i;
  // A tree wholly behind the camera stamps at its root.
  d3qt_FreeNode(tree);
  for (int i = 6; i < 11; ++i) objs[size_t(i)]->flags_d &= uint8_t(~D3_D_QUADTREE);
  ASSERT_NE(build(), nullptr);
  d3qt_MarkVisible(tree, d3_CurrentCamera, 9);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(objs[size_t(i)]->draw->cull_stamp, 9);
}

TEST_F(Quadtree, RemoveAndRebuild) {
  for (int i = 0; i < 12; ++i) obj({float(i * 10), 0, float(i * 10)}, {float(i * 10 + 5), 5, float(i * 10 + 5)});
  d3_Object* stranger = mesh("x", box({0, 0, 0}, {1, 1, 1}), {0, 0, 0});
  ASSERT_NE(build(), nullptr);
  EXPECT_EQ(tree->count, 12);
  d3qt_RemoveObject(stranger, tree);
  EXPECT_EQ(tree->count, 12);
  for (int i = 0; i < 5; ++i) d3qt_RemoveObject(objs[size_t(i)], tree);
  EXPECT_EQ(tree->count, 7);
  EXPECT_EQ(objs[0]->flags_d & D3_D_QUADTREE, 0);
  for (const d3qt_Node* c : tree->children)
    if (c) {
      EXPECT_GT(c->count, 0);
      EXPECT_FALSE(lists(c, objs[0]));
    }
  // Seven listed and the stranger added: within the split limit, no children.
  stranger->flags_d |= D3_D_QUADTREE;
  d3qt_Rebuild(stranger, tree);
  EXPECT_EQ(tree->count, 8);
  EXPECT_EQ(children(tree), 0);
}

TEST_F(Quadtree, ADisposedObjectLeavesNoEntry) {
  for (int i = 0; i < 12; ++i) obj({float(i * 10), -5, float(-400 + i)}, {float(i * 10 + 5), 5, float(-300 + i)});
  ASSERT_NE(build(), nullptr);
  d3_KillObject(objs[3]);
  d3_KillObject(objs[7]);
  EXPECT_EQ(tree->count, 10);
  // Stamping walks every entry: under the sanitizers a freed object would show here.
  d3qt_MarkVisible(tree, d3_CurrentCamera, 4);
  EXPECT_EQ(objs[0]->draw->cull_stamp, 4);
}

} // namespace
