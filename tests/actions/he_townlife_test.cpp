// The town's daily life in a small town: workshops of two safety levels, taverns with a store,
// a dwelling house and persons whose figures stand where the test puts them. The local stream
// is seeded, the requests run through the real executors and a recorder notes what came back;
// every per-machine run must leave the shared generator where it was.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_sim_town.h"
#include "actions/handlers/he_visits.h"
#include "actions/he_start.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "platform/rnd.h"
#include "scripts/cut.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/model_records.h"
#include "tests/units/net/loopback.h"
#include "town/ew_persons.h"
#include "town/stadt.h"
#include "town/town_commands.h"

namespace {

constexpr int kWerkraum = 133, kSchutz = 134, kWohnraum = 19;
// These are prototype ids, not building ids. Prototypes registers them, Geb builds from them, and
// kHaus also indexes stadt_Kapazitaeten.
constexpr int kWerkOffen = 60, kWerkSicher = 61, kKrug = 62, kHaus = 63;
constexpr uint8_t kUnfall = 102, kWirtshaus = 104, kEinwanderung = 109, kPacht = 103, kTitel = 105, kBarde = 107,
                  kGeselle = 74, kScore = 121;

constexpr int kFigures = GM_MAX_CHARACTERS;
// No real figure is ever built here. The address of a 16-byte cell serves as the handle, and
// fig_index turns it back into the person's slot, so the stride here and the divisor there must
// stay equal.
alignas(8) char g_figures[kFigures][16];
// The building id for each person slot, -1 for outside. The ch_GetLocation hook answers from this
// array, so a test moves a person by writing here.
int32_t g_at[kFigures];
ch_Character* fig(int i) { return reinterpret_cast<ch_Character*>(g_figures[i]); }
int fig_index(const ch_Character* f) { return int((reinterpret_cast<const char*>(f) - g_figures[0]) / 16); }

// What came back, in order: the command type and, for an action, its type; for a walk the
// person and its label; for a cutscene its request.
struct Seen {
  uint8_t type;
  int32_t word;
  std::string label;
};
// Filled by recorder while commands execute and emptied by Seen_, so it holds what ran since the
// last Seen_ call.
std::vector<Seen> g_seen;
cut_Cutscene g_cut;
// The executors that recorder stands in front of. SetUp saves them and TearDown puts them back,
// because cm_ExecTable is global and outlives the fixture.
cm_ExecProc g_real[CM_TYPES];

// Stands in every entry of cm_ExecTable. It notes the command and then passes it on to the saved
// executor, so the world still changes as it would without the recorder.
int32_t recorder(cm_Command* cmd, cm_RequestSlot* slot) {
  Seen s{cmd->type, cm_Get32(cmd, 16), {}};
  // For an action request the word at 16 is replaced by the requested action's type. The length
  // check keeps a short payload from being read as a request; such a command keeps its word at 16.
  if (cmd->type == 28 && cm_LongPayloadLength >= HE_REQUEST_SIZE) s.word = cm_LongPayload[offsetof(HE_request, type)];
  // The label's offset 61 counts from the start of the command, while payload begins at
  // CM_PAYLOAD, hence the subtraction.
  if (cmd->type == 53) s.label = std::string(reinterpret_cast<const char*>(cmd->payload + (61 - CM_PAYLOAD)));
  if (cmd->type == 39 && cm_LongPayloadLength >= sizeof g_cut) std::memcpy(&g_cut, cm_LongPayload, sizeof g_cut);
  // Noted before the real executor runs, so a command appears even if its executor does nothing or
  // fails.
  g_seen.push_back(s);
  // A type without an executor is still recorded and then yields 0.
  return g_real[cmd->type] ? g_real[cmd->type](cmd, slot) : 0;
}

class TownLife : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    for (int o : {kWerkraum, kSchutz, kWohnraum}) fx_SetObjekt(s, o, 2, "Raum");
    fx_SetObjekt(s, HE_PROT_LAGER, 2, "Lager");
    fx_SetObjekt(s, HE_WARE_WIRTSHAUS_A, 8, "Bier");
    fx_SetObjekt(s, HE_WARE_WIRTSHAUS_B, 8, "Wein");
    fx_AddSlot(fx_SetGebaeude(s, kWerkOffen, 21, "Werk"), kWerkraum, true);
    // The safe workshop differs from the open one by a first slot with kSchutz that carries 100 of
    // capacity kind 2. The accident test reads exactly this back as 100 against 0.
    gm_GebaeudeProt* sicher = fx_SetGebaeude(s, kWerkSicher, 21, "Werk");
    fx_AddSlot(sicher, kSchutz, true);
    // Index 0 means the kSchutz room because it was added first. Adding kWerkraum before it would
    // give the protection to the wrong slot.
    sicher->slot_art[0] = 2;
    sicher->slot_wert[0] = 100;
    fx_AddSlot(sicher, kWerkraum, true);
    gm_GebaeudeProt* krug = fx_SetGebaeude(s, kKrug, HE_KLASSE_TAVERNE, "Krug");
    fx_AddSlot(krug, HE_PROT_LAGER, true);
    fx_AddSlot(fx_SetGebaeude(s, kHaus, GM_DWELLING_KLASSE, "Haus"), kWohnraum, true);
  }
  void SetUp() override {
    World::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failed base SetUp must be
    // noticed here before its world is used.
    if (HasFatalFailure()) return;
    for (int32_t& b : g_at) b = -1;
    g_seen.clear();
    std::memset(&g_cut, 0, sizeof g_cut);
    // The scene is 0 for everybody and the room -1; only the building varies. The lambda captures
    // nothing, so it fits a plain function pointer.
    d3_Hook.ch_GetLocation = [](const ch_Character* f, int32_t* s, int32_t* b, int32_t* r) {
      *s = 0, *b = g_at[fig_index(f)], *r = -1;
    };
    // Each entry is saved before it is overwritten; the other order would make recorder call
    // itself without end.
    for (int t = 0; t < CM_TYPES; ++t) {
      g_real[t] = cm_ExecTable[t];
      cm_ExecTable[t] = recorder;
    }
    // Two places for each dwelling house. The housing test relies on this number, and TearDown
    // sets it back to 0.
    stadt_Kapazitaeten[kHaus][0] = 2;
    // The fields are round, hour, minute and second, so every test starts in round 10 at 10:00
    // unless it sets its own date.
    gm_CurrentDate = {10, 10, 0, 0};
  }
  void TearDown() override {
    for (int t = 0; t < CM_TYPES; ++t) cm_ExecTable[t] = g_real[t];
    stadt_Kapazitaeten[kHaus][0] = 0;
    std::memset(StadtZensus, 0, sizeof StadtZensus);
    d3_ResetHooks();
    he_SetBroadcastProc(nullptr);
    World::TearDown();
  }
  gm_GebaeudeInst* Geb(int prototype, gm_Character* owner) {
    gm_GebaeudeInst* g = fx_Building(prototype, owner);
    if (g) g->zustand = 100;
    return g;
  }
  // A person of the kind standing in the building (null: outside) with a figure.
  gm_Character* Person(uint16_t slot, uint8_t kind, gm_GebaeudeInst* at, gm_GebaeudeInst* work = nullptr) {
    // The slot fixes three things at once: the character, the figure cell and the entry in g_at.
    // It also decides in which batch the tavern action reaches the person.
    gm_Character* p = Mensch(slot, kind);
    p->active = 1;
    p->age = 30;
    if (work) gm_SetArbeitsplatz(p, work);
    gm_SetCharFigur(p, fig(slot));
    g_at[slot] = at ? int32_t(at->id) : -1;
    return p;
  }
  void Money(gm_Character* p, int32_t amount) { Obj(p->id, evt::kGeld, amount); }
  // The action a request would make; null when its alloc handler freed it.
  HE* Make(uint8_t type, gm_Character* who, uint8_t flags, std::initializer_list<std::pair<int, int32_t>> data = {}) {
    HE_request r = he_NewRequest(type, int32_t(who->id), flags);
    // The offsets are in bytes and each value takes four, so {0, a}, {4, b} fills two neighbouring
    // words of the type data.
    for (auto [at, v] : data) std::memcpy(r.data + at, &v, 4);
    return he_Create(&r);
  }
  // Runs the requests and gives what came back since the last call.
  std::vector<Seen> Seen_() {
    // Queued commands are executed first and then the record is taken, so a call whose result is
    // ignored still has an effect: it applies what is pending and clears the record for the next
    // count.
    Pump();
    std::vector<Seen> out;
    out.swap(g_seen);
    return out;
  }
  // INT32_MIN is the wildcard that counts a type whatever its word is. For type 28 the word is the
  // requested action's type, for other types the raw value at 16.
  static int Count(const std::vector<Seen>& seen, uint8_t type, int32_t word = INT32_MIN) {
    int n = 0;
    for (const Seen& s : seen) n += s.type == type && (word == INT32_MIN || s.word == word);
    return n;
  }
  // Reads at a byte offset into the building record, such as kTavFirst; the copy avoids an
  // unaligned access.
  static int16_t Rec16(const gm_GebaeudeInst* g, int at) {
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(g) + at, 2);
    return v;
  }
  static int32_t Rec32(const gm_GebaeudeInst* g, int at) { return gm_GetInt32(reinterpret_cast<const uint8_t*>(g), at); }
  void Census(float possible, int32_t persons, float homeless, float index) {
    // Value initialisation clears the fields that are not set below, so nothing from an earlier
    // case remains in the census.
    stadt_Zensus z{};
    z.moeglicheEinwohner = possible;
    z.personen = persons;
    z.obdachlosenQuote = homeless;
    z.stadtIndex = index;
    std::memcpy(StadtZensus, &z, sizeof z);
  }
};

