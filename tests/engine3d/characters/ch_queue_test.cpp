// The action queue, animations and transitions, the frame update with its idle rule, the
// pool's restore from a save game's images.
#include <string>

#include "engine3d/d3_objanim.h"
#include "engine3d/d3_universe.h"
#include "platform/rnd.h"
#include "tests/engine3d/characters/ch_fixture.h"

namespace {

// Counts by following next from the head, so an empty queue gives 0. It has no guard against a
// ring of links: the restore cases below can only use it because a cyclic queue has been cut
// first.
int32_t queue_length(const ch_Character* c) {
  int32_t n = 0;
  for (const ch_Action* a = c->queue; a; a = a->next) ++n;
  return n;
}

// One figure takes all CH_POOL_USABLE entries. The next request must fail with a message and leave
// the queue at its full length, and the last pool entry must still belong to no figure. The
// message boxes are cleared just before that request, so the text found can only come from it.
TEST_F(FigTest, ThePoolHandsOutOnly1279Entries) {
  ch_Character* c = ch_Create();
  for (int i = 0; i < CH_POOL_USABLE; ++i) ASSERT_NE(ch_AddAction(c, ';', std::vector<int32_t>{1}), nullptr) << i;
  host_ClearMessageBoxes();
  EXPECT_EQ(ch_AddAction(c, ';', std::vector<int32_t>{1}), nullptr);
  EXPECT_TRUE(messaged("ch_InsertAction(): Could not ch_GetFreeQueueEntry()"));
  EXPECT_EQ(ch_ActionPool[CH_POOL_SIZE - 1].figure, nullptr);
  EXPECT_EQ(queue_length(c), CH_POOL_USABLE);
}

// The figure commands reach the queue through the hook table once the figures install it.
TEST_F(FigTest, TheFigureCommandsEntriesQueueWalksAndReadTheRunningCode) {
  // SetUp has installed the hooks already, so this is a second installation, and the table must
  // still work after it.
  ch_InstallHooks();
  ch_Character* c = ch_Create();
  ASSERT_NE(c, nullptr);
  // Code 0 stands for "nothing running": an empty queue and a null figure both read as 0.
  EXPECT_EQ(d3_Hook.ch_GetRunningCode(c), 0);
  ch_Action* a = d3_Hook.ch_AddAction(c, CH_ACTION_WALK, 5, 6, 2);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->code, CH_ACTION_WALK);
  EXPECT_EQ(a->Data[0], 5);
  EXPECT_EQ(a->Data[1], 6);
  EXPECT_EQ(a->Data[2], 2);
  EXPECT_EQ(d3_Hook.ch_GetRunningCode(c), CH_ACTION_WALK);
  EXPECT_EQ(d3_Hook.ch_GetObject(c), c->object);
  EXPECT_EQ(d3_Hook.ch_GetRunningCode(nullptr), 0);
}

// Code 40 has no handler here. Both calls still hand out an entry with code 0 and drop the
// argument 7, but they differ in Data[0]: adding leaves 0, inserting leaves the refused code 40.
// The insertion goes before the given entry, so b becomes the head.
TEST_F(FigTest, UndeclaredCodesBecomeCodeZero) {
  ch_Character* c = ch_Create();
  ch_Action* a = ch_AddAction(c, 40, std::vector<int32_t>{7});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->code, 0);
  EXPECT_EQ(a->Data[0], 0);
  ch_Action* b = ch_InsertAction(c, a, 40, std::vector<int32_t>{7});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->code, 0);
  EXPECT_EQ(b->Data[0], 40);
  EXPECT_EQ(c->queue, b);
  EXPECT_EQ(b->next, a);
}

