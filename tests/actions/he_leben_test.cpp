// A person's life and death in a small model: the lover's favour and action points, the
// illness sweep's chance and stride, healing in a bed, the heir, and the killing, after which
// no table names the dead person where he could act or be acted on.
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

#include "actions/handlers/he_leben.h"
#include "actions/he_apevent.h"
#include "ai/ai_antworten.h"
#include "ai/ai_persons.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_ex_fields.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm_gebaeude.h"
#include "platform/rnd.h"
#include "scripts/cut.h"
#include "scripts/evt_commands.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/model_records.h"
#include "town/ew_persons.h"

namespace {

// Prototype numbers that Prototypes() fills in. The two homes get the same bed and slot value and
// differ in the class passed to fx_SetGebaeude, 2 against 11, so a differing result comes from the
// class.
constexpr int kHaus = 60, kHaus2 = 61, kWerk = 62, kBett = 73;

int g_falls = 0;
// Figures for persons who need one without the 3D engine. They are static, so the stub for
// ch_Delete releases nothing.
ch_Character g_figures[8];

// Small world for the person actions. Tests build a person with Alive(), start an action with
// Make() and drive the clock with Next() or Minutes(); both run the scheduler and then the
// commands it sent.
class Leben : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetObjekt(s, kBett, 2, "Bett");
    for (int p : {kHaus, kHaus2}) {
      gm_GebaeudeProt* h = fx_SetGebaeude(s, p, p == kHaus ? 2 : 11, "Haus");
      fx_AddSlot(h, kBett, true);
      h->slot_art[0] = 8;
      h->slot_wert[0] = 50;
    }
    fx_AddSlot(fx_SetGebaeude(s, kWerk, 21, "Werk"), kBett, true);
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    cut_Init();
    g_falls = 0;
    d3_Hook.ch_AddPlayAnim = [](ch_Character*, const char* anim, int32_t) {
      // Counts the fall to the ground and lets other animations pass uncounted.
      if (std::strcmp(anim, "bewegung/zu_boden_sinken") == 0) ++g_falls;
      return int32_t(1);
    };
    d3_Hook.ch_AbortActions = [](ch_Character*) {};
    d3_Hook.ch_Delete = [](ch_Character*) { return int32_t(0); };
    for (ch_Character& f : g_figures) {
      std::memset(&f, 0, sizeof f);
      f.script_id = -1;
    }
    player->active = stadt->active = 1;
    gm_CurrentDate = {3, 8, 0, 0};
  }
  void TearDown() override {
    // Figures are taken off while the stubs are still in place, so no person goes into the base
    // teardown with a pointer into g_figures.
    for (gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE) gm_SetCharFigur(&c, nullptr);
    cut_Init();
    d3_ResetHooks();
    World::TearDown();
  }
  // Brings a person into a known state: active, without relatives (-1 is an empty entry), without
  // flags or illness, and with a vitality modifier of 0, which means full health. Loops call it
  // again for the same slot to undo what the previous case left.
  gm_Character* Alive(uint16_t slot, uint8_t kind, uint16_t age = 30) {
    gm_Character* p = Mensch(slot, kind);
    p->active = 1;
    p->age = age;
    for (int r = 0; r < 8; ++r) p->verwandte[r] = -1;
    p->flags = 0;
    p->zustand = 0;
    SetModifier(p, 0);
    return p;
  }
  // The words are pairs of byte offset and value for the type data; what is not named stays 0. The
  // pump runs before the return, so the action may already have ended: take the serial at once and
  // test with Live().
  HE* Make(uint8_t type, const gm_Character* person, uint8_t flags, std::vector<std::pair<int, int32_t>> words,
           int32_t owner = -1) {
    HE_request r;
    std::memset(&r, 0, sizeof r);
    r.type = type;
    r.person_id = person ? person->id : -1;
    r.owner = owner;
    r.flags = flags;
    r.start_date = gm_CurrentDate;
    for (int32_t& p : r.participant) p = -1;
    for (auto [at, v] : words) std::memcpy(r.data + at, &v, 4);
    HE* a = he_Create(&r);
    Pump();
    return a;
  }
  // The clock one second past the action's next run, and one pass of the runner.
  static void Next(const HE* a) {
    gm_CurrentDate = a->next_run;
    gm_AddTime(&gm_CurrentDate, 0, 0, 1);
    he_RunScheduled();
    Pump();
  }
  static void Minutes(int32_t n) {
    // Goes minute by minute, not in one jump, so the commands sent in one minute have taken effect
    // before the next pass of the runner.
    for (int32_t i = 0; i < n; ++i) {
      gm_AddTime(&gm_CurrentDate, 0, 1, 0);
      he_RunScheduled();
      Pump();
    }
  }
  static bool Live(uint8_t type, int32_t serial) {
    const HE* a = he_FindSerial(serial);
    return a && a->type == type;
  }
  static int32_t Modifier(const gm_Character* p) {
    int32_t v;
    // The modifier is reached by its byte offset in the record; copying the bytes avoids reading
    // through a cast int pointer.
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + GM_CHR_VITALITY_MOD, 4);
    return v;
  }
  static void SetModifier(gm_Character* p, int32_t v) {
    std::memcpy(reinterpret_cast<uint8_t*>(p) + GM_CHR_VITALITY_MOD, &v, 4);
  }
  static int ApEvents(uint16_t slot) {
    int n = 0;
    for (const he_ApEvent& e : he_ApEvents)
      if (!he_ApEventFree(&e) && e.person == slot) ++n;
    return n;
  }
};

