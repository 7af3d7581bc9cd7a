// Morph animation: the stock's budget, attaching, the slot step over flags words and elapsed
// ticks, root motion, blending with easing, tags, transition streams and normals. Streams
// are built in code over a four-point quad (frames of 30 ticks) unless a file is the point.
#include "engine3d/d3_morph.h"

#include <cmath>
#include <limits>
#include <cstring>
#include <functional>
#include <vector>

#include "engine3d/d3_anim.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_universe.h"
#include "platform/vfs.h"
#include "tests/engine3d/d3_fixture.h"
#include "tests/fixtures/baf_writer.h"
#include "tests/fixtures/file_tree.h"

namespace {

// A quad of four points in the plane y = 0 with a tag "hand".
struct Quad {
  d3_Point pts[12]{};
  d3_Poly polys[2]{};
  d3_StockObject stock{};
  // The shift moves point i by shift * i along x, so Quad(0.5f) differs from the plain quad by 0,
  // 0.5, 1 and 1.5.
  explicit Quad(float shift = 0) {
    const d3_Vec3 p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i) pts[i].pos = {p[i].x + shift * float(i), p[i].y, p[i].z};
    // The two triangles share the diagonal from point 0 to point 2.
    polys[0].idx[0] = 0, polys[0].idx[1] = 1, polys[0].idx[2] = 2;
    polys[1].idx[0] = 0, polys[1].idx[1] = 2, polys[1].idx[2] = 3;
    std::strcpy(stock.name, "quad");
    // The stock record points into this very Quad. A copied Quad would still refer to the points
    // and polygons of the first one, so it is handed around by pointer.
    stock.points = pts;
    stock.point_count = 4;
    stock.polys = polys;
    stock.poly_count = 2;
    // The radius is measured from the origin to the farthest point, (1,0,1), and not from the
    // centre below. The radius_diff tests depend on that.
    stock.radius = std::sqrt(2.0f);
    stock.centre = {0.5f, 0, 0.5f};
    std::strcpy(stock.tags[0].name, "hand");
    stock.tags[0].pos = {0, 2, 0};
    stock.tags[0].angles = {0.1f, 0, 0};
    stock.tag_count = 1;
    stock.transform = d3_TransformLOD;
  }
};

// Packs the attach flags: the low byte is the loop count, with 0 for endless, and the next two
// bytes become flags[1] and flags[2] of the slot. Playing is set unless b2 is given, so a caller
// passing its own b2 has to include that bit.
uint32_t word(uint8_t loops, uint8_t b1, uint8_t b2 = D3_AF_PLAYING) {
  return uint32_t(loops) | uint32_t(b1) << 8 | uint32_t(b2) << 16;
}

using DispFn = std::function<d3_Vec3(int32_t frame, int32_t point)>;
// Frame k moves the points by k along x, so the x of point 0 reads directly as the playback
// position in frames.
d3_Vec3 along_x(int32_t k, int32_t) { return {float(k), 0, 0}; }

// n frames of 30 ticks; frame k displaced by disp(k, i), root (10k, 0, 0); in the stock.
tp_veranimstream* stream(const char* name, int32_t n, DispFn disp = along_x, int32_t points = 4) {
  tp_veranimstream* s = d3_NewAnimStream(n, "test:stream", "test:frames");
  std::snprintf(s->name, sizeof s->name, "%s", name);
  // Attaching compares this count with the mesh's, so passing 5 points builds a stream that the
  // quad must refuse.
  s->point_count = points;
  std::vector<float> p(size_t(3 * points));
  for (int32_t k = 0; k < n; ++k) {
    tp_animframe& f = s->frames[k];
    // With four frames the loop runs over frames 0 to 2 and frame 3 is the end they lead to: 90
    // ticks a pass, over which the root moves 30.
    f.duration = 30;
    f.root_pos = {10.0f * float(k), 0, 0};
    for (int32_t i = 0; i < points; ++i) {
      const d3_Vec3 d = disp(k, i);
      p[size_t(3 * i)] = d.x, p[size_t(3 * i + 1)] = d.y, p[size_t(3 * i + 2)] = d.z;
    }
    // Packing stores bytes with a scale and an offset for each axis, so displacements read back
    // from a frame can be off by a rounding step.
    d3_PackAnimFrame(&f, p.data(), points);
  }
  // From here on the stock owns the stream. The returned pointer is good until the stream is
  // evicted or the stock is freed.
  d3_AddAnimStream(s);
  return s;
}

struct MorphTest : D3Test {
  Quad quad;
  void SetUp() override {
    D3Test::SetUp();
    // A start away from 0 shows up code that takes the tick count itself for elapsed time.
    tb_Ticks = 1000;
  }
  void TearDown() override {
    // The budget is global, so the tiny ones set by a test must not reach the next.
    d3_SetAnimBudget(D3_ANIM_BUDGET);
    d3_StartCore(); // the objects release their streams first
    d3_FreeAnimStock();
    D3Test::TearDown();
  }
  // Builds a one-LOD mesh over the fixture's quad, or over q, and links it under the parent or at
  // the root. The geometry is borrowed and has to outlive the object.
  d3_Object* mesh(d3_Object* parent = nullptr, Quad* q = nullptr) {
    d3_Object* o = SpawnObject(D3_TYPE_MESH, "m");
    AddObjectDrawData(o);
    d3_LOD* l = &o->draw->lods[0];
    l->geometry = &(q ? *q : quad).stock;
    l->point_count = 4;
    l->poly_count = 2;
    d3_AllocObjectPolys(l);
    // The transform starts from the stock point behind src and adds the displacement, so an unset
    // src would leave it without a base position.
    for (int i = 0; i < 4; ++i) l->points[i].src = &l->geometry->points[i];
    o->draw->lod_count = 1;
    o->lod = l;
    if (parent)
      d3_LinkObject(parent, o);
    else
      d3_LinkRoot(o);
    // Without this the first step would count the ticks since whatever value the new object holds,
    // and the exact times expected below would not come out.
    o->anim_tick = tb_Ticks;
    return o;
  }
  static d3_LOD* lod(d3_Object* o) { return &o->draw->lods[0]; }
  // Steps the object by the elapsed ticks from its last step.
  static void step(d3_Object* o, uint32_t elapsed) { d3_AnimateObject(o, o->anim_tick + elapsed); }
};

// ---- the stock and its budget ----

