// Registry stand-in over one INI file; see registry.h for the file's form.
#include "host/registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/ini_lines.h"

namespace {

// An escaped byte takes four characters, so a full line is at most 255 x 4 for the name, 4 for
// "=sz:" and 2048 x 4 for the data: 9216 in all.
constexpr int LINE_LEN = 12288; // the longest escaped value line, with room to spare
constexpr int PATH_LEN = 1024;
constexpr const char* FILE_NAME = "registry.ini";

// A key handle is an index into this table. It holds the subkey's name and no place in the file,
// so each query or write looks the section up again.
struct OpenKey {
  bool used;
  char subkey[HOST_REG_NAME_LEN];
};

OpenKey keys[HOST_REG_MAX_KEYS];

bool same_name(const char* a, const char* b) { return host_IniSameName(a, b); }

// Names of 1 to 255 bytes pass. The bound is what lets rewrite() ignore the result of escape():
// 255 x 4 + 1 = 1021 bytes fit its buffers of 1025.
bool valid_name(const char* name) {
  if (!name || !name[0]) return false;
  return strnlen(name, HOST_REG_NAME_LEN) < size_t(HOST_REG_NAME_LEN);
}

// Escaping '=' and the brackets lets the parser cut a line at its first '=' and know headers by
// their brackets. Escaping control bytes keeps line ends and zero bytes out, so a stored value
// stays one terminated line.
bool needs_escape(uint8_t c) {
  return c < 0x20 || c >= 0x7F || c == '\\' || c == '=' || c == '[' || c == ']' || c == ';';
}

// Escapes n bytes into out; returns the length, or -1 when it does not fit.
int escape(const uint8_t* in, size_t n, char* out, size_t size) {
  static const char hex[] = "0123456789abcdef";
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    if (needs_escape(in[i])) {
      // Four characters for the escape and one for the terminator that follows the loop.
      if (k + 5 > size) return -1;
      out[k++] = '\\';
      out[k++] = 'x';
      out[k++] = hex[in[i] >> 4];
      out[k++] = hex[in[i] & 15];
    } else {
      if (k + 2 > size) return -1;
      out[k++] = char(in[i]);
    }
  }
  out[k] = 0;
  return int(k);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unescapes the text [in, end) into out; the byte count, or -1 when malformed or too long.
int unescape(const char* in, const char* end, uint8_t* out, size_t size) {
  size_t k = 0;
  while (in < end) {
    uint8_t c = uint8_t(*in++);
    if (c == '\\') {
      // After the backslash three characters must be left, 'x' and two digits. "\x3d" gives 3 * 16
      // + 13 = 61, the '=' sign.
      if (end - in < 3 || in[0] != 'x') return -1;
      int hi = hex_digit(in[1]), lo = hex_digit(in[2]);
      if (hi < 0 || lo < 0) return -1;
      c = uint8_t(hi * 16 + lo);
      in += 3;
    }
    if (k >= size) return -1;
    out[k++] = c;
  }
  return int(k);
}

// The next line of a loaded file as a terminated string in line; false at the end. Lines
// too long for the buffer are reported as too_long.
bool read_line(std::string_view text, size_t* pos, char* line, bool* too_long) {
  host_IniLine l;
  if (!host_IniNextLine(text, pos, &l)) return false;
  *too_long = l.text.size() >= size_t(LINE_LEN);
  // A line that is too long comes back as an empty string, so callers test too_long before they
  // look at line.
  size_t n = *too_long ? 0 : l.text.size();
  memcpy(line, l.text.data(), n);
  line[n] = 0;
  return true;
}

// A section header's name, unescaped into out; false when the line is no header.
bool parse_section(const char* line, char* out) {
  size_t n = strlen(line);
  if (n < 2 || line[0] != '[' || line[n - 1] != ']') return false;
  // One byte of out is held back for the terminator. A header whose name would not fit counts as
  // no header at all.
  int k = unescape(line + 1, line + n - 1, reinterpret_cast<uint8_t*>(out), HOST_REG_NAME_LEN - 1);
  if (k < 0) return false;
  out[k] = 0;
  return true;
}

// One parsed value. The data is raw bytes: a string has a terminator only if the writer stored
// one, and size counts it.
struct Value {
  char name[HOST_REG_NAME_LEN];
  uint32_t type;
  uint8_t data[HOST_REG_MAX_DATA];
  uint32_t size;
};

// A value line; with full unset only the name is parsed. False when the line is none.
bool parse_value(const char* line, Value* v, bool full) {
  // The first '=' is the separator, because one inside a name is written as \x3d. A line that
  // starts with '=' has no name and is refused.
  const char* eq = strchr(line, '=');
  if (!eq || eq == line) return false;
  int k = unescape(line, eq, reinterpret_cast<uint8_t*>(v->name), HOST_REG_NAME_LEN - 1);
  if (k <= 0) return false;
  v->name[k] = 0;
  // Leaves type, data and size as they were, so the caller may read only the name.
  if (!full) return true;
  const char* text = eq + 1;
  if (strncmp(text, "dword:", 6) == 0) {
    text += 6;
    size_t n = strlen(text);
    // One to eight digits, so the shifts below cannot lose bits of a 32-bit number.
    if (n == 0 || n > 8) return false;
    uint32_t x = 0;
    for (size_t i = 0; i < n; ++i) {
      int d = hex_digit(text[i]);
      if (d < 0) return false;
      x = x * 16 + uint32_t(d);
    }
    v->type = HOST_REG_DWORD;
    // Lowest byte first, the order in which host_RegSetValue puts them together: "dword:00000201"
    // becomes 01 02 00 00.
    for (int i = 0; i < 4; ++i) v->data[i] = uint8_t(x >> (8 * i));
    v->size = 4;
    return true;
  }
  if (strncmp(text, "sz:", 3) == 0) {
    text += 3;
    int n = unescape(text, text + strlen(text), v->data, HOST_REG_MAX_DATA);
    if (n < 0) return false;
    v->type = HOST_REG_SZ;
    v->size = uint32_t(n);
    return true;
  }
  return false;
}

// A relative XDG_CONFIG_HOME is passed over in favour of HOME. A path that snprintf had to cut
// counts as failure, so no shortened path is used.
bool config_dir(char* out, size_t size) {
  const char* xdg = getenv("XDG_CONFIG_HOME");
  int n;
  if (xdg && xdg[0] == '/') {
    n = snprintf(out, size, "%s/vobra", xdg);
  } else {
    const char* home = getenv("HOME");
    if (!home || !home[0]) return false;
    n = snprintf(out, size, "%s/.config/vobra", home);
  }
  return n > 0 && size_t(n) < size;
}

// mkdir -p.
bool make_dirs(const char* path) {
  char buf[PATH_LEN];
  if (snprintf(buf, sizeof buf, "%s", path) >= int(sizeof buf)) return false;
  // Starts behind the first character so that a leading '/' is not cut to an empty path. For
  // "/home/u/.config" it makes "/home", "/home/u" and "/home/u/.config" in turn; a folder that
  // exists is no error.
  for (char* p = buf + 1;; ++p) {
    if (*p == '/' || *p == 0) {
      char saved = *p;
      *p = 0;
      if (mkdir(buf, 0700) != 0 && errno != EEXIST) return false;
      *p = saved;
      if (saved == 0) break;
    }
  }
  return true;
}

bool valid_key(int32_t key) { return key >= 0 && key < HOST_REG_MAX_KEYS && keys[key].used; }

// Looks for the section and, with name set, the value in it (first match wins).
// Returns HOST_REG_OK, HOST_REG_NOT_FOUND or HOST_REG_FAILED.
int32_t find(const char* subkey, const char* name, Value* out) {
  char path[PATH_LEN];
  if (!host_RegFilePath(path, sizeof path)) return HOST_REG_FAILED;
  static std::string text;
  host_IniLoadResult loaded = host_IniLoad(path, &text);
  // A missing file counts as a missing key, which lets host_RegOpenKey create it. A file that
  // could not be read is kept apart, so that it is not taken for an empty one.
  if (loaded != HOST_INI_LOADED) return loaded == HOST_INI_MISSING ? HOST_REG_NOT_FOUND : HOST_REG_FAILED;
  size_t pos = 0;
  static char line[LINE_LEN];
  char section[HOST_REG_NAME_LEN];
  bool in_section = false;
  int32_t result = HOST_REG_NOT_FOUND;
  bool too_long;
  while (read_line(text, &pos, line, &too_long)) {
    if (too_long) continue;
    if (parse_section(line, section)) {
      // Set anew at every header. A later section of the same name is therefore searched too when
      // the value was not in the first.
      in_section = same_name(section, subkey);
      if (in_section && !name) {
        result = HOST_REG_OK;
        break;
      }
      continue;
    }
    if (!in_section || !name) continue;
    // The name alone is parsed first, and the data is decoded only for the name wanted. A matching
    // line with malformed data is passed over and the search goes on.
    if (parse_value(line, out, false) && same_name(out->name, name) && parse_value(line, out, true)) {
      result = HOST_REG_OK;
      break;
    }
  }
  return result;
}

// The name must be in its escaped form already; value carries its own "dword:" or "sz:" prefix.
void append_value(std::string& out, std::string_view name, const char* value) {
  out.append(name).append("=").append(value).append("\n");
}

// Rewrites the file with the section present and, when value is set, the value named name
// in it ("dword:..." or "sz:..."); a value already there keeps the case of its name.
int32_t rewrite(const char* subkey, const char* name, const char* value) {
  char dir[PATH_LEN], path[PATH_LEN];
  if (!config_dir(dir, sizeof dir) || !host_RegFilePath(path, sizeof path)) return HOST_REG_FAILED;
  if (!make_dirs(dir)) return HOST_REG_FAILED;
  static std::string in, out;
  host_IniLoadResult loaded = host_IniLoad(path, &in);
  // A missing file goes on, so that the first write creates it. A failed load ends here, before
  // host_IniReplace could put a nearly empty file in place of the settings.
  if (loaded == HOST_INI_FAILED) return HOST_REG_FAILED;
  out.clear();
  size_t pos = 0;
  static char line[LINE_LEN];
  static char name_text[HOST_REG_NAME_LEN * 4 + 1];
  static Value v;
  char section[HOST_REG_NAME_LEN];
  if (name) escape(reinterpret_cast<const uint8_t*>(name), strlen(name), name_text, sizeof name_text);
  // Without a value there is nothing to place, so done starts out true and the pass only makes
  // sure that the section is there.
  bool in_target = false, seen = false, done = value == nullptr;
  bool too_long;
  while (read_line(in, &pos, line, &too_long)) {
    if (too_long) continue; // a line we never wrote; dropped
    if (parse_section(line, section)) {
      // The target section ends at this header without having held the value, so the value goes in
      // at its end, before the header is copied.
      if (in_target && !done) {
        append_value(out, name_text, value);
        done = true;
      }
      in_target = same_name(section, subkey);
      seen = seen || in_target;
    } else if (in_target && value && parse_value(line, &v, false) && same_name(v.name, name)) {
      // Takes the name as the old line spells it, still escaped. parse_value has found an '=' in
      // the line, so strchr does too.
      if (!done) append_value(out, std::string_view(line, size_t(strchr(line, '=') - line)), value);
      done = true;
      continue; // the old line, and any later duplicate, goes
    }
    out.append(line).append("\n");
  }
  // The target was the last section of the file, with no header after it to trigger the insertion
  // above.
  if (in_target && !done) {
    append_value(out, name_text, value);
    done = true;
  }
  if (!seen) {
    char esc[HOST_REG_NAME_LEN * 4 + 1];
    escape(reinterpret_cast<const uint8_t*>(subkey), strlen(subkey), esc, sizeof esc);
    out.append("[").append(esc).append("]\n");
    if (value) append_value(out, name_text, value);
  }
  return host_IniReplace(path, out) ? HOST_REG_OK : HOST_REG_FAILED;
}

} // namespace

