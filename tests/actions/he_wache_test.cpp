// Guards at work and hired agents in a small town whose buildings' 3D objects stand where the
// test puts them, with figures of our own (an object and an empty or a filled queue) for the
// guards; the commands are read from a recorder behind the real executors. Patrols, their
// detection, raids, inspections, spies, saboteurs and thugs, and a peer's hostile type data.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "actions/handlers/he_diebe.h"
#include "actions/handlers/he_wache.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "scripts/cut.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/model_records.h"
#include "town/gs.h"

namespace {

// Guard and agent actions run here in one process: commands are really executed, while record()
// first puts a copy of each recorded type into g_sent. A case places buildings with Geb and
// figures with Fig, files a request, and gets its action from Made. Run then jumps the clock from
// one next run to the next, and the case counts what was sent through Of and Boxes. Because g_sent
// lasts for a whole case, it is cleared before a part that is to be counted. Rounds within a case
// also remove their own buildings, so that these do not count as neighbours in the next round.
constexpr int kWerk = 41, kHaus = 2, kWache = 60, kTaverne = 53, kLink = 71;
// A message text that a case looks for must lie in this range, as SetUp labels only these 2988
// texts with their ids.
constexpr int32_t kFirstText = 3256, kLastText = 6243;
constexpr int kWachraum = 326, kBericht = 202, kSchutz = 380, kWerkzeug = 700;

struct Sent {
  uint8_t type;
  // The five 32-bit words at bytes 16, 20, 24, 28 and 32 of the command; what they mean depends on
  // the type.
  int32_t w[5];
  uint8_t state; // command 29
  HE_request he; // command 28
  cut_Cutscene cut; // command 39
  std::string text; // command 28 of a message
};
std::vector<Sent> g_sent;
// The executors replaced by record, indexed by command type, for forwarding and for TearDown.
cm_ExecProc g_real[CM_TYPES];
// SetUp and TearDown both walk this list. Of() finds nothing for a type that is missing here, so a
// check that such a type was not sent would prove nothing.
constexpr uint8_t kRecorded[] = {15, 16, 25, 27, 28, 29, 33, 34, 36, 39, 49, 53, 55, 73, 90};

// Stands in for the executor of each recorded type and hands on its result, so the game state
// changes as it would without the recorder.
int32_t record(cm_Command* cmd, cm_RequestSlot* slot) {
  Sent s{};
  s.type = cmd->type;
  for (int i = 0; i < 5; ++i) s.w[i] = cm_Get32(cmd, 16 + 4 * i);
  if (s.type == 29) s.state = cm_Get8(cmd, 62);
  if (s.type == 28)
    if (const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE)) {
      // Without a payload of at least the request's size the pointer is null and he stays zeroed.
      std::memcpy(&s.he, p, sizeof s.he);
      // A message's text follows the request. strnlen is bounded by the bytes left, so five bytes
      // "T3256" without a closing zero still give a text of five characters.
      if (cm_LongPayloadLength > uint32_t(HE_REQUEST_SIZE))
        s.text.assign(reinterpret_cast<const char*>(p + HE_REQUEST_SIZE),
                      strnlen(reinterpret_cast<const char*>(p + HE_REQUEST_SIZE),
                              cm_LongPayloadLength - uint32_t(HE_REQUEST_SIZE)));
    }
  if (s.type == 39)
    if (const uint8_t* p = cm_LongPayloadData(CUT_INSTANZ_SIZE)) std::memcpy(&s.cut, p, sizeof s.cut);
  // Stored before the real executor runs, so the entry shows the command as it came in.
  g_sent.push_back(s);
  return g_real[s.type](cmd, slot);
}

// A global because the hook that reads it is a lambda without captures, as a plain function
// pointer needs.
bool g_protected = false;

