// Morph animation streams: frames of per-point displacements from a mesh's rest pose, with
// root motion, boxes and up to four tags, kept in an animation stock by name with reference
// counts and a budget for unused streams. A level of detail plays up to three streams in its
// morph slots, blended by weight into the drawn points; children follow the streams' tags.
// The step of the slots and the blending are called by d3_AnimateObject and d3_TransformLOD
// (engine3d/d3_anim.h).
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

constexpr int32_t D3_ANIM_TAGS = 4;
constexpr uint32_t D3_ANIM_BUDGET = 4194304; // bytes of unused streams kept in the stock
// The stream and frame records of the system, as the budget and the accounting count them.
constexpr int32_t D3_MEMSIZE_STREAM = 364;
constexpr int32_t D3_MEMSIZE_FRAME = 192;

struct tp_animframe {
  int32_t length; // 0, or the transition length in frame 1 of a transition stream
  int32_t duration; // clock ticks
  float offset[3];  // dequantisation: displacement = byte × scale + offset
  float scale[3];
  d3_Vec3 root_pos, root_angles;
  float radius_diff; // the geometry's radius minus the frame's largest point distance
  d3_Vec3 box_min, box_max;
  d3_Vec3 tag_pos[D3_ANIM_TAGS], tag_angles[D3_ANIM_TAGS];
  uint8_t* packed;  // 3 bytes a point
  uint8_t* normals; // 3 bytes a point: (byte - 128) / 127.5
  float* points;    // 3 floats a point, optional
};

struct tp_veranimstream {
  char name[D3_NAME_SIZE];
  char tag_names[D3_ANIM_TAGS][D3_NAME_SIZE];
  int32_t point_count;
  int32_t tag_count;
  int32_t frame_count;
  int32_t refs; // slots playing it; 0: kept unused in the stock
  int32_t loop_first, loop_last;
  int32_t last_use; // frame number when last attached or stepped
  tp_animframe* frames;
  tp_veranimstream* next;
  tp_veranimstream* prev;
  uint8_t normals_done;
  uint8_t root_accumulate; // root motion applied continuously instead of at wraps and ends
  uint8_t counted;         // memory accounting
};

// Raised while an attach runs; the frame's object step runs only while it is 0.
extern int32_t d3_AnimBusy;

// ---- the stock ----

void d3_SetAnimBudget(uint32_t bytes);
uint32_t d3_GetAnimBudget();
// The stream of that name (ASCII case ignored), or null.
tp_veranimstream* d3_FindAnimStream(const char* name);
// Appends a stream to the stock (reference count as it is).
void d3_AddAnimStream(tp_veranimstream* stream);
tp_veranimstream* d3_FirstAnimStream();
tp_veranimstream* d3_NextAnimStream(const tp_veranimstream* stream);
// Bytes of the stream: 364 + frames × (192 + the first frame's point data); -1 for none or a
// stream without frames.
int32_t d3_AnimStreamSize(const tp_veranimstream* stream);
// Unlinks and frees the stream whatever its references.
void d3_FreeAnimStream(tp_veranimstream* stream);
// Every stream, forced (engine shut-down).
void d3_FreeAnimStock();
// A zeroed stream of frame_count frames under the allocation tags given (not in the stock).
tp_veranimstream* d3_NewAnimStream(int32_t frame_count, const char* tag, const char* frames_tag);

// ---- slots ----

// The free slot now playing the stream, or null (not in the stock, another point count, no
// free slot).
d3_MorphSlot* d3_AttachAnimStream(d3_LOD* lod, const char* name, uint32_t flags);
// Every slot playing the named stream (exact name) stops and releases it.
void d3_DetachAnimStream(d3_LOD* lod, const char* name);
void d3_PauseAnimStream(d3_LOD* lod, const char* name);
void d3_ResumeAnimStream(d3_LOD* lod, const char* name, int32_t play);
// Jumps slot (0..2) of the object's level in use to a frame.
void d3_SetAnimFrame(d3_Object* obj, int32_t slot, int32_t frame);
// The slot with the largest weight above 0 (the higher slot on equal weights), or null.
d3_MorphSlot* d3_SlotDominant(d3_LOD* lod);
// The loop end of a slot: the last frame with hold, else the stream's loop last.
int32_t d3_SlotLoopEnd(const d3_MorphSlot* slot);

// A two-frame transition from a frame of one stream into a frame of another (target_stream)
// or into another geometry (target_geometry), each frame lasting length × 3 ticks; appended
// to the stock. Null without inputs, for a length below 2, or when a stream or the target
// geometry has another point count than the base geometry.
tp_veranimstream* CreateMorphAnim(const d3_StockObject* base, const tp_veranimstream* source, int32_t source_frame,
                                  const tp_veranimstream* target_stream, int32_t target_frame,
                                  const d3_StockObject* target_geometry, const char* name, int32_t length);
// Per-frame packed normals, radius differences and boxes widened by their neighbours.
void CalculateAnimNormals(tp_veranimstream* stream, const d3_StockObject* base);

// Packs float displacements of n points into 3 bytes a point with the frame's offset and scale.
void d3_PackAnimFrame(tp_animframe* frame, const float* points, int32_t n);
