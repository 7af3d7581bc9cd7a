// Least bodies of the morph animation module: no stream plays.
#include "engine3d/d3_anim.h"

// Each morph query reports that nothing was done and leaves its output arguments unwritten; only
// the slot reset has an effect.
bool d3_StepMorphSlots(d3_Object*, uint32_t, int32_t) { return false; }
void d3_PlaceTaggedChildren(d3_Object*) {}

void d3_ResetMorphSlot(d3_MorphSlot* slot) {
  if (!slot) return;
  *slot = d3_MorphSlot{};
  // The assignment above overwrites the whole slot, so these defaults have to follow it.
  slot->follow_first = slot->follow_last = slot->follow_tag = -1;
  for (uint8_t& t : slot->tags) t = 255;
}

void d3_ReleaseAnimStream(tp_veranimstream*, bool) {}
bool d3_BlendMorphPoints(d3_LOD*, const d3_Matrix*) { return false; }
bool d3_MorphBox(const d3_LOD*, d3_Vec3*, d3_Vec3*) { return false; }
const uint8_t* d3_DominantPackedNormals(const d3_LOD*) { return nullptr; }
