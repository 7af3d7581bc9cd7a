// Camera and object flights: the keys and flags they are made of, the one running camera
// flight that refuses others, the frame entry that frees it when it has finished, and the
// limits of the multi-point flights.
#include <cmath>

#include "engine3d/d3_objanim.h"
#include "tests/units/d3_tools/d3t_fixture.h"

namespace {

using Flights = D3tTest;

// The tests compare this byte as a whole, so an unexpected extra flag fails too.
uint8_t byte1(const d3_ObjAnim* a) { return a->flags.b[1]; }

// Keys hold differences from the pose at the start of the flight, not world positions or absolute
// angles.
void expect_offsets(const d3_AnimKey& k, d3_Vec3 pos, d3_Vec3 angles) {
  expect_vec({k.pos[0], k.pos[1], k.pos[2]}, pos);
  expect_vec({k.angles[0], k.angles[1], k.angles[2]}, angles);
}

// A dummy with a stored view pose (or without one).
d3_Object* view(const char* name, d3_Vec3 pos, d3_Vec3 angles, bool stored = true) {
  // The pose goes into colour (position) and light (angles), and D3_B_POSE says whether it counts.
  // The object's own position is not set here. It is linked as a root so that the flights can find
  // it by name.
  d3_Object* o = SpawnObject(D3_TYPE_DUMMY, name);
  d3_LinkObject(nullptr, o);
  o->colour = pos;
  o->light = angles;
  o->flags_b = uint8_t(stored ? o->flags_b | D3_B_POSE : o->flags_b & ~D3_B_POSE);
  return o;
}

// The box starts at x 5 and flies to 15, so its second key holds 10. A time of 10 units becomes 30
// ticks, three for each unit.
TEST_F(Flights, TwoKeyFlightsHoldTheirOffsetsAndOnlyTheCameraKeepsItsAnimation) {
  d3_Object* cam = d3_CurrentCamera;
  ASSERT_NE(cam, nullptr);
  d3_Object* box = solid("box", {0, 0, 0}, {1, 1, 1}, {5, 0, 0});
  ASSERT_EQ(d3t_FlyObject(box, 15, 2, 0, 0, 1, 0, 10, 0), 1);
  ASSERT_NE(box->anim, nullptr);
  EXPECT_EQ(byte1(box->anim), D3_AF_SPLINE | D3_AF_HOLD);
  EXPECT_TRUE(box->anim->flags.has2(D3_AF_PLAYING));
  EXPECT_EQ(box->anim->keys[0].duration, 30);
  EXPECT_EQ(box->anim->keys[1].duration, 30); // the last key takes the one before
  expect_offsets(box->anim->keys[0], {0, 0, 0}, {0, 0, 0});
  expect_offsets(box->anim->keys[1], {10, 2, 0}, {0, 1, 0});
  EXPECT_EQ(d3t_CameraFlightRunning, 0); // another object's flight is no camera flight

  const d3_Vec3 to = {1, 2, 3}, angles = {0.1f, 0.2f, 0.3f};
  ASSERT_EQ(d3t_FlyObjectTo(cam, &to, &angles, 4, 0), 1);
  ASSERT_NE(cam->anim, nullptr);
  // The keep flag leaves the finished animation on the camera until d3t_Update frees it.
  EXPECT_EQ(byte1(cam->anim), D3_AF_SPLINE | D3_AF_HOLD | D3_AF_KEEP);
  EXPECT_EQ(d3t_CameraFlight, cam->anim);
  EXPECT_EQ(d3t_CameraFlightRunning, 1);
  // The stored target is absolute, unlike the keys, which hold offsets.
  expect_vec(d3t_CameraFlightTargetPos, to);
  expect_vec(d3t_CameraFlightTargetAngles, angles);
  expect_offsets(cam->anim->keys[1], {1, 2, 259}, {0.1f, 0.2f, 0.3f}); // the camera starts at z -256
}

TEST_F(Flights, ASecondCameraFlightIsRefusedWhileOneRuns) {
  d3_Object* cam = d3_CurrentCamera;
  d3_Object* a = view("a", {9, 9, 9}, {0, 0, 0});
  ASSERT_EQ(d3t_FlyObject(cam, 1, 2, 3, 0, 0, 0, 10, 0), 1);
  d3_ObjAnim* running = cam->anim;
  // The object exists and has a stored view, so the refusals below can only come from the running
  // flight.
  const char* names[] = {"a"};
  EXPECT_EQ(d3t_FlyObject(cam, 7, 7, 7, 0, 0, 0, 10, 0), 0);
  EXPECT_EQ(d3t_FlyCameraToView(a, 10), 0);
  EXPECT_EQ(d3t_FlyCameraAlong(10, names), 0);
  EXPECT_EQ(cam->anim, running);
  EXPECT_EQ(d3t_CameraFlight, running);
  // The target is still that of the first flight: a refused call must not overwrite it with its 7,
  // 7, 7.
  expect_vec(d3t_CameraFlightTargetPos, {1, 2, 3});
  // Any other object still flies.
  EXPECT_EQ(d3t_FlyObject(solid("box", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}), 1, 1, 1, 0, 0, 0, 5, 0), 1);
}

