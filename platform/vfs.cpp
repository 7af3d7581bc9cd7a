// Virtual file system. The tree is scanned once from the root: loose files and the members of
// the archives .BIN5 ... .BIN merge by name, the winner of each name chosen by date and rank.
// Directory nodes, sorted arrays, pending entries, open files and the archive handles kept
// between member reads are owned here; disk paths are always resolved through the path
// helper, so names match the disk ignoring case.
#include "platform/vfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/bio.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/path.h"

tp_vfs_dir* vfs_Root = nullptr;

// Pending entry of the scan: the same fields with the name inline.
struct tp_vfs_pending {
  char name[VFS_NAME_LEN];
  uint32_t date;
  tp_vfs_dir* archive;
  uint32_t num_of_file;
  uint32_t pos_in_zip_directory;
  uint32_t rank;
  uint32_t order; // scan order: collisions are settled in the order files were found
  tp_vfs_pending* next;
};

struct tp_vfs_file {
  char name[VFS_NAME_LEN];
  FILE* fp;
  gzFile gz;
  unzFile zip;
  z_stream zs; // memory files
  uint32_t crc;
  uint8_t flags;
  uint8_t* mem;
  uint32_t mem_len;
  uint32_t mem_pos; // plain memory files
  uint8_t mem_full; // a compressed write ran out of space
  uint8_t stream_end; // inflate reached the end of the last gzip member
  int32_t gz_error;   // a damaged or cut compressed stream: every later read gives it
  uint64_t in_done; // input of the gzip members before the current one, with their headers
  int32_t pushed; // byte given back by vfs_fgets (zip members, compressed memory), -1 none
  uint64_t zip_size; // the member's uncompressed size; reads stop there
  const tp_vfs_dir* archive; // zip members: the archive's node and rank, to hand the
  uint32_t rank; // handle back on close
  uint64_t archive_bytes;
};

namespace {

enum : uint8_t {
  F_READ = 0x01,
  F_BINARY = 0x02,
  F_GZCHECK = 0x04,
  F_COMPRESSED = 0x08,
  F_ZIP = 0x10,
  F_MEMORY = 0x20,
};

constexpr int32_t FILE_POOL_BLOCK = 16;
constexpr int32_t PENDING_POOL_BLOCK = 128;
constexpr int32_t MAX_DEPTH = 256;
constexpr uint32_t SKIP_BLOCK = 64 * 1024;
constexpr uint32_t GZ_HEADER = 10;
constexpr uint32_t GZ_TRAILER = 8;
constexpr const char* ARCHIVE_EXT[VFS_RANK_COUNT] = {".BIN5", ".BIN4", ".BIN3", ".BIN2", ".BIN1", ".BIN0", ".BIN"};
constexpr uint64_t ZIP64_MARK = 0xFFFFFFFFu; // a central-directory size held in the zip64 record
constexpr uint16_t ZIP64_RECORD = 0x0001;
constexpr uint64_t DEFLATE_MAX_RATIO = 1032; // the most bytes deflate makes of one
constexpr int32_t IDLE_ARCHIVES = 8;

int32_t name_mode = VFS_MODE_UPPER;
int32_t open_count = 0;
tp_m_pool* file_pool = nullptr;
tp_m_pool* pending_pool = nullptr;
uint32_t scan_order = 0;

// Archives kept open between member reads, so a member's open does not read the archive's
// directory again. An open member owns its handle; closing it brings the handle back here.
// One idle handle per archive, at most IDLE_ARCHIVES of them; the least recently used goes.
struct IdleArchive {
  const tp_vfs_dir* node; // null: free slot
  uint32_t rank;
  unzFile zip;
  uint64_t bytes; // size of the archive file
  uint32_t used;
};
IdleArchive idle[IDLE_ARCHIVES];
uint32_t idle_clock = 0;

struct Incoming {
  const char* name;
  uint32_t date;
  tp_vfs_dir* archive;
  uint32_t num_of_file;
  uint32_t pos_in_zip_directory;
  uint32_t rank;
};

void upper(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = char(*s - 32);
}

void to_slash(char* s) {
  for (; *s; ++s)
    if (*s == '\\') *s = '/';
}

// Brings a name into the tree's form: case by the name mode, '/' separators.
void tree_form(char* s) {
  if (name_mode == VFS_MODE_UPPER) upper(s);
  to_slash(s);
}

int name_cmp(const char* a, const char* b) {
  return name_mode == VFS_MODE_UPPER ? strcmp(a, b) : bio_NameCompare(a, b);
}

int name_cmp_n(const char* a, const char* b, size_t n) {
  return name_mode == VFS_MODE_UPPER ? strncmp(a, b, n) : path_CompareNoCaseN(a, b, n);
}

// Rank from the archive extension after the last dot (any case), or -1.
int32_t archive_rank(const char* name) {
  const char* dot = strrchr(name, '.');
  if (!dot) return -1;
  for (int32_t r = 0; r < VFS_RANK_COUNT; ++r)
    if (path_CompareNoCase(dot, ARCHIVE_EXT[r]) == 0) return r;
  return -1;
}

uint32_t dos_date(time_t t) {
  tm lt{};
  if (!localtime_r(&t, &lt)) return 0;
  int year = lt.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16); // 1980-01-01, the first DOS date
  if (year > 2107) year = 2107;
  return (uint32_t(year - 1980) << 25) | (uint32_t(lt.tm_mon + 1) << 21) | (uint32_t(lt.tm_mday) << 16) |
         (uint32_t(lt.tm_hour) << 11) | (uint32_t(lt.tm_min) << 5) | uint32_t(lt.tm_sec / 2);
}

// Appends text at *n in out; false when it does not fit.
bool append(char* out, size_t size, size_t* n, const char* text, size_t len) {
  if (*n + len + 1 > size) return false;
  memcpy(out + *n, text, len);
  *n += len;
  out[*n] = 0;
  return true;
}

// Names of the nodes from below `stop` down to dir, each with its '/'. A null stop (or one
// that is not above dir) starts with the top node's name, the root path.
bool dir_path(const tp_vfs_dir* dir, const tp_vfs_dir* stop, char* out, size_t size) {
  const tp_vfs_dir* chain[MAX_DEPTH];
  int32_t depth = 0;
  bool reached = false;
  for (const tp_vfs_dir* d = dir; d; d = d->parent) {
    if (d == stop) {
      reached = true;
      break;
    }
    if (depth == MAX_DEPTH) return false;
    chain[depth++] = d;
  }
  if (stop && !reached) return dir_path(dir, nullptr, out, size);
  size_t n = 0;
  out[0] = 0;
  for (int32_t i = depth - 1; i >= 0; --i)
    if (!append(out, size, &n, chain[i]->name, strlen(chain[i]->name))) return false;
  return true;
}

// The disk path of a file or directory below dir, resolved on disk ignoring case.
bool disk_path(const tp_vfs_dir* dir, const char* name, char* out, size_t size) {
  char raw[PATH_MAX_LEN];
  if (!dir_path(dir, nullptr, raw, sizeof raw)) return false;
  size_t n = strlen(raw);
  if (name && !append(raw, sizeof raw, &n, name, strlen(name))) return false;
  return path_Resolve(raw, out, size) >= 0;
}

tp_vfs_dir* new_dir(const char* name, tp_vfs_dir* parent, bool sorted) {
  auto* d = static_cast<tp_vfs_dir*>(m_alloc_debug(sizeof(tp_vfs_dir), "vfs:IGetSubDir"));
  if (!d) return nullptr;
  snprintf(d->name, sizeof d->name, "%.255s", name);
  d->parent = parent;
  d->sorted = sorted ? 1 : 0;
  if (parent) {
    tp_vfs_dir** link = &parent->child;
    while (*link) link = &(*link)->next;
    *link = d;
  }
  return d;
}

