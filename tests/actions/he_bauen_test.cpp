// The construction of a new building against the real model, the single-player command layer
// and a small town scene: a free site with a hedge, a house with its door, stage groups of
// our own (a numbered one of two levels, and one without numbers) beside the building's group.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_bauen.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_tick.h"
#include "actions/he_types.h"
#include "engine3d/d3.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/scene_writer.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/gamestate/commands/cm_fixture.h"

namespace {

using namespace cmx;

constexpr int kHaus = 2;                   // stage group bau_HAUS_a, a site bk_WOHNSITZ_KL
constexpr int kWohnsitz6 = 6, kWohnsitz7 = 7; // residences: stage group without numbers, bk_WOHNSITZ_GR
constexpr char kHausGruppe[] = "gebaeude/*gb_WOHNHAUS.ogr";
constexpr int32_t kKosten = 900;

int g_walk_maps = 0;
cm_ExecProc g_sys = nullptr;
int32_t count_walk_maps(cm_Command* cmd, cm_RequestSlot* slot) {
  if (cm_Get8(cmd, CM_PAYLOAD) == HE_BAU_SYSMSG_WEGE) ++g_walk_maps;
  return g_sys(cmd, slot);
}

scw_Object mesh(const std::string& name, std::vector<scw_Object> children = {}) {
  scw_Object o;
  o.name = name;
  o.type = D3_TYPE_MESH;
  o.children = std::move(children);
  return o;
}

class Construction : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    if (HasFatalFailure()) return;
    gm_ResetHooks();
    ASSERT_EQ(he_Init(), 0);
    he_NextSerial = 0;
    cm_SeedLocalStream(7);
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    Prot(kHaus, 1, "Wohnhaus", 5);
    Prot(kWohnsitz6, 2, "WohnsitzGross", 1);
    Prot(kWohnsitz7, 2, "WohnsitzPalast", 1);
    gm_GebProt(kHaus)->arbeiter[0] = 1; // room for one at work
    stadt = Person(0, 10);
    gm_StadtCharacter = stadt;
    player = Person(1, 6);
    gm_CurrentPlayer = player;
    head6 = Person(2, 6);
    head7 = Person(3, 7);
    master = Person(4, 5);
    for (gm_Character* p : {player, head6, head7, master}) Money(p, 10000);

    // The groups: the house's stage group of two levels (12 stages), the residences' without
    // numbers, the building's own group.
    scw_Group stages;
    stages.roots = {mesh("bau_HAUS_a", {mesh("wand_01"), mesh("geruest_03_07", {mesh("leiter_09")}), mesh("dach_12"),
                                        mesh("plane_x_a")})};
    Write("gebaeude/bau/bau_HAUS_a.ogr", stages);
    scw_Group plain;
    plain.roots = {mesh("bau_WOHNSITZ_GROSS_a", {mesh("geruest")})};
    Write("gebaeude/bau/bau_WOHNSITZ_GROSS_a.ogr", plain);
    scw_Group own;
    own.roots = {mesh("gb_WOHNHAUS")};
    Write("gebaeude/haus/gb_WOHNHAUS.ogr", own);
    ASSERT_EQ(vfs_init((dir + "data").c_str(), VFS_MODE_KEEPCASE), 1);

    // The scene: two free sites, each with a hedge, and a house with its door.
    site = Dummy("bk_WOHNSITZ_KL_01", nullptr, 0, 0);
    hecke = Dummy("vg_HECKE", site, 10, 0);
    Dummy("bk_WOHNSITZ_GR_01", nullptr, 3000, 0);
    Dummy("vg_BAUM", d3_FindObject(nullptr, D3_WALK_ALL, "bk_WOHNSITZ_GR_01", nullptr), 3010, 0);
    nachbar = Building(kGebWerkstatt, head6);
    d3_Object* haus = Dummy("haus", nullptr, 600, 0);
    tuer = Dummy("dummy_TUER", haus, 600, -50);
    gm_SetGeb3DObjekt(nachbar, haus);

