// Captivity and armed bands in a small town without figures (everybody counts as idle and at
// the door): the drinking bout, the computer and the human jailer, the kidnapping's contest,
// its charm and its seizure, the captivity's round starts with their ransom demands and the
// release by other means, the computer victim's answers, the robbers' acceptance table, the
// attack's contest and its plunder, and a peer's hostile type data. The commands are read from
// a recorder behind the real executors; each text says its own id.
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_bande.h"
#include "actions/handlers/he_diebe.h"
#include "actions/handlers/he_wache.h"
#include "actions/he_event.h"
#include "display/shp.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "host/ddraw.h"
#include "platform/rnd.h"
#include "scripts/cut.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/form_writer.h"
#include "tests/fixtures/model_records.h"
#include "tests/units/d2.v1/d2_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

constexpr int kWerk = 41, kHaus = 2, kDen = 70, kRaum = 45, kArbeit = GM_WORK_ROOM, kZelle = HE_PROT_ZELLE,
              kBericht = HE_PROT_ROUTE;
// Loads 4085 consecutive texts, 3257 to 7341, each reading "T" and its own id. A message can then
// be recognised by its number alone, and every id a test passes to Boxes has to lie in this range.
constexpr int32_t kFirstText = 3257, kLastText = 7341;

// One executed command, unpacked for checking. The meaning of w depends on the type. The field
// state is filled only for type 29, and he and text only for type 28, so for other types they stay
// zero or empty.
struct Sent {
  uint8_t type;
  int32_t w[5];
  uint8_t state;
  HE_request he;
  std::string text;
};
// Grows in the order of execution. Tests clear it just before the step they measure, so that
// counts do not include commands from the preparation.
std::vector<Sent> g_sent;
// The executors that record replaced, indexed by command type. Only the entries listed in
// kRecorded are filled.
cm_ExecProc g_real[CM_TYPES];
// Only these types pass through record. Of() finds nothing for a type that is not listed, so a new
// check that some command was absent proves nothing until its type is added here.
constexpr uint8_t kRecorded[] = {16, 23, 27, 28, 29, 39, 43, 91};
// Lives outside the fixture because the hook that reads it is a lambda without captures, which
// cannot reach members.
bool g_charm = false;

// Takes the place of each recorded executor: it notes the command, then hands it on unchanged and
// returns the real result, so the game state changes just as it would without the recorder.
int32_t record(cm_Command* cmd, cm_RequestSlot* slot) {
  Sent s{};
  s.type = cmd->type;
  // Reads the words at offsets 16, 20, 24, 28 and 32.
  for (int i = 0; i < 5; ++i) s.w[i] = cm_Get32(cmd, 16 + 4 * i);
  if (s.type == 29) s.state = cm_Get8(cmd, 62);
  // For this type the sum lies at the odd offset 29, so it replaces the word just read from offset
  // 32. The payment tests compare w[4] with the amount.
  if (s.type == 16) s.w[4] = cm_Get32(cmd, 29);
  if (s.type == 28)
    if (const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE)) {
      std::memcpy(&s.he, p, sizeof s.he);
      // A text may follow the fixed request. Its length is bounded by what is left of the payload,
      // so a text without a closing zero is not read past the end.
      if (cm_LongPayloadLength > uint32_t(HE_REQUEST_SIZE))
        s.text.assign(reinterpret_cast<const char*>(p + HE_REQUEST_SIZE),
                      strnlen(reinterpret_cast<const char*>(p + HE_REQUEST_SIZE),
                              cm_LongPayloadLength - uint32_t(HE_REQUEST_SIZE)));
    }
  // Noted before the executor runs, so a command that the executor refuses is in the record as
  // well.
  g_sent.push_back(s);
  return g_real[s.type](cmd, slot);
}

// Publishes a person's current action in his own record, which lets tests see from handlung
// whether a band has been released. Slots outside the table are ignored.
void change_he(gm_GebaeudeInst*, gm_ObjektInst*, uint16_t slot, HE* action) {
  if (slot < GM_MAX_CHARACTERS) gm_Characters[slot].handlung = he_ToRef(action);
}