TEST_F(Flights, ObjectsThatCannotBeAnimatedStartNothing) {
  d3_Object* dummy = view("d", {0, 0, 0}, {0, 0, 0});
  // An angle of 7 is more than a full turn, so D3T_SHORTEST would wrap it. It stays 7 because the
  // object is turned down before anything is changed.
  dummy->angles = {0, 7, 0};
  EXPECT_EQ(d3t_FlyObject(dummy, 1, 1, 1, 0, 0, 0, 5, D3T_SHORTEST), 0);
  EXPECT_EQ(dummy->anim, nullptr);
  EXPECT_FLOAT_EQ(dummy->angles.y, 7.0f); // not even wrapped
  EXPECT_EQ(d3t_FlyObject(nullptr, 1, 1, 1, 0, 0, 0, 5, 0), 0);
  EXPECT_EQ(d3t_FlyCameraToView(nullptr, 5), 0);
}

// The start 6.0 wraps to 6.0 - 2 pi, about -0.283, so the turn to 0.2 is about 0.483 instead of
// -5.8 the long way round.
TEST_F(Flights, TheShortWayWrapsTheStartAndStoresTheAdjustedTarget) {
  d3_Object* cam = d3_CurrentCamera;
  d3_SetObjectAngles3f(cam, 0, 6.0f, 0);
  d3_Object* v = view("v", {0, 10, 0}, {0, 0.2f, 0});
  ASSERT_EQ(d3t_FlyCameraToView(v, 10), 1);
  const float start = 6.0f - 2.0f * D3_PI;
  EXPECT_NEAR(cam->angles.y, start, 1e-5f);
  EXPECT_NEAR(cam->anim->keys[1].angles[1], 0.2f - start, 1e-5f); // under half a turn
  expect_vec(d3t_CameraFlightTargetPos, {0, 10, 0});
  EXPECT_NEAR(d3t_CameraFlightTargetAngles.y, 0.2f, 1e-5f);
}

TEST_F(Flights, UpdateFreesAFinishedCameraFlightAndForgetsOneEndedElsewhere) {
  d3_Object* cam = d3_CurrentCamera;
  // Two units are 6 ticks, so 3 ticks later the flight is under way and 20 ticks later it is over.
  ASSERT_EQ(d3t_FlyObject(cam, 4, 5, 6, 0, 0.5f, 0, 2, 0), 1);
  d3t_Update();
  EXPECT_EQ(d3t_CameraFlightRunning, 1); // not finished yet
  // The time is passed in, so the flight can be moved on without touching the global clock.
  d3_AnimateObject(cam, tb_Ticks + 3);
  d3t_Update();
  EXPECT_NE(cam->anim, nullptr);
  d3_AnimateObject(cam, tb_Ticks + 20);
  ASSERT_NE(cam->anim, nullptr);
  EXPECT_TRUE(cam->anim->flags.has1(D3_AF_FINISHED)); // kept at its end
  expect_vec(cam->pos, {4, 5, 6});
  d3t_Update();
  EXPECT_EQ(cam->anim, nullptr);
  EXPECT_EQ(d3t_CameraFlight, nullptr);
  EXPECT_EQ(d3t_CameraFlightRunning, 0);

  // Other code frees the camera's animation (a figure's camera preset does): the flight is
  // over, and its freed record is never read.
  ASSERT_EQ(d3t_FlyObject(cam, 0, 0, 0, 0, 0, 0, 50, 0), 1);
  // The flight still holds the address of the record freed here. The update has to notice by
  // comparing, not by reading through that address.
  d3_FreeObjAnim(cam);
  d3t_Update();
  EXPECT_EQ(d3t_CameraFlight, nullptr);
  EXPECT_EQ(d3t_CameraFlightRunning, 0);
  EXPECT_EQ(d3t_FlyObject(cam, 1, 0, 0, 0, 0, 0, 50, 0), 1);
  // The camera goes with its universe.
  d3_ClearUniverse();
  // The camera pointer is not used from here on; only the state of the flight itself is checked.
  d3t_Update();
  EXPECT_EQ(d3t_CameraFlightRunning, 0);
}

