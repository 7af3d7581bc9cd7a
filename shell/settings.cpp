// Settings file and command line. The keys of ls_Settings live in one table in the order the
// game writes them; reading, writing and the defaults walk it.
#include "shell/settings.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine3d/characters/ch.h"
#include "gamestate/commands/cm_request.h"
#include "host/profile.h"
#include "host/system.h"
#include "platform/clamp.h"
#include "platform/inp.h"
#include "platform/path.h"
#include "shell/start.h"

// Holds the options in one record and the start values in another, and keeps both in step with the
// settings file. The start values are built in layers, built-in defaults first, then the file,
// then the command line, so a later layer wins; the sound folders are derived last, from the final
// game path. The options are read, written and reset through a table that ties file keys to record
// fields by byte offset. Changed options reach the figures, mouse and camera only when
// ls_ApplyGameSpeed is called. Both readers set the display size from the same key.
ls_SettingsRecord ls_Settings;
ls_StartRecord ls_Start;
float ls_FigureSpeed = 0.25f;
int32_t ls_CameraSpeed = 100;

namespace {

// How a field is stored in the record: one byte, a 32-bit integer, a float that the file holds as
// whole hundredths, or a character array.
enum Kind : uint8_t { BYTE, INT, FLOAT, TEXT };

// The full 32-bit range, so the range check in store never rejects a value of a key without
// limits.
constexpr int32_t NONE_MIN = INT32_MIN, NONE_MAX = INT32_MAX;

// One file key and the field it fills. The field is reached by its raw offset, so the kind must
// match the field's real width: an INT row over a one-byte field would overwrite the three bytes
// behind it.
struct Key {
  const char* section;
  const char* name;
  Kind kind;
  size_t offset;
  int32_t def; // the file's value (FLOAT: x 100)
  int32_t min = NONE_MIN, max = NONE_MAX;
  const char* text = nullptr; // TEXT: the default; the field holds LS_NAME_SIZE bytes
};

#define AT(field) offsetof(ls_SettingsRecord, field)

// A BYTE key without limits keeps the low eight bits of the file's number, so 300 would be stored
// as 44. FLOAT defaults are hundredths: 50 stands for 0.5.
const Key kKeys[] = {
    {"Gfx", "texture_scale", BYTE, AT(texture_scale), 0},
    {"Gfx", "details", BYTE, AT(details), 0},
    {"Gfx", "lod_handling", BYTE, AT(lod_handling), 0, 0, 1},
    {"Gfx", "shadow_detail", BYTE, AT(shadow_detail), 0, 0, 2},
    {"Gfx", "floor_mipmapping", BYTE, AT(floor_mipmapping), 0},
    {"Gfx", "gfx_set", BYTE, AT(gfx_set), 0},
    {"Gfx", "camera_limits", BYTE, AT(camera_limits), 0, 0, LS_CAMERA_LIMITS - 1},
    {"Gfx", "floor_lod", BYTE, AT(floor_lod), 0},
    {"Gfx", "character_detail", BYTE, AT(character_detail), 1},
    {"Gfx", "fog_plane", BYTE, AT(fog_plane), 0},
    {"Gfx", "cur_res", BYTE, AT(cur_res), 0, 0, LS_DISPLAY_SIZES - 1},
    {"Gfx", "brightness_r", FLOAT, AT(brightness_r), 0},
    {"Gfx", "brightness_g", FLOAT, AT(brightness_g), 0},
    {"Gfx", "brightness_b", FLOAT, AT(brightness_b), 0},
    {"Gfx", "brightness_a", FLOAT, AT(brightness_a), 50},
    {"Gfx", "contrast_r", FLOAT, AT(contrast_r), 100},
    {"Gfx", "contrast_g", FLOAT, AT(contrast_g), 100},
    {"Gfx", "contrast_b", FLOAT, AT(contrast_b), 100},
    {"Gfx", "contrast_a", FLOAT, AT(contrast_a), 100},
    {"Gfx", "gamma_r", FLOAT, AT(gamma_r), 100},
    {"Gfx", "gamma_g", FLOAT, AT(gamma_g), 100},
    {"Gfx", "gamma_b", FLOAT, AT(gamma_b), 100},
    {"Gfx", "gamma_a", FLOAT, AT(gamma_a), 100},
    {"Sound", "master_vol", BYTE, AT(master_vol), 0, 0, 127},
    {"Sound", "sfx_vol", BYTE, AT(sfx_vol), 0, 0, 127},
    {"Sound", "msx_vol", BYTE, AT(msx_vol), 0, 0, 127},
    {"Sound", "speech_vol", BYTE, AT(speech_vol), 0, 0, 127},
    {"Sound", "msx_freq", BYTE, AT(msx_freq), 0},
    {"Game", "speed", INT, AT(speed), 0},
    {"Game", "mouse_speed", INT, AT(mouse_speed), 0},
    {"Game", "scroll_speed", INT, AT(scroll_speed), 0},
    {"Game", "camera_speed", BYTE, AT(camera_speed), 0},
    {"Game", "invert_mouse", BYTE, AT(invert_mouse), 0},
    {"Game", "nachtwaechter", BYTE, AT(nachtwaechter), 1},
    {"Game", "stadt", TEXT, AT(stadt), 0, NONE_MIN, NONE_MAX, "Augsburg"},
    {"Game", "historie", INT, AT(historie), 0},
    {"Game", "mission", INT, AT(mission), 1},
    {"Game", "net_mission", INT, AT(net_mission), 1},
    {"Game", "show_cursor_txt", BYTE, AT(show_cursor_txt), 1},
    {"Game", "show_geb_info", BYTE, AT(show_geb_info), 1},
    {"Game", "panel_mode", BYTE, AT(panel_mode), 1},
    {"Game", "help_events", BYTE, AT(help_events), 1},
    {"Game", "difficulty", BYTE, AT(difficulty), 1, 0, 4},
    {"Game", "hints", BYTE, AT(hints), 1},
    {"Game", "panel_help", BYTE, AT(panel_help), 1},
};

#undef AT

// Brings the speed into the options' range without changing the record. ls_ReadGameIni stores the
// result back; ls_ClockStep bypasses it to allow higher speeds.
int32_t game_speed() {
  const int32_t v = ls_Settings.speed;
  return v < 0 ? 0 : v > LS_SPEED_MAX ? LS_SPEED_MAX : v;
}

uint8_t* field(const Key& k) { return reinterpret_cast<uint8_t*>(&ls_Settings) + k.offset; }

// A number from the file into the field; out of range gives the default.
void store(const Key& k, int32_t v) {
  // An out-of-range number is not moved to the nearest limit: a master_vol of 200 becomes the
  // default 0, not 127.
  if (v < k.min || v > k.max) v = k.def;
  uint8_t* p = field(k);
  switch (k.kind) {
  case BYTE: *p = uint8_t(v); break;
  case INT: memcpy(p, &v, sizeof v); break;
  case FLOAT: {
    float f = float(v) * 0.01f;
    memcpy(p, &f, sizeof f);
    break;
  }
  // Nothing to do, since both callers handle TEXT keys themselves before they get here.
  case TEXT: break;
  }
}

void set_default(const Key& k) {
  // Numbers go through store, so a default is converted just like a value from the file: a gamma
  // of 100 ends up as 1.0.
  if (k.kind == TEXT)
    snprintf(reinterpret_cast<char*>(field(k)), LS_NAME_SIZE, "%s", k.text);
  else
    store(k, k.def);
}

// The text a key is written as.
void format(const Key& k, char* out, size_t size) {
  const uint8_t* p = field(k);
  switch (k.kind) {
  case BYTE: snprintf(out, size, "%u", unsigned(*p)); break;
  case INT: {
    int32_t v;
    memcpy(&v, p, sizeof v);
    snprintf(out, size, "%d", int(v));
    break;
  }
  case FLOAT: {
    // The small lift keeps value x 0.01 x 100 from falling below the integer it came from.
    float f;
    memcpy(&f, p, sizeof f);
    // A stored 29 is held as about 0.28999999, which times 100 is 28.999999; without the lift it
    // would be written back as 28 and shrink with each save.
    snprintf(out, size, "%d", int(trunc32(std::floor(double(f) * 100.0 + 0.0001))));
    break;
  }
  case TEXT: snprintf(out, size, "%s", reinterpret_cast<const char*>(p)); break;
  }
}

// Folds a to z alone and leaves every other byte as it is, so the result does not depend on the
// locale.
char fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// The first place of key (upper case) in text, compared with text upper-cased; -1 none.
int64_t find(const char* text, const char* key) {
  size_t k = strlen(key);
  for (size_t i = 0; text[i]; ++i) {
    // Only the text is folded, so a key passed in with lower-case letters would never match. The
    // test for the terminator keeps the comparison from running past the end of the text.
    size_t j = 0;
    while (j < k && text[i + j] && fold(text[i + j]) == key[j]) ++j;
    if (j == k) return int64_t(i);
  }
  return -1;
}

// The upper-cased text from start up to the next double quote (none: empty), cut to size - 1.
// True when it was cut.
bool quoted(const char* text, size_t start, char* out, size_t size) {
  // Emptied first, so a missing closing quote leaves a valid empty string. The caller passes the
  // position just after the opening quote.
  out[0] = 0;
  const char* end = strchr(text + start, '"');
  if (!end) return false;
  size_t n = size_t(end - (text + start));
  // One byte is kept for the terminator: a field of 16 bytes takes at most 15 characters.
  bool cut = n > size - 1;
  if (cut) n = size - 1;
  for (size_t i = 0; i < n; ++i) out[i] = fold(text[start + i]);
  out[n] = 0;
  return cut;
}

// Leading blanks, a sign and decimal digits, as the run-time library reads a number.
int32_t decimal(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  int64_t n = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    n = n * 10 + (*s - '0');
    // Capping at every digit keeps the 64-bit product from overflowing on a long number. The cap
    // is 2147483648, one above INT32_MAX, so that -2147483648 can still be read; the positive
    // value is cut to 2147483647 below.
    if (n > int64_t(INT32_MAX) + 1) n = int64_t(INT32_MAX) + 1;
  }
  return clamp32(negative ? -n : n);
}

