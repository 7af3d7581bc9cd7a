// Building helpers, the item check, the price situation and the privilege dispatcher's
// stand-in answers.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "actions/he.h"
#include "ai/ai.h"
#include "ai/amt_bauen.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_items.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "platform/vfs.h"
#include "tests/ai/ai_fixture.h"
#include "town/prv.h"

namespace {

constexpr uint8_t kAllocHe = 28; // the action request command

// The market pointer and the hooks are globals that outlive a test, so TearDown clears them before
// the base fixture goes down.
class Bauen : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    p = Person(1, 500, 5);
  }
  void TearDown() override {
    gm_SetMarktGebaeude(nullptr);
    gm_ResetHooks();
    Ai::TearDown();
  }
  // Everything but x and the serial stays zero, so the distance between two of these objects is
  // just the difference of their x values. It returns a copy, so the caller has to keep it in a
  // local, since the site lists hold pointers.
  static d3_Object Site(float x, uint32_t serial) {
    d3_Object o;
    std::memset(&o, 0, sizeof o);
    o.pos = {x, 0.0f, 0.0f};
    o.serial = serial;
    return o;
  }
  gm_Character* p = nullptr;
};

TEST_F(Bauen, TheSiteIsNearestTheHomeOnTwoDrawsInThreeElseTheMarketOrAnyFreeOne) {
  // With the home at 0 the distances are 100, 2000 and 5000. From the market at 5050 they are
  // 4950, 3050 and 50. Each anchor thus has one clear nearest site, and "far" is nearest to
  // neither.
  d3_Object near_home = Site(100.0f, 1), far = Site(2000.0f, 2), at_market = Site(5000.0f, 3);
  // The hole sits in the middle and the nearest site is not first, so neither stopping at a null
  // nor taking the first entry would pass.
  d3_Object* sites[4] = {&far, nullptr, &near_home, &at_market};
  d3_Object home_obj = Site(0.0f, 10), market_obj = Site(5050.0f, 11);

  // Neither home nor market: a random listed site, never a hole.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    ai_SeedRnd(seed);
    EXPECT_NE(amt_ChooseBauplatz(p, sites, 4), nullptr) << seed;
  }
  // The market only: its nearest site, whatever the first draw says.
  gm_GebProt(cms::kAnders)->klasse = GM_MARKT_KLASSE;
  gm_GebaeudeInst* markt = Building(cms::kAnders, nullptr);
  gm_SetGeb3DObjekt(markt, &market_obj);
  gm_SetMarktGebaeude(markt);
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    ai_SeedRnd(seed);
    EXPECT_EQ(amt_ChooseBauplatz(p, sites, 4), &at_market) << seed;
  }
  // With a home: the first draw decides between home and market.
  gm_GebaeudeInst* home = Building(cms::kVilla, p);
  gm_SetGeb3DObjekt(home, &home_obj);
  gm_SetWohnsitz(p, home);
  int near = 0;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    ai_SeedRnd(seed);
    const bool home_draw = ai_Rnd(3) != 0;
    // Peeking at the first draw used it up. Seeding again with the same value makes the function
    // see that same draw, so the test can predict the branch: 1 or 2 means home, 0 means market.
    ai_SeedRnd(seed);
    d3_Object* got = amt_ChooseBauplatz(p, sites, 4);
    EXPECT_EQ(got, home_draw ? &near_home : &at_market) << seed;
    near += home_draw;
  }
  // Guards the loop itself: a count strictly between 0 and 30 shows that the seeds reached both
  // branches.
  EXPECT_GT(near, 0);
  EXPECT_LT(near, 30);
  // Both 3D objects are locals of this test, while the buildings last into the fixture's TearDown.
  // Detaching them avoids leaving dangling pointers behind.
  gm_SetGeb3DObjekt(home, nullptr);
  gm_SetGeb3DObjekt(markt, nullptr);

  // Null is the answer both for a list of nothing but holes and for a count of 0, even when the
  // array behind that count holds sites.
  d3_Object* holes[3] = {};
  EXPECT_EQ(amt_ChooseBauplatz(p, holes, 3), nullptr);
  EXPECT_EQ(amt_ChooseBauplatz(p, sites, 0), nullptr);
}

