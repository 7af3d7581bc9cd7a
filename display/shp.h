// Shape banks: the run-coded shapes every 2D graphic is made of (buttons, borders, cursors,
// glyphs, animation frames), banks of up to 255 of them with an optional frame table, their
// check after loading, conversion of 8- and 24-bit banks to the screen's 16-bit format, the
// 16 animated-shape slots, the light table and pixel masks, and cutting shapes out of a
// surface. The graphics archive owns the banks; the drawing loops are in shp_draw.h.
//
// Bank and shape fields sit at odd offsets: they are read and written only through the
// little-endian helpers below, never through casts.
#pragma once
#include <cstdint>
#include <cstring>

struct gfx_Surface;

constexpr char SHP_MAGIC[8] = {'S', 'H', 'A', 'P', 'B', 'A', 'N', 'K'};
constexpr uint32_t SHP_BANK_HEADER = 2117; // the first shape may start here
constexpr int32_t SHP_MAX_SHAPES = 255;
constexpr uint32_t SHP_SHAPE_HEADER = 50;
constexpr uint32_t SHP_FRAME_SIZE = 8;
constexpr uint32_t SHP_PALETTE_SIZE = 1024;
constexpr int SHP_ANIM_SLOTS = 16;
constexpr int32_t SHP_LIGHT_INCREASE = 48;
constexpr uint32_t SHP_LIGHT_ENTRIES = 65536;

// Bank header fields (byte offsets).
enum : uint32_t {
  SHP_B_MAGIC = 0,
  SHP_B_ONE = 8,
  SHP_B_TYPE = 9,
  SHP_B_NAME = 10, // 32 bytes
  SHP_B_COUNT = 42,
  SHP_B_WIDTH = 44,
  SHP_B_HEIGHT = 46,
  SHP_B_SIZE = 48,
  SHP_B_FORMAT = 52,
  SHP_B_FRAMES = 62,
  SHP_B_PLAYMODE = 66,
  SHP_B_FRAMECOUNT = 67,
  SHP_B_OFFSETS = 69, // 255 × 4
  SHP_B_PALETTE = 1093,
};

// Shape record fields (byte offsets from the shape start).
enum : uint32_t {
  SHP_S_SIZE = 0,
  SHP_S_X = 4,
  SHP_S_WIDTH = 6,
  SHP_S_Y = 8,
  SHP_S_HEIGHT = 10,
  SHP_S_ENCODING = 12,
  SHP_S_MODE = 13,
  SHP_S_COPY = 14, // x, y, width, height again
  SHP_S_BOX = 22,  // x0, y0, x1, y1
  SHP_S_RUNS = 38, // -1: raw pixels
  SHP_S_ROWS = 42, // row table offset
  SHP_S_PIXELS = 46,
  SHP_S_DATA = 50,
};

enum : uint8_t { SHP_FORMAT_8 = 0, SHP_FORMAT_16 = 1, SHP_FORMAT_24 = 2 };
enum : uint8_t { SHP_TYPE_PLAIN = 0, SHP_TYPE_ANIM = 1, SHP_TYPE_FONT = 2, SHP_TYPE_STATES = 3 };
enum : uint8_t {
  SHP_MODE_COPY = 0,
  SHP_MODE_BLEND = 1,
  SHP_MODE_SHADOW = 2,
  SHP_MODE_BRIGHT = 3,
  SHP_MODE_BLEND2 = 4,
  SHP_MODE_SOLID = 5,
};
enum : uint8_t { SHP_PLAY_LOOP = 0, SHP_PLAY_STOP = 1, SHP_PLAY_ONCE = 3 };

// A bank is the loaded block itself: the header, then the shapes and the frame table; a shape
// is its 50-byte header followed by the pixels. Neither type has a definition: every field is
// read from the block's bytes, never through a declared member.
struct shp_Bank;
struct shp_Shape;
inline const uint8_t* shp_Bytes(const shp_Bank* b) { return reinterpret_cast<const uint8_t*>(b); }
inline uint8_t* shp_Bytes(shp_Bank* b) { return reinterpret_cast<uint8_t*>(b); }
inline const uint8_t* shp_Bytes(const shp_Shape* s) { return reinterpret_cast<const uint8_t*>(s); }
inline uint8_t* shp_Bytes(shp_Shape* s) { return reinterpret_cast<uint8_t*>(s); }
inline const shp_Shape* shp_AsShape(const uint8_t* p) { return reinterpret_cast<const shp_Shape*>(p); }

inline uint8_t shp_Get8(const void* base, uint32_t at) { return static_cast<const uint8_t*>(base)[at]; }
inline uint16_t shp_Get16(const void* base, uint32_t at) {
  uint16_t v;
  memcpy(&v, static_cast<const uint8_t*>(base) + at, 2);
  return v;
}
inline uint32_t shp_Get32(const void* base, uint32_t at) {
  uint32_t v;
  memcpy(&v, static_cast<const uint8_t*>(base) + at, 4);
  return v;
}
inline void shp_Put8(void* base, uint32_t at, uint8_t v) { static_cast<uint8_t*>(base)[at] = v; }
inline void shp_Put16(void* base, uint32_t at, uint16_t v) { memcpy(static_cast<uint8_t*>(base) + at, &v, 2); }
inline void shp_Put32(void* base, uint32_t at, uint32_t v) { memcpy(static_cast<uint8_t*>(base) + at, &v, 4); }

