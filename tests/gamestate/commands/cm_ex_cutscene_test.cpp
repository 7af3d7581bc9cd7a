// Cutscenes (38 to 42, 88, 89, 95), fighters and combat actions (80, 81, 82, 85) and
// synchronised figure walks (78, 79), as this machine's requests and as other machines'.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_ex_cutscene.h"
#include "gamestate/gm_checksum.h"
#include "town/gs.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "host/system.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "scripts/evt_commands.h"
#include "tests/gamestate/commands/cm_sys_fixture.h"
#include "units/net/net.h"

namespace {

using namespace cms;

// A figure as the fakes of the figure hooks see it: a running action's code and path, with
// guard bytes behind the path.
struct FakeFigur {
  int32_t code = CH_ACTION_FOLLOW;
  bool has_path = true;
  ch_Path path{};
  uint8_t guard[64];
};
FakeFigur g_fig;
struct Added {
  int32_t code, x, y;
  std::string second; // "-" when not marked synchronised
};
std::vector<Added> g_added;

ch_Character* fig_handle() { return reinterpret_cast<ch_Character*>(&g_fig); }

class Cutscenes : public Executors {
 protected:
  void SetUp() override {
    Executors::SetUp();
    cut_Init();
    cmb_Reset();
    cut_NextId = 0;
    main_GameMode = 0;
    g_fig = FakeFigur{};
    memset(g_fig.guard, 0xAB, sizeof g_fig.guard);
    g_added.clear();
    d3_Hook.ch_FindByName = [](const char* name) {
      return std::string(name) == "sp_1" || std::string(name) == "sp_2" ? fig_handle() : nullptr;
    };
    d3_Hook.ch_AddAction = [](ch_Character*, int32_t code, int32_t x, int32_t y, int32_t) {
      g_added.push_back({code, x, y, "-"});
      return reinterpret_cast<ch_Action*>(&g_added.back());
    };
    d3_Hook.ch_SetSynchron = [](ch_Action*, const char* second) { g_added.back().second = second ? second : ""; };
    d3_Hook.ch_GetRunningCode = [](const ch_Character* f) { return f ? g_fig.code : 0; };
    d3_Hook.ch_EditPath = [](ch_Character*) { return g_fig.has_path ? &g_fig.path : nullptr; };
  }
  void TearDown() override {
    d3_ResetHooks();
    gm_ResetHooks();
    cut_Init();
    cmb_Reset();
    main_GameMode = 0;
    gm_CurrentPlayer = nullptr;
    Executors::TearDown();
  }
  // A live instance with participants; its id.
  static int32_t Instance(std::initializer_list<int32_t> persons) {
    uint8_t req[CUT_INSTANZ_SIZE] = {};
    cut_Cutscene* c = cut_AllocCutscene(req);
    EXPECT_NE(c, nullptr);
    cut_NextId++;
    for (int32_t p : persons) c->teilnehmer[c->count++] = p;
    return c->id;
  }
  static cm_Command ready(int32_t id, std::initializer_list<int32_t> persons) {
    cm_Command cmd;
    cm_ClearCommand(&cmd, 89);
    cm_Put32(&cmd, CM_CUT_ID, id);
    for (int i = 0; i < CUT_TEILNEHMER; ++i) cm_Put32(&cmd, CM_CUT_TEILNEHMER + 4 * i, -1);
    int i = 0;
    for (int32_t p : persons) cm_Put32(&cmd, CM_CUT_TEILNEHMER + 4 * i++, p);
    return cmd;
  }
  static cm_Command fighter(uint8_t type, int32_t player, int32_t person, uint8_t order, int32_t target, int32_t cut) {
    cm_Command cmd;
    cm_ClearCommand(&cmd, type);
    cm_Put32(&cmd, CM_KAEMPFER_PLAYER, player);
    cm_Put32(&cmd, CM_KAEMPFER_RECORD, person);
    cm_Put8(&cmd, CM_KAEMPFER_RECORD + 4, order);
    cm_Put32(&cmd, CM_KAEMPFER_RECORD + 16, target);
    cm_Put32(&cmd, CM_KAEMPFER_RECORD + 40, 77); // a field that shows a copy
    cm_Put32(&cmd, CM_KAEMPFER_CUTSCENE, cut);
    return cmd;
  }
  // A fighter copy in slot i: fit (100) or out (0), vitality modifier 100.
  static cmb_CombatChar* Combatant(int i, int32_t person, bool active) {
    cmb_CombatChar& c = cmb_CombatChars[i];
    memset(static_cast<gm_Character*>(&c), 0, sizeof(gm_Character));
    c.slot = uint16_t(i);
    c.id = person;
    c.active = active ? 100 : 0;
    cmb_SetModifier(&c, 100);
    return &c;
  }
  // Runs an executor on a joined payload of the given length.
  static int32_t with_payload(cm_ExecProc exec, cm_Command cmd, const void* data, uint32_t length) {
    memset(cm_LongPayload, 0, sizeof cm_LongPayload);
    memcpy(cm_LongPayload, data, length);
    cm_LongPayloadLength = length;
    cm_RequestSlot slot{CM_STATE_FAILED, 0, 0, 0};
    exec(&cmd, &slot);
    cm_LongPayloadLength = 0;
    return slot.state == CM_STATE_DONE ? int32_t(slot.result) : -1;
  }
};

TEST_F(Cutscenes, ReadinessRefusesAHeadBoundElsewhereInTheValidatorAndAlone) {
  gm_Character* head = NewPerson(7);
  gm_Character* guest = NewPerson(3);
  ASSERT_TRUE(head && guest);
  int32_t a = Instance({head->id}), b = Instance({head->id, guest->id});
  cut_SetCharacterCutscene(head, a);
  cut_SetCharacterCutscene(guest, a); // not a head: no refusal
  cm_Command cmd = ready(b, {head->id, guest->id, 4711});
  EXPECT_EQ(cm_ValidateCutsceneReady(&cmd), 1);
  cm_Command none = ready(-1, {guest->id});
  EXPECT_EQ(cm_ValidateCutsceneReady(&none), 1);
  Arrive(cmd); // alone, not in a group
  EXPECT_EQ(cut_GetCharacterCutscene(head), a);
  EXPECT_EQ(cut_GetCharacterCutscene(guest), a);
  EXPECT_EQ(cm_GetRequestState(Run(cmd)), CM_STATE_FAILED);
  // Bound to this one: accepted; everyone listed that exists and is free is bound to it, who
  // is bound already keeps his cutscene.
  cut_SetCharacterCutscene(head, b);
  gm_Character* free_one = NewPerson(3);
  ASSERT_NE(free_one, nullptr);
  cmd = ready(b, {head->id, guest->id, 4711, free_one->id});
  EXPECT_EQ(cm_ValidateCutsceneReady(&cmd), 0);
  EXPECT_EQ(cm_GetRequestState(Run(cmd)), CM_STATE_DONE);
  EXPECT_EQ(cut_GetCharacterCutscene(head), b);
  EXPECT_EQ(cut_GetCharacterCutscene(guest), a);
  EXPECT_EQ(cut_GetCharacterCutscene(free_one), b);
}

TEST_F(Cutscenes, EndingClearsTheParticipantsBoundToItAndFreesTheInstance) {
  gm_Character* p = NewPerson();
  gm_Character* q = NewPerson();
  ASSERT_TRUE(p && q);
  int32_t a = Instance({p->id, q->id, 4711}), other = Instance({q->id});
  cut_SetCharacterCutscene(p, a);
  cut_SetCharacterCutscene(q, other);
  EXPECT_EQ(cm_GetRequestState(Run(words(88, a))), CM_STATE_DONE);
  EXPECT_EQ(cut_GetCharacterCutscene(p), -1);
  EXPECT_EQ(cut_GetCharacterCutscene(q), other);
  EXPECT_EQ(cut_FindCutscene(a), nullptr);
  EXPECT_EQ(cm_GetRequestState(Run(words(88, a))), CM_STATE_FAILED);
  // Participants and the master of a missing instance fail alike.
  for (uint8_t type : {41, 42, 95}) EXPECT_EQ(cm_GetRequestState(Run(words(type, a, p->id))), CM_STATE_FAILED);
  EXPECT_EQ(cm_GetRequestState(Run(words(95, other, p->id))), CM_STATE_DONE);
  EXPECT_EQ(int32_t(cut_FindCutscene(other)->master), int32_t(p->id));
  EXPECT_EQ(cm_GetRequestState(Run(words(41, other, p->id))), CM_STATE_DONE);
  EXPECT_EQ(cm_GetRequestState(Run(words(41, other, p->id))), CM_STATE_FAILED); // takes part already
  EXPECT_EQ(cm_GetRequestState(Run(words(42, other, p->id))), CM_STATE_DONE);
  EXPECT_EQ(int32_t(cut_FindCutscene(other)->teilnehmer[1]), -1);
}

TEST_F(Cutscenes, NewInstancesTakeTheNetIdTheNetworkFlagAndRaiseTheCounter) {
  uint8_t req[CUT_INSTANZ_SIZE] = {};
  cm_Command cmd;
  cm_ClearCommand(&cmd, 39);
  cm_Put32(&cmd, 16, 40);
  cm_Put32(&cmd, CM_CUT_SEED, 99);
  cmd.length = cm_GetCommandSize(&cmd);
  cut_NextId = 3;
  EXPECT_EQ(cm_TakeNetId(&cmd), 0); // single player: the local counter
  uint32_t ref = uint32_t(with_payload(cm_ExCutscene, cmd, req, sizeof req));
  const cut_Cutscene* c = cut_FromRef(ref);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(int32_t(c->id), 3);
  EXPECT_EQ(int32_t(c->seed), 99);
  EXPECT_EQ(c->flags & CUT_FLAG_NETZ, 0);
  EXPECT_EQ(cut_NextId, 4);
  const int saved = nt_Socket;
  nt_Socket = 1000; // a connection: the counter takes the carried id first
  main_GameMode = MAIN_MODE_NETWORK;
  cm_RegisterCommands();
  EXPECT_EQ(cm_TakeNetId(&cmd), 1);
  nt_Socket = saved;
  c = cut_FromRef(uint32_t(with_payload(cm_ExCutscene, cmd, req, sizeof req)));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(int32_t(c->id), 40);
  EXPECT_EQ(c->flags & CUT_FLAG_NETZ, CUT_FLAG_NETZ);
  EXPECT_EQ(cut_NextId, 41);
  // Type 40 neither takes the id nor counts.
  c = cut_FromRef(uint32_t(with_payload(cm_ExAllocCutscene, cmd, req, sizeof req)));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(int32_t(c->id), 41);
  EXPECT_EQ(cut_NextId, 41);
}

TEST_F(Cutscenes, ShortPayloadsAndAFullTableFail) {
  std::vector<uint8_t> data(CUT_INFO_SIZE, 0);
  cut_Infos[2].player_id = 5;
  struct Case {
    cm_ExecProc exec;
    uint32_t length;
  };
  const Case cases[] = {{cm_ExCutscene, CUT_INSTANZ_SIZE - 1}, {cm_ExAllocCutscene, 0},
                        {cm_ExSendCutInfo, CUT_INFO_SIZE - 1}, {cm_ExSendCutInfo, CUT_INSTANZ_SIZE}};
  for (const Case& c : cases) EXPECT_EQ(with_payload(c.exec, words(38, 5, 0), data.data(), c.length), -1);
  EXPECT_EQ(cut_FindCutscene(0), nullptr);
  for (int i = 0; i < CUT_INSTANZEN; ++i) Instance({1});
  EXPECT_EQ(with_payload(cm_ExCutscene, words(39, 0), data.data(), CUT_INSTANZ_SIZE), -1);
  EXPECT_EQ(cut_NextId, CUT_INSTANZEN);
  EXPECT_EQ(with_payload(cm_ExAllocCutscene, words(40, 0), data.data(), CUT_INSTANZ_SIZE), -1);
  ASSERT_EQ(host_MessageBoxCount(), 1);
  EXPECT_STREQ(host_MessageBoxText(0), "cm_ExAllocCutscene(): Cutscene-Queue is full!");
}

// Each machine opens a decision at its own time: an answer that comes first waits for it.
TEST_F(Cutscenes, AnAnswerFillsTheOpenDecisionOrWaitsForItsOwnUntilItsInstanceGoes) {
  gm_Character* p = NewPerson(7);
  gm_Character* other = NewPerson(7);
  ASSERT_TRUE(p && other);
  const int32_t id = p->id;
  const int32_t a = Instance({id}), b = Instance({id});
  cut_Info sent{};
  auto send = [&](int32_t cut, int32_t decision, const char* text, int32_t person) {
    sent.player_id = person;
    sent.shown = 1;
    sent.valid = 1;
    sent.ready = decision;
    snprintf(sent.text, sizeof sent.text, "%s", text);
    return with_payload(cm_ExSendCutInfo, words(38, person, cut), &sent, sizeof sent);
  };
  auto open = [&](int32_t cut, int32_t decision) {
    cut_Current = cut_FindCutscene(cut);
    cut_ResetAnswers(cut_Current);
    cm_OpenCutDecision(cut_Current, decision);
  };
  // Before this machine plays either: both kept, nothing filled.
  cut_Infos[0].player_id = id;
  EXPECT_EQ(send(b, 0, "b0", id), 1);
  EXPECT_EQ(send(a, 0, "a0", id), 1);
  EXPECT_EQ(send(a, 1, "a1", id), 1);
  EXPECT_EQ(send(a, 1, "a1 again", id), 1); // the same decision's later answer replaces it
  EXPECT_STREQ(cut_Infos[0].text, "");
  EXPECT_EQ(cm_KeptCutInfoCount(), 3);
  // Decision 0 of a: its own answer only, shown once.
  open(a, 0);
  EXPECT_STREQ(cut_Infos[0].text, "a0");
  EXPECT_EQ(int32_t(cut_Infos[0].valid), 1);
  EXPECT_EQ(int32_t(cut_Infos[0].shown), 0);
  EXPECT_EQ(int32_t(cut_Infos[0].ready), 0);
  EXPECT_EQ(cut_AllAnswered(cut_Current), 1);
  EXPECT_EQ(cm_KeptCutInfoCount(), 2);
  // An answer to the open decision goes straight in; an earlier decision's is dropped.
  EXPECT_EQ(send(a, 0, "a0 late", id), 1);
  EXPECT_STREQ(cut_Infos[0].text, "a0 late");
  cm_CloseCutDecision();
  open(a, 1);
  EXPECT_STREQ(cut_Infos[0].text, "a1 again");
  EXPECT_EQ(send(a, 0, "stale", id), 1);
  EXPECT_STREQ(cut_Infos[0].text, "a1 again");
  EXPECT_EQ(cm_KeptCutInfoCount(), 1);
  cm_CloseCutDecision();
  // The end of b frees what was kept for it; an answer for no live instance is not kept.
  cut_Current = nullptr;
  cut_FreeCutscene(b);
  EXPECT_EQ(send(b, 0, "gone", id), 1);
  EXPECT_EQ(cm_KeptCutInfoCount(), 0);
  // Only a participant's answer, only with his block, only from somebody.
  const int32_t c = Instance({other->id});
  EXPECT_EQ(send(c, 0, "not his", id), 1);
  EXPECT_EQ(send(c, 0, "no block", other->id), -1);
  EXPECT_EQ(send(c, 0, "nobody", 4711), -1);
  EXPECT_EQ(cm_KeptCutInfoCount(), 1);
  open(c, 0);
  EXPECT_STREQ(cut_Infos[0].text, "no block");
  cut_Current = nullptr;
}

// A peer flooding answers to decisions never opened fills the kept table and no more; the
// instance's end empties it.
TEST_F(Cutscenes, KeptAnswersAreBoundedAndGoWithTheirInstance) {
  gm_Character* p = NewPerson(7);
  ASSERT_NE(p, nullptr);
  const int32_t a = Instance({p->id});
  cut_Infos[0].player_id = p->id;
  cut_Info sent{};
  sent.player_id = p->id;
  const int32_t decisions[] = {-1, INT32_MIN, INT32_MAX, 5};
  for (int32_t d : decisions) {
    sent.ready = d;
    with_payload(cm_ExSendCutInfo, words(38, p->id, a), &sent, sizeof sent);
  }
  EXPECT_EQ(cm_KeptCutInfoCount(), 4);
  for (int32_t d = 6; d < 6 + 2 * CM_KEPT_CUTINFOS; ++d) {
    sent.ready = d;
    with_payload(cm_ExSendCutInfo, words(38, p->id, a), &sent, sizeof sent);
  }
  EXPECT_EQ(cm_KeptCutInfoCount(), CM_KEPT_CUTINFOS);
  EXPECT_EQ(cm_GetRequestState(Run(words(88, a))), CM_STATE_DONE);
  EXPECT_EQ(cut_FindCutscene(a), nullptr);
  const int32_t b = Instance({p->id});
  sent.ready = 0;
  with_payload(cm_ExSendCutInfo, words(38, p->id, b), &sent, sizeof sent);
  EXPECT_EQ(cm_KeptCutInfoCount(), 1);
  cut_Init();
  EXPECT_EQ(cm_KeptCutInfoCount(), 0);
}

// A peer's cutscene request or answer that would read or call outside its tables.
TEST_F(Cutscenes, HostileCutscenesAndAnswersAreRefusedOrKeptInsideTheirFields) {
  uint8_t req[CUT_INSTANZ_SIZE] = {};
  struct Case {
    uint8_t type, count;
    bool made;
  } cases[] = {{11, 16, true}, {12, 1, false}, {255, 1, false}, {0, 17, false}, {0, 255, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.type) * 1000 + k.count);
    cut_Init();
    req[offsetof(cut_Cutscene, type)] = k.type;
    req[offsetof(cut_Cutscene, count)] = k.count;
    const int32_t made = with_payload(cm_ExCutscene, words(39, 0), req, sizeof req);
    EXPECT_EQ(made > 0, k.made);
    int used = 0;
    for (const cut_Cutscene& c : cut_Cutscenes) used += c.id != -1;
    EXPECT_EQ(used, k.made ? 1 : 0);
  }
  // An answer without its terminator ends inside the text field and keeps its person.
  gm_Character* p = NewPerson(7);
  gm_Character* q = NewPerson(7);
  ASSERT_TRUE(p && q);
  cut_Init();
  const int32_t b = Instance({p->id, q->id});
  cut_Current = cut_FindCutscene(b);
  cut_ResetAnswers(cut_Current);
  cm_OpenCutDecision(cut_Current, 0);
  cut_Info sent;
  memset(&sent, 'x', sizeof sent);
  sent.player_id = q->id;
  sent.ready = 0; // the open decision
  EXPECT_EQ(with_payload(cm_ExSendCutInfo, words(38, p->id, b), &sent, sizeof sent), 1);
  EXPECT_EQ(strnlen(cut_Infos[0].text, sizeof cut_Infos[0].text), sizeof cut_Infos[0].text - 1);
  EXPECT_EQ(int32_t(cut_Infos[0].player_id), int32_t(p->id));
  // Over a connection an answer for a human head counts only from his own machine, one for a
  // computer participant only from the master's.
  cut_SetHumanHead(p, true, 2);
  cut_SetHumanHead(q, true, 3);
  gm_Character* npc = NewPerson(3);
  ASSERT_NE(npc, nullptr);
  cut_AddTeilnehmer(b, npc->id);
  cut_Current->master = q->id;
  cut_ResetAnswers(cut_Current);
  const int saved = nt_Socket;
  nt_Socket = 1000; // a connection as the executor sees it
  struct From {
    int32_t person;
    uint8_t sender;
    bool taken;
  } froms[] = {{p->id, 2, true}, {p->id, 3, false}, {npc->id, 2, false}, {npc->id, 3, true}};
  for (const From& f : froms) {
    SCOPED_TRACE(f.person * 10 + f.sender);
    cut_ResetAnswers(cut_Current);
    cut_Info answer{};
    answer.valid = 1;
    answer.player_id = f.person;
    cm_Command cmd = words(38, f.person, b);
    cmd.sender = f.sender;
    with_payload(cm_ExSendCutInfo, cmd, &answer, sizeof answer);
    const int slot = f.person == p->id ? 0 : 2;
    EXPECT_EQ(int32_t(cut_Infos[slot].valid), f.taken ? 1 : 0);
  }
  nt_Socket = saved;
  cm_CloseCutDecision();
  cut_Current = nullptr;
  cut_ClearHumanHeads();
}

