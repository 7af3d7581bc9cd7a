// Graphics surfaces. Copies between two DirectDraw surfaces go through the driver's blitter;
// memory surfaces and surfaces the driver refused are copied row by row. No globals.
#include "units/d2.v1/gfx.h"

#include <algorithm>
#include <cstring>

#include "display/io_hooks.h"
#include "engine3d/d3_types.h"
#include "platform/mem.h"
#include "units/dd_vesa/dd_pixel.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// 64 MB at most for one pixel block.
constexpr int64_t MAX_PIXEL_BYTES = int64_t(64) << 20;

// Edges are half-open: x1 and y1 lie just past the last column and row, so an area is empty when
// x1 <= x0. The 64-bit fields keep sums of 32-bit coordinates from overflowing during clipping.
struct Rect {
  int64_t x0, y0, x1, y1;
};

// Rounds up to whole bytes: 15 gives 22 / 8 = 2, the same as 16, and 24 gives 3. A depth of 0
// gives 0, which is why divisions by this value are guarded.
int32_t bytes_of(int32_t bpp) { return (bpp + 7) / 8; }

// These are the depths put_rgb has a case for. A memory surface or a wrapped raw surface of
// another depth is refused before its row size is relied on.
bool known_depth(int32_t bpp) { return bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32; }

// The clip rectangle as it holds now: cut to the surface.
Rect clip_of(const gfx_Surface* s) {
  // gfx_SetClipDd stores its edges uncut, so the cut happens here at each use. On a surface 640
  // wide, a clip of 600 to 700 becomes 600 to 640. A clip wholly outside comes back with x0 >= x1,
  // and no pixel passes it.
  Rect r = {s->clip_x0, s->clip_y0, s->clip_x1, s->clip_y1};
  if (r.x0 < 0) r.x0 = 0;
  if (r.y0 < 0) r.y0 = 0;
  if (r.x1 > s->width) r.x1 = s->width;
  if (r.y1 > s->height) r.y1 = s->height;
  return r;
}

bool inside_clip(const gfx_Surface* s, int32_t x, int32_t y) {
  Rect c = clip_of(s);
  return x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
}

// Checks nothing: pixels must be non-null and the position inside the surface. The pitch is
// signed, so with a negative one row 1 lies below row 0 in memory, as in a bottom-up frame.
uint8_t* address(const gfx_Surface* s, int32_t x, int32_t y) {
  return s->pixels + int64_t(y) * s->pitch + int64_t(x) * bytes_of(s->bpp);
}

// Puts a surface back into the lock state a caller recorded before its work. It does nothing when
// the state already matches, so it can follow any path through a copy.
void set_locked(gfx_Surface* s, int32_t locked) {
  if (locked && !s->locked) gfx_LockSurface(s);
  if (!locked && s->locked) gfx_UnlockSurface(s);
}

// Takes size, depth and pitch from the driver, whose pitch may be wider than the visible row. On
// failure the record's fields stay as they were and dd_Result holds the error.
bool read_desc(gfx_Surface* s) {
  host_DDSurfaceDesc desc;
  dd_Result = host_DDSurfaceGetSurfaceDesc(s->dds, &desc);
  if (dd_Result != HOST_DD_OK) {
    dd_Error(__FILE__, __LINE__, "host_DDSurfaceGetSurfaceDesc(s->dds, &desc)");
    return false;
  }
  s->width = desc.width;
  s->height = desc.height;
  s->bpp = uint8_t(desc.format.bit_count);
  s->pitch = desc.pitch;
  return true;
}

// Step 5 of the copy: rows of w pixels, byte for byte, no colour key. A destination row takes
// no more bytes than it has from dx on.
int32_t copy_rows(int64_t sx, int64_t sy, int64_t w, int64_t h, gfx_Surface* src, int64_t dx, int64_t dy,
                  gfx_Surface* dst) {
  // Both surfaces are left locked on return, also on the early returns; the caller must put the
  // earlier state back. A lock the driver refused shows up as null pixels, hence the test after
  // it.
  gfx_LockSurface(src);
  gfx_LockSurface(dst);
  if (!src->pixels || !dst->pixels) return 0;
  int64_t n = w * bytes_of(src->bpp);
  // Matters when the depths differ. Ten pixels of 32 bits are 40 bytes, but a 16-bit destination
  // 100 wide has only (100 - 90) * 2 = 20 bytes left from dx 90, so the row is cut to 20 and does
  // not run into the next one.
  int64_t room = (dst->width - dx) * bytes_of(dst->bpp);
  if (n > room) n = room;
  if (n <= 0) return 0;
  // memmove is used since source and destination may be the same surface, with the two spans of a
  // row overlapping.
  for (int64_t row = 0; row < h; row++)
    memmove(address(dst, int32_t(dx), int32_t(dy + row)), address(src, int32_t(sx), int32_t(sy + row)), size_t(n));
  return 1;
}

