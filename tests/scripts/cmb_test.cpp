// Combat on one machine with the single-player command layer as the loop-back stream: the
// weapon operations, the free-cell search with the blocked border, the master's execution
// pass with a figure fake (pending rule, hit roll, fight-back, hit and run, the end test),
// hits and damage (poison, bombs, craters, actions to fighters out of the fight) and hostile
// fighter and action commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_cutscene.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/model_records.h"
#include "tests/fixtures/proto_writer.h"
#include "units/net/net.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "platform/inp.h"
#include "units/d2.v1/d2_input.h"

namespace {

constexpr int kSide = 64;
constexpr int kWare = 20, kLagerGeb = 16;
constexpr float kCell = 10.0f;

d3sm_Cell g_cells[kSide * kSide];
uint8_t g_heights[kSide * kSide];
d3sm_SuperMap g_grid;
ch_Character g_figs[CMB_COMBAT_CHARS];
d3_Object g_objs[CMB_COMBAT_CHARS];
std::vector<std::string> g_walks; // "name x y" of every walk executed

d3_Vec3 cell_pos(int32_t x, int32_t y) { return {float(x) * kCell, 0.0f, -float(y) * kCell}; }

class Combat : public testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_StartCore();
    m_init(1024);
    tb_Reset();
    dir = ftree_MakeTemp("vobra_cmb");
    ASSERT_FALSE(dir.empty());
    vfs_init(dir.c_str(), VFS_MODE_UPPER);
    nt_Reset();
    cm_Start();
    cm_RegisterCommands();
    gm_Reset();
    auto set = std::make_unique<fx_ProtoSet>();
    fx_ClearProtos(set.get());
    fx_SetObjekt(set.get(), 1, 9, "Gulden");
    // The loot's goods, stores, the cart and its cargo, and the robbers' camp.
    fx_SetObjekt(set.get(), kWare, 1, "Holz")->preis = 3;
    fx_SetObjekt(set.get(), 278, 8, "Beute");
    fx_SetObjekt(set.get(), 42, 8, "Lager");
    fx_SetObjekt(set.get(), 477, 2, "Ladung");
    fx_SetObjekt(set.get(), 308, 2, "Karren");
    fx_SetGebaeude(set.get(), kLagerGeb, 16, "Raeuberlager");
    const struct {
      int index;
      const char* name;
    } weapons[] = {{340, "Knueppel"}, {342, "Kampfstab"}, {344, "Streitkolben"}, {350, "Pistole"}, {352, "Armbrust"},
                   {366, "Giftdolch"}, {370, "Stilett"},   {372, "Bombe"},     {374, "Feuertopf"}, {377, "Bier"}};
    for (const auto& w : weapons) fx_SetObjekt(set.get(), w.index, 1, w.name);
    ASSERT_TRUE(fx_WriteProtos(set.get(), (dir + "/").c_str()));
    ASSERT_EQ(gm_Open((dir + "/").c_str()), 0);
    gm_ClearCharacters();
    cm_ResetRequests();
    cm_SeedLocalStream(7);
    rnd_LocalSeed(7);
    gm_ResetHooks();
    d3_ResetHooks();
    cut_Init();
    cmb_Reset();
    cut_NextId = 0;
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    g_walks.clear();
    // A figure fake: walks arrive at once, nothing else is queued.
    d3_Hook.ch_FindByName = [](const char* name) -> ch_Character* {
      for (int i = 0; i < CMB_COMBAT_CHARS; ++i)
        if (cmb_Seiten[i].figure && std::strcmp(g_objs[i].name, name) == 0) return cmb_Seiten[i].figure;
      return nullptr;
    };
    d3_Hook.ch_AddAction = [](ch_Character* f, int32_t, int32_t x, int32_t y, int32_t) -> ch_Action* {
      g_walks.push_back(std::string(f->object->name) + " " + std::to_string(x) + " " + std::to_string(y));
      const d3_Vec3 at = cell_pos(x, y);
      d3_SetObjectPos(f->object, &at);
      static ch_Action queued;
      return &queued;
    };
    // The walk grid: every cell free ground.
    for (d3sm_Cell& c : g_cells) c = {}, c.terrain = D3SM_DEFAULT;
    std::memset(g_heights, 0, sizeof g_heights);
    g_grid = {};
    g_grid.cell_x = kCell;
    g_grid.height_scale = 1.0f;
    g_grid.cell_z = -kCell;
    g_grid.n = kSide;
    g_grid.cells = g_cells;
    g_grid.heights = g_heights;
    g_grid.kind = D3SM_WALK_GRID;
    cmb_Raster = &g_grid;
    cmb_ZellGroesse = kCell * 1.1f;
    local = fx_Person(1, 6);
    rival = fx_Person(2, 7);
    local->active = rival->active = 100;
    gm_CurrentPlayer = local;
    // The raid: the rival attacks, the player defends; the player's machine is the master.
    uint8_t req[CUT_INSTANZ_SIZE] = {};
    cut = cut_AllocCutscene(req);
    ASSERT_NE(cut, nullptr);
    cut_NextId++;
    cut->teilnehmer[cut->count++] = rival->id;
    cut->teilnehmer[cut->count++] = local->id;
    cut->master = local->id;
    cut_Current = cut;
    cmb_Cutscene = cut;
    cut->type = 3;
    cut_ResetAnswers(cut);
    cmb_Angreifer = rival;
    cmb_Verteidiger = local;
    cmb_ResetKampf();
  }
  void TearDown() override {
    cmb_Reset();
    cut_Init();
    d3_ResetHooks();
    gm_ResetHooks();
    gm_CurrentPlayer = nullptr;
    main_GameMode = 0;
    nt_Socket = -1;
    gm_ClearCharacters();
    cm_Close();
    nt_Reset();
    gm_Reset();
    d3_StartCore();
    vfs_exit(0);
    m_shutdown();
    err_Stop();
    ftree_Remove(dir);
  }
  static void Pump() {
    for (int i = 0; i < 8; ++i) gm_Hook.sv_PollCommands();
  }
  // A grown person (vitality 100) with a talent and, unless 0, a weapon with charges.
  gm_Character* Person(uint16_t slot, uint8_t talent, int16_t weapon, int32_t charges = 15) {
    gm_Character* p = fx_Person(slot, 3);
    p->active = 100;
    p->age = 30;
    p->vitalitaet[0] = 50.0f;
    p->vitalitaet[3] = 100.0f;
    p->vitalitaet[4] = 20.0f;
    p->talente[3] = talent;
    if (weapon) {
      gm_ObjektInst* o = fx_Put(p->id, weapon, 1);
      if (o) gm_SetInt32(o->class_data, CMB_LADUNG, charges);
    }
    return p;
  }
  // The person's copy in slot i with a figure at the cell on the leader's side.
  cmb_CombatChar* Fighter(int i, gm_Character* p, gm_Character* leader, int32_t x, int32_t y) {
    cmb_CombatChar* c = &cmb_CombatChars[i];
    std::memcpy(static_cast<gm_Character*>(c), p, sizeof(gm_Character));
    g_figs[i] = {};
    g_objs[i] = {};
    g_objs[i].type = D3_TYPE_MESH;
    g_objs[i].pos = cell_pos(x, y);
    std::snprintf(g_objs[i].name, sizeof g_objs[i].name, "cmb_%i", int(p->id));
    g_figs[i].object = &g_objs[i];
    g_figs[i].universe = d3_CurrentUniversePtr;
    cmb_Seiten[i] = {&g_figs[i], nullptr, leader, 0, 0, 0};
    cmb_UpdateAktive();
    return c;
  }
  // A cart's cargo container (the cart brings one).
  static gm_ObjektInst* Cargo(gm_ObjektInst* cart) {
    gm_ObjektInst* c = gm_FindInListe(gm_Children(cart), 477);
    return c ? c : fx_Put(cart->id, 477, 1);
  }
  cmb_Kaempfer* Order(int info, cmb_CombatChar* f, uint8_t order) {
    cmb_Kaempfer* k = cmb_GetKaempfer(&cut_Infos[info], f->id);
    EXPECT_NE(k, nullptr);
    k->order = order;
    k->pending = -1;
    return k;
  }
  std::string dir;
  gm_Character* local = nullptr;
  gm_Character* rival = nullptr;
  cut_Cutscene* cut = nullptr;
};

