// Binary records: the field forms of the system's binary files (little-endian integers and
// floats, zero-terminated strings, counted arrays) read and written on an open vfs file,
// beside CRC-32, the file-name helper, the existence test and the text line reader.
#pragma once
#include <cstdint>

#include "platform/vfs.h"

// Arrays whose size the file cannot vouch for (gzip streams, compressed memory) stay below this.
constexpr uint64_t BIO_ARRAY_CEILING = 64u * 1024u * 1024u;
constexpr int32_t BIO_LINE_LEN = 256;

// Each returns the result of its last read or write (see vfs_fread / vfs_fwrite).
int32_t bio_rd_byte(tp_vfs_file* file, uint8_t* out);
// Reads up to and including the zero byte; stores at most size - 1 characters and always
// terminates, reading on to the zero byte when the buffer is full. size 0 stores nothing.
int32_t bio_rd_string(tp_vfs_file* file, char* out, uint32_t size);
int32_t bio_rd_float(tp_vfs_file* file, float* out);
int32_t bio_rd_dword(tp_vfs_file* file, uint32_t* out);
int32_t bio_rd_dword(tp_vfs_file* file, int32_t* out);
int32_t bio_rd_vec3(tp_vfs_file* file, float* out); // 3 floats
int32_t bio_rd_vec4(tp_vfs_file* file, float* out); // 4 floats

int32_t bio_wr_byte(tp_vfs_file* file, uint8_t value);
int32_t bio_wr_string(tp_vfs_file* file, const char* text);
int32_t bio_wr_float(tp_vfs_file* file, float value);
int32_t bio_wr_dword(tp_vfs_file* file, uint32_t value);
int32_t bio_wr_vec3(tp_vfs_file* file, const float* value);
int32_t bio_wr_vec4(tp_vfs_file* file, const float* value);
// Count, element size, then count x size bytes.
int32_t bio_wr_array(tp_vfs_file* file, uint32_t size, uint32_t count, const void* data);
// Reads an array into a new block (tag "bio:bio_rd_array_quick", release with m_free_debug)
// and returns its count. A wrong element size skips the array by reading it (memory files
// cannot seek), reports and gives 0; a count the file cannot hold, or a short read, gives 0
// and null. Count 0 gives 0 and null.
int32_t bio_rd_array_quick(tp_vfs_file* file, uint32_t expected_size, void** out);

// Standard CRC-32 (zlib's); an empty buffer gives 0.
uint32_t crc32(const void* buffer, uint32_t length);
// File name without directory and extension; cuts the extension off in place.
char* bio_GetFileName(char* path);
// 1 when vfs_FindPath finds the name below vfs_Root, else 0.
int32_t bio_Exists(const char* name);
// Compares ignoring the case of A-Z only.
int32_t bio_NameCompare(const char* a, const char* b);
// The next line with content: trimmed, comments (';') and blank lines skipped, a-z
// upper-cased; CR LF and LF alike. Null at the end. Valid until the next call.
char* bio_ReadLine(tp_vfs_file* file);
// Clears the line buffer.
void bio_Reset();
