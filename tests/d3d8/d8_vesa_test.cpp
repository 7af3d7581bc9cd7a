// The video layer of game-d3d8: enumeration over fake adapters, the mode choice from the
// registry (hostile texts too), the creation ladder, lines, colour packing and the ramp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8/d8_vesa.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/reg.h"
#include "tests/d3d8/d8_support.h"

using namespace d8test;
using namespace d8;

namespace {

// Drives the video layer from adapter enumeration through the choice of a mode to device creation,
// and then tests its helpers for texts, colours, gamma and lines. Fake adapters are installed
// first, dd_EnumAdapters filters them into dd_Adapters, and dd_CreateDevice picks from that list
// by callback, by registry or by default. The layer's state is global, so the Setup fixture resets
// it before and after each test.
constexpr uint32_t R565 = HOST_D8FMT_R5G6B5, X888 = HOST_D8FMT_X8R8G8B8, X555 = HOST_D8FMT_X1R5G5B5;

// StartProcess has to come before the registry calls, because it points the settings folder at a
// temporary place. Both registry values are then written anew, so a choice stored by one test does
// not reach the next.
struct Setup : public ::testing::Test {
  void SetUp() override {
    StartProcess();
    dd_ResetLayer();
    reg_Reset();
    const int32_t key = reg_OpenKey("d8_vesa", REG_MODE_WRITE);
    reg_WriteString(key, "d8_Guid", "");
    reg_WriteString(key, "d8_Mode", "");
    reg_CloseKey(key);
  }
  void TearDown() override {
    dd_ResetLayer();
    host_D8TestSetAdapters(nullptr, 0);
  }
};

// The four vectors from modes to zbufferless run in parallel, with one entry per adapter; the
// adapter at index 0 gets guid tail 1.
struct EnumCase {
  const char* name;
  std::vector<std::vector<host_D8DisplayMode>> modes; // per adapter
  std::vector<std::vector<uint32_t>> depths;
  std::vector<bool> windowed_ok;
  std::vector<bool> zbufferless;
  uint8_t windowed;
  // Kept adapters (by guid tail, 1-based) and the kept modes of the first as "WxHxF:D".
  std::vector<uint32_t> kept;
  std::vector<std::string> first_modes;
};

// Writes the back format before the depth format, the other way round from their order in
// dd_ModeInfo.
std::string ModeText(const dd_ModeInfo& m) {
  return std::to_string(m.width) + "x" + std::to_string(m.height) + "x" + std::to_string(m.back_format) + ":" +
         std::to_string(m.depth_format);
}

class Enumeration : public Setup, public ::testing::WithParamInterface<EnumCase> {};

TEST_P(Enumeration, FiltersDeduplicatesAndSorts) {
  const EnumCase& c = GetParam();
  std::vector<Adapter> adapters;
  for (size_t i = 0; i < c.modes.size(); i++) {
    adapters.push_back(MakeAdapter(uint32_t(i + 1), c.modes[i], c.depths[i], {R565, X888, X555}));
    // Clearing caps2 removes the flag for rendering in a window that MakeAdapter sets.
    if (!c.windowed_ok[i]) adapters.back().fake.caps.caps2 = 0;
    if (c.zbufferless[i]) adapters.back().fake.caps.raster_caps = HOST_D8PRASTERCAPS_ZBUFFERLESSHSR;
  }
  Install(adapters);
  // An ASSERT, because the loop below reads dd_Adapters up to the expected count.
  ASSERT_EQ(dd_EnumAdapters(640, 480, c.windowed), int32_t(c.kept.size()));
  for (size_t i = 0; i < c.kept.size(); i++)
    EXPECT_EQ(dd_Adapters[i].identifier.device_identifier.data4[7], c.kept[i]) << c.name;
  if (c.kept.empty()) return;
  std::vector<std::string> got;
  for (uint32_t m = 0; m < dd_Adapters[0].mode_count; m++) got.push_back(ModeText(dd_Adapters[0].modes[m]));
  EXPECT_EQ(got, c.first_modes) << c.name;
}

const uint32_t D24 = HOST_D8FMT_D24X8, D16 = HOST_D8FMT_D16, D32 = HOST_D8FMT_D32;

// In the first case five modes become three: 640x400 is lower than the 480 asked for, and the two
// R5G6B5 modes of 800x600 differ only in refresh rate. Format 23 has 16 bits and so sorts before
// 22 with 32, and depth 77 (D24X8) is preferred to D16. In the windowed case the R5G6B5 mode goes
// because the desktop is X8R8G8B8, and the second adapter because it cannot render in a window.
INSTANTIATE_TEST_SUITE_P(
    Cases, Enumeration,
    ::testing::Values(
        EnumCase{"refresh duplicates collapse, sorted by size then bits",
                 {{{1024, 768, 60, X888}, {800, 600, 60, R565}, {800, 600, 85, R565}, {800, 600, 60, X888}, {640, 400, 60, R565}}},
                 {{D16, D24}},
                 {true},
                 {false},
                 0,
                 {1},
                 {"800x600x23:77", "800x600x22:77", "1024x768x22:77"}},
        EnumCase{"windowed keeps the desktop format and adapters that render windowed",
                 {{{800, 600, 60, R565}, {800, 600, 60, X888}}, {{800, 600, 60, X888}}},
                 {{D16}, {D16}},
                 {true, false},
                 {false, false},
                 1,
                 {1},
                 {"800x600x22:80"}},
        EnumCase{"no depth format passes: the mode goes, and the adapter with it",
                 {{{800, 600, 60, R565}}, {{800, 600, 60, R565}}},
                 {{}, {D32}},
                 {true, true},
                 {false, false},
                 0,
                 {2},
                 {"800x600x23:71"}},
        EnumCase{"an adapter that needs no depth buffer keeps depth 0",
                 {{{800, 600, 60, R565}}},
                 {{}},
                 {true},
                 {true},
                 0,
                 {1},
                 {"800x600x23:0"}}),
    [](const ::testing::TestParamInfo<EnumCase>& i) { return "case" + std::to_string(i.index); });

// The fields are width, height, depth format and back format. The count limits the search, so
// shortening it hides the better matches at the end one by one, and the result is an index into
// the array or -1.
TEST_F(Setup, ChooseModeLooksForTheConfiguredSize) {
  const dd_ModeInfo modes[] = {{800, 600, 0, X888}, {1024, 768, 0, X888}, {1024, 768, 0, X555}, {1024, 768, 0, R565}};
  dd_ConfiguredWidth = 1024, dd_ConfiguredHeight = 768;
  EXPECT_EQ(dd_ChooseMode(4, modes), 3);  // R5G6B5 first
  EXPECT_EQ(dd_ChooseMode(3, modes), 2);  // then X1R5G5B5
  EXPECT_EQ(dd_ChooseMode(2, modes), 1);  // no 16-bit mode: any format of that size
  dd_ConfiguredWidth = 1152, dd_ConfiguredHeight = 864;
  EXPECT_EQ(dd_ChooseMode(4, modes), -1); // none of that size
}

TEST_F(Setup, OneAdapterWithTheCallbackAndNoModeOfTheSize) {
  std::vector<Adapter> one = {MakeAdapter(1, {{W, H, 60, X888}, {800, 600, 60, X888}}, {D24}, {X888})};
  one[0].fake.desktop.format = X888;
  Install(one);
  dd_ConfiguredWidth = 1024, dd_ConfiguredHeight = 768;
  ASSERT_EQ(dd_EnumAdapters(W, H, 1), 1);
  // The callback finds no mode of 1024x768 and returns -1, so the creation gives 0 and leaves no
  // device. The adapter list survives this, and the second attempt works without a new
  // enumeration.
  EXPECT_EQ(dd_CreateDevice(nullptr, dd_ChooseMode, 1, 1), 0);
  EXPECT_EQ(dd_Device, nullptr);
  dd_ConfiguredWidth = W, dd_ConfiguredHeight = H;
  ASSERT_EQ(dd_CreateDevice(nullptr, dd_ChooseMode, 1, 1), 1);
  EXPECT_TRUE(dd_ModeCallbackUsed);
  EXPECT_EQ(dd_CurrentMode.width, W);
  EXPECT_EQ(dd_CurrentMode.depth_format, D24);
  EXPECT_EQ(dd_PresentParams.back_buffer_count, 2u);
  EXPECT_TRUE(dd_PresentParams.enable_auto_depth_stencil);
}

TEST_F(Setup, CreationFallsBackToSoftwareVertexProcessing) {
  std::vector<Adapter> one = {MakeAdapter(1, {{W, H, 60, X888}}, {D24}, {X888})};
  // The fake refuses attempts with the hardware bit 0x40. That covers 0x50, which adds the
  // pure-device bit 0x10, and 0x40 alone, so only 0x20 for software processing can succeed.
  one[0].fake.refused_behaviour = HOST_D8CREATE_HARDWARE_VERTEXPROCESSING;
  Install(one);
  dd_ConfiguredWidth = W, dd_ConfiguredHeight = H;
  ASSERT_EQ(dd_EnumAdapters(W, H, 0), 1);
  ASSERT_EQ(dd_CreateDevice(nullptr, nullptr, 0, 1), 1);
  uint32_t last = 0;
  // 0x50 twice, 0x40 twice, then 0x20.
  EXPECT_EQ(host_D8TestCreateCalls(&last), 5u);
  EXPECT_EQ(last, uint32_t(HOST_D8CREATE_SOFTWARE_VERTEXPROCESSING));
  EXPECT_EQ(dd_Caps.max_active_lights, 8u);
}

// Stores a choice as text, loads it, and creates a device from it without callback or dialog.
TEST_F(Setup, RegistryChoiceSelectsTheAdapterAndTheNearestMode) {
  std::vector<Adapter> two = {MakeAdapter(1, {{W, H, 60, X888}}, {D24}, {X888}),
                              MakeAdapter(2, {{W, H, 60, X888}, {800, 600, 60, X888}}, {D24}, {X888})};
  Install(two);
  ASSERT_EQ(dd_EnumAdapters(W, H, 0), 2);
  char guid[64];
  // The text must match what the loader accepts: three groups in hexadecimal and then the eight
  // last bytes in one piece, ending here in 02 for the second adapter.
  dd_GuidToText(&dd_Adapters[1].identifier.device_identifier, guid, sizeof guid);
  EXPECT_STREQ(guid, "12345678-9abc-def0-0102030405060702");
  int32_t key = reg_OpenKey("d8_vesa", REG_MODE_WRITE);
  reg_WriteString(key, "d8_Guid", guid);
  // Width, height, back format and depth format. No mode has this size: 800x600 is 10 away in both
  // directions, while 320x240 is 470 and 350 away.
  reg_WriteString(key, "d8_Mode", "790x590x22x77");
  reg_CloseKey(key);
  int32_t adapter = -1;
  dd_ModeInfo mode = {};
  ASSERT_TRUE(dd_LoadModeChoice(&adapter, &mode));
  EXPECT_EQ(adapter, 1);
  ASSERT_EQ(dd_CreateDevice(nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(dd_CurrentMode.width, 800u); // nearest to 790 x 590
}

// The first row is the control, in which both texts are right. In the others one bad text is
// enough for the loader to return false, and then the creation must still find a mode by itself.
TEST_F(Setup, HostileRegistryTextsTakeTheDialogPath) {
  std::vector<Adapter> one = {MakeAdapter(1, {{W, H, 60, X888}}, {D24}, {X888})};
  Install(one);
  ASSERT_EQ(dd_EnumAdapters(W, H, 0), 1);
  char good[64];
  dd_GuidToText(&dd_Adapters[0].identifier.device_identifier, good, sizeof good);
  const std::string long_text(127, '9');
  struct Case {
    std::string guid, mode;
    bool ok;
  } cases[] = {
      {good, "320x240x22x77", true},
      {good, "320x240x22", false},                      // a field short
      {good, "320x240x22x77junk", false},               // trailing bytes
      {good, "99999999999x240x22x77", false},           // a field too wide
      {good, long_text, false},
      {"{" + std::string(good) + "}", "320x240x22x77", false}, // braces
      {std::string(good).substr(0, 20), "320x240x22x77", false},
      {std::string(good) + "00", "320x240x22x77", false},
      {"12345678-9abc-def0-0102030405060799", "320x240x22x77", false}, // no such adapter
      {long_text, "320x240x22x77", false},
      {"%s%s%s%n", "%n%n", false},
  };
  for (const Case& c : cases) {
    // Each row writes both values, so nothing of the row before takes part in the result.
    int32_t key = reg_OpenKey("d8_vesa", REG_MODE_WRITE);
    reg_WriteString(key, "d8_Guid", c.guid.c_str());
    reg_WriteString(key, "d8_Mode", c.mode.c_str());
    reg_CloseKey(key);
    int32_t adapter = -1;
    dd_ModeInfo mode = {};
    EXPECT_EQ(dd_LoadModeChoice(&adapter, &mode), c.ok) << c.guid << " / " << c.mode;
  }
  // A value longer than the read buffer is missing to the reader.
  int32_t key = reg_OpenKey("d8_vesa", REG_MODE_WRITE);
  reg_WriteString(key, "d8_Mode", std::string(300, '1').c_str());
  reg_CloseKey(key);
  int32_t adapter = -1;
  dd_ModeInfo mode = {};
  EXPECT_FALSE(dd_LoadModeChoice(&adapter, &mode));
  // Without a choice and without the dialog: adapter 0 and its first mode.
  ASSERT_EQ(dd_CreateDevice(nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(dd_CurrentMode.width, W);
}

// The text puts the back format before the depth format although the struct has them the other way
// round, so an exchange in one direction only would fail the comparison of the whole struct.
TEST_F(Setup, ModeTextsRoundTrip) {
  const dd_ModeInfo m = {1024, 768, 77, 23};
  char text[64];
  dd_ModeToText(&m, text, sizeof text);
  EXPECT_STREQ(text, "1024x768x23x77");
  dd_ModeInfo back = {};
  ASSERT_TRUE(dd_TextToMode(text, &back));
  EXPECT_EQ(memcmp(&back, &m, sizeof m), 0);
  EXPECT_EQ(dd_FormatBits(23), 16);
  // A format without a bit count gives 0, and a number without a name gives null, so callers have
  // to expect both.
  EXPECT_EQ(dd_FormatBits(28), 0);
  EXPECT_EQ(dd_FormatBits(32), 0);
  EXPECT_STREQ(dd_FormatName(31), "A2B10G10R10");
  EXPECT_EQ(dd_FormatName(19), nullptr);
}

// Channels are cut to the bits of the format, not rounded. In R5G6B5 green 0x86 keeps its top six
// bits, 0x84, and in X1R5G5B5 its top five, 0x80. Unpacking shifts back without filling the low
// bits, so 0xFF returns as 0xF8. The two 32-bit formats differ in the top byte, 0xFF with alpha
// and 0 without.
TEST_F(Setup, PacksAndUnpacksPerFormat) {
  struct Case {
    uint32_t format;
    uint32_t packed;
    uint8_t r, g, b; // unpacked back
  } cases[] = {
      {R565, 0xF8 << 8 | 0x84 << 3 | 0x1F, 0xF8, 0x84, 0xF8},
      {X555, 0xF8 << 7 | 0x80 << 2 | 0x1F, 0xF8, 0x80, 0xF8},
      {HOST_D8FMT_A8R8G8B8, 0xFFFF86FFu, 0xFF, 0x86, 0xFF},
      {X888, 0x00FF86FFu, 0xFF, 0x86, 0xFF},
  };
  for (const Case& c : cases) {
    // The packing functions take the format from the current mode, so setting this field is enough
    // and no device is needed.
    dd_CurrentMode.back_format = c.format;
    EXPECT_EQ(dd_PackRGB(0xFF, 0x86, 0xFF), c.packed) << c.format;
    uint8_t r = 1, g = 1, b = 1;
    dd_UnpackRGB(c.packed, &r, &g, &b);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
  dd_CurrentMode.back_format = 27u /* R3G3B2 */;
  // For a format it does not handle, packing returns all bits set and unpacking leaves its outputs
  // alone: 7 + 8 + 9 is still 24.
  EXPECT_EQ(dd_PackRGB(1, 2, 3), 0xFFFFFFFFu);
  uint8_t r = 7, g = 8, b = 9;
  dd_UnpackRGB(0x1234, &r, &g, &b);
  EXPECT_EQ(r + g + b, 24);
}

// An entry is (i / 255) to the power 1 / exponent, times scale plus offset, held between 0 and 1
// and spread over 65535. Entry 128 is thus 32896 with exponent 1 and about 46431 with exponent 2.
// An offset of 1 pushes the whole ramp to the top and -2 to the bottom.
TEST_F(Setup, GammaRampCases) {
  struct Case {
    float offset, scale, exponent;
    uint16_t at0, at128, at255;
  } cases[] = {
      {0.0f, 1.0f, 1.0f, 0, uint16_t(65535.0 * (128.0 / 255.0)), 65535},
      {0.0f, 1.0f, 2.0f, 0, uint16_t(65535.0 * std::sqrt(128.0 / 255.0)), 65535},
      {1.0f, 1.0f, 1.0f, 65535, 65535, 65535},
      {-2.0f, 1.0f, 1.0f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const float o[3] = {c.offset, c.offset, c.offset}, s[3] = {c.scale, c.scale, c.scale},
                e[3] = {c.exponent, c.exponent, c.exponent};
    dd_SetGamma(o, s, e);
    // Red, green and blue are read at different entries, so the three checks cover the three
    // channels as well as both ends and the middle.
    EXPECT_EQ(dd_GammaRamp.red[0], c.at0) << c.exponent << " " << c.offset;
    EXPECT_NEAR(dd_GammaRamp.green[128], c.at128, 1) << c.exponent << " " << c.offset;
    EXPECT_EQ(dd_GammaRamp.blue[255], c.at255) << c.exponent << " " << c.offset;
  }
  // The identity with the start values.
  const float o[3] = {0, 0, 0}, s[3] = {1, 1, 1}, e[3] = {1, 1, 1};
  dd_SetGamma(o, s, e);
  // 65535 / 255 is 257, so the identity ramp is i * 257; the tolerance of 1 allows for truncation.
  for (int i = 0; i < 256; i += 51) EXPECT_NEAR(dd_GammaRamp.red[i], i * 257, 1);
}

// A batch holds 64 vertices, two per line, and a count of -1 means that no batch is open.
TEST_F(Setup, LineBatchTakes32Lines) {
  ASSERT_TRUE(OpenDevice());
  host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  // Misuse is reported and changes nothing.
  dd_EndLines();
  dd_Line(0, 0, 1, 1, 0);
  EXPECT_EQ(dd_LineVertexCount(), -1);
  dd_BeginLines();
  // The lines lie 7 rows apart. The last one accepted is at row 217 and the refused one at 224,
  // still inside the height of 240, so its absence can be seen in the picture.
  for (int32_t i = 0; i < 33; i++) dd_Line(0, i * 7, W - 1, i * 7, 0xFFFFFFFFu);
  EXPECT_EQ(dd_LineVertexCount(), 64); // the 33rd refused
  dd_EndLines();
  EXPECT_EQ(dd_LineVertexCount(), -1);
  EXPECT_TRUE(Near(Pixel(100, 31 * 7), 0xFFFFFF, 40)) << std::hex << Pixel(100, 31 * 7);
  // Row 220 lies between two lines and must have kept the cleared black, which shows that separate
  // lines were drawn and not a filled area.
  EXPECT_TRUE(Near(Pixel(100, 31 * 7 + 3), 0x000000, 8));
  EXPECT_TRUE(Near(Pixel(100, 32 * 7), 0x000000, 8)); // the dropped one
  dd_BeginLines();
  dd_Line(0, 0, 5, 0, 0xFFFFFFFFu);
  dd_BeginLines(); // a batch still open: reported, and a new batch starts
  EXPECT_EQ(dd_LineVertexCount(), 0);
  dd_EndLines();
  CloseDevice();
}

// Setup has just reset the layer, so no device exists and the test call must report failure.
TEST_F(Setup, DeviceTestWithoutDevice) { EXPECT_EQ(dd_TestDevice(), HOST_D8_E_FAIL); }

} // namespace