// ---- weapons ----

TEST_F(Combat, WeaponsByPrototypeFirstWeaponChargesAndFactor) {
  // The table's prototypes, the rows' kinds and ranges as the fight reads them.
  struct Row {
    int16_t prototype;
    uint8_t kind;
    float range, factor;
  };
  const Row rows[] = {{340, 0, 80.0f, 0.5f}, {342, 0, 80.0f, 0.8f}, {344, 0, 80.0f, 1.0f}, {370, 0, 80.0f, 0.8f},
                      {366, 0, 80.0f, 0.8f}, {372, 2, 200.0f, 0.9f}, {374, 2, 200.0f, 0.9f}, {350, 1, 400.0f, 0.7f},
                      {352, 1, 600.0f, 0.7f}};
  uint16_t slot = 10;
  for (const Row& r : rows) {
    const cmb_Waffe* w = cmb_GetWaffe(r.prototype);
    ASSERT_NE(w, nullptr) << r.prototype;
    EXPECT_EQ(w->kind, r.kind) << r.prototype;
    EXPECT_FLOAT_EQ(w->range, r.range) << r.prototype;
    gm_Character* p = Person(slot++, 100, r.prototype);
    EXPECT_FLOAT_EQ(cmb_GetWaffenFaktor(p), gm_GetTalent(p, 3) * r.factor) << r.prototype;
  }
  EXPECT_EQ(cmb_GetWaffe(377), nullptr);
  EXPECT_EQ(cmb_GetWaffe(0), cmb_BareHands());
  gm_Character* bare = Person(slot++, 100, 0);
  EXPECT_FLOAT_EQ(cmb_GetWaffenFaktor(bare), gm_GetTalent(bare, 3) * 0.3f);
  // Health scales it: half the vitality, half the strength.
  cmb_SetModifier(bare, -50);
  EXPECT_FLOAT_EQ(cmb_GetWaffenFaktor(bare), gm_GetTalent(bare, 3) * 0.3f * 0.5f);
  // A pistol without charges first, a sword behind it: bare hands, though the pistol is first.
  gm_Character* gunner = Person(slot++, 100, 350, 0);
  fx_Put(gunner->id, 344, 1);
  EXPECT_EQ(cmb_GetErsteWaffe(gunner)->prototype, 350);
  EXPECT_EQ(cmb_GetCharacterWaffe(gunner), cmb_BareHands());
  EXPECT_EQ(cmb_GetWaffenObjekt(gunner), nullptr);
  gm_SetInt32(gm_CharObjekte(gunner)->class_data, CMB_LADUNG, 1);
  EXPECT_EQ(cmb_GetCharacterWaffe(gunner)->prototype, 350);
  EXPECT_NE(cmb_GetWaffenObjekt(gunner), nullptr);
}

TEST_F(Combat, WeaponWearCountsFightsAndALossResetsIt) {
  gm_Character* p = Person(20, 100, 344);
  int losses = 0, wins = 0;
  for (int fight = 0; fight < 40; ++fight) {
    // No fight with the bit clear changes anything.
    EXPECT_EQ(cmb_Waffenverlust(p), 0);
    Pump();
    const uint8_t before = cmb_GetVerschleiss(p);
    const bool armed = cmb_GetErsteWaffe(p)->prototype != 0;
    p->flags |= CMB_FLAG_GEKAEMPFT;
    const int32_t lost = cmb_Waffenverlust(p);
    Pump();
    if (lost) {
      ++losses;
      EXPECT_GT(before, 0) << fight; // the first fight after a loss never costs the weapons
      EXPECT_EQ(cmb_GetVerschleiss(p), 0);
      EXPECT_EQ(cmb_GetErsteWaffe(p)->prototype, 0); // destroyed
      EXPECT_TRUE(p->flags & CMB_FLAG_GEKAEMPFT);
      p->flags &= ~CMB_FLAG_GEKAEMPFT;
      fx_Put(p->id, 344, 1);
    } else {
      ++wins;
      EXPECT_EQ(cmb_GetVerschleiss(p), before + 1) << fight;
      EXPECT_FALSE(p->flags & CMB_FLAG_GEKAEMPFT);
      EXPECT_EQ(armed, cmb_GetErsteWaffe(p)->prototype != 0);
    }
  }
  EXPECT_GT(losses, 0);
  EXPECT_GT(wins, losses);
}

// ---- the walk grid ----

TEST_F(Combat, FreeCellsNeverInTheBorderAndTheSearchEndsAtRadius63) {
  cmb_SetzeRand(10);
  struct Case {
    int32_t x, y, fx, fy;
  };
  // Nearest free cell, smallest radius first, rows from the top and each row left to right.
  const Case cases[] = {{0, 0, 10, 10}, {63, 63, 53, 53}, {5, 30, 10, 30}, {30, 2, 30, 10}, {20, 20, 20, 20}};
  for (const Case& c : cases) {
    int32_t fx = -1, fy = -1;
    ASSERT_EQ(cmb_FindFreieZelle(c.x, c.y, &fx, &fy), 1);
    EXPECT_EQ(fx, c.fx) << c.x << "," << c.y;
    EXPECT_EQ(fy, c.fy) << c.x << "," << c.y;
    EXPECT_EQ(cmb_IsZelleFrei(fx, fy), 1);
  }
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool border = x < 10 || y < 10 || x >= kSide - 10 || y >= kSide - 10;
      EXPECT_EQ(cmb_IsZelleFrei(x, y), border ? 0 : 1);
    }
  // A row: the upper cell of two at the same distance wins.
  g_cells[20 * kSide + 20].terrain = D3SM_NO_GROUND;
  int32_t fx, fy;
  ASSERT_EQ(cmb_FindFreieZelle(20, 20, &fx, &fy), 1);
  EXPECT_EQ(fx, 20);
  EXPECT_EQ(fy, 19);
  // Nothing free within radius 63.
  for (d3sm_Cell& c : g_cells) c.terrain = D3SM_BORDER;
  g_cells[63 * kSide + 63].terrain = D3SM_DEFAULT;
  EXPECT_EQ(cmb_FindFreieZelle(0, 0, &fx, &fy), 0);
  EXPECT_EQ(cmb_FindFreieZelle(1, 63, &fx, &fy), 1);
}

// ---- orders ----

TEST_F(Combat, HitRollDrawsZeroTo254) {
  struct Case {
    int32_t f, r;
    bool hit;
  };
  const Case cases[] = {{256, 0, true}, {300, 0, true}, {255, 0, false}, {255, 1, true},
                        {1, 254, false}, {0, 254, false}, {2, 254, true}, {128, 127, false}, {128, 128, true}};
  for (const Case& c : cases) EXPECT_EQ(cmb_Trefferwurf(c.r, c.f), c.hit) << c.f << " " << c.r;
}

