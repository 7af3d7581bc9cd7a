// The settings file, read line by line on every call and written whole through a temporary
// file and a rename, so that a program that stops half-way never leaves half a file.
#include "shell/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/system.h"
#include "platform/path.h"

ls_SettingsRecord ls_Settings;
ls_StartRecord ls_Start;

namespace {

constexpr int32_t MAX_LINES = 1024;

char g_path[PATH_MAX_LEN];
char g_lines[MAX_LINES][LS_LINE_SIZE];
int32_t g_line_count;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

void copy(char* out, int32_t size, const char* in) {
  snprintf(out, size_t(size), "%s", in ? in : "");
}

// The text between leading and trailing blanks of [begin, end), into out.
void trimmed(const char* begin, const char* end, char* out, int32_t size) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
  int32_t n = int32_t(end - begin);
  if (n > size - 1) n = size - 1;
  memcpy(out, begin, size_t(n > 0 ? n : 0));
  out[n > 0 ? n : 0] = 0;
}

// A "[name]" line's name, or false.
bool section_of(const char* line, char* out, int32_t size) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '[') return false;
  const char* close = strchr(p, ']');
  if (!close) return false;
  trimmed(p + 1, close, out, size);
  return true;
}

// A "key=value" line's key and value, or false.
bool pair_of(const char* line, char* key, int32_t key_size, char* value, int32_t value_size) {
  const char* eq = strchr(line, '=');
  if (!eq || line[0] == ';') return false;
  trimmed(line, eq, key, key_size);
  trimmed(eq + 1, eq + strlen(eq), value, value_size);
  return key[0] != 0;
}

// Reads the file into the line table: 1, 0 when it is missing, -1 when it is too long or has
// a line that does not fit.
int32_t load(const char* path) {
  g_line_count = 0;
  FILE* f = path_fopen(path, "rb");
  if (!f) return 0;
  bool ok = true;
  char line[LS_LINE_SIZE + 2];
  while (fgets(line, sizeof line, f)) {
    size_t n = strlen(line);
    if ((n > LS_LINE_SIZE && line[n - 1] != '\n') || g_line_count >= MAX_LINES) {
      ok = false;
      break;
    }
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    copy(g_lines[g_line_count++], LS_LINE_SIZE, line);
  }
  fclose(f);
  if (!ok) g_line_count = 0;
  return ok ? 1 : -1;
}

// The line index of the key in the section, -1; *section_end is where a new key goes (-1 when
// the section is missing).
int32_t find(const char* section, const char* key, int32_t* section_end) {
  *section_end = -1;
  bool inside = false;
  char name[LS_LINE_SIZE], value[LS_LINE_SIZE];
  for (int32_t i = 0; i < g_line_count; ++i) {
    if (section_of(g_lines[i], name, sizeof name)) {
      if (inside) return -1; // only the first matching section counts
      inside = path_CompareNoCase(name, section) == 0;
      if (inside) *section_end = i + 1;
      continue;
    }
    if (!inside) continue;
    if (g_lines[i][0]) *section_end = i + 1;
    if (pair_of(g_lines[i], name, sizeof name, value, sizeof value) && path_CompareNoCase(name, key) == 0) return i;
  }
  return -1;
}

bool set(const char* section, const char* key, const char* value) {
  char line[LS_LINE_SIZE];
  if (snprintf(line, sizeof line, "%s=%s", key, value) >= int(sizeof line)) return false;
  int32_t end;
  int32_t at = find(section, key, &end);
  if (at >= 0) {
    copy(g_lines[at], LS_LINE_SIZE, line);
    return true;
  }
  if (end < 0) {
    if (g_line_count + 2 > MAX_LINES) return false;
    snprintf(g_lines[g_line_count++], LS_LINE_SIZE, "[%s]", section);
    copy(g_lines[g_line_count++], LS_LINE_SIZE, line);
    return true;
  }
  if (g_line_count + 1 > MAX_LINES) return false;
  memmove(g_lines[end + 1], g_lines[end], size_t(g_line_count - end) * LS_LINE_SIZE);
  ++g_line_count;
  copy(g_lines[end], LS_LINE_SIZE, line);
  return true;
}

