// The few places the processor fills pixels and cells itself: one triangle scan converter in
// 16.16 fixed point (module-global state, not reentrant) that fills walk-grid footprints and
// shadow silhouettes, and the floor-tile compositor that blends four source textures into one
// 16-bit tile through the floor texture cache's channel tables.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

struct d3sm_Cell;

// One footprint triangle: xy holds x, y of three corners in cells (each within 0 to n - 1), h
// their height bytes; the covered cells' terrain (clear 0, else block 11; widened by margin
// cells) and/or the heights (flag 2). Missing arrays drop their flags.
void d3sm_FillFootprint(const float* xy, const uint8_t* h, uint8_t* heights, int32_t n, uint8_t flags,
                        d3sm_Cell* cells, int32_t margin);

// One polygon of a shadow caster (screen x, y of its draw points in texture pixels) into the
// surface the display layer has locked: byte 1 at bits <= 8, else the word 0xFFFF. A polygon
// with a corner outside the texture of size pixels a side is skipped.
void d3s_FillSilhouette(const d3_DrawPoly* poly, int32_t bits, int32_t size);

// Compositor parameters, set by the floor texture cache before a tile: bytes from one texel to
// the next (sources and weights), weight row stride, source row stride, texels per row,
// destination row stride in bytes.
extern int32_t d3_fl_TexelStep;
extern int32_t d3_fl_WeightStride;
extern int32_t d3_fl_SourceStride;
extern int32_t d3_fl_TexelsPerRow;
extern int32_t d3_fl_DestStride;
// The channel tables of source bytes 0, 1 and 2; the low 16 bits of a sum of one entry from
// each are a tile pixel.
extern uint32_t d3_fl_ChannelTable[3][256];

// Composes rows × texels-per-row pixels from four 32-bit sources and a map of four weight bytes
// per texel (one source alone when all four pointers are equal).
void d3_fl_ComposeTileMMX(uint16_t* dest, const uint8_t* weights, const uint8_t* const* sources, int32_t rows);
// The same pixel by pixel, without the vector unit.
void d3_fl_ComposeTileScalar(uint16_t* dest, const uint8_t* weights, const uint8_t* const* sources, int32_t rows);
