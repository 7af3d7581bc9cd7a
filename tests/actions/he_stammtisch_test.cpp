// The regulars' table of a tavern and the church service: the five table codes, the evening
// meetings, the table cleared without a landlord, and the morning service with its collection.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "actions/he_persons.h"
#include "actions/he_start.h"
#include "actions/he_stammtisch.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_executors.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "tests/actions/he_world.h"

namespace {

using namespace hew;

constexpr int kTaverne = 61; // class 22
constexpr int kKirche = 60;  // class 7
constexpr int kPredigt = 437;

class Gatherings : public World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    World::Prototypes(s);
    fx_SetGebaeude(s, kTaverne, 22, "Taverne");
    fx_SetGebaeude(s, kKirche, 7, "Kirche");
    fx_SetObjekt(s, GM_STAMMTISCH, 2, "Stammtisch");
    fx_SetObjekt(s, 378, 8, "Wein");
    fx_SetObjekt(s, kPredigt, 2, "Predigt");
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    Texts(HE_TXT_STAMMTISCH_EINNAHME, {"EINNAHME%1G$A %i", "WIRT_BEITRITT", "WIRT_AUSTRITT", "+VOLL", "+LEER",
                                       "NEU", "FREI", "TREFFEN%1G$A %i", "BEITRITT", "AUSTRITT", "AUFGELOEST"});
    gm_Markt& m = gm_Maerkte[0];
    m.waren[0].ware = 377;
    m.waren[0].preis = 10.7f;
    m.waren[1].ware = 378;
    m.waren[1].preis = 5.6f; // the drinks cost 16 together
    a = Mensch(2, 3);
    b = Mensch(3, 6);
    c = Mensch(4, 3);
    d = Mensch(5, 3);
    f = Mensch(6, 6);
    for (gm_Character* p : {player, a, b, c, d, f}) p->active = 1;
    tavern = gm_CreateGebaeude(kTaverne, player->slot);
    ASSERT_NE(tavern, nullptr);
    table = Obj(tavern->id, GM_STAMMTISCH, 1);
  }
  void Seat(std::initializer_list<gm_Character*> who) {
    for (int i = 0; i < GM_STAMMTISCH_IDS; ++i) gm_SetInt32(table->class_data, 4 * i, -1);
    int i = 0;
    for (gm_Character* p : who) gm_SetInt32(table->class_data, 4 * i++, p->id);
  }
  // The messages sent since the serial, as receiver slot and text.
  static std::vector<std::pair<int, std::string>> Messages(int32_t from) {
    std::vector<std::pair<int, std::string>> out;
    for (HE* m : Of(HE_MESSAGEBOX))
      if (m->serial >= from) out.push_back({m->character_slot, Text(m)});
    std::sort(out.begin(), out.end());
    return out;
  }
  static void FreeMessages() {
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
  }
  HE* Action(uint8_t type, int32_t owner) {
    HE_request r;
    memset(&r, 0, sizeof r);
    r.type = type;
    r.flags = HE_FLAG_DECIDING;
    r.person_id = stadt->id;
    r.owner = owner;
    r.start_date = gm_CurrentDate;
    for (int32_t& p : r.participant) p = -1;
    memcpy(r.data, &tavern->id, 4);
    HE* act = he_Create(&r);
    EXPECT_NE(act, nullptr);
    Pump();
    return act;
  }
  gm_Character *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *f = nullptr;
  gm_GebaeudeInst* tavern = nullptr;
  gm_ObjektInst* table = nullptr;
};

using Pair = std::tuple<int32_t, int32_t, int32_t>; // first, second, amount

