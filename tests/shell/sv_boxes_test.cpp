// Message boxes: answers by click and by keys, the ways a box ends without one, the form and
// window choice, stacking, the countdown slider, a missing form; the checks; the frame-rate
// procedure.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "engine3d/d3_types.h"
#include "scripts/cmb.h"
#include "shell/ingame/sv_view.h"
#include "tests/shell/box_fixture.h"
#include "units/d2.v1/d2_cursor.h"

namespace {

using boxt::BoxTest;

// The kinds differ in their result: PLAIN and GREEN give the number of the answer counted from 1,
// CONFIRM gives 1 for consent. 0 means cancelled in all three.
enum Fn { PLAIN, CONFIRM, GREEN };

// One row of the Answer test. The frame bounds tell apart ends that return the same number, such
// as an Escape and an earlier click that should have been ignored.
struct Case {
  const char* what;
  Fn fn;
  const char* text;
  int32_t flags;
  const char* form;  // the form the box must load
  int32_t text_win;  // its text window
  // A plain function pointer takes only lambdas without captures, so a script works from its
  // arguments and from g_outside.
  void (*script)(int32_t frame, const d2_Win* text);
  int32_t expect;
  int32_t min_frames, max_frames; // the box's own frames, the closing call included
  bool outside_button = false;    // a text button outside the box, clicked by the script
};

const char kTwo[] = "Welche? %ia[Eins] %ia[Zwei]";
const char kNone[] = "Nur ein Text.";

// Set by the Answer test before the box opens; null in the cases without an outside button.
const d2_Obj* g_outside = nullptr;

const Case kCases[] = {
    {"the second answer by click", PLAIN, kTwo, 0, "Messagebox", 0,
     [](int32_t f, const d2_Win* w) {
       // answer() counts from 0 and the box from 1, so answer 1 is reported as 2.
       if (f == 1) BoxTest::click(BoxTest::answer(w, 1));
     },
     2, 3, 5},
    {"cursor down and Return", PLAIN, kTwo, 0, "Messagebox", 0,
     [](int32_t f, const d2_Win*) {
       // The first answer is preselected, as the next case shows with Return alone, so one step
       // down reaches the second.
       if (f == 1) BoxTest::key(boxt::kKeyDown);
       if (f == 2) BoxTest::key(boxt::kKeyReturn);
     },
     2, 4, 4},
    {"Return takes the first", PLAIN, kTwo, 0, "Messagebox", 0,
     [](int32_t f, const d2_Win*) {
       if (f == 1) BoxTest::key(boxt::kKeyReturn);
     },
     1, 3, 3},
    {"no answers: Escape", PLAIN, kNone, 0, "Messagebox", 0,
     [](int32_t f, const d2_Win*) {
       // A key sent in frame f ends the box after f + 2 frames: 0 to 5 make six, and the closing
       // call is the seventh.
       if (f == 5) BoxTest::key(boxt::kKeyEscape);
     },
     0, 7, 7},
    {"no answers: time alone does not end it", PLAIN, kNone, 0, "Messagebox", 0,
     [](int32_t f, const d2_Win*) {
       // Frames 0 to 9 add up to 1000 ticks and the box is still open for the Escape. The same
       // rate ends the auto-close box below after 7 frames.
       BoxTest::ticks(100);
       if (f == 9) BoxTest::key(boxt::kKeyEscape);
     },
     0, 11, 11},
    {"no answers: the auto-close", PLAIN, kNone, SV_MB_AUTOCLOSE, "Messagebox", 0,
     [](int32_t, const d2_Win*) { BoxTest::ticks(100); }, 0, 7, 7},
    {"no answers: a right click", PLAIN, kNone, 0, "Messagebox", 0,
     [](int32_t f, const d2_Win*) {
       if (f == 1) BoxTest::right_click();
     },
     0, 4, 5},
    {"a cancel answer", PLAIN, "Weiter? %in[Nein]", 0, "Messagebox", 0,
     [](int32_t f, const d2_Win* w) {
       // The first answer is clicked, yet the result is 0, because %in marks it as a cancelling
       // one.
       if (f == 1) BoxTest::click(BoxTest::answer(w, 0));
     },
     0, 3, 5},
    {"a right click in the frame of an answer keeps it", PLAIN, kTwo, 0, "Messagebox", 0,
     [](int32_t f, const d2_Win*) {
       if (f == 1) BoxTest::key(boxt::kKeyDown);
       if (f == 2) BoxTest::right_click();
       // Return is held back until the release of the right button is due, so that both meet. The
       // result has to be 2, the answer chosen with cursor down, and not the 0 of a right click.
       if (f > 2 && BoxTest::right_release_next()) BoxTest::key(boxt::kKeyReturn);
     },
     2, 5, 6},
    {"a click outside the box does not answer it", PLAIN, kTwo, 0, "Messagebox", 0,
     [](int32_t f, const d2_Win*) {
       // The result 0 alone would not show that the click was ignored; the count does, since the
       // box lasts until the Escape in frame 6 and so has exactly 8 frames.
       if (f == 1) BoxTest::click(g_outside);
       if (f == 6) BoxTest::key(boxt::kKeyEscape);
     },
     0, 8, 8, true},
    {"the form window 1 of 0x100", PLAIN, kTwo, SV_MB_NONE_PERGA, "Messagebox_NONE_PERGA", 1,
     [](int32_t f, const d2_Win* w) {
       // This form has its text in window 1, so the answers have to be looked up there.
       if (f == 1) BoxTest::click(BoxTest::answer(w, 1));
     },
     2, 3, 5},
    {"the first form bit wins", PLAIN, kTwo, SV_MB_AUTOSIZE | SV_MB_BIG | SV_MB_NONE_PERGA, "Messagebox_Autosize", 0,
     [](int32_t f, const d2_Win* w) {
       // Three form bits are set and Autosize is taken; the next case shows BIG going before
       // VERY_BIG.
       if (f == 1) BoxTest::click(BoxTest::answer(w, 0));
     },
     1, 3, 5},
    {"big", PLAIN, kTwo, SV_MB_BIG | SV_MB_VERY_BIG, "Messagebox_BIG", 0,
     [](int32_t f, const d2_Win*) {
       if (f == 1) BoxTest::key(boxt::kKeyEscape);
     },
     0, 3, 3},
    {"very big", PLAIN, kTwo, SV_MB_VERY_BIG, "Messagebox_VERY_BIG", 0,
     [](int32_t f, const d2_Win*) {
       if (f == 1) BoxTest::key(boxt::kKeyEscape);
     },
     0, 3, 3},
    {"confirm: any window counts", CONFIRM, kNone, 0, "Messagebox", 0,
     [](int32_t f, const d2_Win*) {
       // The button lies outside the box and still counts as consent, while the same click leaves
       // a plain box open.
       if (f == 1) BoxTest::click(g_outside);
     },
     1, 3, 5, true},
    {"confirm: Escape does nothing", CONFIRM, kTwo, SV_MB_NONE_PERGA, "Messagebox", 0,
     [](int32_t f, const d2_Win* w) {
       // Taken, this Escape would end the box after 3 frames; the minimum of 6 shows that it was
       // ignored. The second answer then gives 1 and not 2, and the NONE_PERGA bit does not change
       // the form.
       if (f == 1) BoxTest::key(boxt::kKeyEscape);
       if (f == 4) BoxTest::click(BoxTest::answer(w, 1));
     },
     1, 6, 8},
    {"confirm: a cancel answer", CONFIRM, "Weiter? %in[Nein]", 0, "Messagebox", 0,
     [](int32_t f, const d2_Win* w) {
       if (f == 1) BoxTest::click(BoxTest::answer(w, 0));
     },
     0, 3, 5},
    {"green: the body's answers", GREEN, kTwo, SV_MB_BIG, "MessageBoxGreen", 2,
     [](int32_t f, const d2_Win* w) {
       // The title has window 1, so the body and its answers sit in window 2. SV_MB_BIG leaves the
       // green form as it is.
       if (f == 1) BoxTest::click(BoxTest::answer(w, 1));
     },
     2, 3, 5},
    {"green: Escape", GREEN, kTwo, 0, "MessageBoxGreen", 2,
     [](int32_t f, const d2_Win*) {
       if (f == 2) BoxTest::key(boxt::kKeyEscape);
     },
     0, 4, 4},
};

class Boxes : public BoxTest, public testing::WithParamInterface<Case> {};

TEST_P(Boxes, Answer) {
  const Case& c = GetParam();
  g_outside = nullptr;
  int32_t outside = -1;
  if (c.outside_button) {
    outside = d2_OpenTextButton(20, 540, d2_FindGfx("_BUTTON_RED"), "Draussen");
    ASSERT_GE(outside, 0);
    g_outside = d2_GetObj(outside);
  }
  const d2_Win* text = nullptr;
  // Runs inside the box call below, which returns when the box has ended, so the locals captured
  // by reference are still alive.
  boxt::g_script = [&](int32_t f) {
    if (f == 0) {
      text = form_win(c.form, c.text_win);
      if (!text) {
        ADD_FAILURE() << "form " << c.form << " window " << c.text_win << " not open";
        // Without the window no script could answer. Closing the screens lets the box call return,
        // so the test fails instead of hanging.
        sv_CloseTopScreens(1);
        return;
      }
    }
    c.script(f, text);
  };
  // No case expects -1, so a result that was not set cannot pass.
  int32_t result = -1;
  switch (c.fn) {
  case PLAIN: result = sv_MessageBox(c.text, c.flags); break;
  case CONFIRM: result = sv_MessageBoxConfirm(c.text, c.flags); break;
  case GREEN: result = sv_MessageBoxGreen("Titel", c.text, c.flags); break;
  }
  EXPECT_EQ(result, c.expect);
  EXPECT_GE(boxt::g_frames, c.min_frames);
  EXPECT_LE(boxt::g_frames, c.max_frames);
  // However the box ended, it must leave no form, no screen and no radio group behind.
  EXPECT_EQ(forms_open(), 0);
  EXPECT_EQ(sv_MasterTop, 0);
  for (const d2_RadioGroup& g : d2_RadioGroups) EXPECT_EQ(g.count, 0);
  if (outside >= 0) d2_DeleteObj(outside);
}

// gtest allows letters, digits and underscores in these names, so "no answers: Escape" becomes
// no_answers__Escape. Two texts that differ in punctuation alone would collide. The cast keeps
// negative char values away from isalnum, which is undefined for them.
std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string n;
  for (const char* p = info.param.what; *p; ++p) n += isalnum(uint8_t(*p)) ? *p : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, Boxes, testing::ValuesIn(kCases), case_name);

