#include "gamestate/eval_preis.h"

#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "tests/gamestate/gm_fixture.h"
#include "town/gs.h"

#include <cstring>
#include <string>

namespace {

gm_ObjektProt* Good(fx_ProtoSet* s, int index, uint8_t klasse, uint32_t zeit, int32_t preis = 0) {
  gm_ObjektProt* p = fx_SetObjekt(s, index, klasse, "Ware");
  p->zeit = zeit;
  p->ausstoss = 1;
  p->preis = preis;
  return p;
}

void Input(gm_ObjektProt* p, int slot, int16_t prototype, uint16_t amount) {
  p->inputs[slot] = prototype;
  p->mengen[slot] = amount;
}

// Goods without a producing building: labour is 4.0 x 0.5 per minute of production time.
class Preis : public GmModel {
protected:
  void SetUp() override {
    GmModel::SetUp();
    fx_ProtoSet* s = set.get();
    Good(s, 600, 1, 0, 10);
    Good(s, 601, 1, 0, 10)->produzent = 3;
    Input(Good(s, 602, EVAL_KLASSE_DIENST, 120), 0, 600, 4); // labour 240
    Input(Good(s, 603, 1, 100), 0, -1, 3);                   // labour 200, a missing input
    Input(Good(s, 604, 1, 100), 0, 605, 1);                  // 604 and 605 need each other
    Input(Good(s, 605, 1, 50), 0, 604, 1);
    gm_ObjektProt* bank = Good(s, 606, 1, 64);               // labour 128 + 2 x 320 per 2
    bank->ausstoss = 2;
    Input(bank, 0, 600, 2);
    Input(bank, 1, 603, 0);
    fx_SetGebaeude(s, 20, 2, "Wohnhaus")->basis_wert = 2;
    fx_AddSlot(&s->geb[20], 600, true);
    fx_AddSlot(&s->geb[20], 601, false);
    gm_GebaeudeProt* h = fx_SetGebaeude(s, 21, 2, "Haus");
    h->basis_wert = 1;
    fx_AddSlot(h, 2, true);
    fx_AddSlot(h, 600, true);
    fx_AddSlot(h, 3, true);
    fx_AddSlot(h, 601, true);
    ASSERT_EQ(Open(), 0);
    const gm_KurvenPunkt a[] = {{1400, 1000}};
    fx_MakeStadt(&gm_Staedte[0], "Augsburg", 1, a, 1, a, 1);
    fx_MakeStadt(&gm_Staedte[1], "Ulm", 2, a, 1, a, 1);
  }
};

TEST_F(Preis, WordsGivePricesAtEveryCondition) {
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(600, 50), 160);
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(601, 50), 240); // producer group 3
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(600, 100), 320);
  // Labour alone, whatever the condition and the inputs.
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(602, 100), 528);
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(602, 10), 528);
}

TEST_F(Preis, FillIsOnceInOrderAndChangesNoPrice) {
  // Before the fill a price is worked out as the word would hold it: the same figure.
  const float before = eval_ObjektPreis2Credits(603, 50);
  eval_FillPreise();
  EXPECT_EQ(+lpObjektePROT[603].preis, 13); // 200 x 2.2 / 32
  EXPECT_FLOAT_EQ(before, 208);
  EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(603, 50), before);
  EXPECT_EQ(+lpObjektePROT[600].preis, 10);  // fixed words stay
  EXPECT_EQ(+lpObjektePROT[602].preis, 0);   // labour goods keep no word
  // A run of two: labour 64 per piece, two pieces of 600 per run: (64 + 320) x 2.2 / 32.
  EXPECT_EQ(+lpObjektePROT[606].preis, 26);
  // The input cycle ends: 604 first, with 605 priced without it (100 x 2.2 / 32 = 6 words);
  // then 605 with 604's word.
  EXPECT_EQ(+lpObjektePROT[604].preis, 26); // (200 + 192) x 0.06875
  EXPECT_EQ(+lpObjektePROT[605].preis, 64); // (100 + 832) x 0.06875
  eval_FillPreise(); // again after a new game or a load: nothing moves
  EXPECT_EQ(+lpObjektePROT[604].preis, 26);
  EXPECT_EQ(+lpObjektePROT[605].preis, 64);
}

TEST_F(Preis, MoneyText) {
  struct Case {
    int32_t amount;
    int town;
    const char* want;
  };
  const Case cases[] = {{-999, 0, "-999"},          {1000, 0, "1.000"},   {0, 0, "0"},
                        {1234567, 0, "1.234.567"},  {-1000, 0, "-1.000"}, {1, 1, "0"},
                        {-1, 1, "0"},               {3000, 1, "1.000"},   {INT32_MIN, 0, "-2.147.483.648"},
                        {999999, 0, "999.999"}};
  for (const Case& c : cases) {
    char out[EVAL_GELD_TEXT_MAX];
    eval_Geld2Text(c.amount, c.town, out, sizeof(out));
    EXPECT_EQ(std::string(out), std::string(c.want) + char(EVAL_GELD_ZEICHEN)) << c.amount;
  }
  char small[4];
  eval_Geld2Text(1000, 0, small, sizeof(small));
  EXPECT_STREQ(small, "1.0");
}