TEST_F(Gatherings, EachTableCodeInformsAndPaysWhomItShould) {
  const int P = player->slot, B = b->slot, F = f->slot;
  struct Case {
    uint32_t code;
    std::vector<gm_Character*> seated;
    gm_Character* person;
    std::vector<std::pair<int, std::string>> told;
  } cases[] = {
      {cm_FourCC("new "), {a}, nullptr, {{B, "NEU"}, {F, "NEU"}}},
      {cm_FourCC("cler"), {a, b}, nullptr, {{B, "AUFGELOEST"}}},
      {cm_FourCC("join"), {a, b, d}, c, {{P, "WIRT_BEITRITT+VOLL"}, {B, "BEITRITT"}}},
      {cm_FourCC("join"), {a}, c, {{P, "WIRT_BEITRITT"}}},
      {cm_FourCC("leav"), {a, b, c, d}, a, {{P, "WIRT_AUSTRITT"}, {B, "AUSTRITT"}, {F, "FREI"}}},
      {cm_FourCC("leav"), {b}, b, {{P, "WIRT_AUSTRITT+LEER"}}},
      {cm_FourCC("exec"), {a, b}, nullptr, {{P, "EINNAHME$A 32"}, {B, "TREFFEN$A 16"}}},
      {cm_FourCC("exec"), {}, nullptr, {{P, "EINNAHME$A 0"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.code) + " of " + std::to_string(k.seated.size()));
    Seat({});
    for (size_t i = 0; i < k.seated.size(); ++i) gm_SetInt32(table->class_data, 4 * int(i), k.seated[i]->id);
    const int32_t from = he_NextSerial;
    he_StammtischAction(k.code, tavern, table, k.person);
    Pump();
    EXPECT_EQ(Messages(from), k.told);
    FreeMessages();
  }
}

TEST_F(Gatherings, AMeetingPaysTheLandlordAndMembersGrowFond) {
  Seat({a, b, c});
  he_StammtischAction(cm_FourCC("exec"), tavern, table, nullptr);
  std::vector<Pair> paid;
  std::map<std::pair<int32_t, int32_t>, int32_t> fond;
  for (const cm_Command& cmd : Requests()) {
    if (cmd.type == 16) paid.push_back({cm_Get32(&cmd, 16), cm_Get32(&cmd, 20), cm_Get32(&cmd, 29)});
    if (cmd.type == 27) fond[{cm_Get32(&cmd, 16), cm_Get32(&cmd, 20)}] += cm_Get32(&cmd, 24);
  }
  const int32_t L = player->id, A = a->id, B = b->id, C = c->id;
  const std::vector<Pair> want_paid = {{L, A, 16}, {L, B, 16}, {L, C, 16}};
  EXPECT_EQ(paid, want_paid);
  std::map<std::pair<int32_t, int32_t>, int32_t> want;
  for (int32_t m : {A, B, C}) {
    want[{L, m}] = 3;
    want[{m, L}] = 3;
    for (int32_t o : {A, B, C})
      if (o != m) want[{m, o}] = 6;
  }
  EXPECT_EQ(fond, want);
}

TEST_F(Gatherings, TheTableMeetsInTheEveningAndIsClearedWithoutALandlord) {
  gm_CurrentDate = {3, 10, 0, 0};
  Seat({a, b});
  HE* act = Action(HE_STAMMTISCH, tavern->id);
  ASSERT_EQ(he_GetData32(act, 20), 1);
  EXPECT_EQ(int(act->next_run.round), 3);
  EXPECT_EQ(int(act->next_run.hour), 11);
  // First run: the new table is announced, the meeting set for tomorrow evening.
  int32_t from = he_NextSerial;
  he_RunStammtisch(act);
  Pump();
  EXPECT_EQ(Messages(from), (std::vector<std::pair<int, std::string>>{{b->slot, "NEU"}, {f->slot, "NEU"}}));
  FreeMessages();
  EXPECT_EQ(he_GetData32(act, 20), 0);
  gm_Date meeting = he_GetDataDate(act, 4);
  EXPECT_EQ(int(meeting.round), 4);
  EXPECT_GE(int(meeting.hour), 19);
  EXPECT_LE(int(meeting.hour), 22);
  EXPECT_EQ(int(act->phase), 0);
  // Before the meeting only the hour moves on; at it the members drink.
  gm_CurrentDate = {4, 12, 0, 0};
  he_RunStammtisch(act);
  Pump();
  EXPECT_TRUE(Messages(from).empty());
  gm_CurrentDate = meeting;
  he_RunStammtisch(act);
  Pump();
  EXPECT_EQ(Messages(from), (std::vector<std::pair<int, std::string>>{{player->slot, "EINNAHME$A 32"}, {b->slot, "TREFFEN$A 16"}}));
  FreeMessages();
  // The tavern goes to the town: the table is cleared once and waits to be announced again.
  tavern->besitzer = tavern->betreiber = stadt->slot;
  he_RunStammtisch(act);
  Pump();
  for (int i = 0; i < GM_STAMMTISCH_IDS; ++i) EXPECT_EQ(gm_GetInt32(table->class_data, 4 * i), -1) << i;
  EXPECT_EQ(he_GetData32(act, 20), 1);
  EXPECT_EQ(Messages(from), (std::vector<std::pair<int, std::string>>{{b->slot, "AUFGELOEST"}}));
  FreeMessages();
  tavern->besitzer = tavern->betreiber = player->slot;
  he_RunStammtisch(act);
  Pump();
  EXPECT_EQ(he_GetData32(act, 20), 0);
  EXPECT_EQ(Messages(from).size(), 2u); // announced again
  FreeMessages();
  // Without its table the action ends.
  gm_RemoveObjektByProt(gm_GebListe(tavern), GM_STAMMTISCH);
  he_RunStammtisch(act);
  Pump();
  EXPECT_EQ(int(act->phase), HE_PHASE_ENDED);
}

// A table made with its tavern (no building work placed it) gets its meeting action at the
// game's start, once; a tavern without a table gets none.
TEST_F(Gatherings, EveryStandingTableGetsOneMeetingActionAtTheStart) {
  gm_GebaeudeInst* bare = gm_CreateGebaeude(kTaverne, player->slot);
  ASSERT_NE(bare, nullptr);
  gm_RemoveObjektByProt(gm_GebListe(bare), GM_STAMMTISCH);
  EXPECT_EQ(he_StartStammtische(), 1);
  Pump();
  const HE* act = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_STAMMTISCH), HE_KEY_OWNER, tavern->id);
  ASSERT_NE(act, nullptr);
  EXPECT_EQ(he_GetData32(act, 0), int32_t{tavern->id});
  EXPECT_EQ(int32_t{act->character_id}, int32_t{stadt->id});
  EXPECT_EQ(he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_STAMMTISCH), HE_KEY_OWNER, bare->id), nullptr);
  EXPECT_EQ(he_StartStammtische(), 0);
}

