// Records of the 3D engine that the engine core, the renderer, the figures, the game model and
// the 2D layer all read: vectors and matrices, objects with their light info, universes, draw
// data with its levels of detail, stock geometry, texture records and event tables. They live
// here once, in the lowest library that needs them; the operations on them stay with their
// owners. None of them leaves memory (scene files are written field by field), so natural
// types and pointers are used.
#pragma once
#include <cstddef>
#include <cstdint>

struct host_DDSurface;
struct host_D3DTexture; // a texture of the device layer
struct d3_ObjAnim;       // key-frame animation
struct tp_veranimstream; // morph animation stream
struct d3sm_SuperMap;    // walk grid
struct d3_fl_Floor;      // terrain of a universe
struct d3_Sky;
struct d3_ParticleSystem;
struct d3snd_Emitter;    // 3D sound emitter
struct d3_LitList;       // the objects a lamp lights
struct d3s_CacheEntry;   // shadow texture cache entry
struct host_D8Buffer;    // game-d3d8's vertex and index buffers
struct d3_Object;
struct d3_Universe;
struct d3_LOD;
struct d3_StockObject;
struct d3_DrawData;
struct d3e_EventTable;

// Three floats; y is vertical, the ground spans x and z.
struct d3_Vec3 {
  float x, y, z;
};

// Row by row, m[r][c]; points are row vectors (p·M), row 3 is the translation.
struct d3_Matrix {
  float m[4][4];
};

// ---- objects ----

enum d3_ObjectType : uint8_t {
  D3_TYPE_NODE = 0,   // a point with radius and colour, never in the root list
  D3_TYPE_HIDDEN = 1, // the own type waits in the saved-type byte
  D3_TYPE_DUMMY = 2,
  D3_TYPE_CAMERA = 3,
  D3_TYPE_MESH = 4,
  D3_TYPE_LIGHT = 5,     // point light
  D3_TYPE_LAMP = 6,      // 'r': switchable
  D3_TYPE_DIRECTED = 7,  // 'p'
  D3_TYPE_SHADOWLIGHT = 8, // 's'
};

// Flag byte A.
enum : uint8_t {
  D3_A_ROOT = 0x01,
  D3_A_LINKED = 0x02,
  D3_A_DIRTY = 0x04,
  D3_A_WAS_DIRTY = 0x08,
  D3_A_REPOINT = 0x10,
  D3_A_LIGHTOPT = 0x20,
  D3_A_LODCHANGED = 0x40,
  D3_A_SCREENFIXED = 0x80,
};
// Flag byte B.
enum : uint8_t {
  D3_B_POSE = 0x01,
  D3_B_PERSISTENT = 0x02,
  D3_B_SHADOWS = 0x04,
  D3_B_BLOBSHADOW = 0x08,
  D3_B_DIRECTED = 0x10,
  D3_B_NEVERCULL = 0x20,
  D3_B_INMIRROR = 0x40,
  D3_B_TRANSPARENT = 0x80,
};
constexpr uint8_t D3_C_WORLDVALID = 0x80;
enum : uint8_t {
  D3_D_CAMVALID = 0x01,
  D3_D_SHADOWSALWAYS = 0x02,
  D3_D_QUADTREE = 0x04,
  D3_D_FIXEDLOD = 0x30,
};

constexpr int32_t D3_NAME_SIZE = 64;
constexpr int32_t D3_POSES = 10;
constexpr int32_t D3_LIGHT_SETS = 7;
constexpr int32_t D3_FOG_SETS = 6;
constexpr int32_t D3_MAX_LODS = 4;
constexpr int32_t D3_SHADOW_SLOTS = 4;

struct d3_Pose {
  d3_Vec3 pos, angles;
};

// A light's state in one light set.
struct d3_LightSetEntry {
  d3_Vec3 pos, angles, colour;
  float intensity, radius, falloff;
  float flicker_range;    // 0.3
  int32_t flicker_period; // 15
};

struct d3_LightInfo {
  d3_LightSetEntry sets[D3_LIGHT_SETS];
  d3_Vec3 direction; // of a directed light, in camera space
  uint32_t flicker_tick;
  d3_LitList* lit;
  float flicker_range;    // 0.3
  int32_t flicker_period; // 15
  float phase;            // added to the light-set blend position
};

