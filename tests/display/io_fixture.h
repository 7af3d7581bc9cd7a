// Set-up of the text output tests: the window-system fixture with an archive that adds the
// inline button, an icon and the window icons, the fabricated texts loaded, a town, and a
// text window to print into.
#pragma once
#include "tests/units/d2.v1/d2_fixture.h"

#include "display/io_hooks.h"
#include "display/io_layout.h"
#include "display/io_names.h"
#include "display/io_text.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "gamestate/gm_hooks.h"
#include "tests/fixtures/io_text_writer.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_widget.h"

// The fixture prepares a text window that tests print into, draw and then search for glyphs by
// colour. IoTest extends the window-system fixture: it swaps in its own archive, loads the texts,
// resets the input, form, field and widget state, and opens the window last. A test usually
// prints, calls draw() and then asks glyph_x() or glyph_y() where a character landed. frame()
// feeds one step of mouse input to the dispatcher. Most of this state is global, so TearDown
// resets it again before the base fixture goes down.
constexpr int32_t IOT_BUTTON_H = 20;

inline std::vector<gfxw_Entry> iot_ArchiveEntries() {
  std::vector<gfxw_Entry> e;
  gfxw_Entry dummy;
  dummy.name = "DUMMY";
  e.push_back(dummy);
  gfxw_AddBank(e, "_FONT", D2_KIND_FONT, fontw_Build());
  gfxw_AddBank(e, "_FONT_SMALL", D2_KIND_FONT, fontw_Build());
  gfxw_AddBank(e, "_FONT_BIG", D2_KIND_FONT, fontw_Build());
  gfxw_AddBank(e, "SINGLE", D2_KIND_SINGLE, d2t_Bank(0, {shpw_Solid(30, 10, D2T_GREEN)}));
  gfxw_AddBank(e, "_BUTTON_RED", D2_KIND_MULTI,
               d2t_Bank(0, {shpw_Solid(8, IOT_BUTTON_H, 0x0101), shpw_Solid(8, IOT_BUTTON_H, 0x0102),
                            shpw_Solid(4, IOT_BUTTON_H, 0x0103), shpw_Solid(8, IOT_BUTTON_H, 0x0201),
                            shpw_Solid(8, IOT_BUTTON_H, 0x0202), shpw_Solid(4, IOT_BUTTON_H, 0x0203)}));
  std::vector<shpw_Shape> icons;
  // Each icon gets its own colour, D2T_ICON + n, so a drawn pixel tells which of the six was used.
  for (int32_t n = 0; n < 6; n++) icons.push_back(shpw_Solid(8, 8, uint32_t(D2T_ICON + n)));
  gfxw_AddBank(e, "_WIN_ICONS", D2_KIND_MULTI, d2t_Bank(0, icons));
  return e;
}
inline std::vector<uint8_t> iot_Archive() { return gfxw_Build(iot_ArchiveEntries()); }

struct IoTest : D2Test {
  int32_t win = -1;
  int32_t geb_font = 0;
  void SetUp() override {
    D2Test::SetUp();
    // A fatal assertion in the base set-up returns only from that function, so it has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    d2_Close();
    // The file is written between closing and opening, because open() has to read the directory of
    // this archive.
    ASSERT_TRUE(gfxw_WriteFile((dir + "/gfx/vobra.gfx").c_str(), iot_Archive()));
    ASSERT_EQ(open(800, 600), 1);
    ASSERT_TRUE(iotw_WriteTexts(dir));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    txt_Reset();
    for (const std::string& name : iotw_Names()) ASSERT_EQ(txt_LoadTextFile(name.c_str()), 1) << name;
    txt_EngineOpen = true;
    inp_Reset();
    d2_ResetForms();
    d2_ResetFields();
    d2_ResetWidgets();
    d2_ResetDispatch();
    d2_SetSoundProc([](const char*) {});
    io_ResetText();
    io_ResetNames();
    // A fixed seed makes whatever draws on the random numbers repeat from run to run.
    rnd_Seed(12345);
    gm_InstallIoHooks();
    gm_Reset();
    gm_ClearCharacters();
    memset(gm_Staedte, 0, sizeof gm_Staedte);
    snprintf(gm_Staedte[0].name, sizeof gm_Staedte[0].name, "Augsburg");
    gm_Staedte[0].waehrung = IOTW_CURRENCY;
    sv_CurrentStadt = 0;
    win = d2_OpenWin(100, 100, 300, 200, D2_WF_TEXT);
    ASSERT_GE(win, 0);
  }
  void TearDown() override {
    io_ResetText();
    io_ResetHooks();
    d2_ResetWidgets();
    d2_ResetForms();
    d2_ResetFields();
    d2_ResetDispatch();
    d2_SetSoundProc(nullptr);
    gm_ClearCharacters();
    gm_StadtCharacter = nullptr;
    txt_Reset();
    vfs_exit(0);
    inp_Reset();
    D2Test::TearDown();
  }
  const char* text() const { return d2_Wins[win].text; }
  static void clear(int32_t w) {
    d2_ClearWin(w, 1);
    io_ClearWinText(w);
  }
  // A person in a slot.
  static gm_Character& person(uint16_t slot, const char* first, const char* family) {
    gm_Character& c = gm_Characters[slot];
    c.slot = slot;
    c.kind = 5;
    // strncpy fills the rest of the field with zeros, so nothing of a longer earlier name in the
    // slot remains.
    strncpy(c.vorname, first, sizeof c.vorname);
    strncpy(c.nachname, family, sizeof c.nachname);
    return c;
  }
  // Lays out and draws the window on the work surface.
  void draw(int32_t w) {
    gfx_LockSurface(d2_WorkSurface);
    gfx_ClearSurface(d2_WorkSurface);
    d2_DrawWinText(d2_WorkSurface, w);
    gfx_UnlockSurface(d2_WorkSurface);
  }
  // The first column in row y showing glyph c, -1 none.
  static int32_t glyph_x(int32_t c, int32_t y) {
    // The test font gives each glyph its own colour, so comparing pixels identifies the character.
    // The bounds here and in glyph_y() match the 800 x 600 screen opened in SetUp.
    for (int32_t x = 0; x < 800; x++)
      if (px(x, y) == fontw_GlyphColour(c)) return x;
    return -1;
  }
  static int32_t glyph_y(int32_t c, int32_t x0 = 0, int32_t x1 = 800) {
    // Rows are the outer loop, so the result is the topmost row with the glyph; x1 itself is not
    // searched.
    for (int32_t y = 0; y < 600; y++)
      for (int32_t x = x0; x < x1; x++)
        if (px(x, y) == fontw_GlyphColour(c)) return y;
    return -1;
  }
};

// One frame of input, then the dispatch.
inline void frame(int32_t x, int32_t y, int32_t left_pressed = 0) {
  // Clearing the whole frame first keeps a press from an earlier call from reaching this dispatch.
  inp_Frame = {};
  inp_Frame.x = int16_t(x);
  inp_Frame.y = int16_t(y);
  inp_Frame.left_pressed = left_pressed;
  d2_HandleInput();
}
