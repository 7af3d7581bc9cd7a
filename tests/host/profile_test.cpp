// Private-profile files: lookups, numbers and rewrites over fabricated files.
#include "host/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fixtures/file_tree.h"

namespace {

// Runs the private-profile calls over a table of small files. Each row holds an operation, the
// file's bytes, the arguments and the expected outcome; the operation decides which call is made
// and how the shared columns are read. The fixture gives each row a fresh directory, and the test
// body writes the file there unless the row has none. Writes are judged by the whole file
// afterwards, not by reading the key back. A separate test covers repeated writes to one file and
// a path that names a directory.
enum Op { GET, INT, WRITE };

struct Case {
  const char* what;
  Op op;
  const char* file; // null: no file
  // The row with a NUL in its value needs this: its 12 bytes would end at "ab" if strlen measured
  // them.
  size_t file_size; // 0: strlen (a file may hold a NUL)
  const char* section;
  const char* key;
  const char* arg;      // GET: default; WRITE: value
  // For GET this goes to the call as the size of a 64-byte array, so a row must not exceed 64.
  int32_t number;       // GET: buffer size; INT: default
  const char* expect;   // GET: the text; WRITE: the file afterwards (null: no file)
  int32_t expect_number; // GET: the length; INT: the number; WRITE: 1 written, 0 refused
};

// Lengths leave out the closing NUL, so a buffer of 4 cuts "abcdef" to "abc" and gives 3. INT
// falls back to the default for a missing key or an empty value, but text without digits gives 0,
// and numbers out of range stop at the int32_t limits. A written line ends in CR LF while the
// other lines keep their own ends; a new key goes behind the section's last line that is not
// blank.
const Case kCases[] = {
    {"names in any case", GET, "[Gfx]\r\ncur_res=2\r\n", 0, "GFX", "CUR_RES", "d", 64, "2", 1},
    {"first of two sections", GET, "[a]\nk=1\n[b]\nk=9\n[A]\nk=2\nj=3\n", 0, "a", "k", "d", 64, "1", 1},
    {"later section unseen", GET, "[a]\nk=1\n[b]\nk=9\n[A]\nk=2\nj=3\n", 0, "a", "j", "d", 64, "d", 1},
    {"first of two keys", GET, "[a]\nk=1\nK=2\n", 0, "a", "K", "d", 64, "1", 1},
    {"blanks", GET, "[a]\n  k \t=  two words  \n", 0, " a ", "k", "d", 64, "two words", 9},
    {"quotes", GET, "[a]\nq=\" quoted \"\n", 0, "a", "q", "d", 64, " quoted ", 8},
    {"single quotes", GET, "[a]\nq='x'\n", 0, "a", "q", "d", 64, "x", 1},
    {"quotes that differ", GET, "[a]\nq=\"x'\n", 0, "a", "q", "d", 64, "\"x'", 3},
    {"missing file", GET, nullptr, 0, "a", "k", "dflt  \t", 64, "dflt", 4},
    {"missing section", GET, "[b]\nk=1\n", 0, "a", "k", "dflt ", 64, "dflt", 4},
    {"missing key", GET, "[a]\nj=1\n", 0, "a", "k", nullptr, 64, "", 0},
    {"key before any section", GET, "k=1\n[a]\n", 0, "a", "k", "d", 64, "d", 1},
    {"comment is no key", GET, "[a]\n;k=1\n", 0, "a", ";k", "d", 64, "d", 1},
    {"cut to the buffer", GET, "[a]\nk=abcdef\n", 0, "a", "k", "d", 4, "abc", 3},
    {"default cut too", GET, nullptr, 0, "a", "k", "abcdef", 3, "ab", 2},
    {"CR LF and LF", GET, "[a]\r\nk=crlf\r\n[b]\nk=lf\n", 0, "b", "k", "d", 64, "lf", 2},
    {"last line without end", GET, "[a]\r\nk=end", 0, "a", "k", "d", 64, "end", 3},
    {"a NUL inside a value", GET, "[a]\nk=ab\0cd\n", 12, "a", "k", "d", 64, "ab", 5},
    {"sign and blanks", INT, "[a]\nn=  -42x\n", 0, "a", "n", nullptr, 5, nullptr, -42},
    {"plus sign", INT, "[a]\nn=+7\n", 0, "a", "n", nullptr, 5, nullptr, 7},
    {"no digits", INT, "[a]\nn=abc\n", 0, "a", "n", nullptr, 5, nullptr, 0},
    {"empty value", INT, "[a]\nn=\n", 0, "a", "n", nullptr, 5, nullptr, 5},
    {"missing number", INT, "[a]\n", 0, "a", "n", nullptr, 5, nullptr, 5},
    {"too large", INT, "[a]\nn=99999999999\n", 0, "a", "n", nullptr, 5, nullptr, INT32_MAX},
    {"too small", INT, "[a]\nn=-99999999999\n", 0, "a", "n", nullptr, 5, nullptr, INT32_MIN},
    {"replace", WRITE, "; c\r\n[a]\r\nunk=x\r\nKey = 1\nk2=1\n", 0, "A", "key", "5", 0,
     "; c\r\n[a]\r\nunk=x\r\nKey=5\r\nk2=1\n", 1},
    {"append to the section", WRITE, "[a]\nunk=x\n; note\n\n[b]\nq=1\n", 0, "a", "k", "v", 0,
     "[a]\nunk=x\n; note\nk=v\r\n\n[b]\nq=1\n", 1},
    {"append behind a last line without end", WRITE, "[a]\nunk=x", 0, "a", "k", "v", 0, "[a]\nunk=x\r\nk=v\r\n", 1},
    {"add a section", WRITE, "; c\nunk=1", 0, "s", "k", "v", 0, "; c\nunk=1\r\n[s]\r\nk=v\r\n", 1},
    {"create the file", WRITE, nullptr, 0, "s", "k", " v ", 0, "[s]\r\nk= v \r\n", 1},
    {"key with =", WRITE, "[a]\n", 0, "a", "k=x", "v", 0, "[a]\n", 0},
    {"value with a line end", WRITE, "[a]\n", 0, "a", "k", "v\r\n[b]", 0, "[a]\n", 0},
    {"section with ]", WRITE, nullptr, 0, "a]b", "k", "v", 0, nullptr, 0},
};

class Profile : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    dir = ftree_MakeTemp("profile");
    ASSERT_FALSE(dir.empty());
    // Only the name is made here. A row without a file therefore starts with the path missing.
    path = dir + "/game.INI";
  }
  void TearDown() override { ftree_Remove(dir); }
  std::string dir, path;
};