struct d3_Object {
  char name[D3_NAME_SIZE]; // a leading '!': hidden when its scene was saved
  uint32_t on_tick;        // when an 'r' light was switched on
  uint32_t relight_tick;
  float flicker_a;
  d3_Vec3 pos;      // in the parent's space; with flicker_b the 16-byte position block
  float flicker_b;
  d3_Vec3 colour;   // lights and nodes; cameras and dummies: position of the stored pose
  float radius;     // of a plain node
  d3_Vec3 pivot;    // the object turns about -pivot
  d3_Vec3 offset;
  d3_Vec3 angles;
  d3_Vec3 light;    // x radius, y intensity, z fall-off; cameras and dummies: pose angles
  d3_Pose poses[D3_POSES];
  d3_Matrix matrix; // a camera's holds the negated angles
  d3_LOD* lod;      // level of detail in use
  d3_ObjAnim* anim;
  d3e_EventTable* events;
  float light_cache[4];
  d3_LightInfo* light_info;
  d3_DrawData* draw;
  d3_Object* next;   // a root's next root, or the end sentinel
  d3_Object* prev;   // the first root's: the head sentinel; a first child's: null
  d3_Object* parent;
  d3_Object* child;
  uint32_t user;
  d3_Universe* universe;
  d3snd_Emitter* sound;
  uint8_t flags_a, flags_b, flags_c, flags_d;
  uint8_t attach;
  uint8_t type;
  uint8_t saved_type;
  uint8_t detail_group;
  uint32_t pick_bits;
  uint32_t anim_tick; // last-animated tick
  uint32_t serial;    // given at spawn and clone; stable from run to run
  // The game's binding (locations): the link (kind << 24 | prototype; kind 1 object, 2
  // building; 0 none), the object kind (3 building, 4 object, 0 not clickable), clickable.
  uint32_t link;
  uint8_t game_kind;
  uint8_t hot;
};
// The save game copies the position block: the position and flicker value B behind it.
static_assert(offsetof(d3_Object, flicker_b) == offsetof(d3_Object, pos) + 12);

// ---- universes ----

struct d3_FogSet {
  uint32_t colour; // 0x00RRGGBB
  float start, end;
};

struct d3_LightSet {
  d3_Vec3 ambient, point_light;
  d3_FogSet fog[D3_FOG_SETS];
};

constexpr int32_t D3_UNIVERSE_NAME = 128;

// A scene slot. For the current universe the fields marked saved are stale: their live
// values are the engine's working variables.
struct d3_Universe {
  char name[D3_UNIVERSE_NAME];
  d3_Object* first; // saved; null: never used
  d3_Object* last;  // saved
  d3_Object* camera; // main camera, saved
  d3_Vec3 camera_pos, camera_angles; // saved
  d3_ParticleSystem* first_particle; // saved
  d3_ParticleSystem* last_particle;  // saved
  d3_fl_Floor* floor; // saved
  d3sm_SuperMap* walk_grid;
  int32_t walk_grid_side;
  d3_Sky* sky; // saved
  d3_Vec3 ambient;     // saved
  d3_Vec3 point_light; // saved
  uint32_t fog_colour; // saved, 0x00RRGGBB
  float fog_start, fog_end; // saved
  d3_FogSet fog_sets[D3_FOG_SETS];       // saved
  d3_LightSet light_sets[D3_LIGHT_SETS]; // saved
  d3e_EventTable* events;
  uint8_t loaded;
  uint8_t keep_deflated;
  uint8_t deflate;  // saved: bit 0 objects, bit 1 floor
  uint8_t hardware; // hardware rendering when the universe was left
};

// ---- stock geometry ----

struct d3_Point {
  d3_Vec3 pos, normal;
};

struct d3_Poly {
  float uv[6];  // u, v of the three corners
  int32_t idx[3];
  int32_t texture;  // -1 none
  int32_t material; // texture-set column, -1 none
  d3_Vec3 normal;
};

struct d3_Tag {
  char name[D3_NAME_SIZE];
  d3_Vec3 pos, angles;
};