class Wache : public hew::World {
 protected:
  // The number before the name is the class. Class 27 sets kLink apart from the other buildings:
  // patrols do not take it as a waypoint and spies do not walk to it.
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetGebaeude(s, kWerk, 21, "Werk");
    fx_SetGebaeude(s, kHaus, 1, "Haus");
    fx_SetGebaeude(s, kWache, 5, "Stadtwache");
    fx_SetGebaeude(s, kTaverne, 22, "Taverne");
    fx_SetGebaeude(s, kLink, 27, "Stadtlink");
    fx_SetObjekt(s, kWachraum, 2, "Wachraum");
    fx_SetObjekt(s, kBericht, 8, "Bericht");
    fx_SetObjekt(s, kSchutz, 8, "Schutz");
    fx_SetObjekt(s, kWerkzeug, 29, "Werkzeug");
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    // Each text says its own id, so that a message tells which it is.
    std::vector<std::string> lines;
    for (int32_t id = kFirstText; id <= kLastText; ++id) lines.push_back("T" + std::to_string(id));
    Texts(kFirstText, lines);
    if (HasFatalFailure()) return;
    cut_Init();
    gs_ResetStraftaten();
    player->active = stadt->active = 1;
    // Slots 2 to 9 become people[0] to people[7], so people[0] sits in slot 2.
    for (uint16_t s = 2; s <= 9; ++s) {
      gm_Character* c = Mensch(s, 3);
      c->active = 1;
      c->flags = 0;
      people.push_back(c);
    }
    gm_CurrentDate = {3, 8, 0, 0};
    he_NextSerial = 10;
    // The real executor has to be saved before it is overwritten, otherwise record would forward
    // to itself without end.
    for (uint8_t t : kRecorded) {
      g_real[t] = cm_ExecTable[t];
      cm_ExecTable[t] = record;
    }
    // The law changes go through commands as well, so they are pumped first and then wiped from
    // the record with everything else SetUp caused.
    for (int law : {20, 23}) gs_RequestGesetzAenderung(nullptr, law, 1);
    Pump();
    g_sent.clear();
    g_protected = false;
    gm_Hook.ob_HasActiveItem = [](const gm_Character*, int prototype) {
      return prototype == kSchutz && g_protected ? 1 : 0;
    };
  }
  // Figures and 3D objects live in this fixture, so the model's pointers to them are taken back
  // before the fixture goes away.
  void TearDown() override {
    for (uint8_t t : kRecorded) cm_ExecTable[t] = g_real[t];
    for (gm_Character* p : figured) gm_SetCharFigur(p, nullptr);
    for (gm_GebaeudeInst* g : placed) gm_SetGeb3DObjekt(g, nullptr);
    cut_Init();
    gs_ResetGesetze();
    he_FreeAll();
    World::TearDown();
  }
  gm_GebaeudeInst* Geb(int prototype, gm_Character* op, float x, float z = 0.0f) {
    gm_GebaeudeInst* g = fx_Building(prototype, op);
    if (!g) return nullptr;
    // A building without an operator gets GM_SLOT_NONE for both owner and operator, not slot 0,
    // which is a real person.
    g->besitzer = g->betreiber = op ? op->slot : GM_SLOT_NONE;
    objects.emplace_back();
    d3_Object& o = objects.back();
    std::memset(&o, 0, sizeof o);
    o.pos = {x, 0.0f, z};
    gm_SetGeb3DObjekt(g, &o);
    placed.push_back(g);
    return g;
  }
  // A figure at (x, 0, z) for the person; busy: its queue holds an entry.
  ch_Character* Fig(gm_Character* p, float x, float z = 0.0f, bool busy = false) {
    objects.emplace_back();
    d3_Object& o = objects.back();
    std::memset(&o, 0, sizeof o);
    o.pos = {x, 0.0f, z};
    figures.emplace_back();
    ch_Character& f = figures.back();
    std::memset(&f, 0, sizeof f);
    f.object = &o;
    f.queue = busy ? &entry : nullptr;
    gm_SetCharFigur(p, &f);
    figured.push_back(p);
    return &f;
  }
  // Returns copies in the order of execution, so a result stays valid when g_sent grows or is
  // cleared.
  static std::vector<Sent> Of(uint8_t type) {
    std::vector<Sent> out;
    for (const Sent& s : g_sent)
      if (s.type == type) out.push_back(s);
    return out;
  }
  // Message boxes of a text requested for a person.
  static int Boxes(const gm_Character* to, int32_t text) {
    // Counts requested boxes by recipient and full text. This works because SetUp made text 3502
    // read "T3502".
    int n = 0;
    const std::string want = "T" + std::to_string(text);
    for (const Sent& s : Of(28))
      n += s.he.type == HE_MESSAGEBOX && s.he.person_id == to->id && s.text == want;
    return n;
  }
  // Null covers a request that could not be sent, one that was not done after the pump, and an
  // action already freed during its creation.
  static HE* Made(int32_t slot) {
    Pump();
    return slot >= 0 && cm_GetRequestState(slot) == CM_STATE_DONE ? he_FromRef(cm_GetRequestResult(slot)) : nullptr;
  }
  // Builds a request without the usual request function. Each pair is a byte offset into the type
  // data and the 32-bit value written there, so an offset must leave room for four bytes.
  static HE* Raw(uint8_t type, const gm_Character* person, uint8_t flags, std::vector<std::pair<int, int32_t>> words,
                 int32_t owner = -1) {
    HE_request r = he_NewRequest(type, person ? person->id : -1, flags);
    r.owner = owner;
    for (int32_t& p : r.participant) p = -1;
    for (auto [at, v] : words) std::memcpy(r.data + at, &v, 4);
    return Made(cm_RequestAllocHE(&r));
  }
  // Commands sent by the actions are executed before the step ends, so the next step already sees
  // their effect.
  static void Step() {
    he_RunScheduled();
    Pump();
  }
  // Runs the action at each next run until it is gone or the steps run out; the steps taken.
  static int Run(int32_t serial, int steps = 4000) {
    // Each round finds the action again by its serial, since a step may free it. The clock only
    // moves forward: at 08:05 with a next run at 08:20 it becomes 08:20:01, and with a next run
    // already past it gains one second. Reaching the limit is not reported as a failure, so
    // callers check he_FindSerial themselves.
    int n = 0;
    for (; n < steps; ++n) {
      HE* a = he_FindSerial(serial);
      if (!a) break;
      if (gm_CompareDate(&a->next_run, &gm_CurrentDate) > 0) gm_CurrentDate = a->next_run;
      gm_AddTime(&gm_CurrentDate, 0, 0, 1);
      Step();
    }
    return n;
  }
  // Deques, because buildings and persons keep pointers to these elements and emplace_back leaves
  // earlier elements where they are.
  std::deque<d3_Object> objects;
  std::deque<ch_Character> figures;
  ch_Action entry{};
  std::vector<gm_GebaeudeInst*> placed;
  std::vector<gm_Character*> figured;
  std::vector<gm_Character*> people;
};