// A den with an empty cell, run by the player, and a victim with a home of his own. Tests post a
// request, fetch the resulting action with Made, drive it to its end with Run, and then judge it
// by the recorded commands and the state left behind.
class Bande : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetGebaeude(s, kWerk, 21, "Werk");
    fx_SetGebaeude(s, kHaus, 10, "Haus");
    fx_SetGebaeude(s, kDen, 4, "Diebe");
    fx_SetObjekt(s, kRaum, GM_OBJ_ROOM_KLASSE, "Raum");
    fx_SetObjekt(s, kArbeit, GM_OBJ_ROOM_KLASSE, "Arbeit");
    fx_SetObjekt(s, kZelle, GM_OBJ_ROOM_KLASSE, "Zelle");
    fx_SetObjekt(s, kBericht, 8, "Bericht");
  }
  void SetUp() override {
    World::SetUp();
    // A fatal assertion only leaves the function it stands in, so each caller has to check for it
    // before it goes on with a half-built world.
    if (HasFatalFailure()) return;
    // BandeBar switches this off before it calls this set-up, and its tests accordingly do not use
    // Boxes.
    if (with_texts) {
      std::vector<std::string> lines;
      for (int32_t id = kFirstText; id <= kLastText; ++id) lines.push_back("T" + std::to_string(id));
      Texts(kFirstText, lines);
      if (HasFatalFailure()) return;
    }
    cut_Init();
    player->active = stadt->active = 1;
    // Slots 2 to 9 become people[0] to people[7], so an index is always two below the slot: the
    // victim, people[1], sits in slot 3.
    for (uint16_t s = 2; s <= 9; ++s) {
      gm_Character* c = Mensch(s, 3);
      c->active = 1;
      people.push_back(c);
    }
    gm_CurrentDate = {3, 8, 0, 0};
    he_NextSerial = 10;
    // The real executor has to be saved before its entry is overwritten, since record calls it
    // through g_real.
    for (uint8_t t : kRecorded) {
      g_real[t] = cm_ExecTable[t];
      cm_ExecTable[t] = record;
    }
    gm_Hook.sv_ChangePlayerHE = change_he;
    g_charm = false;
    // Only the charm's prototype is answered for, and only while a test has switched g_charm on.
    // For anything else the person carries nothing.
    gm_Hook.ob_HasActiveItem = [](const gm_Character*, int prototype) {
      return prototype == HE_PROT_SCHUTZ && g_charm ? 1 : 0;
    };
    den = Geb(kDen, player);
    fx_Put(den->id, kArbeit, 1);
    cell = fx_Put(den->id, kZelle, 1);
    // -1 marks the cell as empty. A person's id here means that it is occupied, and further
    // kidnappings into this den are then refused.
    gm_SetInt32(den->klassen_daten, GM_GEB_GEFANGENER, -1);
    victim = people[1];
    home = Geb(kHaus, victim);
    fx_Put(home->id, kRaum, 1);
    gm_SetWohnsitz(victim, home);
    // Comes last, so that nothing done while building the world counts as a test's own command.
    g_sent.clear();
  }
  // The executors go back first. If record stayed in the table, a later set-up could save it as
  // the real executor, and it would then call itself without end.
  void TearDown() override {
    for (uint8_t t : kRecorded) cm_ExecTable[t] = g_real[t];
    cut_Init();
    he_FreeAll();
    World::TearDown();
  }
  // Makes one person both owner and operator. Without a person both become GM_SLOT_NONE.
  static gm_GebaeudeInst* Geb(int prototype, gm_Character* op) {
    gm_GebaeudeInst* g = fx_Building(prototype, op);
    if (g) g->besitzer = g->betreiber = op ? op->slot : GM_SLOT_NONE;
    return g;
  }
  static std::vector<Sent> Of(uint8_t type) {
    std::vector<Sent> out;
    for (const Sent& s : g_sent)
      if (s.type == type) out.push_back(s);
    return out;
  }
  // Counts the message boxes to this person whose whole text is the given id. A box with anything
  // added to the text does not match.
  static int Boxes(const gm_Character* to, int32_t text) {
    int n = 0;
    const std::string want = "T" + std::to_string(text);
    for (const Sent& s : Of(28)) n += s.he.type == HE_MESSAGEBOX && s.he.person_id == to->id && s.text == want;
    return n;
  }
  static std::vector<HE_request> Requested(uint8_t type) {
    std::vector<HE_request> out;
    for (const Sent& s : Of(28))
      if (s.he.type == type) out.push_back(s.he);
    return out;
  }
  // Pumps the queue so that the request is carried out, then returns the action it made. A request
  // refused at once or not completed gives null. Tests also use it just to get a command executed,
  // and then ignore the result.
  static HE* Made(int32_t slot) {
    Pump();
    return slot >= 0 && cm_GetRequestState(slot) == CM_STATE_DONE ? he_FromRef(cm_GetRequestResult(slot)) : nullptr;
  }
  // One frame: due actions first, then the event bar, then the commands that both have posted.
  // After it returns, the effects of those commands can be checked.
  static void Step() {
    he_RunScheduled();
    he_RunEventBar();
    Pump();
  }
  // Drives one action until it is gone or the steps run out, and returns the steps used. The
  // action is looked up by serial in every round, because the step before may have freed it.
  static int Run(int32_t serial, int steps = 4000) {
    int n = 0;
    for (; n < steps; ++n) {
      HE* a = he_FindSerial(serial);
      if (!a) break;
      // Jumps straight to the next appointment but never turns the clock back. With the clock at
      // 8:00 and a run due at 12:00, the step happens at 12:00:01; if the appointment has already
      // passed, the clock moves on by just the one second.
      if (gm_CompareDate(&a->next_run, &gm_CurrentDate) > 0) gm_CurrentDate = a->next_run;
      gm_AddTime(&gm_CurrentDate, 0, 0, 1);
      Step();
    }
    return n;
  }
  static int32_t MinutesTo(const gm_Date& d) { return gm_DiffMinutes(&gm_CurrentDate, &d); }
  // A captivity of the victim in the den, organized by the player, the victim held at 5.
  HE* Captivity() {
    // The command changes the counter by an amount rather than setting it, so a test can undo this
    // later with -5.
    Made(cm_RequestChangeKerker(victim->id, 5, 0));
    HE_request r = he_NewRequest(HE_SPIELER_ENTFUEHRT, player->id, HE_FLAG_DECIDING | HE_FLAG_ROUND);
    r.owner = den->id;
    // -1 stands for an unused place in the list of participants.
    for (int32_t& p : r.participant) p = -1;
    // The type data is a plain block of bytes, so ids are copied to their offsets instead of being
    // assigned through a pointer.
    std::memcpy(r.data + he_haft::VICTIM, &victim->id, 4);
    std::memcpy(r.data + he_haft::DEN, &den->id, 4);
    return Made(cm_RequestAllocHE(&r));
  }
  // The den's master, his schedule run by the computer or not.
  void Master(bool computer) {
    gm_Character* m = people[6];
    m->kind = 1;
    m->beruf = 1;
    m->arbeit_block1[0] = computer ? 1 : 0;
    gm_SetArbeitsplatz(m, den);
  }

  // Read by SetUp, so a derived fixture has to change it before calling Bande::SetUp.
  bool with_texts = true;
  std::vector<gm_Character*> people;
  gm_Character* victim = nullptr;
  gm_GebaeudeInst* den = nullptr;
  gm_GebaeudeInst* home = nullptr;
  gm_ObjektInst* cell = nullptr;
};

