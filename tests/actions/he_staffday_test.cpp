// The staff's working day, the night watchman and the end of a removed person's actions, in a
// small town: a home, a workshop of a town master and one of the player, a public workplace,
// two taverns and a few workers whose figures stand where the test puts them. The figure
// commands are read back from the stream as one word per person.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "actions/he_start.h"
#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm_gebaeude.h"
#include "platform/rnd.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/model_records.h"
#include "town/ew_persons.h"

namespace {

// Object and building prototypes are numbered apart: kTheke and kGebHaus are both 55 and do not
// clash, because fx_SetObjekt registers the one and fx_SetGebaeude the other.
constexpr int kWohnraum = 19, kWohnstube = 44, kTheke = 55, kWerkraum = 133, kSchank = 288;
constexpr int kGebHaus = 55, kGebWerk = 56, kGebAmt = 57, kGebKrug = 58, kGebKrugGross = 59;

constexpr int kFigures = 128;
alignas(8) char g_figures[kFigures][16];
struct Loc {
  int32_t building = -1, room = -1;
};
// Where each figure stands, by the same index as g_figures; -1 means no building or no room. The
// location hook in SetUp reads it, so a test moves a person by writing here.
Loc g_loc[kFigures];
int32_t g_visible = 0;

ch_Character* fig(int i) { return reinterpret_cast<ch_Character*>(g_figures[i]); }
int fig_index(const ch_Character* f) { return int((reinterpret_cast<const char*>(f) - g_figures[0]) / 16); }

struct Speech {
  int hour, minute, voice;
  std::string name;
};
// Globals rather than fixture members because the hooks are plain function pointers: the lambdas
// assigned to them cannot capture the fixture. They outlive a test, so each SetUp that uses them
// has to reset them.
std::vector<Speech> g_speech;
int32_t g_setting = 1;
bool g_view = true;

class StaffDay : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    for (int o : {kWohnraum, kWohnstube, kTheke, kWerkraum, kSchank}) fx_SetObjekt(s, o, 2, "Raum");
    fx_AddSlot(fx_SetGebaeude(s, kGebHaus, 2, "Haus"), kWohnraum, true);
    fx_AddSlot(fx_SetGebaeude(s, kGebWerk, 21, "Werk"), kWerkraum, true);
    gm_GebaeudeProt* amt = fx_SetGebaeude(s, kGebAmt, 11, "Amt");
    for (int o : {253, kTheke, kWohnstube}) fx_AddSlot(amt, o, true);
    // The two taverns differ only in the value of their first slot, 0 against 80. That value is
    // the guests' room which TavernChoice sees outweigh a shorter way.
    for (int p : {kGebKrug, kGebKrugGross}) {
      gm_GebaeudeProt* k = fx_SetGebaeude(s, p, 22, "Krug");
      fx_AddSlot(k, kSchank, true);
      k->slot_art[0] = 9;
      k->slot_wert[0] = p == kGebKrug ? 0 : 80;
    }
  }
  void SetUp() override {
    World::SetUp();
    // A failed ASSERT in World::SetUp leaves only that function, so without this check the setup
    // would go on with a half-built world.
    if (HasFatalFailure()) return;
    for (Loc& l : g_loc) l = Loc{};
    g_visible = 0;
    g_speech.clear();
    g_setting = 1;
    g_view = true;
    d3_Hook.ch_GetLocation = [](const ch_Character* f, int32_t* s, int32_t* b, int32_t* r) {
      *s = 0, *b = g_loc[fig_index(f)].building, *r = g_loc[fig_index(f)].room;
    };
    d3_Hook.ch_CountCharacters = [](int32_t, int32_t) { return g_visible; };
    // The x positions are the distances the tests count on: the home at 1000 and the town master's
    // workshop at 0 lie 1000 apart. The master sits in slot 2, so workers take slots from 9 up.
    meister = Mensch(2, 1);
    haus = Geb(kGebHaus, nullptr, 1000);
    werk = Geb(kGebWerk, meister, 0);
    werk_spieler = Geb(kGebWerk, player, 200);
    amt = Geb(kGebAmt, stadt, 500);
    werkraum = gm_FindInListe(gm_FirstObjekt(werk), kWerkraum);
    ASSERT_TRUE(werkraum && gm_GetWerkstatt(werk) == werkraum);
  }
  void TearDown() override {
    d3_ResetHooks();
    World::TearDown();
  }
  // A building of the person with a 3D object at (x, 0, 0); no object for x < 0.
  gm_GebaeudeInst* Geb(int prototype, gm_Character* owner, float x) {
    // The object is placed before it is tied to the building. A negative x leaves the building
    // without one, which is how tests put a tavern or a home out of the scene.
    gm_GebaeudeInst* g = fx_Building(prototype, owner);
    if (g && x >= 0) {
      d3_Object* o = SpawnObject(D3_TYPE_DUMMY, "geb");
      d3_SetObjectPos3f(o, x, 0, 0);
      gm_SetGeb3DObjekt(g, o);
    }
    return g;
  }
  gm_ObjektInst* Room(gm_GebaeudeInst* g, int prototype) { return gm_FindInListe(gm_FirstObjekt(g), prototype); }
  // A worker of the workplace living in the home, whose figure stands in the building given.
  gm_Character* Worker(uint16_t slot, gm_GebaeudeInst* work, gm_GebaeudeInst* home, gm_GebaeudeInst* at) {
    // The slot serves as character slot, figure index and index into g_loc at once. Only the
    // building of the location is written; the room keeps its earlier value, which is -1 after
    // SetUp.
    gm_Character* p = Mensch(slot, 1);
    p->active = 1;
    p->beruf = 1;
    gm_SetArbeitsplatz(p, work);
    gm_SetWohnsitz(p, home);
    gm_SetCharFigur(p, fig(slot));
    g_loc[slot].building = at ? at->id : -1;
    return p;
  }
  // One word per person of what was asked of him: s stop, m placed, d walk to a dummy, g go to
  // a building, b bits; then the commands run.
  std::map<int32_t, std::string> Asked() {
    cm_SendQueue();
    cm_ReceiveCommands();
    std::map<int32_t, std::string> out;
    last_goto.clear();
    for (cm_Command* c = cm_FirstReceived(); c; c = cm_NextReceived(c)) {
      const int32_t id = cm_Get32(c, 16);
      switch (c->type) {
        case 77: out[id] += 's'; break;
        case 48: out[id] += 'm'; last_move[id] = Text(c, 28); break;
        case 47: out[id] += 'd'; break;
        case 53:
          out[id] += 'g';
          // Building id, room id, one byte and the walk's text, joined by blanks. Tests compare
          // the whole string, so the order here is part of their expectations.
          last_goto[id] = std::to_string(cm_Get32(c, 20)) + " " + std::to_string(cm_Get32(c, 24)) + " " +
                          std::to_string(cm_Get8(c, 28)) + " " + Text(c, 61);
          break;
        case 25: out[id] += 'b'; break;
        default: break;
      }
    }
    cm_ExecCommand();
    return out;
  }
  static std::string Text(const cm_Command* c, int at) {
    // Command offsets count from the start of the command, while the payload begins at offset 16,
    // hence the subtraction. The length is capped at 31 so that a text without a terminating zero
    // is not read further.
    const char* p = reinterpret_cast<const char*>(c->payload + (at - 16));
    return std::string(p, strnlen(p, 31));
  }
  std::string Word(const std::map<int32_t, std::string>& m, const gm_Character* p) {
    // The unary plus makes a plain value of the field, so that find takes its reference to a
    // temporary and not to the struct member itself.
    auto it = m.find(+p->id);
    return it == m.end() ? "-" : it->second;
  }
  // Starts the day's action at 06:00 and returns it. Exactly one may exist, so a test that starts
  // several days must free or finish the earlier action first. An ASSERT cannot be used in a
  // function that returns a value, so callers check for null themselves.
  HE* Start(int32_t round) {
    gm_CurrentDate = {round, 6, 0, 0};
    he_StartSimPersonal();
    Pump();
    std::vector<HE*> all = Of(HE_SIM_PERSONAL);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? nullptr : all[0];
  }
  // Sets the clock and calls the handler directly, whatever next_run says. A test can thus jump to
  // any minute, and checks next_run separately where it matters.
  void At(HE* a, int32_t round, int hour, int minute) {
    gm_CurrentDate = {round, uint16_t(hour), minute, 0};
    he_RunHandler(a);
  }
  gm_Character* meister = nullptr;
  gm_GebaeudeInst *haus = nullptr, *werk = nullptr, *werk_spieler = nullptr, *amt = nullptr;
  gm_ObjektInst* werkraum = nullptr;
  std::map<int32_t, std::string> last_goto, last_move;
};

