// The grim reaper over a small town of fake 3D objects: its flights from building to building
// and back, the climb over rising ground, the music flag, a save in flight, and type data
// that names no building.
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "actions/handlers/he_leben.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_running.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/proto_writer.h"

namespace {

constexpr uint8_t kType = 120;
constexpr int kKapelle = 63, kWerkstatt = 64, kLager = 65;

struct Fake {
  d3_Object figures[8];
  int made = 0;
  std::map<const d3_Object*, bool> alive;
  std::map<int32_t, d3_Vec3> at; // building id -> position
  std::vector<d3_Vec3> created_at;
  int destroyed = 0;
  int flights = 0;
  std::vector<float> flight_yaws;
  float hill = 0.0f; // ground height beyond x = 1000
  bool music = true;
  int played = 0, stopped = 0;
} fake;

d3_Object* create(const d3_Vec3* pos, const d3_Vec3* angles) {
  if (fake.made == 8) return nullptr;
  d3_Object* o = &fake.figures[fake.made++];
  std::memset(o, 0, sizeof *o);
  o->pos = *pos;
  o->angles = *angles;
  fake.alive[o] = true;
  fake.created_at.push_back(*pos);
  return o;
}
void destroy(d3_Object* o) {
  ++fake.destroyed;
  fake.alive[o] = false;
}
bool alive(d3_Object* o) { return fake.alive.count(o) && fake.alive[o]; }
void pose(d3_Object* o, d3_Vec3* pos, d3_Vec3* angles) {
  *pos = o->pos;
  *angles = o->angles;
}
void place(d3_Object* o, const d3_Vec3* pos, const d3_Vec3* angles) {
  o->pos = *pos;
  o->angles = *angles;
}
bool turning(d3_Object*) { return false; }
bool building(const gm_GebaeudeInst* g, d3_Vec3* pos, float* height) {
  const int32_t id = g->id; // packed record
  auto it = fake.at.find(id);
  if (it == fake.at.end()) return false;
  *pos = it->second;
  *height = 20.0f;
  return true;
}
float ground(float x, float) { return x > 1000.0f ? fake.hill : 0.0f; }
int32_t enter() { return 0; }
void leave(int32_t) {}
bool music() { return fake.music; }

// A turn that ends at once: the figure takes the flight's angles.
int32_t fly(d3_Object* o, const d3_Vec3*, const d3_Vec3* angles, int32_t time, int32_t mode) {
  EXPECT_EQ(time, 120);
  EXPECT_EQ(mode, 8);
  ++fake.flights;
  o->angles = *angles;
  fake.flight_yaws.push_back(angles->y);
  return 1;
}

int32_t Id(const gm_GebaeudeInst* g) { return g->id; } // a copy: the record is packed

class Reaper : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetGebaeude(s, kKapelle, 7, "Kapelle");
    fx_SetGebaeude(s, kWerkstatt, 21, "Werkstatt");
    fx_SetGebaeude(s, kLager, 11, "Lager"); // not a target class
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    fake.~Fake();
    new (&fake) Fake();
    he_Sensenmann = {create, destroy, alive, pose, place, turning, building, ground, enter, leave, music};
    d3_Hook.d3t_FlyObjectTo = fly;
    gm_Hook.snd_PlayEventMusic = [](const char* track) {
      EXPECT_STREQ(track, "cd2\\DerSeuchenzug.mp3");
      ++fake.played;
    };
    gm_Hook.snd_RestoreMusic = [] { ++fake.stopped; };
    cm_GameSpeed = 2; // one unit per tick
    tb_Ticks = 1000;
    origin = Building(kKapelle, {0, 0, 0});
    // Five workshops in a row, every one run by the player; a store between them is passed by.
    for (int i = 0; i < 5; ++i) {
      targets.push_back(Building(kWerkstatt, {400.0f * float(i + 1), 0, 300.0f}));
      Building(kLager, {0, 0, -500.0f * float(i + 1)});
    }
  }
  void TearDown() override {
    he_ResetSensenmannOps();
    he_ResetSensenmann();
    d3_ResetHooks();
    cm_GameSpeed = 0;
    World::TearDown();
  }
  gm_GebaeudeInst* Building(int prototype, d3_Vec3 at) {
    gm_GebaeudeInst* g = gm_CreateGebaeude(prototype, player->slot);
    EXPECT_NE(g, nullptr);
    g->betreiber = player->slot;
    const int32_t id = g->id;
    fake.at[id] = at;
    return g;
  }
  HE* Request(int32_t severity, int32_t cursor = 0, int32_t stride = 1, int32_t first = -2) {
    HE_request r = he_NewRequest(kType, player->id, 0x09);
    const int32_t o = first == -2 ? Id(origin) : first;
    const int32_t words[6] = {o, o, -1, cursor, stride, severity};
    std::memcpy(r.data, words, sizeof words);
    HE* a = he_Create(&r);
    serial = a ? a->serial : -1;
    return a;
  }
  HE* Live() const {
    HE* a = he_FindSerial(serial);
    return a && a->type == kType ? a : nullptr;
  }
  // Frames of 10 ticks until the action is gone or the limit; the buildings it arrived at.
  std::vector<int32_t> Fly(int frames) {
    std::vector<int32_t> arrived;
    for (int i = 0; i < frames; ++i) {
      HE* a = Live();
      if (!a) break;
      const int32_t last = he_GetData32(a, 4);
      tb_Ticks += 10;
      he_RunHandler(a);
      if ((a = Live()) && he_GetData32(a, 4) != last) arrived.push_back(he_GetData32(a, 4));
    }
    return arrived;
  }
  gm_GebaeudeInst* origin = nullptr;
  std::vector<gm_GebaeudeInst*> targets;
  int32_t serial = -1;
};

