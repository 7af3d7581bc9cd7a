// The driver started as a user starts it, once a call, its output into a file of a temporary
// folder the test owns: the frame of the driver tests that read what it prints.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

class DriverRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/drv_runXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The driver on the demo data with the arguments, its output into the file; its exit code.
  int Start(const std::string& args, const std::string& out) {
    std::string line = std::string("'") + VOBRA_DRIVER + "' --data '" + VOBRA_GAMEDATA_DIR + "' " + args + " > '" +
                       dir + "/" + out + "' 2>/dev/null";
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& name) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string dir;
};
