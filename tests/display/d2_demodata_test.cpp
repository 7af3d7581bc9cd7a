// The demo data set's graphics archive built from data/gfx opens, holds the named graphics
// of the 2D layer as sound banks, and its font draws text.
#include "display/d2_archive.h"
#include "display/shp_draw.h"
#include "display_fixture.h"

#ifdef VOBRA_GAMEDATA_BASE
namespace {

using DemoGfx = DisplayTest;

TEST_F(DemoGfx, OpensWithTheNamedGraphics) {
  ASSERT_EQ(d2_ReadGfxDirectory(VOBRA_GAMEDATA_BASE), 1);
  for (const char* name : {"_WIN_ICONS", "_SLIDER_INPUT", "_FONT", "_BUTTON_PULLDOWN", "_WIN_BORDER",
                           "_WIN_BORDER_PERGA", "_MISC", "_MOUSE_CURSOR", "_EXTRA_SYMBOLS"}) {
    int32_t e = d2_FindGfx(name);
    ASSERT_GT(e, 0) << name;
    auto* bank = static_cast<shp_Bank*>(d2_GetGfx(e));
    ASSERT_NE(bank, nullptr) << name;
    EXPECT_EQ(shp_ValidateBank(bank, shp_BankSize(bank)), 1) << name;
  }
  EXPECT_EQ(d2_FileObjs[d2_FindGfx("_FONT")].kind, D2_KIND_FONT);
  EXPECT_EQ(d2_FileObjs[d2_FindGfx("_FONT") + 1].kind, D2_KIND_FONT);
  EXPECT_EQ(d2_FileObjs[d2_FindGfx("_WIN_BORDER") + 16].bank, d2_FindGfx("_WIN_BORDER"));
  // The glyph of 'A' leaves ink.
  auto* font = static_cast<shp_Bank*>(d2_GetGfx(d2_FindGfx("_FONT")));
  Canvas c(32, 32);
  EXPECT_EQ(shp_ShowShapeFromBank(2, 2, &c.s, font, 'A'), 1);
  int ink = 0;
  for (uint16_t p : c.px) ink += p != 0;
  EXPECT_GT(ink, 10);
  d2_CloseGfx();
}

// The control codes the text engine writes for the currency sign (17, 20) and a percent sign
// (22) have the glyphs of those signs in every font.
TEST_F(DemoGfx, FontsDrawTheCurrencyAndPercentCodes) {
  ASSERT_EQ(d2_ReadGfxDirectory(VOBRA_GAMEDATA_BASE), 1);
  auto picture = [](const shp_Bank* font, int32_t code) {
    Canvas c(40, 40);
    shp_ShowShapeFromBank(2, 2, &c.s, font, uint8_t(code));
    return c.px;
  };
  struct Case {
    int32_t code, same_as;
  } cases[] = {{17, 17}, {20, 17}, {22, '%'}};
  const int32_t first = d2_FindGfx("_FONT");
  ASSERT_GT(first, 0);
  for (int32_t f = first; f < first + 3; ++f) {
    auto* font = static_cast<const shp_Bank*>(d2_GetGfx(f));
    ASSERT_NE(font, nullptr);
    for (const Case& c : cases) {
      std::vector<uint16_t> p = picture(font, c.code);
      int ink = 0;
      for (uint16_t v : p) ink += v != 0;
      EXPECT_GT(ink, 3) << d2_FileObjs[f].name << " " << c.code;
      EXPECT_EQ(p, picture(font, c.same_as)) << d2_FileObjs[f].name << " " << c.code;
      EXPECT_EQ(shp_BankShapeWidth(font, c.code), shp_BankShapeWidth(font, c.same_as));
    }
  }
  d2_CloseGfx();
}

// Every bank of the archive is checked, every shape drawn and every frame table played: the
// banks are reached as the bytes of their loaded blocks, well past the 2117-byte header.
TEST_F(DemoGfx, EveryBankDrawsAndPlays) {
  ASSERT_EQ(d2_ReadGfxDirectory(VOBRA_GAMEDATA_BASE), 1);
  int32_t banks = 0, animations = 0;
  for (int32_t e = 1; e < d2_FileObjCount; ++e) {
    // Pictures and the empty fillers before numbered entries hold no bank.
    if (d2_FileObjs[e].kind >= 16 || d2_FileObjs[e].kind == 0) continue;
    auto* bank = static_cast<const shp_Bank*>(d2_GetGfx(e));
    ASSERT_NE(bank, nullptr) << d2_FileObjs[e].name;
    if (d2_SubIndex != 0) continue; // a shape of a bank already walked
    ++banks;
    Canvas c(64, 64);
    for (int32_t n = 0; n < shp_BankCount(bank); ++n) {
      shp_ShowShapeFromBank(0, 0, &c.s, bank, uint8_t(n));
      shp_ShowShapeShadow(0, 0, &c.s, bank, uint8_t(n));
      shp_ShowShapeBright(0, 0, &c.s, bank, uint8_t(n));
    }
    if (shp_Get32(bank, SHP_B_FRAMES) == 0) continue;
    ++animations;
    int32_t slot = shp_AddAnimSlot(0, 0, bank, 1);
    ASSERT_GE(slot, 0);
    for (int32_t step = 0; step < 64; ++step) {
      tb_Thirds.fetch_add(1);
      shp_UpdateAnimSlots();
      shp_DrawAnimSlot(slot, &c.s);
    }
    shp_FreeAnimSlot(slot);
  }
  EXPECT_GT(banks, 10);
  EXPECT_GE(animations, 1);
  d2_CloseGfx();
}

} // namespace
#endif