// Three separate refusals: a code that already has a handler, the code 64, and 49 arguments where
// 48 are still accepted.
TEST_F(FigTest, DeclaringRefusesASecondHandlerAndTooManyArguments) {
  host_ClearMessageBoxes();
  EXPECT_EQ(ch_DeclareAction('.', ch_ActPlayAnim, "", 1), 0);
  EXPECT_TRUE(messaged("ch_DeclareAction:Function already declared!"));
  EXPECT_EQ(ch_DeclareAction(64, ch_ActPlayAnim, "", 1), 0);
  EXPECT_EQ(ch_DeclareAction(40, ch_ActPlayAnim, "", 49), 0);
  // The refused declaration must leave no handler behind, otherwise the valid one on the next line
  // would be turned down as already declared.
  EXPECT_EQ(ch_Actions[40].handler, nullptr);
  EXPECT_EQ(ch_DeclareAction(40, ch_ActPlayAnim, "x", 48), 1);
  EXPECT_EQ(ch_Actions[7].args, 2);
  EXPECT_STREQ(ch_Actions[7].anim, "bewegung/dreh_90_rechts");
}

TEST_F(FigTest, InvalidWalksAndMovesLeaveTheQueueAsItWas) {
  // The 8 × 8 grid gives the walk cases their limits: column 9 lies outside it, while cell (3, 3)
  // at the end is accepted.
  grid(0);
  ch_Character* c = figure();
  ch_Action* head = ch_AddAction(c, ';', std::vector<int32_t>{1});
  struct Case {
    int32_t code;
    std::vector<int32_t> args;
  };
  // Walks carry column, row and universe: two cases miss the grid and one names universe 64. The
  // two '3' entries fail on a first argument of 0 and a second of -1.
  const Case cases[] = {
      {'-', {257, 10, 0}}, {'-', {3, 3, 64}}, {'-', {9, 3, 0}}, {'3', {0, 5, 1}}, {'3', {2, -1, 1}},
  };
  for (const Case& k : cases) {
    // A refused insertion must not touch the links: the old head stays the head and the length
    // stays 1.
    EXPECT_EQ(ch_InsertAction(c, head, k.code, k.args), nullptr) << char(k.code) << k.args[0];
    EXPECT_EQ(c->queue, head);
    EXPECT_EQ(queue_length(c), 1);
  }
  // Appending has to refuse the same arguments as inserting, as callers use both ways into the
  // queue.
  EXPECT_EQ(ch_AddAction(c, '3', std::vector<int32_t>{0, 5, 1}), nullptr);
  EXPECT_EQ(queue_length(c), 1);
  EXPECT_NE(ch_InsertAction(c, head, '-', std::vector<int32_t>{3, 3, 0}), nullptr);
}

TEST_F(FigTest, AbortLeavesTheHeadWithItsFinishRequestAndStandsASeatedFigureUp) {
  ch_Character* c = ch_Create();
  // Of these three entries only the head survives the abort, marked to finish. The two behind it
  // go, and because the figure is seated a '0' entry with the stand-up animation takes their
  // place.
  for (int i = 0; i < 3; ++i) ch_AddAction(c, ';', std::vector<int32_t>{1});
  c->flags |= CH_F_SEATED;
  ch_Action* head = c->queue;
  EXPECT_EQ(ch_AbortActions(c), 1);
  EXPECT_EQ(c->queue, head);
  EXPECT_EQ(head->finish, 1);
  ASSERT_NE(head->next, nullptr);
  EXPECT_EQ(head->next->code, '0');
  EXPECT_STREQ(ch_AreaName(head->next, CH_AREA_ANIM), "sitzend/aufstehen");
  EXPECT_EQ(head->next->next, nullptr);
  EXPECT_EQ(ch_AbortActions(nullptr), 0);
}

TEST_F(FigTest, APlayUntilStoppedHoldsItsLastFrameUntilAborted) {
  ch_Character* c = figure();
  // A loop count of -1 means play until stopped. The 40 rounds of 5 ticks make 200 ticks, well
  // past the 60 ticks of one pass, so an ordinary play would have ended by then.
  ASSERT_EQ(ch_AddPlayAnim(c, "arbeiten/hammer", -1), 1);
  for (int i = 0; i < 40; ++i) {
    ch_Update();
    step(c, 5);
  }
  ASSERT_NE(c->queue, nullptr);
  EXPECT_EQ(c->queue->code, '.');
  EXPECT_EQ(c->flags & CH_F_BUSY, CH_F_BUSY);
  ASSERT_NE(c->CurrentAnimStream, nullptr);
  ASSERT_NE(c->CurrentAnimStream->stream, nullptr);
  // Held on its way into the last frame.
  EXPECT_EQ(c->CurrentAnimStream->current, 1);
  EXPECT_NE(c->CurrentAnimStream->flags[1] & D3_AF_FINISHED, 0);
  // The abort only sets the finish request on the running entry. The updates after it let the
  // handler end the play, take the entry off and clear the busy flag.
  ch_AbortActions(c);
  for (int i = 0; i < 3; ++i) ch_Update();
  EXPECT_EQ(c->queue, nullptr);
  EXPECT_EQ(c->flags & CH_F_BUSY, 0);
}