// Another's DirectDraw surface (a texture) as a temporary record for a row copy; its size and
// depth read from the driver, its clip the whole surface. Unlock it after the copy.
bool wrap_raw(host_DDSurface* dds, gfx_Surface* out) {
  *out = {};
  // The reference is borrowed: wraps marks it as not owned, and the record itself lives in the
  // caller's stack frame, so it must not go to gfx_FreeSurfaceDd.
  out->dds = dds;
  out->wraps = 1;
  if (!read_desc(out)) return false;
  out->pitch_pixels = bytes_of(out->bpp) ? out->pitch / bytes_of(out->bpp) : 0;
  out->clip_x1 = out->width;
  out->clip_y1 = out->height;
  return out->width > 0 && out->height > 0 && known_depth(out->bpp);
}

// Clipping at 0 of the copies with raw DirectDraw surfaces.
void clip_at_zero(int32_t* sx, int32_t* sy, int32_t* w, int32_t* h, int32_t* dx, int32_t* dy) {
  // Source edges come first, so sx and sy are not negative when the destination's overhang is
  // added to them. With sx 10, dx -4 and w 20 the result is sx 14, dx 0 and w 16. The width or
  // height may end at zero or below, which the callers test.
  if (*sy < 0) *h += *sy, *sy = 0;
  if (*sx < 0) *w += *sx, *sx = 0;
  if (*dx < 0) *w += *dx, *sx -= *dx, *dx = 0;
  if (*dy < 0) *h += *dy, *sy -= *dy, *dy = 0;
}

} // namespace

