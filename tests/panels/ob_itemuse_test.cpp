// The item-use table, one use of an item by its record, the clock tick's count-down, and the
// inventory's use dialog by scripted clicks.
#include "panels/ob_itemuse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "actions/he.h"
#include "actions/he_types.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_frame.h"
#include "panels/ob_inventar.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "platform/txt.h"
#include "tests/panels/trade_fixture.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"

namespace {

// Items of the table: timed with favour (341), used up at once with a once bit (353), the
// chance item (373), timed without effect (369); 342 is no item.
constexpr int kTimed = 341, kOnce = 353, kLuck = 373, kCharm = 369, kNoItem = 342;

// The report hook is a lambda that captures nothing, so its count lives here. SetUp puts it back
// to zero before each test.
int g_ft_used = 0;
int g_handler_calls = 0;
// Zero makes the fake handler refuse the use; any other value counts as done.
int32_t g_handler_result = 1;

// Sets shown only when it accepts, so a test can tell the flag the effect raised from whatever
// stood in the record before the call.
int32_t fake_handler(gm_Character*, ob_UseRecord* r) {
  ++g_handler_calls;
  if (g_handler_result) r->shown = 1;
  return g_handler_result;
}

// Copies the four bytes out instead of casting to a uint32_t pointer, because the field is reached
// by a byte offset in a packed record and need not be aligned.
uint32_t once_bits(const gm_Character* p) {
  uint32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + GM_CHR_ROUND_PERMITS, 4);
  return v;
}

void set_once_bits(gm_Character* p, uint32_t v) {
  std::memcpy(reinterpret_cast<uint8_t*>(p) + GM_CHR_ROUND_PERMITS, &v, 4);
}

// The row in ItemUse is also the index into ob_ItemHandlers. A prototype without an entry gives
// -1, so pass only items of the table when the result is used as an index.
int handler_row(int prototype) {
  int k = -1;
  ob_FindItemUseIndex(prototype, &k);
  return k;
}

struct ItemUseTest : trade::TradeTest {
  // A failed assertion in the base SetUp only leaves that function, hence the check before going
  // on. The handlers are emptied first so that a test starts with none but those it installs, and
  // the clock is set to 10:00 on day 0, from which the expiry tests count.
  void SetUp() override {
    TradeTest::SetUp();
    if (HasFatalFailure()) return;
    for (int k : {kTimed, kOnce, kLuck, kCharm, kNoItem}) gm_ObjProt(k)->klasse = 1;
    for (ob_ItemHandler& h : ob_ItemHandlers) h = nullptr;
    ob_InstallItemUseHooks();
    ob_ResetItemsAblauf();
    g_ft_used = 0;
    g_handler_calls = 0;
    g_handler_result = 1;
    gm_Hook.FTReportEvent = [](int32_t event, const void*, int32_t, int32_t) {
      if (event == OB_FT_ITEM_USED) ++g_ft_used;
    };
    npc = Person(5, 1);
    gm_CurrentDate = gm_Date{0, 10, 0, 0};
  }
  // The handler table is global: a fake handler left in it would be called by later tests.
  void TearDown() override {
    for (ob_ItemHandler& h : ob_ItemHandlers) h = nullptr;
    TradeTest::TearDown();
  }
  gm_Character* npc = nullptr;
};

