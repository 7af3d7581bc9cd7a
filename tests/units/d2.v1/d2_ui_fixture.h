// Set-up of the form, dispatch, field and widget tests: the window-system fixture with an
// archive that adds slider, text-button, frame and drag-gauge banks, a text file with the
// form labels, a file tree for forms, an input injector and a click-sound recorder.
#pragma once
#include "tests/units/d2.v1/d2_fixture.h"

#include "platform/inp.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "tests/fixtures/form_writer.h"
#include "tests/fixtures/res_writer.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_widget.h"

// The sound hook takes a plain function pointer without a context argument, so the recorded names
// live in a global. SetUp empties it, which keeps one test's clicks out of the next test's count.
inline std::vector<std::string> d2u_Sounds;
inline void d2u_Record(const char* name) { d2u_Sounds.push_back(name); }

// Sixty-four characters, used as a label key in the text file that SetUp writes, so that a form
// can ask for a key of this length.
inline const std::string d2u_LongLabel(64, 'L');

// Builds the archive as bytes in memory. The order of the banks matters: tests look up one number
// with d2_FindGfx and then address other entries as offsets from it, as in slider + 14, so a bank
// put in between moves what they reach. The shapes of the multi-shape banks are solid blocks in
// different colours, so one pixel read back tells which shape was drawn there.
inline std::vector<uint8_t> d2u_Archive() {
  std::vector<gfxw_Entry> e;
  gfxw_Entry dummy;
  dummy.name = "DUMMY";
  e.push_back(dummy);
  gfxw_AddBank(e, "_FONT", D2_KIND_FONT, fontw_Build());
  fontw_Options small;
  small.bearing = 1, small.advance = 5;
  gfxw_AddBank(e, "_FONT_SMALL", D2_KIND_FONT, fontw_Build(small));
  gfxw_AddBank(e, "SINGLE", D2_KIND_SINGLE, d2t_Bank(0, {shpw_Solid(100, 50, D2T_GREEN)}));
  gfxw_AddBank(e, "BUTTON", D2_KIND_STATES, d2t_Bank(3, {shpw_Solid(40, 20, D2T_RED), shpw_Solid(40, 20, D2T_BLUE)}));
  gfxw_AddBank(e, "TOGGLE", D2_KIND_STATES, d2t_Bank(3, {shpw_Solid(30, 30, D2T_RED), shpw_Solid(30, 30, D2T_BLUE)}));
  // Slider: ends 4 × 10, track looks 10 × 10, knob 6 × 14, reference, second end, bright ends.
  gfxw_AddBank(e, "SLIDER", D2_KIND_MULTI,
               d2t_Bank(0, {shpw_Solid(4, 10, 0x1111), shpw_Solid(10, 10, 0x2222), shpw_Solid(10, 10, 0x3333),
                            shpw_Solid(6, 14, 0x4444), shpw_Solid(10, 10, 0x5555), shpw_Solid(4, 10, 0x6666),
                            shpw_Solid(4, 10, 0x7777), shpw_Solid(4, 10, 0x7778)}));
  // The same with a knob wider than the end pieces.
  gfxw_AddBank(e, "SLIDER_WIDE", D2_KIND_MULTI,
               d2t_Bank(0, {shpw_Solid(4, 10, 0x1111), shpw_Solid(10, 10, 0x2222), shpw_Solid(10, 10, 0x3333),
                            shpw_Solid(30, 14, 0x4444), shpw_Solid(10, 10, 0x5555), shpw_Solid(4, 10, 0x6666),
                            shpw_Solid(4, 10, 0x7777), shpw_Solid(4, 10, 0x7778)}));
  // Two sets of three shapes. The colours 0x01xx belong to the normal look and 0x02xx to the look
  // under the mouse, so a test reads 0x0101 at the left edge before hovering and 0x0201 after.
  gfxw_AddBank(e, "TBUTTON", D2_KIND_MULTI,
               d2t_Bank(0, {shpw_Solid(8, 20, 0x0101), shpw_Solid(8, 20, 0x0102), shpw_Solid(4, 20, 0x0103),
                            shpw_Solid(8, 20, 0x0201), shpw_Solid(8, 20, 0x0202), shpw_Solid(4, 20, 0x0203)}));
  gfxw_AddBank(e, "_BUTTON_PULLDOWN", D2_KIND_MULTI,
               d2t_Bank(0, {shpw_Solid(6, 16, 0x0301), shpw_Solid(6, 16, 0x0302), shpw_Solid(4, 16, 0x0303)}));
  gfxw_AddBank(e, "_SLIDER_INPUT", D2_KIND_MULTI,
               d2t_Bank(0, {shpw_Solid(20, 8, 0x0401), shpw_Solid(20, 8, 0x0402), shpw_Solid(20, 40, 0x0403),
                            shpw_Solid(16, 10, 0x0404)}));
  return gfxw_Build(e);
}

