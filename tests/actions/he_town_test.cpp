// The town events in a small town: the event bar's questions answered by clicks on their
// forms, the effects read back as the requests they queue. No handler may move the shared
// generator: their copies live on one machine only.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "actions/handlers/he_town.h"
#include "display/shp.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "host/ddraw.h"
#include "platform/rnd.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/form_writer.h"
#include "tests/fixtures/model_records.h"
#include "tests/units/d2.v1/d2_fixture.h"
#include "town/amt.h"
#include "town/ew_persons.h"
#include "town/zufall.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

using namespace hew;
using namespace he_town;

constexpr int kWerk = 41; // a workshop (class 21, building kind 1)
constexpr uint8_t kFest = 83, kSpende = 84, kAnteil = 86, kPluendern = 87, kAufstand = 125, kFrage = 126,
                  kBelagerung = 127, kGlaube = 129;
constexpr uint8_t kChecked = 15, kUnchecked = 16, kSell = 17, kFavour = 27, kAlloc = 28, kAmtChange = 69;

// One decoding for several request layouts. The words at 29 and 31 overlap by two bytes, and
// byte16 is the low end of a, so a field means something only for the request type that uses it:
// money for kChecked, goods for kSell, byte16 for kAmtChange.
struct Req {
  uint8_t type;
  int32_t a, b, c; // words at 16, 20, 24
  int32_t money;   // a transfer's amount (offset 29)
  int32_t goods;   // a sale's amount (offset 31)
  uint8_t byte16, he_type;
  int32_t person; // an action request's person
};

// Sets up a display, an event bar and a data directory so that a test can create an action, run
// its handler or click its form, and then read the queued requests. Queued() shows what a handler
// asked for, while Pump() carries the requests out; a test that checks the world's state must pump
// first.
class TownEvents : public World {
 protected:
  void Prototypes(fx_ProtoSet* s) override { fx_SetGebaeude(s, kWerk, 21, "Werk"); }
  void SetUp() override {
    World::SetUp();
    // A fatal assertion returns just from the function it stands in, so a failed base set-up has
    // to be noticed here before the display is opened.
    if (HasFatalFailure()) return;
    host_DDReset();
    dd_Reset();
    shp_Reset();
    ASSERT_TRUE(dd_CreateDD(DD_MODE_FULLSCREEN, 16, nullptr, 0));
    ASSERT_TRUE(dd_SetMode(800, 600, 16, DD_MODE_FULLSCREEN, nullptr, 0, 0));
    ASSERT_TRUE(ftree_MakeDirs(dir + "gfx"));
    ASSERT_TRUE(ftree_MakeDirs(dir + "forms/Panel"));
    ASSERT_TRUE(ftree_MakeDirs(dir + "forms/Berufe"));
    ASSERT_TRUE(gfxw_WriteFile((dir + "gfx/vobra.gfx").c_str(), d2t_Archive()));
    formw_Win bar;
    bar.width = 125, bar.height = 33;
    ASSERT_TRUE(formw_WriteFile((dir + "forms/Panel/Event_Leiste.form").c_str(), formw_Build({bar}, 2)));
    formw_Win frame, text;
    frame.width = 300, frame.height = 200;
    text.x = 10, text.y = 30, text.width = 280, text.height = 120, text.parent = 1;
    ASSERT_TRUE(formw_WriteFile((dir + "forms/Berufe/Messagebox_Meisterpruefung.form").c_str(),
                                formw_Build({frame, text}, 2)));
    // The archive and the forms must be on disk before this point, because the file system is
    // opened on the finished directory and d2_Open then works from it.
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_KEEPCASE), 1);
    ASSERT_EQ(d2_Open(dd_DD, 800, 600, dir.c_str()), 1);
    he_OpenEventBar();
    he_ShowEventBar(0);
    amt_InitAemter();
    Obj(player->id, evt::kGeld, 10000);
    player->active = 1;
    gm_CurrentDate = {8, 8, 0, 0};
    // Taken last, so draws made during the set-up do not count against the handlers. TearDown
    // compares with this value.
    shared = rnd_GetState();
  }
  // The generator is compared before the clean-up can touch it. Then the layers close from the top
  // down: event bar, actions, forms, d2, display, files.
  void TearDown() override {
    EXPECT_EQ(rnd_GetState(), shared) << "a town event drew from the shared generator";
    d2_ClickId = -1;
    d2_ClickForm = -1;
    he_CloseEventBar();
    he_FreeAll();
    d2_ResetForms();
    d2_Close();
    shp_Reset();
    dd_Close();
    dd_Reset();
    host_DDReset();
    vfs_exit(0);
    amt_InitAemter();
    World::TearDown();
  }
  // Each pair in data is a byte offset into the type data and a 32-bit value copied there, so an
  // offset must leave room for four bytes. The result is what he_Create returns, which is null
  // when an action ends during its own creation; callers check it.
  HE* Make(uint8_t type, const gm_Character* p, uint8_t flags, std::initializer_list<std::pair<int, int32_t>> data) {
    HE_request r = he_NewRequest(type, p->id, flags);
    r.owner = -1;
    for (auto [at, v] : data) std::memcpy(r.data + at, &v, 4);
    return he_Create(&r);
  }
  // The requests queued since the last call, left unexecuted.
  std::vector<Req> Queued() {
    std::vector<Req> out;
    for (const cm_Command& c : Requests()) {
      Req r{c.type, cm_Get32(&c, 16), cm_Get32(&c, 20), cm_Get32(&c, 24), cm_Get32(&c, 29), cm_Get32(&c, 31),
            cm_Get8(&c, 16), 0, -1};
      out.push_back(r);
    }
    return out;
  }
  static std::vector<Req> Only(const std::vector<Req>& all, uint8_t type) {
    std::vector<Req> out;
    for (const Req& r : all)
      if (r.type == type) out.push_back(r);
    return out;
  }
  // Plays one click: the form and control ids go into the globals that the event bar reads on its
  // next run. The action needs a slot already, so he_RunEventBar must have run once since its
  // creation. A failed assertion here leaves this helper but not the calling test.
  void Click(HE* a, int32_t id) {
    he_EventBarSlot* slot = he_EventBarSlotOf(a);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(d2_GetForm(slot->form));
    d2_ClickForm = slot->form;
    d2_ClickId = id;
    he_RunEventBar();
    // Without this reset the next run of the bar would see the same click again.
    d2_ClickId = -1;
  }
  uint32_t shared = 0;
};