TEST_F(Combat, AStepWaitsForTheCommandOfTheStepBefore) {
  gm_Character* a = Person(10, 100, 0);
  cmb_CombatChar* F = Fighter(0, a, rival, 20, 20);
  cmb_Kaempfer* k = Order(0, F, CMB_ORDER_WALK);
  k->target = 30;
  k->cellX = 20;
  // Pending on a request that has not come back: nothing is sent; once it is done, the step.
  constexpr int32_t kSlot = CM_REQUEST_SLOTS - 1;
  cm_RequestSlots[kSlot].state = CM_STATE_PENDING;
  k->pending = kSlot;
  cmb_FuehreBefehleAus(&cut_Infos[0]);
  EXPECT_EQ(k->underway, 0);
  cm_RequestSlots[kSlot].state = CM_STATE_DONE;
  cmb_FuehreBefehleAus(&cut_Infos[0]);
  EXPECT_EQ(k->underway, 1);
  const int32_t walk = k->pending;
  EXPECT_EQ(cm_GetRequestState(walk), CM_STATE_PENDING);
  Pump();
  ASSERT_EQ(g_walks.size(), 1u);
  EXPECT_EQ(g_walks[0], "cmb_1010 30 20");
  // Arrived: the order ends on every machine.
  cmb_FuehreBefehleAus(&cut_Infos[0]);
  Pump();
  EXPECT_EQ(int32_t(k->fighter), -1);
  EXPECT_EQ(k->order, 0);
}

TEST_F(Combat, AMeleeHitOnAnIdleArmedDefenderMakesHimFightBack) {
  gm_Character* a = Person(10, 255, 0);  // bare hands: f = 382 always hits
  gm_Character* d = Person(11, 100, 340);
  cmb_CombatChar* F = Fighter(0, a, rival, 20, 20);
  cmb_CombatChar* T = Fighter(1, d, local, 21, 20);
  cmb_Kaempfer* k = Order(0, F, CMB_ORDER_ATTACK);
  k->target = T->id;
  cmb_FuehreBefehleAus(&cut_Infos[0]);
  EXPECT_EQ(k->inRange, 1);
  EXPECT_EQ(int32_t(k->hit), 1);
  EXPECT_GE(int32_t(k->damage), 2);
  EXPECT_LE(int32_t(k->damage), 7);
  Pump();
  cmb_Kaempfer* back = cmb_GetKaempfer(&cut_Infos[1], T->id);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->order, CMB_ORDER_ATTACK);
  EXPECT_EQ(int32_t(back->target), int32_t(F->id));
  // The hit landed on every machine's copy and the attacker has fought.
  EXPECT_LT(cmb_GetModifier(T), 0);
  EXPECT_TRUE(gm_FindCharacter(a->id)->flags & CMB_FLAG_GEKAEMPFT);
}

TEST_F(Combat, PoisonAndHiddenBladesHitAndRun) {
  for (int16_t blade : {int16_t(366), int16_t(370)}) {
    cmb_Reset();
    cmb_Raster = &g_grid;
    cmb_Cutscene = cut;
    cmb_Angreifer = rival;
    cmb_Verteidiger = local;
    cut_ResetAnswers(cut);
    g_walks.clear();
    gm_Character* a = Person(uint16_t(10 + blade % 10), 255, blade);
    gm_Character* d = Person(uint16_t(20 + blade % 10), 100, 0);
    cmb_CombatChar* F = Fighter(0, a, rival, 30, 30);
    cmb_CombatChar* T = Fighter(1, d, local, 31, 30);
    cmb_Kaempfer* k = Order(0, F, CMB_ORDER_ATTACK);
    k->target = T->id;
    // f = 110 or 100 x 2.55: a hit needs r above 255 - f; try until one lands.
    for (int pass = 0; pass < 40 && k->fighter != -1; ++pass) {
      cmb_FuehreBefehleAus(&cut_Infos[0]);
      Pump();
    }
    EXPECT_EQ(int32_t(k->fighter), -1) << blade; // cleared after the hit
    EXPECT_FALSE(g_walks.empty()) << blade; // and off to a safe cell
    if (blade == 366) {
      EXPECT_EQ(T->active, 4);
    } else {
      EXPECT_EQ(T->active, 100);
    }
  }
}

TEST_F(Combat, TheEndTestNamesTheLosingLeader) {
  gm_Character* a1 = Person(10, 100, 0);
  gm_Character* a2 = Person(11, 100, 0);
  gm_Character* d1 = Person(12, 100, 0);
  cmb_CombatChar* A1 = Fighter(0, a1, rival, 20, 20);
  cmb_CombatChar* A2 = Fighter(1, a2, rival, 22, 20);
  cmb_CombatChar* D1 = Fighter(2, d1, local, 40, 40);
  EXPECT_EQ(cmb_PruefeEnde(cut), nullptr);
  // Two conquer points held by attackers: the defender loses while he stands.
  d3_Object p1{}, p2{};
  std::snprintf(p1.name, sizeof p1.name, "sp_CONQUER_0");
  std::snprintf(p2.name, sizeof p2.name, "sp_CONQUER_1");
  cmb_Flaggen[0] = {&p1, nullptr, A1};
  cmb_Flaggen[1] = {&p2, nullptr, nullptr};
  cmb_FlaggenCount = 2;
  EXPECT_EQ(cmb_PruefeEnde(cut), nullptr);
  cmb_Flaggen[1].holder = A2;
  EXPECT_EQ(cmb_PruefeEnde(cut), local);
  Pump();
  // The give-up travels: the next pass turns it into action 7 everywhere.
  cmb_FuehreBefehleAus(&cut_Infos[0]);
  Pump();
  EXPECT_EQ(cmb_Verlierer, local);
  // A side whose only fighters are poisoned has lost.
  cmb_Verlierer = nullptr;
  cut_ResetAnswers(cut);
  cmb_FlaggenCount = 0;
  A1->active = 4;
  A2->active = 4;
  EXPECT_EQ(cmb_PruefeEnde(cut), rival);
  A1->active = 100;
  A2->active = 100;
  cut_ResetAnswers(cut);
  D1->active = 0;
  EXPECT_EQ(cmb_PruefeEnde(cut), local);
}

TEST_F(Combat, GoodsGoneClearTheFetchOrder) {
  gm_Character* a = Person(10, 100, 0);
  cmb_CombatChar* F = Fighter(0, a, rival, 20, 20);
  cmb_Kaempfer* k = Order(0, F, CMB_ORDER_GOODS);
  std::snprintf(cmb_Name(k), CMB_NAME_SIZE, "WARE_07");
  cmb_FuehreBefehleAus(&cut_Infos[0]);
  Pump();
  EXPECT_EQ(int32_t(k->fighter), -1);
  EXPECT_EQ(k->order, 0);
}

// ---- hits and damage ----

TEST_F(Combat, PoisonCostsTwoMoreDrawsThenTheFighterIsFit) {
  gm_Character* d = Person(12, 100, 0);
  cmb_CombatChar* T = Fighter(0, d, local, 20, 20);
  T->active = 4;
  int commands = 0;
  std::vector<int> states;
  for (int tick = 0; tick < 4 * 350 + 10; tick += 7) {
    tb_Ticks = uint32_t(tick);
    const int32_t before = cmb_GetModifier(T);
    cmb_UpdateKaempfer();
    Pump();
    if (cmb_GetModifier(T) != before) {
      ++commands;
      EXPECT_GE(before - cmb_GetModifier(T), 5);
      EXPECT_LE(before - cmb_GetModifier(T), 9);
    }
    if (states.empty() || states.back() != T->active) states.push_back(T->active);
  }
  EXPECT_EQ(commands, 2);
  EXPECT_EQ(states, (std::vector<int>{4, 3, 2, 100}));
}