TEST_F(TownLife, AccidentsHappenOnlyBelowFullSafetyAndHurtFrom50To560) {
  gm_GebaeudeInst* offen = Geb(kWerkOffen, player);
  gm_GebaeudeInst* sicher = Geb(kWerkSicher, player);
  ASSERT_EQ(eval_CalcKapazitaet(sicher, 2, 1), 100);
  ASSERT_EQ(eval_CalcKapazitaet(offen, 2, 1), 0);
  const uint32_t shared = rnd_GetState();
  int hits = 0, low = 1000, high = 0;
  for (int i = 0; i < 2000; ++i) {
    // With full protection every single draw must be 0, not just most of them, so the check sits
    // inside the loop.
    EXPECT_EQ(he_SimUnfallDraw(sicher), 0);
    const int32_t d = he_SimUnfallDraw(offen);
    if (!d) continue;
    ++hits;
    // low starts above and high below any permitted damage, so the first hit sets both.
    low = d < low ? d : low;
    high = d > high ? d : high;
  }
  // A quarter of 2000 is 500 with a standard deviation of about 19, so the limits of 350 and 650
  // leave ample room around the expected count.
  EXPECT_GT(hits, 350); // about a quarter
  EXPECT_LT(hits, 650);
  EXPECT_GE(low, 50);
  EXPECT_LE(high, 560);
  EXPECT_GT(high, 400);
  // The draws above must come from the local stream. One taken from the shared generator on a
  // single machine would set it apart from the others.
  EXPECT_EQ(rnd_GetState(), shared);
}

