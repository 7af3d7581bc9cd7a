// The action table, commands 28 and 29, the registry, the runners and the query.
#include <cstring>
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_tick.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_executors.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "platform/mem.h"
#include "units/net/net.h"
#include "tests/gamestate/commands/cm_sys_fixture.h"

namespace {

constexpr uint8_t kTest = 2;    // a stub type the tests give recording handlers
constexpr uint8_t kActive = 22; // a type that ends when its person is inactive

std::vector<int32_t> runs;   // serials in the order the run handler saw them
std::vector<int32_t> phases; // phases the run handler saw
std::vector<int32_t> pendings; // the pending changes the run handler saw
HE* victim = nullptr;        // freed by the next run
bool stay_due = false;       // the run handler leaves next_run in the past

void rec_alloc(HE*) {}
void rec_run(HE* a) {
  runs.push_back(a->serial);
  phases.push_back(a->phase);
  pendings.push_back(a->pending_change);
  if (victim) {
    he_Free(victim);
    victim = nullptr;
  }
  if (!stay_due) {
    a->next_run = gm_CurrentDate;
    gm_AddTime(&a->next_run, 1, 0, 0);
  }
}

class Actions : public cms::Executors {
 protected:
  void SetUp() override {
    Executors::SetUp();
    ASSERT_EQ(he_Init(), 0);
    for (uint8_t t : {kTest, kActive, uint8_t(HE_MESSAGEBOX), uint8_t(12), uint8_t(13)}) he_Register(t, rec_alloc, rec_run);
    runs.clear();
    phases.clear();
    pendings.clear();
    victim = nullptr;
    stay_due = false;
    he_NextSerial = 0;
  }
  void TearDown() override {
    he_Exit();
    Executors::TearDown();
  }

  static HE_request Request(uint8_t type, uint8_t flags, int32_t person = -1) {
    HE_request r;
    memset(&r, 0, sizeof r);
    r.type = type;
    r.flags = flags;
    r.person_id = person;
    r.owner = 77;
    for (int i = 0; i < 6; ++i) r.param[i] = 100 + i;
    for (int32_t& p : r.participant) p = -1;
    for (int i = 0; i < HE_TYPE_DATA_SIZE; ++i) r.data[i] = uint8_t(i);
    return r;
  }

  // Runs command 28 with the request (and texts) as its payload, as this machine's request
  // or another's, with or without a connection; the slot's state.
  static uint8_t Exec28(const HE_request& r, bool connected = false, bool own = true, const void* text = nullptr,
                        uint32_t text_length = 0, int32_t net_id = 0, uint32_t payload_length = 0) {
    memcpy(cm_LongPayload, &r, sizeof r);
    if (text_length) memcpy(cm_LongPayload + sizeof r, text, text_length);
    cm_LongPayloadLength = payload_length ? payload_length : uint32_t(sizeof r) + text_length;
    cm_Command cmd;
    cm_ClearCommand(&cmd, 28);
    cm_Put32(&cmd, 16, net_id);
    cmd.length = cm_GetCommandSize(&cmd);
    cm_RequestSlot slot{CM_STATE_FAILED, CM_RESULT_NONE, 1, 0};
    int saved = nt_Socket;
    if (connected) nt_Socket = 1000; // never written to: the executor only asks whether it is open
    cm_TakeNetId(&cmd);
    cm_ExAllocHE(&cmd, own ? &slot : nullptr);
    nt_Socket = saved;
    return slot.state;
  }

