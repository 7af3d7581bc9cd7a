// Crimes: the act test and its concealment, recording from peers, ageing, trials, the
// offender lists, the court's sentences, the punishments and the price of information.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_news.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "host/timer.h"
#include "platform/rnd.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "scripts/cut.h"
#include "shell/round_ops.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/res_writer.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/town/town_fixture.h"
#include "town/gs.h"
#include "town/town_services.h"

namespace {

// One crime news as the callback saw it: the person it was addressed to and the id of the offender
// it names, or -2 when the slot resolves to nobody.
struct Told {
  int32_t head, offender;
};
std::vector<Told> g_told;

// Adds to the town an empty action table, a recorder for crime news and one living offender.
// Sleeping is switched off for the test and back on afterwards because the switch is global, like
// the text, file and judge state that TearDown clears.
class Crimes : public twt::Town {
 protected:
  void SetUp() override {
    twt::Town::SetUp();
    he_ResetTable();
    g_told.clear();
    host_SetSleepEnabled(false);
    he_NewsRequests.request = [](int32_t to, int32_t text, std::span<const io_Arg> args, const char*, int32_t,
                                 int32_t, const char*) {
      // News with another text or argument count is answered with -1 and not recorded, so g_told
      // counts crime news alone.
      if (text != HE_NEWS_TXT_STRAFTAT || args.size() != 1) return int32_t(-1);
      const gm_Character* o = gm_CharacterAt(uint16_t(args[0].i));
      g_told.push_back({to, o ? o->id : -2});
      return int32_t(0);
    };
    offender = Living(1);
  }
  void TearDown() override {
    he_ResetNewsOps();
    host_SetSleepEnabled(true);
    he_ResetTable();
    // The judges are global pointers to characters of this test, so they are cleared before the
    // town is torn down.
    gm_RichterKatholisch = gm_RichterEvangelisch = nullptr;
    txt_Reset();
    txt_EngineOpen = false;
    vfs_exit(0);
    twt::Town::TearDown();
  }
  // Sets a law through command 70 without a requester.
  void Law(uint8_t n, int32_t value) {
    // The record has the layout of command 70: requester, law, value in nine bytes. It is executed
    // directly, without queue or drain, so the law holds as soon as this returns. A value outside
    // the law's bounds fails the assertion.
    uint8_t rec[9];
    int32_t none = -1;
    std::memcpy(rec, &none, 4);
    rec[4] = n;
    std::memcpy(rec + 5, &value, 4);
    ASSERT_EQ(gs_ExGesetzAenderung(rec), 1);
  }
  // A crime recorded through command 34 (the builder sets id, status and seed): its row.
  int32_t Record(const gm_Character* o, uint8_t law, int16_t lifetime, int32_t place = -1) {
    gs_Straftat s{};
    s.date = gm_CurrentDate;
    s.opfer = -1;
    // Passing no offender writes the id 4711, which belongs to nobody in these tests, and so plays
    // a peer that names an unknown person.
    s.taeter = o ? o->id : 4711;
    s.lifetime = lifetime;
    s.law = law;
    s.value = 1;
    s.place = place;
    int32_t slot = cm_RequestAddStraftat(&s);
    Drain();
    // The command's result is the row plus one: a result of 1 means row 0. A command that did not
    // finish gives -1, so check the return value before using it as an index where failure is
    // possible.
    return cm_GetRequestState(slot) == CM_STATE_DONE ? int32_t(cm_GetRequestResult(slot)) - 1 : -1;
  }
  // A crime row written in place (the lists read the table only).
  int32_t Row(int32_t row, int32_t offender_id, uint8_t law, int32_t status) {
    gs_Straftat& s = Straftat[row];
    s = gs_Straftat{};
    // The id follows from the row, row 31 giving 131, so a list's rows and ids can be checked
    // against each other. The st_id counter is not advanced.
    s.st_id = 100 + row;
    s.opfer = -1;
    s.taeter = offender_id;
    s.law = law;
    s.status = status;
    s.place = -1;
    return s.st_id;
  }
  // A live trial action with a serial.
  static void Trial(int i, int32_t serial) {
    // A crime belongs to a trial when its status equals the serial set here. The entry is written
    // straight into the table, so the table has to be rebuilt afterwards.
    he_Table[i] = {};
    he_Table[i].type = 44;
    he_Table[i].serial = serial;
    he_Table[i].character_id = -1;
    he_Table[i].character_slot = GM_SLOT_NONE;
    he_RebuildTable();
  }
  // Text files of consecutive ids, one per (first id, texts).
  void Texts(const std::vector<std::pair<int32_t, std::vector<std::string>>>& files) {
    std::string folder = dir + "textbin_german";
    ASSERT_TRUE(ftree_MakeDirs(folder));
    std::vector<std::string> names;
    for (const auto& [first, lines] : files) {
      std::vector<resw_Text> t;
      for (const std::string& s : lines) t.push_back({"", 255, s});
      // The files are named crimea, crimeb and so on, in the order given. Each holds texts
      // numbered upwards from its first id.
      names.push_back("crime" + std::string(1, char('a' + names.size())));
      ASSERT_TRUE(resw_WriteFile((folder + "/" + names.back() + ".res").c_str(), resw_Build(first, t)));
    }
    // The files must exist before the file system is opened on the folder, and the loading below
    // needs it open. The text engine is marked open last, once all the texts are in.
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    txt_Reset();
    for (const std::string& name : names) ASSERT_EQ(txt_LoadTextFile(name.c_str()), 1) << name;
    txt_EngineOpen = true;
  }
  // Counts the evidence pairs for a crime whoever holds them, so 0 shows that closing the crime
  // also removed its evidence.
  static int Pairs(int32_t crime) {
    int n = 0;
    for (const gs_Beweis& b : Beweis) n += b.st_id == crime;
    return n;
  }
  gm_Character* offender = nullptr;
};

TEST_F(Crimes, TheActTestFollowsTheLawsTestModes) {
  struct Case {
    uint8_t law;
    int32_t current; // -1: the starting value
    int32_t value;
    bool crime;
  };
  // Mode 5 forbids what exceeds the law: at 16, the act 16 passes and 17 is a crime. Mode 7 at 0
  // or 1 forbids the act that differs from the law, and at 2 forbids neither. Law numbers from 26
  // on are no crime.
  const Case cases[] = {
      {13, -1, 16, false}, {13, -1, 17, true}, // mode 5 at 16
      {2, 2, 0, false},    {2, 2, 1, false},   // mode 7: free faith forbids nothing
      {2, 0, 1, true},     {2, 0, 0, false},   {2, 1, 0, true},
      {5, -1, 1, false},   {5, -1, 2, false},  // mode 0 never
      {20, -1, 1, true},   {20, 0, 1, false},  // yes/no laws: forbidden while 1
      {26, -1, 1, false},  {255, -1, 1, false},
  };
  for (const Case& c : cases) {
    // Each case starts from the starting laws, so a value set by the case before cannot leak in.
    // This does not clear the crimes, which is why row 0 can still be examined after the loop.
    gs_ResetGesetze();
    if (c.current >= 0) Law(c.law, c.current);
    size_t before = Of(34).size();
    // The shared random state must not move, whether or not the act is a crime. The check takes
    // its draws from the local stream.
    uint32_t shared = rnd_GetState();
    int32_t slot = gs_CheckStraftat(c.law, c.value, offender, 7, 9);
    EXPECT_EQ(rnd_GetState(), shared) << int(+c.law);
    Drain();
    EXPECT_EQ(slot >= 0, c.crime) << int(+c.law) << " " << c.value;
    EXPECT_EQ(Of(34).size() - before, c.crime ? 1u : 0u) << int(+c.law) << " " << c.value;
  }
  // The first recorded crime, law 13: the law's lifetime, open, with the act's values.
  const gs_Straftat& s = Straftat[0];
  EXPECT_EQ(+s.st_id, 1);
  EXPECT_EQ(+s.law, 13);
  EXPECT_EQ(+s.lifetime, 10);
  EXPECT_EQ(+s.value, 17);
  EXPECT_EQ(+s.taeter, +offender->id);
  EXPECT_EQ(+s.opfer, 7);
  EXPECT_EQ(+s.place, 9);
  EXPECT_EQ(+s.status, 1);
  // The same act that was a crime above yields no request when there is no offender.
  EXPECT_EQ(gs_CheckStraftat(13, 17, nullptr, -1, -1), -1);
}

TEST_F(Crimes, ConcealmentComesFromTheOffendersBestDen) {
  EXPECT_FLOAT_EQ(gs_CalcVertuschung(offender), 0.0f);
  EXPECT_FLOAT_EQ(gs_CalcVertuschung(nullptr), 0.0f);
  // A den: a class-7 prototype whose slot of kind 10 yields its value at full condition.
  gm_GebaeudeProt* p = gm_GebProt(cmx::kGebGarten);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->klasse, 7);
  p->slots[0] = cmx::kKiste;
  p->slot_art[0] = 10;
  // The value sits in the prototype, which all buildings of that type share. Calling this again
  // therefore changes the value of the dens built earlier as well.
  auto den = [&](uint8_t value, gm_Character* owner) {
    p->slot_wert[0] = value;
    gm_GebaeudeInst* g = Building(cmx::kGebGarten, owner);
    g->zustand = 100;
    Put(g->id, cmx::kKiste, 1);
    return g;
  };
  gm_Character* other = Living(2);
  gm_GebaeudeInst* big = den(90, other); // somebody else's, above 75: still 0.75
  EXPECT_FLOAT_EQ(gs_CalcVertuschung(other), 0.75f);
  EXPECT_FLOAT_EQ(gs_CalcVertuschung(offender), 0.0f);
  // Taking the prototype away retires the den before the next one is built. Otherwise the new slot
  // value would apply to it too.
  big->prototype = 0;
  gm_GebaeudeInst* small = den(40, offender);
  EXPECT_FLOAT_EQ(gs_CalcVertuschung(offender), 0.40f);
  // The offender's den of 40 is retired as well, so the 0.75 below can come from the new one
  // alone.
  small->prototype = 0;
  den(75, offender);
  EXPECT_FLOAT_EQ(gs_CalcVertuschung(offender), 0.75f);

