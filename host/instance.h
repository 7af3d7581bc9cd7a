// The single-instance guard: an flock'ed lock file named after the program's mutex, in
// $XDG_RUNTIME_DIR (or /tmp). The lock is held until the process ends.
#pragma once
#include <cstddef>

constexpr const char* HOST_INSTANCE_NAME = "Die Vobra";

// Writes the lock file's path for name; returns its length, or -1 when it does not fit.
int host_InstanceLockPath(const char* name, char* out, size_t size);
// 0 when this process now holds the lock, 1 when another holds it, -1 when the lock file
// cannot be created or is no regular file of this user (a link, another user's file). The
// file is left with mode 0600. Calling it again while holding the lock returns 0.
int host_CheckSingleInstance(const char* name);
// The start's rule: another instance, or no lock, ends the program at once with exit code 1
// (no lock also says why on stderr).
void host_EnforceSingleInstance(const char* name);
// Gives the lock up (tests; the program keeps it until it ends).
void host_ReleaseInstance();