TEST_F(Preis, Fees) {
  struct Case {
    int32_t amount;
    int kind;
    int32_t want;
  };
  const Case cases[] = {{10000, 2, 3200}, {300000, 3, 38400}, {100000, 1, 5000},
                        {-1000, 2, -100}, {0, 3, 0},           {100000, 4, 0}};
  for (const Case& c : cases) EXPECT_EQ(eval_ClampKaufpreis(c.amount, c.kind), c.want) << c.amount;
}

TEST_F(Preis, LootAndPrototypeValue) {
  EXPECT_EQ(eval_GetProtWert(20), 2 * 3840 + 320); // only the slots made with the building
  gm_GebaeudeInst* geb = gm_CreateGebaeude(41, GM_SLOT_NONE);
  ASSERT_NE(geb, nullptr);
  gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(geb), GM_GOODS_STORE);
  if (!store) store = gm_CreateObjekt(geb->id, GM_GOODS_STORE, 1);
  gm_CreateObjekt(store->id, 600, 11); // 3 pieces of the 10 held above the one kept
  gm_CreateObjekt(store->id, 601, 1);  // at least one piece
  int32_t out[2] = {-1, -1};
  EXPECT_EQ(eval_CalcBeute(geb, out), 0);
  EXPECT_EQ(out[0], 0); // no operator
  EXPECT_EQ(out[1], 3 * 320 + 480);
}

TEST_F(Preis, BuildingCosts) {
  gm_Character* p = Person(5, 9000);
  const int32_t v = eval_GetProtWert(20);
  // Law 6 at 0, at its starting value 2 and at 4; the master builder pays 85 %.
  for (int32_t wert : {0, 2, 4}) {
    uint8_t rec[9] = {0xff, 0xff, 0xff, 0xff, 6};
    std::memcpy(rec + 5, &wert, 4);
    ASSERT_EQ(gs_ExGesetzAenderung(rec), 1);
    double f = 0.8 + 0.1 * (4 - wert);
    p->amt = 0;
    EXPECT_EQ(eval_GetBaukosten(p, 20), int32_t(f * v)) << wert;
    p->amt = EVAL_AMT_BAUMEISTER;
    EXPECT_EQ(eval_GetBaukosten(p, 20), int32_t(f * v * 0.85)) << wert;
  }
  gs_ResetGesetze();
}

TEST_F(Preis, BuildingValueByRooms) {
  gm_GebaeudeInst* geb = gm_CreateGebaeude(21, GM_SLOT_NONE);
  ASSERT_NE(geb, nullptr);
  if (eval_CalcGebWert(geb, 100) == 0) GTEST_SKIP() << "the persons module's stand-in body is linked";
  // The rooms as made: 2 with 600 inside, 3 with 601 inside.
  gm_ObjektInst* stube = gm_FindInListe(gm_FirstObjekt(geb), 2);
  gm_ObjektInst* kammer = gm_FindInListe(gm_FirstObjekt(geb), 3);
  ASSERT_NE(stube, nullptr);
  ASSERT_NE(kammer, nullptr);
  gm_ObjektInst* tuch = gm_FindInListe(gm_Children(stube), 600);
  if (!tuch) tuch = gm_CreateObjekt(stube->id, 600, 1);
  tuch->condition = 50;
  EXPECT_EQ(eval_CalcGebWert(geb, 100), 3840 + 160 + (gm_FindInListe(gm_Children(kammer), 601) ? 480 : 0));
  gm_RemoveObjekt(kammer); // what stood in a missing room is not counted
  EXPECT_EQ(eval_CalcGebWert(geb, 50), (3840 + 160) / 2);
}

TEST_F(Preis, WorkplaceSlotsByProfessionGroup) {
  int heavy = 0, light = 0; // building classes whose profession group weighs 9, and 3
  for (uint8_t k = 1; k < 40; ++k) {
    uint8_t g = gm_GetGebKlasseBeruf(k);
    if (g >= 10 && g <= 12) heavy = heavy ? heavy : k;
    else light = light ? light : k;
  }
  ASSERT_NE(heavy, 0);
  gm_GebaeudeProt* p = gm_GebProt(41);
  p->lohn_art[0] = 2;
  p->klasse = uint8_t(light);
  EXPECT_FLOAT_EQ(eval_CalcSlotWert(nullptr, 41, 0, -1), 2 * 896 * 3);
  p->klasse = uint8_t(heavy);
  EXPECT_FLOAT_EQ(eval_CalcSlotWert(nullptr, 41, 0, -1), 2 * 896 * 9);
  EXPECT_FLOAT_EQ(eval_CalcSlotWert(nullptr, 41, -1, -1), 0);
}

TEST_F(Preis, TalentFactor) {
  gm_Character* p = Person(5, 9000);
  p->talente[0] = 42;
  EXPECT_FLOAT_EQ(eval_GetTalentFaktor(5), 1.0f);
  p->talente[0] = 252;
  EXPECT_FLOAT_EQ(eval_GetTalentFaktor(5), 1.25f);
  EXPECT_FLOAT_EQ(eval_GetTalentFaktor(6), 1.0f);
}

} // namespace
