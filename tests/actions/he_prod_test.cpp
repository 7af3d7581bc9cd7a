// Production, mining, searches, transports and cart trips against the real model, the
// worker switch and the single-player command layer with its executors.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_persons.h"
#include "actions/he_tick.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "shell/ingame/sv_workers.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/gamestate/commands/cm_fixture.h"

namespace {

using namespace cmx;

constexpr uint8_t kJob1 = 5, kJob2 = 6; // the workshop's two worker professions
constexpr int kMine = 45;               // a site building (class 4) with a store
constexpr int kErz = 610;               // raw material mined out of a deposit
constexpr int kVorkommen = 611;         // a deposit object (class 23)
constexpr uint8_t kHerbs = 20;          // an action type whose last worker ends it

void keep(HE*) {}

class Prod : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    if (HasFatalFailure()) return;
    gm_ResetHooks();
    sv_InstallWorkerHooks();
    ASSERT_EQ(he_Init(), 0);
    he_NextSerial = 0;
    cm_SeedLocalStream(7);
    he_Register(kHerbs, keep, keep);
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    gm_GebaeudeProt* w = gm_GebProt(kGebWerkstatt);
    w->arbeiter[0] = kJob1;
    w->arbeiter[1] = kJob2;
    for (int p : {HE_PROT_STRASSE, HE_PROT_SCHEUNE, kMine}) {
      gm_GebaeudeProt* g = gm_GebProt(p);
      *g = *w;
      g->klasse = p == kMine ? 4 : 3;
    }
    fx_Objekt(kErz, 1, 10, 3);
    fx_Objekt(kVorkommen, 23, 0, 1);
    gm_ObjProt(kStuhl)->zeit = 100;
    gm_ObjProt(kTisch)->zeit = 100;
    stadt = Person(0, 10);
    gm_StadtCharacter = stadt;
    player = Person(1, 6);
    Money(player, 5000);
    werkstatt = Building(kGebWerkstatt, player);
    lager = Store(werkstatt);
    markt = Building(kGebMarkt, stadt);
    gm_SetMarktGebaeude(markt);
    strasse = Building(HE_PROT_STRASSE, stadt);
    Building(HE_PROT_SCHEUNE, stadt);
    ASSERT_NE(lager, nullptr);
    gm_CurrentDate = {0, 8, 0, 0};
  }
  void TearDown() override {
    he_Exit();
    gm_ResetHooks();
    main_GameMode = 0;
    gm_StadtCharacter = nullptr;
    Model::TearDown();
  }
  void fx_Objekt(int index, uint8_t klasse, uint32_t zeit, int16_t batch) {
    gm_ObjektProt* p = gm_ObjProt(index);
    memset(p, 0, sizeof *p);
    p->klasse = klasse;
    p->zeit = zeit;
    p->ausstoss = batch;
    p->preis = 1;
  }
  gm_Character* Worker(uint16_t slot, uint8_t job, gm_GebaeudeInst* at) {
    gm_Character* c = Person(slot, 1);
    c->job = job;
    c->vitalitaet[2] = c->vitalitaet[3] = 1000.0f;
    gm_SetArbeitsplatz(c, at);
    return c;
  }
  static HE_request Request(uint8_t type, uint8_t flags, const gm_Character* person) {
    HE_request r;
    memset(&r, 0, sizeof r);
    r.type = type;
    r.flags = flags;
    r.person_id = person ? person->id : -1;
    r.owner = -1;
    r.start_date = gm_CurrentDate;
    for (int32_t& p : r.participant) p = -1;
    return r;
  }
  static void Put32(HE_request& r, int offset, int32_t v) { memcpy(r.data + offset, &v, 4); }
  static void Put16(HE_request& r, int offset, int16_t v) { memcpy(r.data + offset, &v, 2); }
  HE* Production(int16_t product) {
    HE_request r = Request(HE_PRODUKTION, HE_FLAG_RESTRICTED, player);
    Put16(r, he_prod::PRODUCT, product);
    Put32(r, he_prod::WORKSHOP, werkstatt->id);
    Put32(r, he_prod::STORE, lager->id);
    return he_Create(&r);
  }
  void Join(HE* a, std::initializer_list<gm_Character*> crew) {
    for (gm_Character* c : crew) sv_ChangePlayerHE(werkstatt, nullptr, c->slot, a);
  }
  // Sets the clock and runs what is due, then the commands it sent.
  void At(int32_t hour, int32_t minute) {
    gm_CurrentDate = {gm_CurrentDate.round, uint16_t(hour), minute, 1};
    he_RunScheduled();
    Pump();
  }
  static void Pump() {
    for (int i = 0; i < 8; ++i) cmt::pump();
  }
  // The action is still there (its slot may have gone to another).
  static bool Live(int32_t serial) { return he_FindSerial(serial) != nullptr; }
  static std::vector<HE*> Of(uint8_t type) {
    std::vector<HE*> out;
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(type)); a; a = he_fn_Handlung()) out.push_back(a);
    return out;
  }
  // The speech name behind a message's text.
  static std::string Speech(const HE* msg) {
    if (!msg->text) return "";
    size_t n = strlen(msg->text);
    return int32_t(n + 1) < msg->text_length ? std::string(msg->text + n + 1) : "";
  }
  static float F(const HE* a, int offset) {
    int32_t bits = he_GetData32(a, offset);
    float f;
    memcpy(&f, &bits, 4);
    return f;
  }
  static void SetF(HE* a, int offset, float f) {
    int32_t bits;
    memcpy(&bits, &f, 4);
    he_SetData32(a, offset, bits);
  }

  gm_Character* stadt = nullptr;
  gm_Character* player = nullptr;
  gm_GebaeudeInst* werkstatt = nullptr;
  gm_GebaeudeInst* markt = nullptr;
  gm_GebaeudeInst* strasse = nullptr;
  gm_ObjektInst* lager = nullptr;
};

// ---- the worker switch ----

TEST_F(Prod, SwitchListsCountsAndPublishesTheActionType) {
  HE* a = Production(kStuhl);
  ASSERT_NE(a, nullptr);
  gm_Character* w[9];
  for (int i = 0; i < 9; ++i) w[i] = Worker(uint16_t(10 + i), i < 2 ? kJob1 : i < 3 ? kJob2 : 99, werkstatt);
  for (gm_Character* c : w) sv_ChangePlayerHE(nullptr, nullptr, c->slot, a);
  // The ninth is not listed but has the action; professions outside the two count nowhere.
  EXPECT_EQ(a->param[0], 2);
  EXPECT_EQ(a->param[1], 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a->participant[i], +(w[i]->id));
  EXPECT_EQ(he_FromRef(w[8]->handlung), a);
  Pump();
  EXPECT_EQ(+gm_HandlungTyp(w[8]), +HE_PRODUKTION); // by the value packet
  EXPECT_EQ(+(w[8]->handlung_byte), 0);           // his prison counter stays

  int32_t before = cm_RequestCount;
  sv_ChangePlayerHE(nullptr, nullptr, w[0]->slot, a); // the action he has: nothing is sent
  EXPECT_EQ(cm_RequestCount, before);

  // A producer leaving only recounts.
  sv_ChangePlayerHE(nullptr, nullptr, w[0]->slot, nullptr);
  EXPECT_EQ(a->param[0], 1);
  EXPECT_EQ(+(w[0]->handlung), 0u);
  EXPECT_NE(he_SlotOf(a), -1);
  Pump();
  EXPECT_EQ(+gm_HandlungTyp(w[0]), 0);
}