// A command 84 from a peer: only the three wire codes, an existing tavern with its table and,
// for join and leave, an existing person.
TEST_F(Gatherings, TheTableCommandRefusesWhatItCannotCarryOut) {
  Seat({a});
  struct Case {
    const char* what;
    uint32_t code;
    int32_t person, building;
  } cases[] = {
      {"an unknown code", cm_FourCC("exec"), c->id, tavern->id},
      {"a missing tavern", cm_FourCC("join"), c->id, 99999},
      {"a person who does not exist", cm_FourCC("join"), 77777, tavern->id},
      {"a leave of one not seated", cm_FourCC("leav"), c->id, tavern->id},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    int32_t rec[3] = {int32_t(k.code), k.person, k.building};
    cm_RequestStammtisch(rec);
    Pump();
    EXPECT_EQ(gm_GetInt32(table->class_data, 0), int32_t(a->id));
    for (int i = 1; i < GM_STAMMTISCH_IDS; ++i) EXPECT_EQ(gm_GetInt32(table->class_data, 4 * i), -1);
  }
  gm_GebaeudeInst* bare = gm_CreateGebaeude(kTaverne, player->slot); // no table object
  ASSERT_NE(bare, nullptr);
  int32_t rec[3] = {int32_t(cm_FourCC("join")), c->id, bare->id};
  cm_RequestStammtisch(rec);
  Pump();
  EXPECT_EQ(gm_FindInTree(gm_FirstObjekt(bare), GM_STAMMTISCH), nullptr);
  EXPECT_EQ(gm_GetInt32(table->class_data, 4), -1);
}

