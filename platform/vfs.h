// Virtual file system: one tree of directories built at start-up from a root on disk, in
// which the members of the zip archives .BIN5 ... .BIN appear beside the loose files.
// Files open as plain disk files, gzip streams, zip members or memory buffers. Every reader
// of game data (records, texts, scenes, save games, forms) goes through here; the tree and
// the open files are owned by this module, released by vfs_exit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio> // SEEK_SET, SEEK_CUR, SEEK_END for vfs_fseek

constexpr int VFS_NAME_LEN = 256;     // name and path fields, terminator included
constexpr int VFS_MAX_WRITE_NAME = 255; // longer names are refused for writing
constexpr uint32_t VFS_DATE_WRITTEN = 0xFFFFFFFFu; // a file written during this run
constexpr int32_t VFS_RANK_COUNT = 7; // .BIN5 (rank 0) ... .BIN (rank 6); loose files rank 0

// Name modes of vfs_init.
enum : int32_t {
  VFS_MODE_UPPER = 0, // names upper-cased on entry and lookup, compared exactly (the game's)
  VFS_MODE_KEEPCASE = 1, // names keep their case, compared ignoring case
};

// vfs_fclose of a compressed memory file whose buffer ran out of space.
constexpr int32_t VFS_CLOSE_FAILED = -1;

struct tp_vfs_dir;
struct tp_vfs_pending;

// One file of a directory's sorted array.
struct tp_vfs_entry {
  const char* name; // packed in the array's own block
  uint32_t date; // DOS date and time, local; VFS_DATE_WRITTEN for a file written this run
  tp_vfs_dir* archive; // node of the zip archive holding the member, null for a loose file
  uint32_t num_of_file; // minizip's file position record: member number, then the offset
  uint32_t pos_in_zip_directory; // of its central-directory record; both 0 for a loose file
  uint32_t rank; // 0 loose, else the archive's rank
};

struct tp_vfs_dir {
  char name[VFS_NAME_LEN]; // ends with '/'; the root's is the whole root path
  int32_t file_count;
  tp_vfs_entry* files; // sorted array followed by the names, one tagged block
  tp_vfs_dir* next; // sibling
  tp_vfs_dir* child; // first child
  tp_vfs_dir* parent;
  tp_vfs_pending* pending; // files found by the scan, before sorting
  uint8_t sorted;
};

// An open file: plain disk file, gzip stream, zip member or memory buffer. Opaque.
struct tp_vfs_file;

// Root of every lookup; null while no tree is built.
extern tp_vfs_dir* vfs_Root;

// Builds the tree from the root directory (name mode VFS_MODE_UPPER or VFS_MODE_KEEPCASE);
// 1 when the root was found, else 0. Calls vfs_exit(0) first, so it also resets the module.
int32_t vfs_init(const char* root_path, int32_t name_mode);
// Releases the tree and closes every file still open; with report set and files open,
// reports "%i vfs_file(s) were left open!". Safe to call without a tree.
void vfs_exit(int32_t report);

// Modes, case-insensitive, later letters win: R read (default), W write, B binary (default),
// T text, Z compressed (default), N not compressed ("rb", "wb", "rbn", "wbn").
// A name for writing is refused (reported, null) when it has a ".." component, a drive
// prefix, a '*' or more than 255 characters; leading separators are stripped as on lookup.
// New directories and files get the caller's case on disk; existing ones keep the disk's.
tp_vfs_file* vfs_Tfopen(const char* name, const char* mode, tp_vfs_dir* root);
// Opens a caller's buffer. Modes R (default), W, Z (compressed), N (plain); without Z or N
// a read buffer is tested for a gzip header and a write buffer is compressed. Gzip data is
// read member after member, each header by its flags; a damaged first header gives null,
// and a stream cut inside a member's data reads as an error (reported).
tp_vfs_file* vfs_MemOpen(void* buffer, uint32_t length, const char* mode);
// 0 for disk and zip files and read memory files; for a memory file opened for writing the
// bytes written into the buffer (gzip header and trailer included); VFS_CLOSE_FAILED when
// a compressed memory write ran out of space (reported).
int32_t vfs_fclose(tp_vfs_file* file);

// Bytes read (whole elements for a plain disk file opened with N); -1 for a file not open
// for reading or a null buffer; on a read error the library's result.
int32_t vfs_fread(void* buffer, uint32_t size, uint32_t count, tp_vfs_file* file);
// Bytes written (whole elements for a plain disk file); -1 for a read file or null buffer.
// A compressed memory file that runs out of space returns a short count.
int32_t vfs_fwrite(const void* buffer, uint32_t size, uint32_t count, tp_vfs_file* file);
// 0 or -1. Memory files and files opened for writing cannot seek; zip members refuse
// SEEK_END and a negative SEEK_CUR, and seek back by reopening the member.
int32_t vfs_fseek(tp_vfs_file* file, int32_t offset, int32_t origin);
int32_t vfs_ftell(tp_vfs_file* file); // position, or -1
int32_t vfs_fgetc(tp_vfs_file* file); // 0 to 255, or -1
// One line of at most max bytes (the buffer holds max + 1); skips the CRs and LFs after it.
// Null when not even one byte could be read.
char* vfs_fgets(char* buffer, int32_t max, tp_vfs_file* file);
// Bytes left to read where the file knows them (plain disk files, plain memory files, zip
// members), else -1 (gzip streams, compressed memory, files open for writing).
int64_t vfs_BytesLeft(tp_vfs_file* file);
// The name as given to vfs_Tfopen, or the memory file's description.
const char* vfs_FileName(const tp_vfs_file* file);
int32_t vfs_OpenCount();

// Finds a file below start (case and '\' as the name mode says, leading '/' skipped); a file
// part beginning with '*' searches that directory and every directory below it, depth first.
// Returns the entry and, in out_dir when not null, the directory holding it; or null.
tp_vfs_entry* vfs_FindPath(const char* name, tp_vfs_dir* start, tp_vfs_dir** out_dir);
// The node of a directory path below start (with or without a final '/'), or null.
tp_vfs_dir* vfs_FindDir(const char* path, tp_vfs_dir* start);
// Writes the file's path relative to stop (directory names below stop, then the name); with
// a null stop the disk path of a loose file (root path first, resolved on disk).
// Returns out, or null when not found or when it does not fit in size.
char* vfs_GetRealPath(const char* name, tp_vfs_dir* start, tp_vfs_dir* stop, char* out, size_t size);

// Turn every '\' into '/' (or back) in place; return the length.
int32_t vfs_ToSlash(char* text);
int32_t vfs_ToBackslash(char* text);

// Puts the written file `from` in the place of `to` (below root, the write rules of
// vfs_Tfopen for both names): the file is flushed to disk, renamed over the old one in one
// step, and the tree then holds `to` as written this run and no longer `from`. 1, or 0 when a
// name is refused, `from` is not a loose file of the tree, or the disk refuses (nothing moves).
int32_t vfs_Replace(const char* from, const char* to, tp_vfs_dir* root);
// Deletes a loose file below root (the write rules for the name) from the disk and the tree;
// 1, or 0 when it is refused, not found or not deleted.
int32_t vfs_Remove(const char* name, tp_vfs_dir* root);