    g_walk_maps = 0;
    g_sys = cm_ExecTable[32];
    cm_ExecTable[32] = count_walk_maps;
    gm_CurrentDate = {0, 8, 0, 0};
  }
  void TearDown() override {
    if (g_sys) cm_ExecTable[32] = g_sys;
    g_sys = nullptr;
    he_Exit();
    gm_ResetHooks();
    main_GameMode = 0;
    gm_StadtCharacter = nullptr;
    gm_CurrentPlayer = nullptr;
    vfs_exit(0);
    Model::TearDown();
  }
  static void Prot(int n, uint8_t klasse, const char* name, int32_t days) {
    gm_GebaeudeProt* p = gm_GebProt(n);
    *p = *gm_GebProt(kGebHuette);
    p->klasse = klasse;
    std::snprintf(p->name, sizeof p->name, "%s", name);
    p->preis = days;
  }
  void Write(const std::string& path, const scw_Group& g) {
    ASSERT_TRUE(ftree_WriteFile(dir + "data/" + path, scw_WriteGroup(g)));
  }
  static d3_Object* Dummy(const char* name, d3_Object* parent, float x, float z) {
    d3_Object* o = SpawnObject(D3_TYPE_DUMMY, name);
    d3_LinkObject(parent, o);
    if (parent) {
      d3_Vec3 at{};
      d3_GetObjectPos(parent, &at);
      x -= at.x;
      z -= at.z;
    }
    d3_SetObjectPos3f(o, x, 0, z);
    return o;
  }
  static void Pump() {
    for (int i = 0; i < 8; ++i) cmt::pump();
  }
  static HE_request Request(const gm_Character* payer, int prototype, float x, const char* file = kHausGruppe) {
    HE_request r = he_NewRequest(HE_GEBAEUDE_BAUEN, payer->id, 2);
    r.owner = payer->id;
    r.start_date = gm_CurrentDate;
    Put32(r, he_bau::PAYER, payer->id);
    Put32(r, he_bau::PROT, prototype);
    Put32(r, he_bau::COST, kKosten);
    const float pos[3] = {x, 0.0f, 0.0f};
    std::memcpy(r.data + he_bau::POS, pos, sizeof pos);
    std::snprintf(reinterpret_cast<char*>(r.data + he_bau::FILE), he_bau::FILE_SIZE, "%s", file);
    return r;
  }
  static void Put32(HE_request& r, int offset, int32_t v) { std::memcpy(r.data + offset, &v, 4); }
  // Requests the construction; its serial, -1 when none lives.
  static int32_t Build(const HE_request& r) {
    cm_RequestAllocHE(&r);
    Pump();
    const std::vector<HE*> all = Of(HE_GEBAEUDE_BAUEN);
    return all.empty() ? -1 : all.back()->serial;
  }
  static std::vector<HE*> Of(uint8_t type) {
    std::vector<HE*> out;
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(type)); a; a = he_fn_Handlung()) out.push_back(a);
    return out;
  }
  // Runs the clock on by steps of ten minutes until the phase is reached or the action is gone.
  static HE* RunTo(int32_t serial, int32_t phase, int32_t max_minutes = 20 * 1440) {
    int32_t m = gm_CurrentDate.round * 1440 + gm_CurrentDate.hour * 60 + gm_CurrentDate.minute;
    for (int32_t i = 0; i < max_minutes; i += 10) {
      HE* a = he_FindSerial(serial);
      if (!a || (a->phase == phase && a->pending_change < 0)) return a;
      m += 10;
      gm_CurrentDate = {m / 1440, uint16_t((m / 60) % 24), m % 60, 1};
      he_RunScheduled();
      Pump();
    }
    return he_FindSerial(serial);
  }
  static std::string Speech(const HE* msg) {
    if (!msg->text) return "";
    size_t n = std::strlen(msg->text);
    return int32_t(n + 1) < msg->text_length ? std::string(msg->text + n + 1) : "";
  }
  static int Messages(const gm_Character* to, const char* speech) {
    int n = 0;
    for (HE* m : Of(HE_MESSAGEBOX)) n += m->character_id == to->id && Speech(m) == speech;
    return n;
  }
  static bool Shown(const char* name) {
    d3_Object* o = d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr);
    return o && o->type != D3_TYPE_HIDDEN;
  }
  static d3_Object* Find(const char* name) { return d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr); }
  static gm_GebaeudeInst* Made(const HE* a) { return gm_FindGebaeude(he_GetData32(a, he_bau::BUILDING)); }

  gm_Character* stadt = nullptr;
  gm_Character* player = nullptr;
  gm_Character* head6 = nullptr;
  gm_Character* head7 = nullptr;
  gm_Character* master = nullptr;
  gm_GebaeudeInst* nachbar = nullptr;
  d3_Object* site = nullptr;
  d3_Object* hecke = nullptr;
  d3_Object* tuer = nullptr;
};