TEST_F(Bauen, PermissionToBuild) {
  // Prototype 4 as a dwelling of level 3, 2 of level 2 (the fixture's residence).
  gm_GebProt(cms::kWerk2)->klasse = 2;
  gm_GebProt(cms::kWerk2)->level = 3;
  gm_GebProt(cms::kVilla)->level = 2;
  // Prototype 5 as a dwelling of level 3 too: it needs privilege 5 (title 3).
  constexpr int kWohnung5 = 5;
  gm_GebProt(kWohnung5)->klasse = 2;
  gm_GebProt(kWohnung5)->level = 3;
  gm_GebaeudeInst* home = Building(cms::kVilla, p);
  // The home sets the bar at level 2. A dwelling must lie above it: the villa's own level 2 is
  // refused, while level 3 can pass.
  gm_SetWohnsitz(p, home);
  struct Case {
    const char* what;
    uint8_t need_kind;
    int prototype;
    int expect;
  };
  const Case cases[] = {
      {"a need of another kind", 4, cms::kVilla, 0},
      {"no such prototype", 5, 0, 0},
      {"a prototype beyond the table", 5, 9999, 0},
      {"a negative prototype", 5, -5, 0},
      {"a dwelling not above the home", 5, cms::kVilla, 0},
      {"dwelling 5 without its privilege", 5, kWohnung5, 0},
      {"a workshop the profession does not allow", 5, cms::kWerk1, 0},
  };
  for (const Case& c : cases) {
    am_PlanNeed need{};
    need.kind = c.need_kind;
    need.w[0] = c.prototype;
    // With the last argument false no site is searched for, so the target may be null here.
    EXPECT_EQ(amt_CanBauen(p, &need, nullptr, false), c.expect) << c.what;
  }
  // Title 3 holds privilege 5; every living person holds privilege 1 or has outgrown it.
  am_PlanNeed wohnung{};
  wohnung.kind = 5;
  wohnung.w[0] = kWohnung5;
  p->titel = 3;
  EXPECT_EQ(amt_CanBauen(p, &wohnung, nullptr, false), 1);
  // Prototype 4 passes with title 3 and again with title 0 below, so unlike prototype 5 it does
  // not hang on the title.
  wohnung.w[0] = cms::kWerk2;
  EXPECT_EQ(amt_CanBauen(p, &wohnung, nullptr, false), 1);
  p->titel = 0;
  EXPECT_EQ(amt_CanBauen(p, &wohnung, nullptr, false), 1);
  // A workshop that lists the person's profession.
  const uint8_t beruf = gm_GetBerufId(gm_GetGebKlasseBeruf(4), 1);
  ASSERT_NE(beruf, 0);
  p->beruf = beruf;
  gm_GebProt(cms::kWerk1)->berufe[0] = int8_t(beruf);
  // A precondition of the case, not its subject: if the profession did not fit the workshop, a
  // refusal below would say nothing about amt_CanBauen. The check takes the person's slot, not the
  // pointer.
  ASSERT_EQ(gm_CheckBerufGebaeude(cms::kWerk1, p->slot), 1);
  am_PlanNeed werk{};
  werk.kind = 5;
  werk.w[0] = cms::kWerk1;
  EXPECT_EQ(amt_CanBauen(p, &werk, nullptr, false), 1);

  // A dwelling above the home with no privilege needed: yes without a site; with the site
  // search asked for, no free site means no.
  gm_GebProt(cms::kHaus)->klasse = 2;
  gm_GebProt(cms::kHaus)->level = 3;
  am_PlanNeed need{};
  need.kind = 5;
  need.w[0] = cms::kHaus;
  am_PlanTarget target{};
  EXPECT_EQ(amt_CanBauen(p, &need, &target, false), 1);
  EXPECT_EQ(amt_CanBauen(p, &need, &target, true), 0);
  // A failed site search must leave the target untouched, so kind is still the 0 it was
  // initialised with.
  EXPECT_EQ(target.kind, 0);
}