TEST_F(TownLife, TheAccidentsThreeOutcomesAndWhoHearsOfThem) {
  gm_GebaeudeInst* werk = Geb(kWerkOffen, player);
  gm_GebaeudeInst* haus = Geb(kHaus, nullptr);
  struct Case {
    const char* name;
    float vitality;
    // The first three shape the victim and the call; death, walks and told below are the numbers
    // of dying actions, walks and message boxes expected.
    bool home, figure, suppress;
    int death, walks, told;
  } const kCases[] = {
      {"dies", 0.0f, true, true, false, 1, 0, 1},
      {"dies unheard", -5.0f, true, true, true, 1, 0, 0},
      {"sent home", 100.0f, true, true, false, 0, 1, 1},
      {"no place to go", 100.0f, false, false, false, 0, 0, 1},
      {"mildly hurt", 900.0f, true, true, false, 0, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    gm_Character* v = Person(20, 0, werk, werk);
    gm_SetWohnsitz(v, c.home ? haus : nullptr);
    if (!c.figure) gm_SetCharFigur(v, nullptr);
    // Makes sure that a vitality of 100 is less than half of this person's maximum, so the rows
    // with 100 really describe a badly hurt victim.
    ASSERT_GT(ew_GetMaxVitalitaet(v), 200.0f);
    int32_t b = -1, r = -1;
    // Asked before the accident, while the victim is still whole. A walk is expected only if this
    // finds a destination, so the row's walks value alone does not decide.
    const bool target = he_GetStaffTarget(v, &b, &r, nullptr) != 0;
    // Discards what the preparation caused, so that the counts below belong to he_SimUnfallHurt
    // alone.
    Seen_();
    player->active = 1;
    he_SimUnfallHurt(nullptr, v, player, werk, c.vitality, c.suppress);
    const auto seen = Seen_();
    EXPECT_EQ(+player->active, 1); // the dying action takes the victim, never the owner
    EXPECT_EQ(v->active == 0, c.death == 1);
    EXPECT_EQ(Count(seen, 28, 113), c.death);
    EXPECT_EQ(Count(seen, 53), c.walks && target ? 1 : 0);
    EXPECT_EQ(Count(seen, 28, HE_MESSAGEBOX), c.told);
    for (const Seen& s : seen)
      if (s.type == 53) EXPECT_EQ(s.label, "Unfall");
    if (c.death) EXPECT_EQ(Count(seen, 77), 1); // his script stopped first
    // This also removes the town and the player, so both are made again and the globals that point
    // to them are renewed before the next row.
    gm_ClearCharacters();
    stadt = Mensch(0, 10);
    gm_StadtCharacter = stadt;
    player = Mensch(1, 6);
    gm_CurrentPlayer = player;
  }
}

TEST_F(TownLife, TheAccidentSweepRunsEveryHalfHourFrom10To1730AndDrawsOnlyLocally) {
  gm_GebaeudeInst* werk = Geb(kWerkOffen, player);
  for (uint16_t s = 20; s < 60; ++s) Person(s, 0, werk, werk);
  HE* a = Make(kUnfall, player, HE_FLAG_RESTRICTED);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(+a->next_run.hour, 10);
  const uint32_t shared = rnd_GetState();
  std::vector<int> hours;
  int32_t visits = 0;
  // From 10:00 to 17:30 in half hours makes 16 runs. The word at 8 grows by 12 in each, from 12
  // after the first to 192 after the last.
  for (int run = 0; run < 16; ++run) {
    gm_CurrentDate = a->next_run;
    // Hour and minute are packed into one number, so 17:30 becomes 1730.
    hours.push_back(a->next_run.hour * 100 + a->next_run.minute);
    he_RunHandler(a);
    visits += 12;
    EXPECT_EQ(he_GetData32(a, 8), visits);
  }
  EXPECT_EQ(hours.front(), 1000);
  EXPECT_EQ(hours.back(), 1730);
  EXPECT_EQ(+a->next_run.round, 11);
  EXPECT_EQ(+a->next_run.hour, 10);
  // Compared before Seen_ pumps the queue, so this covers the sweep itself and not the executors
  // of the commands it sent.
  EXPECT_EQ(rnd_GetState(), shared);
  Seen_();
}

TEST_F(TownLife, AGuestsChoiceOfTheTavernsGoods) {
  struct Case {
    int32_t money, p377, p378;
    bool has377, has378;
    // 0 and -1 differ: 0 means the tavern has neither good, -1 that something is there but he
    // cannot buy it. In the second row 65 against a price of 65 gives -1, so the money must exceed
    // the price.
    int32_t want; // -2: either good
  } const kCases[] = {
      {65, 100, 50, true, true, HE_WARE_WIRTSHAUS_B}, // exactly 0.65 x the larger: no toss, 378 below his money
      {65, 100, 65, true, true, -1},     // no toss, and neither full price below his money
      {66, 100, 50, true, true, -2},     // above 0.65 x the larger: the toss
      {500, 100, 50, false, false, 0},   // no store: a visitor only
      {500, 100, 50, false, true, HE_WARE_WIRTSHAUS_B},
      {40, 100, 50, true, true, -1},     // too poor
      {75, 100, 50, true, false, -1},    // 378 is out and 377 too dear
      {150, 100, 50, true, false, HE_WARE_WIRTSHAUS_A}, // one good only: no toss
  };
  for (const Case& c : kCases) {
    const int32_t got = he_SimWirtshausWahl(c.money, c.p377, c.p378, c.has377, c.has378);
    if (c.want == -2)
      EXPECT_TRUE(got == HE_WARE_WIRTSHAUS_A || got == HE_WARE_WIRTSHAUS_B) << c.money;
    else
      EXPECT_EQ(got, c.want) << c.money << " " << c.p377 << " " << c.p378;
  }
}

TEST_F(TownLife, TavernGuestsPayOwnersAndCountInTwoBatchesOfTheirOwnMachine) {
  gm_Character* wirt = Mensch(2, 3);
  wirt->active = 1;
  gm_GebaeudeInst* krug = Geb(kKrug, wirt);
  gm_ObjektInst* lager = fx_Store(krug, HE_PROT_LAGER);
  ASSERT_NE(lager, nullptr);
  // Only one good is stocked, so no toss between goods takes place and the price p below is
  // certain for both guests.
  Obj(lager->id, HE_WARE_WIRTSHAUS_A, 5);
  gm_Character* gast = Person(30, 0, krug);
  Money(gast, 10000);
  // Slot 500 lies beyond the first 384 slots, so the first run must leave this guest's money alone
  // and the second must charge him.
  gm_Character* spaet = Person(500, 0, krug); // the second batch
  Money(spaet, 10000);
  const int32_t p = int32_t(eval_GetMarktPreis(HE_WARE_WIRTSHAUS_A, 0) * 1.5);
  const int32_t owner_before = eval_GetCharGeld(wirt);
  HE* a = Make(kWirtshaus, player, HE_FLAG_RESTRICTED);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(+a->next_run.hour, 22);
  EXPECT_EQ(+a->next_run.minute, 30);
  const uint32_t shared = rnd_GetState();
  gm_CurrentDate = a->next_run;
  he_RunHandler(a);
  EXPECT_EQ(+a->next_run.minute, 45);
  auto seen = Seen_();
  EXPECT_EQ(Count(seen, 17), 1); // one unit sold
  // The guest pays 65 percent, rounded down, while the owner receives the full p. With p = 101 the
  // guest would lose 65 and the owner gain 101.
  EXPECT_EQ(eval_GetCharGeld(gast), 10000 - int32_t(double(p) * 0.65));
  EXPECT_EQ(eval_GetCharGeld(spaet), 10000);
  EXPECT_EQ(eval_GetCharGeld(wirt), owner_before + p);
  EXPECT_EQ(Rec32(krug, kTavTotal), p);
  // One guest counts as three to six. Both counters get the same number here because he bought
  // something; in the next test a guest of an empty store raises only kTavFirst.
  const int16_t n = Rec16(krug, kTavSecond);
  EXPECT_GE(n, 3);
  EXPECT_LE(n, 6);
  EXPECT_EQ(Rec16(krug, kTavFirst), n);
  gm_CurrentDate = a->next_run;
  he_RunHandler(a);
  Seen_();
  EXPECT_EQ(eval_GetCharGeld(spaet), 10000 - int32_t(double(p) * 0.65));
  // The total carries over from the first batch to the second, so after two equal sales it is 2 *
  // p.
  EXPECT_EQ(Rec32(krug, kTavTotal), 2 * p);
  EXPECT_EQ(+a->next_run.round, 11);
  EXPECT_EQ(+a->next_run.hour, 22);
  // The word at 0 is where the next batch starts; back at 0, the next evening begins with the
  // first slots again.
  EXPECT_EQ(he_GetData32(a, 0), 0);
  EXPECT_EQ(rnd_GetState(), shared);
}

TEST_F(TownLife, TheGuestsOfTheSeventeenthTavernAndOfATavernWithoutStockOrOwner) {
  gm_Character* wirt = Mensch(2, 3);
  gm_GebaeudeInst* krug[17];
  for (gm_GebaeudeInst*& k : krug) k = Geb(kKrug, wirt);
  gm_GebaeudeInst* herrenlos = Geb(kKrug, nullptr);
  // The index 16 is the seventeenth tavern. Its guest is expected to leave no trace, unlike the
  // guest of krug[0], who is at least counted.
  gm_Character* g17 = Person(40, 0, krug[16]);
  gm_Character* g1 = Person(41, 0, krug[0]); // rich, but the store is empty
  gm_Character* g0 = Person(42, 0, herrenlos);
  // All three could afford a drink, so unchanged money at the end shows that nothing was sold and
  // not that they were too poor.
  for (gm_Character* g : {g17, g1, g0}) Money(g, 10000);
  HE* a = Make(kWirtshaus, player, HE_FLAG_RESTRICTED);
  gm_CurrentDate = a->next_run;
  he_RunHandler(a);
  Seen_();
  EXPECT_EQ(Rec16(krug[16], kTavFirst), 0);
  EXPECT_GE(Rec16(krug[0], kTavFirst), 3);
  EXPECT_EQ(Rec16(krug[0], kTavSecond), 0);
  EXPECT_EQ(Rec32(krug[0], kTavTotal), 0);
  EXPECT_EQ(Rec16(herrenlos, kTavFirst), 0);
  for (gm_Character* g : {g17, g1, g0}) EXPECT_EQ(eval_GetCharGeld(g), 10000);
}

TEST_F(TownLife, ImmigrationDaysByTheCensus) {
  Geb(kHaus, nullptr);
  struct Case {
    const char* name;
    // With room in the town, a homeless share of 0.05 leads to phase 2, 0.2 to phase 7 and 0.5 to
    // phase 6. The last row keeps 0.05 but sets the possible inhabitants to 0, which is enough to
    // prevent arrivals.
    float possible, homeless;
    int32_t persons;
    int arrivals_allowed; // 1: phase 2 follows the assessment
    uint8_t after;        // the phase after the assessment
  } const kCases[] = {
      {"homes to spare", 100.0f, 0.05f, 10, 1, 2},
      {"too many without a home", 100.0f, 0.5f, 90, 0, 6},
      {"middling", 100.0f, 0.2f, 50, 0, 7},
      {"nobody could live here", 0.0f, 0.05f, 10, 0, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Census(c.possible, c.persons, c.homeless, 0.5f);
    gm_CurrentDate = {10, 6, 0, 0};
    HE* a = Make(kEinwanderung, player, HE_FLAG_DECIDING);
    ASSERT_NE(a, nullptr);
    he_RunHandler(a); // the reset
    Seen_();
    EXPECT_EQ(a->phase, 1); // the deciding copy takes its phase from the command, as all do
    gm_CurrentDate = a->next_run;
    const uint32_t local = rnd_LocalState();
    he_RunHandler(a);
    EXPECT_EQ(rnd_LocalState(), local); // the assessment draws nothing
    // The run has only sent its new phase. The action still shows 1 until Seen_ executes that
    // command, and c.after can be checked only then.
    EXPECT_EQ(a->phase, 1);
    if (c.after == 7) {
      EXPECT_EQ(+a->next_run.hour, 15);
      EXPECT_EQ(+a->next_run.round, 10);
    }
    Seen_();
    EXPECT_EQ(a->phase, c.after);
    // Each row needs an action of its own that starts with the reset.
    he_Free(a);
  }
}

TEST_F(TownLife, AnArrivalAt1930IsSettledAndTheNextAttemptTurnsToHousing) {
  Geb(kHaus, nullptr);
  Census(100.0f, 10, 0.05f, 0.5f);
  gm_CurrentDate = {10, 19, 30, 0};
  HE* a = Make(kEinwanderung, player, HE_FLAG_DECIDING);
  ASSERT_NE(a, nullptr);
  // Pumped before the phase is set by hand, so that no command still queued from the creation can
  // act on the action afterwards.
  Seen_();
  he_SetDataFloat(a, 4, -1.0f); // every draw exceeds it
  a->phase = 2;
  he_RunHandler(a);
  const auto created = Seen_();
  EXPECT_EQ(a->phase, 3);
  EXPECT_EQ(Count(created, 11), 1);
  gm_CurrentDate = a->next_run;
  // One second separates creating the person from settling him; the commands of the first step
  // have to be executed in between.
  EXPECT_EQ(+gm_CurrentDate.second, 1);
  he_RunHandler(a);
  const auto settled = Seen_();
  EXPECT_EQ(a->phase, 1);
  // One arrival has been completed and counted in the word at 0.
  EXPECT_EQ(he_GetData32(a, 0), 1);
  EXPECT_EQ(Count(settled, 57), 1); // housed
  // The new person's id is not known to the test beforehand, so it is taken from the last
  // character created.
  gm_Character* neu = gm_FindCharacter(cm_LastCharacterId);
  ASSERT_NE(neu, nullptr);
  EXPECT_EQ(+neu->kind, 0);
  EXPECT_GE(eval_GetCharGeld(neu), 1632);
  EXPECT_LE(eval_GetCharGeld(neu), 3200);
  EXPECT_NE(gm_GetWohnsitz(neu), nullptr);
  gm_CurrentDate = a->next_run;
  EXPECT_EQ(+gm_CurrentDate.hour, 20);
  he_RunHandler(a); // the assessment at 20:30
  Seen_();
  EXPECT_EQ(a->phase, 2);
  EXPECT_EQ(+a->next_run.hour, 21);
  gm_CurrentDate = a->next_run;
  he_RunHandler(a);
  Seen_();
  // The attempt at 21:00 brings no second arrival but goes over to the housing rounds.
  EXPECT_EQ(a->phase, 7);
}

TEST_F(TownLife, TheHousingRoundsHouseAtMostTwelveFrom20To22) {
  gm_GebaeudeInst* haus[10];
  // Ten houses with two places each hold 20 of the 30 homeless persons. The limit of twelve
  // therefore comes from the number of rounds and not from a lack of room.
  for (gm_GebaeudeInst*& h : haus) h = Geb(kHaus, nullptr);
  for (uint16_t s = 100; s < 130; ++s) Person(s, 0, nullptr);
  gm_CurrentDate = {10, 20, 0, 0};
  HE* a = Make(kEinwanderung, player, HE_FLAG_DECIDING);
  a->phase = 7;
  int rounds = 0;
  // The bound of 50 ends the test with a failed count if the phase never leaves 7.
  while (a->phase == 7 && rounds < 50) {
    gm_CurrentDate = a->next_run;
    he_RunHandler(a);
    Seen_();
    ++rounds;
  }
  EXPECT_EQ(rounds, 12);
  EXPECT_EQ(a->phase, 0);
  EXPECT_EQ(+a->next_run.round, 11);
  EXPECT_EQ(+a->next_run.hour, 6);
  int housed = 0;
  for (uint16_t s = 100; s < 130; ++s) housed += gm_GetWohnsitz(&gm_Characters[s]) != nullptr;
  // A range, since the seed decides how many rounds succeed; twelve rounds with at most one person
  // each give the upper end.
  EXPECT_GE(housed, 1);
  EXPECT_LE(housed, 12);
}

TEST_F(TownLife, TheLeasesBiddersHumansFirstThenTheRichestComputerPersons) {
  struct Case {
    // The list has eight places. Of nine humans the last is left out, and three humans leave room
    // for five of ten computer persons.
    int humans, computers, want_humans, want_computers;
  } const kCases[] = {{9, 0, 8, 0}, {3, 10, 3, 5}, {0, 2, 0, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.humans);
    gm_ClearCharacters();
    std::vector<int32_t> humans, computers;
    for (int i = 0; i < c.humans; ++i) {
      gm_Character* p = Person(uint16_t(100 + i), 7, nullptr);
      Money(p, 5000);
      humans.push_back(int32_t(p->id));
    }
    for (int i = 0; i < c.computers; ++i) {
      gm_Character* p = Person(uint16_t(200 + i), uint8_t(3 + i % 3), nullptr);
      // Money rises with the index, so the last computer person is the richest. That is why the
      // expected order below runs backwards: of ten, the bidders have 2900, 2800, 2700, 2600 and
      // 2500.
      Money(p, 2000 + 100 * i);
      computers.push_back(int32_t(p->id));
    }
    // With 100 against a price of 1000 this person must not appear, even in the row where places
    // remain free.
    Money(Person(300, 4, nullptr), 100); // too poor
    int32_t ids[8];
    const int32_t n = he_PachtBieter(1000, ids);
    ASSERT_EQ(n, c.want_humans + c.want_computers);
    for (int i = 0; i < c.want_humans; ++i) EXPECT_EQ(ids[i], humans[size_t(i)]);
    for (int i = 0; i < c.want_computers; ++i) EXPECT_EQ(ids[c.want_humans + i], computers[size_t(c.computers - 1 - i)]);
  }
}

TEST_F(TownLife, ALeaseRequestedOnDay10IsAnnouncedOnDay11AndAuctionedOnDay12At1400) {
  gm_GebaeudeInst* site = Geb(kHaus, stadt);
  Money(player, 5000);
  player->active = 1;
  // The first word names the building, the second the price; both are found again in the
  // cutscene's data below.
  HE* a = Make(kPacht, stadt, HE_FLAG_DECIDING, {{0, int32_t(site->id)}, {4, 1000}});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(+a->next_run.round, 11);
  EXPECT_EQ(+a->next_run.hour, 9);
  Seen_();
  gm_CurrentDate = a->next_run;
  he_RunHandler(a);
  EXPECT_EQ(Count(Seen_(), 28, HE_MESSAGEBOX), 1);
  EXPECT_EQ(a->phase, 1);
  EXPECT_EQ(+a->next_run.round, 12);
  gm_CurrentDate = a->next_run;
  he_RunHandler(a);
  const auto seen = Seen_();
  ASSERT_EQ(Count(seen, 39), 1);
  EXPECT_EQ(+g_cut.type, 10);
  // The player with 5000 is the only one who can take part, so the auction has a single bidder.
  EXPECT_EQ(+g_cut.count, 1);
  EXPECT_EQ(int32_t(g_cut.teilnehmer[0]), int32_t(player->id));
  EXPECT_EQ(+g_cut.start.round, 12);
  EXPECT_EQ(+g_cut.start.hour, 14);
  EXPECT_EQ(+g_cut.start.minute, 0);
  int32_t values[2];
  std::memcpy(values, g_cut.daten, sizeof values);
  EXPECT_EQ(values[0], int32_t(site->id));
  EXPECT_EQ(values[1], 1000);
  // The ended phase does not yet free the action. One more run does, after which no lease action
  // is left.
  EXPECT_EQ(a->phase, HE_PHASE_ENDED); // phase 255 ends it
  he_RunHandler(a);
  EXPECT_TRUE(Of(kPacht).empty());
}

TEST_F(TownLife, ATitleIsWrittenOnceAndABadTitleNeverReachesAPerson) {
  gm_Hook.sv_MainViewOpen = [] { return true; };
  player->active = 1;
  // Starts at 1 so that the 6 found later can only come from the action's own command.
  player->titel = 1;
  // A peer's request with a title outside 1..7 is freed without a write.
  for (int32_t bad : {0, 8, 255}) {
    HE* a = Make(kTitel, player, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR, {{0, bad}, {4, int32_t(player->id)}});
    EXPECT_EQ(a, nullptr);
  }
  // The title is checked when the action is created, the person only when it runs. An unknown id
  // therefore gives an action at first, which the run then removes.
  HE* gone = Make(kTitel, player, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR, {{0, 6}, {4, 99999}});
  ASSERT_NE(gone, nullptr);
  he_RunHandler(gone);
  EXPECT_TRUE(Of(kTitel).empty());
  HE* a = Make(kTitel, player, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR, {{0, 6}, {4, int32_t(player->id)}});
  ASSERT_NE(a, nullptr);
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 1);
  // The word at 8 remembers that the title has been written. The form can come again later, but
  // the second round below sends no further command of type 22.
  EXPECT_EQ(he_GetData32(a, 8), 1);
  auto seen = Seen_();
  EXPECT_EQ(Count(seen, 22), 1);
  EXPECT_EQ(+player->titel, 6);
  he_RemoveFromEventBar(a); // closed; the form comes again
  // Reopening takes two runs: the first notices the closed form and returns to phase 0, the second
  // shows it again.
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 0);
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 1);
  EXPECT_EQ(Count(Seen_(), 22), 0);
  he_RemoveFromEventBar(a);
  he_Free(a);
}