// ---- the numbers ----

TEST(ConstructionNumbers, StageNamesMinutesAndFiles) {
  struct Name {
    const char* name;
    int32_t count, a, b;
  };
  for (const Name& n : std::vector<Name>{{"geruest_03_07", 2, 3, 7}, {"leiter_09", 1, 9, 9}, {"x_1_2_3", 2, 2, 3},
                                         {"dach_12", 1, 12, 12}, {"plane_x_a", 0, 0, 0}, {"kante_", 0, 0, 0},
                                         {"_5", 1, 5, 5}, {"", 0, 0, 0}}) {
    SCOPED_TRACE(n.name);
    int32_t numbers[2];
    EXPECT_EQ(he_BauStufenNummern(n.name, numbers), n.count);
    EXPECT_EQ(numbers[0], n.a);
    EXPECT_EQ(numbers[1], n.b);
  }
  const int32_t range[2] = {3, 7}, from[2] = {9, 9};
  for (int32_t stage = 0; stage <= 12; ++stage) {
    EXPECT_EQ(he_BauStufeSichtbar(2, range, stage), stage >= 3 && stage <= 7) << stage;
    EXPECT_EQ(he_BauStufeSichtbar(1, from, stage), stage >= 9) << stage;
  }
  // 5 days of 1020 minutes over 12 stages; no build time, or fewer minutes than stages, still
  // give a minute; no stages count as one.
  EXPECT_EQ(he_BauMinutenProStufe(5, 12), 425);
  EXPECT_EQ(he_BauMinutenProStufe(0, 12), 1);
  EXPECT_EQ(he_BauMinutenProStufe(1, 5000), 1);
  EXPECT_EQ(he_BauMinutenProStufe(5, 0), 5100);
  EXPECT_EQ(he_BauMinutenProStufe(-3, 4), 1);
  EXPECT_STREQ(he_BauStufenDatei(2), "*bau_HAUS_a.ogr");
  EXPECT_STREQ(he_BauStufenDatei(7), "*bau_WOHNSITZ_GROSS_a.ogr");
  EXPECT_STREQ(he_BauStufenDatei(46), "*bau_STADTWACHE_b.ogr");
  EXPECT_STREQ(he_BauStufenDatei(60), "*bau_ZUNFTHAUS_a.ogr");
  EXPECT_STREQ(he_BauStufenDatei(39), "*bau_HAUS_a.ogr"); // not listed
}

TEST(ConstructionNumbers, GroupFileNamesOfARequest) {
  struct Case {
    const char* name;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"gebaeude/*gb_WOHNHAUS.ogr", true}, {"gebaeude\\haus\\X.OGR", true},
                                         {"a..b.ogr", true}, {"../gb_X.ogr", false}, {"gebaeude/../../x.ogr", false},
                                         {"gebaeude\\..\\x.ogr", false}, {"/etc/x.ogr", false}, {"\\x.ogr", false},
                                         {"c:x.ogr", false}, {"gebaeude/x.txt", false}, {".ogr", false},
                                         {"", false}}) {
    SCOPED_TRACE(c.name);
    uint8_t field[he_bau::FILE_SIZE] = {};
    std::memcpy(field, c.name, std::strlen(c.name));
    EXPECT_EQ(he_BauDateiGueltig(field, sizeof field), c.ok);
  }
  uint8_t full[he_bau::FILE_SIZE];
  std::memset(full, 'a', sizeof full);
  std::memcpy(full + sizeof full - 4, ".ogr", 4); // no terminator inside the field
  EXPECT_FALSE(he_BauDateiGueltig(full, sizeof full));
}

// ---- the construction ----