TEST_F(StaffDay, StartsAtQuarterPastSix) {
  HE* a = Start(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->flags & HE_FLAG_RESTRICTED, HE_FLAG_RESTRICTED);
  EXPECT_EQ(a->next_run.hour, 6);
  EXPECT_EQ(a->next_run.minute, 15);
  EXPECT_EQ(a->start_date.round, 1);
  EXPECT_EQ(he_GetData32(a, 4), 3);
}

// The morning: the town master's worker walks while it is early enough, the player's worker
// never walks, the one already in his workshop stays, the public one is placed at once, and
// from the start hour everybody left is placed.
TEST_F(StaffDay, Morning) {
  struct Case {
    int32_t round;
    int hour, minute;
    int32_t visible;
    float home_x;
    const char *walker, *players, *inside, *pub;
    int32_t phase;
  };
  // The rows sit on both sides of each limit for walking. In round 0 work starts at 8 and 6:15 is
  // early enough; in round 1 it starts at 7 and the same time is too late. 31 visible figures
  // still allow a walk and 32 do not; a way of 6999 is walked and one of 7000 is not. A worker who
  // misses the walk is left alone until the start hour places him.
  const Case cases[] = {
      {0, 6, 15, 0, 1000, "sg", "-", "-", "smd", 0},   // start 8: before 7 he walks
      {1, 6, 15, 0, 1000, "-", "-", "-", "smd", 0},    // start 7: 6 is not below 6
      {1, 6, 59, 0, 1000, "-", "-", "-", "smd", 0},
      {1, 7, 0, 0, 1000, "smd", "smd", "-", "smd", 1}, // the start hour places everybody
      {0, 6, 15, 32, 1000, "-", "-", "-", "smd", 0},   // the streets are full
      {0, 6, 15, 31, 6999, "sg", "-", "-", "smd", 0},
      {0, 6, 15, 0, 7000, "-", "-", "-", "smd", 0},    // too far to walk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "round " << c.round << " " << c.hour << ":" << c.minute << " visible "
                                    << c.visible << " home " << c.home_x);
    // The workshop stands at x 0, so the home's x is the length of the way to work.
    d3_SetObjectPos3f(gm_GetGeb3DObjekt(haus), c.home_x, 0, 0);
    g_visible = c.visible;
    gm_Character* pub = Worker(9, amt, haus, haus);
    gm_Character* walker = Worker(10, werk, haus, haus);
    gm_Character* players = Worker(11, werk_spieler, haus, haus);
    gm_Character* inside = Worker(12, werk, haus, werk);
    // Being in the right building is enough here: the room is unknown, yet this worker is asked
    // nothing, even at the start hour.
    g_loc[12].room = -1;
    HE* a = Start(c.round);
    ASSERT_NE(a, nullptr);
    At(a, c.round, c.hour, c.minute);
    const auto asked = Asked();
    EXPECT_EQ(Word(asked, walker), c.walker);
    EXPECT_EQ(Word(asked, players), c.players);
    EXPECT_EQ(Word(asked, inside), c.inside);
    EXPECT_EQ(Word(asked, pub), c.pub);
    EXPECT_EQ(a->phase, c.phase);
    if (std::string(c.walker) == "sg") {
      EXPECT_EQ(last_goto[+walker->id], std::to_string(+werk->id) + " " + std::to_string(+werkraum->id) + " 0 Go to work");
      EXPECT_EQ(a->next_run.minute, c.minute + 5);
    }
    // Only the row of round 1 at 7:00 reaches phase 1, which is why the end of the day can be a
    // fixed 21:00.
    if (c.phase == 1) {
      EXPECT_EQ(a->next_run.hour, 21); // season 1 ends at 21:00
      EXPECT_EQ(a->next_run.minute, 0);
    }
    EXPECT_EQ(last_move[+pub->id], "dummy_EINGANG");
    if (c.phase == 0) { // sent today: nobody is asked twice
      At(a, c.round, c.hour, c.minute + 1);
      const auto again = Asked();
      EXPECT_EQ(Word(again, pub), "-");
      if (std::string(c.walker) != "-") EXPECT_EQ(Word(again, walker), "-");
    }
    // The action has to go before the next row, since Start accepts only one. The four workers are
    // wiped as well, and slot 0xffff marks their places as free for Worker to fill again.
    he_Free(a);
    for (uint16_t s = 9; s < 13; ++s) gm_Characters[s] = gm_Character{}, gm_Characters[s].slot = 0xffff;
  }
}