TEST_F(Prod, TheLastHerbGathererLeavingEndsThatAction) {
  HE_request r = Request(kHerbs, HE_FLAG_RESTRICTED, player);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  gm_Character* x = Worker(10, kJob1, werkstatt);
  gm_Character* y = Worker(11, kJob1, werkstatt);
  Join(a, {x, y});
  gm_Date later = {2, 3, 0, 0};
  a->next_run = later;
  sv_ChangePlayerHE(nullptr, nullptr, x->slot, nullptr);
  Pump();
  EXPECT_EQ(a->phase, 0);
  gm_CurrentDate = {0, 9, 0, 0};
  sv_ChangePlayerHE(nullptr, nullptr, y->slot, nullptr);
  EXPECT_EQ(gm_CompareDate(&a->next_run, &gm_CurrentDate), 0);
  Pump();
  EXPECT_EQ(a->phase, HE_PHASE_ENDED); // phase 255 by the action-change command
}

// ---- production ----

TEST_F(Prod, CrewRatesOfMiningAndProduction) {
  // Two role-1 workers and one role-2 worker over ten working minutes with factor 1:
  // mining 5 units a minute, production 3.6.
  gm_GebaeudeInst* mine = Building(kMine, player);
  gm_ObjektInst* deposit = Put(mine->id, kErz, 1000);
  ASSERT_NE(deposit, nullptr);
  HE_request r = Request(HE_ABBAU, HE_FLAG_RESTRICTED, player);
  Put16(r, he_abbau::PRODUCT, kErz);
  Put32(r, he_abbau::SITE, mine->id);
  Put32(r, he_abbau::DEPOSIT, mine->id);
  Put32(r, he_abbau::RECEIVER, Store(mine)->id);
  HE* mining = he_Create(&r);
  HE* making = Production(kStuhl);
  ASSERT_TRUE(mining && making);
  Put(lager->id, kHolz, 50);
  mining->param[0] = making->param[0] = 2;
  mining->param[1] = making->param[1] = 1;
  mining->phase = making->phase = 1;
  for (HE* a : {mining, making}) {
    a->work_date = {0, 9, 0, 0};
    a->next_run = {0, 9, 10, 0};
  }
  he_SetData32(mining, he_abbau::NEED, 10000);
  SetF(mining, he_abbau::FAVOUR, 0.0f);
  SetF(making, he_prod::NEED, 1000.0f);
  SetF(making, he_prod::FAVOUR, 0.0f);
  gm_CurrentDate = {0, 9, 10, 1};
  he_RunHandler(mining);
  he_RunHandler(making);
  EXPECT_EQ(he_GetData32(mining, he_abbau::NEED), 10000 - 50);
  EXPECT_FLOAT_EQ(F(making, he_prod::NEED), 1000.0f - 36.0f);
}

TEST_F(Prod, AStepWorth250Requests2UnitsAndLeaves50Needed) {
  Put(lager->id, kHolz, 50);
  HE* a = Production(kStuhl);
  ASSERT_NE(a, nullptr);
  Join(a, {Worker(10, kJob2, werkstatt)});
  a->phase = 1;
  SetF(a, he_prod::NEED, 100.0f);
  SetF(a, he_prod::FAVOUR, 0.0f);
  a->work_date = {0, 8, 0, 0};
  a->next_run = {0, 12, 10, 0}; // 250 working minutes later
  gm_CurrentDate = {0, 12, 10, 30};
  he_RunHandler(a);
  EXPECT_FLOAT_EQ(F(a, he_prod::NEED), 50.0f);
  int32_t slot = he_GetData32(a, he_prod::PENDING);
  ASSERT_GE(slot, 0);
  Pump();
  EXPECT_EQ(cm_GetRequestState(slot), CM_STATE_DONE);
  EXPECT_EQ(AmountIn(lager->id, kStuhl) - 1, 2); // two chairs and the store's extra piece
}

TEST_F(Prod, WorkSettingsChangeFavourAndSpeed) {
  struct Case {
    int32_t setting;
    int32_t favour; // per worker and hour
    float speed;    // F
  } cases[] = {{4, -2, 1.2f}, {0, 2, 0.8f}, {2, 0, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    werkstatt->zustand14 = c.setting;
    Put(lager->id, kHolz, 50);
    HE* a = Production(kStuhl);
    ASSERT_NE(a, nullptr);
    gm_Character* x = Worker(10, kJob2, werkstatt);
    Join(a, {x});
    a->phase = 1;
    SetF(a, he_prod::NEED, 1000.0f);
    he_SetDataByte(a, he_prod::MINUTES, 60);
    a->work_date = {0, 9, 0, 0};
    a->next_run = {0, 9, 10, 0};
    gm_CurrentDate = {0, 9, 10, 1};
    int32_t before = eval_GetGunst(player, x);
    he_RunHandler(a);
    EXPECT_NEAR(F(a, he_prod::NEED), 1000.0f - 10.0f * c.speed, 0.05);
    Pump();
    EXPECT_EQ(eval_GetGunst(player, x) - before, c.favour);
    sv_ChangePlayerHE(nullptr, nullptr, x->slot, nullptr);
    he_Free(a);
    gm_RemoveObjektByProt(gm_ObjListe(lager), kHolz);
    eval_ResetGunst();
  }
}

TEST_F(Prod, StopReasonsInTheirOrderOneMessageEachWithdrawnWhenTheInputsArrive) {
  // A store of capacity 20 and one kind of goods: full of chairs, no room for tables.
  lager->amount = 1;
  lager->class_data[0] = 1;
  lager->class_data[1] = 1;
  struct Case {
    int16_t product;
    int32_t chairs;   // chairs already in the store
    int32_t wood;     // wood in the store (-1 none)
    const char* speech;
  } cases[] = {
      {kStuhl, 21, 10, "_NACHRICHTEN_HS_04"}, // present and no room: store full
      {kTisch, 1, 10, "_NACHRICHTEN_HS_05"},  // absent and no room (one product kind is taken)
      {kStuhl, -1, -1, ""},                   // the input is missing (class 4: no speech)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speech);
    gm_DeleteObjektListe(gm_ObjListe(lager));
    if (c.chairs > 0) Put(lager->id, kStuhl, c.chairs);
    if (c.wood > 0) Put(lager->id, kHolz, c.wood);
    HE* a = Production(c.product);
    ASSERT_NE(a, nullptr);
    gm_Character* x = Worker(10, kJob2, werkstatt);
    Join(a, {x});
    gm_CurrentDate = {0, 9, 0, 0};
    he_RunHandler(a);
    Pump();
    std::vector<HE*> msgs = Of(HE_MESSAGEBOX);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0]->owner, a->serial);
    EXPECT_EQ(Speech(msgs[0]), c.speech);
    EXPECT_EQ(he_GetData32(a, he_prod::STOPPED), 1);
    // The next checks find the same reason: no second message.
    gm_CurrentDate = {0, 9, 10, 0};
    he_RunHandler(a);
    Pump();
    EXPECT_EQ(Of(HE_MESSAGEBOX).size(), 1u);
    sv_ChangePlayerHE(nullptr, nullptr, x->slot, nullptr);
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
    he_Free(a);
  }
  // Inputs arrive: the message goes at the next step and production resumes.
  lager->class_data[0] = lager->class_data[1] = 3;
  gm_DeleteObjektListe(gm_ObjListe(lager));
  HE* a = Production(kStuhl);
  gm_Character* x = Worker(10, kJob2, werkstatt);
  Join(a, {x});
  gm_CurrentDate = {0, 9, 0, 0};
  he_RunHandler(a);
  Pump();
  ASSERT_EQ(Of(HE_MESSAGEBOX).size(), 1u);
  Put(lager->id, kHolz, 21);
  gm_CurrentDate = {0, 9, 6, 0};
  he_RunHandler(a);
  EXPECT_TRUE(Of(HE_MESSAGEBOX).empty());
  EXPECT_EQ(he_GetData32(a, he_prod::STOPPED), 0);
}

