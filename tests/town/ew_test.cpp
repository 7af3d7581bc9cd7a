// The citizens on a recording command stream: the year of a person (top vitality, the home's
// comfort, afflictions, death with the employer's news), pregnancies and births, the
// population's regulation, the workers found in the town and their homes, and the heads.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "actions/he.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc_init.h"
#include "scripts/cut.h"
#include "tests/fixtures/file_tree.h"
#include "tests/town/town_fixture.h"
#include "town/ew.h"
#include "town/ew_figur.h"
#include "town/ew_persons.h"
#include "town/town_commands.h"

namespace {

constexpr uint8_t kCreate = 11, kDelta = 22, kValue = 23, kSetBits = 25, kAddFloat = 26, kAlloc = 28;
constexpr uint8_t kCutscene = 39;
constexpr int kAge = int(offsetof(gm_Character, age));
constexpr int kTop = int(offsetof(gm_Character, vitalitaet)) + 12;
constexpr int kActive = int(offsetof(gm_Character, active));
constexpr int kPregnancy = int(offsetof(gm_Character, wert_f));
constexpr int kKind = int(offsetof(gm_Character, kind));

class Citizens : public twt::Town {
 protected:
  void SetUp() override {
    twt::Town::SetUp();
    ew_ResetBuerger();
  }
  void TearDown() override {
    for (gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE) gm_SetCharFigur(&c, nullptr);
    for (gm_GebaeudeInst* g : placed) gm_SetGeb3DObjekt(g, nullptr);
    twt::Town::TearDown();
  }
  // A grown person at full strength: peak 1000 at 12, decline 30, active as the game makes them.
  gm_Character* Adult(uint16_t slot, uint8_t kind, uint8_t sex, uint16_t age = 30) {
    gm_Character* p = Living(slot, kind);
    p->active = 100;
    p->sex = sex;
    p->age = age;
    p->vitalitaet[0] = 300.0f;
    p->vitalitaet[1] = 30.0f;
    p->vitalitaet[2] = p->vitalitaet[3] = 1000.0f;
    return p;
  }
  // The packets of one type on a person's field at a record offset (one entry each).
  std::vector<twt::Sent> Field(uint8_t type, const gm_Character* p, int offset) const {
    std::vector<twt::Sent> out;
    for (const twt::Sent& s : Of(type)) {
      uint16_t at = 0;
      if (s.data.size() > 9) std::memcpy(&at, s.data.data() + 7, 2);
      if (s.word(16) == p->id && at == offset) out.push_back(s);
    }
    return out;
  }
  static float F(const twt::Sent& s, int offset) {
    float v;
    int32_t w = s.word(offset);
    std::memcpy(&v, &w, 4);
    return v;
  }
  // The action types the allocation requests asked for.
  std::vector<uint8_t> Actions() const {
    std::vector<uint8_t> out;
    for (const twt::Sent& s : Of(kAlloc)) out.push_back(s.data.size() > 4 ? s.data[4] : 0);
    return out;
  }
  void At(gm_GebaeudeInst* g, float x, float z) {
    objects.push_back(new d3_Object{});
    objects.back()->pos = {x, 0.0f, z};
    gm_SetGeb3DObjekt(g, objects.back());
    placed.push_back(g);
  }
  std::vector<gm_GebaeudeInst*> placed;
  std::vector<d3_Object*> objects;

