// Memory accounting of the texture table: a texture's bytes, counted once per report.
#include <cstdint>

#include "engine3d/d3_hooks.h"
#include "render3d/d3_ts.h"

namespace {

constexpr int32_t kTextureRecord = 128; // the system's texture record

} // namespace

// A sharing record holds its owner's table index in mask. The first report through either one
// counts the picture, and later ones get 0 or just the record's size. An index outside the table,
// or the record's own, also yields the record alone.
int32_t d3_TextureMemSize(d3_ts_Texture* t, int32_t with_frames) {
  if (!t || t->counted) return 0;
  if (t->flags & D3_TEX_SHARED) {
    t->counted = 1;
    d3_ts_Texture* owner = t->mask < uint32_t(d3_ts_TableSize) ? &d3_ts_Table[t->mask] : nullptr;
    if (!owner || owner == t) return kTextureRecord;
    if (owner->counted) return kTextureRecord;
    t = owner;
  }
  if (!t->surf) return kTextureRecord; // no image
  t->counted = 1;
  const int64_t bpp = (int64_t(t->bits) - 1) / 8 + 1;
  // A 256-texel square at 16 bits gives 256 * 256 * 2 = 131072 bytes, and its mip chain adds a
  // third.
  float bytes = float(int64_t(t->size) * t->size * bpp);
  if (!(t->flags & D3_TEX_NOMIP)) bytes = bytes * 4.0f * 0.33333334f;
  if (with_frames && t->frames > 0 && t->frame == 0) bytes *= float(t->frames);
  const float total = bytes + float(kTextureRecord);
  return total > 2147483647.0f ? INT32_MAX : int32_t(total);
}

void d3_ts_ResetCounted() {
  for (int32_t i = 0; d3_ts_Table && i < d3_ts_TableSize; ++i) d3_ts_Table[i].counted = 0;
}
