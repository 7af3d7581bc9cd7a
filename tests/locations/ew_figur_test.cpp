// The figures of persons: the record a person's sex, profession, figure type and age choose,
// and a figure placed at a building: made in its room's scene, named after the person, bound
// to him, remembering the building and the room, hidden while another building is shown.
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_bind.h"
#include "locations/init_scene.h"
#include "locations/lc_location.h"
#include "platform/rnd.h"
#include "tests/locations/init_fixture.h"
#include "town/ew_figur.h"
#include "town/town_commands.h"

using namespace ift;

namespace {

// The figure library's part: a figure record with a mesh object of the current universe.
std::vector<std::string> made;
std::vector<int32_t> hidden;
ch_Character figures[4];
int used = 0;

ch_Character* fake_create(const char* model, const d3_Vec3* pos) {
  made.emplace_back(model);
  if (used >= 4) return nullptr;
  ch_Character* c = &figures[used++];
  *c = ch_Character{};
  c->slot = used;
  c->object = SpawnObject(D3_TYPE_MESH, model);
  d3_LinkObject(nullptr, c->object);
  if (pos) d3_SetObjectPos(c->object, pos);
  c->object->user = 3u << 24;
  c->universe = d3_CurrentUniversePtr;
  c->location_id = c->room_id = -1;
  return c;
}

class Figuren : public Scenes {
 protected:
  void SetUp() override {
    Scenes::SetUp();
    made.clear();
    hidden.clear();
    used = 0;
    d3_Hook.ch_CreateWithMesh = fake_create;
    d3_Hook.ch_SetVisible = [](ch_Character* f, int32_t on) {
      if (!on) hidden.push_back(f->slot);
    };
  }
  void TearDown() override {
    for (gm_Character& c : gm_Characters) gm_SetCharFigur(&c, nullptr);
    Scenes::TearDown();
  }
  gm_Character* Person(uint16_t slot, int32_t id, uint8_t sex, uint8_t beruf, uint8_t job) {
    gm_Character& p = gm_Characters[slot];
    p = gm_Character{};
    p.slot = slot;
    p.id = id;
    p.kind = 1;
    p.sex = sex;
    p.age = 30;
    p.vitalitaet[4] = 12.0f; // the age from which the vitality falls
    p.beruf = beruf;
    p.job = job;
    return &p;
  }
};

TEST_F(Figuren, TheRecordFollowsAgeKeptModelProfessionAndFigureType) {
  struct Case {
    uint8_t sex, beruf, job;
    uint16_t age;
    const char* modell;
    int32_t portrait;
    const char* model;
    uint8_t head;
  } cases[] = {
      {0, 0, 0, 8, "", -1, "holzfaeller_SOLDAT", 119},      // a boy
      {1, 0, 7, 8, "", -1, "Magd_FRAU", 121},               // a girl, whatever her type
      {0, 47, 0, 30, "", -1, "arbeiter_MANN", 4},           // profession 46..51
      {0, 60, 0, 30, "", -1, "arbeiter_MANN", 4},           // and 58..69
      {0, 76, 0, 30, "", -1, "bergmann3_MANN", 81},         // no profession table past 75
      {1, 31, 0, 30, "", -1, "holzfaellerin_FRAU", 73},     // 31 before 32..33
      {1, 15, 0, 30, "", -1, "minerin_FRAU", 82},           // no match: the table's end
      {0, 0, 23, 30, "", -1, "handwerker2_MANN", 57},       // figure type 23
      {0, 0, 99, 30, "", -1, "bettler3_MANN2", 21},         // an unknown figure type
      {1, 0, 26, 30, "", -1, "arbeiterin_FRAU", 8},
      {0, 47, 0, 30, "mein_MODELL", 1470, "mein_MODELL", 8}, // a kept model and portrait
  };
  for (const Case& c : cases) {
    gm_Character* p = Person(9, 900, c.sex, c.beruf, c.job);
    p->age = c.age;
    std::snprintf(p->modell, sizeof p->modell, "%s", c.modell);
    p->portrait = c.portrait;
    const ew_Figur* f = ew_GetFigur(p);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->model, c.model) << int(c.beruf) << " " << int(c.job);
    EXPECT_EQ(f->heads[0], c.head) << c.model;
  }
  EXPECT_EQ(ew_GetFigur(nullptr), nullptr);
  EXPECT_EQ(ew_GetBerufFigur(2, 47), nullptr);
  EXPECT_EQ(ew_GetBerufFigur(0, 0), nullptr);
}

