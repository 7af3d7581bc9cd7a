// Stock objects: geometry loaded once from its .bgf file and shared, kept in one list in load
// order and counted by references; the level-of-detail variants of a name; texture sets
// (.TXS) that give a geometry its alternative texture rows; attaching a stock object to a
// level of an object's draw data. Called by the object factory, the scene reader, the figures.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// Level-of-detail mode: low 7 bits 1 switch (every level file), 2 low, 4 high; bit 7 also the
// shadow variant (name + "_s"). 2 at start.
extern uint8_t d3_LODMode;
constexpr uint8_t D3_LOD_SWITCH = 1, D3_LOD_LOW = 2, D3_LOD_HIGH = 4, D3_LOD_SHADOW = 0x80;
constexpr uint32_t D3_TXS_MAGIC = 0x23F209AEu;
constexpr int32_t D3_TXS_MAX_ROWS = 256; // a level's set index is a byte
constexpr int32_t D3_PATH_SIZE = 256;

// The object directory ("objects/") below the file system's root; names are looked up
// anywhere below it. The animation directory ("animations/"), at most 255 characters.
void d3_SetObjectPath(const char* path);
void d3_SetAnimationPath(const char* path);
const char* d3_GetAnimationPath();
// The path below the root of "*" + name + ext under the object directory (valid until the
// next call), or null when there is no such file.
const char* d3_FindObjectFile(const char* name, const char* ext);
// The first stock object of that name, A-Z compared without case over 63 characters.
d3_StockObject* d3_FindStockObject(const char* name);

// The stream of that name from the animation stock, or read from the animation directory's
// file (d3_LoadBinaryAnimStream) and appended to the stock; null when it cannot be loaded.
tp_veranimstream* d3_LoadAnimStream(const char* file, const char* stream, bool root_accumulate);

// Names of one level-of-detail variant (-1 shadow, 0, 1, 2) into 64-character fields; false
// when the variant is not used (or its name does not fit).
bool d3_GetLODFileName(const char* file, const char* stock, int32_t level, char* out_file, char* out_stock);
// Reads "*" + name + ".TXS": true with a new set (the caller's earlier one freed), else the
// outputs are untouched.
bool LoadtextureSet(const char* name, char (**names)[D3_NAME_SIZE], int32_t* rows, int32_t* columns);
// One geometry file with its texture set, appended to the list; no reference counted.
d3_StockObject* d3_LoadStockGeometry(const char* file, const char* stock);
// The level-0 stock object, found or loaded with its variants; no reference counted.
d3_StockObject* d3_FindOrLoadStockObject(const char* file, const char* stock);
// Same, with one reference for each stock object this call loads.
d3_StockObject* d3_LoadStockObject(const char* file, const char* stock);
void d3_ReleaseStockObject(d3_StockObject* stock);
// Drops one reference; at none unlinks it, releases its textures (once per column) and frees it.
void DeleteStockObject(d3_StockObject* stock);
// Frees every stock object whatever its references (engine shut-down, tests).
void d3_FreeStockList();
// The list in load order, for walks: the first, and the one after s; null at the end.
d3_StockObject* d3_FirstStockObject();
d3_StockObject* d3_NextStockObject(d3_StockObject* s);

// Makes the level show the stock object of that name; null (level untouched) when none.
d3_StockObject* d3_AttachStockObject(d3_Object* obj, d3_LOD* lod, const char* name);
// Attaches the stock object of that name to the level (or, without one, level 0, the shadow
// variant and the switch levels); nothing when it is not in the stock.
void d3_AttachStockLODs(d3_Object* obj, d3_LOD* lod, const char* name);