bool save(const char* path) {
  char real[PATH_MAX_LEN], temp[PATH_MAX_LEN + 8];
  if (path_Resolve(path, real, sizeof real) < 0) return false;
  snprintf(temp, sizeof temp, "%s.tmp", real);
  FILE* f = fopen(temp, "wb");
  if (!f) return false;
  bool ok = true;
  for (int32_t i = 0; i < g_line_count; ++i) ok = ok && fprintf(f, "%s\r\n", g_lines[i]) >= 0;
  ok = (fclose(f) == 0) && ok;
  if (ok) ok = rename(temp, real) == 0;
  if (!ok) remove(temp);
  return ok;
}

int32_t in_range(int32_t v, int32_t lo, int32_t hi, int32_t def) { return v < lo || v > hi ? def : v; }

// The path with a final separator.
void as_dir(char* path, int32_t size) {
  size_t n = strlen(path);
  if (n && path[n - 1] != '\\' && path[n - 1] != '/' && n + 1 < size_t(size)) {
    path[n] = '\\';
    path[n + 1] = 0;
  }
}

// The value after key in the upper-cased line, up to the next quote, into out.
bool quoted(const char* upper_line, const char* original, const char* key, char* out, int32_t size) {
  const char* at = strstr(upper_line, key);
  if (!at) return false;
  const char* begin = original + (at - upper_line) + strlen(key);
  const char* end = strchr(begin, '"');
  if (!end) end = begin + strlen(begin);
  int32_t n = int32_t(end - begin);
  if (n > size - 1) n = size - 1;
  memcpy(out, begin, size_t(n));
  out[n] = 0;
  return true;
}

} // namespace

const char* ls_SettingsPath() {
  snprintf(g_path, sizeof g_path, "%s/%s", host_ProgramDir(), LS_SETTINGS_FILE);
  return g_path;
}

void ls_ProfileString(const char* section, const char* key, const char* def, char* out, int32_t size,
                      const char* path) {
  copy(out, size, def);
  if (load(path) != 1) return;
  int32_t end;
  int32_t at = find(section, key, &end);
  if (at < 0) return;
  char name[LS_LINE_SIZE], value[LS_LINE_SIZE];
  pair_of(g_lines[at], name, sizeof name, value, sizeof value);
  size_t n = strlen(value);
  if (n >= 2 && value[0] == '"' && value[n - 1] == '"') {
    value[n - 1] = 0;
    copy(out, size, value + 1);
  } else {
    copy(out, size, value);
  }
}

