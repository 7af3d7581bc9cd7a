// The field engine: the buffered writer, the exact reader and the walk over a table. The
// reader takes every field's bytes from the file before it looks at them and stores them
// only through the table's offsets, which the tables' static checks keep inside the record.
#include "gamestate/savegame/ls_field.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Moves records between memory and a save game by walking a table of ls_Field rows that give
// offset, size, rule and versions. ls_WriteFields and ls_ReadFields walk the table in the same
// order, join neighbouring plain fields into one block and convert the others by rule. File and
// memory both sit behind ls_WriteBytes and ls_ReadBytes. A failure sets a flag that sticks and
// stops later transfers, so a caller can test once at the end. A file writer needs a final
// ls_Flush.
constexpr uint32_t WRITE_BUFFER = 64 * 1024;
constexpr uint32_t READ_CHUNK = 1024;

// Shared by the writers that ls_WriterOpen sets up: finish and flush one before opening the next,
// or their pending bytes mix.
uint8_t write_buffer[WRITE_BUFFER];

// Copies through memcpy because a field of a packed record may be unaligned. A width other than 1
// or 2 reads four bytes.
uint32_t load(const uint8_t* at, int width) {
  switch (width) {
    case 1: return *at;
    case 2: {
      uint16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, at, 4);
      return v;
    }
  }
}

// Keeps the low bytes of the value, which lets the wrapped results of the bias rule come out
// right.
void store(uint8_t* at, uint32_t value, int width) {
  switch (width) {
    case 1: *at = uint8_t(value); break;
    case 2: {
      uint16_t v = uint16_t(value);
      std::memcpy(at, &v, 2);
      break;
    }
    default: std::memcpy(at, &value, 4); break;
  }
}

// The element value as the file holds it.
uint32_t to_file(const ls_Field& f, uint32_t v) { return f.rule == LS_BIAS ? v - uint32_t(f.value) : v; }

uint32_t from_file(const ls_Field& f, uint32_t v) {
  // Undoes to_file modulo the width: with bias 1 and width 1, a 0 in memory is written as 255 and
  // comes back as 256, stored as 0.
  if (f.rule == LS_BIAS) return v + uint32_t(f.value);
  // A stored state above 4 becomes 2. This happens on reading only; writing passes the value
  // through.
  if (f.rule == LS_STATE4 && v > 4) return 2;
  return v;
}

// What the reader gives a field the file lacks.
void set_default(const ls_Field& f, uint8_t* at) {
  // The caller's record keeps what it held before the read.
  if (f.flags & LS_KEEP) return;
  switch (f.rule) {
    case LS_INT:
    case LS_BIAS:
    case LS_STATE4:
    case LS_SET:
      for (uint32_t i = 0; i < f.count(); ++i) store(at + i * f.width, uint32_t(f.value), f.width);
      break;
    case LS_BYTES: std::memset(at, uint8_t(f.value), f.size); break;
    case LS_TEXT:
      std::memset(at, 0, f.size);
      // Copies at most size - 1 bytes over the zeros, so the text stays terminated even when it is
      // cut.
      if (f.text && f.size > 0) std::memcpy(at, f.text, std::min<size_t>(std::strlen(f.text), f.size - 1));
      break;
    case LS_DATE: std::memset(at, 0, f.size); break;
    default: break; // skipped, squares and variants: nothing
  }
}

// A field whose bytes in the file are its bytes in memory: bytes, and on a little-endian
// machine integers of 1, 2 or 4 bytes. Such fields next to each other in memory go as one run.
uint32_t plain_length(const ls_Field& f) {
  if (f.rule == LS_BYTES) return f.size;
  // Bias and state fields stay out although their size would fit, because their elements must pass
  // through to_file and from_file.
  if (std::endian::native == std::endian::little && f.rule == LS_INT && (f.width == 1 || f.width == 2 || f.width == 4))
    return f.count() * f.width;
  return 0;
}

void write_date(ls_Writer* w, const uint8_t* at) {
  uint8_t out[14];
  // The 14 bytes are four numbers of 4, 2, 4 and 4 bytes. They are converted one by one, so the
  // file is little-endian on any machine.
  ls_PutLE(out, load(at, 4), 4);
  ls_PutLE(out + 4, load(at + 4, 2), 2);
  ls_PutLE(out + 6, load(at + 6, 4), 4);
  ls_PutLE(out + 10, load(at + 10, 4), 4);
  ls_WriteBytes(w, out, sizeof out);
}