  HE* Make(uint8_t flags = 0x01, int32_t person = -1, uint8_t type = kTest) {
    HE_request r = Request(type, flags, person);
    return he_Create(&r);
  }
};

// ---- command 28: the flag rules ----

TEST_F(Actions, FlagRules) {
  enum Who : uint8_t { kNone, kMissing, k3, k6, k7 };
  struct Case {
    bool connected, own;
    uint8_t flags;
    Who who;
    bool created;
    uint8_t flags_after;
  } cases[] = {
      {false, true, 0x01, k7, true, 0x01},   // single player: the restricted bit has no effect
      {false, true, 0x02, k3, true, 0x02},   // the only copy decides
      {false, true, 0x01, kMissing, false, 0},
      {true, true, 0x01, k3, true, 0x01},    // a computer person's: on the requester only
      {true, false, 0x01, k3, false, 0},
      {true, false, 0x01, k6, true, 0x01},   // this machine's head, whoever sent it
      {true, true, 0x01, k6, true, 0x01},
      {true, true, 0x01, k7, false, 0},      // never for another machine's head
      {true, false, 0x01, k7, false, 0},
      {true, true, 0x01, kMissing, false, 0},
      {true, true, 0x01, kNone, false, 0},
      {true, true, 0x02, k3, true, 0x02},
      {true, false, 0x02, k3, true, 0x04},   // the other machines follow
      {true, false, 0x02, k7, true, 0x04},
      {true, false, 0x0a, kNone, true, 0x0c},
      {true, false, 0x12, kNone, true, 0x14},
      {true, false, 0x09, k6, true, 0x09},
      {true, true, 0x11, k3, true, 0x11},
  };
  OpenModel();
  gm_Character* p3 = NewPerson(3);
  gm_Character* p6 = NewPerson(6);
  gm_Character* p7 = NewPerson(7);
  ASSERT_TRUE(p3 && p6 && p7);
  int32_t net_id = 5000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << " who " << int(c.who) << " connected " << c.connected
                                    << " own " << c.own);
    int32_t id = c.who == kNone ? -1 : c.who == kMissing ? 4711 : c.who == k3 ? p3->id : c.who == k6 ? p6->id : p7->id;
    int32_t before = he_LiveCount;
    int32_t local = he_NextSerial;
    ++net_id;
    uint8_t state = Exec28(Request(kTest, c.flags, id), c.connected, c.own, nullptr, 0, net_id);
    EXPECT_EQ(he_LiveCount, before + (c.created ? 1 : 0));
    if (c.own) {
      EXPECT_EQ(state, c.created ? CM_STATE_DONE : CM_STATE_FAILED);
    }
    if (!c.created) continue;
    int32_t serial = c.connected ? net_id : local;
    HE* a = he_FindSerial(serial);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, c.flags_after);
    EXPECT_EQ(he_NextSerial, serial + 1);
    if (id == -1) {
      EXPECT_EQ(a->character_slot, HE_NO_CHARACTER);
      EXPECT_EQ(a->character_id, -1);
    } else {
      EXPECT_EQ(a->character_id, id);
    }
  }
}

TEST_F(Actions, CreationCopiesTheRequest) {
  HE_request r = Request(kTest, 0x01);
  r.start_date = {3, 4, 5, 6};
  ASSERT_EQ(Exec28(r), CM_STATE_DONE);
  HE* a = he_FromRef(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->owner, 77);
  EXPECT_EQ(a->param[0], 100);
  EXPECT_EQ(a->param[5], 105);
  // Words 6 to 11 are the raw request bytes 40 to 63.
  EXPECT_EQ(memcmp(a->param + 6, reinterpret_cast<const uint8_t*>(&r) + 40, 24), 0);
  EXPECT_EQ(+(a->start_date.round), 3);
  EXPECT_EQ(+(a->next_run.round), 0);
  EXPECT_EQ(a->pending_change, -1);
  EXPECT_EQ(a->event_slot, -1);
  EXPECT_EQ(a->icon, -1);
  EXPECT_EQ(a->data[159], 159);
}

TEST_F(Actions, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    uint8_t type, flags;
    int32_t person;
    int fill; // 0 nothing, 1 a full table, 2 a full event list
  } cases[] = {
      {"type 0", 0, 0x01, -1, 0},         {"type 29", 29, 0x01, -1, 0},
      {"type 136", 136, 0x01, -1, 0},     {"type 255", 255, 0x01, -1, 0},
      {"no flags", kTest, 0x00, -1, 0},   {"follower asked", kTest, 0x04, -1, 0},
      {"two copies", kTest, 0x03, -1, 0}, {"plain event bar", kTest, 0x08, -1, 0},
      {"plain round", kTest, 0x10, -1, 0}, {"bar and round", kTest, 0x19, -1, 0},
      {"missing person", kTest, 0x01, 4711, 0}, {"full table", kTest, 0x01, -1, 1},
      {"full event list", kTest, 0x09, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    he_FreeAll();
    if (c.fill == 1) {
      for (int i = 0; i < HE_MAX; ++i) ASSERT_NE(Make(i < HE_RESTRICTED_MAX ? 0x01 : 0x02), nullptr);
    }
    if (c.fill == 2) {
      for (int i = 0; i < HE_EVENT_LIST; ++i) ASSERT_NE(Make(i % 2 ? 0x09 : 0x0a), nullptr);
    }
    int32_t live = he_LiveCount, last = Handlungen_LAST, serial = he_NextSerial, bar = he_EventListLast;
    EXPECT_EQ(Exec28(Request(c.type, c.flags, c.person)), CM_STATE_FAILED);
    EXPECT_EQ(he_LiveCount, live);
    EXPECT_EQ(Handlungen_LAST, last);
    EXPECT_EQ(he_NextSerial, serial);
    EXPECT_EQ(he_EventListLast, bar);
    EXPECT_EQ(he_OrderCount(), live);
  }
}

