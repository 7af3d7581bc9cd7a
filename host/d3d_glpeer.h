// The rasteriser's peer in the benchmark: the same pre-transformed vertex stream drawn by
// OpenGL (Mesa's llvmpipe in an EGL context without a surface) into a frame buffer object and
// read back to 565 after every frame, as a GL device of the game would have to. Built only for
// bench/d3d_raster, where the GL libraries are found; no other file includes GL headers.
#pragma once
#include <cstdint>

#include "host/d3d.h"

struct host_GLPeerBatch {
  int32_t texture; // from host_GLPeerTexture
  bool blend;      // SRCALPHA / INVSRCALPHA without depth writes; otherwise opaque
  uint32_t first, count; // vertices of a triangle list
};

// A context with a width × height target (colour and a 32-bit float depth); false without one.
bool host_GLPeerOpen(int32_t width, int32_t height);
// A square texture of ARGB texels; its id, or -1.
int32_t host_GLPeerTexture(int32_t size, const uint32_t* argb);
// Clears to the fog colour, draws the batches (z-tested LESSEQUAL, modulated by the diffuse
// colour, fogged by the specular alpha, bilinear) and reads the frame back into out as 565.
void host_GLPeerFrame(const host_D3DTLVertex* vertices, const host_GLPeerBatch* batches, int32_t count,
                      uint32_t fog_colour, uint16_t* out);
void host_GLPeerClose();