TEST_F(StaffDay, WorkPlace) {
  gm_Character* p = Worker(10, werk, haus, haus);
  // Preset to -2, a value no answer uses, so that a result of -1, meaning no room, cannot be
  // mistaken for an output left unwritten.
  int32_t b = -2, r = -2;
  ASSERT_EQ(he_GetWorkPlace(p, &b, &r), 1);
  EXPECT_EQ(b, +werk->id);
  EXPECT_EQ(r, +werkraum->id);
  struct Case {
    const char* what;
    uint8_t kind, byte;
    bool in_action, figure, inside;
    gm_GebaeudeInst* work;
    int want;
  };
  // One person is reused, and every row sets all the fields it depends on. Only "producing" yields
  // a workplace: its code 3 belongs to a running action and he stands outside the workshop. Each
  // other row has one ground for refusal.
  const Case cases[] = {
      {"kind 13", 13, 0, false, true, false, werk, 0},
      {"kind 14", 14, 0, false, true, false, werk, 0},
      {"no figure", 1, 0, false, false, false, werk, 0},
      {"a thief's job", 1, 24, true, true, false, werk, 0},
      {"producing", 1, 3, true, true, false, werk, 1},
      {"in prison", 1, 2, false, true, false, werk, 0},
      {"inside", 1, 0, false, true, true, werk, 0},
      {"no workplace", 1, 0, false, true, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p->kind = c.kind;
    // The code lives in one of two places: in the work block while an action runs, otherwise in
    // the person's own byte. The unused place is zeroed so that a row cannot pass through the
    // wrong one.
    p->handlung_byte = c.in_action ? 0 : c.byte;
    p->arbeit_block1[GM_WORK_HE_TYP] = c.in_action ? c.byte : 0;
    p->handlung = c.in_action ? 1 : 0;
    gm_SetCharFigur(p, c.figure ? fig(10) : nullptr);
    g_loc[10].building = c.inside ? werk->id : haus->id;
    gm_SetArbeitsplatz(p, c.work);
    // Both outputs may be null when only the yes or no is wanted.
    EXPECT_EQ(he_GetWorkPlace(p, nullptr, nullptr), c.want);
  }
  // A public workplace: the counter for the shop codes, else the hall as no room.
  p->kind = 1, p->handlung = 1, p->arbeit_block1[GM_WORK_HE_TYP] = 3;
  gm_SetCharFigur(p, fig(10));
  gm_SetArbeitsplatz(p, amt);
  ASSERT_EQ(he_GetWorkPlace(p, &b, &r), 1);
  EXPECT_EQ(b, +amt->id);
  EXPECT_EQ(r, +Room(amt, kTheke)->id);
  // Once he stands in the very room he would be sent to, there is nothing left to do and the
  // answer turns to 0. Unlike the workshop case, the building alone does not settle it.
  g_loc[10] = {amt->id, Room(amt, kTheke)->id};
  EXPECT_EQ(he_GetWorkPlace(p, &b, &r), 0);
  p->arbeit_block1[GM_WORK_HE_TYP] = 21;
  ASSERT_EQ(he_GetWorkPlace(p, &b, &r), 1);
  EXPECT_EQ(r, -1);
  // For a code without a counter the answer names no room, but standing in room 253 of the
  // building counts as having arrived.
  g_loc[10].room = Room(amt, 253)->id;
  EXPECT_EQ(he_GetWorkPlace(p, &b, &r), 0);
}

// One person walks down the order of preference: each step takes away the place that won before,
// so the steps cannot be reordered. The home comes first unless the workplace is public, then the
// workplace, then a tavern.
TEST_F(StaffDay, Targets) {
  gm_Character* p = Worker(10, werk, haus, werk);
  int32_t b = -2, r = -2;
  ASSERT_EQ(he_GetStaffTarget(p, &b, &r, nullptr), 1);
  EXPECT_EQ(b, +haus->id);
  EXPECT_EQ(r, +Room(haus, kWohnraum)->id);
  // He still has his home in haus, so this shows that a public workplace overrides it and does not
  // merely fill a gap.
  gm_SetArbeitsplatz(p, amt); // the people of a public building live there
  ASSERT_EQ(he_GetStaffTarget(p, &b, &r, nullptr), 1);
  EXPECT_EQ(b, +amt->id);
  EXPECT_EQ(r, +Room(amt, kWohnstube)->id);
  gm_SetWohnsitz(p, nullptr); // no home: back to the workplace
  gm_SetArbeitsplatz(p, werk);
  ASSERT_EQ(he_GetStaffTarget(p, &b, &r, nullptr), 1);
  EXPECT_EQ(b, +werk->id);
  EXPECT_EQ(r, +werkraum->id);
  gm_SetArbeitsplatz(p, nullptr); // no place at all: the tavern, once there is one
  EXPECT_EQ(he_GetStaffTarget(p, &b, &r, nullptr), 0);
  EXPECT_EQ(ew_GetArbeitsplatz(p, &b, &r), 0);
  // The tavern is built only now because the refusal just before needs a town without one.
  gm_GebaeudeInst* krug = Geb(kGebKrug, stadt, 300);
  ASSERT_EQ(he_GetStaffTarget(p, &b, &r, nullptr), 1);
  EXPECT_EQ(b, +krug->id);
  EXPECT_EQ(r, +Room(krug, kSchank)->id);
  gm_GebaeudeInst* kerker = Geb(evt::kKerker, stadt, 0); // class 4 keeps its people
  gm_SetArbeitsplatz(p, kerker);
  // Home and, further down, workplace are both given back, so the last two refusals come from the
  // building's class and from kind 13, not from a lack of places.
  gm_SetWohnsitz(p, haus);
  EXPECT_EQ(he_GetStaffTarget(p, &b, &r, nullptr), 0);
  p->kind = 13;
  gm_SetArbeitsplatz(p, werk);
  EXPECT_EQ(he_GetStaffTarget(p, &b, &r, nullptr), 0);
}

// The tavern nearest the home, weighed by its guests' room; closed ones and ones out of
// the scene take no part.
TEST_F(StaffDay, TavernChoice) {
  gm_Character* p = Worker(10, werk, haus, werk); // home at x 1000
  gm_GebaeudeInst* nah = Geb(kGebKrug, stadt, 1100);        // distance 100, no guests' room
  gm_GebaeudeInst* fern = Geb(kGebKrugGross, stadt, 2000);  // distance 1000, room 80: +1.0
  gm_GebaeudeInst* blind = Geb(kGebKrug, stadt, -1);        // no 3D object
  int32_t b = -1, r = -1;
  gm_GebaeudeInst* both[] = {nah, fern};
  // On a scale of 1000 the near tavern scores 1 - 100/1000 = 0.9 for its distance and the far one
  // 1 - 1000/1000 = 0. The far one's guests' room adds 1.0 and decides it.
  ASSERT_EQ(he_StaffChoose(p, 2, both, &b, &r), 1);
  EXPECT_EQ(b, +fern->id); // 0 + 1.0 beats 0.9 + 0
  EXPECT_EQ(r, +Room(fern, kSchank)->id);
  // Bit 0x01 of the status closes a tavern. With the far one shut the choice falls to the near
  // one, and with both shut there is none.
  fern->status |= 0x01;
  ASSERT_EQ(he_StaffChoose(p, 2, both, &b, &r), 1);
  EXPECT_EQ(b, +nah->id);
  nah->status |= 0x01;
  EXPECT_EQ(he_StaffChoose(p, 2, both, &b, &r), 0);
  gm_GebaeudeInst* none[] = {blind};
  EXPECT_EQ(he_StaffChoose(p, 1, none, &b, &r), 0);
  // A negative count and a missing list are answered with 0, as is a list whose only tavern has no
  // 3D object.
  EXPECT_EQ(he_StaffChoose(p, -3, both, &b, &r), 0);
  EXPECT_EQ(he_StaffChoose(p, 2, nullptr, &b, &r), 0);
  // The near tavern is opened again so that only the home without a 3D object can cause the last
  // refusal: with no position for it there is no distance to weigh.
  nah->status = 0;
  gm_SetWohnsitz(p, Geb(kGebHaus, nullptr, -1)); // a home out of the scene
  EXPECT_EQ(he_StaffChoose(p, 2, both, &b, &r), 0);
}

// The evening: the dynasty's staff go first, the others one a run; some with money go to
// the tavern; the night sweep puts the rest away.
TEST_F(StaffDay, Evening) {
  gm_Character* town = Worker(10, werk, haus, werk);
  gm_Character* mine = Worker(11, werk_spieler, haus, werk_spieler);
  gm_Character* more = Worker(12, werk, haus, werk);
  gm_Character* last = Worker(13, werk, haus, werk);
  HE* a = Start(0);
  ASSERT_NE(a, nullptr);
  // Skips the morning: phase 1 is what the handler sets once the start hour has placed everybody,
  // and from there it waits for the evening.
  a->phase = 1;
  At(a, 0, 20, 0);
  auto asked = Asked();
  EXPECT_EQ(Word(asked, mine), "sgb");
  EXPECT_EQ(last_goto[+mine->id], std::to_string(+haus->id) + " " + std::to_string(+Room(haus, kWohnraum)->id) + " 0 Go home");
  EXPECT_EQ(Word(asked, town), "-");
  EXPECT_EQ(a->next_run.minute, 5);
  // The person sent at 20:00 is not asked again, and of the three town workers only the first in
  // slot order goes. The pace is one each run, five minutes apart.
  At(a, 0, 20, 5); // the others one a run
  asked = Asked();
  EXPECT_EQ(Word(asked, town), "sgb");
  EXPECT_EQ(Word(asked, more), "-");
  EXPECT_EQ(Word(asked, mine), "-");
  // One run does three things in order: it sends the next walker, places whoever is left at his
  // home's entrance, and ends the action. Without the sweep the last worker would still be in the
  // workshop when the action is gone.
  At(a, 0, 23, 0); // one more walks, the night sweep puts the last away, the day is over
  asked = Asked();
  EXPECT_EQ(Word(asked, more), "sgb");
  EXPECT_EQ(Word(asked, last), "smdb");
  EXPECT_EQ(last_move[+last->id], "dummy_EINGANG");
  EXPECT_TRUE(Of(HE_SIM_PERSONAL).empty());
}

TEST_F(StaffDay, EndsInTheTutorialAndAtTheRoundChange) {
  // This worker is due to be sent home, so an empty answer shows that the action ended before it
  // asked anybody.
  Worker(11, werk_spieler, haus, werk_spieler);
  for (int tutorial = 0; tutorial < 2; ++tutorial) {
    SCOPED_TRACE(tutorial);
    HE* a = Start(0);
    ASSERT_NE(a, nullptr);
    a->phase = 1;
    if (tutorial) main_GameMode |= MAIN_MODE_TUTORIAL;
    // The first pass runs an action of round 0 at 06:00 of round 1; the second stays in round 0 at
    // 20:00 with the tutorial bit set. The bit is global and is cleared after each pass, or it
    // would leak into later tests.
    At(a, tutorial ? 0 : 1, tutorial ? 20 : 6, 0);
    EXPECT_TRUE(Asked().empty());
    EXPECT_TRUE(Of(HE_SIM_PERSONAL).empty());
    main_GameMode &= uint16_t(~MAIN_MODE_TUTORIAL);
  }
}

// 65 of the dynasty's workers: 64 walks in the first run, the last one in the next; none is
// marked without having been sent.
TEST_F(StaffDay, SixtyFivePersonsAllReachHome) {
  std::vector<gm_Character*> all;
  // Slots 10 to 74 make 65 persons, one more than a single run sends.
  for (uint16_t s = 10; s < 75; ++s) all.push_back(Worker(s, werk_spieler, haus, werk_spieler));
  HE* a = Start(0);
  ASSERT_NE(a, nullptr);
  a->phase = 1;
  At(a, 0, 20, 0);
  auto asked = Asked();
  EXPECT_EQ(asked.size(), 64u);
  EXPECT_EQ(Word(asked, all.back()), "-");
  // Asked has already run the commands, so a mark set too early would show here. It would also
  // make the next run pass him over, and he would stay at work.
  EXPECT_EQ(all.back()->flags & GM_FLAG_SENT_HOME, 0u);
  At(a, 0, 20, 5);
  asked = Asked();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(Word(asked, all.back()), "sgb");
  for (gm_Character* p : all) EXPECT_EQ(p->flags & GM_FLAG_SENT_HOME, GM_FLAG_SENT_HOME);
}

// Money above 3200 and a tavern: about every other evening the worker goes out; at 3200, or
// with no tavern, never.
TEST_F(StaffDay, TavernNeedsMoreThan3200) {
  struct Case {
    int32_t money;
    bool tavern;
    bool ever_out;
  };
  // The rows part the two conditions: 3200 with a tavern is just too little, 3201 is enough, and
  // 50000 without a tavern shows that money alone does not help. The tavern built for the first
  // row is kept for the second and removed for the third.
  const Case cases[] = {{3200, true, false}, {3201, true, true}, {50000, false, false}};
  gm_Character* mine = Worker(11, werk_spieler, haus, werk_spieler);
  gm_ObjektInst* purse = Obj(mine->id, evt::kGeld, 1);
  gm_GebaeudeInst* krug = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.money);
    purse->amount = c.money;
    if (c.tavern && !krug) krug = Geb(kGebKrug, stadt, 1500);
    if (!c.tavern && krug) gm_DeleteGebaeude(krug), krug = nullptr;
    int out = 0, home = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
      // The choice is drawn from the local stream. A fixed set of 24 seeds gives varied evenings
      // that are the same on every test run.
      rnd_LocalSeed(seed);
      // Clears the sent-home mark of the previous seed; with it the worker would count as done and
      // be asked nothing.
      mine->flags = 0;
      HE* a = Start(0);
      ASSERT_NE(a, nullptr);
      a->phase = 1;
      At(a, 0, 20, 0);
      // Asked is called for its side effect of filling last_goto, which is read after it. If no
      // walk was asked, the text is empty, neither counter moves and the sum of 24 below fails.
      const std::string to = (Asked(), last_goto[+mine->id]);
      if (krug && to == std::to_string(krug->id) + " " + std::to_string(Room(krug, kSchank)->id) + " 0 Go to wirtshaus")
        ++out;
      else if (to.rfind(std::to_string(haus->id) + " ", 0) == 0)
        ++home;
      he_Free(a);
    }
    EXPECT_EQ(out > 0, c.ever_out);
    EXPECT_GT(home, 0);
    EXPECT_EQ(out + home, 24);
  }
}