TEST_F(MorphTest, TheBudgetKeepsEvictsAndFrees) {
  // Under the budget a released stream stays and is found again.
  tp_veranimstream* a = stream("a", 4);
  // The reference is set by hand in place of an attached slot, so that the release has one to
  // drop.
  a->refs = 1;
  d3_ReleaseAnimStream(a, false);
  EXPECT_EQ(d3_FindAnimStream("A"), a);
  // A frame costs 192 bytes plus 3 for each of its four points, which makes 364 + 4 * 204 = 1180
  // for the stream.
  EXPECT_EQ(d3_AnimStreamSize(a), 364 + 4 * (192 + 3 * 4));
  // Past the budget the unused stream with the smallest last use goes, the later on ties.
  tp_veranimstream* b = stream("b", 4);
  tp_veranimstream* c = stream("c", 4);
  tp_veranimstream* d = stream("d", 4);
  a->last_use = 5, b->last_use = 3, c->last_use = 3, d->last_use = 1;
  d->refs = 1;
  d3_SetAnimBudget(5000); // four unused of 1180 and the released one again: one must go
  // The sum is 4 * 1180 + 1180 = 5900, over 5000, and dropping one stream brings it to 4720.
  // Although d has the smallest last use, it is the one being released and is kept while another
  // can go; b and c tie at 3, and c was added later.
  d3_ReleaseAnimStream(d, false);
  EXPECT_EQ(d3_FindAnimStream("c"), nullptr);
  EXPECT_EQ(d3_FindAnimStream("b"), b);
  EXPECT_EQ(d3_FindAnimStream("a"), a);
  EXPECT_EQ(d3_FindAnimStream("d"), d);
  // When nothing else can go, the released stream itself is freed.
  d3_FreeAnimStock();
  tp_veranimstream* e = stream("e", 4);
  e->refs = 1;
  // One stream of 1180 bytes is already over this budget and there is no other to evict. After the
  // release e points to freed memory.
  d3_SetAnimBudget(1000);
  d3_ReleaseAnimStream(e, false);
  EXPECT_EQ(d3_FirstAnimStream(), nullptr);
  // A forced release unlinks and frees; a stream without frames counts -1.
  d3_SetAnimBudget(D3_ANIM_BUDGET);
  tp_veranimstream* f = stream("f", 2);
  f->refs = 1;
  // The force flag overrides the budget, which has ample room for this two-frame stream.
  d3_ReleaseAnimStream(f, true);
  EXPECT_EQ(d3_FirstAnimStream(), nullptr);
  tp_veranimstream empty{};
  EXPECT_EQ(d3_AnimStreamSize(&empty), -1);
  EXPECT_EQ(d3_AnimStreamSize(nullptr), -1);
}

TEST_F(MorphTest, AttachRefusesAMismatchAndAFourthSlot) {
  d3_Object* o = mesh();
  stream("five", 3, along_x, 5);
  EXPECT_EQ(d3_AttachAnimStream(lod(o), "five", word(0, 0)), nullptr);
  EXPECT_EQ(d3_AttachAnimStream(lod(o), "missing", word(0, 0)), nullptr);
  EXPECT_EQ(lod(o)->morphing, 0);
  // A refused attach must leave the slots and the morphing flag untouched.
  for (const d3_MorphSlot& s : lod(o)->slots) EXPECT_EQ(s.stream, nullptr);
  tp_veranimstream* w = stream("walk", 3);
  // Looking up a stream ignores case, and the same stream may fill several slots, with one
  // reference taken for each.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d3_AttachAnimStream(lod(o), "WALK", word(0, 0)), &lod(o)->slots[i]);
  EXPECT_EQ(d3_AttachAnimStream(lod(o), "walk", word(0, 0)), nullptr);
  EXPECT_EQ(w->refs, 3);
  // The first attach also computes the stream's normals, since that is where stream and geometry
  // first meet.
  EXPECT_EQ(w->normals_done, 1);
  EXPECT_EQ(lod(o)->morphing, 1);
  d3_DetachAnimStream(lod(o), "WALK"); // exact names only
  EXPECT_EQ(w->refs, 3);
  // One call clears every slot that plays the name, which takes refs from 3 to 0.
  d3_DetachAnimStream(lod(o), "walk");
  EXPECT_EQ(w->refs, 0);
  EXPECT_EQ(lod(o)->morphing, 0);
  EXPECT_EQ(d3_FindAnimStream("walk"), w); // kept under the budget
}

// ---- the slot step ----

struct StepCase {
  const char* what;
  uint32_t flags;
  // Elapsed ticks of successive steps, not absolute times.
  std::vector<uint32_t> steps;
  // False means that the slot has let go of its stream by the end; the fields after this one are
  // then not compared.
  bool attached;
  int32_t current, time;
  bool finished, reversed, reached;
};

class SlotStep : public MorphTest, public testing::WithParamInterface<StepCase> {};

TEST_P(SlotStep, Plays) {
  const StepCase& c = GetParam();
  d3_Object* o = mesh();
  stream("walk", 4);
  d3_MorphSlot* slot = d3_AttachAnimStream(lod(o), "walk", c.flags);
  ASSERT_NE(slot, nullptr);
  // The root moves 10 in 30 ticks, so it reaches x = 15 after 45 ticks. The target is set for all
  // cases but matters just to those with the stop-at-target bit.
  slot->target = {15, 0, 0};
  slot->target_tolerance = 1;
  for (uint32_t e : c.steps) step(o, e);
  ASSERT_EQ(slot->stream != nullptr, c.attached);
  // A slot that ran out without the keep bit detaches itself, and as it was the sole slot the LOD
  // stops morphing too.
  if (!c.attached) {
    EXPECT_EQ(lod(o)->morphing, 0);
    return;
  }
  EXPECT_EQ(slot->current, c.current);
  EXPECT_EQ(slot->time, c.time);
  EXPECT_EQ(bool(slot->flags[1] & D3_AF_FINISHED), c.finished);
  EXPECT_EQ(bool(slot->flags[1] & D3_AF_REVERSED), c.reversed);
  EXPECT_EQ(bool(slot->flags[2] & D3_AF_REACHED), c.reached);
  // Finishing clears the playing bit; otherwise the bit stays as it was given, also in the case
  // that starts without it.
  EXPECT_EQ(bool(slot->flags[2] & D3_AF_PLAYING), !c.finished && ((c.flags >> 16) & D3_AF_PLAYING));
  // The next frame is read by the blend even when the slot stands still, so it must be a valid
  // index in every state.
  EXPECT_GE(slot->next, 0);
  EXPECT_LT(slot->next, 4);
}