  // Forty forbidden acts: the ones noticed are those whose local draw reaches 0.75; the
  // request of each draws its seed from the same stream.
  rnd_LocalSeed(4242);
  // Predicts the outcome by replaying the local stream: one float for each act and one more number
  // for each noticed act.
  int expected = 0;
  for (int i = 0; i < 40; ++i)
    if (rnd_LocalGetFloat() >= 0.75f) {
      ++expected;
      // Stands for the seed that the request draws. Leaving it out would shift all draws after the
      // first noticed act, and the predicted count would no longer hold.
      rnd_LocalRand();
    }
  // The same seed again, so the real acts meet the draws just replayed.
  rnd_LocalSeed(4242);
  rnd_Seed(77);
  uint32_t shared = rnd_GetState();
  int noticed = 0;
  for (int i = 0; i < 40; ++i) noticed += gs_CheckStraftat(20, 1, offender, -1, -1) >= 0;
  EXPECT_EQ(rnd_GetState(), shared);
  EXPECT_EQ(noticed, expected);
  // These two bounds keep the comparison meaningful: a check that notices all acts or none would
  // not pass.
  EXPECT_GT(noticed, 0);
  EXPECT_LT(noticed, 40);
}

TEST_F(Crimes, APeersCrimeWithABadLawOrAnUnknownOffenderRecordsNothing) {
  struct Case {
    uint8_t law;
    bool known_offender;
  };
  // The first three name a known offender with a law number above 25. The last has a valid law and
  // an unknown offender, so each of the two conditions is tested alone.
  const Case hostile[] = {{26, true}, {200, true}, {255, true}, {4, false}};
  for (const Case& c : hostile) {
    int32_t counter = st_id;
    EXPECT_EQ(Record(c.known_offender ? offender : nullptr, c.law, 10), -1) << int(c.law);
    // A refused record must not use up an id. The counter moves on with a recorded crime.
    EXPECT_EQ(st_id, counter);
    for (const gs_Straftat& s : Straftat) EXPECT_EQ(+s.st_id, -1);
  }
  // Without a place the crime happened at the offender's home, else his workplace.
  gm_GebaeudeInst* home = Building(cmx::kGebHuette, nullptr);
  gm_GebaeudeInst* work = Building(cmx::kGebWerkstatt, nullptr);
  // With only the workplace set, the crime is placed there. Once the home is set below, it takes
  // precedence, and a place given in the record, 555, overrides both.
  offender->arbeitsplatz = gm_GebaeudeHandle(work);
  EXPECT_EQ(+Straftat[Record(offender, 25, 12)].place, +work->id);
  offender->wohnsitz = gm_GebaeudeHandle(home);
  gm_Character* victim = Living(3);
  victim->wohnsitz = gm_GebaeudeHandle(work);
  EXPECT_EQ(+Straftat[Record(offender, 25, 12)].place, +home->id);
  EXPECT_EQ(+Straftat[Record(offender, 25, 12, 555)].place, 555);
}

