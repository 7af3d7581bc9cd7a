// The mission supervisor through the clock: its phases, the success message and its retry.
#include "actions/handlers/he_mission.h"

#include "gamestate/gm_auftrag.h"
#include "tests/actions/he_world.h"

namespace {

// Drives a mission supervisor by hand: each step sets the clock to the action's next run, runs its
// handler once and pumps the commands it asked for. A met goal takes it from phase 0 to 1, sending
// the message to 2, and a delivered message back to 0. The tests share main_AuftragPending, where
// a delivered message leaves the player's id; while another id sits there, the message is held
// back.
class Supervisor : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    main_ClearAuftraege();
    main_AuftragModus = 0;
    main_AuftragPending = -1;
    rec = main_AllocAuftrag(player->id, 11); // count at least 3
    ASSERT_NE(rec, nullptr);
  }
  void TearDown() override {
    main_ClearAuftraege();
    main_AuftragModus = MAIN_AUFTRAG_NONE;
    main_AuftragPending = -1;
    World::TearDown();
  }
  HE* Make(uint8_t type = HE_MISSION_SUPERVISOR, he_CreateResult* result = nullptr) {
    HE_request q = {};
    q.type = type;
    q.person_id = q.owner = player->id;
    q.start_date = gm_CurrentDate;
    q.flags = HE_FLAG_RESTRICTED;
    for (int32_t& p : q.participant) p = -1;
    return he_Create(&q, result);
  }
  // Runs the action at its next run and pumps what it requested.
  void Step(HE* a) {
    gm_CurrentDate = a->next_run;
    he_RunMission(a);
    Pump();
  }
  main_AuftragRec* rec = nullptr;
};

TEST_F(Supervisor, AGoalMetAtNightIsReportedAfterMidnight) {
  gm_CurrentDate = {2, 22, 20, 0};
  HE* a = Make();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(he_GetData32(a, HE_MISSION_MSG_SLOT), -1);
  EXPECT_EQ(gm_DiffMinutes(&a->start_date, &a->next_run), 10);
  rec->count = 3;
  // Ends only because each step moves next_run on; the first run is at 22:30, and the goal stays
  // unreported for the rest of round 2.
  while (a->next_run.round == 2) {
    Step(a);
    EXPECT_EQ(a->phase, 0);
    EXPECT_EQ(rec->done, 0);
  }
  Step(a); // 00:00 on the next day
  EXPECT_EQ(a->phase, 1);
  EXPECT_EQ(rec->done, 1);
  Step(a);
  EXPECT_EQ(a->phase, 2);
  EXPECT_EQ(main_AuftragPending, +(player->id));
  // A copy, since the step below overwrites next_run.
  const gm_Date sent = a->next_run;
  Step(a);
  EXPECT_EQ(a->phase, 0);
  EXPECT_EQ(gm_DiffMinutes(&sent, &a->next_run), 24 * 60 + 1);
  main_AuftragPending = -1;
  Step(a); // the done flag keeps it from reporting twice
  EXPECT_EQ(a->phase, 0);
}

TEST_F(Supervisor, AFailedMessageIsSentAgain) {
  gm_CurrentDate = {1, 8, 0, 0};
  HE* a = Make();
  rec->count = 3;
  Step(a);
  ASSERT_EQ(a->phase, 1);
  // Not Step(): the pending slot must be taken after the request is made and before Pump() carries
  // it out.
  gm_CurrentDate = a->next_run;
  he_RunMission(a); // requests message 8 ...
  ASSERT_EQ(a->phase, 2);
  main_AuftragPending = stadt->id; // ... which finds another result pending
  Pump();
  Step(a);
  EXPECT_EQ(a->phase, 1);
  const gm_Date waiting = a->next_run;
  Step(a); // still pending: an hour on
  EXPECT_EQ(a->phase, 1);
  // The hour's wait is 60 minutes plus 1, measured from the run that found the slot taken.
  EXPECT_EQ(gm_DiffMinutes(&waiting, &a->next_run), 61);
  main_AuftragPending = -1;
  Step(a);
  EXPECT_EQ(a->phase, 2);
  EXPECT_EQ(main_AuftragPending, +(player->id));
  Step(a);
  EXPECT_EQ(a->phase, 0);
}

TEST_F(Supervisor, WaitsWithoutRecordAndEndsWithoutMissions) {
  gm_CurrentDate = {1, 8, 0, 0};
  HE* a = Make();
  // The mode stays 0, so missions are still on and only the record is missing.
  main_ClearAuftraege();
  const gm_Date before = a->next_run;
  Step(a);
  EXPECT_EQ(gm_DiffMinutes(&before, &a->next_run), 30);
  main_AuftragModus = MAIN_AUFTRAG_NONE;
  Step(a);
  EXPECT_TRUE(Of(HE_MISSION_SUPERVISOR).empty());
}

TEST_F(Supervisor, OtherPhasesEndIt) {
  for (int32_t phase : {HE_PHASE_ENDED, HE_PHASE_GONE, 3}) {
    HE* a = Make();
    a->phase = phase;
    Step(a);
    EXPECT_TRUE(Of(HE_MISSION_SUPERVISOR).empty()) << phase;
  }
}

TEST_F(Supervisor, TheDoneMessageTypeLeavesNothing) {
  // Preset to another value, so HE_FREED_AT_ONCE can only come from he_Create().
  he_CreateResult result = HE_CREATED;
  EXPECT_EQ(Make(HE_MISSION_DONE_MSG, &result), nullptr);
  EXPECT_EQ(result, HE_FREED_AT_ONCE);
  EXPECT_TRUE(Of(HE_MISSION_DONE_MSG).empty());
}

} // namespace
