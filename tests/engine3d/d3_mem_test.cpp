// Memory accounting over hand-made records: the floor's rule, key-frame animations, event
// tables and light information of an object, streams counted once per report.
#include "engine3d/d3_mem.h"

#include <memory>

#include "engine3d/d3_events.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"
#include "tests/engine3d/d3_fixture.h"

namespace {

using MemTest = D3Test;

TEST_F(MemTest, TheFloorRule) {
  // make_unique zeroes the record, so the buffers not set below are null and add nothing to the
  // sum.
  auto floor = std::make_unique<d3_fl_Floor>();
  static uint8_t mark[1];
  d3_fl_WaterRegion region{};
  floor->size = 64;
  floor->blockSize = 8;
  floor->divideMode = 1; // d = 8 >> 1
  // One shared byte is enough for the buffers, as the rule looks at whether a pointer is set and
  // takes sizes from the record's own fields. With blockSize 8 and divideMode 1, d is 4.
  floor->heights = floor->texinfo = mark;
  floor->divide[1] = mark;
  floor->sources[0][0] = mark;
  floor->waterRegions = &region;
  floor->waterRegionCount = 1;
  floor->blocks[3].tilePoints = reinterpret_cast<d3_DrawPoint*>(mark);
  floor->blocks[3].bpBuffer = mark;
  floor->blocks[3].bpReserve = 5;
  floor->blocks[9].waterStrips = reinterpret_cast<d3_fl_WaterStrip*>(mark);
  // The terms add up to 38072 bytes.
  const int32_t want = 7288 + 2 * 64 * 64 + 32 * 32 + 16384 + 344 + 80 * 6 * 6 + 24 * (10 * 5 + 5) + 20 * (64 / 2);
  EXPECT_EQ(d3_FloorMemSize(floor.get(), true), want);
  EXPECT_EQ(d3_FloorMemSize(nullptr, true), 0);
  d3_CurrentFloor = floor.get();
  EXPECT_EQ(d3_UniverseMemSize(0, D3_MEM_FLOOR, false), want);
  EXPECT_EQ(d3_MemPageFigures(0).floor, want);
  // The global doesn't own the floor. It has to be cleared before the unique_ptr frees the record.
  d3_CurrentFloor = nullptr;
}

// 48 for the record, a byte a cell for the heights and 24 for each cell record.
TEST_F(MemTest, TheSupermapRule) {
  EXPECT_EQ(d3sm_MemSize(nullptr), 0);
  // The negative size still gives 32 cells a side, and this map has no cell records: 48 + 1024 =
  // 1072 bytes, against 102448 for the walk map.
  d3sm_SuperMap* heights = d3sm_Create(nullptr, -32, 1);
  d3sm_SuperMap* walk = d3sm_Create(nullptr, 64, 2);
  ASSERT_TRUE(heights && walk);
  EXPECT_EQ(d3sm_MemSize(heights), 48 + 32 * 32);
  EXPECT_EQ(d3sm_MemSize(walk), 48 + 64 * 64 + 24 * 64 * 64);
  d3_CurrentUniversePtr->walk_grid = walk;
  EXPECT_EQ(d3_MemPageFigures(0).supermap, 48 + 64 * 64 + 24 * 64 * 64);
  // The universe borrows the map here, so the pointer is taken back before d3sm_Free.
  d3_CurrentUniversePtr->walk_grid = nullptr;
  d3sm_Free(heights);
  d3sm_Free(walk);
}

TEST_F(MemTest, KeyFramesEventsAndLightInformation) {
  d3_Object* cam = SpawnObject(D3_TYPE_CAMERA, "cam");
  d3_AnimKey keys[3] = {};
  for (d3_AnimKey& k : keys) k.duration = 5;
  ASSERT_NE(CreateObjAnim(cam, 0, 3, keys), nullptr);
  int32_t n = 0;
  ASSERT_TRUE(d3_ObjectMemSize(cam, D3_MEM_KEYFRAMES | D3_MEM_EVENTS | D3_MEM_OBJECTS, &n));
  // 864 in all: 324 for the animation with three keys and 540 for the object. The events bit adds
  // nothing while the camera has no event.
  EXPECT_EQ(n, 60 + 88 * 3 + 540);
  RegisterEvent(cam, 2, [](void*, int32_t, const char*) { return 1; }, "zoom");
  ASSERT_TRUE(d3_ObjectMemSize(cam, D3_MEM_EVENTS, &n));
  // One registered event brings in 924 bytes, and n is overwritten by the call, not added to.
  EXPECT_EQ(n, 924);
  d3_DisposeObject(cam);
  d3_Object* lamp = SpawnObject(D3_TYPE_LAMP, "rlamp");
  ASSERT_TRUE(d3_ObjectMemSize(lamp, D3_MEM_OBJECTS, &n));
  ASSERT_NE(lamp->light_info, nullptr);
  // The light information makes up the 428 bytes above the 540 of an object.
  EXPECT_EQ(n, 968);
  d3_DisposeObject(lamp);
}

// A stream two objects play counts once in a report and again in the next.
TEST_F(MemTest, StreamsCountOncePerReport) {
  tp_veranimstream* s = d3_NewAnimStream(2, "test:stream", "test:frames");
  std::strcpy(s->name, "idle");
  d3_AddAnimStream(s);
  d3_Object* o[2];
  for (d3_Object*& m : o) {
    m = SpawnObject(D3_TYPE_MESH, "m");
    AddObjectDrawData(m);
    m->draw->lod_count = 1;
    d3_LinkRoot(m);
    ASSERT_NE(d3_AttachAnimStream(&m->draw->lods[0], "idle", 0), nullptr);
  }
  const int32_t size = d3_AnimStreamSize(s);
  // These frames hold no packed points, so a frame costs its bare 192 bytes.
  EXPECT_EQ(size, 364 + 2 * 192);
  EXPECT_EQ(d3_UniverseMemSize(D3_WALK_MESH, D3_MEM_STREAMS, false), size);
  // Asking twice shows that the mark for an already counted stream doesn't outlive its report.
  EXPECT_EQ(d3_UniverseMemSize(D3_WALK_MESH, D3_MEM_STREAMS, false), size);
  EXPECT_EQ(d3_MemPageFigures(0).animations_total, size);
  // The objects go first because their slots still refer to the stream.
  for (d3_Object* m : o) d3_KillObject(m);
  d3_FreeAnimStock();
}

} // namespace