TEST_F(Crimes, CrimesAgeAtEachRoundBeginAndCloseAtTheirLast) {
  // Both holders are of kind 6 and both get evidence, but just this one is the current player.
  // That is why a single news item is expected at the end.
  gm_Character* holder = Living(2, 6);
  gm_Character* other = Living(3, 6);
  gm_CurrentPlayer = holder;
  int32_t row = Record(offender, 4, 10);
  ASSERT_GE(row, 0);
  int32_t id = Straftat[row].st_id;
  cm_RequestAddBeweis(holder->id, id);
  cm_RequestAddBeweis(other->id, id);
  Drain();
  ASSERT_EQ(Pairs(id), 2);
  EXPECT_EQ(main_RoundOp.st_AgeCrimes, gs_SendStraftatenAlterung);
  EXPECT_EQ(main_RoundOp.st_ResetCrimes, gs_ResetStraftaten);
  // Each round sends one ageing command that takes 1 from the lifetime: 10 falls to 1 over nine
  // rounds with the crime still open, and the tenth round closes it.
  for (int r = 1; r <= 9; ++r) {
    main_RoundOp.st_AgeCrimes();
    Drain();
    ASSERT_EQ(+Straftat[row].status, 1) << r;
    EXPECT_EQ(+Straftat[row].lifetime, 10 - r);
  }
  EXPECT_TRUE(g_told.empty());
  gs_SendStraftatenAlterung();
  Drain();
  EXPECT_EQ(+Straftat[row].status, 0);
  // Closing frees the whole row: id and offender return to -1, the status to 0, and the evidence
  // of both holders goes with it.
  EXPECT_EQ(+Straftat[row].st_id, -1);
  EXPECT_EQ(+Straftat[row].taeter, -1);
  EXPECT_EQ(Pairs(id), 0);
  ASSERT_EQ(g_told.size(), 1u);
  EXPECT_EQ(g_told[0].head, +holder->id);
  EXPECT_EQ(g_told[0].offender, +offender->id);
  // One open crime over ten rounds makes ten commands of type 35.
  EXPECT_EQ(Of(35).size(), 10u);

  // Lifetime 0 closes at the first round begin.
  row = Record(offender, 4, 0);
  gs_SendStraftatenAlterung();
  Drain();
  EXPECT_EQ(+Straftat[row].st_id, -1);
}

