// Market goods, census and dark-corner commands: the executors on hand-built records and the markets'
// round through the single-player layer.
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "actions/he_news.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_town.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_markt.h"
#include "platform/rnd.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "town/town_services.h"

namespace cmx {
namespace {

// The pointer ware leads straight into gm_Maerkte, so a test sees an executor's write through it
// at once and has to copy the record first if it wants a value from before.
class Markets : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    ware = &gm_Maerkte[0].waren[5];
    ASSERT_NE(ware->ware, 0);
    // The scan starts at 1 because 0 stands for no good, and it ends at the first prototype for
    // which town 0 has no record. If it finds none, untraded stays 0 and the assertion below stops
    // the test.
    for (int p = 1; p < GM_MAX_OBJ_PROT && untraded == 0; ++p)
      if (!gm_GetMarktWare(0, p)) untraded = p;
    ASSERT_NE(untraded, 0);
  }
  // Type 64 with the given town, good and differences.
  static cm_Command Change(uint8_t town, int16_t prot, const int32_t ints[3], const float floats[4]) {
    cm_Command c;
    cm_ClearCommand(&c, 64);
    cm_Put8(&c, CM_MARKT_TOWN, town);
    cm_Put16(&c, CM_MARKT_WARE, uint16_t(prot));
    for (int i = 0; i < 3; ++i) cm_Put32(&c, CM_MARKT_DIFFS + 4 * i, ints[i]);
    // The floats follow the three 4-byte integers, hence the 12: floats[3], the price difference,
    // lands at CM_MARKT_DIFFS + 24. The order is reference, normal, the float at record byte 44,
    // price.
    for (int i = 0; i < 4; ++i) cm_PutFloat(&c, CM_MARKT_DIFFS + 12 + 4 * i, floats[i]);
    return c;
  }
  static cm_Command Set(uint8_t town, const gm_MarktWare& w) {
    cm_Command c;
    cm_ClearCommand(&c, 63);
    cm_Put8(&c, CM_MARKT_TOWN, town);
    // No separate good is written: the id inside the record itself decides which of the town's
    // goods is replaced.
    cm_PutBytes(&c, CM_MARKT_RECORD, &w, int(sizeof w));
    return c;
  }
  // The slot starts out as failed, so a state of CM_STATE_DONE afterwards can only come from the
  // executor.
  static cm_RequestSlot Pending() { return cm_RequestSlot{CM_STATE_FAILED, 0, 0, 0}; }

  gm_MarktWare* ware = nullptr;
  int untraded = 0;
};

TEST_F(Markets, SetOverwritesTheWholeRecord) {
  gm_MarktWare w;
  // A nonzero fill makes the comparison cover each byte of the record, padding included. Four
  // bytes of 0x5a also form a finite float, so the record passes the check on its floats; the
  // good's id must then be put back for the record to be found.
  memset(&w, 0x5a, sizeof w);
  w.ware = ware->ware;
  w.preis = 12.5f;
  int32_t slot = cm_RequestSetMarktWare(&w, 0);
  ASSERT_EQ(Run(slot), CM_STATE_DONE);
  EXPECT_EQ(memcmp(ware, &w, sizeof w), 0);
}

TEST_F(Markets, ChangeAddsEveryDifferenceAtItsField) {
  gm_MarktWare before = *ware;
  const int32_t ints[3] = {3, -4, 5};
  const float floats[4] = {0.5f, -1.0f, 2.0f, 7.25f};
  cm_Command c = Change(0, ware->ware, ints, floats);
  cm_RequestSlot s = Pending();
  cm_ExChangeMarktWare(&c, &s);
  EXPECT_EQ(s.state, CM_STATE_DONE);
  EXPECT_EQ(ware->produziert, before.produziert + 3);
  EXPECT_EQ(ware->verbraucht, before.verbraucht - 4);
  EXPECT_EQ(ware->gekauft, before.gekauft + 5);
  EXPECT_EQ(ware->verkauft, before.verkauft); // not a changed field
  EXPECT_FLOAT_EQ(ware->referenz, before.referenz + 0.5f);
  EXPECT_FLOAT_EQ(ware->normal, before.normal - 1.0f);
  float at44;
  // The float at byte 44 is reached by its offset, and memcpy reads it without breaking the
  // aliasing rules.
  memcpy(&at44, reinterpret_cast<uint8_t*>(ware) + 44, 4);
  float was44;
  memcpy(&was44, reinterpret_cast<uint8_t*>(&before) + 44, 4);
  EXPECT_FLOAT_EQ(at44, was44 + 2.0f);
  EXPECT_FLOAT_EQ(ware->preis, before.preis + 7.25f);
  EXPECT_EQ(ware->phase, before.phase);
  EXPECT_EQ(ware->bestand, before.bestand);
}

