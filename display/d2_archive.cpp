// Graphics archive: the directory, checked entry by entry when it is read, loading on demand
// under the budget, dropping the least recently used entry, and resolution of screen-width
// variants and sub-entries of multi-shape banks.
#include "display/d2_archive.h"

#include <cstdio>
#include <cstring>

#include "display/io_hooks.h"
#include "display/shp.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"

d2_FileObj* d2_FileObjs;
int32_t d2_FileObjCount;
char d2_GfxPath[PATH_MAX_LEN];
char d2_GfxDir[PATH_MAX_LEN];
int64_t d2_GfxMemory;
int64_t d2_GfxBudget = D2_GFX_BUDGET;
int32_t d2_SubIndex;
int32_t d2_ScreenMode;
int32_t d2_FontEntry = -1;

namespace {

int32_t get32(const uint8_t* p, uint32_t at) {
  int32_t v;
  memcpy(&v, p + at, 4);
  return v;
}
int16_t get16(const uint8_t* p, uint32_t at) {
  int16_t v;
  memcpy(&v, p + at, 2);
  return v;
}

bool is_sub(const d2_FileObj& e) { return (e.kind == D2_KIND_MULTI || e.kind == D2_KIND_STATES) && e.offset == 0; }

// The entry after the screen-width variant, and the one holding its data (-1 none).
int32_t variant_of(int32_t entry) {
  const d2_FileObj& first = d2_FileObjs[entry];
  if ((first.flags & D2_GFX_VARIANTS) && !first.unloadable && d2_ScreenMode >= 0 && d2_ScreenMode <= 2)
    entry += d2_ScreenMode;
  return entry;
}
int32_t holder_of(int32_t after_variant) {
  const d2_FileObj& e = d2_FileObjs[after_variant];
  if (!is_sub(e)) return after_variant;
  return e.unloadable ? -1 : e.bank;
}

// The entry whose data a resolution reads, or -1; sets the sub-index and the variant.
int32_t resolve(int32_t entry, int32_t* after_variant) {
  d2_SubIndex = 0;
  if (!d2_FileObjs || entry < 0 || entry >= d2_FileObjCount) return -1;
  entry = variant_of(entry);
  if (after_variant) *after_variant = entry;
  int32_t target = holder_of(entry);
  if (target < 0) return -1;
  d2_SubIndex = entry - target;
  if (!d2_FileObjs[target].data) d2_Show(target, nullptr);
  // Stamped at every resolution: a caller holding the pointer keeps it for this tick.
  d2_FileObjs[target].last_use = tb_Ticks.load();
  return target;
}

} // namespace

int32_t d2_IsGfxKind(int32_t kind) {
  switch (kind) {
  case D2_KIND_SINGLE:
  case D2_KIND_ANIM:
  case D2_KIND_MULTI:
  case D2_KIND_FONT:
  case D2_KIND_STATES:
  case D2_KIND_PICTURE:
    return 1;
  default:
    return 0;
  }
}

