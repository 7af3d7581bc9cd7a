// The game camera: the zoom that sets height and pitch together, scrolling by the screen's
// edges and the cursor keys, grabbing the ground with the right button, zooming and turning
// with both buttons or the wheel, following the ground, the edge steps between a room's
// stored views, the flights to a building, an object or the saved view. Everything here is
// one machine's own: nothing reaches the game state or the checksum.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

struct gm_GebaeudeInst;

// The camera's stored views inside a building: home is the camera's stored pose, the four
// neighbours are the poses of these indices (pose 1 is the visitor's view).
enum : int32_t { SV_VIEW_UP = 2, SV_VIEW_DOWN = 3, SV_VIEW_LEFT = 4, SV_VIEW_RIGHT = 5 };
// Flight flags: back to a stored or saved view; to a building or an object.
constexpr int32_t SV_FLY_VIEW = 0x08;
constexpr int32_t SV_FLY_OBJECT = 0x68;

struct sv_CameraState {
  float min_height, min_pitch, max_height, max_pitch;
  float zoom, pitch_zoom;  // 0..1
  float speed_factor;      // 1; combat scenes change it
  bool follow_ground;      // on; combat scenes switch it
  d3_Vec3 saved_pos, saved_angles; // the saved view
  // edge steps
  int32_t step_h, step_v;
  bool step_busy;
  // scrolling
  float side_speed, forward_speed; // -50..50
  uint32_t last_tick;
  bool ticked;
  d3_Vec3 last_scroll;
  // the mouse camera
  bool captured;
  int32_t cap_x, cap_y;
  d3_Vec3 cap_pos;
  bool zoom_mode;
  float zm_zoom, zm_pitch_zoom, zm_height, zm_heading;
  d3_Vec3 last_pan;
  // once a frame
  bool moved;
  uint32_t frame, frame_tick;
  bool framed;
  d3_Object* camera; // the camera the zoom was taken for
};
extern sv_CameraState sv_Cam;

// Everything back to the start: the limits before the settings, zoom 0.33, no capture.
void sv_ResetCamera();
// The limits of a camera_limits row (the settings apply them).
void sv_SetCameraLimits(float min_height, float min_pitch, float max_height, float max_pitch);
// Only in scene slot 0: both zooms, the height over the ground and the pitch they give; the
// saved view takes the result.
void sv_SetCameraZoom(float zoom);
// The in-game view's per-frame camera: scrolling, the mouse camera, the ground following, the
// outdoor view kept in the local dynasty's record, the saved view. Once a frame.
void sv_UpdateGameCamera();
// Whether the last update moved the camera.
bool sv_CameraMoved();
// Scrolling by edge and cursor keys; the mouse camera; the ground following (each a part of
// the update, for tests).
bool sv_ScrollCamera();
bool sv_MouseCamera();
void sv_KeepCameraHeight();
// Inside a building: touching a screen edge flies to the neighbouring stored view.
void sv_EdgeCameraStep();
// The view of a building or an object: flown to (0x68) or taken at once.
void sv_FlyToGebaeude(gm_GebaeudeInst* geb);
void sv_SetViewToGebaeude(gm_GebaeudeInst* geb);
void sv_FlyToObject(d3_Object* obj);
// Back to the saved view over the flight time base, flags 8.
void sv_FlyToSavedView();
bool sv_CameraFlying();
// The flight time for a distance: base to three times base.
int32_t sv_FlightTime(float distance);
// An edge scroll's speed is not 0 or a flight runs; the right drag holds the mouse.
bool sv_CameraBusy();
bool sv_MouseCaptured();
// The mouse back to the screen's limits and following the mouse again.
void sv_ReleaseMouse();
// The camera's stored view for the edge step (h, v); false when the scene has none.
bool sv_StoredView(int32_t h, int32_t v, d3_Vec3* pos, d3_Vec3* angles);
// The camera to the saved view at once, any flight dropped.
void sv_PlaceAtSavedView();
// The camera differs from the saved view in position and in angles (more than 0.1 on an axis
// of each).
bool sv_CameraAwayFromSaved();

// Fills the camera's gm_Hook entries and the settings' camera operations.
void sv_InstallCameraHooks();
