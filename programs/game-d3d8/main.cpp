// game-d3d8: starts the platform services with this program's random generator, lets the
// time base run for half a second, stops them again and says what it did.
#include "shell/start.h"

int main() { return shell_RunProgram("game-d3d8", RND_D3D8, 500); }
