// Builds the demo graphics archive: shape banks drawn from a recipe (rectangles, outlines,
// triangles, frame tables), fonts rendered from a TrueType file with FreeType, glyph n
// being the character of code page 1252 byte n, and pictures (uncompressed 16-bit TGA). Entry
// 0 is an empty dummy; entries are numbered in the order of the recipe unless a line puts the
// next one at a fixed number (the game names some entries by number).
//
//   vobra_gfxc RECIPE FONT.ttf OUT.gfx
//   vobra_gfxc --bmp RECIPE OUTDIR      textures: square BMP pictures, one file each
//
// Recipe lines ('#' comments):
//   bank NAME KIND [FLAGS]       a new bank entry (kinds 1, 4, 5, 8); then its shapes
//   shape W H [MODE]             a new transparent shape of the bank
//   fill R G B | rect X Y W H R G B | frame X Y W H R G B | clear X Y W H
//   tri X Y H R G B              rows r = 0..H-1 cover columns X..X+r (an arrow head)
//   same N                       N more copies of the last shape
//   frames DURATION              a frame table showing every shape in turn
//   play MODE                    0 loop, 1 stop on the last frame, 3 once
//   font NAME PIXELS R G B [FLAGS [WIDTH]]
//                                WIDTH: the glyphs' pixel width when narrower than tall
//   at N                         the next entry is number N; those between stay empty
//                                dummies (a number already taken is an error)
//   picture NAME W H             a picture entry (kind 17), drawn with fill, rect, frame,
//                                clear and tri like a shape; transparent pixels are black
// Texture recipe lines ('#' comments):
//   texture NAME SIZE BITS       a new SIZE×SIZE picture NAME.bmp of 8 (palette of the
//                                colours drawn, at most 256) or 24 bits; starts black
//   fill R G B | rect X Y W H R G B | frame X Y W H R G B | tri X Y H R G B
//   key R G B                    (8 bits) palette entry 0, the colour key, is this colour,
//                                used or not; without it entry 0 is the first colour drawn
//   grad R G B R G B             (24 bits) the whole picture from the first colour in the top
//                                row to the second in the bottom row
//   picture NAME W H             a new W×H 24-bit picture NAME.bmp of any size (ground plans);
//                                drawn with the same lines
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/gfx_writer.h"
#include "tests/fixtures/shp_writer.h"