// ---- the drinking bout ----

TEST_F(Bande, ADrinkingBoutRaisesTheStaffsFavourPerThousandAndAlwaysTellsTheHost) {
  struct Case {
    const char* what;
    // 25 stands for 2500 and 9 for 900, each before conversion into the game's money.
    int32_t thousands_tenths; // the money spent in tenths of 1000 (after conversion)
    int32_t favour;
  };
  const Case cases[] = {{"under 1000", 9, 0}, {"2500", 25, 40}};
  gm_GebaeudeInst* werk = Geb(kWerk, player);
  gm_SetArbeitsplatz(people[2], werk);
  gm_SetArbeitsplatz(people[3], werk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    // Multiplies before dividing, so that the tenths are not lost to integer division.
    const int32_t money = gm_Waehrung2Geld(1000, 0) * c.thousands_tenths / 10;
    HE* a = Made(he_RequestGelage(player->id, werk->id, money));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MinutesTo(a->next_run), 4 * 60);
    Run(a->serial);
    const std::vector<Sent> favour = Of(27);
    if (c.favour == 0) {
      EXPECT_TRUE(favour.empty());
    } else {
      // One command for each of the two people who work in the building.
      ASSERT_EQ(favour.size(), 2u);
      for (const Sent& s : favour) {
        EXPECT_EQ(s.w[0], +player->id);
        EXPECT_EQ(s.w[2], c.favour);
        EXPECT_EQ(s.w[3], 0);
      }
    }
    // Checked outside the branch: the host gets his message even when the bout was too cheap to
    // win any favour.
    EXPECT_EQ(Boxes(player, 5562), 1);
  }
}

// ---- the jailer's bribe ----

TEST_F(Bande, AComputerJailerAnswersWithin40To69MinutesAndARefusalGainsHim10Favour) {
  gm_Character* jailer = people[4];
  // The waiting time is drawn anew for each bribe, so the bounds are checked on eight of them.
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    g_sent.clear();
    // The prisoner counter is 0 here: the chance test has nothing to weigh and says no.
    HE* a = Made(he_RequestKerkerBestechen(player->id, jailer->id, 5000));
    ASSERT_NE(a, nullptr);
    const int32_t wait = MinutesTo(a->next_run);
    EXPECT_GE(wait, 40);
    EXPECT_LE(wait, 69);
    const int32_t serial = a->serial;
    // One minute before the appointment the action must still be there after a full step, which
    // shows that the answer is not given early.
    gm_Date early = a->next_run;
    gm_AddTime(&early, 0, -1, 0);
    gm_CurrentDate = early;
    Step();
    ASSERT_NE(he_FindSerial(serial), nullptr); // nothing before the answer's time
    Run(serial);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    const std::vector<Sent> favour = Of(27);
    ASSERT_EQ(favour.size(), 1u);
    EXPECT_EQ(favour[0].w[0], +player->id);
    EXPECT_EQ(favour[0].w[1], +jailer->id);
    EXPECT_EQ(favour[0].w[2], 10);
    EXPECT_EQ(favour[0].w[3], 1);
    // A refusal must not touch the prison counter, so no command of this type may appear.
    EXPECT_TRUE(Of(91).empty());
    EXPECT_EQ(Boxes(player, 5571), 1);
  }
}

// ---- the kidnapping ----

