// The game camera over a camera of its own: the zoom's height and pitch by the limits, the
// wheel's steps, scrolling by the corners and the keys with its speed falling off, the floor's
// margin, the edge steps between a room's stored views, the flight time; then the clicks on
// the 3D view: the drag box, the patrol order, the right click's ladder, the script wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "actions/he.h"
#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "host/system.h"
#include "locations/lc_location.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_camera.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_view.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d3_tools/d3t.h"
#include "tests/fixtures/scene3d/scene_fixture.h"

namespace {

constexpr d3_Vec3 kHome = {3200.0f, 1000.0f, 3000.0f};
constexpr d3_Vec3 kAngles = {-0.7f, 0.0f, 0.0f};

class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_StartCore();
    m_init(8192);
    inp_Reset();
    sv_ResetPick();
    sv_ResetCamera();
    sv_ResetMaster();
    lc_ResetLocation();
    const scf_Object objects[] = {{"RaumCam", D3_TYPE_CAMERA, nullptr, kHome, 0.0f}};
    ASSERT_EQ(scf_Build(objects, 1), 1);
    cam = d3_MainCamera;
    ASSERT_NE(cam, nullptr);
    d3_SetObjectAngles(cam, &kAngles);
    floor = d3_fl_Floor{};
    floor.size = 64;
    floor.axisX = {100.0f, 0.0f, 0.0f};
    floor.axisZ = {0.0f, 0.0f, 100.0f};
    d3_CurrentFloor = &floor;
    tb_Calls = 1000;
    ls_CameraSpeed = 50;
  }
  void TearDown() override {
    d3_CurrentFloor = nullptr;
    if (cam && cam->anim) d3_FreeObjAnim(cam);
    d3t_Reset();
    sv_ResetPick();
    sv_ResetCamera();
    sv_ResetMaster();
    lc_ResetLocation();
    inp_Reset();
    ls_CameraSpeed = 100;
    d3_StartCore();
    err_Stop();
  }
  // One frame of scrolling with the pointer there; the clock on by one tick.
  bool Scroll(int32_t x, int32_t y) {
    inp_Frame.x = int16_t(x), inp_Frame.y = int16_t(y);
    ++tb_Calls;
    return sv_ScrollCamera();
  }
  // A flight ends at its target.
  void Land() {
    ASSERT_TRUE(d3t_CameraFlightRunning);
    const d3_Vec3 p = d3t_CameraFlightTargetPos, a = d3t_CameraFlightTargetAngles;
    d3_FreeObjAnim(cam);
    d3t_Reset();
    d3_SetObjectPos(cam, &p);
    d3_SetObjectAngles(cam, &a);
  }
  d3_Object* cam = nullptr;
  d3_fl_Floor floor{};
};

// The height above the ground and the pitch follow the zoom between the limits; the first row
// of the limits holds both still.
TEST_F(Camera, TheZoomSetsHeightAndPitchBetweenTheLimits) {
  struct Case {
    int limits;
    float zoom, height, pitch;
  } cases[] = {
      {0, 0.0f, 1200.0f, -0.9f},          {0, 1.0f, 1200.0f, -0.9f},
      {0, 0.33f, 1200.0f, -0.9f},         {1, 0.0f, 650.0f, -0.471238911f},
      {1, 1.0f, 1800.0f, -1.082104087f},  {2, 0.5f, 1295.0f, -0.575958669f},
      {-1, 0.0f, 450.0f, -0.471238911f}, // before the settings
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits * 10 + c.zoom);
    sv_ResetCamera();
    if (c.limits >= 0) {
      const ls_CameraLimit& l = LS_CAMERA_LIMIT[c.limits];
      sv_SetCameraLimits(l.min_height, l.min_pitch, l.max_height, l.max_pitch);
    }
    sv_SetCameraZoom(c.zoom);
    EXPECT_NEAR(cam->pos.y, c.height, 0.01f); // no walk grid: the ground at 0
    EXPECT_NEAR(cam->angles.x, c.pitch, 1e-5f);
    EXPECT_FLOAT_EQ(cam->pos.x, kHome.x);
    EXPECT_NEAR(sv_Cam.saved_pos.y, c.height, 0.01f);
  }
}