TEST_F(BoxTest, GreenBoxTitleGoesIntoWindowOne) {
  std::string title, body;
  boxt::g_script = [&](int32_t f) {
    if (f != 1) return;
    const d2_Win* t = form_win("MessageBoxGreen", 1);
    const d2_Win* b = form_win("MessageBoxGreen", 2);
    if (t && t->text) title = t->text;
    if (b && b->text) body = b->text;
    key(boxt::kKeyEscape);
  };
  EXPECT_EQ(sv_MessageBoxGreen("Der Titel", "Der Text", 0), 0);
  EXPECT_NE(title.find("Der Titel"), std::string::npos);
  EXPECT_NE(body.find("Der Text"), std::string::npos);
  title.clear();
  // Starts the frame count again so that the script's frame 1 comes round for the second box;
  // otherwise nothing would send its Escape.
  boxt::g_frames = 0;
  EXPECT_EQ(sv_MessageBoxGreen(io_TextRef(), "Ohne Titel", 0), 0);
  EXPECT_EQ(title, "");
}

// A second box of the same kind is refused at once; a confirmation stacks over a box, and the
// box goes on afterwards.
TEST_F(BoxTest, SameKindIsRefusedOtherKindsStack) {
  int32_t second = -1, confirm = -1, frames_second = -1;
  int32_t depth = 0;
  // The nested confirmation runs its frames through this same script, and the frame number goes on
  // counting. depth tells whose frame it is.
  boxt::g_script = [&](int32_t f) {
    if (depth > 0) { // inside the confirmation
      // Both boxes have loaded a form named Messagebox, and the answer has to come from the
      // confirmation's.
      if (f == 12) click(answer(form_win("Messagebox", 0, true), 0));
      return;
    }
    if (f == 2) {
      int32_t before = boxt::g_frames;
      second = sv_MessageBox(kTwo, 0);
      frames_second = boxt::g_frames - before;
      depth = 1;
      confirm = sv_MessageBoxConfirm("Sicher? %ia[Ja]", 0);
      depth = 0;
    }
    // Frame 20 lies well after the confirmation's click in frame 12, so this Escape reaches the
    // first box and shows that it went on.
    if (f == 20) key(boxt::kKeyEscape);
  };
  EXPECT_EQ(sv_MessageBox(kNone, 0), 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(frames_second, 0);
  EXPECT_EQ(confirm, 1);
  EXPECT_GE(boxt::g_frames, 22);
  EXPECT_EQ(forms_open(), 0);
  EXPECT_EQ(sv_MasterTop, 0);
}

TEST_F(BoxTest, SliderFollowsTheTicks) {
  std::vector<intptr_t> values;
  boxt::g_script = [&](int32_t f) {
    const d2_Win* w = form_win("Messagebox", 0);
    for (int32_t i = 0; w && i < w->object_count; ++i) {
      const d2_Obj* o = d2_GetObj(w->objects[i]);
      if (o && o->kind == D2_OBJ_SLIDER) values.push_back(d2_GetObjValue(o->index));
    }
    // By frame 4 the ticks add up to 600, but the slider stays at 500. Reaching the end does not
    // close the box: the Escape in frame 5 does, which makes seven values for frames 0 to 6.
    ticks(150);
    if (f == 5) key(boxt::kKeyEscape);
  };
  EXPECT_EQ(sv_MessageBox(kNone, SV_MB_SLIDER), 0);
  // Read before the frame's ticks: the value the box set after the frame before (the last
  // one in the closing call).
  EXPECT_EQ(values, (std::vector<intptr_t>{0, 150, 300, 450, 500, 500, 500}));
}

TEST_F(BoxTest, MissingFormRefusesAndTheNextBoxOpens) {
  ftree_Remove(dir + "/forms/misc/Messagebox_VERY_BIG.form");
  // The file system is started again after the removal so that it no longer lists the deleted
  // form.
  vfs_exit(0);
  ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
  EXPECT_EQ(sv_MessageBox(kTwo, SV_MB_VERY_BIG), 0);
  EXPECT_EQ(boxt::g_frames, 0);
  // The wait box returns a form handle, so it reports the refusal as -1 where the message box
  // gives 0. Closing that -1 afterwards has to be tolerated.
  EXPECT_EQ(sv_OpenWaitBox(kTwo, SV_MB_VERY_BIG), -1);
  d2_CloseForm(-1);
  boxt::g_script = [](int32_t f) {
    if (f == 1) key(boxt::kKeyReturn);
  };
  // Had the refused box left its screen behind, this one would be refused as a second box of the
  // same kind.
  EXPECT_EQ(sv_MessageBox(kTwo, 0), 1);
  EXPECT_EQ(forms_open(), 0);
}

TEST_F(BoxTest, WaitBoxRunsOneFrameAndStays) {
  // Returns the form while it is still shown. Nothing waits for an answer, so no script is needed,
  // and the caller has to close the form.
  int32_t form = sv_OpenWaitBox("Bitte warten", SV_MB_BIG);
  EXPECT_EQ(boxt::g_frames, 1);
  ASSERT_GT(form, 0);
  EXPECT_STREQ(d2_Forms[form].name, "misc\\Messagebox_BIG");
  EXPECT_EQ(d2_Forms[form].shown, 1);
  EXPECT_EQ(sv_MasterTop, 0); // no screen of its own
  d2_CloseForm(form);
  EXPECT_EQ(forms_open(), 0);
}

// The checks: which text they show, and that they pass without a box.
class Checks : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    if (HasFatalFailure()) return;
    // Swaps the global texts for known ones. The ids must be consecutive and match kTexts in
    // number and order; a sixth would run past both arrays.
    for (int32_t id = SV_TXT_NO_AP; id <= SV_TXT_MEISTER_WEG; ++id) {
      saved[id - SV_TXT_NO_AP] = txt_Texts[id];
      txt_Texts[id] = kTexts[id - SV_TXT_NO_AP];
    }
    boxt::g_script = [this](int32_t f) {
      if (f != 1) return;
      // The checks use different forms, with the text in window 0 or 1, so both forms and both
      // windows are searched.
      for (const char* name : {"Messagebox", "Messagebox_NONE_PERGA"})
        for (int32_t n = 0; n < 2; ++n)
          if (const d2_Win* w = form_win(name, n); w && w->text && w->text[0]) {
            shown = w->text;
            shown_form = name;
          }
      // Sent whether or not a text was found, so that a box in an unexpected form does not block
      // the test.
      key(boxt::kKeyEscape);
    };
  }
  void TearDown() override {
    for (int32_t id = SV_TXT_NO_AP; id <= SV_TXT_MEISTER_WEG; ++id) txt_Texts[id] = saved[id - SV_TXT_NO_AP];
    lpGebaeudeINST = nullptr;
    gm_ClearCharacters();
    BoxTest::TearDown();
  }
  // Forgets the text after the comparison, or a later check that shows nothing would pass on the
  // old one. The count goes back to 0 so that the script acts again in frame 1.
  void expect_box(const char* text, const char* form_name) {
    EXPECT_NE(shown.find(text), std::string::npos) << shown;
    EXPECT_EQ(shown_form, form_name);
    shown.clear();
    shown_form.clear();
    boxt::g_frames = 0;
  }
  static constexpr const char* kTexts[] = {"AP fehlen: %i", "Geld fehlt in %i", "Zunftkasse leer", "Ratskasse leer",
                                           "Meister fort"};
  const char* saved[5] = {};
  std::string shown, shown_form;
};

