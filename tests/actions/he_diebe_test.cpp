// Thieves' and robbers' takings in a small town without figures (everybody counts as idle
// and at the door): the pickpockets' takes and the victims who notice, protection money from
// computer and human owners and its end, burglaries with and without a spy report, the
// espionage's watching times and report, the raid, and a peer's hostile type data. The
// commands are read from a recorder behind the real executors.
#include <climits>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "actions/handlers/he_diebe.h"
#include "actions/handlers/he_wache.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_types.h"
#include "actions/he_event.h"
#include "display/shp.h"
#include "host/ddraw.h"
#include "ai/ai_persons.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "platform/rnd.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/form_writer.h"
#include "tests/fixtures/model_records.h"
#include "tests/units/d2.v1/d2_fixture.h"
#include "town/ew_persons.h"
#include "town/gs.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// Prototype numbers: Prototypes registers them, and Geb and fx_Put create buildings and objects
// from them. kWerk and kLevel2 share a class and differ in level, which the espionage test needs.
constexpr int kWerk = 41, kHaus = 2, kDen = 70, kLager = 42, kBeute = 278, kBericht = 202;
constexpr int kLevel2 = 44, kTaverne = 53;

// A copy of the parts of a command that the tests look at, so nothing points into the queue later.
// The members behind the five words are filled only for the command types that carry them and stay
// zero otherwise.
struct Sent {
  uint8_t type;
  int32_t w[5];
  uint8_t state;
  int32_t amount; // commands 15 and 16
  HE_request he;
  uint8_t route[28];
};
std::vector<Sent> g_sent;
// The executors that were in the table before the test, indexed by command type. record calls
// through it, so a type has to be saved here before its table entry is replaced.
cm_ExecProc g_real[CM_TYPES];
// A type missing from this list still runs, but it leaves no entry, and Of would return an empty
// list for it.
constexpr uint8_t kRecorded[] = {15, 16, 17, 25, 28, 29, 34, 36, 94};

// Stands in the executor table for every recorded type. It notes the command first and then runs
// the real executor, so the world changes as usual and the tests can check both the commands and
// their effects.
int32_t record(cm_Command* cmd, cm_RequestSlot* slot) {
  Sent s{};
  s.type = cmd->type;
  // The words at byte offsets 16, 20, 24, 28 and 32. For commands 15 and 16 the tests take the
  // first as the payee and the second as the payer.
  for (int i = 0; i < 5; ++i) s.w[i] = cm_Get32(cmd, 16 + 4 * i);
  if (s.type == 29) s.state = cm_Get8(cmd, 62);
  // The amount starts at byte 29, across the word grid above, so it needs a read of its own.
  if (s.type == 15 || s.type == 16) s.amount = cm_Get32(cmd, 29);
  // Without a payload the request stays zeroed, and only the type and the words are kept.
  if (s.type == 28)
    if (const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE)) std::memcpy(&s.he, p, sizeof s.he);
  // These 28 bytes carry a he_SpyReport; the espionage tests read the target at 14, the wealth at
  // 18 and the quality at 27.
  if (s.type == 94)
    for (int i = 0; i < 28; ++i) s.route[i] = cm_Get8(cmd, 24 + i);
  g_sent.push_back(s);
  return g_real[s.type](cmd, slot);
}

// The worker switch of the figures' module: the person's current action only.
void change_he(gm_GebaeudeInst*, gm_ObjektInst*, uint16_t slot, HE* action) {
  // A slot beyond the table is ignored instead of being written.
  if (slot < GM_MAX_CHARACTERS) gm_Characters[slot].handlung = he_ToRef(action);
}