// One loaded geometry file, shared by name and counted by references. The methods are how
// the engine reaches the geometry without knowing its kind.
struct d3_StockObject {
  char name[D3_NAME_SIZE];
  d3_Point* points; // point_count points, then the 8 box corners
  int32_t point_count;
  d3_Poly* polys;
  int32_t poly_count;
  d3_Vec3 centre;
  d3_Vec3 orientation;
  d3_Tag tags[4];
  float radius;
  float diagonal;
  int32_t refs;
  int32_t tex_columns; // textures per set (materials)
  int32_t tex_rows;    // texture sets
  void (*release)(d3_StockObject* stock);
  void (*normals)(d3_Object* obj, d3_LOD* lod);
  void (*transform)(d3_Object* obj, d3_LOD* lod, const d3_Matrix* m);
  bool (*box)(d3_Object* obj, d3_LOD* lod, const d3_Matrix* m); // false: no corners
  float (*get_radius)(d3_StockObject* stock);
  d3_StockObject* next;
  d3_StockObject* prev;
  char (*tex_names)[D3_NAME_SIZE]; // rows × columns, row after row
  uint8_t tag_count;
  uint8_t counted; // memory accounting
};

// ---- textures ----

// Blend descriptor bits.
enum : uint32_t {
  D3_BLEND_ALPHA = 0xFF,
  D3_BLEND_GLOW = 0x10000,
  D3_BLEND_COLOURKEY = 0x20000,
  D3_BLEND_CHAIN = 0x40000,
};
// Texture flags.
enum : uint8_t {
  D3_TEX_ENVMAP = 0x01,
  D3_TEX_SHARED = 0x02,
  D3_TEX_ALTFORMAT = 0x04,
  D3_TEX_NOMIP = 0x08,
  D3_TEX_TWOSIDED = 0x10,
  D3_TEX_MIRROR = 0x20,
  D3_TEX_FULLSIZE = 0x40,
  D3_TEX_RESIDENT = 0x80,
};

struct d3_ts_Texture {
  char name[D3_NAME_SIZE]; // '*' first: made in memory
  int32_t refs;            // 0 or less: free slot
  uint8_t* soft;           // software copy; stays null
  void* hicolour;          // its colour table; stays null
  uint32_t mask;           // (size - 1) | (size * size - 1), or the owner's index when shared
  int32_t anim_group;      // -1 none
  uint32_t last_use;
  d3_ts_Texture* source; // of a transparent copy
  host_DDSurface* surf;
  host_D3DTexture* surftext; // null for none
  uint8_t flags;
  uint8_t u_scroll, v_scroll; // low 5 bits
  uint32_t blend;
  uint8_t frames, frame;
  uint8_t speed; // low 4 bits
  int32_t size;  // edge length in pixels
  int32_t file_size;
  uint8_t bits, file_bits;
  uint8_t counted; // memory accounting
};

// ---- draw data ----

// Point flag byte.
enum : uint8_t {
  D3_PT_OUTCODE = 0x3F,
  D3_PT_USED = 0x80, // used this frame and projected
};
// Polygon visibility byte.
enum : uint8_t {
  D3_VIS_CODE = 0x3F,
  D3_VIS_AFTERCLIP = 0x40, // facing decided after clipping
  D3_VIS_VISIBLE = 0x80,
};
// Polygon flag byte.
enum : uint8_t {
  D3_POLY_BUILT = 0x01,
  D3_POLY_NEVERDRAW = 0x02,
  D3_POLY_TWOSIDED = 0x04,
  D3_POLY_ENVMAP = 0x08,
};

struct d3_DrawPoint {
  float x, y, z;    // camera space
  float u;          // with scroll
  float sx, sy, sz; // screen x, y and depth; before projection the transformed normal
  float rhw;        // 1 / z
  float env_u, env_v;
  float v;          // with scroll
  uint32_t colour;  // output ARGB; the red byte is the shade byte in software modes
  uint32_t lit;     // the static colour: relit, without flicker
  float acc[3];     // red, green, blue while lighting
  const d3_Point* src;
  // The specular word, byte by byte: flags (D3_PT_), environment-mapped, spare, fog.
  uint8_t flags;
  uint8_t env;
  uint8_t spare;
  uint8_t fog;
};