// At 90 ticks a pass, 100 ticks leave 10 in frame 0, and 140 ticks leave 50, which is frame 1 at
// time 20. A kept slot rests on the last tick of its last playing frame, 2 at 29. A reversed one
// starts at frame 3 with time 29 and counts down, so 10 ticks give 19.
const StepCase kStepCases[] = {
    {"endless_wraps_to_the_loop_start", word(0, 0), {100}, true, 0, 10, false, false, false},
    {"loop_count_1_stops_after_one_pass", word(1, 0), {50, 150}, false, 0, 0, false, false, false},
    {"loop_count_1_with_keep_stays_finished", word(1, D3_AF_KEEP), {200}, true, 2, 29, true, false, false},
    {"loop_count_2_plays_a_second_pass", word(2, 0), {140}, true, 1, 20, false, false, false},
    {"loop_count_2_then_ends", word(2, 0), {140, 200}, false, 0, 0, false, false, false},
    {"reversed_starts_at_the_last_frame", word(0, D3_AF_REVERSED), {10}, true, 3, 19, false, true, false},
    {"ping_pong_turns_at_the_far_end", word(0, D3_AF_PINGPONG), {100}, true, 3, 28, false, true, false},
    {"ping_pong_turns_at_the_near_end", word(0, D3_AF_PINGPONG | D3_AF_REVERSED), {94}, true, 0, 5, false, false, false},
    {"stop_at_target_with_keep", word(0, D3_AF_KEEP, D3_AF_PLAYING | D3_AF_STOPTARGET), {45}, true, 1, 15, true, false, true},
    {"stop_at_target_not_yet", word(0, D3_AF_KEEP, D3_AF_PLAYING | D3_AF_STOPTARGET), {20}, true, 0, 20, false, false, false},
    {"the_same_tick_does_nothing", word(0, 0), {0}, true, 0, 0, false, false, false},
    {"not_playing_stays", word(0, 0, 0), {50}, true, 0, 0, false, false, false},
};
// The text in what becomes part of the test's name, and googletest accepts letters, digits and
// underscores there. The names must also differ from one another.
INSTANTIATE_TEST_SUITE_P(Flags, SlotStep, testing::ValuesIn(kStepCases),
                         [](const testing::TestParamInfo<StepCase>& i) { return std::string(i.param.what); });

