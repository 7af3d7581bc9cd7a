// The job dialogs of the thieves' den, the robbers' camp, the guard house and the dungeon in
// the actions' small world with the real command layer looped back: the refusals in their
// order (none sends anything), how many highlighted persons each job takes, the den's limits,
// the ransom, a second ambush at one spot, joining a running attack, the bribe group without
// the money, and the cell's spot. The map, the confirm form, the boxes and the bar are fakes
// that answer at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_types.h"
#include "engine3d/d3_types.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/lc_diebe.h"
#include "locations/lc_kerker.h"
#include "panels/lc_diebe.h"
#include "panels/lc_kerker.h"
#include "panels/lc_raeuber.h"
#include "panels/lc_wache.h"
#include "panels/ob_frame.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_playerbar.h"
#include "tests/actions/he_world.h"
#include "town/amt.h"

namespace {

// The digit in the kDen and kZiel names is the building's level as Prototypes() sets it: kDen3 has
// level 3, kZiel7 level 7. The level tests rely on that pairing.
constexpr int kDen1 = 60, kDen2 = 61, kDen3 = 62, kZiel1 = 63, kZiel2 = 64, kZiel7 = 65, kLager = 66, kWache = 67;

// What the fakes saw.
struct Seen {
  std::vector<int32_t> boxes;
  std::vector<int32_t> dialogs;  // the confirm forms' texts
  std::vector<int32_t> closes;   // the close counts their go asked for
  // Filled by the sv_ChangePlayerHE fake alone. A join sent as a command shows up in Requests()
  // instead, which is how the attack test tells the two ways apart.
  std::vector<std::pair<uint16_t, HE*>> joined;
  int maps = 0;
  bool master_away = false;
  std::vector<uint16_t> bar;  // the player bar's persons in order
  ob_KartenWahl pick;         // what the map picks, once
  std::vector<std::string> registered;
} g;

int32_t box(const io_TextRef& text, int32_t, const io_Arg*, int32_t) {
  g.boxes.push_back(text.id);
  return 0;
}
// Presses go at once with the caller's ctx, so whatever the dialog requests is already queued when
// the dialog function returns. The value go returns is kept as the close count.
int32_t confirm(const char*, io_TextRef text, std::span<const io_Arg>, int, lc_GoFn go, void* ctx) {
  g.dialogs.push_back(text.id);
  g.closes.push_back(go(ctx, 0));
  return 1;
}
// Runs the callback before returning, so a job that opens the map goes through its whole target
// step inside one call. The count lets the refusal test prove that the map stayed shut.
ob_KartenWahl map(int32_t, const ob_TargetFilter*, const io_TextRef&, ob_KartenFn callback) {
  ++g.maps;
  if (callback) callback(g.pick, g.pick.building);
  return {};
}
// Lists persons whether highlighted or not and reads the mark at the time of the call. After
// Highlight(7) the ten thieves are listed, the first seven with selected 1, as far as max allows.
int32_t bar(uint16_t* slots, uint8_t* selected, int32_t max) {
  int32_t n = 0;
  for (uint16_t s : g.bar) {
    if (n >= max) break;
    slots[n] = s;
    selected[n] = sv_Highlight[s];
    ++n;
  }
  return n;
}
void change(gm_GebaeudeInst*, gm_ObjektInst*, uint16_t slot, HE* action) { g.joined.push_back({slot, action}); }
bool away(const gm_GebaeudeInst*) { return g.master_away; }
d3_Object g_spot{};
d3_Object* register_spot(const char* name, int32_t, int32_t) {
  g.registered.push_back(name);
  return &g_spot;
}

// Ten thieves in slots 10 to 19, a level-1 den run by slot 30 and a level-1 target run by slot 31.
// The functions that take a picked target get no job building as argument; they work for
// lc_JobGebaeude, so a test for another house must change that global first.
class Jobs : public hew::World {
 public:
  void Prototypes(fx_ProtoSet* s) override {
    const struct {
      int index;
      uint8_t klasse, level;
    } geb[] = {{kDen1, 4, 1},  {kDen2, 4, 2},  {kDen3, 4, 3},   {kZiel1, 5, 1},
               {kZiel2, 5, 2}, {kZiel7, 5, 7}, {kLager, 16, 1}, {kWache, 19, 1}};
    for (const auto& b : geb) fx_SetGebaeude(s, b.index, b.klasse, "Haus")->level = b.level;
    fx_SetObjekt(s, LC_OBJ_INFORMATION, 2, "Pergament");
  }
  void SetUp() override {
    World::SetUp();
    // A fatal failure in World::SetUp() only leaves that function, so without this check the lines
    // below would build on a world that was not set up.
    if (HasFatalFailure()) return;
    // g and sv_Highlight are globals that outlive a fixture. Without the reset, boxes or
    // highlights of one test would count in the next.
    g = {};
    std::memset(sv_Highlight, 0, GM_MAX_CHARACTERS);
    gm_Hook.sv_MessageBox = box;
    gm_Hook.ob_ChooseGebaeudeOnMap = map;
    gm_Hook.sv_PlayerBarWorkers = bar;
    gm_Hook.sv_ChangePlayerHE = change;
    gm_Hook.sv_CheckMeisterAbwesend = away;
    lc_JobDialog = confirm;
    // Both handlers of each job type are the keep handler, so an action stays in the table after
    // it is made and Of() can find it.
    for (int t : std::initializer_list<int>{LC_HE_EINBRUCH, LC_HE_GEB_SPIONAGE, LC_HE_ANGRIFF, LC_HE_UEBERFALL,
                                            LC_HE_SCHUTZGELD, LC_HE_RAUBZUG, LC_HE_STREIFE, LC_HE_RAZZIA,
                                            LC_HE_BETRIEBS_PRUEFUNG, LC_HE_UMLAND_PATROL,
                                            LC_HE_KERKER_MEISTER_BESTECHEN, LC_HE_TASCHENDIEB, LC_HE_ENTFUEHREN})
      he_Register(t, hew::keep, hew::keep);
    // The slots rise with the index, so thieves[i] sits in slot 10 + i. The tests depend on this
    // order when they expect the first n thieves to be the ones taken.
    for (uint16_t s = 10; s < 20; ++s) thieves.push_back(Alive(s));
    master = Alive(30);
    den = Building(kDen1, master);
    target = Building(kZiel1, Alive(31));
    lc_JobGebaeude = den;
  }
  void TearDown() override {
    // The dialog pointer is global too; the real function goes back so that later tests do not
    // press go through the fake.
    lc_JobDialog = lc_RunJobDialog;
    // The den belongs to the world that is torn down below, so the pointer must not outlast it.
    lc_JobGebaeude = nullptr;
    std::memset(sv_Highlight, 0, GM_MAX_CHARACTERS);
    World::TearDown();
  }
  gm_Character* Alive(uint16_t slot) {
    gm_Character* p = Mensch(slot, 1);
    p->active = 1;
    return p;
  }
  gm_GebaeudeInst* Building(int prototype, gm_Character* op) {
    gm_GebaeudeInst* b = gm_CreateGebaeude(prototype, op->slot);
    EXPECT_NE(b, nullptr);
    return b;
  }
  // The first n thieves highlighted (and listed in the bar in slot order).
  void Highlight(int n) {
    // Thieves from n on are set to 0, so a new call replaces the former selection. The bar is only
    // appended to: a second call without clearing g.bar lists each thief twice.
    for (int i = 0; i < int(thieves.size()); ++i) {
      sv_Highlight[thieves[size_t(i)]->slot] = i < n ? 1 : 0;
      g.bar.push_back(thieves[size_t(i)]->slot);
    }
  }
  // A running action of the type made at once (its handlers keep it).
  HE* Running(uint8_t type, int32_t person, int32_t owner, std::initializer_list<std::pair<int, int32_t>> data,
              uint8_t flags = 2) {
    HE_request r;
    lc_NewRequest(&r, type, person, flags);
    r.owner = owner;
    // The offsets count bytes in the type data, not 32-bit fields. The copy is unchecked, so
    // offset + 4 must stay within the data.
    for (auto [offset, v] : data) std::memcpy(r.data + offset, &v, 4);
    // Creates the action directly, past the command layer. It exists without a Pump() and leaves
    // nothing in Requests(), which the refusal test needs to be empty.
    HE* a = he_Create(&r);
    EXPECT_NE(a, nullptr);
    return a;
  }
  gm_Character* Me() { return player; }
  gm_ObjektInst* Put(int32_t holder, int prototype, int32_t amount) { return Obj(holder, prototype, amount); }
  static bool NoneHighlighted() {
    for (int s = 0; s < GM_MAX_CHARACTERS; ++s)
      if (sv_Highlight[s]) return false;
    return true;
  }
  std::vector<gm_Character*> thieves;
  gm_Character* master = nullptr;
  gm_GebaeudeInst* den = nullptr;
  gm_GebaeudeInst* target = nullptr;
};

// Seven lies between the limits. The break-in takes all seven, the raid and the camp's attack take
// the first six and show box 5630, and the patrol takes four without a box. The highlights must go
// for those left out as well.
TEST_F(Jobs, EachJobTakesItsLimitOfSevenHighlightedAndClearsThem) {
  struct Case {
    const char* what;
    int32_t (*run)(gm_GebaeudeInst* target);
    uint8_t type;
    int taken;          // person ids filled
    int in_data;        // guard ids in the type data from byte 24
    int32_t limit_box;  // the box telling the limit, 0 none
  };
  const Case cases[] = {
      {"break-in: 8 at most", [](gm_GebaeudeInst* t) { return lc_EinbruchZiel({}, t); }, LC_HE_EINBRUCH, 7, 0, 0},
      {"raid: 6 and the box", [](gm_GebaeudeInst* t) { return lc_RazziaZiel({}, t); }, LC_HE_RAZZIA, 6, 0, 5630},
      {"patrol: 4 in its type data", [](gm_GebaeudeInst* t) { return lc_StreifeZiel({}, t); }, LC_HE_STREIFE, 0, 4, 0},
      {"the camp's attack: 6 of the bar", [](gm_GebaeudeInst* t) { return lc_AngriffDialog({}, t); }, LC_HE_ANGRIFF, 6,
       0, 5630},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g.boxes.clear();
    g.bar.clear();
    Highlight(7);
    EXPECT_EQ(c.run(target), 1);
    EXPECT_TRUE(NoneHighlighted());
    // The job has only queued its command so far; the action appears in the table once the command
    // comes back.
    Pump();
    const std::vector<HE*> made = Of(c.type);
    ASSERT_EQ(made.size(), 1u);
    const HE* a = made[0];
    // Unused places must hold -1. In the raid, place 5 is the sixth thief and place 6 is already
    // -1. The patrol leaves them all at -1, since its guards stand in the type data.
    for (int i = 0; i < HE_PARTICIPANTS; ++i)
      EXPECT_EQ(int32_t(a->participant[i]), i < c.taken ? int32_t(thieves[size_t(i)]->id) : -1) << i;
    for (int i = 0; i < c.in_data; ++i)
      EXPECT_EQ(he_GetData32(a, LC_STREIFE_WACHEN + 4 * i), int32_t(thieves[size_t(i)]->id));
    EXPECT_EQ(he_GetData32(a, 0), int32_t(target->id));
    if (c.limit_box)
      EXPECT_EQ(g.boxes, std::vector<int32_t>{c.limit_box});
    else
      EXPECT_TRUE(g.boxes.empty());
    he_Free(made[0]);  // out of the next case's way
  }
}

TEST_F(Jobs, TheRefusalsComeInTheirOrderAndSendNothing) {
  gm_GebaeudeInst* big = Building(kZiel2, Alive(32));
  gm_GebaeudeInst* den2 = Building(kDen2, Alive(33));
  gm_GebaeudeInst* house = Building(kWache, Alive(34));
  struct Case {
    const char* what;
    void (*arrange)(Jobs& t);
    int32_t (*run)(Jobs& t);
    int32_t box;  // 0: none of ours
    int maps;
  };
  // The cases store plain function pointers, and only lambdas without captures convert to those.
  // Statics can be used without a capture, so the buildings are handed over this way.
  static gm_GebaeudeInst *s_big, *s_den2, *s_house;
  s_big = big, s_den2 = den2, s_house = house;
  const Case cases[] = {
      {"den: master away, no map", [](Jobs& t) { g.master_away = true, t.Highlight(1); },
       [](Jobs& t) { return lc_Einbruch(t.den); }, 0, 0},
      {"break-in: nobody highlighted", [](Jobs&) {}, [](Jobs& t) { return lc_EinbruchZiel({}, t.target); }, 5618, 0},
      {"break-in: a protected target",
       [](Jobs& t) {
         t.Highlight(1);
         t.target->status |= 0x100; // the protection paid
       },
       [](Jobs& t) { return lc_EinbruchZiel({}, t.target); }, 5791, 0},
      {"break-in: a target above the den's level", [](Jobs& t) { t.Highlight(1); },
       [](Jobs&) { return lc_EinbruchZiel({}, s_big); }, 5620, 0},
      {"spying: the store of information is full",
       [](Jobs& t) {
         // Three scrolls about s_big and one running spying on den make four pieces, which fills
         // the level-2 den. The target is neither of these two buildings, so all four count. The
         // highlighted thief keeps the "nobody" refusal from coming first.
         t.Highlight(1);
         lc_JobGebaeude = s_den2;
         for (int i = 0; i < 3; ++i)
           gm_SetInt32(t.Put(s_den2->id, LC_OBJ_INFORMATION, 1)->class_data, LC_SCROLL_GEB, int32_t(s_big->id));
         t.Running(LC_HE_GEB_SPIONAGE, t.Me()->id, -1, {{0, int32_t(t.den->id)}});
       },
       [](Jobs& t) { return lc_SpionageZiel({}, t.target); }, 5641, 0},
      {"attack: nobody in the bar", [](Jobs&) {}, [](Jobs& t) { return lc_AngriffZiel({}, t.target); }, 5718, 0},
      {"guard: master away", [](Jobs& t) { g.master_away = true, t.Highlight(1); },
       [](Jobs&) { return lc_Razzia(s_house); }, 0, 0},
      {"guard: nobody highlighted", [](Jobs&) { lc_JobGebaeude = s_house; },
       [](Jobs& t) { return lc_StreifeZiel({}, t.target); }, 5739, 0},
      {"inspection: the target refuses",
       [](Jobs& t) {
         t.Highlight(1);
         lc_JobGebaeude = s_house;
         t.target->flags[1] |= LC_GEB_KEINE_PRUEFUNG;
       },
       [](Jobs& t) { return lc_BetriebspruefungZiel({}, t.target); }, 7345, 0},
      {"camp: protection money with nobody", [](Jobs&) {}, [](Jobs& t) { return lc_SchutzgeldDialog({}, t.target); },
       5766, 0},
      {"camp: a raid on a protected target",
       [](Jobs& t) {
         t.Highlight(1);
         t.target->status |= 0x100; // the protection paid
       },
       [](Jobs& t) { return lc_RaubzugDialog({}, t.target); }, 5791, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts afresh: this also takes back master_away, and the lines below undo the job
    // building, the target's flag and its protection that an earlier case may have set.
    g = {};
    lc_JobGebaeude = den;
    target->flags[1] = 0;
    target->status = 0;
    // An entry with type 0 is free and is skipped. A spying left over from its case would
    // otherwise still run in the cases after it.
    for (HE& a : he_Table)
      if (a.type) he_Free(&a);
    c.arrange(*this);
    EXPECT_EQ(c.run(*this), 0);
    EXPECT_EQ(g.boxes, c.box ? std::vector<int32_t>{c.box} : std::vector<int32_t>{});
    EXPECT_EQ(g.maps, c.maps);
    // Looked at without a Pump(), so a command that was sent would still be waiting here.
    EXPECT_TRUE(Requests().empty()) << "a refusal sent a command";
    std::memset(sv_Highlight, 0, GM_MAX_CHARACTERS);
  }
}

// Each den level is tried at its edge: level 1 reaches targets of level 1 but not 2, level 2
// reaches 2 but not 7, and level 3 reaches 7. A null den allows nothing.
TEST_F(Jobs, TheDensLevelLimitsTheBreakInTargets) {
  struct Case {
    int den, target;
    int allowed;
  };
  const Case cases[] = {
      {kDen1, kZiel1, 1}, {kDen1, kZiel2, 0}, {kDen2, kZiel2, 1}, {kDen2, kZiel7, 0}, {kDen3, kZiel7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.den * 100 + c.target);
    gm_GebaeudeInst* d = Building(c.den, Alive(40));
    gm_GebaeudeInst* t = Building(c.target, Alive(41));
    EXPECT_EQ(eval_CheckDiebesvobraLevel(d, t), c.allowed);
  }
  EXPECT_EQ(eval_CheckDiebesvobraLevel(nullptr, target), 0);
}

// The count is the scrolls about buildings other than the target, plus running spyings on
// buildings that no such scroll covers. Traced: three scrolls about other and one about the target
// give 3, a spying on other leaves it at 3, and a spying on den makes it 4.
TEST_F(Jobs, TheInformationLimitCountsScrollsAboutOthersAndSpyingsOnNoneOfThem) {
  gm_GebaeudeInst* d = Building(kDen2, Alive(40));
  gm_GebaeudeInst* other = Building(kZiel1, Alive(41));
  for (int i = 0; i < 3; ++i)
    gm_SetInt32(Obj(d->id, LC_OBJ_INFORMATION, 1)->class_data, LC_SCROLL_GEB, int32_t(other->id));
  gm_SetInt32(Obj(d->id, LC_OBJ_INFORMATION, 1)->class_data, LC_SCROLL_GEB, int32_t(target->id));  // about the target
  EXPECT_EQ(lc_CountInformationen(d, target), 3);
  Running(LC_HE_GEB_SPIONAGE, int32_t(player->id), -1,
          {{0, int32_t(other->id)}});  // its scrolls' building: no new piece
  EXPECT_EQ(lc_CountInformationen(d, target), 3);
  Running(LC_HE_GEB_SPIONAGE, int32_t(player->id), -1, {{0, int32_t(den->id)}});
  EXPECT_EQ(lc_CountInformationen(d, target), 4);
  Highlight(1);
  lc_JobGebaeude = d;
  EXPECT_EQ(lc_SpionageZiel({}, target), 0) << "4 pieces fill a level-2 den";
  EXPECT_EQ(g.boxes, std::vector<int32_t>{5641});
}

// The share is 2 % per counted day up to three, 10 % from the fourth on, and nothing at 0. Wealth
// above the cap drawn with r is replaced by the cap drawn with r2. With r 0.0 the cap is 1200000,
// so 1300000 lies above it; r2 1.0 then gives 2000000, and 2 % of that is 40000, more than his own
// wealth would give.
TEST_F(Jobs, TheRansomFollowsTheCaptivityCounterAndTheCappedWealth) {
  struct Case {
    int32_t wealth, counter;
    double r, r2;
    int32_t ransom;
  };
  const Case cases[] = {
      {100000, 1, 0.5, 0.5, 2000},  // one day: 2 %
      {100000, 2, 0.5, 0.5, 4000},   {100000, 3, 0.5, 0.5, 6000}, {100000, 4, 0.5, 0.5, 10000},
      {100000, 9, 0.5, 0.5, 10000},  {100000, 0, 0.5, 0.5, 0},    {5000000, 1, 0.0, 0.0, 24000},  // capped at 1200000
      {1300000, 1, 0.5, 1.0, 26000},  // below the cap of r: his own wealth
      {1300000, 1, 0.0, 1.0, 40000},  // above the cap of r: the cap of r'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wealth * 10 + c.counter);
    EXPECT_EQ(lc_CalcLoesegeld(c.wealth, c.counter, c.r, c.r2), c.ransom);
  }
}

TEST_F(Jobs, ASecondAmbushAtTheSameSpotRequestsNothingAndCloses) {
  gm_GebaeudeInst* camp = Building(kLager, Alive(40));
  lc_JobGebaeude = camp;
  d3_Object spot{};
  // The name has 40 characters. The comparison below reads LC_UEBERFALL_NAME - 1 of them, so a
  // name used here must not be shorter than that.
  std::snprintf(spot.name, sizeof spot.name, "%s", "dummy_UEBERFALL_AM_FLUSS_BEI_DER_BRUECKE");
  ob_KartenWahl pick;
  pick.object = &spot;
  Highlight(2);
  EXPECT_EQ(lc_UeberfallDialog(pick, nullptr), 1);
  // The first ambush has to be in the table before the second attempt, and only executing the
  // command puts it there.
  Pump();
  ASSERT_EQ(Of(LC_HE_UEBERFALL).size(), 1u);
  const HE* a = Of(LC_HE_UEBERFALL)[0];
  EXPECT_EQ(int32_t(a->character_id), int32_t(gm_CharacterAt(camp->betreiber)->id));
  EXPECT_EQ(a->data[LC_UEBERFALL_NAME - 1], 0) << "the name is cut with its terminator inside the field";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->data)), std::string(spot.name, LC_UEBERFALL_NAME - 1));
  Highlight(2);
  // The result is 0 and nothing is queued, yet go still asks for one close and clears the
  // highlights, so the player is not left in an open dialog.
  EXPECT_EQ(lc_UeberfallDialog(pick, nullptr), 0);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(g.closes, (std::vector<int32_t>{1, 1}));
  EXPECT_TRUE(NoneHighlighted());
  // The pick holds a pointer to spot, so writing a new name here changes what the next call picks.
  std::snprintf(spot.name, sizeof spot.name, "%s", "dummy_UEBERFALL_WALD");
  EXPECT_EQ(lc_UeberfallDialog(pick, nullptr), 1) << "another spot";
}