bool host_RegFilePath(char* out, size_t size) {
  char dir[PATH_LEN];
  if (!out || !config_dir(dir, sizeof dir)) return false;
  int n = snprintf(out, size, "%s/%s", dir, FILE_NAME);
  return n > 0 && size_t(n) < size;
}

int32_t host_RegOpenKey(const char* subkey, bool create) {
  if (!valid_name(subkey)) return -1;
  int32_t key = 0;
  while (key < HOST_REG_MAX_KEYS && keys[key].used) ++key;
  // Tested before the file is touched, so a full table does not leave a new section behind.
  if (key == HOST_REG_MAX_KEYS) return -1;
  int32_t r = find(subkey, nullptr, nullptr);
  // Only a missing section is created; after HOST_REG_FAILED nothing is written.
  if (r == HOST_REG_NOT_FOUND && create) r = rewrite(subkey, nullptr, nullptr);
  if (r != HOST_REG_OK) return -1;
  keys[key].used = true;
  snprintf(keys[key].subkey, sizeof keys[key].subkey, "%s", subkey);
  return key;
}

void host_RegCloseKey(int32_t key) {
  // Frees the slot and leaves the file alone. The next open takes the lowest free slot, so the
  // same number may then stand for another subkey.
  if (valid_key(key)) keys[key].used = false;
}

