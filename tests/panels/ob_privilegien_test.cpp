// The privileges window's rules against a recording dispatcher: the lines of the own list and
// the victim's, greyed blocked lines, the victim lost at a poll, a use that keeps or takes
// the new status, and the scrolling above nine lines.
#include "panels/ob_privilegien.h"

#include <gtest/gtest.h>

#include <vector>

#include "actions/handlers/he_justiz.h"
#include "actions/he.h"
#include "tests/actions/he_world.h"

namespace {

// Drives the window functions on a real ob_PrvFenster while the dispatcher below them is replaced.
// The fixture points ob_PrvDispatch at recorder, which logs each privilege and event and answers
// from the Fake's tables. The tests fill these tables, call the list, poll or use function, and
// compare the window's mode, victim, statuses and the logged calls. g_fake is the link between the
// two: recorder has no context argument, so the pointer must be set while recorder is installed.
struct Fake {
  uint8_t own[PRV_COUNT];     // answers to event 1
  uint8_t victim[PRV_COUNT];  // answers to event 2
  uint8_t use_result = 0;
  std::vector<std::pair<int, uint8_t>> calls; // privilege, event
};
Fake* g_fake = nullptr;

// The two describing events index the tables with n unchecked, so the window may ask only for 0 to
// PRV_COUNT - 1. Any other event counts as a use and gets the one use_result whatever the
// privilege.
uint8_t recorder(int n, gm_Character*, PrvEvent* e) {
  g_fake->calls.push_back({n, e->event});
  switch (e->event) {
  case PRV_BESCHREIBEN: return g_fake->own[n];
  case PRV_BESCHREIBEN_OPFER: return g_fake->victim[n];
  default: return g_fake->use_result;
  }
}

class Fenster : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    // A fatal failure in World::SetUp only leaves that function, so without this check Mensch
    // would run on a world that was not built.
    if (HasFatalFailure()) return;
    for (uint8_t& s : fake.own) s = PRV_NICHT;
    for (uint8_t& s : fake.victim) s = PRV_NICHT;
    g_fake = &fake;
    ob_PrvDispatch = recorder;
    ob_PrvReset(&w);
    victim = Mensch(2, 4);
    victim->active = 1;
  }
  void TearDown() override {
    // The real dispatcher goes back before g_fake is cleared, so recorder is not left installed
    // with a null pointer behind it.
    ob_PrvDispatch = prv_Dispatch;
    g_fake = nullptr;
    World::TearDown();
  }
  // A running blackmail of the victim by the player.
  HE* Blackmail() {
    // The request is only queued here; Pump executes it and the running action can then be found.
    // The flag on the player is set by hand. The checks do not stop the helper, hence the null
    // result when no action was found.
    EXPECT_GE(he_RequestErpressung(player->id, victim->id), 0);
    Pump();
    const std::vector<HE*> found = Of(HE_ERPRESSUNG);
    EXPECT_EQ(found.size(), 1u);
    player->flags |= PRV_BIT_ERPRESSER;
    return found.empty() ? nullptr : found[0];
  }
  std::vector<int> Lines(std::vector<bool>* greyed = nullptr) {
    int numbers[PRV_COUNT] = {};
    bool grey[PRV_COUNT] = {};
    // The returned count says how much of both arrays is filled. Copying just that part into
    // vectors lets one comparison check the lines, their order and their number.
    const int n = ob_PrvZeilen(&w, player, numbers, grey);
    std::vector<int> out(numbers, numbers + n);
    if (greyed) greyed->assign(grey, grey + n);
    return out;
  }
  Fake fake;
  ob_PrvFenster w;
  gm_Character* victim = nullptr;
};

TEST_F(Fenster, TheOwnListShowsHeldAndGreyedBlockedLinesTheVictimsListItsOwn) {
  fake.own[3] = PRV_GEHALTEN;
  fake.own[7] = PRV_GESPERRT;
  fake.own[9] = PRV_DURCH_OPFER; // not the own list's
  fake.victim[18] = PRV_DURCH_OPFER;
  fake.victim[19] = PRV_GESPERRT; // not the victim list's
  struct Case {
    uint8_t mode;
    bool with_victim;
    std::vector<int> lines;
    std::vector<bool> greyed;
    uint8_t event, mode_after;
  };
  const Case cases[] = {
      {PRV_GEHALTEN, false, {3, 7}, {false, true}, PRV_BESCHREIBEN, PRV_GEHALTEN},
      {PRV_DURCH_OPFER, true, {18}, {false}, PRV_BESCHREIBEN_OPFER, PRV_DURCH_OPFER},
      {PRV_DURCH_OPFER, false, {3, 7}, {false, true}, PRV_BESCHREIBEN, PRV_GEHALTEN}, // falls back
  };
  for (const Case& c : cases) {
    // Two cases share a mode, so the victim's presence is added as the last digit to tell them
    // apart.
    SCOPED_TRACE(int(c.mode) * 10 + c.with_victim);
    ob_PrvReset(&w);
    w.mode = c.mode;
    w.victim = c.with_victim ? victim : nullptr;
    fake.calls.clear();
    std::vector<bool> greyed;
    EXPECT_EQ(Lines(&greyed), c.lines);
    EXPECT_EQ(greyed, c.greyed);
    EXPECT_EQ(w.mode, c.mode_after);
    // One call for each privilege, all with the same event: the fallback to the own list has to
    // happen before the first question, or the log would mix both events.
    ASSERT_EQ(fake.calls.size(), size_t(PRV_COUNT));
    for (const auto& call : fake.calls) EXPECT_EQ(call.second, c.event);
    EXPECT_FALSE(w.scrolls);
  }
}