// The wheel moves the zoom by a tenth a notch and stops at 0 and 1.
// A cutscene keeps the game screen's camera in six words and puts it back; words without a
// camera leave the camera where it is.
TEST_F(Camera, TheSixCameraWordsPutTheCameraBackAfterACutscene) {
  sv_InstallCameraHooks();
  int32_t words[6] = {};
  gm_Hook.sv_GetCameraWords(words);
  const d3_Vec3 away = {10.0f, 20.0f, 30.0f}, turned = {0.1f, 1.2f, 0.0f};
  d3_SetObjectPos(cam, &away);
  d3_SetObjectAngles(cam, &turned);
  gm_Hook.sv_SetCameraWords(words);
  EXPECT_FLOAT_EQ(cam->pos.x, kHome.x);
  EXPECT_FLOAT_EQ(cam->pos.z, kHome.z);
  EXPECT_FLOAT_EQ(cam->angles.x, kAngles.x);
  EXPECT_FLOAT_EQ(cam->angles.y, kAngles.y);
  d3_Object* kept = d3_MainCamera;
  d3_MainCamera = nullptr;
  gm_Hook.sv_GetCameraWords(words); // nothing to keep
  d3_MainCamera = kept;
  gm_Hook.sv_SetCameraWords(words);
  EXPECT_FLOAT_EQ(cam->pos.x, kHome.x);
  gm_ResetHooks();
}

TEST_F(Camera, WheelStepsStopAtTheEnds) {
  struct Case {
    float from;
    int16_t notches;
    float to;
  } cases[] = {{0.5f, 1, 0.6f}, {0.95f, 1, 1.0f}, {1.0f, 3, 1.0f}, {0.05f, -1, 0.0f}, {0.0f, -2, 0.0f}, {0.3f, -2, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    sv_SetCameraZoom(c.from);
    inp_Frame.dwheel = c.notches;
    EXPECT_TRUE(sv_MouseCamera());
    EXPECT_NEAR(sv_Cam.zoom, c.to, 1e-5f);
    EXPECT_NEAR(cam->pos.y, 450.0f + 1150.0f * c.to, 0.05f);
  }
}

// In the top-left corner the camera goes forward and left at once, the cursor shows the corner;
// back in the middle the speeds fall to 0 over frames and the camera stops.
TEST_F(Camera, TheCornerScrollsDiagonallyAndTheSpeedFallsOff) {
  d3_Vec3 before = cam->pos;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Scroll(0, 10));
  EXPECT_GT(cam->pos.z, before.z); // forward: the camera looks along +z
  EXPECT_LT(cam->pos.x, before.x); // left
  EXPECT_EQ(d2_CursorShape, 5);
  EXPECT_TRUE(sv_CameraBusy());
  int frames = 0;
  while (sv_CameraBusy() && frames < 100) {
    before = cam->pos;
    Scroll(400, 300);
    ++frames;
  }
  EXPECT_GT(frames, 1); // not at once
  EXPECT_FALSE(sv_CameraBusy());
  EXPECT_EQ(d2_CursorShape, 0);
  before = cam->pos;
  EXPECT_FALSE(Scroll(400, 300));
  EXPECT_EQ(cam->pos.x, before.x);
  EXPECT_EQ(cam->pos.z, before.z);
}

