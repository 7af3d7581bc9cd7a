// Path helper: backslashes, case-insensitive components keeping the disk's case, containment.
#include "platform/path.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/file_tree.h"

namespace {

// The tree on disk has mixed-case names, which the tests then ask for in other cases.
class Path : public ::testing::Test {
 protected:
  void SetUp() override {
    root = ftree_MakeTemp("path.");
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(ftree_WriteFile(root + "/Data/Sub/File.TXT", "content"));
    ASSERT_TRUE(ftree_WriteFile(root + "/Data/a.b", "dotted"));
  }
  void TearDown() override { ftree_Remove(root); }
  std::string root;
};

TEST_F(Path, ResolvesEachComponentIgnoringCase) {
  struct Case {
    const char* rel;
    const char* resolved;
  };
  const Case cases[] = {
      {"/data/sub/file.txt", "/Data/Sub/File.TXT"},
      {"\\DATA\\SUB\\FILE.TXT", "/Data/Sub/File.TXT"},
      {"/Data//sub\\\\File.txt", "/Data/Sub/File.TXT"},
      {"/data/SUB/", "/Data/Sub/"},
      {"/data/A.B", "/Data/a.b"},
      {"/data/new/New.txt", "/Data/new/New.txt"},  // missing parts keep the caller's case
      {"/DATA/Missing/file.txt", "/Data/Missing/file.txt"},
      {"/data/./sub/file.txt", "/Data/./Sub/File.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    char out[PATH_MAX_LEN];
    std::string in = root + c.rel;
    // The result is the length of the resolved path without its terminator. Separators come out as
    // forward slashes, with repeated ones merged.
    int n = path_Resolve(in.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), root + c.resolved);
    EXPECT_EQ(n, int((root + c.resolved).size()));
  }
  FILE* f = path_fopen((root + "\\data\\sub\\FILE.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fclose(f);
}

TEST_F(Path, RelativePathsAndBounds) {
  char out[PATH_MAX_LEN];
  // An empty path is valid and gives length 0, while a null path or a buffer of size 0 gives -1.
  EXPECT_EQ(path_Resolve("", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(path_Resolve("a\\b", out, sizeof out), 3);
  EXPECT_STREQ(out, "a/b");
  std::string in = root + "/data/sub/file.txt";
  // A path that does not fit is refused with -1 instead of being returned cut short.
  char small[8];
  EXPECT_EQ(path_Resolve(in.c_str(), small, sizeof small), -1);
  EXPECT_EQ(path_Resolve(nullptr, out, sizeof out), -1);
  EXPECT_EQ(path_Resolve("x", out, 0), -1);
  std::string huge(2000, 'x');
  EXPECT_EQ(path_Resolve(huge.c_str(), out, sizeof out), -1);
  EXPECT_EQ(path_fopen(huge.c_str(), "rb"), nullptr);
}

// A component that is exactly two dots is refused wherever it stands, even if the path would stay
// inside, as in a/../x; dots within a name such as a..b are accepted. So is a leading separator,
// but a drive letter is not, even behind separators.
TEST(PathRules, Containment) {
  struct Case {
    const char* path;
    bool contained;
  };
  const Case cases[] = {
      {"save\\game.sav", true}, {"/save/game.sav", true}, {"a..b/c", true},     {"./x", true},
      {"..", false},            {"../x", false},          {"a/../../x", false}, {"a\\..\\x", false},
      {"x/..", false},          {"C:\\x", false},         {"z:x", false},       {"\\\\C:\\x", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(path_IsContained(c.path), c.contained) << c.path;
  EXPECT_FALSE(path_IsContained(nullptr));
}

TEST(PathRules, CompareFoldsAsciiOnly) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // 0xE4 and 0xC4 are a case pair in Latin-1 but must compare as different, because bytes outside
  // ASCII are not folded.
  const Case cases[] = {
      {"abc", "ABC", 0}, {"abc", "abd", -1}, {"ABD", "abc", 1}, {"ab", "abc", -1},
      {"\xE4", "\xC4", 1}, {"_", "a", 1}, // letters fold to upper case, below the underscore
  };
  for (const Case& c : cases) {
    int r = path_CompareNoCase(c.a, c.b);
    // Reduces the result to its sign, so its size does not matter.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
  }
  // The fourth characters differ, X against y, and must not be looked at.
  EXPECT_EQ(path_CompareNoCaseN("abcX", "ABCy", 3), 0);
}

} // namespace