TEST_F(Crimes, AnAttachedCrimeWaitsAndClosesSilentlyWhenItsTrialIsGone) {
  gm_Character* holder = Living(2, 6);
  gm_CurrentPlayer = holder;
  int32_t row = Record(offender, 4, 3);
  int32_t id = Straftat[row].st_id;
  int32_t open_row = Record(offender, 20, 12);
  cm_RequestAddBeweis(holder->id, id);
  Drain();
  Trial(1, 40);
  // The status now holds the trial's serial, which attaches the crime to it. The lifetime is 3, so
  // it would run out within the five rounds below if it went on ageing.
  Straftat[row].status = 40;
  for (int r = 0; r < 5; ++r) {
    gs_SendStraftatenAlterung();
    Drain();
  }
  EXPECT_EQ(+Straftat[row].status, 40);
  EXPECT_EQ(+Straftat[row].lifetime, 3);
  // The unattached crime ages as usual meanwhile, from 12 to 7 in five rounds.
  EXPECT_EQ(+Straftat[open_row].lifetime, 7);
  // Emptying the action table removes the trial while the crime still carries its serial 40.
  he_ResetTable();
  size_t before = Of(35).size();
  gs_SendStraftatenAlterung();
  Drain();
  std::vector<twt::Sent> sent = Of(35);
  ASSERT_EQ(sent.size() - before, 2u);
  // The crime's id lies at byte 16 of the sent command and the flag at byte 20. The orphaned crime
  // goes out with flag 1, which closes it whatever its lifetime, and the open one with 0.
  EXPECT_EQ(sent[before].word(16), id);
  EXPECT_EQ(sent[before].word(20), 1);
  EXPECT_EQ(sent[before + 1].word(20), 0);
  EXPECT_EQ(+Straftat[row].st_id, -1);
  EXPECT_EQ(Pairs(id), 0);
  // The holder is the current player and had evidence, yet closing an orphaned crime brings no
  // news.
  EXPECT_TRUE(g_told.empty());
}