// Edges and the cursor keys push one speed each; the camera stays 20 tiles inside the floor.
TEST_F(Camera, EdgesAndKeysScrollWithinTheFloorsMargin) {
  struct Case {
    const char* what;
    int32_t x, y;
    uint8_t key;
    int32_t kind;
    float dx, dz; // the sign of the movement
  } cases[] = {
      {"right edge", 790, 300, 0, 3, 1, 0}, {"left edge", 0, 300, 0, 4, -1, 0},  {"bottom edge", 400, 599, 0, 1, 0, -1},
      {"top edge", 400, 0, 0, 2, 0, 1},     {"cursor right", 400, 300, 205, 3, 1, 0}, {"cursor up", 400, 300, 200, 2, 0, 1},
      {"bottom-right", 790, 599, 0, 8, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sv_ResetCamera();
    d3_SetObjectPos(cam, &kHome);
    inp_KeyDown[c.key] = c.key ? 1 : 0;
    for (int i = 0; i < 3; ++i) Scroll(c.x, c.y);
    inp_KeyDown[c.key] = 0;
    EXPECT_EQ(d2_CursorShape, c.kind);
    const float mx = cam->pos.x - kHome.x, mz = cam->pos.z - kHome.z;
    EXPECT_EQ(mx > 0.0f ? 1.0f : (mx < 0.0f ? -1.0f : 0.0f), c.dx);
    EXPECT_EQ(mz > 0.0f ? 1.0f : (mz < 0.0f ? -1.0f : 0.0f), c.dz);
  }
  // Far to the lower left: held at 20 tiles from the floor's near edges.
  sv_ResetCamera();
  for (int i = 0; i < 200; ++i) Scroll(0, 599);
  EXPECT_FLOAT_EQ(cam->pos.x, 2000.0f);
  EXPECT_FLOAT_EQ(cam->pos.z, 2000.0f);
  for (int i = 0; i < 200; ++i) Scroll(790, 0);
  EXPECT_FLOAT_EQ(cam->pos.x, 4400.0f);
  EXPECT_FLOAT_EQ(cam->pos.z, 4400.0f);
}

// Touching an edge flies to the neighbouring stored view; an edge of a side already taken does
// nothing, the opposite one goes home first; while busy, nothing until the pointer leaves.
TEST_F(Camera, EdgeStepsGoHomeBeforeTheOppositeSide) {
  cam->flags_b |= D3_B_POSE;
  cam->colour = kHome;
  cam->light = kAngles;
  const d3_Vec3 views[6] = {{}, {}, {3200, 1300, 2800}, {3200, 800, 3100}, {2900, 1000, 3000}, {3500, 1000, 3000}};
  for (int i = SV_VIEW_UP; i <= SV_VIEW_RIGHT; ++i) cam->poses[i] = {views[i], kAngles};
  struct Case {
    const char* what;
    int32_t x, y;
    bool flies;
    d3_Vec3 to;
    int32_t h, v;
  } cases[] = {
      {"right edge: the right view", 790, 300, true, views[SV_VIEW_RIGHT], 1, 0},
      {"right edge again: taken", 790, 300, false, {}, 1, 0},
      {"left edge: home first", 0, 300, true, kHome, 0, 0},
      {"left edge: the left view", 0, 300, true, views[SV_VIEW_LEFT], -1, 0},
      {"top edge: the up view", 400, 0, true, views[SV_VIEW_UP], 0, -1},
      {"bottom edge: home", 400, 599, true, kHome, 0, 0},
      {"bottom edge: the down view", 400, 599, true, views[SV_VIEW_DOWN], 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inp_Frame.x = 400, inp_Frame.y = 300;
    sv_EdgeCameraStep(); // away from the edges: no longer busy
    inp_Frame.x = int16_t(c.x), inp_Frame.y = int16_t(c.y);
    sv_EdgeCameraStep();
    EXPECT_EQ(sv_Cam.step_h, c.h);
    EXPECT_EQ(sv_Cam.step_v, c.v);
    ASSERT_EQ(d3t_CameraFlightRunning != 0, c.flies);
    if (!c.flies) continue;
    EXPECT_FLOAT_EQ(d3t_CameraFlightTargetPos.x, c.to.x);
    EXPECT_FLOAT_EQ(d3t_CameraFlightTargetPos.y, c.to.y);
    EXPECT_FLOAT_EQ(sv_Cam.saved_pos.z, c.to.z);
    Land();
    sv_EdgeCameraStep(); // still at the edge: busy, nothing
    EXPECT_FALSE(d3t_CameraFlightRunning);
  }
}

TEST(FlightTime, IsBetweenTheBaseAndThreeTimesIt) {
  ls_CameraSpeed = 50;
  struct Case {
    float distance;
    int32_t time;
  } cases[] = {{0.0f, 50}, {1000.0f, 50}, {2000.0f, 50}, {4000.0f, 100}, {6000.0f, 150}, {100000.0f, 150}};
  for (const Case& c : cases) EXPECT_EQ(sv_FlightTime(c.distance), c.time) << c.distance;
  ls_CameraSpeed = 100;
}

// Persons with figures in the view for the drag box and the orders.
class Orders : public Camera {
 protected:
  void SetUp() override {
    Camera::SetUp();
    gm_ClearCharacters();
    he_ResetTable();
    for (gm_GebaeudeInst& g : table) g = gm_GebaeudeInst{};
    for (d3_Object& b : bodies) b = d3_Object{};
    table[0] = gm_GebaeudeInst{};
    table[0].id = 500;
    table[0].prototype = 41;
    table[1] = gm_GebaeudeInst{};
    table[1].id = 501;
    lpGebaeudeINST = table;
    me = Person(3, false);
    gm_CurrentPlayer = me;
    table[0].betreiber = me->slot;
    d3_View.cx = 400.0f, d3_View.cy = 300.0f, d3_View.fx = 400.0f, d3_View.fy = -400.0f;
    d3_View.rect[0] = 0, d3_View.rect[1] = 0, d3_View.rect[2] = 800, d3_View.rect[3] = 600;
    centres.clear();
    d3_Hook.d3t_GetObjectCenter = [](d3_Object* o, d3_Object*, d3_Vec3* c, float*) {
      auto it = centres.find(o);
      if (it == centres.end()) return false;
      *c = it->second;
      return true;
    };
    calls.clear();
    sv_Orders.stop = [](int32_t id) { return calls.push_back("stop " + std::to_string(id)), 0; };
    sv_Orders.goto_building = [](int32_t id, int32_t geb, int32_t room, const char*, uint8_t, const char*) {
      return calls.push_back("goto " + std::to_string(id) + " " + std::to_string(geb) + " " + std::to_string(room)), 0;
    };
    sv_Orders.set_he = [](uint8_t, HE* a) { return calls.push_back("set " + std::to_string(a->type)), 0; };
    sv_Orders.alloc_he = [](const HE_request* r) {
      alloc = *r;
      return calls.push_back("alloc"), 0;
    };
    sv_Orders.change_he = [](gm_GebaeudeInst*, gm_ObjektInst*, uint16_t slot, HE* a) {
      calls.push_back("leave " + std::to_string(gm_Characters[slot].id) + (a ? " for an action" : ""));
    };
  }
  void TearDown() override {
    for (gm_Character& c : gm_Characters) gm_SetCharFigur(&c, nullptr);
    gm_ClearCharacters();
    he_ResetTable();
    gm_CurrentPlayer = nullptr;
    lpGebaeudeINST = nullptr;
    d3_ResetHooks();
    Camera::TearDown();
  }
  // A worker of the player's workshop (or a stranger) whose figure stands in the view.
  gm_Character* Person(int n, bool worker = true) {
    gm_Character& p = gm_Characters[n];
    p.slot = uint16_t(n);
    p.id = 1000 + n;
    p.active = 1;
    ch_Character& f = figures[n];
    f = ch_Character{};
    f.slot = n;
    f.object = &bodies[n];
    f.universe = d3_CurrentUniversePtr;
    gm_SetCharFigur(&p, &f);
    if (worker) gm_SetArbeitsplatz(&p, &table[0]);
    return &p;
  }
  static std::map<d3_Object*, d3_Vec3> centres;
  static std::vector<std::string> calls;
  static HE_request alloc;
  static gm_GebaeudeInst table[GM_MAX_GEBAEUDE];
  gm_Character* me = nullptr;
  ch_Character figures[40] = {};
  static d3_Object bodies[40];
};
gm_GebaeudeInst Orders::table[GM_MAX_GEBAEUDE];
d3_Object Orders::bodies[40];
std::map<d3_Object*, d3_Vec3> Orders::centres;
std::vector<std::string> Orders::calls;
HE_request Orders::alloc;

// A box selects the commandable, active persons whose figure stands in this scene with its box
// centre inside; drawn either way round it selects the same.
TEST_F(Orders, TheDragBoxSelectsTheSamePersonsEitherWayRound) {
  struct Who {
    int slot;
    float sx, sy; // where the box centre shows
    bool worker, active, here, boxed, chosen;
  } const people[] = {
      {10, 200, 200, true, true, true, true, true},     {11, 300, 250, true, true, true, true, true},
      {12, 300, 250, false, true, true, true, false},   // a stranger
      {13, 300, 250, true, false, true, true, true},    // not active: left as he was
      {14, 300, 250, true, true, false, true, false},   // in another scene
      {15, 300, 250, true, true, true, false, false},   // no box
      {16, 500, 250, true, true, true, true, false},    // outside
      {17, 350, 300, true, true, true, true, true},     // on the border
  };
  int n = 0;
  for (const Who& w : people) {
    gm_Character* p = Person(w.slot, w.worker);
    p->active = w.active;
    if (!w.here) figures[w.slot].universe = &d3_Universes[5];
    // Camera space at depth 1000 that projects onto (sx, sy).
    if (w.boxed) centres[&bodies[w.slot]] = {(w.sx - 400.0f) * 1000.0f / 400.0f, (w.sy - 300.0f) * 1000.0f / -400.0f, 1000.0f};
    sv_RoomCharacters[n++] = p;
  }
  sv_RoomCharacterCount = n;
  struct Box {
    int32_t x0, y0, x1, y1;
  } const boxes[] = {{150, 150, 350, 300}, {350, 300, 150, 150}, {150, 300, 350, 150}, {350, 150, 150, 300}};
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.x0 * 1000 + b.y0);
    for (uint8_t& h : sv_Highlight) h = 1; // an earlier selection goes, but for the inactive
    inp_Frame.x = int16_t(b.x0), inp_Frame.y = int16_t(b.y0);
    sv_BeginDragBox();
    inp_Frame.x = int16_t(b.x1), inp_Frame.y = int16_t(b.y1);
    sv_UpdateDragBox(0);
    for (const Who& w : people) EXPECT_EQ(sv_Highlight[w.slot], w.chosen ? 1 : 0) << w.slot;
    sv_EndDragBox();
  }
  // The corners stay in the view.
  inp_Frame.x = -50, inp_Frame.y = 900;
  sv_BeginDragBox();
  EXPECT_EQ(sv_DragBox.x0, 0);
  EXPECT_EQ(sv_DragBox.y0, 599);
}

