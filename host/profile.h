// Private-profile INI files (game.INI, the town definitions, the tutorial's help files), read
// and written by the rules the game expects of the Windows profile calls. Lines "[section]"
// and "key=value"; section and key names compare without the case of ASCII letters, the
// first matching section and the first matching key in it win, blanks around names and
// values do not count, and a value in one pair of matching quotes is read without them.
// Lines starting with ';' are comments. Nothing is cached: every call reads the file; every
// write rewrites it whole through a temporary file and a rename, keeping every other line
// byte for byte and ending the lines it writes in CR LF. Bytes are never converted.
//
// Paths are host paths as they stand: callers resolve the game's paths through the path
// helper first (platform/path).
#pragma once
#include <cstdint>

// Copies the value (or, when the file, the section or the key is missing, the default
// without its trailing blanks; null: "") into out, cut to size - 1 bytes and terminated.
// Returns the number of bytes copied; 0 when size is 0 or out is null.
int32_t host_ProfileGetString(const char* section, const char* key, const char* def, char* out, int32_t size,
                              const char* path);
// The value read as a number: the default when the key is missing or its value empty;
// otherwise blanks, an optional sign and decimal digits (kept within 32 bits), and 0 for a
// value without digits.
int32_t host_ProfileGetInt(const char* section, const char* key, int32_t def, const char* path);
// Replaces the first matching key's value, else adds the key at the end of its section,
// else adds the section at the end of the file; creates the file when it is missing.
// False when the file cannot be read or written, or a name is empty or holds a line end,
// '=' (key) or ']' (section), or the value holds a line end.
bool host_ProfileWriteString(const char* section, const char* key, const char* value, const char* path);