// ---- the patrol ----

TEST_F(Wache, APatrolsWaypointsAreTheBuildingsWithin950AndAnEmptyTourRunsUntil480Minutes) {
  struct Case {
    std::vector<float> others; // x of other buildings (a negative one: a town link at -x)
    int waypoints;
  };
  // In the second case 500 and 949 count, 951 is too far and the link at 100 is skipped, which
  // leaves 2. In the third all six are near enough but only 4 are taken. The guard house at 20000
  // is out of range throughout.
  const Case cases[] = {{{}, 0}, {{500.0f, 949.0f, 951.0f, -100.0f}, 2}, {{100, 200, 300, 400, 500, 600}, 4}};
  for (const Case& c : cases) {
    gm_GebaeudeInst* target = Geb(kWerk, people[0], 0.0f);
    gm_GebaeudeInst* home = Geb(kWache, stadt, 20000.0f);
    for (float x : c.others) Geb(x < 0 ? kLink : kHaus, stadt, x < 0 ? -x : x);
    const int32_t guards[2] = {people[1]->id, people[2]->id};
    g_sent.clear();
    HE* a = Made(he_RequestStreife(player->id, target->id, home->id, guards, 2));
    ASSERT_NE(a, nullptr);
    Pump();
    int set = 0;
    for (int i = 0; i < he_streife::COUNT; ++i) set += he_GetData32(a, he_streife::WAYPOINTS + 4 * i) != -1;
    EXPECT_EQ(set, c.waypoints);
    const gm_Date start = a->start_date;
    const int32_t serial = a->serial;
    int tours = 0;
    // Steps singly, as the tour count can only be read while the action exists; the highest value
    // seen is kept.
    for (int i = 0; i < 4000 && he_FindSerial(serial); ++i) {
      tours = std::max<int>(tours, he_GetDataByte(he_FindSerial(serial), he_streife::TOURS));
      Run(serial, 1);
    }
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    const int32_t minutes = gm_DiffMinutes(&start, &gm_CurrentDate);
    EXPECT_GE(minutes, 480);
    // The patrol may end somewhat after 480 minutes, and the margin of 40 leaves room for that.
    EXPECT_LT(minutes, 520);
    EXPECT_GT(tours, 10);
    // Paid once, the employer told once.
    int pay = 0;
    for (const Sent& s : Of(15)) pay += s.w[0] == player->id;
    EXPECT_EQ(pay, 1);
    EXPECT_EQ(Boxes(player, 5751), 1);
    // The 3D object is detached before the building is deleted, and placed is emptied so that
    // TearDown does not touch deleted buildings.
    for (gm_GebaeudeInst* g : placed) gm_SetGeb3DObjekt(g, nullptr), gm_DeleteGebaeude(g);
    placed.clear();
  }
}

