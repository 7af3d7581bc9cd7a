// Shared set-up of the scene, floor and light-set tests: memory files for loads and saves,
// a texture stand-in that counts references, and small model builders for the scene writer.
#pragma once
#include <cstring>
#include <deque>
#include <string>

#include "engine3d/d3_events.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_fl_water.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_scene.h"
#include "tests/engine3d/d3_fixture.h"
#include "tests/fixtures/scene_writer.h"

// Textures as the renderer keeps them: shared by name, counted by references.
inline std::deque<d3_ts_Texture>& fake_textures() {
  static std::deque<d3_ts_Texture> pool;
  return pool;
}
inline d3_ts_Texture* fake_find(const char* name) {
  for (d3_ts_Texture& t : fake_textures())
    if (t.refs > 0 && std::strcmp(t.name, name) == 0) return &t;
  return nullptr;
}
inline void install_fake_textures() {
  fake_textures().clear();
  d3_Hook.d3_ts_FindTexture = fake_find;
  d3_Hook.d3_ts_LoadTexture = [](const char* name, uint32_t blend, uint32_t flags, uint32_t) -> d3_ts_Texture* {
    if (d3_ts_Texture* t = fake_find(name)) {
      ++t->refs;
      return t;
    }
    d3_ts_Texture& t = fake_textures().emplace_back();
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.refs = 1;
    t.blend = blend;
    t.speed = uint8_t((flags >> 2) & 15);
    t.flags = uint8_t(flags & 1);
    return &t;
  };
  d3_Hook.d3_ts_AddTextureRef = [](d3_ts_Texture* t, int32_t) {
    if (t) ++t->refs;
    return t;
  };
  d3_Hook.d3_ts_ReleaseTexture = [](d3_ts_Texture* t) {
    if (t) --t->refs;
  };
  // The stock keeps its textures by index.
  d3_Hook.d3_ts_TextureIndex = [](const d3_ts_Texture* t) -> int32_t {
    for (size_t i = 0; t && i < fake_textures().size(); ++i)
      if (&fake_textures()[i] == t) return int32_t(i);
    return -1;
  };
  d3_Hook.d3_ts_GetAnimFrame = [](int32_t i, int32_t) -> d3_ts_Texture* {
    return i >= 0 && size_t(i) < fake_textures().size() ? &fake_textures()[size_t(i)] : nullptr;
  };
}
inline int32_t texture_refs() {
  int32_t n = 0;
  for (const d3_ts_Texture& t : fake_textures()) n += t.refs;
  return n;
}

struct SceneTest : D3Test {
  void SetUp() override {
    D3Test::SetUp();
    install_fake_textures();
    d3_Busy = 0;
  }
  void TearDown() override {
    d3e_HandlerFactory = d3e_DefaultFactory;
    for (int32_t n = 0; n < D3_MAX_UNIVERSES; ++n) d3_ClearUniverseN(n);
    EXPECT_EQ(texture_refs(), 0);
    D3Test::TearDown();
  }

  // Loads the bytes into the current universe (cleared first) through a memory file.
  static int32_t load(std::string bytes, const char* mode = "rn", bool clear = true) {
    if (clear) d3_ClearUniverse();
    if (bytes.empty()) bytes.push_back('\0');
    tp_vfs_file* f = vfs_MemOpen(bytes.data(), uint32_t(bytes.size()), mode);
    EXPECT_NE(f, nullptr);
    int32_t r = d3_LoadScene("test", f, nullptr);
    vfs_fclose(f);
    return r;
  }
  // What d3_SaveScene writes of the current universe, uncompressed.
  static std::string save() {
    std::string buf(4u << 20, '\0');
    tp_vfs_file* f = vfs_MemOpen(buf.data(), uint32_t(buf.size()), "wn");
    EXPECT_EQ(d3_SaveScene(nullptr, f), 1);
    int32_t n = vfs_fclose(f);
    buf.resize(size_t(n > 0 ? n : 0));
    return buf;
  }
  static d3_Object* group(std::string bytes, d3_Object* parent) {
    if (bytes.empty()) bytes.push_back('\0');
    tp_vfs_file* f = vfs_MemOpen(bytes.data(), uint32_t(bytes.size()), "rn");
    d3_Object* o = d3_LoadGroup("test", f, parent);
    vfs_fclose(f);
    return o;
  }
  static d3_Object* find(const char* name) { return d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr); }
  static int32_t count_cb(d3_Object*, void* user) {
    ++*static_cast<int32_t*>(user);
    return 1;
  }
  static int32_t object_count() {
    int32_t n = 0;
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_ALL, count_cb, &n);
    return n;
  }
  static bool said(const char* text) {
    for (int i = 0; i < host_MessageBoxCount(); ++i)
      if (std::strstr(host_MessageBoxText(i), text)) return true;
    return false;
  }
};

inline scw_Object scw_Make(const char* name, int32_t type, scw_Vec3 pos = {}) {
  scw_Object o;
  o.name = name;
  o.type = type;
  o.pos = pos;
  if (type >= 5) {
    o.radius = 500.0f;
    o.intensity = 1.0f;
    o.falloff = 2.0f;
    o.colour = {255.0f, 200.0f, 100.0f};
    scw_FillLightSets(o);
  }
  return o;
}

// A floor of n vertices a side: heights from the pattern, slot 0 everywhere but the water
// cells, which take the slot named "demo_WASSER".
inline scw_Floor scw_MakeFloor(int32_t n, bool with_water_slot) {
  scw_Floor f;
  f.n = n;
  f.heights.resize(size_t(n * n));
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) f.heights[size_t(j * n + i)] = uint8_t(60 + (i * 7 + j * 3) % 11);
  f.texinfo.assign(size_t(n * n), 0);
  f.textures[0] = "demo_WIESE";
  f.textures[1] = "demo_WEG";
  if (with_water_slot) f.textures[2] = "demo_WASSER";
  f.origin = {-float(n) * 50.0f, -256.0f, float(n) * 50.0f};
  return f;
}
