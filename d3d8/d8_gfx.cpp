// The picture surfaces of game-d3d8 (see d8_gfx.h).
#include "d3d8/d8_gfx.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "d3d8/d8_obj.h"
#include "d3d8/d8_shp.h"
#include "d3d8/d8_vesa.h"
#include "platform/mem.h"

namespace d8 {

// Surface records are copied from a template and given a device object, or wrapped around a
// surface the template already holds. Pixels can be reached only between a lock, which fills the
// pointer and pitch, and the unlock, which clears them. A blit clips against both surfaces, then
// queues a textured quad if the target is the screen, lets the device copy between two textures,
// or copies rows through locked memory. The last two put back the lock states found on entry. Caps
// must be read before surfaces are created, because allocated sizes follow them.
gfx_Surface* gfx_ScreenSurface = nullptr;
gfx_Surface* gfx_WhiteTexture = nullptr;
uint32_t gfx_MaxTextureSide = 256;
bool gfx_NeedsPow2 = false, gfx_NeedsSquare = false;
bool gfx_Compression = true;
uint32_t gfx_ShapeFormat = HOST_D8FMT_A1R5G5B5;
uint8_t gfx_KeyColour[3] = {0, 0, 0};

namespace {

std::unordered_set<gfx_Surface*> g_live; // records holding device objects of their own

// 0 and 1 give 1, and 300 gives 512. The loop stops at 2^30, so the shift can never wrap to 0 and
// spin for ever.
uint32_t pow2_at_least(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < 0x40000000u) p <<= 1;
  return p;
}

// Bytes a texel of the format takes on a real device (the memory budget counts these).
uint32_t texel_bytes(uint32_t format) {
  if (format == HOST_D8FMT_DXT5) return 1;
  // Odd depths round up to whole bytes, so 15 bits count as 2. A format without a known depth
  // counts as 4.
  const int32_t bits = dd_FormatBits(format);
  return bits > 0 ? uint32_t(bits + 7) / 8 : 4;
}

struct Box {
  int64_t x0, y0, x1, y1;
};
// The clip is cut to the requested size, not the allocated one: a clip of -5 to 700 on a width of
// 640 becomes 0 to 640. The right and bottom edges are exclusive. The box may come out empty,
// which callers reject by their size tests.
Box clip_of(const gfx_Surface* s) {
  return {std::max<int64_t>(s->clip_x0, 0), std::max<int64_t>(s->clip_y0, 0), std::min<int64_t>(s->clip_x1, s->width),
          std::min<int64_t>(s->clip_y1, s->height)};
}

// Locking and unlocking both tolerate a surface already in the wanted state, so this works
// whatever the copy did. A caller that held a lock must read the pixel pointer again, as the
// surface may have been unlocked in between.
void back_to(gfx_Surface* s, int32_t was_locked) {
  if (was_locked)
    d8::gfx_LockSurface(s);
  else
    d8::gfx_UnlockSurface(s);
}

// Both surfaces are left locked, even on failure; gfx_BlitEx undoes that through back_to.
int32_t copy_rows(int64_t sx, int64_t sy, int64_t w, int64_t h, gfx_Surface* src, int64_t dx, int64_t dy,
                  gfx_Surface* dst) {
  d8::gfx_LockSurface(src);
  d8::gfx_LockSurface(dst);
  // A failed lock shows up here as null pixels. Rows are copied as raw bytes without conversion,
  // so both texel sizes must agree.
  if (!src->pixels || !dst->pixels || src->bpp != dst->bpp) return 0;
  const int64_t bytes = src->bpp / 8;
  for (int64_t r = 0; r < h; r++)
    memmove(dst->pixels + (dy + r) * dst->pitch + dx * bytes, src->pixels + (sy + r) * src->pitch + sx * bytes,
            size_t(w * bytes));
  return 1;
}

// A copy onto the screen: one opaque quad of the source's texture in the frame's batch, so
// that it lands between the shapes drawn before and after it.
int32_t quad_onto_screen(int64_t sx, int64_t sy, int64_t w, int64_t h, const gfx_Surface* src, int64_t dx, int64_t dy,
                         const Box& dc) {
  if (!src->texture || src->alloc_width <= 0 || src->alloc_height <= 0) return 0;
  // The clip window is shared by all shape drawing, so it is saved and put back before the quad is
  // tested, which covers the failure path too.
  const shp_Window before = shp_ClipWindow;
  shp_SetClipWindow(int32_t(dc.x0), int32_t(dc.y0), int32_t(dc.x1), int32_t(dc.y1));
  const float tw = float(src->alloc_width), th = float(src->alloc_height);
  // Texture coordinates are fractions of the allocated size: a source x of 64 in a texture 256
  // wide starts at 0.25.
  shp_Quad* q = shp_AddTextureQuad(int32_t(dx), int32_t(dy), int32_t(w), int32_t(h), float(sx) / tw, float(sy) / th, tw,
                                   th, src->texture);
  shp_SetClipWindow(before.x0, before.y0, before.x1, before.y1);
  if (!q) return 0;
  shp_SetQuadColor(q, 255, 255, 255);
  q->opaque = true;
  return 1;
}

} // namespace