TEST_F(Wache, APatrolDetectsCloserThan4000AndIgnoresItsOwnPersonsCrime) {
  struct Case {
    float guard_at;
    bool same_person;
    int seen;
  };
  // The limit itself is outside: 3999 is seen and 4000 is not. The guard at 100 stands well within
  // range but reports nothing, because the patrol and the crime belong to the same person.
  const Case cases[] = {{3999.0f, false, 1}, {4000.0f, false, 0}, {100.0f, true, 0}};
  for (const Case& c : cases) {
    gm_GebaeudeInst* target = Geb(kWerk, people[0], 0.0f);
    gm_GebaeudeInst* home = Geb(kWache, stadt, 20000.0f);
    const int32_t guards[1] = {people[1]->id};
    HE* patrol = Made(he_RequestStreife(people[4]->id, target->id, home->id, guards, 1));
    ASSERT_NE(patrol, nullptr);
    Pump();
    Fig(people[1], c.guard_at);
    // A local record with just a serial and a person; it never enters the list of actions.
    HE crime{};
    crime.serial = 777;
    crime.character_slot = c.same_person ? people[4]->slot : player->slot;
    HE* who = nullptr;
    EXPECT_EQ(he_CheckPatrolDetection(target, HE_DETECTION_RANGE, &crime, &who), c.seen) << c.guard_at;
    Pump();
    EXPECT_EQ(he_GetData32(patrol, he_streife::DETECTED), c.seen ? 777 : -1);
    EXPECT_EQ(who, c.seen ? patrol : nullptr);
    // The patrol goes first, while the buildings it names still exist.
    he_FreeAll();
    gm_SetCharFigur(people[1], nullptr);
    for (gm_GebaeudeInst* g : placed) gm_SetGeb3DObjekt(g, nullptr), gm_DeleteGebaeude(g);
    placed.clear();
  }
}

// ---- the raid ----

TEST_F(Wache, ARaidWithoutWorkersTakesTheLootAtOnceAndASpyReportOf50NeverFails) {
  struct Case {
    bool report;
    bool worker;
  };
  const Case cases[] = {{true, false}, {true, true}, {false, false}};
  for (const Case& c : cases) {
    int failed = 0, fights = 0, loot = 0;
    // The outcome depends on draws from the local stream, so each case is tried with 24 fixed
    // seeds and the outcomes are added up.
    for (uint32_t seed = 1; seed <= 24; ++seed) {
      rnd_LocalSeed(seed);
      gm_GebaeudeInst* raided = Geb(kWerk, people[0], 0.0f);
      gm_GebaeudeInst* home = Geb(kWache, stadt, 3000.0f);
      if (c.report) {
        gm_ObjektInst* r = gm_CreateObjekt(home->id, kBericht, 1);
        ASSERT_NE(r, nullptr);
        // The report lies in the raiders' guard house and names the raided building by id.
        gm_SetInt32(r->class_data, HE_SPY_TARGET, raided->id);
        r->class_data[HE_SPY_QUALITY] = 50;
      }
      if (c.worker) gm_SetArbeitsplatz(people[5], raided);
      const int32_t guards[2] = {people[1]->id, people[2]->id};
      g_sent.clear();
      HE* a = Made(he_RequestRazzia(player->id, raided->id, home->id, guards, 2));
      ASSERT_NE(a, nullptr);
      Run(a->serial, 40);
      failed += Boxes(player, 3502);
      fights += int(Of(39).size());
      loot += Boxes(player, 6242);
      he_FreeAll();
      gm_SetArbeitsplatz(people[5], nullptr);
      for (gm_GebaeudeInst* g : placed) gm_SetGeb3DObjekt(g, nullptr), gm_DeleteGebaeude(g);
      placed.clear();
    }
    if (c.report) EXPECT_EQ(failed, 0);
    else EXPECT_GT(failed, 0); // R = 1: 125 against 100 to 149
    // Each raid that does not fail ends in exactly one way: with a worker present a cutscene
    // command starts the fight, without one the loot message comes. With a report that makes 24
    // fights or 24 loots; without a report and with 10 failures it would be 14 loots.
    EXPECT_EQ(fights, c.worker ? 24 - failed : 0);
    EXPECT_EQ(loot, c.worker ? 0 : 24 - failed);
  }
}

