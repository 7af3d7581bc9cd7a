// Every form, text and numbered graphic the game run and its round screens name is in the
// built demo data set.
#include <iterator>
#include <vector>

#include "actions/he_message.h"
#include "display/d2_archive.h"
#include "host/sound.h"
#include "platform/sb.h"
#include "platform/sfx.h"
#include "platform/txt.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_scroll.h"
#include "shell/menus/loading.h"
#include "shell/round.h"
#include "tests/shell/shell_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_win.h"

namespace {

using RoundData = Shell;

// Checks the data by loading it through the engine's own calls, one test for each sort: texts by
// id, forms by name, graphics by archive entry and samples by playing them. The tests share
// nothing but the Shell fixture, so each loads what it needs and closes or resets it at its end.
// Where a later line depends on a pointer or an index, an ASSERT stops the test first; the other
// checks use EXPECT, so one run reports several gaps.
TEST_F(RoundData, HoldsTheTextsOfTheRoundLoop) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  const int32_t ids[] = {MAIN_TXT_PREPARING,     MAIN_TXT_LOADING_GAME, MAIN_TXT_NO_SERVER,   MAIN_TXT_NO_CONNECTION,
                         MAIN_TXT_LOADING_NET,   MAIN_TXT_LOAD_FAILED,  MAIN_TXT_AP_BERUF,    MAIN_TXT_AP_ITEM,
                         MAIN_TXT_AP_HOME,       MAIN_TXT_AP_BANK,      MAIN_TXT_REPORT_HEAD, MAIN_TXT_DAY_MONEY,
                         MAIN_TXT_DAY_HEAD,      MAIN_TXT_DAY_AP,       MAIN_TXT_DAY_ROW,     MAIN_TXT_DAY_DATE,
                         MAIN_TXT_END_HEAD,      MAIN_TXT_END_BUILDINGS, MAIN_TXT_END_COSTS,  MAIN_TXT_END_BALANCE,
                         MAIN_TXT_END_ZERO,      MAIN_TXT_END_GREW,     MAIN_TXT_END_SHRANK,  MAIN_TXT_END_LEFT,
                         MAIN_TXT_END_INTEREST_PAID, MAIN_TXT_END_INTEREST_GOT, MAIN_TXT_END_OFFICE_TAX,
                         MAIN_TXT_END_INCOME, MAIN_TXT_END_SPENDING};
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  // The ids of these two tables and the total are gathered in one list, so an entry added to
  // either table is checked without a change here.
  std::vector<int32_t> statistics(std::begin(MAIN_TXT_END_POSTEN), std::end(MAIN_TXT_END_POSTEN));
  statistics.insert(statistics.end(), std::begin(MAIN_TXT_END_TAG), std::end(MAIN_TXT_END_TAG));
  statistics.push_back(MAIN_TXT_END_TOTAL);
  for (int32_t id : statistics) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  for (int32_t g = 0; g < 14; ++g) EXPECT_NE(txt_Texts[MAIN_TXT_BERUF_BASE + g][0], 0) << g;
  // The names of the debts lie at consecutive ids: kind 0 at MAIN_TXT_DEBT_NAME itself, kind 2 two
  // ids further.
  for (int32_t k = 0; k < MAIN_DEBT_KINDS; ++k) {
    ASSERT_NE(txt_Texts[MAIN_TXT_DEBT_NAME + k], nullptr) << k;
    EXPECT_NE(txt_Texts[MAIN_TXT_DEBT_NAME + k][0], 0) << k;
  }
  txt_CloseAll();
}

TEST_F(RoundData, HoldsTheFormsOfTheRoundLoop) {
  struct Case {
    const char* name;
    // The least number of windows the form must have; more are accepted.
    int32_t windows;
  } cases[] = {{MAIN_LOADING_GAME_FORM, 3}, {MAIN_LOADING_NET_FORM, 3}, {SV_SCROLL_FORM, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t form = d2_LoadForm(0, 0, c.name);
    ASSERT_GT(form, 0);
    EXPECT_GE(d2_GetForm(form)->window_count, c.windows);
    d2_CloseForm(form);
  }
}

TEST_F(RoundData, HoldsTheNumberedGraphicsOfTheRoundLoop) {
  struct Case {
    int32_t entry;
    bool picture;
  } cases[] = {{MAIN_LOADING_PICTURE, true}, {MAIN_REPORT_PICTURE, true}, {SV_SCROLL_ROLL_GFX, false}, {MAIN_REPORT_ARROW, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Keeps the index inside the archive's table before the next line takes a reference into it.
    ASSERT_LT(c.entry, d2_FileObjCount);
    const d2_FileObj& e = d2_FileObjs[c.entry];
    ASSERT_NE(d2_GetGfx(c.entry), nullptr);
    // Pictures must fill the 800 by 600 screen exactly; for the others only the kind is checked,
    // not the size.
    if (c.picture) {
      EXPECT_EQ(e.kind, D2_KIND_PICTURE);
      EXPECT_EQ(e.width, 800);
      EXPECT_EQ(e.height, 600);
    } else {
      EXPECT_EQ(e.kind, D2_KIND_MULTI);
    }
  }
}

TEST_F(RoundData, PlaysTheSamplesOfTheMessagesAndTheScroll) {
  sb_Reset();
  sfx_Reset();
  // The fake device lets the samples play on a machine without sound; it is chosen before
  // sfx_Startup so that the start already uses it.
  host_SndSelectBackend(HOST_SND_FAKE);
  host_SndFakeReset();
  ASSERT_EQ(sfx_Startup(), 0);
  ASSERT_EQ(sb_Init(0, 4, 2, 16, 44100), 0);
  // The bank below is named without a folder, so the path is set first.
  sb_SetPath(VOBRA_GAMEDATA_BASE "sfx");
  ASSERT_NE(sb_LoadSampleBank("system.sbf", 0), nullptr);
  for (const char* name : {HE_MSG_SAMPLE, MAIN_REPORT_SOUND}) {
    SCOPED_TRACE(name);
    tp_sb_voice* v = sb_PlaySample(nullptr, name, 1, 63, 127, 0, 0); // no bank: every loaded one
    ASSERT_NE(v, nullptr);
    // A playing voice answers -1 here, not 1, so the check compares with that value.
    EXPECT_EQ(sb_IsPlaying(v), -1);
    sb_StopSample(v, 0);
  }
  // Both sound layers are reset while the fake device is still selected; the real one comes back
  // last, for later tests in the same process.
  sb_Reset();
  sfx_Reset();
  host_SndFakeReset();
  host_SndSelectBackend(HOST_SND_REAL);
}

} // namespace
