// Path helper: backslashes to slashes, case-insensitive components, containment checks.
#include "platform/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
bool is_sep(char c) { return c == '/' || c == '\\'; }

bool exists(const char* p) {
  struct stat st;
  return lstat(p, &st) == 0;
}

// In dir (already resolved, may be ""), finds the entry that equals name ignoring case;
// the smallest such name wins so that every machine picks alike. Writes it over name.
bool match_in_dir(const char* dir, char* name, size_t len) {
  DIR* d = opendir(dir[0] ? dir : ".");
  if (!d) return false;
  char best[256];
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (strlen(e->d_name) != len || path_CompareNoCaseN(e->d_name, name, len) != 0) continue;
    if (!found || strcmp(e->d_name, best) < 0) {
      memcpy(best, e->d_name, len + 1);
      found = true;
    }
  }
  closedir(d);
  if (found) memcpy(name, best, len);
  return found;
}

} // namespace

int path_CompareNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = fold(a[i]), y = fold(b[i]);
    if (x != y) return (unsigned char)x < (unsigned char)y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

int path_CompareNoCase(const char* a, const char* b) { return path_CompareNoCaseN(a, b, size_t(-1)); }

int path_Resolve(const char* path, char* out, size_t size) {
  if (!path || !out || size == 0) return -1;
  size_t n = 0;
  const char* p = path;
  if (is_sep(*p)) {
    if (size < 2) return -1;
    out[n++] = '/';
    while (is_sep(*p)) ++p;
  }
  out[n] = 0;
  bool searching = true; // stops at the first component that is not on disk
  while (*p) {
    const char* start = p;
    while (*p && !is_sep(*p)) ++p;
    size_t len = size_t(p - start);
    bool more = *p != 0;
    while (is_sep(*p)) ++p;
    if (n + len + 2 > size) return -1;
    size_t dir_len = n;
    memcpy(out + n, start, len);
    n += len;
    out[n] = 0;
    if (searching && !exists(out)) {
      if (len > 255) {
        searching = false;
      } else {
        char saved = out[dir_len ? dir_len - 1 : 0];
        if (dir_len) out[dir_len - 1] = 0; // the directory alone
        const char* dir = dir_len ? out : "";
        if (dir_len == 1) dir = "/";
        char name[256];
        memcpy(name, start, len);
        name[len] = 0;
        bool ok = match_in_dir(dir, name, len);
        if (dir_len) out[dir_len - 1] = saved;
        if (ok)
          memcpy(out + dir_len, name, len);
        else
          searching = false;
      }
    }
    if (more) {
      out[n++] = '/';
      out[n] = 0;
    }
  }
  return int(n);
}

FILE* path_fopen(const char* path, const char* mode) {
  char resolved[PATH_MAX_LEN];
  if (path_Resolve(path, resolved, sizeof resolved) < 0) return nullptr;
  return fopen(resolved, mode);
}

bool path_IsContained(const char* path) {
  if (!path || !*path) return false;
  // The drive prefix is looked for after the leading separators, which callers strip.
  const char* p = path;
  while (is_sep(*p)) ++p;
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') return false;
  while (*p) {
    while (is_sep(*p)) ++p;
    const char* start = p;
    while (*p && !is_sep(*p)) ++p;
    if (p - start == 2 && start[0] == '.' && start[1] == '.') return false;
  }
  return true;
}
