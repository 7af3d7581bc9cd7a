// Driver choice from the registry and the dialog, GUID text, and the 3D device records.
#include "units/dd_vesa/dd_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/reg.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// Empty handlers for err_Start, which takes an exit and a crash callback; these tests have nothing
// to do in either.
void exit_proc() {}
void crash_proc(int) {}

// Both globals belong to the running test: SetUp puts them back to 0 and -1, and Choices sets them
// again for each case.
int g_dialogs;
int32_t g_answer;
// Stands in for the choice dialog. A dialog with another title gets the same g_answer but is not
// counted, so g_dialogs tells only how often the display driver was asked for.
int32_t counting_chooser(const char* title, const char* const*, int32_t, int32_t) {
  if (strcmp(title, "Display driver") == 0) g_dialogs++;
  return g_answer;
}

// The last eight bytes appear in the text as one block of 16 digits, so this GUID reads
// 11223344-5566-7788-99aabbccddeef001 in the tests below.
const host_Guid kSecond = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01}};

// Gives each test its own settings directory and a fresh registry, driver list and video layer,
// since all of these are process-wide state. TearDown undoes them in the reverse order of SetUp.
struct Driver : testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/dddrvXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // Set before reg_Reset and the first reg_OpenKey, so that the settings are written below the
    // temporary directory, which TearDown deletes, and not into the user's own.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_MSGBOX);
    m_init(256);
    reg_Reset();
    host_DDReset();
    dd_Reset();
    g_dialogs = 0;
    g_answer = -1;
  }
  void TearDown() override {
    dd_Reset();
    host_DDReset();
    reg_Reset();
    m_shutdown();
    err_Stop();
    std::filesystem::remove_all(dir);
  }
  // Installs a list of two: index 0 is the primary driver with an all-zero GUID, index 1 carries
  // kSecond. on_second relies on this order.
  static void two_drivers() {
    host_DDDriver d[2] = {};
    d[0].primary = 1;
    strcpy(d[0].description, "Primary");
    strcpy(d[0].name, "display");
    d[1].guid = kSecond;
    strcpy(d[1].description, "Second card");
    strcpy(d[1].name, "card2");
    host_DDSetDrivers(d, 2);
  }
  static void store(const char* text) {
    int32_t key = reg_OpenKey("dd_vesa", REG_MODE_WRITE);
    ASSERT_GE(key, 0);
    reg_WriteString(key, "dd_Guid", text);
    reg_CloseKey(key);
  }
  // Yields an empty string when the key cannot be opened, so a missing setting shows up as a
  // failed comparison with the expected text.
  static std::string stored(const char* value) {
    int32_t key = reg_OpenKey("dd_vesa", REG_MODE_READ);
    char text[REG_STRING_LEN] = "";
    if (key >= 0) reg_ReadString(key, value, text);
    reg_CloseKey(key);
    return text;
  }
  // Compares an index into the list handed to host_DDSetDrivers, so it tells which driver was
  // really opened, independent of the GUID text saved in the registry.
  static bool on_second() { return host_DDObjectDriver(dd_DD) == 1; }
};

// With a single driver there is nothing to choose, so even an unreadable dd_Guid must not bring up
// the dialog.
TEST_F(Driver, OneDriverReadsNoSettings) {
  host_DDSetChooser(counting_chooser);
  store("garbage"); // would ask, were there a choice
  ASSERT_EQ(dd_CreateDD(DD_MODE_FULLSCREEN, 16, nullptr, 0), 1);
  EXPECT_EQ(dd_DriverCount, 1);
  EXPECT_EQ(g_dialogs, 0);
  EXPECT_EQ(host_DDLiveObjects(), 1);
}