TEST_P(Profile, FollowsTheProfileRules) {
  const Case& c = GetParam();
  if (c.file) {
    std::string bytes(c.file, c.file_size ? c.file_size : strlen(c.file));
    ASSERT_TRUE(ftree_WriteFile(path, bytes));
  }
  switch (c.op) {
  case GET: {
    char out[64];
    // The filler makes sure that a NUL found later was written by the call and was not in the
    // array before.
    memset(out, '#', sizeof out);
    int32_t n = host_ProfileGetString(c.section, c.key, c.arg, out, c.number, path.c_str());
    EXPECT_EQ(n, c.expect_number);
    EXPECT_STREQ(out, c.expect);
    // The string comparison stops at the first NUL. For the value "ab", NUL, "cd" the length is 5,
    // and this checks the terminator behind all five bytes.
    EXPECT_EQ(out[n], 0);
    break;
  }
  case INT:
    EXPECT_EQ(host_ProfileGetInt(c.section, c.key, c.number, path.c_str()), c.expect_number);
    break;
  case WRITE:
    EXPECT_EQ(host_ProfileWriteString(c.section, c.key, c.arg, path.c_str()), c.expect_number != 0);
    // A refused write must not create a missing file, and where one exists the comparison below
    // shows that its bytes did not change.
    EXPECT_EQ(ftree_Exists(path), c.expect != nullptr);
    if (c.expect) {
      EXPECT_EQ(ftree_ReadFile(path), c.expect);
    }
    // No temporary file, named by the path and the process id, may stay behind, whether the write
    // succeeded or was refused.
    EXPECT_FALSE(ftree_Exists(path + "." + std::to_string(long(getpid())) + ".tmp"));
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Profile, testing::ValuesIn(kCases));

// What the game writes reads back, and a file that is no file gives defaults and no write.
TEST(ProfileFile, WritesReadBackAndADirectoryIsNoFile) {
  std::string dir = ftree_MakeTemp("profile");
  ASSERT_FALSE(dir.empty());
  std::string path = dir + "/game.INI";
  const char* keys[] = {"texture_scale", "details", "lod_handling"};
  // The first round appends the keys with 0, 1 and 2; the second replaces them with 10, 11 and 12.
  // The order in the file must stay that of the first round, with no key doubled.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(host_ProfileWriteString("Gfx", keys[i], std::to_string(i + round * 10).c_str(), path.c_str()));
  EXPECT_EQ(ftree_ReadFile(path), "[Gfx]\r\ntexture_scale=10\r\ndetails=11\r\nlod_handling=12\r\n");
  // The default of -1 matches none of the written values, so a failed lookup cannot pass; the
  // section is also asked for in another case.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host_ProfileGetInt("gfx", keys[i], -1, path.c_str()), i + 10);

  std::string folder = dir + "/folder";
  ASSERT_TRUE(ftree_MakeDirs(folder));
  char out[8];
  // A directory reads like a missing file: the result 1 is the length of the default "d".
  EXPECT_EQ(host_ProfileGetString("a", "k", "d", out, sizeof out, folder.c_str()), 1);
  EXPECT_EQ(host_ProfileGetInt("a", "k", 3, folder.c_str()), 3);
  EXPECT_FALSE(host_ProfileWriteString("a", "k", "v", folder.c_str()));
  ftree_Remove(dir);
}

} // namespace