// A spy's model lands in his record, which the checksum counts: every machine picks the same
// one, whatever its local stream holds, by his id.
TEST_F(Figuren, ASpysModelFollowsHisIdNotThisMachinesStream) {
  const char* expected[3] = {"spion_MEDIUM", "spion2_MEDIUM", "spion2_MEDIUM"};
  const uint8_t heads[3] = {123, 124, 4};
  for (int32_t id : {900, 901, 902})
    for (uint32_t local : {1u, 77u, 123456u}) {
      rnd_LocalSeed(local);
      gm_Character* p = Person(9, id, 0, 0, 0);
      p->kind = 17;
      const ew_Figur* f = ew_GetFigur(p);
      ASSERT_NE(f, nullptr);
      EXPECT_STREQ(f->model, expected[id % 3]) << id << " " << local;
      EXPECT_EQ(f->heads[0], heads[id % 3]) << id << " " << local;
    }
}

TEST_F(Figuren, AFigurePlacedAtABuildingStandsInItsRoomBoundToItsPerson) {
  gm_GebaeudeInst* geb = Schreinerei();
  gm_ObjektInst* room = Room(geb, kRaum);
  gm_Character* p = Person(7, 700, 0, 47, 0);
  ch_Character* fig = ew_PlaceFigurAtGebaeude(p->id, geb->id, room->id, 0, 0);
  ASSERT_NE(fig, nullptr);
  EXPECT_EQ(made, std::vector<std::string>{"arbeiter_MANN"});
  EXPECT_EQ(gm_GetCharFigur(p), fig);
  EXPECT_STREQ(p->modell, "arbeiter_MANN");
  // In the room's scene slot, reserved for it, not in the town.
  EXPECT_EQ(ch_GetUniverse(fig), init_ObjektSlots[kRaum]);
  EXPECT_NE(ch_GetUniverse(fig), 0);
  EXPECT_EQ(d3_CurrentUniverse, 0);
  EXPECT_STREQ(ch_GetObject(fig)->name, "sp_700");
  EXPECT_EQ(init_PersonOfObject(ch_GetObject(fig)), p);
  const int32_t geb_id = geb->id, room_id = room->id; // the records are packed
  EXPECT_EQ(ch_GetBuildingId(fig), geb_id);
  EXPECT_EQ(fig->room_id, room_id);
  EXPECT_TRUE(hidden.empty());

  // A person with a figure, a missing person, building or room get none.
  EXPECT_EQ(ew_PlaceFigurAtGebaeude(p->id, geb->id, room->id, 0, 0), nullptr);
  gm_Character* q = Person(8, 800, 1, 47, 0);
  EXPECT_EQ(ew_PlaceFigurAtGebaeude(801, geb->id, room->id, 0, 0), nullptr);
  EXPECT_EQ(ew_PlaceFigurAtGebaeude(q->id, 99999, room->id, 0, 0), nullptr);
  EXPECT_EQ(ew_PlaceFigurAtGebaeude(q->id, geb->id, 99999, 0, 0), nullptr);
  EXPECT_EQ(made.size(), 1u);

  // While another building is shown the new figure is hidden.
  gm_GebaeudeInst* other = Schreinerei();
  lc_CurGebaeude = other;
  ch_Character* g = ew_PlaceFigurAtGebaeude(q->id, geb->id, room->id, 0, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(hidden, std::vector<int32_t>{g->slot});
  lc_CurGebaeude = nullptr;
}

TEST_F(Figuren, AnObjectNotBoundToAPersonShowsNobody) {
  d3_Object* obj = SpawnObject(D3_TYPE_MESH, "x");
  d3_LinkObject(nullptr, obj);
  obj->user = 3u << 24; // a figure not bound yet
  EXPECT_EQ(init_PersonOfObject(obj), nullptr);
  obj->user = (3u << 24) | 5; // slot 4, which is free
  EXPECT_EQ(init_PersonOfObject(obj), nullptr);
  obj->user = (3u << 24) | 0xffffff;
  EXPECT_EQ(init_PersonOfObject(obj), nullptr);
  gm_Character* p = Person(4, 400, 0, 0, 0);
  EXPECT_EQ(init_PersonOfObject(obj), nullptr);
  init_BindPersonObject(obj, p);
  d3_Object* hand = SpawnObject(D3_TYPE_MESH, "hand");
  d3_LinkObject(obj, hand);
  EXPECT_EQ(init_PersonOfObject(hand), p); // a part of the figure shows its person
}

} // namespace
