// Geometry files (.bgf): the container of chunks, the byte-coded token stream read through
// nested handler tables, its conversion into engine geometry (axes, merged points and
// materials, texture coordinates, normals), and the fast-load chunk that stores the converted
// result behind the stream so later loads skip the conversion. LoadAGI turns a file into a
// stock object; textures are loaded through d3_Hook. Called by the stock list, the tools.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"
#include "platform/vfs.h"

// Reader limits; a file beyond them is refused.
constexpr int32_t D3_BGF_MAX_POINTS = 16384;
constexpr int32_t D3_BGF_MAX_POLYS = 16384;
constexpr int32_t D3_BGF_MAX_MATERIALS = 16384;
constexpr int32_t D3_BGF_MAX_TAGS = 4;
constexpr int32_t D3_BGF_STRING = 256; // strings of up to 255 characters
constexpr uint32_t D3_BGF_CHUNK_ID = 0xFAB50005u;

// Container tags.
enum : uint8_t {
  D3_BGF_TAG_ID = 45,     // '-': identified chunk
  D3_BGF_TAG_STREAM = 46, // '.': token stream
  D3_BGF_TAG_END = 47,    // '/': after the last chunk
};

// Tokens of the stream.
enum : uint8_t {
  D3T_SKIP4 = 0,
  D3T_VERSION = 1,
  D3T_FILEFLAGS = 2,
  D3T_MATERIALS = 3,
  D3T_MATCOUNT = 4,
  D3T_MATERIAL = 5,
  D3T_MATSKIP = 6,
  D3T_TEXNAME = 7,
  D3T_REFLNAME = 8,
  D3T_SECONDNAME = 9,
  D3T_TRANSMODE = 10,
  D3T_PACKED_A = 11,
  D3T_PACKED_B = 12,
  D3T_USCROLL = 13,
  D3T_VSCROLL = 14,
  D3T_TILE_U = 15,
  D3T_TILE_V = 16,
  D3T_OFFSET_U = 17,
  D3T_OFFSET_V = 18,
  D3T_ROTATION = 19,
  D3T_OBJECTS = 20,
  D3T_OBJNAME = 21,
  D3T_OBJSKIP = 22,
  D3T_MESH = 23,
  D3T_MESHVALUE = 24,
  D3T_POINTCOUNT = 25,
  D3T_POLYCOUNT = 26,
  D3T_POSITIONS = 27,
  D3T_POLYS = 28,
  D3T_INDICES = 29,
  D3T_UVS = 30,
  D3T_POLYSKIP = 31,
  D3T_POLYMAT = 32,
  D3T_ALPHA = 38,
  D3T_INVALID = 39,
  D3T_END = 40,
  D3T_EOF = 43,
  D3T_TAGS = 55,
  D3T_COUNT = 59, // bytes from here on read as invalid
};

constexpr int32_t D3_MAT_NAME = 64;

// One material while a file is converted.
struct d3_Material {
  char tex_name[D3_MAT_NAME];
  char second_name[D3_MAT_NAME];
  char refl_name[D3_MAT_NAME];
  uint8_t mode; // 0 opaque, 1 translucent, 2 glow
  uint8_t alpha;
  uint8_t colour_key, mirror, spare, unlit;
  uint8_t speed; // 0-15
  uint8_t glow;  // packed byte B without bit 0
  uint8_t u_scroll, v_scroll;
  float tile_u, tile_v, offset_u, offset_v, rotation;
};

// Reader context, zeroed before each parse.
struct d3_BgfContext {
  uint8_t keep_points;
  int32_t mesh_value;
  int32_t mat_index, mat_count;
  d3_Material* materials;
  int32_t poly_count, poly_cursor, poly_base;
  d3_Poly* polys;
  int32_t point_count, point_cursor, point_base;
  d3_Point* points;
  int32_t tag_count;
  d3_Tag tags[D3_BGF_MAX_TAGS];
  const char* refused; // why the file is refused; null while it is fine
};

// One row of a handler table: a handler, or a nested table with its row count.
struct d3_TokenRow {
  uint8_t token;
  void (*handler)(tp_vfs_file* file, d3_BgfContext* ctx);
  const d3_TokenRow* nested;
  int32_t count;
};

// The top table of the stream.
extern const d3_TokenRow d3_BgfFileTable[];
extern const int32_t d3_BgfFileTableRows;

// The next token: the byte, 39 for an invalid byte, 43 at the end of the file.
uint8_t d3_ReadToken(tp_vfs_file* file);
// Row index of the token in the table (up to its row 40, at most 64 rows); 39 when absent.
int32_t d3_FindToken(uint8_t token, const d3_TokenRow* table);
// One level of the table-driven parse; returns the token that ended it.
uint8_t d3_ParseTokenTable(tp_vfs_file* file, const d3_TokenRow* table, int32_t rows, d3_BgfContext* ctx);
// Header, then the stream when the next tag is 46.
void d3_ReadTokenStream(tp_vfs_file* file, d3_BgfContext* ctx);
// Frees the context's buffers.
void d3_FreeBgfContext(d3_BgfContext* ctx);

// Radius, the 8 box corners behind the points, diagonal and centre.
void d3_CalcStockBox(d3_StockObject* stock);
// Face normals and the normalised sums of them at the points.
void d3_PrepareStockGeometry(d3_StockObject* stock);
void d3_CalcGeometryNormals(d3_StockObject* stock);

// The file positioned after the identifier of its fast-load chunk, or null (closed again);
// the chunk's length field into length when not null.
tp_vfs_file* d3_OpenFastChunk(const char* path, uint32_t* length = nullptr);
// The same search on an open file from its start.
bool d3_SeekFastChunk(tp_vfs_file* file, uint32_t* length);
// A stock object from the file's chunk, or null when it has none or a chunk that fails its
// checks. A texture set (rows × columns names) is taken over when it fits the materials.
d3_StockObject* LoadFastChunk(const char* path, const char* stock_name, char (*set)[D3_NAME_SIZE], int32_t rows,
                              int32_t columns);
// The same over an open file positioned at the chunk body.
d3_StockObject* d3_ReadFastChunk(tp_vfs_file* file, uint32_t length, const char* stock_name,
                                 char (*set)[D3_NAME_SIZE], int32_t rows, int32_t columns);
// 0 when the file-flags token asks to keep points, else 1 (also when the file cannot open).
int32_t d3_FastChunkMergeFlag(const char* path);
// Converts the stream and rewrites the file with a chunk behind it (a new file beside the old
// one, then a rename); only a writable plain file of the tree. 1 when written.
int32_t AddFLChunk(const char* path, int32_t merge);
// A .bgf file as a stock object, or null; the texture set as for LoadFastChunk.
d3_StockObject* LoadAGI(const char* path, const char* stock_name, char (*set)[D3_NAME_SIZE], int32_t rows,
                        int32_t columns);
// Frees a stock object's arrays and the record (no texture release, no list).
void d3_FreeStockRecord(d3_StockObject* stock);

// What the last LoadAGI did, for the tools: 1 the chunk was there, 2 written now, 3 in memory.
extern int32_t d3_BgfLastChunk;
