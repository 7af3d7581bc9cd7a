// The hook table and its defaults: least bodies for the owners above engine3d and for the
// device, engine3d's own bodies for the engine-core entries.
#include "engine3d/d3_hooks.h"

#include "engine3d/d3.h"
#include "engine3d/d3_fl.h"

namespace {

void remove_object_light(d3_Object*, d3_Object*) {}
void light_calc(int32_t) {}
void object_shadows(d3_Object*) {}
void light_shadows(d3_Object*, d3_Object*) {}
void nothing() {}
void mirror_forget(d3_Object*) {}
void particles_attached(d3_Object*) {}
void sound_release(d3snd_Emitter*) {}
void sky_setup(d3_Sky*, int32_t) {}
void sky_free(d3_Sky*) {}
void init_textures(int32_t, int32_t, int32_t, int32_t) {}
d3_ts_Texture* load_texture(const char*, uint32_t, uint32_t, uint32_t) { return nullptr; }
d3_ts_Texture* find_texture(const char*) { return nullptr; }
d3_ts_Texture* texture_itself(d3_ts_Texture* texture, int32_t) { return texture; }
d3_ts_Texture* transparent_itself(d3_ts_Texture* texture, uint32_t, int32_t) { return texture; }
void texture_release(d3_ts_Texture*) {}
void texture_upload(d3_ts_Texture*, int32_t) {}
void upload_all(int32_t, void (*)(int32_t, int32_t, int32_t)) {}
void texture_flags(const d3_ts_Texture*, uint8_t* flags, uint8_t* scroll) {
  if (flags) *flags = 0;
  if (scroll) *scroll = 0;
}
void animate_object(d3_Object*, uint32_t) {}
void update_anim(uint32_t) {}
uint32_t device_load(const char*, const d3d_PixelFormat*, host_DDSurface**, host_D3DTexture**, int32_t, int32_t,
                     int32_t, int32_t) {
  return 0;
}
void device_dynamic(int32_t, const d3d_PixelFormat*, host_DDSurface**, host_D3DTexture**, int32_t, const uint8_t*,
                    int32_t) {}
void device_palette(host_DDSurface*, int32_t, const uint8_t*) {}
void device_release(host_DDSurface** surf, host_D3DTexture** surftext) {
  *surf = nullptr;
  *surftext = nullptr;
}
uint32_t evict_textures() { return 0; }
void set_view(float, float, float, float, float, float) {}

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
    .d3snd_Release = sound_release,
    .d3_sky_Setup = sky_setup,
    .d3_sky_Free = sky_free,
    .d3_fl_SetDirty = d3_fl_SetDirty,
    .d3_fl_FreeFloor = d3_fl_FreeFloor,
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
    .d3d_LoadTexture = device_load,
    .d3d_CreateDynamicTexture = device_dynamic,
    .d3d_SetTexturePalette = device_palette,
    .d3d_ReleaseTexture = device_release,
    .EvictManagedTextures = evict_textures,
    .d3d_SetView = set_view,
    .d3_SetUniverse = d3_SetUniverseEngine,
    .d3_SetFog = d3_SetFogEngine,
    .d3_GetObjectMatrix = d3_GetObjectMatrixEngine,
    .d3_WorldToParent = d3_WorldToParentEngine,
    .d3_InvalidateObjectCb = d3_InvalidateObjectCbEngine,
};

} // namespace

d3_Hooks d3_Hook = kDefaults;

void d3_ResetHooks() { d3_Hook = kDefaults; }
