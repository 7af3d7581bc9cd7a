// The program as a user starts it, headless on the demo data set in a folder of its own: the
// normal end from Escape at the menu with the settings written back and clean logs, a second
// copy, a data set without the graphics archive; the screen saver is on again after every way
// out. The start and the shut-down run in this process too, for what only it can see.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/input_script.h"
#include "host/instance.h"
#include "host/system.h"
#include "host/timer.h"
#include "host/window.h"
#include "shell/settings.h"
#include "shell/start.h"
#include "shell/sv_ops.h"
#include "tests/fixtures/file_tree.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ftree_MakeTemp("shell_program");
    ASSERT_FALSE(dir.empty());
    WriteIni(VOBRA_GAMEDATA_BASE);
  }
  void TearDown() override { ftree_Remove(dir); }

  void WriteIni(const std::string& game_path) {
    ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", "[General]\r\nGfxPath=" + game_path + "\r\nGamePath=" + game_path +
                                                       "\r\nBildmodus=DIRECTWINDOW\r\nLanguage=english\r\n"));
  }
  void WriteScript(const std::string& lines) { ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", lines)); }

  // Starts game-ddraw headless with the script; its exit status, stderr in dir/err.txt.
  int Start(const std::string& extra = "") {
    std::string line = "VOBRA_HEADLESS=1 VOBRA_TICKS_PER_FRAME=10 VOBRA_INPUT_SCRIPT='" + dir +
                       "/input.txt' VOBRA_PROGRAM_DIR='" + dir + "' XDG_RUNTIME_DIR='" + dir +
                       "' VOBRA_WINDOW_RECORD='" + dir + "/record.txt' " + extra + " '" + VOBRA_GAME_DDRAW +
                       "' > /dev/null 2> '" + dir + "/err.txt'";
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The record's last screen-saver line ("" for none).
  std::string LastSaver() const {
    std::istringstream in(Read(dir + "/record.txt"));
    std::string line, last;
    while (std::getline(in, line))
      if (line == "saver on" || line == "saver off") last = line;
    return last;
  }

  std::string dir;
};

TEST_F(Program, EscapeAtTheMenuEndsNormallyWithTheSettingsWrittenBack) {
  WriteScript("# the fade (30 frames at 10 ticks a frame), then the menu\nnone 40\nkey 1\n");
  ASSERT_EQ(Start("VOBRA_ERR_FLAGS=17"), 0) << Read(dir + "/err.txt");
  const std::string ini = Read(dir + "/game.INI");
  for (const char* key : {"[Gfx]", "cur_res=0", "[Sound]", "master_vol=", "[Game]", "GamePath=" VOBRA_GAMEDATA_BASE})
    EXPECT_NE(ini.find(key), std::string::npos) << key;
  const std::string log = Read(dir + "/_error.log");
  EXPECT_NE(log.find("Error-Handler closed."), std::string::npos);
  for (const char* fault : {"Pointer not freed", "Memory-Shutdown-Anomaly", "were left open", "could not open"})
    EXPECT_EQ(log.find(fault), std::string::npos) << fault << "\n" << log;
  EXPECT_EQ(LastSaver(), "saver on");
}

TEST_F(Program, ASecondCopyEndsAtOnce) {
  WriteScript("none 5\n");
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  ASSERT_EQ(host_CheckSingleInstance(HOST_INSTANCE_NAME), 0); // this process is the first copy
  EXPECT_EQ(Start(), 1);
  host_ReleaseInstance();
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_NE(Read(dir + "/err.txt").find("already running"), std::string::npos);
  EXPECT_EQ(Read(dir + "/record.txt"), ""); // no window, the screen saver untouched
}

TEST_F(Program, FailedStartsRunTheShutDownAndSayWhy) {
  const std::string empty = ftree_MakeTemp("shell_nodata");
  ASSERT_TRUE(ftree_MakeDirs(empty + "/data"));
  // The demo archive, but no game tables beside it.
  const std::string tableless = ftree_MakeTemp("shell_notables");
  ASSERT_EQ(symlink(VOBRA_GAMEDATA_BASE "gfx", (tableless + "/gfx").c_str()), 0);
  struct Case {
    const char* what;
    std::string game_path;
    const char* says;
  } cases[] = {
      {"no graphics archive", empty + "/", "2D layer"},
      {"no game tables", tableless + "/", "game tables"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni(c.game_path);
    WriteScript("none 5\n");
    remove((dir + "/record.txt").c_str());
    EXPECT_EQ(Start(), 1);
    EXPECT_NE(Read(dir + "/err.txt").find(c.says), std::string::npos) << Read(dir + "/err.txt");
    const std::string record = Read(dir + "/record.txt");
    EXPECT_NE(record.find("window close"), std::string::npos);
    EXPECT_EQ(LastSaver(), "saver on");
  }
  ftree_Remove(empty);
  ftree_Remove(tableless);
}

TEST_F(Program, AQuitRequestEndsTheProgramNormally) {
  WriteScript("none 20\nquit\nnone 1000\n");
  EXPECT_EQ(Start(), 0) << Read(dir + "/err.txt");
  EXPECT_EQ(LastSaver(), "saver on");
}

// The window lost its focus at the menu; the quit still ends the program, as does the script's
// end while inactive.
TEST_F(Program, AQuitWhileInactiveEndsTheProgram) {
  for (const char* script : {"none 100\nfocus 0\nnone 3\nquit\n", "none 100\nfocus 0\n"}) {
    SCOPED_TRACE(script);
    WriteScript(script);
    EXPECT_EQ(Start(), 0) << Read(dir + "/err.txt");
    EXPECT_EQ(LastSaver(), "saver on");
  }
}

// In this process: Escape ends the menu where the script has it, not the script's end.
TEST_F(Program, EscapeEndsTheStandInMenu) {
  WriteScript("none 40\nkey 1\nnone 500\n");
  host_SetProgramDir(dir.c_str());
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  setenv("VOBRA_TICKS_PER_FRAME", "10", 1);
  setenv("VOBRA_INPUT_SCRIPT", (dir + "/input.txt").c_str(), 1);
  host_SetHeadless(true);
  host_WindowResetRecord();
  sv_ResetOps();
  EXPECT_EQ(main_WinMain("game-ddraw", RND_DDRAW, ""), MAIN_EXIT_OK) << main_FailedStep();
  int32_t frames = host_ScriptFrames();
  unsetenv("VOBRA_TICKS_PER_FRAME");
  unsetenv("VOBRA_INPUT_SCRIPT");
  unsetenv("XDG_RUNTIME_DIR");
  host_ReleaseInstance();
  host_SetProgramDir(nullptr);
  host_TimerSetManual(true);
  EXPECT_GT(frames, 41);  // the fade and the menu took the first lines
  EXPECT_LT(frames, 100); // and Escape ended it, long before the script would
  const host_WindowCalls* r = host_WindowRecord();
  EXPECT_EQ(r->opens, 1);
  EXPECT_EQ(r->closes, 1);
  EXPECT_EQ(r->saver_enabled, 1);
}

// The shut-down is also the error handler's exit: a second call does nothing.
TEST_F(Program, TheShutDownRunsOnce) {
  host_SetProgramDir(dir.c_str());
  host_SetHeadless(true);
  host_WindowResetRecord();
  sv_ResetOps();
  main_ResetStart();
  ls_ResetSettings();
  main_ScreenSaverOff();
  ASSERT_EQ(main_CreateWindow(LS_WINDOWED), 1);
  ASSERT_EQ(main_StartServices(), 1);
  EXPECT_EQ(host_WindowRecord()->saver_enabled, 0);
  main_Shutdown();
  main_Shutdown();
  const host_WindowCalls* r = host_WindowRecord();
  EXPECT_EQ(r->saver_enables, 1);
  EXPECT_EQ(r->saver_enabled, 1);
  EXPECT_EQ(r->closes, 1);
  host_SetProgramDir(nullptr);
}

} // namespace
