// Shape drawing. Run-coded rows are found through the row table, so shapes crossing the top
// or bottom clip edge cost nothing per pixel; only shapes crossing the left or right edge take
// the clipped loop. Opaque runs are combined a pixel pair at a time as 32-bit words.
#include "display/shp_draw.h"

#include <algorithm>
#include <cstdio>

#include "display/io_hooks.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_pixel.h"

namespace {

// Lies outside the 0 to 5 range of the SHP_MODE values, so it does not collide with any of them.
constexpr int MODE_GREY = 100; // internal: grey look of shp_ShowShapeGrey

// x1 and y1 are exclusive. Once target_clip has filled it, every pixel inside lies on the surface.
struct Clip {
  int32_t x0, y0, x1, y1;
};

// The clip window cut to the target; false when the target cannot be drawn into.
bool target_clip(const gfx_Surface* t, Clip* c) {
  // The loops write two-byte pixels, so surfaces of other depths are refused.
  if (!t || !t->pixels || (t->bpp != 16 && t->bpp != 15)) return false;
  c->x0 = std::max(shp_ClipWindow.x0, 0);
  c->y0 = std::max(shp_ClipWindow.y0, 0);
  c->x1 = std::min(shp_ClipWindow.x1, t->width);
  c->y1 = std::min(shp_ClipWindow.y1, t->height);
  // An empty intersection also counts as not drawable, so callers can rely on at least one pixel.
  // A window of 0 to 32767 on a surface 640 wide becomes 0 to 640.
  return c->x0 < c->x1 && c->y0 < c->y1;
}

uint16_t grey_of(uint16_t p) {
  int32_t r, g, b;
  dd_UnpackRGB(p, &r, &g, &b);
  // The weights add up to 99, so white at 255 comes out as 252.
  int32_t v = (20 * r + 59 * g + 20 * b) / 100; // 0.2, 0.59, 0.2 truncated
  return uint16_t(dd_PackRGB(v, v, v));
}

// A run's bytes copied inline: runs are a few pixels long, too short to pay for a memcpy call.
// Copies that overlap write the same bytes twice.
inline void copy_run(uint8_t* d, const uint8_t* s, size_t b) {
  if (b >= 16) {
    // The loop leaves 1 to 16 bytes, and the last copy ends exactly at the end of the run. For 20
    // bytes it writes 0 to 15, then 4 to 19. Source and target must not overlap each other.
    for (; b > 16; b -= 16, d += 16, s += 16) memcpy(d, s, 16);
    memcpy(d + b - 16, s + b - 16, 16);
  } else if (b >= 8) {
    // Two 8-byte pieces cover 8 to 15 bytes: with 10 they are bytes 0 to 7 and 2 to 9.
    uint64_t u, v;
    memcpy(&u, s, 8), memcpy(&v, s + b - 8, 8);
    memcpy(d, &u, 8), memcpy(d + b - 8, &v, 8);
  } else if (b >= 4) {
    uint32_t u, v;
    memcpy(&u, s, 4), memcpy(&v, s + b - 4, 4);
    memcpy(d, &u, 4), memcpy(d + b - 4, &v, 4);
  } else if (b) {
    // Pixels are two bytes wide, so b is even and can only be 2 here.
    memcpy(d, s, 2);
  }
}

// n pixels of one run in mode M: an odd first pixel alone, then pairs.
template <int M>
inline void combine(uint8_t* d, const uint8_t* s, uint32_t n) {
  if constexpr (M == SHP_MODE_COPY) {
    copy_run(d, s, size_t(n) * 2);
  } else if constexpr (M == SHP_MODE_BRIGHT || M == MODE_GREY) {
    // Table lookup and grey conversion need each pixel by itself, so these modes do not work in
    // pairs.
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t v;
      if constexpr (M == MODE_GREY)
        memcpy(&v, s + 2 * i, 2);
      else
        memcpy(&v, d + 2 * i, 2);
      // Grey converts the source pixel. Bright lightens the pixel already on the target, and the
      // shape serves only as a stencil.
      v = M == MODE_GREY ? grey_of(v) : shp_LightTab[v];
      memcpy(d + 2 * i, &v, 2);
    }
  } else {
    const uint32_t mask = shp_HalfMask, solid = shp_SolidColour;
    if (n & 1) {
      uint16_t t;
      memcpy(&t, d, 2);
      if constexpr (M == SHP_MODE_BLEND) {
        uint16_t v;
        memcpy(&v, s, 2);
        // The source was halved when the bank was converted, so the two halves cannot carry into
        // the next channel: in 5-6-5 the largest sum is 0x7bef + 0x7bef = 0xf7de.
        t = uint16_t(((t >> 1) & mask) + v);
        s += 2;
      }
      if constexpr (M == SHP_MODE_SHADOW) t = uint16_t((t >> 1) & mask);
      if constexpr (M == SHP_MODE_SOLID) t = uint16_t(solid);
      memcpy(d, &t, 2);
      d += 2, --n;
    }
    // The source is read only where the mode needs it (modes 2 and 5 pass over it).
    for (; n; n -= 2, d += 4) {
      uint32_t t;
      memcpy(&t, d, 4);
      if constexpr (M == SHP_MODE_BLEND) {
        uint32_t v;
        memcpy(&v, s, 4);
        // The shift moves the lowest bit of the upper pixel into the lower one; the doubled mask
        // clears it, so both pixels stay independent.
        t = ((t >> 1) & mask) + v;
        s += 4;
      }
      // Shadow never touches s, which lets shp_DarkenRectDd pass a null source.
      if constexpr (M == SHP_MODE_SHADOW) t = (t >> 1) & mask;
      if constexpr (M == SHP_MODE_SOLID) t = solid;
      memcpy(d, &t, 4);
    }
  }
}

