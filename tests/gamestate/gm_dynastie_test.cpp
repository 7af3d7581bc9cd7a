// Estates and successions: what gm_CalcNachlass and gm_UpdateDynastie ask of the command
// layer, read from the requests they queue.
#include "gamestate/gm_dynastie.h"

#include "actions/he.h"

#include <cstddef>
#include <set>

#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "platform/rnd.h"
#include "tests/gamestate/eval_fixture.h"

namespace {

using namespace evt;

constexpr int kTaler = 4; // a currency of 2 base money a unit
constexpr int kKirche = 55; // class 11: a public building

class Dynastie : public Model {
protected:
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetObjekt(s, kTaler, 9, "Taler");
    fx_SetGebaeude(s, kBank, 7, "Bank")->basis_wert = 5000; // worth its condition
    fx_SetGebaeude(s, kKirche, 11, "Kirche");
  }
  void SetUp() override {
    Model::SetUp();
    stadt = Mensch(0, 10);
    gm_StadtCharacter = stadt;
    StartLayer();
  }
  gm_Character* stadt = nullptr;

  // The action requests queued since the last call, their joined payloads read back.
  std::vector<HE_request> ActionRequests() {
    cm_SendQueue();
    cm_ReceiveCommands();
    std::vector<HE_request> out;
    for (cm_Command* c = cm_FirstReceived(); c; c = cm_NextReceived(c)) {
      if (c->type != 28 || cm_JoinLongPayload(c) < sizeof(HE_request)) continue;
      HE_request r;
      memcpy(&r, cm_LongPayload, sizeof r);
      out.push_back(r);
    }
    while (cm_Command* c = cm_FirstReceived()) cm_FreeReceived(c);
    return out;
  }
};

int32_t word(const HE_request& r, int at) {
  int32_t v;
  memcpy(&v, r.data + at, 4);
  return v;
}

const cm_Command* find(const std::vector<cm_Command>& got, uint8_t type, int32_t word16) {
  for (const cm_Command& c : got)
    if (c.type == type && cm_Get32(&c, 16) == word16) return &c;
  return nullptr;
}

// The 1500 a ruined person keeps are units of the town's currency, paid in base money.
TEST_F(Dynastie, TheEstatePayoutIsCountedInTheTownsCurrency) {
  struct Case {
    int16_t currency;
    int32_t want;
  } cases[] = {{kGeld, 1500}, {kTaler, 3000}};
  uint16_t slot = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.currency);
    gm_Staedte[0].waehrung = c.currency;
    gm_Character* p = Mensch(slot++, 5);
    gm_CalcNachlass(p, nullptr, 0);
    std::vector<cm_Command> got = Requests();
    const cm_Command* pay = find(got, 15, p->id);
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(cm_Get32(pay, 20), -1); // from nobody
    EXPECT_EQ(cm_Get32(pay, 29), c.want);
  }
}

// The restart's vitality is worked out on this machine alone: the shared stream, which every
// machine draws alike, must not move.
TEST_F(Dynastie, ARestartDrawsFromTheLocalStream) {
  gm_Character* p = Mensch(1, 5);
  p->vitalitaet[1] = 30.0f;
  eval_SeedLocalRand(5);
  int32_t draw = eval_LocalRand();
  float r = float(draw) * (1.0f / 32767.0f) * 2.0f - 1.0f;
  float loss = 30.0f + 7.0f * (r < 0.0f ? -1.0f : 1.0f) * r * r;
  eval_SeedLocalRand(5);
  rnd_Seed(777);
  gm_CalcNachlass(p, nullptr, 1);
  EXPECT_EQ(rnd_GetState(), 777u);
  std::vector<cm_Command> got = Requests();
  const cm_Command* add = nullptr;
  for (const cm_Command& c : got)
    if (c.type == 26 && cm_Get32(&c, 20) == int32_t(offsetof(gm_Character, vitalitaet) + 4)) add = &c;
  ASSERT_NE(add, nullptr);
  EXPECT_FLOAT_EQ(cm_GetFloat(add, 24), loss - 30.0f);
}