TEST_F(Reaper, SeverityThreeTurnsFourTimesAndFliesBackToTheOrigin) {
  HE* a = Request(3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->phase, 2);
  EXPECT_EQ(he_GetData32(a, 8), Id(targets[0]));
  // Risen above the origin by its height and 80, facing the first workshop.
  ASSERT_EQ(fake.created_at.size(), 1u);
  EXPECT_FLOAT_EQ(fake.created_at[0].y, 100.0f);
  EXPECT_NEAR(fake.figures[0].angles.y, std::atan2(400.0f, 300.0f), 1e-4);
  EXPECT_EQ(he_GetData32(a, 24), 1);
  EXPECT_EQ(he_GetData32(a, 28), 0); // no pointer in the record

  const std::vector<int32_t> arrived = Fly(4000);
  EXPECT_EQ(Live(), nullptr);
  const std::vector<int32_t> want = {Id(targets[0]), Id(targets[1]), Id(targets[2]), Id(targets[3]), Id(origin)};
  EXPECT_EQ(arrived, want);
  EXPECT_EQ(fake.flights, 4);
  // Each turn faces the next building: the last one back to the origin.
  ASSERT_EQ(fake.flight_yaws.size(), 4u);
  const float back = std::atan2(0.0f - 1600.0f, 0.0f - 300.0f) + 6.2831853f;
  EXPECT_NEAR(std::fmod(fake.flight_yaws[3], 6.2831853f), back, 0.02); // from within 45 of the fourth
  EXPECT_EQ(fake.destroyed, 1);
  EXPECT_EQ(fake.played, 1);
  EXPECT_EQ(fake.stopped, 1);
  EXPECT_FALSE(he_SensenmannMusic());
}

TEST_F(Reaper, ItKeepsEightyAboveRisingGroundByClimbingAlmostStraightUp) {
  fake.hill = 500.0f; // from the second workshop on
  HE* a = Request(0);
  ASSERT_NE(a, nullptr);
  Fly(1); // the pose stored
  a = Live();
  ASSERT_NE(a, nullptr);
  const d3_Vec3 before = fake.figures[0].pos;
  tb_Ticks += 10;
  he_RunHandler(a);
  d3_Vec3 after = fake.figures[0].pos;
  const float dx = 400.0f - before.x, dy = 80.0f - before.y, dz = 300.0f - before.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Flat ground: a straight step of 20, the ticks since the figure was made.
  EXPECT_NEAR(after.x - before.x, 20.0f * dx / d, 1e-3);
  EXPECT_NEAR(after.y - before.y, 20.0f * dy / d, 1e-3);
  // Towards the workshop on the hill: a step that ends over the hill climbs instead.
  he_SetData32(a, 8, Id(targets[2]));
  fake.figures[0].pos = {995.0f, 100.0f, 300.0f};
  tb_Ticks += 20;
  he_RunHandler(a);
  after = fake.figures[0].pos;
  EXPECT_GT(after.y, 100.0f + 0.97f * 20.0f);
  EXPECT_LT(after.x - 995.0f, 2.1f); // only a tenth of the step sideways
  EXPECT_FLOAT_EQ(he_GetDataFloat(a, 40), after.y);
}

