// Particles of game-d3d8 (see d8_par.h).
#include "d3d8/d8_par.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_obj.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "platform/tb.h"
#include "render3d/d3_par.h"

namespace d8 {

// Runs the particle systems and draws their live particles as point lists from one dynamic vertex
// buffer. d3_par_InitVertexFormat picks the vertex format and stride and must come before drawing,
// since the buffer size and the vertex writes depend on them. d3_par_DrawAll sets the shared
// device state, then d3_par_DrawSystem advances each system, sorts its particles by texture and
// appends them at d3_par_WritePos, which carries on from system to system and frame to frame.
uint32_t d3_par_Fvf = D8_PAR_FVF_SIZED, d3_par_Stride = 20;
host_D8Buffer* d3_par_Buffer = nullptr;
int32_t d3_par_WritePos = 0;
int32_t d3_par_Drawn = 0, d3_par_Lists = 0;

namespace {

constexpr uint32_t BUFFER_USAGE = 0x248; // write-only, points, dynamic

struct Group {
  d3_ts_Texture* texture;
  std::vector<const d3_par_Particle*> particles;
};

// Render states are 32-bit integers, so a float state is passed as its bit pattern.
uint32_t float_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

uint32_t additive_colour(uint32_t c) {
  const uint32_t a = c >> 24;
  // Scales each channel by alpha, so a fading particle also darkens. 0x80FF4000 has alpha 128: red
  // 255 becomes 127 and green 64 becomes 32, giving 0x807F2000.
  auto ch = [&](int s) { return (((c >> s) & 0xFF) * a / 256) << s; };
  return (a << 24) | ch(16) | ch(8) | ch(0);
}

} // namespace

void d3_par_InitVertexFormat() {
  const bool sized = (dd_Caps.fvf_caps & HOST_D8FVFCAPS_PSIZE) != 0;
  d3_par_Fvf = sized ? D8_PAR_FVF_SIZED : D8_PAR_FVF;
  // Position takes 12 bytes, colour 4 and the optional point size 4.
  d3_par_Stride = sized ? 20 : 16;
  d3_par_CreateBuffer();
}

void d3_par_CreateBuffer() {
  d3_par_ReleaseBuffer();
  // Starting at 0 makes the first lock of the new buffer a discarding one.
  d3_par_WritePos = 0;
  if (!dd_Device) return;
  if (host_D8CreateVertexBuffer(dd_Device, uint32_t(D8_PAR_BUFFER) * d3_par_Stride, BUFFER_USAGE, d3_par_Fvf,
                                HOST_D8POOL_DEFAULT, &d3_par_Buffer) < 0)
    d3_par_Buffer = nullptr;
}

void d3_par_ReleaseBuffer() {
  host_D8BufferRelease(d3_par_Buffer);
  d3_par_Buffer = nullptr;
}

void d3_par_ExitBuffer() {
  d3_Hook.d3_par_DisposeAll();
  d3_par_ReleaseBuffer();
}

bool d3_par_DrawSystem(d3_ParticleSystem* s) {
  // The behaviour runs even when nothing can be drawn, so systems keep moving and ending without a
  // buffer. Once it returns false the system is disposed of and must not be touched again.
  if (!s->behaviour || !s->behaviour(s, tb_Ticks)) {
    d3_Hook.d3_par_Dispose(s);
    return false;
  }
  d3_FrameTriangles += 2 * s->count;
  d3_FrameVertices += 4 * s->count;
  if (!d3_par_Buffer || !s->particles || s->count <= 0) return true;
  // The live particles by texture, in the order the textures first show.
  std::vector<Group> groups;
  int32_t total = 0;
  for (int32_t i = 0; i < s->count; i++) {
    const d3_par_Particle& p = s->particles[i];
    if (!(p.flags & D3_PAR_ALIVE) || (p.colour >> 24) == 0) continue;
    d3_ts_Texture* t = p.frame ? d3_Hook.d3_ts_GetAnimFrame(s->texture_index, p.frame) : s->texture;
    // Particles with textures A, B, A form two groups, A with two and B with one, which saves a
    // texture change.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.texture == t; });
    if (g == groups.end()) g = groups.insert(groups.end(), Group{t, {}});
    g->particles.push_back(&p);
    total++;
  }
  if (total == 0) return true;
  d3_Matrix m;
  d3_Hook.d3_GetObjectMatrix(&s->object, d3_CurrentCamera, false, &m);
  host_D8Matrix w;
  memcpy(w.m, m.m, sizeof w.m);
  host_D8SetTransform(dd_Device, HOST_D8TS_WORLD, &w);
  for (const Group& g : groups) {
    const d3_ts_Texture* t = g.texture;
    const bool additive = t && (t->blend & D3_BLEND_GLOW);
    host_D8SetTexture(dd_Device, 0, d8_DeviceTexture(g.texture));
    d3d_SetBlendMode(t ? int32_t(t->blend & D3_BLEND_ALPHA) : 255, additive ? D3D_BLEND_ADDITIVE : 0, 0,
                     t && (t->blend & D3_BLEND_COLOURKEY), true);
    const int32_t n = std::min(int32_t(g.particles.size()), D8_PAR_BUFFER);
    // A group must lie in one piece. With room for 30 more and 40 to write, writing starts again
    // at 0.
    if (d3_par_WritePos + n > D8_PAR_BUFFER) d3_par_WritePos = 0;
    uint8_t* v = nullptr;
    // Discarding at 0 gives fresh memory while the device may still read the old. Elsewhere the
    // lock promises not to touch vertices already handed over, so neither case waits.
    const uint32_t flags = d3_par_WritePos == 0 ? HOST_D8LOCK_DISCARD : HOST_D8LOCK_NOOVERWRITE;
    if (host_D8BufferLock(d3_par_Buffer, uint32_t(d3_par_WritePos) * d3_par_Stride, uint32_t(n) * d3_par_Stride, &v,
                          flags) < 0)
      continue;
    float size_sum = 0.0f;
    for (int32_t k = 0; k < n; k++) {
      const d3_par_Particle& p = *g.particles[size_t(k)];
      uint8_t* out = v + size_t(k) * d3_par_Stride;
      const float pos[3] = {p.pos.x, p.pos.y, p.pos.z};
      memcpy(out, pos, 12);
      size_t at = 12;
      if (d3_par_Fvf & HOST_D8FVF_PSIZE) {
        memcpy(out + at, &p.size, 4);
        at += 4;
      }
      const uint32_t colour = additive ? additive_colour(p.colour) : p.colour;
      memcpy(out + at, &colour, 4);
      size_sum += p.size;
    }
    host_D8BufferUnlock(d3_par_Buffer);
    // Without a size per vertex the whole group shares its mean size: sizes 2 and 4 are both drawn
    // at 3. A group has at least one particle, so n isn't 0.
    if (!(d3_par_Fvf & HOST_D8FVF_PSIZE)) d3d_RenderState(HOST_D8RS_POINTSIZE, float_bits(size_sum / float(n)));
    host_D8DrawPrimitive(dd_Device, HOST_D8PT_POINTLIST, uint32_t(d3_par_WritePos), uint32_t(n));
    d3_par_WritePos += n;
    d3_par_Drawn += n;
    d3_par_Lists++;
  }
  return true;
}

void d3_par_DrawAll() {
  d3_par_Drawn = d3_par_Lists = 0;
  if (!dd_Device) return;
  const uint32_t lighting = host_D8GetRenderState(dd_Device, HOST_D8RS_LIGHTING);
  // Vertex colours, unlit.
  d3d_RenderState(HOST_D8RS_LIGHTING, 0);
  d3d_RenderState(HOST_D8RS_COLORVERTEX, 1);
  // The stream is bound once for all systems, so the buffer must not be replaced during the loop.
  host_D8SetStreamSource(dd_Device, 0, d3_par_Buffer, d3_par_Stride);
  host_D8SetVertexShader(dd_Device, d3_par_Fvf);
  for (d3_ParticleSystem* s = d3_par_First(); s;) {
    // Fetched before drawing, because d3_par_DrawSystem may dispose of s.
    d3_ParticleSystem* next = d3_par_Next(s);
    d3_par_DrawSystem(s);
    s = next;
  }
  host_D8SetStreamSource(dd_Device, 0, nullptr, 0);
  d3d_RenderState(HOST_D8RS_COLORVERTEX, 0);
  d3d_RenderState(HOST_D8RS_LIGHTING, lighting);
}

void d8_InstallParticleHooks() {
  // The create hook goes through the format choice, so the caps are read again each time the
  // buffer is made.
  d8_Draw.d3_par_CreateBuffer = d3_par_InitVertexFormat;
  d8_Draw.d3_par_ReleaseBuffer = d3_par_ReleaseBuffer;
  d8_Draw.d3_par_DrawAll = d3_par_DrawAll;
}

} // namespace d8