void read_date(const uint8_t* in, uint8_t* at) {
  store(at, ls_GetLE(in, 4), 4);
  store(at + 4, ls_GetLE(in + 4, 2), 2);
  store(at + 6, ls_GetLE(in + 6, 4), 4);
  store(at + 10, ls_GetLE(in + 10, 4), 4);
}

} // namespace

void ls_PutLE(uint8_t* out, uint32_t value, int width) {
  // The value 0x1234 at width 2 is stored as 0x34, 0x12.
  for (int i = 0; i < width; ++i) out[i] = uint8_t(value >> (8 * i));
}

uint32_t ls_GetLE(const uint8_t* in, int width) {
  uint32_t v = 0;
  // Starts at the highest byte, so 0x34, 0x12 gives 0x1234 again.
  for (int i = width - 1; i >= 0; --i) v = v << 8 | in[i];
  return v;
}

// ---- the writer ----

void ls_WriterOpen(ls_Writer* w, tp_vfs_file* file) {
  *w = ls_Writer{};
  w->file = file;
  w->buffer = write_buffer;
  w->capacity = WRITE_BUFFER;
  // A missing file makes the writer fail from the start, and later writes then do nothing.
  w->failed = file == nullptr;
}

void ls_WriterMemory(ls_Writer* w, uint8_t* buffer, uint32_t capacity) {
  *w = ls_Writer{};
  w->buffer = buffer;
  w->capacity = capacity;
  w->failed = buffer == nullptr;
}

bool ls_Flush(ls_Writer* w) {
  if (w->failed) return false;
  // A memory sink has nothing to flush, as its bytes are already in the caller's buffer.
  if (!w->file || w->fill == 0) return true;
  int32_t n = vfs_fwrite(w->buffer, 1, w->fill, w->file);
  if (n != int32_t(w->fill)) w->failed = true;
  // The buffer is emptied even after a short write; the failed flag keeps further bytes out.
  w->fill = 0;
  return !w->failed;
}

void ls_WriteBytes(ls_Writer* w, const void* data, uint32_t n) {
  auto* p = static_cast<const uint8_t*>(data);
  // A block as large as the buffer goes to the file as it is, behind what the buffer holds.
  if (w->file && n >= w->capacity && !w->failed) {
    if (!ls_Flush(w)) return;
    if (vfs_fwrite(p, 1, n, w->file) != int32_t(n)) w->failed = true;
    w->written += n;
    return;
  }
  while (n > 0 && !w->failed) {
    // A full buffer is dealt with only when more bytes arrive, so data that fills a memory sink
    // exactly still succeeds.
    if (w->fill == w->capacity) {
      if (!w->file) {
        w->failed = true; // a memory sink that is full
        return;
      }
      if (!ls_Flush(w)) return;
    }
    // Takes what fits and goes round again: with room for 10 and 25 to write, 10 go in, a file
    // buffer is flushed, and 15 follow.
    uint32_t take = std::min(n, w->capacity - w->fill);
    std::memcpy(w->buffer + w->fill, p, take);
    w->fill += take;
    w->written += take;
    p += take;
    n -= take;
  }
}

void ls_WriteZeros(ls_Writer* w, uint32_t n) {
  static const uint8_t zeros[READ_CHUNK] = {};
  while (n > 0 && !w->failed) {
    uint32_t take = std::min(n, READ_CHUNK);
    ls_WriteBytes(w, zeros, take);
    n -= take;
  }
}

void ls_WriteU32(ls_Writer* w, uint32_t v) {
  uint8_t b[4];
  ls_PutLE(b, v, 4);
  ls_WriteBytes(w, b, 4);
}

void ls_WriteU16(ls_Writer* w, uint16_t v) {
  uint8_t b[2];
  ls_PutLE(b, v, 2);
  ls_WriteBytes(w, b, 2);
}

void ls_WriteU8(ls_Writer* w, uint8_t v) { ls_WriteBytes(w, &v, 1); }

// ---- the reader ----

void ls_ReaderOpen(ls_Reader* r, tp_vfs_file* file) {
  *r = ls_Reader{};
  r->file = file;
  r->failed = file == nullptr;
}

void ls_ReaderMemory(ls_Reader* r, const void* buffer, uint32_t length) {
  *r = ls_Reader{};
  r->buffer = static_cast<const uint8_t*>(buffer);
  r->length = length;
  r->failed = buffer == nullptr;
}

