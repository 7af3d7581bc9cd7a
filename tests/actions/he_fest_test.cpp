// The feast and its invitations: the evening's verdicts told to the host, the guests who
// declined or are gone, settings a peer sent out of range, the home gone, a silent human
// guest answered by the computer after a day, and declines of guests on and off the list.
#include <string>
#include <vector>

#include "actions/handlers/he_fest.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "tests/actions/he_world.h"

namespace {

using namespace hew;

// The player gives a feast at his home, and one object there holds the guest list and the settings
// for food and drink. Tests fill it with List, create the feast or an invitation with Request, let
// time pass with Minutes, and read the outcome from the list or from the host's messages with
// Told. The order matters: the actions look at the object again as they run, so a change after
// Request still counts.
class Feast : public World {
 protected:
  // Adds the feast object to the base prototypes, since SetUp places one in the home.
  void Prototypes(fx_ProtoSet* s) override {
    World::Prototypes(s);
    fx_SetObjekt(s, HE_PROT_FEST, 2, "Salon");
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    // One text per id from the invitation on: "T<id>", the guest's line shows its verdict.
    std::vector<std::string> lines;
    // The verdicts take 15 texts, three wordings for each of five ratings.
    for (int32_t id = HE_TXT_FEST_EINLADUNG; id <= HE_TXT_FEST_URTEIL + 14; ++id)
      lines.push_back(id == HE_TXT_FEST_GAST ? "%1N1[%s]" : "T" + std::to_string(id));
    Texts(HE_TXT_FEST_EINLADUNG, lines);
    // Only the first guest has kind 6, a human player; the other three are answered by the
    // computer.
    for (int i = 0; i < 4; ++i) guests[i] = Mensch(uint16_t(2 + i), i == 0 ? 6 : 5);
    player->active = 1;
    for (gm_Character* g : guests) g->active = 1;
    home = gm_CreateGebaeude(evt::kWohnhaus, player->slot);
    ASSERT_NE(home, nullptr);
    fest = Obj(home->id, HE_PROT_FEST, 1);
    List({guests[0], guests[1], guests[2], guests[3]});
    gm_CurrentDate = {3, 10, 0, 0};
  }
  // Empties every place to -1 before filling from the front. A null entry becomes 424242, an id
  // nobody has, which is not the same as the empty place a decline leaves.
  void List(std::initializer_list<gm_Character*> who, uint8_t essen = 0, uint8_t trinken = 0) {
    for (int i = 0; i < HE_FEST_GAESTE; ++i) gm_SetInt32(fest->class_data, HE_FEST_GAST + 4 * i, -1);
    int i = 0;
    for (gm_Character* p : who) gm_SetInt32(fest->class_data, HE_FEST_GAST + 4 * i++, p ? p->id : 424242);
    fest->class_data[HE_FEST_ESSEN] = essen;
    fest->class_data[HE_FEST_TRINKEN] = trinken;
  }
  int32_t Listed(int i) const { return gm_GetInt32(fest->class_data, HE_FEST_GAST + 4 * i); }
  HE* Request(uint8_t type, const gm_Character* person, uint8_t flags) {
    HE_request r = he_NewRequest(type, person->id, flags);
    r.owner = home->id;
    const gm_Date when = gm_CurrentDate;
    std::memcpy(r.data + HE_FEST_DATUM, &when, sizeof when);
    HE* a = he_Create(&r);
    Pump();
    return a;
  }
  // The clock on by minutes, running what is due each minute.
  void Minutes(int32_t n) {
    // Steps by single minutes so that each due time is met in turn and the event bar runs in
    // between, as a single jump would not do.
    for (int i = 0; i < n; ++i) {
      gm_AddTime(&gm_CurrentDate, 0, 1, 0);
      he_RunScheduled();
      he_RunEventBar();
      Pump();
    }
  }
  // Takes only messages to the host with a serial from the given one on, so tests note
  // he_NextSerial before the events they check.
  std::vector<std::string> Told(int32_t from) const {
    std::vector<std::string> out;
    for (HE* m : Of(HE_MESSAGEBOX))
      if (m->serial >= from && m->character_slot == player->slot) out.push_back(Text(m));
    return out;
  }
  gm_Character* guests[4] = {};
  gm_GebaeudeInst* home = nullptr;
  gm_ObjektInst* fest = nullptr;
};

TEST_F(Feast, TheEveningTellsTheHostEachGuestsVerdictByTheSettings) {
  struct Case {
    uint8_t essen, trinken;
    int32_t first_wording; // the verdict's three wordings: 5026 + 3 x (rating + 2)
  } const cases[] = {{0, 0, 5038}, {5, 5, 5032}, {5, 4, 5035}};
  // By the formula, 5038 is rating 2, 5032 rating 0 and 5035 rating 1. The unknown id in the
  // middle must get no line and must not stop the guest after it from being judged.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.essen) * 10 + c.trinken);
    List({guests[1], nullptr, guests[2]}, c.essen, c.trinken);
    const int32_t from = he_NextSerial;
    HE* a = Request(HE_FEST, player, HE_FLAG_DECIDING);
    ASSERT_NE(a, nullptr);
    gm_Date evening = gm_CurrentDate;
    // From round 3 at 10:00, a day on is round 4 at 10:00, set to 20:00. That is 34 hours away,
    // which is why the clock runs for 34 x 60 minutes and a few more.
    gm_AddTime(&evening, 24, 0, 0);
    gm_SetTimeOfDay(&evening, 20, 0, 0);
    EXPECT_EQ(gm_CompareDate(&a->next_run, &evening), 0);
    const int32_t serial = a->serial;
    Minutes(34 * 60 + 5);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    const std::vector<std::string> told = Told(from);
    ASSERT_EQ(told.size(), 1u);
    // The cost first, then the two guests still there, each with one of his three wordings.
    ASSERT_EQ(told[0].rfind("T5018", 0), 0u) << told[0];
    size_t at = 5, lines = 0;
    // Only guests' lines hold a bracket before the T, so the search passes over the cost and finds
    // one verdict number per guest.
    while ((at = told[0].find("[T", at)) != std::string::npos) {
      const int32_t v = std::stoi(told[0].substr(at + 2, 4));
      EXPECT_GE(v, c.first_wording);
      EXPECT_LT(v, c.first_wording + 3);
      ++lines, ++at;
    }
    EXPECT_EQ(lines, 2u);
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
    gm_CurrentDate = {3, 10, 0, 0};
  }
}

