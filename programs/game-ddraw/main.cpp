// game-ddraw: the program. The command line is argv[1..] joined with single spaces; the exit
// status is 0 after the normal end and 1 when the start failed or another copy runs.
#include "shell/start.h"

int main(int argc, char** argv) {
  char command_line[4096];
  main_JoinCommandLine(argc, argv, command_line, sizeof command_line);
  return main_WinMain("game-ddraw", RND_DDRAW, command_line, nullptr);
}