// The patrol order: guards of one patrol clicked onto their own workplace go in; onto another
// building at most four go out on a new patrol; the old one is sent on both times. The guards
// leave the patrol by request, never by a change of its list here: every machine lists them.
TEST_F(Orders, ThePatrolOrderAsksForItsRequests) {
  HE& patrol = he_Table[4];
  patrol = HE{};
  patrol.type = SV_HE_STREIFE;
  patrol.phase = 2;
  for (int32_t& id : patrol.participant) id = -1;
  const int guards[5] = {20, 21, 22, 23, 24};
  for (int i = 0; i < 5; ++i) {
    gm_Character* g = Person(guards[i]);
    g->handlung = he_ToRef(&patrol);
    if (i < 4) patrol.participant[i] = g->id;
    sv_Highlight[g->slot] = 1;
  }
  gm_Character* other = Person(25); // on no patrol
  sv_Highlight[other->slot] = 1;

  sv_PatrolSelected(&table[1]);
  EXPECT_EQ(calls, (std::vector<std::string>{"leave 1020", "leave 1021", "leave 1022", "leave 1023", "set 67",
                                             "alloc"}));
  const HE_request r = alloc;
  const int32_t requester = r.person_id, mode = r.param[0];
  int32_t ids[5];
  std::memcpy(ids, r.participant, sizeof ids);
  EXPECT_EQ(r.type, SV_HE_STREIFE);
  EXPECT_EQ(requester, int32_t(me->id));
  EXPECT_EQ(mode, SV_PATROL_MODE);
  int32_t target = 0, origin = 0;
  std::memcpy(&target, alloc.data + SV_PATROL_TARGET, 4);
  std::memcpy(&origin, alloc.data + SV_PATROL_ORIGIN, 4);
  EXPECT_EQ(target, 501);
  EXPECT_EQ(origin, 500);
  EXPECT_EQ((std::vector<int32_t>(ids, ids + 5)),
            (std::vector<int32_t>{1020, 1021, 1022, 1023, -1}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(patrol.participant[i], 1020 + i);
  EXPECT_EQ(sv_Highlight[24], 1); // the fifth stays selected
  EXPECT_EQ(sv_Highlight[25], 1);

  calls.clear();
  sv_PatrolSelected(&table[0]); // the fifth onto his own workplace
  EXPECT_EQ(calls, (std::vector<std::string>{"leave 1024", "stop 1024", "goto 1024 500 -1", "set 67"}));
  EXPECT_EQ(sv_Highlight[24], 0);
}

// The right click steps back one level at a time: a flight home is cut at the saved view; a
// screen above closes; in a public building the room is left, then the building.
TEST_F(Orders, TheRightClickStepsBackInItsOrder) {
  static gm_GebaeudeInst hall{};
  static gm_ObjektInst room{};
  sv_MasterFlags = 0x800;
  sv_MasterTop = 2;
  sv_MasterBase = 2;
  sv_MasterStack[1].identity = sv_ScreenId(1);
  sv_MasterStack[2].identity = sv_ScreenId(2);
  sv_GameScreen = sv_ScreenId(1);
  lc_CurOeffentlich = &hall;
  lc_CurRaum = &room;
  auto right_click = [] {
    inp_RightUp = 1;
    sv_BackStep();
  };
  // A flight back to the saved view: cut and placed there.
  sv_Cam.saved_pos = kHome;
  sv_Cam.saved_angles = kAngles;
  const d3_Vec3 away = {kHome.x + 500.0f, kHome.y, kHome.z}, turned = {-0.2f, 1.0f, 0.0f};
  d3_SetObjectPos(cam, &away);
  ASSERT_TRUE(d3t_FlyObjectTo(cam, &kHome, &kAngles, 40, SV_FLY_VIEW));
  right_click();
  EXPECT_FALSE(d3t_CameraFlightRunning);
  EXPECT_FLOAT_EQ(cam->pos.x, kHome.x);
  EXPECT_EQ(sv_MasterCloseCount, 0);
  EXPECT_EQ(lc_CurRaum, &room);
  // A dialog above the room: it closes.
  sv_MasterTop = 3;
  sv_MasterStack[3].identity = sv_ScreenId(3);
  right_click();
  EXPECT_EQ(sv_MasterCloseCount, 1);
  sv_MasterCloseCount = 0;
  sv_MasterTop = 2;
  // The camera turned and moved away: it flies home first.
  d3_SetObjectPos(cam, &away);
  d3_SetObjectAngles(cam, &turned);
  right_click();
  ASSERT_TRUE(d3t_CameraFlightRunning);
  EXPECT_FLOAT_EQ(d3t_CameraFlightTargetPos.x, kHome.x);
  Land();
  // At the saved view: out of the room, the building stays.
  right_click();
  EXPECT_EQ(sv_MasterCloseCount, 1);
  EXPECT_EQ(lc_CurOeffentlich, &hall);
  sv_MasterCloseCount = 0;
  lc_CurRaum = nullptr;
  lc_TownScreenActive = 1;
  ++d3_FrameNumber; // a frame in the hall: the saved view is the hall's
  sv_UpdateGameCamera();
  right_click();
  EXPECT_EQ(sv_MasterCloseCount, 1);
  EXPECT_EQ(lc_CurOeffentlich, nullptr);
}

// A change of building or room, or the rights flag, renews the location rights and lets every
// contact go; the same location keeps them.
TEST_F(Orders, ANewLocationLetsTheContactsGo) {
  static gm_ObjektInst room{};
  struct Case {
    const char* what;
    gm_GebaeudeInst* geb;
    gm_ObjektInst* room;
    bool flag, released;
  } cases[] = {
      {"into the workshop", &table[0], nullptr, false, true}, {"the same place", &table[0], nullptr, false, false},
      {"into its room", &table[0], &room, false, true},         {"the rights changed", &table[0], &room, true, true},
      {"outdoors again", nullptr, nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(RegisterStatusText("RaumCam", 0, 11), nullptr);
    lc_CurGebaeude = c.geb;
    lc_CurRaum = c.room;
    sv_RechteChanged = c.flag;
    sv_LocationStep();
    EXPECT_EQ(sv_StatusText[0].object == nullptr, c.released);
    EXPECT_FALSE(sv_RechteChanged);
  }
}

// A wait for a script that does not run returns before any frame.
TEST(WaitForScript, ForNoRunningScriptRunsNoFrame) {
  static int frames = 0;
  sv_SetFrameProc([] { ++frames; });
  sv_WaitForScript(12345);
  sv_SetFrameProc(nullptr);
  EXPECT_EQ(frames, 0);
}

} // namespace
