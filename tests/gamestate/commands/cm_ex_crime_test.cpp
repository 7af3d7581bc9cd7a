// A person's current action (71), crimes and evidence (34 to 37, 60), offices, laws and the
// disaster trigger (68 to 70, 86, 92) as this machine's requests and as other machines'.
#include <cstring>
#include <vector>

#include "actions/he.h"
#include "actions/he_news.h"
#include "gamestate/commands/cm_ex_crime.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "host/system.h"
#include "platform/rnd.h"
#include "tests/gamestate/commands/cm_sys_fixture.h"
#include "town/gs.h"
#include "town/town_services.h"

namespace {

using namespace cms;

struct Change {
  gm_GebaeudeInst* geb;
  gm_ObjektInst* target;
  uint16_t slot;
  HE* action;
};
std::vector<Change> g_changes;
struct News {
  gm_Character* offender;
  gm_Character* watcher;
};
std::vector<News> g_news;

class Crimes : public Executors {
 protected:
  void SetUp() override {
    Executors::SetUp();
    gs_ResetStraftaten();
    he_ResetTable();
    g_changes.clear();
    g_news.clear();
    main_ClearAuftraege();
    gm_Hook.sv_ChangePlayerHE = [](gm_GebaeudeInst* geb, gm_ObjektInst* target, uint16_t slot, HE* action) {
      g_changes.push_back({geb, target, slot, action});
    };
    he_NewsRequests.request = [](int32_t to, int32_t text, std::span<const io_Arg> args, const char*, int32_t,
                                 int32_t, const char*) {
      if (text == HE_NEWS_TXT_STRAFTAT_NEU && args.size() == 1)
        g_news.push_back({gm_CharacterAt(uint16_t(args[0].i)), gm_FindCharacter(to)});
      return int32_t(0);
    };
  }
  void TearDown() override {
    gm_ResetHooks();
    he_ResetNewsOps();
    he_ResetTable();
    gs_ResetStraftaten();
    main_ClearAuftraege();
    Executors::TearDown();
  }
  // A crime command as the builder makes it: the carried id, the victim, the offender, the
  // law, the place and the seed.
  static cm_Command crime(int32_t carried, int32_t victim, int32_t offender, int32_t place, int32_t seed) {
    cm_Command cmd;
    cm_ClearCommand(&cmd, 34);
    cm_Put32(&cmd, 16, carried);
    cm_Put32(&cmd, CM_STRAFTAT_OPFER, victim);
    cm_Put32(&cmd, CM_STRAFTAT_TAETER, offender);
    cm_Put8(&cmd, CM_STRAFTAT_ART, 4);
    cm_Put32(&cmd, CM_STRAFTAT_ORT, place);
    cm_Put32(&cmd, 53, 1);
    cm_Put32(&cmd, CM_STRAFTAT_SEED, seed);
    return cmd;
  }
  // A spying action (slot i) of the watcher on the watched person.
  static void Spy(int i, const gm_Character* watcher, int32_t watched, int32_t serial) {
    he_Table[i] = {};
    he_Table[i].type = CM_HE_SPIONAGE;
    he_Table[i].serial = serial;
    he_Table[i].character_id = watcher->id;
    he_Table[i].character_slot = watcher->slot;
    memcpy(he_Table[i].data + CM_SPIONAGE_ZIEL, &watched, 4);
    he_RebuildTable();
  }
  static int pairs_of(int32_t crime, int32_t holder) {
    int n = 0;
    for (const gs_Beweis& b : Beweis) n += b.st_id == crime && b.owner == holder;
    return n;
  }
};

TEST_F(Crimes, ChangePlayerHeSwitchesThroughTheShellWithTheWorkplace) {
  OpenModel();
  gm_Character* p = NewPerson();
  gm_GebaeudeInst* work = gm_CreateGebaeude(kWerk1, GM_SLOT_NONE);
  ASSERT_TRUE(p && work);
  p->arbeitsplatz = gm_GebaeudeHandle(work);
  int32_t s = cm_RequestChangePlayerHe(p->id, 0, 0);
  cmt::pump();
  EXPECT_EQ(cm_GetRequestState(s), CM_STATE_DONE);
  ASSERT_EQ(g_changes.size(), 1u);
  EXPECT_EQ(g_changes[0].geb, work);
  EXPECT_EQ(g_changes[0].slot, uint16_t(p->slot));
  EXPECT_EQ(g_changes[0].action, nullptr);
  EXPECT_EQ(g_changes[0].target, nullptr);
}

// An unknown person fails. An action this machine does not hold (one that lives on the
// requester's machine alone) takes the person out of his action here, as every other machine
// holding none does, so that the shared lists lose him alike.
TEST_F(Crimes, ChangePlayerHeFailsForAnUnknownPersonAndDetachesFromAnUnknownAction) {
  gm_Character* p = NewPerson();
  ASSERT_TRUE(p);
  EXPECT_EQ(cm_GetRequestState(Run(words(71, 4711))), CM_STATE_FAILED);
  ASSERT_EQ(host_MessageBoxCount(), 1);
  EXPECT_STREQ(host_MessageBoxText(0), "cm_ExChangePlayerHe(): invalid sp->id");
  EXPECT_EQ(cm_GetRequestState(Run(words(71, -1))), CM_STATE_FAILED);
  EXPECT_TRUE(g_changes.empty());
  EXPECT_EQ(cm_GetRequestState(Run(words(71, p->id, 99))), CM_STATE_DONE); // no action 99 here
  ASSERT_EQ(g_changes.size(), 1u);
  EXPECT_EQ(g_changes[0].action, nullptr);
  Spy(3, p, -1, 99);
  EXPECT_EQ(cm_GetRequestState(Run(words(71, p->id, 99))), CM_STATE_DONE);
  ASSERT_EQ(g_changes.size(), 2u);
  EXPECT_EQ(g_changes[1].action, &he_Table[3]);
}

// The third word names the object to walk to: the walk goes with the building it lies in; an
// id that names no object (a peer's, or a person's) walks nowhere, from the workplace.
TEST_F(Crimes, ChangePlayerHeWalksToTheCarriedObjectInItsBuilding) {
  OpenModel();
  gm_Character* p = NewPerson();
  gm_GebaeudeInst* work = gm_CreateGebaeude(kWerk1, GM_SLOT_NONE);
  gm_GebaeudeInst* other = gm_CreateGebaeude(kWerk1, GM_SLOT_NONE);
  ASSERT_TRUE(p && work && other);
  p->arbeitsplatz = gm_GebaeudeHandle(work);
  gm_ObjektInst* bench = gm_CreateObjekt(other->id, 2, 1);
  ASSERT_NE(bench, nullptr);
  ASSERT_EQ(gm_FindObjektGebaeude(bench), other);
  for (int32_t id : {int32_t(bench->id), int32_t(p->id), -5, 0x7fffffff}) {
    SCOPED_TRACE(id);
    g_changes.clear();
    EXPECT_EQ(cm_GetRequestState(Run(words(71, p->id, 0, id))), CM_STATE_DONE);
    ASSERT_EQ(g_changes.size(), 1u);
    const bool walks = id == bench->id;
    EXPECT_EQ(g_changes[0].target, walks ? bench : nullptr);
    EXPECT_EQ(g_changes[0].geb, walks ? other : work);
  }
}

TEST_F(Crimes, IdsStayUniqueWhateverTheCarriedWordSays) {
  gm_Character* v = NewPerson();
  gm_Character* o = NewPerson();
  ASSERT_TRUE(v && o);
  // Own requests carry the current counter, another machine's whatever it had; two of them
  // in one pass carry the same word.
  struct Case {
    int32_t carried;
    bool own;
    int32_t id;
  };
  const Case cases[] = {{0, true, 1}, {1, true, 2}, {7, false, 8}, {7, false, 9}, {3, false, 10},
                        {INT32_MAX, false, INT32_MIN}};
  for (const Case& c : cases) {
    cm_Command cmd = crime(c.carried, v->id, o->id, -1, 5);
    if (c.own) {
      int32_t s = Run(cmd);
      EXPECT_EQ(cm_GetRequestState(s), CM_STATE_DONE);
      EXPECT_EQ(cm_GetRequestResult(s), uint32_t(gs_FindFreeStraftat())); // the row before the free one
    } else {
      Arrive(cmd);
    }
    EXPECT_EQ(st_id, c.id) << c.carried;
  }
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(int32_t(Straftat[i].st_id), cases[i].id);
    EXPECT_EQ(int32_t(Straftat[i].taeter), int32_t(o->id));
    EXPECT_EQ(int32_t(Straftat[i].status), 1);
  }
}

