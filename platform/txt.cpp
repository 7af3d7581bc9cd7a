// Text resources. A .res file is read whole and checked before any table is touched:
// count, first id, last id, the offsets, the labels, the class bytes, the data size and the
// string data. The data block carries TXT_MAX_PARTS zero bytes behind the file's data, so
// that asking for any part up to the eighth of any text stays inside the block.
#include "platform/txt.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/path.h"
#include "platform/vfs.h"

const char* txt_Texts[TXT_MAX_TEXTS];
char txt_Labels[TXT_MAX_TEXTS][TXT_LABEL_LEN];
uint8_t txt_Classes[TXT_MAX_TEXTS];
tp_txt_file txt_Files[TXT_MAX_FILES];
const char txt_EmptyText[TXT_MAX_PARTS] = {};
bool txt_EngineOpen = false;
char txt_Language[TXT_LANGUAGE_LEN] = "german";
char txt_ListDir[TXT_PATH_LEN];

namespace {

constexpr const char* DEFAULT_LANGUAGE = "german";
constexpr const char* TAG_TABLE = "txt_txt:txt_ReloadTextFile:PointerTable";
constexpr const char* TAG_DATA = "txt_txt:txt_ReloadTextFile:Pointer";
constexpr uint32_t ENTRY_SIZE = 4 + TXT_LABEL_LEN + 1; // offset, label, class

int32_t next_text_id = 0;

uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool read_exact(tp_vfs_file* f, void* buffer, uint32_t n) {
  return vfs_fread(buffer, 1, n, f) == int32_t(n);
}

// Too large for what the file still holds, where the file knows it.
bool beyond_file(tp_vfs_file* f, uint64_t n) {
  int64_t left = vfs_BytesLeft(f);
  return left >= 0 && n > uint64_t(left);
}

bool in_block(const char* p, const char* data, uint32_t size) {
  uintptr_t a = uintptr_t(p), b = uintptr_t(data);
  return a >= b && a < b + size;
}

// Releases a slot's data; its texts become replacement (the empty text, or null).
void release_data(tp_txt_file& slot, const char* replacement) {
  if (!slot.data) return;
  for (int32_t id = slot.first; id <= slot.last && id < TXT_MAX_TEXTS; ++id)
    if (id >= 0 && in_block(txt_Texts[id], slot.data, slot.size)) txt_Texts[id] = replacement;
  m_free_debug(slot.data);
  slot.data = nullptr;
  slot.size = 0;
}

// Reads and checks textbin_<language>\<name>.res, then fills the slot and the tables.
bool load_res(tp_txt_file& slot, const char* name, bool store_name) {
  char path[VFS_NAME_LEN];
  // Language (63) and name (95) always fit.
  snprintf(path, sizeof path, "textbin_%s\\%s.res", txt_Language, name);
  tp_vfs_file* f = vfs_Tfopen(path, "rb", vfs_Root);
  if (!f) {
    err_Messagef("Could not open textfile:%s", path);
    return false;
  }
  uint8_t* table = nullptr;
  char* data = nullptr;
  uint8_t head[12];
  uint32_t count = 0, size = 0;
  int32_t first = 0;
  bool ok = read_exact(f, head, sizeof head);
  if (ok) {
    count = get_u32(head);
    first = int32_t(get_u32(head + 4));
    int32_t last = int32_t(get_u32(head + 8));
    ok = count >= 1 && first >= 0 && first < TXT_MAX_TEXTS && count <= uint32_t(TXT_MAX_TEXTS - first) &&
         last == first + int32_t(count) - 1 && !beyond_file(f, uint64_t(count) * ENTRY_SIZE + 4);
  }
  if (ok) {
    table = static_cast<uint8_t*>(m_alloc_debug(count * ENTRY_SIZE, TAG_TABLE));
    ok = table && read_exact(f, table, count * ENTRY_SIZE);
  }
  uint8_t size_bytes[4];
  if (ok) ok = read_exact(f, size_bytes, 4);
  if (ok) {
    size = get_u32(size_bytes);
    ok = size >= 1 && size <= TXT_MAX_DATA && !beyond_file(f, size);
  }
  if (ok) {
    data = static_cast<char*>(m_alloc_debug(size + TXT_MAX_PARTS, TAG_DATA)); // zeroed: the padding
    ok = data && read_exact(f, data, size) && data[size - 1] == 0;
  }
  for (uint32_t i = 0; ok && i < count; ++i) ok = get_u32(table + 4 * i) < size;
  vfs_fclose(f);
  if (!ok) {
    if (data) m_free_debug(data);
    if (table) m_free_debug(table);
    err_Messagef("Could not open textfile:%s", path);
    return false;
  }

  release_data(slot, txt_EmptyText);
  if (store_name) snprintf(slot.name, sizeof slot.name, "%s", name);
  slot.first = first;
  slot.last = first + int32_t(count) - 1;
  slot.data = data;
  slot.size = size;
  const uint8_t* labels = table + 4 * count;
  const uint8_t* classes = labels + TXT_LABEL_LEN * count;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t id = first + int32_t(i);
    memcpy(txt_Labels[id], labels + TXT_LABEL_LEN * i, TXT_LABEL_LEN);
    txt_Labels[id][TXT_LABEL_LEN - 1] = 0; // a label filling all 80 bytes keeps 79
    txt_Classes[id] = classes[i];
    txt_Texts[id] = data + get_u32(table + 4 * i);
  }
  if (next_text_id + 1 < slot.last) next_text_id = slot.last + 1;
  m_free_debug(table);
  return true;
}