int32_t ls_ProfileInt(const char* section, const char* key, int32_t def, const char* path) {
  char text[32];
  ls_ProfileString(section, key, "", text, sizeof text, path);
  if (!text[0]) return def;
  long v = strtol(text, nullptr, 10);
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

ls_CommandLine ls_ParseCommandLine(const char* line) {
  ls_CommandLine c;
  if (!line) return c;
  char up[1024];
  copy(up, sizeof up, line);
  for (char& ch : up) ch = upper(ch);
  c.stadt_given = quoted(up, line, "STADT=\"", c.stadt, sizeof c.stadt);
  c.ip_given = quoted(up, line, "IP=\"", c.host, sizeof c.host);
  if (strstr(up, "DIRECTWINDOW")) c.display_mode = LS_WINDOWED;
  if (strstr(up, "FULLSCREEN")) c.display_mode = LS_FULLSCREEN;
  return c;
}

void ls_ResetSettings() {
  ls_Settings = {};
  ls_Settings.master_vol = ls_Settings.sfx_vol = ls_Settings.msx_vol = 127;
  copy(ls_Settings.stadt, LS_NAME_SIZE, LS_DEFAULT_STADT);
  ls_Start = ls_StartRecord{};
  ls_Start.display_mode = LS_WINDOWED;
  copy(ls_Start.game_path, LS_PATH_SIZE, LS_DEFAULT_GAME_PATH);
  copy(ls_Start.gfx_path, LS_PATH_SIZE, LS_DEFAULT_GAME_PATH);
  copy(ls_Start.language, LS_NAME_SIZE, LS_DEFAULT_LANGUAGE);
  copy(ls_Start.stadt, LS_NAME_SIZE, LS_DEFAULT_STADT);
  ls_Start.weather = 1;
  ls_Start.display_width = LS_DISPLAY_SIZE[0].width;
  ls_Start.display_height = LS_DISPLAY_SIZE[0].height;
}

void ls_ReadStartSettings(const char* command_line, ls_ServerKey) {
  ls_ResetSettings();
  const char* path = ls_SettingsPath();
  char mode[LS_NAME_SIZE];
  ls_ProfileString("General", "GfxPath", LS_DEFAULT_GAME_PATH, ls_Start.gfx_path, LS_PATH_SIZE, path);
  ls_ProfileString("General", "GamePath", LS_DEFAULT_GAME_PATH, ls_Start.game_path, LS_PATH_SIZE, path);
  as_dir(ls_Start.gfx_path, LS_PATH_SIZE);
  as_dir(ls_Start.game_path, LS_PATH_SIZE);
  ls_ProfileString("General", "Bildmodus", "DIRECTWINDOW", mode, sizeof mode, path);
  ls_Start.display_mode = path_CompareNoCase(mode, "FULLSCREEN") == 0 ? LS_FULLSCREEN : LS_WINDOWED;
  ls_ProfileString("General", "Language", LS_DEFAULT_LANGUAGE, ls_Start.language, LS_NAME_SIZE, path);
  ls_ProfileString("General", "Stadt", LS_DEFAULT_STADT, ls_Start.stadt, LS_NAME_SIZE, path);
  ls_Start.movies = ls_ProfileInt("General", "Movies", 0, path);
  ls_Start.msx = ls_ProfileInt("Sound", "msx", 0, path);
  ls_Start.sfx = ls_ProfileInt("Sound", "sfx", 0, path);
  ls_Start.ambient = ls_ProfileInt("Sound", "ambient", 0, path);
  ls_Start.weather = ls_ProfileInt("Sound", "weather", 1, path);
  snprintf(ls_Start.sfx_dir, sizeof ls_Start.sfx_dir, "%ssfx\\", ls_Start.game_path);
  snprintf(ls_Start.msx_dir, sizeof ls_Start.msx_dir, "%smsx\\", ls_Start.game_path);
  int32_t res = in_range(ls_ProfileInt("Gfx", "cur_res", 0, path), 0, LS_DISPLAY_SIZES - 1, 0);
  ls_Start.display_width = LS_DISPLAY_SIZE[res].width;
  ls_Start.display_height = LS_DISPLAY_SIZE[res].height;
  ls_Start.command_line = ls_ParseCommandLine(command_line);
  if (ls_Start.command_line.display_mode) ls_Start.display_mode = ls_Start.command_line.display_mode;
  if (ls_Start.command_line.stadt_given) copy(ls_Start.stadt, LS_NAME_SIZE, ls_Start.command_line.stadt);
}

void ls_ReadGameIni() {
  const char* path = ls_SettingsPath();
  ls_Settings.cur_res = uint8_t(in_range(ls_ProfileInt("Gfx", "cur_res", 0, path), 0, LS_DISPLAY_SIZES - 1, 0));
  ls_Settings.master_vol = uint8_t(in_range(ls_ProfileInt("Sound", "master_vol", 127, path), 0, 127, 127));
  ls_Settings.sfx_vol = uint8_t(in_range(ls_ProfileInt("Sound", "sfx_vol", 127, path), 0, 127, 127));
  ls_Settings.msx_vol = uint8_t(in_range(ls_ProfileInt("Sound", "msx_vol", 127, path), 0, 127, 127));
  ls_ProfileString("Game", "stadt", ls_Start.stadt, ls_Settings.stadt, LS_NAME_SIZE, path);
  ls_Start.display_width = LS_DISPLAY_SIZE[ls_Settings.cur_res].width;
  ls_Start.display_height = LS_DISPLAY_SIZE[ls_Settings.cur_res].height;
}

bool ls_WriteGameIni() {
  const char* path = ls_SettingsPath();
  if (load(path) < 0) return false; // a file we cannot read whole is not overwritten
  char n[16];
  bool ok = true;
  auto put = [&](const char* section, const char* key, int32_t v) {
    snprintf(n, sizeof n, "%d", int(v));
    ok = set(section, key, n) && ok;
  };
  put("Gfx", "cur_res", ls_Settings.cur_res);
  put("Sound", "master_vol", ls_Settings.master_vol);
  put("Sound", "sfx_vol", ls_Settings.sfx_vol);
  put("Sound", "msx_vol", ls_Settings.msx_vol);
  ok = set("Game", "stadt", ls_Settings.stadt) && ok;
  return save(path) && ok;
}