TEST_F(Crimes, TheDistrictDrawsStartFromTheCarriedSeedWithOrWithoutALocation) {
  OpenModel();
  gm_Character* homeless = NewPerson();
  gm_Character* housed = NewPerson();
  gm_GebaeudeInst* haus = gm_CreateGebaeude(kHaus, GM_SLOT_NONE);
  ASSERT_TRUE(homeless && housed && haus);
  housed->wohnsitz = gm_GebaeudeHandle(haus);
  const int32_t places[][2] = {{homeless->id, -1}, {housed->id, -1}, {homeless->id, int32_t(haus->id)}};
  int32_t seed = 12345;
  for (const auto& c : places) {
    rnd_Seed(999);
    Arrive(crime(0, c[0], homeless->id, c[1], seed));
    EXPECT_EQ(rnd_GetState(), uint32_t(seed)) << c[0] << " " << c[1];
    ++seed;
  }
}

TEST_F(Crimes, AFullTableFailsAndOnlyTheCounterMoves) {
  gm_Character* o = NewPerson();
  ASSERT_TRUE(o);
  for (gs_Straftat& s : Straftat) s.status = 1;
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(Straftat), reinterpret_cast<uint8_t*>(Straftat) + sizeof Straftat);
  Spy(1, NewPerson(), o->id, 4);
  int32_t s = Run(crime(0, -1, o->id, -1, 1));
  EXPECT_EQ(cm_GetRequestState(s), CM_STATE_FAILED);
  EXPECT_EQ(st_id, 1);
  EXPECT_EQ(memcmp(before.data(), Straftat, sizeof Straftat), 0);
  EXPECT_EQ(gs_FindBeweisSlot(1, he_Table[1].character_id), 0); // no pair was added
  EXPECT_TRUE(g_news.empty());
}

