// Shared set-up of the engine tests: headless error handler, tracked memory, the engine core
// in its start state with the main camera, as the shell opens it; a recording fake for the
// hook entries the tests watch; small builders of trees and of mesh objects with box geometry.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"

// What the fake entries saw, in call order.
struct HookLog {
  std::vector<std::pair<d3_Object*, d3_Object*>> removed_lights; // (lamp, object)
  std::vector<int32_t> light_calcs;
  std::vector<std::pair<int32_t, bool>> switches;
};
inline HookLog& hook_log() {
  static HookLog log;
  return log;
}

// Installs recording bodies on the lighting entries (and, when asked, on the universe switch,
// which then still switches through engine3d's body).
inline void install_fake(bool watch_switch = false) {
  hook_log() = HookLog{};
  d3_Hook.d3_RemoveObjectLight = [](d3_Object* lamp, d3_Object* obj) { hook_log().removed_lights.push_back({lamp, obj}); };
  d3_Hook.d3_LightCalc = [](int32_t mode) { hook_log().light_calcs.push_back(mode); };
  if (watch_switch)
    d3_Hook.d3_SetUniverse = [](int32_t n, bool quick) {
      hook_log().switches.push_back({n, quick});
      return d3_SetUniverseEngine(n, quick);
    };
}

// A stock geometry of no points whose box is the axis box lo..hi; its box method is the
// engine's corner transform.
struct BoxStock {
  d3_Point corners[8];
  d3_StockObject stock{};
  BoxStock(d3_Vec3 lo, d3_Vec3 hi) {
    for (int i = 0; i < 8; ++i)
      corners[i].pos = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    std::strcpy(stock.name, "box");
    stock.points = corners;
    stock.point_count = 0;
    stock.box = d3_TransformBoxCorners;
    stock.transform = d3_TransformLOD;
  }
};

struct D3Test : testing::Test {
  static void exit_proc() {}
  void SetUp() override {
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start(exit_proc, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_ResetHooks();
    d3_StartCore(); // before the allocator restarts: the last test's objects are tracked
    m_init(65536);
    tb_Reset();
    d3_StartCore();
    base_blocks = m_GetStats().cur_blocks;
    d3_CreateEditorCameras();
  }
  void TearDown() override {
    d3_ResetHooks();
    d3_StartCore();
    EXPECT_EQ(m_GetStats().cur_blocks, base_blocks);
    m_shutdown();
    err_Stop();
  }

  // An object linked under parent (null: a root of the current universe).
  static d3_Object* make(uint8_t type, const char* name, d3_Object* parent = nullptr) {
    d3_Object* o = SpawnObject(type, name);
    d3_LinkObject(parent, o);
    return o;
  }

  // A box stock that lives as long as the test's objects (it has no release method).
  BoxStock* box(d3_Vec3 lo, d3_Vec3 hi) { return &boxes.emplace_back(lo, hi); }

  // A mesh whose level 0 shows the box stock: draw data, one level with 8 corner points.
  d3_Object* mesh(const char* name, BoxStock* box, d3_Vec3 pos, d3_Object* parent = nullptr) {
    d3_Object* o = make(D3_TYPE_MESH, name, parent);
    AddObjectDrawData(o);
    d3_LOD& l = o->draw->lods[0];
    l.geometry = &box->stock;
    l.points = static_cast<d3_DrawPoint*>(m_alloc_debug(sizeof(d3_DrawPoint) * 8, "test:points"));
    o->draw->lod_count = 1;
    o->lod = &l;
    d3_SetObjectPos(o, &pos);
    return o;
  }

  std::vector<std::string> names(const std::vector<d3_Object*>& objs) {
    std::vector<std::string> out;
    for (d3_Object* o : objs) out.push_back(o->name);
    return out;
  }

  int32_t base_blocks = 0;
  std::deque<BoxStock> boxes;
};

constexpr float kEps = 1e-4f;

inline void expect_vec(const d3_Vec3& got, const d3_Vec3& want, float eps = kEps) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}