TEST_F(TownEvents, TheFestAnnouncesItselfAndPaysNobodyWithoutABuilding) {
  gm_CurrentDate.hour = 12;
  HE* a = Make(kFest, stadt, HE_FLAG_RESTRICTED, {});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(he_GetData32(a, FEST_MARK), -1);
  // The unary plus turns the field into a temporary int, so the macro binds no reference to the
  // field itself and prints a number, not a character.
  EXPECT_GE(+a->next_run.hour, 14);
  EXPECT_LE(+a->next_run.hour, 17);
  // The handler frees the action, after which the pointer must not be read. The serial still
  // allows a lookup that finds nothing.
  const int32_t serial = a->serial;
  Queued();
  player->active = 2;
  he_RunHandler(a);
  const std::vector<Req> q = Queued();
  EXPECT_TRUE(Only(q, kUnchecked).empty());
  EXPECT_EQ(Only(q, kAlloc).size(), 1u); // the player's announcement
  EXPECT_EQ(he_FindSerial(serial), nullptr);
}

TEST_F(TownEvents, ADonationGivenOrRefusedInTheEventBar) {
  gm_Character* holder = Mensch(5, 3);
  holder->amt = 3; // the favour of the office holders changes
  for (int32_t answer : {HE_CLICK_CONFIRM, HE_CLICK_CLOSE}) {
    SCOPED_TRACE(answer);
    HE* a = Make(kSpende, player, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR, {});
    ASSERT_NE(a, nullptr);
    // The first run opens the form and moves the action to phase 1; the click needs that form.
    he_RunEventBar();
    ASSERT_EQ(a->phase, 1);
    Queued();
    // An unknown control id must leave the question open, since the real answer is clicked on the
    // same form right after.
    Click(a, 4711); // no answer
    EXPECT_TRUE(Queued().empty());
    Click(a, answer);
    const std::vector<Req> q = Queued();
    const std::vector<Req> money = Only(q, kChecked), favour = Only(q, kFavour);
    ASSERT_EQ(favour.size(), 1u);
    EXPECT_EQ(favour[0].a, +player->id);
    EXPECT_EQ(favour[0].b, +holder->id);
    if (answer == HE_CLICK_CONFIRM) {
      ASSERT_EQ(money.size(), 1u);
      EXPECT_EQ(money[0].a, +stadt->id);
      EXPECT_EQ(money[0].b, +player->id);
      // The transfer is still unexecuted, so the wealth read here equals the one the handler used.
      // The share is cut to a whole number: a wealth of 10050 gives 30150 / 100 = 301.
      EXPECT_EQ(money[0].money, eval_GetVermoegen(player) * 3 / 100);
      EXPECT_EQ(favour[0].c, 8);
    } else {
      EXPECT_TRUE(money.empty());
      EXPECT_EQ(favour[0].c, -6);
    }
    EXPECT_TRUE(Of(kSpende).empty());
  }
}