TEST_F(Cutscenes, TheEndFreesEveryoneBoundButNotTheInstanceStillPlayingHere) {
  gm_Character* p = NewPerson(7);
  gm_Character* q = NewPerson(3);
  ASSERT_TRUE(p && q);
  const int32_t a = Instance({p->id});
  cut_SetCharacterCutscene(p, a);
  cut_SetCharacterCutscene(q, a); // bound, though no participant
  cut_Current = cut_FindCutscene(a);
  EXPECT_EQ(cm_GetRequestState(Run(words(88, a))), CM_STATE_DONE);
  EXPECT_EQ(cut_GetCharacterCutscene(p), -1);
  EXPECT_EQ(cut_GetCharacterCutscene(q), -1);
  EXPECT_NE(cut_FindCutscene(a), nullptr); // this machine frees it at its own end
  cut_Current = nullptr;
  cut_FreeCutscene(a);
  cut_SetCharacterCutscene(p, a);
  EXPECT_EQ(cm_GetRequestState(Run(words(88, a))), CM_STATE_FAILED); // gone: still unbinds
  EXPECT_EQ(cut_GetCharacterCutscene(p), -1);
}

TEST_F(Cutscenes, FighterRecordsChangeOnlyWhereTheLocalPlayerTakesPart) {
  gm_Character* me = NewPerson(6);
  gm_Character* soldier = NewPerson();
  ASSERT_TRUE(me && soldier);
  gm_CurrentPlayer = me;
  int32_t cut = Instance({me->id}), elsewhere = Instance({4711});
  cut_Infos[0].player_id = me->id;
  auto* records = reinterpret_cast<cmb_Kaempfer*>(cut_Infos[0].antwort);
  for (int i = 0; i < CMB_KAEMPFER; ++i) records[i].fighter = -1;
  Combatant(0, soldier->id, true);
  cmb_Kaempfer* k = cmb_GetKaempfer(&cut_Infos[0], soldier->id);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(cm_GetRequestState(Run(fighter(80, me->id, soldier->id, 2, 9, elsewhere))), CM_STATE_FAILED);
  EXPECT_EQ(int32_t(k->target), 0);
  EXPECT_EQ(cm_GetRequestState(Run(fighter(80, me->id, soldier->id, 2, 9, cut))), CM_STATE_DONE);
  EXPECT_EQ(int32_t(k->target), 9);
  EXPECT_EQ(k->order, 2);
  // Type 81: another state, or state 2 with another target, changes nothing and reads done.
  struct Case {
    uint8_t order;
    int32_t target;
    int32_t vitality;
  };
  const Case cases[] = {{1, 9, 0}, {2, 8, 0}, {2, 9, 77}};
  for (const Case& c : cases) {
    k->targetVitality = 0;
    EXPECT_EQ(cm_GetRequestState(Run(fighter(81, me->id, soldier->id, c.order, c.target, cut))), CM_STATE_DONE);
    EXPECT_EQ(int32_t(k->targetVitality), c.vitality) << int(c.order) << " " << c.target;
  }
  // State 0 frees the record; a player without a block changes nothing.
  EXPECT_EQ(cm_GetRequestState(Run(fighter(80, me->id, soldier->id, 0, 9, cut))), CM_STATE_DONE);
  EXPECT_EQ(int32_t(k->fighter), -1);
  EXPECT_EQ(cm_GetRequestState(Run(fighter(80, 4711, soldier->id, 2, 9, cut))), CM_STATE_DONE);
  EXPECT_EQ(int32_t(k->fighter), -1);
}