void upper(char* s) {
  for (; *s; ++s) *s = fold(*s);
}

int32_t get_text(const char* section, const char* key, const char* def, char* out, int32_t size) {
  return host_ProfileGetString(section, key, def, out, size, ls_SettingsPath());
}

int32_t get_int(const char* section, const char* key, int32_t def) {
  return host_ProfileGetInt(section, key, def, ls_SettingsPath());
}

// The text and number defaults here are repeated as fallbacks in ls_ReadStartSettings.
// ls_ResetSettings uses these alone, so a default changed in one place must be changed in the
// other.
void set_start_defaults() {
  ls_StartRecord& s = ls_Start;
  s = ls_StartRecord{};
  s.display_mode = LS_FULLSCREEN;
  snprintf(s.gfx_path, sizeof s.gfx_path, "%s", "\\project\\gfx\\");
  snprintf(s.game_path, sizeof s.game_path, "%s", "\\project\\game\\");
  snprintf(s.movie_path, sizeof s.movie_path, "%s", "\\project\\movie\\");
  snprintf(s.language, sizeof s.language, "%s", "german");
  snprintf(s.stadt, sizeof s.stadt, "%s", "Augsburg");
  snprintf(s.server, sizeof s.server, "%s", "Server\\Server.dll");
  snprintf(s.host, sizeof s.host, "%s", "128.0.0.1"); // 128, as the game has it
  s.port = 7531;
  snprintf(s.broadcast, sizeof s.broadcast, "%s", LS_DEFAULT_BROADCAST);
  s.search_port = LS_DEFAULT_SEARCH_PORT;
  s.weather = 1;
  s.display_width = LS_DISPLAY_SIZE[0].width;
  s.display_height = LS_DISPLAY_SIZE[0].height;
}