// Builds a record by one of four routes: around foreign memory, around a foreign DirectDraw
// surface, with a new DirectDraw surface, or with its own pixel block. The template supplies size,
// depth and clip. Each refused route frees the record and returns null, and the caller frees a
// good one with gfx_FreeSurface.
gfx_Surface* gfx_CreateSurfaceDd(const gfx_Surface* tmpl, uint32_t flags) {
  if (!tmpl) return nullptr;
  gfx_Surface* s = static_cast<gfx_Surface*>(m_alloc_debug(sizeof(gfx_Surface), "gfx:gfx_CreateSurface:s"));
  if (!s) return nullptr;
  *s = *tmpl;
  // The template may be a live surface, so its pixel pointer, lock state and blitter refusal must
  // not carry over. Its DirectDraw pointer is kept only when wrapping; otherwise the new record
  // would share a surface it does not own.
  s->pixels = nullptr;
  s->locked = 0;
  s->no_hw_blit = 0;
  s->wraps = (flags & GFX_WRAP) ? 1 : 0;
  if (!s->wraps) s->dds = nullptr;
  if (flags & GFX_SCREEN_FORMAT) s->bpp = uint8_t(dd_BitPlanes);
  // A DirectDraw surface in the screen's format takes the back buffer's; a display without
  // one (the bitmap of mode 0) gets its surfaces in memory.
  if ((flags & GFX_DIRECTDRAW) && (flags & GFX_SCREEN_FORMAT) && !dd_BackBuffer) flags &= ~uint32_t(GFX_DIRECTDRAW);

  if (s->wraps && !s->dds) {
    // Memory of someone else's, such as a display's memory frame.
    int64_t row = int64_t(bytes_of(s->bpp)) * s->width;
    // The check needs the row length without its direction. A bottom-up frame 640 wide at 16 bits
    // has pitch -1280, which passes against a row of 1280; the record keeps the negative value.
    int64_t pitch = tmpl->pitch < 0 ? -int64_t(tmpl->pitch) : tmpl->pitch;
    if (!tmpl->pixels || !known_depth(s->bpp) || s->width <= 0 || s->height <= 0 || pitch < row) {
      m_free_debug(s);
      return nullptr;
    }
    s->pixels = tmpl->pixels;
  } else if (s->wraps) {
    if (!read_desc(s)) {
      m_free_debug(s);
      return nullptr;
    }
  } else if (flags & GFX_DIRECTDRAW) {
    host_DDSurfaceDesc desc = {};
    desc.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT | HOST_DDSD_PIXELFORMAT;
    desc.caps = HOST_DDSCAPS_OFFSCREENPLAIN | ((flags & GFX_SYSTEM_MEMORY) ? uint32_t(HOST_DDSCAPS_SYSTEMMEMORY) : 0u);
    desc.width = tmpl->width;
    desc.height = tmpl->height;
    if (flags & GFX_SCREEN_FORMAT) {
      // The back buffer's whole format is taken, masks included, since the bit count alone does
      // not tell how the channels are laid out.
      dd_Result = host_DDSurfaceGetPixelFormat(dd_BackBuffer, &desc.format);
      if (dd_Result != HOST_DD_OK) {
        dd_Error(__FILE__, __LINE__, "host_DDSurfaceGetPixelFormat(dd_BackBuffer, &desc.format)");
        m_free_debug(s);
        return nullptr;
      }
    } else {
      desc.format.bit_count = s->bpp;
      if (s->bpp == 8) {
        desc.format.flags = HOST_DDPF_RGB | HOST_DDPF_PALETTEINDEXED8;
      } else if (s->bpp == 15) {
        desc.format.flags = HOST_DDPF_RGB;
        // Five bits for each channel, with the top bit unused. The 16-bit case below gives green a
        // sixth bit, which moves red up by one.
        desc.format.r_mask = 0x7C00, desc.format.g_mask = 0x03E0, desc.format.b_mask = 0x001F;
      } else if (s->bpp == 16) {
        desc.format.flags = HOST_DDPF_RGB;
        desc.format.r_mask = 0xF800, desc.format.g_mask = 0x07E0, desc.format.b_mask = 0x001F;
      }
    }
    dd_Result = host_DDCreateSurface(dd_DD, &desc, &s->dds);
    if (dd_Result != HOST_DD_OK) {
      dd_Error(__FILE__, __LINE__, "host_DDCreateSurface(dd_DD, &desc, &s->dds)");
      m_free_debug(s);
      return nullptr;
    }
    dd_SetSurfaceName(s->dds, "gfx_CreateSurface", 0);
    // The key takes effect only in blits that ask for it, through GFX_BLIT_KEYED. A failure here
    // is reported, but the surface is kept.
    dd_Result = host_DDSurfaceSetColorKey(s->dds, HOST_DDCKEY_SRCBLT, 0, 0); // black is transparent
    if (dd_Result != HOST_DD_OK) dd_Error(__FILE__, __LINE__, "host_DDSurfaceSetColorKey(s->dds, DDCKEY_SRCBLT)");
    // The driver chooses the pitch, so it has to be read back before pitch_pixels is worked out.
    // On failure the surface just created is released along with the record.
    if (!read_desc(s)) {
      host_DDSurfaceRelease(s->dds);
      m_free_debug(s);
      return nullptr;
    }
  } else {
    // Worked out in 64 bits so that a huge size cannot wrap round and slip under the limit. 4096
    // by 4096 at 32 bits is exactly 64 MB and passes; one more row is refused. Rows are packed
    // without padding.
    int64_t pitch = int64_t(bytes_of(s->bpp)) * s->width;
    if (!known_depth(s->bpp) || s->width <= 0 || s->height <= 0 || pitch * s->height > MAX_PIXEL_BYTES) {
      m_free_debug(s);
      return nullptr;
    }
    s->pitch = int32_t(pitch);
    s->pixels = static_cast<uint8_t*>(m_alloc_debug(uint32_t(pitch * s->height), "gfx:gfx_CreateSurface:s->data"));
  }
  int32_t bytes = bytes_of(s->bpp);
  // The row step in pixels, which gfx_PutPixel uses instead of the byte pitch.
  s->pitch_pixels = bytes ? s->pitch / bytes : 0;
  s->clip_x0 = 0;
  s->clip_y0 = 0;
  s->clip_x1 = tmpl->width;
  s->clip_y1 = tmpl->height;
  return s;
}