TEST_F(Cutscenes, DamageLowersTheVitalityOfAKnownCombatant) {
  cmb_CombatChar* c = Combatant(4, 300, true);
  EXPECT_EQ(cm_GetRequestState(Run(words(82, 300, 30, 6))), CM_STATE_DONE);
  EXPECT_EQ(cmb_GetModifier(c), 70);
  EXPECT_EQ(c->active, 6);
  EXPECT_EQ(cm_GetRequestState(Run(words(82, 301, INT32_MIN, 6))), CM_STATE_DONE);
  EXPECT_EQ(cm_GetRequestState(Run(words(82, 300, INT32_MIN, 1))), CM_STATE_DONE); // wraps, no trap
}

TEST_F(Cutscenes, CombatActionsRunForActiveFightersAndTheGiveUpForExistingPersons) {
  gm_Character* p = NewPerson();
  ASSERT_TRUE(p);
  int32_t cut = Instance({p->id});
  auto action = [&](int32_t cutscene, uint8_t a, int32_t person, int32_t value) {
    cm_Command cmd;
    cm_ClearCommand(&cmd, 85);
    cm_Put32(&cmd, CM_KAMPF_CUTSCENE, cutscene);
    cm_Put8(&cmd, CM_KAMPF_AKTION, a);
    cm_Put32(&cmd, CM_KAMPF_WERT, value);
    cm_Put32(&cmd, CM_KAMPF_RECORD, person);
    return Run(cmd);
  };
  cmb_CombatChar* active = Combatant(0, p->id, true);
  cmb_CombatChar* idle = Combatant(1, 4711, false);
  EXPECT_EQ(cm_GetRequestState(action(cut, 2, p->id, 12)), CM_STATE_FAILED); // nothing runs
  cut_Current = cut_FindCutscene(cut);
  EXPECT_EQ(cm_GetRequestState(action(cut + 1, 2, p->id, 12)), CM_STATE_FAILED);
  // Actions 2, 3 and 6 align a fighter still in the fight with the sent values; 7 names the
  // losing leader when he exists.
  struct Case {
    uint8_t action;
    int32_t person;
    int32_t value;
    int32_t active_modifier, idle_modifier;
    bool lost;
  };
  const Case cases[] = {
      {2, p->id, 12, 12, 100, false}, {3, 4711, 13, 12, 100, false}, {6, p->id, 14, 14, 100, false},
      {9, p->id, 15, 14, 100, false}, {7, 4711, 16, 14, 100, false}, {7, p->id, 17, 14, 100, true},
      {1, 4711, 18, 14, 100, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cm_GetRequestState(action(cut, c.action, c.person, c.value)), CM_STATE_DONE) << int(c.action);
    EXPECT_EQ(cmb_GetModifier(active), c.active_modifier) << int(c.action);
    EXPECT_EQ(cmb_GetModifier(idle), c.idle_modifier) << int(c.action);
    EXPECT_EQ(cmb_Verlierer, c.lost ? p : nullptr) << int(c.action);
  }
}

