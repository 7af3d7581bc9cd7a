// The hook table and its defaults: least bodies for the owners above engine3d and for the
// device, engine3d's own bodies for the engine-core entries.
#include "engine3d/d3_hooks.h"

#include "engine3d/d3_bgf.h"

#include <cstring>
#include <limits>

#include "engine3d/d3.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_fl_water.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3sm.h"

namespace {

// Fills one table of function pointers through which the engine reaches the device, figures,
// sound, textures and other owners. Most defaults do nothing and return null, 0 or false, while
// several entries point at the engine's own bodies. d3_Hook is the writable copy that callers use
// and owners overwrite entry by entry; d3_ResetHooks puts the whole table back. Where a default
// has output parameters it often fills them with neutral values, but not everywhere, so the result
// has to be checked first.
void remove_object_light(d3_Object*, d3_Object*) {}
void light_calc(int32_t) {}
// Serves both the reset and the freeing of an object's shadows, which have the same signature.
void object_shadows(d3_Object*) {}
void light_shadows(d3_Object*, d3_Object*) {}
// Shared by the hooks that take no arguments and return nothing, from particle updates to
// d3d_EndScene. Work added here would run for all of them.
void nothing() {}
void mirror_forget(d3_Object*) {}
void particles_attached(d3_Object*) {}
// Leaves the caller's buffer untouched, so its contents mean nothing after the null result.
char* no_texture_file(const char*, char*, size_t) { return nullptr; }
void sound_release(d3snd_Emitter*) {}
// The null given out here may come back to sound_release or sound_play, which ignore their
// emitter.
d3snd_Emitter* sound_attach(void*, d3_Object*, int32_t, float) { return nullptr; }
void sound_play(d3snd_Emitter*, int32_t, int32_t, int32_t) {}
void sound_play_at(void*, d3_Object*, int32_t, float) {}
void sky_setup(d3_Sky*, int32_t) {}
void sky_free(d3_Sky*) {}
// No floor is drawn, so the floor's edge never cuts the view (0 would put the camera on the
// floor and pull the far plane to 1).
float floor_distance(d3_fl_Floor*) { return std::numeric_limits<float>::max(); }
// Together with the huge distance above, d3_RenderScene leaves a finite fog range as it was set
// and then draws no floor.
void floor_draw(d3_fl_Floor*, int32_t) {}
void floor_open(int32_t, int32_t, int32_t, int32_t) {}
// Also the default for d3_fl_SetDetail, which takes a single integer as well.
void floor_tile_size(int32_t) {}
int32_t floor_restore(d3_fl_Floor*) { return 0; }
// Unlike its neighbours this one does real work: it records the texture name in the floor, so the
// name is kept although no texture is loaded. Returns the slot, or -1 when nothing was written.
int32_t floor_slot_name(d3_fl_Floor* f, const char* name, int32_t slot) {
  // An empty name is refused rather than used to clear the slot. The range test protects the name
  // array, whose last valid slot is D3_FL_SLOTS - 1.
  if (!f || !name || !name[0] || slot < 0 || slot >= D3_FL_SLOTS) return -1;
  // Longer names are cut to D3_NAME_SIZE - 1 characters; for shorter ones strncpy fills the rest
  // with zeros, so nothing of an older name remains.
  std::strncpy(f->textureNames[slot], name, D3_NAME_SIZE - 1);
  // strncpy writes no terminator when the name fills the whole count, so the last byte is set by
  // hand.
  f->textureNames[slot][D3_NAME_SIZE - 1] = 0;
  return slot;
}
void init_textures(int32_t, int32_t, int32_t, int32_t) {}
// With this default d3_LoadTexture2D returns null right after the load, before any upload or test.
d3_ts_Texture* load_texture(const char*, uint32_t, uint32_t, uint32_t) { return nullptr; }
d3_ts_Texture* find_texture(const char*) { return nullptr; }
// Hands the texture back without touching its reference count. It serves d3_ts_AddTextureRef and
// d3_ts_ReleaseTransparentCopy.
d3_ts_Texture* texture_itself(d3_ts_Texture* texture, int32_t) { return texture; }
// No copy is made, so the result is the caller's own texture. That fits the release of the
// transparent copy, which by default returns its argument too.
d3_ts_Texture* transparent_itself(d3_ts_Texture* texture, uint32_t, int32_t) { return texture; }
// Matches the default for adding a reference: neither side counts, so the pair stays balanced.
void texture_release(d3_ts_Texture*) {}
// Stands for d3_ts_UploadTexture and d3_ts_SetAltFormat, which share this signature.
void texture_upload(d3_ts_Texture*, int32_t) {}
// The callback is never called, so a caller cannot count on it for a first or last report.
void upload_all(int32_t, void (*)(int32_t, int32_t, int32_t)) {}
// Each output may be null on its own; the ones given are set to 0, so no flag is reported.
void texture_flags(const d3_ts_Texture*, uint8_t* flags, uint8_t* scroll) {
  if (flags) *flags = 0;
  if (scroll) *scroll = 0;
}
void animate_object(d3_Object*, uint32_t) {}
// -1 rather than 0, because 0 could be taken for the first index.
int32_t texture_index(const d3_ts_Texture*) { return -1; }
int32_t texture_mem(d3_ts_Texture*, int32_t) { return 0; }
void poly_blend(d3_Object*, d3_LOD*) {}
void relight_animated(d3_Object*, const uint8_t*) {}
void relight_object(d3_Object*) {}
void no_inflate(d3_Object*) {}
// One of two overloads of this name. The type of the table entry picks the right one: this returns
// 1 for d3t_PlaceOnGround, the figure version further down returns 0 for ch_SnapToGround. Changing
// a parameter list can therefore break the table.
int32_t no_ground(d3_Object*, int32_t, int32_t) { return 1; }
// Writes a zero centre and radius besides returning false, so a caller that ignores the result
// still reads defined values. Either pointer may be null.
bool no_centre(d3_Object*, d3_Object*, d3_Vec3* centre, float* radius) {
  if (centre) *centre = {0.0f, 0.0f, 0.0f};
  if (radius) *radius = 0.0f;
  return false;
}
d3_ts_Texture* anim_frame(int32_t, int32_t) { return nullptr; }
void update_anim(uint32_t) {}
// Returns 0 and does not write the surface and texture pointers, so they keep what the caller had
// in them.
uint32_t device_load(const char*, const d3d_PixelFormat*, host_DDSurface**, host_D3DTexture**, int32_t, int32_t,
                     int32_t, int32_t) {
  return 0;
}
// Leaves both handles as they were, like device_load, and has no result to tell the caller so.
void device_dynamic(int32_t, const d3d_PixelFormat*, host_DDSurface**, host_D3DTexture**, int32_t, const uint8_t*,
                    int32_t) {}
void device_palette(host_DDSurface*, int32_t, const uint8_t*) {}
// Clears both handles so that the owner keeps no pointer to a released surface. Neither argument
// is checked, so both must point at real variables, though the handles in them may be null.
void device_release(host_DDSurface** surf, host_D3DTexture** surftext) {
  *surf = nullptr;
  *surftext = nullptr;
}
uint32_t evict_textures() { return 0; }
// Does not write d3_View, so code that projects through it goes on with the values it already
// holds.
void set_view(float, float, float, float, float, float) {}
// False reports that no device was created; the initialisation below answers the same way.
bool no_create(int32_t, host_Window*, int32_t) { return false; }
bool no_init(int32_t, uint32_t, int32_t, int32_t) { return false; }
void no_states(const d3d_RenderSettings*) {}
bool no_zmode(bool) { return false; }
// d3_DrawTexture2DEngine ignores this result and goes on to its other device hooks.
bool no_scene(bool, uint32_t, bool) { return false; }
bool no_blend(bool, bool, bool) { return false; }
// Null comes with capacity 0, so a loop bounded by the capacity writes nothing. Code that writes
// without looking at either would go through a null pointer.
D3D_VERTEX_STRUCT* no_buffer(int32_t* capacity) {
  if (capacity) *capacity = 0;
  return nullptr;
}
void no_triangles(D3D_VERTEX_STRUCT*, int32_t) {}
void no_precache(host_D3DTexture*) {}
// Only returns 0; the texture is not remembered for later draw calls.
uint32_t no_texture(host_D3DTexture*) { return 0; }
// One body for fans and lines, since both take a vertex array and a count.
void no_prims(const D3D_VERTEX_STRUCT*, int32_t) {}
// Zero offsets leave texture coordinates unchanged when they are added. Either output may be null.
void no_scroll(const d3_ts_Texture*, float* du, float* dv) {
  if (du) *du = 0.0f;
  if (dv) *dv = 0.0f;
}
void no_indexed(const D3D_VERTEX_STRUCT*, int32_t, const uint16_t*, int32_t) {}
// Null means no figure was made. The figure defaults below ignore the pointers they get, so that
// null may be passed on to them.
ch_Character* no_figure(const char*, const d3_Vec3*) { return nullptr; }
int32_t no_delete(ch_Character*) { return 0; }
int32_t no_play(ch_Character*, const char*, int32_t) { return 0; }
ch_Transport* no_cart(ch_Character*, d3_Object*) { return nullptr; }
void no_visible(ch_Character*, int32_t) {}
// The null path comes with position and length 0, so a loop over the length does not run. Both
// outputs are optional.
const uint8_t* no_path(const ch_Character*, int32_t* next, int32_t* length) {
  if (next) *next = 0;
  if (length) *length = 0;
  return nullptr;
}
ch_Character* no_slot(int32_t) { return nullptr; }
// Restores none of the saved actions and says so with 0.
int32_t no_restore(const ch_SavedAction*, int32_t) { return 0; }
int32_t no_mesh(ch_Character*, const char*, const d3_Vec3*) { return 0; }
void no_item(ch_Character*, int32_t, const char*) {}
int32_t no_declared(int32_t) { return 0; }
void no_preload(ch_Character*, int32_t, const char* const*) {}
void no_clear_anims(d3_Universe*) {}
void no_place(ch_Character*, const d3_Vec3*, int32_t) {}
// The figure overload; it returns 0 and leaves the position alone.
int32_t no_ground(ch_Character*, int32_t) { return 0; }
d3_Object* no_dummy() { return nullptr; }
d3sm_SuperMap* no_grid(ch_Character*) { return nullptr; }
// Returns 0 targets and does not write the output array, so only entries below the returned count
// may be read.
int32_t no_targets(const d3_Vec3*, int32_t, d3_Vec3*) { return 0; }
ch_Character* no_named(const char*) { return nullptr; }
ch_Action* no_action(ch_Character*, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
void no_synchron(ch_Action*, const char*) {}
// Also answers ch_HasCart, where 0 means no cart.
int32_t no_code(const ch_Character*) { return 0; }
ch_Path* no_edit_path(ch_Character*) { return nullptr; }
void no_abort(ch_Character*) {}
// Sets -1 for scene, building and room, as 0 could be a real number in each. A null pointer skips
// that value.
void no_location(const ch_Character*, int32_t* scene, int32_t* building_id, int32_t* room_id) {
  if (scene) *scene = -1;
  if (building_id) *building_id = -1;
  if (room_id) *room_id = -1;
}
ch_Action* no_stand_up(ch_Character*) { return nullptr; }
ch_Action* no_walk_to(ch_Character*, d3_Object*, int32_t) { return nullptr; }
// Null, like the other defaults that would return an action, so callers must be ready for no
// action to set text or arrival on.
ch_Action* no_gate(ch_Character*, const char*, const char*, int32_t, int32_t, int32_t) { return nullptr; }
// Accepts the null action that the action defaults return.
void no_text(ch_Action*, const char*, const char*) {}
void no_arrival(ch_Action*, const d3_Vec3*) {}
d3_Object* no_object(ch_Character*) { return nullptr; }
void no_set_object(ch_Character*, d3_Object*) {}
void no_model_names(ch_Character*, const char*, const char*, const char*) {}
// Leaves the grid cells and the byte array as they are; whoever passes them must have initialised
// them.
void no_footprint(const float*, const uint8_t*, uint8_t*, int32_t, uint8_t, d3sm_Cell*, int32_t) {}

// Designated initialisers must follow the order in which d3_Hooks declares its members, so a new
// hook goes at the matching place here. A member left out would be null unless its declaration
// gives a default. d3sm_StampObject is set to null on purpose of its type, so it has to be tested
// before a call. The small lambdas capture nothing, which lets them convert to plain function
// pointers.
constexpr d3_Hooks kDefaults = {
    .d3_RemoveObjectLight = remove_object_light,
    .d3_LightCalc = light_calc,
    .d3s_ResetObjectShadows = object_shadows,
    .d3s_FreeObjectShadows = object_shadows,
    .d3s_FreeLightShadows = light_shadows,
    .ShadowResetCounters = nothing,
    .MirrorForget = mirror_forget,
    .MirrorFreeBuffer = nothing,
    .ParticlesDisposeAttached = particles_attached,
    .d3_par_DisposeAll = nothing,
    .d3_par_Init = nothing,
    .d3_par_UpdateAll = nothing,
    .d3_par_CreateAtObject = [](d3_Object*, const d3_Vec3*, int32_t, const char*, uint32_t, float,
                                const d3_par_EmitterParams*) -> d3_ParticleSystem* { return nullptr; },
    .d3_par_SetPosition = [](d3_ParticleSystem*, const d3_Vec3*) {},
    .d3_par_Dispose = [](d3_ParticleSystem*) {},
    .d3t_CreateObjectEmitter = [](d3_Object*, const char*, int32_t, uint32_t, const d3_Vec3*, int32_t, float, float,
                                  float, float, float) -> d3_ParticleSystem* { return nullptr; },
    .d3t_CreateBlood = [](d3_Object*, int32_t, float, float, float, float) -> d3_ParticleSystem* { return nullptr; },
    .d3t_CreateExplosion = [](d3_Object*, const d3_Vec3*, int32_t, float, float, float, float,
                              int32_t) -> d3_ParticleSystem* { return nullptr; },
    .d3t_CreateSmoke = [](d3_Object*, const d3_Vec3*, int32_t, float, float, float, float, float, const d3_Vec3*,
                          int32_t, int32_t, uint32_t) -> d3_ParticleSystem* { return nullptr; },
    .d3t_CreateDirtClods = [](d3_Object*, const d3_Vec3*, int32_t, float, float, float, float, float, float, float,
                              float, uint32_t) -> d3_ParticleSystem* { return nullptr; },
    .d3t_StartSunRays = []() -> d3_Object* { return nullptr; },
    .d3t_FadeOutSunRays = [](d3_Object*, uint32_t) {},
    .d3_par_Create = [](int32_t, const char*, uint32_t, float, d3_Object*,
                        bool (*)(d3_ParticleSystem*, uint32_t)) -> d3_ParticleSystem* { return nullptr; },
    .d3_par_GetParams = [](d3_ParticleSystem*) -> d3_par_EmitterParams* { return nullptr; },
    .d3_par_SetParticle = [](d3_ParticleSystem*, int32_t, const d3_Vec3*, uint8_t) {},
    .d3t_CreateRain = [](int32_t) -> void* { return nullptr; },
    .d3t_FreeRain = [](void*) {},
    .d3snd_Release = sound_release,
    .d3snd_Attach = sound_attach,
    .d3snd_Play = sound_play,
    .d3snd_PlayAt = sound_play_at,
    .d3_sky_Setup = sky_setup,
    .d3_sky_Free = sky_free,
    .ch_FindByName = no_named,
    .ch_AddAction = no_action,
    .ch_SetSynchron = no_synchron,
    .ch_GetRunningCode = no_code,
    .ch_EditPath = no_edit_path,
    .ch_AbortActions = no_abort,
    .ch_GetLocation = no_location,
    .ch_HasCart = no_code,
    .ch_AddStandUp = no_stand_up,
    .ch_WalkToObject = no_walk_to,
    .ch_UseGate = no_gate,
    .ch_SetActionText = no_text,
    .ch_SetArrival = no_arrival,
    .ch_GetObject = no_object,
    .ch_SetObject = no_set_object,
    .ch_SetModelNames = no_model_names,
    .d3_fl_SetDirty = d3_fl_SetDirty,
    .d3_fl_FreeFloor = d3_fl_FreeFloor,
    .d3_fl_FreeFloorBuffers = d3_fl_FreeFloorBuffers,
    .d3_fl_Inflate = d3_fl_Inflate,
    .d3_fl_GetCameraDistance = floor_distance,
    .d3_fl_DrawFloor = floor_draw,
    .d3_fl_Open = floor_open,
    .d3_fl_Close = nothing,
    .d3_fl_FlushTextureCache = nothing,
    .d3_fl_CalcLight = [](d3_fl_Floor*) {},
    .d3_fl_SetTextureSize = floor_tile_size,
    .d3_fl_LoadFloorTexture = floor_slot_name,
    .d3_fl_RestoreTextures = floor_restore,
    .d3_fl_SetDetail = floor_tile_size,
    .InitTextures = init_textures,
    .d3_ts_ExitTextures = nothing,
    .d3_ts_LoadTexture = load_texture,
    .d3_ts_FindTexture = find_texture,
    .d3_ts_AddTextureRef = texture_itself,
    .d3_ts_ReleaseTexture = texture_release,
    .d3_ts_UploadTexture = texture_upload,
    .d3_ts_UploadAllTextures = upload_all,
    .d3_ts_GetTextureFlags = texture_flags,
    .d3_ts_MakeTransparent = transparent_itself,
    .d3_ts_ReleaseTransparentCopy = texture_itself,
    .d3_ts_AnimateObjectTextures = animate_object,
    .d3_ts_UpdateAnimTextures = update_anim,
    .d3_ts_SetAltFormat = texture_upload,
    .d3_ts_OpenTextureFile = no_texture_file,
    .d3_ts_TextureIndex = texture_index,
    .d3_ts_GetAnimFrame = anim_frame,
    .d3d_LoadTexture = device_load,
    .d3d_CreateDynamicTexture = device_dynamic,
    .d3d_SetTexturePalette = device_palette,
    .d3d_ReleaseTexture = device_release,
    .EvictManagedTextures = evict_textures,
    .d3d_SetView = set_view,
    .d3_ApplyPolyBlend = poly_blend,
    .d3_RelightObject = relight_object,
    .d3_RelightAnimated = relight_animated,
    .d3t_InflateSubtree = no_inflate,
    .d3t_GetObjectCenter = no_centre,
    .d3t_PlaceOnGround = no_ground,
    .d3t_FlyObject = [](d3_Object*, float, float, float, float, float, float, int32_t, int32_t) { return int32_t(0); },
    .d3t_FlyCameraToView = [](d3_Object*, int32_t) { return int32_t(0); },
    .d3t_FlyCameraAlong = [](int32_t, const char* const*, int32_t) { return int32_t(0); },
    .d3t_FlyObjectAlong = [](d3_Object*, int32_t, d3_Object* const*, int32_t) -> d3_ObjAnim* { return nullptr; },
    .d3t_RemoveObjectAnims = [](d3_Object*) { return int32_t(1); },
    .d3t_FindSceneObject = [](const char*, int32_t) -> d3_Object* { return nullptr; },
    .d3t_CameraFlightRunning = [] { return int32_t(0); },
    .d3t_StopCameraFlight = nothing,
    .d3_SetUniverse = d3_SetUniverseEngine,
    .d3_SetFog = d3_SetFogEngine,
    .d3_GetObjectMatrix = d3_GetObjectMatrixEngine,
    .d3_WorldToParent = d3_WorldToParentEngine,
    .d3_InvalidateObjectCb = d3_InvalidateObjectCbEngine,
    .d3d_CreateD3D = no_create,
    .d3d_InitDevice = no_init,
    .d3d_SetRenderStates = no_states,
    .d3d_SetZMode = no_zmode,
    .d3d_ClearViewport = nothing,
    .d3d_BeginScene = no_scene,
    .d3d_EndScene = nothing,
    .d3d_SetBlendMode = no_blend,
    .d3d_GetVertexBuffer = no_buffer,
    .d3d_DrawTriangles = no_triangles,
    .d3d_PrecacheTexture = no_precache,
    .d3d_SetTexture = no_texture,
    .d3d_DrawFan = no_prims,
    .d3d_DrawLines = no_prims,
    .d3d_DrawIndexed = no_indexed,
    .d3d_ReleaseDevice = nothing,
    .d3_ts_ScrollOffsets = no_scroll,
    .d3_TextureMemSize = texture_mem,
    .TexturesResetCounted = nothing,
    .d3_DrawPassD3D = d3_DrawPassD3DEngine,
    .ch_CreateWithMesh = no_figure,
    .ch_Delete = no_delete,
    .ch_AddPlayAnim = no_play,
    .ch_AttachTransport = no_cart,
    .ch_SetVisible = no_visible,
    .ch_GetPath = no_path,
    .ch_CreateAtSlot = no_slot,
    .ch_DeleteAll = nothing,
    .ch_RestoreQueuePool = no_restore,
    .ch_CreateMesh = no_mesh,
    .ch_AttachItem = no_item,
    .ch_ActionDeclared = no_declared,
    .ch_PreloadAnims = no_preload,
    .ch_ClearAnimPointers = no_clear_anims,
    .ch_SetPosition = no_place,
    .ch_SnapToGround = no_ground,
    .ch_GetRndWaitDummy = no_dummy,
    .ch_GetSuperMap = no_grid,
    .anm_FindWalkTargets = no_targets,
    .d3sm_FillFootprint = no_footprint,
    .ch_CountCharacters = [](int32_t, int32_t) { return int32_t(0); },
    .d3_InitLightFalloff = [](int32_t, int32_t) {},
    .d3_UpdateLightObjects = nothing,
    .d3_ResetLightCounters = nothing,
    .d3_RelightBudget = [](uint32_t, int32_t, int32_t) { return int32_t(0); },
    .d3_sky_Draw = [](d3_Sky*) {},
    .d3_sky_InitColors = nothing,
    .d3_sky_FreeCurrent = nothing,
    .d3_mir_UpdateMirror = [](d3_Object*) {},
    .d3_mir_CreateMirrored = [](d3_Object*, void*) { return int32_t(1); },
    .ch_WalkToObjectAndTurn = [](ch_Character*, d3_Object*, int32_t) -> ch_Action* { return nullptr; },
    .ch_AddFaceObject = [](ch_Character*, d3_Object*) -> ch_Action* { return nullptr; },
    .ch_AddActionAnim = [](ch_Character*, void (*)(ch_Action*), int32_t, int32_t, int32_t) -> ch_Action* {
      // The callback passed in is not kept or called, so nothing that relies on it will run.
      return nullptr;
    },
    .ch_SetCameraPreset = [](ch_Character*, int32_t) {},
    .ch_FlyCameraToPreset = [](ch_Character*, int32_t, int32_t) {},
    .d3t_ObjectEmitterState = [](d3_ParticleSystem*, const d3_Object*, int32_t) -> int32_t { return -1; },
    .d3t_FlyObjectTo = [](d3_Object*, const d3_Vec3*, const d3_Vec3*, int32_t, int32_t) { return int32_t(0); },
    .d3t_AttachObjectAnim = [](d3_Object*, const char*, int32_t) { return int32_t(0); },
    .ch_AddTakeRight = [](ch_Character*, const char*, d3_Object*, int32_t) { return int32_t(0); },
    .ch_AddTakeLeft = [](ch_Character*, const char*, d3_Object*, int32_t) { return int32_t(0); },
    .ch_AddDropRight = [](ch_Character*, const char*, const char*, int32_t) { return int32_t(0); },
    .ch_AddDropLeft = [](ch_Character*, const char*, const char*, int32_t) { return int32_t(0); },
    .ch_AddSitDown = [](ch_Character*, const char*) -> ch_Action* { return nullptr; },
    .ch_UnlinkAction = [](ch_Action*) { return int32_t(0); },
    .ch_SwapWalkSpeed = [](float) { return 1.0f; },
    .ch_SwapLowPolyMode = [](int32_t) { return int32_t(0); },
    .ch_PauseAll = [](int32_t) {},
    .d3_sky_Create = [](float, float, float) -> d3_Sky* { return nullptr; },
    .d3_sky_CreateLayer = [](d3_Sky*, bool, const char*, uint32_t, float, float, float, float) -> d3_sky_Layer* {
      // The null layer may go on to d3_sky_SetLayerSpeed and d3_sky_FadeLayer below, whose
      // defaults ignore it.
      return nullptr;
    },
    .d3_sky_SetLayerSpeed = [](d3_Sky*, d3_sky_Layer*, float) {},
    .d3_sky_FadeLayer = [](d3_Sky*, d3_sky_Layer*, int32_t, int32_t) {},
    .ch_CopyTerrainMap = [](const d3sm_SuperMap*) {},
    .d3_DisposeAllUniverses = d3_DisposeAllUniverses,
    .d3s_Init = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {},
    .d3s_Exit = nothing,
    .d3s_CollectShadowLights = nothing,
    .d3s_ApplyShadows = [](d3_Object*) { return int32_t(0); },
    .d3s_UpdateObjectShadows = [](d3_Object*) { return int32_t(0); },
    .d3s_SetBaseSize = [](int32_t) {},
    .d3_DrawTexture2D = d3_DrawTexture2DEngine,
    .d3_ReleaseStockMeshes = [](d3_StockObject*) {},
    .d3_CreateAnimMesh = [](d3_StockObject*) {},
    .d3_SetRoomLightParams = nothing,
    .d3_SetOutdoorLightParams = nothing,
    .d3_PrepareStockGeometry =
        [](d3_StockObject* s, uint8_t normals) {
          // A default that does work: normals are calculated when the caller asks for them, and
          // the geometry is otherwise left as loaded.
          if (normals) d3_CalcGeometryNormals(s);
        },
    .d3_PreloadObjectTextures = [](d3_Object*) { return true; },
    .PrepareFloorWater = d3_fl_BuildWaterPolys,
    .d3_fl_BuildSubMaps = [](d3_fl_Floor*) {},
    .d3_fl_FindNearestMarked = [](d3_fl_Floor*, float, float, float, d3_Vec3*) { return int32_t(-1); },
    .d3_fl_ReleaseDeviceFloor = [](d3_fl_Floor*) {},
    .d3t_SetObjectGrey = [](d3_Object* o, int32_t) { return o; },
    .d3t_SetObjectColor = [](d3_Object* o, uint8_t, uint8_t, uint8_t) { return o; },
    .d3sm_StampObject = nullptr,
    .d3sm_Screen2SuperMap = d3sm_Screen2SuperMapEngine,
    .d3s_CastShadow = [](d3_Object*, d3_Object*, d3_fl_Floor*) { return int32_t(0); },
};

} // namespace

// Copied from a constant expression, so the table is filled before any dynamic initialiser runs. A
// static object elsewhere may therefore install its hook without having it overwritten at
// start-up.
d3_Hooks d3_Hook = kDefaults;

// Replaces every entry at once, including those installed by other owners, which must install
// theirs again afterwards. Function pointers copied out of the table earlier are not affected.
void d3_ResetHooks() { d3_Hook = kDefaults; }