// The selected join the running attack: at once when it lives on this machine alone (as the
// order makes it), by command when every machine keeps it.
TEST_F(Jobs, AnAttackOnATargetAlreadyAttackedAddsTheSelectedToIt) {
  // With flags 1 the action lives on this machine alone and the thieves join through the hook.
  // With flags 2 each join goes out as a command, so that the other machines follow.
  for (uint8_t flags : {uint8_t(1), uint8_t(2)}) {
    SCOPED_TRACE(int(flags));
    g.joined.clear();
    g.bar.clear();
    HE* running = Running(LC_HE_ANGRIFF, int32_t(master->id), int32_t(den->id),
                          {{0, int32_t(target->id)}, {4, int32_t(den->id)}}, flags);
    Highlight(2);
    EXPECT_EQ(lc_AngriffZiel({}, target), 1);
    std::vector<std::pair<int32_t, int32_t>> sent;
    for (const cm_Command& c : Requests()) {
      EXPECT_EQ(c.type, 71);
      // Type 71 carries the person's id at byte 16 and the action's serial at byte 20. The hook
      // gets a slot and a pointer instead, which would mean nothing on another machine.
      sent.emplace_back(cm_Get32(&c, 16), cm_Get32(&c, 20));
    }
    if (flags == 1) {
      EXPECT_TRUE(sent.empty());
      ASSERT_EQ(g.joined.size(), 2u);
      EXPECT_EQ(g.joined[0], std::make_pair(thieves[0]->slot, running));
      EXPECT_EQ(g.joined[1], std::make_pair(thieves[1]->slot, running));
    } else {
      EXPECT_TRUE(g.joined.empty());
      EXPECT_EQ(sent, (std::vector<std::pair<int32_t, int32_t>>{{int32_t(thieves[0]->id), running->serial},
                                                                {int32_t(thieves[1]->id), running->serial}}));
    }
    // The local attack must go, or the second pass would find two attacks on the same target. The
    // one with flags 2 stays and is one of the two counted at the end.
    if (flags == 1) he_Free(running);
  }
  // Joining asks for two closes, while a new ambush asks for one. The list is not cleared between
  // the passes, so it holds one entry for each.
  EXPECT_EQ(g.closes, (std::vector<int32_t>{2, 2}));
  // Another target is a new attack.
  gm_GebaeudeInst* other = Building(kZiel1, Alive(41));
  Highlight(1);
  EXPECT_EQ(lc_AngriffZiel({}, other), 1);
  Pump();
  EXPECT_EQ(Of(LC_HE_ANGRIFF).size(), 2u);
}