TEST_F(Prod, AProductThatCannotBeMadeEndsTheActionAtItsCreation) {
  gm_ObjProt(kStuhl)->zeit = 0;
  EXPECT_EQ(Production(kStuhl), nullptr);
  gm_ObjProt(kStuhl)->zeit = 100;
  for (int16_t bad : {int16_t(0), int16_t(731), int16_t(-5)}) EXPECT_EQ(Production(bad), nullptr);
  gm_GebaeudeInst* mine = Building(kMine, player);
  gm_ObjProt(kErz)->zeit = 0x80000000u; // negative as a signed count
  HE_request r = Request(HE_ABBAU, HE_FLAG_RESTRICTED, player);
  Put16(r, he_abbau::PRODUCT, kErz);
  Put32(r, he_abbau::SITE, mine->id);
  EXPECT_EQ(he_Create(&r), nullptr);
  EXPECT_EQ(he_LiveCount, 0);
}

// Type data a save or a peer wrote: a run of production or mining ends, and what is still
// needed stays above zero and no larger than before.
TEST_F(Prod, HostileTypeDataEndsARunWithItsNeedInRange) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float need, favour, health;
    int32_t crew1, crew2;
  } cases[] = {
      {"health 1e30", 1000.0f, 0.0f, 1e30f, 1, 0},
      {"health infinite", 1000.0f, 0.0f, inf, 1, 0},
      {"health not a number", 1000.0f, 0.0f, nan, 1, 0},
      {"favour 1e30", 1000.0f, 1e30f, 1.0f, 1, 0},
      {"favour minus infinite", 1000.0f, -inf, 1.0f, 1, 0},
      {"need minus 1e30", -1e30f, 0.0f, 1.0f, 1, 0},
      {"need not a number", nan, 0.0f, 1.0f, 1, 0},
      {"need infinite", inf, 0.0f, 1.0f, 1, 0},
      {"crews at the top of the range", 1000.0f, 0.0f, 1.0f, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    werkstatt = Building(kGebWerkstatt, player); // a store with room for what the case makes
    lager = Store(werkstatt);
    Put(lager->id, kHolz, 50);
    HE* a = Production(kStuhl);
    ASSERT_NE(a, nullptr);
    a->phase = 1;
    a->param[0] = c.crew1;
    a->param[1] = c.crew2;
    SetF(a, he_prod::NEED, c.need);
    SetF(a, he_prod::FAVOUR, c.favour);
    SetF(a, he_prod::HEALTH, c.health);
    a->work_date = {0, 9, 0, 0};
    a->next_run = {0, 9, 1, 0};
    gm_CurrentDate = {0, 12, 0, 1};
    he_RunHandler(a);
    const float need = F(a, he_prod::NEED);
    EXPECT_GT(need, 0.0f);
    EXPECT_LE(need, 1000.0f);
    he_DetachWorkers(a);
    he_Free(a);
    Pump();
  }
  // Mining: a crew whose weighted sum passes the 32-bit range, a favour that makes the work
  // of one step too large for it, and a saved need far below zero.
  gm_GebaeudeInst* mine = Building(kMine, player);
  Put(mine->id, kErz, 1000000);
  struct Mining {
    const char* what;
    int32_t need;
    float favour;
    int32_t crew1, crew2;
  } mining[] = {
      {"weighted crew past the range", 10000, 0.0f, INT32_MAX, INT32_MAX},
      {"favour 1e30", 10000, 1e30f, 1, 0},
      {"favour not a number", 10000, nan, 1, 0},
      {"need at the bottom of the range", INT32_MIN, 0.0f, 1, 0},
      {"need at the top of the range", INT32_MAX, 0.0f, 1, 0},
  };
  for (const Mining& m : mining) {
    SCOPED_TRACE(m.what);
    HE_request r = Request(HE_ABBAU, HE_FLAG_RESTRICTED, player);
    Put16(r, he_abbau::PRODUCT, kErz);
    Put32(r, he_abbau::SITE, mine->id);
    Put32(r, he_abbau::DEPOSIT, mine->id);
    Put32(r, he_abbau::RECEIVER, Store(mine)->id);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    a->phase = 1;
    a->param[0] = m.crew1;
    a->param[1] = m.crew2;
    he_SetData32(a, he_abbau::NEED, m.need);
    SetF(a, he_abbau::FAVOUR, m.favour);
    a->work_date = {0, 9, 0, 0};
    a->next_run = {0, 9, 1, 0};
    gm_CurrentDate = {0, 9, 30, 1};
    he_RunHandler(a);
    EXPECT_GT(he_GetData32(a, he_abbau::NEED), 0);
    EXPECT_LE(he_GetData32(a, he_abbau::NEED), std::max(m.need, 10));
    he_DetachWorkers(a);
    he_Free(a);
    Pump();
  }
  // A run catches up one working day of minute steps; the rest waits for the next run.
  HE_request r = Request(HE_ABBAU, HE_FLAG_RESTRICTED, player);
  Put16(r, he_abbau::PRODUCT, kErz);
  Put32(r, he_abbau::SITE, mine->id);
  Put32(r, he_abbau::DEPOSIT, mine->id);
  Put32(r, he_abbau::RECEIVER, Store(mine)->id);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  a->phase = 1;
  a->param[0] = 1;
  SetF(a, he_abbau::FAVOUR, -1.0f);
  a->work_date = {0, 9, 0, 0};
  a->next_run = {0, 9, 1, 0};
  gm_CurrentDate = {1000, 9, 0, 1};
  he_RunHandler(a);
  const int32_t reached = a->next_run.round;
  EXPECT_LT(reached, 2);
}

