// 2D textures on the CPU: a fixed table of textures with reference counts; drawing maps each
// pixel of the covered rectangle back into the texture (nearest texel) and blends it into the
// frame the display presents in its mode (the back buffer, or the memory frame the present
// copies), the one the 2D layer draws into.
#include "engine3d/d3_texture2d.h"

#include <cmath>
#include <cstring>

#include "host/ddraw.h"
#include "platform/mem.h"
#include "units/dd_vesa/dd_pixel.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// Loading hands out pointers into this table, so loads of one name share a slot and each load
// needs its own release; the last one frees the pixels and zeroes the slot for reuse. Drawing
// accepts only a slot in use, clips the bounding box of the turned rectangle to the frame and
// works back from each pixel to a texel. The flag below turns away a second draw while one is
// under way.
d3_Texture2D g_textures[D3_MAX_TEXTURES2D];
bool g_drawing = false;

bool same_name(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    char ca = (*a >= 'a' && *a <= 'z') ? char(*a - 32) : *a;
    char cb = (*b >= 'a' && *b <= 'z') ? char(*b - 32) : *b;
    if (ca != cb) return false;
  }
  // True only when both names end together: "BLACK" against "BLACKS" stops at the terminator and
  // differs.
  return *a == *b;
}

// The pixels of a texture the stand-in knows, or false.
bool make_pixels(const char* name, d3_Texture2D* t) {
  if (!same_name(name, "BLACK")) return false;
  t->width = t->height = 8;
  t->rgba = static_cast<uint8_t*>(m_alloc_debug(8 * 8 * 4, "d3:tex2d"));
  if (!t->rgba) return false;
  for (int32_t i = 0; i < 64; i++) t->rgba[4 * i + 3] = 255; // opaque black
  return true;
}

} // namespace

d3_Texture2D* d3_LoadTexture2D(const char* name, int32_t alpha_flag) {
  dd_DrawFrame frame;
  if (!name || !*name || !dd_GetDrawFrame(&frame)) return nullptr;
  // The whole table is searched before a free slot is taken, so a name never fills two slots. A
  // texture found here keeps the flags of its first load, whatever alpha_flag says now.
  for (d3_Texture2D& t : g_textures)
    if (t.refs > 0 && same_name(t.name, name)) {
      t.refs++;
      return &t;
    }
  for (d3_Texture2D& t : g_textures) {
    if (t.refs > 0) continue;
    t = {};
    if (!make_pixels(name, &t)) return nullptr;
    strncpy(t.name, name, D3_TEXTURE2D_NAME - 1);
    t.flags = D3_TEXTURE2D_FLAGS | (alpha_flag == 1 ? D3_TEXTURE2D_ALPHA : 0u);
    // Counted last: when making the pixels fails, the slot still has no references and stays free.
    t.refs = 1;
    return &t;
  }
  return nullptr;
}

bool d3_DrawTexture2D(d3_Texture2D* t, float x, float y, int32_t, float angle, float scale_x, float scale_y,
                      float alpha) {
  dd_DrawFrame frame;
  if (!t || t->refs <= 0 || !t->rgba || !dd_GetDrawFrame(&frame) || g_drawing) return false;
  // Written as a negation so that a NaN scale is turned away too; the scales are divisors below.
  if (!(scale_x > 0.0f) || !(scale_y > 0.0f)) return true; // nothing covered
  if (alpha <= 0.0f) return true;
  if (alpha > 1.0f) alpha = 1.0f;
  g_drawing = true;
  host_DDSurfaceDesc desc = {};
  if (frame.surface) {
    if (host_DDSurfaceLock(frame.surface, nullptr, &desc, HOST_DDLOCK_WAIT) != HOST_DD_OK) {
      g_drawing = false;
      return false;
    }
  } else {
    // The memory frame fills the same descriptor, so one loop serves both targets.
    desc.surface = frame.pixels;
    desc.width = frame.width, desc.height = frame.height, desc.pitch = frame.pitch;
    desc.format.bit_count = uint32_t(frame.bits);
  }
  bool ok = desc.format.bit_count == 16 || desc.format.bit_count == 15;
  if (ok) {
    float hw = 0.5f * float(t->width) * scale_x, hh = 0.5f * float(t->height) * scale_y;
    float c = std::cos(angle), s = std::sin(angle);
    // Half extents of the turned rectangle: with hw 40 and hh 20, a quarter turn gives ex 20 and
    // ey 40.
    float ex = std::fabs(c) * hw + std::fabs(s) * hh, ey = std::fabs(s) * hw + std::fabs(c) * hh;
    int32_t x0 = int32_t(std::floor(x - ex)), x1 = int32_t(std::ceil(x + ex));
    int32_t y0 = int32_t(std::floor(y - ey)), y1 = int32_t(std::ceil(y + ey));
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > desc.width) x1 = desc.width;
    if (y1 > desc.height) y1 = desc.height;
    uint8_t* base = static_cast<uint8_t*>(desc.surface);
    for (int32_t py = y0; py < y1; py++) {
      uint8_t* row = base + int64_t(py) * desc.pitch;
      for (int32_t px = x0; px < x1; px++) {
        // Back into the texture: undo the rotation, then the scale.
        float dx = float(px) + 0.5f - x, dy = float(py) + 0.5f - y;
        // Sampled at the pixel's centre. For width 8, scale 10, x 100 and no rotation, pixel 60
        // gives u = -39.5 / 10 + 4 = 0.05 (texel 0) and pixel 139 gives 7.95 (texel 7).
        float u = (c * dx + s * dy) / scale_x + 0.5f * float(t->width);
        float v = (-s * dx + c * dy) / scale_y + 0.5f * float(t->height);
        // Tested before the cast, which would truncate -0.5 to texel 0.
        if (u < 0.0f || v < 0.0f || u >= float(t->width) || v >= float(t->height)) continue;
        const uint8_t* texel = t->rgba + (int64_t(v) * t->width + int64_t(u)) * 4;
        float a = alpha * float(texel[3]) / 255.0f;
        if (a <= 0.0f) continue;
        uint16_t p;
        memcpy(&p, row + 2 * px, 2);
        int32_t r, g, b;
        dd_UnpackRGB(p, &r, &g, &b);
        r = int32_t(float(r) + (float(texel[0]) - float(r)) * a);
        g = int32_t(float(g) + (float(texel[1]) - float(g)) * a);
        b = int32_t(float(b) + (float(texel[2]) - float(b)) * a);
        p = uint16_t(dd_PackRGB(r, g, b));
        memcpy(row + 2 * px, &p, 2);
      }
    }
  }
  // Also reached when the depth was refused, so a locked surface is always unlocked.
  if (frame.surface) host_DDSurfaceUnlock(frame.surface, nullptr);
  g_drawing = false;
  return ok;
}

void d3_ReleaseTexture2D(d3_Texture2D* t) {
  if (!t || t->refs <= 0) return;
  if (--t->refs > 0) return;
  if (t->rgba) m_free_debug(t->rgba);
  *t = {};
}

// Ignores the counts; a pointer still held then refers to an empty slot, which drawing and release
// turn away until a load reuses it.
void d3_ResetTextures2D() {
  for (d3_Texture2D& t : g_textures) {
    if (t.rgba) m_free_debug(t.rgba);
    t = {};
  }
  g_drawing = false;
}
