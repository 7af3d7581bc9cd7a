// Settings file and command line, the few keys the program's start and shut-down need until
// the settings module comes: game.INI in the program directory, its [General] paths, display
// mode, language and town, the [Sound] switches, and of [Gfx], [Sound] and [Game] the display
// size index, the volumes and the town, written back at every shut-down. The command line
// gives DIRECTWINDOW, FULLSCREEN, STADT=" and IP=".
#pragma once
#include <cstdint>

constexpr int32_t LS_PATH_SIZE = 260;
constexpr int32_t LS_NAME_SIZE = 64; // language, town
constexpr int32_t LS_HOST_SIZE = 128;
constexpr int32_t LS_DISPLAY_SIZES = 3;
constexpr int32_t LS_LINE_SIZE = 512; // longer lines of the file are refused

// Display modes.
enum : int32_t {
  LS_WINDOWED = 1,
  LS_FULLSCREEN = 3, // 4 is full screen too
};

// The program's own key of the server library.
enum ls_ServerKey : uint8_t {
  LS_SERVER_DDRAW = 0,
  LS_SERVER_D3D8 = 1,
};

constexpr const char LS_SETTINGS_FILE[] = "game.INI";
constexpr const char LS_DEFAULT_GAME_PATH[] = "\\project\\game\\";
constexpr const char LS_DEFAULT_LANGUAGE[] = "german";
constexpr const char LS_DEFAULT_STADT[] = "Augsburg";

struct ls_DisplaySize {
  int32_t width, height;
};
// cur_res 0, 1, 2.
constexpr ls_DisplaySize LS_DISPLAY_SIZE[LS_DISPLAY_SIZES] = {{800, 600}, {1024, 768}, {1152, 864}};

// The keys of [Gfx], [Sound] and [Game] read at the display's opening and written back.
struct ls_SettingsRecord {
  uint8_t cur_res;                       // [Gfx]
  uint8_t master_vol, sfx_vol, msx_vol;  // [Sound], 0 to 127
  char stadt[LS_NAME_SIZE];              // [Game]
};
extern ls_SettingsRecord ls_Settings;

struct ls_CommandLine {
  bool stadt_given = false; // STADT="
  char stadt[LS_NAME_SIZE] = {};
  bool ip_given = false; // IP=": join a network game at once
  char host[LS_HOST_SIZE] = {};
  int32_t display_mode = 0; // DIRECTWINDOW, FULLSCREEN (which wins); 0 none given
};

// What the start reads, with the command line applied.
struct ls_StartRecord {
  int32_t display_mode;
  char gfx_path[LS_PATH_SIZE];
  char game_path[LS_PATH_SIZE];
  char language[LS_NAME_SIZE];
  char stadt[LS_NAME_SIZE];
  int32_t movies;
  int32_t msx, sfx, weather, ambient;
  int32_t display_width, display_height; // by cur_res
  char sfx_dir[LS_PATH_SIZE + 4];        // GamePath + "sfx\"
  char msx_dir[LS_PATH_SIZE + 4];        // GamePath + "msx\"
  ls_CommandLine command_line;
};
extern ls_StartRecord ls_Start;

// The settings file: host_ProgramDir() + "game.INI", found whatever the case of its name.
const char* ls_SettingsPath();
// The joined command line, searched in its upper-cased form (ASCII letters only); a quoted
// value ends at the next double quote and is cut to its field.
ls_CommandLine ls_ParseCommandLine(const char* command_line);
void ls_ReadStartSettings(const char* command_line, ls_ServerKey server = LS_SERVER_DDRAW);
// [Gfx], [Sound] and [Game]; a value outside its range takes the key's default.
void ls_ReadGameIni();
// Writes them back, keeping every other line of the file; false when it cannot be written.
bool ls_WriteGameIni();
// Every setting to its default, without the file.
void ls_ResetSettings();

// One value of the file: the key's text, or def when the file, the section or the key is
// missing. Names compare without the case of ASCII letters; blanks around the value and one
// pair of quotes around it do not count.
void ls_ProfileString(const char* section, const char* key, const char* def, char* out, int32_t size,
                      const char* path);
int32_t ls_ProfileInt(const char* section, const char* key, int32_t def, const char* path);