TEST_F(Bauen, TheConstructionRequestCarriesPayerPrototypeCostSiteAndGroup) {
  Record(kAllocHe, false);
  gm_CurrentDate = {};
  // A round other than 0 lets the start date in the request be told from a merely zeroed one.
  gm_CurrentDate.round = 7;
  d3_Object site = Site(120.0f, 7);
  // The request carries pos plus offset: (120, 0, 0) + (0, 5, -3) gives the (120, 5, -3) expected
  // below.
  site.offset = {0.0f, 5.0f, -3.0f};
  ASSERT_EQ(amt_RequestGebaeudeBau(p, cms::kAnders, &site), 1);
  EXPECT_EQ(amt_RequestGebaeudeBau(p, cms::kWerk1, &site), 0); // no group file
  EXPECT_EQ(amt_RequestGebaeudeBau(p, cms::kAnders, nullptr), 0);
  Pump();
  std::vector<ait::Seen> seen = Of(kAllocHe);
  // Three calls were made but one command arrives, so the two refused calls sent nothing.
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_GE(seen[0].payload.size(), sizeof(HE_request));
  HE_request r;
  // The payload is a plain byte buffer. Its size is asserted first, then it is copied into a real
  // struct instead of being read through a cast pointer.
  std::memcpy(&r, seen[0].payload.data(), sizeof r);
  EXPECT_EQ(r.type, 13);
  EXPECT_EQ(r.person_id, 500);
  EXPECT_EQ(r.owner, 500);
  EXPECT_EQ(r.flags, 2);
  EXPECT_EQ(r.start_date.round, 7);
  int32_t w[3];
  // Layout of the data block as read here: payer, prototype and cost as three 32-bit words from
  // byte 0, the position at 40, the angles at 56 and the group name at 68. The sender and whoever
  // reads the request must agree on these offsets.
  std::memcpy(w, r.data, sizeof w);
  EXPECT_EQ(w[0], 500);
  EXPECT_EQ(w[1], cms::kAnders);
  EXPECT_EQ(w[2], eval_GetBaukosten(p, cms::kAnders));
  float pos[3], angles[3];
  std::memcpy(pos, r.data + 40, sizeof pos);
  std::memcpy(angles, r.data + 56, sizeof angles);
  EXPECT_FLOAT_EQ(pos[0], 120.0f);
  EXPECT_FLOAT_EQ(pos[1], 5.0f);
  EXPECT_FLOAT_EQ(pos[2], -3.0f);
  EXPECT_FLOAT_EQ(angles[0], 0.0f);
  EXPECT_FLOAT_EQ(angles[2], 0.0f);
  // The asterisk is part of the string that is sent; the comparison is literal, not a pattern
  // match.
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data + 68), "gebaeude/*gb_ANDERS.ogr");

  // Without the plain group file the variant "_A" is taken.
  FILE* f = std::fopen((dir + "scene/gebaeude/stadt/gb_WERK1_A.ogr").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("group", f);
  std::fclose(f);
  // The file system is started again on the same folder once the new file is written and closed.
  // The kWerk1 request that returned 0 above then returns 1.
  ASSERT_EQ(vfs_init((dir + "scene").c_str(), VFS_MODE_KEEPCASE), 1);
  // Drops the first request from the record, so that the count of 1 below stands for the new one
  // alone.
  ait::g_seen.clear();
  ASSERT_EQ(amt_RequestGebaeudeBau(p, cms::kWerk1, &site), 1);
  Pump();
  seen = Of(kAllocHe);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(seen[0].payload.data() + offsetof(HE_request, data) + 68),
               "gebaeude/*gb_WERK1_A.ogr");

  // The method's execute asks for a kind-5 need and a kind-12 target, and for the site to
  // be still free (none is listed here).
  am_PlanNeed need{};
  need.kind = 5;
  need.w[0] = cms::kAnders;
  am_PlanTarget target{};
  target.kind = 12;
  target.w[0] = 7;
  target.w[1] = 1;
  // Here both kinds fit, so the refusal comes from the site lookup. The second call fails on the
  // target's kind.
  EXPECT_EQ(amt_ExecGebaeudeBauen(p, &need, &target), 0);
  target.kind = 4;
  EXPECT_EQ(amt_ExecGebaeudeBauen(p, &need, &target), 0);
}

