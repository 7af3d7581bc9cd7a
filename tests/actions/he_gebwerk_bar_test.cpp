// A purchase offer to a head: it waits in the event bar with its question form until the
// head accepts or refuses; other clicks are ignored.
#include "actions/handlers/he_gebwerk.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_gebaeude.h"
#include "display/shp.h"
#include "host/ddraw.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/form_writer.h"
#include "tests/units/d2.v1/d2_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

using namespace hew;

// Sets up a display, a small file tree with a sprite archive and two forms, and the event bar,
// then a building owned by the player and a buyer holding 5000. A test creates an offer, pumps its
// commands, runs the bar so that the offer gets a slot, and answers through the click globals
// shared with the form input.
class BuildingActionsBar : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
    // checked here.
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
    ASSERT_TRUE(
        formw_WriteFile((dir + "forms/Misc/EventMessagebox_NULL.form").c_str(), formw_Build({frame, text}, 2)));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_KEEPCASE), 1);
    // Takes the display object created above, so it must follow dd_CreateDD and dd_SetMode.
    ASSERT_EQ(d2_Open(dd_DD, 800, 600, dir.c_str()), 1);
    he_OpenEventBar();
    he_ShowEventBar(0);
    buyer = Mensch(3);
    Obj(buyer->id, evt::kGeld, 5000);
    bank = gm_CreateGebaeude(evt::kBank, player->slot);
    ASSERT_NE(bank, nullptr);
  }
  void TearDown() override {
    d2_ClickId = -1;
    // Click leaves the form id set; clearing it keeps it from reaching the next test.
    d2_ClickForm = -1;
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
  HE* Offer(int32_t price) {
    HE_request r = he_NewRequest(HE_GEB_KAUFANGEBOT, player->id, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
    r.owner = bank->id;
    memcpy(r.data + he_gakt::BUILDING, &bank->id, 4);
    memcpy(r.data + he_gakt::PRICE, &price, 4);
    memcpy(r.data + he_gakt::BUYER, &buyer->id, 4);
    return he_Create(&r);
  }
  // The offer must already have a slot, so the bar has to run once before the first click. The id
  // goes back to -1 after one run, so later runs see no repeated click, and the pump then executes
  // what the answer sent.
  void Click(HE* a, int32_t id) {
    he_EventBarSlot* slot = he_EventBarSlotOf(a);
    ASSERT_NE(slot, nullptr);
    d2_ClickForm = slot->form;
    d2_ClickId = id;
    he_RunEventBar();
    d2_ClickId = -1;
    Pump();
  }
  int32_t Money(const gm_Character* p) { return gm_GetGeld(gm_CharListe(const_cast<gm_Character*>(p)), 0); }

  gm_Character* buyer = nullptr;
  gm_GebaeudeInst* bank = nullptr;
};

TEST_F(BuildingActionsBar, AHeadRefusesOrAcceptsInTheEventBar) {
  HE* a = Offer(700);
  ASSERT_NE(a, nullptr);
  // Kept because an answer can free the action; its end is checked by serial.
  const int32_t serial = a->serial;
  Pump();
  EXPECT_TRUE(bank->status & HE_GEB_ANGEBOT);
  he_RunEventBar();
  ASSERT_EQ(a->phase, 1);
  he_EventBarSlot* slot = he_EventBarSlotOf(a);
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(d2_GetForm(slot->form));
  Click(a, 4711); // no answer
  EXPECT_TRUE(he_FindSerial(serial));
  Click(a, HE_CLICK_CLOSE);
  EXPECT_FALSE(he_FindSerial(serial));
  EXPECT_EQ(he_EventBarSlotOf(a), nullptr);
  // The unary plus passes a copy, so the macro binds no reference to the field itself.
  EXPECT_EQ(+bank->besitzer, +player->slot);
  EXPECT_FALSE(bank->status & HE_GEB_ANGEBOT);

  const int32_t had = Money(player);
  a = Offer(700);
  ASSERT_NE(a, nullptr);
  Pump();
  he_RunEventBar();
  Click(a, HE_CLICK_CONFIRM);
  EXPECT_TRUE(Of(HE_GEB_KAUFANGEBOT).empty());
  EXPECT_EQ(+bank->besitzer, +buyer->slot);
  EXPECT_EQ(+bank->betreiber, +buyer->slot);
  // The seller's starting money is not fixed by the fixture, so only the gain of 700 is checked;
  // the buyer goes from 5000 to 4300.
  EXPECT_EQ(Money(player), had + 700);
  EXPECT_EQ(Money(buyer), 5000 - 700);
  EXPECT_FALSE(bank->status & (HE_GEB_ANGEBOT | HE_GEB_WECHSEL));
}

} // namespace
