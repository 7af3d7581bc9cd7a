// The game camera. The camera is the current scene's main camera; its matrix holds the
// world-to-camera rotation (rows are world axes), so its columns are the camera's right, up
// and viewing direction in the world.
#include "shell/ingame/sv_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_events.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "locations/init_scene.h"
#include "locations/lc_location.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "shell/ingame/sv_pick.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d3_tools/d3t.h"

// All zero until the first reset. A speed_factor of 0 marks that state, and the entry points that
// need limits or a zoom test it and reset first.
sv_CameraState sv_Cam = {};

namespace {

constexpr float kPreMinHeight = 450.0f, kPreMinPitch = -0.471238911f;
constexpr float kPreMaxHeight = 1600.0f, kPreMaxPitch = -1.0821041f;
constexpr float kMaxSpeed = 50.0f;
constexpr int32_t kCornerPixels = 64;
constexpr int32_t kFloorMargin = 20; // tiles
constexpr uint8_t KEY_TAB = 15, KEY_UP = 200, KEY_LEFT = 203, KEY_RIGHT = 205, KEY_DOWN = 208;
constexpr int32_t kLimitOpen = 32000;
// The reciprocal of the 0.0015 zoom per pixel in sv_MouseCamera, so this many pixels cover the
// whole range 0 to 1. The two numbers have to change together.
constexpr float kZoomPixels = 666.67f;
constexpr float kViewBack = 600.0f;
// Cursor kinds of the scroll directions.
enum : int32_t { CUR_DOWN = 1, CUR_UP = 2, CUR_RIGHT = 3, CUR_LEFT = 4, CUR_TL = 5, CUR_TR = 6, CUR_BL = 7, CUR_BR = 8 };

d3_Object* camera() { return d3_MainCamera; }

d3_Vec3 column(const d3_Object* c, int k) { return {c->matrix.m[0][k], c->matrix.m[1][k], c->matrix.m[2][k]}; }

// A horizontal unit vector, or false when the direction is almost vertical.
bool flat(d3_Vec3 v, d3_Vec3* out) {
  const float len = std::sqrt(v.x * v.x + v.z * v.z);
  // For a unit vector 0.1 means less than about 6 degrees from the vertical; out is left untouched
  // then.
  if (len < 0.1f) return false;
  *out = {v.x / len, 0.0f, v.z / len};
  return true;
}

// The camera's forward and sideways directions on the ground; looking straight down, its
// own up axis is forward.
void ground_axes(const d3_Object* c, d3_Vec3* fwd, d3_Vec3* side) {
  if (!flat(column(c, 2), fwd) && !flat(column(c, 1), fwd)) *fwd = {0.0f, 0.0f, 1.0f};
  // The substitute is forward turned by a quarter: forward (0, 0, 1) gives sideways (1, 0, 0).
  if (!flat(column(c, 0), side)) *side = {fwd->z, 0.0f, -fwd->x};
}

float span() { return sv_Cam.max_height - sv_Cam.min_height; }
// Zoom 0 is the lowest and flattest view, zoom 1 the highest and steepest. With the preset limits
// a zoom of 0.33 gives 450 + 1150 * 0.33 = 829.5 over the ground. Nothing is clamped here, so a
// zoom outside 0..1 leaves the limits.
float zoom_height(float zoom) { return sv_Cam.min_height + span() * zoom; }
float zoom_pitch(float zoom) { return sv_Cam.min_pitch + (sv_Cam.max_pitch - sv_Cam.min_pitch) * zoom; }

// The position kept on the current floor: past its first 20 tiles and 20 tiles short of
// its far edges.
d3_Vec3 on_floor(d3_Vec3 p) {
  const d3_fl_Floor* f = d3_CurrentFloor;
  // A floor of 40 tiles or fewer has no inner area left, and the position passes unchanged.
  if (!f || f->size <= 2 * kFloorMargin) return p;
  // The floor's axes may point anywhere in the world, so the four inner corners are turned into a
  // box along the world axes. For a size of 100 they lie at tiles 20 and 80. On a slanted floor
  // the box is larger than the inner square.
  float lo_x = 1e30f, hi_x = -1e30f, lo_z = 1e30f, hi_z = -1e30f;
  for (int32_t i : {kFloorMargin, f->size - kFloorMargin})
    for (int32_t j : {kFloorMargin, f->size - kFloorMargin}) {
      const float x = f->origin.x + f->axisX.x * float(i) + f->axisZ.x * float(j);
      const float z = f->origin.z + f->axisX.z * float(i) + f->axisZ.z * float(j);
      lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
      lo_z = std::min(lo_z, z), hi_z = std::max(hi_z, z);
    }
  p.x = std::clamp(p.x, lo_x, hi_x);
  p.z = std::clamp(p.z, lo_z, hi_z);
  return p;
}

bool near(const d3_Vec3& a, const d3_Vec3& b, float d) {
  // Compares axis by axis, not by distance; with d = 0 the values must be equal.
  return std::fabs(a.x - b.x) <= d && std::fabs(a.y - b.y) <= d && std::fabs(a.z - b.z) <= d;
}

void keep_in_record() {
  d3_Object* c = camera();
  if (!c || !gm_CurrentPlayer || d3_CurrentUniverse != 0 || lc_OpenBuilding()) return;
  init_SaveCamera(gm_CurrentPlayer, &c->pos, &c->angles, sv_Cam.pitch_zoom);
  // Kept equal to pitch_zoom so that sv_UpdateGameCamera does not take the camera's own change for
  // one made by other code.
  init_TownZoom = sv_Cam.pitch_zoom;
}

bool in_record(const d3_Object* c) {
  d3_Vec3 pos{}, angles{};
  // Exact comparison: any difference, or no stored camera at all, counts as not in the record.
  return init_GetSavedCamera(gm_CurrentPlayer, &pos, &angles, nullptr) && near(pos, c->pos, 0.0f) &&
         near(angles, c->angles, 0.0f);
}

void save_view(const d3_Vec3& pos, const d3_Vec3& angles) {
  sv_Cam.saved_pos = pos;
  sv_Cam.saved_angles = angles;
}

void stop_flight() {
  // The animation and both flight globals go together; a running mark left behind would keep
  // sv_KeepCameraHeight and the saving of the view switched off.
  if (d3_Object* c = camera(); c && c->anim) d3_FreeObjAnim(c);
  d3t_CameraFlight = nullptr;
  d3t_CameraFlightRunning = 0;
}

bool game_screen_on_top() { return sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_GameScreen; }

// The pointer as the mouse moves it: while the mouse is captured the frame keeps the old one.
int32_t mouse_x() { return sv_Cam.captured ? inp_Published.x : inp_Frame.x; }
int32_t mouse_y() { return sv_Cam.captured ? inp_Published.y : inp_Frame.y; }

void capture() {
  sv_Cam.captured = true;
  sv_Cam.cap_x = inp_Frame.x;
  sv_Cam.cap_y = inp_Frame.y;
  // The drag is measured from this position and the pointer's start, not added up frame by frame,
  // so rounding does not pile up. The caller has already checked that there is a camera.
  sv_Cam.cap_pos = camera()->pos;
  sv_Cam.last_pan = sv_Cam.cap_pos;
  inp_CursorFree = 0;
  inp_LimitMouse(0);
}

// Pushes a speed by a, or lets it fall towards 0 by a.
void push(float* speed, int push_dir, float a) {
  // Pushing the other way brakes through 0, while letting go stops exactly there: a speed of 3
  // with a = 5 becomes 0, not -2.
  if (push_dir)
    *speed = std::clamp(*speed + float(push_dir) * a, -kMaxSpeed, kMaxSpeed);
  else if (*speed > 0.0f)
    *speed = std::max(0.0f, *speed - a);
  else
    *speed = std::min(0.0f, *speed + a);
}

// The view of an object's world position: 600 units back along the viewing direction, at
// the zoom's height over the ground there, corrected for the object's size.
bool object_view(d3_Object* obj, d3_Vec3* out) {
  d3_Object* c = camera();
  if (!c || !obj) return false;
  d3_Vec3 at{};
  d3_GetWorldPos(obj, &obj->pos, &at);
  const d3_Vec3 dir = column(c, 2);
  d3_Vec3 p = {at.x - dir.x * kViewBack, at.y - dir.y * kViewBack, at.z - dir.z * kViewBack};
  p.y = d3t_GetMeanGroundHeight(&p) + zoom_height(sv_Cam.zoom);
  // The box starts inside out; if the object adds nothing to it, hi stays below lo and the half
  // height is 0.
  d3_Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  d3t_GetSubtreeBox(obj, &lo, &hi);
  const float half = hi.y >= lo.y ? (hi.y - lo.y) * 0.5f : 0.0f;
  const float h = half + (p.y - at.y);
  // Guards the division below when the camera is level with the object's middle.
  if (std::fabs(h) > 0.001f) {
    const float t = -dir.y * kViewBack / h;
    p.x += dir.x * t - dir.x * 1.8f;
    p.z += dir.z * t - dir.z * 1.8f;
    // The point has moved sideways, so the ground below it is measured anew.
    p.y = d3t_GetMeanGroundHeight(&p) + zoom_height(sv_Cam.zoom);
  }
  *out = p;
  return true;
}

void view_of(d3_Object* obj, bool fly, int32_t flags) {
  d3_Object* c = camera();
  d3_Vec3 p{};
  if (!object_view(obj, &p)) return;
  // The present angles are kept: the camera only changes its place and looks the same way as
  // before.
  const d3_Vec3 angles = c->angles;
  if (fly) {
    const float dx = p.x - c->pos.x, dy = p.y - c->pos.y, dz = p.z - c->pos.z;
    stop_flight();
    d3t_FlyObjectTo(c, &p, &angles, sv_FlightTime(std::sqrt(dx * dx + dy * dy + dz * dz)), flags);
  } else {
    stop_flight();
    d3_SetObjectPos(c, &p);
    d3_SetObjectAngles(c, &angles);
  }
  // The target is saved, not the place the camera is at now. During the flight sv_UpdateGameCamera
  // leaves the saved view alone, so it already holds the flight's end.
  save_view(p, angles);
  if (d3_CurrentUniverse == 0 && gm_CurrentPlayer && !lc_OpenBuilding())
    init_SaveCamera(gm_CurrentPlayer, &p, &angles, sv_Cam.pitch_zoom);
}

// Settings' camera operations.
void limits_from_settings(const ls_CameraLimit& l) { sv_SetCameraLimits(l.min_height, l.min_pitch, l.max_height, l.max_pitch); }
// New limits alone move nothing; setting the same zoom again derives height and pitch from them.
void zoom_again() { sv_SetCameraZoom(sv_Cam.zoom); }
void fly_geb(gm_GebaeudeInst* geb) { sv_FlyToGebaeude(geb); }

} // namespace