struct d3_PlaneSet;

struct d3_DrawPoly {
  d3_DrawPoint* p[3];
  const d3_PlaneSet* planes;
  const d3_Poly* src;
  d3_ts_Texture* texture;
  float depth_bias;
  float du, dv;
  uint8_t visible;
  uint8_t flags;
};

// One of the three morph animation slots of a level of detail.
struct d3_MorphSlot {
  int32_t current, next;
  int32_t time;
  int32_t root_frame, root_time;
  int32_t follow_first, follow_last; // -1 none
  int32_t follow_tag;                // -1 none
  d3_Vec3 follow_base;
  d3_Object* follow;
  int32_t relight_interval;
  float weight;
  d3_Vec3 target;
  float target_tolerance;
  float speed;
  float fraction;
  tp_veranimstream* stream; // null: free slot
  uint8_t flags[4];
  uint8_t tags[4]; // 255 none
};

struct d3_LOD {
  d3_DrawPoint* points; // point_count + 8: the box corners follow the points
  d3_DrawPoly* polys;
  int32_t point_count;
  int32_t poly_count;
  d3_StockObject* geometry;
  d3_ts_Texture** textures; // one per texture slot of the geometry
  d3_Object* owner;
  d3_MorphSlot slots[3];
  uint32_t transparency; // low byte alpha (255 opaque), bit 0x10000 forces the transparent path
  uint8_t morphing;
  uint8_t texture_set;
};

struct d3s_ShadowSlot {
  d3_ts_Texture* texture; // null: free
  d3_Object* light;
  d3s_CacheEntry* cache;
  uint8_t* receiver;
  int32_t receiver_size;
  int32_t level_step;
  d3_Vec3 direction;
  d3_Vec3 cell_size;
  d3_Vec3 origin;
  float rect[4];
  float height;
  int32_t cell_rect[4];
  int32_t block_rect[4];
  uint8_t blob;
  // game-d3d8's shadow mesh: its colour, buffers with their capacities, the counts to draw.
  uint32_t colour;
  host_D8Buffer* vb;
  host_D8Buffer* ib;
  int32_t vb_capacity, ib_capacity; // vertices, faces
  int32_t primitives, vertices;
};

struct d3_DrawData {
  void (*dispose)(d3_Object* obj);
  d3_Object* reference; // of the camera-relative matrix
  d3_Matrix world;
  d3_Matrix camera;
  float near_z, far_z;
  d3_Vec3 box_min, box_max; // world space, kept by the quadtree
  int32_t cull_stamp;       // -1 at creation
  char tag[D3_NAME_SIZE];   // the parent's tag followed; empty for none
  d3_LOD lods[D3_MAX_LODS];
  d3s_ShadowSlot shadows[D3_SHADOW_SLOTS];
  float shadow_offset;
  float brightness;
  uint32_t light_stamp;
  d3_DrawPoint* mirror_points;
  d3_DrawPoly* mirror_polys;
  int32_t mirrored;
  uint8_t lod_count;
  uint8_t clip; // of the last box test; 0x40 invisible
};

// ---- engine events ----

constexpr int32_t D3E_CODES = 7;
constexpr int32_t D3E_TEXT = 128; // 127 characters and the terminator

// Called as handler(subject, code, text); the subject is an object or a universe record.
using d3e_Handler = int32_t (*)(void* subject, int32_t code, const char* text);

struct d3e_Event {
  d3e_Handler handler; // null: not registered
  char text[D3E_TEXT];
};

struct d3e_EventTable {
  d3e_Event entries[D3E_CODES];
};

// ---- floors ----