// ---- the lover ----

TEST_F(Leben, ALoverCostsFavourByTheDaysAndHowItEnds) {
  struct Case {
    const char* how;
    int days, extra_steps;
    int8_t favour;
  };
  // Every row starts at the 50 the relationship grants. Ending it costs 10 plus 5 for each day: 4
  // days cost 30, and the extra step makes it 5 days and 35. A suitor who disappears costs double,
  // 60.
  const Case cases[] = {
      {"ended by the suitor", 4, 0, 50 - 30},
      {"the suitor disappears", 4, 0, 50 - 60},
      {"an extra step of the dialog", 4, 1, 50 - 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The action points are counted from zero in each case; events left by the case before would
    // be added to them.
    he_ClearApEvents();
    gm_Character* lover = Alive(2, 3);
    lover->sex = 1;
    lover->flags = 0;
    gm_GunstMatrix[player->slot][lover->slot] = 0;
    HE* a = Make(111, player, HE_FLAG_DECIDING, {{0, +player->id}, {4, +lover->id}});
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    EXPECT_TRUE(lover->flags & HE_FLAG_GELIEBTE);
    EXPECT_EQ(gm_GunstMatrix[player->slot][lover->slot], 50);
    while (he_GetData32(a, 8) < c.days) Next(a);
    for (int i = 0; i < c.extra_steps; ++i) {
      // The dialog's extra step: at once, one more day and action point.
      he_SetPhase(a, 3);
      a->next_run = gm_CurrentDate;
      Minutes(2);
      EXPECT_EQ(he_GetData32(a, 8), c.days + i + 1);
    }
    // One action point event for each day and one for each extra step, all booked on the suitor
    // and not on the lover.
    EXPECT_EQ(ApEvents(player->slot), c.days + c.extra_steps);
    if (std::strcmp(c.how, "the suitor disappears") == 0) {
      // The check must leave the phase alone while the suitor is active. After he is set inactive,
      // the scheduled run has to find out by itself.
      he_CheckCharacter(a); // still there
      EXPECT_EQ(a->phase, 0);
      player->active = 0;
      a->next_run = gm_CurrentDate;
      Minutes(1);
      // The player is shared by the cases and must be active again for the next one.
      player->active = 1;
    } else {
      he_SetPhase(a, 1);
      a->next_run = gm_CurrentDate;
      Minutes(1);
      Minutes(3);
    }
    EXPECT_FALSE(Live(111, serial));
    EXPECT_FALSE(lover->flags & HE_FLAG_GELIEBTE);
    EXPECT_EQ(gm_GunstMatrix[player->slot][lover->slot], c.favour);
  }
}

// The day counter comes with the deciding machine's action data: a crafted one costs no more
// than the whole favour and counts on without overflowing.
TEST_F(Leben, ALoversDayCounterFromAPeerIsTakenInRange) {
  struct Case {
    int32_t days;
    int8_t favour;
  };
  // A negative counter is taken as 0 days, which leaves the basic cost of 10. INT32_MAX costs so
  // much that the favour stops at its lower limit.
  const Case cases[] = {{-814213599, 50 - 10}, {-1, 50 - 10}, {INT32_MAX, -CM_GUNST_MAX}, {INT32_MIN, 50 - 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    gm_Character* lover = Alive(2, 3);
    lover->flags = 0;
    gm_GunstMatrix[player->slot][lover->slot] = 0;
    HE* a = Make(111, player, HE_FLAG_DECIDING, {{0, +player->id}, {4, +lover->id}});
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    he_SetData32(a, 8, c.days);
    // A pass need not complete a day, so the loop goes on until the counter changes, for five
    // passes at the most.
    for (int i = 0; i < 5 && he_GetData32(a, 8) == c.days; ++i) Next(a); // a day passes
    EXPECT_GE(he_GetData32(a, 8), 1);
    // The bounds show that a negative counter restarts near 0 and that INT32_MAX is brought down
    // before the day is added, instead of wrapping round.
    EXPECT_LE(he_GetData32(a, 8), 101);
    // The passing day has already corrected the counter, so the crafted value is put in again to
    // test the ending on its own.
    he_SetData32(a, 8, c.days);
    he_SetPhase(a, 1);
    a->next_run = gm_CurrentDate;
    Minutes(1);
    Minutes(3);
    EXPECT_FALSE(Live(111, serial));
    EXPECT_EQ(gm_GunstMatrix[player->slot][lover->slot], c.favour);
  }
}

TEST_F(Leben, ALoverTakenOrUnknownEndsTheRelationshipAtOnce) {
  gm_Character* taken = Alive(2, 3);
  taken->flags = HE_FLAG_GELIEBTE;
  // Three lovers who cannot be taken: one who already carries the flag, an id nobody has, and the
  // suitor himself.
  for (int32_t lover : {taken->id, int32_t(4711), player->id}) {
    HE* a = Make(111, player, HE_FLAG_DECIDING, {{0, +player->id}, {4, lover}});
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    Minutes(3);
    EXPECT_FALSE(Live(111, serial)) << lover;
  }
  // The 50 points of a new relationship must not be granted when it is turned away.
  EXPECT_EQ(gm_GunstMatrix[player->slot][taken->slot], 0);
}

// ---- the illness sweep ----

TEST_F(Leben, AHomeLowersTheIllnessChanceByItsClass) {
  gm_GebaeudeInst* haus = fx_Building(kHaus, player);
  gm_GebaeudeInst* haus2 = fx_Building(kHaus2, player);
  ASSERT_EQ(eval_CalcKapazitaet(haus, 8, 1), 50);
  struct Case {
    const gm_GebaeudeInst* home;
    // Both homes have a capacity of 50, yet kHaus takes 12.5 off the 20 and leaves 7.5, while
    // kHaus2 brings the chance down to 0.
    float chance;
  } const cases[] = {{nullptr, 20.0f}, {haus, 20.0f - 12.5f}, {haus2, 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(he_IllnessChance(20.0f, c.home), c.chance);
}

TEST_F(Leben, TheSweepTestsTwelvePersonsEveryHalfHourAndOnlyItsStridesSlots) {
  for (uint16_t s = 2; s < 62; ++s) Alive(s, 3);
  HE* a = Make(112, player, HE_FLAG_RESTRICTED, {});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(int(a->next_run.hour), 10);
  // Setting stride and cursor by hand makes the sweep predictable: from slot 0 in steps of 3 it
  // meets multiples of 3.
  he_SetData32(a, 4, 3); // the stride 3 from slot 0
  he_SetData32(a, 0, 0);
  std::vector<int> hours;
  const uint32_t shared = rnd_GetState(); // every draw is this machine's own
  // Sixteen half-hour runs from 10:00 to 17:30 make a day, so 64 runs take four days, rounds 3 to
  // 6, and test 64 x 12 = 768 slots.
  for (int run = 0; run < 64; ++run) {
    Next(a);
    if (run < 16) hours.push_back(gm_CurrentDate.hour * 100 + gm_CurrentDate.minute);
    // The last run is left out because it completes the sweep, and the count no longer follows the
    // formula there.
    if (run < 63) EXPECT_EQ(he_GetData32(a, 8), 12 * (run + 1));
  }
  EXPECT_EQ(rnd_GetState(), shared);
  EXPECT_EQ(hours.front(), 1000);
  EXPECT_EQ(hours.back(), 1730);
  EXPECT_EQ(gm_CurrentDate.round, 3 + 3); // four days
  EXPECT_EQ(he_GetData32(a, 4), 0);       // drawn afresh next time
  EXPECT_EQ(int(a->next_run.round), 7);
  int ill_on = 0, ill_off = 0;
  // Of the slots 2 to 61, twenty are multiples of 3. Illness is a matter of chance, so the test
  // asks for at least one ill person among them and for none among the others.
  for (uint16_t s = 2; s < 62; ++s)
    if (gm_Characters[s].zustand) ++(s % 3 == 0 ? ill_on : ill_off);
  EXPECT_GT(ill_on, 0);
  EXPECT_EQ(ill_off, 0);
}

TEST_F(Leben, TheDaysSweepIsRequestedForThisMachineOnly) {
  gm_ResetHooks();
  HE* a = Make(112, player, HE_FLAG_RESTRICTED, {});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->flags & (HE_FLAG_DECIDING | HE_FLAG_FOLLOWER), 0);
  // The sum is taken with the action in the table and again after freeing it; equal sums mean it
  // never counted.
  const uint32_t crc = he_StateCrc();
  he_Free(a);
  EXPECT_EQ(he_StateCrc(), crc); // restricted: not in the shared sum
}

// ---- healing ----

TEST_F(Leben, HealingGivesFivePointsEveryTenMinutesUntilHealthyOrSpent) {
  struct Case {
    int32_t modifier;
    int steps;
    // -500 gains 40 x 5 = 200 and stops at -300 because the treatment is spent. -120 needs 14 x 5
    // = 70 to reach -50, where a patient counts as healthy; one who starts at -50 gets no step.
    int32_t after;
  } const cases[] = {{-500, 40, -300}, {-50, 0, -50}, {-120, 14, -50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifier);
    gm_Character* patient = Alive(3, 3);
    SetModifier(patient, c.modifier);
    gm_GebaeudeInst* arzt = fx_Building(kHaus2, player);
    HE* a = Make(108, player, HE_FLAG_RESTRICTED, {{0, +patient->id}, {24, -1}}, arzt->id);
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    int steps = 0;
    for (int guard = 0; guard < 100 && Live(108, serial); ++guard) {
      const int32_t before = Modifier(patient);
      Next(a);
      // A run may pass without healing, as the last one does when it ends the action, so steps are
      // counted by the change in the modifier.
      if (Modifier(patient) != before) {
        EXPECT_EQ(Modifier(patient) - before, 5);
        ++steps;
      }
    }
    EXPECT_FALSE(Live(108, serial));
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(Modifier(patient), c.after);
  }
}

// ---- the heir ----

TEST_F(Leben, TheHeirIsTheSpouseUnlessKindFiveThenAGrownChild) {
  struct Case {
    const char* what;
    uint8_t kind;
    bool spouse, spouse_excluded;
    uint16_t child_age;
    int heir; // 0 none, 1 spouse, 2 child
  } const cases[] = {
      {"spouse first", 3, true, false, 15, 1},
      {"an excluded spouse", 3, true, true, 15, 2},
      {"kind 5 passes to the child", 5, true, false, 15, 2},
      {"a child of 11 is too young", 3, false, false, 11, 0},
      {"kind 5 without a grown child", 5, true, false, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Character* dying = Alive(2, c.kind);
    gm_Character* spouse = Alive(3, 2);
    gm_Character* child = Alive(4, 3, c.child_age);
    // The flag 0x04 excludes the spouse, so the choice moves on to the child.
    spouse->flags = c.spouse_excluded ? 0x04 : 0;
    if (c.spouse) {
      dying->verwandte[0] = spouse->id;
      spouse->verwandte[0] = dying->id;
    }
    dying->verwandte[3] = child->id;
    child->verwandte[1] = dying->id;
    const gm_Character* heir = ai_WaehleNachfolger(dying);
    EXPECT_EQ(heir, c.heir == 1 ? spouse : c.heir == 2 ? child : nullptr);
    Pump();
    // Relatives are cut loose in one case: kind 5 with no heir. A person of another kind without
    // an heir keeps his links, as the child of 11 shows.
    const bool unlinked = c.kind == 5 && !heir;
    EXPECT_EQ(spouse->verwandte[0] == -1, unlinked || !c.spouse);
    EXPECT_EQ(child->verwandte[1] == -1, unlinked);
  }
}

// ---- death ----

TEST_F(Leben, VitalityAtZeroRequestsOneKillingAndASecondIsIgnored) {
  gm_Character* p = Alive(2, 3);
  EXPECT_FLOAT_EQ(ew_GetGesundheit(p), 1.0f);
  // Full vitality is 1000, so -400 leaves 600. The new value is returned at once, but the modifier
  // in the record changes when the command runs, hence the pump before it is read.
  EXPECT_FLOAT_EQ(ew_ChangeVitalitaet(p->slot, -400.0f), 600.0f);
  Pump();
  EXPECT_EQ(Modifier(p), -400);
  EXPECT_FLOAT_EQ(ew_GetGesundheit(p), 0.6f);
  // Using up the last 600 requests the killing, and after the pump the person is inactive. Later
  // changes return -1, and a second killing adds no action.
  EXPECT_FLOAT_EQ(ew_ChangeVitalitaet(p->slot, -600.0f), 0.0f);
  Pump();
  EXPECT_EQ(p->active, 0);
  EXPECT_EQ(ew_ChangeVitalitaet(p->slot, -1.0f), -1.0f); // dead already
  EXPECT_EQ(Of(114).size(), 1u);
  Make(114, p, HE_FLAG_DECIDING, {{0, +p->id}});
  EXPECT_EQ(Of(114).size(), 1u);
  // The town person is exempt: the call is refused with -1 however large the loss.
  EXPECT_EQ(ew_ChangeVitalitaet(stadt->slot, -5000.0f), -1.0f);
}

TEST_F(Leben, APersonInACutsceneFallsOnlyAfterIt) {
  gm_Character* p = Alive(2, 3);
  gm_SetCharFigur(p, &g_figures[2]);
  cut_SetCharacterCutscene(p, 17);
  HE* a = Make(114, p, HE_FLAG_DECIDING, {{0, +p->id}});
  ASSERT_NE(a, nullptr);
  // While the cutscene holds the person, the killing keeps coming back in phase 0 without playing
  // the fall.
  for (int i = 0; i < 6; ++i) Next(a);
  EXPECT_EQ(a->phase, 0);
  EXPECT_EQ(g_falls, 0);
  cut_SetCharacterCutscene(p, -1);
  for (int i = 0; i < 3; ++i) Next(a);
  EXPECT_EQ(g_falls, 1);
}

TEST_F(Leben, AHeadRevivedInHisDeathCutsceneLivesOn) {
  for (bool revived : {true, false}) {
    SCOPED_TRACE(revived);
    cut_Init();
    gm_Character* head = Alive(2, 6);
    // The head is already inactive when the killing starts, so setting active to 1 later is what
    // revives him.
    head->active = 0;
    HE* a = Make(114, head, HE_FLAG_DECIDING, {{0, +head->id}});
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    while (Live(114, serial) && a->phase != 7) Next(a);
    // In phase 7 the killing waits for the death cutscene, whose id it keeps at offset 4. The test
    // then ends that wait in one of two ways: the head becomes active, or the cutscene is freed.
    ASSERT_EQ(a->phase, 7);
    cut_Cutscene* c = cut_FindCutscene(he_GetData32(a, 4));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(int(c->type), 8);
    EXPECT_EQ(+c->master, +head->id);
    EXPECT_EQ(+c->teilnehmer[0], +head->id);
    if (revived) head->active = 1;
    else cut_FreeCutscene(c->id);
    for (int i = 0; i < 8 && Live(114, serial); ++i) Next(a);
    EXPECT_FALSE(Live(114, serial));
    // A revived head keeps kind 6. Otherwise he becomes kind 15, the kind of a dead person whose
    // record is kept.
    EXPECT_EQ(head->kind, revived ? 6 : 15);
  }
}

// After the killing, nothing names the dead person where he could act or be acted on.
TEST_F(Leben, ADeathLeavesTheDeadPersonNowhere) {
  // The first pass removes the record completely and the grown child inherits. In the second the
  // dead man is the player's father, so his record is kept and the player inherits.
  for (bool full : {true, false}) {
    SCOPED_TRACE(full);
    he_FreeAll();
    gm_Character* dead = Alive(2, 3);
    gm_Character* child = Alive(3, 3, 20);
    gm_Character* other = Alive(4, 3);
    gm_Character* lover = Alive(5, 3);
    dead->verwandte[3] = child->id;
    child->verwandte[1] = dead->id;
    if (!full) { // the player's father stays for the family tree
      player->verwandte[1] = dead->id;
      dead->verwandte[3] = -1;
      dead->verwandte[4] = player->id;
      player->age = 30;
    }
    gm_SetCharFigur(dead, &g_figures[2]);
    gm_GebaeudeInst* runs = fx_Building(kWerk, dead);
    gm_GebaeudeInst* owns = fx_Building(kWerk, dead);
    // One building is owned and operated by the dead person, the other is operated by someone
    // else. The heir must get both, but the other operator must stay.
    owns->betreiber = other->slot;
    // Id and slot are copied because the record may be gone when they are compared.
    const int32_t dead_id = dead->id;
    const uint16_t slot = dead->slot;
    // The dead person is the suitor in one relationship and the lover in the other, so both ends
    // of the action are tested.
    Make(111, dead, HE_FLAG_DECIDING, {{0, +dead->id}, {4, +lover->id}});
    Make(111, other, HE_FLAG_DECIDING, {{0, +other->id}, {4, +dead->id}});
    Minutes(5);
    EXPECT_EQ(Of(111).size(), 2u);
    ASSERT_FLOAT_EQ(ew_ChangeVitalitaet(dead->slot, -2000.0f), 0.0f);
    Pump();
    // Waits up to a day for the killing to finish, then a few minutes more for what it leaves to
    // be done.
    for (int i = 0; i < 24 * 60 && !Of(114).empty(); i += 10) Minutes(10);
    Minutes(5);
    EXPECT_TRUE(Of(114).empty());
    gm_Character* heir = full ? child : player;
    // Actions and their participants.
    for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
      const HE* a = he_OrderAt(rank);
      EXPECT_NE(+a->character_id, dead_id) << int(a->type);
      for (int i = 0; i < HE_PARTICIPANTS; ++i) EXPECT_NE(a->participant[i], dead_id);
      if (a->type == 111) ADD_FAILURE() << "a lover action outlived the death";
    }
    // Buildings: owner and operator.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
      const gm_GebaeudeInst& g = lpGebaeudeINST[i];
      if (!g.prototype) continue;
      EXPECT_NE(+g.besitzer, slot);
      EXPECT_NE(+g.betreiber, slot);
    }
    EXPECT_EQ(+runs->besitzer, +heir->slot);
    EXPECT_EQ(+owns->besitzer, +heir->slot);
    EXPECT_EQ(+owns->betreiber, +other->slot);
    EXPECT_FALSE(lover->flags & HE_FLAG_GELIEBTE);
    // The record, the relatives and the figure.
    EXPECT_EQ(gm_GetCharFigur(dead), nullptr);
    // Looked up by id and not through the old pointer, which still points at the slot whether or
    // not the person exists.
    gm_Character* record = gm_FindCharacter(dead_id);
    if (full) {
      EXPECT_EQ(record, nullptr);
      for (const gm_Character& c : gm_Characters)
        for (int r = 0; r < 8; ++r) EXPECT_TRUE(c.slot == GM_SLOT_NONE || c.verwandte[r] != dead_id);
    } else {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->kind, 15);
      EXPECT_EQ(record->active, 0);
      EXPECT_EQ(+player->verwandte[1], dead_id);
    }
    // Clears the slots the persons used, so the second pass starts without relatives from the
    // first.
    for (uint16_t s = 2; s < 6; ++s) gm_RemoveCharacter(s, 1);
  }
}

} // namespace