int32_t d2_ReadGfxDirectory(const char* base_dir) {
  if (d2_FileObjs) return 0;
  if (!base_dir) base_dir = "";
  int n1 = snprintf(d2_GfxPath, sizeof d2_GfxPath, "%sgfx\\vobra.gfx", base_dir);
  int n2 = snprintf(d2_GfxDir, sizeof d2_GfxDir, "%sgfx\\", base_dir);
  if (n1 < 0 || n2 < 0 || size_t(n1) >= sizeof d2_GfxPath) {
    d2_GfxPath[0] = d2_GfxDir[0] = 0;
    return 0;
  }
  FILE* f = path_fopen(d2_GfxPath, "rb");
  if (!f) return 0;
  int64_t file_size = -1;
  if (fseek(f, 0, SEEK_END) == 0) file_size = ftell(f);
  uint8_t head[4];
  if (file_size < 4 || fseek(f, 0, SEEK_SET) != 0 || fread(head, 1, 4, f) != 4) {
    fclose(f);
    return 0;
  }
  int32_t n = get32(head, 0);
  if (n > D2_MAX_FILEOBJS) {
    fclose(f);
    err_Message("d2_Open:Too many Objects in GFX-File...");
    return 0;
  }
  if (n < 0 || 4 + int64_t(n) * D2_FILEOBJ_SIZE > file_size) {
    fclose(f);
    return 0;
  }
  d2_FileObjs = static_cast<d2_FileObj*>(m_alloc_debug(D2_MAX_FILEOBJS * sizeof(d2_FileObj), "d2:fileobj"));
  if (!d2_FileObjs) {
    fclose(f);
    return 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    uint8_t r[D2_FILEOBJ_SIZE];
    if (fread(r, 1, D2_FILEOBJ_SIZE, f) != D2_FILEOBJ_SIZE) {
      fclose(f);
      m_free_debug(d2_FileObjs);
      d2_FileObjs = nullptr;
      return 0;
    }
    d2_FileObj& e = d2_FileObjs[i];
    memcpy(e.name, r + D2_F_NAME, D2_NAME_SIZE);
    e.name[D2_NAME_SIZE - 1] = 0;
    e.offset = get32(r, D2_F_OFFSET);
    e.size = get32(r, D2_F_SIZE);
    e.kind = get32(r, D2_F_KIND);
    e.flags = get32(r, D2_F_FLAGS);
    e.bank = get32(r, D2_F_BANK);
    e.width = get16(r, D2_F_WIDTH);
    e.height = get16(r, D2_F_HEIGHT);
    // The run-time fields are never taken from the file.
    e.data = nullptr;
    e.refcount = 0;
    e.last_use = 0;
    if (is_sub(e)) {
      // The bank comes before its sub-entries and holds the data itself.
      bool ok = e.bank >= 0 && e.bank < i && i - e.bank < SHP_MAX_SHAPES;
      if (ok) {
        const d2_FileObj& b = d2_FileObjs[e.bank];
        ok = !b.unloadable && !is_sub(b) && b.kind < 16 && b.offset > 0;
      }
      e.unloadable = !ok;
    } else {
      e.unloadable = e.offset <= 0 || e.size <= 0 || int64_t(e.offset) + e.size > file_size;
    }
    if ((e.flags & D2_GFX_VARIANTS) && i + 2 >= n) e.unloadable = 1;
    // Only the kinds of graphics: anything else would be read as a window, input field or bank.
    if (!d2_IsGfxKind(e.kind)) e.unloadable = 1;
  }
  fclose(f);
  d2_FileObjCount = n;
  return 1;
}

void d2_CloseGfx() {
  if (d2_FileObjs) {
    for (int32_t i = 0; i < d2_FileObjCount; ++i)
      if (d2_FileObjs[i].data) io_Hook.d2_FreeGfxData(i);
    m_free_debug(d2_FileObjs);
  }
  d2_FileObjs = nullptr;
  d2_FileObjCount = 0;
  d2_GfxPath[0] = d2_GfxDir[0] = 0;
  d2_GfxMemory = 0;
  d2_GfxBudget = D2_GFX_BUDGET;
  d2_SubIndex = 0;
  d2_ScreenMode = 0;
  d2_FontEntry = -1;
}

int32_t d2_FindGfx(const char* name) {
  if (!d2_FileObjs || !name) return -1;
  for (int32_t i = 0; i < d2_FileObjCount; ++i)
    if (d2_FileObjs[i].name[0] && strcmp(d2_FileObjs[i].name, name) == 0) return i;
  return -1;
}

void* d2_GetGfx(int32_t entry) {
  int32_t target = resolve(entry, nullptr);
  return target < 0 ? nullptr : d2_FileObjs[target].data;
}