TEST_F(Cutscenes, TheRequesterPlansTheWalkAndTheOthersFollow) {
  cm_Command cmd;
  cm_ClearCommand(&cmd, 78);
  cm_PutText(&cmd, CM_FIGUR_NAME, "sp_1", CM_FIGUR_NAME_SIZE);
  cm_Put32(&cmd, CM_FIGUR_X, 7);
  cm_Put32(&cmd, CM_FIGUR_Y, 8);
  cm_PutText(&cmd, CM_FIGUR_SECOND, "sp_2", CM_FIGUR_SECOND_SIZE);
  EXPECT_EQ(cm_GetRequestState(Run(cmd)), CM_STATE_DONE);
  Arrive(cmd);
  ASSERT_EQ(g_added.size(), 2u);
  EXPECT_EQ(g_added[0].code, CH_ACTION_WALK);
  EXPECT_EQ(g_added[0].second, "sp_2");
  EXPECT_EQ(g_added[1].code, CH_ACTION_FOLLOW);
  EXPECT_EQ(g_added[1].second, "-");
  EXPECT_EQ(g_added[1].x, 7);
  EXPECT_EQ(g_added[1].y, 8);
  // A name filling its whole field is read within it; an unknown figure fails.
  cm_Command full = cmd;
  memset(full.payload + CM_FIGUR_NAME - CM_PAYLOAD, 'x', CM_FIGUR_NAME_SIZE + CM_FIGUR_SECOND_SIZE + 8);
  EXPECT_EQ(cm_GetRequestState(Run(full)), CM_STATE_FAILED);
  EXPECT_EQ(g_added.size(), 2u);
}