TEST_F(Prod, AnExhaustedDepositEndsMiningWithAMessage) {
  // Batch 3 moves 3 and then the last 1; a batch below 1 counts as 1. Then the deposit is gone.
  for (int16_t batch : {int16_t(3), int16_t(0)}) {
    SCOPED_TRACE(batch);
    gm_ObjProt(kErz)->ausstoss = batch;
    gm_CurrentDate = {0, 8, 0, 0};
    gm_GebaeudeInst* mine = Building(kMine, player);
    gm_ObjektInst* store = Store(mine);
    Put(mine->id, kErz, 4);
    HE_request r = Request(HE_ABBAU, HE_FLAG_RESTRICTED, player);
    Put16(r, he_abbau::PRODUCT, kErz);
    Put32(r, he_abbau::SITE, mine->id);
    Put32(r, he_abbau::DEPOSIT, mine->id);
    Put32(r, he_abbau::RECEIVER, store->id);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    gm_Character* x = Worker(10, kJob1, mine);
    sv_ChangePlayerHE(mine, nullptr, x->slot, a);
    int32_t serial = a->serial;
    for (int m = 1; m <= 40 && Live(serial); ++m) At(8, m);
    EXPECT_EQ(AmountIn(store->id, kErz) - 1, 4); // and the store's extra piece
    EXPECT_FALSE(Live(serial));
    EXPECT_EQ(+(x->handlung), 0u);
    ASSERT_EQ(Of(HE_MESSAGEBOX).size(), 1u);
    EXPECT_EQ(Speech(Of(HE_MESSAGEBOX)[0]), "_NACHRICHTEN_HS_07");
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
  }
}

// ---- searches ----

TEST_F(Prod, SearchesFindTheirAmountsOrNothing) {
  gm_GebaeudeInst* mine = Building(kMine, player);
  gm_ObjektInst* store = Store(mine);
  store->amount = 30; // room for 600
  gm_ObjProt(kErz)->ausstoss = 2;
  struct Case {
    int crew;        // workers still there when it is due
    bool found;
  } cases[] = {{3, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crew);
    gm_RemoveObjektByProt(gm_ObjListe(store), kErz);
    gm_CurrentDate = {0, 8, 0, 0};
    HE_request r = Request(HE_VORKOMMEN_SUCHEN, HE_FLAG_RESTRICTED, player);
    Put16(r, he_such::MATERIAL, kErz);
    Put32(r, he_such::SITE8, mine->id);
    Put32(r, he_such::RECEIVER8, store->id);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(a->next_run.hour * 60 + a->next_run.minute, 12 * 60);
    EXPECT_LE(a->next_run.hour * 60 + a->next_run.minute, 12 * 60 + 59);
    std::vector<gm_Character*> crew;
    for (int i = 0; i < 3; ++i) crew.push_back(Worker(uint16_t(10 + i), kJob1, mine));
    for (gm_Character* w : crew) sv_ChangePlayerHE(mine, nullptr, w->slot, a);
    if (!c.found)
      for (gm_Character* w : crew) sv_ChangePlayerHE(nullptr, nullptr, w->slot, nullptr);
    int32_t serial = a->serial;
    At(11, 0);
    EXPECT_TRUE(Live(serial));
    At(13, 0);
    EXPECT_FALSE(Live(serial));
    int32_t amount = AmountIn(store->id, kErz);
    if (c.found) {
      EXPECT_GE(amount, 240 + 1);
      EXPECT_LE(amount, 477 + 1);
      EXPECT_EQ(Of(HE_MESSAGEBOX).size(), 1u);
    } else {
      EXPECT_EQ(amount, -1);
    }
    for (gm_Character* w : crew) EXPECT_EQ(+(w->handlung), 0u);
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
  }
}

TEST_F(Prod, AProspectFindsOnlyAnUntouchedDeposit) {
  gm_GebaeudeInst* mine = Building(kMine, player);
  gm_ObjektInst* store = Store(mine);
  store->amount = 30;
  for (int32_t start : {2, 1}) {
    SCOPED_TRACE(start);
    gm_RemoveObjektByProt(gm_GebListe(mine), kVorkommen);
    gm_RemoveObjektByProt(gm_ObjListe(store), kVorkommen);
    Put(mine->id, kVorkommen, start);
    gm_CurrentDate = {0, 8, 0, 0};
    HE_request r = Request(HE_NEUE_VORKOMMEN_SUCHEN, HE_FLAG_RESTRICTED, player);
    Put32(r, he_such::SITE9, mine->id);
    Put32(r, he_such::DEPOSIT9, mine->id);
    Put32(r, he_such::RECEIVER9, store->id);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    gm_Character* w = Worker(10, kJob1, mine);
    sv_ChangePlayerHE(mine, nullptr, w->slot, a);
    int32_t serial = a->serial;
    At(17, 0);
    EXPECT_FALSE(Live(serial));
    EXPECT_EQ(AmountIn(mine->id, kVorkommen), 2);
    int32_t found = AmountIn(store->id, kVorkommen);
    if (start == 1) {
      EXPECT_GE(found, 30 + 1);
      EXPECT_LE(found, 59 + 1);
    } else {
      EXPECT_EQ(found, -1);
    }
  }
}

// ---- transports ----

class Trans : public Prod {
 protected:
  void SetUp() override {
    Prod::SetUp();
    if (HasFatalFailure()) return;
    cart = Put(werkstatt->id, kKarren, 1);
    ASSERT_NE(cart, nullptr);
    cart->condition = 100;
  }
  HE* Transport(gm_GebaeudeInst* from, gm_GebaeudeInst* to, const gm_Character* head) {
    HE_request r = Request(HE_TRANSPORT, HE_FLAG_DECIDING, head);
    Put32(r, he_trans::CART, cart->id);
    Put32(r, he_trans::START, from->id);
    Put32(r, he_trans::GOAL, to->id);
    return he_Create(&r);
  }
  // Runs the clock a minute at a time until the action is gone (at most the minutes); 0
  // when it went. The step counter it had last goes to steps.
  int32_t Drive(HE* a, int minutes, int32_t* steps = nullptr) {
    int32_t serial = a->serial;
    int32_t minute = gm_CurrentDate.hour * 60 + gm_CurrentDate.minute;
    for (int i = 0; i < minutes && Live(serial); ++i) {
      if (steps) *steps = he_GetData32(a, he_trans::STEPS);
      ++minute;
      At(minute / 60, minute % 60);
    }
    return Live(serial) ? -1 : 0;
  }
  // The messages about the cart.
  std::vector<HE*> Notices() {
    std::vector<HE*> out;
    for (HE* m : Of(HE_MESSAGEBOX))
      if (m->owner == cart->id) out.push_back(m);
    return out;
  }
  gm_ObjektInst* cart = nullptr;
};

