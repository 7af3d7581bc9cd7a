// The software fills: the shared 16.16 triangle scan converter with its footprint and
// silhouette spans, and the floor-tile compositor with its SSE2 path. Steps and positions are
// kept in 64 bits and every span is clamped to its row, so a nearly flat edge of scene geometry
// cannot place a span outside the grid or the texture.
#include "render3d/d3_raster.h"

#include <cmath>
#include <cstring>

#include "engine3d/d3sm.h"
#include "units/dd_vesa/dd_vesa.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Fills triangles and blends tiles on the processor. The triangle fillers convert their corners to
// 16.16 in g_scan; scan_triangle then splits the shape at its middle corner, and run_rows walks
// the left and right edges row by row, handing spans to the filler's callback. Since g_scan is
// shared, one fill has to end before the next begins. The tile compositor is separate: it reads
// the d3_fl_ globals, which must be set first, and turns four weighted sources into pixels through
// d3_fl_ChannelTable.
int32_t d3_fl_TexelStep = 4;
int32_t d3_fl_WeightStride = 0;
int32_t d3_fl_SourceStride = 0;
// Starts at 0, so a tile composed before these values are set writes no pixels.
int32_t d3_fl_TexelsPerRow = 0;
int32_t d3_fl_DestStride = 0;
uint32_t d3_fl_ChannelTable[3][256];