TEST_F(StaffDay, LeavesTheSentToWorkMarkOutOfTheChecksum) {
  // The two marks reach the person differently. The evening's words end in b, a command that sets
  // bits, while the morning's carry none although nobody is asked twice. The sent-to-work mark
  // must therefore leave the checksum alone, and the sent-home mark must change it.
  gm_Character* p = Worker(10, werk, haus, haus);
  const uint32_t before = gm_CharacterStateCrc();
  p->flags |= GM_FLAG_SENT_TO_WORK;
  EXPECT_EQ(gm_CharacterStateCrc(), before);
  p->flags |= GM_FLAG_SENT_HOME;
  EXPECT_NE(gm_CharacterStateCrc(), before);
}

// ---- removal and checks ----

class Removal : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    // The action types get handlers that do nothing, so the data words stay exactly as Make writes
    // them and only the removal can change an action.
    for (int t : {24, 44, 46, 53, 65, 69, 71, 75, 94, 95, 98, 111}) he_Register(t, he_AllocNone, he_RunNone);
    for (uint16_t s = 2; s < 10; ++s) Mensch(s, 3)->active = 1;
  }
  // Builds an action whose data words are given as byte offset and value. The next run is put far
  // off in round 50, so a removal that ends the action is seen by the date moving to the present.
  HE* Make(uint8_t type, uint8_t flags, std::vector<std::pair<int, int32_t>> words, uint16_t person = 0xffff) {
    HE_request r;
    memset(&r, 0, sizeof r);
    r.type = type;
    r.person_id = person == 0xffff ? -1 : gm_Characters[person].id;
    r.owner = -1;
    r.flags = flags;
    HE* a = he_Create(&r);
    EXPECT_NE(a, nullptr);
    if (!a) return nullptr;
    for (auto [at, v] : words) he_SetData32(a, at, v);
    a->next_run = {50, 0, 0, 0};
    return a;
  }
  int32_t Id(uint16_t slot) { return gm_Characters[slot].id; }
};