void set_dirs() {
  // The folder name is appended directly, so the game path must end with a backslash:
  // "\project\game\" gives "\project\game\sfx\". Call this again whenever game_path changes.
  snprintf(ls_Start.sfx_dir, sizeof ls_Start.sfx_dir, "%ssfx\\", ls_Start.game_path);
  snprintf(ls_Start.msx_dir, sizeof ls_Start.msx_dir, "%smsx\\", ls_Start.game_path);
}

void set_display_size(int32_t cur_res) {
  // An index outside the table falls back to the first size, because the start reader passes the
  // file's number unchecked.
  if (cur_res < 0 || cur_res >= LS_DISPLAY_SIZES) cur_res = 0;
  ls_Start.display_width = LS_DISPLAY_SIZE[cur_res].width;
  ls_Start.display_height = LS_DISPLAY_SIZE[cur_res].height;
}

} // namespace

const char* ls_SettingsPath() {
  // The buffer is shared and refilled by every call, so the returned pointer stays valid but its
  // text may be rewritten. A path that is too long or cannot be resolved becomes empty.
  static char path[PATH_MAX_LEN];
  char joined[PATH_MAX_LEN];
  int n = snprintf(joined, sizeof joined, "%s/%s", host_ProgramDir(), LS_SETTINGS_FILE);
  if (n < 0 || size_t(n) >= sizeof joined || path_Resolve(joined, path, sizeof path) < 0) path[0] = 0;
  return path;
}