TEST_F(Checks, PassSilentlyOrShowTheirText) {
  // Nobody has to pay when nothing is asked for: null passes with a price of 0.
  EXPECT_TRUE(sv_CheckAP(nullptr, 0));
  EXPECT_TRUE(sv_CheckGeld(nullptr, 0, 0));
  EXPECT_TRUE(sv_CheckGeldLager(nullptr, nullptr, 0, 0));
  EXPECT_EQ(boxt::g_frames, 0);

  gm_Character& p = person(3, "Hans", "Fugger");
  // With 4 points a price of 4 passes and 5 fails; the text then names the price of 5, not the one
  // point missing.
  p.aktion[1] = 4;
  EXPECT_TRUE(sv_CheckAP(&p, 4));
  EXPECT_EQ(boxt::g_frames, 0);
  EXPECT_FALSE(sv_CheckAP(&p, 5));
  expect_box("AP fehlen: 5", "Messagebox");
  EXPECT_FALSE(sv_CheckGeld(&p, 10, 0));
  expect_box("Geld fehlt in", "Messagebox");

  gm_ObjektInst kasse = {};
  struct Lager {
    int16_t prototype;
    const char* text;
  } lager[] = {{0, "Geld fehlt in"}, {SV_PROT_ZUNFTKASSE, "Zunftkasse leer"}, {SV_PROT_RATSKASSE, "Ratskasse leer"}};
  for (const Lager& l : lager) {
    SCOPED_TRACE(l.prototype);
    kasse.prototype = l.prototype;
    // An auto-closing box: it ends by itself, the script's Escape comes first here.
    EXPECT_FALSE(sv_CheckGeldLager(l.prototype ? &kasse : nullptr, nullptr, 10, 0));
    expect_box(l.text, "Messagebox");
  }
}

