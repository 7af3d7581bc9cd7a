// The single-instance lock file against names others made first, and both programs taking
// the lock before anything else.
#include "host/instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Gives each test a new temporary directory as XDG_RUNTIME_DIR, so that the lock file is made
// there and no running copy of the programs can disturb the result. The tests then put things at
// the lock's name, take the lock with host_CheckSingleInstance and look at the file left behind.
// The last one holds the lock in this process while it starts the real programs, which get the
// same directory through their environment. TearDown lets go of the lock, puts the variable back
// and removes the directory.
class InstanceLock : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vobra_lock_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* old = getenv("XDG_RUNTIME_DIR");
    // Kept apart from the text, so that a variable that was unset is unset again afterwards and
    // not left as an empty string.
    had_ = old != nullptr;
    // Copied before setenv, which may make the pointer from getenv invalid.
    if (old) old_ = old;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    lock_ = dir_ + "/Die_Vobra.lock";
  }
  void TearDown() override {
    host_ReleaseInstance();
    if (had_) setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_, lock_, old_;
  bool had_ = false;
};

// Only asks for the path; no lock is taken in the shared /tmp. TearDown restores the variable
// removed here.
TEST_F(InstanceLock, FallbackNameInTmpCarriesTheUser) {
  unsetenv("XDG_RUNTIME_DIR");
  char path[4096];
  ASSERT_GT(host_InstanceLockPath(HOST_INSTANCE_NAME, path, sizeof path), 0);
  EXPECT_EQ(std::string(path), "/tmp/Die_Vobra-" + std::to_string(getuid()) + ".lock");
}

// What stands at the lock's name before the program starts.
TEST_F(InstanceLock, NamesMadeByOthersAreNeverFollowedNorTaken) {
  enum Made { LINK_TO_OWN_FILE, DANGLING_LINK, FOREIGN_FILE, DIRECTORY, FIFO, OWN_FILE_0644, OWN_FILE_0600 };
  struct Case {
    const char* what;
    Made made;
    // What host_CheckSingleInstance must return: 0 when the lock is taken, -1 when the name is
    // refused.
    int result;
  };
  const Case cases[] = {
      {"a link to a file of ours", LINK_TO_OWN_FILE, -1},
      {"a link to a name that does not exist", DANGLING_LINK, -1},
      {"another user's file", FOREIGN_FILE, -1},
      {"a directory", DIRECTORY, -1},
      {"a named pipe", FIFO, -1},
      {"our own file, readable by others", OWN_FILE_0644, 0},
      {"our own file", OWN_FILE_0600, 0},
  };
  const std::string target = dir_ + "/target";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have taken the lock, so it is let go before its file is removed; each
    // case starts with a free name.
    host_ReleaseInstance();
    // Removes a link itself and not what it points to, and takes files, pipes and directories
    // alike; a missing name is no error.
    std::filesystem::remove_all(lock_);
    std::filesystem::remove_all(target);
    switch (c.made) {
    case LINK_TO_OWN_FILE:
      // A failed open gives -1, on which close fails too, so the one check covers both calls.
      ASSERT_EQ(close(open(target.c_str(), O_RDWR | O_CREAT, 0600)), 0);
      ASSERT_EQ(symlink(target.c_str(), lock_.c_str()), 0);
      break;
    // The target was removed above: an open that followed the link with O_CREAT would make it,
    // which the check after the call would see.
    case DANGLING_LINK: ASSERT_EQ(symlink(target.c_str(), lock_.c_str()), 0); break;
    case FOREIGN_FILE:
      // Only root can make a file of another user here.
      if (geteuid() != 0) continue;
      ASSERT_EQ(close(open(lock_.c_str(), O_RDWR | O_CREAT, 0644)), 0);
      ASSERT_EQ(chown(lock_.c_str(), 65534, 65534), 0);
      break;
    case DIRECTORY: ASSERT_EQ(mkdir(lock_.c_str(), 0700), 0); break;
    case FIFO: ASSERT_EQ(mkfifo(lock_.c_str(), 0600), 0); break;
    case OWN_FILE_0644:
    case OWN_FILE_0600:
      ASSERT_EQ(close(open(lock_.c_str(), O_RDWR | O_CREAT, 0600)), 0);
      // The mode given to open is cut by the umask; chmod sets it exactly.
      ASSERT_EQ(chmod(lock_.c_str(), c.made == OWN_FILE_0644 ? 0644 : 0600), 0);
      break;
    }
    EXPECT_EQ(host_CheckSingleInstance(HOST_INSTANCE_NAME), c.result);
    struct stat st;
    if (c.result == 0) {
      ASSERT_EQ(lstat(lock_.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      // The mask drops the file type bits. A file that began as 0644 must have been narrowed to
      // 0600 as well.
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // Nothing is made, nor touched, through a link.
    if (c.made == DANGLING_LINK) {
      EXPECT_NE(lstat(target.c_str(), &st), 0);
    }
    if (c.made == LINK_TO_OWN_FILE) {
      ASSERT_EQ(lstat(lock_.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    if (c.made == FOREIGN_FILE) {
      ASSERT_EQ(stat(lock_.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
  }
}

TEST_F(InstanceLock, NewFileIsOursAloneWhateverTheUmask) {
  // With no bits masked, a file asked for as 0666 would show up as 0666, while a umask of 077
  // would hide that by making it 0600.
  mode_t old = umask(0);
  EXPECT_EQ(host_CheckSingleInstance(HOST_INSTANCE_NAME), 0);
  // The umask belongs to the whole process, so it goes back before an assertion can leave the
  // test.
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(lock_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
}

// Runs a program headless with this test's runtime directory as its program directory too
// (no settings file there: a game path that does not exist); its exit status and what it
// printed.
int run_program(const char* program, const std::string& dir, std::string* output) {
  std::string command = "VOBRA_HEADLESS=1 XDG_RUNTIME_DIR='" + dir + "' VOBRA_PROGRAM_DIR='" + dir + "' '" + program +
                        "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
  // Reading to the end first lets the program write all its output before the wait. The result is
  // a wait status, so the exit code has to be taken out of it; -1 stands for no pipe or no normal
  // exit.
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstanceLock, BothProgramsStopAtOnceWhileAnotherCopyHoldsTheLock) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case programs[] = {{VOBRA_GAME_DDRAW, "game-ddraw"}, {VOBRA_GAME_D3D8, "game-d3d8"}};
  for (const Case& p : programs) {
    SCOPED_TRACE(p.name);
    ASSERT_EQ(host_CheckSingleInstance(HOST_INSTANCE_NAME), 0);
    std::string held;
    // Both runs in this loop end with status 1, so only the printed text tells a held lock from
    // the missing archive.
    EXPECT_EQ(run_program(p.path, dir_, &held), 1);
    EXPECT_EQ(held, std::string(p.name) + ": already running\n"); // nothing else started
    host_ReleaseInstance();
    // Free again: the program starts (and stops at the missing graphics archive).
    std::string free;
    EXPECT_EQ(run_program(p.path, dir_, &free), 1);
    EXPECT_NE(free.find(std::string(p.name) + ": cannot open the 2D layer"), std::string::npos) << free;
  }
}

} // namespace
