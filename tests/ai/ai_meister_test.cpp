// The masters' planner and trade: the saturating conversion, the exchange sort, the split of
// idle workers over jobs, the selling rules, the limit byte, and the requests of production,
// carts, repairs and trips read back by their layouts.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "actions/he.h"
#include "actions/handlers/he_prod.h"
#include "ai/ai_handel.h"
#include "ai/ai_meister.h"
#include "ai/ai_persons.h"
#include "ai/ai_tick.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_town.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "locations/init_scene.h"
#include "actions/handlers/he_personal.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_queue.h"
#include "platform/rnd.h"
#include "tests/ai/ai_fixture.h"

namespace {

// Command types the tests record; Of(type) returns those seen since the last clear. kSell is
// broader than its name: it carries the purchase of a cart, goods moved between a store and a
// cart's load, and sales to the market, told apart by the ids at offsets 16 (receiver) and 20
// (source). In kTransfer the same two offsets hold the one who gets the money and the one who pays
// it.
constexpr uint8_t kTransfer = 15;
constexpr uint8_t kSell = 17;
constexpr uint8_t kAction = 28;
constexpr int kGood = 300;
constexpr int kCart = 308;

// Reads through memcpy because the request layouts place words at offsets that need not be
// aligned. Nothing checks the range, so the caller must keep at + 4 within the vector; the vectors
// used here are HE_TYPE_DATA_SIZE long.
int32_t word(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
int16_t half(const std::vector<uint8_t>& b, size_t at) {
  int16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
// Rebuilds the request from a recorded payload. The struct is zeroed first and the copy stops at
// the shorter of the two sizes, so a payload shorter than HE_request leaves zeros in the tail
// instead of stack contents.
HE_request request(const ait::Seen& s) {
  HE_request r;
  std::memset(&r, 0, sizeof r);
  std::memcpy(&r, s.payload.data(), std::min(s.payload.size(), sizeof r));
  return r;
}

// Fills one entry of the global product list from scratch. The memset also clears to_sell, margin
// and dest, so calling it again for the same index undoes what an earlier pass decided. The inputs
// are set to -1 because 0 would be a valid index into the raw material list. It does not touch
// ai_ProduktCount; each test sets that itself.
void product(int i, int16_t prototype, float rate, int32_t stock = 0, float price = 0.0f, uint16_t flags = 0) {
  ai_Produkt& e = ai_ProduktListe[i];
  std::memset(&e, 0, sizeof e);
  e.prototype = prototype;
  for (int32_t& l : e.input) l = -1;
  e.profit_rate = rate;
  e.stock = stock;
  e.market_price = price;
  e.flags = flags;
  e.priority = 33;
}

struct TruncCase {
  double in;
  int32_t out;
};

// The conversion must have a defined result where a plain cast from double to int32_t has none:
// NaN becomes 0, and 3e12, far above 2147483647, becomes the largest value. In range it cuts
// towards zero, so -1.9 gives -1 and not -2.
TEST(MeisterTrunc, SaturatesAndGivesZeroForNaN) {
  const TruncCase cases[] = {
      {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
      {-std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::min()},
      {3e12, std::numeric_limits<int32_t>::max()},
      {1.9, 1},
      {-1.9, -1},
  };
  for (const TruncCase& c : cases) EXPECT_EQ(ai_Trunc(c.in), c.out) << c.in;
}

// Equal rates show whether the comparison is strict. Product 11 (rate 3) reaches the front by
// passing 10 (rate 1); product 13 also has rate 3 and must not pass it. Exchanging on
// greater-or-equal would put 13 first.
TEST(MeisterSort, ExchangesOnlyStrictlyGreaterRates) {
  // Rates 1, 3, 2, 3: the exchange sort gives 3 (11), 3 (13), 2 (12), 1 (10).
  const float rates[] = {1, 3, 2, 3};
  for (int i = 0; i < 4; ++i) product(i, int16_t(10 + i), rates[i]);
  ai_ProduktCount = 4;
  ai_SortProdukte();
  const int16_t order[] = {11, 13, 12, 10};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ai_ProduktListe[i].prototype, order[i]) << i;
}

// per_job lists how many workers each job in turn receives; its length is the number of jobs
// walked.
struct SplitCase {
  int32_t idle, jobs;
  std::vector<int32_t> per_job;
};

// The whole remainder goes to the first job, not one worker each to the first few: 5 over 3 is 5 /
// 3 = 1 each with 2 left, hence 3, 1, 1.
TEST(MeisterJobs, IdleWorkersSplitOverJobsWithTheRemainderFirst) {
  const SplitCase cases[] = {{3, 2, {2, 1}}, {5, 3, {3, 1, 1}}, {4, 1, {4}}, {2, 2, {1, 1}}};
  for (const SplitCase& c : cases) {
    ai_Arbeitsauftrag job{HE_PRODUKTION, nullptr, 0, nullptr, nullptr, c.jobs, c.idle, 0, 0};
    for (size_t k = 0; k < c.per_job.size(); ++k) {
      // The target is a running total, not the share of this job. For 5 over 3 the targets are 3,
      // 4 and 5, and the share is the target less what was assigned before. The caller has to
      // advance both assigned and done between calls, as the next lines do; otherwise the
      // following target would be worked out for the same job again.
      int32_t target = ai_JobTarget(job);
      EXPECT_EQ(target - job.assigned, c.per_job[k]) << c.idle << " over " << c.jobs << ", job " << k;
      job.assigned = target;
      ++job.done;
    }
  }
}

// The planner sells when cash is short. sold_each is compared with the first entry of the list.
struct CashCase {
  const char* what;
  int32_t budget, money;
  float price;
  int32_t stock;
  int32_t sold_each; // every listed product
};

// The amount is about 32000 divided by the price, with a price below one counted as one: 32000 /
// 100 = 320, and at 0.5 still 32000 pieces. The stock caps it, so goods without value sell all 50
// pieces; as they add nothing to the sum, the walk has to end after one pass instead of waiting
// for 32000 to be reached.
TEST(MeisterSelling, CashShortageSellsAbout32000Worth) {
  const CashCase cases[] = {
      {"short budget, poor owner", 3000, 1000, 100.0f, 1000, 320},
      {"price 0.5 divides by one", 3000, 1000, 0.5f, 100000, 32000},
      {"worthless goods end after one walk", 0, 0, 0.0f, 50, 50},
      {"enough money", 5000, 9000, 100.0f, 1000, 0},
  };
  for (const CashCase& c : cases) {
    for (int i = 0; i < 3; ++i) product(i, int16_t(kGood + i), 1.0f, c.stock, c.price);
    ai_ProduktCount = 3;
    ai_SellForCash(c.budget, c.money);
    EXPECT_EQ(ai_ProduktListe[0].to_sell, c.sold_each) << c.what;
    // Left out for prices below one, where dividing by one makes the proceeds fall short: 32000
    // pieces at 0.5 bring 16000.
    if (c.price >= 1.0f && c.sold_each) {
      double worth = 0;
      for (int i = 0; i < 3; ++i) worth += double(ai_ProduktListe[i].to_sell) * c.price;
      // The sum starts at min(3000, 1000) = 1000, so 31000 is still wanted and 30000 to 32000 is
      // accepted. The first entry alone brings 320 * 100 = 32000, which leaves nothing for the
      // other two to sell.
      EXPECT_NEAR(worth, 32000.0 - 1000.0, 1000.0) << c.what; // starts from min(budget, money)
    }
  }
}

// Either flag alone must protect a product. Budget and money are both 0, so the shortage is
// certain, and the search for goods to sell must also end when no entry may be sold at all.
TEST(MeisterSelling, NeededInputsAreNeverSoldForCash) {
  product(0, kGood, 1.0f, 100, 100.0f, AI_PF_CHOSEN_INPUT);
  product(1, kGood + 1, 1.0f, 100, 100.0f, AI_PF_NEEDED);
  ai_ProduktCount = 2;
  ai_SellForCash(0, 0);
  EXPECT_EQ(ai_ProduktListe[0].to_sell, 0);
  EXPECT_EQ(ai_ProduktListe[1].to_sell, 0);
}

// Common ground for the tests below: a master with slot 10 and id 5010, a workshop he owns and
// works in, and recorders for the three command types. The id matters later, since 5010 is
// divisible by 3 and the long-distance trader's hours depend on that.
class Meister : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    // A global counter that outlives a single test. It is cleared here and again in TearDown,
    // because a value left above the allowance would change the limit byte of the next test's
    // requests.
    ai_AiTransportRequests = 0;
    master = Person(10, 5010, 2);
    master->beruf = 7;
    geb = Building(cms::kWerk1, master);
    gm_SetArbeitsplatz(master, geb);
    ai_ResetWorkSchedule(master);
    gm_ObjProt(kCart)->klasse = GM_OBJ_CART_KLASSE;
    gm_ObjProt(kCart)->preis = 10;
    // With false the commands are noted but the tests do not count on their effect: a cart that
    // was bought does not appear and goods stay where they were. Tests that read the changed state
    // afterwards record with true instead.
    Record(kTransfer, false);
    Record(kSell, false);
    Record(kAction, false);
  }
  void TearDown() override {
    ai_AiTransportRequests = 0;
    Ai::TearDown();
  }
  // The cart's load, taking three kinds of goods.
  gm_ObjektInst* Load(gm_ObjektInst* cart) {
    // Looks for an existing load first, so repeated calls give the same object and never add a
    // second load to one cart. Some tests rely on this and call it again just to get the pointer.
    gm_ObjektInst* load = gm_FindInListe(gm_Children(cart), EVAL_LAGER_KARREN);
    if (!load) load = gm_CreateObjekt(cart->id, EVAL_LAGER_KARREN, 1);
    load->class_data[0] = 3;
    return load;
  }
  // The first word of a cart's class data is the id of the workshop it belongs to, while its
  // parent says where it is now. The two can differ, which is what makes a cart lost. The tests
  // use condition 80 for a usable cart and 32 for a worn one.
  gm_ObjektInst* Cart(uint8_t condition) {
    gm_ObjektInst* c = gm_CreateObjekt(geb->id, kCart, 1);
    c->condition = condition;
    gm_SetInt32(c->class_data, 0, int32_t(geb->id));
    return c;
  }
  gm_Character* master = nullptr;
  gm_GebaeudeInst* geb = nullptr;
};

// A worker with a figure is present while it stands in the workshop; one without a figure
// during the season's working day (spring: 8 to 20 o'clock).
TEST_F(Meister, AWorkerIsPresentWhereHisFigureStandsOrDuringTheWorkingDay) {
  gm_Character* w = Person(11, 5011, 1);
  gm_SetArbeitsplatz(w, geb);
  gm_GebaeudeInst* other = Building(cms::kWerk1, master);
  // The closing hour is exclusive: 19:59 counts and 20:00 does not. The later rounds show that the
  // working day changes with the season: round 1 already works at 7:00, round 3 not yet at 8:30,
  // and round 4 gives the same answer at 8:30 as round 0, as after a full year.
  struct Case {
    int32_t round;
    uint16_t hour;
    int32_t minute;
    bool present;
  } cases[] = {{0, 7, 59, false}, {0, 8, 0, true}, {0, 19, 59, true}, {0, 20, 0, false},
               {1, 7, 0, true},   {1, 21, 0, false}, {3, 8, 30, false}, {4, 8, 30, true}};
  for (const Case& c : cases) {
    gm_CurrentDate = {c.round, c.hour, c.minute, 0};
    EXPECT_EQ(ai_AtWorkshop(w, geb), c.present) << c.round << " " << c.hour << ":" << c.minute;
  }
  ch_Character fig{};
  gm_SetCharFigur(w, &fig);
  // 3 o'clock lies outside the spring working day and 10 o'clock inside it. Both must give the
  // same answers, so the figure's place alone decides.
  for (uint16_t hour : {uint16_t(3), uint16_t(10)}) { // the hour no longer counts
    gm_CurrentDate = {0, hour, 0, 0};
    ch_SetLocation(&fig, geb->id, -1);
    EXPECT_TRUE(ai_AtWorkshop(w, geb)) << hour;
    EXPECT_FALSE(ai_AtWorkshop(w, other)) << hour;
    ch_SetLocation(&fig, -1, -1); // in the street
    EXPECT_FALSE(ai_AtWorkshop(w, geb)) << hour;
  }
  // The figure lives on this function's stack. Without this the character would keep a pointer to
  // it after the test returns.
  gm_SetCharFigur(w, nullptr);
}

// The comparison is strict: with an allowance of 5, a count of 5 still gives 0 and 6 gives 1. The
// allowance is read while the counter stands at 17, so it must not shrink with the requests
// already made.
TEST_F(Meister, LimitByteSetOnlyAboveTheTownsAllowance) {
  const std::pair<int32_t, uint8_t> cases[] = {{0, 0}, {5, 0}, {6, 1}, {17, 1}};
  for (auto [counted, limit] : cases) {
    ai_AiTransportRequests = counted;
    EXPECT_EQ(ai_TransportLimitByte(), limit) << counted;
  }
  EXPECT_EQ(ai_TransportAllowance(), 5);
}

// Gives a single order to the planner and reads the request back through the offsets of the
// production handler. If either side moves a field, the ids land in the wrong place and this
// fails. The master is the acting person, the workshop the owner, and the goods store the place
// the product goes to.
TEST_F(Meister, ProductionRequestHasTheHandlersLayout) {
  gm_ObjektInst* lager = gm_CreateObjekt(geb->id, 42, 1);
  product(0, kGood, 1.0f, 0, 10.0f, AI_PF_PRODUCE);
  ai_ProduktCount = 1;
  // One job with two idle workers still makes one request, since requests follow the number of
  // jobs.
  ai_Arbeitsauftrag job{HE_PRODUKTION, master, 0, lager, nullptr, 1, 2, 0, 0};
  ai_AssignWork(&job);
  Pump();
  auto seen = Of(kAction);
  ASSERT_EQ(seen.size(), 1u);
  HE_request r = request(seen[0]);
  EXPECT_EQ(r.type, HE_PRODUKTION);
  const int32_t person = r.person_id, owner = r.owner;
  EXPECT_EQ(person, int32_t(master->id));
  EXPECT_EQ(owner, int32_t(geb->id));
  EXPECT_EQ(r.flags, HE_FLAG_RESTRICTED);
  std::vector<uint8_t> data(r.data, r.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(half(data, he_prod::PRODUCT), kGood);
  EXPECT_EQ(word(data, 4), -1);
  EXPECT_EQ(word(data, he_prod::WORKSHOP), int32_t(geb->id));
  EXPECT_EQ(word(data, he_prod::STORE), int32_t(lager->id));
}

// With a budget of 0 the first cart is bought all the same, or a poor master could never begin to
// trade. Two commands make up the purchase: one creates the cart in the workshop, the other takes
// the price from the master. The hour's mark keeps the second call at 9 o'clock from buying
// another.
TEST_F(Meister, FirstCartAtTheNextOddHourWithoutBudgetTest) {
  ai_SetBudget(master, 0);
  gm_CurrentDate.hour = 8;
  ai_MeisterCollectTrans(master);
  Pump();
  EXPECT_TRUE(Of(kSell).empty()) << "even hour";
  gm_CurrentDate.hour = 9;
  ai_MeisterCollectTrans(master);
  ai_MeisterCollectTrans(master); // once per hour
  Pump();
  auto sells = Of(kSell);
  ASSERT_EQ(sells.size(), 1u);
  EXPECT_EQ(cm_Get32(&sells[0].cmd, 16), int32_t(geb->id));
  EXPECT_EQ(int16_t(cm_Get16(&sells[0].cmd, 24)), kCart);
  auto pays = Of(kTransfer);
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(cm_Get32(&pays[0].cmd, 20), int32_t(master->id));
}

// Both carts carry the workshop's id as their home and differ only in the building they stand in.
// One transport must come out, for the cart standing elsewhere, from that building to the
// workshop.
TEST_F(Meister, ALostCartGoesHomeAndACartAtHomeStays) {
  gm_ObjektInst* home = Cart(80);
  gm_GebaeudeInst* away = Building(cms::kAnders, nullptr);
  gm_ObjektInst* lost = gm_CreateObjekt(away->id, kCart, 1); // the workshop's cart, held elsewhere
  lost->condition = 80;
  gm_SetInt32(lost->class_data, 0, int32_t(geb->id));
  // Confirms the setup before anything is concluded from it: the lookup follows the chain of
  // parents and not the home id in the class data. Were both carts found at home, the test would
  // show nothing about lost ones.
  ASSERT_EQ(gm_FindObjektGebaeude(lost), away);
  ASSERT_EQ(gm_FindObjektGebaeude(home), geb);
  ai_SetBudget(master, 0);
  gm_CurrentDate.hour = 11;
  ai_MeisterCollectTrans(master);
  Pump();
  auto seen = Of(kAction);
  ASSERT_EQ(seen.size(), 1u);
  HE_request r = request(seen[0]);
  EXPECT_EQ(r.type, HE_TRANSPORT);
  EXPECT_EQ(r.flags, HE_FLAG_DECIDING);
  const int32_t person = r.person_id, owner = r.owner;
  EXPECT_EQ(person, int32_t(master->id));
  EXPECT_EQ(owner, -1);
  std::vector<uint8_t> d(r.data, r.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(word(d, he_trans::CART), int32_t(lost->id));
  EXPECT_EQ(word(d, he_trans::START), int32_t(away->id));
  EXPECT_EQ(word(d, he_trans::GOAL), int32_t(geb->id));
  // Its transport, gone over to the town when the master's person went, keeps it from a second.
  HE_request t = r;
  t.person_id = Person(40, 4040, 10)->id;
  // The transport's handlers are replaced by empty ones for the one creation, so the action exists
  // without doing anything. The real entry is put back before the asserts below, which leave the
  // test on failure and would otherwise leave the empty handlers for later tests.
  const he_TypeEntry kept = he_Types[HE_TRANSPORT];
  he_Types[HE_TRANSPORT] = {[](HE*) {}, [](HE*) {}}; // it stays as it was made
  HE* running = he_Create(&t);
  he_Types[HE_TRANSPORT] = kept;
  ASSERT_NE(running, nullptr);
  // The action must hang on another character than the master. Only then does the empty result
  // below prove that the running transport is found by its cart and not by looking through the
  // master's own actions.
  ASSERT_NE(running->character_slot, master->slot);
  ait::g_seen.clear();
  // The routine runs once an hour. Without clearing the mark the second call would do nothing
  // anyway, and the empty result would say nothing about the running transport.
  master->arbeit_block1[AI_WORK_FLAGS] = uint8_t(master->arbeit_block1[AI_WORK_FLAGS] & ~AI_WORK_CARTS_HOUR);
  ai_MeisterCollectTrans(master);
  Pump();
  EXPECT_TRUE(Of(kAction).empty());
  he_Free(running);
}

// Follows the reserve, the first word of a stored good's class data, through three trades. First
// the chosen input gets a reserve of 4 by one command while the product keeps its own 4. The
// second trade finds 4 already set and sends nothing. Once the building's class is 12, the
// product's reserve is taken down to 0.
TEST_F(Meister, NeededInputsAreKeptBackOnceAndFarmsSellTheirProductsFreely) {
  constexpr uint8_t kValues = 23;
  // Recorded with true, because the second trade must see the reserve the first one set; if the
  // command had no effect, the same request would come again.
  Record(kValues, true);
  gm_ObjektInst* lager = gm_CreateObjekt(geb->id, 42, 1);
  gm_ObjektInst* input = gm_CreateObjekt(lager->id, kGood + 1, 5);
  gm_ObjektInst* made = gm_CreateObjekt(lager->id, kGood, 5);
  gm_SetInt32(made->class_data, 0, 4);
  product(0, kGood, 1.0f, 5, 10.0f);
  ai_ProduktCount = 1;
  ai_Rohstoff& in = ai_RohstoffListe[0];
  std::memset(&in, 0, sizeof in);
  in.prototype = kGood + 1;
  in.product = -1;
  in.supplier = -1;
  in.flags = AI_PF_CHOSEN_INPUT;
  ai_RohstoffCount = 1;
  gm_CurrentDate.hour = 8;
  ai_MeisterTrade(master, lager);
  Pump();
  EXPECT_EQ(Of(kValues).size(), 1u);
  EXPECT_EQ(gm_GetInt32(input->class_data, 0), 4);
  EXPECT_EQ(gm_GetInt32(made->class_data, 0), 4) << "a workshop keeps its products' reserve";
  ait::g_seen.clear();
  ai_MeisterTrade(master, lager);
  Pump();
  EXPECT_TRUE(Of(kValues).empty()) << "already kept back";
  gm_GebProt(geb->prototype)->klasse = 12; // a farm
  ai_MeisterTrade(master, lager);
  Pump();
  EXPECT_EQ(Of(kValues).size(), 1u);
  EXPECT_EQ(gm_GetInt32(made->class_data, 0), 0);
}

// There is something to sell, so the cart would have a reason to drive, yet its condition of 32
// makes a repair come first. The second word of the request is what is missing to full condition:
// 100 - 32 = 68. A repair is no transport, so the counter for the allowance stays at 0.
TEST_F(Meister, AWornCartIsRepairedInsteadOfLoaded) {
  gm_ObjektInst* cart = Cart(32);
  gm_CreateObjekt(cart->id, EVAL_LAGER_KARREN, 1);
  product(0, kGood, 1.0f, 10, 10.0f);
  ai_ProduktListe[0].to_sell = 10;
  ai_ProduktCount = 1;
  ai_RohstoffCount = 0;
  gm_CurrentDate.hour = 8;
  ai_MeisterTrade(master, nullptr);
  Pump();
  auto seen = Of(kAction);
  ASSERT_EQ(seen.size(), 1u);
  HE_request r = request(seen[0]);
  EXPECT_EQ(r.type, 16);
  std::vector<uint8_t> data(r.data, r.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(word(data, 0), int32_t(cart->id));
  EXPECT_EQ(word(data, 4), 68);
  EXPECT_EQ(ai_AiTransportRequests, 0);
}

TEST_F(Meister, AWorkshopWithoutListsProducesNothing) {
  gm_CurrentDate.hour = 10;
  // Marks the carts as already seen to in this hour, so that no cart business mixes with the
  // commands the test looks at. The other production tests do the same.
  master->arbeit_block1[AI_WORK_FLAGS] |= AI_WORK_CARTS_HOUR;
  // A product is set beforehand to show that planning with empty lists also drops the old choice
  // instead of carrying on with it.
  ai_SetProdukt(master, kGood);
  ai_StartProduktion(master);
  Pump();
  EXPECT_EQ(ai_ProduktCount, 0);
  EXPECT_EQ(ai_RohstoffCount, 0);
  EXPECT_EQ(ai_GetProdukt(master), 0);
  EXPECT_TRUE(Of(kAction).empty());
}

// The list holds only goods the workshop can make: one with no production time, one beyond the
// goods table and one with no prototype are left out, whatever the production store lists.
TEST_F(Meister, AMasterListsOnlyGoodsHisWorkshopCanMake) {
  // Three ways to be no product: a prototype with time 0, a number past the end of the goods
  // table, and a number expected to have no prototype. The last gets its time cleared below in
  // case the data does hold one, so the expected result is the same either way.
  constexpr int kTimeless = 301, kBeyond = 800, kNoPrototype = 379;
  gm_ObjProt(kGood)->zeit = 10;
  gm_ObjProt(kGood)->ausstoss = 1;
  gm_ObjProt(kTimeless)->zeit = 0;
  gm_ObjektInst* list = gm_CreateObjekt(geb->id, GM_PRODUCTION_STORE, 1);
  for (int g : {kTimeless, kBeyond, kGood, kNoPrototype}) gm_CreateObjekt(list->id, g, 2);
  gm_ObjektInst* lager = gm_CreateObjekt(geb->id, GM_GOODS_STORE, 2);
  lager->class_data[0] = lager->class_data[1] = 4;
  if (gm_ObjektProt* p = gm_ObjProt(kNoPrototype)) p->zeit = 0;
  EXPECT_EQ(he_ProduktionZeit(kGood), 10u);
  for (int g : {0, kTimeless, kBeyond, kNoPrototype, -1}) EXPECT_EQ(he_ProduktionZeit(g), 0u) << g;
  gm_CurrentDate.hour = 10;
  master->arbeit_block1[AI_WORK_FLAGS] |= AI_WORK_CARTS_HOUR;
  ai_StartProduktion(master);
  ASSERT_EQ(ai_ProduktCount, 1);
  EXPECT_EQ(ai_ProduktListe[0].prototype, kGood);
  // Either result is accepted: this test is about what gets into the list, not about whether the
  // planner then chooses it.
  EXPECT_TRUE(ai_GetProdukt(master) == 0 || ai_GetProdukt(master) == kGood);
}

// One trip carries both directions. The 4 pieces for sale are moved from the store into the cart's
// load at once, and the watch request names the market as the place to unload them and to buy 6 of
// the input.
TEST_F(Meister, AnIdleCartTakesGoodsToTheMarketAndOrdersInputs) {
  gm_GebProt(cms::kAnders)->klasse = GM_MARKT_KLASSE;
  gm_GebaeudeInst* markt = Building(cms::kAnders, nullptr);
  gm_SetMarktGebaeude(markt);
  gm_ObjektInst* lager = gm_CreateObjekt(geb->id, 42, 1);
  lager->class_data[0] = lager->class_data[1] = 4;
  gm_CreateObjekt(lager->id, kGood, 10);
  gm_ObjektInst* cart = Cart(80);
  gm_ObjektInst* load = gm_FindInListe(gm_Children(cart), EVAL_LAGER_KARREN);
  if (!load) load = gm_CreateObjekt(cart->id, EVAL_LAGER_KARREN, 1);
  load->class_data[0] = 3;
  product(0, kGood, 1.0f, 10, 10.0f);
  ai_ProduktListe[0].to_sell = 4;
  ai_ProduktCount = 1;
  ai_Rohstoff& in = ai_RohstoffListe[0];
  std::memset(&in, 0, sizeof in);
  in.prototype = kGood + 1;
  in.product = -1;
  in.supplier = 0;
  in.to_buy = 6;
  ai_RohstoffCount = 1;
  gm_CurrentDate.hour = 8;
  ai_MeisterTrade(master, lager);
  Pump();
  auto seen = Of(kAction);
  ASSERT_EQ(seen.size(), 1u);
  HE_request r = request(seen[0]);
  EXPECT_EQ(r.type, HE_AI_WATCH_TRANSPORT);
  EXPECT_EQ(r.flags, HE_FLAG_RESTRICTED);
  std::vector<uint8_t> d(r.data, r.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(word(d, he_watch::CART), int32_t(cart->id));
  EXPECT_EQ(word(d, he_watch::STOP), int32_t(markt->id));
  EXPECT_EQ(word(d, he_watch::MASTER), int32_t(master->id));
  EXPECT_EQ(half(d, he_watch::UNLOAD), kGood);
  EXPECT_EQ(word(d, he_watch::UNLOAD_AT), int32_t(markt->id));
  // The request has several unloading places; -1 marks one that is not used.
  EXPECT_EQ(word(d, he_watch::UNLOAD_AT + 4), -1);
  EXPECT_EQ(half(d, he_watch::BUY), kGood + 1);
  EXPECT_EQ(word(d, he_watch::BUY_AT), int32_t(markt->id));
  EXPECT_EQ(word(d, he_watch::WANTED), 6);
  // The limit byte is set from the count before this trip, which was 0; the trip itself then
  // raises the counter to 1.
  EXPECT_EQ(d[he_watch::LIMIT], 0);
  EXPECT_EQ(ai_AiTransportRequests, 1);
  // The order is taken off the list once a cart has it. Otherwise the next idle cart would fetch
  // the same 6 pieces again.
  EXPECT_EQ(ai_RohstoffListe[0].to_buy, 0);
  auto moves = Of(kSell);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(cm_Get32(&moves[0].cmd, 16), int32_t(load->id));
  EXPECT_EQ(cm_Get32(&moves[0].cmd, 20), int32_t(lager->id));
  EXPECT_EQ(cm_Get32(&moves[0].cmd, 31), 4);
}

struct MarginCase {
  const char* what;
  float market_over_base;
  uint16_t flags;
  bool ever_sold;
};

// The market price must lie strictly above the base price: a ratio of 1.0 does not sell. An input
// the workshop needs stays even at twice the price.
TEST_F(Meister, OnlyGoodsAboveTheirBasePriceAreSoldForMargin) {
  const MarginCase cases[] = {
      {"below base price", 0.5f, 0, false},
      {"at base price", 1.0f, 0, false},
      {"twice the base price", 2.0f, 0, true},
      {"twice, but needed as input", 2.0f, AI_PF_NEEDED, false},
  };
  gm_ObjProt(kGood)->preis = 10;
  const float base = eval_ObjektPreis2Credits(kGood, 100);
  ASSERT_GT(base, 0.0f);
  gm_MarktWare& w = gm_Maerkte[sv_CurrentStadt].waren[0];
  w.ware = kGood;
  for (const MarginCase& c : cases) {
    w.preis = base * c.market_over_base;
    bool sold = false;
    // Whether a good with a margin is sold depends on a random draw, so one pass proves nothing.
    // Up to 50 passes must bring at least one sale where selling is allowed, and none at all where
    // it is not. The entry is rebuilt each time, because to_sell would otherwise remain from the
    // pass before.
    for (int k = 0; k < 50 && !sold; ++k) {
      product(0, kGood, 1.0f, 10, w.preis, c.flags);
      ai_ProduktCount = 1;
      ai_SellForMargin(master);
      sold = ai_ProduktListe[0].to_sell == 10;
    }
    EXPECT_EQ(sold, c.ever_sold) << c.what;
  }
}

// Budget, current product, target and the hourly marks may differ between machines without being
// an error, so changing them must leave the checksum alone. Anyone adding a mark of this kind has
// to leave it out of the checksum too, or machines in agreement would be reported as differing.
TEST_F(Meister, TheChecksumLeavesOutWhatOnlyTheDecidingMachineKeeps) {
  const uint32_t before = gm_CharacterStateCrc();
  ai_SetBudget(master, 12345);
  ai_SetProdukt(master, kGood);
  master->arbeit_block1[AI_WORK_FLAGS] |= AI_WORK_CARTS_HOUR;
  master->arbeit_block1[AI_WORK_FLAGS2] |= AI_WORK2_REPLANNED | AI_WORK2_SOLD_HOUR;
  master->arbeit_block1[AI_WORK_FLAGS] |= AI_WORK_HOUR_DONE;
  ai_SetZiel(master, 77);
  EXPECT_EQ(gm_CharacterStateCrc(), before);
  // Clearing the bit can change the checksum only if it was set, so this also relies on the
  // schedule reset in SetUp leaving the master active.
  master->arbeit_block1[AI_WORK_FLAGS] &= uint8_t(~AI_WORK_ACTIVE);
  EXPECT_NE(gm_CharacterStateCrc(), before) << "the active bit is shared";
}

// The two lists refer to each other by index: a product's input is an index into the raw
// materials, and a raw material's product is an index back into the products. Here product 0 needs
// material 1, which is product 1, which needs material 0, which is product 0. A walk that follows
// the inputs without a bound would not return.
TEST_F(Meister, GoodsMadeOfEachOtherEndTheInputRecursion) {
  for (int g : {kGood, kGood + 1}) {
    gm_ObjProt(g)->mengen[0] = 1;
    gm_ObjProt(g)->ausstoss = 1;
  }
  product(0, kGood, 1.0f);
  product(1, kGood + 1, 1.0f);
  ai_ProduktListe[0].input[0] = 1; // made of the second good
  ai_ProduktListe[1].input[0] = 0; // made of the first
  ai_ProduktListe[0].free = ai_ProduktListe[1].free = 10;
  ai_ProduktCount = 2;
  for (int r = 0; r < 2; ++r) {
    ai_Rohstoff& in = ai_RohstoffListe[r];
    std::memset(&in, 0, sizeof in);
    in.prototype = int16_t(r == 0 ? kGood : kGood + 1);
    in.product = r;
    in.supplier = -1;
    in.free = 10;
    in.priority = 33;
  }
  ai_RohstoffCount = 2;
  // With nothing in stock neither good can be made, since each waits for the other.
  EXPECT_EQ(ai_CanProduce(master, 0, 0), 0);
  ai_PlanRohstoffe(master, 0);
  // The ring must be cut, but not before the first step: the second good is still marked as an
  // input to be made.
  EXPECT_TRUE(ai_ProduktListe[1].flags & AI_PF_CHOSEN_INPUT);
}

struct ReplanCase {
  const char* what;
  uint16_t hour;
  bool replanned;     // the re-planning of this hour already ran
  int16_t product;    // current product afterwards (no stall: nothing new is chosen)
  bool replanned_after;
};

// Planning afresh happens once at 8 and once at 13; the mark tells that it already ran in this
// hour. At 9 the mark is cleared, so that the next planning hour can start again. Each case sets
// the mark and the product itself, so the cases do not depend on their order.
TEST_F(Meister, ReplansAtEightAndContinuesInOtherHours) {
  const ReplanCase cases[] = {
      {"08:00 drops the product", 8, false, 0, true},
      {"later in the 08:00 hour it continues", 8, true, kGood, true},
      {"09:00 continues and clears the mark", 9, true, kGood, false},
      {"13:00 drops the product", 13, false, 0, true},
  };
  gm_ObjProt(kGood)->ausstoss = 2;
  gm_ObjProt(kGood)->zeit = 10;
  gm_ObjektInst* list = gm_CreateObjekt(geb->id, 255, 1);
  gm_CreateObjekt(list->id, kGood, 2);
  gm_ObjektInst* lager = gm_CreateObjekt(geb->id, 42, 1);
  lager->class_data[0] = lager->class_data[1] = 4;
  for (const ReplanCase& c : cases) {
    gm_CurrentDate.hour = c.hour;
    // Two of the hours, 9 and 13, are odd and would start the hourly cart business without this
    // mark.
    master->arbeit_block1[AI_WORK_FLAGS] |= AI_WORK_CARTS_HOUR;
    master->arbeit_block1[AI_WORK_FLAGS2] = c.replanned ? AI_WORK2_REPLANNED : 0;
    ai_SetProdukt(master, kGood);
    ai_StartProduktion(master);
    EXPECT_EQ(ai_ProduktCount, 1) << c.what;
    EXPECT_EQ(ai_GetProdukt(master), c.product) << c.what;
    EXPECT_EQ((master->arbeit_block1[AI_WORK_FLAGS2] & AI_WORK2_REPLANNED) != 0, c.replanned_after) << c.what;
  }
}

// A market with one stall trading a good, its store with room for 40.
gm_GebaeudeInst* Market(int good) {
  gm_GebProt(cms::kAnders)->klasse = GM_MARKT_KLASSE;
  gm_GebaeudeInst* markt = nullptr;
  // Takes the first free entry of the building table; prototype 0 means free. The table must still
  // have room, since the pointer is used right after the search.
  for (int i = 0; i < GM_MAX_GEBAEUDE && !markt; ++i)
    if (lpGebaeudeINST[i].prototype == 0) markt = &lpGebaeudeINST[i];
  std::memset(markt, 0, sizeof *markt);
  markt->prototype = cms::kAnders;
  // The objects below are attached by the building's id, so it must be unique and set before the
  // first of them is created.
  markt->id = gm_IdCounter++;
  markt->besitzer = markt->betreiber = GM_SLOT_NONE;
  gm_SetMarktGebaeude(markt);
  gm_ObjektInst* stall = gm_CreateObjekt(markt->id, GM_STAND_FIRST, 1);
  gm_ObjektInst* list = gm_CreateObjekt(stall->id, GM_PRODUCTION_STORE, 1);
  gm_CreateObjekt(list->id, good, 2);
  gm_ObjektInst* store = gm_CreateObjekt(stall->id, GM_GENERAL_STORE, 2);
  store->class_data[0] = store->class_data[1] = 4;
  return markt;
}

// A workshop that gathers: its product needs a herb, which its idle worker goes to collect.
TEST_F(Meister, AGatheringWorkshopSendsItsIdleWorkerForTheHerbItNeeds) {
  // The herb is not on the workshop's production list. It gets into the product list because the
  // product needs it as an input, and there it carries both flags, so the planner treats it as
  // something to fetch instead of something to make.
  constexpr int kHerb = 452;
  gm_GebProt(geb->prototype)->klasse = 8;
  gm_ObjProt(kGood)->inputs[0] = kHerb;
  gm_ObjProt(kGood)->mengen[0] = 1;
  gm_ObjProt(kGood)->ausstoss = 1;
  gm_ObjProt(kGood)->zeit = 10;
  // Without a stall that trades the good no new product is chosen, as the re-planning cases show,
  // and the herb would not be needed.
  Market(kGood);
  gm_ObjektInst* list = gm_CreateObjekt(geb->id, GM_PRODUCTION_STORE, 1);
  gm_CreateObjekt(list->id, kGood, 2);
  gm_ObjektInst* lager = gm_CreateObjekt(geb->id, GM_GOODS_STORE, 2);
  lager->class_data[0] = lager->class_data[1] = 4;
  gm_Character* worker = Person(11, 5011, 1);
  worker->job = 1;
  gm_SetArbeitsplatz(worker, geb);
  gm_CurrentDate.hour = 10;
  master->arbeit_block1[AI_WORK_FLAGS] |= AI_WORK_CARTS_HOUR;
  ai_StartProduktion2(master);
  Pump();
  const int32_t herb = [] {
    for (int32_t i = 0; i < ai_ProduktCount; ++i)
      if (ai_ProduktListe[i].prototype == kHerb) return i;
    return -1;
  }();
  ASSERT_GE(herb, 0) << "the herb is listed as a product";
  EXPECT_EQ(ai_ProduktListe[herb].flags & (AI_PF_HERBS | AI_PF_GATHER), AI_PF_HERBS | AI_PF_GATHER);
  auto seen = Of(kAction);
  ASSERT_EQ(seen.size(), 1u);
  HE_request r = request(seen[0]);
  EXPECT_EQ(r.type, HE_KRAEUTER_SAMMELN);
  EXPECT_EQ(r.flags, HE_FLAG_RESTRICTED);
  const int32_t first = r.participant[0], second = r.participant[1];
  EXPECT_EQ(first, int32_t(worker->id));
  EXPECT_EQ(second, -1);
  std::vector<uint8_t> d(r.data, r.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(half(d, AI_GATHER_PRODUCT), kHerb);
  EXPECT_EQ(word(d, AI_GATHER_ROOM), -1) << "no work room";
}

// The master's idle worker leaves what he did: his own action of this machine at once, an
// action every machine keeps (a patrol he was sent on) by command, so that its copies
// everywhere list him alike; nothing of the shared one changes here before the command runs.
TEST_F(Meister, AnIdleWorkerLeavesASharedActionByCommandAndHisOwnAtOnce) {
  constexpr uint8_t kType = 67;
  constexpr uint8_t kChangeHe = 71;
  // Static because the hook is a plain function pointer: only a lambda without captures converts
  // to one, and such a lambda can still reach a static variable. It keeps its contents between
  // runs, hence the clear.
  static std::vector<std::pair<uint16_t, const HE*>> local;
  local.clear();
  const auto kept = gm_Hook.sv_ChangePlayerHE;
  gm_Hook.sv_ChangePlayerHE = [](gm_GebaeudeInst*, gm_ObjektInst*, uint16_t slot, HE* a) {
    local.emplace_back(slot, a);
  };
  Record(kChangeHe, false);
  gm_Character* worker = Person(11, 5011, 1);
  worker->job = 1;
  gm_SetArbeitsplatz(worker, geb);
  gm_CurrentDate.hour = 10;
  ASSERT_EQ(he_Register(kType, [](HE*) {}, [](HE*) {}), 0);
  // The same action is built twice and differs only in its flag. The restricted one belongs to
  // this machine, so the hook is called directly; the deciding one is kept by every machine, so a
  // command must go out and the local hook must stay silent.
  for (uint8_t flags : {uint8_t(HE_FLAG_RESTRICTED), uint8_t(HE_FLAG_DECIDING)}) {
    SCOPED_TRACE(int(flags));
    local.clear();
    ait::g_seen.clear();
    HE_request r = he_NewRequest(kType, master->id, flags);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    // The link between worker and action has two ends, the action's list of participants and the
    // worker's reference. Both are set here, as he_Create got a request that names only the
    // master.
    a->participant[0] = worker->id;
    worker->handlung = he_ToRef(a);
    ai_StartProduktion(master);
    Pump();
    const bool shared = flags == HE_FLAG_DECIDING;
    auto sent = Of(kChangeHe);
    if (shared) {
      EXPECT_TRUE(local.empty());
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(cm_Get32(&sent[0].cmd, 16), int32_t(worker->id));
      EXPECT_EQ(cm_Get32(&sent[0].cmd, 20), 0) << "he is detached";
      EXPECT_EQ(a->participant[0], int32_t(worker->id)) << "the shared copy changes by the command only";
    } else {
      EXPECT_TRUE(sent.empty());
      ASSERT_EQ(local.size(), 1u);
      EXPECT_EQ(local[0].first, worker->slot);
      EXPECT_EQ(local[0].second, nullptr);
    }
    // The replaced hook and the recorded command leave the worker's reference standing, so it is
    // cleared by hand before the action is freed; otherwise he would refer to an action that no
    // longer exists.
    worker->handlung = 0;
    he_Free(a);
  }
  he_Types[kType] = {};
  gm_Hook.sv_ChangePlayerHE = kept;
}

// A mine searches for new deposits once a round and mines the ore standing on its field.
TEST_F(Meister, AMineSearchesOnceARoundAndMinesWhatItsFieldHolds) {
  // The two requests hand the goods on: the search goes from the production list to the field, and
  // mining goes from the field to the goods store. The field is therefore the receiver of the
  // first and the deposit of the second.
  constexpr int kOre = 301;
  constexpr uint8_t kBits = 25;
  // Recorded with true so that the flag really is set on the master. It is what keeps the second
  // call in the same round from searching again.
  Record(kBits, true);
  gm_GebProt(geb->prototype)->klasse = 12;
  gm_ObjProt(kOre)->klasse = 23;
  gm_ObjProt(kOre)->ausstoss = 2;
  gm_ObjProt(kOre)->zeit = 10;
  Market(kOre);
  gm_ObjektInst* list = gm_CreateObjekt(geb->id, GM_PRODUCTION_STORE, 1);
  gm_CreateObjekt(list->id, kOre, 2);
  gm_CreateObjekt(list->id, kOre + 1, 1); // a crop run out: the search's reason
  gm_ObjProt(kOre + 1)->klasse = 23;
  gm_ObjektInst* lager = gm_CreateObjekt(geb->id, GM_GOODS_STORE, 2);
  lager->class_data[0] = lager->class_data[1] = 4;
  gm_ObjektInst* feld = gm_CreateObjekt(geb->id, 254, 1);
  gm_CreateObjekt(feld->id, kOre, 6);
  gm_Character* worker = Person(11, 5011, 1);
  worker->job = 1;
  gm_SetArbeitsplatz(worker, geb);
  gm_CurrentDate.hour = 10;
  master->arbeit_block1[AI_WORK_FLAGS] |= AI_WORK_CARTS_HOUR;
  ai_Pflanzen(master);
  Pump();
  auto seen = Of(kAction);
  ASSERT_EQ(seen.size(), 2u);
  HE_request search = request(seen[0]), mine = request(seen[1]);
  EXPECT_EQ(search.type, HE_NEUE_VORKOMMEN_SUCHEN);
  std::vector<uint8_t> s9(search.data, search.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(word(s9, he_such::SITE9), int32_t(geb->id));
  EXPECT_EQ(word(s9, he_such::DEPOSIT9), int32_t(list->id));
  EXPECT_EQ(word(s9, he_such::RECEIVER9), int32_t(feld->id));
  EXPECT_EQ(mine.type, HE_ABBAU);
  std::vector<uint8_t> s3(mine.data, mine.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(half(s3, he_abbau::PRODUCT), kOre);
  EXPECT_EQ(word(s3, he_abbau::SITE), int32_t(geb->id));
  EXPECT_EQ(word(s3, he_abbau::DEPOSIT), int32_t(feld->id));
  EXPECT_EQ(word(s3, he_abbau::RECEIVER), int32_t(lager->id));
  EXPECT_EQ(Of(kBits).size(), 1u);
  EXPECT_TRUE(master->flags & GM_FLAG_DEPOSIT_SEARCH);
  ait::g_seen.clear();
  ai_Pflanzen(master);
  Pump();
  for (const ait::Seen& a : Of(kAction)) EXPECT_NE(request(a).type, HE_NEUE_VORKOMMEN_SUCHEN) << "once a round";
}

} // namespace

struct UnloadCase {
  const char* what;
  int16_t in_store;        // the good the store's only place holds
  uint16_t store_flags;    // its input entry's flags
  int32_t store_priority;  // its input entry's priority (the cart good's is 10)
  bool displaced;
};

// The store has a single place and the cart brings 6 of the input, so the good must either join
// that place, push its contents out, or go to the market itself. A lower priority number is more
// urgent: 11 gives way to the cart's 10, while an equal 10 stays. An input not needed gives way
// even at equal priority.
TEST_F(Meister, ACartInputTakesItsPlaceAnEmptyOneOrALessNeededOnesPlace) {
  constexpr uint8_t kRemove = 20;
  constexpr int16_t kIn = kGood + 1, kOther = kGood + 2;
  const UnloadCase cases[] = {
      {"a place already holding it", kIn, AI_PF_CHOSEN_INPUT, 10, false},
      {"a place of an input not needed", kOther, 0, 10, true},
      {"a place of a needed input less urgent", kOther, AI_PF_CHOSEN_INPUT, 11, true},
      {"a place of a needed input as urgent", kOther, AI_PF_CHOSEN_INPUT, 10, false},
  };
  Record(kRemove, false);
  for (const UnloadCase& c : cases) {
    ait::g_seen.clear();
    gm_ObjektInst* lager = gm_CreateObjekt(geb->id, 42, 1);
    lager->class_data[0] = lager->class_data[1] = 1;
    gm_ObjektInst* place = gm_CreateObjekt(lager->id, c.in_store, 5);
    // Read before the trade, so that the amount expected on the market is what the place held at
    // the beginning.
    const int32_t held = eval_GetLagerBestand(lager, place);
    gm_ObjektInst* cart = Cart(80);
    gm_CreateObjekt(Load(cart)->id, kIn, 6);
    const gm_ObjektInst* load = Load(cart);
    ai_ProduktCount = 0;
    ai_Rohstoff* in = ai_RohstoffListe;
    std::memset(in, 0, 2 * sizeof *in);
    // The ninth value is the priority and the tenth holds the flags; the second entry takes both
    // from the case. A change to the order of the fields in ai_Rohstoff has to be carried over to
    // these lists.
    in[0] = {kIn, -1, -1, 0, 0.0f, 0, 0, 0, 10, AI_PF_CHOSEN_INPUT, 0, 0.0f};
    in[1] = {kOther, -1, -1, 0, 0.0f, 0, 0, 0, c.store_priority, c.store_flags, 0, 0.0f};
    ai_RohstoffCount = 2;
    gm_CurrentDate.hour = 8;
    ai_MeisterTrade(master, lager);
    Pump();
    auto moves = Of(kSell);
    // Where the good finds no place the receiver is -1, the market, and the cart is emptied all
    // the same.
    const bool stored = c.in_store == kIn || c.displaced;
    ASSERT_EQ(moves.size(), c.displaced ? 2u : 1u) << c.what;
    const cm_Command& last = moves.back().cmd;
    EXPECT_EQ(cm_Get32(&last, 16), stored ? int32_t(lager->id) : -1) << c.what;
    EXPECT_EQ(cm_Get32(&last, 20), int32_t(load->id)) << c.what;
    EXPECT_EQ(int16_t(cm_Get16(&last, 24)), kIn) << c.what;
    EXPECT_EQ(cm_Get32(&last, 31), 6) << c.what;
    // Selling the contents does not free the place by itself; a separate command removes the
    // object from the store.
    EXPECT_EQ(Of(kRemove).size(), c.displaced ? 1u : 0u) << c.what;
    if (c.displaced) { // the displaced place's contents go to the market first
      EXPECT_EQ(cm_Get32(&moves[0].cmd, 16), -1) << c.what;
      EXPECT_EQ(cm_Get32(&moves[0].cmd, 20), int32_t(lager->id)) << c.what;
      EXPECT_EQ(int16_t(cm_Get16(&moves[0].cmd, 24)), kOther) << c.what;
      EXPECT_EQ(cm_Get32(&moves[0].cmd, 31), held) << c.what;
    }
    // Each case needs exactly one cart and one goods store in the workshop. Left in place, they
    // would take part in the next case and add their own moves.
    gm_RemoveObjekt(cart);
    gm_RemoveObjekt(lager);
  }
}

// A stray is a good that is neither product nor input of the workshop. The storage holds one stray
// and one chosen input, and only the stray may be loaded. First the stall storage itself is passed
// as the store, then a goods store beside it.
TEST_F(Meister, AStallStorageKeepsNoReservesAndTheWorkshopsStallGoodsAreLoaded) {
  constexpr uint8_t kValues = 23;
  constexpr int16_t kStray = kGood + 5;
  Record(kValues, true);
  Record(20, false);
  gm_GebProt(cms::kAnders)->klasse = GM_MARKT_KLASSE;
  gm_SetMarktGebaeude(Building(cms::kAnders, nullptr));
  gm_ObjektInst* stand = gm_CreateObjekt(geb->id, EVAL_LAGER_STAND, 1);
  stand->class_data[0] = 4;
  gm_CreateObjekt(stand->id, kGood + 1, 5);
  gm_CreateObjekt(stand->id, kStray, 3);
  ai_ProduktCount = 0;
  ai_Rohstoff& in = ai_RohstoffListe[0];
  std::memset(&in, 0, sizeof in);
  in = {int16_t(kGood + 1), -1, -1, 0, 0.0f, 0, 0, 0, 10, AI_PF_CHOSEN_INPUT, 0, 0.0f};
  ai_RohstoffCount = 1;
  gm_CurrentDate.hour = 8;
  gm_ObjektInst* cart = Cart(80);
  Load(cart);
  ai_MeisterTrade(master, stand);
  Pump();
  EXPECT_TRUE(Of(kValues).empty()) << "a stall storage keeps no reserves";
  auto watch = Of(kAction);
  ASSERT_EQ(watch.size(), 1u);
  HE_request r = request(watch[0]);
  std::vector<uint8_t> data(r.data, r.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(half(data, he_watch::UNLOAD), kStray);
  // The same storage is found both as the store passed in and as the workshop's stall storage. It
  // must be looked through once, or the stray would be loaded twice.
  EXPECT_EQ(half(data, he_watch::UNLOAD + 2), 0) << "one storage record only";

  // A workshop with a goods store empties its stall storage's strays too.
  ait::g_seen.clear();
  gm_RemoveObjekt(cart);
  cart = Cart(80);
  Load(cart);
  gm_ObjektInst* lager = gm_CreateObjekt(geb->id, 42, 1);
  lager->class_data[0] = lager->class_data[1] = 4;
  gm_CreateObjekt(lager->id, kGood + 6, 2);
  ai_MeisterTrade(master, lager);
  Pump();
  watch = Of(kAction);
  ASSERT_EQ(watch.size(), 1u);
  r = request(watch[0]);
  data.assign(r.data, r.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(half(data, he_watch::UNLOAD), kGood + 6);
  // The second place is filled from the stall storage, after the stray of the goods store.
  EXPECT_EQ(half(data, he_watch::UNLOAD + 2), kStray);
}

struct StallMarginCase {
  const char* what;
  float market_over_base;
  uint16_t flags;
  int32_t stock; // the storage holds 20
  bool ever_sold;
};

// The third is of the capacity of 20: 6 pieces are 18 / 20 when tripled and stay, 7 are 21 and may
// go. The limit counts for goods made here; others need only a price above the base price, so 5
// pieces are sold.
TEST_F(Meister, AStallStorageSellsItsProducedGoodsOnlyAboveAThirdOfItsCapacity) {
  const StallMarginCase cases[] = {
      {"twice the base price", 2.0f, 0, 5, true},
      {"below base price", 0.5f, 0, 5, false},
      {"produced, a third", 2.0f, AI_PF_PRODUCE, 6, false},
      {"produced, above a third", 2.0f, AI_PF_PRODUCE, 7, true},
      {"needed as input", 2.0f, AI_PF_NEEDED, 7, false},
  };
  gm_ObjektInst* stand = gm_CreateObjekt(geb->id, EVAL_LAGER_STAND, 1);
  ASSERT_EQ(eval_GetLagerKapazitaet(stand), 20);
  gm_ObjProt(kGood)->preis = 10;
  const float base = eval_ObjektPreis2Credits(kGood, 100);
  gm_MarktWare& w = gm_Maerkte[sv_CurrentStadt].waren[0];
  w.ware = kGood;
  for (const StallMarginCase& c : cases) {
    w.preis = base * c.market_over_base;
    bool sold = false;
    // The sale is again left to chance, so it is tried up to 50 times with a fresh entry.
    for (int k = 0; k < 50 && !sold; ++k) {
      product(0, kGood, 1.0f, c.stock, w.preis, c.flags);
      ai_ProduktCount = 1;
      ai_SellForMarginAllgemein(stand);
      sold = ai_ProduktListe[0].to_sell == c.stock;
    }
    EXPECT_EQ(sold, c.ever_sold) << c.what;
  }
}

// The long-distance trader: a trading post of another town whose market sells one good at half
// its base price and buys another at twice it; the trader's stall storage holds the second.
class Fernhandel : public Meister {
 protected:
  static constexpr int16_t kCheap = kGood + 10, kDear = kGood + 11;
  static constexpr uint8_t kRefused = 2; // what a refused group's commands run as
  void SetUp() override {
    Meister::SetUp();
    // Any town other than the current one will do; two numbers are enough to find one.
    abroad = sv_CurrentStadt == 1 ? 2 : 1;
    gm_ObjProt(kCheap)->preis = 10;
    gm_ObjProt(kDear)->preis = 10;
    base = eval_ObjektPreis2Credits(kCheap, 100);
    ASSERT_GT(base, 0.0f);
    gm_Maerkte[abroad].waren[0].ware = kCheap;
    gm_Maerkte[abroad].waren[0].preis = base * 0.5f;
    gm_Maerkte[abroad].waren[1].ware = kDear;
    gm_Maerkte[abroad].waren[1].preis = base * 2.0f;
    gm_GebProt(71)->klasse = 0;
    post = Building(71, nullptr);
    // The first word of the trading post's class data is the number of its town. It decides whose
    // market prices and which currency apply to the post.
    gm_SetInt32(post->klassen_daten, 0, abroad);
    post_store = gm_CreateObjekt(post->id, GM_FREMD_LAGER_A, 1);
    post_store->class_data[0] = 4;
    gm_CreateObjekt(post_store->id, kCheap, 12);
    gm_CreateObjekt(post_store->id, kDear, 3);
    stand = gm_CreateObjekt(geb->id, EVAL_LAGER_STAND, 1);
    stand->class_data[0] = 4;
    gm_CreateObjekt(stand->id, kDear, 6);
    ai_SetBudget(master, 4000);
    Record(kRefused, true);
  }
  gm_ObjektInst* IdleCart() {
    gm_ObjektInst* cart = Cart(80);
    Load(cart);
    // Enters the cart in the trader's list of idle carts by hand, so the trip functions can be
    // tested without the hourly schedule that normally fills the list. The list is global, and
    // TearDown empties it because the cart does not outlive the test.
    ai_FernKarren[0] = cart->id;
    ai_FernKarrenCount = 1;
    return cart;
  }
  void TearDown() override {
    ai_FernKarrenCount = 0;
    Meister::TearDown();
  }
  int abroad = 1;
  float base = 0;
  gm_GebaeudeInst* post = nullptr;
  gm_ObjektInst* post_store = nullptr;
  gm_ObjektInst* stand = nullptr;
};

// Without a wagon the lists are emptied, not merely left alone. With one, each good of the post
// appears in both lists. The margin for buying is the base price less the post's price, so the
// cheap good earns half the base price and the dear one comes out negative; for selling the signs
// are turned round.
TEST_F(Fernhandel, TheListsHoldThePostsGoodsWithTheirMarginsBestFirst) {
  ai_CalcFernhandel(master, stand, false);
  EXPECT_EQ(ai_ProduktCount, 0) << "no wagon, no post";
  EXPECT_EQ(ai_RohstoffCount, 0);
  ai_CalcFernhandel(master, stand, true);
  ASSERT_EQ(ai_RohstoffCount, 2);
  ASSERT_EQ(ai_ProduktCount, 2);
  const ai_Rohstoff& buy = ai_RohstoffListe[0];
  EXPECT_EQ(buy.prototype, kCheap);
  EXPECT_EQ(buy.supplier, int32_t(post->id));
  EXPECT_FLOAT_EQ(buy.margin, base * 0.5f);
  const int32_t room_here = eval_GetLagerFrei(stand, kCheap, 1000000);
  const int32_t room_there = eval_GetLagerFrei(post_store, kCheap, 1000000);
  // At most a quarter of the budget goes into one good: 4000 / 4 = 1000, divided by the price at
  // the post. The smallest of this and the free room at both ends is ordered.
  const int32_t affordable = int32_t(4000.0 / 4.0 / (base * 0.5));
  EXPECT_EQ(buy.to_buy, std::min({room_here, room_there, affordable}));
  EXPECT_LT(ai_RohstoffListe[1].margin, 0.0f) << "the dear good is no purchase";
  const ai_Produkt& sale = ai_ProduktListe[0];
  EXPECT_EQ(sale.prototype, kDear);
  EXPECT_EQ(sale.dest, int32_t(post->id));
  EXPECT_FLOAT_EQ(sale.margin, base);
  EXPECT_EQ(sale.to_sell, std::min(eval_FindLagerBestand(stand, kDear), eval_GetLagerFrei(post_store, kDear, 1000000)));
}

TEST_F(Fernhandel, ABuyingTripOrdersAtThePostSellsThereAndBuysItsCurrencyFirst) {
  gm_ObjektInst* cart = IdleCart();
  ai_CalcFernhandel(master, stand, true);
  // The cart's load limits what one trip can take to 15 pieces of a good, however much the list
  // asks for. It is read before the trip is planned, since planning may change the list.
  const int32_t ordered = std::min(ai_RohstoffListe[0].to_buy, 15);
  ai_MeisterTradeFernEinkauf(master, stand);
  Pump();
  auto watch = Of(kAction);
  ASSERT_EQ(watch.size(), 1u);
  HE_request r = request(watch[0]);
  std::vector<uint8_t> d(r.data, r.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(word(d, he_watch::CART), int32_t(cart->id));
  EXPECT_EQ(word(d, he_watch::STOP), int32_t(post->id));
  EXPECT_EQ(half(d, he_watch::BUY), kCheap);
  EXPECT_EQ(word(d, he_watch::BUY_AT), int32_t(post->id));
  EXPECT_EQ(word(d, he_watch::WANTED), ordered);
  EXPECT_EQ(half(d, he_watch::BUY + 2), 0) << "the dear good is not bought";
  EXPECT_EQ(half(d, he_watch::UNLOAD), kDear);
  EXPECT_EQ(word(d, he_watch::UNLOAD_AT), int32_t(post->id));
  // The owner holds none of the post's currency: he buys 9/8 of the cost at 3 in the hundred.
  const int32_t need = int32_t(double(ordered) * double(base * 0.5f));
  // Integer arithmetic, in this order: a need of 100 gives 900 / 8 = 112, and the price for it is
  // 112 * 1.03 cut to 115. Dividing before multiplying would lose the fraction too early.
  const int32_t t = 9 * need / 8;
  // He holds no money to pay with either, so the group is refused as a whole.
  auto group = Of(kRefused);
  // Four commands: an opening one, the foreign money received, the home money paid, and a closing
  // one. Opening and closing carry the same 11-byte name, with the umlaut as a single byte.
  // Received and paid must stand or fall together, which is why they are sent as a group.
  ASSERT_EQ(group.size(), 4u);
  EXPECT_EQ(std::memcmp(group[0].cmd.payload, "Fernh\xE4ndler", 11), 0);
  EXPECT_EQ(std::memcmp(group[3].cmd.payload, "Fernh\xE4ndler", 11), 0);
  const cm_Command& get = group[1].cmd;
  const cm_Command& pay = group[2].cmd;
  EXPECT_EQ(cm_Get32(&get, 16), int32_t(master->id));
  EXPECT_EQ(cm_Get32(&get, 20), -1);
  EXPECT_EQ(cm_Get8(&get, 28), abroad);
  EXPECT_EQ(cm_Get32(&get, 29), t);
  EXPECT_EQ(cm_Get32(&pay, 16), -1);
  EXPECT_EQ(cm_Get32(&pay, 20), int32_t(master->id));
  EXPECT_EQ(cm_Get8(&pay, 28), sv_CurrentStadt);
  EXPECT_EQ(cm_Get32(&pay, 29), int32_t(double(t) * 1.03));
}

TEST_F(Fernhandel, ASellingTripNeedsAGoodSaleAndAWornCartIsRepaired) {
  gm_ObjektInst* cart = IdleCart();
  cart->condition = 32;
  ai_CalcFernhandel(master, stand, true);
  // Takes the gain out of the sale by hand. The trip's worth is judged before the cart is looked
  // at, so even a worn cart is left unrepaired. The lists are calculated again afterwards to bring
  // the real margin back.
  ai_ProduktListe[0].margin = 0.0f;
  ai_MeisterFernhaendlerEntladen(master, stand);
  Pump();
  EXPECT_TRUE(Of(kAction).empty()) << "no sale with a margin of 0, not even a repair";
  cart->condition = 80;
  ai_CalcFernhandel(master, stand, true);
  ai_MeisterFernhaendlerEntladen(master, stand);
  Pump();
  auto watch = Of(kAction);
  ASSERT_EQ(watch.size(), 1u);
  HE_request r = request(watch[0]);
  std::vector<uint8_t> d(r.data, r.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(half(d, he_watch::UNLOAD), kDear);
  EXPECT_EQ(half(d, he_watch::BUY), kCheap) << "bought at the post it sells to";
  ait::g_seen.clear();
  cart->condition = 32;
  ai_CalcFernhandel(master, stand, true);
  ai_MeisterTradeFernEinkauf(master, stand);
  Pump();
  watch = Of(kAction);
  ASSERT_EQ(watch.size(), 1u);
  EXPECT_EQ(request(watch[0]).type, 16);
}

// ---- gardens ----

// A garden (class 11) with its plant map, a fir as its crop, and an interior floor of 8 x 8
// cells whose layer 3 is the last one named plantable.
class Garten : public Meister {
 protected:
  static constexpr int16_t kTanne = 439; // a plant kind of size 3
  static constexpr uint8_t kPlant = 44;
  // Moves the master from the workshop to the garden. The plant map has to be allocated before its
  // entries can be reached, and the entries are used directly by the tests.
  void SetUp() override {
    Meister::SetUp();
    gm_GebProt(GM_GARDEN)->klasse = 11;
    garden = Building(GM_GARDEN, master);
    ASSERT_NE(gm_AllocPlantMap(garden), nullptr);
    map = init_PflanzenMap(gm_GetPlantMap(garden));
    gm_SetArbeitsplatz(master, garden);
    gm_ObjProt(kTanne)->klasse = 23;
    gm_ObjProt(kTanne)->ausstoss = 1;
    gm_ObjProt(kTanne)->zeit = 10;
    std::memset(&floor, 0, sizeof floor);
    floor.size = 8;
    // The floor only points to the cells, so both are members of the fixture and live equally
    // long. Each cell holds the index of a layer name; two layers are plantable, so a test can
    // tell the last one from the first.
    floor.texinfo = cells;
    std::memset(cells, 0, sizeof cells);
    std::strcpy(floor.textureNames[0], "GRAS");
    std::strcpy(floor.textureNames[1], "PFLANZBAR_ALT");
    std::strcpy(floor.textureNames[3], "ERDE_PFLANZBAR");
    Record(kPlant, false);
  }
  // The cells of the plant commands asked for, in order.
  std::vector<std::pair<int, int>> Planted() const {
    std::vector<std::pair<int, int>> out;
    // Checks the fixed parts of every plant command while collecting its cell: this garden, the
    // fir, and no existing plant named. A wrong command therefore fails in whichever test calls
    // this.
    for (const ait::Seen& s : Of(kPlant)) {
      EXPECT_EQ(cm_Get32(&s.cmd, CM_PFLANZE_GARTEN), int32_t(garden->id));
      EXPECT_EQ(int16_t(cm_Get16(&s.cmd, CM_PFLANZE_KIND)), kTanne);
      EXPECT_EQ(cm_Get8(&s.cmd, CM_PFLANZE_SETZEN), 0);
      EXPECT_EQ(cm_Get32(&s.cmd, CM_PFLANZE_ID), -1);
      out.emplace_back(cm_Get8(&s.cmd, CM_PFLANZE_X), cm_Get8(&s.cmd, CM_PFLANZE_Y));
    }
    return out;
  }
  gm_GebaeudeInst* garden = nullptr;
  init_Pflanze* map = nullptr;
  d3_fl_Floor floor;
  uint8_t cells[64];
};

struct PlantCase {
  const char* what;
  bool names_plantable; // the floor names a plantable layer
  uint8_t klasse;       // the listed good's class
  bool fir_at_2_2;      // a fir of size 3 stands at (2, 2)
  std::vector<std::pair<int, int>> planted;
};

// Six cells lie in layer 3, and the walk takes the first four. A fir covers 3 x 3, so two of them
// collide when both distances are below 3: against the fir at (2, 2), the cell (1, 0) is 1 and 2
// away and is refused, while (6, 0) is 4 away and stays. The cells (1, 0) and (3, 0) would collide
// with each other, yet both are asked for.
TEST_F(Garten, PlantsUpToFourFreeCellsOfTheLastPlantableLayer) {
  // Row by row; the map only changes as the commands run, so one hour's cells may overlap.
  const PlantCase cases[] = {
      {"the first four cells of layer 3", true, 23, false, {{1, 0}, {3, 0}, {6, 0}, {0, 1}}},
      {"only where a new fir stays clear of the old one", true, 23, true, {{6, 0}}},
      {"no layer named plantable", false, 23, false, {}},
      {"no crop to draw", true, 7, false, {}},
  };
  for (const PlantCase& c : cases) {
    ait::g_seen.clear();
    for (int e = 0; e < INIT_PFLANZEN; ++e) map[e].stage = INIT_PFLANZE_FREI;
    // Every other cell belongs to the first plantable layer. If that one were used, planting would
    // begin at (0, 0).
    std::memset(cells, 1, sizeof cells); // the layer named plantable before the last
    // The cells are stored row by row, so (0, 1) is index 8.
    for (auto [x, y] : {std::pair{1, 0}, {3, 0}, {6, 0}, {0, 1}, {2, 2}, {3, 3}}) cells[y * 8 + x] = 3;
    if (c.fir_at_2_2) {
      ASSERT_NE(init_SetPflanze(map, 2, 2, kTanne, 0), nullptr);
    }
    std::strcpy(floor.textureNames[1], c.names_plantable ? "PFLANZBAR_ALT" : "GRAS");
    std::strcpy(floor.textureNames[3], c.names_plantable ? "ERDE_PFLANZBAR" : "ERDE");
    gm_ObjProt(kTanne)->klasse = c.klasse;
    product(0, kTanne, 1.0f);
    ai_ProduktCount = 1;
    const int32_t n = ai_PlantGarden(garden, &floor);
    Pump();
    EXPECT_EQ(n, int32_t(c.planted.size())) << c.what;
    EXPECT_EQ(Planted(), c.planted) << c.what;
  }
}

struct HarvestCase {
  const char* what;
  uint8_t stage;
  int32_t link;
  bool harvested;
};

// The garden's master plants at odd hours once an hour and sends his idle workers to the first
// ripe plant no action holds.
TEST_F(Garten, TheMasterPlantsOnceAnHourAndHarvestsRipePlants) {
  const HarvestCase cases[] = {
      {"ripe and free", 2, -1, true},
      {"not ripe", 1, -1, false},
      {"held by an action", 2, 77, false},
  };
  Market(kTanne);
  gm_ObjektInst* list = gm_CreateObjekt(garden->id, GM_PRODUCTION_STORE, 1);
  gm_CreateObjekt(list->id, kTanne, 2);
  gm_ObjektInst* lager = gm_CreateObjekt(garden->id, GM_GOODS_STORE, 2);
  lager->class_data[0] = lager->class_data[1] = 4;
  gm_ObjektInst* feld = gm_CreateObjekt(garden->id, 254, 1);
  gm_CreateObjekt(feld->id, kTanne, 3);
  gm_Character* worker[2] = {Person(11, 5011, 1), Person(12, 5012, 1)};
  for (gm_Character* w : worker) {
    w->job = 1;
    gm_SetArbeitsplatz(w, garden);
  }
  // One plantable cell, at index 45, in a garden that is otherwise grass. It lies far enough from
  // the fir at (0, 7) to stay free, so each planting round gives exactly (5, 5).
  cells[5 * 8 + 5] = 3;
  const int slot = 7;
  ASSERT_EQ(init_GebaeudeSlots[GM_GARDEN], INIT_NO_SLOT);
  // The planner finds the floor through the building's slot and the universe in it. Both are put
  // back at the end, since the floor is a member of this fixture and the tables are global.
  init_GebaeudeSlots[GM_GARDEN] = slot;
  d3_Universes[slot].floor = &floor;
  init_Pflanze* fir = init_SetPflanze(map, 0, 7, kTanne, 0);
  ASSERT_NE(fir, nullptr);
  for (int e = 0; e < INIT_PFLANZEN; ++e) // free entries: no action holds them, yet none is a plant
    if (map[e].stage == INIT_PFLANZE_FREI) map[e].link = -1;
  for (const HarvestCase& c : cases) {
    ait::g_seen.clear();
    fir->stage = c.stage;
    fir->link = c.link;
    gm_CurrentDate.hour = 9;
    // Sets the flags anew for each case, without the hour's mark, so planting is due again
    // although the clock still shows 9.
    master->arbeit_block1[AI_WORK_FLAGS] = uint8_t(AI_WORK_ACTIVE | AI_WORK_CARTS_HOUR);
    ai_Pflanzen(master);
    Pump();
    EXPECT_EQ(Planted(), (std::vector<std::pair<int, int>>{{5, 5}})) << c.what;
    EXPECT_TRUE(master->arbeit_block1[AI_WORK_FLAGS] & AI_WORK_HOUR_DONE) << c.what;
    std::vector<HE_request> harvests;
    for (const ait::Seen& s : Of(kAction))
      if (request(s).type == HE_ERNTEN) harvests.push_back(request(s));
    ASSERT_EQ(harvests.size(), c.harvested ? 2u : 0u) << c.what;
    for (size_t k = 0; k < harvests.size(); ++k) { // both to the same plant: nothing marks it here
      const HE_request& r = harvests[k];
      const int32_t person = r.person_id, owner = r.owner, first = r.param[0];
      EXPECT_EQ(person, int32_t(master->id));
      EXPECT_EQ(owner, int32_t(garden->id));
      EXPECT_EQ(first, 1);
      EXPECT_EQ(r.flags, HE_FLAG_RESTRICTED);
      std::vector<uint8_t> d(r.data, r.data + HE_TYPE_DATA_SIZE);
      EXPECT_EQ(word(d, AI_HARVEST_GARDEN), int32_t(garden->id));
      EXPECT_EQ(word(d, AI_HARVEST_WORKER), int32_t(worker[k]->id));
      EXPECT_EQ(word(d, AI_HARVEST_PLANT), fir->id);
    }
    ait::g_seen.clear();
    ai_Pflanzen(master); // the same hour: no more planting
    Pump();
    EXPECT_TRUE(Planted().empty()) << c.what;
  }
  gm_CurrentDate.hour = 10;
  ai_Pflanzen(master);
  EXPECT_FALSE(master->arbeit_block1[AI_WORK_FLAGS] & AI_WORK_HOUR_DONE) << "cleared at even hours";
  d3_Universes[slot].floor = nullptr;
  init_GebaeudeSlots[GM_GARDEN] = INIT_NO_SLOT;
}

// ---- the long-distance trader's schedule ----

struct WeightCase {
  int32_t value, level;
  double weight;
};

// The weight is 0.25 + 0.5 * value / full, where full is 64000, 128000 and 256000 for levels 1 to
// 3. So 32000 at level 1 gives 0.5. Levels outside are drawn to the nearest: level 0 counts as 1,
// and level 4 as 3, which gives 0.25 + 0.5 * 0.25 = 0.375.
TEST(FernhaendlerWeight, LeansToBuyingWithTheBudgetValueByLevel) {
  const WeightCase cases[] = {{0, 1, 0.25},      {64000, 1, 0.75}, {128000, 2, 0.75}, {256000, 3, 0.75},
                              {64000, 0, 0.75},  {64000, 4, 0.375}, {32000, 1, 0.5}};
  for (const WeightCase& c : cases) EXPECT_DOUBLE_EQ(ai_FernWeight(c.value, c.level), c.weight) << c.value;
}

TEST_F(Fernhandel, ActsOnceInEveryThirdHourWithItsIdleCarts) {
  gm_GebProt(geb->prototype)->klasse = 9;
  // His hours are those that match his id modulo 3. With 5010 that is 0, so 9 is his hour and 10
  // is not; another id would turn the steps below round.
  ASSERT_EQ(master->id % 3, 0);
  // A reference, so the checks below see each change of the flags as it happens.
  uint8_t& flags = master->arbeit_block1[AI_WORK_FLAGS];
  // Not his hour: nothing, and the hour's mark goes.
  gm_CurrentDate.hour = 10;
  flags |= AI_WORK_HOUR_DONE;
  ai_CalcFernhaendler(master);
  Pump();
  EXPECT_TRUE(Of(kSell).empty());
  EXPECT_FALSE(flags & AI_WORK_HOUR_DONE);
  // His hour without an idle cart: the carts are seen to, a first cart is bought.
  gm_CurrentDate.hour = 9;
  ai_CalcFernhaendler(master);
  Pump();
  auto sells = Of(kSell);
  ASSERT_EQ(sells.size(), 1u);
  EXPECT_EQ(int16_t(cm_Get16(&sells[0].cmd, 24)), AI_CART_FIRST);
  // The mark is set only after a decision. Without an idle cart it stays clear, so a cart that
  // becomes free later in this hour can still be used.
  EXPECT_FALSE(flags & AI_WORK_HOUR_DONE) << "nothing decided yet";
  // A wagon at home: the posts are weighed and it sets off for the post.
  ait::g_seen.clear();
  gm_ObjProt(AI_CART_WAGON)->klasse = GM_OBJ_CART_KLASSE;
  gm_ObjektInst* wagon = gm_CreateObjekt(geb->id, AI_CART_WAGON, 1);
  wagon->condition = 80;
  gm_SetInt32(wagon->class_data, 0, int32_t(geb->id));
  Load(wagon);
  ai_CalcFernhaendler(master);
  Pump();
  EXPECT_TRUE(flags & AI_WORK_HOUR_DONE);
  ASSERT_EQ(ai_FernKarrenCount, 1);
  EXPECT_EQ(ai_FernKarren[0], int32_t(wagon->id));
  auto watch = Of(kAction);
  ASSERT_EQ(watch.size(), 1u);
  HE_request r = request(watch[0]);
  EXPECT_EQ(r.type, HE_AI_WATCH_TRANSPORT);
  std::vector<uint8_t> d(r.data, r.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(word(d, he_watch::CART), int32_t(wagon->id));
  EXPECT_EQ(word(d, he_watch::STOP), int32_t(post->id));
  // Once in the hour.
  ait::g_seen.clear();
  ai_CalcFernhaendler(master);
  Pump();
  EXPECT_TRUE(Of(kAction).empty());
}

// A currency the trip does not need is changed back only as far as its fee can be paid in it.
TEST_F(Fernhandel, AnUnneededCurrencyIsChangedBackWithinWhatIsHeld) {
  // A third town, neither his own nor that of the post, so its currency is of no use for the trip.
  int other = 1;
  while (other == int(sv_CurrentStadt) || other == abroad) ++other;
  ASSERT_LE(other, 3);
  // Recorded with true, since the balance is read back: the 1000 must arrive and the exchange must
  // be booked.
  Record(kTransfer, true);
  const int16_t coin = kGood + 20; // that town's money
  gm_ObjProt(coin)->klasse = GM_OBJ_MONEY_KLASSE;
  gm_Staedte[other].waehrung = coin;
  if (!gm_Staedte[other].name[0]) std::strcpy(gm_Staedte[other].name, "Fremd");
  const int16_t here = gm_Staedte[sv_CurrentStadt].waehrung;
  ASSERT_NE(here, coin);
  cm_RequestTransferGeld(master->id, -1, uint8_t(other), 1000);
  // A request takes effect only when the queue is run, so the balance can be checked only after
  // this.
  Pump();
  ASSERT_EQ(eval_GetCharWaehrung(master, other), 1000);
  IdleCart();
  ai_CalcFernhandel(master, stand, true);
  ai_MeisterTradeFernEinkauf(master, stand);
  Pump();
  const int32_t left = eval_GetCharWaehrung(master, other);
  EXPECT_GE(left, 0);
  // 1000 / 1.03 is 970 when cut, and 970 * 1.03 is 999 when cut, so 1 remains. Changing back the
  // full 1000 and adding the fee on top would ask for 1030, more than he holds.
  EXPECT_EQ(left, 1) << "changed back all but the rounding";
  // 970 of this town's money for 999 of that town's: the fee fits what he held.
  bool got = false, paid = false;
  for (const ait::Seen& s : Of(kTransfer)) {
    const cm_Command& c = s.cmd;
    got = got || (cm_Get32(&c, 16) == int32_t(master->id) && cm_Get8(&c, 28) == sv_CurrentStadt && cm_Get32(&c, 29) == 970);
    paid = paid || (cm_Get32(&c, 20) == int32_t(master->id) && cm_Get8(&c, 28) == other && cm_Get32(&c, 29) == 999);
  }
  EXPECT_TRUE(got);
  EXPECT_TRUE(paid);
}

namespace {

// The hiring planner: hours 7, 12 and 18 once each, the owner's leave, the most workers of
// the prototype, the budget, the investment bit, a running order and the draw against 36 - 2i.
class Hire : public Meister {
 protected:
  void SetUp() override {
    Meister::SetUp();
    gm_GebaeudeProt* p = gm_GebProt(geb->prototype);
    p->arbeiter[0] = 3;
    p->arbeiter[2] = 2;
    p->arbeiter[3] = 2;
    p->lohn_slot[1] = 1;
    // Worked out by the same valuation the planner uses, so the tests follow the price data
    // instead of a fixed number.
    cost = int32_t(eval_CalcSlotWert(master, geb->prototype, -1, 1));
    ASSERT_GT(cost, 0);
    gm_CurrentDate = {1, 7, 5, 0};
  }
  // The id follows from the slot, 5000 + slot, which is how the expected ids below come about:
  // slot 20 is 5020.
  gm_Character* Worker(uint16_t slot, int32_t work_counter = 0) {
    gm_Character* w = Person(slot, 5000 + slot, 1);
    w->active = 1;
    w->job = 3;
    w->ausbildung = work_counter;
    gm_SetArbeitsplatz(w, geb);
    return w;
  }
  // Counts hire requests alone, because kAction carries the requests of every kind of action.
  size_t Hires() {
    size_t n = 0;
    for (const ait::Seen& s : Of(kAction))
      if (request(s).type == HE_ARBEITER_EINSTELLEN) ++n;
    return n;
  }
  int32_t cost = 0;
};

TEST_F(Hire, TheRequestHasTheHandlersLayout) {
  ai_SetBudget(master, 100000);
  ai_HireWorkers(master);
  Pump();
  auto seen = Of(kAction);
  ASSERT_EQ(seen.size(), 1u);
  HE_request r = request(seen[0]);
  EXPECT_EQ(r.type, HE_ARBEITER_EINSTELLEN);
  EXPECT_EQ(r.flags, HE_FLAG_RESTRICTED);
  EXPECT_EQ(r.person_id, int32_t(master->id));
  EXPECT_EQ(r.owner, int32_t(geb->id));
  std::vector<uint8_t> d(r.data, r.data + HE_TYPE_DATA_SIZE);
  EXPECT_EQ(d[0], 3);
  EXPECT_EQ(d[1], 1);
  EXPECT_EQ(word(d, 4), 1);
  EXPECT_EQ(word(d, 8), 0);
  EXPECT_EQ(word(d, 52), -1);
  // The cost leaves the budget as soon as the request is sent, not when the worker arrives, so
  // later decisions already reckon with it.
  EXPECT_EQ(ai_GetBudget(master), 100000 - cost);
  ai_HireWorkers(master); // once in the hour
  Pump();
  EXPECT_EQ(Hires(), 1u);
}

// Each case breaks one condition. The cases that expect a hire have no worker yet, and the first
// worker is taken without a draw; those with workers expect none. So chance cannot change any
// result here. A negative budget stands for one less than the cost.
TEST_F(Hire, WhenTheMasterHires) {
  struct Case {
    const char* what;
    uint16_t hour;
    int workers;
    int32_t budget;
    bool invested, done, head_owner, leave, running;
    size_t hires;
  };
  const Case cases[] = {
      {"hour 7, nobody yet", 7, 0, 0, false, false, false, false, false, 1}, // the first is hired on any budget
      {"hour 12", 12, 0, 0, false, false, false, false, false, 1},
      {"hour 18", 18, 0, 0, false, false, false, false, false, 1},
      {"hour 8", 8, 0, 0, false, false, false, false, false, 0},
      {"this hour done", 7, 0, 0, false, true, false, false, false, 0},
      {"a dynasty owner without leave", 7, 0, 0, false, false, true, false, false, 0},
      {"a dynasty owner with leave", 7, 0, 0, false, false, true, true, false, 1},
      {"the most workers", 7, 4, 1000000, false, false, false, false, false, 0},
      {"three and the budget short", 7, 3, -1, false, false, false, false, false, 0},
      {"three and invested", 7, 3, 1000000, true, false, false, false, false, 0},
      {"an order running", 7, 0, 1000000, false, false, false, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ait::g_seen.clear();
    // Removes the workers of the case before, who would otherwise count towards the most allowed.
    // The owner in slot 30 lies outside this range and is made anew for each case.
    for (uint16_t s = 20; s < 30; ++s) gm_Characters[s] = gm_Character{}, gm_Characters[s].slot = GM_SLOT_NONE;
    for (int k = 0; k < c.workers; ++k) Worker(uint16_t(20 + k));
    master->arbeit_block1[AI_WORK_FLAGS] = uint8_t(AI_WORK_ACTIVE | (c.done ? AI_WORK_HIRED_HOUR : 0) |
                                                   (c.leave ? AI_WORK_MAY_HIRE : 0));
    master->flags = c.invested ? GM_FLAG_INVESTED : 0;
    ai_SetBudget(master, c.budget < 0 ? cost - 1 : c.budget);
    gm_Character* head = Person(30, 5030, 7);
    geb->besitzer = c.head_owner ? head->slot : master->slot;
    HE* order = nullptr;
    if (c.running) {
      HE_request r = {};
      r.type = HE_ARBEITER_EINSTELLEN;
      r.person_id = master->id;
      r.owner = geb->id;
      r.flags = HE_FLAG_RESTRICTED;
      r.start_date = gm_CurrentDate;
      for (int32_t& p : r.participant) p = -1;
      const int32_t one = 1;
      std::memcpy(r.data + 4, &one, 4);
      // The handlers are registered just long enough to create a real order and are taken out
      // again at once. The order itself stays until the end of the case, so the planner finds it
      // while deciding.
      ASSERT_EQ(he_Register(HE_ARBEITER_EINSTELLEN, he_AllocArbeiterEinstellen, he_RunArbeiterEinstellen), 0);
      order = he_Create(&r);
      he_Types[HE_ARBEITER_EINSTELLEN] = {};
      ASSERT_NE(order, nullptr);
    }
    gm_CurrentDate = {1, c.hour, 5, 0};
    ai_HireWorkers(master);
    Pump();
    EXPECT_EQ(Hires(), c.hires);
    if (order) he_Free(order);
  }
  // Another hour clears the mark.
  master->arbeit_block1[AI_WORK_FLAGS] = AI_WORK_ACTIVE | AI_WORK_HIRED_HOUR;
  gm_CurrentDate = {1, 9, 0, 0};
  ai_HireWorkers(master);
  EXPECT_EQ(master->arbeit_block1[AI_WORK_FLAGS] & AI_WORK_HIRED_HOUR, 0);
}

// With workers already there a draw of 0..71 below 36 - 2i keeps the master from hiring; a
// worker whose work counter passed 3 has his standing updated.
TEST_F(Hire, TheDrawAndTheStandingUpdate) {
  Record(23, false);
  for (int workers : {1, 3}) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(testing::Message() << workers << " workers, seed " << seed);
      ait::g_seen.clear();
      for (uint16_t s = 20; s < 30; ++s) gm_Characters[s] = gm_Character{}, gm_Characters[s].slot = GM_SLOT_NONE;
      for (int k = 0; k < workers; ++k) Worker(uint16_t(20 + k), k == 0 ? 4 : 3);
      master->arbeit_block1[AI_WORK_FLAGS] = AI_WORK_ACTIVE;
      master->flags = 0;
      ai_SetBudget(master, 1000000);
      // Looks ahead at the draw: seed, take the number, then seed again so the planner gets the
      // same one. This holds only while the planner's first local random number is this draw;
      // another one taken before it would shift the sequence.
      rnd_LocalSeed(seed);
      const bool hires = rnd_LocalGet(72) >= uint32_t(36 - 2 * workers);
      rnd_LocalSeed(seed);
      gm_CurrentDate = {1, 12, 0, 0};
      ai_HireWorkers(master);
      Pump();
      std::vector<int32_t> updated;
      for (const ait::Seen& s : Of(23)) updated.push_back(cm_Get32(&s.cmd, 16));
      EXPECT_EQ(updated, std::vector<int32_t>({5020, 5020})); // job and work counter of the first only
      EXPECT_EQ(Hires(), hires ? 1u : 0u);
    }
  }
}

} // namespace