namespace {

// Rounds 16.16 up to a whole number: 1.5 (0x18000) gives 2, while exactly 1.0 stays 1. Using it
// for both ends of a span makes the start inclusive and the end exclusive, so triangles sharing an
// edge do not both fill its cells.
int64_t ceil16(int64_t v) { return (v + 0xFFFF) >> 16; }

// One side of the triangle, held at the row being drawn; run_rows moves x and a on by their steps.
struct Edge {
  int64_t x, step;   // 16.16
  int64_t a, astep;  // attribute, 16.16
  // Indices into the arrays of Scan; part two starts its new edge from the corner where the
  // shorter one ended.
  int32_t from, to;  // vertex indices
};

// The scan converter's state: the vertices in the taken order, the edges, the rows.
struct Scan {
  int64_t x[3], y[3], a[3];
  Edge left, right;
  // Also the lowest position a top corner may have; see scan_triangle.
  int32_t limit; // cells or pixels a side
} g_scan;

// Change per row of an edge that covers d over the height dy. Below one row the quotient goes
// through a reciprocal: d 32768 over dy 32768 gives r 32768, and (32768 * 32768) >> 14 is 65536,
// one unit per row.
int64_t edge_step(int64_t d, int64_t dy) {
  if (dy <= 0) return 0; // an edge without height draws nothing
  if (dy >= 65536) return (d * 65536) / dy;
  const int64_t r = (int64_t(1) << 30) / dy;
  return (d * r) >> 14;
}

void set_edge(Edge& e, int32_t from, int32_t to) {
  const Scan& s = g_scan;
  const int64_t dy = s.y[to] - s.y[from];
  // Distance from the corner down to the first whole row. A corner at y 2.25 starts on row 3, so x
  // and a are moved on by 0.75 of a step; without this the edge would be drawn shifted.
  const int64_t pre = (ceil16(s.y[from]) << 16) - s.y[from];
  e.from = from;
  e.to = to;
  e.step = edge_step(s.x[to] - s.x[from], dy);
  e.x = s.x[from] + ((pre * e.step) >> 16);
  e.astep = edge_step(s.a[to] - s.a[from], dy);
  e.a = s.a[from] + ((pre * e.astep) >> 16);
}

// Rows of one part: proc(row, left, count, left edge) for every row; the row count.
template <class Proc>
void run_rows(int64_t first, int64_t end, Proc&& proc) {
  // The edges advance in g_scan itself, so the side that does not end at the middle corner carries
  // on into part two where part one left it. The count passed on can be 0 or negative, and the
  // callback must deal with that.
  Scan& s = g_scan;
  for (int64_t row = first; row < end; ++row) {
    const int64_t l = ceil16(s.left.x);
    proc(row, l, ceil16(s.right.x) - l, s.left);
    s.left.x += s.left.step;
    s.left.a += s.left.astep;
    s.right.x += s.right.step;
  }
}

// The two parts of the triangle in g_scan: part(first row, end row, is part one).
template <class Part>
void scan_triangle(Part&& part) {
  Scan& s = g_scan;
  const int64_t limit = int64_t(s.limit) << 16;
  int32_t t = -1;
  int64_t best = limit;
  // Finds the top corner; among corners of equal height the last index wins. If all lie below the
  // limit, t stays -1 and nothing is drawn.
  for (int32_t i = 0; i < 3; ++i)
    if (s.y[i] <= best) {
      best = s.y[i];
      t = i;
    }
  if (t < 0) return;
  const int32_t nx = (t + 1) % 3, pv = (t + 2) % 3;
  // A level top edge has two top corners, so both sides run down to the one remaining corner and
  // there is no part two. With corners (0,0), (4,0), (0,4), t is 1, the left side runs from corner
  // 0 to 2 and the right side from 1 to 2.
  if (s.y[nx] == s.y[t]) {
    set_edge(s.left, t, pv);
    set_edge(s.right, nx, pv);
  } else if (s.y[pv] == s.y[t]) {
    set_edge(s.left, pv, nx);
    set_edge(s.right, t, nx);
  } else {
    set_edge(s.left, t, pv);
    set_edge(s.right, t, nx);
  }
  // Catches the triangle whose three corners are all at one height.
  if (s.y[s.left.to] - s.y[s.left.from] <= 0 || s.y[s.right.to] - s.y[s.right.from] <= 0) return;
  const int64_t yl = s.y[s.left.to], yr = s.y[s.right.to];
  const int64_t r0 = ceil16(s.y[t]), mid = ceil16(yl < yr ? yl : yr);
  part(r0, mid, true);
  if (yl == yr) return;
  int64_t end;
  // The side that ended first is replaced by the edge from its end to the other side's end; the
  // longer side is left untouched, as setting it again would lose its position.
  if (yl < yr) {
    set_edge(s.left, s.left.to, s.right.to);
    end = ceil16(yr);
  } else {
    set_edge(s.right, s.right.to, s.left.to);
    end = ceil16(yl);
  }
  part(mid, end, false);
}

// Orientation and 16.16 conversion of three corners; false when the corners are reversed.
bool take_order(const float* xy, int32_t order[3]) {
  // Cross product of the two edges from corner 0. Corners (0,0), (4,0), (0,4) give 16 and keep
  // their order; a negative value reverses it to 2, 1, 0, so that scan_triangle's left side really
  // lies left. Zero area counts as forward.
  const float c = (xy[2] - xy[0]) * (xy[5] - xy[1]) - (xy[3] - xy[1]) * (xy[4] - xy[0]);
  const bool forward = c >= 0.0f;
  for (int32_t i = 0; i < 3; ++i) order[i] = forward ? i : 2 - i;
  return forward;
}

// A span clamped to 0..limit - 1: its start and count (0 when nothing is left).
void clamp_span(int64_t& from, int64_t& count, int64_t limit) {
  // Cells cut off on the left also shorten the span: from -3 with count 5 becomes from 0 with
  // count 2.
  if (from < 0) {
    count += from;
    from = 0;
  }
  if (from + count > limit) count = limit - from;
  if (count < 0) count = 0;
}

// What one footprint fill hands to its span writers. The arrays belong to the caller.
struct Footprint {
  uint8_t* heights;
  d3sm_Cell* cells;
  int64_t n;
  int32_t margin;
  // Height change per cell along x, 16.16; it is the same on every row because the triangle is
  // flat.
  int32_t gradient;
  uint8_t value;
  bool write_heights, write_cells;
  // Set once the first non-empty row of part one is drawn, so the margin above the triangle is
  // added once.
  bool top_done;
};

// Writes the terrain byte alone; the other members of the cell keep their values.
void cell_span(const Footprint& f, int64_t row, int64_t from, int64_t count) {
  if (row < 0 || row >= f.n) return;
  clamp_span(from, count, f.n);
  d3sm_Cell* c = f.cells + row * f.n + from;
  for (int64_t i = 0; i < count; ++i) c[i].terrain = f.value;
}

// The heights of one span: the accumulator keeps the integer part in its low half and adds
// the rotated step with the carry of the last add, as the fill always did.
void height_span(const Footprint& f, int64_t row, int64_t left, int64_t count, const Edge& e) {
  int64_t from = left, n = count;
  // Height at the first whole cell: the edge's height plus the gradient over the fraction of a
  // cell between the exact edge and that cell.
  const int32_t h = int32_t(e.a + ((((left << 16) - e.x) * int64_t(f.gradient)) >> 16));
  auto rot = [](uint32_t v) { return (v << 16) | (v >> 16); };
  // Rotated, the fraction sits in the high half, so its overflow leaves as the carry and reaches
  // the whole part at the next add. Starting at 5.5 with a step of 0.5, the bytes written are 5,
  // 5, 6.
  uint32_t acc = rot(uint32_t(h)), step = rot(uint32_t(f.gradient)), carry = 0;
  // Cells left of the grid still step the accumulator.
  if (from < 0) {
    for (int64_t i = from; i < 0 && i < from + n; ++i) {
      const uint64_t s = uint64_t(acc) + step + carry;
      acc = uint32_t(s);
      carry = uint32_t(s >> 32);
    }
  }
  clamp_span(from, n, f.n);
  if (row < 0 || row >= f.n) return;
  uint8_t* p = f.heights + row * f.n + from;
  for (int64_t i = 0; i < n; ++i) {
    p[i] = uint8_t(acc);
    const uint64_t s = uint64_t(acc) + step + carry;
    acc = uint32_t(s);
    carry = uint32_t(s >> 32);
  }
}

// Holds the gradient within 32 bits before converting, because converting a double outside the
// range is undefined in C++; NaN becomes 0.
int32_t round_gradient(double g) {
  if (!(g > -2147483648.0)) return g != g ? 0 : INT32_MIN;
  if (g >= 2147483647.0) return INT32_MAX;
  return int32_t(std::nearbyint(g));
}

// Accepts 0 up to but not including limit, plus negatives so small that they truncate to 0. NaN
// fails the comparison and is refused.
bool to_fixed(float v, int64_t limit, int64_t* out) {
  const double f = 65536.0 * double(v);
  if (!(f > -1.0 && f < double(limit) * 65536.0)) return false;
  *out = int64_t(f);
  return true;
}

} // namespace