// Frees the record in each case, but the surface or pixel block only when the record owns it. What
// a wrapping record points to stays with its owner.
int32_t gfx_FreeSurfaceDd(gfx_Surface* s) {
  if (!s) return 0;
  // The unlock goes before the release, while the DirectDraw surface still exists.
  if (s->locked) gfx_UnlockSurface(s);
  if (!s->wraps) {
    if (s->dds)
      host_DDSurfaceRelease(s->dds);
    else if (s->pixels)
      m_free_debug(s->pixels);
  }
  m_free_debug(s);
  return 1;
}

// Locks are not counted: a second lock returns at once, and one unlock ends them all. For a memory
// surface only the flag changes, since its pixels can be reached at any time.
int32_t gfx_LockSurfaceDd(gfx_Surface* s) {
  if (!s) return 0;
  if (s->locked) return 1;
  if (s->dds) {
    // Outside full screen the lock also asks DirectDraw not to take its system-wide lock while the
    // pixels are held.
    uint32_t flags = dd_Mode == DD_MODE_FULLSCREEN ? uint32_t(HOST_DDLOCK_WAIT) : HOST_DDLOCK_WAIT | HOST_DDLOCK_NOSYSLOCK;
    host_DDSurfaceDesc desc;
    dd_Result = host_DDSurfaceLock(s->dds, nullptr, &desc, flags);
    if (dd_Result != HOST_DD_OK) {
      dd_Error(__FILE__, __LINE__, "host_DDSurfaceLock(s->dds, nullptr, &desc, flags)");
      // Null pixels are the only sign of a failed lock, because the flag is set and 1 returned in
      // this case too. Callers must test pixels before they draw.
      s->pixels = nullptr;
    } else {
      s->pixels = static_cast<uint8_t*>(desc.surface);
    }
  }
  s->locked = 1;
  return 1;
}

int32_t gfx_UnlockSurfaceDd(gfx_Surface* s) {
  if (!s || !s->locked) return 0;
  if (s->dds) {
    dd_Result = host_DDSurfaceUnlock(s->dds, nullptr);
    // The driver's address holds only until the unlock. Clearing it makes later pixel calls return
    // 0 and not write to a stale address. A memory surface keeps its pointer.
    s->pixels = nullptr;
  }
  s->locked = 0;
  return 1;
}

// A failure is left in dd_Result and the return value, without a dd_Error report.
int32_t gfx_GetSurfaceDesc(const gfx_Surface* s, host_DDSurfaceDesc* desc) {
  if (!s || !s->dds || !desc) return 0;
  dd_Result = host_DDSurfaceGetSurfaceDesc(s->dds, desc);
  return dd_Result == HOST_DD_OK ? 1 : 0;
}