// Gives one building a slot list of two rooms with their pieces: a skipped entry, a room, A, B,
// the second room, then A again. A piece belongs to the room listed before it, so the order of the
// list matters.
class Ausbau : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    owner = Person(1, 500, 5);
    // Object prototypes: 20 a room, 21 and 22 pieces of it, 23 a second room, 24 skipped.
    gm_ObjProt(kRoom)->klasse = 2;
    gm_ObjProt(kRoom2)->klasse = 2;
    gm_ObjProt(kSkip)->klasse = 33;
    gm_ObjProt(kA)->klasse = 1;
    gm_ObjProt(kB)->klasse = 1;
    gm_GebaeudeProt* gp = gm_GebProt(cms::kWerk1);
    const int16_t slots[] = {kSkip, kRoom, kA, kB, kRoom2, kA};
    gp->slot_count = sizeof slots / sizeof slots[0];
    for (int i = 0; i < gp->slot_count; ++i) {
      gp->slots[i] = slots[i];
      // Cleared so that no slot carries a requirement except the one set for B below.
      gp->slot_werte[i][0] = gp->slot_werte[i][1] = 0;
    }
    // Slot 1 now reads as 0x8014, which is negative as an int16_t. Used unmasked it would not name
    // prototype 20.
    gp->slots[1] |= int16_t(0x8000); // made with the building: the flag is masked off
    gp->slot_werte[3][0] = kA;       // B needs A
    gp->raeume = 2;
    geb = Building(cms::kWerk1, owner);
  }
  static constexpr int kRoom = 20, kA = 21, kB = 22, kRoom2 = 23, kSkip = 24;
  gm_Character* owner = nullptr;
  gm_GebaeudeInst* geb = nullptr;
};

// The search keeps no progress of its own: each step creates the piece just found, and the next
// call works out what is missing from the objects that stand. A room_id of -1 means the piece goes
// into the building itself, otherwise it is the id of the room that takes it.
TEST_F(Ausbau, TheNextExtensionFollowsTheListRoomByRoom) {
  int proto = 0;
  int32_t room_id = 0;
  // No room yet: the first room, for the building itself.
  ASSERT_EQ(amt_FindNextAusbau(&proto, &room_id, geb), 1);
  EXPECT_EQ(proto, kRoom);
  EXPECT_EQ(room_id, -1);
  gm_ObjektInst* room = gm_CreateObjekt(geb->id, kRoom, 1);
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(amt_FindNextAusbau(&proto, &room_id, geb), 1);
  EXPECT_EQ(proto, kA); // B waits for A
  const int32_t room_of = room->id;
  EXPECT_EQ(room_id, room_of);
  ASSERT_NE(gm_CreateObjekt(room->id, kA, 1), nullptr);
  ASSERT_EQ(amt_FindNextAusbau(&proto, &room_id, geb), 1);
  EXPECT_EQ(proto, kB);
  ASSERT_NE(gm_CreateObjekt(room->id, kB, 1), nullptr);
  ASSERT_EQ(amt_FindNextAusbau(&proto, &room_id, geb), 1);
  EXPECT_EQ(proto, kRoom2);
  EXPECT_EQ(room_id, -1);
  // The room limit reached (the entrance hall not counted): nothing more.
  ASSERT_NE(gm_CreateObjekt(geb->id, 253, 1), nullptr);
  gm_ObjProt(253)->klasse = 2;
  // With the limit lowered to 1 and kRoom standing, the second room that was offered a moment ago
  // is no longer offered.
  gm_GebProt(cms::kWerk1)->raeume = 1;
  EXPECT_EQ(amt_FindNextAusbau(&proto, &room_id, geb), 0);
  EXPECT_EQ(amt_FindNextAusbau(&proto, &room_id, nullptr), 0);
}