TEST_F(TownLife, TheBardsStepThatReaches20StopsTheShowAndTheNightClearsTheBooks) {
  HE* a = Make(kBarde, player, HE_FLAG_DECIDING);
  ASSERT_NE(a, nullptr);
  Seen_();
  player->active = 1;
  player->flags |= HE_FLAG_BUCH_GEKAUFT;
  gm_CurrentDate = {12, 19, 50, 0};
  a->phase = 2;
  he_RunHandler(a); // the script cannot be loaded here: it is tried again next time
  EXPECT_EQ(a->phase, 2);
  EXPECT_EQ(+a->next_run.minute, 55);
  gm_CurrentDate = a->next_run;
  // Five minutes after 19:55 is 20:00, so this run goes on to phase 3 instead of trying the script
  // once more.
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 3);
  EXPECT_EQ(+a->next_run.hour, 20);
  EXPECT_EQ(+a->next_run.minute, 5);
  gm_CurrentDate = a->next_run;
  he_RunHandler(a);
  Seen_();
  // The mark set on the player above must be gone after the run at 20:05.
  EXPECT_EQ(player->flags & HE_FLAG_BUCH_GEKAUFT, 0u);
  EXPECT_EQ(a->phase, 0);
  EXPECT_EQ(+a->next_run.round, 13);
  EXPECT_EQ(+a->next_run.hour, 6);
  gm_CurrentDate = a->next_run;
  he_RunHandler(a); // the next visit, three to six days on, at 10:00
  Seen_();
  EXPECT_EQ(a->phase, 1);
  EXPECT_GE(+a->next_run.round, 16);
  EXPECT_LE(+a->next_run.round, 19);
  EXPECT_EQ(+a->next_run.hour, 10);
}