TEST_F(Checks, AnAbsentMasterStopsTheCaller) {
  // Static storage outlives the test, so it is cleared here for a repeated run; TearDown takes the
  // global pointer away again.
  static gm_GebaeudeInst gebaeude[GM_MAX_GEBAEUDE];
  memset(gebaeude, 0, sizeof gebaeude);
  lpGebaeudeINST = gebaeude;
  gebaeude[4].prototype = 41;
  gm_Character& m = person(7, "Jakob", "Welser");
  m.kind = 2;
  m.beruf = 3;
  gm_SetArbeitsplatz(&m, &gebaeude[4]);
  EXPECT_FALSE(sv_CheckMeisterAbwesend(&gebaeude[4]));
  EXPECT_FALSE(sv_CheckMeisterAbwesend(nullptr));
  EXPECT_EQ(boxt::g_frames, 0);
  // The one change since the silent call above. The sense is the reverse of the other checks: true
  // means that the box was shown and the caller has to stop.
  m.arbeit_flags = 1;
  EXPECT_TRUE(sv_CheckMeisterAbwesend(&gebaeude[4]));
  expect_box("Meister fort", "Messagebox_NONE_PERGA");
}

TEST_F(BoxTest, FrameRateProcedureTakesTheCount) {
  sv_Init();
  // Five frames are counted before the first tick; the procedure takes the count over as 5.0 and
  // starts again from 0. The rate is the plain count of an interval, without a division.
  for (int32_t i = 0; i < 5; ++i) MASTER(0, 0);
  ticks(1); // tick 0: every procedure runs
  EXPECT_FLOAT_EQ(sv_FrameRate.load(), 5.0f);
  EXPECT_EQ(sv_FrameCount.load(), 0);
  for (int32_t i = 0; i < 3; ++i) MASTER(0, 0);
  ticks(70);
  EXPECT_FLOAT_EQ(sv_FrameRate.load(), 5.0f); // not yet: every 71 ticks
  ticks(1);
  EXPECT_FLOAT_EQ(sv_FrameRate.load(), 3.0f);
  EXPECT_EQ(sv_FrameRateRuns.load(), 2u);
  sv_Exit();
  // After sv_Exit another full interval passes and the runs stay at 2, so the procedure is no
  // longer called.
  MASTER(0, 0);
  ticks(71);
  EXPECT_EQ(sv_FrameRateRuns.load(), 2u);
}