void sv_ResetCamera() {
  sv_Cam = {};
  sv_Cam.min_height = kPreMinHeight, sv_Cam.min_pitch = kPreMinPitch;
  sv_Cam.max_height = kPreMaxHeight, sv_Cam.max_pitch = kPreMaxPitch;
  sv_Cam.zoom = sv_Cam.pitch_zoom = INIT_TOWN_ZOOM;
  // Also the sign that the state is set up, see the tests against 0.
  sv_Cam.speed_factor = 1.0f;
  sv_Cam.follow_ground = true;
}

void sv_SetCameraLimits(float min_height, float min_pitch, float max_height, float max_pitch) {
  // The reset has to come first: done by a later call, it would put the preset limits over the
  // ones stored below.
  if (sv_Cam.speed_factor == 0.0f) sv_ResetCamera(); // never set up
  sv_Cam.min_height = min_height, sv_Cam.min_pitch = min_pitch;
  sv_Cam.max_height = max_height, sv_Cam.max_pitch = max_pitch;
}

void sv_SetCameraZoom(float zoom) {
  if (sv_Cam.speed_factor == 0.0f) sv_ResetCamera();
  d3_Object* c = camera();
  if (d3_CurrentUniverse != 0 || !c) return;
  // Both zooms, the camera and init_TownZoom are set together, which leaves the comparison in
  // sv_UpdateGameCamera nothing to reload. The zoom is taken as given, so callers keep it within
  // 0..1.
  sv_Cam.zoom = sv_Cam.pitch_zoom = zoom;
  sv_Cam.camera = c;
  init_TownZoom = zoom;
  d3_Vec3 pos = c->pos, angles = c->angles;
  pos.y = d3t_GetMeanGroundHeight(&pos) + zoom_height(zoom);
  angles.x = zoom_pitch(zoom);
  d3_SetObjectPos(c, &pos);
  d3_SetObjectAngles(c, &angles);
  save_view(pos, angles);
}

