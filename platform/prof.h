// Private-profile settings files in the program directory, for the modules above the
// platform that read one beside the program (the development mode of the computer
// characters' method table). The file rules are host/profile's; the file name stays in the
// program directory.
#pragma once
#include <cstdint>

// The value of the key in the section of the file (a plain name in the program directory), or
// the default; cut to size - 1 bytes and terminated. The bytes copied; 0 and "" (default
// ignored) when the name is not a plain file name or the path does not fit.
int32_t prof_GetProgramString(const char* file, const char* section, const char* key, const char* def, char* out,
                              int32_t size);
