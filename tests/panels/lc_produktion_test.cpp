// The production panels on the trading town's workshop: the request bytes of the four
// panels, the rows each panel lists, status and progress of running work, and what a click
// with workers selected checks and does.
#include "locations/lc_produktion.h"

#include <cstring>
#include <vector>

#include "actions/handlers/he_prod.h"
#include "actions/he_types.h"
#include "display/io_text.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_handel.h"
#include "panels/ob_frame.h"
#include "panels/ob_hooks.h"
#include "tests/panels/trade_fixture.h"
#include "units/d2.v1/d2_obj.h"

using namespace trade;

namespace {

// One recorded call of the sv_ChangePlayerHE hook. The pointers are borrowed from the game state.
struct Switch {
  gm_GebaeudeInst* geb;
  gm_ObjektInst* target;
  uint16_t slot;
  HE* action;
};
// The hooks are plain functions without a context, so their records are globals, and SetUp has to
// clear them for each test.
std::vector<Switch> g_switches;
std::vector<int32_t> g_boxes;

// Stands in for the real change of work and only records it. No character's handlung changes, so a
// test that needs a worker on a job sets that itself.
void record_switch(gm_GebaeudeInst* geb, gm_ObjektInst* target, uint16_t slot, HE* action) {
  g_switches.push_back({geb, target, slot, action});
}
// Keeps the text number of the body and answers 0 at once, so a refusal does not wait for a click.
int32_t record_box(const io_TextRef&, const io_TextRef& body, int32_t, const io_Arg*, int32_t) {
  g_boxes.push_back(body.id);
  return 0;
}

// Reads a field by its byte offset in the record. The copy works at unaligned offsets too; the
// caller keeps off + 4 within the record.
int32_t at32(const HE_request& q, int off) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&q) + off, sizeof v);
  return v;
}
int16_t at16(const HE_request& q, int off) {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&q) + off, sizeof v);
  return v;
}

// One workshop owned by the local player, with a store and a goods list that makes the chair.
// Tests add wood themselves, so a click without it runs into the missing input.
struct Produktion : TradeTest {
  void SetUp() override {
    TradeTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(he_Init(), 0);
    g_switches.clear();
    g_boxes.clear();
    // The hooks are replaced after the base SetUp, so nothing set there overrides the recorders.
    gm_Hook.sv_ChangePlayerHE = record_switch;
    gm_Hook.sv_MessageBoxGreen = record_box;
    // A chair takes two pieces of wood and makes one.
    gm_ObjektProt* p = gm_ObjProt(kProdukt);
    p->inputs[0] = kHolz;
    p->mengen[0] = 2;
    p->ausstoss = 1;
    p->zeit = 100;
    werk = Building(kWerk, me);
    lager = StoreOf(werk);
    ASSERT_NE(lager, nullptr);
    liste = Put(werk->id, kListe, 1);
    // Amount 2 in a goods list means the workshop makes the good; 1 means it merely knows it.
    Put(liste->id, kProdukt, 2);
    // The panel rows are global and would otherwise carry over from the previous test.
    lc_ResetHandelSlots();
  }
  // Counts table entries of this type that belong to the workshop, whoever gave the order.
  int Count(uint8_t type) {
    int n = 0;
    for (int i = 0; i < HE_MAX; ++i)
      if (he_Table[i].type == type && he_Table[i].owner == werk->id) ++n;
    return n;
  }
  gm_GebaeudeInst* werk = nullptr;
  gm_ObjektInst* lager = nullptr;
  gm_ObjektInst* liste = nullptr;
};

} // namespace