TEST_F(Combat, ADamageNumberIsThePercentOfTheGrownVitality) {
  gm_Character* p = Person(10, 100, 0);
  gm_Character* q = Person(11, 100, 0);
  cmb_CombatChar* F = Fighter(0, p, local, 20, 20);
  cmb_CombatChar* G = Fighter(1, q, local, 30, 20);
  p->vitalitaet[3] = 200.0f;
  std::memcpy(static_cast<gm_Character*>(F), p, sizeof(gm_Character));
  cmb_AddDamageText(F, 30, 1);  // 15 %
  cmb_AddDamageText(F, 1, 1);   // half a percent: no number
  G->vitalitaet[3] = 0.0f;      // no grown vitality: no number, no division
  G->vitalitaet[0] = 0.0f;
  cmb_AddDamageText(G, 30, 2);
  int used = 0;
  for (const cmb_Schadenstext& e : cmb_Schadenstexte)
    if (e.value) {
      ++used;
      EXPECT_EQ(e.value, 15);
      EXPECT_EQ(e.fighter, F);
      EXPECT_EQ(e.kind, 1);
      EXPECT_FLOAT_EQ(e.rise, 64.0f);
    }
  EXPECT_EQ(used, 1);
}

// A duel's number floats over the duellist's figure as it stands; none without a figure or a
// value, and a clear takes them all.
TEST_F(Combat, ANumberOverAFigureOutsideAFightKeepsItsValue) {
  ch_Character figure{};
  cmb_ResetDamageTexts();
  cmb_AddDamageTextAt(&figure, 27, 0);
  cmb_AddDamageTextAt(nullptr, 27, 0);
  cmb_AddDamageTextAt(&figure, 0, 0);
  int used = 0;
  for (const cmb_Schadenstext& e : cmb_Schadenstexte)
    if (e.value) {
      ++used;
      EXPECT_EQ(e.value, 27);
      EXPECT_EQ(e.figure, &figure);
      EXPECT_EQ(e.fighter, nullptr);
      EXPECT_EQ(e.text, -1);
    }
  EXPECT_EQ(used, 1);
  cmb_UpdateDamageTexts(); // no object to place it over: kept, hidden
  cmb_ClearDamageTexts();
  for (const cmb_Schadenstext& e : cmb_Schadenstexte) EXPECT_EQ(e.value, 0);
}

TEST_F(Combat, ABlastHurtsLessWithDistanceAndACraterFormsOnce) {
  // The drawn damage at 85 of 170 is halved, at 170 none.
  EXPECT_EQ(cmb_Explosionsschaden(20, 100.0f, 0.0f, 170.0f), 20);
  EXPECT_EQ(cmb_Explosionsschaden(20, 100.0f, 85.0f, 170.0f), 10);
  EXPECT_EQ(cmb_Explosionsschaden(20, 100.0f, 170.0f, 170.0f), 0);
  EXPECT_EQ(cmb_Explosionsschaden(20, 100.0f, 200.0f, 170.0f), 0);
  gm_Character* n = Person(10, 100, 0);
  gm_Character* f = Person(11, 100, 0);
  cmb_CombatChar* Near = Fighter(0, n, local, 20, 20);
  cmb_CombatChar* Far = Fighter(1, f, local, 37, 20); // 170 away
  const d3_Vec3 at = cell_pos(20, 20);
  tb_Ticks = 1000;
  ASSERT_NE(cmb_CreateBombe(&at), nullptr);
  EXPECT_EQ(cmb_UpdateBomben(), 1);
  tb_Ticks = 1351;
  EXPECT_EQ(cmb_UpdateBomben(), 0);
  EXPECT_LT(cmb_GetModifier(Near), 1); // 0 to 30 % of 100 at the bomb (a draw of 0 is possible)
  EXPECT_EQ(cmb_GetModifier(Far), 0);
  EXPECT_EQ(cmb_Krater(25, 25), 1);
  EXPECT_EQ(cmb_Krater(25, 25), 0);
  EXPECT_EQ(cmb_Krater(26, 25), 1);
}

TEST_F(Combat, ActionsToAFighterOutOfTheFightAreIgnoredButTheGiveUpAlwaysRuns) {
  gm_Character* a = Person(10, 100, 0);
  cmb_CombatChar* F = Fighter(0, a, rival, 20, 20);
  F->active = 0;
  auto action = [&](uint8_t n, int32_t fighter, int32_t modifier) {
    cm_Command cmd;
    cm_ClearCommand(&cmd, 85);
    cm_Put32(&cmd, CM_KAMPF_CUTSCENE, cut->id);
    cm_Put8(&cmd, CM_KAMPF_AKTION, n);
    cm_PutFloat(&cmd, CM_KAMPF_POS, 500.0f);
    cm_Put32(&cmd, CM_KAMPF_WERT, modifier);
    cm_Put32(&cmd, CM_KAMPF_RECORD, fighter);
    cm_Put8(&cmd, CM_KAMPF_RECORD + 4, 2);
    cm_RequestSlot slot{CM_STATE_FAILED, 0, 0, 0};
    cm_ExKampfAktion(&cmd, &slot);
    return slot.state;
  };
  for (uint8_t n = 1; n <= 6; ++n) {
    EXPECT_EQ(action(n, F->id, -50), CM_STATE_DONE) << int(n);
    EXPECT_EQ(cmb_GetModifier(F), 0) << int(n);
    EXPECT_FLOAT_EQ(g_objs[0].pos.x, 200.0f) << int(n);
  }
  EXPECT_EQ(action(7, rival->id, 0), CM_STATE_DONE);
  EXPECT_EQ(cmb_Verlierer, rival);
  // A fighter still in the fight is aligned with the sent position.
  F->active = 100;
  EXPECT_EQ(action(6, F->id, -50), CM_STATE_DONE);
  EXPECT_FLOAT_EQ(g_objs[0].pos.x, 500.0f);
  EXPECT_EQ(cmb_GetModifier(F), -50);
}

// ---- hostile commands ----