bool sv_ScrollCamera() {
  d3_Object* c = camera();
  if (!c) return false;
  const uint32_t now = tb_Calls.load();
  // A tick counts 0.4 and the first call counts 1. The cap of 4, reached after 10 ticks, keeps a
  // long pause from turning into one big jump.
  float dt = sv_Cam.ticked ? float(now - sv_Cam.last_tick) * 0.4f : 1.0f;
  dt = std::min(dt, 4.0f);
  sv_Cam.last_tick = now;
  sv_Cam.ticked = true;
  // 2 units of speed a tick, so full speed takes 25 ticks.
  const float a = dt * 5.0f;
  const int32_t x = inp_Frame.x, y = inp_Frame.y;
  const bool top = y <= inp_MinY, bottom = y >= inp_MaxY, left = x <= inp_MinX, right = x >= inp_MaxX;
  // A corner is one edge touched within 64 pixels of the next one: at the top edge the first 64
  // columns scroll up and left.
  const bool near_left = x < inp_MinX + kCornerPixels, near_right = x > inp_MaxX - kCornerPixels;
  const bool near_top = y < inp_MinY + kCornerPixels, near_bottom = y > inp_MaxY - kCornerPixels;
  int fwd = 0, side = 0;
  int32_t kind = 0;
  // Corners come before plain edges, otherwise the left edge would swallow both left corners. The
  // cursor keys do not combine: left held with up scrolls left only.
  if ((top && near_left) || (left && near_top))
    fwd = 1, side = -1, kind = CUR_TL;
  else if ((top && near_right) || (right && near_top))
    fwd = 1, side = 1, kind = CUR_TR;
  else if ((bottom && near_right) || (right && near_bottom))
    fwd = -1, side = 1, kind = CUR_BR;
  else if ((bottom && near_left) || (left && near_bottom))
    fwd = -1, side = -1, kind = CUR_BL;
  else if (left || inp_KeyDown[KEY_LEFT])
    side = -1, kind = CUR_LEFT;
  else if (right || inp_KeyDown[KEY_RIGHT])
    side = 1, kind = CUR_RIGHT;
  else if (bottom || inp_KeyDown[KEY_DOWN])
    fwd = -1, kind = CUR_DOWN;
  else if (top || inp_KeyDown[KEY_UP])
    fwd = 1, kind = CUR_UP;
  // Runs with direction 0 too, which is what lets the speed die away after the pointer has left
  // the edge.
  push(&sv_Cam.side_speed, side, a);
  push(&sv_Cam.forward_speed, fwd, a);
  // Only shapes 1 to 8 are taken back; a cursor shape set by other code stays.
  if (kind)
    d2_CursorShape = kind;
  else if (d2_CursorShape >= CUR_DOWN && d2_CursorShape <= CUR_BR)
    d2_CursorShape = 0;
  if (sv_Cam.side_speed == 0.0f && sv_Cam.forward_speed == 0.0f) return false;
  const float place = lc_CurOeffentlich ? 0.5f : (lc_CurGebaeude ? 0.25f : 1.0f);
  // The elapsed time is part of a, so the way covered does not depend on the frame rate. Higher
  // views scroll faster: the zoom factor runs from 0.6 at zoom 0 to 2.1 at zoom 1.
  const float step = a * place * sv_Cam.speed_factor * (sv_Cam.zoom * 1.5f + 0.6f);
  const float ds = sv_Cam.side_speed * step * 1.1f, df = sv_Cam.forward_speed * step * 1.1f;
  d3_Vec3 f{}, s{};
  ground_axes(c, &f, &s);
  d3_Vec3 t = {c->pos.x + s.x * ds + f.x * df, c->pos.y, c->pos.z + s.z * ds + f.z * df};
  t = on_floor(t);
  // At the floor's limit the clamped target stays the same, and the call reports no movement
  // although the speeds are not 0.
  if (near(t, sv_Cam.last_scroll, 0.1f)) return false;
  sv_Cam.last_scroll = t;
  d3_SetObjectPos(c, &t);
  return true;
}

