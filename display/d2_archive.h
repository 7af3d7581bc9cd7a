// Graphics archive "gfx\vobra.gfx": the directory of every 2D graphic (shape banks, fonts,
// animations, pictures), read whole once; each entry's data is read on first use with one
// seek and one read and kept under a memory budget, the least recently used unreferenced
// entries being dropped when a load would pass it. The 2D layer's start (d2_Open) calls
// d2_ReadGfxDirectory and d2_Show for the preloaded entries; d2_Close calls d2_CloseGfx.
#pragma once
#include <cstdint>

#include "platform/path.h"

constexpr int32_t D2_MAX_FILEOBJS = 2048;
constexpr uint32_t D2_FILEOBJ_SIZE = 84; // one directory entry in the file
constexpr uint32_t D2_NAME_SIZE = 48;
constexpr int64_t D2_GFX_BUDGET = 8000000;

// Entry kinds, the only ones an archive holds; kinds below 16 are shape banks.
enum : int32_t {
  D2_KIND_SINGLE = 1,
  D2_KIND_ANIM = 4,
  D2_KIND_MULTI = 5,
  D2_KIND_FONT = 7,
  D2_KIND_STATES = 8,
  D2_KIND_PICTURE = 17,
};
enum : int32_t {
  D2_GFX_PRELOAD = 0x1,  // loaded at start-up and never dropped
  D2_GFX_VARIANTS = 0x2, // first of three screen-width variants (800, 1024, 1152)
};

// Fields of the 84-byte file entry.
enum : uint32_t {
  D2_F_NAME = 0,
  D2_F_OFFSET = 48,
  D2_F_DATA = 52,
  D2_F_SIZE = 56,
  D2_F_KIND = 60,
  D2_F_REFCOUNT = 64,
  D2_F_FLAGS = 68,
  D2_F_LASTUSE = 72,
  D2_F_BANK = 76,
  D2_F_WIDTH = 80,
  D2_F_HEIGHT = 82,
};

// One directory entry in memory: the file's fields plus what the run time keeps.
struct d2_FileObj {
  char name[D2_NAME_SIZE]; // always terminated
  int32_t offset;          // 0: a sub-entry of a multi-shape bank (kinds 5 and 8)
  uint8_t* data;           // null until loaded
  int32_t size;
  int32_t kind;
  int32_t refcount;
  int32_t flags;
  uint32_t last_use; // tb_Ticks of the last resolution or reference
  int32_t bank;      // a sub-entry's bank entry
  int16_t width, height;
  int32_t unloadable; // the directory check refused it: it never gets data
};

extern d2_FileObj* d2_FileObjs; // D2_MAX_FILEOBJS entries while the directory is open
extern int32_t d2_FileObjCount;
extern char d2_GfxPath[PATH_MAX_LEN];
extern char d2_GfxDir[PATH_MAX_LEN]; // the archive's folder, ending with a backslash
extern int64_t d2_GfxMemory;         // bytes of loaded entries (directory sizes)
extern int64_t d2_GfxBudget;
extern int32_t d2_SubIndex;   // shape number of the last resolution (0, or a sub-entry's)
extern int32_t d2_ScreenMode; // 0, 1, 2 for screens 800, 1024, 1152 wide (set by d2_Open)
extern int32_t d2_FontEntry;  // the current font's entry (-1 none): never dropped

// Reads the directory of base_dir + "gfx\vobra.gfx" and checks it. 1, or 0: the directory is
// already open, the file is missing or short, the count is negative or above 2048 ("d2_Open:Too
// many Objects in GFX-File..."). Entries that fail the check (a kind the archive may not hold,
// data outside the file, a sub-entry without its bank) stay in the table but unloadable.
int32_t d2_ReadGfxDirectory(const char* base_dir);
// Frees every entry's data and the directory; the globals return to their start values.
void d2_CloseGfx();

// 1 for the kinds an archive may hold (1, 4, 5, 7, 8, 17); every other kind stays unloadable.
int32_t d2_IsGfxKind(int32_t kind);
int32_t d2_FindGfx(const char* name); // first exact match, or -1
// The loaded bank or picture of an entry after the screen-width variant and the sub-entry's
// bank (null when it cannot be loaded); sets d2_SubIndex and stamps the last-use tick.
void* d2_GetGfx(int32_t entry);
// The same; gives the data and the entry after the variant. 0 for an entry outside the archive.
int32_t d2_GetGfxEx(int32_t entry, void** data, int32_t* resolved);
// Loads an entry's data from file (null: the archive); 1 when the data is there afterwards.
int32_t d2_Show(int32_t entry, const char* file);
// Drops the least recently used entry that may go; 1 when one was dropped.
int32_t d2_DropOneGfx();