ls_CommandLine ls_ParseCommandLine(const char* text) {
  ls_CommandLine c;
  // Without a command line the record keeps its initial values, so nothing counts as given.
  if (!text) return c;
  int64_t at = find(text, "STADT=\"");
  if (at >= 0) {
    c.stadt_given = true;
    // The 7 skips STADT=" up to the first character of the value; the 4 and the 6 below do the
    // same for their keys. The cut bits 1, 2 and 4 follow the order of the names in
    // ls_ReadStartSettings.
    if (quoted(text, size_t(at) + 7, c.stadt, sizeof c.stadt)) c.cut |= 1;
  }
  at = find(text, "IP=\"");
  if (at >= 0) {
    c.ip_given = true;
    if (quoted(text, size_t(at) + 4, c.host, sizeof c.host)) c.cut |= 2;
  }
  at = find(text, "PORT=\"");
  if (at >= 0) {
    char port[LS_PORT_TEXT_SIZE];
    c.port_given = true;
    if (quoted(text, size_t(at) + 6, port, sizeof port)) c.cut |= 4;
    c.port = decimal(port);
  }
  if (find(text, "DIRECTWINDOW") >= 0) c.display_mode = LS_WINDOWED;
  // Tested second, so FULLSCREEN wins when both words are present.
  if (find(text, "FULLSCREEN") >= 0) c.display_mode = LS_FULLSCREEN;
  c.mo_money = find(text, "MO_MONEY") >= 0;
  return c;
}

void ls_ReadStartSettings(const char* command_line, ls_ServerKey server) {
  // Clears the whole record first, including the command line and folders of an earlier call.
  set_start_defaults();
  ls_StartRecord& s = ls_Start;
  char mode[LS_MODE_SIZE];
  get_text("General", "Bildmodus", "FULLSCREEN", mode, sizeof mode);
  upper(mode);
  // Any text other than DIRECTWINDOW, a misspelt one included, means full screen.
  s.display_mode = strcmp(mode, "DIRECTWINDOW") == 0 ? LS_WINDOWED : LS_FULLSCREEN;
  get_text("General", "GfxPath", "\\project\\gfx\\", s.gfx_path, sizeof s.gfx_path);
  get_text("General", "GamePath", "\\project\\game\\", s.game_path, sizeof s.game_path);
  get_text("General", "MoviePath", "\\project\\movie\\", s.movie_path, sizeof s.movie_path);
  get_text("General", "Language", "german", s.language, sizeof s.language);
  get_text("General", "Stadt", "Augsburg", s.stadt, sizeof s.stadt);
  s.movies = get_int("General", "xxxxxxxxxx", 0);
  if (server == LS_SERVER_D3D8)
    get_text("Network", "Server_TL", "Server\\Server_TL.dll", s.server, sizeof s.server);
  else
    get_text("Network", "Server", "Server\\Server.dll", s.server, sizeof s.server);
  get_text("Network", "Host", "128.0.0.1", s.host, sizeof s.host);
  s.port = get_int("Network", "Port", 7531);
  get_text("Network", "Broadcast", LS_DEFAULT_BROADCAST, s.broadcast, sizeof s.broadcast);
  const int32_t search = get_int("Network", "SearchPort", LS_DEFAULT_SEARCH_PORT);
  // Checked before narrowing to 16 bits: 70000 would otherwise turn into port 4464 instead of the
  // default.
  s.search_port = search > 0 && search <= 65535 ? uint16_t(search) : LS_DEFAULT_SEARCH_PORT;
  s.msx = get_int("Sound", "msx", 0);
  s.sfx = get_int("Sound", "sfx", 0);
  s.weather = get_int("Sound", "weather", 1);
  s.ambient = get_int("Sound", "ambient", 0); // read with the others; nothing uses it
  s.texture_divider = get_int("Gfx", "TextureDivider", 0);
  set_display_size(get_int("Gfx", "cur_res", 0));

  ls_CommandLine& c = s.command_line;
  c = ls_ParseCommandLine(command_line);
  // Copies the full size of the target, so the arrays in the two records must stay equally large.
  // A given option replaces the file's value even if it is empty.
  if (c.stadt_given) memcpy(s.stadt, c.stadt, sizeof s.stadt);
  if (c.ip_given) memcpy(s.host, c.host, sizeof s.host);
  if (c.port_given) s.port = c.port;
  // Zero means the command line named no mode, and the file's choice stands.
  if (c.display_mode) s.display_mode = c.display_mode;
  // The position is the bit number in cut: a cut port sets 4, which is bit 2 and so names[2].
  static const char* const names[] = {"STADT", "IP", "PORT"};
  for (int i = 0; i < 3; ++i)
    if (c.cut & (1 << i)) {
      char line[96];
      snprintf(line, sizeof line, "ls_ReadStartSettings(): the value of %s= was cut to its field\n", names[i]);
      host_DebugOutput(line);
    }
  set_dirs();
}

