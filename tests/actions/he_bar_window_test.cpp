// The event bar on the window system: its icons are toggles on the bar form, 32 pixels apart;
// a click on the open entry's icon closes it.
#include "display/shp.h"
#include "host/ddraw.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/form_writer.h"
#include "tests/units/d2.v1/d2_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

using namespace hew;

// Fixture that writes a picture archive and two forms into the world's directory, then opens the
// display, the file system, the window system and the bar on top of them, in that order, because
// each one needs what came before.
class BarWindow : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so without this check the rest
    // would run on a half-built world.
    if (HasFatalFailure()) return;
    host_DDReset();
    dd_Reset();
    shp_Reset();
    ASSERT_TRUE(dd_CreateDD(DD_MODE_FULLSCREEN, 16, nullptr, 0));
    ASSERT_TRUE(dd_SetMode(800, 600, 16, DD_MODE_FULLSCREEN, nullptr, 0, 0));
    ASSERT_TRUE(ftree_MakeDirs(dir + "gfx"));
    ASSERT_TRUE(ftree_MakeDirs(dir + "forms/Panel"));
    ASSERT_TRUE(gfxw_WriteFile((dir + "gfx/vobra.gfx").c_str(), d2t_Archive()));
    formw_Win bar;
    bar.width = 125, bar.height = 33;
    ASSERT_TRUE(formw_WriteFile((dir + "forms/Panel/Event_Leiste.form").c_str(), formw_Build({bar}, 2)));
    ASSERT_TRUE(ftree_MakeDirs(dir + "forms/Misc"));
    formw_Win frame, text;
    frame.width = 300, frame.height = 200;
    text.x = 10, text.y = 30, text.width = 280, text.height = 120, text.parent = 1;
    ASSERT_TRUE(formw_WriteFile((dir + "forms/Misc/EventMessagebox.form").c_str(), formw_Build({frame, text}, 2)));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_KEEPCASE), 1);
    ASSERT_EQ(d2_Open(dd_DD, 800, 600, dir.c_str()), 1);
    he_OpenEventBar();
    ASSERT_GT(he_EventBarForm, 0);
    he_ShowEventBar(0);
  }
  // Undoes SetUp from the top down: the bar and its actions go first, while the window system that
  // holds their icons and forms is still open.
  void TearDown() override {
    he_CloseEventBar();
    he_FreeAll();
    d2_ResetForms();
    d2_Close();
    shp_Reset();
    dd_Close();
    dd_Reset();
    host_DDReset();
    vfs_exit(0);
    World::TearDown();
  }
  // Notes the next serial before asking, so the new action can be found by it afterwards; the
  // result is null if none was made. The request takes effect in Pump, and he_RunEventBar then
  // gives the action its place in the bar.
  HE* Show() {
    int32_t serial = he_NextSerial;
    EXPECT_GE(he_MessageBox(player->id, -1, "x", 0, E_SINGLE), 0);
    Pump();
    he_RunEventBar();
    return he_FindSerial(serial);
  }
  static d2_Obj* Icon(int32_t slot) { return d2_GetObj(he_EventBar[slot].icon); }
  // A click on an entry's icon, as the window system's input step flips a toggle.
  static void Click(int32_t slot) {
    d2_Obj* o = Icon(slot);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->toggle);
    // Only the toggle's state is flipped here; he_UpdateEventBar has to notice the change and open
    // or close the entry.
    o->state = o->state ? 0 : 1;
    he_UpdateEventBar();
  }
};

TEST_F(BarWindow, LaterIconsMove32PixelsBackWhenAnEntryLeaves) {
  HE* a[6];
  for (HE*& m : a) m = Show();
  // Taken before the free, because the slots shift: the icon at x4 ends up in slot 3 at x4 - 32,
  // the one at x5 in slot 4.
  int16_t x4 = Icon(4)->x, x5 = Icon(5)->x;
  EXPECT_EQ(x5 - x4, HE_BAR_STEP);
  he_Free(a[3]);
  EXPECT_EQ(Icon(3)->x, x4 - HE_BAR_STEP);
  EXPECT_EQ(Icon(4)->x, x5 - HE_BAR_STEP);
  EXPECT_EQ(he_EventBar[5].icon, -1);
  EXPECT_EQ(he_EventBarLast, 4);
}

TEST_F(BarWindow, ClickingTheOpenEntryClosesItAndAnotherOpensInstead) {
  Show();
  Show();
  ASSERT_GT(he_EventBar[0].form, 0);
  EXPECT_FALSE(d2_GetForm(he_EventBar[0].form)->shown);
  Click(0);
  EXPECT_EQ(he_EventBarSelected, &he_EventBar[0]);
  EXPECT_TRUE(d2_GetForm(he_EventBar[0].form)->shown);
  Click(1); // another entry: the first closes
  EXPECT_EQ(he_EventBarSelected, &he_EventBar[1]);
  // The bar itself must reset the first toggle. Left at 1, the next click on it would flip it to 0
  // and look like a closing.
  EXPECT_EQ(Icon(0)->state, 0);
  EXPECT_FALSE(d2_GetForm(he_EventBar[0].form)->shown);
  Click(1); // the open one again
  EXPECT_EQ(he_EventBarSelected, nullptr);
  EXPECT_FALSE(d2_GetForm(he_EventBar[1].form)->shown);
}

TEST_F(BarWindow, APictureTheArchiveLacksMakesNoIcon) {
  int32_t serial = he_NextSerial;
  // Show() is not used because it fixes the picture to E_SINGLE.
  ASSERT_GE(he_MessageBox(player->id, -1, "x", 0, 99999), 0);
  Pump();
  he_RunEventBar();
  HE* a = he_FindSerial(serial);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->event_slot, 0); // in the bar all the same
  // The same -1 marks a vacated slot, so a missing icon alone does not prove a slot free.
  EXPECT_EQ(he_EventBar[0].icon, -1);
}

} // namespace