// A world in which boss runs the den and rival owns the target. The eight persons of slots 2 to 9
// are people[0] to people[7]; boss and rival are the first two, so bands are usually taken from
// index 2 on.
class Diebe : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetGebaeude(s, kWerk, 21, "Werk")->level = 1;
    fx_SetGebaeude(s, kLevel2, 21, "Werk2")->level = 2;
    fx_SetGebaeude(s, kHaus, 10, "Haus");
    fx_SetGebaeude(s, kDen, 4, "Diebe");
    fx_SetGebaeude(s, kTaverne, 22, "Taverne");
    fx_SetObjekt(s, kLager, 8, "Lager");
    fx_SetObjekt(s, kBeute, 8, "Beute");
    fx_SetObjekt(s, kBericht, 8, "Bericht");
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    gs_ResetStraftaten();
    player->active = stadt->active = 1;
    for (uint16_t s = 2; s <= 9; ++s) {
      gm_Character* c = Mensch(s, 3);
      c->active = 1;
      people.push_back(c);
    }
    boss = people[0];
    rival = people[1];
    // A fixed date and serial counter give each test the same start.
    gm_CurrentDate = {3, 8, 0, 0};
    he_NextSerial = 10;
    // The real executor is saved before the recorder takes its place, since record forwards to the
    // saved one.
    for (uint8_t t : kRecorded) {
      g_real[t] = cm_ExecTable[t];
      cm_ExecTable[t] = record;
    }
    // The law change is a command as well, so it is carried out only when Pump runs the queue.
    gs_RequestGesetzAenderung(nullptr, 22, 1);
    Pump();
    gm_Hook.sv_ChangePlayerHE = change_he;
    den = Geb(kDen, boss);
    target = Geb(kWerk, rival);
    fx_Put(rival->id, evt::kGeld, 100000);
    // Cleared last, so that the commands of the setup do not count in the tests.
    g_sent.clear();
  }
  void TearDown() override {
    // The table is global, so the real executors have to be back before another test uses it.
    for (uint8_t t : kRecorded) cm_ExecTable[t] = g_real[t];
    gs_ResetGesetze();
    he_FreeAll();
    World::TearDown();
  }
  // Makes the person both owner and operator of the building; without a person both are set to
  // GM_SLOT_NONE.
  static gm_GebaeudeInst* Geb(int prototype, gm_Character* op) {
    gm_GebaeudeInst* g = fx_Building(prototype, op);
    if (g) g->besitzer = g->betreiber = op ? op->slot : GM_SLOT_NONE;
    return g;
  }
  // Returns copies in the order of recording. It hides the base class's Of, which lists actions
  // instead of commands, so the tests have to write hew::World::Of for that one.
  static std::vector<Sent> Of(uint8_t type) {
    std::vector<Sent> out;
    for (const Sent& s : g_sent)
      if (s.type == type) out.push_back(s);
    return out;
  }
  static int Boxes(const gm_Character* to) {
    int n = 0;
    for (const Sent& s : Of(28)) n += s.he.type == HE_MESSAGEBOX && s.he.person_id == to->id;
    return n;
  }
  // Payments of command 16 by a payer (-1 nobody) to a payee (-1 nobody; -2 anybody).
  static std::vector<int32_t> Paid(int32_t payer, int32_t payee = -2) {
    std::vector<int32_t> out;
    for (const Sent& s : Of(16))
      if (s.w[1] == payer && (payee == -2 || s.w[0] == payee)) out.push_back(s.amount);
    return out;
  }
  // Runs the queue and returns the action the request made. A negative slot or a request that did
  // not end as done gives null, which is how the tests see a refusal.
  static HE* Made(int32_t slot) {
    Pump();
    return slot >= 0 && cm_GetRequestState(slot) == CM_STATE_DONE ? he_FromRef(cm_GetRequestResult(slot)) : nullptr;
  }
  // The scheduled actions and the event bar only queue their commands, so Pump comes last and
  // carries them out within the same step.
  static void Step() {
    he_RunScheduled();
    he_RunEventBar();
    Pump();
  }
  // Drives one action to its end by moving the clock to its next run plus one second, so hours of
  // waiting cost a single step. The action is looked up by serial each round because a step may
  // free it. The step limit ends the loop for an action that never finishes, so callers check
  // afterwards that the serial is gone.
  static int Run(int32_t serial, int steps = 4000) {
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
  // Sets talent 2 of n persons from the given index on and returns their ids. There are only eight
  // persons, so from + n must not exceed 8; Band(2, 6, ...) uses them up.
  std::vector<int32_t> Band(int from, int n, uint8_t talent) {
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) {
      gm_Character* p = people[size_t(from + i)];
      p->talente[2] = talent;
      // The unary plus makes a value of the field, so push_back does not bind a reference to the
      // member itself.
      ids.push_back(+p->id);
    }
    return ids;
  }
  // Hands the base a report on a building with the given quality. The request makes no action, so
  // Made has to return null.
  void Report(gm_GebaeudeInst* base, gm_GebaeudeInst* on, uint8_t quality) {
    he_SpyReport r{};
    r.date = gm_CurrentDate;
    r.target = on->id;
    r.quality = quality;
    ASSERT_EQ(Made(cm_RequestHandelsroute(base->id, &r)), nullptr);
  }
  gm_ObjektInst* ReportOf(gm_GebaeudeInst* base) {
    for (gm_ObjektInst* o = gm_FirstObjekt(base); o; o = gm_Next(o))
      if (o->prototype == kBericht) return o;
    return nullptr;
  }
  // Counts the recorded crime commands since g_sent was last cleared, not the world's own list of
  // crimes.
  static int Crimes() { return int(Of(34).size()); }
  std::vector<gm_Character*> people;
  gm_Character* boss = nullptr;
  gm_Character* rival = nullptr;
  gm_GebaeudeInst* den = nullptr;
  gm_GebaeudeInst* target = nullptr;
};

