// The script builder as the data build runs it: sound files are copied under their paths, a
// file it must refuse fails the whole build and is not copied.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/fixtures/file_tree.h"

namespace {

// The flag ok stands for two results at once: exit status 0 and a copy in the output folder.
struct Row {
  const char* name;
  const char* text;
  bool ok;
};

TEST(Escc, RefusesWhatTheInterpreterWouldMisread) {
  // Each bad row has one fault: a brace too many, no newline after the last brace, a call of an
  // unknown name, a call of a variable, or no main.
  const Row rows[] = {
      {"good.esc", "#include \"lib\"\nvoid main() { lib.f(1); Sleep(14); Out2(); }\nvoid Out2() { }\n", true},
      {"stray.esc", "void main() { Sleep(1); } }\n", false},
      {"last.esc", "void main() { Sleep(1); }", false},
      {"unknown.esc", "void main() { Nope(1); }\n", false},
      {"variable.esc", "int x; void main() { x(1); }\n", false},
      {"nomain.esc", "void other() { }\n", false},
  };
  // Every row gets a tree of its own, because one refused file fails the whole build and would
  // spoil the result of good.esc.
  for (const Row& r : rows) {
    const std::string dir = ftree_MakeTemp("vobra_escc");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(ftree_WriteFile(dir + "/scripts/lib", "void f(int a) { Sleep(a); }\n"));
    ASSERT_TRUE(ftree_WriteFile(dir + "/scripts/sub/" + r.name, r.text));
    // The single quotes keep the paths whole in the shell. The status is only compared with 0, as
    // its other values depend on the platform.
    const std::string line = std::string(VOBRA_ESCC) + " '" + dir + "/scripts' '" + dir + "/out' >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    EXPECT_EQ(status == 0, r.ok) << r.name;
    EXPECT_EQ(ftree_Exists(dir + "/out/sub/" + r.name), r.ok) << r.name;
    ftree_Remove(dir);
  }
}

TEST(Escc, APrePassFailureNamesEveryLineItWrote) {
  const std::string dir = ftree_MakeTemp("vobra_escc");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(ftree_WriteFile(dir + "/scripts/lib", "void f() {\n Sleep(\"1); }\n"));
  ASSERT_TRUE(ftree_WriteFile(dir + "/scripts/inc.esc", "#include \"lib\"\nvoid main() { lib.f(); }\n"));
  const std::string line =
      std::string(VOBRA_ESCC) + " '" + dir + "/scripts' '" + dir + "/out' >/dev/null 2>'" + dir + "/err.txt'";
  EXPECT_NE(std::system(line.c_str()), 0);
  const std::string err = ftree_ReadFile(dir + "/err.txt");
  // The include's own line first, then the includer's.
  EXPECT_NE(err.find("inc.esc: pre-pass: Line 2:Syntax error: unclosed string!; Line 1:Error including the script!"),
            std::string::npos)
      << err;
  ftree_Remove(dir);
}

} // namespace