TEST_F(Bande, TheKidnappingThresholdFollowsTheBandTheHideoutAndTheVictim) {
  struct Case {
    const char* what;
    std::vector<float> band;
    int32_t capacity;
    float victim, threshold;
  };
  // The expected values work out as 1.2 + 0.3 - 1.0 = 0.5 for the pair, 1.65 + 0.3 = 1.95 for the
  // single robber with capacity 50, and 0.3 - 1.0 = -0.7 for no band at all. A threshold may
  // therefore be negative.
  const Case cases[] = {{"two of 1.0 against 1.0", {1.0f, 1.0f}, 0, 1.0f, 0.5f},
                        {"one of 1.0, capacity 50", {1.0f}, 50, 0.0f, 1.1f * 1.5f + 0.3f},
                        {"nobody", {}, 0, 1.0f, -0.7f}};
  for (const Case& c : cases)
    EXPECT_NEAR(he_EntfuehrenSchwelle(c.band.data(), int(c.band.size()), c.capacity, c.victim), c.threshold, 1e-5f)
        << c.what;
}

TEST_F(Bande, AKidnappingIsRefusedAgainstAHeldVictimAnOccupiedCellOrASecondBand) {
  struct Case {
    const char* what;
    uint8_t counter;
    bool occupied, second;
  };
  const Case cases[] = {{"held victim", 3, false, false}, {"occupied cell", 0, true, false}, {"second band", 0, false, true}};
  const int32_t band[2] = {+people[2]->id, +people[3]->id};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row sets both the counter and the cell, so that only the reason named in the row can
    // cause the refusal.
    victim->handlung_byte = c.counter;
    gm_SetInt32(den->klassen_daten, GM_GEB_GEFANGENER, c.occupied ? +people[5]->id : -1);
    HE* first = nullptr;
    // The same two people are already on their way to a different victim, so the band itself is
    // the only obstacle to the second request.
    if (c.second) first = Made(he_RequestEntfuehren(player->id, people[5]->id, home->id, den->id, band, 2));
    EXPECT_EQ(Made(he_RequestEntfuehren(+player->id, +victim->id, +home->id, +den->id, band, 2)), nullptr);
    // Freed directly, since this first kidnapping is only there to keep the band busy and is not
    // meant to run.
    if (first) he_Free(first);
  }
  victim->handlung_byte = 0;
}

// A working person (his action's type published, his prison counter 0) can be carried off; a
// victim with the charm never, and nobody is hurt then.
TEST_F(Bande, AWorkingVictimIsSeizedIntoTheCellAndACharmKeepsEverybodyUnhurt) {
  struct Case {
    const char* what;
    bool charm;
  };
  const Case cases[] = {{"at work", false}, {"with the charm", true}};
  const int32_t band[2] = {+people[2]->id, +people[3]->id};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_charm = c.charm;
    victim->handlung_byte = 0;
    gm_SetInt32(den->klassen_daten, GM_GEB_GEFANGENER, -1);
    // A reference that is not zero marks the victim as busy, and the type published below says
    // with what. Being busy in this way must not protect him.
    victim->handlung = 1;
    victim->arbeit_block1[GM_WORK_HE_TYP] = 4;
    // The draw decides; the band tries again until it wins or the charm stops it.
    bool seized = false;
    for (int attempt = 0; attempt < 40 && !seized; ++attempt) {
      g_sent.clear();
      // Wounds from a lost attempt are healed first, so they do not add up over as many as 40
      // tries.
      for (gm_Character* p : {people[2], people[3]}) p->vitalitaet[0] = 100.0f;
      HE* a = Made(he_RequestEntfuehren(player->id, victim->id, home->id, den->id, band, 2));
      ASSERT_NE(a, nullptr);
      Run(a->serial);
      // The request for a captivity is the sign that the band has won.
      seized = !Requested(HE_SPIELER_ENTFUEHRT).empty();
      // One attempt is enough here, because the charm stops the band whatever the draw says.
      if (c.charm) {
        EXPECT_FALSE(seized);
        EXPECT_EQ(Boxes(player, 3257), 1);
        EXPECT_FLOAT_EQ(people[2]->vitalitaet[0], 100.0f);
        break;
      }
    }
    if (c.charm) continue;
    ASSERT_TRUE(seized);
    // The plus turns the byte into an int, so a failure prints a number and not a character.
    EXPECT_EQ(+victim->handlung_byte, 5);
    EXPECT_EQ(gm_GetInt32(den->klassen_daten, GM_GEB_GEFANGENER), +victim->id);
    const HE_request r = Requested(HE_SPIELER_ENTFUEHRT)[0];
    // The same flags, owner and victim that Captivity() puts in by hand, so the tests which start
    // from that helper begin with what a real seizure produces.
    EXPECT_EQ(r.flags, HE_FLAG_DECIDING | HE_FLAG_ROUND);
    EXPECT_EQ(r.owner, +den->id);
    EXPECT_EQ(gm_GetInt32(r.data, he_haft::VICTIM), +victim->id);
    EXPECT_EQ(Boxes(player, 5579), 1);
    // The band is released.
    EXPECT_EQ(+people[2]->handlung, 0u);
  }
}