// ---- the pickpockets ----

TEST_F(Diebe, APickpocketOfTalent0Takes4To8AndASharpVictimNoticesHim) {
  struct Case {
    const char* what;
    uint8_t thief, victims;
    bool takes, noticed;
  };
  const Case cases[] = {{"dull victims pay", 0, 0, true, false},
                        {"sharp victims notice", 0, 252, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A crowd of victims, so that the 32 slots tried find somebody.
    for (uint16_t s = 20; s < 700; ++s) {
      gm_Character* v = Mensch(s, s % 2 ? 3 : 6);
      v->active = 1;
      v->talente[2] = c.victims;
    }
    Geb(kHaus, stadt);
    Geb(kTaverne, stadt);
    g_sent.clear();
    std::vector<int32_t> band = Band(2, 6, c.thief);
    HE* a = Made(he_RequestTaschendieb(den->id, band.data(), int(band.size())));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->data[he_tasche::LEFT], 6);
    const int32_t serial = a->serial;
    Run(serial);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    int takes = 0;
    // A take is a payment to nobody. The boss's haul is a payment from nobody and is checked apart
    // from it below.
    for (const Sent& s : Of(16))
      if (s.w[0] == -1) {
        ++takes;
        EXPECT_GE(s.amount, gm_Waehrung2Geld(4, 0));
        EXPECT_LE(s.amount, gm_Waehrung2Geld(8, 0));
      }
    EXPECT_EQ(takes > 0, c.takes);
    EXPECT_LE(takes, 6);
    if (!c.takes) {
      EXPECT_EQ(takes, 0);
    }
    // The boss is paid the day's haul at the end: 6 thieves of skill 1, 3 to 6 draws each.
    const std::vector<int32_t> haul = Paid(-1, boss->id);
    // The bounds are 6 * 3 * 4 = 72 and 6 * 6 * 8 = 288 units. They hold in the sharp victims'
    // case too, where no take was recorded, so the haul does not depend on the takes.
    ASSERT_EQ(haul.size(), 1u);
    EXPECT_GE(haul[0], gm_Waehrung2Geld(6 * 3 * 4, 0));
    EXPECT_LE(haul[0], gm_Waehrung2Geld(6 * 6 * 8, 0));
    EXPECT_EQ(gm_GetInt32(den->konten, 0) > 0, true);
    // The den lives on into the next case, whose check for a positive balance would otherwise pass
    // on this case's money.
    gm_SetInt32(den->konten, 0, 0);
    int noticed = 0;
    for (const Sent& s : Of(28)) noticed += s.he.type == HE_MESSAGEBOX;
    if (c.noticed) {
      EXPECT_GT(noticed, 0);
    }
  }
}

// ---- protection money ----