TEST_F(Wache, AFailedRaidEndsOnEveryCopy) {
  gm_GebaeudeInst* raided = Geb(kWerk, people[0], 0.0f);
  gm_GebaeudeInst* home = Geb(kWache, stadt, 3000.0f);
  const int32_t guards[1] = {people[1]->id};
  // Looks for the first seed whose raid fails and checks that one; the raids that succeed before
  // it are passed over.
  for (uint32_t seed = 1; seed < 64; ++seed) {
    rnd_LocalSeed(seed);
    g_sent.clear();
    HE* a = Made(he_RequestRazzia(player->id, raided->id, home->id, guards, 1));
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    Run(serial, 40);
    if (!Boxes(player, 3502)) continue;
    bool ended = false;
    // State 255 sent for this serial is what ends the action on the other machines too, so its
    // local disappearance alone would not be enough.
    for (const Sent& s : Of(29)) ended |= s.w[0] == serial && s.state == 255;
    EXPECT_TRUE(ended);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    return;
  }
  FAIL() << "no raid failed";
}

// ---- the inspection ----

TEST_F(Wache, AnInspectionFinesAPoorWorkshopAndTellsBothSidesOfAPerfectOne) {
  struct Case {
    uint8_t zustand;
    uint8_t tool;
    bool fine;
  };
  // Either value alone can bring the fine. The building passes at 80 and fails at 70, the tool
  // passes at 90 and fails at 70.
  const Case cases[] = {{100, 90, false}, {100, 70, true}, {70, 100, true}, {80, 100, false}};
  gm_Character* owner = player; // a human owner is told too
  for (const Case& c : cases) {
    gm_GebaeudeInst* g = Geb(kWerk, owner, 0.0f);
    g->zustand = c.zustand;
    gm_GebaeudeInst* home = Geb(kWache, stadt, 3000.0f);
    gm_ObjektInst* tool = gm_CreateObjekt(g->id, kWerkzeug, 1);
    ASSERT_NE(tool, nullptr);
    tool->condition = c.tool;
    g_sent.clear();
    HE* a = Made(he_RequestBetriebsPruefung(people[4]->id, people[1]->id, g->id, home->id, -1));
    ASSERT_NE(a, nullptr);
    // The status bit is set by the creation already, before the action's first run.
    EXPECT_NE(g->status & 0x800, 0);
    Run(a->serial, 20);
    EXPECT_EQ(he_FindSerial(a->serial), nullptr);
    EXPECT_EQ(Of(16).size(), c.fine ? 1u : 0u) << int(c.zustand) << " " << int(c.tool);
    EXPECT_EQ(Boxes(owner, c.fine ? 5764 : 5765), 1);
    for (gm_GebaeudeInst* x : placed) gm_SetGeb3DObjekt(x, nullptr), gm_DeleteGebaeude(x);
    placed.clear();
  }
}

// The worker hook as the game keeps it: the person's action and the participant words.
void change_he(gm_GebaeudeInst*, gm_ObjektInst*, uint16_t slot, HE* action) {
  gm_Character& p = gm_Characters[slot];
  // The person leaves his old action before he enters the new one, so he is not listed in both. A
  // null action only takes him out.
  if (HE* old = he_FromRef(p.handlung))
    for (int32_t& w : old->participant)
      if (w == p.id) w = -1;
  if (action)
    for (int32_t& w : action->participant)
      if (w == -1) {
        w = p.id;
        break;
      }
  p.handlung = he_ToRef(action);
}

bool lists(const HE* a, const gm_Character* p) {
  for (int32_t w : a->participant)
    if (w == p->id) return true;
  return false;
}