TEST_F(Crimes, AWatchedOffenderGivesTheSpyAPairAndTheNewsOnlyOnTheRequester) {
  gm_Character* o = NewPerson(6);
  gm_Character* spy = NewPerson(6);
  gm_Character* other = NewPerson();
  ASSERT_TRUE(o && spy && other);
  Spy(1, spy, o->id, 4);
  Spy(2, other, spy->id, 5); // watches somebody else
  Spy(3, other, -1, 6);      // watches nobody
  Run(crime(0, -1, -1, -1, 1));
  EXPECT_EQ(pairs_of(1, other->id), 0); // a crime without an offender is watched by none
  gs_ResetStraftaten();
  main_Auftrag[0].type = uint8_t(CM_EVENT_STRAFTAT); // a record counting crimes (no row needed)
  main_Auftrag[0].owner = o->id;
  Run(crime(0, -1, o->id, -1, 1));
  EXPECT_EQ(pairs_of(1, spy->id), 1);
  EXPECT_EQ(pairs_of(1, other->id), 0);
  ASSERT_EQ(g_news.size(), 1u);
  EXPECT_EQ(g_news[0].offender, o);
  EXPECT_EQ(g_news[0].watcher, spy);
  EXPECT_EQ(+main_Auftrag[0].count, 1); // the offender is this machine's player
  Arrive(crime(1, -1, o->id, -1, 1));
  EXPECT_EQ(pairs_of(2, spy->id), 1);
  EXPECT_EQ(g_news.size(), 1u);
}