TEST_F(Diebe, AComputerOwnerAnswersByHisSecurityDesireAndAProtectedOnePaysNothing) {
  struct Case {
    const char* what;
    bool protected_already;
    bool main_security;
    int32_t answer;
  };
  const Case cases[] = {{"already protected", true, true, 2}, {"security first", false, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    target->status = c.protected_already ? HE_GEB_PROTECTED : 0;
    rival->ki_wunsch = c.main_security ? AI_SICHERHEIT : 0;
    HE* a = Made(he_RequestSchutzgeld(player->id, people[5]->id, target->id, den->id, -1));
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    // A value that neither case expects, so an action that never reaches phase 4 fails the
    // comparison below.
    int32_t answer = -9;
    // Stepped by hand instead of with Run, because the answer and the flag have to be read while
    // the action is in phase 4; at the end the flag is cleared and the action is gone.
    for (int i = 0; i < 50 && he_FindSerial(serial); ++i) {
      HE* h = he_FindSerial(serial);
      if (h->phase == 4) {
        // Answer 1 means that the owner pays and the building is protected, 2 that nothing is
        // paid. he_CheckSchutzgeld returns 0 while the protection holds and 1 without it.
        answer = he_GetData32(h, he_schutz::ANSWER);
        if (answer == 1) {
          EXPECT_EQ(target->status & HE_GEB_PROTECTED, HE_GEB_PROTECTED);
          EXPECT_EQ(he_CheckSchutzgeld(target), 0);
        }
      }
      if (gm_CompareDate(&h->next_run, &gm_CurrentDate) > 0) gm_CurrentDate = h->next_run;
      gm_AddTime(&gm_CurrentDate, 0, 0, 1);
      Step();
    }
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    EXPECT_EQ(answer, c.answer);
    // The money goes to the player, whom the request names as demander, although boss runs the
    // den.
    const std::vector<int32_t> paid = Paid(rival->id, player->id);
    if (c.answer == 1) {
      ASSERT_EQ(paid.size(), 1u);
      // The price is 6.5 percent of the building's value, cut to a whole number. It is worked out
      // in float as well, because the same product in double could end one lower or higher after
      // the cut.
      EXPECT_EQ(paid[0], int32_t(float(eval_CalcGebWert(target, 100)) * 0.065f));
    } else {
      EXPECT_TRUE(paid.empty());
    }
    // Every end clears the flag.
    EXPECT_EQ(target->status & HE_GEB_PROTECTED, 0);
  }
}

TEST_F(Diebe, AProtectionEndedEarlyClearsTheFlag) {
  rival->ki_wunsch = AI_SICHERHEIT;
  HE* a = Made(he_RequestSchutzgeld(player->id, people[5]->id, target->id, den->id, -1));
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  // Steps only until the protection begins, so that the action is still alive when it is ended
  // from outside.
  for (int i = 0; i < 20 && he_CheckSchutzgeld(target) == 1; ++i) {
    HE* h = he_FindSerial(serial);
    ASSERT_NE(h, nullptr);
    if (gm_CompareDate(&h->next_run, &gm_CurrentDate) > 0) gm_CurrentDate = h->next_run;
    gm_AddTime(&gm_CurrentDate, 0, 0, 1);
    Step();
  }
  ASSERT_EQ(he_CheckSchutzgeld(target), 0);
  HE* h = he_FindSerial(serial);
  ASSERT_NE(h, nullptr);
  // The action is made due at once and sent with 255; the next step then has to free it and clear
  // the flag.
  h->next_run = gm_CurrentDate;
  Made(cm_RequestSetHE(255, h));
  gm_AddTime(&gm_CurrentDate, 0, 0, 1);
  Step();
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  EXPECT_EQ(he_CheckSchutzgeld(target), 1);
}

// The owner's machine shows the demand in its event bar; his answer goes to every copy.
class DiebeMsg : public Diebe {
 protected:
  void SetUp() override {
    Diebe::SetUp();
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
    // Only the two forms this test opens are written: the bar with one window and the demand with
    // a frame and a text.
    const std::pair<const char*, std::vector<formw_Win>> forms[] = {{"Panel/Event_Leiste", {bar}},
                                                                    {"Berufe/Messagebox_SCHUTZGELD", {frame, text}}};
    for (const auto& [name, wins] : forms) {
      const std::string path = dir + "forms/" + name + ".form";
      ASSERT_TRUE(ftree_MakeDirs(path.substr(0, path.rfind('/'))));
      ASSERT_TRUE(formw_WriteFile(path.c_str(), formw_Build(wins, 2)));
    }
    // The archive and the forms must be on disk before the file system opens the directory, and
    // d2_Open comes after both.
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_KEEPCASE), 1);
    ASSERT_EQ(d2_Open(dd_DD, 800, 600, dir.c_str()), 1);
    he_OpenEventBar();
    he_ShowEventBar(0);
    // Set only when everything above has worked, so TearDown does not close a display that was
    // never fully opened.
    opened = true;
  }
  void TearDown() override {
    // The click variables are global and would otherwise reach the next test.
    d2_ClickId = -1;
    d2_ClickForm = -1;
    // The bar and the actions go before the forms and the display, and the thieves' world goes
    // last.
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
    Diebe::TearDown();
  }
  bool opened = false;
};

