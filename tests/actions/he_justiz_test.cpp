// Court cases and personal pressure in a small model with the real executors: the court's
// calendar, the trial's messages and cutscene, the fine and the pillory, threats,
// denunciations, blackmail, insults and pamphlets, with the commands each sends, checked from
// a recorder behind the executors; hostile type data from a peer's request; and the demo
// data they show.
#include <cmath>
#include <cstring>
#include <vector>

#include "actions/handlers/he_justiz.h"
#include "actions/he_apevent.h"
#include "actions/he_event.h"
#include "display/d2_archive.h"
#include "display/shp.h"
#include "host/ddraw.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "scripts/cut.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/form_writer.h"
#include "tests/units/d2.v1/d2_fixture.h"
#include "town/gs.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// One command as the recorder saw it. The words w are the five 32-bit values at offsets 16 to 32
// of the command, and their meaning depends on the type. The two structures are filled only for
// the type named beside them and stay zero for other types, or when the long payload cannot be
// had.
struct Sent {
  uint8_t type;
  int32_t w[5];
  cut_Cutscene cut; // command 39
  HE_request he;    // command 28
};
std::vector<Sent> g_sent;
// The executors that record() stands in front of, indexed by command type. Only the entries named
// in kRecorded are filled, so record must not be installed for a type outside that list: it would
// call through a null pointer.
cm_ExecProc g_real[CM_TYPES];
constexpr uint8_t kRecorded[] = {15, 25, 27, 28, 34, 37, 39, 60, 90};

// Stands in the executor table in place of the real executor. It copies the command first and then
// passes it on with the same arguments and returns the real result, so the game state changes just
// as it would without the recorder.
int32_t record(cm_Command* cmd, cm_RequestSlot* slot) {
  Sent s{};
  s.type = cmd->type;
  for (int i = 0; i < 5; ++i) s.w[i] = cm_Get32(cmd, 16 + 4 * i);
  if (s.type == 39)
    if (const uint8_t* p = cm_LongPayloadData(CUT_INSTANZ_SIZE)) std::memcpy(&s.cut, p, sizeof s.cut);
  if (s.type == 28)
    if (const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE)) std::memcpy(&s.he, p, sizeof s.he);
  g_sent.push_back(s);
  return g_real[s.type](cmd, slot);
}