TEST_F(Actions, RestrictedActionsLeaveTheSharedOnesTheirShareOfTheTable) {
  // One machine's restricted actions never take the room of a shared action the others make.
  struct Case {
    const char* what;
    uint8_t flags;
    int count;
  } cases[] = {{"slots", 0x01, HE_RESTRICTED_MAX}, {"event list", 0x09, HE_EVENT_LIST / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    he_FreeAll();
    for (int i = 0; i < c.count; ++i) ASSERT_NE(Make(c.flags), nullptr);
    EXPECT_EQ(Make(c.flags), nullptr);
    const uint8_t shared = uint8_t((c.flags & ~HE_FLAG_RESTRICTED) | HE_FLAG_DECIDING);
    const int room = c.flags & HE_FLAG_EVENTBAR ? HE_EVENT_LIST - c.count : HE_MAX - c.count;
    for (int i = 0; i < room; ++i) ASSERT_NE(Make(shared), nullptr) << i;
    EXPECT_EQ(Make(shared), nullptr);
  }
  he_FreeAll();
}

// The serial counter never runs past its range: not from the last serial, not from a value a
// peer's command carries, and a counter outside the range creates nothing.
TEST_F(Actions, TheSerialCounterStaysInItsRange) {
  struct Case {
    const char* what;
    int32_t counter;  // before the command
    bool connected;
    int32_t net_id;   // the command's id field
    bool created;
    int32_t serial, after; // the action's serial, the counter after
  } cases[] = {
      {"the last serial", HE_LAST_SERIAL, false, 0, true, HE_LAST_SERIAL, INT32_MAX},
      {"past the last serial", INT32_MAX, false, 0, false, 0, INT32_MAX},
      {"a counter below 0", -1, false, 0, false, 0, -1},
      {"the lowest counter", INT32_MIN, false, 0, false, 0, INT32_MIN},
      {"a peer's id", 3, true, 40, true, 40, 41},
      {"a peer's last serial", 3, true, HE_LAST_SERIAL, true, HE_LAST_SERIAL, INT32_MAX},
      {"a peer's id at the top", 3, true, INT32_MAX, true, 3, 4},
      {"a peer's id below 0", 3, true, -1, true, 3, 4},
      {"a peer's lowest id", 3, true, INT32_MIN, true, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    he_FreeAll();
    he_NextSerial = c.counter;
    EXPECT_EQ(Exec28(Request(kTest, 0x02), c.connected, true, nullptr, 0, c.net_id),
              c.created ? CM_STATE_DONE : CM_STATE_FAILED);
    EXPECT_EQ(he_LiveCount, c.created ? 1 : 0);
    if (c.created) EXPECT_NE(he_FindSerial(c.serial), nullptr);
    EXPECT_EQ(he_NextSerial, c.after);
    // Nothing more comes of a counter at the top.
    if (c.after == INT32_MAX) {
      HE_request r = Request(kTest, 0x01);
      EXPECT_EQ(he_Create(&r), nullptr);
      EXPECT_EQ(he_NextSerial, INT32_MAX);
    }
  }
}

TEST_F(Actions, ShortRequestPayloadFails) {
  EXPECT_EQ(Exec28(Request(kTest, 0x01), false, true, nullptr, 0, 0, 247), CM_STATE_FAILED);
  EXPECT_EQ(he_LiveCount, 0);
}

TEST_F(Actions, AllocHandlerThatFreesItsAction) {
  for (uint8_t type : {uint8_t(5), uint8_t(45)}) {
    SCOPED_TRACE(int(type));
    int32_t blocks = m_GetStats().cur_blocks;
    int32_t req = cm_RequestAllocHE(nullptr);
    EXPECT_EQ(req, -1);
    HE_request r = Request(type, 0x01);
    req = cm_RequestAllocHE(&r);
    cmt::pump();
    EXPECT_EQ(cm_GetRequestState(req), CM_STATE_DONE);
    EXPECT_EQ(cm_RequestSlots[req].kind, CM_RESULT_NONE);
    EXPECT_EQ(cm_GetRequestResult(req), 0u);
    EXPECT_EQ(he_LiveCount, 0);
    EXPECT_EQ(he_Table[0].type, 0);
    EXPECT_EQ(he_OrderCount(), 0);
    EXPECT_EQ(m_GetStats().cur_blocks, blocks);
  }
  // A message box whose handler refuses it: no text is left behind.
  he_Register(HE_MESSAGEBOX, he_FreeAtOnce, he_FreeAtOnce);
  int32_t blocks = m_GetStats().cur_blocks;
  EXPECT_EQ(Exec28(Request(HE_MESSAGEBOX, 0x01), false, true, "hi", 3), CM_STATE_DONE);
  EXPECT_EQ(he_LiveCount, 0);
  EXPECT_EQ(m_GetStats().cur_blocks, blocks);
}

TEST_F(Actions, MessageTexts) {
  std::string long_text(774, 'x');
  long_text.back() = '\0';
  std::string too_long(775, 'x');
  too_long.back() = '\0';
  struct Case {
    const char* what;
    std::string bytes;
    bool second;
    bool ok;
    std::string expect;
  } cases[] = {
      {"one text", std::string("abc\0", 4), false, true, std::string("abc\0", 4)},
      {"one text, more behind", std::string("abc\0def\0", 8), false, true, std::string("abc\0", 4)},
      {"two texts", std::string("ab\0cde\0", 7), true, true, std::string("ab\0cde\0", 7)},
      {"no terminator", "abc", false, false, ""},
      {"second missing", std::string("abc\0", 4), true, false, ""},
      {"second cut", std::string("abc\0de", 6), true, false, ""},
      {"no text", "", false, false, ""},
      {"774 bytes", long_text, false, true, long_text},
      {"775 bytes", too_long, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    he_FreeAll();
    HE_request r = Request(HE_MESSAGEBOX, 0x01);
    r.data[HE_DATA_BOX_FLAGS] = c.second ? HE_BOX_SECOND_TEXT : 0;
    EXPECT_EQ(Exec28(r, false, true, c.bytes.data(), uint32_t(c.bytes.size())), c.ok ? CM_STATE_DONE : CM_STATE_FAILED);
    EXPECT_EQ(he_LiveCount, c.ok ? 1 : 0);
    if (!c.ok) continue;
    HE* a = he_FromRef(1);
    ASSERT_TRUE(a && a->text);
    ASSERT_EQ(a->text_length, int32_t(c.expect.size()));
    EXPECT_EQ(memcmp(a->text, c.expect.data(), c.expect.size()), 0);
  }
}

TEST_F(Actions, TextBuilderTurnsZeroParticipantsIntoNone) {
  HE_request r = Request(HE_MESSAGEBOX, 0x01);
  for (int32_t& p : r.participant) p = 0;
  r.participant[2] = 9;
  OpenModel();
  gm_Character* p = NewPerson(3);
  ASSERT_NE(p, nullptr);
  r.person_id = p->id;
  int32_t req = cm_RequestAllocHEText(&r, 3, "hi");
  cmt::pump();
  ASSERT_EQ(cm_GetRequestState(req), CM_STATE_DONE);
  HE* a = he_FromRef(cm_GetRequestResult(req));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->participant[0], -1);
  EXPECT_EQ(a->participant[2], 9);
  EXPECT_EQ(a->participant[7], -1);
  EXPECT_STREQ(a->text, "hi");
}

// ---- command 29 ----

TEST_F(Actions, ChangeOverwritesDatesPhaseAndData) {
  struct Case {
    uint8_t type;
    uint8_t phase;
    int32_t expect_phase;
    bool keeps_word;
  } cases[] = {
      {kTest, 5, 5, false}, {kTest, 127, 127, false}, {kTest, 200, -56, false},
      {kTest, 255, -1, false}, {12, 3, 3, true},      {13, 3, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " phase " << int(c.phase));
    he_FreeAll();
    HE* a = Make(0x02, -1, c.type);
    ASSERT_NE(a, nullptr);
    a->start_date = {1, 2, 3, 4};
    a->next_run = {5, 6, 7, 8};
    a->work_date = {9, 10, 11, 12};
    for (int i = 0; i < HE_TYPE_DATA_SIZE; ++i) a->data[i] = uint8_t(200 - i);
    int32_t req = cm_RequestSetHE(c.phase, a);
    // Until the change arrives, this copy holds other values.
    memset(&a->start_date, 0, sizeof a->start_date);
    memset(&a->next_run, 0, sizeof a->next_run);
    memset(&a->work_date, 0, sizeof a->work_date);
    memset(a->data, 0xee, sizeof a->data);
    cmt::pump();
    EXPECT_EQ(cm_GetRequestState(req), CM_STATE_DONE);
    EXPECT_EQ(cm_GetRequestResult(req), he_ToRef(a));
    EXPECT_EQ(a->phase, c.expect_phase);
    EXPECT_EQ(+(a->start_date.minute), 3);
    EXPECT_EQ(+(a->next_run.round), 5);
    EXPECT_EQ(+(a->work_date.second), 12);
    for (int i = 0; i < HE_TYPE_DATA_SIZE; ++i) {
      bool kept = c.keeps_word && i >= 16 && i < 20;
      ASSERT_EQ(a->data[i], kept ? 0xee : uint8_t(200 - i)) << "byte " << i;
    }
  }
}

TEST_F(Actions, ChangeForUnknownSerialOrShortDataFails) {
  HE* a = Make(0x02);
  ASSERT_NE(a, nullptr);
  HE before = *a;
  struct Case {
    int32_t serial;
    uint32_t length;
  } cases[] = {{a->serial + 1, 160}, {-1, 160}, {a->serial, 159}, {a->serial, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.serial << " " << c.length);
    memset(cm_LongPayload, 0x55, HE_TYPE_DATA_SIZE);
    cm_LongPayloadLength = c.length;
    cm_Command cmd;
    cm_ClearCommand(&cmd, 29);
    cm_Put32(&cmd, 16, c.serial);
    cm_Put8(&cmd, 62, 9);
    cm_RequestSlot slot{CM_STATE_FAILED, CM_RESULT_NONE, 1, 0};
    cm_ExSetHE(&cmd, &slot);
    EXPECT_EQ(slot.state, CM_STATE_FAILED);
    EXPECT_EQ(memcmp(&before, a, sizeof before), 0);
  }
}

// ---- the table ----

TEST_F(Actions, FreeLowersTheHighestSlotAndEventEntry) {
  HE* a[4] = {Make(0x09), Make(), Make(0x09), Make(0x09)};
  for (HE* h : a) ASSERT_NE(h, nullptr);
  EXPECT_EQ(Handlungen_LAST, 3);
  EXPECT_EQ(he_EventListLast, 2);
  he_Free(a[2]);
  EXPECT_EQ(Handlungen_LAST, 3);
  he_Free(a[3]);
  EXPECT_EQ(Handlungen_LAST, 1);
  EXPECT_EQ(he_EventListLast, 0);
  EXPECT_EQ(he_EventList[0], a[0]);
  he_Free(nullptr);
  he_Free(a[1]);
  EXPECT_EQ(Handlungen_LAST, 0);
  he_Free(a[0]);
  EXPECT_EQ(Handlungen_LAST, 0);
  EXPECT_EQ(he_LiveCount, 0);
  EXPECT_EQ(he_EventList[0], nullptr);
  // A freed slot is taken again, with a new serial.
  HE* b = Make();
  EXPECT_EQ(b, &he_Table[0]);
  EXPECT_EQ(b->serial, 4);
}

TEST_F(Actions, FreeClearsThePersonsNamingTheSlot) {
  // A person left naming a freed slot would count the slot's next action as his own.
  HE* a = Make();
  ASSERT_NE(a, nullptr);
  gm_Character& in = gm_Characters[5];
  gm_Character& other = gm_Characters[6];
  in.handlung = he_ToRef(a);
  other.handlung = 7;
  he_Free(a);
  HE* next = Make();
  ASSERT_EQ(next, a); // the same slot, taken again
  EXPECT_EQ(he_FromRef(in.handlung), nullptr);
  EXPECT_EQ(uint32_t{other.handlung}, 7u);
  in.handlung = other.handlung = 0;
}

TEST_F(Actions, EndNowOnADecidingCopyEndsEveryCopy) {
  HE* a = Make(0x02);
  ASSERT_NE(a, nullptr);
  gm_CurrentDate = {2, 10, 0, 0};
  he_EndNow(a);
  // Till the command comes the deciding copy runs no step; then it reads what every copy reads.
  EXPECT_LT(gm_CompareDate(&gm_CurrentDate, &a->next_run), 0);
  EXPECT_GE(a->pending_change, 0);
  cmt::pump();
  EXPECT_EQ(a->phase, -1);
  EXPECT_EQ(gm_CompareDate(&gm_CurrentDate, &a->next_run), 0);
}

TEST_F(Actions, AnEndAskedBeforeASaveIsAskedAgainAfterLoading) {
  HE* a = Make(0x02);
  ASSERT_NE(a, nullptr);
  gm_CurrentDate = {2, 10, 0, 0};
  he_EndNow(a);
  ASSERT_TRUE(he_EndAsked(a));
  he_RebuildTable(); // as after reading the actions of a save game
  EXPECT_FALSE(he_EndAsked(a));
  EXPECT_LT(gm_CompareDate(&a->next_run, &gm_CurrentDate), 0);
}

TEST_F(Actions, RebuildAfterLoading) {
  for (int n : {0, 1, 1024}) {
    SCOPED_TRACE(n);
    he_ResetTable();
    for (int i = 0; i < n; ++i) {
      he_Table[i].type = kTest;
      he_Table[i].serial = 3 * i;
      he_Table[i].flags = i == 0 ? 0x09 : 0x01;
    }
    he_RebuildTable();
    EXPECT_EQ(Handlungen_LAST, n ? n - 1 : 0);
    EXPECT_EQ(he_LiveCount, n);
    EXPECT_EQ(he_EventListLast, 0);
    EXPECT_EQ(he_EventList[0], n ? &he_Table[0] : nullptr);
    int found = 0;
    for (HE* h = he_FindFirst(1, HE_KEY_TYPE, int32_t(kTest)); h; h = he_fn_Handlung()) ++found;
    EXPECT_EQ(found, n);
    if (n) {
      EXPECT_EQ(he_FindSerial(3 * (n - 1)), &he_Table[n - 1]);
      he_Free(&he_Table[n - 1]);
      EXPECT_EQ(Handlungen_LAST, n >= 2 ? n - 2 : 0);
    }
  }
}

TEST_F(Actions, SaveAccessorsReachTheLiveActionOnly) {
  HE* a = Make();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(he_GetRef(a), uint32_t(he_SlotOf(a) + 1));
  EXPECT_EQ(he_GetOwner(a), 77);
  he_SetPhase(a, 4);
  EXPECT_EQ(he_GetPhase(a), 4);
  ASSERT_EQ(he_EditTypeData(a), a->data);
  he_RunHandler(a);
  EXPECT_EQ(phases, std::vector<int32_t>{4});
  HE* slot = a;
  he_Free(a);
  EXPECT_EQ(he_GetRef(slot), 0u);
  EXPECT_EQ(he_EditTypeData(slot), nullptr);
  he_RunHandler(slot); // a free slot runs nothing
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_EQ(he_GetPhase(nullptr), HE_PHASE_ENDED);
  EXPECT_EQ(he_GetOwner(nullptr), -1);
}

// ---- the registry ----

TEST_F(Actions, RegistryAfterInit) {
  ASSERT_EQ(he_Init(), 0);
  for (int t = 0; t < HE_TYPES; ++t) EXPECT_EQ(he_TypeUsable(t), t != 29) << t;
  EXPECT_STREQ(he_GetTypeName(0), "HE_NULL");
  EXPECT_STREQ(he_GetTypeName(17), "HE_MESSAGEBOX");
  EXPECT_STREQ(he_GetTypeName(114), "HE_KILL_PLAYER");
  EXPECT_STREQ(he_GetTypeName(115), "");
  EXPECT_EQ(he_GetTypeName(136), nullptr);
  EXPECT_EQ(he_Register(136, he_Nothing, he_Nothing), 1);
  EXPECT_EQ(he_Exit(), 0);
  // The hint order is a permutation.
  std::vector<int> seen(HE_HINT_ORDER, 0);
  for (int32_t v : he_HintOrder) {
    ASSERT_GE(v, 0);
    ASSERT_LT(v, HE_HINT_ORDER);
    ++seen[v];
  }
  for (int s : seen) EXPECT_EQ(s, 1);
}

TEST_F(Actions, TypesNotBuiltYetAreCreatedAndFreedAtOnce) {
  ASSERT_EQ(he_Init(), 0);
  for (uint8_t type : {uint8_t(2), uint8_t(4), uint8_t(27), uint8_t(32), uint8_t(133), uint8_t(135)}) {
    SCOPED_TRACE(int(type));
    EXPECT_EQ(Exec28(Request(type, 0x01)), CM_STATE_DONE);
    EXPECT_EQ(he_LiveCount, 0);
  }
  // Types 1 and 34 do nothing and stay.
  EXPECT_EQ(Exec28(Request(1, 0x01)), CM_STATE_DONE);
  EXPECT_EQ(Exec28(Request(34, 0x01)), CM_STATE_DONE);
  EXPECT_EQ(he_LiveCount, 2);
}

// ---- the runners ----

TEST_F(Actions, ClockRunnerRunsWhenTheClockHasPassedNextRun) {
  gm_CurrentDate = {0, 8, 0, 0};
  HE* a = Make();
  ASSERT_NE(a, nullptr);
  a->next_run = gm_CurrentDate;
  he_RunScheduled();
  EXPECT_TRUE(runs.empty()); // equal is not due
  gm_CurrentDate.second = 1;
  he_RunScheduled();
  EXPECT_EQ(runs.size(), 1u);
  he_RunScheduled(); // moved an hour on
  EXPECT_EQ(runs.size(), 1u);
  stay_due = true;
  gm_CurrentDate.hour = 10;
  he_RunScheduled();
  he_RunScheduled();
  he_RunScheduled();
  EXPECT_EQ(runs.size(), 4u); // left in the past: every tick
}

TEST_F(Actions, ClockTickCommandRunsDueActions) {
  cm_UpdateActions = 1;
  HE_request r = Request(kTest, 0x01);
  int32_t req = cm_RequestAllocHE(&r);
  cmt::pump();
  ASSERT_EQ(cm_GetRequestState(req), CM_STATE_DONE);
  gm_Date next = gm_CurrentDate;
  gm_AddTime(&next, 0, 1, 0);
  cm_RequestClockTick(&next);
  cmt::pump();
  EXPECT_EQ(runs.size(), 1u);
}

TEST_F(Actions, EachRunnerRunsItsOwnActions) {
  stay_due = true;
  HE* plain = Make(0x01);
  HE* bar = Make(0x09);
  HE* round = Make(0x11);
  ASSERT_TRUE(plain && bar && round);
  gm_CurrentDate = {1, 0, 0, 0};
  he_RunScheduled();
  EXPECT_EQ(runs, std::vector<int32_t>{plain->serial});
  runs.clear();
  he_RunEventBar();
  EXPECT_EQ(runs, std::vector<int32_t>{bar->serial});
  runs.clear();
  he_RunRoundHEs();
  EXPECT_EQ(runs, std::vector<int32_t>{round->serial});
}

TEST_F(Actions, PersonCheckEndsActionsOfGoneAndInactivePersons) {
  struct Case {
    uint8_t type;
    int change; // 0 none, 1 removed, 2 inactive
    bool gone;
  } cases[] = {{kTest, 0, false}, {kTest, 1, true}, {kActive, 1, true}, {kTest, 2, false}, {kActive, 2, true}};
  OpenModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.change);
    he_FreeAll();
    runs.clear();
    phases.clear();
    gm_Character* p = NewPerson(3);
    ASSERT_NE(p, nullptr);
    p->active = 1;
    HE* a = Make(0x01, p->id, c.type);
    ASSERT_NE(a, nullptr);
    if (c.change == 1) gm_RemoveCharacter(p->slot, 1);
    if (c.change == 2) p->active = 0;
    gm_CurrentDate.second += 1;
    he_RunScheduled();
    ASSERT_EQ(phases.size(), 1u); // the handler runs in the same scan
    EXPECT_EQ(phases[0], c.gone ? HE_PHASE_GONE : 0);
  }
}

