// Shape drawing: the inner loops that copy run-coded and raw shapes into 16-bit surfaces in
// their draw modes (copy, translucent, shadow, bright, solid colour), grey and reduced
// drawing, and darkening a rectangle. Every routine draws only inside the shared clip window
// cut to the target surface; the surface must hold its pixels (locked) and be 15 or 16 bits.
#pragma once
#include <cstdint>

#include "display/shp.h"

// Each gives 1 when drawn, 0 for a null bank, a shape number not below the count, or nothing
// visible.
int32_t shp_ShowShapeFromBank(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeShadow(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeBright(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeSolid(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeGrey(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
// scale -k (k ≥ 2) draws at 1/k size; other scales draw nothing.
int32_t shp_ShowShapeScaled(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n, int8_t scale,
                            int32_t bright);
int32_t shp_DrawShape(int32_t x, int32_t y, gfx_Surface* target, const shp_Shape* shape);
void shp_DarkenRect(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* target);