// Clips the rectangle against both surfaces, tries the driver's blitter and falls back to rows
// where that is impossible. Returns 1 when pixels were copied, 0 when nothing was left to copy or
// the copy failed.
int32_t gfx_BlitExDd(int32_t sx_in, int32_t sy_in, int32_t w_in, int32_t h_in, gfx_Surface* src, int32_t dx_in,
                   int32_t dy_in, gfx_Surface* dst, uint32_t mode) {
  if (!src || !dst) return 0;
  int64_t sx = sx_in, sy = sy_in, w = w_in, h = h_in, dx = dx_in, dy = dy_in, d;
  Rect dc = clip_of(dst), sc = clip_of(src);
  // What the destination clip cuts off at the left or top is skipped in the source too, so the
  // picture stays in place. With a clip from 0, dx -5, sx 0 and w 20 become dx 0, sx 5 and w 15.
  if (dy < dc.y0) d = dc.y0 - dy, sy += d, dy = dc.y0, h -= d;
  if (dx < dc.x0) d = dc.x0 - dx, sx += d, dx = dc.x0, w -= d;
  // A cut at the source's left or top shortens the copy but leaves the destination where it is: sx
  // -3, w 10, dx 50 become sx 0, w 7, dx 50.
  if (sy < sc.y0) d = sc.y0 - sy, sy = sc.y0, h -= d;
  if (sx < sc.x0) d = sc.x0 - sx, sx = sc.x0, w -= d;
  // The far edges come last, since they are measured from the start positions the steps above have
  // moved.
  if (dy + h > dc.y1) h = dc.y1 - dy;
  if (sy + h > sc.y1) h = sc.y1 - sy;
  if (dx + w > dc.x1) w = dc.x1 - dx;
  if (sx + w > sc.x1) w = sc.x1 - sx;
  if (h <= 0 || w <= 0) return 0;

  // Recorded here because the two routes disturb it in opposite ways: rows need both surfaces
  // locked, the blitter needs both unlocked.
  int32_t src_locked = src->locked, dst_locked = dst->locked;
  int32_t result = 0;
  if (!src->dds || !dst->dds || src->no_hw_blit || dst->no_hw_blit) {
    result = copy_rows(sx, sy, w, h, src, dx, dy, dst);
  } else {
    gfx_UnlockSurface(src);
    gfx_UnlockSurface(dst);
    host_DDRect s_rect = {int32_t(sx), int32_t(sy), int32_t(sx + w), int32_t(sy + h)};
    host_DDRect d_rect = {int32_t(dx), int32_t(dy), int32_t(dx + w), int32_t(dy + h)};
    uint32_t flags = HOST_DDBLT_WAIT | ((mode & GFX_BLIT_KEYED) ? uint32_t(HOST_DDBLT_KEYSRC) : 0u);
    dd_Result = host_DDSurfaceBlt(dst->dds, &d_rect, src->dds, &s_rect, flags, 0);
    if (dd_Result == HOST_DD_OK) {
      result = 1;
    } else if (dd_Result == HOST_DD_ERR_UNSUPPORTED) {
      // Marks both surfaces, so a later copy with either of them goes straight to the rows without
      // asking the driver again. Row copies ignore the colour key, so GFX_BLIT_KEYED has no effect
      // from then on.
      src->no_hw_blit = 1;
      dst->no_hw_blit = 1;
      result = copy_rows(sx, sy, w, h, src, dx, dy, dst);
    }
  }
  set_locked(src, src_locked);
  set_locked(dst, dst_locked);
  return result;
}

int32_t gfx_Blit(int32_t sx, int32_t sy, int32_t width, int32_t height, gfx_Surface* src, int32_t dx, int32_t dy,
                 gfx_Surface* dst) {
  return gfx_BlitEx(sx, sy, width, height, src, dx, dy, dst, 0);
}

int32_t gfx_BlitToTexture(int32_t sx, int32_t sy, int32_t w, int32_t h, gfx_Surface* src, int32_t dx, int32_t dy,
                          host_DDSurface* dst) {
  if (!src || !dst) return 0;
  // The raw destination has no record and so no clip; it is cut at 0 here, while the right and
  // bottom edges follow from the source's clip.
  clip_at_zero(&sx, &sy, &w, &h, &dx, &dy);
  Rect sc = clip_of(src);
  if (sy + h > sc.y1) h = int32_t(sc.y1 - sy);
  if (sx + w > sc.x1) w = int32_t(sc.x1 - sx);
  if (w <= 0 || h <= 0) return 0;
  if (!src->dds || src->no_hw_blit) {
    // A memory surface (a texture form's pages): row by row into the locked texture.
    gfx_Surface t;
    // Rows are copied byte for byte without conversion, so pixels must have the same size. Depths
    // 15 and 16 count as equal, both being two bytes.
    if (!wrap_raw(dst, &t) || bytes_of(t.bpp) != bytes_of(src->bpp)) return 0;
    const int32_t r = gfx_BlitExDd(sx, sy, w, h, src, dx, dy, &t, 0);
    gfx_UnlockSurfaceDd(&t);
    return r;
  }
  // The driver does not blit from a locked surface, so the lock is lifted for the call and
  // restored after it.
  int32_t was_locked = src->locked;
  gfx_UnlockSurface(src);
  host_DDRect s_rect = {sx, sy, sx + w, sy + h};
  host_DDRect d_rect = {dx, dy, dx + w, dy + h};
  dd_Result = host_DDSurfaceBlt(dst, &d_rect, src->dds, &s_rect, HOST_DDBLT_WAIT, 0);
  set_locked(src, was_locked);
  return dd_Result == HOST_DD_OK ? 1 : 0;
}

int32_t gfx_BlitToEngineTextureDd(int32_t sx, int32_t sy, int32_t w, int32_t h, gfx_Surface* src, int32_t dx, int32_t dy,
                                  d3_ts_Texture* dst) {
  return dst ? gfx_BlitToTexture(sx, sy, w, h, src, dx, dy, dst->surf) : 0;
}