void d3sm_FillFootprint(const float* xy, const uint8_t* h, uint8_t* heights, int32_t n, uint8_t flags,
                        d3sm_Cell* cells, int32_t margin) {
  if (!xy || !h || n <= 0) return;
  // A flag is dropped when its array is absent, so the span writers need no null tests of their
  // own.
  if (!cells) flags &= D3SM_FP_HEIGHTS;
  if (!heights) flags &= D3SM_FP_CLEAR | D3SM_FP_BLOCK;
  if (!flags) return;
  Footprint f{heights, cells, n, margin < 0 ? 0 : margin, 0, uint8_t((flags & D3SM_FP_CLEAR) ? 0 : D3SM_BLOCKED),
              (flags & D3SM_FP_HEIGHTS) != 0, (flags & (D3SM_FP_CLEAR | D3SM_FP_BLOCK)) != 0, false};
  const double x0 = xy[0], y0 = xy[1], x1 = xy[2], y1 = xy[3], x2 = xy[4], y2 = xy[5];
  const double d = (x0 - x1) * (y2 - y1) - (x2 - x1) * (y0 - y1);
  // Solves the plane through the three corners for its slope along x. Corners (0,0), (4,0), (0,4)
  // with heights 10, 18, 10 give -32 / -16 = 2 per cell, stored as 131072. Corners on one line
  // have no such plane and keep gradient 0.
  if (d != 0.0)
    f.gradient = round_gradient(65536.0 * ((double(h[0]) - h[1]) * (y2 - y1) - (double(h[2]) - h[1]) * (y0 - y1)) / d);
  int32_t order[3];
  // The result is ignored on purpose of coverage: footprints are filled whichever way their
  // corners run.
  take_order(xy, order);
  Scan& s = g_scan;
  s.limit = n;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t k = order[i];
    // Corners lie within the grid; anything else is held at its edge before converting.
    const float cx = xy[k * 2] > 0.0f ? (xy[k * 2] < float(n) ? xy[k * 2] : float(n)) : 0.0f;
    const float cy = xy[k * 2 + 1] > 0.0f ? (xy[k * 2 + 1] < float(n) ? xy[k * 2 + 1] : float(n)) : 0.0f;
    s.x[i] = int64_t(65536.0f * cx);
    s.y[i] = int64_t(65536.0f * cy);
    s.a[i] = int64_t(h[k]) << 16;
  }
  scan_triangle([&](int64_t first, int64_t end, bool part_one) {
    int64_t last_row = -1, last_left = 0, last_count = 0;
    const int64_t m = f.margin;
    run_rows(first, end, [&](int64_t row, int64_t left, int64_t count, const Edge& e) {
      if (count <= 0) return;
      if (f.write_heights) height_span(f, row, left, count, e);
      if (f.write_cells) {
        if (m > 0) {
          // A span from 10 with 4 cells and margin 2 becomes 8 cells from 8, in a grid wide
          // enough.
          const int64_t wide = count + 2 * m < f.n - left ? count + 2 * m : f.n - left;
          cell_span(f, row, left - m > 0 ? left - m : 0, wide);
          if (part_one && !f.top_done)
            for (int64_t k = m; k >= 1; --k) {
              // The rows above the top narrow as they go up, from margin - 1 extra cells a side
              // next to the triangle to none at the farthest, giving a bevelled border. Row 0 is
              // left out.
              if (row - k < 1) continue;
              const int64_t w = count + 2 * (m - k) < f.n - left ? count + 2 * (m - k) : f.n - left;
              cell_span(f, row - k, left - (m - k) > 0 ? left - (m - k) : 0, w);
            }
        }
        // Still needed after the widened span, which can be cut short at the right: with n 32,
        // left 29, count 3 and margin 2 it covers 27 to 29, and this call adds 30 and 31.
        cell_span(f, row, left, count);
      }
      if (part_one) f.top_done = true;
      last_row = row;
      last_left = left;
      last_count = count;
    });
    // Runs after each part, so the margin below part one is laid down before part two draws over
    // those rows. A last_row of -1 means the part had no cells.
    if (last_row < 0 || !f.write_cells || m <= 0) return;
    for (int64_t k = m; k >= 1; --k) {
      if (end + k > f.n) continue;
      const int64_t w = last_count + 2 * (m - k) < f.n - last_left ? last_count + 2 * (m - k) : f.n - last_left;
      cell_span(f, last_row + k, last_left - (m - k) > 0 ? last_left - (m - k) : 0, w);
    }
  });
}