TEST_F(Crimes, TheAgeingCommandsAnswers) {
  int32_t running = Record(offender, 20, 5);
  int32_t trial = Record(offender, 20, 1);
  // Any status above 1 attaches the crime. No action with serial 9 exists here, and the command
  // still answers "attached", because it goes by the row.
  Straftat[trial].status = 9;
  struct Case {
    int32_t id, flag, result;
  };
  // The cases run in order and change the rows. Id -1 must be refused although free rows carry it
  // too. The running crime survives its first ageing, 5 to 4, and is closed by the last case
  // through the flag -1.
  const Case cases[] = {
      {-1, 0, 3}, {999, 1, 3},                          // no such crime
      {Straftat[running].st_id, 0, 2},                  // still running
      {Straftat[trial].st_id, 0, 1},                    // attached, flag clear
      {Straftat[trial].st_id, 7, 0},                    // any set flag closes it
      {Straftat[running].st_id, -1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(gs_ExStraftatAltern(c.id, c.flag), c.result) << c.id << " " << c.flag;
  for (const gs_Straftat& s : Straftat) EXPECT_EQ(+s.st_id, -1);
}

TEST_F(Crimes, TrialsAttachTheAccusersEvidencedCrimesAndReopenThem) {
  gm_Character* accuser = Living(2, 6);
  int32_t a = Straftat[Record(offender, 20, 12)].st_id;
  // This crime gets evidence like the first one, and the third gets none, so a trial by this
  // accuser can attach two of the offender's three crimes.
  int32_t b = Straftat[Record(offender, 21, 12)].st_id;
  int32_t c = Straftat[Record(offender, 22, 12)].st_id; // no evidence
  cm_RequestAddBeweis(accuser->id, a);
  cm_RequestAddBeweis(accuser->id, b);
  Drain();
  struct Case {
    int32_t accuser, offender, value, flag;
    int state;
  };
  // The third value becomes the crime's status, so 0 and 1 are refused as serials: they already
  // mark a free and an open row. The last case asks to reopen the crimes of trial 50 before any
  // are attached, and fails.
  const Case hostile[] = {
      {accuser->id, offender->id, 0, 1, CM_STATE_FAILED}, {accuser->id, offender->id, 1, 1, CM_STATE_FAILED},
      {accuser->id, offender->id, 0, 0, CM_STATE_FAILED}, {accuser->id, offender->id, 1, 0, CM_STATE_FAILED},
      {accuser->id, offender->id, -5, 1, CM_STATE_FAILED}, {4711, offender->id, 50, 1, CM_STATE_FAILED},
      {accuser->id, -1, 50, 1, CM_STATE_FAILED},           {accuser->id, offender->id, 50, 0, CM_STATE_FAILED},
  };
  const uint8_t* table = reinterpret_cast<const uint8_t*>(Straftat);
  // The table is kept as raw bytes, so a refused command that altered even one field of a row
  // would show.
  std::vector<uint8_t> before(table, table + sizeof Straftat);
  for (const Case& h : hostile) {
    EXPECT_EQ(Run(cm_RequestCheckBeweis(h.accuser, h.offender, h.value, h.flag)), h.state) << h.value;
    EXPECT_EQ(std::memcmp(before.data(), Straftat, sizeof Straftat), 0) << h.value << " " << h.flag;
  }
  // A flag of 2 attaches just as well as a 1, since the command tests it for being set.
  EXPECT_EQ(Run(cm_RequestCheckBeweis(accuser->id, offender->id, 50, 2)), CM_STATE_DONE);
  int32_t rows[GS_LISTE];
  ASSERT_EQ(gs_ListStraftatenByStatus(50, rows), 2);
  EXPECT_EQ(+Straftat[rows[0]].st_id, a);
  EXPECT_EQ(+Straftat[rows[1]].st_id, b);
  EXPECT_EQ(gs_CountOffeneStraftaten(offender->id), 1);
  // Attached crimes no longer count for the offender's points: law 22 alone gives 5, and with the
  // two reopened crimes the sum is 14.
  EXPECT_EQ(gs_SumStrafpunkte(offender), 5);
  EXPECT_EQ(+Straftat[gs_FindStraftatRef(c) - 1].status, 1);
  // Reopening goes by the serial alone, so the accuser and the offender may both be -1 here.
  EXPECT_EQ(Run(cm_RequestCheckBeweis(-1, -1, 50, 0)), CM_STATE_DONE);
  EXPECT_EQ(gs_CountOffeneStraftaten(offender->id), 3);
  EXPECT_EQ(gs_SumStrafpunkte(offender), 14);

  // The court's copies sorted by law.
  gs_Straftat copies[3] = {Straftat[2], Straftat[0], Straftat[1]};
  gs_SortStraftaten(3, copies);
  EXPECT_EQ(+copies[0].law, 20);
  EXPECT_EQ(+copies[1].law, 21);
  EXPECT_EQ(+copies[2].law, 22);
  // The row references of the save game.
  EXPECT_EQ(gs_GetStraftatId(gs_FindStraftatRef(b)), b);
  // A reference is the row plus one, so 0 is free to mean no crime. Reference 100 points to a row
  // that holds none and gives -1 as well.
  for (uint32_t ref : {0u, 513u, 0xffffffffu, 100u}) EXPECT_EQ(gs_GetStraftatId(ref), -1) << ref;
  EXPECT_EQ(gs_FindStraftatRef(-1), 0u);
  EXPECT_EQ(gs_FindStraftatRef(12345), 0u);
}

TEST_F(Crimes, FortyOffendersGiveTheThirtyTwoLargestInGatheringOrder) {
  gm_Character* player = Living(2, 6);
  const int kOffenders = 40;
  int counts[kOffenders];
  // The counts run from 1 to 13 and repeat every 13 offenders: offender 0 has 1, offender 1 has 8,
  // and offenders 11, 24 and 37 have 13 each. The ties are wanted, to test the order among equals.
  for (int i = 0; i < kOffenders; ++i) counts[i] = (i * 7) % 13 + 1;
  // Round robin over the offenders, so each first appears in offender order.
  int row = 0, pair = 0;
  for (int k = 0; k < 13; ++k)
    for (int i = 0; i < kOffenders; ++i)
      if (k < counts[i]) Beweis[pair++] = {player->id, Row(row++, 2000 + i, 20, 1)};
  // Noise: another holder's pair, an attached crime, a pair of a crime that is gone.
  Beweis[pair++] = {4711, Row(row++, 2000, 20, 1)};
  Beweis[pair++] = {player->id, Row(row++, 2039, 20, 77)};
  Beweis[pair++] = {player->id, 99999};
  std::vector<int> order(kOffenders);
  for (int i = 0; i < kOffenders; ++i) order[i] = i;
  // The stable sort keeps equal counts in gathering order, so 2011, 2024 and 2037 lead. Counts 13
  // down to 4 fill 30 places; of the three offenders with 3 crimes, 2004 and 2017 still fit and
  // 2030 drops out.
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return counts[x] > counts[y]; });
  int32_t ids[GS_LISTE], n[GS_LISTE], total[GS_LISTE];
  ASSERT_EQ(gs_ListTaeter(ids, n, player), GS_LISTE);
  for (int i = 0; i < GS_LISTE; ++i) {
    EXPECT_EQ(ids[i], 2000 + order[i]) << i;
    EXPECT_EQ(n[i], counts[order[i]]) << i;
  }
  ASSERT_EQ(gs_ListTaeterEx(ids, n, total, player), GS_LISTE);
  EXPECT_EQ(ids[0], 2000 + order[0]);
  for (int i = 0; i < GS_LISTE; ++i) {
    if (ids[i] == 2039) {
      EXPECT_EQ(total[i], n[i] + 1);
    }
  }
  // No player, and a player who holds no evidence, both give an empty list.
  EXPECT_EQ(gs_ListTaeter(ids, n, nullptr), 0);
  EXPECT_EQ(gs_ListTaeter(ids, n, offender), 0);

  // One offender with 40 evidenced crimes: lists stop at 32, the count at 33.
  gs_ResetStraftaten();
  // All 40 crimes sit in rows 0 to 39 with ids from 100, so the last listed row is 31 and the
  // first listed id is 100.
  for (int i = 0; i < 40; ++i) Beweis[i] = {player->id, Row(i, offender->id, 20, 1)};
  int32_t rows[GS_LISTE];
  EXPECT_EQ(gs_ListBeweisStraftaten(offender->id, rows, player), GS_LISTE);
  EXPECT_EQ(rows[31], 31);
  EXPECT_EQ(gs_ListBeweisStIds(offender->id, rows, player), GS_LISTE);
  EXPECT_EQ(rows[0], 100);
  // The count runs one past the length of a list, so 33 tells a caller that there are more crimes
  // than a list can show.
  EXPECT_EQ(gs_CountBeweise(offender->id, player), 33);
  EXPECT_EQ(gs_CountBeweise(4711, player), 0);
  EXPECT_EQ(gs_ListStraftatenByStatus(1, rows), GS_LISTE);
}