TEST_F(DiebeMsg, AHumanOwnerWhoPaysThroughTheMessagePaysOnce) {
  struct Case {
    const char* what;
    int32_t button;
    size_t payments;
  };
  const Case cases[] = {{"pays", HE_CLICK_CONFIRM, 1}, {"refuses", HE_CLICK_CLOSE, 0}};
  gm_GebaeudeInst* mine = Geb(kWerk, player);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    HE* a = Made(he_RequestSchutzgeld(boss->id, people[5]->id, mine->id, den->id, -1));
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    HE* msg = nullptr;
    for (int i = 0; i < 20 && !msg; ++i) {
      HE* h = he_FindSerial(serial);
      ASSERT_NE(h, nullptr);
      // From phase 3 on the clock moves by seconds only, so a later next_run is not jumped to
      // while the loop looks for the demand message.
      if (gm_CompareDate(&h->next_run, &gm_CurrentDate) > 0 && h->phase < 3) gm_CurrentDate = h->next_run;
      gm_AddTime(&gm_CurrentDate, 0, 0, 1);
      Step();
      for (HE* m : hew::World::Of(HE_SCHUTZGELD_MSG)) msg = m;
    }
    ASSERT_NE(msg, nullptr);
    // Two minutes on, the message enters the bar.
    gm_AddTime(&gm_CurrentDate, 0, 3, 0);
    Step();
    he_EventBarSlot* slot = he_EventBarSlotOf(msg);
    ASSERT_NE(slot, nullptr);
    // A click is faked through the two globals that hold the clicked form and button. They must be
    // set before Step, which runs the event bar, and the button is cleared again so that the steps
    // in Run do not see a second click.
    d2_ClickForm = slot->form;
    d2_ClickId = c.button;
    Step();
    d2_ClickId = -1;
    EXPECT_TRUE(hew::World::Of(HE_SCHUTZGELD_MSG).empty());
    // Runs the demand through its whole duration, so a second payment at any later point would
    // show up in the count.
    Run(serial);
    EXPECT_EQ(Paid(player->id, boss->id).size(), c.payments);
    EXPECT_EQ(mine->status & HE_GEB_PROTECTED, 0); // over after 48 hours
  }
}

// ---- the burglary ----

TEST_F(Diebe, ABurglaryWithoutAReportNearlyAlwaysFailsAndAPerfectReportAlwaysSucceedsUnlessProtected) {
  struct Case {
    const char* what;
    int quality; // -1 no report
    bool protected_;
    bool success;
  };
  const Case cases[] = {{"no report", -1, false, false},
                        {"quality 100, defence 0", 100, false, true},
                        {"quality 100, protected", 100, true, false}};
  // The outcome involves chance, so each case is played five times.
  for (const Case& c : cases)
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(c.what);
      // A burglary uses its report up, so each round needs a new one.
      if (c.quality >= 0) Report(den, target, uint8_t(c.quality));
      target->status = c.protected_ ? HE_GEB_PROTECTED : 0;
      g_sent.clear();
      std::vector<int32_t> band = Band(2, 2, 100);
      HE* a = Made(he_RequestEinbruch(player->id, target->id, den->id, band.data(), 2));
      ASSERT_NE(a, nullptr);
      // A second burglary of the same target is refused.
      EXPECT_EQ(Made(he_RequestEinbruch(player->id, target->id, den->id, band.data(), 2)), nullptr);
      Run(a->serial);
      // The loot is paid to boss, who runs the den, although the request was made in the player's
      // name.
      const std::vector<int32_t> loot = Paid(rival->id, boss->id);
      EXPECT_EQ(!loot.empty(), c.success);
      EXPECT_EQ(Crimes(), 1); // registered in either outcome
      EXPECT_EQ(ReportOf(den), nullptr); // the report used is deleted
      gs_ResetStraftaten();
    }
}

