// The single-instance guard: a lock file per runtime directory; a second copy exits with 1.
#include "host/instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Tests the single-instance guard with real lock files in a fresh temporary directory, which
// XDG_RUNTIME_DIR makes the guard use. lock_as_other plays the rival copy inside the same process.
// That works because an flock belongs to the open file, so a separately opened descriptor
// conflicts with the guard's own.
class Instance : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vobra_instance_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    host_ReleaseInstance();
    if (other_ >= 0) close(other_);
    std::string lock = dir_ + "/Die_Vobra.lock";
    // rmdir removes only an empty directory, so the lock file has to go first.
    unlink(lock.c_str());
    rmdir(dir_.c_str());
  }
  // Another program holding the lock: its own open file, flock'ed.
  bool lock_as_other() {
    char path[4096];
    host_InstanceLockPath(HOST_INSTANCE_NAME, path, sizeof path);
    other_ = open(path, O_RDWR | O_CREAT, 0600);
    // LOCK_NB makes a held lock return false at once instead of blocking. other_ stays open even
    // then.
    return other_ >= 0 && flock(other_, LOCK_EX | LOCK_NB) == 0;
  }
  std::string dir_;
  int other_ = -1;
};

TEST_F(Instance, LockFileLiesInTheRuntimeDirectory) {
  char path[4096];
  ASSERT_GT(host_InstanceLockPath(HOST_INSTANCE_NAME, path, sizeof path), 0);
  EXPECT_EQ(std::string(path), dir_ + "/Die_Vobra.lock");
}

TEST_F(Instance, FirstCopyHoldsTheLock) {
  EXPECT_EQ(host_CheckSingleInstance(HOST_INSTANCE_NAME), 0);
  // A repeated check by the holder still gives 0; it does not mistake its own lock for a second
  // copy.
  EXPECT_EQ(host_CheckSingleInstance(HOST_INSTANCE_NAME), 0);
  EXPECT_FALSE(lock_as_other());
  host_ReleaseInstance();
  // The refused attempt left its descriptor open, and the next call overwrites other_.
  close(other_);
  other_ = -1;
  EXPECT_TRUE(lock_as_other());
}

TEST_F(Instance, SecondCopyExitsWithOne) {
  ASSERT_TRUE(lock_as_other());
  EXPECT_EQ(host_CheckSingleInstance(HOST_INSTANCE_NAME), 1);
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run.
  EXPECT_EXIT(host_EnforceSingleInstance(HOST_INSTANCE_NAME), ::testing::ExitedWithCode(1), "");
}

TEST_F(Instance, OwnRuntimeDirectoryGivesOwnLock) {
  ASSERT_TRUE(lock_as_other());
  char tmpl[] = "/tmp/vobra_instance_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("XDG_RUNTIME_DIR", tmpl, 1);
  EXPECT_EQ(host_CheckSingleInstance(HOST_INSTANCE_NAME), 0);
  host_ReleaseInstance();
  std::string lock = std::string(tmpl) + "/Die_Vobra.lock";
  unlink(lock.c_str());
  rmdir(tmpl);
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
}

TEST_F(Instance, NoLockFileExitsWithOne) {
  setenv("XDG_RUNTIME_DIR", (dir_ + "/missing").c_str(), 1);
  // A lock file that cannot be created gives -1, a lock held elsewhere 1; enforcing exits with 1
  // for both.
  EXPECT_EQ(host_CheckSingleInstance(HOST_INSTANCE_NAME), -1);
  EXPECT_EXIT(host_EnforceSingleInstance(HOST_INSTANCE_NAME), ::testing::ExitedWithCode(1), "");
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
}

} // namespace