TEST_F(Removal, EachRoleEndsItsActionOrNot) {
  struct Case {
    uint8_t type;
    int offset;
    bool ends, evidence;
  };
  const Case cases[] = {
      {65, 0, true, false},  {65, 4, true, false},  {111, 0, true, false}, {111, 4, true, false},
      {69, 0, true, false},  {69, 4, true, false},  {44, 0, true, true},   {44, 8, true, true},
      {44, 20, true, true},  {44, 4, true, false},  {44, 12, false, false}, {44, 16, false, false},
      {71, 0, true, false},  {71, 4, true, false},  {94, 0, true, false},  {94, 4, false, false},
      {95, 0, true, false},  {95, 8, false, false}, {46, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " +" << c.offset);
    gm_CurrentDate = {3, 10, 0, 0};
    // The removed person (slot 5) in the role, someone else in every other word.
    std::vector<std::pair<int, int32_t>> words;
    // The removed person appears in one word only. The others get slots 6 to 9: offset 0 gives 6 +
    // 0/8 = 6 and offset 24 gives 6 + 24/8 = 9. Slot 5 cannot turn up twice, and this is why SetUp
    // fills the slots up to 9.
    for (int at = 0; at <= 24; at += 4) words.push_back({at, at == c.offset ? Id(5) : Id(6 + at / 8)});
    HE* deciding = Make(c.type, HE_FLAG_DECIDING, words);
    HE* restricted = Make(c.type, HE_FLAG_RESTRICTED, words);
    HE* follower = Make(c.type, HE_FLAG_FOLLOWER, words);
    ASSERT_TRUE(deciding && restricted && follower);
    // Takes out whatever the setup has queued, so that the counts below cover the removal alone.
    Requests();
    he_SimCharacterRemoved(5);
    int setHE = 0, beweis = 0;
    for (const cm_Command& cmd : Requests()) {
      if (cmd.type == 29) ++setHE;
      if (cmd.type == 60) ++beweis;
    }
    const gm_Date now = gm_CurrentDate;
    EXPECT_EQ(he_EndAsked(deciding), c.ends); // its date comes with the end, as the others' do
    EXPECT_EQ(gm_CompareDate(&restricted->next_run, &now) == 0, c.ends);
    EXPECT_NE(gm_CompareDate(&follower->next_run, &now), 0);
    // The three copies hold the same words and differ only in their flag. The deciding one ends
    // through a command, the restricted one by its own date, and the follower is left to what it
    // is told.
    EXPECT_EQ(setHE, c.ends ? 1 : 0); // only the deciding copy tells the others
    EXPECT_EQ(beweis, c.evidence ? 2 : 0);
    // Copies left over would hold the same person and be counted again in the next row.
    for (HE* a : {deciding, restricted, follower}) he_Free(a);
  }
}