// ---- the captivity and the ransom ----

TEST_F(Bande, EachRoundStartOfAComputerHideoutDemandsATenthOfTheCappedWealth) {
  Master(true);
  fx_Put(victim->id, evt::kGeld, 5000000);
  HE* h = Captivity();
  ASSERT_NE(h, nullptr);
  // The demand does not use up the captivity: the second round start has to bring exactly one
  // demand again.
  for (int round = 0; round < 2; ++round) {
    g_sent.clear();
    he_RunRoundHEs();
    Pump();
    const std::vector<HE_request> demands = Requested(HE_LOESEGELD);
    ASSERT_EQ(demands.size(), 1u) << round;
    EXPECT_EQ(demands[0].flags, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
    EXPECT_EQ(demands[0].person_id, +victim->id);
    // A tenth of 1604000. The victim owns 5000000, so it is the cap that decides the sum and not
    // his full wealth.
    EXPECT_EQ(gm_GetInt32(demands[0].data, he_loese::RANSOM), 160400);
  }
  // The rate grows by 0.02 per step, 0.06 at 3, and is held at 0.1: 200 steps would otherwise give
  // 4.0, forty times the limit.
  EXPECT_NEAR(he_LoesegeldRate(1), 0.02f, 1e-6f);
  EXPECT_NEAR(he_LoesegeldRate(3), 0.06f, 1e-6f);
  EXPECT_NEAR(he_LoesegeldRate(200), 0.1f, 1e-6f);
}

TEST_F(Bande, AVictimReleasedByOtherMeansIsToldAtTheNextRoundStartAndTheCellEmpties) {
  Master(false);
  HE* h = Captivity();
  ASSERT_NE(h, nullptr);
  // Kind 6 makes the victim a human player, who is told of his release by a message box.
  victim->kind = 6;
  const int32_t serial = h->serial;
  he_RunRoundHEs();
  Pump();
  EXPECT_TRUE(Requested(HE_LOESEGELD).empty()); // a human-run hideout demands by its screen
  EXPECT_EQ(gm_GetInt32(den->klassen_daten, GM_GEB_GEFANGENER), +victim->id);
  // Takes back the 5 from Captivity() without telling the captivity. It has to notice the release
  // by itself at the next round start, and only then does it empty the cell and end.
  Made(cm_RequestChangeKerker(victim->id, -5, 0));
  g_sent.clear();
  he_RunRoundHEs();
  Pump();
  EXPECT_EQ(Boxes(victim, 5609), 1);
  EXPECT_EQ(gm_GetInt32(den->klassen_daten, GM_GEB_GEFANGENER), -1);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
}

TEST_F(Bande, AComputerVictimRefuses21In100AndAPaymentFreesHimAndEndsTheCaptivity) {
  HE* h = Captivity();
  ASSERT_NE(h, nullptr);
  const int32_t captivity = h->serial;
  // The low bits name dynasty 1, whose ransom total is cleared in the next line so that the final
  // sum can be compared exactly.
  player->dynastie = 0x8000 | 1;
  gm_Dynastien[1].worte[GM_DYN_LOESEGELD_SUMME] = 0;
  int refused = 0, paid = 0, ended = 0;
  for (int i = 0; i < 100; ++i) {
    g_sent.clear();
    // A payment in the previous pass has brought the counter down, so the victim is locked up
    // again for each demand.
    victim->handlung_byte = 5;
    HE* a = Made(he_RequestLoesegeld(victim->id, player->id, den->id, 700));
    ASSERT_NE(a, nullptr);
    const int32_t wait = MinutesTo(a->next_run);
    EXPECT_GE(wait, 40);
    EXPECT_LE(wait, 69);
    // Notes before the run whether the captivity is still open. After the first payment its phase
    // is negative, but it stays in the list until the next round start.
    const HE* held = he_FindSerial(captivity);
    const bool open = held && held->phase >= 0;
    Run(a->serial);
    if (!Of(91).empty()) {
      ++paid;
      EXPECT_EQ(Of(91)[0].w[1], -5);
      ASSERT_EQ(Of(16).size(), 1u);
      EXPECT_EQ(Of(16)[0].w[0], +player->id);
      EXPECT_EQ(Of(16)[0].w[1], +victim->id);
      EXPECT_EQ(Of(16)[0].w[4], 700);
      // The captivity's end goes to every copy by command, once; every payment's sum too.
      int sums = 0;
      for (const Sent& s : Of(29)) {
        // State 255 is -1 as a signed byte, the phase that ends an action. It counts only if the
        // captivity was open before this payment, which is why the total must be one even with
        // dozens of payments.
        ended += open && s.w[0] == captivity && s.state == 255;
        sums += s.w[0] == captivity;
      }
      EXPECT_EQ(sums, 1);
    } else {
      ++refused;
      EXPECT_EQ(Boxes(player, 5604), 1);
    }
  }
  // With 21 refusals expected in 100 draws the standard deviation is about 4, so the accepted
  // range of 9 to 35 leaves roughly three deviations on either side.
  EXPECT_GT(refused, 8);
  EXPECT_LT(refused, 36);
  EXPECT_EQ(refused + paid, 100);
  EXPECT_EQ(ended, 1);
  // Every copy of the captivity books the sums at its last run, alike on every machine.
  EXPECT_EQ(gm_GetInt32(den->konten, 0), 0);
  // Only this run books the collected sums and removes the captivity. With 79 payments the den and
  // the dynasty would each show 55300.
  he_RunRoundHEs();
  Pump();
  EXPECT_EQ(he_FindSerial(captivity), nullptr);
  EXPECT_EQ(gm_GetInt32(den->konten, 0), 700 * paid);
  gm_Dynastie* d = gm_GetDynastie(player);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->worte[GM_DYN_LOESEGELD_SUMME], 700 * paid);
}