// Runs dd_CreateDD against two drivers and checks three results together: how often the dialog
// came up, which GUID text is in the registry afterwards, and which driver was opened.
TEST_F(Driver, Choices) {
  struct Case {
    const char* stored; // null: nothing stored
    int32_t chooser;    // 0 none, 1 closes as opened, 2 picks the second driver
    int expect_dialogs;
    const char* expect_text; // dd_Guid afterwards
  };
  // A stored text that names a listed driver is used without asking. The row with braces is not a
  // valid GUID text, as GuidText shows, so it leads to the dialog; answer 1 picks the second
  // driver and the text is written back without braces. With no chooser installed the unknown text
  // stays as it was and the primary driver is opened.
  const Case cases[] = {
      {DD_ZERO_GUID_TEXT, 1, 0, DD_ZERO_GUID_TEXT},
      {"11223344-5566-7788-99aabbccddeef001", 1, 0, "11223344-5566-7788-99aabbccddeef001"},
      {"01020304-0506-0708-090a0b0c0d0e0f10", 1, 1, DD_ZERO_GUID_TEXT}, // unknown: asked once, primary
      {"01020304-0506-0708-090a0b0c0d0e0f10", 0, 0, "01020304-0506-0708-090a0b0c0d0e0f10"}, // no library
      {"{11223344-5566-7788-99aabbccddeef001}", 2, 1, "11223344-5566-7788-99aabbccddeef001"},
      {nullptr, 2, 1, "11223344-5566-7788-99aabbccddeef001"},
  };
  for (const Case& c : cases) {
    dd_Reset();
    host_DDReset();
    // The registry files lie below this directory. Without the removal, the GUID saved by one case
    // could answer for the next, above all for the last row, which stores nothing and expects to
    // be asked.
    std::filesystem::remove_all(dir + "/vobra");
    two_drivers();
    g_dialogs = 0;
    // The answer is an index into the driver list, so 1 is the second card; -1 closes the dialog
    // with the selection it opened with.
    g_answer = c.chooser == 2 ? 1 : -1;
    host_DDSetChooser(c.chooser ? counting_chooser : nullptr);
    if (c.stored) store(c.stored);
    ASSERT_EQ(dd_CreateDD(DD_MODE_DIRECTWINDOW, 16, nullptr, 0), 1);
    EXPECT_EQ(g_dialogs, c.expect_dialogs) << (c.stored ? c.stored : "none");
    EXPECT_EQ(stored("dd_Guid"), c.expect_text);
    // The driver opened must agree with the text, except that an unknown GUID kept in the registry
    // still means the primary driver.
    bool second = strcmp(c.expect_text, "11223344-5566-7788-99aabbccddeef001") == 0;
    EXPECT_EQ(on_second(), second);
    // A run that had to ask also saves a 3D device under d3d_Guid, next to the display driver.
    if (c.expect_dialogs) {
      EXPECT_EQ(stored("d3d_Guid"), "5f0a0001-4d44-0001-8000000000000001");
    }
  }
}

// The accepted form is exactly 35 characters: groups of 8, 4, 4 and 16 hex digits with three
// dashes. Case does not matter on reading, while braces, a fourth dash, a non-hex digit, or one
// digit more or less are refused.
TEST_F(Driver, GuidText) {
  struct Case {
    const char* text;
    int32_t ok;
  };
  const Case cases[] = {
      {"11223344-5566-7788-99aabbccddeef001", 1},  {"11223344-5566-7788-99AABBCCDDEEF001", 1},
      {"{11223344-5566-7788-99aabbccddeef001}", 0}, {"11223344-5566-7788-99aa-bbccddeef001", 0},
      {"11223344-5566-7788-99aabbccddeef00", 0},   {"11223344-5566-7788-99aabbccddeef0011", 0},
      {"1122334g-5566-7788-99aabbccddeef001", 0},  {"", 0},
  };
  for (const Case& c : cases) {
    host_Guid g = {};
    EXPECT_EQ(dd_TextToGuid(c.text, &g), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(memcmp(&g, &kSecond, sizeof g), 0);
    }
  }
  EXPECT_EQ(dd_TextToGuid(nullptr, nullptr), 0);
  char buf[DD_GUID_TEXT_SIZE];
  // Writing uses lower case and returns the caller's buffer, so the call can be used directly as a
  // string; a null GUID gives null instead.
  EXPECT_STREQ(dd_GuidToText(&kSecond, buf), "11223344-5566-7788-99aabbccddeef001");
  EXPECT_EQ(dd_GuidToText(nullptr, buf), nullptr);
}