TEST_F(Markets, ChangesFromTwoMachinesInOnePassBothApply) {
  ware->preis = 10.0f;
  ware->produziert = 100;
  // The request takes the wanted record, not differences: against the live values 10 and 100, this
  // copy stands for +2 on the price and +10 on the produced amount.
  gm_MarktWare a = *ware;
  a.preis = 12.0f; // this machine raises by 2
  a.produziert = 110;
  // The other machine lowers by 1 and 5 from the same state; both built before either ran.
  ASSERT_GE(cm_RequestChangeMarktWare(&a, 0), 0);
  cm_Command other;
  {
    const int32_t ints[3] = {-5, 0, 0};
    const float floats[4] = {0, 0, 0, -1.0f};
    other = Change(0, ware->ware, ints, floats);
  }
  for (int i = 0; i < 8; ++i) cmt::pump();
  // A null slot stands for a command that no request of this machine waits for; the executor has
  // to cope with it.
  cm_ExChangeMarktWare(&other, nullptr);
  // 10 + 2 - 1 gives 11, and 100 + 10 - 5 gives 105. If the commands carried final values, the one
  // that ran last would wipe out the other's change.
  EXPECT_FLOAT_EQ(ware->preis, 11.0f);
  EXPECT_EQ(ware->produziert, 105);
}

TEST_F(Markets, UnknownGoodOrTownFailsAndChangesNothing) {
  // All markets are saved, not just town 0, so that a write to a wrong town shows up too.
  gm_Markt saved[GM_MAX_MAERKTE];
  memcpy(saved, gm_Maerkte, sizeof saved);
  const int32_t ints[3] = {1, 1, 1};
  const float floats[4] = {1, 1, 1, 1};
  gm_MarktWare w = *ware;
  struct Case {
    uint8_t town;
    int16_t prot;
  } cases[] = {{0, int16_t(untraded)}, {0, 0}, {5, ware->ware}, {255, ware->ware}, {0, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.town * 10000 + k.prot);
    cm_Command c = Change(k.town, k.prot, ints, floats);
    cm_RequestSlot s = Pending();
    cm_ExChangeMarktWare(&c, &s);
    EXPECT_EQ(s.state, CM_STATE_FAILED);
    // The whole-record command takes its good from the record, so the bad id has to go in there.
    // The rest of w stays a copy of a valid record, which leaves the lookup as the only reason to
    // fail.
    w.ware = k.prot;
    c = Set(k.town, w);
    s = Pending();
    cm_ExSetMarktWare(&c, &s);
    EXPECT_EQ(s.state, CM_STATE_FAILED);
  }
  EXPECT_EQ(memcmp(saved, gm_Maerkte, sizeof saved), 0);
}