TEST_F(MorphTest, ASpeedThatIsNotANumberStandsAndALongStepSkipsWholeLoops) {
  // Four frames of 30 ticks loop over frames 0..2: 90 ticks a loop, a wrap moves 30 along x.
  struct Case {
    const char* what;
    uint32_t flags;
    float speed;
    uint32_t elapsed;
    int32_t current, time;
    float x;
  };
  // Converting a NaN or infinite float to an integer is undefined, so such a speed has to be
  // caught before the time is advanced. The slot then stays where attaching put it: 0 at 0, or 3
  // at 29 when reversed.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Whole loops are taken off at once instead of being walked through. For 16777216 ticks that is
  // 186413 loops with 46 ticks left, so frame 1 at time 16. With root motion the skipped loops
  // still count: 1000 loops of 30 give x = 30000.
  const Case cases[] = {
      {"nan speed", word(0, 0), nan, 50, 0, 0, 0},
      {"infinite speed", word(0, 0), inf, 50, 0, 0, 0},
      {"minus infinite speed", word(0, D3_AF_REVERSED), -inf, 50, 3, 29, 0},
      {"two billion ticks", word(0, 0), 1, 2000000000u, 0, 10, 0},
      {"two to the 24 ticks", word(0, 0), 1, 16777216u, 1, 16, 0},
      {"two billion ticks reversed", word(0, D3_AF_REVERSED), 1, 2000000000u, 3, 19, 0},
      {"a thousand loops and ten ticks", word(0, D3_AF_ROOTPOS), 1, 90010, 0, 10, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3_Object* o = mesh();
    stream("walk", 4);
    d3_MorphSlot* slot = d3_AttachAnimStream(lod(o), "walk", c.flags);
    ASSERT_NE(slot, nullptr);
    slot->speed = c.speed;
    step(o, c.elapsed);
    ASSERT_NE(slot->stream, nullptr);
    EXPECT_EQ(slot->current, c.current);
    EXPECT_EQ(slot->time, c.time);
    EXPECT_TRUE(std::isfinite(slot->fraction));
    // Neighbouring floats near 30000 lie about 0.002 apart, hence the wide tolerance.
    EXPECT_NEAR(o->pos.x, c.x, 1e-2);
    d3_KillObject(o);
    // The next case adds a new stream called walk, so the old one must be gone by then, and its
    // object before it.
    d3_FreeAnimStock();
  }
}

TEST_F(MorphTest, RootMotionAtWrapsEndsAndContinuously) {
  struct Case {
    const char* what;
    uint32_t flags;
    // Without accumulation the root moves in whole passes: 100 ticks give 30 and the 10 ticks into
    // the second pass don't show yet. With it, 45 ticks are one and a half frames and give 15 at
    // once.
    bool accumulate;
    uint32_t elapsed;
    float x;
  };
  const Case cases[] = {
      {"at a wrap", word(0, D3_AF_ROOTPOS), false, 100, 30},
      {"at an end", word(1, D3_AF_ROOTPOS), false, 200, 30},
      {"continuously", word(0, D3_AF_ROOTPOS), true, 45, 15},
      {"without the bit", word(0, 0), false, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3_Object* o = mesh();
    tp_veranimstream* s = stream("walk", 4);
    s->root_accumulate = c.accumulate;
    ASSERT_NE(d3_AttachAnimStream(lod(o), "walk", c.flags), nullptr);
    step(o, c.elapsed);
    EXPECT_NEAR(o->pos.x, c.x, 1e-4);
    EXPECT_EQ(o->pos.z, 0.0f);
    d3_KillObject(o);
    d3_FreeAnimStock();
  }
}

TEST_F(MorphTest, PauseResumeAndSetFrame) {
  d3_Object* o = mesh();
  stream("walk", 4);
  d3_MorphSlot* slot = d3_AttachAnimStream(lod(o), "walk", word(0, 0));
  step(o, 10);
  d3_PauseAnimStream(lod(o), "walk");
  // The object's clock goes on while the slot is paused, but the slot's time stays at 10.
  step(o, 50);
  EXPECT_EQ(slot->time, 10);
  // Resuming starts counting from tb_Ticks, so the animation at 5005 sees 5 ticks and the slot
  // goes from 10 to 15.
  tb_Ticks = 5000;
  d3_ResumeAnimStream(lod(o), "walk", 1);
  d3_AnimateObject(o, 5005); // no jump over the paused time
  EXPECT_EQ(slot->current, 0);
  EXPECT_EQ(slot->time, 15);
  d3_SetAnimFrame(o, 0, 1);
  EXPECT_EQ(slot->current, 1);
  EXPECT_EQ(slot->time, 0);
  // The loop's last frame is 3, so a request for 7 lands on the end of frame 2, the last one that
  // plays.
  d3_SetAnimFrame(o, 0, 7); // at or past the loop last: loop last - 1
  EXPECT_EQ(slot->current, 2);
  EXPECT_EQ(slot->time, 29);
  // Set below the loop's first frame and played backwards: the slot stays inside the stream.
  d3_FindAnimStream("walk")->loop_first = 2;
  slot->flags[1] |= D3_AF_REVERSED;
  slot->current = 0;
  slot->next = 3;
  step(o, 100);
  EXPECT_GE(slot->current, 0);
  EXPECT_LT(slot->current, 4);
  EXPECT_GE(slot->next, 0);
  EXPECT_LT(slot->next, 4);
  d3_DetachAnimStream(lod(o), "walk");
  // A one-frame stream: frame 0, never -1.
  stream("still", 1);
  slot = d3_AttachAnimStream(lod(o), "still", word(0, 0));
  ASSERT_NE(slot, nullptr);
  // With a single frame there is no other to move to, so current and next are both 0.
  EXPECT_EQ(slot->next, 0);
  d3_SetAnimFrame(o, 0, 5);
  EXPECT_EQ(slot->current, 0);
  // Frame 5 is beyond the end, so the slot is placed on the last tick of the one frame there is.
  EXPECT_EQ(slot->time, 29);
  step(o, 100);
  EXPECT_EQ(slot->current, 0);
  EXPECT_EQ(slot->next, 0);
}

TEST_F(MorphTest, AnIntervalOfMinusOneNeverAsksForARelight) {
  // The hook is a plain function pointer and its lambda can't capture, so the counter is static.
  // It is zeroed by hand because a static keeps its value when the test is repeated.
  static int32_t relights;
  relights = 0;
  d3_Hook.d3_RelightAnimated = [](d3_Object*, const uint8_t* normals) {
    ++relights;
    EXPECT_NE(normals, nullptr);
  };
  d3_Object* o = mesh();
  o->draw->clip = 0;
  stream("walk", 4);
  d3_MorphSlot* slot = d3_AttachAnimStream(lod(o), "walk", word(0, 0));
  slot->relight_interval = -1;
  step(o, 500);
  EXPECT_EQ(relights, 0);
  // An interval of 100 over a step of 500 ticks asks once, not five times: the check is made per
  // step.
  slot->relight_interval = 100;
  step(o, 500);
  EXPECT_EQ(relights, 1);
}

// ---- blending ----

TEST_F(MorphTest, TwoSlotsBlendByWeight) {
  d3_Object* o = mesh();
  stream("a", 3, [](int32_t, int32_t) { return d3_Vec3{4, 0, 0}; });
  stream("b", 3, [](int32_t, int32_t) { return d3_Vec3{0, 8, 0}; });
  // Both streams have the same displacement in every frame, so the result depends on the weights
  // alone: 0.25 * 4 = 1 along x and 0.75 * 8 = 6 along y.
  d3_AttachAnimStream(lod(o), "a", word(0, 0))->weight = 0.25f;
  d3_AttachAnimStream(lod(o), "b", word(0, 0))->weight = 0.75f;
  d3_Matrix id;
  d3_MatrixIdentity(&id);
  d3_TransformLOD(o, lod(o), &id);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(lod(o)->points[i].x, quad.pts[i].pos.x + 1);
    EXPECT_FLOAT_EQ(lod(o)->points[i].y, 6);
  }
  EXPECT_EQ(d3_SlotDominant(lod(o)), &lod(o)->slots[1]);
  // On a tie the higher slot index wins, so the answer stays at slot 1 until slot 0 is truly
  // heavier.
  lod(o)->slots[0].weight = 0.75f; // equal weights: the higher slot
  EXPECT_EQ(d3_SlotDominant(lod(o)), &lod(o)->slots[1]);
  lod(o)->slots[0].weight = 0.9f;
  EXPECT_EQ(d3_SlotDominant(lod(o)), &lod(o)->slots[0]);
}

TEST_F(MorphTest, EasingOfSplineSlots) {
  struct Case {
    const char* what;
    int32_t frames;
    uint8_t b1;
    int32_t current, next, time;
    float x;
  };
  // At 10 of 30 ticks the linear fraction t is 1/3. Easing at both ends gives (1 - cos(pi t)) / 2
  // = 0.25, easing in gives 1 - cos(pi t / 2), about 0.134, and easing out gives sin(pi t / 2) =
  // 0.5. Frame k lies at x = k, so the last segment reads 2.5.
  const float pi = 3.14159265358979f;
  const Case cases[] = {
      {"two frames ease in and out", 2, D3_AF_SPLINE, 0, 1, 10, 0.5f * (1 - std::cos(pi / 3))},
      {"the first segment eases in", 4, D3_AF_SPLINE, 0, 1, 10, 1 - std::cos(pi / 6)},
      {"the last segment eases out", 4, D3_AF_SPLINE, 2, 3, 10, 2 + std::sin(pi / 6)},
      {"a middle segment is linear", 4, D3_AF_SPLINE, 1, 2, 10, 1 + 1.0f / 3},
      {"linear", 4, 0, 0, 1, 10, 1.0f / 3},
      {"two frames reversed", 2, D3_AF_SPLINE | D3_AF_REVERSED, 1, 0, 10, 0.5f * (1 - std::cos(pi / 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3_Object* o = mesh();
    stream("s", c.frames);
    d3_MorphSlot* slot = d3_AttachAnimStream(lod(o), "s", word(0, c.b1));
    ASSERT_NE(slot, nullptr);
    // The slot is placed by hand and not stepped, so the transform alone is under test. In the
    // reversed case time still counts from the lower frame, which is why frames 1 to 0 at time 10
    // give the same 0.25 as forwards.
    slot->current = c.current, slot->next = c.next, slot->time = c.time, slot->fraction = 0;
    d3_Matrix id;
    d3_MatrixIdentity(&id);
    d3_TransformLOD(o, lod(o), &id);
    EXPECT_NEAR(lod(o)->points[0].x, c.x, 1e-5);
    d3_KillObject(o);
    d3_FreeAnimStock();
  }
}

// ---- tags ----

TEST_F(MorphTest, ChildrenFollowTags) {
  d3_Object* o = mesh();
  d3_Object* item = mesh(o);
  // The binding is by the tag's name, which lets the child follow the geometry's tag or that of a
  // stream.
  ASSERT_TRUE(d3_BindToParentTag(item, "hand"));
  // Without a stream: the geometry's named point.
  d3_PlaceTaggedChildren(o);
  EXPECT_FLOAT_EQ(item->pos.y, 2);
  EXPECT_FLOAT_EQ(item->angles.x, 0.1f);
  // One slot: the tag between the frames.
  tp_veranimstream* s = stream("carry", 3);
  s->tag_count = 1;
  std::strcpy(s->tag_names[0], "hand");
  for (int k = 0; k < 3; ++k) s->frames[k].tag_pos[0] = {2.0f * float(k), 0, 0};
  ASSERT_NE(d3_AttachAnimStream(lod(o), "carry", word(0, 0)), nullptr);
  // Attaching matches the stream's tags to the geometry's by name and keeps the index in the slot.
  EXPECT_EQ(lod(o)->slots[0].tags[0], 0);
  // Half of frame 0 puts the tag midway between x = 0 and x = 2. Stepping the parent also places
  // the child, with no separate call.
  step(o, 15);
  EXPECT_NEAR(item->pos.x, 1, 1e-5);
  EXPECT_NEAR(item->pos.y, 0, 1e-5);
  d3_DetachAnimStream(lod(o), "carry");
  EXPECT_FLOAT_EQ(item->pos.y, 2); // back on the named point
  // Two slots carrying the same tag: the position blended by weight, the rotation averaged.
  for (int n = 0; n < 2; ++n) {
    tp_veranimstream* t = stream(n ? "t2" : "t1", 2);
    t->tag_count = 1;
    std::strcpy(t->tag_names[0], "hand");
    for (int k = 0; k < 2; ++k) {
      t->frames[k].tag_pos[0] = {n ? 8.0f : 4.0f, 0, 0};
      t->frames[k].tag_angles[0] = {0, n ? 0.4f : 0.2f, 0};
    }
  }
  // These slots don't play, and their frames carry equal tags, so time has no influence on the
  // result.
  d3_AttachAnimStream(lod(o), "t1", word(0, 0, 0))->weight = 0.25f;
  d3_AttachAnimStream(lod(o), "t2", word(0, 0, 0))->weight = 0.75f;
  // The slots are applied one after the other, each pulling the position towards its tag by its
  // weight. From (0,2,0) slot 0 gives (1,1.5,0), and slot 1 then gives 0.25 * 1 + 0.75 * 8 = 6.25
  // and 0.25 * 1.5 = 0.375. The angles are a plain mean of 0.2 and 0.4, whatever the weights.
  d3_PlaceTaggedChildren(o);
  EXPECT_NEAR(item->pos.x, 6.25f, 1e-5);
  EXPECT_NEAR(item->pos.y, 0.375f, 1e-5);
  EXPECT_NEAR(item->angles.y, 0.3f, 1e-4);
}

// A followed object moves against the tag's way from the follow's first frame, and the follow
// ends once the slot reaches its last frame.
TEST_F(MorphTest, AFollowedObjectMovesWithTheTagUntilTheRangeEnds) {
  d3_Object* o = mesh();
  d3_Object* cart = mesh();
  const d3_Vec3 at{5, 0, 0};
  d3_SetObjectPos(cart, &at);
  tp_veranimstream* s = stream("push", 4);
  s->tag_count = 1;
  std::strcpy(s->tag_names[0], "hand");
  for (int k = 0; k < 4; ++k) s->frames[k].tag_pos[0] = {float(k), 0, 0};
  d3_MorphSlot* slot = d3_AttachAnimStream(lod(o), "push", word(0, 0));
  ASSERT_NE(slot, nullptr);
  // The cart is not a child of o; the slot moves it through this pointer, which is cleared when
  // the follow ends.
  slot->follow = cart;
  slot->follow_tag = 0;
  slot->follow_first = 0;
  slot->follow_last = 2;
  step(o, 15);
  EXPECT_TRUE(slot->flags[2] & D3_AF_FOLLOWACTIVE);
  // The tag has gone 0.5 along x since follow_first, so the cart goes from 5 to 4.5. At 45 ticks
  // the tag is 1.5 along and the cart at 3.5.
  EXPECT_NEAR(cart->pos.x, 4.5f, 1e-5);
  step(o, 30);
  EXPECT_NEAR(cart->pos.x, 3.5f, 1e-5);
  step(o, 20); // frame 2: the follow is over
  EXPECT_EQ(slot->follow, nullptr);
  EXPECT_EQ(slot->follow_tag, -1);
  EXPECT_FALSE(slot->flags[2] & D3_AF_FOLLOWACTIVE);
  // The step that enters follow_last ends the follow without moving the cart again, so it keeps
  // the 3.5 of the step before.
  EXPECT_NEAR(cart->pos.x, 3.5f, 1e-5);
}

// ---- transitions and normals ----

TEST_F(MorphTest, TransitionsIntoAStreamOrAGeometry) {
  tp_veranimstream* src = stream("walk", 3);
  src->tag_count = 1;
  std::strcpy(src->tag_names[0], "hand");
  tp_veranimstream* dst = stream("stand", 3, [](int32_t, int32_t) { return d3_Vec3{0, 5, 0}; });
  // The hand tag has index 0 in the source and 1 in the target, so matching by index would pick up
  // the head tag.
  dst->tag_count = 2;
  std::strcpy(dst->tag_names[0], "head");
  std::strcpy(dst->tag_names[1], "hand");
  dst->frames[2].tag_pos[1] = {3, 3, 3};
  // Builds a two-frame stream from frame 1 of src to frame 2 of dst with a length of 4, which
  // comes out as a duration of 12 ticks.
  tp_veranimstream* t = CreateMorphAnim(&quad.stock, src, 1, dst, 2, nullptr, "walk2stand", 4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(d3_FindAnimStream("walk2stand"), t);
  // The new stream is already in the stock but nobody holds it yet.
  EXPECT_EQ(t->refs, 0);
  EXPECT_EQ(t->frame_count, 2);
  EXPECT_EQ(t->frames[0].duration, 12);
  EXPECT_EQ(t->frames[1].duration, 12);
  EXPECT_EQ(t->frames[1].length, 4);
  // The root positions are taken over from the chosen frames: 10 from frame 1 and 20 from frame 2.
  EXPECT_FLOAT_EQ(t->frames[0].root_pos.x, 10);
  EXPECT_FLOAT_EQ(t->frames[1].root_pos.x, 20);
  // A packed byte times the scale plus the offset gives the displacement back, here the 1 along x
  // of source frame 1.
  EXPECT_FLOAT_EQ(t->frames[0].packed[0] * t->frames[0].scale[0] + t->frames[0].offset[0], 1);
  EXPECT_FLOAT_EQ(t->frames[1].packed[1] * t->frames[1].scale[1] + t->frames[1].offset[1], 5);
  EXPECT_FLOAT_EQ(t->frames[1].tag_pos[0].x, 3); // the tag of the same name
  // Into another geometry: the packing of a file frame.
  Quad other(0.5f);
  // The root of a geometry target is the difference of the two centres: 1.25 - 0.5 = 0.75 along x.
  // The 3 in y is there to show that height is dropped.
  other.stock.centre = {1.25f, 3, 0.5f};
  other.stock.orientation = {0, 0.5f, 0};
  other.stock.tags[0].pos = {7, 0, 0};
  t = CreateMorphAnim(&quad.stock, src, 0, nullptr, 0, &other.stock, "grow", 2);
  ASSERT_NE(t, nullptr);
  const tp_animframe& f = t->frames[1];
  EXPECT_FLOAT_EQ(f.root_pos.x, 0.75f);
  EXPECT_EQ(f.root_pos.y, 0.0f); // y forced to 0
  EXPECT_FLOAT_EQ(f.root_angles.y, 0.5f);
  EXPECT_EQ(f.offset[0], 0.0f);
  // The displacements along x run from 0 to 1.5 and are spread over the 255 steps of a byte, so 0,
  // 0.5, 1 and 1.5 become 0, 85, 170 and 255.
  EXPECT_FLOAT_EQ(f.scale[0], 1.5f / 255);
  const uint8_t want[4] = {0, 85, 170, 255};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.packed[3 * i], want[i]);
  // An axis without any displacement gets scale 0 and bytes of 0, which avoids a division by an
  // empty range.
  EXPECT_EQ(f.scale[1], 0.0f);
  EXPECT_EQ(f.packed[1], 0);
  EXPECT_FLOAT_EQ(f.tag_pos[0].x, 7);
  // Refused: a length below 2, no target, point counts other than the base's.
  EXPECT_EQ(CreateMorphAnim(&quad.stock, src, 0, dst, 0, nullptr, "x", 1), nullptr);
  EXPECT_EQ(CreateMorphAnim(&quad.stock, src, 0, nullptr, 0, nullptr, "x", 4), nullptr);
  // The source has three frames, so frame 3 is one past the end.
  EXPECT_EQ(CreateMorphAnim(&quad.stock, src, 3, dst, 0, nullptr, "x", 4), nullptr);
  tp_veranimstream* five = stream("five", 2, along_x, 5);
  EXPECT_EQ(CreateMorphAnim(&quad.stock, five, 0, dst, 0, nullptr, "x", 4), nullptr);
  EXPECT_EQ(CreateMorphAnim(&quad.stock, src, 0, five, 0, nullptr, "x", 4), nullptr);
  other.stock.point_count = 3;
  EXPECT_EQ(CreateMorphAnim(&quad.stock, src, 0, nullptr, 0, &other.stock, "x", 4), nullptr);
  // A refusal must not leave a half-built stream behind in the stock.
  EXPECT_EQ(d3_FindAnimStream("x"), nullptr);
}

TEST_F(MorphTest, NormalsAreUnitAndBoxesCoverTheNeighbours) {
  tp_veranimstream* s = stream("walk", 4);
  CalculateAnimNormals(s, &quad.stock);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const tp_animframe& f = s->frames[k];
    ASSERT_NE(f.normals, nullptr);
    for (int i = 0; i < 4; ++i) {
      // The quad stays flat, so its normals have x = z = 0, and a 0 packs to 127.5 cut down to
      // 127. The y byte is 0 or 255, depending on which way the triangles face.
      EXPECT_EQ(f.normals[3 * i], 127);
      EXPECT_EQ(f.normals[3 * i + 2], 127);
      EXPECT_TRUE(f.normals[3 * i + 1] == 0 || f.normals[3 * i + 1] == 255);
    }
    // Frame k spans x from k to k + 1, and the box also takes in the frames before and after,
    // because a blended pose lies between two of them. Frame 1 therefore gets 0 to 3, while the
    // first and last frames have one neighbour each.
    EXPECT_FLOAT_EQ(f.box_min.x, float(k > 0 ? k - 1 : 0));
    EXPECT_FLOAT_EQ(f.box_max.x, float(k < 3 ? k + 2 : 4));
    EXPECT_EQ(f.box_min.y, 0.0f);
  }
  EXPECT_NEAR(s->frames[0].radius_diff, 0, 1e-6);
  // The value is the stock radius less the frame's farthest distance from the origin. In frame 1
  // the farthest point is (2,0,1), at sqrt(5).
  EXPECT_NEAR(s->frames[1].radius_diff, std::sqrt(2.0f) - std::sqrt(5.0f), 1e-5);
}

// A file from the fixture writer plays, loops and blends on a mesh.
TEST_F(MorphTest, AFilePlaysLoopsAndBlends) {
  const std::string root = ftree_MakeTemp("morph");
  ASSERT_FALSE(root.empty());
  std::vector<std::vector<bafw_Vec>> frames;
  for (int k = 0; k < 3; ++k) {
    std::vector<bafw_Vec> p;
    // The file holds whole positions, not displacements; frame k lifts the quad by k along y.
    for (int i = 0; i < 4; ++i) p.push_back({quad.pts[i].pos.x, quad.pts[i].pos.y + float(k), quad.pts[i].pos.z});
    frames.push_back(p);
  }
  ASSERT_TRUE(ftree_WriteFile(root + "/animations/bob.baf", bafw_Make(bafw_Simple({0, 10, 20}, frames))));
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  ASSERT_NE(d3_LoadAnimStream("bob.baf", "bob", false), nullptr);
  d3_Object* o = mesh();
  d3_MorphSlot* slot = d3_AttachAnimStream(lod(o), "bob", word(0, 0));
  ASSERT_NE(slot, nullptr);
  d3_Matrix id;
  d3_MatrixIdentity(&id);
  // The times 0, 10 and 20 in the file become frames of 30 ticks, so 45 ticks are half of frame 1
  // and y is 1.5.
  step(o, 45); // frame 1, half way to frame 2
  d3_TransformLOD(o, lod(o), &id);
  EXPECT_NEAR(lod(o)->points[2].y, 1.5f, 0.01f);
  // 45 + 60 = 105 ticks, less one pass of 60, is 45 again, so the pose is the same as before.
  step(o, 60); // past the loop end (frames 0 and 1 play, 2 is the last one's next): wrapped
  EXPECT_EQ(slot->current, 1);
  EXPECT_EQ(slot->time, 15);
  d3_TransformLOD(o, lod(o), &id);
  EXPECT_NEAR(lod(o)->points[2].y, 1.5f, 0.01f);
  vfs_exit(0);
  ftree_Remove(root);
}

} // namespace

namespace {

// The demo data's animation plays on the demo model it was built for.
TEST_F(MorphTest, TheDemoAnimationPlaysOnItsModel) {
  ASSERT_EQ(vfs_init(VOBRA_GAMEDATA_DIR, VFS_MODE_UPPER), 1);
  d3_Object* stall = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "stall");
  ASSERT_NE(stall, nullptr);
  ASSERT_NE(d3_LoadAnimStream("stall_sway.baf", "stall_sway", false), nullptr);
  d3_MorphSlot* slot = d3_AttachAnimStream(lod(stall), "stall_sway", word(0, 0));
  ASSERT_NE(slot, nullptr);
  step(stall, 45);
  EXPECT_EQ(slot->current, 1);
  d3_Matrix id;
  d3_MatrixIdentity(&id);
  d3_TransformLOD(stall, lod(stall), &id);
  bool moved = false;
  // The stream is real data, so no exact pose is expected, just one point that has left its stock
  // place along x by more than rounding.
  for (int32_t i = 0; i < lod(stall)->point_count; ++i)
    moved = moved || std::fabs(lod(stall)->points[i].x - lod(stall)->points[i].src->pos.x) > 1e-4f;
  EXPECT_TRUE(moved);
  // The object's points refer to the stock geometry through src, so it goes before the stock list.
  d3_KillObject(stall);
  d3_FreeStockList();
  vfs_exit(0);
}

// The town point of the trade office's map table comes from the stock with its sway.
TEST_F(MorphTest, TheTownPointLoadsFromTheStockAndSways) {
  ASSERT_EQ(vfs_init(VOBRA_GAMEDATA_DIR, VFS_MODE_UPPER), 1);
  d3_Object* point = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "sp_STADTPUNKT_K");
  ASSERT_NE(point, nullptr);
  ASSERT_NE(d3_LoadAnimStream("sonstiges\\STADTPUNKT_ANM_K.baf", "stadtpunkt", false), nullptr);
  // Attaching fails when the point counts differ, so this alone shows that the file fits the
  // model.
  EXPECT_NE(d3_AttachAnimStream(lod(point), "stadtpunkt", word(0, 0)), nullptr);
  d3_KillObject(point);
  d3_FreeStockList();
  vfs_exit(0);
}

} // namespace