TEST_F(FigTest, APlayOfZeroLoopsEndsAfterOnePass) {
  ch_Character* c = figure();
  ASSERT_EQ(ch_AddPlayAnim(c, "arbeiten/hammer", 0), 1);
  int frames = 0;
  // One pass lasts 60 ticks, about 12 rounds of 5, so 40 rounds are ample. The later check for
  // more than 3 rounds shows that zero loops still plays the animation instead of ending at once.
  for (; frames < 40 && c->queue; ++frames) {
    ch_Update();
    step(c, 5);
  }
  EXPECT_EQ(c->queue, nullptr);
  EXPECT_GT(frames, 3);
  EXPECT_EQ(c->flags & CH_F_BUSY, 0);
}

TEST_F(FigTest, ASecondQueuedAnimationWaitsItsTurn) {
  ch_Character* c = figure();
  // There is a single place for a waiting animation, NextAnim. While it is taken, another request
  // returns null and leaves the first one waiting.
  tp_veranimstream* first = ch_QueueNextAnim(c, "arbeiten/hammer", 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ch_QueueNextAnim(c, "bewegung/gehen", 1), nullptr);
  EXPECT_EQ(c->NextAnim, first);
}

TEST_F(FigTest, AnAnimationQueuedWhilePlayingBlendsAndStartsAtItsLoopStart) {
  ch_Character* c = figure();
  ASSERT_NE(ch_AttachAni(c, "arbeiten/hammer", 0), nullptr);
  step(c, 15); // into frame 0's second half: time 15 of 30 ticks
  const int32_t at = c->CurrentAnimStream->current;
  ASSERT_NE(ch_QueueNextAnim(c, "bewegung/gehen", 2), nullptr);
  ch_CheckAniMorph(c);
  ASSERT_NE(c->morph_anim, nullptr);
  EXPECT_EQ(c->CurrentAnimStream, nullptr);
  // ((60 - time of frame at) + 30) / 2 ticks, in frames of three ticks.
  const int32_t ticks = ((60 - 30 * at) + 30) / 2;
  // The name is copied because the transition's stream leaves the stock when the blend ends, and
  // the last check needs the name after that.
  const std::string transition = c->morph_anim->stream->name;
  // With at = 0 this is (60 - 0 + 30) / 2 = 45 ticks, 45 / 3 = 15 frames, so a duration of 45. The
  // lower bound of 2 frames keeps a transition at 6 ticks or more.
  EXPECT_EQ(c->morph_anim->stream->frames[0].duration, 3 * std::max(2, ticks / 3));
  // A transition of 45 ticks needs about five steps of 10; the bound of 20 only stops the test
  // from hanging if the blend never ends.
  for (int i = 0; i < 20 && c->morph_anim; ++i) {
    step(c, 10);
    ch_CheckAniMorph(c);
  }
  ASSERT_EQ(c->morph_anim, nullptr);
  ASSERT_NE(c->CurrentAnimStream, nullptr);
  EXPECT_STREQ(c->CurrentAnimStream->stream->name, "bewegung/gehen_TEST");
  EXPECT_EQ(c->CurrentAnimStream->current, 1); // the walk's loop start
  EXPECT_EQ(d3_FindAnimStream(transition.c_str()), nullptr); // the transition left the stock
}