// The small model the court and pressure tests run in. Tests make an action by request, move
// gm_CurrentDate by hand and let Step run what is due. They then check two kinds of evidence:
// commands collected in g_sent since its last clear, and live state such as the crime table, the
// flags and the action's phase.
class Justiz : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    // A failed ASSERT leaves only the function it stands in, so SetUp has to ask for itself
    // whether the helper failed before it builds on the result. The same holds after Forms.
    if (HasFatalFailure()) return;
    Forms();
    if (HasFatalFailure()) return;
    cut_Init();
    gs_ResetStraftaten();
    he_ClearApEvents();
    player->active = stadt->active = 1;
    player->flags = 0;
    // Slots 2 to 8 give seven persons, so people[0] is slot 2 and people[6] is slot 8. Some tests
    // rely on this offset, for example where they put a removed person's slot back or match a
    // person by slot.
    for (uint16_t s = 2; s <= 8; ++s) {
      gm_Character* c = Mensch(s, 3);
      c->active = 1;
      c->flags = 0;
      c->amt = 0;
      c->sex = 0;
      people.push_back(c);
    }
    gm_CurrentDate = {3, 8, 0, 0};
    he_NextSerial = 10; // serials 0 and 1 mark free and open crimes
    // The recorder goes in after Forms has sent its law changes, and the clear below drops what an
    // earlier test left, so a test starts with an empty record.
    for (uint8_t t : kRecorded) {
      g_real[t] = cm_ExecTable[t];
      cm_ExecTable[t] = record;
    }
    g_sent.clear();
  }
  void TearDown() override {
    // The executor table is global and outlives the test. If record stayed in it, the next SetUp
    // would save record as its own real executor, and the first recorded command would call itself
    // without end.
    for (uint8_t t : kRecorded) cm_ExecTable[t] = g_real[t];
    // The click is global as well. Set to -1 it cannot reach a form that a later test opens.
    d2_ClickId = -1;
    d2_ClickForm = -1;
    cut_Init();
    gs_ResetGesetze();
    he_CloseEventBar();
    he_FreeAll();
    d2_ResetForms();
    d2_Close();
    shp_Reset();
    dd_Close();
    dd_Reset();
    host_DDReset();
    vfs_exit(0);
    World::TearDown();
  }
  // The event bar and the two question forms, and the laws that make the acts crimes.
  void Forms() {
    // The host, the display and the sprites start from a reset state, then the archive and the
    // form files are written to the test's directory. Only after that are the file system and d2
    // opened on it, since both are given that directory.
    host_DDReset();
    dd_Reset();
    shp_Reset();
    ASSERT_TRUE(dd_CreateDD(DD_MODE_FULLSCREEN, 16, nullptr, 0));
    ASSERT_TRUE(dd_SetMode(800, 600, 16, DD_MODE_FULLSCREEN, nullptr, 0, 0));
    ASSERT_TRUE(ftree_MakeDirs(dir + "gfx"));
    ASSERT_TRUE(gfxw_WriteFile((dir + "gfx/vobra.gfx").c_str(), d2t_Archive()));
    formw_Win bar, frame, text, head, card;
    bar.width = 125, bar.height = 33;
    frame.width = 400, frame.height = 300;
    text.x = 10, text.y = 40, text.width = 280, text.height = 120, text.parent = 1;
    head.x = 10, head.y = 10, head.width = 380, head.height = 24, head.parent = 1;
    card.x = 10, card.y = 40, card.width = 96, card.height = 112, card.parent = 1;
    const std::pair<const char*, std::vector<formw_Win>> forms[] = {
        {"Panel/Event_Leiste", {bar}},
        {"Berufe/Messagebox_Meisterpruefung", {frame, text}},
        {"Special/Beleidigung", {frame, head, card, text}}};
    for (const auto& [name, wins] : forms) {
      // The form's name carries its folder, and the folder must exist before the file can be
      // written. For "Special/Beleidigung" the step below makes forms/Special, and the form is
      // then written as forms/Special/Beleidigung.form.
      const std::string path = dir + "forms/" + name + ".form";
      ASSERT_TRUE(ftree_MakeDirs(path.substr(0, path.rfind('/'))));
      ASSERT_TRUE(formw_WriteFile(path.c_str(), formw_Build(wins, 2)));
    }
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_KEEPCASE), 1);
    ASSERT_EQ(d2_Open(dd_DD, 800, 600, dir.c_str()), 1);
    he_OpenEventBar();
    he_ShowEventBar(0);
    // The tests count crimes under law 3 for pamphlets, 4 for insults and 18 for threats. The
    // changes are requests like others, so they are pumped here to be in force before the first
    // act.
    for (int law : {3, 4, 18, 21}) gs_RequestGesetzAenderung(nullptr, law, 1);
    Pump();
  }
  // Recorded commands of one type, in the order they were executed, as a copy that later commands
  // do not alter. The name hides the Of of the base class, which lists live actions by type, so
  // tests that want actions have to write hew::World::Of.
  static std::vector<Sent> Of(uint8_t type) {
    std::vector<Sent> out;
    for (const Sent& s : g_sent)
      if (s.type == type) out.push_back(s);
    return out;
  }
  // Message boxes requested (command 28 of type 17) to a person.
  static int Boxes(const gm_Character* to) {
    int n = 0;
    for (const Sent& s : Of(28)) n += s.he.type == HE_MESSAGEBOX && s.he.person_id == to->id;
    return n;
  }
  // The net change of favour sent by command 27 since g_sent was last cleared, not the value in
  // the matrix. The direction counts: a must be the command's first word and b its second. Changes
  // add up, so +52 followed by -104 reads as -52.
  static int32_t Favour(const gm_Character* a, const gm_Character* b) {
    int32_t sum = 0;
    for (const Sent& s : Of(27))
      if (s.w[0] == a->id && s.w[1] == b->id) sum += s.w[2];
    return sum;
  }
  // Reads the crime table itself, not the record, so the count grows over a test and clearing
  // g_sent does not reset it. An st_id of -1 marks an unused entry.
  static int Crimes(int law, const gm_Character* offender) {
    int n = 0;
    for (const gs_Straftat& s : Straftat) n += s.st_id != -1 && s.law == law && s.taeter == offender->id;
    return n;
  }
  // Runs the pending commands and turns the request's result into the action it made, or null if
  // the request did not finish as done. The action may already have ended, so a non-null result
  // does not mean it was accepted. Callers keep the serial and ask Live later, since the pointer
  // does not tell whether the action has been freed.
  static HE* Made(int32_t slot) {
    Pump();
    return cm_GetRequestState(slot) == CM_STATE_DONE ? he_FromRef(cm_GetRequestResult(slot)) : nullptr;
  }
  // Makes an action from a request put together by hand, for type data the ordinary request
  // functions would not write. Each pair in words is a byte offset into the data and the 32-bit
  // value to store there. A null person becomes id -1, and the participants are all set to -1.
  static HE* Raw(uint8_t type, const gm_Character* person, uint8_t flags, std::vector<std::pair<int, int32_t>> words) {
    HE_request r = he_NewRequest(type, person ? person->id : -1, flags);
    for (int32_t& p : r.participant) p = -1;
    for (auto [at, v] : words) std::memcpy(r.data + at, &v, 4);
    return Made(cm_RequestAllocHE(&r));
  }
  static bool Live(int32_t serial) { return he_FindSerial(serial) != nullptr; }
  // The clock one second past the action's next run, one pass of the runners.
  static void Next(const HE* a) {
    gm_CurrentDate = a->next_run;
    gm_AddTime(&gm_CurrentDate, 0, 0, 1);
    Step();
  }
  // The pump comes last so that commands requested by the scheduled actions or by an answer in the
  // event bar are executed before the test looks at the state.
  static void Step() {
    he_RunScheduled();
    he_RunEventBar();
    Pump();
  }
  // Goes minute by minute rather than in one jump, so an action that needs several passes to wind
  // up gets one for each minute. The tests use a few minutes after an end for this.
  static void Minutes(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      gm_AddTime(&gm_CurrentDate, 0, 1, 0);
      Step();
    }
  }
  // Presses a button in the form the action shows in the event bar. The id is withdrawn after one
  // step, otherwise the next step would see the same press again. When the action has no slot in
  // the bar the check fails and only this helper returns.
  static void Click(const HE* a, int32_t id) {
    he_EventBarSlot* s = he_EventBarSlotOf(a);
    ASSERT_NE(s, nullptr);
    d2_ClickForm = s->form;
    d2_ClickId = id;
    Step();
    d2_ClickId = -1;
  }
  std::vector<gm_Character*> people;
};

// ---- the trial ----