 public:
  ~Citizens() override {
    for (d3_Object* o : objects) delete o;
  }
};

// The year's top vitality: until the peak age the curve gives it and nothing is stored; past it
// one decline step is stored; a home's comfort softens the decline; at exactly 0 he dies, his
// killing is requested and the dynasty head he worked for hears of it.
TEST_F(Citizens, TheYearOfAPerson) {
  gm_GebaeudeInst* home = Building(cmx::kGebHuette, nullptr);
  gm_GebaeudeProt* hp = gm_GebProt(cmx::kGebHuette);
  hp->slots[0] = int16_t(cmx::kRaum);
  hp->slot_art[0] = 8;
  hp->slot_wert[0] = 40;
  home->zustand = 100;
  Put(home->id, cmx::kRaum, 1);
  struct Case {
    const char* what;
    uint16_t age;
    bool with_home;
    float result;
    bool stored;
    float top;
  };
  const Case cases[] = {
      {"at the peak age", 12, false, 1000.0f, false, 0.0f},
      {"a year past it", 13, false, 1000.0f - 30.0f + 0.03f, true, 1000.0f - 30.0f + 0.03f},
      {"with a home's comfort", 13, true, 1000.0f - 28.5f + 0.0285f, true, 1000.0f - 28.5f + 0.0285f},
  };
  uint16_t slot = 1;
  for (const Case& c : cases) {
    gm_Character* p = Adult(slot++, 3, 0, c.age);
    if (c.with_home) gm_SetWohnsitz(p, home);
    twt::sent().clear();
    EXPECT_FLOAT_EQ(ew_Altern(p), c.result) << c.what;
    Drain();
    const auto tops = Field(kValue, p, kTop);
    ASSERT_EQ(tops.size(), c.stored ? 1u : 0u) << c.what;
    if (c.stored) {
      EXPECT_FLOAT_EQ(F(tops[0], 25), c.top) << c.what;
    }
    EXPECT_EQ(+p->age, c.age + 1) << c.what;
    EXPECT_TRUE(Actions().empty()) << c.what;
  }

  // Top 2, decline 2: the year leaves 1, which a modifier of -1 takes to exactly 0.
  gm_Character* head = Adult(10, 7, 0);
  gm_GebaeudeInst* work = Building(cmx::kGebWerkstatt, head);
  gm_Character* old = Adult(11, 1, 0, 40);
  old->vitalitaet[1] = 2.0f;
  old->vitalitaet[3] = 2.0f;
  const int32_t minus_one = -1;
  std::memcpy(reinterpret_cast<uint8_t*>(old) + GM_CHR_VITALITY_MOD, &minus_one, 4);
  gm_SetArbeitsplatz(old, work);
  twt::sent().clear();
  EXPECT_EQ(ew_Altern(old), 0.0f);
  Drain();
  EXPECT_EQ(+old->active, 0);
  EXPECT_EQ(+old->age, 40) << "the dead do not age";
  EXPECT_EQ(Actions(), (std::vector<uint8_t>{114, 17})) << "the killing, then the head's news";
}

// Every affliction counter halves in its own bits each year; the flags above them stay.
TEST_F(Citizens, AfflictionsFadeByHalvesEachYear) {
  struct Case {
    uint32_t before;
    std::vector<uint32_t> years;
  };
  const Case cases[] = {
      {1u, {0u}},
      {7u << 14, {3u << 14, 1u << 14, 0u}},
      {(15u << 25) | (3u << 12) | (1u << 31), {(7u << 25) | (1u << 12) | (1u << 31), (3u << 25) | (1u << 31)}},
  };
  for (const Case& c : cases) {
    gm_Character* p = Adult(1, 3, 0);
    p->zustand = c.before;
    for (uint32_t want : c.years) {
      ew_Altern(p);
      Drain();
      EXPECT_EQ(+p->zustand, want) << std::hex << c.before;
    }
    if (c.years.back() != 0) continue;
    twt::sent().clear();
    ew_Altern(p);
    Drain();
    EXPECT_TRUE(Of(kSetBits).empty()) << "nothing left to halve sends nothing";
  }
}

// Pregnancies: four living children stop the growth; a birth without a partner only starts the
// rest; a dynasty father's first child takes his sex, becomes kind 18 and has its birth played.
TEST_F(Citizens, PregnanciesAndBirths) {
  gm_Character* mother = Adult(1, 3, 1, 25);
  gm_Character* father = Adult(2, 3, 0, 25);
  mother->verwandte[0] = father->id;
  father->verwandte[0] = mother->id;
  ew_Schwangerschaft(mother);
  Drain();
  ASSERT_EQ(Of(kAddFloat).size(), 1u);
  EXPECT_GT(+mother->wert_f, 0.2400154f - 1e-6f) << "no children yet: the first entry";
  EXPECT_LT(+mother->wert_f, 2 * 0.2400154f + 1e-6f);

  for (int i = 0; i < 4; ++i) mother->verwandte[3 + i] = Adult(uint16_t(10 + i), 8, 0, 5)->id;
  twt::sent().clear();
  ew_Schwangerschaft(mother);
  Drain();
  EXPECT_TRUE(Of(kAddFloat).empty()) << "four living children";

  gm_Character* alone = Adult(3, 3, 1, 25);
  alone->wert_f = 1.5f;
  twt::sent().clear();
  ew_Schwangerschaft(alone);
  Drain();
  EXPECT_TRUE(Of(kCreate).empty());
  EXPECT_LE(+alone->wert_f, 0.0f);
  EXPECT_GE(+alone->wert_f, -0.5f);

  struct Case {
    const char* what;
    uint8_t father_kind, mother_kind, father_sex;
    uint8_t sex; // of the create command
  };
  const Case cases[] = {
      {"a dynasty father", 7, 3, 0, 0},
      {"a dynasty mother", 3, 7, 0, 1},
      {"no dynasty", 3, 3, 0, GM_SEX_RANDOM},
  };
  uint16_t slot = 20;
  for (const Case& c : cases) {
    gm_Character* m = Adult(slot++, c.mother_kind, 1, 25);
    gm_Character* f = Adult(slot++, c.father_kind, c.father_sex, 25);
    m->verwandte[0] = f->id;
    f->verwandte[0] = m->id;
    m->wert_f = 1.25f;
    twt::sent().clear();
    ew_Schwangerschaft(m);
    Drain();
    const auto made = Of(kCreate);
    ASSERT_EQ(made.size(), 1u) << c.what;
    EXPECT_EQ(made[0].data[20 - 16], 8) << c.what;
    EXPECT_EQ(made[0].data[37 - 16], c.sex) << c.what;
    const gm_Character* child = gm_FindCharacter(cm_LastCharacterId);
    ASSERT_NE(child, nullptr) << c.what;
    const bool dynasty = c.father_kind == 7 || c.mother_kind == 7;
    EXPECT_EQ(+child->kind, dynasty ? 18 : 8) << c.what;
    const auto cuts = Of(kCutscene);
    ASSERT_EQ(cuts.size(), dynasty ? 1u : 0u) << c.what;
    if (dynasty) {
      cut_Cutscene r;
      ASSERT_GE(cuts[0].data.size(), sizeof r);
      std::memcpy(&r, cuts[0].data.data(), sizeof r);
      EXPECT_EQ(+r.type, 7);
      EXPECT_EQ(+r.teilnehmer[1], +child->id);
    } else {
      EXPECT_EQ(Of(kAddFloat).size(), 1u) << "without a dynasty parent the growth goes on";
    }
  }
}

// The regulation: a full town (653 living after the young townsman's death) takes no newcomers
// and its townspeople die at any age; a small one takes (40 - townspeople) / 2 newcomers of
// kind 3, aged 20, with money.
TEST_F(Citizens, ThePopulationIsRegulated) {
  gm_Character* young = Adult(0, 3, 0, 20);
  for (uint16_t s = 1; s < 654; ++s) Adult(s, 0, uint8_t(s & 1), 20);
  twt::sent().clear();
  ew_RegelBevoelkerung();
  Drain();
  EXPECT_EQ(+young->active, 0) << "a full town: the young townsman dies";
  for (const twt::Sent& s : Of(kCreate)) EXPECT_NE(s.data[20 - 16], 3) << "no newcomers";
  EXPECT_EQ(+ew_LetzteBilanz.tote, 1);

  gm_ClearCharacters();
  for (uint16_t s = 0; s < 20; ++s) Adult(s, 3, uint8_t(s & 1), 20)->avatar_id = s < 6 ? 1 : 0;
  twt::sent().clear();
  ew_RegelBevoelkerung();
  Drain();
  int newcomers = 0;
  for (const twt::Sent& s : Of(kCreate)) {
    EXPECT_EQ(s.data[20 - 16], 3);
    uint16_t age;
    std::memcpy(&age, s.data.data() + 29 - 16, 2);
    EXPECT_EQ(age, 20);
    ++newcomers;
  }
  EXPECT_EQ(newcomers, 10);
  EXPECT_EQ(Of(16).size(), 10u) << "each with his money";
}

// The ties: a head, his spouse, parents and children (while he has fewer than five) are bound.
TEST_F(Citizens, TheDynastiesBindTheirKin) {
  gm_Character* head = Adult(1, 6, 0);
  gm_Character* wife = Adult(2, 3, 1);
  gm_Character* kid = Adult(3, 8, 0, 5);
  gm_Character* other = Adult(4, 3, 0);
  head->verwandte[0] = wife->id;
  head->verwandte[3] = kid->id;
  EXPECT_EQ(ew_IsDynastieFrei(head), 0);
  EXPECT_EQ(ew_IsDynastieFrei(wife), 0);
  EXPECT_EQ(ew_IsDynastieFrei(kid), 0);
  EXPECT_EQ(ew_IsDynastieFrei(other), 1);
  for (int i = 4; i < 8; ++i) head->verwandte[i] = Adult(uint16_t(10 + i), 8, 0, 5)->id;
  EXPECT_EQ(ew_IsDynastieFrei(kid), 1) << "a head of five children lets them go";
}

// A worker from the town: the sex his work asks, the operator's favour of at least -29, not
// reserved; the reservation leaves the checksum alone.
TEST_F(Citizens, AWorkerIsFoundInTheTown) {
  gm_Character* op = Adult(1, 7, 0);
  gm_GebaeudeInst* shop = Building(cmx::kGebWerkstatt, op);
  struct Case {
    const char* what;
    uint8_t sex;
    int8_t favour;
    bool reserved;
    bool found;
  };
  const Case cases[] = {
      {"a woman for a man's work", 1, 0, false, false},
      {"a man the operator dislikes", 0, -30, false, false},
      {"a reserved man", 0, 0, true, false},
      {"a man just liked enough", 0, -29, false, true},
  };
  for (const Case& c : cases) {
    gm_Character* w = Adult(2, 0, c.sex);
    w->beruf = 1; // a man's trade
    w->flags = c.reserved ? GM_FLAG_HIRE_RESERVED : 0;
    gm_GunstMatrix[op->slot][w->slot] = c.favour;
    const uint32_t crc = gm_CharacterStateCrc();
    EXPECT_EQ(ew_FindArbeiter(shop, 0, 1), c.found ? w : nullptr) << c.what;
    EXPECT_EQ(gm_CharacterStateCrc(), crc) << c.what;
    if (c.found) {
      EXPECT_TRUE(w->flags & GM_FLAG_HIRE_RESERVED);
    }
  }
  gm_GunstMatrix[op->slot][2] = 0;
}

// A home: the nearest dwelling house with a free place; none when every one is full (no tavern
// lodges workers yet).
TEST_F(Citizens, AWorkersHomeIsTheNearestWithRoom) {
  gm_GebaeudeInst* shop = Building(cmx::kGebWerkstatt, nullptr);
  gm_GebaeudeInst* near_full = Building(cmx::kGebHuette, nullptr);
  gm_GebaeudeInst* near = Building(cmx::kGebHuette, nullptr);
  gm_GebaeudeInst* far = Building(cmx::kGebHuette, nullptr);
  At(shop, 0, 0);
  At(near_full, 1, 0);
  At(near, 0, 5);
  At(far, 50, 50);
  gm_SetBewohner(near_full, 8);
  EXPECT_EQ(ew_FindWohnung(GM_SLOT_NONE, shop), near);
  gm_SetBewohner(near, 8);
  gm_SetBewohner(far, 8);
  gm_GebProt(50)->klasse = 22;
  Building(50, nullptr);
  EXPECT_EQ(ew_FindWohnung(GM_SLOT_NONE, shop), nullptr) << "not the tavern either";

  gm_Character* w = Adult(3, 1, 0);
  gm_SetBewohner(far, 7);
  ew_AssignWohnung(w, far);
  EXPECT_EQ(gm_GetWohnsitz(w), far);
  EXPECT_EQ(gm_GetBewohner(far), 8);
  ew_AssignWohnung(w, near);
  EXPECT_EQ(gm_GetWohnsitz(w), far) << "a full house takes nobody";
}

// A portrait: with a figure, from its head mesh ("KOPF" in capitals too); with one that has
// none it stays; without a figure, from the record's variants by the id.
TEST_F(Citizens, TheHeadGivesThePortrait) {
  gm_Character* p = Adult(1, 3, 0);
  p->beruf = 7; // buerger3_DICKER: 27, 28, 29, 30
  p->portrait = -1;
  ew_SelectKopf(p);
  EXPECT_EQ(+p->portrait, EW_PORTRAIT_BASE + 27 + p->id % 4);

  d3_Object body{}, torso{}, head{};
  std::snprintf(body.name, sizeof body.name, "sp_1");
  std::snprintf(torso.name, sizeof torso.name, "torso");
  std::snprintf(head.name, sizeof head.name, "BUERGER3_KOPF1");
  body.child = &torso;
  torso.parent = &body;
  torso.next = &head;
  head.parent = &body;
  ch_Character fig{};
  fig.object = &body;
  gm_SetCharFigur(p, &fig);
  ew_SelectKopf(p);
  EXPECT_EQ(+p->portrait, EW_PORTRAIT_BASE + 28);

  std::snprintf(head.name, sizeof head.name, "kopfbedeckung");
  p->portrait = 1500;
  ew_SelectKopf(p);
  EXPECT_EQ(+p->portrait, 1500) << "no head mesh: the portrait stays";
  gm_SetCharFigur(p, nullptr);
}

// The family lines of the town file are outside bytes: only numbers from 0 to 80 are taken, at
// most as many as asked for, and anything else ends the list.
// The town file's families go to the dynasties' heads in slot order: a player's head, whom the
// new game gives parents of his own dynasty, takes the first; those parents take none.
TEST_F(Citizens, ThePlayersHeadTakesTheFirstFamilyAndHisParentsNone) {
  const std::string dir = ftree_MakeTemp("ew_familien");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(ftree_MakeDirs(dir + "/gamedata/cities"));
  ASSERT_TRUE(ftree_WriteFile(dir + "/gamedata/cities/Demo.ini", "[D - FAMILIEN]\r\nFamilie_0=24\r\nFamilie_1=31\r\n"));
  init_SetGfxPath((dir + "/").c_str());
  gm_Character* father = Adult(2, 5, 0, 60);
  gm_Character* mother = Adult(3, 5, 1, 58);
  gm_Character* head = Adult(4, 6, 0, 30);
  gm_Character* rival = Adult(5, 5, 0, 40);
  for (gm_Character* p : {father, mother, head}) p->dynastie = 0x8001;
  rival->dynastie = 0x8002;
  father->verwandte[0] = mother->id;
  mother->verwandte[0] = father->id;
  head->verwandte[1] = father->id;
  head->verwandte[2] = mother->id;
  ew_SetupFamilien("Demo");
  init_SetGfxPath("");
  ftree_Remove(dir);
  std::vector<uint16_t> ages;
  for (const twt::Sent& c : Of(kCreate)) {
    uint16_t age = 0;
    if (c.data.size() >= 15) std::memcpy(&age, c.data.data() + 29 - 16, 2);
    ages.push_back(age);
  }
  EXPECT_EQ(ages, (std::vector<uint16_t>{24, 31}));
}

// A computer head's spouse and children belong to his dynasty: its word, and the kind of a
// computer dynasty's members.
TEST_F(Citizens, AComputerHeadsFamilyCarriesHisDynastyWord) {
  const std::string dir = ftree_MakeTemp("ew_familien_word");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(ftree_MakeDirs(dir + "/gamedata/cities"));
  ASSERT_TRUE(ftree_WriteFile(dir + "/gamedata/cities/Demo.ini", "[D - FAMILIEN]\r\nFamilie_0=33,9,4\r\n"));
  init_SetGfxPath((dir + "/").c_str());
  gm_Character* head = Adult(4, 5, 0, 40);
  head->dynastie = 0x8003;
  EXPECT_EQ(ew_SetupFamilien("Demo"), 3);
  Drain();
  init_SetGfxPath("");
  ftree_Remove(dir);
  gm_Character* spouse = gm_FindCharacter(head->verwandte[0]);
  ASSERT_NE(spouse, nullptr);
  EXPECT_EQ(int32_t(spouse->verwandte[0]), int32_t(head->id));
  EXPECT_EQ(int(spouse->dynastie), 0x8003);
  EXPECT_EQ(+spouse->kind, 5);
  int children = 0;
  for (int i = GM_VERWANDTE_KINDER; i < 8; ++i)
    if (const gm_Character* c = gm_FindCharacter(head->verwandte[i])) {
      ++children;
      EXPECT_EQ(int(c->dynastie), 0x8003) << i;
      EXPECT_EQ(+c->kind, 5) << i;
    }
  EXPECT_EQ(children, 2);
}

TEST(CitizensFile, AFamilyLineTakesOnlyAgesThatFit) {
  struct Case {
    const char* line;
    std::vector<int32_t> ages;
  };
  const Case cases[] = {
      {"24,6,3", {24, 6, 3}},
      {" 30 , 9,7 ,2", {30, 9, 7, 2}},
      {"", {}},
      {"abc", {}},
      {"-5,3", {}},
      {"30,81,2", {30}},
      {"30,99999999999999999999", {30}},
      {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6}},
      {"20,,3", {20}},
      {"20;3", {20}},
  };
  for (const Case& c : cases) {
    int32_t out[6] = {-1, -1, -1, -1, -1, -1};
    const int n = ew_ReadAlter(c.line, out, 6);
    EXPECT_EQ(std::vector<int32_t>(out, out + n), c.ages) << c.line;
  }
  EXPECT_EQ(ew_ReadAlter(nullptr, nullptr, 6), 0);
}

} // namespace