TEST_F(Fenster, APollFindsTheVictimAndLosingItReturnsToTheOwnList) {
  fake.own[1] = PRV_GEHALTEN;
  EXPECT_TRUE(ob_PrvPoll(&w, player)) << "the first statuses differ from the 1s";
  EXPECT_EQ(w.victim, nullptr);
  // Cleared by hand before each further poll, so a redraw left over from the last one cannot
  // explain the next result.
  w.redraw = false; // drawn
  EXPECT_FALSE(ob_PrvPoll(&w, player)) << "nothing changed";
  HE* a = Blackmail();
  ASSERT_NE(a, nullptr);
  w.redraw = false;
  EXPECT_TRUE(ob_PrvPoll(&w, player));
  EXPECT_EQ(w.victim, victim);
  // The victim's table is all PRV_NICHT while the own list holds privilege 1, so this switch alone
  // changes one status.
  w.mode = PRV_DURCH_OPFER;
  w.redraw = false;
  EXPECT_TRUE(ob_PrvPoll(&w, player)) << "the victim's statuses differ from the own";
  w.redraw = false;
  fake.calls.clear();
  EXPECT_FALSE(ob_PrvPoll(&w, player)) << "the same victim keeps the mode";
  EXPECT_EQ(w.mode, PRV_DURCH_OPFER);
  EXPECT_EQ(fake.calls.front().second, PRV_BESCHREIBEN_OPFER);
  // The blackmail is undone on both sides, the running action and the player's flag, as Blackmail
  // set up both.
  he_Free(a);
  player->flags &= ~PRV_BIT_ERPRESSER;
  EXPECT_TRUE(ob_PrvPoll(&w, player)) << "a victim was known: looked up again";
  EXPECT_EQ(w.victim, nullptr);
  EXPECT_EQ(w.mode, PRV_GEHALTEN);
  EXPECT_EQ(w.event.event, PRV_BESCHREIBEN);
}

TEST_F(Fenster, AUseTakesTheNewStatusOnlyWithBit80) {
  struct Case {
    uint8_t mode, result, status_after, event_used;
  };
  // With 0x80 set, the status becomes the result masked with 0xA: 0x92 leaves 0x02 and 0x8A leaves
  // 0x0A. Without it the result is still returned, but the status stays.
  const Case cases[] = {
      {PRV_GEHALTEN, 0x02, PRV_GEHALTEN, PRV_NUTZEN},         // kept
      {PRV_GEHALTEN, 0x81, PRV_NICHT & 0xA, PRV_NUTZEN},      // used: nothing of 0x2 and 0x8 left
      {PRV_GEHALTEN, 0x92, PRV_GEHALTEN, PRV_NUTZEN},
      {PRV_DURCH_OPFER, 0x8A, PRV_DURCH_OPFER, PRV_NUTZEN_OPFER},
      {PRV_DURCH_OPFER, 0x0A, PRV_GEHALTEN, PRV_NUTZEN_OPFER}, // kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.result));
    ob_PrvReset(&w);
    w.mode = c.mode;
    w.victim = victim;
    // A known start value makes the difference visible: 0x8A replaces it, 0x0A has the same low
    // bits and does not.
    w.status[5] = PRV_GEHALTEN;
    fake.use_result = c.result;
    fake.calls.clear();
    EXPECT_EQ(ob_PrvNutzen(&w, player, 5), c.result);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].first, 5);
    EXPECT_EQ(fake.calls[0].second, c.event_used);
    EXPECT_EQ(w.status[5], c.status_after);
    // The event goes back to the describing one of the mode, so the next poll asks for statuses
    // and does not repeat the use.
    EXPECT_EQ(w.event.event, c.mode == PRV_DURCH_OPFER ? PRV_BESCHREIBEN_OPFER : PRV_BESCHREIBEN);
  }
  // One past the end and one before the start, the nearest numbers that are not privileges.
  EXPECT_EQ(ob_PrvNutzen(&w, player, PRV_COUNT), PRV_FEHLER);
  EXPECT_EQ(ob_PrvNutzen(&w, player, -1), PRV_FEHLER);
}

TEST_F(Fenster, MoreThanNineLinesScroll) {
  // Nine is the last count that fits and ten the first that scrolls. The 46 can be reached only
  // while PRV_COUNT is at least 46, because the fill loop ends there.
  for (int lines : {9, 10, 46}) {
    SCOPED_TRACE(lines);
    for (int n = 0; n < PRV_COUNT; ++n) fake.own[n] = n < lines ? PRV_GEHALTEN : PRV_NICHT;
    ob_PrvReset(&w);
    EXPECT_EQ(int(Lines().size()), lines);
    EXPECT_EQ(w.scrolls, lines > OB_PRV_ZEILEN);
  }
}

} // namespace
