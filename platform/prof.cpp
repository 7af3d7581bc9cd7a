// Private-profile settings beside the program: host/profile on a path in the program directory.
#include "platform/prof.h"

#include <cstdio>
#include <cstring>

#include "host/profile.h"
#include "host/system.h"
#include "platform/path.h"

int32_t prof_GetProgramString(const char* file, const char* section, const char* key, const char* def, char* out,
                              int32_t size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  if (!file || !*file || std::strchr(file, '/') || std::strchr(file, '\\') || !path_IsContained(file)) return 0;
  char joined[PATH_MAX_LEN];
  char resolved[PATH_MAX_LEN];
  int n = std::snprintf(joined, sizeof joined, "%s/%s", host_ProgramDir(), file);
  if (n < 0 || n >= int(sizeof joined) || path_Resolve(joined, resolved, sizeof resolved) < 0) return 0;
  return host_ProfileGetString(section, key, def, out, size, resolved);
}