TEST_F(Removal, EvidenceCheckNamesAccuserAccusedAndTrial) {
  // Each word names a different person, so the ids in the command show which words were read:
  // accuser from offset 0 and accused from offset 4, although the removed one is at offset 8.
  HE* trial = Make(44, HE_FLAG_DECIDING, {{0, Id(2)}, {4, Id(3)}, {8, Id(4)}, {12, Id(5)}, {16, Id(6)}, {20, Id(7)}});
  ASSERT_NE(trial, nullptr);
  Requests();
  he_SimCharacterRemoved(4); // the judge
  std::vector<cm_Command> sent = Requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].type, 60); // before the end
  EXPECT_EQ(cm_Get32(&sent[0], 16), Id(2));
  EXPECT_EQ(cm_Get32(&sent[0], 20), Id(3));
  EXPECT_EQ(cm_Get32(&sent[0], 24), trial->serial);
  EXPECT_EQ(cm_Get32(&sent[0], 28), 0);
}

TEST_F(Removal, NothingForAFreeOrForeignSlot) {
  // The words hold 0, the id of a wiped character. Matching by id alone would end this action, so
  // the free slot must be refused first; the other two calls pass slots past the end of the table.
  HE* a = Make(65, HE_FLAG_DECIDING, {{0, 0}, {4, 0}});
  ASSERT_NE(a, nullptr);
  gm_Characters[20] = gm_Character{};
  gm_Characters[20].slot = 0xffff; // its id 0 is what the action holds
  he_SimCharacterRemoved(20);
  he_SimCharacterRemoved(GM_MAX_CHARACTERS);
  he_SimCharacterRemoved(0xffff);
  EXPECT_EQ(+a->next_run.round, 50);
}

