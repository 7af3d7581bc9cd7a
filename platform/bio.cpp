// Binary records on vfs files: fixed little-endian field forms, counted arrays with their
// sizes checked against what the file holds, CRC-32, and the text line reader. Keeps only
// the line buffer of bio_ReadLine.
#include "platform/bio.h"

#include <cstring>

#include "platform/err.h"
#include "platform/mem.h"
#include "platform/path.h"

static_assert(sizeof(float) == 4 && sizeof(uint32_t) == 4, "field forms are 4 bytes");

namespace {

char line[BIO_LINE_LEN + 1];

void store_le32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

uint32_t load_le32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Reads n 32-bit words into out, as bytes so every kind of file answers alike; a short
// read leaves the words it did not reach.
int32_t read_words(tp_vfs_file* file, uint32_t* out, int n) {
  uint8_t raw[16];
  int32_t r = vfs_fread(raw, 1, uint32_t(4 * n), file);
  for (int i = 0; i < n && r >= (i + 1) * 4; ++i) out[i] = load_le32(raw + 4 * i);
  return r;
}

int32_t write_words(tp_vfs_file* file, const uint32_t* in, int n) {
  uint8_t raw[16];
  for (int i = 0; i < n; ++i) store_le32(raw + 4 * i, in[i]);
  return vfs_fwrite(raw, 1, uint32_t(4 * n), file);
}

uint32_t float_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

float bits_float(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// Reads floats through their bit patterns so a short read leaves the rest as it was.
int32_t read_floats(tp_vfs_file* file, float* out, int n) {
  uint32_t words[4];
  for (int i = 0; i < n; ++i) words[i] = float_bits(out[i]);
  int32_t r = read_words(file, words, n);
  for (int i = 0; i < n; ++i) out[i] = bits_float(words[i]);
  return r;
}

int32_t write_floats(tp_vfs_file* file, const float* in, int n) {
  uint32_t words[4];
  for (int i = 0; i < n; ++i) words[i] = float_bits(in[i]);
  return write_words(file, words, n);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads and drops n bytes, or up to the end of the file: memory files cannot seek, but every
// kind of file reads.
void skip_bytes(tp_vfs_file* file, uint64_t n) {
  uint8_t chunk[4096];
  while (n > 0) {
    int32_t r = vfs_fread(chunk, 1, uint32_t(n < sizeof chunk ? n : sizeof chunk), file);
    if (r <= 0) break;
    n -= uint64_t(r);
  }
}

} // namespace

int32_t bio_rd_byte(tp_vfs_file* file, uint8_t* out) { return vfs_fread(out, 1, 1, file); }

int32_t bio_rd_string(tp_vfs_file* file, char* out, uint32_t size) {
  uint32_t n = 0;
  int32_t r = 0;
  for (;;) {
    uint8_t c;
    r = vfs_fread(&c, 1, 1, file);
    if (r != 1 || c == 0) break;
    if (out && n + 1 < size) out[n++] = char(c); // a full buffer reads on to the zero byte
  }
  if (out && size > 0) out[n] = 0;
  return r;
}

int32_t bio_rd_float(tp_vfs_file* file, float* out) { return out ? read_floats(file, out, 1) : -1; }

int32_t bio_rd_dword(tp_vfs_file* file, uint32_t* out) { return out ? read_words(file, out, 1) : -1; }

int32_t bio_rd_dword(tp_vfs_file* file, int32_t* out) {
  if (!out) return -1;
  uint32_t u;
  memcpy(&u, out, 4);
  int32_t r = read_words(file, &u, 1);
  memcpy(out, &u, 4);
  return r;
}

int32_t bio_rd_vec3(tp_vfs_file* file, float* out) { return out ? read_floats(file, out, 3) : -1; }
int32_t bio_rd_vec4(tp_vfs_file* file, float* out) { return out ? read_floats(file, out, 4) : -1; }

int32_t bio_wr_byte(tp_vfs_file* file, uint8_t value) { return vfs_fwrite(&value, 1, 1, file); }

int32_t bio_wr_string(tp_vfs_file* file, const char* text) {
  if (!text) text = "";
  return vfs_fwrite(text, 1, uint32_t(strlen(text) + 1), file);
}

int32_t bio_wr_float(tp_vfs_file* file, float value) { return write_floats(file, &value, 1); }
int32_t bio_wr_dword(tp_vfs_file* file, uint32_t value) { return write_words(file, &value, 1); }
int32_t bio_wr_vec3(tp_vfs_file* file, const float* value) { return value ? write_floats(file, value, 3) : -1; }
int32_t bio_wr_vec4(tp_vfs_file* file, const float* value) { return value ? write_floats(file, value, 4) : -1; }

int32_t bio_wr_array(tp_vfs_file* file, uint32_t size, uint32_t count, const void* data) {
  uint32_t head[2] = {count, size};
  int32_t r = write_words(file, head, 2);
  if (uint64_t(size) * count == 0) return r;
  return vfs_fwrite(data, size, count, file);
}

int32_t bio_rd_array_quick(tp_vfs_file* file, uint32_t expected_size, void** out) {
  if (!out) return 0;
  *out = nullptr;
  uint32_t count = 0, size = 0;
  read_words(file, &count, 1);
  read_words(file, &size, 1);
  uint64_t bytes = uint64_t(count) * size;
  if (size != expected_size) {
    skip_bytes(file, bytes); // so the next field is read from the right place
    err_Message("bio_rd_array_quick: Tried to load invalid array-sizes...");
    return 0;
  }
  if (bytes == 0) return 0;
  int64_t left = vfs_BytesLeft(file);
  uint64_t limit = left >= 0 ? uint64_t(left) : BIO_ARRAY_CEILING;
  if (bytes > limit || bytes > INT32_MAX) {
    err_Messagef("bio_rd_array_quick: Array of %u x %u bytes does not fit the file", count, size);
    return 0;
  }
  void* block = m_alloc_debug(uint32_t(bytes), "bio:bio_rd_array_quick");
  if (!block) return 0;
  if (vfs_fread(block, 1, uint32_t(bytes), file) != int32_t(bytes)) {
    m_free_debug(block);
    return 0;
  }
  *out = block;
  return int32_t(count);
}

uint32_t crc32(const void* buffer, uint32_t length) {
  if (!buffer) return 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < length; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

char* bio_GetFileName(char* path) {
  if (!path) return nullptr;
  if (char* dot = strrchr(path, '.')) *dot = 0;
  char* name = path;
  if (char* s = strrchr(name, '\\')) name = s + 1;
  if (char* s = strrchr(name, '/')) name = s + 1;
  return name;
}

int32_t bio_Exists(const char* name) { return vfs_FindPath(name, vfs_Root, nullptr) ? 1 : 0; }

int32_t bio_NameCompare(const char* a, const char* b) { return path_CompareNoCase(a, b); }

char* bio_ReadLine(tp_vfs_file* file) {
  for (;;) {
    if (!vfs_fgets(line, BIO_LINE_LEN, file)) return nullptr;
    size_t n = strlen(line);
    while (n > 0 && blank(line[n - 1])) line[--n] = 0;
    if (n == 0) continue;
    char* s = line;
    while (blank(*s)) ++s;
    if (*s == ';') continue;
    for (char* c = s; *c; ++c)
      if (*c >= 'a' && *c <= 'z') *c = char(*c - 32);
    return s;
  }
}

void bio_Reset() { memset(line, 0, sizeof line); }