TEST_F(FigTest, BothFirstSlotsStillPlayingAfterABlendIsReported) {
  ch_Character* c = figure();
  d3_LOD* lod = ch_Lod(c);
  // Nothing releases the earlier animations, so these two keep slots 0 and 1 occupied and the
  // third attachment lands in slot 2.
  ASSERT_NE(ch_AttachAni(c, "stehen/stehen_newnoise", 0), nullptr);
  ASSERT_NE(ch_AttachAni(c, "bewegung/gehen", 0), nullptr);
  ASSERT_NE(ch_AttachAni(c, "arbeiten/hammer", 0), nullptr); // the current one, in slot 2
  ASSERT_EQ(c->CurrentAnimStream, &lod->slots[2]);
  ASSERT_NE(ch_QueueNextAnim(c, "bewegung/gehen", 1), nullptr);
  host_ClearMessageBoxes();
  ch_CheckAniMorph(c);
  EXPECT_TRUE(messaged("ch_CheckAniMorph(): huston we got a problem..."));
  EXPECT_EQ(c->NextAnim, nullptr); // no slot for a transition: the next one follows at once
}

TEST_F(FigTest, StopAnimBlendGoesBackToTheRestPose) {
  ch_Character* c = figure();
  ASSERT_NE(ch_AttachAni(c, "arbeiten/hammer", 0), nullptr);
  // 35 ticks lead into the second frame, where the points are lifted, so there is a real pose to
  // blend back from.
  step(c, 35);
  ch_StopAnimBlend(c);
  EXPECT_EQ(c->CurrentAnimStream, nullptr);
  ASSERT_NE(c->morph_anim, nullptr);
  EXPECT_EQ(c->morph_anim->stream->frames[0].duration, 15);
  ch_ReleaseMorph(c);
  EXPECT_EQ(c->morph_anim, nullptr);
  EXPECT_EQ(ch_Lod(c)->slots[0].stream, nullptr);
}

TEST_F(FigTest, AFrameHookRunsOnceEachTimeTheLoopCountChanges) {
  ch_Character* c = figure();
  // The hook is a lambda without captures, so it can only count in a static variable. That
  // outlives the test body, hence the reset to 0 on each run.
  static int calls;
  calls = 0;
  ch_AddActionAnim(c, [](ch_Action*) { ++calls; }, 1, '.', std::vector<int32_t>{3});
  ch_Action* a = c->queue;
  ASSERT_NE(a, nullptr);
  // The entry was queued by its bare code, without ch_AddPlayAnim, so its animation name is
  // written into the area by hand. This has to happen before the first update runs the handler.
  ch_PutArea32(a, CH_AREA_ANIM, 0);
  snprintf(reinterpret_cast<char*>(a->area), 64, "%s", "arbeiten/hammer");
  // Three passes of 60 ticks need 180 ticks and the loop allows 600, so the play ends by itself
  // and the hook must have run exactly 3 times.
  for (int i = 0; i < 60 && c->queue; ++i) {
    ch_Update();
    step(c, 10);
  }
  EXPECT_EQ(calls, 3);
}

TEST_F(FigTest, IdleFiguresCloseTogetherDriftApartWithoutMovingTheSharedGenerator) {
  grid(0);
  // The paused figure stands between a and b, near enough to both to count as crowded, yet it must
  // get no walk of its own.
  ch_Character* paused = figure({38, 0, -38});
  paused->flags |= CH_F_PAUSED;
  // a and b are about 7 units apart (5 in x and 5 in z), close enough to be sent off. The lone
  // figure is hundreds of units away and stays idle.
  ch_Character* a = figure({35, 0, -35});
  ch_Character* b = figure({40, 0, -40});
  ch_Character* lone = figure({500, 0, -500});
  rnd_Seed(77);
  const uint32_t state = rnd_GetState();
  ch_Update();
  // Choosing the new cells needs random numbers, but the shared generator must not advance, or its
  // later results would depend on how figures happen to stand.
  EXPECT_EQ(rnd_GetState(), state);
  for (ch_Character* c : {a, b}) {
    ASSERT_NE(c->queue, nullptr);
    EXPECT_EQ(c->queue->code, '-');
    EXPECT_GE(c->queue->Data[0], 0);
    EXPECT_LT(c->queue->Data[0], 8);
    EXPECT_EQ(c->queue->Data[2], 0);
  }
  EXPECT_EQ(paused->queue, nullptr);
  EXPECT_EQ(lone->queue, nullptr);
  EXPECT_EQ(lone->CurrentAnimStream, nullptr); // no idle noise in the town
}