TEST_F(TownEvents, AShareDoublesWithTheChanceItsTalentGives) {
  player->talente[0] = 128; // (64 + 64) / 256: one half
  int doubled = 0, halved = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    HE* a = Make(kAnteil, player, HE_FLAG_RESTRICTED | HE_FLAG_ROUND, {{PRICE, 1000}});
    ASSERT_NE(a, nullptr);
    a->data[WAIT] = 1;
    he_RunHandler(a); // waits a round
    EXPECT_TRUE(Only(Queued(), kChecked).empty());
    // Foretells the handler's draw: seed, draw, then seed again so that the handler meets the same
    // number. This holds as long as its first local draw is the one out of 256.
    rnd_LocalSeed(seed);
    const bool twice = rnd_LocalGet(256) < 128;
    rnd_LocalSeed(seed);
    he_RunHandler(a);
    const std::vector<Req> money = Only(Queued(), kChecked);
    ASSERT_EQ(money.size(), 1u);
    EXPECT_EQ(money[0].a, +player->id);
    EXPECT_EQ(money[0].b, -1);
    // A stake of 1000 comes back as 2000 when the draw is below 128 and as 500 otherwise.
    EXPECT_EQ(money[0].money, twice ? 2000 : 500);
    (twice ? doubled : halved) += 1;
    EXPECT_TRUE(Of(kAnteil).empty());
  }
  // Both outcomes must turn up among the 24 seeds, or one side of the expectation above would go
  // untested.
  EXPECT_GT(doubled, 0);
  EXPECT_GT(halved, 0);
}

TEST_F(TownEvents, MercenariesTakeAQuarterOfEachGoodAndAtLeastOne) {
  gm_GebaeudeInst* werk = gm_CreateGebaeude(kWerk, player->slot);
  ASSERT_NE(werk, nullptr);
  // The workshop may come with a goods store of its own; another is added just when none is found.
  gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(werk), GM_GOODS_STORE);
  if (!store) store = Obj(werk->id, GM_GOODS_STORE, 1);
  ASSERT_NE(store, nullptr);
  gm_ObjektInst* three = Obj(store->id, evt::kTuch, 1);
  gm_ObjektInst* nine = Obj(store->id, evt::kGeraet, 1);
  three->amount = 1 + 3; // the goods store counts one unit less than it holds
  nine->amount = 1 + 9;
  ASSERT_EQ(eval_GetLagerBestand(store, three), 3);
  HE* a = nullptr;
  // Tries seeds until an action survives its creation. The seeds are fixed, so the same one is
  // found on each run.
  for (uint32_t seed = 1; !a && seed < 20; ++seed) {
    rnd_LocalSeed(seed);
    a = Make(kPluendern, player, HE_FLAG_RESTRICTED, {}); // freed at once by half the draws
  }
  ASSERT_NE(a, nullptr);
  Queued();
  he_RunHandler(a);
  const std::vector<Req> sold = Only(Queued(), kSell);
  ASSERT_EQ(sold.size(), 2u);
  for (const Req& r : sold) {
    EXPECT_EQ(r.a, -1);
    EXPECT_EQ(r.b, +store->id);
  }
  // A quarter of 3 is 0 and is raised to 1; a quarter of 9 is cut to 2. The sum is compared
  // because the order of the two sales is not part of the rule.
  EXPECT_EQ(sold[0].goods + sold[1].goods, 1 + 2);
  EXPECT_TRUE(Of(kPluendern).empty());
}

