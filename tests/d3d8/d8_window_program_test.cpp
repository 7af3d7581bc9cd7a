// game-d3d8 in a real X window (Xvfb): the device opens on the window's GL context, the main
// menu is drawn and presented, and the program ends normally.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/fixtures/file_tree.h"

namespace {

// An X server of its own; the display number comes back through -displayfd once it listens.
struct Xvfb {
  pid_t pid = -1;
  int display = -1;
  ~Xvfb() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
};

bool start_xvfb(int width, int height, Xvfb* x) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1), dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  x->pid = pid;
  std::string number;
  char c = 0;
  for (;;) {
    const ssize_t n = read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos) return false;
  x->display = std::stoi(number);
  return true;
}

bool have_xvfb() { return std::system("command -v Xvfb > /dev/null 2>&1") == 0; }

struct Screen {
  int width, height;
};

class D8WindowProgram : public ::testing::TestWithParam<Screen> {};

TEST_P(D8WindowProgram, TheMenuIsDrawnInARealWindowAndTheProgramEndsNormally) {
  if (!have_xvfb()) GTEST_SKIP() << "no Xvfb";
  Xvfb x;
  ASSERT_TRUE(start_xvfb(GetParam().width, GetParam().height, &x));
  const std::string dir = ftree_MakeTemp("d8window");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(ftree_WriteFile(dir + "/game.INI", std::string("[General]\r\nGfxPath=") + VOBRA_GAMEDATA_BASE +
                                                     "\r\nGamePath=" + VOBRA_GAMEDATA_BASE +
                                                     "\r\nBildmodus=DIRECTWINDOW\r\nLanguage=english\r\n"));
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", "none 40\nshot menu.png\nquit\n"));
  const std::string line = "env -u VOBRA_HEADLESS -u VOBRA_TEST DISPLAY=:" + std::to_string(x.display) +
                           // The session bus library of SDL's X11 video keeps blocks to the end; the
                           // program's own leaks are the headless program tests' to find.
                           " ASAN_OPTIONS=detect_leaks=0:allow_user_segv_handler=1" +
                           " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 VOBRA_TICKS_PER_FRAME=10"
                           " VOBRA_INPUT_SCRIPT='" + dir + "/input.txt' VOBRA_PROGRAM_DIR='" + dir +
                           "' XDG_RUNTIME_DIR='" + dir + "' '" + VOBRA_GAME_D3D8 + "' > /dev/null 2> '" + dir +
                           "/err.txt'";
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ftree_ReadFile(dir + "/err.txt");
  const std::string err = ftree_ReadFile(dir + "/err.txt");
  EXPECT_EQ(err.find("Direct3D 8 device"), std::string::npos) << err;
  // The presented menu, as the window shows it: 800x600 and mostly lit by the menu picture.
  const std::string png = ftree_ReadFile(dir + "/menu.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.compare(1, 3, "PNG"), 0);
  const auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 800u);
  EXPECT_EQ(be32(20), 600u);
  // A black frame packs to almost nothing; the drawn menu does not.
  EXPECT_GT(png.size(), 20000u);
  ftree_Remove(dir);
}

INSTANTIATE_TEST_SUITE_P(Screens, D8WindowProgram, ::testing::Values(Screen{1280, 1024}, Screen{800, 600}),
                         [](const ::testing::TestParamInfo<Screen>& i) {
                           return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

} // namespace