namespace {

constexpr int kMaxShape = 1152; // a shape's width and height at most: the widest screen

uint32_t pack565(int r, int g, int b) { return uint32_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

// Unicode of the code page 1252 bytes 0x80..0x9f (0: unused).
const uint16_t CP1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                             0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t unicode_of(int c) {
  // The game's fonts draw three control codes: 17 and 20 the currency sign (money texts and
  // the text engine's "%a"), 22 the percent sign that the text engine's "%%" becomes.
  if (c == 17 || c == 20) return 0x0192;
  if (c == 22) return '%';
  if (c < 32) return 0;
  if (c >= 0x80 && c < 0xa0) return CP1252[c - 0x80];
  return uint32_t(c);
}

bool render_font(FT_Library lib, const char* path, int pixels, int width, uint32_t colour, shpw_Bank* bank) {
  FT_Face face;
  if (FT_New_Face(lib, path, 0, &face) || FT_Set_Pixel_Sizes(face, FT_UInt(width), FT_UInt(pixels))) return false;
  int ascent = int(face->size->metrics.ascender >> 6), descent = int(-(face->size->metrics.descender >> 6));
  int line = ascent + descent;
  bank->type = 2;
  bank->height = line;
  for (int c = 0; c < 255; ++c) {
    shpw_Shape s;
    s.mode = 0;
    s.set_box = true;
    uint32_t u = unicode_of(c);
    if (!u || FT_Load_Char(face, u, FT_LOAD_RENDER)) {
      s.height = line;
      bank->shapes.push_back(s);
      continue;
    }
    FT_GlyphSlot g = face->glyph;
    int advance = int(g->advance.x >> 6), left = g->bitmap_left < 0 ? 0 : g->bitmap_left;
    int width = std::max(advance, left + int(g->bitmap.width));
    s = shpw_Solid(width, line, SHPW_CLEAR);
    s.set_box = true;
    for (unsigned by = 0; by < g->bitmap.rows; ++by)
      for (unsigned bx = 0; bx < g->bitmap.width; ++bx) {
        int x = left + int(bx), y = ascent - g->bitmap_top + int(by);
        if (x < 0 || x >= width || y < 0 || y >= line) continue;
        if (g->bitmap.buffer[by * unsigned(g->bitmap.pitch) + bx] >= 96) s.pixels[size_t(y * width + x)] = colour;
      }
    // The text drawing adds a letter spacing of 2 after every advance.
    s.box[0] = 0, s.box[1] = 0, s.box[2] = int16_t(std::max(1, advance - 1)), s.box[3] = int16_t(line);
    bank->shapes.push_back(s);
  }
  FT_Done_Face(face);
  return true;
}

void area(shpw_Shape& s, int x, int y, int w, int h, uint32_t v, bool outline) {
  for (int r = y; r < y + h; ++r)
    for (int c = x; c < x + w; ++c) {
      if (r < 0 || c < 0 || r >= s.height || c >= s.width) continue;
      if (outline && r != y && r != y + h - 1 && c != x && c != x + w - 1) continue;
      s.pixels[size_t(r * s.width + c)] = v;
    }
}

// An uncompressed true-colour TGA of 16-bit pixels (1-5-5-5), top row first.
std::vector<uint8_t> tga_of(const shpw_Shape& s) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = uint8_t(s.width & 255), out[13] = uint8_t(s.width >> 8);
  out[14] = uint8_t(s.height & 255), out[15] = uint8_t(s.height >> 8);
  out[16] = 16;
  out[17] = 0x20 | 1; // top-down, one attribute bit
  out.reserve(18 + size_t(s.width) * size_t(s.height) * 2);
  for (uint32_t v : s.pixels) {
    uint32_t r = 0, g = 0, b = 0;
    if (v != SHPW_CLEAR) r = v >> 11 & 31, g = (v >> 5 & 63) >> 1, b = v & 31;
    uint16_t p = uint16_t(0x8000 | r << 10 | g << 5 | b);
    out.push_back(uint8_t(p & 255));
    out.push_back(uint8_t(p >> 8));
  }
  return out;
}

struct Texture {
  std::string name;
  int size = 0, bits = 24;
  int height = 0; // rows; 0: square
  std::vector<uint8_t> rgb; // top row first
  int rows() const { return height ? height : size; }
  bool keyed = false;
  uint8_t key[3] = {0, 0, 0};
};

void paint(Texture& t, int x, int y, int w, int h, const int* c, bool outline) {
  for (int r = y; r < y + h; ++r)
    for (int col = x; col < x + w; ++col) {
      if (r < 0 || col < 0 || r >= t.rows() || col >= t.size) continue;
      if (outline && r != y && r != y + h - 1 && col != x && col != x + w - 1) continue;
      for (int k = 0; k < 3; ++k) t.rgb[size_t((r * t.size + col) * 3 + k)] = uint8_t(c[k]);
    }
}

bool write_texture(const Texture& t, const std::string& dir) {
  std::string bytes;
  if (t.bits == 24) {
    bytes = bmpw_Encode24(t.size, t.rows(), t.rgb.data(), false);
  } else {
    std::vector<uint8_t> palette, indices;
    if (t.keyed) palette.assign(t.key, t.key + 3);
    for (size_t i = 0; i < t.rgb.size(); i += 3) {
      size_t k = 0;
      while (k < palette.size() && !std::equal(&t.rgb[i], &t.rgb[i] + 3, &palette[k])) k += 3;
      if (k == palette.size()) {
        if (palette.size() == 256 * 3) return false;
        palette.insert(palette.end(), &t.rgb[i], &t.rgb[i] + 3);
      }
      indices.push_back(uint8_t(k / 3));
    }
    const int entries = int(palette.size() / 3);
    bytes = bmpw_Encode8(t.size, t.size, indices.data(), palette.data(), entries, uint32_t(entries), false);
  }
  return ftree_WriteFile(dir + "/" + t.name + ".bmp", bytes);
}

int build_textures(const char* recipe, const std::string& dir) {
  std::ifstream in(recipe);
  if (!in) {
    fprintf(stderr, "vobra_gfxc: cannot read %s\n", recipe);
    return 1;
  }
  std::vector<Texture> out;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    std::istringstream ln(text);
    std::string op;
    if (!(ln >> op) || op[0] == '#') continue;
    auto fail = [&](const char* why) {
      fprintf(stderr, "%s:%d: %s\n", recipe, number, why);
      return 1;
    };
    int a[7] = {0, 0, 0, 0, 0, 0, 0};
    if (op == "texture") {
      Texture t;
      if (!(ln >> t.name >> t.size >> t.bits) || t.size < 1 || t.size > 1024 || (t.size & (t.size - 1)) ||
          (t.bits != 8 && t.bits != 24) || t.name.find_first_of("/\\.") != std::string::npos)
        return fail("texture NAME SIZE BITS (a power of two, 8 or 24 bits)");
      t.rgb.assign(size_t(t.size) * size_t(t.size) * 3, 0);
      out.push_back(t);
    } else if (op == "picture") {
      Texture t;
      if (!(ln >> t.name >> t.size >> t.height) || t.size < 1 || t.size > 1024 || t.height < 1 || t.height > 1024 ||
          t.name.find_first_of("/\\.") != std::string::npos)
        return fail("picture NAME W H (1 to 1024)");
      t.rgb.assign(size_t(t.size) * size_t(t.height) * 3, 0);
      out.push_back(t);
    } else if (out.empty()) {
      return fail("no texture open");
    } else if (op == "fill") {
      if (!(ln >> a[0] >> a[1] >> a[2])) return fail("fill R G B");
      paint(out.back(), 0, 0, out.back().size, out.back().rows(), a, false);
    } else if (op == "rect" || op == "frame") {
      if (!(ln >> a[0] >> a[1] >> a[2] >> a[3] >> a[4] >> a[5] >> a[6])) return fail("rect X Y W H R G B");
      paint(out.back(), a[0], a[1], a[2], a[3], a + 4, op == "frame");
    } else if (op == "key") {
      if (!(ln >> a[0] >> a[1] >> a[2]) || out.back().bits != 8) return fail("key R G B (8-bit textures)");
      out.back().keyed = true;
      for (int k = 0; k < 3; ++k) out.back().key[k] = uint8_t(a[k]);
    } else if (op == "grad") {
      Texture& t = out.back();
      if (!(ln >> a[0] >> a[1] >> a[2] >> a[3] >> a[4] >> a[5]) || t.bits != 24)
        return fail("grad R G B R G B (24-bit textures)");
      for (int r = 0; r < t.rows(); ++r) {
        int c[3];
        for (int k = 0; k < 3; ++k) c[k] = a[k] + (a[k + 3] - a[k]) * r / (t.rows() > 1 ? t.rows() - 1 : 1);
        paint(t, 0, r, t.size, 1, c, false);
      }
    } else if (op == "tri") {
      if (!(ln >> a[0] >> a[1] >> a[2] >> a[3] >> a[4] >> a[5])) return fail("tri X Y H R G B");
      for (int r = 0; r < a[2]; ++r) paint(out.back(), a[0], a[1] + r, r + 1, 1, a + 3, false);
    } else {
      return fail("unknown line");
    }
  }
  for (const Texture& t : out)
    if (!write_texture(t, dir)) {
      fprintf(stderr, "vobra_gfxc: cannot write %s.bmp\n", t.name.c_str());
      return 1;
    }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--bmp") return build_textures(argv[2], argv[3]);
  if (argc != 4) {
    fprintf(stderr, "usage: vobra_gfxc RECIPE FONT.ttf OUT.gfx\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    fprintf(stderr, "vobra_gfxc: cannot read %s\n", argv[1]);
    return 1;
  }
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return 1;
  std::vector<gfxw_Entry> entries(1);
  struct Pending {
    std::string name;
    int kind = 0, flags = 0;
    shpw_Bank bank;
  } cur;
  bool open = false;
  auto flush = [&] {
    if (open && cur.kind == 17) {
      const shpw_Shape& shape = cur.bank.shapes.front();
      gfxw_Entry e;
      e.name = cur.name;
      e.kind = 17;
      e.width = int16_t(shape.width), e.height = int16_t(shape.height);
      e.data = tga_of(shape);
      entries.push_back(e);
    } else if (open) {
      gfxw_AddBank(entries, cur.name, cur.kind, shpw_Build(cur.bank), cur.flags);
    }
    open = false;
  };
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    std::istringstream ln(text);
    std::string op;
    if (!(ln >> op) || op[0] == '#') continue;
    auto fail = [&](const char* why) {
      fprintf(stderr, "%s:%d: %s\n", argv[1], number, why);
      exit(1);
    };
    shpw_Shape* last = open && !cur.bank.shapes.empty() ? &cur.bank.shapes.back() : nullptr;
    int a[7] = {0, 0, 0, 0, 0, 0, 0};
    if (op == "bank") {
      flush();
      cur = Pending();
      if (!(ln >> cur.name >> cur.kind)) fail("bank NAME KIND [FLAGS]");
      ln >> cur.flags;
      cur.bank.name = cur.name;
      cur.bank.type = cur.kind == 4 ? 1 : cur.kind == 8 ? 3 : 0;
      open = true;
    } else if (op == "font") {
      flush();
      cur = Pending();
      if (!(ln >> cur.name >> a[0] >> a[1] >> a[2] >> a[3])) fail("font NAME PIXELS R G B [FLAGS [WIDTH]]");
      int width = 0;
      ln >> cur.flags >> width;
      if (width < 0 || width > 255) fail("font WIDTH: 0 (as tall) to 255 pixels");
      cur.kind = 7;
      cur.bank.name = cur.name;
      if (!render_font(lib, argv[2], a[0], width, pack565(a[1], a[2], a[3]), &cur.bank)) fail("cannot render the font");
      open = true;
      flush();
    } else if (op == "at") {
      flush();
      if (!(ln >> a[0]) || a[0] < 1 || a[0] >= 2048) fail("at N (1 to 2047)");
      if (size_t(a[0]) < entries.size()) fail("the number is taken already");
      while (entries.size() < size_t(a[0])) entries.push_back(gfxw_Entry{});
    } else if (op == "picture") {
      flush();
      cur = Pending();
      if (!(ln >> cur.name >> a[0] >> a[1]) || a[0] < 1 || a[1] < 1 || a[0] > 2048 || a[1] > 2048)
        fail("picture NAME W H");
      cur.kind = 17;
      cur.bank.shapes.push_back(shpw_Solid(a[0], a[1], SHPW_CLEAR, 1, 0));
      open = true;
    } else if (!open) {
      fail("no bank open");
    } else if (op == "shape" && cur.kind == 17) {
      fail("a picture has no shapes");
    } else if (op == "shape") {
      if (!(ln >> a[0] >> a[1]) || a[0] < 0 || a[1] < 0 || a[0] > kMaxShape || a[1] > kMaxShape) fail("shape W H [MODE] (to 1152, the widest screen)");
      ln >> a[2];
      cur.bank.shapes.push_back(shpw_Solid(a[0], a[1], SHPW_CLEAR, 1, uint8_t(a[2])));
    } else if (!last) {
      fail("no shape open");
    } else if (op == "fill") {
      if (!(ln >> a[0] >> a[1] >> a[2])) fail("fill R G B");
      area(*last, 0, 0, last->width, last->height, pack565(a[0], a[1], a[2]), false);
    } else if (op == "rect" || op == "frame") {
      if (!(ln >> a[0] >> a[1] >> a[2] >> a[3] >> a[4] >> a[5] >> a[6])) fail("rect X Y W H R G B");
      area(*last, a[0], a[1], a[2], a[3], pack565(a[4], a[5], a[6]), op == "frame");
    } else if (op == "clear") {
      if (!(ln >> a[0] >> a[1] >> a[2] >> a[3])) fail("clear X Y W H");
      area(*last, a[0], a[1], a[2], a[3], SHPW_CLEAR, false);
    } else if (op == "tri") {
      if (!(ln >> a[0] >> a[1] >> a[2] >> a[3] >> a[4] >> a[5])) fail("tri X Y H R G B");
      for (int r = 0; r < a[2]; ++r) area(*last, a[0], a[1] + r, r + 1, 1, pack565(a[3], a[4], a[5]), false);
    } else if (op == "same") {
      if (cur.kind == 17 || !(ln >> a[0]) || a[0] < 0 || cur.bank.shapes.size() + size_t(a[0]) > 255) fail("same N");
      shpw_Shape copy = *last;
      for (int i = 0; i < a[0]; ++i) cur.bank.shapes.push_back(copy);
    } else if (op == "frames") {
      if (!(ln >> a[0])) fail("frames DURATION");
      cur.bank.frames.clear();
      for (size_t i = 0; i < cur.bank.shapes.size(); ++i) cur.bank.frames.push_back({uint8_t(i), uint8_t(a[0])});
    } else if (op == "play") {
      if (!(ln >> a[0])) fail("play MODE");
      cur.bank.play_mode = uint8_t(a[0]);
    } else {
      fail("unknown line");
    }
  }
  flush();
  FT_Done_FreeType(lib);
  if (entries.size() > 2048 || !gfxw_WriteFile(argv[3], gfxw_Build(entries))) {
    fprintf(stderr, "vobra_gfxc: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