// Bad bytes from a peer: a difference that is not finite or whose sum leaves its field's
// range refuses the whole command; the sums at the edges of the ranges are taken.
TEST_F(Markets, ADifferenceThatIsNotFiniteOrOverflowsItsFieldChangesNothing) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  struct Case {
    const char* what;
    int32_t ints[3];
    float floats[4];
    bool taken;
  };
  const Case cases[] = {
      {"the issue's command: all produced, a NaN demand, an infinite price", {INT32_MAX, 0, 0}, {0, nan, 0, inf}, false},
      {"produced wraps past the top", {INT32_MAX, 0, 0}, {0, 0, 0, 0}, false},
      {"consumed wraps past the bottom", {0, INT32_MIN, 0}, {0, 0, 0, 0}, false},
      {"a NaN carry", {0, 0, 0}, {0, 0, nan, 0}, false},
      {"a negative infinite reference", {0, 0, 0}, {-inf, 0, 0, 0}, false},
      {"a price sum that overflows the float", {0, 0, 0}, {0, 0, 0, big}, false},
      {"the integers' edges", {INT32_MAX - 10, INT32_MIN + 10, -7}, {0, 0, 0, 0}, true},
      {"the largest finite difference", {0, 0, 0}, {big, 0, 0, 0}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The start values are set anew for each case because a taken command changes the record. They
    // place the limits: 10 + INT32_MAX leaves the range, while 10 + (INT32_MAX - 10) just reaches
    // its top, and -10 mirrors this at the bottom.
    ware->produziert = 10;
    ware->verbraucht = -10;
    ware->gekauft = 7;
    ware->referenz = 0;
    // With the price already at the largest float, adding the same amount again gives infinity
    // although the difference itself is finite. The reference starts at 0, so there the same
    // difference is still accepted.
    ware->preis = big;
    const gm_MarktWare before = *ware;
    cm_Command c = Change(0, ware->ware, k.ints, k.floats);
    cm_RequestSlot s = Pending();
    cm_ExChangeMarktWare(&c, &s);
    EXPECT_EQ(s.state, k.taken ? CM_STATE_DONE : CM_STATE_FAILED);
    if (!k.taken) {
      EXPECT_EQ(memcmp(ware, &before, sizeof before), 0);
      continue;
    }
    // Both edge sums land exactly on the limits, 2147483647 here and -2147483648 for the consumed
    // amount.
    EXPECT_EQ(ware->produziert, int32_t(int64_t(10) + k.ints[0]));
    EXPECT_EQ(ware->verbraucht, int32_t(int64_t(-10) + k.ints[1]));
    EXPECT_EQ(ware->gekauft, 7 + k.ints[2]);
    EXPECT_TRUE(std::isfinite(ware->referenz));
  }
  // Afterwards the price is computed from finite figures.
  EXPECT_TRUE(std::isfinite(gm_CalcMarktPreis(0, 5)));
}

TEST_F(Markets, AWholeRecordWithAFloatThatIsNotFiniteIsRefused) {
  const gm_MarktWare before = *ware;
  // Record offsets of its floats: the demand factor, reference, normal, carry, price and
  // the first and last building weight.
  for (int off : {8, 32, 36, 44, 56, 68, 92}) {
    SCOPED_TRACE(off);
    // The two values slip past different checks: a NaN makes every ordered comparison false, and a
    // negative infinity stays below any upper bound.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
      gm_MarktWare w = before;
      // A valid change rides along with the bad float, so a record stored with only the float left
      // out would be noticed as well.
      w.verkauft = 99;
      memcpy(reinterpret_cast<uint8_t*>(&w) + off, &bad, 4);
      cm_Command c = Set(0, w);
      cm_RequestSlot s = Pending();
      cm_ExSetMarktWare(&c, &s);
      EXPECT_EQ(s.state, CM_STATE_FAILED);
      EXPECT_EQ(memcmp(ware, &before, sizeof before), 0);
    }
  }
}

TEST_F(Markets, RandomDropMovesThePriceThroughTheCommands) {
  sv_CurrentStadt = 0;
  // Every good gets the same figures because the draw that picks one comes later. The reference of
  // 10 is what the expected normal value of 10 * f starts from.
  for (gm_MarktWare& w : gm_Maerkte[0].waren) {
    w.vorraetig = 1;
    w.referenz = 10;
  }
  // A seed whose draws give one drop: replay the draws the drop makes.
  uint32_t seed = 1;
  int k = -1;
  float f = 0;
  // The draws must come in the same order and with the same ranges as in gm_RandomMarktSchwankung:
  // a nonzero first one, a 1, the good's index, then the factor. A change to the draws there has
  // to be repeated here.
  for (; seed < 1000 && k < 0; ++seed) {
    rnd_Seed(seed);
    if (rnd_Get(2) == 0 || rnd_Get(2) != 1) continue;
    k = rnd_Get(GM_MARKT_SCHWANKUNG_WAREN);
    f = rnd_Get(2) == 0 ? 0.5f : 1.5f;
    // Seeding again rewinds the generator, so the real call meets the very draws just replayed.
    // The loop's last ++seed no longer matters, since the generator already holds the right seed.
    rnd_Seed(seed);
  }
  ASSERT_GE(k, 0);
  gm_MarktWare& w = gm_Maerkte[0].waren[k];
  ASSERT_NE(w.ware, 0);
  w.preis = 100;
  gm_RandomMarktSchwankung(0);
  EXPECT_FLOAT_EQ(w.preis, 100.0f); // nothing changes before the command runs
  for (int i = 0; i < 8; ++i) cmt::pump();
  EXPECT_FLOAT_EQ(w.preis, eval_ObjektPreis2Credits(w.ware, 100) * f);
  EXPECT_FLOAT_EQ(w.normal, 10.0f * f);
}