// The screen is recognised by its state, not by its address. While its back buffer is released
// this is false, and a blit onto it then fails in copy_rows because the record cannot be locked.
bool gfx_IsScreen(const gfx_Surface* s) { return s && s->surface && !s->lockable && s->wraps; }

void gfx_ReadCaps() {
  // The smaller of the two limits is kept, so a square of this side fits both.
  gfx_MaxTextureSide = std::max<uint32_t>(1, std::min(dd_Caps.max_texture_width, dd_Caps.max_texture_height));
  gfx_NeedsPow2 = (dd_Caps.texture_caps & HOST_D8PTEXTURECAPS_POW2) != 0;
  gfx_NeedsSquare = (dd_Caps.texture_caps & HOST_D8PTEXTURECAPS_SQUAREONLY) != 0;
}

void gfx_AllocSize(uint32_t width, uint32_t height, uint32_t flags, uint32_t* out_w, uint32_t* out_h) {
  // Rounding comes before squaring, so the square side stays a power of two: 300 x 100 becomes 512
  // x 128, then 512 x 512.
  if (gfx_NeedsPow2) width = pow2_at_least(width), height = pow2_at_least(height);
  if (gfx_NeedsSquare || (flags & GFX_D8_RENDER_TARGET)) width = height = std::max(width, height);
  *out_w = width;
  *out_h = height;
}

gfx_Surface* gfx_CreateSurface(const gfx_Surface* tmpl, uint32_t flags) {
  if (!tmpl) return nullptr;
  auto* s = static_cast<gfx_Surface*>(m_alloc_debug(sizeof(gfx_Surface), "gfx:gfx_CreateSurface:s"));
  if (!s) return nullptr;
  *s = *tmpl;
  // The whole template was copied, so its pixel pointer, lock state and texture must be dropped
  // here, or this record would act on objects belonging to the template.
  s->pixels = nullptr;
  s->locked = 0;
  s->dds = nullptr;
  s->texture = nullptr;
  s->refs = 0;
  s->lockable = 1;
  s->flags = flags;
  s->wraps = (flags & GFX_D8_WRAP) ? 1 : 0;
  s->pitch = s->pitch_pixels = 0;
  if (flags & GFX_D8_BACK_FORMAT) {
    s->format = dd_CurrentMode.back_format;
  } else if (tmpl->bpp == 16) {
    s->format = HOST_D8FMT_R5G6B5;
  } else if (tmpl->bpp == 24 || tmpl->bpp == 32) {
    s->format = HOST_D8FMT_A8R8G8B8;
  }
  // The stand-in's texels are 32-bit whatever the format.
  s->bpp = 32;
  const int32_t clip_w = tmpl->width, clip_h = tmpl->height;
  // A template with a surface is wrapped, not copied. Size and format come from the device, only
  // the record counts as memory, and the record stays out of g_live, so gfx_ReleaseDeviceObjects
  // does not touch it.
  if (tmpl->surface) {
    uint32_t w = 0, h = 0, f = 0;
    host_D8SurfaceSize(tmpl->surface, &w, &h, &f);
    s->surface = tmpl->surface;
    s->width = s->alloc_width = int32_t(w);
    s->height = s->alloc_height = int32_t(h);
    s->format = f;
    s->lockable = 0;
    s->wraps = 1;
    s->memory = int32_t(GFX_RECORD_BYTES);
    s->clip_x0 = s->clip_y0 = 0;
    s->clip_x1 = s->width, s->clip_y1 = s->height;
    return s;
  }
  s->surface = nullptr;
  if (!dd_Device || tmpl->width <= 0 || tmpl->height <= 0) {
    m_free_debug(s);
    return nullptr;
  }
  uint32_t aw = 0, ah = 0;
  gfx_AllocSize(uint32_t(tmpl->width), uint32_t(tmpl->height), flags, &aw, &ah);
  int32_t r;
  // Render targets must live in the default pool, whose contents do not survive a device reset;
  // managed textures do.
  if (flags & GFX_D8_RENDER_TARGET)
    r = host_D8CreateTexture(dd_Device, aw, ah, 1, HOST_D8USAGE_RENDERTARGET, s->format, HOST_D8POOL_DEFAULT, &s->texture);
  else if (flags & GFX_D8_IMAGE)
    r = host_D8CreateImageSurface(dd_Device, aw, ah, s->format, &s->surface);
  else
    r = host_D8CreateTexture(dd_Device, aw, ah, 1, 0, s->format, HOST_D8POOL_MANAGED, &s->texture);
  if (r < 0) {
    m_free_debug(s);
    return nullptr;
  }
  g_live.insert(s);
  s->alloc_width = int32_t(aw);
  s->alloc_height = int32_t(ah);
  // The budget uses the format's real texel size, not the 32 bits of bpp. A 64 x 64 A8R8G8B8
  // surface counts 16384 + 92 = 16476 bytes.
  s->memory = int32_t(uint64_t(aw) * ah * texel_bytes(s->format) + GFX_RECORD_BYTES);
  s->clip_x0 = s->clip_y0 = 0;
  // The clip keeps the requested size, so padding added by the sizing rules stays outside it.
  s->clip_x1 = clip_w, s->clip_y1 = clip_h;
  return s;
}