void ls_ReadGameIni() {
  const char* path = ls_SettingsPath();
  for (const Key& k : kKeys) {
    if (k.kind == TEXT)
      host_ProfileGetString(k.section, k.name, k.text, reinterpret_cast<char*>(field(k)), LS_NAME_SIZE, path);
    else
      store(k, host_ProfileGetInt(k.section, k.name, k.def, path));
  }
  // Overrides whatever the file holds, so the next write stores 0 as well.
  ls_Settings.invert_mouse = 0;
  ls_Settings.speed = game_speed();
  set_display_size(ls_Settings.cur_res);
}

bool ls_WriteGameIni() {
  const char* path = ls_SettingsPath();
  bool ok = true;
  for (const Key& k : kKeys) {
    char text[LS_NAME_SIZE + 16];
    format(k, text, sizeof text);
    // The write stands before ok in the condition, so the remaining keys are still written after
    // one has failed; the result is true only if all succeeded.
    ok = host_ProfileWriteString(k.section, k.name, text, path) && ok;
  }
  return ok;
}

int32_t ls_ReadNetworkString(const char* key, const char* def, char* out, int32_t size) {
  return get_text("Network", key, def, out, size);
}

int32_t ls_ReadNetworkInt(const char* key, int32_t def) { return get_int("Network", key, def); }

bool ls_WriteNetworkString(const char* key, const char* value) {
  return host_ProfileWriteString("Network", key, value, ls_SettingsPath());
}

bool ls_WriteNetworkInt(const char* key, int32_t value) {
  // Enough for the longest number, -2147483648, with its 11 characters and the terminator.
  char text[16];
  snprintf(text, sizeof text, "%d", int(value));
  return ls_WriteNetworkString(key, text);
}

void ls_ApplyGameSpeed() {
  // A network game takes the shared speed, not the local option: a cm_GameSpeed of 2 gives (0.5 +
  // 0.5) x 0.8 = 0.8. In a single game, speed 0 gives 0.25 and 40 gives 0.5.
  if (main_GameMode & MAIN_MODE_NETWORK)
    ls_FigureSpeed = (float(cm_GameSpeed) * 0.25f + 0.5f) * 0.8f;
  else
    ls_FigureSpeed = float(game_speed()) * 0.00625f + 0.25f;
  ch_WalkSpeed = ls_FigureSpeed;
  // The input layer adds 256 to the speed: keep that sum within 32 bits too.
  int64_t mouse = int64_t(ls_Settings.mouse_speed) - 64;
  inp_SetMouseSpeed(clamp32(mouse > int64_t(INT32_MAX) - 256 ? int64_t(INT32_MAX) - 256 : mouse));
  // Runs backwards: a setting of 0 gives 100, and larger settings give smaller values.
  ls_CameraSpeed = 100 - int32_t(ls_Settings.camera_speed);
}

// The speed in memory as it stands: the file's value is clamped on reading, and the advance-time
// screen runs the clock at a speed above the options' range.
int32_t ls_ClockStep() {
  const int32_t v = ls_Settings.speed;
  const int32_t speed = v < 0 ? 0 : v > LS_CLOCK_SPEED_MAX ? LS_CLOCK_SPEED_MAX : v;
  // Speed 0 gives a step of 50 and speed 80 gives 100, as 80 x 0.00625 + 0.5 is 1.0.
  return trunc32((double(speed) * 0.00625 + 0.5) * 100.0);
}

void ls_ResetSettings() {
  // Resets memory alone; the file keeps its values until ls_WriteGameIni runs. The walking and
  // mouse speeds already handed on stay as they are until ls_ApplyGameSpeed is called.
  for (const Key& k : kKeys) set_default(k);
  set_start_defaults();
  set_dirs();
  ls_FigureSpeed = 0.25f;
  ls_CameraSpeed = 100;
}