// A shared event-bar action is run by every machine's frames at their own pace: its person
// check waits for the clock's command, one place of the stream for all; this machine's own
// (restricted) copy ends at the frame.
TEST_F(Actions, ASharedEventBarActionOfAGonePersonEndsAtTheClockNotAtTheFrame) {
  OpenModel();
  gm_Character* p = NewPerson(3);
  ASSERT_NE(p, nullptr);
  p->active = 1;
  HE* shared = Make(0x0a, p->id);
  HE* own = Make(0x09, p->id);
  ASSERT_TRUE(shared && own);
  stay_due = true;
  gm_RemoveCharacter(p->slot, 1);
  he_RunEventBar();
  EXPECT_EQ(shared->phase, 0);
  EXPECT_EQ(own->phase, HE_PHASE_GONE);
  EXPECT_EQ(runs, std::vector<int32_t>{own->serial}); // the shared one's handler waits too
  runs.clear();
  he_RunScheduled();
  EXPECT_EQ(shared->phase, HE_PHASE_GONE);
  EXPECT_TRUE(runs.empty()); // the clock only checks it
  he_RunEventBar();
  EXPECT_EQ(runs, (std::vector<int32_t>{shared->serial, own->serial}));
}

// An ended shared copy runs at the tick it ended on every machine; a deciding copy's change
// still under way is dropped, so its handler ends it then as the followers' do.
TEST_F(Actions, AnEndedDecidingCopyRunsAtOnceWithoutItsChangeUnderWay) {
  gm_CurrentDate = {0, 8, 0, 0};
  HE* deciding = Make(0x02);
  HE* follower = Make(0x04);
  ASSERT_TRUE(deciding && follower);
  for (HE* a : {deciding, follower}) {
    a->next_run = gm_CurrentDate;
    gm_AddTime(&a->next_run, 1, 0, 0);
  }
  deciding->pending_change = cm_RequestSetHE(3, deciding);
  ASSERT_EQ(cm_GetRequestState(deciding->pending_change), CM_STATE_PENDING);
  gm_CurrentDate.minute = 5;
  he_RunScheduled();
  EXPECT_TRUE(runs.empty()); // not due, and the deciding copy waits for its change
  deciding->phase = follower->phase = HE_PHASE_ENDED;
  he_RunScheduled();
  EXPECT_EQ(runs, (std::vector<int32_t>{deciding->serial, follower->serial}));
  EXPECT_EQ(pendings, (std::vector<int32_t>{-1, -1}));
}