// A descriptor that passes all checks of d3d_EnumDeviceCallback. The tests below alter single
// fields of it, so a refusal can be traced to the field that was changed.
host_D3DDeviceDesc good_desc() {
  host_D3DDeviceDesc d = {};
  d.flags = HOST_D3DDD_COLORMODEL | HOST_D3DDD_TRICAPS | HOST_D3DDD_DEVICEZBUFFERBITDEPTH;
  d.color_model = HOST_D3DCOLOR_RGB;
  d.clipping = 1;
  d.render_bit_depth = HOST_DDBD_16;
  d.tri_caps.texture_blend_caps = HOST_D3DPTBLENDCAPS_MODULATE;
  d.tri_caps.dest_blend_caps = HOST_D3DPBLENDCAPS_INVSRCALPHA;
  d.tri_caps.src_blend_caps = HOST_D3DPBLENDCAPS_SRCALPHA;
  return d;
}

TEST_F(Driver, DeviceFilter) {
  struct Case {
    const char* what;
    bool hardware;
    uint32_t color_model, flags, depth;
    bool listed;
  };
  const uint32_t all = HOST_D3DDD_COLORMODEL | HOST_D3DDD_TRICAPS | HOST_D3DDD_DEVICEZBUFFERBITDEPTH;
  const Case cases[] = {
      {"hardware", true, HOST_D3DCOLOR_RGB, all, HOST_DDBD_16, true},
      {"software", false, HOST_D3DCOLOR_RGB, all, HOST_DDBD_16, true},
      {"mono", true, HOST_D3DCOLOR_MONO, all, HOST_DDBD_16, false},
      {"no tricaps", true, HOST_D3DCOLOR_RGB, HOST_D3DDD_COLORMODEL, HOST_DDBD_16, false},
      {"no depth", true, HOST_D3DCOLOR_RGB, all, HOST_DDBD_32, false},
  };
  for (const Case& c : cases) {
    // The callback appends to d3d_Cards at this count, so zeroing it empties the table for the
    // next case.
    d3d_CardCount = 0;
    host_D3DDeviceDesc used = good_desc(), none = {};
    used.color_model = c.color_model;
    used.flags = c.flags;
    used.render_bit_depth = c.depth;
    // The callback's context is the screen depth in bits. The device must be able to render at it,
    // which is why the row with only HOST_DDBD_32 is refused at 16.
    int32_t bits = 16;
    const host_Guid g = {1, 2, 3, {4}};
    // The filled descriptor goes into the hardware or the software slot and the other stays zero.
    // The result is 1 even for a device that is not listed, so the enumeration goes on to the next
    // one.
    EXPECT_EQ(d3d_EnumDeviceCallback(&g, "dev", "name", c.hardware ? &used : &none, c.hardware ? &none : &used, &bits), 1);
    ASSERT_EQ(d3d_CardCount, c.listed ? 1 : 0) << c.what;
    if (c.listed) {
      EXPECT_EQ((d3d_Cards[0].info[1] & D3D_INFO2_SOFTWARE) != 0, !c.hardware) << c.what;
    }
  }
  d3d_CardCount = 0;
  host_D3DDeviceDesc d = good_desc(), none = {};
  int32_t bits = 16, ninth = 0;
  // The table holds eight records. The ninth call adds nothing and returns 0, which stops the
  // enumeration; a null GUID is accepted here.
  for (int i = 0; i < 9; i++) ninth = d3d_EnumDeviceCallback(nullptr, "d", "n", &d, &none, &bits);
  EXPECT_EQ(d3d_CardCount, 8);
  EXPECT_EQ(ninth, 0);
}