// The child named name (with its '/'), made at the end of the child list when missing.
tp_vfs_dir* get_sub_dir(tp_vfs_dir* parent, const char* name, bool sorted) {
  for (tp_vfs_dir* c = parent->child; c; c = c->next)
    if (name_cmp(c->name, name) == 0) return c;
  return new_dir(name, parent, sorted);
}

tp_vfs_dir* find_child(const tp_vfs_dir* parent, const char* comp, size_t len) {
  for (tp_vfs_dir* c = parent->child; c; c = c->next)
    if (name_cmp_n(c->name, comp, len) == 0 && c->name[len] == '/' && c->name[len + 1] == 0) return c;
  return nullptr;
}

// Whether the newcomer takes over an entry of the same name: a file written this run always
// wins and is never displaced, else the later date, else the lower rank.
bool newcomer_wins(const tp_vfs_entry& old, const Incoming& in) {
  if (in.date == VFS_DATE_WRITTEN) return true;
  if (old.date == VFS_DATE_WRITTEN) return false;
  if (in.date != old.date) return in.date > old.date;
  return in.rank < old.rank;
}

void take(tp_vfs_entry& e, const Incoming& in) {
  e.date = in.date;
  e.archive = in.archive;
  e.num_of_file = in.num_of_file;
  e.pos_in_zip_directory = in.pos_in_zip_directory;
  e.rank = in.rank;
}

void log_collision(const tp_vfs_dir* dir, const tp_vfs_entry& old, const Incoming& in) {
  char where[PATH_MAX_LEN], a[PATH_MAX_LEN] = "", b[PATH_MAX_LEN] = "";
  if (!dir_path(dir, nullptr, where, sizeof where)) return;
  if (old.archive) dir_path(old.archive, nullptr, a, sizeof a);
  if (in.archive) dir_path(in.archive, nullptr, b, sizeof b);
  char text[3 * PATH_MAX_LEN + 64];
  snprintf(text, sizeof text, "vfs: name collision: \"%s%s\" %s%s", where, old.name, a,
           old.archive ? ARCHIVE_EXT[old.rank] : "");
  size_t n = strlen(text);
  snprintf(text + n, sizeof text - n, " %s%s", b, in.archive ? ARCHIVE_EXT[in.rank] : "");
  err_Log(__FILE__, __LINE__, text, ERR_CH_DBG);
}

void collide(const tp_vfs_dir* dir, tp_vfs_entry& old, const Incoming& in) {
  log_collision(dir, old, in);
  if (newcomer_wins(old, in)) {
    take(old, in);
  } else if (in.date == old.date && in.rank == old.rank && !in.archive) {
    // A loose file beats an archive member of the same date and rank.
    old.archive = nullptr;
    old.num_of_file = old.pos_in_zip_directory = old.rank = 0;
  }
}