TEST_F(Ausbau, ACraftedSlotCountStopsAtTheTable) {
  gm_GebaeudeProt* gp = gm_GebProt(cms::kWerk1);
  // Filled with skipped entries, the table offers nothing that could end the walk early, so the
  // walk runs until its bound stops it.
  for (int i = 0; i < GM_PROT_SLOTS; ++i) gp->slots[i] = kSkip;
  gp->slot_count = 255;
  int proto = 0;
  int32_t room_id = 0;
  EXPECT_EQ(amt_FindNextAusbau(&proto, &room_id, geb), 0);
  // The last valid slot must still be reached, which shows that the bound does not cut the table
  // one entry short.
  gp->slots[GM_PROT_SLOTS - 1] = kA;
  ASSERT_EQ(amt_FindNextAusbau(&proto, &room_id, geb), 1);
  EXPECT_EQ(proto, kA);
}

// A stand-in item-use table: prototype, duration, law, strength, once bit.
using Use = ob_ItemUse;
const Use kUses[] = {{31, 0, -1, 2.5f, 0x40, nullptr}, {32, 0, -1, 1.0f, 0x80, nullptr}, {33, 0, -1, 3.0f, 0, nullptr},
                     {35, 0, -1, 1.0f, 0x20, nullptr}};
// The hook's lambda captures nothing, so the active item has to reach it through a global.
// TearDown sets it back to 0, which stands for no active item in these tests.
int32_t g_active = 0;

class Items : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    p = Person(1, 500, 5);
    for (int k : {30, 31, 32, 33, 35}) gm_ObjProt(k)->klasse = 12;
    gm_ObjProt(1)->klasse = 9;
    // Returns a pointer into the static table, or null for a prototype without a use, as with 30
    // and 34.
    gm_Hook.ob_FindItemUse = [](int prototype) -> const ob_ItemUse* {
      for (const Use& u : kUses)
        if (u.prototype == prototype) return &u;
      return nullptr;
    };
    gm_Hook.ob_HasActiveItem = [](const gm_Character*, int prototype) { return prototype == g_active ? 1 : 0; };
  }
  void TearDown() override {
    g_active = 0;
    gm_ResetHooks();
    Ai::TearDown();
  }
  gm_Character* p = nullptr;
};

TEST_F(Items, EachWantedItemIsHeldUsableOrBlocked) {
  EXPECT_FLOAT_EQ(amt_ItemUseStrength(&kUses[0]), 2.5f);
  ASSERT_NE(gm_CreateObjekt(p->id, 1, 300), nullptr); // money: not counted
  // An amount of 2 in one object: the held count below is 4 for the four item objects, not 5 for
  // the pieces in them.
  gm_ObjektInst* plain = gm_CreateObjekt(p->id, 33, 2);
  gm_ObjektInst* once_used = gm_CreateObjekt(p->id, 32, 1);
  gm_ObjektInst* no_use = gm_CreateObjekt(p->id, 30, 1);
  gm_ObjektInst* active = gm_CreateObjekt(p->id, 31, 1);
  ASSERT_TRUE(plain && once_used && no_use && active);
  g_active = 31;
  // The bit of 31, 0x40, stays clear, so that item is blocked by being active and not by an
  // earlier use.
  p->werte4[1] = 0x80 | 0x20; // once bits of 32 and 35 used
  // State and id start at 9, a value no result has, so an entry the check failed to write would
  // show up.
  amt_ItemWunsch list[] = {{33, 9, 9}, {32, 9, 9}, {30, 9, 9}, {31, 9, 9}, {35, 9, 9}, {34, 9, 9}};
  amt_ItemZahlen counts{};
  ASSERT_EQ(amt_CheckItems(p, 6, list, &counts), 1);
  struct Expect {
    int32_t state, id;
  };
  // 33 can be used again and again, so it is usable. 32 has its once bit spent, 30 has no use and
  // 31 is active. 35 is not held, yet its spent bit still makes it -1, with no id. 34 is neither
  // held nor blocked and gets 0.
  const Expect expect[] = {{2, plain->id}, {-1, once_used->id}, {-1, no_use->id},
                           {-1, active->id}, {-1, -1}, {0, -1}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(list[k].state, expect[k].state) << list[k].prototype;
    EXPECT_EQ(list[k].id, expect[k].id) << list[k].prototype;
  }
  EXPECT_EQ(counts.held, 4);
  // Items 32, 30, 31 and 35. Since 35 counts without being held, usable and unusable add up to 5
  // and not to the 4 held; 34 is in none of the counts.
  EXPECT_EQ(counts.unusable, 4);
  EXPECT_EQ(counts.usable, 1);
  EXPECT_EQ(amt_CheckItems(nullptr, 6, list, &counts), 0);
}