class ActionChecks : public Removal {};

TEST_F(ActionChecks, EveryCopyCounts) {
  gm_Character *a = &gm_Characters[2], *b = &gm_Characters[3], *c = &gm_Characters[4];
  gm_GebaeudeInst* geb = fx_Building(evt::kBank, a);
  gm_GebaeudeInst* other = fx_Building(evt::kBank, a);
  ASSERT_TRUE(geb && other);
  // Every copy counts, whatever its flags.
  geb->status |= 0x100; // the protection paid
  Make(98, HE_FLAG_DECIDING, {{4, +other->id}, {12, 1}}); // answered, not yet paid
  // The two types store the pair in opposite order: type 46 has the victim at offset 0 and the one
  // who threatens at 4, type 75 the one who frightens at 0. Both checks still take the acting
  // person first.
  Make(46, HE_FLAG_FOLLOWER, {{0, +b->id}, {4, +a->id}});
  Make(75, HE_FLAG_FOLLOWER, {{0, +a->id}, {4, +b->id}});
  Make(53, HE_FLAG_DECIDING, {{16, +b->id}}, 2);
  Make(53, HE_FLAG_DECIDING, {{16, +c->id}}, 2);
  Make(24, HE_FLAG_RESTRICTED, {{24, +b->id}}, 2);
  struct Case {
    const char* what;
    int got, want;
  };
  int32_t count = -1, none = -1;
  // The checks run while this table is filled, and two of them also write count and none; both are
  // therefore compared only afterwards. A result of 0 means that such an action already exists, 1
  // that the way is free.
  const Case cases[] = {
      {"protected", he_CheckSchutzgeld(geb), 0},
      {"not yet paid", he_CheckSchutzgeld(other), 1},
      {"no building", he_CheckSchutzgeld(nullptr), 1},
      {"a threatens b", he_CheckDrohen(a, b), 0},
      {"b does not threaten a", he_CheckDrohen(b, a), 1},
      {"a frightens b", he_CheckFurcht(a, b), 0},
      {"b does not frighten a", he_CheckFurcht(b, a), 1},
      {"pamphlet on b", he_CheckPamphlet(a, b), 0},
      {"no pamphlet on a", he_CheckPamphlet(a, a, &count), 1},
      {"b writes none", he_CheckPamphlet(b, a, &none), 1},
      {"a spies on b", he_CheckSpionage(a->slot, b), 0},
      {"a does not spy on c", he_CheckSpionage(a->slot, c), 1},
      {"b does not spy", he_CheckSpionage(b->slot, b), 1},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
  // The count covers all pamphlets of the writer, here those on b and on c, even though the
  // question was about a target who has none.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(none, 0);
}

// ---- the night watchman ----

class NightWatch : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    g_speech.clear();
    g_setting = 1;
    g_view = true;
    gm_Hook.snd_QueueSpeech = [](int32_t voice, tp_sb_bank*, const char* name, int32_t variation,
                                 int32_t delay) -> tp_sb_voice* {
      EXPECT_EQ(variation, -1);
      EXPECT_EQ(delay, std::string(name).find("SPRUECHE") != std::string::npos ||
                               std::string(name) == "_NACHTWAECHTER_MORGENS_ZEIT_9"
                           ? 1000
                           : 250);
      // Stamped with the game's clock, which Day sets before each run, so the calls can be sorted
      // by hour later.
      g_speech.push_back({gm_CurrentDate.hour, gm_CurrentDate.minute, voice, name});
      return nullptr;
    };
    gm_Hook.ls_GameSetting = [](int32_t which) { return which == GM_SETTING_NACHTWAECHTER ? g_setting : 0; };
    gm_Hook.sv_MainViewOpen = [] { return g_view; };
  }
  // A day from 06:00 to 22:59, minute by minute, skipping the minutes from..to.
  void Day(int32_t round, int skip_from = -1, int skip_to = -1) {
    // Steps the clock through 06:00 to 22:59 and lets the due actions run each minute. Skipped
    // minutes are left out entirely, as if the clock had jumped, both ends included.
    g_speech.clear();
    gm_CurrentDate = {round, 6, 0, 0};
    he_StartNachtwaechter();
    Pump();
    for (int m = 6 * 60; m < 23 * 60; ++m) {
      if (m >= skip_from && m <= skip_to) continue;
      gm_CurrentDate = {round, uint16_t(m / 60), m % 60, 0};
      he_RunScheduled();
    }
  }
  // The calls of one hour, without the time of day.
  static std::vector<std::string> At(int hour) {
    std::vector<std::string> out;
    for (const Speech& s : g_speech)
      if (s.hour == hour) out.push_back(s.name.substr(std::string("_NACHTWAECHTER_").size()));
    return out;
  }
};

