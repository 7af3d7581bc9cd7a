// Execution: the walk's order, incomplete and broken chains, groups, the lost connection and
// marked ranges.
#include "gamestate/gm_hooks.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "units/net/net.h"

namespace {

using cmt::arrived;
using cmt::Layer;
using cmt::make;
using cmt::part;
using cmt::pump;
using cmt::ran;

void add(const cm_Command& c) { ASSERT_EQ(cm_AddToReceived(&c), 0); }

std::vector<int32_t> counts() {
  std::vector<int32_t> v;
  for (const cmt::Ran& r : ran()) v.push_back(r.Count);
  return v;
}

TEST_F(Layer, IncompleteCommandHoldsTheWalk) {
  add(arrived(38, 1, 5, 6));
  add(arrived(49, 2, 1)); // another machine's command behind it
  cm_ExecCommand();
  EXPECT_TRUE(ran().empty());
  add(part(1, 6, 7, 200));
  cm_ExecCommand();
  EXPECT_TRUE(ran().empty()); // 200 bytes need a second part
  add(part(1, 7, 0));
  cm_ExecCommand();
  ASSERT_EQ(counts(), (std::vector<int32_t>{5, 1}));
  EXPECT_EQ(ran()[0].long_length, 200u);
  EXPECT_EQ(cm_ReceivedCount(), 0);
}

// A sync message of the sender, as the server relays it.
cm_Command sync(uint8_t sender, int32_t count) { return arrived(32, sender, count, 0, 14); }

TEST_F(Layer, BrokenChainsAreDroppedAlike) {
  struct Case {
    const char* what;
    std::vector<cm_Command> arrive;
    std::vector<int32_t> ran;
  };
  const Case cases[] = {
      {"a later command of the sender", {arrived(38, 1, 5, 6), arrived(49, 1, 8)}, {8}},
      {"longer than 1022", {arrived(38, 1, 5, 6), part(1, 6, 7, 1023), arrived(49, 2, 3)}, {3}},
      {"the chain ends short", {arrived(38, 1, 5, 6), part(1, 6, 0, 200), arrived(49, 2, 3)}, {3}},
      {"a part out of order", {arrived(38, 1, 5, 6), part(1, 7, 0), part(1, 6, 7, 200)}, {}},
      {"an earlier sync of the sender passes", {arrived(38, 1, 5, 6), sync(1, 4), part(1, 6, 0, 50)}, {5, 4}},
      // The sender's next record settles the chain, whatever counts it carries.
      {"the sender's next command with a lower count", {arrived(38, 1, 5, 6), arrived(49, 1, 3)}, {3}},
      {"a command claiming the highest count", {arrived(38, 1, INT32_MAX, 6), arrived(49, 1, 8)}, {8}},
      {"a chain that names a part far off", {arrived(38, 1, 5, 900000), arrived(49, 1, 6)}, {6}},
      {"the sender's next record is another chain's part", {arrived(38, 1, 5, 6), part(1, 9, 0, 50)}, {}},
      {"an earlier record other than a sync", {arrived(38, 1, 5, 6), arrived(49, 1, 4), part(1, 6, 0, 50)}, {4}},
      {"a later sync of the sender", {arrived(38, 1, 5, 6), sync(1, 7), part(1, 6, 0, 50)}, {7}},
      {"a part lost mid-chain", {arrived(38, 1, 5, 6), part(1, 6, 7, 200), arrived(49, 2, 3), arrived(49, 1, 8)},
       {3, 8}},
      {"another machine's records wait behind it",
       {arrived(38, 1, 5, 6), arrived(49, 2, 3), arrived(49, 1, 9), arrived(49, 2, 4)}, {3, 9, 4}},
  };
  cm_RegisterExecutor(32, cmt::record_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ran().clear();
    cm_Command first = c.arrive[0];
    first.slot = 123; // this machine's own request
    cm_RequestSlots[123].state = CM_STATE_PENDING;
    add(first);
    for (size_t i = 1; i < c.arrive.size(); ++i) add(c.arrive[i]);
    const int32_t dropped = cm_DroppedChains;
    cm_ExecCommand();
    EXPECT_EQ(counts(), c.ran);
    EXPECT_EQ(cm_ReceivedCount(), 0);
    EXPECT_EQ(cm_FreeCount(), CM_RECEIVE_BUFFERS);
    const bool broken = c.ran.empty() || c.ran[0] != 5;
    EXPECT_EQ(cm_GetRequestState(123), broken ? CM_STATE_FAILED : CM_STATE_DONE);
    EXPECT_EQ(cm_DroppedChains - dropped, broken ? 1 : 0); // each drop is counted
  }
}

// A pass told to stop behind one of this machine's slots runs up to and including that
// command; what lies behind waits for the next pass. Other machines' commands (slot -1) never
// stop it.
TEST_F(Layer, PassStopsBehindTheGivenSlot) {
  struct Case {
    const char* what;
    int32_t stop;
    std::vector<int32_t> first, second;
  };
  const Case cases[] = {
      {"behind the own command", 77, {1, 5}, {2, 3}},
      {"no stop", -1, {1, 5, 2, 3}, {}},
      {"a slot not in the list", 78, {1, 5, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ran().clear();
    cm_Command own = arrived(50, 1, 5);
    own.slot = 77;
    cm_RequestSlots[77].state = CM_STATE_PENDING;
    add(arrived(49, 2, 1));
    add(own);
    add(arrived(51, 2, 2));
    add(arrived(52, 3, 3));
    cm_ExecCommand(c.stop);
    EXPECT_EQ(counts(), c.first);
    EXPECT_EQ(cm_GetRequestState(77), CM_STATE_DONE);
    ran().clear();
    cm_ExecCommand(c.stop);
    EXPECT_EQ(counts(), c.second);
    EXPECT_EQ(cm_ReceivedCount(), 0);
  }
}

int g_validated[CM_TYPES];
int32_t accept(cm_Command* cmd) {
  ++g_validated[cmd->type];
  return 0;
}
int32_t reject(cm_Command* cmd) {
  ++g_validated[cmd->type];
  return 1;
}

class Groups : public Layer {
 protected:
  void SetUp() override {
    Layer::SetUp();
    for (int& v : g_validated) v = 0;
    cm_RegisterValidator(40, accept);
    cm_RegisterValidator(41, reject);
    cm_RegisterValidator(42, accept);
  }
  int32_t request(uint8_t type) {
    cm_Command c = make(type);
    return cm_AddRequest(&c);
  }
};

TEST_F(Groups, EmptyGroupIsAccepted) {
  int32_t begin = request(5), end = request(6);
  ASSERT_GE(begin, 0);
  ASSERT_GE(end, 0);
  pump();
  EXPECT_EQ(cm_GetRequestState(begin), CM_STATE_DONE);
  EXPECT_EQ(cm_GetRequestState(end), CM_STATE_DONE);
}

TEST_F(Groups, RejectedMemberFailsEverySlotWithoutLaterValidators) {
  cm_MarkRequestsBegin();
  int32_t slots[] = {request(5), request(40), request(41), request(42), request(6)};
  cm_MarkRequestsEnd();
  for (int32_t s : slots) ASSERT_GE(s, 0);
  pump();
  for (int32_t s : slots) EXPECT_EQ(cm_GetRequestState(s), CM_STATE_FAILED);
  EXPECT_EQ(g_validated[40], 1);
  EXPECT_EQ(g_validated[41], 1);
  EXPECT_EQ(g_validated[42], 0);
  EXPECT_TRUE(ran().empty()); // nothing of the group happened
  EXPECT_EQ(cm_GetMarkedRequestsState(), -1);
}

TEST_F(Groups, GroupHoldsWhatComesBehindUntilItsEnd) {
  add(arrived(5, 1, 10));
  add(arrived(40, 1, 11));
  add(arrived(49, 2, 3)); // another machine's, relayed between: it waits with the group
  cm_ExecCommand();
  EXPECT_TRUE(ran().empty());
  add(arrived(6, 1, 12));
  add(arrived(50, 2, 4));
  cm_ExecCommand();
  EXPECT_EQ(counts(), (std::vector<int32_t>{11, 3, 4}));
  EXPECT_EQ(g_validated[40], 1);
}

// The server relays the other machines' records, their syncs too, between a group's begin
// and its end: only the sender's own records are the group. Another machine's command is not
// validated or rejected with it, and another machine's group end does not close it.
TEST_F(Groups, OnlyTheSendersRecordsAreTheGroup) {
  struct Case {
    const char* what;
    uint8_t member; // the sender's member: 40 accepted, 41 rejected
    std::vector<int32_t> ran;
  };
  const Case cases[] = {
      {"accepted", 40, {11, 3, 4, 7}},
      {"rejected", 41, {3, 4, 7}},
  };
  cm_RegisterExecutor(32, cmt::record_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ran().clear();
    for (int& v : g_validated) v = 0;
    cm_Command own_sync = sync(2, 4);
    own_sync.slot = 300; // this machine's sync inside the other machine's group
    cm_RequestSlots[300].state = CM_STATE_PENDING;
    add(arrived(5, 1, 10));
    add(arrived(c.member, 1, 11));
    add(arrived(41, 2, 3)); // its validator would reject: it is no member
    add(own_sync);
    add(arrived(5, 3, 5)); // a third machine's group, closed first
    add(arrived(6, 3, 6));
    cm_ExecCommand();
    EXPECT_TRUE(ran().empty()); // the first group's end has not come
    EXPECT_EQ(cm_GetRequestState(300), CM_STATE_PENDING);
    add(arrived(6, 1, 12));
    add(arrived(50, 3, 7));
    cm_ExecCommand();
    EXPECT_EQ(counts(), c.ran);
    EXPECT_EQ(g_validated[c.member], 1);
    EXPECT_EQ(g_validated[41], c.member == 41 ? 1 : 0); // the other machine's never
    EXPECT_EQ(cm_GetRequestState(300), CM_STATE_DONE);
    EXPECT_EQ(cm_ReceivedCount(), 0);
  }
}

// The server holds a machine's sync until every machine has sent one, so the sync it queued
// before a group may be relayed inside that group: it runs, whatever becomes of the group; a
// sync queued inside the group is a member.
TEST_F(Groups, ASyncQueuedBeforeTheGroupIsNoMember) {
  struct Case {
    const char* what;
    int32_t sync_count;
    uint8_t state;
  };
  const Case cases[] = {{"queued before the begin", 9, CM_STATE_DONE}, {"queued inside", 11, CM_STATE_FAILED}};
  cm_RegisterExecutor(32, cmt::record_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ran().clear();
    cm_Command own_sync = sync(1, c.sync_count);
    own_sync.slot = 301;
    cm_RequestSlots[301].state = CM_STATE_PENDING;
    add(arrived(5, 1, 10));
    add(own_sync);
    add(arrived(41, 1, 12)); // rejected: the group with it
    add(arrived(6, 1, 13));
    cm_ExecCommand();
    EXPECT_EQ(cm_GetRequestState(301), c.state);
    EXPECT_EQ(cm_ReceivedCount(), 0);
  }
}

TEST_F(Groups, AnEndMarkedBrokenRejectsWithoutValidating) {
  add(arrived(5, 1, 10));
  add(arrived(40, 1, 11));
  cm_Command end = arrived(6, 1, 12);
  end.payload[CM_GROUP_BROKEN_OFFSET - CM_PAYLOAD] = 1;
  add(end);
  cm_ExecCommand();
  EXPECT_TRUE(ran().empty());
  EXPECT_EQ(g_validated[40], 0);
  EXPECT_EQ(cm_ReceivedCount(), 0);
}

// A group that cannot reserve its room is not started: its members and its end are refused.
TEST_F(Groups, NoRoomStartsNoGroup) {
  for (int i = 0; i < 32767 - 100; ++i) ASSERT_GE(request(49), 0);
  EXPECT_EQ(request(5), -1);
  EXPECT_EQ(request(40), -1);
  EXPECT_EQ(request(6), -1);
  EXPECT_EQ(cm_GroupOpen(), 0);
  EXPECT_GE(request(49), 0); // outside a group requests go on
}

// A member beyond the reserved room is refused, and the group's end tells every machine.
TEST_F(Groups, RefusedMemberRejectsTheGroup) {
  cm_MarkRequestsBegin();
  ASSERT_GE(request(5), 0);
  for (int i = 0; i < CM_GROUP_ROOM - 2; ++i) ASSERT_GE(request(40), 0) << i;
  EXPECT_EQ(request(40), -1);
  int32_t end = request(6);
  cm_MarkRequestsEnd();
  ASSERT_GE(end, 0);
  EXPECT_EQ(cm_SendRing[end].payload[CM_GROUP_BROKEN_OFFSET - CM_PAYLOAD], 1);
  pump();
  EXPECT_TRUE(ran().empty());
  EXPECT_EQ(g_validated[40], 0);
  EXPECT_EQ(cm_GetMarkedRequestsState(), -1);
}

TEST_F(Layer, LostConnectionFailsEveryRequestAndUnwindsOnce) {
  cm_Command cmd = make(49);
  int32_t done = cm_AddRequest(&cmd);
  pump();
  int32_t received = cm_AddRequest(&cmd);
  cm_SendQueue(); // in the received list, not executed
  int32_t queued = cm_AddRequest(&cmd);
  nt_ConnLost = 1;
  EXPECT_EQ(cm_AddRequest(&cmd), -1);
  pump();
  EXPECT_EQ(cm_GetRequestState(done), CM_STATE_FAILED);
  EXPECT_EQ(cm_GetRequestState(received), CM_STATE_FAILED);
  EXPECT_EQ(cm_GetRequestState(queued), CM_STATE_FAILED);
  EXPECT_EQ(cm_SendListCount(), 0);
  for (int32_t s = 0; s < CM_REQUEST_SLOTS; ++s) ASSERT_EQ(cm_GetRequestState(s), CM_STATE_FAILED);
  EXPECT_EQ(cm_ReceivedCount(), 0);
  EXPECT_EQ(main_QuitGame, 1);
  cm_ExecCommand();
  EXPECT_EQ(cm_UnwindCount, 1);
  EXPECT_EQ(ran().size(), 1u); // only what ran before the loss
}

// The shell is reached only through its hook entries: the unwind closes the screens down
// to the installed round loop.
TEST_F(Layer, LostConnectionClosesScreensThroughTheHookTable) {
  static sv_ScreenId closed_to = 0;
  static int32_t closes = 0;
  closed_to = 0;
  closes = 0;
  gm_Hook.main_RunGame = [](int32_t) {};
  gm_Hook.sv_CloseScreensTo = [](sv_ScreenId loop) {
    closed_to = loop;
    ++closes;
  };
  main_QuitGame = 0;
  nt_ConnLost = 1;
  pump();
  pump();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(closed_to, sv_ScreenIdOf(gm_Hook.main_RunGame));
  gm_ResetHooks();
  main_QuitGame = 0;
}

TEST_F(Layer, MarkedRanges) {
  cm_MarkRequestsBegin();
  cm_MarkRequestsEnd();
  EXPECT_EQ(cm_GetMarkedRequestsState(), 1); // empty
  struct Case {
    uint8_t type; // 10's executor comes later: its slot stays at 2
    int want;
  };
  for (Case c : {Case{49, 1}, Case{10, -1}}) {
    cm_MarkRequestsBegin();
    cm_Command a = make(49), b = make(c.type);
    cm_AddRequest(&a);
    cm_AddRequest(&b);
    EXPECT_EQ(cm_MarkRequestsEnd() - cm_MarkedBegin, 2);
    EXPECT_EQ(cm_GetMarkedRequestsState(), 0);
    pump();
    EXPECT_EQ(cm_GetMarkedRequestsState(), c.want);
  }
}

} // namespace