namespace {

// Ids and cursors in type data may come from a peer: an unknown one ends the action, a
// cursor or stride out of range is drawn afresh.
TEST_F(Leben, UnknownIdsEndTheActionAndCraftedCursorsAreRedrawn) {
  gm_GebaeudeInst* haus = fx_Building(kHaus2, player);
  gm_Character* p = Alive(2, 3);
  struct Case {
    uint8_t type;
    uint8_t flags;
    std::vector<std::pair<int, int32_t>> words;
    int32_t owner;
    const gm_Character* person;
  } const cases[] = {
      {108, HE_FLAG_RESTRICTED, {{0, 4711}, {24, -1}}, +haus->id, player},
      {108, HE_FLAG_RESTRICTED, {{0, +p->id}, {24, 999999}}, 4711, player},
      {110, HE_FLAG_DECIDING, {{8, 4711}}, -1, player},
      {110, HE_FLAG_DECIDING, {{8, -1}}, -1, player},
      {111, HE_FLAG_DECIDING, {{0, +player->id}, {4, -7}}, -1, player},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    HE* a = Make(c.type, c.person, c.flags, c.words, c.owner);
    // Creation may refuse the request outright. The serial is then -1, which no live action has,
    // so both ways of ending pass the test.
    const int32_t serial = a ? a->serial : -1;
    Minutes(5);
    EXPECT_FALSE(Live(c.type, serial));
  }
  // A killing of nobody is refused at once.
  HE_request r;
  // Filled in by hand because Make() takes its id from an existing person.
  std::memset(&r, 0, sizeof r);
  r.type = 114;
  r.person_id = 4711;
  r.owner = -1;
  r.flags = HE_FLAG_DECIDING;
  he_Create(&r);
  EXPECT_TRUE(Of(114).empty());
  // The sweep with a cursor and stride out of range.
  for (int32_t bad : {-5, 768, 100000, INT32_MIN}) {
    HE* s = Make(112, player, HE_FLAG_RESTRICTED, {});
    ASSERT_NE(s, nullptr);
    he_SetData32(s, 0, bad);
    he_SetData32(s, 4, bad);
    Next(s);
    const int32_t stride = he_GetData32(s, 4), cursor = he_GetData32(s, 0);
    EXPECT_NE(std::find(std::begin(HE_ILLNESS_STRIDES), std::end(HE_ILLNESS_STRIDES), stride),
              std::end(HE_ILLNESS_STRIDES));
    EXPECT_TRUE(cursor >= 0 && cursor < GM_MAX_CHARACTERS) << cursor;
    // The same run that redraws the values still tests its twelve persons.
    EXPECT_EQ(he_GetData32(s, 8), 12);
    he_Free(s);
  }
}

TEST_F(Leben, ASoldResidenceGetsANewcomerWhoTakesItOverForTheAskingPrice) {
  for (int32_t price : {0, 500}) {
    SCOPED_TRACE(price);
    gm_Character* seller = Alive(2, 3);
    gm_GebaeudeInst* haus = fx_Building(kHaus, seller);
    HE* a = Make(110, player, HE_FLAG_DECIDING, {{8, +haus->id}, {16, price}});
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    Minutes(5);
    EXPECT_FALSE(Live(110, serial));
    const gm_Character* neu = gm_CharacterAt(haus->betreiber);
    ASSERT_NE(neu, nullptr);
    EXPECT_NE(neu, seller);
    EXPECT_EQ(int(neu->kind), 2);
    EXPECT_TRUE(neu->age >= 22 && neu->age <= 26) << neu->age;
    // The newcomer becomes the operator in both cases. At a price of 0 the seller stays the owner;
    // at 500 the ownership passes to the newcomer too.
    EXPECT_EQ(+haus->besitzer, price ? +neu->slot : +seller->slot);
  }
}

} // namespace