// The run-coded 16-bit loop; CLIPPED writes only the columns inside the window.
template <int M, bool CLIPPED>
void runs16(const uint8_t* shape, int32_t x, int32_t y, const gfx_Surface* t, const Clip& c) {
  int32_t w = shp_ShapeWidth(reinterpret_cast<const shp_Shape*>(shape));
  int32_t h = shp_ShapeHeight(reinterpret_cast<const shp_Shape*>(shape));
  // Shapes entirely above or below the window leave shp_LastWidth and shp_LastHeight as they were.
  if (y + h <= c.y0 || y >= c.y1) return;
  // Hidden rows are skipped by index: at y = -3 with the window starting at 0, drawing begins with
  // row 3.
  int32_t r0 = std::max(0, c.y0 - y), r1 = std::min(h, c.y1 - y);
  shp_LastWidth = w, shp_LastHeight = h;
  uint32_t rows = shp_Get32(shape, SHP_S_ROWS);
  for (int32_t r = r0; r < r1; ++r) {
    const uint8_t* p = shape + shp_Get32(shape, rows + 4 * uint32_t(r));
    uint32_t n = shp_Get32(p, 0);
    p += 4;
    uint8_t* row = t->pixels + int64_t(y + r) * t->pitch;
    int64_t col = x;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t skip = shp_Get32(p, 0), count = shp_Get32(p, 4);
      p += 8;
      col += skip / 2;
      if constexpr (CLIPPED) {
        // A run of 8 pixels starting at column -2 in a window from 0 is cut to columns 0 to 5, and
        // its source begins 2 pixels further on.
        int64_t lo = std::max<int64_t>(col, c.x0), hi = std::min<int64_t>(col + count, c.x1);
        if (lo < hi) combine<M>(row + lo * 2, p + (lo - col) * 2, uint32_t(hi - lo));
      } else {
        // No column is tested here. This relies on draw() having placed the full width inside the
        // window and on the runs of a checked shape not exceeding that width.
        combine<M>(row + col * 2, p, count);
      }
      // Moves past the whole run, including pixels that were clipped away, because the next run
      // header follows them.
      p += size_t(count) * 2;
      col += count;
    }
  }
}

template <int M>
void runs16_any(const uint8_t* shape, int32_t x, int32_t y, const gfx_Surface* t, const Clip& c, bool clipped) {
  // Turns the run-time flag into a template argument, so the test is made once per shape and not
  // once per run.
  if (clipped)
    runs16<M, true>(shape, x, y, t, c);
  else
    runs16<M, false>(shape, x, y, t, c);
}

