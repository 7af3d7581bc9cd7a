// The command section of a full save: received and queued commands, a long payload's parts,
// another machine's open group and the request slots come back so that the walk executes
// what was pending in the same order; older files reset what they lack; broken lists and
// records are refused.
#include <cstring>
#include <functional>
#include <vector>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/savegame/ls_savegame.h"
#include "tests/gamestate/savegame/ls_fixture.h"

namespace {

constexpr const char* kSave = "Gamedata\\Saves\\Cmd.SAV";
constexpr const char* kAgain = "Gamedata\\Saves\\CmdAgain.SAV";
constexpr uint8_t kType = 60; // its executor replaced by the recorder below

std::vector<int32_t> g_ran; // marker byte and long payload length of every command run

// Packs the marker into the low 8 bits and the long payload's length above them, so one number
// shows both: marker 4 with 300 bytes gives 4 + 300 * 256 = 76804.
int32_t record(cm_Command* cmd, cm_RequestSlot*) {
  g_ran.push_back(cmd->payload[0] | int32_t(cm_LongPayloadLength) << 8);
  return 0;
}

cm_Command command(uint8_t type, uint8_t marker) {
  cm_Command c;
  cm_ClearCommand(&c, type);
  c.payload[0] = marker;
  return c;
}

// What was pending, run to the end.
std::vector<int32_t> run_pending() {
  // Emptied first, so that the result holds just what this call ran and two calls can be compared.
  g_ran.clear();
  for (int i = 0; i < 8; ++i) {
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  return g_ran;
}

// The other machine's group end arrives.
std::vector<int32_t> close_group() {
  // Type 6 ends a group as type 5 begins one. Its sender and its Count of 52 continue the begin
  // (50) and the member (51) that Build put in.
  cm_Command end = command(6, 0);
  end.sender = 2;
  end.Count = 52;
  EXPECT_EQ(cm_AddToReceived(&end), 0);
  return run_pending();
}

void put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Reads back what put writes. Each byte is widened before its shift, because a byte of 0x80 or
// more moved up by 24 would not fit a signed int.
uint32_t get(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Runs each test on a filled game with empty command lists and with kType going to the recorder,
// so that the order of execution can be read from g_ran.
class Commands : public SaveGame {
protected:
  void SetUp() override {
    SaveGame::SetUp();
    fx_SaveFill(3);
    cm_Reset();
    cm_RegisterExecutor(kType, record);
    // The test commands carry nothing but a marker, so no validator may judge their payload.
    cm_RegisterValidator(kType, nullptr);
  }
  void TearDown() override {
    // Puts the regular executors back, since cm_Reset leaves a registered one in place and the
    // recorder would stay for later tests.
    cm_RegisterCommands();
    cm_Reset();
    SaveGame::TearDown();
  }
  // Received commands with a hole in the free list, a long payload, another machine's open
  // group, and two requests still queued.
  void Build() {
    for (uint8_t m = 1; m <= 3; ++m) ASSERT_GE(cm_AddRequest(&(cm = command(kType, m))), 0);
    uint8_t data[300];
    for (int i = 0; i < 300; ++i) data[i] = uint8_t(i * 7);
    // The long payload is set just before the request it goes with, marker 4. Its 300 bytes travel
    // in three parts, each taking a received buffer of its own.
    ASSERT_EQ(cm_SetLongPayload(sizeof data, data), 1);
    ASSERT_GE(cm_AddRequest(&(cm = command(kType, 4))), 0);
    // Moves markers 1 to 4 to the received list, so the ones added further down are the only ones
    // still queued.
    cm_SendQueue();
    cm_FreeReceived(cm_NextReceived(cm_FirstReceived())); // marker 2 ran already
    cm_Command begin = command(5, 0), member = command(kType, 9);
    // Sender 2 plays the other machine, and the Counts follow each other. With no end added the
    // group stays open.
    begin.sender = member.sender = 2;
    begin.Count = 50, member.Count = 51;
    ASSERT_EQ(cm_AddToReceived(&begin), 0);
    ASSERT_EQ(cm_AddToReceived(&member), 0);
    for (uint8_t m = 5; m <= 6; ++m) ASSERT_GE(cm_AddRequest(&(cm = command(kType, m))), 0);
    // Distinct values, so that a load which mixes up two of these fields shows.
    cm_MarkedBegin = 3, cm_MarkedEnd = 6;
    cm_LastCharacterId = 11, cm_LastGebaeudeId = 12, cm_LastObjektId = 13;
  }
  cm_Command cm;
};

TEST_F(Commands, PendingCommandsRunInTheSameOrderAfterALoadAndSaveAgainToTheSameBytes) {
  Build();
  // A failed ASSERT inside Build returns from Build alone, so these counts also stop the test on a
  // half-built state.
  ASSERT_EQ(cm_ReceivedCount(), 8); // 1, 3, 4 with three parts, the begin and its member
  ASSERT_EQ(cm_SendListCount(), 2);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  std::vector<uint8_t> first = Plain(kSave);
  // The file ends exactly where the computed layout does, with no byte left over or lacking.
  ASSERT_EQ(first.size(), Layout(LS_FLAG_SAVE).end);
  // Runs after the save, because running uses up the lists.
  std::vector<int32_t> want = run_pending();
  EXPECT_EQ(want, (std::vector<int32_t>{1, 3, 4 | 300 << 8})); // the open group holds the rest
  // With its end there the group's member 9 runs first, then the queued 5 and 6 that waited behind
  // it.
  std::vector<int32_t> rest = close_group();
  EXPECT_EQ(rest, (std::vector<int32_t>{9, 5, 6}));

  fx_SaveFill(4);
  cm_Reset();
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  EXPECT_EQ(cm_ReceivedCount(), 8);
  // Every buffer is on the received or the free list, so eight in the one leave the rest of the
  // pool in the other.
  EXPECT_EQ(cm_FreeCount(), CM_RECEIVE_BUFFERS - 8);
  EXPECT_EQ(cm_SendListCount(), 2);
  // This stays 0 although the other machine's begin waits in the received list: that group is not
  // this machine's own.
  EXPECT_EQ(cm_GroupOpen(), 0);
  EXPECT_EQ(cm_MarkedEnd, 6);
  EXPECT_EQ(cm_LastObjektId, 13);
  // Saved again before anything runs, as running would change the lists and so the bytes.
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kAgain, LS_FLAG_SAVE), 1);
  EXPECT_EQ(ls_FirstDiff(Plain(kAgain), first), "");
  EXPECT_EQ(run_pending(), want);
  EXPECT_EQ(close_group(), rest);
  EXPECT_EQ(cm_FreeCount(), CM_RECEIVE_BUFFERS);
  // The lists go on where they stood: a new request takes a buffer and runs.
  ASSERT_GE(cm_AddRequest(&(cm = command(kType, 7))), 0);
  EXPECT_EQ(run_pending(), std::vector<int32_t>{7});
}

TEST_F(Commands, AnOlderFileCarriesAQuarterOfTheRingAndTheSlotsAndTheRestIsReset) {
  Build();
  // Entry 20000 lies past the quarter an older file carries, so its pending state and type must be
  // gone after the load.
  cm_RequestSlots[20000] = {CM_STATE_PENDING, CM_RESULT_NONE, 20000, 0};
  cm_SendRing[20000].type = kType;
  ASSERT_EQ(fx_SaveAt(65595, kSave, LS_FLAG_SAVE), 1);
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  EXPECT_EQ(+cm_RequestSlots[20000].state, CM_STATE_DONE);
  EXPECT_EQ(+cm_RequestSlots[20000].number, -1);
  EXPECT_EQ(+cm_SendRing[20000].type, 0);
  // The two queued requests lie in the part the file does carry and are still waiting.
  EXPECT_EQ(cm_SendListCount(), 2);
  EXPECT_EQ(+cm_RequestSlots[cm_RequestCount].state, CM_STATE_PENDING);
}

TEST_F(Commands, ASaveWhileAGroupOfThisMachineIsOpenIsRefused) {
  ASSERT_GE(cm_AddRequest(&(cm = command(5, 0))), 0);
  EXPECT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 0);
  // Type 6 closes the group that type 5 opened, and the same save then succeeds.
  ASSERT_GE(cm_AddRequest(&(cm = command(6, 0))), 0);
  EXPECT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
}

