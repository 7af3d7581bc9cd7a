// Private-profile INI files; see profile.h for the rules.
#include "host/profile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "host/ini_lines.h"

namespace {

// Reads and writes single values in INI text. Both getters load the whole file, let locate walk
// its lines through parse, and fall back to the caller's default when nothing is found. The writer
// uses the same search, then builds the complete new text and hands it to host_IniReplace. Names
// and values found are views into the loaded text, so that string must outlive them.
enum LineKind { LINE_OTHER, LINE_SECTION, LINE_KEY };

struct Parsed {
  LineKind kind = LINE_OTHER;
  std::string_view name;  // section or key, trimmed
  std::string_view value; // keys: trimmed, without one pair of matching quotes
};

// Blank lines, comments, headers without a closing bracket and lines without an equals sign stay
// LINE_OTHER, so they neither end a section nor match a key.
Parsed parse(std::string_view line) {
  Parsed p;
  std::string_view t = host_IniTrim(line);
  if (t.empty() || t[0] == ';') return p;
  if (t[0] == '[') {
    size_t close = t.find(']');
    if (close == std::string_view::npos) return p;
    p.kind = LINE_SECTION;
    p.name = host_IniTrim(t.substr(1, close - 1));
    return p;
  }
  // The first equals sign splits the line: a=b=c gives key a and value b=c.
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return p;
  p.kind = LINE_KEY;
  p.name = host_IniTrim(t.substr(0, eq));
  std::string_view v = host_IniTrim(t.substr(eq + 1));
  // Blanks were trimmed before, so those inside the quotes survive. The size test keeps a lone
  // quote character as the value.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  p.value = v;
  return p;
}

// Where a section and a key lie in a loaded file.
struct Place {
  bool section = false;  // the first matching section exists
  bool key = false;      // the first matching key in it exists
  host_IniLine key_line;
  std::string_view key_name; // as the file spells it
  std::string_view value;
  host_IniLine last; // the section's last line that is not blank (its header when none)
};

// The first matching key wins, but the walk goes on to the section's end, because last must be
// known for inserting a new key.
Place locate(std::string_view text, std::string_view section, std::string_view key) {
  Place at;
  size_t pos = 0;
  host_IniLine line;
  bool inside = false;
  while (host_IniNextLine(text, &pos, &line)) {
    Parsed p = parse(line.text);
    if (p.kind == LINE_SECTION) {
      if (inside) break; // only the first matching section counts
      if (host_IniSameName(p.name, section)) {
        inside = at.section = true;
        at.last = line;
      }
      continue;
    }
    if (!inside) continue;
    if (!host_IniTrim(line.text).empty()) at.last = line;
    if (p.kind == LINE_KEY && !at.key && host_IniSameName(p.name, key)) {
      at.key = true;
      at.key_line = line;
      at.key_name = p.name;
      at.value = p.value;
    }
  }
  return at;
}

bool has_line_end(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Needs size of at least 1. With size 4, "hello" is cut to "hel" and 3 is returned, the ending
// zero not counted.
int32_t copy_out(std::string_view value, char* out, int32_t size) {
  size_t n = value.size() < size_t(size - 1) ? value.size() : size_t(size - 1);
  memcpy(out, value.data(), n);
  out[n] = 0;
  return int32_t(n);
}

} // namespace

int32_t host_ProfileGetString(const char* section, const char* key, const char* def, char* out, int32_t size,
                              const char* path) {
  if (!out || size <= 0) return 0;
  std::string_view fallback = def ? def : "";
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.remove_suffix(1);
  std::string text;
  if (!section || !key || host_IniLoad(path, &text) != HOST_INI_LOADED) return copy_out(fallback, out, size);
  Place at = locate(text, host_IniTrim(section), host_IniTrim(key));
  // A key that is present with an empty value gives the empty string, not the fallback.
  return copy_out(at.key ? at.value : fallback, out, size);
}

int32_t host_ProfileGetInt(const char* section, const char* key, int32_t def, const char* path) {
  std::string text;
  if (!section || !key || host_IniLoad(path, &text) != HOST_INI_LOADED) return def;
  Place at = locate(text, host_IniTrim(section), host_IniTrim(key));
  // An empty value gives def, but text without leading digits gives 0, and 12abc gives 12.
  if (!at.key || at.value.empty()) return def;
  std::string_view v = at.value; // already without leading blanks
  bool negative = false;
  size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  int64_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    // The cap is 2147483648, one above INT32_MAX, so that -2147483648 can still be reached; a
    // positive result is clipped below. It also keeps long digit runs from overflowing n.
    if (n > int64_t(INT32_MAX) + 1) n = int64_t(INT32_MAX) + 1; // saturates
  }
  if (negative) n = -n;
  if (n > INT32_MAX) n = INT32_MAX;
  return int32_t(n);
}

bool host_ProfileWriteString(const char* section, const char* key, const char* value, const char* path) {
  if (!section || !key || !value || !path) return false;
  std::string_view s = host_IniTrim(section), k = host_IniTrim(key), v = value;
  // A line end inside any of the three would break the entry into several lines.
  if (s.empty() || k.empty() || has_line_end(s) || has_line_end(k) || has_line_end(v)) return false;
  // These characters would make parse read the written line back as another name, a comment or a
  // header.
  if (s.find(']') != std::string_view::npos || k.find('=') != std::string_view::npos || k[0] == ';' || k[0] == '[')
    return false;
  std::string text;
  if (host_IniLoad(path, &text) == HOST_INI_FAILED) return false;
  Place at = locate(text, s, k);
  std::string out;
  out.reserve(text.size() + s.size() + k.size() + v.size() + 16);
  std::string_view all = text;
  if (at.key) { // the line is written anew; everything around it stays
    out.append(all.substr(0, at.key_line.begin));
    // The value goes out as given, without added quotes; outer blanks survive reading only if the
    // caller quotes them.
    out.append(at.key_name).append("=").append(v).append("\r\n");
    out.append(all.substr(at.key_line.end));
  } else if (at.section) { // behind the section's last line that is not blank
    size_t split = at.last.end;
    out.append(all.substr(0, split));
    // Without this, a file ending in [a] with no line end would get the key on the header's own
    // line.
    if (split == all.size() && !all.empty() && all.back() != '\n') out.append("\r\n");
    out.append(k).append("=").append(v).append("\r\n");
    out.append(all.substr(split));
  } else {
    out.append(all);
    if (!all.empty() && all.back() != '\n') out.append("\r\n");
    out.append("[").append(s).append("]\r\n");
    out.append(k).append("=").append(v).append("\r\n");
  }
  return host_IniReplace(path, out);
}