TEST_F(ItemUseTest, TheTableEndsAtItsZeroRowAndFindsByPrototype) {
  EXPECT_EQ(ItemUse[OB_ITEM_USES].prototype, 0);
  int rows = 0;
  for (const ob_ItemUse* e = ItemUse; e->prototype; ++e) ++rows;
  EXPECT_EQ(rows, OB_ITEM_USES);
  // Starts at a value that neither a hit nor a miss gives, so the checks below prove that the
  // search wrote the index: 27 for a hit, -1 for a miss.
  int k = -2;
  const ob_ItemUse* e = ob_FindItemUseIndex(376, &k);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(k, 27);
  EXPECT_EQ(e->dauer, 180);
  EXPECT_EQ(e->gesetz, 23);
  EXPECT_EQ(e->once, 0x4000u);
  // The end row itself holds prototype 0, so the search has to stop there before comparing, or it
  // would return that row as a match.
  EXPECT_EQ(ob_FindItemUse(0), nullptr);
  EXPECT_EQ(ob_FindItemUseIndex(kNoItem, &k), nullptr);
  EXPECT_EQ(k, -1);
  // Goes through the hook that SetUp installed. Durations are in minutes: 5760 is four days.
  EXPECT_EQ(gm_Hook.ob_FindItemUse(347)->dauer, 5760);
}

struct UseCase {
  const char* name;
  int prototype;      // 0: no item in the record
  bool person;        // false: no person
  bool record;        // false: no record
  uint32_t bits;      // once bits before
  int handler;        // -1 none, else its result
  int32_t target;     // a target id the record names
  int32_t result;
  bool consumed;      // one piece fewer after the requests ran
  bool timed;         // the item runs its time
  uint32_t bits_after;
  int ft;             // tutorial reports
};

// The first five rows each break one condition and expect its own negative code; a refusal by the
// handler or a missing target gives 0 instead. In "handler done" the item's bit 0x2 joins the 0x1
// already there, giving 0x3, so earlier bits must survive. A timed item keeps both pieces, while
// one used up at once drops from 2 to 1.
const UseCase kCases[] = {
    {"no person", kTimed, false, true, 0, -1, -1, -1, false, false, 0, 0},
    {"no record", kTimed, true, false, 0, -1, -1, -2, false, false, 0, 0},
    {"no item", 0, true, true, 0, -1, -1, -3, false, false, 0, 0},
    {"no entry", kNoItem, true, true, 0, -1, -1, -4, false, false, 0, 0},
    {"once bit set", kOnce, true, true, 0x2, -1, -1, -5, false, false, 0x2, 0},
    {"handler refuses", kOnce, true, true, 0, 0, -1, 0, false, false, 0, 0},
    {"target gone", kOnce, true, true, 0, 1, 424242, 0, false, false, 0, 0},
    {"handler done", kOnce, true, true, 0x1, 1, -1, 1, true, false, 0x3, 1},
    {"no handler", kOnce, true, true, 0, -1, -1, 1, true, false, 0x2, 1},
    {"timed", kTimed, true, true, 0, -1, -1, 1, false, true, 0, 1},
    {"timed, no effect", kCharm, true, true, 0, -1, -1, 1, false, true, 0, 1},
};

class UseItem : public ItemUseTest, public ::testing::WithParamInterface<UseCase> {};