TEST_F(NightWatch, BellsAndCallsOverADay) {
  struct Case {
    int32_t round, setting;
    bool view;
    int morning, evening;
    const char *time_am, *time_pm;
  };
  // The round picks the season and with it the hours of the morning and evening calls. The last
  // two rows part two kinds of silence: with the setting off the bells still ring without words,
  // with the view closed nothing is heard.
  const Case cases[] = {
      {0, 1, true, 8, 20, "MORGENS_ZEIT_8", "ABENDS_ZEIT_8"},
      {1, 1, true, 7, 21, "MORGENS_ZEIT_7", "ABENDS_ZEIT_9"},
      {2, 1, true, 8, 20, "MORGENS_ZEIT_HERBST", "ABENDS_ZEIT_8_HERBST"},
      {3, 1, true, 9, 19, "MORGENS_ZEIT_9", "ABENDS_ZEIT_7"},
      {0, 0, true, 8, 20, nullptr, nullptr},
      {0, 1, false, 8, 20, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "round " << c.round << " setting " << c.setting << " view " << c.view);
    g_setting = c.setting;
    g_view = c.view;
    std::map<std::string, int> forms;
    // The calls are drawn at random; 40 seeds are there to let every allowed form turn up at least
    // once.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      rnd_LocalSeed(seed);
      Day(c.round);
      EXPECT_TRUE(Of(HE_NACHTWAECHTER).empty()); // freed after the night's bells
      for (const Speech& s : g_speech) {
        EXPECT_TRUE(s.hour == c.morning || s.hour == c.evening || (s.hour == 22 && s.minute >= 30 && s.minute <= 49))
            << s.hour << ":" << s.minute << " " << s.name;
        if (s.name == "_NACHTWAECHTER_GLOCKEN_SFX_SHORT") EXPECT_EQ(s.voice, -7);
        else EXPECT_TRUE(s.voice >= -5 && s.voice <= -1) << s.voice;
      }
      if (!c.view) {
        EXPECT_TRUE(g_speech.empty());
        continue;
      }
      // Each of the three hours must open with the bells. The rest is joined to one form under its
      // hour, such as "8:ANKUENDIGUNGEN MORGENS_ZEIT_8", and "8:" alone stands for bells without a
      // call.
      for (int hour : {c.morning, c.evening, 22}) {
        std::vector<std::string> got = At(hour);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], "GLOCKEN_SFX_SHORT");
        std::string form;
        for (size_t i = 1; i < got.size(); ++i) form += (i > 1 ? " " : "") + got[i];
        if (!c.setting) EXPECT_EQ(form, "");
        forms[std::to_string(hour) + ":" + form]++;
      }
    }
    // The silent rows have no time texts, and appending their null pointers to a string below
    // would be undefined.
    if (!c.view || !c.setting) continue;
    // Every form the draws allow turns up, and nothing else.
    const std::string am = std::to_string(c.morning) + ":", pm = std::to_string(c.evening) + ":";
    const std::vector<std::string> allowed = {
        am, am + "ANKUENDIGUNGEN " + c.time_am, am + "ANKUENDIGUNGEN " + c.time_am + " MORGENS_SPRUECHE",
        pm, pm + "ANKUENDIGUNGEN " + c.time_pm, pm + "ANKUENDIGUNGEN " + c.time_pm + " ABENDS_SPRUECHE",
        "22:", "22:NACHTS_ENDE"};
    for (const std::string& f : allowed) EXPECT_GT(forms[f], 0) << f;
    int total = 0;
    for (auto& [f, n] : forms) total += n;
    int known = 0;
    for (const std::string& f : allowed) known += forms[f];
    // Each form is counted once an hour and seed, 3 * 40 = 120 in all. If the allowed ones do not
    // add up to the total, some other form was heard.
    EXPECT_EQ(known, total);
  }
}

TEST_F(NightWatch, ASkippedNightWindowStaysSilent) {
  // Leaves out 22:29 to 22:50, which covers the whole window of 22:30 to 22:49; the first run
  // after the gap comes at 22:51, too late for the bells.
  Day(0, 22 * 60 + 29, 22 * 60 + 50);
  EXPECT_FALSE(At(8).empty());
  EXPECT_TRUE(At(22).empty());
  ASSERT_EQ(Of(HE_NACHTWAECHTER).size(), 1u); // it waits for the next day
  gm_CurrentDate = {1, 6, 0, 0};
  he_RunScheduled();
  EXPECT_TRUE(Of(HE_NACHTWAECHTER).empty());
  EXPECT_TRUE(At(6).empty());
}

TEST_F(NightWatch, DrawsComeFromTheLocalStreamOnly) {
  rnd_Seed(99);
  // The first number after the seed is noted, then the same seed is set again and a full day runs.
  // A single draw from the shared stream during that day would shift the sequence and give another
  // number.
  const int32_t shared = rnd_Rand();
  rnd_Seed(99);
  Day(0);
  EXPECT_EQ(rnd_Rand(), shared);
}

} // namespace