TEST_F(Trans, ToTheMarketAndBackTheCartStaysInTheRoadBuildingsList) {
  HE* a = Transport(werkstatt, markt, player);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(he_GetData32(a, he_trans::KIND), 3);
  EXPECT_TRUE(cart->flag & 0x40);
  EXPECT_EQ(he_FromRef(uint32_t(gm_GetInt32(cart->class_data, 8))), a);
  EXPECT_EQ(Drive(a, 100), 0);
  EXPECT_EQ(+(cart->parent_id), +(strasse->id));
  EXPECT_FALSE(cart->flag & 0x40);
  EXPECT_EQ(gm_GetInt32(cart->class_data, 8), 0);
  std::vector<HE*> msgs = Notices();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0]->owner, +(cart->id));
  for (HE* m : msgs) he_Free(m);

  // From the market: found in the road building's list, not moved from the market.
  HE* back = Transport(markt, werkstatt, player);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Drive(back, 100), 0);
  EXPECT_EQ(+(cart->parent_id), +(werkstatt->id));
}

TEST_F(Trans, RouteKindsArriveAtTheSeventhStepWithoutAFigure) {
  gm_GebaeudeProt* pub = gm_GebProt(HE_PROT_SCHEUNE + 1);
  *pub = *gm_GebProt(kGebWerkstatt);
  pub->klasse = 11;
  gm_GebaeudeInst* halle = Building(HE_PROT_SCHEUNE + 1, stadt);
  gm_GebaeudeInst* halle2 = Building(HE_PROT_SCHEUNE + 1, stadt);
  gm_GebaeudeInst* other = Building(kGebWerkstatt, player);
  struct Case {
    gm_GebaeudeInst* from;
    gm_GebaeudeInst* to;
    int32_t kind;
  } cases[] = {{werkstatt, halle, 1}, {halle, other, 2}, {other, werkstatt, 3}, {werkstatt, halle, 1},
               {halle, halle2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(+(cart->parent_id), +(c.from->id));
    HE* a = Transport(c.from, c.to, player);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(he_GetData32(a, he_trans::KIND), c.kind);
    int32_t steps = 0;
    EXPECT_EQ(Drive(a, 100, &steps), 0);
    // Seven steps on the road, then the one that arrives; the end phase carries the counter
    // the copies share, from before that step.
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(+(cart->parent_id), +(c.to->id));
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
    gm_CurrentDate = {gm_CurrentDate.round + 1, 8, 0, 0};
  }
}

TEST_F(Trans, BreakdownAndRobberyOdds) {
  // Condition 0 breaks at the fifth step with odds 29/30; 29 never does. Condition 100 is
  // robbed with odds 4/105 from the fifth step on.
  struct Case {
    uint8_t condition;
    int broken, robbed; // of 300 trips
    int broken_lo, broken_hi, robbed_lo, robbed_hi;
  } cases[] = {{0, 0, 0, 270, 300, 0, 300}, {29, 0, 0, 0, 0, 0, 300}, {100, 0, 0, 0, 0, 3, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.condition));
    int broken = 0, robbed = 0;
    int32_t cart_id = cart->id;
    for (int trip = 0; trip < 300; ++trip) {
      gm_ObjektInst* same = gm_FindObjekt(cart_id);
      cart = same && same->prototype == kKarren ? same : Put(werkstatt->id, kKarren, 1);
      cart_id = cart->id;
      cart->condition = c.condition;
      HE* a = Transport(werkstatt, markt, player);
      ASSERT_NE(a, nullptr);
      a->phase = 1;
      he_SetData32(a, he_trans::STEPS, 4);
      he_SetDataByte(a, he_trans::LEG, 1);
      he_SetData32(a, he_trans::AT, -2); // neither start nor road: the step does nothing
      int32_t id = cart->id;
      gm_CurrentDate = {0, 9, 0, 0};
      he_RunHandler(a);
      Pump();
      if (!gm_FindObjekt(id)) ++broken;
      else if (he_GetDataByte(a, he_trans::ROBBERY) == 2) ++robbed;
      if (he_SlotOf(a) >= 0) he_Free(a);
      for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
      if (gm_ObjektInst* left = gm_FindObjekt(id)) {
        left->flag = 0;
        gm_SetInt32(left->class_data, 8, 0);
      }
    }
    EXPECT_GE(broken, c.broken_lo);
    EXPECT_LE(broken, c.broken_hi);
    EXPECT_GE(robbed, c.robbed_lo);
    EXPECT_LE(robbed, c.robbed_hi);
  }
}

TEST_F(Trans, ARemovedHeadsTransportGoesOnAsTheTownsWithOnePhaseRequest) {
  HE* a = Transport(werkstatt, markt, player);
  ASSERT_NE(a, nullptr);
  At(8, 1);
  At(8, 2); // on the road
  gm_Characters[player->slot].kind = 15;
  int32_t before = cm_RequestCount;
  At(8, 8);
  EXPECT_EQ(a->character_slot, +(stadt->slot));
  EXPECT_EQ(cm_RequestCount - before, 3); // one command 29: its record and two payload parts
  EXPECT_EQ(a->phase, 1);
  EXPECT_EQ(Drive(a, 100), 0);
  EXPECT_EQ(+(cart->parent_id), +(strasse->id));
}

TEST_F(Trans, AFailedMoveOrAMissingBuildingEndsTheTransport) {
  HE* a = Transport(werkstatt, markt, player);
  ASSERT_NE(a, nullptr);
  At(8, 1);
  gm_DeleteGebaeude(gm_FindGebaeude(strasse->id));
  At(8, 2);
  EXPECT_EQ(he_LiveCount, 0);
  EXPECT_FALSE(cart->flag & 0x40);
  EXPECT_EQ(gm_GetInt32(cart->class_data, 8), 0);
}


TEST_F(Trans, AFollowerCopySetsTheCartUpLocallyAndSendsNothing) {
  HE_request r = Request(HE_TRANSPORT, HE_FLAG_FOLLOWER, player);
  Put32(r, he_trans::CART, cart->id);
  Put32(r, he_trans::START, werkstatt->id);
  Put32(r, he_trans::GOAL, markt->id);
  int32_t before = cm_RequestCount;
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  int32_t serial = a->serial;
  EXPECT_TRUE(cart->flag & 0x40);
  EXPECT_EQ(he_FromRef(uint32_t(gm_GetInt32(cart->class_data, 8))), a);
  for (int m = 1; m <= 60; ++m) At(8, m);
  gm_Characters[player->slot].kind = 15; // the head goes: the follower rebinds, asks nothing
  At(9, 1);
  EXPECT_EQ(a->character_slot, +(stadt->slot));
  EXPECT_EQ(cm_RequestCount, before);
  EXPECT_EQ(+(cart->parent_id), +(werkstatt->id));
  // The deciding machine's end phase ends it here too, at this copy's own tick: the busy bit,
  // which every machine keeps, waits for the deciding machine's command; the reference goes.
  a->phase = HE_PHASE_ENDED;
  At(9, 2);
  EXPECT_FALSE(Live(serial));
  EXPECT_TRUE(cart->flag & 0x40);
  EXPECT_EQ(cm_RequestCount, before);
  EXPECT_EQ(gm_GetInt32(cart->class_data, 8), 0);
}