// The use itself returns its verdict at once, but the amounts, bits and times are compared after
// Pump, when the requests it made have run.
TEST_P(UseItem, ChecksThenRequests) {
  const UseCase& c = GetParam();
  set_once_bits(npc, c.bits);
  if (c.handler >= 0) {
    ob_ItemHandlers[handler_row(c.prototype)] = fake_handler;
    g_handler_result = c.handler;
  }
  // Two pieces, so that the object still exists after one is used up and its flags can be read.
  // The id is kept because the object is looked up afresh after the requests.
  gm_ObjektInst* item = c.prototype ? Put(npc->id, c.prototype, 2) : nullptr;
  const int32_t id = item ? item->id : -1;
  ob_UseRecord r;
  r.item = item;
  r.target = c.target;
  // A leftover value that the use must clear, even when it ends in an error. Only an accepting
  // handler in a use that succeeds may leave 1 here.
  r.shown = 7;
  EXPECT_EQ(ob_UseItem(c.person ? npc : nullptr, c.record ? &r : nullptr), c.result);
  if (c.record) {
    EXPECT_EQ(r.shown, c.handler == 1 && c.result == 1 ? 1 : 0) << "cleared first, then the effect's";
  }
  Pump();
  EXPECT_EQ(once_bits(npc), c.bits_after);
  EXPECT_EQ(g_ft_used, c.ft);
  if (c.prototype) {
    EXPECT_EQ(AmountIn(npc->id, c.prototype), c.consumed ? 1 : 2);
  }
  gm_ObjektInst* o = id != -1 ? gm_FindObjekt(id) : nullptr;
  if (o) {
    EXPECT_EQ(gm_ItemAktiv(o), c.timed ? 1 : 0);
    EXPECT_EQ(ob_HasActiveItem(npc, c.prototype), c.timed ? 1 : 0);
  }
  if (c.timed) {
    ASSERT_NE(o, nullptr);
    // No clock tick has run yet, so the remaining time is still the full duration and the stored
    // date is the moment of use.
    EXPECT_EQ(gm_ItemRest(o), ob_FindItemUse(c.prototype)->dauer);
    EXPECT_EQ(gm_ItemBenutzt(o), 1);
    const gm_Date d = gm_ItemDatum(o);
    EXPECT_EQ(gm_CompareDate(&d, &gm_CurrentDate), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UseItem, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UseCase>& i) {
                           // Test names may hold only letters, digits and underscores, so "timed,
                           // no effect" becomes "timed__no_effect".
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (ch == ' ' || ch == ',') ch = '_';
                           return n;
                         });

// The chance item works when this machine's draw reaches 0.66; it is used up and its once bit
// set either way, and the shared generator is not touched.
TEST_F(ItemUseTest, TheChanceItemDrawsFromTheLocalStream) {
  // Seeds are tried until one draw at or above the threshold and one below it have been seen, at
  // most 39 of them; the sum at the end shows that both outcomes were tested.
  int seen[2] = {0, 0};
  for (uint32_t seed = 1; seed < 40 && (!seen[0] || !seen[1]); ++seed) {
    rnd_LocalSeed(seed);
    const bool works = rnd_LocalGetFloat() >= OB_ITEM_LUCK_AT;
    if (seen[works ? 1 : 0]) continue;
    ++seen[works ? 1 : 0];
    // The previous outcome left bit 0x1000 set, and with it the next use would be refused with -5.
    set_once_bits(npc, 0);
    gm_ObjektInst* item = Put(npc->id, kLuck, 1);
    ob_UseRecord r;
    r.item = item;
    const uint32_t shared = rnd_GetState();
    // The look-ahead above consumed a draw. Seeding again with the same value makes the use see
    // that very number, so its success can be predicted.
    rnd_LocalSeed(seed);
    EXPECT_EQ(ob_UseItem(npc, &r), 1);
    EXPECT_EQ(r.success, works ? 1 : 0) << seed;
    EXPECT_EQ(rnd_GetState(), shared);
    Pump();
    EXPECT_EQ(AmountIn(npc->id, kLuck), 0);
    EXPECT_EQ(once_bits(npc), 0x1000u);
  }
  EXPECT_EQ(seen[0] + seen[1], 2);
}

TEST_F(ItemUseTest, ActiveItemQueriesLookAtTheFirstObjectOnly) {
  // The order of the two Put calls matters: the person's object has to come first in the table,
  // because the query by building stops at the first object of the prototype, whoever holds it.
  gm_ObjektInst* first = Put(npc->id, kTimed, 1);
  gm_ObjektInst* second = Put(stranger->id, kTimed, 1);
  gm_SetItemAktiv(second, 1);
  EXPECT_EQ(ob_HasActiveItem(npc, kTimed), 0);
  EXPECT_EQ(ob_HasActiveItem(stranger, kTimed), 1);
  gm_GebaeudeInst* geb = Building(trade::kWerk, npc);
  gm_SetItemGeb(second, geb->id);
  // The first object of the prototype in the table is the person's, which is not active.
  EXPECT_EQ(ob_HasActiveItemAt(geb, kTimed), 0);
  gm_SetItemAktiv(first, 1);
  gm_SetItemGeb(first, geb->id);
  EXPECT_EQ(ob_HasActiveItemAt(geb, kTimed), 1);
  EXPECT_EQ(ob_HasActiveItemAt(geb, kNoItem), 0);
  EXPECT_EQ(gm_Hook.ob_HasActiveItemAt(geb, kTimed), 1);
}

// Ticks of a minute each: the holder's slot comes up every 24 ticks.
void tick_minutes(int n) {
  for (int i = 0; i < n; ++i) {
    // The clock moves before the tick, so the tick works with the new minute and the date it
    // stores equals the current one afterwards.
    gm_AddTime(&gm_CurrentDate, 0, 1, 0);
    ob_ItemsAblauf();
  }
}

TEST_F(ItemUseTest, AThreeDayItemEndsAtTheFirstVisitPastThreeDays) {
  ASSERT_EQ(he_Init(), 0); // the expiry's message is an action
  gm_ObjektInst* item = Put(me->id, kTimed, 1);
  const int32_t id = item->id;
  ob_UseRecord r;
  r.item = item;
  r.shown = 0;
  gm_Hook.FTReportEvent = [](int32_t, const void*, int32_t, int32_t) {};
  // A handler that reports itself keeps the human player's result box shut.
  ob_ItemHandlers[handler_row(kTimed)] = fake_handler;
  ASSERT_EQ(ob_UseItem(me, &r), 1);
  Pump();
  ASSERT_EQ(ob_HasActiveItem(me, kTimed), 1);
  const gm_Date end{3, 10, 0, 0};
  gm_Date last_visit{};
  // Runs 4320 ticks. The slots of the first batch are visited at minutes 1, 25 and so on up to
  // 4297, which leaves 4320 - 4297 = 23 minutes. The next visit, at minute 4321, brings the rest
  // to -1 and ends the item.
  while (gm_CompareDate(&gm_CurrentDate, &end) < 0) {
    tick_minutes(1);
    // The index is the start of the next batch, so this value after a tick means that the tick
    // covered the slots from 0 on.
    if (ob_ItemsAblaufIndex() == OB_ITEMS_PER_TICK) last_visit = gm_CurrentDate; // slot 1 was in this tick
  }
  ASSERT_EQ(ob_HasActiveItem(me, kTimed), 1) << "still active at 10:00 three days on";
  const gm_Date used{0, 10, 0, 0};
  EXPECT_EQ(gm_ItemRest(gm_FindObjekt(id)), 4320 - gm_DiffMinutes(&used, &last_visit));
  int ticks = 0;
  // The limit of 48 ticks, two full rounds, keeps the loop from hanging if the item does not
  // expire.
  while (ob_HasActiveItem(me, kTimed) && ticks < 48) {
    tick_minutes(1);
    ++ticks;
  }
  EXPECT_EQ(ob_ItemsAblaufIndex(), OB_ITEMS_PER_TICK) << "it ended in the tick that visited its slot";
  EXPECT_LE(ticks, 24);
  EXPECT_LT(gm_ItemRest(gm_FindObjekt(id)), 0);
  const gm_Date stored = ob_ItemsAblaufTick();
  EXPECT_EQ(gm_CompareDate(&stored, &gm_CurrentDate), 0);
  // Taken before Pump, while the requests of the expiry are still queued, so the difference shows
  // the message they create.
  const int32_t actions = he_LiveCount;
  Pump();
  EXPECT_EQ(AmountIn(me->id, kTimed), 0) << "the holder's machine used it up";
  EXPECT_EQ(he_LiveCount, actions + 1) << "the human holder's message";
  he_FreeAll();
  he_Exit();
}

TEST_F(ItemUseTest, TwentyFourTicksVisitEverySlot) {
  std::vector<int32_t> ids;
  for (int s = 0; s < GM_MAX_CHARACTERS; ++s) {
    // Slots already taken by the fixture keep their character; the empty ones get one, so that
    // every slot has an active item to visit.
    gm_Character* c = gm_CharacterAt(uint16_t(s));
    if (!c) c = Person(uint16_t(s), 3);
    gm_ObjektInst* o = Put(c->id, kOnce, 1); // used up at once: a visit only clears its flag
    gm_SetItemAktiv(o, 1);
    const int32_t id = o->id;
    ids.push_back(id);
  }
  auto active = [&] {
    int n = 0;
    for (int32_t id : ids) n += gm_ItemAktiv(gm_FindObjekt(id)) ? 1 : 0;
    return n;
  };
  for (int t = 1; t <= 24; ++t) {
    ob_ItemsAblauf();
    // Each tick must clear exactly one batch: a slot skipped or visited twice would shift the
    // count at that tick. After 24 ticks the index is back at 0.
    EXPECT_EQ(active(), GM_MAX_CHARACTERS - t * OB_ITEMS_PER_TICK) << t;
  }
  EXPECT_EQ(ob_ItemsAblaufIndex(), 0);
}

// The count-down changes the shared fields alike whoever the local player is, with none too;
// what a machine requests for its own holders stays in its queue here.
TEST_F(ItemUseTest, CopiesWithDifferentLocalPlayersKeepEqualChecksums) {
  stranger->kind = 7;
  for (gm_Character* p : {me, stranger, npc}) {
    gm_ObjektInst* o = Put(p->id, kCharm, 1);
    // With 72 ticks each slot is visited three times, at ticks t, t + 24 and t + 48. The last
    // falls at tick 49 or later, past the 30 minutes, so all three items have ended by then.
    gm_SetItemRest(o, 30);
    gm_SetItemAktiv(o, 1);
    gm_SetItemDatum(o, gm_CurrentDate);
  }
  gm_Character* players[] = {me, stranger, nullptr};
  // Byte copies: the records are packed.
  std::vector<uint8_t> people(sizeof gm_Characters), objects(sizeof(gm_ObjektInst) * GM_MAX_OBJEKTE);
  std::memcpy(people.data(), gm_Characters, people.size());
  std::memcpy(objects.data(), lpObjekteINST, objects.size());
  const gm_Date start = gm_CurrentDate;
  uint32_t crc[3] = {};
  for (int k = 0; k < 3; ++k) {
    // Each run starts from the same people, objects, clock and slot index. Without this the second
    // run would begin with items already ended. The kinds are set after the copy, which would
    // overwrite them.
    std::memcpy(gm_Characters, people.data(), people.size());
    std::memcpy(lpObjekteINST, objects.data(), objects.size());
    gm_CurrentDate = start;
    me->kind = k == 0 ? 6 : 7;
    stranger->kind = k == 1 ? 6 : 7;
    gm_CurrentPlayer = players[k];
    ob_ResetItemsAblauf();
    tick_minutes(24 * 3);
    crc[k] = gm_StateCrc();
    for (gm_Character* p : {me, stranger, npc}) EXPECT_EQ(ob_HasActiveItem(p, kCharm), 0) << k;
  }
  EXPECT_EQ(crc[0], crc[1]);
  EXPECT_EQ(crc[0], crc[2]);
}

// ---- the inventory and the use dialog by clicks ----

struct InventoryClicks : ItemUseTest {
  // The forms are written before the file system is started again over the directory. The texts
  // are saved in the order of the id list, and TearDown walks the same list to put them back.
  void SetUp() override {
    ItemUseTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(formw_WriteFile((dir + "/forms/panel/inventory_2.form").c_str(),
                                formw_Build({boxt::text_window(253, 244)}, 2)));
    ASSERT_TRUE(formw_WriteFile((dir + "/forms/panel/useobj.form").c_str(),
                                formw_Build({boxt::text_window(420, 240), boxt::sub_window(16, 16, 388, 208)}, 2)));
    vfs_exit(0);
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    for (int id : {OB_TXT_USE_ASK, OB_TXT_USE_AGAIN, OB_TXT_THROW_AWAY, OB_TXT_NOT_USABLE}) saved.push_back(txt_Texts[id]);
    // Each bracketed answer becomes a button in text order, so button 0 is Use and button 1 is
    // Away; the click scripts rely on these numbers.
    txt_Texts[OB_TXT_USE_ASK] = "%s %s %s %ia[Use] %in[Away]";
    txt_Texts[OB_TXT_USE_AGAIN] = "%s %ia[Use] %in[Away]";
    txt_Texts[OB_TXT_THROW_AWAY] = "%s %s %ia[Yes] %in[No]";
    txt_Texts[OB_TXT_NOT_USABLE] = "%s %ia[OK]";
    // Replaces the hook of the base fixture, so it has to count the used items as well as record
    // the inventory's phases.
    gm_Hook.FTReportEvent = [](int32_t event, const void*, int32_t phase, int32_t) {
      if (event == OB_FT_ITEM_USED) ++g_ft_used;
      if (event == OB_FT_INVENTORY) g_inventory_phases.push_back(phase);
    };
    g_inventory_phases.clear();
    ob_ItemHandlers[handler_row(kTimed)] = fake_handler; // reports itself: no result box
  }
  void TearDown() override {
    int k = 0;
    for (int id : {OB_TXT_USE_ASK, OB_TXT_USE_AGAIN, OB_TXT_THROW_AWAY, OB_TXT_NOT_USABLE}) txt_Texts[id] = saved[k++];
    ItemUseTest::TearDown();
  }
  // The slot's icon, as large as the goods' pictures, which this data set lacks.
  static const d2_Obj* slot_icon(int prototype) {
    // Null means that no slot shows the prototype at the moment. The scripts treat this as "not
    // yet" and try again on a later call.
    for (int n = 0; n < OB_INVENTAR_SLOTS; ++n) {
      const gm_ObjektInst* o = ob_InventarObjekt(n, nullptr);
      d2_Obj* icon = o && o->prototype == prototype ? d2_GetObj(ob_InventarSlots[n].handle) : nullptr;
      if (!icon) continue;
      icon->width = icon->height = 32;
      return icon;
    }
    return nullptr;
  }
  static int shown_count() {
    int n = 0;
    for (int k = 0; k < OB_INVENTAR_SLOTS; ++k) n += ob_InventarObjekt(k, nullptr) ? 1 : 0;
    return n;
  }
  // The k-th answer button of the newest open form window 1.
  static const d2_Obj* dialog_button(const char* form_name, int k) {
    const d2_Form* found = nullptr;
    for (const d2_Form& f : d2_Forms)
      if (f.in_use && std::strcmp(f.name, form_name) == 0) found = &f;
    // Window 1 exists only in a form with at least two windows; otherwise there is no window to
    // search for the button.
    const d2_Win* w = found && found->window_count > 1 ? d2_GetWin(found->windows[1]) : nullptr;
    return answer(w, k);
  }
  std::vector<const char*> saved;
  static inline std::vector<int32_t> g_inventory_phases;
};

TEST_F(InventoryClicks, AClickOnAnItemUsesItAndItsIconTurnsOff) {
  ASSERT_EQ(he_Init(), 0); // the expiry's message is an action
  gm_ObjektInst* item = Put(me->id, kTimed, 1);
  const int32_t id = item->id;
  bool disabled = false, money_hidden = false;
  int step = 0;
  // The script is called again and again while the inventory runs its own loop. Each step waits
  // until what it needs is on screen, acts once and moves on, so it does not depend on how many
  // frames a dialog takes to open.
  boxt::g_script = [&](int32_t) {
    switch (step) {
    case 0:
      if (const d2_Obj* o = slot_icon(kTimed)) {
        money_hidden = shown_count() == 3; // the timed item and the two goods, never the money
        click(o);
        step = 1;
      }
      break;
    case 1:
      if (const d2_Obj* b = dialog_button("panel\\useobj", 0)) {
        click(b);
        step = 2;
      }
      break;
    case 2:
      // The test body is still inside ob_OpenInventory, so the requests must be run from here or
      // the item would not become active while the inventory is open.
      Pump(); // the requests of the use
      if (ob_HasActiveItem(me, kTimed)) {
        const d2_Obj* o = slot_icon(kTimed);
        if (o && o->disabled) {
          disabled = true;
          right_click();
          step = 3;
        }
      }
      break;
    default:
      break;
    }
  };
  Put(me->id, kNoItem, 2);
  Put(me->id, trade::kWare, 1);
  ob_OpenInventory();
  EXPECT_TRUE(money_hidden);
  EXPECT_TRUE(disabled);
  EXPECT_EQ(ob_InventarWin, -1);
  EXPECT_EQ(g_handler_calls, 1);
  EXPECT_EQ(g_ft_used, 1);
  EXPECT_EQ(gm_ItemAktiv(gm_FindObjekt(id)), 1);
  EXPECT_EQ(g_inventory_phases, (std::vector<int32_t>{0, 1}));
}

TEST_F(InventoryClicks, ASeventhObjectWaitsForAFreeSlot) {
  const int protos[] = {kTimed, kNoItem, kOnce, kLuck, kCharm, trade::kWare, trade::kWare2};
  for (int p : protos) Put(me->id, p, 1);
  int before = -1, after = -1;
  int step = 0, waiting = 0;
  // Which object is left without a slot is found by its missing icon rather than assumed. The one
  // sold must be a shown one, so the choice switches to the timed item when the usual candidate is
  // the one waiting.
  boxt::g_script = [&](int32_t) {
    if (step == 0 && shown_count() == OB_INVENTAR_SLOTS) {
      before = shown_count();
      for (int p : protos)
        if (!slot_icon(p)) waiting = p;
      const int leaving = waiting == kNoItem ? kTimed : kNoItem;
      ASSERT_NE(waiting, 0);
      cm_RequestSellObjekt(-1, me->id, int16_t(leaving), 1, 0, 0);
      Pump();
      step = 1;
    } else if (step == 1 && slot_icon(waiting)) {
      after = shown_count();
      right_click();
      step = 2;
    }
  };
  ob_OpenInventory();
  EXPECT_EQ(before, OB_INVENTAR_SLOTS);
  EXPECT_EQ(after, OB_INVENTAR_SLOTS);
}

TEST_F(InventoryClicks, TheThrowAwayAreaGivesThePickedPiecesToNobody) {
  Put(me->id, kOnce, 3);
  int step = 0;
  boxt::g_script = [&](int32_t) {
    switch (step) {
    case 0:
      if (const d2_Obj* o = slot_icon(kOnce)) {
        click(o);
        step = 1;
      }
      break;
    case 1:
      if (const d2_Obj* b = dialog_button("panel\\useobj", 1)) {
        // The picked amount is set on each slot that has a handle; with a single kind of item in
        // the inventory this reaches the one that matters.
        for (const ob_InventarSlot& s : ob_InventarSlots)
          if (s.handle >= 0) d2_SetObjValue(s.handle, 0, 3, 1); // one piece picked
        click(b);
        step = 2;
      }
      break;
    case 2:
      if (const d2_Obj* yes = answer(form_win("Messagebox", 0, true), 0)) {
        click(yes);
        step = 3;
      }
      break;
    case 3:
      Pump();
      // Waits for both the closed question and the smaller amount, since the piece leaves only
      // when its request has run.
      if (!form("Messagebox") && AmountIn(me->id, kOnce) < 3) {
        right_click();
        step = 4;
      }
      break;
    default:
      break;
    }
  };
  ob_OpenInventory();
  EXPECT_EQ(step, 4);
  Pump();
  EXPECT_EQ(AmountIn(me->id, kOnce), 2) << "the piece picked went to nobody";
  EXPECT_EQ(once_bits(me), 0u) << "nothing was used";
  EXPECT_EQ(g_ft_used, 0);
}

} // namespace
