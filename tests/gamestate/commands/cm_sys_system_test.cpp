// Executors of system commands: the clock tick, system messages, game speed, chat and the
// save-game transfer buffer, with their bounds.
#include "gamestate/commands/cm_ex_system.h"

#include <cstring>
#include <string>

#include "ai/ai_tick.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "tests/gamestate/commands/cm_sys_fixture.h"

namespace {

using namespace cms;

// Checks the system commands against values no well-behaved game would send as well as ordinary
// ones. Commands are built byte by byte, by the helpers below or by sys, then carried out by Run
// as this machine's own or by Arrive as another machine's. The executors work on globals such as
// gm_CurrentDate, main_AuftragPending and cm_ChatBuffer, so tests set the values they depend on
// first. Several also put globals back at the end, because these outlive the test.
class System : public Executors {};

// Eight recipient words fill bytes 16 to 47, all -1 for nobody, and the text follows at byte 48.
// The limit of CM_CHAT_TEXT - 1 leaves the field's last byte unwritten, so texts made here end
// properly; the overlong case is built by hand.
cm_Command cmd_chat(const char* text) {
  cm_Command c;
  cm_ClearCommand(&c, 75);
  for (int i = 0; i < 8; ++i) cm_Put32(&c, 16 + 4 * i, -1);
  cm_PutText(&c, 48, text, CM_CHAT_TEXT - 1);
  return c;
}

// The date is copied as a whole struct to byte 16, with its last member 0.
cm_Command tick(int32_t round, uint16_t hour, int32_t minute) {
  cm_Command c;
  cm_ClearCommand(&c, 30);
  gm_Date d = {round, hour, minute, 0};
  cm_PutBytes(&c, 16, &d, int(sizeof d));
  return c;
}

TEST_F(System, ClockTickRunsForwardOnly) {
  gm_CurrentDate = {3, 10, 30, 0};
  struct Case {
    int32_t round;
    uint16_t hour;
    int32_t minute;
    bool moves;
    uint8_t state;
  };
  // The order matters, because each case starts from the date the one before left. An equal or
  // earlier date is no error, it just does nothing. The refused dates with round 5 lie after 4,
  // 0:00, so only their hour or minute can be the reason. The largest valid date comes last, since
  // nothing could move the clock after it.
  const Case cases[] = {
      {3, 10, 30, false, CM_STATE_DONE},
      {2, 23, 59, false, CM_STATE_DONE},
      {3, 10, 36, true, CM_STATE_DONE},
      {4, 0, 0, true, CM_STATE_DONE},
      // Dates no game reaches (a peer's tick): refused, and the minutes are never counted.
      {INT32_MAX, 0, 0, false, CM_STATE_FAILED},
      {GM_MAX_ROUNDS + 1, 0, 0, false, CM_STATE_FAILED},
      {5, 24, 0, false, CM_STATE_FAILED},
      {5, 1, 60, false, CM_STATE_FAILED},
      {GM_MAX_ROUNDS, 23, 59, true, CM_STATE_DONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.round << " " << c.hour << ":" << c.minute);
    gm_Date before = gm_CurrentDate;
    // These three are seeded with non-zero values before each tick: one that moves the clock must
    // clear them, and one that is ignored or refused must leave them alone.
    ai_TickArea[7] = 1;
    ai_TickCounter = 5;
    ai_AiTransportRequests = 9; // the trips an earlier tick requested
    int32_t slot = Run(tick(c.round, c.hour, c.minute));
    EXPECT_EQ(cm_GetRequestState(slot), c.state);
    gm_Date want = c.moves ? gm_Date{c.round, c.hour, c.minute, 0} : before;
    EXPECT_EQ(gm_CompareDate(&gm_CurrentDate, &want), 0);
    EXPECT_EQ(ai_TickArea[7], c.moves ? 0 : 1);
    EXPECT_EQ(ai_TickCounter, c.moves ? 0 : 5);
    EXPECT_EQ(ai_AiTransportRequests, c.moves ? 0 : 9); // no master requested one in this tick
  }
}

TEST_F(System, SetClockTakesAnyDateAndTheTarget) {
  gm_CurrentDate = {5, 12, 0, 0};
  // This goes back from round 5 to round 2, which a clock tick would ignore.
  Run(sys(3, 2, 8 | (20 << 16), 0)); // round 2, hour 8, minute 20 (words at 4 and 6)
  EXPECT_EQ(+(gm_CurrentDate.round), 2);
  EXPECT_EQ(+(gm_CurrentDate.hour), 8);
  EXPECT_EQ(+(gm_CurrentDate.minute), 20);
  EXPECT_EQ(gm_CompareDate(&cm_ClockTarget, &gm_CurrentDate), 0);
}

TEST_F(System, SetClockRefusesADateNoGameReaches) {
  gm_CurrentDate = {5, 12, 0, 0};
  EXPECT_EQ(cm_GetRequestState(Run(sys(3, INT32_MAX, 8, 0))), CM_STATE_FAILED);
  EXPECT_EQ(cm_GetRequestState(Run(sys(3, 2, 30, 0))), CM_STATE_FAILED); // hour 30
  // A refusal must leave the old date whole, not half overwritten by the valid parts of the new
  // one.
  EXPECT_EQ(+(gm_CurrentDate.round), 5);
  EXPECT_EQ(+(gm_CurrentDate.hour), 12);
}

TEST_F(System, MissionDialogIsHeldByOnePerson) {
  gm_Character* a = NewPerson();
  gm_Character* b = NewPerson();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(cm_GetRequestState(Run(sys(8, +(a->id)))), CM_STATE_DONE);
  EXPECT_EQ(main_AuftragPending, +(a->id));
  // While a holds the dialog, b can neither claim it with 8 nor end it with 10.
  EXPECT_EQ(cm_GetRequestState(Run(sys(8, b->id))), CM_STATE_FAILED);
  EXPECT_EQ(cm_GetRequestState(Run(sys(10, b->id))), CM_STATE_FAILED);
  EXPECT_EQ(main_AuftragPending, +(a->id));
  main_QuitGame = 0;
  cm_Command leave = sys(10, +(a->id));
  // The data words start one byte after CM_PAYLOAD, so word 4 lies 16 bytes further on. Set to 1,
  // it makes the end of the dialog quit the game too.
  cm_Put32(&leave, CM_PAYLOAD + 1 + 16, 1); // data word 4
  EXPECT_EQ(cm_GetRequestState(Run(leave)), CM_STATE_DONE);
  EXPECT_EQ(main_AuftragPending, -1);
  EXPECT_EQ(main_QuitGame, 1);
  main_QuitGame = 0;
}

// The mode and the new type are peer bytes: a mode naming no level is refused, a type
// without a row leaves record 0 empty.
TEST_F(System, MissionModeAndSharedTypeAreChecked) {
  // The byte is stored as signed, so 255 becomes -1 and 128 becomes -128, and both are accepted.
  // Only 6 and 127 are refused here, being above 5, and then the seeded 2 stays.
  const struct {
    int32_t mode;
    int state;
    int8_t after;
  } modes[] = {{6, CM_STATE_FAILED, 2}, {127, CM_STATE_FAILED, 2}, {5, CM_STATE_DONE, 5},
               {255, CM_STATE_DONE, -1}, {128, CM_STATE_DONE, -128}, {0, CM_STATE_DONE, 0}};
  for (const auto& m : modes) {
    main_AuftragModus = 2;
    EXPECT_EQ(cm_GetRequestState(Run(sys(9, m.mode, 77))), m.state) << m.mode;
    EXPECT_EQ(+main_AuftragModus, +m.after) << m.mode;
  }
  gm_Character* a = NewPerson();
  ASSERT_TRUE(a);
  gm_CurrentPlayer = a;
  // A type that is refused is stored as 0, while the command itself still succeeds.
  const struct {
    uint8_t type, stored;
  } types[] = {{45, 45}, {42, 0}, {200, 0}, {0, 0}};
  for (const auto& t : types) {
    main_AuftragModus = MAIN_AUFTRAG_GEMEINSAM;
    main_Auftrag[0] = {};
    // Record 0 starts with type 1, so a 0 afterwards proves that the executor wrote it.
    main_Auftrag[0].type = 1;
    // The dialog has to be claimed anew in every round, because the result command releases it.
    ASSERT_EQ(cm_GetRequestState(Run(sys(8, +(a->id)))), CM_STATE_DONE);
    cm_Command result = sys(10, +(a->id));
    cm_Put8(&result, CM_PAYLOAD + 1 + 32, t.type);
    EXPECT_EQ(cm_GetRequestState(Run(result)), CM_STATE_DONE);
    EXPECT_EQ(+main_Auftrag[0].type, +t.stored) << +t.type;
    if (t.stored) {
      EXPECT_EQ(+main_Auftrag[0].owner, +(a->id));
    }
  }
  // The player pointer and the mission globals would otherwise carry this test's person into the
  // next one.
  gm_CurrentPlayer = nullptr;
  main_ClearAuftraege();
  main_AuftragModus = MAIN_AUFTRAG_NONE;
}

// The unwinding asks for every screen above the game runner to close and ends its round
// loop as well, the same on every machine.
TEST_F(System, UnwindEndsTheGameAndClosesToTheGameRunner) {
  // The variable is static because a lambda without captures, as the hook is given, can reach no
  // ordinary local. Its initializer runs only once, hence the separate reset.
  static sv_ScreenId closed_to = 0;
  closed_to = 0;
  // The empty runner gives the hook a function of its own, whose screen id is then compared.
  gm_Hook.main_RunGame = [](int32_t) {};
  gm_Hook.sv_CloseScreensTo = [](sv_ScreenId id) { closed_to = id; };
  main_QuitGame = 0;
  cm_Command c;
  cm_ClearCommand(&c, 31);
  EXPECT_EQ(cm_GetRequestState(Run(c)), CM_STATE_DONE);
  EXPECT_EQ(main_QuitGame, 1);
  EXPECT_EQ(closed_to, sv_ScreenIdOf(gm_Hook.main_RunGame));
  gm_ResetHooks();
  main_QuitGame = 0;
}

TEST_F(System, NinthNetSavePairIsDropped) {
  // One pair more than the table holds is sent. The last still reports DONE, so the overflow
  // neither fails nor overwrites an earlier pair.
  for (int i = 0; i < CM_NETSAVE_PAIRS + 1; ++i) EXPECT_EQ(cm_GetRequestState(Run(sys(16, 100 + i, 200 + i))), CM_STATE_DONE);
  for (int i = 0; i < CM_NETSAVE_PAIRS; ++i) {
    EXPECT_EQ(cm_NetSaveChecks[i][0], 100 + i);
    EXPECT_EQ(cm_NetSaveChecks[i][1], 200 + i);
  }
}

// The save request empties the answers of the save before; an answer that comes in after it,
// before this machine's frame driver runs the save, is kept for that save.
TEST_F(System, TheSaveRequestEmptiesTheAnswersAndALaterAnswerStays) {
  EXPECT_EQ(cm_GetRequestState(Run(sys(16, 100, 200))), CM_STATE_DONE);
  EXPECT_EQ(cm_GetRequestState(Run(sys(15, CM_SAVE_AUTO))), CM_STATE_DONE);
  EXPECT_TRUE(cm_SaveRequestPending);
  // A first value of -1 marks a pair as free, and the next answer then lands in pair 0 again.
  for (const auto& pair : cm_NetSaveChecks) EXPECT_EQ(pair[0], -1);
  EXPECT_EQ(cm_GetRequestState(Run(sys(16, 101, 201))), CM_STATE_DONE);
  EXPECT_EQ(cm_NetSaveChecks[0][0], 101);
  EXPECT_EQ(cm_NetSaveChecks[0][1], 201);
  cm_ClearSaveRequest();
}

TEST_F(System, GameSpeedIsClampedAtBothEnds) {
  struct Case {
    int32_t asked;
    uint8_t speed;
  };
  // The clamp has to see the full number: -3 cut down to a byte first would be 253 and end at 4
  // instead of 0.
  for (Case c : {Case{9, 4}, Case{4, 4}, Case{-3, 0}, Case{INT32_MIN, 0}, Case{1, 1}}) {
    Run(sys(CM_SYS_GAME_SPEED, c.asked));
    EXPECT_EQ(cm_GameSpeed, c.speed) << c.asked;
    // The divisor must follow the clamped speed, as the asked value could point outside the table.
    EXPECT_EQ(cm_TickDivisor, cm_SpeedDivisors[c.speed]);
  }
}

TEST_F(System, MasterFlagsFollowTheServer) {
  Run(sys(2, 1));
  EXPECT_EQ(cm_MasterAssigned, 1);
  // The two flags exclude each other, so the mask covers both: setting one must also clear the
  // other.
  EXPECT_EQ(cm_NetGameFlags & (CM_NET_MASTER | CM_NET_NOT_MASTER), CM_NET_MASTER);
  Run(sys(2, 0));
  EXPECT_EQ(cm_NetGameFlags & (CM_NET_MASTER | CM_NET_NOT_MASTER), CM_NET_NOT_MASTER);
}

TEST_F(System, SaveRequestDescriptionIsBoundedAndTheFileComesFromTheKind) {
  struct Case {
    int32_t kind;
    const char* file;
  };
  // Kinds 0 and 1 have fixed file names, and 7 appears as a number in its name. The description
  // sent along has no influence on the file.
  for (Case c : {Case{1, "QUICKSAVE"}, Case{0, "AUTOSAVE"}, Case{7, "VOBRA_SAVEGAME_7"}}) {
    cm_Command cmd = sys(15, c.kind);
    memset(reinterpret_cast<uint8_t*>(&cmd) + CM_PAYLOAD + 5, 'x', 120); // no terminator up to byte 140
    Run(cmd);
    EXPECT_EQ(cm_SaveRequestPending, 1);
    EXPECT_EQ(cm_SaveRequestKind, c.kind);
    EXPECT_STREQ(cm_SaveRequestFile, c.file);
    // The description is cut to leave room for the terminator that the command did not bring.
    EXPECT_EQ(strlen(cm_SaveRequestName), size_t(CM_SAVE_DESC_SIZE - 1));
    cm_ClearSaveRequest();
  }
}

TEST_F(System, TransferBufferTakesOnlyWholeBlocksWithinItsSize) {
  struct Case {
    int32_t size;
    bool accepted;
  };
  // Refused are zero, a negative size, 100 as no multiple of 128, and one block above the maximum.
  for (Case c : {Case{0, false}, Case{-128, false}, Case{100, false}, Case{int32_t(CM_TRANSFER_MAX) + 128, false},
                 Case{256, true}}) {
    EXPECT_EQ(cm_GetRequestState(Run(words(8, c.size))), c.accepted ? CM_STATE_DONE : CM_STATE_FAILED) << c.size;
  }
  ASSERT_NE(cm_TransferBuffer, nullptr);
  EXPECT_EQ(cm_TransferSize, 256u);
  uint8_t block[CM_BLOCK_SIZE];
  // Two blocks of 128 fill the 256 bytes exactly, so the third must fail and leave the fill level
  // at 256.
  for (int i = 0; i < 3; ++i) {
    memset(block, 'a' + i, sizeof block);
    int32_t slot = cm_RequestLoadBlock(block);
    cmt::pump();
    EXPECT_EQ(cm_GetRequestState(slot), i < 2 ? CM_STATE_DONE : CM_STATE_FAILED);
  }
  EXPECT_EQ(cm_TransferFill, 256u);
  EXPECT_EQ(cm_TransferBuffer[0], 'a');
  // The last byte being from the second block shows that blocks are appended, not written over
  // each other.
  EXPECT_EQ(cm_TransferBuffer[255], 'b');
  Run(words(8, 128)); // a new buffer replaces the old one
  EXPECT_EQ(cm_TransferSize, 128u);
  EXPECT_EQ(cm_TransferFill, 0u);
}

TEST_F(System, ChatIsBoundedAndEmptiedAfterSixCodes) {
  std::string six, five;
  for (int i = 0; i < 6; ++i) six += "$Ax";
  // Dropping the first three characters removes one whole code and leaves five. Six codes in the
  // buffer empty it before the new text is added; five are kept and the text follows them.
  five = six.substr(3);
  struct Case {
    std::string before, after;
  };
  for (const Case& c : {Case{six, "hallo"}, Case{five, five + "hallo"}}) {
    // The copy below brings no terminator, so the zeroed buffer has to supply it.
    memset(cm_ChatBuffer, 0, sizeof cm_ChatBuffer);
    memcpy(cm_ChatBuffer, c.before.data(), c.before.size());
    Run(cmd_chat("hallo"));
    EXPECT_EQ(std::string(cm_ChatBuffer), c.after);
  }
  // A text that fills its field without terminator, into a buffer with little room left.
  memset(cm_ChatBuffer, 'y', CM_CHAT_SIZE - 11);
  // The buffer now holds CM_CHAT_SIZE - 11 characters, which leaves room for exactly 10 more and
  // the terminator.
  cm_ChatBuffer[CM_CHAT_SIZE - 11] = 0;
  cm_Command full;
  cm_ClearCommand(&full, 75);
  memset(reinterpret_cast<uint8_t*>(&full) + 48, 'z', CM_CHAT_TEXT);
  Run(full);
  EXPECT_EQ(strlen(cm_ChatBuffer), size_t(CM_CHAT_SIZE - 1));
  EXPECT_EQ(cm_ChatBuffer[CM_CHAT_SIZE - 2], 'z');
}

TEST_F(System, ChatOfAnotherMachineReachesOnlyItsRecipients) {
  gm_Character* me = NewPerson(6);
  ASSERT_NE(me, nullptr);
  gm_CurrentPlayer = me;
  cm_Command c = cmd_chat("an andere");
  Arrive(c);
  EXPECT_STREQ(cm_ChatBuffer, "");
  // Entry 5 is used rather than the first, so the search must go past unused entries of -1 to find
  // this player.
  cm_Put32(&c, 16 + 4 * 5, +(me->id));
  Arrive(c);
  EXPECT_STREQ(cm_ChatBuffer, "an andere");
  gm_CurrentPlayer = nullptr;
}

} // namespace