bool ls_ReadBytes(ls_Reader* r, void* out, uint32_t n) {
  if (r->failed) return false;
  if (n == 0) return true;
  if (r->file) {
    if (vfs_fread(out, 1, n, r->file) != int32_t(n)) r->failed = true;
  } else if (r->length - r->pos < n) {
    r->failed = true;
  } else {
    // The check before this subtracts instead of adding, because pos + n could wrap in 32 bits.
    // pos stays within length, so the difference cannot go negative.
    std::memcpy(out, r->buffer + r->pos, n);
    r->pos += n;
  }
  return !r->failed;
}

bool ls_ReadU32(ls_Reader* r, uint32_t* out) {
  uint8_t b[4];
  if (!ls_ReadBytes(r, b, 4)) return false;
  *out = ls_GetLE(b, 4);
  return true;
}

bool ls_ReadU16(ls_Reader* r, uint16_t* out) {
  uint8_t b[2];
  if (!ls_ReadBytes(r, b, 2)) return false;
  *out = uint16_t(ls_GetLE(b, 2));
  return true;
}

bool ls_ReadU8(ls_Reader* r, uint8_t* out) { return ls_ReadBytes(r, out, 1); }

bool ls_ReadCount(ls_Reader* r, uint32_t max, uint32_t* out) {
  if (!ls_ReadU32(r, out)) return false;
  // On failure the excessive count is still in *out, so use it only when the result is true.
  if (*out > max) r->failed = true;
  return !r->failed;
}

// ---- the table walk ----

bool ls_IsPlainRecord(const ls_Field* fields, size_t n, size_t record_size) {
  size_t end = 0;
  for (size_t k = 0; k < n; ++k) {
    const ls_Field& f = fields[k];
    // Such a field has no bytes in the current version's file, so copying the whole record would
    // not match it.
    if (f.rule == LS_SET || !f.in(ls_Version)) return false;
    const uint32_t length = plain_length(f);
    // The offset must continue exactly where the last field ended, which rules out gaps, overlaps
    // and another order.
    if (length == 0 || f.offset != end) return false;
    end += length;
  }
  // Bytes left over at the end of the record also rule out a plain copy.
  return end == record_size;
}

void ls_WriteFields(ls_Writer* w, const ls_Field* fields, size_t n, const void* record) {
  const auto* rec = static_cast<const uint8_t*>(record);
  // The run is the block of adjacent plain fields not yet written. Four bytes at offset 0 and two
  // at offset 4 become one write of six.
  const uint8_t* run = nullptr;
  uint32_t run_length = 0;
  for (size_t k = 0; k < n && !w->failed; ++k) {
    const ls_Field& f = fields[k];
    const uint8_t* at = rec + f.offset;
    const bool in = f.rule != LS_SET && f.in(ls_Version);
    // The length is 0 both for fields that need conversion and for fields not in the file; either
    // ends the run.
    if (const uint32_t length = in ? plain_length(f) : 0) {
      if (run_length > 0 && run + run_length == at) {
        run_length += length;
      } else {
        if (run_length > 0) ls_WriteBytes(w, run, run_length);
        run = at;
        run_length = length;
      }
      continue;
    }
    // The pending run goes out before this field, or the file order would differ from the table
    // order.
    if (run_length > 0) ls_WriteBytes(w, run, run_length);
    run_length = 0;
    if (!in) continue;
    switch (f.rule) {
      case LS_INT:
      case LS_BIAS:
      case LS_STATE4:
        for (uint32_t i = 0; i < f.count(); ++i) {
          // Holds one element, so the width of an integer rule must not exceed 4.
          uint8_t b[4];
          ls_PutLE(b, to_file(f, load(at + i * f.width, f.width)), f.width);
          ls_WriteBytes(w, b, f.width);
        }
        break;
      case LS_BYTES: ls_WriteBytes(w, at, f.size); break;
      case LS_TEXT: {
        // At most size - 1 characters are kept and the rest is filled with zeros, so leftovers
        // behind the terminator do not reach the file.
        uint32_t len = f.size ? uint32_t(strnlen(reinterpret_cast<const char*>(at), f.size - 1)) : 0;
        ls_WriteBytes(w, at, len);
        ls_WriteZeros(w, f.size - len);
        break;
      }
      case LS_DATE:
        for (uint32_t i = 0; i < f.count(); ++i) write_date(w, at + i * 14);
        break;
      case LS_SKIP: ls_WriteZeros(w, f.size); break;
      case LS_SQUARE:
        // Saves only the used corner of a larger grid: value 3 with stride 8 takes bytes 0 to 2, 8
        // to 10 and 16 to 18.
        for (int32_t row = 0; row < f.value; ++row) ls_WriteBytes(w, at + row * f.stride, uint32_t(f.value));
        break;
      case LS_VARIANT: {
        ls_Nested nested{};
        // The callback picks the nested table, base and count from the record; its second argument
        // is false here and true when reading.
        if (!f.variant(const_cast<uint8_t*>(rec), false, &nested)) {
          w->failed = true;
          break;
        }
        for (uint32_t i = 0; i < nested.count; ++i)
          ls_WriteFields(w, nested.fields, nested.field_count, nested.base + i * nested.stride);
        break;
      }
      default: break;
    }
  }
  if (run_length > 0) ls_WriteBytes(w, run, run_length);
}

