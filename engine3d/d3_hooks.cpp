// The hook table and its defaults: least bodies for the owners above engine3d and for the
// device, engine3d's own bodies for the engine-core entries.
#include "engine3d/d3_hooks.h"

#include "engine3d/d3.h"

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
void floor_op(d3_fl_Floor*) {}
void texture_release(d3_ts_Texture*) {}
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
    .d3_fl_SetDirty = floor_op,
    .d3_fl_FreeFloor = floor_op,
    .d3_ts_ReleaseTexture = texture_release,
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