class Preise : public ait::Ai {};

TEST_F(Preise, TheGoodsOfAJoineryAgainstTheirBasePrices) {
  gm_ObjProt(341)->preis = 10; // 320 at condition 100
  gm_ObjProt(342)->preis = 20; // 640
  gm_MarktWare* w = gm_Maerkte[sv_CurrentStadt].waren;
  w[0].ware = 341;
  // The fraction shows where the price is cut: the market price is stored as 480, and the ratio is
  // 480 / 320 = 1.5, not the 1.5016 that 480.5 would give.
  w[0].preis = 480.5f;
  w[1].ware = 342;
  w[1].preis = 320.0f;
  amt_PreisLage rec{};
  rec.prototype = 41;
  ASSERT_EQ(amt_GetWarenPreisLage(&rec), 1);
  EXPECT_EQ(rec.count, 2);
  EXPECT_EQ(rec.waren[0], 341);
  EXPECT_EQ(rec.markt[0], 480);
  EXPECT_EQ(rec.basis[0], 320);
  EXPECT_FLOAT_EQ(rec.verhaeltnis[0], 1.5f);
  EXPECT_FLOAT_EQ(rec.verhaeltnis[1], 0.5f);
  // Highest and lowest are indexes into the record's own lists, not ware numbers. They follow the
  // ratios 1.5 and 0.5, whose mean is 1.0.
  EXPECT_EQ(rec.hoechste, 0);
  EXPECT_EQ(rec.niedrigste, 1);
  EXPECT_FLOAT_EQ(rec.mittel, 1.0f);
  for (uint8_t proto : {uint8_t(0), uint8_t(5), uint8_t(255)}) {
    amt_PreisLage none{};
    none.prototype = proto;
    EXPECT_EQ(amt_GetWarenPreisLage(&none), 0) << int(proto);
  }
  EXPECT_EQ(amt_GetWarenPreisLage(nullptr), 0);
  // The market table is global, so the two entries written here are wiped for the tests that
  // follow.
  std::memset(w, 0, 2 * sizeof *w);
}

// Needs no fixture, since the character is a zeroed local. The numbers 1 and 45 get a real answer
// while -1 and 46 are errors. A privilege that is merely not held gives PRV_NICHT, which callers
// can tell from the PRV_FEHLER of a bad call.
TEST(Privileges, TheDispatcherRefusesBadNumbersAndGivesTheTitleRight) {
  gm_Character c{};
  c.kind = 5;
  PrvEvent e{};
  e.event = PRV_BESCHREIBEN;
  EXPECT_EQ(prv_Dispatch(-1, &c, &e), PRV_FEHLER);
  EXPECT_EQ(prv_Dispatch(46, &c, &e), PRV_FEHLER);
  EXPECT_EQ(prv_Dispatch(1, nullptr, &e), PRV_FEHLER);
  EXPECT_EQ(prv_Dispatch(1, &c, &e), PRV_GEHALTEN); // title 0
  EXPECT_EQ(prv_Dispatch(45, &c, &e), PRV_NICHT);   // no office
}

} // namespace