// 8-bit shapes through the palette table (skips count pixels); drawn as copies.
void runs8(const uint8_t* shape, int32_t x, int32_t y, const gfx_Surface* t, const Clip& c) {
  int32_t w = shp_ShapeWidth(reinterpret_cast<const shp_Shape*>(shape));
  int32_t h = shp_ShapeHeight(reinterpret_cast<const shp_Shape*>(shape));
  if (y + h <= c.y0 || y >= c.y1) return;
  int32_t r0 = std::max(0, c.y0 - y), r1 = std::min(h, c.y1 - y);
  shp_LastWidth = w, shp_LastHeight = h;
  uint32_t rows = shp_Get32(shape, SHP_S_ROWS);
  for (int32_t r = r0; r < r1; ++r) {
    const uint8_t* p = shape + shp_Get32(shape, rows + 4 * uint32_t(r));
    uint32_t n = shp_Get32(p, 0);
    p += 4;
    uint8_t* row = t->pixels + int64_t(y + r) * t->pitch;
    int64_t col = x;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t skip = shp_Get32(p, 0), count = shp_Get32(p, 4);
      p += 8;
      // One byte is one pixel here, so the skip needs no division as it does in runs16.
      col += skip;
      int64_t lo = std::max<int64_t>(col, c.x0), hi = std::min<int64_t>(col + count, c.x1);
      for (int64_t k = lo; k < hi; ++k) memcpy(row + k * 2, &shp_PaletteTable[p[k - col]], 2);
      p += count;
      col += count;
    }
  }
}

// Raw 16-bit shapes: 0 is transparent; modes 0, 2 and 3 only.
int32_t raw16(const uint8_t* shape, int32_t x, int32_t y, const gfx_Surface* t, const Clip& c, int32_t mode) {
  int32_t w = shp_ShapeWidth(reinterpret_cast<const shp_Shape*>(shape));
  int32_t h = shp_ShapeHeight(reinterpret_cast<const shp_Shape*>(shape));
  int64_t cx0 = std::max<int64_t>(x, c.x0), cx1 = std::min<int64_t>(int64_t(x) + w, c.x1);
  int64_t cy0 = std::max<int64_t>(y, c.y0), cy1 = std::min<int64_t>(int64_t(y) + h, c.y1);
  // Set before the visibility test, so unlike in runs16 the size is recorded even for a shape that
  // lies outside the window.
  shp_LastWidth = w, shp_LastHeight = h;
  if (cx0 >= cx1 || cy0 >= cy1) return 1;
  // Other modes, and bright without a light table, draw nothing but still report 1.
  if (mode != SHP_MODE_COPY && mode != SHP_MODE_SHADOW && (mode != SHP_MODE_BRIGHT || !shp_LightTab)) return 1;
  for (int64_t r = cy0; r < cy1; ++r) {
    // Raw rows are packed without padding. For a shape 10 wide at x = -2 in a window from 0, row 1
    // starts (10 + 2) * 2 = 24 bytes into the data.
    const uint8_t* src = shape + SHP_S_DATA + ((r - y) * w + (cx0 - x)) * 2;
    uint8_t* dst = t->pixels + r * t->pitch + cx0 * 2;
    for (int64_t k = cx0; k < cx1; ++k, src += 2, dst += 2) {
      uint16_t v, d;
      memcpy(&v, src, 2);
      if (!v) continue;
      memcpy(&d, dst, 2);
      // In shadow and bright mode the source only selects which target pixels change; its colour
      // is not used.
      d = mode == SHP_MODE_COPY ? v : mode == SHP_MODE_SHADOW ? uint16_t((d >> 1) & shp_HalfMask) : shp_LightTab[d];
      memcpy(dst, &d, 2);
    }
  }
  return 1;
}