TEST_F(Actions, HandlerThatFreesAnotherAction) {
  HE* a = Make();
  HE* b = Make();
  HE* c = Make();
  ASSERT_TRUE(a && b && c);
  int32_t sa = a->serial, sc = c->serial;
  victim = b;
  gm_CurrentDate.second = 1;
  he_RunScheduled();
  EXPECT_EQ(runs, (std::vector<int32_t>{sa, sc}));
  EXPECT_EQ(he_LiveCount, 2);
}

TEST_F(Actions, SlotOrderDoesNotChangeTheRunOrder) {
  // The same three shared actions, taken in two slot orders, run in serial order.
  const int32_t layouts[2][3] = {{30, 10, 20}, {20, 30, 10}};
  for (const auto& serials : layouts) {
    he_FreeAll();
    runs.clear();
    for (int32_t s : serials) {
      he_NextSerial = s;
      ASSERT_NE(Make(0x02), nullptr);
    }
    gm_CurrentDate.second += 1;
    he_RunScheduled();
    EXPECT_EQ(runs, (std::vector<int32_t>{10, 20, 30}));
  }
}

// ---- the state checksum ----

TEST_F(Actions, StateChecksumCountsSharedActionsAlikeOnEveryMachine) {
  OpenModel();
  gm_Character* p3 = NewPerson(3);
  ASSERT_NE(p3, nullptr);
  // One stream run on the requesting machine (deciding copies, its restricted action) and on
  // another (follower copies); an ended event-bar action is freed on the first and still
  // waits for the other's next frame.
  auto machine = [&](bool own) {
    he_FreeAll();
    EXPECT_EQ(Exec28(Request(kTest, 0x02, p3->id), true, own, nullptr, 0, 10), own ? CM_STATE_DONE : CM_STATE_FAILED);
    Exec28(Request(kTest, 0x12), true, own, nullptr, 0, 11);
    Exec28(Request(kTest, 0x01, p3->id), true, own, nullptr, 0, 12);
    Exec28(Request(kTest, 0x0a), true, own, nullptr, 0, 13);
    HE* ended = he_FindSerial(13);
    if (!ended) return 0u;
    if (own) he_Free(ended);
    else ended->phase = HE_PHASE_ENDED;
    return he_StateCrc();
  };
  uint32_t deciding = machine(true);
  EXPECT_EQ(he_LiveCount, 3);
  uint32_t follower = machine(false);
  EXPECT_EQ(he_LiveCount, 3);
  EXPECT_EQ(he_FindSerial(10)->flags, HE_FLAG_FOLLOWER);
  EXPECT_EQ(deciding, follower);
  // What the machines hold alike does count.
  he_FindSerial(10)->param[0] += 1;
  EXPECT_NE(he_StateCrc(), follower);
}