TEST_F(Crimes, EvidenceAddedTwiceStaysOnePairAndRemovingAMissingPairFails) {
  int32_t a = Run(words(36, 501, 7));
  int32_t b = Run(words(36, 501, 7));
  EXPECT_EQ(cm_GetRequestState(a), CM_STATE_DONE);
  EXPECT_EQ(cm_GetRequestState(b), CM_STATE_DONE);
  EXPECT_EQ(pairs_of(7, 501), 1);
  EXPECT_EQ(int32_t(Beweis[0].owner), 501);
  EXPECT_EQ(int32_t(Beweis[0].st_id), 7);
  // Removing: a pair that is not there, the free pair's -1, -1, the pair itself, then again.
  struct Case {
    int32_t holder, crime;
    int state;
  };
  const Case cases[] = {{501, 8, CM_STATE_FAILED}, {-1, -1, CM_STATE_FAILED}, {501, 7, CM_STATE_DONE},
                        {501, 7, CM_STATE_FAILED}};
  for (const Case& c : cases) EXPECT_EQ(cm_GetRequestState(Run(words(37, c.holder, c.crime))), c.state);
  EXPECT_EQ(int32_t(Beweis[0].owner), -1);
  EXPECT_EQ(int32_t(Beweis[0].st_id), -1);
}

TEST_F(Crimes, AFullEvidenceTableStoresNothingAndStillReadsDone) {
  for (int i = 0; i < GS_BEWEISE; ++i) Beweis[i] = {i, 1};
  EXPECT_EQ(cm_GetRequestState(Run(words(36, 5000, 1))), CM_STATE_DONE);
  EXPECT_EQ(pairs_of(1, 5000), 0);
}

TEST_F(Crimes, TheModulesAnswersBecomeTheSlotStates) {
  // Ageing crime 0 finds no crime; the module bodies that are not built yet answer 0.
  auto rec = [](uint8_t type, uint32_t code) {
    cm_Command cmd;
    cm_ClearCommand(&cmd, type);
    cm_Put32(&cmd, CM_AMT_RECORD, int32_t(code));
    return cmd;
  };
  struct Case {
    uint8_t type;
    uint32_t code;
    int state;
  };
  const Case cases[] = {{35, 0, CM_STATE_FAILED}, {60, 0, CM_STATE_FAILED},
                        {68, 0, CM_STATE_FAILED}, {69, 0, CM_STATE_FAILED},
                        {70, 0, CM_STATE_FAILED}, {92, 0, CM_STATE_FAILED},
                        {86, cm_FourCC("init"), CM_STATE_FAILED}, {86, cm_FourCC("nope"), CM_STATE_FAILED}};
  for (const Case& c : cases) EXPECT_EQ(cm_GetRequestState(Run(rec(c.type, c.code))), c.state) << int(c.type);
}

TEST_F(Crimes, TheOfficeValidatorsRejectTheWholeGroup) {
  for (uint8_t type : {68, 69}) {
    gs_ResetStraftaten();
    cm_RequestGroupBegin("amt");
    int32_t pair = cm_RequestAddBeweis(600, 9);
    cm_Command cmd;
    cm_ClearCommand(&cmd, type);
    int32_t office = cm_AddRequest(&cmd);
    cm_RequestGroupEnd("amt");
    cmt::pump();
    EXPECT_EQ(cm_GetRequestState(pair), CM_STATE_FAILED) << int(type);
    EXPECT_EQ(cm_GetRequestState(office), CM_STATE_FAILED);
    EXPECT_EQ(pairs_of(9, 600), 0);
  }
}

} // namespace
