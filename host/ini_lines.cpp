// Line-oriented text files of the host's stores; see ini_lines.h.
#include "host/ini_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

// Loads a small text file whole into a string, hands out its lines as views with byte offsets, and
// writes a changed text back in one piece. The lines handed out point into the loaded text, so it
// must stay alive and unchanged during a walk, which starts with the position at 0.
char fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
bool blank(char c) { return c == ' ' || c == '\t'; }

} // namespace

host_IniLoadResult host_IniLoad(const char* path, std::string* out) {
  out->clear();
  if (!path || !path[0]) return HOST_INI_FAILED;
  FILE* f = fopen(path, "rb");
  // errno must be read before another call can change it; a missing directory in the path counts
  // as a missing file too.
  if (!f) return errno == ENOENT || errno == ENOTDIR ? HOST_INI_MISSING : HOST_INI_FAILED;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > HOST_INI_MAX_FILE) {
    fclose(f);
    return HOST_INI_FAILED;
  }
  // Read to the end rather than trust the size: the file may change meanwhile.
  char buf[8192];
  size_t n;
  bool ok = true;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    if (out->size() + n > HOST_INI_MAX_FILE) {
      ok = false;
      break;
    }
    out->append(buf, n);
  }
  // fread returns 0 both at the end and on an error, and ferror tells them apart.
  ok = ok && !ferror(f);
  fclose(f);
  if (!ok) out->clear();
  return ok ? HOST_INI_LOADED : HOST_INI_FAILED;
}

bool host_IniNextLine(std::string_view text, size_t* pos, host_IniLine* line) {
  if (*pos >= text.size()) return false;
  size_t begin = *pos;
  size_t nl = text.find('\n', begin);
  size_t stop = nl == std::string_view::npos ? text.size() : nl;
  size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
  // For "a\r\nb" from 0, nl is 2, the text becomes "a" and end is 3.
  if (stop > begin && text[stop - 1] == '\r') --stop;
  line->text = text.substr(begin, stop - begin);
  line->begin = begin;
  line->end = end;
  *pos = end;
  return true;
}

bool host_IniSameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::string_view host_IniTrim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool host_IniReplace(const char* path, std::string_view bytes) {
  if (!path || !path[0]) return false;
  std::string tmp = std::string(path) + "." + std::to_string(long(getpid())) + ".tmp";
  FILE* out = fopen(tmp.c_str(), "wb");
  if (!out) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Buffered bytes may fail only at the flush or the close, so both must succeed before the rename
  // replaces the old file.
  ok = fflush(out) == 0 && !ferror(out) && ok;
  ok = fclose(out) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path) != 0) {
    remove(tmp.c_str());
    return false;
  }
  return true;
}