int32_t draw(int32_t x, int32_t y, gfx_Surface* t, const shp_Shape* shape, int32_t mode) {
  Clip c;
  if (!shape || !target_clip(t, &c)) return 0;
  const uint8_t* s = shp_Bytes(shape);
  uint8_t enc = shp_ShapeEncoding(shape);
  // Raw shapes have no row table, so they must branch off before any run loop is reached.
  if (int32_t(shp_Get32(s, SHP_S_RUNS)) == -1) {
    if (enc == SHP_FORMAT_16) return raw16(s, x, y, t, c, mode);
    return enc == SHP_FORMAT_24 ? 1 : 0;
  }
  int32_t w = shp_ShapeWidth(shape);
  // Only a quick rejection to the left and right. A shape that just touches an edge gets through
  // and the clipped loop then writes nothing. Rows are checked in the loops, so a shape above or
  // below the window still returns 1.
  if (x > c.x1 || int64_t(x) + w < c.x0) return 0;
  if (enc == SHP_FORMAT_8) {
    runs8(s, x, y, t, c);
    return 1;
  }
  if (enc != SHP_FORMAT_16) return enc == SHP_FORMAT_24 ? 1 : 0;
  // The fast loop is taken only when the full width fits between the window's left and right
  // edges.
  bool clipped = !(x >= c.x0 && int64_t(x) + w <= c.x1);
  switch (mode) {
  case SHP_MODE_BLEND:
  case SHP_MODE_BLEND2:
    runs16_any<SHP_MODE_BLEND>(s, x, y, t, c, clipped);
    break;
  case SHP_MODE_SHADOW:
    runs16_any<SHP_MODE_SHADOW>(s, x, y, t, c, clipped);
    break;
  case SHP_MODE_BRIGHT:
    // Without the light table nothing is drawn, as the lookup would go through a null pointer; the
    // result is still 1.
    if (shp_LightTab) runs16_any<SHP_MODE_BRIGHT>(s, x, y, t, c, clipped);
    break;
  case SHP_MODE_SOLID:
    runs16_any<SHP_MODE_SOLID>(s, x, y, t, c, clipped);
    break;
  case MODE_GREY:
    runs16_any<MODE_GREY>(s, x, y, t, c, clipped);
    break;
  // Any mode value not listed above is drawn as a plain copy.
  default:
    runs16_any<SHP_MODE_COPY>(s, x, y, t, c, clipped);
    break;
  }
  return 1;
}

const shp_Shape* bank_shape(const shp_Bank* bank, uint8_t n) {
  if (!bank) return nullptr;
  if (n >= shp_BankCount(bank)) {
    char text[128];
    char name[33];
    memcpy(name, shp_Bytes(bank) + SHP_B_NAME, 32);
    // The name field may fill all 32 bytes without a terminator, so one is added before it is
    // printed.
    name[32] = 0;
    snprintf(text, sizeof text, "shp_ShowShapeFromBank:Shapenr is invalidate! Bank:%s", name); // not shown
    return nullptr;
  }
  return shp_GetShape(bank, n);
}

} // namespace

// The mode stored in the shape decides how it is combined; the variants below replace it with a
// fixed one.
int32_t shp_DrawShape(int32_t x, int32_t y, gfx_Surface* target, const shp_Shape* shape) {
  return shape ? draw(x, y, target, shape, shp_ShapeMode(shape)) : 0;
}

int32_t shp_ShowShapeFromBankDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  const shp_Shape* s = bank_shape(bank, n);
  return s ? draw(x, y, target, s, shp_ShapeMode(s)) : 0;
}

// The mode is handed to the loop instead of being written into the bank for the call.
int32_t shp_ShowShapeShadowDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  const shp_Shape* s = bank_shape(bank, n);
  return s ? draw(x, y, target, s, SHP_MODE_SHADOW) : 0;
}

int32_t shp_ShowShapeBrightDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  const shp_Shape* s = bank_shape(bank, n);
  return s ? draw(x, y, target, s, SHP_MODE_BRIGHT) : 0;
}

int32_t shp_ShowShapeSolidDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  const shp_Shape* s = bank_shape(bank, n);
  return s ? draw(x, y, target, s, SHP_MODE_SOLID) : 0;
}

int32_t shp_ShowShapeGreyDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  const shp_Shape* s = bank_shape(bank, n);
  // Only the 16-bit run loop knows the grey mode: raw16 would draw nothing and runs8 would copy in
  // full colour, so both are refused here.
  if (!s || shp_ShapeEncoding(s) != SHP_FORMAT_16 || int32_t(shp_Get32(s, SHP_S_RUNS)) == -1) return 0;
  return draw(x, y, target, s, MODE_GREY);
}

