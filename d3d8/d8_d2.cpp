// The 2D layer of game-d3d8 (see d8_d2.h).
#include "d3d8/d8_d2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>
#include <unordered_map>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_gfx.h"
#include "d3d8/d8_shp.h"
#include "d3d8/d8_vesa.h"
#include "display/d2_archive.h"
#include "display/io_hooks.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "host/screen_shot.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/path.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace d8 {

// Draw calls made by the flush at the end of the last d2_DrawAll.
int32_t d2_FrameDraws = 0;

namespace {

struct CompName {
  char name[D2_NAME_SIZE];
};
// A block from m_alloc_debug holding g_comp_count names, owned here and freed by
// d2_FreeCompressionList.
CompName* g_comp = nullptr; // tag "d2:compinfo"
int32_t g_comp_count = 0;
int32_t g_picture = -1;       // the entry of the full-screen picture, -1 none
uint32_t g_frame_at_draw = 0; // the engine's frame number at the last 2D frame
// Holds what d2_ConvertGfx added to d2_GfxMemory for an entry, so that d2_FreeGfxData takes off
// exactly the same amount.
std::unordered_map<int32_t, int32_t> g_bank_memory; // texture memory counted per entry
// Textures by name, owned here until release_textures_2d. A null value records a load that failed,
// so the file is not tried again on each draw.
std::unordered_map<std::string, host_D8Texture*> g_textures_2d;
constexpr uint32_t TEXTURE_2D_KEY = 0xFFFF00FFu;

// The white texture tinted black stands in for "BLACK" when no picture of that name loads.
host_D8Texture* texture_2d(const d3_ts_Texture* t, bool* black) {
  *black = false;
  // The name may fill its array without a terminator, hence the bounded length.
  const std::string name(t->name, strnlen(t->name, sizeof t->name));
  auto it = g_textures_2d.find(name);
  if (it == g_textures_2d.end()) {
    host_D8Texture* tex = nullptr;
    const std::string path = "textures/" + name + ".bmp";
    // The engine's colour key (magenta), not the 3D textures' black: "BLACK" is all black.
    d3d_LoadTextureKeyed(path.c_str(), HOST_D8FMT_A8R8G8B8, &tex, 1, 256, 256, TEXTURE_2D_KEY);
    it = g_textures_2d.emplace(name, tex).first;
  }
  if (it->second) return it->second;
  // The white texture exists only between d2_Open and d2_Close; outside that "BLACK" yields
  // nothing either. The failed load stays cached as null, so this test is made on each call.
  if (strcasecmp(name.c_str(), "BLACK") == 0 && gfx_WhiteTexture) {
    *black = true;
    return gfx_WhiteTexture->texture;
  }
  return nullptr;
}

// The engine's 2D textures in its centre-and-scale form, as one quad drawn at once.
bool draw_texture_2d(d3_ts_Texture* t, int32_t x, int32_t y, float, float scale_x, float scale_y, float alpha) {
  if (!t || t->refs <= 0 || t->size <= 0 || !dd_Device) return false;
  bool black = false;
  host_D8Texture* tex = texture_2d(t, &black);
  if (!tex) return false;
  // Rounds to whole pixels, then x and y, the centre, become the top left corner: size 64 at scale
  // 1.5 is 96 wide, and x = 400 starts at 352.
  const int32_t w = int32_t(scale_x * float(t->size) + 0.5f), h = int32_t(scale_y * float(t->size) + 0.5f);
  if (!black) return shp_DrawTextureStretched(x - w / 2, y - h / 2, w, h, tex, alpha, true);
  // Black: a quad of the white texture coloured black.
  shp_Quad* q = shp_AddTextureQuad(x - w / 2, y - h / 2, w, h, 0.0f, 0.0f, float(w), float(h), tex);
  if (!q) return false;
  shp_SetQuadColor(q, 0, 0, 0);
  // Clamped before the cast, which could not hold a value outside 0 to 255: 0.5 gives 127 and 1.5
  // gives 255.
  shp_SetQuadAlpha(q, uint8_t(std::min(std::max(alpha, 0.0f), 1.0f) * 255.0f));
  return true;
}

// The presented frame for the input script's shots.
int screen_source(uint32_t* out, size_t words, int32_t* width, int32_t* height) {
  if (!dd_Device) return 0;
  *width = int32_t(dd_PresentParams.back_buffer_width);
  *height = int32_t(dd_PresentParams.back_buffer_height);
  // A null out asks for the size alone, so a caller can allocate the words before it calls again.
  return out ? host_D8ReadPresented(dd_Device, out, words) : 1;
}

void release_textures_2d() {
  for (auto& [name, tex] : g_textures_2d) host_D8TextureRelease(tex);
  g_textures_2d.clear();
}

// Made by draw_picture when the picture is first drawn and kept until free_picture_texture, so the
// pixels are not converted on every frame.
gfx_Surface* g_picture_texture = nullptr; // a picture entry (TGA) made a texture

// A TGA picture entry (an 18-byte header, rows of 16, 24 or 32 bits, bottom-up unless bit 5 of
// the descriptor) as a texture; none for what does not fit its entry.
gfx_Surface* picture_texture(const d2_FileObj& e) {
  const uint8_t* p = e.data;
  if (!p || e.size < 18) return nullptr;
  // id_len is the length of an optional field between header and pixels; type 2 is uncompressed
  // true colour, the only one taken.
  const int32_t id_len = p[0], type = p[2], bits = p[16], desc = p[17];
  // Width and height are little-endian: the bytes 0x20 0x03 make 800.
  const int32_t w = p[12] | (p[13] << 8), h = p[14] | (p[15] << 8), bytes = bits / 8;
  if (type != 2 || (bytes != 2 && bytes != 3 && bytes != 4) || w <= 0 || h <= 0) return nullptr;
  // Computed in 64 bits, as 65535 × 65535 pixels of 4 bytes overflow 32. An 800×600 picture of 24
  // bits without an id field needs 18 + 1,440,000 bytes.
  if (18 + id_len + int64_t(w) * h * bytes > e.size) return nullptr;
  gfx_Surface t = {};
  t.width = w, t.height = h, t.bpp = 32;
  gfx_Surface* s = d8::gfx_CreateSurface(&t, 0);
  if (!s || !d8::gfx_LockSurface(s)) {
    d8::gfx_FreeSurface(s);
    return nullptr;
  }
  const uint8_t* pixels = p + 18 + id_len;
  for (int32_t row = 0; row < h; row++) {
    // For a bottom-up picture 600 rows high, output row 0 comes from source row 599.
    const int32_t src_row = (desc & 0x20) ? row : h - 1 - row;
    // Output rows are pitch bytes apart, whereas the source rows follow each other without
    // padding.
    auto* out = reinterpret_cast<uint32_t*>(s->pixels + int64_t(row) * s->pitch);
    for (int32_t col = 0; col < w; col++) {
      const uint8_t* px = pixels + (int64_t(src_row) * w + col) * bytes;
      uint32_t r, g, b;
      if (bytes == 2) {
        // Five bits a channel with the top bit ignored; the shift by 3 makes the brightest value
        // 248, not 255.
        const uint16_t v = uint16_t(px[0] | (px[1] << 8));
        r = (v >> 10 & 31) << 3, g = (v >> 5 & 31) << 3, b = (v & 31) << 3;
      } else {
        // TGA stores blue first. The fourth byte of a 32-bit pixel is not read; every pixel is
        // made opaque below.
        b = px[0], g = px[1], r = px[2];
      }
      out[col] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  d8::gfx_UnlockSurface(s);
  return s;
}

void free_picture_texture() {
  d8::gfx_FreeSurface(g_picture_texture);
  g_picture_texture = nullptr;
}

void draw_picture() {
  if (g_picture < 0 || !d2_FileObjs || g_picture >= d2_FileObjCount) return;
  int32_t resolved = g_picture;
  void* data = nullptr;
  // The lookup may lead to another entry, so from here on the kind and the data are those of
  // resolved, not of g_picture.
  d2_GetGfxEx(g_picture, &data, &resolved);
  if (!data || resolved < 0 || resolved >= d2_FileObjCount) return;
  const d2_FileObj& e = d2_FileObjs[resolved];
  // Kinds below 16 are drawn as shape banks, and the picture is their shape 0.
  if (e.kind < 16) {
    d8::shp_ShowShapeFromBank(0, 0, nullptr, static_cast<const shp_Bank*>(data), 0);
    return;
  }
  if (e.kind != D2_KIND_PICTURE) return;
  // If the conversion fails the pointer stays null, so it is tried again on the next frame and
  // nothing is drawn.
  if (!g_picture_texture) g_picture_texture = picture_texture(e);
  if (!g_picture_texture) return;
  shp_Quad* q = shp_AddTextureQuad(0, 0, g_picture_texture->width, g_picture_texture->height, 0.0f, 0.0f,
                                   float(g_picture_texture->alloc_width), float(g_picture_texture->alloc_height),
                                   g_picture_texture->texture);
  if (q) shp_SetQuadColor(q, 255, 255, 255);
}

void clear_target() {
  if (!dd_Device) return;
  // A Direct3D clear reaches no further than the viewport, so the viewport is first opened to the
  // whole mode.
  host_D8Viewport vp = {0, 0, dd_CurrentMode.width, dd_CurrentMode.height, 0.0f, 1.0f};
  host_D8SetViewport(dd_Device, &vp);
  // The viewport was set on the device directly; the cached one no longer matches it and must be
  // forgotten.
  d3d_ResetViewportCache();
  host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET | HOST_D8CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
}

} // namespace

// Replaces the list with the names between the first two quotation marks of each line. Returns 0
// when the path is too long or the file does not open, and the list is then empty. Returns 1 once
// the file was opened, even if memory ran out part way; the names read up to then are kept.
int32_t d2_ReadCompressionList(const char* game_dir) {
  d2_FreeCompressionList();
  char path[PATH_MAX_LEN];
  if (snprintf(path, sizeof path, "%sgfx\\no_compression.ini", game_dir ? game_dir : "") >= int(sizeof path)) return 0;
  FILE* f = path_fopen(path, "r");
  if (!f) return 0;
  // Two more than the longest line, for the newline and the terminator.
  char line[D2_COMPRESSION_LINE + 2];
  while (fgets(line, sizeof line, f)) {
    const size_t len = strlen(line);
    // A last line without a newline is still accepted, because fgets has then met the end of the
    // file.
    const bool whole = len > 0 && line[len - 1] == '\n';
    if (!whole && !feof(f)) {
      // Longer than a line may be: the rest is skipped, and the line names nothing.
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    const char* a = strchr(line, '"');
    const char* b = a ? strchr(a + 1, '"') : nullptr;
    if (!b) continue;
    const size_t n = size_t(b - a - 1);
    if (n >= D2_NAME_SIZE) continue; // no archive entry has a name that long
    // Grows by one name at a time. g_comp is replaced only after the copy, so a failed allocation
    // leaves the old list usable.
    auto* grown = static_cast<CompName*>(m_alloc_debug(uint32_t(sizeof(CompName) * size_t(g_comp_count + 1)), "d2:compinfo"));
    if (!grown) break;
    if (g_comp) {
      memcpy(grown, g_comp, sizeof(CompName) * size_t(g_comp_count));
      m_free_debug(g_comp);
    }
    g_comp = grown;
    memcpy(g_comp[g_comp_count].name, a + 1, n);
    g_comp[g_comp_count].name[n] = 0;
    g_comp_count++;
  }
  fclose(f);
  return 1;
}

int32_t d2_CompressionCount() { return g_comp_count; }

bool d2_CompressionListed(const char* name) {
  if (!name) return false;
  for (int32_t i = 0; i < g_comp_count; i++)
    if (strcasecmp(g_comp[i].name, name) == 0) return true;
  return false;
}

// Leaves a null pointer and a count of 0, so calling it again, or before any list was read, does
// nothing.
void d2_FreeCompressionList() {
  if (g_comp) m_free_debug(g_comp);
  g_comp = nullptr;
  g_comp_count = 0;
}

// Builds the texture bank for an entry that is being loaded and returns data itself in every case;
// if no texture bank can be made, the raw bank is simply left without one.
uint8_t* d2_ConvertGfx(int32_t entry, uint8_t* data) {
  if (!data || !d2_FileObjs || entry < 0 || entry >= d2_FileObjCount) return data;
  const d2_FileObj& e = d2_FileObjs[entry];
  const bool was = gfx_Compression;
  // Switched off for this one bank; the previous setting is put back straight after the
  // conversion.
  if (d2_CompressionListed(e.name)) gfx_Compression = false;
  shp_TexBank* tb = shp_ConvertBank(reinterpret_cast<const shp_Bank*>(data), uint32_t(e.size));
  gfx_Compression = was;
  if (tb) {
    // The raw bank stays beside its texture bank: the window system reads sizes and boxes there.
    shp_SetTexBankOf(reinterpret_cast<const shp_Bank*>(data), tb);
    int32_t mem = 0;
    // Several shapes can lie on one surface, so each surface is counted once: three shapes sharing
    // one add its memory a single time.
    std::vector<const gfx_Surface*> seen;
    for (int32_t i = 0; i < tb->count; i++)
      for (int32_t k = 0; tb->shapes[i] && k < tb->shapes[i]->texture_count; k++) {
        const gfx_Surface* s = tb->shapes[i]->textures[k];
        if (s && std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s), mem += s->memory;
      }
    g_bank_memory[entry] = mem;
    d2_GfxMemory += mem;
  }
  return data;
}

// The texture bank is looked up by the address of the raw bank, so it is freed and unlinked before
// d2_FreeGfxDataDd deals with the entry itself.
void d2_FreeGfxData(int32_t entry) {
  if (!d2_FileObjs || entry < 0 || entry >= d2_FileObjCount) return;
  const shp_Bank* raw = reinterpret_cast<const shp_Bank*>(d2_FileObjs[entry].data);
  if (const shp_TexBank* tb = shp_TexBankOf(raw)) {
    shp_FreeTexBank(const_cast<shp_TexBank*>(tb));
    shp_SetTexBankOf(raw, nullptr);
  }
  auto it = g_bank_memory.find(entry);
  if (it != g_bank_memory.end()) {
    d2_GfxMemory -= it->second;
    g_bank_memory.erase(it);
  }
  d2_FreeGfxDataDd(entry);
}

// Counts the distinct surfaces behind all loaded banks. Here seen spans every entry, so a surface
// shared between two banks still counts once.
int32_t d2_AtlasCount() {
  int32_t n = 0;
  std::vector<const gfx_Surface*> seen;
  for (int32_t e = 0; d2_FileObjs && e < d2_FileObjCount; e++) {
    const shp_TexBank* tb = shp_TexBankOf(reinterpret_cast<const shp_Bank*>(d2_FileObjs[e].data));
    for (int32_t i = 0; tb && i < tb->count; i++)
      for (int32_t k = 0; tb->shapes[i] && k < tb->shapes[i]->texture_count; k++) {
        const gfx_Surface* s = tb->shapes[i]->textures[k];
        if (s && std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s), n++;
      }
  }
  return n;
}

// Returns 1 when the layer is open, and 0 without a device or when it is open already. What the
// conversion of banks relies on (caps, shape format, quad buffer, compression list) is set up
// before d2_OpenLayer, since that call already converts the preloads.
int32_t d2_Open(host_DD*, int32_t width, int32_t height, const char* base_dir) {
  if (!dd_Device || d2_IsOpen()) return 0;
  gfx_ReadCaps();
  gfx_Compression = true;
  gfx_ShapeFormat = HOST_D8FMT_A1R5G5B5;
  shp_ResetAnimSlots();
  shp_QuadCount = shp_QuadNumber = 0;
  shp_CreateQuadBuffer();
  d2_ReadCompressionList(base_dir);
  // The tables, the archive (the one reader of both programs) and the preloads, converted into
  // texture banks as they load.
  if (!d2_OpenLayer(nullptr, width, height, base_dir)) return 0;
  d2_ScreenCentreX = width / 2;
  d2_ScreenCentreY = height / 2;
  gfx_Surface t = {};
  // The back buffer is wrapped in a surface record so that 2D code can treat the screen like any
  // other surface. If the wrapping fails, the reference is given back here, as no record holds it.
  host_D8GetBackBuffer(dd_Device, &t.surface);
  gfx_ScreenSurface = t.surface ? d8::gfx_CreateSurface(&t, GFX_D8_WRAP) : nullptr;
  if (!gfx_ScreenSurface) host_D8SurfaceRelease(t.surface);
  // A small all-white texture, from which quads of one plain colour are made by tinting, as
  // draw_texture_2d does for "BLACK".
  gfx_Surface w = {};
  w.width = w.height = 32;
  w.format = gfx_ShapeFormat;
  gfx_WhiteTexture = gfx_ScreenSurface ? d8::gfx_CreateSurface(&w, 0) : nullptr;
  if (!gfx_ScreenSurface || !gfx_WhiteTexture || !d8::gfx_LockSurface(gfx_WhiteTexture)) {
    // d2_Close also undoes a half-finished opening: it tests or resets each part, whether or not
    // it was reached.
    d8::d2_Close();
    return 0;
  }
  for (int32_t y = 0; y < 32; y++)
    for (int32_t x = 0; x < 32; x++) d8::gfx_PutPixelRGB(x, y, 255, 255, 255, gfx_WhiteTexture);
  d8::gfx_UnlockSurface(gfx_WhiteTexture);
  d2_WorkSurface = gfx_ScreenSurface;
  host_SetScreenSource(screen_source);
  d2_OpenNamedGfx();
  g_picture = -1;
  // One less than the current number, so the first d2_DrawAll finds the two different and clears
  // only the bands, not the whole target.
  g_frame_at_draw = d3_FrameNumber - 1;
  return 1;
}

// The screen source goes first, so that no shot is asked of a device whose objects are being
// released. The texture banks are forgotten only after d2_CloseDd has closed the entries they
// belong to.
void d2_Close() {
  host_SetScreenSource(nullptr);
  gfx_ReleaseBackBuffer();
  // The screen surface is d2's work surface: d2's close frees the record.
  gfx_ScreenSurface = nullptr;
  if (d2_IsOpen()) d2_CloseDd();
  d8::gfx_FreeSurface(gfx_WhiteTexture);
  gfx_WhiteTexture = nullptr;
  release_textures_2d();
  free_picture_texture();
  shp_ReleaseQuadBuffer();
  gfx_ReleaseDeviceObjects();
  d2_FreeCompressionList();
  shp_ResetAnimSlots();
  shp_ForgetTexBanks();
  g_bank_memory.clear();
  shp_QuadCount = shp_QuadNumber = 0;
  g_picture = -1;
}

void d2_DrawAll() {
  if (!dd_Device || !d2_ZOrder) return;
  // No 3D frame since the last 2D frame: nothing else clears the target. Otherwise the bands
  // above and below the 3D view.
  const bool frame_drawn = d3_FrameNumber != g_frame_at_draw;
  // Stored on every call, so a second call without a 3D frame in between takes the full clear.
  g_frame_at_draw = d3_FrameNumber;
  if (!frame_drawn) {
    clear_target();
  } else {
    host_D8Viewport vp = {0, 0, dd_CurrentMode.width, 0, 0.0f, 1.0f};
    // With a mode 600 high and a view from 50 with height 500, the bands are 0 to 50 and 550 to
    // 600; a view that fills the height leaves both out.
    const int32_t top = int32_t(d3_View.top), bottom = int32_t(d3_View.top + d3_View.height);
    if (top > 0) {
      vp.height = uint32_t(top);
      host_D8SetViewport(dd_Device, &vp);
      host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    }
    // Tested for a positive value before the cast, which would turn a negative bottom into a huge
    // one.
    if (bottom > 0 && uint32_t(bottom) < dd_CurrentMode.height) {
      vp.y = uint32_t(bottom);
      vp.height = dd_CurrentMode.height - uint32_t(bottom);
      host_D8SetViewport(dd_Device, &vp);
      host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    }
    d3d_ResetViewportCache();
  }
  draw_picture();
  // The window system's walk: every object drawn by its routine, through the shape calls
  // above, which stage quads; then the one flush.
  d2_DrawAllDd();
  // Taken after the walk, so the difference counts only the draws of the flush below.
  const int32_t before = host_D8TestCounts(dd_Device).draws;
  shp_FlushQuads(0);
  d2_FrameDraws = host_D8TestCounts(dd_Device).draws - before;
}

// A complete frame: the fades come after the objects and so lie over them, and the flip is last.
void d2_Redraw() {
  d8::d2_DrawAll();
  d2_DrawFades(d2_WorkSurface);
  d2_Present();
}

void d2_Present() {
  // Sends out whatever was staged since the flush in d2_DrawAll; it would miss this frame
  // otherwise.
  shp_FlushQuads(0);
  dd_Flip();
  shp_ResetQuads();
}

// The old picture goes first, even if the new entry turns out invalid or cannot be shown;
// g_picture is then -1. The reference taken here is given back by d2_HidePicture.
void d2_ShowPicture(int32_t entry) {
  if (g_picture >= 0) d8::d2_HidePicture(g_picture);
  if (!d2_FileObjs || entry < 0 || entry >= d2_FileObjCount) return;
  if (!d2_Show(entry, nullptr)) return;
  d2_AddRefcount(entry);
  g_picture = entry;
}

// The argument is ignored: it hides whichever picture is current. The converted texture is freed
// as well, or the next picture would be drawn with the old pixels.
void d2_HidePicture(int32_t) {
  free_picture_texture();
  if (g_picture < 0) return;
  d2_SubRefcount(g_picture);
  g_picture = -1;
}

void d2_ClearScreen() {
  clear_target();
  d8::d2_HidePicture(g_picture);
}

// Points the shared hook tables at this namespace's functions, so callers that go through io_Hook
// and d3_Hook reach this layer without naming it.
void d8_Install2DHooks() {
  io_Hook.gfx_CreateSurface = gfx_CreateSurface;
  io_Hook.gfx_FreeSurface = gfx_FreeSurface;
  io_Hook.gfx_LockSurface = gfx_LockSurface;
  io_Hook.gfx_UnlockSurface = gfx_UnlockSurface;
  io_Hook.gfx_GetLevelDesc = gfx_GetLevelDesc;
  io_Hook.gfx_BlitEx = gfx_BlitEx;
  io_Hook.gfx_BlitToEngineTexture = gfx_BlitToEngineTexture;
  io_Hook.gfx_ClearSurface = gfx_ClearSurface;
  io_Hook.gfx_GetPixelRGB = gfx_GetPixelRGB;
  io_Hook.gfx_PutPixelRGB = gfx_PutPixelRGB;
  io_Hook.gfx_SetClip = gfx_SetClip;
  io_Hook.d2_Open = d2_Open;
  io_Hook.d2_Close = d2_Close;
  io_Hook.d2_DrawAll = d2_DrawAll;
  io_Hook.d2_Redraw = d2_Redraw;
  io_Hook.d2_ShowPicture = d2_ShowPicture;
  io_Hook.d2_HidePicture = d2_HidePicture;
  io_Hook.d2_ClearScreen = d2_ClearScreen;
  io_Hook.d2_ConvertGfx = d2_ConvertGfx;
  io_Hook.d2_FreeGfxData = d2_FreeGfxData;
  io_Hook.shp_ShowShapeFromBank = shp_ShowShapeFromBank;
  io_Hook.shp_ShowShapeShadow = shp_ShowShapeShadow;
  io_Hook.shp_ShowShapeBright = shp_ShowShapeBright;
  io_Hook.shp_ShowShapeSolid = shp_ShowShapeSolid;
  io_Hook.shp_ShowShapeGrey = shp_ShowShapeGrey;
  io_Hook.shp_ShowShapeScaled = shp_ShowShapeScaled;
  io_Hook.shp_DarkenRect = shp_DarkenRect;
  io_Hook.shp_AddAnimSlot = shp_AddAnimSlot;
  io_Hook.shp_UpdateAnimSlots = shp_UpdateAnimSlots;
  io_Hook.shp_DrawAnimSlot = shp_DrawAnimSlot;
  io_Hook.shp_FreeAnimSlot = shp_FreeAnimSlot;
  d3_Hook.d3_DrawTexture2D = draw_texture_2d;
  // Asking is not free: the first question about a name loads the texture into the cache, where
  // the later draw finds it. "BLACK" counts as present once the white texture exists.
  d3_HasTexture2D = [](const d3_ts_Texture* t) {
    bool black = false;
    return texture_2d(t, &black) != nullptr;
  };
}

} // namespace d8
