// game-d3d8: the program. The command line is argv[1..] joined with single spaces; the exit
// status is 0 after the normal end and 1 when the start failed or another copy runs.
#include "d3d8/d8_scene.h"
#include "shell/start.h"

int main(int argc, char** argv) {
  char command_line[4096];
  main_JoinCommandLine(argc, argv, command_line, sizeof command_line);
  return main_WinMain("game-d3d8", RND_D3D8, command_line, d8::d8_InstallHooks);
}