// Checks how raw device capabilities become a card record: blend pairs for transparency and glow,
// the mip level, the texture limit and the info bits.
TEST_F(Driver, CapabilityTable) {
  struct Case {
    const char* what;
    uint32_t dest, src, raster, filter;
    uint32_t max_w;
    uint32_t trans_d, trans_s, glow_d, glow_s;
    // Expected mip_filter is 3 for LINEARMIPLINEAR, 2 for MIPNEAREST and 1 when no filter is
    // reported.
    int32_t mip, max_tex;
    // Bits of info[0] that must all be set, and bits that must all be clear; bits in neither mask
    // are not checked.
    uint8_t a_set, a_clear;
  };
  // With only ONE offered, transparency falls back to the same additive pair as glow. With neither
  // usable, both become ZERO and ONE, which simply overwrites the target.
  const Case cases[] = {
      {"alpha pair", HOST_D3DPBLENDCAPS_INVSRCALPHA | HOST_D3DPBLENDCAPS_ONE, HOST_D3DPBLENDCAPS_SRCALPHA | HOST_D3DPBLENDCAPS_ONE,
       HOST_D3DPRASTERCAPS_DITHER, HOST_D3DPTFILTERCAPS_LINEAR | HOST_D3DPTFILTERCAPS_LINEARMIPLINEAR, 0,
       HOST_D3DBLEND_INVSRCALPHA, HOST_D3DBLEND_SRCALPHA, HOST_D3DBLEND_ONE, HOST_D3DBLEND_ONE, 3, 1024,
       D3D_INFO_ZBUFFER | D3D_INFO_DITHER | D3D_INFO_BILINEAR | D3D_INFO_CLIPPING, 0},
      {"only one", HOST_D3DPBLENDCAPS_ONE, HOST_D3DPBLENDCAPS_ONE, HOST_D3DPRASTERCAPS_ZBUFFERLESSHSR,
       HOST_D3DPTFILTERCAPS_MIPNEAREST, 256, HOST_D3DBLEND_ONE, HOST_D3DBLEND_ONE, HOST_D3DBLEND_ONE, HOST_D3DBLEND_ONE,
       2, 256, 0, D3D_INFO_ZBUFFER | D3D_INFO_BILINEAR},
      {"nothing fits", HOST_D3DPBLENDCAPS_ZERO, HOST_D3DPBLENDCAPS_ZERO, 0, 0, 0, HOST_D3DBLEND_ZERO,
       HOST_D3DBLEND_ONE, HOST_D3DBLEND_ZERO, HOST_D3DBLEND_ONE, 1, 1024, 0, D3D_INFO_ALPHA},
  };
  for (const Case& c : cases) {
    d3d_CardCount = 0;
    host_D3DDeviceDesc d = good_desc(), none = {};
    d.tri_caps.dest_blend_caps = c.dest;
    d.tri_caps.src_blend_caps = c.src;
    d.tri_caps.raster_caps = c.raster;
    d.tri_caps.texture_filter_caps = c.filter;
    // Set in all rows, so the last row shows that this shading capability alone does not earn
    // D3D_INFO_ALPHA when no blend pair fits.
    d.tri_caps.shade_caps = HOST_D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    // A width of 0 means the device reports no limit, and the record then holds 1024; a reported
    // 256 is taken over as it is.
    d.max_texture_width = d.max_texture_height = c.max_w;
    int32_t bits = 16;
    d3d_EnumDeviceCallback(nullptr, "d", "n", &d, &none, &bits);
    ASSERT_EQ(d3d_CardCount, 1);
    const d3d_Card& card = d3d_Cards[0];
    EXPECT_EQ(card.trans_destblend, c.trans_d) << c.what;
    EXPECT_EQ(card.trans_srcblend, c.trans_s) << c.what;
    EXPECT_EQ(card.glow_destblend, c.glow_d) << c.what;
    EXPECT_EQ(card.glow_srcblend, c.glow_s) << c.what;
    EXPECT_EQ(card.mip_filter, c.mip) << c.what;
    EXPECT_EQ(card.max_tex_width, c.max_tex) << c.what;
    EXPECT_EQ(card.info[0] & c.a_set, c.a_set) << c.what;
    EXPECT_EQ(card.info[0] & c.a_clear, 0) << c.what;
    // zmode must follow the Z-buffer bit, which the ZBUFFERLESSHSR row loses although its
    // descriptor still carries a Z-buffer depth flag.
    EXPECT_EQ(card.zmode, (card.info[0] & D3D_INFO_ZBUFFER) ? 1 : 0);
  }
}

} // namespace