TEST_F(TownEvents, AnUprisingRemovesHoldersOfLevelsNineAndSixAndARiotNobody) {
  // A holder in every town seat, each running a workshop with one worker.
  std::vector<gm_Character*> holders;
  for (int s = 0; s < AMT_TOWN_SLOTS; ++s) {
    gm_Character* h = Mensch(uint16_t(10 + s), s == 0 ? 3 : 4);
    amt_RequestAmtChange(s, h, nullptr, AMT_BESETZT, AMT_UNCHECKED);
    gm_GebaeudeInst* w = gm_CreateGebaeude(kWerk, h->slot);
    ASSERT_NE(w, nullptr);
    gm_Character* hand = Mensch(uint16_t(50 + s), 0);
    gm_SetArbeitsplatz(hand, w);
    holders.push_back(h);
  }
  // The appointments are requests too. They must be executed before the seats have holders, which
  // the check of seat 0 confirms.
  Pump();
  Queued();
  amt_Slot first;
  ASSERT_TRUE(amt_GetSlot(0, &first));
  ASSERT_EQ(first.inhaber, +holders[0]->id);
  // Both rounds meet the same holders and workers, because the requests of the first round are
  // read from the queue and not executed.
  for (int32_t uprising : {0, 1}) {
    SCOPED_TRACE(uprising);
    HE* a = Make(kAufstand, stadt, HE_FLAG_RESTRICTED, {{UPRISING, uprising}});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->phase, 12);
    // Creation puts the six groups in an order of its own. Sorting shows that each number from 1
    // to 6 occurs once, whatever that order is.
    std::vector<int32_t> groups;
    for (int i = 0; i < 6; ++i) groups.push_back(he_GetData32(a, GROUPS + 4 * i));
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    std::vector<Req> all;
    for (int step = 0; step < 8; ++step) { // the announcement, six groups, the end
      he_RunHandler(a);
      for (const Req& r : Queued()) all.push_back(r);
    }
    EXPECT_TRUE(Of(kAufstand).empty());
    int removed = 0;
    for (const Req& r : Only(all, kAmtChange)) {
      amt_Slot s;
      amt_AmtTyp t;
      // The seat to be vacated is in byte 16 of the request. Its type gives the level, and the
      // lookup works here because the removal has not been carried out.
      ASSERT_TRUE(amt_GetSlot(r.byte16, &s));
      ASSERT_TRUE(amt_GetAmtTyp(s.typ, &t));
      EXPECT_TRUE(t.level == 9 || t.level == 6) << int(t.level);
      ++removed;
    }
    if (uprising) EXPECT_GT(removed, 0);
    else EXPECT_EQ(removed, 0);
    // Every holder but the kind-3 one turns his worker against him.
    const std::vector<Req> favour = Only(all, kFavour);
    // One worker per holder gives one favour request per holder, less the one in seat 0. The count
    // is the same for a riot and an uprising.
    EXPECT_EQ(favour.size(), size_t(AMT_TOWN_SLOTS - 1));
    for (const Req& r : favour) {
      EXPECT_NE(r.a, +holders[0]->id);
      EXPECT_LT(r.c, 0);
    }
  }
}