TEST_F(Wache, AnInspectionNeitherTakesItsInspectorFromASharedActionNorFreesHimFromOne) {
  // The inspection lives on one machine only; a shared action lists him on every machine.
  gm_Hook.sv_ChangePlayerHE = change_he;
  // Two orders of events: the inspector already belongs to the patrol when the inspection starts,
  // or he is moved to it while inspecting. In both the patrol must still have him afterwards.
  for (const bool taken_first : {true, false}) {
    SCOPED_TRACE(taken_first ? "in the shared action before" : "taken while inspecting");
    gm_GebaeudeInst* g = Geb(kWerk, people[0], 0.0f);
    gm_GebaeudeInst* home = Geb(kWache, stadt, 3000.0f);
    gm_Character* inspector = people[4];
    // One guard only, which leaves a participant word free for the inspector.
    const int32_t guards[1] = {people[2]->id};
    HE* shared = Made(he_RequestStreife(player->id, g->id, home->id, guards, 1));
    ASSERT_NE(shared, nullptr);
    const int32_t shared_serial = shared->serial;
    if (taken_first) change_he(nullptr, nullptr, inspector->slot, shared);
    HE* a = Made(he_RequestBetriebsPruefung(people[3]->id, inspector->id, g->id, home->id, -1));
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    // A single step lets the inspection take a free inspector, which the check below confirms
    // before he is moved.
    Run(serial, 1);
    if (!taken_first) {
      ASSERT_EQ(he_FromRef(inspector->handlung), he_FindSerial(serial));
      change_he(nullptr, nullptr, inspector->slot, he_FindSerial(shared_serial));
    }
    Run(serial, 20);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    shared = he_FindSerial(shared_serial);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(he_FromRef(inspector->handlung), shared);
    EXPECT_TRUE(lists(shared, inspector));
    // Released before the actions are freed, so the next round starts with an inspector who has no
    // action.
    change_he(nullptr, nullptr, inspector->slot, nullptr);
    he_FreeAll();
    for (gm_GebaeudeInst* x : placed) gm_SetGeb3DObjekt(x, nullptr), gm_DeleteGebaeude(x);
    placed.clear();
  }
}

// ---- spying ----

TEST_F(Wache, ASecondSpyingOfOneEmployerOnOnePersonEnds) {
  gm_GebaeudeInst* g = Geb(kWerk, people[0], 0.0f);
  HE* first = Made(he_RequestSpionage(player->id, people[0]->id, g->id, 100));
  ASSERT_NE(first, nullptr);
  Pump();
  // The second request is still accepted and creates an action; it ends in its own first runs, and
  // the first spying goes on.
  HE* second = Made(he_RequestSpionage(player->id, people[0]->id, g->id, 100));
  ASSERT_NE(second, nullptr);
  const int32_t serial = second->serial;
  Run(serial, 5);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  EXPECT_NE(he_FindSerial(first->serial), nullptr);
}

TEST_F(Wache, TheNinthSpyOfAComputerPairRunsWithoutAFigureToItsEndDate) {
  gm_GebaeudeInst* g = Geb(kWerk, people[0], 0.0f);
  // Eight spyings with different spy ids, 5000 to 5007, use up the number of shown spies, so the
  // next one gets no figure.
  for (int i = 0; i < 8; ++i) ASSERT_NE(Raw(HE_SPIONAGE, stadt, HE_FLAG_RESTRICTED, {{he_spion::SPY, 5000 + i}, {24, 1}}), nullptr);
  g_sent.clear();
  HE* a = Made(he_RequestSpionage(people[1]->id, people[0]->id, g->id, 100));
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  Pump();
  // No command 73 means that no person was created for the spy, hence the -1 in his word.
  EXPECT_TRUE(Of(73).empty());
  EXPECT_EQ(he_GetData32(a, he_spion::SPY), -1);
  const gm_Date end = he_GetDataDate(a, he_spion::END);
  gm_Date start = gm_CurrentDate;
  // 72 hours are 4320 minutes, so the action waits three days for its end date although nobody
  // walks.
  EXPECT_EQ(gm_DiffMinutes(&start, &end), 72 * 60);
  Run(serial, 20);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  EXPECT_GE(gm_CompareDate(&gm_CurrentDate, &end), 0);
}