int32_t gfx_BlitTexture(int32_t sx, int32_t sy, int32_t w, int32_t h, host_DDSurface* src, int32_t dx, int32_t dy,
                        gfx_Surface* dst) {
  if (!dst) return 0;
  clip_at_zero(&sx, &sy, &w, &h, &dx, &dy);
  if (w <= 0 || h <= 0) return 0;
  if (src && dst->dds) {
    host_DDRect s_rect = {sx, sy, sx + w, sy + h};
    host_DDRect d_rect = {dx, dy, dx + w, dy + h};
    dd_Result = host_DDSurfaceBlt(dst->dds, &d_rect, src, &s_rect, HOST_DDBLT_WAIT, 0);
  } else if (src) {
    // Into a memory surface: row by row out of the locked texture.
    gfx_Surface t;
    // The mirror of gfx_BlitToTexture's memory route: here the temporary record is the source, and
    // gfx_BlitExDd cuts the copy to the texture's real size and to dst's clip.
    if (!wrap_raw(src, &t) || bytes_of(t.bpp) != bytes_of(dst->bpp)) return 0;
    const int32_t r = gfx_BlitExDd(sx, sy, w, h, &t, dx, dy, dst, 0);
    gfx_UnlockSurfaceDd(&t);
    return r;
  }
  return 1;
}

// Sets the whole surface to zero and pays no heed to the clip rectangle.
int32_t gfx_ClearSurfaceDd(gfx_Surface* s) {
  if (!s) return 0;
  int32_t was_locked = s->locked;
  if (s->dds) {
    gfx_UnlockSurface(s);
    // Without a destination rectangle the colour fill covers the whole surface. Like other blits
    // it needs the surface unlocked.
    dd_Result = host_DDSurfaceBlt(s->dds, nullptr, nullptr, nullptr, HOST_DDBLT_WAIT | HOST_DDBLT_COLORFILL, 0);
  } else if (s->pixels) {
    // Row by row: a wrapped frame may be padded or run bottom-up.
    for (int32_t row = 0; row < s->height; row++)
      memset(address(s, 0, row), 0, size_t(s->width) * size_t(bytes_of(s->bpp)));
  }
  set_locked(s, was_locked);
  return 1;
}

int32_t gfx_ClearRect(int32_t x, int32_t y, int32_t w, int32_t h, gfx_Surface* s) {
  if (!s) return 0;
  Rect c = clip_of(s);
  int64_t left = x < c.x0 ? c.x0 : x;
  int64_t top = y < 0 ? 0 : y;
  int64_t right = int64_t(x) + w, bottom = int64_t(y) + h;
  if (right > s->width - 1) right = s->width;
  if (bottom > s->height - 1) bottom = s->height;
  // Nothing left to clear counts as success. The far edges are exclusive: x 10 with w 5 clears
  // columns 10 to 14.
  if (left >= s->width || top >= s->height || left >= right || top >= bottom) return 1;
  int32_t was_locked = s->locked;
  if (s->dds) {
    gfx_UnlockSurface(s);
    host_DDRect r = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    dd_Result = host_DDSurfaceBlt(s->dds, &r, nullptr, nullptr, HOST_DDBLT_WAIT | HOST_DDBLT_COLORFILL, 0);
  } else if (s->pixels) {
    int32_t bytes = bytes_of(s->bpp);
    for (int64_t row = top; row < bottom; row++)
      memset(s->pixels + row * s->pitch + left * bytes, 0, size_t((right - left) * bytes));
  }
  set_locked(s, was_locked);
  return 1;
}

int32_t gfx_GetPixelRGBDd(int32_t x, int32_t y, const gfx_Surface* s, int32_t out[3]) {
  if (!out) return 0;
  // Zeroed before the checks, so a caller that ignores the result reads black and not stale
  // values.
  out[0] = out[1] = out[2] = 0;
  // A DirectDraw surface must be locked by the caller beforehand, as its pixels are null
  // otherwise.
  if (!s || !s->pixels || !inside_clip(s, x, y)) return 0;
  const uint8_t* p = address(s, x, y);
  if (s->bpp == 15 || s->bpp == 16) {
    uint16_t v;
    memcpy(&v, p, 2);
    dd_UnpackRGB(v, &out[0], &out[1], &out[2]);
  } else if (s->bpp == 24 || s->bpp == 32) {
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
  }
  return 1;
}