TEST_F(Jobs, TheBribeGroupWithoutTheMoneyChangesNothing) {
  gm_Character* jailer = Alive(50);
  Obj(jailer->id, evt::kGeld, 10);
  const int32_t before = eval_GetSlotGeld(jailer->slot);
  // Sending succeeds even though the player cannot pay. The shortage only takes effect when the
  // group is executed, and then the payment and the action must both fail to happen.
  ASSERT_GE(lc_SendBestechung(player, jailer, LC_BESTECHEN_START), 0);
  Pump();
  EXPECT_TRUE(Of(LC_HE_KERKER_MEISTER_BESTECHEN).empty());
  EXPECT_EQ(eval_GetSlotGeld(jailer->slot), before);
  Obj(player->id, evt::kGeld, 1000);
  ASSERT_GE(lc_SendBestechung(player, jailer, LC_BESTECHEN_START), 0);
  Pump();
  ASSERT_EQ(Of(LC_HE_KERKER_MEISTER_BESTECHEN).size(), 1u);
  const HE* a = Of(LC_HE_KERKER_MEISTER_BESTECHEN)[0];
  // The action runs on the jailer, and the briber's id is in the type data at byte 0. Byte 8 holds
  // the amount from ob_ReadGeld(), the same sum the jailer gains, not the constant passed to the
  // call.
  EXPECT_EQ(int32_t(a->character_id), int32_t(jailer->id));
  EXPECT_EQ(he_GetData32(a, 0), int32_t(player->id));
  EXPECT_EQ(he_GetData32(a, 8), ob_ReadGeld(LC_BESTECHEN_START));
  EXPECT_EQ(eval_GetSlotGeld(jailer->slot), before + ob_ReadGeld(LC_BESTECHEN_START));
}

// handlung_byte decides: at 0 the frame returns the plain screen word and registers no spot, at 2
// it returns the cell word and registers the bribe spot. The free case runs first, while
// g.registered is still empty.
TEST_F(Jobs, TheCellShowsNoSpotToAFreePlayer) {
  gm_Hook.RegisterStatusText = register_spot;
  player->handlung_byte = 0;
  EXPECT_EQ(lc_KerkerZelleFrame(den), LC_WORD_SCREEN);
  EXPECT_TRUE(g.registered.empty());
  player->handlung_byte = 2;
  EXPECT_EQ(lc_KerkerZelleFrame(den), LC_WORD_ZELLE);
  EXPECT_EQ(g.registered, std::vector<std::string>{"contact_BESTECHEN"});
}

}  // namespace
