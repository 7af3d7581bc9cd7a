/*
 * Tests the layout of a tech tree and the state of its nodes on a small building prototype made
 * for each test. Building lists a room, the objects after it with up to two requirements each, and
 * a next room that ends the list; Layout then fills the global node and level tables, which Node
 * searches by prototype. The state tests skip the layout: they fill the node table by hand, put
 * objects and running works into a created building and ask for each node in turn. As the tables
 * are global, the tree is reset before and after each test.
 */
#include "gamestate/eval_techtree.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_types.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "tests/gamestate/gm_fixture.h"

namespace {

constexpr int kGeb = 60, kRaum = 2, kKlasseRaum = 6;

struct Slot {
  int prototype;
  int a, b;
};

class TechTree : public GmModel {
protected:
  void SetUp() override {
    GmModel::SetUp();
    eval_ResetTechTree();
    fx_SetObjekt(set.get(), 90, kKlasseRaum, "Anbau");
    for (int p = 100; p < 110; ++p) fx_SetObjekt(set.get(), p, 1, "Moebel");
    // The two works stay in the table while they run.
    kept[0] = he_Types[2], kept[1] = he_Types[12];
    he_Types[2] = he_Types[12] = {he_AllocNone, he_AllocNone};
  }
  he_TypeEntry kept[2];
  void TearDown() override {
    eval_ResetTechTree();
    he_ResetTable();
    // SetUp saved these two entries before replacing them. They go back after the table's reset,
    // so the next test finds them as they were.
    he_Types[2] = kept[0];
    he_Types[12] = kept[1];
    GmModel::TearDown();
  }
  // A building prototype: the room, then the slots (prototype, requirements A and B).
  void Building(const std::vector<Slot>& slots, int room = kRaum) {
    gm_GebaeudeProt* g = fx_SetGebaeude(set.get(), kGeb, 2, "Haus");
    fx_AddSlot(g, room, true);
    for (const Slot& s : slots) {
      // Taken before fx_AddSlot raises the count, so i is the index of the slot about to be added.
      const int i = g->slot_count;
      fx_AddSlot(g, s.prototype, false);
      g->slot_werte[i][0] = int16_t(s.a);
      g->slot_werte[i][1] = int16_t(s.b);
    }
    fx_AddSlot(g, 3, true); // the next room ends the list
    ASSERT_EQ(Open(), 0);
  }
  int Layout(int32_t w, int32_t h = 400) {
    // A bare building and room with only their prototypes set are enough, since the nodes come
    // from the prototype's slots and not from objects present.
    gm_GebaeudeInst geb{};
    geb.prototype = kGeb;
    gm_ObjektInst room{};
    room.prototype = kRaum;
    return eval_LayoutTechTree(&geb, &room, w, h);
  }
  const eval_TechNode* Node(int prototype) {
    for (int i = 0; i < eval_TechNodeCount; ++i)
      if (eval_TechNodes[i].prototype == prototype) return &eval_TechNodes[i];
    return nullptr;
  }
};

TEST_F(TechTree, ThreeFreeNodesShareOneRow) {
  Building({{100, 0, 0}, {101, 0, 0}, {102, 0, 0}});
  ASSERT_EQ(Layout(600), 0);
  EXPECT_EQ(eval_TechLevelCount, 1);
  // Three nodes sit at the middles of three equal columns, 100, 300 and 500, each less 24: 76, 276
  // and 476.
  EXPECT_EQ(Node(100)->x, 600 / 6 - 24);
  EXPECT_EQ(Node(101)->x, 600 / 2 - 24);
  EXPECT_EQ(Node(102)->x, 5 * 600 / 6 - 24);
  EXPECT_EQ(Node(100)->y, 16);
}

TEST_F(TechTree, TwoOnOneRequirementSpreadSymmetrically) {
  Building({{100, 0, 0}, {101, 100, 0}, {102, 101, 0}, {103, 101, 0}});
  ASSERT_EQ(Layout(600), 0);
  // Level 2 (c = 1): A = (600 / 1 >> 1) - 2 x 24 - 24 = 228, so 114 either side of 276.
  EXPECT_EQ(Node(101)->x, 276);
  EXPECT_EQ(Node(102)->x, 276 - 114);
  EXPECT_EQ(Node(103)->x, 276 + 114);
  EXPECT_EQ(Node(103)->level, 2);
}

TEST_F(TechTree, APairCloserThanEightyIsPushedToEighty) {
  // Level 0 at 52, 204, 356; below them 128 (over the first two) and 204 start 76 apart.
  Building({{100, 0, 0}, {101, 0, 0}, {102, 0, 0}, {103, 100, 101}, {104, 101, 0}});
  ASSERT_EQ(Layout(456), 0);
  EXPECT_EQ(Node(102)->x, 356); // not scaled
  // 128 and 204 are 76 apart, 4 too few, so each moves 2 outwards.
  EXPECT_EQ(Node(103)->x, 126);
  EXPECT_EQ(Node(104)->x, 206);
}

TEST_F(TechTree, TooWideIsScaledIntoTheWindow) {
  // Three children of one node spread to 24, 96, 168 and pushed to 20, 94, 174.
  Building({{100, 0, 0}, {101, 100, 0}, {102, 100, 0}, {103, 100, 0}});
  ASSERT_EQ(Layout(240), 0);
  // The row takes 174 - 20 + 120 = 274 where 240 is there, so e is about 0.876. The two parts of a
  // position are cut to whole numbers separately: 3 + 17 = 20 for 101 and 3 + 152 = 155 for 103.
  const float e = 240.0f / float(174 - 20 + 120);
  EXPECT_NEAR(Node(101)->x, 24 * e, 1.5);
  EXPECT_NEAR(Node(103)->x, 240 - 96 * e, 1.5);
  EXPECT_EQ(Node(101)->x, int(float(20 - 24) * -e) + int(e * 20.0f));
  EXPECT_EQ(Node(103)->x, int(float(20 - 24) * -e) + int(e * 174.0f));
  EXPECT_EQ(Node(102)->y, std::min(2 * 96, 400 - 16) * 1 / 2 + 16);
}

TEST_F(TechTree, LevelsFollowTheRequirements) {
  Building({{100, 0, 0}, {101, 100, 0}, {102, 100, 101}, {103, 55, 0}});
  ASSERT_EQ(Layout(600), 0);
  EXPECT_EQ(Node(100)->level, 0);
  EXPECT_EQ(Node(101)->level, 1);
  EXPECT_EQ(Node(102)->level, 2); // at least one above B
  EXPECT_EQ(Node(103)->level, 1); // a requirement without a node counts as level 0
  EXPECT_EQ(eval_TechLevelCount, 3);
  EXPECT_EQ(eval_TechLevelStart[0], 0);
  // The entry after the last level holds the node count, so a level runs from its own start up to
  // the next one: here 1, 2 and 1 nodes.
  EXPECT_EQ(eval_TechLevelStart[3], 4);
  for (int i = 1; i < eval_TechNodeCount; ++i) EXPECT_LE(eval_TechNodes[i - 1].level, eval_TechNodes[i].level);
}

TEST_F(TechTree, ARequirementCycleStillLaysOut) {
  Building({{100, 101, 0}, {101, 100, 0}});
  ASSERT_EQ(Layout(600), 0);
  EXPECT_EQ(eval_TechNodeCount, 2);
  EXPECT_NE(Node(100)->level, Node(101)->level);
  EXPECT_LE(Node(100)->level, 2);
  EXPECT_LE(Node(101)->level, 2);
}

TEST_F(TechTree, NothingToLayOut) {
  Building({});
  EXPECT_EQ(Layout(600), 1);             // no object after the room
  gm_GebaeudeInst geb{};
  geb.prototype = kGeb;
  gm_ObjektInst other{};
  other.prototype = 84;
  EXPECT_EQ(eval_LayoutTechTree(&geb, &other, 600, 400), 1); // a room not in the list
}

struct StateCase {
  const char* what;
  std::vector<Slot> slots;
  std::vector<int> in_room; // objects put into the room
  int building_work;        // a type-12 action for this room prototype, 0 none
  int room_work;            // a type-2 action for this object, 0 none
  int node_prototype;
  uint8_t state;
};

class TechTreeStates : public TechTree, public ::testing::WithParamInterface<StateCase> {};

TEST_P(TechTreeStates, NodeState) {
  const StateCase& c = GetParam();
  Building({});
  gm_Character* owner = Person(0, 5000);
  gm_GebaeudeInst* geb = gm_CreateGebaeude(kGeb, owner->slot);
  ASSERT_NE(geb, nullptr);
  gm_ObjektInst* room = gm_FindInTree(gm_FirstObjekt(geb), kRaum);
  ASSERT_NE(room, nullptr);
  // Prototype 90 is itself a room and goes into the building; the others are objects and go into
  // the room.
  for (int p : c.in_room) gm_AddObjekt(p == 90 ? geb->id : room->id, p, 1);
  if (c.building_work) {
    HE_request r = he_NewRequest(12, owner->id, 1);
    r.owner = geb->id;
    const int32_t words[3] = {geb->id, owner->id, c.building_work};
    std::memcpy(r.data, words, sizeof words);
    ASSERT_NE(he_Create(&r), nullptr);
  }
  if (c.room_work) {
    HE_request r = he_NewRequest(2, owner->id, 1);
    r.owner = geb->id;
    const int32_t words[2] = {c.room_work, room->id};
    std::memcpy(r.data, words, sizeof words);
    ASSERT_NE(he_Create(&r), nullptr);
  }
  // The table as a layout leaves it (a room of class 6 never follows another room there).
  eval_TechNodeCount = 0;
  for (const Slot& s : c.slots) {
    eval_TechNode& n = eval_TechNodes[eval_TechNodeCount++];
    n.prototype = int16_t(s.prototype), n.req_a = int16_t(s.a), n.req_b = int16_t(s.b);
    n.frame = n.icon = n.bar = n.name = -1;
    n.state = EVAL_TECH_NIE_GEZEICHNET;
  }
  uint8_t state = 255;
  for (int i = 0; i < eval_TechNodeCount; ++i) {
    const uint8_t s = eval_TechNodeState(geb, room, i);
    // Stored before the next node is asked. The cases list requirements ahead of the nodes that
    // need them, so their states are already in the table by then.
    eval_TechNodes[i].state = s;
    if (eval_TechNodes[i].prototype == c.node_prototype) state = s;
  }
  EXPECT_EQ(state, c.state) << c.what;
}

// A room with work running on it is IM_BAU although it is present, and in that state it does not
// meet a requirement, as the last row shows.
const StateCase kStates[] = {
    {"room present", {{90, 0, 0}}, {90}, 0, 0, 90, EVAL_TECH_VORHANDEN},
    {"room present, being built", {{90, 0, 0}}, {90}, 90, 0, 90, EVAL_TECH_IM_BAU},
    {"room missing", {{90, 0, 0}}, {}, 0, 0, 90, EVAL_TECH_MOEGLICH},
    {"object present", {{100, 0, 0}}, {100}, 0, 0, 100, EVAL_TECH_VORHANDEN},
    {"object possible", {{100, 0, 0}}, {}, 0, 0, 100, EVAL_TECH_MOEGLICH},
    {"object being made", {{100, 0, 0}}, {}, 0, 100, 100, EVAL_TECH_IM_BAU},
    {"one of one met", {{100, 0, 0}, {101, 100, 0}}, {100}, 0, 0, 101, EVAL_TECH_MOEGLICH},
    {"one of one missing", {{100, 0, 0}, {101, 100, 0}}, {}, 0, 0, 101, EVAL_TECH_NICHT_MOEGLICH},
    {"two of two met", {{100, 0, 0}, {101, 0, 0}, {102, 100, 101}}, {100, 101}, 0, 0, 102, EVAL_TECH_MOEGLICH},
    {"one of two", {{100, 0, 0}, {101, 0, 0}, {102, 100, 101}}, {100}, 0, 0, 102, EVAL_TECH_NICHT_MOEGLICH},
    {"requirement still being built", {{90, 0, 0}, {100, 90, 0}}, {90}, 90, 0, 100, EVAL_TECH_NICHT_MOEGLICH},
};
// gtest allows only letters, digits and underscores in these names, so the case's index is used
// and its description goes into the failure message.
INSTANTIATE_TEST_SUITE_P(Cases, TechTreeStates, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<StateCase>& i) { return "Case" + std::to_string(i.index); });

} // namespace
