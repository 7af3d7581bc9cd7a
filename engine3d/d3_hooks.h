// The one hook table of the 3D engine. How the 3D libraries and their callers reach each other:
// - A library links only the libraries below it (host, platform, dd_vesa, engine3d, d2, world,
//   render3d, units/d3_tools, engine3d/characters, ui). Calls down, and calls inside one library,
//   are plain calls; an operation whose owner is not built yet has its least body in the owner's
//   header.
// - A call from any library that links engine3d up into render3d, units/d3_tools,
//   engine3d/characters or the device layer goes through an entry of d3_Hook, named exactly as
//   the owner's operation (or, where the owner names none, a short name of ours). Each entry
//   defaults to the least body (nothing, none, 0, false; no device), which callers live with
//   until the owner exists. The owner defines the operation under its own name and installs it
//   with its library's one install call (r3_InstallHooks, d3t_InstallHooks, ch_InstallHooks),
//   which the programs make in build order at start, before the engine opens.
// - The engine-core entries (universe switch, fog, object matrix, world-to-parent, the
//   invalidation callback) default to engine3d's own bodies; game-d3d8 installs its bodies over
//   them and over the device entries, so they are called through the table even inside engine3d.
// - Later issues add their entries here, never a second table. d3_ResetHooks restores every
//   default; tests install a recording fake on the entries they watch.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine3d/d3_types.h"

struct d3d_PixelFormat; // render3d/d3d.h
struct d3d_RenderSettings; // engine3d/d3_frame.h
struct D3D_VERTEX_STRUCT;  // engine3d/d3_frame.h
struct host_Window;
struct d3sm_Cell; // engine3d/d3sm.h
struct d3_par_EmitterParams; // render3d/d3_par.h
struct ch_Character;   // engine3d/d3_figure.h
struct ch_Transport;
struct ch_SavedAction;
struct ch_Action;      // a figure's queue entry
struct ch_Path;        // engine3d/d3_figure.h
struct d3_sky_Layer;   // render3d/d3_sky.h