TEST_F(Crimes, EarlyClosingTellsTheHeadsWhoHeldEvidence) {
  gm_Character* heads[3] = {Living(2, 6), Living(3, 7), Living(4, 6)};
  // The offender is made a head of kind 6 and given evidence of his own crime, to show that he is
  // not among those told.
  offender->kind = 6;
  int32_t a = Straftat[Record(offender, 20, 12)].st_id;
  int32_t b = Straftat[Record(offender, 21, 12)].st_id;
  int32_t c = Straftat[Record(offender, 22, 12)].st_id;
  cm_RequestAddBeweis(heads[0]->id, a);
  cm_RequestAddBeweis(heads[2]->id, b);
  cm_RequestAddBeweis(offender->id, a);
  Drain();
  // The middle id belongs to no crime. It is passed over, not counted, and does not stop the third
  // from being closed.
  const int32_t ids[] = {a, 99999, b};
  EXPECT_EQ(gs_CloseStraftaten(offender->id, 3, ids), 2);
  Drain();
  EXPECT_EQ(gs_FindStraftatRef(a), 0u);
  EXPECT_EQ(gs_FindStraftatRef(b), 0u);
  EXPECT_NE(gs_FindStraftatRef(c), 0u);
  // The second head holds no evidence and hears nothing. The two who do are told once each, in the
  // order of the ids passed in.
  ASSERT_EQ(g_told.size(), 2u);
  EXPECT_EQ(g_told[0].head, +heads[0]->id);
  EXPECT_EQ(g_told[1].head, +heads[2]->id);
  EXPECT_EQ(g_told[1].offender, +offender->id);
  // Early closing uses the same command as ageing, with the flag set, so the remaining lifetime of
  // 12 does not matter.
  for (const twt::Sent& s : Of(35)) EXPECT_EQ(s.word(20), 1);

  // The indulgence: open crimes in row order, at most n.
  g_told.clear();
  int32_t d = Straftat[Record(offender, 23, 12)].st_id; // in the first free row, before c
  EXPECT_EQ(gs_Ablass(offender->id, 1), 1);
  Drain();
  EXPECT_EQ(gs_FindStraftatRef(d), 0u);
  EXPECT_EQ(gs_CountOffeneStraftaten(offender->id), 1);
  // Five are allowed but one crime is left, so the result is 1. It counts the crimes closed, not
  // those asked for.
  EXPECT_EQ(gs_Ablass(offender->id, 5), 1);
  Drain();
  EXPECT_EQ(gs_FindStraftatRef(c), 0u);
  EXPECT_EQ(gs_Ablass(offender->id, 5), 0);
  EXPECT_EQ(gs_Ablass(-1, 5), 0);
  EXPECT_TRUE(g_told.empty());
}

TEST_F(Crimes, SentencesForTheCourtFitTheirBuffer) {
  // Each of the faith and brawl lists has the plural first and the singular second. The four faith
  // names form two pairs, and the act's value picks within a pair: value 1 gives the second.
  Texts({{4141, {"KATHOLISCH", "EVANGELISCH", "ALTGLAEUBIG", "NEUGLAEUBIG"}},
         {4158, {"GLAUBEN %D: %s", "GLAUBE %D: %s"}},
         {4248, {"PRUEGELEIEN", "EINE PRUEGELEI"}}});
  gs_Straftat s{};
  s.opfer = -1;
  s.place = -1;
  s.law = 20;
  char out[64];
  // The last argument is the number of such crimes: 1 selects the singular text, 3 the plural.
  ASSERT_EQ(gs_DescribeStraftat(out, sizeof out, &s, 1), 1);
  EXPECT_STREQ(out, "EINE PRUEGELEI");
  ASSERT_EQ(gs_DescribeStraftat(out, sizeof out, &s, 3), 1);
  EXPECT_STREQ(out, "PRUEGELEIEN");
  s.law = 2;
  s.value = 1;
  // Round 116 is the last that uses the first pair of faith names; from 117 on the second pair
  // applies. The same act therefore reads differently by its date.
  s.date.round = 116;
  // The date comes first, then the faith's text by the act's round.
  auto ends = [](const char* text, const std::string& tail) {
    std::string t(text);
    // The length is checked first, since the subtraction would wrap around for a text shorter than
    // the tail.
    return t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
  };
  gs_DescribeStraftat(out, sizeof out, &s, 1);
  EXPECT_TRUE(ends(out, ": EVANGELISCH") && std::strncmp(out, "GLAUBE ", 7) == 0) << out;
  s.date.round = 117;
  gs_DescribeStraftat(out, sizeof out, &s, 2);
  EXPECT_TRUE(ends(out, ": NEUGLAEUBIG") && std::strncmp(out, "GLAUBEN ", 8) == 0) << out;
  // Law 5 has test mode 0, so no act breaks it, and the description falls back to a fixed
  // sentence.
  s.law = 5;
  gs_DescribeStraftat(out, sizeof out, &s, 1);
  EXPECT_STREQ(out, "Hm, das ist doch nicht verboten");
  // A small buffer is cut, never passed; a law above 25 and no buffer write nothing.
  char tiny[6] = "xxxxx";
  // The buffer has six bytes but the call is told of four, so three characters and the terminator
  // fit. The fifth byte must keep its x.
  gs_DescribeStraftat(tiny, 4, &s, 1);
  EXPECT_STREQ(tiny, "Hm,");
  EXPECT_EQ(tiny[4], 'x');
  // The three refused calls return 0 and leave the buffer with the text of the call before.
  s.law = 26;
  EXPECT_EQ(gs_DescribeStraftat(tiny, sizeof tiny, &s, 1), 0);
  EXPECT_EQ(gs_DescribeStraftat(tiny, 0, &s, 1), 0);
  EXPECT_EQ(gs_DescribeStraftat(nullptr, 8, &s, 1), 0);
  EXPECT_STREQ(tiny, "Hm,");
}

