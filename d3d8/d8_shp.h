// Texture shape banks of game-d3d8: a loaded shape bank converted into square texture atlases
// (or, for large and uneven shapes, into square pieces), the screen quad batch that draws them
// (at most 1024 quads staged a frame, flushed with one draw per run of equal textures), the
// quads drawn at once (translucent textures, the 2D textures of the engine) and the 48
// animated-shape slots on the tick counter.
#pragma once
#include <cstdint>

#include "display/shp.h"
#include "host/d3d8/d8.h"

struct gfx_Surface;
struct d3_ts_Texture;

namespace d8 {

constexpr int32_t SHP_MAX_QUADS = 1024;
constexpr uint32_t SHP_QUAD_FVF = 0x144;
constexpr uint32_t SHP_QUAD_STRIDE = 28;
constexpr uint32_t SHP_QUAD_BUFFER_BYTES = 0x2A000;
constexpr int32_t SHP_TEX_ANIM_SLOTS = 48;
constexpr int32_t SHP_MAX_ATLASES = 512;

struct shp_TexCoord {
  float u, v;           // the cell's or piece's top-left corner
  gfx_Surface* texture; // its texture
};

struct shp_TexShape {
  int16_t x, width, y, height;
  uint8_t block[24]; // bytes 14 to 37 of the source shape's header
  int32_t texture_count;
  gfx_Surface** textures; // tag "shape_surf"
  int32_t coord_count;
  shp_TexCoord* coords; // tag "shape_u_coords"
  int32_t piece;
};

struct shp_TexBank {
  uint8_t type; // 0 plain, 1 animation, 2 font, 3 multi-state
  int32_t count;
  int32_t cell_width, cell_height;
  uint8_t compressible;
  shp_TexShape** shapes; // tag "plyshpshapes", SHP_MAX_SHAPES entries
  uint8_t anim_mode;
  uint16_t anim_value;
};

struct shp_Vertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(shp_Vertex) == SHP_QUAD_STRIDE);

struct shp_Quad {
  shp_Vertex v[6];
  host_D8Texture* texture;
  bool opaque; // a copied picture: drawn without the alpha test
};

struct shp_TexAnimSlot {
  const shp_TexBank* bank; // null: free
  int8_t frame;
  uint8_t timer;
  int16_t shape;
  int32_t shadow;
  uint8_t backwards;
  int16_t x, y;
};

struct shp_AtlasSizes {
  int32_t count;
  int32_t side[SHP_MAX_ATLASES];
};

extern shp_Quad shp_Quads[SHP_MAX_QUADS];
extern int32_t shp_QuadCount;  // staged
extern int32_t shp_QuadNumber; // the running number of the frame
extern host_D8Buffer* shp_QuadBuffer;
extern shp_TexAnimSlot shp_TexAnimSlots[SHP_TEX_ANIM_SLOTS];

// The A1R5G5B5 value of an opaque source pixel (0 becomes 0x421), and its A8R8G8B8 form.
uint16_t shp_Pack1555(uint8_t r, uint8_t g, uint8_t b);
uint32_t shp_Expand1555(uint16_t v);
// A run pixel's channel in the A8R8G8B8 decoding.
uint8_t shp_Boost(uint8_t v);

// Decoders of one source shape of bank (bank_size bytes) into 32-bit texels at out (pitch in
// pixels, width x height of room): run-length rows into A8R8G8B8 with the boost and alpha 192
// edges, raw rows with red and green both 0 transparent; and into A1R5G5B5 (kept as 32-bit
// texels). False for a shape whose rows do not fit its record (nothing more is written).
bool shp_RLEToA8R8G8B8(const shp_Bank* bank, uint32_t bank_size, int32_t n, uint32_t* out, int32_t pitch,
                       int32_t width, int32_t height);
bool shp_RLEToX1R5G5B5(const shp_Bank* bank, uint32_t bank_size, int32_t n, uint32_t* out, int32_t pitch,
                       int32_t width, int32_t height);