TEST_F(Cutscenes, PathPointsLandOnlyInsideTheBuffer) {
  auto path = [](int32_t index, int32_t length) {
    cm_Command cmd;
    cm_ClearCommand(&cmd, 79);
    cm_PutText(&cmd, CM_FIGUR_NAME, "sp_1", CM_FIGUR_NAME_SIZE);
    cm_Put32(&cmd, CM_PFAD_INDEX, index);
    cm_Put32(&cmd, CM_PFAD_LAENGE, length);
    const uint8_t pts[4] = {1, 2, 3, 4};
    cm_PutBytes(&cmd, CM_PFAD_PUNKTE, pts, 4);
    return cmd;
  };
  struct Case {
    int32_t index, length;
    int32_t want_length;
    int32_t first_written; // index of the first point written, -1 none
    int32_t written;
  };
  const Case cases[] = {
      {0, 10, 10, 0, 2},
      {9, 10, 10, 9, 1},                         // the second point lies past the length
      {10, 10, 10, -1, 0},                       // past the length
      {CH_PATH_POINTS - 1, 100000, CH_PATH_POINTS, CH_PATH_POINTS - 1, 1},
      {CH_PATH_POINTS, INT32_MAX, CH_PATH_POINTS, -1, 0},
      {-1, 10, 10, 0, 1},
      {INT32_MAX, 10, 10, -1, 0},
      {0, -5, 0, -1, 0},
  };
  for (const Case& c : cases) {
    g_fig.path = ch_Path{};
    EXPECT_EQ(cm_GetRequestState(Run(path(c.index, c.length))), CM_STATE_DONE) << c.index << " " << c.length;
    EXPECT_EQ(g_fig.path.length, c.want_length);
    int written = 0;
    for (int i = 0; i < CH_PATH_POINTS; ++i) written += g_fig.path.points[2 * i] != 0;
    EXPECT_EQ(written, c.written) << c.index << " " << c.length;
    if (c.first_written >= 0) {
      EXPECT_NE(g_fig.path.points[2 * c.first_written], 0);
    }
    for (uint8_t b : g_fig.guard) ASSERT_EQ(b, 0xAB);
  }
  g_fig.has_path = false;
  EXPECT_EQ(cm_GetRequestState(Run(path(0, 10))), CM_STATE_DONE);
  g_fig.code = CH_ACTION_WALK;
  EXPECT_EQ(cm_GetRequestState(Run(path(0, 10))), CM_STATE_FAILED);
}

} // namespace