constexpr int32_t D3_FL_BLOCKS = 8;         // blocks per side
constexpr int32_t D3_FL_SLOTS = 8;          // floor texture slots
constexpr int32_t D3_FL_MAX_REGIONS = 254;  // region numbers 0..253; 254 marks cells to fill
constexpr int32_t D3_FL_MIN_SIZE = 8;
constexpr int32_t D3_FL_MAX_SIZE = 1024;
constexpr uint8_t D3_FL_NO_SLOT = 255;
// Divide byte bits.
enum : uint8_t {
  D3_FL_SPLIT = 0x80,   // the cell's triangles share the diagonal (1,0)-(0,1)
  D3_FL_UNIFORM = 0x40, // all texture-information bytes of the cell are equal
};
// Floor flag bits.
enum : uint8_t {
  D3_FL_DIRTY = 0x01,
  D3_FL_UNLIT = 0x02,
  D3_FL_FIXEDSTEP = 0x1C, // bits 2-4: a fixed step for all blocks
};

// One water area of a floor.
struct d3_fl_WaterRegion {
  d3_ts_Texture* texture; // one reference held
  d3_ts_Texture* frame;   // the current animation frame
  uint8_t alpha, alpha2, waterFlags, spare; // waterFlags bit 0: unlit
  float scrollSpeedU, scrollSpeedV;
  float viewAlpha;
  float phaseSpeed[4];
  float amplitude[4];
  float waves[16][4];
  float phase[4];
  float scrollU, scrollV;
  uint32_t lastTime;
  uint8_t sound;
};

// A run of water points along one row of a block; a negative row ends the list.
struct d3_fl_WaterStrip {
  int32_t firstPoint;
  int32_t row;
  int32_t first, last; // columns
  uint8_t region;      // 255: not assigned
};

struct d3_fl_Block {
  d3_Vec3 centre; // view space
  int32_t vertexCount;
  int32_t waterPointCount;
  d3_DrawPoint* tilePoints;
  d3_DrawPoint* waterPoints;
  int32_t tilePolyCount;
  int32_t waterPolyCount;
  d3_DrawPoly* tilePolys;
  d3_DrawPoly* waterPolys;
  uint8_t* waterPolyRegions; // the region of each water polygon
  void* splitUpdate;
  d3_fl_WaterStrip* waterStrips;
  int32_t splitUpdateCount;
  void* bpBuffer;
  int32_t bpCount, bpReserve;
  float distance;
  float nearZ, farZ;
  int32_t lodCounter;
  uint8_t minHeight, maxHeight;
  uint8_t lod;     // step 1, 2 or 4; 0 not visible
  uint8_t lastLod; // step the buffers were built for; 255 rebuild
  uint8_t hasWater;
  uint8_t lodCandidate;
  uint8_t clip;
};

// The terrain of a universe: N × N height samples with texture slots, water and light.
struct d3_fl_Floor {
  int32_t size;      // N
  int32_t blockSize; // N / 8
  uint32_t indexMask;
  uint32_t mask;
  uint8_t* heights;
  uint8_t* texinfo;
  uint8_t* water;
  uint8_t* light;
  int32_t* lightOffset;
  uint8_t* divide[3];
  uint8_t* sources[3][D3_FL_SLOTS];
  d3_Vec3 origin, axisX, axisZ, axisY;
  d3_Vec3 lightColour;
  d3_fl_Block blocks[D3_FL_BLOCKS * D3_FL_BLOCKS];
  d3_fl_WaterRegion* waterRegions;
  char name[D3_NAME_SIZE];
  char texinfoName[D3_NAME_SIZE];
  char textureNames[D3_FL_SLOTS][D3_NAME_SIZE];
  float lodNear, lodFar;
  uint8_t waterSlot;
  uint8_t waterRegionCount;
  uint8_t flags;
  uint8_t divideMode; // low nibble: divide shift
  // game-d3d8's meshes, water buffers, strips and view frame of this floor (never saved).
  struct d8_FloorData* d8;
};

// What floor creation starts from: the maps stored in a scene (size > 0) or the pictures.
struct d3_fl_FloorDesc {
  char name[D3_NAME_SIZE];
  uint8_t* heights;
  uint8_t* water;
  char texinfoName[D3_NAME_SIZE];
  uint8_t* texinfo;
  int32_t* lightOffset;
  float cell;
  float heightScale;
  int32_t waterRegionCount;
  int32_t size;
  d3_fl_WaterRegion* waterRegions;
  char textureNames[D3_FL_SLOTS][D3_NAME_SIZE];
};
