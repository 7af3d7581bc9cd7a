// Settings file and command line: game.INI in the program directory, read and written through
// the private-profile stand-in. The start reads [General], [Network], the [Sound] switches
// and TextureDivider once, together with the command line (ls_ReadStartSettings); the keys of
// [Gfx], [Sound] and [Game] form ls_Settings, read by ls_ReadGameIni and written back at every
// shut-down by ls_WriteGameIni. Also the speed settings applied to the input, the camera and
// the figures, and the clock step of single-player games.
#pragma once
#include <cstdint>

constexpr int32_t LS_PATH_SIZE = 260;
constexpr int32_t LS_NAME_SIZE = 64;   // language, town
constexpr int32_t LS_MODE_SIZE = 256;  // Bildmodus
constexpr int32_t LS_HOST_SIZE = 128;
constexpr int32_t LS_PORT_TEXT_SIZE = 256;
constexpr int32_t LS_BROADCAST_SIZE = 16; // dotted IPv4 and its end
constexpr char LS_DEFAULT_BROADCAST[] = "255.255.255.255";
constexpr uint16_t LS_DEFAULT_SEARCH_PORT = 12345;
constexpr int32_t LS_DISPLAY_SIZES = 3;
constexpr int32_t LS_CAMERA_LIMITS = 3;
constexpr int32_t LS_START_MONEY = 75000; // MO_MONEY

// Display modes.
enum : int32_t {
  LS_WINDOWED = 1,
  LS_FULLSCREEN = 3,
};

// The program's own key of the server library.
enum ls_ServerKey : uint8_t {
  LS_SERVER_DDRAW = 0, // [Network] Server
  LS_SERVER_D3D8 = 1,  // [Network] Server_TL
};

constexpr const char LS_SETTINGS_FILE[] = "game.INI";
constexpr const char LS_DEFAULT_NAME[] = "Der Wichtelmann";    // [Network] Name
constexpr const char LS_DEFAULT_FAMILIENNAME[] = "Wichtelsippe"; // [Network] Familienname

struct ls_DisplaySize {
  int32_t width, height;
};
// cur_res 0, 1, 2.
constexpr ls_DisplaySize LS_DISPLAY_SIZE[LS_DISPLAY_SIZES] = {{800, 600}, {1024, 768}, {1152, 864}};

// The game camera's limits by camera_limits: the lowest and the highest position, each a
// height and a pitch in radians.
struct ls_CameraLimit {
  float min_height, min_pitch, max_height, max_pitch;
};
constexpr ls_CameraLimit LS_CAMERA_LIMIT[LS_CAMERA_LIMITS] = {
    {1200.0f, -0.9f, 1200.0f, -0.9f},
    {650.0f, -0.471238911f, 1800.0f, -1.082104087f},
    {190.0f, -0.104719758f, 2400.0f, -1.047197580f},
};

// The keys of [Gfx], [Sound] and [Game] that the game reads and writes back. Never leaves
// memory. The float settings are the file's value x 0.01.
struct ls_SettingsRecord {
  // [Gfx]
  uint8_t texture_scale, details, lod_handling, shadow_detail, floor_mipmapping, gfx_set, camera_limits, floor_lod,
      character_detail, fog_plane, cur_res;
  float brightness_r, brightness_g, brightness_b, brightness_a;
  float contrast_r, contrast_g, contrast_b, contrast_a;
  float gamma_r, gamma_g, gamma_b, gamma_a;
  // [Sound]
  uint8_t master_vol, sfx_vol, msx_vol, speech_vol, msx_freq;
  // [Game]
  int32_t speed, mouse_speed, scroll_speed;
  uint8_t camera_speed, invert_mouse, nachtwaechter;
  char stadt[LS_NAME_SIZE];
  int32_t historie, mission, net_mission;
  uint8_t show_cursor_txt, show_geb_info, panel_mode, help_events, difficulty, hints, panel_help;
};
extern ls_SettingsRecord ls_Settings;

// What the command line gives (keys searched in its upper-cased form).
struct ls_CommandLine {
  bool stadt_given = false; // STADT="
  char stadt[LS_NAME_SIZE] = {};
  bool ip_given = false; // IP=": join a network game at once
  char host[LS_HOST_SIZE] = {};
  bool port_given = false; // PORT="
  int32_t port = 0;
  int32_t display_mode = 0; // DIRECTWINDOW, FULLSCREEN; 0 none given
  bool mo_money = false;    // MO_MONEY
  // Values cut to their fields (bits: 1 town, 2 host, 4 port text).
  uint8_t cut = 0;
};