// Checks the request byte by byte, since the type data is laid out differently for each action
// type. The rows are filled by hand: row 1 holds the product, and row 0 with product 0 turns the
// deposit panel's request into a search for new deposits.
TEST_F(Produktion, RequestBytesOfTheFourPanels) {
  gm_ObjektInst* vorkommen = Put(werk->id, LC_PROT_VORKOMMEN, 1);
  lc_ProduktionRows[0].product = 0;
  lc_ProduktionRows[1].product = kProdukt;
  gm_CurrentDate = gm_Date{3, 9, 15, 0};
  const int32_t W = werk->id, L = lager->id, V = vorkommen->id, P = liste->id;
  struct Case {
    lc_ProdArt art;
    int row;
    bool operated;
    uint8_t type;
    // In production and extraction the operator acts if there is one, otherwise the local player.
    // Both deposit searches name the local player even in an operated house.
    int32_t person;              // 1 the operator (stranger), 0 the local player
    int32_t words[6];            // type data 0..20 as 32-bit; the product as 16 bits in word 0
  } cases[] = {
      {LC_PROD_PRODUKTION, 1, true, HE_PRODUKTION, 1, {kProdukt, -1, 0, 0, W, L}},
      {LC_PROD_PRODUKTION, 1, false, HE_PRODUKTION, 0, {kProdukt, -1, 0, 0, W, L}},
      {LC_PROD_VERARBEITUNG, 1, true, HE_PRODUKTION, 1, {kProdukt, -1, 0, 0, W, L}},
      {LC_PROD_ABBAU, 1, true, HE_ABBAU, 1, {kProdukt, 0, 0, W, V, L}},
      {LC_PROD_VORKOMMEN, 1, true, HE_VORKOMMEN_SUCHEN, 0, {kProdukt, W, V, 0, 0, 0}},
      {LC_PROD_VORKOMMEN, 0, true, HE_NEUE_VORKOMMEN_SUCHEN, 0, {W, P, V, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // GM_SLOT_NONE means nobody operates the house, which is the case that falls back to the local
    // player.
    werk->betreiber = c.operated ? stranger->slot : GM_SLOT_NONE;
    const HE_request q = lc_ProduktionRequest(c.art, c.row, werk, lager, liste, vorkommen);
    SCOPED_TRACE(int(c.type));
    // The record is packed: every field is read by value.
    EXPECT_EQ(int(q.type), int(c.type));
    EXPECT_EQ(at32(q, 8), c.person ? int32_t(stranger->id) : int32_t(me->id));
    EXPECT_EQ(at32(q, 12), W);
    EXPECT_EQ(at32(q, 16), 0);
    EXPECT_EQ(at32(q, 20), 0);
    EXPECT_EQ(int(q.flags), 1);
    // The request carries the current date: its first member at byte 40 and its second, 16 bits
    // wide, at byte 44.
    EXPECT_EQ(at32(q, 40), 3);
    EXPECT_EQ(at16(q, 44), 9);
    // An unused participant is -1, not 0.
    for (int i = 0; i < HE_PARTICIPANTS; ++i) EXPECT_EQ(at32(q, 56 + 4 * i), -1);
    for (int k = 0; k < 6; ++k) {
      // Word 0 holds a 16-bit product whose upper half must stay 0. The search for new deposits
      // has no product and puts the workshop's full 32-bit id there.
      const bool product16 = k == 0 && c.type != HE_NEUE_VORKOMMEN_SUCHEN;
      if (product16) {
        EXPECT_EQ(at16(q, 88), c.words[0]);
        EXPECT_EQ(at16(q, 90), 0);
      } else {
        EXPECT_EQ(at32(q, 88 + 4 * k), c.words[k]) << k;
      }
    }
    // Every other byte is 0.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&q);
    for (int i = 0; i < int(sizeof q); ++i) {
      // The ranges left out are those that may hold values. The type data begins at byte 88, and
      // its six words end at 112.
      const bool named = (i >= 4 && i < 5) || (i >= 8 && i < 16) || (i >= 40 && i < 55) || (i >= 56 && i < 112);
      if (!named) { EXPECT_EQ(b[i], 0) << i; }
    }
  }
}

// Production lists both goods with amount 2, while extraction and the deposit search leave the
// wood out. The deposit panel also begins with a row of product 0, its entry for new deposits.
TEST_F(Produktion, RowsByPanel) {
  // Goods of the list: amounts 2 (produced), 1 (known only); class 23 and class 1.
  gm_ObjektInst* l = Put(werk->id, kListe, 1);
  Put(l->id, kProdukt2, 2);
  Put(l->id, kProdukt3, 1);
  Put(l->id, kHolz, 2);
  struct Case {
    lc_ProdArt art;
    std::vector<int> rows;
  } cases[] = {
      {LC_PROD_PRODUKTION, {kProdukt2, kHolz}},
      {LC_PROD_ABBAU, {kProdukt2}},
      {LC_PROD_VORKOMMEN, {0, kProdukt2}},
  };
  for (const Case& c : cases) {
    // Extending appends to the rows already there, so each case needs empty rows first.
    lc_ResetHandelSlots();
    lc_ExtendProduktionRows(c.art, werk, l);
    lc_ExtendProduktionRows(c.art, werk, l); // nothing listed twice
    std::vector<int> got;
    for (int i = 0; i < lc_ProduktionRowCount; ++i) got.push_back(lc_ProduktionRows[i].product);
    EXPECT_EQ(got, c.rows) << int(c.art);
  }
  // Inputs come from the prototype, except when extracting.
  lc_ResetHandelSlots();
  lc_ExtendProduktionRows(LC_PROD_PRODUKTION, werk, liste);
  EXPECT_EQ(lc_ProduktionRows[0].inputs[0], kHolz);
  EXPECT_EQ(lc_ProduktionRows[0].mengen[0], 2);
  lc_ResetHandelSlots();
  lc_ExtendProduktionRows(LC_PROD_ABBAU, werk, liste);
  // Extraction uses up nothing, so its row has no inputs even though the prototype names wood.
  EXPECT_EQ(lc_ProduktionRows[0].inputs[0], 0);
  // A list of 18 goods shows the first 16.
  gm_ObjektInst* lang = Put(werk->id, kListe, 1);
  for (int p = 500; p < 518; ++p) Put(lang->id, p, 2);
  lc_ResetHandelSlots();
  lc_ExtendProduktionRows(LC_PROD_PRODUKTION, werk, lang);
  // Goods 516 and 517 fall off the end. The count is asserted first, because the loop below relies
  // on all the rows being filled.
  ASSERT_EQ(lc_ProduktionRowCount, LC_PROD_ROWS);
  for (int i = 0; i < LC_PROD_ROWS; ++i) EXPECT_EQ(lc_ProduktionRows[i].product, 500 + i);
}

// The states run from 0, enough for a batch, over 1, too little, to 2, no entry at all. A wood
// entry of amount 1 holds no piece yet and still counts as too little; amount 3 holds the two
// pieces of a batch.
TEST_F(Produktion, InputStates) {
  lc_ResetHandelSlots();
  lc_ExtendProduktionRows(LC_PROD_PRODUKTION, werk, liste);
  const lc_ProduktionRow& r = lc_ProduktionRows[0];
  EXPECT_EQ(lc_RowStand(r, lager), 2); // no wood
  gm_ObjektInst* holz = Put(lager->id, kHolz, 1);
  EXPECT_EQ(lc_RowStand(r, lager), 1);
  holz->amount = 3; // a goods store holds one piece less than the amount
  EXPECT_EQ(lc_RowStand(r, lager), 0);
  EXPECT_EQ(lc_InputStand(0, 2, false), LC_GFX_INPUT_FEHLT);
  EXPECT_EQ(lc_InputStand(1, 2, true), LC_GFX_INPUT_KNAPP);
  EXPECT_EQ(lc_InputStand(2, 2, true), LC_GFX_INPUT_DA);
}

// The end of the working day is exclusive: in season 1 work runs from 7 and still at 21, but
// pauses at 22. Season 3 already pauses at 20, and in season 0 hour 7 is still a pause.
TEST_F(Produktion, StatusByWorkingDayAndProgress) {
  HE a{};
  a.type = HE_PRODUKTION;
  a.param[HE_WORKERS_1] = 2;
  struct Case {
    int season, hour;
    int32_t want;
  } hours[] = {{1, 6, LC_GFX_PAUSE}, {1, 7, LC_GFX_ARBEIT}, {1, 21, LC_GFX_ARBEIT}, {1, 22, LC_GFX_PAUSE},
               {0, 7, LC_GFX_PAUSE},  {3, 19, LC_GFX_ARBEIT}, {3, 20, LC_GFX_PAUSE}};
  for (const Case& c : hours) EXPECT_EQ(lc_ArbeitStatus(&a, c.season, c.hour), c.want) << c.season << " " << c.hour;
  // A stopped production shows the pause picture even at noon.
  he_SetData32(&a, he_prod::STOPPED, 1);
  EXPECT_EQ(lc_ArbeitStatus(&a, 1, 12), LC_GFX_PAUSE);
  a.param[HE_WORKERS_1] = 0;
  EXPECT_EQ(lc_ArbeitStatus(&a, 1, 12), 0); // nobody works on it
  // Workers in either of the two fields are enough for the work to show a status.
  a.param[HE_WORKERS_2] = 1;
  a.type = HE_ABBAU;
  // The word written at STOPPED is still in the record, yet the status is not a pause: that word
  // counts for production, not for extraction.
  EXPECT_EQ(lc_ArbeitStatus(&a, 1, 12), LC_GFX_ABBAU);
  a.type = HE_NEUE_VORKOMMEN_SUCHEN;
  EXPECT_EQ(lc_ArbeitStatus(&a, 1, 12), LC_GFX_SUCHE);

  const gm_Date now{0, 12, 0, 0};
  // Work still needed against one batch's work value of the product.
  struct Progress {
    uint8_t type;
    float need;
    // Progress is 1 - need / zeit, kept between 0 and 1. A need of 1 against 4 gives 0.75, 9
    // against 4 gives -1.25 and so 0, and -2 against 4 gives 1.5 and so 1. A work value of 0 gives
    // 0 instead of a division.
    uint32_t zeit;
    float want;
  } progress[] = {
      {HE_PRODUKTION, 1.0f, 4, 0.75f}, {HE_PRODUKTION, 1.0f, 0, 0.0f}, {HE_PRODUKTION, 9.0f, 4, 0.0f},
      {HE_PRODUKTION, -2.0f, 4, 1.0f}, {HE_ABBAU, 3.0f, 4, 0.25f},     {HE_ABBAU, 3.0f, 0, 0.0f},
  };
  for (const Progress& p : progress) {
    // The work value lives in the shared prototype, so it is set anew before each case.
    gm_ObjProt(kProdukt2)->zeit = p.zeit;
    HE b{};
    b.type = p.type;
    he_SetData16(&b, 0, int16_t(kProdukt2));
    // Production keeps the remaining need as a float, extraction as a 32-bit integer. Written in
    // the wrong form, the bits would be read as another number.
    if (p.type == HE_PRODUKTION)
      he_SetDataFloat(&b, he_prod::NEED, p.need);
    else
      he_SetData32(&b, he_abbau::NEED, int32_t(p.need));
    EXPECT_FLOAT_EQ(lc_ArbeitFortschritt(&b, now), p.want) << int(p.type) << " " << p.need << " " << p.zeit;
  }
  // The deposit search: time since its start over the time to its next run.
  HE s{};
  s.type = HE_VORKOMMEN_SUCHEN;
  // Two hours of four have passed, which gives 0.5. With the next run at the start the span is 0
  // and so is the result. With the next run already past, 2 / 1 is cut to 1.
  s.start_date = gm_Date{0, 10, 0, 0};
  s.next_run = gm_Date{0, 14, 0, 0};
  EXPECT_FLOAT_EQ(lc_ArbeitFortschritt(&s, now), 0.5f);
  s.next_run = s.start_date;
  EXPECT_FLOAT_EQ(lc_ArbeitFortschritt(&s, now), 0.0f);
  s.next_run = gm_Date{0, 11, 0, 0};
  EXPECT_FLOAT_EQ(lc_ArbeitFortschritt(&s, now), 1.0f);
}

// The store is checked before the inputs: the first two clicks also lack wood, but they report the
// full store. Each refusal shows one box and comes before any action is created or any worker
// moved.
TEST_F(Produktion, FullStorageAndMissingInputsMoveNobody) {
  lc_ExtendProduktionRows(LC_PROD_PRODUKTION, werk, liste);
  const uint16_t workers[] = {stranger->slot};
  // No place for a new good: 187 for goods of class 23.
  const uint8_t main_places = lager->class_data[0], side_places = lager->class_data[1];
  // Both place counts are set to 0, so neither part of the store can take the product in.
  lager->class_data[0] = lager->class_data[1] = 0;
  EXPECT_EQ(lc_ProduktionKlick(LC_PROD_PRODUKTION, werk, nullptr, 0, workers, 1), LC_KLICK_LAGER_VOLL);
  // A full store has two texts, chosen by the product's class. The result of the click is the same
  // for both.
  gm_ObjProt(kProdukt)->klasse = 8;
  EXPECT_EQ(lc_ProduktionKlick(LC_PROD_PRODUKTION, werk, nullptr, 0, workers, 1), LC_KLICK_LAGER_VOLL);
  gm_ObjProt(kProdukt)->klasse = 23;
  lager->class_data[0] = main_places;
  lager->class_data[1] = side_places;
  // Without wood, and with less than a batch.
  EXPECT_EQ(lc_ProduktionKlick(LC_PROD_PRODUKTION, werk, nullptr, 0, workers, 1), LC_KLICK_INPUT_FEHLT);
  // Amount 1 is an entry with no piece in it, so the batch of two is still short.
  Put(lager->id, kHolz, 1);
  EXPECT_EQ(lc_ProduktionKlick(LC_PROD_PRODUKTION, werk, nullptr, 0, workers, 1), LC_KLICK_INPUT_FEHLT);
  EXPECT_EQ(g_boxes, (std::vector<int32_t>{LC_TXT_LAGER_VOLL_WARE, LC_TXT_LAGER_VOLL, LC_TXT_INPUT_FEHLT,
                                           LC_TXT_INPUT_FEHLT}));
  EXPECT_TRUE(g_switches.empty());
  EXPECT_EQ(Count(HE_PRODUKTION), 0);
}

// The counter is global so that the hook's lambda needs no capture.
int g_comments = 0;

// The workers answer an order that moves them; a refused one moves nobody and says nothing.
TEST_F(Produktion, AnOrderGetsAWorkerComment) {
  lc_ExtendProduktionRows(LC_PROD_PRODUKTION, werk, liste);
  g_comments = 0;
  gm_Hook.snd_PlayWorkerComment = [] { ++g_comments; };
  const uint16_t workers[] = {stranger->slot};
  EXPECT_EQ(lc_ProduktionKlick(LC_PROD_PRODUKTION, werk, nullptr, 0, workers, 1), LC_KLICK_INPUT_FEHLT);
  EXPECT_EQ(g_comments, 0);
  // Amount 4 means three pieces in the store, enough for one batch.
  Put(lager->id, kHolz, 4);
  EXPECT_EQ(lc_ProduktionKlick(LC_PROD_PRODUKTION, werk, nullptr, 0, workers, 1), LC_KLICK_ZUGETEILT);
  EXPECT_EQ(g_comments, 1);
}

// The first click creates the action and puts the stranger on it. The second finds that action by
// workshop and product and adds the helper, so there are two switches but still one action.
TEST_F(Produktion, AClickRequestsOnceAndAddsWorkersToTheRunningWork) {
  Put(lager->id, kHolz, 4);
  lc_ExtendProduktionRows(LC_PROD_PRODUKTION, werk, liste);
  gm_Character* helper = Person(3);
  const uint16_t first[] = {stranger->slot};
  const uint16_t second[] = {helper->slot};
  EXPECT_EQ(lc_ProduktionKlick(LC_PROD_PRODUKTION, werk, nullptr, 0, first, 1), LC_KLICK_ZUGETEILT);
  ASSERT_EQ(Count(HE_PRODUKTION), 1);
  ASSERT_EQ(g_switches.size(), 1u);
  HE* action = g_switches[0].action;
  ASSERT_NE(action, nullptr);
  // The product is read as a signed 16-bit value and cast back to compare with the unsigned
  // constant.
  EXPECT_EQ(uint16_t(he_GetData16(action, he_prod::PRODUCT)), kProdukt);
  EXPECT_EQ(he_GetData32(action, he_prod::WORKSHOP), int32_t(werk->id));
  EXPECT_EQ(he_GetData32(action, he_prod::STORE), int32_t(lager->id));
  EXPECT_EQ(g_switches[0].slot, uint16_t(stranger->slot));
  EXPECT_EQ(lc_FindArbeit(LC_PROD_PRODUKTION, werk, 0), action);
  EXPECT_EQ(lc_ProduktionKlick(LC_PROD_PRODUKTION, werk, nullptr, 0, second, 1), LC_KLICK_ZUGETEILT);
  EXPECT_EQ(Count(HE_PRODUKTION), 1);
  ASSERT_EQ(g_switches.size(), 2u);
  // Both workers must be on the very same record, not on two of equal content.
  EXPECT_EQ(g_switches[1].action, action);
  EXPECT_EQ(g_switches[1].slot, uint16_t(helper->slot));
  EXPECT_TRUE(g_boxes.empty());
}

namespace {

// The player bar as the panel sees it: its persons and their selected bytes.
std::vector<uint16_t> g_bar;
// Indexed by the character's slot, not by the place in the bar.
uint8_t g_selected[GM_MAX_CHARACTERS];
// Fills the caller's arrays with at most max persons and returns how many it wrote. Either array
// may be null when the caller does not need it.
int32_t bar_workers(uint16_t* slots, uint8_t* selected, int32_t max) {
  int32_t n = 0;
  for (uint16_t s : g_bar) {
    if (n >= max) break;
    if (slots) slots[n] = s;
    if (selected) selected[n] = g_selected[s];
    ++n;
  }
  return n;
}
// Any nonzero value becomes 1, so tests can compare and add the bytes.
void bar_select(uint16_t slot, int32_t on) { g_selected[slot] = uint8_t(on != 0); }

// The text fixture's archive with the graphics the rows show: the goods' icons, the row's
// background and the input states.
std::vector<uint8_t> row_archive() {
  std::vector<gfxw_Entry> e = iot_ArchiveEntries();
  // A graphic's number is its position in the archive. put fills the gap up to that number with
  // empty entries but cannot go back, so the numbers have to rise from call to call.
  auto put = [&](int32_t at, int16_t w, int16_t h) {
    while (int32_t(e.size()) < at) e.push_back(gfxw_Entry{});
    gfxw_AddBank(e, "ENTRY", D2_KIND_SINGLE, d2t_Bank(0, {shpw_Solid(w, h, D2T_GREEN)}));
  };
  put(LC_GFX_WARE + kProdukt, 32, 32);
  put(LC_GFX_WARE + kHolz, 32, 32);
  put(LC_GFX_ARBEIT, 16, 16);
  put(LC_GFX_ZEILE, 205, 87);
  // The range takes in the input states and the product states up to PRODUKT_STAND + 2.
  for (int32_t g = LC_GFX_INPUT_DA; g <= LC_GFX_PRODUKT_STAND + 2; ++g) put(g, 8, 8);
  return gfxw_Build(e);
}

// Runs the real panel on a display whose archive holds the row graphics, with a player bar of two
// persons. The tests steer the panel by frame number through boxt::g_script.
struct Panel : Produktion {
  void SetUp() override {
    Produktion::SetUp();
    if (HasFatalFailure()) return;
    // The display is closed before the archive is written and then opened again, so that it loads
    // the new file.
    d2_Close();
    ASSERT_TRUE(gfxw_WriteFile((dir + "/gfx/vobra.gfx").c_str(), row_archive()));
    ASSERT_EQ(open(800, 600), 1);
    d2_ResetForms();
    ob_InstallHooks(); // the frame driver and the boxes
    // The recorders are set again after ob_InstallHooks, so that they stay in place whatever it
    // installed.
    gm_Hook.sv_ChangePlayerHE = record_switch;
    gm_Hook.sv_MessageBoxGreen = record_box;
    std::memset(g_selected, 0, sizeof g_selected);
    helper = Person(3);
    g_bar = {stranger->slot, helper->slot};
    gm_Hook.sv_PlayerBarWorkers = bar_workers;
    gm_Hook.sv_SetPlayerBarSelected = bar_select;
    Put(lager->id, kHolz, 9);
    // The panel lists the building's first product list: only the chair is made there.
    gm_ObjektInst* first = gm_FindInTree(gm_FirstObjekt(werk), kListe);
    ASSERT_NE(first, nullptr);
    // Amount 1 takes a good out of the rows without removing it, so row 0 is sure to be the chair.
    for (gm_ObjektInst* o = gm_Children(first); o; o = gm_Next(o)) o->amount = 1;
    if (first != liste) Put(first->id, kProdukt, 2);
    // From here on the tests fill rows from the same list the panel reads.
    liste = first;
  }
  gm_Character* helper = nullptr;
};

} // namespace

// With nobody selected, the click selects the workers already on that product: the stranger, not
// the helper. The first right click clears the selection and the second, with nothing selected,
// closes the panel.
TEST_F(Panel, AClickWithoutWorkersShowsThoseOnTheProductAndRightClicksClearThenClose) {
  // The stranger already works on the chair.
  lc_ExtendProduktionRows(LC_PROD_PRODUKTION, werk, liste);
  const uint16_t first[] = {stranger->slot};
  ASSERT_EQ(lc_ProduktionKlick(LC_PROD_PRODUKTION, werk, nullptr, 0, first, 1), LC_KLICK_ZUGETEILT);
  HE* action = g_switches[0].action;
  // The recording hook does not attach the worker, so his work is set here for the panel to find.
  gm_Characters[stranger->slot].handlung = he_ToRef(action);
  // The preparing click is dropped from the record, so the check at the end sees the panel's own
  // switches alone.
  g_switches.clear();
  lc_ResetHandelSlots();
  uint8_t shown[2] = {}, after_right[2] = {};
  int frames = 0;
  boxt::g_script = [&](int32_t frame) {
    frames = frame;
    if (frame == 3) BoxTest::click(d2_GetObj(lc_ProduktionRows[0].icon));
    if (frame == 7) {
      // The selection is read four frames after the click and before the right click in this same
      // frame clears it.
      shown[0] = g_selected[stranger->slot], shown[1] = g_selected[helper->slot];
      BoxTest::right_click();
    }
    if (frame == 10) {
      after_right[0] = g_selected[stranger->slot], after_right[1] = g_selected[helper->slot];
      BoxTest::right_click();
    }
  };
  // The call returns once the panel has closed, so everything in between has to happen in the
  // script.
  EXPECT_EQ(lc_ProduktionPanel(werk), 0);
  // The script captures locals by reference and must not outlive this test.
  boxt::g_script = nullptr;
  EXPECT_EQ(shown[0], 1);
  EXPECT_EQ(shown[1], 0);
  EXPECT_EQ(after_right[0], 0);
  EXPECT_GE(frames, 10);
  // The second right click comes at frame 10, so an earlier end means the first one closed the
  // panel. The upper limit allows a few frames for closing.
  EXPECT_LT(frames, 20);
  EXPECT_TRUE(g_switches.empty());
  EXPECT_EQ(lc_ProduktionRows[0].window, -1); // the rows' objects went with the form
  EXPECT_EQ(forms_open(), 0);
}

// Both persons are selected before the panel opens, so one click puts both on one action. Their
// highlight is then gone, and a single right click is enough to close the panel.
TEST_F(Panel, SelectedWorkersGoOntoTheClickedProductAndLoseTheirHighlight) {
  g_selected[stranger->slot] = g_selected[helper->slot] = 1;
  // Starts below the valid range, so the check fails if the row's icon was never found.
  float progress = -1.0f;
  boxt::g_script = [&](int32_t frame) {
    if (frame == 3) BoxTest::click(d2_GetObj(lc_ProduktionRows[0].icon));
    if (frame == 8) {
      // The running work's progress shows in the row.
      if (const d2_Obj* i = d2_GetObj(lc_ProduktionRows[0].icon)) progress = i->fill;
      BoxTest::right_click();
    }
  };
  gm_CurrentDate = gm_Date{0, 12, 0, 0};
  EXPECT_EQ(lc_ProduktionPanel(werk), 0);
  boxt::g_script = nullptr;
  ASSERT_EQ(g_switches.size(), 2u);
  EXPECT_EQ(g_switches[0].action, g_switches[1].action);
  EXPECT_NE(g_switches[0].action, nullptr);
  EXPECT_EQ(Count(HE_PRODUKTION), 1);
  EXPECT_EQ(g_selected[stranger->slot] + g_selected[helper->slot], 0);
  EXPECT_GE(progress, 0.0f);
  EXPECT_LE(progress, 1.0f);
}

// Draws the rows straight onto an open form, without the panel's loop, and redraws them after the
// stock changes.
TEST_F(Panel, RowsDrawTheirInputStatesAndTheWorkersText) {
  lc_ExtendProduktionRows(LC_PROD_PRODUKTION, werk, liste);
  boxt::g_script = [&](int32_t frame) {
    if (frame == 3) BoxTest::right_click();
  };
  // Two pieces of wood are a batch: short with one, missing without.
  struct Case {
    int32_t wood;
    // The product's icon shows the state of its inputs: the first picture when all are there, the
    // next one when an input is short.
    int32_t input_state, product_state;
  } cases[] = {{9, LC_GFX_INPUT_DA, LC_GFX_PRODUKT_STAND}, {1, LC_GFX_INPUT_KNAPP, LC_GFX_PRODUKT_STAND + 1}};
  ob_Panel p;
  ob_OpenForm(&p, LC_FORM_PRODUKTION);
  ASSERT_GE(p.form, 0);
  // The fixture's wood entry is changed in place, so both cases test the same entry with another
  // amount.
  gm_ObjektInst* holz = gm_FindInListe(gm_Children(lager), kHolz);
  ASSERT_NE(holz, nullptr);
  for (const Case& c : cases) {
    holz->amount = c.wood + 1; // a goods store holds one piece less than the amount
    lc_DrawProduktionRows(p.form, 2, lc_ProduktionRowCount, lager, 0);
    // The objects are looked up again after each drawing, as a redraw may replace them.
    const d2_Obj* in = d2_GetObj(lc_ProduktionRows[0].input_icons[0]);
    const d2_Obj* icon = d2_GetObj(lc_ProduktionRows[0].icon);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(in->overlay, c.input_state) << c.wood;
    EXPECT_EQ(icon->overlay, c.product_state) << c.wood;
  }
  // Rows from the count on lose their objects.
  lc_DrawProduktionRows(p.form, 2, 0, lager, 0);
  EXPECT_EQ(lc_ProduktionRows[0].window, -1);
  d2_CloseForm(p.form);
  boxt::g_script = nullptr;
}

// The row is scroll / step: 240 / 120 is 2, and 250 / 120 is 2 again, so nothing is sent and the
// result is negative. A step of 0 gives row 0 instead of a division. The cases build on one
// another, since each compares with the row the last one left.
TEST_F(Panel, TheRememberedRowTravelsAsAValuePacketOnlyWhenItChanged) {
  struct Case {
    int32_t scroll, step;
    bool sent;
    uint8_t row;
  } cases[] = {{240, 120, true, 2}, {250, 120, false, 2}, {240, 0, true, 0}, {0, 0, false, 0}};
  for (const Case& c : cases) {
    const int32_t slot = lc_MerkeZeile(werk, c.scroll, c.step);
    EXPECT_EQ(slot >= 0, c.sent) << c.scroll << " " << c.step;
    // The building's remembered row is read after Pump, when the packet has come back.
    Pump();
    EXPECT_EQ(werk->prod_zeile, c.row) << c.scroll << " " << c.step;
  }
}