TEST_F(Feast, WithoutGuestsBadSettingsOrTheHomeGoneItEndsWithoutAMessage) {
  struct Case {
    const char* what;
    std::initializer_list<gm_Character*> list;
    uint8_t essen, trinken;
    bool remove_room;
  } const cases[] = {
      {"all four declined", {}, 0, 0, false},
      {"the guests' ids name nobody", {nullptr, nullptr}, 0, 0, false},
      {"food above 5", {guests[1]}, 6, 0, false},
      {"drink above 5", {guests[1]}, 0, 255, false},
      {"the feast object gone before the evening", {guests[1]}, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    List(c.list, c.essen, c.trinken);
    const int32_t from = he_NextSerial;
    HE* a = Request(HE_FEST, player, HE_FLAG_DECIDING);
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    // Removed after the feast was created, so it is the evening's own lookup that must notice.
    if (c.remove_room) gm_RemoveObjekt(fest);
    Minutes(34 * 60 + 5);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    EXPECT_TRUE(Told(from).empty());
    // The removed object can no longer be used, and the next List writes through this pointer.
    if (c.remove_room) fest = Obj(home->id, HE_PROT_FEST, 1);
    gm_CurrentDate = {3, 10, 0, 0};
  }
}

TEST_F(Feast, ASilentHumanGuestIsAnsweredByTheComputerAfterADay) {
  gm_Character* guest = guests[0]; // kind 6
  player->rivale = guest->id;      // a rival always declines
  HE* a = Request(HE_FEST_MSG, guest, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial, from = he_NextSerial;
  Minutes(121);
  ASSERT_NE(he_FindSerial(serial), nullptr);
  EXPECT_EQ(a->phase, HE_FEST_GEZEIGT);
  EXPECT_NE(he_EventBarSlotOf(a), nullptr);
  // Together with the first 121 minutes this is minute 1501, still too early. The 61 that follow
  // reach 1562, so the computer's answer must fall between the two.
  Minutes(23 * 60);
  EXPECT_NE(he_FindSerial(serial), nullptr) << "answered before the day was over";
  EXPECT_EQ(Listed(0), int32_t(guest->id));
  Minutes(61);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  EXPECT_EQ(Listed(0), -1);
  EXPECT_EQ(Listed(1), int32_t(guests[1]->id));
  EXPECT_EQ(Told(from), std::vector<std::string>{"T5017"});
}

TEST_F(Feast, AComputerGuestsDeclineClearsOnlyHisOwnEntry) {
  struct Case {
    const char* what;
    bool listed;
    std::vector<std::string> told;
  } const cases[] = {{"on the list", true, {"T5017"}}, {"no longer on the list", false, {}}};
  // Off the list, his place holds 424242 instead: the decline must leave that entry alone and send
  // the host nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Character* guest = guests[2];
    player->rivale = guest->id;
    if (c.listed) List({guests[1], guests[2]});
    else List({guests[1], nullptr, guests[3]});
    const int32_t third = Listed(2);
    HE* a = Request(HE_FEST_MSG, guest, HE_FLAG_RESTRICTED);
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial, from = he_NextSerial;
    Minutes(121);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    EXPECT_EQ(Listed(0), int32_t(guests[1]->id));
    EXPECT_EQ(Listed(1), c.listed ? -1 : 424242);
    EXPECT_EQ(Listed(2), third);
    EXPECT_EQ(Told(from), c.told);
  }
}

TEST_F(Feast, AnInvitationWithoutItsHomeOrHostLeavesAtOnce) {
  HE* a = Request(HE_FEST_MSG, guests[0], HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  // The request names the guest and the home but not the host, who is known only as the home's
  // owner. Clearing the owner thus takes the host away while the home still stands.
  home->besitzer = GM_SLOT_NONE;
  Minutes(1);
  EXPECT_EQ(he_FindSerial(serial), nullptr);
}

} // namespace