int32_t d2_GetGfxEx(int32_t entry, void** data, int32_t* resolved) {
  int32_t after = entry;
  int32_t target = resolve(entry, &after);
  if (data) *data = target < 0 ? nullptr : d2_FileObjs[target].data;
  if (resolved) *resolved = after;
  return d2_FileObjs && entry >= 0 && entry < d2_FileObjCount ? 1 : 0;
}

int32_t d2_DropOneGfx() {
  if (!d2_FileObjs) return 0;
  uint32_t now = tb_Ticks.load();
  // The current font's bank is the entry its resolution reads, which may be a variant.
  int32_t font = d2_FontEntry >= 0 && d2_FontEntry < d2_FileObjCount ? holder_of(variant_of(d2_FontEntry)) : -1;
  int32_t best = -1;
  for (int32_t i = 1; i < d2_FileObjCount; ++i) {
    const d2_FileObj& e = d2_FileObjs[i];
    if (!e.data || e.size <= 0 || e.refcount > 0 || (e.flags & D2_GFX_PRELOAD) || e.last_use >= now || i == font)
      continue;
    if (best < 0 || e.last_use < d2_FileObjs[best].last_use) best = i;
  }
  if (best < 0) return 0;
  d2_FileObj& e = d2_FileObjs[best];
  io_Hook.d2_FreeGfxData(best);
  d2_GfxMemory -= e.size;
  return 1;
}

int32_t d2_Show(int32_t entry, const char* file) {
  if (!d2_FileObjs || entry < 0 || entry >= d2_FileObjCount) return 0;
  d2_FileObj& e = d2_FileObjs[entry];
  if (e.data) return 1;
  if (e.unloadable) return 0;
  if (is_sub(e)) return d2_Show(e.bank, file);
  while (d2_GfxMemory + e.size > d2_GfxBudget && d2_DropOneGfx()) {
  }
  uint8_t* data = static_cast<uint8_t*>(m_alloc_debug(uint32_t(e.size), "d2:d2_LoadObj"));
  if (!data) {
    char text[160];
    snprintf(text, sizeof text, "d2_Show: Memory could not be allocated for objectID(%i):%s", int(entry), e.name);
    return 0; // formatted, not shown
  }
  FILE* f = path_fopen(file ? file : d2_GfxPath, "rb");
  bool read = f && fseek(f, e.offset, SEEK_SET) == 0 && fread(data, 1, size_t(e.size), f) == size_t(e.size);
  if (f) fclose(f);
  if (!read) {
    m_free_debug(data);
    return 0;
  }
  if (e.kind < 16) {
    if (!shp_ValidateBank(reinterpret_cast<shp_Bank*>(data), uint32_t(e.size))) {
      m_free_debug(data);
      return 0;
    }
    data = io_Hook.d2_ConvertGfx(entry, data);
    if (!data) return 0;
  }
  e.data = data;
  d2_GfxMemory += e.size; // the directory's size, also for a converted bank
  return 1;
}

uint8_t* d2_ConvertGfxDd(int32_t, uint8_t* data) {
  shp_Bank* bank = reinterpret_cast<shp_Bank*>(data);
  uint8_t format = shp_BankFormat(bank);
  if (format != SHP_FORMAT_8 && format != shp_PixelFormat) {
    bank = NewBank(bank, shp_PixelFormat, 0); // frees the loaded copy
    if (!bank) return nullptr;
    if (!shp_ValidateBank(bank, shp_BankSize(bank))) {
      m_free_debug(bank);
      return nullptr;
    }
    return shp_Bytes(bank);
  }
  if (format == SHP_FORMAT_16) shp_RepackBank16(bank); // stored 5-6-5; a converted bank is in the screen's layout already
  return data;
}

void d2_FreeGfxDataDd(int32_t entry) {
  if (!d2_FileObjs || entry < 0 || entry >= d2_FileObjCount) return;
  d2_FileObj& e = d2_FileObjs[entry];
  if (e.data) m_free_debug(e.data);
  e.data = nullptr;
}
