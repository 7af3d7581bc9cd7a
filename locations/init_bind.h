// Scene binding: scene objects named after prototypes tied to the game tables. The name rules
// (one place), the link and bind walks of interior scenes, and the season and level textures.
// The town scene's walks (init_SceneLink, init_BindCityObject, ...) are in lc_init.h.
#pragma once
#include <cstdint>

struct d3_Object;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

// Object type masks of the walks.
constexpr uint32_t INIT_MASK_CITY = 320;        // dummies, meshes
constexpr uint32_t INIT_MASK_MESH = 64;
constexpr uint32_t INIT_MASK_NODE = 32;
constexpr uint32_t INIT_MASK_ROOM = 480;        // dummies, hidden, meshes, nodes
constexpr uint32_t INIT_MASK_GEBAEUDE = 352;    // dummies, meshes, nodes
constexpr uint32_t INIT_MASK_TEXTURES = 192;    // hidden, meshes
constexpr uint32_t INIT_MASK_PLANTS = 224;      // hidden, meshes, nodes
constexpr uint32_t INIT_MASK_SFX_STOP = 160;    // hidden, nodes
constexpr uint32_t INIT_MASK_LIGHTS = 6;        // point lights, lamps

// Kinds of init_BindSceneObject.
constexpr int32_t INIT_BIND_OBJEKT = 1;
constexpr int32_t INIT_BIND_GEBAEUDE = 2;

// Object kind byte of a bound object.
constexpr uint8_t INIT_KIND_NONE = 0;
constexpr uint8_t INIT_KIND_GEBAEUDE = 3;
constexpr uint8_t INIT_KIND_OBJEKT = 4;

// ---- name rules (names read within their 64-byte field) ----

// The prototype a "no_" placeholder stands for (its name from the seventh character), or 0.
int32_t init_PlaceholderProt(const d3_Object* obj);
// Plants and vegetation ("pfl_", "vg_", "!vg_"); sound emitters ("sfx_"); a gate ("gate"); a
// town gate ("_TOR_"); a torch ("ub_FACKEL_"); a torch's light ("rLicht").
bool init_IsPlantName(const char* name);
bool init_IsSfxName(const char* name);
bool init_IsGateName(const char* name);
bool init_IsTownGateName(const char* name);
bool init_IsTorchName(const char* name);
bool init_IsTorchLightName(const char* name);
// An "sfx_" name's play rule: 0 once, 1 looped, 2 looped with a 2000 ms fade-in.
int32_t init_SfxMode(const char* name);

// The removal callback of a bound object's draw data: the icons above it freed, and out of
// the town quadtree.
void init_UnbindSceneObject(d3_Object* obj);

// A person's figure bound to him: its user word holds the person kind (3) in its top byte
// and his slot + 1; the person a scene object (or a parent of it) shows, null none.
struct gm_Character;
constexpr uint32_t INIT_BIND_PERSON = 3;
void init_BindPersonObject(d3_Object* obj, const gm_Character* person);
gm_Character* init_PersonOfObject(const d3_Object* obj);

// ---- walks (1: go on) ----

int32_t init_MarkGebaeudeObject(d3_Object* obj, void* user);
int32_t init_BindRoomObject(d3_Object* obj, void* user);
int32_t init_BindGateObject(d3_Object* obj, void* user);
int32_t init_StartSfxObject(d3_Object* obj, void* user);
int32_t init_StopSfxObject(d3_Object* obj, void* user);
int32_t init_SeasonPlantTextures(d3_Object* obj, void* user);
int32_t init_SelectSeasonTextures(d3_Object* obj, void* user);
int32_t init_SelectLevelTextures(d3_Object* obj, void* user); // user: the building
// The last texture set the level textures select for a building (-1: none).
int32_t init_LevelTextureTop(const gm_GebaeudeInst* geb);
// Season variants of the current floor's textures.
void init_SelectSeason();
// A building object's torches: their "rLicht" lights moved to the building object, the
// torches removed.
void init_BindLights(d3_Object* building);

// The scene object that shows an object instance (the room scene's binding sets it), null
// when none; all of them cleared.
void init_SetObjekt3D(gm_ObjektInst* inst, d3_Object* obj);
d3_Object* init_GetObjekt3D(const gm_ObjektInst* inst);
void init_ResetObjekt3D();
// Forgets the scene objects of a universe (before they go).
struct d3_Universe;
void init_ForgetObjekt3D(const d3_Universe* universe);
