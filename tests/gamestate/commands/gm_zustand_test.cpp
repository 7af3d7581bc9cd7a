// Condition changes of objects and buildings, the collapse and its class exemptions, the
// reset of the farms' fields.
#include <cstddef>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_zustand.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/gamestate/commands/cm_fixture.h"

namespace cmx {
namespace {

// Checks how condition changes are carried out and when a building at 0 is pulled down. The change
// functions queue a request, and Run carries it out and gives its final state. Command 59 is
// registered with a recorder, so a collapse is counted through PullDowns while the building stays
// in place to be inspected. The list of recorded commands is shared, so it is cleared in SetUp and
// again before each new count.
class Zustand : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    cmt::ran().clear();
    cm_RegisterExecutor(59, cmt::record_exec); // the pull-down, seen but not run
    op = Person(7, 7);
  }
  // Counts since the list was last cleared, not per building.
  int PullDowns() {
    int n = 0;
    for (const cmt::Ran& r : cmt::ran()) n += r.type == 59;
    return n;
  }
  gm_Character* op = nullptr;
};

TEST_F(Zustand, ObjectConditionStaysWithin0And100) {
  gm_ObjektInst* o = Put(op->id, kKiste, 1);
  struct Case {
    uint8_t from;
    int8_t change;
    // The two ends differ: a loss that would go below 0 is dropped whole, so 10 - 30 stays 10,
    // while 10 - 10 reaches 0. A gain is cut, so 95 + 20 gives 100. The request succeeds in all
    // cases.
    uint8_t to;
  } cases[] = {{10, -30, 10}, {10, -10, 0}, {95, 20, 100}, {50, 5, 55}};
  for (const Case& c : cases) {
    o->condition = c.from;
    EXPECT_EQ(Run(gm_ChangeObjektZustand(o->id, c.change)), CM_STATE_DONE);
    EXPECT_EQ(+(o->condition), c.to) << int(c.from) << " " << int(c.change);
  }
  int32_t before = cm_RequestCount;
  // An unknown id is caught before anything is queued, so the request counter must not move.
  EXPECT_EQ(gm_ChangeObjektZustand(987654, -5), -1);
  EXPECT_EQ(cm_RequestCount, before);
}

TEST_F(Zustand, ABuildingAt0CollapsesUnlessItsClassIsExempt) {
  gm_GebaeudeInst* w = Building(kGebWerkstatt, op);
  w->zustand = 95;
  EXPECT_EQ(Run(eval_ChangeGebZustand(w, 20)), CM_STATE_DONE);
  EXPECT_EQ(+(w->zustand), 100);
  w->zustand = 10;
  // Unlike an object, a building takes an excessive loss down to 0, and that triggers the
  // pull-down.
  EXPECT_EQ(Run(eval_ChangeGebZustand(w, -30)), CM_STATE_DONE);
  EXPECT_EQ(+(w->zustand), 0);
  EXPECT_EQ(PullDowns(), 1);
  for (int i = 0; i < kSonderKlassen; ++i) {
    SCOPED_TRACE(int(kSonderKlasse[i]));
    cmt::ran().clear();
    // Prototype and class are paired by index. These buildings also reach 0 but must stay
    // standing.
    gm_GebaeudeInst* s = Building(kGebSonder + i, op);
    s->zustand = 10;
    EXPECT_EQ(Run(eval_ChangeGebZustand(s, -30)), CM_STATE_DONE);
    EXPECT_EQ(+(s->zustand), 0);
    EXPECT_EQ(PullDowns(), 0);
  }
  cmt::ran().clear();
  gm_GebaeudeInst* m = Building(kGebMarkt, op); // class 10
  m->zustand = 1;
  Run(eval_ChangeGebZustand(m, -1));
  EXPECT_EQ(PullDowns(), 0);
}

TEST_F(Zustand, ActionPointsGoThroughTheCommand) {
  op->aktion[1] = 49;
  EXPECT_EQ(Run(eval_ChangeAP(op, 4)), CM_STATE_DONE);
  // 49 + 4 is cut at 50.
  EXPECT_EQ(+(op->aktion[1]), 50);
}

TEST_F(Zustand, FarmFieldsAreResetDirectly) {
  gm_GebaeudeInst* g = Building(kGebGarten, op);
  gm_ObjektInst* feld = Put(g->id, kFeld, 1);
  gm_ObjektInst* a = Put(feld->id, kKraut, 5);
  gm_ObjektInst* b = Put(feld->id, kKraut, 2);
  int32_t before = cm_RequestCount;
  gm_ResetFelder();
  // The larger amount drops to 2 and the one already at 2 stays; the unchanged request counter
  // shows that no command was involved.
  EXPECT_EQ(+(a->amount), 2);
  EXPECT_EQ(+(b->amount), 2);
  EXPECT_EQ(cm_RequestCount, before);
}

} // namespace
} // namespace cmx