TEST_F(TownEvents, TheSiegeCallsAskedAndAcceptedPaysForTheTalentsFloor) {
  player->talente[3] = 10; // about 0.05: counted as 0.1
  ASSERT_LT(gm_GetTalent(player, 3), 0.1f);
  HE* call = Make(kBelagerung, player, HE_FLAG_RESTRICTED, {{ASKED, +player->id}});
  ASSERT_NE(call, nullptr);
  const int32_t serial = call->serial;
  EXPECT_GE(+call->next_run.hour, 9);
  EXPECT_LE(+call->next_run.hour, 11);
  // The first run just asks: it moves the call to phase 1 and queues the question, which becomes
  // an action of its own when pumped. The call waits until the answer is written into its type
  // data.
  he_RunHandler(call);
  EXPECT_EQ(call->phase, 1);
  Pump();
  ASSERT_EQ(Of(kFrage).size(), 1u);
  HE* box = Of(kFrage)[0];
  he_RunEventBar();
  ASSERT_EQ(box->phase, 1);
  Click(box, HE_CLICK_CONFIRM);
  EXPECT_TRUE(Of(kFrage).empty());
  // The answer reaches the call through its type data and must not free it; the second run below
  // does the paying.
  ASSERT_EQ(he_FindSerial(serial), call);
  EXPECT_EQ(he_GetData32(call, ACCEPTED), 1);
  Pump();
  // The starting values are read after the pump and before the paying run, so the differences
  // below come from that run alone.
  const float before = ew_GetVitalitaet(player);
  const int32_t wealth = eval_GetVermoegen(player);
  const int32_t money = gm_GetGeld(gm_CharListe(player), 0);
  he_RunHandler(call);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  Pump();
  // With the floor of 0.1, a wealth of 10000 pays 10000 * 0.1 * 0.06 = 60. The mix of float and
  // double is deliberate to the result: 0.1f widened to double lies slightly above 0.1, and the
  // product is then truncated, so other types could shift the sum by one.
  EXPECT_EQ(gm_GetGeld(gm_CharListe(player), 0), money + int32_t(double(wealth) * 0.1f * 0.06));
  // Both the vitality and the loss are cut to whole numbers, while the fraction of the old value
  // stays. From 50.7 the loss is 0.45 * 50 = 22.5, cut to 22, leaving 28.7.
  EXPECT_FLOAT_EQ(ew_GetVitalitaet(player), before - std::trunc(0.45f * std::trunc(before)));
}

TEST_F(TownEvents, AChangeOfFaithConvertsBySquareRootsDayByDay) {
  // The root of 100 is 10, and the root of 90 is about 9.49, cut to 9, where an even split over 9
  // days would give 10. A small rest of 3 converts at once, and nobody is left to convert at 0.
  EXPECT_EQ(he_GlaubenswechselAnzahl(100, 10), 10);
  EXPECT_EQ(he_GlaubenswechselAnzahl(90, 9), 9);
  EXPECT_EQ(he_GlaubenswechselAnzahl(3, 10), 3);
  EXPECT_EQ(he_GlaubenswechselAnzahl(0, 10), 0);
  // 120 residents are more than the 100 to be converted, so the town's size does not limit the
  // daily number.
  for (int i = 0; i < 120; ++i) Mensch(uint16_t(10 + i), 3)->klasse = 0;
  auto converted = [] {
    int n = 0;
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && c.kind == 3 && c.klasse == 1) ++n;
    return n;
  };
  HE* a = Make(kGlaube, stadt, HE_FLAG_DECIDING, {{PERSONS, 100}, {FAITH_DAYS, 10}});
  ASSERT_NE(a, nullptr);
  Pump();
  he_RunHandler(a);
  Pump();
  EXPECT_EQ(converted(), 10);
  EXPECT_EQ(he_GetData32(a, PERSONS), 90);
  EXPECT_EQ(he_GetData32(a, FAITH_DAYS), 9);
  // The second day starts from 90 persons and 9 days and converts 9 more, which makes 10 + 9 = 19.
  he_RunHandler(a);
  Pump();
  EXPECT_EQ(converted(), 19);
}

TEST_F(TownEvents, ARandomEventRunsLaterThatDayAndLeavesTheSharedGeneratorAlone) {
  Texts(ZUFALL_TXT, std::vector<std::string>(ZUFALL_SLOTS, "An event: %T."));
  gm_CurrentDate = {9, 21, 30, 0};
  for (uint16_t slot = 0; slot < ZUFALL_SLOTS; ++slot) {
    SCOPED_TRACE(slot);
    HE_request r = he_NewRequest(ZUFALL_HE_TYPE, player->id, HE_FLAG_RESTRICTED);
    const int32_t id = player->id;
    // The type data holds the person's id in bytes 0 to 3 and the event's slot as a 16-bit number
    // in bytes 4 and 5.
    std::memcpy(r.data, &id, 4);
    std::memcpy(r.data + 4, &slot, 2);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(+a->next_run.hour, 21); // it cannot move further
    EXPECT_LE(a->next_run.minute, 58);
    he_RunHandler(a);
    EXPECT_TRUE(Of(ZUFALL_HE_TYPE).empty());
    // Carries out this event's requests before the next slot is tried, so their effects build up
    // over the loop.
    Pump();
  }
  gm_CurrentDate = {9, 8, 0, 0};
  HE_request r = he_NewRequest(ZUFALL_HE_TYPE, player->id, HE_FLAG_RESTRICTED);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  EXPECT_LE(+a->next_run.hour, 20);
  he_Free(a);
}


