// Line-oriented text files of the host's stores (the registry file, the private-profile INI
// files): the whole file read into memory with a size bound, its lines walked one at a time
// with their ends kept apart, names compared without the case of ASCII letters, and the file
// replaced whole through a temporary file and a rename, so that a reader never sees half a
// file and an interrupted write leaves the old one.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t HOST_INI_MAX_FILE = size_t(4) << 20; // larger files are not read

enum host_IniLoadResult : int {
  HOST_INI_LOADED = 0,
  HOST_INI_MISSING = 1, // no such file
  HOST_INI_FAILED = 2,  // unreadable, not a plain file, or larger than HOST_INI_MAX_FILE
};

// Reads the file into out (emptied first).
host_IniLoadResult host_IniLoad(const char* path, std::string* out);

// One line of a loaded text: its bytes without the line end, and where the next one starts.
// CR LF and LF end a line alike; a last line may have no end.
struct host_IniLine {
  std::string_view text; // without CR LF / LF
  size_t begin = 0;      // offset of the line
  size_t end = 0;        // offset behind its line end
};
// The line at *pos; false at the end of the text. Moves *pos behind it.
bool host_IniNextLine(std::string_view text, size_t* pos, host_IniLine* line);

// Equal when they differ only in the case of ASCII letters (never the locale's).
bool host_IniSameName(std::string_view a, std::string_view b);
// Blanks (spaces and tabs) off both ends.
std::string_view host_IniTrim(std::string_view s);

// Writes bytes to path through "<path>.<pid>.tmp" and a rename; false when anything failed
// (the old file then stays and the temporary file is removed).
bool host_IniReplace(const char* path, std::string_view bytes);