int32_t shp_CalcAtlasSize(int32_t n, int32_t width, int32_t height, shp_AtlasSizes* out, bool split);
// A new texture bank of a loaded shape bank of bank_size bytes, or none.
shp_TexBank* shp_ConvertBank(const shp_Bank* bank, uint32_t bank_size);
void shp_FreeTexBank(shp_TexBank* bank);
shp_TexShape* shp_NewTexShape(int32_t textures, int32_t coords);
int32_t shp_AddTexShape(shp_TexShape* shape, shp_TexBank* bank);
void shp_FreeTexShape(shp_TexShape* shape);
const shp_TexShape* shp_GetTexShape(const shp_TexBank* bank, int32_t n);
// A texture shape of square pieces cut from a surface (piece 0: the smaller side).
shp_TexShape* shp_CreateTexShapeFromSurface(int32_t x, int32_t y, int32_t width, int32_t height, int32_t piece,
                                            gfx_Surface* source);

void shp_SetQuad(shp_Quad* q, float x, float y, float width, float height);
void shp_SetQuadColor(shp_Quad* q, uint8_t r, uint8_t g, uint8_t b);
void shp_SetQuadAlpha(shp_Quad* q, uint8_t alpha);
// One clipped quad of a texture rectangle: (u0, v0) its corner in texture coordinates, a
// screen pixel being 1 / tw and 1 / th of them; the staged quad or none (full batch, nothing
// inside the clip window).
shp_Quad* shp_AddTextureQuad(int32_t x, int32_t y, int32_t width, int32_t height, float u0, float v0, float tw,
                             float th, host_D8Texture* texture);
shp_Quad* shp_DrawShapeTinted(int32_t x, int32_t y, const shp_TexShape* shape, float scale, uint8_t r, uint8_t g,
                              uint8_t b);
void shp_FlushQuads(int32_t first);
void shp_ResetQuads();
bool shp_CreateQuadBuffer();
void shp_ReleaseQuadBuffer();
// One texture quad drawn at once: 1:1 texels (shp_DrawTextureAlpha) or the whole texture
// stretched (the engine's 2D textures).
bool shp_DrawTextureAlpha(int32_t x, int32_t y, int32_t width, int32_t height, host_D8Texture* texture, float alpha);
bool shp_DrawTextureStretched(int32_t x, int32_t y, int32_t width, int32_t height, host_D8Texture* texture,
                              float alpha, bool z_on_after);

// The texture bank of a loaded archive bank (none when it has none).
const shp_TexBank* shp_TexBankOf(const shp_Bank* bank);
void shp_SetTexBankOf(const shp_Bank* bank, shp_TexBank* tex);
void shp_ForgetTexBanks();

// A surface that shapes are drawn into pixel by pixel (a created one, not the screen).
bool shp_DrawsIntoPixels(const gfx_Surface* target);
// A shape's texels copied into a lockable surface: ink 0 its colours, 1 the target darkened
// under it, 2 the solid colour, 3 grey; scale 1 or 1 / k. 1 when something could be drawn.
int32_t shp_DrawShapeInto(int32_t x, int32_t y, gfx_Surface* target, const shp_TexShape* shape, float scale, int32_t ink);

// The drawing calls of the window system: quads on the screen, pixels in any other surface.
int32_t shp_ShowShapeFromBank(int32_t x, int32_t y, gfx_Surface*, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeShadow(int32_t x, int32_t y, gfx_Surface*, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeBright(int32_t x, int32_t y, gfx_Surface*, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeSolid(int32_t x, int32_t y, gfx_Surface*, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeGrey(int32_t x, int32_t y, gfx_Surface*, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeScaled(int32_t x, int32_t y, gfx_Surface*, const shp_Bank* bank, uint8_t n, int8_t scale,
                            int32_t bright);
void shp_DarkenRect(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface*);

int32_t shp_AddAnimSlot(int32_t x, int32_t y, const shp_Bank* bank, uint32_t flags);
void shp_FreeAnimSlot(int32_t slot);
void shp_UpdateAnimSlots();
void shp_DrawAnimSlot(int32_t slot, gfx_Surface*);
void shp_ResetAnimSlots();

} // namespace d8