int32_t gfx_FreeSurface(gfx_Surface* s) {
  if (!s) return 0;
  // The unlock goes through the device object, so it must come before the release.
  if (s->locked) d8::gfx_UnlockSurface(s);
  if (!s->wraps) {
    host_D8TextureRelease(s->texture);
    host_D8SurfaceRelease(s->surface);
  }
  g_live.erase(s);
  m_free_debug(s);
  return 1;
}

int32_t gfx_LockSurface(gfx_Surface* s) {
  if (!s || !s->lockable) return 0;
  // Locks do not nest: a second lock succeeds without counting, and a single unlock ends both.
  if (s->locked) return 1;
  host_D8LockedRect rect = {};
  const int32_t r = s->texture ? host_D8TextureLock(s->texture, 0, &rect, 0)
                               : s->surface ? host_D8SurfaceLock(s->surface, &rect, 0) : HOST_D8_INVALIDCALL;
  if (r < 0) return 0;
  s->pitch = rect.pitch;
  s->pitch_pixels = rect.pitch / (s->bpp / 8);
  s->pixels = static_cast<uint8_t*>(rect.bits);
  s->locked = 1;
  return 1;
}

int32_t gfx_UnlockSurface(gfx_Surface* s) {
  if (!s || !s->locked) return 0;
  if (s->texture)
    host_D8TextureUnlock(s->texture, 0);
  else if (s->surface)
    host_D8SurfaceUnlock(s->surface);
  s->pixels = nullptr;
  s->pitch = s->pitch_pixels = 0;
  s->locked = 0;
  return 1;
}

int32_t gfx_GetLevelDesc(const gfx_Surface* s, gfx_LevelDesc* out) {
  if (!s || !s->texture || !out) return 0;
  uint32_t w = 0, h = 0;
  if (host_D8TextureLevelSize(s->texture, 0, &w, &h) < 0) return 0;
  *out = {host_D8TextureFormat(s->texture), w, h};
  return 1;
}