bool sv_MouseCamera() {
  d3_Object* c = camera();
  if (!c) return false;
  bool moved = false;
  // Three states follow from the buttons: free, where the wheel zooms; captured with the right
  // button, where the ground is dragged; and captured with both, where the view zooms and turns.
  // Letting go of the right button ends either captured state.
  const bool drag = inp_Frame.right_drag && inp_Frame.right_held;
  if (drag && !sv_Cam.captured) capture();
  if (!sv_Cam.captured) {
    // The wheel alone zooms.
    if (inp_Frame.dwheel && d3_CurrentUniverse == 0) {
      // sv_SetCameraZoom also sets pitch_zoom, so a wheel step brings the two zooms together again
      // if a drag has parted them.
      sv_SetCameraZoom(std::clamp(sv_Cam.zoom + float(inp_Frame.dwheel) * 0.1f, 0.0f, 1.0f));
      keep_in_record();
      return true;
    }
    return false;
  }
  if (!drag) {
    sv_ReleaseMouse();
    return false;
  }
  const int32_t mx = mouse_x(), my = mouse_y();
  if (inp_Frame.left_held) {
    // The values at the start are kept, and each frame computes from them and the whole way of the
    // mouse.
    if (!sv_Cam.zoom_mode) {
      sv_Cam.zoom_mode = true;
      sv_Cam.zm_zoom = sv_Cam.zoom, sv_Cam.zm_pitch_zoom = sv_Cam.pitch_zoom;
      sv_Cam.zm_height = c->pos.y, sv_Cam.zm_heading = c->angles.y;
      sv_Cam.cap_x = mx, sv_Cam.cap_y = my;
      // The mouse is fenced in so that its movement keeps pitch_zoom within 0..1. At 0.33 it may
      // go 220 pixels up and 446 down.
      inp_MinY = my - int32_t(sv_Cam.pitch_zoom * kZoomPixels);
      inp_MaxY = my + int32_t((1.0f - sv_Cam.pitch_zoom) * kZoomPixels);
    }
    const float d = (float(inp_Frame.dwheel) * 5.0f + float(my - sv_Cam.cap_y)) * 0.0015f;
    sv_Cam.zoom = sv_Cam.zm_zoom + d;
    sv_Cam.pitch_zoom = sv_Cam.zm_pitch_zoom + d;
    d3_Vec3 p = c->pos, ang = c->angles;
    // Height follows the change of zoom from the height at the start, without measuring the
    // ground; pitch follows pitch_zoom, which may differ from zoom.
    p.y = sv_Cam.zm_height + span() * (sv_Cam.zoom - sv_Cam.zm_zoom);
    ang.x = zoom_pitch(sv_Cam.pitch_zoom);
    ang.y = sv_Cam.zm_heading - float(mx - sv_Cam.cap_x) * 0.0035f;
    if (!near(p, c->pos, 0.1f) || !near(ang, c->angles, 0.001f)) {
      d3_SetObjectPos(c, &p);
      d3_SetObjectAngles(c, &ang);
      keep_in_record();
      moved = true;
    }
    return moved;
  }
  if (sv_Cam.zoom_mode) {
    sv_Cam.zoom_mode = false;
    // On leaving the mode zoom takes another 0.004 a pixel, 0.2 for 50 pixels, while pitch_zoom
    // keeps its value. The pitch thus stays, and sv_KeepCameraHeight glides to the new height
    // where ground following is on.
    sv_Cam.zoom += float(my - sv_Cam.cap_y) * 0.004f;
    sv_Cam.zoom = std::clamp(sv_Cam.zoom, 0.0f, 1.0f);
    // Opens the vertical fence of the zoom mode again for the pan.
    inp_MinY = -kLimitOpen, inp_MaxY = kLimitOpen;
    // The pan goes on from here.
    sv_Cam.cap_x = mx, sv_Cam.cap_y = my;
    sv_Cam.cap_pos = sv_Cam.last_pan = c->pos;
  }
  // World units per pixel: a scroll_speed of 99 gives 6, one of 33 gives 2.
  const float scale = float(ls_Settings.scroll_speed) * 6.0f / 99.0f;
  d3_Vec3 f{}, s{};
  ground_axes(c, &f, &s);
  const float ds = float(mx - sv_Cam.cap_x) * scale, df = -float(my - sv_Cam.cap_y) * scale;
  // The height comes from the camera, not from the drag's start, so ground following during the
  // drag is not undone.
  d3_Vec3 t = {sv_Cam.cap_pos.x + s.x * ds + f.x * df, c->pos.y, sv_Cam.cap_pos.z + s.z * ds + f.z * df};
  t = on_floor(t);
  if (!near(t, sv_Cam.last_pan, 0.1f)) {
    sv_Cam.last_pan = t;
    d3_SetObjectPos(c, &t);
    moved = true;
  }
  return moved;
}

