// The game screen's side of the event bar: a right click or Return answers the open message,
// a right click on an entry removes it, and the game's pause flag holds the clock procedure.
#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_types.h"
#include "gamestate/gm_hooks.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_view.h"
#include "tests/shell/shell_fixture.h"
#include "display/d2_archive.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"

namespace {

constexpr int32_t SLOT_MESSAGE = 0, SLOT_OFFER = 1;

class EventBarShell : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    he_Init();
    for (he_EventBarSlot& s : he_EventBar) s = {nullptr, -1, -1};
    he_Table[SLOT_MESSAGE].type = 17;
    he_Table[SLOT_OFFER].type = 33;
    he_GamePaused = 0;
    he_CloseSelectedRequest = 0;
    inp_Frame = {};
    inp_LastKey = 0;
  }
  void TearDown() override {
    for (he_EventBarSlot& s : he_EventBar) s = {nullptr, -1, -1};
    he_EventBarSelected = nullptr;
    he_CloseSelectedRequest = 0;
    he_GamePaused = 0;
    he_ResetTable();
    main_InGame = 0;
    sv_GameScreen = 0;
    Shell::TearDown();
  }
  // Enters a table action into bar slot i.
  static he_EventBarSlot* Enter(int32_t i, int32_t table_slot) {
    he_EventBar[i] = {&he_Table[table_slot], -1, -1};
    he_Table[table_slot].event_slot = i;
    he_EventBarLast = i > he_EventBarLast ? i : he_EventBarLast;
    return &he_EventBar[i];
  }
};

TEST_F(EventBarShell, ARightClickOrReturnAnswersTheOpenMessage) {
  struct Case {
    const char* what;
    int32_t table_slot;
    bool right;
    int32_t key;
    bool close_asked; // the message's close answer is set
    bool still_open;  // the entry stays selected
  } cases[] = {
      {"message, right click", SLOT_MESSAGE, true, 0, true, true},
      {"message, Return", SLOT_MESSAGE, false, 28, true, true},
      {"offer, right click", SLOT_OFFER, true, 0, false, false},
      {"message, no click", SLOT_MESSAGE, false, 0, false, true},
      {"message, another key", SLOT_MESSAGE, false, 57, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    he_CloseSelectedRequest = 0;
    he_EventBarSelected = Enter(0, c.table_slot);
    inp_Frame.right_released = c.right ? 1 : 0;
    inp_LastKey = c.key;
    sv_RightClickStep(0);
    EXPECT_EQ(he_CloseSelectedRequest, c.close_asked ? 1 : 0);
    EXPECT_EQ(he_EventBarSelected != nullptr, c.still_open);
    EXPECT_EQ(he_EventBar[0].action, &he_Table[c.table_slot]); // answered, not removed here
  }
}

TEST_F(EventBarShell, ARightClickOnAnEntryRemovesItAndMovesTheLaterOnesDown) {
  ASSERT_GT(d2_FileObjCount, 1747);
  he_EventBarSelected = nullptr;
  he_EventBarSlot* first = Enter(0, SLOT_MESSAGE);
  he_EventBarSlot* second = Enter(1, SLOT_OFFER);
  first->icon = d2_OpenObj(0, 0, 1747);
  second->icon = d2_OpenObj(HE_BAR_STEP, 0, 1747);
  ASSERT_GE(first->icon, 0);
  ASSERT_GE(second->icon, 0);
  const int32_t second_icon = second->icon;

  // A right click elsewhere leaves the bar alone.
  inp_Frame.right_released = 1;
  d2_HoverObj = -1;
  sv_RightClickStep(0);
  EXPECT_EQ(he_EventBar[0].action, &he_Table[SLOT_MESSAGE]);

  d2_HoverObj = first->icon;
  sv_RightClickStep(0);
  EXPECT_EQ(he_EventBar[0].action, &he_Table[SLOT_OFFER]);
  EXPECT_EQ(he_EventBar[0].icon, second_icon);
  EXPECT_EQ(he_EventBar[1].action, nullptr);
  EXPECT_EQ(he_Table[SLOT_MESSAGE].event_slot, -1);
  EXPECT_EQ(he_EventBarLast, 0);
  d2_DeleteObj(second_icon);
  he_EventBar[0].icon = -1;
}

TEST_F(EventBarShell, ThePauseFlagHoldsTheClockWhileTheGameScreenIsUp) {
  gm_Hook.main_ClockProc = main_ClockProc;
  struct Case {
    const char* what;
    bool paused_before; // something else paused the clock already
    bool screen_left;   // the game screen closed before the flag cleared
    bool network;
    int held;  // the clock procedure is paused while the flag is set
    int after; // and after it cleared
  } cases[] = {
      {"help message", false, false, false, 1, 0},
      {"clock paused already", true, false, false, 1, 1},
      {"day's screen left", false, true, false, 1, 1},
      {"network game", false, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main_GameMode = c.network ? uint16_t(MAIN_MODE_NETWORK) : uint16_t(MAIN_MODE_NEW | MAIN_MODE_DECIDES);
    main_InGame = 1;
    sv_GameScreen = 1;
    ASSERT_EQ(tb_OpenFunction(main_ClockProc, MAIN_CLOCK_DIVISOR), 1);
    tb_PauseFunction(main_ClockProc, c.paused_before ? 1 : 0);
    he_GamePaused = 1;
    MASTER(0, SV_WORD_GAME);
    EXPECT_EQ(tb_IsFunctionPaused(main_ClockProc), c.held);
    if (c.screen_left) sv_GameScreen = 0;
    he_GamePaused = 0;
    MASTER(0, SV_WORD_GAME);
    EXPECT_EQ(tb_IsFunctionPaused(main_ClockProc), c.after);
    tb_CloseFunction(main_ClockProc);
    main_InGame = 0;
    MASTER(0, SV_WORD_GAME); // the game's end forgets the hold
  }
}

} // namespace