bool ls_ReadFields(ls_Reader* r, const ls_Field* fields, size_t n, void* record) {
  auto* rec = static_cast<uint8_t*>(record);
  uint8_t* run = nullptr;
  uint32_t run_length = 0;
  for (size_t k = 0; k < n && !r->failed; ++k) {
    const ls_Field& f = fields[k];
    uint8_t* at = rec + f.offset;
    if (const uint32_t length = f.rule != LS_SET && f.in(ls_Version) ? plain_length(f) : 0) {
      if (run_length > 0 && run + run_length == at) {
        run_length += length;
      } else {
        // A plain field that does not adjoin the run reads the old run first and then starts a new
        // one.
        if (run_length > 0) ls_ReadBytes(r, run, run_length);
        run = at;
        run_length = length;
      }
      continue;
    }
    // What comes next may set or read the same bytes: the run is read first.
    if (run_length > 0 && !ls_ReadBytes(r, run, run_length)) break;
    run_length = 0;
    if (f.rule == LS_SET) {
      // Takes nothing from the file: the value comes from the table, even over bytes that an
      // earlier field has just read.
      if (f.in(ls_Version)) set_default(f, at);
      continue;
    }
    if (!f.in(ls_Version)) {
      // The file has no bytes for this field, so the read position stays and the next field
      // follows directly.
      set_default(f, at);
      continue;
    }
    switch (f.rule) {
      case LS_INT:
      case LS_BIAS:
      case LS_STATE4:
        for (uint32_t i = 0; i < f.count(); ++i) {
          uint8_t b[4];
          // This break leaves only the element loop; the failed flag then ends the walk over the
          // table.
          if (!ls_ReadBytes(r, b, f.width)) break;
          store(at + i * f.width, from_file(f, ls_GetLE(b, f.width)), f.width);
        }
        break;
      case LS_BYTES: ls_ReadBytes(r, at, f.size); break;
      case LS_TEXT:
        if (ls_ReadBytes(r, at, f.size) && f.size > 0) {
          // Clears everything from the terminator on, and the last byte in any case: 8 bytes
          // without a zero keep 7 characters.
          size_t len = strnlen(reinterpret_cast<const char*>(at), f.size - 1);
          std::memset(at + len, 0, f.size - len);
        }
        break;
      case LS_DATE:
        for (uint32_t i = 0; i < f.count(); ++i) {
          uint8_t b[14];
          if (!ls_ReadBytes(r, b, sizeof b)) break;
          read_date(b, at + i * 14);
        }
        break;
      case LS_SKIP:
        // Reads the bytes and drops them in pieces of at most READ_CHUNK, which works for files
        // and memory alike.
        for (uint32_t left = f.size; left > 0 && !r->failed;) {
          uint8_t b[READ_CHUNK];
          uint32_t take = std::min(left, READ_CHUNK);
          ls_ReadBytes(r, b, take);
          left -= take;
        }
        break;
      case LS_SQUARE:
        for (int32_t row = 0; row < f.value && !r->failed; ++row) ls_ReadBytes(r, at + row * f.stride, uint32_t(f.value));
        break;
      case LS_VARIANT: {
        ls_Nested nested{};
        // Earlier fields are already in the record because the run was read before this point.
        // Fields that decide the variant must therefore stand before it in the table.
        if (!f.variant(rec, true, &nested)) {
          r->failed = true;
          break;
        }
        for (uint32_t i = 0; i < nested.count && !r->failed; ++i)
          ls_ReadFields(r, nested.fields, nested.field_count, nested.base + i * nested.stride);
        break;
      }
      default: break;
    }
  }
  // A table that ends in plain fields still has its last run to read.
  if (run_length > 0) ls_ReadBytes(r, run, run_length);
  return !r->failed;
}