TEST_F(Wache, AShownSpyWalksTheTownReportsAtTheEndAndIsRemoved) {
  gm_GebaeudeInst* g = Geb(kWerk, people[0], 0.0f);
  Geb(kHaus, stadt, 500.0f);
  Geb(kTaverne, stadt, 900.0f);
  gm_GebaeudeInst* link = Geb(kLink, stadt, 700.0f); // class 27: not a place to watch from
  HE* a = Made(he_RequestSpionage(player->id, people[0]->id, g->id, 100));
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  Run(serial);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  // The spy is created once by command 73 and removed once by command 33 below, so no temporary
  // person is left over.
  EXPECT_EQ(Of(73).size(), 1u);
  EXPECT_EQ(Boxes(player, 4935), 1);
  EXPECT_EQ(Of(33).size(), 1u);
  int walks = 0, to_link = 0;
  // The second word of command 53 is the destination. Walks to the watched building are left out
  // of the first count, and the comma keeps both sums in the loop body.
  for (const Sent& s : Of(53)) walks += s.w[1] != g->id, to_link += s.w[1] == link->id;
  EXPECT_GT(walks, 10);
  EXPECT_EQ(to_link, 0);
}

// ---- the saboteur and the thugs ----

TEST_F(Wache, TheBeatingIsBlockedByItem380WithNoCrimeReported) {
  // The same beating twice: with the item the employer gets message 3256 and no command 34
  // follows, without it the reverse holds.
  for (bool prot : {true, false}) {
    g_protected = prot;
    gm_GebaeudeInst* g = Geb(kHaus, people[0], 0.0f);
    Geb(kTaverne, stadt, 2000.0f);
    gm_SetWohnsitz(people[0], g);
    g_sent.clear();
    HE* a = Made(he_RequestPruegel(player->id, people[0]->id, g->id, -1, 50));
    ASSERT_NE(a, nullptr);
    Run(a->serial, 60);
    EXPECT_EQ(he_FindSerial(a->serial), nullptr);
    EXPECT_EQ(Boxes(player, 3256), prot ? 1 : 0);
    EXPECT_EQ(Of(34).empty(), prot);
    EXPECT_EQ(Of(33).size(), 1u); // the thug is removed
    // The victim's home is cleared before the building is deleted, so he does not keep a home that
    // is gone.
    gm_SetWohnsitz(people[0], nullptr);
    for (gm_GebaeudeInst* x : placed) gm_SetGeb3DObjekt(x, nullptr), gm_DeleteGebaeude(x);
    placed.clear();
  }
}

TEST_F(Wache, ACaughtSaboteurGivesEvidenceToThePatrolsPerson) {
  gm_GebaeudeInst* target = Geb(kWerk, people[0], 0.0f);
  Geb(kTaverne, stadt, 6000.0f);
  // Far from the target, so the guard's own figure at 1000 is what brings the crime within the
  // range of 4000.
  gm_GebaeudeInst* home = Geb(kWache, stadt, 20000.0f);
  const int32_t guards[1] = {people[1]->id};
  HE* patrol = Made(he_RequestStreife(people[4]->id, target->id, home->id, guards, 1));
  ASSERT_NE(patrol, nullptr);
  Pump();
  // The guard walks (his queue full) until the evidence is given, and stands idle then.
  ch_Character* walking = Fig(people[1], 1000.0f, 0.0f, true);
  g_sent.clear();
  HE* a = Made(he_RequestSabotage(player->id, target->id, -1, 80));
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  // Single steps, because the guard's queue has to be emptied between two runs, as soon as command
  // 36 shows up.
  for (int i = 0; i < 200 && he_FindSerial(serial); ++i) {
    Run(serial, 1);
    if (!Of(36).empty()) walking->queue = nullptr;
  }
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  ASSERT_EQ(Of(34).size(), 1u);
  const std::vector<Sent> evidence = Of(36);
  ASSERT_EQ(evidence.size(), 1u);
  // The evidence goes to the person who ordered the patrol, not to the guard who saw the crime.
  EXPECT_EQ(evidence[0].w[0], int32_t(people[4]->id));
  EXPECT_EQ(Of(33).size(), 1u);
  EXPECT_EQ(Boxes(player, 4936), 0); // caught: no explosion
}