TEST_F(Flights, AlongObjectsSharesTheTimeAndReturnsWithoutAStoredView) {
  d3_Object* cam = d3_CurrentCamera;
  view("a", {10, 0, 0}, {0, 1, 0});
  view("b", {0, 0, 0}, {0, 0, 0}, false);
  view("c", {0, 20, 0}, {0.5f, 0, 0});
  // The empty and the null name are skipped and do not count, which leaves three targets. 100 / 3
  // is 33 in whole units, or 99 ticks, and the starting pose adds a fourth key.
  const char* names[] = {"a", "", "b", nullptr, "c"};
  ASSERT_EQ(d3t_FlyCameraAlong(100, names), 1);
  d3_ObjAnim* a = cam->anim;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(d3t_CameraFlight, a);
  EXPECT_EQ(d3t_CameraFlightRunning, 1);
  EXPECT_EQ(byte1(a), D3_AF_SPLINE | D3_AF_KEEP | D3_AF_HOLD);
  ASSERT_EQ(a->count, 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(a->keys[i].duration, 99) << i; // 100 / 3 units
  expect_offsets(a->keys[0], {0, 0, 0}, {0, 0, 0});
  // The camera starts at z -256, so a view at z 0 lies 256 ahead. "b" has no stored view and sends
  // the camera back to its start, an offset of zero.
  expect_offsets(a->keys[1], {10, 0, 256}, {0, 1, 0});
  expect_offsets(a->keys[2], {0, 0, 0}, {0, 0, 0}); // back at the starting pose
  expect_offsets(a->keys[3], {0, 20, 256}, {0.5f, 0, 0});
}

TEST_F(Flights, AlongObjectsStartsNothingWithoutAllItsObjects) {
  view("a", {10, 0, 0}, {0, 1, 0});
  // The first name is found and the second is not: the whole list must be resolved before a flight
  // is set up.
  const char* missing[] = {"a", "nowhere"};
  const char* empty[] = {"", "", nullptr};
  // Seventeen entries are one too many. The last check takes the first 16 of the same array and is
  // accepted, which also shows that a name may be repeated.
  const char* many[17] = {};
  for (const char*& n : many) n = "a";
  struct Case {
    const char* what;
    std::span<const char* const> names;
  };
  const Case cases[] = {
      {"a name not found", missing},
      {"every name empty", empty},
      {"no names", {}},
      {"17 names", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(d3t_FlyCameraAlong(100, c.names), 0);
    EXPECT_EQ(d3_CurrentCamera->anim, nullptr);
    EXPECT_EQ(d3t_CameraFlightRunning, 0);
  }
  EXPECT_EQ(d3t_FlyCameraAlong(100, std::span<const char* const>(many, 16)), 1);
}

// The null entry counts in the time, 90 / 3 = 30 units or 90 ticks, but makes no key. The box
// starts turned by 1, so facing angle 0 is an offset of -1.
TEST_F(Flights, ObjectAlongPointsFacesAngleZeroAndCountsEveryEntryInTheTime) {
  d3_Object* box = solid("box", {0, 0, 0}, {1, 1, 1}, {10, 0, 0});
  d3_SetObjectAngles3f(box, 0, 1, 0);
  d3_Object* p1 = view("p1", {}, {});
  // Here the point's own position is flown to, not a stored view, which is left at zero.
  d3_SetObjectPos3f(p1, 20, 0, 0);
  d3_Object* parent = view("parent", {}, {});
  d3_SetObjectPos3f(parent, 100, 0, 0);
  // The child sits at 5 below a parent at 100, so its world x is 105 and the offset from the box
  // at 10 is 95.
  d3_Object* p2 = make(D3_TYPE_DUMMY, "p2", parent);
  d3_SetObjectPos3f(p2, 5, 0, 0);
  d3_Object* list[] = {p1, nullptr, p2};
  d3_ObjAnim* a = d3t_FlyObjectAlong(box, 90, list);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(box->anim, a);
  EXPECT_EQ(d3t_CameraFlight, nullptr);
  EXPECT_EQ(byte1(a), D3_AF_SPLINE | D3_AF_KEEP | D3_AF_HOLD);
  ASSERT_EQ(a->count, 3); // the null entry gives no key
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(a->keys[i].duration, 90) << i; // 90 / 3 units
  expect_offsets(a->keys[1], {10, 0, 0}, {0, -1, 0});
  expect_offsets(a->keys[2], {95, 0, 0}, {0, -1, 0}); // the child's world position

  // The starting pose takes one of 64 keys, so 63 points fit and 64 do not.
  std::vector<d3_Object*> too_many(64, p1), most(63, p1);
  d3_Object* none[] = {nullptr, nullptr};
  EXPECT_EQ(d3t_FlyObjectAlong(box, 90, {}), nullptr);
  EXPECT_EQ(d3t_FlyObjectAlong(box, 90, too_many), nullptr);
  // A list with nothing but null entries has no key to fly to and is refused like an empty one.
  EXPECT_EQ(d3t_FlyObjectAlong(box, 90, none), nullptr);
  EXPECT_EQ(d3t_FlyObjectAlong(nullptr, 90, most), nullptr);
  EXPECT_EQ(d3t_FlyObjectAlong(p1, 90, most), nullptr); // a dummy cannot be animated
  // The box still has its first flight, yet this one is accepted: only a running camera flight
  // refuses another.
  d3_ObjAnim* longest = d3t_FlyObjectAlong(box, 630, most);
  ASSERT_NE(longest, nullptr);
  EXPECT_EQ(longest->count, 64);
}

} // namespace

namespace {

TEST_F(Flights, TheInstalledEntriesReachTheFlightsAndStopFreesTheCameraFlight) {
  d3t_InstallHooks();
  d3_Object* cam = d3_CurrentCamera;
  view("a", {10, 0, 0}, {0, 1, 0});
  const char* names[] = {"a", ""};
  // The entry takes a pointer and a count, so a negative count and a null list have to be refused
  // before they are read.
  EXPECT_EQ(d3_Hook.d3t_FlyCameraAlong(10, names, -1), 0);
  EXPECT_EQ(d3_Hook.d3t_FlyCameraAlong(10, nullptr, 2), 0);
  // The second name is empty and is skipped, so one target is enough to start.
  ASSERT_EQ(d3_Hook.d3t_FlyCameraAlong(10, names, 2), 1);
  EXPECT_EQ(d3_Hook.d3t_CameraFlightRunning(), 1);
  // "a" is a dummy, which is found only because of flag 0x02; the capital letter must not matter.
  EXPECT_EQ(d3_Hook.d3t_FindSceneObject("A", 0x02), d3_FindObject(nullptr, D3_WALK_ALL, "a", nullptr));
  // The flight is stopped halfway: the animation goes from the camera at once, without waiting for
  // an update.
  d3_Hook.d3t_StopCameraFlight();
  EXPECT_EQ(cam->anim, nullptr);
  EXPECT_EQ(d3t_CameraFlight, nullptr);
  EXPECT_EQ(d3_Hook.d3t_CameraFlightRunning(), 0);
  // With the flight gone a new one starts at once.
  EXPECT_EQ(d3_Hook.d3t_FlyObject(cam, 1, 2, 3, 0, 0, 0, 10, 0), 1);
  d3_Hook.d3t_StopCameraFlight();
  EXPECT_EQ(cam->anim, nullptr);
}

} // namespace