TEST_F(Construction, AHouseIsPaidRisesStageByStageAndStands) {
  const int32_t serial = Build(Request(player, kHaus, 30.0f));
  ASSERT_GE(serial, 0);
  HE* a = RunTo(serial, HE_BAU_ARBEITER);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MoneyOf(player), 10000 - kKosten);
  gm_GebaeudeInst* geb = Made(a);
  ASSERT_NE(geb, nullptr);
  EXPECT_EQ(int(geb->prototype), kHaus);
  EXPECT_EQ(int(geb->status & 0x01), 1);
  EXPECT_EQ(int(geb->besitzer), int(player->slot));
  EXPECT_EQ(a->owner, int32_t(geb->id));
  // The stage group stands hidden beside the hidden building; 5 days over 12 stages.
  EXPECT_EQ(he_GetData32(a, he_bau::STAGES), 12);
  EXPECT_EQ(he_GetData32(a, he_bau::PER_STAGE), 425);
  char root[32];
  std::snprintf(root, sizeof root, "he_%d", int(serial));
  ASSERT_NE(Find(root), nullptr);
  d3_Object* own = gm_GetGeb3DObjekt(geb);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->type, D3_TYPE_HIDDEN);
  // No builders' script here: nobody walks and the hedge goes when the stages begin.
  EXPECT_EQ(he_GetDataByte(a, he_bau::WALKS), 0);
  EXPECT_NE(Find("vg_HECKE"), nullptr);
  a = RunTo(serial, HE_BAU_STUFEN);
  ASSERT_NE(a, nullptr);
  RunTo(serial, -100, 30); // the first run of the stages ends the clearing
  ASSERT_EQ(he_FindSerial(serial), a);
  EXPECT_EQ(Find("vg_HECKE"), nullptr);
  EXPECT_EQ(he_GetDataByte(a, he_bau::CLEAR_DUE), 0);

  // Stage by stage: names with one number show from it on, two from the first to the second.
  for (int32_t target : {1, 3, 5, 8, 9, 11}) {
    for (int i = 0; i < 20000 && he_FindSerial(serial) && he_GetData32(a, he_bau::STAGE) < target; ++i)
      RunTo(serial, -100, 10);
    const int32_t stage = he_GetData32(a, he_bau::STAGE);
    SCOPED_TRACE(stage);
    ASSERT_LT(stage, 12);
    EXPECT_TRUE(Shown("wand_01"));
    EXPECT_EQ(Shown("geruest_03_07"), stage >= 3 && stage <= 7);
    EXPECT_EQ(Shown("leiter_09"), stage >= 9);
    EXPECT_FALSE(Shown("dach_12"));
    EXPECT_TRUE(Shown(root)); // the root has no number
  }
  const int walk_maps = g_walk_maps;
  RunTo(serial, -100);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  // Finished: shown, the stage group gone, the flag cleared, the owner told and his workplace.
  EXPECT_EQ(gm_FindGebaeude(int32_t(geb->id)), geb);
  EXPECT_EQ(int(geb->status & 0x01), 0);
  EXPECT_EQ(gm_GetGeb3DObjekt(geb), own);
  EXPECT_NE(own->type, D3_TYPE_HIDDEN);
  EXPECT_EQ(Find(root), nullptr);
  EXPECT_EQ(g_walk_maps, walk_maps + 1);
  EXPECT_EQ(gm_GetArbeitsplatz(player), geb);
  EXPECT_EQ(gm_GetWohnsitz(player), nullptr); // not a residence
}

TEST_F(Construction, TwoStagesAtOnceCarryTheRestAndInsideABuildingNothingIsShownOrSent) {
  const int32_t serial = Build(Request(player, kHaus, 30.0f));
  HE* a = RunTo(serial, HE_BAU_STUFEN);
  ASSERT_NE(a, nullptr);
  RunTo(serial, -100, 30);
  ASSERT_EQ(he_FindSerial(serial), a);
  ASSERT_EQ(he_GetDataByte(a, he_bau::CLEAR_DUE), 0);
  const int32_t walk_maps = g_walk_maps;
  // From 07:00 to 22:50 are 950 working minutes: two stages of 425 and 100 over.
  gm_CurrentDate = {3, 22, 50, 0};
  a->work_date = {3, 7, 0, 0};
  a->next_run = {3, 22, 0, 0};
  he_SetData32(a, he_bau::STAGE, 0);
  he_SetData32(a, he_bau::COST, 0);
  d3_Object* wand = Find("wand_01");
  ASSERT_NE(wand, nullptr);
  d3_ShowObject(wand, false);
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(1, true));
  he_RunScheduled();
  Pump();
  EXPECT_EQ(d3_CurrentUniverse, 1);
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(0, true));
  EXPECT_EQ(he_GetData32(a, he_bau::STAGE), 2);
  EXPECT_EQ(he_GetData32(a, he_bau::COST), 100);
  EXPECT_EQ(g_walk_maps, walk_maps);
  EXPECT_FALSE(Shown("wand_01")); // not redrawn
}

