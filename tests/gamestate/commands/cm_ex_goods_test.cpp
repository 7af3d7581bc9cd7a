// Goods, money and production commands played through the single-player layer.
#include <cstddef>
#include <cstring>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_goods.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "display/io_text.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/res_writer.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"

#include <string>

namespace cmx {
namespace {

// A workshop run by a trader with money, and a market stall store run by the town.
class Goods : public Model {
 protected:
  // Gives the tests their common start: the trader in slot 1 owns 1000 and the town in slot 0 owns
  // nothing. Many money checks are worked out from these two numbers.
  void SetUp() override {
    Model::SetUp();
    stadt = Person(0, 10);
    haendler = Person(1, 3);
    Money(haendler, 1000);
    werkstatt = Building(kGebWerkstatt, haendler);
    markt = Building(kGebMarkt, stadt);
    lager = Store(werkstatt);
    stand = Store(markt, kStand);
    // Both stores come from the slots of the building prototypes, and without them each sale below
    // would fail for the wrong reason.
    ASSERT_NE(lager, nullptr);
    ASSERT_NE(stand, nullptr);
  }
  gm_Character* stadt = nullptr;
  gm_Character* haendler = nullptr;
  gm_GebaeudeInst* werkstatt = nullptr;
  gm_GebaeudeInst* markt = nullptr;
  gm_ObjektInst* lager = nullptr;
  gm_ObjektInst* stand = nullptr;
};

TEST_F(Goods, PurchaseIntoAStoreHoldsOneMorePieceThanItShows) {
  Put(stand->id, kHolz, 11); // stock 10
  // The arguments are buyer, seller, goods, amount, town and price per piece. Five pieces at 3
  // cost 15, paid by the workshop's operator to the market's: 1000 - 15 = 985. The new pile holds
  // 5 + 1 = 6, while the seller's falls from 11 to 6.
  int32_t slot = cm_RequestSellObjekt(lager->id, stand->id, kHolz, 5, 0, 3);
  ASSERT_EQ(Run(slot), CM_STATE_DONE);
  gm_ObjektInst* holz = gm_FindInListe(gm_Children(lager), kHolz);
  ASSERT_NE(holz, nullptr);
  EXPECT_EQ(+(holz->amount), 6);
  EXPECT_EQ(eval_GetLagerBestand(lager, holz), 5);
  // The slot's result and cm_LastObjektId both name the new pile in the buyer's store, so a caller
  // can go on with it.
  EXPECT_EQ(cm_GetRequestResult(slot), gm_ObjektHandle(holz));
  EXPECT_EQ(cm_LastObjektId, +(holz->id));
  EXPECT_EQ(AmountIn(stand->id, kHolz), 6);
  EXPECT_EQ(MoneyOf(haendler), 985);
  EXPECT_EQ(MoneyOf(stadt), 15);
}

// A sale out of the local player's own store shows the store's building text with the price
// in his status line; a sale out of another's store, or one without a price, shows nothing.
TEST_F(Goods, ASaleOutOfTheLocalPlayersStoreShowsItsStatusLine) {
  const std::string texts = ftree_MakeTemp("cm_sale");
  ASSERT_FALSE(texts.empty());
  const resw_Text line[] = {{"WERKSTATT", 255, "Sold for %i"}};
  ASSERT_TRUE(ftree_MakeDirs(texts + "/textbin_english"));
  // The text's number is built from the prototype of the selling building, here kGebWerkstatt. The
  // price takes the place of %i.
  ASSERT_TRUE(resw_WriteFile((texts + "/textbin_english/sale.res").c_str(),
                             resw_Build(IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * kGebWerkstatt, line)));
  ASSERT_TRUE(ftree_WriteFile(texts + "/list.def", "#include \"sale.h\"\n"));
  txt_SetLanguage("english");
  ASSERT_EQ(vfs_init(texts.c_str(), VFS_MODE_UPPER), 1); // the texts are read through the file system
  ASSERT_EQ(txt_LoadTextFiles((texts + "/list.def").c_str()), 1);

  // Static, since the hook below captures nothing; both are cleared again for each case.
  static std::string shown;
  static int lines = 0;
  shown.clear();
  lines = 0;
  gm_Hook.sv_SetStatusLine = [](const char* text) {
    shown = text;
    ++lines;
  };
  // The town is the buyer in all three sales and needs money for those with a price. Nine pieces
  // outlast the three sales, so the pile is there throughout.
  Money(stadt, 1000);
  Put(lager->id, kProdukt, 9);
  struct Case {
    const char* what;
    gm_Character* local;
    int32_t price;
    int lines;
  } cases[] = {
      {"the local player's store", haendler, 7, 1},
      {"another player's store", stadt, 7, 0},
      {"no price", haendler, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lines = 0;
    shown.clear();
    // The local player is what decides: the sale is the same in the first two rows, and only the
    // person at this machine differs.
    gm_CurrentPlayer = c.local;
    ASSERT_EQ(Run(cm_RequestSellObjekt(stand->id, lager->id, kProdukt, 1, 0, c.price)), CM_STATE_DONE);
    EXPECT_EQ(lines, c.lines);
    if (c.lines) {
      EXPECT_EQ(shown, "Sold for 7");
    }
  }
  // These are globals that would reach into the next test. The texts and the file system are
  // closed before the directory they were read from is removed.
  gm_CurrentPlayer = nullptr;
  gm_ResetHooks();
  txt_Reset();
  vfs_exit(0);
  ftree_Remove(texts);
}

TEST_F(Goods, SellingTheLastPiecesRemovesTheObjectButARoomStaysWithItsPerson) {
  // A person's goods carry no extra piece, unlike those in a store, so selling 3 of 3 empties the
  // pile and the object goes. The buyer -1 stands for nobody: the goods just disappear.
  Put(haendler->id, kHolz, 3);
  ASSERT_EQ(Run(cm_RequestSellObjekt(-1, haendler->id, kHolz, 3, 0, 0)), CM_STATE_DONE);
  EXPECT_EQ(AmountIn(haendler->id, kHolz), -1);

  Put(haendler->id, kRaum, 1);
  // The refusal has to leave the room where it was: one with the person, none in the store.
  EXPECT_EQ(Run(cm_RequestSellObjekt(lager->id, haendler->id, kRaum, 1, 0, 0)), CM_STATE_FAILED);
  EXPECT_EQ(AmountIn(haendler->id, kRaum), 1);
  EXPECT_EQ(AmountIn(lager->id, kRaum), -1);
}

// The reserve is the first number in the class data of the goods. The trader's store is run by
// someone else and is turned away, although he could pay the price of 1.
TEST_F(Goods, AReservedStoreSellsOnlyToItsOperator) {
  gm_Character* kopf = Person(2, 7);
  Money(kopf, 500);
  gm_GebaeudeInst* eigen = Building(kGebWerkstatt, kopf);
  gm_GebaeudeInst* zweit = Building(kGebWerkstatt, kopf);
  gm_ObjektInst* ware = Put(Store(eigen)->id, kProdukt, 11);
  gm_SetInt32(ware->class_data, 0, 4); // reserve 4: the whole room is kept
  EXPECT_EQ(Run(cm_RequestSellObjekt(lager->id, Store(eigen)->id, kProdukt, 1, 0, 1)), CM_STATE_FAILED);
  EXPECT_EQ(+(ware->amount), 11);
  EXPECT_EQ(MoneyOf(haendler), 1000);
  // The head's own second workshop buys; he pays himself.
  EXPECT_EQ(Run(cm_RequestSellObjekt(Store(zweit)->id, Store(eigen)->id, kProdukt, 1, 0, 1)), CM_STATE_DONE);
  EXPECT_EQ(+(ware->amount), 10);
  EXPECT_EQ(MoneyOf(kopf), 500);
}

// Nobody sets the reserve here: the purchase itself writes 4 into the new pile, because the buying
// store is run by a person of kind 6. The pile holds 2 + 1 = 3 pieces, and 2 * 5 = 10 goes from
// buyer to seller.
TEST_F(Goods, ANewProductBoughtByAHeadCarriesTheReserve) {
  gm_Character* kopf = Person(2, 6);
  Money(kopf, 100);
  gm_GebaeudeInst* eigen = Building(kGebWerkstatt, kopf);
  Put(haendler->id, kProdukt, 2);
  ASSERT_EQ(Run(cm_RequestSellObjekt(Store(eigen)->id, haendler->id, kProdukt, 2, 0, 5)), CM_STATE_DONE);
  gm_ObjektInst* ware = gm_FindInListe(gm_Children(Store(eigen)), kProdukt);
  ASSERT_NE(ware, nullptr);
  EXPECT_EQ(+(ware->amount), 3);
  EXPECT_EQ(gm_GetInt32(ware->class_data, 0), 4);
  EXPECT_EQ(MoneyOf(kopf), 90);
  EXPECT_EQ(MoneyOf(haendler), 1010);
  EXPECT_EQ(+(haendler->aktion[3]), 10); // seller's T2
  EXPECT_EQ(+(kopf->aktion[2]), 10);     // payer's T1
}

// Refused sales change nothing on either side.
TEST_F(Goods, RefusedSalesTakeNothing) {
  Put(stand->id, kHolz, 11);
  // This person is given no money, so 2 * 5 = 10 is more than he can pay.
  gm_Character* arm = Person(3, 3);
  gm_GebaeudeInst* arm_werk = Building(kGebWerkstatt, arm);
  // All rows share one setup, which works only because a refused sale changes nothing. Where the
  // amount is under test the price is 0, so a lack of money cannot be the cause. The pile of 11
  // shows a stock of 10, which is why asking for 11 is already too much.
  struct Case {
    const char* what;
    int32_t buyer, seller;
    int16_t prot;
    int32_t n;
    uint8_t town;
    int32_t price;
  } cases[] = {
      {"buyer without money", Store(arm_werk)->id, stand->id, kHolz, 2, 0, 5},
      {"seller short of goods", lager->id, stand->id, kHolz, 11, 0, 0},
      {"no such prototype", lager->id, stand->id, 0, 1, 0, 0},
      {"prototype past the table", lager->id, stand->id, 731, 1, 0, 0},
      {"town index past the towns", lager->id, stand->id, kHolz, 1, 4, 1},
      {"town not in use", lager->id, stand->id, kHolz, 1, 2, 1},
      {"more than the store takes", lager->id, stand->id, kHolz, 30, 0, 0},
      {"negative amount", lager->id, stand->id, kHolz, -2, 0, 1},
      {"unknown buyer", 999999, stand->id, kHolz, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(cm_RequestSellObjekt(c.buyer, c.seller, c.prot, c.n, c.town, c.price)), CM_STATE_FAILED);
    EXPECT_EQ(AmountIn(stand->id, kHolz), 11);
    EXPECT_EQ(MoneyOf(haendler), 1000);
    EXPECT_EQ(MoneyOf(stadt), 0);
    EXPECT_EQ(AmountIn(lager->id, kHolz), -1);
  }
}

// Two tables need 6 wood and 2 herbs. The 9 wood in stock would do, but there are no herbs. The
// inputs therefore have to be checked together before the first one is taken, or the wood would be
// gone with nothing made.
TEST_F(Goods, ProductionWithAMissingInputFailsWithNothingTaken) {
  Put(lager->id, kHolz, 10); // stock 9
  int32_t slot = cm_RequestProduktion(lager->id, kTisch, 2);
  EXPECT_EQ(Run(slot), CM_STATE_FAILED);
  // The kind of result tells the two outcomes apart: cut information after a failure, the object
  // made after a success.
  EXPECT_EQ(cm_RequestSlots[slot].kind, CM_RESULT_CUTINFO);
  EXPECT_EQ(AmountIn(lager->id, kHolz), 10);
  EXPECT_EQ(AmountIn(lager->id, kTisch), -1);

  slot = cm_RequestProduktion(lager->id, kStuhl, 3);
  ASSERT_EQ(Run(slot), CM_STATE_DONE);
  // Three chairs use 3 * 2 = 6 wood, so 10 becomes 4.
  EXPECT_EQ(AmountIn(lager->id, kHolz), 4);
  EXPECT_EQ(AmountIn(lager->id, kStuhl), 4); // three and the store's extra piece
  EXPECT_EQ(cm_RequestSlots[slot].kind, CM_RESULT_OBJEKT);
  // The market counts the three chairs made, without the store's extra piece.
  EXPECT_EQ(gm_GetMarktWare(0, kStuhl)->produziert, 3);
}

TEST_F(Goods, AGroupOfTwoTransfersIsValidatedAgainstTheBalanceBeforeIt) {
  gm_Character* b = Person(2, 3);
  cm_RequestGroupBegin("pay");
  // The arguments are payee, payer, town and amount. Each 600 is covered by the 1000 at hand, so
  // both pass the check made before the group runs. The first then leaves 400, and the second
  // fails when its turn comes. The first is not taken back: a group is all or nothing in its
  // validation, not in its execution.
  int32_t first = cm_RequestTransferGeld(b->id, haendler->id, 0, 600);
  int32_t second = cm_RequestTransferGeld(b->id, haendler->id, 0, 600);
  cm_RequestGroupEnd("pay");
  EXPECT_EQ(Run(second), CM_STATE_FAILED);
  EXPECT_EQ(cm_GetRequestState(first), CM_STATE_DONE);
  EXPECT_EQ(MoneyOf(haendler), 400);
  EXPECT_EQ(MoneyOf(b), 600);

  cm_RequestGroupBegin("pay");
  // Now the check itself fails: 500 is more than the 400 left. The whole group is dropped,
  // including the 100 that could have been paid.
  first = cm_RequestTransferGeld(b->id, haendler->id, 0, 100);
  second = cm_RequestTransferGeld(b->id, haendler->id, 0, 500);
  cm_RequestGroupEnd("pay");
  EXPECT_EQ(Run(second), CM_STATE_FAILED);
  EXPECT_EQ(cm_GetRequestState(first), CM_STATE_FAILED);
  EXPECT_EQ(MoneyOf(haendler), 400);
}

TEST_F(Goods, TransfersCheckThePayeeBeforeThePayerPays) {
  // There is no such payee. If the payer were charged first, the 100 would vanish.
  EXPECT_EQ(Run(cm_RequestTransferGeld(424242, haendler->id, 0, 100)), CM_STATE_FAILED);
  EXPECT_EQ(MoneyOf(haendler), 1000);
  // A negative amount would turn the payment around and take money from the payee, so it is
  // refused, as is a town number outside the table.
  EXPECT_EQ(Run(cm_RequestTransferGeld(stadt->id, haendler->id, 0, -5)), CM_STATE_FAILED);
  EXPECT_EQ(Run(cm_RequestTransferGeld(stadt->id, haendler->id, 7, 5)), CM_STATE_FAILED);
  EXPECT_EQ(MoneyOf(stadt), 0);
}

// The payer has no money at all. The unchecked form makes him a money object with -50, so payer
// and payee still add up to zero.
TEST_F(Goods, AnUncheckedTransferGoesNegative) {
  gm_Character* b = Person(2, 3);
  ASSERT_EQ(Run(cm_RequestTransferGeldUnchecked(stadt->id, b->id, 0, 50)), CM_STATE_DONE);
  EXPECT_EQ(AmountIn(b->id, kGulden), -50);
  EXPECT_EQ(MoneyOf(stadt), 50);
}

// The arguments are the new holder, the old holder and the object. The wood lies inside the crate,
// so putting the crate below it would close a ring that no list leads to any more.
TEST_F(Goods, MovingAnObjectBelowItselfIsRefused) {
  gm_ObjektInst* kiste = Put(lager->id, kKiste, 1);
  gm_ObjektInst* innen = Put(kiste->id, kHolz, 2);
  EXPECT_EQ(Run(cm_RequestMoveObjekt(innen->id, lager->id, kiste->id)), CM_STATE_FAILED);
  EXPECT_EQ(+(kiste->parent_id), +(lager->id));
  ASSERT_EQ(Run(cm_RequestMoveObjekt(haendler->id, lager->id, kiste->id)), CM_STATE_DONE);
  // The trader already holds his money, so the crate really was put in front of something.
  EXPECT_EQ(gm_CharObjekte(haendler), kiste); // at the head of the list
  EXPECT_EQ(+(kiste->parent_id), +(haendler->id));
  EXPECT_EQ(gm_FindInListe(gm_Children(lager), kKiste), nullptr);
}

// The parent id is bent to the building while the crate still hangs in the store's list. A removal
// that trusted the id would search the wrong list and leave the store pointing at a freed slot.
TEST_F(Goods, RemovingAnObjectTakesItOutOfItsRealParentsList) {
  gm_ObjektInst* kiste = Put(lager->id, kKiste, 1);
  kiste->parent_id = werkstatt->id; // a store's parent id names the building while it sits in a room
  int32_t id = kiste->id;
  ASSERT_EQ(Run(cm_RequestRemoveObjekt(id)), CM_STATE_DONE);
  EXPECT_EQ(gm_FindObjekt(id), nullptr);
  EXPECT_EQ(gm_FindInListe(gm_Children(lager), kKiste), nullptr);
}

TEST_F(Goods, ATradeRouteIsKeptPerTargetAndItsByteStopsAt100) {
  uint8_t route[28] = {};
  // The target's id is at 14 of the record and the wealth estimate at 18. The same route is sent
  // twice: the second finds the first by its target and adds its last byte to it, 60 + 60 = 120,
  // which is cut to 100. A second route object would make the count below 2.
  route[0] = 7;
  gm_SetInt32(route, 14, markt->id);
  gm_SetInt32(route, 18, 4321);
  route[27] = 60;
  ASSERT_EQ(Run(cm_RequestHandelsroute(werkstatt->id, route)), CM_STATE_DONE);
  ASSERT_EQ(Run(cm_RequestHandelsroute(werkstatt->id, route)), CM_STATE_DONE);
  int count = 0;
  gm_ObjektInst* r = nullptr;
  for (gm_ObjektInst* o = gm_FirstObjekt(werkstatt); o; o = gm_Next(o))
    if (o->prototype == kRoute) ++count, r = o;
  ASSERT_EQ(count, 1);
  EXPECT_EQ(+(r->class_data[0]), 7);
  EXPECT_EQ(gm_GetInt32(r->class_data, 14), +(markt->id));
  EXPECT_EQ(gm_GetInt32(r->class_data, 18), 4321); // the wealth estimate is kept
  EXPECT_EQ(+(r->class_data[27]), 100);
}

// Inside a group, the validators of 15, 17, 22 and 25 resolve -2 before any member has run
// and write the id into the command: a person made earlier in the group changes nothing.
TEST_F(Goods, GroupMembersRunAgainstTheRecordTheyWereCheckedAgainst) {
  Put(haendler->id, kHolz, 5);
  // member queues its command when called, so that it can happen inside the open group. done looks
  // for fixed values, and the rows run one after another on the same trader, so each has to change
  // something the others leave alone.
  struct Case {
    const char* what;
    int32_t (*member)();
    bool (*done)(const gm_Character* payer); // the change happened to the payer
  } cases[] = {
      {"15 pays 500 from -2", [] { return cm_RequestTransferGeld(-1, CM_ID_LAST_CHARACTER, 0, 500); },
       [](const gm_Character* p) { return gm_GetGeld(gm_CharListe(const_cast<gm_Character*>(p)), 0) == 500; }},
      {"17 sells 3 wood of -2", [] { return cm_RequestSellObjekt(-1, CM_ID_LAST_CHARACTER, kHolz, 3, 0, 0); },
       [](const gm_Character* p) {
         gm_ObjektInst* h = gm_FindInListe(gm_CharObjekte(p), kHolz);
         return h && h->amount == 2;
       }},
      {"22 adds 7 to a field of -2",
       [] {
         cm_Command c;
         cm_ClearCommand(&c, 22);
         cm_Put32(&c, 16, CM_ID_LAST_CHARACTER);
         cm_Put8(&c, 20, 1);
         cm_Put8(&c, 21, 4);
         cm_Put8(&c, 22, 1);
         cm_Put16(&c, 23, uint16_t(offsetof(gm_Character, wert_vor_rivale)));
         cm_Put32(&c, 25, 7);
         return cm_AddRequest(&c);
       },
       [](const gm_Character* p) { return p->wert_vor_rivale == 7; }},
      {"25 sets a bit of -2",
       [] { return cm_RequestSetBits(CM_ID_LAST_CHARACTER, int32_t(offsetof(gm_Character, arbeit_flags)), 1, 4, 0); },
       [](const gm_Character* p) { return p->arbeit_flags == 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // -2 stands for this id. Creating the new person changes it once the group runs, so a member
    // that looked it up only then would hit the newcomer instead of the trader.
    cm_LastCharacterId = haendler->id; // as the command that made him left it
    cm_RequestGroupBegin("g");
    int32_t made = cm_RequestCreateChr(3, -1, -1, 30, -1, 0, 0, 0);
    int32_t member = c.member();
    cm_RequestGroupEnd("g");
    EXPECT_EQ(Run(member), CM_STATE_DONE);
    EXPECT_EQ(cm_GetRequestState(made), CM_STATE_DONE);
    EXPECT_TRUE(c.done(haendler));
    // By now the last id names the new person, and his fields must be as creation left them.
    gm_Character* neu = gm_FindCharacter(cm_LastCharacterId);
    ASSERT_NE(neu, nullptr);
    ASSERT_NE(neu, haendler);
    EXPECT_EQ(+(neu->wert_vor_rivale), -1); // as every new person starts
    EXPECT_EQ(+(neu->arbeit_flags), 0);
  }
}

// Pulling a building down removes its carts, wherever they stand: in its tree, or out on
// the road with the operator who runs them (their home still names the building).
TEST_F(Goods, PullingABuildingDownRemovesTheCartsWhoseHomeItIs) {
  // Three carts for three situations: one at home, one to be sent out with the operator, and one
  // that belongs to the market and must survive.
  gm_ObjektInst* daheim = Put(werkstatt->id, kKarren, 1);
  gm_ObjektInst* unterwegs = Put(werkstatt->id, kKarren, 1);
  gm_ObjektInst* fremd = Put(markt->id, kKarren, 1);
  ASSERT_TRUE(daheim && unterwegs && fremd);
  // The ids are copied now, because the pointers mean nothing once the objects are removed.
  int32_t ids[3] = {daheim->id, unterwegs->id, fremd->id};
  // The first number in a cart's class data is its home, filled in when the cart is made. The move
  // below changes the parent but not this number, and the removal has to find the cart by it.
  ASSERT_EQ(gm_GetInt32(unterwegs->class_data, 0), +(werkstatt->id));
  ASSERT_EQ(Run(cm_RequestMoveObjekt(haendler->id, werkstatt->id, unterwegs->id)), CM_STATE_DONE);
  ASSERT_EQ(+(unterwegs->parent_id), +(haendler->id));
  int32_t count = gm_ObjektCount;
  int32_t werkstatt_id = werkstatt->id;
  // The state is no measure of success for this command, so the lookups that follow have to show
  // what was removed.
  EXPECT_EQ(Run(cm_RequestDeleteGeb(werkstatt_id)), CM_STATE_FAILED); // the type ends at 2
  EXPECT_EQ(gm_FindGebaeude(werkstatt_id), nullptr);
  EXPECT_EQ(gm_FindObjekt(ids[0]), nullptr);
  EXPECT_EQ(gm_FindObjekt(ids[1]), nullptr);
  EXPECT_NE(gm_FindObjekt(ids[2]), nullptr); // the market's cart stays
  EXPECT_EQ(gm_FindInListe(gm_CharObjekte(haendler), kKarren), nullptr);
  // Goes through the whole table, not just the known ids, so a cart that was missed anywhere would
  // be found. Slots with prototype 0 are free and are skipped.
  for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i) {
    const gm_ObjektInst& o = lpObjekteINST[i];
    if (o.prototype != 0 && gm_ObjKlasse(o.prototype) == GM_OBJ_CART_KLASSE) {
      EXPECT_NE(gm_GetInt32(o.class_data, 0), werkstatt_id) << "a cart names the deleted building";
    }
  }
  EXPECT_LT(gm_ObjektCount, count);
}

// The cart's action reference is dropped where the removal was not requested, kept where it
// was (that machine tells the action); other objects keep the value at that place.
TEST_F(Goods, OnlyTheRequestingMachineTellsARemovedCartsAction) {
  gm_ObjektInst* karren = Put(werkstatt->id, kKarren, 1);
  gm_ObjektInst* kiste = Put(haendler->id, kKiste, 1);
  ASSERT_TRUE(karren && kiste);
  // A slot that is not null means that this machine asked for the removal; null means that another
  // one did.
  cm_RequestSlot mine{};
  struct Case {
    gm_ObjektInst* obj;
    const cm_RequestSlot* slot;
    int32_t want;
  } cases[] = {{karren, &mine, 77}, {karren, nullptr, 0}, {kiste, nullptr, 77}};
  for (const Case& c : cases) {
    // The reference is written anew for each row, since the second row clears it on the cart that
    // the first row used.
    gm_SetInt32(c.obj->class_data, 8, 77);
    cm_ReleaseCartAction(c.obj, c.slot);
    EXPECT_EQ(gm_GetInt32(c.obj->class_data, 8), c.want) << c.obj->prototype << " " << (c.slot != nullptr);
  }
  // Both executors that remove objects go through it: another machine's 59 and 74 remove
  // the carts as this machine's would.
  gm_ObjektInst* zweiter = Put(werkstatt->id, kKarren, 1);
  ASSERT_NE(zweiter, nullptr);
  int32_t k1 = karren->id, k2 = zweiter->id;
  cm_Command c;
  cm_ClearCommand(&c, 74);
  cm_Put32(&c, 16, k1);
  // Slot -1 ties the command to no request of this machine, and putting it on the received list
  // plays one that came from elsewhere.
  c.slot = -1;
  cm_AddToReceived(&c);
  cm_ClearCommand(&c, 59);
  cm_Put32(&c, 16, werkstatt->id);
  c.slot = -1;
  cm_AddToReceived(&c);
  // One call works through both commands in order: first the removal of the one cart, then the
  // building with the other.
  cm_ExecCommand();
  EXPECT_EQ(gm_FindObjekt(k1), nullptr);
  EXPECT_EQ(gm_FindObjekt(k2), nullptr);
}

TEST_F(Goods, StoreEntriesSpecialObjectsAndDeletions) {
  // An amount of 1 in a store is just the extra piece, a stock of 0, so the entry may be removed.
  // With 2 there is a real piece left and the command is refused.
  Put(lager->id, kHolz, 1);
  ASSERT_EQ(Run(cm_RequestRemoveLagerObjekt(lager->id, kHolz)), CM_STATE_DONE);
  EXPECT_EQ(AmountIn(lager->id, kHolz), -1);
  Put(lager->id, kHolz, 2);
  EXPECT_EQ(Run(cm_RequestRemoveLagerObjekt(lager->id, kHolz)), CM_STATE_FAILED);

  int32_t slot = cm_RequestCreateSpecialObjekt(haendler->id, 77, 5, 9);
  ASSERT_EQ(Run(slot), CM_STATE_DONE);
  // cm_LastObjektId is the way to the new object, as for goods that were bought.
  gm_ObjektInst* s = gm_FindObjekt(cm_LastObjektId);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(+(s->condition), 64);
  // The first number goes to the start of the class data as four bytes and the second follows at
  // byte 4.
  EXPECT_EQ(gm_GetInt32(s->class_data, 0), 77);
  EXPECT_EQ(+(s->class_data[4]), 5);
  EXPECT_EQ(+(s->class_data[6]), 0);
  // The deletion goes by the holder and not by the object's id, so the check asks whether he still
  // has anything of that prototype.
  ASSERT_EQ(Run(cm_RequestDeleteObjekt(haendler->id, -1, -4)), CM_STATE_DONE);
  EXPECT_EQ(AmountIn(haendler->id, kSonder), -1);
}

} // namespace
} // namespace cmx
