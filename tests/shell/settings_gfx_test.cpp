// The graphics settings applied to the engine, the figures, the camera and the town scene,
// over a recording operations table.
#include <gtest/gtest.h>

#include <string>

#include "engine3d/d3_lightset.h"
#include "engine3d/d3_stock.h"
#include "gamestate/gm_hooks.h"
#include "shell/settings.h"

namespace {

// Holds both what the fake engine answers and what was done to it. The starting answers already
// match the default settings (shadow size 32, LOD mode 2, floor detail 0), so a step that only
// runs on a difference stays out of the log. Universe starts at 3, not 0, so that a missing switch
// back to the caller's universe would show.
struct Engine {
  std::string log;
  int32_t shadow_size = 32, max_shadow_size = INT32_MAX, lod_mode = 2, floor_detail = 0, universe = 3;
  bool outdoors = true, in_game = false;
};
Engine g;

void note(const std::string& what) { g.log += what + ";"; }
std::string n(int32_t v) { return std::to_string(v); }

// The entries are positional and must keep the field order of ls_GfxOperations; several share a
// signature, so two swapped ones would still compile. Apart from the universe, the setters only
// log and leave g alone, so a getter answers the same during the whole call. Fog is logged in
// rounded thousandths, 0.7 as 700, to keep float noise out of the compared text.
const ls_GfxOperations kRecorder = {
    [] { return g.shadow_size; },
    [] { return g.max_shadow_size; },
    [](int32_t size) { note("shadow_size " + n(size)); },
    [](int32_t level) { note("floor_lod " + n(level)); },
    [] { return g.lod_mode; },
    [](int32_t mode) { note("lod " + n(mode) + " in " + n(g.universe)); },
    [](int32_t floor, int32_t texture, int32_t shadow) {
      note("options " + n(floor) + " " + n(texture) + " " + n(shadow));
    },
    [] { return g.outdoors; },
    [](float f) { note("fog " + n(int32_t(f * 1000.0f + 0.5f))); },
    [](bool on) { note(std::string("simple ") + (on ? "on" : "off")); },
    [](int32_t mode) { note("low_poly " + n(mode)); },
    [](const ls_CameraLimit& l) { note("camera " + n(int32_t(l.min_height)) + " " + n(int32_t(l.max_height))); },
    [] { return g.in_game; },
    [] { note("zoom"); },
    [] { return g.floor_detail; },
    [](int32_t level) { note("floor_detail " + n(level)); },
    [] { return g.universe; },
    [](int32_t u) { g.universe = u; },
    [](bool on) { note(std::string("sites ") + (on ? "on" : "off") + " in " + n(g.universe)); },
    [](bool on) { note(std::string("r_lights ") + (on ? "on" : "off") + " in " + n(g.universe)); },
};

class GfxSettings : public ::testing::Test {
 public:
  // Also called by hand for each row of a table test, so it has to rebuild the whole starting
  // state.
  void SetUp() override {
    ls_ResetSettings();
    g = Engine{};
    ls_GfxOp = kRecorder;
  }
  // The operations table is global and outlives the test, so the engine's own one must go back in.
  void TearDown() override {
    ls_GfxOp = LS_GFX_ENGINE;
    ls_ResetSettings();
  }
};

// With engine and settings in agreement there is no shadow_size, lod or floor_detail step, and no
// zoom because no game is running. The last two steps run in universe 0, yet 3 is selected again
// afterwards.
TEST_F(GfxSettings, DefaultsTouchOnlyWhatAlwaysApplies) {
  ls_ApplyGfxSettings();
  EXPECT_EQ(g.log, "floor_lod 0;options 0 2 0;fog 1000;simple on;low_poly 1;camera 1200 1200;"
                   "sites off in 0;r_lights off in 0;");
  EXPECT_EQ(g.universe, 3);
}

// Each setting differs from the engine here, so the conditional steps appear too, and the string
// fixes their order. A fog_plane of 30 gives the factor 1 - 0.30, logged as 700.
TEST_F(GfxSettings, EveryStepInOrder) {
  ls_Settings.shadow_detail = 2;
  ls_Settings.lod_handling = 1;
  ls_Settings.floor_lod = 2;
  ls_Settings.floor_mipmapping = 1;
  ls_Settings.texture_scale = 2;
  ls_Settings.fog_plane = 30;
  ls_Settings.character_detail = 2;
  ls_Settings.camera_limits = 2;
  ls_Settings.details = 1;
  g.in_game = true;
  ls_ApplyGfxSettings();
  EXPECT_EQ(g.log, "shadow_size 64;floor_lod 2;lod 4 in 0;options 1 0 1;fog 700;simple off;low_poly 2;"
                   "camera 190 2400;zoom;floor_detail 1;sites on in 0;r_lights on in 0;");
  EXPECT_EQ(g.universe, 3);
}

TEST_F(GfxSettings, ChangesOnlyWhatDiffers) {
  struct Case {
    uint8_t shadow_detail, lod_handling, floor_mipmapping, camera_limits;
    int32_t engine_shadow, max_shadow, engine_lod, engine_floor;
    bool outdoors;
    // Row 1 turns the shadow option on while the size stays 32. Row 3 asks for 64 but the engine's
    // maximum cuts it to 48.
    const char* want; // the log without the steps every call makes
  } cases[] = {
      {1, 0, 0, 1, 32, INT32_MAX, 2, 0, true, "options 0 2 1;fog;simple on;camera 650 1800;"},
      {0, 0, 0, 0, 64, INT32_MAX, 2, 0, true, "shadow_size 32;options 0 2 0;fog;simple on;camera 1200 1200;"},
      {2, 0, 0, 0, 32, 48, 2, 0, true, "shadow_size 48;options 0 2 1;fog;simple off;camera 1200 1200;"},
      {0, 0, 0, 0, 32, INT32_MAX, 4, 0, true, "lod 2 in 0;options 0 2 0;fog;simple on;camera 1200 1200;"},
      {0, 0, 0, 0, 32, INT32_MAX, 2, 2, true, "options 0 2 0;fog;simple on;camera 1200 1200;floor_detail 0;"},
      // Indoors no fog; a value a menu left out of range takes the default.
      {5, 0, 0, 9, 32, INT32_MAX, 2, 0, false, "options 0 2 0;simple on;camera 1200 1200;"},
  };
  for (const Case& c : cases) {
    // The framework runs SetUp once per test, not per row; without this call the log and engine
    // values of the previous row would leak in.
    SetUp();
    ls_Settings.shadow_detail = c.shadow_detail;
    ls_Settings.lod_handling = c.lod_handling;
    ls_Settings.floor_mipmapping = c.floor_mipmapping;
    ls_Settings.camera_limits = c.camera_limits;
    g.shadow_size = c.engine_shadow;
    g.max_shadow_size = c.max_shadow;
    g.lod_mode = c.engine_lod;
    g.floor_detail = c.engine_floor;
    g.outdoors = c.outdoors;
    ls_ApplyGfxSettings();
    std::string log;
    // Splits the log at the semicolons. note() ends each step with one, so the search finds an end
    // as long as text is left.
    for (size_t at = 0; at < g.log.size();) {
      const size_t end = g.log.find(';', at);
      std::string step = g.log.substr(at, end - at);
      at = end + 1;
      if (step.rfind("floor_lod", 0) == 0 || step.rfind("low_poly", 0) == 0 || step.rfind("sites", 0) == 0 ||
          step.rfind("r_lights", 0) == 0)
        continue;
      // Only the presence of the fog step matters here; its value is checked in the tests above.
      if (step.rfind("fog", 0) == 0) step = "fog";
      log += step + ";";
    }
    EXPECT_EQ(log, c.want) << "shadow_detail " << int(c.shadow_detail) << " engine lod " << c.engine_lod;
  }
}

// The engine's own table with the engine closed: the settings that are plain values still
// reach the lower layers.
TEST_F(GfxSettings, EngineTableSetsTheValuesItHolds) {
  ls_GfxOp = LS_GFX_ENGINE;
  const uint8_t lod = d3_LODMode;
  const float fog = d3_FogDistanceFactor;
  // Starts from the low level with the shadow bit set, to show that the LOD level is replaced
  // while the shadow bit survives.
  d3_LODMode = D3_LOD_LOW | D3_LOD_SHADOW;
  ls_Settings.floor_lod = 2;
  ls_Settings.lod_handling = 1;
  ls_Settings.fog_plane = 25;
  ls_ApplyGfxSettings();
  EXPECT_EQ(sv_FloorDetail, 2);
  EXPECT_EQ(d3_LODMode, D3_LOD_HIGH | D3_LOD_SHADOW);
  EXPECT_FLOAT_EQ(d3_FogDistanceFactor, 0.75f);
  // These globals belong to the lower layers and the fixture does not restore them, so the test
  // puts them back itself.
  sv_FloorDetail = 0;
  d3_LODMode = lod;
  d3_FogDistanceFactor = fog;
}

} // namespace