void sv_ReleaseMouse() {
  // Does nothing without a capture, so sv_UpdateGameCamera can call it on its early ways out.
  if (!sv_Cam.captured) return;
  sv_Cam.captured = false;
  sv_Cam.zoom_mode = false;
  inp_LimitMouse(1);
  inp_CursorFree = 1;
  // cap_x and cap_y are the latest origin of the drag: where it began, or where the zoom mode last
  // started or ended.
  inp_SetCursorPos(sv_Cam.cap_x, sv_Cam.cap_y);
}

void sv_KeepCameraHeight() {
  d3_Object* c = camera();
  // A flight sets the height itself and must not be pulled at from here.
  if (!c || d3t_CameraFlightRunning) return;
  const float target = d3t_GetMeanGroundHeight(&c->pos) + zoom_height(sv_Cam.zoom);
  const float diff = target - (c->pos.y + c->offset.y);
  // The dead band of 5 keeps small bumps in the ground from shaking the view.
  if (std::fabs(diff) <= 5.0f) return;
  d3_Vec3 p = c->pos;
  // A fifteenth of the difference a call, at most 10: a difference of 60 moves 4, one of 300 moves
  // 10.
  p.y += std::clamp(diff / 15.0f, -10.0f, 10.0f);
  d3_SetObjectPos(c, &p);
}

