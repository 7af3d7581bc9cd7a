// The frame's polygon list and its draw passes: per-object preparation during the frame walk
// (level of detail, culling, transformation, projection) enters every visible polygon with a
// sort key; after the walk the list is radix-sorted and drawn in one pass, through the device
// layer in hardware modes (opaque polygons grouped by texture, then the transparent ones), or
// through the table of six span routines in software modes, whose routines do nothing, so
// software modes put no polygon on the screen.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

struct d3_PolyListEntry {
  uint32_t key;
  d3_DrawPoly* poly;
};

// The list (and the sort's scratch array) of d3_PolyCapacity entries, allocated at engine start.
extern d3_PolyListEntry* d3_PolyList;
extern d3_PolyListEntry* d3_PolyList2;
extern int32_t d3_PolyCapacity;
extern int32_t d3_PolyCount;
extern bool d3_NoTextures; // the hardware pass sets no textures

// A span routine of the software pass: one triangle of the kind (3 translucent, 4 opaque).
using d3_SpanProc = void (*)(const d3_DrawPoint* a, const d3_DrawPoint* b, const d3_DrawPoint* c,
                             const d3_DrawPoly* poly);
constexpr int32_t D3_SPAN_ROUTINES = 6;
extern d3_SpanProc d3_SpanRoutines[D3_SPAN_ROUTINES];
void d3_SpanNothing(const d3_DrawPoint*, const d3_DrawPoint*, const d3_DrawPoint*, const d3_DrawPoly*);

struct d3_FrameStats {
  int32_t objects, visible_objects, polys, points, visible_points, clip_triangles;
  int32_t texture_switches, texture_bytes;
};
extern d3_FrameStats d3_Stats;
// The last frame's counts, for diagnostics (d3_Stats's polygon and point counts end with the draw).
extern d3_FrameStats d3_LastStats;

// Start and end of the lists; false when the memory is missing.
bool d3_AllocPolyLists(int32_t capacity);
void d3_FreePolyLists();
// Frame-walk callback; always true (the walk goes on).
bool d3_PrepareObject(d3_Object* obj, void* user);
int32_t d3_PrepareObjectWalk(d3_Object* obj, void* user);
// Enters one polygon; false when the list is full.
bool d3_EnterPoly(d3_DrawPoly* poly, uint32_t key);
void d3_SortPolyList(int32_t count, bool hardware);
// engine3d's body of d3_Hook.d3_DrawPassD3D.
void d3_DrawPassD3DEngine();
void d3_DrawPassSoft();
// Sort and draw the frame's list, then empty it.
void d3_DrawPolyList();
// Empties the polygon list of the frame.
void d3_EmptyPolyList();
