// Rain and snow on recording device entries with a fixed clock: fades, the list's growth, the
// camera's shifts, the wrap and reset of far drops, the scene passes and their batches.
#include <gtest/gtest.h>

#include <vector>

#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_view.h"
#include "platform/rnd.h"
#include "tests/units/d3_tools/d3t_fixture.h"
#include "units/d3_tools/d3t_weather.h"

namespace {

struct Passes {
  int scenes = 0;
  std::vector<int32_t> lines, triangles; // vertices a call
};
Passes& passes() {
  static Passes p;
  return p;
}

struct Weather : D3tTest {
  d3t_RainInfo* rain = nullptr;
  d3t_SnowInfo* snow = nullptr;
  void SetUp() override {
    D3tTest::SetUp();
    passes() = Passes{};
    d3_Hook.d3d_BeginScene = [](bool, uint32_t, bool) { return ++passes().scenes, false; };
    d3_Hook.d3d_DrawLines = [](const D3D_VERTEX_STRUCT*, int32_t n) { passes().lines.push_back(n); };
    d3_Hook.d3d_DrawTriangles = [](D3D_VERTEX_STRUCT*, int32_t n) { passes().triangles.push_back(n); };
    d3_View.rect[0] = 0, d3_View.rect[1] = 0, d3_View.rect[2] = 640, d3_View.rect[3] = 480;
    rnd_LocalSeed(3);
    d3_SetObjectPos3f(d3_MainCamera, 0.0f, 0.0f, 0.0f);
    d3_SetObjectAngles3f(d3_MainCamera, 0.0f, 0.0f, 0.0f);
    d3_SetCamera(d3_MainCamera);
  }
  void TearDown() override {
    d3t_FreeRain(rain);
    d3t_FreeSnow(snow);
    D3tTest::TearDown();
  }
  static int32_t sum(const std::vector<int32_t>& v) {
    int32_t s = 0;
    for (int32_t n : v) s += n;
    return s;
  }
};

TEST_F(Weather, CountsAndWindsFadeByTheirCommands) {
  rain = d3t_CreateRain(0);
  snow = d3t_CreateSnow(0);
  ASSERT_TRUE(rain && snow);
  const int32_t fade[] = {D3T_WEATHER_FADE_COUNT, 500, 1000, D3T_WEATHER_FADE_WIND, 2000, -1000, 1000};
  EXPECT_EQ(d3t_SetRain(rain, fade), 1);
  EXPECT_EQ(d3t_SetSnow(snow, fade), 1);
  tb_Ticks = 1500;
  d3t_DrawRain(rain);
  d3t_DrawSnow(snow);
  for (int32_t count : {rain->count, snow->count}) EXPECT_EQ(count, 250);
  EXPECT_FLOAT_EQ(rain->wind_x, 1.5f);
  EXPECT_FLOAT_EQ(snow->wind_z, -0.5f);
  tb_Ticks = 2600;
  d3t_DrawRain(rain);
  EXPECT_EQ(rain->count, 500);
  EXPECT_FLOAT_EQ(rain->wind_x, 2.0f);
  // The list holds the count and 100 spare entries.
  EXPECT_EQ(rain->allocated, 600);
  const int32_t at_once[] = {D3T_WEATHER_COUNT, 600, D3T_WEATHER_COVER, 2};
  d3t_SetSnow(snow, at_once);
  EXPECT_EQ(snow->count, 600);
  EXPECT_EQ(snow->allocated, 700);
  EXPECT_FLOAT_EQ(snow->cover, 5000.0f);
  // A command cut short by the end runs not; an unknown code is skipped alone.
  const int32_t cut[] = {7, D3T_WEATHER_FADE_COUNT, 10};
  d3t_SetRain(rain, cut);
  EXPECT_EQ(rain->count_to, 500);
  EXPECT_EQ(d3t_SetRain(nullptr, cut), 0);
}

TEST_F(Weather, DropsFallShiftWithTheCameraAndWrap) {
  rain = d3t_CreateRain(50);
  ASSERT_NE(rain, nullptr);
  const int32_t calm[] = {D3T_WEATHER_FADE_WIND, 0, 0, 1};
  d3t_SetRain(rain, calm);
  tb_Ticks = tb_Ticks + 1;
  d3t_DrawRain(rain); // the wind takes its end value
  std::vector<d3t_Drop> before(rain->drops, rain->drops + 50);
  tb_Ticks = tb_Ticks + 1;
  d3t_DrawRain(rain);
  for (int32_t i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(rain->drops[i].x, before[size_t(i)].x) << "no wind: straight down";
    EXPECT_NE(rain->drops[i].y, before[size_t(i)].y);
    EXPECT_GE(rain->drops[i].y, -1.0f);
    EXPECT_LT(rain->drops[i].y, 1.0f);
  }
  // A turn of the camera shifts every drop alike (before the wrap).
  before.assign(rain->drops, rain->drops + 50);
  d3_SetObjectAngles3f(d3_MainCamera, 0.0f, 0.01f, 0.0f);
  d3t_DrawRain(rain);
  const float shift = rain->drops[0].x - before[0].x;
  EXPECT_NE(shift, 0.0f);
  for (int32_t i = 0; i < 50; ++i)
    if (before[size_t(i)].x + shift >= -1.0f && before[size_t(i)].x + shift < 1.0f) {
      EXPECT_NEAR(rain->drops[i].x - before[size_t(i)].x, shift, 1e-5f) << i;
    }
  // A jump of the camera far away puts the drops back to the centre of the cube.
  d3_SetObjectPos3f(d3_MainCamera, 2000000.0f, 0.0f, 0.0f);
  d3t_DrawRain(rain);
  for (int32_t i = 0; i < 50; ++i) EXPECT_EQ(rain->drops[i].x, 0.0f) << i;
}

TEST_F(Weather, PassesAndBatches) {
  rain = d3t_CreateRain(0);
  snow = d3t_CreateSnow(0);
  d3t_DrawRain(rain);
  EXPECT_EQ(passes().scenes, 0) << "rain at count 0 opens no pass";
  d3t_DrawSnow(snow);
  EXPECT_EQ(passes().scenes, 1) << "snow does";
  const int32_t many[] = {D3T_WEATHER_COUNT, 3000};
  d3t_SetRain(rain, many);
  d3t_SetSnow(snow, many);
  tb_Ticks = tb_Ticks + 3;
  d3t_DrawRain(rain);
  d3t_DrawSnow(snow);
  ASSERT_FALSE(passes().lines.empty());
  ASSERT_FALSE(passes().triangles.empty());
  for (size_t i = 0; i + 1 < passes().lines.size(); ++i) EXPECT_EQ(passes().lines[i], 128);
  for (size_t i = 0; i + 1 < passes().triangles.size(); ++i) EXPECT_EQ(passes().triangles[i], 192);
  EXPECT_EQ(sum(passes().lines) % 2, 0);
  EXPECT_EQ(sum(passes().triangles) % 3, 0);
  EXPECT_LE(sum(passes().lines), 2 * 3000);
  EXPECT_EQ(d3t_FreeSnow(nullptr), 0);
  EXPECT_EQ(d3t_DrawSnow(nullptr), 0);
  EXPECT_EQ(d3t_FreeRain(nullptr), 0);
}

} // namespace
