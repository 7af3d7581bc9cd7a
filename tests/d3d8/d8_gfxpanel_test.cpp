// The advanced graphics panel on the demo data set's form and texts (the shell's 2D layer:
// the panel uses nothing of the Direct3D 8 device but its gamma parameters), driven frame by
// frame: the live ramp while the button is held, cancel back to the stored ramp, OK storing
// the values x 0.01 into game.INI.
#include <string>

#include "d3d8/d8_extra.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "tests/shell/menu_fixture.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"

namespace {

const sv_ScreenId kPanel = sv_ScreenIdOf(d8::main_AdvancedGfxOptions);

void ClickAt(int32_t handle) {
  const d2_Obj* o = d2_GetObj(handle);
  ASSERT_NE(o, nullptr);
  host_InputSetCursorPos(host_WindowMain(), o->x + o->width / 2, o->y + o->height / 2);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
  menu_test::g_wait = 3;
}

// The panel's sliders in their order and its two buttons, OK at the left.
struct Panel {
  int32_t sliders[d8::GFX_SLIDERS] = {};
  int32_t count = 0;
  int32_t ok = -1, cancel = -1;
};
Panel Find() {
  Panel p;
  for (int32_t h = 0; h < D2_MAX_OBJS; ++h) {
    const d2_Obj* o = d2_GetObj(h);
    if (!o) continue;
    if (o->kind == D2_OBJ_SLIDER && p.count < d8::GFX_SLIDERS) p.sliders[p.count++] = h;
    if (o->kind == D2_OBJ_TEXTBUTTON) {
      if (p.ok < 0 || o->x < d2_GetObj(p.ok)->x) p.ok = h;
      if (p.cancel < 0 || o->x > d2_GetObj(p.cancel)->x) p.cancel = h;
    }
  }
  return p;
}
d2_Slider* SliderOf(int32_t handle) { return &d2_Sliders[d2_GetObj(handle)->index]; }

// The preview's moves: red brightness 0 with the all-channel 50, green 20 and blue -30,
// the red contrast 150; then the button is held.
void Move() {
  Panel p = Find();
  ASSERT_EQ(p.count, d8::GFX_SLIDERS);
  EXPECT_STREQ(SliderOf(p.sliders[1])->caption, "Gr\xfcn");
  EXPECT_EQ(SliderOf(p.sliders[6])->minimum, 50);
  EXPECT_EQ(SliderOf(p.sliders[6])->maximum, 600);
  SliderOf(p.sliders[0])->value = 0;
  SliderOf(p.sliders[1])->value = 20;
  SliderOf(p.sliders[2])->value = -30;
  SliderOf(p.sliders[3])->value = 150;
  SliderOf(p.sliders[9])->value = 50;
  host_InputSetCursorPos(host_WindowMain(), 4, 4);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
}
void Previewed() {
  EXPECT_EQ(d8::dd_GammaOffset[0], 0.0f);
  EXPECT_NEAR(d8::dd_GammaOffset[1], 0.2f, 1e-6);
  EXPECT_NEAR(d8::dd_GammaOffset[2], -0.3f, 1e-6);
  EXPECT_NEAR(d8::dd_GammaScale[0], 1.5f, 1e-6);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
}
void Cancel() { ClickAt(Find().cancel); }
void Ok() { ClickAt(Find().ok); }

class GfxPanel : public MenuTest {
protected:
  void SetUp() override {
    MenuTest::SetUp();
    sv_MasterFlags = SV_WORD_MENU;
    sv_Op.ls_ApplyGfxRamp = d8::ls_ApplyGammaSettings;
    ls_Settings.brightness_r = ls_Settings.brightness_g = ls_Settings.brightness_b = 0.1f;
    ls_Settings.brightness_a = 0.5f;
    ls_Settings.contrast_r = ls_Settings.contrast_g = ls_Settings.contrast_b = ls_Settings.contrast_a = 1.0f;
    ls_Settings.gamma_r = ls_Settings.gamma_g = ls_Settings.gamma_b = ls_Settings.gamma_a = 1.0f;
    ASSERT_TRUE(ls_WriteGameIni());
  }
  void Steps(void (*end)()) {
    Probe(kPanel, Move);
    Probe(kPanel, [] {}); // the press reaches the panel's frames one frame later
    Probe(kPanel, Previewed);
    Probe(kPanel, end);
  }
  std::string Ini() const { return ftree_ReadFile(dir + "/game.INI"); }
};

TEST_F(GfxPanel, CancelRestoresTheStoredRamp) {
  const std::string before = Ini();
  Steps(Cancel);
  EXPECT_FALSE(d8::main_AdvancedGfxOptions());
  ExpectAllPlayed();
  EXPECT_EQ(Ini(), before);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(d8::dd_GammaOffset[c], 0.1f, 1e-6) << c;
  EXPECT_NEAR(d8::dd_GammaScale[0], 1.0f, 1e-6);
}

TEST_F(GfxPanel, OkStoresTheValuesAndKeepsThePreview) {
  Steps(Ok);
  EXPECT_TRUE(d8::main_AdvancedGfxOptions());
  ExpectAllPlayed();
  EXPECT_EQ(ls_Settings.brightness_r, 0.0f);
  EXPECT_NEAR(ls_Settings.brightness_g, 0.2f, 1e-6);
  EXPECT_NEAR(ls_Settings.contrast_r, 1.5f, 1e-6);
  const std::string ini = Ini();
  EXPECT_NE(ini.find("brightness_g=20"), std::string::npos) << ini;
  EXPECT_NE(ini.find("brightness_b=-30"), std::string::npos) << ini;
  EXPECT_NE(ini.find("contrast_r=150"), std::string::npos) << ini;
  // The stored settings' ramp is the one previewed.
  EXPECT_EQ(d8::dd_GammaOffset[0], 0.0f);
  EXPECT_NEAR(d8::dd_GammaOffset[1], 0.2f, 1e-6);
  EXPECT_NEAR(d8::dd_GammaScale[0], 1.5f, 1e-6);
}

} // namespace