TEST_F(BoxTest, InitClearsThePickingAndBombTables) {
  // The first and the last entry of each table are filled, so a clearing loop that stops short is
  // noticed.
  sv_ShownSelection[0] = 3;
  sv_ShownSelection[SV_SHOWN_SELECTION_SLOTS - 1] = 1;
  static d3_Object bomb;
  cmb_Bomben[0] = {&bomb, 120};
  cmb_Bomben[CMB_BOMBEN - 1] = {&bomb, 7};
  sv_Init();
  sv_Exit();
  for (uint8_t b : sv_ShownSelection) EXPECT_EQ(b, 0);
  for (const cmb_Bombe& b : cmb_Bomben) {
    EXPECT_EQ(b.obj, nullptr);
    EXPECT_EQ(b.tick, 0u);
  }
}

TEST_F(BoxTest, ResetViewFreesThePointer) {
  // The values start away from what the reset sets, so the test cannot pass on values that were
  // already there.
  inp_CursorFree = 0;
  inp_MinX = 100, inp_MaxX = 200, inp_MinY = 50, inp_MaxY = 60;
  d2_SetToolTip("Hinweis");
  d2_AddMouseItem(1, 3);
  sv_ResetView();
  EXPECT_EQ(inp_CursorFree, 1);
  EXPECT_EQ(inp_MinX, 0);
  EXPECT_EQ(inp_MaxX, 792);
  EXPECT_EQ(inp_MinY, 0);
  EXPECT_EQ(inp_MaxY, 600);
  EXPECT_STREQ(d2_ToolTip, "");
  EXPECT_EQ(d2_CountMouseItems(), 0);
}

} // namespace