TEST_F(Combat, HostileFighterAndActionCommandsChangeNothing) {
  gm_Character* a = Person(10, 100, 0);
  cmb_CombatChar* F = Fighter(0, a, rival, 20, 20);
  // A network game: the master's machine is 3, the rival's head decides on machine 4.
  nt_Socket = 99;
  cut_SetHumanHead(local, true, 3);
  cut_SetHumanHead(rival, true, 4);
  auto fighter = [&](uint8_t type, uint8_t sender, int32_t player, int32_t person, uint8_t order, bool named) {
    cm_Command cmd;
    cm_ClearCommand(&cmd, type);
    cmd.sender = sender;
    cm_Put32(&cmd, CM_KAEMPFER_PLAYER, player);
    cm_Put32(&cmd, CM_KAEMPFER_RECORD, person);
    cm_Put8(&cmd, CM_KAEMPFER_RECORD + 4, order);
    if (named)
      for (int i = 0; i < CMB_NAME_SIZE; ++i) cm_Put8(&cmd, CM_KAEMPFER_RECORD + 16 + i, 'X');
    cm_Put32(&cmd, CM_KAEMPFER_CUTSCENE, cut->id);
    cm_RequestSlot slot{CM_STATE_FAILED, 0, 0, 0};
    if (type == 80) cm_ExSetKaempfer(&cmd, &slot);
    else cm_ExUpdateKaempfer(&cmd, &slot);
    return slot.state;
  };
  struct Case {
    uint8_t type, sender;
    int32_t person;
    uint8_t order;
    bool named;
    uint8_t state;
    bool record; // the person has a record afterwards
  };
  const Case cases[] = {
      {80, 3, 1010, 2, false, CM_STATE_FAILED, false}, // the master's machine does not decide for the rival
      {80, 4, 1010, 200, false, CM_STATE_FAILED, false}, // no such order
      {80, 4, 4711, 2, false, CM_STATE_DONE, false},   // nobody: nothing changes
      {80, 4, 1010, 4, true, CM_STATE_DONE, true},     // a long name ends inside its field
      {81, 3, 1010, 4, true, CM_STATE_FAILED, true},   // foreign sender
      {81, 4, 1010, 9, false, CM_STATE_FAILED, true},  // no such order
      {80, 4, 1010, 9, false, CM_STATE_FAILED, true},  // a loot count from one who is not the master
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fighter(c.type, c.sender, rival->id, c.person, c.order, c.named), c.state)
        << int(c.type) << " " << int(c.sender) << " " << int(c.order);
    cmb_Kaempfer* k = cmb_FindKaempfer(c.person);
    EXPECT_EQ(k != nullptr, c.record) << int(c.type) << " " << int(c.sender) << " " << int(c.order);
    if (k && c.named) EXPECT_EQ(std::strlen(cmb_Name(k)), size_t(CMB_NAME_SIZE - 1));
  }
  // Damage and actions from anyone but the master's machine.
  cm_Command dmg;
  cm_ClearCommand(&dmg, 82);
  dmg.sender = 4;
  cm_Put32(&dmg, CM_SCHADEN_FIGHTER, F->id);
  cm_Put32(&dmg, CM_SCHADEN_DAMAGE, 40);
  cm_Put32(&dmg, CM_SCHADEN_STATE, 0);
  cm_RequestSlot slot{CM_STATE_FAILED, 0, 0, 0};
  cm_ExKaempferSchaden(&dmg, &slot);
  EXPECT_EQ(slot.state, CM_STATE_FAILED);
  EXPECT_EQ(F->active, 100);
  cm_Command act;
  cm_ClearCommand(&act, 85);
  act.sender = 4;
  cm_Put32(&act, CM_KAMPF_CUTSCENE, cut->id);
  cm_Put8(&act, CM_KAMPF_AKTION, 7);
  cm_Put32(&act, CM_KAMPF_RECORD, local->id);
  cm_ExKampfAktion(&act, &slot);
  EXPECT_EQ(cmb_Verlierer, nullptr);
  act.sender = 3;
  cm_ExKampfAktion(&act, &slot);
  EXPECT_EQ(cmb_Verlierer, local);
  dmg.sender = 3;
  cm_ExKaempferSchaden(&dmg, &slot);
  EXPECT_EQ(F->active, 0);
  cut_ClearHumanHeads();
}

// ---- the computer tactics ----

class Tactics : public Combat {};