TEST_F(Trans, ArrivalNoticesAtPublicGoalsAndTheirSuppression) {
  for (int p : {30, 31, 32, HE_PROT_STADTLINK, HE_PROT_SCHEUNE + 1}) {
    gm_GebaeudeProt* g = gm_GebProt(p);
    *g = *gm_GebProt(kGebWerkstatt);
    g->klasse = 11; // public
  }
  gm_GebaeudeInst* link = Building(HE_PROT_STADTLINK, stadt);
  gm_SetInt32(link->klassen_daten, 0, 1);
  gm_GebaeudeInst* halle = Building(HE_PROT_SCHEUNE + 1, stadt);
  struct Case {
    int start, goal; // prototypes; 0 the workshop
    bool ai;         // the cart of a computer master
    const char* speech; // null: no notice
  } cases[] = {
      {0, HE_PROT_STADTLINK, false, "_NACHRICHTEN_HS_59"},
      {HE_PROT_STADTLINK, HE_PROT_SCHEUNE + 1, false, "_NACHRICHTEN_HS_60"},
      {0, 30, false, "_NACHRICHTEN_HS_58"},
      {0, 31, false, "_NACHRICHTEN_HS_57"},
      {0, 32, false, "_NACHRICHTEN_HS_56"},
      {0, HE_PROT_SCHEUNE + 1, false, ""},
      {0, HE_PROT_SCHEUNE + 1, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goal);
    auto at = [&](int prot) {
      return prot == 0 ? werkstatt : prot == HE_PROT_STADTLINK ? link : prot == HE_PROT_SCHEUNE + 1 ? halle
                                                                       : Building(prot, stadt);
    };
    gm_GebaeudeInst* from = at(c.start);
    gm_GebaeudeInst* to = at(c.goal);
    if (gm_ObjektInst* old = gm_FindObjekt(cart->id)) gm_RemoveObjekt(old);
    cart = Put(from->id, kKarren, 1);
    cart->condition = 100;
    cart->class_data[13] = c.ai ? 1 : 0;
    HE* a = Transport(from, to, player);
    ASSERT_NE(a, nullptr);
    he_SetDataByte(a, he_trans::ROBBERY, 1); // spared: no robbery notices
    EXPECT_EQ(Drive(a, 100), 0);
    std::vector<HE*> msgs = Notices();
    if (!c.speech) {
      EXPECT_TRUE(msgs.empty());
    } else {
      ASSERT_EQ(msgs.size(), 1u);
      EXPECT_EQ(Speech(msgs[0]), c.speech);
    }
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
    gm_CurrentDate = {gm_CurrentDate.round + 1, 8, 0, 0};
  }
}

// Deleting the cart's home building removes the travelling cart on every machine: only the
// deciding copy asks for the phase change; every copy ends when it finds the cart gone.
TEST_F(Trans, DeletingTheCartsHomeEndsItsTransportWithOneRequestOfTheDecidingCopy) {
  for (uint8_t flags : {HE_FLAG_DECIDING, HE_FLAG_FOLLOWER}) {
    SCOPED_TRACE(int(flags));
    gm_GebaeudeInst* home = Building(kGebWerkstatt, player);
    cart = Put(home->id, kKarren, 1);
    HE_request r = Request(HE_TRANSPORT, flags, player);
    Put32(r, he_trans::CART, cart->id);
    Put32(r, he_trans::START, home->id);
    Put32(r, he_trans::GOAL, markt->id);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    int32_t serial = a->serial;
    Pump();
    if (flags == HE_FLAG_DECIDING)
      for (int m = 1; m <= 3; ++m) At(8, m); // on the road
    ASSERT_EQ(a->pending_change, -1);
    int32_t cart_id = cart->id;
    Run(cm_RequestDeleteGeb(home->id));
    ASSERT_EQ(gm_FindObjekt(cart_id), nullptr);
    EXPECT_EQ(a->pending_change != -1, flags == HE_FLAG_DECIDING);
    At(8, 10);
    EXPECT_FALSE(Live(serial));
    gm_CurrentDate = {0, 8, 0, 0};
  }
}

// The slice: the player's workshop makes chairs, a cart takes them to the market, and they
// are sold there from the cart's load to the stall at the market price.
TEST_F(Trans, AWorkshopProducesAndItsCartsLoadIsSoldAtTheMarket) {
  Money(stadt, 100000);
  gm_ObjektInst* stall = Store(markt, kStand);
  Put(stall->id, kStuhl, 1);
  Put(lager->id, kHolz, 21);
  HE* making = Production(kStuhl);
  ASSERT_NE(making, nullptr);
  Join(making, {Worker(10, kJob1, werkstatt), Worker(11, kJob1, werkstatt), Worker(12, kJob2, werkstatt)});
  for (int minute = 8 * 60 + 1; minute < 12 * 60; ++minute) At(minute / 60, minute % 60);
  int32_t chairs = AmountIn(lager->id, kStuhl) - 1;
  EXPECT_GE(chairs, 5);
  gm_ObjektInst* load = gm_FindInListe(gm_Children(cart), EVAL_LAGER_KARREN);
  ASSERT_NE(load, nullptr);
  ASSERT_EQ(Run(cm_RequestSellObjekt(load->id, lager->id, kStuhl, 5, 0, 0)), CM_STATE_DONE);
  HE* trip = Transport(werkstatt, markt, player);
  ASSERT_NE(trip, nullptr);
  EXPECT_EQ(Drive(trip, 100), 0);
  EXPECT_EQ(+(cart->parent_id), +(strasse->id));
  int32_t money = MoneyOf(player);
  int32_t price = int32_t(gm_GetMarktPreisByProt(0, kStuhl));
  ASSERT_EQ(Run(cm_RequestSellObjekt(stall->id, load->id, kStuhl, 5, 0, price)), CM_STATE_DONE);
  EXPECT_EQ(MoneyOf(player) - money, 5 * price);
  EXPECT_EQ(AmountIn(load->id, kStuhl), -1);
}

// ---- cart trips ----

class Watch : public Trans {
 protected:
  void SetUp() override {
    Trans::SetUp();
    if (HasFatalFailure()) return;
    meister = Worker(20, kJob1, werkstatt);
    meister->beruf = 3;
    load = gm_FindInListe(gm_Children(cart), EVAL_LAGER_KARREN);
    ASSERT_NE(load, nullptr);
    load->class_data[0] = 1;
    load->amount = 3;
  }
  HE* Trip() {
    HE_request r = Request(HE_AI_WATCH_TRANSPORT, HE_FLAG_RESTRICTED, player);
    r.owner = werkstatt->id;
    Put32(r, he_watch::CART, cart->id);
    Put32(r, he_watch::STOP, markt->id);
    Put32(r, he_watch::MASTER, meister->id);
    for (int k = 0; k < 3; ++k) {
      Put32(r, he_watch::UNLOAD_AT + 4 * k, -1);
      Put32(r, he_watch::BUY_AT + 4 * k, -1);
    }
    return he_Create(&r);
  }
  gm_Character* meister = nullptr;
  gm_ObjektInst* load = nullptr;
};