void d3s_FillSilhouette(const d3_DrawPoly* poly, int32_t bits, int32_t size) {
  if (!poly || size <= 0 || !dd_Pixels) return;
  float xy[6];
  for (int32_t i = 0; i < 3; ++i) {
    if (!poly->p[i]) return;
    xy[i * 2] = poly->p[i]->sx;
    xy[i * 2 + 1] = poly->p[i]->sy;
  }
  int32_t order[3];
  // Back-facing polygons are left out unless they are flagged two-sided.
  if (!take_order(xy, order) && !(poly->flags & D3_POLY_TWOSIDED)) return;
  Scan& s = g_scan;
  s.limit = size;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t k = order[i];
    if (!to_fixed(xy[k * 2], size, &s.x[i]) || !to_fixed(xy[k * 2 + 1], size, &s.y[i])) return;
    s.a[i] = 0;
  }
  const bool bytes = bits <= 8;
  // Bytes from row to row: the 8-bit surface uses the pitch in bytes, the 16-bit one the pitch in
  // pixels times 2.
  const int64_t stride = bytes ? int64_t(dd_Pitch) : int64_t(dd_PitchPixels) * 2;
  scan_triangle([&](int64_t first, int64_t end, bool) {
    run_rows(first, end, [&](int64_t row, int64_t left, int64_t count, const Edge&) {
      if (count <= 0 || row < 0 || row >= size) return;
      clamp_span(left, count, size);
      uint8_t* p = dd_Pixels + row * stride;
      if (bytes) {
        std::memset(p + left, 1, size_t(count));
      } else {
        uint16_t* w = reinterpret_cast<uint16_t*>(p) + left;
        for (int64_t i = 0; i < count; ++i) w[i] = 0xFFFF;
      }
    });
  });
}