// ---- the robbery ----

TEST_F(Bande, TheRobbersTakeCartsByTheBandsLevelOrByNearness) {
  struct Case {
    const char* what;
    int32_t strength, value;
    bool near, taken;
  };
  // The level is the strength divided by 42 without remainder: 41 gives 0, 130 gives 3, 215 gives
  // 5 and 252 gives 6. At level 0 the value must stay below 500, while at level 5 it must exceed
  // 700. A cart close by is taken at either end of the scale.
  const Case cases[] = {
      {"level 0, 500", 41, 500, false, false},  {"level 0, 500, near", 41, 500, true, true},
      {"level 0, 499", 41, 499, false, true},   {"level 3, 1499", 130, 1499, false, true},
      {"level 5, 701", 215, 701, false, true},  {"level 5, 700", 215, 700, false, false},
      {"level 6, 5000", 252, 5000, false, false}, {"level 6, near", 252, 50, true, true},
  };
  for (const Case& c : cases) EXPECT_EQ(he_UeberfallNimmt(c.strength / 42, c.value, c.near), c.taken) << c.what;
}

// ---- the attack ----

// A robbery planned for the camp's computer operator ends, its band sent home, once the camp
// has passed to somebody else; it does not become the new holder's.
TEST_F(Bande, ARobberyEndsWhenItsCampChangesHands) {
  gm_Character* boss = people[6];
  boss->kind = 5;
  den->besitzer = den->betreiber = boss->slot;
  HE_request r = he_NewRequest(HE_UEBERFALL, boss->id, HE_FLAG_DECIDING);
  r.owner = den->id;
  for (int32_t& p : r.participant) p = -1;
  r.participant[0] = people[2]->id;
  r.participant[1] = people[3]->id;
  // Ten letters and the closing zero.
  std::memcpy(r.data, "STADT_SPOT", 11);
  HE* a = Made(cm_RequestAllocHE(&r));
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  // Runs one step at a time in order to stop as soon as the band has reached phase 1, before the
  // camp changes hands.
  for (int n = 0; n < 20 && a->phase != 1; ++n) Run(serial, 1);
  ASSERT_EQ(a->phase, 1);
  Run(serial, 3);
  ASSERT_NE(he_FindSerial(serial), nullptr) << "waits up to two days at the spot";
  den->besitzer = den->betreiber = player->slot; // the camp is the player's now
  Run(serial, 4);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  EXPECT_TRUE(Of(39).empty()) << "no fight was asked for";
}

TEST_F(Bande, AnAttackTieGoesToTheDefender) {
  struct Case {
    int32_t a_talent;
    float spy;
    int32_t ra, v_talent;
    float defence;
    int32_t rv;
    bool won;
  };
  // In the first and third rows both sides are exactly equal and the attack fails. A draw higher
  // by one, with all else unchanged, wins it, so the attacker has to be strictly better.
  const Case cases[] = {{0, 1.0f, 7, 0, 1.0f, 7, false},
                        {0, 1.0f, 8, 0, 1.0f, 7, true},
                        {100, 1.5f, 0, 100, 1.5f, 0, false},
                        {100, 1.5f, 1, 100, 1.5f, 0, true}};
  for (const Case& c : cases)
    EXPECT_EQ(he_AngriffGelingt(c.a_talent, c.spy, c.ra, c.v_talent, c.defence, c.rv), c.won) << c.ra << " " << c.rv;
}

TEST_F(Bande, AnEmptyBuildingIsPlunderedWithoutAFightAndTheSpyReportGoes) {
  gm_GebaeudeInst* target = Geb(kWerk, people[5]);
  he_SpyReport r{};
  r.date = gm_CurrentDate;
  r.target = target->id;
  r.quality = 100;
  // The report reaches the den by a command as well, which is why the record is cleared again
  // before the attack is requested.
  Made(cm_RequestHandelsroute(den->id, &r));
  gm_Character* raider = people[2];
  const int32_t band[1] = {+raider->id};
  // A strong attacker with a perfect report against a defender of stealth 0: A beats V.
  player->talente[2] = 252;
  people[5]->talente[2] = 0;
  g_sent.clear();
  HE* a = Made(he_RequestAngriff(den->id, target->id, band, 1));
  ASSERT_NE(a, nullptr);
  Run(a->serial);
  EXPECT_TRUE(Of(39).empty());
  EXPECT_EQ(Boxes(player, 6242), 1);
  // Exactly one command for the den follows the attack, and it removes the used report.
  ASSERT_EQ(Of(43).size(), 1u);
  EXPECT_EQ(Of(43)[0].w[0], +den->id);
  EXPECT_EQ(+raider->handlung, 0u);
}

