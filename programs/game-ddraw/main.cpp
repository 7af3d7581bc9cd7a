// game-ddraw: takes the single-instance lock (a second copy ends at once with exit status 1),
// starts the platform services with this program's random generator, lets the time base run
// for half a second, stops them again and says what it did.
#include "host/instance.h"
#include "shell/start.h"

int main() {
  host_EnforceSingleInstance(HOST_INSTANCE_NAME);
  return shell_RunProgram("game-ddraw", RND_DDRAW, 500);
}