TEST_F(TownLife, AJourneymanWhoseHireFailsEndsWithoutAMessage) {
  gm_GebaeudeInst* werk = Geb(kWerkOffen, player);
  HE* a = Make(kGeselle, player, HE_FLAG_RESTRICTED, {{0, int32_t(player->id)}, {4, int32_t(werk->id)}, {8, -1}, {12, 3881}});
  ASSERT_NE(a, nullptr);
  // Creating the action already sent the hire; the word at 16 holds its request slot, through
  // which the handler later learns the outcome.
  const int32_t hire = he_GetData32(a, 16);
  ASSERT_GE(hire, 0);
  // Marked as failed before anything is pumped, so the handler finds a refused hire and must end
  // without telling the player.
  cm_SlotFailed(hire);
  gm_CurrentDate = a->next_run;
  he_RunHandler(a);
  EXPECT_TRUE(Of(kGeselle).empty());
  EXPECT_EQ(Count(Seen_(), 28, HE_MESSAGEBOX), 0);
  HE* b = Make(kGeselle, player, HE_FLAG_RESTRICTED, {{0, int32_t(player->id)}, {4, 99999}});
  EXPECT_EQ(b, nullptr); // the workshop is gone
}

TEST_F(TownLife, TheScoreBroadcastOnALoopbackSocket) {
  // Bound to port 0, so the system picks a free port; lb::port_of passes it on to the broadcast
  // further down.
  int rx = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at = lb::loopback(0);
  ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  nt_SetBroadcastAddress("127.0.0.1");
  // No socket: the action runs and nothing leaves.
  gm_CurrentDate = {3, 6, 0, 0};
  HE* a = Make(kScore, stadt, HE_FLAG_RESTRICTED);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(+a->next_run.hour, 7);
  gm_CurrentDate = a->next_run;
  he_RunHandler(a);
  EXPECT_FALSE(lb::wait_readable(rx, 50));
  nt_OpenBroadcast(lb::port_of(rx));
  auto receive = [&](std::vector<uint8_t>* out) {
    // If nothing arrives the buffer keeps its 512 filler bytes, otherwise it is cut to the
    // datagram's length, so the size checks compare what was really received.
    out->assign(512, 0xEE);
    if (!lb::wait_readable(rx)) return false;
    const ssize_t n = recv(rx, out->data(), out->size(), 0);
    out->resize(n > 0 ? size_t(n) : 0);
    return n > 0;
  };
  std::vector<uint8_t> d;
  // With kind 3 the player is no dynasty head, and the broadcast consists of the header alone.
  player->kind = 3;
  gm_CurrentDate = a->next_run; // 08:00, no dynasty head yet
  he_RunHandler(a);
  ASSERT_TRUE(receive(&d));
  ASSERT_EQ(d.size(), size_t(HE_SCORE_HEADER));
  // The 16-bit fields are put together with the low byte first, so the check does not depend on
  // the byte order of the machine.
  EXPECT_EQ(d[0] | d[1] << 8, 1);
  EXPECT_EQ(d[2] | d[3] << 8, 3);
  EXPECT_EQ(d[4] | d[5] << 8, 207);
  // This byte gives the number of rows that follow: 0 here, 1 once the player is a dynasty head.
  EXPECT_EQ(d[206], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[126])), "Augsburg");
  // The town's name takes 8 bytes from 126 on, and the rest of its field up to 157 must be zero,
  // so no leftover memory goes out with it.
  for (int i = 126 + 8; i < 158; ++i) EXPECT_EQ(d[size_t(i)], 0) << i;
  // The umlaut is the single byte F6, as in Latin-1. The escape ends there because g is not a
  // hexadecimal digit.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[158])), "Verm\xF6gen");
  EXPECT_FALSE(lb::wait_readable(rx, 50));
  player->kind = 6;
  player->active = 1;
  // Six bytes are the five letters and the terminator; the family name below takes seven for the
  // same reason.
  std::memcpy(player->vorname, "Jakob", 6);
  std::memcpy(player->nachname, "Fugger", 7);
  Money(player, 4000);
  gm_CurrentDate = a->next_run;
  he_RunHandler(a);
  ASSERT_TRUE(receive(&d));
  ASSERT_EQ(d.size(), size_t(HE_SCORE_HEADER));
  EXPECT_EQ(d[206], 1);
  ASSERT_TRUE(receive(&d));
  ASSERT_EQ(d.size(), size_t(HE_SCORE_ROW));
  EXPECT_EQ(d[2] | d[3] << 8, 2);
  EXPECT_EQ(d[4] | d[5] << 8, 185);
  int32_t id;
  // The id starts at byte 6, which is not aligned for a 32-bit read, so it is copied out.
  std::memcpy(&id, &d[6], 4);
  EXPECT_EQ(id, int32_t(player->id));
  EXPECT_EQ(d[18], 1);
  EXPECT_EQ(d[19], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[25])), "Jakob Fugger");
  // The full name has 12 characters from byte 25 on, so bytes 37 to 48 must be zero.
  for (int i = 25 + 12; i < 49; ++i) EXPECT_EQ(d[size_t(i)], 0) << i;
  for (int i : {48, 80, 148, 184}) EXPECT_EQ(d[size_t(i)], 0) << i;
  // From 21:00 it waits for 07:00 of the next round.
  gm_CurrentDate = {3, 20, 10, 0};
  he_RunHandler(a);
  // Header and row both have to be taken from the socket, as with the player active each broadcast
  // now sends two datagrams.
  ASSERT_TRUE(receive(&d)); // the last of the day
  ASSERT_TRUE(receive(&d));
  EXPECT_EQ(a->phase, 1);
  gm_CurrentDate = a->next_run;
  he_RunHandler(a);
  EXPECT_EQ(a->phase, 0);
  EXPECT_EQ(+a->next_run.round, 4);
  EXPECT_EQ(+a->next_run.hour, 7);
  nt_CloseBroadcast();
  close(rx);
}