// Shrinks by taking every k-th row and column, with k = -scale, and no averaging: scale -2 turns a
// 20 by 10 shape into 10 by 5.
int32_t shp_ShowShapeScaledDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n, int8_t scale,
                            int32_t bright) {
  const shp_Shape* shape = bank_shape(bank, n);
  Clip c;
  // Scales of -1, 0 and above are refused, so k is at least 2 and the divisions below are sound.
  if (!shape || scale > -2 || !target_clip(target, &c)) return 0;
  if (shp_ShapeEncoding(shape) != SHP_FORMAT_16 || int32_t(shp_Get32(shape, SHP_S_RUNS)) == -1) return 0;
  if (bright && !shp_LightTab) return 0;
  const uint8_t* s = shp_Bytes(shape);
  int32_t k = -scale, w = shp_ShapeWidth(shape), h = shp_ShapeHeight(shape);
  if (x + w / k > c.x1 || x + w < c.x0) return 0;
  uint32_t rows = shp_Get32(s, SHP_S_ROWS);
  for (int32_t r = 0; r < h; r += k) {
    int32_t ty = y + r / k;
    // Target rows rise with r, so rows above the window are passed over and the first one below it
    // ends the loop.
    if (ty < c.y0) continue;
    if (ty >= c.y1) break;
    const uint8_t* p = s + shp_Get32(s, rows + 4 * uint32_t(r));
    uint32_t runs = shp_Get32(p, 0);
    p += 4;
    uint8_t* row = target->pixels + int64_t(ty) * target->pitch;
    int64_t col = 0; // source column; the remainder carries from run to run
    for (uint32_t i = 0; i < runs; ++i) {
      uint32_t skip = shp_Get32(p, 0), count = shp_Get32(p, 4);
      p += 8;
      col += skip / 2;
      for (uint32_t j = 0; j < count; ++j) {
        int64_t sc = col + j;
        // The test uses the column within the shape, not within the run, so picked columns line up
        // from row to row. With k = 2, a run over columns 3 to 6 yields 4 and 6, drawn at x + 2
        // and x + 3.
        if (sc % k) continue;
        int64_t tx = x + sc / k;
        if (tx < c.x0 || tx >= c.x1) continue;
        uint16_t v;
        memcpy(&v, p + 2 * j, 2);
        // Lightens the shape's own pixel, whereas shp_ShowShapeBrightDd lightens the target
        // beneath the shape.
        if (bright) v = shp_LightTab[v];
        memcpy(row + tx * 2, &v, 2);
      }
      p += size_t(count) * 2;
      col += count;
    }
  }
  shp_LastWidth = w / k, shp_LastHeight = h / k;
  return 1;
}

void shp_DarkenRectDd(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* target) {
  Clip c;
  if (!target_clip(target, &c)) return;
  int64_t x0 = std::max<int64_t>(x, c.x0), x1 = std::min<int64_t>(int64_t(x) + width, c.x1);
  int64_t y0 = std::max<int64_t>(y, c.y0), y1 = std::min<int64_t>(int64_t(y) + height, c.y1);
  // A zero or negative width or height ends up here as well, before the unsigned cast of the
  // length below.
  if (x0 >= x1 || y0 >= y1) return;
  for (int64_t r = y0; r < y1; ++r)
    combine<SHP_MODE_SHADOW>(target->pixels + r * target->pitch + x0 * 2, nullptr, uint32_t(x1 - x0));
}

// This function and the ones after it only forward to io_Hook, where the drawing routine can be
// exchanged; the Dd versions above have matching parameters.
int32_t shp_ShowShapeFromBank(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  return io_Hook.shp_ShowShapeFromBank(x, y, target, bank, n);
}
int32_t shp_ShowShapeShadow(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  return io_Hook.shp_ShowShapeShadow(x, y, target, bank, n);
}
int32_t shp_ShowShapeBright(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  return io_Hook.shp_ShowShapeBright(x, y, target, bank, n);
}
int32_t shp_ShowShapeSolid(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  return io_Hook.shp_ShowShapeSolid(x, y, target, bank, n);
}
int32_t shp_ShowShapeGrey(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  return io_Hook.shp_ShowShapeGrey(x, y, target, bank, n);
}
int32_t shp_ShowShapeScaled(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n, int8_t scale,
                            int32_t bright) {
  return io_Hook.shp_ShowShapeScaled(x, y, target, bank, n, scale, bright);
}
void shp_DarkenRect(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* target) {
  io_Hook.shp_DarkenRect(x, y, width, height, target);
}