TEST_F(Gatherings, AServiceIsHeldWhenTheSermonIsReadyAndPaysTheOwner) {
  Texts(HE_TXT_GOTTESDIENST, {"MESSE %i %i"});
  gm_CurrentDate = {2, 6, 0, 0};
  gm_GebaeudeInst* church = gm_CreateGebaeude(kKirche, player->slot);
  ASSERT_NE(church, nullptr);
  HE* act = Action(HE_GOTTESDIENST, church->id);
  gm_ObjektInst* sermon = gm_FindInListe(gm_FirstObjekt(church), kPredigt);
  ASSERT_NE(sermon, nullptr); // made with the action
  EXPECT_EQ(sermon->class_data[0], 255);
  EXPECT_EQ(gm_GetInt32(sermon->class_data, 2), -1);
  EXPECT_EQ(sermon->class_data[6], 0);
  EXPECT_EQ(int(act->next_run.round), 3);
  EXPECT_EQ(int(act->next_run.hour), 7);
  // Not ready: the next morning.
  gm_CurrentDate = {3, 7, 0, 0};
  he_RunGottesdienst(act);
  Pump();
  EXPECT_EQ(int(act->phase), 0);
  EXPECT_EQ(int(act->next_run.round), 4);
  // Ready: begins, is held for one or two hours, then pays.
  sermon->class_data[6] = 1;
  gm_SetInt32(sermon->class_data, 2, a->id);
  gm_CurrentDate = {4, 7, 0, 0};
  he_RunGottesdienst(act);
  Pump();
  EXPECT_EQ(int(act->phase), 1);
  EXPECT_EQ(int(act->next_run.hour), 8);
  gm_CurrentDate = act->next_run;
  he_RunGottesdienst(act);
  Pump();
  EXPECT_EQ(int(act->phase), 2);
  EXPECT_GE(int(act->next_run.hour), 9);
  EXPECT_LE(int(act->next_run.hour), 10);
  gm_CurrentDate = act->next_run;
  const int32_t from = he_NextSerial;
  he_RunGottesdienst(act);
  Pump();
  EXPECT_EQ(int(act->phase), 0);
  EXPECT_EQ(int(act->next_run.round), 5);
  EXPECT_EQ(int(act->next_run.hour), 7);
  EXPECT_EQ(sermon->class_data[6], 0); // reset
  EXPECT_EQ(sermon->class_data[0], 255);
  EXPECT_EQ(sermon->class_data[1], 255);
  EXPECT_EQ(gm_GetInt32(sermon->class_data, 2), -1);
  // Nobody in this town is pious, so nobody gives: the owner hears of an empty service, and
  // the news of the service (its texts not loaded here) goes to the other heads; the preacher
  // is a townsman and hears nothing.
  EXPECT_EQ(Messages(from), (std::vector<std::pair<int, std::string>>{
                                {player->slot, "MESSE 0 0"}, {b->slot, ""}, {f->slot, ""}}));
  EXPECT_EQ(gm_GetInt32(church->klassen_daten, 4), 0);
  FreeMessages();
  // A computer owner prepares the sermon himself: with no main desire he prepares none and a
  // ready flag left over holds no service; with money as his desire he prepares it alone.
  church->besitzer = a->slot;
  a->aktion[GM_AKTION_PUNKTE] = 5;
  a->ki_wunsch = -1;
  sermon->class_data[6] = 1;
  gm_CurrentDate = act->next_run;
  he_RunGottesdienst(act);
  Pump();
  EXPECT_EQ(int(act->phase), 0);
  EXPECT_EQ(int(act->next_run.round), 6);
  sermon->class_data[6] = 0;
  a->ki_wunsch = 3;
  gm_CurrentDate = act->next_run;
  he_RunGottesdienst(act);
  Pump();
  EXPECT_EQ(int(act->phase), 1);
  EXPECT_EQ(sermon->class_data[6], 1);
  EXPECT_EQ(gm_GetInt32(sermon->class_data, 2), -1); // alone
  for (int step = 0; step < 2; ++step) {
    gm_CurrentDate = act->next_run;
    he_RunGottesdienst(act);
    Pump();
  }
  EXPECT_EQ(int(act->phase), 0);
  EXPECT_EQ(sermon->class_data[6], 0); // held and reset
  FreeMessages();
}

} // namespace