// ---- a peer's type data ----

TEST_F(Bande, HostileTypeDataEndsTheActionsWithoutEffects) {
  struct Case {
    const char* what;
    uint8_t type, flags;
    int32_t person, owner;
    // Pairs of an offset in the type data and the value written there, so that each row can put
    // any number into any field.
    std::vector<std::pair<int, int32_t>> words;
    std::vector<int32_t> band;
  };
  const int32_t me = player->id;
  const Case cases[] = {
      {"a bout in no building", HE_GELAGE, HE_FLAG_RESTRICTED, me, 0x7fffffff, {{0, 100000}}, {}},
      {"a bribe of nobody", HE_KERKER_MEISTER_BESTECHEN, 0x09, +people[4]->id, -1, {{0, -3}, {4, 0x7ffffff0}}, {}},
      {"a negative bribe", HE_KERKER_MEISTER_BESTECHEN, 0x09, +people[4]->id, -1,
       {{0, me}, {4, +people[4]->id}, {8, -500}}, {}},
      {"a kidnapping of nobody", HE_ENTFUEHREN, HE_FLAG_RESTRICTED, me, -1, {{0, -9}, {4, 77}, {8, 0x7fffffff}},
       {0x7fffffff, -4}},
      {"a captivity of nobody", HE_SPIELER_ENTFUEHRT, 0x12, me, 55, {{0, 0x12345678}, {4, -1}}, {}},
      {"a negative ransom", HE_LOESEGELD, 0x09, +victim->id, +den->id, {{0, +victim->id}, {4, me}, {8, -1}}, {}},
      {"a ransom of nobody", HE_LOESEGELD, 0x09, +victim->id, 9999, {{0, 31337}, {4, -2}, {8, 10}}, {}},
      {"an attack on nothing", HE_ANGRIFF, HE_FLAG_RESTRICTED, me, -1, {{0, 99999}, {4, -7}}, {0x7fffffff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    HE_request r = he_NewRequest(c.type, c.person, c.flags);
    r.owner = c.owner;
    for (int i = 0; i < HE_PARTICIPANTS; ++i) r.participant[i] = i < int(c.band.size()) ? c.band[i] : -1;
    for (auto [at, v] : c.words) std::memcpy(r.data + at, &v, 4);
    HE* a = Made(cm_RequestAllocHE(&r));
    // The executor may already refuse such a request. That is as good as an action which ends by
    // itself: in both cases no payment, release or fight may follow.
    if (a) {
      const int32_t serial = a->serial;
      // A captivity acts at round starts, so stepping the clock alone would not bring it to its
      // data.
      if (c.type == HE_SPIELER_ENTFUEHRT) he_RunRoundHEs();
      Run(serial, 2000);
      EXPECT_EQ(he_FindSerial(serial), nullptr);
    }
    EXPECT_TRUE(Of(16).empty());
    EXPECT_TRUE(Of(91).empty());
    EXPECT_TRUE(Of(39).empty());
  }
  // A robbery's spot name that fills its 32 bytes is read with a zero forced.
  HE_request r = he_NewRequest(HE_UEBERFALL, me, HE_FLAG_DECIDING);
  r.owner = den->id;
  for (int32_t& p : r.participant) p = -1;
  // Fills more than the 32 bytes of the name, so that no zero ends it inside the field or directly
  // behind it.
  std::memset(r.data, 'S', 48);
  HE* a = Made(cm_RequestAllocHE(&r));
  ASSERT_NE(a, nullptr);
  Run(a->serial, 200);
  EXPECT_EQ(he_FindSerial(a->serial), nullptr); // no robber: it ends everywhere
}

// ---- the event bar: the human jailer and the human victim ----

class BandeBar : public Bande {
 protected:
  // Builds a screen for the event bar on top of the small town. The display mode has to be set
  // before d2_Open takes over the device, and the graphics and forms are written before the
  // directory is opened as the file system.
  void SetUp() override {
    with_texts = false;
    Bande::SetUp();
    if (HasFatalFailure()) return;
    host_DDReset();
    dd_Reset();
    shp_Reset();
    ASSERT_TRUE(dd_CreateDD(DD_MODE_FULLSCREEN, 16, nullptr, 0));
    ASSERT_TRUE(dd_SetMode(800, 600, 16, DD_MODE_FULLSCREEN, nullptr, 0, 0));
    ASSERT_TRUE(ftree_MakeDirs(dir + "gfx"));
    ASSERT_TRUE(gfxw_WriteFile((dir + "gfx/vobra.gfx").c_str(), d2t_Archive()));
    formw_Win bar, frame, text;
    bar.width = 125, bar.height = 33;
    frame.width = 400, frame.height = 300;
    text.x = 10, text.y = 40, text.width = 280, text.height = 120, text.parent = 1;
    const std::pair<const char*, std::vector<formw_Win>> forms[] = {
        {"Panel/Event_Leiste", {bar}},
        {"Berufe/Messagebox_Meisterpruefung", {frame, text}},
        {"locations/diebesvobra/Diebesvobra_Loesegeld_Msg", {frame, text}}};
    for (const auto& [name, wins] : forms) {
      const std::string path = dir + "forms/" + name + ".form";
      // Creates the folder of each form, the path up to its last slash, before the file is
      // written.
      ASSERT_TRUE(ftree_MakeDirs(path.substr(0, path.rfind('/'))));
      ASSERT_TRUE(formw_WriteFile(path.c_str(), formw_Build(wins, 2)));
    }
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_KEEPCASE), 1);
    ASSERT_EQ(d2_Open(dd_DD, 800, 600, dir.c_str()), 1);
    he_OpenEventBar();
    he_ShowEventBar(0);
    // Set last, so TearDown closes the display layers only if all of them were opened. A failed
    // assertion further up leaves it false.
    opened = true;
  }
  void TearDown() override {
    // A click left behind by a failed test would otherwise be taken for an answer in the next one.
    d2_ClickId = -1;
    d2_ClickForm = -1;
    he_CloseEventBar();
    he_FreeAll();
    if (opened) {
      d2_ResetForms();
      d2_Close();
      shp_Reset();
      dd_Close();
      dd_Reset();
      host_DDReset();
      vfs_exit(0);
    }
    Bande::TearDown();
  }
  // Enters the action's bar entry and clicks the button.
  void Answer(HE* a, int32_t button) {
    const int32_t serial = a->serial;
    // The first step gives the action its place in the bar. Without it there is no slot yet, and
    // so no form on which to click.
    Step();
    ASSERT_NE(he_FindSerial(serial), nullptr);
    he_EventBarSlot* slot = he_EventBarSlotOf(a);
    ASSERT_NE(slot, nullptr);
    // A click is just these two values: the form and the button. The step that follows lets the
    // bar read them as if the player had pressed it.
    d2_ClickForm = slot->form;
    d2_ClickId = button;
    Step();
    // Cleared at once, or the next step would answer another entry with the same click.
    d2_ClickId = -1;
    EXPECT_EQ(he_FindSerial(serial), nullptr);
  }
  bool opened = false;
};