// Type data a save game or a request may hold: groups, ids and counts out of range.
TEST_F(TownEvents, CraftedTypeDataRunsSafely) {
  HE* riot = Make(kAufstand, stadt, HE_FLAG_RESTRICTED, {{UPRISING, 7}});
  ASSERT_NE(riot, nullptr);
  const int32_t groups[6] = {0, 99, -5, INT32_MIN, INT32_MAX, 7};
  // Creation fills in the groups itself, so the bad numbers can be planted just afterwards. None
  // of them lies within 1 to 6.
  for (int i = 0; i < 6; ++i) he_SetData32(riot, GROUPS + 4 * i, groups[i]);
  Queued();
  for (int step = 0; step < 8; ++step) he_RunHandler(riot);
  EXPECT_TRUE(Of(kAufstand).empty());
  std::vector<Req> q = Queued();
  EXPECT_TRUE(Only(q, kAmtChange).empty());
  EXPECT_TRUE(Only(q, kFavour).empty());

  // A question naming an action of another type leaves it alone.
  HE* other = Make(kAnteil, player, HE_FLAG_RESTRICTED | HE_FLAG_ROUND, {{PRICE, 5}});
  ASSERT_NE(other, nullptr);
  HE* box = Make(kFrage, player, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR, {{ASKED, +player->id}, {CALLER, other->serial}});
  ASSERT_NE(box, nullptr);
  he_RunEventBar();
  Click(box, HE_CLICK_CONFIRM);
  EXPECT_TRUE(Of(kFrage).empty());
  // ACCEPTED and PRICE name the same bytes of the type data, so the price of 5 is read back here.
  // Had the answer been written into this action, the value would be 1.
  EXPECT_EQ(he_GetData32(other, ACCEPTED), 5);
  HE* lost = Make(kFrage, player, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR, {{ASKED, 4711}, {CALLER, -1}});
  ASSERT_NE(lost, nullptr);
  he_RunEventBar();
  EXPECT_TRUE(Of(kFrage).empty()); // nobody to ask

  // A share of the largest amount pays the largest sum, not a wrapped one.
  he_SetData32(other, PRICE, INT32_MAX);
  player->talente[0] = 255;
  // Looks for a seed that doubles the share. A talent of 255 gives 127 + 64 = 191 winning draws
  // out of 256. The seed is set again before leaving so that the handler repeats the draw.
  for (uint32_t seed = 1;; ++seed) {
    rnd_LocalSeed(seed);
    if (rnd_LocalGet(256) < 191) {
      rnd_LocalSeed(seed);
      break;
    }
  }
  Queued();
  // No wait was set for this share, so it pays on its first run.
  he_RunHandler(other);
  const std::vector<Req> money = Only(Queued(), kChecked);
  ASSERT_EQ(money.size(), 1u);
  EXPECT_EQ(money[0].money, INT32_MAX);

  // Counts beyond the town: everyone of the old faith converts, a faith byte above 1 reads as 1.
  for (int i = 0; i < 5; ++i) Mensch(uint16_t(10 + i), 3)->klasse = 1;
  // FAITH is the faith being left: 200 counts as 1, so residents with klasse 1 turn to 0, the
  // reverse of the day-by-day test. The number of persons is far beyond the five residents, who
  // convert in a single run.
  HE* faith =
      Make(kGlaube, stadt, HE_FLAG_DECIDING, {{PERSONS, INT32_MAX}, {FAITH_DAYS, INT32_MAX}, {FAITH, 200}});
  ASSERT_NE(faith, nullptr);
  Pump();
  he_RunHandler(faith);
  Pump();
  int converted = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 3 && c.klasse == 0) ++converted;
  EXPECT_EQ(converted, 5);
  he_RunHandler(faith); // ended: freed
  EXPECT_TRUE(Of(kGlaube).empty());
}

} // namespace