TEST_F(Reaper, AGameSavedInFlightRecreatesTheFigureAtTheStoredPoseAndFliesOn) {
  ASSERT_NE(Request(1), nullptr);
  std::vector<int32_t> arrived = Fly(60);
  ASSERT_EQ(arrived.size(), 1u); // at the first workshop, on its way to the second
  HE* a = Live();
  ASSERT_NE(a, nullptr);
  const d3_Vec3 pos = fake.figures[0].pos, rot = fake.figures[0].angles;
  const int32_t target = he_GetData32(a, 8);
  EXPECT_EQ(target, Id(targets[1]));

  static uint8_t buffer[1u << 20];
  tp_vfs_file* f = vfs_MemOpen(buffer, sizeof buffer, "wn");
  ASSERT_EQ(ls_SaveHandlungen(f), 1);
  vfs_fclose(f);
  // The loaded game: a new table, the old scene and its objects gone.
  fake.alive.clear();
  ASSERT_EQ(he_Init(), 0);
  f = vfs_MemOpen(buffer, sizeof buffer, "rn");
  ASSERT_EQ(ls_LoadHandlungen(f), 1);
  vfs_fclose(f);
  a = Live();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(he_SensenmannFigure(a), nullptr);

  const int flights = fake.flights;
  tb_Ticks += 10;
  he_RunHandler(a);
  ASSERT_EQ(fake.created_at.size(), 2u);
  EXPECT_FLOAT_EQ(fake.created_at[1].x, pos.x);
  EXPECT_FLOAT_EQ(fake.created_at[1].y, pos.y);
  EXPECT_FLOAT_EQ(fake.created_at[1].z, pos.z);
  EXPECT_FLOAT_EQ(fake.figures[1].angles.y, rot.y);
  arrived = Fly(4000);
  const std::vector<int32_t> want = {Id(targets[1]), Id(origin)};
  EXPECT_EQ(arrived, want);
  EXPECT_EQ(fake.flights, flights + 1);
  EXPECT_EQ(Live(), nullptr);
}

TEST_F(Reaper, WithTheMusicOffTheTrackIsTriedEveryFrameAndOneFlagServesAllReapers) {
  fake.music = false;
  ASSERT_NE(Request(2), nullptr);
  const int32_t first = serial;
  Fly(5);
  EXPECT_EQ(fake.played, 5);
  fake.music = true;
  ASSERT_NE(Request(2, 3, 1), nullptr);
  HE* second = Live();
  HE* one = he_FindSerial(first);
  tb_Ticks += 10;
  he_RunHandler(one);
  he_RunHandler(second);
  EXPECT_EQ(fake.played, 6); // the second found the flag set
  EXPECT_TRUE(he_SensenmannMusic());
  he_SetPhase(one, HE_PHASE_GONE);
  he_RunHandler(one);
  EXPECT_EQ(fake.stopped, 1);
  EXPECT_FALSE(he_SensenmannMusic());
  he_RunHandler(second); // the other reaper starts it again
  EXPECT_EQ(fake.played, 7);
}

TEST_F(Reaper, TypeDataNamingNoBuildingEndsIt) {
  // Unknown origin: nothing is made.
  EXPECT_EQ(Request(3, 0, 1, 987654), nullptr);
  EXPECT_EQ(fake.made, 0);
  // No qualifying building from a crafted cursor and stride: the whole table is tried.
  for (gm_GebaeudeInst* t : targets) t->betreiber = GM_SLOT_NONE;
  EXPECT_EQ(Request(3, 99999, -7), nullptr);
  for (gm_GebaeudeInst* t : targets) t->betreiber = player->slot;
  // A stored pose that is no number: the figure is made over its building again.
  HE* b = Request(3);
  ASSERT_NE(b, nullptr);
  he_SetDataFloat(b, 40, std::nanf(""));
  fake.alive.clear();
  he_ResetSensenmann();
  tb_Ticks += 10;
  he_RunHandler(b);
  ASSERT_EQ(fake.created_at.size(), 2u);
  EXPECT_FLOAT_EQ(fake.created_at[1].y, 100.0f);
  he_SetPhase(b, HE_PHASE_ENDED);
  he_RunHandler(b);
  fake.destroyed = fake.stopped = 0;
  // A target that disappears in flight ends the action at the next frame, figure and music gone.
  HE* a = Request(3, -5, 1);
  ASSERT_NE(a, nullptr);
  Fly(2);
  gm_GebaeudeInst* g = gm_FindGebaeude(he_GetData32(Live(), 8));
  ASSERT_NE(g, nullptr);
  const int32_t id = g->id;
  fake.at.erase(id);
  Fly(3);
  EXPECT_EQ(Live(), nullptr);
  EXPECT_EQ(fake.destroyed, 1);
  EXPECT_EQ(fake.stopped, 1);
}

} // namespace