int32_t gfx_BlitEx(int32_t sx_in, int32_t sy_in, int32_t w_in, int32_t h_in, gfx_Surface* src, int32_t dx_in,
                   int32_t dy_in, gfx_Surface* dst, uint32_t) {
  if (!src || !dst) return 0;
  // Working in 64 bits keeps sums such as dx + w from overflowing near the int32 limits.
  int64_t sx = sx_in, sy = sy_in, w = w_in, h = h_in, dx = dx_in, dy = dy_in, d;
  const Box dc = clip_of(dst), sc = clip_of(src);
  if (dy < dc.y0) d = dc.y0 - dy, sy += d, dy = dc.y0, h -= d;
  // Cutting one side shifts the other equally. With dx -10, sx 0 and w 50 against a clip at 0, the
  // copy becomes dx 0, sx 10, w 40.
  if (dx < dc.x0) d = dc.x0 - dx, sx += d, dx = dc.x0, w -= d;
  // Source cuts only move the target right or down, so the target's left and top limits checked
  // above still hold.
  if (sy < sc.y0) d = sc.y0 - sy, dy += d, sy = sc.y0, h -= d;
  if (sx < sc.x0) d = sc.x0 - sx, dx += d, sx = sc.x0, w -= d;
  if (dy + h > dc.y1) h = dc.y1 - dy;
  if (sy + h > sc.y1) h = sc.y1 - sy;
  if (dx + w > dc.x1) w = dc.x1 - dx;
  if (sx + w > sc.x1) w = sc.x1 - sx;
  if (h <= 0 || w <= 0) return 0;
  if (gfx_IsScreen(dst)) return quad_onto_screen(sx, sy, w, h, src, dx, dy, dc);
  const int32_t src_locked = src->locked, dst_locked = dst->locked;
  int32_t result = 0;
  if (src->texture && dst->texture && !src->no_hw_blit && !dst->no_hw_blit) {
    // The device copy needs both textures unlocked, even if the caller holds a lock.
    d8::gfx_UnlockSurface(src);
    d8::gfx_UnlockSurface(dst);
    result = host_D8CopyRects(src->texture, uint32_t(sx), uint32_t(sy), uint32_t(w), uint32_t(h), dst->texture,
                              uint32_t(dx), uint32_t(dy)) >= 0;
  } else {
    result = copy_rows(sx, sy, w, h, src, dx, dy, dst);
  }
  back_to(src, src_locked);
  back_to(dst, dst_locked);
  return result;
}

namespace {

// A device texture as a temporary 32-bit surface record, clipped to its level 0.
gfx_Surface texture_record(host_D8Texture* texture) {
  uint32_t tw = 0, th = 0;
  host_D8TextureLevelSize(texture, 0, &tw, &th);
  // Zeroing leaves the device copy permitted and the clip starting at 0. If the size query gives
  // nothing, the clip is empty and the blit returns 0.
  gfx_Surface tmp = {};
  tmp.texture = texture;
  tmp.width = tmp.alloc_width = int32_t(tw);
  tmp.height = tmp.alloc_height = int32_t(th);
  tmp.clip_x1 = tmp.width, tmp.clip_y1 = tmp.height;
  tmp.bpp = 32;
  tmp.lockable = 1;
  tmp.wraps = 1;
  return tmp;
}

} // namespace

int32_t gfx_BlitTexture(int32_t sx, int32_t sy, int32_t w, int32_t h, host_D8Texture* texture, int32_t dx, int32_t dy,
                        gfx_Surface* dst) {
  if (!texture || !dst) return 0;
  // Unlike the clip in gfx_BlitEx, this cut does not move the target: sx -4 with w 20 becomes sx 0
  // with w 16, still drawn at dx.
  if (sx < 0) w += sx, sx = 0;
  if (sy < 0) h += sy, sy = 0;
  gfx_Surface tmp = texture_record(texture);
  const int32_t r = d8::gfx_BlitEx(sx, sy, w, h, &tmp, dx, dy, dst, 0);
  d8::gfx_UnlockSurface(&tmp);
  return r;
}

int32_t gfx_BlitToEngineTexture(int32_t sx, int32_t sy, int32_t w, int32_t h, gfx_Surface* src, int32_t dx, int32_t dy,
                                d3_ts_Texture* dst) {
  host_D8Texture* texture = dst ? d8_DeviceTexture(dst) : nullptr;
  if (!src || !texture) return 0;
  gfx_Surface tmp = texture_record(texture);
  const int32_t r = d8::gfx_BlitEx(sx, sy, w, h, src, dx, dy, &tmp, 0);
  d8::gfx_UnlockSurface(&tmp);
  return r;
}

