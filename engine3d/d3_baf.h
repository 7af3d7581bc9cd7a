// Binary animation files (.baf): a token stream of frames, each with the point positions of
// the animated meshes, the root motion and up to four tags, read into a morph animation
// stream whose frames hold displacements from frame 0 packed into three bytes a point. The
// stock-aware entry is d3_LoadAnimStream (engine3d/d3_stock.h).
#pragma once
#include <cstdint>

#include "engine3d/d3_morph.h"

// Tokens of the file.
enum : uint8_t {
  D3B_VERSION = 1,
  D3B_TIME = 24,
  D3B_VERTCOUNT = 25,
  D3B_FACECOUNT = 26,
  D3B_VERTICES = 33,
  D3B_FACES = 34,
  D3B_FRAMES = 35,
  D3B_HASFACES = 36,
  D3B_DONE = 40,
  D3B_LOOPFIRST = 41,
  D3B_LOOPLAST = 42,
  D3B_EOF = 43,
  D3B_EOCHUNK = 47,
  D3B_START = 48,
  D3B_ROOT = 49,
  D3B_BOX = 50,
  D3B_HASPOINTS = 51,
  D3B_FIXEDPOINTS = 52,
  D3B_FIXEDFACES = 53,
  D3B_MESHES = 54,
  D3B_TAGCOUNT = 55,
  D3B_TAGNAME = 56,
  D3B_TAGPOS = 57,
  D3B_TAGANGLES = 58,
};
constexpr uint32_t D3B_MAX_VERSION = 0xABCD0001u;
constexpr int32_t D3B_MAX_POINTS = 65536; // per frame
constexpr float D3B_MAX_COORD = 1e18f;      // the largest coordinate of a frame value
constexpr int32_t D3B_MAX_MESHES = 256;  // per frame

// A new stream (not in the stock) from the file at the path below the file system's root, or
// null: a missing file or start token, a version above D3B_MAX_VERSION, no frames, more than
// four tags, several meshes a frame without a fixed point count, a frame whose points do not
// total the stream's point count, counts the file cannot hold.
tp_veranimstream* d3_LoadBinaryAnimStream(const char* path, const char* name, bool root_accumulate);
