// Single-instance guard on an flock'ed file; the descriptor stays open until the process ends.
#include "host/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int g_fd = -1;

} // namespace

int host_InstanceLockPath(const char* name, char* out, size_t size) {
  if (!out || size == 0) return -1;
  char file[256];
  int k = 0;
  // The name becomes one file name: separators and blanks turn into '_'.
  for (const char* p = name ? name : ""; *p && k < int(sizeof file) - 1; ++p)
    file[k++] = (*p == '/' || *p == '\\' || *p == ' ') ? '_' : *p;
  file[k] = 0;
  const char* dir = getenv("XDG_RUNTIME_DIR");
  // /tmp is shared by every user: the user's id keeps their locks apart.
  int n = dir && dir[0] ? snprintf(out, size, "%s/%s.lock", dir, file)
                        : snprintf(out, size, "/tmp/%s-%u.lock", file, unsigned(getuid()));
  if (n < 0 || size_t(n) >= size) return -1;
  return n;
}

int host_CheckSingleInstance(const char* name) {
  if (g_fd >= 0) return 0;
  char path[4096];
  if (host_InstanceLockPath(name, path, sizeof path) < 0) return -1;
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    return e == EWOULDBLOCK ? 1 : -1;
  }
  g_fd = fd;
  return 0;
}

void host_EnforceSingleInstance(const char* name) {
  if (host_CheckSingleInstance(name) != 0) exit(1);
}

void host_ReleaseInstance() {
  if (g_fd >= 0) {
    flock(g_fd, LOCK_UN);
    close(g_fd);
    g_fd = -1;
  }
}