// What the start reads: [General], [Network], the [Sound] switches, TextureDivider and the
// display size, with the command line applied.
struct ls_StartRecord {
  int32_t display_mode;
  char gfx_path[LS_PATH_SIZE];
  char game_path[LS_PATH_SIZE];
  char movie_path[LS_PATH_SIZE];
  char language[LS_NAME_SIZE];
  char stadt[LS_NAME_SIZE];
  int32_t movies; // non-zero: the movie library and the intro movies
  char server[LS_PATH_SIZE];
  char host[LS_HOST_SIZE];
  int32_t port;
  int32_t msx, sfx, weather, ambient;
  int32_t texture_divider;
  int32_t display_width, display_height; // by cur_res
  char sfx_dir[LS_PATH_SIZE + 4]; // GamePath + "sfx\"
  char msx_dir[LS_PATH_SIZE + 4]; // GamePath + "msx\"
  ls_CommandLine command_line;
  // Network games: where a hosted game is announced ([Network] Broadcast) and the UDP port the
  // announcements go to and the search listens on ([Network] SearchPort).
  char broadcast[LS_BROADCAST_SIZE];
  uint16_t search_port;
};
extern ls_StartRecord ls_Start;

// The settings file: host_ProgramDir() + "game.INI", resolved as every path is (an existing
// "GAME.ini" is the one; a new one is created as "game.INI").
const char* ls_SettingsPath();

// Parses the joined command line (upper-cased here, ASCII letters only): the first occurrence
// of each key by plain substring search; a quoted value ends at the next double quote (none:
// empty) and is cut to its field.
ls_CommandLine ls_ParseCommandLine(const char* command_line);
// Reads the start's settings and applies the command line. Cut command-line values are
// reported on the debugger's output (the error handler starts later).
void ls_ReadStartSettings(const char* command_line, ls_ServerKey server = LS_SERVER_DDRAW);

// Reads every key of ls_Settings (a value outside its range takes the key's default) and
// sets the display size from cur_res; invert_mouse is read and then set to 0.
void ls_ReadGameIni();
// Writes every key of ls_Settings in decimal, in the game's order; false when a write failed.
bool ls_WriteGameIni();

// [Network] keys of the network menus and the character creation.
int32_t ls_ReadNetworkString(const char* key, const char* def, char* out, int32_t size);
int32_t ls_ReadNetworkInt(const char* key, int32_t def);
bool ls_WriteNetworkString(const char* key, const char* value);
bool ls_WriteNetworkInt(const char* key, int32_t value);

// The speed settings: the figures' speed factor, the mouse speed and the camera speed value.
extern float ls_FigureSpeed;
extern int32_t ls_CameraSpeed;
void ls_ApplyGameSpeed(); // the commands reach it through gm_Hook
// The game speed runs from 0 to LS_SPEED_MAX, as the options and the keys set it; a file's
// value outside is clamped on reading.
constexpr int32_t LS_SPEED_MAX = 160;
// The advance-time screen's speed, the highest the clock step counts.
constexpr int32_t LS_CLOCK_SPEED_MAX = 750;
// Seconds of game time per clock step of a single-player game: 50 at speed 0, 518 at 750.
int32_t ls_ClockStep();

// The engine, floor, figure and camera operations the graphics settings reach. The defaults
// (LS_GFX_ENGINE) use the engine where it has the operation and do nothing where its owner
// has none yet.
struct ls_GfxOperations {
  int32_t (*shadow_size)();     // the shadow texture size in force
  int32_t (*max_shadow_size)(); // the largest the device supports
  // Every mesh of the current universe has its shadows reset and freed, the size is stored,
  // the universe recomputed.
  void (*set_shadow_size)(int32_t size);
  void (*set_floor_lod)(int32_t level); // the scenes' floor detail, the town floor's at once
  int32_t (*lod_mode)();
  // The mode stored and the level-of-detail choice of all 64 universes rebuilt.
  void (*set_lod_mode)(int32_t mode);
  void (*set_render_options)(int32_t floor_detail, int32_t texture_level, int32_t shadow_level);
  bool (*outdoors)(); // no building open
  void (*set_fog_factor)(float factor);
  void (*set_simple_shadows)(bool on); // every figure of the town universe
  void (*set_low_poly)(int32_t mode);
  void (*set_camera_limits)(const ls_CameraLimit& limit);
  bool (*in_game)();
  void (*apply_camera_zoom)(); // the game camera back within its limits
  int32_t (*floor_detail)();
  void (*set_floor_detail)(int32_t level); // the floor textures of every universe reloaded
  int32_t (*universe)();
  void (*set_universe)(int32_t n);
  void (*show_free_sites)(bool on); // the decoration of free building sites
  void (*enable_r_lights)(bool on);
};
extern const ls_GfxOperations LS_GFX_ENGINE;
extern ls_GfxOperations ls_GfxOp;

// What shadow_detail gives: the shadow texture size, the shadow level and the figures'
// simple-shadow bit.
struct ls_ShadowDetail {
  int32_t size, level;
  bool simple;
};
constexpr int32_t LS_SHADOW_DETAILS = 3;
constexpr ls_ShadowDetail LS_SHADOW_DETAIL[LS_SHADOW_DETAILS] = {{32, 0, true}, {32, 1, true}, {64, 1, false}};
constexpr int32_t LS_FLOOR_TEXTURE_SIZE = 128; // the town floor's

// Applies the [Gfx] settings to the running engine.
void ls_ApplyGfxSettings();

// Every setting back to its default, the start record to its defaults without the file.
void ls_ResetSettings();