struct d3_Hooks {
  // Lights and lighting (render3d). Remove the object from the lamp's light list (null: empty
  // the whole list); recompute the lights of the current universe.
  void (*d3_RemoveObjectLight)(d3_Object* lamp, d3_Object* obj);
  void (*d3_LightCalc)(int32_t mode);
  // Shadows (render3d).
  void (*d3s_ResetObjectShadows)(d3_Object* obj);
  void (*d3s_FreeObjectShadows)(d3_Object* obj);
  void (*d3s_FreeLightShadows)(d3_Object* obj, d3_Object* light);
  void (*ShadowResetCounters)();
  // Mirrors (render3d): forget the object when it is the frame's mirror (freeing the mirror's
  // buffer and state); free the mirror's buffer and clear its state.
  void (*MirrorForget)(d3_Object* obj);
  void (*MirrorFreeBuffer)();
  // Particle systems (render3d): those attached to the object; all of the current universe.
  void (*ParticlesDisposeAttached)(d3_Object* obj);
  void (*d3_par_DisposeAll)();
  // Particle systems (render3d): the module's start (from d3_Open), the frame's step of every
  // system of the current universe, an emitter made from a parameter block, a system moved and
  // disposed of. The defaults make none.
  void (*d3_par_Init)();
  void (*d3_par_UpdateAll)();
  d3_ParticleSystem* (*d3_par_CreateAtObject)(d3_Object* parent, const d3_Vec3* pos, int32_t count,
                                              const char* texture, uint32_t blend, float size,
                                              const d3_par_EmitterParams* params);
  void (*d3_par_SetPosition)(d3_ParticleSystem* system, const d3_Vec3* pos);
  void (*d3_par_Dispose)(d3_ParticleSystem* system);
  // Effects (units/d3_tools): chimney smoke and glitter on an object (flags bit 0x01 glow),
  // blood at a figure, an explosion, smoke and earth clods of a blast; the sun rays started and
  // faded out. The defaults make none.
  d3_ParticleSystem* (*d3t_CreateObjectEmitter)(d3_Object* obj, const char* texture, int32_t flags, uint32_t colour,
                                                const d3_Vec3* source, int32_t count, float size, float speed,
                                                float bounce_speed, float damping, float gravity);
  d3_ParticleSystem* (*d3t_CreateBlood)(d3_Object* parent, int32_t burst, float forward, float side, float tilt,
                                        float height);
  d3_ParticleSystem* (*d3t_CreateExplosion)(d3_Object* parent, const d3_Vec3* pos, int32_t count, float radius,
                                            float height, float rise, float size, int32_t duration);
  d3_ParticleSystem* (*d3t_CreateSmoke)(d3_Object* parent, const d3_Vec3* pos, int32_t count, float size,
                                        float fade_base, float target_height, float max_alpha, float spread,
                                        const d3_Vec3* target, int32_t duration, int32_t stagger, uint32_t colour);
  d3_ParticleSystem* (*d3t_CreateDirtClods)(d3_Object* parent, const d3_Vec3* pos, int32_t count, float size,
                                            float jitter, float gravity, float fade, float ground, float horizontal,
                                            float upward, float upward_range, uint32_t colour);
  d3_Object* (*d3t_StartSunRays)();
  void (*d3t_FadeOutSunRays)(d3_Object* rays, uint32_t time);
  // Particle systems as the script commands reach them (render3d): a system of count particles
  // with a texture, blend flags, size, parent and a behaviour called once a frame (false ends
  // the system); the live parameter block of a system (null for none); one particle's drawn
  // position and alpha, for a behaviour kept outside render3d. Rain (units/d3_tools): n drops
  // around the camera and their end. The defaults make none.
  d3_ParticleSystem* (*d3_par_Create)(int32_t count, const char* texture, uint32_t blend, float size,
                                      d3_Object* parent, bool (*behaviour)(d3_ParticleSystem* system, uint32_t tick));
  d3_par_EmitterParams* (*d3_par_GetParams)(d3_ParticleSystem* system);
  void (*d3_par_SetParticle)(d3_ParticleSystem* system, int32_t index, const d3_Vec3* pos, uint8_t alpha);
  void* (*d3t_CreateRain)(int32_t drops);
  void (*d3t_FreeRain)(void* rain);
  // 3D sound emitters (render3d).
  void (*d3snd_Release)(d3snd_Emitter* emitter);
  // A sample voice attached to an object (volume, range): the emitter, or null; its start
  // (fade-in flag, loop count 0 endless, repeat interval in ms).
  d3snd_Emitter* (*d3snd_Attach)(void* voice, d3_Object* obj, int32_t volume, float range);
  void (*d3snd_Play)(d3snd_Emitter* emitter, int32_t fade_in, int32_t loops, int32_t repeat);
  // A voice played once as a 3D sound at the object's position (volume, range).
  void (*d3snd_PlayAt)(void* voice, d3_Object* obj, int32_t volume, float range);
  // Sky (render3d).
  void (*d3_sky_Setup)(d3_Sky* sky, int32_t rebuild);
  void (*d3_sky_Free)(d3_Sky* sky);
  // Figures (engine3d/characters): the figure whose 3D object has the name (case ignored);
  // a walk or follow action appended to the walk-grid cell (x, y) of a scene, the new queue
  // entry or null; such an entry marked synchronised, with the second figure's name when one
  // is given; the code of the running action (0 none); the running action's path to write,
  // null when it has no path buffer. The defaults have no figure.
  ch_Character* (*ch_FindByName)(const char* name);
  ch_Action* (*ch_AddAction)(ch_Character* figure, int32_t code, int32_t x, int32_t y, int32_t scene);
  void (*ch_SetSynchron)(ch_Action* action, const char* second);
  int32_t (*ch_GetRunningCode)(const ch_Character* figure);
  ch_Path* (*ch_EditPath)(ch_Character* figure);
  // Figures as the figure commands drive them (deleting, animations and placing are the
  // entries below): the queue cut after the running action and the figure stood up. The
  // defaults have no figure.
  void (*ch_AbortActions)(ch_Character* figure);
  // Where the figure stands (scene, building id, room id; -1 none) and whether it pulls a
  // cart; a stand-up appended when it sits; a walk to an object of a scene; a gate passed
  // (from the gate dummy to the target gate in the scene, building and room); a queued
  // action's dummy name and label (null keeps), and its exact arrival position.
  void (*ch_GetLocation)(const ch_Character* figure, int32_t* scene, int32_t* building_id, int32_t* room_id);
  int32_t (*ch_HasCart)(const ch_Character* figure);
  ch_Action* (*ch_AddStandUp)(ch_Character* figure);
  ch_Action* (*ch_WalkToObject)(ch_Character* figure, d3_Object* target, int32_t scene);
  ch_Action* (*ch_UseGate)(ch_Character* figure, const char* from_gate, const char* to_gate, int32_t scene,
                           int32_t building_id, int32_t room_id);
  void (*ch_SetActionText)(ch_Action* action, const char* dummy, const char* label);
  void (*ch_SetArrival)(ch_Action* action, const d3_Vec3* pos);
  // The figure's own 3D object (null none), a new one put in its place (the caller kills the
  // old), and the names it keeps of its object group, animation set (null: the default set)
  // and model.
  d3_Object* (*ch_GetObject)(ch_Character* figure);
  void (*ch_SetObject)(ch_Character* figure, d3_Object* obj);
  void (*ch_SetModelNames)(ch_Character* figure, const char* group, const char* anim_set, const char* model);
  // Floor: engine3d's d3_fl bodies by default.
  void (*d3_fl_SetDirty)(d3_fl_Floor* floor);
  void (*d3_fl_FreeFloor)(d3_fl_Floor* floor);
  // The floor's draw buffers dropped and rebuilt (deflate and inflate of a universe).
  void (*d3_fl_FreeFloorBuffers)(d3_fl_Floor* floor);
  void (*d3_fl_Inflate)(d3_fl_Floor* floor);
  // The camera's distance to the floor along the view, and the floor's drawing in the frame.
  float (*d3_fl_GetCameraDistance)(d3_fl_Floor* floor);
  void (*d3_fl_DrawFloor)(d3_fl_Floor* floor, int32_t with_lights);
  // Floor textures (render3d): the module's start and end, the tile cache's flush and tile
  // size, a slot's texture (the slot or -1; by default only the name is kept).
  void (*d3_fl_Open)(int32_t cache_size, int32_t tile_size, int32_t detail, int32_t divide_shift);
  void (*d3_fl_Close)();
  void (*d3_fl_FlushTextureCache)();
  // The floor's light map from the current universe's sun and lamps.
  void (*d3_fl_CalcLight)(d3_fl_Floor* floor);
  void (*d3_fl_SetTextureSize)(int32_t size);
  int32_t (*d3_fl_LoadFloorTexture)(d3_fl_Floor* floor, const char* name, int32_t slot);
  // The tiles made resident again after a device loss (the number composed); the texture
  // detail of the tiles.
  int32_t (*d3_fl_RestoreTextures)(d3_fl_Floor* floor);
  void (*d3_fl_SetDetail)(int32_t detail);
  // Textures (render3d): start-up and shut-down, loads by name, references, uploads, the
  // flags of a load, transparent copies, animation and the pixel format switch.
  void (*InitTextures)(int32_t count, int32_t hicolour, int32_t mip_shift, int32_t cache_size);
  void (*d3_ts_ExitTextures)();
  d3_ts_Texture* (*d3_ts_LoadTexture)(const char* name, uint32_t blend, uint32_t flags, uint32_t scroll);
  d3_ts_Texture* (*d3_ts_FindTexture)(const char* name);
  d3_ts_Texture* (*d3_ts_AddTextureRef)(d3_ts_Texture* texture, int32_t whole_group);
  void (*d3_ts_ReleaseTexture)(d3_ts_Texture* texture);
  void (*d3_ts_UploadTexture)(d3_ts_Texture* texture, int32_t reload);
  void (*d3_ts_UploadAllTextures)(int32_t reload, void (*progress)(int32_t done, int32_t index, int32_t total));
  void (*d3_ts_GetTextureFlags)(const d3_ts_Texture* texture, uint8_t* flags, uint8_t* scroll);
  d3_ts_Texture* (*d3_ts_MakeTransparent)(d3_ts_Texture* texture, uint32_t blend, int32_t whole_group);
  d3_ts_Texture* (*d3_ts_ReleaseTransparentCopy)(d3_ts_Texture* copy, int32_t whole_group);
  void (*d3_ts_AnimateObjectTextures)(d3_Object* obj, uint32_t tick);
  void (*d3_ts_UpdateAnimTextures)(uint32_t tick);
  void (*d3_ts_SetAltFormat)(d3_ts_Texture* texture, int32_t alternative);
  // The picture file of a texture name: its path written into out, or null when none.
  char* (*d3_ts_OpenTextureFile)(const char* name, char* out, size_t size);
  // A record's index in the texture table (-1 for none) and the record at an index (frame 0)
  // or the frame of its group; geometry keeps texture indices.
  int32_t (*d3_ts_TextureIndex)(const d3_ts_Texture* texture);
  d3_ts_Texture* (*d3_ts_GetAnimFrame)(int32_t index, int32_t frame);
  // Device layer, textures: create a file texture (0), create one written at run time, set a
  // created texture's palette and colour keys, release a surface with its texture interface.
  uint32_t (*d3d_LoadTexture)(const char* path, const d3d_PixelFormat* format, host_DDSurface** surf,
                              host_D3DTexture** surftext, int32_t mip_shift, int32_t reduction, int32_t width,
                              int32_t height);
  void (*d3d_CreateDynamicTexture)(int32_t size, const d3d_PixelFormat* format, host_DDSurface** surf,
                                   host_D3DTexture** surftext, int32_t palette_count, const uint8_t* palette,
                                   int32_t mip_shift);
  void (*d3d_SetTexturePalette)(host_DDSurface* surf, int32_t palette_count, const uint8_t* palette);
  void (*d3d_ReleaseTexture)(host_DDSurface** surf, host_D3DTexture** surftext);
  // Device layer: evict the managed textures (a DirectX result, 0 ok); projection and viewport.
  uint32_t (*EvictManagedTextures)();
  void (*d3d_SetView)(float width, float height, float left, float top, float near_z, float far_z);
  // Lighting (render3d): a level's alpha applied to its vertex colours after a transparency
  // change (and taken off again at 255).
  void (*d3_ApplyPolyBlend)(d3_Object* obj, d3_LOD* lod);
  // Relights a mesh whose model was replaced.
  void (*d3_RelightObject)(d3_Object* obj);
  // Relights an animated mesh (with the packed normals of its dominant morph frame, or null).
  void (*d3_RelightAnimated)(d3_Object* obj, const uint8_t* packed_normals);
  // 3D tools (units/d3_tools): the poly and point buffers of the object and its descendants
  // rebuilt; the centre of the object's box in the reference's space (none: the world) and
  // its radius, false without outputs or without a geometry that gives box corners.
  void (*d3t_InflateSubtree)(d3_Object* obj);
  bool (*d3t_GetObjectCenter)(d3_Object* obj, d3_Object* reference, d3_Vec3* centre, float* radius);
  // A building rested on the current floor (mode 1; lowest or highest height): 0 placed, 1 not.
  int32_t (*d3t_PlaceOnGround)(d3_Object* obj, int32_t mode, int32_t highest);
  // Flights and lookups as the script commands reach them (units/d3_tools): an object flown
  // to a pose over time (1 started); the camera to an object's stored view; the camera
  // through the stored views of named objects (1 started); an object through a list of
  // objects (the animation or null); every animation of an object removed; the first object
  // of the current universe of that whole name (flag 0x02 also dummies and hidden ones);
  // whether a camera flight runs; the camera's flight freed and its state cleared. The
  // defaults fly nothing, find none and run no flight.
  int32_t (*d3t_FlyObject)(d3_Object* obj, float x, float y, float z, float ax, float ay, float az, int32_t time,
                           int32_t flags);
  int32_t (*d3t_FlyCameraToView)(d3_Object* view, int32_t time);
  int32_t (*d3t_FlyCameraAlong)(int32_t time, const char* const* names, int32_t count);
  d3_ObjAnim* (*d3t_FlyObjectAlong)(d3_Object* obj, int32_t time, d3_Object* const* list, int32_t count);
  int32_t (*d3t_RemoveObjectAnims)(d3_Object* obj);
  d3_Object* (*d3t_FindSceneObject)(const char* name, int32_t flags);
  int32_t (*d3t_CameraFlightRunning)();
  void (*d3t_StopCameraFlight)();
  // Engine core, replaced in game-d3d8.
  bool (*d3_SetUniverse)(int32_t n, bool quick);
  uint32_t (*d3_SetFog)(float start, float end, uint32_t colour);
  void (*d3_GetObjectMatrix)(d3_Object* obj, d3_Object* camera, bool rotation_only, d3_Matrix* out);
  void (*d3_WorldToParent)(d3_Object* obj, const d3_Vec3* world_pos, const d3_Matrix* world_rot, d3_Vec3* out_pos,
                           d3_Vec3* out_angles);
  bool (*d3_InvalidateObjectCb)(d3_Object* obj, bool with_world);
  // Device layer (render3d): device choice and creation, render states, z mode, the view's
  // clear, scenes, the blend cache, the vertex buffer and its triangles, precaching, the
  // stage-0 texture, the few direct primitives of the engine (a fan, a line list, an indexed
  // list) and the release. The defaults have no device.
  bool (*d3d_CreateD3D)(int32_t bits, host_Window* parent, int32_t ignored);
  bool (*d3d_InitDevice)(int32_t main_bits, uint32_t fourcc, int32_t alt_bits, int32_t z_depth);
  void (*d3d_SetRenderStates)(const d3d_RenderSettings* settings);
  bool (*d3d_SetZMode)(bool wbuffer);
  void (*d3d_ClearViewport)();
  bool (*d3d_BeginScene)(bool fog, uint32_t fog_colour, bool zbuffer);
  void (*d3d_EndScene)();
  bool (*d3d_SetBlendMode)(bool translucent, bool glow, bool colour_key);
  D3D_VERTEX_STRUCT* (*d3d_GetVertexBuffer)(int32_t* capacity);
  void (*d3d_DrawTriangles)(D3D_VERTEX_STRUCT* vertices, int32_t count);
  void (*d3d_PrecacheTexture)(host_D3DTexture* texture);
  uint32_t (*d3d_SetTexture)(host_D3DTexture* texture); // a DirectX result
  void (*d3d_DrawFan)(const D3D_VERTEX_STRUCT* vertices, int32_t count);
  void (*d3d_DrawLines)(const D3D_VERTEX_STRUCT* vertices, int32_t count);
  void (*d3d_DrawIndexed)(const D3D_VERTEX_STRUCT* vertices, int32_t vertex_count, const uint16_t* indices,
                          int32_t index_count);
  void (*d3d_ReleaseDevice)();
  // Textures (render3d): a texture's scroll offsets now (its table index, the draw list's sort
  // key, is d3_ts_TextureIndex above).
  void (*d3_ts_ScrollOffsets)(const d3_ts_Texture* texture, float* du, float* dv);
  // Textures (render3d): a texture's bytes for the memory accounting (0 for none or counted;
  // with_frames counts an animated texture's own frames) and the reset of the counted flags.
  int32_t (*d3_TextureMemSize)(d3_ts_Texture* texture, int32_t with_frames);
  void (*TexturesResetCounted)();
  // Engine bodies that game-d3d8 replaces (engine3d's by default): the hardware pass of the
  // polygon list.
  void (*d3_DrawPassD3D)();
  // Figures (engine3d/characters): made with a model at a position (null when it does not
  // load) and deleted (1, 0 when not in the table); an animation queued (loops -1: until
  // stopped); a cart attached; shown or hidden; the head walk's cells (null for none; the next
  // cell's index and the count); made in a save game's slot; every figure deleted; the action
  // pool restored from a save game's images (one per pool entry); animations preloaded; the
  // frame hooks of a universe's queued actions dropped; placed (relit when asked), put on the
  // ground (the cell's terrain); a random wait dummy of the current scene.
  ch_Character* (*ch_CreateWithMesh)(const char* model, const d3_Vec3* pos);
  int32_t (*ch_Delete)(ch_Character* figure);
  int32_t (*ch_AddPlayAnim)(ch_Character* figure, const char* anim, int32_t loops);
  ch_Transport* (*ch_AttachTransport)(ch_Character* figure, d3_Object* cart);
  void (*ch_SetVisible)(ch_Character* figure, int32_t visible);
  const uint8_t* (*ch_GetPath)(const ch_Character* figure, int32_t* next, int32_t* length);
  ch_Character* (*ch_CreateAtSlot)(int32_t slot);
  void (*ch_DeleteAll)();
  int32_t (*ch_RestoreQueuePool)(const ch_SavedAction* images, int32_t count);
  // Figures read from a save game: the mesh made from a model at a position (0 when it does
  // not load), an item put into a hand (1 left, 2 right, 3 head), whether a code has a
  // declared action (0 none).
  int32_t (*ch_CreateMesh)(ch_Character* figure, const char* model, const d3_Vec3* pos);
  void (*ch_AttachItem)(ch_Character* figure, int32_t hand, const char* stock_name);
  int32_t (*ch_ActionDeclared)(int32_t code);
  void (*ch_PreloadAnims)(ch_Character* figure, int32_t count, const char* const* names);
  void (*ch_ClearAnimPointers)(d3_Universe* universe);
  void (*ch_SetPosition)(ch_Character* figure, const d3_Vec3* pos, int32_t relight);
  int32_t (*ch_SnapToGround)(ch_Character* figure, int32_t always);
  d3_Object* (*ch_GetRndWaitDummy)();
  // The walk grid of the figure's scene (built on first use; null none); n walk targets
  // around a point on the current scene's walk grid, as world positions (the number written).
  d3sm_SuperMap* (*ch_GetSuperMap)(ch_Character* figure);
  int32_t (*anm_FindWalkTargets)(const d3_Vec3* point, int32_t n, d3_Vec3* out);
  // Walk grid (render3d): one footprint triangle (x, y of three corners in cells, their height
  // bytes) filled into the height bytes and the cells' terrain with its flags and margin.
  void (*d3sm_FillFootprint)(const float* xy, const uint8_t* h, uint8_t* heights, int32_t n, uint8_t flags,
                             d3sm_Cell* cells, int32_t margin);
  // Figures (engine3d/characters): the number of figures in a universe (visible ones unless
  // all is set); the default counts none.
  int32_t (*ch_CountCharacters)(int32_t universe, int32_t all);
  // Lighting (render3d): the fall-off table and the two relight budgets (points per frame in
  // view and out of view); the lamps' flicker of the frame; budgets, counters and generation
  // cleared. The budget asks whether a mesh last lit at light_stamp and of that many points is
  // relit now (visible 1 in view, 0 out of view, charged; 2 at once, when stale or a light
  // calculation is pending; -1 starts a frame: the counters back to 0). The defaults relight nothing.
  void (*d3_InitLightFalloff)(int32_t in_view, int32_t out_of_view);
  void (*d3_UpdateLightObjects)();
  void (*d3_ResetLightCounters)();
  int32_t (*d3_RelightBudget)(uint32_t light_stamp, int32_t points, int32_t visible);
  // Sky (render3d): the frame's update and drawing, the light sets' colour table, the current
  // universe's sky freed.
  void (*d3_sky_Draw)(d3_Sky* sky);
  void (*d3_sky_InitColors)();
  void (*d3_sky_FreeCurrent)();
  // Mirrors (render3d): a visible mesh offered as the frame's mirror (sets d3_FrameMirror), and
  // the walk callback that enters an object's reflection.
  void (*d3_mir_UpdateMirror)(d3_Object* obj);
  int32_t (*d3_mir_CreateMirrored)(d3_Object* obj, void* user);
  // Figures as the script commands drive them: a walk that ends turned to the object's facing
  // (the default queues nothing); the camera put at or flown to one of the figure's four
  // presets (frames; the defaults move nothing).
  ch_Action* (*ch_WalkToObjectAndTurn)(ch_Character* figure, d3_Object* target, int32_t scene);
  // A turn queued that leaves the figure facing the object's position (the entry; the default
  // queues nothing).
  ch_Action* (*ch_AddFaceObject)(ch_Character* figure, d3_Object* target);
  // An action of the code with its one argument whose frame hook runs once the animation
  // reaches the frame (the entry, null when none was queued; the default queues nothing).
  ch_Action* (*ch_AddActionAnim)(ch_Character* figure, void (*hook)(ch_Action* entry), int32_t hook_start,
                                 int32_t code, int32_t arg);
  void (*ch_SetCameraPreset)(ch_Character* figure, int32_t n);
  void (*ch_FlyCameraToPreset)(ch_Character* figure, int32_t n, int32_t frames);
  // An object emitter of the effects on that parent: -1 when no such system lives in any
  // universe, else 1 once it has no particle left, 0 while it shows some; switch_off
  // stops its births first. The default finds none.
  int32_t (*d3t_ObjectEmitterState)(d3_ParticleSystem* system, const d3_Object* parent, int32_t switch_off);
  // Flights (units/d3_tools): the object flown to a pose (time in key units, flags as
  // d3t_FlyObject's; the default flies nothing, answers 0) and a named animation attached to it
  // (the default attaches none, answers 0).
  int32_t (*d3t_FlyObjectTo)(d3_Object* obj, const d3_Vec3* pos, const d3_Vec3* angles, int32_t time, int32_t flags);
  int32_t (*d3t_AttachObjectAnim)(d3_Object* obj, const char* name, int32_t flags);
  // Taking an object (by its stock name) into the right or left hand and dropping the held one
  // at the animation's frame (1 when queued); sitting down with the animation (the entry); an
  // entry taken off its queue. The defaults queue nothing.
  int32_t (*ch_AddTakeRight)(ch_Character* figure, const char* anim, d3_Object* source, int32_t frame);
  int32_t (*ch_AddTakeLeft)(ch_Character* figure, const char* anim, d3_Object* source, int32_t frame);
  int32_t (*ch_AddDropRight)(ch_Character* figure, const char* anim, const char* target, int32_t frame);
  int32_t (*ch_AddDropLeft)(ch_Character* figure, const char* anim, const char* target, int32_t frame);
  ch_Action* (*ch_AddSitDown)(ch_Character* figure, const char* anim);
  int32_t (*ch_UnlinkAction)(ch_Action* entry);
  // While a cutscene is shown: the figures' walking speed and low-poly mode set (each gives
  // the value before), every figure's animation paused (1) and played on (0). The defaults
  // change nothing (1.0 and mode 0 before).
  float (*ch_SwapWalkSpeed)(float speed);
  int32_t (*ch_SwapLowPolyMode)(int32_t mode);
  void (*ch_PauseAll)(int32_t pause);
  // A sky of its own and its layers (render3d): made (null when none), a layer added with its
  // texture, blend, repeat, scroll, scale and offset, the layer's speed and its fade to an alpha
  // over a time. The defaults make none.
  d3_Sky* (*d3_sky_Create)(float horizon, float fog_base, float fog_scale);
  d3_sky_Layer* (*d3_sky_CreateLayer)(d3_Sky* sky, bool at_front, const char* texture, uint32_t blend,
                                      float u_repeat, float u_scroll, float v_scale, float v_offset);
  void (*d3_sky_SetLayerSpeed)(d3_Sky* sky, d3_sky_Layer* layer, float speed);
  void (*d3_sky_FadeLayer)(d3_Sky* sky, d3_sky_Layer* layer, int32_t alpha, int32_t time);
  // A walk grid just built: the figures keep their copy of its terrain bytes when it is
  // universe 0's or the current universe's. The default keeps none.
  void (*ch_CopyTerrainMap)(const d3sm_SuperMap* grid);
  // Engine core, replaced in game-d3d8: the shut-down of every universe (engine3d's by default).
  void (*d3_DisposeAllUniverses)();
  // Shadows (render3d): the module's start with base size, maximum size, cache entries, maximum
  // age, mip-map flag, grid parameter and height-grid side, and its end; the frame's shadow
  // lights; a caster's shadows applied (every collected light) or visibility-tested, each giving
  // the shadow triangles it added; the shadow detail's base size. The defaults cast none.
  void (*d3s_Init)(int32_t base, int32_t max, int32_t entries, int32_t age, int32_t mipmap, int32_t grid,
                   int32_t side);
  void (*d3s_Exit)();
  void (*d3s_CollectShadowLights)();
  int32_t (*d3s_ApplyShadows)(d3_Object* obj);
  int32_t (*d3s_UpdateObjectShadows)(d3_Object* obj);
  void (*d3s_SetBaseSize)(int32_t base);
  // The 2D layer's textures drawn over the frame (centre, angle, scale of the texture's side,
  // alpha): engine3d's body by default, game-d3d8's quads in that program.
  bool (*d3_DrawTexture2D)(d3_ts_Texture* texture, int32_t x, int32_t y, float angle, float scale_x, float scale_y,
                           float alpha);
  // Stock geometry (game-d3d8): the device meshes and side tables of a geometry released
  // before the geometry is freed. The default has none.
  void (*d3_ReleaseStockMeshes)(d3_StockObject* stock);
  // Object meshes (game-d3d8): a geometry's animated mesh made as a stream is attached to a
  // level of it; the light presets of a room entered and of every other scene set-up. The
  // defaults do nothing.
  void (*d3_CreateAnimMesh)(d3_StockObject* stock);
  void (*d3_SetRoomLightParams)();
  void (*d3_SetOutdoorLightParams)();
  // A geometry just loaded (normals computed first when the flag is set): game-d3d8 makes its
  // meshes and side tables. The default computes only the normals asked for.
  void (*d3_PrepareStockGeometry)(d3_StockObject* stock, uint8_t normals);
  // The texture restore's walk after a device loss: the object's textures made resident
  // (true: the walk goes on). The default has no device textures of its own.
  bool (*d3_PreloadObjectTextures)(d3_Object* obj);
  // Direct3D 8 floor, water and sky: the floor preparation's water build (engine3d's
  // d3_fl_BuildWaterPolys by default) and block sub-maps (nothing by default), the floor point
  // picked near a screen point within a radius ((row << 16) | column, -1 by default), and this
  // build's own fields of a floor released before the floor is freed (nothing by default).
  void (*PrepareFloorWater)(d3_fl_Floor* floor);
  void (*d3_fl_BuildSubMaps)(d3_fl_Floor* floor);
  int32_t (*d3_fl_FindNearestMarked)(d3_fl_Floor* floor, float x, float y, float radius, d3_Vec3* out);
  void (*d3_fl_ReleaseDeviceFloor)(d3_fl_Floor* floor);
  // The fights the player commands (d3_tools): an object lit in flat grey (on) or relit, and
  // its vertex colours set (0, 0, 0 relights it). The defaults leave the object.
  d3_Object* (*d3t_SetObjectGrey)(d3_Object* obj, int32_t on);
  d3_Object* (*d3t_SetObjectColor)(d3_Object* obj, uint8_t r, uint8_t g, uint8_t b);
  // Walk grid: one mesh's footprint stamped into a grid being built (1: the build's walk goes
  // on; null by default, when the build stamps through the frame's polygon list), and the cell
  // seen at a screen point (engine3d's ray by default).
  int32_t (*d3sm_StampObject)(d3_Object* obj, d3sm_SuperMap* grid);
  bool (*d3sm_Screen2SuperMap)(const d3sm_SuperMap* grid, float sx, float sy, int32_t* x, int32_t* z);
  // Shadows: one caster's shadow for one light over the floor (or none), as the per-object
  // update calls it (render3d's or game-d3d8's; the default casts none: 0).
  int32_t (*d3s_CastShadow)(d3_Object* caster, d3_Object* light, d3_fl_Floor* floor);
};

extern d3_Hooks d3_Hook;

// Every entry back to its default.
void d3_ResetHooks();