TEST_F(Crimes, PunishmentsAreCheckedAndCarriedOut) {
  struct Check {
    uint8_t amt, titel;
    int type, result;
  };
  // The result -4 means that there is nothing to take: no office for type 5, no title for type 7.
  // Types outside 0 to 9 give -3, and a missing person gives -1.
  const Check checks[] = {{0, 0, 0, 0},   {0, 0, 5, -4}, {3, 0, 5, 0},  {0, 0, 7, -4}, {0, 1, 7, 0},
                          {0, 0, 9, 0},   {0, 0, 10, -3}, {0, 0, -1, -3}};
  for (const Check& c : checks) {
    offender->amt = c.amt;
    offender->titel = c.titel;
    EXPECT_EQ(gs_CheckStrafe(offender, c.type), c.result) << c.type;
  }
  EXPECT_EQ(gs_CheckStrafe(nullptr, 0), -1);

  Money(offender, 10000);
  // The fine is three percent of the person's wealth, cut to a whole number. It is computed once
  // here because types 1 and 3 both use it below.
  int32_t fine = int32_t(double(eval_GetVermoegen(offender)) * 0.03);
  ASSERT_GT(fine, 0);
  EXPECT_EQ(gs_Geldstrafe(offender), fine);
  // Types 0 to 3: an action an hour on, owner -1, restricted, with its two parameters.
  struct Action {
    int type;
    uint8_t he;
    int32_t a, b;
  };
  // Types 0 and 2 send action 92 with 3 as its first parameter, and types 1 and 3 send action 91
  // with the fine. The second parameter sets the two of each pair apart.
  const Action actions[] = {{0, 92, 3, 1}, {1, 91, fine, 1}, {2, 92, 3, 3}, {3, 91, fine, 4}};
  gm_Date due = gm_CurrentDate;
  gm_AddTime(&due, 1, 0, 0);
  for (const Action& a : actions) {
    // The log of sent commands is emptied for each type, so that exactly one action can be
    // expected.
    twt::sent().clear();
    gs_StrafeAusfuehren(offender, a.type);
    Drain();
    std::vector<twt::Sent> got = Of(28);
    ASSERT_EQ(got.size(), 1u) << a.type;
    HE_request r;
    ASSERT_GE(got[0].data.size(), sizeof r);
    // The size is asserted before the copy, so a short command fails the test and is not read past
    // its end.
    std::memcpy(&r, got[0].data.data(), sizeof r);
    EXPECT_EQ(+r.type, a.he) << a.type;
    EXPECT_EQ(+r.person_id, +offender->id);
    EXPECT_EQ(+r.owner, -1);
    EXPECT_EQ(+r.flags, 0x01);
    EXPECT_EQ(+r.param[0], a.a) << a.type;
    EXPECT_EQ(+r.param[1], a.b) << a.type;
    EXPECT_EQ(gm_CompareDate(&r.start_date, &due), 0);
  }
  // Types 4, 5, 6, 8: the prison counter and the offices.
  struct Prison {
    int type;
    int32_t change, lose;
  };
  // The columns are the change to the prison counter and whether the offices are lost. Type 8 does
  // both at once, 2 and 1.
  const Prison prison[] = {{4, 1, 0}, {5, 0, 1}, {6, 2, 0}, {8, 2, 1}};
  for (const Prison& p : prison) {
    twt::sent().clear();
    gs_StrafeAusfuehren(offender, p.type);
    Drain();
    std::vector<twt::Sent> got = Of(91);
    ASSERT_EQ(got.size(), 1u) << p.type;
    EXPECT_EQ(got[0].word(16), +offender->id);
    EXPECT_EQ(got[0].word(20), p.change) << p.type;
    EXPECT_EQ(got[0].word(24), p.lose) << p.type;
    EXPECT_TRUE(Of(28).empty());
  }
  // Type 7: the title falls to 2, or to 1 from 2 or below.
  const uint8_t titles[][2] = {{5, 2}, {3, 2}, {2, 1}, {1, 1}};
  // A title of 3 or more drops to 2, so 5 does not become 4. A title already at 1 stays there and
  // does not reach 0.
  for (const auto& t : titles) {
    offender->titel = t[0];
    gs_StrafeAusfuehren(offender, 7);
    Drain();
    EXPECT_EQ(+offender->titel, t[1]) << int(t[0]);
  }
  // Type 9: the condemned, the judges, then the persons of kinds 5 to 7, at most 16.
  gm_Character* judges[2] = {Living(2), Living(3)};
  gm_RichterKatholisch = judges[0];
  gm_RichterEvangelisch = judges[1];
  // A person of kind 3 is alive but not among the kinds 5 to 7, so he must not show up among the
  // spectators.
  Living(4, 3);
  std::vector<int32_t> spectators;
  // Twenty candidates in slots 5 to 24, their kinds cycling through 7, 5 and 6. The condemned and
  // two judges take three of the 16 places, so the first 13 of these in slot order are invited.
  for (uint16_t slot = 5; slot < 25; ++slot) spectators.push_back(int32_t(Living(slot, uint8_t(5 + slot % 3))->id));
  twt::sent().clear();
  gs_StrafeAusfuehren(offender, 9);
  Drain();
  std::vector<twt::Sent> kerker = Of(91);
  ASSERT_EQ(kerker.size(), 1u);
  // Type 9 sends 255 as the prison change and takes the offices too.
  EXPECT_EQ(kerker[0].word(20), 255);
  EXPECT_EQ(kerker[0].word(24), 1);
  std::vector<twt::Sent> cut = Of(39);
  ASSERT_EQ(cut.size(), 1u);
  cut_Cutscene c;
  ASSERT_GE(cut[0].data.size(), sizeof c);
  std::memcpy(&c, cut[0].data.data(), sizeof c);
  EXPECT_EQ(+c.type, 5);
  EXPECT_EQ(+c.flags, 162);
  EXPECT_EQ(+c.count, 16);
  EXPECT_LT(+c.daten[0], 5);
  // The scene is set for ten o'clock of the following round, not an hour on like the actions of
  // types 0 to 3.
  EXPECT_EQ(+c.start.round, gm_CurrentDate.round + 1);
  EXPECT_EQ(+c.start.hour, 10);
  EXPECT_EQ(+c.teilnehmer[0], +offender->id);
  EXPECT_EQ(+c.teilnehmer[1], +judges[0]->id);
  EXPECT_EQ(+c.teilnehmer[2], +judges[1]->id);
  for (int i = 3; i < 16; ++i) EXPECT_EQ(+c.teilnehmer[i], spectators[size_t(i - 3)]) << i;
  // Nothing for a type above 9 or no person.
  twt::sent().clear();
  gs_StrafeAusfuehren(offender, 10);
  gs_StrafeAusfuehren(nullptr, 1);
  Drain();
  EXPECT_TRUE(twt::sent().empty());
}