// A patrol's guard closer than 5000 to the target sees the band: the evidence goes to the
// patrol's person, the boss pays him a fine, the guard house's fine total rises by it and
// the burglars are hurt.
TEST_F(Diebe, APatrolCloseByCatchesTheBurglarsWhoAreFinedAndHurt) {
  // Deques, because their elements stay in place when more are added at the end; the world keeps
  // pointers to these objects and figures.
  std::deque<d3_Object> objects;
  std::deque<ch_Character> figures;
  auto object_at = [&](float x) {
    objects.emplace_back();
    d3_Object& o = objects.back();
    std::memset(&o, 0, sizeof o);
    o.pos = {x, 0.0f, 0.0f};
    return &o;
  };
  // The target lies at 0, the guard will stand at 4000 and the guard house at 20000, so it is the
  // guard who is within the 5000.
  gm_SetGeb3DObjekt(target, object_at(0.0f));
  gm_GebaeudeInst* home = Geb(kTaverne, stadt);
  gm_SetGeb3DObjekt(home, object_at(20000.0f));
  const int32_t guards[1] = {+people[1]->id};
  HE* patrol = Made(he_RequestStreife(people[4]->id, target->id, home->id, guards, 1));
  ASSERT_NE(patrol, nullptr);
  figures.emplace_back();
  ch_Character& f = figures.back();
  std::memset(&f, 0, sizeof f);
  f.object = object_at(4000.0f);
  gm_SetCharFigur(people[1], &f);
  std::vector<int32_t> band = Band(2, 2, 100);
  const float before = ew_GetVitalitaet(people[2]);
  g_sent.clear();
  HE* a = Made(he_RequestEinbruch(player->id, target->id, den->id, band.data(), 2));
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  for (int i = 0; i < 400 && he_FindSerial(serial); ++i) Run(serial, 1);
  // The figure and the objects are locals of this test, so the world has to let go of them before
  // they vanish.
  gm_SetCharFigur(people[1], nullptr);
  gm_SetGeb3DObjekt(target, nullptr);
  gm_SetGeb3DObjekt(home, nullptr);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  ASSERT_EQ(Of(34).size(), 1u);
  const std::vector<Sent> evidence = Of(36);
  ASSERT_EQ(evidence.size(), 1u);
  EXPECT_EQ(evidence[0].w[0], +people[4]->id);
  const std::vector<int32_t> fine = Paid(boss->id, people[4]->id);
  ASSERT_EQ(fine.size(), 1u);
  EXPECT_GE(fine[0], gm_Waehrung2Geld(550, 0));
  EXPECT_LE(fine[0], gm_Waehrung2Geld(749, 0));
  // The patrol's house was created in this test and collected only this fine, so its total equals
  // the payment.
  EXPECT_EQ(gm_GetInt32(home->klassen_daten, GM_GEB_STRAFEN), fine[0]);
  EXPECT_LT(ew_GetVitalitaet(people[2]), before);
  EXPECT_TRUE(Paid(rival->id, boss->id).empty()); // nothing taken
}