namespace {

// Writes one pixel at an address the caller has already checked. Depths without a case write
// nothing.
void put_rgb(uint8_t* p, int32_t bpp, int32_t red, int32_t green, int32_t blue) {
  switch (bpp) {
  case 8:
    *p = uint8_t((red + green + blue) / 3);
    break;
  case 15:
  case 16: {
    uint16_t v = uint16_t(dd_PackRGB(red, green, blue));
    // memcpy writes the value without requiring p to be aligned for its type.
    memcpy(p, &v, 2);
    break;
  }
  case 24:
    p[0] = uint8_t(red), p[1] = uint8_t(green), p[2] = uint8_t(blue);
    break;
  case 32: {
    uint32_t v = dd_PackRGB(red, green, blue);
    memcpy(p, &v, 4);
    break;
  }
  default:
    break;
  }
}

} // namespace

// Returns 0 without writing when the position is outside the clip or the surface has no pixels at
// hand, so callers may pass any coordinates. It does not lock the surface itself.
int32_t gfx_PutPixelRGBDd(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue, gfx_Surface* s) {
  if (!s || !s->pixels || !inside_clip(s, x, y)) return 0;
  put_rgb(address(s, x, y), s->bpp, red, green, blue);
  return 1;
}

namespace {

// dd_PackRGB of each channel alone, for the format they were made for: the packed pixel is
// the three or-ed together.
struct PackTables {
  dd_PixelFormat format{};
  bool made = false;
  uint16_t r[256], g[256], b[256];
};
PackTables pack_tables;

const PackTables& tables_for_format() {
  PackTables& t = pack_tables;
  // Made on first use and again whenever dd_Format differs from the copy kept with the tables.
  // Or-ing works because each channel has its own bits: in a 5-6-5 layout full red 0xF800, green
  // 0x07E0 and blue 0x001F join to 0xFFFF.
  if (!t.made || std::memcmp(&t.format, &dd_Format, sizeof dd_Format) != 0) {
    for (int32_t v = 0; v < 256; ++v) {
      t.r[v] = uint16_t(dd_PackRGB(v, 0, 0));
      t.g[v] = uint16_t(dd_PackRGB(0, v, 0));
      t.b[v] = uint16_t(dd_PackRGB(0, 0, v));
    }
    t.format = dd_Format;
    t.made = true;
  }
  return t;
}

} // namespace

// Writes n pixels from packed three-byte triples in the order red, green, blue, and returns how
// many landed inside the clip.
int32_t gfx_PutRowRGBDd(int32_t x, int32_t y, int32_t n, const uint8_t* rgb, gfx_Surface* s) {
  if (!s || !s->pixels || !rgb || n <= 0) return 0;
  const Rect c = clip_of(s);
  if (y < c.y0 || y >= c.y1) return 0;
  // With x -2, n 10 and a clip from 0, the range is columns 0 to 7. Reading then starts 3 * 2 = 6
  // bytes into rgb, so each column keeps its own colour, and the result is 8.
  const int64_t from = std::max<int64_t>(x, c.x0), to = std::min<int64_t>(int64_t(x) + n, c.x1);
  if (to <= from) return 0;
  if (s->bpp == 15 || s->bpp == 16) {
    const PackTables& t = tables_for_format();
    uint8_t* p = address(s, int32_t(from), y);
    // The clip and format are settled once for the row, so the loop needs only three table reads
    // for each pixel, not a dd_PackRGB call.
    for (const uint8_t* v = rgb + 3 * (from - x); v < rgb + 3 * (to - x); v += 3, p += 2) {
      const uint16_t px = uint16_t(t.r[v[0]] | t.g[v[1]] | t.b[v[2]]);
      memcpy(p, &px, 2);
    }
  } else {
    for (int64_t col = from; col < to; ++col) {
      const uint8_t* v = rgb + 3 * (col - x);
      put_rgb(address(s, int32_t(col), y), s->bpp, v[0], v[1], v[2]);
    }
  }
  return int32_t(to - from);
}

