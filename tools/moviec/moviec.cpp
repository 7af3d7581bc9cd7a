// vobra_moviec RECIPE DIR: the demo movies from their recipe (data/movies/movies.txt), each
// a plain background with its title drawn with FreeType in the middle and a tone, written
// as MPEG program streams by the fixtures' clip writer.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fixtures/movie/movie_writer.h"

namespace {

// Each recipe line becomes one clip, taken from parsing to writing before the next line is read,
// so a bad line ends the run with the earlier clips already on disk. main opens one font face for
// the whole run and sets its pixel size before any title is drawn, since draw_title measures and
// renders with whatever size the face has. draw_title fills the clip's overlay, and fxm_WriteClip
// then gets the finished clip.
constexpr int MAX_SECONDS = 60;
constexpr int TITLE_PIXELS = 28;

// The title in white with a dark edge, as an overlay centred in the picture.
bool draw_title(FT_Face face, const std::string& title, fxm_Clip* clip) {
  // The first pass only measures. Advances are in 1/64 pixel, hence the shift by 6; top and bottom
  // are the largest extents above and below the baseline. With top 20 and bottom 6 the overlay is
  // 28 rows high, which leaves a one-pixel margin on both sides.
  int width = 0, top = 0, bottom = 0;
  for (unsigned char ch : title) {
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER)) return false;
    width += int(face->glyph->advance.x >> 6);
    top = std::max(top, face->glyph->bitmap_top);
    bottom = std::max(bottom, int(face->glyph->bitmap.rows) - face->glyph->bitmap_top);
  }
  const int height = top + bottom + 2;
  width += 2;
  // A title with no visible pixels, such as one made of spaces, succeeds and leaves the clip
  // without an overlay.
  if (width <= 2 || height <= 2) return true;
  clip->overlay.assign(size_t(width * height), 0);
  clip->overlay_width = width;
  clip->overlay_height = height;
  clip->overlay_x = (clip->width - width) / 2;
  clip->overlay_y = (clip->height - height) / 2;
  int pen = 1;
  for (unsigned char ch : title) {
    FT_Load_Char(face, ch, FT_LOAD_RENDER);
    const FT_GlyphSlot g = face->glyph;
    for (unsigned by = 0; by < g->bitmap.rows; ++by)
      for (unsigned bx = 0; bx < g->bitmap.width; ++bx) {
        // The baseline lies at row 1 + top and bitmap_top counts upwards from it, so the tallest
        // glyph starts at row 1.
        const int x = pen + g->bitmap_left + int(bx), y = 1 + top - g->bitmap_top + int(by);
        // A glyph may reach left of the pen or beyond its advance; without this test such pixels
        // would land outside the overlay.
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        // Coverage runs from 0 to 255 and is cut at 96, so a pixel either gets the full title
        // colour or stays 0.
        if (g->bitmap.buffer[by * unsigned(g->bitmap.pitch) + bx] >= 96) clip->overlay[size_t(y * width + x)] = 0xFFF0E8D0;
      }
    pen += int(g->advance.x >> 6);
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: vobra_moviec RECIPE DIR\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    fprintf(stderr, "vobra_moviec: cannot read %s\n", argv[1]);
    return 1;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, VOBRA_MOVIE_FONT, 0, &face) ||
      FT_Set_Pixel_Sizes(face, 0, TITLE_PIXELS)) {
    fprintf(stderr, "vobra_moviec: cannot load the font %s\n", VOBRA_MOVIE_FONT);
    return 1;
  }
  std::string line;
  int number = 0, written = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, colour, title;
    int seconds = 0, tone = 0;
    fxm_Clip clip;
    fields >> name >> seconds >> clip.width >> clip.height >> colour >> tone;
    std::getline(fields >> std::ws, title);
    char* end = nullptr;
    const unsigned long rgb = strtoul(colour.c_str(), &end, 16);
    // A line that ends after the tone fails the title read at end of input, which is accepted as a
    // clip without a title. A failure with text still left, such as a word in place of the
    // seconds, clears name so that the next check refuses the line.
    if (!fields.eof() && fields.fail()) name.clear();
    // A '/' is refused so that the file lands directly in DIR. *end is non-zero when strtoul
    // stopped early, as it does at the G of 12G456.
    if (name.empty() || name.find('/') != std::string::npos || seconds < 1 || seconds > MAX_SECONDS ||
        colour.size() != 6 || *end || tone < 0 || tone > 20000) {
      fprintf(stderr, "vobra_moviec: %s:%d: not a movie line\n", argv[1], number);
      return 1;
    }
    clip.frames = seconds * FXM_FPS;
    clip.background = uint32_t(rgb);
    clip.tone_hz = tone;
    if (!title.empty() && !draw_title(face, title, &clip)) {
      fprintf(stderr, "vobra_moviec: %s:%d: cannot draw the title\n", argv[1], number);
      return 1;
    }
    std::string error;
    const std::string path = std::string(argv[2]) + "/" + name;
    if (!fxm_WriteClip(path, clip, &error)) {
      fprintf(stderr, "vobra_moviec: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    ++written;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  // A recipe without a single movie line counts as a failure.
  return written ? 0 : 1;
}