TEST_F(BandeBar, AHumanJailersYesFreesTheBriberEvenAfterAnotherRelease) {
  gm_Character* jailer = people[4];
  jailer->kind = 6;
  struct Case {
    const char* what;
    uint8_t counter;
    int32_t button, change;
  };
  // The change is the negative of the current counter, so 4 gives -4. A bribe accepted after
  // another release still sends its command, with 0. The 1 in the last row is no real change but
  // marks that no command is expected.
  const Case cases[] = {{"yes", 4, HE_CLICK_CONFIRM, -4},
                        {"yes after another release", 0, HE_CLICK_CONFIRM, 0},
                        {"no", 4, HE_CLICK_CLOSE, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    player->handlung_byte = c.counter;
    HE* a = Made(he_RequestKerkerBestechen(player->id, jailer->id, 900));
    ASSERT_NE(a, nullptr);
    Answer(a, c.button);
    const std::vector<Sent> freed = Of(91);
    if (c.change == 1) {
      EXPECT_TRUE(freed.empty());
    } else {
      ASSERT_EQ(freed.size(), 1u);
      EXPECT_EQ(freed[0].w[0], +player->id);
      EXPECT_EQ(freed[0].w[1], c.change);
    }
    EXPECT_TRUE(Of(27).empty()); // only a computer jailer gains favour
  }
}

TEST_F(BandeBar, AHumanVictimPaysOrRefusesEachDemandByItself) {
  player->handlung_byte = 5;
  HE* first = Made(he_RequestLoesegeld(player->id, people[3]->id, den->id, 300));
  HE* second = Made(he_RequestLoesegeld(player->id, people[3]->id, den->id, 400));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Kept as a serial, because the second demand is looked up again after the first one has been
  // answered.
  const int32_t other = second->serial;
  Answer(first, HE_CLICK_CONFIRM);
  ASSERT_EQ(Of(16).size(), 1u);
  EXPECT_EQ(Of(16)[0].w[4], 300);
  // Paying one demand frees the player completely, from 5 to 0, yet the second demand stays in the
  // bar and needs its own answer.
  EXPECT_EQ(+player->handlung_byte, 0);
  EXPECT_NE(he_FindSerial(other), nullptr); // the other demand stands
  g_sent.clear();
  Answer(he_FindSerial(other), HE_CLICK_CLOSE);
  EXPECT_TRUE(Of(16).empty());
}

} // namespace