int32_t host_RegQueryValue(int32_t key, const char* name, uint32_t* type, void* data, uint32_t* size) {
  if (!valid_key(key)) return HOST_REG_BAD_KEY;
  if (!valid_name(name) || !size) return HOST_REG_BAD_VALUE;
  static Value v;
  int32_t r = find(keys[key].subkey, name, &v);
  if (r != HOST_REG_OK) return r;
  if (type) *type = v.type;
  // With a stored size of 10 and a buffer of 4, the caller gets 10 in size and can ask again with
  // enough room.
  if (data && v.size > *size) {
    *size = v.size;
    return HOST_REG_MORE_DATA;
  }
  if (data) memcpy(data, v.data, v.size);
  *size = v.size;
  return HOST_REG_OK;
}

int32_t host_RegSetValue(int32_t key, const char* name, uint32_t type, const void* data, uint32_t size) {
  if (!valid_key(key)) return HOST_REG_BAD_KEY;
  if (!valid_name(name) || (size && !data)) return HOST_REG_BAD_VALUE;
  static char text[LINE_LEN];
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // A HOST_REG_DWORD of any size but 4 falls through to HOST_REG_BAD_VALUE.
  if (type == HOST_REG_DWORD && size == 4) {
    // Built byte by byte, so the result depends neither on the host's byte order nor on the
    // alignment of data.
    uint32_t x = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    snprintf(text, sizeof text, "dword:%08x", x);
  } else if (type == HOST_REG_SZ && size <= HOST_REG_MAX_DATA) {
    memcpy(text, "sz:", 4);
    escape(bytes, size, text + 3, sizeof text - 3); // 4 x HOST_REG_MAX_DATA fits
  } else {
    return HOST_REG_BAD_VALUE;
  }
  return rewrite(keys[key].subkey, name, text);
}

void host_RegReset() {
  for (OpenKey& k : keys) k = OpenKey{};
}