void sv_UpdateGameCamera() {
  if (sv_Cam.speed_factor == 0.0f) sv_ResetCamera();
  d3_Object* c = camera();
  if (!c) {
    sv_ReleaseMouse();
    sv_Cam.moved = false;
    return;
  }
  // Once a frame: the game screen and the frame driver both ask in one frame, with neither
  // the clock nor the drawn frames on in between (frames that draw nothing still tick).
  const uint32_t tick = tb_Calls.load();
  // The second call leaves sv_Cam.moved as the first one set it, so sv_CameraMoved still answers
  // for this frame.
  if (sv_Cam.framed && sv_Cam.frame == d3_FrameNumber && sv_Cam.frame_tick == tick) return;
  sv_Cam.framed = true;
  sv_Cam.frame = d3_FrameNumber;
  sv_Cam.frame_tick = tick;
  // Only the game's own view: not the menus' scenes before the game screen runs.
  if (!lc_TownScreenActive) {
    sv_ReleaseMouse();
    sv_Cam.moved = false;
    return;
  }
  // The saved view follows the camera while no flight runs and no screen lies above the
  // game screen or the location.
  const bool keep_view = !d3t_CameraFlightRunning && sv_MasterTop == sv_MasterBase;
  // Scrolling and the mouse camera: only outdoors, where the zoom lives.
  if (d3_CurrentUniverse != 0 || lc_OpenBuilding()) {
    sv_ReleaseMouse();
    sv_Cam.moved = false;
    if (keep_view) save_view(c->pos, c->angles);
    return;
  }
  // A new camera or a town zoom set by other code is taken over here. The comparison uses
  // pitch_zoom because that is what keep_in_record writes; comparing zoom would discard the
  // difference a drag can leave between the two.
  if (sv_Cam.camera != c || init_TownZoom != sv_Cam.pitch_zoom) {
    sv_Cam.camera = c;
    sv_Cam.zoom = sv_Cam.pitch_zoom = init_TownZoom;
  }
  if (sv_DragBox.active) return;
  // A frame without input to the game (a box waits for its answer) moves nothing.
  if (sv_MasterFlags & SV_MF_NO_INPUT) {
    sv_ReleaseMouse();
    sv_Cam.moved = false;
    return;
  }
  bool moved = false;
  // Not during a drag, where the pointer may touch an edge without meaning to scroll.
  if (!inp_Frame.right_drag && !sv_Cam.captured) moved = sv_ScrollCamera();
  // The call stands before moved on purpose: the other way round, a scroll would skip the mouse
  // camera for that frame.
  if (!(sv_MasterFlags & SV_MF_COMBAT)) moved = sv_MouseCamera() || moved;
  if (sv_Cam.follow_ground && !inp_KeyDown[KEY_TAB]) sv_KeepCameraHeight();
  // A moved camera, or one that other code placed, is the player's outdoor view.
  if (game_screen_on_top() && (moved || !in_record(c))) keep_in_record();
  if (keep_view && !d3t_CameraFlightRunning) save_view(c->pos, c->angles);
  sv_Cam.moved = moved;
}