TEST_F(Justiz, TrialsTakeTheCourtsFirstFreeDayAndOneAccuserHasOneLiveTrial) {
  gm_Character *a = people[0], *b = people[1], *c = people[2], *judge = people[3], *j1 = people[4], *j2 = people[5];
  struct Booking {
    int32_t round; // the clock's round at the request
    gm_Character* accuser;
    uint8_t court;
    // A trial is proposed for the day after the request, at 10:00, so a request in round 3 aims at
    // day 4.
    int32_t day; // the trial's day, -1 refused
  };
  struct Case {
    const char* what;
    std::vector<Booking> bookings;
  };
  // In the second case requests in rounds 4 and 6 book days 5 and 7. The third, made in round 2,
  // proposes day 3 but is expected on day 8, one day past the latest booking, and not in the gaps
  // at 3 or 6.
  const Case cases[] = {
      {"the same day twice", {{3, a, 1, 4}, {3, b, 1, 5}}},
      {"days 5 and 7, day 3 proposed", {{4, a, 1, 5}, {6, b, 1, 7}, {2, c, 1, 8}}},
      {"another court keeps its own calendar", {{3, a, 1, 4}, {3, b, 2, 4}}},
      {"the same accuser twice", {{3, a, 1, 4}, {3, a, 1, -1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<int32_t> serials;
    for (const Booking& bk : k.bookings) {
      gm_CurrentDate = {bk.round, 8, 0, 0};
      // The court is not a parameter of the request but is taken from the current town, so it must
      // be set before the call.
      sv_CurrentStadt = bk.court;
      HE* t = Made(he_RequestProzess(bk.accuser->id, player->id, judge->id, j1->id, j2->id, -1));
      ASSERT_NE(t, nullptr);
      serials.push_back(t->serial);
      // A refused trial is still created, so the pointer is valid and the refusal shows only in
      // the ended phase. Its date is not looked at.
      if (bk.day < 0) {
        EXPECT_EQ(t->phase, HE_PHASE_ENDED);
        continue;
      }
      const gm_Date d = he_GetDataDate(t, he_proz::DATE);
      EXPECT_EQ(+d.round, bk.day);
      EXPECT_EQ(+d.hour, 10);
      EXPECT_EQ(+d.minute, 0);
    }
    // Trials left alive would keep their days booked and shift the next case. The lookup by serial
    // skips any that are already gone.
    for (int32_t s : serials)
      if (HE* t = he_FindSerial(s)) he_Free(t);
  }
  sv_CurrentStadt = 0;
  // The cases hold 2 + 3 + 2 + 2 = 9 bookings, and one of them is refused, which leaves 8
  // commands.
  EXPECT_EQ(Of(60).size(), 8u); // the refused trial asks for no evidence
}

TEST_F(Justiz, ATrialWithEvidenceSummonsItsPeopleAndRequestsTheCutscene) {
  gm_Character *accused = people[0], *judge = people[1], *j1 = people[2], *j2 = people[3], *sixth = people[4];
  struct Case {
    const char* what;
    bool sixth;
    bool judge_removed;
    // The count follows whether a sixth person was named, not how many persons can still be found:
    // with the judge removed it stays 5 although his place holds -1 and only four are left.
    uint8_t count;
  };
  const Case cases[] = {{"six participants", true, false, 6},
                        {"no sixth participant", false, false, 5},
                        {"the judge removed after the evidence", false, true, 5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    gs_ResetStraftaten();
    // A former case may have removed the judge, whose own slot is 3, and the request below needs
    // him present.
    judge->slot = 3;
    Straftat[0] = gs_Straftat{};
    Straftat[0].st_id = 40;
    Straftat[0].taeter = accused->id;
    Straftat[0].opfer = -1;
    Straftat[0].status = 1;
    Straftat[0].law = 18;
    // The accuser needs evidence for an open crime of the accused. Without this entry the trial
    // would be refused at its first run, as a later test shows.
    ASSERT_EQ(gs_AddBeweis(40, +player->id), 1);
    g_sent.clear();
    sv_CurrentStadt = 3;
    HE* t = Made(he_RequestProzess(player->id, accused->id, judge->id, j1->id, j2->id, k.sixth ? sixth->id : -1));
    // The town is set back right after the request. The court number checked in the cutscene below
    // can therefore only come from the trial itself, which has to keep it until its day.
    sv_CurrentStadt = 0;
    ASSERT_NE(t, nullptr);
    const int32_t serial = t->serial;
    EXPECT_EQ(+Straftat[0].status, serial); // attached by command 60
    // The judge vanishes after the trial has accepted him but before its first run. The trial must
    // go on and hand the cutscene -1 in his place.
    if (k.judge_removed) judge->slot = GM_SLOT_NONE;
    Minutes(1);
    EXPECT_EQ(t->phase, 1);
    EXPECT_EQ(Boxes(player), 1); // the accuser; the others are computer persons
    const gm_Date date = he_GetDataDate(t, he_proz::DATE);
    // After the summons the action sleeps until the trial's own date, so the next pass jumps
    // straight to that day.
    EXPECT_EQ(gm_CompareDate(&t->next_run, &date), 0);
    Next(t);
    std::vector<Sent> cuts = Of(39);
    ASSERT_EQ(cuts.size(), 1u);
    const cut_Cutscene& c = cuts[0].cut;
    EXPECT_EQ(+c.type, 2);
    EXPECT_EQ(+c.flags, 162);
    EXPECT_EQ(+c.subject, -1);
    EXPECT_EQ(+c.master, +player->id);
    EXPECT_EQ(+c.count, k.count);
    const int32_t want[6] = {player->id, accused->id, k.judge_removed ? -1 : judge->id, j1->id, j2->id,
                             k.sixth ? sixth->id : -1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(+c.teilnehmer[i], want[i]) << i;
    // The cutscene's data is a plain byte array: the trial's serial fills the first four bytes and
    // the court follows in the fifth. The copy avoids reading an integer through a byte pointer.
    int32_t at124;
    std::memcpy(&at124, c.daten, 4);
    EXPECT_EQ(at124, serial);
    EXPECT_EQ(+c.daten[4], 3);
    Minutes(3);
    EXPECT_FALSE(Live(serial));
    judge->slot = 3;
  }
}

// While a trial is pending, the crime's status holds the trial's serial. If the trial ends early
// the status has to go back to 1, or the crime would stay tied to an action that no longer exists.
TEST_F(Justiz, ATrialEndedByThePersonCheckReopensItsCrimes) {
  gm_Character* accused = people[0];
  Straftat[0] = gs_Straftat{};
  Straftat[0].st_id = 41;
  Straftat[0].taeter = accused->id;
  Straftat[0].status = 1;
  Straftat[0].law = 18;
  ASSERT_EQ(gs_AddBeweis(41, player->id), 1);
  HE* t = Made(he_RequestProzess(player->id, accused->id, people[1]->id, people[2]->id, people[3]->id, -1));
  ASSERT_NE(t, nullptr);
  const int32_t serial = t->serial;
  EXPECT_EQ(+Straftat[0].status, serial);
  // Sets by hand the phase an action gets when one of its persons is gone, and makes it due at
  // once.
  t->phase = HE_PHASE_GONE;
  t->next_run = gm_CurrentDate;
  Minutes(1);
  EXPECT_FALSE(Live(serial));
  EXPECT_EQ(+Straftat[0].status, 1);
  EXPECT_TRUE(Of(39).empty());
}

// No crime is entered here, so the first run finds nothing to try: the accuser gets one message
// box, and the action ends without a cutscene.
TEST_F(Justiz, ATrialWithoutEvidenceIsRefusedToTheAccuserAndEnds) {
  HE* t = Made(he_RequestProzess(player->id, people[0]->id, people[1]->id, people[2]->id, people[3]->id, -1));
  ASSERT_NE(t, nullptr);
  const int32_t serial = t->serial;
  Minutes(1);
  EXPECT_EQ(Boxes(player), 1);
  Minutes(3);
  EXPECT_FALSE(Live(serial));
  EXPECT_TRUE(Of(39).empty());
}

// ---- the fine, the pillory, type 90 ----

TEST_F(Justiz, TheFineTakesItsInstalmentsAndThePilloryItsDays) {
  // The fine by the verdict's punishment: four instalments of 3 % of his wealth.
  gs_StrafeAusfuehren(player, 3);
  Pump();
  std::vector<HE*> fines = hew::World::Of(HE_GELDSTRAFE);
  ASSERT_EQ(fines.size(), 1u);
  HE* fine = fines[0];
  EXPECT_EQ(he_GetData32(fine, he_strafe::LEFT), 4);
  // Puts a fixed sum in place of the one worked out from his wealth, so the payments do not hang
  // on what the model's player owns.
  he_SetData32(fine, he_strafe::AMOUNT, 25);
  gm_Date first = gm_CurrentDate;
  gm_AddTime(&first, 0, 5, 0);
  EXPECT_EQ(gm_CompareDate(&fine->next_run, &first), 0);
  std::vector<int32_t> paid_at;
  // Six passes are allowed for four instalments, so the loop would also catch a fifth payment. A
  // pass counts as a payment only if it added a command 15.
  for (int day = 0; day < 6 && Live(fine->serial); ++day) {
    const size_t before = Of(15).size();
    Next(fine);
    // Times are kept as hours since round 0 so that days can be subtracted: 8 o'clock in round 3
    // is 3 * 24 + 8 = 80, and the same hour in round 4 is 104, which is the gap of 24 checked
    // below.
    if (Of(15).size() > before) paid_at.push_back(gm_CurrentDate.round * 24 + gm_CurrentDate.hour);
  }
  ASSERT_EQ(paid_at.size(), 4u);
  for (size_t i = 1; i < paid_at.size(); ++i) EXPECT_EQ(paid_at[i] - paid_at[i - 1], 24);
  for (const Sent& s : Of(15)) EXPECT_EQ(s.w[1], +player->id);
  EXPECT_TRUE(hew::World::Of(HE_GELDSTRAFE).empty());

  gs_StrafeAusfuehren(player, 2);
  Pump();
  std::vector<HE*> pillories = hew::World::Of(HE_PRANGER);
  ASSERT_EQ(pillories.size(), 1u);
  HE* p = pillories[0];
  // The pointer may outlive the action, so each pass first makes sure that it still stands for a
  // pillory. Five passes leave room for the three days and the end.
  for (int day = 0; day < 5 && he_SlotOf(p) >= 0 && p->type == HE_PRANGER; ++day) Next(p);
  int entries = 0;
  // Each day in the pillory leaves an entry of -3 for the player, so three entries take 9 in
  // total.
  for (const he_ApEvent& e : he_ApEvents)
    if (!he_ApEventFree(&e) && e.person == player->slot) {
      ++entries;
      EXPECT_EQ(+e.round_change, -3);
    }
  EXPECT_EQ(entries, 3);
  EXPECT_TRUE(hew::World::Of(HE_PRANGER).empty());

  // This type is made from a bare request, with no person and no type data. It only waits 96
  // hours, four days, and then ends.
  HE* e = Raw(HE_ESKORTE_VERHINDERN, nullptr, HE_FLAG_DECIDING, {});
  ASSERT_NE(e, nullptr);
  gm_Date end = gm_CurrentDate;
  gm_AddTime(&end, 96, 0, 0);
  EXPECT_EQ(gm_CompareDate(&e->next_run, &end), 0);
  const int32_t serial = e->serial;
  Next(e);
  Minutes(3);
  EXPECT_FALSE(Live(serial));
}

// ---- threats, intimidation, denunciation ----

TEST_F(Justiz, AThreatAgainstAComputerPersonCostsFavourAndTestsTheCrime) {
  gm_Character* victim = people[0];
  HE* t = Made(he_RequestDrohen(player->id, victim->id));
  ASSERT_NE(t, nullptr);
  // The check answers 0 while a threat by the first person against the second is running and 1
  // otherwise. It looks at the direction too, so the victim may still threaten back, and it allows
  // a new threat once the first has ended.
  EXPECT_EQ(he_CheckDrohen(player, victim), 0);
  EXPECT_EQ(he_CheckDrohen(victim, player), 1);
  EXPECT_EQ(Boxes(victim), 0);
  EXPECT_EQ(Favour(player, victim), -20);
  EXPECT_EQ(Crimes(18, player), 1);
  // The threat lasts 48 hours from the request: made on day 3 at 8:00, it ends on day 5 at 8:00.
  gm_Date end = {3, 8, 0, 0};
  gm_AddTime(&end, 48, 0, 0);
  EXPECT_EQ(gm_CompareDate(&t->next_run, &end), 0);
  const int32_t serial = t->serial;
  Next(t);
  EXPECT_EQ(Boxes(player), 1); // the threat has run its course
  Minutes(3);
  EXPECT_FALSE(Live(serial));
  EXPECT_EQ(he_CheckDrohen(player, victim), 1);

  HE* f = Made(he_RequestFurcht(player->id, victim->id));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(he_CheckFurcht(player, victim), 0);
  const int32_t fear = f->serial;
  Next(f);
  Minutes(3);
  EXPECT_FALSE(Live(fear));
}

TEST_F(Justiz, ADenunciationIsDecidedByTheTalentTestOrTheHumanRecipientsButtons) {
  gm_Character *denounced = people[0], *denouncer = people[1], *told = people[2];
  struct Case {
    const char* what;
    gm_Character* recipient;
    bool bar;
    int32_t button; // 0 none
    int hours;      // waited before the answer
    bool decided;   // an answer came
  };
  const Case cases[] = {
      {"a computer recipient, at once", told, false, 0, 0, true},
      {"a human recipient says yes", player, true, HE_CLICK_CONFIRM, 0, true},
      {"a human recipient says no", player, true, HE_CLICK_CLOSE, 0, true},
      {"a human recipient never answers", player, true, 0, 25, true},
      {"a human recipient without the bar flag", player, false, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    g_sent.clear();
    // The talent test draws from the local stream, so a fixed seed gives each case the same draws
    // on every run.
    rnd_LocalSeed(5);
    HE* a = Made(he_RequestAnschwaerzen(denouncer->id, denounced->id, k.recipient->id, k.bar));
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    Minutes(1);
    if (k.button) {
      EXPECT_NE(he_EventBarSlotOf(a), nullptr);
      Click(a, k.button);
    }
    // Lets the question go unanswered for up to 25 one-hour steps, stopping as soon as the action
    // is gone.
    for (int h = 0; h < k.hours && Live(serial); ++h) {
      gm_AddTime(&gm_CurrentDate, 1, 0, 0);
      Step();
    }
    Step();
    EXPECT_FALSE(Live(serial));
    const int32_t against = Favour(denounced, k.recipient);
    // The denouncer's loss is read in both directions and added, because the expected -30 is the
    // total over the two.
    const int32_t lost = Favour(denouncer, k.recipient) + Favour(k.recipient, denouncer);
    if (!k.decided) {
      EXPECT_TRUE(Of(27).empty());
      continue;
    }
    if (k.button == HE_CLICK_CONFIRM) {
      EXPECT_EQ(against, -20);
    }
    if (k.button == HE_CLICK_CLOSE) {
      EXPECT_EQ(lost, -30);
    }
    // Just one side may pay: either the recipient believes it and the denounced loses 20, or he
    // does not and the denouncer loses 30 in all. Which of them happens is left open where the
    // talent test or the silence decides.
    EXPECT_TRUE((against == -20 && lost == 0) || (against == 0 && lost == -30)) << against << " " << lost;
  }
}

// ---- blackmail ----

TEST_F(Justiz, BlackmailMarksBothPaysWithThreePiecesOfEvidenceAndClearsTheMarksOnEveryEnd) {
  gm_Character* victim = people[0];
  struct Case {
    const char* what;
    int evidence;
    // At most three pieces are given up, and fewer if there are fewer: 20 pieces give 3, 2 pieces
    // give 2, none gives 0.
    size_t removed;
    bool removed_person; // ended by phase -2
  };
  const Case cases[] = {{"no evidence", 0, 0, false}, {"20 pieces", 20, 3, false}, {"ended by removal", 2, 2, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    gs_ResetStraftaten();
    std::vector<int32_t> ids;
    for (int i = 0; i < k.evidence; ++i) {
      Straftat[i] = gs_Straftat{};
      Straftat[i].st_id = 100 + i;
      Straftat[i].taeter = victim->id;
      Straftat[i].status = 1;
      Straftat[i].law = 18;
      ASSERT_EQ(gs_AddBeweis(100 + i, +player->id), 1);
    }
    // The list is taken before the request, because the blackmail removes entries from it.
    int32_t listed[GS_LISTE];
    const int n = gs_ListBeweisStIds(victim->id, listed, player);
    g_sent.clear();
    HE* a = Made(he_RequestErpressung(player->id, victim->id));
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    EXPECT_TRUE(player->flags & HE_FLAG_ERPRESSER);
    EXPECT_TRUE(victim->flags & HE_FLAG_ERPRESST);
    EXPECT_EQ(Favour(player, victim), 52);
    EXPECT_EQ(Of(90).size(), 1u);
    std::vector<Sent> gone = Of(37);
    EXPECT_EQ(gone.size(), k.removed);
    for (const Sent& s : gone) {
      EXPECT_EQ(s.w[0], +player->id);
      bool among = false;
      // The pieces given up must come from the first 16 of the list, so with 20 pieces the last
      // four must stay untouched.
      for (int i = 0; i < n && i < 16; ++i) among |= listed[i] == s.w[1];
      EXPECT_TRUE(among) << s.w[1];
    }
    // A second blackmail of the victim ends at once and leaves the first one's marks.
    HE* second = Made(he_RequestErpressung(people[1]->id, victim->id));
    ASSERT_NE(second, nullptr);
    Minutes(3);
    // The second blackmail ends while the first still holds the victim. Its end must not clear
    // marks it did not set, and its own blackmailer must carry none.
    EXPECT_TRUE(victim->flags & HE_FLAG_ERPRESST);
    EXPECT_FALSE(people[1]->flags & HE_FLAG_ERPRESSER);
    if (k.removed_person) {
      a->phase = HE_PHASE_GONE;
      a->next_run = gm_CurrentDate;
      Minutes(1);
    } else {
      Next(a);
      // The favour gained at the start is taken back twice over at the end: 52 - 104 leaves -52 in
      // the record for this case.
      EXPECT_EQ(Favour(player, victim), 52 - 104);
      EXPECT_EQ(Boxes(player), 1);
      Minutes(3);
    }
    EXPECT_FALSE(Live(serial));
    EXPECT_FALSE(player->flags & (HE_FLAG_ERPRESSER | HE_FLAG_ERPRESST));
    EXPECT_FALSE(victim->flags & (HE_FLAG_ERPRESSER | HE_FLAG_ERPRESST));
  }
}

// ---- insults ----

TEST_F(Justiz, ASecondInsultInTheHourEndsAtOnceAndLeavesTheFirstOnesMarks) {
  gm_Character *insulted = people[0], *second = people[1];
  insulted->talente[3] = 255; // far the better fighter: he takes up every challenge
  HE* a = Made(he_RequestBeleidigung(player->id, insulted->id));
  ASSERT_NE(a, nullptr);
  const int32_t first = a->serial;
  EXPECT_EQ(a->phase, 2);
  Minutes(1);
  HE* b = Made(he_RequestBeleidigung(second->id, insulted->id));
  ASSERT_NE(b, nullptr);
  const int32_t later = b->serial;
  Minutes(3);
  EXPECT_FALSE(Live(later));
  // The refused insult is not entered as a crime, unlike an insult that takes effect.
  EXPECT_EQ(Crimes(4, second), 0);
  EXPECT_TRUE(Live(first));
  // Both marks belong to the first insult, which still waits for its duel, so the second one's end
  // has to leave them set.
  EXPECT_TRUE(insulted->flags & HE_FLAG_DUELL);
  EXPECT_TRUE(player->flags & HE_FLAG_DUELL);
}

TEST_F(Justiz, AComputerPersonInsultedAcceptsOrBacksDownByTheDraw) {
  gm_Character* insulted = people[0];
  int duels = 0, backdowns = 0;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    g_sent.clear();
    // Each round takes another seed so that the draws differ, while a rerun sees the same eight
    // decisions.
    rnd_LocalSeed(seed * 7919u);
    HE* a = Made(he_RequestBeleidigung(player->id, insulted->id));
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    // The crime table is not reset between rounds and every insult adds one crime under law 4, so
    // after the third insult the count is 3.
    EXPECT_EQ(Crimes(4, player), int(seed));
    if (a->phase == 2) {
      ++duels;
      EXPECT_TRUE(insulted->flags & HE_FLAG_DUELL);
      // An accepted duel waits for half past six in the morning, and only that run requests the
      // cutscene with the two duellists.
      EXPECT_EQ(+a->next_run.hour, 6);
      EXPECT_EQ(+a->next_run.minute, 30);
      Next(a);
      std::vector<Sent> cuts = Of(39);
      ASSERT_EQ(cuts.size(), 1u);
      EXPECT_EQ(+cuts[0].cut.type, 4);
      EXPECT_EQ(+cuts[0].cut.count, 2);
      EXPECT_EQ(+cuts[0].cut.teilnehmer[0], +player->id);
      EXPECT_EQ(+cuts[0].cut.teilnehmer[1], +insulted->id);
    } else {
      ++backdowns;
      EXPECT_EQ(Favour(insulted, player), -20);
    }
    EXPECT_EQ(Boxes(player), 1);
    Minutes(3);
    EXPECT_FALSE(Live(serial));
    EXPECT_FALSE(insulted->flags & HE_FLAG_DUELL);
    EXPECT_FALSE(player->flags & HE_FLAG_DUELL);
  }
  EXPECT_EQ(duels + backdowns, 8);
}

TEST_F(Justiz, AHumanInsultedAnswersInHisEventBar) {
  gm_Character* insulter = people[0];
  struct Case {
    const char* what;
    int32_t button;
    int phase_after; // the insult's phase after the answer, -1 ended
  };
  // The third button is neither yes nor no. It closes the question but leaves the insult in phase
  // 1, still marked, until its own time runs out without a duel.
  const Case cases[] = {{"accepts", HE_CLICK_CONFIRM, 2},
                        {"declines", HE_CLICK_CLOSE, -1},
                        {"closes by another button", 4711, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    g_sent.clear();
    HE* a = Made(he_RequestBeleidigung(insulter->id, player->id));
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    EXPECT_EQ(a->phase, 1);
    EXPECT_TRUE(player->flags & HE_FLAG_DUELL);
    // The question is an action of its own beside the insult: it shows the form and carries the
    // answer back, and must be gone after any click while the insult may live on.
    std::vector<HE*> msgs = hew::World::Of(HE_BELEIDIGUNG_MSG);
    ASSERT_EQ(msgs.size(), 1u);
    HE* m = msgs[0];
    // The question enters the event bar only when it runs, so it needs a pass before there is a
    // form to click.
    Step();
    ASSERT_EQ(m->phase, 1);
    Click(m, k.button);
    Pump();
    EXPECT_TRUE(hew::World::Of(HE_BELEIDIGUNG_MSG).empty());
    if (k.phase_after < 0) {
      Minutes(3);
      EXPECT_FALSE(Live(serial));
      EXPECT_EQ(Favour(insulter, player), -20);
      EXPECT_FALSE(player->flags & HE_FLAG_DUELL);
      continue;
    }
    ASSERT_TRUE(Live(serial));
    EXPECT_EQ(a->phase, k.phase_after);
    EXPECT_TRUE(player->flags & HE_FLAG_DUELL);
    Next(a); // 6:30 next day: the duel, or the end of the unanswered insult
    EXPECT_EQ(Of(39).size(), k.phase_after == 2 ? 1u : 0u);
    Minutes(3);
    EXPECT_FALSE(Live(serial));
    EXPECT_FALSE(player->flags & HE_FLAG_DUELL);
    EXPECT_FALSE(insulter->flags & HE_FLAG_DUELL);
  }
}

// ---- pamphlets ----

TEST_F(Justiz, AtMostFourPamphletsAndAProtectedTargetRefusesThem) {
  gm_Character* target = people[0];
  std::vector<int32_t> serials;
  // Five different writers, so it is the target's limit that stops the fifth pamphlet and not a
  // rule on one writer.
  for (int i = 0; i < 5; ++i) {
    HE* p = Made(he_RequestPamphlet(people[1 + i]->id, target->id));
    ASSERT_NE(p, nullptr);
    serials.push_back(p->serial);
  }
  Minutes(1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Live(serials[size_t(i)])) << i;
  EXPECT_FALSE(Live(serials[4]));
  int32_t count = -1;
  EXPECT_EQ(he_CheckPamphlet(people[1], target, &count), 0);
  // An hour's visits: the favour of the target towards up to 16 readers, never himself.
  const size_t before = Of(27).size();
  HE* first = he_FindSerial(serials[0]);
  ASSERT_NE(first, nullptr);
  // The walk over the readers normally starts and strides by values of its own. Slot 0 and stride
  // 1 make the hour cover slots 0 to 15, so the number of changes can be foretold.
  he_SetData32(first, he_pamph::SLOT, 0);
  he_SetData32(first, he_pamph::STRIDE, 1);
  Next(first);
  const std::vector<Sent> changes = Of(27);
  EXPECT_EQ(changes.size() - before, 7u); // slots 0 to 15: the player and six persons but the target
  EXPECT_EQ(he_GetData32(first, he_pamph::SLOT), 16);
  // Each visited slot counts against the remaining visits, also when it is empty or the target's
  // own: 768 - 16 = 752, although only seven changes were sent.
  EXPECT_EQ(he_GetData32(first, he_pamph::LEFT), 768 - 16);
  for (size_t i = before; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].w[0], +target->id);
    EXPECT_NE(changes[i].w[1], +target->id);
    EXPECT_GE(changes[i].w[2], 1);
  }
  for (int32_t s : serials)
    if (HE* p = he_FindSerial(s)) he_Free(p);

  // Stands in for the item lookup and says that the person in slot 2, the target, carries the
  // protection against pamphlets.
  gm_Hook.ob_HasActiveItem = [](const gm_Character* p, int prototype) {
    return int(prototype == HE_PROT_PAMPHLET_SCHUTZ && p && p->slot == 2);
  };
  HE* p = Made(he_RequestPamphlet(player->id, target->id));
  ASSERT_NE(p, nullptr);
  const int32_t serial = p->serial;
  // The writing counts as a crime at once, even though the protected target makes the pamphlet end
  // soon after.
  EXPECT_EQ(Crimes(3, player), 1);
  Minutes(2);
  EXPECT_FALSE(Live(serial));
}

TEST_F(Justiz, APamphletRunsADayAndEndsWhenItsTargetIsGone) {
  gm_Character* target = people[0];
  HE* p = Made(he_RequestPamphlet(player->id, target->id));
  ASSERT_NE(p, nullptr);
  const int32_t serial = p->serial;
  int runs = 0;
  // The limit of 30 keeps the loop finite if the pamphlet should not end, and it lies above the 26
  // runs allowed below.
  while (Live(serial) && runs < 30) {
    Next(p);
    ++runs;
  }
  EXPECT_FALSE(Live(serial));
  EXPECT_GE(runs, 24);
  EXPECT_LE(runs, 26);
  HE* q = Made(he_RequestPamphlet(player->id, target->id));
  ASSERT_NE(q, nullptr);
  const int32_t gone = q->serial;
  // The target vanishes after the pamphlet was accepted, so its next run has to notice the missing
  // person by itself.
  target->slot = GM_SLOT_NONE;
  Next(q);
  Minutes(3);
  EXPECT_FALSE(Live(gone));
  target->slot = 2;
}

// ---- hostile type data from a peer's request ----

TEST_F(Justiz, UnknownPersonsAndTextIdsInAPeersTypeDataTakeTheMissingPath) {
  // Each case gives byte offsets in the type data and the values put there: ids that belong to no
  // person, negative ids, and a person set against himself.
  struct Case {
    uint8_t type;
    std::vector<std::pair<int, int32_t>> words;
  };
  const int32_t v = people[0]->id, me = player->id;
  const Case cases[] = {
      {HE_DROHEN, {{0, 99999}, {4, me}}},
      {HE_DROHEN, {{0, v}, {4, v}}},
      {HE_FURCHT_EINFLOESSEN, {{0, me}, {4, -7}}},
      {HE_ERPRESSUNG, {{0, me}, {4, INT32_MIN}}},
      {HE_BELEIDIGUNG, {{0, me}, {4, 12345}}},
      {HE_PAMPHLET, {{16, -1}}},
      {HE_PROZESS, {{0, me}, {4, 31337}}},
      {HE_ANSCHWAERZEN_MSG, {{0, v}, {4, me}, {8, 424242}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.type));
    g_sent.clear();
    const uint8_t flags = k.type == HE_ANSCHWAERZEN_MSG ? HE_FLAG_RESTRICTED : HE_FLAG_DECIDING;
    HE* a = Raw(k.type, player, flags, k.words);
    // The request may be turned down outright, which gives no action. Both that and an action that
    // ends by itself pass, as long as no favour change or other listed command was sent.
    const int32_t serial = a ? a->serial : -1;
    Minutes(4);
    EXPECT_FALSE(serial >= 0 && Live(serial));
    EXPECT_TRUE(Of(27).empty());
    EXPECT_TRUE(Of(25).empty());
    EXPECT_TRUE(Of(34).empty());
  }
  // Text ids outside their ranges, and a pamphlet's walk and talent overwritten by a change.
  HE_request r = he_NewRequest(HE_BELEIDIGUNG, me, HE_FLAG_DECIDING);
  // The insult's data holds the insulter at 0, the insulted at 4 and two 16-bit text ids at 8 and
  // 10, which is why the pair is copied as four bytes.
  std::memcpy(r.data, &people[1]->id, 4);
  std::memcpy(r.data + 4, &me, 4);
  const uint16_t bad[2] = {65535, 6509};
  std::memcpy(r.data + 8, bad, 4);
  HE* insult = Made(cm_RequestAllocHE(&r));
  ASSERT_NE(insult, nullptr);
  std::vector<HE*> msgs = hew::World::Of(HE_BELEIDIGUNG_MSG);
  ASSERT_EQ(msgs.size(), 1u);
  Step(); // shown with the first text of each range, no read beyond the texts
  EXPECT_EQ(msgs[0]->phase, 1);
  HE* p = Made(he_RequestPamphlet(me, people[2]->id));
  ASSERT_NE(p, nullptr);
  // These values are written into the live action, past any check made when it was created: a
  // negative slot, a stride that may not suit the walk, a huge remainder and a talent that is no
  // number. Comparisons with NaN are false, so a plain test against a lower bound would let it
  // through, yet each change sent must still be at least 1.
  he_SetData32(p, he_pamph::SLOT, -5);
  he_SetData32(p, he_pamph::STRIDE, 384);
  he_SetData32(p, he_pamph::LEFT, INT32_MAX);
  he_SetDataFloat(p, he_pamph::TALENT, std::nanf(""));
  g_sent.clear();
  Next(p);
  for (const Sent& s : Of(27)) EXPECT_GE(s.w[2], 1);
}

} // namespace

// ---- the demo data ----

namespace {

// Runs on the demo data instead of the files the other fixture writes, to prove that what the
// handlers show is really there.
struct JustizDemoData : D2Test {
  void SetUp() override {
    D2Test::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(reopen_on(VOBRA_GAMEDATA_BASE));
  }
  void TearDown() override {
    d2_ResetForms();
    txt_Reset();
    vfs_exit(0);
    D2Test::TearDown();
  }
};

TEST_F(JustizDemoData, HoldsEveryTextFormAndIconOfTheCourtAndThePressure) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {4973, 4976, 4982, 4983, 4984, 6491, 6492, 6493, 6500, 6504, 6505,
                              6529, 6530, 6531, HE_TXT_PRANGER, 7319, 7320, 7321, 7322};
  // With these two ranges of 5 and 20 the list comes to 44 ids.
  for (int32_t id = 6091; id <= 6095; ++id) ids.push_back(id);
  for (int32_t id = 6507; id <= 6526; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    // Stops the test on a missing text, since the next line reads its first character.
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  struct Form {
    const char* name;
    int windows;
  };
  // The window counts are those of the small forms the other fixture builds, so both describe the
  // same minimum: a frame and a text, or a frame with head, card and text.
  for (const Form& f : {Form{"Berufe\\Messagebox_Meisterpruefung", 2}, Form{"Special\\Beleidigung", 4}}) {
    SCOPED_TRACE(f.name);
    const int32_t form = d2_LoadForm(0, 0, f.name);
    ASSERT_GT(form, 0);
    EXPECT_GE(d2_GetForm(form)->window_count, f.windows);
    // Bit 1 stands for a confirm button and bit 2 for a close button in this form, so 3 means that
    // both are there, however often each occurs.
    int found = 0;
    for (int32_t i = 0; i < D2_MAX_OBJS; ++i) {
      const d2_Obj& o = d2_Objs[i];
      if (o.in_use && o.form == d2_GetForm(form) && o.button && (o.id == HE_CLICK_CONFIRM || o.id == HE_CLICK_CLOSE))
        found |= o.id == HE_CLICK_CONFIRM ? 1 : 2;
    }
    EXPECT_EQ(found, 3);
    d2_CloseForm(form);
  }
  for (int32_t entry : {1412, 1416, 1422}) {
    SCOPED_TRACE(entry);
    // The entry is used as an index just below, so a short archive must stop the test here.
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_TRUE(d2_IsGfxKind(d2_FileObjs[entry].kind));
    EXPECT_NE(d2_GetGfx(entry), nullptr);
  }
}

} // namespace