// ---- the query ----

TEST_F(Actions, Query) {
  he_NextSerial = 50;
  HE* x = Make(0x01, -1, kTest);
  he_NextSerial = 10;
  HE* y = Make(0x01, -1, kActive);
  HE* z = Make(0x01, -1, kTest);
  ASSERT_TRUE(x && y && z);
  // Type key: serial order (z has 11, x 50), then null.
  EXPECT_EQ(he_FindFirst(1, HE_KEY_TYPE, int32_t(kTest)), z);
  EXPECT_EQ(he_fn_Handlung(), x);
  EXPECT_EQ(he_fn_Handlung(), nullptr);
  EXPECT_EQ(he_fn_Handlung(), nullptr);
  EXPECT_EQ(he_FindFirst(0), nullptr);
  // One match.
  EXPECT_EQ(he_FindFirst(1, HE_KEY_SERIAL, 10), y);
  EXPECT_EQ(he_fn_Handlung(), nullptr);
  // A key above 3 consumes no value: the type pair after it still counts.
  EXPECT_EQ(he_FindFirst(2, 7, HE_KEY_TYPE, int32_t(kActive)), y);
  EXPECT_EQ(he_FindFirst(2, HE_KEY_OWNER, 77, HE_KEY_TYPE, int32_t(kTest)), z);
  EXPECT_EQ(he_FindFirst(1, HE_KEY_OWNER, 78), nullptr);
  // Freeing at the cursor does not disturb the walk.
  int seen = 0;
  for (HE* h = he_FindFirst(1, HE_KEY_OWNER, 77); h; h = he_fn_Handlung()) {
    ++seen;
    he_Free(h);
  }
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(he_LiveCount, 0);
}

TEST_F(Actions, CheckedIndexAndDataFields) {
  struct Case {
    int32_t value, size, expect;
  } cases[] = {{0, 4, 0}, {3, 4, 3}, {4, 4, -1}, {-1, 4, -1}, {INT32_MIN, 4, -1}, {0, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(he_CheckedIndex(c.value, c.size), c.expect);
  HE* a = Make();
  ASSERT_NE(a, nullptr);
  he_SetData32(a, 157, 0x12345678); // would cross the end
  EXPECT_EQ(a->data[157], 157);
  he_SetData32(a, 153, -2);
  EXPECT_EQ(he_GetData32(a, 153), -2);
  EXPECT_EQ(a->data[153], 0xfe);
  EXPECT_EQ(he_GetData32(a, -1), 0);
  gm_Date d{7, 8, 9, 10};
  he_SetDataDate(a, 21, &d);
  EXPECT_EQ(+(he_GetDataDate(a, 21).minute), 9);
  EXPECT_EQ(he_GetDataByte(a, 160), 0);
}

} // namespace