TEST_F(Markets, CensusIsStored) {
  uint8_t block[CM_STATISTIK_SIZE] = {};
  for (int i = 0; i < TOWN_ZENSUS; ++i) {
    // Each entry gets a value of its own, so figures stored one place off cannot pass.
    float v = float(i) + 0.5f;
    memcpy(block + 4 * i, &v, 4);
  }
  const float zuwachs = 0.25f;
  memcpy(block + TOWN_ZENSUS_ZUWACHS, &zuwachs, 4);
  const gm_Date date = {7, 3, 20, 5};
  memcpy(block + TOWN_ZENSUS_DATUM, &date, sizeof date);
  int32_t slot = cm_RequestStadtStatistik(block);
  ASSERT_EQ(Run(slot), CM_STATE_DONE);
  EXPECT_EQ(memcmp(StadtZensus, block, sizeof StadtZensus), 0);
  EXPECT_FLOAT_EQ(stadt_EinwohnerZuwachs, 0.25f);
  EXPECT_EQ(memcmp(&stadt_EinwohnerDatum, &date, sizeof date), 0);
  // 5.5 and 6.5 are the values written at indices 5 and 6 of the block.
  EXPECT_FLOAT_EQ(stadt_MoeglicheEinwohner, 5.5f);
  EXPECT_FLOAT_EQ(stadt_Einwohner, 6.5f);
}

// A tavern whose operator may be the local player, with a dark corner listing two buyers.
class Ecke : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    wirt = Person(2, 3);
    kaeufer = Person(3, 3);
    taverne = Building(kGebWerkstatt, wirt);
    ecke = Put(taverne->id, GM_DUNKLE_ECKE, 1);
    ASSERT_NE(ecke, nullptr);
    // The third place is left free, which lets a test ask for CM_ID_NONE as a buyer although that
    // value does stand in the list.
    List(kaeufer->id, 2000, CM_ID_NONE);
    gm_SetInt32(ecke->class_data, GM_ECKE_RUNDE, 0);
    gm_CurrentDate.round = 10;
    // The counter is static, so it outlives the fixture object and must be cleared for each test.
    news = 0;
    he_NewsRequests.request = [](int32_t to, int32_t text, std::span<const io_Arg> args, const char*, int32_t,
                                 int32_t, const char*) {
      // Counting comes before the check of text and arguments, so a malformed request still raises
      // news but leaves news_args as it was.
      ++news;
      if (text != HE_NEWS_TXT_DUNKLE_ECKE || args.size() != 3) return int32_t(-1);
      // The first argument is an index for gm_CharacterAt, not an id; it is turned into the
      // person's id here so that tests can compare ids.
      const gm_Character* p = gm_CharacterAt(uint16_t(args[0].i));
      news_args = {p ? p->id : -1, to, args[1].building ? args[1].building->id : -1, args[2].i};
      return int32_t(0);
    };
  }
  void TearDown() override {
    gm_ResetHooks();
    he_ResetNewsOps();
    // Left alone, this global would go on pointing at a person of the finished test.
    gm_CurrentPlayer = nullptr;
    gm_ResetDate();
    Model::TearDown();
  }
  void List(int32_t a, int32_t b, int32_t c) {
    const int32_t ids[GM_ECKE_IDS] = {a, b, c};
    for (int i = 0; i < GM_ECKE_IDS; ++i) gm_SetInt32(ecke->class_data, GM_ECKE_ID + 4 * i, ids[i]);
  }
  int32_t Id(int i) const { return gm_GetInt32(ecke->class_data, GM_ECKE_ID + 4 * i); }
  // The array type admits exactly four characters and the terminator, which is why the code for
  // buying is written with a trailing blank. A building of 0 selects the tavern.
  cm_Command Cmd(const char (&code)[5], int32_t buyer, int32_t building = 0) const {
    cm_Command c;
    cm_ClearCommand(&c, 83);
    cm_Put32(&c, CM_ECKE_CODE, int32_t(cm_FourCC(code)));
    cm_Put32(&c, CM_ECKE_PERSON, kaeufer->id);
    cm_Put32(&c, CM_ECKE_GEBAEUDE, building ? building : taverne->id);
    cm_Put32(&c, CM_ECKE_KAEUFER, buyer);
    cm_Put32(&c, CM_ECKE_WERT, 250);
    return c;
  }
  // Validator (0 accepts) and executor's slot state of one command.
  std::pair<int, int> Play(const char (&code)[5], int32_t buyer, int32_t building = 0) {
    cm_Command c = Cmd(code, buyer, building);
    // The validator has to be asked first: the executor changes the list and the round that the
    // validator judges by, so a clearing just carried out would be rejected afterwards.
    int valid = cm_ValidateDunkleEcke(&c);
    cm_RequestSlot s = {CM_STATE_FAILED, 0, 0, 0};
    cm_ExDunkleEcke(&c, &s);
    return {valid, s.state};
  }
  struct News {
    int32_t person, owner, geb, value;
  };
  static inline int news = 0;
  static inline News news_args = {};
  gm_Character* wirt = nullptr;
  gm_Character* kaeufer = nullptr;
  gm_GebaeudeInst* taverne = nullptr;
  gm_ObjektInst* ecke = nullptr;
};