TEST_F(Crimes, PunishmentSentencesNameTheFine) {
  std::vector<std::string> lines(28, "-");
  lines[0] = "PRANGER";
  lines[3] = "BUSSE %i";
  lines[9] = "%i MAL %i";
  lines[27] = "TOD";
  Texts({{4442, lines}});
  Money(offender, 10000);
  std::string fine = std::to_string(gs_Geldstrafe(offender));
  char out[64];
  struct Case {
    int type;
    std::string text;
  };
  // Type 3 puts two numbers into its text, the 4 and then the fine. They are the same two that its
  // action carries as parameters, in the opposite order.
  const Case cases[] = {{0, "PRANGER"}, {1, "BUSSE " + fine}, {3, "4 MAL " + fine}, {9, "TOD"}};
  for (const Case& c : cases) {
    ASSERT_EQ(gs_GetStrafeText(offender, c.type, out, sizeof out), 1);
    EXPECT_EQ(out, c.text) << c.type;
  }
  char tiny[4] = "xxx";
  // A type above 9 has no text and returns 0.
  EXPECT_EQ(gs_GetStrafeText(offender, 10, tiny, sizeof tiny), 0);
  // Told of three bytes, the function writes two letters and the terminator, and still reports
  // success for the cut text.
  EXPECT_EQ(gs_GetStrafeText(offender, 0, tiny, 3), 1);
  EXPECT_STREQ(tiny, "PR");
}

TEST_F(Crimes, ThePriceOfInformation) {
  gm_Character* owner = Living(2);
  int32_t id = Straftat[Record(offender, 20, 12)].st_id;
  int32_t price = 0, law = 0;
  uint16_t slot = 0;
  ASSERT_EQ(gs_CalcBestechung(id, owner, &price, &slot, &law), 1);
  double g = double(eval_CalcGunst(offender, owner, 1));
  // Repeats the calculation in double, cutting to a whole number at the end. The favour scales the
  // price from half at 0 to full at 100: with favour 100 and office level 0 it is 1.0 * 5 * 1600 =
  // 8000.
  EXPECT_EQ(price, int32_t((g * 0.005 + 0.5) * (5 + gm_GetAmtLevel(offender->slot, 1)) * 1600.0));
  EXPECT_EQ(slot, +offender->slot);
  EXPECT_EQ(law, 20);
  int32_t free_law = Straftat[Record(offender, 5, 0)].st_id; // no penalty points
  // No price is given for a crime without penalty points, nor for the ids -1 and 4711, which match
  // no crime.
  EXPECT_EQ(gs_CalcBestechung(free_law, owner, &price, &slot, &law), 0);
  EXPECT_EQ(gs_CalcBestechung(-1, owner, &price, &slot, &law), 0);
  EXPECT_EQ(gs_CalcBestechung(4711, owner, &price, &slot, &law), 0);
  // The crime row is still there and still names him, but with his slot gone the person cannot be
  // found, so the information has no price.
  offender->slot = GM_SLOT_NONE; // the offender is gone
  EXPECT_EQ(gs_CalcBestechung(id, owner, &price, &slot, &law), 0);
}

} // namespace