TEST_F(Diebe, ABaseWithoutALootStoreTakesMoneyOnly) {
  gm_ObjektInst* store = fx_Put(target->id, kLager, 1);
  fx_Put(store->id, evt::kTuch, 50);
  struct Case {
    const char* what;
    bool loot_store;
    int sold;
  };
  // For sold, 0 means that no sale may be recorded, while -1 accepts any number above none.
  const Case cases[] = {{"no loot store", false, 0}, {"a loot store", true, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a den of its own, so the takings total checked at the end holds this
    // burglary's money alone.
    gm_GebaeudeInst* base = Geb(kDen, boss);
    if (c.loot_store) fx_Put(base->id, kBeute, 1);
    Report(base, target, 100);
    g_sent.clear();
    std::vector<int32_t> band = Band(2, 3, 100);
    HE* a = Made(he_RequestEinbruch(player->id, target->id, base->id, band.data(), 3));
    ASSERT_NE(a, nullptr);
    Run(a->serial);
    EXPECT_EQ(Paid(rival->id, boss->id).size(), 1u);
    if (c.sold == 0) {
      EXPECT_TRUE(Of(17).empty());
    } else {
      EXPECT_FALSE(Of(17).empty());
    }
    // The base's takings total rose by the money.
    EXPECT_EQ(gm_GetInt32(base->klassen_daten, GM_GEB_BEUTE), Paid(rival->id, boss->id)[0]);
  }
}

// ---- the building espionage ----

TEST_F(Diebe, SpiesWatchByTheirTalentAndTheLevelAndReportTheirQuality) {
  gm_GebaeudeInst* level2 = Geb(kLevel2, rival);
  struct Case {
    const char* what;
    int spies;
    uint8_t talent;
    bool second_level;
    int32_t minutes;
    int q_low, q_high;
  };
  // The times fit 60 minutes times the level times 252 divided by the spies' summed talent. Four
  // of 42 make 168, so 60 * 252 / 168 = 90 minutes. One of 63 on level 2 would need 480 and is
  // held at 240.
  const Case cases[] = {{"one of 252 on level 1", 1, 252, false, 60, 2, 100},
                        {"two of 126 on level 2", 2, 126, true, 120, 2, 100},
                        {"one of 63 on level 2: the cap", 1, 63, true, 240, 2, 100},
                        {"four of 42 on level 1", 4, 42, false, 60 * 6 / 4, 40, 43}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    std::vector<int32_t> band = Band(2, c.spies, c.talent);
    gm_GebaeudeInst* on = c.second_level ? level2 : target;
    HE* a = Made(he_RequestGebSpionage(player->id, on->id, den->id, band.data(), c.spies));
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    // Stops as soon as phase 2 is reached, when next_run holds the end of the watch, and compares
    // that with the start plus the expected minutes.
    while (he_FindSerial(serial) && he_FindSerial(serial)->phase < 2) {
      HE* h = he_FindSerial(serial);
      if (gm_CompareDate(&h->next_run, &gm_CurrentDate) > 0) gm_CurrentDate = h->next_run;
      gm_AddTime(&gm_CurrentDate, 0, 0, 1);
      Step();
    }
    HE* h = he_FindSerial(serial);
    ASSERT_NE(h, nullptr);
    gm_Date want = h->start_date;
    gm_AddTime(&want, 0, c.minutes, 0);
    EXPECT_EQ(gm_CompareDate(&h->next_run, &want), 0);
    Run(serial);
    const std::vector<Sent> reports = Of(94);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(gm_GetInt32(reports[0].route, 14), +on->id);
    EXPECT_GE(reports[0].route[27], c.q_low);
    EXPECT_LE(reports[0].route[27], c.q_high);
    // The wealth estimate is a tenth of the owner's fortune.
    EXPECT_EQ(gm_GetInt32(reports[0].route, 18), int32_t(float(eval_GetVermoegen(rival)) * 0.1f));
  }
}

// The goods a spy counts are priced at the market: a store and a price too large for 32 bits
// together give the largest value, not a wrapped one.
TEST_F(Diebe, ASpyReportOfGoodsWorthMoreThan32BitsSaturates) {
  gm_ObjektInst* store = fx_Put(target->id, kLager, 1);
  fx_Put(store->id, evt::kTuch, 2000000);
  // The first market entry is replaced by cloth at a price of 1,000,000. With 2,000,000 pieces in
  // store the value is 2,000,000,000,000, far above INT32_MAX, which is 2,147,483,647.
  gm_MarktWare& w = gm_Maerkte[sv_CurrentStadt].waren[0];
  const gm_MarktWare kept = w;
  w = {};
  w.ware = int16_t(evt::kTuch);
  w.preis = 1.0e6f;
  std::vector<int32_t> band = Band(2, 1, 252);
  HE* a = Made(he_RequestGebSpionage(player->id, target->id, den->id, band.data(), 1));
  ASSERT_NE(a, nullptr);
  Run(a->serial);
  // The market is global, so the old entry is put back before the checks on the report can end the
  // test.
  w = kept;
  const std::vector<Sent> reports = Of(94);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(gm_GetInt32(reports[0].route, int32_t(offsetof(he_SpyReport, goods))), INT32_MAX);
}

// ---- the raid ----

TEST_F(Diebe, ARaidOnAProtectedBuildingFailsAndRegistersTheCrime) {
  struct Case {
    const char* what;
    bool protected_;
  };
  for (const Case& c : {Case{"unprotected", false}, Case{"protected", true}}) {
    SCOPED_TRACE(c.what);
    target->status = c.protected_ ? HE_GEB_PROTECTED : 0;
    g_sent.clear();
    std::vector<int32_t> band = Band(2, 2, 100);
    HE* a = Made(he_RequestRaubzug(boss->id, target->id, den->id, band.data(), 2));
    ASSERT_NE(a, nullptr);
    Run(a->serial);
    EXPECT_EQ(Crimes(), 1);
    int raided = 0;
    // A raid shows as command 15 with boss as receiver and rival as the one who loses; the
    // protected case must not have any.
    for (const Sent& s : Of(15)) raided += s.w[0] == boss->id && s.w[1] == rival->id;
    EXPECT_EQ(raided, c.protected_ ? 0 : 1);
    gs_ResetStraftaten();
  }
}

// ---- a peer's type data ----

TEST_F(Diebe, HostileTypeDataEndsTheActionsWithoutAReadBeyondTheirData) {
  struct Case {
    const char* what;
    uint8_t type;
    // Pairs of a byte offset into the request's data and the 32-bit value written there.
    std::vector<std::pair<int, int32_t>> words;
    int32_t owner;
    std::vector<int32_t> band;
  };
  const Case cases[] = {
      {"pickpockets of unknown ids", HE_TASCHENDIEB, {}, +den->id, {0x7fffffff, -5, 123456}},
      {"pickpockets with an index of 200", HE_TASCHENDIEB, {{he_tasche::NEXT, 200}, {he_tasche::LEFT, 250}}, +den->id,
       {+people[2]->id}},
      {"a burglary of unknown buildings", HE_EINBRUCH, {{0, 0x7fffffff}, {4, -7}}, -1, {+people[2]->id}},
      {"espionage of unknown buildings", HE_GEB_SPIONAGE, {{0, -3}, {4, 0x7ffffff0}}, -1, {+people[2]->id}},
      {"a raid on nothing", HE_RAUBZUG, {{0, 99999}, {12, 77}}, -1, {0x7fffffff}},
      {"protection of a wrong answer", HE_SCHUTZGELD, {{0, +people[3]->id}, {4, +target->id}, {12, 77}, {16, -9}}, -1,
       {}},
      {"a demand message of a wrong serial", HE_SCHUTZGELD_MSG, {{0, 0x7fffffff}}, +target->id, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flags are chosen per type: a protection demand is a deciding action, its message also
    // belongs to the event bar, and the others are only restricted.
    uint8_t flags = HE_FLAG_RESTRICTED;
    if (c.type == HE_SCHUTZGELD) flags = HE_FLAG_DECIDING;
    if (c.type == HE_SCHUTZGELD_MSG) flags = HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR;
    HE_request r = he_NewRequest(c.type, c.type == HE_SCHUTZGELD_MSG ? player->id : boss->id, flags);
    r.owner = c.owner;
    // Places beyond the band are filled with -1, for nobody.
    for (int i = 0; i < HE_PARTICIPANTS; ++i) r.participant[i] = i < int(c.band.size()) ? c.band[i] : -1;
    for (auto [at, v] : c.words) std::memcpy(r.data + at, &v, 4);
    // NEXT is a single byte, but the loop above writes four bytes at a time and may cover it while
    // writing LEFT. Writing it last makes sure that the index is 200.
    if (c.type == HE_TASCHENDIEB) r.data[he_tasche::NEXT] = 200;
    HE* a = Made(cm_RequestAllocHE(&r));
    if (!a) continue; // freed at once: nobody present
    const int32_t serial = a->serial;
    // Whatever the data says, the action has to end within 2000 steps and leave the target
    // unprotected.
    Run(serial, 2000);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    EXPECT_EQ(target->status & HE_GEB_PROTECTED, 0);
  }
}

} // namespace