namespace {

// The per-frame normals, radius and boxes one polygon and one point at a time through the
// scalar vector calls: what the four-lane CalculateAnimNormals must give bit for bit.
struct NormalsRef {
  std::vector<uint8_t> normals;
  float radius_diff;
  d3_Vec3 box_min, box_max;
};

// Works in two passes. The first finds each frame's positions, normals, farthest distance and own
// box; the second joins the boxes of neighbours. Neither pass writes to the stream, so it can be
// compared afterwards with what CalculateAnimNormals stores.
std::vector<NormalsRef> normals_one_at_a_time(const tp_veranimstream* s, const d3_StockObject* g) {
  const int32_t p = s->point_count, n = s->frame_count;
  auto pack = [](float c) -> uint8_t {
    const float t = (c + 1.0f) * 0.5f * 255.0f;
    // Casting NaN to an integer is undefined, so it gets the byte of a zero component. The limits
    // on the next line do the same service for values outside 0 to 255.
    if (t != t) return 127;
    return t <= 0.0f ? 0 : t >= 255.0f ? 255 : uint8_t(int32_t(t));
  };
  std::vector<NormalsRef> out(static_cast<size_t>(n));
  std::vector<d3_Vec3> lo(static_cast<size_t>(n)), hi(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    const tp_animframe& f = s->frames[k];
    std::vector<d3_Vec3> pos(static_cast<size_t>(p)), sum(static_cast<size_t>(p), d3_Vec3{0, 0, 0});
    float far = 0;
    // The start values lie far outside the meshes used. As fmin and fmax pass over a NaN operand,
    // a NaN point leaves the box as it was.
    lo[size_t(k)] = {1e10f, 1e10f, 1e10f};
    hi[size_t(k)] = {-1e10f, -1e10f, -1e10f};
    for (int32_t i = 0; i < p; ++i) {
      d3_Vec3 d{0, 0, 0};
      // Packed bytes take precedence over float points, and a frame with neither keeps the stock
      // positions.
      if (f.packed)
        d = {float(f.packed[3 * i]) * f.scale[0] + f.offset[0], float(f.packed[3 * i + 1]) * f.scale[1] + f.offset[1],
             float(f.packed[3 * i + 2]) * f.scale[2] + f.offset[2]};
      else if (f.points)
        d = {f.points[3 * i], f.points[3 * i + 1], f.points[3 * i + 2]};
      d3_Vec3& q = pos[size_t(i)];
      q = {g->points[i].pos.x + d.x, g->points[i].pos.y + d.y, g->points[i].pos.z + d.z};
      far = std::fmax(far, std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z));
      d3_Vec3& l = lo[size_t(k)];
      d3_Vec3& h = hi[size_t(k)];
      l = {std::fmin(l.x, q.x), std::fmin(l.y, q.y), std::fmin(l.z, q.z)};
      h = {std::fmax(h.x, q.x), std::fmax(h.y, q.y), std::fmax(h.z, q.z)};
    }
    out[size_t(k)].radius_diff = g->radius - far;
    for (int32_t q = 0; q < g->poly_count; ++q) {
      const int32_t* ix = g->polys[q].idx;
      // One index outside the mesh drops the whole polygon, so its valid corners get no share of a
      // normal either.
      if (ix[0] < 0 || ix[1] < 0 || ix[2] < 0 || ix[0] >= p || ix[1] >= p || ix[2] >= p) continue;
      d3_Vec3 nrm;
      d3_CalcTriangleNormal(&pos[size_t(ix[0])], &pos[size_t(ix[1])], &pos[size_t(ix[2])], &nrm);
      for (int j = 0; j < 3; ++j) {
        d3_Vec3& t = sum[size_t(ix[j])];
        // Float addition depends on order, so the normals have to be summed in polygon order for
        // the bits to agree.
        t = {t.x + nrm.x, t.y + nrm.y, t.z + nrm.z};
      }
    }
    for (int32_t i = 0; i < p; ++i) {
      d3_Vec3 v = sum[size_t(i)];
      // A point that no polygon uses has a zero sum, which stays zero here and packs to 127 on all
      // axes.
      d3_NormalizeVec(&v);
      out[size_t(k)].normals.push_back(pack(v.x));
      out[size_t(k)].normals.push_back(pack(v.y));
      out[size_t(k)].normals.push_back(pack(v.z));
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    // The join starts from the frames' own boxes in lo and hi, not from boxes already widened;
    // otherwise the growth would run on from frame to frame.
    d3_Vec3 a = lo[size_t(k)], b = hi[size_t(k)];
    for (int32_t j : {k - 1, k + 1}) {
      if (j < 0 || j >= n) continue;
      a = {std::fmin(a.x, lo[size_t(j)].x), std::fmin(a.y, lo[size_t(j)].y), std::fmin(a.z, lo[size_t(j)].z)};
      b = {std::fmax(b.x, hi[size_t(j)].x), std::fmax(b.y, hi[size_t(j)].y), std::fmax(b.z, hi[size_t(j)].z)};
    }
    out[size_t(k)].box_min = a, out[size_t(k)].box_max = b;
  }
  return out;
}

// Comparing bytes tells +0 from -0 and lets equal NaN patterns match, neither of which == does.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// Meshes of point and polygon counts that are no multiple of four, with polygons that point
// outside the mesh, collapsed ones, points no polygon uses, signed zeros, and frames of float
// points with NaN and infinities: the normals, radius and boxes match the scalar walk exactly.
TEST_F(MorphTest, NormalsMatchTheScalarWalkBitForBit) {
  struct Case {
    int32_t points, polys, frames;
    bool float_frames;
  };
  // The counts leave a remainder when divided by four, so the leftover points and polygons are
  // covered too. The fifth frame that the branches for k == 3 and k == 4 need exists in the last
  // case alone.
  const Case cases[] = {{1, 1, 1, false}, {3, 2, 2, false}, {5, 7, 3, true}, {1001, 2003, 6, false}, {1002, 2001, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    std::vector<d3_Point> pts(static_cast<size_t>(c.points));
    for (int32_t i = 0; i < c.points; ++i)
      pts[size_t(i)].pos = {float(i % 25) - 12.0f, float(i / 25) * 0.5f, i % 9 == 0 ? -0.0f : 0.1f * float(i % 7)};
    std::vector<d3_Poly> polys(static_cast<size_t>(c.polys));
    for (int32_t k = 0; k < c.polys; ++k) {
      int32_t* ix = polys[size_t(k)].idx;
      // The strides 7 and 13 scatter the corners, so neighbouring polygons share points in no
      // regular pattern.
      ix[0] = k % c.points, ix[1] = (k * 7 + 1) % c.points, ix[2] = (k * 13 + 2) % c.points;
      if (k % 17 == 5) ix[1] = ix[0];                   // collapsed
      // The bad index changes both place and kind: polygon 3 gets -1 as its first corner, and
      // polygon 32 gets the point count, one past the end, as its third.
      if (k % 29 == 3) ix[k % 3] = k % 2 ? -1 : c.points; // outside the mesh
    }
    d3_StockObject g{};
    g.points = pts.data();
    g.point_count = c.points;
    g.polys = polys.data();
    g.poly_count = c.polys;
    g.radius = 30;
    tp_veranimstream* s = stream("scalar", c.frames, [&](int32_t k, int32_t i) {
      return d3_Vec3{0.1f * std::sin(0.1f * float(i) + 0.3f * float(k)), 0.2f * std::cos(0.05f * float(i * k)),
                     i % 11 == 0 ? 0.0f : 0.05f * float(k)};
    }, c.points);
    if (c.float_frames)
      for (int32_t k = 0; k < c.frames; ++k) {
        tp_animframe& f = s->frames[k];
        // The stream owns its frame buffers, so the packed one is released here and the new one
        // comes from the matching allocator, at three floats of 4 bytes a point.
        m_free_debug(f.packed);
        f.packed = nullptr;
        f.points = static_cast<float*>(m_alloc_debug(uint32_t(c.points) * 12u, "test:points"));
        for (int32_t i = 0; i < 3 * c.points; ++i) f.points[i] = 0.01f * float((i * 37 + k) % 101) - 0.5f;
        // Element 3 is the x of point 1, and element 1 in the next line is the y of point 0. One
        // bad component is enough to reach the polygons around that point.
        if (k == 1) f.points[3] = std::numeric_limits<float>::quiet_NaN();
        if (k == 2) f.points[1] = std::numeric_limits<float>::infinity();
        if (k == 4) // the low z side a tie of +0 and -0
          for (int32_t i = 0; i < c.points; ++i) f.points[3 * i + 2] = i % 2 ? -0.0f : 0.0f;
        if (k == 3) {
          m_free_debug(f.points); // neither packed nor float points: no displacement
          f.points = nullptr;
        }
      }
    const std::vector<NormalsRef> want = normals_one_at_a_time(s, &g);
    CalculateAnimNormals(s, &g);
    for (int32_t k = 0; k < c.frames; ++k) {
      SCOPED_TRACE(k);
      const tp_animframe& f = s->frames[k];
      ASSERT_NE(f.normals, nullptr);
      EXPECT_EQ(std::memcmp(f.normals, want[size_t(k)].normals.data(), size_t(3 * c.points)), 0);
      EXPECT_TRUE(same_bits(f.radius_diff, want[size_t(k)].radius_diff));
      const float got[6] = {f.box_min.x, f.box_min.y, f.box_min.z, f.box_max.x, f.box_max.y, f.box_max.z};
      const d3_Vec3& a = want[size_t(k)].box_min;
      const d3_Vec3& b = want[size_t(k)].box_max;
      const float exp[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
      // Going through the six sides one by one names the side that differs.
      for (int j = 0; j < 6; ++j) EXPECT_TRUE(same_bits(got[j], exp[j])) << j;
    }
    // Frees the stream before the next case builds another one under the same name.
    d3_FreeAnimStream(s);
  }
}
