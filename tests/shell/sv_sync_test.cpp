// Sync points over the loop-back of a single-player game: how long they wait, what ends the
// wait, the wait box on the millisecond clock, the payload, and the pass that stops behind the
// machine's own sync message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamestate/commands/cm_executors.h"
#include "gamestate/commands/cm_request.h"
#include "tests/shell/box_fixture.h"

namespace {

using boxt::BoxTest;

int32_t g_syncs_run = 0;
bool g_fail_syncs = false;
int32_t g_ran_40 = 0;

int32_t sync_exec(cm_Command* cmd, cm_RequestSlot* slot) {
  if (cm_Get8(cmd, CM_PAYLOAD) == SV_SYS_SYNC) {
    ++g_syncs_run;
    if (g_fail_syncs) {
      if (slot) slot->state = CM_STATE_FAILED;
      return 0;
    }
  }
  return cm_ExSysMessage(cmd, slot);
}

int32_t exec_40(cm_Command*, cm_RequestSlot* slot) {
  ++g_ran_40;
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

class Sync : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    if (HasFatalFailure()) return;
    g_syncs_run = 0;
    g_fail_syncs = false;
    g_ran_40 = 0;
    cm_RegisterExecutor(32, sync_exec);
    cm_RegisterExecutor(40, exec_40);
  }
  static int32_t request_40() {
    cm_Command c;
    cm_ClearCommand(&c, 40);
    return cm_AddRequest(&c);
  }
};

TEST_F(Sync, SinglePlayerSyncIsDoneWithinTwoFrames) {
  boxt::g_script = [](int32_t) { ticks(7); };
  sv_NetworkSync(SV_WORD_MENU);
  EXPECT_LE(boxt::g_frames, 2);
  EXPECT_EQ(g_syncs_run, 1);
  EXPECT_EQ(forms_open(), 0); // the wait box is closed again
  EXPECT_EQ(sv_SyncSlot, -1);
}

TEST_F(Sync, FailedRequestAndQuitEndTheWait) {
  g_fail_syncs = true;
  boxt::g_script = [](int32_t) { ticks(7); };
  sv_NetworkSync(SV_WORD_GAME);
  EXPECT_LE(boxt::g_frames, 2);
  boxt::g_frames = 0;
  EXPECT_EQ(sv_NetworkSyncCut("Entscheidung"), CM_STATE_FAILED);
  EXPECT_LE(boxt::g_frames, 2);

  // No ticks: the command stream is never polled, the request stays pending.
  g_fail_syncs = false;
  boxt::g_frames = 0;
  boxt::g_script = [](int32_t f) {
    if (f == 5) main_QuitProgram = 1;
  };
  sv_NetworkSyncStatus(SV_WORD_MENU, "Warte");
  EXPECT_EQ(boxt::g_frames, 6);
  EXPECT_EQ(forms_open(), 0);
}

TEST_F(Sync, WaitBoxShowsOnlyAfterItsTime) {
  std::vector<int32_t> shown;
  boxt::g_script = [&](int32_t f) {
    const d2_Form* box = form("Messagebox");
    shown.push_back(box ? box->shown : -1);
    host_TimeAdvanceFake(400);
    if (f == 6) main_QuitProgram = 1;
  };
  sv_NetworkSync(SV_WORD_MENU);
  // The wait box's own frame, hidden up to 1200 ms, shown from the check at 1600 ms on.
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(forms_open(), 0);
}

// A status text longer than the message's 124 bytes is cut on the way in (sub-type 14 then
// travels in 17 bytes, without it).
TEST_F(Sync, LongStatusTextIsBounded) {
  boxt::g_script = [](int32_t) { ticks(7); };
  std::string text(4000, 't');
  sv_NetworkSyncStatus(SV_WORD_MENU, text.c_str());
  sv_NetworkSyncStatus(SV_WORD_MENU, nullptr);
  EXPECT_EQ(g_syncs_run, 2);
}

TEST_F(Sync, PassStopsBehindTheOwnSyncMessage) {
  int32_t a = -1, b = -1;
  boxt::g_script = [&](int32_t f) {
    if (f == 0) { // queued behind the sync message, before the first poll
      a = request_40();
      b = request_40();
    }
    ticks(7);
  };
  sv_NetworkSync(SV_WORD_MENU);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(g_syncs_run, 1);
  EXPECT_EQ(g_ran_40, 0);
  EXPECT_EQ(cm_GetRequestState(a), CM_STATE_PENDING);
  EXPECT_EQ(cm_ReceivedCount(), 2);
  sv_PollCommands();
  EXPECT_EQ(g_ran_40, 2);
  EXPECT_EQ(cm_GetRequestState(a), CM_STATE_DONE);
  EXPECT_EQ(cm_GetRequestState(b), CM_STATE_DONE);
}

} // namespace