struct Craft {
  const char* what;
  std::function<void(std::vector<uint8_t>&, size_t section)> apply;
};

// The two links are the last 8 bytes of a record: 145 + 4 = 149 and 149 + 4 = 153. A link is an
// entry's index, so entry 2 of the pool starts 306 bytes into the section.
constexpr size_t kRec = 153, kPrev = 145, kNext = 149;
constexpr size_t kHeads = CM_RECEIVE_BUFFERS * kRec; // received head, then free head
constexpr size_t kRing = kHeads + 8;
constexpr size_t kSendHead = kRing + size_t(CM_SEND_RING) * kRec;
// Request slots take 10 bytes each, the state in byte 0 and the kind in byte 1, so 10 * 5 below is
// slot 5.
constexpr size_t kSlots = kSendHead + 8;

TEST_F(Commands, BrokenListsAndRecordsAreRefused) {
  Build();
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  std::vector<uint8_t> good = Plain(kSave);
  size_t at = Layout(LS_FLAG_SAVE).commands;
  uint32_t received = get(good, at + kHeads), free_head = get(good, at + kHeads + 4);
  uint32_t send = get(good, at + kSendHead);
  // The cases use these heads as indexes into the bytes, so both must name a real entry before any
  // offset is computed from them.
  ASSERT_LT(received, uint32_t(CM_RECEIVE_BUFFERS));
  ASSERT_LT(send, uint32_t(CM_SEND_RING));
  // Each case breaks one rule: heads and links stay in range, a previous link names the entry
  // before it, no list runs in a circle, and each pool buffer is on exactly one of the two lists.
  // Types are checked even in ring entries that are on no list, such as 30000.
  const Craft crafts[] = {
      {"received head outside the pool", [](auto& b, size_t s) { put(b, s + kHeads, CM_RECEIVE_BUFFERS); }},
      {"send head outside the ring", [](auto& b, size_t s) { put(b, s + kSendHead, CM_SEND_RING); }},
      {"a received link back to its head",
       [&](auto& b, size_t s) {
         // Follows the head's link to the second entry and points that one back at the head, which
         // makes a circle of two.
         uint32_t second = get(b, s + received * kRec + kNext);
         put(b, s + second * kRec + kNext, received);
       }},
      {"a received link outside the pool",
       [&](auto& b, size_t s) { put(b, s + received * kRec + kNext, 0x7fff0000); }},
      {"a previous link that names another entry",
       [&](auto& b, size_t s) {
         uint32_t second = get(b, s + received * kRec + kNext);
         // The second entry's previous link should name the head; here it names the entry itself.
         put(b, s + second * kRec + kPrev, second);
       }},
      {"a send entry linked to itself", [&](auto& b, size_t s) { put(b, s + kRing + send * kRec + kNext, send); }},
      {"the free list entering the received list", [&](auto& b, size_t s) { put(b, s + kHeads + 4, received); }},
      {"a free buffer cut off both lists",
       [&](auto& b, size_t s) { put(b, s + kHeads + 4, get(b, s + free_head * kRec + kNext)); }},
      {"a free list that comes back to itself",
       [&](auto& b, size_t s) { put(b, s + free_head * kRec + kNext, free_head); }},
      {"a type above the table", [&](auto& b, size_t s) { b[s + received * kRec] = CM_TYPES; }},
      {"a type above the table on no list", [&](auto& b, size_t s) { b[s + kRing + 30000 * kRec] = 200; }},
      {"a request slot's state above 2", [](auto& b, size_t s) { b[s + kSlots + 10 * 5] = 3; }},
      {"a request slot's kind above 9", [](auto& b, size_t s) { b[s + kSlots + 10 * 5 + 1] = 10; }},
  };
  // The running game's lists come back whole after every refusal.
  const int32_t received_n = cm_ReceivedCount(), free_n = cm_FreeCount();
  ASSERT_EQ(received_n, 8);
  for (const Craft& c : crafts) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    c.apply(bad, at);
    EXPECT_EQ(fx_SaveLoadBytes(bad), 0);
    // A refused file must not leave its own lists behind, not even when the fault lies near the
    // end of the section.
    EXPECT_EQ(cm_ReceivedCount(), received_n);
    EXPECT_EQ(cm_FreeCount(), free_n);
  }
  // The same bytes without a change load, so the refusals were due to the cases and not to the
  // file.
  ASSERT_EQ(fx_SaveLoadBytes(good), 1);
  EXPECT_EQ(cm_ReceivedCount(), 8);
}

} // namespace