struct D2UiTest : D2Test {
  void SetUp() override {
    D2Test::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function. Without this check the code
    // below would run on a layer that never started.
    if (HasFatalFailure()) return;
    // The base fixture leaves the layer open on its own archive, and a second open is refused with
    // 0. It is closed first, the archive is replaced, and then it is opened again on the new one.
    d2_Close();
    ASSERT_TRUE(gfxw_WriteFile((dir + "/gfx/vobra.gfx").c_str(), d2u_Archive()));
    ASSERT_EQ(open(800, 600), 1);
    ASSERT_TRUE(ftree_MakeDirs(dir + "/forms"));
    ASSERT_TRUE(ftree_MakeDirs(dir + "/textbin_german"));
    const resw_Text texts[] = {{"TITLE_A", 255, "Title"}, {"LABEL_B", 255, "Hello"}, {d2u_LongLabel, 255, "Long"}};
    ASSERT_TRUE(resw_WriteFile((dir + "/textbin_german/ui.res").c_str(), resw_Build(0, texts)));
    txt_Reset();
    inp_Reset();
    // Runs after the text file is written and before it is loaded, so that the file tree includes
    // it.
    refresh();
    ASSERT_EQ(txt_LoadTextFile("ui"), 1);
    d2_ResetForms();
    d2_ResetFields();
    d2_ResetWidgets();
    d2_ResetDispatch();
    // Emptied before the recorder is installed, so the list starts at zero entries for the test
    // body.
    d2u_Sounds.clear();
    d2_SetSoundProc(d2u_Record);
  }
  // The tables filled by a test are process-wide, so they are emptied here as well as in SetUp.
  // The base TearDown comes last, after everything added on top of it has been taken down.
  void TearDown() override {
    d2_ResetWidgets();
    d2_ResetForms();
    d2_ResetFields();
    d2_ResetDispatch();
    d2_SetSoundProc(nullptr);
    txt_Reset();
    vfs_exit(0);
    inp_Reset();
    D2Test::TearDown();
  }
  // Starts the file layer again on the test directory. The ASSERT ends only this function, so a
  // caller goes on after a failure.
  void refresh() { ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1); }
  void write_form(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(formw_WriteFile((dir + "/forms/" + name + ".form").c_str(), bytes));
    refresh();
  }
  // Writes the windows as a form file in the given version and loads it at once by the same name.
  // The result is that of d2_LoadForm, unchecked, so a test can also expect a refusal.
  int32_t load(const std::string& name, const std::vector<formw_Win>& wins, int32_t version, int32_t x = 0,
               int32_t y = 0) {
    write_form(name, formw_Build(wins, version));
    return d2_LoadForm(x, y, name.c_str());
  }
  static int32_t gfx(const char* name) { return d2_FindGfx(name); }
  // One frame of input written into the frame record, then the dispatch.
  static void frame(int32_t x, int32_t y, int32_t left_pressed = 0, int32_t key = 0) {
    // The record is zeroed before the given fields are set, so a click or button left from the
    // previous call cannot reach this frame.
    inp_Frame = {};
    inp_Frame.x = int16_t(x);
    inp_Frame.y = int16_t(y);
    inp_Frame.left_pressed = left_pressed;
    inp_LastKey = key;
    d2_HandleInput();
  }
  static int32_t windows_open() {
    int32_t n = 0;
    for (const d2_Win& w : d2_Wins) n += w.in_use ? 1 : 0;
    return n;
  }
};