int32_t gfx_ClearSurface(gfx_Surface* s) {
  if (!s) return 0;
  const int32_t was_locked = s->locked;
  if (!d8::gfx_LockSurface(s)) return 0;
  // The allocated height is cleared, padding included, and alpha becomes 0 as well.
  memset(s->pixels, 0, size_t(s->pitch) * size_t(s->alloc_height > 0 ? s->alloc_height : s->height));
  back_to(s, was_locked);
  return 1;
}

int32_t gfx_GetPixelRGB(int32_t x, int32_t y, const gfx_Surface* s, int32_t out[3]) {
  if (!out) return 0;
  out[0] = out[1] = out[2] = 0;
  // The surface must already be locked. Reads are bounded by its size and ignore the clip, while
  // gfx_PutPixelRGB obeys the clip.
  if (!s || !s->pixels || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
  const uint8_t* p = s->pixels + int64_t(y) * s->pitch + int64_t(x) * (s->bpp / 8);
  switch (s->bpp) {
  case 8:
    out[0] = out[1] = out[2] = p[0];
    break;
  case 15:
  case 16: {
    uint16_t v;
    memcpy(&v, p, 2);
    uint8_t r, g, b;
    dd_UnpackRGB(v, &r, &g, &b);
    out[0] = r, out[1] = g, out[2] = b;
    break;
  }
  case 24:
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
    break;
  case 32:
    // A 32-bit texel lies in memory as blue, green, red, alpha, whereas the 24-bit case keeps red
    // first.
    out[0] = p[2], out[1] = p[1], out[2] = p[0];
    break;
  default:
    return 0;
  }
  return 1;
}

int32_t gfx_PutPixelRGB(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue, gfx_Surface* s) {
  if (!s || !s->pixels) return 0;
  const Box c = clip_of(s);
  if (x < c.x0 || y < c.y0 || x >= c.x1 || y >= c.y1) return 0;
  uint8_t* p = s->pixels + int64_t(y) * s->pitch + int64_t(x) * (s->bpp / 8);
  const auto byte = [](int32_t v) { return uint8_t(std::clamp(v, 0, 255)); };
  switch (s->bpp) {
  case 8:
    // One byte holds the mean of the channels: 90, 120 and 30 store 80.
    p[0] = uint8_t((red + green + blue) / 3);
    break;
  case 15:
  case 16: {
    const uint16_t v = uint16_t(dd_PackRGB(byte(red), byte(green), byte(blue)));
    memcpy(p, &v, 2);
    break;
  }
  case 24:
    p[0] = byte(red), p[1] = byte(green), p[2] = byte(blue);
    break;
  case 32:
    p[0] = byte(blue), p[1] = byte(green), p[2] = byte(red), p[3] = 255;
    break;
  default:
    return 0;
  }
  return 1;
}

void gfx_SetClip(int32_t x, int32_t y, int32_t w, int32_t h, gfx_Surface* s) {
  if (!s) return;
  // The rectangle is stored as given, even outside the surface; clip_of cuts it at each use.
  s->clip_x0 = x, s->clip_y0 = y;
  s->clip_x1 = x + w, s->clip_y1 = y + h;
}

void gfx_ReleaseDeviceObjects() {
  for (gfx_Surface* s : g_live) {
    if (s->locked) d8::gfx_UnlockSurface(s);
    host_D8TextureRelease(s->texture);
    host_D8SurfaceRelease(s->surface);
    // Cleared pointers and the lockable flag make later locks fail, and let gfx_FreeSurface still
    // free the record without releasing its objects twice.
    s->texture = nullptr;
    s->surface = nullptr;
    s->lockable = 0;
  }
  g_live.clear();
}

void gfx_ReleaseBackBuffer() {
  if (!gfx_ScreenSurface) return;
  host_D8SurfaceRelease(gfx_ScreenSurface->surface);
  gfx_ScreenSurface->surface = nullptr;
}

void gfx_GetBackBuffer() {
  // A surface already held is kept, so repeated calls do not take a second reference to the back
  // buffer.
  if (!gfx_ScreenSurface || gfx_ScreenSurface->surface || !dd_Device) return;
  host_D8GetBackBuffer(dd_Device, &gfx_ScreenSurface->surface);
}

} // namespace d8