TEST_F(Tactics, TheSituationTableIsCumulativeWithRepeatedSharesZeroed) {
  cmb_InitTaktik();
  struct Row {
    int situation, level;
    float shares[CMB_KLASSEN];
  };
  const Row rows[] = {
      {0, 0, {0.1f, 0.2f, 0.0f, 0.0f, 0.5f, 1.0f}},
      {2, 1, {0.5f, 0.0f, 0.6f, 0.0f, 0.8f, 1.0f}},
      {3, 4, {0.7f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
      {5, 2, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Row& r : rows)
    for (int k = 0; k < CMB_KLASSEN; ++k)
      EXPECT_NEAR(cmb_Taktik[r.situation][r.level][k], r.shares[k], 1e-6f) << r.situation << " " << r.level << " " << k;
}

TEST_F(Tactics, StrengthLevelsAtTheirThresholdsAndConquerPointsOverrideTheDefender) {
  struct Case {
    float ratio;
    int32_t level;
  };
  for (const Case& c : {Case{0.49f, 0}, Case{0.5f, 1}, Case{0.74f, 1}, Case{0.75f, 2}, Case{1.24f, 2}, Case{1.25f, 3},
                        Case{1.74f, 3}, Case{1.75f, 4}, Case{9.0f, 4}})
    EXPECT_EQ(cmb_StaerkeStufe(c.ratio), c.level) << c.ratio;
  // A building attack: three strong defenders against one weak attacker.
  cmb_DatenOf(cut)->combatFlags = CMB_GEBAEUDE;
  cmb_CombatChar* a = Fighter(0, Person(20, 60, 340), rival, 10, 10);
  for (int i = 1; i <= 3; ++i) Fighter(i, Person(uint16_t(20 + i), 250, 344), local, 30, 10 + i);
  int32_t level = -1;
  EXPECT_EQ(cmb_GetSituationIndex(local, &level), 3);
  EXPECT_EQ(level, 4);
  EXPECT_EQ(cmb_GetSituationIndex(rival, &level), 2);
  EXPECT_EQ(level, 0);
  // Conquer points held by the attackers make the defender weak whatever his strength.
  cmb_FlaggenCount = 3;
  d3_Object points[3] = {};
  for (int i = 0; i < 3; ++i) {
    std::snprintf(points[i].name, sizeof points[i].name, "sp_CONQUER_%i", i);
    cmb_Flaggen[i] = {&points[i], nullptr, nullptr};
  }
  const int32_t held[] = {1, 0, 0};
  for (int n = 0; n <= 3; ++n) {
    for (int i = 0; i < 3; ++i) cmb_Flaggen[i].holder = i < n ? a : nullptr;
    cmb_GetSituationIndex(local, &level);
    EXPECT_EQ(level, n == 0 ? 4 : held[n - 1]) << n;
  }
  cmb_FlaggenCount = 0;
  for (cmb_Flagge& f : cmb_Flaggen) f = {};
  // A leader who is neither side's has no row.
  EXPECT_EQ(cmb_GetSituation(Person(30, 10, 0)), nullptr);
  cmb_DatenOf(cut)->combatFlags = 0;
  EXPECT_EQ(cmb_GetSituation(local), nullptr);
}

TEST_F(Tactics, TheClassDrawTakesTheFirstClassItsValueReaches) {
  cmb_InitTaktik();
  const float* row = cmb_Taktik[0][0]; // 0.1, 0.2, 0, 0, 0.5, 1.0
  struct Case {
    float a;
    int32_t previous, klasse;
  };
  for (const Case& c : {Case{0.0f, 3, 0}, Case{0.09f, 3, 0}, Case{0.15f, 3, 1}, Case{0.3f, 3, 4}, Case{0.49f, 3, 4},
                        Case{0.51f, 3, 5}, Case{1.0f, 3, 5}, Case{1.5f, 3, 3}})
    EXPECT_EQ(cmb_ZieheKlasse(row, c.a, c.previous), c.klasse) << c.a;
  // Only a draw of exactly 0 hits a class without a share.
  EXPECT_EQ(cmb_ZieheKlasse(cmb_Taktik[2][0], 0.0f, 0), 0);
  EXPECT_EQ(cmb_ZieheKlasse(cmb_Taktik[4][0], 0.05f, 0), 0);
  // An assignment on a seeded local stream gives every fighter of the side a class of the
  // row and orders; the shared generator does not move.
  cmb_DatenOf(cut)->combatFlags = CMB_UEBERFALL;
  cmb_Daten* d = cmb_DatenOf(cut);
  for (int32_t& x : d->attackers) x = -1;
  for (int32_t& x : d->defenders) x = -1;
  for (int i = 0; i < 4; ++i) {
    cmb_CombatChar* f = Fighter(i, Person(uint16_t(40 + i), 200, 344), rival, 20 + i, 20);
    d->attackers[i] = f->id;
  }
  cmb_CombatChar* e = Fighter(4, Person(50, 30, 340), local, 22, 30);
  d->defenders[0] = e->id;
  rnd_LocalSeed(11);
  cut_randseed(5);
  cmb_AiBefehle(rival);
  EXPECT_EQ(cut_getrandseed(), 5u);
  Pump();
  int attack = 0, goods = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t k = cmb_Seiten[i].orderClass;
    EXPECT_TRUE(k == CMB_KLASSE_ANGRIFF || k == CMB_KLASSE_WARE) << int(k); // level 4: attack or goods
    attack += k == CMB_KLASSE_ANGRIFF;
    goods += k == CMB_KLASSE_WARE;
  }
  EXPECT_EQ(attack + goods, 4);
  // The attackers got their attack orders by command.
  for (int i = 0; i < 4; ++i)
    if (cmb_Seiten[i].orderClass == CMB_KLASSE_ANGRIFF) {
      const cmb_Kaempfer* k = cmb_FindKaempfer(cmb_CombatChars[i].id);
      ASSERT_NE(k, nullptr);
      const int32_t target = k->target;
      EXPECT_EQ(k->order, CMB_ORDER_ATTACK);
      EXPECT_EQ(target, int32_t(e->id));
    }
}

TEST_F(Tactics, TheTargetIsChosenByHealthTimesDistanceButKeepsThePlainDistance) {
  cmb_CombatChar* F = Fighter(0, Person(20, 100, 344), local, 10, 10);
  // A near enemy at full health (distance 100), a far one at a tenth (distance 300: product 30).
  cmb_CombatChar* near = Fighter(1, Person(21, 100, 340), rival, 20, 10);
  cmb_CombatChar* far = Fighter(2, Person(22, 100, 340), rival, 40, 10);
  cmb_SetModifier(far, -90);
  // Against the product the far one would win; against the kept plain distance the second
  // enemy's 30 < 100 takes it, and the last taken is the target.
  EXPECT_EQ(cmb_WaehleZiel(F), far);
  // Far first in the list: its plain distance 300 stays the best, the near one's 100 x 1.0 < 300.
  cmb_CombatChar* f2 = Fighter(3, Person(23, 100, 340), rival, 70, 10);
  cmb_SetModifier(f2, -99);
  EXPECT_EQ(cmb_WaehleZiel(F), f2); // 600 x 0.01 = 6 < 300
  near->active = 0, far->active = 0, f2->active = 0;
  EXPECT_EQ(cmb_WaehleZiel(F), nullptr);
}

TEST_F(Tactics, TheSafePlaceHasTheLeastThreatAndTheDensestEnemyTheMost) {
  cmb_CombatChar* F = Fighter(0, Person(20, 100, 352), local, 30, 30);
  for (int i = 0; i < 3; ++i) Fighter(1 + i, Person(uint16_t(21 + i), 100, 340), rival, 34, 29 + i);
  int32_t x = -1, y = -1;
  ASSERT_EQ(cmb_FindSichererPlatz(F, 30, 30, 4, &x, &y), 1);
  EXPECT_LT(x, 30); // away from the enemies at x 34
  ASSERT_EQ(cmb_FindDichtestenFeind(F, 30, 30, 8, &x, &y), 1);
  EXPECT_EQ(x, 34);
  EXPECT_EQ(y, 30);
  // A blocked start with no free cell in reach finds nothing.
  for (d3sm_Cell& c : g_cells) c.terrain = D3SM_BORDER;
  EXPECT_EQ(cmb_FindSichererPlatz(F, 30, 30, 4, &x, &y), 0);
}

// ---- the combat screen ----

class CombatScreen : public Combat {
 protected:
  void SetUp() override {
    Combat::SetUp();
    d2_MouseObj = -1;
    d2_ClickId = -1;
    inp_Frame = {};
    std::memset(inp_KeyDown, 0, sizeof inp_KeyDown);
  }
  void TearDown() override {
    inp_Frame = {};
    std::memset(inp_KeyDown, 0, sizeof inp_KeyDown);
    Combat::TearDown();
  }
  static void LeftClick(d3_Object* on) {
    inp_Frame = {};
    inp_Frame.left_released = 1;
    cmb_Hover = on;
    cmb_KlickAuswahl();
    cmb_MausSteuerung(&cut_Infos[1]);
    Pump();
  }
};

TEST_F(CombatScreen, NoSelectionNoCursorAndNoOrderAndAClickSelectsOnlyTheFighter) {
  cmb_CombatChar* a = Fighter(0, Person(20, 100, 352), local, 10, 10);
  cmb_CombatChar* b = Fighter(1, Person(21, 100, 344), local, 12, 10);
  cmb_CombatChar* e = Fighter(2, Person(22, 100, 340), rival, 20, 10);
  d3_Object escape = {};
  std::snprintf(escape.name, sizeof escape.name, "sp_ESCAPE");
  for (d3_Object* o : {&escape, &g_objs[0], &g_objs[2]}) EXPECT_EQ(cmb_CursorFuer(o), 0) << o->name;
  LeftClick(&escape);
  EXPECT_EQ(cmb_FindKaempfer(a->id), nullptr);
  // A click on an own fighter selects only him.
  cmb_SeiteOf(b)->selected = 1;
  LeftClick(&g_objs[0]);
  EXPECT_EQ(cmb_SeiteOf(a)->selected, 1);
  EXPECT_EQ(cmb_SeiteOf(b)->selected, 0);
  // Over the enemy: the crossbow's cursor; two selected with different weapons: 35.
  EXPECT_EQ(cmb_CursorFuer(&g_objs[2]), 24);
  EXPECT_EQ(cmb_CursorFuer(&escape), 28);
  EXPECT_EQ(cmb_CursorFuer(&g_objs[1]), 0); // an own fighter
  cmb_SeiteOf(b)->selected = 1;
  EXPECT_EQ(cmb_CursorFuer(&g_objs[2]), 35);
  // Right Shift counts nobody.
  inp_KeyDown[54] = 1;
  EXPECT_EQ(cmb_CursorFuer(&g_objs[2]), 0);
  inp_KeyDown[54] = 0;
  // A click on the enemy orders both to attack; each is deselected.
  LeftClick(&g_objs[2]);
  for (const cmb_CombatChar* f : {a, b}) {
    const cmb_Kaempfer* k = cmb_FindKaempfer(f->id);
    ASSERT_NE(k, nullptr);
    const int32_t target = k->target;
    EXPECT_EQ(k->order, CMB_ORDER_ATTACK);
    EXPECT_EQ(target, int32_t(e->id));
    EXPECT_EQ(cmb_SeiteOf(f)->selected, 0);
  }
}

TEST_F(CombatScreen, RightShiftTurnsAClickOnAComradeIntoAnAttackAndARightClickClearsAll) {
  cmb_CombatChar* a = Fighter(0, Person(20, 100, 344), local, 10, 10);
  cmb_CombatChar* b = Fighter(1, Person(21, 100, 344), local, 11, 10);
  cmb_SeiteOf(a)->selected = 1;
  inp_KeyDown[54] = 1;
  LeftClick(&g_objs[1]);
  const cmb_Kaempfer* k = cmb_FindKaempfer(a->id);
  ASSERT_NE(k, nullptr);
  const int32_t target = k->target;
  EXPECT_EQ(target, int32_t(b->id));
  EXPECT_EQ(cmb_SeiteOf(b)->selected, 0); // not selected by the click
  inp_KeyDown[54] = 0;
  cmb_SeiteOf(a)->selected = cmb_SeiteOf(b)->selected = 1;
  int greyed = 0;
  d3_Hook.d3t_SetObjectGrey = [](d3_Object* o, int32_t on) {
    o->flags_c = uint8_t(on ? o->flags_c | 0x02 : o->flags_c & ~0x02);
    return o;
  };
  d3_Hook.d3t_SetObjectColor = [](d3_Object* o, uint8_t, uint8_t, uint8_t) {
    o->flags_c &= uint8_t(~0x02);
    return o;
  };
  inp_Frame = {};
  cmb_MausSteuerung(&cut_Infos[1]);
  for (int i = 0; i < 2; ++i) greyed += (g_objs[i].flags_c & 0x02) ? 1 : 0;
  EXPECT_EQ(greyed, 2);
  inp_Frame.right_released = 1;
  cmb_MausSteuerung(&cut_Infos[1]);
  EXPECT_EQ(cmb_SeiteOf(a)->selected + cmb_SeiteOf(b)->selected, 0);
  EXPECT_EQ(g_objs[0].flags_c & 0x02, 0);
  EXPECT_EQ(g_objs[1].flags_c & 0x02, 0);
}

TEST_F(CombatScreen, TheGoodsListBreaksItsRowAtTheSixthAndTotalsTheExactValue) {
  int32_t x = 0, y = 0;
  cmb_WarenPlatz(4, 16, 150, &x, &y);
  EXPECT_EQ(x, 16 + 480);
  EXPECT_EQ(y, 150);
  cmb_WarenPlatz(5, 16, 150, &x, &y);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 246);
  // Two carts' goods; the filters split by the local player's holding.
  cmb_Daten* d = cmb_DatenOf(cut);
  for (int32_t& c : d->carts) c = -1;
  gm_IdCounter = 50000; // ids of their own, apart from the persons'
  gm_ObjektInst* cart = fx_Put(rival->id, 308, 1);
  gm_ObjektInst* cargo = Cargo(cart);
  gm_ObjektInst* g1 = fx_Put(cargo->id, kWare, 7);
  gm_ObjektInst* g2 = fx_Put(cargo->id, 377, 3);
  d->carts[0] = cart->id;
  const float p1 = eval_GetMarktPreis(kWare, sv_CurrentStadt), p2 = eval_GetMarktPreis(377, sv_CurrentStadt);
  d3_Object w1 = {}, w2 = {};
  cmb_ResetWaren();
  cmb_AddWare(&w1, g1->id);
  cmb_AddWare(&w2, g2->id);
  cmb_SetHalter(&w1, local->slot);
  EXPECT_EQ(cmb_ZeigeWaren(16, 150, 0), int32_t(float(int32_t(p1 * 7.0f)) + p2 * 3.0f));
  EXPECT_EQ(cmb_ZeigeWaren(16, 150, 1), int32_t(p1 * 7.0f));
  EXPECT_EQ(cmb_ZeigeWaren(16, 150, 2), int32_t(p2 * 3.0f));
}

// ---- the combat cutscene type ----

class CombatType : public Combat {};

TEST_F(CombatType, OffersAreTakenByTheirShareAndTheLootIsSevenToTwelvePercent) {
  struct Case {
    int32_t share, accepted;
  };
  for (const Case& c : {Case{10, 1}, Case{50, 41}, Case{90, 81}}) {
    int32_t n = 0;
    for (int32_t draw = 0; draw < 90; ++draw) n += cmb_AngebotAngenommen(c.share, draw) ? 1 : 0;
    EXPECT_EQ(n, c.accepted) << c.share;
  }
  EXPECT_EQ(cmb_AngebotsAnteil(0), 10);
  EXPECT_EQ(cmb_AngebotsAnteil(1), 90);
  EXPECT_EQ(cmb_AngebotsAnteil(2), 50);
  EXPECT_EQ(cmb_AngebotsAnteil(3), 50);
  EXPECT_EQ(cmb_BeuteGeld(1000000, 0), 44800);
  EXPECT_EQ(cmb_BeuteGeld(1000000, 49), 76160);
  EXPECT_EQ(cmb_BeuteGeld(-5, 10), 0);
}

TEST_F(CombatType, EqualStandingFightersGiveTheDefenderTheWin) {
  Fighter(0, Person(20, 100, 344), rival, 10, 10);
  Fighter(1, Person(21, 100, 344), rival, 11, 10);
  Fighter(2, Person(22, 100, 344), local, 20, 10);
  cmb_CombatChar* d2 = Fighter(3, Person(23, 100, 344), local, 21, 10);
  EXPECT_EQ(cmb_ZeitVerlierer(), rival);
  d2->active = 0;
  EXPECT_EQ(cmb_ZeitVerlierer(), local);
}

TEST_F(CombatType, ARaidsGoodsGoToTheStorageOrAreDestroyedAndPaidAtHalfValue) {
  gm_IdCounter = 50000;
  for (bool storage : {true, false}) {
    gm_GebaeudeInst* base = fx_Building(kLagerGeb, rival);
    ASSERT_NE(base, nullptr);
    if (storage) fx_Put(base->id, 278, 1);
    cmb_Daten* d = cmb_DatenOf(cut);
    for (int32_t& c : d->carts) c = -1;
    // The player's cart of his workshop.
    gm_GebaeudeInst* home = fx_Building(kLagerGeb, local);
    gm_ObjektInst* cart = fx_Put(home->id, 308, 1);
    gm_ObjektInst* cargo = Cargo(cart);
    fx_Put(cargo->id, kWare, 10);
    d->carts[0] = cart->id;
    const int32_t money_before = eval_GetCharGeld(rival);
    const float price = eval_GetMarktPreis(kWare, sv_CurrentStadt);
    const int32_t got = cmb_RaubeWagen(cut, base, rival, local, 1.0f);
    Pump();
    const gm_ObjektInst* S = fx_Store(base, 278);
    if (storage) {
      // Kept goods count whole and cost the raiders nothing (the move is the store's command).
      ASSERT_NE(S, nullptr);
      EXPECT_EQ(got, int32_t(10.0f * price));
      EXPECT_EQ(eval_GetCharGeld(rival), money_before);
    } else {
      EXPECT_EQ(gm_Children(cargo), nullptr); // every piece left the cart, destroyed
      EXPECT_EQ(got, int32_t(10.0f * price * 0.5f)); // paid from nobody (no town's money here)
    }
  }
}

TEST_F(CombatType, TheEndScreenWearsTheWeaponsOnceOnTheMastersMachine) {
  gm_Character* p = Person(20, 100, 344);
  gm_Character* q = Person(21, 100, 344);
  cmb_Daten* d = cmb_DatenOf(cut);
  for (int32_t& x : d->attackers) x = -1;
  for (int32_t& x : d->defenders) x = -1;
  for (int32_t& c : d->carts) c = -1;
  d->attackers[0] = p->id;
  d->defenders[0] = q->id;
  p->flags |= CMB_FLAG_GEKAEMPFT;
  q->flags |= CMB_FLAG_GEKAEMPFT;
  cmb_Verlierer = rival;
  cmb_EndScene(cut);
  Pump();
  for (const gm_Character* x : {p, q}) {
    EXPECT_EQ(cmb_GetVerschleiss(x), 1);
    EXPECT_FALSE(x->flags & CMB_FLAG_GEKAEMPFT);
  }
  // Not the master: nothing is worn.
  cut->master = rival->id;
  p->flags |= CMB_FLAG_GEKAEMPFT;
  cmb_EndScene(cut);
  Pump();
  EXPECT_EQ(cmb_GetVerschleiss(p), 1);
}

// A raid of the rival's camp on a cart of the local player's, its cargo worth `worth`: each
// case sets the fight's state again (`Raid`) and may have a loot record come first (`Loot`).
class CombatLoot : public CombatType {
 protected:
  void SetUp() override {
    CombatType::SetUp();
    gm_IdCounter = 50000;
    rival->dynastie = 0x8001;
    dyn = gm_GetDynastie(rival);
    ASSERT_NE(dyn, nullptr);
    base = fx_Building(kLagerGeb, rival);
    ASSERT_NE(base, nullptr);
    fx_Put(base->id, 278, 1);
    gm_GebaeudeInst* home = fx_Building(kLagerGeb, local);
    cart = fx_Put(home->id, 308, 1);
    cargo = Cargo(cart);
    worth = int32_t(10.0f * eval_GetMarktPreis(kWare, sv_CurrentStadt));
    ASSERT_GT(worth, 0);
  }
  // The fight's state on a machine that is the master or not, the cart full or empty.
  cmb_Daten* Raid(bool master, bool full_cart) {
    cmb_Reset();
    cut_Current = cut;
    cmb_Cutscene = cut;
    cmb_Angreifer = rival;
    cmb_Verteidiger = local;
    cut->master = master ? local->id : rival->id;
    cmb_Daten* d = cmb_DatenOf(cut);
    for (int32_t& c : d->carts) c = -1;
    d->carts[0] = cart->id;
    d->base = base->id;
    d->combatFlags = CMB_UEBERFALL;
    for (gm_ObjektInst* g = gm_Children(cargo); g;) {
      gm_ObjektInst* next = gm_Next(g);
      gm_RemoveObjektById(gm_ObjListe(cargo), g->id);
      g = next;
    }
    if (full_cart) fx_Put(cargo->id, kWare, 10);
    dyn->worte[2] = 0;
    return d;
  }
  // A loot record of `carried` from `sender` (2 the rival's machine, 1 the local one, -1 none).
  void Loot(int32_t sender, int32_t carried) {
    if (sender == -1) return;
    cmb_Kaempfer r;
    std::memset(&r, 0, sizeof r);
    r.fighter = rival->id;
    r.order = CMB_ORDER_LOOT;
    r.target = carried;
    cm_RequestSetKaempfer(sender == 2 ? rival->id : local->id, &r);
    Pump();
  }
  gm_Dynastie* dyn = nullptr;
  gm_GebaeudeInst* base = nullptr;
  gm_ObjektInst* cart = nullptr;
  gm_ObjektInst* cargo = nullptr;
  int32_t worth = 0;
};

// A raid's end screen books the loot its master counted and carried by command, on the master's
// machine and on another whose carts the master's moves may have emptied before it came here.
// A loot record from a person who is not the master changes nothing.
TEST_F(CombatLoot, TheRaidsEndBooksTheLootTheMasterCountedOnEveryMachine) {
  struct Case {
    const char* machine;
    bool master, full_cart;
    int32_t sender, carried; // a loot record that came before, from `sender` (-1 none)
    int32_t booked;
  } cases[] = {
      {"the master's", true, true, -1, 0, worth},
      {"a follower's, its cart already emptied", false, false, 2, worth, worth},
      {"a follower's, its cart still full", false, true, 2, 3, 3},
      {"a follower's, the record from somebody else", false, true, 1, 5, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.machine);
    cmb_Daten* d = Raid(k.master, k.full_cart);
    cmb_Verlierer = local; // the raiders won
    for (int32_t& x : d->attackers) x = -1;
    for (int32_t& x : d->defenders) x = -1;
    Loot(k.sender, k.carried);
    cmb_EndScene(cut);
    Pump();
    EXPECT_EQ(dyn->worte[2], k.booked);
    // A follower moves nothing: the goods stay for the master's moves.
    if (!k.master && k.full_cart) EXPECT_NE(gm_Children(cargo), nullptr);
  }
}

// A ransom moves the goods on the machine that took it and is booked on the raider's dynasty
// once on every machine, as the master counted it (its value from the answers).
TEST_F(CombatLoot, ARansomIsBookedOnceOnEveryMachineAsTheMasterCountedIt) {
  struct Case {
    const char* machine;
    bool master, took_it;   // this machine's screen took the ransom
    int32_t sender, carried; // a loot record that came before, from `sender` (-1 none)
    int32_t booked;
  } cases[] = {
      {"the master's, which took it", true, true, -1, 0, worth},
      {"the master's, another took it", true, false, -1, 0, worth},
      {"a follower's, which took it", false, true, 2, worth, worth},
      {"a follower's, another took it", false, false, 2, worth, worth},
      {"a follower's, the record from somebody else", false, false, 1, 5, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.machine);
    Raid(k.master, true);
    int32_t answer = worth; // the ransom the answers carry
    if (k.took_it) {
      answer = cmb_RaubeWagen(cut, base, rival, local, 1.0f);
      Pump();
      EXPECT_EQ(answer, worth);
      EXPECT_EQ(dyn->worte[2], 0); // taking it books nothing yet
    }
    Loot(k.sender, k.carried);
    EXPECT_EQ(cmb_BucheBeute(cut, rival, answer), k.booked);
    Pump();
    EXPECT_EQ(dyn->worte[2], k.booked);
  }
}

// The end screen's pages wait for a click, or for the end of the game: a game that ends while
// they stand leaves them, with the screen still up.
TEST_F(CombatType, TheEndScreensPagesEndWithTheGame) {
  cmb_Daten* d = cmb_DatenOf(cut);
  for (int32_t& x : d->attackers) x = -1;
  for (int32_t& x : d->defenders) x = -1;
  for (int32_t& c : d->carts) c = -1;
  cmb_Verlierer = rival;
  static int frames;
  frames = 0;
  gm_Hook.MASTER = [](sv_ScreenId, int32_t) { return ++frames < 1000; }; // the screen stays up
  main_QuitGame = 1;
  cmb_EndScene(cut);
  main_QuitGame = 0;
  EXPECT_LT(frames, 10);
}

// A cutscene whose screen was closed ends every wait; the next game's cutscenes start with no
// screen on the stack and their frames run.
TEST_F(CombatType, ACutsceneScreenClosedInOneGameDoesNotEndTheNextGamesFrames) {
  static bool up;
  up = true;
  gm_Hook.MASTER = [](sv_ScreenId, int32_t) { return up; };
  EXPECT_TRUE(cut_Frame(0));
  up = false;
  EXPECT_FALSE(cut_Frame(0)); // closed
  up = true;
  EXPECT_FALSE(cut_Frame(0)); // every wait of this cutscene ends
  cut_Init();                 // a new game
  EXPECT_TRUE(cut_Frame(0));
  cut_Init();
}

TEST_F(CombatType, TwoMachinesTakeTheSameAbortAndRansomFromTheAnswers) {
  // Machine A (the defender's) took a ransom of 500; machine B (the master, for the computer
  // raider) saw a fight. Each sends its answer; both hold the same two records after.
  cut_Info answers[2] = {cut_Infos[0], cut_Infos[1]};
  cut_DecisionCount = 0;
  cmb_Abgebrochen = 0;
  cmb_Loesegeld = 0;
  cmb_AiDecision(&answers[0], nullptr);
  cmb_Abgebrochen = 1;
  cmb_Loesegeld = 500;
  cmb_HumanDecision(&answers[1], nullptr);
  main_GameMode |= MAIN_MODE_NETWORK;
  for (int machine = 0; machine < 2; ++machine) {
    cmb_Abgebrochen = machine; // what the machine saw on its own screen does not count
    cut_Infos[0] = answers[0];
    cut_Infos[1] = answers[1];
    cut_Infos[0].valid = cut_Infos[1].valid = 1;
    int32_t ransom = 0, by = -1;
    EXPECT_EQ(cmb_Ausgang(cut, &ransom, &by), 1) << machine;
    EXPECT_EQ(ransom, 500);
    EXPECT_EQ(by, 1);
  }
  // An answer not yet arrived counts for nothing; a fight when every answer says so.
  cut_Infos[1].valid = 0;
  EXPECT_EQ(cmb_Ausgang(cut, nullptr, nullptr), 0);
  main_GameMode &= ~MAIN_MODE_NETWORK;
}

} // namespace