TEST_F(FigTest, IdleNoisesPlayInRoomsOnly) {
  d3_Hook.d3_SetUniverse(1, true);
  ch_Character* c = figure();
  ch_Update(); // culled in the last frame: no noise
  EXPECT_EQ(c->CurrentAnimStream, nullptr);
  c->object->draw->clip = 0; // seen
  ch_Update();
  ASSERT_NE(c->CurrentAnimStream, nullptr);
  EXPECT_STREQ(c->CurrentAnimStream->stream->name, "stehen/stehen_newnoise_TEST");
  EXPECT_EQ(c->flags2 & CH_F2_NOISE_PLAYING, CH_F2_NOISE_PLAYING);
  ch_AddAction(c, ';', std::vector<int32_t>{1});
  ch_Update(); // a queued action ends the noise
  EXPECT_EQ(c->flags2 & CH_F2_NOISE_PLAYING, 0);
  // Makes universe 0 current again, as the rest of the tests take the town for granted.
  d3_Hook.d3_SetUniverse(0, true);
}

TEST_F(FigTest, APausedFigureIsSkippedUntilResumed) {
  ch_Character* c = figure();
  ch_AddPlayAnim(c, "arbeiten/hammer", 2);
  ch_Update();
  ch_Update(); // the play is attached
  ASSERT_NE(c->CurrentAnimStream, nullptr);
  ch_PauseAnim(c, 1);
  EXPECT_EQ(c->flags & CH_F_PAUSED, CH_F_PAUSED);
  EXPECT_EQ(c->CurrentAnimStream->flags[2] & D3_AF_PLAYING, 0);
  // The phase goes up by one with each update that runs the handler, so an unchanged phase proves
  // that the paused figure was skipped.
  const int32_t phase = c->queue->phase;
  ch_Update();
  EXPECT_EQ(c->queue->phase, phase);
  ch_PauseAnim(c, 0);
  EXPECT_EQ(c->flags & CH_F_PAUSED, 0);
  EXPECT_NE(c->CurrentAnimStream->flags[2] & D3_AF_PLAYING, 0);
  ch_Update();
  EXPECT_EQ(c->queue->phase, phase + 1);
}

TEST_F(FigTest, PausingAllFiguresPlaysOnOnlyThoseItPaused) {
  ch_Character* mine = figure();
  ch_Character* before = figure({20, 0, 0});
  for (ch_Character* c : {mine, before}) ch_AddPlayAnim(c, "arbeiten/hammer", 2);
  ch_Update();
  ch_Update();
  ASSERT_TRUE(mine->CurrentAnimStream && before->CurrentAnimStream);
  // Pausing all must remember which figures it stopped itself. This one is paused beforehand, so
  // neither of the two releases below may set it going again.
  ch_PauseAnim(before, 1); // paused by someone else already
  ch_PauseAll(1);
  EXPECT_EQ(mine->flags & CH_F_PAUSED, CH_F_PAUSED);
  ch_PauseAll(0);
  EXPECT_EQ(mine->flags & CH_F_PAUSED, 0);
  EXPECT_NE(mine->CurrentAnimStream->flags[2] & D3_AF_PLAYING, 0);
  EXPECT_EQ(before->flags & CH_F_PAUSED, CH_F_PAUSED);
  ch_PauseAll(0); // nothing left to play on
  EXPECT_EQ(before->flags & CH_F_PAUSED, CH_F_PAUSED);
}

TEST_F(FigTest, CountsTakeTheUniverseHiddenFiguresAndTheBox) {
  figure({0, 0, 0});
  ch_Character* hidden = figure({10, 0, 0});
  ch_SetVisible(hidden, 0);
  ch_Character* far = figure({100, 0, 0});
  ASSERT_EQ(ch_MoveCharacter2Universe(far, &d3_Universes[4]), 1);
  // The first argument is the universe, -1 taking them all, and the second says whether hidden
  // figures count. Universe 0 holds the visible figure and the hidden one; the third has moved to
  // universe 4.
  EXPECT_EQ(ch_CountCharacters(0, 1), 2);
  EXPECT_EQ(ch_CountCharacters(0, 0), 1);
  EXPECT_EQ(ch_CountCharacters(-1, 1), 3);
  // From x = 4 the figures at 0 and 10 are 4 and 6 units away. A reach of 5 takes only the first,
  // and a reach of 6 takes both, so the limit itself is included.
  const d3_Vec3 at{4, 0, 0};
  EXPECT_EQ(ch_CountCharactersNear(0, 1, &at, 5.0f), 1);
  EXPECT_EQ(ch_CountCharactersNear(0, 1, &at, 6.0f), 2);
}