namespace {

using namespace cms;

class Hostile : public Cutscenes {};

// Every executor of crimes, offices, cutscenes, fighters and figures with records of all
// zero bytes, all 0xff bytes and bytes of a fixed pseudo-random stream, from another machine
// and as this machine's request, with joined payloads that are empty, short and whole: none
// may read or write outside its records.
TEST_F(Hostile, PeerRecordsOfAnyBytesStayInsideTheTables) {
  gm_Character* me = NewPerson(6);
  ASSERT_TRUE(me);
  gm_CurrentPlayer = me;
  int32_t cut = Instance({me->id, -1});
  cut_Current = cut_FindCutscene(cut);
  cut_Infos[0].player_id = -1; // the all-0xff records name player -1
  Combatant(0, -1, true);
  const uint8_t types[] = {34, 35, 36, 37, 38, 39, 40, 41, 42, 60, 68, 69, 70, 71,
                           78, 79, 80, 81, 82, 85, 86, 88, 89, 92, 95};
  uint32_t x = 12345;
  std::vector<uint8_t> long_data(CM_LONG_PAYLOAD_MAX);
  for (uint8_t& b : long_data) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  for (int fill = 0; fill < 3; ++fill)
    for (uint8_t type : types)
      for (uint32_t length : {0u, 100u, uint32_t(CUT_INSTANZ_SIZE), uint32_t(CM_LONG_PAYLOAD_MAX)}) {
        cm_Command cmd;
        cm_ClearCommand(&cmd, type);
        for (uint8_t& b : cmd.payload)
          b = fill == 0 ? 0 : fill == 1 ? 0xff : uint8_t((x = x * 1103515245u + 12345u) >> 16);
        cmd.length = cm_GetCommandSize(&cmd);
        memcpy(cm_LongPayload, long_data.data(), length);
        cm_LongPayloadLength = length;
        cm_RequestSlot slot{CM_STATE_FAILED, 0, 0, 0};
        cm_ExecTable[type](&cmd, nullptr);
        cm_ExecTable[type](&cmd, &slot);
        if (cm_ValidateTable[type]) cm_ValidateTable[type](&cmd);
        cm_LongPayloadLength = 0;
        ASSERT_LT(g_fig.path.length, CH_PATH_POINTS + 1);
        for (uint8_t b : g_fig.guard) ASSERT_EQ(b, 0xAB);
      }
}

TEST_F(Hostile, TheChecksumSeesSharedCrimesAndTheCutsceneCounterButNoMachinesOwnCopy) {
  int32_t id = Instance({1, 2});
  auto part = [](int p) {
    uint32_t parts[GM_CRC_TEILE];
    gm_StateCrcParts(parts);
    return parts[p];
  };
  uint32_t crimes = part(GM_CRC_STRAFTATEN), cuts = part(GM_CRC_CUTSCENES);
  cut_Cutscene* c = cut_FindCutscene(id);
  c->run = 1;
  c->ready = 1;
  c->form = 7;
  c->flags |= CUT_FLAG_GESTARTET;
  cut_Current = c;
  cut_Infos[0].player_id = 9;
  c->master = 5; // the scheduler's own copy: the master it takes and the start it postpones
  c->start.hour = 3;
  c->teilnehmer[1] = -1;
  EXPECT_EQ(part(GM_CRC_CUTSCENES), cuts);
  // Each machine frees its copy at its own time.
  cut_Current = nullptr;
  cut_FreeCutscene(id);
  EXPECT_EQ(part(GM_CRC_CUTSCENES), cuts);
  // A new instance is counted on every machine.
  Instance({1, 2});
  EXPECT_NE(part(GM_CRC_CUTSCENES), cuts);
  Beweis[3] = {1, 2};
  EXPECT_NE(part(GM_CRC_STRAFTATEN), crimes);
}

} // namespace