// Residences: the home rule by the prototype of the home he has, the notices by the owner's kind.
TEST_F(Construction, AResidenceBecomesTheHomeByItsPrototypeAndTheHeadsAreTold) {
  struct Case {
    int owner_kind;
    int prototype;
    int home; // the prototype of his home before, 0 none
    bool new_home;
    int owner_told, others_told; // messages to the owner, to each other head
  };
  const std::vector<Case> cases = {
      {6, kWohnsitz6, 0, true, 1, 1},          {6, kWohnsitz6, kWohnsitz6, true, 1, 1},
      {6, kWohnsitz6, kWohnsitz7, false, 1, 1}, {5, kWohnsitz7, kWohnsitz6, true, 0, 1},
      {7, kWohnsitz7, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.owner_kind) + " prototype " + std::to_string(c.prototype) + " home " +
                 std::to_string(c.home));
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
    gm_Character* owner = c.owner_kind == 6 ? player : c.owner_kind == 5 ? master : head7;
    gm_GebaeudeInst* home = c.home ? Building(c.home, owner) : nullptr;
    gm_SetWohnsitz(owner, home);
    const int32_t serial = Build(Request(owner, c.prototype, 3030.0f));
    ASSERT_GE(serial, 0);
    HE* a = RunTo(serial, HE_BAU_STUFEN);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(he_GetData32(a, he_bau::STAGES), 0);
    EXPECT_EQ(he_GetData32(a, he_bau::PER_STAGE), 1020); // one stage of the whole build time
    gm_GebaeudeInst* geb = Made(a);
    ASSERT_NE(geb, nullptr);
    const gm_Date start = gm_CurrentDate;
    RunTo(serial, -100);
    ASSERT_EQ(he_FindSerial(serial), nullptr);
    EXPECT_GE(gm_CurrentDate.round - start.round, 1); // a whole working day
    EXPECT_EQ(gm_GetWohnsitz(owner), c.new_home ? geb : home);
    gm_Date dated{};
    std::memcpy(&dated, geb->klassen_daten + 4, sizeof dated);
    EXPECT_EQ(dated.round, gm_CurrentDate.round) << "dated";
    EXPECT_EQ(Messages(owner, "_NACHRICHTEN_HS_49"), c.owner_told);
    EXPECT_EQ(Messages(owner, "_NACHRICHTEN_HS_50"), 0);
    for (gm_Character* p : {player, head6})
      if (p != owner) EXPECT_EQ(Messages(p, "_NACHRICHTEN_HS_50"), c.others_told) << "head " << int32_t(p->id);
    // A computer head's box is asked for too and freed at once; a master is never asked.
    EXPECT_EQ(Messages(head7, "_NACHRICHTEN_HS_50"), 0);
    EXPECT_EQ(Messages(master, "_NACHRICHTEN_HS_50"), 0);
    for (HE* m : Of(HE_MESSAGEBOX))
      if (Speech(m) == "_NACHRICHTEN_HS_49") EXPECT_EQ(m->data[HE_DATA_BOX_FLAGS] & 0x01, 0x01);
    // The next case builds on the same site.
    cm_RequestDeleteGeb(geb->id);
    if (home) cm_RequestDeleteGeb(home->id);
    Pump();
    Dummy("vg_BAUM", Find("bk_WOHNSITZ_GR_01"), 3010, 0);
  }
}

// The deciding copy waits in phase 6 while its builders walk; the last walk's end lets every
// copy go on to the stages.
TEST_F(Construction, TheBuildersLastWalkEndsTheWait) {
  const int32_t serial = Build(Request(player, kHaus, 30.0f));
  HE* a = RunTo(serial, HE_BAU_ARBEITER);
  ASSERT_NE(a, nullptr);
  he_SetDataByte(a, he_bau::WALKS, 2);
  RunTo(serial, -100, 120);
  EXPECT_EQ(a->phase, HE_BAU_ARBEITER);
  he_BauenWalkCallback(hecke, a);
  RunTo(serial, -100, 120);
  EXPECT_EQ(a->phase, HE_BAU_ARBEITER);
  EXPECT_EQ(he_GetDataByte(a, he_bau::WALKS), 1);
  he_BauenWalkCallback(hecke, a);
  EXPECT_EQ(RunTo(serial, HE_BAU_STUFEN, 60), a);
  EXPECT_EQ(a->phase, HE_BAU_STUFEN);
  he_BauenWalkCallback(nullptr, a); // one too many changes nothing
  EXPECT_EQ(he_GetDataByte(a, he_bau::WALKS), 0);
}