TEST_F(Watch, ASecondWatchForTheSameCartAndOwnerIsFreedAtCreation) {
  HE* a = Trip();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Trip(), nullptr);
  HE_request r{};
  r.type = HE_AI_WATCH_TRANSPORT;
  r.flags = HE_FLAG_DECIDING; // a shared copy of a trip would run on every machine
  r.person_id = player->id;
  for (int32_t& p : r.participant) p = -1;
  EXPECT_EQ(he_Create(&r), nullptr);
}

// Type data from a peer or a save names goods, carts and buildings: what does not name one
// of the right kind ends the action at its creation.
TEST_F(Watch, HostileTypeDataEndsTheActionAtItsCreation) {
  gm_ObjektInst* chairs = Put(lager->id, kStuhl, 3); // an object that is not a cart
  struct Case {
    uint8_t type;
    uint8_t flags;
    int offset;
    int32_t value;
    int width;
  } cases[] = {
      {HE_VORKOMMEN_SUCHEN, HE_FLAG_RESTRICTED, he_such::MATERIAL, 0, 2},
      {HE_VORKOMMEN_SUCHEN, HE_FLAG_RESTRICTED, he_such::MATERIAL, 731, 2},
      {HE_NEUE_VORKOMMEN_SUCHEN_MSG, HE_FLAG_RESTRICTED, he_such::FOUND, 100000, 4},
      {HE_AI_WATCH_TRANSPORT, HE_FLAG_RESTRICTED, he_watch::UNLOAD + 2, 800, 2},
      {HE_AI_WATCH_TRANSPORT, HE_FLAG_RESTRICTED, he_watch::BUY + 4, -3, 2},
      {HE_TRANSPORT, HE_FLAG_DECIDING, he_trans::CART, chairs->id, 4},
      {HE_TRANSPORT, HE_FLAG_DECIDING, he_trans::GOAL, 424242, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    HE_request r = Request(c.type, c.flags, player);
    r.owner = werkstatt->id;
    Put32(r, he_trans::CART, cart->id); // the cart of types 11 and 15
    Put32(r, 4, markt->id);
    Put32(r, 8, markt->id);
    for (int k = 0; k < 3; ++k) Put32(r, he_watch::UNLOAD_AT + 4 * k, -1);
    if (c.type == HE_VORKOMMEN_SUCHEN) Put32(r, he_such::SITE8, werkstatt->id);
    if (c.width == 2) Put16(r, c.offset, int16_t(c.value));
    else Put32(r, c.offset, c.value);
    EXPECT_EQ(he_Create(&r), nullptr);
    EXPECT_EQ(he_LiveCount, 0);
    EXPECT_FALSE(cart->flag & 0x40);
  }
}

TEST_F(Watch, AMarketStopSellsToTheStallAt90AndTheOverflowAt80) {
  Money(stadt, 100000); // the market's operator pays for what the stall takes
  Put(Store(markt, kStand)->id, kStuhl, 1); // the stall that trades chairs
  gm_ObjektInst* stall = gm_FindMarktstandLager(kStuhl);
  ASSERT_NE(stall, nullptr);
  int32_t room = eval_GetLagerFrei(stall, kStuhl, 1000);
  Put(load->id, kStuhl, room + 5);
  HE* a = Trip();
  ASSERT_NE(a, nullptr);
  he_SetData16(a, he_watch::UNLOAD, kStuhl);
  he_SetData32(a, he_watch::UNLOAD_AT, markt->id);
  // The transport the trip asked for takes the cart to the market.
  Pump();
  for (int minute = 8 * 60 + 1; minute < 10 * 60; ++minute) At(minute / 60, minute % 60);
  EXPECT_EQ(he_GetData16(a, he_watch::UNLOAD), 0);
  EXPECT_EQ(AmountIn(load->id, kStuhl), -1);
  int32_t price = int32_t(double(eval_GetMarktPreis(kStuhl, 0)) * 0.9);
  int32_t budget;
  memcpy(&budget, meister->arbeit_block1 + 2, 4);
  EXPECT_EQ(budget, price * room);
}

TEST_F(Watch, APurchaseWithoutStockAt21DropsItsRetriesAndGoesOnAfterFiveMinutes) {
  HE* a = Trip();
  ASSERT_NE(a, nullptr);
  Pump();
  for (HE* t : Of(HE_TRANSPORT)) he_Free(t);
  he_SetData32(a, he_watch::TRANSPORT, -1);
  he_SetData16(a, he_watch::BUY, kHolz);
  he_SetData32(a, he_watch::BUY_AT, markt->id);
  he_SetData32(a, he_watch::WANTED, 10);
  cart->parent_id = markt->id; // stands at the market
  gm_CurrentDate = {0, 21, 0, 1};
  a->next_run = {0, 21, 0, 0};
  he_RunHandler(a);
  EXPECT_EQ(he_GetDataByte(a, he_watch::RETRIES), 0);
  EXPECT_EQ(a->next_run.hour, 21);
  EXPECT_EQ(a->next_run.minute, 5);
  EXPECT_EQ(he_GetData16(a, he_watch::BUY), kHolz);
  gm_CurrentDate = {0, 21, 5, 1};
  he_RunHandler(a);
  EXPECT_EQ(he_GetData16(a, he_watch::BUY), 0); // dropped; the next stop is home
  EXPECT_EQ(he_GetData32(a, he_watch::STOP), +(werkstatt->id));
}

TEST_F(Watch, APurchaseTakesWhatMoneyBudgetStockAndWishAllowAtWholeUnitPrices) {
  gm_ObjektInst* stall = Store(markt, kStand);
  Put(stall->id, kHolz, 50);
  load->amount = 10; // room for 60
  gm_ObjektInst* wood = gm_FindInListe(gm_Children(stall), kHolz);
  ASSERT_NE(wood, nullptr);
  const int32_t quarter = eval_GetLagerKapazitaet(stall) / 4; // what one quarter keeps back
  ASSERT_GT(quarter, 0);
  ASSERT_LT(quarter, 25);
  struct Case {
    float price;
    int32_t money, budget, wanted;
    uint8_t quarters; // kept back from sale: the store's capacity x quarters / 4
    int32_t bought;   // -1: nothing, the purchase waits for a retry
  } cases[] = {
      {10.0f, 100, 1000, 20, 0, 9},  // 11 a unit: the money buys nine
      {10.0f, 1000, 33, 20, 0, 3},   // the budget is smaller
      {10.0f, 1000, 1000, 4, 0, 4},  // the wish
      {0.5f, 1000, 1000, 4, 0, -1},  // a unit price below 1 buys nothing
      {10.0f, 1000, 1000, 60, 1, 50 - quarter},     // the stock less one quarter's reserve
      {10.0f, 1000, 1000, 60, 2, 50 - 2 * quarter}, // and two
      {10.0f, 1000, 1000, 60, 8, -1},               // a reserve beyond the stock: none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.quarters) * 100 + c.bought);
    wood->amount = 50;
    gm_SetInt32(wood->class_data, 0, c.quarters);
    gm_GetMarktWare(0, kHolz)->preis = c.price;
    gm_RemoveObjektByProt(gm_CharListe(meister), kGulden);
    Money(meister, c.money + (c.quarters ? 1000 : 0));
    memcpy(meister->arbeit_block1 + 2, &c.budget, 4);
    gm_RemoveObjektByProt(gm_ObjListe(load), kHolz);
    for (HE* t : Of(HE_AI_WATCH_TRANSPORT)) he_Free(t);
    HE* a = Trip();
    ASSERT_NE(a, nullptr);
    Pump();
    for (HE* t : Of(HE_TRANSPORT)) he_Free(t);
    he_SetData32(a, he_watch::TRANSPORT, -1);
    he_SetData16(a, he_watch::BUY, kHolz);
    he_SetData32(a, he_watch::BUY_AT, markt->id);
    he_SetData32(a, he_watch::WANTED, c.wanted);
    cart->parent_id = markt->id;
    gm_CurrentDate = {0, 10, 0, 1};
    a->next_run = {0, 10, 0, 0};
    he_RunHandler(a);
    Pump();
    int32_t budget;
    memcpy(&budget, meister->arbeit_block1 + 2, 4);
    if (c.bought < 0) {
      EXPECT_EQ(AmountIn(load->id, kHolz), -1);
      EXPECT_EQ(he_GetData16(a, he_watch::BUY), kHolz);
      EXPECT_EQ(budget, c.budget);
    } else {
      EXPECT_EQ(AmountIn(load->id, kHolz), c.bought);
      EXPECT_EQ(budget, c.budget - c.bought * 11);
    }
  }
}

// Back home with nothing left to sell or buy, the trip ends, and the master's trade takes
// the cart and its load from there; a cart whose load has no slots ends it there as well.
// A cart of one kind on a trip that ordered two goods at the market: the second, which the
// cart cannot take, is dropped at the stop, and the trip goes home instead of staying there.
TEST_F(Watch, OrdersBeyondTheCartsKindsAreDroppedAtTheirStop) {
  HE* a = Trip();
  ASSERT_NE(a, nullptr);
  Pump();
  for (HE* t : Of(HE_TRANSPORT)) he_Free(t);
  he_SetData32(a, he_watch::TRANSPORT, -1);
  for (int k = 0; k < 2; ++k) {
    he_SetData16(a, he_watch::BUY + 2 * k, k == 0 ? kHolz : kStuhl);
    he_SetData32(a, he_watch::BUY_AT + 4 * k, markt->id);
    he_SetData32(a, he_watch::WANTED + 4 * k, 10);
  }
  cart->parent_id = markt->id; // stands at the market
  gm_CurrentDate = {0, 21, 0, 1};
  a->next_run = {0, 21, 0, 0};
  he_RunHandler(a);
  EXPECT_EQ(he_GetData16(a, he_watch::BUY + 2), 0);
  gm_CurrentDate = {0, 21, 5, 1};
  he_RunHandler(a);
  EXPECT_EQ(he_GetData16(a, he_watch::BUY), 0);
  EXPECT_EQ(he_GetData32(a, he_watch::STOP), +(werkstatt->id));
}

TEST_F(Watch, ATripEndsAtHomeWithNothingLeftToDo) {
  for (uint8_t slots : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE(int(slots));
    load->class_data[0] = slots;
    HE* a = Trip();
    ASSERT_NE(a, nullptr);
    Pump();
    for (HE* t : Of(HE_TRANSPORT)) he_Free(t);
    he_SetData32(a, he_watch::TRANSPORT, -1);
    const int32_t serial = a->serial;
    // At the market first: nothing to do there sends the cart home, and the trip lives on.
    cart->parent_id = strasse->id;
    gm_CurrentDate = {0, 10, 0, 1};
    a->next_run = {0, 10, 0, 0};
    he_RunHandler(a);
    ASSERT_TRUE(Live(serial));
    Pump();
    for (HE* t : Of(HE_TRANSPORT)) he_Free(t);
    he_SetData32(a, he_watch::TRANSPORT, -1);
    he_SetData32(a, he_watch::SALE, -1);
    he_SetData32(a, he_watch::STOP, werkstatt->id);
    cart->parent_id = werkstatt->id; // home
    gm_CurrentDate = {0, 11, 0, 1};
    a->next_run = {0, 11, 0, 0};
    he_RunHandler(a);
    EXPECT_FALSE(Live(serial));
    EXPECT_TRUE(Of(HE_AI_WATCH_TRANSPORT).empty());
    Pump();
  }
}

// ---- repairs ----

// A repair of 30 points at 4 minutes a point, started at condition 50, targets 80 and plans
// its end 120 minutes on; each run adds the minutes since the last one divided by 4, and the
// end sets the target exactly and clears the repair flag. A second repair of the object, or
// one of an object that is gone, is refused.
TEST_F(Trans, ARepairAddsItsPointsOverTimeAndEndsAtItsTarget) {
  cart->condition = 50;
  auto repair = [&](int32_t object, int32_t points, int32_t per_point) {
    HE_request r = Request(HE_REPARATUR, HE_FLAG_RESTRICTED, player);
    r.owner = werkstatt->id;
    Put32(r, 0, object);
    Put32(r, 4, points);
    Put32(r, 12, per_point);
    return he_Create(&r);
  };
  gm_CurrentDate = {0, 8, 0, 0};
  HE* a = repair(cart->id, 30, 4);
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  EXPECT_EQ(he_GetData32(a, 8), 80);
  gm_Date end;
  memcpy(&end, a->data + 20, sizeof end);
  EXPECT_EQ(gm_DiffMinutes(&a->start_date, &end), 120);
  EXPECT_EQ(repair(cart->id, 10, 4), nullptr); // the first one's flag is still on its way
  Pump();
  EXPECT_TRUE(cart->flag & 0x20);
  EXPECT_EQ(repair(cart->id, 10, 4), nullptr);
  EXPECT_EQ(repair(424242, 10, 4), nullptr);
  int last = cart->condition;
  for (int minute = 8 * 60 + 1; minute < 11 * 60 && Live(serial); ++minute) {
    At(minute / 60, minute % 60);
    EXPECT_GE(int(cart->condition), last);
    last = cart->condition;
  }
  EXPECT_FALSE(Live(serial));
  EXPECT_EQ(+cart->condition, 80);
  EXPECT_FALSE(cart->flag & 0x20);
  // Points and minutes past their ranges: the target stops at 100, a point takes a minute.
  a = repair(cart->id, 1000, -7);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(he_GetData32(a, 8), 100);
  EXPECT_EQ(he_GetData32(a, 12), 1);
}

} // namespace
