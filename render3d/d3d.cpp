#include "render3d/d3d.h"

d3d_TexFormats d3d_UsedTexFormat = {};
uint8_t d3d_TextureReduction = 0;