TEST_F(FigTest, AHandlerMayDeleteItsOwnFigure) {
  // The handler deletes its figure in the middle of ch_Update, which therefore must not use the
  // figure or its entry once the handler returns.
  ASSERT_EQ(ch_DeclareAction(40, [](ch_Action* a) { ch_Delete(a->figure); }, "", 0), 1);
  ch_Character* c = figure();
  ch_Character* other = figure({300, 0, -300});
  ch_AddAction(c, 40);
  ch_Update();
  // c is dangling by now, so the check goes by slot number. Deleting empties slot 0 without moving
  // the other figure out of slot 1.
  EXPECT_EQ(ch_GetFigureAt(0), nullptr);
  EXPECT_EQ(ch_GetFigureAt(1), other);
}

// ---- restore ----

ch_SavedAction image(int32_t slot, uint8_t code, int32_t prev, int32_t next) {
  // Zeroing first leaves the area, the finish request and the other arguments empty. The slot is
  // the figure's place in ch_Characters; prev and next are indices into the pool, with -1 for no
  // neighbour.
  ch_SavedAction s{};
  s.used = 1;
  s.code = code;
  s.slot = slot;
  s.prev = prev;
  s.next = next;
  s.Data[0] = 1;
  return s;
}

TEST_F(FigTest, TheRestoreStepKeepsSoundQueuesAndCutsBrokenOnes) {
  struct Case {
    const char* what;
    std::vector<ch_SavedAction> images;
    int32_t restored; // entries of figure 0's queue afterwards
  };
  // An image's position in its list is its pool index. In "bad code" entry 1 is dropped, so the
  // queue ends after entry 0. In "back link wrong" entry 2 points back to entry 1, and cutting
  // that link keeps all 3. In "cycle" no entry has prev -1, so there is no head and nothing is
  // kept.
  const Case cases[] = {
      {"sound", {image(0, ';', -1, 1), image(0, ';', 0, 2), image(0, ';', 1, -1)}, 3},
      {"bad code", {image(0, ';', -1, 1), image(0, 60, 0, 2), image(0, ';', 1, -1)}, 1},
      {"code above the table", {image(0, 200, -1, -1)}, 0},
      {"bad slot", {image(0, ';', -1, 1), image(900, ';', 0, -1)}, 1},
      {"missing figure", {image(3, ';', -1, -1)}, 0},
      {"back link wrong", {image(0, ';', -1, 1), image(0, ';', 0, 2), image(0, ';', 1, 1)}, 3},
      {"cycle", {image(0, ';', 2, 1), image(0, ';', 0, 2), image(0, ';', 1, 0)}, 0},
      {"two heads", {image(0, ';', -1, -1), image(0, ';', -1, -1)}, 1},
      {"other figure's entry", {image(0, ';', -1, 1), image(1, ';', 0, -1)}, 1},
      {"link outside the pool", {image(0, ';', -1, 5000)}, 1},
  };
  // Just two figures exist, in slots 0 and 1, so the slots 3 and 900 in the cases belong to
  // nobody.
  ch_Create();
  ch_Create();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The same two figures serve all the cases, so each restore must also clear away what the
    // previous one left in their queues.
    ch_RestoreQueuePool(k.images.data(), int32_t(k.images.size()));
    EXPECT_EQ(queue_length(ch_Characters[0]), k.restored);
    for (const ch_Action* a = ch_Characters[0]->queue; a; a = a->next) {
      // A restored entry starts its action afresh at phase 0, and its handler and figure are set
      // from the code and slot, as pointers from another run would mean nothing.
      EXPECT_EQ(a->phase, 0);
      EXPECT_EQ(a->handler, ch_Actions[';'].handler);
      EXPECT_EQ(a->figure, ch_Characters[0]);
    }
    if (k.restored == 0) {
      EXPECT_EQ(ch_Characters[1]->queue, nullptr);
    }
    for (int i = 0; i < 5; ++i) ch_Update(); // never loops for ever
  }
}