namespace {

// Copies through memcpy because a texel pointer need not be aligned to four bytes.
uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The indices must be below 256; index_of or a source byte ensures that.
uint16_t table_pixel(uint32_t i0, uint32_t i1, uint32_t i2) {
  return uint16_t(d3_fl_ChannelTable[0][i0] + d3_fl_ChannelTable[1][i1] + d3_fl_ChannelTable[2][i2]);
}

// Weights count in 256ths: four weights of 64 over a channel value of 200 sum to 51200, which
// gives 200. Weights that add up to more are capped at 255 to stay within the table.
uint32_t index_of(uint32_t s) { return (s >> 8) < 255 ? (s >> 8) : 255; }

// One source alone: its bytes 0, 1 and 2 through the tables.
void compose_single(uint16_t* dest, const uint8_t* src, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    // Strides are in bytes, which is why the destination is stepped as a byte pointer and then
    // cast back.
    const uint8_t* s = src + int64_t(r) * d3_fl_SourceStride;
    auto* d = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(dest) + int64_t(r) * d3_fl_DestStride);
    for (int32_t i = 0; i < d3_fl_TexelsPerRow; ++i, s += d3_fl_TexelStep) d[i] = table_pixel(s[0], s[1], s[2]);
  }
}

} // namespace

void d3_fl_ComposeTileScalar(uint16_t* dest, const uint8_t* weights, const uint8_t* const* src, int32_t rows) {
  if (!dest || !src || rows <= 0) return;
  // Comes before the test of weights, so a tile with one source may pass null weights.
  if (src[0] == src[1] && src[0] == src[2] && src[0] == src[3]) return compose_single(dest, src[0], rows);
  if (!weights) return;
  for (int32_t r = 0; r < rows; ++r) {
    // One offset serves all four sources, so they must share the same texel step and row stride.
    // Weight byte j belongs to source j.
    int64_t off = int64_t(r) * d3_fl_SourceStride;
    const uint8_t* w = weights + int64_t(r) * d3_fl_WeightStride;
    auto* d = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(dest) + int64_t(r) * d3_fl_DestStride);
    for (int32_t i = 0; i < d3_fl_TexelsPerRow; ++i, off += d3_fl_TexelStep, w += d3_fl_TexelStep) {
      uint32_t s[3] = {0, 0, 0};
      for (int32_t j = 0; j < 4; ++j)
        for (int32_t k = 0; k < 3; ++k) s[k] += uint32_t(w[j]) * src[j][off + k];
      d[i] = table_pixel(index_of(s[0]), index_of(s[1]), index_of(s[2]));
    }
  }
}

void d3_fl_ComposeTileMMX(uint16_t* dest, const uint8_t* weights, const uint8_t* const* src, int32_t rows) {
#if defined(__SSE2__)
  if (!dest || !src || rows <= 0) return;
  if (src[0] == src[1] && src[0] == src[2] && src[0] == src[3]) return compose_single(dest, src[0], rows);
  if (!weights) return;
  // Zero widens bytes to 16-bit words; top is the same cap of 255 that index_of applies.
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
  for (int32_t r = 0; r < rows; ++r) {
    int64_t off = int64_t(r) * d3_fl_SourceStride;
    const uint8_t* w = weights + int64_t(r) * d3_fl_WeightStride;
    auto* d = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(dest) + int64_t(r) * d3_fl_DestStride);
    for (int32_t i = 0; i < d3_fl_TexelsPerRow; ++i, off += d3_fl_TexelStep, w += d3_fl_TexelStep) {
      // Channels of sources 0 and 1 (and 2 and 3) interleaved as words, each pair times its
      // two weights and summed by one multiply-add.
      const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(load32(src[0] + off))), zero);
      const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(load32(src[1] + off))), zero);
      const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(load32(src[2] + off))), zero);
      const __m128i e = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(load32(src[3] + off))), zero);
      const __m128i wv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(load32(w))), zero);
      // The shuffles repeat weights 0 and 1, then weights 2 and 3, across all channel pairs. A
      // pair sums to at most 2 * 255 * 255 = 130050, well within 32 bits.
      const __m128i s = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_shuffle_epi32(wv, 0x00)),
                                      _mm_madd_epi16(_mm_unpacklo_epi16(c, e), _mm_shuffle_epi32(wv, 0x55)));
      // After the shift a sum is at most 1016, so packing to signed words loses nothing and the
      // result equals the scalar path's. The fourth lane, from source byte 3, is not used.
      const __m128i idx = _mm_min_epi16(_mm_packs_epi32(_mm_srli_epi32(s, 8), zero), top);
      d[i] = table_pixel(uint32_t(_mm_extract_epi16(idx, 0)), uint32_t(_mm_extract_epi16(idx, 1)),
                         uint32_t(_mm_extract_epi16(idx, 2)));
    }
  }
#else
  // Builds without SSE2 take the scalar path, so callers can use this entry everywhere.
  d3_fl_ComposeTileScalar(dest, weights, src, rows);
#endif
}