// Type data comes from a peer's command: crafted words keep every run in bounds.
TEST_F(TownLife, CraftedTypeDataKeepsEveryRunInBounds) {
  gm_GebaeudeInst* werk = Geb(kWerkOffen, player);
  gm_GebaeudeInst* krug = Geb(kKrug, player);
  Person(20, 0, werk, werk);
  Person(21, 0, krug);
  Census(100.0f, 10, 0.05f, 0.5f);
  struct Case {
    uint8_t type;
    uint8_t flags;
    int32_t phase;
    std::vector<std::pair<int, int32_t>> data;
  } const kCases[] = {
      {kUnfall, HE_FLAG_RESTRICTED, 0, {{0, -5}, {4, 768}, {8, 100000}}},
      {kUnfall, HE_FLAG_RESTRICTED, 0, {{0, INT32_MAX}, {4, -1}, {8, -7}}},
      {kWirtshaus, HE_FLAG_RESTRICTED, 0, {{0, 77}, {4, -1}}},
      {kEinwanderung, HE_FLAG_DECIDING, 1, {{0, -2}, {4, 0x7fc00000}, {12, 99999}}},
      {kEinwanderung, HE_FLAG_DECIDING, 3, {{12, 32767}}},
      {kEinwanderung, HE_FLAG_DECIDING, 3, {{12, -9}}},
      {kBarde, HE_FLAG_DECIDING, 0, {{0, 0xffff}, {8, 12345}}},
      {kBarde, HE_FLAG_DECIDING, 2, {{0, 60000}, {8, -1}}},
      {kPacht, HE_FLAG_DECIDING, 1, {{0, 123456}, {4, INT32_MIN}}},
      {kGeselle, HE_FLAG_RESTRICTED, 0, {{0, -1}, {4, int32_t(werk->id)}, {8, 555555}, {12, 0xffff}, {16, -3}}},
  };
  gm_CurrentDate = {10, 12, 0, 0};
  for (const Case& c : kCases) {
    SCOPED_TRACE(+c.type);
    // The request carries no data. The crafted words are written into the finished action below,
    // so they reach the handler without passing the checks made at creation.
    HE_request r = he_NewRequest(c.type, int32_t(player->id), c.flags);
    HE* a = he_Create(&r);
    if (!a) continue;
    // Among the words is 0x7fc00000, a NaN when read as a float, at the offset where the arrival
    // test stores a float.
    for (auto [at, v] : c.data) std::memcpy(a->data + at, &v, 4);
    a->phase = c.phase;
    // Up to three runs, so that values a run derives from the crafted ones are used again. A
    // negative slot means the action has freed itself and must not be run any more.
    for (int i = 0; i < 3 && he_SlotOf(a) >= 0; ++i) {
      gm_CurrentDate = a->next_run;
      he_RunHandler(a);
      Seen_();
    }
    if (he_SlotOf(a) >= 0 && c.type == kUnfall) {
      // Starting from -5 or INT32_MAX, the position must be back within the 768 slots after the
      // runs.
      EXPECT_GE(he_GetData32(a, 0), 0);
      EXPECT_LT(he_GetData32(a, 0), 768);
    }
    // Only the two batch starts are valid here, so the crafted 77 must have been replaced.
    if (he_SlotOf(a) >= 0 && c.type == kWirtshaus) EXPECT_TRUE(he_GetData32(a, 0) == 0 || he_GetData32(a, 0) == 384);
    if (he_SlotOf(a) >= 0) he_Free(a);
    // The runs moved the clock to their own dates; each row starts again from the same noon.
    gm_CurrentDate = {10, 12, 0, 0};
  }
}

} // namespace
