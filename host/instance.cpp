// Single-instance guard on an flock'ed file; the descriptor stays open until the process ends.
// The lock file may lie in /tmp, where every user can create names: it is opened without
// following links and used only as a regular file of our own, readable by us alone.
#include "host/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int g_fd = -1;

// The lock file, created or found; -1 for a link, a foreign file or anything but a file.
int open_lock_file(const char* path) {
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  bool created = fd >= 0;
  if (!created && errno == EEXIST) fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  // Any other user who may read the file could flock it too: group and others get nothing,
  // whatever the umask or an earlier copy left.
  if ((st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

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
  int fd = open_lock_file(path);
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
  int r = host_CheckSingleInstance(name);
  if (r == 0) return;
  if (r < 0) {
    char path[4096];
    if (host_InstanceLockPath(name, path, sizeof path) < 0) path[0] = 0;
    fprintf(stderr, "the single-instance lock file %s cannot be created, or is no file of this user\n", path);
  }
  exit(1);
}

void host_ReleaseInstance() {
  if (g_fd >= 0) {
    flock(g_fd, LOCK_UN);
    close(g_fd);
    g_fd = -1;
  }
}