bool sv_CameraMoved() { return sv_Cam.moved; }

bool sv_StoredView(int32_t h, int32_t v, d3_Vec3* pos, d3_Vec3* angles) {
  d3_Object* c = camera();
  if (!c) return false;
  if (h == 0 && v == 0) {
    // With the flag set, the camera's colour and light fields hold its home pose. Without it the
    // saved view is handed out, but the answer is false.
    const bool stored = c->flags_b & D3_B_POSE;
    *pos = stored ? c->colour : sv_Cam.saved_pos;
    *angles = stored ? c->light : sv_Cam.saved_angles;
    return stored;
  }
  // Up and down win over left and right when both are given.
  const int32_t at = v < 0 ? SV_VIEW_UP : v > 0 ? SV_VIEW_DOWN : h < 0 ? SV_VIEW_LEFT : SV_VIEW_RIGHT;
  const d3_Pose& p = c->poses[at];
  // A pose at exactly (0, 0, 0) counts as not set; the output is written even then.
  const bool set = p.pos.x != 0.0f || p.pos.y != 0.0f || p.pos.z != 0.0f;
  *pos = p.pos;
  *angles = p.angles;
  return set;
}

void sv_EdgeCameraStep() {
  d3_Object* c = camera();
  if (!c) return;
  const int32_t x = inp_Frame.x, y = inp_Frame.y;
  // One touch makes one step: the pointer has to leave the edges before the next one counts.
  if (sv_Cam.step_busy) {
    if (x > inp_MinX && x < inp_MaxX && y > inp_MinY && y < inp_MaxY) sv_Cam.step_busy = false;
    return;
  }
  int32_t h = sv_Cam.step_h, v = sv_Cam.step_v;
  if (y <= inp_MinY || y >= inp_MaxY) {
    // Steps run over -1, 0 and 1, with 0 as home. From the upper view the bottom edge leads home
    // first and only a second touch leads to the lower view. A step along one axis drops the
    // other.
    if (y <= inp_MinY && v != -1) --v;
    if (y >= inp_MaxY && v != 1) ++v;
    h = 0;
  } else if (x <= inp_MinX || x >= inp_MaxX) {
    if (x <= inp_MinX && h != -1) --h;
    if (x >= inp_MaxX && h != 1) ++h;
    v = 0;
  } else {
    return;
  }
  d3_Vec3 pos{}, angles{};
  if (!sv_StoredView(h, v, &pos, &angles)) return; // no such view in this scene
  // Stored only once the view is known to exist, so a missing neighbour leaves the position among
  // the views as it was.
  sv_Cam.step_h = h, sv_Cam.step_v = v;
  if (near(c->pos, pos, 0.2f)) return;
  save_view(pos, angles);
  stop_flight();
  d3t_FlyObjectTo(c, &pos, &angles, sv_FlightTime(0.0f), SV_FLY_VIEW);
  sv_Cam.step_busy = true;
}

int32_t sv_FlightTime(float distance) {
  const float base = float(ls_CameraSpeed);
  // Up to 2000 units take the base time, 4000 take twice and 6000 or more three times that.
  return int32_t(std::min(3.0f * base, std::max(base, distance * base * 0.0005f)));
}