// Index of name in the sorted array, or the insertion index with *found false.
int32_t search(const tp_vfs_dir* dir, const char* name, bool* found) {
  int32_t lo = 0, hi = dir->file_count;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int c = name_cmp(dir->files[mid].name, name);
    if (c == 0) {
      *found = true;
      return mid;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  *found = false;
  return lo;
}

tp_vfs_entry* find_in_dir(const tp_vfs_dir* dir, const char* name) {
  if (!dir->sorted || dir->file_count == 0) return nullptr;
  bool found;
  int32_t i = search(dir, name, &found);
  return found ? &dir->files[i] : nullptr;
}

// Rebuilds the sorted block with one more entry; names move along into the new block.
tp_vfs_entry* insert_sorted(tp_vfs_dir* dir, const Incoming& in) {
  bool found;
  int32_t at = search(dir, in.name, &found);
  if (found) {
    collide(dir, dir->files[at], in);
    return &dir->files[at];
  }
  uint64_t names = strlen(in.name) + 1;
  for (int32_t i = 0; i < dir->file_count; ++i) names += strlen(dir->files[i].name) + 1;
  uint64_t count = uint64_t(dir->file_count) + 1;
  uint64_t bytes = count * sizeof(tp_vfs_entry) + names;
  if (bytes > INT32_MAX) return nullptr;
  const char* tag = dir->file_count ? "vfs:AddFile(sorted, insert)" : "vfs:AddFile(sorted, first)";
  auto* block = static_cast<tp_vfs_entry*>(m_alloc_debug(uint32_t(bytes), tag));
  if (!block) return nullptr;
  char* text = reinterpret_cast<char*>(block + count);
  for (uint64_t i = 0, src = 0; i < count; ++i) {
    const char* name;
    if (int64_t(i) == at) {
      block[i] = tp_vfs_entry{};
      take(block[i], in);
      name = in.name;
    } else {
      block[i] = dir->files[src++];
      name = block[i].name;
    }
    size_t len = strlen(name) + 1;
    memcpy(text, name, len);
    block[i].name = text;
    text += len;
  }
  m_free_debug(dir->files);
  dir->files = block;
  dir->file_count = int32_t(count);
  return &block[at];
}

void add_pending(tp_vfs_dir* dir, const Incoming& in) {
  auto* p = static_cast<tp_vfs_pending*>(m_pool_alloc(&pending_pool, sizeof(tp_vfs_pending), PENDING_POOL_BLOCK));
  if (!p) return;
  snprintf(p->name, sizeof p->name, "%s", in.name);
  p->date = in.date;
  p->archive = in.archive;
  p->num_of_file = in.num_of_file;
  p->pos_in_zip_directory = in.pos_in_zip_directory;
  p->rank = in.rank;
  p->order = scan_order++;
  p->next = dir->pending;
  dir->pending = p;
}

// Enters a file into dir: the pending list while scanning, the sorted array afterwards.
tp_vfs_entry* add_file(tp_vfs_dir* dir, const Incoming& in) {
  if (!in.name[0] || strlen(in.name) >= VFS_NAME_LEN) return nullptr;
  if (!dir->sorted) {
    add_pending(dir, in);
    return nullptr;
  }
  return insert_sorted(dir, in);
}

// Enters a file by its path below start, making the directory nodes on the way.
void add_path(tp_vfs_dir* start, const char* path, const Incoming& in) {
  tp_vfs_dir* dir = start;
  const char* p = path;
  while (const char* slash = strchr(p, '/')) {
    size_t len = size_t(slash - p);
    if (len > 0) {
      if (len + 2 > VFS_NAME_LEN) return;
      char comp[VFS_NAME_LEN];
      memcpy(comp, p, len);
      comp[len] = '/';
      comp[len + 1] = 0;
      dir = get_sub_dir(dir, comp, dir->sorted);
      if (!dir) return;
    }
    p = slash + 1;
  }
  Incoming leaf = in;
  leaf.name = p;
  add_file(dir, leaf);
}

uint64_t get_le(const uint8_t* at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | at[i];
  return v;
}

// The 64-bit sizes of the zip64 record in the current member's extra field, for the fields
// the central directory marks; false when the record is missing or cut. (minizip does not
// read the record where its long type is 64 bits wide.)
bool zip64_sizes(unzFile zip, uint32_t extra_len, uint64_t* size, uint64_t* packed) {
  if (extra_len == 0) return false;
  auto* extra = static_cast<uint8_t*>(m_alloc_debug(extra_len, "vfs:zip64"));
  if (!extra) return false;
  bool found = false;
  if (unzGetCurrentFileInfo64(zip, nullptr, nullptr, 0, extra, extra_len, nullptr, 0) == UNZ_OK) {
    for (uint32_t at = 0; !found && extra_len - at >= 4;) {
      uint32_t id = uint32_t(get_le(extra + at, 2)), len = uint32_t(get_le(extra + at + 2, 2));
      at += 4;
      if (len > extra_len - at) break;
      if (id == ZIP64_RECORD) {
        // The record holds the marked fields only, uncompressed size first.
        uint32_t need = (*size == ZIP64_MARK ? 8 : 0) + (*packed == ZIP64_MARK ? 8 : 0);
        if (len < need) break;
        const uint8_t* p = extra + at;
        if (*size == ZIP64_MARK) *size = get_le(p, 8), p += 8;
        if (*packed == ZIP64_MARK) *packed = get_le(p, 8);
        found = true;
      }
      at += len;
    }
  }
  m_free_debug(extra);
  return found;
}

// The current member's uncompressed size, zip64 records read; false when it is unknown or
// cannot be true of an archive of archive_bytes (more packed bytes than the archive holds, a
// stored member that changes size, more than deflate makes of its bytes). A member whose
// packed size lies in the record is refused too: minizip reads its bytes by the 32-bit field
// and fails near the archive's end (Info-ZIP moves only the uncompressed size there).
bool member_size(unzFile zip, const unz_file_info64& info, uint64_t archive_bytes, uint64_t* out) {
  uint64_t size = info.uncompressed_size, packed = info.compressed_size;
  if ((size == ZIP64_MARK || packed == ZIP64_MARK) && !zip64_sizes(zip, uint32_t(info.size_file_extra), &size, &packed))
    return false;
  if (info.compressed_size == ZIP64_MARK || packed > archive_bytes) return false;
  bool encrypted = info.flag & 1;
  if (info.compression_method == 0 && !encrypted && size != packed) return false;
  if (info.compression_method == Z_DEFLATED && size / DEFLATE_MAX_RATIO > packed) return false;
  *out = size;
  return true;
}

uint64_t file_bytes(const char* disk) {
  struct stat st;
  return stat(disk, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
}

void add_archive(const char* disk, tp_vfs_dir* parent, const char* file_name, uint32_t rank) {
  unzFile zip = unzOpen(disk);
  if (!zip) return;
  const uint64_t archive_bytes = file_bytes(disk);
  char base[VFS_NAME_LEN];
  const char* dot = strrchr(file_name, '.');
  size_t len = size_t(dot - file_name);
  tp_vfs_dir* node = nullptr;
  if (len > 0 && len + 2 <= VFS_NAME_LEN) {
    memcpy(base, file_name, len);
    base[len] = '/';
    base[len + 1] = 0;
    tree_form(base);
    node = get_sub_dir(parent, base, false);
  }
  for (int r = node ? unzGoToFirstFile(zip) : UNZ_END_OF_LIST_OF_FILE; r == UNZ_OK; r = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    char name[VFS_NAME_LEN];
    uint64_t size = 0;
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
    if (info.size_filename >= sizeof name || !member_size(zip, info, archive_bytes, &size) || size == 0) continue;
    name[info.size_filename] = 0;
    unz_file_pos pos;
    if (unzGetFilePos(zip, &pos) != UNZ_OK) continue;
    tree_form(name);
    Incoming in{name, uint32_t(info.dosDate), node, uint32_t(pos.num_of_file), uint32_t(pos.pos_in_zip_directory), rank};
    add_path(node, name, in);
  }
  unzClose(zip);
}

struct Listing {
  char (*names)[VFS_NAME_LEN];
  int32_t* order;
  int32_t count;
};

// Lists a directory sorted by upper-cased name (then exactly), so every machine scans alike.
bool list_dir(const char* disk, Listing* out) {
  *out = Listing{};
  DIR* d = opendir(disk);
  if (!d) return false;
  int32_t count = 0;
  while (readdir(d))
    if (count < INT32_MAX / VFS_NAME_LEN) ++count;
  if (count > 0) {
    out->names = static_cast<char(*)[VFS_NAME_LEN]>(m_alloc_debug(uint32_t(count) * VFS_NAME_LEN, "vfs:scan"));
    out->order = static_cast<int32_t*>(m_alloc_debug(uint32_t(count) * sizeof(int32_t), "vfs:scan"));
    if (!out->names || !out->order) {
      m_free_debug(out->names);
      m_free_debug(out->order);
      closedir(d);
      *out = Listing{};
      return false;
    }
  }
  rewinddir(d);
  int32_t n = 0;
  while (dirent* e = readdir(d)) {
    if (n == count) break;
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (strlen(e->d_name) >= VFS_NAME_LEN - 1) continue; // no room for the '/' of a directory
    snprintf(out->names[n], VFS_NAME_LEN, "%s", e->d_name);
    out->order[n] = n;
    ++n;
  }
  closedir(d);
  out->count = n;
  auto* names = out->names;
  std::sort(out->order, out->order + n, [names](int32_t a, int32_t b) {
    int c = path_CompareNoCase(names[a], names[b]);
    return c != 0 ? c < 0 : strcmp(names[a], names[b]) < 0;
  });
  return true;
}

// Scans one directory (disk ends with '/') into node. Below the root, directories whose
// name has a dot are not entered; archives join by rank, other files as loose files.
void scan_dir(const char* disk, tp_vfs_dir* node, int32_t depth) {
  Listing list;
  if (depth >= MAX_DEPTH || !list_dir(disk, &list)) return;
  for (int32_t i = 0; i < list.count; ++i) {
    const char* name = list.names[list.order[i]];
    char full[PATH_MAX_LEN];
    if (snprintf(full, sizeof full, "%s%s/", disk, name) >= int(sizeof full)) continue;
    full[strlen(full) - 1] = 0;
    struct stat st;
    if (lstat(full, &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // Links to files are followed; links to directories are not, so the scan cannot loop.
      if (stat(full, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    char tname[VFS_NAME_LEN];
    snprintf(tname, sizeof tname, "%s", name);
    tree_form(tname);
    if (S_ISDIR(st.st_mode)) {
      if (strchr(name, '.')) continue;
      size_t len = strlen(tname);
      tname[len] = '/';
      tname[len + 1] = 0;
      tp_vfs_dir* child = get_sub_dir(node, tname, false);
      if (!child) continue;
      strcat(full, "/");
      scan_dir(full, child, depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      int32_t rank = archive_rank(name);
      if (rank >= 0) {
        add_archive(full, node, name, uint32_t(rank));
      } else {
        Incoming in{tname, dos_date(st.st_mtime), nullptr, 0, 0, 0};
        add_file(node, in);
      }
    }
  }
  m_free_debug(list.names);
  m_free_debug(list.order);
}

// Turns a node's pending list into its sorted array, settling collisions in scan order.
void finish_dir(tp_vfs_dir* dir) {
  int32_t count = 0;
  for (tp_vfs_pending* p = dir->pending; p; p = p->next) ++count;
  dir->sorted = 1;
  if (count == 0) return;
  auto** order = static_cast<tp_vfs_pending**>(m_alloc_debug(uint32_t(count) * sizeof(void*), "vfs:FinishedFiles"));
  if (!order) return;
  int32_t n = 0;
  for (tp_vfs_pending* p = dir->pending; p; p = p->next) order[n++] = p;
  std::sort(order, order + n, [](const tp_vfs_pending* a, const tp_vfs_pending* b) {
    int c = name_cmp(a->name, b->name);
    return c != 0 ? c < 0 : a->order < b->order;
  });
  int32_t unique = 0;
  uint64_t names = 0;
  for (int32_t i = 0; i < n; ++i)
    if (i == 0 || name_cmp(order[i - 1]->name, order[i]->name) != 0) {
      ++unique;
      names += strlen(order[i]->name) + 1;
    }
  uint64_t bytes = uint64_t(unique) * sizeof(tp_vfs_entry) + names;
  auto* block = bytes <= INT32_MAX ? static_cast<tp_vfs_entry*>(m_alloc_debug(uint32_t(bytes), "vfs:FinishedFiles")) : nullptr;
  if (block) {
    char* text = reinterpret_cast<char*>(block + unique);
    int32_t k = -1;
    for (int32_t i = 0; i < n; ++i) {
      const tp_vfs_pending* p = order[i];
      Incoming in{p->name, p->date, p->archive, p->num_of_file, p->pos_in_zip_directory, p->rank};
      if (k >= 0 && name_cmp(block[k].name, p->name) == 0) {
        collide(dir, block[k], in);
        continue;
      }
      ++k;
      block[k] = tp_vfs_entry{};
      take(block[k], in);
      size_t len = strlen(p->name) + 1;
      memcpy(text, p->name, len);
      block[k].name = text;
      text += len;
    }
    dir->files = block;
    dir->file_count = unique;
  }
  for (int32_t i = 0; i < n; ++i) m_pool_free(&pending_pool, order[i]);
  dir->pending = nullptr;
  m_free_debug(order);
}

void finish_tree(tp_vfs_dir* dir) {
  for (; dir; dir = dir->next) {
    finish_dir(dir);
    finish_tree(dir->child);
  }
}

void release_tree(tp_vfs_dir* dir) {
  while (dir) {
    tp_vfs_dir* next = dir->next;
    release_tree(dir->child);
    for (tp_vfs_pending* p = dir->pending; p;) {
      tp_vfs_pending* n = p->next;
      m_pool_free(&pending_pool, p);
      p = n;
    }
    m_free_debug(dir->files);
    m_free_debug(dir);
    dir = next;
  }
}

// Copies a name into the tree's form without its leading '/'; false when too long.
bool normalise(const char* name, char* out) {
  size_t len = strlen(name);
  if (len >= VFS_NAME_LEN) return false;
  memcpy(out, name, len + 1);
  tree_form(out);
  size_t skip = strspn(out, "/");
  memmove(out, out + skip, len - skip + 1);
  return true;
}

// Follows the directory part (len bytes of path) from start.
tp_vfs_dir* walk_dirs(tp_vfs_dir* start, const char* path, size_t len) {
  tp_vfs_dir* dir = start;
  size_t i = 0;
  while (dir && i < len) {
    size_t j = i;
    while (j < len && path[j] != '/') ++j;
    if (j > i) dir = find_child(dir, path + i, j - i);
    i = j + 1;
  }
  return dir;
}

tp_vfs_entry* find_deep(tp_vfs_dir* dir, const char* name, tp_vfs_dir** out_dir, int32_t depth) {
  if (depth >= MAX_DEPTH) return nullptr;
  if (tp_vfs_entry* e = find_in_dir(dir, name)) {
    *out_dir = dir;
    return e;
  }
  for (tp_vfs_dir* c = dir->child; c; c = c->next)
    if (tp_vfs_entry* e = find_deep(c, name, out_dir, depth + 1)) return e;
  return nullptr;
}

void parse_mode(const char* mode, bool* write, bool* text, bool* compressed, bool* plain) {
  for (const char* m = mode; *m; ++m) switch (*m | 0x20) {
      case 'r': *write = false; break;
      case 'w': *write = true; break;
      case 'b': *text = false; break;
      case 't': *text = true; break;
      case 'z': *compressed = true; *plain = false; break;
      case 'n': *plain = true; *compressed = false; break;
      default: break;
    }
}

tp_vfs_file* new_file(const char* name, uint8_t flags) {
  auto* f = static_cast<tp_vfs_file*>(m_pool_alloc(&file_pool, sizeof(tp_vfs_file), FILE_POOL_BLOCK));
  if (!f) return nullptr;
  snprintf(f->name, sizeof f->name, "%s", name);
  f->flags = flags;
  f->pushed = -1;
  return f;
}

void release_file(tp_vfs_file* f) { m_pool_free(&file_pool, f); }

tp_vfs_file* counted(tp_vfs_file* f) {
  ++open_count;
  return f;
}

// The member's path inside its archive, upper-cased with '/' separators.
bool member_path(const tp_vfs_dir* dir, const tp_vfs_entry* e, char* out, size_t size) {
  if (!dir_path(dir, e->archive, out, size)) return false;
  size_t n = strlen(out);
  if (!append(out, size, &n, e->name, strlen(e->name))) return false;
  upper(out);
  return true;
}

// Whether the current member is the one at path with a size other than 0; its size in *size.
bool current_is(unzFile zip, const char* path, uint64_t archive_bytes, uint64_t* size) {
  unz_file_info64 info;
  char name[VFS_NAME_LEN];
  if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (info.size_filename >= sizeof name) return false;
  name[info.size_filename] = 0;
  upper(name);
  to_slash(name);
  return strcmp(name, path) == 0 && member_size(zip, info, archive_bytes, size) && *size > 0;
}

// Takes the archive's idle handle, or opens one; null when the archive does not open.
unzFile take_archive(const tp_vfs_entry* e, uint64_t* bytes) {
  for (IdleArchive& a : idle)
    if (a.node == e->archive && a.rank == e->rank) {
      unzFile zip = a.zip;
      *bytes = a.bytes;
      a = IdleArchive{};
      return zip;
    }
  char raw[PATH_MAX_LEN], disk[PATH_MAX_LEN];
  if (!dir_path(e->archive, nullptr, raw, sizeof raw)) return nullptr;
  size_t n = strlen(raw);
  if (n == 0 || e->rank >= uint32_t(VFS_RANK_COUNT)) return nullptr;
  raw[--n] = 0;
  if (!append(raw, sizeof raw, &n, ARCHIVE_EXT[e->rank], strlen(ARCHIVE_EXT[e->rank]))) return nullptr;
  if (path_Resolve(raw, disk, sizeof disk) < 0) return nullptr;
  unzFile zip = unzOpen(disk);
  if (zip) *bytes = file_bytes(disk);
  return zip;
}

// Keeps a handle no member uses any more, or closes it.
void give_archive(const tp_vfs_dir* node, uint32_t rank, unzFile zip, uint64_t bytes) {
  IdleArchive* slot = nullptr;
  for (IdleArchive& a : idle) {
    if (a.node == node && a.rank == rank) {
      unzClose(zip); // the archive has one kept already
      return;
    }
    if (!slot || (slot->node && (!a.node || a.used < slot->used))) slot = &a;
  }
  if (slot->node) unzClose(slot->zip);
  *slot = IdleArchive{node, rank, zip, bytes, ++idle_clock};
}

void close_idle_archives() {
  for (IdleArchive& a : idle)
    if (a.node) unzClose(a.zip);
  for (IdleArchive& a : idle) a = IdleArchive{};
  idle_clock = 0;
}

tp_vfs_file* open_member(const char* name, const tp_vfs_dir* dir, const tp_vfs_entry* e) {
  char inner[PATH_MAX_LEN];
  if (!member_path(dir, e, inner, sizeof inner)) return nullptr;
  uint64_t bytes = 0, size = 0;
  unzFile zip = take_archive(e, &bytes);
  if (!zip) return nullptr;
  bool ok = false;
  if (e->pos_in_zip_directory) {
    unz_file_pos pos{e->pos_in_zip_directory, e->num_of_file};
    ok = unzGoToFilePos(zip, &pos) == UNZ_OK && current_is(zip, inner, bytes, &size);
  }
  for (int r = ok ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(zip); r == UNZ_OK && !ok; r = unzGoToNextFile(zip))
    ok = current_is(zip, inner, bytes, &size);
  if (!ok || unzOpenCurrentFile(zip) != UNZ_OK) {
    give_archive(e->archive, e->rank, zip, bytes);
    return nullptr;
  }
  tp_vfs_file* f = new_file(name, F_READ | F_BINARY | F_ZIP | F_GZCHECK);
  if (!f) {
    unzCloseCurrentFile(zip);
    give_archive(e->archive, e->rank, zip, bytes);
    return nullptr;
  }
  f->zip = zip;
  f->zip_size = size;
  f->archive = e->archive;
  f->rank = e->rank;
  f->archive_bytes = bytes;
  return counted(f);
}

tp_vfs_file* open_read(const char* name, bool text, bool plain, tp_vfs_dir* root) {
  tp_vfs_dir* dir = nullptr;
  tp_vfs_entry* e = vfs_FindPath(name, root, &dir);
  if (!e) return nullptr; // "vfs_Tfopen: Could not find": lookups probe for files, not reported
  if (e->archive) {
    if (text) {
      err_Message("Unsupported Read-Mode in vfs:Open (textfile inside zip)");
      return nullptr;
    }
    return open_member(name, dir, e);
  }
  char disk[PATH_MAX_LEN];
  if (!disk_path(dir, e->name, disk, sizeof disk)) return nullptr;
  uint8_t flags = F_READ | (text ? 0 : F_BINARY);
  if (!plain) {
    gzFile gz = gzopen(disk, "rb");
    if (!gz) return nullptr;
    tp_vfs_file* f = new_file(name, flags | F_COMPRESSED);
    if (!f) {
      gzclose(gz);
      return nullptr;
    }
    f->gz = gz;
    return counted(f);
  }
  FILE* fp = fopen(disk, "rb"); // text mode is binary here; line readers take CR LF and LF alike
  if (!fp) return nullptr;
  tp_vfs_file* f = new_file(name, flags);
  if (!f) {
    fclose(fp);
    return nullptr;
  }
  f->fp = fp;
  return counted(f);
}

// Makes the tree nodes and disk directories of the directory part of rel (caller's case,
// '/' separators) below root; returns the last node or null.
tp_vfs_dir* make_dirs(tp_vfs_dir* root, const char* rel) {
  tp_vfs_dir* dir = root;
  const char* p = rel;
  while (const char* slash = strchr(p, '/')) {
    size_t len = size_t(slash - p);
    if (len > 0) {
      char comp[VFS_NAME_LEN];
      memcpy(comp, p, len);
      comp[len] = '/';
      comp[len + 1] = 0;
      tree_form(comp);
      dir = get_sub_dir(dir, comp, true);
      if (!dir) return nullptr;
    }
    p = slash + 1;
  }
  // The disk directories, one level at a time, each resolved against the disk's case.
  char base[PATH_MAX_LEN];
  if (!dir_path(root, nullptr, base, sizeof base)) return nullptr;
  size_t n = strlen(base);
  for (const char* s = strchr(rel, '/'); s; s = strchr(s + 1, '/')) {
    char raw[PATH_MAX_LEN], disk[PATH_MAX_LEN];
    size_t m = n;
    memcpy(raw, base, n + 1);
    if (!append(raw, sizeof raw, &m, rel, size_t(s - rel))) return nullptr;
    if (path_Resolve(raw, disk, sizeof disk) < 0) return nullptr;
    struct stat st;
    if (stat(disk, &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return nullptr;
    } else if (mkdir(disk, 0777) != 0 && errno != EEXIST) {
      return nullptr;
    }
  }
  return dir;
}

tp_vfs_file* open_write(const char* name, bool text, bool plain, tp_vfs_dir* root) {
  const char* rel_in = name + strspn(name, "/\\");
  size_t len = strlen(rel_in);
  if (len == 0 || len > size_t(VFS_MAX_WRITE_NAME) || !path_IsContained(rel_in) || strchr(rel_in, '*')) {
    err_Messagef("vfs_Tfopen: Refused to write \"%.255s\"!!", name);
    return nullptr;
  }
  char rel[VFS_NAME_LEN], key[VFS_NAME_LEN];
  memcpy(rel, rel_in, len + 1);
  to_slash(rel);
  memcpy(key, rel, len + 1);
  tree_form(key);
  tp_vfs_dir* dir = nullptr;
  tp_vfs_entry* e = vfs_FindPath(key, root, &dir);
  if (!e || e->archive) {
    dir = make_dirs(root, rel);
    if (!dir) {
      err_Messagef("vfs_Tfopen: Could write to \"%s\"!!", name);
      return nullptr;
    }
    if (!e) {
      const char* leaf = strrchr(key, '/');
      Incoming in{leaf ? leaf + 1 : key, VFS_DATE_WRITTEN, nullptr, 0, 0, 0};
      add_file(dir, in);
      e = vfs_FindPath(key, root, &dir);
    }
  }
  if (!e) {
    err_Messagef("vfs_Tfopen: Could write to \"%s\"!!", name);
    return nullptr;
  }
  // From now on the disk file shadows any archive member of that name.
  e->date = VFS_DATE_WRITTEN;
  e->archive = nullptr;
  e->num_of_file = e->pos_in_zip_directory = e->rank = 0;

  char raw[PATH_MAX_LEN], disk[PATH_MAX_LEN];
  size_t n;
  if (!dir_path(root, nullptr, raw, sizeof raw) || !append(raw, sizeof raw, &(n = strlen(raw)), rel, len) ||
      path_Resolve(raw, disk, sizeof disk) < 0) {
    err_Messagef("vfs_Tfopen: Could write to \"%s\"!!", name);
    return nullptr;
  }
  uint8_t flags = text ? 0 : F_BINARY;
  tp_vfs_file* f = new_file(name, uint8_t(flags | (plain ? 0 : F_COMPRESSED)));
  if (!f) return nullptr;
  if (plain)
    f->fp = fopen(disk, "wb");
  else
    f->gz = gzopen(disk, "wb");
  if (!f->fp && !f->gz) {
    release_file(f);
    err_Messagef("vfs_Tfopen: Could write to \"%s\"!!", name);
    return nullptr;
  }
  return counted(f);
}

void put_le32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

uint32_t get_le32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Length of the gzip member header at p (n bytes there): the fixed 10 bytes and the optional
// fields its flags name (extra field, name, comment, header CRC). 0 when the header is cut,
// names another method than deflate, sets reserved flags or fails its CRC.
uint32_t gz_header_length(const uint8_t* p, uint32_t n) {
  enum : uint8_t { FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10, FRESERVED = 0xE0 };
  if (n < GZ_HEADER || p[0] != 0x1F || p[1] != 0x8B || p[2] != Z_DEFLATED || (p[3] & FRESERVED)) return 0;
  const uint8_t flags = p[3];
  uint32_t at = GZ_HEADER;
  if (flags & FEXTRA) {
    if (n - at < 2) return 0;
    uint32_t xlen = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8;
    at += 2;
    if (n - at < xlen) return 0;
    at += xlen;
  }
  for (uint8_t text : {FNAME, FCOMMENT}) {
    if (!(flags & text)) continue;
    const void* end = memchr(p + at, 0, n - at);
    if (!end) return 0;
    at = uint32_t(static_cast<const uint8_t*>(end) - p) + 1;
  }
  if (flags & FHCRC) {
    if (n - at < 2) return 0;
    uint32_t stored = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8;
    if ((uint32_t(::crc32(0L, p, at)) & 0xFFFFu) != stored) return 0;
    at += 2;
  }
  return at;
}

// At the end of a gzip member's deflate data: checks its trailer and, when another member
// follows, starts on it, as gzread does on disk. 1 to go on, 0 at the end, else a zlib error.
// Bytes after the last member that do not begin a member are ignored; a trailer cut off by a
// full write buffer is not checked.
int next_member(tp_vfs_file* f) {
  f->stream_end = 1;
  if (f->zs.avail_in < GZ_TRAILER) return 0;
  uint32_t crc = get_le32(f->zs.next_in), size = get_le32(f->zs.next_in + 4);
  if (crc != f->crc || size != uint32_t(f->zs.total_out)) {
    err_Messagef("vfs: CRC or length error in gz-compressed file (\"%s\")!", f->name);
    return Z_DATA_ERROR;
  }
  f->zs.next_in += GZ_TRAILER;
  f->zs.avail_in -= GZ_TRAILER;
  if (f->zs.avail_in < 2 || f->zs.next_in[0] != 0x1F || f->zs.next_in[1] != 0x8B) return 0;
  uint32_t header = gz_header_length(f->zs.next_in, f->zs.avail_in);
  uint64_t total_in = f->zs.total_in;
  if (header == 0 || inflateReset(&f->zs) != Z_OK) {
    err_Messagef("vfs: damaged gzip member in gz-compressed file (\"%s\")!", f->name);
    return Z_DATA_ERROR;
  }
  f->in_done += total_in + GZ_TRAILER + header;
  f->zs.next_in += header;
  f->zs.avail_in -= header;
  f->crc = uint32_t(::crc32(0L, Z_NULL, 0));
  f->stream_end = 0;
  return 1;
}

// Inflates into out across every member of the stream, keeping each member's CRC-32.
int32_t read_inflate(tp_vfs_file* f, uint8_t* out, uint32_t n) {
  if (f->gz_error) return f->gz_error;
  if (f->stream_end || n == 0) return 0;
  f->zs.next_out = out;
  f->zs.avail_out = n;
  int r = Z_OK;
  while (f->zs.avail_out > 0) {
    uInt before_in = f->zs.avail_in, before_out = f->zs.avail_out;
    Bytef* start = f->zs.next_out;
    r = inflate(&f->zs, Z_PARTIAL_FLUSH);
    f->crc = uint32_t(::crc32(f->crc, start, uInt(f->zs.next_out - start)));
    if (r == Z_STREAM_END) {
      r = next_member(f);
      if (r != 1) break;
      continue;
    }
    if (r != Z_OK || (f->zs.avail_in == before_in && f->zs.avail_out == before_out)) break;
  }
  uint32_t produced = n - f->zs.avail_out;
  // All input taken inside a member's deflate data: the stream was cut, as gzread says on disk.
  if (r == Z_BUF_ERROR && produced == 0 && f->zs.avail_in == 0 && !f->stream_end) {
    err_Messagef("vfs: gz-compressed file (\"%s\") ends inside its data!", f->name);
    r = Z_DATA_ERROR;
  }
  // An error after some bytes of this call comes with the next one: never a clean end.
  if ((r < 0 && r != Z_BUF_ERROR) || r == Z_NEED_DICT) f->gz_error = r < 0 ? r : Z_DATA_ERROR;
  if (f->gz_error && produced == 0) return f->gz_error;
  return int32_t(produced);
}

int32_t write_deflate(tp_vfs_file* f, const uint8_t* data, uint32_t n) {
  f->zs.next_in = const_cast<uint8_t*>(data);
  f->zs.avail_in = n;
  while (f->zs.avail_in > 0 && f->zs.avail_out > 0)
    if (deflate(&f->zs, Z_NO_FLUSH) != Z_OK) break;
  uint32_t taken = n - f->zs.avail_in;
  if (f->zs.avail_in > 0) f->mem_full = 1;
  f->zs.avail_in = 0;
  f->zs.next_in = nullptr;
  f->crc = uint32_t(::crc32(f->crc, data, taken));
  return int32_t(taken);
}

int32_t close_memory(tp_vfs_file* f) {
  if (!(f->flags & F_COMPRESSED)) return (f->flags & F_READ) ? 0 : int32_t(f->mem_pos);
  if (f->flags & F_READ) {
    inflateEnd(&f->zs);
    return 0;
  }
  int r;
  do r = deflate(&f->zs, Z_FINISH);
  while (r == Z_OK && f->zs.avail_out > 0);
  int32_t result;
  if (r != Z_STREAM_END || f->mem_full) {
    err_Messagef("vfs_fclose: Memory file too small (%s)", f->name);
    result = VFS_CLOSE_FAILED;
  } else {
    uint64_t written = GZ_HEADER + f->zs.total_out;
    if (f->mem_len - written >= GZ_TRAILER) {
      put_le32(f->mem + written, f->crc);
      put_le32(f->mem + written + 4, uint32_t(f->zs.total_in));
      written += GZ_TRAILER;
    }
    result = int32_t(written);
  }
  deflateEnd(&f->zs);
  return result;
}

// Reads and drops n bytes of a zip member through a temporary block.
int32_t zip_skip(tp_vfs_file* f, uint64_t n, const char* tag) {
  if (n == 0) return 0;
  uint64_t at = unztell64(f->zip), left = at < f->zip_size ? f->zip_size - at : 0;
  bool past_end = n > left;
  if (past_end) n = left; // skip to the end, and fail
  if (n == 0) return -1;
  uint32_t chunk = uint32_t(std::min<uint64_t>(n, SKIP_BLOCK));
  auto* block = static_cast<uint8_t*>(m_alloc_debug(chunk, tag));
  if (!block) return -1;
  while (n > 0) {
    int r = unzReadCurrentFile(f->zip, block, unsigned(std::min<uint64_t>(n, chunk)));
    if (r <= 0) break;
    n -= uint64_t(r);
  }
  m_free_debug(block);
  return n == 0 && !past_end ? 0 : -1;
}

void give_back(tp_vfs_file* f, int32_t c) {
  if (f->flags & F_MEMORY && !(f->flags & F_COMPRESSED))
    --f->mem_pos;
  else if (f->flags & (F_ZIP | F_MEMORY))
    f->pushed = c;
  else if (f->gz)
    gzungetc(c, f->gz);
  else
    ungetc(c, f->fp);
}

} // namespace

int32_t vfs_init(const char* root_path, int32_t mode) {
  vfs_exit(0);
  if (!root_path || !root_path[0]) return 0;
  name_mode = mode == VFS_MODE_KEEPCASE ? VFS_MODE_KEEPCASE : VFS_MODE_UPPER;
  open_count = 0;
  scan_order = 0;
  // The root keeps the disk's case: only the names below it enter the tree's form.
  char disk[PATH_MAX_LEN];
  int len = path_Resolve(root_path, disk, sizeof disk - 1);
  if (len <= 0 || len + 1 >= VFS_NAME_LEN) return 0;
  if (disk[len - 1] != '/') {
    disk[len++] = '/';
    disk[len] = 0;
  }
  DIR* d = opendir(disk);
  if (!d) return 0;
  closedir(d);
  vfs_Root = new_dir(disk, nullptr, false);
  if (!vfs_Root) return 0;
  scan_dir(disk, vfs_Root, 0);
  finish_tree(vfs_Root);
  m_pool_free_all(&pending_pool);
  return 1;
}

void vfs_exit(int32_t report) {
  release_tree(vfs_Root);
  vfs_Root = nullptr;
  if (report && open_count > 0) err_Messagef("%i vfs_file(s) were left open!", open_count);
  tp_m_pooliter it;
  for (void* f = m_pool_first(file_pool, &it); f; f = m_pool_next(&it)) vfs_fclose(static_cast<tp_vfs_file*>(f));
  close_idle_archives(); // after the files, which hand their handles back
  m_pool_free_all(&file_pool);
  m_pool_free_all(&pending_pool);
  open_count = 0;
  name_mode = VFS_MODE_UPPER;
}

tp_vfs_file* vfs_Tfopen(const char* name, const char* mode, tp_vfs_dir* root) {
  if (!name || !name[0] || !mode || !root) return nullptr;
  bool write = false, text = false, compressed = true, plain = false;
  parse_mode(mode, &write, &text, &compressed, &plain);
  return write ? open_write(name, text, plain, root) : open_read(name, text, plain, root);
}

tp_vfs_file* vfs_MemOpen(void* buffer, uint32_t length, const char* mode) {
  if (!buffer || length == 0) return nullptr;
  bool write = false, text = false, z = false, n = false;
  if (mode) parse_mode(mode, &write, &text, &z, &n);
  auto* b = static_cast<uint8_t*>(buffer);
  bool compressed = write ? !n : (z || (!n && length > GZ_HEADER && b[0] == 0x1F && b[1] == 0x8B));
  if (write && compressed && length < GZ_HEADER + GZ_TRAILER) return nullptr;
  char name[VFS_NAME_LEN];
  snprintf(name, sizeof name, "0x%08X -> length: %u, read: %u compressed: %u", uint32_t(uintptr_t(buffer)), length,
           write ? 0u : 1u, compressed ? 1u : 0u);
  tp_vfs_file* f = new_file(name, uint8_t(F_MEMORY | F_BINARY | (write ? 0 : F_READ) | (compressed ? F_COMPRESSED : 0)));
  if (!f) return nullptr;
  f->mem = b;
  f->mem_len = length;
  if (compressed) {
    int r;
    if (write) {
      static const uint8_t header[GZ_HEADER] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x0B};
      memcpy(b, header, GZ_HEADER);
      f->zs.next_out = b + GZ_HEADER;
      f->zs.avail_out = length - GZ_HEADER;
      r = deflateInit2(&f->zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    } else {
      uint32_t header = gz_header_length(b, length);
      if (header == 0) {
        release_file(f);
        return nullptr;
      }
      f->zs.next_in = b + header;
      f->zs.avail_in = length - header;
      r = inflateInit2(&f->zs, -15);
    }
    if (r != Z_OK) {
      release_file(f);
      return nullptr;
    }
    f->crc = uint32_t(::crc32(0L, Z_NULL, 0));
  }
  return counted(f);
}

int32_t vfs_fclose(tp_vfs_file* f) {
  if (!f) return 0;
  int32_t result = 0;
  if (f->flags & F_MEMORY) {
    result = close_memory(f);
  } else if (f->flags & F_ZIP) {
    unzCloseCurrentFile(f->zip);
    give_archive(f->archive, f->rank, f->zip, f->archive_bytes);
  } else if (f->gz) {
    gzclose(f->gz);
  } else if (f->fp) {
    fclose(f->fp);
  }
  --open_count;
  release_file(f);
  return result;
}

int32_t vfs_fread(void* buffer, uint32_t size, uint32_t count, tp_vfs_file* f) {
  if (!f || !buffer || !(f->flags & F_READ)) return -1;
  uint64_t want = uint64_t(size) * count;
  if (want > INT32_MAX) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t n = uint32_t(want);
  if (f->flags & F_MEMORY && !(f->flags & F_COMPRESSED)) {
    n = std::min(n, f->mem_len - f->mem_pos);
    memcpy(out, f->mem + f->mem_pos, n);
    f->mem_pos += n;
    return int32_t(n);
  }
  if (!(f->flags & F_ZIP) && !(f->flags & F_MEMORY)) {
    if (f->gz) return gzread(f->gz, out, n);
    return int32_t(fread(out, size, count, f->fp));
  }
  int32_t got = 0;
  if (f->pushed >= 0 && n > 0) {
    out[got++] = uint8_t(f->pushed);
    f->pushed = -1;
  }
  if (uint32_t(got) == n) return got;
  int32_t r;
  if (f->flags & F_MEMORY) {
    r = read_inflate(f, out + got, n - uint32_t(got));
  } else {
    // minizip bounds a member by the central directory's 32-bit fields; the true size decides.
    uint64_t at = unztell64(f->zip);
    uint32_t take = uint32_t(std::min<uint64_t>(n - uint32_t(got), at < f->zip_size ? f->zip_size - at : 0));
    r = take > 0 ? unzReadCurrentFile(f->zip, out + got, take) : 0;
    if (f->flags & F_GZCHECK && n >= 2) {
      f->flags &= uint8_t(~F_GZCHECK);
      if (got + r >= 2 && out[0] == 0x1F && out[1] == 0x8B) {
        char text[VFS_NAME_LEN + 64];
        snprintf(text, sizeof text, "vfs: gz-compressed file (\"%s\") in zip found!", f->name);
        err_Log(__FILE__, __LINE__, text, ERR_CH_DBG);
      }
    }
  }
  if (r < 0) return got > 0 ? got : r;
  return got + r;
}

int32_t vfs_fwrite(const void* buffer, uint32_t size, uint32_t count, tp_vfs_file* f) {
  if (!f || !buffer || (f->flags & F_READ)) return -1;
  uint64_t want = uint64_t(size) * count;
  if (want > INT32_MAX) return -1;
  auto* data = static_cast<const uint8_t*>(buffer);
  uint32_t n = uint32_t(want);
  if (f->flags & F_MEMORY) {
    if (f->flags & F_COMPRESSED) return write_deflate(f, data, n);
    n = std::min(n, f->mem_len - f->mem_pos);
    memcpy(f->mem + f->mem_pos, data, n);
    f->mem_pos += n;
    return int32_t(n);
  }
  if (f->gz) return n == 0 ? 0 : gzwrite(f->gz, data, n);
  return int32_t(fwrite(data, size, count, f->fp));
}

int32_t vfs_fseek(tp_vfs_file* f, int32_t offset, int32_t origin) {
  if (!f || (f->flags & F_MEMORY)) return -1;
  if (!(f->flags & F_READ)) {
    err_Message("Seeking only supported in read-only files");
    return -1;
  }
  if (f->flags & F_ZIP) {
    if (origin == SEEK_END) {
      err_Message("Unsupported vfs_fseek(inzip,SEEK_END)");
      return -1;
    }
    if (origin == SEEK_CUR && offset < 0) {
      err_Message("Unsupported vfs_fseek(inzip,SEEK_CUR)");
      return -1;
    }
    if (origin != SEEK_SET && origin != SEEK_CUR) return -1;
    f->flags &= uint8_t(~F_GZCHECK);
    uint64_t actual = unztell64(f->zip);
    uint64_t logical = actual - (f->pushed >= 0 ? 1 : 0);
    f->pushed = -1;
    if (origin == SEEK_CUR) {
      uint64_t target = logical + uint64_t(offset);
      if (target >= actual) return zip_skip(f, target - actual, "vfs:fseek(inzip,SEEK_CUR,skip)");
      // Only a byte given back lies behind: start over.
      unzCloseCurrentFile(f->zip);
      if (unzOpenCurrentFile(f->zip) != UNZ_OK) return -1;
      return zip_skip(f, target, "vfs:fseek(inzip,SEEK_CUR,skip)");
    }
    if (offset < 0) return -1;
    uint64_t target = uint64_t(offset);
    if (target < actual) {
      unzCloseCurrentFile(f->zip);
      if (unzOpenCurrentFile(f->zip) != UNZ_OK) return -1;
      actual = 0;
    }
    return zip_skip(f, target - actual, "vfs:fseek(inzip,SEEK_SET,skip)");
  }
  if (f->gz) return gzseek(f->gz, offset, origin) < 0 ? -1 : 0;
  return fseek(f->fp, offset, origin) == 0 ? 0 : -1;
}

int32_t vfs_ftell(tp_vfs_file* f) {
  if (!f) return -1;
  if (f->flags & F_MEMORY) {
    if (!(f->flags & F_COMPRESSED)) return (f->flags & F_READ) ? int32_t(f->mem_pos) : 0;
    return int32_t(f->in_done + f->zs.total_in);
  }
  if (f->flags & F_ZIP) return int32_t(unztell64(f->zip) - (f->pushed >= 0 ? 1 : 0));
  if (f->gz) return int32_t(gztell(f->gz));
  return int32_t(ftell(f->fp));
}

int32_t vfs_fgetc(tp_vfs_file* f) {
  uint8_t c;
  return vfs_fread(&c, 1, 1, f) == 1 ? c : -1;
}

char* vfs_fgets(char* buffer, int32_t max, tp_vfs_file* f) {
  if (!buffer || max < 0) return nullptr;
  int32_t c = vfs_fgetc(f);
  if (c < 0) return nullptr;
  int32_t n = 0;
  while (c >= 0 && c != 13 && c != 10) {
    if (n == max) {
      give_back(f, c); // the rest of a long line is read by the next call
      break;
    }
    buffer[n++] = char(c);
    c = vfs_fgetc(f);
  }
  buffer[n] = 0;
  if (c == 13 || c == 10) {
    while (c == 13 || c == 10) c = vfs_fgetc(f);
    if (c >= 0) give_back(f, c);
  }
  return buffer;
}

int64_t vfs_BytesLeft(tp_vfs_file* f) {
  if (!f || !(f->flags & F_READ)) return -1;
  if (f->flags & F_MEMORY) return (f->flags & F_COMPRESSED) ? -1 : int64_t(f->mem_len - f->mem_pos);
  if (f->flags & F_ZIP) {
    uint64_t at = unztell64(f->zip) - (f->pushed >= 0 ? 1 : 0);
    return at <= f->zip_size ? int64_t(f->zip_size - at) : 0;
  }
  if (f->gz) return -1;
  struct stat st;
  off_t at = ftello(f->fp);
  if (at < 0 || fstat(fileno(f->fp), &st) != 0) return -1;
  return st.st_size > at ? int64_t(st.st_size - at) : 0;
}

const char* vfs_FileName(const tp_vfs_file* f) { return f ? f->name : ""; }

int32_t vfs_OpenCount() { return open_count; }

tp_vfs_entry* vfs_FindPath(const char* name, tp_vfs_dir* start, tp_vfs_dir** out_dir) {
  if (!name || !start) return nullptr;
  char path[VFS_NAME_LEN];
  if (!normalise(name, path)) return nullptr;
  char* slash = strrchr(path, '/');
  const char* file = slash ? slash + 1 : path;
  tp_vfs_dir* dir = slash ? walk_dirs(start, path, size_t(slash - path)) : start;
  if (!dir || !file[0]) return nullptr;
  tp_vfs_dir* holder = dir;
  tp_vfs_entry* e = file[0] == '*' ? (file[1] ? find_deep(dir, file + 1, &holder, 0) : nullptr) : find_in_dir(dir, file);
  if (e && out_dir) *out_dir = holder;
  return e;
}

tp_vfs_dir* vfs_FindDir(const char* path, tp_vfs_dir* start) {
  if (!path || !start) return nullptr;
  char p[VFS_NAME_LEN];
  if (!normalise(path, p)) return nullptr;
  return walk_dirs(start, p, strlen(p));
}

char* vfs_GetRealPath(const char* name, tp_vfs_dir* start, tp_vfs_dir* stop, char* out, size_t size) {
  if (!out || size == 0) return nullptr;
  tp_vfs_dir* dir = nullptr;
  tp_vfs_entry* e = vfs_FindPath(name, start, &dir);
  if (!e) return nullptr;
  if (!stop) return disk_path(dir, e->name, out, size) ? out : nullptr;
  size_t n;
  if (!dir_path(dir, stop, out, size) || !append(out, size, &(n = strlen(out)), e->name, strlen(e->name)))
    return nullptr;
  return out;
}

int32_t vfs_ToSlash(char* text) {
  if (!text) return 0;
  to_slash(text);
  return int32_t(strlen(text));
}

int32_t vfs_ToBackslash(char* text) {
  if (!text) return 0;
  char* s = text;
  for (; *s; ++s)
    if (*s == '/') *s = '\\';
  return int32_t(s - text);
}

// ---- replacing and removing written files ----

namespace {

// The write rules of vfs_Tfopen: the relative name with '/' separators in out.
bool write_name(const char* name, char* out) {
  if (!name) return false;
  const char* rel = name + strspn(name, "/\\");
  size_t len = strlen(rel);
  if (len == 0 || len > size_t(VFS_MAX_WRITE_NAME) || !path_IsContained(rel) || strchr(rel, '*')) return false;
  memcpy(out, rel, len + 1);
  to_slash(out);
  return true;
}

// The loose file of the tree at a relative name: its entry, its directory and disk path.
tp_vfs_entry* loose_file(tp_vfs_dir* root, const char* rel, tp_vfs_dir** dir, char* disk, size_t size) {
  tp_vfs_entry* e = vfs_FindPath(rel, root, dir);
  if (!e || e->archive || !disk_path(*dir, e->name, disk, size)) return nullptr;
  return e;
}

void drop_entry(tp_vfs_dir* dir, tp_vfs_entry* e) {
  int32_t i = int32_t(e - dir->files);
  if (i < 0 || i >= dir->file_count) return;
  memmove(&dir->files[i], &dir->files[i + 1], size_t(dir->file_count - i - 1) * sizeof(tp_vfs_entry));
  --dir->file_count; // the name stays in the block unused; the next insert packs it away
}

bool flush_to_disk(const char* disk) {
  int fd = open(disk, O_RDONLY);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

} // namespace

int32_t vfs_Replace(const char* from, const char* to, tp_vfs_dir* root) {
  char from_rel[VFS_NAME_LEN], to_rel[VFS_NAME_LEN], from_disk[PATH_MAX_LEN], to_disk[PATH_MAX_LEN];
  if (!root || !write_name(from, from_rel) || !write_name(to, to_rel)) {
    err_Messagef("vfs_Replace: Refused \"%.255s\"!!", to ? to : "");
    return 0;
  }
  tp_vfs_dir* from_dir = nullptr;
  tp_vfs_entry* src = loose_file(root, from_rel, &from_dir, from_disk, sizeof from_disk);
  if (!src) return 0;
  // The target: the disk's name when it exists, else the caller's name in its directory.
  tp_vfs_dir* to_dir = nullptr;
  tp_vfs_entry* dst = loose_file(root, to_rel, &to_dir, to_disk, sizeof to_disk);
  const char* leaf = strrchr(to_rel, '/');
  leaf = leaf ? leaf + 1 : to_rel;
  if (!dst) {
    to_dir = make_dirs(root, to_rel);
    if (!to_dir || !disk_path(to_dir, leaf, to_disk, sizeof to_disk)) return 0;
  }
  if (!flush_to_disk(from_disk) || rename(from_disk, to_disk) != 0) {
    err_Messagef("vfs_Replace: Could not replace \"%s\"!!", to);
    return 0;
  }
  if (src == dst) return 1; // one file under two spellings of its name
  drop_entry(from_dir, src);
  dst = vfs_FindPath(to_rel, root, &to_dir);
  if (!dst) {
    char key[VFS_NAME_LEN];
    snprintf(key, sizeof key, "%s", leaf);
    tree_form(key);
    Incoming in{key, VFS_DATE_WRITTEN, nullptr, 0, 0, 0};
    add_file(to_dir, in);
  } else {
    dst->date = VFS_DATE_WRITTEN;
  }
  return 1;
}

int32_t vfs_Remove(const char* name, tp_vfs_dir* root) {
  char rel[VFS_NAME_LEN], disk[PATH_MAX_LEN];
  if (!root || !write_name(name, rel)) return 0;
  tp_vfs_dir* dir = nullptr;
  tp_vfs_entry* e = loose_file(root, rel, &dir, disk, sizeof disk);
  if (!e || remove(disk) != 0) return 0;
  drop_entry(dir, e);
  return 1;
}