TEST_F(Ecke, ASecondClearingInTheSameRoundIsRefusedAndAcceptedInTheNext) {
  EXPECT_EQ(Play("cler", CM_ID_NONE), std::make_pair(0, int(CM_STATE_DONE)));
  for (int i = 0; i < GM_ECKE_IDS; ++i) EXPECT_EQ(Id(i), CM_ID_NONE);
  // The clearing stores the current round less one, 10 - 1 = 9. With 9 stored, another clearing in
  // round 10 is refused and one in round 11 is accepted.
  EXPECT_EQ(gm_GetInt32(ecke->class_data, GM_ECKE_RUNDE), 9);
  // The list is filled again so that a clearing carried out despite the refusal would be seen.
  List(1, 2, 3);
  EXPECT_EQ(Play("cler", CM_ID_NONE), std::make_pair(1, int(CM_STATE_FAILED)));
  EXPECT_EQ(Id(0), 1); // nothing cleared
  gm_CurrentDate.round = 11;
  EXPECT_EQ(Play("cler", CM_ID_NONE), std::make_pair(0, int(CM_STATE_DONE)));
  EXPECT_EQ(Id(0), CM_ID_NONE);
}

TEST_F(Ecke, BuyingClearsOnlyAListedBuyer) {
  struct Case {
    const char* what;
    int32_t buyer;
    int32_t building;
    int valid, state;
  } cases[] = {
      {"not listed", 1234, 0, 1, CM_STATE_FAILED},
      {"the free id", CM_ID_NONE, 0, 1, CM_STATE_FAILED},
      {"no such building", 2000, 99999, 1, CM_STATE_FAILED},
      {"listed second", 2000, 0, 0, CM_STATE_DONE},
  };
  // The refused cases run first and must leave the list intact, since the last one still needs
  // 2000 in second place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Play("buy ", c.buyer, c.building), std::make_pair(c.valid, c.state));
  }
  // The unary plus hands the macro a promoted copy of the id, because EXPECT_EQ would otherwise
  // bind a reference to the member itself.
  EXPECT_EQ(Id(0), +(kaeufer->id));
  EXPECT_EQ(Id(1), CM_ID_NONE);
  EXPECT_EQ(news, 0); // the operator is not the local player
  // Any other code does nothing and is rejected in a group.
  EXPECT_EQ(Play("sell", kaeufer->id), std::make_pair(1, int(CM_STATE_DONE)));
  EXPECT_EQ(Id(0), +(kaeufer->id));
}

TEST_F(Ecke, TheNewsGoesToTheOperatorOnlyWhenHeIsTheLocalPlayer) {
  gm_CurrentPlayer = kaeufer; // someone else
  EXPECT_EQ(Play("buy ", 2000).second, CM_STATE_DONE);
  EXPECT_EQ(news, 0);
  gm_CurrentPlayer = wirt;
  wirt->kind = 6; // the local player's head
  // The first purchase has already taken 2000 off the list, so this one must use the other listed
  // buyer.
  EXPECT_EQ(Play("buy ", kaeufer->id).second, CM_STATE_DONE);
  // The test stops here without a news request, as news_args would not hold this purchase's
  // values.
  ASSERT_EQ(news, 1);
  EXPECT_EQ(news_args.person, +(kaeufer->id));
  EXPECT_EQ(news_args.owner, +(wirt->id));
  EXPECT_EQ(news_args.geb, +(taverne->id));
  EXPECT_EQ(news_args.value, 250);
}

} // namespace
} // namespace cmx