inline int32_t shp_BankCount(const shp_Bank* b) { return shp_Get16(b, SHP_B_COUNT); }
inline uint8_t shp_BankFormat(const shp_Bank* b) { return shp_Get8(b, SHP_B_FORMAT); }
inline uint32_t shp_BankSize(const shp_Bank* b) { return shp_Get32(b, SHP_B_SIZE); }
inline int32_t shp_ShapeWidth(const shp_Shape* s) { return int16_t(shp_Get16(s, SHP_S_WIDTH)); }
inline int32_t shp_ShapeHeight(const shp_Shape* s) { return int16_t(shp_Get16(s, SHP_S_HEIGHT)); }
inline uint8_t shp_ShapeEncoding(const shp_Shape* s) { return shp_Get8(s, SHP_S_ENCODING); }
inline uint8_t shp_ShapeMode(const shp_Shape* s) { return shp_Get8(s, SHP_S_MODE); }
inline int32_t shp_ShapeBox(const shp_Shape* s, int i) { return int16_t(shp_Get16(s, SHP_S_BOX + 2 * uint32_t(i))); }

struct shp_Window {
  int32_t x0, y0, x1, y1; // columns x0 ≤ x < x1, rows y0 ≤ y < y1
};

struct shp_AnimSlot {
  const shp_Bank* bank; // null: free
  int8_t frame;         // negative: stopped
  uint8_t timer;
  uint8_t shape;
  int32_t shadow;
  uint8_t backwards;
  int16_t x, y;
};

// Shared drawing state.
extern shp_Window shp_ClipWindow;
extern int32_t shp_LastWidth, shp_LastHeight; // size of the last shape drawn
extern uint32_t shp_SolidColour;              // one 16-bit pixel, doubled
extern uint8_t shp_SolidRGB[3];               // the same colour as red, green, blue
extern uint32_t shp_HalfMask;                 // the half-brightness mask, doubled
extern uint16_t* shp_LightTab;                // null until built
extern uint16_t shp_PaletteTable[256];        // screen pixels of 8-bit shapes
extern int32_t shp_PixelFormat;               // the 2D layer's shape format (1)
extern shp_AnimSlot shp_AnimSlots[SHP_ANIM_SLOTS];

// Brings every global to its start state and frees the light table (tests, shut-down).
void shp_Reset();

// Shape n of a bank; null for a null bank or n outside the bank.
shp_Shape* shp_GetShape(const shp_Bank* bank, int32_t n);
// Width and height of shape n of a bank; 0 for a missing bank or shape.
int32_t shp_BankShapeWidth(const shp_Bank* bank, int32_t n);
int32_t shp_BankShapeHeight(const shp_Bank* bank, int32_t n);
// 1 when a bank of blob_size bytes is sound: header, size, count, every shape record, its row
// table and rows, raw sizes, the frame table. Nothing else may read a bank that fails.
int32_t shp_ValidateBank(const shp_Bank* bank, uint32_t blob_size);
int32_t shp_BytesPerPixel(uint8_t format); // 1, 2, 3; 0 for an unknown format

void shp_SetClipWindow(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Records the 2D pixel format, computes the half-brightness mask from the screen format and,
// unless no_light_table is set, builds the light table.
void shp_InitPixelMasks(int32_t no_light_table, int32_t pixel_format);
int32_t shp_LightTable(int32_t increase); // 1, or 0 when it cannot be allocated
void shp_ReleasePixelTables();            // frees the light table

// Converts an 8- or 24-bit bank to format 1; other combinations give the bank unchanged.
// The old bank is freed unless keep is set (also when the conversion fails: null).
shp_Bank* NewBank(shp_Bank* bank, int32_t format, int32_t keep);
// Appends a copy of shape at the bank's write position (its size field); 0 when the bank holds
// 255 shapes, the encoding differs from the bank's format, or capacity bytes would not hold it.
// The first shape of an 8-bit bank also gives it the current palette (shp_PaletteTable).
int32_t shp_AppendShape(shp_Bank* bank, uint32_t capacity, const shp_Shape* shape);
// 16-bit banks are stored 5-6-5; on a screen of another 16-bit layout (the 5-5-5 bitmap of
// mode 0) a checked bank's pixels are repacked in place. 1 when it was repacked.
int32_t shp_RepackBank16(shp_Bank* bank);

int32_t shp_AddAnimSlot(int32_t x, int32_t y, const shp_Bank* bank, uint32_t flags);
void shp_UpdateAnimSlots();
void shp_DrawAnimSlot(int32_t slot, gfx_Surface* surface);
void shp_FreeAnimSlot(int32_t slot);

void shp_SetSolidColour(int32_t red, int32_t green, int32_t blue);
// The key colour of cutting (black until set).
void shp_SetKeyColour(int32_t red, int32_t green, int32_t blue);
// A new shape cut from the surface (tagged block, free with m_free_debug), or null.
shp_Shape* shp_GrabShapeBits(int32_t x, int32_t y, int32_t width, int32_t height, const gfx_Surface* surface,
                             int32_t mode, int32_t with_runs);
