// 3D tools: the unit's start, its hook entries, the camera and object flights and the frame
// entry. A flight is a key-frame animation whose keys hold offsets from the pose the object
// has when the flight is made; the camera's flights stay attached when they end, so that
// d3t_Update can see them finish and free them.
#include "units/d3_tools/d3t.h"
#include "units/d3_tools/d3t_weather.h"

#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_objanim.h"
#include "units/d3_tools/d3t_effects.h"
#include "units/d3_tools/d3t_objects.h"

int32_t d3t_CameraFlightRunning = 0;
d3_ObjAnim* d3t_CameraFlight = nullptr;
d3_Vec3 d3t_CameraFlightTargetPos = {0.0f, 0.0f, 0.0f};
d3_Vec3 d3t_CameraFlightTargetAngles = {0.0f, 0.0f, 0.0f};

namespace {

// Byte 1 as given, byte 2 playing, no loop count.
constexpr uint32_t flight_flags(uint8_t byte1) { return uint32_t(byte1) << 8 | uint32_t(D3_AF_PLAYING) << 16; }
constexpr uint32_t kTwoKeyFlight = flight_flags(D3_AF_SPLINE | D3_AF_HOLD);
constexpr uint32_t kAlongFlight = flight_flags(D3_AF_SPLINE | D3_AF_KEEP | D3_AF_HOLD);

bool animatable(const d3_Object* obj) { return obj->type == D3_TYPE_CAMERA || obj->type == D3_TYPE_MESH; }

void set_offsets(d3_AnimKey& key, const d3_Vec3& pos, const d3_Vec3& angles, const d3_Object* from) {
  key.pos[0] = pos.x - from->pos.x;
  key.pos[1] = pos.y - from->pos.y;
  key.pos[2] = pos.z - from->pos.z;
  key.angles[0] = angles.x - from->angles.x;
  key.angles[1] = angles.y - from->angles.y;
  key.angles[2] = angles.z - from->angles.z;
}

void start_camera_flight(d3_ObjAnim* anim) {
  d3t_CameraFlight = anim;
  d3t_CameraFlightRunning = 1;
}

void end_camera_flight() {
  d3t_CameraFlight = nullptr;
  d3t_CameraFlightRunning = 0;
}

} // namespace

void d3t_Reset() {
  end_camera_flight();
  d3t_CameraFlightTargetPos = {0.0f, 0.0f, 0.0f};
  d3t_CameraFlightTargetAngles = {0.0f, 0.0f, 0.0f};
  d3t_FoundObject = nullptr;
  d3t_SunRays = nullptr;
  d3t_SunRayFade = 0;
}

void d3t_InstallHooks() {
  d3_Hook.d3t_InflateSubtree = d3t_InflateSubtree;
  d3_Hook.d3t_GetObjectCenter = d3t_GetObjectCenter;
  d3_Hook.d3t_PlaceOnGround = d3t_PlaceOnGround;
  d3t_InstallEffectHooks();
  d3_Hook.d3t_SetObjectGrey = d3t_SetObjectGrey;
  d3_Hook.d3t_SetObjectColor = d3t_SetObjectColor;
  d3_Hook.d3t_CreateRain = [](int32_t drops) -> void* { return d3t_CreateRain(drops); };
  d3_Hook.d3t_FreeRain = [](void* rain) { d3t_FreeRain(static_cast<d3t_RainInfo*>(rain)); };
  d3_Hook.d3t_FlyObject = d3t_FlyObject;
  d3_Hook.d3t_FlyCameraToView = d3t_FlyCameraToView;
  d3_Hook.d3t_FlyCameraAlong = [](int32_t time, const char* const* names, int32_t count) {
    return count < 0 || (count > 0 && !names) ? int32_t(0) : d3t_FlyCameraAlong(time, {names, size_t(count)});
  };
  d3_Hook.d3t_FlyObjectAlong = [](d3_Object* obj, int32_t time, d3_Object* const* list, int32_t count) {
    return count <= 0 || !list ? nullptr : d3t_FlyObjectAlong(obj, time, {list, size_t(count)});
  };
  d3_Hook.d3t_RemoveObjectAnims = d3t_RemoveObjectAnims;
  d3_Hook.d3t_FindSceneObject = d3t_FindSceneObject;
  d3_Hook.d3t_CameraFlightRunning = [] { return d3t_CameraFlightRunning; };
  d3_Hook.d3t_StopCameraFlight = d3t_StopCameraFlight;
  d3_Hook.d3t_FlyObjectTo = d3t_FlyObjectTo;
  d3_Hook.d3t_AttachObjectAnim = d3t_AttachObjectAnim;
}

void d3t_StopCameraFlight() {
  d3_Object* camera = d3_CurrentCamera;
  if (camera && d3t_CameraFlight && camera->anim == d3t_CameraFlight) d3_FreeObjAnim(camera);
  end_camera_flight();
}

