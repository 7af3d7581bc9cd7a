// The pointer's tooltip and the labels the Ctrl and Alt keys show, drawn into the program's
// in-memory screen: each a box of 160 x 96 that becomes a redraw rectangle, over the shown
// objects on the screen, centred on their tops; the tooltip beside the pointer, and none with
// the setting show_cursor_txt off.
#include <ostream>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_view.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_bind.h"
#include "locations/lc_location.h"
#include "platform/txt.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_status.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/fixtures/scene3d/scene_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/gfx.h"

namespace {

constexpr int kWerk = 41, kTischlerei = 133, kLager = 42;

// A drawn box; the redraw list keeps its rectangles on whole pixel pairs, so a box matches
// the one expected when it covers it by at most two pixels more.
struct Box {
  int32_t x, y, w, h;
  bool operator==(const Box& o) const {
    return y == o.y && h == o.h && x <= o.x && x >= o.x - 2 && x + w >= o.x + o.w && x + w <= o.x + o.w + 2;
  }
};
void PrintTo(const Box& b, std::ostream* os) { *os << "(" << b.x << "," << b.y << " " << b.w << "x" << b.h << ")"; }

class Labels : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    if (HasFatalFailure()) return;
    sv_ResetPick();
    const scf_Object objects[] = {
        {"Cam", D3_TYPE_CAMERA, nullptr, {0, 0, -500}, 0.0f},
        {"raum", D3_TYPE_DUMMY, nullptr, {0, 0, 0}, 0.0f},
        {"contact_LAGER", D3_TYPE_NODE, "raum", {-100, 0, 0}, 40.0f},
        {"contact_gate_ob_ob_TISCHLEREI", D3_TYPE_NODE, "raum", {100, 0, 0}, 40.0f},
        {"lager", D3_TYPE_NODE, "raum", {0, 100, 0}, 40.0f},
        {"behind", D3_TYPE_NODE, "raum", {0, 0, -900}, 40.0f},
    };
    ASSERT_EQ(scf_Build(objects, 6), 6);
    d3_SetViewWindow(800.0f, 600.0f, 0.0f, 0.0f, 1.0f, 10000.0f, 400.0f, 800, 600);
    fx_ClearProtos(&set);
    fx_SetObjekt(&set, kTischlerei, 2, "ob_TISCHLEREI");
    fx_SetObjekt(&set, kLager, 5, "ob_WARENLAGER");
    fx_AddSlot(fx_SetGebaeude(&set, kWerk, 21, "Schreinerei"), kTischlerei, true);
    gm_dir = ftree_MakeTemp("sv_labels");
    ASSERT_TRUE(fx_WriteProtos(&set, (gm_dir + "/").c_str()));
    ASSERT_EQ(gm_Open((gm_dir + "/").c_str()), 0);
    werk = gm_CreateGebaeude(kWerk, GM_SLOT_NONE);
    ASSERT_NE(werk, nullptr);
    raum = gm_FindInTree(gm_FirstObjekt(werk), kTischlerei);
    ASSERT_NE(raum, nullptr);
    sv_MasterFlags = SV_MF_OVERLAYS;
  }
  void TearDown() override {
    lc_ResetLocation();
    sv_ResetPick();
    init_ResetObjekt3D();
    gm_Reset();
    ftree_Remove(gm_dir);
    sv_MasterFlags = 0;
    Shell::TearDown();
  }
  // The boxes one drawing step adds to this frame's redraw rectangles.
  template <typename Step>
  std::vector<Box> Drawn(Step step) {
    const int32_t list = d2_RedrawList();
    const int32_t before = d2_RedrawCount[list];
    gfx_LockSurface(d2_WorkSurface);
    step();
    gfx_UnlockSurface(d2_WorkSurface);
    std::vector<Box> out;
    for (int32_t i = before; i < d2_RedrawCount[list]; ++i) {
      const d2_Rect& r = d2_RedrawInfo[list][i];
      out.push_back({r.x, r.y, r.width, r.height});
    }
    return out;
  }
  static Box Over(const char* name) {
    int32_t r[4] = {};
    EXPECT_TRUE(d3_GetObjectScreenRect(scf_Find(name), r)) << name;
    return {(r[0] + r[2]) / 2 - 80, r[1], 160, 96};
  }
  fx_ProtoSet set;
  std::string gm_dir;
  gm_GebaeudeInst* werk = nullptr;
  gm_ObjektInst* raum = nullptr;
};

TEST_F(Labels, TheTooltipBesideThePointerOnlyWithItsSetting) {
  ASSERT_NE(d2_WorkSurface, nullptr);
  d2_SetToolTip("the storage");
  inp_Frame.x = 300, inp_Frame.y = 200;
  ls_Settings.show_cursor_txt = 1;
  EXPECT_EQ(Drawn(sv_DrawTooltip), (std::vector<Box>{{246, 252, 160, 96}}));
  ls_Settings.show_cursor_txt = 0;
  EXPECT_TRUE(Drawn(sv_DrawTooltip).empty());
  ls_Settings.show_cursor_txt = 1;
  d2_SetToolTip("");
  EXPECT_TRUE(Drawn(sv_DrawTooltip).empty());
  d2_SetToolTip("the storage");
  sv_MasterFlags = 0; // the frame word's bit 12 clear
  EXPECT_TRUE(Drawn(sv_DrawTooltip).empty());
}

TEST_F(Labels, TheContactsAndTheGatesOfTheRoomShowTheirTexts) {
  lc_CurGebaeude = werk;
  lc_CurRaum = raum;
  for (const char* name : {"contact_LAGER", "behind"}) {
    ASSERT_NE(RegisterStatusText(name, 0, 0), nullptr) << name;
  }
  for (int i = 0; i < 2; ++i) std::snprintf(sv_StatusText[i].text, SV_CONTACT_TEXT, "%s", "a contact");
  // The contact on the screen, the one behind the camera not; the gate names its room.
  EXPECT_EQ(Drawn(sv_DrawContactLabels),
            (std::vector<Box>{Over("contact_LAGER"), Over("contact_gate_ob_ob_TISCHLEREI")}));
  lc_ResetLocation(); // outdoors: no gate has a room
  EXPECT_EQ(Drawn(sv_DrawContactLabels), (std::vector<Box>{Over("contact_LAGER")}));
}

TEST_F(Labels, TheObjectsOfTheRoomShowTheirNames) {
  const char* saved = txt_Texts[SV_TXT_OBJEKT_NAME + 2 * kLager];
  const bool open = txt_EngineOpen;
  txt_Texts[SV_TXT_OBJEKT_NAME + 2 * kLager] = "warehouse";
  txt_EngineOpen = true;
  gm_ObjektInst* lager = gm_CreateObjekt(raum->id, kLager, 1);
  ASSERT_NE(lager, nullptr);
  init_SetObjekt3D(lager, scf_Find("lager"));
  lc_CurGebaeude = werk;
  EXPECT_TRUE(Drawn(sv_DrawRoomLabels).empty()); // no room shown, no public building
  lc_CurRaum = raum;
  EXPECT_EQ(Drawn(sv_DrawRoomLabels), (std::vector<Box>{Over("lager")}));
  d3_ShowObject(scf_Find("lager"), false);
  EXPECT_TRUE(Drawn(sv_DrawRoomLabels).empty()); // a hidden object has no label
  txt_Texts[SV_TXT_OBJEKT_NAME + 2 * kLager] = saved;
  txt_EngineOpen = open;
}

} // namespace