TEST_F(FigTest, SavedImagesOfThePoolRestoreTheSameQueues) {
  ch_Character* a = ch_Create();
  ch_Character* b = ch_Create();
  // The entries take pool places 0, 1 and 2 in this order, so a's queue runs 0 to 2 around b's
  // entry at 1. That is why image 2 has prev 0.
  ch_AddAction(a, ';', std::vector<int32_t>{4});
  ch_AddAction(b, '7', std::vector<int32_t>{1});
  ch_AddAction(a, '3', std::vector<int32_t>{2, 9, 1});
  ch_AbortActions(b); // b's head asked to finish
  std::vector<ch_SavedAction> images(CH_POOL_SIZE);
  for (int32_t i = 0; i < CH_POOL_SIZE; ++i) ch_MakeSavedAction(i, &images[size_t(i)]);
  EXPECT_EQ(images[2].prev, 0);
  EXPECT_EQ(images[1].slot, 1);
  EXPECT_EQ(images[3].used, 0);
  EXPECT_EQ(ch_RestoreQueuePool(images.data(), CH_POOL_SIZE), 3);
  ASSERT_EQ(queue_length(a), 2);
  EXPECT_EQ(a->queue->code, ';');
  EXPECT_EQ(a->queue->next->code, '3');
  EXPECT_EQ(a->queue->next->Data[1], 9);
  ASSERT_EQ(queue_length(b), 1);
  EXPECT_EQ(b->queue->finish, 1);
  // An entry returns to the pool place it was saved from. The next line checks that a pointer 4
  // bytes into an entry is not taken for an entry.
  EXPECT_EQ(ch_ActionIndex(b->queue), 1);
  EXPECT_EQ(ch_ActionIndex(reinterpret_cast<const ch_Action*>(reinterpret_cast<const char*>(b->queue) + 4)), -1);
}

TEST_F(FigTest, ARestoredWalkKeepsNoAddressOfTheSavingMachine) {
  ch_Character* c = ch_Create();
  std::vector<ch_SavedAction> images = {image(0, '-', -1, -1)};
  // Fills the four bytes at offsets 4 and 32 with a non-zero pattern, in place of stored
  // addresses. The restore must zero both but keep the name that begins right behind them at
  // offset 36.
  for (int i = 0; i < 4; ++i) images[0].area[4 + i] = images[0].area[32 + i] = 0xAB;
  snprintf(reinterpret_cast<char*>(images[0].area + 36), 24, "%s", "followed");
  ASSERT_EQ(ch_RestoreQueuePool(images.data(), 1), 1);
  EXPECT_EQ(ch_GetArea32(c->queue, 4), 0);
  EXPECT_EQ(ch_GetArea32(c->queue, 32), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(c->queue->area + 36), "followed");
  EXPECT_EQ(ch_SideOf(c->queue)->path, nullptr);
}

TEST_F(FigTest, ARestoredFaceEntryFindsItsObjectByNameOrGoes) {
  ch_Character* c = ch_Create();
  d3_Object* well = make(D3_TYPE_MESH, "brunnen");
  // Two linked face entries, each with an object name in its area. Only "brunnen" exists, so the
  // second entry is dropped, the count is 1 and the first one's next link has to be cleared.
  std::vector<ch_SavedAction> images = {image(0, '5', -1, 1), image(0, '5', 0, -1)};
  snprintf(reinterpret_cast<char*>(images[0].area), 64, "%s", "brunnen");
  snprintf(reinterpret_cast<char*>(images[1].area), 64, "%s", "nirgends");
  images[0].Data[0] = 0x1234; // an address of the saving machine
  EXPECT_EQ(ch_RestoreQueuePool(images.data(), 2), 1);
  ASSERT_NE(c->queue, nullptr);
  EXPECT_EQ(c->queue->Data[0], 0);
  // The object is looked up again by name and kept in the entry's side record, while the old
  // address in Data[0] is wiped.
  EXPECT_EQ(ch_SideOf(c->queue)->object, well);
  EXPECT_EQ(c->queue->next, nullptr);
}

} // namespace
