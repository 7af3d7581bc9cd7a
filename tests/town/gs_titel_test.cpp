// Titles by wealth: the strict thresholds, one step per round begin, the town hall's notice
// for rank 1, the title award for heads and its copies for the other heads.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "actions/he.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "tests/town/town_fixture.h"
#include "town/gs.h"

namespace {

constexpr uint8_t kAward = 105;

// Shared setup for the title tests. Each test puts a person in a slot with a rank and wealth, runs
// the update, drains the queue, then checks the rank and the commands still held in the sent log.
class Titles : public twt::Town {
 protected:
  // One test raises the human player count as far as 4, so it goes back to 1 here for whatever
  // runs next.
  void TearDown() override {
    sv_HumanPlayers = 1;
    twt::Town::TearDown();
  }
  // The title awards requested: (person, rank, promoted id).
  std::vector<std::array<int32_t, 3>> Awards() const {
    std::vector<std::array<int32_t, 3>> out;
    for (const twt::Sent& s : Of(28)) {
      HE_request r;
      // A shorter message can't fill the struct, so it is passed over before the copy.
      if (s.data.size() < sizeof r) continue;
      std::memcpy(&r, s.data.data(), sizeof r);
      // Command 28 carries other requests too, such as the notice counted in the town hall test,
      // so the type decides.
      if (r.type != kAward) continue;
      int32_t promoted;
      // The rank is byte 0 of the payload and the promoted id fills bytes 4 to 7.
      std::memcpy(&promoted, r.data + 4, 4);
      out.push_back({r.person_id, r.data[0], promoted});
    }
    return out;
  }
};

TEST_F(Titles, ThresholdsAreStrictAndOneStepARound) {
  struct Case {
    uint8_t rank;
    int32_t wealth;
    uint8_t after;
  };
  // 160000 keeps rank 0 and 160001 gives rank 1, so equality is not enough. Ten millions at rank 3
  // still give only 4, and rank 6 stays at 6 whatever the wealth here.
  const Case cases[] = {
      {0, 160000, 0}, {0, 160001, 1}, {2, 640000, 2}, {2, 640001, 3},
      {3, 10000000, 4}, {5, 6400001, 6}, {6, 100000000, 6}, {4, 1600000, 4},
  };
  uint16_t slot = 1;
  for (const Case& c : cases) {
    gm_Character* p = Living(slot, 3);
    p->titel = c.rank;
    Money(p, c.wealth);
    gs_UpdateTitel(slot);
    Drain();
    EXPECT_EQ(p->titel, c.after) << int(c.rank) << " " << c.wealth;
    ++slot;
  }
  EXPECT_TRUE(Awards().empty()); // nobody of kind 5 to 7
  // Rank 3 with ten millions climbs one step a round.
  gm_Character* p = Living(40, 3);
  p->titel = 3;
  Money(p, 10000000);
  gs_UpdateAlleTitel();
  Drain();
  EXPECT_EQ(p->titel, 4);
  gs_UpdateAlleTitel();
  Drain();
  EXPECT_EQ(p->titel, 5);
}

TEST_F(Titles, NobodyOutsideTheLivingKindsChanges) {
  struct Case {
    uint8_t kind;
    uint8_t active;
  };
  // 500000 is well over the 160000 that rank 0 must exceed, so only the kind or the cleared active
  // byte can hold the rank back.
  for (const Case& c : {Case{0, 1}, Case{10, 1}, Case{15, 1}, Case{3, 0}}) {
    gm_Character* p = Living(2, c.kind);
    p->active = c.active;
    p->titel = 0;
    Money(p, 500000);
    gs_UpdateTitel(2);
    Drain();
    EXPECT_EQ(p->titel, 0) << int(c.kind);
  }
  gs_UpdateTitel(GM_SLOT_NONE);
  // The log is not cleared in this test, so this covers the cases of the loop as well as the empty
  // slot.
  EXPECT_TRUE(twt::sent().empty());
}

TEST_F(Titles, RankOneWaitsForTheTownHall) {
  struct Case {
    bool room;
    uint8_t kind;
    size_t bits, boxes;
  };
  // The case without the room must come first, because nothing in the loop takes the room out
  // again.
  const Case cases[] = {{false, 6, 0, 0}, {true, 3, 1, 0}, {true, 6, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind) * 10 + c.room);
    twt::sent().clear();
    if (!rathaus) Rathaus(false, true);
    if (c.room) Put(rathaus->id, cmx::kRatsRaum, 1);
    gm_Character* p = Living(3, c.kind);
    p->titel = 1;
    // Slot 3 is used by every case, so a flag left from the one before would spoil the check
    // below.
    p->flags = 0;
    Money(p, 500000);
    gs_UpdateTitel(3);
    Drain();
    EXPECT_EQ(p->titel, 1);
    EXPECT_EQ(Of(25).size(), c.bits);
    EXPECT_EQ(bool(p->flags & GS_FLAG_RATHAUS_TITEL), c.bits > 0);
    EXPECT_EQ(Of(28).size(), c.boxes); // the head's notice
    EXPECT_TRUE(Awards().empty());
  }
}

TEST_F(Titles, HeadsAwardThemselvesAndTellOneHeadPerHumanPlayer) {
  struct Case {
    uint8_t kind;
    uint8_t humans;
    size_t told;
  };
  const Case cases[] = {{6, 1, 1}, {7, 2, 2}, {5, 1, 1}, {5, 3, 3}, {3, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind) * 10 + c.humans);
    twt::sent().clear();
    sv_HumanPlayers = c.humans;
    // Four heads stand ready in every case, so the number told follows the human player count:
    // with one human, only one of them hears of it.
    gm_Character* heads[4] = {Living(10, 6), Living(11, 7), Living(12, 7), Living(13, 7)};
    (void)heads;
    gm_Character* p = Living(5, c.kind);
    p->titel = 0;
    Money(p, 200000);
    gs_UpdateTitel(5);
    Drain();
    auto awards = Awards();
    size_t own = (c.kind == 6 || c.kind == 7) ? 1 : 0;
    // For kind 7 with two humans this is 1 + 2 = 3 awards. A wrong count stops the test before the
    // list is indexed.
    ASSERT_EQ(awards.size(), own + c.told);
    if (own) {
      EXPECT_EQ(awards[0], (std::array<int32_t, 3>{p->id, 1, p->id}));
    }
    for (size_t i = own; i < awards.size(); ++i) {
      EXPECT_NE(awards[i][0], int32_t(p->id));
      EXPECT_EQ(awards[i][1], 1);
      EXPECT_EQ(awards[i][2], int32_t(p->id));
    }
    EXPECT_EQ(p->titel, own ? 0 : 1); // a head's rank comes with the award
    p->titel = 0;
  }
}

} // namespace