// No checks at all: the surface must be locked, the position inside it and the pixels two bytes
// wide, since two bytes are written whatever the depth. gfx_PutPixelClipped tests these first.
int32_t gfx_PutPixel(int32_t x, int32_t y, uint16_t value, gfx_Surface* s) {
  memcpy(s->pixels + (int64_t(x) + int64_t(y) * s->pitch_pixels) * bytes_of(s->bpp), &value, 2);
  return 1;
}

int32_t gfx_PutPixelClipped(int32_t x, int32_t y, uint16_t value, gfx_Surface* s) {
  if (!s || !s->pixels || !inside_clip(s, x, y) || bytes_of(s->bpp) != 2) return 0;
  return gfx_PutPixel(x, y, value, s);
}

// Draws a one-pixel outline, not a filled area. Each pixel is clipped on its own by
// gfx_PutPixelRGB, so a frame partly off the surface shows its visible part. With w or h 1 the
// opposite sides coincide.
void gfx_DrawRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t red, int32_t green, int32_t blue,
                  gfx_Surface* s) {
  if (w < 1 || h < 1) return;
  for (int32_t row = y; row < y + h; row++) {
    gfx_PutPixelRGB(x, row, red, green, blue, s);
    gfx_PutPixelRGB(x + w - 1, row, red, green, blue, s);
  }
  for (int32_t col = x; col < x + w; col++) {
    gfx_PutPixelRGB(col, y, red, green, blue, s);
    gfx_PutPixelRGB(col, y + h - 1, red, green, blue, s);
  }
}

void gfx_SetClipDd(int32_t x, int32_t y, int32_t w, int32_t h, gfx_Surface* s) {
  if (!s) return;
  // The edges are stored as given, even outside the surface; clip_of cuts them when they are used.
  s->clip_x0 = x;
  s->clip_y0 = y;
  s->clip_x1 = x + w;
  s->clip_y1 = y + h;
}

int32_t gfx_GetLevelDescDd(const gfx_Surface*, gfx_LevelDesc*) { return 0; } // no texture levels here

// The public names: the bodies of io_Hook.
gfx_Surface* gfx_CreateSurface(const gfx_Surface* tmpl, uint32_t flags) { return io_Hook.gfx_CreateSurface(tmpl, flags); }
// Calls by a public name inside the bodies above, such as the locks in copy_rows, come through
// here as well, so a body swapped in io_Hook also serves them. The calls ending in Dd go directly
// to the bodies above.
int32_t gfx_FreeSurface(gfx_Surface* s) { return io_Hook.gfx_FreeSurface(s); }
int32_t gfx_LockSurface(gfx_Surface* s) { return io_Hook.gfx_LockSurface(s); }
int32_t gfx_UnlockSurface(gfx_Surface* s) { return io_Hook.gfx_UnlockSurface(s); }
int32_t gfx_GetLevelDesc(const gfx_Surface* s, gfx_LevelDesc* out) { return io_Hook.gfx_GetLevelDesc(s, out); }
int32_t gfx_BlitEx(int32_t sx, int32_t sy, int32_t w, int32_t h, gfx_Surface* src, int32_t dx, int32_t dy,
                   gfx_Surface* dst, uint32_t mode) {
  return io_Hook.gfx_BlitEx(sx, sy, w, h, src, dx, dy, dst, mode);
}
int32_t gfx_ClearSurface(gfx_Surface* s) { return io_Hook.gfx_ClearSurface(s); }
int32_t gfx_BlitToEngineTexture(int32_t sx, int32_t sy, int32_t w, int32_t h, gfx_Surface* src, int32_t dx, int32_t dy,
                                d3_ts_Texture* dst) {
  return io_Hook.gfx_BlitToEngineTexture(sx, sy, w, h, src, dx, dy, dst);
}
int32_t gfx_GetPixelRGB(int32_t x, int32_t y, const gfx_Surface* s, int32_t out[3]) {
  return io_Hook.gfx_GetPixelRGB(x, y, s, out);
}
int32_t gfx_PutPixelRGB(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue, gfx_Surface* s) {
  return io_Hook.gfx_PutPixelRGB(x, y, red, green, blue, s);
}
void gfx_SetClip(int32_t x, int32_t y, int32_t w, int32_t h, gfx_Surface* s) { io_Hook.gfx_SetClip(x, y, w, h, s); }