// A dead person's buildings go to the new owner; his money and wealth only when the owner is
// not the town's person.
TEST_F(Dynastie, TheTownsPersonTakesTheBuildingsButNoMoney) {
  struct Case {
    const char* what;
    bool to_town;
  } cases[] = {{"heir", false}, {"town", true}};
  uint16_t slot = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Character* dead = Mensch(slot++, 5);
    gm_Character* heir = Mensch(slot++, 3);
    Obj(dead->id, kGeld, 300);
    gm_GebaeudeInst* bank = gm_CreateGebaeude(kBank, dead->slot);
    ASSERT_NE(bank, nullptr);
    gm_Character* owner = c.to_town ? stadt : heir;
    gm_UpdateDynastie(dead, owner);
    std::vector<cm_Command> got = Requests();
    std::set<uint8_t> types;
    for (const cm_Command& r : got) types.insert(r.type);
    const cm_Command* change = find(got, 56, bank->id);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(cm_Get32(change, 20), +(owner->id));
    EXPECT_EQ(types.count(15), c.to_town ? 0u : 1u);
    EXPECT_EQ(types.count(22), c.to_town ? 0u : 1u);
    EXPECT_EQ(types.count(23), c.to_town ? 0u : 1u); // the heir becomes kind 5 with the bank
    if (!c.to_town) {
      const cm_Command* pay = find(got, 15, heir->id);
      ASSERT_NE(pay, nullptr);
      EXPECT_EQ(cm_Get32(pay, 29), 300);
    }
    gm_DeleteGebaeude(bank);
  }
}

// A work building the town's person takes over is offered for sale at its value, and the
// others who work there are dismissed; an heir's buildings are his to keep.
TEST_F(Dynastie, TheTownSellsWhatItTakesOverAndDismissesItsWorkers) {
  struct Case {
    const char* what;
    bool ruined; // the estate of a ruined person, else a succession
    bool to_town;
  } cases[] = {{"heir", false, false}, {"town", false, true}, {"estate", true, true}};
  uint16_t slot = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Character* dead = Mensch(slot++, 5);
    gm_Character* heir = Mensch(slot++, 3);
    gm_Character* worker = Mensch(slot++, 0);
    gm_GebaeudeInst* kept = c.ruined ? gm_CreateGebaeude(kBank, dead->slot) : nullptr;
    gm_GebaeudeInst* bank = gm_CreateGebaeude(kBank, dead->slot);
    gm_GebaeudeInst* kirche = gm_CreateGebaeude(kKirche, dead->slot); // public: the town's anyway
    ASSERT_TRUE(bank && kirche && (kept || !c.ruined));
    if (kept) kept->zustand = 100; // worth more: the ruined person keeps it
    bank->zustand = 40;
    gm_SetArbeitsplatz(dead, bank);
    gm_SetArbeitsplatz(worker, bank);
    Requests();
    if (c.ruined) gm_CalcNachlass(dead, nullptr, 0);
    else gm_UpdateDynastie(dead, c.to_town ? stadt : heir);
    std::vector<HE_request> got = ActionRequests();
    if (!c.to_town) {
      EXPECT_TRUE(got.empty());
    } else {
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(+got[0].type, 27);
      EXPECT_EQ(+got[0].flags, 0x02);
      EXPECT_EQ(+got[0].person_id, +stadt->id);
      EXPECT_EQ(+got[0].owner, +bank->id);
      EXPECT_EQ(word(got[0], 0), +bank->id);
      EXPECT_EQ(word(got[0], 4), eval_CalcGebWert(bank, 40));
      EXPECT_EQ(+got[1].type, 49);
      EXPECT_EQ(+got[1].flags, 0x01);
      EXPECT_EQ(+got[1].owner, +bank->id);
      EXPECT_EQ(word(got[1], 0), +worker->id);
    }
    for (gm_GebaeudeInst* g : {kept, bank, kirche})
      if (g) gm_DeleteGebaeude(g);
  }
}

} // namespace