void d3t_Update() {
  if (d3t_CameraFlight) {
    d3_Object* camera = d3_CurrentCamera;
    // Only the current camera's own animation is looked into: one freed or replaced by other
    // code (or a camera gone with its universe) has ended the flight already.
    if (!camera || camera->anim != d3t_CameraFlight) {
      end_camera_flight();
    } else {
      d3t_CameraFlightRunning = 1;
      if (d3t_CameraFlight->flags.has1(D3_AF_FINISHED)) {
        d3_FreeObjAnim(camera);
        end_camera_flight();
      }
    }
  }
  if (d3t_SunRays && d3t_SunRays->universe == d3_CurrentUniversePtr) d3t_UpdateSunRays(d3t_SunRays);
}

int32_t d3t_FlyObject(d3_Object* obj, float x, float y, float z, float ax, float ay, float az, int32_t time,
                      int32_t flags) {
  if (!obj) return 0;
  const bool camera = obj == d3_CurrentCamera;
  if (camera && d3t_CameraFlightRunning) return 0;
  if (!animatable(obj)) return 0;
  const d3_Vec3 pos = {x, y, z};
  d3_Vec3 angles = {ax, ay, az};
  if (flags & D3T_SHORTEST) {
    d3_Vec3 from, to;
    d3_ShortestAngles(&obj->angles, &angles, &from, &to);
    d3_SetObjectAngles(obj, &from);
    angles = to;
  }
  d3_AnimKey keys[2] = {};
  keys[0].duration = time;
  set_offsets(keys[1], pos, angles, obj);
  d3_ObjAnim* anim = CreateObjAnim(obj, kTwoKeyFlight, 2, keys);
  if (!anim) return 0;
  if (camera) {
    d3t_CameraFlightTargetPos = pos;
    d3t_CameraFlightTargetAngles = angles;
    anim->flags.set1(D3_AF_KEEP, true);
    start_camera_flight(anim);
  }
  return 1;
}

int32_t d3t_FlyObjectTo(d3_Object* obj, const d3_Vec3* pos, const d3_Vec3* angles, int32_t time, int32_t flags) {
  if (!pos || !angles) return 0;
  return d3t_FlyObject(obj, pos->x, pos->y, pos->z, angles->x, angles->y, angles->z, time, flags);
}

int32_t d3t_FlyCameraToView(d3_Object* obj, int32_t time) {
  if (!obj || !d3_CurrentCamera) return 0;
  // A camera's or dummy's view pose: the position in the colour field, the angles in the
  // light parameters.
  return d3t_FlyObjectTo(d3_CurrentCamera, &obj->colour, &obj->light, time, D3T_SHORTEST);
}

int32_t d3t_FlyCameraAlong(int32_t time, std::span<const char* const> names) {
  if (d3t_CameraFlightRunning) return 0;
  d3_Object* camera = d3_CurrentCamera;
  if (!camera || names.size() > size_t(D3T_MAX_ALONG_NAMES)) return 0;
  d3_Object* found[D3T_MAX_ALONG_NAMES];
  int32_t count = 0;
  for (const char* name : names) {
    if (!name || !name[0]) continue;
    d3_Object* obj = d3_FindObject(nullptr, D3_WALK_NODE | D3_WALK_MESH | D3_WALK_DUMMY, name, nullptr);
    if (!obj) return 0;
    found[count++] = obj;
  }
  if (count == 0) return 0; // nothing to share the time between
  const int32_t each = time / count;
  d3_AnimKey keys[D3T_MAX_ALONG_NAMES + 1] = {};
  keys[0].duration = each;
  for (int32_t i = 0; i < count; ++i) {
    d3_AnimKey& key = keys[i + 1];
    key.duration = each;
    // Without a stored view the key keeps zero offsets: back to the starting pose.
    if (found[i]->flags_b & D3_B_POSE) set_offsets(key, found[i]->colour, found[i]->light, camera);
  }
  d3_ObjAnim* anim = CreateObjAnim(camera, kAlongFlight, count + 1, keys);
  if (!anim) return 0;
  start_camera_flight(anim);
  return 1;
}

d3_ObjAnim* d3t_FlyObjectAlong(d3_Object* obj, int32_t time, std::span<d3_Object* const> list) {
  if (!obj || list.empty() || list.size() > size_t(D3T_MAX_FLIGHT_KEYS - 1)) return nullptr;
  const int32_t each = time / int32_t(list.size());
  d3_AnimKey keys[D3T_MAX_FLIGHT_KEYS] = {};
  keys[0].duration = each;
  int32_t count = 1;
  const d3_Vec3 facing = {0.0f, 0.0f, 0.0f};
  for (d3_Object* point : list) {
    if (!point) continue; // counted in the time share, but no key of its own
    d3_Vec3 world;
    d3_GetWorldPos(point, &point->pos, &world);
    d3_AnimKey& key = keys[count++];
    key.duration = each;
    set_offsets(key, world, facing, obj);
  }
  if (count < 2) return nullptr;
  return CreateObjAnim(obj, kAlongFlight, count, keys);
}
