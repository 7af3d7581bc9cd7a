// The program window. Until the window layer lands only the title is known.
#include "host/window.h"

void host_GetWindowTitle(const host_Window*, char* out, size_t size) {
  if (size) out[0] = 0;
}