TEST_F(Wache, AnUnseenSaboteurOfTheBetterHandBlowsUpAndSetsFireAndAWeakerOneFails) {
  gm_GebaeudeInst* target = Geb(kWerk, people[0], 0.0f);
  Geb(kTaverne, stadt, 6000.0f);
  struct Case {
    uint8_t saboteur, victim;
    bool success;
  };
  // The talents lie so far apart that the draw cannot turn the result, which is why all eight
  // seeds must agree.
  for (const Case& c : {Case{200, 100, true}, Case{0, 250, false}}) {
    player->talente[2] = c.saboteur;
    people[0]->talente[2] = c.victim;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
      rnd_LocalSeed(seed);
      g_sent.clear();
      HE* a = Made(he_RequestSabotage(player->id, target->id, -1, 80));
      ASSERT_NE(a, nullptr) << seed;
      Run(a->serial, 60);
      EXPECT_EQ(he_FindSerial(a->serial), nullptr);
      EXPECT_EQ(Boxes(player, 4936), c.success ? 1 : 0) << seed;
      EXPECT_EQ(Boxes(player, 4939), c.success ? 0 : 1) << seed;
      int fires = 0;
      // Type 79 is the fire, requested as an action of its own after a successful explosion.
      for (const Sent& x : Of(28)) fires += x.he.type == 79;
      EXPECT_EQ(fires, c.success ? 1 : 0);
      EXPECT_EQ(Of(34).size(), 1u); // the crime is tested either way
      EXPECT_EQ(Of(33).size(), 1u);
      he_FreeAll(); // the house fires with them
      // Set back so that damage from one seed does not carry over into the next.
      target->zustand = 100;
    }
  }
}

// ---- a peer's hostile type data ----

TEST_F(Wache, HostileTypeDataEndsTheActionsWithoutAReadBeyondTheirData) {
  gm_GebaeudeInst* home = Geb(kWache, stadt, 0.0f);
  struct Case {
    uint8_t type;
    uint8_t flags;
    std::vector<std::pair<int, int32_t>> words;
  };
  // A large positive number that matches no id here and lies 15 below the int32_t limit, so adding
  // 16 or more to it would overflow.
  const int32_t bad = 0x7ffffff0;
  // Most rows break nearly every word. The second keeps real buildings and a real guard, so that
  // the patrol gets past its first lookups and meets the bad waypoint and detection words later.
  const Case cases[] = {
      {HE_STREIFE, HE_FLAG_DECIDING, {{0, bad}, {4, -7}, {8, bad}, {24, bad}, {28, -5}, {40, -1}, {44, bad}}},
      {HE_STREIFE, HE_FLAG_DECIDING, {{0, int32_t(home->id)}, {4, int32_t(home->id)}, {8, bad}, {24, int32_t(people[1]->id)}, {40, -1}, {44, 77}}},
      {HE_RAZZIA, HE_FLAG_DECIDING, {{0, bad}, {4, bad}, {8, bad}, {12, bad}}},
      {HE_BETRIEBS_PRUEFUNG, HE_FLAG_RESTRICTED, {{0, bad}, {4, int32_t(home->id)}, {8, bad}, {12, bad}}},
      {HE_UMLAND_PATROL, HE_FLAG_DECIDING, {{32, bad}, {36, bad}, {40, bad}, {44, bad}}},
      {HE_SPIONAGE, HE_FLAG_DECIDING, {{0, bad}, {16, bad}, {20, bad}, {24, bad}, {44, bad}}},
      {HE_SABOTAGE, HE_FLAG_RESTRICTED, {{0, bad}, {24, bad}, {28, -1}, {32, bad}}},
      {HE_PRUEGEL, HE_FLAG_RESTRICTED, {{0, bad}, {8, bad}, {28, bad}, {32, -1}, {36, bad}, {40, bad}}},
  };
  for (const Case& c : cases) {
    HE_request r = he_NewRequest(c.type, player->id, c.flags);
    r.owner = bad;
    for (int32_t& p : r.participant) p = bad;
    // The fill comes before the chosen words, which then overwrite it at their offsets.
    std::memset(r.data, 'A', sizeof r.data); // the spot name without its zero
    for (auto [at, v] : c.words) std::memcpy(r.data + at, &v, 4);
    HE* a = Made(cm_RequestAllocHE(&r));
    if (!a) continue; // refused or freed at once
    const int32_t serial = a->serial;
    // An action that survived its creation must still come to an end within these steps instead of
    // waiting for something that does not exist.
    Run(serial, 3000);
    EXPECT_EQ(he_FindSerial(serial), nullptr) << int(c.type);
  }
}

} // namespace