// One line of the list file without its CR LF or LF, cut to TXT_LINE_LEN; false at the end.
bool read_list_line(FILE* f, char* line) {
  int c = fgetc(f);
  if (c == EOF) return false;
  int32_t n = 0;
  for (; c != EOF && c != '\n'; c = fgetc(f))
    if (n < TXT_LINE_LEN) line[n++] = char(c);
  if (n > 0 && line[n - 1] == '\r') --n;
  line[n] = 0;
  return true;
}

// Skipping k - 1 strings; k below 1 gives the text itself.
const char* part(const char* text, int32_t k) {
  if (k > TXT_MAX_PARTS) return txt_EmptyText;
  for (int32_t i = 1; i < k; ++i) text += strlen(text) + 1;
  return text;
}

} // namespace

void txt_Reset() {
  txt_CloseAll();
  memset(txt_Texts, 0, sizeof txt_Texts);
  memset(txt_Labels, 0, sizeof txt_Labels);
  memset(txt_Classes, 0, sizeof txt_Classes);
  txt_ListDir[0] = 0;
  txt_SetLanguage(DEFAULT_LANGUAGE);
  next_text_id = 0;
}

void txt_SetLanguage(const char* language) {
  if (language) snprintf(txt_Language, sizeof txt_Language, "%s", language);
}

int32_t txt_LoadTextFiles(const char* list_path) {
  next_text_id = 0;
  if (!list_path) list_path = "";
  const char* cut = nullptr;
  for (const char* p = list_path; *p; ++p)
    if (*p == '\\' || *p == '/') cut = p + 1;
  int32_t dir_len = cut ? int32_t(cut - list_path) : 0;
  if (dir_len >= int32_t(sizeof txt_ListDir)) dir_len = int32_t(sizeof txt_ListDir) - 1;
  memcpy(txt_ListDir, list_path, size_t(dir_len));
  txt_ListDir[dir_len] = 0;

  FILE* f = path_fopen(list_path, "rb");
  if (!f) {
    host_MessageBox("Error", "Could not open Textfiledefinition!", HOST_MB_WARNING);
    return 0;
  }
  static char names[TXT_MAX_FILES][TXT_NAME_LEN];
  int32_t count = 0;
  bool ok = true;
  char line[TXT_LINE_LEN + 1];
  while (ok && read_list_line(f, line)) {
    if (strstr(line, "//")) continue;
    const char* inc = strstr(line, "#include");
    if (!inc) continue;
    const char* open = strchr(inc + 8, '"');
    const char* close = open ? strchr(open + 1, '"') : nullptr;
    if (!close || count == TXT_MAX_FILES) {
      ok = false;
      break;
    }
    const char* start = open + 1;
    const char* end = close;
    for (const char* p = start; p < close; ++p)
      if (*p == '.') end = p;
    // An empty name would read as a free slot; a long one would not fit its slot.
    if (end == start || end - start >= TXT_NAME_LEN) {
      ok = false;
      break;
    }
    memcpy(names[count], start, size_t(end - start));
    names[count][end - start] = 0;
    ++count;
  }
  fclose(f);
  for (int32_t i = 0; ok && i < count; ++i) ok = txt_LoadTextFile(names[i]) == 1;
  if (!ok) return 0;
  txt_EngineOpen = true;
  return 1;
}

int32_t txt_LoadTextFile(const char* name) {
  if (!name) return 0;
  if (!name[0] || strlen(name) >= size_t(TXT_NAME_LEN)) {
    err_Messagef("Could not open textfile:textbin_%s\\%s.res", txt_Language, name);
    return 0;
  }
  for (tp_txt_file& slot : txt_Files)
    if (!slot.name[0]) return load_res(slot, name, true) ? 1 : 0;
  return 0;
}

int32_t txt_FindTextFile(const char* name) {
  if (!name || !name[0]) return -1;
  for (int32_t i = 0; i < TXT_MAX_FILES; ++i)
    if (txt_Files[i].name[0] && path_CompareNoCase(txt_Files[i].name, name) == 0) return i;
  return -1;
}

int32_t txt_CloseTextFile(const char* name) {
  int32_t i = txt_FindTextFile(name);
  if (i < 0) return -1;
  release_data(txt_Files[i], txt_EmptyText);
  return 0;
}

int32_t txt_ReloadTextFile(const char* name) {
  int32_t i = txt_FindTextFile(name);
  if (i < 0) return 0;
  return load_res(txt_Files[i], txt_Files[i].name, false) ? 1 : 0;
}

void txt_CloseAll() {
  for (tp_txt_file& slot : txt_Files) {
    if (!slot.name[0]) continue;
    release_data(slot, nullptr);
    for (int32_t id = slot.first; id <= slot.last; ++id)
      if (txt_Texts[id] == txt_EmptyText) txt_Texts[id] = nullptr;
    slot = tp_txt_file{};
  }
  txt_EngineOpen = false;
}

int32_t txt_GetLabelIndex(const char* label) {
  if (!label) return -1;
  for (int32_t id = 0; id < TXT_MAX_TEXTS && txt_Texts[id]; ++id) {
    if (txt_Texts[id] == txt_EmptyText) continue; // a closed file's text
    if (path_CompareNoCase(txt_Labels[id], label) == 0) return id;
  }
  return -1;
}

const char* txt_GetPart(const char* text, int32_t n, int32_t kind) {
  if (!text) return txt_EmptyText;
  if (n > TXT_MAX_PARTS) n = TXT_MAX_PARTS + 1; // reads as empty; n + 4 cannot overflow
  if (kind == TXT_PART_SINGULAR) {
    const char* p = part(text, n);
    return *p ? p : text;
  }
  if (kind == TXT_PART_PLURAL) {
    const char* p = part(text, n + 4);
    if (*p) return p;
    if (n + 4 >= 8) {
      const char* seventh = part(text, 7);
      if (*seventh) return seventh;
    }
    return n >= 1 ? part(text, 5) : text;
  }
  return part(text, n);
}