void sv_FlyToGebaeude(gm_GebaeudeInst* geb) {
  if (!geb) return;
  d3_Object* obj = gm_GetGeb3DObjekt(geb);
  if (!obj) return;
  view_of(obj, true, SV_FLY_OBJECT);
}

void sv_SetViewToGebaeude(gm_GebaeudeInst* geb) {
  if (!geb) return;
  if (d3_Object* obj = gm_GetGeb3DObjekt(geb)) view_of(obj, false, SV_FLY_OBJECT);
}

void sv_FlyToObject(d3_Object* obj) {
  if (!obj) return;
  view_of(obj, true, SV_FLY_OBJECT);
  sv_FlownTo = obj;
  // Notes how deep the screen stack was when the flight was ordered.
  sv_FlightDepth = sv_MasterTop;
}

void sv_FlyToSavedView() {
  d3_Object* c = camera();
  if (!c) return;
  stop_flight();
  d3t_FlyObjectTo(c, &sv_Cam.saved_pos, &sv_Cam.saved_angles, sv_FlightTime(0.0f), SV_FLY_VIEW);
}

bool sv_CameraFlying() { return d3t_CameraFlightRunning != 0; }

bool sv_CameraBusy() {
  return sv_Cam.side_speed != 0.0f || sv_Cam.forward_speed != 0.0f || d3t_CameraFlightRunning != 0;
}

bool sv_MouseCaptured() { return sv_Cam.captured; }

void sv_PlaceAtSavedView() {
  d3_Object* c = camera();
  if (!c) return;
  // First, because a flight still attached to the camera could move it away from the place set
  // here.
  stop_flight();
  d3_SetObjectPos(c, &sv_Cam.saved_pos);
  d3_SetObjectAngles(c, &sv_Cam.saved_angles);
}

bool sv_CameraAwayFromSaved() {
  const d3_Object* c = camera();
  return c && !near(c->pos, sv_Cam.saved_pos, 0.1f) && !near(c->angles, sv_Cam.saved_angles, 0.1f);
}

namespace {

// The game screen's camera kept through a cutscene: its position and angles as six float
// words, NaN when there was no camera to keep.
void get_camera_words(int32_t* words) {
  const d3_Object* c = camera();
  // NaN can be told from any real position, so set_camera_words recognises that nothing was kept.
  const float none = std::nanf("");
  const float v[6] = {c ? c->pos.x : none,    c ? c->pos.y : none,    c ? c->pos.z : none,
                      c ? c->angles.x : none, c ? c->angles.y : none, c ? c->angles.z : none};
  // Copies the floats' bits unchanged; words must have room for six values.
  memcpy(words, v, sizeof v);
}

void set_camera_words(const int32_t* words) {
  float v[6];
  memcpy(v, words, sizeof v);
  d3_Object* c = camera();
  // All six are tested before anything is touched, so a half valid set changes nothing.
  for (float f : v)
    if (!std::isfinite(f)) return;
  if (!c) return;
  if (c->anim) d3_FreeObjAnim(c); // a cutscene's flight ends here
  const d3_Vec3 pos{v[0], v[1], v[2]}, angles{v[3], v[4], v[5]};
  d3_SetObjectPos(c, &pos);
  d3_SetObjectAngles(c, &angles);
}

} // namespace

void sv_InstallCameraHooks() {
  // Before the hooks go in, so that whoever calls them finds limits and a zoom already set.
  if (sv_Cam.speed_factor == 0.0f) sv_ResetCamera();
  gm_Hook.sv_GetCameraWords = get_camera_words;
  gm_Hook.sv_SetCameraWords = set_camera_words;
  gm_Hook.sv_FlyToGebaeude = fly_geb;
  gm_Hook.sv_SetViewToGebaeude = sv_SetViewToGebaeude;
  gm_Hook.sv_CameraFlying = sv_CameraFlying;
  gm_Hook.sv_UpdateGameCamera = sv_UpdateGameCamera;
  gm_Hook.sv_SetCameraZoom = sv_SetCameraZoom;
  ls_GfxOp.set_camera_limits = limits_from_settings;
  ls_GfxOp.apply_camera_zoom = zoom_again;
}