TEST_F(Construction, AnAbortAfterTheCreationPullsTheBuildingDown) {
  const int32_t serial = Build(Request(player, kHaus, 30.0f));
  HE* a = RunTo(serial, HE_BAU_STUFEN);
  ASSERT_NE(a, nullptr);
  const int32_t id = he_GetData32(a, he_bau::BUILDING);
  ASSERT_NE(gm_FindGebaeude(id), nullptr);
  const int walk_maps = g_walk_maps;
  a->next_run = gm_CurrentDate;
  cm_RequestSetHE(uint8_t(HE_PHASE_ENDED), a);
  Pump();
  RunTo(serial, -100, 60);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  EXPECT_EQ(gm_FindGebaeude(id), nullptr);
  char root[32];
  std::snprintf(root, sizeof root, "he_%d", int(serial));
  EXPECT_EQ(Find(root), nullptr);
  EXPECT_EQ(g_walk_maps, walk_maps + 1);
}

TEST_F(Construction, AMissingGroupFileEndsItAndPullsTheRecordDown) {
  const int32_t serial = Build(Request(player, kHaus, 30.0f, "gebaeude/*gb_FEHLT.ogr"));
  ASSERT_GE(serial, 0);
  int32_t made = -1;
  for (int i = 0; i < 200 && he_FindSerial(serial); ++i) {
    if (HE* a = he_FindSerial(serial)) made = std::max(made, he_GetData32(a, he_bau::BUILDING));
    RunTo(serial, -100, 10);
  }
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  ASSERT_GT(made, 0);
  EXPECT_EQ(gm_FindGebaeude(made), nullptr);
  EXPECT_NE(Find("vg_HECKE"), nullptr); // the site as it was
}

// A peer's request: every refusal happens at the creation, before anything is paid.
TEST_F(Construction, HostileOrImpossibleRequestsAreFreedAtOnceAndPayNothing) {
  struct Case {
    const char* what;
    HE_request r;
  };
  std::vector<Case> cases;
  HE_request r = Request(player, kHaus, 30.0f);
  std::memset(r.data + he_bau::FILE, 'a', he_bau::FILE_SIZE);
  cases.push_back({"unterminated name", r});
  cases.push_back({"escaping name", Request(player, kHaus, 30.0f, "gebaeude/../../../etc/passwd.ogr")});
  cases.push_back({"absolute name", Request(player, kHaus, 30.0f, "/tmp/gb_WOHNHAUS.ogr")});
  cases.push_back({"not a group", Request(player, kHaus, 30.0f, "gebaeude/gb_WOHNHAUS.txt")});
  r = Request(player, kHaus, 30.0f);
  Put32(r, he_bau::PROT, 200);
  cases.push_back({"prototype outside the table", r});
  r = Request(player, kHaus, 30.0f);
  Put32(r, he_bau::PROT, 0);
  cases.push_back({"prototype 0", r});
  r = Request(player, kHaus, 30.0f);
  Put32(r, he_bau::PROT, 39); // in the table, never defined
  cases.push_back({"empty prototype", r});
  r = Request(player, kHaus, 30.0f);
  Put32(r, he_bau::PAYER, 987654);
  cases.push_back({"no such payer", r});
  cases.push_back({"far from the site", Request(player, kHaus, 300.0f)});
  cases.push_back({"no site of its kind", Request(player, kGebWerkstatt, 30.0f)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Build(c.r), -1);
    EXPECT_EQ(MoneyOf(player), 10000);
  }
  // One at a time while paying and creating: the second is refused.
  const int32_t first = Build(Request(player, kHaus, 30.0f));
  ASSERT_GE(first, 0);
  HE_request second = Request(head6, kWohnsitz6, 3030.0f);
  cm_RequestAllocHE(&second);
  Pump();
  EXPECT_EQ(Of(HE_GEBAEUDE_BAUEN).size(), 1u);
  EXPECT_EQ(MoneyOf(head6), 10000);
}

} // namespace
