// Drawing the floor: once a frame the current universe's floor transforms its grid frame into
// view space, chooses per block of the 8 × 8 whether it shows and how coarse (step 1, 2 or 4
// vertices, with hysteresis), rebuilds points and triangles only when the floor was
// invalidated, mends the cracks between blocks of different steps, and appends the visible
// triangles with their tile textures to the frame's draw list. Also the camera's reach over the
// floor (for the fog) and the vertex under a screen point.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// The view-space grid frame of the last draw.
struct d3_fl_Frame {
  d3_Vec3 origin, axisX, axisZ, axisY;
};
extern d3_fl_Frame d3_fl_ViewFrame;
// Light of the floor's vertices in the last draw: ambient, point light, floor light.
extern d3_Vec3 d3_fl_Ambient, d3_fl_PointColour, d3_fl_LightColour;

void d3_fl_DrawFloor(d3_fl_Floor* floor, int32_t animate);
// The block's water points placed with the waves, clipped, projected and appended (translucent).
void d3_fl_DrawBlockWater(d3_fl_Floor* floor, d3_fl_Block* block);
bool d3_fl_Divide(d3_fl_Floor* floor);
int32_t d3_fl_ChooseBlockLod(d3_fl_Floor* floor, d3_fl_Block* block, float distance_sum, int32_t visible);
// The 8 view-space corners of the block's box (cell square at its lowest and highest sample).
void d3_fl_BlockCorners(const d3_fl_Floor* floor, int32_t column, int32_t row, d3_DrawPoint corners[8]);
// How far the view reaches over the drawn floor from the current camera.
float d3_fl_GetCameraDistance(d3_fl_Floor* floor);
// The same from a camera at `at` turned by `rotation` (both programs' floors).
float d3_fl_GetCameraDistance(const d3_fl_Floor* floor, const d3_Vec3* at, const d3_Matrix* rotation);
// The projected vertex nearest to (x, y) within radius, weighted by depth: column + 65536 ·
// row, or -1; its view position in out when given.
int32_t d3_fl_FindNearestMarked(d3_fl_Floor* floor, float x, float y, float radius, d3_Vec3* out);
// After the device lost its surfaces: the tiles of every block at its step composed again and
// made resident; the number composed.
int32_t d3_fl_RestoreTextures(d3_fl_Floor* floor);
// The floor entries of d3_Hook (drawing, distance, texture module).
void d3_fl_InstallHooks();
